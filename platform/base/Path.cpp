/*
 * Builds absolute paths, the temporary folder and unique temporary names, and tests whether a path
 * is a folder or exists. Each A or W entry point converts its text to a UTF-8 string and hands it
 * to a shared helper; the path-building ones are templates on the character type, which turn the
 * result back into the caller's encoding only when they copy it out. temporaryFolder uses the same
 * folding as the full-path calls. Failures show as 0 or FALSE, and the path-building helpers also
 * set the last error.
 */
#include "platform/base/Path.h"

#include "platform/base/FileSystemInternal.h"
#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace file_internal;

namespace {

// False (last error set) when there is no current folder to put a relative path after.
bool fullPath(const std::string& path, std::string& result)
{
    // The parts below are views into this string and into the path, so it is declared outside the
    // block to outlive them.
    std::string base;
    if (path.empty() || path[0] != '/') {
        if (!CurrentFolder(base)) {
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
    std::vector<std::string_view> parts;
    // Folds one text into the list: "/a/./b/../c/" leaves a and c. Since the list is shared, a
    // ".." at the start of a relative path removes the last part of the current folder.
    auto addParts = [&parts](std::string_view text) {
        while (!text.empty()) {
            size_t slash = text.find('/');
            std::string_view part = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
            if (part.empty() || part == ".")
                continue;
            // With no part left there is nothing to remove, so "/../x" becomes "/x".
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
    };
    addParts(base);
    addParts(path);
    std::string joined(1, '/');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined.push_back('/');
        joined.append(parts[i]);
    }
    // Reads the last character, so the path must not be empty. The check on parts keeps "/" from
    // becoming "//".
    if (path.back() == '/' && !parts.empty())
        joined.push_back('/');
    result = std::move(joined);
    return true;
}

// The raw pointer is only tested for null; the text itself comes from the converted string.
template <typename Char>
DWORD fullPathInto(const void* pathPointer, const std::string& path, DWORD bufferLength, Char* buffer, Char** filePart)
{
    // Cleared first, so every failure and every path ending in a separator leaves it null.
    if (filePart)
        *filePart = nullptr;
    if (!pathPointer || path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full;
    if (!fullPath(path, full))
        return 0;
    DWORD result;
    if constexpr (sizeof(Char) == 1)
        result = CopyTextOut(AnsiFromUtf8(full), bufferLength, buffer);
    else
        result = CopyTextOut(SystemNameToUtf16(full), bufferLength, buffer);
    // A result below the buffer length means the text was copied, as a buffer that is too small
    // gives a larger number. For "/tmp/a.txt" the result is 10 and the walk back stops at index 5,
    // the "a".
    if (result < bufferLength && filePart && buffer[result - 1] != Char('/')) {
        Char* name = buffer + result;
        while (name > buffer && name[-1] != Char('/'))
            --name;
        *filePart = name;
    }
    return result;
}

std::string temporaryFolder()
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string folder = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp/";
    UseForwardSlashes(folder);
    std::string full;
    // When there is no current folder to complete a relative $TMPDIR, the folder stays as it was
    // given.
    if (fullPath(folder, full))
        folder = full;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

template <typename Char> DWORD temporaryPathInto(DWORD bufferLength, Char* buffer)
{
    if constexpr (sizeof(Char) == 1)
        return CopyTextOut(AnsiFromUtf8(temporaryFolder()), bufferLength, buffer);
    else
        return CopyTextOut(SystemNameToUtf16(temporaryFolder()), bufferLength, buffer);
}

// Prefix "abcdef" and number 0x1A2B give "abc1A2B.tmp" in the folder; the hex digits are upper
// case and not padded.
std::string temporaryName(const std::string& folder, std::string_view prefix, UINT number)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", number);
    std::string name = folder;
    if (name.empty() || name.back() != '/')
        name += '/';
    // Up to three characters, not bytes: a multi-byte character is never cut.
    size_t end = 0;
    // Each step takes one lead byte and then its UTF-8 continuation bytes, those of the form
    // 10xxxxxx.
    for (int characters = 0; end < prefix.size() && characters < 3; ++characters) {
        ++end;
        while (end < prefix.size() && (static_cast<unsigned char>(prefix[end]) & 0xC0) == 0x80)
            ++end;
    }
    name.append(prefix.substr(0, end));
    name += hex;
    name += ".tmp";
    return name;
}

template <typename Char>
UINT temporaryFileInto(const void* folderPointer, const std::string& folder, const std::string& prefix, UINT unique,
    Char* out)
{
    if (!folderPointer || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Measured in the encoding handed out, since its length can differ from the UTF-8 one. Staying
    // below MAX_PATH leaves room for the terminator.
    auto fits = [](const std::string& name) {
        if constexpr (sizeof(Char) == 1)
            return AnsiFromUtf8(name).size() < MAX_PATH;
        else
            return SystemNameToUtf16(name).size() < MAX_PATH;
    };
    auto store = [out](const std::string& name) {
        if constexpr (sizeof(Char) == 1)
            CopyTextOut(AnsiFromUtf8(name), MAX_PATH, out);
        else
            CopyTextOut(SystemNameToUtf16(name), MAX_PATH, out);
    };
    // The widest number decides whether any name can fit.
    if (!fits(temporaryName(folder, prefix, unique ? unique : 0xFFFF))) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    // A number given by the caller is used as it is: the file is neither made nor looked for.
    if (unique != 0) {
        store(temporaryName(folder, prefix, unique));
        return unique;
    }
    thread_local std::mt19937 generator { std::random_device {}() };
    UINT number = std::uniform_int_distribution<UINT>(1, 0xFFFF)(generator);
    constexpr int maximumTries = 10000;
    // The step wraps 65535 back to 1 and never gives 0, which would read as failure.
    for (int attempt = 0; attempt < maximumTries; ++attempt, number = number % 0xFFFF + 1) {
        std::string candidate = temporaryName(folder, prefix, number);
        // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
        // both take the same name.
        int fd = OpenDescriptor(candidate, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            ::close(fd);
            store(candidate);
            return number;
        }
        // Only a taken name is worth another number; an error such as a missing folder would meet
        // the next candidates too, so it ends the search.
        if (errno != EEXIST) {
            SetLastErrorForPath(errno, candidate);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

BOOL isDirectory(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as one.
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}

DWORD GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer, char** filePart)
{
    return fullPathInto(fileName, SystemPathFromAnsi(fileName), bufferLength, buffer, filePart);
}

DWORD GetFullPathNameW(const WCHAR* fileName, DWORD bufferLength, WCHAR* buffer, WCHAR** filePart)
{
    return fullPathInto(fileName, SystemPathFromWide(fileName), bufferLength, buffer, filePart);
}

DWORD GetTempPathA(DWORD bufferLength, char* buffer) { return temporaryPathInto(bufferLength, buffer); }

DWORD GetTempPathW(DWORD bufferLength, WCHAR* buffer) { return temporaryPathInto(bufferLength, buffer); }

UINT GetTempFileNameA(const char* pathName, const char* prefixString, UINT unique, char* tempFileName)
{
    return temporaryFileInto(pathName, SystemPathFromAnsi(pathName), SystemPathFromAnsi(prefixString), unique,
        tempFileName);
}

UINT GetTempFileNameW(const WCHAR* pathName, const WCHAR* prefixString, UINT unique, WCHAR* tempFileName)
{
    return temporaryFileInto(pathName, SystemPathFromWide(pathName), SystemPathFromWide(prefixString), unique,
        tempFileName);
}

BOOL PathIsDirectoryA(const char* path) { return isDirectory(SystemPathFromAnsi(path)); }

BOOL PathIsDirectoryW(const WCHAR* path) { return isDirectory(SystemPathFromWide(path)); }

BOOL PathFileExistsA(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

BOOL PathFileExistsW(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool PathIsWriterTemporaryName(std::string_view name) { return IsTemporaryName(name); }
