// Moving through 1,000 etalons on the etalon tab: each move reads the record, writes and decodes
// its photo, loads its curve of the chosen kind and redraws the chart. The base is built once
// with the table layer in a temporary folder: 2 x 2 x 2500-point curves and a JPEG photo each;
// the tab and the folder go before the application does.
#include "BenchFixture.h"
#include "base/CreateBase.h"
#include "etalons/EtalonSelection.h"
#include "etalons/ui/EtalonTab.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "widgets/BatchDialogs.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int EtalonCount = 1000;
constexpr int Points = 2500;

QByteArray photo()
{
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int i = 0; i < 200; ++i)
        p.fillRect((i * 37) % 1000, (i * 53) % 740, 30, 20, QColor::fromHsv(i % 360, 200, 200));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

struct Etalons
{
    QTemporaryDir tmp;
    QString dir = tmp.filePath(QStringLiteral("base"));
    orvex::Session session;
    orvex::Table table {session};
    std::unique_ptr<orvex::EtalonSelection> selection;
    orvex::BatchDialogs dialogs;
    std::unique_ptr<orvex::EtalonTab> tab;
    QString previousDir = QDir::currentPath();
    QString problem; // why the base was not made; empty when it was

    Etalons()
    {
        if (!tmp.isValid()) {
            problem = QStringLiteral("no temporary folder: ") + tmp.errorString();
            return;
        }
        try {
            build();
        } catch (const orvex::TableError& e) {
            problem = e.message();
        }
    }
    ~Etalons()
    {
        tab.reset();
        QDir::setCurrent(previousDir);
    }

    void build()
    {
        // pic1.jpg goes into the working folder: the temporary one, not the caller's.
        QDir::setCurrent(tmp.path());
        orvex::createBase(dir);
        session.open();
        table.setDatabaseName(dir);
        table.setTableName(QStringLiteral("ot_etalon.db"));
        table.Open();
        const QByteArray jpeg = photo();
        std::vector<double> x(Points), y(Points);
        for (int i = 0; i < EtalonCount; ++i) {
            for (int k = 0; k < Points; ++k) {
                x[std::size_t(k)] = k * 0.001;
                y[std::size_t(k)] = 2.0 + std::sin(k * 0.01 + i);
            }
            table.Insert();
            table.FieldByName(QStringLiteral("Injector"))
                .setAsString(QStringLiteral("Et %1").arg(i));
            table.FieldByName(QStringLiteral("Rx")).setAsFloat(13.9);
            table.FieldByName(QStringLiteral("TmGB")).setAsFloat(2.5);
            orvex::GraphBlob::write(table, QStringLiteral("DataTx"), x, y);
            orvex::GraphBlob::write(table, QStringLiteral("DataGb"), x, y);
            table.FieldByName(QStringLiteral("Photo")).setAsBytes(jpeg);
            table.Post();
        }
        if (table.recordCount() != EtalonCount) {
            problem = QStringLiteral("%1 etalons stored of %2")
                          .arg(table.recordCount())
                          .arg(EtalonCount);
            return;
        }
        selection = std::make_unique<orvex::EtalonSelection>(table);
        tab = std::make_unique<orvex::EtalonTab>(table, *selection, dialogs);
        tab->resize(787, 550);
        tab->show();
        selection->setStarted();
    }

    static Etalons& instance()
    {
        static Etalons* etalons = [] {
            auto* made = new Etalons;
            orvex::bench::beforeQuit([made] { delete made; });
            return made;
        }();
        return *etalons;
    }
};

void BM_EtalonMove(benchmark::State& state)
{
    Etalons& e = Etalons::instance();
    if (!e.problem.isEmpty()) {
        orvex::bench::fixtureFailed(state, e.problem);
        return;
    }
    int at = 1;
    for (auto _ : state) {
        at = at % EtalonCount + 1;
        e.table.setRecNo(at); // the after-scroll refresh runs inside
        e.tab->ChartEtalon->replot(); // what the queued replot does at the next paint
    }
    state.counters["photo_bytes"]
        = double(e.table.FieldByName(QStringLiteral("Photo")).asBytes().size());
}
BENCHMARK(BM_EtalonMove)->Unit(benchmark::kMillisecond);

} // namespace
