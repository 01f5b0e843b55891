/*
 * Restricts a file to its owner before secrets are written into it, creating it empty if it is
 * absent.
 */
#include "engine/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void MakeOwnerOnlyBeforeWriting(const std::string& path, bool& created)
{
    created = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        const mode_t mode = info.st_mode & 0777;
        // Only removes bits: 0644 becomes 0600, while 0400 stays.
        if (S_ISREG(info.st_mode) && (mode & ~mode_t(0600)) != 0)
            ::chmod(path.c_str(), mode & 0600);
        return;
    }
    // O_EXCL makes `created` true only when this call made the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        created = true;
    }
}
