/*
 * Checks the verdict table that the report program prints, and the CSV and PDF built from the same
 * records. The setup makes a base, lets a Python script fill it and asks the same script for the
 * lines it expects, so the figures compared with do not come from the program under test. On the
 * server engine the filled folder is then copied to a server, and the tests run against that URI
 * instead. They reach the base through m_base, so they are the same for both engines. Python,
 * pdfinfo and pdftotext must be on the path.
 */
#include "StoreFixture.h"
#include "base/CreateBase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// orvex-report --verdict on a base written from outside the program: a base made by the
// program, its records then written by a Python script with plain SQL and GraphBlob curves (on
// the server run, that folder copied onto the server by orvex-base-copy). The table on stdout,
// exit 0 / 1 by «замена», 2 for a refusal; the CSV export's lines are the same.
class ReportVerdictToolTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_base; // the folder, or the server URI it was copied to
    // Set on the server engine alone and null otherwise. It is a member so that the scratch object
    // outlives the setup and is still there when the tests use its URI.
    std::unique_ptr<ServerScratch> m_server;
    QMap<int, QStringList> m_expected; // what the script says it wrote, per record

    // The outcome of one child process. A code of -1 means that it did not start, timed out or
    // crashed; in the first two cases both texts stay empty.
    struct Run
    {
        int code = -1;
        QString out, err;
    };
    static Run run(const QString& program, const QStringList& arguments)
    {
        QProcess p;
        p.start(program, arguments);
        Run r;
        if (!p.waitForFinished(60000))
            return r;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }
    // Puts the base chosen by the setup in front of the arguments, so it is of use only once
    // m_base is set.
    Run report(const QStringList& arguments) const
    {
        return run(QStringLiteral(ORVEX_REPORT_EXE), QStringList {"--base", m_base} + arguments);
    }

    // One CSV line's fields: ';' between them, a quoted field keeps its ';' and doubled quotes.
    static QStringList fields(const QString& line)
    {
        QStringList out;
        QString f;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted) {
                // The doubled quote has to be tested before the closing one, or its first half
                // would end the field. The extra step of i skips the second half.
                if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                    f += c, ++i;
                else if (c == '"')
                    quoted = false;
                else
                    f += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ';') {
                out << f;
                f.clear();
            } else {
                f += c;
            }
        }
        // The last field has no ';' after it, so it is added here. A line ending in ';' therefore
        // gives an empty last field, and an empty line gives one empty field.
        out << f;
        return out;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENGINE();
        const QString folder = m_dir.filePath("base");
        orvex::createBase(folder);
        // The script runs twice: first to write the records into the folder, then with --expect to
        // print what those records should show. The base must exist before the first run.
        const Run written = run("python3", {ORVEX_WRITE_BASE_PY, folder});
        QVERIFY2(written.code == 0, qPrintable(written.err));
        const Run expected = run("python3", {ORVEX_WRITE_BASE_PY, "--expect"});
        QCOMPARE(expected.code, 0);
        int record = 0;
        // A header such as "record 2" sets the key, the number being read from the eighth
        // character on, and the lines up to the next header are stored under it, one for each
        // injector.
        for (const QString& line : expected.out.split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("record "))
                record = line.mid(7).toInt();
            else
                m_expected[record] << line;
        }
        // Guards the comparison in verdict(): with nothing parsed from the script, its expected
        // list would be empty.
        QCOMPARE(m_expected.value(1).size(), 6);
        m_base = folder;
        if (testEngine() == TestEngine::Server) {
            // The copy reads the finished folder, so it comes after the script has written the
            // records, and m_base moves to the server only once the copy has succeeded.
            m_server = std::make_unique<ServerScratch>();
            const Run copied = run(ORVEX_BASE_COPY_EXE, {folder, m_server->uri});
            QVERIFY2(copied.code == 0, qPrintable(copied.err));
            m_base = m_server->uri;
        }
    }

    void verdict_data()
    {
        // The exit column goes with the replaced column: 1 where some injector must be replaced, 0
        // where none must. Record 1 appears with three etalon choices, so its different results
        // come from the etalon and not from the record.
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("etalon"); // --etalon M, 0: the record's own
        QTest::addColumn<int>("exit");
        QTest::addColumn<int>("replaced"); // the injector that must be «замена», 0 none, -1 all
        QTest::addColumn<QString>("reason");
        QTest::newRow("six injectors in order") << 1 << 0 << 0 << 0 << "";
        QTest::newRow("an open coil") << 2 << 0 << 1 << 5 << "обрыв обмотки";
        // Missing figures are no ground for replacement: the rows must still match the script's,
        // with exit 0.
        QTest::newRow("no figures") << 3 << 0 << 0 << 0 << "";
        QTest::newRow("its own etalon chosen") << 1 << 1 << 0 << 0 << "";
        QTest::newRow("against the 16 Ω etalon") << 1 << 2 << 1 << -1 << "эталон";
    }
    void verdict()
    {
        QFETCH(int, record);
        QFETCH(int, etalon);
        QFETCH(int, exit);
        QFETCH(int, replaced);
        QFETCH(QString, reason);
        QStringList arguments {"--record", QString::number(record), "--verdict"};
        // Zero leaves the option out, so the program falls back on the etalon of the record
        // itself.
        if (etalon)
            arguments << "--etalon" << QString::number(etalon);
        const Run r = report(arguments);
        QVERIFY2(r.code == exit, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        const QStringList lines = r.out.split('\n');
        QCOMPARE(lines.first(),
            QStringLiteral("Форсунка;Сопротивление, Ом;Мин. импульс, ms;"
                           "Открытие, ms;Расход до;Расход после;Итог;Причины"));
        QCOMPARE(lines.last(), QString()); // every line ends with its line break
        // Drops the header and the empty piece after the final line break. With six injectors the
        // split gives eight pieces, and mid(1, 6) keeps the six rows.
        const QStringList rows = lines.mid(1, lines.size() - 2);
        const QStringList expected = m_expected.value(record);
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QStringList cells = fields(rows[i]);
            QCOMPARE(cells.size(), 8);
            // The first six cells are the measured figures the script foretells. They are joined
            // after unquoting, so quoting does not affect the match; the verdict and its reasons
            // are checked separately below.
            QCOMPARE(QStringList(cells.mid(0, 6)).join(';'), expected[i]);
            const int injector = cells[0].toInt();
            // With replaced at 5, row 5 alone must say «замена»; with -1 each row must; with 0 no
            // row qualifies, as injectors count from 1. An empty reason is contained in any text,
            // so it checks nothing.
            if (injector == replaced || replaced < 0) {
                QCOMPARE(cells[6], QStringLiteral("замена"));
                QVERIFY2(cells[7].contains(reason), qPrintable(rows[i]));
            } else {
                QVERIFY2(cells[6] == "норма" || cells[6] == "внимание", qPrintable(rows[i]));
            }
        }
    }

    // The CSV export of the same record ends with the same table.
    void csvEndsWithTheSameTable()
    {
        // Record 2 has an injector to replace, so --verdict exits 1. The export of the same record
        // below must exit 0: there the status tells whether the files were written, not how the
        // injectors fared.
        const Run table = report({"--record", "2", "--verdict"});
        QCOMPARE(table.code, 1);
        const QString csv = m_dir.filePath("r2.csv");
        const QString pdf = m_dir.filePath("r2.pdf");
        const Run written = report({"--record", "2", "--pdf", pdf, "--csv", csv});
        QVERIFY2(written.code == 0, qPrintable(written.err));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // the byte order mark spreadsheets need
        const QString text = QString::fromUtf8(bytes);
        // The table must close the file exactly as it stood on stdout, set off by one blank line
        // from what comes before it.
        QVERIFY2(text.endsWith("\n\n" + table.out), qPrintable(text.right(800)));
        QVERIFY(text.contains(QStringLiteral("Кривая;")));
        // The leading line break ties this name to the start of a line, so a mention elsewhere in
        // the text does not count.
        QVERIFY(text.contains(QStringLiteral("\nФорс.1;")));
    }

    // The PDF has the «Заключение» page second; --report-only leaves it out.
    void pdfPages_data()
    {
        QTest::addColumn<bool>("reportOnly");
        QTest::addColumn<int>("pages");
        QTest::newRow("both pages") << false << 2;
        QTest::newRow("the report alone") << true << 1;
    }
    void pdfPages()
    {
        QFETCH(bool, reportOnly);
        QFETCH(int, pages);
        // The page count differs between the two rows, so it also keeps their PDFs apart.
        const QString pdf = m_dir.filePath(QStringLiteral("pages%1.pdf").arg(pages));
        QStringList arguments {"--record", "1", "--pdf", pdf};
        if (reportOnly)
            arguments << "--report-only";
        const Run r = report(arguments);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const Run info = run("pdfinfo", {pdf});
        // The line break after the number makes the match exact: one page expected does not accept
        // 10 or 12.
        QVERIFY2(info.out.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages))),
            qPrintable(info.out));
        const Run text = run("pdftotext", {pdf, "-"});
        // The heading must be there in the full PDF and absent from the short one. The «Итог: »
        // line is asked for in both, so the report page has to carry it by itself.
        QCOMPARE(text.out.contains(QStringLiteral("Заключение")), !reportOnly);
        QVERIFY(text.out.contains(QStringLiteral("Итог: ")));
    }

    void refusals_data()
    {
        // The numbers 9 and 3 lie past the records and etalons the base holds. The last row has a
        // valid record but asks for no output, which is refused as well.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no record") << QStringList {"--verdict"};
        QTest::newRow("record out of range") << QStringList {"--record", "9", "--verdict"};
        QTest::newRow("record not a number") << QStringList {"--record", "x", "--verdict"};
        QTest::newRow("etalon out of range")
            << QStringList {"--record", "1", "--etalon", "3", "--verdict"};
        QTest::newRow("neither --pdf nor --verdict") << QStringList {"--record", "1"};
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        const Run r = report(arguments);
        QCOMPARE(r.code, 2);
        // The program's own message must start a line, but not always the first one, as Qt may
        // print something before it.
        QVERIFY2(r.err.startsWith("orvex-report: ") || r.err.contains("\norvex-report: "),
            qPrintable(r.err));
        QCOMPARE(r.out, QString()); // nothing a script could take for a table
    }

    void unreadableBase()
    {
        // Calls run() directly, because report() would put the good base in front of the missing
        // one.
        const Run r = run(
            ORVEX_REPORT_EXE, {"--base", m_dir.filePath("none"), "--record", "1", "--verdict"});
        QCOMPARE(r.code, 2);
    }

    // Help counts as success: exit 0, with the text on stdout and not on stderr. The options the
    // tests above rely on must be named in it.
    void helpSaysIt()
    {
        const Run r = run(ORVEX_REPORT_EXE, {"--help"});
        QCOMPARE(r.code, 0);
        for (const char* said : {"--verdict", "--report-only", "--csv", "Exit codes"})
            QVERIFY2(r.out.contains(QLatin1String(said)), said);
    }
};

// As the class sits in a .cpp file, its moc output is included below the definition, where the
// class is already complete.
QTEST_MAIN(ReportVerdictToolTest)
#include "tst_report_verdict_tool.moc"
