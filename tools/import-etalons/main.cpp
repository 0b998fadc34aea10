// orvex-import-etalons [--base DIR] FILE
// Appends every etalon of FILE to the base in DIR (default ./base), without questions, by the
// code of the menu command. Exit 0: done, the count appended printed. Exit 2: bad arguments or
// a file refused (the reason printed), nothing appended. Exit 1: a failure after some records
// were appended (they stay; the count is printed).
#include "EtalonImport.h"
#include "Field.h"
#include "Lookups.h"
#include "TableError.h"
#include "Tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto usage = [&] {
        err << "usage: orvex-import-etalons [--base DIR] FILE  (default DIR: ./base)\n";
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
    try {
        orvex::Tables tables(base);
        tables.openAll();
        if (!tables.TableEt.readOnlyReason().isEmpty())
            throw orvex::TableError(QStringLiteral("Таблица эталонов %1 открыта только для "
                                                   "чтения: %2")
                                        .arg(QDir::toNativeSeparators(tables.TableEt.filePath()),
                                            tables.TableEt.readOnlyReason()));
        // The lists of cars and injectors grow from each posted etalon, as in the program.
        QObject::connect(&tables.TableEt, &orvex::Table::afterPost, [&tables] {
            orvex::Lookups::growFrom(tables.TableEt, tables.TableCar, QStringLiteral("Car"));
            orvex::Lookups::growFrom(tables.TableEt, tables.TableInj, QStringLiteral("Injector"));
        });
        orvex::EtalonImport::importAll(tables, file, [&](int done, int) {
            appended = done;
            return true;
        });
        tables.closeAtFormClose();
    } catch (const orvex::TableError& e) {
        err << e.message() << '\n';
        if (appended == 0)
            return 2;
        out << "appended " << appended << '\n';
        return 1;
    }
    out << "appended " << appended << '\n';
    return 0;
}
