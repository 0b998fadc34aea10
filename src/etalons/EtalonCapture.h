#pragma once

#include <QDateTime>
#include <QString>

namespace orvex {

class MeasurementStore;
class Table;

// Storing one channel of the terminal as an etalon, without the menu and the boxes.
namespace EtalonCapture {

inline const QString NoTxText = QStringLiteral("Нет данных \"Время реакции\" для записи эталона.");
inline const QString NoGbText = QStringLiteral("Нет данных \"ГБО. Импульс\" для записи эталона.");

struct Result
{
    bool posted = false; // at least one curve: the record is stored
    QString message; // the missing curves, one box; empty when both were there
};

// TableEtAfterInsert: Date := now as the program stamps it.
void TableEtAfterInsert(Table& etalons);

// The text of the box for the missing curves; empty when none is missing.
QString missingText(bool txMissing, bool gbMissing);

// A new etalon from channel 1..6 of the snapshots of pages Tx and Gb (the caller has saved the
// current page's snapshot): both curves where the snapshots have them, Rx, TmGB, the name
// "<count> new" (the etalons stored before it) and Date. Posted when a curve was written;
// otherwise the new record stays open in insert state with those fields filled, held: leaving
// it, the next store or a post drops it, and typing into it drops it first.
Result store(Table& etalons, const MeasurementStore& store, int channel,
    const QDateTime& now = QDateTime::currentDateTime());

} // namespace EtalonCapture

} // namespace orvex
