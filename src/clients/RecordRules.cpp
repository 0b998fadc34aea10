/*
 * Decides whether a client record may be changed, fills in new and copied records, and words the
 * texts that name a record. The functions keep no state: they work on the table's current row or
 * on the values passed in.
 */
#include "clients/RecordRules.h"

#include "records/TextTrim.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/Table.h"

namespace orvex::RecordRules {

bool KlEditable(const QDateTime& recordDate, bool pastDatesPermitted, const QDateTime& now)
{
    // Compared as the program writes dates, so the day is the one the operator sees.
    return DateTimeText::dayText(DateTimeText::stamp(now)) == DateTimeText::dayText(recordDate)
        || pastDatesPermitted;
}

void TableKlAfterInsert(Table& clients)
{
    clients.FieldByName(QStringLiteral("Date")).setAsDateTime(DateTimeText::now());
    clients.FieldByName(QStringLiteral("NrAvto")).setAsString(QString());
}

QString copyCaption(const QString& nrAvto)
{
    return QStringLiteral("Копировать запись:   ") + nrAvto;
}

void CopyRecord(Table& clients)
{
    // The three values are read before Insert, which makes the new record the current one. They
    // are assigned after it because the after-insert handler empties NrAvto.
    const QString nrAvto = clients.FieldByName(QStringLiteral("NrAvto")).AsString();
    const QString injector = clients.FieldByName(QStringLiteral("Injector")).AsString();
    const QString car = clients.FieldByName(QStringLiteral("Car")).AsString();
    clients.Insert();
    clients.FieldByName(QStringLiteral("NrAvto")).setAsString(nrAvto);
    clients.FieldByName(QStringLiteral("Injector")).setAsString(injector);
    clients.FieldByName(QStringLiteral("Car")).setAsString(car);
    // Stamped here as well: the copy is today's record even without the after-insert handler.
    clients.FieldByName(QStringLiteral("Date")).setAsDateTime(DateTimeText::now());
    clients.Post();
}

QString deleteQuestion(Table& clients)
{
    // With both fields empty only the joining blank goes into shortText; the date is used when
    // nothing is left of it.
    QString what = shortText(clients.FieldByName(QStringLiteral("NrAvto")).shownText(256) + u' '
        + clients.FieldByName(QStringLiteral("Car")).shownText(256));
    if (what.isEmpty())
        what = QStringLiteral("от ")
            + DateTimeText::text(clients.FieldByName(QStringLiteral("Date")).AsDateTime());
    return QStringLiteral("Удалить запись клиента %1?").arg(what);
}

} // namespace orvex::RecordRules
