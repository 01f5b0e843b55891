#include "platform/base/FileAtomicWriter.h"

#include "FileTestSupport.h"
#include "platform/base/File.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/Profile.h"
#include "platform/base/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileAtomicWriterTest : public ScratchFolderTest {
protected:
    // The names in the scratch folder, so a stray temporary file cannot hide.
    std::vector<std::string> Names(const std::string& relativeFolder = {}) const
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(At(relativeFolder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileAtomicWriterTest, CommitReplacesTheTargetAndKeepsItsPermissions)
{
    WriteText(At("settings.xml"), "old");
    ::chmod(At("settings.xml").c_str(), 0640);
    auto writer = FileAtomicWriter::Create(At("settings.xml"));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->Write("new ", 4));
    EXPECT_TRUE(writer->Write("contents", 8));
    // Until the commit, readers still see the old file; the temporary sits beside it, hidden.
    EXPECT_EQ(ReadText(At("settings.xml")), "old");
    EXPECT_EQ(std::filesystem::path(writer->GetTemporaryPath()).parent_path(), std::filesystem::path(At()));
    EXPECT_EQ(std::filesystem::path(writer->GetTemporaryPath()).filename().string()[0], '.');
    EXPECT_EQ(Names().size(), 2u);

    EXPECT_TRUE(writer->Commit());
    EXPECT_EQ(ReadText(At("settings.xml")), "new contents");
    EXPECT_EQ(Names(), std::vector<std::string>({ "settings.xml" }));
    struct stat info {};
    ::stat(At("settings.xml").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_FALSE(writer->Write("late", 4));
    EXPECT_FALSE(writer->Commit());
}

TEST_F(FileAtomicWriterTest, WorksThroughTheHandleForWritersThatSeekBack)
{
    auto writer = FileAtomicWriter::Create(Utf8ToUtf16(At("archive.zip")));
    ASSERT_TRUE(writer);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer->GetHandle(), "XXXXbody", 8, &written, nullptr));
    ASSERT_EQ(SetFilePointer(writer->GetHandle(), 0, nullptr, FILE_BEGIN), 0u);
    ASSERT_TRUE(WriteFile(writer->GetHandle(), "HEAD", 4, &written, nullptr));
    EXPECT_TRUE(writer->Commit());
    EXPECT_EQ(ReadText(At("archive.zip")), "HEADbody");
    // The writer closed its handle on commit.
    EXPECT_FALSE(CloseHandle(writer->GetHandle()));
}

TEST_F(FileAtomicWriterTest, FailuresLeaveTheOldFileAndNoTemporary)
{
    struct Case {
        const char* name;
        FileFaultPoint point;
        int errnoValue;
        DWORD expected;
    };
    const Case cases[] = {
        { "disk full while writing", FileFaultPoint::Write, ENOSPC, ERROR_DISK_FULL },
        { "data cannot reach the disk", FileFaultPoint::Sync, EIO, ERROR_GEN_FAILURE },
        { "rename refused", FileFaultPoint::Rename, EACCES, ERROR_ACCESS_DENIED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(At("image.jpg"), "original");
        auto writer = FileAtomicWriter::Create(At("image.jpg"));
        ASSERT_TRUE(writer);
        InjectFileFaultForTesting(c.point, c.errnoValue);
        bool wrote = writer->Write("replacement", 11);
        EXPECT_EQ(wrote, c.point != FileFaultPoint::Write);
        EXPECT_FALSE(writer->Commit());
        EXPECT_EQ(GetLastError(), c.expected);
        EXPECT_EQ(ReadText(At("image.jpg")), "original");
        EXPECT_EQ(Names(), std::vector<std::string>({ "image.jpg" }));
        ClearFileFaultsForTesting();
    }
}

TEST_F(FileAtomicWriterTest, AFolderThatVanishesMidWriteLosesNothingElse)
{
    MakeFolder(At("out"));
    WriteText(At("keep.txt"), "kept");
    auto writer = FileAtomicWriter::Create(At("out/result.png"));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->Write("pixels", 6));
    std::filesystem::remove_all(At("out"));
    EXPECT_FALSE(writer->Commit());
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Names(), std::vector<std::string>({ "keep.txt" }));

    // A folder missing from the start: no writer, nothing created.
    EXPECT_FALSE(FileAtomicWriter::Create(At("missing/result.png")));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FileAtomicWriter::Create(At("out/")));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(FileAtomicWriterTest, DroppingTheWriterWithoutCommitKeepsTheOldFile)
{
    WriteText(At("stack.xml"), "old stack");
    {
        auto writer = FileAtomicWriter::Create(At("stack.xml"));
        ASSERT_TRUE(writer);
        EXPECT_TRUE(writer->Write("half a st", 9));
    }
    EXPECT_EQ(ReadText(At("stack.xml")), "old stack");
    EXPECT_EQ(Names(), std::vector<std::string>({ "stack.xml" }));

    auto discarded = FileAtomicWriter::Create(At("stack.xml"));
    ASSERT_TRUE(discarded);
    discarded->Discard();
    EXPECT_FALSE(discarded->Commit());
    EXPECT_EQ(Names(), std::vector<std::string>({ "stack.xml" }));
}

TEST_F(FileAtomicWriterTest, NewTargetsAndLinkedTargets)
{
    MakeFolder(At("real"));
    WriteText(At("real/config.ini"), "old");
    ASSERT_EQ(::symlink("real/config.ini", At("config.ini").c_str()), 0);
    auto writer = FileAtomicWriter::Create(At("config.ini"));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->Write("new", 3));
    EXPECT_TRUE(writer->Commit());
    // The link still stands and now shows the new contents.
    struct stat info {};
    ASSERT_EQ(::lstat(At("config.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadText(At("real/config.ini")), "new");

    // A link that leads nowhere yet (a dotfiles set-up's) gets its file made where it leads; one
    // that leads into a folder that is not there is replaced by the file: the save is not failed
    // for a folder nobody asked for.
    struct Dangling {
        const char* link;
        const char* leadsTo;
        const char* holder; // the file that holds the bytes after the commit
        bool linkStands;
    };
    for (const Dangling& d : { Dangling { "later.ini", "real/later.ini", "real/later.ini", true },
             Dangling { "gone.ini", "nowhere/gone.ini", "gone.ini", false } }) {
        SCOPED_TRACE(d.link);
        ASSERT_EQ(::symlink(d.leadsTo, At(d.link).c_str()), 0);
        auto dangling = FileAtomicWriter::Create(At(d.link));
        ASSERT_TRUE(dangling);
        EXPECT_TRUE(dangling->Write("made", 4));
        EXPECT_TRUE(dangling->Commit());
        ASSERT_EQ(::lstat(At(d.link).c_str(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), d.linkStands);
        EXPECT_EQ(ReadText(At(d.holder)), "made");
    }
    EXPECT_FALSE(std::filesystem::exists(At("nowhere")));
    ASSERT_EQ(::unlink(At("real/later.ini").c_str()), 0);

    auto fresh = FileAtomicWriter::Create(std::string_view(At("real") + "\\fresh.txt"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->Commit());
    EXPECT_EQ(ReadText(At("real/fresh.txt")), "");
    EXPECT_EQ(Names("real"), std::vector<std::string>({ "config.ini", "fresh.txt" }));
}

// A stored file's link is never replaced: where the file it leads to cannot be made (its folder is
// not there now, a chain that loops), no writer is made, the link stays, and WrittenPathOf names
// where it leads. Where that file can be made, the link is followed as an output's is.
TEST_F(FileAtomicWriterTest, AStoredFilesLinkIsNeverReplaced)
{
    MakeFolder(At("real"));
    struct Case {
        const char* link;
        const char* leadsTo;
        const char* next;    // what `leadsTo`, a link too, leads to; null when it is none
        DWORD error;         // 0: the writer is made
        const char* written; // where a save writes, or would
    } cases[] = {
        { "gone.ini", "nowhere/gone.ini", nullptr, ERROR_PATH_NOT_FOUND, "nowhere/gone.ini" },
        { "chain.ini", "middle.ini", "nowhere/last.ini", ERROR_PATH_NOT_FOUND, "nowhere/last.ini" },
        { "loop.ini", "round.ini", "loop.ini", ERROR_CANT_RESOLVE_FILENAME, "loop.ini" },
        { "later.ini", "real/later.ini", nullptr, 0, "real/later.ini" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(::symlink(c.leadsTo, At(c.link).c_str()), 0);
        if (c.next) {
            ASSERT_EQ(::symlink(c.next, At(c.leadsTo).c_str()), 0);
        }
        EXPECT_EQ(FileAtomicWriter::WrittenPathOf(At(c.link), FileAtomicWriter::Link::Kept), At(c.written));
        auto writer = FileAtomicWriter::Create(At(c.link), FileAtomicWriter::Permissions::Kept, FileAtomicWriter::Link::Kept);
        if (c.error) {
            EXPECT_FALSE(writer);
            EXPECT_EQ(GetLastError(), c.error);
        } else {
            ASSERT_TRUE(writer);
            EXPECT_TRUE(writer->Write("made", 4));
            EXPECT_TRUE(writer->Commit());
            EXPECT_EQ(ReadText(At(c.written)), "made");
        }
        struct stat info {};
        ASSERT_EQ(::lstat(At(c.link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    EXPECT_FALSE(std::filesystem::exists(At("nowhere")));
    EXPECT_EQ(Names(""), std::vector<std::string>({ "chain.ini", "gone.ini", "later.ini", "loop.ini", "middle.ini", "real",
                             "round.ini" }));
}

// No writer that replaces a file by a rename replaces anything at the name but a regular file: a
// named pipe, a socket or a device there, or where a link there leads, stays as it is, as root too
// (who may rename over anything: a Zip All archive set to /dev/null turned the machine's /dev/null
// into a zip), and the failure names what is there. Whether it is there when the writer is made or
// comes while it writes, and for the copy, the move and the profile's write alike. A null device
// is made in the test's folder, as root only; the other kinds for everyone.
TEST_F(FileAtomicWriterTest, NoRenameReplacesAPipeASocketOrADevice)
{
    struct Kind {
        const char* name;
        mode_t type;
        const char* words;
    };
    const Kind kinds[] = {
        { "a named pipe", S_IFIFO, "Is a named pipe." },
        { "a socket", S_IFSOCK, "Is a socket." },
        { "a null device", S_IFCHR, "Is a character device." },
    };
    enum class Writer { Made, Committed, Overlapped, Copy, Move, Profile };
    const struct {
        const char* name;
        Writer writer;
    } writers[] = {
        { "the writer, the thing there when it is made", Writer::Made },
        { "the writer, the thing come before its commit", Writer::Committed },
        { "an overlapped commit, the thing come before it runs", Writer::Overlapped },
        { "a copy", Writer::Copy },
        { "a move", Writer::Move },
        { "a profile's write", Writer::Profile },
    };
    std::string skipped;
    WriteText(At("source"), "bytes");
    for (const Kind& kind : kinds) {
        for (const bool throughALink : { false, true }) {
            for (const auto& w : writers) {
                SCOPED_TRACE(std::string(kind.name) + (throughALink ? " behind a link, " : ", ") + w.name);
                std::filesystem::remove_all(At("out"));
                MakeFolder(At("out"));
                const std::string named = At("out/target");
                const std::string there = throughALink ? At("out/thing") : named;
                auto make = [&] {
                    std::filesystem::remove(named);
                    if (::mknod(there.c_str(), kind.type | 0666, kind.type == S_IFCHR ? ::makedev(1, 3) : 0) != 0) {
                        if (kind.type == S_IFCHR && errno == EPERM)
                            return false;
                        ADD_FAILURE() << "mknod: " << std::strerror(errno);
                        return false;
                    }
                    if (throughALink)
                        std::filesystem::create_symlink("thing", named);
                    return true;
                };
                bool made = false;
                BOOL done = TRUE;
                std::string words;
                switch (w.writer) {
                case Writer::Made: {
                    made = make();
                    auto writer = made ? FileAtomicWriter::Create(named) : nullptr;
                    done = writer != nullptr;
                    words = SystemErrorLine(GetLastError());
                    break;
                }
                case Writer::Committed: {
                    WriteText(named, "old");
                    auto writer = FileAtomicWriter::Create(named);
                    ASSERT_TRUE(writer && writer->Write("new", 3));
                    made = make();
                    done = made && writer->Commit();
                    words = SystemErrorLine(GetLastError());
                    break;
                }
                case Writer::Overlapped: {
                    WriteText(named, "old");
                    OverlappedCommits commits;
                    HoldOverlappedCommitsForTesting(true);
                    ASSERT_TRUE(FileAtomicWriter::HandOverWhole(named, "new", 3));
                    // The name is given to the thing while the commit waits its turn.
                    std::filesystem::remove(named);
                    made = make();
                    HoldOverlappedCommitsForTesting(false);
                    commits.WaitAll();
                    const auto failures = commits.TakeFailures();
                    done = failures.empty();
                    if (!failures.empty())
                        words = failures[0].text;
                    break;
                }
                case Writer::Copy:
                    made = make();
                    done = made && CopyFileA(At("source").c_str(), named.c_str(), FALSE);
                    words = SystemErrorLine(GetLastError());
                    break;
                case Writer::Move:
                    made = make();
                    done = made && MoveFileExA(At("source").c_str(), named.c_str(), MOVEFILE_REPLACE_EXISTING);
                    words = SystemErrorLine(GetLastError());
                    EXPECT_EQ(ReadText(At("source")), "bytes") << "the source stays";
                    if (done)
                        WriteText(At("source"), "bytes");
                    break;
                case Writer::Profile:
                    made = make();
                    done = made && WritePrivateProfileStringW(u"section", u"key", u"value", Utf8ToUtf16(named).c_str());
                    words = SystemErrorLine(GetLastError());
                    break;
                }
                if (!made) {
                    skipped = "a device cannot be made here without root's power";
                    continue;
                }
                EXPECT_FALSE(done);
                EXPECT_EQ(words, kind.words);
                struct stat info {};
                EXPECT_TRUE(::lstat(there.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind.type);
                if (throughALink) {
                    EXPECT_TRUE(std::filesystem::is_symlink(named));
                }
                EXPECT_EQ(Names("out"), throughALink ? std::vector<std::string>({ "target", "thing" })
                                                     : std::vector<std::string>({ "target" }));
            }
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the rows of a null device were not run: " << skipped;
}

TEST_F(FileAtomicWriterTest, ADeferredFolderSyncSyncsEachFolderOnceAtItsFlush)
{
    MakeFolder(At("a"));
    MakeFolder(At("b"));
    auto commit = [this](const std::string& name) {
        auto writer = FileAtomicWriter::Create(At(name));
        return writer && writer->Write("x", 1) && writer->Commit();
    };
    {
        DeferredFolderSync folders;
        {
            DeferredFolderSync inner;  // a nested scope leaves the syncs to the outer one
            ASSERT_TRUE(commit("a/1.jpg"));
            ASSERT_TRUE(commit("a/2.jpg"));
        }
        ASSERT_TRUE(commit("b/3.jpg"));
        EXPECT_EQ(folders.PendingCount(), 2u);

        // Three failing syncs armed: the flush takes exactly one per folder, so the third is
        // left for the next file's own sync.
        InjectFileFaultForTesting(FileFaultPoint::Sync, EIO, 3);
        folders.Flush();
        EXPECT_EQ(folders.PendingCount(), 0u);
    }
    EXPECT_FALSE(commit("a/4.jpg"));
    EXPECT_TRUE(commit("a/4.jpg"));
    EXPECT_EQ(Names("a"), std::vector<std::string>({ "1.jpg", "2.jpg", "4.jpg" }));

    // Without a scope the folder is synced at once: nothing waits.
    DeferredFolderSync after;
    EXPECT_EQ(after.PendingCount(), 0u);
}

TEST_F(FileAtomicWriterTest, ATargetThatIsAFolderIsToldAtCreation)
{
    MakeFolder(At("photos"));
    auto writer = FileAtomicWriter::Create(At("photos"));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->TargetIsFolder());
    auto file = FileAtomicWriter::Create(At("photo.jpg"));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->TargetIsFolder());
}

// Within an overlapped scope Commit hands the sync and the rename over; the files are whole and
// in place, with their permissions, once the scope has waited for them, and nothing is left beside.
TEST_F(FileAtomicWriterTest, OverlappedCommitsPutEveryFileInPlaceByTheEndOfTheScope)
{
    MakeFolder(At("out"));
    WriteText(At("out/kept-mode.jpg"), "old");
    ::chmod(At("out/kept-mode.jpg").c_str(), 0640);
    {
        DeferredFolderSync folders;
        OverlappedCommits commits(2, 3);  // fewer threads and room than files: Commit waits for room
        EXPECT_EQ(OverlappedCommits::Current(), &commits);
        {
            OverlappedCommits inner;  // a nested scope leaves the handing over to the outer one
            EXPECT_EQ(OverlappedCommits::Current(), &commits);
        }
        for (int i = 0; i < 20; ++i) {
            const std::string text = "picture " + std::to_string(i);
            auto writer = FileAtomicWriter::Create(At("out/" + std::to_string(i) + ".jpg"));
            ASSERT_TRUE(writer && writer->Write(text.data(), text.size()) && writer->Commit());
            EXPECT_LE(commits.PendingCount(), 3u);
        }
        auto writer = FileAtomicWriter::Create(At("out/kept-mode.jpg"));
        ASSERT_TRUE(writer && writer->Write("new", 3) && writer->Commit());
        commits.WaitAll();
        EXPECT_EQ(commits.PendingCount(), 0u);
        EXPECT_TRUE(commits.TakeFailures().empty());
        // The folder is left to the deferred sync, as a commit on the thread itself would.
        EXPECT_EQ(folders.PendingCount(), 1u);
    }
    EXPECT_EQ(OverlappedCommits::Current(), nullptr);
    EXPECT_EQ(Names("out").size(), 21u);
    EXPECT_EQ(ReadText(At("out/0.jpg")), "picture 0");
    EXPECT_EQ(ReadText(At("out/19.jpg")), "picture 19");
    EXPECT_EQ(ReadText(At("out/kept-mode.jpg")), "new");
    struct stat info {};
    ::stat(At("out/kept-mode.jpg").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A commit that fails after Commit returned (here a folder took the target's name meanwhile,
// which no rename can replace, not even root's) leaves what was there, removes its temporary
// file and is told with the tag it was handed over under and the system's reason.
TEST_F(FileAtomicWriterTest, AnOverlappedCommitThatFailsIsToldWithItsTag)
{
    int owners[2];
    int step;
    OverlappedCommits commits;
    commits.SetStep(&step);
    commits.SetOwner(&owners[0]);
    auto good = FileAtomicWriter::Create(At("good.jpg"));
    ASSERT_TRUE(good && good->Write("fine", 4) && good->Commit());
    commits.SetOwner(&owners[1]);
    auto late = FileAtomicWriter::Create(At("late.jpg"));
    ASSERT_TRUE(late && late->Write("lost", 4));
    MakeFolder(At("late.jpg"));
    WriteText(At("late.jpg/inside.txt"), "kept");
    EXPECT_TRUE(late->Commit());
    commits.WaitAll();

    const auto failures = commits.TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].owner, &owners[1]);
    EXPECT_EQ(failures[0].step, &step);
    EXPECT_EQ(failures[0].targetPath, At("late.jpg"));
    EXPECT_NE(failures[0].error, DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(failures[0].text.empty());
    EXPECT_EQ(failures[0].text.find('\n'), std::string::npos);
    EXPECT_TRUE(commits.TakeFailures().empty()) << "told once";
    EXPECT_EQ(ReadText(At("good.jpg")), "fine");
    EXPECT_EQ(ReadText(At("late.jpg/inside.txt")), "kept");
    EXPECT_EQ(Names(), std::vector<std::string>({ "good.jpg", "late.jpg" }));
}

// A small file handed over whole leaves nothing in its folder until its commit runs, then
// arrives whole with the permissions of the file it replaces; a reader meanwhile waits for it.
// Where making it could fail at once nothing is taken, so that the usual writer tells why; a
// failure after the hand-over is told as any late commit's, and leaves no temporary file.
TEST_F(FileAtomicWriterTest, AFileHandedOverWholeIsMadeByTheCommitThreads)
{
    EXPECT_FALSE(FileAtomicWriter::HandOverWhole(At("outside.jpg"), "x", 1)) << "no scope";
    MakeFolder(At("out"));
    MakeFolder(At("out/folder.jpg"));
    WriteText(At("out/old.jpg"), "old");
    ::chmod(At("out/old.jpg").c_str(), 0640);
    int owner;
    {
        OverlappedCommits commits;
        commits.SetOwner(&owner);
        for (const char* refused : { "missing/new.jpg", "out/folder.jpg", "out/" })
            EXPECT_FALSE(FileAtomicWriter::HandOverWhole(At(refused), "x", 1)) << refused;
        HoldOverlappedCommitsForTesting(true);
        ASSERT_TRUE(FileAtomicWriter::HandOverWhole(At("out/new.jpg"), "new picture", 11));
        ASSERT_TRUE(FileAtomicWriter::HandOverWhole(At("out/old.jpg"), "replaced", 8));
        EXPECT_EQ(Names("out"), std::vector<std::string>({ "folder.jpg", "old.jpg" }));
        std::thread releaser([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            HoldOverlappedCommitsForTesting(false);
        });
        EXPECT_TRUE(WaitForCommitReplacing(At("out/new.jpg"), nullptr));
        releaser.join();
        commits.WaitAll();
        EXPECT_TRUE(commits.TakeFailures().empty());
        EXPECT_EQ(ReadText(At("out/new.jpg")), "new picture");
        EXPECT_EQ(ReadText(At("out/old.jpg")), "replaced");
        struct stat info {};
        ::stat(At("out/old.jpg").c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0640u);

        MakeFolder(At("gone"));
        HoldOverlappedCommitsForTesting(true);
        ASSERT_TRUE(FileAtomicWriter::HandOverWhole(At("gone/late.jpg"), "lost", 4));
        std::filesystem::remove(At("gone"));
        HoldOverlappedCommitsForTesting(false);
        commits.WaitAll();
        const auto failures = commits.TakeFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].owner, &owner);
        EXPECT_EQ(failures[0].targetPath, At("gone/late.jpg"));
        EXPECT_FALSE(failures[0].text.empty());
    }
    EXPECT_EQ(Names("out"), std::vector<std::string>({ "folder.jpg", "new.jpg", "old.jpg" }));
    EXPECT_EQ(Names(), std::vector<std::string>({ "out" }));
}

// While a commit is held pending, whoever reads or writes its file waits for it: a reader that
// looked at the old file (or at no file) is sent back to look again, and a second writer on
// another thread is made only after the first one's rename, so its contents win. The hold is
// let go a little later from another thread; had nobody waited, the old state would be seen.
TEST_F(FileAtomicWriterTest, ReadersAndWritersOfAFileWaitForItsPendingCommit)
{
    struct Case {
        const char* name;
        bool existedBefore;
    };
    const Case cases[] = { { "replacing a file", true }, { "making a new file", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = At(std::string(c.existedBefore ? "old" : "new") + ".jpg");
        if (c.existedBefore)
            WriteText(path, "before");
        OverlappedCommits commits;
        HoldOverlappedCommitsForTesting(true);
        auto first = FileAtomicWriter::Create(path);
        ASSERT_TRUE(first && first->Write("first", 5) && first->Commit());
        EXPECT_EQ(ReadText(path), c.existedBefore ? "before" : "");

        auto letGo = [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            HoldOverlappedCommitsForTesting(false);
        };
        std::thread releaser(letGo);
        struct stat info {};
        int looked = ::stat(path.c_str(), &info);
        int looks = 1;
        while (WaitForCommitReplacing(path, looked == 0 ? &info : nullptr)) {
            looked = ::stat(path.c_str(), &info);
            ++looks;
        }
        releaser.join();
        EXPECT_EQ(looks, 2);
        EXPECT_EQ(looked, 0);
        EXPECT_EQ(ReadText(path), "first");

        HoldOverlappedCommitsForTesting(true);
        auto again = FileAtomicWriter::Create(path);
        ASSERT_TRUE(again && again->Write("again", 5) && again->Commit());
        releaser = std::thread(letGo);
        std::thread otherWriter([&] {
            auto second = FileAtomicWriter::Create(path);
            EXPECT_TRUE(second && second->Write("second", 6) && second->Commit());
        });
        otherWriter.join();
        releaser.join();
        commits.WaitAll();
        EXPECT_EQ(ReadText(path), "second");
    }
    // Nothing pending: a reader goes on at once.
    EXPECT_FALSE(WaitForCommitReplacing(At("old.jpg"), nullptr));
}


// A file marked read-only (its owner may not write it) is not replaced, as the platform's own
// replace refuses it, by either writer: the usual one says why, the whole hand-over takes nothing
// so that the usual one is asked. A file that is replaced passes on its permission bits only: a
// saved picture never becomes set-user-ID or set-group-ID.
TEST_F(FileAtomicWriterTest, AReadOnlyFileIsKeptAndAReplacedOneGivesOnlyItsPermissionBits)
{
    struct Case {
        const char* name;
        mode_t before;
        bool replaced;
        mode_t after;
    };
    const Case cases[] = {
        { "read-only.jpg", 0444, false, 0444 },
        { "owner-read-only.jpg", 0466, false, 0466 },
        { "set-user-id.jpg", 04755, true, 0755 },
        { "set-group-id.jpg", 02750, true, 0750 },
        { "sticky.jpg", 01644, true, 0644 },
    };
    for (bool whole : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (whole ? " handed over whole" : " by the writer"));
            MakeFolder(At("out"));
            WriteText(At("out/") + c.name, "old");
            ASSERT_EQ(::chmod((At("out/") + c.name).c_str(), c.before), 0);
            {
                OverlappedCommits commits;
                if (whole) {
                    EXPECT_EQ(FileAtomicWriter::HandOverWhole(At("out/") + c.name, "new", 3), c.replaced);
                } else {
                    auto writer = FileAtomicWriter::Create(At("out/") + c.name);
                    EXPECT_EQ(bool(writer), c.replaced);
                    if (!writer)
                        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
                    else
                        EXPECT_TRUE(writer->Write("new", 3) && writer->Commit());
                }
                commits.WaitAll();
                EXPECT_TRUE(commits.TakeFailures().empty());
            }
            EXPECT_EQ(ReadText(At("out/") + c.name), c.replaced ? "new" : "old");
            struct stat info {};
            ::stat((At("out/") + c.name).c_str(), &info);
            EXPECT_EQ(info.st_mode & 07777, c.after);
            EXPECT_EQ(Names("out"), std::vector<std::string>({ c.name }));
            std::filesystem::remove_all(At("out"));
        }
    }
}


// A process that ends between making its temporary file and committing it (here one that leaves
// at once, as a killed one does) leaves the file behind; a sweep of the folder removes it, and
// only it: a writer still open keeps its file, and names merely like a writer's stay, the form
// without the program's mark too (another program's file, or one an older build left).
TEST_F(FileAtomicWriterTest, ASweepRemovesOnlyTheTemporaryFilesOfWritersThatAreGone)
{
    MakeFolder(At("out"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = FileAtomicWriter::Create(At("out/a.jpg"));
        if (writer && writer->Write("half", 4))
            ::_exit(0);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> left = Names("out");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".a.jpg.vornalt-", 0), 0u) << left[0];

    auto open = FileAtomicWriter::Create(At("out/b.jpg"));
    ASSERT_TRUE(open && open->Write("whole", 5));
    const std::string openName = std::filesystem::path(open->GetTemporaryPath()).filename().string();
    const std::vector<std::string> alike { ".a.jpg.abcdefgh.tmp", ".a.jpg.vornalt-ABCDEFGH.tmp",
        ".a.jpg.vornalt-abc.tmp", "a.jpg.vornalt-abcdefgh.tmp", ".a.jpg.vornalt-abcdefgh.temp", ".a.jpg.vornalt_abcdefgh.tmp",
        ".vornalt-abcdefgh.tmp", "photo.jpg" };
    for (const std::string& name : alike)
        WriteText(At("out/" + name), "mine");
    MakeFolder(At("out/.c.jpg.vornalt-abcdefgh.tmp"));

    EXPECT_EQ(SweepAbandonedTemporaries(Utf8ToUtf16(At("out"))), 1);
    std::vector<std::string> kept = alike;
    kept.push_back(".c.jpg.vornalt-abcdefgh.tmp");
    kept.push_back(openName);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names("out"), kept);
    EXPECT_TRUE(open->Commit());
    EXPECT_EQ(ReadText(At("out/b.jpg")), "whole");
}

}
