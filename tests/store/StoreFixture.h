#pragma once

#include "TempFolder.h"
#include "base/CreateBase.h"
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

// Where the table-layer tests keep their base: a data folder, or the PostgreSQL server that
// ORVEX_TEST_PG_URI names when ORVEX_TEST_ENGINE is "server" (CTest runs the same tests both
// ways and starts a throw-away server for the second).
enum class TestEngine { Folder, Server };

inline TestEngine testEngine()
{
    return qgetenv("ORVEX_TEST_ENGINE") == "server" ? TestEngine::Server : TestEngine::Folder;
}

inline QString serverTestUri()
{
    return qEnvironmentVariable("ORVEX_TEST_PG_URI");
}

// The connection the tests use to make and drop their scratch schemas, or a reason it failed.
inline QString serverAdminProblem()
{
    static const QString problem = [] {
        if (serverTestUri().isEmpty())
            return QStringLiteral("ORVEX_TEST_PG_URI is not set: run the tests through ctest or "
                                  "scripts/test.sh, which start a server (scripts/pg-cluster.sh)");
        const QString failure
            = orvex::openServerConnection(QStringLiteral("test-admin"), serverTestUri());
        if (!failure.isEmpty())
            return QStringLiteral("test server: ") + failure;
        // Dropping a scratch schema names every table it drops otherwise.
        QSqlQuery(QSqlDatabase::database(QStringLiteral("test-admin"), false))
            .exec(QStringLiteral("SET client_min_messages = warning"));
        return QString();
    }();
    return problem;
}

// For a test program's initTestCase: a server run without a server fails, never skips; so
// does a run without a temporary folder for the fixtures.
#define REQUIRE_TEST_ENGINE()                                                                      \
    do {                                                                                           \
        if (testEngine() == TestEngine::Server && !serverAdminProblem().isEmpty())                 \
            QFAIL(qPrintable(serverAdminProblem()));                                               \
        REQUIRE_TEMPORARY_FOLDER();                                                                \
    } while (false)

inline bool serverAdminExec(const QString& sql)
{
    if (!serverAdminProblem().isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-admin"), false));
    if (!q.exec(sql)) {
        qWarning("test server: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// A schema of its own on the test server, so that tests running at once never meet; the URI
// puts it first on the search path. Dropped with everything in it at the end.
struct ServerScratch
{
    QString schema = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    QString uri;

    ServerScratch()
    {
        serverAdminExec(QStringLiteral("CREATE SCHEMA ") + schema);
        // Without a server the base is one that cannot be reached, never a folder.
        const QString base = serverAdminProblem().isEmpty()
            ? serverTestUri()
            : QStringLiteral("postgresql://no-test-server.invalid/");
        uri = base + (base.contains(u'?') ? u'&' : u'?')
            + QStringLiteral("options=-csearch_path%3D") + schema;
    }
    ~ServerScratch() { serverAdminExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema)); }
    ServerScratch(const ServerScratch&) = delete;
    ServerScratch& operator=(const ServerScratch&) = delete;
};

inline int nextFixture()
{
    static int n = 0;
    return ++n;
}

// A fresh base with the six empty tables (a data folder, or a scratch schema on the test server)
// and an open session on it, whose errors that cannot be thrown go to `sink` (qWarning without
// one). `dir` is where the tables are: the folder or the server URI.
struct StoreFixture
{
    QTemporaryDir tmp;
    std::unique_ptr<ServerScratch> scratch;
    QString dir;
    // Named apart, so that a test may hold two bases at once (a copy's source and destination).
    orvex::Session session {QStringLiteral("OTSession-%1").arg(nextFixture())};

    explicit StoreFixture(orvex::TableErrorSink sink = {}, TestEngine engine = testEngine())
    {
        if (engine == TestEngine::Server) {
            scratch = std::make_unique<ServerScratch>();
            dir = scratch->uri;
        } else if (tmp.isValid()) {
            dir = tmp.filePath(QStringLiteral("base"));
        } else {
            // Never a base from an empty path: in the working folder or at the root.
            QTest::qFail(qPrintable(orvex::test::temporaryFolderProblem()), __FILE__, __LINE__);
            return;
        }
        session.setErrorSink(std::move(sink));
        orvex::createBase(dir);
        session.open();
    }

    bool onServer() const { return scratch != nullptr; }

    std::unique_ptr<orvex::Table> open(const QString& fileName, const QString& folder = {})
    {
        return openIn(session, fileName, folder);
    }
    // A table of this base under another session: another station.
    std::unique_ptr<orvex::Table> openIn(
        orvex::Session& s, const QString& fileName, const QString& folder = {})
    {
        auto t = std::make_unique<orvex::Table>(s);
        t->setDatabaseName(folder.isEmpty() ? dir : folder);
        t->setTableName(fileName);
        t->Open();
        return t;
    }

    // Runs `work` on a connection of its own to the table `file` of this base, past the
    // program's cursor (as another program or a damaged base would write); false when it cannot
    // be opened.
    template <class Work> bool withConnection(const QString& file, Work work) const
    {
        const QString name = QStringLiteral("raw-") + QUuid::createUuid().toString();
        bool open = false;
        {
            QSqlDatabase db;
            if (onServer()) {
                open = orvex::openServerConnection(name, dir).isEmpty();
                db = QSqlDatabase::database(name, false);
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(dir + QLatin1Char('/') + file);
                open = db.open();
            }
            if (open)
                work(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return open;
    }

    // Rows of a table as another connection sees them; -1 when it cannot be read.
    int storedRows(const QString& file) const
    {
        int count = -1;
        withConnection(file, [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM ")
                    + orvex::Schema::quoted(orvex::Schema::forFile(file)->sqlName))
                && q.next())
                count = q.value(0).toInt();
        });
        return count;
    }
};

// Collects what a session's tables report while it lives; the session has no sink after.
struct SinkCapture
{
    QStringList messages;
    orvex::Session& session;

    explicit SinkCapture(orvex::Session& s)
        : session(s)
    {
        session.setErrorSink([this](const QString& m) { messages << m; });
    }
    ~SinkCapture() { session.setErrorSink({}); }
    SinkCapture(const SinkCapture&) = delete;
    SinkCapture& operator=(const SinkCapture&) = delete;
};

// Records the events of a table in the order they fire.
struct EventLog
{
    QStringList events;

    explicit EventLog(orvex::Table& t)
    {
        QObject::connect(&t, &orvex::Table::afterInsert, [this] { events << "insert"; });
        QObject::connect(&t, &orvex::Table::afterPost, [this] { events << "post"; });
        QObject::connect(&t, &orvex::Table::afterScroll, [this] { events << "scroll"; });
    }
    QStringList take() { return std::exchange(events, {}); }
};
