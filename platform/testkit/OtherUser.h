#pragma once
// Whether another user reaches a test's folder. Header only, as MadeFolder.h.

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

constexpr uid_t kNobody = 65534;

// What keeps `uid` (in group `gid`, holding no power) from `path` for access(2)'s `mode`, or an
// empty string when nothing does. A server or program a test runs as another user (exim and the
// demo drop to nobody as root) meets the modes of every folder above its own; a TMPDIR in a folder
// of root's own (mode 0700) keeps it out, and such a test skips saying so.
inline std::string UserCannotReach(const std::string& path, int mode, uid_t uid = kNobody, gid_t gid = kNobody)
{
    const std::string who = uid == kNobody ? "nobody" : "user " + std::to_string(uid);
    // Without a real id of 0, access(2) checks without the powers.
    if (::geteuid() == uid && ::getuid() == uid)
        return ::access(path.c_str(), mode) == 0 ? "" : who + " cannot reach " + path + ": " + std::strerror(errno);
    int said[2];
    if (::pipe(said) != 0)
        return "cannot ask whether " + who + " reaches " + path + ": " + std::strerror(errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        int error = 0;
        // Raw calls: the child of a process with threads may only make async-signal-safe ones.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, gid, gid, gid) != 0
            || ::syscall(SYS_setresuid, uid, uid, uid) != 0)
            error = -errno;
        else if (::access(path.c_str(), mode) != 0)
            error = errno;
        (void)!::write(said[1], &error, sizeof error);
        ::_exit(0);
    }
    ::close(said[1]);
    int error = 0;
    const bool heard = child > 0 && ::read(said[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error);
    const int forkError = errno;
    ::close(said[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    if (!heard)
        return "cannot ask whether " + who + " reaches " + path + ": " + std::strerror(child < 0 ? forkError : EIO);
    if (error < 0)
        return "cannot become " + who + ": " + std::strerror(-error);
    return error == 0 ? "" : who + " cannot reach " + path + ": " + std::strerror(error);
}

} // namespace testkit
