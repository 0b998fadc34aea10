/*
 * Builds and runs the tab that shows one etalon of a table: its chart, photo, fields and the grid
 * to choose it from. A scroll, a post or the showing of the tab leads to TableEtAfterScroll(),
 * which loads the photo from the current row and asks the shared selection to reload; the
 * selection answers with changed(), and showCurve() draws from it. The radio buttons only ask the
 * selection for a kind and follow its kindChanged(). Positions are fixed pixels, adjusted by
 * setGrowth() when the window grows.
 */
#include "etalons/ui/EtalonTab.h"

#include "etalons/EtalonCapture.h"
#include "etalons/EtalonPhoto.h"
#include "etalons/EtalonSelection.h"
#include "etalons/EtalonView.h"
#include "records/TextLimits.h"
#include "records/TextTrim.h"
#include "store/Field.h"
#include "store/Table.h"
#include "widgets/ChartStyle.h"
#include "widgets/DBEdit.h"
#include "widgets/DBGrid.h"
#include "widgets/DBMemo.h"
#include "widgets/DBNavigator.h"
#include "widgets/DBRadioGroup.h"
#include "widgets/FormattedTicker.h"
#include "widgets/InterfaceFont.h"
#include "widgets/OrvexApplication.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <qcustomplot.h>

namespace orvex {

namespace {

const QString AxisFormat = QStringLiteral("#,##0.00;(#,##0.00)");

} // namespace

// Both references are kept, so the table and the selection must outlive the tab. The chart, the
// photo slot and the resistance stay empty here; they are filled by the signals connected below or
// by TabSheetEtalonShow().
EtalonTab::EtalonTab(
    Table& etalons, EtalonSelection& selection, OperatorDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_etalons(etalons)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("TabSheetEtalon"));
    // Made before its siblings, the chart lies beneath them. That matters at the border: it covers
    // rows 0 to 320, and the photo slot starts at row 320.
    buildChart();

    DBRadioGroup1
        = new DBRadioGroup(etalons, QStringLiteral("InjType"), QStringLiteral("Тип форсунки"),
            {QStringLiteral("ГБО"), QStringLiteral("Бензиновая"), QStringLiteral("GDI"),
                QStringLiteral("FSA"), QStringLiteral("Другой тип")},
            this, 1);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    DBRadioGroup1->setGeometry(0, 323, 95, 118);

    Label3 = new QLabel(QStringLiteral("Ход штока"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(96, 330);
    DBEdit2 = new DBEdit(etalons, QStringLiteral("Lx"), this);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setMaxLength(int(TextLimits::Lx));
    DBEdit2->setGeometry(96, 347, 40, 21);
    Label4 = new QLabel(QStringLiteral(" мм"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(137, 350);
    // The nominal flow the verdict compares the client's flows with, in the unit they are typed.
    LabelFlowNom = new QLabel(QStringLiteral("Расход"), this);
    LabelFlowNom->setObjectName(QStringLiteral("LabelFlowNom"));
    LabelFlowNom->move(96, 374);
    DBEditFlowNom = new DBEdit(etalons, QStringLiteral("FlowNom"), this);
    DBEditFlowNom->setObjectName(QStringLiteral("DBEditFlowNom"));
    DBEditFlowNom->setNumeric(2);
    DBEditFlowNom->setMaxLength(10);
    DBEditFlowNom->setGeometry(140, 371, 33, 20);
    DBEditFlowNom->setToolTip(QStringLiteral(
        "Номинальный расход эталона, в тех же единицах, что расходы клиента; пусто — нет"));
    Label5 = new QLabel(QStringLiteral("Сопротивление"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->move(96, 400);
    LabelRx = new QLabel(this);
    LabelRx->setObjectName(QStringLiteral("LabelRx"));
    LabelRx->setGeometry(96, 416, 78, 16);
    // These labels were only moved, so they take their size from their text. LabelRx is left out:
    // it has a fixed size, since its text changes with the etalon.
    for (QLabel* l : {Label3, Label4, LabelFlowNom, Label5})
        l->adjustSize();

    ImageEt = new QLabel(this);
    ImageEt->setObjectName(QStringLiteral("ImageEt"));
    ImageEt->setGeometry(176, 320, 140, 120);
    ImageEt->setAlignment(Qt::AlignCenter);
    ImageEt->setWordWrap(true);
    // The slot is visible while empty, and says how to fill it.
    ImageEt->setFrameShape(QFrame::Box);
    ImageEt->setForegroundRole(QPalette::PlaceholderText);
    ImageEt->setContextMenuPolicy(Qt::CustomContextMenu);
    // QLabel has no double-click signal; eventFilter() catches the event and opens the enlarged
    // picture.
    ImageEt->installEventFilter(this);
    PopupMenuPicture = new QMenu(this);
    PopupMenuPicture->setObjectName(QStringLiteral("PopupMenuPicture"));
    LoadPicture = PopupMenuPicture->addAction(QStringLiteral("Загрузить картинку..."));
    LoadPicture->setObjectName(QStringLiteral("LoadPicture"));
    ViewPicture = PopupMenuPicture->addAction(QStringLiteral("Увеличить картинку"));
    ViewPicture->setObjectName(QStringLiteral("ViewPicture"));
    connect(LoadPicture, &QAction::triggered, this,
        OrvexApplication::guarded([this] { LoadPictureClick(); }));
    connect(ViewPicture, &QAction::triggered, this,
        OrvexApplication::guarded([this] { ViewPictureClick(); }));
    // The signal gives the point in the label's coordinates, while popup() wants screen ones.
    // popup() also returns at once, where exec() would wait in a nested event loop.
    connect(ImageEt, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenuPicture->popup(ImageEt->mapToGlobal(at)); });

    DBMemo2 = new DBMemo(etalons, QStringLiteral("Comment"), this);
    DBMemo2->setObjectName(QStringLiteral("DBMemo2"));
    DBMemo2->setMaxLength(TextLimits::Comment);
    // Shorter by the row of the norms button below it.
    DBMemo2->setGeometry(0, 440, 315, 56);
    DBMemo2->setToolTip(QStringLiteral("Комментарий по форсунке"));
    ButtonEtalonNorms = new QPushButton(QStringLiteral("Нормы эталона…"), this);
    ButtonEtalonNorms->setObjectName(QStringLiteral("ButtonEtalonNorms"));
    ButtonEtalonNorms->setToolTip(
        QStringLiteral("Собственные нормы этого эталона поверх норм его типа форсунки"));
    ButtonEtalonNorms->setGeometry(0, 499, 120, 22);
    connect(ButtonEtalonNorms, &QPushButton::clicked, this, [this] { emit normsRequested(); });

    DBGridEt = new DBGrid(etalons, this);
    DBGridEt->setObjectName(QStringLiteral("DBGridEt"));
    DBGridEt->setGeometry(320, 322, 455, 165);
    DBGridEt->verticalHeader()->setDefaultSectionSize(20);
    // The order matters: setLookupMenus() finds the Injector column at index 0 and the Car column
    // at index 1.
    DBGridEt->setColumns({
        {QStringLiteral("Injector"), QStringLiteral("Форсунка"), 140, false, nullptr,
            int(TextLimits::Injector)},
        {QStringLiteral("Car"), QStringLiteral("Автомобиль"), 110, false, nullptr,
            int(TextLimits::Car)},
        {QStringLiteral("Engine"), QStringLiteral("Двигатель"), 70, false, nullptr,
            int(TextLimits::Engine)},
        {QStringLiteral("Date"), QStringLiteral("Дата"), 110, true, nullptr},
    });
    DBGridEt->setRules(&DBGrid::recordRules());

    // Both buttons have the tab as parent, so Qt treats them as one exclusive group: checking one
    // unchecks the other, and the kindChanged handler below need only check the right one.
    RadioButtonTx = new QRadioButton(QStringLiteral("Время реакции"), this);
    RadioButtonTx->setObjectName(QStringLiteral("RadioButtonTx"));
    RadioButtonTx->setToolTip(QStringLiteral("Отображать график \"Время реакции\""));
    RadioButtonTx->move(320, 488);
    RadioButtonTx->setChecked(true);
    RadioButtonGb = new QRadioButton(QStringLiteral("Импульс"), this);
    RadioButtonGb->setObjectName(QStringLiteral("RadioButtonGb"));
    RadioButtonGb->setToolTip(QStringLiteral("Отображать график \"Импульс\""));
    RadioButtonGb->move(320, 504);
    for (QRadioButton* b : {RadioButtonTx, RadioButtonGb}) {
        b->adjustSize();
        const EtalonKind kind = b == RadioButtonTx ? EtalonKind::Tx : EtalonKind::Gb;
        // clicked comes only from the operator, not from setChecked(). With toggled, the
        // kindChanged handler below would call selectKind() again for a change the selection
        // itself announced.
        connect(b, &QRadioButton::clicked, this,
            OrvexApplication::guarded([this, kind] { m_selection.selectKind(kind); }));
    }
    // The buttons show the selection's kind, whoever chose it (the terminal, the report).
    connect(&selection, &EtalonSelection::kindChanged, this, [this](EtalonKind kind) {
        (kind == EtalonKind::Tx ? RadioButtonTx : RadioButtonGb)->setChecked(true);
    });
    // The one place that triggers drawing: whatever changes the selection, the chart and the
    // resistance follow through this signal.
    connect(&selection, &EtalonSelection::changed, this, [this] { showCurve(); });

    DBNavigator2 = new DBNavigator(etalons, dialogs,
        {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last,
            DBNavigator::Delete, DBNavigator::Post, DBNavigator::Cancel},
        {QStringLiteral("На первую запись"), QStringLiteral("На предыдущую запись"),
            QStringLiteral("На следюующую запись"), QStringLiteral("На последнюю запись"),
            QString(), QStringLiteral("Удалить запись"), QStringLiteral("Запиисать изменения"),
            QStringLiteral("Отмена")},
        this);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBNavigator2->setDeleteQuestion(this);
    DBNavigator2->setGeometry(456, 492, 315, 25);

    // Below the chart, the fields beside the grid move down as its bottom does.
    const Span belowChart {ChartShare, ChartShare};
    for (QWidget* w : std::initializer_list<QWidget*> {DBRadioGroup1, Label3, DBEdit2, Label4,
             LabelFlowNom, DBEditFlowNom, Label5, LabelRx, ImageEt})
        m_places.add(w, {Stay, belowChart});
    // The memo and the grid take the rest of the added height: their top follows the chart's
    // bottom, their bottom edge the window's.
    m_places.add(DBMemo2, {Stay, {ChartShare, 1}});
    // The row beneath moves with the bottom edge, which keeps its distance: the memo ends at 440 +
    // 56 = 496 and the button starts at 499, whatever the growth.
    m_places.add(ButtonEtalonNorms, {Stay, Move});
    m_places.add(DBGridEt, {Stretch, {ChartShare, 1}});
    m_places.add(RadioButtonTx, {Stay, Move});
    m_places.add(RadioButtonGb, {Stay, Move});
    m_places.add(DBNavigator2, {Move, Move});

    connect(&etalons, &Table::afterScroll, this,
        OrvexApplication::guarded([this] { TableEtAfterScroll(); }));
    // A new etalon is shown as it was when inserted (empty) until stored: after the posts of an
    // event (an import's batch, a capture) the view shows the stored etalon, once.
    m_refreshAfterPost.setSingleShot(true);
    m_refreshAfterPost.setInterval(0);
    connect(&m_refreshAfterPost, &QTimer::timeout, this,
        OrvexApplication::guarded([this] { TableEtAfterScroll(); }));
    // Starting a running timer restarts it, so ten posts made within one event give a single
    // timeout once control is back in the event loop. The empty qOverload picks start() without an
    // interval, which keeps the 0 set above.
    connect(&etalons, &Table::afterPost, &m_refreshAfterPost, qOverload<>(&QTimer::start));
    connect(&etalons, &Table::afterInsert, this,
        OrvexApplication::guarded([this] { EtalonCapture::TableEtAfterInsert(m_etalons); }));
}

// Sets up what stays the same for every etalon. The single graph, the title and the note are made
// once here; showCurve() only replaces their contents.
void EtalonTab::buildChart()
{
    ChartEtalon = new QCustomPlot(this);
    ChartEtalon->setObjectName(QStringLiteral("ChartEtalon"));
    ChartEtalon->setGeometry(0, 0, 780, 321);
    ChartEtalon->setInteractions({}); // no zoom, no panning
    ChartEtalon->legend->setVisible(false);
    const QFont font = chartFont(11);
    for (QCPAxis* axis : {ChartEtalon->xAxis, ChartEtalon->yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    auto* bottom = new FormattedTicker;
    bottom->setFormat(AxisFormat);
    // The axis shares ownership of the ticker, and no pointer is kept in the tab. showCurve() gets
    // it back from the axis and casts it, so another ticker class here needs a change there too.
    ChartEtalon->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(bottom));
    ChartEtalon->addGraph();
    ChartEtalon->graph(0)->setPen(QPen(Qt::black, 1));
    // The title box stands at the upper right, over the plot.
    m_title = new QCPItemText(ChartEtalon);
    m_title->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Absolute means pixels of the widget, so rescaling the axes for another curve does not move
    // the title.
    m_title->position->setType(QCPItemPosition::ptAbsolute);
    m_title->position->setCoords(617, 5);
    m_title->setFont(chartFont(12, true));
    m_title->setPadding(QMargins(6, 2, 6, 2));
    m_title->setPen(QPen(Qt::gray));
    m_title->setBrush(QBrush(Qt::white));
    // The title stands 5 pixels from the top of the widget and may reach outside the axis
    // rectangle; clipping would cut that part off.
    m_title->setClipToAxisRect(false);
    m_curveNote = new QCPItemText(ChartEtalon);
    // A ratio of 0.5 by 0.5 is the centre of the plot area at any chart size, so the note needs no
    // moving when the tab is resized.
    m_curveNote->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_curveNote->position->setCoords(0.5, 0.5);
    m_curveNote->setColor(Qt::darkRed);
    m_curveNote->setFont(chartFont(12));
    // An item's text is "text" until set: nothing is shown before an etalon is.
    m_title->setText(QString());
    m_curveNote->setText(QString());
    ChartEtalon->setAutoAddPlottableToLegend(false);
}

// Takes the name from the row that is current when the question is asked, the one the cursor
// stands on.
QString EtalonTab::deleteQuestion() const
{
    return QStringLiteral("Удалить эталон %1?")
        .arg(shortText(m_etalons.FieldByName(QStringLiteral("Injector")).shownText(256)));
}

// columns is a copy, so the menus take effect only when the whole list is set back. The indexes
// follow the column order of the constructor.
void EtalonTab::setLookupMenus(QMenu* injectors, QMenu* cars, QMenu* comments)
{
    auto columns = DBGridEt->columns();
    columns[0].menu = injectors;
    columns[1].menu = cars;
    DBGridEt->setColumns(columns);
    DBMemo2->setPopupMenu(comments);
}

const QString& EtalonTab::curveError() const
{
    return m_selection.curveError();
}

// To be called when the tab comes into view: it does the same refresh as a scroll, and nothing
// while the selection is not started or the table is closed.
void EtalonTab::TabSheetEtalonShow()
{
    TableEtAfterScroll();
}

// Reached from a scroll, from the timer after a post and from the showing of the tab. The photo is
// read from the table here, while the curve goes by way of the selection.
void EtalonTab::TableEtAfterScroll()
{
    // Both steps below depend on the current record and a running selection. Signals that come
    // earlier are dropped, which is why the tab refreshes itself when shown.
    if (!m_selection.started() || !m_etalons.isActive())
        return;
    // DBGrid never creates records from the keyboard: nothing to switch off here.
    ShowEtalonPhoto();
    m_selection.reload(); // the label, the figures and the curve follow through changed()
}

// Draws wholly from the selection and reads no field of the table, so it may run for a change of
// kind as well as for another etalon.
void EtalonTab::showCurve()
{
    LabelRx->setText(EtalonView::resistanceText(m_selection.resistance()));
    const EtalonView::ChartSetup setup
        = EtalonView::chartSetup(m_selection.kind(), m_selection.tmgb());
    m_title->setText(setup.title);
    ChartEtalon->yAxis->setLabel(setup.leftTitle);
    ChartEtalon->xAxis->setLabel(setup.bottomTitle);
    static_cast<FormattedTicker*>(ChartEtalon->xAxis->ticker().data())
        ->setDesiredIncrement(setup.bottomStep);
    // An empty error clears the note left by the etalon shown before.
    m_curveNote->setText(m_selection.curveError());
    const Series& curve = m_selection.FastLineSeriesEtalon();
    // The colour belongs to the curve, so the black pen from buildChart() lasts only until the
    // first drawing.
    ChartEtalon->graph(0)->setPen(QPen(colourOf(curve.colour()), 1));
    QVector<double> x, y;
    x.reserve(curve.count());
    y.reserve(curve.count());
    for (const SeriesPoint& p : curve.points()) {
        x << p.x;
        y << p.y;
    }
    // The last argument tells QCustomPlot that x is already ascending, so it skips its sort. The
    // points must therefore come in that order.
    ChartEtalon->graph(0)->setData(x, y, true);
    // Fits both axes to the data first; the fixed bottom range then replaces the horizontal one.
    // In the reverse order the fit would undo it. With a bottomMax of 20 the axis runs from 0 to
    // 20, wherever the points end.
    ChartEtalon->rescaleAxes();
    if (setup.bottomFixed) {
        // A zero-width range is not drawable (a TmGB of 0): a hair's width shows the label 0.
        ChartEtalon->xAxis->setRange(0, setup.bottomMax > 0 ? setup.bottomMax : 1e-9);
    }
    // A queued replot waits for the event loop, so several changes in a row are drawn once.
    ChartEtalon->replot(QCustomPlot::rpQueuedReplot);
}

// Shows the current row's photo in the slot and keeps a copy in pic1.jpg. The picture is decoded
// from the field's bytes, not from that file, so a failed write is only logged and the photo still
// appears.
void EtalonTab::ShowEtalonPhoto()
{
    // Without a current etalon the bytes stay empty, and the same path then clears the slot.
    const bool onRecord = m_selection.onEtalon();
    const QByteArray bytes
        = onRecord ? m_etalons.FieldByName(QStringLiteral("Photo")).asBytes() : QByteArray();
    // Both are reset before anything is loaded; otherwise an etalon without a photo would show the
    // picture or the error of the one before.
    m_photo = QImage();
    m_photoError.clear();
    // pic1.jpg holds the last photo shown; moving between etalons without one, or back to the
    // same one, leaves the file as it is.
    if (!bytes.isEmpty() && bytes != m_photoWritten) {
        QString reason;
        // The bytes are remembered only after a successful write, so a failed one is tried again
        // when the photo is next shown. Going from a photo to an etalon without one and back
        // writes the file once.
        if (EtalonPhoto::writeTempPhoto(bytes, QStringLiteral("pic1.jpg"), &reason))
            m_photoWritten = bytes;
        else
            qWarning("pic1.jpg not written: %s", qPrintable(reason));
    }
    if (!bytes.isEmpty()) {
        const EtalonPhoto::PhotoDecode decoded = EtalonPhoto::decodeJpeg(bytes);
        // A photo that cannot be shown is said where it would be; the rest of the etalon is
        // still shown, and its bytes stay stored.
        m_photo = decoded.image;
        m_photoError = decoded.error;
    }
    showPhotoImage();
}

// Shows one of three things: the picture, the decoding error, or the hint on how to load one.
void EtalonTab::showPhotoImage()
{
    if (!m_photo.isNull()) {
        // Fits the picture into the slot without distortion: 1600 by 1200 becomes 140 by 105 in
        // the slot of 140 by 120. m_photo keeps its full size for ViewPictureClick().
        ImageEt->setPixmap(QPixmap::fromImage(
            m_photo.scaled(ImageEt->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        ImageEt->setToolTip(QString());
        return;
    }
    ImageEt->setPixmap(QPixmap());
    const QString hint = QStringLiteral("Нет фото.\nПравая кнопка мыши: «Загрузить картинку...»");
    ImageEt->setText(m_photoError.isEmpty() ? hint : m_photoError);
    // The error is repeated as a tooltip, since the small slot may not hold all of it; with no
    // error this clears the old tooltip.
    ImageEt->setToolTip(m_photoError);
}

// Returns as soon as the dialog is open; the work goes on in loadPictureFrom() when a file is
// chosen. A cancelled dialog sends no fileSelected, so the etalon is not touched. The dialog
// deletes itself on closing.
void EtalonTab::LoadPictureClick()
{
    auto* dialog = new QFileDialog(window(), QStringLiteral("Загрузить картинку"),
        EtalonPhoto::importFolder(QDir::current()), QStringLiteral("JPG, JPEG (*.jpg);;All (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this,
        OrvexApplication::guarded([this](const QString& path) { loadPictureFrom(path); }));
    dialog->open();
}

void EtalonTab::loadPictureFrom(const QString& path)
{
    // Read before any field changes: an unreadable file leaves the etalon as it was.
    const QByteArray bytes = EtalonPhoto::readPhotoFile(path);
    EtalonPhoto::storePhoto(m_etalons, bytes);
    // Redraws at once instead of waiting for a scroll or a post, and reads the photo back from the
    // field, so the slot shows what the record now holds.
    ShowEtalonPhoto();
}

// Serves both the menu item and the double click. With no photo, or one that could not be decoded,
// it does nothing; otherwise it passes on the full-size image, not the scaled one in the slot.
void EtalonTab::ViewPictureClick()
{
    if (m_photo.isNull())
        return;
    emit pictureRequested(
        m_photo, oneLine(m_etalons.FieldByName(QStringLiteral("Injector")).shownText(256), 120));
}

bool EtalonTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImageEt && event->type() == QEvent::MouseButtonDblClick) {
        // This runs inside Qt's event delivery, which exceptions must not cross, so the call is
        // guarded like the slots.
        OrvexApplication::guard([this] { ViewPictureClick(); });
        // The double click ends here; other events go on to the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void EtalonTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChart();
}

// The width is that of the tab itself, while the height is 321 plus the chart's share of the
// growth. Either can change without the other, so both resizeEvent() and setGrowth() call this.
void EtalonTab::placeChart()
{
    ChartEtalon->setGeometry(
        followGrowth(QRect(0, 0, width(), 321), {Stay, {0, ChartShare}}, m_places.growth()));
}

// The growth must be stored first, because placeChart() and the line after it read it back from
// m_places.
void EtalonTab::setGrowth(QSize growth)
{
    m_places.setGrowth(growth);
    placeChart();
    // The grid stretches by the whole added width, so its columns are given the same amount: a
    // window 100 pixels wider passes 100.
    DBGridEt->widenColumns(m_places.growth().width());
}

} // namespace orvex
