#pragma once

#include "store/TableError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace orvex::BaseSwap {

// What replaces the files of a base folder in one move: renames inside that folder (its
// subfolders included), made in order. Paths are relative to the base folder.
struct Plan
{
    QString kind; // "restore" or "conversion": what the operator is told after a cut-off run
    QString source; // where the new tables came from, as shown to the operator
    QString aside; // the folder made for the former files (base/replaced-..., base/legacy-...)
    QString kept; // where the operator finds the former files afterwards; empty: `aside`
    std::vector<std::pair<QString, QString>> moves; // from, to
    QStringList drop; // folders removed once every move is made (the staging folder)
};

// Steps a test may run; a throw fails the swap there, as a failing rename would.
struct Steps
{
    std::function<void(int move)> afterMove;
};

// run() failed and could not put every file back: the base is not as it was. The journal stays
// (marked for undoing), and recover() goes on with it.
class NotUndone : public TableError
{
public:
    using TableError::TableError;
};

// The journal's name in the base folder; while it is there the base is being replaced.
inline constexpr char JournalName[] = ".orvex-swap.json";
inline constexpr char UndoName[] = ".orvex-swap-undo.json";

// Every new file is synced; the journal (the plan) is written, synced and renamed into place,
// the folder synced; then the moves. A kill or a power cut from then on leaves the journal, and
// recover() finishes the move. A move that fails here undoes the ones made and throws
// TableError, or NotUndone naming what could not be put back.
void run(const QString& baseDir, const Plan& plan, const Steps& steps = {});

struct Recovery
{
    enum class Outcome { Nothing, Finished, Undone, Cleared };
    Outcome outcome = Outcome::Nothing;
    QString text; // the operator's words, Russian first; empty for Nothing
};

// What a run cut off left in `baseDir`: a journal is carried out to the end (or its undoing,
// when the undoing was under way), and the staging folders of runs cut off before their
// journal are removed. Only with the base's lock held (BaseLock): nothing else works on it.
// Throws TableError when files cannot be moved either way.
Recovery recover(const QString& baseDir);

// Whether recover() has anything to do in `baseDir` (reads the folder's names only).
bool pending(const QString& baseDir);

// Hidden folders of the base that whole-base work is staged in; none outlives its run.
bool isStagingName(const QString& name);

} // namespace orvex::BaseSwap
