// The run window's closing status after a Cancel during an upload whose file has a name longer
// than the status's line, at 96 and 192 DPI, bare and under openbox: the name is broken where the
// line is full and read whole, not cut at the line's edge. XTest keys as a hand would; the
// screenshots go to the test output folder.

#include "components/net/tests/NetTestSupport.h"
#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::Shot;

using StatusParam = std::tuple<bool, int>;

std::string StatusName(const ::testing::TestParamInfo<StatusParam>& info)
{
    return std::string(std::get<0>(info.param) ? "UnderOpenbox_" : "WithoutWindowManager_")
        + std::to_string(std::get<1>(info.param)) + "dpi";
}

class RunStatusJourney : public ::testing::TestWithParam<StatusParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-run-status"));
        m_root = fs::canonical(m_desktop.Home());
        ASSERT_TRUE(m_desktop.Start(std::get<0>(GetParam()))) << "Xvfb or openbox did not start";
        m_desktop.SetDpi(std::get<1>(GetParam()));
    }
    std::string Suffix() const
    {
        return "_" + std::to_string(std::get<1>(GetParam())) + "dpi" + (std::get<0>(GetParam()) ? "_openbox" : "_bare");
    }
    std::string ProgramLog() const { return x11desktop::ReadText(m_root / "program" / "vornalt.log"); }

    x11desktop::Desktop m_desktop;
    fs::path m_root;
};

// The rows of the status line in the finished run window, and the columns it spans (inclusive):
// the status is as wide as the progress bar under it, whose black frame is the first row across
// most of the window.
struct StatusArea {
    int top = -1, bottom = -1, left = -1, right = -1;
};

StatusArea FindStatus(const Shot& shot)
{
    StatusArea area;
    for (int y = 0; y < shot.height && area.bottom < 0; ++y) {
        int first = -1, last = -1, black = 0;
        for (int x = 0; x < shot.width; ++x)
            if (shot.At(x, y) == 0) {
                ++black;
                last = x;
                if (first < 0)
                    first = x;
            }
        if (black > shot.width * 6 / 10) {
            area.bottom = y;
            area.left = first;
            area.right = last;
        }
    }
    if (area.bottom <= 0 || area.left < 3)
        return StatusArea {};
    // Upwards over the dialog's face, left of the status, up to the caption.
    const unsigned long face = shot.At(area.left - 3, area.bottom - 1);
    area.top = area.bottom;
    while (area.top > 0 && shot.At(area.left - 3, area.top - 1) == face)
        --area.top;
    return area;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Desktops, RunStatusJourney,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)), StatusName);

TEST_P(RunStatusJourney, ALongNameInTheCancelledStatusBreaksWhereTheLineIsFull)
{
    // The server reads uploads no faster than 256 KB a second.
    fs::create_directories(m_root / "server" / "up");
    PeerProcess server;
    ASSERT_TRUE(server.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/app/tests/ftp_peer.py",
        (m_root / "server").string(), std::to_string(256 * 1024) }))
        << "the FTP peer did not start (python3-pyftpdlib)";
    // Noise, so that the archive stays about 9 MB: more than the socket buffers take, so that the
    // upload is still under way when the Cancel comes.
    fs::create_directories(m_root / "photos");
    const fs::path photo = m_root / "photos" / "static.png";
    ASSERT_TRUE(x11desktop::WriteNoisePicture(photo, 7));
    // An archive named by sixty W's: longer than the status's line, with no blank to break at.
    // A W's ink fills its width, so a name cut at the line's edge leaves ink in its last column.
    const std::string name = std::string(60, 'W') + ".zip";
    fs::create_directories(m_root / "out");
    const fs::path stack = m_root / "slow.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__savefile\"><destfolder>" << (m_root / "out").string()
                         << "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>5</destfiletype></action>"
                            "<action type=\"builtin_zipall\"><zippath>"
                         << (m_root / name).string()
                         << "</zippath></action><action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>"
                         << server.Port()
                         << "</ftpport><username>uploader</username><kPropPassword>secret</kPropPassword>"
                            "<destinationdir>/up</destinationdir><passiveftp>1</passiveftp></action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window main = m_desktop.WaitFor("Vornalt - slow.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u) << "no file dialog";
    ASSERT_TRUE(m_desktop.Type(open, photo.string()) && m_desktop.Key(open, XK_Return) && m_desktop.WaitGone("Open"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_r));
    const Window runner = m_desktop.WaitFor("Stack Runner");
    ASSERT_NE(runner, 0u) << "no run window";
    m_desktop.Step("waiting for the archive to reach the server");
    ASSERT_TRUE(m_desktop.WaitUntil([&] {
        std::error_code error;
        return fs::file_size(m_root / "server" / "up" / name, error) > 0 && !error;
    })) << ProgramLog();
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    m_desktop.Step("waiting for the run to end");
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return ProgramLog().find("The run was cancelled by the user") != std::string::npos; }))
        << ProgramLog();
    const Shot shot = m_desktop.CaptureSettled(runner);
    EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("run_status_cancelled" + Suffix() + ".png")));
    const StatusArea status = FindStatus(shot);
    ASSERT_GE(status.top, 0) << "no status line above a progress bar";
    ASSERT_GT(status.bottom - status.top, 0);
    // The status names the cut archive over several lines, none of them cut at the line's end: its
    // last two columns are bare.
    int cut = 0;
    for (int y = status.top; y < status.bottom; ++y)
        for (int x = status.right - 1; x <= status.right; ++x)
            if (shot.At(x, y) != shot.At(status.left - 3, y))
                ++cut;
    EXPECT_EQ(cut, 0) << "the status ran past its line's end (" << cut << " pixels of ink at its edge)";
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Stack Runner")) << "the run window stayed";
    m_desktop.EndProgram();
}
