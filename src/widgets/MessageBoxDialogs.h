#pragma once

#include "widgets/OperatorDialogs.h"

namespace orvex {

// The operator's boxes on the screen. None runs an event loop of its own inside a handler: each
// is opened and answers later, except messageAndWait, which is for start-up only.
class MessageBoxDialogs : public OperatorDialogs
{
public:
    void ask(QWidget* parent, const QString& text, Continuation yes, Continuation no = {},
        const QString& caption = defaultCaption()) override;
    void askDelete(QWidget* parent, const QString& text, Continuation yes) override;
    void offer(QWidget* parent, const QString& caption, const QString& text, const QString& action,
        const QString& decline, Continuation accepted) override;
    void chooseFolder(QWidget* parent, const QString& caption, const QString& start,
        FolderChosen chosen) override;
    void message(const QString& caption, const QString& text, bool error) override;
    void inform(const QString& text) override;
    void messageAndWait(const QString& caption, const QString& text, bool error) override;
    void fatal(
        QWidget* parent, const QString& caption, const QString& text, Continuation closed) override;
};

} // namespace orvex
