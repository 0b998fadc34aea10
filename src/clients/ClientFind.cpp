/*
 * Finds client records by plate, words and dates, and the earlier visits of the current car.
 * Searches run over keys from m_keys, arrays in which one row number stands for one record; the
 * table itself is read only for the current record and for the details of visits. The methods
 * ending in AtHand give no answer unless the keys are at hand, while the others take them
 * regardless. When an index for the open file is finished, the keys are forgotten and listeners
 * are told to ask again.
 */
#include "clients/ClientFind.h"

#include "clients/ClientKeys.h"
#include "records/TextLimits.h"
#include "store/ClientIndexBuild.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/SearchKeys.h"
#include "store/Table.h"
#include "store/TableSql.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvex {

namespace {

QString column(const char* name)
{
    return Schema::quoted(QLatin1String(name));
}

// A flow field as stored: an integer, or a text or real that is one; anything else reads 0 and
// is broken. Null is an empty cell.
int storedFlow(const QVariant& stored, bool* broken)
{
    *broken = false;
    // Null and blank text are empty cells: they read 0 without being marked broken.
    if (stored.isNull())
        return 0;
    bool ok = false;
    qlonglong n = 0;
    if (stored.typeId() == QMetaType::Double) {
        const double d = stored.toDouble();
        // Only whole reals count: 12.0 reads 12, while 12.5 is broken.
        ok = std::isfinite(d) && d == std::trunc(d);
        n = ok ? qlonglong(d) : 0;
    } else if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed();
        if (text.isEmpty())
            return 0;
        n = text.toLongLong(&ok);
    } else {
        n = stored.toLongLong(&ok);
    }
    // A number may parse and still not fit an int: "3000000000" is broken, not cut short.
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        *broken = true;
        return 0;
    }
    return int(n);
}

// Packs a day so that dates compare as plain numbers, with six zeros below it as the start of the
// day: 5 March 2024 gives 20240305000000. Callers check the day first, as an invalid QDate would
// yield zeros.
qint64 dayNumber(const QDate& day)
{
    return (qint64(day.year()) * 10000 + day.month() * 100 + day.day()) * 1000000;
}

} // namespace

ClientFind::ClientFind(Table& clients)
    : m_clients(clients)
    , m_index(clients)
    , m_keys(clients, m_index)
{
    connect(&m_keys, &ClientKeyCache::keysArrived, this, &ClientFind::keysArrived);
    connect(&ClientIndexBuild::events(), &ClientIndexEvents::finished, this,
        [this](const QString& file) {
            // The events come from one shared object, so a build for another file may be announced
            // here too.
            if (!m_clients.isActive() || m_clients.filePath() != file)
                return;
            // Before the signal, so that a listener who searches at once does not get the old
            // keys.
            forget();
            emit indexReady();
        });
}

ClientFind::~ClientFind() = default;

void ClientFind::forget()
{
    m_keys.forget();
    m_index.forget();
}

// Text from which SearchKeys::plate keeps nothing counts as no text, just as rowIds treats it.
bool ClientFind::Query::isEmpty() const
{
    return SearchKeys::plate(text).isEmpty() && from.isNull() && to.isNull();
}

// Collects rows that match by plate or by words, or every row when there is no text, then drops
// dead ones and those outside the dates, and last puts the ids in order.
std::vector<qint64> ClientFind::rowIds(const Query& query) const
{
    if (!ready())
        return {};
    const ClientKeys& k = m_keys.keys();
    // The byte between two keys is no text of a record: pasted into a query, it would match
    // where one key ends and the next begins.
    if (query.text.contains(QChar(SearchKeys::KeyEnd)))
        return {};
    std::vector<size_t> rows;
    const QString plate = SearchKeys::plate(query.text);
    if (!plate.isEmpty()) {
        // set_union needs both lists ascending and keeps them so; a row found in both appears
        // once. The ordering step at the end relies on this.
        const auto unite = [](std::vector<size_t>& into, const std::vector<size_t>& more) {
            std::vector<size_t> both;
            both.reserve(into.size() + more.size());
            std::set_union(
                into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(both));
            into = std::move(both);
        };
        // A plate as typed, and on the other layout when it holds a letter no plate has: a
        // short query of plate letters alone would otherwise find other plates too.
        QStringList plates {plate};
        if (!SearchKeys::plateAlphabet(plate))
            for (const QString& typed : SearchKeys::otherLayouts(query.text))
                plates << SearchKeys::plate(typed);
        plates.removeDuplicates();
        for (const QString& p : plates)
            unite(rows, k.platesHolding(p.toStdString()));
        // Every word, each as typed or on the other layout.
        std::vector<std::vector<std::string>> words;
        for (const QString& word : SearchKeys::words(query.text).split(u' ', Qt::SkipEmptyParts)) {
            QStringList forms {word};
            for (const QString& typed : SearchKeys::otherLayouts(word))
                forms << SearchKeys::words(typed);
            forms.removeDuplicates();
            std::vector<std::string> bytes;
            for (const QString& f : forms)
                bytes.push_back(f.toStdString());
            words.push_back(std::move(bytes));
        }
        if (!words.empty()) {
            std::vector<size_t> inWords;
            // Only the first word is looked up among all keys; the rest are tested just on the
            // rows it left.
            for (const std::string& form : words[0])
                unite(inWords, k.wordsHolding(form));
            for (size_t w = 1; w < words.size(); ++w) {
                // A row stays if at least one form of the word occurs in its key. So every word
                // typed must be there, in whatever order, but each may match as typed or on the
                // other layout.
                std::erase_if(inWords, [&](size_t row) {
                    const std::string_view key = k.wordsOf(row);
                    return std::none_of(words[w].begin(), words[w].end(),
                        [&](const std::string& form) { return key.find(form) != key.npos; });
                });
            }
            unite(rows, inWords);
        }
    } else {
        rows.resize(k.ids.size());
        for (size_t r = 0; r < rows.size(); ++r)
            rows[r] = r;
    }
    const qint64 from = query.from.isValid() ? dayNumber(query.from) : -1;
    // The upper bound is the start of the next day and is itself excluded, so a search up to 5
    // March takes in the whole of that day. -1 means no bound.
    const qint64 to = query.to.isValid() ? dayNumber(query.to.addDays(1)) : -1;
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    size_t inOrder = 0;
    for (size_t r : rows) {
        if (k.dead[r])
            continue;
        const qint64 d = k.dates[r];
        // A negative key date passes when no bound is set and fails as soon as either is.
        if ((from >= 0 && (d < 0 || d < from)) || (to >= 0 && (d < 0 || d >= to)))
            continue;
        ids.push_back(k.ids[r]);
        // Rows come ascending, so this ends as the count of ids taken from the first k.ordered
        // rows.
        if (r < k.ordered)
            inOrder = ids.size();
    }
    // The keys changed since the read come last, in the order they changed.
    if (inOrder < ids.size()) {
        const auto mid = ids.begin() + qsizetype(inOrder);
        // Only the tail needs sorting before the merge: ids 3, 7, 9, 5, 2 with inOrder 3 become 3,
        // 7, 9 and 2, 5, then 2, 3, 5, 7, 9.
        std::sort(mid, ids.end());
        std::inplace_merge(ids.begin(), mid, ids.end());
    }
    return ids;
}

// Returns a ClientPlate without a plate when there is no record to speak of or a new one is still
// being inserted.
ClientPlate ClientFind::current() const
{
    ClientPlate c;
    if (!m_clients.isActive() || m_clients.recordCount() == 0
        || m_clients.state() == Table::State::Insert)
        return c;
    Field* plate = m_clients.findField(QStringLiteral("NrAvto"));
    Field* date = m_clients.findField(QStringLiteral("Date"));
    if (!plate || !date)
        return c;
    c.rowId = m_clients.rowId();
    // A typed plate is one line at most: a longer stored one (a damaged record, maybe hundreds
    // of megabytes) is no plate, and only its head is read to tell.
    const Table::TextPrefix head = m_clients.textPrefix(plate->index(), TextLimits::OneLine + 1);
    // One character more than the limit was asked for, so a plate of exactly the limit passes and
    // a longer one shows. Its plate then stays empty, which makes the record unusable below.
    if (head.text.size() <= TextLimits::OneLine)
        c.plate = SearchKeys::plate(head.text);
    c.date = m_clients.value(date->index()).toString();
    c.usable = c.rowId > 0 && !c.plate.isEmpty() && !c.date.isEmpty();
    return c;
}

std::vector<qint64> ClientFind::earlierIds(const ClientPlate& c, int limit) const
{
    if (!c.usable || !ready())
        return {};
    // The keys are handed over as a function, so they are fetched only if the source calls for
    // them.
    return m_keys.source().earlierIds(
        c, limit, [this]() -> const ClientKeys& { return m_keys.keys(); });
}

int ClientFind::earlierVisitCount() const
{
    return int(earlierIds(current(), VisitLimit).size());
}

bool ClientFind::keysAtHand()
{
    return ready() && m_keys.atHand();
}

std::optional<int> ClientFind::earlierVisitCountAtHand()
{
    // No value means "not known yet", which a caller must not show as a count of 0; likewise an
    // empty list from rowIdsAtHand means nothing was found.
    if (!keysAtHand())
        return std::nullopt;
    return earlierVisitCount();
}

std::optional<std::vector<qint64>> ClientFind::rowIdsAtHand(const Query& query)
{
    if (!keysAtHand())
        return std::nullopt;
    return rowIds(query);
}

std::vector<ClientFind::Visit> ClientFind::earlierVisits(int limit) const
{
    // A negative limit becomes 0, and VisitLimit is the most that is asked for, which also bounds
    // the placeholders in the query.
    const std::vector<qint64> ids = earlierIds(current(), std::clamp(limit, 0, VisitLimit));
    if (ids.empty())
        return {};
    // The order is a contract with the reading loop: id, date, Odometr and Injector at 0 to 3,
    // then blocks of Injectors columns for PhA_, PhB_ and Rx. The second PhA_ value is thus at 5
    // and the second PhB_ at 5 + Injectors.
    QStringList columns {
        m_keys.source().idColumn(), column("Date"), column("Odometr"), column("Injector")};
    for (const char* group : {"PhA_", "PhB_"})
        for (int k = 1; k <= Injectors; ++k)
            columns << Schema::quoted(QStringLiteral("%1%2").arg(QLatin1String(group)).arg(k));
    for (int k = 1; k <= Injectors; ++k)
        columns << Schema::quoted(QStringLiteral("Rx%1").arg(k));
    QStringList marks;
    for (size_t i = 0; i < ids.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(TableSql(m_clients).database());
    q.setForwardOnly(true);
    // Texts are read cut, like a grid reads them: a damaged record may hold megabytes.
    columns[2] = QStringLiteral("substr(%1,1,%2)").arg(columns[2]).arg(Table::GridTextChars);
    columns[3] = QStringLiteral("substr(%1,1,%2)").arg(columns[3]).arg(Table::GridTextChars);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                  .arg(columns.join(u','), TableSql(m_clients).name(ClientIndex::ClientTable),
                      columns[0], marks.join(u',')));
    for (qint64 id : ids)
        q.addBindValue(id);
    if (!q.exec())
        ClientIndex::fail(q, m_clients);
    // One place for each id: IN returns rows in no set order, so every row is put where its id
    // stands in `ids`.
    std::vector<Visit> visits(ids.size());
    while (q.next()) {
        const auto at = std::find(ids.begin(), ids.end(), q.value(0).toLongLong());
        if (at == ids.end())
            continue;
        Visit& v = visits[size_t(at - ids.begin())];
        v.rowId = *at;
        v.date = DateTimeText::parse(q.value(1).toString());
        v.odometr = q.value(2).toString();
        v.injector = q.value(3).toString();
        for (int k = 0; k < Injectors; ++k) {
            // The flag beside each value tells a damaged cell from a true 0.
            v.before[size_t(k)] = storedFlow(q.value(4 + k), &v.beforeBroken[size_t(k)]);
            v.after[size_t(k)] = storedFlow(q.value(4 + Injectors + k), &v.afterBroken[size_t(k)]);
            v.rx[size_t(k)] = q.value(4 + 2 * Injectors + k).toDouble();
        }
    }
    // A record gone between the two reads leaves no empty visit.
    std::erase_if(visits, [](const Visit& v) { return v.rowId == 0; });
    return visits;
}

} // namespace orvex
