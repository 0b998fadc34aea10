// orvex-backup [--base DIR] [--to DIR] [--restore DIR]: without an option, today's copy of the
// base into backup/ beside it (at most one a day) with the rotation of the older ones; --to DIR
// a copy into DIR; --restore DIR checks the copy in DIR and puts it in the base's place, the
// current base kept in base/replaced-YYYYMMDD-HHMMSS. Exit 0: done. Exit 1: a failure part-way
// (a full disk, a folder that cannot be written), leaving the base as it was. Exit 2: refused:
// bad arguments, no base, a damaged copy or not a base, a terminal holding the base.
#include "BaseCopy.h"
#include "BaseLocation.h"
#include "BaseLock.h"
#include "BaseRestore.h"
#include "DailyBackup.h"
#include "TableError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace orvex;

namespace {

const char* const Usage
    = "Использование: orvex-backup [--base ПАПКА] [--to ПАПКА | --restore ПАПКА]\n"
      "  без --to и --restore: копия базы за сегодня в backup/ рядом с базой (не больше одной\n"
      "    в день); остаются 7 последних копий и по одной за каждую из 4 недель до них\n"
      "  --base ПАПКА     папка базы (по умолчанию ./base)\n"
      "  --to ПАПКА       копия в ПАПКУ (новую или пустую)\n"
      "  --restore ПАПКА  проверить копию и поставить ее на место базы; текущая база\n"
      "                   откладывается в base/replaced-ГГГГММДД-ЧЧММСС\n"
      "Коды выхода: 0 сделано, 1 сбой (база не изменена), 2 отказ: неверные аргументы, нет\n"
      "базы, копия повреждена или это не база, база открыта терминалом.\n"
      "Серверную базу копируют pg_dump и orvex-base-copy.\n"
      "usage: orvex-backup [--base DIR] [--to DIR | --restore DIR]\n"
      "  no option: today's copy into backup/ beside the base, with rotation; --to DIR: a copy\n"
      "  into DIR (new or empty); --restore DIR: check the copy and restore it.\n"
      "  exit 0 done, 1 failure (base unchanged), 2 refused\n";

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool hasTables(const QString& dir)
{
    return QFileInfo(dir).isDir() && QFileInfo::exists(QDir(dir).filePath("ot_klient.DB"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    err << BaseLocation::hideInArguments(argc, argv);
    QString base = QStringLiteral("base");
    QString to;
    QString restore;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            out << Usage;
            return 0;
        }
        QString* value = option == QLatin1String("--base") ? &base
            : option == QLatin1String("--to")              ? &to
            : option == QLatin1String("--restore")         ? &restore
                                                           : nullptr;
        if (!value || args.isEmpty() || args.first().isEmpty()) {
            err << Usage;
            return 2;
        }
        *value = args.takeFirst();
    }
    // A server keeps its own copies: this tool copies the files of a folder base.
    for (const QString& place : {base, to, restore}) {
        if (BaseLocation::isServer(place)) {
            err << QStringLiteral("База на сервере, %1: ее копию делает pg_dump (см. README) или "
                                  "orvex-base-copy URI ПАПКА; orvex-backup копирует папку базы.\n"
                                  "(a server base: use pg_dump or orvex-base-copy URI DIR)\n")
                       .arg(BaseLocation::shown(place));
            return 2;
        }
    }
    if (!to.isEmpty() && !restore.isEmpty()) {
        err << QStringLiteral(
            "Ключи --to и --restore вместе не бывают (--to and --restore exclude each other)\n")
            << Usage;
        return 2;
    }

    if (!restore.isEmpty()) {
        const CopyCheck check = BaseCopy::checkCopy(restore);
        if (!check.problem.isEmpty()) {
            err << QStringLiteral("Копия %1 не подходит, база не изменена: %2\n"
                                  "(the copy is refused: damaged or not a base)\n")
                       .arg(shown(restore), check.problem);
            return 2;
        }
        // Held until the end: no terminal starts on the base while it is swapped.
        BaseLock lock(base);
        if (lock.status() == BaseLock::Status::Busy) {
            err << QStringLiteral("База %1 открыта терминалом: восстанавливайте из меню "
                                  "«Настройки» или закройте терминал.\n"
                                  "(a running terminal holds the base)\n")
                       .arg(shown(base));
            return 2;
        }
        QString staged;
        try {
            staged = BaseRestore::stage(restore, base);
            const QString replaced
                = BaseRestore::swapIn(staged, base, QDateTime::currentDateTime());
            out << QStringLiteral("база %1 восстановлена из копии %2 (клиентов: %3, эталонов: "
                                  "%4); прежняя база: %5\n(restored; the former base is kept)\n")
                       .arg(shown(base), shown(restore))
                       .arg(check.clients)
                       .arg(check.etalons)
                       .arg(shown(replaced));
            return 0;
        } catch (const TableError& e) {
            BaseRestore::discard(staged);
            err << QStringLiteral("Восстановить базу не удалось, база не изменена:\n%1\n"
                                  "(restore failed; the base is unchanged)\n")
                       .arg(e.message());
            return 1;
        }
    }

    if (!hasTables(base)) {
        err << QStringLiteral("Базы нет: %1 (no base there)\n").arg(shown(base));
        return 2;
    }
    if (!to.isEmpty()) {
        const QFileInfo target(to);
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
    const QDate today = QDate::currentDate();
    if (!DailyBackup::due(base, today)) {
        out << QStringLiteral("копия за сегодня уже есть: %1 (today's copy exists)\n")
                   .arg(shown(QDir(DailyBackup::folderBeside(base))
                                  .filePath(today.toString(QStringLiteral("yyyy-MM-dd")))));
        return 0;
    }
    try {
        const DailyBackup::Outcome outcome = DailyBackup::run(base, today);
        out << QStringLiteral("копия базы: %1 (copy made)\n").arg(shown(outcome.copy));
        for (const QString& removed : outcome.removed)
            out << QStringLiteral("удалена старая копия: %1 (old copy removed)\n")
                       .arg(shown(removed));
    } catch (const TableError& e) {
        err << QStringLiteral("Копия не сделана, ничего не осталось:\n%1\n(copy failed)\n")
                   .arg(e.message());
        return 1;
    }
    return 0;
}
