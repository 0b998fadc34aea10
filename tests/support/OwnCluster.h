#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A throw-away PostgreSQL cluster of one program's own (scripts/pg-cluster.sh, whose path the
// program gets as ORVEX_PG_CLUSTER_SCRIPT), in a temporary folder of its own: for a test that
// stops and starts its server, and for the benchmarks. Stopped and removed at the end.
class OwnCluster
{
public:
    // `name` begins the temporary folder's name.
    explicit OwnCluster(const QString& name)
        : m_parent(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"))
    {
        // The server's own user (nobody when run as root) must reach its folder inside.
        QFile::setPermissions(m_parent.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                | QFile::ExeOther);
    }
    ~OwnCluster()
    {
        if (m_made)
            stop();
    }
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;

    // Each returns what went wrong, or nothing. start() makes the cluster the first time and
    // starts it again after halt(); halt() stops the server and keeps its data.
    QString start() { return run(QStringLiteral("start")); }
    QString halt() { return run(QStringLiteral("halt")); }
    QString stop()
    {
        m_made = false;
        return run(QStringLiteral("stop"));
    }

    // The cluster's database; valid after start().
    const QString& uri() const { return m_uri; }
    // That database with `schema` first on the search path: a base of its own there.
    QString schemaUri(const QString& schema) const
    {
        return m_uri + QStringLiteral("&options=-csearch_path%3D") + schema;
    }
    // The cluster's folder: its socket, and its data in data/.
    QString folder() const { return m_parent.filePath(QStringLiteral("pg")); }

    // The server's processes: the postmaster (first line of its pid file) and its children; to
    // freeze them all (SIGSTOP) as a server hung on a live machine is.
    QList<pid_t> serverProcesses() const
    {
        QFile pidFile(folder() + QStringLiteral("/data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return {};
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
        QList<pid_t> pids {postmaster};
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...: the name may hold spaces, the fields after it do not.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && rest[1].toInt() == postmaster)
                pids << pid_t(entry.toInt());
        }
        return pids;
    }

private:
    QString run(const QString& command)
    {
        if (!m_parent.isValid())
            return QStringLiteral("no temporary folder for the cluster");
        QProcess p;
        p.start(
            QStringLiteral("bash"), {QStringLiteral(ORVEX_PG_CLUSTER_SCRIPT), command, folder()});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit
            || p.exitCode() != 0)
            return QStringLiteral("pg-cluster.sh %1 failed: %2")
                .arg(command, QString::fromLocal8Bit(p.readAllStandardError()));
        if (command == QLatin1String("start")) {
            m_uri = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            m_made = true;
        }
        return {};
    }

    QTemporaryDir m_parent;
    QString m_uri;
    bool m_made = false;
};
