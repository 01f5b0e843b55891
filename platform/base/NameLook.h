#pragma once
// Whether a name the program was given is there, told one way everywhere (D757, D763). Only a look
// that finds no such name says "not there": ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND (ENOENT,
// ENOTDIR: a step of the path that is no folder). A look that fails otherwise (inside a folder that
// cannot be searched, a read error, a loop of links, a name too long) may name something, and the
// use of the name says why it cannot be reached.

#include "platform/base/Types.h"

#include <string>

// Whether a failed look's error means no such name. Also for an errno value, through
// ErrorCodeFromErrno.
bool IsNoSuchNameError(DWORD error);

// A look at the name as GetFileAttributes looks (a link itself is found, even one that leads
// nowhere): 0 when it found something, else its error, which is also the thread's last error. An
// empty path is ERROR_PATH_NOT_FOUND.
DWORD NameLookError(const char* path);
DWORD NameLookError(const WCHAR* path);

// A look at a folder, links followed all the way and separators at its end left out (they make a
// file "no folder on the way"): 0 for a folder; else the error, also set as the thread's last
// error. Nothing there (a link that leads nowhere too) is an error of no such name; something that
// is no folder (a file, a device) is ERROR_DIRECTORY ("Not a directory").
DWORD FolderLookError(const WCHAR* path);

// Why a name whose look failed with `error` cannot be reached, as a message shows it after the name
// ("Permission denied", "Too many levels of symbolic links": SystemErrorReasonW). Empty for 0 and
// for an error that means no such name. Asked right after the look, whose errno it may name.
std::u16string UnreachableReason(DWORD error);
