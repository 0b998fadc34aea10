#include "store/Session.h"

#include "store/BaseLocation.h"
#include "store/ServerEngine.h"
#include "store/SqliteEngine.h"
#include "store/SqliteFileRules.h"
#include "store/TableError.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>

namespace orvex {

namespace {

void exec(QSqlDatabase db, const QString& sql, const QString& context)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw TableError(QStringLiteral("%1: %2").arg(context, q.lastError().databaseText()));
}

} // namespace

Session::Session(QString name)
    : m_name(std::move(name))
{
}

Session::~Session()
{
    close();
}

void Session::open()
{
    if (m_active)
        return;
    if (QSqlDatabase::contains(m_name))
        throw TableError(
            QStringLiteral("Сеанс базы '%1' уже открыт (Session is already in use)").arg(m_name));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        if (!db.isValid()) {
            QSqlDatabase::removeDatabase(m_name);
            throw TableError(QStringLiteral(
                "Нет драйвера SQLite: таблицы не открываются (QSQLITE driver not available)"));
        }
        // URI file names let ATTACH say mode=rw, so a missing table file is never created.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            const QString text = db.lastError().databaseText();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw TableError(
                QStringLiteral("Сеанс базы '%1' не открывается: %2").arg(m_name, text));
        }
    }
    m_active = true;
}

void Session::close()
{
    m_servers.clear();
    if (!m_active)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_active = false;
}

QSqlDatabase Session::database() const
{
    if (!m_active)
        throw TableError(QStringLiteral("Сеанс базы '%1' не открыт").arg(m_name));
    return QSqlDatabase::database(m_name, false);
}

Engine& Session::engineFor(const QString& location)
{
    if (!BaseLocation::isServer(location)) {
        database(); // throws while the session is not open
        if (!m_sqlite)
            m_sqlite = std::make_unique<SqliteEngine>(*this);
        return *m_sqlite;
    }
    if (ServerEngine* s = server(location))
        return *s;
    m_servers.push_back(std::make_unique<ServerEngine>(
        QStringLiteral("%1-server-%2").arg(m_name).arg(m_nextServer++), location));
    return *m_servers.back();
}

ServerEngine* Session::server(const QString& uri) const
{
    for (const auto& s : m_servers)
        if (s->uri() == uri)
            return s.get();
    return nullptr;
}

bool Session::holds(const Engine* engine) const
{
    if (engine && engine == m_sqlite.get())
        return true;
    return std::any_of(
        m_servers.begin(), m_servers.end(), [&](const auto& s) { return s.get() == engine; });
}

QString Session::attach(const QString& filePath, QString* readOnlyReason, bool forceReadOnly)
{
    QSqlDatabase db = database();
    const QFileInfo info(filePath);
    const QString shown = QDir::toNativeSeparators(filePath);
    if (!info.dir().exists())
        throw TableError(QStringLiteral("Нет папки с базой.\nПапка: %1")
                             .arg(QDir::toNativeSeparators(info.path())));
    if (!info.isFile())
        throw TableError(QStringLiteral(
            "Таблицы нет: файла нет, или на его месте папка или устройство.\nФайл: %1")
                             .arg(shown));

    if (!forceReadOnly)
        SqliteFileRules::repairCompanions(filePath);
    const QString whyReadOnly = forceReadOnly ? QStringLiteral("открыта только для чтения")
                                              : SqliteFileRules::whyReadOnly(filePath);
    if (readOnlyReason)
        *readOnlyReason = whyReadOnly;
    const bool readOnly = !whyReadOnly.isEmpty();
    const QString alias = QStringLiteral("t%1").arg(m_nextAlias++);
    QUrl uri = QUrl::fromLocalFile(info.absoluteFilePath());
    // Read-only, SQLite would still create the WAL and its index, with the table's mode: a
    // read-only index then blocks every later start. Without WAL frames to read, the file is
    // read as it stands and nothing is created beside it.
    uri.setQuery(!readOnly                            ? QStringLiteral("mode=rw")
            : SqliteFileRules::hasWalFrames(filePath) ? QStringLiteral("mode=ro")
                                                      : QStringLiteral("mode=ro&immutable=1"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + alias);
    q.addBindValue(uri.toString(QUrl::FullyEncoded));
    if (!q.exec())
        throw TableError(QStringLiteral("Таблица не открывается.\nФайл: %1\n%2")
                             .arg(shown, SqliteFileRules::plainError(q.lastError(), filePath)));
    q.finish();
    if (readOnly)
        return alias;
    try {
        // A posted record must survive a power cut: WAL with a sync on every commit.
        QSqlQuery mode(db);
        if (!mode.exec(QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(alias)))
            throw TableError(
                QStringLiteral("Таблица не открывается.\nФайл: %1\n%2")
                    .arg(shown, SqliteFileRules::plainError(mode.lastError(), filePath)));
        mode.finish();
        exec(db, QStringLiteral("PRAGMA %1.synchronous=FULL").arg(alias), shown);
    } catch (...) {
        detach(alias);
        throw;
    }
    return alias;
}

void Session::reportNotice(const QString& message) const noexcept
{
    if (!m_noticeSink) {
        qInfo("%s", qUtf8Printable(message));
        return;
    }
    reportTableError(m_noticeSink, message);
}

void Session::detach(const QString& alias)
{
    exec(database(), QStringLiteral("DETACH DATABASE ") + alias, alias);
}

} // namespace orvex
