#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace orvex {

// Yes/No questions that never block: the box is window-modal and opened, the handler that asked
// returns at once, and the answer runs its continuation later inside the error boundary. The
// stand's reports keep flowing while a question is open. Without an operator (tests, scripted
// runs with ORVEX_NONINTERACTIVE) questions wait in a queue for answer().
class Asker
{
public:
    using Continuation = std::function<void()>;

    static QString defaultCaption() { return QStringLiteral("Внимание!"); }

    // Yes runs `yes`, No runs `no` (when given); closing the box counts as No.
    static void ask(QWidget* parent, const QString& text, Continuation yes, Continuation no = {},
        const QString& caption = defaultCaption());
    // A question about deleting something: Enter or a careless key answers No.
    static void askDelete(QWidget* parent, const QString& text, Continuation yes);
    // A warning with one OK button, caption "Внимание!" unless given; never blocks.
    static void warn(const QString& text, const QString& caption = defaultCaption());

    // The queue of questions waiting without an operator, oldest first.
    static bool pending();
    static QString pendingText();
    static QString pendingCaption();
    // Whether the oldest waiting question has No as its default button.
    static bool pendingDefaultsToNo();
    // Answers the oldest waiting question.
    static void answer(bool yes);
    // Drops every waiting question without running anything (a test's clean start).
    static void clear();
    // Questions asked in this run, answered or not.
    static int asked();
};

} // namespace orvex
