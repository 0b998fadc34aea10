#pragma once

#include "clients/ClientFind.h"
#include "measure/EtalonCurveSource.h"
#include "measure/Series.h"
#include "report/ConclusionContent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace orvex {

class FlowGrid;
class Table;

// What the large chart shows for one graph choice: its texts, the bottom axis and the etalon.
struct ReportChartSetup
{
    QString fieldPrefix; // "DataTx": injector k's curve is in "DataTx<k>_X" / "_Y"
    QString title;
    QString leftTitle;
    QString bottomTitle;
    bool bottomVisible = true;
    bool bottomFixed = false; // the range below, otherwise automatic
    double bottomMin = 0;
    double bottomMax = 0;
    double bottomStep = 0; // the smallest label step; 0: automatic
    QString bottomFormat;
    bool etalonShown = false;
    EtalonKind etalonKind = EtalonKind::Tx; // meaningful when etalonShown
};

// The client report without a screen: every text, bar and curve of the page, rebuilt from the
// current client record, the settings row, the flow grid and the etalon curve. It writes nothing.
class ReportContent
{
public:
    static constexpr int Injectors = 6;
    static constexpr int ChoiceCount = 3;

    // The entries of the graph choice, index 0..2, each with its leading blank.
    static const QStringList& graphEntries();

    static ReportChartSetup chartSetup(int choice, double tmgb);
    // The first line of QRMemo3: the program's date-time text (the date alone at midnight,
    // "00:00:00" for a record whose curves were never stored).
    static QString dateText(const QDateTime& moment);
    // A flow bar's mark: its share of the chart's bars in percent, "##0.# %".
    static QString percentMark(double value, double sum);
    static QString percentMark(const Series& bars, int i);
    static QString valueMark(double value); // "#,##0.00;(#,##0.00)"
    static QString legendTitle(int injector) { return QStringLiteral("Форс.%1  ").arg(injector); }

    static constexpr ColourNumber BarColour = colourNumber(128, 128, 128);
    // SeriesQrEt before its first copy of the etalon curve.
    static constexpr ColourNumber FirstEtalonColour = colourNumber(179, 8, 14);

    // Each text is kept for the page up to this many characters and lines: the largest memo
    // holds about 2,500 characters at its smallest size, so no field, however long, costs more
    // than this to lay out.
    static constexpr qsizetype TextLimit = 4000;
    static constexpr qsizetype LineLimit = 60;
    // The longest cell text a note quotes.
    static constexpr qsizetype QuoteLimit = 24;

    // The injectors whose bars stand side by side on a compared flow chart: those with a bar in
    // either visit, ascending. The bars of one injector then share a place.
    static std::vector<int> barGroups(const Series& now, const Series& previous);

    ReportContent();

    // The whole page from the current client record in one step: the three memos, the three
    // bar charts and the large chart for a graph choice 0..2 (whose etalon curve selects the
    // etalon source's kind for choices 0 and 1). What cannot be shown (a flow cell that is not a
    // whole number, a resistance or TmGB that is not a finite number, a damaged curve) is left
    // out and named in notes(). With `previousFrom` (the search over `clients`, whose keys it
    // keeps) and an earlier visit of the car (the latest record of the same plate dated before
    // this one), the flow charts also carry that visit's flows (previousBefore /
    // previousAfter); without either the page is the same as ever. Errors of the table layer throw
    // TableError and leave this content as it was.
    // With `verdict` (the record's figures, its etalon and norms) the content has the second
    // page too, «Заключение», judged here; without, the first page alone.
    void build(Table& clients, Table& settings, const FlowGrid& flow, int choice,
        EtalonCurveSource& etalon, const ClientFind* previousFrom = nullptr,
        const VerdictInput* verdict = nullptr);
    // An empty page (no texts, bars or curves) after a build that failed; the etalon series
    // keeps its look.
    void clear();
    // The six channel colours of the settings row (the one rule of CurveColours).
    void takeColours(Table& settings);
    // The page as built, in the settings' channel colours and, when it shows the etalon curve,
    // in `etalon`: new colours reach the page (and the print) without a build.
    void recolour(Table& settings, ColourNumber etalon);

    int choice() const { return m_choice; }
    const ReportChartSetup& setup() const { return m_setup; }
    const QStringList& memo1() const { return m_memo1; } // the station's details
    const QStringList& memo2() const { return m_memo2; } // the client's comment
    const QStringList& memo3() const { return m_memo3; } // date, client, injectors
    // «Итог: …» under memo3 when the record was judged; empty otherwise.
    const QString& total() const { return m_conclusion.total(); }
    const ConclusionContent& conclusion() const { return m_conclusion; }
    // Whether a memo's text was cut to TextLimit / LineLimit (the page then says so).
    bool memo1Cut() const { return m_memo1Cut; }
    bool memo2Cut() const { return m_memo2Cut; }
    bool memo3Cut() const { return m_memo3Cut; }
    const Series& rx() const { return m_rx; }
    const Series& flowBefore() const { return m_before; }
    const Series& flowAfter() const { return m_after; }
    const Series& curve(int injector) const { return m_curves[std::size_t(injector - 1)]; }
    const Series& etalonCurve() const { return m_etalon; }
    // Whether the flow charts show the previous visit beside this one: asked for, and found.
    bool compared() const { return m_compared; }
    const QDateTime& previousDate() const { return m_previousDate; }
    // The previous visit's flows as bars labelled with their injector, only those above 0.
    const Series& previousBefore() const { return m_prevBefore; }
    const Series& previousAfter() const { return m_prevAfter; }
    // The legend of a compared flow chart: this visit's bars, then the previous visit's.
    static QString currentLegend() { return QStringLiteral("этот визит"); }
    QString previousLegend() const;
    // Until the first copy the etalon series has its own look and a legend entry.
    bool etalonCopied() const { return m_etalonCopied; }
    // The client's number plate and car, for the print question and file names (cut to
    // TextLimit).
    const QString& plate() const { return m_plate; }
    const QString& car() const { return m_car; }
    const QDateTime& dateGraf() const { return m_dateGraf; }
    // What the page lacks, one Russian sentence each, in the order of the page: the bars left
    // out, a time axis without its TmGB, the damaged curves. Empty for a whole page.
    const QStringList& notes() const { return m_notes; }
    // The curves of the last build that were damaged, one text per curve with the store's
    // reason.
    const QStringList& damaged() const { return m_damaged; }

private:
    int m_choice = 0;
    ReportChartSetup m_setup;
    QStringList m_memo1, m_memo2, m_memo3;
    bool m_memo1Cut = false, m_memo2Cut = false, m_memo3Cut = false;
    Series m_rx {Series::Kind::Bars};
    Series m_before {Series::Kind::Bars};
    Series m_after {Series::Kind::Bars};
    std::array<Series, Injectors> m_curves;
    Series m_etalon;
    bool m_etalonCopied = false;
    bool m_compared = false;
    QDateTime m_previousDate;
    Series m_prevBefore {Series::Kind::Bars};
    Series m_prevAfter {Series::Kind::Bars};
    QString m_plate, m_car;
    QDateTime m_dateGraf;
    QStringList m_notes;
    QStringList m_damaged;
    ConclusionContent m_conclusion;
};

} // namespace orvex
