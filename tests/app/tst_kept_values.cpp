#include "CreateBase.h"
#include "Field.h"
#include "KeptValuesQuestion.h"
#include "OrvexApplication.h"
#include "RunUntil.h"
#include "StoreFixture.h"
#include "WindowRig.h"

#include <QTest>

using namespace orvex;
using namespace orvex::test;

// Two stations on one server base: this station's post of a client that the desk changed or
// deleted meanwhile is refused, and the operator gets what he typed back on Yes, or keeps the
// desk's record on No. Nothing is overwritten without his answer.
class KeptValuesTest : public QObject
{
    Q_OBJECT

    static QString stored(const QString& uri, int recNo, const char* field)
    {
        Session s(QStringLiteral("check"));
        s.open();
        Table t(s);
        t.setDatabaseName(uri);
        t.setTableName(QStringLiteral("ot_klient.DB"));
        t.Open();
        t.setRecNo(recNo);
        const QString value = t.recordCount() >= recNo
            ? t.FieldByName(QLatin1String(field)).AsString()
            : QStringLiteral("<none>");
        t.Close();
        return value;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(serverAdminProblem().isEmpty(), qPrintable(serverAdminProblem()));
    }

    void refusedPost_data()
    {
        QTest::addColumn<bool>("deskDeletes");
        QTest::addColumn<bool>("yes");
        QTest::newRow("changed, Yes puts it back") << false << true;
        QTest::newRow("changed, No keeps the desk's") << false << false;
        QTest::newRow("deleted, Yes stores it anew") << true << true;
    }
    void refusedPost()
    {
        QFETCH(bool, deskDeletes);
        QFETCH(bool, yes);
        ServerScratch scratch;
        createBase(scratch.uri);
        WindowRig rig(scratch.uri);
        rig.window.FormCreate();
        Table& kl = rig.tables.TableKl;
        kl.Insert();
        kl.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("А100АА"));
        kl.Post();

        {
            Session deskSession(QStringLiteral("desk"));
            deskSession.open();
            Table desk(deskSession);
            desk.setDatabaseName(scratch.uri);
            desk.setTableName(QStringLiteral("ot_klient.DB"));
            desk.Open();
            if (deskDeletes) {
                desk.Delete();
            } else {
                desk.Edit();
                desk.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Лада Гранта"));
                desk.Post();
            }
        }
        // Typed here before this station heard of the desk's change.
        kl.Edit();
        kl.FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("Замена сеток"));
        OrvexApplication::guard([&] { kl.Post(); });
        QCOMPARE(rig.dialogs.messagesShown(), 1);
        QVERIFY2(rig.dialogs.lastMessage().contains(deskDeletes ? "удалена" : "изменена"),
            qPrintable(rig.dialogs.lastMessage()));
        QCOMPARE(kl.state(), Table::State::Browse);
        QVERIFY(runUntil([&] { return rig.dialogs.pending(); }, 5000));
        QVERIFY2(rig.dialogs.pendingText().contains("Комментарий"),
            qPrintable(rig.dialogs.pendingText()));
        rig.dialogs.answer(yes);
        if (!yes) {
            QCOMPARE(kl.state(), Table::State::Browse);
            QVERIFY(kl.keptValues().empty());
            QCOMPARE(stored(scratch.uri, 1, "Comment"), QString());
            QCOMPARE(stored(scratch.uri, 1, "Car"), QStringLiteral("Лада Гранта"));
            return;
        }
        QCOMPARE(kl.state(), deskDeletes ? Table::State::Insert : Table::State::Edit);
        QCOMPARE(
            kl.FieldByName(QStringLiteral("Comment")).AsString(), QStringLiteral("Замена сеток"));
        kl.Post();
        QCOMPARE(stored(scratch.uri, 1, "Comment"), QStringLiteral("Замена сеток"));
        // The desk's change stays beside what was put back.
        if (!deskDeletes)
            QCOMPARE(stored(scratch.uri, 1, "Car"), QStringLiteral("Лада Гранта"));
    }
};

QTEST_MAIN(KeptValuesTest)
#include "tst_kept_values.moc"
