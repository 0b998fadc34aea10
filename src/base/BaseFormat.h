#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

class Engine;
struct TableDef;

// The base format (Schema::Format) each table carries: a file in its `PRAGMA user_version`, a
// server table in its comment "orvex-format N" (written by tableStatements and by upgrade). A
// table without a mark was made by the first version: format 1. The mark goes with the table
// into every copy (the online backup, orvex-base-copy, a dump), so a restored or copied base is
// judged by what it holds.
namespace BaseFormat {

struct Found
{
    int oldest = 0; // 0: no table there
    int newest = 0;
    // Whether it is to be upgraded (an earlier format) or refused (a later one).
    bool earlier() const;
    bool later() const;
};

// The formats of the tables a base holds, found by reading it only. Throws TableError when a
// server cannot be reached.
// `server`: a connection to the server base the caller holds already (else one is made).
Found read(const QString& location, Engine* server = nullptr);
// A table file's format, or 0 when it is not there or cannot be read as one.
int ofFile(const QString& path);
// Whether a table of `format` may lack this table or this field: it came later.
bool absentIn(const TableDef& def, int format);
bool absentIn(const TableDef& def, const QString& field, int format);

// The refusal of a base a later version of the program made, in the operator's words.
QString laterText(const QString& location, const Found& found);

// Brings a base of an earlier format to this program's: the tables and fields it lacks are
// added empty, and every table is marked. A folder: each file in a transaction of its own, a
// new table made aside and renamed into place; a server: one transaction, by the role that
// owns the tables. What a cut-off run left is finished by the next. Throws TableError with the
// operator's text, the base then as it was (a server's), or with some files of the folder done
// and still readable by this program.
void upgrade(const QString& location);

} // namespace BaseFormat

} // namespace orvex
