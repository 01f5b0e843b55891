#include "platform/base/Directory.h"

#include "FileTestSupport.h"
#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"
#include "platform/testmain/FailingListingShim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <functional>
#include <vector>

namespace {

class DirectoryTest : public ScratchFolderTest {
protected:
    // Every name a search returns, in order; empty when it cannot start.
    std::vector<std::string> Search(const std::string& relativePattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data {};
        HANDLE search = FindFirstFileA(At(relativePattern).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(data.cFileName);
        while (FindNextFileA(search, &data));
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(search));
        return names;
    }

    static std::vector<std::string> WithoutDots(std::vector<std::string> names)
    {
        std::erase_if(names, [](const std::string& name) { return name == "." || name == ".."; });
        return names;
    }
};

TEST(FileNamePattern, FollowsThePlatformWildcardRules)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        { "index.htm", "*.htm", true },
        { "index.html", "*.htm", false },
        { "INDEX.HTM", "*.htm", true },
        { "README", "*.*", true },
        { "a.b.c", "*.*", true },
        { "anything", "*", true },
        { ".profile", "*", true },
        { "abc", "a?c", true },
        { "ac", "a?c", false },
        { "abbc", "a?c", false },
        { "x", "?", true },
        { "xy", "?", false },
        { "data.txt", "data.t?t", true },
        { "report", "report.*", true },
        { "report.doc", "report.*", true },
        { "reportx", "report.*", false },
        { "photo.jpeg", "*.jp*g", true },
        { "a.jpg", "*.jp", false },
        { "mississippi", "m*iss*ppi", true },
        { "mississippi", "*sip*", true },
        { "mississippi", "*sup*", false },
        { "x", "", false },
        // '?' takes one character, however many bytes it has in UTF-8.
        { "\xC3\xA9.txt", "?.txt", true },
        { "\xF0\x9F\x8C\x84.txt", "?.txt", true },
        // Letters beyond ASCII match without case too.
        { "\xC3\x89T\xC3\x89.JPG", "\xC3\xA9t\xC3\xA9.jpg", true },
        { "\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80", true },
        { "\xC3\xA9", "e", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFileNamePattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST_F(DirectoryTest, PatternSearchKeepsExactExtensions)
{
    for (const char* name : { "index.htm", "index.html", "notes", "photo.JPG", "photo.jpeg" })
        WriteText(At(name), "x");
    EXPECT_EQ(WithoutDots(Search("*.htm")), std::vector<std::string>({ "index.htm" }));
    EXPECT_EQ(WithoutDots(Search("*.jpg")), std::vector<std::string>({ "photo.JPG" }));
    EXPECT_EQ(WithoutDots(Search("*.*")).size(), 5u);
    EXPECT_EQ(WithoutDots(Search("not?s")), std::vector<std::string>({ "notes" }));
}

// Linux names may hold '*' and '?': a search's wildcards take them like any other character, at
// the start of a name, inside it or as all of it.
TEST_F(DirectoryTest, PatternSearchTakesNamesHoldingWildcardCharacters)
{
    for (const char* name : { "*a.jpg", "x.*y.jpg", "*", "?", "a?b.jpg", "a*b*c", "plain.jpg", "*.txt" })
        WriteText(At(name), "x");
    MakeFolder(At("*dir"));
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "*", { "*", "*.txt", "*a.jpg", "*dir", "?", "a*b*c", "a?b.jpg", "plain.jpg", "x.*y.jpg" } },
        { "*.*", { "*", "*.txt", "*a.jpg", "*dir", "?", "a*b*c", "a?b.jpg", "plain.jpg", "x.*y.jpg" } },
        { "*.jpg", { "*a.jpg", "a?b.jpg", "plain.jpg", "x.*y.jpg" } },
        { "*a*", { "*a.jpg", "a*b*c", "a?b.jpg", "plain.jpg" } },
        { "a*b*c", { "a*b*c" } },
        { "?", { "*", "?" } },
        { "a?b.*", { "a?b.jpg" } },
        { "x.*", { "x.*y.jpg" } },
        { "*d?r", { "*dir" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutDots(Search(c.pattern)), c.names) << c.pattern;
}

TEST_F(DirectoryTest, ListingIsSortedWithoutCaseThenByBytesAfterTheDots)
{
    for (const char* name : { "b.txt", "a.txt", "A.txt", "C.txt", "_x", "10", "9", ".hidden" })
        WriteText(At(name), "x");
    MakeFolder(At("Bfolder"));
    EXPECT_EQ(Search("*"),
        std::vector<std::string>(
            { ".", "..", ".hidden", "10", "9", "A.txt", "a.txt", "b.txt", "Bfolder", "C.txt", "_x" }));

    WIN32_FIND_DATAW data {};
    HANDLE search = FindFirstFileW(Utf8ToUtf16(At("*")).c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u".");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(FindNextFileW(search, &data));
    EXPECT_EQ(std::u16string(data.cFileName), u"..");
    ASSERT_TRUE(FindNextFileW(search, &data));
    EXPECT_EQ(std::u16string(data.cFileName), u".hidden");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search));
}

TEST_F(DirectoryTest, ComparisonOrdersWithoutCaseFirst)
{
    EXPECT_LT(CompareFileNamesForListing("apple", "Banana"), 0);
    EXPECT_LT(CompareFileNamesForListing("A", "a"), 0);
    EXPECT_EQ(CompareFileNamesForListing("same", "same"), 0);
    EXPECT_LT(CompareFileNamesForListing("\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9s"), 0);
}

TEST_F(DirectoryTest, SymbolicLinkLoopIsListedButNotDescended)
{
    MakeFolder(At("tree"));
    MakeFolder(At("tree/sub"));
    WriteText(At("tree/sub/leaf.txt"), "x");
    ASSERT_EQ(::symlink("..", At("tree/sub/loop").c_str()), 0);

    WIN32_FIND_DATAA data {};
    HANDLE search = FindFirstFileA(At("tree/sub/loop").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(data.dwReserved0, IO_REPARSE_TAG_SYMLINK);
    EXPECT_FALSE(IsDirectoryToDescend(data.dwFileAttributes));
    FindClose(search);

    // A walk that enters only what IsDirectoryToDescend allows ends, and sees each file once.
    std::vector<std::string> seen;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        WIN32_FIND_DATAA entry {};
        HANDLE walkSearch = FindFirstFileA((folder + "/*").c_str(), &entry);
        ASSERT_NE(walkSearch, INVALID_HANDLE_VALUE);
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            seen.push_back(folder.substr(At().size()) + "/" + name);
            if (IsDirectoryToDescend(entry.dwFileAttributes))
                walk(folder + "/" + name);
        } while (FindNextFileA(walkSearch, &entry));
        FindClose(walkSearch);
    };
    walk(At());
    EXPECT_EQ(seen, std::vector<std::string>({ "/tree", "/tree/sub", "/tree/sub/leaf.txt", "/tree/sub/loop" }));
}

// Names that are not UTF-8 (from older systems and archives) are listed by the wide search as
// names that open, tell their facts and remove again under the same name.
TEST_F(DirectoryTest, NamesThatAreNotUtf8AreListedAsNamesThatOpen)
{
    const std::vector<std::string> names { "caf\xE9.jpg", "\x93\xFA\x96\x7B.png", "ok.jpg" };
    MakeFolder(At("pics"));
    for (const std::string& name : names)
        WriteText(At("pics/" + name), name);
    std::vector<std::u16string> listed;
    WIN32_FIND_DATAW data {};
    HANDLE search = FindFirstFileW(Utf8ToUtf16(At("pics/*.*")).c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        if (data.cFileName != std::u16string_view(u".") && data.cFileName != std::u16string_view(u".."))
            listed.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    ASSERT_EQ(listed.size(), names.size());
    for (const std::u16string& name : listed) {
        const std::u16string path = Utf8ToUtf16(At("pics/")) + name;
        SCOPED_TRACE(Utf16ToUtf8(name));
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        char bytes[64] = {};
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(file, bytes, sizeof bytes, &got, nullptr));
        CloseHandle(file);
        EXPECT_EQ(std::string(bytes, got), Utf16ToUtf8(name)) << "the file of that very name";
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(DeleteFileW(path.c_str()));
    }
    EXPECT_TRUE(WithoutDots(Search("pics/*")).empty());
}

TEST_F(DirectoryTest, SearchFailuresReportWhy)
{
    WriteText(At("file.txt"), "x");
    MakeFolder(At("locked"));
    struct Case {
        const char* relativePattern;
        DWORD expected;
    };
    const Case cases[] = {
        { "*.xyz", ERROR_FILE_NOT_FOUND },
        { "missing/*", ERROR_PATH_NOT_FOUND },
        { "file.txt/*", ERROR_PATH_NOT_FOUND },
        { "missing.txt", ERROR_FILE_NOT_FOUND },
        { "locked/", ERROR_FILE_NOT_FOUND },
        // Names without wildcards follow the file system's case rules.
        { "FILE.TXT", ERROR_FILE_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relativePattern);
        WIN32_FIND_DATAA data {};
        EXPECT_EQ(FindFirstFileA(At(c.relativePattern).c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.expected);
    }
    EXPECT_EQ(Search("file.txt"), std::vector<std::string>({ "file.txt" }));
    // The superuser reads any folder: the injected failure stands in for it there.
    InjectFileFaultForTesting(FileFaultPoint::Open, EACCES);
    WIN32_FIND_DATAA injected {};
    EXPECT_EQ(FindFirstFileA(At("locked/*").c_str(), &injected), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    if (!RunningAsRoot()) {
        ::chmod(At("locked").c_str(), 0);
        WIN32_FIND_DATAA data {};
        EXPECT_EQ(FindFirstFileA(At("locked/*").c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
}

// A listing that breaks off (a read error part-way, as over a dropped network mount, or before
// its first entry) is no folder of fewer files: the search fails with the system's reason, whatever
// its pattern, and a folder beside it still lists whole, as does an empty one and one of thousands.
// The test runs again in a child of the test program into which a shim is preloaded that fails the
// listing of the folder "broken".
TEST_F(DirectoryTest, AListingThatBreaksOffFailsTheSearch)
{
    if (!std::getenv("EIO_FOLDER")) {
        const std::string shim = testmain::BuildFailingListingShim(At());
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { "EIO_FOLDER=broken" }));
        return;
    }
    MakeFolder(At("broken"));
    MakeFolder(At("whole"));
    MakeFolder(At("empty"));
    MakeFolder(At("many"));
    std::vector<std::string> names;
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg", "d.txt", "e.jpg" }) {
        WriteText(At("broken/") + name, name);
        WriteText(At("whole/") + name, name);
        names.push_back(name);
    }
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i) {
        char name[24];  // room for any int: GCC 12 at -O1 cannot bound i here
        std::snprintf(name, sizeof name, "f%05d.jpg", i);
        WriteText(At("many/") + name, "x");
        many.push_back(name);
    }
    for (const char* listed : { "0", "2", "5" }) {
        SCOPED_TRACE(std::string("entries before the error: ") + listed);
        ::setenv("EIO_LISTED", listed, 1);
        for (const char* pattern : { "broken/*", "broken/*.jpg", "broken/*.*" }) {
            SCOPED_TRACE(pattern);
            WIN32_FIND_DATAA data {};
            SetLastError(0);
            EXPECT_EQ(FindFirstFileA(At(pattern).c_str(), &data), INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
            EXPECT_EQ(GetLastErrnoValue(), EIO);
        }
        EXPECT_EQ(WithoutDots(Search("whole/*")), names);
        EXPECT_EQ(WithoutDots(Search("empty/*")), std::vector<std::string> {});
        EXPECT_EQ(WithoutDots(Search("many/*")), many);
    }
    ::unsetenv("EIO_FOLDER");
    EXPECT_EQ(WithoutDots(Search("broken/*")), names);
}

// A folder whose names can be read but that cannot be searched (mode 0644, a plain user's slip
// of `chmod -R 644`), or in which a look at an entry fails with a read error, is no empty folder:
// the search fails with why, whatever its pattern, an empty folder that cannot be searched too.
// An entry that cannot be looked at for its own sake, in a folder that can be searched, is its own
// matter and the folder's other names are listed: a link that leads nowhere and a link loop (listed
// as links), another user's mount point (a look refused there: left out, as before). The injected
// looks run again in a child of the test program into which a shim is preloaded.
TEST_F(DirectoryTest, AFolderThatCannotBeSearchedIsNoEmptyOne)
{
    MakeFolder(At("photos"));
    MakeFolder(At("empty"));
    for (const char* name : { "a.jpg", "b.jpg", "c.txt" })
        WriteText(At("photos/") + name, name);
    ASSERT_EQ(::symlink("nowhere", At("photos/lost.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("loop.jpg", At("photos/loop.jpg").c_str()), 0);
    const std::vector<std::string> all { "a.jpg", "b.jpg", "c.txt", "loop.jpg", "lost.jpg" };
    const auto failsWith = [this](const char* pattern, DWORD error, int errnoValue) {
        SCOPED_TRACE(pattern);
        WIN32_FIND_DATAA data {};
        SetLastError(0);
        const HANDLE search = FindFirstFileA(At(pattern).c_str(), &data);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), error);
        EXPECT_EQ(GetLastErrnoValue(), errnoValue);
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
    };
    if (!std::getenv("LOOK_FAILS")) {
        EXPECT_EQ(WithoutDots(Search("photos/*")), all);
        // The superuser searches any folder.
        if (!RunningAsRoot()) {
            ::chmod(At("photos").c_str(), 0644);
            ::chmod(At("empty").c_str(), 0644);
            for (const char* pattern : { "photos/*", "photos/*.jpg", "photos/*.*", "empty/*" })
                failsWith(pattern, ERROR_ACCESS_DENIED, EACCES);
            ::chmod(At("photos").c_str(), 0755);
            ::chmod(At("empty").c_str(), 0755);
        }
        const std::string shim = testmain::BuildFailingListingShim(At());
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { "LOOK_FAILS=b.jpg" }));
        EXPECT_TRUE(testmain::PassesInChild(shim, { "LOOK_FAILS=b.jpg", "LOOK_ERRNO=" + std::to_string(EACCES) }));
        return;
    }
    if (!std::getenv("LOOK_ERRNO")) {
        for (const char* pattern : { "photos/*", "photos/*.jpg", "photos/b*" })
            failsWith(pattern, ERROR_GEN_FAILURE, EIO);
    } else {
        EXPECT_EQ(WithoutDots(Search("photos/*")), (std::vector<std::string> { "a.jpg", "c.txt", "loop.jpg", "lost.jpg" }));
    }
    EXPECT_EQ(WithoutDots(Search("empty/*")), std::vector<std::string> {});
}

TEST_F(DirectoryTest, CreateAndRemoveFolders)
{
    WriteText(At("file.txt"), "x");
    EXPECT_TRUE(CreateDirectoryA(At("made").c_str(), nullptr));
    EXPECT_EQ(GetFileAttributesA(At("made").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CreateDirectoryA(At("made").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA(At("file.txt").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(Utf8ToUtf16(At("no/such")).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WriteText(At("made/inside.txt"), "x");
    EXPECT_FALSE(RemoveDirectoryA(At("made").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryA(At("file.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(RemoveDirectoryA(At("gone").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(::symlink("made", At("alias").c_str()), 0);
    EXPECT_TRUE(RemoveDirectoryA(At("alias").c_str()));
    EXPECT_FALSE(Exists(At("alias")));
    EXPECT_TRUE(Exists(At("made/inside.txt")));

    ::unlink(At("made/inside.txt").c_str());
    EXPECT_TRUE(RemoveDirectoryW(Utf8ToUtf16(At("made")).c_str()));
    EXPECT_FALSE(Exists(At("made")));
}

TEST_F(DirectoryTest, CurrentFolderFollowsTheBufferRules)
{
    WriteText(At("file.txt"), "x");
    ASSERT_TRUE(SetCurrentDirectoryA(At().c_str()));
    const std::string expected = At();
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), expected.size() + 1);
    std::string small(expected.size(), '#');
    EXPECT_EQ(GetCurrentDirectoryA(DWORD(small.size()), small.data()), expected.size() + 1);
    EXPECT_EQ(small, std::string(expected.size(), '#'));
    std::string exact(expected.size() + 1, '#');
    EXPECT_EQ(GetCurrentDirectoryA(DWORD(exact.size()), exact.data()), expected.size());
    EXPECT_EQ(exact.c_str(), expected);
    WCHAR wide[4096];
    EXPECT_EQ(GetCurrentDirectoryW(4096, wide), Utf8ToUtf16(expected).size());
    EXPECT_EQ(std::u16string(wide), Utf8ToUtf16(expected));

    // Relative paths now resolve against the new folder.
    EXPECT_EQ(GetFileAttributesA("file.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(SetCurrentDirectoryA("file.txt"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(SetCurrentDirectoryW(u"missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}
