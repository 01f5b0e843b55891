/*
 * Answers questions about the running process: where its executable lies, who runs it, and its
 * thread and process ids. The folder is cut from the file path, so a path set for testing changes
 * both, and the UTF-16 forms convert the UTF-8 ones. The override is shared by all threads under a
 * mutex, while the thread id is cached per thread.
 */
#include "platform/base/ProcessInfo.h"

#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"

#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <pwd.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {
std::mutex s_overrideMutex;
std::string s_programPathOverride;

std::string readExecutablePath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink cuts a long target without an error and adds no terminator. A completely filled
        // buffer may therefore hold a cut path, so it is doubled and read again.
        if (size_t(n) < buffer.size())
            return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}
}

std::string GetProgramFilePath()
{
    {
        std::lock_guard lock(s_overrideMutex);
        if (!s_programPathOverride.empty())
            return s_programPathOverride;
    }
    return readExecutablePath();
}

std::string GetProgramFolderPath()
{
    std::string path = GetProgramFilePath();
    auto slash = path.rfind('/');
    // "/opt/app/run" gives "/opt/app/"; an empty path, from a failed read, has no slash and falls
    // through to the current directory.
    if (slash != std::string::npos)
        return path.substr(0, slash + 1);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) {
        std::string folder = cwd;
        // Only the root directory already ends in a slash.
        if (folder.empty() || folder.back() != '/')
            folder.push_back('/');
        return folder;
    }
    return "./";
}

std::u16string GetProgramFilePathW() { return Utf8ToUtf16(GetProgramFilePath()); }
std::u16string GetProgramFolderPathW() { return Utf8ToUtf16(GetProgramFolderPath()); }

void SetProgramFilePathForTesting(std::string path)
{
    std::lock_guard lock(s_overrideMutex);
    s_programPathOverride = std::move(path);
}

std::string GetCurrentUserName()
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion. The entry's strings lie in this buffer, so the
    // name is copied out before it goes.
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return found->pw_name;
    for (const char* variable : { "USER", "LOGNAME" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "unknown";
}

BOOL GetUserNameA(char* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name = GetCurrentUserName();
    DWORD needed = DWORD(name.size() + 1);
    // The name "user" needs 5 bytes with its terminator; that count is stored on success as well
    // as on shortage.
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}

namespace {
thread_local DWORD t_threadId = 0;
// A forked child's one thread has an id of its own.
void forgetThreadIdInChild() { t_threadId = 0; }
}

// Kept per thread: the kernel call is a system call each time, and message passing asks for the
// id on every message.
DWORD GetCurrentThreadId()
{
    if (t_threadId == 0) {
        // A static initializer runs once per process, so the fork handler is registered a single
        // time however many threads ask.
        static const int watchingForks = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild);
        (void)watchingForks;
        t_threadId = DWORD(syscall(SYS_gettid));
    }
    return t_threadId;
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }
