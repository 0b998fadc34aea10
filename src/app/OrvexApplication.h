#pragma once

#include <QApplication>

#include <exception>

namespace orvex {

// The application object, and the one boundary where errors of the table layer that escape an
// event handler are caught: they are shown in an error box and the program goes on.
class OrvexApplication : public QApplication
{
    Q_OBJECT
public:
    OrvexApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error of the table layer (or any other escaped error) to the operator.
    static void showError(const QString& message);
    // Shows a message box, or writes it to stderr when ORVEX_NONINTERACTIVE is set (tests,
    // scripted runs: nobody is there to press OK). `wait` blocks until OK: only outside handlers.
    static void message(const QString& caption, const QString& text, bool error, bool wait = false);
    static bool interactive();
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
};

} // namespace orvex
