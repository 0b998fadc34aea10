#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvex {

class EtalonCurveSource;
class MeasurementStore;
struct PageSettings;

// The refresh steps of the terminal tab that need no widget: following the stand's page with
// its snapshot, analysing a complete oscillogram, the etalon curve and the keypad layout. The
// tab runs them every tick and applies the outcome to its charts; orvex-decode runs them after
// every report, so a replay ends with the same curves and bars the screen would show.
class TerminalRefresh
{
public:
    // What a step left for the widgets to do.
    struct Outcome
    {
        // The page or sub-page changed: the snapshot is back, apply these chart settings.
        const PageSettings* settings = nullptr;
        bool label1Changed = false;
        bool etalonChanged = false;
        // The keypad layout changed: whether keys 5 and 6 are shown.
        std::optional<bool> sixKeys;
    };

    TerminalRefresh(MeasurementStore& store, EtalonCurveSource& etalon);

    // The etalon tab hands over its view here once it exists.
    void setEtalonSource(EtalonCurveSource& etalon) { m_etalon = &etalon; }
    EtalonCurveSource& etalonSource() const { return *m_etalon; }

    // Runs the steps in order. `terminalShown`: the terminal tab is the current one.
    Outcome step(bool terminalShown);

    // Each step alone, for the tab and for tests.
    const PageSettings* followPage();
    bool analyseCompleteOscillogram();
    bool followEtalon(bool terminalShown);
    std::optional<bool> followKeypadLayout();
    // Makes `Series8` a copy of the etalon curve, whatever the page (the terminal tab was
    // shown); answers whether it changed.
    bool copyEtalonCurve();

    // The text of `Label1`: raw sample 10 of channel 0 after a pressure plot, emptied by the
    // pages that have no use for it.
    const QString& Label1() const { return m_label1; }

    int ShownPage = 0;
    int ShownSubPage = 0;
    std::uint8_t ShownKeypadLayout = 0;

private:
    MeasurementStore& m_store;
    EtalonCurveSource* m_etalon;
    QString m_label1;
};

} // namespace orvex
