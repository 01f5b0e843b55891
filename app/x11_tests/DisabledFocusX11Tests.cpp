// Journeys of the built program on a private X server, bare and under openbox, at 96 and 192 DPI:
// a button that loses its use while it holds the keyboard leaves the keyboard with its window.
// The file dialog's Up pressed until the root, the picture viewer's Next pressed to the last
// picture: Tab and Escape still work there. Screenshots go to the test output folder.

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

// With a window manager or without one, at this DPI.
using FocusParam = std::tuple<bool, int>;

std::string FocusName(const ::testing::TestParamInfo<FocusParam>& info)
{
    return std::string(std::get<0>(info.param) ? "UnderOpenbox_" : "WithoutWindowManager_")
        + std::to_string(std::get<1>(info.param)) + "dpi";
}

class DisabledFocusJourney : public ::testing::TestWithParam<FocusParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-focus"));
        m_root = fs::canonical(m_desktop.Home());
        ASSERT_TRUE(m_desktop.Start(std::get<0>(GetParam()))) << "Xvfb or openbox did not start";
        m_desktop.SetDpi(std::get<1>(GetParam()));
    }

    std::string Suffix() const
    {
        return "_" + std::to_string(std::get<1>(GetParam())) + (std::get<0>(GetParam()) ? "_openbox" : "_bare");
    }
    void Keep(Window window, const std::string& name)
    {
        EXPECT_TRUE(m_desktop.Screenshot(
            window, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("disabled_focus_" + name + Suffix() + ".png")));
    }

    Window Start(const std::vector<std::string>& arguments, const std::string& title)
    {
        if (!m_desktop.StartVornalt(arguments))
            return 0;
        const Window main = m_desktop.WaitFor(title);
        if (!main || !m_desktop.WaitIdle() || !m_desktop.Activate(main))
            return 0;
        return main;
    }

    // Stack > Open Stack, started in the home: Shift+Tab from the name to Up, and Up pressed with
    // Space once for each folder between the home and the root, the last press greying it.
    Window OpenAtTheRoot(Window main)
    {
        if (!m_desktop.MenuItem(main, XK_s, XK_o))
            return 0;
        const Window open = m_desktop.WaitFor("Open");
        if (!open || !m_desktop.WaitIdle())
            return 0;
        if (!m_desktop.Key(open, XK_Tab, XK_Shift_L) || !m_desktop.Key(open, XK_Tab, XK_Shift_L))
            return 0;
        for (const fs::path& step : m_root.relative_path()) {
            (void)step;
            if (!m_desktop.Key(open, XK_space))
                return 0;
        }
        return m_desktop.WaitIdle() ? open : 0;
    }

    // A picture of one colour, large enough to fill the viewer's picture at any size.
    void WritePicture(const fs::path& file, unsigned long colour)
    {
        ImageBitmap picture;
        ASSERT_EQ(CreateBitmap(&picture, 800, 600, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT),
            IMAGING_SUCCESS);
        for (LONG y = 0; y < 600; ++y)
            for (LONG x = 0; x < 800; ++x) {
                BYTE* p = picture.Row(y) + x * 3;
                p[0] = BYTE(colour);
                p[1] = BYTE(colour >> 8);
                p[2] = BYTE(colour >> 16);
            }
        ASSERT_EQ(SaveImageFile(file.string(), &picture, IMAGE_FORMAT_PNG, 24, 0), IMAGING_SUCCESS);
    }

    x11desktop::Desktop m_desktop;
    fs::path m_root;
};

} // namespace

// Up greyed at the root while it holds the keyboard: Escape closes the dialog; opened again, Tab
// moves on to the name, and the name typed there opens the stack.
TEST_P(DisabledFocusJourney, TheFileDialogsUpGreyedAtTheRootLeavesTheKeyboardWithTheDialog)
{
    const fs::path stack = m_root / "up.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>40</width>"
                            "<aspectedge>width</aspectedge></action></stack>\n";
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);

    Window open = OpenAtTheRoot(main);
    ASSERT_NE(open, 0u);
    Keep(open, "file_dialog_at_the_root");
    ASSERT_TRUE(m_desktop.Key(open, XK_Escape));
    EXPECT_TRUE(m_desktop.WaitGone("Open", 20s)) << "Escape did not reach the dialog";
    if (m_desktop.Find("Open"))
        GTEST_SKIP() << "the dialog kept no keyboard: the rest needs it";

    ASSERT_TRUE(m_desktop.Activate(main));
    open = OpenAtTheRoot(main);
    ASSERT_NE(open, 0u);
    // From the list, where the keyboard went from Up, Tab moves on to the name.
    ASSERT_TRUE(m_desktop.Key(open, XK_Tab));
    ASSERT_TRUE(m_desktop.Type(open, stack.string()));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    EXPECT_TRUE(m_desktop.WaitGone("Open", 20s)) << "the name typed after Tab did not reach the dialog";
    EXPECT_NE(m_desktop.WaitFor("Vornalt - up.stack", 20s), 0u) << "the stack did not open";
    m_desktop.EndProgram();
}

// The viewer opened on the first of two pictures: Next clicked shows the last picture and greys
// itself while it holds the keyboard. Shift+Tab then reaches Previous, whose Space shows the first picture
// again, and Escape hides the viewer.
TEST_P(DisabledFocusJourney, TheViewersNextGreyedAtTheLastPictureLeavesTheKeyboardWithTheViewer)
{
    constexpr unsigned long kRed = 0xE00000, kBlue = 0x0000E0;
    WritePicture(m_root / "a_red.png", kRed);
    WritePicture(m_root / "b_blue.png", kBlue);
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    for (const char* name : { "a_red.png", "b_blue.png" }) {
        const Window open = m_desktop.OpenTargetFileDialog(main);
        ASSERT_NE(open, 0u);
        ASSERT_TRUE(m_desktop.Type(open, name));
        ASSERT_TRUE(m_desktop.Key(open, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone("Open"));
        ASSERT_TRUE(m_desktop.WaitIdle());
    }
    // The keyboard to the Source Files list by a click on it, and its first row chosen by Home.
    const Shot shot = m_desktop.CaptureSettled(main);
    const int x = shot.width / 5;
    int y = shot.height / 5;
    while (y < shot.height / 2 && !(shot.At(x, y) == 0xFFFFFF && shot.At(x, y + 4) == 0xFFFFFF && shot.At(x + 4, y) == 0xFFFFFF))
        ++y;
    ASSERT_LT(y, shot.height / 2) << "no Source Files list";
    m_desktop.Click(main, x, y + 2);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_Home));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_t, XK_p));
    const Window viewer = m_desktop.WaitFor("Image Viewer", 20s);
    ASSERT_NE(viewer, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    auto shows = [&](unsigned long colour) {
        return m_desktop.Await(colour == kRed ? "the red picture" : "the blue picture", [&] {
            const Shot v = m_desktop.Capture(viewer);
            return !v.pixels.empty() && v.At(v.width / 2, v.height * 2 / 5) == colour;
        }, 20s);
    };
    ASSERT_TRUE(shows(kRed)) << "the viewer did not open on the first picture";
    // Next, the second button along the bottom, kept at its place from the bottom left as the
    // viewer is sized: its middle 39 dialog units from the left and 17 from the bottom.
    const int dpi = std::get<1>(GetParam());
    const int frame = 4 * dpi / 96, unitX = 6 * dpi / 96, unitY = 12 * dpi / 96;
    const x11desktop::Geometry g = m_desktop.Where(viewer);
    m_desktop.Click(viewer, frame + 39 * unitX / 4, g.height - frame - 17 * unitY / 8);
    ASSERT_TRUE(shows(kBlue)) << "Next did not show the last picture";
    Keep(viewer, "viewer_at_the_last_picture");
    ASSERT_TRUE(m_desktop.Key(viewer, XK_Tab, XK_Shift_L));
    ASSERT_TRUE(m_desktop.Key(viewer, XK_space));
    EXPECT_TRUE(shows(kRed)) << "Shift+Tab and Space did not reach Previous";
    ASSERT_TRUE(m_desktop.Key(viewer, XK_Escape));
    EXPECT_TRUE(m_desktop.WaitGone("Image Viewer", 20s)) << "Escape did not hide the viewer";
    m_desktop.EndProgram();
}

INSTANTIATE_TEST_SUITE_P(, DisabledFocusJourney,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)), FocusName);
