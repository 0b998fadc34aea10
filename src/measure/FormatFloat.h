#pragma once

#include <QLocale>
#include <QString>

namespace orvex {

// Formats a number by a picture such as "#,##0.00;(#,##0.00)", as chart marks and axis labels
// are written:
// - `0` shows a digit or a zero, `#` a digit or nothing; integer digits beyond the placeholders
//   are all shown; trailing fraction zeros are dropped down to the last `0` placeholder.
// - the first `.` places the locale's decimal separator (shown only when fraction digits
//   follow); further ones are ignored.
// - a `,` before the decimal point groups the integer digits in threes with the locale's group
//   separator; no `,` is shown.
// - `;` separates sections for positive, negative and zero values. The negative section shows
//   the value without its sign; without a negative section the positive one is used with a
//   leading minus. A value that rounds to zero uses the zero section, or the positive one
//   without a sign when there is none.
// - text in "..." or '...' and every other character (`%` included: nothing is scaled) is
//   copied as it stands.
// Rounding is half away from zero on the 15-significant-digit decimal form of the value.
// An empty format (or an empty chosen section) gives the shortest general form.
QString FormatFloat(const QString& format, double value, const QLocale& locale = QLocale());

} // namespace orvex
