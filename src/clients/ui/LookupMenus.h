#pragma once

#include <QAction>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace orvex {

class DBMemo;
class OperatorDialogs;
class Table;

// The lookup tables the lists come from, and the client table a pick is written into.
struct LookupTables
{
    Table& TableInj;
    Table& TableCar;
    Table& TableComment;
    Table& TableKl;
};

// The tab's menus the lists fill (any may be null: that list is not shown) and the comment memo
// whose selection may join the comment list.
struct LookupMenuSet
{
    QMenu* PopupMenuInj = nullptr;
    QMenu* PopupMenuCar = nullptr;
    QMenu* PopupMenuComment = nullptr;
    DBMemo* DBMemo1 = nullptr;
};

// Where a pick goes, asked at each pick: the etalon record when the etalon tab is shown, else
// the client record when it may be changed.
class LookupTarget
{
public:
    virtual ~LookupTarget() = default;
    virtual bool etalonTabActive() const = 0;
    virtual bool clientRecordEditable() const = 0;
};

// The right-click lists of injectors, cars and comments. The menus belong to the tabs; this
// fills them from the lookup tables, writes a pick into the current record, lets the lists grow
// from stored records and from memo selections, and deletes entries on request.
class LookupMenus : public QObject
{
    Q_OBJECT
public:
    // `target` and `dialogs` must outlive the lists. `window` is the parent of the questions.
    LookupMenus(const LookupTables& tables, const LookupMenuSet& menus, const LookupTarget& target,
        OperatorDialogs& dialogs, QWidget* window = nullptr, QObject* parent = nullptr);
    ~LookupMenus() override;

    // The etalon table picks go to on the etalon tab; none until the etalons exist.
    void setEtalonTable(Table* TableEt) { m_et = TableEt; }

    // Each menu from its table: one item per entry, in the table's order.
    void BuildInjectorMenu();
    void BuildCarMenu();
    void BuildCommentMenu();
    void BuildMenus();

    // After a record of `posted` (clients or etalons) is stored: its Car and Injector join their
    // lists when new, appended at the end of the menus until the next build.
    void AddLookupValues(Table& posted);
    // Connects `posted`'s afterPost to AddLookupValues.
    void growFrom(Table& posted);

    // Arms delete mode and pops up the list: 1 injectors, 2 cars, anything else comments. The
    // mode stays armed until the next pick from any of the three menus.
    void DeleteRecordClick(int tag, const QPoint& at);

    // The memo's right-click menu after a click: the comment list for a short selection, the
    // command adding the selection for a longer one (and after a double click).
    void DBMemo1Click();
    void DBMemo1DblClick();
    // Adds the memo's selection to the comment list.
    void AddToBaseCommentClick();

    // Triggers the item of `menu` whose value is `value`, as the operator's pick does; false
    // when the menu has no such item.
    static bool pick(QMenu* menu, const QString& value);
    // The value an item stands for (its caption is escaped for display).
    static QString itemValue(const QAction* item);

    bool LookupDeleteMode = false;
    QMenu* PopupMenuAddComment = nullptr;
    QAction* AddToBaseComment = nullptr;

private:
    enum class Kind { Injector, Car, Comment };
    struct List
    {
        Table& table;
        QString field;
        QMenu* menu;
    };
    List& list(Kind kind);
    void build(Kind kind);
    void append(Kind kind, const QString& value);
    // A pick: in delete mode the question whether to delete the entry, else the value written.
    void itemClick(Kind kind, const QString& value);
    void askDelete(Kind kind, const QString& value);
    QString memoSelection() const;

    List m_inj;
    List m_car;
    List m_comment;
    Table& m_kl;
    Table* m_et = nullptr;
    DBMemo* m_memo;
    const LookupTarget& m_target;
    OperatorDialogs& m_dialogs;
    QWidget* m_window;
    QPointer<QAction> m_deleteTitle; // the armed list's title while it is shown
    std::unique_ptr<QMenu> m_addCommentMenu;
};

} // namespace orvex
