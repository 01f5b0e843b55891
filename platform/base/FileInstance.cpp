#include "platform/base/FileInstance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

FileInstance instanceFrom(const struct statx& info)
{
    FileInstance instance;
    instance.known = true;
    instance.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    instance.inode = info.stx_ino;
    // A file system that keeps no birth time leaves it out of the mask.
    instance.born = (info.stx_mask & STATX_BTIME) != 0;
    const statx_timestamp& time = instance.born ? info.stx_btime : info.stx_ctime;
    instance.seconds = time.tv_sec;
    instance.nanoseconds = time.tv_nsec;
    return instance;
}

FileInstance look(int folder, const char* path, int flags, unsigned* mode)
{
    struct statx info {};
    if (::statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        if (mode)
            *mode = 0;
        return FileInstance();
    }
    if (mode)
        *mode = info.stx_mode;
    return instanceFrom(info);
}

}

FileInstance FileInstanceOf(int fd) { return look(fd, "", AT_EMPTY_PATH, nullptr); }

FileInstance FileInstanceAt(const std::string& path, unsigned* mode) { return look(AT_FDCWD, path.c_str(), 0, mode); }
