#pragma once

#include <QFile>

// The process's peak resident size since the last reset, for the benchmarks that give memory as
// a multiple of what they store. Linux keeps it as VmHWM and resets it on "5" to clear_refs.
namespace orvex::bench {

// In bytes; -1 when it cannot be read.
inline qint64 peakRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

inline void resetPeakRss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace orvex::bench
