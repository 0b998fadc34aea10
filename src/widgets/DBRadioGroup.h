#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace orvex {

class Table;

// A titled group of radio buttons bound to an integer field: button i shows value
// firstValue + i; no button is checked for a value outside the items. Choosing one edits the
// table and writes it.
class DBRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    DBRadioGroup(Table& table, const QString& field, const QString& title, const QStringList& items,
        QWidget* parent = nullptr, int firstValue = 0);
    void reload();
    int checkedValue() const; // -1 when none (firstValue - 1 when firstValue is not 0)

private:
    void operatorChose(int id);
    void check(int id);

    Table& m_table;
    QString m_field;
    QButtonGroup* m_buttons = nullptr;
    bool m_loading = false;
    bool m_writing = false;
    int m_first = 0;
};

} // namespace orvex
