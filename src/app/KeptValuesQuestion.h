#pragma once

#include <QObject>

class QWidget;

namespace orvex {

class OperatorDialogs;
class Table;

// After a post that another station's change refused (a shared server base), the operator sees
// the refusal and each field both ways in one window (ConflictDialog) and picks what is stored;
// nothing else shows that refusal. The window opens over the one he works in, through the
// operator's dialogs (a --batch run writes the refusal out).
class KeptValuesQuestion : public QObject
{
    Q_OBJECT
public:
    KeptValuesQuestion(Table& table, QWidget* window, OperatorDialogs& dialogs);
    ~KeptValuesQuestion() override;

private:
    void ask();

    Table& m_table;
    QWidget* m_window;
    OperatorDialogs& m_dialogs;
};

} // namespace orvex
