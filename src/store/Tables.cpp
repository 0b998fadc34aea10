/*
 * Ties seven table cursors to one session and one base folder, and carries them from start to form
 * close. The constructor only assigns folder and file names; openAll does the disk checks and
 * opens six of the cursors, turning each failure it detects into a TableError worded for the
 * operator. readOnlyNotice skips inactive tables, so it has something to tell only after openAll.
 * At the end either closeAtFormClose or abandonAtFormClose runs over the same five cursors, the
 * second giving up unsaved edits and swallowing errors.
 */
#include "Tables.h"

#include "TableError.h"
#include "TableFiles.h"

#include <QDir>
#include <QFileInfo>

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
    // TableEt and TableWork name the same file: two cursors over one table, each with its own
    // position and edit state.
    const std::pair<Table*, const char*> files[] = {
        {&TableCar, "ot_car.DB"},
        {&TableInj, "ot_inj.DB"},
        {&TableComment, "ot_comment.DB"},
        {&TableEt, "ot_etalon.db"},
        {&TableKl, "ot_klient.DB"},
        {&TableWork, "ot_etalon.db"},
        {&TableOrvex, "ot_orvex.DB"},
    };
    m_baseDir = baseDir;
    for (auto [table, file] : files) {
        table->setDatabaseName(baseDir);
        table->setTableName(QString::fromLatin1(file));
    }
}

void Tables::openAll()
{
    const QString folder = QDir::toNativeSeparators(QDir(m_baseDir).absolutePath());
    // The terminal tab works without tables; the operator learns what is missing and how to get
    // it, once, and the table layer's own words follow as the detail.
    const QString withoutBase = QStringLiteral(
        "Терминал работает и без базы: стенд виден, клиенты и эталоны недоступны.");
    // Tested before the session opens, so a missing folder yields the advice on creating a base.
    if (!QFileInfo(m_baseDir).isDir())
        throw TableError(QStringLiteral("Нет папки с базой: %1\n\nСоздать пустую базу: "
                                        "orvex-terminal --create-base в папке, где она должна "
                                        "быть.\n%2")
                             .arg(folder, withoutBase));
    OTSession.open();
    // TableWork is not opened here. The first failure ends the loop, and the tables opened before
    // it stay open.
    for (Table* t : {&TableCar, &TableInj, &TableComment, &TableEt, &TableKl, &TableOrvex}) {
        const QString path
            = QDir::toNativeSeparators(QDir(m_baseDir).absoluteFilePath(t->tableName()));
        // A missing file is told apart from an unreadable one, because the remedy differs: restore
        // a copy, or look at the disk and the file.
        if (!QFileInfo(path).isFile())
            throw TableError(QStringLiteral("В базе %1 нет таблицы %2.\n\nВерните файл из копии "
                                            "или создайте пустую базу в другой папке: "
                                            "orvex-terminal --create-base.\n%3")
                                 .arg(folder, t->tableName(), withoutBase));
        try {
            t->Open();
        } catch (const TableError& e) {
            // The disk is asked about only after Open has failed, to choose the wording; the
            // caught message stays as the last detail either way.
            if (TableFiles::diskFull(path))
                throw TableError(QStringLiteral("Таблица %1 не открывается: на диске нет места.\n"
                                                "Файл: %2\nОсвободите место на диске и "
                                                "перезапустите программу. Файлы базы не "
                                                "затронуты.\n%3\n\n(%4)")
                                     .arg(t->tableName(), path, withoutBase, e.message()));
            throw TableError(QStringLiteral("Таблица %1 не открывается: файл поврежден или "
                                            "недоступен.\nФайл: %2\nОстальные файлы базы не "
                                            "затронуты.\n%3\n\n(%4)")
                                 .arg(t->tableName(), path, withoutBase, e.message()));
        }
    }
}

// Returns an empty string when no open table gives a read-only reason. Two tables with reason A
// and a third with reason B give two lines, the first naming both files.
QString Tables::readOnlyNotice() const
{
    // Files with the same reason share a line: a write-protected folder is one line, not six.
    QStringList reasons;
    QList<QStringList> files;
    for (const Table* t : {&TableCar, &TableInj, &TableComment, &TableEt, &TableKl, &TableOrvex}) {
        if (!t->isActive() || t->readOnlyReason().isEmpty())
            continue;
        qsizetype i = reasons.indexOf(t->readOnlyReason());
        if (i < 0) {
            // Taken before the appends, so i is the index of the new entry in both lists;
            // reasons[i] and files[i] must stay paired.
            i = reasons.size();
            reasons << t->readOnlyReason();
            files << QStringList();
        }
        files[i] << t->tableName();
    }
    if (reasons.isEmpty())
        return {};
    QString text = TableFiles::readOnlyHeading() + QStringLiteral("\nПапка: ")
        + QDir::toNativeSeparators(QDir(m_baseDir).absolutePath());
    for (qsizetype i = 0; i < reasons.size(); ++i)
        text += u'\n' + files[i].join(QStringLiteral(", ")) + QStringLiteral(": ") + reasons[i];
    return text
        + QStringLiteral("\n\nКлиенты и эталоны видны. Чтобы сохранять, разрешите запись в "
                         "эти файлы и папку и перезапустите программу.");
}

void Tables::closeAtFormClose()
{
    for (Table* t : {&TableCar, &TableInj, &TableEt, &TableKl, &TableOrvex})
        t->Close();
}

void Tables::abandonAtFormClose()
{
    for (Table* t : {&TableCar, &TableInj, &TableEt, &TableKl, &TableOrvex}) {
        // The try sits inside the loop, so one table's failure does not keep the next ones from
        // being closed.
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
