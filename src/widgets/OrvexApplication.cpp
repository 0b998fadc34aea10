#include "widgets/OrvexApplication.h"

#include "store/TableError.h"
#include "widgets/InterfaceFont.h"
#include "widgets/OperatorDialogs.h"

#include <QLibraryInfo>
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
}

OrvexApplication::~OrvexApplication() = default;

namespace {
// Not owned; the boundary is static because Qt's signal dispatch calls guarded handlers without
// an object to ask.
OperatorDialogs* boundaryDialogs = nullptr;
} // namespace

void OrvexApplication::setDialogs(OperatorDialogs* dialogs)
{
    boundaryDialogs = dialogs;
}

OperatorDialogs* OrvexApplication::dialogs()
{
    return boundaryDialogs;
}

void OrvexApplication::showError(const QString& message)
{
    if (boundaryDialogs)
        boundaryDialogs->showError(message);
    else
        std::fprintf(
            stderr, "%s: %s\n", qPrintable(QApplication::applicationName()), qPrintable(message));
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
    try {
        std::rethrow_exception(error);
    } catch (const TableConflict& e) {
        // Its table's conflict question shows the refusal, before what it asks.
        if (e.asked())
            return;
    } catch (...) {
    }
    showError(escapedText(error));
}

bool OrvexApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace orvex
