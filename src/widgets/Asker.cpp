/*
 * Puts a yes/no question into a message box or, when the application is not interactive, at the
 * back of a queue that answer() takes from the front. Both ways end in run() with the continuation
 * chosen. The queue and the counter belong to the whole process, so they outlast any widget that
 * asked. Warnings skip all this and go to OrvexApplication::message.
 */
#include "Asker.h"

#include "OrvexApplication.h"

#include <QMessageBox>

#include <deque>

namespace orvex {

namespace {

struct Question
{
    QString text;
    QString caption;
    Asker::Continuation yes;
    Asker::Continuation no;
    bool defaultNo = false;
};

std::deque<Question> waiting;
int askedCount = 0;

// askDelete passes no No branch, and calling an empty std::function would throw, hence the test.
void run(const Asker::Continuation& f)
{
    if (f)
        OrvexApplication::guard(f);
}

} // namespace

namespace {

void open(QWidget* parent, const QString& text, Asker::Continuation yes, Asker::Continuation no,
    const QString& caption, bool defaultNo)
{
    ++askedCount;
    if (!OrvexApplication::interactive()) {
        waiting.push_back({text, caption, std::move(yes), std::move(no), defaultNo});
        return;
    }
    auto* box = new QMessageBox(
        QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    // Without a parent there is no window to be modal to, so the whole application is held.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        box, &QMessageBox::finished, [yes = std::move(yes), no = std::move(no)](int result) {
            run(result == QMessageBox::Yes ? yes : no);
        });
    box->open();
}

} // namespace

void Asker::ask(
    QWidget* parent, const QString& text, Continuation yes, Continuation no, const QString& caption)
{
    open(parent, text, std::move(yes), std::move(no), caption, false);
}

void Asker::askDelete(QWidget* parent, const QString& text, Continuation yes)
{
    open(parent, text, std::move(yes), {}, defaultCaption(), true);
}

void Asker::warn(const QString& text, const QString& caption)
{
    OrvexApplication::message(caption, text, false);
}

bool Asker::pending()
{
    return !waiting.empty();
}

QString Asker::pendingText()
{
    return waiting.empty() ? QString() : waiting.front().text;
}

QString Asker::pendingCaption()
{
    return waiting.empty() ? QString() : waiting.front().caption;
}

bool Asker::pendingDefaultsToNo()
{
    return !waiting.empty() && waiting.front().defaultNo;
}

void Asker::answer(bool yes)
{
    if (waiting.empty())
        return;
    // Taken off the queue before it runs, since the continuation may ask again: with A and B
    // waiting, a C asked by A's answer leaves B, C.
    Question q = std::move(waiting.front());
    waiting.pop_front();
    run(yes ? q.yes : q.no);
}

void Asker::clear()
{
    // The count of asked() is not reset.
    waiting.clear();
}

int Asker::asked()
{
    return askedCount;
}

} // namespace orvex
