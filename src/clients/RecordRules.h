#pragma once

#include <QDateTime>
#include <QString>

namespace orvex {

class Table;

// How client records come into being and which ones may still be changed.
namespace RecordRules {

// KlEditable: the record is dated today (the first ten characters of the date-time texts of
// `now` and of the record's Date agree), or past dates are permitted. A record without a date
// is locked.
bool KlEditable(const QDateTime& recordDate, bool pastDatesPermitted,
    const QDateTime& now = QDateTime::currentDateTime());

// TableKlAfterInsert: Date := now as the program stamps it, NrAvto := "".
void TableKlAfterInsert(Table& clients);

// The caption of the copy command for the current record: "Копировать запись:   " + NrAvto.
QString copyCaption(const QString& nrAvto);

// CopyRecordClick: a new record with the current one's NrAvto, Injector and Car, dated now,
// posted. Nothing else is copied; the lock is not consulted.
void CopyRecord(Table& clients);

// The delete question naming the current client record: "Удалить запись клиента А123ВС77 Лада
// Веста?", its date where it has neither number nor car.
QString deleteQuestion(Table& clients);

} // namespace RecordRules

} // namespace orvex
