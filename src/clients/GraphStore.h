#pragma once

#include <QDateTime>
#include <QString>

namespace orvex {

class MeasurementStore;
class Table;

// StoreGraphsToClient without its boxes: the texts it shows and the writing after the answer.
namespace GraphStore {

inline const QString RefusalText = QStringLiteral("Запись для прошлых дат запрещена");
inline const QString NoDataText = QStringLiteral("Нет данных для записи");

// "Записать графики \"Терминала\" для клиента:  " + NrAvto + " " + Car + " ?"
QString questionText(Table& clients);

enum class Result { Stored, NoData };

// The writing that follows the operator's Yes and SaveModeSnapshot: Rx1..Rx6 from ChannelResistance
// (single precision widened), the curves of Tx, Gb and Cl where the snapshots have a line copy,
// TmGB and DateGraf (`now` stamped to the whole second), one post. NoData leaves the record in edit
// state with Rx1..Rx6 assigned and held (Table::markRow, holdUnposted): none of it is stored
// unasked.
Result store(Table& clients, const MeasurementStore& store,
    const QDateTime& now = QDateTime::currentDateTime());

} // namespace GraphStore

} // namespace orvex
