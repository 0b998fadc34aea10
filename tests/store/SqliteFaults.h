#pragma once

#include "store/Session.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>
#include <stdexcept>

// While it lives, the session's SQLite connection refuses to prepare statements of one kind
// (SQLITE_SELECT, SQLITE_UPDATE, ...): the table layer fails there as it would on a damaged
// or locked file, at a point the test chooses.
class RefuseStatements
{
public:
    RefuseStatements(orvex::Session& session, int action)
        : m_db(connection(session))
        , m_action(action)
    {
        sqlite3_set_authorizer(m_db, &RefuseStatements::authorize, this);
    }
    ~RefuseStatements() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }
    RefuseStatements(const RefuseStatements&) = delete;
    RefuseStatements& operator=(const RefuseStatements&) = delete;

    static sqlite3* connection(orvex::Session& session)
    {
        const QVariant handle = session.database().driver()->handle();
        // Another SQLite than the one linked here would ignore the hook silently.
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            throw std::runtime_error("the session is not an SQLite connection");
        return *static_cast<sqlite3* const*>(handle.constData());
    }

private:
    static int authorize(void* self, int action, const char*, const char*, const char*, const char*)
    {
        return action == static_cast<RefuseStatements*>(self)->m_action ? SQLITE_DENY : SQLITE_OK;
    }

    sqlite3* m_db;
    int m_action;
};
