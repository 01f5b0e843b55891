#include "platform/imaging/AtomicFile.h"

#include "platform/base/ErrorText.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/LastError.h"
#include "platform/imaging/ImagingInternal.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging_internal {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// The last error's text as one line for a log detail.
std::string LastErrorText() { return SystemErrorLine(GetLastError()); }

}  // namespace

ImageFileStamp StampOf(const struct stat& info)
{
    ImageFileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.changedNs = info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
    return stamp;
}

int ReplaceFileContents(const std::string& path, const BYTE* bytes, std::size_t size)
{
    // In a batch a small file goes to the commit threads whole, made there too (D173); a big
    // one's creation is a small part of its saving, and its bytes are not held twice.
    constexpr std::size_t kHandedOverWhole = 256 * 1024;
    if (size <= kHandedOverWhole && FileAtomicWriter::HandOverWhole(path, bytes, size))
        return IMAGING_SUCCESS;
    std::unique_ptr<FileAtomicWriter> writer = FileAtomicWriter::Create(path);
    if (writer && writer->TargetIsFolder())
        return Fail(IMAGING_ERROR_FILE_OPEN, "cannot save " + path + ": it is a folder");
    if (!writer && GetLastError() == ERROR_PATH_NOT_FOUND) {
        // Said as the user can act on it: the output folder is not there.
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        return Fail(IMAGING_ERROR_FILE_OPEN, "cannot save " + path + ": the folder " + folder + " does not exist");
    }
    if (!writer && IsNotAFileErrno(GetLastErrnoValue())) {
        // A device, a named pipe or a socket is never replaced (D743): said as what is there.
        const std::string why = LastErrorText();
        const std::string written = FileAtomicWriter::WrittenPathOf(path);
        if (written != path)
            return Fail(IMAGING_ERROR_FILE_OPEN, "cannot replace " + written + ", where the link " + path + " leads: " + why);
        return Fail(IMAGING_ERROR_FILE_OPEN, "cannot replace " + path + ": " + why);
    }
    struct stat old {};
    // A file marked read-only is kept, as the platform keeps it (D180).
    if (!writer && GetLastError() == ERROR_ACCESS_DENIED && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
        && !(old.st_mode & S_IWUSR))
        return Fail(IMAGING_ERROR_FILE_OPEN, "cannot replace " + path + ": it is read-only");
    if (!writer) {
        // A link's file is made where the link leads: that folder is the one that refused.
        const DWORD error = GetLastError();
        const std::string written = FileAtomicWriter::WrittenPathOf(path);
        SetLastError(error);
        if (written != path)
            return Fail(IMAGING_ERROR_FILE_OPEN,
                "cannot create a file beside " + written + ", where the link " + path + " leads: " + LastErrorText());
        return Fail(IMAGING_ERROR_FILE_OPEN, "cannot create a file beside " + path + ": " + LastErrorText());
    }
    if (!writer->Write(bytes, size) || !writer->Commit())
        return Fail(IMAGING_ERROR_FILE_WRITE, "cannot write " + path + ": " + LastErrorText());
    return IMAGING_SUCCESS;
}

int StatAsCommitted(const std::string& path, struct stat* info)
{
    int error = ::stat(path.c_str(), info) == 0 ? 0 : errno;
    while (WaitForCommitReplacing(path, error == 0 ? info : nullptr))
        error = ::stat(path.c_str(), info) == 0 ? 0 : errno;
    return error;
}

int OpenRegularFile(const std::string& path, int* fd, long long* size, ImageFileStamp* stamp)
{
    // Opening a named pipe waits for a writer: look at the kind first, and open without waiting
    // in case the entry is swapped between the two.
    struct stat info {};
    if (int error = StatAsCommitted(path, &info))
        return Fail(IMAGING_ERROR_FILE_OPEN, "cannot open " + path + ": " + ErrnoText(error));
    if (!S_ISREG(info.st_mode))
        return Fail(IMAGING_ERROR_FILE_READ, "cannot read " + path + ": not a regular file");
    *fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (*fd < 0)
        return Fail(IMAGING_ERROR_FILE_OPEN, "cannot open " + path + ": " + ErrnoText(errno));
    if (::fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(*fd);
        *fd = -1;
        return Fail(IMAGING_ERROR_FILE_READ, "cannot read " + path + ": not a regular file");
    }
    *size = info.st_size;
    if (stamp)
        *stamp = StampOf(info);
    return IMAGING_SUCCESS;
}

int ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes, ImageFileStamp* stamp)
{
    int fd = -1;
    long long fileSize = 0;
    int result = OpenRegularFile(path, &fd, &fileSize, stamp);
    if (result != IMAGING_SUCCESS)
        return result;
    if (std::size_t(fileSize) > limit) {
        ::close(fd);
        return Fail(IMAGING_ERROR_TOO_LARGE, path + " is larger than " + std::to_string(limit) + " bytes");
    }
    bytes->resize(std::size_t(fileSize));
    std::size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return Fail(IMAGING_ERROR_FILE_READ, "cannot read " + path + ": " + ErrnoText(error));
        }
        if (n == 0)
            break;  // the file shrank while we read it
        done += std::size_t(n);
    }
    bytes->resize(done);
    // A file written while we read it may be a mixture: its stamp must not pass for either state.
    struct stat after {};
    if (stamp && (::fstat(fd, &after) != 0 || !(StampOf(after) == *stamp)))
        *stamp = ImageFileStamp();
    ::close(fd);
    return IMAGING_SUCCESS;
}

}  // namespace imaging_internal
