#pragma once

#include <QString>

#include <functional>

namespace orvex {

// Where the table layer reports errors it cannot throw: those met inside calls Qt makes
// (model methods, slots), through which an exception must not unwind. Each session holds the
// one it was given (Session::setErrorSink); an empty sink writes to qWarning.
using TableErrorSink = std::function<void(const QString& message)>;

// Hands `message` to `sink`; never throws, and a sink that fails loses nothing (qWarning).
void reportTableError(const TableErrorSink& sink, const QString& message) noexcept;

// Runs f and returns its result; a TableError or other std::exception from it is reported to
// `sink` instead and fallback is returned.
template <typename R, typename F>
R reportingErrors(const TableErrorSink& sink, R fallback, F&& f) noexcept;

namespace detail {
// Reports the exception being handled; called only inside a catch block.
void reportCurrentException(const TableErrorSink& sink) noexcept;
} // namespace detail

template <typename R, typename F>
R reportingErrors(const TableErrorSink& sink, R fallback, F&& f) noexcept
{
    try {
        return std::forward<F>(f)();
    } catch (...) {
        detail::reportCurrentException(sink);
    }
    return fallback;
}

} // namespace orvex
