#pragma once

#include "backup/BackupWorker.h"
#include "widgets/OperatorDialogs.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace orvex {

class Tables;

// The copies of the base the terminal makes: today's at the close, one now into a folder the
// operator picks («Резервная копия базы...»), and a copy put back in the base's place
// («Восстановить из копии...»). Copies and checks run on the worker's thread; the GUI thread
// only asks, answers and swaps the files (renames) with the tables closed.
class BackupCommands : public QObject
{
    Q_OBJECT
public:
    // What the window holding the tables does around a copy: store what was typed and not
    // posted (before a copy now), and put another base in place with the tables closed (a
    // restore; the step runs on the closed base folder).
    struct BaseSteps
    {
        std::function<void()> postEdits;
        std::function<void(const std::function<void()>& swap)> reopen;
    };
    // `window` is where the questions and folder choices stand.
    BackupCommands(QWidget& window, BaseSteps steps, Tables& tables, OperatorDialogs& dialogs,
        QObject* parent = nullptr);

    // The clock that dates the copies (a test gives its own days).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    BackupWorker& worker() { return m_worker; }
    QString baseLocation() const;

    void BackupBaseClick();
    void RestoreBaseClick();
    // After FormClose: waits for a copy still being made (its outcome is said as usual), then
    // makes today's copy into backup/ if there is none yet; `done` runs once that is over. A
    // failed copy is said once and `done` runs when the operator has read it.
    void atClose(std::function<void()> done);
    bool closing() const { return bool(m_closeDone); }

signals:
    // A copy or a restore is over (its outcome said); the close's copy included.
    void jobFinished();

private:
    // The folder name of a copy made now into a folder the operator picked.
    QString copyName() const;
    void copyInto(const QString& folder);
    void checkForRestore(const QString& copy);
    void askRestore(const QString& copy, int clients, int etalons, bool hasManifest);
    void restore(const QString& copy);
    void swapIn(const QString& copy, const QString& staged);
    // A command while a copy is being made: said, and nothing happens.
    bool refusedWhileBusy();
    // A command on a server base: the copies are the server's tools' work; said, nothing done.
    bool refusedOnServer();
    void continueClose();
    void finishClose();

    QWidget& m_window;
    BaseSteps m_steps;
    Tables& m_tables;
    OperatorDialogs& m_dialogs;
    BackupWorker m_worker;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    std::function<void()> m_closeDone;
    bool m_closeCopyStarted = false;
};

} // namespace orvex
