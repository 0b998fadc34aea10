#pragma once

#include "measure/InputReportSteps.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace orvex {

class EtalonCurveSource;
class MeasurementStore;
struct PageSettings;

// The terminal's steps that need no widget: following the stand's page with its snapshot,
// analysing each whole oscillogram, Label1 and the keypad layout run after every report (the
// link calls them); the etalon curve follows at the view's pace. The widgets take the outcome at
// most every 20 ms. orvex-decode runs the same steps, so a replay ends where the screen did.
class TerminalRefresh : public InputReportSteps
{
public:
    // What the steps since the widgets last looked left for them to do.
    struct Outcome
    {
        // The page or sub-page changed: the snapshot is back, apply these chart settings (of
        // the page shown now, however many pages came and went in between).
        const PageSettings* settings = nullptr;
        bool label1Changed = false;
        // The keypad layout changed: whether keys 5 and 6 are shown.
        std::optional<bool> sixKeys;
    };

    TerminalRefresh(MeasurementStore& store, EtalonCurveSource& etalon);

    EtalonCurveSource& etalonSource() const { return m_etalon; }

    // InputReportSteps
    void pageReported() override;
    void reportDecoded() override;

    // The view's tick: the report steps once more (for changes made outside a report), the
    // etalon curve, then everything left for the widgets since the last tick.
    // `terminalShown`: the terminal tab is the current one.
    Outcome step(bool terminalShown);
    Outcome takeOutcome();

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
    EtalonCurveSource& m_etalon;
    QString m_label1;
    Outcome m_pending;
    bool m_configured = false; // the charts have had the settings of a page
    QString m_label1Taken;
};

} // namespace orvex
