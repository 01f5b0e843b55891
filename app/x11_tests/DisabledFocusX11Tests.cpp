// Journeys of the built program on a private X server, bare and under openbox, at 96 and 192 DPI:
// a button that loses its use while it holds the keyboard leaves the keyboard with its window
// itself. The file dialog's Up pressed until the root, the picture viewer's Next pressed to the
// last picture: Tab and Escape still work there. Space held on the Stack pane's Move Up, Move Down
// and Remove Action presses no other button. Screenshots go to the test output folder.

#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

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
// goes on from Up's place to the list and on to the name, and the name typed there opens the stack.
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
    // The keyboard stayed with the dialog at Up's place: Tab goes on from there to the list, the
    // next Tab to the name.
    ASSERT_TRUE(m_desktop.Key(open, XK_Tab));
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

// Space held on the Stack pane's Move Up, Move Down or Remove Action, the first of them given the
// keyboard from the stack list by Shift+Tab: the button greys once its work is done, and the rest of
// the presses reach no other button (Remove Action, Remove All next in the tab order). Shift+Tab
// then goes on from the greyed button's place. Ctrl+S saves what the stack holds.
TEST_P(DisabledFocusJourney, SpaceHeldOnAStackButtonThatGreysPressesNoOtherButton)
{
    struct Case {
        const char* name;
        bool last;                   // the last action chosen (else the first)
        int shiftTabs;               // from the stack list to the button
        bool thenBack;               // Shift+Tab and Space once more once it greyed
        std::vector<int> widths;     // what the saved stack holds then
    };
    // The actions' widths tell them apart: 11, 22 and 33.
    const Case cases[] = {
        // Move Down twice, to the bottom; Shift+Tab then reaches Move Up, whose Space moves it up one.
        { "move_down", false, 3, true, { 22, 11, 33 } },
        // Move Down is greyed at the last action, and no tab stop.
        { "move_up", true, 3, false, { 33, 11, 22 } },
        { "remove_action", false, 2, false, { 22, 33 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stack = m_root / (std::string(c.name) + ".stack");
        std::ofstream(stack) << "<stack>"
                             << "<action type=\"builtin__resizeimage\"><width>11</width><aspectedge>width</aspectedge></action>"
                             << "<action type=\"builtin__resizeimage\"><width>22</width><aspectedge>width</aspectedge></action>"
                             << "<action type=\"builtin__resizeimage\"><width>33</width><aspectedge>width</aspectedge></action>"
                             << "</stack>\n";
        const std::string before = x11desktop::ReadText(stack);
        const Window main = Start({ stack.string() }, "Vornalt - " + stack.filename().string());
        ASSERT_NE(main, 0u);
        // The keyboard to the stack list by a click on its empty part, below its rows: the lowest
        // plain white of the window (the scroll bar's chequer below it is white every other pixel).
        const Shot shot = m_desktop.CaptureSettled(main);
        const int x = shot.width / 2;
        auto white = [&](int y) {
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 5; ++dx)
                    if (shot.At(x + dx, y - dy) != 0xFFFFFF)
                        return false;
            return true;
        };
        int y = shot.height - 1;
        while (y > shot.height / 2 && !white(y))
            --y;
        ASSERT_GT(y, shot.height / 2) << "no stack list";
        m_desktop.Click(main, x + 2, y - 2);
        ASSERT_TRUE(m_desktop.WaitIdle());
        // The first row heads the actions; the first action is below it.
        ASSERT_TRUE(m_desktop.Key(main, c.last ? XK_End : XK_Home));
        if (!c.last) {
            ASSERT_TRUE(m_desktop.Key(main, XK_Down));
        }
        // The buttons the choice enables are tab stops only once the program has seen it.
        ASSERT_TRUE(m_desktop.WaitIdle());
        for (int i = 0; i < c.shiftTabs; ++i)
            ASSERT_TRUE(m_desktop.Key(main, XK_Tab, XK_Shift_L));
        ASSERT_TRUE(m_desktop.WaitIdle());
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(m_desktop.Key(main, XK_space));
            ASSERT_TRUE(m_desktop.WaitIdle());
        }
        Keep(main, "space_held_on_" + std::string(c.name));
        if (c.thenBack) {
            ASSERT_TRUE(m_desktop.Key(main, XK_Tab, XK_Shift_L));
            ASSERT_TRUE(m_desktop.Key(main, XK_space));
            ASSERT_TRUE(m_desktop.WaitIdle());
        }
        ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
        ASSERT_TRUE(m_desktop.Await("the stack saved", [&] { return x11desktop::ReadText(stack) != before; }, 30s));
        ASSERT_TRUE(m_desktop.WaitIdle());
        const std::string saved = x11desktop::ReadText(stack);
        std::vector<int> widths;
        for (std::size_t at = saved.find("<width>"); at != std::string::npos; at = saved.find("<width>", at + 1))
            widths.push_back(std::atoi(saved.c_str() + at + 7));
        EXPECT_EQ(widths, c.widths) << saved;
        m_desktop.EndProgram();
    }
}

INSTANTIATE_TEST_SUITE_P(, DisabledFocusJourney,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)), FocusName);
