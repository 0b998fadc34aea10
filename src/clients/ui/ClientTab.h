#pragma once

#include "clients/ClientEditable.h"
#include "clients/ClientFind.h"
#include "clients/FlowGrid.h"
#include "clients/ui/FlowGridView.h"
#include "clients/ui/LookupMenus.h"
#include "clients/ui/VerdictPanel.h"
#include "verdict/Verdict.h"
#include "widgets/Anchors.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QLabel;
class QMenu;

namespace orvex {

class DBMemo;
class EarlierVisitsDialog;
class MeasurementStore;
class OperatorDialogs;
class PastDatePermission;
class Table;

// TabSheetKl, "Клиенты": the client table in DBGridKl, the verdict of the current record with its
// injector type and eye checks under it (PanelVerdict), the comment in DBMemo1, the flows before
// and after cleaning in StringGrid1 and the navigator. The record rules decide what may change.
// It asks and tells the operator through the dialogs it is given, and shows the flow grid's
// model, the search and whether the record may change, which it is given; all must outlive it.
class ClientTab : public QWidget, private GridRules, private DeleteQuestion, private FlowEntrySink
{
    Q_OBJECT
public:
    ClientTab(Table& clients, MeasurementStore& store, const PastDatePermission& pastDates,
        OperatorDialogs& dialogs, FlowGrid& flow, ClientFind& find, ClientEditable& editable,
        QWidget* parent = nullptr);

    DBGrid* DBGridKl = nullptr;
    DBMemo* DBMemo1 = nullptr;
    QLabel* Label2 = nullptr;
    FlowGridView* StringGrid1 = nullptr;
    VerdictPanel* PanelVerdict = nullptr;
    DBNavigator* DBNavigator1 = nullptr;
    QMenu* PopupMenuEmpty = nullptr;
    QMenu* PopupMenuCopyRec = nullptr;
    QAction* CopyRecord = nullptr;
    // The lookup menus of the Injector and Car columns and of the memo; filled by the lookups.
    QMenu* PopupMenuInj = nullptr;
    QMenu* PopupMenuCar = nullptr;
    QMenu* PopupMenuComment = nullptr;
    // The search (our own addition): the field, which the main window puts on its top bar
    // beside the tabs, the date range, the count, and the car's earlier visits.
    QLineEdit* EditFind = nullptr;
    QDateEdit* DateFrom = nullptr;
    QDateEdit* DateTo = nullptr;
    QLabel* LabelFound = nullptr;
    QPushButton* ButtonEarlier = nullptr;

    // The window has grown by `growth` beyond its smallest size: the record grid takes it, the
    // comment widens, the flows and the navigator keep their size at the bottom.
    void setGrowth(QSize growth);
    const AnchoredPlaces& places() const { return m_places; }

    const FlowGrid& flowGrid() const { return m_flow; }

    // What the verdict of the current record is a function of (its figures, etalon and norms),
    // read anew at every change of record, of the records, of the norms and of the etalons;
    // nullopt off a record. Without it the tab judges nothing.
    using VerdictBasis = std::function<std::optional<VerdictInput>()>;
    void setVerdictBasis(VerdictBasis basis);
    // The Nr of the etalon the live screen compares with (0: none), stored with the curves.
    void setCurrentEtalon(std::function<int()> etalonNr);
    // The norms or the etalons changed (a «Нормы» edit, another station's change).
    void verdictBasisChanged();
    // The verdict shown: the current record's, with the flows as they are being typed.
    const std::optional<RecordVerdict>& verdict() const { return m_verdict; }

    // What the window and the terminal reach, by name: the search field (the main window puts
    // it on its top bar beside the tabs), the lookup menus of the Injector and Car columns and
    // of the memo (the lookups fill them, the etalon tab shares them), and a cell being typed
    // into given to the record.
    QLineEdit* searchField() const { return EditFind; }
    LookupMenuSet lookupMenus() const
    {
        return {PopupMenuInj, PopupMenuCar, PopupMenuComment, DBMemo1};
    }
    void commitOpenEdits();

    // From the end of start-up on, a change of record refreshes the tab; before, the tables are
    // being opened and positioned and nothing is shown yet.
    void setStarted();
    // What showing the tab does after the main window's own steps.
    void TabSheetKlShow();
    void TableKlAfterScroll();
    // What the operator entered into a flow cell: refused with a box saying which rule it broke,
    // or that cell's field alone stored (nothing when the record is locked or the value is what
    // the cell showed). False when refused.
    bool enterFlow(int column, int row, const QString& text) override;
    void CopyRecordClick();
    // "Добавить графики": the refusal, the question, and on Yes the terminal's curves stored.
    void StoreGraphsToClient();
    // Ctrl+F: to the search field, its text selected.
    void FindFocus();
    // The records narrowed to what the field and the dates ask for, as the operator types.
    void FindChanged();
    // Enter: the filter stays, the grid takes the keys.
    void FindKeep();
    // Escape: the whole list again, on the record that was current before the search.
    void FindCancel();
    void ButtonEarlierClick();
    // Moves to a record, out of the filter when it is not in the list.
    void goToRecord(qint64 rowId);
    EarlierVisitsDialog* earlierVisitsDialog() const { return m_visits; }
    // What the date fields show for "no limit".
    static const QDate NoDate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    inline static const QString SearchHint
        = QStringLiteral("Поиск (Ctrl+F): номер, авто, форсунка, комментарий");
    // While an older base's search index is made aside.
    inline static const QString SearchNotReady = QStringLiteral("Поиск готовится…");
    // The grid's rules: every column is read-only while the record is locked, Date always is;
    // only the current cell is highlighted, grey while locked.
    bool columnReadOnly(int column) const override;
    std::optional<DBGrid::CellColours> cellColours(
        int row, int column, bool current) const override;
    // The navigator's question names the record.
    QString deleteQuestion() const override;
    // The flow cells may be typed into while the record may change; the operator is told why not.
    bool mayEnterFlow() override;
    // The flow grid from the current record. A cell being typed into keeps its text while its
    // record stays current (another station changed it), and is dropped when another one is.
    void fillFlows();
    // The record's type and eye checks, its verdict's basis, the flow marks by its norms and
    // the verdict, read anew.
    void followRecord();
    // The verdict of the basis read last, with the flows as the grid holds them (an open cell
    // as typed), and the flow marks by the same norms.
    void judge();
    void pickInjectorType(InjectorType type);
    void pickEyeCheck(RecordChecks::Eye eye, int injector, EyeCheck check);
    bool onRecord() const;
    void evaluateEditable();
    void showFound();
    ClientFind::Query query() const;
    // The search list found again after another station's change, once the keys are at hand
    // and no record is being edited.
    void followSearch();
    // The earlier visits button for the current record.
    void showEarlier();
    void clearFindControls();
    void deleteWithConfirmation();

    Table& m_clients;
    MeasurementStore& m_store;
    const PastDatePermission& m_pastDates;
    OperatorDialogs& m_dialogs;
    FlowGrid& m_flow;
    AnchoredPlaces m_places;
    ClientEditable& m_editable;
    VerdictBasis m_verdictBasis;
    std::function<int()> m_currentEtalon;
    std::optional<VerdictInput> m_basis;
    std::optional<RecordVerdict> m_verdict;
    bool m_started = false;
    qint64 m_flowRow = -1; // the row the flow grid shows
    ClientFind& m_find;
    EarlierVisitsDialog* m_visits = nullptr;
    // Another station changed the records while a search stands: found again when possible.
    bool m_searchStale = false;
    // Records this station stored while the search stands: listed until the next search.
    std::vector<qint64> m_storedWhileFound;
};

} // namespace orvex
