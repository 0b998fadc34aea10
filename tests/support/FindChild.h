#pragma once

#include <QObject>

namespace orvex::test {

// A widget of the window found by its object name; the test stops where it is missing.
template <class T> T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

} // namespace orvex::test
