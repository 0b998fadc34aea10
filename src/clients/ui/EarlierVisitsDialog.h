#pragma once

#include "clients/ClientFind.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace orvex {

// The list of a car's earlier visits: date, mileage, injector, the flows before and after
// cleaning and the resistances of each. Opened window-modal (no event loop of its own); a
// double click or Enter on a visit, or "Перейти", says which one was picked and closes it.
class EarlierVisitsDialog : public QDialog
{
    Q_OBJECT
public:
    EarlierVisitsDialog(
        const QString& plate, std::vector<ClientFind::Visit> visits, QWidget* parent = nullptr);

    QTableWidget* list() const { return m_list; }
    // The visit of a row of the list.
    qint64 rowIdAt(int row) const;
    void pick(int row);

signals:
    void picked(qint64 rowId);

private:
    std::vector<ClientFind::Visit> m_visits;
    QTableWidget* m_list = nullptr;
};

} // namespace orvex
