// orvex-import-etalons [--base LOCATION] FILE
// Appends the etalons of FILE to the base at LOCATION (a folder, default ./base, or a server URI),
// without questions, by the code of the menu command; one the base holds already (every field the
// same) is skipped. Exit 0: done, the counts appended and skipped printed.
// Exit 2: bad arguments or a file refused (the reason printed), nothing appended. Exit 1: a failure
// after some records were appended (they stay; the count stored is printed), or a commit the
// server never answered (said so: that one etalon may be stored or not).
// On a server the terminal's time-outs hold: a server silent for about 3 s ends the import.
#include "base/Tables.h"
#include "etalons/EtalonImport.h"
#include "records/Lookups.h"
#include "store/BaseLocation.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

const char* const Usage
    = "Использование: orvex-import-etalons [--base ПАПКА_ИЛИ_АДРЕС] ФАЙЛ\n"
      "Добавляет эталоны ФАЙЛА (ot_etalon.db другой установки: SQLite или Paradox) в базу\n"
      "в ПАПКЕ (по умолчанию ./base) или на сервере (postgresql://...). Эталон, который в базе\n"
      "уже есть (все поля, кривые и фото те же), пропускается и считается в «уже были».\n"
      "Коды выхода: 0 готово, 1 сбой на середине (добавленное остаётся), 2 отказ: ничего не\n"
      "добавлено.\n"
      "Сервер, молчащий около 3 с, прерывает импорт (код 1). Если сервер не ответил на\n"
      "фиксацию, последний эталон может быть сохранён или нет: повторный импорт его не задвоит.\n"
      "Пароль сервера держат в ~/.pgpass, не в адресе: командную строку видят все (ps).\n"
      "usage: orvex-import-etalons [--base DIR_OR_URI] FILE  (default: ./base)\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << orvex::BaseLocation::hideInArguments(argc, argv);
    if (args.size() == 1
        && (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
        out << Usage;
        return 0;
    }
    const auto usage = [&] {
        err << Usage;
        return 2;
    };
    QString base = QStringLiteral("base");
    if (args.size() >= 2 && args[0] == QStringLiteral("--base")) {
        base = args[1];
        args = args.mid(2);
    }
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-')))
        return usage();
    const QString file = args[0];

    int appended = 0;
    int skipped = 0;
    const auto appendedLine = [&](int n) {
        out << QStringLiteral("%1 (appended %2, already there %3)\n")
                   .arg(orvex::EtalonImport::outcomeText(n, skipped))
                   .arg(n)
                   .arg(skipped);
    };
    try {
        orvex::Tables tables(base);
        try {
            tables.openAll();
        } catch (const orvex::TableError& e) {
            throw orvex::TableError(
                QStringLiteral("База %1 не открывается: ничего не добавлено.\n(%2)")
                    .arg(orvex::BaseLocation::shown(base), e.message()));
        }
        if (!tables.TableEt.readOnlyReason().isEmpty())
            throw orvex::TableError(
                QStringLiteral("Таблица эталонов %1 открыта только для "
                               "чтения: %2")
                    .arg(tables.TableEt.filePath(), tables.TableEt.readOnlyReason()));
        // The lists of cars and injectors grow from each posted etalon, as in the program.
        QObject::connect(&tables.TableEt, &orvex::Table::afterPost, [&tables] {
            orvex::Lookups::growFrom(tables.TableEt, tables.TableCar, QStringLiteral("Car"));
            orvex::Lookups::growFrom(tables.TableEt, tables.TableInj, QStringLiteral("Injector"));
        });
        orvex::EtalonImport::importAll(tables, file, {}, &appended, &skipped);
        tables.closeAtFormClose();
    } catch (const orvex::CommitUnanswered& e) {
        // The one case the count cannot tell: the etalon of that commit is there or not (a
        // lookup value's commit comes after its etalon is stored and counted).
        err << e.message() << '\n';
        appendedLine(appended);
        if (e.table() == QLatin1String("ot_etalon.db"))
            out << QStringLiteral("ещё один эталон, может быть, добавлен: сервер не ответил на "
                                  "фиксацию: проверьте, сохранены ли записи\n(one more may be "
                                  "stored: the server did not answer its commit)\n");
        return 1;
    } catch (const orvex::TableError& e) {
        err << e.message() << '\n';
        if (appended == 0)
            return 2;
        appendedLine(appended);
        return 1;
    }
    appendedLine(appended);
    return 0;
}
