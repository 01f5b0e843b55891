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

// The opener started on `file`, or the error that kept it from starting (child 0).
struct Started {
    pid_t child = 0;
    LONG_PTR error = 0;
};

Started StartOpener(LPCWSTR operation, LPCWSTR file)
{
    if (!file || !*file)
        return { 0, ERROR_FILE_NOT_FOUND };
    if (!IsOpen(operation))
        return { 0, SE_ERR_NOASSOC };
    std::string target = Utf16ToUtf8(file);
    char program[] = "xdg-open";
    char* arguments[] = { program, target.data(), nullptr };
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0)
        return { 0, SE_ERR_NOASSOC };
    return { child, 0 };
}

// The opener's answer by its end: it found nothing to open with (3), no such file (2), or the
// program it found failed (4).
LONG_PTR Answer(int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 42;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return ERROR_FILE_NOT_FOUND;
    return SE_ERR_NOASSOC;
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    const Started started = StartOpener(operation, file);
    if (!started.child)
        return Result(started.error);
    const pid_t child = started.child;
    // One that found a program may run it in the foreground for as long as it stays open: still
    // running after a moment counts as opened, and it is reaped in the background.
    const long long forTesting = g_answerTimeForTesting.load();
    const auto until = std::chrono::steady_clock::now()
        + (forTesting > 0 ? std::chrono::milliseconds(forTesting) : kOpenerAnswerTime);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return Result(Answer(status));
        if (ended < 0 && errno != EINTR)
            return Result(42); // reaped elsewhere: its answer is lost, it did start
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return Result(42);
}

HINSTANCE ShellExecuteAndTellW(HWND window, UINT message, LPCWSTR file)
{
    const Started started = StartOpener(nullptr, file);
    if (!started.child)
        return Result(started.error);
    // A loaded desktop's opener may take seconds to give up: its answer is heard whenever it comes.
    std::thread([child = started.child, window, message] {
        int status = 0;
        pid_t ended;
        while ((ended = waitpid(child, &status, 0)) < 0 && errno == EINTR) { }
        PostMessageW(window, message, WPARAM(ended == child ? Answer(status) : 42), 0);
    }).detach();
    return Result(42);
}

void SetOpenerAnswerTimeForTesting(std::chrono::milliseconds time) { g_answerTimeForTesting.store(time.count()); }
