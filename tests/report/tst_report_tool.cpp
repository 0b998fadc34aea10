#include "CreateBase.h"
#include "Field.h"
#include "Tables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;

// orvex-report as a batch job runs it: a PDF of one record, refusals with exit status 2, and a
// base that is only read.
class ReportToolTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_base;

    static QByteArray folderDigest(const QString& folder)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& f : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            QFile file(QDir(folder).filePath(f));
            if (file.open(QIODevice::ReadOnly)) {
                hash.addData(f.toUtf8());
                hash.addData(file.readAll());
            }
        }
        return hash.result();
    }

    static int run(const QStringList& arguments, QString* err = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(ORVEX_REPORT_EXE), arguments);
        if (!p.waitForFinished(60000))
            return -1;
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        m_base = m_dir.filePath("base");
        createBase(m_base);
        Tables tables(m_base);
        tables.openAll();
        for (const char* plate : {"A123BC", "K777KK"}) {
            tables.TableKl.Insert();
            tables.TableKl.FieldByName("NrAvto").setAsString(plate);
            tables.TableKl.FieldByName("PhA_1").setAsInteger(100);
            tables.TableKl.Post();
        }
        tables.TableOrvex.Edit();
        tables.TableOrvex.FieldByName("Privat").setAsString("СТО «Форсаж»");
        tables.TableOrvex.Post();
    }

    void writesOneRecordsPage()
    {
        const QByteArray before = folderDigest(m_base);
        const QString pdf = m_dir.filePath("k777.pdf");
        QString err;
        QCOMPARE(run({"--base", m_base, "--record", "2", "--graph", "1", "--pdf", pdf}, &err), 0);
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished());
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(page.contains("K777KK") && page.contains("СТО «Форсаж»"), qPrintable(page));
        QVERIFY(!page.contains("A123BC"));
        QCOMPARE(folderDigest(m_base), before); // nothing in the base changed
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("record out of range") << QStringList {"--record", "3"} << "does not exist";
        QTest::newRow("record zero") << QStringList {"--record", "0"} << "does not exist";
        QTest::newRow("no record") << QStringList {} << "--record";
        QTest::newRow("graph 3") << QStringList {"--record", "1", "--graph", "3"} << "--graph";
        QTest::newRow("etalon out of range")
            << QStringList {"--record", "1", "--etalon", "1"} << "etalon record 1";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const QString pdf = m_dir.filePath("refused.pdf");
        QString err;
        QCOMPARE(run(QStringList {"--base", m_base, "--pdf", pdf} + arguments, &err), 2);
        QVERIFY2(err.contains(said), qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
    }

    void unreadableBase()
    {
        QString err;
        QCOMPARE(run({"--base", m_dir.filePath("none"), "--record", "1", "--pdf",
                         m_dir.filePath("x.pdf")},
                     &err),
            2);
        QVERIFY2(err.contains("none"), qPrintable(err));
    }
};

QTEST_MAIN(ReportToolTest)
#include "tst_report_tool.moc"
