// orvex-migrate-base [--base DIR] [--codepage N] [--dry-run]
// Converts the earlier version's Paradox base in DIR (default ./base) into the terminal's tables
// in place; the originals move unchanged into DIR/legacy-YYYYMMDD-HHMMSS/ with migration.txt.
// A conversion cut off (a kill, a power cut) is finished (or its undoing) before anything else.
// Exit 0: done. Exit 1: done, with findings (values that could not be read, duplicate list
// entries, a table missing from the old base). Exit 2: refused, nothing changed: bad
// arguments, no legacy tables, a damaged table, a base that cannot be written, a terminal
// running on the base.
#include "base/BaseLock.h"
#include "base/BaseSwap.h"
#include "migrate/LegacyBase.h"
#include "migrate/LegacyReport.h"
#include "store/BaseLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const Usage
    = "Использование: orvex-migrate-base [--base ПАПКА] [--codepage N] [--dry-run]\n"
      "Переносит базу прежней версии программы (таблицы Paradox) в ПАПКЕ (по умолчанию ./base)\n"
      "в таблицы этой программы там же; исходные файлы без изменений переносятся в\n"
      "ПАПКА/legacy-ГГГГММДД-ЧЧММСС/ вместе с migration.txt (как вернуть прежнюю базу).\n"
      "  --codepage N  кодовая страница текстов (866, 1251), если заголовок таблицы лжёт\n"
      "  --dry-run     всё прочитать и проверить, ничего не менять\n"
      "Коды выхода: 0 перенесено, 1 перенесено с замечаниями, 2 отказ: ничего не изменено.\n"
      "usage: orvex-migrate-base [--base DIR] [--codepage N] [--dry-run]  (default DIR: ./base)\n"
      "Converts the earlier version's Paradox base in DIR in place; the originals move to\n"
      "DIR/legacy-YYYYMMDD-HHMMSS/. Exit codes: 0 done, 1 done with findings, 2 refused.\n";

// The terminal holds this file's lock while it runs on the base; the tool does not make it.
bool terminalRuns(const QString& dir, int* fd)
{
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral(".orvex.lock")));
    *fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (*fd < 0)
        return false;
    if (::flock(*fd, LOCK_EX | LOCK_NB) == 0)
        return false; // held until the tool ends
    ::close(*fd);
    *fd = -1;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << orvex::BaseLocation::hideInArguments(argc, argv);
    if (args.size() == 1
        && (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
        out << Usage;
        return 0;
    }
    orvex::MigrationOptions options;
    QString base = QStringLiteral("base");
    bool baseGiven = false;
    bool codePageGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--dry-run") && !options.dryRun) {
            options.dryRun = true;
        } else if (a == QStringLiteral("--base") && !baseGiven && i + 1 < args.size()
            && !args[i + 1].isEmpty()) {
            base = args[++i];
            baseGiven = true;
        } else if (a == QStringLiteral("--codepage") && !codePageGiven && i + 1 < args.size()) {
            bool ok = false;
            options.codePage = args[++i].toInt(&ok);
            codePageGiven = true;
            if (!ok || options.codePage <= 0) {
                err << QStringLiteral("Кодовая страница — положительное число, например 866 или "
                                      "1251.\n(--codepage takes a number such as 866 or 1251)\n");
                return 2;
            }
        } else {
            err << Usage;
            return 2;
        }
    }
    // The earlier version's tables are files in a folder; a server base is filled from the
    // folder converted first.
    if (orvex::BaseLocation::isServer(base)) {
        err << orvex::LegacyReport::serverBase(base);
        return 2;
    }
    options.sourceDir = base;
    options.targetDir = base;

    int lock = -1;
    if (terminalRuns(base, &lock)) {
        err << QStringLiteral("С базой %1 работает программа: закройте её и повторите перенос "
                              "(ничего не изменено).\n(The terminal runs on this base; close it "
                              "first. Nothing was changed.)\n")
                   .arg(QDir::toNativeSeparators(QDir(base).absolutePath()));
        return 2;
    }
    if (!options.dryRun && orvex::BaseSwap::pending(base)) {
        // A conversion (or a restore) cut off by a kill or a power cut is finished first, under
        // the base's lock; a finished conversion is this run's work done.
        // Held already when the lock file was there; else made now.
        std::optional<orvex::BaseLock> baseLock;
        if (lock < 0)
            baseLock.emplace(base);
        if (baseLock && baseLock->status() != orvex::BaseLock::Status::Locked) {
            err << QStringLiteral("С базой %1 работает программа: закройте её и повторите "
                                  "перенос (ничего не изменено).\n(The terminal runs on this "
                                  "base; close it first. Nothing was changed.)\n")
                       .arg(QDir::toNativeSeparators(QDir(base).absolutePath()));
            return 2;
        }
        try {
            const orvex::BaseSwap::Recovery r = orvex::BaseSwap::recover(base);
            if (!r.text.isEmpty())
                out << r.text << '\n';
            if (r.outcome == orvex::BaseSwap::Recovery::Outcome::Finished
                && orvex::surveyLegacyBase(base).tables.isEmpty())
                return 0;
        } catch (const orvex::TableError& e) {
            err << QStringLiteral("Прерванная замена базы %1 не завершается:\n%2\n(an "
                                  "interrupted replacement of the base cannot be finished)\n")
                       .arg(QDir::toNativeSeparators(QDir(base).absolutePath()), e.message());
            return 2;
        }
    }
    const orvex::MigrationReport report = orvex::migrateLegacyBase(options);
    if (lock >= 0)
        ::close(lock);
    switch (report.outcome) {
    case orvex::MigrationReport::Outcome::Done:
        out << report.summary;
        return 0;
    case orvex::MigrationReport::Outcome::DoneWithFindings:
        out << report.summary;
        return 1;
    case orvex::MigrationReport::Outcome::Refused:
    case orvex::MigrationReport::Outcome::Cancelled:
        break;
    }
    err << report.summary;
    return 2;
}
