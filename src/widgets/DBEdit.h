#pragma once

#include "widgets/FieldText.h"

#include <QLineEdit>

namespace orvex {

class Table;

// A one-line field bound to a field of a table, following the cursor like DBMemo.
class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    DBEdit(Table& table, const QString& field, QWidget* parent = nullptr);
    void reload();
    // A number field: only digits and one decimal separator can be typed, the value is shown
    // with a decimal comma, and an empty text stores no value.
    void setNumeric(int decimals);

private:
    void operatorEdited(const QString& text);

    FieldText m_field;
    bool m_loading = false;
    bool m_toldTooLong = false;
    bool m_numeric = false;
};

} // namespace orvex
