/*
 * Turns an error code into a sentence and delivers it either as a string or through the platform's
 * message call. Each public text function goes through one lookup, which tries the codes tied to
 * an errno value first, then the fixed sentences, and last the errno kept beside the last error.
 * That lookup reads the last error, so it must run before anything sets a new one; the message
 * functions therefore fetch the text first and only then check flags and buffer.
 */
#include "platform/base/ErrorText.h"

#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

struct ErrorEntry {
    DWORD code;
    // Stored without a line break; lookup appends "\r\n".
    const char* text;
};

const ErrorEntry kErrorTexts[] = {
    { ERROR_SUCCESS, "The operation completed successfully." },
    { ERROR_INVALID_FUNCTION, "Incorrect function." },
    { ERROR_INVALID_DATA, "The data is invalid." },
    { ERROR_NO_MORE_FILES, "There are no more files." },
    { ERROR_NOT_READY, "The device is not ready." },
    { ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process." },
    { ERROR_HANDLE_EOF, "Reached the end of the file." },
    { ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small." },
    { ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect." },
    { ERROR_BAD_PATHNAME, "The specified path is invalid." },
    { ERROR_MORE_DATA, "More data is available." },
    { ERROR_NO_MORE_ITEMS, "No more data is available." },
    { ERROR_MR_MID_NOT_FOUND,
        "The system cannot find message text for message number 0x%1 in the message file for %2." },
    { ERROR_NOT_FOUND, "Element not found." },
    { ERROR_TIMEOUT, "This operation returned because the timeout period expired." },
};

// Codes that stand for an errno value read as the system here says it: a user of this desktop
// knows "No such file or directory", not another system's sentence (D433).
struct ErrnoEntry {
    DWORD code;
    // The fallback, used when the errno kept with the last error does not belong to this code.
    int errnoValue;
};

// Searched by code and the first match wins, so a code belongs here once, while one errno may
// serve several codes, as ENOENT does. A code listed here never reaches kErrorTexts.
const ErrnoEntry kErrnoTexts[] = {
    { ERROR_FILE_NOT_FOUND, ENOENT },
    { ERROR_PATH_NOT_FOUND, ENOENT },
    { ERROR_TOO_MANY_OPEN_FILES, EMFILE },
    { ERROR_ACCESS_DENIED, EACCES },
    { ERROR_INVALID_HANDLE, EBADF },
    { ERROR_NOT_ENOUGH_MEMORY, ENOMEM },
    { ERROR_OUTOFMEMORY, ENOMEM },
    { ERROR_NOT_SAME_DEVICE, EXDEV },
    { ERROR_WRITE_PROTECT, EROFS },
    { ERROR_GEN_FAILURE, EIO },
    { ERROR_NOT_SUPPORTED, EOPNOTSUPP },
    { ERROR_FILE_EXISTS, EEXIST },
    { ERROR_INVALID_PARAMETER, EINVAL },
    { ERROR_BROKEN_PIPE, EPIPE },
    { ERROR_DISK_FULL, ENOSPC },
    { ERROR_SEEK_ON_DEVICE, ESPIPE },
    { ERROR_DIR_NOT_EMPTY, ENOTEMPTY },
    { ERROR_BUSY, EBUSY },
    { ERROR_ALREADY_EXISTS, EEXIST },
    { ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG },
    { ERROR_FILE_TOO_LARGE, EFBIG },
    { ERROR_DIRECTORY, ENOTDIR },
    { ERROR_OPERATION_ABORTED, ECANCELED },
    { ERROR_CANT_RESOLVE_FILENAME, ELOOP },
};

// Takes an ordinary errno, or a negated file type for something opened that is not a regular file:
// -S_IFIFO gives "Is a named pipe.". Those negative values must be caught before strerror_r, which
// knows no text for them.
std::string errnoText(int errnoValue)
{
    if (IsNotAFileErrno(errnoValue)) {
        switch (unsigned(-errnoValue)) {
        case S_IFCHR: return "Is a character device.\r\n";
        case S_IFBLK: return "Is a block device.\r\n";
        case S_IFIFO: return "Is a named pipe.\r\n";
        default: return "Is a socket.\r\n";
        }
    }
    char buffer[256];
    // GNU strerror_r returns the text (possibly not in `buffer`).
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    return std::string(text ? text : "Unknown error") + ".\r\n";
}

// Returns the text with its final "\r\n", or an empty string for a code without one; formatMessage
// relies on empty meaning not found.
std::string lookup(DWORD code)
{
    for (const auto& entry : kErrnoTexts) {
        if (entry.code != code)
            continue;
        // The errno behind the thread's last error says it more exactly ("Not a directory" for a
        // path not found, "Is a directory" for an access denied).
        const int errnoValue = GetLastErrnoValue();
        // The kept errno counts only if this code is the current last error and the errno maps to
        // it under either setting of the flag. With ERROR_PATH_NOT_FOUND current and ENOTDIR kept,
        // the text is "Not a directory."; asked about at another time, the same code reads as
        // ENOENT.
        const bool behind = code == GetLastError() && errnoValue != 0
            && (ErrorCodeFromErrno(errnoValue, false) == code || ErrorCodeFromErrno(errnoValue, true) == code);
        return errnoText(behind ? errnoValue : entry.errnoValue);
    }
    for (const auto& entry : kErrorTexts) {
        if (entry.code == code) {
            if (code == ERROR_INVALID_FUNCTION && code == GetLastError() && GetLastErrnoValue() != 0)
                break; // an errno without a counterpart: describe the errno itself
            return std::string(entry.text) + "\r\n";
        }
    }
    int errnoValue = GetLastErrnoValue();
    // The kept errno describes the last error alone, so it must not be used to explain a different
    // code.
    if (code != GetLastError() || errnoValue == 0)
        return std::string();
    return errnoText(errnoValue);
}

template <typename Ch>
DWORD formatMessage(DWORD flags, DWORD messageId, Ch* buffer, DWORD size, const std::basic_string<Ch>& text)
{
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))
        || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    (void)messageId;
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // Here `size` is not consulted, and the caller's pointer is written only once the block has
    // been filled.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        auto* block = static_cast<Ch*>(LocalAlloc(0, (text.size() + 1) * sizeof(Ch)));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(Ch));
        *reinterpret_cast<Ch**>(buffer) = block;
        return DWORD(text.size());
    }
    // Sizes count characters, and the terminator needs room too: "Is a socket.\r\n" has 14, so a
    // size of 14 fails and 15 succeeds, returning 14. Nothing is copied when it does not fit.
    if (size < text.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Ch));
    return DWORD(text.size());
}

}

std::string SystemErrorText(DWORD code) { return lookup(code); }

std::u16string SystemErrorTextW(DWORD code) { return Utf8ToUtf16(lookup(code)); }

std::string SystemErrorLine(DWORD code)
{
    std::string text = lookup(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Trims while the text is still UTF-8, which is harmless because a full stop or blank is a single
// byte there.
std::u16string SystemErrorReasonW(DWORD code)
{
    std::string text = SystemErrorLine(code);
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return Utf8ToUtf16(text);
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*)
{
    // The lookup is an argument, so it finishes before formatMessage can change the last error it
    // depends on.
    return formatMessage<char>(flags, messageId, buffer, size, lookup(messageId));
}

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, WCHAR* buffer, DWORD size, void*)
{
    return formatMessage<WCHAR>(flags, messageId, buffer, size, SystemErrorTextW(messageId));
}

// The block is zeroed whatever the flags say. A request for 0 bytes becomes 1, so null means only
// that memory ran out.
void* LocalAlloc(UINT, std::size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

// Pairs with LocalAlloc's calloc; a null block is accepted and does nothing.
void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}
