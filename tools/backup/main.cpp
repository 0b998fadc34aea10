// orvex-backup [--base DIR] [--to DIR | --restore DIR | --verify DIR]: without an option,
// today's copy of the base into backup/ beside it (at most one a day) with the rotation of the
// older ones; --to DIR a copy into DIR; --restore DIR checks the copy in DIR and puts it in the
// base's place, the current base kept in base/replaced-YYYYMMDD-HHMMSS; --verify DIR checks a
// copy against its manifest. Before any of them a replacement of the base that was cut off is
// finished (or its undoing). Exit 0: done. Exit 1: a failure part-way (a full disk, a folder
// that cannot be written) that leaves no copy and the base as it was, unless it says otherwise;
// for --verify a copy without a manifest. Exit 2: refused: bad arguments, no base, a base that
// is not this program's, a damaged copy or not a base, a terminal holding the base.
#include "backup/BaseCopy.h"
#include "backup/BaseRestore.h"
#include "backup/DailyBackup.h"
#include "base/BaseLock.h"
#include "base/BaseSwap.h"
#include "store/BaseLocation.h"
#include "store/TableError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace orvex;

namespace {

// Printed to stdout for --help with exit code 0, and to stderr with code 2 for wrong arguments.
// The exit codes and the numbers of copies kept are plain text here, so a change in main() or in
// the rotation has to be repeated in both languages.
const char* const Usage
    = "Использование: orvex-backup [--base ПАПКА] [--to ПАПКА | --restore ПАПКА | --verify "
      "ПАПКА]\n"
      "  без --to и --restore: копия базы за сегодня в backup/ рядом с базой (не больше одной\n"
      "    в день); остаются 7 последних копий и по одной за каждую из 4 недель до них\n"
      "  --base ПАПКА     папка базы (по умолчанию ./base)\n"
      "  --to ПАПКА       копия в ПАПКУ (новую или пустую)\n"
      "  --restore ПАПКА  проверить копию и поставить ее на место базы; текущая база\n"
      "                   откладывается в base/replaced-ГГГГММДД-ЧЧММСС\n"
      "  --verify ПАПКА   проверить копию: таблицы и контрольные суммы (manifest.sha256)\n"
      "Коды выхода: 0 сделано, 1 сбой (копии нет, база не изменена, если не сказано иначе;\n"
      "у --verify: копия без контрольных сумм), 2 отказ: неверные аргументы, нет базы, база\n"
      "не этой программы, копия повреждена или это не база, база открыта терминалом.\n"
      "Серверную базу копируют pg_dump и orvex-base-copy.\n"
      "usage: orvex-backup [--base DIR] [--to DIR | --restore DIR | --verify DIR]\n"
      "  no option: today's copy into backup/ beside the base, with rotation; --to DIR: a copy\n"
      "  into DIR (new or empty); --restore DIR: check the copy and restore it; --verify DIR:\n"
      "  check a copy and its checksums.\n"
      "  exit 0 done, 1 failure (no copy, base unchanged unless said; --verify: no manifest),\n"
      "  2 refused\n";

// For folders only: a relative path is made absolute, so that the default "base" is reported with
// the place it was looked for. Started in /srv, it prints /srv/base. The address of a server goes
// through BaseLocation::shown() instead.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Finishes (or undoes) what a cut-off restore or conversion left; with the lock held, which a
// running terminal has (it recovered at its start). False: it could not, said.
bool recovered(const QString& base, BaseLock& lock, QTextStream& out, QTextStream& err)
{
    // True here means "carry on", not "recovered". A plain copy therefore goes ahead beside a
    // running terminal, while the restore branch has already turned a busy base away before
    // calling this.
    if (lock.status() != BaseLock::Status::Locked)
        return true;
    try {
        // An empty text means that there is nothing to report, so an ordinary run prints no line
        // about recovery.
        const BaseSwap::Recovery r = BaseSwap::recover(base);
        if (!r.text.isEmpty())
            out << r.text << '\n';
        return true;
    } catch (const TableError& e) {
        err << QStringLiteral("Прерванная замена базы %1 не завершается:\n%2\n(an interrupted "
                              "replacement of the base cannot be finished)\n")
                   .arg(shown(base), e.message());
        return false;
    }
}

// Returns the exit code of the program: 2 for a damaged copy, 1 for a sound one without a
// manifest, 0 for a whole one. The problem is tested first, so a copy that is both damaged and
// without a manifest gives 2.
int verify(const QString& copy, QTextStream& out, QTextStream& err)
{
    const CopyCheck check = BaseCopy::checkCopy(copy);
    if (!check.problem.isEmpty()) {
        err << QStringLiteral("Копия %1 повреждена или это не копия базы: %2\n(the copy is "
                              "damaged or not a base)\n")
                   .arg(shown(copy), check.problem);
        return 2;
    }
    if (!check.hasManifest) {
        err << QStringLiteral("Копия %1: таблицы целы (клиентов: %2, эталонов: %3), но "
                              "контрольных сумм нет (копия прежней версии программы): что она "
                              "не изменилась после копирования, проверить нельзя.\n(the tables "
                              "are sound; no manifest to check them against)\n")
                   .arg(shown(copy))
                   .arg(check.clients)
                   .arg(check.etalons);
        return 1;
    }
    out << QStringLiteral("копия %1 цела: таблицы и контрольные суммы совпадают (клиентов: %2, "
                          "эталонов: %3) (the copy is whole)\n")
               .arg(shown(copy))
               .arg(check.clients)
               .arg(check.etalons);
    return 0;
}

// A missing manifest does not stop a restore: the tables have passed checkCopy(), so the operator
// is warned and the restore goes on. The same copy under --verify ends with exit code 1.
QString noManifestWarning()
{
    return QStringLiteral("Внимание: у копии нет контрольных сумм (ее сделала прежняя версия "
                          "программы); таблицы проверены, но что их байты не изменились после "
                          "копирования, проверить нельзя.\n(warning: a copy without a manifest; "
                          "its tables were checked)\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    // The arguments are copied into `args` before argv is handed over, so the parsing below does
    // not depend on what this call does to argv.
    err << BaseLocation::hideInArguments(argc, argv);
    QString base = QStringLiteral("base");
    QString to;
    QString restore;
    QString check;
    // Each round takes an option and then its value. The value is not examined, so in "--base --to
    // X" the base becomes "--to" and X is refused as an unknown option. An option given twice
    // keeps its last value.
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            out << Usage;
            return 0;
        }
        // Points at the variable that the option fills; null stands for an unknown option.
        QString* value = option == QLatin1String("--base") ? &base
            : option == QLatin1String("--to")              ? &to
            : option == QLatin1String("--restore")         ? &restore
            : option == QLatin1String("--verify")          ? &check
                                                           : nullptr;
        // An empty value is refused along with a missing one, because further down an empty string
        // means that the option was not given: `--to ""` would otherwise pass for a run without
        // options and make the daily copy.
        if (!value || args.isEmpty() || args.first().isEmpty()) {
            err << Usage;
            return 2;
        }
        *value = args.takeFirst();
    }
    // A server keeps its own copies: this tool copies the files of a folder base.
    for (const QString& place : {base, to, restore, check}) {
        // All four places are tested, so a server address is refused as a source or a target too,
        // before anything treats it as a folder path.
        if (BaseLocation::isServer(place)) {
            err << QStringLiteral("База на сервере, %1: ее копию делает pg_dump (см. README) или "
                                  "orvex-base-copy URI ПАПКА; orvex-backup копирует папку базы.\n"
                                  "(a server base: use pg_dump or orvex-base-copy URI DIR)\n")
                       .arg(BaseLocation::shown(place));
            return 2;
        }
    }
    // Counts the options given, each as 0 or 1: "--to A --verify B" makes 2 and is refused. --base
    // is left out of the sum because it goes with any of them.
    if (int(!to.isEmpty()) + int(!restore.isEmpty()) + int(!check.isEmpty()) > 1) {
        err << QStringLiteral("Ключи --to, --restore и --verify вместе не бывают (--to, --restore "
                              "and --verify exclude each other)\n")
            << Usage;
        return 2;
    }
    // Reads the copy alone: it returns before any lock is taken, so a terminal running on the base
    // does not hinder it.
    if (!check.isEmpty())
        return verify(check, out, err);

    if (!restore.isEmpty()) {
        // The copy is checked before the base is locked or recovered, so a bad copy is refused
        // with the base untouched.
        const CopyCheck copy = BaseCopy::checkCopy(restore);
        if (!copy.problem.isEmpty()) {
            err << QStringLiteral("Копия %1 не подходит, база не изменена: %2\n"
                                  "(the copy is refused: damaged or not a base)\n")
                       .arg(shown(restore), copy.problem);
            return 2;
        }
        // Held until the end: no terminal starts on the base while it is swapped.
        BaseLock lock(base);
        // Only Busy is refused here. With any other status the restore goes on, and recovered()
        // acts only if the lock is really held.
        if (lock.status() == BaseLock::Status::Busy) {
            err << QStringLiteral("База %1 открыта терминалом: восстанавливайте из меню "
                                  "«Настройки» или закройте терминал.\n"
                                  "(a running terminal holds the base)\n")
                       .arg(shown(base));
            return 2;
        }
        // An earlier replacement that was cut off has to be settled before a new one starts; if it
        // cannot be, nothing is staged and the exit code is 1.
        if (!recovered(base, lock, out, err))
            return 1;
        if (!copy.hasManifest)
            err << noManifestWarning();
        // Declared outside the try block so that the handler below can discard the staged copy. It
        // is still empty there when stage() itself threw.
        QString staged;
        try {
            // Two steps keep the risky part short: the copy is staged first, and only swapIn()
            // replaces the base. A failure while staging leaves the base as it was.
            staged = BaseRestore::stage(restore, base);
            const QString replaced
                = BaseRestore::swapIn(staged, base, QDateTime::currentDateTime(), restore);
            out << QStringLiteral("база %1 восстановлена из копии %2 (клиентов: %3, эталонов: "
                                  "%4); прежняя база: %5\n(restored; the former base is kept)\n")
                       .arg(shown(base), shown(restore))
                       .arg(copy.clients)
                       .arg(copy.etalons)
                       .arg(shown(replaced));
            return 0;
        } catch (const BaseSwap::NotUndone& e) {
            // This handler stands ahead of the one for TableError because the outcome differs: the
            // base is half changed. The staged copy is not discarded here, since the next run has
            // to finish or undo the swap, which it does through recovered().
            err << QStringLiteral("Восстановить базу не удалось, и база изменена не полностью:\n"
                                  "%1\nСледующий запуск orvex-backup или терминала завершит "
                                  "замену или ее отмену.\n(restore failed part-way; the next run "
                                  "finishes it)\n")
                       .arg(e.message());
            return 1;
        } catch (const TableError& e) {
            // The base is as before, so the staged copy is the only thing to clear away.
            BaseRestore::discard(staged);
            err << QStringLiteral("Восстановить базу не удалось, база не изменена:\n%1\n"
                                  "(restore failed; the base is unchanged)\n")
                       .arg(e.message());
            return 1;
        }
    }

    {
        // Released before the copy: a terminal may start meanwhile.
        BaseLock lock(base);
        // Both the copy made by --to and the daily one pass through here, so an unfinished
        // replacement is settled before the base is read.
        if (!recovered(base, lock, out, err))
            return 1;
    }
    // Taken once and passed on, so the check, the copy and the rotation agree on the day even if
    // the run crosses midnight.
    const QDate today = QDate::currentDate();
    // NoBase and NotOurs are refused for both kinds of copy. Made is looked at only after the --to
    // branch, so --to makes its copy even when today's daily one exists.
    const DailyBackup::State state = DailyBackup::state(base, today);
    if (state == DailyBackup::State::NoBase) {
        err << QStringLiteral("Базы нет: %1 (no base there)\n").arg(shown(base));
        return 2;
    }
    if (state == DailyBackup::State::NotOurs) {
        // foreign() supplies the list behind the refusal, printed one entry to a line.
        err << QStringLiteral("В папке %1 таблицы не этой программы, копия не сделана:\n%2\n"
                              "(not this program's tables: no copy made)\n")
                   .arg(shown(base), DailyBackup::foreign(base).join(u'\n'));
        return 2;
    }
    if (!to.isEmpty()) {
        const QFileInfo target(to);
        // A missing target or an empty folder is accepted; a plain file is refused, and so is a
        // folder with nothing but a hidden file in it. NoDotAndDotDot is needed because the
        // entries "." and ".." would make every folder look occupied.
        if (target.exists()
            && (!target.isDir()
                || !QDir(to).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))) {
            err << QStringLiteral("Папка %1 уже есть и не пуста: копия не кладется поверх.\n"
                                  "(the target exists and is not empty)\n")
                       .arg(shown(to));
            return 2;
        }
        try {
            BaseCopy::copyBase(base, to);
        } catch (const TableError& e) {
            err << QStringLiteral("Копия не сделана, ничего не осталось:\n%1\n(copy failed)\n")
                       .arg(e.message());
            return 1;
        }
        out << QStringLiteral("копия базы: %1 (copy made)\n").arg(shown(to));
        return 0;
    }
    // Reports what the rotation did, for a fresh copy and for a day that already has one. A copy
    // newer than today brings a clock warning on stderr but does not change the exit code; the
    // removed copies are listed on stdout.
    const auto said = [&](const DailyBackup::Outcome& outcome) {
        if (outcome.newerCopy)
            err << DailyBackup::clockBehindText(today, *outcome.newerCopy) << '\n';
        for (const QString& removed : outcome.removed)
            out << QStringLiteral("удалена старая копия: %1 (old copy removed)\n")
                       .arg(shown(removed));
    };
    if (state == DailyBackup::State::Made) {
        // The path is put together here from the folder and the date, so the format has to match
        // the name that the daily copy is given.
        out << QStringLiteral("копия за сегодня уже есть: %1 (today's copy exists)\n")
                   .arg(shown(QDir(DailyBackup::folderBeside(base))
                                  .filePath(today.toString(QStringLiteral("yyyy-MM-dd")))));
        // Old copies are still rotated on a day whose copy exists, so a repeated run is not idle.
        said(DailyBackup::tidy(base, today));
        return 0;
    }
    try {
        // The new copy is reported before the removals, and its path comes from the outcome
        // instead of being built again.
        const DailyBackup::Outcome outcome = DailyBackup::run(base, today);
        out << QStringLiteral("копия базы: %1 (copy made)\n").arg(shown(outcome.copy));
        said(outcome);
    } catch (const TableError& e) {
        err << QStringLiteral("Копия не сделана, ничего не осталось:\n%1\n(copy failed)\n")
                   .arg(e.message());
        return 1;
    }
    return 0;
}
