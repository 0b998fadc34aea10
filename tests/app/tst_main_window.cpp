#include "WindowRig.h"
#include "app/HelpViewer.h"
#include "measure/StandPages.h"
#include "store/TableError.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/OrvexApplication.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace orvex;
using namespace orvex::test;

namespace {

// The style options the widgets draw with; the functions that fill them are protected.
struct ButtonOption : QPushButton
{
    using QPushButton::initStyleOption;
};
// Taking the pointer through the derived struct passes the protected check, and because the
// using-declaration names the base's member, the pointer fits a plain QComboBox. No cast to
// ComboOption is needed.
struct ComboOption : QComboBox
{
    using QComboBox::initStyleOption;
};
struct TabOption : QTabBar
{
    using QTabBar::initStyleOption;
};

// A caption, the rect its widget's style draws it in, and how far it must keep from that rect's
// sides: a frame drawn at the edge of a button or combo box would touch it otherwise.
struct Caption
{
    QString text;
    QRect room;
    QFont font;
    // Counted once per side, so with 2 the text has to be 4 px narrower than room; tabs use 0.
    int clearance = 2;
};

// item picks the entry of a combo box or tab row and is ignored for a button. Another kind of
// widget gives an empty Caption, whose empty text then fails the comparison in the test.
Caption caption(QWidget* w, int item)
{
    QStyle* style = w->style();
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton o;
        (b->*(&ButtonOption::initStyleOption))(&o);
        return {b->text(), style->subElementRect(QStyle::SE_PushButtonContents, &o, b), b->font()};
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox o;
        (c->*(&ComboOption::initStyleOption))(&o);
        // The option arrives with the chosen entry's text; putting in the entry asked for measures
        // it without changing the selection.
        o.currentText = c->itemText(item);
        // The label is drawn a pixel in from each side of the edit field.
        const QRect field
            = style->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        // A 100 px field leaves 98 px here; with 2 px clear on each side the text may be 94 px
        // wide.
        return {o.currentText, field.adjusted(1, 0, -1, 0), c->font()};
    }
    if (auto* t = qobject_cast<QTabBar*>(w)) {
        QStyleOptionTab o;
        (t->*(&TabOption::initStyleOption))(&o, item);
        // The tab's own padding lies outside this rect already.
        return {
            t->tabText(item), style->subElementRect(QStyle::SE_TabBarTabText, &o, t), t->font(), 0};
    }
    return {};
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

    struct Rig : WindowRig
    {
        explicit Rig(const QString& helpPath = QStringLiteral("/nonexistent/OrvexTerminal.html"))
            : WindowRig(QStringLiteral("/nonexistent/base"), helpPath)
        {
        }
    };

private slots:

    void frame()
    {
        Rig rig;
        QCOMPARE(rig.window.windowTitle(), QStringLiteral("Orvex Terminal"));
        rig.window.show();
        QTRY_COMPARE(rig.window.frameGeometry().size(), QSize(795, 582)); // outer size
        // It starts at its smallest, and may be made larger and maximised, never smaller.
        QVERIFY(rig.window.windowFlags() & Qt::WindowMaximizeButtonHint);
        QTRY_COMPARE(
            rig.window.minimumSize() + (rig.window.frameGeometry().size() - rig.window.size()),
            QSize(795, 582));
        QCOMPARE(rig.window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        const QStringList captions {"Терминал", "Клиенты", "Отчет", "Эталон"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(child<QTabWidget>(rig.window, "PageControl1")->tabText(i), captions[i]);
        QCOMPARE(child<QComboBox>(rig.window, "ComboBoxGrafic")->count(), 3);
        QCOMPARE(child<QComboBox>(rig.window, "ComboBoxGrafic")->itemText(2),
            QStringLiteral(" График \"История чистки\""));
        QCOMPARE(child<QPushButton>(rig.window, "ButtonSetup")->geometry(), QRect(704, 2, 75, 18));
    }

    void interfaceFaceIsInstalled()
    {
        // The face the sizes were chosen for: missing (no fonts-liberation2), a wider one stands
        // in and captions clip.
        Rig rig;
        // QFontInfo tells the face really in use, while QFont would repeat the name that was asked
        // for.
        QCOMPARE(QFontInfo(rig.window.font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(child<QPushButton>(rig.window, "ButtonSetup")->font()).pixelSize(), 11);
    }

    void captionsFitTheirWidgets_data()
    {
        QTest::addColumn<QSize>("outer"); // empty: maximised
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("tab"); // shown while measuring: some captions follow the tab
        QTest::addColumn<int>("item"); // of a combo box or the tab row
        QTest::addColumn<QString>("text");
        // At the smallest size, at common screens' sizes and maximised on the 1920 x 1080 test
        // screen.
        const std::pair<const char*, QSize> sizes[] = {{"795x582", {795, 582}},
            {"1280x800", {1280, 800}}, {"1920x1080", {1920, 1080}}, {"maximised", {}}};
        for (const auto& [at, outer] : sizes) {
            const auto row = [&, at = at, outer = outer](const QString& what) -> QTestData& {
                return QTest::addRow("%s, %s", at, qPrintable(what)) << outer;
            };
            row("Сброс графиков") << "ButtonClear" << 0 << 0 << "Сброс графиков";
            row("Добавить графики") << "ButtonClear" << 1 << 0 << "Добавить графики";
            row("Печать") << "ButtonPrint" << 2 << 0 << "Печать";
            row("Настройки") << "ButtonSetup" << 0 << 0 << "Настройки";
            const char* const reports[3] = {" График \"Время реакции\"", " График \"ГБО.Импульс\"",
                " График \"История чистки\""};
            for (int i = 0; i < 3; ++i)
                row(QStringLiteral("report choice %1").arg(i))
                    << "ComboBoxGrafic" << 2 << i << reports[i];
            const char* const tabs[4] = {"Терминал", "Клиенты", "Отчет", "Эталон"};
            for (int i = 0; i < 4; ++i)
                row(QStringLiteral("tab %1").arg(QString::fromUtf8(tabs[i])))
                    << "PageControl1.tabs" << i << i << tabs[i];
            const char* const keys[12]
                = {"1", "2", "3", "4", "5", "6", "+", "-", "↑", "↓", "⊗", "•"};
            for (int k = 1; k <= 12; ++k)
                row(QStringLiteral("key %1").arg(k)) << QStringLiteral("JvShapedButton%1").arg(k)
                                                     << 0 << 0 << QString::fromUtf8(keys[k - 1]);
        }
    }
    void captionsFitTheirWidgets()
    {
        QFETCH(QSize, outer);
        QFETCH(QString, widget);
        QFETCH(int, tab);
        QFETCH(int, item);
        QFETCH(QString, text);
        Rig rig;
        QVERIFY(rig.showAtOuterSize(outer));
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(tab);
        QWidget* w = widget == QLatin1String("PageControl1.tabs")
            ? child<QTabWidget>(rig.window, "PageControl1")->tabBar()
            : rig.window.findChild<QWidget*>(widget);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        const Caption c = caption(w, item);
        QCOMPARE(c.text, text);
        const QFontMetrics metrics(c.font);
        // Clear of the frame each side, and the full height of the face.
        const int width = metrics.horizontalAdvance(c.text) + 2 * c.clearance;
        QVERIFY2(width <= c.room.width(),
            qPrintable(QStringLiteral("%1 px of text in %2 px").arg(width).arg(c.room.width())));
        QVERIFY2(metrics.height() <= c.room.height(),
            qPrintable(
                QStringLiteral("%1 px high in %2 px").arg(metrics.height()).arg(c.room.height())));
        // The tab row ends before the controls that sit over its right end.
        if (widget == QLatin1String("PageControl1.tabs")) {
            const QTabBar* bar = child<QTabWidget>(rig.window, "PageControl1")->tabBar();
            const QPoint end = bar->mapTo(&rig.window, bar->tabRect(item).topRight());
            QVERIFY(end.x() < child<QComboBox>(rig.window, "ComboBoxGrafic")->x());
        }
    }

    void setupMenu()
    {
        Rig rig;
        QStringList got;
        for (QAction* a : child<QMenu>(rig.window, "PopupMenuSetup")->actions())
            got << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + u'|' + a->property("tag").toString());
        const QStringList expected {"Сохранить график 1 как эталон|1",
            "Сохранить график 2 как эталон|2", "Сохранить график 3 как эталон|3",
            "Сохранить график 4 как эталон|4", "Сохранить график 5 как эталон|5",
            "Сохранить график 6 как эталон|6", "-", "Импорт базы данных эталонов...|0",
            "Резервная копия базы...|0", "Восстановить из копии...|0",
            "Перенос базы прежней версии...|0", "-", "Удалить запись в базе \"Форсунка\"...|1",
            "Удалить запись в базе \"Автомобиль\"...|2",
            "Удалить запись в базе \"Комментарий\"...|3", "-", "Пользовательские настройки...|0",
            "-", "Настройки программы...|0", "-", "О программе...|0"};
        QCOMPARE(got, expected);
        const QList<QAction*> actions = child<QMenu>(rig.window, "PopupMenuSetup")->actions();
        QVERIFY(!actions[16]->isEnabled()); // N7
        QCOMPARE(actions[16]->objectName(), QStringLiteral("N7"));

        rig.window.move(100, 50);
        const QRect frame = rig.window.frameGeometry();
        QCOMPARE(rig.window.setupMenuPoint(),
            QPoint(frame.left() + 704 + 37, frame.top() + 2 + 18 + 20));
    }

    // A base address that holds a secret, in each form it may come in: no window's title, no
    // text a window shows (the about box names the base) and no message says any of it.
    void noWindowShowsASecret_data()
    {
        QTest::addColumn<QString>("uri"); // @SOCK@: a socket folder nobody listens in
        QTest::newRow("user part") << "postgresql://clerk:Zx9SecretQ@@SOCK@/orvex";
        QTest::newRow("query password")
            << "postgresql:///orvex?host=@DIR@&user=clerk&password=Zx9SecretQ";
        QTest::newRow("sslpassword") << "postgresql:///orvex?host=@DIR@&sslpassword=Zx9SecretQ";
        QTest::newRow("Password") << "postgresql:///orvex?host=@DIR@&Password=Zx9SecretQ";
        QTest::newRow("unencoded @") << "postgresql://clerk:Zx9@SecretQ@@SOCK@/orvex";
        QTest::newRow("unencoded /") << "postgresql://clerk:Zx9/SecretQ@@SOCK@/orvex";
    }
    void noWindowShowsASecret()
    {
        QFETCH(QString, uri);
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("no-server");
        uri.replace("@DIR@", folder).replace("@SOCK@", QString(folder).replace('/', "%2F"));
        WindowRig rig(uri);
        rig.terminal.show(); // as the program starts: the tables are opened, the base is said
        // The about box, as the operator opens it: it names the base.
        child<QMenu>(rig.window, "PopupMenuSetup")->actions().last()->trigger();
        QStringList seen;
        for (QWidget* w : QApplication::allWidgets()) {
            seen << w->windowTitle() << w->toolTip() << w->statusTip();
            if (const auto* label = qobject_cast<QLabel*>(w))
                seen << label->text();
            if (const auto* list = qobject_cast<QListWidget*>(w))
                for (int i = 0; i < list->count(); ++i)
                    seen << list->item(i)->text();
        }
        for (const ScriptedDialogs::Message& m : rig.dialogs.messages())
            seen << m.caption << m.text;
        const QString all = seen.join(u'\n');
        QVERIFY2(all.contains("postgresql://"), qPrintable(all));
        QVERIFY2(!all.contains("Zx9") && !all.contains("SecretQ"), qPrintable(all));
    }

    void tabControls_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("clearShown");
        QTest::addColumn<QString>("clearCaption");
        QTest::addColumn<int>("clearLeft");
        QTest::addColumn<int>("clearWidth");
        QTest::addColumn<bool>("reportControls");
        QTest::addColumn<bool>("storeEtalon");
        QTest::addColumn<bool>("etalonLabel");
        QTest::addColumn<int>("helpContext");
        // On this tab pages 1 and 8 show the etalon label and page 2 does not. Whatever the tab,
        // the button's right edge stays at 699: 600 + 99 here, 580 + 119 once the clients tab was
        // shown. The help context grows by 100 per tab from 10200.
        QTest::newRow("terminal, page 1")
            << 0 << 1 << true << "Сброс графиков" << 600 << 99 << false << true << true << 10200;
        QTest::newRow("terminal, page 8")
            << 0 << 8 << true << "Сброс графиков" << 600 << 99 << false << true << true << 10200;
        QTest::newRow("terminal, page 2")
            << 0 << 2 << true << "Сброс графиков" << 600 << 99 << false << true << false << 10200;
        QTest::newRow("clients, page 1") << 1 << 1 << true << "Добавить графики" << 580 << 119
                                         << false << false << false << 10300;
        QTest::newRow("report") << 2 << 1 << false << "Добавить графики" << 580 << 119 << true
                                << false << false << 10400;
        // Page 8 alone does not bring the etalon label; it takes the terminal tab as well.
        QTest::newRow("etalon") << 3 << 8 << false << "Добавить графики" << 580 << 119 << false
                                << false << false << 10500;
    }
    void tabControls()
    {
        QFETCH(int, tab);
        QFETCH(int, page);
        QFETCH(bool, clearShown);
        QFETCH(QString, clearCaption);
        QFETCH(int, clearLeft);
        QFETCH(int, clearWidth);
        QFETCH(bool, reportControls);
        QFETCH(bool, storeEtalon);
        QFETCH(bool, etalonLabel);
        QFETCH(int, helpContext);
        Rig rig;
        rig.window.show();
        rig.store.DevicePage = page;
        // Through the client tab, so hidden controls keep what that tab gave them.
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(1);
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(tab);
        rig.window.RefreshTabControls();
        MainWindow& w = rig.window;
        QCOMPARE(child<QPushButton>(w, "ButtonClear")->isVisible(), clearShown);
        QCOMPARE(child<QPushButton>(w, "ButtonClear")->text(), clearCaption);
        QCOMPARE(child<QPushButton>(w, "ButtonClear")->x(), clearLeft);
        QCOMPARE(child<QPushButton>(w, "ButtonClear")->width(), clearWidth);
        QCOMPARE(child<QPushButton>(w, "ButtonPrint")->isVisible(), reportControls);
        QCOMPARE(child<QComboBox>(w, "ComboBoxGrafic")->isVisible(), reportControls);
        for (int c = 1; c <= 6; ++c)
            QCOMPARE(
                child<QAction>(w, qPrintable(QStringLiteral("StoreEtalon%1").arg(c)))->isEnabled(),
                storeEtalon);
        QCOMPARE(
            child<TerminalTab>(w, "TabSheetTerminal")->LabelEtalonName->isVisible(), etalonLabel);
        QCOMPARE(w.HelpContext(), helpContext);
    }

    void helpOpensTheTabsTopic()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OrvexTerminal.html"));
        QFile::copy(QStringLiteral(ORVEX_SOURCE_DIR "/OrvexTerminal.html"), path);
        Rig rig(path);
        rig.window.show();
        QTest::keyClick(&rig.window, Qt::Key_F1);
        QCOMPARE(rig.terminal.help().shownTopic(), 10200);
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(1);
        QTest::keyClick(
            child<QTabWidget>(rig.window, "PageControl1"), Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(rig.terminal.help().shownTopic(), 10300);
        QVERIFY(rig.terminal.help().browser()->toPlainText().contains(QStringLiteral("Клиенты")));
        QVERIFY(!rig.terminal.help().ApplicationHelp(2, 0)); // help-quit: not handled, no message
    }

    void missingHelpFileOpensNothing()
    {
        Rig rig;
        QVERIFY(!rig.terminal.help().ApplicationHelp(15, 10200));
        QCOMPARE(rig.terminal.help().shownTopic(), 0);
    }

    void resetAsksWhenThePageHoldsCurves_data()
    {
        QTest::addColumn<bool>("curves");
        QTest::addColumn<QString>("answer"); // yes, no, none (no question expected)
        QTest::newRow("curves, No keeps them") << true << "no";
        QTest::newRow("curves, Yes wipes them") << true << "yes";
        QTest::newRow("an empty page: no question") << false << "none";
    }
    // «Сброс графиков» clicked on the terminal tab: curves are measurements, so the operator is
    // asked first (No by default); an empty page is reset at once.
    void resetAsksWhenThePageHoldsCurves()
    {
        QFETCH(bool, curves);
        QFETCH(QString, answer);
        Rig rig;
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.store.DevicePage = PageCl; // an hour of cleaning history
        rig.store.CleaningCount.fill(4);
        rig.store.BarSeries1.addBar(2, QStringLiteral("1"), 0);
        if (curves)
            for (int i = 0; i < 10; ++i)
                rig.store.ChannelSeries[3].add(i, 2 * i);
        QTest::mouseClick(child<QPushButton>(rig.window, "ButtonClear"), Qt::LeftButton);
        QCOMPARE(rig.dialogs.asked(), answer == "none" ? 0 : 1);
        if (answer != "none") {
            QCOMPARE(rig.dialogs.pendingCaption(), QStringLiteral("Внимание!"));
            QCOMPARE(rig.dialogs.pendingText(), MainWindow::ResetQuestion);
            QVERIFY(rig.dialogs.pendingDefaultsToNo());
            // Nothing is reset before the answer.
            QCOMPARE(rig.store.ChannelSeries[3].count(), 10);
            rig.dialogs.answer(answer == "yes");
        }
        const bool wiped = answer != "no";
        QCOMPARE(rig.store.ChannelSeries[3].count(), wiped ? 0 : 10);
        QCOMPARE(rig.store.BarSeries1.count(), wiped ? 0 : 1);
        QCOMPARE(rig.store.CleaningCount[0], wiped ? 0 : 4);
    }

    void tableErrorInAHandlerStopsThere()
    {
        // Qt does not carry an exception through its dispatch: a guarded handler keeps it in,
        // and the handlers after it still run.
        test::ScriptedDialogs dialogs; // the boundary's while it lives
        // Never started: the test emits timeout itself. That signal takes a private argument type,
        // which {} builds without naming it.
        QTimer source;
        int after = 0;
        // Slots run in the order they were connected, so the throwing one comes before the
        // counter. Two emissions with after at 2 show that neither throw stopped the counter.
        connect(&source, &QTimer::timeout, this, OrvexApplication::guarded([] {
            throw TableError(QStringLiteral("Cannot post record to ot_klient.DB"));
        }));
        connect(&source, &QTimer::timeout, this, [&after] { ++after; });
        emit source.timeout({});
        emit source.timeout({});
        QCOMPARE(after, 2);
        // Each escaped error is shown once, as an error under the program's name.
        QCOMPARE(dialogs.messagesShown(), 2);
        for (const auto& m : dialogs.messages()) {
            QCOMPARE(m.text, QStringLiteral("Cannot post record to ot_klient.DB"));
            QCOMPARE(m.caption, QCoreApplication::applicationName());
            QVERIFY(m.error);
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
