#pragma once

#include <QString>

#include <functional>

namespace orvex {

// Where the table layer reports errors it cannot throw: those met inside calls Qt makes
// (model methods, slots), through which an exception must not unwind. The application
// points it at its error box once at start; until then messages go to qWarning.
using TableErrorSink = std::function<void(const QString& message)>;

// An empty sink restores the default.
void setTableErrorSink(TableErrorSink sink);
void reportTableError(const QString& message) noexcept;

// Runs f and returns its result; a TableError or other std::exception from it is reported to
// the sink instead and fallback is returned.
template <typename R, typename F> R reportingErrors(R fallback, F&& f) noexcept;

namespace detail {
// Reports the exception being handled; called only inside a catch block.
void reportCurrentException() noexcept;
} // namespace detail

template <typename R, typename F> R reportingErrors(R fallback, F&& f) noexcept
{
    try {
        return std::forward<F>(f)();
    } catch (...) {
        detail::reportCurrentException();
    }
    return fallback;
}

} // namespace orvex
