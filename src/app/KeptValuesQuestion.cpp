#include "KeptValuesQuestion.h"

#include "ConflictDialog.h"
#include "OrvexApplication.h"
#include "Table.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace orvex {

KeptValuesQuestion::KeptValuesQuestion(Table& table, QWidget* window)
    : QObject(window)
    , m_table(table)
    , m_window(window)
{
    table.setConflictsAsked(true);
    // Opened once the post that failed has unwound.
    connect(&table, &Table::postRefused, this, [this] {
        QTimer::singleShot(0, this, [this] { OrvexApplication::guard([this] { ask(); }); });
    });
}

KeptValuesQuestion::~KeptValuesQuestion()
{
    m_table.setConflictsAsked(false);
}

void KeptValuesQuestion::ask()
{
    if (!m_table.isActive() || m_table.keptValues().empty())
        return;
    // A second refusal replaces the first question: only the last kept values are there.
    if (m_dialog)
        m_dialog->close();
    QWidget* over = QApplication::activeWindow() ? QApplication::activeWindow() : m_window;
    m_dialog = new ConflictDialog(m_table, over);
    m_dialog->open();
}

} // namespace orvex
