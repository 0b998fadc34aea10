#include "app/FormSetup.h"

#include "app/CentreOver.h"
#include "app/NormsEditor.h"
#include "app/NormsSettingsPage.h"
#include "base/CreateBase.h"
#include "clients/PastDatePermission.h"
#include "records/CurveColours.h"
#include "records/TextLimits.h"
#include "store/Field.h"
#include "store/Table.h"
#include "widgets/DBEdit.h"
#include "widgets/DBMemo.h"
#include "widgets/InterfaceFont.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace orvex {

ColourShape::ColourShape(QWidget* parent)
    : QWidget(parent)
{
}

void ColourShape::setBrushColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void ColourShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(m_colour);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void ColourShape::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (rect().contains(event->position().toPoint()))
        emit released();
}

QColor FormSetup::colourOf(int number)
{
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

int FormSetup::numberOf(const QColor& colour)
{
    return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    return l;
}

} // namespace

FormSetup::FormSetup(Table& settings, PastDatePermission& pastDates, NormsBook& norms,
    OperatorDialogs& dialogs, QWidget* mainWindow)
    : QDialog(mainWindow)
    , m_settings(settings)
    , m_pastDates(pastDates)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("Настройки программы"));
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FormSetup::focusWindowMoved);
    setModal(false);
    setFont(interfaceFont());
    // The first page is the window as it always was; the norms have a page of their own.
    PageControlSetup = new QTabWidget(this);
    PageControlSetup->setObjectName(QStringLiteral("PageControlSetup"));
    auto* main = new QWidget;
    main->setObjectName(QStringLiteral("TabSheetMain"));
    PageControlSetup->addTab(main, QStringLiteral("Основные"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PageControlSetup);

    label(main, "Label1", QStringLiteral("Реквизиты СТО"), 8, 16);
    DBMemo1 = new DBMemo(settings, QStringLiteral("Privat"), main);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaxLength(TextLimits::Privat);
    DBMemo1->setGeometry(8, 32, 345, 57);
    DBMemo1->setToolTip(QStringLiteral("Эти данные отображаются в отчете для клиента"));
    connect(DBMemo1, &QPlainTextEdit::textChanged, this,
        OrvexApplication::guarded([this] { DBMemo1Change(); }));

    label(main, "Label2", QStringLiteral("Цвет линии форсунки"), 376, 8);
    for (int i = 0; i < 7; ++i) {
        const int top = i < 6 ? 24 + 16 * i : 120;
        if (i < 6)
            label(main, qPrintable(QStringLiteral("Label%1").arg(i + 3)), QString::number(i + 1),
                390, top - 2);
        auto* shape = new ColourShape(main);
        shape->setObjectName(
            i < 6 ? QStringLiteral("Shape%1").arg(i + 1) : QStringLiteral("ShapeEt"));
        shape->setGeometry(416, top, 65, 7);
        connect(shape, &ColourShape::released, this,
            OrvexApplication::guarded([this, i] { ShapeClick(i); }));
        Shapes[i] = shape;
    }
    label(main, "Label9", QStringLiteral("Эталон"), 376, 118);

    CheckBox1
        = new QCheckBox(QStringLiteral("Разрешить редактирование прошлых дат в \"Клиент\""), main);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 120, 297, 17);
    // Off at every start, whatever the operator chose last time.
    CheckBox1->setChecked(false);
    m_pastDates.setPermitted(false);
    connect(CheckBox1, &QCheckBox::toggled, this,
        [this](bool checked) { m_pastDates.setPermitted(checked); });

    Button1 = new QPushButton(QStringLiteral("Базовые цвета"), main);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(384, 136, 99, 20);
    Button1->setToolTip(QStringLiteral("Установить первоначальные цвета"));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { Button1Click(); }));

    label(main, "LabelFlowUnit", QStringLiteral("Единица расхода в отчете"), 8, 97);
    DBEditFlowUnit = new DBEdit(settings, QStringLiteral("FlowUnit"), main);
    DBEditFlowUnit->setObjectName(QStringLiteral("DBEditFlowUnit"));
    DBEditFlowUnit->setMaxLength(FlowUnitLength);
    DBEditFlowUnit->setGeometry(150, 94, 50, 20);
    DBEditFlowUnit->setPlaceholderText(QStringLiteral("мл"));
    DBEditFlowUnit->setToolTip(
        QStringLiteral("Так подписан расход на отчете для клиента; пусто — «мл»"));
    connect(DBEditFlowUnit, &QLineEdit::textEdited, this,
        OrvexApplication::guarded([this] { DBMemo1Change(); }));

    auto* normsPage = new NormsSettingsPage(norms, dialogs);
    EditorNorms = normsPage->editor();
    PageControlSetup->addTab(normsPage, QStringLiteral("Нормы"));
    // Each page at its own size: the first one as the window always was (its controls in a
    // 502 x 174 area), the norms as tall as a type's table.
    const auto fitPage = [this](int page) {
        const QSize inside = page == 0 ? QSize(502, 174) : QSize(612, 530);
        // The layout's margins, the page's frame and the tab row around it.
        const int tabs = PageControlSetup->tabBar()->sizeHint().height();
        const QPoint centre = frameGeometry().center();
        setFixedSize(inside + QSize(8 + 4, 8 + 4 + tabs));
        // An open window keeps its centre where the operator sees it.
        if (isVisible()) {
            QRect frame = frameGeometry();
            frame.moveCenter(centre);
            move(frame.topLeft());
        }
    };
    connect(PageControlSetup, &QTabWidget::currentChanged, this, fitPage);
    fitPage(0);

    pickColour = [this](QColor start, std::function<void(QColor)> done) {
        defaultPicker(start, std::move(done));
    };
}

// The tables may be closed already: nothing here touches them.
FormSetup::~FormSetup() = default;

void FormSetup::showCentred()
{
    if (!isVisible()) {
        m_justShown = true;
        show();
        centreOver(*this, m_mainWindow);
    }
    raise();
    activateWindow();
}

void FormSetup::focusWindowMoved(QWindow* now)
{
    QWindow* before = m_lastFocusWindow;
    m_lastFocusWindow = now;
    if (!now || now != windowHandle())
        return;
    // Coming from another program leaves no window of ours before (nor does one of ours that is
    // gone): that is no activation, or a look at another program would drop the details typed
    // so far from the next close.
    const bool shown = std::exchange(m_justShown, false);
    if (before || shown)
        OrvexApplication::guard([this] { FormActivate(); });
}

void FormSetup::FormActivate()
{
    if (!m_settings.isActive())
        return;
    // The rule the charts draw by: a row never given colours shows the base colours.
    const std::array<ColourNumber, 7> colours = curveColours(m_settings);
    for (int i = 0; i < 7; ++i)
        Shapes[i]->setBrushColour(colourOf(int(colours[size_t(i)])));
    m_detailsChanged = false;
    // Kept in edit state while the window is open, so that the details can be typed in.
    m_settings.Edit();
}

void FormSetup::DBMemo1Change()
{
    // The memo writes each change of the operator into the row before this runs; a load
    // (after a post, a cancel, opening) leaves the row unchanged.
    if (m_settings.isActive() && m_settings.modified())
        m_detailsChanged = true;
}

void FormSetup::ShapeClick(int index)
{
    // The picker opens on the shape's colour: OK without a choice keeps it.
    pickColour(
        Shapes[index]->brushColour(), [self = QPointer<FormSetup>(this), index](QColor colour) {
            if (self)
                OrvexApplication::guard([&] { self->colourChosen(index, colour); });
        });
}

void FormSetup::colourChosen(int index, const QColor& colour)
{
    if (!m_settings.isActive())
        return;
    m_settings.Edit();
    Shapes[index]->setBrushColour(colour);
    m_settings.FieldByName(QLatin1String(BaseColours[size_t(index)].field))
        .setAsInteger(numberOf(colour));
    // Stores the details typed so far with it.
    m_settings.Post();
}

void FormSetup::Button1Click()
{
    if (!m_settings.isActive())
        return;
    m_settings.Edit();
    for (const BaseColour& c : BaseColours)
        m_settings.FieldByName(QLatin1String(c.field)).setAsInteger(c.number);
    m_settings.Post();
    FormActivate();
}

void FormSetup::FormClose()
{
    if (!m_settings.isActive() || !m_detailsChanged)
        return;
    m_settings.Post();
    m_detailsChanged = false;
}

// The close button and Escape both end here: Qt's closeEvent of a dialog calls reject(), and
// reject() alone would hide the window without a close event.
void FormSetup::reject()
{
    bool closed = false;
    OrvexApplication::guard([&] {
        FormClose();
        closed = true;
    });
    // A failed post keeps the window open with the details, so the operator can try again.
    if (closed)
        QDialog::reject();
}

void FormSetup::defaultPicker(QColor start, std::function<void(QColor)> done)
{
    auto* dialog = new QColorDialog(start, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this,
        [done = std::move(done)](const QColor& colour) { done(colour); });
    dialog->open();
}

} // namespace orvex
