// Journeys of the built program on a private X server, bare and under openbox, at 96 and 192 DPI:
// the hand rests on an action of the Actions tree until its tip is up beside the pointer (the tip
// then holds the capture). A key that opens a modal dialog hides the tip, and the dialog takes
// its clicks; a dialog that comes before the tip's delay is over keeps it away; a double click
// there adds the action to the stack, a triple click adds it once, a right click opens the
// tree's menu. XTest keys and clicks as a hand would; screenshots go to the test output folder.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::Shot;

using TipParam = std::tuple<bool, int>;

std::string TipName(const ::testing::TestParamInfo<TipParam>& info)
{
    return std::string(std::get<0>(info.param) ? "UnderOpenbox_" : "WithoutWindowManager_")
        + std::to_string(std::get<1>(info.param)) + "dpi";
}

class ActionTipJourney : public ::testing::TestWithParam<TipParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-action-tip"));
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
        EXPECT_TRUE(m_desktop.Screenshot(window, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("action_tip_" + name + Suffix() + ".png")));
    }

    // The program on a stack of one action, kept in the home; on an empty stack when not `oneAction`.
    Window Start(bool oneAction = true)
    {
        m_stack = m_root / "one.stack";
        std::ofstream(m_stack) << "<stack><action type=\"builtin__resizeimage\"><width>11</width>"
                                  "<aspectedge>width</aspectedge></action></stack>\n";
        if (!m_desktop.StartVornalt(oneAction ? std::vector<std::string> { m_stack.string() } : std::vector<std::string> {}))
            return 0;
        const Window main = m_desktop.WaitFor(oneAction ? "Vornalt - one.stack" : "Vornalt - Unsaved Stack");
        if (!main || !m_desktop.WaitIdle() || !m_desktop.Activate(main))
            return 0;
        return main;
    }

    // The first action of the tree's first group chosen by keys, the hand then resting on its row
    // until its tip is up: the tip's window (0 when none came) and where the hand rests (window
    // coordinates).
    Window RestOnTheFirstAction(Window main, POINT* at, int* rowHeight = nullptr, bool keyboardAway = false)
    {
        if (!ChooseTheFirstAction(main, at, rowHeight, keyboardAway))
            return 0;
        const std::vector<Window> before = m_desktop.Menus();
        HandTo(main, *at);
        return AwaitTip(before);
    }
    // The hand comes to rest at a point of the window, from a little to its left.
    void HandTo(Window main, POINT at)
    {
        const x11desktop::Geometry g = m_desktop.Where(main);
        m_desktop.MoveTo(g.x + at.x - 3, g.y + at.y);
        m_desktop.MoveTo(g.x + at.x, g.y + at.y);
    }
    // The popup that comes beside the ones there `before`: a tip (0 when none came).
    Window AwaitTip(const std::vector<Window>& before)
    {
        Window tip = 0;
        m_desktop.Await("the tip", [&] {
            for (Window w : m_desktop.Menus())
                if (std::find(before.begin(), before.end(), w) == before.end())
                    tip = w;
            return tip != 0;
        }, 30s);
        return tip;
    }
    // The first action of the tree's first group chosen by keys: where the hand would rest on its
    // row (window coordinates); the keyboard then taken on to the next control when `keyboardAway`.
    bool ChooseTheFirstAction(Window main, POINT* at, int* rowHeight, bool keyboardAway)
    {
        // The tree by a click on its empty part: the lowest plain white of the window's right half
        // above its middle.
        const Shot shot = m_desktop.CaptureSettled(main);
        const int x = shot.width * 3 / 4;
        auto white = [&](int y) {
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 5; ++dx)
                    if (shot.At(x + dx, y - dy) != 0xFFFFFF)
                        return false;
            return true;
        };
        int y = shot.height * 3 / 5;
        while (y > shot.height / 8 && !white(y))
            --y;
        if (y <= shot.height / 8) {
            ADD_FAILURE() << "no Actions tree";
            return false;
        }
        m_desktop.Click(main, x + 2, y - 2);
        if (!m_desktop.WaitIdle() || !m_desktop.Key(main, XK_Home) || !m_desktop.Key(main, XK_Right)
            || !m_desktop.Key(main, XK_Down) || !m_desktop.WaitIdle())
            return false;
        // The chosen row: the selection's blue in the window's right half, the lowest above the
        // tree's empty part (the caption and the toolbar's icons above have blues of their own).
        const Shot chosen = m_desktop.CaptureSettled(main);
        int left = -1, top = -1, bottom = -1;
        for (int row = y; row > 0 && (bottom < 0 || top < 0); --row) {
            int found = -1;
            for (int col = chosen.width / 2; col < chosen.width && found < 0; ++col)
                if (chosen.At(col, row) == 0x316AC5)
                    found = col;
            if (found >= 0 && bottom < 0)
                bottom = row;
            if (found >= 0)
                left = found;
            if (found < 0 && bottom >= 0)
                top = row + 1;
        }
        if (top < 0) {
            ADD_FAILURE() << "no action chosen in the tree";
            return false;
        }
        *at = POINT{ left + 12, (top + bottom) / 2 };
        if (rowHeight)
            *rowHeight = bottom - top + 1;
        // Tab takes the keyboard on from the tree: the tree's tip then sees no key.
        return !keyboardAway || (m_desktop.Key(main, XK_Tab) && m_desktop.WaitIdle());
    }
    bool Shown(Window window)
    {
        const std::vector<Window> menus = m_desktop.Menus();
        return std::find(menus.begin(), menus.end(), window) != menus.end();
    }
    int SavedActions()
    {
        const std::string saved = x11desktop::ReadText(m_stack);
        int n = 0;
        for (std::size_t at = saved.find("<action "); at != std::string::npos; at = saved.find("<action ", at + 1))
            ++n;
        return n;
    }

    x11desktop::Desktop m_desktop;
    fs::path m_root;
    fs::path m_stack;
};

} // namespace

// Ctrl+O with the tip up and the keyboard on another control than the tree: the tip goes as
// the Open dialog comes, and a click on the dialog's close box reaches the dialog.
TEST_P(ActionTipJourney, AKeyThatOpensAModalDialogHidesTheTipAndTheDialogTakesItsClicks)
{
    const Window main = Start();
    ASSERT_NE(main, 0u);
    POINT at{};
    const Window tip = RestOnTheFirstAction(main, &at, nullptr, true);
    ASSERT_NE(tip, 0u) << "no tip came";
    m_desktop.TypeAhead({ { XK_o, XK_Control_L } });
    const Window open = m_desktop.WaitFor("Open");
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_TRUE(m_desktop.Await("the tip gone", [&] { return !Shown(tip); }, 20s)) << "the tip stayed over the dialog";
    Keep(open, "open_dialog");
    m_desktop.ClickCaptionButton(open, x11desktop::Desktop::Close);
    EXPECT_TRUE(m_desktop.WaitGone("Open", 20s)) << "the click on the dialog's close box was lost";
    m_desktop.EndProgram();
}

// The hand comes to rest on an action with the keyboard on another control, and Ctrl+O comes
// before the tip's delay is over: the tip does not show over the Open dialog once the delay ends,
// and a click on the dialog's close box reaches it. The greyed Run of the empty stack shows its
// tip all the same.
TEST_P(ActionTipJourney, NoTipShowsOverAModalDialogThatCameDuringItsDelay)
{
    const Window main = Start(false);
    ASSERT_NE(main, 0u);
    POINT at{};
    ASSERT_TRUE(ChooseTheFirstAction(main, &at, nullptr, true));
    const std::vector<Window> before = m_desktop.Menus();
    HandTo(main, at);
    m_desktop.TypeAhead({ { XK_o, XK_Control_L } });
    const Window open = m_desktop.WaitFor("Open");
    ASSERT_NE(open, 0u);
    // Quiet for twice the tip's half second: its delay has run out.
    ASSERT_TRUE(m_desktop.WaitIdle(1000ms));
    for (Window w : m_desktop.Menus())
        EXPECT_NE(std::find(before.begin(), before.end(), w), before.end()) << "a tip showed over the dialog";
    Keep(open, "open_dialog_during_delay");
    m_desktop.ClickCaptionButton(open, x11desktop::Desktop::Close);
    ASSERT_TRUE(m_desktop.WaitGone("Open", 20s)) << "the click on the dialog's close box was lost";

    // The Stack pane's Run, greyed on an empty stack.
    ASSERT_TRUE(m_desktop.WaitFocus(main));
    ASSERT_TRUE(m_desktop.WaitIdle());
    const bool at96 = std::get<1>(GetParam()) == 96;
    const std::vector<Window> beforeRun = m_desktop.Menus();
    HandTo(main, POINT{ at96 ? 138 : 270, at96 ? 317 : 575 });
    const Window runTip = AwaitTip(beforeRun);
    EXPECT_NE(runTip, 0u) << "the greyed Run showed no tip";
    if (runTip)
        Keep(runTip, "greyed_run");
    m_desktop.EndProgram();
}

// A triple click on the action whose tip is up adds it once, as without a tip: the press the tip
// made the second of a double click is not the first of another.
TEST_P(ActionTipJourney, ATripleClickOnAnActionWithItsTipUpAddsItOnce)
{
    const Window main = Start();
    ASSERT_NE(main, 0u);
    POINT at{};
    const Window tip = RestOnTheFirstAction(main, &at);
    ASSERT_NE(tip, 0u) << "no tip came";
    m_desktop.Click(main, at.x, at.y, 3);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(SavedActions(), 2) << "the triple click added the action more than once, or not at all";
    m_desktop.EndProgram();
}

// A double click on the action whose tip is up adds it to the stack; a right click on the next
// one, its tip up, opens the tree's menu.
TEST_P(ActionTipJourney, ADoubleClickOrARightClickOnAnActionWithItsTipUpIsTheTrees)
{
    const Window main = Start();
    ASSERT_NE(main, 0u);
    POINT at{};
    int rowHeight = 0;
    Window tip = RestOnTheFirstAction(main, &at, &rowHeight);
    ASSERT_NE(tip, 0u) << "no tip came";
    m_desktop.Click(main, at.x, at.y, 2);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(SavedActions(), 2) << "the double click added no action";

    // The hand moves on to rest on the next action, and clicks its right button.
    const x11desktop::Geometry g = m_desktop.Where(main);
    const std::vector<Window> before = m_desktop.Menus();
    m_desktop.MoveTo(g.x + at.x, g.y + at.y + rowHeight - 2);
    m_desktop.MoveTo(g.x + at.x, g.y + at.y + rowHeight);
    tip = 0;
    ASSERT_TRUE(m_desktop.Await("the action's tip again", [&] {
        for (Window w : m_desktop.Menus())
            if (std::find(before.begin(), before.end(), w) == before.end())
                tip = w;
        return tip != 0;
    }, 30s));
    XTestFakeButtonEvent(m_desktop.X(), 3, True, 0);
    XTestFakeButtonEvent(m_desktop.X(), 3, False, 0);
    XSync(m_desktop.X(), False);
    Window menu = 0;
    EXPECT_TRUE(m_desktop.Await("the tree's menu", [&] {
        for (Window w : m_desktop.Menus())
            if (w != tip && std::find(before.begin(), before.end(), w) == before.end())
                menu = w;
        return menu != 0;
    }, 20s)) << "the right click opened no menu";
    if (menu)
        Keep(menu, "menu");
    m_desktop.EndProgram();
}

INSTANTIATE_TEST_SUITE_P(, ActionTipJourney, ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)),
    TipName);
