// make-demo-base DIR CLIENTS ETALONS: creates DIR/base, the base of a data folder DIR (where the
// terminal starts), filled with plausible clients and etalons, for demonstrations and for
// measuring the terminal on a large base. Some cars come back several times, so a car's earlier
// visits can be looked at and compared. The last clients are today's, so their flows and graphs
// can be edited at once. Exit 0: made. Exit 1: a failure, leaving no half base. Exit 2:
// refused arguments.

#include "base/CreateBase.h"
#include "store/TableError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

// Clients dated today, at the end of the list.
constexpr int TodaysClients = 3;

const char* const Usage
    = "Использование: make-demo-base ПАПКА КЛИЕНТЫ ЭТАЛОНЫ\n"
      "  создаёт ПАПКА/base с КЛИЕНТАМИ и ЭТАЛОНАМИ (целые числа, 0 и больше); последние\n"
      "  клиенты сегодняшние, с расходами до и после чистки\n"
      "usage: make-demo-base DIR CLIENTS ETALONS\n"
      "  creates DIR/base; CLIENTS and ETALONS are whole numbers, 0 or more\n";

// Packs each double into 8 bytes, lowest byte first, whatever the byte order of the machine. For
// example, 1.0 has the bits 3FF0000000000000 and becomes 00 00 00 00 00 00 F0 3F. The result holds
// nothing but the values, so a reader gets the number of points from the length divided by 8.
QByteArray doubles(const std::vector<double>& v)
{
    QByteArray b(int(v.size() * 8), '\0');
    for (std::size_t i = 0; i < v.size(); ++i) {
        quint64 bits;
        std::memcpy(&bits, &v[i], 8);
        for (int k = 0; k < 8; ++k)
            b[int(i * 8 + std::size_t(k))] = char((bits >> (8 * k)) & 0xFF);
    }
    return b;
}

// Points of one curve: x[i] belongs to y[i], so the two vectors must stay the same length. They
// are stored in separate columns.
struct Curve
{
    std::vector<double> x, y;
};

Curve responseCurve(std::mt19937& rng, int channel)
{
    Curve c;
    const int n = 20 + int(rng() % 21);
    for (int i = 0; i < n; ++i) {
        const double reaction = 0.4 + 2.6 * i / (n - 1);
        c.x.push_back(reaction);
        // Six sound injectors of one kind: a few per cent apart, as the verdict judges them.
        c.y.push_back(0.9 + 0.01 * (channel - 2.5) + 2.2 * std::exp(-(reaction - 0.4) / 0.7));
    }
    return c;
}

Curve currentCurve(int channel)
{
    Curve c;
    for (int m = 0; m < 970; ++m) {
        const double t = m * 2.6041e-3;
        c.x.push_back(t);
        c.y.push_back(4.2 * (1 - std::exp(-t / 0.55))
            - 0.45 * std::exp(-std::pow((t - 1.2 - 0.02 * (channel - 2.5)) / 0.09, 2)));
    }
    return c;
}

Curve cleaningCurve(std::mt19937& rng, int channel)
{
    Curve c;
    const int n = 60 + int(rng() % 120);
    for (int i = 1; i <= n; ++i) {
        c.x.push_back(i);
        c.y.push_back(1.6 + 0.08 * channel + 0.6 * std::exp(-i / 40.0));
    }
    return c;
}

// The etalons were made one a day from here.
const QDate EtalonsFrom(2020, 1, 1);
// The earlier clients came a few a working day, within this many days, ending this many days
// before today.
constexpr int EarlierDaysAtMost = 7 * 365;
constexpr int QuietDays = 14;

// Letters that look the same in both alphabets, as on a number plate.
const char16_t PlateLetters[] = u"АВЕКМНОРСТУХ";

// A car's own number plate: А000ВС77 for the first, unique for the first 1,728,000 cars.
QString plate(int car)
{
    const int series = car / 1000;
    auto letter = [](int n) { return QChar(PlateLetters[n % 12]); };
    return QStringLiteral("%1%2%3%4%5")
        .arg(letter(series))
        .arg(car % 1000, 3, 10, QLatin1Char('0'))
        .arg(letter(1 + series / 12))
        .arg(letter(8 + series / 144))
        .arg(77 + car % 100);
}

// What stays with a car from visit to visit: its injectors' flow and resistances, and whether one
// of them pours more.
struct CarTraits
{
    explicit CarTraits(int car)
    {
        std::mt19937 own(std::uint32_t(car) * 2654435761u + 7u);
        nominal = 120 + int(own() % 60);
        // The car's injectors are those of injectors[car % 4]: the last two are LPG ones of
        // about 2 Ω, the others petrol ones of about 14 Ω.
        const bool lpg = car % 4 >= 2;
        for (double& r : rx)
            r = lpg ? 1.8 + (own() % 60) / 100.0 : 13.5 + (own() % 180) / 100.0;
        poursMore = car % 4 == 0;
    }
    int nominal = 0;
    std::array<double, 6> rx {};
    bool poursMore = false;
};

// One client record: which car came (numbered by its first visit), its how-manieth visit, when
// and with what mileage.
struct Visit
{
    int car = 0;
    int visit = 0;
    QDateTime when;
    int odometer = 0;
};

// Cars come back: a car whose first visit is client c (c % 4 == 3) comes again every
// ReturnAfter clients, four visits in all; the last clients, today's, are the latest cars that
// came back, so today's record has earlier visits to look at and compare with. Dates rise with
// the clients, two a day (more when there are too many for EarlierDaysAtMost), the last of them
// QuietDays before today, and so does each car's mileage.
constexpr int ReturnAfter = 48;
constexpr int VisitsPerCar = 4;

std::vector<Visit> schedule(int clients, int today)
{
    std::vector<Visit> visits(static_cast<std::size_t>(clients));
    const int earlier = clients - today;
    const int perDay = std::max(2, (earlier + EarlierDaysAtMost - 1) / EarlierDaysAtMost);
    const QDate first = QDate::currentDate().addDays(-QuietDays - (earlier + perDay - 1) / perDay);
    std::vector<int> returning; // earlier clients of the cars that come back, the latest last
    for (int i = 0; i < clients; ++i) {
        Visit& v = visits[std::size_t(i)];
        v.car = i;
        if (i < earlier) {
            const int slot = i % perDay;
            v.when = QDateTime(first.addDays(i / perDay), QTime(9, 0))
                         .addSecs(qint64(slot) * 9 * 3600 / perDay);
            if (i % 4 == 3) {
                if (i >= ReturnAfter && (i / ReturnAfter) % VisitsPerCar != 0) {
                    const Visit& before = visits[std::size_t(i - ReturnAfter)];
                    v.car = before.car;
                    v.visit = before.visit + 1;
                }
                returning.push_back(i);
            }
        } else {
            // Half an hour apart from the start of today's working day.
            v.when
                = QDateTime(QDate::currentDate(), QTime(8, 0)).addSecs(qint64(i - earlier) * 1800);
            const int nth = clients - 1 - i;
            if (nth < int(returning.size())) {
                const Visit& before = visits[std::size_t(returning[returning.size() - 1 - nth])];
                v.car = before.car;
                v.visit = before.visit + 1;
            }
        }
        // 20,000 to 220,000 km at the first visit, then 30 to 80 km a day.
        const Visit& firstVisit = visits[std::size_t(v.car)];
        v.odometer = 20000 + (v.car * 37) % 200000
            + int(firstVisit.when.daysTo(v.when)) * (30 + v.car % 51);
    }
    return visits;
}

// Turns Qt's boolean failure into the TableError that main catches. The query is passed along
// because the error text is read from it after the failed call.
void check(QSqlQuery& q, bool ok)
{
    if (!ok)
        throw orvex::TableError(q.lastError().text());
}

// One connection to a table file of the folder being made, gone when this ends.
class Connection
{
public:
    Connection(const QString& folder, const QString& fileName)
        : m_name(QUuid::createUuid().toString())
    {
        // Qt keeps connections in a registry by name, and several are open at once here, so each
        // gets a unique name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QDir(folder).filePath(fileName));
        if (!db.open())
            throw orvex::TableError(db.lastError().text());
        QSqlQuery q(db);
        // Bulk generation in one transaction: the folder appears only once it is complete.
        check(q, q.exec(QStringLiteral("PRAGMA synchronous=OFF")));
        if (!db.transaction())
            throw orvex::TableError(db.lastError().text());
    }
    // Whatever was not committed is rolled back, so an exception during filling discards the rows.
    // After a commit there is nothing left to undo.
    ~Connection()
    {
        {
            // The inner block destroys this handle before removeDatabase, which needs every handle
            // and query of the connection to be gone. The false argument keeps the lookup from
            // reopening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Must be called explicitly once all rows are in, since the destructor only rolls back. No new
    // transaction is started afterwards.
    void commit()
    {
        QSqlDatabase d = db();
        if (!d.commit())
            throw orvex::TableError(d.lastError().text());
    }

private:
    QString m_name;
};

void fill(const QString& folder, int clients, int etalons)
{
    Connection kl(folder, QStringLiteral("ot_klient.DB"));
    Connection etalonTable(folder, QStringLiteral("ot_etalon.db"));
    QSqlDatabase db = kl.db();
    QSqlDatabase et = etalonTable.db();
    QSqlQuery q(db);
    QStringList columns {"NrAvto", "Injector", "Car", "Odometr", "Date", "Comment", "DateGraf"};
    for (int k = 1; k <= 6; ++k)
        columns << QStringLiteral("Rx%1").arg(k);
    columns << QStringLiteral("TmGB");
    for (const char* group : {"PhA_", "PhB_"})
        for (int k = 1; k <= 6; ++k)
            columns << QStringLiteral("%1%2").arg(QLatin1String(group)).arg(k);
    for (const char* mode : {"Tx", "Gb", "Cl"})
        for (const char* axis : {"X", "Y"})
            for (int k = 1; k <= 6; ++k)
                columns << QStringLiteral("Data%1%2_%3")
                               .arg(QLatin1String(mode))
                               .arg(k)
                               .arg(QLatin1String(axis));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    check(q,
        q.prepare(
            QStringLiteral("INSERT INTO ot_klient (\"%1\") VALUES (%2)")
                .arg(columns.join(QStringLiteral("\", \"")), marks.join(QStringLiteral(", ")))));
    std::mt19937 rng(42);
    const char* cars[] = {"Lada Vesta", "Kia Rio", "Hyundai Solaris", "VW Polo", "Gazelle"};
    const char* injectors[] = {"Bosch 0280158", "Siemens Deka", "Valtek Type 30", "Rail Horizon"};
    std::vector<Curve> gb;
    for (int c = 0; c < 6; ++c)
        gb.push_back(currentCurve(c));
    const int today = std::min(clients, TodaysClients);
    const std::vector<Visit> visits = schedule(clients, today);
    for (int i = 0; i < clients; ++i) {
        const Visit& v = visits[std::size_t(i)];
        const CarTraits car(v.car);
        int col = 0;
        q.bindValue(col++, plate(v.car));
        q.bindValue(col++, QString::fromLatin1(injectors[v.car % 4]));
        q.bindValue(col++, QString::fromLatin1(cars[v.car % 5]));
        q.bindValue(col++, QString::number(v.odometer));
        q.bindValue(col++, v.when.toString(Qt::ISODate));
        q.bindValue(col++,
            v.visit == 0 ? QStringLiteral("Чистка, замена фильтров")
                         : QStringLiteral("Повторная чистка, визит %1").arg(v.visit + 1));
        q.bindValue(col++, v.when.addSecs(900).toString(Qt::ISODate));
        for (int k = 0; k < 6; ++k)
            q.bindValue(col++, car.rx[std::size_t(k)] + (rng() % 20) / 100.0);
        q.bindValue(col++, 4.0);
        // Flows in millilitres before cleaning, spread by dirt, and after, close together around
        // the car's own nominal flow; one car in four has an injector that still pours more.
        for (int k = 0; k < 6; ++k)
            q.bindValue(col++, car.nominal - 25 + int(rng() % 50));
        for (int k = 0; k < 6; ++k)
            q.bindValue(
                col++, car.nominal - 3 + int(rng() % 6) + (car.poursMore && k == 5 ? 12 : 0));
        // Every client has response curves, one in two a cleaning history, one in five
        // an LPG oscillogram.
        std::vector<Curve> tx, cl;
        for (int c = 0; c < 6; ++c) {
            tx.push_back(responseCurve(rng, c));
            cl.push_back(cleaningCurve(rng, c));
        }
        auto bindCurves = [&](const std::vector<Curve>* curves) {
            for (int axis = 0; axis < 2; ++axis)
                for (int c = 0; c < 6; ++c)
                    q.bindValue(col++,
                        curves ? doubles(
                            axis ? (*curves)[std::size_t(c)].y : (*curves)[std::size_t(c)].x)
                               : QByteArray());
        };
        bindCurves(&tx);
        bindCurves(i % 5 == 0 ? &gb : nullptr);
        bindCurves(i % 2 == 0 ? &cl : nullptr);
        check(q, q.exec());
    }
    QSqlQuery e(et);
    check(e,
        e.prepare(QStringLiteral(
            "INSERT INTO ot_etalon (Injector, Car, Engine, Date, Lx, InjType, Rx, TmGB,"
            " DataTx_X, DataTx_Y, DataGb_X, DataGb_Y) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")));
    for (int i = 0; i < etalons; ++i) {
        const Curve tx = responseCurve(rng, i % 6);
        int col = 0;
        // The first etalon of each injector carries its name alone, so that its clients are
        // judged against it; the petrol ones come first, as the simulated stand's coils are.
        const QString injector = QLatin1String(injectors[i % 4]);
        e.bindValue(col++, i < 4 ? injector : QStringLiteral("%1 %2").arg(injector).arg(i));
        e.bindValue(col++, QString::fromLatin1(cars[i % 5]));
        e.bindValue(col++, QStringLiteral("1.6"));
        e.bindValue(col++, QDateTime(EtalonsFrom, QTime(9, 0)).addDays(i).toString(Qt::ISODate));
        e.bindValue(col++, QStringLiteral("0.1"));
        // Bosch and Siemens are petrol injectors of 13.9 Ω, Valtek and Rail LPG ones of 2.1 Ω.
        const bool lpg = i % 4 >= 2;
        e.bindValue(col++, lpg ? 1 : 2);
        e.bindValue(col++, lpg ? 2.1 : 13.9);
        e.bindValue(col++, 4.0);
        e.bindValue(col++, doubles(tx.x));
        e.bindValue(col++, doubles(tx.y));
        e.bindValue(col++, doubles(gb[std::size_t(i % 6)].x));
        e.bindValue(col++, doubles(gb[std::size_t(i % 6)].y));
        check(e, e.exec());
    }
    kl.commit();
    etalonTable.commit();

    // The lists the right-click menus offer, as a workshop's would look after some use.
    const std::pair<const char*, QStringList> lists[] = {
        {"ot_car.DB", {"Lada Vesta", "Kia Rio", "Hyundai Solaris", "VW Polo", "Gazelle"}},
        {"ot_inj.DB", {"Bosch 0280158", "Siemens Deka", "Valtek Type 30", "Rail Horizon"}},
        {"ot_comment.DB",
            {QStringLiteral("Чистка ультразвуком"), QStringLiteral("Заменить фильтр топлива"),
                QStringLiteral("Рекомендована замена уплотнений"),
                QStringLiteral("Форсунка льет больше остальных")}},
    };
    for (const auto& [file, values] : lists) {
        Connection lookup(folder, QLatin1String(file));
        QSqlQuery l(lookup.db());
        const QString table = QString::fromLatin1(file).section(u'.', 0, 0);
        const QString field = table == QLatin1String("ot_car") ? QStringLiteral("Car")
            : table == QLatin1String("ot_inj")                 ? QStringLiteral("Injector")
                                                               : QStringLiteral("Comment");
        check(l, l.prepare(QStringLiteral("INSERT INTO %1 (\"%2\") VALUES (?)").arg(table, field)));
        for (const QString& v : values) {
            l.bindValue(0, v);
            check(l, l.exec());
        }
        lookup.commit();
    }
}

// A count is a plain non-negative decimal number.
std::optional<int> count(const QString& text)
{
    // The pattern refuses what toInt would accept, such as "+5" or " 7", and toInt refuses what
    // the pattern lets through, such as 3000000000, which overflows an int. "0" passes, and an
    // empty text does not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!digits.match(text).hasMatch() || !ok)
        return std::nullopt;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2
        && (args[1] == QStringLiteral("--help") || args[1] == QStringLiteral("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // Four arguments include the program name. With any other number both counts stay empty, and
    // the test below then stops before it reads args[1].
    const std::optional<int> clients = args.size() == 4 ? count(args[2]) : std::nullopt;
    const std::optional<int> etalons = args.size() == 4 ? count(args[3]) : std::nullopt;
    if (!clients || !etalons || args[1].isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        orvex::CreateBaseSteps steps;
        // The rows go into the folder passed to the callback, not into a path built from the
        // arguments, because the final folder appears only when complete. Both counts were checked
        // above, so dereferencing them is valid.
        steps.fill = [&](const QString& folder) { fill(folder, *clients, *etalons); };
        orvex::createBase(QDir(args[1]).filePath(QStringLiteral("base")), steps);
    } catch (const orvex::TableError& err) {
        std::fprintf(stderr, "Демо-базу создать не удалось, ничего не создано:\n%s\n",
            err.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
