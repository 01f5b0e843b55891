#pragma once
// A file whose reads fail after a good open, as on a bad sector or a dropped network mount: a shim
// preloaded into a program fails each read of a file named EIO_NAME with EIO once the file's offset
// is at least EIO_AFTER (0 when unset), after EIO_DELAY_MS (0 when unset), as a failing disk
// retries before it gives up; with EIO_TIMES, only so many reads fail, and later ones succeed (a
// network mount's hiccup). It keeps to the program it is preloaded into, not the servers that
// program starts. Tests only.

#include "platform/testmain/ChildRuns.h"

#include <string>

namespace testmain {

inline constexpr char kFailingReadsShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
static int failing(int fd) {
    const char* name = getenv("EIO_NAME");
    if (!name) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    const char* last = strrchr(path, '/');
    const char* after = getenv("EIO_AFTER");
    if (!last || strcmp(last + 1, name) != 0 || lseek(fd, 0, SEEK_CUR) < atol(after ? after : "0")) return 0;
    static long failed;
    const char* times = getenv("EIO_TIMES");
    return !times || __atomic_add_fetch(&failed, 1, __ATOMIC_SEQ_CST) <= atol(times);
}
ssize_t read(int fd, void* buffer, size_t count) {
    if (failing(fd)) {
        const char* delay = getenv("EIO_DELAY_MS");
        const long ms = delay ? atol(delay) : 0;
        const struct timespec wait = { ms / 1000, (ms % 1000) * 1000000L };
        nanosleep(&wait, NULL);
        errno = EIO;
        return -1;
    }
    ssize_t (*real)(int, void*, size_t) = dlsym(RTLD_NEXT, "read");
    return real(fd, buffer, count);
}
ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) { (void)size; return read(fd, buffer, count); }
)";

inline std::string BuildFailingReadsShim(const std::string& folder)
{
    return BuildShim(folder, "failing_reads", kFailingReadsShim);
}

} // namespace testmain
