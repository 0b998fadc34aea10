#pragma once

// The engine's own: only its sources and the factory (Engines.cpp) are built with this
// definition, so that nothing else, the cursor included, can lean on one engine.
#ifndef ORVEX_ENGINE_INTERNALS
#error "an engine's private header: include store/Engine.h and store/Engines.h instead"
#endif

#include "store/Engine.h"

namespace orvex {

// Tables as SQLite files, each attached to one connection of its own (its main database in
// memory) under an alias.
class SqliteEngine final : public Engine
{
    Q_OBJECT
public:
    // Opens the connection `connection`; throws when it cannot be (a name in use, no driver).
    explicit SqliteEngine(QString connection);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    // How much of a file is read through a memory map (SQLite keeps to its own upper bound).
    static constexpr qint64 MappedBytes = qint64(2) * 1024 * 1024 * 1024;

    bool hasFeature(Feature) const override { return false; }
    Opened open(
        const TableDef& def, const QString& where, bool readOnly, QString* refusal) override;
    void close(const Opened& table) override;
    QString idColumn(const TableDef&) const override { return QStringLiteral("rowid"); }
    QString versionColumn() const override { return {}; }
    QString insertKeyStatement(const QString& table, const QString& keyColumn) const override;
    QString returningId(const TableDef&) const override { return {}; }
    QString gridTextColumns(const QString& column) const override;
    QString byteLength(const QString& column) const override;
    TextPrefix textHead(const Opened& table, const TableDef& def, const QString& column,
        qint64 rowId, qsizetype maxChars, const QString& where) const override;
    QString changeTag(const TableDef&) const override { return {}; }
    qint64 changeCount(const QString& handle, const TableDef& def) const override;
    ReaderOpener reader(const QString& where, bool fileReadOnly) const override;
    QString sqlName(const QString& handle, const QString& table) const override
    {
        return handle + QLatin1Char('.') + Schema::quoted(table);
    }
    QString errorText(const QSqlError& error, const QString& where) const override;
    QString readOnlyMessage(const QString& where, const QString& reason) const override;

private:
    // Attaches an existing table file and returns its alias. Never creates the file: an
    // absent file is an error, and SQLite opens it with mode=rw. A table this user may not
    // write is attached read-only instead, and readOnlyReason says why.
    // `readOnly` attaches it read-only in any case (another installation's file, a CD): nothing
    // is written to it, and nothing is created beside it unless its WAL still holds records.
    QString attach(const QString& filePath, QString* readOnlyReason, bool readOnly);
    void detach(const QString& alias);

    int m_nextAlias = 1;
};

} // namespace orvex
