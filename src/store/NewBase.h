#pragma once

#include "store/TableError.h"

#include <array>

namespace orvex {

// What a new base holds and why its creation refuses, the same whichever engine makes it.

// A curve colour of the settings table and its first value, a colour number
// (red + 256 * green + 65536 * blue).
struct BaseColour
{
    const char* field;
    int number;
};

// The colours a new base starts with and the settings' "Base colours" button restores, in the
// order they are written: the six channels, then the etalon.
inline constexpr std::array<BaseColour, 7> BaseColours {
    {{"Color1", 255}, {"Color2", 32768}, {"Color3", 16711680}, {"Color4", 65535},
        {"Color5", 12566272}, {"Color6", 8421504}, {"ColorEt", 0}}};

// Creating a base refused: a table of the base is there already (nothing was touched).
class TableExists : public TableError
{
public:
    using TableError::TableError;
};

} // namespace orvex
