#pragma once

#include "report/ClientReport.h"
#include "report/ui/ReportPainter.h"

#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace orvex {

class OperatorDialogs;

// The report tab "TabSheetReport": the page in a scroll area, at 70 % or as large as the tab
// lets it be seen whole, and the buttons
// "Сохранить в PDF..." and "Экспорт кривых (CSV)...", over the client report it is given (the
// content, the graph choice and the comparison live there). The main window has the graph box
// and the print button and calls the handlers below; every handler may throw TableError and is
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

    // `report` outlives the tab.
    ReportTab(ClientReport& report, OperatorDialogs& dialogs, QWidget* parent = nullptr);
    ~ReportTab() override;

    // Builds the report (ClientReport::build) and shows it: the tab's show, the main window's
    // refresh. A TableError empties the page, refuses printing and saving until the next build,
    // and is rethrown.
    void rebuild();
    // The settings' colours changed (the main window is active again): the page shown takes
    // them as it stands, so «Печать» and the PDF draw the curves as the terminal does.
    void takeColours();
    // Whether the page shows a whole build (false after a build that threw).
    bool isBuilt() const { return m_report.isBuilt(); }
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
    bool comparePrevious() const { return m_report.comparePrevious(); }
    void CheckBoxCompareClick(bool on);

    // The choice restored at start-up (PosQr): remembered, nothing is built.
    void setGraphChoice(int choice);
    int graphChoice() const { return m_report.graphChoice(); }

    // «Печатать: обе страницы / только отчёт» (ComboBoxPrintPages): what the printer, the PDF
    // and the preview take. Both at first; a report without a conclusion has one page anyway.
    ReportPainter::Pages printPages() const { return m_pages; }
    void setPrintPages(ReportPainter::Pages pages);
    // The pages the preview shows and the printer gets: 2 with a conclusion and both chosen.
    int shownPages() const;

    // The pages as shown, without dialogs; false with `error` set when the file cannot be
    // written.
    bool writePdf(const QString& path, QString* error = nullptr) const;
    // The curves shown and the etalon curve for a Russian spreadsheet: a header naming the
    // columns, then "curve;x;y" per point, ';' between fields, numbers in their shortest exact
    // form with a decimal comma; then, when the record was judged, a blank line and the verdict
    // table (ConclusionContent::csvHeader and a line per injector).
    bool writeCsv(const QString& path, QString* error = nullptr) const;
    // The PDF's file name offered: "<number plate>_<yyyy-MM-dd>.pdf".
    QString defaultPdfName() const;
    // The question before printing.
    QString printQuestion() const;
    // Prints on the given printer with the progress window (the default printer in
    // ButtonPrintClick).
    bool printOn(QPrinter& printer);

    const ReportContent& content() const { return m_report.content(); }
    // The page as the content stands now.
    const ReportPainter& page() const
    {
        if (m_contentStale) {
            m_painter.setContent(m_report.content());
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
    // The page on screen follows its record and the station's details, once the tabs have
    // (another station's change reads them again).
    void queueRebuild();
    void pageChanged();
    // The zoom for the tab's room and the pages shown.
    void fitZoom();
    bool refuseUnbuilt() const;

    ClientReport& m_report;
    OperatorDialogs& m_dialogs;
    bool m_rebuildQueued = false;
    mutable ReportPainter m_painter {this};
    mutable bool m_contentStale = false;
    QWidget* m_preview = nullptr;
    QScrollArea* m_scroll = nullptr;
    double m_zoom = ReportPainter::PreviewZoom;
    QLabel* m_note = nullptr;
    QCheckBox* m_compareBox = nullptr;
    QComboBox* m_printPages = nullptr;
    ReportPainter::Pages m_pages = ReportPainter::Pages::Both;
};

} // namespace orvex
