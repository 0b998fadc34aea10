#pragma once

#include "device/DeviceSession.h"
#include "measure/MeasurementStore.h"

#include <QTimer>
#include <QWidget>

#include <array>

class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;

namespace orvex {

class KeypadActions;

// The stand's face on screen: the display panel `LED1602` with its two lines `Str1` and `Str2`
// (its colour is the link indicator), the twelve round keys on `Panel1` and the mode menu
// `JvPopupMenu1` that pops up on a right click there.
class StandPanel : public QWidget
{
    Q_OBJECT
public:
    StandPanel(KeypadActions& actions, QWidget* parent = nullptr);

    void setLinkColour(ColourNumber colour);
    void setLines(const QString& upper, const QString& lower);
    // Keys 5 and 6 exist only on the six-key keypad.
    void setSixKeys(bool six);
    // The mode menu pops up by itself only while the stand is not busy.
    void setMenuAutoPopup(bool on) { m_menuAutoPopup = on; }
    // Without a stand the display says why, and the mode menu stays shut.
    void setLinkState(DeviceSession::LinkState state);
    // The lines came before the stand was lost: drawn dimmed until the stand sends new ones.
    void setLinesOld(bool old);
    bool linesOld() const { return m_linesOld; }
    // Why a right click does not open the mode menu now; empty when it does.
    QString menuRefusal() const;

    // A key of the PC keyboard acts as the on-screen key `key` (1 ... 12): press() clicks it and
    // holds it down until release(). False when that key is hidden.
    bool press(int key);
    void release(int key);
    void releaseAll();

    static QString linkStateText(DeviceSession::LinkState state);
    // The link indicator's tooltip, for the service engineer: what the link lost so far. Made
    // when the tooltip is asked for, so it is never stale.
    QString linkToolTip() const;

    QLabel* Str1 = nullptr;
    QLabel* Str2 = nullptr;
    QWidget* LED1602 = nullptr;
    QWidget* Panel1 = nullptr;
    QMenu* JvPopupMenu1 = nullptr;
    // Over the display lines while no stand is checked out, why not; for a while after a right
    // click that did not open the mode menu, why it did not.
    QLabel* LinkNote = nullptr;
    std::array<QPushButton*, 12> keys {};
    std::array<QAction*, 9> modeItems {}; // ModeRx ... ModeGb

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void styleLines();
    void showNote();

    KeypadActions& m_actions;
    QActionGroup* m_modeGroup = nullptr;
    bool m_menuAutoPopup = true;
    DeviceSession::LinkState m_linkState = DeviceSession::LinkState::NoStand;
    bool m_linesOld = false;
    QString m_refusal;
    QTimer m_refusalShown;
};

} // namespace orvex
