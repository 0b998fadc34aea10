#pragma once

#include <QSqlDatabase>
#include <QString>

namespace orvex {

// One SQLite connection that every table of the program shares. Its main database is in
// memory; each opened table file is attached to it under an alias of its own.
class Session
{
public:
    explicit Session(QString name = QStringLiteral("OTSession"));
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& name() const { return m_name; }
    void open();
    void close();
    bool isActive() const { return m_active; }
    QSqlDatabase database() const;

    // Attaches an existing table file and returns its alias. Never creates the file: an
    // absent file is an error, and SQLite opens it with mode=rw. A table this user may not
    // write is attached read-only instead, and readOnlyReason says why.
    // `readOnly` attaches it read-only in any case (another installation's file, a CD): nothing
    // is written to it, and nothing is created beside it unless its WAL still holds records.
    QString attach(
        const QString& filePath, QString* readOnlyReason = nullptr, bool readOnly = false);
    void detach(const QString& alias);

private:
    QString m_name;
    bool m_active = false;
    int m_nextAlias = 1;
};

} // namespace orvex
