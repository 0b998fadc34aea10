#pragma once

#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

namespace orvex::test {

// The operator of a test: questions wait in a queue, oldest first, until the test answers them;
// messages are kept in order. While it lives it is also where the error boundary shows escaped
// errors (the one it replaced comes back when it goes), so a test sees everything the operator
// would have seen in one place.
class ScriptedDialogs : public OperatorDialogs
{
public:
    struct Message
    {
        QString caption;
        QString text;
        bool error = false;
        bool information = false; // inform(): a success box
    };

    ScriptedDialogs()
        : m_before(OrvexApplication::dialogs())
    {
        OrvexApplication::setDialogs(this);
    }
    ~ScriptedDialogs() override
    {
        if (OrvexApplication::dialogs() == this)
            OrvexApplication::setDialogs(m_before);
    }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void ask(QWidget*, const QString& text, Continuation yes, Continuation no = {},
        const QString& caption = defaultCaption()) override
    {
        m_waiting.push_back({text, caption, false, std::move(yes), std::move(no)});
        ++m_asked;
    }
    void askDelete(QWidget*, const QString& text, Continuation yes) override
    {
        m_waiting.push_back({text, defaultCaption(), true, std::move(yes), {}});
        ++m_asked;
    }
    // Waits like a question: answer(true) presses `action`, answer(false) `decline`.
    void offer(QWidget*, const QString& caption, const QString& text, const QString& action,
        const QString& decline, Continuation accepted) override
    {
        m_waiting.push_back({text, caption, false, std::move(accepted), {}, {action, decline}});
        ++m_asked;
    }
    // Waits, like a question, until the test picks (answerFolder) or cancels (cancelFolder).
    void chooseFolder(
        QWidget*, const QString& caption, const QString& start, FolderChosen chosen) override
    {
        m_folders.push_back({caption, start, std::move(chosen)});
    }
    bool folderPending() const { return !m_folders.empty(); }
    QString folderCaption() const
    {
        return m_folders.empty() ? QString() : m_folders.front().caption;
    }
    QString folderStart() const { return m_folders.empty() ? QString() : m_folders.front().start; }
    // Picks `folder` in the oldest waiting choice; its continuation runs inside the boundary.
    void answerFolder(const QString& folder)
    {
        if (m_folders.empty())
            return;
        FolderQuestion q = std::move(m_folders.front());
        m_folders.pop_front();
        if (q.chosen)
            OrvexApplication::guard([&] { q.chosen(folder); });
    }
    void cancelFolder()
    {
        if (!m_folders.empty())
            m_folders.pop_front();
    }
    void message(const QString& caption, const QString& text, bool error) override
    {
        m_messages.push_back({caption, text, error});
    }
    void inform(const QString& text) override
    {
        m_messages.push_back({programName(), text, false, true});
    }
    void messageAndWait(const QString& caption, const QString& text, bool error) override
    {
        message(caption, text, error);
    }
    // Read at once: `closed` runs before this returns.
    void fatal(QWidget*, const QString& caption, const QString& text, Continuation closed) override
    {
        message(caption, text, true);
        if (closed)
            OrvexApplication::guard(closed);
    }

    bool pending() const { return !m_waiting.empty(); }
    int pendingCount() const { return int(m_waiting.size()); }
    QString pendingText() const { return m_waiting.empty() ? QString() : m_waiting.front().text; }
    QString pendingCaption() const
    {
        return m_waiting.empty() ? QString() : m_waiting.front().caption;
    }
    // The buttons of the oldest waiting offer (the action first); empty for a question.
    QStringList pendingButtons() const
    {
        return m_waiting.empty() ? QStringList() : m_waiting.front().buttons;
    }
    // Whether the oldest waiting question has No as its default button.
    bool pendingDefaultsToNo() const { return !m_waiting.empty() && m_waiting.front().defaultNo; }
    // Answers the oldest waiting question as the operator's click would: its continuation runs
    // inside the error boundary. Nothing happens when none waits.
    void answer(bool yes)
    {
        if (m_waiting.empty())
            return;
        Question q = std::move(m_waiting.front());
        m_waiting.pop_front();
        const Continuation& then = yes ? q.yes : q.no;
        if (then)
            OrvexApplication::guard(then);
    }
    // Drops every waiting question without running anything (the box closed by the program).
    void clear() { m_waiting.clear(); }
    // Questions asked so far, answered or not.
    int asked() const { return m_asked; }

    const QList<Message>& messages() const { return m_messages; }
    int messagesShown() const { return int(m_messages.size()); }
    QString lastMessage() const
    {
        return m_messages.isEmpty() ? QString() : m_messages.last().text;
    }

private:
    struct Question
    {
        QString text;
        QString caption;
        bool defaultNo = false;
        Continuation yes;
        Continuation no;
        QStringList buttons; // an offer's
    };
    struct FolderQuestion
    {
        QString caption;
        QString start;
        FolderChosen chosen;
    };
    std::deque<FolderQuestion> m_folders;
    OperatorDialogs* m_before = nullptr;
    std::deque<Question> m_waiting;
    int m_asked = 0;
    QList<Message> m_messages;
};

} // namespace orvex::test
