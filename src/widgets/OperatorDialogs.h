#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace orvex {

class Table;

// What the program says to the operator and asks him. Questions never block: the handler that
// asks returns at once, and the answer runs its continuation later inside the error boundary, so
// the stand's reports keep flowing while a question is open. Objects that ask or tell are given
// one of these; the screen's, the batch run's and the tests' differ only here.
class OperatorDialogs
{
public:
    using Continuation = std::function<void()>;
    using FolderChosen = std::function<void(const QString& folder)>;

    static QString defaultCaption() { return QStringLiteral("Внимание!"); }
    // The program's name as the operator knows it (its window's title).
    static QString programName() { return QStringLiteral("Orvex Terminal"); }

    virtual ~OperatorDialogs() = default;

    // A Yes/No question over `parent` (its window waits; without one, the program's windows
    // do). Yes runs `yes`, No runs `no` when given; closing the box counts as No.
    virtual void ask(QWidget* parent, const QString& text, Continuation yes, Continuation no = {},
        const QString& caption = defaultCaption())
        = 0;
    // A warning over `parent` that offers to do something about it: the button `action` (the
    // default) runs `accepted` later, inside the error boundary; `decline` or closing the box
    // runs nothing. Where nobody can press a button it is a warning, and nothing runs.
    virtual void offer(QWidget* parent, const QString& caption, const QString& text,
        const QString& action, const QString& decline, Continuation accepted);
    // A question about deleting something: Enter or a careless key answers No.
    virtual void askDelete(QWidget* parent, const QString& text, Continuation yes) = 0;
    // The operator picks a folder over `parent`, starting in `start`; `chosen` runs later with
    // its path, inside the error boundary. Nothing runs when he cancels.
    virtual void chooseFolder(
        QWidget* parent, const QString& caption, const QString& start, FolderChosen chosen)
        = 0;
    // A box with one OK button; a warning unless `error`. Never blocks.
    virtual void message(const QString& caption, const QString& text, bool error) = 0;
    // The same, waiting for OK: only where no handler runs (start-up before the event loop).
    virtual void messageAndWait(const QString& caption, const QString& text, bool error) = 0;
    // What the operator asked for is done (a copy made, a base restored or converted): a box
    // with an information icon and OK under the program's name. Never blocks.
    virtual void inform(const QString& text) { message(programName(), text, false); }
    // An error after which the program cannot go on, over `parent`; `closed` runs once the
    // operator has read it. Never blocks: the caller may be a report handler.
    virtual void fatal(
        QWidget* parent, const QString& caption, const QString& text, Continuation closed)
        = 0;

    // A post of `table` that another station's change refused: the refusal and what to store
    // of the kept values, over `parent` (ConflictDialog, window-modal, never executed).
    virtual void resolveConflict(QWidget* parent, Table& table);

    // A warning, caption "Внимание!" unless given.
    void warn(const QString& text, const QString& caption = defaultCaption())
    {
        message(caption, text, false);
    }
    // An error of the table layer (or any other escaped error), under the program's name.
    void showError(const QString& text);
};

} // namespace orvex
