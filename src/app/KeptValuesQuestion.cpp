/*
 * Turns a refused post of the table into a conflict question, asked from the event loop while the
 * table still holds kept values.
 */
#include "app/KeptValuesQuestion.h"

#include "store/Table.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace orvex {

KeptValuesQuestion::KeptValuesQuestion(Table& table, QWidget* window, OperatorDialogs& dialogs)
    : QObject(window)
    , m_table(table)
    , m_window(window)
    , m_dialogs(dialogs)
{
    table.setConflictsAsked(true);
    // Opened once the post that failed has unwound.
    connect(&table, &Table::postRefused, this, [this] {
        QTimer::singleShot(0, this, [this] { OrvexApplication::guard([this] { ask(); }); });
    });
}

KeptValuesQuestion::~KeptValuesQuestion()
{
    // The table must outlive this object, which its parent window deletes.
    m_table.setConflictsAsked(false);
}

void KeptValuesQuestion::ask()
{
    // Checked when the timer fires: the table may have been closed since the refusal.
    if (!m_table.isActive() || m_table.keptValues().empty())
        return;
    QWidget* over = QApplication::activeWindow() ? QApplication::activeWindow() : m_window;
    m_dialogs.resolveConflict(over, m_table);
}

} // namespace orvex
