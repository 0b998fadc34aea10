#pragma once

#include <QApplication>

#include <exception>
#include <type_traits>
#include <utility>

namespace orvex {

// The application object, and the boundary where errors of the table layer are caught: each
// handler is wrapped where it is connected (guarded), models report through the table layer's
// error sink, and notify() is the last net. The error is shown in an error box and the
// program goes on.
class OrvexApplication : public QApplication
{
    Q_OBJECT
public:
    OrvexApplication(int& argc, char** argv);
    ~OrvexApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error of the table layer (or any other escaped error) to the operator.
    static void showError(const QString& message);
    // Shows a message box, or writes it to stderr when ORVEX_NONINTERACTIVE is set (tests,
    // scripted runs: nobody is there to press OK). `wait` blocks until OK: only outside handlers.
    static void message(const QString& caption, const QString& text, bool error, bool wait = false);
    static bool interactive();
    // How many messages were shown, and the text of the last one: the operator's view of a run.
    static int messagesShown();
    static QString lastMessage();
    // Runs `f`, showing an error of the table layer (or any other) that escapes it; for work
    // that does not run inside an event, like the start-up steps.
    template <class F> static void guard(F&& f)
    {
        try {
            f();
        } catch (...) {
            showEscaped(std::current_exception());
        }
    }
    static void showEscaped(std::exception_ptr error);
    // The text an escaped error shows.
    static QString escapedText(std::exception_ptr error);

    // The handler `f` wrapped in guard(), for connecting: Qt does not carry an exception
    // through its signal dispatch, so every handler that can raise a table-layer error is
    // connected through this.
    template <class F> static auto guarded(F f)
    {
        // Qt hands a functor every argument of the signal; a handler may take them or none.
        return [f = std::move(f)](auto&&... args) {
            guard([&] {
                if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                    f(std::forward<decltype(args)>(args)...);
                else
                    f();
            });
        };
    }
};

} // namespace orvex
