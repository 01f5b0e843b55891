#pragma once
// Opening a document or an address with the desktop's own choice of program.

#include "platform/base/Types.h"
#include "platform/base/Modules.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

#include <chrono>

constexpr LONG_PTR SE_ERR_NOASSOC = 31;

// "open" (or a null operation) of a file, folder or address with the desktop's opener
// (xdg-open), whose answer is awaited: it fails at once when it finds no program for the file,
// and one still running after five seconds runs the program it found and counts as opened. The
// parameters, folder and show command have no meaning there and are ignored. Like the
// platform's, the result is a value above 32 on success, else an error number:
// ERROR_FILE_NOT_FOUND for a missing file name or a file the opener did not find,
// SE_ERR_NOASSOC for another operation, when no opener can be started or when it failed.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
    INT showCommand);

// "open" of `file` as ShellExecuteW does, without waiting for the opener: what fails before it
// runs is the result at once, else a value above 32; the opener's answer, whenever it ends, is
// posted to `window` as `message` with wParam the result ShellExecuteW gives for that answer.
HINSTANCE ShellExecuteAndTellW(HWND window, UINT message, LPCWSTR file);

// Tests: how long the opener is given to answer (the default when zero).
void SetOpenerAnswerTimeForTesting(std::chrono::milliseconds time);
