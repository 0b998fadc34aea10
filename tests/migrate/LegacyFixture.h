#pragma once

// An earlier version's base for the conversion tests: its content as one model, written as the
// old program's Paradox tables by the repository's own ParadoxWriter (never by the reader under
// test), and, for comparison, as the terminal's own base through the table layer.

#include "ParadoxWriter.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>
#include <optional>
#include <vector>

namespace orvex::test {

// Values typed as the terminal's fields take them: QString for texts, QDateTime, double, int,
// QByteArray for curves and the photo. A field missing from a row holds no value.
using LegacyRow = QMap<QString, QVariant>;

struct LegacyModel
{
    std::vector<LegacyRow> clients, etalons, cars, injectors, comments;
    std::optional<LegacyRow> settings;
};

inline QByteArray curveBytes(int points, double scale, double shift)
{
    QByteArray bytes(points * 8, Qt::Uninitialized);
    for (int i = 0; i < points; ++i) {
        const double v = shift + scale * i + 1e-7 * i * i; // not round in any base
        quint64 raw;
        std::memcpy(&raw, &v, sizeof raw);
        qToLittleEndian(raw, bytes.data() + i * 8);
    }
    return bytes;
}

inline QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

inline QStringList curveFieldNames(const char* mode, bool etalon)
{
    QStringList names;
    for (const char* axis : {"X", "Y"}) {
        if (etalon) {
            names << QStringLiteral("Data%1_%2").arg(QLatin1String(mode), QLatin1String(axis));
            continue;
        }
        for (int k = 1; k <= 6; ++k)
            names << QStringLiteral("Data%1%2_%3")
                         .arg(QLatin1String(mode))
                         .arg(k)
                         .arg(QLatin1String(axis));
    }
    return names;
}

// Client 7 has everything (all 36 curves: Tx 100, Gb 2,000, Cl 250 points), client 2 curves short
// enough for the leader, client 3 a memo in the leader, client 5 no comment, client 6 no numbers.
inline LegacyRow sampleClient(int k)
{
    LegacyRow c;
    c["NrAvto"] = QStringLiteral("А%1ВС 163").arg(k, 3, 10, QLatin1Char('0'));
    c["Injector"]
        = k % 2 ? QStringLiteral("Bosch 0 280 158 %1").arg(k) : QStringLiteral("Siemens Deka");
    c["Car"] = k % 3 ? QStringLiteral("Лада Веста") : QStringLiteral("ГАЗель Next");
    c["Odometr"] = QStringLiteral("%1 км").arg(10000 * k + 7);
    c["Date"] = QDateTime(QDate(2021, 3, k), QTime(10, k, 5));
    if (k != 5)
        c["Comment"] = k == 3 ? QStringLiteral("ок")
            : k == 7          ? QStringLiteral("Чистка ультразвуком, 20 мин.\r\nЗаменить фильтр топлива.\r\n"
                                                        "Форсунка 4: распыл струёй; после чистки ровный.\r\n")
                           .repeated(4)
                     : QStringLiteral("Промывка. Клиент %1.").arg(k);
    if (k != 4)
        c["DateGraf"] = QDateTime(QDate(2021, 3, k), QTime(11, 59, 59));
    if (k != 6) {
        for (int i = 1; i <= 6; ++i) {
            c[QStringLiteral("Rx%1").arg(i)] = 12.345678901234567 + 0.1 * i - 0.01 * k;
            c[QStringLiteral("PhA_%1").arg(i)] = 100 + 3 * i + k;
            c[QStringLiteral("PhB_%1").arg(i)] = i == 2 ? -1 : 96 + i;
        }
        c["TmGB"] = 2.5 + 0.1 * k;
    }
    if (k == 7) {
        for (const char* mode : {"Tx", "Gb", "Cl"}) {
            const int points = mode[0] == 'T' ? 100 : mode[0] == 'G' ? 2000 : 250;
            const QStringList names = curveFieldNames(mode, false);
            for (int i = 0; i < names.size(); ++i)
                c[names[i]] = curveBytes(points, 0.01 * (i + 1), i % 6);
        }
    } else if (k == 2) {
        for (const QString& name : curveFieldNames("Tx", false))
            c[name] = curveBytes(2, 0.5, name.size());
    } else if (k % 3 == 1) {
        c["DataCl1_X"] = curveBytes(30, 1.0, 0);
        c["DataCl1_Y"] = curveBytes(30, 0.2, 1);
    }
    return c;
}

inline LegacyModel sampleModel()
{
    LegacyModel m;
    for (int k = 1; k <= 12; ++k)
        m.clients.push_back(sampleClient(k));
    for (int e = 1; e <= 3; ++e) {
        LegacyRow r;
        r["Injector"] = QStringLiteral("Эталон Bosch %1").arg(e);
        r["Car"] = QStringLiteral("ВАЗ-2110");
        if (e != 2)
            r["Engine"] = QStringLiteral("1,6 л 16 кл.");
        r["Date"] = QDateTime(QDate(2019, 3, 14), QTime(15, 9, 26 + e));
        r["Comment"] = QStringLiteral("Эталон после промывки;\r\nраспыл ровный.");
        r["Lx"] = e == 1 ? QStringLiteral("0.35") : QStringLiteral("1.2");
        r["InjType"] = e;
        r["Rx"] = 12.25 + e;
        r["TmGB"] = 2.5;
        r["DataTx_X"] = curveBytes(100, 0.02, e);
        r["DataTx_Y"] = curveBytes(100, 0.03, e);
        r["DataGb_X"] = curveBytes(2000, 0.01, 0);
        r["DataGb_Y"] = curveBytes(2000, 0.001, 2);
        if (e != 3)
            r["Photo"] = randomBytes(e == 1 ? 60000 : 900, quint32(e));
        m.etalons.push_back(r);
    }
    for (const char* car : {"ВАЗ-2110", "Лада Веста", "ГАЗель Next", "Ёлка", "Шкода Октавия"})
        m.cars.push_back({{"Car", QString::fromUtf8(car)}});
    for (const char* inj : {"Bosch 0 280 158 1", "Siemens Deka", "Стартер Ф-1"})
        m.injectors.push_back({{"Injector", QString::fromUtf8(inj)}});
    m.comments.push_back({{"Comment", QStringLiteral("Заменить фильтр топлива")}});
    m.comments.push_back({{"Comment", QStringLiteral("Чистка ультразвуком").repeated(5)}});
    LegacyRow s;
    s["PosKl"] = 7;
    s["PosEt"] = 2;
    s["PosQr"] = 1;
    const int colours[] = {255, 65280, 16711680, 33023, 8388736, 4227327};
    for (int i = 1; i <= 6; ++i)
        s[QStringLiteral("Color%1").arg(i)] = colours[i - 1];
    s["ColorEt"] = 12632256;
    s["Privat"] = QStringLiteral("ООО \"Форсаж-Сервис\"\r\nг. Самара, ул. Заводская, 12\r\n"
                                 "тел. +7 846 555-12-34");
    m.settings = s;
    return m;
}

// The earlier version's layouts, as its tables plausibly were; `Master` and `Nr` are fields the
// terminal does not use, `TMGB` is spelt in another case.
inline std::vector<ParadoxColumn> legacyClientColumns()
{
    std::vector<ParadoxColumn> c = {{"NrAvto", 'A', 20}, {"Injector", 'A', 40}, {"Car", 'A', 40},
        {"Odometr", 'A', 12}, {"Date", '@', 0}, {"Comment", 'M', 42}, {"DateGraf", '@', 0}};
    for (int i = 1; i <= 6; ++i)
        c.push_back({QStringLiteral("Rx%1").arg(i), 'N', 0});
    c.push_back({"TMGB", 'N', 0});
    for (const char* group : {"PhA_", "PhB_"})
        for (int i = 1; i <= 6; ++i)
            c.push_back({QStringLiteral("%1%2").arg(QLatin1String(group)).arg(i),
                group[2] == 'A' ? 'I' : 'S', 0});
    for (const char* mode : {"Tx", "Gb", "Cl"})
        for (const QString& name : curveFieldNames(mode, false))
            c.push_back({name, 'B', mode[0] == 'T' ? 26 : 10}); // Tx: a 16-byte leader
    c.push_back({"Master", 'A', 20});
    return c;
}

inline std::vector<ParadoxColumn> legacyEtalonColumns()
{
    return {{"Nr", '+', 0}, {"Injector", 'A', 40}, {"Car", 'A', 40}, {"Engine", 'A', 30},
        {"Date", '@', 0}, {"Comment", 'M', 20}, {"Lx", 'N', 0}, {"InjType", 'S', 0}, {"Rx", 'N', 0},
        {"TmGB", '#', 0}, {"DataTx_X", 'B', 10}, {"DataTx_Y", 'B', 10}, {"DataGb_X", 'B', 10},
        {"DataGb_Y", 'B', 10}, {"Photo", 'B', 10}};
}

inline std::vector<ParadoxColumn> legacySettingsColumns()
{
    std::vector<ParadoxColumn> c = {{"PosKl", 'I', 0}, {"PosEt", 'I', 0}, {"PosQr", 'S', 0}};
    for (int i = 1; i <= 6; ++i)
        c.push_back({QStringLiteral("Color%1").arg(i), 'I', 0});
    c.push_back({"ColorEt", 'I', 0});
    c.push_back({"Privat", 'M', 20});
    return c;
}

// The file names of each table as an old installation may spell them.
struct LegacyNames
{
    QString db, mb, px;
};
inline LegacyNames legacyNames(const QString& table)
{
    if (table == "ot_klient")
        return {"ot_klient.DB", "ot_klient.MB", {}};
    if (table == "ot_etalon")
        return {"ot_etalon.db", "ot_etalon.mb", {}};
    if (table == "ot_car")
        return {"OT_CAR.DB", {}, "OT_CAR.PX"};
    if (table == "ot_inj")
        return {"ot_inj.DB", {}, "ot_inj.PX"};
    if (table == "ot_comment")
        return {"ot_comment.DB", {}, "ot_comment.PX"};
    return {"ot_orvex.DB", "ot_orvex.MB", {}};
}

struct LegacyOptions
{
    int codePage = 1251; // the texts' code page
    int headerCodePage = 0; // what the headers say, when they lie
    bool keyedBackToFront = false; // the client table's blocks stored back to front
    QStringList skip; // tables not written ("ot_comment")
};

// A row's values in the columns' order, its names matched in any case; null where it has none.
inline std::vector<QVariant> rowValues(
    const std::vector<ParadoxColumn>& columns, const LegacyRow& row)
{
    std::vector<QVariant> values;
    values.reserve(columns.size());
    for (const ParadoxColumn& c : columns) {
        QVariant v;
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(c.name, Qt::CaseInsensitive) == 0)
                v = it.value();
        values.push_back(v);
    }
    return values;
}

inline ParadoxWriter writerFor(const std::vector<ParadoxColumn>& columns,
    const std::vector<LegacyRow>& rows, const LegacyOptions& o, const QByteArray& name)
{
    ParadoxWriter w(columns, o.codePage);
    w.setTableName(name);
    w.setHeaderCodePage(o.headerCodePage);
    for (const LegacyRow& row : rows)
        w.addRecord(rowValues(columns, row));
    return w;
}

// The Paradox tables of the model in `dir`, with the companions an old installation has: a
// primary index beside each list, a secondary index of the clients, the table layer's net file,
// and a file of the workshop's own that has nothing to do with the base.
inline void writeLegacyBase(const QString& dir, const LegacyModel& m, const LegacyOptions& o = {})
{
    QDir().mkpath(dir);
    const auto out = [&](const QString& table, const ParadoxWriter& w) {
        if (o.skip.contains(table))
            return;
        const LegacyNames n = legacyNames(table);
        w.write(QDir(dir).filePath(n.db), n.mb.isEmpty() ? QString() : QDir(dir).filePath(n.mb));
        if (!n.px.isEmpty()) {
            // A plausible primary index: the reader never opens it, it only has to go along.
            QByteArray px = randomBytes(2048, 99);
            px[4] = 1; // file type: primary index
            ParadoxWriter::save(QDir(dir).filePath(n.px), px);
        }
    };
    ParadoxWriter clients = writerFor(legacyClientColumns(), m.clients, o, "ot_klient.DB");
    clients.setBlocksBackToFront(o.keyedBackToFront);
    out("ot_klient", clients);
    out("ot_etalon", writerFor(legacyEtalonColumns(), m.etalons, o, "ot_etalon.db"));
    for (const auto& [table, field, rows] :
        {std::tuple {"ot_car", "Car", &m.cars}, std::tuple {"ot_inj", "Injector", &m.injectors},
            std::tuple {"ot_comment", "Comment", &m.comments}}) {
        ParadoxWriter w = writerFor(
            {{QString::fromLatin1(field), 'A', 120}}, *rows, o, QByteArray(table) + ".DB");
        w.setKeyed(1);
        out(QString::fromLatin1(table), w);
    }
    std::vector<LegacyRow> settings;
    if (m.settings)
        settings.push_back(*m.settings);
    out("ot_orvex", writerFor(legacySettingsColumns(), settings, o, "ot_orvex.DB"));
    if (!o.skip.contains("ot_klient")) {
        ParadoxWriter::save(QDir(dir).filePath("ot_klient.X02"), randomBytes(4096, 5));
        ParadoxWriter::save(QDir(dir).filePath("ot_klient.Y02"), randomBytes(2048, 6));
    }
    ParadoxWriter::save(QDir(dir).filePath("PDOXUSRS.NET"), randomBytes(150, 7));
    ParadoxWriter::save(QDir(dir).filePath("readme.txt"), "the workshop's own notes\n");
}

// Sets a field from a model value through the table layer, as the program stores it.
inline void setField(Field& f, const QVariant& v)
{
    switch (f.dataType()) {
    case FieldType::Text:
    case FieldType::Memo:
        f.setAsString(v.toString());
        return;
    case FieldType::DateTime:
        f.setAsDateTime(v.toDateTime());
        return;
    case FieldType::Float:
        f.setAsFloat(v.toDouble());
        return;
    case FieldType::Integer:
        f.setAsInteger(v.toInt());
        return;
    case FieldType::Graph:
    case FieldType::Blob:
        f.setAsBytes(v.toByteArray());
        return;
    case FieldType::AutoInc:
        return;
    }
}

// The same content as the terminal's own base, built directly through the table layer.
inline void writeDirectBase(const QString& dir, const LegacyModel& m)
{
    createBase(dir);
    Tables t(dir);
    t.openAll();
    const auto add = [](Table& table, const std::vector<LegacyRow>& rows) {
        for (const LegacyRow& row : rows) {
            table.Insert();
            for (auto it = row.begin(); it != row.end(); ++it)
                setField(table.FieldByName(it.key()), it.value());
            table.Post();
        }
    };
    add(t.TableKl, m.clients);
    add(t.TableEt, m.etalons);
    add(t.TableCar, m.cars);
    add(t.TableInj, m.injectors);
    add(t.TableComment, m.comments);
    if (m.settings) {
        t.TableOrvex.Edit();
        for (auto it = m.settings->begin(); it != m.settings->end(); ++it)
            setField(t.TableOrvex.FieldByName(it.key()), it.value());
        t.TableOrvex.Post();
    }
    t.closeAtFormClose();
    t.TableComment.Close();
}

// Where the current row of `table` differs from `row`, field by field through the program's
// own field access (empty when it does not): texts, date-times to the second, floats exactly,
// integers, bytes. Fields the row lacks must hold no value.
inline QString differences(Table& table, const LegacyRow& row)
{
    QStringList out;
    for (int i = 0; i < table.FieldCount(); ++i) {
        Field& f = table.fields(i);
        if (f.dataType() == FieldType::AutoInc)
            continue;
        QVariant expected;
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key() == f.fieldName())
                expected = it.value();
        const QString where = QStringLiteral("%1 record %2 %3")
                                  .arg(table.tableName())
                                  .arg(table.recNo())
                                  .arg(f.fieldName());
        if (!expected.isValid()) {
            if (!f.isNull())
                out << where
                        + QStringLiteral(": expected no value, got '%1'")
                              .arg(f.AsString().left(40));
            continue;
        }
        switch (f.dataType()) {
        case FieldType::Text:
        case FieldType::Memo:
            if (f.AsString() != expected.toString())
                out << where
                        + QStringLiteral(": '%1' != '%2'")
                              .arg(f.AsString().left(60), expected.toString().left(60));
            break;
        case FieldType::DateTime:
            if (f.AsDateTime() != expected.toDateTime())
                out << where
                        + QStringLiteral(": %1 != %2")
                              .arg(f.AsDateTime().toString(Qt::ISODate),
                                  expected.toDateTime().toString(Qt::ISODate));
            break;
        case FieldType::Float:
            if (f.isNull() || f.AsFloat() != expected.toDouble())
                out << where
                        + QStringLiteral(": %1 != %2")
                              .arg(f.AsFloat(), 0, 'g', 17)
                              .arg(expected.toDouble(), 0, 'g', 17);
            break;
        case FieldType::Integer:
            if (f.isNull() || f.AsInteger() != expected.toInt())
                out << where
                        + QStringLiteral(": %1 != %2").arg(f.AsInteger()).arg(expected.toInt());
            break;
        case FieldType::Graph:
        case FieldType::Blob:
            if (f.asBytes() != expected.toByteArray())
                out << where
                        + QStringLiteral(": %1 bytes, not the %2 written")
                              .arg(f.asBytes().size())
                              .arg(expected.toByteArray().size());
            break;
        case FieldType::AutoInc:
            break;
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Every record of every table of the base in `dir` against the model, in the stored order
// (lookup lists in the order of their keys, compared as sets).
inline QString baseDifferences(const QString& dir, const LegacyModel& m)
{
    Tables t(dir);
    t.openAll();
    QStringList out;
    const auto rows = [&](Table& table, const std::vector<LegacyRow>& expected) {
        if (table.recordCount() != int(expected.size())) {
            out << QStringLiteral("%1: %2 records, not %3")
                       .arg(table.tableName())
                       .arg(table.recordCount())
                       .arg(expected.size());
            return;
        }
        for (int r = 0; r < table.recordCount(); ++r) {
            table.setRecNo(r + 1);
            if (const QString d = differences(table, expected[std::size_t(r)]); !d.isEmpty())
                out << d;
        }
    };
    rows(t.TableKl, m.clients);
    rows(t.TableEt, m.etalons);
    const auto keys = [&](Table& table, const std::vector<LegacyRow>& expected, const char* field) {
        QStringList have, want;
        for (table.First(); !table.eof(); table.Next())
            have << table.FieldByName(QLatin1String(field)).AsString();
        for (const LegacyRow& row : expected)
            want << row.value(QLatin1String(field)).toString();
        have.sort();
        want.sort();
        if (have != want)
            out << QStringLiteral("%1: %2, not %3")
                       .arg(table.tableName(), have.join('|'), want.join('|'));
    };
    keys(t.TableCar, m.cars, "Car");
    keys(t.TableInj, m.injectors, "Injector");
    keys(t.TableComment, m.comments, "Comment");
    if (t.TableOrvex.recordCount() != 1)
        out << QStringLiteral("ot_orvex.DB: %1 rows").arg(t.TableOrvex.recordCount());
    else if (m.settings)
        if (const QString d = differences(t.TableOrvex, *m.settings); !d.isEmpty())
            out << d;
    t.closeAtFormClose();
    t.TableComment.Close();
    return out.join(QLatin1Char('\n'));
}

// Every file and folder below `dir` with its size and content hash: two equal snapshots mean
// nothing was changed, moved, created or left behind.
inline QStringList snapshot(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = QDir(dir).relativeFilePath(path);
        if (info.isFile()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            line += QStringLiteral(" %1 %2")
                        .arg(info.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                .toHex()));
        } else {
            line += QLatin1Char('/');
        }
        out << line;
    }
    out.sort();
    return out;
}

} // namespace orvex::test
