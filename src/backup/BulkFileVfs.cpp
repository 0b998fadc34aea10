/*
 * Puts a write buffer between SQLite and the default file system. Each open file owns one buffer
 * holding a single unbroken run of bytes and the offset where it starts; writes that continue the
 * run are gathered, and other writes send it out first. Calls that depend on the file's contents
 * or size flush before they reach the real file, and a failed flush is returned in their place.
 * The file system itself is set up once, by the first bulkFileVfs() call, and hands the rest of
 * its work to the real one.
 */
#include "backup/BulkFileVfs.h"

#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <vector>

namespace orvex {

namespace {

// The real file system writes at most 128 KiB less one byte per call (a longer write is taken
// as a full disk), so the steps are 64 KiB: sixteen pages of 4 KiB each.
constexpr sqlite3_int64 BufferBytes = sqlite3_int64(64) << 10;

// The wrapped file: ours first, the real file system's right after it in the same block.
struct BulkFile
{
    // Must stay the first member: SQLite knows the file by a sqlite3_file pointer, and bulk()
    // casts that same address back.
    sqlite3_file base;
    // A pointer, because SQLite supplies raw memory of szOsFile bytes and runs no constructor on
    // it; bulkOpen() creates the vector and bulkClose() deletes it.
    std::vector<char>* buffer;
    sqlite3_int64 start; // file offset of buffer[0]
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs* realVfs = nullptr;

BulkFile* bulk(sqlite3_file* f)
{
    return reinterpret_cast<BulkFile*>(f);
}

int flush(BulkFile* f)
{
    if (f->buffer->empty())
        return SQLITE_OK;
    const int rc = f->real()->pMethods->xWrite(
        f->real(), f->buffer->data(), int(f->buffer->size()), f->start);
    // Emptied whether or not the write succeeded: the error goes back through the call that caused
    // the flush, and the same bytes are not tried again.
    f->buffer->clear();
    return rc;
}

int bulkClose(sqlite3_file* file)
{
    BulkFile* f = bulk(file);
    const int rc = flush(f);
    // The real file is closed and the buffer freed even when the last flush failed; that earlier
    // error is then the one returned.
    const int closed = f->real()->pMethods ? f->real()->pMethods->xClose(f->real()) : SQLITE_OK;
    delete f->buffer;
    f->buffer = nullptr;
    return rc != SQLITE_OK ? rc : closed;
}

int bulkRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    BulkFile* f = bulk(file);
    // The whole buffer goes out without a check for overlap, so the real file alone can answer the
    // read.
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real()->pMethods->xRead(f->real(), data, amount, offset);
}

int bulkWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    BulkFile* f = bulk(file);
    std::vector<char>& b = *f->buffer;
    const bool follows = !b.empty() && offset == f->start + sqlite3_int64(b.size());
    // With 4096-byte pages from offset 0, the sixteenth brings the buffer to exactly 65536 bytes
    // and still fits. The seventeenth would make 69632, so the sixteen go out in one write and the
    // buffer starts again at 65536. A gap or a step back also flushes first, which keeps
    // overlapping writes in the order SQLite made them.
    if (!follows || sqlite3_int64(b.size()) + amount > BufferBytes) {
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
        // A write this large always enters this branch, since it cannot fit behind buffered bytes.
        // The buffer is empty by now, so going straight to the real file overtakes nothing.
        if (amount >= BufferBytes)
            return f->real()->pMethods->xWrite(f->real(), data, amount, offset);
        f->start = offset;
    }
    const char* bytes = static_cast<const char*>(data);
    b.insert(b.end(), bytes, bytes + amount);
    return SQLITE_OK;
}

int bulkTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    BulkFile* f = bulk(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real()->pMethods->xTruncate(f->real(), size);
}

int bulkSync(sqlite3_file* file, int flags)
{
    BulkFile* f = bulk(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real()->pMethods->xSync(f->real(), flags);
}

int bulkFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    BulkFile* f = bulk(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real()->pMethods->xFileSize(f->real(), size);
}

int bulkLock(sqlite3_file* file, int level)
{
    return bulk(file)->real()->pMethods->xLock(bulk(file)->real(), level);
}

int bulkUnlock(sqlite3_file* file, int level)
{
    BulkFile* f = bulk(file);
    // The bytes must be in the file before the lock is lowered, as another connection may read it
    // from then on.
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real()->pMethods->xUnlock(f->real(), level);
}

int bulkCheckReservedLock(sqlite3_file* file, int* out)
{
    return bulk(file)->real()->pMethods->xCheckReservedLock(bulk(file)->real(), out);
}

int bulkFileControl(sqlite3_file* file, int op, void* arg)
{
    BulkFile* f = bulk(file);
    // Some file controls act on the file or its size, so the real file must be up to date when it
    // gets them.
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real()->pMethods->xFileControl(f->real(), op, arg);
}

int bulkSectorSize(sqlite3_file* file)
{
    return bulk(file)->real()->pMethods->xSectorSize(bulk(file)->real());
}

int bulkDeviceCharacteristics(sqlite3_file* file)
{
    return bulk(file)->real()->pMethods->xDeviceCharacteristics(bulk(file)->real());
}

// Version 1 methods only: no shared memory (the copy is never in WAL use while written) and no
// memory mapping of a file being written.
const sqlite3_io_methods bulkMethods = {
    1,
    bulkClose,
    bulkRead,
    bulkWrite,
    bulkTruncate,
    bulkSync,
    bulkFileSize,
    bulkLock,
    bulkUnlock,
    bulkCheckReservedLock,
    bulkFileControl,
    bulkSectorSize,
    bulkDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int bulkOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    BulkFile* f = bulk(file);
    f->buffer = nullptr;
    // Zeroed so that after a failed open a set pMethods can only come from the real xOpen, which
    // is how the code below tells whether there is something to close.
    std::memset(f->real(), 0, std::size_t(realVfs->szOsFile));
    const int rc = realVfs->xOpen(realVfs, name, f->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite calls xClose only when pMethods is set; the real file closes itself then.
        f->base.pMethods = nullptr;
        if (f->real()->pMethods)
            f->real()->pMethods->xClose(f->real());
        return rc;
    }
    // Made only after the real open succeeded, so the failure path has no buffer to free. The
    // reserved size lets appends up to the limit go without reallocation.
    f->buffer = new std::vector<char>();
    f->buffer->reserve(std::size_t(BufferBytes));
    f->start = 0;
    f->base.pMethods = &bulkMethods;
    return SQLITE_OK;
}

// Static, because SQLite keeps the pointer it is registered with.
sqlite3_vfs bulkVfs;

} // namespace

const char* bulkFileVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        realVfs = sqlite3_vfs_find(nullptr);
        bulkVfs = *realVfs;
        // The struct copy also brought over the real file system's later methods; version 1 keeps
        // SQLite from calling them with this object.
        bulkVfs.iVersion = 1;
        // Room for both parts of the block: ours, and the real file's behind it, where real()
        // looks for it.
        bulkVfs.szOsFile = int(sizeof(BulkFile)) + realVfs->szOsFile;
        bulkVfs.zName = "orvex-bulk";
        bulkVfs.pNext = nullptr;
        bulkVfs.pAppData = nullptr;
        bulkVfs.xOpen = bulkOpen;
        // This and the methods below pass realVfs on, not the object they were called with, since
        // the real methods may rely on their own pAppData, which is null here.
        bulkVfs.xDelete = [](sqlite3_vfs*, const char* n, int sync) {
            return realVfs->xDelete(realVfs, n, sync);
        };
        bulkVfs.xAccess = [](sqlite3_vfs*, const char* n, int flags, int* out) {
            return realVfs->xAccess(realVfs, n, flags, out);
        };
        bulkVfs.xFullPathname = [](sqlite3_vfs*, const char* n, int size, char* out) {
            return realVfs->xFullPathname(realVfs, n, size, out);
        };
        bulkVfs.xDlOpen = [](sqlite3_vfs*, const char* n) { return realVfs->xDlOpen(realVfs, n); };
        bulkVfs.xDlError
            = [](sqlite3_vfs*, int size, char* out) { realVfs->xDlError(realVfs, size, out); };
        bulkVfs.xDlSym
            = [](sqlite3_vfs*, void* h, const char* s) { return realVfs->xDlSym(realVfs, h, s); };
        bulkVfs.xDlClose = [](sqlite3_vfs*, void* h) { realVfs->xDlClose(realVfs, h); };
        bulkVfs.xRandomness
            = [](sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); };
        bulkVfs.xSleep = [](sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); };
        bulkVfs.xCurrentTime
            = [](sqlite3_vfs*, double* t) { return realVfs->xCurrentTime(realVfs, t); };
        bulkVfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) {
            return realVfs->xGetLastError(realVfs, n, out);
        };
        sqlite3_vfs_register(&bulkVfs, 0);
    });
    return bulkVfs.zName;
}

} // namespace orvex
