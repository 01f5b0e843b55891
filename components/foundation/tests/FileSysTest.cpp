/*
 * Exercises the FileSys functions and their neighbours on a scratch folder: path text, existence
 * and attributes, opening, sizes, deleting and moving, folder trees, whole-file writes and unique
 * names. Most tests are tables of cases run through one loop, checking the return value, the log
 * text and what is left on disk. Several first set a hook (the ANSI code page, the tick source, an
 * injected open or write error) that is held outside the objects under test, so it has to be set
 * before the call it is meant to affect. The last test runs the main operations in sequence on
 * names outside ASCII.
 */
#include "components/foundation/FileSys.h"

#include "components/foundation/FileList.h"
#include "components/foundation/TorvaneRand.h"
#include "FileTestSupport.h"
#include "platform/base/LastError.h"
#include "platform/base/Time.h"
#include "platform/testmain/Regex.h"

#include <thread>
#include <vector>

using torvane::StringBuffer;

namespace {

// Takes both paths as UTF-8 and returns a std::string, so the result outlives the local XString
// that CombinePath fills.
std::string Combine(const char* directory, const char* path)
{
    XString dir;
    dir.SetFromUtf8(directory);
    XString second;
    second.SetFromUtf8(path);
    XString out;
    FileSys::CombinePath(dir, second, out);
    return out.GetUtf8();
}

// StripRoot edits its argument in place, so the text is read back from the same XString that went
// in.
std::string Stripped(const char* path)
{
    XString text;
    text.SetFromUtf8(path);
    FileSys::StripRoot(text);
    return text.GetUtf8();
}

// The name the 8-bit form of a path stands for when the ANSI code page cannot hold it.
std::string LossyFormOf(const std::string& utf8)
{
    // Goes from UTF-8 to the 8-bit form and back, so characters outside the current code page come
    // back changed. The result depends on the code page in force at the time of the call, so a
    // test has to set that page first.
    XString text;
    text.SetFromUtf8(utf8.c_str());
    std::string ansi(text.GetAnsi());
    XString back;
    back.SetFromAnsi(ansi.c_str());
    return back.GetUtf8();
}

} // namespace

// ---- Paths ----

TEST(FileSysPathTest, CombinePathJoinsWithSlashAndStripsTheSecondRoot)
{
    struct Case {
        const char* directory;
        const char* path;
        const char* expected;
    };
    // The second path loses its root, the two are joined with a single slash, and backslashes
    // become slashes. For "out\" and "\data\a.txt" the leading backslash goes, and the one already
    // ending "out\" serves as separator, giving "out/data/a.txt". For "\\srv\share\x\y" the server
    // and share go as well, leaving "x/y" to be joined.
    const Case cases[] = {
        { "", "a/b\\c", "a/b/c" },
        { "  ", " x", "  / x" },
        { "out\\", "\\data\\a.txt", "out/data/a.txt" },
        { "out", "\\\\srv\\share\\x\\y", "out/x/y" },
        // No name starts with a drive here: "D:" and "1:1" are folder names.
        { "C:\\out\\", "D:\\data\\a.txt", "C:/out/D:/data/a.txt" },
        { "/base", "1:1/a.jpg", "/base/1:1/a.jpg" },
        { "/home/u", "/etc/passwd", "/home/u/etc/passwd" },
        { "out/", "sub/a.txt", "out/sub/a.txt" },
        // Blanks at the ends belong to names.
        { " out ", "a ", " out /a " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Combine(c.directory, c.path), c.expected) << c.directory << " + " << c.path;
}

TEST(FileSysPathTest, StripRootRemovesEveryKindOfRoot)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // A path with two leading slashes loses its server and share, so "\\srv\share" and "\\srv"
    // come out empty, and so does "///x". With the "\\?\" prefix the stripping goes on behind it:
    // "\\?\/a\b" also drops the next slash and becomes "a/b". A slash that follows a blank is no
    // root, which is why "  /x " comes back unchanged.
    const Case cases[] = {
        { "\\\\?\\/a\\b", "a/b" },
        { "\\\\?\\UNC\\srv\\share\\a", "a" },
        { "\\\\srv\\share", "" },
        { "\\\\srv", "" },
        { "a\\b", "a/b" },
        { "/home/u/a", "home/u/a" },
        { "  /x ", "  /x " },
        { "/ lead/Trip ", " lead/Trip " },
        { "///x", "" },
        // A name whose second character is ':' is no drive.
        { "C:", "C:" },
        { "4:3\\ratio", "4:3/ratio" },
        { "/A:team/x", "A:team/x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stripped(c.path), c.expected) << c.path;
}

TEST(FileSysPathTest, IsAbsolutePath)
{
    struct Case {
        const char* path;
        bool expected;
    };
    // The first character decides, and it has to be a slash of either kind. Leading blanks are not
    // skipped, so " \t/a" is relative; empty and null paths are relative too.
    const Case cases[] = {
        { "/a", true }, { "\\a", true }, { "C:x", false }, { "1:1/a", false }, { " \t/a", false }, { "a/b", false }, { "", false },
        { "\t\r\n", false }, { nullptr, false },
    };
    // The null case needs a substitute in the failure message, since streaming a null char pointer
    // is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(FileSys::IsAbsolutePath(c.path), c.expected) << (c.path ? c.path : "(null)");
}

TEST(FileSysPathTest, FileNamePartsAndJoins)
{
    struct Case {
        const char* path;
        const char* name;
        const char* withoutName;
    };
    // The split falls right behind the last slash of either kind, so the two results joined give
    // back the path: "a\b\" and "c.txt". Backslashes are kept here, unlike in CombinePath. A path
    // ending in a slash has an empty name.
    const Case cases[] = {
        { "a/b/c.txt", "c.txt", "a/b/" },
        { "a\\b\\c.txt", "c.txt", "a\\b\\" },
        { "a/b/", "", "a/b/" },
        { "/x", "x", "/" },
    };
    for (const Case& c : cases) {
        XString path;
        path.SetFromUtf8(c.path);
        XString name;
        // The name has to be taken first, because RemoveFileNamePart shortens the same path in
        // place.
        FileSys::GetFileNamePart(path, name);
        EXPECT_STREQ(name.GetUtf8(), c.name) << c.path;
        FileSys::RemoveFileNamePart(path);
        EXPECT_STREQ(path.GetUtf8(), c.withoutName) << c.path;
    }

    XString dir;
    XString path;
    XString out;
    dir.SetFromUtf8("dir");
    path.SetFromUtf8("x/y/name.txt");
    // Unlike CombinePath, this takes just the last name of the second path: "x/y" is dropped from
    // "x/y/name.txt". The calls below cover the separator, which is left out for an empty folder
    // and not doubled for "dir/".
    FileSys::JoinDirAndFileName(dir, path, out);
    EXPECT_STREQ(out.GetUtf8(), "dir/name.txt");
    dir.SetFromUtf8("");
    FileSys::JoinDirAndFileName(dir, path, out);
    EXPECT_STREQ(out.GetUtf8(), "name.txt");
    dir.SetFromUtf8("dir/");
    FileSys::JoinDirAndFileName(dir, path, out);
    EXPECT_STREQ(out.GetUtf8(), "dir/name.txt");
}

TEST(FileSysPathTest, FullPathCurrentAndTemporaryFolders)
{
    std::string cwd = std::filesystem::current_path().string();
    XString current;
    FileSys::GetCurrentDir(current);
    EXPECT_EQ(current.GetUtf8(), cwd);

    XString relative;
    // Nothing in this test creates x, so the expected result comes from folding the ".." step in
    // the text and putting the current folder in front.
    relative.SetFromUtf8("x/../y");
    XString full;
    FileSys::GetFullPath(relative, full);
    EXPECT_EQ(full.GetUtf8(), cwd + "/y");

    XString temp;
    FileSys::GetTempDir(temp);
    std::string tempText(temp.GetUtf8());
    ASSERT_FALSE(tempText.empty());
    // The closing slash is part of the result, so a file name can be appended to it directly.
    EXPECT_EQ(tempText.back(), '/');
}

TEST(FileSysPathTest, Int64Halves)
{
    // The low half comes first: 2 * 2^32 + 1 is 0x200000001.
    EXPECT_EQ(MakeInt64(1, 2), 0x200000001LL);
    DWORD low = 0;
    DWORD high = 0;
    // The lower eight hex digits, 3456789A, go to the low half and the leading 12 to the high
    // half.
    SplitInt64(0x123456789ALL, &low, &high);
    EXPECT_EQ(low, 0x3456789Au);
    EXPECT_EQ(high, 0x12u);
    EXPECT_EQ(Int64LowHalf(7, 9), 7u);
    // The high half decides: (0, 1) is 2^32 and does not fit in 32 bits, while (0xFFFFFFFF, 0) is
    // the largest value that does.
    EXPECT_TRUE(Int64Exceeds32Bits(0, 1));
    EXPECT_FALSE(Int64Exceeds32Bits(0xFFFFFFFF, 0));

    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // Parsing skips leading blanks, takes one sign and stops at the first character that is no
    // digit, so " -12x" gives -12. Text without digits and a null pointer give 0. The last case is
    // one above INT64_MAX and is held at that limit instead of wrapping to a negative number.
    const Case cases[] = {
        { " -12x", -12 }, { "abc", 0 }, { nullptr, 0 }, { "+4294967296", 4294967296LL },
        { "9223372036854775808", INT64_MAX },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt64(c.text), c.expected) << (c.text ? c.text : "(null)");
    // 4294967298 is 2^32 + 2, hence low 2 and high 1.
    ParseInt64Parts("4294967298", &low, &high);
    EXPECT_EQ(low, 2u);
    EXPECT_EQ(high, 1u);

    StringBuffer text("n=");
    // Both numbers are appended without a separator: "-5" is followed directly by 1099511627776,
    // which is 2^40.
    AppendInt64(-5, text);
    AppendInt64(1LL << 40, text);
    EXPECT_STREQ(text.GetText(), "n=-51099511627776");
}

TEST(FileSysPathTest, IsValidFileNameReportsTheFirstForbiddenCharacter)
{
    struct Case {
        const char* name;
        bool valid;
        const char* text;
    };
    // The name is scanned until the first forbidden character, and that one alone is reported. A
    // null text marks the name that has to pass.
    const Case cases[] = {
        { "a<b>", false, "Filename cannot contain a '<'" },
        { "a>b", false, "Filename cannot contain a '>'" },
        { "say \"hi\"", false, "Filename cannot contain a double-quote character" },
        { "why?", false, "Filename cannot contain a question-mark character" },
        { "*.zip", false, "Filename cannot contain a * character" },
        { "a|b", false, "Filename cannot contain a | character" },
        { "ok.zip", true, nullptr },
    };
    for (const Case& c : cases) {
        Logger log;
        EXPECT_EQ(FileSys::IsValidFileName(c.name, &log), c.valid) << c.name;
        std::string text;
        {
            // The text is copied into a std::string inside this block, because the pointer from
            // GetText must not be used once the buffer is gone.
            StringBuffer rendered;
            log.RenderText(rendered);
            text = rendered.GetText();
        }
        // A valid name has no expected text to search for. The comparison after this block still
        // runs for it and requires that no '>' complaint was logged.
        if (c.text) {
            EXPECT_NE(text.find(c.text), std::string::npos) << c.name;
        }
        // One text only: "a<b>" does not also complain about '>'.
        EXPECT_EQ(text.find("'>'") != std::string::npos, c.text && std::string(c.text).find("'>'") != std::string::npos)
            << c.name;
    }
    Logger log;
    // A null name is refused without a message: the rendered log consists of its heading line and
    // nothing else.
    EXPECT_FALSE(FileSys::IsValidFileName(nullptr, &log));
    StringBuffer rendered;
    log.RenderText(rendered);
    EXPECT_STREQ(rendered.GetText(), "TorvaneLog:\r\n");
}

// ---- Existence, attributes, times ----

using FileSysTest = FileScratchTest;

TEST_F(FileSysTest, ExistenceRuleTreatsOnlyMissingAsMissing)
{
    Write("file.txt", "x");
    MakeFolder("folder");
    // The target comes first and the link name second. This link points to itself, so resolving
    // anything below it fails with an error other than "not found"; "dangling" points to a name
    // that does not exist.
    MakeLink("loop", "loop");
    MakeLink("nowhere", "dangling");
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        { At("file.txt"), true },
        { At("folder"), true },
        { At("missing.txt"), false },
        { At("nofolder/x.txt"), false },
        { At("file.txt/x"), false },
        // The link itself is there, whatever it points to.
        { At("dangling"), true },
        { "", false },
        // Cannot be examined (a link loop): counts as existing, as access denied would.
        { At("loop/x"), true },
    };
    // The same path goes through the UTF-8, ANSI and wide entry points, which have to agree on it.
    for (const Case& c : cases) {
        EXPECT_EQ(FileSys::FileExistsUtf8(c.path.c_str(), nullptr), c.exists) << c.path;
        EXPECT_EQ(FileSys::FileExistsAnsi(c.path.c_str(), nullptr), c.exists) << c.path;
        std::u16string wide = Utf8ToUtf16(c.path);
        EXPECT_EQ(FileSys::FileExistsWide(wide.c_str(), nullptr), c.exists) << c.path;
    }
    EXPECT_FALSE(FileSys::FileExistsUtf8(nullptr, nullptr));
    EXPECT_FALSE(FileSys::FileExistsWide(nullptr, nullptr));
}

TEST_F(FileSysTest, GetAttributesReportsTheOsError)
{
    Write("file.txt", "x");
    MakeFolder("folder");
    XString path;
    DWORD attributes = 0;
    // The start value 99 is no expected result, so reading 0 after a successful call shows that
    // the error was really written.
    DWORD error = 99;
    SetUtf8(path, At("file.txt"));
    EXPECT_TRUE(FileSys::GetAttributes(path, &attributes, &error, nullptr));
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(FileSys::IsDirectory(path, nullptr));
    SetUtf8(path, At("folder"));
    EXPECT_TRUE(FileSys::IsDirectory(path, nullptr));

    SetUtf8(path, At("missing"));
    EXPECT_FALSE(FileSys::GetAttributes(path, &attributes, &error, nullptr));
    // The variable still holds the attributes of file.txt, so this also shows that a failure
    // overwrites it instead of leaving the old bits in place.
    EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);

    Logger log;
    SetUtf8(path, "");
    EXPECT_FALSE(FileSys::GetAttributes(path, &attributes, &error, &log));
    // An empty path is refused with a message of its own and no system error, so the 2 left by the
    // previous call has to be reset to 0.
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(Contains(LogText(log), "GetAttributes: filename is empty"));
}

TEST_F(FileSysTest, LastWriteTimeUtcAndLocal)
{
    std::string file = Write("dated.txt", "x");
    // utimensat takes the access time at index 0 and the modification time at index 1; both are
    // set to the same second.
    timespec times[2] {};
    times[0].tv_sec = times[1].tv_sec = 1200000000; // 2008-01-10
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    XString path;
    SetUtf8(path, file);
    FILETIME utc {};
    ASSERT_TRUE(FileSys::GetLastWriteTime(path, &utc, nullptr));
    // FILETIME counts steps of 100 nanoseconds from 1601, so the Unix seconds are multiplied by
    // 10000000 and added to the tick count of the Unix epoch.
    EXPECT_EQ(FileTimeToTicks(utc), FileTimeTicksAtUnixEpoch + 1200000000ULL * 10000000ULL);
    FILETIME local {};
    FILETIME expected {};
    ASSERT_TRUE(FileSys::GetLastWriteTimeLocal(path, &local, nullptr));
    // The expected local time is converted from the UTC value just read, so the test does not
    // depend on the time zone of the machine.
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &expected));
    EXPECT_EQ(FileTimeToTicks(local), FileTimeToTicks(expected));
    ASSERT_TRUE(FileSys::GetLastWriteTimeLocalUtf8(file.c_str(), &local, nullptr));
    EXPECT_EQ(FileTimeToTicks(local), FileTimeToTicks(expected));

    Logger log;
    SetUtf8(path, At("missing"));
    EXPECT_FALSE(FileSys::GetLastWriteTime(path, &utc, &log));
    // A missing file is reported as a failed open, so a maintainer looking for this error in a log
    // will find the open message.
    EXPECT_TRUE(Contains(LogText(log), "Failed to open file (2)"));
}

// ---- Opening ----

TEST_F(FileSysTest, MissingFileLogsTheOpenFailureWithPathAndSystemText)
{
    Logger log;
    XString path;
    SetUtf8(path, At("missing.txt"));
    EXPECT_EQ(FileSys::OpenFileForRead(path, &log), INVALID_HANDLE_VALUE);
    std::string text = LogText(log);
    // The number in brackets tells which form of the path was tried. A path the 8-bit form can
    // hold ends in (2) with ansiFilename; the wide call ends in (3) with utf8Filename, as the next
    // test shows. The last check makes sure the wide message was not logged as well.
    EXPECT_TRUE(Contains(text, "Failed to open file (2)")) << text;
    EXPECT_TRUE(Contains(text, "ansiFilename: " + At("missing.txt"))) << text;
    EXPECT_TRUE(Contains(text, "osErrorInfo: No such file or directory.")) << text;
    EXPECT_TRUE(Contains(text, "CurrentDir: " + std::filesystem::current_path().string())) << text;
    EXPECT_TRUE(Contains(text, "LoggedOnUser: ")) << text;
    EXPECT_FALSE(Contains(text, "Failed to open file (3)"));
}

TEST_F(FileSysTest, PathOutsideTheAnsiCodePageOpensThroughTheWideCall)
{
    // Code page 1252 has no Japanese characters, so the 8-bit form of this name would be lossy.
    // The page is set before the path is built, so that no conversion is made under another page.
    SetAnsiCodePageForTesting(1252);
    std::string name = At("\xE6\x97\xA5\xE6\x9C\xAC.txt");
    Write("\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon");
    XString path;
    SetUtf8(path, name);
    HANDLE file = FileSys::OpenFileForRead(path, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandleIfValid(file);

    // The same kind of name, this time missing, so that the log shows the wide form was the one
    // tried.
    Logger log;
    SetUtf8(path, At("\xE6\x97\xA5.missing"));
    EXPECT_EQ(FileSys::OpenFileForRead(path, &log), INVALID_HANDLE_VALUE);
    std::string text = LogText(log);
    EXPECT_TRUE(Contains(text, "Failed to open file (3)")) << text;
    EXPECT_TRUE(Contains(text, "utf8Filename: " + At("\xE6\x97\xA5.missing"))) << text;
}

TEST_F(FileSysTest, OpenKindsAndEmptyPaths)
{
    Write("file.txt", "abc");
    MakeFolder("folder");
    XString path;

    SetUtf8(path, At("folder"));
    // A plain read open refuses a folder; the next call accepts the same path.
    EXPECT_EQ(FileSys::OpenFileForRead(path, nullptr), INVALID_HANDLE_VALUE);
    HANDLE folder = FileSys::OpenFileOrDirectoryForRead(path, nullptr);
    EXPECT_NE(folder, INVALID_HANDLE_VALUE);
    CloseHandleIfValid(folder);

    SetUtf8(path, At("made-by-open.txt"));
    // A read and write open creates a missing file.
    HANDLE made = FileSys::OpenFileReadWrite(path, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandleIfValid(made);
    EXPECT_TRUE(Exists(At("made-by-open.txt")));

    SetUtf8(path, At("file.txt"));
    // Opening for write empties a file that already exists, so the three bytes "abc" are gone even
    // though nothing is written here.
    HANDLE truncated = FileSys::CreateFileForWrite(path, nullptr);
    ASSERT_NE(truncated, INVALID_HANDLE_VALUE);
    CloseHandleIfValid(truncated);
    EXPECT_EQ(Read(At("file.txt")), "");

    Logger log;
    // The file may be created but its parent folder may not, so a missing folder is reported as
    // "No such file or directory."
    SetUtf8(path, At("nofolder/new.txt"));
    EXPECT_EQ(FileSys::CreateFileForWrite(path, &log), INVALID_HANDLE_VALUE);
    std::string text = LogText(log);
    EXPECT_TRUE(Contains(text, "Failed to open file (2)"));
    EXPECT_TRUE(Contains(text, "No such file or directory.")) << text;

    Logger emptyLog;
    // An empty path is refused by each of the four open functions with the invalid handle; the
    // read open also logs a message of its own.
    SetUtf8(path, "");
    EXPECT_EQ(FileSys::OpenFileForRead(path, &emptyLog), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Contains(LogText(emptyLog), "Cannot open file, filename is empty."));
    EXPECT_EQ(FileSys::OpenFileReadWrite(path, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileSys::CreateFileForWrite(path, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileSys::OpenFileOrDirectoryForRead(path, nullptr), INVALID_HANDLE_VALUE);
    // Passing the invalid handle is allowed and gives -1, so cleanup code can call this without
    // testing the handle first.
    EXPECT_EQ(CloseHandleIfValid(INVALID_HANDLE_VALUE), -1);
}

TEST_F(FileSysTest, SharingViolationIsRetriedThreeTimes)
{
    Write("held.txt", "x");
    XString path;
    SetUtf8(path, At("held.txt"));

    // Three injected errors use up the first attempt and two retries, so the third retry, the
    // fourth attempt in total, gets through.
    InjectCreateFileErrorForTesting(ERROR_SHARING_VIOLATION, 3);
    HANDLE file = FileSys::OpenFileForRead(path, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "the third retry succeeds";
    CloseHandleIfValid(file);

    Logger log;
    // With a fourth error the last retry fails as well, and the failure is logged with the sharing
    // text.
    InjectCreateFileErrorForTesting(ERROR_SHARING_VIOLATION, 4);
    EXPECT_EQ(FileSys::OpenFileForRead(path, &log), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Contains(LogText(log), "Failed to open file (2)"));
    EXPECT_TRUE(Contains(LogText(log), "being used by another process"));

    // Other errors are not retried: one of two injected failures is still pending afterwards.
    InjectCreateFileErrorForTesting(ERROR_ACCESS_DENIED, 2);
    // Had this call retried, it would have used up both errors and succeeded.
    EXPECT_EQ(FileSys::OpenFileForRead(path, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileSys::OpenFileForRead(path, nullptr), INVALID_HANDLE_VALUE);
    // Both injected errors are now spent, so the same path opens again and nothing carries over to
    // later tests.
    file = FileSys::OpenFileForRead(path, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandleIfValid(file);
}

TEST_F(FileSysTest, StdioStreams)
{
    Logger log;
    // A null name, an empty name and an empty mode are refused before anything is logged. The log
    // heading on its own, checked below, proves it, and the same log then receives the message of
    // the real failure.
    EXPECT_EQ(OpenStdioFile(nullptr, "rb", &log), nullptr);
    EXPECT_EQ(OpenStdioFile("", "rb", &log), nullptr);
    EXPECT_EQ(OpenStdioFile(At("x").c_str(), "", &log), nullptr);
    EXPECT_EQ(LogText(log), "TorvaneLog:\r\n");
    EXPECT_EQ(OpenStdioFile(At("missing").c_str(), "rb", &log), nullptr);
    EXPECT_TRUE(Contains(LogText(log), "Failed to open file. (1)"));
    EXPECT_TRUE(Contains(LogText(log), "filename: " + At("missing")));

    Write("s.txt", "stream");
    std::FILE* file = OpenStdioFile(At("s.txt").c_str(), "rb", nullptr);
    ASSERT_NE(file, nullptr);
    // The buffer is zeroed and two bytes longer than the text, so the six bytes read are already
    // terminated for the string comparison.
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, 6, file), 6u);
    EXPECT_STREQ(buffer, "stream");
    CloseStdioFile(file);
    // Closing a null stream is allowed, so a caller need not test the result of a failed open.
    CloseStdioFile(nullptr);
}

// ---- Sizes ----

TEST_F(FileSysTest, SizesByPath)
{
    Write("five.txt", "12345");
    Write("empty.txt", "");
    struct Case {
        std::string path;
        bool ok;
        std::int64_t size;
    };
    const Case cases[] = {
        { At("five.txt"), true, 5 },
        { At("empty.txt"), true, 0 },
        { At("missing.txt"), false, 0 },
        { "", false, 0 },
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected value, so a function that failed to
        // write it would be caught. It is turned round again before each call for the same reason.
        bool ok = !c.ok;
        EXPECT_EQ(FileSys::GetFileSize64Utf8(c.path.c_str(), nullptr, &ok), c.size) << c.path;
        EXPECT_EQ(ok, c.ok) << c.path;
        ok = !c.ok;
        // Sizes this small read the same in 32 and 64 bits; the next test covers the sizes where
        // the two differ.
        EXPECT_EQ(FileSys::GetFileSize32Utf8(c.path.c_str(), nullptr, &ok), DWORD(c.size)) << c.path;
        EXPECT_EQ(ok, c.ok) << c.path;
        std::u16string wide = Utf8ToUtf16(c.path);
        ok = !c.ok;
        EXPECT_EQ(FileSys::GetFileSize64Wide(wide.c_str(), nullptr, &ok), c.size) << c.path;
        EXPECT_EQ(ok, c.ok) << c.path;
        ok = !c.ok;
        EXPECT_EQ(FileSys::GetFileSize32Ansi(c.path.c_str(), nullptr, &ok), DWORD(c.size)) << c.path;
        EXPECT_EQ(ok, c.ok) << c.path;
    }

    Logger log;
    bool ok = true;
    FileSys::GetFileSize64Utf8(At("missing.txt").c_str(), &log, &ok);
    EXPECT_TRUE(Contains(LogText(log), "Failed to open file (2)"));
    // This checks the size, which is 0 for a null path.
    EXPECT_FALSE(FileSys::GetFileSize64Utf8(nullptr, nullptr, &ok));
}

TEST_F(FileSysTest, SizesAtTheThirtyTwoBitBoundary)
{
    // Sparse files: nothing is written to disk.
    std::string allOnes = Write("ffffffff.bin", "");
    // 0xFFFFFFFF is the largest size 32 bits can hold and also the value Win32 uses as
    // INVALID_FILE_SIZE, so the number alone cannot tell success from failure. The flag has to.
    std::filesystem::resize_file(allOnes, 0xFFFFFFFFull);
    std::string over = Write("100000000.bin", "");
    std::filesystem::resize_file(over, 0x100000000ull);

    bool ok = false;
    EXPECT_EQ(FileSys::GetFileSize64Utf8(allOnes.c_str(), nullptr, &ok), 0xFFFFFFFFLL);
    EXPECT_TRUE(ok) << "a size whose low half is all ones is a real size";
    EXPECT_EQ(FileSys::GetFileSize32Utf8(allOnes.c_str(), nullptr, &ok), 0xFFFFFFFFu);
    EXPECT_TRUE(ok);

    // One byte more than the file above: the low half is now 0 and the high half 1.
    EXPECT_EQ(FileSys::GetFileSize64Utf8(over.c_str(), nullptr, &ok), 0x100000000LL);
    EXPECT_TRUE(ok);

    Logger ansiLog;
    // The low 32 bits of this size are 0, the same number a failure returns, so a caller learns
    // from the flag and the log that the file is not simply empty.
    EXPECT_EQ(FileSys::GetFileSize32Ansi(over.c_str(), &ansiLog, &ok), 0u);
    EXPECT_FALSE(ok);
    std::string text = LogText(ansiLog);
    EXPECT_TRUE(Contains(text, "File too large for 32-bits"));
    EXPECT_TRUE(Contains(text, "filename: " + over));
    EXPECT_TRUE(Contains(text, "Failed to get file size."));

    Logger wideLog;
    std::u16string wide = Utf8ToUtf16(over);
    EXPECT_EQ(FileSys::GetFileSize32Wide(wide.c_str(), &wideLog, &ok), 0u);
    EXPECT_FALSE(ok);
    text = LogText(wideLog);
    EXPECT_TRUE(Contains(text, "File too large for 32-bits"));
    // The wide function ends its message without the full stop the ANSI one has. Including the
    // line break in the expected text pins that difference.
    EXPECT_TRUE(Contains(text, "Failed to get file size\r\n")) << text;

    Logger handleLog;
    // The size by handle has no flag, so failure is -1; 0 would be the size of an empty file.
    EXPECT_EQ(FileSys::GetHandleSize64(INVALID_HANDLE_VALUE, &handleLog), -1);
    EXPECT_TRUE(Contains(LogText(handleLog), "Failed to get file size (64)"));
}

// ---- Changes ----

TEST_F(FileSysTest, DeleteFileTexts)
{
    Write("doomed.txt", "x");
    MakeFolder("folder");
    Logger log;
    // This deletion also prepares the first case of the table, which asks for the same file again
    // once it is gone.
    EXPECT_TRUE(FileSys::DeleteFileUtf8(At("doomed.txt").c_str(), &log));
    EXPECT_FALSE(Exists(At("doomed.txt")));

    struct Case {
        std::string path;
        std::vector<std::string> texts;
    };
    // Each case names texts that must appear together: the missing file is logged with its path,
    // the empty path has its own message, and a folder gets as far as the system call and shows
    // its error.
    const Case cases[] = {
        { At("doomed.txt"), { "delete_filename: " + At("doomed.txt"), "Cannot delete file, file does not exist" } },
        { "", { "Cannot delete file, filename is null or empty" } },
        { At("folder"), { "Cannot delete file", "DeleteFile: Is a directory." } },
    };
    for (const Case& c : cases) {
        Logger caseLog;
        EXPECT_FALSE(FileSys::DeleteFileAnsi(c.path.c_str(), &caseLog)) << c.path;
        std::string text = LogText(caseLog);
        for (const std::string& expected : c.texts)
            EXPECT_TRUE(Contains(text, expected)) << c.path << "\n" << text;
    }
    EXPECT_FALSE(FileSys::DeleteFileAnsi(nullptr, nullptr));
    // The refused deletion must have left the folder in place.
    EXPECT_TRUE(Exists(At("folder")));

    Write("plain.txt", "x");
    XString path;
    SetUtf8(path, At("plain.txt"));
    EXPECT_TRUE(FileSys::DeleteFile(path));
    // The second deletion finds nothing and fails, so success means that a file was really
    // removed.
    EXPECT_FALSE(FileSys::DeleteFile(path));
}

TEST_F(FileSysTest, LossyPathFormsNeverNameAnotherFile)
{
    SetAnsiCodePageForTesting(1252);
    const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
    // The lossy name has to be computed after the code page is set, since the conversion uses the
    // page in force.
    const std::string lossy = LossyFormOf(name);
    // Without these two checks the test could pass for the wrong reason: if the lossy name
    // equalled the real one or were empty, there would be no second file to harm.
    ASSERT_NE(lossy, name);
    ASSERT_FALSE(lossy.empty());
    Write(name, "real");
    Write(lossy, "bystander");

    // Two files now exist, the real one and one whose name equals the lossy form. Deleting by the
    // 8-bit form would remove the bystander and leave the real file.
    EXPECT_TRUE(FileSys::DeleteFileUtf8(At(name).c_str(), nullptr));
    EXPECT_FALSE(Exists(At(name)));
    EXPECT_EQ(Read(At(lossy)), "bystander");

    // A failed wide write is not retried through the lossy 8-bit form.
    const std::string folder = "f\xE6\x97\xA5";
    ASSERT_NE(LossyFormOf(folder), folder);
    ASSERT_FALSE(LossyFormOf(folder).empty());
    // Just the folder with the lossy name is made, while the one in the path stays missing. A
    // write falling back to the 8-bit form would succeed here and leave a.txt in the wrong folder.
    MakeFolder(LossyFormOf(folder));
    EXPECT_FALSE(FileSys::WriteWholeFileUtf8(At(folder + "/a.txt").c_str(), "x", 1, nullptr));
    EXPECT_FALSE(Exists(At(LossyFormOf(folder) + "/a.txt")));

    // Creating has the same trap as deleting: the new file must get its real name, and the
    // bystander must keep its contents.
    EXPECT_TRUE(FileSys::WriteWholeFileUtf8(At(name).c_str(), "again", 5, nullptr));
    EXPECT_EQ(Read(At(name)), "again");
    EXPECT_EQ(Read(At(lossy)), "bystander");
}

TEST_F(FileSysTest, MoveAndCreateDirectory)
{
    Write("from.txt", "moved");
    Write("taken.txt", "stays");
    XString from;
    XString to;
    SetUtf8(from, At("from.txt"));
    SetUtf8(to, At("to.txt"));
    EXPECT_TRUE(FileSys::MoveFile(from, to, nullptr));
    EXPECT_EQ(Read(At("to.txt")), "moved");

    Logger log;
    SetUtf8(from, At("to.txt"));
    SetUtf8(to, At("taken.txt"));
    // Moving onto an existing file is refused rather than replacing it. The target keeps its
    // contents and the log carries a system message.
    EXPECT_FALSE(FileSys::MoveFile(from, to, &log));
    EXPECT_EQ(Read(At("taken.txt")), "stays");
    EXPECT_TRUE(Contains(LogText(log), "errorMsg: "));

    XString folder;
    SetUtf8(folder, At("new"));
    EXPECT_TRUE(FileSys::CreateDirectory(folder, nullptr));
    Logger again;
    // Creating a folder that already exists is a failure here, unlike in EnsureDirectory, where an
    // existing entry counts as success.
    EXPECT_FALSE(FileSys::CreateDirectory(folder, &again));
    EXPECT_TRUE(Contains(LogText(again), "errorMsg: File exists."));
}

TEST_F(FileSysTest, EnsureDirectoryAndTrees)
{
    Write("file.txt", "x");
    // Null, empty and "." call for no folder to be made, so they succeed.
    EXPECT_TRUE(EnsureDirectory(nullptr, nullptr));
    EXPECT_TRUE(EnsureDirectory("", nullptr));
    EXPECT_TRUE(EnsureDirectory(".", nullptr));
    EXPECT_TRUE(EnsureDirectory(At("file.txt").c_str(), nullptr)) << "an existing file counts";
    EXPECT_TRUE(EnsureDirectory(At("one").c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(At("one")));
    Logger missingParent;
    // EnsureDirectory makes one level. The parent "no" is missing, so this fails where
    // EnsureDirectoryTree would make both.
    EXPECT_FALSE(EnsureDirectory(At("no/two").c_str(), &missingParent));
    EXPECT_TRUE(Contains(LogText(missingParent), "errorMsg: No such file or directory.")) << LogText(missingParent);

    struct Case {
        std::string path;
        // The folder expected on disk, written with plain slashes and no closing one, because the
        // input may use backslashes or end in a slash.
        std::string made;
    };
    // The last case repeats the first on purpose: a tree that already exists must succeed as well.
    const Case cases[] = {
        { At("a/b/c"), At("a/b/c") },
        { At("t/u/"), At("t/u") },
        { At("x\\y\\z"), At("x/y/z") },
        // Blanks at the ends of names are kept, at every level.
        { At(" lead/Holiday / z "), At(" lead/Holiday / z ") },
        { At("a/b/c"), At("a/b/c") },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(EnsureDirectoryTree(c.path.c_str(), nullptr)) << c.path;
        EXPECT_TRUE(std::filesystem::is_directory(c.made)) << c.path;
    }
    EXPECT_TRUE(EnsureDirectoryTree("", nullptr));
    EXPECT_TRUE(EnsureDirectoryTree(nullptr, nullptr));

    // Relative to the current folder, a first name whose second character is ':' is made like any
    // other: no drive is skipped.
    {
        // The current folder belongs to the whole process, so it is put back before the results
        // are checked. The calls in between use EXPECT, not ASSERT, so a failed one cannot leave
        // the function before the folder is restored.
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(At());
        EXPECT_TRUE(EnsureDirectoryTree("A:/team/b", nullptr));
        EXPECT_TRUE(EnsureDirectoryTree("4:3/1:1", nullptr));
        std::filesystem::current_path(previous);
        EXPECT_TRUE(std::filesystem::is_directory(At("A:/team/b")));
        EXPECT_TRUE(std::filesystem::is_directory(At("4:3/1:1")));
    }

    Logger log;
    // The first level below the scratch folder is a plain file, so no folder can be made under it.
    // A file is accepted as the final path by EnsureDirectory, but it cannot serve as a parent.
    EXPECT_FALSE(EnsureDirectoryTree(At("file.txt/sub/deeper").c_str(), &log));
    std::string text = LogText(log);
    EXPECT_TRUE(Contains(text, "Cannot ensure directory existence"));
    EXPECT_TRUE(Contains(text, "path: " + At("file.txt/sub/deeper")));

    StringBuffer scratch;
    // The part before the last slash is left in the scratch buffer without that slash, and that
    // tree is made; the file itself is not created.
    EXPECT_TRUE(EnsureParentDirectory(At("p/q/file.txt").c_str(), scratch, nullptr));
    EXPECT_STREQ(scratch.GetText(), At("p/q").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(At("p/q")));
    EXPECT_FALSE(Exists(At("p/q/file.txt")));
    // With a closing slash the parent is the whole text before it, blank included: "Trip /" makes
    // "Trip " and not "Trip".
    EXPECT_TRUE(EnsureParentDirectory(At("Trip /").c_str(), scratch, nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(At("Trip ")));
    EXPECT_FALSE(Exists(At("Trip")));
    // A bare name and a name directly under the root have no parent folder to make, so both
    // succeed. A null path, by contrast, is a failure here, although EnsureDirectoryTree accepts
    // one.
    EXPECT_TRUE(EnsureParentDirectory("bare.txt", scratch, nullptr));
    EXPECT_TRUE(EnsureParentDirectory("/rooted.txt", scratch, nullptr));
    EXPECT_FALSE(EnsureParentDirectory(nullptr, scratch, nullptr));
}

TEST_F(FileSysTest, ThreadsEnsuringOneTreeAllSucceed)
{
    // A new path for each round means there are folders to create again, which repeats the race.
    // When two threads try to make the same level, one of them finds it already there and must
    // treat that as success.
    for (int round = 0; round < 20; ++round) {
        std::string path = At("race" + std::to_string(round) + "/a/b/c/d");
        std::vector<std::thread> threads;
        // One int for each thread: separate elements can be written at the same time, which the
        // packed bits of a vector of bool would not permit.
        std::vector<int> results(8, 0);
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] { results[size_t(i)] = EnsureDirectoryTree(path.c_str(), nullptr) ? 1 : 0; });
        // The threads hold references to path and results, so they have to end before either is
        // read or goes out of scope.
        for (std::thread& t : threads)
            t.join();
        for (int result : results)
            EXPECT_EQ(result, 1) << path;
    }
}

// ---- Whole-file writes ----

TEST_F(FileSysTest, WholeFileWrites)
{
    EXPECT_TRUE(FileSys::WriteWholeFileUtf8(At("a.txt").c_str(), "hello", 5, nullptr));
    EXPECT_EQ(Read(At("a.txt")), "hello");
    EXPECT_TRUE(FileSys::WriteWholeFileAnsi(At("a.txt").c_str(), nullptr, 0, nullptr));
    EXPECT_EQ(Read(At("a.txt")), "") << "a null block truncates";
    std::u16string wide = Utf8ToUtf16(At("w.txt"));
    EXPECT_TRUE(FileSys::WriteWholeFileWide(wide.c_str(), "wide", 4, nullptr));
    EXPECT_EQ(Read(At("w.txt")), "wide");
    // The two blocks are written one after the other into a single file.
    EXPECT_TRUE(FileSys::WriteFileTwoParts(At("two.txt").c_str(), "ab", 2, "cd", 2, nullptr));
    EXPECT_EQ(Read(At("two.txt")), "abcd");
    // An empty first block is skipped, and the old contents go. Without truncation the file would
    // read "cdcd", as "cd" covers just half of "abcd".
    EXPECT_TRUE(FileSys::WriteFileTwoParts(At("two.txt").c_str(), nullptr, 0, "cd", 2, nullptr));
    EXPECT_EQ(Read(At("two.txt")), "cd");

    Logger nullLog;
    // Null and empty names are both refused but logged with different texts, so the log shows
    // which of them the caller passed.
    EXPECT_FALSE(FileSys::WriteWholeFileUtf8(nullptr, "x", 1, &nullLog));
    EXPECT_TRUE(Contains(LogText(nullLog), "NULL filename"));
    Logger emptyLog;
    EXPECT_FALSE(FileSys::WriteWholeFileUtf8("", "x", 1, &emptyLog));
    EXPECT_TRUE(Contains(LogText(emptyLog), "zero-length filename"));
    EXPECT_FALSE(FileSys::WriteWholeFileAnsi("", "x", 1, nullptr));
    EXPECT_FALSE(FileSys::WriteWholeFileWide(nullptr, "x", 1, nullptr));
}

TEST_F(FileSysTest, WholeFileWriteFailuresAreNumberedAndKeepTheOldFile)
{
    Write("kept.txt", "old contents");
    struct Case {
        const char* name;
        FileFaultPoint point;
        // Zero means that no fault is injected; the missing folder then causes the failure by
        // itself.
        int errnoValue;
        std::string path;
        bool wide;
        std::vector<std::string> texts;
    };
    // The number in the final message depends on the stage and on the form of the name. When the
    // file cannot be created it is 7 for the ANSI call and 6 for the wide one; when writing fails
    // it is 1 and 3. A failing flush counts as a failed write and gives 1 too.
    const Case cases[] = {
        { "missing folder", FileFaultPoint::Open, 0, At("nofolder/x.txt"), false,
            { "Failed to open file (2)", "ansiFilename: " + At("nofolder/x.txt"), "Failed to write complete file (7)" } },
        { "missing folder, wide", FileFaultPoint::Open, 0, At("nofolder/x.txt"), true,
            { "utf8Filename: " + At("nofolder/x.txt"), "Failed to write complete file (6)" } },
        { "disk full", FileFaultPoint::Write, ENOSPC, At("kept.txt"), false,
            { "No space left on device.", "ansiFilename2: " + At("kept.txt"),
                "Failed to write complete file (1)" } },
        { "disk full, wide", FileFaultPoint::Write, ENOSPC, At("kept.txt"), true,
            { "No space left on device.", "Failed to write complete file (3)" } },
        { "flush fails", FileFaultPoint::Sync, EIO, At("kept.txt"), false, { "Failed to write complete file (1)" } },
    };
    for (const Case& c : cases) {
        Logger log;
        if (c.errnoValue)
            InjectFileFaultForTesting(c.point, c.errnoValue);
        // The result is kept in a variable so that the faults can be cleared before the checks,
        // which read files themselves.
        bool written;
        if (c.wide) {
            std::u16string wide = Utf8ToUtf16(c.path);
            written = FileSys::WriteWholeFileWide(wide.c_str(), "new", 3, &log);
        } else {
            written = FileSys::WriteWholeFileAnsi(c.path.c_str(), "new", 3, &log);
        }
        // A fault left pending would hit the next case or later file work, so it is cleared
        // whether or not the call used it.
        ClearFileFaultsForTesting();
        EXPECT_FALSE(written) << c.name;
        std::string text = LogText(log);
        for (const std::string& expected : c.texts)
            EXPECT_TRUE(Contains(text, expected)) << c.name << "\n" << text;
        // The old contents must survive a write that fails halfway, so they cannot have been
        // truncated in place beforehand.
        EXPECT_EQ(Read(At("kept.txt")), "old contents") << c.name;
    }
    // The one entry is kept.txt; the missing folder must not have been created either.
    EXPECT_EQ(CountEntriesIn(At()), 1u) << "no temporary file is left behind";
}

TEST_F(FileSysTest, TwoPartWriteFailuresNameTheBlock)
{
    struct Case {
        const void* first;
        DWORD firstCount;
        const char* text;
    };
    // The first write that reaches the disk fails: the first block, or the second when the first
    // is empty.
    const Case cases[] = {
        { "ab", 2, "Failed to write complete file (4)" },
        { nullptr, 0, "Failed to write complete file (5)" },
    };
    // With "ab" the fault hits the first block and gives (4). With a null block of 0 bytes no
    // first write takes place, so the same fault reaches "cd" and gives (5).
    for (const Case& c : cases) {
        Logger log;
        InjectFileFaultForTesting(FileFaultPoint::Write, ENOSPC);
        EXPECT_FALSE(FileSys::WriteFileTwoParts(At("two.txt").c_str(), c.first, c.firstCount, "cd", 2, &log));
        ClearFileFaultsForTesting();
        std::string text = LogText(log);
        EXPECT_TRUE(Contains(text, c.text)) << text;
        EXPECT_TRUE(Contains(text, "filename: " + At("two.txt"))) << text;
        // A failed write must not leave a partial file under the target name.
        EXPECT_FALSE(Exists(At("two.txt")));
    }
}

// ---- Unique names ----

TEST_F(FileSysTest, UniqueNamesFollowTheNameRule)
{
    TorvaneRand generator;
    struct Case {
        std::string directory;
        const char* base;
        std::string pattern;
    };
    const std::string dir = At();
    // The base is split at its last dot, and an underscore with four random characters goes
    // between the parts: "a.b.c" becomes "a.b_", four characters, then ".c". A base without a dot
    // gets ".tmp" and an empty base becomes "x". In ".profile" the part before the dot is empty,
    // so the name starts with the underscore. An empty folder still gives a leading slash.
    const Case cases[] = {
        { dir, "notes", dir + "/notes_[A-Z0-8]{4}\\.tmp" },
        { dir + "/", "report.xml", dir + "/report_[A-Z0-8]{4}\\.xml" },
        { dir, ".profile", dir + "/_[A-Z0-8]{4}\\.profile" },
        { dir, "", dir + "/x_[A-Z0-8]{4}\\.tmp" },
        { dir, "a.b.c", dir + "/a\\.b_[A-Z0-8]{4}\\.c" },
        { "", "", "/x_[A-Z0-8]{4}\\.tmp" },
    };
    for (const Case& c : cases) {
        XString base;
        XString folder;
        XString out;
        SetUtf8(base, c.base);
        SetUtf8(folder, c.directory);
        // The characters are random, so one matching name would prove little; fifty draws make a
        // stray character more likely to show up.
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(FileSys::MakeUniqueFileName(base, folder, out));
            EXPECT_TRUE(std::regex_match(std::string(out.GetUtf8()), std::regex(c.pattern))) << out.GetUtf8();
        }
        EXPECT_FALSE(Exists(out.GetUtf8())) << "the name is not created";
    }

    // The characters are A-Z and 0-8: 35 of them, never '9'.
    StringBuffer drawn;
    // If the 35 characters come up about evenly, each is expected some 570 times in 20000 draws,
    // so the checks for the end points '8', 'A' and 'Z' do not depend on luck.
    FileSys::AppendRandomChars(drawn, 20000);
    std::string text(drawn.GetText());
    EXPECT_EQ(text.find('9'), std::string::npos);
    EXPECT_NE(text.find('8'), std::string::npos);
    EXPECT_NE(text.find('A'), std::string::npos);
    EXPECT_NE(text.find('Z'), std::string::npos);
    // The allowed set has no '9', so this also catches lower-case letters and punctuation.
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"), std::string::npos);
}

TEST_F(FileSysTest, UniqueNameSkipsTakenNames)
{
    TorvaneRand generator;
    // A fixed tick makes the generator's seed, and so the first candidate, repeat.
    SetTickSourceForTesting([] { return ULONGLONG(4242); });
    XString base;
    XString folder;
    XString first;
    XString second;
    SetUtf8(base, "notes");
    SetUtf8(folder, At());
    // Nothing is created under the first name, so with the fixed tick the second call must return
    // it again. The rest of the test relies on that: without the repeat, a different name later
    // would not prove that a taken one was skipped.
    ASSERT_TRUE(FileSys::MakeUniqueFileName(base, folder, first));
    XString again;
    ASSERT_TRUE(FileSys::MakeUniqueFileName(base, folder, again));
    ASSERT_STREQ(again.GetUtf8(), first.GetUtf8());
    // Write expects a name relative to the scratch folder, so the folder and its slash are cut off
    // the full path.
    Write(std::string(first.GetUtf8()).substr(At().size() + 1), "taken");
    // The first candidate is still the same but now exists, so the function has to go on to
    // another one.
    ASSERT_TRUE(FileSys::MakeUniqueFileName(base, folder, second));
    EXPECT_STRNE(second.GetUtf8(), first.GetUtf8());
    EXPECT_FALSE(Exists(second.GetUtf8()));
}

TEST_F(FileSysTest, UniqueNameGivesUpWhereNothingCanBeExamined)
{
    // Every candidate below a link loop fails with an error that counts as "exists", as access
    // denied does in a folder that cannot be searched.
    MakeLink("loop", "loop");
    XString base;
    XString folder;
    XString out;
    SetUtf8(base, "tvz");
    SetUtf8(folder, At("loop"));
    // The old text shows that a failure clears the output, so a caller cannot mistake a stale name
    // for a new one.
    out.SetFromUtf8("stale");
    EXPECT_FALSE(FileSys::MakeUniqueFileName(base, folder, out));
    EXPECT_STREQ(out.GetUtf8(), "");

    // The variant that appends behaves differently on failure: the buffer keeps exactly the text
    // it had, with no partial name behind it.
    StringBuffer appended("kept:");
    EXPECT_FALSE(FileSys::UniqueFileNameInDir("tvz", At("loop").c_str(), appended));
    EXPECT_STREQ(appended.GetText(), "kept:");
}

TEST_F(FileSysTest, UniqueNameVariants)
{
    // The text already in the buffer ends in a backslash, and so does the folder. The result holds
    // none, so the conversion to slashes covers the earlier text as well as the part appended.
    // Nothing here creates "sub", so a name can be made for a folder that does not exist yet.
    StringBuffer appended("pre\\");
    ASSERT_TRUE(FileSys::UniqueFileNameInDir("notes", (At() + "\\sub\\").c_str(), appended));
    std::string text(appended.GetText());
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    EXPECT_TRUE(std::regex_match(text, std::regex("pre/" + At() + "/sub/notes_[A-Z0-8]{4}\\.tmp"))) << text;

    XString folder;
    XString base;
    XString out;
    SetUtf8(folder, At());
    SetUtf8(base, "tvz");
    // The folder comes first here, while MakeUniqueFileName takes the base first. Both are
    // XString, so the compiler would not notice them swapped.
    ASSERT_TRUE(FileSys::MakeUniqueFileNameInDir(folder, base, out));
    EXPECT_TRUE(std::regex_match(std::string(out.GetUtf8()), std::regex(At() + "/tvz_[A-Z0-8]{4}\\.tmp")));

    XString temp;
    FileSys::GetTempDir(temp);
    ASSERT_TRUE(FileSys::MakeUniqueTempFileName(base, out));
    // rfind with position 0 can match at the very start alone, which makes this a test that the
    // name begins with the temporary folder.
    EXPECT_EQ(std::string(out.GetUtf8()).rfind(temp.GetUtf8(), 0), 0u);
    StringBuffer tempName;
    ASSERT_TRUE(FileSys::UniqueTempFileName("tvz", tempName));
    EXPECT_EQ(std::string(tempName.GetText()).rfind(temp.GetUtf8(), 0), 0u);
}

// ---- The whole road with names beyond ASCII ----

TEST_F(FileSysTest, NestedFoldersWithAccentsAndAstralCharactersEndToEnd)
{
    // "Café" / "日本" / "𝄞 música": the last one holds a character beyond U+FFFF.
    const std::string nested = "Caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9D\x84\x9E m\xC3\xBAsica";
    // The UTF-8 page can hold these names in 8 bits; page 1252 has the accented letters but
    // neither the Japanese nor the astral character. The results must be the same under both. Each
    // run gets its own root folder, so the second cannot succeed on files left by the first.
    for (UINT codePage : { CP_UTF8, UINT(1252) }) {
        SetAnsiCodePageForTesting(codePage);
        const std::string root = At("cp" + std::to_string(codePage));
        const std::string folder = root + "/" + nested;
        ASSERT_TRUE(EnsureDirectoryTree(folder.c_str(), nullptr)) << codePage;
        ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::path(folder))) << codePage;

        const std::string page = folder + "/index.htm";
        ASSERT_TRUE(FileSys::WriteWholeFileUtf8(page.c_str(), "<html/>", 7, nullptr)) << codePage;
        // This second file is a decoy for the search below: the pattern "*.htm" must not also
        // match the longer extension ".html".
        ASSERT_TRUE(FileSys::WriteWholeFileUtf8((folder + "/index.html").c_str(), "<html></html>", 13, nullptr));
        EXPECT_TRUE(FileSys::FileExistsUtf8(page.c_str(), nullptr)) << codePage;
        bool ok = false;
        EXPECT_EQ(FileSys::GetFileSize64Utf8(page.c_str(), nullptr, &ok), 7) << codePage;
        EXPECT_TRUE(ok);

        FileList list;
        XString base;
        XString pattern;
        SetUtf8(base, root);
        SetUtf8(pattern, "*.htm");
        // The folder, the pattern and the recursion flag are set before Build, which collects the
        // entries that the loop then walks.
        list.SetBaseDir(base);
        list.SetPattern(pattern);
        list.SetRecurse(true);
        ASSERT_TRUE(list.Build());
        std::vector<std::string> found;
        for (list.Reset(); list.HasCurrent(); list.Next()) {
            // A recursive list can hold folders as well as files, so folders are left out before
            // comparing.
            if (!list.IsDirectory())
                found.push_back(list.GetRelativePath());
        }
        // Exactly one file may be found, and its path is relative to the base folder, with the
        // three nested names unchanged.
        EXPECT_EQ(found, std::vector<std::string> { nested + "/index.htm" }) << codePage;

        XString from;
        XString to;
        SetUtf8(from, page);
        // The new name begins with an accented letter, so the move handles non-ASCII text in the
        // file name as well as in the folders.
        SetUtf8(to, folder + "/\xC3\xADndice.htm");
        ASSERT_TRUE(FileSys::MoveFile(from, to, nullptr)) << codePage;
        EXPECT_FALSE(FileSys::FileExistsUtf8(page.c_str(), nullptr));
        EXPECT_TRUE(FileSys::DeleteFileUtf8(to.GetUtf8(), nullptr)) << codePage;
        EXPECT_FALSE(FileSys::FileExistsUtf8(to.GetUtf8(), nullptr));
        // The decoy must still be there after its neighbour has been moved and deleted.
        EXPECT_TRUE(FileSys::FileExistsUtf8((folder + "/index.html").c_str(), nullptr));
    }
}
