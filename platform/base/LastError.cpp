/*
 * Keeps each thread's error code beside the errno value it came from, and translates errno values
 * into codes. The two are written as a pair, so an errno never outlives the code it explains.
 * Negative values made from file type bits travel the same path as real errno values.
 */
#include "platform/base/LastError.h"

#include <cerrno>
#include <sys/stat.h>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local int t_lastErrno = 0;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code)
{
    t_lastError = code;
    t_lastErrno = 0;
}

int GetLastErrnoValue() { return t_lastErrno; }

// Negative, so never a system's errno: the file type bits, which differ for each kind.
int NotAFileErrno(unsigned mode) { return -int(mode & S_IFMT); }

// Negating again recovers the type bits: a named pipe, 0x1000, travels as -4096. Regular files,
// folders and links are not accepted.
bool IsNotAFileErrno(int errnoValue)
{
    const unsigned type = unsigned(-errnoValue);
    return errnoValue < 0 && (type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK);
}

DWORD ErrorCodeFromErrno(int errnoValue, bool isDirectoryContext)
{
    // Tested before the switch, whose default would turn these negative values into
    // ERROR_INVALID_FUNCTION.
    if (IsNotAFileErrno(errnoValue))
        return ERROR_ACCESS_DENIED;
    switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EEXIST: return isDirectoryContext ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // The same code as for a refused permission; only GetLastErrnoValue still tells the two apart.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_BUSY;
    case EIO: return ERROR_GEN_FAILURE;
    default: return ERROR_INVALID_FUNCTION;
    }
}

DWORD SetLastErrorFromErrno(int errnoValue, bool isDirectoryContext)
{
    DWORD code = ErrorCodeFromErrno(errnoValue, isDirectoryContext);
    SetLastError(code);
    // Must follow SetLastError, which resets the errno to 0.
    t_lastErrno = errnoValue;
    return code;
}
