/*
 * Sends an error to message, captioned with the application's name.
 */
#include "OperatorDialogs.h"

#include <QCoreApplication>

namespace orvex {

void OperatorDialogs::showError(const QString& text)
{
    message(QCoreApplication::applicationName(), text, true);
}

} // namespace orvex
