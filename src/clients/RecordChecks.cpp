/*
 * Reads and writes the injector type and the eye checks of the current client record as integer
 * codes. A read fetches the code through codeOf and turns it into an enum value; a store first
 * reads the present value the same way, then hands both codes to storeCode, which posts one field
 * or nothing.
 */
#include "clients/RecordChecks.h"

#include "store/Field.h"
#include "store/Table.h"

namespace orvex::RecordChecks {

namespace {

const QString InjTypeField = QStringLiteral("InjType");

EyeCheck eyeFromCode(int code)
{
    return code == int(EyeCheck::Good) || code == int(EyeCheck::Fault) ? EyeCheck(code)
                                                                       : EyeCheck::NotChecked;
}

// One field alone, posted only when it changes.
bool storeCode(Table& clients, const QString& field, int stored, int code)
{
    if (stored == code)
        return false;
    clients.Edit();
    clients.FieldByName(field).setAsInteger(code);
    clients.Post();
    return true;
}

// A base of an earlier version that could not be upgraded (read-only) has no such field: none.
int codeOf(Table& clients, const QString& name)
{
    const Field* field = clients.findField(name);
    return field ? field->AsInteger() : 0;
}

} // namespace

QString eyeField(Eye eye, int injector)
{
    return (eye == Eye::Leak ? QStringLiteral("Leak_") : QStringLiteral("Spray_"))
        + QString::number(injector);
}

InjectorType injectorType(Table& clients)
{
    return injectorTypeFromCode(codeOf(clients, InjTypeField));
}

EyeCheck eyeCheck(Table& clients, Eye eye, int injector)
{
    return eyeFromCode(codeOf(clients, eyeField(eye, injector)));
}

bool storeInjectorType(Table& clients, InjectorType type)
{
    return storeCode(clients, InjTypeField, int(injectorType(clients)), int(type));
}

bool storeEyeCheck(Table& clients, Eye eye, int injector, EyeCheck check)
{
    // The number becomes part of the field name, so 0 is refused before a name such as Spray_0 is
    // built.
    if (injector < 1 || injector > VerdictInjectors)
        return false;
    // The stored side is compared as read: a code outside the known ones counts as NotChecked, so
    // storing NotChecked over it posts nothing.
    return storeCode(
        clients, eyeField(eye, injector), int(eyeCheck(clients, eye, injector)), int(check));
}

} // namespace orvex::RecordChecks
