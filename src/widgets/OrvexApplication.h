#pragma once

#include <QApplication>

#include <exception>
#include <type_traits>
#include <utility>

namespace orvex {

class OperatorDialogs;

// The application object, and the boundary where errors of the table layer are caught: each
// handler is wrapped where it is connected (guarded), models report through their session's
// error sink, and notify() is the last net. The error is shown in the dialogs the boundary was
// given and the program goes on.
class OrvexApplication : public QApplication
{
    Q_OBJECT
public:
    OrvexApplication(int& argc, char** argv);
    ~OrvexApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Where escaped errors are shown: set once by whoever builds the program (or a test
    // fixture), before the first handler runs; null (the default) writes them to stderr. The
    // dialogs must outlive every handler that may fail.
    static void setDialogs(OperatorDialogs* dialogs);
    static OperatorDialogs* dialogs();
    // Shows an error of the table layer (or any other escaped error) to the operator.
    static void showError(const QString& message);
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
