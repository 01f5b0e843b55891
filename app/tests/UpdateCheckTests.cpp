/*
 * Tests the update client against a local server, from comparing versions to the box that
 * downloads the installer. The server answers from files in a scratch folder: the path loses its
 * first slash and the others become underscores, so /files/setup.bin is read from files_setup.bin.
 * A second file with the ending .redirect, .length or .cut changes how the answer is sent.
 * Requests are logged in the same folder, which lets a test prove that none was made. The server
 * address and the program version are set for the whole process, so the fixtures set them before
 * each test and put the version back after it.
 */
#include "app/update/DownloadUpdateDlg.h"
#include "app/update/UpdateCheck.h"

#include "app/tests/AppTestSupport.h"
#include "components/net/tests/TestPki.h"

#include "platform/base/Time.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/IdleScript.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace apptest;

namespace {

// A local update server over a scratch folder; stopped with the test.
class UpdateServerTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        // The base comes first because the server is started over its folder, and the port is
        // known only once the server runs.
        ScratchFolderTest::SetUp();
        m_port = m_peer.Start(Root());
        ASSERT_GT(m_port, 0);
        SetUpdateServer("127.0.0.1", m_port);
        SetProgramVersionForTesting(0x00010002, 0x00030004); // 1.2.3.4
    }
    void TearDown() override
    {
        m_peer.Stop();
        SetProgramVersionForTesting(0x00010000, 0);
        ScratchFolderTest::TearDown();
    }
    void Serve(const std::string& path, const std::string& body) { WriteFile(Root() / path, body); }
    std::string Requests() const
    {
        // The log is missing until a first request arrives, so an empty string means that nothing
        // was asked.
        std::error_code ec;
        return fs::exists(Root() / "requests.log", ec) ? ReadFile(Root() / "requests.log") : std::string();
    }

    UpdatePeer m_peer;
    int m_port = 0;
};

std::string Info(const char* major, const char* minor, const char* bugfix, const char* build,
    const char* extra = "")
{
    // Nothing is escaped here: a caller passing text in the extra part writes its own entities.
    return std::string("<updateinfo><major>") + major + "</major><minor>" + minor + "</minor><bugfix>" + bugfix +
        "</bugfix><build>" + build + "</build>" + extra + "</updateinfo>";
}

} // namespace

TEST(UpdateVersionTest, ComparesFieldByFieldMostSignificantFirst)
{
    struct Case {
        UpdateInfo info;
        std::uint16_t expected;
    } cases[] = {
        { { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" } }, UPDATE_NEWER_BUILD },
        { { { "major", "1" }, { "minor", "3" } }, UPDATE_NEWER_MINOR },
        { { { "major", "0" }, { "minor", "9" } }, UPDATE_CURRENT },
        { { { "major", "2" } }, UPDATE_NEWER_MAJOR },
        { { { "major", "1" }, { "minor", "2" }, { "bugfix", "4" } }, UPDATE_NEWER_BUGFIX },
        { { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "4" } }, UPDATE_CURRENT },
        { { { "major", "1" }, { "minor", "1" }, { "bugfix", "9" }, { "build", "9" } }, UPDATE_CURRENT },
        { {}, UPDATE_CURRENT },
    };
    // The running version is passed in as two numbers of two 16-bit fields each: 0x00010002 is 1.2
    // and 0x00030004 is 3.4.
    for (const Case& c : cases)
        EXPECT_EQ(CompareWithRunningVersion(c.info, 0x00010002, 0x00030004), c.expected);
}

TEST(UpdateVersionTest, VersionTextHasFourParts)
{
    EXPECT_EQ(GetProgramVersionText(), "1.0.0.0");
}

TEST(UpdateVersionTest, NoCheckBeforeTheStoredDate)
{
    // Dates are day numbers with the time as a fraction. The check is due from the stored moment
    // on, that moment included.
    const double today = 46000.5;
    EXPECT_TRUE(UpdateCheckDue(0, today));           // never stored
    EXPECT_FALSE(UpdateCheckDue(today + 1, today));  // a day ahead
    EXPECT_TRUE(UpdateCheckDue(today, today));
    EXPECT_TRUE(UpdateCheckDue(today - 7, today));
}

TEST_F(UpdateServerTest, ANewerBuildOnTheServerIsFoundWithItsFields)
{
    Serve("vornalt_update.php", Info("1", "2", "3", "5", "<changes>Fixed &lt;things&gt;</changes>"));
    UpdateInfo info;
    EXPECT_EQ(CheckForUpdate(info), UPDATE_NEWER_BUILD);
    EXPECT_EQ(info["build"], "5");
    // The entities in the served XML must arrive decoded.
    EXPECT_EQ(info["changes"], "Fixed <things>");
    EXPECT_EQ(Requests(), "/vornalt/update.php\n");
}

TEST_F(UpdateServerTest, TheUpdateInfoElementIsFoundBelowTheTopElement)
{
    Serve("vornalt_update.php", "<response><status>ok</status><data>" + Info("1", "3", "0", "0") + "</data></response>");
    UpdateInfo info;
    EXPECT_EQ(CheckForUpdate(info), UPDATE_NEWER_MINOR);
    EXPECT_EQ(info["minor"], "3");
}

TEST_F(UpdateServerTest, AnEmptyAnswerIsCurrentAndAMissingOneMeansNoServer)
{
    // Nothing is served yet, so the first check gets a 404. A blank body, by contrast, is an
    // answer and means there is nothing newer.
    UpdateInfo info;
    EXPECT_EQ(CheckForUpdate(info), UPDATE_NO_SERVER); // 404
    Serve("vornalt_update.php", "\r\n");
    EXPECT_EQ(CheckForUpdate(info), UPDATE_CURRENT);
}

// The update information under a length that is no number reads as empty, which is no answer:
// not "current", where the server offered a newer build.
TEST_F(UpdateServerTest, AnAnswerWhoseLengthIsNoNumberMeansNoServer)
{
    Serve("vornalt_update.php", Info("1", "2", "3", "5"));
    for (const char* length : { "abc", "-1" }) {
        Serve("vornalt_update.php.length", length);
        UpdateInfo info;
        EXPECT_EQ(CheckForUpdate(info), UPDATE_NO_SERVER) << length;
    }
    // With the true length in the same file the offer is found, so the refusals above came from
    // the length and not from the body.
    Serve("vornalt_update.php.length", std::to_string(Info("1", "2", "3", "5").size()));
    UpdateInfo info;
    EXPECT_EQ(CheckForUpdate(info), UPDATE_NEWER_BUILD);
}

TEST_F(UpdateServerTest, AServerThatIsNotThereMeansNoServer)
{
    // The port stays set but nothing listens on it any more. TearDown stops the peer a second
    // time, so Stop has to bear that.
    m_peer.Stop();
    UpdateInfo info;
    EXPECT_EQ(CheckForUpdate(info), UPDATE_NO_SERVER);
    // A download from it never says it connected.
    struct Recorder : DownloadObserver {
        void OnState(const std::string& text) override { states.push_back(text); }
        std::vector<std::string> states;
    } seen;
    const UpdateInfo offer { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" },
        { "download", "/files/setup.bin" } };
    std::string path;
    EXPECT_EQ(DownloadUpdate(offer, path, &seen), 0);
    // Stops the test before the index below could run past the end. State 0 is the name lookup,
    // state 1 the attempt to connect.
    ASSERT_GE(seen.states.size(), 2u);
    EXPECT_EQ(seen.states[1], "Connecting to socket address");
    EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), std::string("Connected to socket address")), 0);
}

TEST_F(UpdateServerTest, TheInstallerIsDownloadedIntoATemporaryFolderAndNotMadeRunnable)
{
    // The length is given because the body holds a zero byte; without it the string would end
    // after two characters.
    Serve("files_setup.bin", std::string("MZ\0\1installer", 13));
    UpdateInfo info { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" },
        { "download", "/files/setup.bin" } };
    std::string path;
    EXPECT_EQ(DownloadUpdate(info, path), 200);
    ASSERT_FALSE(path.empty());
    const fs::path file(path);
    EXPECT_EQ(file.filename().string(), "VornaltSetup_1.2.3.5");
    // The file lies in a folder of its own directly under the temporary one. The caller has to
    // remove that folder, as the last line does.
    EXPECT_EQ(file.parent_path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(ReadFile(file), std::string("MZ\0\1installer", 13));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // None of the execute bits may be set, for owner, group or others.
    EXPECT_EQ(st.st_mode & 0111, 0u);
    fs::remove_all(file.parent_path());
}

TEST_F(UpdateServerTest, VersionFieldsThatAreNotNumbersOrAForeignLocationAreRefused)
{
    Serve("files_setup.bin", "x");
    const UpdateInfo cases[] = {
        { { "major", "%s%n" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" }, { "download", "/files/setup.bin" } },
        { { "major", "1" }, { "minor", "../.." }, { "bugfix", "3" }, { "build", "5" }, { "download", "/files/setup.bin" } },
        { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" }, { "download", "http://elsewhere/x" } },
        { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" } },
    };
    for (const UpdateInfo& info : cases) {
        // Starts with text in it to show that a refusal clears the path and does not merely leave
        // it alone.
        std::string path = "unchanged";
        EXPECT_EQ(DownloadUpdate(info, path), 0);
        EXPECT_TRUE(path.empty());
    }
    // The refusal comes before any connection is made.
    EXPECT_EQ(Requests(), "");
}

TEST_F(UpdateServerTest, OneRedirectionToHttpIsFollowedWithoutTheAgentAndNoSecond)
{
    const std::string accept = "audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, image/gif, "
                               "image/jpg, image/png, image/mng, image/bmp, text/plain, text/html, text/htm";
    const std::string here = "http://127.0.0.1:" + std::to_string(m_port);
    // A stray CR after the address is no part of it.
    Serve("vornalt_update.php.redirect", here + "/moved/update.xml\r");
    Serve("moved_update.xml", Info("1", "2", "3", "5"));
    UpdateInfo info;
    EXPECT_EQ(CheckForUpdate(info), UPDATE_NEWER_BUILD);
    // Each log line is path, accept header and agent. The dash in the second line says that no
    // agent was sent after the redirection.
    EXPECT_EQ(ReadFile(Root() / "headers.log"),
        "/vornalt/update.php|" + accept + "|Vornalt/1.0\n/moved/update.xml|" + accept + "|-\n");

    struct Case {
        std::string location;
        const char* requests; // after the first
    } cases[] = {
        { here + "/again", "/again\n" },  // a second redirection is not followed
        { "ftp://127.0.0.1/x", "" },        // nor one to another scheme
        { "file:///etc/passwd", "" },
        { "/relative", "" },
        { "http://127.0.0.1:99999/x", "" },
    };
    // This would lead to the newer build served above, so a client that followed a second
    // redirection would report an update and fail the case.
    Serve("again.redirect", here + "/moved/update.xml");
    for (const Case& c : cases) {
        // The log grows with each request; removing it lets every case compare with its own
        // requests alone.
        fs::remove(Root() / "requests.log");
        Serve("vornalt_update.php.redirect", c.location);
        UpdateInfo none;
        EXPECT_EQ(CheckForUpdate(none), UPDATE_NO_SERVER) << c.location;
        EXPECT_EQ(Requests(), std::string("/vornalt/update.php\n") + c.requests) << c.location;
    }
}

TEST_F(UpdateServerTest, TheDownloadReportsItsStatesAndKilobytesAsTheBodyArrives)
{
    // Large enough that the body should arrive in several reads, which the progress checks below
    // depend on.
    Serve("files_setup.bin", std::string(300 * 1024, 'x'));
    Serve("old.redirect", "http://127.0.0.1:" + std::to_string(m_port) + "/files/setup.bin");
    struct Recorder : DownloadObserver {
        void OnState(const std::string& text) override { states.push_back(text); }
        void OnBytes(std::uint64_t done, std::uint64_t total) override { bytes.push_back({ done, total }); }
        std::vector<std::string> states;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
    } seen;
    const UpdateInfo info { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" },
        { "download", "/old" } };
    std::string path;
    ASSERT_EQ(DownloadUpdate(info, path, &seen), 200);
    EXPECT_EQ(fs::file_size(path), 300u * 1024);
    fs::remove_all(fs::path(path).parent_path());
    // Eight states for each connection with "Being redirected" between them. The first connection
    // is closed before the redirection is followed, and the name is looked up again for the
    // second.
    const std::vector<std::string> expected { "Resolving name 127.0.0.1", "Connecting to socket address",
        "Connected to socket address", "Sending request", "Request sent", "Response received",
        "Closing the connection to the server", "Connection to the server closed", "Being redirected",
        "Resolving name 127.0.0.1", "Connecting to socket address", "Connected to socket address", "Sending request",
        "Request sent", "Response received", "Closing the connection to the server", "Connection to the server closed" };
    EXPECT_EQ(seen.states, expected);
    ASSERT_GE(seen.bytes.size(), 2u) << "progress while the body streams, not only at its end";
    for (std::size_t i = 1; i < seen.bytes.size(); ++i)
        EXPECT_GE(seen.bytes[i].first, seen.bytes[i - 1].first);
    // The last report must have both numbers at the full 307,200 bytes.
    EXPECT_EQ(seen.bytes.back(), (std::pair<std::uint64_t, std::uint64_t>(300 * 1024, 300 * 1024)));
}

namespace {

// A main window that takes the worker's news.
class NewsWindow : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    NewsWindow()
    {
        CreateEx(0, AfxRegisterWndClass(0), u"News", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    }
    ~NewsWindow() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    LRESULT OnUpdate(WPARAM info, LPARAM)
    {
        // The message carries a pointer to the update information. The build is copied out, so the
        // window keeps nothing that points into it.
        build = (*reinterpret_cast<UpdateInfo*>(info))["build"];
        return 0;
    }
    std::string build;
};

BEGIN_MESSAGE_MAP(NewsWindow, CWnd)
    ON_MESSAGE(WM_VORNALT_UPDATEAVAILABLE, &NewsWindow::OnUpdate)
END_MESSAGE_MAP()

// The download box's bar: its position and its upper end, in kilobytes.
std::pair<int, int> BarOf(HWND box)
{
    HWND bar = ::GetDlgItem(box, IDC_DOWNLOAD_PROGRESS);
    // With FALSE, PBM_GETRANGE returns the upper limit; TRUE would give the lower one.
    return { int(::SendMessageW(bar, PBM_GETPOS, 0, 0)), int(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0)) };
}

class StartCheckTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The test framework calls SetUp and TearDown on the outer fixture alone, so the nested
        // one is driven by hand, inside the desktop's lifetime.
        m_server.SetUp();
        SetProgramVersionForTesting(0x00010002, 0x00030004);
    }
    void TearDown() override
    {
        SetProgramVersionForTesting(0x00010000, 0);
        m_server.TearDown();
        DesktopTest::TearDown();
    }
    // The server fixture is a member so that its setup can be joined with the desktop's. The
    // overrides and using lines make its protected members callable from here, and the empty body
    // makes the class one that can be created.
    struct Server : UpdateServerTest {
        void SetUp() override { UpdateServerTest::SetUp(); }
        void TearDown() override { UpdateServerTest::TearDown(); }
        void TestBody() override { }
        using UpdateServerTest::Requests;
        using UpdateServerTest::Root;
        using UpdateServerTest::Serve;
    } m_server;

    // Downloads `source` in the download box and closes it: the box says done (and where it saved)
    // only when `whole`, its bar stands at `barKb` (of `barEndKb` when given), and a failed download
    // leaves nothing in `temp`, which is emptied after.
    void DownloadAndClose(
        const std::string& source, bool whole, int barKb, std::optional<int> barEndKb, const fs::path& temp)
    {
        const UpdateInfo info { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" },
            { "download", source } };
        CDownloadUpdateDlg dlg(&info);
        // The download starts from a timer. This step moves the test clock to it, and the next
        // idle step finds the download ended.
        Idle().Then([this] { Clock().Advance(500); });
        Idle().Then([&] {
            HWND box = testkit::FindTopLevel({ nullptr, u"Download Update" });
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, IDC_DOWNLOAD_STATE)), whole ? u"Done" : u"(Failed)");
            // Compared with the flag itself, so the check works both ways: the title must be there
            // on success and must not be on failure.
            EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, IDC_DOWNLOAD_TITLE)) == u"Saved to:", whole);
            EXPECT_EQ(::GetDlgItem(box, IDC_DOWNLOAD_PATH) != nullptr, whole);
            EXPECT_EQ(BarOf(box).first, barKb);
            if (barEndKb) {
                EXPECT_EQ(BarOf(box).second, *barEndKb);
            }
            HWND done = ::GetDlgItem(box, IDCANCEL);
            ASSERT_TRUE(::IsWindowEnabled(done));
            testkit::Click(testkit::Center(done));
        });
        // The Done button is IDCANCEL, so this is the answer for success and failure alike; the
        // downloaded path tells them apart.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        if (whole) {
            ASSERT_FALSE(dlg.m_downloadedPath.empty());
            // The size is fixed, so a caller expecting success has to serve a body of 300,000
            // bytes.
            EXPECT_EQ(fs::file_size(dlg.m_downloadedPath), 300000u);
        } else {
            EXPECT_TRUE(dlg.m_downloadedPath.empty()) << dlg.m_downloadedPath;
            // A directory iterator equals the default one only at its end, so this holds when the
            // folder is empty.
            EXPECT_EQ(fs::directory_iterator(temp), fs::directory_iterator()) << "the failed download was kept";
        }
        std::error_code ec;
        fs::remove_all(temp, ec);
        // The folder is made again because TMPDIR still names it for the caller's next case.
        fs::create_directories(temp);
    }
};

} // namespace

TEST_F(StartCheckTest, NoRequestBeforeTheNextCheckDateAndTheNewsReachesTheMainWindowAfterIt)
{
    m_server.Serve("vornalt_update.php", Info("1", "2", "3", "7"));
    NewsWindow window;
    const double today = 46000.25;
    // The next check lies a day ahead, so no thread is started and an empty thread object comes
    // back, which needs no join.
    std::thread early = StartUpdateCheck(today + 1, today, window.m_hWnd);
    EXPECT_FALSE(early.joinable());
    EXPECT_EQ(m_server.Requests(), "");

    std::thread due = StartUpdateCheck(today - 0.5, today, window.m_hWnd);
    ASSERT_TRUE(due.joinable());
    Idle().SetWorkersMayWake(true);
    // The worker runs on its own thread, but the window's handler runs on this one and only while
    // messages are pumped. Waiting without pumping would never see the build.
    Idle().WaitUntil([&] {
        Pump();
        return !window.build.empty();
    });
    // Ends the loop below, which first dispatches what is still queued; GetMessageW returns 0 at
    // the quit message.
    Idle().Then([] { ::PostQuitMessage(0); });
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    // A thread object that is still joinable when destroyed would end the process.
    due.join();
    EXPECT_EQ(window.build, "7");
    // One line for two calls: the early one asked for nothing.
    EXPECT_EQ(m_server.Requests(), "/vornalt/update.php\n");
}

TEST_F(StartCheckTest, TheDownloadBoxSavesTheInstallerAndIsClosableOnEveryPath)
{
    InitCommonControls();
    m_server.Serve("files_setup.bin", "package bytes");
    const UpdateInfo good { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" },
        { "download", "/files/setup.bin" } };
    const UpdateInfo noDownload { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" } };
    // The second offer names no download and fails without one, yet its box must still let the
    // user close it.
    for (const UpdateInfo* info : { &good, &noDownload }) {
        CDownloadUpdateDlg dlg(info);
        Idle().Then([this] {
            HWND box = testkit::FindTopLevel({ nullptr, u"Download Update" });
            ASSERT_NE(box, nullptr);
            // Until the timer has fired and the download has ended, the box cannot be closed with
            // its button.
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(box, IDCANCEL)));
            Clock().Advance(500);
        });
        // The clock moves to the timer; then Done is there to press.
        Idle().Then([info] {
            HWND box = testkit::FindTopLevel({ nullptr, u"Download Update" });
            ASSERT_NE(box, nullptr);
            HWND done = ::GetDlgItem(box, IDCANCEL);
            ASSERT_TRUE(::IsWindowEnabled(done));
            EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, IDC_DOWNLOAD_STATE)),
                info->count("download") ? u"Done" : u"(Failed)");
            testkit::Click(testkit::Center(done));
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        if (info == &good) {
            ASSERT_FALSE(dlg.m_downloadedPath.empty());
            EXPECT_EQ(UpdateServerTest::ReadFile(dlg.m_downloadedPath), "package bytes");
            fs::remove_all(fs::path(dlg.m_downloadedPath).parent_path());
        } else {
            EXPECT_TRUE(dlg.m_downloadedPath.empty());
        }
    }
}

// Once saved, the box shows where: the whole path, however long, inside the box and above its
// progress bar and button.
TEST_F(StartCheckTest, TheDownloadBoxShowsTheSavedPathWholeAtAnyLength)
{
    InitCommonControls();
    m_server.Serve("files_setup.bin", "package bytes");
    const UpdateInfo info { { "major", "1" }, { "minor", "2" }, { "bugfix", "3" }, { "build", "5" },
        { "download", "/files/setup.bin" } };
    // The value is copied because the pointer from getenv may no longer hold once setenv has run.
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string savedTemp = oldTemp ? oldTemp : "";
    // Each level adds 21 characters with its slash, so the path grows by 0, 84 and 630. Just the
    // last is expected to need a scroll bar.
    for (const std::size_t depth : { std::size_t(0), std::size_t(4), std::size_t(30) }) {
        // A temporary folder nested `depth` times under a 20-character name.
        fs::path temp = m_server.Root() / "temp";
        for (std::size_t i = 0; i < depth; ++i)
            temp /= "a-rather-long-folder";
        fs::create_directories(temp);
        setenv("TMPDIR", temp.c_str(), 1);
        CDownloadUpdateDlg dlg(&info);
        Idle().Then([this] { Clock().Advance(500); });
        Idle().Then([&dlg, depth] {
            HWND box = testkit::FindTopLevel({ nullptr, u"Download Update" });
            ASSERT_NE(box, nullptr);
            ASSERT_FALSE(dlg.m_downloadedPath.empty());
            HWND field = ::GetDlgItem(box, IDC_DOWNLOAD_PATH);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(testkit::TextOf(field), U(dlg.m_downloadedPath)) << depth;
            EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, IDC_DOWNLOAD_TITLE)), u"Saved to:");
            // Every line is on show, or the field scrolls to them.
            RECT client {};
            ::GetClientRect(field, &client);
            const int lines = int(::SendMessageW(field, EM_GETLINECOUNT, 0, 0));
            const bool scrolls = (::GetWindowLongPtrW(field, GWL_STYLE) & WS_VSCROLL) != 0;
            if (!scrolls) {
                // A fresh device context has the system font selected, so the field's own font is
                // selected before its line height is measured.
                HDC dc = ::GetDC(field);
                ::SelectObject(dc, HGDIOBJ(::SendMessageW(field, WM_GETFONT, 0, 0)));
                TEXTMETRICW metrics {};
                ::GetTextMetricsW(dc, &metrics);
                ::ReleaseDC(field, dc);
                EXPECT_GE(client.bottom, lines * metrics.tmHeight) << depth << ": " << lines << " lines";
            }
            EXPECT_EQ(scrolls, depth == 30) << lines << " lines";
            // The field, the bar under it and Done all lie inside the box.
            auto rectOf = [box](HWND child) {
                RECT r {};
                ::GetWindowRect(child, &r);
                ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
                return r;
            };
            RECT inside {};
            ::GetClientRect(box, &inside);
            const RECT path = rectOf(field);
            const RECT bar = rectOf(::GetDlgItem(box, IDC_DOWNLOAD_PROGRESS));
            const RECT done = rectOf(::GetDlgItem(box, IDCANCEL));
            EXPECT_GE(bar.top, path.bottom);
            EXPECT_GE(done.top, bar.bottom);
            EXPECT_LE(done.bottom, inside.bottom);
            EXPECT_LE(path.right, inside.right);
            testkit::Click(testkit::Center(::GetDlgItem(box, IDCANCEL)));
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        if (!dlg.m_downloadedPath.empty())
            fs::remove_all(fs::path(dlg.m_downloadedPath).parent_path());
    }
    // A variable that was not set before is removed again; setting it to an empty string would not
    // be the same.
    if (oldTemp)
        setenv("TMPDIR", savedTemp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A body the server cut short (300,000 bytes said, the connection dropped after 100,000), in clear
// and over TLS after a redirection: the box says the download failed, its bar shows the 97 KB that
// came of 292 KB, and nothing of it is kept. The same body whole over TLS is saved.
TEST_F(StartCheckTest, ADownloadCutShortIsRemovedAndToldAsFailed)
{
    InitCommonControls();
    // The test certificates are valid from the day they were made, which may follow the desktop's
    // fixed date: the certificate check takes today's.
    SetSystemTimeSourceForTesting({});
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    // A second peer over the same folder, speaking TLS. The redirect files on the plain server
    // lead to it, so both serve the same bodies.
    UpdatePeer tlsPeer;
    const int tlsPort = tlsPeer.Start(m_server.Root(), pki.serverCert, pki.serverKey);
    ASSERT_GT(tlsPort, 0);
    const std::string secure = "https://localhost:" + std::to_string(tlsPort);
    m_server.Serve("files_cut.bin.cut", std::string(100000, 'x'));
    m_server.Serve("files_whole.bin", std::string(300000, 'x'));
    m_server.Serve("secure_cut.redirect", secure + "/files/cut.bin");
    m_server.Serve("secure_whole.redirect", secure + "/files/whole.bin");
    const fs::path temp = m_server.Root() / "temp";
    fs::create_directories(temp);
    // Downloads now land in a folder that holds nothing else, so whatever is left in it after a
    // failure came from the download.
    const ChildVariable tempFolder("TMPDIR", temp.string());
    const struct {
        const char* source;
        // The third case takes the same redirection to TLS as the second and succeeds, so the
        // second fails by the cut and not by the way there.
        bool whole;
    } cases[] = { { "/files/cut.bin", false }, { "/secure/cut", false }, { "/secure/whole", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The division drops the remainder: 100,000 / 1024 is 97 and 300,000 / 1024 is 292. The
        // wrapper stops the loop when an ASSERT fails in the helper, which by itself would just
        // return from it.
        ASSERT_NO_FATAL_FAILURE(
            DownloadAndClose(c.source, c.whole, c.whole ? 300000 / 1024 : 100000 / 1024, 300000 / 1024, temp));
    }
}

// A 200 whose Content-Length is no number and a 300,000-byte body: the client reads the body as
// empty ("abc", "-1") or by the digits before the rest ("300000x"), so the box says the download
// failed, its bar shows what came, and nothing is kept. A length with blanks around its digits is a
// length: that body is saved whole.
TEST_F(StartCheckTest, ADownloadWhoseLengthIsNoNumberIsRemovedAndToldAsFailed)
{
    InitCommonControls();
    const struct {
        const char* file;
        const char* length; // as the server sends it
        int barKb;          // what came
        bool whole;
    } cases[] = { { "letters", "abc", 0, false }, { "negative", "-1", 0, false },
        { "trailing", "300000x", 300000 / 1024, false }, { "blanks", " 300000\t", 300000 / 1024, true } };
    for (const auto& c : cases) {
        m_server.Serve(std::string("files_") + c.file + ".bin", std::string(300000, 'x'));
        m_server.Serve(std::string("files_") + c.file + ".bin.length", c.length);
    }
    const fs::path temp = m_server.Root() / "temp";
    fs::create_directories(temp);
    // Put back however the test ends.
    const ChildVariable tempFolder("TMPDIR", temp.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // No upper end is given for the bar, so only its position is compared here.
        ASSERT_NO_FATAL_FAILURE(
            DownloadAndClose(std::string("/files/") + c.file + ".bin", c.whole, c.barKb, std::nullopt, temp));
    }
}
