#include "CreateBase.h"
#include "TableError.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() > 2 || (args.size() == 2 && args[1].startsWith(QLatin1Char('-')))) {
        err << "usage: orvex-create-base [DIR]  (default: ./base)\n";
        return 2;
    }
    const QString dir = args.size() == 2 ? args[1] : QStringLiteral("base");
    try {
        orvex::createBase(dir);
    } catch (const orvex::TableError& e) {
        err << e.message() << '\n';
        return 1;
    }
    QTextStream(stdout) << "created " << QDir::toNativeSeparators(QDir(dir).absolutePath()) << '\n';
    return 0;
}
