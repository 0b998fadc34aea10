/*
 * Binds the tables to one session and to their files in the data folder, then opens and closes
 * them as a group. Closing has two forms: closeAtFormClose() lets an error reach the caller,
 * abandonAtFormClose() swallows it and carries on.
 */
#include "Tables.h"

namespace orvex {

Tables::Tables(const QString& baseDir)
    : OTSession(QStringLiteral("OTSession"))
    , TableCar(OTSession)
    , TableInj(OTSession)
    , TableComment(OTSession)
    , TableEt(OTSession)
    , TableKl(OTSession)
    , TableWork(OTSession)
    , TableOrvex(OTSession)
{
    // TableEt and TableWork name the same file; openAll() opens only the first of them.
    const std::pair<Table*, const char*> files[] = {
        {&TableCar, "ot_car.DB"},
        {&TableInj, "ot_inj.DB"},
        {&TableComment, "ot_comment.DB"},
        {&TableEt, "ot_etalon.db"},
        {&TableKl, "ot_klient.DB"},
        {&TableWork, "ot_etalon.db"},
        {&TableOrvex, "ot_orvex.DB"},
    };
    for (auto [table, file] : files) {
        table->setDatabaseName(baseDir);
        table->setTableName(QString::fromLatin1(file));
    }
}

void Tables::openAll()
{
    OTSession.open();
    for (Table* t : {&TableCar, &TableInj, &TableComment, &TableEt, &TableKl, &TableOrvex})
        t->Open();
}

void Tables::closeAtFormClose()
{
    for (Table* t : {&TableCar, &TableInj, &TableEt, &TableKl, &TableOrvex})
        t->Close();
}

void Tables::abandonAtFormClose()
{
    for (Table* t : {&TableCar, &TableInj, &TableEt, &TableKl, &TableOrvex}) {
        // The try block sits inside the loop, so one failing table does not keep the rest from
        // being closed.
        try {
            // Drops a record still being edited, so it is not left pending at Close().
            if (t->state() == Table::State::Edit || t->state() == Table::State::Insert)
                t->Cancel();
            t->Close();
        } catch (...) {
            // Closing anyway: every record posted before is in its file already.
        }
    }
}

} // namespace orvex
