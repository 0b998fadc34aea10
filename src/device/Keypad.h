#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <functional>

namespace orvex {

class DeviceSession;
class MeasurementStore;

// The command of key 1 ... 12 of the on-screen keypad. With a four-key keypad (layout != 6) the
// digit keys 1 ... 4 send what keys 2 ... 5 send on the six-key one.
std::uint8_t keyCommand(int key, std::uint8_t keypadLayout);

// The on-screen key (1 ... 12) that a PC key acts as, or 0: digits 1 ... 6, "+" and "-" (main
// block or numpad), the arrows up and down, Esc, Enter and Space. With Ctrl, Alt or Meta held a
// key belongs to the rest of the program.
int keypadKeyFor(int qtKey, Qt::KeyboardModifiers modifiers);

// What the keypad and the mode menu do, apart from drawing them.
class KeypadActions
{
public:
    KeypadActions(DeviceSession& session, MeasurementStore& store);

    void JvShapedButtonClick(int key);
    // The keys 7 ... 12 as a grid of three columns and two rows.
    void JvArrayButton2ArrayButtonClicked(int column, int row);
    void ModeClick(int page);

    // Resets the scope chart's zoom and hides its scroll bar (keys 9 and 10, after sending).
    std::function<void()> resetZoom;

private:
    DeviceSession& m_session;
    MeasurementStore& m_store;
};

} // namespace orvex
