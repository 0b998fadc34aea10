#pragma once

#include <QObject>

#include <cstdint>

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
class KeypadActions : public QObject
{
    Q_OBJECT
public:
    KeypadActions(DeviceSession& session, MeasurementStore& store, QObject* parent = nullptr);

    void JvShapedButtonClick(int key);
    // The keys 7 ... 12 as a grid of three columns and two rows.
    void gridKeyClicked(int column, int row);
    void ModeClick(int page);

    DeviceSession& session() const { return m_session; }

signals:
    // Keys 9 and 10 were sent: the scope chart's zoom goes back and its scroll bar hides.
    void zoomResetRequested();

private:
    DeviceSession& m_session;
    MeasurementStore& m_store;
};

} // namespace orvex
