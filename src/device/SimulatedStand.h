#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <random>

namespace orvex {

// A virtual stand controller speaking the stand's protocol: it answers each poll with its next
// input report and follows the mode commands and keys. Deterministic for a given seed: the
// reports depend only on the commands received, never on time.
class SimulatedStand
{
public:
    struct Options
    {
        std::uint32_t seed = 1;
        bool oldFirmware = false; // reports firmware minor 4
        bool shortReports = false; // now and then cuts a report short
        // Data reports between two display reports. A display report breaks the chain of
        // immediate polls until the poll timer's next tick, so this paces a running programme:
        // 12 shows the curves grow; 1000 streams at about the link's full rate.
        int dataPerDisplay = 12;
    };

    static constexpr int ReportLength = 64; // data bytes after the report ID

    explicit SimulatedStand(Options options);
    SimulatedStand()
        : SimulatedStand(Options {})
    {
    }

    // The stand's answer to one command byte; empty when it does not answer.
    QByteArray handleCommand(std::uint8_t command);

    bool busy() const { return m_running; }

    // The display codes of a text, by the display's own character set; 16 codes, blank-padded.
    static std::array<std::uint8_t, 16> encodeLcd(const QString& text);

private:
    QByteArray nextReport();
    QByteArray displayReport(int line);
    QString lineText(int line) const;
    void enterPage(int page);
    void pressKey(int key);
    void startProgramme();
    void refill();
    void queueResistances();
    void queueResponseCurves();
    void queueCleaningRound();
    void queueOscillogram(int channel);
    void queue(QByteArray report);

    Options m_options;
    std::mt19937 m_rng;
    int m_page = 0;
    int m_subPage = 0;
    bool m_running = false;
    int m_nextLine = 1; // display reports alternate upper and lower line
    int m_dataSinceDisplay = 0;
    int m_displaysBeforeData = 0;
    int m_scopeChannel = 0;
    int m_cleaningRounds = 0;
    int m_selectedChannel = 0;
    int m_setting = 50;
    std::uint64_t m_reportsSent = 0;
    std::deque<QByteArray> m_pending;
};

} // namespace orvex
