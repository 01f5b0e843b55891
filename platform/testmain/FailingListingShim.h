#pragma once
// A folder whose listing breaks off, as over a dropped network mount: a shim preloaded into a
// program makes readdir (and readdir64) of a folder named EIO_FOLDER end with EIO once it has
// handed out EIO_LISTED entries besides "." and ".." (0 when unset), and at every later call on
// that listing. A look at an entry as a lister makes it (statx of a name relative to its folder's
// descriptor, a link not followed) fails with LOOK_ERRNO (EIO when unset) where the entry is named
// LOOK_FAILS, as over a failing disk, or for EACCES as at another user's mount point. It keeps to
// the program it is preloaded into, not the servers that program starts. Tests only.

#include "platform/testmain/ChildRuns.h"

#include <string>

namespace testmain {

inline constexpr char kFailingListingShim[] = R"(#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
/* The entries each open listing of the folder handed out, and whether it failed, by its stream. */
static struct { DIR* stream; long listed; int failed; } counts[256];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int named(DIR* stream) {
    const char* name = getenv("EIO_FOLDER");
    if (!name) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(stream));
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    const char* last = strrchr(path, '/');
    return last && strcmp(last + 1, name) == 0;
}
static int dots(const char* name) { return !strcmp(name, ".") || !strcmp(name, ".."); }
/* Whether the call that read the entry `name` (null at the end) fails instead. */
static int failing(DIR* stream, const char* name) {
    if (!named(stream)) return 0;
    const char* after = getenv("EIO_LISTED");
    const long allowed = atol(after ? after : "0");
    pthread_mutex_lock(&lock);
    int slot = -1, unused = -1;
    for (int i = 0; i < 256; ++i) {
        if (counts[i].stream == stream) { slot = i; break; }
        if (!counts[i].stream && unused < 0) unused = i;
    }
    if (slot < 0 && unused >= 0) { slot = unused; counts[slot].stream = stream; counts[slot].listed = 0; counts[slot].failed = 0; }
    int fail = 0;
    if (slot >= 0) {
        if (!counts[slot].failed && name && dots(name)) fail = 0;
        else if (!counts[slot].failed && name && counts[slot].listed < allowed) ++counts[slot].listed;
        else fail = counts[slot].failed = 1;
    }
    pthread_mutex_unlock(&lock);
    return fail;
}
#define LISTING(call, type) \
    type* call(DIR* stream) { \
        type* (*real)(DIR*) = dlsym(RTLD_NEXT, #call); \
        type* entry = real(stream); \
        if (failing(stream, entry ? entry->d_name : NULL)) { errno = EIO; return NULL; } \
        return entry; \
    }
LISTING(readdir, struct dirent)
LISTING(readdir64, struct dirent64)
int closedir(DIR* stream) {
    pthread_mutex_lock(&lock);
    for (int i = 0; i < 256; ++i)
        if (counts[i].stream == stream) counts[i].stream = NULL;
    pthread_mutex_unlock(&lock);
    int (*real)(DIR*) = dlsym(RTLD_NEXT, "closedir");
    return real(stream);
}
int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* facts) {
    const char* failing = getenv("LOOK_FAILS");
    if (failing && folder != AT_FDCWD && (flags & AT_SYMLINK_NOFOLLOW) && !strcmp(path, failing)) {
        const char* code = getenv("LOOK_ERRNO");
        errno = code ? atoi(code) : EIO;
        return -1;
    }
    int (*real)(int, const char*, int, unsigned int, struct statx*) = dlsym(RTLD_NEXT, "statx");
    return real(folder, path, flags, mask, facts);
}
)";

inline std::string BuildFailingListingShim(const std::string& folder)
{
    return BuildShim(folder, "failing_listing", kFailingListingShim);
}

} // namespace testmain
