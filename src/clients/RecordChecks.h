#pragma once

#include "verdict/VerdictInput.h"

#include <QString>

namespace orvex {

class Table;

// What the operator says of a client's injectors beside the measurements: their type (InjType,
// 0 unknown: the etalon's type is used) and what was judged by eye per injector, Leak_k
// («Подтекание») and Spray_k («Факел»). Each is stored as its own field alone, as a flow cell.
namespace RecordChecks {

enum class Eye { Leak, Spray };

// "Leak_3", "Spray_3".
QString eyeField(Eye eye, int injector);

// As stored; anything out of range reads as unknown / not checked.
InjectorType injectorType(Table& clients);
EyeCheck eyeCheck(Table& clients, Eye eye, int injector);

// Stores the one field when it differs from the record's: edit, assign, post, so another
// station's newer value of any other field is never written over. Whether anything was posted.
bool storeInjectorType(Table& clients, InjectorType type);
bool storeEyeCheck(Table& clients, Eye eye, int injector, EyeCheck check);

} // namespace RecordChecks

} // namespace orvex
