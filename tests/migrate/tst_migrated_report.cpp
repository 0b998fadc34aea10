#include "LegacyFixture.h"
#include "base/Tables.h"
#include "clients/FlowGrid.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "migrate/LegacyBase.h"
#include "report/ReportContent.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

// Everything the report page shows of a client record, as one text per line, so two reports
// compare as wholes and a difference shows where it is.
QStringList page(const QString& dir, int record, int choice)
{
    Tables t(dir);
    t.openAll();
    t.TableKl.setRecNo(record);
    FlowGrid flow;
    flow.fillFrom(t.TableKl);
    EmptyEtalonCurveSource etalon;
    ReportContent c;
    c.build(t.TableKl, t.TableOrvex, flow, choice, etalon);
    QStringList out;
    out << "memo1: " + c.memo1().join('|') << "memo2: " + c.memo2().join('|')
        << "memo3: " + c.memo3().join('|') << "plate: " + c.plate() << "car: " + c.car()
        << "dateGraf: " + c.dateGraf().toString(Qt::ISODate) << "notes: " + c.notes().join('|')
        << "title: " + c.setup().title + " " + c.setup().bottomTitle;
    const auto series = [&](const QString& name, const Series& s) {
        QString line = name + ":";
        for (const SeriesPoint& p : s.points())
            line += QStringLiteral(" %1,%2,%3,%4")
                        .arg(p.x, 0, 'g', 17)
                        .arg(p.y, 0, 'g', 17)
                        .arg(p.label)
                        .arg(p.colour);
        out << line;
    };
    series("rx", c.rx());
    series("before", c.flowBefore());
    series("after", c.flowAfter());
    for (int k = 1; k <= ReportContent::Injectors; ++k)
        series(QStringLiteral("curve %1").arg(k), c.curve(k));
    t.closeAtFormClose();
    t.TableComment.Close();
    return out;
}

} // namespace

// The report of a converted client is the report of the same client stored directly: the
// terminal's own report code reads the converted base as its own.
class MigratedReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void reportMatchesADirectBase_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("choice");
        for (int choice = 0; choice < ReportContent::ChoiceCount; ++choice)
            QTest::addRow("client 7, graph %d", choice) << 7 << choice;
        QTest::newRow("client 6: no numbers") << 6 << 0;
        QTest::newRow("client 2: curves in the leader") << 2 << 0;
        QTest::newRow("client 5: no comment") << 5 << 2;
    }
    void reportMatchesADirectBase()
    {
        QFETCH(int, record);
        QFETCH(int, choice);
        QTemporaryDir tmp;
        const LegacyModel model = sampleModel();
        const QString converted = tmp.filePath("converted");
        writeLegacyBase(converted, model);
        MigrationOptions o;
        o.sourceDir = o.targetDir = converted;
        QCOMPARE(int(migrateLegacyBase(o).outcome), int(MigrationReport::Outcome::Done));
        const QString direct = tmp.filePath("direct");
        writeDirectBase(direct, model);

        const QStringList expected = page(direct, record, choice);
        const QStringList actual = page(converted, record, choice);
        QCOMPARE(actual, expected);
        // The page is not empty: the record was found and its data shown.
        QVERIFY(expected[3].contains(QStringLiteral("ВС 163")));
        if (record == 7) {
            QVERIFY(expected[0].contains(QStringLiteral("Форсаж-Сервис")));
            QVERIFY(expected.last().count(',') > 100);
        }
    }
};

QTEST_GUILESS_MAIN(MigratedReportTest)
#include "tst_migrated_report.moc"
