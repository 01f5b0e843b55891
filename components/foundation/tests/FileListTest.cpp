/*
 * Builds folder trees in a scratch folder and checks how they are listed, walked and measured.
 * Most tests go through Walk, which sets up a FileList, builds it and turns its entries into
 * relative paths, so one expected vector covers content, order and folder flags. Others call the
 * one-folder lists directly or through ClsFileList, and the last group adds up tree sizes with
 * ClsFileAccess. Faults, link loops, deleted folders, a false clock and named pipes stand in for
 * conditions that rarely occur by themselves.
 */
#include "components/foundation/FileList.h"

#include "components/foundation/ClsFileAccess.h"
#include "components/foundation/ClsFileList.h"
#include "components/foundation/ClsStringArray.h"
#include "components/foundation/ExtPtrArray.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/ProgressEvent.h"
#include "platform/base/LastError.h"
#include "FileTestSupport.h"

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <filesystem>
#include <unistd.h>
#include <vector>

using torvane::StringBuffer;

namespace {

// Copies the texts and then empties the array, so a test can pass the same array to the next
// listing. The elements must be StringBuffer objects, since the cast relies on it.
std::vector<std::string> Strings(ExtPtrArray& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.GetCount(); ++i)
        out.emplace_back(array.GetAtAs<StringBuffer>(i)->GetText());
    array.DeleteAll();
    return out;
}

// Takes ownership of the array and frees it on return, so the result of a ClsFileList call can be
// passed straight in. The pointer must not be null.
std::vector<std::string> Strings(ClsStringArray* array)
{
    std::unique_ptr<ClsStringArray> owned(array);
    std::vector<std::string> out;
    for (int i = 0; i < owned->GetCount(); ++i)
        out.emplace_back(owned->GetString(i));
    return out;
}

// Event that asks to stop at its n-th heartbeat (never for 0) and counts them.
class HeartbeatStopper : public ProgressEvent {
public:
    explicit HeartbeatStopper(int stopAt)
        : m_stopAt(stopAt)
    {
    }
    void OnHeartbeat(int, bool* abort) override
    {
        // Counted before the comparison, so the first heartbeat is number 1 and a stop value of 0
        // never matches.
        ++m_heartbeats;
        *abort = m_heartbeats == m_stopAt;
    }
    int m_stopAt;
    int m_heartbeats = 0;
};

} // namespace

// Serves the tree size tests as well, through the alias DirTreeSizeTest further down.
class FileListTest : public FileScratchTest {
protected:
    // Builds a list over the scratch folder and returns "relative path" entries, folders marked
    // with a trailing '/'.
    std::vector<std::string> Walk(const char* pattern, bool recurse, FileList* configured = nullptr)
    {
        // A list passed in keeps its other settings, such as exclusions, but its base folder,
        // pattern and recursion are overwritten. It isn't cleared either, so entries of an earlier
        // build appear in the result again.
        FileList own;
        FileList& list = configured ? *configured : own;
        XString base;
        XString text;
        SetUtf8(base, At());
        SetUtf8(text, pattern);
        list.SetBaseDir(base);
        list.SetPattern(text);
        list.SetRecurse(recurse);
        // ASSERT can't be used in a function that returns a value. After a failed build the walk
        // still returns whatever the list holds.
        EXPECT_TRUE(list.Build());
        std::vector<std::string> out;
        // The loop leaves the list past its last entry, so callers must call Reset before they
        // read from it.
        for (list.Reset(); list.HasCurrent(); list.Next())
            out.push_back(std::string(list.GetRelativePath()) + (list.IsDirectory() ? "/" : ""));
        return out;
    }
};

TEST_F(FileListTest, GetFilesListsOneFolderSortedByBytes)
{
    Write("b.txt", "bb");
    Write("A.txt", "a");
    Write("B.txt", "b");
    MakeFolder("c");
    Write("c/inner.txt", "");
    FileList list;
    ExtPtrArray paths;
    ASSERT_TRUE(list.GetFilesUtf8(At().c_str(), "*", paths));
    // In byte order 'A' is 0x41, 'B' 0x42 and 'b' 0x62, so B.txt comes before b.txt. The file
    // inside the subfolder isn't listed.
    EXPECT_EQ(Strings(paths), (std::vector<std::string> { At("A.txt"), At("B.txt"), At("b.txt") }));
    ASSERT_TRUE(list.GetDirectoriesUtf8(At().c_str(), "*", paths));
    EXPECT_EQ(Strings(paths), (std::vector<std::string> { At("c") }));

    // The byte order puts upper case before lower case, and '/' after a name's shorter prefix.
    StringBuffer upper("B");
    StringBuffer lower("a");
    // 'B' is 0x42 and 'a' is 0x61. An order that ignored case would give the opposite result.
    EXPECT_LT(FileList::ComparePathBuffers(upper, lower), 0);
}

// Matching ignores case, but the extension must fit as a whole: "*.htm" takes INDEX2.HTM and
// leaves index.html and page.htmx.
TEST_F(FileListTest, ExtensionFilterKeepsOnlyTheExactExtension)
{
    for (const char* name : { "index.htm", "INDEX2.HTM", "index.html", "page.htmx", "noext", "data.txt", "data.tmt",
             "report", "report.doc" })
        Write(name, "x");
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // "report.*" also takes a name without any extension, and an empty pattern works like "*". The
    // order here ignores case, unlike that of GetFilesUtf8: index.htm stands before INDEX2.HTM
    // because '.' sorts before '2'.
    const Case cases[] = {
        { "*.htm", { "index.htm", "INDEX2.HTM" } },
        { "data.t?t", { "data.tmt", "data.txt" } },
        { "report.*", { "report", "report.doc" } },
        { "*", { "data.tmt", "data.txt", "index.htm", "index.html", "INDEX2.HTM", "noext", "page.htmx", "report",
                   "report.doc" } },
        { "", { "data.tmt", "data.txt", "index.htm", "index.html", "INDEX2.HTM", "noext", "page.htmx", "report",
                  "report.doc" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.pattern, false), c.expected) << c.pattern;
}

TEST_F(FileListTest, RecursiveWalkIsBreadthFirst)
{
    Write("f1", "1");
    MakeFolder("a");
    MakeFolder("b");
    Write("a/a1", "22");
    MakeFolder("a/aa");
    Write("a/aa/deep", "333");
    Write("b/b1", "4444");
    // A level is finished before the next one begins, and within a folder the files come before
    // the subfolders. So f1 leads, b/b1 follows the content of a, and a/aa/deep comes last.
    EXPECT_EQ(Walk("*", true), (std::vector<std::string> { "f1", "a/", "b/", "a/a1", "a/aa/", "b/b1", "a/aa/deep" }));

    FileList list;
    Walk("*", true, &list);
    list.Reset();
    EXPECT_STREQ(list.GetName(), "f1");
    EXPECT_STREQ(list.GetFullPath(), At("f1").c_str());
    EXPECT_EQ(list.GetSize(), 1u);
    while (list.HasCurrent() && std::string(list.GetName()) != "deep")
        list.Next();
    ASSERT_TRUE(list.HasCurrent());
    EXPECT_EQ(list.GetSize(), 3u);
    // "deep" is the last entry. Next returns false when it steps off the end, and from there the
    // accessors give null, false or 0.
    EXPECT_FALSE(list.Next());
    EXPECT_EQ(list.GetName(), nullptr);
    EXPECT_EQ(list.GetFullPath(), nullptr);
    EXPECT_EQ(list.GetRelativePath(), nullptr);
    EXPECT_FALSE(list.IsDirectory());
    EXPECT_EQ(list.GetSize(), 0u);

    // A second build appends; Clear empties.
    Walk("*", true, &list);
    size_t count = 0;
    for (list.Reset(); list.HasCurrent(); list.Next())
        ++count;
    // The tree has seven entries and was built twice into the same list.
    EXPECT_EQ(count, 14u);
    list.Clear();
    list.Reset();
    EXPECT_FALSE(list.HasCurrent());
}

// Blanks at the ends of a folder's name are part of it: such folders are walked, and one can be the
// base folder itself.
TEST_F(FileListTest, NamesBeginningOrEndingWithABlankAreWalked)
{
    for (const char* folder : { " lead", "Holiday ", "Holiday / c " })
        MakeFolder(folder);
    Write(" lead/a", "1");
    Write("Holiday /b", "22");
    Write("Holiday / c /d", "333");
    // A blank is 0x20 and sorts before 'H', so " lead" comes first.
    EXPECT_EQ(Walk("*", true),
        (std::vector<std::string> { " lead/", "Holiday /", " lead/a", "Holiday /b", "Holiday / c /", "Holiday / c /d" }));

    FileList list;
    XString base;
    SetUtf8(base, At("Holiday "));
    list.SetBaseDir(base);
    list.SetRecurse(true);
    ASSERT_TRUE(list.Build());
    std::vector<std::string> found;
    for (list.Reset(); list.HasCurrent(); list.Next()) {
        found.push_back(list.GetRelativePath());
        // If a blank were trimmed on the way, the full path would name something that doesn't
        // exist.
        EXPECT_TRUE(Exists(list.GetFullPath())) << list.GetFullPath();
    }
    EXPECT_EQ(found, (std::vector<std::string> { "b", " c ", " c /d" }));
}

// No name starts with a drive here: a folder whose second character is ':' is walked as it is named,
// never read as a drive that would lead into another folder or nowhere.
TEST_F(FileListTest, FoldersWithAColonInTheirNamesAreWalked)
{
    // Folder "1" is there to be entered by mistake: with "1:" taken for a drive, "1:1" would
    // shrink to "1", and the walk would find "one" there instead of "ratio".
    for (const char* folder : { "1", "1:1", "4:3", "A:team" })
        MakeFolder(folder);
    Write("1/one", "1");
    Write("1:1/ratio", "22");
    Write("4:3/wide", "333");
    Write("A:team/x:y", "4444");
    EXPECT_EQ(Walk("*", true),
        (std::vector<std::string> { "1/", "1:1/", "4:3/", "A:team/", "1/one", "1:1/ratio", "4:3/wide", "A:team/x:y" }));
}

TEST_F(FileListTest, PatternDecidesWhatIsListedNotWhatIsWalked)
{
    MakeFolder("photos");
    Write("photos/p.jpg", "");
    MakeFolder("album.jpg");
    Write("album.jpg/q.jpg", "");
    Write("album.jpg/notes.txt", "");
    // "photos" doesn't match and is missing from the list, yet its p.jpg is found. "album.jpg"
    // matches as a folder and is listed itself.
    EXPECT_EQ(Walk("*.jpg", true), (std::vector<std::string> { "album.jpg/", "album.jpg/q.jpg", "photos/p.jpg" }));
}

TEST_F(FileListTest, HiddenFoldersAreWalkedWhenHiddenEntriesAreLeftOut)
{
    MakeFolder(".hidden");
    Write(".hidden/shown.txt", "");
    Write(".h.txt", "");
    Write("v.txt", "");
    FileList list;
    list.SetIncludeHidden(false);
    // A leading dot makes an entry hidden. Leaving hidden entries out drops .h.txt and the
    // folder's own entry, but shown.txt stays because only its own name counts.
    EXPECT_EQ(Walk("*", true, &list), (std::vector<std::string> { "v.txt", ".hidden/shown.txt" }));
    FileList all;
    EXPECT_EQ(Walk("*", true, &all), (std::vector<std::string> { ".h.txt", "v.txt", ".hidden/", ".hidden/shown.txt" }));
}

TEST_F(FileListTest, AttributeRules)
{
    Write("file.txt", "");
    MakeFolder("sub");
    FileList archiveOnly;
    archiveOnly.SetArchiveOnly(true);
    EXPECT_EQ(Walk("*", true, &archiveOnly), (std::vector<std::string> { "file.txt" }))
        << "folders carry no archive attribute";
    FileList noSystem;
    noSystem.SetIncludeSystem(false);
    // Neither entry counts as a system entry, so this setting removes nothing here.
    EXPECT_EQ(Walk("*", true, &noSystem), (std::vector<std::string> { "file.txt", "sub/" }));
}

TEST_F(FileListTest, ExcludedFolderNamesIgnoreCaseAtAnyDepth)
{
    MakeFolder("keep");
    MakeFolder("keep/TEMP");
    Write("keep/TEMP/lost.txt", "");
    MakeFolder("temp");
    Write("temp/lost.txt", "");
    Write("keep/k.txt", "");
    // The array and the name in it belong to the test, which frees them at the end. The list is
    // only given a pointer to the array.
    ExtPtrArray excluded;
    auto* name = new XString;
    name->SetFromUtf8("Temp");
    excluded.Append(name);
    FileList list;
    list.SetExcludedDirs(&excluded);
    // "Temp" matches both "temp" at the top and "TEMP" one level down. An excluded folder is
    // neither listed nor entered.
    EXPECT_EQ(Walk("*", true, &list), (std::vector<std::string> { "keep/", "keep/k.txt" }));
    // Taking the exclusion away isn't enough: without Clear the two entries from the first walk
    // would be counted again, and the size below would be 8 instead of 6.
    list.SetExcludedDirs(nullptr);
    list.Clear();
    EXPECT_EQ(Walk("*", true, &list).size(), 6u);
    excluded.DeleteAll();
}

TEST_F(FileListTest, WithoutABaseFolderTheWalkStartsInTheCurrentFolder)
{
    Write("here.txt", "");
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // list is examined.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(At());
    FileList list;
    XString pattern;
    SetUtf8(pattern, "*.txt");
    list.SetPattern(pattern);
    // EXPECT rather than ASSERT, because a return at this point would skip the line that restores
    // the current folder.
    EXPECT_TRUE(list.Build());
    std::filesystem::current_path(previous);
    list.Reset();
    ASSERT_TRUE(list.HasCurrent());
    // The entry holds the full path taken during the build, so it still fits after the current
    // folder has changed back.
    EXPECT_STREQ(list.GetFullPath(), At("here.txt").c_str());
    EXPECT_STREQ(list.GetRelativePath(), At("here.txt").c_str()) << "no base folder set: the full path";
}

TEST_F(FileListTest, MissingBaseFolderListsNothing)
{
    FileList list;
    XString base;
    SetUtf8(base, At("missing"));
    list.SetBaseDir(base);
    list.SetRecurse(true);
    // A missing base folder isn't an error for Build, so its result doesn't tell a missing folder
    // from an empty one.
    EXPECT_TRUE(list.Build());
    list.Reset();
    EXPECT_FALSE(list.HasCurrent());
}

TEST_F(FileListTest, LinkLoopsAreListedButNotEntered)
{
    MakeFolder("a");
    Write("a/file.txt", "");
    MakeLink("..", "a/up");
    MakeLink(At("a"), "a/self");
    // "up" leads back to the scratch folder and "self" to its own parent, so entering either would
    // never end. Both still appear, marked as folders.
    EXPECT_EQ(Walk("*", true), (std::vector<std::string> { "a/", "a/file.txt", "a/self/", "a/up/" }));
}

// A subfolder that cannot be listed does not end the walk, and is kept aside as one the walk could
// not list, so that no caller takes the walk for whole.
TEST_F(FileListTest, AnUnreadableSubfolderDoesNotEndTheWalk)
{
    for (const char* folder : { "a", "b", "c" }) {
        MakeFolder(folder);
        Write(std::string(folder) + "/" + folder + ".txt", "");
        MakeFolder(std::string(folder) + "/inner");
        Write(std::string(folder) + "/inner/" + folder + "2.txt", "");
    }
    struct Case {
        const char* name;
        std::string failingSearch;
        std::vector<std::string> expected;
    };
    // Each folder is searched twice, with "*" for subfolders and with the pattern for files. If
    // the first search fails in b, only b/inner/b2.txt is lost; if the second fails, only b/b.txt
    // is.
    const Case cases[] = {
        { "subfolder search of b", At("b/*"),
            { "a/a.txt", "b/b.txt", "c/c.txt", "a/inner/a2.txt", "c/inner/c2.txt" } },
        { "pattern search of b", At("b/*.txt"),
            { "a/a.txt", "c/c.txt", "a/inner/a2.txt", "b/inner/b2.txt", "c/inner/c2.txt" } },
    };
    for (const Case& c : cases) {
        // The hook runs just before a search and sets the fault for the one path of this case, so
        // the searches of the other folders go through.
        FindFile::SetBeforeSearchHookForTesting([&c](const char* searchPath) {
            if (c.failingSearch == searchPath)
                InjectFileFaultForTesting(FileFaultPoint::Open, EACCES);
        });
        std::vector<std::string> files;
        FileList list;
        for (const std::string& entry : Walk("*.txt", true, &list)) {
            if (entry.back() != '/')
                files.push_back(entry);
        }
        EXPECT_EQ(files, c.expected) << c.name;
        // The folder is kept aside with why: the walk is not whole (D746).
        ASSERT_EQ(list.GetUnlisted().size(), 1u) << c.name;
        EXPECT_EQ(std::filesystem::path(list.GetUnlisted()[0].path).filename(), "b") << c.name;
        EXPECT_EQ(list.GetUnlisted()[0].error, DWORD(ERROR_ACCESS_DENIED)) << c.name;
    }

    // A subfolder removed while the walk is under way is skipped as well.
    FindFile::SetBeforeSearchHookForTesting([this](const char* searchPath) {
        // By the time b is searched the top folder has been read and c is already waiting its
        // turn, so the walk comes to a folder that is gone.
        if (At("b/*") == searchPath)
            std::filesystem::remove_all(At("c"));
    });
    std::vector<std::string> files;
    FileList list;
    for (const std::string& entry : Walk("*.txt", true, &list)) {
        if (entry.back() != '/')
            files.push_back(entry);
    }
    EXPECT_EQ(files, (std::vector<std::string> { "a/a.txt", "b/b.txt", "a/inner/a2.txt", "b/inner/b2.txt" }));
    // A folder not there is no folder that failed to list.
    EXPECT_TRUE(list.GetUnlisted().empty());
}

TEST_F(FileListTest, NamesWithQuotesAndLineBreaks)
{
    const std::string names[] = { "say \"hi\".txt", "line\nbreak.txt", "tab\there.txt", "plain.txt" };
    for (const std::string& name : names)
        Write(name, name);
    // The file layer reads '\' as a separator, so such a name cannot be reached and is left out.
    Write("back\\slash.txt", "unreachable");

    FileList list;
    ExtPtrArray paths;
    ASSERT_TRUE(list.GetFilesUtf8(At().c_str(), "*.txt", paths));
    std::vector<std::string> found = Strings(paths);
    EXPECT_EQ(found,
        (std::vector<std::string> { At("line\nbreak.txt"), At("plain.txt"), At("say \"hi\".txt"), At("tab\there.txt") }));
    // What was left out is named, so a caller can say so.
    EXPECT_EQ(list.GetUnreachable(), std::vector<std::string> { At("back\\slash.txt") });
    // Each file was written with its own name as content, so its size must equal the length of the
    // name, for example 9 for plain.txt. This shows that the listed path really opens the right
    // file.
    for (const std::string& path : found) {
        bool ok = false;
        std::string name = path.substr(At().size() + 1);
        EXPECT_EQ(FileSys::GetFileSize64Utf8(path.c_str(), nullptr, &ok), std::int64_t(name.size())) << path;
        EXPECT_TRUE(ok) << path;
    }

    ClsFileList api;
    api.SetDirectoryUtf8(At().c_str());
    EXPECT_EQ(Strings(api.ListFiles("*.txt")), found) << "a line feed stays a line feed";
}

TEST_F(FileListTest, ClsFileListNamesAndDefaults)
{
    Write("one.txt", "");
    Write("two.dat", "");
    MakeFolder("sub");
    MakeFolder("sub2");
    ClsFileList api;
    // Without a directory set, the lists refer to the current folder.
    EXPECT_STREQ(api.m_directory.GetUtf8(), ".");
    api.SetDirectoryUtf8(At().c_str());
    EXPECT_EQ(Strings(api.GetFiles("*")), (std::vector<std::string> { At("one.txt"), At("two.dat") }));
    EXPECT_EQ(Strings(api.ListFiles("*.txt")), (std::vector<std::string> { At("one.txt") }));
    EXPECT_EQ(Strings(api.GetDirectories("*")), (std::vector<std::string> { At("sub"), At("sub2") }));
    // "*2" takes sub2 and leaves sub, so the pattern applies to folder names as well.
    EXPECT_EQ(Strings(api.ListSubdirectories("*2")), (std::vector<std::string> { At("sub2") }));
}

// A walk by full path needs no current folder: with it deleted, every name is still there, as it
// is in the folder's lists and in the name part of a bare name.
TEST_F(FileListTest, WalkByFullPathKeepsItsNamesWithTheCurrentFolderDeleted)
{
    Write("a.txt", "a");
    MakeFolder("sub");
    Write("sub/b.txt", "b");
    MakeFolder("gone");
    const std::filesystem::path previous = std::filesystem::current_path();
    // Puts the current folder back also when an ASSERT ends the test early. Otherwise the tests
    // after it would run in a deleted folder.
    struct Restore {
        std::filesystem::path path;
        ~Restore() { std::filesystem::current_path(path); }
    } restore { previous };
    // The folder is entered first and removed afterwards. From then on the process has a current
    // folder without a path, and any step that asks for it fails.
    std::filesystem::current_path(At("gone"));
    ASSERT_EQ(::rmdir(At("gone").c_str()), 0);

    EXPECT_EQ(Walk("*", true), (std::vector<std::string> { "a.txt", "sub/", "sub/b.txt" }));
    ClsFileList api;
    api.SetDirectoryUtf8(At().c_str());
    EXPECT_EQ(Strings(api.GetFiles("*")), (std::vector<std::string> { At("a.txt") }));
    EXPECT_EQ(Strings(api.GetDirectories("*")), (std::vector<std::string> { At("sub") }));
    struct Case {
        const char* path;
        const char* name;
    };
    // The name part is what follows the last separator, be it '/' or '\'. A path that ends in a
    // separator has an empty name part.
    for (const Case& c : { Case { "photo.jpg", "photo.jpg" }, Case { "dir/photo.jpg", "photo.jpg" },
             Case { "/abs/dir/x y.png", "x y.png" }, Case { "dir\\win.txt", "win.txt" }, Case { "dir/", "" } }) {
        XString path, name;
        SetUtf8(path, c.path);
        FileSys::GetFileNamePart(path, name);
        EXPECT_STREQ(name.GetUtf8(), c.name) << c.path;
    }
}

// ---- Tree sizes ----

using DirTreeSizeTest = FileListTest;

// The outputs start with values that the call must replace. The folder asked about isn't counted
// itself, so the number of folders is 0.
TEST_F(DirTreeSizeTest, EmptyFolder)
{
    ClsFileAccess access;
    XString folder;
    SetUtf8(folder, At());
    std::int64_t total = -1;
    int files = -1;
    int folders = -1;
    bool aborted = true;
    EXPECT_TRUE(access.GetDirTreeSize(folder, &total, &files, &folders, nullptr, 0, &aborted));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(folders, 0);
    EXPECT_FALSE(aborted);
}

TEST_F(DirTreeSizeTest, SumsEveryLevelAndSkipsLinkedFolders)
{
    Write("three", "123");
    Write("five", "12345");
    MakeFolder("sub");
    Write("sub/seven", "1234567");
    MakeFolder("sub/deeper");
    Write("sub/deeper/eleven", "12345678901");
    MakeFolder(".h");
    Write(".h/two", "12");
    Write("line\nfeed", "1234");
    // The link leads back to "sub". It is neither entered nor counted: the three folders are sub,
    // sub/deeper and .h.
    MakeLink("..", "sub/deeper/up");

    ClsFileAccess access;
    XString folder;
    // Backslashes are read as slashes.
    SetUtf8(folder, At() + "\\");
    std::int64_t total = 0;
    int files = 0;
    int folders = 0;
    bool aborted = true;
    HeartbeatStopper never(0);
    EXPECT_TRUE(access.GetDirTreeSize(folder, &total, &files, &folders, &never, 0, &aborted));
    // One term for each file, 32 bytes in all, including the file in the hidden folder and the one
    // with a line feed in its name.
    EXPECT_EQ(total, 3 + 5 + 7 + 11 + 2 + 4);
    EXPECT_EQ(files, 6);
    EXPECT_EQ(folders, 3);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(never.m_heartbeats, 0) << "an interval of 0 sends no heartbeat";
}

TEST_F(DirTreeSizeTest, HeartbeatsAndAbort)
{
    Write("a", "1");
    MakeFolder("sub");
    Write("sub/b", "22");
    // Each tick read is 60 ms later than the one before.
    auto tick = std::make_shared<ULONGLONG>(0);
    // With an interval of 100 ms, one tick after the start is too early at 60 and the second is
    // due at 120. The false clock makes this independent of the machine's speed, and the shared
    // pointer keeps the counter alive for as long as the source holds it.
    SetTickSourceForTesting([tick] { return *tick += 60; });

    ClsFileAccess access;
    XString folder;
    SetUtf8(folder, At());
    std::int64_t total = 0;
    int files = 0;
    int folders = 0;
    bool aborted = false;
    HeartbeatStopper stopFirst(1);
    // An abort returns false and leaves the partial totals in the outputs: one file with one byte,
    // and no folder yet.
    EXPECT_FALSE(access.GetDirTreeSize(folder, &total, &files, &folders, &stopFirst, 100, &aborted));
    EXPECT_TRUE(aborted);
    EXPECT_EQ(stopFirst.m_heartbeats, 1);
    EXPECT_EQ(files, 1) << "the top folder's files were counted before the heartbeat";
    EXPECT_EQ(total, 1);
    EXPECT_EQ(folders, 0);

    HeartbeatStopper keepGoing(0);
    // The outputs still hold the partial totals of the aborted call. A total of 3 and not 4 shows
    // that counting starts anew.
    EXPECT_TRUE(access.GetDirTreeSize(folder, &total, &files, &folders, &keepGoing, 100, &aborted));
    EXPECT_FALSE(aborted);
    EXPECT_GT(keepGoing.m_heartbeats, 0);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(folders, 1);
}

// A named pipe in the tree holds no bytes; sizing it must not wait for a writer that never comes
// (the tree size runs before an FTP tree upload). Should it wait, the pipe gets a writer for a
// moment so that the call can end, and the test fails instead of hanging.
TEST_F(DirTreeSizeTest, ANamedPipeIsSizedWithoutWaitingForAWriter)
{
    Write("three", "123");
    MakeFolder("sub");
    Write("sub/five", "12345");
    // One pipe lies at the top and one in a subfolder under the name of an ordinary picture, so
    // both levels are covered and the name gives no hint.
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(At("sub/photo.jpg").c_str(), 0600), 0);

    ClsFileAccess access;
    XString folder;
    SetUtf8(folder, At());
    std::int64_t total = 0;
    int files = 0;
    int folders = 0;
    bool aborted = true;
    // Runs on a thread of its own, because a call stuck in opening a pipe couldn't be ended from
    // the thread that waits for it.
    auto sized = std::async(std::launch::async,
        [&] { return access.GetDirTreeSize(folder, &total, &files, &folders, nullptr, 0, &aborted); });
    if (sized.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Repeated because the call may get stuck on one pipe after the other. Opening for writing
        // with O_NONBLOCK fails at once when no reader is waiting, so this loop can't block
        // itself.
        while (sized.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            for (const char* pipe : { "pipe", "sub/photo.jpg" })
                if (int writer = ::open(At(pipe).c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    ::close(writer);
        ADD_FAILURE() << "the tree size waited on a named pipe";
    }
    // The outputs are written by the other thread, so they are read only after get has returned.
    EXPECT_TRUE(sized.get());
    EXPECT_EQ(total, 3 + 5);
    EXPECT_EQ(folders, 1);
    EXPECT_FALSE(aborted);
}
