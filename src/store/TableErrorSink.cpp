#include "store/TableErrorSink.h"

#include "store/TableError.h"

#include <QtGlobal>

#include <exception>

namespace orvex {

namespace {

void writeWarning(const QString& message)
{
    qWarning("%s", qUtf8Printable(message));
}

} // namespace

void reportTableError(const TableErrorSink& sink, const QString& message) noexcept
{
    try {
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

void reportCurrentException(const TableErrorSink& sink) noexcept
{
    try {
        throw;
    } catch (const TableConflict& e) {
        // Asked with the refusal in it by whoever shows this table's conflicts.
        if (!e.asked())
            reportTableError(sink, e.message());
    } catch (const TableError& e) {
        reportTableError(sink, e.message());
    } catch (const std::exception& e) {
        reportTableError(sink, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportTableError(sink, QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace detail

} // namespace orvex
