#pragma once

#include <QString>

namespace orvex {

// A menu caption that shows its text as stored: '&' would otherwise become a mnemonic.
inline QString literalCaption(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace orvex
