#include "platform/base/WholeFile.h"

#include "platform/base/FileSystemInternal.h"
#include "platform/base/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace file_internal;

BOOL ReadEntireFile(const std::string& utf8Path, std::string& bytes)
{
    bytes.clear();
    // The path's bytes as they are: a '\' in a name is no separator here.
    const int fd = OpenDescriptor(utf8Path, O_RDONLY, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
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
