#include "clients/ui/LookupMenus.h"

#include "records/Lookups.h"
#include "store/Field.h"
#include "store/Table.h"
#include "widgets/DBMemo.h"
#include "widgets/MenuCaption.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <utility>

namespace orvex {

namespace {

// KDE's platform theme puts accelerators into menus by itself unless told not to.
void noAutomaticAccelerators(QMenu* menu)
{
    if (menu)
        menu->setProperty("_kde_no_accelerators", true);
}

} // namespace

LookupMenus::LookupMenus(const LookupTables& tables, const LookupMenuSet& menus,
    const LookupTarget& target, OperatorDialogs& dialogs, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_inj {tables.TableInj, QStringLiteral("Injector"), menus.PopupMenuInj}
    , m_car {tables.TableCar, QStringLiteral("Car"), menus.PopupMenuCar}
    , m_comment {tables.TableComment, QStringLiteral("Comment"), menus.PopupMenuComment}
    , m_kl(tables.TableKl)
    , m_memo(menus.DBMemo1)
    , m_target(target)
    , m_dialogs(dialogs)
    , m_window(window)
    , m_addCommentMenu(std::make_unique<QMenu>())
{
    QMenu* const PopupMenuInj = menus.PopupMenuInj;
    QMenu* const PopupMenuCar = menus.PopupMenuCar;
    QMenu* const PopupMenuComment = menus.PopupMenuComment;
    for (QMenu* menu : {PopupMenuInj, PopupMenuCar, PopupMenuComment})
        noAutomaticAccelerators(menu);
    // Armed for deleting, a list says so at its top: when the delete command opens it, and when
    // it was dismissed and the next pick from any list would be a delete request.
    const std::pair<QMenu*, const char*> titles[] = {{PopupMenuInj, "Форсунка"},
        {PopupMenuCar, "Автомобиль"}, {PopupMenuComment, "Комментарий"}};
    for (auto [menu, name] : titles) {
        if (!menu)
            continue;
        const QString title
            = QStringLiteral("Удаление из базы «%1»: выберите запись").arg(QString::fromUtf8(name));
        connect(menu, &QMenu::aboutToShow, this, [this, menu, title] {
            if (LookupDeleteMode && !m_deleteTitle)
                m_deleteTitle = menu->insertSection(menu->actions().value(0), title);
        });
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            if (m_deleteTitle && m_deleteTitle->parent() == menu) {
                menu->removeAction(m_deleteTitle);
                m_deleteTitle->deleteLater();
                m_deleteTitle = nullptr;
            }
        });
    }
    PopupMenuAddComment = m_addCommentMenu.get();
    PopupMenuAddComment->setObjectName(QStringLiteral("PopupMenuAddComment"));
    noAutomaticAccelerators(PopupMenuAddComment);
    AddToBaseComment = PopupMenuAddComment->addAction(
        QStringLiteral("Добавить выделенный текст в базу \"Комментарий\""));
    AddToBaseComment->setObjectName(QStringLiteral("AddToBaseComment"));
    connect(AddToBaseComment, &QAction::triggered, this,
        OrvexApplication::guarded([this] { AddToBaseCommentClick(); }));
    // Another station's new or deleted entries come into the lists as they are told.
    for (Kind kind : {Kind::Injector, Kind::Car, Kind::Comment})
        connect(&list(kind).table, &Table::afterRefresh, this,
            OrvexApplication::guarded([this, kind] { build(kind); }));
    if (m_memo) {
        connect(
            m_memo, &DBMemo::clicked, this, OrvexApplication::guarded([this] { DBMemo1Click(); }));
        connect(m_memo, &DBMemo::doubleClicked, this,
            OrvexApplication::guarded([this] { DBMemo1DblClick(); }));
    }
}

// Defined here, where QMenu is a complete type, as the unique_ptr member needs for deleting it.
LookupMenus::~LookupMenus() = default;

LookupMenus::List& LookupMenus::list(Kind kind)
{
    switch (kind) {
    case Kind::Injector:
        return m_inj;
    case Kind::Car:
        return m_car;
    case Kind::Comment:
        break;
    }
    return m_comment;
}

// Adds at the end without looking for duplicates: build() empties the menu first, and the other
// callers pass a value that Lookups has just added.
void LookupMenus::append(Kind kind, const QString& value)
{
    QMenu* menu = list(kind).menu;
    if (!menu)
        return;
    auto* item = new QAction(literalCaption(value), menu);
    item->setData(value);
    connect(item, &QAction::triggered, this,
        OrvexApplication::guarded([this, kind, item] { itemClick(kind, itemValue(item)); }));
    menu->addAction(item);
}

void LookupMenus::build(Kind kind)
{
    List& l = list(kind);
    if (!l.menu)
        return;
    // A rebuild may run while an item's own signal is being delivered: items go later.
    const QList<QAction*> old = l.menu->actions();
    // Runs over a copy of the action list, so removing items does not disturb the loop. An action
    // with another parent is taken out of the menu but left alive.
    for (QAction* item : old) {
        l.menu->removeAction(item);
        if (item->parent() == l.menu)
            item->deleteLater();
    }
    if (!l.table.isActive()) {
        // A list whose table did not open says so where its entries would be.
        l.menu->addAction(QStringLiteral("Список не открыт: %1").arg(l.table.tableName()))
            ->setEnabled(false);
        return;
    }
    for (const QString& value : Lookups::menuEntries(l.table, l.field))
        append(kind, value);
}

void LookupMenus::BuildInjectorMenu()
{
    build(Kind::Injector);
}

void LookupMenus::BuildCarMenu()
{
    build(Kind::Car);
}

void LookupMenus::BuildCommentMenu()
{
    build(Kind::Comment);
}

void LookupMenus::BuildMenus()
{
    BuildInjectorMenu();
    BuildCarMenu();
    BuildCommentMenu();
}

void LookupMenus::askDelete(Kind kind, const QString& value)
{
    // The lists may be gone by the time the question is answered; the QPointer is then null and
    // nothing is deleted. After a deletion the menu is rebuilt from the table.
    m_dialogs.askDelete(m_window, QStringLiteral("Удалить запись \"") + value + QLatin1Char('"'),
        [self = QPointer<LookupMenus>(this), kind, value] {
            if (!self)
                return;
            Lookups::deleteKey(self->list(kind).table, value);
            self->build(kind);
        });
}

void LookupMenus::itemClick(Kind kind, const QString& value)
{
    // Cleared first, whatever follows: a pick answers the armed request only once, and a failing
    // write below must not leave the next pick a delete request.
    const bool deleting = std::exchange(LookupDeleteMode, false);
    if (deleting) {
        askDelete(kind, value);
        return;
    }
    const QString& field = list(kind).field;
    // The etalon record is the target when its table has been set, is open and its tab is shown;
    // otherwise the pick concerns the client record.
    const bool onEtalons = m_et && m_et->isActive() && m_target.etalonTabActive();
    if (kind == Kind::Comment) {
        // On the etalon tab the list is the etalon memo's menu: the comment the operator looks
        // at gets the pick, not a client record out of sight. Elsewhere the client record gets
        // it, locked or not.
        Table& target = onEtalons ? *m_et : m_kl;
        target.Edit();
        Field& comment = target.FieldByName(field);
        // A comment is extended, where a car or injector replaces the old value: "clean" with the
        // pick "new filter" becomes "clean new filter".
        comment.setAsString(comment.AsString() + QLatin1Char(' ') + value);
        target.Post();
        return;
    }
    if (onEtalons) {
        m_et->Edit();
        m_et->FieldByName(field).setAsString(value);
        m_et->Post();
        return;
    }
    // On a locked client record a picked car or injector is dropped without a message.
    if (m_target.clientRecordEditable()) {
        m_kl.Edit();
        m_kl.FieldByName(field).setAsString(value);
        m_kl.Post();
    }
}

// Comments are left out: their list grows through AddToBaseCommentClick(). An empty result from
// Lookups means there is nothing to append.
void LookupMenus::AddLookupValues(Table& posted)
{
    for (Kind kind : {Kind::Car, Kind::Injector}) {
        List& l = list(kind);
        if (const QString added = Lookups::growFrom(posted, l.table, l.field); !added.isEmpty())
            append(kind, added);
    }
}

void LookupMenus::growFrom(Table& posted)
{
    // The captured reference is to the sender itself, so the connection ends with the table. Call
    // this once per table, or each post is handled twice.
    connect(&posted, &Table::afterPost, this,
        OrvexApplication::guarded([this, &posted] { AddLookupValues(posted); }));
}

void LookupMenus::DeleteRecordClick(int tag, const QPoint& at)
{
    // Armed before popup(), because the aboutToShow handler reads the flag to decide on the title.
    LookupDeleteMode = true;
    QMenu* menu = list(tag == 1 ? Kind::Injector : tag == 2 ? Kind::Car : Kind::Comment).menu;
    if (menu)
        menu->popup(at);
}

QString LookupMenus::memoSelection() const
{
    return m_memo ? Lookups::commentSelection(m_memo->textCursor().selectedText()) : QString();
}

void LookupMenus::DBMemo1Click()
{
    if (!m_memo)
        return;
    // The limit is three characters: with "ab" selected the comment list opens, with "abc" the
    // command that adds the selection. Without a selection the size is 0, which gives the list.
    m_memo->setPopupMenu(memoSelection().size() < 3 ? m_comment.menu : PopupMenuAddComment);
}

void LookupMenus::DBMemo1DblClick()
{
    if (m_memo)
        m_memo->setPopupMenu(PopupMenuAddComment);
}

void LookupMenus::AddToBaseCommentClick()
{
    const QString value = memoSelection();
    // The length is tested again because a double click offers the command for a selection of any
    // length. The table is written first, and the menu follows if the value was new.
    if (value.size() > 2 && Lookups::addIfNew(m_comment.table, m_comment.field, value))
        append(Kind::Comment, value);
}

bool LookupMenus::pick(QMenu* menu, const QString& value)
{
    if (!menu)
        return false;
    for (QAction* item : menu->actions())
        if (itemValue(item) == value) {
            // Returns straight after the trigger, since the handler may rebuild the menu and
            // schedule this item for deletion.
            item->trigger();
            return true;
        }
    return false;
}

QString LookupMenus::itemValue(const QAction* item)
{
    return item ? item->data().toString() : QString();
}

} // namespace orvex
