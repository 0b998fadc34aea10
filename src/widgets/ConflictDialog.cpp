/*
 * Lets the operator settle a refused save field by field, choosing between the other station's
 * value, the one entered here, or both texts joined. The constructor copies the table's kept
 * fields and groups them into lines by shown name, so one pick governs the fields of a line. A
 * change of pick redraws the line through storedValue, the same function that accept uses, so the
 * last column previews what is stored. Accepting closes the dialog, puts the chosen values back
 * into the table and posts; rejecting drops them. For a deleted row the kept values can only be
 * stored as a new record.
 */
#include "widgets/ConflictDialog.h"

#include "store/Field.h"
#include "store/Table.h"
#include "widgets/OrvexApplication.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvex {

namespace {

// The numbers must follow the order of the header labels set in the constructor.
constexpr int ColumnName = 0;
constexpr int ColumnTheirs = 1;
constexpr int ColumnMine = 2;
constexpr int ColumnPick = 3;
constexpr int ColumnStored = 4;
// Limits the cell's text only; the full text stays in the cell's user data.
constexpr int ShownChars = 300;

QString cutForCell(const QString& text)
{
    return text.size() > ShownChars ? text.left(ShownChars) + QStringLiteral("…") : text;
}

} // namespace

QString ConflictDialog::shownName(const QString& field)
{
    // Exact names are tried before the prefixes below, and that order matters: "ColorEt" would
    // otherwise read as the colour of a line "Et", and "Rx" as a resistance without a number.
    static const std::pair<const char*, const char*> names[] = {{"NrAvto", "Гос.номер"},
        {"Injector", "Форсунка"}, {"Car", "Автомобиль"}, {"Odometr", "Пробег"},
        {"Comment", "Комментарий"}, {"Engine", "Двигатель"}, {"Lx", "Ход штока"},
        {"InjType", "Тип форсунки"}, {"Photo", "Фото"}, {"Date", "Дата"},
        {"DateGraf", "Дата графиков"}, {"TmGB", "Окно ГБО"}, {"Rx", "Сопротивление"},
        {"Privat", "Реквизиты СТО"}, {"ColorEt", "Цвет эталона"}, {"PosKl", "Запись клиента"},
        {"PosEt", "Запись эталона"}, {"PosQr", "График отчета"}, {"EtalonNr", "Эталон сравнения"},
        {"FlowNom", "Номинальный расход"}, {"NormsOwn", "Нормы эталона"},
        {"FlowUnit", "Единица расхода"}, {"Norm", "Норма"}, {"Value", "Значение нормы"}};
    for (auto [name, shown] : names)
        if (field == QLatin1String(name))
            return QString::fromUtf8(shown);
    if (field.startsWith(QLatin1String("PhA_")))
        return QStringLiteral("Расход до, %1").arg(field.mid(4));
    if (field.startsWith(QLatin1String("PhB_")))
        return QStringLiteral("Расход после, %1").arg(field.mid(4));
    if (field.startsWith(QLatin1String("Rx")))
        return QStringLiteral("Сопротивление %1").arg(field.mid(2));
    if (field.startsWith(QLatin1String("Leak_")))
        return QStringLiteral("Подтекание, %1").arg(field.mid(5));
    if (field.startsWith(QLatin1String("Spray_")))
        return QStringLiteral("Факел, %1").arg(field.mid(6));
    if (field.startsWith(QLatin1String("Color")))
        return QStringLiteral("Цвет линии %1").arg(field.mid(5));
    // Fields starting with "Data" get one common name, which makes the constructor gather them
    // into a single line with a single pick.
    if (field.startsWith(QLatin1String("Data")))
        return QStringLiteral("Графики");
    // An unknown field shows its own name, so it stays a line of its own rather than joining
    // others.
    return field;
}

QString ConflictDialog::bothTexts(const QString& theirs, const QString& mine, const QVariant& base)
{
    // With only one text, or two equal ones, there is nothing to join, and the text is not
    // doubled.
    if (theirs.isEmpty() || theirs == mine)
        return mine;
    if (mine.isEmpty())
        return theirs;
    // Both added to what was there: the other station's text, then what was added here.
    const QString before = base.toString();
    // With base "A", theirs "A, b" and mine "A, c" the result is "A, b, c": the common beginning
    // appears once.
    if (!before.isEmpty() && mine.startsWith(before) && theirs.startsWith(before))
        return theirs + mine.mid(before.size());
    // When either side changed the beginning, or the base is unknown or empty, both texts are kept
    // whole on separate lines.
    return theirs + u'\n' + mine;
}

ConflictDialog::ConflictDialog(Table& table, QWidget* parent)
    : QDialog(parent)
    , m_table(table)
    , m_deleted(table.keptDeleted())
{
    setObjectName(QStringLiteral("ConflictDialog"));
    setWindowTitle(QStringLiteral("Внимание!"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    for (const Table::KeptField& k : table.keptFields()) {
        const Field* f = table.findField(k.field);
        // A field the table does not have is treated as text.
        m_fields.push_back({k.field, f ? int(f->dataType()) : int(FieldType::Text), k.mine,
            k.theirs, k.base, k.baseKnown});
    }
    // A deleted row has nothing there to show beside: the kept values alone.
    if (m_fields.empty())
        for (const auto& [name, value] : table.keptValues()) {
            const Field* f = table.findField(name);
            // There is no other value and no base here, so both stay empty and the base is marked
            // unknown.
            m_fields.push_back(
                {name, f ? int(f->dataType()) : int(FieldType::Text), value, {}, {}, false});
        }
    for (int i = 0; i < int(m_fields.size()); ++i) {
        const QString name = shownName(m_fields[std::size_t(i)].field);
        auto it = std::find_if(
            m_lines.begin(), m_lines.end(), [&](const Line& l) { return l.name == name; });
        if (it == m_lines.end()) {
            // text starts true and is narrowed by each field added; clash starts false and is
            // raised by any clashing field. The pick starts with the value entered here.
            m_lines.push_back({name, {}, false, true, Pick::Mine});
            // The old iterator pointed past the end and may be invalid after push_back, so it is
            // taken anew.
            it = m_lines.end() - 1;
        }
        // Lines hold indexes into m_fields, which is not reordered, so sorting the lines below
        // leaves them valid.
        it->fields.push_back(i);
        const auto type = FieldType(m_fields[std::size_t(i)].type);
        // One field of another type is enough to rule out joining for the whole line.
        it->text = it->text && (type == FieldType::Text || type == FieldType::Memo);
        for (const Table::KeptField& k : table.keptFields())
            if (k.field == m_fields[std::size_t(i)].field && k.clash)
                it->clash = true;
    }
    // The clashes first: they are what is to be decided.
    std::stable_partition(m_lines.begin(), m_lines.end(), [](const Line& l) { return l.clash; });

    auto* layout = new QVBoxLayout(this);
    m_refusal = new QLabel(table.conflictText(), this);
    m_refusal->setObjectName(QStringLiteral("LabelRefusal"));
    m_refusal->setWordWrap(true);
    layout->addWidget(m_refusal);
    auto* hint = new QLabel(m_deleted
            ? QStringLiteral("Введенное здесь можно сохранить новой записью:")
            : QStringLiteral("Выберите для каждого поля, что сохранить; «Не сохранять» оставит "
                             "запись такой, как ее сохранила другая станция."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    m_grid = new QTableWidget(int(m_lines.size()), 5, this);
    m_grid->setObjectName(QStringLiteral("GridConflict"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("На другой станции"),
        QStringLiteral("Здесь"), QStringLiteral("Оставить"), QStringLiteral("Будет сохранено")});
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setWordWrap(true);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->setColumnWidth(ColumnName, 130);
    m_grid->setColumnWidth(ColumnTheirs, 170);
    m_grid->setColumnWidth(ColumnMine, 170);
    m_grid->setColumnWidth(ColumnPick, 150);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    for (int line = 0; line < int(m_lines.size()); ++line) {
        const Line& l = m_lines[std::size_t(line)];
        auto* name = new QTableWidgetItem(l.name);
        if (l.clash) {
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
            name->setToolTip(QStringLiteral("Изменено и здесь, и на другой станции"));
        }
        m_grid->setItem(line, ColumnName, name);
        auto* box = new QComboBox(m_grid);
        box->addItem(QStringLiteral("на другой станции"), int(Pick::Theirs));
        box->addItem(QStringLiteral("здесь"), int(Pick::Mine));
        // Joining needs text on both sides, and a deleted row has none on the other.
        if (l.text && !m_deleted)
            box->addItem(QStringLiteral("обе"), int(Pick::Both));
        // Index 1 is the second item added, Mine, matching the pick the line starts with.
        box->setCurrentIndex(1);
        // For a deleted row the box only shows the choice, since there is no other value to take.
        box->setEnabled(!m_deleted);
        // activated comes from the operator's choice only, not from setCurrentIndex; setPick
        // therefore updates the line itself. The captured line number stays right because the
        // lines are not reordered after this.
        connect(box, &QComboBox::activated, this, [this, line, box] {
            m_lines[std::size_t(line)].pick = Pick(box->currentData().toInt());
            showLine(line);
        });
        m_grid->setCellWidget(line, ColumnPick, box);
        showLine(line);
    }
    m_grid->resizeRowsToContents();
    layout->addWidget(m_grid, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* store = buttons->addButton(
        m_deleted ? QStringLiteral("Сохранить новой записью") : QStringLiteral("Сохранить"),
        QDialogButtonBox::AcceptRole);
    store->setObjectName(QStringLiteral("ButtonStore"));
    store->setDefault(true);
    QPushButton* drop
        = buttons->addButton(QStringLiteral("Не сохранять"), QDialogButtonBox::RejectRole);
    drop->setObjectName(QStringLiteral("ButtonDrop"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConflictDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConflictDialog::reject);
    layout->addWidget(buttons);
    // Grows by 40 pixels a line up to 560: 3 lines give 320, and from 9 lines on the grid scrolls.
    resize(800, std::min(560, 200 + 40 * int(m_lines.size())));
}

QString ConflictDialog::lineName(int line) const
{
    return m_lines.at(std::size_t(line)).name;
}

bool ConflictDialog::lineClashes(int line) const
{
    return m_lines.at(std::size_t(line)).clash;
}

bool ConflictDialog::canTakeBoth(int line) const
{
    return m_lines.at(std::size_t(line)).text && !m_deleted;
}

QComboBox* ConflictDialog::pickBox(int line) const
{
    return qobject_cast<QComboBox*>(m_grid->cellWidget(line, ColumnPick));
}

void ConflictDialog::setPick(int line, Pick pick)
{
    QComboBox* box = pickBox(line);
    // A pick the box does not offer, such as Both on a number, is not found, and the line keeps
    // its present pick.
    const int at = box->findData(int(pick));
    if (at < 0)
        return;
    box->setCurrentIndex(at);
    m_lines[std::size_t(line)].pick = pick;
    showLine(line);
}

ConflictDialog::Pick ConflictDialog::pick(int line) const
{
    return m_lines.at(std::size_t(line)).pick;
}

QVariant ConflictDialog::storedValue(const Kept& kept, Pick pick) const
{
    switch (pick) {
    case Pick::Theirs:
        return kept.theirs;
    case Pick::Mine:
        return kept.mine;
    case Pick::Both:
        // An unknown base is passed as an empty value, so bothTexts joins the texts whole instead
        // of looking for a common beginning.
        return bothTexts(
            kept.theirs.toString(), kept.mine.toString(), kept.baseKnown ? kept.base : QVariant());
    }
    return kept.mine;
}

QString ConflictDialog::shown(const Line& line, bool theirs, Pick pick) const
{
    if (theirs && m_deleted)
        return QStringLiteral("(запись удалена)");
    const Pick p = theirs ? Pick::Theirs : pick;
    // The first field's type decides how the whole line is shown.
    const auto type = FieldType(m_fields[std::size_t(line.fields.front())].type);
    if (type == FieldType::Graph) {
        qint64 bytes = 0;
        // Only the fields ending in "_X" are counted, at 8 bytes a point: two of 800 bytes each
        // give 200 points.
        for (int i : line.fields)
            if (m_fields[std::size_t(i)].field.endsWith(QLatin1String("_X")))
                bytes += storedValue(m_fields[std::size_t(i)], p).toByteArray().size();
        return bytes ? QStringLiteral("точек: %1").arg(bytes / 8) : QStringLiteral("(нет)");
    }
    QStringList texts;
    for (int i : line.fields) {
        const Kept& k = m_fields[std::size_t(i)];
        const QVariant v = storedValue(k, p);
        // Sizes are rounded up to whole kilobytes: 1 byte shows as 1 and 2049 bytes as 3; an empty
        // value is named as missing instead of showing 0.
        if (type == FieldType::Blob)
            texts << (v.toByteArray().isEmpty()
                    ? QStringLiteral("(нет)")
                    : QStringLiteral("%1 КБ").arg((v.toByteArray().size() + 1023) / 1024));
        else
            texts << Field::displayText(FieldType(k.type), v);
    }
    const QString text = texts.join(QStringLiteral(", "));
    return text.isEmpty() ? QStringLiteral("(пусто)") : text;
}

void ConflictDialog::showLine(int line)
{
    const Line& l = m_lines[std::size_t(line)];
    const auto cell = [&](int column, const QString& text) {
        auto* item = new QTableWidgetItem(cutForCell(text));
        item->setToolTip(text.left(4000));
        // The whole text is kept here for theirsText, mineText and storedText, since the cell and
        // its tooltip may be cut.
        item->setData(Qt::UserRole, text);
        // The grid takes ownership of the new item and deletes the one it replaces, so redrawing a
        // line does not pile up items.
        m_grid->setItem(line, column, item);
    };
    cell(ColumnTheirs, shown(l, true, l.pick));
    // This column keeps showing the value entered here, whatever is picked; the pick changes the
    // last column.
    cell(ColumnMine, shown(l, false, Pick::Mine));
    cell(ColumnStored, shown(l, false, l.pick));
    // A joined text can be taller than the one it replaces.
    m_grid->resizeRowToContents(line);
}

QString ConflictDialog::theirsText(int line) const
{
    return m_grid->item(line, ColumnTheirs)->data(Qt::UserRole).toString();
}

QString ConflictDialog::mineText(int line) const
{
    return m_grid->item(line, ColumnMine)->data(Qt::UserRole).toString();
}

QString ConflictDialog::storedText(int line) const
{
    return m_grid->item(line, ColumnStored)->data(Qt::UserRole).toString();
}

void ConflictDialog::accept()
{
    // A second accept must not post the same values again.
    if (m_done)
        return;
    m_done = true;
    // The values are gathered while the dialog is still open, field by field, each with the pick
    // of its line.
    std::vector<std::pair<QString, QVariant>> chosen;
    for (const Line& l : m_lines)
        for (int i : l.fields)
            chosen.emplace_back(
                m_fields[std::size_t(i)].field, storedValue(m_fields[std::size_t(i)], l.pick));
    // Closed before the post, so a new conflict dialog does not open over this one.
    QDialog::accept();
    // Refused once more (a station changed it again), it asks again with what is stored now.
    OrvexApplication::guard([&] {
        // The table may have been closed while the question was open; nothing is stored then.
        if (!m_table.isActive())
            return;
        // The chosen values must be in the table's record before Post sends it.
        m_table.reapplyKept(chosen);
        m_table.Post();
    });
}

void ConflictDialog::reject()
{
    // Once accept has run, a late reject must not drop values that are being stored; a closed
    // table is left alone.
    if (!m_done && m_table.isActive())
        m_table.dropKept();
    m_done = true;
    QDialog::reject();
}

} // namespace orvex
