/* LD_PRELOAD shim that kills its process with SIGKILL at the N-th rename or
 * the N-th removal of a file or folder, before or after the call is made: a
 * power cut at exactly that step, as far as the files can tell.
 *
 *   ORVEX_KILL_ON     "rename" (rename, renameat, renameat2) or "unlink"
 *                     (unlink, unlinkat, rmdir, remove)
 *   ORVEX_KILL_AT     N, 1-based; 0 or unset: never kill, only count
 *   ORVEX_KILL_WHEN   "before" (default) or "after" the N-th call
 *   ORVEX_KILL_UNDER  only calls on paths under this folder count (absolute)
 *   ORVEX_KILL_COUNT  a file the number of counted calls is written to when the
 *                     process ends normally (how many steps there are to try)
 *
 * Built by tests/migrate/CMakeLists.txt for the kill-at-every-step test, or by
 * hand: gcc -shared -fPIC -O2 -o kill_shim.so kill_shim.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_long calls;

static void *next(const char *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        static const char msg[] = "kill_shim: dlsym failed\n";
        write(2, msg, sizeof msg - 1);
        abort();
    }
    return f;
}

static int is_family(const char *family)
{
    const char *on = getenv("ORVEX_KILL_ON");
    return on && strcmp(on, family) == 0;
}

/* The path as absolute text: relative ones against the folder dirfd stands for. */
static int under(int dirfd, const char *path)
{
    const char *prefix = getenv("ORVEX_KILL_UNDER");
    if (!prefix || !*prefix)
        return 1;
    char full[PATH_MAX * 2];
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char dir[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(dir, sizeof dir))
                return 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            ssize_t n = readlink(link, dir, sizeof dir - 1);
            if (n < 0)
                return 0;
            dir[n] = '\0';
        }
        snprintf(full, sizeof full, "%s/%s", dir, path);
    }
    return strncmp(full, prefix, strlen(prefix)) == 0;
}

static long kill_at(void)
{
    const char *at = getenv("ORVEX_KILL_AT");
    return at ? atol(at) : 0;
}

static int after(void)
{
    const char *when = getenv("ORVEX_KILL_WHEN");
    return when && strcmp(when, "after") == 0;
}

/* Before the call: counts it and returns its number, or 0 when it does not count; kills when
 * it is the one to die before. */
static long before_call(const char *family, int dirfd, const char *path)
{
    if (!is_family(family) || !path || !under(dirfd, path))
        return 0;
    long n = atomic_fetch_add(&calls, 1) + 1;
    if (n == kill_at() && !after())
        kill(getpid(), SIGKILL);
    return n;
}

static void after_call(long n)
{
    if (n != 0 && n == kill_at() && after())
        kill(getpid(), SIGKILL);
}

__attribute__((destructor)) static void report(void)
{
    const char *path = getenv("ORVEX_KILL_COUNT");
    if (!path || !*path)
        return;
    FILE *f = fopen(path, "w");
    if (f) {
        fprintf(f, "%ld\n", (long)atomic_load(&calls));
        fclose(f);
    }
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))next("rename");
    long n = before_call("rename", AT_FDCWD, from);
    int rc = real(from, to);
    after_call(n);
    return rc;
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    static int (*real)(int, const char *, int, const char *);
    if (!real)
        real = (int (*)(int, const char *, int, const char *))next("renameat");
    long n = before_call("rename", fromfd, from);
    int rc = real(fromfd, from, tofd, to);
    after_call(n);
    return rc;
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    static int (*real)(int, const char *, int, const char *, unsigned int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, unsigned int))next("renameat2");
    long n = before_call("rename", fromfd, from);
    int rc = real(fromfd, from, tofd, to, flags);
    after_call(n);
    return rc;
}

int unlink(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))next("unlink");
    long n = before_call("unlink", AT_FDCWD, path);
    int rc = real(path);
    after_call(n);
    return rc;
}

int unlinkat(int dirfd, const char *path, int flags)
{
    static int (*real)(int, const char *, int);
    if (!real)
        real = (int (*)(int, const char *, int))next("unlinkat");
    long n = before_call("unlink", dirfd, path);
    int rc = real(dirfd, path, flags);
    after_call(n);
    return rc;
}

int rmdir(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))next("rmdir");
    long n = before_call("unlink", AT_FDCWD, path);
    int rc = real(path);
    after_call(n);
    return rc;
}

int remove(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))next("remove");
    long n = before_call("unlink", AT_FDCWD, path);
    int rc = real(path);
    after_call(n);
    return rc;
}
