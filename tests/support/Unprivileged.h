#pragma once

#include "TempFolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace orvex::test {

// Root writes any file, so permission faults show only for an ordinary user: a test program run
// as root becomes "nobody" for good, before Qt starts. Returns why permissions cannot be tested
// (empty when they can), for a QSKIP that says so. Whether this user has a temporary folder at
// all is temporaryFolderProblem()'s question: a test without one fails.
inline QString becomeUnprivileged()
{
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            return QStringLiteral("running as root and cannot become nobody");
        // Nothing of root's may be needed from here on: a home of its own, removed at exit.
        static QTemporaryDir home;
        if (!home.isValid())
            return QStringLiteral("no temporary folder for nobody's home");
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_RUNTIME_DIR");
    }
    if (const QString problem = temporaryFolderProblem(); !problem.isEmpty())
        return problem;
    QTemporaryDir dir;
    QFile probe(dir.filePath(QStringLiteral("probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot create a file in the temporary folder");
    probe.close();
    probe.setPermissions(QFile::ReadOwner);
    if (probe.open(QIODevice::WriteOnly))
        return QStringLiteral("write-protected files are writable here (capabilities)");
    return {};
}

} // namespace orvex::test
