#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace orvex {

class OperatorDialogs;
class Table;

// After a post that another station's change refused (a shared server base), the operator is
// asked whether to put what he typed back into the record: Yes puts it there in edit state, to
// be checked against the other station's values and stored; No leaves the other station's.
class KeptValuesQuestion : public QObject
{
    Q_OBJECT
public:
    KeptValuesQuestion(Table& table, QWidget* window, OperatorDialogs& dialogs);

    // The question for the fields kept, by their names.
    static QString questionText(const QStringList& fields, bool deleted);

private:
    void ask();

    Table& m_table;
    QWidget* m_window;
    OperatorDialogs& m_dialogs;
};

} // namespace orvex
