#pragma once

#include <QString>

namespace orvex {

// Numbers in the verdict's words: a decimal comma, trailing zeros dropped («2,1», «11», «0,85»).
QString decimalText(double value, int maxDecimals = 2);
// A share in per cent, whole from 10 up, to a tenth below («12», «7,5»).
QString percentText(double percent);
// «11–17 Ом» for a window.
QString windowText(double from, double to, const QString& unit);

// The Russian plural form of a count: one (1, 21, 101), few (2–4, 22–24) or many.
enum class PluralForm { One, Few, Many };
PluralForm pluralForm(int n);

} // namespace orvex
