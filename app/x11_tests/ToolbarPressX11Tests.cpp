// A journey of the built program, bare and under openbox: a press on a toolbar button that the
// hand slides off onto the bar's gripper and lets go of there. XTest moves and clicks as a hand
// would; the screenshots are kept in the test output folder.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using x11desktop::Geometry;

class ToolbarPressJourney : public x11desktop::Journey {
protected:
    ToolbarPressJourney() : Journey("vornalt-toolbar-press", "toolbar_press_") { }
};

INSTANTIATE_TEST_SUITE_P(WindowManagers, ToolbarPressJourney, ::testing::Values(false, true), x11desktop::WindowManagerName);

// Open Stack pressed, the pointer slid onto the toolbar's gripper and the button let go of there:
// nothing opens. Back over the button it lights as before the press, and each of two clicks
// opens the file dialog.
TEST_P(ToolbarPressJourney, OpenStackPressedAndReleasedOnTheGripperStillOpensTheDialog)
{
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    const Geometry g = m_desktop.Where(main);
    // At 96 DPI: the Standard toolbar's row under the menu bar, its gripper at the left end and
    // Open Stack, its first button, beside it.
    const int border = GetSystemMetrics(SM_CXFRAME);
    const int rowY = border + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + 16;
    const int gripperX = border + 4, buttonX = 26;
    const auto button = [&](const x11desktop::Shot& shot) {
        std::vector<unsigned long> pixels;
        for (int y = rowY - 6; y <= rowY + 6; ++y)
            for (int x = buttonX - 6; x <= buttonX + 6; ++x)
                pixels.push_back(shot.At(x, y));
        return pixels;
    };
    const auto pointerTo = [&](int x) {
        m_desktop.MoveTo(g.x + x - 1, g.y + rowY);
        m_desktop.MoveTo(g.x + x, g.y + rowY);
    };

    m_desktop.Step("the pointer on the gripper, then over Open Stack");
    pointerTo(gripperX);
    const std::vector<unsigned long> dark = button(m_desktop.CaptureSettled(main));
    pointerTo(buttonX);
    const std::vector<unsigned long> lit = button(m_desktop.AwaitPicture(
        main, "Open Stack lit under the pointer", [&](const x11desktop::Shot& shot) { return button(shot) != dark; }));
    ASSERT_NE(lit, dark) << "Open Stack does not light under the pointer";

    m_desktop.Step("pressing Open Stack, sliding onto the gripper and letting go there");
    m_desktop.Button(true);
    for (int step = 1; step <= 5; ++step)
        m_desktop.MoveTo(g.x + buttonX + (gripperX - buttonX) * step / 5, g.y + rowY);
    m_desktop.Button(false);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(m_desktop.Find("Open"), 0u) << "a press let go of off the button opened the dialog";

    m_desktop.Step("straight back over Open Stack");
    m_desktop.MoveTo(g.x + buttonX, g.y + rowY);
    const x11desktop::Shot back = m_desktop.AwaitPicture(
        main, "Open Stack lit again", [&](const x11desktop::Shot& shot) { return button(shot) == lit; });
    EXPECT_EQ(button(back), lit) << "Open Stack is not lit under the pointer";
    Shot(main, "back_over_open_stack");

    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click == 1 ? "the first click" : "the second click");
        m_desktop.Click(main, buttonX, rowY);
        const Window open = m_desktop.WaitFor("Open", 20s);
        ASSERT_NE(open, 0u) << "the click on Open Stack opened nothing";
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Key(open, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone("Open"));
        Activate(main);
    }
    CloseProgram(main);
}

} // namespace
