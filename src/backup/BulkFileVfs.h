#pragma once

namespace orvex {

// The name of a SQLite file system for files written from start to end once, like a backup's
// copy: it gathers neighbouring page writes into large ones (a 1 GB table in 17,000 calls
// instead of a quarter of a million), and flushes them before any read, size, truncate,
// sync or close, so SQLite sees exactly what it wrote. Registered on first use; never the
// default.
const char* bulkFileVfs();

} // namespace orvex
