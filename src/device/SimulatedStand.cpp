/*
 * Plays the stand's controller: a command byte changes its state or, for a poll, returns one
 * report. Mode and key commands set the page and start or stop the programme; nextReport() then
 * takes data reports from m_pending, calling refill() when the queue has run dry, and puts display
 * reports in between. The reports are built at the offsets that parseInputReport() reads. All
 * noise draws on the one m_rng, so an added or moved draw changes the random values after it.
 */
#include "device/SimulatedStand.h"

#include "device/LcdCharset.h"
#include "device/Protocol.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <vector>

namespace orvex {

namespace {

using namespace protocol;

constexpr int ScopeSamples = 1000;
constexpr int ScopeWindowTenths = 40; // 4.0 ms
constexpr double SampleMs = 2.6041e-3;

QByteArray blankReport(int kind)
{
    QByteArray r(SimulatedStand::ReportLength, '\0');
    r[0] = char(kind << 1);
    return r;
}

void putU16(QByteArray& r, int at, std::uint16_t v)
{
    r[at] = char(v & 0xFF);
    r[at + 1] = char(v >> 8);
}

void putU32(QByteArray& r, int at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        r[at + k] = char((v >> (8 * k)) & 0xFF);
}

void putFloat(QByteArray& r, int at, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    putU32(r, at, bits);
}

const QHash<QChar, std::uint8_t>& reverseCharset()
{
    static const QHash<QChar, std::uint8_t> table = [] {
        QHash<QChar, std::uint8_t> t;
        // Insertion overwrites, so going down leaves the lowest code: И is at both 0xC8 and 0xA5
        // and ends as 0xA5. The loop stops at 0x22 since the codes below read as '-' or blank.
        for (int code = 0xFF; code >= 0x22; --code) // lowest code wins
            t.insert(LcdCharset(std::uint8_t(code)), std::uint8_t(code));
        // Codes 0x80 to 0x9F also read as blanks, so without this line a space would be sent as
        // 0x80.
        t.insert(QChar(u' '), 0x20);
        // Letters the display lacks are drawn with their Latin look-alikes.
        const char16_t* cyr = u"АВЕКМНОРСТХаеорсух";
        const char* lat = "ABEKMHOPCTXaeopcyx";
        // Only letters still without a code are added: Е becomes the Latin E, 0x45, while К keeps
        // its own 0xCA. Both strings must stay the same length and in the same order.
        for (int i = 0; cyr[i]; ++i)
            if (!t.contains(QChar(cyr[i])))
                t.insert(QChar(cyr[i]), std::uint8_t(lat[i]));
        return t;
    }();
    return table;
}

// Mode names for the upper line, one per page.
const char16_t* const PageTitles[StandPageCount] = {
    u"Сопротивл. обм.",
    u"Время реакции",
    u"Чистка форсунок",
    u"Расход",
    u"Размагничивание",
    u"Регулятор ХХ",
    u"Клапан ХХ",
    u"УЗ ванна",
    u"ГБО: ток",
};

} // namespace

SimulatedStand::SimulatedStand(Options options)
    : m_options(options)
    , m_rng(options.seed)
{
}

std::array<std::uint8_t, 16> SimulatedStand::encodeLcd(const QString& text)
{
    std::array<std::uint8_t, 16> codes;
    codes.fill(0x20);
    const auto& table = reverseCharset();
    for (int i = 0; i < 16 && i < text.size(); ++i)
        codes[std::size_t(i)] = table.value(text[i], std::uint8_t('?'));
    return codes;
}

QByteArray SimulatedStand::handleCommand(std::uint8_t command)
{
    if (command == CmdPoll)
        return nextReport();
    // Modes are 32 to 40 and keys 129 to 140; 128 and the other bytes change nothing and get the
    // same empty answer.
    if (command >= CmdModeBase && command < CmdModeBase + StandPageCount)
        enterPage(command - CmdModeBase);
    else if (command > CmdKeyBase && command <= CmdKeyBase + 12)
        pressKey(command - CmdKeyBase);
    return {};
}

void SimulatedStand::enterPage(int page)
{
    // The page must be set before startProgramme(), which reads it to decide what to queue.
    // Clearing m_pending keeps the old page's reports from following the change.
    m_page = page;
    m_subPage = 0;
    m_running = false;
    m_pending.clear();
    // Like the real controller, it shows the new page on both lines before it measures.
    m_displaysBeforeData = 2;
    // The measuring pages start at once; the others wait for the start key.
    if (page == PageTx || page == PageCl)
        startProgramme();
}

void SimulatedStand::pressKey(int key)
{
    if (key >= 1 && key <= 6) {
        m_selectedChannel = key - 1;
    } else if (key == 7) {
        m_setting = std::min(m_setting + 5, 95);
    } else if (key == 8) {
        m_setting = std::max(m_setting - 5, 5);
    } else if (key == 9 || key == 10) {
        // Adding 2 modulo 3 is one step back, so key 10 goes from sub-page 0 to 2 without a
        // negative remainder.
        m_subPage = (m_subPage + (key == 9 ? 1 : 2)) % 3;
        m_pending.clear();
        m_scopeChannel = 0;
    } else if (key == 11) {
        m_running = false;
        m_pending.clear();
    } else if (key == 12) {
        if (m_running) {
            m_running = false;
            m_pending.clear();
        } else {
            startProgramme();
        }
    }
}

void SimulatedStand::startProgramme()
{
    m_running = true;
    m_cleaningRounds = 0;
    m_pending.clear();
    if (m_page == PageTx)
        queueResponseCurves();
}

void SimulatedStand::queue(QByteArray report)
{
    m_pending.push_back(std::move(report));
}

void SimulatedStand::refill()
{
    // Runs only with an empty queue. Resistances and oscillograms come regardless of m_running,
    // cleaning rounds only while it is set.
    switch (m_page) {
    case PageRx:
        queueResistances();
        break;
    case PageTx:
        m_running = false;
        break; // the run is over when its curves are out
    case PageCl:
        if (m_running)
            queueCleaningRound();
        break;
    case PageGb:
        queueOscillogram(m_scopeChannel);
        m_scopeChannel = (m_scopeChannel + 1) % 6;
        break;
    default:
        break;
    }
}

QByteArray SimulatedStand::nextReport()
{
    QByteArray r;
    // With dataPerDisplay at 12, up to twelve data reports go out before a display report resets
    // the count. After a page change two display reports, one per line, go first.
    const bool dataAllowed
        = m_dataSinceDisplay < m_options.dataPerDisplay && m_displaysBeforeData == 0;
    // Refilling comes first because it may leave the queue empty; then a display report goes out,
    // and on PageTx it already shows the finished run, since refill() has cleared m_running.
    if (m_pending.empty() && dataAllowed)
        refill();
    if (!m_pending.empty() && dataAllowed) {
        r = std::move(m_pending.front());
        m_pending.pop_front();
        ++m_dataSinceDisplay;
    } else {
        r = displayReport(m_nextLine);
        m_nextLine ^= 1;
        m_displaysBeforeData = std::max(m_displaysBeforeData - 1, 0);
        m_dataSinceDisplay = 0;
    }
    ++m_reportsSent;
    // Every seventh report is cut to 0 ... 63 bytes. One that keeps the bytes its kind requires is
    // still parsed: a pulse point needs just 8.
    if (m_options.shortReports && m_reportsSent % 7 == 0)
        r.truncate(int(m_rng() % std::uint32_t(r.size())));
    return r;
}

QString SimulatedStand::lineText(int line) const
{
    if (line == 1) {
        if (m_page >= 0 && m_page < StandPageCount) {
            if (m_page == PageGb && m_subPage == 2)
                return QStringLiteral("ГБО: давление");
            return QString::fromUtf16(PageTitles[m_page]);
        }
        return QString();
    }
    const QString sub = QStringLiteral(" %1/3").arg(m_subPage + 1);
    switch (m_page) {
    case PageRx:
        return QStringLiteral("Измерение") + sub;
    case PageTx:
    case PageCl:
        return (m_running ? QStringLiteral("Идет тест") : QStringLiteral("Готов")) + sub;
    case PageGb:
        return QStringLiteral("Канал %1").arg(m_scopeChannel + 1) + sub;
    default:
        return m_running ? QStringLiteral("Работа %1%").arg(m_setting)
                         : QStringLiteral("Готов %1%").arg(m_setting);
    }
}

QByteArray SimulatedStand::displayReport(int line)
{
    QByteArray r = blankReport(KindDisplay);
    r[0] = char(line & 1);
    const auto codes = encodeLcd(lineText(line));
    std::memcpy(r.data() + 1, codes.data(), codes.size());
    r[17] = char(m_page);
    r[18] = char(m_subPage);
    if (line == 1) {
        putU16(r, 19, std::uint16_t(1380)); // supply voltage in hundredths, unused by the terminal
    } else {
        r[19] = char(m_options.oldFirmware ? 4 : RequiredFirmwareMinor);
        r[20] = 6; // six-key keypad
    }
    r[21] = char(m_running ? 1 : 0);
    return r;
}

void SimulatedStand::queueResistances()
{
    std::normal_distribution<float> jitter(0.0f, 0.05f);
    static constexpr float nominal[6] = {14.2f, 13.9f, 14.5f, 2.1f, 13.7f, 14.0f};
    QByteArray r = blankReport(KindResistance);
    for (int c = 0; c < 6; ++c) {
        // Channel 5 has an open coil: the stand reports a value out of range.
        const float ohms = c == 4 ? 250.0f : nominal[c] + jitter(m_rng);
        putFloat(r, 1 + 4 * c, ohms);
    }
    queue(r);
}

void SimulatedStand::queueResponseCurves()
{
    std::uniform_int_distribution<int> points(20, 40);
    std::normal_distribution<double> noise(0.0, 0.01);
    for (int c = 0; c < 6; ++c) {
        const int count = points(m_rng);
        const double lag = 0.9 + 0.05 * c; // ms: the shortest pulse that opens this injector
        for (int i = 0; i < count; ++i) {
            // The reaction time runs from 0.4 to 3.0 ms; with at least 20 points, count - 1 cannot
            // be 0.
            const double reactionMs = 0.4 + 2.6 * i / (count - 1);
            const double pulseMs = lag + 2.2 * std::exp(-(reactionMs - 0.4) / 0.7) + noise(m_rng);
            QByteArray r = blankReport(KindPulsePoint);
            r[1] = char(c | (i == 0 ? 0 : 0x80));
            // In steps of 0.0026 ms the range is 154 to 1154, above the 10 steps that
            // storePulsePoint() leaves undrawn.
            putU16(r, 2, std::uint16_t(std::lround(reactionMs / 0.0026)));
            putU32(r, 4, std::uint32_t(std::lround(pulseMs * 1e6)));
            queue(r);
        }
    }
}

void SimulatedStand::queueCleaningRound()
{
    std::normal_distribution<double> noise(0.0, 0.03);
    for (int c = 0; c < 6; ++c) {
        // Opening times settle as the deposits wash out.
        const double ms = 1.6 + 0.08 * c + 0.6 * std::exp(-m_cleaningRounds / 40.0) + noise(m_rng);
        QByteArray r = blankReport(KindCleaningPoint);
        r[1] = char(c);
        putFloat(r, 2, float(ms * 1e6));
        queue(r);
    }
    // Counted after all six channels so that they share one round. For channel 0, before noise,
    // 2.2 ms in round 0 falls to about 1.82 ms by round 40.
    ++m_cleaningRounds;
}

void SimulatedStand::queueOscillogram(int channel)
{
    std::vector<std::int16_t> s(ScopeSamples, 0);
    std::normal_distribution<double> noise(0.0, 1.0);
    const bool pressure = m_subPage == 2;
    const double openMs = 1.1 + 0.12 * channel;
    for (int m = 2; m < ScopeSamples; ++m) {
        const double t = (m - 2) * SampleMs;
        double v;
        if (pressure) {
            // Rail pressure in raw units around 250 with the injector's pulses in it.
            v = 250 + 20 * std::sin(t * 9.0 + channel)
                - (t > openMs ? 35 * std::exp(-(t - openMs) / 0.4) : 0);
        } else {
            // Coil current rise (about 4 A, 102.4 units per ampere) with the dip where the
            // armature moves and its back-EMF pulls the current down.
            const double amps = 4.2 * (1 - std::exp(-t / 0.55))
                - 0.45 * std::exp(-std::pow((t - openMs - 0.12) / 0.09, 2));
            v = amps * 102.4;
        }
        s[std::size_t(m)] = std::int16_t(std::lround(v + noise(m_rng)));
    }
    // Samples 0 and 1 carry the header: channel, window, sample count.
    s[0] = std::int16_t(std::uint8_t(channel) | (ScopeWindowTenths << 8));
    s[1] = ScopeSamples;
    // The samples go out in the host's byte order. On a little-endian host channel 3 makes sample
    // 0 0x2803, so the bytes are 3 and then 40, as parseScopePacket() reads them.
    QByteArray area(reinterpret_cast<const char*>(s.data()), ScopeSamples * 2);
    // The terminal takes an oscillogram as complete when packet number 2N / 62 + 1 arrives.
    const int packets = (2 * ScopeSamples) / ScopePayload + 2;
    // 34 payloads of 62 bytes make 2108, so the 2000 sample bytes get 108 zeros. Packet 33 is all
    // padding, yet the oscillogram completes only when it arrives.
    area.resize(packets * ScopePayload, '\0');
    for (int seq = 0; seq < packets; ++seq) {
        QByteArray r = blankReport(KindScopePacket);
        r[1] = char(seq);
        std::memcpy(r.data() + 2, area.constData() + seq * ScopePayload, ScopePayload);
        queue(r);
    }
}

} // namespace orvex
