#include "PostProcessTestSupport.h"

#include "components/foundation/tests/ReadableLog.h"
#include "platform/base/ErrorText.h"
#include "platform/base/FileFaultInjection.h"
#include "engine/ResultCodes.h"
#include "postprocess/ActionZipAll.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/FailingReadsShim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace pptest;

namespace {

class ZipAll : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        m_action = RefPtr<CActionZipAll>::Adopt(new CActionZipAll);
        m_zip = Root() / "Output.zip";
        m_action->SetPropertyString(u"zippath", U(m_zip));
    }

    int Run(const std::vector<RefPtr<CImageFileTarget>>& targets, CAction* before = nullptr)
    {
        auto stack = StackFor(m_action.get(), targets, before);
        return m_action->PostProcess();
    }

    // The archive's entry names, sorted, as an independent reader sees them.
    std::vector<std::string> Entries(const fs::path& zip, const std::string& password = "")
    {
        std::string script = "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "for n in sorted(z.namelist()): print(n)\n";
        CommandResult listed = RunCommand("python3 -c " + Quote(script) + " " + Quote(zip.string()));
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        std::vector<std::string> names;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);)
            names.push_back(line);
        if (password.empty()) {
            CommandResult tested = RunCommand("unzip -t " + Quote(zip.string()));
            EXPECT_EQ(tested.exitCode, 0) << tested.output;
        }
        return names;
    }

    RefPtr<CActionZipAll> m_action;
    fs::path m_zip;
};

TEST_F(ZipAll, DefaultsAndValidation)
{
    EXPECT_EQ(m_action->GetName(), u"Zip");
    EXPECT_EQ(m_action->GetTypeKey(), u"builtin_zipall");
    std::vector<std::u16string> problems;
    EXPECT_TRUE(m_action->Validate(problems));
    m_action->SetPropertyString(u"zippath", u"");
    m_action->SetPropertyInt(u"password_protect", 1);
    EXPECT_FALSE(m_action->Validate(problems));
    EXPECT_EQ(problems, (std::vector<std::u16string> { u"There is no output zip file specified",
                            u"Password protection is enabled but no password is specified" }));
}

TEST_F(ZipAll, TheDefaultArchiveLiesDirectlyOnTheDesktop)
{
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", Root().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
    auto without = RefPtr<CActionZipAll>::Adopt(new CActionZipAll);
    std::u16string path;
    EXPECT_TRUE(without->GetPropertyString(u"zippath", path));
    EXPECT_EQ(path, u"");

    fs::create_directories(Root() / "Desktop");
    auto plain = RefPtr<CActionZipAll>::Adopt(new CActionZipAll);
    plain->GetPropertyString(u"zippath", path);
    EXPECT_EQ(path, U(Root() / "Desktop" / "Output.zip"));

    fs::create_directories(Root() / "Schreibtisch");
    WriteFile(Root() / "config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    auto named = RefPtr<CActionZipAll>::Adopt(new CActionZipAll);
    named->GetPropertyString(u"zippath", path);
    EXPECT_EQ(path, U(Root() / "Schreibtisch" / "Output.zip"));
    ::setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}

// Each collected file goes in by itself. One the archive cannot read (gone since it was saved, a
// link that leads nowhere, a pipe) is named with why and left out, and the archive is still
// written with the others: the result stays 0, so that what comes after it still runs, and the
// files left out are there for the run to count.
TEST_F(ZipAll, CollectedFilesAreZippedOneByOneAndOnesThatCannotBeReadAreLeftOut)
{
    WriteFile(Root() / "out" / "a.jpg", "aaaa");
    WriteFile(Root() / "photos" / "b.png", "bbbb");
    WriteFile(Root() / "out" / "sub" / "c.jpg", "cccc");
    fs::create_symlink(Root() / "nowhere.jpg", Root() / "out" / "link.jpg");
    ASSERT_EQ(::mkfifo((Root() / "out" / "pipe.jpg").c_str(), 0600), 0);
    std::vector<RefPtr<CImageFileTarget>> targets {
        MakeTarget(Root() / "photos" / "a.jpg", Root() / "out" / "a.jpg"),
        MakeTarget(Root() / "photos" / "b.png"), // nothing saved it: its source is delivered
        MakeTarget(Root() / "photos" / "gone.jpg", Root() / "out" / "gone.jpg"),
        MakeTarget(Root() / "photos" / "c.jpg", Root() / "out" / "sub" / "c.jpg"),
        MakeTarget(Root() / "photos" / "link.jpg", Root() / "out" / "link.jpg"),
        MakeTarget(Root() / "photos" / "pipe.jpg", Root() / "out" / "pipe.jpg"),
    };
    EXPECT_EQ(Run(targets), 0);
    const std::pair<std::string, std::string> leftOut[] = {
        { (Root() / "out" / "gone.jpg").string(), "No such file or directory." },
        { (Root() / "out" / "link.jpg").string(), "No such file or directory." },
        { (Root() / "out" / "pipe.jpg").string(), "not a regular file" },
    };
    std::vector<std::string> expected { "MESSAGE: Zip: Zipping all in-process action output files" };
    for (const auto& [path, why] : leftOut)
        expected.push_back("ERROR: Zip: Failed to add " + path + " to zip file: " + why);
    EXPECT_EQ(ActionLogLines(), expected);
    ASSERT_EQ(m_action->GetLeftOut().size(), std::size(leftOut));
    for (std::size_t i = 0; i < std::size(leftOut); ++i) {
        EXPECT_EQ(N(m_action->GetLeftOut()[i].path), leftOut[i].first);
        EXPECT_EQ(N(m_action->GetLeftOut()[i].reason), leftOut[i].second);
    }
    EXPECT_EQ(Entries(m_zip), (std::vector<std::string> { "a.jpg", "b.png", "c.jpg" }));
    EXPECT_EQ(m_action->GetOutputPath(), U(m_zip));
}

// Output reached the archive and none of it could be read: the reason names the files (the first
// three) in place of "no output of this run reached it", and the archive already there stays.
TEST_F(ZipAll, WhenEveryFileIsLeftOutTheReasonNamesThem)
{
    WriteFile(m_zip, "the archive of an earlier run");
    for (const int count : { 2, 4 }) {
        SCOPED_TRACE(count);
        fs::remove(Root() / "vornalt.log");
        std::vector<RefPtr<CImageFileTarget>> targets;
        std::vector<std::string> lines { "MESSAGE: Zip: Zipping all in-process action output files" };
        std::string named;
        for (int i = 0; i < count; ++i) {
            const fs::path gone = Root() / "out" / ("gone" + std::to_string(i) + ".jpg");
            targets.push_back(MakeTarget(Root() / "photos" / ("p" + std::to_string(i) + ".jpg"), gone));
            lines.push_back("ERROR: Zip: Failed to add " + gone.string() + " to zip file: No such file or directory.");
            if (i < 3)
                named += (i ? "; " : "") + gone.string() + ": No such file or directory.";
        }
        if (count > 3)
            named += "; and " + std::to_string(count - 3) + " more";
        lines.push_back("ERROR: Zip: Nothing to deliver: every file it was given was left out; nothing was replaced or sent");
        ForgetFailureReason();
        m_action->ForgetLeftOut(); // as the stack does before each delivery
        EXPECT_EQ(Run(targets), RESULT_ACTION_FAILED);
        EXPECT_EQ(N(TakeFailureReason()), "nothing to deliver: every file was left out: " + named);
        EXPECT_EQ(ActionLogLines(), lines);
        EXPECT_EQ(m_action->GetLeftOut().size(), std::size_t(count));
        EXPECT_EQ(m_action->GetOutputPath(), u"");
        EXPECT_EQ(ReadFile(m_zip), "the archive of an earlier run");
    }
}

TEST_F(ZipAll, APreviousFolderIsZippedWithItsSubFoldersAndAPreviousFileAlone)
{
    fs::path gallery = Root() / "gallery";
    WriteFile(gallery / "index.html", "<html>");
    WriteFile(gallery / "thumbs" / "a.jpg", "t");
    WriteFile(gallery / "images" / "a.jpg", "i");
    WriteFile(gallery / "art" / "deep" / "x.png", "x");
    auto folder = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(gallery) + u"/"));
    WriteFile(Root() / "out" / "ignored.jpg", "not delivered");
    std::vector<RefPtr<CImageFileTarget>> targets { MakeTarget(Root() / "out" / "ignored.jpg") };
    EXPECT_EQ(Run(targets, folder.get()), 0);
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Zip: Zipping post-process action output directory "
                                    + gallery.string() + "/" }));
    std::vector<std::string> entries = Entries(m_zip);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const std::string& n) { return n.back() == '/'; }),
        entries.end());
    EXPECT_EQ(entries, (std::vector<std::string> { "art/deep/x.png", "images/a.jpg", "index.html", "thumbs/a.jpg" }));

    fs::remove(Root() / "vornalt.log");
    // A previous file whose name holds '?' is that file alone, not a pattern its neighbour matches.
    fs::path archive = Root() / "first?.zip";
    WriteFile(archive, ReadFile(m_zip));
    WriteFile(Root() / "firsts.zip", "a neighbour");
    m_zip = Root() / "second.zip";
    m_action->SetPropertyString(u"zippath", U(m_zip));
    auto file = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(archive)));
    EXPECT_EQ(Run(targets, file.get()), 0);
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Zip: Zipping post-process action output file " + archive.string() }));
    EXPECT_EQ(Entries(m_zip), (std::vector<std::string> { "first?.zip" }));

    // A previous output that is gone from disk falls back to the collected targets.
    fs::remove(Root() / "vornalt.log");
    auto gone = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "gone")));
    EXPECT_EQ(Run(targets, gone.get()), 0);
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Zip: Zipping all in-process action output files" }));
    EXPECT_EQ(Entries(m_zip), (std::vector<std::string> { "ignored.jpg" }));
}

// Files of one name from different folders all reach the archive, the later ones under free names.
TEST_F(ZipAll, CollectedFilesOfOneNameGetDistinctEntries)
{
    WriteFile(Root() / "out" / "a" / "IMG_0001.jpg", "first");
    WriteFile(Root() / "out" / "b" / "IMG_0001.jpg", "second");
    WriteFile(Root() / "out" / "c" / "IMG_0001 (2).jpg", "third");
    std::vector<RefPtr<CImageFileTarget>> targets {
        MakeTarget(Root() / "in" / "a" / "IMG_0001.jpg", Root() / "out" / "a" / "IMG_0001.jpg"),
        MakeTarget(Root() / "in" / "b" / "IMG_0001.jpg", Root() / "out" / "b" / "IMG_0001.jpg"),
        MakeTarget(Root() / "in" / "c" / "IMG_0001 (2).jpg", Root() / "out" / "c" / "IMG_0001 (2).jpg"),
    };
    EXPECT_EQ(Run(targets), 0);
    EXPECT_EQ(Entries(m_zip), (std::vector<std::string> { "IMG_0001 (2).jpg", "IMG_0001 (3).jpg", "IMG_0001.jpg" }));
    const std::pair<const char*, const char*> contents[] = {
        { "IMG_0001.jpg", "first" }, { "IMG_0001 (3).jpg", "second" }, { "IMG_0001 (2).jpg", "third" } };
    for (const auto& [entry, bytes] : contents) {
        CommandResult unpacked = RunCommand("unzip -p " + Quote(m_zip.string()) + " " + Quote(entry));
        EXPECT_EQ(unpacked.output, bytes) << entry;
    }
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Zip: Zipping all in-process action output files",
                                    "MESSAGE: Zip: " + (Root() / "out" / "b" / "IMG_0001.jpg").string()
                                        + " has the file name of " + (Root() / "out" / "a" / "IMG_0001.jpg").string()
                                        + "; it is zipped as IMG_0001 (3).jpg" }));
}

// Names may begin or end with a blank: such folders are zipped whole, and so is a previous output
// folder whose own name ends with one.
// A file whose name ends in a backslash (the window's list takes any file) is named by that
// name while the archive is made, never by an empty one, and fails with its reason: such a name
// cannot be opened here. The file beside it is archived.
TEST_F(ZipAll, AFileWhoseNameEndsInABackslashIsNamedAndFailsWithItsReason)
{
    WriteFile(Root() / "out" / "photo\\", "ends in a backslash");
    WriteFile(Root() / "out" / "plain.jpg", "plain");
    std::vector<RefPtr<CImageFileTarget>> targets { MakeTarget(Root() / "in" / "photo\\", Root() / "out" / "photo\\"),
        MakeTarget(Root() / "in" / "plain.jpg", Root() / "out" / "plain.jpg") };
    auto stack = StackFor(m_action.get(), targets, nullptr);
    ProgressWindow window;
    EXPECT_EQ(stack->RunPostProcess(window.Handle()), 0);
    EXPECT_EQ(Entries(m_zip), (std::vector<std::string> { "plain.jpg" }));
    std::vector<std::string> named;
    for (const ProgressReport& report : window.reports)
        if (report.total == 2)
            named.push_back(report.text);
    EXPECT_EQ(named, (std::vector<std::string> { "photo\\", "plain.jpg" }));
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Zip: Zipping all in-process action output files",
                                    "ERROR: Zip: Failed to add " + (Root() / "out" / "photo\\").string()
                                        + " to zip file: No such file or directory." }));
}

TEST_F(ZipAll, FoldersWithBlanksAtTheEndsOfTheirNamesAreZippedWhole)
{
    fs::path gallery = Root() / "Trip ";
    WriteFile(gallery / "index.html", "<html>");
    WriteFile(gallery / "Holiday " / "a.jpg", "a");
    WriteFile(gallery / " lead" / "b.jpg", "b");
    auto folder = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(gallery)));
    EXPECT_EQ(Run({}, folder.get()), 0);
    std::vector<std::string> entries = Entries(m_zip);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const std::string& n) { return n.back() == '/'; }),
        entries.end());
    EXPECT_EQ(entries, (std::vector<std::string> { " lead/b.jpg", "Holiday /a.jpg", "index.html" }));
}

// The previous action's folder, holding pictures and folders whose names hold '*' and '?' and a
// named pipe: every file goes into the archive, and the pipe, which stores nothing, neither holds
// the delivery up nor goes in. Should the zip wait on it, the pipe gets a writer for a moment so
// that it can end, and the test fails instead of hanging.
TEST_F(ZipAll, APreviousFolderHoldingAPipeAndWildcardNamesIsZippedWithoutWaiting)
{
    fs::path gallery = Root() / "gallery";
    const std::vector<std::string> files = { "index.html", "*a.jpg", "x.*y.jpg", "a?b.jpg", "*dir/in.jpg", "*/b.jpg" };
    for (const std::string& name : files)
        WriteFile(gallery / name, name);
    const fs::path pipe = gallery / "images.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto folder = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(gallery) + u"/"));

    auto zipped = std::async(std::launch::async, [&] { return Run({}, folder.get()); });
    if (zipped.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        while (zipped.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                ::close(writer);
        ADD_FAILURE() << "the zip waited on a named pipe";
    }
    EXPECT_EQ(zipped.get(), 0);
    std::vector<std::string> entries = Entries(m_zip);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const std::string& n) { return n.back() == '/'; }),
        entries.end());
    std::vector<std::string> expected = files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

// A file whose name holds '\\' cannot be opened by path here; the archive is not claimed complete.
TEST_F(ZipAll, AFileThatCannotBeAddedFailsTheFolderSaySo)
{
    fs::path gallery = Root() / "gallery";
    WriteFile(gallery / "index.html", "<html>");
    WriteFile(gallery / "back\\slash.jpg", "x");
    auto folder = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(gallery)));
    EXPECT_EQ(Run({}, folder.get()), 10);
    std::vector<std::string> lines = ActionLogLines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1].rfind("ERROR: Zip: Failed to add " + gallery.string() + " to zip file: ", 0), 0u) << lines[1];
    const std::string reason = ReadableLog(lines[1]);
    EXPECT_NE(reason.find("back\\slash.jpg"), std::string::npos) << lines[1];
    EXPECT_NE(reason.find("backslash"), std::string::npos) << lines[1];
    EXPECT_EQ(m_action->GetOutputPath(), u"");
    EXPECT_FALSE(fs::exists(m_zip));
}

TEST_F(ZipAll, APasswordEncryptsEveryEntryAndNoPasswordIsNoProtection)
{
    WriteFile(Root() / "out" / "a.jpg", std::string(5000, 'a'));
    std::vector<RefPtr<CImageFileTarget>> targets { MakeTarget(Root() / "out" / "a.jpg") };
    m_action->SetPropertyInt(u"password_protect", 1);
    m_action->SetPropertyString(u"kPropPassword", u"s3cret \u00e9");
    EXPECT_EQ(Run(targets), 0);
    CommandResult right = RunCommand("7z t -p" + Quote("s3cret \xc3\xa9") + " " + Quote(m_zip.string()));
    EXPECT_EQ(right.exitCode, 0) << right.output;
    EXPECT_NE(right.output.find("Everything is Ok"), std::string::npos) << right.output;
    CommandResult wrong = RunCommand("7z t -pwrong " + Quote(m_zip.string()));
    EXPECT_NE(wrong.exitCode, 0) << wrong.output;

    // A stored password without protection asked for: a plain archive.
    m_action->SetPropertyInt(u"password_protect", 0);
    EXPECT_EQ(Run(targets), 0);
    EXPECT_EQ(Entries(m_zip), (std::vector<std::string> { "a.jpg" }));
    CommandResult plain = RunCommand("unzip -p " + Quote(m_zip.string()) + " a.jpg");
    EXPECT_EQ(plain.output, std::string(5000, 'a'));
}

// A collected file that opens and then fails its reads fails the archive's write, and the file is
// named with the system's reason; the archive already there is kept. With a password too, whether
// the first read fails or one part way. The test runs again in a child of the test program into
// which a shim is preloaded that fails the reads of that file.
TEST_F(ZipAll, AFileWhoseReadsFailIsNamedWithItsReasonAndTheArchiveIsKept)
{
    const char* const name = "bad-sector.jpg";
    if (!std::getenv("EIO_NAME")) {
        const std::string shim = testmain::BuildFailingReadsShim(Root().string());
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { std::string("EIO_NAME=") + name }));
        return;
    }
    std::string noise(200000, '\0');
    unsigned state = 5;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    const fs::path bad = Root() / "out" / name;
    WriteFile(Root() / "out" / "a.jpg", noise);
    WriteFile(bad, noise);
    std::vector<RefPtr<CImageFileTarget>> targets { MakeTarget(Root() / "photos" / "a.jpg", Root() / "out" / "a.jpg"),
        MakeTarget(Root() / "photos" / name, bad) };
    const std::string failed = "cannot read " + bad.string() + ": Input/output error.";
    struct Case {
        const char* name;
        int protect;
        const char* failingFrom; // the offset from which reads fail
    };
    const Case cases[] = {
        { "the first read", 0, "0" },
        { "a read part way", 0, "1" },
        { "the first read, with a password", 1, "0" },
        { "a read part way, with a password", 1, "1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_action->SetPropertyInt(u"password_protect", c.protect);
        m_action->SetPropertyString(u"kPropPassword", u"s3cret");
        // An archive of an earlier run, made while every read succeeds.
        ::unsetenv("EIO_NAME");
        fs::remove(m_zip);
        ASSERT_EQ(Run({ targets[0] }), 0);
        const std::string earlier = ReadFile(m_zip);
        ::setenv("EIO_NAME", name, 1);
        ::setenv("EIO_AFTER", c.failingFrom, 1);
        fs::remove(Root() / "vornalt.log");
        ForgetFailureReason();
        EXPECT_EQ(Run(targets), RESULT_FILE_SAVE_FAILED);
        EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Zip: Zipping all in-process action output files",
                                        "ERROR: Zip: Failed to write final zip to " + m_zip.string() + ": " + failed }));
        EXPECT_EQ(N(TakeFailureReason()), failed);
        EXPECT_EQ(m_action->GetOutputPath(), u"");
        EXPECT_EQ(ReadFile(m_zip), earlier);
        EXPECT_EQ(TreeFiles(Root() / "out"), (std::vector<std::string> { "a.jpg", name }));
        EXPECT_EQ(std::count_if(fs::directory_iterator(Root()), fs::directory_iterator(),
                      [](const fs::directory_entry& e) { return e.path().extension() == ".tmp"; }),
            0);
    }
}

TEST_F(ZipAll, FailuresGiveTheirCodesAndLeaveNoOutputPath)
{
    WriteFile(Root() / "out" / "a.jpg", "a");
    std::vector<RefPtr<CImageFileTarget>> targets { MakeTarget(Root() / "out" / "a.jpg") };
    WriteFile(Root() / "file", "a file where the archive's folder should be");
    std::string missingFolder = (Root() / "file" / "Output.zip").string();
    const std::string zipping = "MESSAGE: Zip: Zipping all in-process action output files";
    const std::string notADirectory = N(SingleLineText(SystemErrorTextW(ERROR_DIRECTORY)));
    const std::string full = N(SingleLineText(SystemErrorTextW(ERROR_DISK_FULL)));
    struct Case {
        const char* name;
        std::u16string zipPath;
        int protect;
        int code;
        std::vector<std::string> lines;
        std::string reason = ""; // the run's row and closing line show it
        bool diskFull = false;
    };
    const Case cases[] = {
        { "no folder for the archive", U(missingFolder), 0, 10,
            { zipping, "ERROR: Zip: Failed to write final zip to " + missingFolder + ": " + notADirectory },
            "cannot write " + missingFolder + ": " + notADirectory },
        { "a full disk", U(m_zip), 0, 10, { zipping, "ERROR: Zip: Failed to write final zip to " + m_zip.string() + ": " + full },
            "cannot write " + m_zip.string() + ": " + full, true },
        { "no archive path", u"", 0, 18, { "ERROR: Zip: There is no output zip file specified" } },
        { "a folder as the archive", U(Root() / "out"), 0, 18, { "ERROR: Zip: Failed to create zip file " + (Root() / "out").string() } },
        { "protection without a password", U(m_zip), 1, 18,
            { "ERROR: Zip: Password protection is enabled but no password is specified",
                "ERROR: Zip: Failed to create zip file " + m_zip.string() } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Root() / "vornalt.log");
        m_action->SetPropertyString(u"zippath", c.zipPath);
        m_action->SetPropertyInt(u"password_protect", c.protect);
        ForgetFailureReason();
        if (c.diskFull)
            InjectFileFaultForTesting(FileFaultPoint::Write, ENOSPC, 1000);
        EXPECT_EQ(Run(targets), c.code);
        ClearFileFaultsForTesting();
        EXPECT_EQ(ActionLogLines(), c.lines);
        if (!c.reason.empty()) {
            EXPECT_EQ(N(TakeFailureReason()), c.reason);
        }
        EXPECT_EQ(m_action->GetOutputPath(), u"");
        EXPECT_FALSE(fs::exists(m_zip));
    }
}

}
