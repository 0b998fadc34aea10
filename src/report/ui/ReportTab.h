#pragma once

#include "report/ReportContent.h"
#include "report/ui/ReportPainter.h"

#include <QColor>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace orvex {

class EtalonCurveSource;
class FlowGrid;
class OperatorDialogs;
class Table;

// The report tab "TabSheetReport": the page in a scroll area, at 70 % or as large as the tab
// lets it be seen whole, and the buttons
// "Сохранить в PDF..." and "Экспорт кривых (CSV)...". The main window owns the graph choice and
// the print button and calls the handlers below; every handler may throw TableError and is
// connected through OrvexApplication::guarded. It asks and tells through the dialogs it is given,
// which must outlive it.
class ReportTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10400;
    // The grey margin round the page on the screen, in pixels.
    static constexpr int PreviewDesk = 8;
    static inline const QColor PreviewDeskColour {128, 128, 128};
    // The zoom of the page on the screen in `room` pixels: the whole page as large as it fits,
    // never below the 70 % the page is made to be read at (the tab scrolls there).
    static double previewZoom(QSize room, double dotsPerMm);

    // `find`: the client tab's search over `clients`; the comparison reads the previous visit
    // through it, so the keys it holds serve both.
    ReportTab(Table& clients, Table& settings, const FlowGrid& flow, const ClientFind& find,
        EtalonCurveSource& etalon, OperatorDialogs& dialogs, QWidget* parent = nullptr);
    ~ReportTab() override;

    // Each of these builds the whole page from the current records in one step (texts, bars
    // and the curves of the graph choice), so the page never shows two records: the report-text
    // step of RefreshTabControls, the tab show, and the chart step after it. A bad flow cell
    // leaves its bar out with a note on the page. A TableError empties the page (nothing of the
    // build before survives), refuses printing and saving until the next build, and is rethrown.
    void RefreshReportTexts();
    void TabSheetReportShow();
    void BuildChart();
    // The settings' colours changed (the main window is active again): the page shown takes
    // them as it stands, so «Печать» and the PDF draw the curves as the terminal does.
    void takeColours();
    // Whether the page shows a whole build (false after a build that threw).
    bool isBuilt() const { return m_built; }
    // The operator chose a graph (0..2): remembers it and builds the report. Any other index
    // (a typed text that names no entry) changes nothing.
    void ComboBoxGraficChange(int choice);
    // Asks, then prints the page as shown on the default printer.
    void ButtonPrintClick();
    void SavePdfClick();
    void ExportCsvClick();

    // Whether the flow charts show the car's previous visit beside this one («Сравнить с
    // прошлым визитом», off at first). The station keeps it: set at start-up without a build,
    // and every change by the operator is told by compareChanged and rebuilds the page.
    void setComparePrevious(bool on);
    bool comparePrevious() const { return m_compare; }
    void CheckBoxCompareClick(bool on);

    // The choice restored at start-up (PosQr): remembered, nothing is built.
    void setGraphChoice(int choice);
    int graphChoice() const { return m_choice; }

    // The page as shown, without dialogs; false with `error` set when the file cannot be written.
    bool writePdf(const QString& path, QString* error = nullptr) const;
    // The curves shown and the etalon curve for a Russian spreadsheet: a header naming the
    // columns, then "curve;x;y" per point, ';' between fields, numbers in their shortest exact
    // form with a decimal comma.
    bool writeCsv(const QString& path, QString* error = nullptr) const;
    // The PDF's file name offered: "<number plate>_<yyyy-MM-dd>.pdf".
    QString defaultPdfName() const;
    // The question before printing.
    QString printQuestion() const;
    // Prints on the given printer with the progress window (the default printer in
    // ButtonPrintClick).
    bool printOn(QPrinter& printer);

    const ReportContent& content() const { return m_content; }
    // The page as the content stands now.
    const ReportPainter& page() const
    {
        if (m_contentStale) {
            m_painter.setContent(m_content);
            m_contentStale = false;
        }
        return m_painter;
    }
    QWidget* preview() const { return m_preview; }
    double zoom() const { return m_zoom; }

    // A number as the CSV writes it: the shortest text that reads back the same double, with a
    // decimal comma.
    static QString csvNumber(double v);

signals:
    void compareChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The page on screen follows its record and the station's details, once the tabs have
    // (another station's change reads them again).
    void queueRebuild();
    void pageChanged();
    bool refuseUnbuilt() const;

    Table& m_clients;
    Table& m_settings;
    const FlowGrid& m_flow;
    const ClientFind& m_find;
    EtalonCurveSource& m_etalon;
    OperatorDialogs& m_dialogs;
    int m_choice = 0;
    bool m_compare = false;
    bool m_built = true;
    bool m_rebuildQueued = false;
    ReportContent m_content;
    mutable ReportPainter m_painter {this};
    mutable bool m_contentStale = false;
    QWidget* m_preview = nullptr;
    QScrollArea* m_scroll = nullptr;
    double m_zoom = ReportPainter::PreviewZoom;
    QLabel* m_note = nullptr;
    QCheckBox* m_compareBox = nullptr;
};

} // namespace orvex
