// orvex-create-base [DIR | --base LOCATION]: creates the data folder DIR (default ./base) with
// the seven empty tables, or the seven tables in the empty PostgreSQL database a URI names. Exit 0:
// created. Exit 1: a failure (a full disk, a server that cannot be reached, a role that may not
// create tables), leaving nothing. Exit 2: refused: bad arguments, or a base that already holds a
// table (a base is never overwritten).
#include "base/CreateBase.h"
#include "store/BaseLocation.h"
#include "store/Schema.h"
#include "store/TableError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char* const Usage
    = "Использование: orvex-create-base [ПАПКА | --base ПАПКА_ИЛИ_АДРЕС]  (по умолчанию ./base)\n"
      "Создаёт папку данных с семью пустыми таблицами (клиенты, эталоны, три списка, настройки и\n"
      "нормы мастерской ot_norms) или эти таблицы в пустой базе PostgreSQL\n"
      "(адрес postgresql://роль@сервер:порт/база?sslmode=require; пароль из ~/.pgpass, не в\n"
      "адресе: командную строку видят все (ps)). Сервер, молчащий около 3 с, — сбой (код 1).\n"
      "Коды выхода: 0 создано, 1 сбой (ничего не остаётся), 2 отказ: неверные аргументы или\n"
      "в базе уже есть таблицы.\n"
      "usage: orvex-create-base [DIR | --base DIR_OR_URI]  (default: ./base)\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << orvex::BaseLocation::hideInArguments(argc, argv);
    if (args.size() == 2
        && (args[1] == QStringLiteral("--help") || args[1] == QStringLiteral("-h"))) {
        out << Usage;
        return 0;
    }
    QString dir = QStringLiteral("base");
    if (args.size() == 3 && args[1] == QStringLiteral("--base") && !args[2].isEmpty()) {
        dir = args[2];
    } else if (args.size() > 2
        || (args.size() == 2 && (args[1].isEmpty() || args[1].startsWith(QLatin1Char('-'))))) {
        err << Usage;
        return 2;
    } else if (args.size() == 2) {
        dir = args[1];
    }
    const QString shown = orvex::BaseLocation::shown(dir);
    for (const orvex::TableDef& table : orvex::Schema::tables()) {
        if (orvex::BaseLocation::isServer(dir))
            break;
        const QString path = QDir(dir).filePath(table.fileName);
        if (QFileInfo::exists(path)) {
            err << QStringLiteral("База %1 уже есть (%2): она не перезаписывается.\n"
                                  "(Table already exists.)\n")
                       .arg(shown, table.fileName);
            return 2;
        }
    }
    try {
        orvex::createBase(dir);
    } catch (const orvex::TableExists& e) {
        err << QStringLiteral("База %1 уже есть: она не перезаписывается.\n").arg(shown)
            << e.message() << '\n';
        return 2;
    } catch (const orvex::TableError& e) {
        err << QStringLiteral("Базу %1 создать не удалось, ничего не создано:\n").arg(shown)
            << e.message() << '\n';
        return 1;
    }
    out << QStringLiteral("создана база %1 (created %1)\n").arg(shown);
    return 0;
}
