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

// What ends each record's key where the keys are kept one after another in memory. It is no
// character the operator can type: a query holding it (pasted) finds nothing.
inline constexpr char16_t KeyEnd = 0x01;

// The text as it would have come out had it been typed on the same keys with the other layout
// switched on (ЙЦУКЕН and QWERTY, every key, with and without Shift): first every character of
// the Latin layout made Russian, then every character of the Russian layout made Latin, each
// left out when it changes nothing. «f297dc174» gives «а297вс174», «Ищыср» gives "Bosch".
QStringList otherLayouts(QStringView text);
// Whether a plate key holds only what a Russian plate is written with (digits and the twelve
// look-alike letters): one that holds another letter was likely typed on the other layout.
bool plateAlphabet(QStringView plateKey);

} // namespace SearchKeys

} // namespace orvex
