#include "EtalonCapture.h"

#include "CurveBlobs.h"
#include "DateTimeText.h"
#include "Field.h"
#include "MeasurementStore.h"
#include "StandPages.h"
#include "Table.h"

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
    // Counted before the insert: the first etalon of an empty table is "0 new".
    const int count = etalons.recordCount();
    etalons.Insert();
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
    }
    return result;
}

} // namespace orvex::EtalonCapture
