#pragma once

#include "measure/Series.h"

#include <array>

namespace orvex {

class Table;

// The seven curve colours of the settings row (Color1..Color6, then ColorEt), as every chart
// that draws client, live or etalon curves must take them. A row that was never given colours
// (no row, or all seven fields 0 or empty, as a fresh or an old base has) gives the base colours
// of the "Базовые цвета" button; so does a single field without a value. Otherwise a stored 0 is
// the black the operator picked.
std::array<ColourNumber, 7> curveColours(Table& settings);

} // namespace orvex
