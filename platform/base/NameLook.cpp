/*
 * Tells whether a path leads to something, as an error code in which 0 means found. The name looks
 * rely on the attribute call's last error, while the folder look asks stat itself and so follows
 * links.
 */
#include "platform/base/NameLook.h"

#include "platform/base/ErrorText.h"
#include "platform/base/File.h"
#include "platform/base/FileSystemInternal.h"
#include "platform/base/LastError.h"

#include <cerrno>
#include <sys/stat.h>

bool IsNoSuchNameError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

DWORD NameLookError(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 0 : GetLastError();
}

DWORD NameLookError(const WCHAR* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? 0 : GetLastError();
}

DWORD FolderLookError(const WCHAR* path)
{
    std::string system = file_internal::SystemPathFromWide(path);
    // Keeps a lone "/" as the root. With its slash, "file/" would fail as a bad path; trimmed, it
    // is found and reported as ERROR_DIRECTORY.
    while (system.size() > 1 && system.back() == '/')
        system.pop_back();
    if (system.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return ERROR_PATH_NOT_FOUND;
    }
    struct stat facts {};
    if (::stat(system.c_str(), &facts) != 0)
        return file_internal::SetLastErrorForPath(errno, system);
    if (S_ISDIR(facts.st_mode))
        return 0;
    SetLastError(ERROR_DIRECTORY);
    return ERROR_DIRECTORY;
}

std::u16string UnreachableReason(DWORD error)
{
    return error == 0 || IsNoSuchNameError(error) ? std::u16string() : SystemErrorReasonW(error);
}
