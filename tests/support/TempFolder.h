#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace orvex::test {

// Why this user cannot keep a fixture's files in the system's temporary folder (empty when it
// can). A fixture given no folder would build its base from an empty path: in the working folder
// or at the file system's root.
inline QString temporaryFolderProblem()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder can be made in %1: %2")
            .arg(QDir::tempPath(), dir.errorString());
    QFile probe(dir.filePath(QStringLiteral("probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot create a file in the temporary folder %1: %2")
            .arg(dir.path(), probe.errorString());
    return {};
}

// For a test program's initTestCase: without a temporary folder the program fails with the
// reason before any fixture is built (a fixture's error would throw past QtTest).
#define REQUIRE_TEMPORARY_FOLDER()                                                                 \
    do {                                                                                           \
        const QString folderProblem = orvex::test::temporaryFolderProblem();                       \
        if (!folderProblem.isEmpty())                                                              \
            QFAIL(qPrintable(folderProblem));                                                      \
    } while (false)

// A fixture's folder inside `tmp`; a test function's check that it was made, with the reason.
#define REQUIRE_FOLDER(tmp)                                                                        \
    QVERIFY2((tmp).isValid(),                                                                      \
        qPrintable(QStringLiteral("no temporary folder can be made in %1: %2")                     \
                       .arg(QDir::tempPath(), (tmp).errorString())))

} // namespace orvex::test
