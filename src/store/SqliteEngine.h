/*
 * Declares the engine for tables kept in SQLite files, which works through a session it refers to
 * but does not own. Rows are identified by SQLite's built-in rowid whatever the table definition
 * says. The version column, the returning clause and the change tag are empty here, whereas a
 * server table has a version column and change notices.
 */
#pragma once

#include "store/Engine.h"

namespace orvex {

class Session;

// Tables as SQLite files, each attached to the session's one connection under an alias.
class SqliteEngine final : public Engine
{
public:
    explicit SqliteEngine(Session& session)
        : m_session(session)
    {
    }

    QSqlDatabase database() const override;
    bool isServer() const override { return false; }
    Opened open(
        const TableDef& def, const QString& where, bool readOnly, QString* refusal) override;
    void close(const Opened& table) override;
    QString idColumn(const TableDef&) const override { return QStringLiteral("rowid"); }
    QString versionColumn() const override { return {}; }
    QString insertKeyStatement(const QString& table, const QString& keyColumn) const override;
    QString returningId(const TableDef&) const override { return {}; }
    QString gridTextColumns(const QString& column) const override;
    QString byteLength(const QString& column) const override;
    Table::TextPrefix textHead(const Opened& table, const TableDef& def, const QString& column,
        qint64 rowId, qsizetype maxChars, const QString& where) const override;
    QString changeTag(const TableDef&) const override { return {}; }
    QString errorText(const QSqlError& error, const QString& where) const override;
    QString readOnlyMessage(const QString& where, const QString& reason) const override;

private:
    // The session must outlive this engine, since a reference can be neither reseated nor tested
    // for being gone.
    Session& m_session;
};

} // namespace orvex
