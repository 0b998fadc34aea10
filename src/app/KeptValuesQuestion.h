#pragma once

#include "ConflictDialog.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace orvex {

class Table;

// After a post that another station's change refused (a shared server base), the operator sees
// the refusal and each field both ways in one window (ConflictDialog) and picks what is stored;
// nothing else shows that refusal. The window opens over the one he works in.
class KeptValuesQuestion : public QObject
{
    Q_OBJECT
public:
    KeptValuesQuestion(Table& table, QWidget* window);
    ~KeptValuesQuestion() override;

    // The window open now, for tests; null when none.
    ConflictDialog* dialog() const { return m_dialog; }

private:
    void ask();

    Table& m_table;
    QWidget* m_window;
    QPointer<ConflictDialog> m_dialog;
};

} // namespace orvex
