/*
 * Builds the table definitions once, on the first call of tables(), and answers lookups and SQL
 * questions from them. File names lead through forFile() to a TableDef, whose field() then finds a
 * column; both ignore case and give nullptr when nothing matches. sqlType() and quoted() supply
 * the type and name parts of SQL text and need no table list. The definitions stay unchanged after
 * they are built, so pointers from forFile() hold until the program ends.
 */
#include "store/Schema.h"

#include "store/TableError.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace orvex {

namespace {

// The order of the pushes matters, because TableDef keeps its fields in creation order.
std::vector<FieldDef> clientFields()
{
    std::vector<FieldDef> f = {
        {"NrAvto", FieldType::Text},
        {"Injector", FieldType::Text},
        {"Car", FieldType::Text},
        {"Odometr", FieldType::Text},
        {"Date", FieldType::DateTime},
        {"Comment", FieldType::Memo},
        {"DateGraf", FieldType::DateTime},
    };
    for (int k = 1; k <= 6; ++k)
        f.push_back({QStringLiteral("Rx%1").arg(k), FieldType::Float});
    f.push_back({"TmGB", FieldType::Float});
    for (const char* group : {"PhA_", "PhB_"})
        for (int k = 1; k <= 6; ++k)
            f.push_back(
                {QStringLiteral("%1%2").arg(QLatin1String(group)).arg(k), FieldType::Integer});
    // The number changes fastest, then the axis, then the mode: DataTx1_X to DataTx6_X, then
    // DataTx1_Y to DataTx6_Y, then the Gb names, 36 fields in all.
    for (const char* mode : {"Tx", "Gb", "Cl"})
        for (const char* axis : {"X", "Y"})
            for (int k = 1; k <= 6; ++k)
                f.push_back({QStringLiteral("Data%1%2_%3")
                                 .arg(QLatin1String(mode))
                                 .arg(k)
                                 .arg(QLatin1String(axis)),
                    FieldType::Graph});
    return f;
}

std::vector<TableDef> makeTables()
{
    std::vector<TableDef> t;
    // The last three values are order, key field and hidden id. Tables in Added order leave the
    // key field empty.
    t.push_back({"ot_klient.DB", "ot_klient", clientFields(), RecordOrder::Added, {}, "Id"});
    t.push_back({"ot_car.DB", "ot_car", {{"Car", FieldType::Text}}, RecordOrder::Key, "Car", {}});
    t.push_back(
        {"ot_inj.DB", "ot_inj", {{"Injector", FieldType::Text}}, RecordOrder::Key, "Injector", {}});
    t.push_back({"ot_comment.DB", "ot_comment", {{"Comment", FieldType::Text}}, RecordOrder::Key,
        "Comment", {}});
    // Has its own AutoInc field, Nr, so the hidden id stays empty.
    t.push_back({"ot_etalon.db", "ot_etalon",
        {
            {"Nr", FieldType::AutoInc},
            {"Injector", FieldType::Text},
            {"Car", FieldType::Text},
            {"Engine", FieldType::Text},
            {"Date", FieldType::DateTime},
            {"Comment", FieldType::Memo},
            {"Lx", FieldType::Text},
            {"InjType", FieldType::Integer},
            {"Rx", FieldType::Float},
            {"TmGB", FieldType::Float},
            {"DataTx_X", FieldType::Graph},
            {"DataTx_Y", FieldType::Graph},
            {"DataGb_X", FieldType::Graph},
            {"DataGb_Y", FieldType::Graph},
            {"Photo", FieldType::Blob},
        },
        RecordOrder::Added, {}, {}});
    std::vector<FieldDef> settings = {
        {"PosKl", FieldType::Integer},
        {"PosEt", FieldType::Integer},
        {"PosQr", FieldType::Integer},
    };
    for (int k = 1; k <= 6; ++k)
        settings.push_back({QStringLiteral("Color%1").arg(k), FieldType::Integer});
    settings.push_back({"ColorEt", FieldType::Integer});
    settings.push_back({"Privat", FieldType::Memo});
    t.push_back({"ot_orvex.DB", "ot_orvex", settings, RecordOrder::Added, {}, "Id"});
    return t;
}

} // namespace

bool isBlobType(FieldType type)
{
    // Memo is not included: it is long text and sqlType() stores it as TEXT.
    return type == FieldType::Graph || type == FieldType::Blob;
}

const FieldDef* TableDef::field(const QString& name) const
{
    // The result points into this TableDef's own vector, so it must not outlive the definition.
    for (const FieldDef& f : fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const std::vector<TableDef>& Schema::tables()
{
    static const std::vector<TableDef> tables = makeTables();
    return tables;
}

const TableDef* Schema::forFile(const QString& fileName)
{
    // Dropping the folder lets "data/OT_CAR.db" match "ot_car.DB".
    const QString name = QFileInfo(fileName).fileName();
    for (const TableDef& t : tables())
        if (t.fileName.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString Schema::sqlType(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER");
    case FieldType::Float:
        return QStringLiteral("REAL");
    case FieldType::Graph:
    case FieldType::Blob:
        return QStringLiteral("BLOB");
    case FieldType::Text:
    case FieldType::DateTime:
    case FieldType::Memo:
        // Dates are kept as text too, through the shared return below.
        break;
    }
    return QStringLiteral("TEXT");
}

QString Schema::quoted(const QString& name)
{
    // An empty name or one such as "1Car" throws. No double quote can pass, so the wrapping below
    // needs no escaping.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw TableError(QStringLiteral("Недопустимое имя поля или таблицы: '%1'").arg(name));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace orvex
