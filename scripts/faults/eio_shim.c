/* LD_PRELOAD shim for by-hand fault injection: read(), pread(), pread64()
 * and __read_chk() fail with EIO on files whose path contains the text in
 * ORVEX_EIO_PATH, once ORVEX_EIO_AFTER bytes (default 0) have been read from
 * such files in total. It stands in for a disk that goes bad part-way, which
 * cannot be produced on demand otherwise.
 *
 * Built by scripts/fault-injection.sh:
 *   gcc -shared -fPIC -O2 -o eio_shim.so eio_shim.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*read_fn)(int, void *, size_t);
typedef ssize_t (*pread_fn)(int, void *, size_t, off_t);
typedef ssize_t (*pread64_fn)(int, void *, size_t, off64_t);
typedef ssize_t (*read_chk_fn)(int, void *, size_t, size_t);

/* Bytes read so far from matching files, over all of them and all threads:
 * the trigger is "the disk fails after N bytes", not per file. */
static atomic_llong bytes_seen;

static const char *eio_path(void)
{
    const char *p = getenv("ORVEX_EIO_PATH");
    return (p && *p) ? p : NULL;
}

static long long eio_after(void)
{
    const char *a = getenv("ORVEX_EIO_AFTER");
    return (a && *a) ? atoll(a) : 0;
}

/* The fd's path comes from /proc so that files opened before the shim was
 * asked (or by libraries we do not see open()) are matched as well. */
static int fd_matches(int fd)
{
    const char *want = eio_path();
    if (!want)
        return 0;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return 0;
    target[n] = '\0';
    return strstr(target, want) != NULL;
}

/* Called before a read on fd: nonzero means fail it with EIO. */
static int should_fail(int fd)
{
    return fd_matches(fd) && atomic_load(&bytes_seen) >= eio_after();
}

/* Called after a successful read on a matching fd. */
static void count(int fd, ssize_t got)
{
    if (got > 0 && fd_matches(fd))
        atomic_fetch_add(&bytes_seen, got);
}

static void *next(const char *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        /* Without the real call the process cannot run at all; say why. */
        static const char msg[] = "eio_shim: dlsym failed\n";
        write(2, msg, sizeof msg - 1);
        abort();
    }
    return f;
}

ssize_t read(int fd, void *buf, size_t n)
{
    static read_fn real;
    if (!real)
        real = (read_fn)next("read");
    if (should_fail(fd)) {
        errno = EIO;
        return -1;
    }
    ssize_t got = real(fd, buf, n);
    count(fd, got);
    return got;
}

ssize_t __read_chk(int fd, void *buf, size_t n, size_t buflen)
{
    static read_chk_fn real;
    if (!real)
        real = (read_chk_fn)next("__read_chk");
    if (should_fail(fd)) {
        errno = EIO;
        return -1;
    }
    ssize_t got = real(fd, buf, n, buflen);
    count(fd, got);
    return got;
}

ssize_t pread(int fd, void *buf, size_t n, off_t off)
{
    static pread_fn real;
    if (!real)
        real = (pread_fn)next("pread");
    if (should_fail(fd)) {
        errno = EIO;
        return -1;
    }
    ssize_t got = real(fd, buf, n, off);
    count(fd, got);
    return got;
}

ssize_t pread64(int fd, void *buf, size_t n, off64_t off)
{
    static pread64_fn real;
    if (!real)
        real = (pread64_fn)next("pread64");
    if (should_fail(fd)) {
        errno = EIO;
        return -1;
    }
    ssize_t got = real(fd, buf, n, off);
    count(fd, got);
    return got;
}
