/*
 * Shows a page of norms as a table and turns text typed into a value cell into a checked change
 * for the owner to store. showPage copies the page and fills the rows; an edit then reaches
 * cellEdited, which has that copy accept or refuse the text, puts the page's value back either way
 * and emits changeAccepted only on acceptance. The owner is expected to answer by calling showPage
 * with the fresh norms. Filling a cell fires the same cellChanged signal as typing does, so the
 * cells are written only while m_loading is set.
 */
#include "app/NormsEditor.h"

#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

namespace {

// ColumnCount has to stay last, as it gives the grid its number of columns (4). The assertion
// below stops the build if the value column moves away from the one the header publishes.
enum Column { LabelColumn, ValueColumnIndex, UnitColumn, SourceColumn, ColumnCount };
static_assert(ValueColumnIndex == NormsEditor::ValueColumn);

// Only the values are typed into: a key typed on any cell of a row edits the row's value, and
// Tab (Shift+Tab) out of a value goes on to the next (previous) row's.
class NormsGrid : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

protected:
    // Tab and Shift+Tab arrive here as MoveNext and MovePrevious, also when they close an open
    // cell editor. Arrows and other moves keep the standard behaviour.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex at = currentIndex();
        if (!at.isValid() || (action != MoveNext && action != MovePrevious))
            return QTableWidget::moveCursor(action, modifiers);
        // The cursor stops at the end rows instead of wrapping: with 5 rows, Tab on row 4 gives
        // clamp(5, 0, 4) = 4. A valid current index means there is at least one row, so the upper
        // bound cannot fall below 0.
        const int row = std::clamp(at.row() + (action == MoveNext ? 1 : -1), 0, rowCount() - 1);
        return model()->index(row, ValueColumnIndex);
    }
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // The other cells lack the editable flag and would refuse an editor, so the request goes
        // to the value cell of the same row.
        return QTableWidget::edit(
            index.isValid() ? index.sibling(index.row(), ValueColumnIndex) : index, trigger, event);
    }
};

// Leaving out Qt::ItemIsEditable is what makes the cell read-only. The item has no owner until the
// caller puts it into the grid.
QTableWidgetItem* fixedItem()
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

NormsEditor::NormsEditor(OperatorDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("NormsEditor"));
    auto* top = new QHBoxLayout;
    LabelNormsType = new QLabel(QStringLiteral("Тип форсунки:"), this);
    LabelNormsType->setObjectName(QStringLiteral("LabelNormsType"));
    ComboNormsType = new QComboBox(this);
    ComboNormsType->setObjectName(QStringLiteral("ComboNormsType"));
    // Each entry carries its type code as data (code 1 sits at index 0), and lookups go by that
    // code, not by the position in the list.
    for (int code = 1; code <= InjectorTypeCount; ++code)
        ComboNormsType->addItem(injectorTypeText(InjectorType(code)), code);
    top->addWidget(LabelNormsType);
    top->addWidget(ComboNormsType);
    top->addStretch(1);
    ButtonNormsDefaults = new QPushButton(QStringLiteral("По умолчанию"), this);
    ButtonNormsDefaults->setObjectName(QStringLiteral("ButtonNormsDefaults"));
    ButtonNormsDefaults->setAutoDefault(false);
    top->addWidget(ButtonNormsDefaults);

    GridNorms = new NormsGrid(0, ColumnCount, this);
    GridNorms->setObjectName(QStringLiteral("GridNorms"));
    GridNorms->setHorizontalHeaderLabels({QStringLiteral("Норма"), QStringLiteral("Значение"),
        QStringLiteral("Ед."), QStringLiteral("Источник")});
    GridNorms->verticalHeader()->setVisible(false);
    GridNorms->verticalHeader()->setDefaultSectionSize(20);
    GridNorms->setSelectionMode(QAbstractItemView::SingleSelection);
    GridNorms->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridNorms->setTabKeyNavigation(true);
    GridNorms->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    QHeaderView* header = GridNorms->horizontalHeader();
    header->setSectionResizeMode(LabelColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ValueColumnIndex, QHeaderView::Fixed);
    header->setSectionResizeMode(UnitColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(SourceColumn, QHeaderView::Fixed);
    GridNorms->setColumnWidth(ValueColumnIndex, 70);
    GridNorms->setColumnWidth(UnitColumn, 36);
    GridNorms->setColumnWidth(SourceColumn, 150);

    LabelNormsRefusal = new QLabel(this);
    LabelNormsRefusal->setObjectName(QStringLiteral("LabelNormsRefusal"));
    LabelNormsRefusal->setWordWrap(true);
    LabelNormsRefusal->setStyleSheet(QStringLiteral("color: #b00000"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(GridNorms, 1);
    layout->addWidget(LabelNormsRefusal);

    // QComboBox::activated fires only for the operator's own choice, so chooseType, called on each
    // showPage, does not emit typeChosen and start another reload.
    connect(ComboNormsType, &QComboBox::activated, this,
        OrvexApplication::guarded([this] { emit typeChosen(chosenType()); }));
    connect(GridNorms, &QTableWidget::cellChanged, this,
        OrvexApplication::guarded([this](int row, int column) { cellEdited(row, column); }));
    connect(ButtonNormsDefaults, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { defaultsClicked(); }));
}

InjectorType NormsEditor::chosenType() const
{
    return injectorTypeFromCode(ComboNormsType->currentData().toInt());
}

void NormsEditor::chooseType(InjectorType type)
{
    // findData gives -1 for a type that is not in the list; the current choice then stays.
    const int index = ComboNormsType->findData(int(type));
    if (index >= 0)
        ComboNormsType->setCurrentIndex(index);
}

QString NormsEditor::refusal() const
{
    return LabelNormsRefusal->text();
}

void NormsEditor::showPage(const NormsPage& page)
{
    // The rollback restores the flag's earlier value on every way out, an exception included, so
    // edits cannot stay ignored.
    QScopedValueRollback<bool> loading(m_loading, true);
    m_page = page;
    chooseType(page.type());
    // An etalon's norms start from its own type: the list only says which.
    ComboNormsType->setEnabled(page.mode() == NormsPage::Mode::Workshop);
    const QList<NormsPage::Row> rows = page.rows();
    // The same keys are updated in place: a cell being typed into keeps its editor when another
    // station's change shows the page again.
    bool sameKeys = GridNorms->rowCount() == rows.size();
    // An equal row count is not enough: two pages may hold different norms in the same number of
    // rows. A missing item also counts as a difference, which leads to a rebuild before showRow
    // uses the items.
    for (int r = 0; sameKeys && r < rows.size(); ++r)
        sameKeys = GridNorms->item(r, LabelColumn)
            && GridNorms->item(r, LabelColumn)->data(Qt::UserRole).toInt() == int(rows[r].key);
    if (!sameKeys) {
        GridNorms->clearContents();
        GridNorms->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < ColumnCount; ++c) {
                // A plain QTableWidgetItem is editable by default, so the value cell is the one
                // cell of the row that accepts typing.
                QTableWidgetItem* item = c == ValueColumnIndex ? new QTableWidgetItem : fixedItem();
                if (c == ValueColumnIndex || c == UnitColumn)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                GridNorms->setItem(r, c, item);
            }
        }
    }
    for (int r = 0; r < rows.size(); ++r)
        showRow(r, rows[r]);
}

void NormsEditor::showRow(int row, const NormsPage::Row& shown)
{
    QTableWidgetItem* label = GridNorms->item(row, LabelColumn);
    label->setText(shown.label);
    // The key kept on the label ties the row to its norm: cellEdited reads it back, and showPage
    // compares it to decide whether to rebuild.
    label->setData(Qt::UserRole, int(shown.key));
    GridNorms->item(row, ValueColumnIndex)->setText(shown.value);
    GridNorms->item(row, UnitColumn)->setText(shown.unit);
    GridNorms->item(row, SourceColumn)->setText(shown.source);
    for (int c = 0; c < ColumnCount; ++c)
        GridNorms->item(row, c)->setToolTip(shown.label);
}

void NormsEditor::cellEdited(int row, int column)
{
    if (m_loading || column != ValueColumnIndex)
        return;
    QTableWidgetItem* label = GridNorms->item(row, LabelColumn);
    QTableWidgetItem* value = GridNorms->item(row, ValueColumnIndex);
    if (!label || !value)
        return;
    // The norm is found by the stored key, so the row's position in the table does not matter.
    const auto key = NormKey(label->data(Qt::UserRole).toInt());
    const NormsPage::Change change = m_page.check(key, value->text());
    if (!change.accepted) {
        LabelNormsRefusal->setText(change.refusal);
        // Without the flag, putting the old value back would fire cellChanged and run this check
        // again on it.
        QScopedValueRollback<bool> loading(m_loading, true);
        showRow(row, m_page.row(key));
        return;
    }
    LabelNormsRefusal->clear();
    // The owner stores it and shows the page again; until then, and when storing fails, the
    // cell shows what is stored.
    {
        QScopedValueRollback<bool> loading(m_loading, true);
        showRow(row, m_page.row(key));
    }
    // The signal carries the local change, not a part of m_page, because a receiver may call
    // showPage and replace m_page while the signal is still being handled.
    emit changeAccepted(change);
}

void NormsEditor::defaultsClicked()
{
    // The QPointer makes an answer given after the editor is destroyed do nothing.
    m_dialogs.askDelete(this, m_defaultsQuestion, [self = QPointer<NormsEditor>(this)] {
        if (self)
            emit self->defaultsRequested();
    });
}

} // namespace orvex
