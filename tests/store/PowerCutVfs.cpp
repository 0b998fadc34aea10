/*
 * Wraps SQLite's default VFS so that a test can lose whatever was not synced. Writes and
 * truncations of durable files are queued in memory, reads see the real file with the queue laid
 * over it, and a sync replays the queue into the real file. A cut empties the queues and from then
 * on makes writes, truncations, syncs and deletions do nothing while still reporting success, so
 * SQLite runs on unaware. What the real files hold then is what a restart would find. Nothing here
 * takes a lock of its own around the shared state.
 */
#include "PowerCutVfs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One write or truncation the disk has not seen yet.
struct Op
{
    // For a truncation, offset is the new file size and data stays empty.
    bool truncate = false;
    sqlite3_int64 offset = 0;
    std::vector<char> data;
};

// Per file name, not per handle: like the OS cache, it is shared by every handle on the file
// and outlives them.
struct FileState
{
    // Kept in call order, since a later operation may cover or cut off an earlier one.
    std::vector<Op> pending;
    // Counts queued writes, including those a cut throws away later; truncations are not counted.
    int writes = 0;
};

// SQLite allocates this object as raw memory of szOsFile bytes, with the wrapped VFS's own file
// object directly behind it. base has to stay the first member, because SQLite's sqlite3_file
// pointer is cast to this type.
struct ShimFile
{
    sqlite3_file base;
    PowerCutVfs::Impl* vfs;
    FileState* state; // null for temporary files, which pass straight through
    sqlite3_file* real;
};

ShimFile* shim(sqlite3_file* f)
{
    return reinterpret_cast<ShimFile*>(f);
}

sqlite3_file* real(sqlite3_file* f)
{
    return shim(f)->real;
}

} // namespace

struct PowerCutVfs::Impl
{
    sqlite3_vfs vfs {};
    sqlite3_vfs* realVfs = nullptr;
    // Open handles keep pointers to the values. A std::map leaves them valid when entries are
    // added, and entries are never erased.
    std::map<std::string, FileState> files;
    bool cut = false;
    // Operations left until the cut; 0 means none is planned.
    int countdown = 0;
    int operations = 0;

    FileState* stateFor(const char* name) { return &files[name]; }

    void cutNow()
    {
        // Only the queues are emptied; the entries stay for the handles that point to them and for
        // the write counts.
        for (auto& [name, state] : files)
            state.pending.clear();
        cut = true;
    }

    // Called before every write, truncation and sync of a durable file; true when the
    // operation is to be dropped.
    bool dropped()
    {
        if (cut)
            return true;
        // The operation that triggers the cut is counted and dropped. With a countdown of 3, two
        // operations pass and the third is lost with everything still queued. Later ones are not
        // counted.
        ++operations;
        if (countdown > 0 && --countdown == 0)
            cutNow();
        return cut;
    }
};

namespace {

PowerCutVfs::Impl* implOf(sqlite3_vfs* vfs)
{
    return static_cast<PowerCutVfs::Impl*>(vfs->pAppData);
}

// Replays the queue on the real size: 4096 bytes, then a write of 4096 at 8192, gives 12288; a
// truncation to 4096 after that gives 4096 again.
sqlite3_int64 logicalSize(sqlite3_int64 size, const FileState& state)
{
    for (const Op& op : state.pending)
        size = op.truncate ? op.offset : std::max(size, op.offset + sqlite3_int64(op.data.size()));
    return size;
}

int xClose(sqlite3_file* f)
{
    // Unsynced writes stay in the file's state, as they stay in the cache after close().
    sqlite3_file* r = real(f);
    // pMethods is null when the wrapped file was never opened.
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* r = real(f);
    const int rc = r->pMethods->xRead(r, buffer, amount, offset);
    FileState* state = shim(f)->state;
    // A short read is not final here, as queued writes may supply the missing bytes. SQLite
    // requires the wrapped VFS to zero the part it could not read, so the overlay starts from
    // defined bytes.
    if (!state || (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ))
        return rc;
    sqlite3_int64 size = 0;
    if (const int sizeRc = r->pMethods->xFileSize(r, &size); sizeRc != SQLITE_OK)
        return sizeRc;
    char* out = static_cast<char*>(buffer);
    const sqlite3_int64 end = offset + amount;
    for (const Op& op : state->pending) {
        // Bytes past the new end are zeroed, not just left out: a later write beyond that end must
        // leave a gap of zeros, not old content.
        if (op.truncate) {
            if (op.offset < end)
                std::memset(out + std::max<sqlite3_int64>(op.offset - offset, 0), 0,
                    size_t(end - std::max(op.offset, offset)));
            size = op.offset;
            continue;
        }
        const sqlite3_int64 opEnd = op.offset + sqlite3_int64(op.data.size());
        // Only the overlap is copied. A read of 100 bytes at 50 and a write of 100 at 100 share
        // 100 to 150, which lands at byte 50 of the buffer.
        const sqlite3_int64 from = std::max(op.offset, offset);
        const sqlite3_int64 to = std::min(opEnd, end);
        if (from < to)
            std::memcpy(
                out + (from - offset), op.data.data() + (from - op.offset), size_t(to - from));
        size = std::max(size, opEnd);
    }
    // Judged by the size with the queue applied, so a read the disk alone could not satisfy may
    // still be complete.
    if (end <= size)
        return SQLITE_OK;
    const sqlite3_int64 valid = std::max<sqlite3_int64>(size - offset, 0);
    std::memset(out + valid, 0, size_t(amount - valid));
    return SQLITE_IOERR_SHORT_READ;
}

int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    ShimFile* s = shim(f);
    // Temporary files are neither queued nor counted as operations, but a cut stops them too.
    if (!s->state)
        return s->vfs->cut ? SQLITE_OK : s->real->pMethods->xWrite(s->real, buffer, amount, offset);
    if (s->vfs->dropped())
        return SQLITE_OK;
    const char* bytes = static_cast<const char*>(buffer);
    // The bytes are copied because SQLite's buffer is good only during the call.
    s->state->pending.push_back({false, offset, std::vector<char>(bytes, bytes + amount)});
    ++s->state->writes;
    return SQLITE_OK;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    ShimFile* s = shim(f);
    if (!s->state)
        return s->vfs->cut ? SQLITE_OK : s->real->pMethods->xTruncate(s->real, size);
    if (s->vfs->dropped())
        return SQLITE_OK;
    s->state->pending.push_back({true, size, {}});
    return SQLITE_OK;
}

int xSync(sqlite3_file* f, int flags)
{
    ShimFile* s = shim(f);
    sqlite3_file* r = s->real;
    if (!s->state)
        return s->vfs->cut ? SQLITE_OK : r->pMethods->xSync(r, flags);
    // Checked before the replay, so a cut that falls on a sync loses the data that sync was to
    // save.
    if (s->vfs->dropped())
        return SQLITE_OK;
    // Only this file's queue goes to disk; other files keep theirs, so a missing sync on one of
    // them shows after a cut. If an operation fails, the whole queue is kept and the next sync
    // replays it from the start.
    for (const Op& op : s->state->pending) {
        const int rc = op.truncate
            ? r->pMethods->xTruncate(r, op.offset)
            : r->pMethods->xWrite(r, op.data.data(), int(op.data.size()), op.offset);
        if (rc != SQLITE_OK)
            return rc;
    }
    s->state->pending.clear();
    return r->pMethods->xSync(r, flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* r = real(f);
    const int rc = r->pMethods->xFileSize(r, size);
    if (rc == SQLITE_OK && shim(f)->state)
        *size = logicalSize(*size, *shim(f)->state);
    return rc;
}

// Locks go straight to the real file, so connections still exclude each other as usual.
int xLock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
// Shared memory bypasses the queue and the cut; it is not durable storage.
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

// Version 2: shared memory, but no xFetch, so SQLite never maps a file and reads past us.
const sqlite3_io_methods kMethods = {2, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock,
    xUnlock, xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap,
    xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr};

// File kinds that must survive a power cut. Other files, such as temporary databases, get no
// state.
constexpr int kDurable
    = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    PowerCutVfs::Impl* impl = implOf(vfs);
    ShimFile* s = shim(file);
    s->vfs = impl;
    // The constructor's szOsFile reserves this space behind the shim.
    s->real = reinterpret_cast<sqlite3_file*>(s + 1);
    // With pMethods zeroed first, a non-null value after a failed open means that the wrapped VFS
    // set it and expects a close.
    std::memset(s->real, 0, size_t(impl->realVfs->szOsFile));
    const int rc = impl->realVfs->xOpen(impl->realVfs, name, s->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (s->real->pMethods)
            s->real->pMethods->xClose(s->real);
        // SQLite calls xClose even after a failed open if pMethods is set; the real file is
        // already closed, so null prevents a second close.
        s->base.pMethods = nullptr;
        return rc;
    }
    s->state = name && (flags & kDurable) ? impl->stateFor(name) : nullptr;
    s->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    PowerCutVfs::Impl* impl = implOf(vfs);
    // Without power, a file is not deleted either.
    if (impl->cut)
        return SQLITE_OK;
    // The queue belongs to the name, so without this a new file of the same name would inherit the
    // deleted file's bytes. The deletion itself is immediate, not queued.
    impl->stateFor(name)->pending.clear();
    return impl->realVfs->xDelete(impl->realVfs, name, syncDir);
}

// The real VFS must be passed to its own methods, since it may read its private data from that
// argument.
sqlite3_vfs* realOf(sqlite3_vfs* vfs)
{
    return implOf(vfs)->realVfs;
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return realOf(vfs)->xAccess(realOf(vfs), name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return realOf(vfs)->xFullPathname(realOf(vfs), name, size, out);
}
void* xDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return realOf(vfs)->xDlOpen(realOf(vfs), name);
}
void xDlError(sqlite3_vfs* vfs, int size, char* out)
{
    realOf(vfs)->xDlError(realOf(vfs), size, out);
}
void (*xDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return realOf(vfs)->xDlSym(realOf(vfs), handle, symbol);
}
void xDlClose(sqlite3_vfs* vfs, void* handle)
{
    realOf(vfs)->xDlClose(realOf(vfs), handle);
}
int xRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return realOf(vfs)->xRandomness(realOf(vfs), size, out);
}
int xSleep(sqlite3_vfs* vfs, int microseconds)
{
    return realOf(vfs)->xSleep(realOf(vfs), microseconds);
}
int xCurrentTime(sqlite3_vfs* vfs, double* out)
{
    return realOf(vfs)->xCurrentTime(realOf(vfs), out);
}
int xGetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return realOf(vfs)->xGetLastError(realOf(vfs), size, out);
}
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return realOf(vfs)->xCurrentTimeInt64(realOf(vfs), out);
}

} // namespace

PowerCutVfs::PowerCutVfs()
    : m_impl(std::make_unique<Impl>())
{
    sqlite3_vfs* realVfs = sqlite3_vfs_find(nullptr);
    // Version 2 is where xCurrentTimeInt64 was added, which is forwarded here.
    if (!realVfs || realVfs->iVersion < 2)
        throw std::runtime_error("no default SQLite VFS to wrap");
    m_impl->realVfs = realVfs;
    sqlite3_vfs& v = m_impl->vfs;
    v.iVersion = 2;
    v.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    v.mxPathname = realVfs->mxPathname;
    v.zName = "powercut";
    v.pAppData = m_impl.get();
    v.xOpen = xOpen;
    v.xDelete = xDelete;
    v.xAccess = xAccess;
    v.xFullPathname = xFullPathname;
    v.xDlOpen = xDlOpen;
    v.xDlError = xDlError;
    v.xDlSym = xDlSym;
    v.xDlClose = xDlClose;
    v.xRandomness = xRandomness;
    v.xSleep = xSleep;
    v.xCurrentTime = xCurrentTime;
    v.xGetLastError = xGetLastError;
    v.xCurrentTimeInt64 = xCurrentTimeInt64;
    // Registered as the default, so connections opened from now on use it without naming it.
    if (sqlite3_vfs_register(&v, 1) != SQLITE_OK)
        throw std::runtime_error("cannot register the power-cut VFS");
}

PowerCutVfs::~PowerCutVfs()
{
    // The old default is restored before ours goes. Connections opened through the shim must be
    // closed by then, as their files point into m_impl.
    sqlite3_vfs_register(m_impl->realVfs, 1);
    sqlite3_vfs_unregister(&m_impl->vfs);
}

void PowerCutVfs::cut()
{
    m_impl->cutNow();
}

// Counts from this call, not from the start: 1 cuts at the next operation, and 0 cancels a planned
// cut.
void PowerCutVfs::cutAtOperation(int n)
{
    m_impl->countdown = n;
}

bool PowerCutVfs::isCut() const
{
    return m_impl->cut;
}

int PowerCutVfs::operations() const
{
    return m_impl->operations;
}

int PowerCutVfs::writes(const QString& fileSuffix) const
{
    const std::string suffix = fileSuffix.toStdString();
    int count = 0;
    // Compares the end of the name, so "-wal" adds up every WAL file while ".db" leaves "x.db-wal"
    // out. An empty suffix matches every file.
    for (const auto& [name, state] : m_impl->files)
        if (name.size() >= suffix.size()
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            count += state.writes;
    return count;
}
