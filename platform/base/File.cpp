/*
 * Serves Win32-style file calls with POSIX system calls. The path-based calls convert their name
 * to a UTF-8 system path and pass it, with the caller's raw pointer, to one helper in the unnamed
 * namespace, so the A and W forms share their checks and error reports. The handle-based calls
 * look the handle up as a FileObject and work on its descriptor, which createFile opened and
 * registered. Failures travel as errno up to the helper or call that turns them into the thread's
 * last error, so errno must be used or saved before another system call can overwrite it.
 */
#include "platform/base/File.h"

#include "platform/base/FileSystemInternal.h"
#include "platform/base/LastError.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace file_internal;

namespace {

// Callers hold the returned shared_ptr for the whole operation, which keeps the FileObject alive
// while its fd is in use. On null they return their failure value without setting an error, so the
// last error is whatever the lookup left.
std::shared_ptr<FileObject> fileFromHandle(HANDLE handle) { return LookupKernelObjectAs<FileObject>(handle); }

// Always returns FALSE, so a caller can fail in one statement, also from a function returning
// bool. For example, write() on a descriptor opened O_RDONLY gives EBADF, which is reported here
// as EACCES.
BOOL failFromErrno(int errnoValue)
{
    // The handle was found, so a descriptor refusing the operation means it was opened without
    // the access it needs.
    if (errnoValue == EBADF)
        errnoValue = EACCES;
    SetLastErrorFromErrno(errnoValue);
    return FALSE;
}

// True means the caller must stop, with the last error already set. ReadFile and WriteFile ask
// before they look up the handle, so a bad handle together with an OVERLAPPED reports the
// parameter error.
bool refuseOverlapped(OVERLAPPED* overlapped)
{
    if (!overlapped)
        return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

// Shared body of CreateFileA and CreateFileW. It checks the arguments, opens or creates the file,
// refuses a folder the caller did not ask for, and only then registers a handle, so the failure
// returns after the open must close fd themselves or have none.
HANDLE createFile(const void* pathPointer, const std::string& path, DWORD access, DWORD disposition, DWORD flags)
{
    if (!CheckPathArgument(pathPointer, path))
        return INVALID_HANDLE_VALUE;
    // The dispositions run from 1 to 5 without a gap, so a range test catches unknown values such
    // as 0 or 6.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING
        || (disposition == TRUNCATE_EXISTING && !(access & (GENERIC_WRITE | GENERIC_ALL)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Placed after the argument checks and before the first open: an invalid call returns without
    // reaching it, and an injected failure neither creates nor truncates anything.
    if (DWORD injected = TakeInjectedCreateFileError()) {
        SetLastError(injected);
        return INVALID_HANDLE_VALUE;
    }

    // GENERIC_ALL counts as both read and write and so gives O_RDWR. An access of 0, or
    // GENERIC_EXECUTE alone, ends up as O_RDONLY, since a POSIX open needs one of the three modes.
    bool wantsRead = access & (GENERIC_READ | GENERIC_ALL);
    bool wantsWrite = access & (GENERIC_WRITE | GENERIC_ALL);
    int openFlags = wantsWrite ? (wantsRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    // With O_DSYNC a write returns only after the data, and the metadata needed to read it back,
    // has been handed to storage.
    if (flags & FILE_FLAG_WRITE_THROUGH)
        openFlags |= O_DSYNC;
    // Used only when the file is created. A new file with mode 0444 can still be written through
    // the descriptor that created it, because permissions are checked at open and not at each
    // write.
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    // Creating with O_EXCL first tells "created" from "opened" without a race, which the
    // ERROR_ALREADY_EXISTS report of CREATE_ALWAYS and OPEN_ALWAYS depends on.
    bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // Only the open of an existing file needs O_TRUNC; one just created with O_EXCL is empty.
    bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    bool existed = false;
    int fd = -1;
    // OPEN_ALWAYS on an existing file fails the exclusive create with EEXIST, then opens it and
    // sets existed. If the file vanished in between, the open gives ENOENT and the next round
    // creates it. The limit of 8 rounds keeps a name that others keep creating and deleting from
    // holding the caller here forever.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        if (mayCreate) {
            fd = OpenDescriptor(path, openFlags | O_CREAT | O_EXCL, mode);
            // Leaves the loop on success, on an error that opening would not cure, and for
            // CREATE_NEW, where an existing file is the final answer. errno stays untouched for
            // the report below the loop.
            if (fd >= 0 || errno != EEXIST || disposition == CREATE_NEW)
                break;
        }
        // OPEN_EXISTING and TRUNCATE_EXISTING come straight here and never get a second round,
        // because mayCreate is false for them.
        fd = OpenForReadWithoutWaiting(path, openFlags | (truncates ? O_TRUNC : 0), wantsWrite);
        existed = fd >= 0;
        // The file went away between the two opens: try creating it again.
        if (fd < 0 && !(mayCreate && errno == ENOENT))
            break;
    }
    if (fd < 0) {
        SetLastErrorForPath(errno, path);
        return INVALID_HANDLE_VALUE;
    }

    // Asks the descriptor and not the path, so the answer is about the file actually opened even
    // if the name has since been given to another.
    struct stat info {};
    ::fstat(fd, &info);
    bool isDirectory = S_ISDIR(info.st_mode);
    // Linux opens a folder with O_RDONLY without complaint, so the refusal has to be made here. No
    // FileObject exists yet, so the descriptor is closed by hand.
    if (isDirectory && !(flags & FILE_FLAG_BACKUP_SEMANTICS)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = RegisterKernelObject(std::make_shared<FileObject>(fd, isDirectory));
    // Set last, after registration, and also on plain success, because callers read the last error
    // to learn whether the file was there before. OPEN_EXISTING reports ERROR_SUCCESS even though
    // existed is true.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
    return handle;
}

// Where a move of `distance` from `method`'s origin lands; false with the last error set.
bool targetPosition(const FileObject& file, LONGLONG distance, DWORD method, LONGLONG& position)
{
    // Computes without moving, so callers can still refuse the result. With a size of 100,
    // FILE_END and -30 give 70, while FILE_END and -130 give -30 and fail with
    // ERROR_NEGATIVE_SEEK.
    LONGLONG origin = 0;
    if (method == FILE_CURRENT) {
        off_t current = ::lseek(file.fd, 0, SEEK_CUR);
        if (current < 0)
            return failFromErrno(errno);
        origin = current;
    } else if (method == FILE_END) {
        // The size comes from fstat because lseek with SEEK_END would move the file position even
        // when the target is then refused.
        struct stat info {};
        if (::fstat(file.fd, &info) != 0)
            return failFromErrno(errno);
        origin = info.st_size;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Must come before the sign test: a sum that wrapped could look like a valid position, or a
    // negative one. An origin of 10 plus the largest LONGLONG is refused here.
    if (__builtin_add_overflow(origin, distance, &position)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (position < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    return true;
}

// Expects a position that targetPosition has accepted, hence absolute and not negative.
bool moveTo(const FileObject& file, LONGLONG position)
{
    if (::lseek(file.fd, off_t(position), SEEK_SET) < 0)
        return failFromErrno(errno);
    return true;
}

// The last path component goes along because a leading '.' in the name decides
// FILE_ATTRIBUTE_HIDDEN, which the file's stat data cannot tell.
DWORD fileAttributes(const void* pathPointer, const std::string& path)
{
    if (!CheckPathArgument(pathPointer, path))
        return INVALID_FILE_ATTRIBUTES;
    FileFacts facts;
    if (!ReadPathFacts(AT_FDCWD, path, LastPathComponent(path), facts)) {
        SetLastErrorForPath(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return facts.attributes;
}

// The caller's structure is written only after every check and the lookup have succeeded, so a
// failed call leaves it as it was.
BOOL fileAttributesEx(const void* pathPointer, const std::string& path, GET_FILEEX_INFO_LEVELS level, void* out)
{
    if (level != GetFileExInfoStandard || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!CheckPathArgument(pathPointer, path))
        return FALSE;
    FileFacts facts;
    if (!ReadPathFacts(AT_FDCWD, path, LastPathComponent(path), facts)) {
        SetLastErrorForPath(errno, path);
        return FALSE;
    }
    auto& data = *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
    data.dwFileAttributes = facts.attributes;
    data.ftCreationTime = facts.creationTime;
    data.ftLastAccessTime = facts.lastAccessTime;
    data.ftLastWriteTime = facts.lastWriteTime;
    // A size of 0x100000005 is stored as high 1 and low 5.
    data.nFileSizeHigh = DWORD(facts.size >> 32);
    data.nFileSizeLow = DWORD(facts.size);
    return TRUE;
}

BOOL setFileAttributes(const void* pathPointer, const std::string& path, DWORD attributes)
{
    if (!CheckPathArgument(pathPointer, path))
        return FALSE;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        SetLastErrorForPath(errno, path);
        return FALSE;
    }
    // Keeps the set-user-ID, set-group-ID and sticky bits in the value, since chmod replaces all
    // of them and would otherwise clear them.
    mode_t mode = info.st_mode & 07777;
    // Setting read-only turns 0664 into 0444; clearing it afterwards gives 0644, because only the
    // owner's write bit comes back.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    // Without a change chmod is skipped, so a call that asks only for attributes with no effect
    // here succeeds even on a file whose mode this user may not change.
    if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) {
        SetLastErrorForPath(errno, path);
        return FALSE;
    }
    return TRUE;
}

// unlink removes the name only: a symbolic link goes and its target stays, and descriptors already
// open keep the file's data until they are closed.
BOOL deleteFile(const void* pathPointer, const std::string& path)
{
    if (!CheckPathArgument(pathPointer, path))
        return FALSE;
    if (::unlink(path.c_str()) != 0) {
        SetLastErrorForPath(errno, path);
        return FALSE;
    }
    return TRUE;
}

// Uses lstat so that a link to a folder does not count as one. A path that cannot be looked at
// gives false, and moveFile then reports the error from opening it.
bool isDirectoryNotLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tries a rename first, and copies then deletes only when that fails with EXDEV. Both ways meet
// again at the result test and the optional folder sync.
BOOL moveFile(const void* fromPointer, const std::string& from, const void* toPointer, const std::string& to,
    DWORD flags)
{
    if (!CheckPathArgument(fromPointer, from) || !CheckPathArgument(toPointer, to))
        return FALSE;
    bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    int result = replace ? RenameReplacing(from, to) : RenameNoReplace(from, to);
    if (result != 0 && errno == EXDEV) {
        if (!(flags & MOVEFILE_COPY_ALLOWED) || isDirectoryNotLink(from)) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        int sourceFd = OpenForReadWithoutWaiting(from, O_RDONLY, false);
        if (sourceFd < 0) {
            SetLastErrorForPath(errno, from);
            return FALSE;
        }
        // Only a regular file's bytes make a copy: a pipe's would wait, a device's may never end.
        struct stat source {};
        if (::fstat(sourceFd, &source) != 0 || !S_ISREG(source.st_mode)) {
            ::close(sourceFd);
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        bool copied = CopyDescriptorToPath(sourceFd, to, replace ? ExistingTarget::Replace : ExistingTarget::Refuse);
        // Saved because close may overwrite errno before the copy's failure is reported.
        int copyError = errno;
        ::close(sourceFd);
        if (!copied) {
            SetLastErrorForPath(copyError, to, /*isDirectoryContext=*/true);
            return FALSE;
        }
        // A move is all or nothing: when the source cannot go, its copy goes instead.
        if (::unlink(from.c_str()) != 0) {
            int unlinkError = errno;
            ::unlink(to.c_str());
            SetLastErrorForPath(unlinkError, from);
            return FALSE;
        }
        // The copy stands in for the rename, so the failure report below is skipped and
        // write-through still applies.
        result = 0;
    }
    if (result != 0) {
        // Saved before lstat can change it. With ENOENT, a missing source is blamed on from; if
        // the source is there, the trouble lies with to, such as a missing target folder.
        int error = errno;
        // The failure may concern either name; report a missing source as such.
        struct stat source {};
        const std::string& culprit = ::lstat(from.c_str(), &source) != 0 ? from : to;
        SetLastErrorForPath(error, culprit, /*isDirectoryContext=*/true);
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // A new name is an entry in its folder, so it is the target's folder that gets synced. The
        // move has already happened by then, and the result stays TRUE.
        int folder = OpenDescriptor(ParentFolder(to), O_RDONLY | O_DIRECTORY, 0);
        if (folder >= 0) {
            SyncDescriptor(folder);
            ::close(folder);
        }
    }
    return TRUE;
}

BOOL copyFile(const void* fromPointer, const std::string& from, const void* toPointer, const std::string& to,
    BOOL failIfExists)
{
    if (!CheckPathArgument(fromPointer, from) || !CheckPathArgument(toPointer, to))
        return FALSE;
    // Opened before it is examined, so the kind and identity checked below belong to the very file
    // that is copied.
    int sourceFd = OpenForReadWithoutWaiting(from, O_RDONLY, false);
    if (sourceFd < 0) {
        SetLastErrorForPath(errno, from);
        return FALSE;
    }
    struct stat source {};
    struct stat target {};
    ::fstat(sourceFd, &source);
    // Collects the reason so that the descriptor is closed in one place. Comparing device and
    // inode recognises the source under another spelling, a hard link or a symbolic link, where
    // comparing the paths would not.
    DWORD refusal = ERROR_SUCCESS;
    // Nothing but a regular file is read for a copy: a named pipe would wait for a writer, and a
    // device such as /dev/zero never ends, filling the disk beside the target.
    if (!S_ISREG(source.st_mode))
        refusal = ERROR_ACCESS_DENIED;
    else if (::stat(to.c_str(), &target) == 0 && target.st_dev == source.st_dev && target.st_ino == source.st_ino)
        refusal = failIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION;
    if (refusal != ERROR_SUCCESS) {
        ::close(sourceFd);
        SetLastError(refusal);
        return FALSE;
    }
    // An existing target is left to the copy step to refuse; testing for it by name beforehand
    // would leave a gap in which one could appear.
    bool copied = CopyDescriptorToPath(sourceFd, to, failIfExists ? ExistingTarget::Refuse : ExistingTarget::Replace);
    int error = errno;
    ::close(sourceFd);
    if (!copied) {
        SetLastErrorForPath(error, to);
        return FALSE;
    }
    return TRUE;
}

}

// The unnamed parameters (share mode, security attributes, template file) have no influence on the
// open.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD, SECURITY_ATTRIBUTES*, DWORD creationDisposition,
    DWORD flagsAndAttributes, HANDLE)
{
    return createFile(fileName, SystemPathFromAnsi(fileName), desiredAccess, creationDisposition, flagsAndAttributes);
}

HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD, SECURITY_ATTRIBUTES*, DWORD creationDisposition,
    DWORD flagsAndAttributes, HANDLE)
{
    return createFile(fileName, SystemPathFromWide(fileName), desiredAccess, creationDisposition, flagsAndAttributes);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped)
{
    // Zeroed before any check, so every early failure reports no bytes read.
    if (bytesRead)
        *bytesRead = 0;
    if (refuseOverlapped(overlapped))
        return FALSE;
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    if (!buffer && bytesToRead > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Asked for 100 bytes, reads of 60 and 40 fill the request; 60 followed by 0 means the end of
    // the file and returns TRUE with 60. A request for 0 bytes never enters the loop, which is why
    // a null buffer is accepted for it.
    DWORD total = 0;
    auto bytes = static_cast<char*>(buffer);
    while (total < bytesToRead) {
        ssize_t got = ReadSome(file->fd, bytes + total, bytesToRead - total);
        if (got < 0) {
            if (bytesRead)
                *bytesRead = total;
            // A folder handle opened with FILE_FLAG_BACKUP_SEMANTICS gets here: its descriptor is
            // valid, but read() refuses it with EISDIR.
            if (errno == EISDIR) {
                SetLastError(ERROR_INVALID_FUNCTION);
                return FALSE;
            }
            return failFromErrno(errno);
        }
        if (got == 0)
            break;
        total += DWORD(got);
    }
    if (bytesRead)
        *bytesRead = total;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (refuseOverlapped(overlapped))
        return FALSE;
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    if (!buffer && bytesToWrite > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Filled in by WriteAll on failure too, so a partial count is stored before the error return.
    // It cannot exceed bytesToWrite and therefore fits a DWORD.
    size_t written = 0;
    bool complete = WriteAll(file->fd, buffer, bytesToWrite, written);
    if (bytesWritten)
        *bytesWritten = DWORD(written);
    if (!complete)
        return failFromErrno(errno);
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    // The low half goes through DWORD so that its sign does not spread into the high half: high 1
    // with low bits 0x80000000 gives 0x180000000. High -1 with low bits 0xFFFFFFF6 gives -10.
    // Without a high half, the LONG is sign-extended as it stands.
    LONGLONG distance = distanceToMoveHigh
        ? LONGLONG((ULONGLONG(DWORD(*distanceToMoveHigh)) << 32) | DWORD(distanceToMove))
        : LONGLONG(distanceToMove);
    LONGLONG position = 0;
    if (!targetPosition(*file, distance, moveMethod, position))
        return INVALID_SET_FILE_POINTER;
    // Checked before moveTo, so a refused move leaves the position alone. 0xFFFFFFFF still passes;
    // 0x100000000 does not.
    if (!distanceToMoveHigh && position > LONGLONG(0xFFFFFFFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (!moveTo(*file, position))
        return INVALID_SET_FILE_POINTER;
    if (distanceToMoveHigh)
        *distanceToMoveHigh = LONG(ULONGLONG(position) >> 32);
    // Needed because position 0xFFFFFFFF returns the same value as a failure, and only a last
    // error of 0 tells them apart.
    SetLastError(ERROR_SUCCESS);
    return DWORD(position);
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distanceToMove, LARGE_INTEGER* newFilePointer, DWORD moveMethod)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    LONGLONG position = 0;
    // The short circuit keeps the file position unchanged when the target is refused.
    if (!targetPosition(*file, distanceToMove.QuadPart, moveMethod, position) || !moveTo(*file, position))
        return FALSE;
    if (newFilePointer)
        newFilePointer->QuadPart = position;
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, DWORD* fileSizeHigh)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return INVALID_FILE_SIZE;
    FileFacts facts;
    if (!ReadDescriptorFacts(file->fd, facts)) {
        SetLastErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    if (fileSizeHigh)
        *fileSizeHigh = DWORD(facts.size >> 32);
    // Clears any older error, since a low half of 0xFFFFFFFF equals INVALID_FILE_SIZE. A 5 GiB
    // file gives high 1 and low 0x40000000.
    SetLastError(ERROR_SUCCESS);
    return DWORD(facts.size);
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* fileSize)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    FileFacts facts;
    if (!ReadDescriptorFacts(file->fd, facts))
        return failFromErrno(errno);
    if (fileSize)
        fileSize->QuadPart = LONGLONG(facts.size);
    return TRUE;
}

BOOL SetEndOfFile(HANDLE handle)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    // With the position at 40, a 100-byte file is cut to 40; at 150 it grows and the added bytes
    // read as zero. Linux answers EINVAL when the descriptor is not open for writing, so that is
    // passed on as EBADF, which failFromErrno reports as denied access.
    if (position < 0 || ::ftruncate(file->fd, position) != 0)
        return failFromErrno(errno == EINVAL ? EBADF : errno);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    if (SyncDescriptor(file->fd) != 0)
        return failFromErrno(errno);
    return TRUE;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    // One look fills all three times, so they belong to the same moment. Each output may be null.
    FileFacts facts;
    if (!ReadDescriptorFacts(file->fd, facts))
        return failFromErrno(errno);
    if (creationTime)
        *creationTime = facts.creationTime;
    if (lastAccessTime)
        *lastAccessTime = facts.lastAccessTime;
    if (lastWriteTime)
        *lastWriteTime = facts.lastWriteTime;
    return TRUE;
}

BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* lastAccessTime, const FILETIME* lastWriteTime)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    // futimens expects the access time first and the write time second. UTIME_OMIT leaves a time
    // as it is, so with both arguments null the call changes nothing.
    timespec times[2];
    times[0] = lastAccessTime ? UnixTimeFromFileTime(*lastAccessTime) : timespec { 0, UTIME_OMIT };
    times[1] = lastWriteTime ? UnixTimeFromFileTime(*lastWriteTime) : timespec { 0, UTIME_OMIT };
    if (::futimens(file->fd, times) != 0)
        return failFromErrno(errno);
    return TRUE;
}

BOOL GetFileWriteStamp(HANDLE handle, FileWriteStamp* stamp)
{
    auto file = fileFromHandle(handle);
    if (!file)
        return FALSE;
    // Reads the stat data directly because FILETIME counts in steps of 100 nanoseconds, and two
    // writes closer together than that could look the same.
    struct stat facts {};
    if (::fstat(file->fd, &facts) != 0)
        return failFromErrno(errno);
    if (stamp)
        *stamp = { ULONGLONG(facts.st_size), LONGLONG(facts.st_mtim.tv_sec), LONG(facts.st_mtim.tv_nsec) };
    return TRUE;
}

DWORD GetFileAttributesA(const char* fileName) { return fileAttributes(fileName, SystemPathFromAnsi(fileName)); }

DWORD GetFileAttributesW(const WCHAR* fileName) { return fileAttributes(fileName, SystemPathFromWide(fileName)); }

BOOL GetFileAttributesExA(const char* fileName, GET_FILEEX_INFO_LEVELS level, void* information)
{
    return fileAttributesEx(fileName, SystemPathFromAnsi(fileName), level, information);
}

BOOL GetFileAttributesExW(const WCHAR* fileName, GET_FILEEX_INFO_LEVELS level, void* information)
{
    return fileAttributesEx(fileName, SystemPathFromWide(fileName), level, information);
}

BOOL SetFileAttributesA(const char* fileName, DWORD attributes)
{
    return setFileAttributes(fileName, SystemPathFromAnsi(fileName), attributes);
}

BOOL SetFileAttributesW(const WCHAR* fileName, DWORD attributes)
{
    return setFileAttributes(fileName, SystemPathFromWide(fileName), attributes);
}

BOOL DeleteFileA(const char* fileName) { return deleteFile(fileName, SystemPathFromAnsi(fileName)); }

BOOL DeleteFileW(const WCHAR* fileName) { return deleteFile(fileName, SystemPathFromWide(fileName)); }

// Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail, while the copy flag
// lets it cross file systems.
BOOL MoveFileA(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileW(const WCHAR* from, const WCHAR* to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileExA(const char* from, const char* to, DWORD flags)
{
    return moveFile(from, SystemPathFromAnsi(from), to, SystemPathFromAnsi(to), flags);
}

BOOL MoveFileExW(const WCHAR* from, const WCHAR* to, DWORD flags)
{
    return moveFile(from, SystemPathFromWide(from), to, SystemPathFromWide(to), flags);
}

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists)
{
    // The raw pointers arrive as const void*, so the compiler would not notice from and to being
    // swapped between the pairs; each pointer must stay beside its own converted path.
    return copyFile(from, SystemPathFromAnsi(from), to, SystemPathFromAnsi(to), failIfExists);
}

BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL failIfExists)
{
    return copyFile(from, SystemPathFromWide(from), to, SystemPathFromWide(to), failIfExists);
}
