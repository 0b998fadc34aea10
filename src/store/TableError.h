#pragma once

#include <QString>

#include <exception>

namespace orvex {

// The one error type of the table layer: missing files, unknown fields, wrong state, SQLite
// failures. The application catches it at its event-handler boundary and shows message().
class TableError : public std::exception
{
public:
    explicit TableError(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvex
