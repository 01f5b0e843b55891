#include "platform/shell/ShellExecute.h"

#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// How long the opener is given to say it found nothing.
constexpr std::chrono::milliseconds kOpenerAnswerTime { 5000 };
std::atomic<long long> g_answerTimeForTesting { 0 };

HINSTANCE Result(LONG_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

bool IsOpen(LPCWSTR operation)
{
    return !operation || std::u16string_view(operation).empty() || std::u16string_view(operation) == u"open";
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    if (!file || !*file)
        return Result(ERROR_FILE_NOT_FOUND);
    if (!IsOpen(operation))
        return Result(SE_ERR_NOASSOC);
    std::string target = Utf16ToUtf8(file);
    char program[] = "xdg-open";
    char* arguments[] = { program, target.data(), nullptr };
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0)
        return Result(SE_ERR_NOASSOC);
    // The opener's answer: it ends at once when it found nothing to open with (3) or no such
    // file (2). One that found a program may run it in the foreground for as long as it stays
    // open: still running after a moment counts as opened, and it is reaped in the background.
    const long long forTesting = g_answerTimeForTesting.load();
    const auto until = std::chrono::steady_clock::now()
        + (forTesting > 0 ? std::chrono::milliseconds(forTesting) : kOpenerAnswerTime);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return Result(42);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
                return Result(ERROR_FILE_NOT_FOUND);
            return Result(SE_ERR_NOASSOC);
        }
        if (ended < 0 && errno != EINTR)
            return Result(42); // reaped elsewhere: its answer is lost, it did start
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return Result(42);
}

void SetOpenerAnswerTimeForTesting(std::chrono::milliseconds time) { g_answerTimeForTesting.store(time.count()); }
