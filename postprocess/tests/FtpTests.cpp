// The FTP action against a real FTP server (pyftpdlib on the loopback address), with a progress
// window that can answer "stop".

#include "PostProcessTestSupport.h"

#include "engine/ActionStack.h"

#include "postprocess/ActionFtp.h"

#include "components/net/tests/FtpTestSupport.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/Regex.h"

#include <algorithm>

using namespace pptest;

namespace {

// The run's progress window, answering "stop" from the `stopAt`-th percent report on (0: never).
class StoppingWindow : public ProgressWindow {
public:
    StoppingWindow()
    {
        reply = [this](const ProgressReport& report) -> LRESULT {
            return report.total == 100 && stopAt > 0 && ++percentReports >= stopAt ? 0 : 1;
        };
    }

    int stopAt = 0;
    int percentReports = 0;
};

class Ftp : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        m_peers = &GetDeliveryPeers();
        ASSERT_TRUE(m_peers->Started());
        m_action = RefPtr<CActionFtp>::Adopt(new CActionFtp);
        m_action->SetPropertyString(u"ftphost", u"127.0.0.1");
        m_action->SetPropertyInt(u"ftpport", m_peers->ftpPort);
        m_action->SetPropertyString(u"username", u"uploader");
        m_action->SetPropertyString(u"kPropPassword", u"secret");
        m_action->SetPropertyInt(u"passiveftp", 1);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_remote = m_peers->NewFtpFolder(name);
        m_action->SetPropertyString(u"destinationdir", U(m_remote));
    }

    fs::path Remote() const { return m_peers->FtpHome() / m_remote.substr(1); }

    // Runs the post-process pass of a stack holding the action (after `before`) over the targets,
    // with the window when given.
    int Run(const std::vector<RefPtr<CImageFileTarget>>& targets, CAction* before = nullptr, ProgressWindow* window = nullptr)
    {
        auto stack = StackFor(m_action.get(), targets, before);
        return stack->RunPostProcess(window ? window->Handle() : nullptr);
    }

    std::vector<RefPtr<CImageFileTarget>> Files(int count, std::size_t size = 300)
    {
        std::vector<RefPtr<CImageFileTarget>> targets;
        for (int i = 1; i <= count; ++i) {
            fs::path file = Root() / "out" / ("picture-" + std::to_string(i) + ".jpg");
            std::string bytes = "picture " + std::to_string(i) + "\n";
            bytes.resize(size, char('a' + i));
            WriteFile(file, bytes);
            targets.push_back(MakeTarget(Root() / "in" / file.filename(), file));
        }
        return targets;
    }


    const DeliveryPeers* m_peers = nullptr;
    RefPtr<CActionFtp> m_action;
    std::string m_remote;
};

TEST_F(Ftp, DefaultsAndValidationInOrder)
{
    auto fresh = RefPtr<CActionFtp>::Adopt(new CActionFtp);
    EXPECT_EQ(fresh->GetName(), u"FTP");
    EXPECT_EQ(fresh->GetTypeKey(), u"builtin_ftp");
    int port = 0, passive = -1;
    fresh->GetPropertyInt(u"ftpport", port);
    fresh->GetPropertyInt(u"passiveftp", passive);
    EXPECT_EQ(port, 21);
    EXPECT_EQ(passive, 0);
    std::vector<std::u16string> problems;
    EXPECT_FALSE(fresh->Validate(problems));
    EXPECT_EQ(problems,
        (std::vector<std::u16string> { u"No FTP username has been set", u"No FTP destination directory has been set",
            u"No FTP host has been set" }));
    problems.clear();
    EXPECT_TRUE(m_action->Validate(problems));
}

TEST_F(Ftp, CollectedOutputsAreUploadedOnTheGivenPortInEitherMode)
{
    for (int passive : { 1, 0 }) {
        SCOPED_TRACE(passive ? "passive" : "active");
        fs::remove_all(Remote());
        fs::create_directories(Remote());
        fs::remove(Root() / "vornalt.log");
        m_action->SetPropertyInt(u"passiveftp", passive);
        auto targets = Files(3);
        StoppingWindow window;
        ASSERT_EQ(Run(targets, nullptr, &window), 0);
        EXPECT_EQ(TreeFiles(Remote()), (std::vector<std::string> { "picture-1.jpg", "picture-2.jpg", "picture-3.jpg" }));
        EXPECT_EQ(ReadFile(Remote() / "picture-2.jpg"), ReadFile(Root() / "out" / "picture-2.jpg"));
        EXPECT_EQ(LogLines(), (std::vector<std::string> { "MESSAGE: FTP: FTPing all in-process actions output files" }));
        // "Attempting Connection" first; then each file's reports carry its own name.
        ASSERT_FALSE(window.reports.empty());
        EXPECT_EQ(window.reports[0].text, "Attempting Connection");
        EXPECT_EQ(window.reports[0].total, 0);
        std::vector<std::string> named;
        for (const ProgressReport& r : window.reports)
            if (r.total == 100 && (named.empty() || named.back() != r.text))
                named.push_back(r.text);
        EXPECT_EQ(named, (std::vector<std::string> { "picture-1.jpg", "picture-2.jpg", "picture-3.jpg" }));
    }
}

// An account that may store and write over files but renames and deletes nothing gets each file
// replaced whole, run after run, by one STOR of its name and no other command for it.
TEST_F(Ftp, AnAccountThatMayNotRenameOrDeleteHasEachFileReplacedByOneStor)
{
    m_action->SetPropertyString(u"username", u"storeonly");
    auto targets = Files(2);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        fs::remove(Root() / "vornalt.log");
        // The server's log of the commands that change its files.
        const fs::path serverLog = m_peers->FtpHome().parent_path() / "ftp.log";
        const std::size_t before = fs::exists(serverLog) ? ReadFile(serverLog).size() : 0;
        ASSERT_EQ(Run(targets), 0);
        EXPECT_EQ(TreeFiles(Remote()), (std::vector<std::string> { "picture-1.jpg", "picture-2.jpg" }));
        EXPECT_EQ(ReadFile(Remote() / "picture-2.jpg"), ReadFile(Root() / "out" / "picture-2.jpg"));
        EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: FTP: FTPing all in-process actions output files" }));
        const std::string commands = ReadFile(serverLog).substr(before);
        for (const char* command : { "RNFR", "RNTO", "DELE", "SITE", "APPE" })
            EXPECT_EQ(commands.find(command), std::string::npos) << command << " in\n" << commands;
        for (const std::string name : { "picture-1.jpg", "picture-2.jpg" }) {
            const std::string stor = " STOR " + (Remote() / name).string() + " completed=1";
            const std::size_t at = commands.find(stor);
            EXPECT_NE(at, std::string::npos) << commands;
            EXPECT_EQ(commands.find(" STOR ", at + 1) == std::string::npos || commands.find(stor, at + 1) == std::string::npos, true)
                << commands;
        }
        WriteFile(Root() / "out" / "picture-2.jpg", "picture 2, run " + std::to_string(run));
    }
}

// Files of one name from different folders all reach the server, the later ones under free names.
TEST_F(Ftp, CollectedFilesOfOneNameAreUploadedUnderDistinctNames)
{
    WriteFile(Root() / "out" / "a" / "IMG_0001.jpg", "first");
    WriteFile(Root() / "out" / "b" / "IMG_0001.jpg", "second");
    std::vector<RefPtr<CImageFileTarget>> targets {
        MakeTarget(Root() / "in" / "a" / "IMG_0001.jpg", Root() / "out" / "a" / "IMG_0001.jpg"),
        MakeTarget(Root() / "in" / "b" / "IMG_0001.jpg", Root() / "out" / "b" / "IMG_0001.jpg"),
    };
    ASSERT_EQ(Run(targets), 0);
    EXPECT_EQ(TreeFiles(Remote()), (std::vector<std::string> { "IMG_0001 (2).jpg", "IMG_0001.jpg" }));
    EXPECT_EQ(ReadFile(Remote() / "IMG_0001.jpg"), "first");
    EXPECT_EQ(ReadFile(Remote() / "IMG_0001 (2).jpg"), "second");
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: FTP: FTPing all in-process actions output files",
                                    "MESSAGE: FTP: " + (Root() / "out" / "b" / "IMG_0001.jpg").string() + " has the file name of "
                                  + (Root() / "out" / "a" / "IMG_0001.jpg").string() + "; it is uploaded as IMG_0001 (2).jpg" }));
}

// The tree upload does not follow a link to a folder outside the gallery (D8), and folders whose
// names begin or end with a blank arrive under those names (D190).
TEST_F(Ftp, ATreeUploadLeavesOutFoldersBehindLinksAndKeepsNamesAsTheyAre)
{
    WriteFile(Root() / "site " / "index.html", "page");
    WriteFile(Root() / "site " / "Holiday " / "a.jpg", "a");
    WriteFile(Root() / "site " / " lead" / "b.jpg", "b");
    WriteFile(Root() / "private" / "secret.jpg", "not for the server");
    fs::create_directory_symlink(Root() / "private", Root() / "site " / "elsewhere");
    auto site = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "site ")));
    ASSERT_EQ(Run({}, site.get()), 0);
    EXPECT_EQ(TreeFiles(Remote()), (std::vector<std::string> { " lead/b.jpg", "Holiday /a.jpg", "index.html" }));
}

TEST_F(Ftp, APreviousFolderGoesUpAsATreeAndAPreviousFileAlone)
{
    WriteFile(Root() / "site" / "index.html", "page one");
    WriteFile(Root() / "site" / "index2.html", "page two");
    WriteFile(Root() / "site" / "thumbs" / "a.jpg", "thumb");
    WriteFile(Root() / "site" / "art" / "deep" / "moon.png", "moon");
    auto site = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "site") + u"/"));
    StoppingWindow window;
    ASSERT_EQ(Run(Files(2), site.get(), &window), 0);
    EXPECT_EQ(TreeFiles(Remote()), TreeFiles(Root() / "site"));
    EXPECT_EQ(ReadFile(Remote() / "art" / "deep" / "moon.png"), "moon");
    std::string folder = (Root() / "site").string() + "/";
    EXPECT_EQ(ActionLogLines(),
        (std::vector<std::string> { "MESSAGE: FTP: FTPing directory from previous Post-Process action: " + folder,
            "MESSAGE: FTP: Successul FTP of " + folder }));
    // A tree upload names its reports after the remote file being sent.
    int percentReports = 0;
    for (const ProgressReport& r : window.reports) {
        if (r.total != 100)
            continue;
        ++percentReports;
        EXPECT_EQ(r.text.rfind(m_remote + "/", 0), 0u) << r.text;
        EXPECT_TRUE(fs::is_regular_file(Remote() / r.text.substr(m_remote.size() + 1))) << r.text;
    }
    EXPECT_GT(percentReports, 0);

    fs::remove_all(Remote());
    fs::create_directories(Remote());
    fs::remove(Root() / "vornalt.log");
    WriteFile(Root() / "delivery" / "gallery.zip", std::string(5000, 'z'));
    auto zip = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "delivery" / "gallery.zip")));
    ASSERT_EQ(Run(Files(2), zip.get()), 0);
    EXPECT_EQ(TreeFiles(Remote()), (std::vector<std::string> { "gallery.zip" }));
    EXPECT_EQ(ReadFile(Remote() / "gallery.zip"), std::string(5000, 'z'));
    EXPECT_EQ(LogLines(),
        (std::vector<std::string> {
            "MESSAGE: FTP: FTPing file from previous Post-Process action: " + (Root() / "delivery" / "gallery.zip").string() }));
}

TEST_F(Ftp, FailuresGiveThirteenWithTheirLineAndUploadNothing)
{
    struct Case {
        const char* name;
        std::u16string user, password, folder;
        std::string line;
        std::string reply;
    };
    const std::string host = "127.0.0.1";
    const Case cases[] = {
        { "refused login", u"uploader", u"guessed", U(m_remote), "ERROR: FTP: Failed to connect to " + host + " because: ", "530 " },
        { "unknown user", u"nobody", u"secret", U(m_remote), "ERROR: FTP: Failed to connect to " + host + " because: ", "530 " },
        { "missing remote folder", u"uploader", u"secret", U(m_remote + "/missing"),
            "ERROR: FTP: Failed to change directory to " + m_remote + "/missing on host " + host + " because: ", "550 " },
        { "a line break in the folder", u"uploader", u"secret", U(m_remote + "\r\nMKD evil"),
            "ERROR: FTP: Failed to change directory to " + m_remote + "\\r\\nMKD evil on host " + host + " because: ", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Root() / "vornalt.log");
        m_action->SetPropertyString(u"username", c.user);
        m_action->SetPropertyString(u"kPropPassword", c.password);
        m_action->SetPropertyString(u"destinationdir", c.folder);
        auto stack = StackFor(m_action.get(), Files(2), nullptr);
        EXPECT_EQ(stack->RunPostProcess(nullptr), 13);
        EXPECT_TRUE(TreeFiles(m_peers->FtpHome() / m_remote.substr(1)).empty());
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "MESSAGE: FTP: FTPing all in-process actions output files");
        EXPECT_EQ(lines[1].rfind(c.line, 0), 0u) << lines[1];
        EXPECT_EQ(lines[1].find("guessed"), std::string::npos) << "the password reached the log";
        // The client's error text carries the server's refusal, and none of its banner.
        EXPECT_NE(lines[1].find(c.reply), std::string::npos) << lines[1];
        for (const char* banner : { "DllDate", "Visual C++", "Component:", "TorvaneLog" })
            EXPECT_EQ(lines[1].find(banner), std::string::npos) << lines[1];
        // The reason the window shows is the same, in one line.
        const std::string reason = N(stack->GetFailureReason());
        EXPECT_NE(reason.find(c.reply), std::string::npos) << reason;
        EXPECT_EQ(reason.find("DllDate"), std::string::npos) << reason;
        EXPECT_FALSE(fs::exists(m_peers->FtpHome() / "evil"));
    }
}

// One collected file not uploaded costs only itself: the action's result stays 0, and the file is
// left out with why, for the run to count.
TEST_F(Ftp, EveryCollectedFileIsTriedAndOneNotUploadedIsLeftOutWithTheResultZero)
{
    auto targets = Files(3);
    fs::remove(Root() / "out" / "picture-2.jpg");
    EXPECT_EQ(Run(targets), 0);
    EXPECT_EQ(TreeFiles(Remote()), (std::vector<std::string> { "picture-1.jpg", "picture-3.jpg" }));
    const std::string missing = (Root() / "out" / "picture-2.jpg").string();
    std::vector<std::string> lines = ActionLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("ERROR: FTP: Failed to FTP " + missing + " to 127.0.0.1 because: ", 0), 0u) << lines[1];
    ASSERT_EQ(m_action->GetLeftOut().size(), 1u);
    EXPECT_EQ(N(m_action->GetLeftOut()[0].path), missing);
    // Nothing reached the server of it: the run counts it, and names no file on the server.
    EXPECT_EQ(N(m_action->UndeliveredSummary()), "1 file not uploaded by FTP");
    EXPECT_EQ(N(m_action->UndeliveredDetail()), "Not uploaded: " + missing + ": " + N(m_action->GetLeftOut()[0].reason));
    EXPECT_FALSE(m_action->GetLeftOut()[0].reason.empty());

    // A run where every file went up leaves nothing of the last one's count.
    fs::remove(Root() / "vornalt.log");
    EXPECT_EQ(Run(Files(2)), 0);
    EXPECT_TRUE(m_action->GetLeftOut().empty());
    EXPECT_EQ(N(m_action->UndeliveredSummary()), "");
}

// With nothing collected, the action connects, changes to its folder, sends nothing and succeeds.
TEST_F(Ftp, NothingToDeliverConnectsChangesFolderAndSendsNothing)
{
    const fs::path serverLog = m_peers->FtpHome().parent_path() / "ftp.log";
    const std::size_t before = fs::exists(serverLog) ? ReadFile(serverLog).size() : 0;
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(TreeFiles(Remote()).empty());
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: FTP: FTPing all in-process actions output files" }));
    EXPECT_EQ(N(m_action->UndeliveredSummary()), "");
    // The server's log holds each command once it has answered it; the QUIT may come after.
    const std::string commands = ReadFile(serverLog).substr(before);
    EXPECT_NE(commands.find("CWD " + Remote().string() + " 250"), std::string::npos) << commands;
    for (const char* command : { "STOR", "APPE", "DELE", "RNFR" })
        EXPECT_EQ(commands.find(command), std::string::npos) << command << " in\n" << commands;
}

// A stop heard at the report that says a file is done (its server confirmed it) leaves that file
// uploaded; every file not sent after it is counted among those not uploaded.
TEST_F(Ftp, AStopHeardAsAFileIsDoneCountsEveryFileNotSentAfterIt)
{
    StoppingWindow window;
    window.reply = [&window](const ProgressReport& report) -> LRESULT {
        if (report.total == 100)
            ++window.percentReports;
        return report.total == 100 && report.done == 100 ? 0 : 1;
    };
    EXPECT_EQ(Run(Files(3), nullptr, &window), 14);
    EXPECT_EQ(TreeFiles(Remote()), std::vector<std::string> { "picture-1.jpg" });
    EXPECT_EQ(ReadFile(Remote() / "picture-1.jpg"), ReadFile(Root() / "out" / "picture-1.jpg"));
    EXPECT_EQ(ActionLogLines(),
        (std::vector<std::string> { "MESSAGE: FTP: FTPing all in-process actions output files",
            "ERROR: FTP: Upload stopped by the user; 2 of 3 files were not uploaded" }));
}

namespace {
// Every TLS close-notify (an alert record of 24 bytes) fails to go, as on a connection the server
// already reset. It keeps to the program it is preloaded into.
constexpr char kNoCloseNotifyShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
ssize_t send(int fd, const void* data, size_t size, int flags) {
    ssize_t (*real)(int, const void*, size_t, int) = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
    const unsigned char* bytes = (const unsigned char*)data;
    if (size == 24 && bytes[0] == 0x17 && bytes[1] == 3 && bytes[2] == 3 && bytes[3] == 0 && bytes[4] == 19) {
        errno = EPIPE;
        return -1;
    }
    return real(fd, data, size, flags);
}
)";
} // namespace

// A folder tree two of whose files the server answered only after data connections that could not
// be ended in order (their yes confirms nothing): the run counts two files not confirmed, not the
// one upload. The test runs again in a child of the test program into which a shim is preloaded
// that keeps every TLS close-notify from going.
TEST_F(Ftp, ATreeCountsEachFileTheServerDidNotConfirm)
{
    if (!std::getenv("NO_CLOSE_NOTIFY")) {
        EXPECT_TRUE(testmain::PassesInChild(
            testmain::BuildShim(Root().string(), "no_close_notify", kNoCloseNotifyShim), { "NO_CLOSE_NOTIFY=1" }));
        return;
    }
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    ftptest::ScriptedFtp peer("tree");
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211-Features:\r\n AUTH TLS\r\n211 End\r\n"],
        "AUTH": ["234 go\r\n"], "SYST": ["215 UNIX Type: L8\r\n"], "PWD": ["257 \"/site\"\r\n"], "CWD": ["250 ok\r\n"],
        "PASV": ["227 Entering Passive Mode ({pasv})\r\n"], "STOR": ["150 go\r\n"]}, "tls": {"cert": )"
        + ftptest::Json(pki.serverCert) + R"(, "key": )" + ftptest::Json(pki.serverKey) + "}}");
    m_action->SetPropertyInt(u"ftpport", peer.Port());
    m_action->SetPropertyString(u"destinationdir", u"/site");
    WriteFile(Root() / "site" / "a.jpg", "first");
    WriteFile(Root() / "site" / "b.jpg", "second");
    auto site = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "site")));
    EXPECT_EQ(Run(Files(1), site.get()), 0);
    const std::string commands = peer.Commands();
    EXPECT_NE(commands.find("DATA first"), std::string::npos) << commands;
    EXPECT_NE(commands.find("DATA second"), std::string::npos) << commands;
    EXPECT_EQ(N(m_action->UndeliveredSummary()),
        "2 files not confirmed by the FTP server (/site/a.jpg may be incomplete on the server: its data connection "
        "was reset before the server's reply; /site/b.jpg may be incomplete on the server: its data connection was "
        "reset before the server's reply)");
}

// A folder tree over FTPS whose server ends the control connection at its second STOR, in active
// mode and in passive: by a reset in place of the 150, or 3 s after the 150 by a reset or by its
// close-notify (as a server restarted mid-transfer). The upload fails told by what ended the
// connection, then names the file it may have left and counts the one after it. Before, active
// mode read "Not connected to the FTP server." after a minute's wait for a data connection that
// could not come; an end after the 150 was heard only once that minute had passed.
TEST_F(Ftp, ATreeOverTlsWhoseConnectionIsResetAtAStorSaysSo)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    WriteFile(Root() / "site" / "a.jpg", "first");
    WriteFile(Root() / "site" / "b.jpg", "second");
    WriteFile(Root() / "site" / "c.jpg", "third");
    auto site = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "site")));
    const std::string reset = "no working connection: the server reset it";
    const std::string closed = "the connection to the server is closed";
    struct Case {
        const char* name;
        bool passive;
        const char* end; // the peer's answer to the second STOR
        std::string why;
    } cases[] = {
        { "a reset, active", false, "RESET", reset },
        { "a reset, passive", true, "RESET", reset },
        { "a reset after the 150, active", false, "150 go\\r\\n{pause 3}{reset}", reset },
        { "a reset after the 150, passive", true, "150 go\\r\\n{pause 3}{reset}", reset },
        { "a close-notify after the 150, active", false, "150 go\\r\\n{pause 3}{notify}", closed },
        { "a close-notify after the 150, passive", true, "150 go\\r\\n{pause 3}{notify}", closed },
    };
    int peers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftptest::ScriptedFtp peer("end-" + std::to_string(++peers));
        peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211-Features:\r\n AUTH TLS\r\n211 End\r\n"],
            "AUTH": ["234 go\r\n"], "SYST": ["215 UNIX Type: L8\r\n"], "PWD": ["257 \"/site\"\r\n"], "CWD": ["250 ok\r\n"],
            "PASV": ["227 Entering Passive Mode ({pasv})\r\n"], "STOR": ["150 go\r\n", ")"
            + std::string(c.end) + R"("]}, "tls": {"cert": )" + ftptest::Json(pki.serverCert) + R"(, "key": )"
            + ftptest::Json(pki.serverKey) + "}}");
        m_action->SetPropertyInt(u"ftpport", peer.Port());
        m_action->SetPropertyInt(u"passiveftp", c.passive);
        m_action->SetPropertyString(u"destinationdir", u"/site");
        auto stack = StackFor(m_action.get(), Files(1), site.get());
        EXPECT_EQ(stack->RunPostProcess(nullptr), 13);
        EXPECT_EQ(N(stack->GetFailureReason()),
            c.why + " (uploading " + (Root() / "site").string()
                + " to 127.0.0.1); /site/b.jpg on the server was cut: at most 0 of 6 bytes were sent; the upload of "
                  "the folder stopped there: 1 of its files was not sent");
        const std::string commands = peer.Commands();
        EXPECT_NE(commands.find("DATA first"), std::string::npos) << commands;
        EXPECT_NE(commands.find("STOR b.jpg"), std::string::npos) << commands;
        EXPECT_EQ(commands.find("STOR c.jpg"), std::string::npos) << commands;
    }
}

// A Cancel in the progress window as the answer to one of a file's commands is read (the reader's
// own count hears it): the login's USER, PASS and TYPE, the CWD, PASV or PORT, the STOR's first
// answer and its final one. Once heard it holds: no STOR leaves after it, nor any data, the server
// keeps its earlier copies whole, and the files not sent are counted as not uploaded; a file whose
// STOR had left is named as cut with no byte sent. The next run of the same action starts anew and
// puts every file up whole. Passive and active. The test runs again in a child of the test program
// into which a shim is preloaded that marks and holds the moment an answer came.
TEST_F(Ftp, ACancelAsAnAnswerIsReadSendsNothingMoreAndTheNextRunPutsEveryFileUp)
{
    if (!std::getenv("ANSWER_MARK")) {
        const std::string shim = testmain::BuildShim(Root().string(), "answer_read", ftptest::kAnswerReadShim);
        EXPECT_TRUE(testmain::PassesInChild(shim, { "ANSWER_MARK=" + (Root() / "answer-read").string(), "ANSWER_MS=350" }));
        return;
    }
    enum Outcome { kNoStor, kNoData, kFirstWhole };
    struct Moment {
        const char* verb;
        int nth;
        bool passive;
        Outcome outcome;
    } moments[] = {
        { "USER", 1, true, kNoStor },
        { "PASS", 1, true, kNoStor },
        { "TYPE", 1, true, kNoStor },
        { "CWD", 1, true, kNoStor },
        { "PASV", 1, true, kNoStor },
        { "STOR", 1, true, kNoData },
        { "STOR", 2, true, kFirstWhole },
        { "PORT", 1, false, kNoStor },
        { "STOR", 1, false, kNoData },
        { "STOR", 2, false, kFirstWhole },
    };
    const std::string mark = std::getenv("ANSWER_MARK");
    const fs::path serverLog = m_peers->FtpHome().parent_path() / "ftp.log";
    auto targets = Files(3, 1 << 20);
    const std::vector<std::string> names { "picture-1.jpg", "picture-2.jpg", "picture-3.jpg" };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(std::string(moment.passive ? "passive" : "active") + ", cancelled at answer "
            + std::to_string(moment.nth) + " to " + moment.verb);
        fs::remove_all(Remote());
        for (const std::string& name : names)
            WriteFile(Remote() / name, "an earlier " + name);
        m_action->SetPropertyInt(u"passiveftp", moment.passive);
        fs::remove(Root() / "vornalt.log");
        fs::remove(mark);
        setenv("ANSWER_VERB", moment.verb, 1);
        setenv("ANSWER_NTH", std::to_string(moment.nth).c_str(), 1);
        // From the moment the answer came, every question is answered "stop", as after a Cancel.
        StoppingWindow window;
        window.reply = [&mark](const ProgressReport&) -> LRESULT { return fs::exists(mark) ? 0 : 1; };
        const std::size_t before = fs::exists(serverLog) ? ReadFile(serverLog).size() : 0;
        EXPECT_EQ(Run(targets, nullptr, &window), 14);
        unsetenv("ANSWER_VERB");
        ASSERT_TRUE(fs::exists(mark)) << "the answer never came";
        const std::string commands = ReadFile(serverLog).substr(before);
        std::vector<std::string> lines = ActionLogLines();
        ASSERT_FALSE(lines.empty());
        const int notUploaded = moment.outcome == kFirstWhole ? 2 : 3;
        EXPECT_EQ(lines.back(),
            "ERROR: FTP: Upload stopped by the user; " + std::to_string(notUploaded) + " of 3 files were not uploaded");
        for (std::size_t i = moment.outcome == kFirstWhole ? 1 : 0; i < names.size(); ++i) {
            if (i == 0 && moment.outcome == kNoData) {
                // Its STOR left: the server may have emptied its copy, and nothing of the file reached it.
                const std::string held = ReadFile(Remote() / names[0]);
                EXPECT_TRUE(held.empty() || held == "an earlier " + names[0]) << held.size() << " bytes";
                continue;
            }
            EXPECT_EQ(ReadFile(Remote() / names[i]), "an earlier " + names[i]);
            EXPECT_EQ(commands.find(names[i]), std::string::npos) << commands;
        }
        const std::string cut = "picture-1.jpg on the server was cut: at most 0 of 1,048,576 bytes were sent";
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        if (moment.outcome == kNoData) {
            EXPECT_NE(all.find(cut), std::string::npos) << all;
        } else {
            EXPECT_EQ(all.find("on the server"), std::string::npos) << all;
        }
        if (moment.outcome == kFirstWhole) {
            EXPECT_EQ(ReadFile(Remote() / names[0]), ReadFile(Root() / "out" / names[0]));
        }

        // The next run hears no stop of the last one.
        fs::remove(Root() / "vornalt.log");
        StoppingWindow going;
        EXPECT_EQ(Run(targets, nullptr, &going), 0);
        for (const std::string& name : names)
            EXPECT_EQ(ReadFile(Remote() / name), ReadFile(Root() / "out" / name)) << name << " is not whole";
        EXPECT_EQ(LogLines(),
            (std::vector<std::string> { "MESSAGE: FTP: FTPing all in-process actions output files" }));
    }
}

// A Cancel while the server's refusal of a STOR is awaited (the scripted peer answers 553 a second
// late): the refusal is read before the run's words are written, and the file is told in the
// server's words, not as a file the stop cut; the closing words count it as not uploaded and name
// no copy on the server.
TEST_F(Ftp, ARefusalAwaitedAsTheCancelComesIsToldInTheServersWords)
{
    ftptest::ScriptedFtp peer("late-refusal");
    m_action->SetPropertyInt(u"ftpport", peer.Port());
    m_action->SetPropertyString(u"destinationdir", u"/site");
    for (const int passive : { 1, 0 }) {
        SCOPED_TRACE(passive ? "passive" : "active");
        m_action->SetPropertyInt(u"passiveftp", passive);
        fs::remove(Root() / "vornalt.log");
        peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "CWD": ["250 ok\r\n"],
            "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
            "STOR": ["{pause 1}553 Could not create file.\r\n"]}})");
        StoppingWindow window;
        window.reply = [&peer](const ProgressReport&) -> LRESULT {
            return peer.Commands().find("STOR picture-1.jpg") == std::string::npos ? 1 : 0;
        };
        auto stack = StackFor(m_action.get(), Files(1, 1 << 20));
        EXPECT_EQ(stack->RunPostProcess(window.Handle()), 14);
        const std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        const std::string failed
            = "ERROR: FTP: Failed to FTP " + (Root() / "out" / "picture-1.jpg").string() + " to 127.0.0.1 because: ";
        EXPECT_EQ(lines[1].rfind(failed, 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find("553 Could not create file."), std::string::npos) << lines[1];
        EXPECT_EQ(lines[1].find("on the server"), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], "ERROR: FTP: Upload stopped by the user; 1 of 1 files were not uploaded");
        EXPECT_EQ(N(stack->GetFailureReason()), "1 of 1 files were not uploaded");
    }
}

TEST_F(Ftp, AStopFromTheProgressWindowEndsTheUploadAsAFailure)
{
    // Collected files: the first transfer is stopped and no later file is tried. The run reads as
    // stopped (14, as a stopped archive does), not as a failed transfer, and the file the stop may
    // have cut on the server is named: cut, or, when every byte may have left as the stop came,
    // not confirmed. Stopped while its data went, it counts among the files not uploaded.
    StoppingWindow window;
    window.stopAt = 1;
    auto targets = Files(3, 3 << 20);
    EXPECT_EQ(Run(targets, nullptr, &window), 14);
    EXPECT_EQ(window.percentReports, 1);
    std::vector<std::string> remote = TreeFiles(Remote());
    EXPECT_TRUE(std::find(remote.begin(), remote.end(), "picture-2.jpg") == remote.end());
    EXPECT_TRUE(std::find(remote.begin(), remote.end(), "picture-3.jpg") == remote.end());
    auto left = [](const std::string& name, const char* size) {
        return std::regex(name + " (on the server was cut: at most [0-9,]+ of " + size
            + " bytes were sent|may be incomplete on the server: the server did not confirm it)");
    };
    std::vector<std::string> lines = ActionLogLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string failed = "ERROR: FTP: Failed to FTP " + (Root() / "out" / "picture-1.jpg").string()
        + " to 127.0.0.1 because: the upload was stopped by the user; ";
    EXPECT_EQ(lines[1].rfind(failed, 0), 0u) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[1].substr(failed.size()), left("picture-1\\.jpg", "3,145,728"))) << lines[1];
    EXPECT_EQ(lines[2], "ERROR: FTP: Upload stopped by the user; 3 of 3 files were not uploaded");

    // One file (an archive) and a folder tree tell the same story.
    WriteFile(Root() / "delivery" / "all.zip", std::string(6 << 20, 'z'));
    WriteFile(Root() / "site" / "a.bin", std::string(3 << 20, 'a'));
    WriteFile(Root() / "site" / "b.bin", std::string(3 << 20, 'b'));
    struct Case {
        const char* name;
        fs::path previous;
        std::string left;      // what the stop's line says was not uploaded
        std::string cutName;   // the remote file named as possibly cut
        const char* cutSize;
    };
    const Case cases[] = {
        { "one file", Root() / "delivery" / "all.zip", "1 of 1 files were not uploaded", "all\\.zip", "6,291,456" },
        { "a folder", Root() / "site", (Root() / "site").string() + " was not uploaded whole", ".*/[ab]\\.bin", "3,145,728" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Root() / "vornalt.log");
        auto previous = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(c.previous)));
        StoppingWindow stopping;
        stopping.stopAt = 1;
        auto stack = StackFor(m_action.get(), Files(1), previous.get());
        EXPECT_EQ(stack->RunPostProcess(stopping.Handle()), 14);
        // The reason kept for the run's row and closing line: what was left, and the cut file.
        const std::regex named = left(c.cutName, c.cutSize);
        const std::string reason = N(stack->GetFailureReason());
        EXPECT_EQ(reason.rfind(c.left + "; ", 0), 0u) << reason;
        EXPECT_TRUE(std::regex_match(reason.substr(std::min(reason.size(), c.left.size() + 2)), named)) << reason;
        lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        const std::string failed = "ERROR: FTP: Failed to FTP " + c.previous.string()
            + " to 127.0.0.1 because: the upload was stopped by the user; ";
        EXPECT_EQ(lines[1].rfind(failed, 0), 0u) << lines[1];
        EXPECT_TRUE(std::regex_match(lines[1].substr(std::min(lines[1].size(), failed.size())), named)) << lines[1];
        EXPECT_EQ(lines[2], "ERROR: FTP: Upload stopped by the user; " + c.left);
    }
}

}
