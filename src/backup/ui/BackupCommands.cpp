/*
 * Drives the operator's copy and restore commands and the copy made while the program closes. A
 * job runs on the worker and ends in a callback with an error text, empty on success, which
 * decides what is said or started next. A restore is a chain of these: check the chosen copy, ask,
 * stage it, swap it in. m_closeDone is the state they share: once it is set, the callbacks turn to
 * the close instead of going on with their command. Since folder choices and questions are
 * answered through callbacks too, the busy test is repeated before a new job.
 */
#include "backup/ui/BackupCommands.h"

#include "backup/BaseCopy.h"
#include "backup/BaseRestore.h"
#include "backup/DailyBackup.h"
#include "base/BaseCapabilities.h"
#include "base/BaseSwap.h"
#include "base/Tables.h"
#include "widgets/OrvexApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace orvex {

namespace {

QString shown(const QString& path)
{
    // cleanPath() resolves the ".." that a relative step leaves in a path: /data/base/../backup is
    // shown as /data/backup.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QString programName()
{
    return QCoreApplication::applicationName();
}

} // namespace

BackupCommands::BackupCommands(
    QWidget& window, BaseSteps steps, Tables& tables, OperatorDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_steps(std::move(steps))
    , m_tables(tables)
    , m_dialogs(dialogs)
{
}

QString BackupCommands::baseLocation() const
{
    return m_tables.baseLocation();
}

QString BackupCommands::copyName() const
{
    // The time goes down to the second, so copies made on one day into the same folder get
    // different names, and the names sort by time.
    return QStringLiteral("orvex-base-") + m_now().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

bool BackupCommands::refusedWhileBusy()
{
    // True means the operator has been told and the caller must return at once; false leaves the
    // way open for a new job.
    if (!m_worker.busy())
        return false;
    m_dialogs.warn(QStringLiteral(
        "Копия базы еще делается или проверяется. Дождитесь ее окончания и повторите."));
    return true;
}

bool BackupCommands::refusedOnServer()
{
    const BaseCapabilities base = m_tables.capabilities();
    if (base.hasTableFolder())
        return false;
    m_dialogs.warn(QStringLiteral(
        "База этого терминала на сервере (%1): эта команда копирует только папку базы.\n"
        "Копию базы на сервере делает pg_dump (возвращает pg_restore) или orvex-base-copy URI "
        "ПАПКА, см. справку. Ничего не изменено.")
                       .arg(base.shown()));
    return true;
}

void BackupCommands::BackupBaseClick()
{
    // The server test stands first because what follows treats baseLocation() as a folder path,
    // which a server base does not have.
    if (refusedOnServer() || refusedWhileBusy())
        return;
    const QString daily = DailyBackup::folderBeside(baseLocation());
    const QString start = QFileInfo(daily).isDir() ? daily : QDir::homePath();
    // The answer may come after this object is gone; the QPointer is then null and the answer is
    // dropped.
    m_dialogs.chooseFolder(&m_window, QStringLiteral("Папка для резервной копии базы"), start,
        [self = QPointer<BackupCommands>(this)](const QString& folder) {
            if (self)
                self->copyInto(folder);
        });
}

void BackupCommands::copyInto(const QString& folder)
{
    // Asked again, because another job may have started while the folder was being chosen.
    if (refusedWhileBusy())
        return;
    // What was typed and not stored belongs in the copy; a failure to store it is said.
    m_steps.postEdits();
    // Both paths are settled here on the GUI thread and captured by value, so the copy on the
    // worker's thread reads no member of this object.
    const QString target = QDir(folder).filePath(copyName());
    const QString base = baseLocation();
    m_worker.run([base, target] { BaseCopy::copyBase(base, target); },
        [this, target](const QString& error) {
            OrvexApplication::guard([&] {
                const QString failed
                    = QStringLiteral("Резервная копия базы не сделана, ничего не записано.\n%1")
                          .arg(error);
                // A close may have begun while the copy was being made. Success is then passed
                // over in silence and the close goes on; a failure holds the close until its
                // message has been read.
                if (m_closeDone) {
                    // The window is gone: a failure is read before the program ends.
                    if (!error.isEmpty())
                        m_dialogs.fatal(
                            nullptr, programName(), failed, [this] { continueClose(); });
                    else
                        continueClose();
                } else if (error.isEmpty()) {
                    m_dialogs.inform(
                        QStringLiteral("Резервная копия базы сделана:\n%1").arg(shown(target)));
                } else {
                    m_dialogs.showError(failed);
                }
            });
            emit jobFinished();
        });
}

void BackupCommands::RestoreBaseClick()
{
    if (refusedOnServer() || refusedWhileBusy())
        return;
    // A restore puts other tables in place of the open ones, so it is not offered while the import
    // is at work on them.
    if (m_tables.TableWork.isActive()) {
        m_dialogs.warn(QStringLiteral("Идет импорт эталонов: восстановите базу после него."));
        return;
    }
    const QString daily = DailyBackup::folderBeside(baseLocation());
    // Where no daily copy has been made yet, the choice starts in the folder that holds the base.
    const QString start
        = QFileInfo(daily).isDir() ? daily : QFileInfo(baseLocation()).absolutePath();
    m_dialogs.chooseFolder(&m_window, QStringLiteral("Копия базы для восстановления"), start,
        [self = QPointer<BackupCommands>(this)](const QString& folder) {
            if (self)
                self->checkForRestore(folder);
        });
}

void BackupCommands::checkForRestore(const QString& copy)
{
    if (refusedWhileBusy())
        return;
    // Both sides are made absolute and cleaned before they are compared, so that "base/." and
    // "base" count as the same folder.
    if (QDir::cleanPath(QFileInfo(copy).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(baseLocation()).absoluteFilePath())) {
        m_dialogs.warn(QStringLiteral("Это папка самой базы, а не копия: %1").arg(shown(copy)));
        return;
    }
    // Shared by the two lambdas: the job fills it on the worker's thread and the callback reads it
    // after the job has ended.
    auto check = std::make_shared<CopyCheck>();
    m_worker.run([copy, check] { *check = BaseCopy::checkCopy(copy); },
        [this, copy, check](const QString& error) {
            OrvexApplication::guard([&] {
                if (m_closeDone) {
                    continueClose();
                    return;
                }
                // An exception from the check and a problem it found are told to the operator in
                // the same way; the exception's text goes first, since the result was then never
                // filled.
                const QString problem = error.isEmpty() ? check->problem : error;
                if (!problem.isEmpty()) {
                    m_dialogs.showError(QStringLiteral("Эта копия не подходит для "
                                                       "восстановления, база не изменена.\n"
                                                       "Папка: %1\nПричина: %2")
                                            .arg(shown(copy), problem));
                    return;
                }
                askRestore(copy, check->clients, check->etalons, check->hasManifest);
            });
            emit jobFinished();
        });
}

void BackupCommands::askRestore(const QString& copy, int clients, int etalons, bool hasManifest)
{
    // The counts of the current base are given only when both tables are open; otherwise %4 below
    // is empty and the sentence reads on without them.
    const Table& kl = m_tables.TableKl;
    const Table& et = m_tables.TableEt;
    // The whole tables, whatever list a search has left on the screen.
    const QString current = kl.isActive() && et.isActive()
        ? QStringLiteral(" (клиентов: %1, эталонов: %2)")
              .arg(kl.unfilteredCount())
              .arg(et.unfilteredCount())
        : QString();
    const QString text
        = QStringLiteral("Восстановить базу из копии?\n\nКопия: %1\n(клиентов: %2, эталонов: "
                         "%3)\n\nТекущая база%4 не удаляется: ее таблицы будут отложены в "
                         "папку\n%5\nи программа продолжит работу на копии.")
              .arg(shown(copy))
              .arg(clients)
              .arg(etalons)
              .arg(current,
                  shown(QDir(baseLocation()).filePath(QStringLiteral("replaced-ГГГГММДД-ЧЧММСС"))))
        + (hasManifest ? QString()
                       : QStringLiteral("\n\nУ копии нет контрольных сумм (ее сделала прежняя "
                                        "версия программы): таблицы проверены, но что они не "
                                        "изменились после копирования, проверить нельзя."));
    // Nothing has been written up to this point: the staging starts from this callback.
    m_dialogs.ask(&m_window, text, [self = QPointer<BackupCommands>(this), copy] {
        if (self)
            self->restore(copy);
    });
}

void BackupCommands::restore(const QString& copy)
{
    if (refusedWhileBusy())
        return;
    // Stays empty when stage() throws, so the failure branches below may hand discard() an empty
    // path.
    auto staged = std::make_shared<QString>();
    const QString base = baseLocation();
    m_worker.run([copy, base, staged] { *staged = BaseRestore::stage(copy, base); },
        [this, copy, staged](const QString& error) {
            OrvexApplication::guard([&] {
                if (m_closeDone) {
                    // Closed in the meantime: the base stays as the operator left it.
                    BaseRestore::discard(*staged);
                    continueClose();
                    return;
                }
                if (!error.isEmpty()) {
                    BaseRestore::discard(*staged);
                    m_dialogs.showError(
                        QStringLiteral("База не восстановлена, она не изменена.\n%1").arg(error));
                    return;
                }
                // Back on the GUI thread, where the tables can be closed for the renames; the slow
                // copying is already done.
                swapIn(copy, *staged);
            });
            emit jobFinished();
        });
}

void BackupCommands::swapIn(const QString& copy, const QString& staged)
{
    QString replaced;
    try {
        // The lambda runs inside reopen(), while the tables are closed. `replaced` is filled only
        // when the swap returns, and it is read only below the handlers, where nothing was thrown.
        m_steps.reopen(
            [&] { replaced = BaseRestore::swapIn(staged, baseLocation(), m_now(), copy); });
    } catch (const BaseSwap::NotUndone& e) {
        // The journal and the staged copy stay for the next start to finish with.
        m_dialogs.showError(QStringLiteral("База не восстановлена, и ее файлы вернулись на место "
                                           "не все.\n%1\nПерезапустите программу: при запуске "
                                           "она завершит замену базы или ее отмену.")
                                .arg(e.message()));
        return;
    } catch (const TableError& e) {
        // The base is as it was here, so the staged copy has no further use, unlike in the handler
        // above.
        BaseRestore::discard(staged);
        m_dialogs.showError(
            QStringLiteral("База не восстановлена, она не изменена.\n%1").arg(e.message()));
        return;
    } catch (...) {
        // An exception of another kind still has the staged copy discarded, then goes on to the
        // guard in restore()'s callback.
        BaseRestore::discard(staged);
        throw;
    }
    m_dialogs.inform(
        QStringLiteral("База восстановлена из копии:\n%1\n\nПрежняя база сохранена в папке:\n%2")
            .arg(shown(copy), shown(replaced)));
}

void BackupCommands::atClose(std::function<void()> done)
{
    // From here on closing() is true, and the callback of a job already running will call
    // continueClose() itself.
    m_closeDone = std::move(done);
    m_closeCopyStarted = false;
    // A job still running ends first; its outcome then continues the close.
    if (!m_worker.busy())
        continueClose();
}

void BackupCommands::continueClose()
{
    // Job callbacks enter here too, so the worker must no longer count as busy when it runs a
    // callback; otherwise the close would stop at this line.
    if (!m_closeDone || m_worker.busy())
        return;
    // One reading of the clock serves both due() and run(), so a close around midnight tests for
    // and makes the copy of the same day.
    const QDate today = m_now().date();
    const QString base = baseLocation();
    // The flag limits a close to one attempt: after a failed copy due() can still be true, and
    // without the flag another entry would start the copy again.
    if (m_closeCopyStarted || !DailyBackup::due(base, today)) {
        finishClose();
        return;
    }
    m_closeCopyStarted = true;
    m_worker.run([base, today] { DailyBackup::run(base, today); },
        [this](const QString& error) {
            // In this job the signal goes out first, because finishClose() hands control to
            // whoever asked for the close and nothing follows it here.
            emit jobFinished();
            if (error.isEmpty()) {
                finishClose();
                return;
            }
            m_dialogs.fatal(nullptr, programName(),
                QStringLiteral("Резервная копия базы за сегодня не сделана.\n%1\n\nБаза не "
                               "затронута: все записи сохранены в ней. Копия будет сделана "
                               "при следующем закрытии программы.")
                    .arg(error),
                [this] { finishClose(); });
        });
}

void BackupCommands::finishClose()
{
    // The function is taken out and the member cleared before the call, so closing() is already
    // false while it runs and a repeated finishClose() does nothing. The explicit reset is needed
    // because a moved-from std::function may still hold something.
    const std::function<void()> done = std::move(m_closeDone);
    m_closeDone = {};
    if (done)
        done();
}

} // namespace orvex
