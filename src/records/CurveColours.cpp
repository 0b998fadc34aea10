/*
 * Starts from the base colours and overlays the row's values in two passes, the first only
 * deciding whether any colour was chosen.
 */
#include "records/CurveColours.h"

#include "base/CreateBase.h"
#include "store/Field.h"
#include "store/Table.h"

namespace orvex {

std::array<ColourNumber, 7> curveColours(Table& settings)
{
    std::array<ColourNumber, 7> colours {};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = ColourNumber(BaseColours[i].number);
    // A row still being inserted counts even while recordCount() is 0.
    const bool row = settings.isActive()
        && (settings.recordCount() > 0 || settings.state() == Table::State::Insert);
    if (!row)
        return colours;
    std::array<Field*, 7> fields {};
    bool anyChosen = false;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        fields[i] = settings.findField(QLatin1String(BaseColours[i].field));
        anyChosen = anyChosen || (fields[i] && !fields[i]->isNull() && fields[i]->AsInteger() != 0);
    }
    if (!anyChosen)
        return colours;
    // Stored 0, 255 and five NULLs give black, 255 and five base colours; the mask turns -1 into
    // 0xFFFFFF.
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (fields[i] && !fields[i]->isNull())
            colours[i] = ColourNumber(fields[i]->AsInteger()) & 0xFFFFFFu;
    return colours;
}

} // namespace orvex
