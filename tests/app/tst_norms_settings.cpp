#include "StoreFixture.h"
#include "WindowRig.h"
#include "app/FormEtalonNorms.h"
#include "app/FormSetup.h"
#include "app/NormsEditor.h"
#include "base/CreateBase.h"
#include "etalons/ui/EtalonTab.h"
#include "records/NormsBook.h"
#include "records/NormsPage.h"
#include "store/Field.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace orvex;
using namespace orvex::test;

Q_DECLARE_METATYPE(NormsPage::Mode)
Q_DECLARE_METATYPE(NormKey)

namespace {

// Norms of known values whatever the built-in defaults are: a petrol window 11–17 Ω, bands
// 10/15 %, the flow's 5/10 %.
Norms knownNorms(NormSource source = NormSource::MakerFigure)
{
    Norms n;
    for (int i = 0; i < NormKeyCount; ++i)
        n.set(NormKey(i), 1, source);
    n.set(NormKey::RxMin, 11, source);
    n.set(NormKey::RxMax, 17, source);
    n.set(NormKey::RxLowMin, 2, source);
    n.set(NormKey::RxLowMax, 5, source);
    n.set(NormKey::RxEtalonNormal, 10, source);
    n.set(NormKey::RxEtalonAttention, 15, source);
    n.set(NormKey::FlowSetNormal, 5, NormSource::WorkshopRule);
    n.set(NormKey::FlowSetAttention, 10, NormSource::WorkshopRule);
    n.set(NormKey::GbMinDifference, 0.1, source);
    return n;
}

NormsPage pageOf(NormsPage::Mode mode)
{
    NormsPage page;
    if (mode == NormsPage::Mode::Workshop) {
        page.showWorkshop(InjectorType::Petrol, knownNorms());
    } else {
        Norms own = knownNorms();
        own.set(NormKey::RxMax, 16, NormSource::Etalon);
        page.showEtalon(InjectorType::Petrol, knownNorms(), own);
    }
    return page;
}

// A base of its own: a data folder, or a scratch schema on the test server.
struct TestBase
{
    QTemporaryDir dir;
    std::unique_ptr<ServerScratch> server;
    QString location;
    TestBase()
    {
        if (testEngine() == TestEngine::Server) {
            server = std::make_unique<ServerScratch>();
            location = server->uri;
        } else {
            location = dir.filePath(QStringLiteral("base"));
        }
        createBase(location);
    }
};

// Another station on the same base: its own session, its own norms table and book.
struct Station
{
    Session session;
    Table table {session};
    std::unique_ptr<NormsBook> book;
    Station(const QString& name, const QString& location)
        : session(name)
    {
        session.open();
        table.setDatabaseName(location);
        table.setTableName(QStringLiteral("ot_norms.DB"));
        table.Open();
        book = std::make_unique<NormsBook>(table);
    }
    ~Station() { book.reset(); }
};

// The rows of the norms table as stored, read afresh: "type Norm=value".
QStringList storedRows(const QString& location)
{
    QStringList all;
    Station check(QStringLiteral("check"), location);
    Table& t = check.table;
    t.First();
    for (int i = 0; i < t.recordCount(); ++i, t.Next())
        all << QStringLiteral("%1 %2=%3")
                   .arg(t.FieldByName(QStringLiteral("InjType")).AsInteger())
                   .arg(t.FieldByName(QStringLiteral("Norm")).AsString())
                   .arg(t.FieldByName(QStringLiteral("Value")).AsFloat());
    all.sort();
    return all;
}

int rowOf(const NormsEditor& editor, NormKey key)
{
    for (int r = 0; r < editor.GridNorms->rowCount(); ++r)
        if (editor.GridNorms->item(r, 0)->data(Qt::UserRole).toInt() == int(key))
            return r;
    return -1;
}

QString cell(const NormsEditor& editor, NormKey key, int column)
{
    const int r = rowOf(editor, key);
    return r < 0 ? QStringLiteral("<no row>") : editor.GridNorms->item(r, column)->text();
}

// The type picked in the list with the keyboard, as the operator would.
void chooseType(NormsEditor& editor, InjectorType type)
{
    editor.ComboNormsType->setFocus();
    QTest::keyClick(editor.ComboNormsType, Qt::Key_Home);
    for (int i = 1; i < int(type); ++i)
        QTest::keyClick(editor.ComboNormsType, Qt::Key_Down);
}

// The operator types `text` into the value cell of `key` (F2 opens the cell's editor with its
// text selected) and leaves it with `leave` (Enter or Tab).
bool typeInto(NormsEditor& editor, NormKey key, const QString& text, Qt::Key leave)
{
    const int r = rowOf(editor, key);
    if (r < 0)
        return false;
    editor.GridNorms->setFocus();
    editor.GridNorms->setCurrentCell(r, NormsEditor::ValueColumn);
    QTest::keyClick(editor.GridNorms, Qt::Key_F2);
    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!line)
        return false;
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Delete);
    else
        QTest::keyClicks(line, text);
    QTest::keyClick(line, leave);
    // Enter commits after the key is handled, once the event loop runs.
    const QPointer<QLineEdit> open(line);
    return QTest::qWaitFor([&] { return !open || !open->isVisible(); });
}

// The terminal with its settings open on «Нормы».
struct SettingsRig
{
    explicit SettingsRig(const QString& location)
        : rig(location)
    {
    }
    bool open()
    {
        rig.terminal.show();
        if (!QTest::qWaitForWindowActive(&rig.window))
            return false;
        child<QAction>(rig.window, "Setup")->trigger();
        FormSetup& setup = *rig.terminal.formSetup();
        if (!QTest::qWaitFor([&] { return holdsFocus(setup); }))
            return false;
        // Ctrl+Tab goes to the next page, «Нормы».
        QTest::keyClick(setup.PageControlSetup, Qt::Key_Tab, Qt::ControlModifier);
        return setup.PageControlSetup->currentIndex() == 1 && setup.EditorNorms->isVisible();
    }
    NormsEditor& editor() { return *rig.terminal.formSetup()->EditorNorms; }

    WindowRig rig;
};

} // namespace

// The «Нормы» page: its rows and the check of what the operator types, as a model; then the
// page in the settings window and the etalon's own norms, over a real base.
class NormsSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    void typedIntoThePage_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<NormKey>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leave");
        QTest::addColumn<QString>("stored"); // the norms table's row; empty: none
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("refusal");
        const int petrol = int(InjectorType::Petrol);
        const int lpg = int(InjectorType::Lpg);
        QTest::newRow("Enter") << petrol << NormKey::RxMax << "18,5" << int(Qt::Key_Return)
                               << "2 RxMax=18.5"
                               << "18,5"
                               << "";
        QTest::newRow("Tab") << petrol << NormKey::FlowSetNormal << "4" << int(Qt::Key_Tab)
                             << "2 FlowSetNormal=4"
                             << "4"
                             << "";
        QTest::newRow("another type")
            << lpg << NormKey::GbDepthShare << "40" << int(Qt::Key_Return) << "1 GbDepthShare=40"
            << "40"
            << "";
        // The default's own value is the default again: no row.
        QTest::newRow("the default typed")
            << petrol << NormKey::RxMax << "17" << int(Qt::Key_Return) << ""
            << "17"
            << "";
        QTest::newRow("not a number")
            << petrol << NormKey::RxMax << "abc" << int(Qt::Key_Return) << ""
            << "17"
            << "не число";
        QTest::newRow("window upside down")
            << lpg << NormKey::RxMin << "4" << int(Qt::Key_Tab) << ""
            << "0,8"
            << "не может быть больше";
    }
    // What the operator types into a cell is stored in the norms table once the cell is left,
    // and every station of the base (a second book on it) judges by it; a refused value says
    // why, is not stored, and the cell shows the norm as it is.
    void typedIntoThePage()
    {
        QFETCH(int, type);
        QFETCH(NormKey, key);
        QFETCH(QString, typed);
        QFETCH(int, leave);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        TestBase base;
        SettingsRig s(base.location);
        QVERIFY(s.open());
        NormsEditor& editor = s.editor();
        chooseType(editor, InjectorType(type));
        QCOMPARE(editor.page().type(), InjectorType(type));
        QCOMPARE(editor.GridNorms->rowCount(), NormsPage::keysOf(InjectorType(type)).size());
        QVERIFY(typeInto(editor, key, typed, Qt::Key(leave)));

        QCOMPARE(cell(editor, key, NormsEditor::ValueColumn), shown);
        QVERIFY2(editor.refusal().contains(refusal), qPrintable(editor.refusal()));
        QCOMPARE(editor.refusal().isEmpty(), refusal.isEmpty());
        const bool changed = !stored.isEmpty();
        QCOMPARE(cell(editor, key, 3),
            normSourceText(
                changed ? NormSource::Workshop : Norms::defaults(InjectorType(type)).source(key)));
        Station other(QStringLiteral("other"), base.location);
        QCOMPARE(storedRows(base.location), changed ? QStringList {stored} : QStringList {});
        const Norms seen = other.book->forType(InjectorType(type));
        QCOMPARE(NormsPage::valueText(seen[key]), shown);
        QCOMPARE(seen.source(key) == NormSource::Workshop, changed);
        // Tab goes on to the next row's value, Enter stays.
        if (Qt::Key(leave) == Qt::Key_Tab && rowOf(editor, key) + 1 < editor.GridNorms->rowCount())
            QTRY_COMPARE(editor.GridNorms->currentRow(), rowOf(editor, key) + 1);
        s.rig.base.FormClose();
    }

    void defaultsAskFirst_data()
    {
        QTest::addColumn<int>("type");
        for (int t = 1; t <= InjectorTypeCount; ++t)
            QTest::newRow(qPrintable(injectorTypeText(InjectorType(t)))) << t;
    }
    // «По умолчанию» asks first, No by default; No keeps the workshop's norms, Yes deletes the
    // rows of the type shown and of no other, and the page shows the built-in norms again.
    void defaultsAskFirst()
    {
        QFETCH(int, type);
        const auto shownType = InjectorType(type);
        const auto otherType
            = shownType == InjectorType::Gdi ? InjectorType::Fsa : InjectorType::Gdi;
        TestBase base;
        SettingsRig s(base.location);
        QVERIFY(s.open());
        NormsBook& book = s.rig.terminal.norms();
        book.setValue(shownType, NormKey::RxEtalonNormal, 7);
        book.setValue(shownType, NormKey::FlowSetAttention, 12);
        book.setValue(otherType, NormKey::FlowSetAttention, 11);
        NormsEditor& editor = s.editor();
        chooseType(editor, shownType);
        QCOMPARE(cell(editor, NormKey::RxEtalonNormal, NormsEditor::ValueColumn), QString("7"));

        QTest::mouseClick(editor.ButtonNormsDefaults, Qt::LeftButton);
        QVERIFY(s.rig.dialogs.pending());
        QCOMPARE(s.rig.dialogs.pendingCaption(), QString("Внимание!"));
        QVERIFY(s.rig.dialogs.pendingDefaultsToNo());
        QVERIFY(s.rig.dialogs.pendingText().contains(injectorTypeText(shownType)));
        s.rig.dialogs.answer(false);
        QCOMPARE(storedRows(base.location).size(), 3);
        QCOMPARE(cell(editor, NormKey::FlowSetAttention, NormsEditor::ValueColumn), QString("12"));

        QTest::mouseClick(editor.ButtonNormsDefaults, Qt::LeftButton);
        s.rig.dialogs.answer(true);
        QCOMPARE(storedRows(base.location),
            QStringList {QStringLiteral("%1 FlowSetAttention=11").arg(int(otherType))});
        NormsPage defaults;
        defaults.showWorkshop(shownType, Norms::defaults(shownType));
        const QList<NormsPage::Row> rows = defaults.rows();
        QCOMPARE(editor.GridNorms->rowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(editor.GridNorms->item(r, 0)->text(), rows[r].label);
            QCOMPARE(editor.GridNorms->item(r, 1)->text(), rows[r].value);
            QCOMPARE(editor.GridNorms->item(r, 2)->text(), rows[r].unit);
            QCOMPARE(editor.GridNorms->item(r, 3)->text(), rows[r].source);
        }
        QVERIFY(Station(QStringLiteral("other"), base.location).book->forType(shownType)
            == Norms::defaults(shownType));
        s.rig.base.FormClose();
    }

    // Another station's change of the norms shows on the open page, without a key pressed here.
    void anotherStationsChangeShown()
    {
        if (testEngine() != TestEngine::Server)
            QSKIP("stations share a server base: the server run (app_tst_norms_settings_server)");
        TestBase base;
        SettingsRig s(base.location);
        QVERIFY(s.open());
        NormsEditor& editor = s.editor();
        QCOMPARE(editor.page().type(), InjectorType::Petrol);
        Station other(QStringLiteral("other"), base.location);
        other.book->setValue(InjectorType::Petrol, NormKey::RxMin, 12.5);
        QTRY_COMPARE(cell(editor, NormKey::RxMin, NormsEditor::ValueColumn), QString("12,5"));
        QCOMPARE(cell(editor, NormKey::RxMin, 3), normSourceText(NormSource::Workshop));
        other.book->resetType(InjectorType::Petrol);
        QTRY_COMPARE(cell(editor, NormKey::RxMin, NormsEditor::ValueColumn), QString("11"));
        s.rig.base.FormClose();
    }

    // The etalon's own norms: a value that differs from its type's is stored in its NormsOwn, the
    // type's own value or an empty one removes it, «По умолчанию» removes them all (after a
    // question); the etalon's other fields stay as they were.
    void etalonOverridesStored()
    {
        TestBase base;
        SettingsRig s(base.location);
        WindowRig& rig = s.rig;
        rig.terminal.show();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        Table& et = rig.tables.TableEt;
        et.Insert();
        et.FieldByName("Injector").setAsString("Bosch 0280");
        et.FieldByName("InjType").setAsInteger(int(InjectorType::Petrol));
        et.FieldByName("FlowNom").setAsFloat(120);
        et.FieldByName("NormsOwn").setAsString("FutureKey=3");
        et.Post();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabEtalon);
        EtalonTab& tab = *child<EtalonTab>(rig.window, "TabSheetEtalon");
        QTest::mouseClick(tab.ButtonEtalonNorms, Qt::LeftButton);
        FormEtalonNorms& form = *rig.terminal.formEtalonNorms();
        QTRY_VERIFY(holdsFocus(form));
        QVERIFY(form.LabelEtalon->text().contains("Bosch 0280"));
        NormsEditor& editor = *form.EditorNorms;
        QVERIFY(editor.isEnabled());
        QVERIFY(!editor.ComboNormsType->isEnabled());
        QCOMPARE(editor.chosenType(), InjectorType::Petrol);
        const auto own = [&] { return et.FieldByName("NormsOwn").AsString(); };

        QVERIFY(typeInto(editor, NormKey::RxMin, "12", Qt::Key_Return));
        QCOMPARE(own(), QString("RxMin=12\nFutureKey=3"));
        QCOMPARE(cell(editor, NormKey::RxMin, 3), normSourceText(NormSource::Etalon));
        QVERIFY(typeInto(editor, NormKey::FlowSetNormal, "4,5", Qt::Key_Tab));
        QCOMPARE(own(), QString("RxMin=12\nFlowSetNormal=4.5\nFutureKey=3"));
        // The type's own value is no override.
        QVERIFY(typeInto(editor, NormKey::RxMax, "17", Qt::Key_Return));
        QCOMPARE(own(), QString("RxMin=12\nFlowSetNormal=4.5\nFutureKey=3"));
        // A refused value changes nothing.
        QVERIFY(typeInto(editor, NormKey::RxMin, "18", Qt::Key_Return));
        QVERIFY(editor.refusal().contains("не может быть больше"));
        QCOMPARE(own(), QString("RxMin=12\nFlowSetNormal=4.5\nFutureKey=3"));
        // Cleared: the type's value again.
        QVERIFY(typeInto(editor, NormKey::RxMin, QString(), Qt::Key_Return));
        QCOMPARE(own(), QString("FlowSetNormal=4.5\nFutureKey=3"));
        QCOMPARE(cell(editor, NormKey::RxMin, NormsEditor::ValueColumn), QString("11"));
        QCOMPARE(cell(editor, NormKey::RxMin, 3), normSourceText(NormSource::MakerFigure));

        // Stored, as another station reads it.
        {
            Session session(QStringLiteral("check"));
            session.open();
            Table check(session);
            check.setDatabaseName(base.location);
            check.setTableName(QStringLiteral("ot_etalon.db"));
            check.Open();
            QCOMPARE(check.FieldByName("NormsOwn").AsString(), own());
            QCOMPARE(check.FieldByName("FlowNom").AsFloat(), 120.0);
            QCOMPARE(check.FieldByName("Injector").AsString(), QString("Bosch 0280"));
        }
        // A workshop's change of the type shows under the etalon's own norms.
        rig.terminal.norms().setValue(InjectorType::Petrol, NormKey::RxMax, 16);
        QCOMPARE(cell(editor, NormKey::RxMax, NormsEditor::ValueColumn), QString("16"));
        QCOMPARE(cell(editor, NormKey::FlowSetNormal, NormsEditor::ValueColumn), QString("4,5"));

        QTest::mouseClick(editor.ButtonNormsDefaults, Qt::LeftButton);
        QVERIFY(rig.dialogs.pendingDefaultsToNo());
        rig.dialogs.answer(false);
        QCOMPARE(own(), QString("FlowSetNormal=4.5\nFutureKey=3"));
        QTest::mouseClick(editor.ButtonNormsDefaults, Qt::LeftButton);
        rig.dialogs.answer(true);
        QCOMPARE(own(), QString("FutureKey=3"));
        QCOMPARE(cell(editor, NormKey::FlowSetNormal, NormsEditor::ValueColumn), QString("5"));
        rig.base.FormClose();
    }

    // An etalon without a type has no norms of its own to edit: the window says so.
    void etalonWithoutATypeSaysSo()
    {
        TestBase base;
        WindowRig rig(base.location);
        rig.terminal.show();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        Table& et = rig.tables.TableEt;
        et.Insert();
        et.FieldByName("Injector").setAsString("Bosch");
        et.Post();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabEtalon);
        QTest::mouseClick(
            child<EtalonTab>(rig.window, "TabSheetEtalon")->ButtonEtalonNorms, Qt::LeftButton);
        FormEtalonNorms& form = *rig.terminal.formEtalonNorms();
        QTRY_VERIFY(form.isVisible());
        QVERIFY(form.LabelEtalon->text().contains("выберите его тип"));
        QVERIFY(!form.EditorNorms->isEnabled());
        QCOMPARE(form.EditorNorms->GridNorms->rowCount(), 0);
        // The type picked on the tab: the window follows.
        et.Edit();
        et.FieldByName("InjType").setAsInteger(int(InjectorType::Lpg));
        et.Post();
        QTRY_VERIFY(form.EditorNorms->isEnabled());
        QCOMPARE(
            form.EditorNorms->GridNorms->rowCount(), NormsPage::keysOf(InjectorType::Lpg).size());
        rig.base.FormClose();
    }

    void typedValueChecked_data()
    {
        QTest::addColumn<NormsPage::Mode>("mode");
        QTest::addColumn<NormKey>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("stores"); // an accepted change carries a value to store
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal"); // a part of the reason said

        const auto W = NormsPage::Mode::Workshop;
        const auto E = NormsPage::Mode::Etalon;
        QTest::newRow("whole") << W << NormKey::RxMax << "18" << true << true << 18.0 << "";
        QTest::newRow("decimal comma") << W << NormKey::RxMin << "2,5" << true << true << 2.5 << "";
        QTest::newRow("decimal dot") << W << NormKey::RxMin << " 2.5 " << true << true << 2.5 << "";
        QTest::newRow("zero") << W << NormKey::RxSetMedian << "0" << true << true << 0.0 << "";
        QTest::newRow("window up to its other end")
            << W << NormKey::RxMin << "17" << true << true << 17.0 << "";
        QTest::newRow("not a number")
            << W << NormKey::RxMax << "abc" << false << false << 0.0 << "не число";
        QTest::newRow("two commas")
            << W << NormKey::RxMax << "1,2,3" << false << false << 0.0 << "не число";
        QTest::newRow("infinite") << W << NormKey::RxMax << "1e400" << false << false << 0.0
                                  << "не число";
        QTest::newRow("empty in the workshop's")
            << W << NormKey::RxMax << "" << false << false << 0.0 << "не число";
        QTest::newRow("negative") << W << NormKey::FlowSetNormal << "-1" << false << false << 0.0
                                  << "меньше нуля";
        QTest::newRow("window's min above max")
            << W << NormKey::RxMin << "17,5" << false << false << 0.0 << "не может быть больше";
        QTest::newRow("window's max below min")
            << W << NormKey::RxMax << "10" << false << false << 0.0 << "не может быть меньше";
        QTest::newRow("low window")
            << W << NormKey::RxLowMax << "1,5" << false << false << 0.0 << "не может быть меньше";
        QTest::newRow("норма band wider than внимание")
            << W << NormKey::FlowSetNormal << "12" << false << false << 0.0
            << "не может быть больше";
        QTest::newRow("внимание band narrower than норма")
            << W << NormKey::RxEtalonAttention << "9" << false << false << 0.0
            << "не может быть меньше";
        QTest::newRow("etalon: differs from the type")
            << E << NormKey::RxMin << "12" << true << true << 12.0 << "";
        QTest::newRow("etalon: the type's own value")
            << E << NormKey::RxMax << "17" << true << false << 0.0 << "";
        QTest::newRow("etalon: cleared")
            << E << NormKey::RxMax << "  " << true << false << 0.0 << "";
        // The window is checked against the etalon's own upper end (16), not the type's.
        QTest::newRow("etalon: against its own window")
            << E << NormKey::RxMin << "16,5" << false << false << 0.0 << "не может быть больше";
        QTest::newRow("etalon: not a number")
            << E << NormKey::RxMin << "x" << false << false << 0.0 << "не число";
    }
    void typedValueChecked()
    {
        QFETCH(NormsPage::Mode, mode);
        QFETCH(NormKey, key);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(bool, stores);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        const NormsPage page = pageOf(mode);
        const NormsPage::Change change = page.check(key, typed);
        QCOMPARE(change.accepted, accepted);
        QCOMPARE(change.key, key);
        QCOMPARE(change.value.has_value(), stores);
        if (stores)
            QCOMPARE(*change.value, value);
        if (refusal.isEmpty())
            QVERIFY(change.refusal.isEmpty());
        else
            QVERIFY2(change.refusal.contains(refusal), qPrintable(change.refusal));
    }

    // An accepted change shows at once as the page will show it stored: the etalon's value as
    // its own, a removed override as the type's value with the type's source.
    void etalonChangesApplied()
    {
        NormsPage page = pageOf(NormsPage::Mode::Etalon);
        QCOMPARE(page.row(NormKey::RxMax).source, normSourceText(NormSource::Etalon));
        page.apply(page.check(NormKey::RxMin, QStringLiteral("12,25")));
        QCOMPARE(page.norms()[NormKey::RxMin], 12.25);
        QCOMPARE(page.norms().source(NormKey::RxMin), NormSource::Etalon);
        QCOMPARE(page.row(NormKey::RxMin).value, QStringLiteral("12,25"));
        page.apply(page.check(NormKey::RxMax, QString()));
        QCOMPARE(page.norms()[NormKey::RxMax], 17.0);
        QCOMPARE(page.norms().source(NormKey::RxMax), NormSource::MakerFigure);
        // A refused change changes nothing.
        const Norms before = page.norms();
        page.apply(page.check(NormKey::RxMin, QStringLiteral("-3")));
        QVERIFY(page.norms() == before);
    }

    void rowsOfAType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("lowWindow"); // the low-impedance window and the set's spread
        QTest::addColumn<bool>("opening"); // the LPG opening's six
        QTest::newRow("ГБО") << int(InjectorType::Lpg) << false << true;
        QTest::newRow("Бензиновая") << int(InjectorType::Petrol) << true << false;
        QTest::newRow("GDI") << int(InjectorType::Gdi) << false << false;
        QTest::newRow("FSA") << int(InjectorType::Fsa) << false << false;
        QTest::newRow("Другой тип") << int(InjectorType::Other) << false << false;
    }
    // Every threshold of the type, each with its label, value, unit and source.
    void rowsOfAType()
    {
        QFETCH(int, type);
        QFETCH(bool, lowWindow);
        QFETCH(bool, opening);
        NormsPage page;
        Norms norms = knownNorms();
        norms.set(NormKey::TxSetAttention, 12.5, NormSource::Workshop);
        page.showWorkshop(InjectorType(type), norms);
        const QList<NormsPage::Row> rows = page.rows();
        QCOMPARE(rows.size(), NormKeyCount - (lowWindow ? 0 : 3) - (opening ? 0 : 6));
        QList<NormKey> keys;
        for (const NormsPage::Row& r : rows) {
            keys << r.key;
            QCOMPARE(r.label, normKeyLabel(r.key));
            QCOMPARE(r.source, normSourceText(norms.source(r.key)));
            QVERIFY(!r.unit.isEmpty());
        }
        QCOMPARE(keys.contains(NormKey::RxLowMin), lowWindow);
        QCOMPARE(keys.contains(NormKey::RxSetSpread), lowWindow);
        QCOMPARE(keys.contains(NormKey::GbDepthShare), opening);
        QCOMPARE(keys.contains(NormKey::GbDisagreement), opening);
        QVERIFY(keys.contains(NormKey::RxMin) && keys.contains(NormKey::CleaningUnchanged));
        QVERIFY(std::is_sorted(keys.begin(), keys.end()));
        QCOMPARE(page.row(NormKey::RxMax).value, QStringLiteral("17"));
        QCOMPARE(page.row(NormKey::RxMax).unit, QStringLiteral("Ом"));
        QCOMPARE(page.row(NormKey::GbMinDifference).value, QStringLiteral("0,1"));
        QCOMPARE(page.row(NormKey::GbMinDifference).unit, QStringLiteral("ms"));
        QCOMPARE(page.row(NormKey::TxSetAttention).value, QStringLiteral("12,5"));
        QCOMPARE(page.row(NormKey::TxSetAttention).unit, QStringLiteral("%"));
        QCOMPARE(page.row(NormKey::TxSetAttention).source, normSourceText(NormSource::Workshop));
        QCOMPARE(page.row(NormKey::FlowSetNormal).source, normSourceText(NormSource::WorkshopRule));
    }
};

QTEST_MAIN(NormsSettingsTest)
#include "tst_norms_settings.moc"
