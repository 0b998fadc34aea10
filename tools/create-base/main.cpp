// orvex-create-base [DIR]: creates the data folder DIR (default ./base) with the six empty
// tables. Exit 0: created. Exit 1: a failure (a full disk), leaving nothing. Exit 2: refused:
// bad arguments, or a folder that already holds a table (a base is never overwritten).
#include "CreateBase.h"
#include "Schema.h"
#include "TableError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char* const Usage
    = "Использование: orvex-create-base [ПАПКА]  (по умолчанию ./base)\n"
      "Создаёт папку данных с шестью пустыми таблицами. Коды выхода: 0 создано, 1 сбой (ничего\n"
      "не остаётся), 2 отказ: неверные аргументы или в папке уже есть таблицы.\n"
      "usage: orvex-create-base [DIR]  (default: ./base)\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() == 2
        && (args[1] == QStringLiteral("--help") || args[1] == QStringLiteral("-h"))) {
        out << Usage;
        return 0;
    }
    if (args.size() > 2
        || (args.size() == 2 && (args[1].isEmpty() || args[1].startsWith(QLatin1Char('-'))))) {
        err << Usage;
        return 2;
    }
    const QString dir = args.size() == 2 ? args[1] : QStringLiteral("base");
    const QString shown = QDir::toNativeSeparators(QDir(dir).absolutePath());
    for (const orvex::TableDef& table : orvex::Schema::tables()) {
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
    } catch (const orvex::TableError& e) {
        err << QStringLiteral("Базу %1 создать не удалось, ничего не создано:\n").arg(shown)
            << e.message() << '\n';
        return 1;
    }
    out << QStringLiteral("создана база %1 (created %1)\n").arg(shown);
    return 0;
}
