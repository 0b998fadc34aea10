#include "GraphStore.h"

#include "CurveBlobs.h"
#include "DateTimeText.h"
#include "Field.h"
#include "MeasurementStore.h"
#include "StandPages.h"
#include "Table.h"

namespace orvex::GraphStore {

QString questionText(Table& clients)
{
    return QStringLiteral("Записать графики \"Терминала\" для клиента:  ")
        + clients.FieldByName(QStringLiteral("NrAvto")).AsString() + QLatin1Char(' ')
        + clients.FieldByName(QStringLiteral("Car")).AsString() + QStringLiteral(" ?");
}

Result store(Table& clients, const MeasurementStore& store, const QDateTime& now)
{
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
    if (!any) {
        // The resistances alone are no graphs: they must not reach the record unasked.
        clients.holdUnposted();
        return Result::NoData;
    }
    clients.FieldByName(QStringLiteral("TmGB"))
        .setAsFloat(scopeWindowMilliseconds(store.ScopeWindow));
    clients.FieldByName(QStringLiteral("DateGraf")).setAsDateTime(DateTimeText::stamp(now));
    clients.Post();
    return Result::Stored;
}

} // namespace orvex::GraphStore
