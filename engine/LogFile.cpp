/*
 * Writes time-stamped lines to a log file from any thread. LogOpen stores a path, and the
 * messages, errors and routed message-box texts all end in LogWriteLine, which does the writing
 * under the one lock in the shared state. It tries the stored path first, then a per-user fallback
 * folder, then standard error. Separately, each thread keeps its own failure reason and last
 * error, which LogErrorText and NoteFailureReason fill and TakeFailureReason hands out and clears.
 */
#include "engine/LogFile.h"

#include "platform/base/CriticalSection.h"
#include "platform/base/Time.h"
#include "platform/base/Unicode.h"
#include "resources/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>

namespace {

class LogFileState {
public:
    // Guards all the fields below; closeKept and appendToKept expect their caller to hold it.
    CRITICAL_SECTION lock;
    // Empty means that no log is open, and LogWriteLine then drops its line.
    std::u16string path;
    std::u16string inUse;
    // Keeps the notice on standard error to one per LogOpen, however many lines go to the
    // fallback.
    bool fallbackAnnounced = false;
    // The log stays open between lines: a batch writes several per picture.
    int fd = -1;
    // The path `fd` was opened with, compared on each line so that a new LogOpen path takes
    // effect.
    std::string fdPath;
};

// Never destroyed: worker threads may still log while static objects are torn down at exit.
LogFileState& state()
{
    static LogFileState* instance = new LogFileState;
    return *instance;
}

// Loops because write() may take only part of the bytes; empty input succeeds without a write.
bool writeAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A signal interrupted the call before it wrote anything, so the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        written += size_t(n);
    }
    return ok;
}

// Opens and closes around one write. The fallback uses this, so the kept descriptor stays reserved
// for the primary path.
bool appendToFile(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

void closeKept(LogFileState& s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.fdPath.clear();
}

// Appends through the descriptor kept open, opened again when the path changed or the file was
// removed meanwhile (its lines would be lost in an unlinked file).
bool appendToKept(LogFileState& s, const std::string& path, const std::string& bytes)
{
    struct stat info {};
    if (s.fd >= 0 && (s.fdPath != path || ::fstat(s.fd, &info) != 0 || info.st_nlink == 0))
        closeKept(s);
    if (s.fd < 0) {
        // O_APPEND puts each write at the current end of the file, even when another process has
        // added to it; O_CLOEXEC keeps the descriptor out of programs started with exec.
        s.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (s.fd < 0)
            return false;
        s.fdPath = path;
    }
    if (writeAll(s.fd, bytes))
        return true;
    // Dropping the descriptor makes the next line open the path afresh, so logging returns to the
    // primary file once it can be written again.
    closeKept(s);
    return false;
}

// Ends in '/' so that a file name can be appended directly; empty when neither variable helps,
// which sends the line to standard error.
std::string fallbackFolder()
{
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    // Only an absolute path counts: a value such as "state" is passed over in favour of HOME.
    if (stateHome && *stateHome == '/')
        return std::string(stateHome) + "/vornalt/";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/state/vornalt/";
    return std::string();
}

std::string fileNameOf(const std::string& path)
{
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in '/' leaves no name, hence the default.
    return name.empty() ? std::string("vornalt.log") : name;
}

// The line as the platform's UTF-8 text mode writes it: every LF becomes CR LF.
std::string encodeLine(std::u16string_view line)
{
    std::string utf8 = Utf16ToUtf8(line);
    std::string out;
    out.reserve(utf8.size() + 8);
    for (char c : utf8) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::u16string timestamp()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Month comes first: 5 March 2024, 14:07:09 gives "[03/05/2024 14:07:09]".
    return FormatText(u"[%02d/%02d/%04d %02d:%02d:%02d]", now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute,
        now.wSecond);
}

void logPrefixed(std::u16string_view prefix, std::u16string_view message)
{
    if (message.size() > LOG_MESSAGE_LIMIT) {
        message = message.substr(0, LOG_MESSAGE_LIMIT);
        // The cut may fall between the halves of a surrogate pair. If unit 3999 is a high
        // surrogate, it goes too and 3998 units remain.
        if (IsHighSurrogate(message.back()))
            message.remove_suffix(1);
    }
    std::u16string line(prefix);
    line += message;
    LogWriteLine(line);
}

}

// The descriptor of an earlier log is not closed here; appendToKept notices the changed path at
// the next line.
void LogOpen(std::u16string_view path)
{
    {
        LogFileState& s = state();
        CriticalSectionLock lock(s.lock);
        s.path = path;
        s.fallbackAnnounced = false;
    }
    // Written after the block has released the lock, because LogWriteLine takes it itself.
    LogWriteLine(u"Vornalt Log Opened");
}

void LogClose()
{
    // Must come before the path is cleared, or LogWriteLine would drop it. `inUse` is left alone,
    // so LogFileInUse still names the last file.
    LogWriteLine(u"Vornalt Log Closed");
    LogFileState& s = state();
    CriticalSectionLock lock(s.lock);
    s.path.clear();
    closeKept(s);
}

void LogWriteLine(std::u16string_view text)
{
    LogFileState& s = state();
    CriticalSectionLock lock(s.lock);
    if (s.path.empty())
        return;
    // Stamped under the lock, so a line cannot be overtaken by another thread between its stamp
    // and its write.
    std::u16string line = timestamp();
    line += text;
    line += u'\n';
    std::string bytes = encodeLine(line);
    std::string primary = Utf16ToUtf8(s.path);
    if (appendToKept(s, primary, bytes)) {
        s.inUse = s.path;
        return;
    }
    // Saved now because the folder and file calls below may overwrite errno.
    int primaryError = errno;
    std::string folder = fallbackFolder();
    if (!folder.empty()) {
        std::error_code ignored;
        // The result is ignored because opening the fallback file shows whether the folder is
        // usable.
        std::filesystem::create_directories(folder, ignored);
        std::string fallback = folder + fileNameOf(primary);
        if (appendToFile(fallback, bytes)) {
            if (!s.fallbackAnnounced) {
                std::fprintf(stderr, "vornalt: cannot write the log %s (%s); writing to %s\n", primary.c_str(),
                    std::strerror(primaryError), fallback.c_str());
                s.fallbackAnnounced = true;
            }
            s.inUse = Utf8ToUtf16(fallback);
            return;
        }
    }
    // No file took the line, so none is reported as in use.
    s.inUse.clear();
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

std::u16string LogFileInUse()
{
    LogFileState& s = state();
    CriticalSectionLock lock(s.lock);
    return s.inUse;
}

namespace {
// Shared by the UTF-8 and UTF-16 overloads; everything but control characters and line separators
// passes through unchanged.
template <typename Ch> std::basic_string<Ch> escapeControls(std::basic_string_view<Ch> value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::basic_string<Ch> out;
    out.reserve(value.size());
    for (Ch c : value) {
        const auto code = static_cast<std::make_unsigned_t<Ch>>(c);
        // Tested for UTF-16 only: in UTF-8 a byte 0x85 can be part of an ordinary character.
        const bool separator = sizeof(Ch) > 1 && (code == 0x85 || code == 0x2028 || code == 0x2029);
        if (code >= 0x20 && code != 0x7F && !separator) {
            out.push_back(c);
            continue;
        }
        out.push_back(Ch('\\'));
        switch (code) {
        case '\r': out.push_back(Ch('r')); break;
        case '\n': out.push_back(Ch('n')); break;
        case '\t': out.push_back(Ch('t')); break;
        default:
            if (separator) {
                out.push_back(Ch('u'));
                for (int shift = 12; shift >= 0; shift -= 4)
                    out.push_back(Ch(digits[(code >> shift) & 0xF]));
            } else {
                out.push_back(Ch('x'));
                // Codes here are below 0x20 or exactly 0x7F, so two digits suffice: 0x1B becomes
                // "\x1B".
                out.push_back(Ch(digits[code >> 4]));
                out.push_back(Ch(digits[code & 0xF]));
            }
        }
    }
    return out;
}
}

// A name's bytes that are not UTF-8 (SystemNameToUtf16) read as "\xNN" too.
std::u16string EscapeLogValue(std::u16string_view value) { return escapeControls(std::u16string_view(ReadableSystemName(value))); }
std::string EscapeLogValue(std::string_view value) { return escapeControls(value); }

namespace {
// Per thread, so one worker's failure is never reported as another's.
thread_local std::u16string t_failureReason;
thread_local std::u16string t_lastError;
}

void LogErrorText(std::u16string_view message)
{
    // Kept without the "ERROR: " prefix, since TakeFailureReason may show it to the user.
    t_lastError.assign(message.substr(0, std::min(message.size(), LOG_MESSAGE_LIMIT)));
    logPrefixed(u"ERROR: ", message);
}

void NoteFailureReason(std::u16string_view reason) { t_failureReason.assign(reason); }

void ForgetFailureReason()
{
    t_failureReason.clear();
    t_lastError.clear();
}

bool ErrorLoggedSinceForgotten() { return !t_lastError.empty(); }

// A noted reason wins over the last logged error. Both are cleared, so a second call returns empty
// text until something new is noted or logged.
std::u16string TakeFailureReason()
{
    std::u16string reason = t_failureReason.empty() ? std::move(t_lastError) : std::move(t_failureReason);
    ForgetFailureReason();
    // One line: a reason shows in a row of a list.
    for (char16_t& c : reason)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return reason;
}

void LogMessageText(std::u16string_view message) { logPrefixed(u"MESSAGE: ", message); }
void LogErrorAsideText(std::u16string_view message) { logPrefixed(u"ERROR: ", message); }


void RouteMessageBoxesToLog()
{
    // The text is passed on as finished text, not as a format, so a '%' in it is not interpreted.
    SetMessageBoxTextSink([](std::u16string_view line) { LogMessageText(line); });
}
