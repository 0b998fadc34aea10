#pragma once

#include "base/CreateBase.h"
#include "store/TableError.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace orvex::test {

// A connection of a test's own to one table file: another writer beside the copy.
class RawTable
{
public:
    explicit RawTable(const QString& path)
    {
        if (sqlite3_open_v2(
                QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA journal_mode=WAL");
    }
    ~RawTable() { sqlite3_close(m_db); }
    RawTable(const RawTable&) = delete;
    RawTable& operator=(const RawTable&) = delete;

    bool exec(const char* sql)
    {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    qint64 count(const char* table) { return integer(QByteArray("SELECT count(*) FROM ") + table); }
    qint64 integer(const QByteArray& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        qint64 v = -1;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    }
    // A client whose response curve of channel 1 has `points` points in X and in Y.
    bool addClient(const QString& plate, int points)
    {
        sqlite3_stmt* stmt = nullptr;
        const char* sql = "INSERT INTO ot_klient (NrAvto, DataTx1_X, DataTx1_Y) VALUES (?, ?, ?)";
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        const QByteArray name = plate.toUtf8();
        const QByteArray blob(points * 8, char(points & 0x7f));
        sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        return ok;
    }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

inline QStringList entries(const QString& dir)
{
    QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// Every file below `dir` with its size and SHA-1: equal lists mean byte for byte the same.
inline QStringList contents(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out << QStringLiteral("%1 %2").arg(QDir(dir).relativeFilePath(path),
            QString::fromLatin1(
                QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    out.sort();
    return out;
}

inline QStringList tableFiles()
{
    return {"ot_car.DB", "ot_comment.DB", "ot_etalon.db", "ot_inj.DB", "ot_klient.DB",
        "ot_norms.DB", "ot_orvex.DB"};
}

// A base in `dir` with `clients` clients (curves of `points` points) and `etalons` etalons.
inline void makeBase(const QString& dir, int clients, int etalons = 0, int points = 100)
{
    createBase(dir);
    RawTable kl(QDir(dir).filePath("ot_klient.DB"));
    kl.exec("BEGIN");
    for (int i = 0; i < clients; ++i)
        kl.addClient(QStringLiteral("К%1").arg(i), points);
    kl.exec("COMMIT");
    RawTable et(QDir(dir).filePath("ot_etalon.db"));
    for (int i = 0; i < etalons; ++i)
        et.exec("INSERT INTO ot_etalon (Injector) VALUES ('Э')");
}

} // namespace orvex::test
