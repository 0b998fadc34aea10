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
};

std::deque<Question> waiting;
int askedCount = 0;

void run(const Asker::Continuation& f)
{
    if (f)
        OrvexApplication::guard(f);
}

} // namespace

void Asker::ask(
    QWidget* parent, const QString& text, Continuation yes, Continuation no, const QString& caption)
{
    ++askedCount;
    if (!OrvexApplication::interactive()) {
        waiting.push_back({text, caption, std::move(yes), std::move(no)});
        return;
    }
    auto* box = new QMessageBox(
        QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished,
        [yes = std::move(yes), no = std::move(no)](int result) {
            run(result == QMessageBox::Yes ? yes : no);
        });
    box->open();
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

void Asker::answer(bool yes)
{
    if (waiting.empty())
        return;
    Question q = std::move(waiting.front());
    waiting.pop_front();
    run(yes ? q.yes : q.no);
}

void Asker::clear()
{
    waiting.clear();
}

int Asker::asked()
{
    return askedCount;
}

} // namespace orvex
