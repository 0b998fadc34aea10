#pragma once

#include "widgets/OperatorDialogs.h"

namespace orvex {

// A scripted run with nobody at the screen: what would be a box goes to stderr as
// "caption: text", and questions stay unanswered (nothing they guard happens).
class BatchDialogs : public OperatorDialogs
{
public:
    void ask(QWidget* parent, const QString& text, Continuation yes, Continuation no = {},
        const QString& caption = defaultCaption()) override;
    void askDelete(QWidget* parent, const QString& text, Continuation yes) override;
    // Nobody picks: nothing runs.
    void chooseFolder(QWidget* parent, const QString& caption, const QString& start,
        FolderChosen chosen) override;
    void message(const QString& caption, const QString& text, bool error) override;
    // The refusal is written out; nobody picks, the kept values stay unused.
    void resolveConflict(QWidget* parent, Table& table) override;
    void messageAndWait(const QString& caption, const QString& text, bool error) override;
    // Written out, and `closed` runs at once.
    void fatal(
        QWidget* parent, const QString& caption, const QString& text, Continuation closed) override;
};

} // namespace orvex
