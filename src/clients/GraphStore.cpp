/*
 * Counts the curves held for the stand's modes, words the question to the operator and writes the
 * curves into the client record after the answer. The count takes live series for the stand's
 * current page and snapshots for other pages, but the writing reads curves from snapshots only.
 * That is why storeAnswered saves the current page's snapshot before it calls store. The record is
 * posted once, after the last field is assigned, and not at all when no curve was found.
 */
#include "clients/GraphStore.h"

#include "measure/MeasurementStore.h"
#include "measure/StandPages.h"
#include "records/CurveBlobs.h"
#include "records/TextTrim.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/Table.h"

namespace orvex::GraphStore {

ModeCurves modeCurves(const MeasurementStore& store, int page, const QDateTime& now)
{
    const ModeSnapshots::Entry& saved = store.Snapshots.entry(page);
    ModeCurves result;
    if (page == store.DevicePage) {
        for (const Series& s : store.ChannelSeries)
            result.curves += s.isEmpty() ? 0 : 1;
        // Live lines equal to the saved ones were not measured just now, so they keep the time of
        // their last change; lines that differ count as measured at `now`.
        result.measuredAt = MeasurementStore::sameLines(saved.lines, store.ChannelSeries)
            ? saved.linesChangedAt
            : now;
    } else {
        for (const auto& line : saved.lines)
            result.curves += line ? 1 : 0;
        result.measuredAt = saved.linesChangedAt;
    }
    // A live page without curves may have been given `now` above; no curves must mean no time.
    if (result.curves == 0)
        result.measuredAt = {};
    return result;
}

namespace {

QString curvesWord(int n)
{
    if (n % 10 == 1 && n % 100 != 11)
        return QStringLiteral("кривая");
    // The teens are excluded: 22 gives "кривые", but 12 fails the second test and gives "кривых".
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20))
        return QStringLiteral("кривые");
    return QStringLiteral("кривых");
}

} // namespace

QString questionText(Table& clients, const MeasurementStore& store, const QDateTime& now)
{
    QString text = QStringLiteral("Записать графики \"Терминала\" для клиента:  ")
        + oneLine(clients.FieldByName(QStringLiteral("NrAvto")).shownText(256), 80)
        + QLatin1Char(' ') + oneLine(clients.FieldByName(QStringLiteral("Car")).shownText(256), 80)
        + QStringLiteral(" ?\n");
    struct Mode
    {
        int page;
        const char* name;
    };
    static constexpr Mode modes[]
        = {{PageTx, "Время реакции"}, {PageGb, "ГБО"}, {PageCl, "История чистки"}};
    for (const Mode& m : modes) {
        const ModeCurves c = modeCurves(store, m.page, now);
        text += u'\n' + QString::fromUtf8(m.name) + QStringLiteral(": ");
        if (c.curves == 0) {
            text += QStringLiteral("нет данных");
            continue;
        }
        // Curves of an earlier day are named with their date: they are surely another car's.
        const QString when = c.measuredAt.date() == now.date()
            ? c.measuredAt.toString(QStringLiteral("HH:mm"))
            : c.measuredAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        text += QStringLiteral("%1 %2, %3").arg(c.curves).arg(curvesWord(c.curves), when);
    }
    return text;
}

Result store(Table& clients, const MeasurementStore& store, int etalonNr, const QDateTime& now)
{
    // The row is marked before Edit, ahead of the first assignment, for the holdUnposted call
    // below.
    clients.markRow();
    clients.Edit();
    for (int k = 1; k <= ChannelCount; ++k)
        clients.FieldByName(QStringLiteral("Rx") + QString::number(k))
            .setAsFloat(double(store.ChannelResistance[std::size_t(k - 1)]));

    struct Group
    {
        int page;
        const char* prefix;
    };
    static constexpr Group groups[] = {{PageTx, "DataTx"}, {PageGb, "DataGb"}, {PageCl, "DataCl"}};
    bool any = false;
    for (const Group& g : groups) {
        for (int ch = 1; ch <= ChannelCount; ++ch) {
            // A channel without a copy keeps what the record held.
            if (const Series* line = store.Snapshots.line(g.page, ch - 1)) {
                CurveBlobs::write(clients, QLatin1String(g.prefix) + QString::number(ch), *line);
                any = true;
            }
        }
    }
    // This return comes before TmGB, DateGraf and EtalonNr are assigned, so those keep describing
    // the curves already in the record.
    if (!any) {
        // The resistances alone are no graphs: they must not reach the record unasked.
        clients.holdUnposted();
        return Result::NoData;
    }
    clients.FieldByName(QStringLiteral("TmGB"))
        .setAsFloat(scopeWindowMilliseconds(store.ScopeWindow));
    clients.FieldByName(QStringLiteral("DateGraf")).setAsDateTime(DateTimeText::stamp(now));
    // The curves' etalon goes with them: an earlier one stored with other curves is not theirs.
    // (A base of an earlier version not yet upgraded has no place for it.)
    if (Field* etalon = clients.findField(QStringLiteral("EtalonNr"))) {
        // Clearing the field matters when there is no etalon: otherwise the number stored with the
        // earlier curves would stay beside the new ones.
        if (etalonNr > 0)
            etalon->setAsInteger(etalonNr);
        else
            etalon->Clear();
    }
    clients.Post();
    return Result::Stored;
}

Result storeAnswered(Table& clients, MeasurementStore& store, int etalonNr)
{
    store.SaveModeSnapshot();
    // The qualified name is needed because the parameter `store` hides the function. `now` is left
    // to its default, so the stamp is taken after the snapshot is saved.
    return GraphStore::store(clients, store, etalonNr);
}

} // namespace orvex::GraphStore
