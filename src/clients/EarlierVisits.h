#pragma once

#include <QString>

namespace orvex {

// The client tab's words for a car's earlier visits.
namespace EarlierVisits {

// "визит", "визита" or "визитов" after a count, as Russian wants it (1, 21: визит; 2–4, 22–24:
// визита; 0, 5–20, 25–30: визитов).
QString visitWord(int count);
// "Ранее: 3 визита"; empty for no visits.
QString caption(int count);

} // namespace EarlierVisits

} // namespace orvex
