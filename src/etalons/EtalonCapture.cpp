#include "etalons/EtalonCapture.h"

#include "measure/MeasurementStore.h"
#include "measure/StandPages.h"
#include "records/CurveBlobs.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/Table.h"

namespace orvex::EtalonCapture {

void TableEtAfterInsert(Table& etalons)
{
    etalons.FieldByName(QStringLiteral("Date")).setAsDateTime(DateTimeText::now());
}

QString missingText(bool txMissing, bool gbMissing)
{
    QString text;
    if (txMissing)
        text += NoTxText;
    if (txMissing && gbMissing)
        text += u'\n';
    if (gbMissing)
        text += NoGbText;
    return text;
}

Result store(Table& etalons, const MeasurementStore& store, int channel, const QDateTime& now)
{
    const int c = channel - 1;
    // An earlier store without curves is held, not stored: it is dropped here. An edit the
    // operator made is stored first, so the name counts what the table holds.
    if (etalons.isHeld() || etalons.modified())
        etalons.Post();
    else if (etalons.state() != Table::State::Browse)
        etalons.Cancel();
    etalons.markRow();
    etalons.Insert();
    // The first etalon of an empty table is "0 new".
    const int count = etalons.recordCount();
    const auto writeCurve = [&](int page, const QString& name) {
        const Series* line = store.Snapshots.line(page, c);
        if (!line)
            return false;
        CurveBlobs::write(etalons, name, *line);
        return true;
    };
    const bool tx = writeCurve(PageTx, QStringLiteral("DataTx"));
    etalons.FieldByName(QStringLiteral("Rx"))
        .setAsFloat(double(store.ChannelResistance[std::size_t(c)]));
    etalons.FieldByName(QStringLiteral("TmGB"))
        .setAsFloat(scopeWindowMilliseconds(store.ScopeWindow));
    const bool gb = writeCurve(PageGb, QStringLiteral("DataGb"));
    Result result;
    result.message = missingText(!tx, !gb);
    etalons.FieldByName(QStringLiteral("Injector"))
        .setAsString(QString::number(count) + QStringLiteral(" new"));
    etalons.FieldByName(QStringLiteral("Date")).setAsDateTime(DateTimeText::stamp(now));
    if (tx || gb) {
        etalons.Post();
        result.posted = true;
    } else {
        // The operator was told there is no data: this record is never stored behind his back.
        etalons.holdUnposted();
    }
    return result;
}

} // namespace orvex::EtalonCapture
