#pragma once
// Mounts a test makes in a mount namespace of its own must reach no other namespace through a
// shared peer, so the namespace's mounts are made private first. Header only, and system calls
// alone: a forked child of a threaded process may call it.

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testkit {

// Makes every mount of this process's mount namespace private. Call it once the process has a
// namespace of its own (unshare(CLONE_NEWNS)): in the machine's it would change the machine's.
// Null, or the step that failed (errno says why).
//
// Where the root is no mount point (a chroot of a plain folder) mount(2) refuses "/" (EINVAL), and
// the mount that holds the chroot, out of its reach, may be shared with the machine's: a stand-in
// mounted on the chroot's /tmp would show in the machine's table. The process then enters its own
// namespace again, which brings it to the namespace's root, makes that private, and goes back to
// its root and working folder.
inline const char* MakeMountsPrivate() noexcept
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return nullptr;
    if (errno != EINVAL)
        return "a private /";
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int working = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int space = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    const char* failed = nullptr;
    bool left = false;
    if (root < 0 || working < 0)
        failed = "the root and working folder kept";
    else if (space < 0)
        failed = "/proc/self/ns/mnt";
    else if (setns(space, CLONE_NEWNS) != 0)
        failed = "the namespace's own root";
    else {
        left = true;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failed = "a private root of the namespace";
    }
    // Out of its chroot, the process must not go on.
    if (left && (fchdir(root) != 0 || chroot(".") != 0 || fchdir(working) != 0))
        _exit(127);
    const int error = errno;
    for (const int fd : { root, working, space })
        if (fd >= 0)
            close(fd);
    errno = error;
    return failed;
}

} // namespace testkit
