#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Between the program and a PostgreSQL server's Unix socket, on a thread of its own: passes
// everything on both ways. Told to, it cuts the next COMMIT a connection sends: either after
// the server has answered it (the server committed; the answer is dropped and the program's
// connection closed, so the program never hears so), or before it reaches the server (which
// then rolls the transaction back when the connection closes).
class CommitCutProxy
{
public:
    enum class Cut { AfterServerCommitted, BeforeServerGotIt };

    // `serverFolder` holds the server's socket (.s.PGSQL.5432).
    explicit CommitCutProxy(const QString& serverFolder)
        : m_server(serverFolder + QStringLiteral("/.s.PGSQL.5432"))
    {
    }
    ~CommitCutProxy()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            const char c = 0;
            (void)!::write(m_wake[1], &c, 1);
            m_thread.join();
        }
        for (Pipe& p : m_pipes)
            closePipe(p);
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    CommitCutProxy(const CommitCutProxy&) = delete;
    CommitCutProxy& operator=(const CommitCutProxy&) = delete;

    // What went wrong, or nothing.
    QString start()
    {
        if (!m_folder.isValid())
            return QStringLiteral("no folder for the proxy's socket");
        const QByteArray path = (m_folder.path() + QStringLiteral("/.s.PGSQL.5432")).toLocal8Bit();
        m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.constData(), sizeof a.sun_path - 1);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::listen(m_listen, 16) != 0 || ::pipe(m_wake) != 0)
            return QStringLiteral("the proxy's socket: %1")
                .arg(QString::fromLocal8Bit(strerror(errno)));
        m_thread = std::thread([this] { run(); });
        return {};
    }

    // `serverUri` (host = the server's folder) through the proxy.
    QString uri(QString serverUri) const
    {
        return serverUri.replace(
            QStringLiteral("host=") + serverFolder(), QStringLiteral("host=") + m_folder.path());
    }

    void cutNextCommit(Cut how = Cut::AfterServerCommitted)
    {
        std::lock_guard lock(m_mutex);
        m_cut = how;
        m_armed = true;
    }
    // The COMMITs cut so far.
    int commitsCut() const { return m_cutCount; }

private:
    struct Pipe
    {
        int client = -1;
        int server = -1;
        QByteArray fromClient, fromServer; // not yet parsed
        bool started = false; // the untyped start-up packet is through
        int untypedAnswers = 0; // one-byte answers to an SSL or GSS request
        bool cutting = false; // the COMMIT is through: the answer is withheld
    };

    QString serverFolder() const { return m_server.left(m_server.lastIndexOf(QLatin1Char('/'))); }

    static quint32 be32(const char* p)
    {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
    }
    static bool sendAll(int fd, const char* data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
    static void closePipe(Pipe& p)
    {
        for (int* fd : {&p.client, &p.server})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    // Whole messages from the program; true when one is the COMMIT to cut before the server.
    bool parseClient(Pipe& p)
    {
        for (;;) {
            if (!p.started) {
                if (p.fromClient.size() < 8
                    || p.fromClient.size() < qsizetype(be32(p.fromClient.constData())))
                    return false;
                const quint32 code = be32(p.fromClient.constData() + 4);
                if (code == 80877103 || code == 80877104)
                    ++p.untypedAnswers;
                else
                    p.started = true;
                p.fromClient.remove(0, be32(p.fromClient.constData()));
                continue;
            }
            if (p.fromClient.size() < 5)
                return false;
            const qsizetype size = 1 + qsizetype(be32(p.fromClient.constData() + 1));
            if (p.fromClient.size() < size)
                return false;
            const bool commit = p.fromClient[0] == 'Q'
                && p.fromClient.mid(5, 6).compare("COMMIT", Qt::CaseInsensitive) == 0;
            p.fromClient.remove(0, size);
            if (!commit)
                continue;
            std::lock_guard lock(m_mutex);
            if (!m_armed)
                continue;
            m_armed = false;
            ++m_cutCount;
            if (m_cut == Cut::BeforeServerGotIt)
                return true;
            p.cutting = true;
        }
    }

    // Whole messages from the server; true when the withheld COMMIT's answer is complete.
    static bool parseServer(Pipe& p)
    {
        for (;;) {
            if (p.untypedAnswers > 0 && !p.fromServer.isEmpty()) {
                --p.untypedAnswers;
                p.fromServer.remove(0, 1);
                continue;
            }
            if (p.fromServer.size() < 5)
                return false;
            const qsizetype size = 1 + qsizetype(be32(p.fromServer.constData() + 1));
            if (p.fromServer.size() < size)
                return false;
            const bool ready = p.fromServer[0] == 'Z';
            p.fromServer.remove(0, size);
            if (p.cutting && ready)
                return true;
        }
    }

    void accept()
    {
        Pipe p;
        p.client = ::accept(m_listen, nullptr, nullptr);
        if (p.client < 0)
            return;
        p.server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, m_server.toLocal8Bit().constData(), sizeof a.sun_path - 1);
        if (p.server < 0 || ::connect(p.server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            closePipe(p);
            return;
        }
        m_pipes.push_back(std::move(p));
    }

    // One side is readable: passes on what came, unless it is cut.
    void relay(Pipe& p, bool fromClient)
    {
        char buffer[65536];
        const ssize_t n = ::recv(fromClient ? p.client : p.server, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closePipe(p);
            return;
        }
        if (fromClient) {
            p.fromClient.append(buffer, n);
            if (parseClient(p)) {
                closePipe(p); // the COMMIT never goes out
                return;
            }
            if (!sendAll(p.server, buffer, n))
                closePipe(p);
            return;
        }
        const bool wasCutting = p.cutting;
        p.fromServer.append(buffer, n);
        if (parseServer(p)) {
            closePipe(p); // committed; the program is never told
            return;
        }
        if (!wasCutting && !sendAll(p.client, buffer, n))
            closePipe(p);
    }

    void run()
    {
        while (!m_stop) {
            std::vector<pollfd> fds {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (const Pipe& p : m_pipes) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (m_stop)
                break;
            const std::size_t pipes = m_pipes.size();
            for (std::size_t i = 0; i < pipes; ++i) {
                for (int side = 0; side < 2; ++side) {
                    if (m_pipes[i].client < 0)
                        break;
                    if (fds[2 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR))
                        relay(m_pipes[i], side == 0);
                }
            }
            std::erase_if(m_pipes, [](const Pipe& p) { return p.client < 0; });
            if (fds[0].revents & POLLIN)
                accept();
        }
    }

    QString m_server;
    // A short folder: a Unix socket's path has room for about 100 bytes.
    QTemporaryDir m_folder {QDir::tempPath() + QStringLiteral("/orvex-proxy-XXXXXX")};
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    bool m_armed = false;
    Cut m_cut = Cut::AfterServerCommitted;
    std::atomic<int> m_cutCount {0};
    std::vector<Pipe> m_pipes;
};
