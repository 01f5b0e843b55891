#pragma once
// A file made to vanish at a chosen moment of a program's run: a shim preloaded into the program
// removes VANISH_PATH (VANISH_MODE "unreadable": makes it unreadable) just before the VANISH_AT-th
// open or stat call that names it, and then makes the file VANISH_MARK. With VANISH_AFTER, only
// the calls after an open of a path holding that text are counted. Tests only.

#include "AppTestSupport.h"
#include "platform/testmain/ChildRuns.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace apptest {

inline constexpr char kVanishShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
static long seen;
static int armed;
static void arm(const char* path) {
    const char* after = getenv("VANISH_AFTER");
    if (after && path && strstr(path, after)) __atomic_store_n(&armed, 1, __ATOMIC_SEQ_CST);
}
static int matches(int dirfd, const char* path) {
    const char* target = getenv("VANISH_PATH");
    if (!target || !path) return 0;
    if (strcmp(path, target) == 0) return 1;
    if (path[0] != '/' && dirfd != AT_FDCWD) { const char* slash = strrchr(target, '/'); return slash && strcmp(path, slash + 1) == 0; }
    return 0;
}
static void touch(int dirfd, const char* path) {
    if (!matches(dirfd, path) || (getenv("VANISH_AFTER") && !__atomic_load_n(&armed, __ATOMIC_SEQ_CST))) return;
    long at = atol(getenv("VANISH_AT") ? getenv("VANISH_AT") : "0");
    if (__atomic_add_fetch(&seen, 1, __ATOMIC_SEQ_CST) != at) return;
    if (getenv("VANISH_MODE") && strcmp(getenv("VANISH_MODE"), "unreadable") == 0) chmod(getenv("VANISH_PATH"), 0);
    else unlink(getenv("VANISH_PATH"));
    const char* mark = getenv("VANISH_MARK");
    if (mark) { int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, "open"); int fd = real(mark, O_WRONLY | O_CREAT, 0644); if (fd >= 0) close(fd); }
}
#define OPENLIKE(name) int name(const char* p, int f, ...) { mode_t m = 0; if (f & (O_CREAT | O_TMPFILE)) { va_list a; va_start(a, f); m = va_arg(a, mode_t); va_end(a); } arm(p); touch(AT_FDCWD, p); int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, #name); return real(p, f, m); }
OPENLIKE(open)
OPENLIKE(open64)
#define OPENATLIKE(name) int name(int d, const char* p, int f, ...) { mode_t m = 0; if (f & (O_CREAT | O_TMPFILE)) { va_list a; va_start(a, f); m = va_arg(a, mode_t); va_end(a); } arm(p); touch(d, p); int (*real)(int, const char*, int, ...) = dlsym(RTLD_NEXT, #name); return real(d, p, f, m); }
OPENATLIKE(openat)
OPENATLIKE(openat64)
#define STATLIKE(name, type) int name(const char* p, type* s) { touch(AT_FDCWD, p); int (*real)(const char*, type*) = dlsym(RTLD_NEXT, #name); return real(p, s); }
STATLIKE(stat, struct stat)
STATLIKE(lstat, struct stat)
STATLIKE(stat64, struct stat64)
STATLIKE(lstat64, struct stat64)
int fstatat(int d, const char* p, struct stat* s, int f) { touch(d, p); int (*real)(int, const char*, struct stat*, int) = dlsym(RTLD_NEXT, "fstatat"); return real(d, p, s, f); }
int fstatat64(int d, const char* p, struct stat64* s, int f) { touch(d, p); int (*real)(int, const char*, struct stat64*, int) = dlsym(RTLD_NEXT, "fstatat64"); return real(d, p, s, f); }
int statx(int d, const char* p, int f, unsigned mask, struct statx* s) { if (*p) touch(d, p); int (*real)(int, const char*, int, unsigned, struct statx*) = dlsym(RTLD_NEXT, "statx"); return real(d, p, f, mask, s); }
int access(const char* p, int m) { touch(AT_FDCWD, p); int (*real)(const char*, int) = dlsym(RTLD_NEXT, "access"); return real(p, m); }
)";

// Builds the shim in `folder`; its path, or empty (a test failure noted) when it did not build.
inline std::filesystem::path BuildVanishShim(const std::filesystem::path& folder)
{
    return testmain::BuildShim(folder.string(), "vanish", kVanishShim);
}

}
