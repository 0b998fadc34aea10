// Posts client records with a curve each, forever, and prints "<n>" once the Post of
// record n has returned. Arguments: the data folder and a tag for NrAvto ("<tag>-<n>").
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_post_loop DIR TAG\n");
        return 2;
    }
    try {
        orvex::Session session;
        session.open();
        orvex::Table table(session);
        table.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        table.setTableName(QStringLiteral("ot_klient.DB"));
        table.Open();
        std::vector<double> x(1000), y(1000);
        for (int n = 0;; ++n) {
            for (size_t i = 0; i < x.size(); ++i) {
                x[i] = double(i);
                y[i] = n + i * 0.5;
            }
            table.Insert();
            table.FieldByName(QStringLiteral("NrAvto"))
                .setAsString(QStringLiteral("%1-%2").arg(QString::fromLocal8Bit(argv[2])).arg(n));
            orvex::GraphBlob::write(table, QStringLiteral("DataTx1"), x, y);
            table.Post();
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    } catch (const orvex::TableError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
