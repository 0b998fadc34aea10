/*
 * Lists visits in a read-only table and reports the chosen one by its row id. The constructor
 * fills the table from m_visits in the order given, so a row number of the table is also an index
 * into that vector. The button and the activation of a cell both go through pick(), which turns
 * the row into an id with rowIdAt().
 */
#include "clients/ui/EarlierVisitsDialog.h"

#include "clients/EarlierVisits.h"
#include "store/DateTimeText.h"
#include "widgets/InterfaceFont.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvex {

namespace {

// A zero counts as no value and becomes a dash, so the other figures keep their places: 118, 0,
// 121 reads "118 – 121".
QString flows(const std::array<int, ClientFind::Injectors>& values)
{
    QStringList out;
    for (int v : values)
        out << (v == 0 ? QStringLiteral("–") : QString::number(v));
    return out.join(QLatin1Char(' '));
}

// Two decimals and a comma whatever the locale: 12.5 becomes "12,50". Zero or a negative value
// becomes a dash.
QString resistances(const std::array<double, ClientFind::Injectors>& values)
{
    QStringList out;
    for (double v : values)
        out << (v > 0 ? QString::number(v, 'f', 2).replace(u'.', u',') : QStringLiteral("–"));
    return out.join(QLatin1Char(' '));
}

} // namespace

EarlierVisitsDialog::EarlierVisitsDialog(
    const QString& plate, std::vector<ClientFind::Visit> visits, QWidget* parent)
    : QDialog(parent)
    , m_visits(std::move(visits))
{
    setObjectName(QStringLiteral("FormEarlierVisits"));
    setWindowTitle(QStringLiteral("Прежние визиты: %1").arg(plate));
    setFont(interfaceFont(13));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        EarlierVisits::caption(int(m_visits.size())) + QStringLiteral(" (последний сверху)"), this);
    layout->addWidget(heading);
    m_list = new QTableWidget(int(m_visits.size()), 6, this);
    m_list->setObjectName(QStringLiteral("ListEarlierVisits"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Дата и время"), QStringLiteral("Пробег"),
        QStringLiteral("Форсунка"), QStringLiteral("Расход до (1–6)"),
        QStringLiteral("Расход после (1–6)"), QStringLiteral("Сопротивление, Ом (1–6)")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    // Nothing is sorted here: the heading's "последний сверху" relies on the caller's order, and
    // the rows must stay in step with m_visits for rowIdAt().
    for (int r = 0; r < int(m_visits.size()); ++r) {
        const ClientFind::Visit& v = m_visits[size_t(r)];
        const QStringList cells {DateTimeText::text(v.date), v.odometr, v.injector, flows(v.before),
            flows(v.after), resistances(v.rx)};
        for (int c = 0; c < cells.size(); ++c)
            m_list->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    m_list->resizeColumnsToContents();
    m_list->horizontalHeader()->setStretchLastSection(true);
    // Gives the button a visit to act on at once. In an empty list the current row is -1, for
    // which rowIdAt() returns 0.
    if (!m_visits.empty())
        m_list->selectRow(0);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(QStringLiteral("Перейти"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("ButtonGoToVisit"));
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { pick(m_list->currentRow()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTableWidget::cellActivated, this, [this](int row, int) { pick(row); });
    resize(940, 300);
}

qint64 EarlierVisitsDialog::rowIdAt(int row) const
{
    return row >= 0 && row < int(m_visits.size()) ? m_visits[size_t(row)].rowId : 0;
}

// Closes first and signals after, so a receiver runs with the dialog already hidden. A row without
// a visit closes it with no signal.
void EarlierVisitsDialog::pick(int row)
{
    const qint64 id = rowIdAt(row);
    accept();
    if (id > 0)
        emit picked(id);
}

} // namespace orvex
