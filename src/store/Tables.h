#pragma once

#include "Session.h"
#include "Table.h"

#include <QString>

namespace orvex {

// The program's tables under the one session "OTSession", configured for the data folder.
// Opening them is FormCreate's work; closing them FormClose's.
class Tables
{
public:
    explicit Tables(const QString& baseDir);

    // The session and the six tables in their order. The first failure throws, with a text for
    // the operator: what is wrong, which file, what to do, and the table layer's own words.
    void openAll();
    // After openAll: what the operator must hear once when some tables cannot be written (the
    // file, its folder or a companion write-protected), or empty.
    QString readOnlyNotice() const;
    // The tables FormClose closes, in its order (the comment table goes with the window).
    void closeAtFormClose();
    // Closes the tables at the end whatever fails, dropping unposted edits (a failed close).
    void abandonAtFormClose();

    Session OTSession;
    Table TableCar;
    Table TableInj;
    Table TableComment;
    Table TableEt;
    Table TableKl;
    Table TableWork; // the etalon table of an import source, opened only by an import
    Table TableOrvex;

private:
    QString m_baseDir;
};

} // namespace orvex
