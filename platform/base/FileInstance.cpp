#include "platform/base/FileInstance.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The file system's handle of the file open at `fd`: none where the file system makes none
// (EOPNOTSUPP) or it would not fit.
void takeHandle(int fd, FileInstance& instance)
{
    union {
        file_handle header;
        unsigned char bytes[sizeof(file_handle) + MAX_HANDLE_SZ];
    } taken {};
    taken.header.handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(fd, "", &taken.header, &mount, AT_EMPTY_PATH) != 0
        || taken.header.handle_bytes > instance.handle.size())
        return;
    instance.handleType = static_cast<std::uint32_t>(taken.header.handle_type);
    instance.handleSize = taken.header.handle_bytes;
    std::memcpy(instance.handle.data(), taken.header.f_handle, taken.header.handle_bytes);
}

FileInstance look(int fd, unsigned* mode)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        if (mode)
            *mode = 0;
        return FileInstance();
    }
    if (mode)
        *mode = info.stx_mode;
    FileInstance instance;
    instance.known = true;
    instance.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    instance.inode = info.stx_ino;
    takeHandle(fd, instance);
    // A file system that keeps no birth time leaves it out of the mask. The change time moves
    // with the file's mode, links, times and attributes: it tells the file only where nothing
    // else does.
    if (info.stx_mask & STATX_BTIME)
        instance.time = FileInstance::Time::Birth;
    else if (instance.handleSize == 0)
        instance.time = FileInstance::Time::Change;
    if (instance.time != FileInstance::Time::None) {
        const statx_timestamp& time
            = instance.time == FileInstance::Time::Birth ? info.stx_btime : info.stx_ctime;
        instance.seconds = time.tv_sec;
        instance.nanoseconds = time.tv_nsec;
    }
    return instance;
}

}

FileInstance FileInstanceOf(int fd) { return look(fd, nullptr); }

FileInstance FileInstanceAt(const std::string& path, unsigned* mode)
{
    // A path descriptor: the look and the handle are of one file, and nothing at the name is
    // opened for its contents.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        if (mode)
            *mode = 0;
        return FileInstance();
    }
    const FileInstance instance = look(fd, mode);
    ::close(fd);
    return instance;
}
