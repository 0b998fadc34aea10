#include "store/BaseLocation.h"
#include "store/TableError.h"
#include "store/server/ServerEngine_p.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <libpq-fe.h>
#include <sys/socket.h>

namespace orvex {

namespace {

// A dead server costs the operator one pause at most: connecting, a statement and an
// unanswered network each give up within about 3 s.
// The server cancels a slow statement itself before the watch cuts a silent one.
constexpr qint64 AnswerWithinMs = 3000;
const char* const TimeoutOptions = "-c statement_timeout=2500 -c lock_timeout=2000 "
                                   "-c idle_in_transaction_session_timeout=10000";

QString quotedOption(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// libpq says why a connection failed in words only (no code); its English words are matched
// and the server's own text follows the operator's.
QString connectFailure(const QString& text, const BaseLocation::ServerAddress& a)
{
    const auto has = [&](const char* words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    const QString detail = text.trimmed();
    // A server set up in Russian answers in Russian.
    if (has("password authentication failed") || has("no password supplied") || has("fe_sendauth")
        || has("проверку подлинности"))
        return QStringLiteral("сервер базы не принял пароль роли %1: проверьте пароль в "
                              "~/.pgpass (PGPASSFILE) (%2)")
            .arg(a.user.isEmpty() ? QStringLiteral("по умолчанию") : a.user, detail);
    if ((has("database \"") && has("does not exist"))
        || (has("база данных \"") && has("не существует")))
        return QStringLiteral("на сервере нет базы %1 (%2)").arg(a.database, detail);
    if ((has("role \"") && has("does not exist")) || (has("роль \"") && has("не существует")))
        return QStringLiteral("на сервере нет роли %1 (%2)").arg(a.user, detail);
    if (has("permission denied for database") || has("not permitted to log in"))
        return QStringLiteral("роли %1 не разрешено подключаться к базе %2 (%3)")
            .arg(a.user, a.database, detail);
    if (has("pg_hba.conf"))
        return QStringLiteral("сервер базы не принимает эту станцию (pg_hba.conf) (%1)")
            .arg(detail);
    return QStringLiteral("сервер базы недоступен (server unreachable: %1)").arg(detail);
}

// What libpq's PQping needs to ask whether the server answers: the address, no password.
QByteArray pingInfo(const QString& uri)
{
    const BaseLocation::ServerAddress a = BaseLocation::parse(uri);
    QStringList info {QStringLiteral("connect_timeout=3")};
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            info << QLatin1String(key) + QLatin1Char('=') + quotedOption(value);
    };
    add("host", a.host);
    add("port", a.port > 0 ? QString::number(a.port) : QString());
    add("dbname", a.database);
    add("user", a.user);
    for (const QString& o : a.options)
        if (!o.startsWith(QLatin1String("options=")))
            add(o.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
                o.section(QLatin1Char('='), 1));
    return info.join(QLatin1Char(' ')).toUtf8();
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PGconn* pgHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names libpq's handle by its struct.
    if (!v.isValid()
        || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(v.constData());
}

QString ServerEngine::connect(const QString& name, const QString& uri)
{
    const BaseLocation::ServerAddress a = BaseLocation::parse(uri);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!a.error.isEmpty())
        return a.error;
    if (!db.isValid())
        return QStringLiteral("нет драйвера PostgreSQL: установите пакет libqt6sql6-psql "
                              "(QPSQL driver not available)");
    db.setHostName(a.host);
    db.setPort(a.port);
    db.setDatabaseName(a.database);
    db.setUserName(a.user);
    db.setPassword(a.password);
    QStringList options {QStringLiteral("connect_timeout=3"),
        QStringLiteral("application_name=orvex-terminal"), QStringLiteral("keepalives_idle=2"),
        QStringLiteral("keepalives_interval=1"), QStringLiteral("keepalives_count=2"),
        QStringLiteral("tcp_user_timeout=3000")};
    QString serverOptions = QLatin1String(TimeoutOptions);
    for (const QString& o : a.options) {
        const QString key = o.section(QLatin1Char('='), 0, 0);
        const QString value = o.section(QLatin1Char('='), 1);
        if (key == QLatin1String("options"))
            serverOptions = value + QLatin1Char(' ') + serverOptions;
        else
            options << key + QLatin1Char('=') + quotedOption(value);
    }
    options << QStringLiteral("options=") + quotedOption(serverOptions);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    // libpq's words may name what it was given: never a secret of the URI.
    if (!db.open())
        return BaseLocation::withoutSecrets(
            connectFailure(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                   : db.lastError().databaseText(),
                a),
            uri);
    return {};
}

ServerEngine::ServerEngine(const QString& connection, const QString& uri)
    : Engine(connection)
    , m_uri(uri)
{
    const QString failure = connect(connection, uri);
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(connection);
        throw TableError(QStringLiteral("База на сервере не открывается: %1\nБаза: %2")
                             .arg(failure, BaseLocation::shown(uri)));
    }
    m_pingInfo = pingInfo(uri);
    // Watched from the first statement on: a server that froze after the connection was made
    // must not hold the constructor either.
    m_prober = std::thread([this] { probe(); });
    const Statements statements(*this);
    QSqlQuery q(database());
    if (q.exec(QStringLiteral("SELECT current_user, current_schema()")) && q.next()) {
        m_role = q.value(0).toString();
        m_schema = q.value(1).toString();
    }
    // Other stations' posts and deletes arrive as notices while the event loop runs.
    listen();
}

void ServerEngine::connectionLost() const
{
    if (m_lost.exchange(true))
        return;
    // Found while a failure is put into words (a const call): telling it changes no state.
    emit const_cast<ServerEngine*>(this)->lost();
    // Taken once, so that a prober between its look at m_lost and its wait is woken too.
    {
        std::lock_guard lock(m_mutex);
    }
    m_wake.notify_all();
}

void ServerEngine::statementsStart()
{
    if (m_statementDepth++ > 0)
        return;
    const PGconn* conn = pgHandle(database());
    m_socket = conn ? PQsocket(conn) : -1;
    m_answerBy = nowMs() + AnswerWithinMs;
    {
        std::lock_guard lock(m_mutex);
    }
    m_wake.notify_all();
}

void ServerEngine::statementsEnd()
{
    if (--m_statementDepth > 0)
        return;
    m_answerBy = 0;
    // libpq closed a connection that failed under a statement: its socket is no longer ours to
    // watch (its number may soon name another file).
    const PGconn* conn = pgHandle(database());
    if (m_listener && (!conn || PQstatus(conn) == CONNECTION_BAD))
        stopListening();
    passNotices(false);
}

bool ServerEngine::listen()
{
    stopListening();
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("LISTEN ") + ServerSchema::changeChannel())
        || !q.exec(QStringLiteral("LISTEN ") + ServerSchema::rowsChannel()))
        return false;
    const PGconn* conn = pgHandle(database());
    const int socket = conn ? PQsocket(conn) : -1;
    if (socket < 0)
        return false;
    m_listener = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(m_listener.get(), &QSocketNotifier::activated, this, [this] { readSocket(); });
    return true;
}

void ServerEngine::stopListening()
{
    m_listener.reset();
}

void ServerEngine::readSocket()
{
    PGconn* conn = pgHandle(database());
    // A server stopped or restarted while the station was idle closes the connection: found
    // here, so the station reconnects and listens again before anyone posts.
    if (!conn || !PQconsumeInput(conn) || PQstatus(conn) == CONNECTION_BAD) {
        stopListening();
        connectionLost();
        return;
    }
    passNotices(true);
}

void ServerEngine::note(const QString& channel, const QString& payload)
{
    QString tag = payload;
    std::vector<qint64> rows;
    bool whole = true;
    if (channel == ServerSchema::rowsChannel()) {
        // "schema.table:id,id,...", or the table alone when the statement changed many rows.
        if (const qsizetype colon = payload.lastIndexOf(u':'); colon >= 0) {
            tag = payload.left(colon);
            whole = false;
            for (const QStringView id : QStringView(payload).mid(colon + 1).split(u',')) {
                bool ok = false;
                rows.push_back(id.toLongLong(&ok));
                whole = whole || !ok;
            }
        }
    } else if (m_named.contains(tag)) {
        return; // its rows notice tells the same post, naming its rows
    }
    const auto at = std::find_if(
        m_notices.begin(), m_notices.end(), [&](const Notice& n) { return n.tag == tag; });
    Notice& n = at != m_notices.end() ? *at : m_notices.emplace_back(Notice {tag, {}, false});
    n.whole = n.whole || whole;
    if (!n.whole)
        n.rows.insert(n.rows.end(), rows.begin(), rows.end());
}

void ServerEngine::passNotices(bool now)
{
    PGconn* conn = pgHandle(database());
    if (!conn)
        return;
    const int self = PQbackendPID(conn);
    while (PGnotify* notice = PQnotifies(conn)) {
        // Its own posts are in the station's tables already.
        if (notice->be_pid != self)
            note(QString::fromUtf8(notice->relname), QString::fromUtf8(notice->extra));
        PQfreemem(notice);
    }
    if (m_notices.empty())
        return;
    if (!now) {
        // Told once the operation in progress has returned.
        if (!std::exchange(m_noticesQueued, true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_noticesQueued = false;
                    passNotices(true);
                },
                Qt::QueuedConnection);
        return;
    }
    for (const Notice& n : std::exchange(m_notices, {})) {
        ++m_changes[n.tag];
        emit othersChanged(n.tag, n.whole ? std::vector<qint64> {} : n.rows);
    }
    // Those read by the queries of the tables that followed (a search's among them).
    passNotices(false);
}

void ServerEngine::probe()
{
    std::unique_lock lock(m_mutex);
    bool answered = false;
    while (!m_stopping) {
        // A statement the server has not answered in time: its socket is shut, so the caller's
        // wait ends with a lost connection.
        if (const qint64 by = m_answerBy; by != 0 && nowMs() >= by) {
            if (const int socket = m_socket; socket >= 0)
                ::shutdown(socket, SHUT_RDWR);
            m_answerBy = 0;
        }
        if (!m_lost) {
            answered = false;
            if (m_answerBy != 0)
                m_wake.wait_for(lock, std::chrono::milliseconds(100));
            else
                m_wake.wait(lock);
            continue;
        }
        // Asked after a while, not at once: a program that ends on the lost connection (the
        // command-line tools) then never waits out a ping to a frozen server in the destructor.
        const auto askAt
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(answered ? 2000 : 500);
        if (m_wake.wait_until(lock, askAt, [this] { return m_stopping || !m_lost; }))
            continue;
        lock.unlock();
        answered = PQping(m_pingInfo.constData()) == PQPING_OK;
        lock.lock();
        if (m_stopping)
            break;
        // A reconnect in between clears m_lost.
        if (answered)
            QMetaObject::invokeMethod(
                this, [this] { reconnect(); }, Qt::QueuedConnection);
    }
}

void ServerEngine::reconnect()
{
    if (!m_lost)
        return;
    stopListening();
    QSqlDatabase db = database();
    db.close();
    if (!db.open() || !listen())
        return; // the prober asks again
    m_lost = false;
    ++m_restores;
    emit restored();
}

qint64 ServerEngine::changeCount(const QString& handle, const TableDef& def) const
{
    // The opening in the high half, so that a table opened anew counts as changed.
    return (handle.toLongLong() << 32) + m_changes.value(changeTag(def)) + m_restores;
}

Engine::ReaderOpener ServerEngine::reader(const QString&, bool) const
{
    return [uri = m_uri](const QString& connection) { return connect(connection, uri).isEmpty(); };
}

QString ServerEngine::changeTag(const TableDef& def) const
{
    return m_schema + QLatin1Char('.') + def.sqlName;
}

ServerEngine::~ServerEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_prober.joinable())
        m_prober.join();
    stopListening();
    removeConnection();
}

Engine::Opened ServerEngine::open(
    const TableDef& def, const QString& where, bool forceReadOnly, QString* refusal)
{
    Opened opened;
    opened.sqlTable = Schema::quoted(def.sqlName);
    // Each opening its own: what was read of the table before it may be stale.
    opened.handle = QString::number(++m_openings);
    const auto failed = [&](const QSqlQuery& q) {
        return TableError(QStringLiteral("%1: %2").arg(where, errorText(q.lastError(), where)));
    };
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT to_regclass(?) IS NOT NULL, has_table_privilege(to_regclass(?), "
                       "'SELECT'), has_table_privilege(to_regclass(?), 'INSERT') AND "
                       "has_table_privilege(to_regclass(?), 'UPDATE') AND "
                       "has_table_privilege(to_regclass(?), 'DELETE')"));
    for (int i = 0; i < 5; ++i)
        q.addBindValue(opened.sqlTable);
    if (!q.exec() || !q.next())
        throw failed(q);
    if (!q.value(0).toBool())
        *refusal = QStringLiteral("на сервере нет таблицы %1 (table not found)").arg(def.sqlName);
    else if (!q.value(1).toBool())
        *refusal = QStringLiteral("роли %1 не дано читать таблицу %2 (permission denied)")
                       .arg(m_role, def.sqlName);
    if (!refusal->isEmpty())
        throw TableError(QStringLiteral("Таблица %1 не открывается: %2.\nБаза: %3")
                             .arg(def.fileName, *refusal, BaseLocation::shown(m_uri)));
    if (forceReadOnly)
        opened.readOnly = QStringLiteral("открыта только для чтения");
    else if (!q.value(2).toBool())
        opened.readOnly
            = QStringLiteral("роли %1 не дано записывать в таблицу %2").arg(m_role, def.sqlName);
    q.finish();

    q.prepare(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?) "
                             "AND attnum > 0 AND NOT attisdropped ORDER BY attnum"));
    q.addBindValue(opened.sqlTable);
    if (!q.exec())
        throw failed(q);
    const QString id = ServerSchema::idColumn(def);
    bool hasToken = false;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name == ServerSchema::postTokenColumn())
            hasToken = true;
        if (name == ServerSchema::versionColumn() || name == ServerSchema::postTokenColumn()
            || (name == id && !def.field(name)))
            continue;
        opened.columns.push_back(name);
    }
    q.finish();
    if (!hasToken && opened.readOnly.isEmpty())
        hasToken = upgradeTable(def);
    if (hasToken)
        opened.postToken = Schema::quoted(ServerSchema::postTokenColumn());
    if (namesRows(def, opened.readOnly.isEmpty()))
        m_named.insert(changeTag(def));
    else
        m_named.remove(changeTag(def));
    return opened;
}

bool ServerEngine::namesRows(const TableDef& def, bool writable)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    const QStringList names = ServerSchema::rowsTriggerNames(def.sqlName);
    // The statement's own transaction has begun with it (now() is its start) unless a caller's
    // transaction holds it.
    q.prepare(QStringLiteral("SELECT count(*), count(*) FILTER (WHERE tgenabled <> 'D'), now() = "
                             "statement_timestamp() FROM pg_trigger WHERE tgrelid = "
                             "to_regclass(?) AND tgname IN (?,?,?)"));
    q.addBindValue(Schema::quoted(def.sqlName));
    for (const QString& n : names)
        q.addBindValue(n);
    if (!q.exec() || !q.next())
        return false;
    // Switched off (a copy fills the table): its rows are not named meanwhile.
    if (q.value(0).toInt() == int(names.size()))
        return q.value(1).toInt() == int(names.size());
    const bool ownTransaction = q.value(2).toBool();
    q.finish();
    // A base of an earlier version tells only its tables: given the triggers where this role
    // may, never inside a caller's transaction (a copy's), which the upgrade's would end.
    return writable && ownTransaction && upgradeTable(def);
}

bool ServerEngine::upgradeTable(const TableDef& def)
{
    const QString& sqlName = def.sqlName;
    // A base made by an earlier version gets the post token and the row version's trigger on its
    // first open by a role that owns the table, all or nothing; for another role, or inside a
    // transaction of a caller's (a copy), posts go unchecked by the token as before rather than
    // failing.
    const PGconn* conn = pgHandle(database());
    const PGTransactionStatusType status = conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
    if (status != PQTRANS_IDLE && status != PQTRANS_ACTIVE)
        return false;
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT pg_has_role((SELECT relowner FROM pg_class WHERE oid = "
                             "to_regclass(?)), 'USAGE')"));
    q.addBindValue(Schema::quoted(sqlName));
    if (!q.exec() || !q.next() || !q.value(0).toBool())
        return false;
    q.finish();
    if (!db.transaction())
        return false;
    for (const QString& sql : ServerSchema::upgradeStatements(def)) {
        if (!q.exec(sql)) {
            q.finish();
            db.rollback();
            return false;
        }
    }
    q.finish();
    if (db.commit())
        return true;
    db.rollback();
    return false;
}

QString ServerEngine::idColumn(const TableDef& def) const
{
    return Schema::quoted(ServerSchema::idColumn(def));
}

QString ServerEngine::versionColumn() const
{
    return Schema::quoted(ServerSchema::versionColumn());
}

QString ServerEngine::insertKeyStatement(const QString& table, const QString& keyColumn) const
{
    // Another station may have stored the same key a moment ago: that is no failure.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (?) ON CONFLICT DO NOTHING")
        .arg(table, keyColumn);
}

QString ServerEngine::returningId(const TableDef& def) const
{
    return QStringLiteral(" RETURNING ") + idColumn(def);
}

QString ServerEngine::gridTextColumns(const QString& column) const
{
    // The server cuts the text: only the beginning travels.
    return QStringLiteral("false, substring(%1 from 1 for %2)").arg(column).arg(GridTextChars);
}

QString ServerEngine::byteLength(const QString& column) const
{
    return QStringLiteral("octet_length(%1)").arg(column);
}

TextPrefix ServerEngine::textHead(const Opened& table, const TableDef& def, const QString& column,
    qint64 rowId, qsizetype maxChars, const QString& where) const
{
    const QString quoted = Schema::quoted(column);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // One character more than asked tells that more is stored: char_length() would read and
    // count the whole text, octet_length() reads its size alone.
    q.prepare(QStringLiteral("SELECT substring(%1 from 1 for ?), octet_length(%1) FROM %2 WHERE "
                             "%3 = ?")
                  .arg(quoted, table.sqlTable, idColumn(def)));
    q.addBindValue(qlonglong(maxChars) + 1);
    q.addBindValue(rowId);
    if (!q.exec())
        throw TableError(QStringLiteral("%1: поле %2 не читается (%3)")
                             .arg(where, column, errorText(q.lastError(), where)));
    TextPrefix p;
    if (!q.next() || q.value(0).isNull()) {
        p.storedBytes = -1;
        return p;
    }
    // The server counts code points, the program UTF-16 units, as the files' reader does.
    p.text = q.value(0).toString();
    p.cut = p.text.size() > maxChars;
    p.text.truncate(maxChars);
    p.storedBytes = q.value(1).toLongLong();
    return p;
}

QString ServerEngine::errorText(const QSqlError& error, const QString&) const
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (code == QLatin1String("57014"))
        return QStringLiteral("сервер базы не ответил вовремя (statement timeout)");
    if (code == QLatin1String("55P03"))
        return QStringLiteral("запись занята другой станцией (lock timeout)");
    if (code == QLatin1String("42501"))
        return QStringLiteral("роли %1 это не разрешено (permission denied: %2)").arg(m_role, text);
    if (code == QLatin1String("23505"))
        return QStringLiteral("такая запись уже есть (%1)").arg(text);
    if (code == QLatin1String("53100"))
        return QStringLiteral("на сервере нет места на диске (disk full)");
    if (code == QLatin1String("42P01"))
        return QStringLiteral("на сервере нет таблицы (%1)").arg(text);
    const PGconn* conn = pgHandle(database());
    if (!conn || PQstatus(conn) == CONNECTION_BAD || !database().isOpen())
        connectionLost();
    if (m_lost || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"))
        || error.type() == QSqlError::ConnectionError
        || text.contains(QLatin1String("server closed the connection"))
        || text.contains(QLatin1String("no connection to the server")))
        return QStringLiteral("сервер базы недоступен (server unreachable: %1)")
            .arg(text.trimmed());
    return QStringLiteral("ошибка базы (%1)").arg(text);
}

QString ServerEngine::readOnlyMessage(const QString& where, const QString& reason) const
{
    return QStringLiteral("База только для чтения: записи не сохраняются.\nТаблица: %1 (%2)")
        .arg(where, reason);
}

} // namespace orvex

// Compiled here, where the private header may be included.
#include "moc_ServerEngine_p.cpp"
