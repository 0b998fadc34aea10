/*
 * Shows the report's pages on a tab and prints them, saves them as PDF or exports the curves as
 * CSV. The controls change settings here or in ClientReport, whose changed signal leads to
 * pageChanged(); that marks the painter's content stale, renews the note and fits the zoom again.
 * The preview, the printer and the PDF draw through the same painter and follow the same choice of
 * pages, so they agree on what the report is.
 */
#include "report/ui/ReportTab.h"

#include "report/ReportCsv.h"
#include "store/Table.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// The page on the screen at the zoom it is given, on a grey desk.
class PagePreview : public QWidget
{
public:
    PagePreview(const ReportTab& tab, QWidget* parent)
        : QWidget(parent)
        , m_tab(tab)
    {
        // sizeHint() already asks the tab for its page count, so the tab's report has to be bound
        // before the preview is made.
        setObjectName(QStringLiteral("QuickRep1"));
        setFixedSize(sizeHint());
    }

    // One page gets a strip of desk on each side, and two pages share the strip between them, so
    // two take two page heights and three strips. At 96 dpi and zoom 0.7 a page is 786 by 556
    // pixels, rounded up so that its edge is not clipped.
    QSize sizeHint() const override
    {
        const double px = pixelsPerMm();
        const int pages = m_tab.shownPages();
        const int pageHeight = int(std::ceil(ReportPainter::PageHeightMm * px));
        return {int(std::ceil(ReportPainter::PageWidthMm * px)) + 2 * ReportTab::PreviewDesk,
            pages * pageHeight + (pages - 1) * ReportTab::PreviewDesk + 2 * ReportTab::PreviewDesk};
    }
    // The pages shown changed (a conclusion came or went, the print choice).
    void pagesChanged()
    {
        setFixedSize(sizeHint());
        // A resize repaints nothing when the size is the same as before, so new content needs its
        // own update().
        update();
    }
    // Where page `page` starts, in pixels from the widget's corner.
    QPoint pageOrigin(int page) const
    {
        // Rounded up exactly as in sizeHint(); otherwise the second page would not sit evenly on
        // the desk.
        const int pageHeight = int(std::ceil(ReportPainter::PageHeightMm * pixelsPerMm()));
        return {ReportTab::PreviewDesk,
            ReportTab::PreviewDesk + page * (pageHeight + ReportTab::PreviewDesk)};
    }

    void setZoom(double zoom)
    {
        // The same zoom ends here without a repaint; fitZoom() calls pagesChanged() afterwards for
        // that case.
        if (zoom == m_zoom)
            return;
        m_zoom = zoom;
        setFixedSize(sizeHint());
        update();
    }
    double dotsPerMm() const { return logicalDpiX() / 25.4; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QCPPainter p(this);
        p.fillRect(rect(), ReportTab::PreviewDeskColour);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const ReportPainter& page = m_tab.page();
        for (int i = 0; i < page.pageCount(m_tab.printPages()); ++i) {
            p.save();
            // The origin is in pixels, so it has to be applied before paintPage() scales the
            // painter to page units.
            p.translate(pageOrigin(i));
            page.paintPage(p, pixelsPerMm(), i);
            p.restore();
        }
    }

private:
    double pixelsPerMm() const { return dotsPerMm() * m_zoom; }
    const ReportTab& m_tab;
    double m_zoom = ReportPainter::PreviewZoom;
};

} // namespace

ReportTab::ReportTab(ClientReport& report, OperatorDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_report(report)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TabSheetReport"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* savePdf = new QPushButton(QStringLiteral("Сохранить в PDF..."), this);
    savePdf->setObjectName(QStringLiteral("ButtonSavePdf"));
    auto* exportCsv = new QPushButton(QStringLiteral("Экспорт кривых (CSV)..."), this);
    exportCsv->setObjectName(QStringLiteral("ButtonExportCsv"));
    m_compareBox = new QCheckBox(QStringLiteral("Сравнить с прошлым визитом"), this);
    m_compareBox->setObjectName(QStringLiteral("CheckBoxCompare"));
    m_compareBox->setToolTip(QStringLiteral(
        "Расход прошлого визита этого автомобиля светлыми столбиками рядом с нынешним"));
    m_printPages = new QComboBox(this);
    m_printPages->setObjectName(QStringLiteral("ComboBoxPrintPages"));
    m_printPages->addItems({QStringLiteral("обе страницы"), QStringLiteral("только отчёт")});
    m_printPages->setToolTip(QStringLiteral(
        "Что печатается и сохраняется в PDF: отчет и «Заключение» или только отчет"));
    // As tall as the buttons' row, not taller: the row, and the page under it, keep their place.
    m_printPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* printLabel = new QLabel(QStringLiteral("Печатать:"), this);
    printLabel->setBuddy(m_printPages);
    m_note = new QLabel(this);
    // The same red as the notes on the page, QColor(179, 8, 14).
    m_note->setStyleSheet(QStringLiteral("color: #b3080e"));
    buttons->addWidget(savePdf);
    buttons->addWidget(exportCsv);
    buttons->addSpacing(8);
    buttons->addWidget(m_compareBox);
    buttons->addSpacing(8);
    buttons->addWidget(printLabel);
    buttons->addWidget(m_printPages);
    buttons->addWidget(m_note, 1);
    layout->addLayout(buttons);
    m_scroll = new QScrollArea(this);
    m_preview = new PagePreview(*this, m_scroll);
    m_scroll->setWidget(m_preview);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The desk goes on beside a page smaller than the tab.
    m_scroll->viewport()->setAutoFillBackground(true);
    QPalette desk = m_scroll->viewport()->palette();
    desk.setColor(QPalette::Window, PreviewDeskColour);
    m_scroll->viewport()->setPalette(desk);
    // Watches the scroll area itself and not its viewport, which also changes size when a scroll
    // bar comes or goes.
    m_scroll->installEventFilter(this);
    layout->addWidget(m_scroll, 1);
    connect(savePdf, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { SavePdfClick(); }));
    connect(exportCsv, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { ExportCsvClick(); }));
    connect(m_printPages, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 1 is the report alone, in the order of the items added above. The content is the
        // same either way, so the preview is only fitted again and nothing is rebuilt.
        m_pages = index == 1 ? ReportPainter::Pages::ReportOnly : ReportPainter::Pages::Both;
        fitZoom();
    });
    // Bound to clicked and not to toggled: setChecked() in setComparePrevious() does not raise
    // clicked, so a setting made from code neither rebuilds nor emits compareChanged.
    connect(m_compareBox, &QCheckBox::clicked, this,
        OrvexApplication::guarded([this](bool on) { CheckBoxCompareClick(on); }));
    // The painter gets its first content here, before any signal of the report is connected.
    m_painter.setContent(m_report.content());
    connect(&m_report, &ClientReport::recordsMoved, this, [this] { queueRebuild(); });
    connect(&m_report, &ClientReport::changed, this, [this] { pageChanged(); });
}

// Several signals in a row lead to one rebuild: the first sets the flag and starts a zero timer,
// the others return at once, and the timer fires when control is back in the event loop. A hidden
// tab queues nothing.
void ReportTab::queueRebuild()
{
    if (!isVisible() || m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, OrvexApplication::guarded([this] {
        // Lowered before the rebuild, so that a signal raised during it can queue the next one.
        m_rebuildQueued = false;
        // The tab may have been hidden between the signal and the timer.
        if (isVisible())
            rebuild();
    }));
}

ReportTab::~ReportTab() = default;

// The tighter direction decides, but never below the smallest zoom. If 900 by 600 pixels are left
// for the page at 96 dpi, the width allows 0.80 and the height 0.756, so the zoom is 0.756; with
// only 400 pixels of height it stays at 0.7 and the area scrolls.
double ReportTab::previewZoom(QSize room, double dotsPerMm)
{
    // A pixel short of the room each way: the page's size is rounded up.
    const double across
        = (room.width() - 2 * PreviewDesk - 1) / (ReportPainter::PageWidthMm * dotsPerMm);
    const double down
        = (room.height() - 2 * PreviewDesk - 1) / (ReportPainter::PageHeightMm * dotsPerMm);
    return std::max(ReportPainter::PreviewZoom, std::min(across, down));
}

bool ReportTab::eventFilter(QObject* watched, QEvent* event)
{
    // The room without scroll bars decides: a page that fits needs none, and one at the
    // smallest zoom keeps them, so the zoom never swings with the bars.
    if (watched == m_scroll && event->type() == QEvent::Resize)
        fitZoom();
    // The event is only observed, and the scroll area still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Runs on a resize, a new choice of pages and every change of content, since each can alter the
// room or the number of pages.
void ReportTab::fitZoom()
{
    // Two pages one under the other always scroll down: the bar's width is not the page's.
    QSize room = m_scroll->maximumViewportSize();
    if (shownPages() > 1)
        room.rwidth() -= m_scroll->verticalScrollBar()->sizeHint().width();
    // The constructor makes m_preview as a PagePreview before it installs the filter or connects a
    // signal, so the cast holds on every path that leads here.
    auto* preview = static_cast<PagePreview*>(m_preview);
    m_zoom = previewZoom(room, preview->dotsPerMm());
    preview->setZoom(m_zoom);
    preview->pagesChanged();
}

void ReportTab::pageChanged()
{
    // The charts are laid out when the page is next drawn, once, however many steps changed
    // the content before.
    m_contentStale = true;
    const ReportContent& content = m_report.content();
    QStringList notes = content.notes();
    // Said on the tab only: the page without an earlier visit stays as it always was.
    if (m_report.comparePrevious() && m_report.isBuilt() && !content.compared())
        notes.prepend(QStringLiteral("Прошлых визитов нет"));
    m_note->setText(notes.join(QStringLiteral("; ")));
    // Without damaged entries the joined text is empty, which also clears the tooltip of the
    // content before.
    m_note->setToolTip(content.damaged().join(QLatin1Char('\n')));
    fitZoom();
}

// Nothing is drawn from here: the preview follows through the report's changed signal.
void ReportTab::rebuild()
{
    m_report.build();
}

void ReportTab::takeColours()
{
    m_report.recolour();
}

// True means the caller has to stop; the operator has already been told why.
bool ReportTab::refuseUnbuilt() const
{
    if (m_report.isBuilt())
        return false;
    m_dialogs.message(QStringLiteral("Внимание!"),
        QStringLiteral("Отчет не построен: запись клиента не прочитана."), true);
    return true;
}

// Sets the report and the box alike but does not rebuild, which is left to the caller.
void ReportTab::setComparePrevious(bool on)
{
    m_report.setComparePrevious(on);
    m_compareBox->setChecked(on);
}

void ReportTab::CheckBoxCompareClick(bool on)
{
    // Stored before the rebuild, so that the build already sees the new setting.
    setComparePrevious(on);
    emit compareChanged(on);
    rebuild();
}

// Only stores the choice; ComboBoxGraficChange() is the way that also rebuilds, and only when the
// report answers true.
void ReportTab::setGraphChoice(int choice)
{
    m_report.setGraphChoice(choice);
}

void ReportTab::ComboBoxGraficChange(int choice)
{
    if (m_report.setGraphChoice(choice))
        rebuild();
}

QString ReportTab::printQuestion() const
{
    return QStringLiteral("Распечатать отчет для клиента:  ") + content().plate() + ' '
        + content().car() + QStringLiteral(" ?");
}

void ReportTab::ButtonPrintClick()
{
    if (refuseUnbuilt())
        return;
    // Checked before the question, so the operator is not asked to confirm a print that has no
    // printer to go to.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        m_dialogs.warn(QStringLiteral("Принтер не установлен: отчет напечатать нельзя.\n"
                                      "Его можно сохранить кнопкой \"Сохранить в PDF...\"."));
        return;
    }
    m_dialogs.ask(this, printQuestion(), [this] {
        // Chosen when the answer comes: the default printer, or the first one installed when none
        // is the default. print() reads its resolution, so any value will do.
        QPrinter printer(QPrinterInfo::defaultPrinter().isNull()
                ? QPrinterInfo::availablePrinters().first()
                : QPrinterInfo::defaultPrinter(),
            QPrinter::HighResolution);
        if (!printOn(printer))
            m_dialogs.message(
                QStringLiteral("Внимание!"), QStringLiteral("Отчет не напечатан."), true);
    });
}

bool ReportTab::printOn(QPrinter& printer)
{
    // Not modal, so setValue runs no events: the page is sent in this one handler.
    QProgressDialog progress(QStringLiteral("Печать отчета..."), QString(), 0, 1, this);
    progress.setWindowTitle(QStringLiteral("Печать"));
    progress.setWindowModality(Qt::NonModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    progress.show();
    // Painted at once, because print() keeps the event loop from running until it is done. The
    // empty button text above leaves the dialog without a cancel button.
    progress.repaint();
    const bool done = page().print(printer, m_pages);
    // Reaching the maximum closes the dialog.
    progress.setValue(1);
    return done;
}

// Reports failure only through its result and `error`, without a dialog, so the caller decides
// what to show.
bool ReportTab::writePdf(const QString& path, QString* error) const
{
    if (!m_report.isBuilt()) {
        if (error)
            *error = QStringLiteral("отчет не построен");
        return false;
    }
    return page().writePdf(path, error, m_pages);
}

QString ReportTab::csvNumber(double v)
{
    return ReportCsv::number(v);
}

// Asks the content and not the painter, whose own count changes only with setContent() and can lag
// behind while the content is stale.
int ReportTab::shownPages() const
{
    return content().conclusion().isComposed() && m_pages == ReportPainter::Pages::Both ? 2 : 1;
}

// Goes through the combo box, whose handler sets m_pages and fits the preview, so the box and the
// setting cannot differ.
void ReportTab::setPrintPages(ReportPainter::Pages pages)
{
    m_printPages->setCurrentIndex(pages == ReportPainter::Pages::ReportOnly ? 1 : 0);
}

// Expects a built report: ExportCsvClick() checks that before its dialog opens.
bool ReportTab::writeCsv(const QString& path, QString* error) const
{
    return ReportPainter::writeWhole(path, ReportCsv::exportText(content()), error);
}

// Each run of unsafe characters and spaces becomes one underscore, so the plate "A 12/7" gives
// "A_12_7" followed by the ISO date. "report" stands in only for an empty or blank plate, and
// today's date for a missing one.
QString ReportTab::defaultPdfName() const
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\s]+"));
    // A name the file system takes, whatever the plate field holds.
    QString plate = content().plate().left(40).trimmed();
    plate.replace(unsafe, QStringLiteral("_"));
    if (plate.isEmpty())
        plate = QStringLiteral("report");
    const QDateTime when = content().dateGraf();
    const QDate day = when.isValid() ? when.date() : QDate::currentDate();
    return plate + '_' + day.toString(Qt::ISODate) + QStringLiteral(".pdf");
}

void ReportTab::SavePdfClick()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(this, QStringLiteral("Сохранить отчет в PDF"),
        QDir(dir).filePath(defaultPdfName()), QStringLiteral("PDF (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // open() returns at once and the dialog outlives this method, so it is made on the heap and
    // deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
        OrvexApplication::guarded([this](const QString& path) {
            // Checked when the name arrives and not before the dialog, since the report can change
            // while the dialog is open. Cancelling raises no fileSelected, so nothing is written.
            if (refuseUnbuilt())
                return;
            QString error;
            if (!writePdf(path, &error))
                m_dialogs.message(QStringLiteral("Внимание!"),
                    QStringLiteral("PDF не сохранен: ") + path + QStringLiteral("\n") + error,
                    true);
        }));
    dialog->open();
}

void ReportTab::ExportCsvClick()
{
    if (refuseUnbuilt())
        return;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = defaultPdfName();
    // Takes off the four characters of ".pdf" that defaultPdfName() always appends; the two have
    // to change together.
    name.chop(4);
    auto* dialog = new QFileDialog(this, QStringLiteral("Экспорт кривых"),
        QDir(dir).filePath(name + QStringLiteral(".csv")), QStringLiteral("CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
        OrvexApplication::guarded([this](const QString& path) {
            QString error;
            // The curves are read when the name is chosen, so the file holds the content of that
            // moment. A failed write to a regular file leaves the earlier one in place.
            if (!writeCsv(path, &error))
                m_dialogs.message(QStringLiteral("Внимание!"),
                    QStringLiteral("Кривые не сохранены: ") + path + QStringLiteral("\n") + error,
                    true);
        }));
    dialog->open();
}

} // namespace orvex
