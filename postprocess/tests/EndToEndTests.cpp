// The real program, run as a child process: a stack that resizes and saves photographs, makes a
// gallery of them and zips the gallery. Each test places the program and the shipped themes in
// its own folder (the log lives beside the program).

#include "PostProcessTestSupport.h"

#include "components/mail/tests/SmtpTestSupport.h"
#include "components/net/tests/FtpTestSupport.h"

#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/ResultCodes.h"
#include "postprocess/PostProcessActions.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/base/ErrorText.h"
#include "platform/base/Registry.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/FailingReadsShim.h"
#include "platform/testmain/ProgramCopies.h"
#include "platform/testmain/Regex.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace pptest;

namespace {

struct ActionSettings {
    std::u16string typeKey;
    std::map<std::u16string, std::u16string> properties;
};

// The lines with the runner's lines for the deliveries a failed post-process action (the last one
// told before "Error Post Processing") kept from running, after that action's line. The failed
// action's own error line says it failed; the runner adds none (D577).
std::vector<std::string> WithNotRunLines(std::vector<std::string> lines, const std::vector<std::string>& notRun = {})
{
    auto failed = std::find(lines.begin(), lines.end(), "MESSAGE: Error Post Processing");
    const std::string performing = "MESSAGE: Performing Post-Process Action ";
    auto begun = std::find_if(std::make_reverse_iterator(failed), lines.rend(),
        [&](const std::string& line) { return line.rfind(performing, 0) == 0; });
    if (failed == lines.end() || begun == lines.rend()) {
        ADD_FAILURE() << "no failed action in the expected lines";
        return lines;
    }
    const std::string action = begun->substr(performing.size());
    for (const std::string& skipped : notRun)
        failed = lines.insert(failed, "ERROR: CLI: " + skipped + " was not run: " + action + " failed before it") + 1;
    return lines;
}

class GalleryEndToEnd : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        RegisterPostProcessActions();
        fs::path built = fs::path(VORNALT_EXECUTABLE);
        m_program = Root() / "program" / "vornalt";
        fs::create_directories(m_program.parent_path());
        testmain::PlaceProgram(built, m_program);
        fs::copy(built.parent_path() / "gallery_themes", m_program.parent_path() / "gallery_themes", fs::copy_options::recursive);
        m_gallery = Root() / "gallery";
        fs::create_directories(m_gallery);
        fs::create_directories(Root() / "out");
    }

    // `count` photographs, one colour each; the last has a name that needs care in a page.
    fs::path MakePhotos(int count)
    {
        fs::path photos = Root() / "photos";
        for (int i = 1; i <= count; ++i) {
            std::string name = i == count && count > 1 ? "R&D #1 \"K\xc3\xb6ln\" <50%>.jpg" : "photo-" + std::to_string(100 + i) + ".jpg";
            WriteImage(photos / name, 640, 480, 0x102030u * unsigned(i % 7 + 1));
        }
        return photos;
    }

    void WriteStack(const fs::path& path, const std::vector<ActionSettings>& actions)
    {
        auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
        for (const ActionSettings& settings : actions) {
            auto action = RefPtr<CAction>::Adopt(CreateActionByType(settings.typeKey));
            ASSERT_TRUE(action) << N(settings.typeKey);
            for (const auto& [name, value] : settings.properties)
                action->SetPropertyString(name, value);
            stack->InsertAction(action.get(), -1);
        }
        ASSERT_EQ(stack->SaveToFile(U(path)), 0);
    }

    // resize, save, gallery, zip-all and then `after`, with the gallery's and the archive's
    // settings changed as given.
    fs::path GalleryStack(std::map<std::u16string, std::u16string> gallery, std::map<std::u16string, std::u16string> zip,
        const std::vector<ActionSettings>& after = {})
    {
        gallery.emplace(u"destinationdir", U(m_gallery));
        gallery.emplace(u"title", u"Trip to K\u00f6ln & <b>friends</b>");
        zip.emplace(u"zippath", U(Root() / "delivery" / "gallery.zip"));
        std::vector<ActionSettings> actions { ResizeAndSave()[0], ResizeAndSave()[1], { u"builtin_imagegallery", gallery },
            { u"builtin_zipall", zip } };
        actions.insert(actions.end(), after.begin(), after.end());
        fs::path stack = Root() / "gallery.stack";
        WriteStack(stack, actions);
        return stack;
    }

    std::vector<ActionSettings> ResizeAndSave()
    {
        return { { u"builtin__resizeimage", { { u"width", u"320" }, { u"aspectedge", u"width" } } },
            { u"builtin__savefile",
                { { u"destfolder", U(Root() / "out") }, { u"filenametemplate", u"%o" }, { u"destfiletype", u"2" } } } };
    }

    // The e-mail action for the peers' SMTP server, with the settings changed as given.
    ActionSettings Mail(std::map<std::u16string, std::u16string> settings = {})
    {
        settings.emplace(u"smtp_host", u"127.0.0.1");
        settings.emplace(u"smtp_port", U(std::to_string(GetDeliveryPeers().smtpPort)));
        settings.emplace(u"from_address", u"vornalt@example.test");
        settings.emplace(u"recipients", u"ann@example.test; bob@example.test");
        settings.emplace(u"email_subject", u"Our trip");
        return { u"builtin_email", settings };
    }

    // The FTP action for the peers' FTP server, into `remote`, with the settings changed as given.
    ActionSettings Upload(const std::string& remote, std::map<std::u16string, std::u16string> settings = {})
    {
        settings.emplace(u"ftphost", u"127.0.0.1");
        settings.emplace(u"ftpport", U(std::to_string(GetDeliveryPeers().ftpPort)));
        settings.emplace(u"username", u"uploader");
        settings.emplace(u"kPropPassword", u"secret");
        settings.emplace(u"passiveftp", u"1");
        settings.emplace(u"destinationdir", U(remote));
        return { u"builtin_ftp", settings };
    }

    // Compares log lines; an expected line ending in "*" needs only to start with the rest.
    static void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
    {
        bool same = actual.size() == expected.size();
        for (std::size_t i = 0; same && i < actual.size(); ++i) {
            const std::string& e = expected[i];
            same = !e.empty() && e.back() == '*' ? actual[i].rfind(e.substr(0, e.size() - 1), 0) == 0 : actual[i] == e;
        }
        if (!same) {
            std::string text = "actual lines:\n";
            for (const std::string& line : actual)
                text += "  " + line.substr(0, 300) + "\n";
            text += "expected:\n";
            for (const std::string& line : expected)
                text += "  " + line + "\n";
            ADD_FAILURE() << text;
        }
    }

    CommandResult Vornalt(const fs::path& stack, const fs::path& photos)
    {
        fs::remove(m_program.parent_path() / "vornalt.log");
        return RunCommand("cd " + Quote(Root().string()) + " && " + Quote(m_program.string()) + " -s " + Quote(stack.string())
            + " -d " + Quote(photos.string()));
    }

    // The log's lines from "Start Post Processing" on.
    std::vector<std::string> PostProcessLog()
    {
        std::vector<std::string> lines = ReadLogLines(m_program.parent_path() / "vornalt.log");
        auto start = std::find(lines.begin(), lines.end(), "MESSAGE: Start Post Processing");
        return std::vector<std::string>(start, lines.end());
    }


    // A configuration folder for the program (XDG_CONFIG_HOME) whose certificate store trusts the
    // test CA, as this process's does for the rest of the test.
    fs::path TrustingConfigFolder()
    {
        EXPECT_TRUE(TrustTestCa());
        fs::path folder = Root() / "trusting";
        fs::create_directories(folder);
        fs::create_directory_symlink(GetRegistryFolder(), folder / "vornalt");
        return folder;
    }

    // The program a second time, in a folder of its own, and so with a log of its own.
    fs::path SecondProgram()
    {
        const fs::path program = Root() / "program-b" / "vornalt";
        fs::create_directories(program.parent_path());
        testmain::PlaceProgram(m_program, program);
        fs::copy(m_program.parent_path() / "gallery_themes", program.parent_path() / "gallery_themes",
            fs::copy_options::recursive);
        return program;
    }

    // The shell command that runs `program` on `stack` and the pictures in Root()/`folder`, with
    // `variables` ("NAME=value ", each with its blank) set.
    std::string RunLine(const std::string& variables, const fs::path& program, const fs::path& stack, const std::string& folder)
    {
        return "cd " + Quote(Root().string()) + " && " + variables + "ASAN_OPTIONS=verify_asan_link_order=0 "
            + Quote(program.string()) + " -s " + Quote(stack.string()) + " -d " + Quote((Root() / folder).string());
    }

    // A watchdog, not a duration: whether the run reaches its hold (makes `mark`) before it ends.
    static bool Reaches(const fs::path& mark, std::future<CommandResult>& run)
    {
        for (int i = 0; i < 2400 && !fs::exists(mark); ++i)
            if (run.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
                break;
        return fs::exists(mark);
    }

    fs::path m_program;
    fs::path m_gallery;
};

// The files an archive holds (its folders' entries left out), sorted.
std::vector<std::string> ArchiveFiles(const fs::path& zip)
{
    const std::string script = "import sys, zipfile\n"
                               "for n in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):\n"
                               "    print(n) if not n.endswith('/') else None\n";
    CommandResult listed = RunCommand("python3 -c " + Quote(script) + " " + Quote(zip.string()));
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::vector<std::string> entries;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line);
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST_F(GalleryEndToEnd, TwentyOnePhotographsBecomeAGalleryAnArchiveAMessageAndAnUpload)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    fs::path photos = MakePhotos(21);
    fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    std::string remote = peers.NewFtpFolder("twenty-one");
    int messagesBefore = peers.MessageCount();
    CommandResult run = Vornalt(GalleryStack({}, {}, { Mail(), Upload(remote) }), photos);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    CommandResult checked = RunCommand("python3 " + Quote((TestSourceFolder() / "check_gallery.py").string()) + " "
        + Quote(m_gallery.string()));
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_EQ(checked.output, "page index.html 20\npage index2.html 1\n");

    std::string page1 = ReadFile(m_gallery / "index.html");
    std::string page2 = ReadFile(m_gallery / "index2.html");
    EXPECT_NE(page1.find("<ul>\r\n<li><div class=\"active\">1</div></li>\r\n<li><div class=\"not-active\"><a href=\"index2.html\" "
                         "title=\"Page 2\">2</a></div></li>\r\n<li><div class=\"next\"><a href=\"index2.html\">Next</a></div></li></ul>"),
        std::string::npos);
    EXPECT_NE(page2.find("<ul>\r\n<li><div class=\"previous\"><a href=\"index.html\">Previous</a></div></li><li><div "
                         "class=\"not-active\"><a href=\"index.html\" title=\"Page 1\">1</a></div></li>\r\n<li><div "
                         "class=\"active\">2</div></li>\r\n</ul>"),
        std::string::npos);
    // Every line of every page ends in CR LF.
    for (const std::string& page : { page1, page2 }) {
        std::size_t lf = 0;
        for (std::size_t at = page.find('\n'); at != std::string::npos; at = page.find('\n', at + 1)) {
            ++lf;
            EXPECT_TRUE(at > 0 && page[at - 1] == '\r') << "a bare LF at byte " << at;
        }
        EXPECT_GT(lf, 10u);
    }
    // The title goes in as it was written; the awkward name is encoded in links, escaped in text.
    EXPECT_NE(page1.find("Trip to K\xc3\xb6ln & <b>friends</b>"), std::string::npos);
    EXPECT_NE(page2.find("href=\"images/R%26D%20%231%20%22K%C3%B6ln%22%20%3C50%25%3E.jpg\""), std::string::npos);
    EXPECT_NE(page2.find("R&amp;D #1 &quot;K\xc3\xb6ln&quot; &lt;50%&gt;.jpg"), std::string::npos);
    EXPECT_EQ(TreeFiles(m_gallery / "thumbs").size(), 21u);
    EXPECT_EQ(TreeFiles(m_gallery / "images").size(), 21u);

    EXPECT_EQ(PostProcessLog(),
        (std::vector<std::string> { "MESSAGE: Start Post Processing", "MESSAGE: Performing Post-Process Action Image Gallery",
            "MESSAGE: Zip: Zipping post-process action output directory " + m_gallery.string() + "/",
            "MESSAGE: Performing Post-Process Action Zip", "MESSAGE: Performing Post-Process Action E-Mail",
            "MESSAGE: FTP: FTPing all in-process actions output files", "MESSAGE: Performing Post-Process Action FTP",
            "MESSAGE: Finished Post Processing", "Vornalt Log Closed" }));

    // The archive holds the whole gallery tree.
    CommandResult tested = RunCommand("unzip -t " + Quote(zip.string()));
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    std::vector<std::string> entries = ArchiveFiles(zip);
    std::vector<std::string> tree = TreeFiles(m_gallery);
    EXPECT_EQ(entries, tree);
    EXPECT_GT(tree.size(), 45u);
    EXPECT_TRUE(std::find(tree.begin(), tree.end(), "style.css") != tree.end());

    // One message to both recipients, whose one attachment is the archive.
    ASSERT_EQ(peers.MessageCount(), messagesBefore + 1);
    std::string wire = ReadFile(peers.MailFolder() / "wire.log");
    EXPECT_NE(wire.find("MESSAGE " + std::to_string(messagesBefore + 1) + " FROM:vornalt@example.test TO:ann@example.test,bob@example.test"),
        std::string::npos)
        << wire;
    auto attachments = MessageAttachments(messagesBefore + 1, Root());
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].first, "gallery.zip");
    EXPECT_TRUE(attachments[0].second == ReadFile(zip)) << "the attachment differs from the archive";

    // The e-mail action publishes no output, so the upload after it takes the collected files:
    // the 21 saved pictures.
    fs::path home = peers.FtpHome() / remote.substr(1);
    std::vector<std::string> uploaded = TreeFiles(home);
    EXPECT_EQ(uploaded, TreeFiles(Root() / "out"));
    EXPECT_EQ(uploaded.size(), 21u);
    EXPECT_EQ(ReadFile(home / "photo-105.jpg"), ReadFile(Root() / "out" / "photo-105.jpg"));

    // With a password every entry needs it; an upload right after the archive sends the archive.
    fs::remove_all(m_gallery);
    fs::create_directories(m_gallery);
    std::string second = peers.NewFtpFolder("protected");
    run = Vornalt(GalleryStack({ { u"theme", u"midnight" } }, { { u"password_protect", u"1" }, { u"kPropPassword", u"t0p s3cret" } },
                      { Upload(second) }),
        photos);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CommandResult right = RunCommand("7z t -p" + Quote("t0p s3cret") + " " + Quote(zip.string()));
    EXPECT_EQ(right.exitCode, 0) << right.output;
    EXPECT_NE(right.output.find("Everything is Ok"), std::string::npos) << right.output;
    EXPECT_NE(RunCommand("7z t -pwrong " + Quote(zip.string())).exitCode, 0);
    EXPECT_EQ(TreeFiles(peers.FtpHome() / second.substr(1)), (std::vector<std::string> { "gallery.zip" }));
    EXPECT_TRUE(ReadFile(peers.FtpHome() / second.substr(1) / "gallery.zip") == ReadFile(zip));
    EXPECT_EQ(PostProcessLog().at(4), "MESSAGE: FTP: FTPing file from previous Post-Process action: " + zip.string());
    EXPECT_EQ(PostProcessLog().at(5), "MESSAGE: Performing Post-Process Action FTP");
}

TEST_F(GalleryEndToEnd, EachFailureOfTheGalleryAndTheArchiveEndsTheRunWithItsLine)
{
    fs::path photos = MakePhotos(2);
    fs::path program = m_program.parent_path();
    WriteFile(Root() / "a-file", "in the way");
    std::string gallery = m_gallery.string();
    // Each action's lines come before its "Performing" line, written once it has run.
    const std::string galleryTold = "MESSAGE: Performing Post-Process Action Image Gallery";
    const std::string zipTold = "MESSAGE: Performing Post-Process Action Zip";
    const std::vector<std::string> galleryFailed { "MESSAGE: Error Post Processing", "Vornalt Log Closed" };
    const std::vector<std::string> zipFailed = galleryFailed;
    const std::string zipping = "MESSAGE: Zip: Zipping post-process action output directory " + gallery + "/";
    struct Case {
        const char* name; // with the code the action returns
        std::map<std::u16string, std::u16string> gallery;
        std::map<std::u16string, std::u16string> zip;
        std::vector<std::string> lines;
        std::vector<std::string> tail;
        bool thumbsInTheWay = false;
        std::vector<std::string> notRun = { "Zip" }; // after the gallery that failed
    };
    const std::vector<Case> cases = {
        { "2, missing theme", { { u"theme", u"nosuch" } }, {},
            { "ERROR: Image Gallery: Theme folder does not exist (" + program.string() + "/gallery_themes/nosuch/)", galleryTold }, galleryFailed },
        { "2, theme outside the themes folder", { { u"theme", u"../../photos" } }, {},
            { "ERROR: Image Gallery: Theme folder does not exist (" + program.string() + "/gallery_themes/../../photos/)", galleryTold },
            galleryFailed },
        { "2, missing destination", { { u"destinationdir", U(Root() / "nowhere") } }, {},
            { "ERROR: Image Gallery: Destination folder does not exist (" + (Root() / "nowhere").string() + ")", galleryTold }, galleryFailed },
        { "16, no thumbnails per page", { { u"thumbsperpage", u"0" } }, {},
            { "ERROR: Image Gallery: Invalid page count specified (0)", galleryTold }, galleryFailed },
        { "17, thumbnail folder not made", {}, {},
            { "ERROR: Image Gallery: Failed to create thumbnail folder(" + gallery + "/thumbs/)", galleryTold }, galleryFailed, true },
        { "10, archive not written", {}, { { u"zippath", U(Root() / "a-file" / "gallery.zip") } },
            { galleryTold, zipping,
                "ERROR: Zip: Failed to write final zip to " + (Root() / "a-file" / "gallery.zip").string() + ": "
                    + N(SingleLineText(SystemErrorTextW(ERROR_DIRECTORY))),
                zipTold },
            zipFailed, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_gallery);
        fs::create_directories(m_gallery);
        if (c.thumbsInTheWay)
            WriteFile(m_gallery / "thumbs", "a file, not a folder");
        CommandResult run = Vornalt(GalleryStack(c.gallery, c.zip), photos);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // The closing line says which part failed: not the targets, the post-processing.
        EXPECT_NE(run.output.find("vornalt: post-processing failed: "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("files failed"), std::string::npos) << run.output;
        std::vector<std::string> expected { "MESSAGE: Start Post Processing" };
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(PostProcessLog(), WithNotRunLines(expected, c.notRun));
        EXPECT_FALSE(fs::exists(Root() / "delivery" / "gallery.zip"));
    }
    // An archive that can never be written is refused before any picture is worked on.
    const std::pair<std::map<std::u16string, std::u16string>, std::string> refused[] = {
        { { { u"zippath", u"" } }, "There is no output zip file specified" },
        { { { u"password_protect", u"1" } }, "Password protection is enabled but no password is specified" },
    };
    for (const auto& [zip, why] : refused) {
        SCOPED_TRACE(why);
        fs::remove_all(Root() / "out");
        fs::create_directories(Root() / "out");
        CommandResult run = Vornalt(GalleryStack({}, zip), photos);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(" was not run: Zip: " + why + "; see "), std::string::npos) << run.output;
        EXPECT_TRUE(PostProcessLog().empty());
        EXPECT_TRUE(fs::is_empty(Root() / "out"));
        EXPECT_FALSE(fs::exists(Root() / "delivery" / "gallery.zip"));
    }
}

// Preloaded into the program: the first write of more than a byte into a file whose path holds
// KILL_WRITING writes half of it and kills the process, as a kill or a power cut during a copy.
const char kKillWritingShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
ssize_t write(int fd, const void* bytes, size_t count) {
    ssize_t (*real)(int, const void*, size_t) = dlsym(RTLD_NEXT, "write");
    const char* at = getenv("KILL_WRITING");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = at && count > 1 ? readlink(link, path, sizeof path - 1) : -1;
    if (length > 0) {
        path[length] = 0;
        if (strstr(path, at)) { real(fd, bytes, count / 2); raise(SIGKILL); }
    }
    return real(fd, bytes, count);
}
)";

// Preloaded into the program: every write into a file whose path begins with EIO_UNDER fails with
// EIO, as on a failing disk or a dropped network mount.
const char kFailingWritesShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
ssize_t write(int fd, const void* bytes, size_t count) {
    ssize_t (*real)(int, const void*, size_t) = dlsym(RTLD_NEXT, "write");
    const char* under = getenv("EIO_UNDER");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = under ? readlink(link, path, sizeof path - 1) : -1;
    if (length > 0) {
        path[length] = 0;
        if (strncmp(path, under, strlen(under)) == 0) { errno = EIO; return -1; }
    }
    return real(fd, bytes, count);
}
)";

// The files below the folder named as this program's writers name their temporary files.
std::vector<std::string> MarkedTemporaries(const std::vector<std::string>& files)
{
    static const std::regex marked(R"((^|.*/)\.[^/]+\.vornalt-[a-z0-9]{8}\.tmp)");
    std::vector<std::string> found;
    for (const std::string& file : files)
        if (std::regex_match(file, marked))
            found.push_back(file);
    return found;
}

// A run killed while the gallery writes leaves a cut copy under a hidden temporary name, in
// thumbs/, images/, the gallery's own folder or a folder of its theme. The next run that writes
// the gallery removes it before it writes there, so neither the gallery nor the archive of it
// holds it; a file of the user's named much like one (without this program's mark) stays.
TEST_F(GalleryEndToEnd, ACopyCutByAKillIsRemovedByTheNextRunAndNeverDelivered)
{
    const std::string shim = testmain::BuildShim(Root().string(), "kill_writing", kKillWritingShim);
    ASSERT_FALSE(shim.empty());
    const fs::path photos = MakePhotos(2);
    const fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    const fs::path stack = GalleryStack({}, {});
    const std::string gallery = m_gallery.string();
    const std::string users = "thumbs/.photo-101.jpg.vornalt-NOTOURS1.tmp";
    struct Case {
        const char* name;
        std::string writing; // the temporary file the kill cuts
        std::string folder;  // where it lies
    };
    const Case cases[] = {
        { "a thumbnail", "/thumbs/.photo-101.jpg.vornalt-", gallery + "/thumbs/" },
        { "a picture", "/images/.photo-101.jpg.vornalt-", gallery + "/images/" },
        { "a page", "/gallery/.index.html.vornalt-", gallery + "/" },
        { "a file of the theme", "/art/.paper.png.vornalt-", gallery + "/art/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_gallery);
        WriteFile(m_gallery / users, "the user's own");
        fs::remove(zip);
        fs::remove(m_program.parent_path() / "vornalt.log");
        CommandResult killed = RunCommand("cd " + Quote(Root().string()) + " && LD_PRELOAD=" + Quote(shim) + " KILL_WRITING="
            + Quote(c.writing) + " ASAN_OPTIONS=verify_asan_link_order=0 " + Quote(m_program.string()) + " -s "
            + Quote(stack.string()) + " -d " + Quote(photos.string()) + "; echo \"status $?\"");
        EXPECT_EQ(killed.output, "status " + std::to_string(128 + SIGKILL) + "\n");
        const std::vector<std::string> cut = MarkedTemporaries(TreeFiles(m_gallery));
        ASSERT_EQ(cut.size(), 1u) << killed.output;
        EXPECT_EQ(gallery + "/" + cut[0].substr(0, cut[0].rfind('/') + 1), c.folder);
        EXPECT_FALSE(fs::exists(zip));

        CommandResult run = Vornalt(stack, photos);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> tree = TreeFiles(m_gallery);
        EXPECT_EQ(MarkedTemporaries(tree), std::vector<std::string> {});
        EXPECT_EQ(ReadFile(m_gallery / users), "the user's own");
        const std::vector<std::string> log = ReadLogLines(m_program.parent_path() / "vornalt.log");
        EXPECT_EQ(std::count(log.begin(), log.end(), "MESSAGE: Removed 1 temporary file an earlier run left in " + c.folder), 1)
            << run.output;
        const std::vector<std::string> entries = ArchiveFiles(zip);
        EXPECT_EQ(entries, tree);
        EXPECT_EQ(MarkedTemporaries(entries), std::vector<std::string> {});
    }
}

// Every write into the gallery's folder fails (EIO): the gallery logs each copy and page it could
// not write and goes on, and its result stays a success, so the archive after it still runs; but
// the run ends with problems, and its closing line counts what the gallery could not write and
// names the first with why. With the copy of one picture alone failing, the line names that one.
TEST_F(GalleryEndToEnd, AGalleryThatCouldNotBeWrittenEndsTheRunWithProblems)
{
    const std::string shim = testmain::BuildShim(Root().string(), "failing_writes", kFailingWritesShim);
    ASSERT_FALSE(shim.empty());
    const fs::path photos = MakePhotos(3);
    const fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    const fs::path stack = GalleryStack({}, {});
    const std::string gallery = m_gallery.string();
    const std::string log = (m_program.parent_path() / "vornalt.log").string();
    const std::string why = N(SingleLineText(SystemErrorTextW(ERROR_GEN_FAILURE)));
    ASSERT_FALSE(why.empty());
    const std::size_t themeFiles = TreeFiles(m_program.parent_path() / "gallery_themes" / "default").size();
    struct Case {
        const char* name;
        std::string under; // where writes fail
        std::string closing;
        std::size_t errors; // the gallery's error lines
    };
    const Case cases[] = {
        { "every file", gallery + "/",
            "vornalt: 3 files processed, " + std::to_string(3 + 3 + 1 + themeFiles) + " files not written by Image Gallery (first "
                + gallery + "/thumbs/photo-101.jpg: " + why + "); see " + log + "\n",
            3 + 3 + 1 + 1 },
        { "one picture", gallery + "/images/.photo-102.jpg.vornalt-",
            "vornalt: 3 files processed, 1 file not written by Image Gallery (" + gallery + "/images/photo-102.jpg: " + why
                + "); see " + log + "\n",
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_gallery);
        fs::create_directories(m_gallery);
        fs::remove(zip);
        fs::remove(log);
        CommandResult run = RunCommand("cd " + Quote(Root().string()) + " && LD_PRELOAD=" + Quote(shim) + " EIO_UNDER="
            + Quote(c.under) + " ASAN_OPTIONS=verify_asan_link_order=0 " + Quote(m_program.string()) + " -s "
            + Quote(stack.string()) + " -d " + Quote(photos.string()));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output, c.closing);
        const std::vector<std::string> lines = PostProcessLog();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.rfind("ERROR: Image Gallery: ", 0) == 0; }),
            long(c.errors))
            << run.output;
        // The gallery's result is kept: the archive after it ran, and post-processing finished.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "MESSAGE: Performing Post-Process Action Zip"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "MESSAGE: Finished Post Processing"), lines.end());
        EXPECT_EQ(MarkedTemporaries(TreeFiles(m_gallery)), std::vector<std::string> {});
    }
}

// The lines of the log that begin "ERROR:".
std::vector<std::string> ErrorLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> errors;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(errors),
        [](const std::string& line) { return line.rfind("ERROR:", 0) == 0; });
    return errors;
}

// A copy whose target is its own source lost nothing: Save File writing the resized pictures into
// the gallery's thumbs/, and a gallery made again from its own images/, leave every file in place
// and whole, and the run ends well, with no error line.
TEST_F(GalleryEndToEnd, ACopyOntoItsOwnSourceIsNoFileNotWritten)
{
    const fs::path photos = MakePhotos(3);
    const fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    const std::string log = (m_program.parent_path() / "vornalt.log").string();
    std::vector<ActionSettings> intoThumbs = ResizeAndSave();
    intoThumbs[1].properties[u"destfolder"] = U(m_gallery / "thumbs");
    intoThumbs.push_back({ u"builtin_imagegallery", { { u"destinationdir", U(m_gallery) } } });
    intoThumbs.push_back({ u"builtin_zipall", { { u"zippath", U(zip) } } });
    const fs::path intoThumbsStack = Root() / "into-thumbs.stack";
    WriteStack(intoThumbsStack, intoThumbs);
    struct Case {
        const char* name;
        fs::path stack;
        fs::path pictures;   // what the run is given
        bool galleryBefore; // a gallery of the photographs made first
    };
    const Case cases[] = {
        { "Save File into thumbs/", intoThumbsStack, photos, false },
        { "again from its own images/", GalleryStack({}, {}), m_gallery / "images", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_gallery);
        fs::create_directories(m_gallery / "thumbs");
        if (c.galleryBefore) {
            ASSERT_EQ(Vornalt(GalleryStack({}, {}), photos).exitCode, 0);
        }
        fs::remove(zip);
        CommandResult run = Vornalt(c.stack, c.pictures);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "vornalt: 3 files processed; log in " + log + "\n");
        EXPECT_EQ(ErrorLines(ReadLogLines(log)), std::vector<std::string> {});
        for (const std::string& name : TreeFiles(photos)) {
            EXPECT_TRUE(ReadFile(m_gallery / "images" / name) == ReadFile(photos / name)) << name;
            EXPECT_GT(fs::file_size(m_gallery / "thumbs" / name), 0u) << name;
        }
        EXPECT_EQ(TreeFiles(m_gallery / "images").size(), 3u);
        EXPECT_EQ(TreeFiles(m_gallery / "thumbs").size(), 3u);
        CommandResult checked = RunCommand("python3 " + Quote((TestSourceFolder() / "check_gallery.py").string()) + " "
            + Quote(m_gallery.string()));
        EXPECT_EQ(checked.output, "page index.html 3\n");
        EXPECT_TRUE(fs::exists(zip));
    }
}

// Preloaded into the program: a rename onto a path ending in HOLD_RENAME first makes the file
// HOLD_MARK, then waits until HOLD_RELEASE exists (60 s at most), as a rename on a slow network
// file system takes its time.
const char kHeldRenameShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
static void hold(const char* to) {
    const char* end = getenv("HOLD_RENAME");
    size_t length = end ? strlen(end) : 0, size = to ? strlen(to) : 0;
    if (!end || size < length || strcmp(to + size - length, end) != 0) return;
    int (*real_open)(const char*, int, ...) = dlsym(RTLD_NEXT, "open");
    int fd = real_open(getenv("HOLD_MARK"), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
    for (int i = 0; i < 1200 && access(getenv("HOLD_RELEASE"), F_OK) != 0; ++i) usleep(50000);
}
int rename(const char* from, const char* to) {
    hold(to);
    int (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}
int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    hold(to);
    int (*real)(int, const char*, int, const char*) = dlsym(RTLD_NEXT, "renameat");
    return real(fromFolder, from, toFolder, to);
}
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    hold(to);
    int (*real)(int, const char*, int, const char*, unsigned) = dlsym(RTLD_NEXT, "renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}
)";

// Two runs write one gallery folder. Run A's copy of alpha.jpg into images/ waits in its rename
// (a slow network file system) while run B begins: B's sweep of images/ must spare A's copy in
// flight, so both runs end well and the gallery holds both pictures whole.
TEST_F(GalleryEndToEnd, AnotherRunsSweepSparesACopyInFlight)
{
    const std::string shim = testmain::BuildShim(Root().string(), "held_rename", kHeldRenameShim);
    ASSERT_FALSE(shim.empty());
    WriteImage(Root() / "a" / "alpha.jpg", 640, 480, 0x204060u);
    WriteImage(Root() / "b" / "beta.jpg", 640, 480, 0x604020u);
    std::vector<ActionSettings> actions = ResizeAndSave();
    actions.push_back({ u"builtin_imagegallery", { { u"destinationdir", U(m_gallery) } } });
    const fs::path stack = Root() / "gallery-only.stack";
    WriteStack(stack, actions);
    const fs::path programB = SecondProgram();
    const fs::path held = Root() / "held", release = Root() / "release";
    std::future<CommandResult> runA = std::async(std::launch::async, [&] {
        return RunCommand(RunLine("LD_PRELOAD=" + Quote(shim) + " HOLD_RENAME=/images/alpha.jpg HOLD_MARK=" + Quote(held.string())
                + " HOLD_RELEASE=" + Quote(release.string()) + " ",
            m_program, stack, "a"));
    });
    if (!Reaches(held, runA)) {
        WriteFile(release, "");
        FAIL() << "run A never renamed its copy of alpha.jpg: " << runA.get().output;
    }
    const CommandResult runB = RunCommand(RunLine("", programB, stack, "b"));
    WriteFile(release, "");
    const CommandResult resultA = runA.get();
    EXPECT_EQ(resultA.exitCode, 0) << resultA.output;
    EXPECT_EQ(runB.exitCode, 0) << runB.output;
    EXPECT_EQ(resultA.output, "vornalt: 1 file processed; log in " + (m_program.parent_path() / "vornalt.log").string() + "\n");
    EXPECT_TRUE(ReadFile(m_gallery / "images" / "alpha.jpg") == ReadFile(Root() / "a" / "alpha.jpg"));
    EXPECT_TRUE(ReadFile(m_gallery / "images" / "beta.jpg") == ReadFile(Root() / "b" / "beta.jpg"));
    EXPECT_EQ(MarkedTemporaries(TreeFiles(m_gallery)), std::vector<std::string> {});
}

// Preloaded into the program: a file made (O_CREAT) at a path holding HOLD_CREATE first makes the
// file HOLD_MARK, then waits until HOLD_RELEASE exists (60 s at most).
const char kHeldCreateShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
static void hold(const char* path, int flags) {
    const char* part = getenv("HOLD_CREATE");
    if (!(flags & O_CREAT) || !part || !path || !strstr(path, part)) return;
    int (*real_open)(const char*, int, ...) = dlsym(RTLD_NEXT, "open");
    int fd = real_open(getenv("HOLD_MARK"), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
    for (int i = 0; i < 1200 && access(getenv("HOLD_RELEASE"), F_OK) != 0; ++i) usleep(50000);
}
#define HOLDING(call) \
    int call(const char* path, int flags, ...) { \
        mode_t mode = 0; \
        if (flags & (O_CREAT | O_TMPFILE)) { va_list more; va_start(more, flags); mode = va_arg(more, mode_t); va_end(more); } \
        hold(path, flags); \
        int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, #call); \
        return real(path, flags, mode); \
    }
HOLDING(open)
HOLDING(open64)
)";

// Two runs write one gallery folder, and the second zips it. Run A's copy of alpha.jpg waits in
// its rename (its temporary file, locked, in images/) while run B makes its gallery and lists the
// folder for its archive; A's rename then ends before B writes the archive. A writer's temporary
// is no file of the gallery: B packs neither A's copy in flight nor a killed run's leftover in a
// folder no sweep visits, and counts neither as left out; a user's files named much like one are
// packed.
TEST_F(GalleryEndToEnd, AnotherRunsCopyInFlightIsNoFileOfTheArchive)
{
    const std::string renameShim = testmain::BuildShim(Root().string(), "held_rename", kHeldRenameShim);
    const std::string createShim = testmain::BuildShim(Root().string(), "held_create", kHeldCreateShim);
    ASSERT_FALSE(renameShim.empty());
    ASSERT_FALSE(createShim.empty());
    WriteImage(Root() / "a" / "alpha.jpg", 640, 480, 0x204060u);
    WriteImage(Root() / "b" / "beta.jpg", 640, 480, 0x604020u);
    const fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    std::vector<ActionSettings> actions = ResizeAndSave();
    actions.push_back({ u"builtin_imagegallery", { { u"destinationdir", U(m_gallery) } } });
    const fs::path stackA = Root() / "gallery-only.stack";
    WriteStack(stackA, actions);
    actions.push_back({ u"builtin_zipall", { { u"zippath", U(zip) } } });
    const fs::path stackB = Root() / "gallery-and-zip.stack";
    WriteStack(stackB, actions);
    const std::string leftover = "extra/.old.jpg.vornalt-k3x9q2mz.tmp";
    const std::vector<std::string> users { "extra/.old.jpg.vornalt-k3x9q2m.tmp", "images/.alpha.jpg.vornalt-NOTOURS1.tmp",
        "notes.tmp", "thumbs/.alpha.jpg.tmp" };
    WriteFile(m_gallery / leftover, "a killed run's copy, cut");
    for (const std::string& file : users)
        WriteFile(m_gallery / file, "the user's own");
    const fs::path programB = SecondProgram();
    const fs::path heldA = Root() / "held-a", releaseA = Root() / "release-a";
    const fs::path heldB = Root() / "held-b", releaseB = Root() / "release-b";
    const auto releaseBoth = [&] {
        WriteFile(releaseA, "");
        WriteFile(releaseB, "");
    };
    std::future<CommandResult> runA = std::async(std::launch::async, [&] {
        return RunCommand(RunLine("LD_PRELOAD=" + Quote(renameShim) + " HOLD_RENAME=/images/alpha.jpg HOLD_MARK="
                + Quote(heldA.string()) + " HOLD_RELEASE=" + Quote(releaseA.string()) + " ",
            m_program, stackA, "a"));
    });
    if (!Reaches(heldA, runA)) {
        releaseBoth();
        FAIL() << "run A never renamed its copy of alpha.jpg: " << runA.get().output;
    }
    std::future<CommandResult> runB = std::async(std::launch::async, [&] {
        return RunCommand(RunLine("LD_PRELOAD=" + Quote(createShim) + " HOLD_CREATE=" + Quote("/delivery/.gallery.zip.vornalt-")
                + " HOLD_MARK=" + Quote(heldB.string()) + " HOLD_RELEASE=" + Quote(releaseB.string()) + " ",
            programB, stackB, "b"));
    });
    if (!Reaches(heldB, runB)) {
        releaseBoth();
        FAIL() << "run B never began its archive: " << runB.get().output;
    }
    WriteFile(releaseA, "");
    const CommandResult resultA = runA.get();
    WriteFile(releaseB, "");
    const CommandResult resultB = runB.get();
    EXPECT_EQ(resultA.exitCode, 0) << resultA.output;
    EXPECT_EQ(resultB.exitCode, 0) << resultB.output;
    EXPECT_EQ(resultB.output, "vornalt: 1 file processed; log in " + (programB.parent_path() / "vornalt.log").string() + "\n");
    const std::vector<std::string> entries = ArchiveFiles(zip);
    EXPECT_EQ(MarkedTemporaries(entries), std::vector<std::string> {});
    for (const std::string& file : users)
        EXPECT_NE(std::find(entries.begin(), entries.end(), file), entries.end()) << file;
    for (const char* file : { "images/beta.jpg", "thumbs/beta.jpg", "index.html" })
        EXPECT_NE(std::find(entries.begin(), entries.end(), file), entries.end()) << file;
    EXPECT_TRUE(ReadFile(m_gallery / "images" / "alpha.jpg") == ReadFile(Root() / "a" / "alpha.jpg"));
}

// A writer's temporary in a gallery's folder (a killed run's leftover in a folder of the user's,
// which no sweep visits) is no file of the gallery for the deliveries that walk it either: the
// upload's tree does not send it, E-Mail does not attach it nor count it among the files a message
// may carry, and neither names it as left out; a user's file named much like one goes as any
// other. One picture, with a theme that has no sample picture: the gallery's nine files and the
// user's make ten, what one message carries.
TEST_F(GalleryEndToEnd, AWritersTemporaryIsNoFileOfTheFolderSentOrMailed)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    const fs::path photos = MakePhotos(1);
    ASSERT_TRUE(fs::remove(m_program.parent_path() / "gallery_themes" / "default" / "sample.jpg"));
    const std::string leftover = "extra/.old.jpg.vornalt-k3x9q2mz.tmp";
    const std::string users = "extra/.old.jpg.vornalt-k3x9q2m.tmp";
    const std::string remote = peers.NewFtpFolder("temporaries");
    struct Case {
        const char* name;
        ActionSettings delivery;
    };
    const Case cases[] = { { "FTP Upload", Upload(remote) }, { "E-Mail", Mail() } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_gallery);
        fs::create_directories(m_gallery);
        WriteFile(m_gallery / leftover, "a killed run's copy, cut");
        WriteFile(m_gallery / users, "the user's own");
        std::vector<ActionSettings> actions = ResizeAndSave();
        actions.push_back({ u"builtin_imagegallery", { { u"destinationdir", U(m_gallery) } } });
        actions.push_back(c.delivery);
        const fs::path stack = Root() / "gallery-delivery.stack";
        WriteStack(stack, actions);
        const int messages = peers.MessageCount();
        const CommandResult run = Vornalt(stack, photos);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "vornalt: 1 file processed; log in " + (m_program.parent_path() / "vornalt.log").string() + "\n");
        std::vector<std::string> gallery = TreeFiles(m_gallery);
        ASSERT_EQ(MarkedTemporaries(gallery), std::vector<std::string> { leftover });
        gallery.erase(std::find(gallery.begin(), gallery.end(), leftover));
        EXPECT_EQ(gallery.size(), 10u) << testing::PrintToString(gallery);
        if (c.delivery.typeKey == u"builtin_ftp") {
            const fs::path home = peers.FtpHome() / remote.substr(1);
            EXPECT_EQ(TreeFiles(home), gallery);
            EXPECT_EQ(ReadFile(home / users), "the user's own");
            continue;
        }
        ASSERT_EQ(peers.MessageCount(), messages + 1);
        const auto attachments = MessageAttachments(messages + 1, Root());
        std::vector<std::string> attached, expected;
        for (const auto& [name, bytes] : attachments)
            attached.push_back(name);
        for (const std::string& file : gallery)
            expected.push_back(fs::path(file).filename().string());
        std::sort(attached.begin(), attached.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(attached, expected);
    }
}

// The first read of the theme's thumbnail template fails (EIO, a network mount's hiccup; the
// theme's copy after it reads the file whole): no page is made from the other templates alone,
// the page is named with the read's reason, and the run ends with problems. A read that fails
// every time names the page first, then the theme's copy. A theme without the template is no
// problem: its pages are made without it.
TEST_F(GalleryEndToEnd, ATemplateThatCouldNotBeReadMakesNoPageAndSaysWhy)
{
    const std::string shim = testmain::BuildFailingReadsShim(Root().string());
    ASSERT_FALSE(shim.empty());
    const fs::path photos = MakePhotos(3);
    const fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    const fs::path stack = GalleryStack({}, {});
    const std::string gallery = m_gallery.string();
    const std::string log = (m_program.parent_path() / "vornalt.log").string();
    const fs::path thumbnail = m_program.parent_path() / "gallery_themes" / "default" / "templ.thumbnail.html";
    const std::string kept = ReadFile(thumbnail);
    const std::string why = N(SingleLineText(SystemErrorTextW(ERROR_GEN_FAILURE)));
    const std::string unread = "cannot read " + thumbnail.string() + ": " + why;
    const std::string page = "ERROR: Image Gallery: Error while writing HTML file to disk: " + unread;
    struct Case {
        const char* name;
        std::string failing; // the shim's variables
        bool missing = false;
        std::string closing;
        std::vector<std::string> errors;
        std::string pages; // what check_gallery.py says
    };
    const Case cases[] = {
        { "the first read fails", "EIO_NAME=templ.thumbnail.html EIO_TIMES=1", false,
            "vornalt: 3 files processed, 1 file not written by Image Gallery (" + gallery + "/index.html: " + unread + "); see "
                + log + "\n",
            { page }, "" },
        { "every read fails", "EIO_NAME=templ.thumbnail.html", false,
            "vornalt: 3 files processed, 2 files not written by Image Gallery (first " + gallery + "/index.html: " + unread
                + "); see " + log + "\n",
            { page,
                "ERROR: Image Gallery: Copying the theme directory did not succeed completely.  There may be problems with "
                "outputted gallery" },
            "" },
        { "no thumbnail template", "", true, "vornalt: 3 files processed; log in " + log + "\n", {}, "page index.html 0\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_gallery);
        fs::create_directories(m_gallery);
        fs::remove(zip);
        fs::remove(log);
        if (c.missing)
            fs::remove(thumbnail);
        CommandResult run = RunCommand("cd " + Quote(Root().string()) + " && LD_PRELOAD=" + Quote(shim) + " " + c.failing
            + " ASAN_OPTIONS=verify_asan_link_order=0 " + Quote(m_program.string()) + " -s " + Quote(stack.string()) + " -d "
            + Quote(photos.string()));
        EXPECT_EQ(run.exitCode, c.closing.find("not written") == std::string::npos ? 0 : 1) << run.output;
        EXPECT_EQ(run.output, c.closing);
        EXPECT_EQ(ErrorLines(PostProcessLog()), c.errors);
        CommandResult checked = RunCommand("python3 " + Quote((TestSourceFolder() / "check_gallery.py").string()) + " "
            + Quote(gallery));
        EXPECT_EQ(checked.output, c.pages);
        // The gallery's result is kept, so the archive after it still runs (D668).
        EXPECT_TRUE(fs::exists(zip));
        WriteFile(thumbnail, kept);
    }
}

// A theme's template that is a named pipe is never opened so that it waits: the run waited for a
// writer for ever, and SIGTERM did not end it (the open was taken up again after the signal). It
// makes no page, as a template that could not be read (D694), and the theme's copy after it fails
// on the pipe at once. The run is ended by SIGTERM, then SIGKILL, should it wait all the same.
TEST_F(GalleryEndToEnd, ATemplateThatIsANamedPipeMakesNoPageAndTheRunEnds)
{
    const fs::path photos = MakePhotos(3);
    const fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    const fs::path stack = GalleryStack({}, {});
    const std::string gallery = m_gallery.string();
    const std::string log = (m_program.parent_path() / "vornalt.log").string();
    const fs::path thumbnail = m_program.parent_path() / "gallery_themes" / "default" / "templ.thumbnail.html";
    fs::remove(thumbnail);
    ASSERT_EQ(::mkfifo(thumbnail.c_str(), 0644), 0);
    const std::string unread = "cannot read " + thumbnail.string() + ": not a regular file";
    CommandResult run = RunCommand("cd " + Quote(Root().string()) + " && timeout -k 30 300 " + Quote(m_program.string())
        + " -s " + Quote(stack.string()) + " -d " + Quote(photos.string()));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "vornalt: 3 files processed, 2 files not written by Image Gallery (first " + gallery
            + "/index.html: " + unread + "); see " + log + "\n");
    EXPECT_EQ(ErrorLines(PostProcessLog()),
        (std::vector<std::string> { "ERROR: Image Gallery: Error while writing HTML file to disk: " + unread,
            "ERROR: Image Gallery: Copying the theme directory did not succeed completely.  There may be problems with "
            "outputted gallery" }));
    CommandResult checked = RunCommand("python3 " + Quote((TestSourceFolder() / "check_gallery.py").string()) + " "
        + Quote(gallery));
    EXPECT_EQ(checked.output, "");
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(thumbnail)));
}

// A theme's file that is no regular file is never copied: a link to /dev/zero (or /dev/urandom,
// in a folder of the theme) was read without end, its copy filling the disk beside the gallery,
// and a named pipe failed with "Illegal seek.". Each is named as a template that is no regular
// file is, counted, and the run ends with problems; nothing is left beside the gallery's files,
// the pages and the archive are made, the theme's entries stay as they were. The run has a cap on
// the size of a file it writes and a time limit (SIGTERM, then SIGKILL), should it copy all the same.
TEST_F(GalleryEndToEnd, AThemeFileThatIsNoRegularFileIsNeverCopied)
{
    const fs::path photos = MakePhotos(3);
    const fs::path zip = Root() / "delivery" / "gallery.zip";
    fs::create_directories(zip.parent_path());
    const fs::path stack = GalleryStack({}, {});
    const std::string gallery = m_gallery.string();
    const std::string log = (m_program.parent_path() / "vornalt.log").string();
    const fs::path theme = m_program.parent_path() / "gallery_themes" / "default";
    fs::create_symlink("/dev/urandom", theme / "art" / "noise.png");
    ASSERT_EQ(::mkfifo((theme / "pipe.css").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", theme / "zero.css");
    CommandResult run = RunCommand("cd " + Quote(Root().string()) + " && ulimit -f 65536 && timeout -k 30 300 "
        + Quote(m_program.string()) + " -s " + Quote(stack.string()) + " -d " + Quote(photos.string()));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "vornalt: 3 files processed, 3 files not written by Image Gallery (first " + gallery
            + "/art/noise.png: cannot read " + (theme / "art" / "noise.png").string() + ": not a regular file); see "
            + log + "\n");
    EXPECT_EQ(ErrorLines(PostProcessLog()),
        (std::vector<std::string> { "ERROR: Image Gallery: Copying the theme directory did not succeed completely.  "
                                    "There may be problems with outputted gallery" }));
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_gallery))
        files.push_back(fs::relative(entry.path(), m_gallery).string());
    EXPECT_EQ(MarkedTemporaries(files), std::vector<std::string> {});
    for (const char* name : { "art/noise.png", "pipe.css", "zero.css" })
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_gallery / name))) << name;
    EXPECT_EQ(fs::read_symlink(theme / "zero.css"), "/dev/zero");
    EXPECT_EQ(fs::read_symlink(theme / "art" / "noise.png"), "/dev/urandom");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(theme / "pipe.css")));
    CommandResult checked = RunCommand("python3 " + Quote((TestSourceFolder() / "check_gallery.py").string()) + " "
        + Quote(gallery));
    EXPECT_EQ(checked.output, "page index.html 3\n");
    ASSERT_TRUE(fs::exists(zip));
    const std::vector<std::string> entries = ArchiveFiles(zip);
    for (const char* file : { "index.html", "style.css", "art/banner.png", "images/photo-101.jpg" })
        EXPECT_NE(std::find(entries.begin(), entries.end(), file), entries.end()) << file;
}

// Zip All on a full disk (a small file system, filled, in a mount namespace that ends with the
// run) says why on its log line and in the closing line, as a failed Save File does.
TEST_F(GalleryEndToEnd, AnArchiveOnAFullDiskSaysWhy)
{
    const fs::path delivery = Root() / "delivery";
    fs::create_directories(delivery);
    const std::string mount = "mount -t tmpfs -o size=64k tmpfs " + Quote(delivery.string());
    if (RunCommand("unshare -rm sh -c " + Quote(mount)).exitCode != 0)
        GTEST_SKIP() << "no mount namespace for a small file system";
    fs::path photos = MakePhotos(2);
    const fs::path zipPath = delivery / "photos.zip";
    std::vector<ActionSettings> actions = ResizeAndSave();
    actions.push_back({ u"builtin_zipall", { { u"zippath", U(zipPath) } } });
    const fs::path stack = Root() / "zip.stack";
    WriteStack(stack, actions);
    fs::remove(m_program.parent_path() / "vornalt.log");
    const std::string inside = mount + " && { dd if=/dev/zero of="
        + Quote((delivery / "filler").string()) + " bs=4096 2>/dev/null; cd " + Quote(Root().string()) + " && "
        + Quote(m_program.string()) + " -s " + Quote(stack.string()) + " -d " + Quote(photos.string()) + "; }";
    CommandResult run = RunCommand("unshare -rm sh -c " + Quote(inside));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string why = N(SingleLineText(SystemErrorTextW(ERROR_DISK_FULL)));
    ASSERT_FALSE(why.empty());
    const std::string line = "ERROR: Zip: Failed to write final zip to " + zipPath.string() + ": " + why;
    const std::vector<std::string> lines = PostProcessLog();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << run.output;
    EXPECT_NE(run.output.find("vornalt: post-processing failed: Zip (File save failed: cannot write " + zipPath.string() + ": " + why + ")"),
        std::string::npos)
        << run.output;
    // The mount ended with the run: nothing of it is left, and no archive.
    EXPECT_FALSE(fs::exists(delivery / "filler"));
    EXPECT_FALSE(fs::exists(zipPath));
}

TEST_F(GalleryEndToEnd, EachFailureOfTheDeliveryEndsTheRunWithItsLine)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    fs::path photos = MakePhotos(2);
    std::string remote = peers.NewFtpFolder("failures");
    const std::string zipping = "MESSAGE: Zip: Zipping post-process action output directory " + m_gallery.string() + "/";
    const std::string mailFailed = "ERROR: E-Mail: Unable to send email: email error information follows: *";
    const std::vector<std::string> galleryAndZip { "MESSAGE: Performing Post-Process Action Image Gallery", zipping,
        "MESSAGE: Performing Post-Process Action Zip" };
    // The failing action's "Performing" line follows its own lines.
    const std::string mailBegins = "MESSAGE: Performing Post-Process Action E-Mail";
    const std::string uploadBegins = "MESSAGE: Performing Post-Process Action FTP";
    const std::string port = std::to_string(RefusedLoopbackPort());
    struct Case {
        const char* name; // with the code the action returns
        std::vector<ActionSettings> after;
        std::string begins; // the failing action's line, after its own
        std::vector<std::string> lines;
        std::string said = ""; // in the closing line, in this system's words
    };
    const std::vector<Case> cases = {
        { "21, no recipient", { Mail({ { u"recipients", u" ;; " } }) }, mailBegins, { "ERROR: E-Mail: No email recipients specified" } },
        { "23, closed SMTP port", { Mail({ { u"smtp_port", U(port) } }) }, mailBegins, { mailFailed },
            ": connection refused (sending through 127.0.0.1:" + port + ")" },
        { "23, refused recipient", { Mail({ { u"recipients", u"refuse@example.test" } }) }, mailBegins, { mailFailed },
            "(not sent to refuse@example.test)" },
        { "23, refused SMTP login", { Mail({ { u"auth", u"1" }, { u"smtp_user", u"mailer" }, { u"smtp_Pass", u"guessed" } }) }, mailBegins,
            { mailFailed } },
        { "13, refused FTP login", { Upload(remote, { { u"kPropPassword", u"guessed" } }) }, uploadBegins,
            { "ERROR: FTP: Failed to connect to 127.0.0.1 because: *" } },
        { "13, closed FTP port", { Upload(remote, { { u"ftpport", U(port) } }) }, uploadBegins,
            { "ERROR: FTP: Failed to connect to 127.0.0.1 because: *" },
            ": connection refused (connecting to 127.0.0.1, port " + port + ")" },
        { "13, missing remote folder", { Upload(remote + "/missing") }, uploadBegins,
            { "ERROR: FTP: Failed to change directory to " + remote + "/missing on host 127.0.0.1 because: *" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_gallery);
        fs::create_directories(m_gallery);
        fs::create_directories(Root() / "delivery");
        int messages = peers.MessageCount();
        CommandResult run = Vornalt(GalleryStack({}, {}, c.after), photos);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // Which action failed and why, without the component's banner.
        const bool mail = c.begins == mailBegins;
        const std::string failed = std::string("vornalt: post-processing failed: ") + (mail ? "E-Mail (" : "FTP (");
        EXPECT_NE(run.output.find(failed), std::string::npos) << run.output;
        for (const char* banner : { "DllDate", "Visual C++", "TorvaneLog", "WSAE", "actively refused" })
            EXPECT_EQ(run.output.find(banner), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        std::vector<std::string> expected { "MESSAGE: Start Post Processing" };
        expected.insert(expected.end(), galleryAndZip.begin(), galleryAndZip.end());
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back(c.begins);
        expected.insert(expected.end(), { "MESSAGE: Error Post Processing", "Vornalt Log Closed" });
        std::vector<std::string> log = PostProcessLog();
        ExpectLines(log, WithNotRunLines(expected));
        for (const std::string& line : log)
            EXPECT_EQ(line.find("guessed"), std::string::npos) << "a password reached the log";
        EXPECT_EQ(peers.MessageCount(), messages);
        EXPECT_TRUE(TreeFiles(peers.FtpHome() / remote.substr(1)).empty());
        // The log's socket error reads in the words the closing line uses, never another system's.
        if (c.said.find("connection refused") != std::string::npos) {
            bool said = false;
            for (const std::string& line : log) {
                said = said || line.find("SocketError: connection refused") != std::string::npos;
                EXPECT_EQ(line.find("WSAE"), std::string::npos) << line;
            }
            EXPECT_TRUE(said) << c.name;
        }
    }

    // A message that reached one recipient and not another names the one it missed.
    int before = peers.MessageCount();
    CommandResult partial = Vornalt(GalleryStack({}, {}, { Mail({ { u"recipients", u"ann@example.test; refuse@example.test" } }) }), photos);
    EXPECT_EQ(partial.exitCode, 1) << partial.output;
    EXPECT_NE(partial.output.find("(not sent to refuse@example.test)"), std::string::npos) << partial.output;
    EXPECT_EQ(peers.MessageCount(), before + 1);

    // A gallery folder has more files than one message may carry.
    fs::remove_all(m_gallery);
    fs::create_directories(m_gallery);
    fs::path stack = Root() / "mail-gallery.stack";
    std::vector<ActionSettings> actions = ResizeAndSave();
    actions.push_back({ u"builtin_imagegallery", { { u"destinationdir", U(m_gallery) } } });
    actions.push_back(Mail());
    WriteStack(stack, actions);
    int messages = peers.MessageCount();
    CommandResult run = Vornalt(stack, photos);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    std::size_t files = TreeFiles(m_gallery).size();
    EXPECT_GT(files, 10u);
    ExpectLines(PostProcessLog(),
        { "MESSAGE: Start Post Processing", "MESSAGE: Performing Post-Process Action Image Gallery",
            "ERROR: E-Mail: Too many files (" + std::to_string(files) + " files to attach, at most 10 go in one message)",
            "MESSAGE: Performing Post-Process Action E-Mail", "MESSAGE: Error Post Processing",
            "Vornalt Log Closed" });
    EXPECT_EQ(peers.MessageCount(), messages);

    // Eleven collected files are one too many for a message.
    fs::path eleven = MakePhotos(11);
    actions = ResizeAndSave();
    actions.push_back(Mail());
    WriteStack(stack, actions);
    run = Vornalt(stack, eleven);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    ExpectLines(PostProcessLog(),
        { "MESSAGE: Start Post Processing",
            "ERROR: E-Mail: Too many files (11 files to attach, at most 10 go in one message)",
            "MESSAGE: Performing Post-Process Action E-Mail", "MESSAGE: Error Post Processing",
            "Vornalt Log Closed" });
    EXPECT_EQ(peers.MessageCount(), messages);
}

// When every picture failed (the folder they are saved to is missing), no delivery has anything to
// deliver: the gallery and the archive of an earlier run stay as they were, no message is sent,
// nothing is uploaded. The gallery and the archive say so and end the run; the upload alone
// connects, changes folder, sends nothing and succeeds; the run fails for its pictures.
TEST_F(GalleryEndToEnd, ARunWhoseEveryPictureFailedDeliversNothing)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    fs::path photos = MakePhotos(2);
    std::vector<ActionSettings> failing = ResizeAndSave();
    failing[1].properties[u"destfolder"] = U(Root() / "missing");
    WriteFile(m_gallery / "index.html", "the gallery of an earlier run");
    const fs::path zip = Root() / "all.zip";
    WriteFile(zip, "the archive of an earlier run");
    struct Case {
        const char* name;
        std::vector<ActionSettings> deliveries;
        std::string told; // the delivery that runs and has nothing
        std::vector<std::string> notRun; // the deliveries after it
    };
    const std::string remote = peers.NewFtpFolder("nothing");
    const Case cases[] = {
        { "gallery, then mail", { { u"builtin_imagegallery", { { u"destinationdir", U(m_gallery) } } }, Mail() }, "Image Gallery",
            { "E-Mail" } },
        { "archive, then upload", { { u"builtin_zipall", { { u"zippath", U(zip) } } }, Upload(remote) }, "Zip", { "FTP" } },
        { "upload alone", { Upload(remote) }, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int messagesBefore = peers.MessageCount();
        std::vector<ActionSettings> actions = failing;
        actions.insert(actions.end(), c.deliveries.begin(), c.deliveries.end());
        fs::path stack = Root() / "nothing.stack";
        WriteStack(stack, actions);
        CommandResult run = Vornalt(stack, photos);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(peers.MessageCount(), messagesBefore);
        EXPECT_EQ(TreeFiles(peers.FtpHome() / remote.substr(1)), std::vector<std::string> {});
        EXPECT_EQ(TreeFiles(m_gallery), std::vector<std::string> { "index.html" });
        EXPECT_EQ(ReadFile(m_gallery / "index.html"), "the gallery of an earlier run");
        EXPECT_EQ(ReadFile(zip), "the archive of an earlier run");
        std::vector<std::string> log = PostProcessLog();
        // The lines an action logs of its own before it finds nothing are left out here.
        log.erase(std::remove_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.find(": Zipping ") != std::string::npos; }),
            log.end());
        if (c.told.empty()) {
            ExpectLines(log, { "MESSAGE: Start Post Processing", "MESSAGE: FTP: FTPing all in-process actions output files",
                                 "MESSAGE: Performing Post-Process Action FTP", "MESSAGE: Finished Post Processing",
                                 "Vornalt Log Closed" });
            continue;
        }
        std::vector<std::string> expected { "MESSAGE: Start Post Processing",
            "ERROR: " + c.told + ": Nothing to deliver: no output of this run reached it; nothing was replaced or sent",
            "MESSAGE: Performing Post-Process Action " + c.told };
        for (const std::string& skipped : c.notRun)
            expected.push_back("ERROR: CLI: " + skipped + " was not run: " + c.told + " failed before it");
        expected.insert(expected.end(), { "MESSAGE: Error Post Processing", "Vornalt Log Closed" });
        ExpectLines(log, expected);
    }
}

TEST_F(GalleryEndToEnd, TheMailLoginWaitsForTlsAndAnUnverifiedServerGetsNoPassword)
{
    if (const std::string why = smtptest::EximCannotRunHere(); !why.empty())
        GTEST_SKIP() << why;
    const smtptest::Peer& exim = smtptest::EximPeer();
    ASSERT_GT(exim.authAfterTlsPort, 0) << "exim4 did not start:\n" << exim.startFailure;
    ASSERT_TRUE(TrustTestCa());
    fs::path trusting = TrustingConfigFolder();
    fs::path bare = Root() / "bare";
    fs::create_directories(bare);

    fs::path photos = MakePhotos(1);
    std::vector<ActionSettings> actions = ResizeAndSave();
    actions.push_back({ u"builtin_email",
        { { u"smtp_host", u"127.0.0.1" }, { u"smtp_port", U(std::to_string(exim.authAfterTlsPort)) }, { u"auth", u"1" },
            { u"smtp_user", u"user" }, { u"smtp_Pass", u"secret" }, { u"from_address", u"vornalt@example.test" },
            { u"recipients", u"aftertls@example.test" } } });
    fs::path stack = Root() / "mail.stack";
    WriteStack(stack, actions);
    auto run = [&](const fs::path& config) {
        fs::remove(m_program.parent_path() / "vornalt.log");
        return RunCommand("cd " + Quote(Root().string()) + " && XDG_CONFIG_HOME=" + Quote(config.string()) + " "
            + Quote(m_program.string()) + " -s " + Quote(stack.string()) + " -d " + Quote(photos.string()));
    };
    auto delivered = [&] {
        std::error_code error;
        std::size_t count = 0;
        for (auto it = fs::directory_iterator(exim.folder + "/maildir/aftertls/new", error); !error && it != fs::directory_iterator();
             it.increment(error))
            ++count;
        return count;
    };

    CommandResult sent = run(trusting);
    EXPECT_EQ(sent.exitCode, 0) << sent.output;
    for (int i = 0; i < 200 && delivered() < 1; ++i)
        usleep(50000);
    ASSERT_EQ(delivered(), 1u);
    std::string mainlog = ReadFile(exim.folder + "/mainlog");
    std::size_t arrival = mainlog.find("for aftertls@example.test");
    ASSERT_NE(arrival, std::string::npos) << mainlog;
    std::string line = mainlog.substr(mainlog.rfind('\n', arrival) + 1, arrival - mainlog.rfind('\n', arrival));
    EXPECT_NE(line.find(" X=TLS"), std::string::npos) << line;
    EXPECT_NE(line.find(" A="), std::string::npos) << line;

    CommandResult refused = run(bare);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    ExpectLines(PostProcessLog(),
        { "MESSAGE: Start Post Processing", "ERROR: E-Mail: Unable to send email: email error information follows: *",
            "MESSAGE: Performing Post-Process Action E-Mail", "MESSAGE: Error Post Processing",
            "Vornalt Log Closed" });
    std::string log = ReadFile(m_program.parent_path() / "vornalt.log");
    EXPECT_NE(log.find("Failed to establish TLS connection."), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to verify server certificate"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the password reached the log";
    usleep(200000);
    EXPECT_EQ(delivered(), 1u);
}

// A stop (SIGTERM) while E-Mail sends does not cut the message: it goes whole, over STARTTLS (the
// login protects the connection first) as over a plain connection, and the closing line says it
// was delivered, so that nobody runs again to send it twice. The server holds its reply to the
// message until the signal was sent.
TEST_F(GalleryEndToEnd, AStopWhileTheMessageIsSentNamesTheMessageAsDelivered)
{
    ASSERT_TRUE(TrustTestCa());
    const fs::path trusting = TrustingConfigFolder();
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        const fs::path file = Root() / "photos" / ("p" + std::to_string(i) + ".jpg");
        WriteImage(file, 400, 300, 0x203040u * unsigned(i + 1));
        files.push_back(file.string());
    }
    const fs::path log = m_program.parent_path() / "vornalt.log";
    struct Case {
        const char* name;
        const smtptest::Peer& peer;
        bool tls;
    };
    const Case cases[] = { { "STARTTLS", smtptest::ScriptedTlsPeer("holdqueued"), true },
        { "plain", smtptest::ScriptedPeer("holdqueued"), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.peer.port, 0);
        const fs::path folder = c.peer.folder;
        fs::remove(folder / "release");
        auto messages = [&] {
            return std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                [](const fs::directory_entry& e) { return e.path().extension() == ".eml"; });
        };
        const long before = messages();
        const fs::path stack = Root() / "mail.stack";
        WriteStack(stack,
            { { u"builtin_email",
                { { u"smtp_host", u"127.0.0.1" }, { u"smtp_port", U(std::to_string(c.peer.port)) },
                    { u"auth", u"1" }, { u"smtp_user", u"user" }, { u"smtp_Pass", u"secret" },
                    { u"from_address", u"vornalt@example.test" }, { u"recipients", u"ann@example.test" } } } });
        fs::remove(log);
        const fs::path pidFile = Root() / "pid";
        fs::remove(pidFile);
        std::string command = "cd " + Quote(Root().string()) + " && echo $$ > " + Quote(pidFile.string())
            + " && XDG_CONFIG_HOME=" + Quote(trusting.string()) + " exec " + Quote(m_program.string()) + " -s "
            + Quote(stack.string()) + " -f";
        for (const std::string& file : files)
            command += " " + Quote(file);
        std::future<CommandResult> run = std::async(std::launch::async, [command] { return RunCommand(command); });
        // The whole message is with the server, which has not answered it yet.
        while (messages() == before && run.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) { }
        ASSERT_EQ(messages(), before + 1) << run.get().output;
        const pid_t pid = pid_t(std::stol(ReadFile(pidFile)));
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        WriteFile(folder / "release", "");
        const CommandResult ended = run.get();
        EXPECT_EQ(ended.exitCode, 128 + SIGTERM) << ended.output;
        EXPECT_EQ(ended.output, "vornalt: interrupted by SIGTERM after 10 of 10 files; E-Mail was delivered all the same; see "
                + log.string() + "\n");
        EXPECT_EQ(c.peer.Wire().find("(TLS)") != std::string::npos, c.tls);
        // Every picture went whole.
        const std::string script = "import email, sys\n"
                                   "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                                   "for p in m.walk():\n"
                                   "    if p.get_filename(): print(p.get_filename(), len(p.get_payload(decode=True)))\n";
        std::string expected;
        for (const std::string& file : files)
            expected += fs::path(file).filename().string() + " " + std::to_string(fs::file_size(file)) + "\n";
        EXPECT_EQ(RunCommand("python3 -c " + Quote(script) + " " + Quote(folder.string() + "/msg-" + std::to_string(before + 1) + ".eml"))
                      .output,
            expected);
    }
}

TEST_F(GalleryEndToEnd, TheUploadLoginWaitsForAuthTlsWhereTheServerOffersIt)
{
    // This server takes no login over a plain connection, and announces AUTH TLS.
    ftptest::Vsftpd& server = ftptest::Vsftpd::Instance(ftptest::Vsftpd::ExplicitTls);
    ASSERT_NE(server.Port(), 0);
    fs::path trusting = TrustingConfigFolder();
    std::string remote = server.UploadDir() + "/program";
    fs::create_directories(remote);
    fs::permissions(remote, fs::perms(0777));

    fs::path photos = MakePhotos(2);
    std::vector<ActionSettings> actions = ResizeAndSave();
    actions.push_back({ u"builtin_ftp",
        { { u"ftphost", u"127.0.0.1" }, { u"ftpport", U(std::to_string(server.Port())) }, { u"username", u"anonymous" },
            { u"kPropPassword", u"guest@example.test" }, { u"passiveftp", u"1" }, { u"destinationdir", U(remote) } } });
    fs::path stack = Root() / "upload.stack";
    WriteStack(stack, actions);
    auto run = [&](const fs::path& config) {
        fs::remove(m_program.parent_path() / "vornalt.log");
        return RunCommand("cd " + Quote(Root().string()) + " && XDG_CONFIG_HOME=" + Quote(config.string()) + " "
            + Quote(m_program.string()) + " -s " + Quote(stack.string()) + " -d " + Quote(photos.string()));
    };

    CommandResult uploaded = run(trusting);
    EXPECT_EQ(uploaded.exitCode, 0) << uploaded.output << ReadFile(m_program.parent_path() / "vornalt.log");
    EXPECT_EQ(TreeFiles(remote), TreeFiles(Root() / "out"));
    EXPECT_EQ(TreeFiles(remote).size(), 2u);

    // A certificate the program cannot verify: no login, and the run says why.
    for (const std::string& file : TreeFiles(remote))
        fs::remove(fs::path(remote) / file);
    fs::path bare = Root() / "bare";
    fs::create_directories(bare);
    CommandResult refused = run(bare);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    std::string log = ReadFile(m_program.parent_path() / "vornalt.log");
    EXPECT_NE(log.find("Failed to protect the connection before the login."), std::string::npos) << log;
    EXPECT_TRUE(TreeFiles(remote).empty());
}

}
