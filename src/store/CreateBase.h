#pragma once

#include <QString>

namespace orvex {

// Creates the data folder (if needed) with the six tables, empty, in WAL mode. Refuses to
// touch a folder that already holds any of them.
void createBase(const QString& dir);

} // namespace orvex
