/*
 * Runs the Windows-style file calls against a real POSIX file system and checks three things
 * together: the return value, the last error and what is then on disk. Tests work in a scratch
 * folder of their own; sources are laid out and results looked at mostly through POSIX or the
 * standard library, so the calls are not judged by themselves alone. Many tests are tables of rows
 * run through one loop, with a trace naming the row. Conditions that are hard to bring about, such
 * as a full disk or a second device, come from injected faults armed just before the call they are
 * meant for. Calls that could block on a named pipe run on a second thread under a watchdog.
 */
#include "platform/base/File.h"

#include "FileTestSupport.h"
#include "platform/base/CodePage.h"
#include "platform/base/Directory.h"
#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"
#include "platform/base/WholeFile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A watchdog for a call that may wait on the named pipe `pipe`: whether `done` ended within a
// minute; if not, the pipe gets a writer now and then until it ends, so the test fails instead of
// hanging.
template <typename T>
bool EndedWithoutAWriter(std::future<T>& done, const std::string& pipe)
{
    // The future has to come from std::launch::async. A deferred one never reports ready from
    // wait_for, so the loop below would not end.
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        return true;
    // With O_NONBLOCK the open for writing fails at once while nobody has the pipe open for
    // reading, so the watchdog cannot get stuck itself. Opening lets a waiting reader's open
    // return, and closing straight away gives it end of file. It is repeated every 100 ms because
    // the call may reach the pipe late or open it more than once.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close(writer);
    // The future is ready here too, so the caller can still take its result after reporting the
    // wait.
    return false;
}

// Adds short forms of the platform calls to the scratch folder. Paths are given relative to that
// folder; handles returned by Open belong to the test, which closes them.
class FileTest : public ScratchFolderTest {
protected:
    // The same absolute path as At, in UTF-16 for the W calls. An empty name gives the scratch
    // folder itself.
    std::u16string Wide(const std::string& relative) const { return Utf8ToUtf16(At(relative)); }

    // Hands back whatever CreateFileA returned, INVALID_HANDLE_VALUE included, and leaves the last
    // error for the caller to check.
    HANDLE Open(const std::string& relative, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL)
    {
        return CreateFileA(At(relative).c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    }

    // Reads from the handle's current position with a single call, so it suits contents of up to
    // 4096 bytes; anything longer would be cut there.
    static std::string ReadAll(HANDLE file)
    {
        std::string text(4096, '\0');
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr));
        text.resize(got);
        return text;
    }

    // An ASSERT in here leaves this helper and not the test that called it: the failure is
    // recorded and the test goes on.
    static void WriteAll(HANDLE file, const std::string& text)
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr));
        ASSERT_EQ(written, text.size());
    }
};

// Each disposition is tried with the file missing and with it present, since the pair of outcomes
// is what tells the dispositions apart.
TEST_F(FileTest, DispositionsCreateOpenAndTruncateAsDocumented)
{
    struct Case {
        const char* name;
        DWORD disposition;
        bool exists;
        bool succeeds;
        DWORD lastError;
        const char* contentAfter; // nullptr: the file must not exist afterwards
    };
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still set
    // ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there. They differ in
    // what is left: "" after the first, "old" after the second.
    const Case cases[] = {
        { "CREATE_NEW on missing", CREATE_NEW, false, true, ERROR_SUCCESS, "" },
        { "CREATE_NEW on existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old" },
        { "CREATE_ALWAYS on missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, "" },
        { "CREATE_ALWAYS on existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "" },
        { "OPEN_EXISTING on missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr },
        { "OPEN_EXISTING on existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old" },
        { "OPEN_ALWAYS on missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, "" },
        { "OPEN_ALWAYS on existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old" },
        { "TRUNCATE_EXISTING on missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr },
        { "TRUNCATE_EXISTING on existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one name, so the file left by the row before is unlinked first. On the
        // first row there is nothing to unlink and that failure does not matter.
        std::string path = At("subject.bin");
        ::unlink(path.c_str());
        if (c.exists)
            WriteText(path, "old");
        // A value no row expects. Rows with ERROR_SUCCESS therefore check that a successful open
        // resets the last error to 0 and does not merely leave it alone.
        SetLastError(12345);
        HANDLE file = Open("subject.bin", GENERIC_READ | GENERIC_WRITE, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.succeeds);
        EXPECT_EQ(GetLastError(), c.lastError);
        // The handle is closed before the file is looked at and before the next row unlinks and
        // reuses the name.
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        if (c.contentAfter) {
            EXPECT_EQ(ReadText(path), c.contentAfter);
        } else {
            EXPECT_FALSE(Exists(path));
        }
    }
}

// Every row must fail. What is checked is which code comes back, because callers branch on it.
TEST_F(FileTest, FailuresMapToThePlatformCodes)
{
    MakeFolder(At("folder"));
    WriteText(At("plain.txt"), "x");
    struct Case {
        const char* name;
        std::string path;
        DWORD access;
        DWORD disposition;
        DWORD flags;
        DWORD expected;
    };
    // A missing last component gives ERROR_FILE_NOT_FOUND, while a missing or unusable parent
    // gives ERROR_PATH_NOT_FOUND: "nothing.txt" against "no/such/file.txt". The name of 300
    // letters is over the 255 bytes that common Linux file systems allow for one component.
    // Disposition 9 lies outside the defined values, 1 to 5.
    const Case cases[] = {
        { "missing file", At("nothing.txt"), GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND },
        { "missing folder", At("no/such/file.txt"), GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND },
        { "creating in a missing folder", At("no/file.txt"), GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND },
        { "file used as a folder", At("plain.txt/inner"), GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND },
        { "folder without backup semantics", At("folder"), GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED },
        { "folder opened for writing", At("folder"), GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
            ERROR_ACCESS_DENIED },
        { "name too long", At(std::string(300, 'n')), GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILENAME_EXCED_RANGE },
        { "empty path", "", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND },
        { "bad disposition", At("plain.txt"), GENERIC_READ, 9, 0, ERROR_INVALID_PARAMETER },
        { "truncate without write access", At("plain.txt"), GENERIC_READ, TRUNCATE_EXISTING, 0,
            ERROR_INVALID_PARAMETER },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that a code left by the previous row cannot pass for this row's.
        SetLastError(0);
        HANDLE file = CreateFileA(c.path.c_str(), c.access, 0, nullptr, c.disposition, c.flags, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.expected);
    }
    // A null path needs a call of its own, as the table's std::string can give an empty path but
    // not a null one. The codes differ: empty is a path not found, null is a bad parameter.
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Checks the translation table directly, including errors such as EIO and EROFS that are awkward
// to provoke on a real disk.
TEST_F(FileTest, ErrnoValuesMapToThePlatformCodes)
{
    struct Case {
        int errnoValue;
        bool isDirectoryContext;
        DWORD expected;
    };
    // EEXIST is listed twice because its meaning depends on the context flag: ERROR_FILE_EXISTS
    // for a file and ERROR_ALREADY_EXISTS for a directory.
    const Case cases[] = {
        { ENOENT, false, ERROR_FILE_NOT_FOUND }, { ENOTDIR, false, ERROR_PATH_NOT_FOUND },
        { EACCES, false, ERROR_ACCESS_DENIED }, { EPERM, false, ERROR_ACCESS_DENIED },
        { EEXIST, false, ERROR_FILE_EXISTS }, { EEXIST, true, ERROR_ALREADY_EXISTS },
        { ENOSPC, false, ERROR_DISK_FULL }, { EXDEV, false, ERROR_NOT_SAME_DEVICE },
        { ENAMETOOLONG, false, ERROR_FILENAME_EXCED_RANGE }, { EROFS, false, ERROR_WRITE_PROTECT },
        { ENOTEMPTY, false, ERROR_DIR_NOT_EMPTY }, { EFBIG, false, ERROR_FILE_TOO_LARGE },
        { ELOOP, false, ERROR_CANT_RESOLVE_FILENAME }, { EIO, false, ERROR_GEN_FAILURE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCodeFromErrno(c.errnoValue, c.isDirectoryContext), c.expected) << std::strerror(c.errnoValue);
}

TEST_F(FileTest, WritesReadsAndReportsEndOfFile)
{
    HANDLE file = Open("data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WriteAll(file, "hello, world");
    // Reading and writing share one file pointer. After the 12 bytes written it stands at 12, so
    // without this rewind the first read would find the end of the file.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    char buffer[64] = {};
    DWORD got = 0;
    // Takes 5 of the 12 bytes and leaves the pointer at 5, so the 64-byte read that follows can
    // return just the 7 bytes ", world".
    EXPECT_TRUE(ReadFile(file, buffer, 5, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "hello");
    // Asking for more than is left returns the rest, then 0 at the end: both are successes.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), ", world");
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 0u);
    // Starts at 99 so that the empty write has to store 0 itself. A null buffer is accepted when
    // the count is 0.
    DWORD written = 99;
    EXPECT_TRUE(WriteFile(file, nullptr, 0, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadText(At("data.bin")), "hello, world");

    // Each handle can do only what it was opened for.
    HANDLE reader = Open("data.bin", GENERIC_READ, OPEN_EXISTING);
    // Opening for reading succeeded, so the refusal comes from the access recorded with the
    // handle. SetEndOfFile changes the file and needs write access in the same way.
    EXPECT_FALSE(WriteFile(reader, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(reader));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(reader);
    HANDLE writer = Open("data.bin", GENERIC_WRITE, OPEN_EXISTING);
    EXPECT_FALSE(ReadFile(writer, buffer, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(writer);
}

TEST_F(FileTest, ReadFileKeepsReadingShortDeliveriesUntilTheCountIsMet)
{
    // A pipe delivers what one write put in it; ReadFile must keep reading until the count is met.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string big(200000, 'p');
    // The letters make lost or misplaced data visible. Since 1000 % 26 is 12, neighbouring chunks
    // start differently: the first with 'a', the second with 'm'.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    // The writer needs its own thread: 200000 bytes are more than a pipe holds by default (64 KiB
    // on Linux), so writing everything before reading would block for good. Closing the write end
    // afterwards gives the reader an end of file should it ask for more.
    std::thread writer([&] {
        for (size_t offset = 0; offset < big.size(); offset += 1000)
            ASSERT_EQ(::write(ends[1], big.data() + offset, 1000), 1000);
        ::close(ends[1]);
    });
    // Wrap the pipe's read end: /proc/self/fd gives it a path that CreateFile can open.
    std::string procPath = "/proc/self/fd/" + std::to_string(ends[0]);
    HANDLE file = CreateFileA(procPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The buffer is exactly as long as the data, so one ReadFile has to gather all 200 writes of
    // 1000 bytes to fill it.
    std::string received(big.size(), '\0');
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, received.data(), DWORD(received.size()), &got, nullptr));
    writer.join();
    EXPECT_EQ(got, big.size());
    EXPECT_EQ(received, big);
    // Opening the /proc path gave the handle a descriptor of its own on the same pipe, so the
    // test's original read end is closed separately.
    CloseHandle(file);
    ::close(ends[0]);
}

TEST_F(FileTest, FailedWriteReportsDiskFullAndWhatGotThrough)
{
    HANDLE file = Open("full.bin", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Armed after the open, so the fault is met by the WriteFile below.
    InjectFileFaultForTesting(FileFaultPoint::Write, ENOSPC);
    // A value that must be overwritten: even a failed write reports its count, here 0 because
    // nothing got through.
    DWORD written = 77;
    EXPECT_FALSE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    CloseHandle(file);
}

// Runs on a file of 100 bytes, the size behind the rows that count from the end: -1 gives 99 and
// +50 gives 150.
TEST_F(FileTest, FilePointerMovesLikeThePlatform)
{
    HANDLE file = Open("seek.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WriteAll(file, std::string(100, 'x'));

    // When withHigh is false the high pointer is passed as null and the distance is a signed
    // 32-bit number. When it is true, `high` and `distance` together form one signed 64-bit
    // distance.
    struct Case {
        const char* name;
        LONG distance;
        bool withHigh;
        LONG high;
        DWORD method;
        DWORD expectedLow;
        LONG expectedHigh;
        DWORD lastError;
    };
    // The row for 0xFFFFFFFF shows why the last error matters. With a high part of 0, a low part
    // of -1 means position 4294967295, whose low half equals INVALID_SET_FILE_POINTER; only
    // ERROR_SUCCESS tells it from a failure. Without a high part the same -1 is a negative seek.
    // In the 64-bit row, high 1 and low 16 make 0x100000010.
    const Case cases[] = {
        { "from the start", 10, false, 0, FILE_BEGIN, 10, 0, ERROR_SUCCESS },
        { "forward from current", 5, false, 0, FILE_CURRENT, 15, 0, ERROR_SUCCESS },
        { "back from current", -15, false, 0, FILE_CURRENT, 0, 0, ERROR_SUCCESS },
        { "back from the end", -1, false, 0, FILE_END, 99, 0, ERROR_SUCCESS },
        { "past the end", 50, false, 0, FILE_END, 150, 0, ERROR_SUCCESS },
        { "before the start", -1, false, 0, FILE_BEGIN, INVALID_SET_FILE_POINTER, 0, ERROR_NEGATIVE_SEEK },
        { "64-bit target", 16, true, 1, FILE_BEGIN, 16, 1, ERROR_SUCCESS },
        { "0xFFFFFFFF is a real position", -1, true, 0, FILE_BEGIN, 0xFFFFFFFF, 0, ERROR_SUCCESS },
        { "unknown method", 0, false, 0, 7, INVALID_SET_FILE_POINTER, 0, ERROR_INVALID_PARAMETER },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the pointer in a known place, as the file is shared by all rows. Rows relative to
        // the current position then start at 15 when moving back (15 - 15 = 0) or at 10 when
        // moving forward (10 + 5 = 15).
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        if (c.method == FILE_CURRENT && c.distance < 0)
            SetFilePointer(file, 15, nullptr, FILE_BEGIN);
        if (c.method == FILE_CURRENT && c.distance > 0)
            SetFilePointer(file, 10, nullptr, FILE_BEGIN);
        // Set after the positioning calls, which change the last error themselves. A successful
        // move has to replace this value with ERROR_SUCCESS.
        SetLastError(12345);
        // A copy, because the call writes the new high half back through the pointer and the table
        // is const.
        LONG high = c.high;
        DWORD low = SetFilePointer(file, c.distance, c.withHigh ? &high : nullptr, c.method);
        EXPECT_EQ(low, c.expectedLow);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (c.withHigh && c.lastError == ERROR_SUCCESS) {
            EXPECT_EQ(high, c.expectedHigh);
        }
    }

    // Without a high part the new position must fit in 32 bits.
    LONG high = 0;
    // 0xFFFFFFF0 is the low half with high 0, so it is still a 32-bit position. Adding 0x100 gives
    // 0x1000000F0, which a caller that passed no high part could not be told about, so the move is
    // refused.
    ASSERT_EQ(SetFilePointer(file, LONG(0xFFFFFFF0), &high, FILE_BEGIN), 0xFFFFFFF0u);
    EXPECT_EQ(SetFilePointer(file, 0x100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The Ex form takes and returns one 64-bit value. From the end, 100 - 40 is 60; the moves past
    // the end above did not make the file longer. From there -61 would land on -1 and is refused.
    LARGE_INTEGER distance {};
    distance.QuadPart = -40;
    LARGE_INTEGER position {};
    EXPECT_TRUE(SetFilePointerEx(file, distance, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, 60);
    distance.QuadPart = -61;
    EXPECT_FALSE(SetFilePointerEx(file, distance, &position, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    CloseHandle(file);
}

TEST_F(FileTest, SizesAndEndOfFile)
{
    HANDLE file = Open("size.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WriteAll(file, std::string(1000, 's'));
    // Nonzero beforehand, so a size below 4 GiB has to store a high half of 0.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 1000u);
    EXPECT_EQ(high, 0u);

    // Beyond 4 GiB the high half carries: a sparse extension costs no disk space.
    LONG farHigh = 1;
    // High 1 and low 5 make position 4294967301. Moving the pointer alone leaves the size as it
    // is; SetEndOfFile is what makes the pointer's position the new end, whether that lengthens
    // the file or, as further down, shortens it.
    ASSERT_NE(SetFilePointer(file, 5, &farHigh, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, &high), 5u);
    EXPECT_EQ(high, 1u);
    LARGE_INTEGER size {};
    EXPECT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 0x100000005LL);

    EXPECT_EQ(SetFilePointer(file, 10, nullptr, FILE_BEGIN), 10u);
    EXPECT_TRUE(SetEndOfFile(file));
    // The high half is optional: null is accepted when the caller does not want it.
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
}

TEST_F(FileTest, TimesAreReadAndWrittenInPlatformTicks)
{
    WriteText(At("timed.txt"), "t");
    HANDLE file = Open("timed.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // 2001-09-09 01:46:40 UTC, a whole second, so every file system keeps it exactly.
    const FILETIME written = FileTimeFromUnixTime(1000000000, 0);
    // Null for creation and access means those two times are not to be set.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    FILETIME creation {}, access {}, lastWrite {};
    EXPECT_TRUE(GetFileTime(file, &creation, &access, &lastWrite));
    // A tick is 100 nanoseconds, so a second holds 10000000 of them. The constant added shifts the
    // count from the Unix epoch to the earlier epoch that platform times start from.
    EXPECT_EQ(FileTimeToTicks(lastWrite), 1000000000ULL * 10000000ULL + FileTimeTicksAtUnixEpoch);
    // Nothing here sets the creation time, so the check is only that it was filled in.
    EXPECT_NE(FileTimeToTicks(creation), 0u);
    CloseHandle(file);

    // A folder opens with backup semantics for its times, as file information loading does.
    HANDLE folder = CreateFileA(At().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    // Any of the three time pointers may be null, as the access time is here.
    EXPECT_TRUE(GetFileTime(folder, &creation, nullptr, &lastWrite));
    char byte;
    DWORD got = 0;
    // A folder's handle serves for its times, not for bytes. The code is ERROR_INVALID_FUNCTION
    // and not an access error, since the handle was opened with GENERIC_READ.
    EXPECT_FALSE(ReadFile(folder, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(folder);
}

// A reader tells a file written while it held it open by its size and last write, to the
// nanosecond; a rename over its name and a new mode leave the open file's stamp as it was.
TEST_F(FileTest, AWriteStampMovesWithAWriteAndNotWithTheNameOrMode)
{
    const std::string path = At("stamped.txt");
    WriteText(path, "abc");
    // Sets the last write to a fixed second plus the given nanoseconds. UTIME_OMIT keeps the
    // access time out of it.
    auto setLastWrite = [&](long nanoseconds) {
        const timespec times[2] = { { 0, UTIME_OMIT }, { 1000000000, nanoseconds } };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    setLastWrite(1);
    HANDLE file = Open("stamped.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FileWriteStamp first, now;
    ASSERT_TRUE(GetFileWriteStamp(file, &first));
    EXPECT_EQ(first.size, 3u);
    EXPECT_EQ(first.seconds, 1000000000);
    // A file system that keeps whole seconds (ext4 with small inodes) or coarser ticks drops the
    // nanosecond: the rows that need it are left out there, the rest holds.
    struct stat kept {};
    ASSERT_EQ(::stat(path.c_str(), &kept), 0);
    // Compared with what the file system kept and not with the 1 that was asked for, so the check
    // holds on coarser file systems too.
    EXPECT_EQ(first.nanoseconds, kept.st_mtim.tv_nsec);
    if (kept.st_mtim.tv_nsec == 1) {
        // A nanosecond apart: within one tick of the platform's times.
        setLastWrite(2);
        ASSERT_TRUE(GetFileWriteStamp(file, &now));
        EXPECT_FALSE(now == first);
    }
    // Puts the first time back. Equal size and time give an equal stamp, even though the time was
    // set again in between.
    setLastWrite(1);
    ASSERT_TRUE(GetFileWriteStamp(file, &now));
    EXPECT_TRUE(now == first);

    // After the rename the path leads to another file of 11 bytes, while the handle still refers
    // to the old one of 3. A stamp taken by path instead of by handle would differ here.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    WriteText(At("other.txt"), "other bytes");
    ASSERT_EQ(::rename(At("other.txt").c_str(), path.c_str()), 0);
    ASSERT_TRUE(GetFileWriteStamp(file, &now));
    EXPECT_TRUE(now == first) << "the open file was neither written nor resized";
    CloseHandle(file);

    // This opens the file that was renamed into place, which holds "other bytes". The earlier
    // stamp does not belong to it, so `first` is taken anew.
    file = Open("stamped.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Moves the last write back to 2001, so the write below changes it plainly even where time
    // stamps are coarse.
    setLastWrite(1);
    ASSERT_TRUE(GetFileWriteStamp(file, &first));
    // Five bytes over the start of eleven: the size stays 11, so the time alone has to tell the
    // stamps apart.
    WriteAll(file, "OTHER");
    ASSERT_TRUE(GetFileWriteStamp(file, &now));
    EXPECT_EQ(now.size, first.size);
    EXPECT_FALSE(now == first) << "written over at its size";
    CloseHandle(file);

    // The handle was closed just above, so the stamp must be refused and not taken from a stale
    // descriptor.
    EXPECT_FALSE(GetFileWriteStamp(file, &now));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, AttributesDescribeKindPermissionsAndHiddenNames)
{
    MakeFolder(At("folder"));
    MakeFolder(At(".hidden-folder"));
    WriteText(At("plain.txt"), "x");
    WriteText(At(".profile"), "x");
    WriteText(At("locked.txt"), "x");
    ::chmod(At("locked.txt").c_str(), 0444);
    // Relative link targets are resolved from the folder that holds the link, so the bare names
    // reach the entries made above.
    ASSERT_EQ(::symlink("folder", At("link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("plain.txt", At("link-to-file").c_str()), 0);
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0666), 0);
    struct Case {
        const char* relative;
        DWORD expected;
    };
    // A link reports its target's kind with FILE_ATTRIBUTE_REPARSE_POINT added.
    // FILE_ATTRIBUTE_NORMAL stands for "no other attribute", as with the fifo, and is not combined
    // with others. A leading dot hides a name, but "folder/.." is the parent folder and is not
    // hidden for its dots.
    const Case cases[] = {
        { "folder", FILE_ATTRIBUTE_DIRECTORY },
        { "folder/", FILE_ATTRIBUTE_DIRECTORY },
        { ".hidden-folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN },
        { "plain.txt", FILE_ATTRIBUTE_ARCHIVE },
        { ".profile", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN },
        { "locked.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY },
        { "link-to-folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT },
        { "link-to-file", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT },
        { "fifo", FILE_ATTRIBUTE_NORMAL },
        { "folder/..", FILE_ATTRIBUTE_DIRECTORY },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // Both forms must agree on each row, the wide one after its conversion from UTF-16.
        EXPECT_EQ(GetFileAttributesA(At(c.relative).c_str()), c.expected);
        EXPECT_EQ(GetFileAttributesW(Wide(c.relative).c_str()), c.expected);
    }
    EXPECT_EQ(GetFileAttributesA(At("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(At("missing/deeper").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WIN32_FILE_ATTRIBUTE_DATA data {};
    // The one-byte file "x" gives a low size half of 1. Kind, size and times come from one call.
    EXPECT_TRUE(GetFileAttributesExA(At("plain.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_NE(FileTimeToTicks(data.ftLastWriteTime), 0u);
}

TEST_F(FileTest, ReadOnlyAttributeTogglesWritePermission)
{
    WriteText(At("toggle.txt"), "x");
    EXPECT_TRUE(SetFileAttributesA(At("toggle.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(At("toggle.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    // Root is not held back by permission bits, so for root the open for writing would succeed and
    // the check would fail for no fault in the calls.
    if (!RunningAsRoot()) {
        EXPECT_EQ(Open("toggle.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // FILE_ATTRIBUTE_NORMAL clears the read-only state. Reading the attributes back gives ARCHIVE
    // and not NORMAL, because a plain file is reported that way.
    EXPECT_TRUE(SetFileAttributesW(Wide("toggle.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(At("toggle.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(SetFileAttributesA(At("missing").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, DeleteRemovesFilesButRefusesFolders)
{
    WriteText(At("doomed.txt"), "x");
    MakeFolder(At("folder"));
    EXPECT_TRUE(DeleteFileA(At("doomed.txt").c_str()));
    EXPECT_FALSE(Exists(At("doomed.txt")));
    EXPECT_FALSE(DeleteFileA(At("doomed.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Folders have their own removal call. The folder is empty here, so the refusal is about its
    // kind and not about its contents.
    EXPECT_FALSE(DeleteFileW(Wide("folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists(At("folder")));
}

TEST_F(FileTest, MoveRefusesAnExistingTargetAndLeavesBothFiles)
{
    WriteText(At("from.txt"), "from");
    WriteText(At("to.txt"), "to");
    // The code for an occupied target is ERROR_ALREADY_EXISTS, whereas CopyFile reports
    // ERROR_FILE_EXISTS for the same situation.
    EXPECT_FALSE(MoveFileA(At("from.txt").c_str(), At("to.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadText(At("from.txt")), "from");
    EXPECT_EQ(ReadText(At("to.txt")), "to");

    // Replacing has to be asked for with the flag. Afterwards the source name is gone and the
    // target holds its bytes.
    EXPECT_TRUE(MoveFileExW(Wide("from.txt").c_str(), Wide("to.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(Exists(At("from.txt")));
    EXPECT_EQ(ReadText(At("to.txt")), "from");

    EXPECT_TRUE(MoveFileA(At("to.txt").c_str(), At("moved.txt").c_str()));
    EXPECT_EQ(ReadText(At("moved.txt")), "from");
    // "to.txt" went away with the move before, so the source is missing here. In the next move the
    // source exists and the target's folder does not, which gives the path code instead.
    EXPECT_FALSE(MoveFileA(At("to.txt").c_str(), At("again.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileA(At("moved.txt").c_str(), At("no/such/place.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, MoveWithoutAtomicNoReplaceFallsBackToLinkAndStillRefusesTargets)
{
    WriteText(At("a.txt"), "a");
    WriteText(At("b.txt"), "b");
    // A file system that rejects the no-replace rename: the hard-link path takes over.
    InjectFileFaultForTesting(FileFaultPoint::Rename, EINVAL);
    // Making a hard link fails when the new name exists, so this way keeps the refusal without a
    // separate check that another process could slip past.
    EXPECT_FALSE(MoveFileA(At("a.txt").c_str(), At("b.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadText(At("b.txt")), "b");

    // Armed again for each move: a fault is used up by the rename it meets.
    InjectFileFaultForTesting(FileFaultPoint::Rename, EINVAL);
    EXPECT_TRUE(MoveFileA(At("a.txt").c_str(), At("c.txt").c_str()));
    EXPECT_FALSE(Exists(At("a.txt")));
    EXPECT_EQ(ReadText(At("c.txt")), "a");

    // Nor hard links: a check, then a plain rename.
    InjectFileFaultForTesting(FileFaultPoint::Rename, EINVAL);
    // This move meets both faults: the no-replace rename fails, then the link fails, and the plain
    // rename at the end has to go through. That works because the rename fault is spent by then.
    InjectFileFaultForTesting(FileFaultPoint::Link, EPERM);
    EXPECT_TRUE(MoveFileA(At("c.txt").c_str(), At("d.txt").c_str()));
    EXPECT_EQ(ReadText(At("d.txt")), "a");
}

TEST_F(FileTest, MoveAcrossDevicesCopiesThenRemovesTheSource)
{
    WriteText(At("far.txt"), "payload");
    ::chmod(At("far.txt").c_str(), 0640);
    InjectFileFaultForTesting(FileFaultPoint::Rename, EXDEV);
    // MoveFileEx with flags 0 does not allow copying, so the device error is passed on and the
    // source stays. MoveFile, used next, falls back to a copy.
    EXPECT_FALSE(MoveFileExA(At("far.txt").c_str(), At("near.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(Exists(At("far.txt")));

    InjectFileFaultForTesting(FileFaultPoint::Rename, EXDEV);
    EXPECT_TRUE(MoveFileA(At("far.txt").c_str(), At("near.txt").c_str()));
    EXPECT_FALSE(Exists(At("far.txt")));
    EXPECT_EQ(ReadText(At("near.txt")), "payload");
    struct stat info {};
    ::stat(At("near.txt").c_str(), &info);
    // The copy is a new file, so the mode 0640 is there only because the move carried it over; a
    // default mode would show up here.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A copy that fails half-way leaves the source and no partial target or temporary.
    WriteText(At("far.txt"), "again");
    InjectFileFaultForTesting(FileFaultPoint::Rename, EXDEV);
    // The rename fault sends the move to its copying path and the write fault stops it there. The
    // source may be removed only once the copy is complete.
    InjectFileFaultForTesting(FileFaultPoint::Write, ENOSPC);
    EXPECT_FALSE(MoveFileA(At("far.txt").c_str(), At("other.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(ReadText(At("far.txt")), "again");
    EXPECT_FALSE(Exists(At("other.txt")));
    // "near.txt" from the earlier move and "far.txt": a temporary left behind would make it three.
    EXPECT_EQ(CountEntries(At()), 2u);

    MakeFolder(At("folder"));
    InjectFileFaultForTesting(FileFaultPoint::Rename, EXDEV);
    // The copying fallback is for files. A folder on another device is refused, with the original
    // device error as the answer.
    EXPECT_FALSE(MoveFileA(At("folder").c_str(), At("folder2").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
}

TEST_F(FileTest, CopyKeepsContentsAndRefusesWhatItMust)
{
    WriteText(At("source.txt"), "contents");
    WriteText(At("existing.txt"), "keep me");
    MakeFolder(At("folder"));
    // The last argument is "fail if the target exists": TRUE protects an existing target, FALSE
    // allows it to be replaced.
    EXPECT_TRUE(CopyFileA(At("source.txt").c_str(), At("copy.txt").c_str(), TRUE));
    EXPECT_EQ(ReadText(At("copy.txt")), "contents");

    EXPECT_FALSE(CopyFileA(At("source.txt").c_str(), At("existing.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadText(At("existing.txt")), "keep me");

    InjectFileFaultForTesting(FileFaultPoint::Write, ENOSPC);
    // Replacing is allowed here but the write fails, and the old target must still be whole. The
    // copy can therefore not truncate the target first; its bytes have to be complete before they
    // take the target's place.
    EXPECT_FALSE(CopyFileW(Wide("source.txt").c_str(), Wide("existing.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(ReadText(At("existing.txt")), "keep me");

    EXPECT_TRUE(CopyFileW(Wide("source.txt").c_str(), Wide("existing.txt").c_str(), FALSE));
    EXPECT_EQ(ReadText(At("existing.txt")), "contents");

    // Source and target are one file. Writing over it while reading it could destroy the contents,
    // so the call refuses and the text must be intact.
    EXPECT_FALSE(CopyFileA(At("source.txt").c_str(), At("source.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadText(At("source.txt")), "contents");
    EXPECT_FALSE(CopyFileA(At("folder").c_str(), At("folder-copy").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA(At("missing").c_str(), At("x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Nothing but the expected files: no temporary left behind by the failures.
    EXPECT_EQ(CountEntries(At()), 4u);
}

// A copy, and a move across file systems, read nothing but a regular file: a named pipe would
// wait for a writer (or give nothing), a device give nothing or never end (/dev/zero filled the
// disk beside a gallery). Such a source, through a link too, is refused at once, left as it is,
// and nothing is made beside the target; a link to a regular file is copied as the file. Should a
// call wait on the pipe, it gets a writer for a moment, so that the test fails instead of hanging.
TEST_F(FileTest, ACopyOrAMoveReadsARegularFileAlone)
{
    MakeFolder(At("to"));
    const std::string pipe = At("from/pipe.txt");
    // Rebuilds the whole source folder before every call, since a successful move takes its source
    // away. remove_all deletes links without following them, so /dev/null itself is not touched.
    const auto makeSources = [&] {
        std::filesystem::remove_all(At("from"));
        MakeFolder(At("from"));
        WriteText(At("from/held.txt"), "held");
        ASSERT_EQ(::symlink("held.txt", At("from/link.txt").c_str()), 0);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        ASSERT_EQ(::symlink("pipe.txt", At("from/pipe-link.txt").c_str()), 0);
        ASSERT_EQ(::symlink("/dev/null", At("from/device.txt").c_str()), 0);
    };
    struct Case {
        const char* name;
        bool copied;
    } cases[] = {
        { "held.txt", true },
        { "link.txt", true },
        { "pipe.txt", false },
        { "pipe-link.txt", false },
        { "device.txt", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = At(std::string("from/") + c.name);
        const std::string to = At(std::string("to/") + c.name);
        for (const bool move : { false, true }) {
            SCOPED_TRACE(move ? "moved across file systems" : "copied");
            makeSources();
            // symlink_status looks at the entry itself and not at what it leads to. A refused link
            // must still be a link afterwards, not merely something that resolves to the same
            // file.
            const auto kind = std::filesystem::symlink_status(from).type();
            // The last error is read on the thread that made the call, because the platform keeps
            // one per thread; the test's own thread would not see it.
            std::future<std::pair<BOOL, DWORD>> done = std::async(std::launch::async, [&] {
                BOOL result = FALSE;
                if (move) {
                    InjectFileFaultForTesting(FileFaultPoint::Rename, EXDEV);
                    result = MoveFileA(from.c_str(), to.c_str());
                    // A source may be refused before any rename is tried, which would leave the
                    // fault armed for a later row. GetLastError is read after this call, so
                    // clearing the faults must not change the last error.
                    ClearFileFaultsForTesting();
                } else {
                    result = CopyFileA(from.c_str(), to.c_str(), FALSE);
                }
                return std::pair { result, GetLastError() };
            });
            if (!EndedWithoutAWriter(done, pipe))
                ADD_FAILURE() << "the call waited on the pipe";
            const auto [result, error] = done.get();
            if (c.copied) {
                EXPECT_TRUE(result);
                EXPECT_EQ(ReadText(to), "held");
                // For "link.txt" this shows that the target is a file with the bytes and not a
                // second link.
                EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(to)));
                // The source remains after a copy and is gone after a move. For a link, it is the
                // link that is checked.
                EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(from)), !move);
                ::unlink(to.c_str());
            } else {
                EXPECT_FALSE(result);
                // A move reports the device error that made it want to copy; a direct copy reports
                // that it may not read such a source.
                EXPECT_EQ(error, move ? ERROR_NOT_SAME_DEVICE : ERROR_ACCESS_DENIED);
                EXPECT_EQ(std::filesystem::symlink_status(from).type(), kind);
            }
            // Successful targets were unlinked above, so anything counted here is a partial target
            // or a temporary.
            EXPECT_EQ(CountEntries(At("to")), 0u);
        }
    }
}

TEST_F(FileTest, AccentedAndAstralNamesWorkThroughBothForms)
{
    // "Überblick/café 🌄.txt": a Latin-1 letter, a precomposed accent and a character beyond U+FFFF.
    const std::string folder = "\xC3\x9C" "berblick";
    // The folder's literal is split after \x9C because a hex escape takes as many hex digits as
    // follow it, and the "be" of "berblick" would be read as part of the number.
    const std::string name = "caf\xC3\xA9 \xF0\x9F\x8C\x84.txt";
    const std::string relative = folder + "/" + name;
    EXPECT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));

    std::u16string widePath = Wide(relative);
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WriteAll(file, "written wide");
    CloseHandle(file);
    // The kernel sees the UTF-8 name, so the ANSI (UTF-8) form reaches the same file.
    EXPECT_EQ(ReadText(At(relative)), "written wide");
    file = CreateFileA(At(relative).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "written wide");
    CloseHandle(file);

    WIN32_FIND_DATAW wideData {};
    HANDLE search = FindFirstFileW(Wide(folder + "/*.txt").c_str(), &wideData);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The sunrise character is beyond U+FFFF and takes two UTF-16 units, D83C DF04. The search
    // must return both units in order for the strings to match.
    EXPECT_EQ(std::u16string(wideData.cFileName), u"caf\u00E9 \U0001F304.txt");
    FindClose(search);
    WIN32_FIND_DATAA ansiData {};
    // The ? stands for é, which is one character but two bytes in UTF-8, and the * takes the rest.
    search = FindFirstFileA(At(folder + "/caf?*").c_str(), &ansiData);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(ansiData.cFileName), name);
    FindClose(search);

    const std::string moved = folder + "/\xE2\x82\xAC" "uro.txt";
    EXPECT_TRUE(MoveFileW(widePath.c_str(), Wide(moved).c_str()));
    EXPECT_TRUE(DeleteFileA(At(moved).c_str()));
    // Removing a folder requires it to be empty, so success here also means that the renamed file
    // is really gone.
    EXPECT_TRUE(RemoveDirectoryA(At(folder).c_str()));
}

TEST_F(FileTest, AnsiPathsFollowTheAnsiCodePage)
{
    // With code page 1252, the byte 0xE9 is 'é' and 0x80 is '€'; the kernel gets UTF-8.
    SetAnsiCodePageForTesting(1252);
    // The scratch folder's own path goes through the same conversion as the name, so this relies
    // on that path being plain ASCII.
    std::string ansiPath = At("") + "/r\xE9sum\xE9 \x80.txt";
    HANDLE file = CreateFileA(ansiPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // Put back before the assertion. A failing ASSERT leaves the test, and later tests would then
    // run with code page 1252.
    SetAnsiCodePageForTesting(CP_UTF8);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(Exists(At("r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.txt")));
}

TEST_F(FileTest, BackslashIsAlwaysASeparator)
{
    // A '\' in a name given to the wide call is read as a separator: "sub\name.txt" is the file
    // name.txt in the folder sub. A Linux file whose name holds a backslash therefore cannot be
    // reached through these calls at all.
    MakeFolder(At("sub"));
    // Wide("") is the scratch folder's path. Only the part added to it uses backslashes, so the
    // path mixes both separators.
    std::u16string path = Wide("") + u"\\sub\\name.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(Exists(At("sub/name.txt")));
    EXPECT_FALSE(Exists(At("sub\\name.txt")));

    // Made through POSIX, where the backslash is an ordinary character. The wide call looks for
    // "name.txt" in a folder "odd", which does not exist, hence the path code and not
    // ERROR_FILE_NOT_FOUND.
    WriteText(At("odd\\name.txt"), "unreachable");
    EXPECT_EQ(GetFileAttributesW((Wide("") + u"/odd\\name.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, HandlesAreCheckedBeforeUse)
{
    HANDLE file = Open("h.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A file handle is not a search handle. The refusal must leave it open, which the successful
    // CloseHandle below confirms.
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(file));
    // No handle is opened in between, so the old value cannot have been given out again and has to
    // be rejected.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(FileTest, InjectedSharingViolationFailsTheOpensItCovers)
{
    WriteText(At("shared.txt"), "x");
    // The count is the number of opens that fail: attempts one and two get the error, and the
    // third reaches the disk.
    InjectCreateFileErrorForTesting(ERROR_SHARING_VIOLATION, 2);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(Open("shared.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    HANDLE file = Open("shared.txt", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

}

// A named pipe met in a folder would make an open for reading wait for a writer that may never
// come: the open returns at once, a read finds the end (nobody writes) and a copy fails at once.
// Should a call wait, the pipe gets a writer for a moment so that it can end, and the test fails
// instead of hanging.
TEST_F(FileTest, OpeningANamedPipeForReadingNeverWaitsForAWriter)
{
    const std::string pipe = At("pipe.jpg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Each entry returns true when the call behaved. They run one at a time on a second thread, so
    // a call that waits is reported under its own name.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        { "CreateFile and ReadFile", [&] {
             HANDLE file = CreateFileA(pipe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             if (file == INVALID_HANDLE_VALUE)
                 return false;
             char buffer[8];
             DWORD got = 99;
             // With no writer a read is at its end straight away: it succeeds with 0 bytes, and
             // `got` has to change from 99.
             const bool read = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got == 0;
             CloseHandle(file);
             return read;
         } },
        { "GetFileSize", [&] {
             HANDLE file = CreateFileW(Utf8ToUtf16(pipe).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             if (file == INVALID_HANDLE_VALUE)
                 return false;
             // Starts at 1 so that the call must store 0. Both halves are checked, as a pipe has
             // no size to report.
             DWORD high = 1;
             const bool sized = GetFileSize(file, &high) == 0 && high == 0;
             CloseHandle(file);
             return sized;
         } },
        // A pipe is no file to copy: the copy fails at once, and leaves nothing.
        { "CopyFile", [&] {
             return !CopyFileA(pipe.c_str(), At("copy.jpg").c_str(), FALSE) && GetLastError() == ERROR_ACCESS_DENIED
                 && !std::filesystem::exists(At("copy.jpg"));
         } },
    };
    for (const auto& [what, call] : calls) {
        std::future<bool> done = std::async(std::launch::async, call);
        if (!EndedWithoutAWriter(done, pipe))
            ADD_FAILURE() << what << " waited on the pipe";
        // The result is taken even after a wait was reported. It also ends the call before the
        // next one opens the same pipe.
        EXPECT_TRUE(done.get()) << what;
    }
}

// A file the program keeps or builds from is read whole only where it is a regular file: a named
// pipe (which would wait for a writer), a device (which may never end, or give nothing for a file's
// bytes) and a folder are not read, and a pipe is never opened so that it waits. Through a link,
// what it leads to counts. Should the read wait, the pipe gets a writer for a moment so that the
// test fails instead of hanging.
TEST_F(FileTest, AWholeFileReadTakesARegularFileAlone)
{
    WriteText(At("held.txt"), "held");
    ASSERT_EQ(::symlink("held.txt", At("link.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(At("pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("pipe.txt", At("pipe-link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", At("device.txt").c_str()), 0);
    MakeFolder(At("folder.txt"));
    struct Case {
        const char* name;
        WholeFileRead read;
        std::string bytes;
    } cases[] = {
        { "held.txt", WholeFileRead::Whole, "held" },
        { "link.txt", WholeFileRead::Whole, "held" },
        { "pipe.txt", WholeFileRead::NotARegularFile, "" },
        { "pipe-link.txt", WholeFileRead::NotARegularFile, "" },
        { "device.txt", WholeFileRead::NotARegularFile, "" },
        { "folder.txt", WholeFileRead::NotARegularFile, "" },
        { "missing.txt", WholeFileRead::Failed, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so the rows that read nothing check that the old contents are cleared
        // and not passed off as the file's.
        std::string bytes = "before";
        // The lambda holds `bytes` and `c` by reference. The get() below finishes the thread's
        // work before either goes out of scope.
        std::future<WholeFileRead> done
            = std::async(std::launch::async, [&] { return ReadEntireRegularFile(At(c.name), bytes); });
        if (!EndedWithoutAWriter(done, At("pipe.txt")))
            ADD_FAILURE() << "the read waited on the pipe";
        // Compared as integers so that a mismatch is printed as plain numbers.
        EXPECT_EQ(int(done.get()), int(c.read));
        EXPECT_EQ(bytes, c.bytes);
    }
    // The missing file is read once more on this thread, because the last error of the run above
    // stayed with the thread that made it.
    std::string bytes;
    EXPECT_EQ(ReadEntireRegularFile(At("missing.txt"), bytes), WholeFileRead::Failed);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

namespace {
// A global because a signal handler receives nothing but the signal number. It has to be set
// before the handler can run.
int g_leasedFile = -1;
// Runs when the kernel announces that another open conflicts with the lease. Giving the lease up
// lets that open go on; fcntl is one of the calls permitted inside a signal handler.
void giveUpLease(int) { ::fcntl(g_leasedFile, F_SETLEASE, F_UNLCK); }
}

// A regular file under a lease held elsewhere (a file server's, say) refuses an open that may not
// wait; the open for reading is then made the usual way, which waits only until the lease is
// given up, and reads the file.
TEST_F(FileTest, AFileUnderALeaseIsOpenedOnceTheLeaseIsGivenUp)
{
    WriteText(At("leased.txt"), "hello");
    // The descriptor that holds the lease. A write lease is granted only while no one else has the
    // file open, so the writing stream in WriteText must already be closed.
    g_leasedFile = ::open(At("leased.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(g_leasedFile, 0);
    struct sigaction previous {};
    struct sigaction onBreak {};
    onBreak.sa_handler = giveUpLease;
    // Installed before the lease is taken: SIGIO is how the kernel tells the holder of a conflict,
    // and its default action would end the test process.
    ASSERT_EQ(::sigaction(SIGIO, &onBreak, &previous), 0);
    if (::fcntl(g_leasedFile, F_SETLEASE, F_WRLCK) != 0) {
        // Saved first, because the clean-up calls below may change errno before the message is
        // made.
        const int error = errno;
        ::sigaction(SIGIO, &previous, nullptr);
        ::close(g_leasedFile);
        GTEST_SKIP() << "no lease here: " << std::strerror(error);
    }
    // The holder is this same process. The conflicting open raises SIGIO, the handler gives the
    // lease up, and the waiting open can then finish. Without the handler it would wait until the
    // kernel's own time limit breaks the lease.
    HANDLE file = CreateFileA(At("leased.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    char buffer[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof(buffer), &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "hello");
    // The lease is given up once more below, which does no harm if the handler already did so.
    // That comes before the old SIGIO action is restored, so no late notice can meet the default
    // action.
    CloseHandle(file);
    ::fcntl(g_leasedFile, F_SETLEASE, F_UNLCK);
    ::sigaction(SIGIO, &previous, nullptr);
    ::close(g_leasedFile);
}
