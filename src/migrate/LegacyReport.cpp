/*
 * Builds the texts about a base conversion from facts that the caller has already gathered; it
 * touches no files or tables itself. summary() goes through the tables once for the detailed
 * Russian part and again for the short English part in brackets, and note() starts with that
 * summary and adds the file list and the way back. The refusal, server and cancellation texts
 * stand alone, for cases where nothing was changed. The def pointer of a TableFacts is followed
 * without a check, so the caller must set it for each table.
 */
#include "migrate/LegacyReport.h"

#include "store/BaseLocation.h"
#include "store/Schema.h"

namespace orvex::LegacyReport {

namespace {

// The nouns are genitive plurals because summary() puts them before "N из M". File names are
// compared with their exact case, and a name not listed here counts as a lookup list.
QString what(const TableDef& def)
{
    const QString f = def.fileName;
    if (f == QLatin1String("ot_klient.DB"))
        return QStringLiteral("клиентов");
    if (f == QLatin1String("ot_etalon.db"))
        return QStringLiteral("эталонов");
    if (f == QLatin1String("ot_orvex.DB"))
        return QStringLiteral("строк настроек");
    return QStringLiteral("записей списка");
}

// Names the header's page only where it differs from the one used: a table read as 1251 under a
// header of 1252 gives "code page 1251, the header says 1252".
QString codePageText(const TableFacts& t, bool english)
{
    if (t.codePage == t.headerCodePage)
        return english ? QStringLiteral("code page %1").arg(t.codePage)
                       : QStringLiteral("кодовая страница %1").arg(t.codePage);
    return english
        ? QStringLiteral("code page %1, the header says %2").arg(t.codePage).arg(t.headerCodePage)
        : QStringLiteral("кодовая страница %1, в заголовке %2")
              .arg(t.codePage)
              .arg(t.headerCodePage);
}

} // namespace

// A table with nothing left behind adds no entry, so an empty result lets summary() drop the whole
// sentence in both languages.
QStringList notCarried(const Facts& facts)
{
    QStringList out;
    for (const TableFacts& t : facts.tables)
        if (!t.notCarried.isEmpty())
            out << QStringLiteral("%1: %2").arg(
                t.def->sqlName, t.notCarried.join(QStringLiteral(", ")));
    return out;
}

// The Russian part is built in ru and the English one in en, joined at the end. The wording
// depends on inPlace, dryRun and whether legacyFolder is empty, so these three must agree with
// each other.
QString summary(const Facts& facts)
{
    QString ru;
    if (facts.inPlace)
        ru = QStringLiteral("Перенос базы прежней версии программы в папке %1").arg(facts.target);
    else
        ru = QStringLiteral("Перенос базы прежней версии программы из папки %1 в папку %2")
                 .arg(facts.source, facts.target);
    ru += facts.dryRun ? QStringLiteral(" — пробный прогон: всё прочитано и проверено, ничего "
                                        "не изменено.\n")
                       : QStringLiteral(": выполнен.\n");
    for (const TableFacts& t : facts.tables) {
        // A table introduced after the first version cannot be in an old base, so it is reported
        // as new and not as missing. This test has to come before the more general one below,
        // which would catch it too.
        if (t.legacyFile.isEmpty() && t.def->since > 1) {
            ru += QStringLiteral("  %1: новая таблица, создана пустой.\n").arg(t.def->fileName);
            continue;
        }
        if (t.legacyFile.isEmpty()) {
            ru += QStringLiteral("  %1: нет в прежней базе, создана пустая таблица%2.\n")
                      .arg(t.def->fileName,
                          t.def->fileName == QLatin1String("ot_orvex.DB")
                              ? QStringLiteral(" (цвета по умолчанию)")
                              : QString());
            continue;
        }
        // The old name is shown as soon as it differs at all, even in case alone: OT_KLIENT.DB
        // found for ot_klient.DB is named.
        const QString from = t.legacyFile == t.def->fileName
            ? QString()
            : QStringLiteral(" (из %1)").arg(t.legacyFile);
        // The three-argument arg() fills %1 to %3 in one go, then each single arg() takes the
        // lowest number left, so the order of the calls is the order of %4, %5 and %6. With 118 of
        // 120 records this reads "клиентов 118 из 120".
        ru += QStringLiteral("  %1%2: %3 %4 из %5 (%6).\n")
                  .arg(t.def->fileName, from, what(*t.def))
                  .arg(t.records)
                  .arg(t.legacyRecords)
                  .arg(codePageText(t, false));
        // A settings table that exists but gave no record ends like a missing one, with default
        // colours, so the operator is told here too.
        if (t.def->fileName == QLatin1String("ot_orvex.DB") && t.records == 0)
            ru += QStringLiteral("    в прежней таблице настроек нет строки: цвета по "
                                 "умолчанию.\n");
        if (!t.absent.isEmpty())
            ru += QStringLiteral("    нет в прежней таблице, оставлены пустыми: %1.\n")
                      .arg(t.absent.join(QStringLiteral(", ")));
    }
    // Kept in a variable because the English part below uses the same list.
    const QStringList unused = notCarried(facts);
    if (!unused.isEmpty())
        ru += QStringLiteral("Не перенесены поля, которые программа не использует: %1.\n")
                  .arg(unused.join(QStringLiteral("; ")));
    // The findings are written out here once; the English part gives their number and points back
    // to this list.
    if (facts.findings.isEmpty()) {
        ru += QStringLiteral("Замечаний нет.\n");
    } else {
        ru += QStringLiteral("Замечания (%1):\n").arg(facts.findings.size());
        for (const QString& f : facts.findings)
            ru += QStringLiteral("  ") + f + QLatin1Char('\n');
    }
    // An empty legacyFolder, as on a dry run, leaves this out. Otherwise the wording must tell a
    // move from a copy: in place the originals have left the base folder, while a separate source
    // folder keeps its files.
    if (!facts.legacyFolder.isEmpty())
        ru += (facts.inPlace ? QStringLiteral("Исходные файлы перенесены без изменений в папку %1 "
                                              "(там же migration.txt: как вернуть прежнюю "
                                              "базу).\n")
                             : QStringLiteral("Копии исходных файлов — в папке %1 (там же "
                                              "migration.txt); исходная папка не изменена.\n"))
                  .arg(facts.legacyFolder);

    // One short English entry per table, with the same new, missing and converted cases as the
    // Russian loop above.
    QStringList counts;
    for (const TableFacts& t : facts.tables)
        counts << (t.legacyFile.isEmpty() ? QString::fromLatin1(
                       t.def->since > 1 ? "%1 new, created empty" : "%1 missing, created empty")
                                                .arg(t.def->fileName)
                                          : QStringLiteral("%1 %2 of %3 records (%4)")
                                                .arg(t.def->fileName)
                                                .arg(t.records)
                                                .arg(t.legacyRecords)
                                                .arg(codePageText(t, true)));
    // Both variants open a bracket that the return at the end closes, so text added to en stays
    // inside it.
    QString en = facts.dryRun
        ? QStringLiteral("(Dry run of converting the earlier version's base in %1: everything "
                         "read and checked, nothing changed. ")
              .arg(facts.target)
        : QStringLiteral("(Converted the earlier version's base into %1. ").arg(facts.target);
    en += counts.join(QStringLiteral("; ")) + QStringLiteral(". ");
    if (!unused.isEmpty())
        en += QStringLiteral("Fields not carried over (unused): %1. ")
                  .arg(unused.join(QStringLiteral("; ")));
    en += facts.findings.isEmpty()
        ? QStringLiteral("No findings.")
        : QStringLiteral("%1 finding(s), listed above.").arg(facts.findings.size());
    if (!facts.legacyFolder.isEmpty())
        en += facts.inPlace
            ? QStringLiteral(" The originals were moved unchanged to %1 (see migration.txt there).")
                  .arg(facts.legacyFolder)
            : QStringLiteral(" Copies of the originals are in %1; the source was not changed.")
                  .arg(facts.legacyFolder);
    return ru + en + QStringLiteral(")\n");
}

// Written to be read later, beside the kept originals, so it carries the complete summary and then
// the steps back, which differ between a conversion in place and one from another folder.
QString note(const Facts& facts)
{
    QString text = summary(facts);
    text += QStringLiteral("\nФайлы в этой папке (Files in this folder):\n");
    for (const QString& f : facts.files)
        text += QStringLiteral("  ") + f + QLatin1Char('\n');
    // Takes in the tables created empty as well, since their files are new too and must go when
    // the operator returns to the old base.
    QStringList made;
    for (const TableFacts& t : facts.tables)
        made << t.def->fileName;
    const QString madeFiles = made.join(QStringLiteral(", "));
    // The steps depend on their order: new files can bear the names of the originals, so they are
    // deleted before the originals are moved back. The -wal and -shm files belong to a SQLite
    // table in WAL mode and go with it. migration.txt is this note and was never part of the base.
    if (facts.inPlace) {
        text += QStringLiteral(
            "\nКак вернуть прежнюю базу:\n"
            "  1. Закройте программу.\n"
            "  2. Удалите из папки %1 новые файлы: %2 (и файлы с теми же именами и окончаниями "
            "-wal, -shm, если они есть).\n"
            "  3. Перенесите все файлы этой папки, кроме migration.txt, обратно в папку %1.\n"
            "(How to go back: close the program; delete the new files %2 from %1, with their "
            "-wal and -shm files if any; move every file of this folder but migration.txt back "
            "to %1.)\n")
                    .arg(facts.target, madeFiles);
    } else {
        // Here the source folder still holds the old base, so going back only means clearing the
        // converted files out of the target.
        text += QStringLiteral(
            "\nИсходная папка %1 не изменена; здесь — копии её файлов.\n"
            "Как вернуться к пустой базе: закройте программу и удалите из папки %2 файлы %3 (и "
            "файлы с окончаниями -wal, -shm); пустую базу создаст orvex-create-base.\n"
            "(The source %1 was not changed; these are copies of its files. To go back to an "
            "empty base, close the program and delete %3 from %2, with their -wal and -shm "
            "files; orvex-create-base makes an empty base.)\n")
                    .arg(facts.source, facts.target, madeFiles);
    }
    return text;
}

// The reasons are appended after arg() has run on the heading, so a percent sign in a reason is
// not taken for a placeholder.
QString refusal(const QString& folder, const QStringList& reasons)
{
    QString text = QStringLiteral("Базу прежней версии в папке %1 перенести нельзя, ничего не "
                                  "изменено.\n")
                       .arg(folder);
    // A reason may have several lines, such as a TableError text with Russian and then English.
    // Each line break gets the same two-space indent, so the reason stays one block. The
    // replacement works on a copy because replace() changes the string it is called on.
    for (const QString& r : reasons)
        text += QStringLiteral("  ") + QString(r).replace(QLatin1Char('\n'), QStringLiteral("\n  "))
            + QLatin1Char('\n');
    text += QStringLiteral("(The earlier version's base in %1 cannot be converted; nothing was "
                           "changed.)\n")
                .arg(folder);
    return text;
}

// Only the result of shown() may go into the text; location itself can carry the password of the
// URI.
QString serverBase(const QString& location)
{
    const QString uri = BaseLocation::shown(location);
    return QStringLiteral(
        "База на сервере, %1, а база прежней версии — файлы Paradox в папке: "
        "сначала перенесите ее в папке (orvex-migrate-base --base ПАПКА), "
        "затем скопируйте эту папку на сервер: orvex-base-copy ПАПКА %1. "
        "Ничего не изменено.\n(A server base: convert the earlier version's "
        "folder first, then copy it with orvex-base-copy. Nothing was changed.)\n")
        .arg(uri);
}

// One arg() call fills %1 in both languages, as it replaces each occurrence of the lowest number.
QString cancelled(const QString& folder)
{
    return QStringLiteral("Перенос базы прежней версии отменен: папка %1 не изменена.\n"
                          "(Conversion cancelled: %1 was not changed.)\n")
        .arg(folder);
}

} // namespace orvex::LegacyReport
