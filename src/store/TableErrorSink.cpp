#include "TableErrorSink.h"

#include "TableError.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <exception>

namespace orvex {

namespace {

QMutex g_mutex;
TableErrorSink g_sink;

void writeWarning(const QString& message)
{
    qWarning("%s", qUtf8Printable(message));
}

} // namespace

void setTableErrorSink(TableErrorSink sink)
{
    QMutexLocker lock(&g_mutex);
    g_sink = std::move(sink);
}

void reportTableError(const QString& message) noexcept
{
    try {
        TableErrorSink sink;
        {
            QMutexLocker lock(&g_mutex);
            sink = g_sink;
        }
        if (sink)
            sink(message);
        else
            writeWarning(message);
    } catch (...) {
        // The sink itself failed: the message must still not be lost, nor anything thrown.
        writeWarning(message);
    }
}

namespace detail {

void reportCurrentException() noexcept
{
    try {
        throw;
    } catch (const TableError& e) {
        reportTableError(e.message());
    } catch (const std::exception& e) {
        reportTableError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportTableError(QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace detail

} // namespace orvex
