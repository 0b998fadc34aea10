#pragma once

#include <QString>

namespace orvex {

// The operator's words for a failed file operation (errno `code`), the system's own after them:
// a full disk, missing rights and a read-only disk are named as such.
QString systemErrorText(int code);

} // namespace orvex
