#pragma once

#include "FlowGrid.h"

#include <QWidget>

class QAction;
class QLabel;
class QMenu;

namespace orvex {

class DBGrid;
class DBMemo;
class DBNavigator;
class FlowGridView;
class MeasurementStore;
class PastDatePermission;
class Table;

// TabSheetKl, "Клиенты": the client table in DBGridKl, the comment in DBMemo1, the flows before
// and after cleaning in StringGrid1 and the navigator. The record rules decide what may change.
class ClientTab : public QWidget
{
    Q_OBJECT
public:
    ClientTab(Table& clients, MeasurementStore& store, const PastDatePermission& pastDates,
        QWidget* parent = nullptr);

    DBGrid* DBGridKl = nullptr;
    DBMemo* DBMemo1 = nullptr;
    QLabel* Label2 = nullptr;
    FlowGridView* StringGrid1 = nullptr;
    DBNavigator* DBNavigator1 = nullptr;
    QMenu* PopupMenuEmpty = nullptr;
    QMenu* PopupMenuCopyRec = nullptr;
    QAction* CopyRecord = nullptr;
    // The lookup menus of the Injector and Car columns and of the memo; filled by the lookups.
    QMenu* PopupMenuInj = nullptr;
    QMenu* PopupMenuCar = nullptr;
    QMenu* PopupMenuComment = nullptr;

    bool KlEditable() const { return m_editable; }
    const FlowGrid& flowGrid() const { return m_flow; }

    // From the end of start-up on, a change of record refreshes the tab; before, the tables are
    // being opened and positioned and nothing is shown yet.
    void setStarted();
    // What showing the tab does after the main window's own steps.
    void TabSheetKlShow();
    void TableKlAfterScroll();
    void StringGrid1KeyUp();
    void CopyRecordClick();
    // "Добавить графики": the refusal, the question, and on Yes the terminal's curves stored.
    void StoreGraphsToClient();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void evaluateEditable();
    void deleteWithConfirmation();

    Table& m_clients;
    MeasurementStore& m_store;
    const PastDatePermission& m_pastDates;
    FlowGrid m_flow;
    bool m_editable = false;
    bool m_started = false;
    QString m_refusedCells; // the flow cells last refused, said once
};

} // namespace orvex
