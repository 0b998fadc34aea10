#pragma once

// What the conversion tests share: running the conversion in place and checking its outcome,
// and poking bytes of a legacy file.

#include "LegacyFixture.h"
#include "migrate/LegacyBase.h"

#include <QFile>
#include <QTest>

namespace orvex::test {

inline MigrationReport migrate(const QString& dir, int codePage = 0, bool dryRun = false)
{
    MigrationOptions o;
    o.sourceDir = dir;
    o.targetDir = dir;
    o.codePage = codePage;
    o.dryRun = dryRun;
    return migrateLegacyBase(o);
}

inline QString outcomeName(MigrationReport::Outcome o)
{
    switch (o) {
    case MigrationReport::Outcome::Done:
        return "Done";
    case MigrationReport::Outcome::DoneWithFindings:
        return "DoneWithFindings";
    case MigrationReport::Outcome::Refused:
        return "Refused";
    case MigrationReport::Outcome::Cancelled:
        return "Cancelled";
    }
    return {};
}

#define QCOMPARE_OUTCOME(report, expected)                                                         \
    QVERIFY2((report).outcome == (expected),                                                       \
        qPrintable(outcomeName((report).outcome) + "\n" + (report).summary))

inline void put32(QByteArray& bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The file offset of a field of a record in a legacy table written by writeLegacyBase, in the
// chain order the writer uses by default.
inline qsizetype fieldOffset(
    const std::vector<ParadoxColumn>& columns, int record, const QString& field)
{
    ParadoxWriter w(columns);
    int column = -1;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == field)
            column = int(i);
    const int perBlock = w.perBlock();
    return ParadoxWriter::HeaderSize + qsizetype(record / perBlock) * ParadoxWriter::BlockSize + 6
        + qsizetype(record % perBlock) * w.recordSize() + w.offsetOf(column);
}

} // namespace orvex::test
