#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QToolButton;

namespace orvex {

class Table;

// The navigator of a table: first, prior, next, last, insert, delete, post, cancel (any subset,
// in this order, each with its hint). Buttons are enabled as the table allows (no moving before
// the first record, post and cancel only while editing). Delete asks "Удалить запись?" through
// the Asker and deletes on Yes.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Post, Cancel, ButtonCount };

    DBNavigator(Table& table, const std::vector<Button>& shown,
        const std::array<QString, ButtonCount>& hints, QWidget* parent = nullptr);

    QToolButton* button(Button b) const { return m_buttons[b]; }
    // Runs what a click on the button does (the tests' click).
    void click(Button b);
    // Re-reads the table's state into the buttons' enabled flags.
    void refresh();
    // The delete question naming the current record; "Удалить запись?" when not set.
    std::function<QString()> deleteQuestion;

private:
    void run(Button b);

    Table& m_table;
    std::array<QToolButton*, ButtonCount> m_buttons {};
};

} // namespace orvex
