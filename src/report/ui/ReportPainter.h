#pragma once

#include "report/ui/ConclusionPage.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>

class QCustomPlot;
class QCPPainter;
class QPainter;
class QPrinter;
class QWidget;

namespace orvex {

class ReportContent;

// The one painter of the report's pages: the tab's preview at 70 %, the printer and the PDF all
// draw through paintPage(), so what the operator sees is what prints. The first page is the
// report; the second, «Заключение», the verdict for the car owner, when the content has one.
// Pages are laid out in millimetres from the paper's top left corner (A4 landscape, 10 mm
// margins); the charts are QCustomPlot plots drawn into the painter as vectors.
class ReportPainter
{
public:
    static constexpr double PageWidthMm = 297.0;
    static constexpr double PageHeightMm = 210.0;
    static constexpr double MarginMm = 10.0;
    // The painter's unit while the page is drawn: 1/144 inch, fine enough for whole-unit font
    // sizes (10 pt = 20 units) and thin enough for hairlines.
    static constexpr double UnitsPerInch = 144.0;
    static constexpr double UnitsPerMm = UnitsPerInch / 25.4;
    static constexpr double PreviewZoom = 0.7;

    enum Memo { Memo3, Memo1, Memo2 };
    // What is printed and saved: both pages, or the report alone («Печатать»).
    enum class Pages { Both, ReportOnly };
    enum Chart { ChartRx, Chart1, Chart2, Chart3 };

    // The charts are hidden children of `owner` (the tab), not windows of their own.
    explicit ReportPainter(QWidget* owner = nullptr);
    ~ReportPainter();

    // Takes the content's texts, bars and curves into the page; call after every rebuild.
    void setContent(const ReportContent& content);

    // Draws the first page with the painter's origin at the paper's top left corner and the
    // given number of device units per millimetre.
    void paint(QCPPainter& painter, double deviceUnitsPerMm) const
    {
        paintPage(painter, deviceUnitsPerMm, 0);
    }
    // Page 0 the report, page 1 «Заключение».
    void paintPage(QCPPainter& painter, double deviceUnitsPerMm, int page) const;
    // The pages printed: two when the content has a conclusion and both are asked for.
    int pageCount(Pages pages = Pages::Both) const;
    bool hasConclusion() const { return m_hasConclusion; }
    const ConclusionPage& conclusion() const { return m_conclusion; }
    // The pages to a PDF file (A4 landscape pages, fonts embedded); false with `error` set
    // when the file cannot be written.
    bool writePdf(const QString& path, QString* error = nullptr, Pages pages = Pages::Both) const;
    // Writes the bytes to `path` whole or not at all; false with `error` set otherwise. A
    // regular file is replaced only after every byte is written (a failure keeps the old one);
    // a device (a pipe, /dev/full) is written in place, never replaced, with every write and
    // the final flush checked.
    static bool writeWhole(const QString& path, const QByteArray& bytes, QString* error);
    // The pages on a printer (A4 landscape, one copy); the printer is set up here.
    bool print(QPrinter& printer, Pages pages = Pages::Both) const;

    // Where each memo may write, in millimetres: from its position to the nearest chart or
    // margin, so that no text runs into a chart.
    static QRectF memoArea(Memo memo);
    // The note area: the foot of the comment's place, as high as the notes need (up to half
    // of it); the comment keeps what is above. Empty when there are no notes.
    QRectF noteArea() const;
    // Where a text was cut, the page ends it with this.
    static const QString& CutMark();
    static QRectF chartArea(Chart chart);
    // The base font (Liberation Sans, Arial's metric twin) at a size in points.
    static QFont pageFont(double points, bool bold = false);

    QCustomPlot* chart(Chart chart) const { return m_charts[std::size_t(chart)].get(); }

private:
    void paintMemo(QCPPainter& p, Memo memo) const;
    void paintNotes(QCPPainter& p) const;
    // Every page of `pages` on a device the painter has begun; `next` starts a new page.
    template <class NextPage>
    bool paintAll(QCPPainter& p, double deviceUnitsPerMm, Pages pages, NextPage next) const;

    std::array<std::unique_ptr<QCustomPlot>, 4> m_charts;
    std::array<QString, 3> m_memos;
    std::array<bool, 3> m_memoCut {};
    QString m_notes;
    double m_notesHeightMm = 0;
    ConclusionPage m_conclusion;
    bool m_hasConclusion = false;
};

} // namespace orvex
