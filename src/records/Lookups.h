#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

class Table;

// The lists of cars, injectors and comments: what their menus offer, what a stored record adds
// to them and what a comment selection gives. No widgets here.
namespace Lookups {

// The entries of a lookup table in its record order, each exactly as stored (not trimmed);
// values shorter than 2 characters get no entry. Moves the table's cursor.
QStringList menuEntries(Table& lookup, const QString& field);

// The value a stored record adds to a list: without leading and trailing blanks, and only when
// it has more than 2 characters; otherwise empty.
QString growthValue(const QString& raw);

// Adds `value` under `field` unless the key is already there; true when the value is new to this
// copy's list: stored now, by this call or by another writer since the list was read (a menu
// then appends it, once). Adding what another writer stored meanwhile is no error.
bool addIfNew(Table& lookup, const QString& field, const QString& value);

// A memo selection as a comment entry: at most its first 239 characters, then without leading
// and trailing blanks, line breaks and control characters.
QString commentSelection(const QString& selected);

// After a record of `posted` is stored: its `field` (Car or Injector), trimmed and three
// characters or more, joins `lookup` when new. Returns the value added, or nothing; nothing
// either when the list's table is not open (it did not open at start-up).
QString growFrom(Table& posted, Table& lookup, const QString& field);

// Deletes the record with key `value`; false when there is none.
bool deleteKey(Table& lookup, const QString& value);

} // namespace Lookups

} // namespace orvex
