#pragma once

#include "measure/StandPages.h"
#include "verdict/Verdict.h"
#include "verdict/VerdictInput.h"

#include <QString>

#include <array>
#include <optional>

namespace orvex {

class MeasurementStore;
class Series;

// One channel's mark under the bars: the page's figure judged against the current etalon and
// the rest of the set.
struct LiveMark
{
    Grade grade = Grade::NotChecked;
    // «норма», «внимание», «замена», «нет данных»; for a coil beyond its window or without a
    // reading «обрыв» or «КЗ».
    QString text;
    QString reasons; // one a line, the mark's tooltip
    // «обрыв» or «КЗ», said in the place of a resistance bar that is missing.
    QString inPlace;
    bool operator==(const LiveMark&) const = default;
};
using LiveMarks = std::array<LiveMark, ChannelCount>;

// The figure a page's bars show: the resistance on Rx, the minimum pulse on Tx, the opening on
// the LPG page's current view. None on the other pages (and the pressure view): no marks.
std::optional<Figure> liveFigure(int page, int subPage);

// The channels the last resistance report measured without a value the stand could give (no bar
// of theirs among the others): an open coil. Only the Rx page's bars tell it, so only the Rx
// page asks.
std::array<bool, ChannelCount> unreadCoils(const MeasurementStore& store);

// The live figures of `figure` alone (the others judge nothing on that page): the store's
// resistances (none for an unread coil), the Tx curves, or each channel's last whole
// oscillogram as its conditioned samples in ms and A.
VerdictInput liveVerdictInput(const MeasurementStore& store, Figure figure,
    const std::optional<EtalonFigures>& etalon, const Norms& norms);

// The marks of one page's figure; an unread coil is «обрыв».
LiveMarks liveMarks(
    const RecordVerdict& verdict, Figure figure, const std::array<bool, ChannelCount>& unread);

// The etalon's tolerance band around its curve: ± TxEtalonNormal % of the pulse time on Tx;
// on Gb the curve moved ± the opening's tolerance in time (GbEtalonNormal % of the etalon's
// opening, never less than GbMinDifference).
struct EtalonBand
{
    CurvePoints lower;
    CurvePoints upper;
    bool empty() const { return lower.empty(); }
    bool operator==(const EtalonBand&) const = default;
};
EtalonBand etalonBand(const Series& etalon, int page, const Norms& norms);

// The live verdict of the shown page: judged at the screen's pace, when what it is made of
// changed, never per report.
class LiveVerdict
{
public:
    LiveVerdict();

    // The etalon the live screen compares with (none: no etalon comparison) and the norms of
    // its type; answers whether either changed.
    bool setBasis(const std::optional<EtalonFigures>& etalon, const Norms& norms);
    const std::optional<EtalonFigures>& etalon() const { return m_etalon; }
    const Norms& norms() const { return m_norms; }

    // Whether a refresh with these store changes must judge again.
    static bool concerns(unsigned changes);
    // Judges the page's figure anew; answers whether the marks changed.
    bool judge(const MeasurementStore& store, int page, int subPage);

    std::optional<Figure> figure() const { return m_figure; }
    // Empty marks (text and all) where the page has no figure.
    const LiveMarks& marks() const { return m_marks; }
    const RecordVerdict& verdict() const { return m_verdict; }

private:
    std::optional<EtalonFigures> m_etalon;
    Norms m_norms;
    std::optional<Figure> m_figure;
    LiveMarks m_marks {};
    RecordVerdict m_verdict;
};

} // namespace orvex
