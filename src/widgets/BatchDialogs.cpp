/*
 * Stands in for the operator's boxes in a scripted run by sending message texts to stderr. Calls
 * return at once, including those that would wait for a box to close. Questions and folder choices
 * drop their continuations, so not even the No branch runs.
 */
#include "widgets/BatchDialogs.h"

#include "store/Table.h"
#include "widgets/OrvexApplication.h"

#include <cstdio>

namespace orvex {

namespace {

void write(const QString& caption, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    // Flushed at once, so the line is out even if the run ends abruptly afterwards.
    std::fflush(stderr);
}

} // namespace

void BatchDialogs::ask(QWidget*, const QString&, Continuation, Continuation, const QString&)
{
}

void BatchDialogs::askDelete(QWidget*, const QString&, Continuation)
{
}

void BatchDialogs::chooseFolder(QWidget*, const QString&, const QString&, FolderChosen)
{
}

void BatchDialogs::resolveConflict(QWidget*, Table& table)
{
    message(defaultCaption(), table.conflictText(), false);
}

void BatchDialogs::message(const QString& caption, const QString& text, bool)
{
    write(caption, text);
}

void BatchDialogs::messageAndWait(const QString& caption, const QString& text, bool)
{
    write(caption, text);
}

void BatchDialogs::fatal(QWidget*, const QString& caption, const QString& text, Continuation closed)
{
    write(caption, text);
    // The continuation may be empty; it runs inside the guard like other continuations.
    if (closed)
        OrvexApplication::guard(closed);
}

} // namespace orvex
