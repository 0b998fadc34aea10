#pragma once

#include "store/Schema.h"
#include "store/TextPrefix.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvex {

// What differs between the places a table can live in: a SQLite file attached to the session's
// connection, or a table of a PostgreSQL database. The cursor, posts, BLOBs and the grid model
// are written once against this; only the statements' dialect, opening, reading a text's head
// and the words for a failure differ. Callers ask what it can do (hasFeature), never which one
// it is; what another writer did reaches them as its signals.
class Engine : public QObject
{
    Q_OBJECT
public:
    // What differs in behaviour, not only in dialect.
    enum class Feature {
        // Every row has a version each update counts up (versionColumn): another writer's
        // change since a row was read is found at its post.
        RowVersions,
        // An INSERT gives its new id back as a row (returningId); else the driver reports it.
        ReturnedIds,
        // Other writers' changes are told (othersChanged), and a lost connection (lost,
        // restored).
        ChangeNotices,
        // A COMMIT can go out and never be answered: its outcome is then unknown.
        UnansweredCommits,
        // Ids come from a sequence per table, to be set past the highest after a bulk copy.
        IdSequences,
        // A transaction can be made a read-only snapshot by a statement of its own; else the
        // snapshot begins at its first read.
        SnapshotStatement,
        // A connection carries the name of the program it serves (application_name).
        ConnectionNames,
        // A statement can go past the driver with its values as parameters of their own
        // (executeDirect), where the driver would copy each one into the statement's text.
        DirectValues,
    };

    // A table opened for a cursor.
    struct Opened
    {
        QString sqlTable; // the table as SQL names it
        QString handle; // what close() needs
        std::vector<QString> columns; // the fields' columns in their order
        QString readOnly; // why rows cannot be stored; empty when they can
        // The column a post stores its token in (ServerSchema::postTokenColumn), quoted;
        // empty where a post's outcome is never in doubt (a file) or the table lacks it.
        QString postToken;
    };

    // `connection` names the Qt connection its statements run on.
    explicit Engine(QString connection)
        : m_connection(std::move(connection))
    {
    }
    ~Engine() override = default;
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection, false); }
    const QString& connectionName() const { return m_connection; }
    virtual bool hasFeature(Feature feature) const = 0;
    // Whether its statements can reach the base now (a server can be away a while).
    virtual bool reachable() const { return true; }

    // Opens `def` at `where` (a file path, or the server's shown place of the table). A table
    // refused without anything written sets `refusal` and throws.
    virtual Opened open(const TableDef& def, const QString& where, bool readOnly, QString* refusal)
        = 0;
    virtual void close(const Opened& table) = 0;

    // The column that names a row and orders records as they were added.
    virtual QString idColumn(const TableDef& def) const = 0;
    // The column every update counts up, so a station can tell a row changed since it read it;
    // empty where only one station writes.
    virtual QString versionColumn() const = 0;
    // Stores a lookup key (one bound value) unless a row holds it; no failure then.
    virtual QString insertKeyStatement(const QString& table, const QString& keyColumn) const = 0;
    // Appended to an INSERT so that the new row's id comes back as its first column; empty
    // where the driver reports the id itself.
    virtual QString returningId(const TableDef& def) const = 0;
    // Two select-list values for a text column of a grid: whether its head is to be read apart
    // (textHead), then the value to show otherwise.
    virtual QString gridTextColumns(const QString& column) const = 0;
    // The byte length of a stored value, without reading it.
    virtual QString byteLength(const QString& column) const = 0;
    // The beginning of a stored text, at most maxChars characters; storedBytes -1 where the
    // value is no text (null), to be read as usual.
    virtual TextPrefix textHead(const Opened& table, const TableDef& def, const QString& column,
        qint64 rowId, qsizetype maxChars, const QString& where) const = 0;

    // What the engine's change notices name this table by; empty where other stations' changes
    // are not told (a file has one writer).
    virtual QString changeTag(const TableDef& def) const = 0;
    // Counts the changes other writers made to an opened table (its Opened::handle) that this
    // engine was told of: a value read before is stale once it moved (as it does when the
    // table is opened anew where another writer could go on meanwhile). Its own changes do not
    // count.
    virtual qint64 changeCount(const QString& handle, const TableDef& def) const = 0;
    // A reader for another thread: the function opens, on the thread that calls it, a Qt
    // connection of its own (the name it is given; the caller removes it) on which the table
    // at `where` is read under its plain SQL name, and says whether it opened. It holds
    // nothing of the engine, so it may outlive it. `fileReadOnly`: the table is open read-only
    // here (nobody writes it meanwhile).
    using ReaderOpener = std::function<bool(const QString& connection)>;
    virtual ReaderOpener reader(const QString& where, bool fileReadOnly) const = 0;
    // The SQL name of another table beside an opened one (its Opened::handle): in its file, or
    // its schema.
    virtual QString sqlName(const QString& handle, const QString& table) const = 0;

    // Around the statements of one table operation (Statement below): a server that takes
    // them and then answers nothing is cut off after a while instead of holding the caller.
    virtual void statementsStart() { }
    virtual void statementsEnd() { }
    class Statements
    {
    public:
        explicit Statements(Engine& engine)
            : m_engine(engine)
        {
            m_engine.statementsStart();
        }
        ~Statements() { m_engine.statementsEnd(); }
        Statements(const Statements&) = delete;
        Statements& operator=(const Statements&) = delete;

    private:
        Engine& m_engine;
    };

    // What a statement run by executeDirect gave: its error as the driver would have said it
    // (for errorText), the first value of its first row (RETURNING), the rows it changed.
    struct Executed
    {
        bool ok = false;
        QSqlError error;
        bool hasRow = false;
        qint64 firstValue = 0;
        int rows = -1;
    };
    // Runs `sql` (`?` placeholders) with `values` inside the transaction the caller began on
    // database(), each value a parameter of its own: no copy of it in the statement's text.
    // Only where hasFeature(DirectValues); empty where values of some type cannot go so (the
    // caller runs the statement as usual then).
    virtual std::optional<Executed> executeDirect(const QString& sql, const QVariantList& values)
    {
        Q_UNUSED(sql);
        Q_UNUSED(values);
        return std::nullopt;
    }

    // The operator's words for a failed statement.
    virtual QString errorText(const QSqlError& error, const QString& where) const = 0;
    virtual QString readOnlyMessage(const QString& where, const QString& reason) const = 0;

protected:
    // Closes and removes its connection: the last step of an engine's end.
    void removeConnection()
    {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }

signals:
    // Another writer stored or deleted rows of the table its change notices name `tag`: those
    // of `rows` (ids), or any of them when `rows` is empty (an earlier version's notice, or a
    // statement of many rows).
    void othersChanged(const QString& tag, const std::vector<qint64>& rows);
    // The connection was lost: statements fail at once until it is restored.
    void lost();
    // The connection was made anew: other writers went on meanwhile.
    void restored();

private:
    QString m_connection;
};

} // namespace orvex
