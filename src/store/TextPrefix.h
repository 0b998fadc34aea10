#pragma once

#include <QString>

namespace orvex {

// The beginning of a stored text, read without the rest; `cut` tells that more is stored.
struct TextPrefix
{
    QString text;
    bool cut = false;
    qint64 storedBytes = 0; // its size in the file when read from there; 0 for a row in memory
};

// Grid rows carry texts cut at this many characters.
constexpr int GridTextChars = 256;

} // namespace orvex
