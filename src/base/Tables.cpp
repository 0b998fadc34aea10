/*
 * Sets up the tables of one base, a folder of files or a server database, opens and closes them,
 * and words what went wrong for the operator. openEach goes from checks of the whole base (folder,
 * server, format) to the tables one by one; a failed check of the whole base ends it early. It
 * returns the failures and keeps the wider reasons in members, from which startupNotice makes its
 * text, so the notice belongs to the latest openEach. The closing methods differ in which tables
 * they take and in what they do with unposted edits.
 */
#include "base/Tables.h"

#include "base/BaseFormat.h"
#include "store/BaseLocation.h"
#include "store/ClientIndex.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/TableError.h"

#include <QDir>
#include <QFileInfo>

namespace orvex {

// Opens nothing: it only tells each table where its data is. OTSession is declared before the
// tables, so it exists when they are given it and outlives them at destruction.
Tables::Tables(const QString& location)
    : OTSession(QStringLiteral("OTSession"))
    , TableCar(OTSession)
    , TableInj(OTSession)
    , TableComment(OTSession)
    , TableEt(OTSession)
    , TableKl(OTSession)
    , TableWork(OTSession)
    , TableOrvex(OTSession)
    , TableNorms(OTSession)
{
    // TableEt and TableWork start with the same file name; openEach opens only the first of them.
    const std::pair<Table*, const char*> files[] = {
        {&TableCar, "ot_car.DB"},
        {&TableInj, "ot_inj.DB"},
        {&TableComment, "ot_comment.DB"},
        {&TableEt, "ot_etalon.db"},
        {&TableKl, "ot_klient.DB"},
        {&TableWork, "ot_etalon.db"},
        {&TableOrvex, "ot_orvex.DB"},
        {&TableNorms, "ot_norms.DB"},
    };
    m_location = location;
    for (auto [table, file] : files) {
        table->setDatabaseName(location);
        table->setTableName(QString::fromLatin1(file));
    }
}

namespace {

// What the operator goes without while a table is not open.
QString missedWithout(const QString& fileName)
{
    // Compared in lower case because the names are set with mixed endings, such as "ot_car.DB" and
    // "ot_etalon.db".
    const QString name = fileName.toLower();
    if (name == QLatin1String("ot_car.db"))
        return QStringLiteral("список автомобилей");
    if (name == QLatin1String("ot_inj.db"))
        return QStringLiteral("список форсунок");
    if (name == QLatin1String("ot_comment.db"))
        return QStringLiteral("список комментариев");
    if (name == QLatin1String("ot_etalon.db"))
        return QStringLiteral("вкладка «Эталон»");
    if (name == QLatin1String("ot_klient.db"))
        return QStringLiteral("вкладки «Клиенты» и «Отчет»");
    if (name == QLatin1String("ot_norms.db"))
        return QStringLiteral("нормы мастерской: действуют нормы по умолчанию");
    // Of the seven tables openEach reports, only ot_orvex.DB gets this far.
    return QStringLiteral("настройки: цвета по умолчанию, положение записей не сохраняется");
}

} // namespace

// May be called again: tables already open are skipped, so a second call tries only those still
// closed.
QList<TableFailure> Tables::openEach()
{
    QList<TableFailure> failures;
    const bool server = BaseLocation::isServer(m_location);
    m_noFolder = !server && !QFileInfo(m_location).isDir();
    // Texts of an earlier call are dropped first, or a base that opens now would still be
    // announced with its old trouble.
    m_unreachable.clear();
    m_later.clear();
    m_upgradeFailure.clear();
    m_upgradeNotice.clear();
    const std::initializer_list<Table*> seven
        = {&TableCar, &TableInj, &TableComment, &TableEt, &TableKl, &TableOrvex, &TableNorms};
    if (m_noFolder) {
        // All seven are reported although none was tried, so openAll throws here as well; the
        // session is not opened.
        for (Table* t : seven)
            failures.append({t->tableName(), QStringLiteral("нет папки с базой")});
        return failures;
    }
    OTSession.open();
    if (server) {
        // One try for the seven tables: a server that does not answer costs one time-out.
        try {
            // Called only to have the connection made now. The full message goes to m_unreachable,
            // while each table gets a short reason.
            OTSession.engineFor(m_location);
        } catch (const TableError& e) {
            m_unreachable = e.message();
            for (Table* t : seven)
                failures.append({t->tableName(), QStringLiteral("база на сервере не открывается")});
            return failures;
        }
    }
    BaseFormat::Found found;
    // With a table already open, the format is not judged and the upgrade step does not run; that
    // step is meant for a base none of whose tables is open.
    if (!openedBefore(seven)) {
        // Judged once, before any table is open: a later format is never read, an earlier one
        // is upgraded by the step given.
        try {
            found
                = BaseFormat::read(m_location, server ? &OTSession.engineFor(m_location) : nullptr);
        } catch (const TableError&) {
            // The tables say what is wrong as they fail to open.
        }
        if (found.later()) {
            m_later = BaseFormat::laterText(m_location, found);
            for (Table* t : seven)
                failures.append({t->tableName(), QStringLiteral("база более новой версии")});
            return failures;
        }
        // Without an upgrade step an earlier base goes straight on to be opened as it is. A failed
        // step does not end the opening either; its message is kept for the start-up notice.
        if (found.earlier() && m_upgrade) {
            try {
                m_upgradeNotice = m_upgrade(m_location);
            } catch (const TableError& e) {
                m_upgradeFailure = e.message();
            }
            try {
                // Read again because the upgrade may have changed the format, and `found` decides
                // below which missing tables are excused. If this read throws, the judgement from
                // before the upgrade stands.
                found = BaseFormat::read(
                    m_location, server ? &OTSession.engineFor(m_location) : nullptr);
            } catch (const TableError&) {
            }
        }
    }
    for (Table* t : seven) {
        if (t->isActive())
            continue;
        // Needed only after a failure. A link to a missing file does not "exist" for Qt, so the
        // link is asked about separately: such a table counts as broken, not as one the format
        // lacks.
        const QString path = QDir(m_location).absoluteFilePath(t->tableName());
        // Open judges the file by reading it only, before anything is attached.
        try {
            t->Open();
            // The index is looked at through the client table, so that table has to be open first.
            if (t == &TableKl)
                ensureClientIndex();
            continue;
        } catch (const TableError& e) {
            // A table its format did not have yet (a base not upgraded) is no failure.
            if (const TableDef* def = Schema::forFile(t->tableName()); def && found.earlier()
                && BaseFormat::absentIn(*def, found.oldest)
                && (server || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())))
                continue;
            // The table's own reason for refusing comes first, then a full disk, then the
            // exception's text, whose line breaks become "; " because each table has a single line
            // in the notice.
            const QString reason = !t->refusalReason().isEmpty() ? t->refusalReason()
                : SqliteFileRules::diskFull(path)
                ? QStringLiteral("на диске нет места; освободите место и перезапустите программу")
                : QString(e.message()).replace(u'\n', QStringLiteral("; "));
            failures.append({t->tableName(), reason});
        }
    }
    return failures;
}

bool Tables::openedBefore(std::initializer_list<Table*> tables) const
{
    for (const Table* t : tables)
        if (t->isActive())
            return true;
    return false;
}

void Tables::ensureClientIndex()
{
    // An older base gets its search index once; without it the search still works, slower.
    try {
        ClientIndex index(TableKl);
        // Done at once for the tools, and also for the terminal when the index is already there.
        // The log is seen to only if ensure succeeds.
        if (!m_indexAside || index.has()) {
            if (index.ensure())
                index.ensureLog();
            return;
        }
        // Only a folder base that can be written gets its index made aside; otherwise the table
        // simply goes on without one.
        if (BaseLocation::isServer(m_location) || !TableKl.readOnlyReason().isEmpty())
            return;
        const QString file = TableKl.filePath();
        // openEach may come here again while the build is still running on the same file; that
        // build is left to finish.
        if (m_indexBuild && m_indexBuild->file() == file && ClientIndexBuild::running(file))
            return;
        // Reset first so that the old build has ended before the new one is made; a plain
        // assignment would construct the new one while the old still lived.
        m_indexBuild.reset();
        m_indexBuild = std::make_unique<ClientIndexBuild>(file);
    } catch (const TableError&) {
    }
}

// The first case that holds gives the main text, from the whole base down to single tables. A
// failed upgrade is put in front of it and the read-only notice behind it, so either can also
// stand alone.
QString Tables::startupNotice(const QList<TableFailure>& failures) const
{
    const QString folder = BaseLocation::shown(m_location);
    const QString where = BaseLocation::isServer(m_location) ? QStringLiteral("База на сервере")
                                                             : QStringLiteral("Папка");
    QString text;
    if (!m_later.isEmpty()) {
        text = m_later;
    } else if (!m_unreachable.isEmpty()) {
        text = m_unreachable
            + QStringLiteral("\n\nТерминал работает и без базы: стенд виден, клиенты и эталоны "
                             "недоступны. Проверьте сервер и сеть и перезапустите программу.");
    } else if (m_noFolder) {
        // The terminal tab works without tables; the operator learns what is missing and how to
        // get it, once.
        text = QStringLiteral("Нет папки с базой: %1\n\nСоздать пустую базу: orvex-terminal "
                              "--create-base в папке, где она должна быть.\nТерминал работает и "
                              "без базы: стенд виден, клиенты и эталоны недоступны.")
                   .arg(folder);
    } else if (!failures.isEmpty()) {
        text = QStringLiteral("Не все таблицы базы открылись.\n%1: %2\n").arg(where, folder);
        // One entry for each failure: the file, the reason openEach gave, and what the operator
        // does without.
        for (const TableFailure& f : failures)
            text += QStringLiteral("\nТаблица %1 не открывается: %2.\n    Недоступно: %3.")
                        .arg(f.fileName, f.reason, missedWithout(f.fileName));
        text += BaseLocation::isServer(m_location)
            ? QStringLiteral("\n\nОстальное работает. Проверьте права роли на эти таблицы; "
                             "таблицы пустой базы на сервере создает orvex-create-base --base "
                             "АДРЕС, базу из папки переносит orvex-base-copy.")
            : QStringLiteral("\n\nОстальное работает; файлы этих таблиц не изменены. Верните "
                             "их из копии и перезапустите программу (пустую базу в другой "
                             "папке создает orvex-terminal --create-base).");
    }
    // `text` on the right is still the text made above, so it follows the upgrade's message after
    // a blank line, if there is any.
    if (!m_upgradeFailure.isEmpty())
        text = m_upgradeFailure
            + QStringLiteral("\n\nБаза открыта как есть: новые поля (нормы, отметки проверки "
                             "на глаз) не сохраняются, пока база не обновлена.")
            + (text.isEmpty() ? QString() : QStringLiteral("\n\n") + text);
    const QString readOnly = readOnlyNotice();
    if (!readOnly.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + readOnly;
    return text;
}

// Throws only for tables that did not open; a failed upgrade or read-only tables alone do not stop
// it. Tables that did open stay open after the throw.
void Tables::openAll()
{
    const QList<TableFailure> failures = openEach();
    if (!failures.isEmpty())
        throw TableError(startupNotice(failures));
}

QString Tables::readOnlyNotice() const
{
    // Files with the same reason share a line: a write-protected folder is one line, not seven.
    QStringList reasons;
    // Runs in step with `reasons`: files[i] lists the tables that share reasons[i]. If the first
    // and third tables have reason A and the second has B, the reasons are A, B and the files
    // {first, third}, {second}.
    QList<QStringList> files;
    for (const Table* t :
        {&TableCar, &TableInj, &TableComment, &TableEt, &TableKl, &TableOrvex, &TableNorms}) {
        if (!t->isActive() || t->readOnlyReason().isEmpty())
            continue;
        qsizetype i = reasons.indexOf(t->readOnlyReason());
        if (i < 0) {
            i = reasons.size();
            reasons << t->readOnlyReason();
            files << QStringList();
        }
        files[i] << t->tableName();
    }
    if (reasons.isEmpty())
        return {};
    const bool server = BaseLocation::isServer(m_location);
    QString text = SqliteFileRules::readOnlyHeading()
        + (server ? QStringLiteral("\nБаза на сервере: ") : QStringLiteral("\nПапка: "))
        + BaseLocation::shown(m_location);
    for (qsizetype i = 0; i < reasons.size(); ++i)
        text += u'\n' + files[i].join(QStringLiteral(", ")) + QStringLiteral(": ") + reasons[i];
    if (server)
        return text
            + QStringLiteral("\n\nКлиенты и эталоны видны. Чтобы сохранять, дайте роли права "
                             "на запись в эти таблицы и перезапустите программу.");
    return text
        + QStringLiteral("\n\nКлиенты и эталоны видны. Чтобы сохранять, разрешите запись в "
                         "эти файлы и папку и перезапустите программу.");
}

// Cancels no edit itself, and a throw from one Close leaves the tables after it open;
// abandonAtFormClose covers the same six without stopping.
void Tables::closeAtFormClose()
{
    for (Table* t : {&TableCar, &TableInj, &TableEt, &TableKl, &TableOrvex, &TableNorms})
        t->Close();
}

// Unlike the two form-close methods it also takes TableComment and TableWork, and then the
// session.
void Tables::closeAll()
{
    // The files may be replaced next: the index made aside stops first.
    m_indexBuild.reset();
    for (Table* t : {&TableCar, &TableInj, &TableComment, &TableEt, &TableKl, &TableWork,
             &TableOrvex, &TableNorms}) {
        // Cancelled before Close, so that an unposted edit is dropped here and not left for Close
        // to deal with.
        if (t->state() == Table::State::Edit || t->state() == Table::State::Insert)
            t->Cancel();
        t->Close();
    }
    // Last, because the tables work through this session.
    OTSession.close();
}

void Tables::abandonAtFormClose()
{
    for (Table* t : {&TableCar, &TableInj, &TableEt, &TableKl, &TableOrvex, &TableNorms}) {
        // The try is inside the loop, so one table's failure does not keep the others from being
        // closed.
        try {
            if (t->state() == Table::State::Edit || t->state() == Table::State::Insert)
                t->Cancel();
            t->Close();
        } catch (...) {
            // Closing anyway: every record posted before is in its file already.
        }
    }
}

} // namespace orvex
