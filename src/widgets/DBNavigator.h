#pragma once

#include <QWidget>

#include <array>
#include <vector>

class QToolButton;

namespace orvex {

class OperatorDialogs;
class Table;

// What the owner of a navigator asks before its record is deleted (naming the record).
class DeleteQuestion
{
public:
    virtual ~DeleteQuestion() = default;
    virtual QString deleteQuestion() const = 0;
};

// The navigator of a table: first, prior, next, last, insert, delete, post, cancel (any subset,
// in this order, each with its hint). Buttons are enabled as the table allows (no moving before
// the first record, post and cancel only while editing). Delete asks "Удалить запись?" through
// the operator's dialogs and deletes on Yes.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Post, Cancel, ButtonCount };

    DBNavigator(Table& table, OperatorDialogs& dialogs, const std::vector<Button>& shown,
        const std::array<QString, ButtonCount>& hints, QWidget* parent = nullptr);

    QToolButton* button(Button b) const { return m_buttons[b]; }
    // Runs what a click on the button does (the tests' click).
    void click(Button b);
    // Re-reads the table's state into the buttons' enabled flags.
    void refresh();
    // Who words the delete question (not owned; it must outlive the navigator or be unset);
    // "Удалить запись?" when none.
    void setDeleteQuestion(const DeleteQuestion* question) { m_question = question; }

private:
    void run(Button b);

    Table& m_table;
    OperatorDialogs& m_dialogs;
    const DeleteQuestion* m_question = nullptr;
    std::array<QToolButton*, ButtonCount> m_buttons {};
};

} // namespace orvex
