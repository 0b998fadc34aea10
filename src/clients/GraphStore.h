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
inline const QString NoRecordText
    = QStringLiteral("Нет записи клиента: создайте запись кнопкой «Новая запись» и добавьте "
                     "графики в нее.");

// What storing would write for one of the three modes: the curves the terminal holds for it and
// when they were measured (invalid when it holds none).
struct ModeCurves
{
    int curves = 0;
    QDateTime measuredAt;
};
// The stand's current page counts with its live curves (they are saved after the answer).
ModeCurves modeCurves(const MeasurementStore& store, int page, const QDateTime& now);

// "Записать графики \"Терминала\" для клиента:  " + NrAvto + " " + Car + " ?", then one line per
// mode with what would be written: the curves are the terminal's, whichever car they were
// measured on, and the operator sees which and when.
QString questionText(Table& clients, const MeasurementStore& store,
    const QDateTime& now = QDateTime::currentDateTime());

enum class Result { Stored, NoData };

// The writing that follows the operator's Yes and SaveModeSnapshot: Rx1..Rx6 from ChannelResistance
// (single precision widened), the curves of Tx, Gb and Cl where the snapshots have a line copy,
// TmGB, DateGraf (`now` stamped to the whole second) and EtalonNr, the Nr of the etalon the live
// screen compared them with (0: none, stored empty), so that the record's verdict is the same
// tomorrow; one post. NoData leaves the record in edit state with Rx1..Rx6 assigned and held
// (Table::markRow, holdUnposted): none of it is stored unasked.
Result store(Table& clients, const MeasurementStore& store, int etalonNr,
    const QDateTime& now = QDateTime::currentDateTime());
// The operator's Yes: the points that came while the question was open go into the page's
// snapshot first (SaveModeSnapshot), then `store`.
Result storeAnswered(Table& clients, MeasurementStore& store, int etalonNr);

} // namespace GraphStore

} // namespace orvex
