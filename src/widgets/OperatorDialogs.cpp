/*
 * Falls back to the plain message box for offers and errors, so an implementation that overrides
 * just the pure virtuals never runs an offer's continuation.
 */
#include "widgets/OperatorDialogs.h"

#include "widgets/ConflictDialog.h"

#include <QCoreApplication>

namespace orvex {

void OperatorDialogs::offer(QWidget*, const QString& caption, const QString& text, const QString&,
    const QString&, Continuation)
{
    message(caption, text, false);
}

void OperatorDialogs::showError(const QString& text)
{
    message(QCoreApplication::applicationName(), text, true);
}

void OperatorDialogs::resolveConflict(QWidget* parent, Table& table)
{
    (new ConflictDialog(table, parent))->open();
}

} // namespace orvex
