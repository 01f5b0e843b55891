// A click on the Stack pane's Run right after large pictures were added in the file dialog opens
// the run window, also when the hand rested on the button long enough for its tip to show (the
// tip then holds the capture), at 96 and 192 DPI, bare and under openbox. XTest clicks as a hand
// would.

#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::DpiParam;

class RunClickJourney : public ::testing::TestWithParam<DpiParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-run-click"));
        ASSERT_TRUE(m_desktop.Start(std::get<0>(GetParam()))) << "Xvfb or openbox did not start";
        m_desktop.SetDpi(std::get<1>(GetParam()));
    }
    int Dpi() const { return std::get<1>(GetParam()); }
    std::string Suffix() const { return "_" + std::to_string(Dpi()) + "dpi" + (std::get<0>(GetParam()) ? "_openbox" : "_bare"); }

    x11desktop::Desktop m_desktop;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Desktops, RunClickJourney, ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)),
    x11desktop::WindowManagerAndDpiName);

TEST_P(RunClickJourney, AClickOnRunRightAfterAddingLargePicturesOpensTheRunWindow)
{
    const fs::path root = m_desktop.Home();
    ImageBitmap picture;
    ASSERT_EQ(CreateBitmap(&picture, 4000, 3000, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT), IMAGING_SUCCESS);
    for (LONG y = 0; y < picture.height; ++y)
        for (LONG x = 0; x < picture.width; ++x) {
            BYTE* p = picture.Row(y) + x * 3;
            p[0] = BYTE(x * 7 + y);
            p[1] = BYTE(y * 3 + x);
            p[2] = BYTE(x ^ y);
        }
    std::string names;
    for (int i = 1; i <= 10; ++i) {
        const std::string name = "large" + std::to_string(i) + ".jpg";
        ASSERT_EQ(SaveImageFile((root / name).string(), &picture, IMAGE_FORMAT_JPEG, 24, 90), IMAGING_SUCCESS);
        names += (names.empty() ? "\"" : " \"") + name + "\"";
    }
    fs::create_directories(root / "out");
    const fs::path stack = root / "fit.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>40</width><aspectedge>width</aspectedge>"
                            "</action><action type=\"builtin__savefile\"><destfolder>"
                         << (root / "out").string()
                         << "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype>"
                            "</action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window main = m_desktop.WaitFor("Vornalt - fit.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(m_desktop.Type(open, names));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Open"));
    // The Stack pane's Run, at once, as a hand goes on.
    // The Stack pane's Run, as a hand goes on: it rests on the button, whose tip comes, and clicks.
    const x11desktop::Geometry g = m_desktop.Where(main);
    const int x = Dpi() == 96 ? 138 : 270, y = Dpi() == 96 ? 317 : 575;
    const std::vector<Window> before = m_desktop.Menus();
    m_desktop.MoveTo(g.x + x, g.y + y);
    ASSERT_TRUE(m_desktop.Await("the tip of Run", [&] {
        for (Window w : m_desktop.Menus())
            if (std::find(before.begin(), before.end(), w) == before.end())
                return true;
        return false;
    }));
    m_desktop.Click(main, x, y);
    EXPECT_NE(m_desktop.WaitFor("Stack Runner", 30s), 0u) << "the click on Run was lost";
    m_desktop.EndProgram();
}
