/*
 * Keeps a copy of the norms table in m_rows and answers threshold questions from that copy. The
 * table's signals lead to a reread, and changed goes out when the reread rows differ from the
 * copy. A change made here rereads first, writes by row id, then rereads again, so it works on the
 * ids stored now and listeners hear of the result before the call returns. The two static
 * functions at the end use no table: they turn an etalon's memo into norms and back.
 */
#include "records/NormsBook.h"

#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableErrorSink.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvex {

namespace {

const QString TypeField = QStringLiteral("InjType");
const QString NormField = QStringLiteral("Norm");
const QString ValueField = QStringLiteral("Value");

// One line of an etalon's overrides: its key as written and its number, if it has one.
struct OverrideLine
{
    QString key;
    std::optional<double> value;
};

// Splits at the first `=`: `Key = 2,5` gives the key `Key` and 2.5. A line with no `=`, or
// beginning with one, gives nothing. A line with a key but an unreadable number still gives its
// key, which overridesText needs to recognise lines it must keep.
std::optional<OverrideLine> overrideLine(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    OverrideLine out {line.left(eq).trimmed(), std::nullopt};
    QString number = line.mid(eq + 1).trimmed();
    number.replace(u',', u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (ok && std::isfinite(value))
        out.value = value;
    return out;
}

QString numberText(double value)
{
    // QString::number writes a dot whatever the locale, and the shortest text that reads back.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

NormsBook::NormsBook(Table& norms, QObject* parent)
    : QObject(parent)
    , m_table(norms)
{
    const auto follow = [this] { reloadReporting(); };
    connect(&m_table, &Table::afterOpen, this, follow);
    connect(&m_table, &Table::afterClose, this, follow);
    // Another station's post or delete, read in by the table.
    connect(&m_table, &Table::afterRefresh, this, follow);
    // A row stored through the table itself: read once the post is over, never inside it.
    connect(&m_table, &Table::afterPost, this, follow, Qt::QueuedConnection);
    connect(&m_table, &Table::afterDelete, this, follow, Qt::QueuedConnection);
    // A table opened earlier sends no afterOpen for this object, so its rows are read here. Nobody
    // can be connected to changed yet, so a plain reload is enough.
    if (m_table.isActive())
        reload();
}

// Works from m_rows alone, so it does not move the table's cursor; for a closed table m_rows is
// empty and the defaults remain.
Norms NormsBook::forType(InjectorType type) const
{
    Norms norms = Norms::defaults(type);
    if (type == InjectorType::Unknown)
        return norms;
    // Rows in record order: of two rows for one threshold (two stations adding it at once) the
    // later one counts, as setValue keeps that one.
    for (const Row& r : m_rows)
        if (r.type == type && r.key != NormKey::Count)
            norms.set(r.key, r.value, NormSource::Workshop);
    return norms;
}

void NormsBook::checkType(InjectorType type) const
{
    if (type == InjectorType::Unknown)
        throw TableError(QStringLiteral("Нормы задаются для типа форсунки: тип не выбран.\n"
                                        "(no injector type)"));
}

void NormsBook::setValue(InjectorType type, NormKey key, double value)
{
    checkType(type);
    if (key == NormKey::Count || !std::isfinite(value))
        throw TableError(QStringLiteral("Норма «%1»: значение не число, не сохранено.\n"
                                        "(not a number)")
                             .arg(key == NormKey::Count ? QString() : normKeyLabel(key)));
    // The ids collected next must be those stored now: another station may have added or deleted a
    // row since the last read.
    reloadAndTell();
    // The ids stay in record order, so the last one is the row whose value forType lets win.
    std::vector<qint64> same;
    for (const Row& r : m_rows)
        if (r.type == type && r.key == key)
            same.push_back(r.id);
    try {
        // With no stored row the list is empty and nothing is deleted.
        if (value == Norms::defaults(type)[key]) {
            deleteRows(same);
        } else if (!same.empty()) {
            // With rows 4 and 9 for one threshold, 9 is edited and posted first and 4 is deleted
            // after it, so a failed post leaves both as they were.
            const qint64 kept = same.back();
            same.pop_back();
            if (!m_table.locate(kept))
                throw TableError(QStringLiteral("Строка нормы «%1» не найдена: её удалили на "
                                                "другом месте; повторите.\n(row gone)")
                                     .arg(normKeyLabel(key)));
            m_table.Edit();
            m_table.FieldByName(ValueField).setAsFloat(value);
            m_table.Post();
            deleteRows(same);
        } else {
            m_table.Insert();
            m_table.FieldByName(TypeField).setAsInteger(int(type));
            m_table.FieldByName(NormField).setAsString(normKeyName(key));
            m_table.FieldByName(ValueField).setAsFloat(value);
            m_table.Post();
        }
    } catch (...) {
        // An edit left open must be cancelled before the reread below, as reload does nothing
        // outside the Browse state.
        if (m_table.state() == Table::State::Edit || m_table.state() == Table::State::Insert)
            m_table.Cancel();
        m_table.dropKept();
        // This call cannot throw, so the error passed on below is still the one that stopped the
        // change.
        reloadReporting();
        throw;
    }
    // Listeners are told here; the queued signals of the post or delete arrive later, and their
    // reread emits nothing unless the rows differ again.
    reloadAndTell();
}

void NormsBook::resetType(InjectorType type)
{
    checkType(type);
    reloadAndTell();
    std::vector<qint64> ids;
    // Matches on the type alone, so rows whose key became Count are collected too.
    for (const Row& r : m_rows)
        if (r.type == type)
            ids.push_back(r.id);
    if (ids.empty())
        return;
    try {
        deleteRows(ids);
    } catch (...) {
        // A delete may have failed after others succeeded, so the copy is read again to match what
        // is left.
        reloadReporting();
        throw;
    }
    reloadAndTell();
}

// A row that can no longer be located is skipped, since its deletion is already done. Moves the
// table's cursor.
void NormsBook::deleteRows(const std::vector<qint64>& ids)
{
    for (qint64 id : ids)
        if (m_table.locate(id))
            m_table.Delete();
}

// A closed table gives an empty list, while a table in the middle of an edit leaves m_rows
// untouched and answers false.
bool NormsBook::reload()
{
    std::vector<Row> rows;
    if (m_table.isActive()) {
        // An edit of its own is posted or cancelled before this is called again.
        if (m_table.state() != Table::State::Browse)
            return false;
        Field& type = m_table.FieldByName(TypeField);
        Field& norm = m_table.FieldByName(NormField);
        Field& value = m_table.FieldByName(ValueField);
        const int count = m_table.recordCount();
        m_table.First();
        for (int i = 0; i < count && !m_table.eof(); ++i, m_table.Next()) {
            Row r;
            r.id = m_table.rowId();
            r.type = injectorTypeFromCode(type.AsInteger());
            // A row with an unknown key is kept as Count rather than dropped, so that resetType
            // can find and delete it.
            r.key = normKeyFromName(norm.AsString().trimmed()).value_or(NormKey::Count);
            r.value = value.AsFloat();
            // A row without a number is no threshold; one of an unknown type is never read.
            if (value.isNull() || !std::isfinite(r.value))
                r.key = NormKey::Count;
            rows.push_back(r);
        }
    }
    // Ids are not compared: a row replaced by another with the same content changes no verdict.
    // m_rows takes the new ids all the same, as later edits locate rows by them.
    const auto same = [](const Row& a, const Row& b) {
        return a.type == b.type && a.key == b.key && a.value == b.value;
    };
    const bool changed = !std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(), same);
    m_rows = std::move(rows);
    return changed;
}

// m_rows is already replaced when changed goes out, so a slot that calls forType gets the new
// values.
void NormsBook::reloadAndTell()
{
    if (reload())
        emit changed();
}

// For signal handlers and catch blocks, where no exception may get out: errors go to the session's
// sink instead.
void NormsBook::reloadReporting() noexcept
{
    reportingErrors(m_table.session().errorSink(), false, [this] {
        reloadAndTell();
        return true;
    });
}

Norms NormsBook::withOverrides(const Norms& norms, const QString& normsOwn)
{
    Norms out = norms;
    // Of two lines with the same key the later one counts, as it is set over the earlier.
    for (const QString& line : normsOwn.split(u'\n')) {
        const auto parsed = overrideLine(line);
        if (!parsed || !parsed->value)
            continue;
        if (const auto key = normKeyFromName(parsed->key))
            out.set(*key, *parsed->value, NormSource::Etalon);
    }
    return out;
}

QString NormsBook::overridesText(const Norms& norms, const QString& previous)
{
    QStringList lines;
    for (int k = 0; k < NormKeyCount; ++k) {
        const auto key = NormKey(k);
        if (norms.source(key) == NormSource::Etalon)
            lines << normKeyName(key) + u'=' + numberText(norms[key]);
    }
    // Lines of `previous` with a known key are left out: the loop above has written the current
    // value, or the override was removed.
    for (const QString& line : previous.split(u'\n')) {
        const auto parsed = overrideLine(line);
        if (parsed && !normKeyFromName(parsed->key))
            lines << line.trimmed();
    }
    return lines.join(u'\n');
}

} // namespace orvex
