/*
 * Turns keypad keys, grid clicks and mode choices into single-byte commands for the session. A
 * grid click becomes a key number and then takes the same path as a key press, so the range check
 * and the arrows' extra steps sit in one place.
 */
#include "device/Keypad.h"

#include "device/DeviceSession.h"
#include "device/Protocol.h"

namespace orvex {

std::uint8_t keyCommand(int key, std::uint8_t keypadLayout)
{
    // Key 3 sends CmdKeyBase + 4 here, but + 3 with layout 6. Key 5 is not shifted, so without
    // layout 6 it sends the same command as key 4.
    const bool shifted = keypadLayout != 6 && key >= 1 && key <= 4;
    return std::uint8_t(protocol::CmdKeyBase + key + (shifted ? 1 : 0));
}

int keypadKeyFor(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Shift is left out, as "+" may need it.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_6)
        return qtKey - Qt::Key_1 + 1;
    switch (qtKey) {
    case Qt::Key_Plus:
        return 7;
    case Qt::Key_Minus:
        return 8;
    case Qt::Key_Up:
        return 9;
    case Qt::Key_Down:
        return 10;
    case Qt::Key_Escape:
        return 11;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return 12;
    default:
        return 0;
    }
}

KeypadActions::KeypadActions(DeviceSession& session, MeasurementStore& store, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_store(store)
{
}

void KeypadActions::JvShapedButtonClick(int key)
{
    if (key < 1 || key > 12)
        return;
    const bool arrow = key == 9 || key == 10;
    // The arrows change the stand's sub-page: keep what the page shows now.
    if (arrow && m_store.DeviceBusy == 0)
        m_store.SaveModeSnapshot();
    m_session.SendCommand(keyCommand(key, m_store.KeypadLayout));
    if (arrow)
        emit zoomResetRequested();
}

void KeypadActions::gridKeyClicked(int column, int row)
{
    // Column 1, row 1 gives 7 + 2 + 1 = 10. Both bounds matter: row 2 of column 0 would pass for
    // key 9.
    if (column >= 0 && column <= 2 && (row == 0 || row == 1))
        JvShapedButtonClick(7 + 2 * column + row);
}

void KeypadActions::ModeClick(int page)
{
    if (page >= 0 && page < StandPageCount)
        m_session.SendCommand(std::uint8_t(protocol::CmdModeBase + page));
}

} // namespace orvex
