/*
 * Turns 8-bit, wide or UTF-8 paths into platform calls that open, size, probe, write, move and
 * delete files, and that make folders and unused names. Most entry points put the path into an
 * XString first; helpers then pick the 8-bit or the wide call from its content or the system
 * version. Failures come back as false, 0, -1 or INVALID_HANDLE_VALUE, with details sent to a log
 * that may be null. The system's last-error code is shared between the layers, so it is read
 * straight after a failing call and, in the open and write paths, put back after logging.
 */
#include "components/foundation/FileSys.h"

#include "components/foundation/LogBase.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TorvaneRand.h"
#include "components/foundation/XString.h"
#include "platform/base/Clock.h"
#include "platform/base/Directory.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/NumberParse.h"
#include "platform/base/Path.h"
#include "platform/base/ProcessInfo.h"
#include "platform/base/Time.h"
#include "platform/base/Unicode.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using torvane::StringBuffer;

// Which platform entry point a path goes to:
//  A (by version): wide unless on a legacy system. Full paths, name parts, moves, deletes by
//    XString, directory creation, directory searches.
//  B (by content): 8-bit when the path converts to the ANSI code page without loss, else wide.
//    Attributes (and so every existence test), the four opens, sizes by UTF-8 path.
//  C (wide first): current and temporary folder.
// A lossy 8-bit form of a path is never used: it could name another file. Paths are taken as
// given, never trimmed: a name may begin or end with a blank (D190).

// Version 6.1 (D4); only the major version is ever asked.
WindowsVersion::WindowsVersion()
    : m_majorVersion(6)
{
}

namespace {

// Decides choice A on its own and also takes part in choice B, through UseAnsiForm.
bool IsLegacySystem() { return WindowsVersion().IsMajorVersion4(); }

// The wide form of a path for the platform's file calls. A path is bytes (D181): the bytes of a
// name that is not UTF-8 go as the escapes the platform turns back into them, where the text
// conversion would drop them and name another file (D328).
std::u16string WideName(const XString& path) { return SystemNameToUtf16(path.GetUtf8()); }

// A wide path from the platform or a caller, its escaped bytes made bytes again.
void SetFromWideName(XString& out, const WCHAR* wide) { out.SetFromUtf8(Utf16ToUtf8(wide).c_str()); }

bool UseAnsiForm(const XString& path) { return IsLegacySystem() || path.IsAnsiLossless(); }

// Null gives an empty string. The length never changes, so byte offsets found in the result also
// hold for the input. In UTF-8 a '\' byte is never part of a longer character, so replacing byte
// by byte cannot split one.
std::string WithForwardSlashes(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // compare() clamps the length to what the text has, so a text shorter than the prefix is
    // simply unequal: "//" does not start with "//?/".
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Runs a platform call of the "length, buffer → length or size needed" kind with a buffer that
// grows until the answer fits; empty when the call fails.
template <typename Char, typename Call> std::basic_string<Char> QueryGrowing(Call call)
{
    std::vector<Char> buffer(MAX_PATH + 1);
    // The answer can grow between two calls, for instance when another thread changes the current
    // folder, so the size is asked again each time. After four rounds the caller gets the same
    // empty result as for a failed call.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD length = call(DWORD(buffer.size()), buffer.data());
        if (length == 0)
            return {};
        // On success the platform returns the length without the terminator, which is below the
        // buffer size. Otherwise it returns the size needed: a buffer of 261 and an answer of 300
        // lead to a second round with 301.
        if (length < buffer.size())
            return std::basic_string<Char>(buffer.data(), length);
        buffer.resize(size_t(length) + 1);
    }
    return {};
}

std::string CurrentDirectoryAnsi()
{
    return QueryGrowing<char>([](DWORD n, char* b) { return GetCurrentDirectoryA(n, b); });
}

std::string UserName()
{
    std::vector<char> buffer(400);
    DWORD size = DWORD(buffer.size());
    if (!GetUserNameA(buffer.data(), &size)) {
        // When the buffer is too small the call stores the size it needs in `size`, which makes
        // the second attempt below fit. Other errors give an empty name.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};
        buffer.resize(size);
        if (!GetUserNameA(buffer.data(), &size))
            return {};
    }
    // The conversion stops at the first zero byte, so the unused rest of the buffer does not end
    // up in the name.
    return buffer.data();
}

// Takes the code as an argument instead of asking the system, because building and logging text
// may change the last error. A null log is accepted, so callers need no test of their own.
void LogSystemText(LogBase* log, DWORD code)
{
    if (!log)
        return;
    StringBuffer text;
    text.AppendSystemErrorText(code);
    log->LogError(text.GetText());
}

void LogSystemTextAs(LogBase* log, const char* tag, DWORD code)
{
    if (!log)
        return;
    StringBuffer text;
    text.AppendSystemErrorText(code);
    log->LogData(tag, text.GetText());
}

// A file that stays locked costs four open attempts and 150 ms of sleep before the open fails.
constexpr int kOpenRetries = 3;
constexpr DWORD kOpenRetryDelayMs = 50;

HANDLE OpenFileAnsiWithRetry(const char* ansiPath, DWORD access, DWORD share, DWORD disposition, DWORD flags,
    LogBase* log)
{
    std::string path = WithForwardSlashes(ansiPath);
    HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    // Another process may hold the file for a moment; the retries also accept its writers.
    DWORD retryShare = share == FILE_SHARE_READ ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : share;
    for (int retry = 0; handle == INVALID_HANDLE_VALUE && retry < kOpenRetries; ++retry) {
        // Only a sharing violation can pass by waiting. For another error, such as a missing file,
        // the loop ends at once without a delay.
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(kOpenRetryDelayMs);
        handle = CreateFileA(path.c_str(), access, retryShare, nullptr, disposition, flags, nullptr);
    }
    if (handle != INVALID_HANDLE_VALUE)
        return handle;
    // Kept before the log calls, which may change the last error, and put back below:
    // LogOpenContext and the callers of the open still read it.
    DWORD error = GetLastError();
    if (log) {
        log->LogError("Failed to open file (2)");
        log->LogDataQuotedPrintable("ansiFilename", ansiPath);
        LogSystemTextAs(log, "osErrorInfo", error);
    }
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// The wide twin of OpenFileAnsiWithRetry, with the same number of retries and the same delay. Here
// the share mode stays the same on each retry, while the 8-bit variant widens FILE_SHARE_READ.
HANDLE OpenFileWideWithRetry(const XString& widePath, DWORD access, DWORD share, DWORD disposition, DWORD flags,
    LogBase* log)
{
    std::u16string path(WideName(widePath));
    for (char16_t& c : path) {
        if (c == u'\\')
            c = u'/';
    }
    HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    for (int retry = 0; handle == INVALID_HANDLE_VALUE && retry < kOpenRetries; ++retry) {
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(kOpenRetryDelayMs);
        handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    if (handle != INVALID_HANDLE_VALUE)
        return handle;
    DWORD error = GetLastError();
    if (log) {
        log->LogError("Failed to open file (3)");
        if (widePath.IsAnsiLossless())
            log->LogData("filename", widePath.GetAnsi());
        else
            log->LogData("utf8Filename", widePath.GetUtf8());
        LogSystemTextAs(log, "osErrorInfo", error);
    }
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

void LogOpenContext(LogBase* log)
{
    if (!log)
        return;
    // The two queries below make system calls that can replace the last error. Restoring it at the
    // end keeps the reason for the failed open visible to the caller.
    DWORD error = GetLastError();
    log->LogData("CurrentDir", CurrentDirectoryAnsi().c_str());
    log->LogData("LoggedOnUser", UserName().c_str());
    SetLastError(error);
}

// Shared by the four opens, which turn away empty paths before they get here. On failure the
// chosen opener logs the path and reason first, then the current folder and user follow, and the
// last error still tells why the open failed.
HANDLE OpenByChoiceB(const XString& path, DWORD access, DWORD share, DWORD disposition, DWORD flags, LogBase* log)
{
    HANDLE handle = UseAnsiForm(path) ? OpenFileAnsiWithRetry(path.GetAnsi(), access, share, disposition, flags, log)
                                      : OpenFileWideWithRetry(path, access, share, disposition, flags, log);
    if (handle == INVALID_HANDLE_VALUE)
        LogOpenContext(log);
    return handle;
}

bool IsEmptyPath(const XString& path) { return path.GetUtf8Size() == 0; }

// A device that is not ready counts as having no such file. Other errors, such as a denied access,
// do not show that the name is free.
bool IsMissingError(DWORD error)
{
    return IsNoSuchNameError(error) || error == ERROR_NOT_READY;
}

// In doubt the answer is yes: a path whose attributes cannot be read for lack of permission is
// reported as existing. MakeUniqueFileName therefore does not pick such a name, and a delete is
// still attempted. Callers turn away empty paths first, because for those GetAttributes leaves the
// code at 0.
bool ExistsByAttributes(const XString& path, LogBase* log)
{
    DWORD attributes = 0;
    DWORD error = 0;
    if (FileSys::GetAttributes(path, &attributes, &error, log))
        return true;
    return !IsMissingError(error);
}

// Deletes after checking existence, with the texts of the 8-bit delete; the wide call serves paths
// the ANSI code page cannot hold.
bool DeleteExistingFile(const XString& path, LogBase* log)
{
    std::string shown = path.IsAnsiLossless() ? path.GetAnsi() : path.GetUtf8();
    if (IsEmptyPath(path)) {
        if (log)
            log->LogError("Cannot delete file, filename is null or empty");
        return false;
    }
    // The probe gets a null log so that it adds no lines of its own. A file that disappears after
    // this test makes the delete below fail, and that failure is logged with the system's text.
    if (!ExistsByAttributes(path, nullptr)) {
        if (log) {
            log->LogData("delete_filename", shown.c_str());
            log->LogInfo("Cannot delete file, file does not exist");
        }
        return false;
    }
    BOOL deleted;
    if (UseAnsiForm(path))
        deleted = DeleteFileA(WithForwardSlashes(path.GetAnsi()).c_str());
    else
        deleted = DeleteFileW(WideName(path).c_str());
    if (deleted)
        return true;
    DWORD error = GetLastError();
    if (log) {
        log->LogInfo("Cannot delete file");
        log->LogData("delete_filename", shown.c_str());
        StringBuffer text("DeleteFile: ");
        text.AppendSystemErrorText(error);
        log->LogInfo(text.GetText());
    }
    return false;
}

// How a whole-file write names the file in its log lines.
struct WriteTexts {
    // Read only when createFailure is set, so WriteFileTwoParts can leave both null.
    const char* createPathTag; // logged quoted-printable, as is shortWritePathTag
    const char* shortWritePathTag;
    const char* createFailure; // null: only the texts of the failed open
};

void LogWritePath(LogBase* log, const char* tag, const char* path)
{
    // "filename" is a plain value; the others are 8-bit names and go quoted-printable.
    if (std::strcmp(tag, "filename") == 0)
        log->LogData(tag, path);
    else
        log->LogDataQuotedPrintable(tag, path);
}

// Replaces the file through a temporary in the same folder, so a failed write leaves the old
// file as it was.
bool WriteBlocksReplacing(const XString& path, const char* pathForLog, const void* const* blocks,
    const DWORD* counts, const char* const* shortWriteTexts, int blockCount, const WriteTexts& texts,
    LogBase* log)
{
    // blocks, counts and shortWriteTexts run in parallel with blockCount entries. blockCount must
    // be at least 1, because a failed commit is logged with the last text. The UTF-8 path is used
    // for both 8-bit and wide callers.
    std::string systemPath = WithForwardSlashes(path.GetUtf8());
    std::unique_ptr<FileAtomicWriter> writer = FileAtomicWriter::Create(std::string_view(systemPath));
    if (!writer) {
        DWORD error = GetLastError();
        if (log) {
            // The same lines as a failed CreateFileForWrite, then the writer's own.
            if (UseAnsiForm(path)) {
                log->LogError("Failed to open file (2)");
                log->LogDataQuotedPrintable("ansiFilename", path.GetAnsi());
            } else {
                log->LogError("Failed to open file (3)");
                log->LogData("utf8Filename", path.GetUtf8());
            }
            LogSystemTextAs(log, "osErrorInfo", error);
            LogOpenContext(log);
            log->LogDataQuotedPrintable("ansiFilename", path.GetAnsi());
            if (texts.createFailure) {
                log->LogDataQuotedPrintable(texts.createPathTag, pathForLog);
                log->LogError(texts.createFailure);
            }
        }
        SetLastError(error);
        return false;
    }
    // Blocks are written in order and follow each other without a gap. A null or zero-length block
    // is skipped, so a call with count 0 goes straight to Commit with nothing written.
    for (int i = 0; i < blockCount; ++i) {
        if (!blocks[i] || counts[i] == 0)
            continue;
        if (writer->Write(blocks[i], counts[i]))
            continue;
        // Read before Discard, whose own clean-up may change the last error.
        DWORD error = GetLastError();
        writer->Discard();
        if (log) {
            LogSystemText(log, error);
            LogWritePath(log, texts.shortWritePathTag, pathForLog);
            log->LogError(shortWriteTexts[i]);
        }
        SetLastError(error);
        return false;
    }
    if (writer->Commit())
        return true;
    // A commit failure belongs to no single block, so it borrows the last block's text:
    // WriteFileTwoParts then logs its "(5)" text although both parts were written.
    DWORD error = GetLastError();
    if (log) {
        LogSystemText(log, error);
        LogWritePath(log, texts.shortWritePathTag, pathForLog);
        log->LogError(shortWriteTexts[blockCount - 1]);
    }
    SetLastError(error);
    return false;
}

} // namespace

// ---- Paths and folders ----

void FileSys::GetFullPath(const XString& path, XString& out)
{
    std::u16string full;
    // A path given as bytes keeps them: its wide form would turn a name that is not UTF-8 into
    // another name.
    if (IsLegacySystem() || UseAnsiForm(path)) {
        std::string ansi(path.GetAnsi());
        std::string result = QueryGrowing<char>(
            [&ansi](DWORD n, char* b) { return GetFullPathNameA(ansi.c_str(), n, b, nullptr); });
        // When the platform gives no full path, the caller gets the path as it came in, so the
        // result alone does not tell that the call failed.
        if (result.empty()) {
            out.CopyFrom(path);
            return;
        }
        out.SetFromAnsi(result.c_str());
        return;
    }
    std::u16string wide(WideName(path));
    full = QueryGrowing<WCHAR>([&wide](DWORD n, WCHAR* b) { return GetFullPathNameW(wide.c_str(), n, b, nullptr); });
    if (full.empty()) {
        // `out` may be `path` itself.
        if (&out != &path)
            out.CopyFrom(path);
        return;
    }
    SetFromWideName(out, full.c_str());
}

void FileSys::GetFileNamePart(const XString& path, XString& out)
{
    // A last part that is a name is the name part as it stands; only "." and ".." need the full
    // path, which needs a current folder that may have been deleted (D404).
    std::string text = WithForwardSlashes(path.GetUtf8());
    // A trailing slash makes the last part empty: "a/b" gives "b" here, while "a/b/" goes on to
    // the full path.
    size_t lastSlash = text.rfind('/');
    std::string last = lastSlash == std::string::npos ? text : text.substr(lastSlash + 1);
    if (!last.empty() && last != "." && last != "..") {
        out.SetFromUtf8(last.c_str());
        return;
    }
    std::u16string wide(WideName(path));
    // Cleared only after the text and the wide form have been copied out of `path`, so the method
    // also works when `out` is `path` itself.
    out.Clear();
    if (wide.empty())
        return;
    std::u16string full
        = QueryGrowing<WCHAR>([&wide](DWORD n, WCHAR* b) { return GetFullPathNameW(wide.c_str(), n, b, nullptr); });
    // A full path that ends in '/' has no name part, so the result stays empty. With "/x" as the
    // current folder, "a/.." resolves to "/x" and gives the name "x".
    if (full.empty() || full.back() == u'/')
        return;
    size_t slash = full.rfind(u'/');
    std::u16string name = slash == std::u16string::npos ? full : full.substr(slash + 1);
    SetFromWideName(out, name.c_str());
}

void FileSys::GetCurrentDir(XString& out)
{
    out.Clear();
    // An empty wide answer counts as a failure and falls through to the 8-bit query, so `out`
    // stays empty only when that one fails too. GetTempDir follows the same order.
    if (!IsLegacySystem()) {
        std::u16string wide = QueryGrowing<WCHAR>([](DWORD n, WCHAR* b) { return GetCurrentDirectoryW(n, b); });
        if (!wide.empty()) {
            SetFromWideName(out, wide.c_str());
            return;
        }
    }
    out.SetFromAnsi(CurrentDirectoryAnsi().c_str());
}

void FileSys::GetTempDir(XString& out)
{
    out.Clear();
    if (!IsLegacySystem()) {
        std::u16string wide = QueryGrowing<WCHAR>([](DWORD n, WCHAR* b) { return GetTempPathW(n, b); });
        if (!wide.empty()) {
            SetFromWideName(out, wide.c_str());
            return;
        }
    }
    std::string ansi = QueryGrowing<char>([](DWORD n, char* b) { return GetTempPathA(n, b); });
    out.SetFromAnsi(ansi.c_str());
}

// Only the first character counts, so "//server/share" and "//?/" forms are absolute as well. Null
// and empty text are not.
bool FileSys::IsAbsolutePath(const char* path)
{
    if (!path)
        return false;
    // Blanks at the ends are part of a name here (D190): " /a" is a folder named " ". No path
    // starts with a drive: "A:team" is a name (D336).
    return path[0] == '/' || path[0] == '\\';
}

namespace {

// The root-stripping rule on '/'-separated text.
std::string StripRootText(std::string text)
{
    text = WithForwardSlashes(text.c_str());
    // The longer prefix is tested first because it also begins with "//?/". It is 8 characters
    // long, and "//" is put back so that the server and share rule below applies:
    // "//?/UNC/srv/share/a" becomes "//srv/share/a" and finally "a".
    if (StartsWith(text, "//?/UNC/"))
        text = "//" + text.substr(8);
    else if (StartsWith(text, "//?/"))
        text.erase(0, 4);

    // Drops the whole run of slashes, not just one: what is left of "//srv/share//a" is "a", which
    // can be appended to another folder.
    auto afterLeadingSlashes = [](const std::string& s, size_t from) {
        while (from < s.size() && s[from] == '/')
            ++from;
        return s.substr(from);
    };
    if (StartsWith(text, "//")) {
        // Server and share together form the root. A path that stops at either of them, such as
        // "//srv/share", is all root and leaves an empty text.
        size_t serverEnd = text.find('/', 2);
        if (serverEnd == std::string::npos)
            return {};
        size_t shareEnd = text.find('/', serverEnd + 1);
        if (shareEnd == std::string::npos)
            return {};
        return afterLeadingSlashes(text, shareEnd + 1);
    }
    if (!text.empty() && text[0] == '/')
        return afterLeadingSlashes(text, 0);
    return text;
}

} // namespace

// Besides removing the root, this turns each '\' in the path into '/'.
void FileSys::StripRoot(XString& path)
{
    std::string stripped = StripRootText(path.GetUtf8());
    path.SetFromUtf8(stripped.c_str());
}

void FileSys::CombinePath(const XString& directory, const XString& path, XString& out)
{
    std::string result = WithForwardSlashes(directory.GetUtf8());
    std::string second(path.GetUtf8());
    // With a folder given, the second path is placed below it even if it is absolute: "/srv" and
    // "/data/x" give "/srv/data/x". With an empty folder the second path keeps its root and only
    // its slashes change.
    if (result.empty()) {
        result = WithForwardSlashes(second.c_str());
    } else {
        if (result.back() != '/')
            result += '/';
        result += StripRootText(second);
    }
    out.SetFromUtf8(result.c_str());
}

// Only the name part of `path` is used and its folders are dropped: "/srv" and "a/b.txt" give
// "/srv/b.txt". An empty directory adds no slash, so the result is then the bare name.
void FileSys::JoinDirAndFileName(const XString& directory, const XString& path, XString& out)
{
    XString name;
    GetFileNamePart(path, name);
    std::string result = WithForwardSlashes(directory.GetUtf8());
    if (!result.empty() && result.back() != '/')
        result += '/';
    result += name.GetUtf8();
    out.SetFromUtf8(result.c_str());
}

// Cuts the byte length of the name from the end and keeps the separator: "dir/a.txt" has a name of
// 5 bytes and becomes "dir/". A path without a name part is left as it is.
void FileSys::RemoveFileNamePart(XString& path)
{
    XString name;
    GetFileNamePart(path, name);
    int nameLength = name.GetUtf8Size();
    if (nameLength == 0)
        return;
    std::string text(path.GetUtf8());
    // The name for "." comes from the full path and can be longer than the text. Without the
    // comparison the unsigned subtraction would wrap and ask for a huge string.
    text.resize(text.size() > size_t(nameLength) ? text.size() - size_t(nameLength) : 0);
    path.SetFromUtf8(text.c_str());
}

// ---- Existence, attributes and times ----

bool FileSys::GetAttributes(const XString& path, DWORD* attributes, DWORD* osError, LogBase* log)
{
    // Both outputs are set before the first return, so a caller can read them after any failure. A
    // code of 0 together with false means that the path was empty and the system was never asked.
    if (attributes)
        *attributes = INVALID_FILE_ATTRIBUTES;
    if (osError)
        *osError = 0;
    if (IsEmptyPath(path)) {
        if (log)
            log->LogError("GetAttributes: filename is empty");
        return false;
    }
    DWORD found = UseAnsiForm(path) ? GetFileAttributesA(WithForwardSlashes(path.GetAnsi()).c_str())
                                    : GetFileAttributesW(WideName(path).c_str());
    if (found == INVALID_FILE_ATTRIBUTES) {
        if (osError)
            *osError = GetLastError();
        return false;
    }
    if (attributes)
        *attributes = found;
    return true;
}

// The three FileExists variants differ only in how the text gets into the XString. A folder counts
// as existing too, and a null or empty path is false without a log line.
bool FileSys::FileExistsUtf8(const char* path, LogBase* log)
{
    if (!path || !*path)
        return false;
    XString text;
    text.SetFromUtf8(path);
    return ExistsByAttributes(text, log);
}

bool FileSys::FileExistsAnsi(const char* path, LogBase* log)
{
    if (!path || !*path)
        return false;
    XString text;
    text.SetFromAnsi(path);
    return ExistsByAttributes(text, log);
}

bool FileSys::FileExistsWide(const WCHAR* path, LogBase* log)
{
    if (!path || !*path)
        return false;
    XString text;
    SetFromWideName(text, path);
    return ExistsByAttributes(text, log);
}

// False also covers a path whose attributes cannot be read, so the FileExists methods can say yes
// where this says no.
bool FileSys::IsDirectory(const XString& path, LogBase* log)
{
    DWORD attributes = 0;
    if (!GetAttributes(path, &attributes, nullptr, log))
        return false;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileSys::GetLastWriteTime(const XString& path, FILETIME* out, LogBase* log)
{
    // The time is read through a handle, so the file must be openable for reading, not merely
    // present.
    HANDLE file = OpenFileForRead(path, log);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME lastWrite {};
    bool ok = GetFileTime(file, nullptr, nullptr, &lastWrite) != FALSE;
    // Comes before the close, which may replace the last error.
    if (!ok)
        LogSystemText(log, GetLastError());
    CloseHandleIfValid(file);
    // `out` may be null, and it is written only on success, so the caller's value survives a
    // failure.
    if (ok && out)
        *out = lastWrite;
    return ok;
}

bool FileSys::GetLastWriteTimeLocal(const XString& path, FILETIME* out, LogBase* log)
{
    FILETIME utc {};
    if (!GetLastWriteTime(path, &utc, log))
        return false;
    FILETIME local {};
    // A failed conversion returns false without a log line, unlike a failed open or time query
    // above. `out` is untouched in both cases.
    if (!FileTimeToLocalFileTime(&utc, &local))
        return false;
    if (out)
        *out = local;
    return true;
}

bool FileSys::GetLastWriteTimeLocalUtf8(const char* path, FILETIME* out, LogBase* log)
{
    XString text;
    text.SetFromUtf8(path);
    return GetLastWriteTimeLocal(text, out, log);
}

bool FileSys::IsValidFileName(const char* name, LogBase* log)
{
    if (!name)
        return false;
    struct Rule {
        char c;
        const char* text;
    };
    static const Rule rules[] = {
        { '<', "Filename cannot contain a '<'" },
        { '>', "Filename cannot contain a '>'" },
        { '"', "Filename cannot contain a double-quote character" },
        { '?', "Filename cannot contain a question-mark character" },
        { '*', "Filename cannot contain a * character" },
        { '|', "Filename cannot contain a | character" },
    };
    // The order of the table, not of the name, decides which text is logged: "a?b<c" is reported
    // for '<'. Only these six characters are refused, so an empty name and names with slashes or a
    // colon pass.
    for (const Rule& rule : rules) {
        if (std::strchr(name, rule.c)) {
            if (log)
                log->LogError(rule.text);
            return false;
        }
    }
    return true;
}

// ---- Opening ----

HANDLE FileSys::OpenFileForRead(const XString& path, LogBase* log)
{
    // Of the four opens only this one logs an empty path; the others just return
    // INVALID_HANDLE_VALUE.
    if (IsEmptyPath(path)) {
        if (log)
            log->LogError("Cannot open file, filename is empty.");
        return INVALID_HANDLE_VALUE;
    }
    // Sharing with writers from the first attempt lets a file be read while another process has it
    // open for writing, such as a growing log.
    return OpenByChoiceB(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, log);
}

HANDLE FileSys::OpenFileOrDirectoryForRead(const XString& path, LogBase* log)
{
    if (IsEmptyPath(path))
        return INVALID_HANDLE_VALUE;
    // CreateFile opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Without it this method would
    // work for plain files alone.
    return OpenByChoiceB(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, log);
}

HANDLE FileSys::OpenFileReadWrite(const XString& path, LogBase* log)
{
    if (IsEmptyPath(path))
        return INVALID_HANDLE_VALUE;
    // OPEN_ALWAYS creates a missing file and leaves the content of an existing one in place.
    return OpenByChoiceB(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, log);
}

HANDLE FileSys::CreateFileForWrite(const XString& path, LogBase* log)
{
    if (IsEmptyPath(path))
        return INVALID_HANDLE_VALUE;
    // CREATE_ALWAYS empties an existing file as soon as the open succeeds, and a share mode of 0
    // keeps others out until the handle is closed. The whole-file writes below do not use this
    // method, as the old content would already be gone when a write failed.
    HANDLE handle = OpenByChoiceB(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, log);
    if (handle == INVALID_HANDLE_VALUE && log)
        log->LogDataQuotedPrintable("ansiFilename", path.GetAnsi());
    return handle;
}

// ---- Sizes ----

std::int64_t FileSys::GetHandleSize64(HANDLE file, LogBase* log)
{
    DWORD high = 0;
    // GetFileSize reports failure as 0xFFFFFFFF, which is also a possible low half, for example of
    // 0x1FFFFFFFF. Clearing the last error first keeps a stale code from turning such a real size
    // into a failure.
    SetLastError(ERROR_SUCCESS);
    DWORD low = GetFileSize(file, &high);
    // A size whose low half is all ones is real when no error came with it.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        DWORD error = GetLastError();
        if (log) {
            LogSystemText(log, error);
            log->LogError("Failed to get file size (64)");
        }
        return -1;
    }
    return MakeInt64(low, high);
}

namespace {

// Shared by the 8-bit and wide 32-bit size queries.
DWORD SizeOf32(HANDLE file, const char* pathForLog, bool wide, LogBase* log, bool* ok)
{
    // `ok` must not be null and must be false on entry, because it is written only on success.
    // Without it a returned 0 could mean an empty file as well as a failure.
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        if (log) {
            LogSystemText(log, GetLastError());
            log->LogData("filename", pathForLog);
            log->LogError(wide ? "Failed to get file size (Unicode)" : "Failed to get file size (ANSI)");
        }
        return 0;
    }
    // A nonzero high half means 4 GiB or more. The largest size that passes is 4,294,967,295
    // bytes.
    if (high != 0) {
        if (log) {
            log->LogError("File too large for 32-bits");
            log->LogData("filename", pathForLog);
            log->LogError(wide ? "Failed to get file size" : "Failed to get file size.");
        }
        return 0;
    }
    *ok = true;
    return low;
}

// Exactly one of the two paths is used, and `widePath` wins when it is set. The choice between the
// 8-bit and wide form is made by the callers, not here.
HANDLE OpenForSize(const char* ansiPath, const XString* widePath, LogBase* log)
{
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (widePath)
        return OpenFileWideWithRetry(*widePath, GENERIC_READ, kShare, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, log);
    return OpenFileAnsiWithRetry(ansiPath, GENERIC_READ, kShare, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, log);
}

// The size of a file opened by OpenForSize, which it closes; 0 when the open failed.
DWORD CloseAfterSize32(HANDLE file, const char* pathForLog, bool wide, LogBase* log, bool& ok)
{
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = SizeOf32(file, pathForLog, wide, log, &ok);
    CloseHandleIfValid(file);
    return size;
}

// A failed open returns 0 and leaves *ok at the false the callers have set, while a failed size
// query returns -1. A caller that passes a null `ok` cannot tell a failed open from an empty file.
std::int64_t CloseAfterSize64(HANDLE file, LogBase* log, bool* ok)
{
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    std::int64_t size = FileSys::GetHandleSize64(file, log);
    CloseHandleIfValid(file);
    if (ok)
        *ok = size >= 0;
    return size;
}

} // namespace

DWORD FileSys::GetFileSize32Ansi(const char* path, LogBase* log, bool* ok)
{
    bool dummy = false;
    // Gives the helper a place to write when the caller passed no flag, and makes sure that each
    // early return reports false.
    bool& result = ok ? *ok : dummy;
    result = false;
    if (!path || !*path)
        return 0;
    return CloseAfterSize32(OpenForSize(path, nullptr, log), path, /*wide=*/false, log, result);
}

DWORD FileSys::GetFileSize32Wide(const WCHAR* path, LogBase* log, bool* ok)
{
    bool dummy = false;
    bool& result = ok ? *ok : dummy;
    result = false;
    if (!path || !*path)
        return 0;
    XString text;
    SetFromWideName(text, path);
    return CloseAfterSize32(OpenForSize(nullptr, &text, log), text.GetUtf8(), /*wide=*/true, log, result);
}

DWORD FileSys::GetFileSize32Utf8(const char* path, LogBase* log, bool* ok)
{
    if (ok)
        *ok = false;
    if (!path || !*path)
        return 0;
    XString text;
    text.SetFromUtf8(path);
    if (UseAnsiForm(text))
        return GetFileSize32Ansi(text.GetAnsi(), log, ok);
    // The wide form carries the bytes of a name that is not UTF-8 as escapes, and SetFromWideName
    // in the called method turns them back, so the detour keeps the name intact.
    return GetFileSize32Wide(WideName(text).c_str(), log, ok);
}

std::int64_t FileSys::GetFileSize64Ansi(const char* path, LogBase* log, bool* ok)
{
    if (ok)
        *ok = false;
    if (!path || !*path)
        return 0;
    return CloseAfterSize64(OpenForSize(path, nullptr, log), log, ok);
}

std::int64_t FileSys::GetFileSize64Wide(const WCHAR* path, LogBase* log, bool* ok)
{
    if (ok)
        *ok = false;
    if (!path || !*path)
        return 0;
    XString text;
    SetFromWideName(text, path);
    return CloseAfterSize64(OpenForSize(nullptr, &text, log), log, ok);
}

std::int64_t FileSys::GetFileSize64Utf8(const char* path, LogBase* log, bool* ok)
{
    if (ok)
        *ok = false;
    if (!path || !*path)
        return 0;
    XString text;
    text.SetFromUtf8(path);
    if (UseAnsiForm(text))
        return GetFileSize64Ansi(text.GetAnsi(), log, ok);
    return GetFileSize64Wide(WideName(text).c_str(), log, ok);
}

// ---- Changes ----

bool FileSys::DeleteFile(const XString& path)
{
    // Makes no existence test and logs nothing: the caller learns the reason from the last error.
    // DeleteFileAnsi and DeleteFileUtf8 are the variants that check and log.
    if (IsLegacySystem())
        return DeleteFileA(WithForwardSlashes(path.GetAnsi()).c_str()) != FALSE;
    return DeleteFileW(WideName(path).c_str()) != FALSE;
}

bool FileSys::DeleteFileAnsi(const char* path, LogBase* log)
{
    XString text;
    text.SetFromAnsi(path);
    return DeleteExistingFile(text, log);
}

bool FileSys::DeleteFileUtf8(const char* path, LogBase* log)
{
    XString text;
    text.SetFromUtf8(path);
    return DeleteExistingFile(text, log);
}

bool FileSys::MoveFile(const XString& from, const XString& to, LogBase* log)
{
    BOOL moved;
    if (IsLegacySystem())
        moved = MoveFileA(WithForwardSlashes(from.GetAnsi()).c_str(), WithForwardSlashes(to.GetAnsi()).c_str());
    else
        moved = MoveFileW(WideName(from).c_str(), WideName(to).c_str());
    if (!moved)
        LogSystemTextAs(log, "errorMsg", GetLastError());
    return moved != FALSE;
}

// Makes the last level only, so the parent must exist, and an already existing folder is a
// failure. EnsureDirectory accepts the latter, and EnsureDirectoryTree makes the missing parents.
bool FileSys::CreateDirectory(const XString& path, LogBase* log)
{
    BOOL created;
    if (IsLegacySystem())
        created = CreateDirectoryA(WithForwardSlashes(path.GetAnsi()).c_str(), nullptr);
    else
        created = CreateDirectoryW(WideName(path).c_str(), nullptr);
    if (!created)
        LogSystemTextAs(log, "errorMsg", GetLastError());
    return created != FALSE;
}

bool EnsureDirectory(const char* path, LogBase* log)
{
    // Null, empty and "." all stand for the current folder, where nothing needs to be made.
    if (!path || !*path || std::strcmp(path, ".") == 0)
        return true;
    if (FileSys::FileExistsUtf8(path, nullptr))
        return true;
    XString text;
    text.SetFromUtf8(path);
    // With a null log CreateDirectory does no logging after a failure, so the last error read
    // below is still that of the creation itself.
    if (FileSys::CreateDirectory(text, nullptr))
        return true;
    DWORD error = GetLastError();
    // Another thread or process may have made the same folder meanwhile.
    if (error == ERROR_ALREADY_EXISTS && FileSys::IsDirectory(text, nullptr))
        return true;
    LogSystemTextAs(log, "errorMsg", error);
    return false;
}

bool EnsureDirectoryTree(const char* path, LogBase* log)
{
    std::string text = WithForwardSlashes(path);
    if (text.empty())
        return true;
    // Trying the whole path first settles the common cases, a tree that exists or lacks only its
    // last level, without the walk. It passes no log because a failure is expected when parents
    // are missing.
    if (EnsureDirectory(text.c_str(), nullptr))
        return true;

    // Returns false so that each failing exit can log and leave in one statement. When
    // EnsureDirectory was given the log, its system text comes before these lines.
    auto fail = [&text, log]() {
        if (log) {
            log->LogError("Cannot ensure directory existence");
            log->LogData("path", text.c_str());
        }
        return false;
    };

    size_t start = 0;
    // A server and a share cannot be made as folders, so the walk has to start behind them. In
    // "//srv/share/a/b" the server ends at 5 and the share at 11, so `start` is 12 and the first
    // folder tried is "//srv/share/a".
    bool isUnc = StartsWith(text, "//?/UNC/") || (StartsWith(text, "//") && !StartsWith(text, "//?/"));
    if (isUnc) {
        size_t prefix = StartsWith(text, "//?/UNC/") ? 8 : 2;
        start = prefix;
        size_t serverEnd = text.find('/', prefix);
        if (serverEnd != std::string::npos) {
            size_t shareEnd = text.find('/', serverEnd + 1);
            // Nothing follows the share, so there are no levels to walk. The path is tried once
            // more as a whole, this time with the log.
            if (shareEnd == std::string::npos || shareEnd + 1 >= text.size())
                return EnsureDirectory(text.c_str(), log) || fail();
            start = shareEnd + 1;
        }
    } else if (StartsWith(text, "//?/")) {
        start = 4;
    }
    // Skips the root, so "/a/b/c" begins with "/a" and not with an empty text.
    while (start < text.size() && text[start] == '/')
        ++start;

    size_t slash = text.find('/', start);
    // A single level, such as "a" or "/a", has no parents to make and was already tried as a whole
    // above.
    if (slash == std::string::npos)
        return fail();
    for (; slash != std::string::npos; slash = text.find('/', slash + 1)) {
        if (!EnsureDirectory(text.substr(0, slash).c_str(), log))
            return fail();
    }
    // The loop handles the parts that are followed by a slash. The last level has none and is made
    // here.
    if (!EnsureDirectory(text.c_str(), log))
        return fail();
    return true;
}

bool EnsureParentDirectory(const char* filePath, StringBuffer& scratch, LogBase* log)
{
    if (!filePath)
        return false;
    // `scratch` is overwritten. It ends up holding the parent folder, or the whole path with '/'
    // separators when there is no folder to make.
    scratch.SetText(filePath);
    scratch.ReplaceChar('\\', '/');
    std::string text(scratch.GetText(), size_t(scratch.GetLength()));
    size_t slash = text.rfind('/');
    // Without a slash the parent is the current folder, and with the only slash at 0 it is the
    // root. Neither has to be made.
    if (slash == std::string::npos || slash == 0)
        return true;
    scratch.SetText(text.substr(0, slash).c_str());
    return EnsureDirectoryTree(scratch.GetText(), log);
}

bool FileSys::WriteWholeFileAnsi(const char* path, const void* bytes, DWORD count, LogBase* log)
{
    if (!path || !*path)
        return false;
    XString text;
    text.SetFromAnsi(path);
    const void* blocks[] = { bytes };
    DWORD counts[] = { count };
    const char* shortTexts[] = { "Failed to write complete file (1)" };
    return WriteBlocksReplacing(text, path, blocks, counts, shortTexts, 1,
        WriteTexts { "ansiFilename", "ansiFilename2", "Failed to write complete file (7)" }, log);
}

bool FileSys::WriteWholeFileWide(const WCHAR* path, const void* bytes, DWORD count, LogBase* log)
{
    if (!path || !*path)
        return false;
    XString text;
    SetFromWideName(text, path);
    const void* blocks[] = { bytes };
    DWORD counts[] = { count };
    const char* shortTexts[] = { "Failed to write complete file (3)" };
    std::string utf8(text.GetUtf8());
    return WriteBlocksReplacing(text, utf8.c_str(), blocks, counts, shortTexts, 1,
        WriteTexts { "utf8Filename", "utf8Filename", "Failed to write complete file (6)" }, log);
}

bool FileSys::WriteWholeFileUtf8(const char* path, const void* bytes, DWORD count, LogBase* log)
{
    // Unlike the 8-bit and wide variants, which return false in silence, this one logs a missing
    // name and tells null from empty.
    if (!path) {
        if (log)
            log->LogError("NULL filename");
        return false;
    }
    if (!*path) {
        if (log)
            log->LogError("zero-length filename");
        return false;
    }
    XString text;
    text.SetFromUtf8(path);
    // The choice decides only the tags and texts of the log lines, as WriteBlocksReplacing names
    // the file by its UTF-8 path in both cases.
    if (UseAnsiForm(text)) {
        std::string ansi(text.GetAnsi());
        return WriteWholeFileAnsi(ansi.c_str(), bytes, count, log);
    }
    std::u16string wide(WideName(text));
    return WriteWholeFileWide(wide.c_str(), bytes, count, log);
}

bool FileSys::WriteFileTwoParts(const char* path, const void* bytes1, DWORD count1, const void* bytes2,
    DWORD count2, LogBase* log)
{
    if (!path || !*path)
        return false;
    XString text;
    text.SetFromAnsi(path);
    // The second part follows directly after the first. If it cannot be written the temporary is
    // discarded, so a file holding only the first part never replaces the old one.
    const void* blocks[] = { bytes1, bytes2 };
    DWORD counts[] = { count1, count2 };
    const char* shortTexts[] = { "Failed to write complete file (4)", "Failed to write complete file (5)" };
    return WriteBlocksReplacing(text, path, blocks, counts, shortTexts, 2, WriteTexts { nullptr, "filename", nullptr },
        log);
}

// ---- Unique names ----

void FileSys::AppendRandomChars(StringBuffer& out, int count)
{
    TorvaneRand generator;
    for (int i = 0; i < count; ++i) {
        std::uint32_t v = TorvaneRand::RandomInRange(0, 35);
        // Values 0 to 25 give 'A' to 'Z'. From 26 on, adding 22 reaches the digits: 26 becomes 48,
        // which is '0', and 35 becomes 57, which is '9'.
        out.AppendChar(char(v < 26 ? 'A' + v : v + 22));
    }
}

bool FileSys::MakeUniqueFileName(const XString& baseName, const XString& directory, XString& out)
{
    std::string base(baseName.GetUtf8());
    if (base.empty()) {
        // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        base = "x";
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
    }
    std::string folder(directory.GetUtf8());
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    // Makes sure there is a dot to split at, so the search below always finds one. "report"
    // becomes "report.tmp" and yields names like "report_7QXA.tmp".
    if (base.find('.') == std::string::npos)
        base += ".tmp";
    // The last dot counts, so "a.tar.gz" is split into "a.tar" and ".gz", and the random part goes
    // between them.
    size_t dot = base.rfind('.');
    std::string stem = base.substr(0, dot);
    std::string extension = base.substr(dot);

    TorvaneRand::Seed(GetTickCount());
    // A folder that cannot be examined makes every candidate look taken; give up in the end.
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        StringBuffer candidate;
        candidate.Append(folder.c_str());
        candidate.Append(stem.c_str());
        candidate.AppendChar('_');
        // Four characters out of 36 allow 1,679,616 different names for one stem and extension.
        AppendRandomChars(candidate, 4);
        candidate.Append(extension.c_str());
        // The name is only tested, and no file is made here: creating it is left to the caller.
        if (!FileExistsUtf8(candidate.GetText(), nullptr)) {
            out.SetFromUtf8(candidate.GetText());
            return true;
        }
    }
    // Clearing `out` keeps a name from before the call from being taken for a result.
    out.Clear();
    return false;
}

bool FileSys::MakeUniqueTempFileName(const XString& baseName, XString& out)
{
    XString folder;
    GetTempDir(folder);
    return MakeUniqueFileName(baseName, folder, out);
}

bool FileSys::UniqueFileNameInDir(const char* baseName, const char* directory, StringBuffer& out)
{
    XString base;
    base.SetFromUtf8(baseName);
    XString folder;
    folder.SetFromUtf8(directory);
    XString name;
    bool made = MakeUniqueFileName(base, folder, name);
    // Text already in `out` stays and the name goes behind it. The slash replacement below then
    // runs over the whole buffer, including that earlier text. When no name was found, nothing is
    // appended.
    out.Append(name.GetUtf8());
    out.ReplaceChar('\\', '/');
    return made;
}

bool FileSys::MakeUniqueFileNameInDir(const XString& directory, const XString& baseName, XString& out)
{
    // The detour through the UTF-8 variant gives the result '/' separators, which
    // MakeUniqueFileName alone does not ensure for a folder given with '\'.
    StringBuffer name;
    bool made = UniqueFileNameInDir(baseName.GetUtf8(), directory.GetUtf8(), name);
    out.SetFromUtf8(name.GetText());
    return made;
}

bool FileSys::UniqueTempFileName(const char* baseName, StringBuffer& out)
{
    XString base;
    base.SetFromUtf8(baseName);
    XString name;
    bool made = MakeUniqueTempFileName(base, name);
    // Appends as UniqueFileNameInDir does, but leaves the separators as the temporary folder has
    // them.
    out.Append(name.GetUtf8());
    return made;
}

// ---- Free functions ----

int CloseHandleIfValid(HANDLE handle)
{
    // Lets callers close the result of an open without checking it first. -1 means that there was
    // nothing to close; otherwise the result is that of CloseHandle, where 0 is a failure. A null
    // handle is not filtered out.
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    return CloseHandle(handle);
}

std::FILE* OpenStdioFile(const char* path, const char* mode, LogBase* log)
{
    if (!path || !*path || !mode || !*mode)
        return nullptr;
    // The bytes of the path go to fopen with only the slashes changed, without a choice between
    // 8-bit and wide forms. The log line shows the path as the caller wrote it.
    std::string systemPath = WithForwardSlashes(path);
    std::FILE* file = std::fopen(systemPath.c_str(), mode);
    if (!file && log) {
        log->LogError("Failed to open file. (1)");
        log->LogData("filename", path);
    }
    return file;
}

void CloseStdioFile(std::FILE* file)
{
    if (file)
        std::fclose(file);
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// high 1 and low 5 give 4,294,967,301.
std::int64_t MakeInt64(DWORD low, DWORD high) { return std::int64_t((std::uint64_t(high) << 32) | low); }

// The inverse of MakeInt64. Going through the unsigned type keeps the bit pattern of negative
// values: -1 gives 0xFFFFFFFF in both halves. Either pointer may be null if that half is not
// wanted.
void SplitInt64(std::int64_t value, DWORD* low, DWORD* high)
{
    if (low)
        *low = DWORD(std::uint64_t(value));
    if (high)
        *high = DWORD(std::uint64_t(value) >> 32);
}

// Equals the full value only when Int64Exceeds32Bits is false for the same halves.
DWORD Int64LowHalf(DWORD low, DWORD /*high*/) { return low; }

// Looks at the bits and not at the sign, so the halves of a negative number count as exceeding 32
// bits.
bool Int64Exceeds32Bits(DWORD /*low*/, DWORD high) { return high != 0; }

// Null gives 0, which the caller cannot tell from the text "0".
std::int64_t ParseInt64(const char* text) { return text ? StringToInt64(text) : 0; }

void ParseInt64Parts(const char* text, DWORD* low, DWORD* high) { SplitInt64(ParseInt64(text), low, high); }

// Adds decimal digits, with a leading '-' for negative values, behind whatever `out` already
// holds.
void AppendInt64(std::int64_t value, StringBuffer& out) { out.Append(std::to_string(value).c_str()); }
