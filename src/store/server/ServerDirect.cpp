// Statements whose values go to the server as parameters of their own, past Qt's driver, which
// writes every bound value into the statement's text, escaped, in several copies: a record of
// huge texts would cost several times their size in memory.
#include "store/server/ServerEngine_p.h"

#include <QDateTime>

#include <cstdlib>
#include <libpq-fe.h>

namespace orvex {

namespace {

constexpr Oid ByteaOid = 17;

// `?` outside quotes and quoted names as libpq numbers them: $1, $2, ...
QByteArray numberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

// A parameter as the driver would have written it into the text (its null values, its numbers),
// held until the statement has run.
struct Parameters
{
    std::vector<QByteArray> data;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    bool add(const QVariant& v)
    {
        QByteArray bytes;
        bool null = v.isNull();
        int format = 0;
        Oid type = 0; // as the statement's context says, as for the driver's quoted literal
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            null = true;
            break;
        case QMetaType::QString: {
            const QString s = v.toString();
            null = s.isNull();
            bytes = s.toUtf8();
            break;
        }
        case QMetaType::QByteArray:
            bytes = v.toByteArray();
            null = bytes.isNull();
            format = 1;
            type = ByteaOid;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            bytes = v.toString().toLatin1();
            break;
        case QMetaType::Double: {
            const double d = v.toDouble();
            if (qIsNaN(d))
                bytes = "NaN";
            else if (qIsInf(d))
                bytes = d > 0 ? "Infinity" : "-Infinity";
            else
                bytes = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            break;
        }
        default:
            return false; // the driver's own way for anything else
        }
        data.push_back(null ? QByteArray() : std::move(bytes));
        lengths.push_back(int(data.back().size()));
        formats.push_back(format);
        types.push_back(type);
        return true;
    }

    void point()
    {
        // Taken once every value is in: the vector no longer moves its byte arrays.
        values.clear();
        for (const QByteArray& d : data)
            values.push_back(d.isNull() ? nullptr : d.constData());
    }
};

} // namespace

std::optional<Engine::Executed> ServerEngine::executeDirect(
    const QString& sql, const QVariantList& values)
{
    Parameters p;
    p.data.reserve(values.size());
    for (const QVariant& v : values)
        if (!p.add(v))
            return std::nullopt;
    p.point();
    PGconn* conn = pgHandle(database());
    // Only inside the caller's transaction, with no other statement of the driver's in flight.
    if (!conn || PQtransactionStatus(conn) != PQTRANS_INTRANS)
        return std::nullopt;
    const QByteArray statement = numberedPlaceholders(sql);
    PGresult* result = PQexecParams(conn, statement.constData(), int(p.values.size()),
        p.types.data(), p.values.data(), p.lengths.data(), p.formats.data(), 0);
    // The parameters' copies are no longer needed while the answer is read.
    p = Parameters();
    Executed e;
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        e.ok = true;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0) {
            e.hasRow = true;
            e.firstValue = std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10);
        }
        e.rows = std::atoi(PQcmdTuples(result));
    } else {
        // Worded as the driver words a failed statement, so errorText says the same.
        QString text = QString::fromUtf8(PQerrorMessage(conn));
        QString code;
        if (result) {
            code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            text += QStringLiteral("(%1)").arg(code);
        }
        e.error = QSqlError(
            QStringLiteral("QPSQL: Unable to create query"), text, QSqlError::StatementError, code);
    }
    PQclear(result);
    return e;
}

} // namespace orvex
