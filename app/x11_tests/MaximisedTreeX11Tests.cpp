// Journeys of the built program on a private X server under openbox, on a 1280 x 800 screen at 96
// and 192 DPI: the main window maximised by the window manager (its frame then lies beyond the
// screen's edges, and the Actions tree at the screen's top right), the tree hears every click made
// with an action's tip up. Double clicks on four Super actions add them all to the stack, and a
// click then chooses a row. XTest clicks as a hand would; screenshots go to the test output.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::GeometryText;
using x11desktop::Shot;

constexpr unsigned long kChosen = 0x316AC5;

class MaximisedTreeJourney : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-maximised-tree"));
        m_root = fs::canonical(m_desktop.Home());
        ASSERT_TRUE(m_desktop.Start(true, "1280x800x24")) << "Xvfb or openbox did not start";
        m_x = m_desktop.X();
        m_desktop.SetDpi(GetParam());
    }
    std::string Suffix() const { return "_" + std::to_string(GetParam()) + "_openbox"; }
    void Keep(const Shot& shot, const std::string& name)
    {
        EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("maximised_tree_" + name + Suffix() + ".png")));
    }

    // _NET_WM_STATE "add" of both maximised states, as a pager or wmctrl asks the window manager.
    void MaximiseThroughTheWindowManager(Window window)
    {
        m_desktop.Step("maximise through the window manager");
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_x, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;
        e.xclient.data.l[1] = long(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        e.xclient.data.l[2] = long(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        e.xclient.data.l[3] = 2;
        XSendEvent(m_x, DefaultRootWindow(m_x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(m_x, False);
    }

    // The chosen row of the tree whose white starts at `left`, `top`: its top and bottom in a shot
    // and the chosen blue's left edge.
    struct Row {
        int left = -1, top = -1, bottom = -1;
        int Height() const { return bottom - top + 1; }
        int Middle() const { return (top + bottom) / 2; }
    };
    static Row Chosen(const Shot& shot, int left, int top)
    {
        Row row;
        for (int y = top; y < shot.height; ++y) {
            int found = -1;
            for (int x = left; x < shot.width && found < 0; ++x)
                if (shot.At(x, y) == kChosen)
                    found = x;
            if (found >= 0 && row.top < 0) {
                row.top = y;
                row.left = found;
            }
            if (found < 0 && row.top >= 0) {
                row.bottom = y - 1;
                break;
            }
        }
        return row;
    }

    // The hand comes to rest at a point of the screen, from the tree's empty part and then from a
    // little below and to its left, until the tip the rest brings is up: the tip's window (0 when
    // none came within a while).
    Window RestUntilTheTip(POINT p)
    {
        // Seen there before the hand goes on: the moves that follow would be read as one.
        m_desktop.MoveTo(m_away.x, m_away.y);
        m_desktop.WaitIdle();
        // The tip of the last rest gone, if one was still up.
        const std::vector<Window> before = m_desktop.Menus();
        for (int step = 5; step >= 0; --step)
            m_desktop.MoveTo(p.x - step * 3, p.y + step);
        Window tip = 0;
        m_desktop.Await("the tip", [&] {
            for (Window w : m_desktop.Menus())
                if (std::find(before.begin(), before.end(), w) == before.end())
                    tip = w;
            return tip != 0;
        }, 30s);
        if (tip)
            m_desktop.Step("the tip at " + GeometryText(m_desktop.Where(tip)) + ", the hand at " + std::to_string(p.x) + ","
                + std::to_string(p.y));
        return tip;
    }

    int SavedActions(const fs::path& stack)
    {
        const std::string saved = x11desktop::ReadText(stack);
        int n = 0;
        for (std::size_t at = saved.find("<action "); at != std::string::npos; at = saved.find("<action ", at + 1))
            ++n;
        return n;
    }

    x11desktop::Desktop m_desktop;
    fs::path m_root;
    Display* m_x = nullptr;
    POINT m_away {}; // where no action's tip comes
};

} // namespace

// Maximised by openbox, the Super group open: double clicks on Image Gallery, Zip, E-Mail and FTP,
// each once the hand has rested there until the action's tip is up, add their actions, twice
// each; a click on Flickr then chooses it. Image Gallery's tip had no room above the hand at 192
// DPI and was turned below it with its frame under the hand, where it took the press; at 96 DPI
// the tips stand above the hand, and a press two pixels higher was on the tip as it faded.
TEST_P(MaximisedTreeJourney, EveryDoubleClickOnTheActionsTreeIsHeardInAMaximisedWindow)
{
    const fs::path stack = m_root / "one.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>11</width>"
                            "<aspectedge>width</aspectedge></action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window main = m_desktop.WaitFor("Vornalt - one.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    MaximiseThroughTheWindowManager(main);
    const int width = DisplayWidth(m_x, DefaultScreen(m_x));
    ASSERT_TRUE(m_desktop.Await("the maximised window",
        [&] { return m_desktop.Where(main).width >= width; }, 30s))
        << GeometryText(m_desktop.Where(main));
    ASSERT_TRUE(m_desktop.WaitIdle());
    m_desktop.Step("maximised at " + GeometryText(m_desktop.Where(main)));

    // The keyboard to the tree by a click on its empty part, below its rows: the tree is the
    // first white from the top near the window's right edge, and the click goes just above its
    // lower border.
    const Shot shot = m_desktop.CaptureSettled(main);
    const int x = shot.width - 40;
    int top = shot.height / 10;
    while (top < shot.height / 2 && shot.At(x, top) != 0xFFFFFF)
        ++top;
    int bottom = top;
    while (bottom < shot.height && shot.At(x, bottom) == 0xFFFFFF)
        ++bottom;
    ASSERT_LT(top, shot.height / 2) << "no Actions tree";
    ASSERT_GT(bottom - top, 40) << "no Actions tree";
    int left = x;
    while (left > 0 && shot.At(left - 1, bottom - 6) == 0xFFFFFF)
        --left;
    const POINT empty = m_desktop.ShotPointOnScreen(main, x, bottom - 6);
    m_away = empty;
    m_desktop.ClickScreen(empty.x, empty.y);
    ASSERT_TRUE(m_desktop.WaitIdle());
    // The Super group, the last, opened; its first action, Image Gallery, chosen.
    ASSERT_TRUE(m_desktop.Key(main, XK_End));
    ASSERT_TRUE(m_desktop.Key(main, XK_Right));
    ASSERT_TRUE(m_desktop.Key(main, XK_Down));
    const Shot chosen = m_desktop.CaptureSettled(main);
    Keep(chosen, "gallery_chosen");
    const Row gallery = Chosen(chosen, left, top);
    ASSERT_GE(gallery.bottom, 0) << "no action chosen in the tree";
    const int rowHeight = gallery.Height();
    // A hand rests on the upper half of a row as well as anywhere on it.
    auto rowPoint = [&](int index) {
        return m_desktop.ShotPointOnScreen(main, gallery.left + 12, gallery.top + rowHeight / 4 + index * rowHeight);
    };

    // Image Gallery, Zip, E-Mail and FTP (rows 0, 1, 4 and 2 of the group): the hand comes to rest
    // on the row until its tip is up, and double clicks there, or two pixels higher as a hand
    // does (onto the tip's edge where the tip stands above the hand).
    for (const int index : { 0, 1, 4, 2 }) {
        for (const int up : { 0, 2 }) {
            SCOPED_TRACE(std::to_string(index) + (up ? " higher" : " where it rested"));
            const POINT p = rowPoint(index);
            ASSERT_NE(RestUntilTheTip(p), 0u) << "no tip came on row " << index;
            m_desktop.Step("double click on row " + std::to_string(index) + " of the Super group, " + std::to_string(up)
                + " pixels higher");
            m_desktop.ClickScreen(p.x, p.y - up, 2);
            ASSERT_TRUE(m_desktop.WaitIdle());
        }
    }
    // A click on Flickr (row 3), its tip up, chooses it.
    const POINT flickr = rowPoint(3);
    ASSERT_NE(RestUntilTheTip(flickr), 0u) << "no tip came on Flickr";
    m_desktop.ClickScreen(flickr.x, flickr.y - 2);
    const Shot after = m_desktop.AwaitPicture(main, "Flickr chosen", [&](const Shot& s) {
        const Row row = Chosen(s, left, top);
        return row.bottom >= 0 && std::abs(row.Middle() - (gallery.Middle() + 3 * rowHeight)) <= 2;
    });
    Keep(after, "after_the_clicks");
    const Row now = Chosen(after, left, top);
    EXPECT_NEAR(now.Middle(), gallery.Middle() + 3 * rowHeight, 2) << "the click did not choose Flickr";

    const std::string before = x11desktop::ReadText(stack);
    ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
    m_desktop.Await("the stack saved", [&] { return x11desktop::ReadText(stack) != before; }, 30s);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(SavedActions(stack), 9) << "not every double click added its action";
    m_desktop.EndProgram();
}

INSTANTIATE_TEST_SUITE_P(, MaximisedTreeJourney, ::testing::Values(96, 192),
    [](const ::testing::TestParamInfo<int>& info) { return "UnderOpenbox_" + std::to_string(info.param) + "dpi"; });
