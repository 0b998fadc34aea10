/*
 * Builds the client page and keeps its parts in step with the current row of the clients table.
 * Control arrives largely through the table's signals: a scroll works out the lock, refills the
 * flows and renews the captions, while a post or cancel refills the flows and retries a search
 * that had to wait. The search turns the field and the two dates into a query, and the row ids
 * found into the table's row filter. m_searchStale and m_storedWhileFound carry what happened to
 * the records while that filter stands. Record refreshes do nothing until setStarted() has been
 * called.
 */
#include "clients/ui/ClientTab.h"

#include "clients/EarlierVisits.h"
#include "clients/GraphStore.h"
#include "clients/PastDatePermission.h"
#include "clients/RecordChecks.h"
#include "clients/RecordRules.h"
#include "clients/ui/EarlierVisitsDialog.h"
#include "clients/ui/FlowGridView.h"
#include "measure/MeasurementStore.h"
#include "records/TextLimits.h"
#include "records/TextTrim.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "widgets/DBGrid.h"
#include "widgets/DBMemo.h"
#include "widgets/DBNavigator.h"
#include "widgets/InterfaceFont.h"
#include "widgets/MenuCaption.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace orvex {

// Doubles as the minimum of both date fields, where QDateEdit shows its special text, and as the
// mark that query() turns into a null date. The first of January 2000 itself can therefore not
// serve as a limit.
const QDate ClientTab::NoDate(2000, 1, 1);

// Qt runs directly connected slots in the order of connection, so the order of the connect calls
// below matters. After a post, for example, the count is shown first, then a waiting search is
// followed, and then the flows are refilled.
ClientTab::ClientTab(Table& clients, MeasurementStore& store, const PastDatePermission& pastDates,
    OperatorDialogs& dialogs, FlowGrid& flow, ClientFind& find, ClientEditable& editable,
    QWidget* parent)
    : QWidget(parent)
    , m_clients(clients)
    , m_store(store)
    , m_pastDates(pastDates)
    , m_dialogs(dialogs)
    , m_flow(flow)
    , m_editable(editable)
    , m_find(find)
{
    setObjectName(QStringLiteral("TabSheetKl"));
    const QFont gridFont = interfaceFont(14);

    PopupMenuEmpty = new QMenu(this);
    PopupMenuEmpty->setObjectName(QStringLiteral("PopupMenuEmpty"));
    PopupMenuCopyRec = new QMenu(this);
    PopupMenuCopyRec->setObjectName(QStringLiteral("PopupMenuCopyRec"));
    CopyRecord = PopupMenuCopyRec->addAction(QStringLiteral("Копия записи"));
    CopyRecord->setObjectName(QStringLiteral("CopyRecord"));
    connect(CopyRecord, &QAction::triggered, this,
        OrvexApplication::guarded([this] { CopyRecordClick(); }));
    PopupMenuInj = new QMenu(this);
    PopupMenuInj->setObjectName(QStringLiteral("PopupMenuInj"));
    PopupMenuCar = new QMenu(this);
    PopupMenuCar->setObjectName(QStringLiteral("PopupMenuCar"));
    PopupMenuComment = new QMenu(this);
    PopupMenuComment->setObjectName(QStringLiteral("PopupMenuComment"));

    DBGridKl = new DBGrid(clients, this);
    DBGridKl->setObjectName(QStringLiteral("DBGridKl"));
    // The verdict takes the grid's lower rows: the memo, the flows and the navigator stay put.
    DBGridKl->setGeometry(0, 0, 775, 271);
    DBGridKl->setFont(gridFont);
    DBGridKl->setGridMenu(PopupMenuEmpty);
    // The position in this list is the column number that the grid's rules receive. Date stands at
    // index 4, which columnReadOnly() tests, so moving or inserting a column means changing that
    // test too.
    DBGridKl->setColumns({
        {QStringLiteral("NrAvto"), QStringLiteral("Гос.номер"), -1, false, PopupMenuCopyRec,
            int(TextLimits::NrAvto)},
        {QStringLiteral("Injector"), QStringLiteral("Форсунка"), 180, false, PopupMenuInj,
            int(TextLimits::Injector)},
        {QStringLiteral("Car"), QStringLiteral("Автомобиль"), 180, false, PopupMenuCar,
            int(TextLimits::Car)},
        {QStringLiteral("Odometr"), QStringLiteral("Пробег"), 70, false, nullptr,
            int(TextLimits::Odometr)},
        {QStringLiteral("Date"), QStringLiteral("Дата и время"), 170, true, nullptr},
    });
    // GridRules, DeleteQuestion and FlowEntrySink are private bases, so only the tab's own code
    // can hand itself over in these roles.
    DBGridKl->setRules(this);
    DBGridKl->verticalHeader()->setDefaultSectionSize(20);
    DBGridKl->installEventFilter(this);

    PanelVerdict = new VerdictPanel(this);
    PanelVerdict->setGeometry(0, 273, 775, 104);
    // The changed signal reports later changes only, so the present state is copied once by hand
    // before connecting.
    PanelVerdict->setEditable(m_editable.KlEditable());
    connect(&m_editable, &ClientEditable::changed, PanelVerdict, &VerdictPanel::setEditable);
    connect(PanelVerdict, &VerdictPanel::injectorTypePicked, this,
        OrvexApplication::guarded([this](InjectorType type) { pickInjectorType(type); }));
    connect(PanelVerdict, &VerdictPanel::eyeCheckPicked, this,
        OrvexApplication::guarded([this](RecordChecks::Eye eye, int injector, EyeCheck check) {
            pickEyeCheck(eye, injector, check);
        }));

    DBMemo1 = new DBMemo(clients, QStringLiteral("Comment"), this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaxLength(TextLimits::Comment);
    DBMemo1->setGeometry(0, 384, 417, 97);
    DBMemo1->setFont(interfaceFont(14));
    DBMemo1->setPopupMenu(PopupMenuComment);

    Label2 = new QLabel(QStringLiteral("Расход"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(432, 384);
    Label2->adjustSize();

    StringGrid1 = new FlowGridView(m_flow, this);
    StringGrid1->setGeometry(422, 400, 350, 75);
    StringGrid1->setFont(gridFont);
    StringGrid1->setSink(this);
    // The flow cells may be typed into while the record may change.
    StringGrid1->setEditable(m_editable.KlEditable());
    connect(&m_editable, &ClientEditable::changed, StringGrid1, &FlowGridView::setEditable);
    // The marks and the verdict follow the value as it is typed.
    connect(StringGrid1, &FlowGridView::typing, this, OrvexApplication::guarded([this] {
        // Only judged, not refilled: the typed text is not in the record yet, and fillFlows()
        // would read the record.
        if (m_started && m_clients.isActive())
            judge();
    }));

    // Hints belong to buttons by position, eight of each; a button added in the middle needs its
    // hint at the same place.
    DBNavigator1 = new DBNavigator(clients, dialogs,
        {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last,
            DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Post, DBNavigator::Cancel},
        {QStringLiteral("На первую запись"), QStringLiteral("На предыдущую запись"),
            QStringLiteral("На следюующую запись"), QStringLiteral("На последнюю запись"),
            QStringLiteral("Новая запись"), QStringLiteral("Удалить запись"),
            QStringLiteral("Запиисать изменения"), QStringLiteral("Отмена")},
        this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDeleteQuestion(this);
    DBNavigator1->setGeometry(8, 488, 408, 25);

    // The search: the field goes to the main window's top bar; the rest fills the free corner
    // below the flow grid, beside the navigator, so that nothing of the tab moves.
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->setPlaceholderText(SearchHint);
    EditFind->setToolTip(QStringLiteral(
        "Номер ищется без пробелов и регистра; слова — в автомобиле, форсунке и комментарии.\n"
        "Набранное не в той раскладке тоже находится.\n"
        "Enter — оставить отбор, Esc — снять его и вернуться."));
    EditFind->setClearButtonEnabled(true);
    // Below the navigator while the tab stands alone; the main window takes it to its top bar.
    EditFind->setGeometry(8, 518, 408, 22);
    // The filter belongs to the field itself, so Escape still reaches eventFilter() after the
    // field has been moved to another parent.
    EditFind->installEventFilter(this);
    connect(EditFind, &QLineEdit::textChanged, this,
        OrvexApplication::guarded([this] { FindChanged(); }));
    connect(EditFind, &QLineEdit::returnPressed, this,
        OrvexApplication::guarded([this] { FindKeep(); }));
    auto* shortcut = new QShortcut(QKeySequence::Find, this);
    // Window context lets the keys work wherever the focus is in the window. FindFocus() then
    // ignores them while this tab is not visible.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { FindFocus(); });

    const QFont small = interfaceFont(12);
    auto label = [&](const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->setFont(small);
        l->move(x, y);
        l->adjustSize();
        // Every label made here is registered for moving with the window's growth, so callers need
        // not add it to m_places again.
        m_places.add(l, {Move, Move});
        return l;
    };
    auto dateEdit = [&](const char* name, int x) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QLatin1String(name));
        d->setFont(small);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setMinimumDate(NoDate);
        d->setSpecialValueText(QStringLiteral("—"));
        d->setDate(NoDate);
        d->setGeometry(x, 477, 104, 22);
        m_places.add(d, {Move, Move});
        d->installEventFilter(this);
        // Connected only after setDate(): a change reported while DateFrom is being made could
        // lead FindChanged() into query() with DateTo still null.
        connect(
            d, &QDateEdit::dateChanged, this, OrvexApplication::guarded([this] { FindChanged(); }));
        return d;
    };
    // Two rows right under the flow grid, ending with the navigator's row: a window manager's
    // taller frame takes that much from the tab's height at the smallest size.
    label(QStringLiteral("Дата с"), 422, 481);
    DateFrom = dateEdit("DateFrom", 466);
    label(QStringLiteral("по"), 576, 481);
    DateTo = dateEdit("DateTo", 596);
    LabelFound = label(QString(), 422, 504);
    LabelFound->setObjectName(QStringLiteral("LabelFound"));
    // adjustSize() ran on an empty text, so the width is fixed here to leave room for the counts
    // set later.
    LabelFound->setFixedWidth(176);
    ButtonEarlier = new QPushButton(this);
    ButtonEarlier->setObjectName(QStringLiteral("ButtonEarlier"));
    ButtonEarlier->setFont(small);
    ButtonEarlier->setToolTip(QStringLiteral("Прежние записи этого номера"));
    ButtonEarlier->setGeometry(600, 501, 175, 20);
    ButtonEarlier->hide();
    m_places.add(ButtonEarlier, {Move, Move});
    connect(ButtonEarlier, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { ButtonEarlierClick(); }));

    // An older base's index made aside: what was typed meanwhile is looked for now.
    connect(&m_find, &ClientFind::indexReady, this, OrvexApplication::guarded([this] {
        if (!m_clients.isActive())
            return;
        // While the index was missing, FindChanged() returned without filtering. With a query in
        // the fields it is run again here; without one only the count needs renewing.
        m_find.loadKeysAside();
        showEarlier();
        if (query().isEmpty())
            showFound();
        else
            FindChanged();
    }));
    connect(&m_find, &ClientFind::keysArrived, this, OrvexApplication::guarded([this] {
        if (!m_clients.isActive())
            return;
        // A search left stale because its keys were not at hand gets its next chance here;
        // followSearch() does nothing if none is waiting.
        showEarlier();
        followSearch();
    }));
    // The count follows every change of the records, this station's and another's.
    for (auto signal : {&Table::afterPost, &Table::afterDelete, &Table::afterCancel,
             &Table::afterInsert, &Table::afterFilter, &Table::afterRefresh})
        connect(&clients, signal, this, [this] {
            if (m_clients.isActive())
                showFound();
        });
    // A record edited during a search may stop matching it. Its id is kept so that followSearch()
    // can leave it in the list instead of letting it vanish after the post.
    connect(&clients, &Table::rowStored, this, [this](qint64 id) {
        if (m_clients.isFiltered())
            m_storedWhileFound.push_back(id);
    });
    connect(&clients, &Table::afterRefresh, this, OrvexApplication::guarded([this] {
        if (!m_clients.isFiltered())
            return;
        // The flag is set before the attempt because followSearch() may have to give up, for
        // instance during an edit. It then stays set for the next post, cancel or arrival of keys.
        m_searchStale = true;
        followSearch();
    }));
    // A change that came during an edit is followed once the edit is over.
    for (auto signal : {&Table::afterPost, &Table::afterCancel})
        connect(&clients, signal, this, OrvexApplication::guarded([this] { followSearch(); }));
    connect(&clients, &Table::afterOpen, this, [this] {
        m_find.forget();
        // The keys are read aside once the opening is done, so the first keystroke is as fast
        // as any other.
        QTimer::singleShot(0, this, [this] { m_find.loadKeysAside(); });
    });

    // Only widgets that stay in the tab are registered. EditFind is left out because the main
    // window takes it away; the date fields and small labels were added when made.
    m_places.add(DBGridKl, {Stretch, Stretch});
    m_places.add(PanelVerdict, {Stretch, Move});
    m_places.add(DBMemo1, {Stretch, Move});
    m_places.add(Label2, {Move, Move});
    m_places.add(StringGrid1, {Move, Move});
    m_places.add(DBNavigator1, {Stay, Move});

    connect(&clients, &Table::afterScroll, this,
        OrvexApplication::guarded([this] { TableKlAfterScroll(); }));
    // Another station changed rows: the flows of the current record follow.
    connect(&clients, &Table::afterRefresh, this, OrvexApplication::guarded([this] {
        if (m_started && m_clients.isActive())
            fillFlows();
    }));
    // Runs inside Insert(), before the caller assigns anything, so RecordRules::CopyRecord can set
    // its own number over the emptied one.
    connect(&clients, &Table::afterInsert, this,
        OrvexApplication::guarded([this] { RecordRules::TableKlAfterInsert(m_clients); }));
    // What this station stores (a flow, a check, the graphs, any field) or drops: the flows
    // and the verdict are the record's again.
    for (auto signal : {&Table::afterPost, &Table::afterCancel})
        connect(&clients, signal, this, OrvexApplication::guarded([this] {
            if (m_started && m_clients.isActive())
                fillFlows();
        }));
}

void ClientTab::setGrowth(QSize growth)
{
    m_places.setGrowth(growth);
    // The width comes from m_places, not from the argument, so the columns follow the growth that
    // the placed widgets use.
    DBGridKl->widenColumns(m_places.growth().width());
}

bool ClientTab::columnReadOnly(int column) const
{
    return !m_editable.KlEditable() || column == 4;
}

std::optional<DBGrid::CellColours> ClientTab::cellColours(int row, int, bool current) const
{
    return DBGrid::recordColours(row, current, m_editable.KlEditable());
}

QString ClientTab::deleteQuestion() const
{
    return RecordRules::deleteQuestion(m_clients);
}

// Shows nothing by itself. The tab fills at the next scroll of the table or at TabSheetKlShow().
void ClientTab::setStarted()
{
    m_started = true;
}

void ClientTab::commitOpenEdits()
{
    DBGridKl->commitOpenEditor();
    StringGrid1->finishOpenEntry();
}

void ClientTab::TabSheetKlShow()
{
    TableKlAfterScroll();
}

// Off a record a null date is passed, which never equals today, so the result then depends on the
// past-date permission alone. The result goes into the shared m_editable, whose changed signal
// reaches the verdict panel and the flow grid.
void ClientTab::evaluateEditable()
{
    m_editable.set(onRecord()
            ? RecordRules::KlEditable(
                m_clients.FieldByName(QStringLiteral("Date")).AsDateTime(), m_pastDates.permitted())
            : RecordRules::KlEditable(QDateTime(), m_pastDates.permitted()));
}

void ClientTab::TableKlAfterScroll()
{
    if (!m_started || !m_clients.isActive())
        return;
    // The lock comes first because the steps below and the repaint of the grid should already see
    // the new record's state.
    evaluateEditable();
    // DBGrid never creates records from the keyboard: nothing to switch off here.
    fillFlows();
    // The plate is cut to one line for the menu. A plain ampersand in a Qt action text marks a
    // shortcut letter, hence the pass through literalCaption().
    CopyRecord->setText(literalCaption(RecordRules::copyCaption(
        oneLine(m_clients.FieldByName(QStringLiteral("NrAvto")).shownText(256), 80))));
    // cellColours() depends on the lock, so the rows are painted again even if their data did not
    // change.
    DBGridKl->viewport()->update();
    showFound();
    showEarlier();
}

void ClientTab::showEarlier()
{
    // Not known yet (a server base's keys being read): hidden until they arrive.
    const int earlier = m_find.earlierVisitCountAtHand().value_or(0);
    ButtonEarlier->setText(EarlierVisits::caption(earlier));
    ButtonEarlier->setVisible(earlier > 0);
}

// Shows one of three states: search not ready, filtered or whole list. With 12 of 340 records
// found the label reads "Найдено: 12 из 340"; without a filter it reads "Записей: 340".
void ClientTab::showFound()
{
    const bool ready = m_find.ready();
    EditFind->setPlaceholderText(ready ? SearchHint : SearchNotReady);
    if (!ready) {
        LabelFound->setText(SearchNotReady);
        return;
    }
    const int all = m_clients.unfilteredCount();
    LabelFound->setText(m_clients.isFiltered()
            ? QStringLiteral("Найдено: %1 из %2").arg(m_clients.recordCount()).arg(all)
            : QStringLiteral("Записей: %1").arg(all));
}

ClientFind::Query ClientTab::query() const
{
    const auto day = [](const QDateEdit* d) { return d->date() == NoDate ? QDate() : d->date(); };
    return {EditFind->text(), day(DateFrom), day(DateTo)};
}

// Renews the standing filter after a change from elsewhere. It may be called at any time, since it
// returns at once when nothing is stale, and each early return leaves m_searchStale set so that a
// later signal can try again.
void ClientTab::followSearch()
{
    // The list is replaced only in Browse state: changing the rows under an open edit or insert
    // would disturb the record being typed.
    if (!m_searchStale || !m_clients.isActive() || !m_clients.isFiltered()
        || m_clients.state() != Table::State::Browse || m_clients.isHeld())
        return;
    const ClientFind::Query q = query();
    if (q.isEmpty())
        return;
    std::optional<std::vector<qint64>> ids = m_find.rowIdsAtHand(q);
    if (!ids)
        return; // the keys are being read: again when they arrive
    m_searchStale = false;
    // Rows stored here are appended whether or not they match. Ids 5 and 9 found with 9 stored
    // give 5, 9, 9, so the list may hold duplicates.
    ids->insert(ids->end(), m_storedWhileFound.begin(), m_storedWhileFound.end());
    m_clients.refreshRowFilter(std::move(*ids));
    showFound();
}

void ClientTab::FindFocus()
{
    if (!isVisible())
        return;
    EditFind->setFocus(Qt::ShortcutFocusReason);
    EditFind->selectAll();
}

// Starts a new search each time the text or a date changes. The stale mark and the rows kept from
// the previous search are dropped first, because the list is now found afresh.
void ClientTab::FindChanged()
{
    if (!m_clients.isActive())
        return;
    const ClientFind::Query q = query();
    m_searchStale = false;
    m_storedWhileFound.clear();
    // Not ready yet: looked for once the index is made (indexReady).
    if (!m_find.ready()) {
        showFound();
        return;
    }
    // Emptying the fields by hand keeps the operator on the current row, whereas FindCancel() goes
    // back to where the search began.
    if (q.isEmpty())
        m_clients.clearRowFilter(Table::FilterExit::KeepRow);
    else
        m_clients.setRowFilter(m_find.rowIds(q));
    showFound();
}

void ClientTab::FindKeep()
{
    DBGridKl->setFocus(Qt::OtherFocusReason);
}

// Signals are blocked because each reset would otherwise run FindChanged(), with up to three
// filter changes on half-cleared fields. The caller must therefore change the filter itself
// afterwards.
void ClientTab::clearFindControls()
{
    for (QWidget* w : {static_cast<QWidget*>(EditFind), static_cast<QWidget*>(DateFrom),
             static_cast<QWidget*>(DateTo)})
        w->blockSignals(true);
    EditFind->clear();
    DateFrom->setDate(NoDate);
    DateTo->setDate(NoDate);
    for (QWidget* w : {static_cast<QWidget*>(EditFind), static_cast<QWidget*>(DateFrom),
             static_cast<QWidget*>(DateTo)})
        w->blockSignals(false);
}

void ClientTab::FindCancel()
{
    // The fields are emptied before the filter goes, so handlers that run during clearRowFilter()
    // find an empty query.
    clearFindControls();
    m_searchStale = false;
    m_storedWhileFound.clear();
    if (m_clients.isActive())
        m_clients.clearRowFilter(Table::FilterExit::BackToStart);
    showFound();
    DBGridKl->setFocus(Qt::OtherFocusReason);
}

void ClientTab::ButtonEarlierClick()
{
    if (!m_clients.isActive())
        return;
    const QString plate
        = oneLine(m_clients.FieldByName(QStringLiteral("NrAvto")).shownText(256), 80);
    if (m_visits)
        m_visits->close();
    m_visits = new EarlierVisitsDialog(plate, m_find.earlierVisits(), this);
    m_visits->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_visits, &EarlierVisitsDialog::picked, this,
        OrvexApplication::guarded([this](qint64 id) { goToRecord(id); }));
    connect(m_visits, &QObject::destroyed, this, [this] { m_visits = nullptr; });
    // open() returns at once. The choice arrives later through picked, which is why goToRecord()
    // checks again that the table is active.
    m_visits->open();
}

void ClientTab::goToRecord(qint64 rowId)
{
    // locate() moves to the row and succeeds when it is in the present list; the search then stays
    // as it is.
    if (!m_clients.isActive() || m_clients.locate(rowId))
        return;
    // Not among the records found: the whole list again, then that record.
    clearFindControls();
    // KeepRow is enough here, since the next line chooses the row anyway.
    m_clients.clearRowFilter(Table::FilterExit::KeepRow);
    m_clients.locate(rowId);
}

void ClientTab::fillFlows()
{
    // A record being inserted is given row 0, as it has no stored row yet.
    const qint64 row = m_clients.state() == Table::State::Insert ? 0 : m_clients.rowId();
    // Going from row 7 to 7 keeps the open cell, from 7 to 9 drops it. The extra test for 0 is
    // needed because two new records in a row both count as 0 and would look like the same one.
    if (row != m_flowRow || row == 0)
        StringGrid1->dropEntry();
    m_flowRow = row;
    // The model is filled before followRecord(), because the verdict is judged on the flows the
    // grid holds.
    m_flow.fillFrom(m_clients);
    followRecord();
}

bool ClientTab::mayEnterFlow()
{
    // Checked before the lock, so that an empty table is answered with how to create a record and
    // not with the refusal for a locked one. A first record still being inserted counts, though
    // recordCount() may be 0.
    if (!m_clients.isActive()
        || (m_clients.recordCount() == 0 && m_clients.state() != Table::State::Insert)) {
        m_dialogs.warn(QStringLiteral(
            "Нет записи клиента: создайте запись кнопкой «Новая запись» и введите расход в нее."));
        return false;
    }
    if (!m_editable.KlEditable()) {
        m_dialogs.warn(GraphStore::RefusalText);
        return false;
    }
    return true;
}

// False means the text itself was refused and the operator has been told why. True means the entry
// is finished, which includes the case where the record can no longer take it and nothing is
// stored.
bool ClientTab::enterFlow(int column, int row, const QString& text)
{
    const FlowEntry entry = readFlowEntry(text);
    if (!entry.accepted()) {
        m_dialogs.warn(entry.refusal);
        return false;
    }
    // The record may have been locked or left since the cell was opened.
    if (!m_editable.KlEditable() || !m_clients.isActive())
        return true;
    // A blank entry is passed as nullopt, which keeps it apart from an entered 0. The verdict is
    // judged again only if storeCell() reports a change.
    OrvexApplication::guard([&] {
        // The post reads the verdict's basis anew (afterPost).
        if (m_flow.storeCell(m_clients, column, row,
                entry.blank ? std::nullopt : std::optional<int>(entry.value)))
            judge();
    });
    return true;
}

void ClientTab::CopyRecordClick()
{
    RecordRules::CopyRecord(m_clients);
}

void ClientTab::StoreGraphsToClient()
{
    // On an empty table there is no record to refuse for a date: say what is missing.
    if (!m_clients.isActive()
        || (m_clients.recordCount() == 0 && m_clients.state() != Table::State::Insert)) {
        m_dialogs.warn(GraphStore::NoRecordText);
        return;
    }
    if (!m_editable.KlEditable()) {
        m_dialogs.warn(GraphStore::RefusalText);
        return;
    }
    // The function given to ask() runs on the answer, so the measurements and the etalon number
    // are taken then and not when the question appeared. Without an etalon callback the number is
    // 0.
    m_dialogs.ask(window(), GraphStore::questionText(m_clients, m_store), [this] {
        // Points that came while the question was open count too.
        // The curves go with the etalon the live screen compared them with.
        const int etalon = m_currentEtalon ? m_currentEtalon() : 0;
        if (GraphStore::storeAnswered(m_clients, m_store, etalon) == GraphStore::Result::NoData)
            m_dialogs.warn(GraphStore::NoDataText);
    });
}

void ClientTab::deleteWithConfirmation()
{
    // With no record to name, no question is asked.
    if (!m_clients.isActive() || m_clients.recordCount() == 0)
        return;
    m_dialogs.askDelete(
        window(), RecordRules::deleteQuestion(m_clients), [this] { m_clients.Delete(); });
}

// Returning true ends the handling of the key, so the field or grid does not act on it as well.
// Other events go on to the base class.
bool ClientTab::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == EditFind || watched == DateFrom || watched == DateTo)
        && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        OrvexApplication::guard([this] { FindCancel(); });
        return true;
    }
    if (watched == DBGridKl && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl: plain Delete and Ctrl+Shift+Delete pass through to
        // the grid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            OrvexApplication::guard([this] { deleteWithConfirmation(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvex
