/*
 * Turns the display's 8-bit codes into Unicode characters. map() settles a code by its range and
 * makeTable() runs it over all 256 codes at compile time, so the two public functions just index
 * Table, and an 8-bit code cannot fall outside it.
 */
#include "device/LcdCharset.h"

#include <array>

namespace orvex {

namespace {

// The display's own Cyrillic letters, in the order its character generator holds them.
constexpr char16_t DisplayLetters[] = u"БГЁЖЗИЙЛПУФЧШЬЫЭЮЯбвгёжзийклмнптчшъыьэюяДЦЩдфцщ";
static_assert(sizeof(DisplayLetters) / sizeof(char16_t) == 47 + 1);

// Windows-1251 for 0xC8 ... 0xFF: upper-case letters at 0xC0 ... 0xDF, lower-case after them.
constexpr char16_t cp1251(std::uint8_t code)
{
    return code < 0xE0 ? char16_t(u'А' + (code - 0xC0)) : char16_t(u'а' + (code - 0xE0));
}

constexpr char16_t map(std::uint8_t code)
{
    if (code <= 0x05)
        return u'-';
    if (code <= 0x21)
        return u' ';
    if (code <= 0x7F)
        return char16_t(code);
    if (code <= 0x9F)
        return u' ';
    if (code <= 0xAF)
        return DisplayLetters[code & 0x0F];
    if (code <= 0xBF)
        return DisplayLetters[16 + (code & 0x0F)];
    if (code <= 0xC7)
        return DisplayLetters[32 + (code & 0x0F)];
    if (code <= 0xDF)
        return cp1251(code);
    // Codes 0xE0 ... 0xE6 take the last seven letters: 0xE6 gives index 40 + 6 = 46, the final one
    // before the terminator.
    if (code <= 0xE6)
        return DisplayLetters[40 + (code & 0x0F)];
    return cp1251(code);
}

constexpr std::array<char16_t, 256> makeTable()
{
    std::array<char16_t, 256> t {};
    for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = map(std::uint8_t(i));
    return t;
}

constexpr auto Table = makeTable();

} // namespace

QChar LcdCharset(std::uint8_t code)
{
    return QChar(Table[code]);
}

QString decodeLcdLine(const std::uint8_t* codes)
{
    // The characters start uninitialized because the loop writes all 16; `codes` must hold 16
    // readable bytes.
    QString line(16, Qt::Uninitialized);
    QChar* out = line.data();
    for (int i = 0; i < 16; ++i)
        out[i] = QChar(Table[codes[i]]);
    return line;
}

} // namespace orvex
