#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace orvex::test {

// The real files nobody here wrote live outside the repository, in shared/testdata beside it.
// Looked for where ORVEX_TESTDATA points, then beside this checkout; empty when neither holds
// them, for the test to skip saying so.
inline QString sharedTestData(const QString& relative)
{
#ifdef ORVEX_CHECKOUT_DIR
    const QString besideCheckout
        = QDir(QStringLiteral(ORVEX_CHECKOUT_DIR)).absoluteFilePath("../shared/testdata");
#else
    const QString besideCheckout;
#endif
    for (const QString& root : {qEnvironmentVariable("ORVEX_TESTDATA"), besideCheckout}) {
        if (!root.isEmpty() && QFileInfo::exists(QDir(root).filePath(relative)))
            return QDir(root).absoluteFilePath(relative);
    }
    return {};
}

} // namespace orvex::test

// Skips the test function (from a _data function too) when the shared files are not there.
#define ORVEX_REQUIRE_SHARED(path)                                                                 \
    do {                                                                                           \
        if ((path).isEmpty())                                                                      \
            QSKIP("the shared test data (shared/testdata beside the checkout, or "                 \
                  "ORVEX_TESTDATA) is not on this machine");                                       \
    } while (false)
