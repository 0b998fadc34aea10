/*
 * Shows the operator's questions and messages as Qt dialogs that open without blocking and delete
 * themselves on closing. The caller goes on at once; the answer comes later through a
 * continuation, run inside OrvexApplication::guard and skipped when empty. Only messageAndWait
 * holds its caller until the box is closed.
 */
#include "widgets/MessageBoxDialogs.h"

#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

namespace orvex {

namespace {

// Both continuations are moved into the connection, so they live as long as the box and need
// nothing from the caller's stack.
void question(QWidget* parent, const QString& text, OperatorDialogs::Continuation yes,
    OperatorDialogs::Continuation no, const QString& caption, bool defaultNo)
{
    auto* box = new QMessageBox(
        QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        box, &QMessageBox::finished, [yes = std::move(yes), no = std::move(no)](int result) {
            // Anything but Yes counts as No, including Escape or closing the window.
            const auto& then = result == QMessageBox::Yes ? yes : no;
            if (then)
                OrvexApplication::guard(then);
        });
    box->open();
}

QMessageBox::Icon iconOf(bool error)
{
    return error ? QMessageBox::Critical : QMessageBox::Warning;
}

void openBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    // Not exec(): a handler must not run an event loop of its own.
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

void MessageBoxDialogs::ask(
    QWidget* parent, const QString& text, Continuation yes, Continuation no, const QString& caption)
{
    // Enter answers Yes here, as the last argument leaves Yes the default button.
    question(parent, text, std::move(yes), std::move(no), caption, false);
}

void MessageBoxDialogs::askDelete(QWidget* parent, const QString& text, Continuation yes)
{
    // No is the default button, so a stray Enter does not delete, and declining runs nothing.
    question(parent, text, std::move(yes), {}, defaultCaption(), true);
}

void MessageBoxDialogs::offer(QWidget* parent, const QString& caption, const QString& text,
    const QString& action, const QString& decline, Continuation accepted)
{
    auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
    QPushButton* act = box->addButton(action, QMessageBox::AcceptRole);
    // Custom buttons need the escape button named, so that Escape means declining.
    box->setEscapeButton(box->addButton(decline, QMessageBox::RejectRole));
    box->setDefaultButton(act);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
        [act, accepted = std::move(accepted)](QAbstractButton* clicked) {
            // Buttons added by caption have no standard code to compare, so the accepted one is
            // known by its pointer.
            if (clicked == act && accepted)
                OrvexApplication::guard(accepted);
        });
    box->open();
}

void MessageBoxDialogs::chooseFolder(
    QWidget* parent, const QString& caption, const QString& start, FolderChosen chosen)
{
    auto* dialog = new QFileDialog(parent, caption, start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The signal comes only when a folder is accepted; cancelling calls nothing, so a caller
    // cannot wait for an answer in every case.
    QObject::connect(
        dialog, &QFileDialog::fileSelected, [chosen = std::move(chosen)](const QString& folder) {
            // The wrapper binds the folder, since guard runs a callable without arguments.
            if (chosen)
                OrvexApplication::guard([&] { chosen(folder); });
        });
    dialog->open();
}

void MessageBoxDialogs::message(const QString& caption, const QString& text, bool error)
{
    openBox(iconOf(error), caption, text);
}

void MessageBoxDialogs::inform(const QString& text)
{
    openBox(QMessageBox::Information, programName(), text);
}

void MessageBoxDialogs::messageAndWait(const QString& caption, const QString& text, bool error)
{
    // The box can live on the stack because exec returns only after it is closed.
    QMessageBox box(iconOf(error), caption, text, QMessageBox::Ok);
    box.exec();
}

void MessageBoxDialogs::fatal(
    QWidget* parent, const QString& caption, const QString& text, Continuation closed)
{
    auto* box = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box sizes itself to its text, which may be narrower than its caption: the window
    // manager would cut the caption short. Its title bar also holds the icon and buttons.
    const int captionWidth = QFontMetrics(QApplication::font()).horizontalAdvance(caption);
    // The minimum width goes to the text label inside the box, as the box takes its size from its
    // contents. A caption 200 px wide gives a label of at least 320 px.
    box->setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label { min-width: %1px; }").arg(captionWidth + 120));
    // The continuation runs however the box is closed, by OK, Escape or its title bar, so the
    // caller can put its last step there.
    QObject::connect(box, &QMessageBox::finished, [closed = std::move(closed)] {
        if (closed)
            OrvexApplication::guard(closed);
    });
    box->open();
}

} // namespace orvex
