#pragma once

#include "store/Schema.h"
#include "store/Table.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <vector>

namespace orvex {

class ServerWatch;

// What differs between the places a table can live in: a SQLite file attached to the session's
// connection, or a table of a PostgreSQL database. The cursor, posts, BLOBs and the grid model
// are written once against this; only the statements' dialect, opening, reading a text's head
// and the words for a failure differ.
class Engine
{
public:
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

    virtual ~Engine() = default;
    virtual QSqlDatabase database() const = 0;
    virtual bool isServer() const = 0;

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
    virtual Table::TextPrefix textHead(const Opened& table, const TableDef& def,
        const QString& column, qint64 rowId, qsizetype maxChars, const QString& where) const = 0;

    // What the engine's change notices name this table by; empty where other stations' changes
    // are not told (a file has one writer).
    virtual QString changeTag(const TableDef& def) const = 0;
    // Where a lost and restored connection is told; nullptr where there is no connection to
    // lose.
    virtual ServerWatch* watch() { return nullptr; }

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

    // The operator's words for a failed statement.
    virtual QString errorText(const QSqlError& error, const QString& where) const = 0;
    virtual QString readOnlyMessage(const QString& where, const QString& reason) const = 0;
};

} // namespace orvex
