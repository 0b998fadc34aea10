/*
 * Converts a folder of the earlier version's Paradox tables into a base of this terminal, in place
 * or into another folder. prepare() finds every reason to refuse and gathers the facts, convert()
 * fills the new tables, and build() stages them in a hidden folder and hands BaseSwap one plan of
 * renames, so the base is not touched until all the data is ready. Inside the run, failures and
 * cancelling travel as exceptions, and run() turns them into a MigrationReport. A dry run stops
 * after convert() has read the tables without writing.
 */
#include "migrate/LegacyBase.h"

#include "base/BaseCapabilities.h"
#include "base/BaseSwap.h"
#include "base/CreateBase.h"
#include "migrate/FileMoves.h"
#include "migrate/LegacyFiles.h"
#include "migrate/LegacyFill.h"
#include "migrate/LegacyReport.h"
#include "migrate/LegacyTable.h"
#include "paradox/ParadoxTable.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/TableError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <memory>
#include <optional>

namespace orvex {

namespace {

// Thrown inside the conversion when the progress callback says stop, and for a refusal.
struct Cancelled
{
};
// Carries one text per problem, so that a single refusal can list several.
struct Refusal
{
    QStringList reasons;
};

// Progress is reported about this often, in bytes read or records.
constexpr qint64 ReportBytes = 4 << 20;
constexpr int ReportRecords = 16;

// A relative path is taken from the working directory, and an empty one becomes the working
// directory itself. Symbolic links are not resolved.
QString absolute(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Canonical paths see through symbolic links but are empty for a folder that does not exist, such
// as a target still to be made; then the cleaned absolute paths are compared as text.
bool sameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && !cb.isEmpty() ? ca == cb : absolute(a) == absolute(b);
}

// The records of a table of this terminal, read only; -1 when it cannot be read.
qint64 rowsOf(const QString& path, const TableDef& def)
{
    // A name of its own for each call, since opening a connection under a name in use would
    // replace that connection.
    const QString connection
        = QStringLiteral("orvex-migrate-check-") + QUuid::createUuid().toString();
    qint64 rows = -1;
    {
        // The inner block ends the life of the query and the database handle before
        // removeDatabase(), which needs the connection to be out of use.
        QSqlDatabase db = SqliteFileRules::openReadOnly(connection, path);
        if (db.isOpen()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Schema::quoted(def.sqlName)))
                && q.next())
                rows = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

// One conversion from start to end. The facts, the opened tables and the progress counts pile up
// in the members, so an object serves a single run(): a second one would add every table again.
class Migration
{
public:
    // An empty target folder means the source folder, which makes the conversion in place. The
    // options are kept by reference and must outlive the object.
    explicit Migration(const MigrationOptions& options)
        : m_options(options)
        , m_source(absolute(options.sourceDir))
        , m_target(absolute(options.targetDir.isEmpty() ? options.sourceDir : options.targetDir))
        , m_inPlace(sameFolder(m_source, m_target))
    {
        m_facts.source = native(m_source);
        m_facts.target = native(m_target);
        m_facts.inPlace = m_inPlace;
        m_facts.dryRun = options.dryRun;
    }

    // Runs the checks first and then either the dry run or the build. Each way of failing ends in
    // a report here, after cleanUp() has removed what the run made.
    MigrationReport run()
    {
        try {
            prepare();
            if (m_options.dryRun) {
                // The empty folder makes convert() pass an empty file path for every table, so
                // they are read and checked without being stored.
                convert({});
                return done();
            }
            build();
            return done();
        } catch (const Refusal& r) {
            cleanUp();
            return refused(r.reasons);
        } catch (const Cancelled&) {
            cleanUp();
            MigrationReport report;
            report.outcome = MigrationReport::Outcome::Cancelled;
            report.summary = LegacyReport::cancelled(native(m_target));
            // cleanUp() is left out of this branch because it would delete the staging folder,
            // which may still hold files the unfinished moves need.
            return report;
        } catch (const BaseSwap::NotUndone& e) {
            // The journal and the staging folder stay: the next run or start finishes with them.
            MigrationReport report;
            report.outcome = MigrationReport::Outcome::Refused;
            report.refusal = QStringLiteral("Перенос базы в папке %1 прерван на полпути, база "
                                            "изменена не полностью:\n%2\nСледующий запуск "
                                            "orvex-migrate-base или терминала завершит его или "
                                            "отменит.\n(The conversion failed part-way; the next "
                                            "run finishes or undoes it.)\n")
                                 .arg(native(m_target), e.message());
            report.summary = report.refusal;
            return report;
        } catch (const TableError& e) {
            cleanUp();
            return refused({e.message()});
        } catch (const std::exception& e) {
            cleanUp();
            return refused({QString::fromLocal8Bit(e.what())});
        }
    }

private:
    // For a location without a table folder the path comes from BaseCapabilities: m_source has
    // been through absolute(), which would show a URI as a folder below the working directory.
    MigrationReport refused(const QStringList& reasons) const
    {
        MigrationReport report;
        report.outcome = MigrationReport::Outcome::Refused;
        const BaseCapabilities source(m_options.sourceDir);
        report.refusal = LegacyReport::refusal(
            source.hasTableFolder() ? native(m_source) : source.shown(), reasons);
        report.summary = report.refusal;
        return report;
    }

    // A single finding is enough to change the outcome to DoneWithFindings. The two counts are the
    // records stored by convert(), not those the old tables announced, and stay at the report's
    // defaults if a table is not listed.
    MigrationReport done() const
    {
        MigrationReport report;
        report.outcome = m_facts.findings.isEmpty() ? MigrationReport::Outcome::Done
                                                    : MigrationReport::Outcome::DoneWithFindings;
        report.summary = LegacyReport::summary(m_facts);
        report.legacyFolder = m_facts.legacyFolder;
        report.findings = m_facts.findings;
        report.notCarried = LegacyReport::notCarried(m_facts);
        for (const LegacyReport::TableFacts& t : m_facts.tables) {
            if (t.def->fileName == QLatin1String("ot_klient.DB"))
                report.clients = t.records;
            if (t.def->fileName == QLatin1String("ot_etalon.db"))
                report.etalons = t.records;
        }
        return report;
    }

    // Everything that can refuse before a file is made: the folders, the files, every table.
    void prepare()
    {
        // Code page 0 passes unchecked and goes on to LegacyTable as it is.
        if (m_options.codePage != 0 && !ParadoxTable::knowsCodePage(m_options.codePage))
            throw Refusal {{QStringLiteral("Кодовая страница %1 неизвестна: тексты в ней не "
                                           "прочитать (известны, например, 866 и 1251).\n"
                                           "(Unknown code page %1)")
                                .arg(m_options.codePage)}};
        // The option is tested rather than m_source, which is never empty: absolute() has already
        // turned an empty path into the working directory.
        if (m_options.sourceDir.isEmpty())
            throw Refusal {{QStringLiteral("Не указана папка базы.\n(No folder given)")}};
        // Paths below would take a URI for a folder name and make it in the working directory:
        // the earlier version's tables are files, and so must the new ones be.
        for (const QString& location : {m_options.sourceDir, m_options.targetDir})
            if (!BaseCapabilities(location).hasTableFolder())
                throw Refusal {{LegacyReport::serverBase(location)}};
        if (!QFileInfo(m_source).isDir())
            throw Refusal {
                {QStringLiteral("Нет папки %1.\n(No such folder)").arg(native(m_source))}};
        const LegacyFiles::Scan scan = LegacyFiles::scan(m_source);
        if (scan.legacy.empty())
            throw Refusal {
                {QStringLiteral("В папке нет таблиц прежней версии программы: переносить "
                                "нечего%1.\n(No tables of the earlier version here%2)")
                        .arg(scan.current.isEmpty()
                                ? QString()
                                : QStringLiteral(" (в ней база этой программы)"),
                            scan.current.isEmpty() ? QString()
                                                   : QStringLiteral(": a base of this "
                                                                    "terminal"))}};
        // Reasons that refuse the whole conversion, collected for every table before refusing.
        QStringList reasons = scan.ambiguous;
        // The table is opened only to get the reader's error text. If it opens without an error,
        // the general wording above stays.
        for (const QString& path : scan.damaged) {
            // The reader names what is wrong with the header.
            QString why = QStringLiteral("не таблица Paradox и не таблица этой программы");
            try {
                ParadoxTable::open(path);
            } catch (const TableError& e) {
                why = e.message();
            }
            reasons << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
        }
        std::vector<const TableDef*> converted;
        for (const LegacyFiles::Found& f : scan.legacy)
            converted.push_back(f.def);
        // The names of all files that belong to the tables being converted. build() later moves or
        // copies exactly this list, and the check below uses it to tell which names will become
        // free.
        m_files = LegacyFiles::companions(m_source, converted);
        if (m_inPlace) {
            QStringList mixed;
            for (const QString& path : scan.current)
                mixed << QStringLiteral("%1: таблица этой программы рядом с таблицами прежней "
                                        "версии; уберите одну из двух баз из папки.\n(%1: a table "
                                        "of this terminal beside the earlier version's tables)")
                             .arg(QFileInfo(path).fileName());
            // In place, each new table needs its name free at the end. A file in m_files will have
            // been moved aside by then, and a damaged one already has its reason; anything else
            // under such a name would be in the way.
            for (const TableDef& def : Schema::tables()) {
                const QString name = def.fileName;
                const QString path = QDir(m_source).filePath(name);
                if (QFileInfo::exists(path) && !m_files.contains(name)
                    && !scan.damaged.contains(path))
                    mixed << QStringLiteral("%1: файл на месте новой таблицы; уберите его из "
                                            "папки.\n(%1: a file where the new table goes)")
                                 .arg(name);
            }
            if (!mixed.isEmpty())
                throw Refusal {mixed};
        } else {
            checkTarget();
        }

        // A table that does not open adds its reason and the loop goes on, so the user learns of
        // all unreadable tables in one run.
        for (const LegacyFiles::Found& f : scan.legacy) {
            try {
                m_tables.push_back(
                    std::make_unique<LegacyTable>(*f.def, f.path, m_options.codePage));
            } catch (const TableError& e) {
                reasons << e.message();
            }
        }
        if (!reasons.isEmpty())
            throw Refusal {reasons};

        // One entry for every table of the schema, in schema order, including those without an old
        // file; convert() and done() walk this list. Progress is measured in bytes, so m_total
        // grows by each old table's size.
        for (const TableDef& def : Schema::tables()) {
            LegacyReport::TableFacts t;
            t.def = &def;
            if (const LegacyTable* legacy = tableFor(def)) {
                t.legacyFile = QFileInfo(legacy->path()).fileName();
                t.legacyRecords = legacy->recordCount();
                t.codePage = legacy->codePage();
                t.headerCodePage = legacy->headerCodePage();
                t.notCarried = legacy->notCarried();
                t.absent = legacy->absent();
                m_total += legacy->bytes();
            } else if (def.since == 1) {
                // A table the earlier version never had is made empty without a word.
                m_facts.findings << QStringLiteral("%1: нет в прежней базе; создана пустая таблица "
                                                   "(%1: missing from the earlier base; created "
                                                   "empty)")
                                        .arg(def.sqlName);
            }
            m_facts.tables.push_back(t);
        }
        // Copying the originals is a second pass over them, so their sizes are added to the total:
        // 6 MB of tables to read and 8 MB of files to copy make 14 MB. In place the files are
        // renamed and a dry run copies nothing, so neither adds anything.
        if (!m_inPlace && !m_options.dryRun)
            for (const QString& name : m_files)
                m_total += QFileInfo(QDir(m_source).filePath(name)).size();
    }

    // From another folder: only into no base or an empty one of this terminal.
    void checkTarget()
    {
        // A target that does not exist yet passes; build() creates it.
        const QFileInfo info(m_target);
        if (!info.exists())
            return;
        if (!info.isDir())
            throw Refusal {
                {QStringLiteral("%1 — не папка.\n(not a folder)").arg(native(m_target))}};
        const LegacyFiles::Scan scan = LegacyFiles::scan(m_target);
        if (!scan.legacy.empty())
            throw Refusal {
                {QStringLiteral("В папке %1 своя база прежней версии: сначала перенесите "
                                "её на месте.\n(%1 holds an earlier version's base of "
                                "its own: convert it in place first)")
                        .arg(native(m_target))}};
        QStringList reasons;
        for (const TableDef& def : Schema::tables()) {
            const QString path = QDir(m_target).filePath(def.fileName);
            // exists() follows a link and is false for a dangling one, so the link itself is
            // tested too. Otherwise a dangling link under a table's name would pass as a free
            // name.
            if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
                continue;
            const QString why = SqliteFileRules::refusal(path, def);
            // The records are counted only in a file that passed the rules. -1 here means either a
            // refused file or one that could not be read, and both lead to the same reason.
            const qint64 rows = why.isEmpty() ? rowsOf(path, def) : -1;
            if (!why.isEmpty() || rows < 0) {
                // ot_orvex.DB is the one table that may hold records in a base still taken as
                // empty.
                reasons << QStringLiteral("%1 в папке %2: не таблица этой программы (%3); перенос "
                                          "только в пустую базу.\n(%1: not a table of this "
                                          "terminal)")
                               .arg(def.fileName, native(m_target),
                                   why.isEmpty() ? QStringLiteral("не читается") : why);
            } else if (rows > 0 && def.fileName != QLatin1String("ot_orvex.DB")) {
                reasons << QStringLiteral("В базе %1 уже есть записи (%2: %3); перенос только в "
                                          "пустую базу.\n(The base already holds records: %2 has "
                                          "%3; only an empty base takes a conversion)")
                               .arg(native(m_target), def.fileName)
                               .arg(rows);
            }
        }
        if (!reasons.isEmpty())
            throw Refusal {reasons};
    }

    // Compares addresses, not names, so both definitions must be the very objects in
    // Schema::tables(). Null means that the old base has no such table.
    const LegacyTable* tableFor(const TableDef& def) const
    {
        for (const auto& t : m_tables)
            if (&t->def() == &def)
                return t.get();
        return nullptr;
    }

    // The marks are reset before the callback runs. The amount done is capped at the total, so the
    // callback never sees more than 100 %, even if a file grew after its size was taken. A
    // callback that answers false ends the run through Cancelled.
    void report()
    {
        m_sinceReport = 0;
        m_lastReported = m_done;
        if (m_options.progress && !m_options.progress(std::min(m_done, m_total), m_total))
            throw Cancelled {};
    }

    // Reports when 4 MB have gathered since the last report or at the 16th call, whichever comes
    // first: small records still show movement, and large blocks do not wait for 16 calls.
    void advance(qint64 bytes)
    {
        m_done += bytes;
        if (m_done - m_lastReported >= ReportBytes || ++m_sinceReport >= ReportRecords)
            report();
    }

    // Every table into `folder` (empty: read and checked only).
    void convert(const QString& folder)
    {
        // Reports before the first table too, so a run can be cancelled before any record is read.
        report();
        for (LegacyReport::TableFacts& t : m_facts.tables) {
            const LegacyTable* legacy = tableFor(*t.def);
            // Without an old table there is nothing to fill, and the record count of its facts is
            // left alone.
            if (!legacy)
                continue;
            const qint64 before = m_done;
            const qint64 count = legacy->recordCount();
            // Turns a record index into bytes done. With 1000 bytes, 4 records and 500 bytes done
            // before, record 0 gives 500 + 1000 * 1 / 4 = 750, so advance() gets 250; record 1
            // gives 1000 and again 250. Multiplying first keeps the integer division from losing
            // the fraction. The count is the divisor, so the step relies on being called only for
            // a table that has records.
            const auto step = [&](int record) {
                advance(before + legacy->bytes() * (record + 1) / count - m_done);
            };
            const LegacyFillResult result = fillFromLegacy(*legacy,
                folder.isEmpty() ? QString() : QDir(folder).filePath(t.def->fileName), step);
            // Sets the exact end of this table, whatever the steps added up to, so that no
            // difference carries over into the next one.
            m_done = before + legacy->bytes();
            report();
            t.records = result.stored;
            m_facts.findings << result.findings;
        }
    }

    // Stages everything below one hidden folder: the new tables in "new" and, for another target,
    // the copied originals in "legacy". Only BaseSwap::run() at the end touches names that the
    // base uses.
    void build()
    {
        if (!m_inPlace && !QFileInfo::exists(m_target)) {
            if (!QDir().mkpath(m_target))
                throw Refusal {{QStringLiteral("Папка %1 не создается.\n(Cannot create the folder)")
                                    .arg(native(m_target))}};
            // Remembered so that cleanUp() removes the target only when this run created it.
            m_madeTarget = true;
        }
        // Inside the base: on its file system whatever is mounted where, so every move is a
        // rename; hidden, and no table's name.
        const QString work = QDir(m_target).filePath(
            QStringLiteral(".orvex-migrate-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        try {
            FileOps::makeFolder(work);
        } catch (const TableError& e) {
            throw Refusal {{QStringLiteral("В папку %1 нельзя записать: %2\n(The base folder "
                                           "cannot be written)")
                                .arg(native(m_target), e.message())}};
        }
        // Set only once the folder exists, so cleanUp() cannot delete a folder that this run did
        // not make.
        m_work = work;
        const QString fresh = QDir(work).filePath(QStringLiteral("new"));
        CreateBaseSteps steps;
        // The tables are filled from within createBase(), in the folder it passes, so progress
        // reports and cancelling also happen during that call.
        steps.fill = [this](const QString& folder) { convert(folder); };
        createBase(fresh, steps);
        // In place this is the last report, and so the last chance to cancel, before the files are
        // moved.
        report();

        // Made by the move itself: a run cut off before it leaves no legacy folder.
        const QString legacy = legacyFolderName();
        // Both facts must be in place before writeNote() below, which builds its text from
        // m_facts.
        m_facts.legacyFolder = native(legacy);
        m_facts.files = m_files;
        const QDir target(m_target);
        // All paths in the moves are relative to the target folder, which BaseSwap::run() gets
        // separately.
        BaseSwap::Plan plan;
        plan.kind = QStringLiteral("conversion");
        plan.source = native(m_source);
        plan.kept = target.relativeFilePath(legacy);
        plan.drop << target.relativeFilePath(work);
        if (m_inPlace) {
            // In place the originals themselves are what is kept, so the folder they are moved
            // aside to is the legacy folder. The note is written in the staging folder first and
            // joins them as one more move.
            plan.aside = plan.kept;
            writeNote(QDir(work).filePath(QStringLiteral("migration.txt")));
            for (const QString& name : m_files)
                plan.moves.emplace_back(name, plan.aside + u'/' + name);
            plan.moves.emplace_back(
                target.relativeFilePath(QDir(work).filePath(QStringLiteral("migration.txt"))),
                plan.aside + QStringLiteral("/migration.txt"));
        } else {
            copyOriginals(QDir(work).filePath(QStringLiteral("legacy")));
            // The empty base's own files go aside, into the staging folder dropped at the end.
            plan.aside = target.relativeFilePath(QDir(work).filePath(QStringLiteral("old")));
            for (const TableDef& def : Schema::tables()) {
                // SQLite finds these companion files by the table file's name. One left behind
                // from the old database would be taken for the new table's own, so they go aside
                // with it.
                for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
                    const QString name = def.fileName + QLatin1String(suffix);
                    const QString path = target.filePath(name);
                    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                        plan.moves.emplace_back(name, plan.aside + u'/' + name);
                }
            }
            // The copies are complete in the staging folder by now, so a single rename of the
            // folder puts them all in place.
            plan.moves.emplace_back(
                target.relativeFilePath(QDir(work).filePath(QStringLiteral("legacy"))), plan.kept);
        }
        // Added last because the order matters: a new table can take its name only after the moves
        // above have cleared it.
        for (const TableDef& def : Schema::tables())
            plan.moves.emplace_back(
                target.relativeFilePath(QDir(fresh).filePath(def.fileName)), def.fileName);
        BaseSwap::run(m_target, plan);
        m_work.clear(); // dropped by the move
    }

    // Tries the time stamp alone, then with -2, -3 and so on until the name is free. A dangling
    // link counts as taken.
    QString legacyFolderName() const
    {
        const QString stamp
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString name = QDir(m_target).filePath(QStringLiteral("legacy-") + stamp);
        for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
            name = QDir(m_target).filePath(QStringLiteral("legacy-%1-%2").arg(stamp).arg(n));
        return name;
    }

    void writeNote(const QString& path)
    {
        QFile file(path);
        const QByteArray text = LegacyReport::note(m_facts).toUtf8();
        // NewOnly refuses to overwrite an existing file. The explicit flush() brings out a write
        // error while it can still be reported; close() would give no result to check.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text) != text.size()
            || !file.flush())
            throw TableError(
                QStringLiteral("Файл %1 не записан: %2").arg(native(path), file.errorString()));
        file.close();
        FileOps::sync(path);
    }

    // From another folder: the originals are copied (the source is only read), with the note.
    void copyOriginals(const QString& folder)
    {
        FileOps::makeFolder(folder);
        for (const QString& name : m_files) {
            // Each block copied counts towards the progress, and a Cancelled thrown from advance()
            // passes through copy(), which first removes the partial file.
            FileOps::copy(QDir(m_source).filePath(name), QDir(folder).filePath(name),
                [this](qint64 n) { advance(n); });
            report();
        }
        writeNote(QDir(folder).filePath(QStringLiteral("migration.txt")));
        // After the files and the note, the folder is synced as well, so that their directory
        // entries are on the disk before the move plan relies on them.
        FileOps::sync(folder);
        report();
    }

    // After a failure or a cancel: what this run made goes, the rest is as it was (a move
    // that failed has undone itself).
    void cleanUp()
    {
        // The staging folder goes first: it lies inside the target, and rmdir() removes only an
        // empty folder. If anything else has been put there meanwhile, the target stays.
        if (!m_work.isEmpty()) {
            QDir(m_work).removeRecursively();
            m_work.clear();
        }
        if (m_madeTarget) {
            QDir().rmdir(m_target);
            m_madeTarget = false;
        }
    }

    const MigrationOptions& m_options;
    // The order of these three matters: members are initialized as declared, and m_inPlace is
    // computed from the two paths.
    QString m_source;
    QString m_target;
    bool m_inPlace;
    LegacyReport::Facts m_facts;
    std::vector<std::unique_ptr<LegacyTable>> m_tables;
    QStringList m_files; // the originals' names in the source folder
    QString m_work; // the hidden folder, while it exists
    bool m_madeTarget = false;
    // Progress in bytes: the expected total, the amount done and the amount at the last report.
    // m_sinceReport counts the advance() calls since then.
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_lastReported = 0;
    int m_sinceReport = 0;
};

} // namespace

// Only scans the folder, to tell what a conversion would find, with the record counts as the scan
// gives them. The survey stays empty for a location without a table folder.
LegacySurvey surveyLegacyBase(const QString& dir)
{
    LegacySurvey survey;
    if (!BaseCapabilities(dir).hasTableFolder())
        return survey;
    try {
        const LegacyFiles::Scan scan = LegacyFiles::scan(dir);
        for (const LegacyFiles::Found& f : scan.legacy) {
            survey.tables << f.path;
            if (f.def->fileName == QLatin1String("ot_klient.DB"))
                survey.clients = f.records;
            if (f.def->fileName == QLatin1String("ot_etalon.db"))
                survey.etalons = f.records;
        }
    } catch (...) {
        // Drops a half-filled survey, so a failed scan looks the same as a folder without old
        // tables.
        return {};
    }
    return survey;
}

MigrationReport migrateLegacyBase(const MigrationOptions& options)
{
    try {
        return Migration(options).run();
    } catch (...) {
        // Reached by what run() does not turn into a report: an exception from the constructor,
        // from one of its own handlers, or of a type outside those it catches. The caller gets a
        // refusal instead of an exception.
        MigrationReport report;
        report.outcome = MigrationReport::Outcome::Refused;
        report.refusal = LegacyReport::refusal(native(absolute(options.sourceDir)),
            {QStringLiteral("внутренняя ошибка (internal error)")});
        report.summary = report.refusal;
        return report;
    }
}

} // namespace orvex
