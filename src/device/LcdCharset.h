#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace orvex {

// Maps one code of the stand's 16x2 display to the character it shows.
QChar LcdCharset(std::uint8_t code);

// Maps a display line of 16 codes; the result always has 16 characters.
QString decodeLcdLine(const std::uint8_t* codes);

} // namespace orvex
