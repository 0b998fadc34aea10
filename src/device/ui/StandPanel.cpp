/*
 * Draws the stand's face and turns clicks on it into calls on KeypadActions: keys pass their
 * number, menu items their page. Display text, colours and link state come in through the setters.
 * The note over the display has two sources: the reason the mode menu was refused, kept for three
 * seconds, covers the link state until the timer or a later successful right click clears it. The
 * constructor creates the labels before styleLines() and showNote(), which use them.
 */
#include "device/ui/StandPanel.h"

#include "device/Keypad.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

namespace {

// Halved in the style sheet to a corner radius of 20, which makes the square button round.
constexpr int KeySize = 41;

// Red is in the lowest byte: 0x0080FF gives rgb(255,128,0).
QString colourCss(ColourNumber c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

QPushButton* makeKey(QWidget* parent, const QString& caption, int key)
{
    auto* b = new QPushButton(caption, parent);
    b->setFixedSize(KeySize, KeySize);
    // A mouse click on a key leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setObjectName(QStringLiteral("JvShapedButton%1").arg(key));
    // The rule's brace stays open here so that the colour of key 12 can still be added; the
    // closing brace follows below.
    QString css = QStringLiteral("QPushButton { border-radius: %1px; border: 1px solid #555;"
                                 " background: qradialgradient(cx:0.4, cy:0.35, radius:0.8,"
                                 " stop:0 #fafafa, stop:1 #b8b8b8); font: bold %2px 'DejaVu Sans';")
                      .arg(KeySize / 2)
                      .arg(key == 12 ? 24 : 16);
    if (key == 12)
        css += QStringLiteral(" color: red;");
    css += QStringLiteral(" } QPushButton:pressed { background: #9a9a9a; }");
    b->setStyleSheet(css);
    return b;
}

} // namespace

// The actions are kept by reference and must outlive the panel's clicks.
StandPanel::StandPanel(KeypadActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    LED1602 = new QWidget(this);
    LED1602->setObjectName(QStringLiteral("LED1602"));
    LED1602->setAttribute(Qt::WA_StyledBackground);
    auto* lines = new QGridLayout(LED1602);
    lines->setContentsMargins(8, 2, 8, 2);
    lines->setSpacing(0);
    QFont lcd(QStringLiteral("DejaVu Sans Mono"));
    lcd.setStyleHint(QFont::Monospace);
    lcd.setBold(true);
    lcd.setPixelSize(37);
    // One loop gives both lines the same look; the pointer's address decides the row.
    for (QLabel** l : {&Str1, &Str2}) {
        *l = new QLabel(LED1602);
        (*l)->setFont(lcd);
        (*l)->setTextFormat(Qt::PlainText);
        lines->addWidget(*l, l == &Str1 ? 0 : 1, 0);
    }
    Str1->setObjectName(QStringLiteral("Str1"));
    Str2->setObjectName(QStringLiteral("Str2"));
    styleLines();
    // Over both lines, in the middle: the lines stay visible around it, dimmed if old.
    LinkNote = new QLabel(LED1602);
    LinkNote->setObjectName(QStringLiteral("LinkNote"));
    LinkNote->setTextFormat(Qt::PlainText);
    LinkNote->setWordWrap(true);
    LinkNote->setAlignment(Qt::AlignCenter);
    // A narrow face: the longest note fits one line of the display.
    QFont note(QStringLiteral("Liberation Sans"));
    note.setStyleHint(QFont::SansSerif);
    note.setPixelSize(15);
    note.setBold(true);
    LinkNote->setFont(note);
    LinkNote->setStyleSheet(QStringLiteral("QLabel { background: rgb(250,250,240); color: black;"
                                           " border: 1px solid #333; border-radius: 4px;"
                                           " padding: 4px 10px; }"));
    // Shares the cells of both lines. Created after them, it is stacked on top.
    lines->addWidget(LinkNote, 0, 0, 2, 1, Qt::AlignCenter);
    layout->addWidget(LED1602);
    LED1602->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* keysLayout = new QGridLayout(Panel1);
    keysLayout->setContentsMargins(4, 4, 4, 4);
    keysLayout->setHorizontalSpacing(6);
    keysLayout->setVerticalSpacing(4);
    // Keys 9 ... 12: up arrow, down arrow, circled cross, bullet.
    static const char16_t* const captions[12]
        = {u"1", u"2", u"3", u"4", u"5", u"6", u"+", u"-", u"↑", u"↓", u"⊗", u"•"};
    // The PC keys that act as these (the main window maps them on the terminal tab).
    static const char16_t* const pcKeys[12]
        = {u"1", u"2", u"3", u"4", u"5", u"6", u"+", u"−", u"↑", u"↓", u"Esc", u"Enter или Пробел"};
    // Keys 1 to 6 span both rows in columns 0 to 5. The rest go in pairs, one above the other,
    // from column 7: key 9 gives column 1, row 0, so it lands in grid column 8 at the top, with
    // key 10 below it.
    for (int k = 1; k <= 12; ++k) {
        QPushButton* b = makeKey(Panel1, QString::fromUtf16(captions[k - 1]), k);
        b->setToolTip(QStringLiteral("Клавиша: ") + QString::fromUtf16(pcKeys[k - 1]));
        keys[std::size_t(k - 1)] = b;
        connect(b, &QPushButton::clicked, this, [this, k] { m_actions.JvShapedButtonClick(k); });
        if (k <= 6) {
            keysLayout->addWidget(b, 0, k - 1, 2, 1, Qt::AlignVCenter);
        } else {
            const int column = (k - 7) / 2, row = (k - 7) % 2;
            keysLayout->addWidget(b, row, 7 + column);
        }
    }
    // Column 6 holds no key and is the gap between the two groups; column 10 takes the spare
    // width, so the keys stay together on the left.
    keysLayout->setColumnMinimumWidth(6, 12);
    keysLayout->setColumnStretch(10, 1);
    layout->addWidget(Panel1);

    buildMenu();
    setLinkColour(colourNumber(128, 128, 128));
    m_refusalShown.setSingleShot(true);
    m_refusalShown.setInterval(3000);
    // Once the refusal is cleared, showNote() falls back to the link state.
    connect(&m_refusalShown, &QTimer::timeout, this, [this] {
        m_refusal.clear();
        showNote();
    });
    // The link state starts as NoStand, so the note is up until setLinkState() reports a
    // connection.
    showNote();
}

// The page number is the index into both name tables and modeItems as well as the argument of
// ModeClick(), so a change of order must be made in all of them.
void StandPanel::buildMenu()
{
    JvPopupMenu1 = new QMenu(this);
    JvPopupMenu1->setObjectName(QStringLiteral("JvPopupMenu1"));
    m_modeGroup = new QActionGroup(JvPopupMenu1);
    m_modeGroup->setExclusive(true);
    static const char* const names[9] = {
        "ModeRx", "ModeTx", "ModeCl", "ModePh", "ModeMg", "ModeXX", "ModeKl", "ModeUz", "ModeGb"};
    // Spelled exactly as operators know them: Latin "B" and "XX" in two of them.
    static const char16_t* const captions[9]
        = {u"Сопротивление обмотки, Om", u"Bремя реакции, ms", u"Чистка", u"Расход",
            u"Размагничивание", u"Регулятор XX", u"Клапан \u0425\u0425", u"УЗВ", u"ГБО"};
    for (int page = 0; page < 9; ++page) {
        QAction* a = JvPopupMenu1->addAction(QString::fromUtf16(captions[page]));
        a->setObjectName(QLatin1String(names[page]));
        a->setCheckable(true);
        m_modeGroup->addAction(a);
        modeItems[std::size_t(page)] = a;
        // Ticked again after ModeClick(), so the chosen item ends up ticked whatever that call did
        // to the ticks.
        connect(a, &QAction::triggered, this, [this, a, page] {
            m_actions.ModeClick(page);
            a->setChecked(true);
        });
    }
    // setChecked() does not raise triggered, so this first tick sends no mode.
    modeItems[0]->setChecked(true);
}

QString StandPanel::linkToolTip() const
{
    return m_actions.session().countersText();
}

bool StandPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The counters change with every report: set only when the tooltip is about to show.
    if (watched == LED1602 && event->type() == QEvent::ToolTip)
        LED1602->setToolTip(linkToolTip());
    // The base class returns false, so the event goes on to LED1602, which then shows the text
    // just set.
    return QWidget::eventFilter(watched, event);
}

// An empty text, as for Connected, makes showNote() hide the note.
QString StandPanel::linkStateText(DeviceSession::LinkState state)
{
    switch (state) {
    case DeviceSession::LinkState::NoStand:
        return QStringLiteral("Стенд не найден");
    case DeviceSession::LinkState::NoAccess:
        return QStringLiteral("Нет доступа к стенду: см. README, правило udev");
    case DeviceSession::LinkState::Connected:
        break;
    }
    return {};
}

void StandPanel::setLinkState(DeviceSession::LinkState state)
{
    // A refusal on display is not cut short: the new state shows once it expires.
    m_linkState = state;
    showNote();
}

void StandPanel::showNote()
{
    const QString text = m_refusal.isEmpty() ? linkStateText(m_linkState) : m_refusal;
    LinkNote->setText(text);
    // A word-wrapped label guesses a narrow width; one line up to what the display holds.
    constexpr int Padding = 2 * 10 + 2 * 1 + 4, Widest = 400;
    // Padding adds up to 26: 10 on each side, two borders of 1 and 4 to spare. A text 200 pixels
    // wide gets 226; one of 500 is held at 400 and wraps.
    LinkNote->setMinimumWidth(
        std::min(LinkNote->fontMetrics().horizontalAdvance(text) + Padding, Widest));
    LinkNote->setVisible(!text.isEmpty());
}

void StandPanel::setLinesOld(bool old)
{
    // Unchanged calls stop here and spare both labels a restyle.
    if (old == m_linesOld)
        return;
    m_linesOld = old;
    styleLines();
}

void StandPanel::styleLines()
{
    const QString css
        = m_linesOld ? QStringLiteral("color: rgb(176,176,176);") : QStringLiteral("color: black;");
    Str1->setStyleSheet(css);
    Str2->setStyleSheet(css);
}

// The link is checked first, so a lost stand is given as the reason even if the menu was also
// switched off as busy.
QString StandPanel::menuRefusal() const
{
    // Without a stand a mode would only be ticked, not sent: the tick would lie.
    if (m_linkState != DeviceSession::LinkState::Connected)
        return QStringLiteral("Стенд не подключен: режим выбрать нельзя");
    if (!m_menuAutoPopup)
        return QStringLiteral("Стенд выполняет программу: режим можно выбрать после её окончания");
    return {};
}

void StandPanel::contextMenuEvent(QContextMenuEvent* event)
{
    m_refusal = menuRefusal();
    if (m_refusal.isEmpty()) {
        // Stops the countdown of an earlier refusal, whose text has just been replaced by an empty
        // one.
        m_refusalShown.stop();
        JvPopupMenu1->popup(event->globalPos());
    } else {
        // On the display rather than in a tooltip, which the button's release would close.
        m_refusalShown.start();
    }
    // popup() returns at once, so an old refusal disappears while the menu is still open.
    showNote();
    // Accepted in both cases, so the right click is not passed on to the parent widget.
    event->accept();
}

bool StandPanel::press(int key)
{
    if (key < 1 || key > 12)
        return false;
    QPushButton* b = keys[std::size_t(key - 1)];
    // Asks about the key itself, not whether the panel is on screen: this catches keys 5 and 6
    // after setSixKeys(false).
    if (b->isHidden())
        return false;
    // click() runs the key's action before it returns and leaves the button up, so the pressed
    // look has to be set after it.
    b->click();
    b->setDown(true);
    return true;
}

void StandPanel::release(int key)
{
    // Numbers out of range are ignored. A hidden key is still let up, so one that was hidden while
    // held does not come back pressed.
    if (key >= 1 && key <= 12)
        keys[std::size_t(key - 1)]->setDown(false);
}

void StandPanel::releaseAll()
{
    for (QPushButton* b : keys)
        b->setDown(false);
}

void StandPanel::setLinkColour(ColourNumber colour)
{
    // The selector names this widget alone, which keeps the background and border off the labels
    // inside it.
    LED1602->setStyleSheet(QStringLiteral("#LED1602 { background: %1; border: 2px inset #444; }")
                               .arg(colourCss(colour)));
}

void StandPanel::setLines(const QString& upper, const QString& lower)
{
    // Text that has not changed is not set again, so repeated calls cost no update of the label.
    if (Str1->text() != upper)
        Str1->setText(upper);
    if (Str2->text() != lower)
        Str2->setText(lower);
}

void StandPanel::setSixKeys(bool six)
{
    // Indexes 4 and 5 are keys 5 and 6; while they are hidden, press() returns false for them.
    keys[4]->setVisible(six);
    keys[5]->setVisible(six);
}

} // namespace orvex
