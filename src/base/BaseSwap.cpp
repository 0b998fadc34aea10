/*
 * Replaces the files of a base folder by renames listed in a plan, with a journal on disk so that
 * a swap cut off midway can be taken up again. run() flushes the new files, writes the journal,
 * makes the moves, then removes the staging folders and last the journal. When a move fails,
 * undo() gives the journal its undo name and takes the moves back in reverse. recover() chooses
 * its course by which journal it finds. Nothing is remembered between calls: progress is read from
 * the journal's name and from which paths are present.
 */
#include "base/BaseSwap.h"

#include "store/SystemError.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex::BaseSwap {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as present
// and is moved like a file.
bool present(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Throws where ::rename would only return an error. An existing target file would be replaced
// without a word, which is why forward() checks the target before calling this.
void rename(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw TableError(QStringLiteral("Файл %1 не переносится в %2: %3")
                             .arg(native(from), native(to), systemErrorText(errno)));
}

QString journalPath(const QString& baseDir, bool undo)
{
    return QDir(baseDir).filePath(QLatin1String(undo ? UndoName : JournalName));
}

// The keys must match those decode() reads. Each move is a two-element array inside an outer
// array, because the order of the moves is part of the plan and must survive the round trip.
QByteArray encode(const Plan& plan)
{
    QJsonArray moves;
    for (const auto& [from, to] : plan.moves)
        moves.append(QJsonArray {from, to});
    QJsonObject o {{QStringLiteral("kind"), plan.kind}, {QStringLiteral("source"), plan.source},
        {QStringLiteral("aside"), plan.aside}, {QStringLiteral("kept"), plan.kept},
        {QStringLiteral("moves"), moves},
        {QStringLiteral("drop"), QJsonArray::fromStringList(plan.drop)}};
    return QJsonDocument(o).toJson();
}

// Text that is not a JSON object parses to an empty object, so it ends in the refusal below, like
// a journal without moves, and not in an empty plan.
Plan decode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TableError(QStringLiteral("Журнал прерванной замены базы не читается: %1\n%2")
                             .arg(native(path), file.errorString()));
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    Plan plan;
    plan.kind = o.value(QStringLiteral("kind")).toString();
    plan.source = o.value(QStringLiteral("source")).toString();
    plan.aside = o.value(QStringLiteral("aside")).toString();
    plan.kept = o.value(QStringLiteral("kept")).toString();
    for (const QJsonValue& m : o.value(QStringLiteral("moves")).toArray()) {
        const QJsonArray pair = m.toArray();
        // A pair with an entry missing gives an empty string here, which inside() refuses.
        plan.moves.emplace_back(pair.at(0).toString(), pair.at(1).toString());
    }
    for (const QJsonValue& d : o.value(QStringLiteral("drop")).toArray())
        plan.drop << d.toString();
    // A journal cut short cannot be: it is renamed into place whole. One that names nothing,
    // or a path out of the base, is not ours to follow.
    bool sound = !plan.aside.isEmpty() && !plan.moves.empty();
    // The path is cleaned before the test, so climbing hidden in the middle is found: "a/../../x"
    // becomes "../x" and is refused, while "a/../x" becomes "x" and passes.
    const auto inside = [](const QString& p) {
        return !p.isEmpty() && QDir::isRelativePath(p) && !QDir::cleanPath(p).startsWith("..");
    };
    for (const auto& [from, to] : plan.moves)
        sound = sound && inside(from) && inside(to);
    // Checked as strictly as the moves, since dropFolders() deletes these folders with all they
    // hold. `kept` is not checked: it is only shown to the operator.
    for (const QString& d : plan.drop)
        sound = sound && inside(d);
    if (!sound || !inside(plan.aside))
        throw TableError(QStringLiteral("Журнал прерванной замены базы поврежден: %1\nФайлы базы "
                                        "не тронуты; разберите папку вручную.")
                             .arg(native(path)));
    return plan;
}

// Every file of the moves' sources and the folders they are in, so the journal never names a
// file the disk does not hold yet.
void syncSources(const QString& baseDir, const Plan& plan)
{
    QSet<QString> folders;
    for (const auto& move : plan.moves) {
        const QString from = QDir(baseDir).filePath(move.first);
        // isFile() follows links, so links are ruled out separately: the rename moves the link,
        // not the file it points to.
        if (QFileInfo(from).isFile() && !QFileInfo(from).isSymLink())
            syncToDisk(from);
        folders << QFileInfo(from).absolutePath();
    }
    for (const QString& folder : folders)
        syncToDisk(folder);
}

// Writes to a temporary name and renames it, so the journal's own name only ever shows a complete
// plan. A kill before the rename leaves the .tmp file, which isStagingName() knows and recover()
// clears away.
void writeJournal(const QString& baseDir, const Plan& plan)
{
    const QString path = journalPath(baseDir, false);
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    const QByteArray text = encode(plan);
    // flush() hands Qt's buffer to the system and fsync() puts it on the disk. Without the fsync a
    // power cut could leave the renamed journal with no contents.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()
        || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString why = file.error() == QFileDevice::ResourceError ? systemErrorText(ENOSPC)
                                                                       : file.errorString();
        file.close();
        QFile::remove(temporary);
        throw TableError(
            QStringLiteral("Журнал замены базы не записан: %1\n%2").arg(native(temporary), why));
    }
    file.close();
    try {
        rename(temporary, path);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    // The rename is an entry in the folder, so the folder is flushed too before any base file
    // moves.
    syncToDisk(baseDir);
}

// A rename changes the folder it leaves and the one it enters, so both are flushed, each once
// however many moves share it.
void syncFolders(const QString& baseDir, const Plan& plan)
{
    QSet<QString> folders {QDir::cleanPath(baseDir)};
    for (const auto& [from, to] : plan.moves) {
        for (const QString& p : {from, to}) {
            const QString folder = QFileInfo(QDir(baseDir).filePath(p)).absolutePath();
            // When recover() repeats a swap that was cut off during cleanup, the staging folder
            // may be gone already; flushing it would fail a finished swap.
            if (QFileInfo(folder).isDir())
                folders << QDir::cleanPath(folder);
        }
    }
    for (const QString& folder : folders)
        syncToDisk(folder);
}

// The moves in order; each made once (a move whose target is there was made: every target is a
// name freed or made by the moves before it).
void forward(const QString& baseDir, const Plan& plan, const Steps& steps)
{
    const QString aside = QDir(baseDir).filePath(plan.aside);
    // The folder exists already when a cut-off run is repeated. mkdir makes one level only, so the
    // parent of `aside` must be there.
    if (!QFileInfo(aside).isDir() && ::mkdir(QFile::encodeName(aside).constData(), 0777) != 0)
        throw TableError(QStringLiteral("Папка для прежней базы не создается: %1\n%2")
                             .arg(native(aside), systemErrorText(errno)));
    int n = 0;
    for (const auto& [from, to] : plan.moves) {
        const QString a = QDir(baseDir).filePath(from);
        const QString b = QDir(baseDir).filePath(to);
        // Example: the moves are t to old/t, then new/t to t. After a kill between them, old/t is
        // present, so the first is skipped; t is absent, so the second is made. This holds only if
        // a plan frees a name before it moves something onto it.
        if (!present(b)) {
            if (!present(a))
                throw TableError(
                    QStringLiteral("Файла %1 нет: база не заменяется.").arg(native(a)));
            rename(a, b);
        }
        // Called for skipped moves too, so the number is the move's place in the plan.
        if (steps.afterMove)
            steps.afterMove(n);
        ++n;
    }
    syncFolders(baseDir, plan);
}

// The moves taken back, last first; what cannot go back is named.
QStringList backward(const QString& baseDir, const Plan& plan)
{
    QStringList left;
    for (auto it = plan.moves.rbegin(); it != plan.moves.rend(); ++it) {
        const QString a = QDir(baseDir).filePath(it->first);
        const QString b = QDir(baseDir).filePath(it->second);
        // Only a move that was made is taken back: source absent, target present. With t to old/t
        // made and new/t to t not, new/t is still there and is skipped, then old/t returns to t.
        // The plain ::rename is used so that one failure is noted and the rest are still tried.
        if (!present(a) && present(b)
            && ::rename(QFile::encodeName(b).constData(), QFile::encodeName(a).constData()) != 0)
            left << QStringLiteral("%1 остался в %2 (%3)")
                        .arg(native(a), native(b), systemErrorText(errno));
    }
    if (left.isEmpty()) {
        try {
            syncFolders(baseDir, plan);
        } catch (const TableError& e) {
            // A failed flush counts as not undone, so undo() keeps the journal.
            left << e.message();
        }
    }
    return left;
}

// A folder that is already gone is no error, so recover() can repeat this after a cut during
// cleanup.
void dropFolders(const QString& baseDir, const QStringList& drop)
{
    for (const QString& d : drop)
        QDir(QDir(baseDir).filePath(d)).removeRecursively();
}

// The journal marked as being undone (a kill from here on goes on undoing), then undone.
QStringList undo(const QString& baseDir, const Plan& plan)
{
    const QString journal = journalPath(baseDir, false);
    const QString undoJournal = journalPath(baseDir, true);
    // When recover() resumes an undoing, the journal already bears the undo name and this is
    // skipped. If the renaming fails, nothing is moved back, and the next recover() tries to go
    // forward again.
    if (present(journal)
        && ::rename(
               QFile::encodeName(journal).constData(), QFile::encodeName(undoJournal).constData())
            != 0)
        return {QStringLiteral("журнал %1 не помечен к отмене (%2)")
                    .arg(native(journal), systemErrorText(errno))};
    QStringList left = backward(baseDir, plan);
    // The undo journal stays, so the next recover() tries again, and the staging folders are kept
    // because they may hold files still to be sorted out.
    if (!left.isEmpty())
        return left;
    // rmdir removes only an empty folder, so anything else found in it is kept.
    QDir(baseDir).rmdir(plan.aside); // made for this run
    dropFolders(baseDir, plan.drop);
    QFile::remove(undoJournal);
    try {
        syncToDisk(baseDir);
    } catch (const TableError&) {
        // The undoing is whole; a folder that does not flush now changes nothing.
    }
    return {};
}

// What was cut off, in words that agree with it: "Перенос ... был прерван; он завершен",
// "Восстановление ... было прервано; оно завершено".
struct Words
{
    QString what, cut, it, finished, undone;
};

// Any kind other than "conversion" is worded as a restore and names plan.source.
Words wordsFor(const Plan& plan)
{
    if (plan.kind == QLatin1String("conversion"))
        return {QStringLiteral("Перенос базы прежней версии"), QStringLiteral("был прерван"),
            QStringLiteral("он"), QStringLiteral("завершен"), QStringLiteral("отменен")};
    return {QStringLiteral("Восстановление базы из копии %1").arg(plan.source),
        QStringLiteral("было прервано"), QStringLiteral("оно"), QStringLiteral("завершено"),
        QStringLiteral("отменено")};
}

} // namespace

// recover() deletes whatever matches here when there is no journal, so a pattern must never fit a
// name the base itself uses. The journals do not match, only the journal's .tmp file does.
bool isStagingName(const QString& name)
{
    return name.startsWith(QLatin1String(".restoring-"))
        || name.startsWith(QLatin1String(".orvex-migrate-"))
        || (name.startsWith(QLatin1String("..restoring-")) && name.contains(".copying-"))
        || name == QLatin1String(JournalName) + QLatin1String(".tmp");
}

bool pending(const QString& baseDir)
{
    // The names looked for begin with a dot, so they are listed only with QDir::Hidden. A missing
    // folder lists nothing and gives false.
    for (const QString& name : QDir(baseDir).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (isStagingName(name) || name == QLatin1String(JournalName)
            || name == QLatin1String(UndoName))
            return true;
    return false;
}

void run(const QString& baseFolder, const Plan& plan, const Steps& steps)
{
    const QString baseDir = QDir::cleanPath(QDir(baseFolder).absolutePath());
    // A new journal would overwrite the plan that recover() needs to finish or undo the earlier
    // swap.
    if (present(journalPath(baseDir, false)) || present(journalPath(baseDir, true)))
        throw TableError(QStringLiteral("Прерванная замена базы еще не завершена: %1")
                             .arg(native(journalPath(baseDir, false))));
    // These two stay outside the try: no base file has moved yet, so there is nothing to undo if
    // they throw.
    syncSources(baseDir, plan);
    writeJournal(baseDir, plan);
    try {
        forward(baseDir, plan, steps);
    } catch (const TableError& e) {
        const QStringList left = undo(baseDir, plan);
        if (left.isEmpty())
            throw TableError(e.message());
        // NotUndone is a TableError, so a caller that treats it differently must catch it first.
        throw NotUndone(e.message()
            + QStringLiteral("\nНе все файлы вернулись на место; при следующем запуске "
                             "программа попробует снова:\n")
            + left.join(u'\n'));
    }
    // The journal goes last: a staging folder without a journal is always of a run that had
    // not changed the base yet.
    dropFolders(baseDir, plan.drop);
    QFile::remove(journalPath(baseDir, false));
    syncToDisk(baseDir);
}

Recovery recover(const QString& baseFolder)
{
    const QString baseDir = QDir::cleanPath(QDir(baseFolder).absolutePath());
    Recovery r;
    // A base folder that does not exist gives Nothing with an empty text, not an error.
    if (!QFileInfo(baseDir).isDir())
        return r;
    const QString journal = journalPath(baseDir, false);
    const QString undoJournal = journalPath(baseDir, true);
    // Looked at first, since this name means the moves were being taken back; going forward from
    // there would reverse that decision.
    if (present(undoJournal)) {
        const Plan plan = decode(undoJournal);
        const Words w = wordsFor(plan);
        const QStringList left = undo(baseDir, plan);
        if (!left.isEmpty())
            throw TableError(QStringLiteral("%1 %2, и его отмена не завершается:\n%3")
                                 .arg(w.what, w.cut, left.join(u'\n')));
        r.outcome = Recovery::Outcome::Undone;
        r.text = QStringLiteral("%1 %2; %3 %4, база прежняя.\n(An interrupted replacement of "
                                "the base was undone; the base is as before.)")
                     .arg(w.what, w.cut, w.it, w.undone);
        return r;
    }
    if (present(journal)) {
        const Plan plan = decode(journal);
        const Words w = wordsFor(plan);
        try {
            // Starts from the first move, and forward() skips those already made. No test steps
            // are passed.
            forward(baseDir, plan, {});
        } catch (const TableError& e) {
            const QStringList left = undo(baseDir, plan);
            if (!left.isEmpty())
                throw TableError(QStringLiteral("%1 %2 и не завершается: %3\n%4")
                                     .arg(w.what, w.cut, e.message(), left.join(u'\n')));
            r.outcome = Recovery::Outcome::Undone;
            r.text = QStringLiteral("%1 %2 и не завершается (%3); %4 %5, база прежняя.\n(An "
                                    "interrupted replacement of the base was undone; the base "
                                    "is as before.)")
                         .arg(w.what, w.cut, e.message(), w.it, w.undone);
            return r;
        }
        dropFolders(baseDir, plan.drop);
        QFile::remove(journal);
        syncToDisk(baseDir);
        r.outcome = Recovery::Outcome::Finished;
        r.text = QStringLiteral("%1 %2; %3 %4. Прежние файлы базы в папке %5\n(An interrupted "
                                "replacement of the base was finished; the former files are "
                                "kept.)")
                     .arg(w.what, w.cut, w.it, w.finished,
                         native(QDir(baseDir).absoluteFilePath(
                             plan.kept.isEmpty() ? plan.aside : plan.kept)));
        return r;
    }
    // Reached only when neither journal is there, so what carries a staging name belongs to work
    // that had not begun moving base files.
    bool cleared = false;
    for (const QString& name : QDir(baseDir).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isStagingName(name))
            continue;
        const QString path = QDir(baseDir).filePath(name);
        // A link to a folder is removed as a link; removeRecursively() is kept for real folders,
        // so the contents of a link's target are not deleted.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        cleared = true;
    }
    if (cleared) {
        r.outcome = Recovery::Outcome::Cleared;
        r.text = QStringLiteral("Прерванная замена базы не успела ее изменить: база прежняя, "
                                "оставшиеся от нее файлы убраны.\n(An interrupted replacement had "
                                "not changed the base yet; its leftovers were removed.)");
    }
    return r;
}

} // namespace orvex::BaseSwap
