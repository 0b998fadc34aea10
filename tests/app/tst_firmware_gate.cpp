/*
 * Starts the built terminal as a separate process with a simulated old-firmware fault, then judges
 * it from outside by how it ended and by its standard error.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A stand with too old firmware: the terminal says so and ends with exit code 1.
class FirmwareGateTest : public QObject
{
    Q_OBJECT
private slots:
    void oldFirmwareEndsTheProgram()
    {
        QTemporaryDir dir;
        QProcess p;
        // The child keeps the inherited environment apart from its temporary directory and the
        // offscreen platform, so it needs no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORVEX_TERMINAL_EXE),
            {QStringLiteral("--batch"), QStringLiteral("--simulator"),
                QStringLiteral("--sim-fault"), QStringLiteral("old-firmware")});
        QVERIFY(p.waitForFinished(20000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString said = QString::fromUtf8(p.readAllStandardError());
        const QString expected
            = QStringLiteral("Аппаратное несоответствие:              \"OrvexTerminal\"\n\n"
                             "Версия модуля \"Orvex\" 6.4\nтребуется  6.5");
        // Other output may surround the message; on failure the whole text is printed.
        QVERIFY2(said.contains(expected), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(FirmwareGateTest)
#include "tst_firmware_gate.moc"
