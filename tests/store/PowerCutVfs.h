#pragma once

#include <QString>

#include <memory>

// A SQLite VFS over the real default one that keeps what is written to a database, its
// journal or its WAL in memory until the file is synced, the way a disk cache does, so that a
// test can cut the power: whatever was not synced is lost. While it lives it is the default
// VFS, so every connection opened meanwhile (the Qt driver's too, when it uses the system
// SQLite) goes through it. The shared-memory index passes through: it is not durable state.
class PowerCutVfs
{
public:
    PowerCutVfs();
    // Restores the real default. Connections opened through this VFS must be closed first.
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    // Drops every unsynced write; from then on writes, truncations, syncs and deletions are
    // accepted and ignored, so the connections can be closed without touching the files.
    void cut();
    // Cuts just before the n-th next write, truncation or sync (n >= 1).
    void cutAtOperation(int n);
    bool isCut() const;
    // Writes, truncations and syncs of durable files so far.
    int operations() const;
    // Writes that reached files whose name ends with suffix: shows the shim is in the path.
    int writes(const QString& fileSuffix) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
