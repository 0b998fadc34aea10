#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace orvex {

class Tables;

// Appending the etalons of another installation's etalon table to TableEt, without boxes or
// questions: the menu command and orvex-import-etalons share it.
namespace EtalonImport {

enum class Format {
    Missing, // no file there
    Sqlite, // another installation of this terminal
    Paradox, // an older installation's table (.db with its .mb)
    Unknown,
};

// By the file's first bytes, not its name.
Format detect(const QString& path);

// One import source on the session of `tables`, read from a private copy taken while the source
// stood still (SourceSnapshot): nothing is written beside the source, and a source that another
// program writes meanwhile is read as one state or refused. The SQLite form is TableWork on the
// copy; the Paradox form is read and checked whole by open(). Either way open() checks every
// record's texts against TextLimits and InjType for a number before anything is appended.
// TableWork is closed before open() and by close() whatever happened, and by the destructor:
// a failed import never leaves it open to block the next one.
class ImportSource
{
public:
    explicit ImportSource(Tables& tables);
    ~ImportSource();
    ImportSource(const ImportSource&) = delete;
    ImportSource& operator=(const ImportSource&) = delete;

    // Opens the file and returns its record count; throws TableError with the operator's text
    // (Russian, the table layer's words after it) for a missing, damaged or unknown file, a
    // Paradox table of another structure, a record with a text over its limit or an InjType
    // that is not a number, and a source that kept changing while it was copied.
    int open(const QString& path);
    bool isOpen() const;
    Format format() const { return m_format; }
    int recordCount() const;
    // Inserts a new etalon, gives every field but Nr the value of the source field of the same
    // name in record `index` (0-based), and posts it. A field missing from the source, or a
    // source with more fields than the etalon table, throws TableError; the half-copied etalon
    // then stays open but held, so the next command drops it instead of storing it. A record
    // that cannot be read throws before anything is inserted. A record that would store what
    // an etalon of the base stores already (KnownEtalons: every field but Nr the same, curves
    // and photo too), also one appended before in this import, is dropped instead: false.
    bool appendRecord(int index);
    // Records stored by appendRecord since open(), also one whose Post stored it and then
    // failed (in an after-post handler).
    int posted() const { return m_posted; }
    // Records left out since open() because the base held them already.
    int skipped() const { return m_skipped; }
    void close();

private:
    struct Private;
    Tables& m_tables;
    Format m_format = Format::Missing;
    int m_posted = 0;
    int m_skipped = 0;
    std::unique_ptr<Private> d;
};

// Called after each record with the number appended or skipped so far and the count;
// returning false stops the import there (the records posted stay).
using Progress = std::function<bool(int done, int total)>;

// Opens `path`, appends every record the base does not hold yet and closes the source; returns
// how many were appended. Throws TableError as open() and appendRecord() do; the records posted
// before a failure stay, and `posted` and `skipped`, when given, hold how many were stored and
// how many left out as already there, whether it returns or throws.
int importAll(Tables& tables, const QString& path, const Progress& progress = {},
    int* posted = nullptr, int* skipped = nullptr);

// What an import did, as the terminal and orvex-import-etalons say it: «добавлено 3, уже были 20».
QString outcomeText(int appended, int skipped);

} // namespace EtalonImport
} // namespace orvex
