#include "platform/base/WholeFile.h"

#include "platform/base/FileSystemInternal.h"
#include "platform/base/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace file_internal;

namespace {

// Reads `fd` to its end and closes it.
BOOL readToEnd(int fd, std::string& bytes)
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = ReadSome(fd, chunk, sizeof chunk);
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            bytes.clear();
            SetLastErrorFromErrno(error);
            return FALSE;
        }
        if (got == 0)
            break;
        bytes.append(chunk, std::size_t(got));
    }
    ::close(fd);
    SetLastError(0);
    return TRUE;
}

}

BOOL ReadEntireFile(const std::string& utf8Path, std::string& bytes)
{
    bytes.clear();
    // The path's bytes as they are: a '\' in a name is no separator here.
    const int fd = OpenDescriptor(utf8Path, O_RDONLY, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return readToEnd(fd, bytes);
}

WholeFileRead ReadEntireRegularFile(const std::string& utf8Path, std::string& bytes, FileInstance* opened)
{
    bytes.clear();
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) {
        SetLastErrorFromErrno(errno);
        return WholeFileRead::Failed;
    }
    if (!S_ISREG(info.st_mode))
        return WholeFileRead::NotARegularFile;
    // What is there may have changed since the look: the open cannot wait, and what it opened is
    // looked at again.
    const int fd = OpenForReadWithoutWaiting(utf8Path, O_RDONLY, false);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return WholeFileRead::Failed;
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        SetLastErrorFromErrno(error);
        return WholeFileRead::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return WholeFileRead::NotARegularFile;
    }
    // The file as it was when its reading began.
    const FileInstance instance = opened ? FileInstanceOf(fd) : FileInstance();
    if (!readToEnd(fd, bytes))
        return WholeFileRead::Failed;
    if (opened)
        *opened = instance;
    return WholeFileRead::Whole;
}
