#pragma once

#include <QByteArray>
#include <QString>

namespace orvex {

// The SHA-256 of a file as lower-case hex, read in large steps; empty when the file cannot be
// read, and `why` says why. The CPU's SHA instructions make it several times faster than a
// portable implementation: a backup's sums of a 1 GB base cost well under a second.
QByteArray fileSha256(const QString& path, QString* why);

} // namespace orvex
