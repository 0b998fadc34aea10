#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvex {

// The forms in which client records are compared when the operator looks for them. Each key
// has its C++ form (for what the operator types) and its SQL form (for what the base holds),
// both made from the same letter table, so the two never disagree.
namespace SearchKeys {

// A registration number as typed on either keyboard layout: blanks dropped, letters in upper
// case, and the Cyrillic letters that look like Latin ones on a plate (А В Е К М Н О Р С Т У Х)
// written as those Latin letters: "a123bc", «А123ВС» and "а 123 вс" all give "A123BC".
// Only Latin and Russian letters change case; every other character stays as it is.
QString plate(QStringView text);
// A text to find words in: Latin and Russian letters in lower case, Ё as Е.
QString words(QStringView text);

// The same keys in SQL, with built-in functions only (replace), so that any SQLite computes
// them, whatever it was built with. SQLite's parser takes only so many nested calls, so a key
// is a few steps: each step is an expression over `operand` (a column), and the key is the
// operand with the steps applied in order (operand := step 1, operand := step 2, ...).
QStringList plateSqlSteps(const QString& operand);
QStringList wordsSqlSteps(const QString& operand);

} // namespace SearchKeys

} // namespace orvex
