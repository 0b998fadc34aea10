// Writes fuzzing seeds for fuzz_paradox in its input format (a little-endian length of the .db,
// the .db, the .mb): tables of the terminal's own layouts written by the repository's Paradox
// writer, with values in the record leader, in shared blob blocks and in blocks of their own,
// NULLs, both code pages, a keyed list, and a .mb cut short. Usage: make_paradox_seeds DIR
#include "ParadoxWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QtEndian>

#include <cstring>

using orvex::test::ParadoxColumn;
using orvex::test::ParadoxWriter;

namespace {

// Packs the samples 0.5, 0.5 + scale, 0.5 + 2 * scale and so on as little-endian doubles, 8 bytes
// each, so the point count sets the blob's size: 2 points give 16 bytes, 400 give 3200.
QByteArray curve(int points, double scale)
{
    QByteArray bytes(points * 8, Qt::Uninitialized);
    for (int i = 0; i < points; ++i) {
        const double v = scale * i + 0.5;
        quint64 raw;
        std::memcpy(&raw, &v, sizeof raw);
        qToLittleEndian(raw, bytes.data() + i * 8);
    }
    return bytes;
}

// The column order is a contract with main, which fills values by index: 0-6 the plain fields,
// 7-13 the doubles, 14-25 the integers and 26-61 the curves, 12 for each mode. Inserting a column
// shifts these ranges.
std::vector<ParadoxColumn> clientColumns()
{
    std::vector<ParadoxColumn> c = {{"NrAvto", 'A', 20}, {"Injector", 'A', 40}, {"Car", 'A', 40},
        {"Odometr", 'A', 12}, {"Date", '@', 0}, {"Comment", 'M', 42}, {"DateGraf", '@', 0}};
    for (int i = 1; i <= 6; ++i)
        c.push_back({QStringLiteral("Rx%1").arg(i), 'N', 0});
    c.push_back({"TmGB", 'N', 0});
    for (const char* group : {"PhA_", "PhB_"})
        for (int i = 1; i <= 6; ++i)
            c.push_back({QStringLiteral("%1%2").arg(QLatin1String(group)).arg(i), 'I', 0});
    for (const char* mode : {"Tx", "Gb", "Cl"})
        for (const char* axis : {"X", "Y"})
            for (int i = 1; i <= 6; ++i)
                c.push_back({QStringLiteral("Data%1%2_%3")
                                 .arg(QLatin1String(mode))
                                 .arg(i)
                                 .arg(QLatin1String(axis)),
                    'B', mode[0] == 'T' ? 26 : 10});
    return c;
}

// A negative mbBytes keeps the whole .mb; otherwise only its first mbBytes bytes are written.
void save(const QString& path, const ParadoxWriter& w, qsizetype mbBytes = -1)
{
    const QByteArray db = w.db();
    QByteArray mb = w.mb();
    if (mbBytes >= 0)
        mb = mb.left(mbBytes);
    QByteArray out(4, '\0');
    // The prefix holds the .db size alone, so the fuzz target splits the seed exactly where the
    // .mb begins.
    qToLittleEndian(quint32(db.size()), out.data());
    ParadoxWriter::save(path, out + db + mb);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    for (int codePage : {1251, 866}) {
        const auto columns = clientColumns();
        ParadoxWriter w(columns, codePage);
        w.setTableName("ot_klient.DB");
        for (int k = 0; k < 3; ++k) {
            // Fields left unassigned, such as Injector and Odometr, stay invalid QVariants and
            // supply the NULLs.
            std::vector<QVariant> values(columns.size());
            values[0] = QStringLiteral("А%1ВС 163").arg(k);
            values[2] = QStringLiteral("Лада Веста");
            values[4] = QDateTime(QDate(2021, 3, k + 1), QTime(10, 0, 5));
            // The long text is 80 characters, more than the 42-byte field can hold, so it has to
            // spill into the .mb, while the short one fits.
            values[5]
                = k == 0 ? QStringLiteral("ок") : QStringLiteral("Чистка\r\nФильтр. ").repeated(5);
            for (std::size_t i = 7; i < 14; ++i)
                values[i] = k == 1 ? QVariant() : QVariant(12.5 + double(i));
            for (std::size_t i = 14; i < 26; ++i)
                values[i] = int(i) * (k + 1);
            for (std::size_t i = 26; i < columns.size(); ++i) {
                // The fifth character of a curve's name is its mode: 'T' in DataTx1_X, 'G' in
                // DataGb1_X.
                const char mode = columns[i].name[4].toLatin1();
                if (k == 2 && mode == 'T')
                    values[i] = curve(2, 0.1); // in the leader
                else if (k == 0 && mode == 'G' && i % 12 == 2)
                    values[i] = curve(400, 0.01); // a block of its own
                else if (mode != 'G')
                    values[i] = curve(8, 0.2); // shared blocks
            }
            w.addRecord(values);
        }
        save(dir.filePath(QStringLiteral("seed-client-%1").arg(codePage)), w);
        // The 3200-byte curve of the first record keeps the .mb longer than 3000 bytes, so the
        // length passed stays positive and isn't taken for the default that keeps everything.
        if (codePage == 1251)
            save(dir.filePath(QStringLiteral("seed-client-cut-mb")), w, w.mb().size() - 3000);
    }
    ParadoxWriter etalon({{"Nr", '+', 0}, {"Injector", 'A', 40}, {"Date", '@', 0},
                             {"Comment", 'M', 20}, {"Lx", 'N', 0}, {"InjType", 'S', 0},
                             {"TmGB", '#', 0}, {"DataTx_X", 'B', 10}, {"Photo", 'B', 10}},
        1251);
    etalon.addRecord({1, QStringLiteral("Эталон"), QDateTime(QDate(2019, 3, 14), QTime(15, 9, 26)),
        QStringLiteral("Распыл ровный"), 0.35, 2, 2.5, curve(30, 0.1), QByteArray(5000, 'J')});
    // Apart from its number, the second record is entirely NULL.
    etalon.addRecord({2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
        QVariant(), QVariant()});
    save(dir.filePath(QStringLiteral("seed-etalon")), etalon);
    ParadoxWriter cars({{"Car", 'A', 60}}, 866);
    cars.setKeyed(1);
    // A keyed table stores its records in key order, and these names ascend by their first byte in
    // code page 866: 0x82, 0x83, 0xF0.
    for (const char* car : {"ВАЗ-2110", "ГАЗель", "Ёлка"})
        cars.addRecord({QString::fromUtf8(car)});
    save(dir.filePath(QStringLiteral("seed-cars")), cars);
    return 0;
}
