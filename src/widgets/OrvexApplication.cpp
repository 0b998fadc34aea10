#include "OrvexApplication.h"

#include "InterfaceFont.h"
#include "TableError.h"
#include "TableErrorSink.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <exception>

namespace orvex {

OrvexApplication::OrvexApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Menus, dialogs and tooltips in the main window's face.
    setFont(interfaceFont());
    // Qt's own buttons and dialogs (Yes/No, the colour picker, the file dialogs) speak the
    // operator's language whatever the desktop's; Debian ships their translations.
    auto* qtRussian = new QTranslator(this);
    if (qtRussian->load(
            QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtRussian);
    else
        qWarning("Qt's Russian translations not found: Qt's own buttons stay in English");
    // Errors met where no exception may go (a grid asking its model for a cell) come here.
    setTableErrorSink([](const QString& message) { showError(message); });
}

OrvexApplication::~OrvexApplication()
{
    setTableErrorSink({});
}

bool OrvexApplication::interactive()
{
    return qEnvironmentVariableIsEmpty("ORVEX_NONINTERACTIVE");
}

namespace {
int shownCount = 0;
QString shownLast;
} // namespace

int OrvexApplication::messagesShown()
{
    return shownCount;
}

QString OrvexApplication::lastMessage()
{
    return shownLast;
}

void OrvexApplication::message(const QString& caption, const QString& text, bool error, bool wait)
{
    ++shownCount;
    shownLast = text;
    if (!interactive()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return;
    }
    const auto icon = error ? QMessageBox::Critical : QMessageBox::Warning;
    if (wait) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok);
        box.exec();
        return;
    }
    // Not exec(): a handler must not run an event loop of its own.
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void OrvexApplication::showError(const QString& message)
{
    OrvexApplication::message(QApplication::applicationName(), message, true, false);
}

QString OrvexApplication::escapedText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TableError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QString();
    }
}

void OrvexApplication::showEscaped(std::exception_ptr error)
{
    showError(escapedText(error));
}

bool OrvexApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace orvex
