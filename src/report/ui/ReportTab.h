#pragma once

#include "ReportContent.h"
#include "ReportPainter.h"

#include <QWidget>

class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace orvex {

class EtalonCurveSource;
class FlowGrid;
class Table;

// The report tab "TabSheetReport": the page at 70 % in a scroll area, and the buttons
// "Сохранить в PDF..." and "Экспорт кривых (CSV)...". The main window owns the graph choice and
// the print button and calls the handlers below; every handler may throw TableError and is
// connected through OrvexApplication::guarded.
class ReportTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10400;

    ReportTab(Table& clients, Table& settings, const FlowGrid& flow, EtalonCurveSource& etalon,
        QWidget* parent = nullptr);
    ~ReportTab() override;

    // The report-text step: memos and bar charts from the current records. A flow cell that is
    // not a whole number throws TableError.
    void RefreshReportTexts();
    // Builds the whole report: the texts, then the curve chart of the current graph choice.
    void TabSheetReportShow();
    // The curve chart alone, for a show step that ran RefreshReportTexts just before.
    void BuildChart();
    // The operator chose a graph (0..2): remembers it and builds the report. Any other index
    // (a typed text that names no entry) changes nothing.
    void ComboBoxGraficChange(int choice);
    // Asks, then prints the page as shown on the default printer.
    void ButtonPrintClick();
    void SavePdfClick();
    void ExportCsvClick();

    // The choice restored at start-up (PosQr): remembered, nothing is built.
    void setGraphChoice(int choice);
    int graphChoice() const { return m_choice; }

    // The page as shown, without dialogs; false with `error` set when the file cannot be written.
    bool writePdf(const QString& path, QString* error = nullptr) const;
    // The curves shown: a header line naming the kind and units, then "injector;x;y" per point.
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
    QPushButton* buttonSavePdf() const { return m_savePdf; }
    QPushButton* buttonExportCsv() const { return m_exportCsv; }

private:
    void pageChanged();

    Table& m_clients;
    Table& m_settings;
    const FlowGrid& m_flow;
    EtalonCurveSource& m_etalon;
    int m_choice = 0;
    ReportContent m_content;
    mutable ReportPainter m_painter {this};
    mutable bool m_contentStale = false;
    QWidget* m_preview = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_savePdf = nullptr;
    QPushButton* m_exportCsv = nullptr;
};

} // namespace orvex
