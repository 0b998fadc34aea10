#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace orvex::Manifest {

// The file beside a copy's tables: "SHA-256  name" per file, as sha256sum writes and checks it.
inline constexpr char FileName[] = "manifest.sha256";

// The SHA-256 of each of `files` (names in `dir`), written last into the folder and synced,
// the folder too. Throws TableError (a full disk: the manifest is removed).
void write(const QString& dir, const QStringList& files);

// The sums alone, in the order of `files`, so that a caller can take them beside other reading
// of the same files; then written with them. Throws TableError.
using Sums = std::vector<QByteArray>;
Sums sums(const QString& dir, const QStringList& files);
void write(const QString& dir, const QStringList& files, const Sums& fileSums);

struct Check
{
    bool present = false; // a copy made before manifests has none
    QString problem; // empty when every file named matches and every table is named
};

// Reads the files named in the manifest of `dir` and compares each with its sum; every name of
// `required` must be among them. Never throws.
Check check(const QString& dir, const QStringList& required);

} // namespace orvex::Manifest
