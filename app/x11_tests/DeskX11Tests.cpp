// Journeys of the built program among a desktop's windows, bare and under openbox, on a laptop's
// 1280 x 800 and a 1366 x 768 screen: a dialog keeps the keyboard when its disabled owner is
// clicked, and a floating toolbar left half beyond the screen's edge comes back whole. XTest
// clicks and types as a hand would; the screenshots are kept in the test output folder.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x11desktop::Desktop;
using x11desktop::Geometry;
using x11desktop::GeometryText;
using x11desktop::kBoxTitle;

class DeskJourney : public x11desktop::ScreenJourneyBase {
protected:
    DeskJourney() : ScreenJourneyBase("vornalt-desk") { }

    void Shot(Window window, const std::string& name)
    {
        EXPECT_TRUE(m_desktop.Screenshot(window, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("desk_" + name + Suffix() + ".png")));
    }

    // Starts the program and waits for its main window with this title, drawn, idle and active.
    Window Start(const std::vector<std::string>& arguments = {}, const std::string& title = "Vornalt - Unsaved Stack")
    {
        if (!m_desktop.StartVornalt(arguments))
            return 0;
        const Window main = m_desktop.WaitFor(title);
        return main && m_desktop.WaitIdle() && m_desktop.Activate(main) ? main : 0;
    }
    void Close(Window main)
    {
        ASSERT_TRUE(m_desktop.Activate(main));
        ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
    }

    // Whether WM_HINTS tells the window manager that the window takes the keyboard.
    bool TakesInput(Window window)
    {
        XWMHints* hints = XGetWMHints(m_x, window);
        const bool input = !hints || !(hints->flags & InputHint) || hints->input;
        if (hints)
            XFree(hints);
        return input;
    }

    // A point of `main` on the screen that `dialog` does not cover: inside its client area, beside
    // the dialog or below it.
    POINT BesideDialog(Window main, Window dialog)
    {
        const Geometry g = m_desktop.Where(main), d = m_desktop.Where(dialog);
        const int y = g.y + g.height - 60;
        if (y > d.y + d.height)
            return POINT { g.x + g.width / 2, y };
        return POINT { d.x - g.x > 40 ? g.x + 20 : g.x + g.width - 20, g.y + g.height / 2 };
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Screens, DeskJourney,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values("1280x800", "1366x768")), x11desktop::ScreenName);

// A click on the main window while its dialog or message box is up leaves the keyboard with the
// dialog: its caption stays lit, nothing covers it, and Escape answers it. The dialog says it is
// modal and the disabled window that it takes no keyboard, so a window manager gives none to it;
// enabled again, the main window takes the keyboard as before.
TEST_P(DeskJourney, AClickOnTheMainWindowLeavesTheKeyboardWithItsDialog)
{
    const fs::path out = m_root / "out";
    fs::create_directories(out);
    const fs::path stack = m_root / "holiday.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>40</width>"
                            "<aspectedge>width</aspectedge></action></stack>\n";
    const Window main = Start({ stack.string() }, "Vornalt - holiday.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(TakesInput(main));

    const auto keepsTheKeyboard = [&](Window dialog, const std::string& name) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(m_desktop.NetState(dialog, "_NET_WM_STATE_MODAL")) << "the dialog does not say it is modal";
        EXPECT_FALSE(TakesInput(main)) << "the disabled main window says it takes the keyboard";
        const x11desktop::Shot before = m_desktop.CaptureSettled(dialog);
        const POINT at = BesideDialog(main, dialog);
        m_desktop.Step("a click on the main window beside \"" + name + "\"");
        m_desktop.ClickScreen(at.x, at.y);
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.HasFocus(dialog)) << "the click took the keyboard from " << name;
        const x11desktop::Shot after = m_desktop.CaptureSettled(dialog);
        Shot(dialog, name + "_after_click");
        EXPECT_EQ(x11desktop::DifferingRows(before, after, 0, before.height), 0)
            << name << " greyed or was covered by the click";
        ASSERT_TRUE(m_desktop.Key(dialog, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle)) << "Escape did not answer " << name;
        ASSERT_TRUE(m_desktop.WaitIdle());
    };

    // Help > About.
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_h, XK_a));
    const Window about = m_desktop.WaitFor(kBoxTitle);
    ASSERT_NE(about, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    keepsTheKeyboard(about, "about");
    if (HasFatalFailure())
        return;

    // Stack > Remove All Actions, then a close: the question about the change.
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_a));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    const Window question = m_desktop.WaitFor(kBoxTitle);
    ASSERT_NE(question, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    keepsTheKeyboard(question, "question");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(m_desktop.Running()) << "Escape on the question closed the program";

    // Enabled again, the main window takes the keyboard; No to the question ends the program.
    m_desktop.Step("waiting for the main window to take the keyboard again");
    EXPECT_TRUE(m_desktop.WaitUntil([&] { return TakesInput(main); }, 10s));
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    const Window again = m_desktop.WaitFor(kBoxTitle);
    ASSERT_NE(again, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(again, XK_n));
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
}

// A toolbar dragged off its dock and dropped at the screen's right edge, mostly beyond it, comes
// back at the next start wholly inside the work area, and its hide button hides it.
TEST_P(DeskJourney, AFloatingToolbarLeftHalfBeyondTheEdgeComesBackWhole)
{
    Window main = Start();
    ASSERT_NE(main, 0u);
    // The toolbar's gripper: the left end of the row under the menu bar.
    const Geometry g = m_desktop.Where(main);
    const int border = GetSystemMetrics(SM_CXFRAME);
    const int top = g.y + border + GetSystemMetrics(SM_CYCAPTION);
    const int gx = g.x + border + 4, gy = top + GetSystemMetrics(SM_CYMENU) + 6 + 10;
    const Geometry work = Work();
    m_desktop.Step("dragging the toolbar to the screen's right edge");
    m_desktop.MoveTo(gx, gy);
    m_desktop.Button(true);
    const int tx = work.x + work.width - 12, ty = g.y + g.height / 2;
    for (int step = 1; step <= 10; ++step)
        m_desktop.MoveTo(gx + (tx - gx) * step / 10, gy + (ty - gy) * step / 10);
    m_desktop.Button(false);
    Window floating = 0;
    ASSERT_TRUE(m_desktop.Await("the toolbar to float beside the window",
        [&] {
            floating = m_desktop.Find("Standard");
            return floating && m_desktop.Where(floating).x >= g.x + g.width;
        },
        20s));
    ASSERT_TRUE(m_desktop.WaitIdle());
    const Geometry dropped = m_desktop.Where(m_desktop.Find("Standard"));
    ASSERT_GT(dropped.x + dropped.width, work.x + work.width) << "dropped inside: " << GeometryText(dropped);
    Close(main);

    main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.Await("the toolbar floating beside the window again",
        [&] {
            floating = m_desktop.Find("Standard");
            return floating && m_desktop.Where(floating).x >= g.x + g.width;
        },
        20s));
    ASSERT_TRUE(m_desktop.WaitIdle());
    const Geometry placed = m_desktop.Where(floating);
    EXPECT_TRUE(Inside(placed)) << GeometryText(placed);
    EXPECT_EQ(placed.width, dropped.width);
    EXPECT_EQ(placed.y, dropped.y) << "moved more than it had to";
    Shot(floating, "floating_toolbar_back");
    // Its hide button: the top right of the floating bar, inside its 3-pixel border.
    m_desktop.Step("the floating toolbar's hide button");
    m_desktop.ClickScreen(placed.x + placed.width - 9, placed.y + 9);
    EXPECT_TRUE(m_desktop.WaitGone("Standard", 20s)) << "the hide button did not hide the toolbar";
    Close(main);
}

// The toolbar's options button (its chevron): its tip shows while the pointer rests on it; a
// click opens its menu with no tip left over it, and once the menu closed, by a click beside it or
// by Escape, the button is lit no more and the pointer is where the hand left it.
TEST_P(DeskJourney, TheToolbarOptionsMenuOpensWithoutATipAndTheButtonGoesOutWithIt)
{
    const Window main = Start();
    ASSERT_NE(main, 0u);
    const Geometry g = m_desktop.Where(main);
    // The chevron at the end of the toolbar's row, at 96 DPI.
    const int cx = 325, cy = 62;
    const auto chevronPixels = [&](const x11desktop::Shot& shot) {
        std::vector<unsigned long> pixels;
        if (shot.width <= cx + 6 || shot.height <= cy + 10)
            return pixels;
        for (int y = cy - 10; y <= cy + 10; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x)
                pixels.push_back(shot.At(x, y));
        return pixels;
    };
    // The program's small override-redirect windows on the screen (its tips, its menus).
    const auto popups = [&] {
        std::vector<Window> found;
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_x, DefaultRootWindow(m_x), &root, &up, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a {};
                if (XGetWindowAttributes(m_x, children[i], &a) && a.map_state == IsViewable && a.override_redirect
                    && a.width > 8 && a.height > 8 && a.width < 400 && a.height < 400 && a.x >= 0 && a.y >= 0)
                    found.push_back(children[i]);
            }
            XFree(children);
        }
        return found;
    };
    const auto pointer = [&] {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_x, DefaultRootWindow(m_x), &root, &child, &x, &y, &wx, &wy, &mask);
        return std::pair { x, y };
    };
    // Beside the menu, low in the main window's client area.
    const int ax = g.width / 2, ay = g.height - 20;
    m_desktop.MoveTo(g.x + ax, g.y + ay);
    const std::vector<unsigned long> unlit = chevronPixels(m_desktop.CaptureSettled(main));

    for (const bool byEscape : { false, true }) {
        SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by a click beside it");
        m_desktop.Step("resting the pointer on the chevron");
        m_desktop.MoveTo(g.x + cx - 1, g.y + cy);
        m_desktop.MoveTo(g.x + cx, g.y + cy);
        std::vector<Window> tips;
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return !(tips = popups()).empty(); }, 10s)) << "no tip on the chevron";
        ASSERT_EQ(tips.size(), 1u);
        const Window tip = tips.front();
        m_desktop.Click(main, cx, cy);
        // The menu: the largest of the small windows that came (its shadows are thin strips).
        m_desktop.Step("waiting for the options menu");
        Window menu = 0;
        ASSERT_TRUE(m_desktop.WaitUntil(
            [&] {
                int area = 0;
                for (Window w : popups()) {
                    const Geometry p = m_desktop.Where(w);
                    if (w != tip && p.width * p.height > area) {
                        area = p.width * p.height;
                        menu = w;
                    }
                }
                return menu != 0;
            },
            10s))
            << "no options menu";
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_FALSE(m_desktop.Viewable(tip)) << "the tip stands over the open menu ";
        Shot(main, std::string("options_menu_open") + (byEscape ? "_escape" : "_click"));
        if (byEscape) {
            // The hand moves off at once, while the program may still be closing the menu.
            ASSERT_TRUE(m_desktop.Key(main, XK_Escape));
            m_desktop.MoveTo(g.x + ax, g.y + ay);
        } else {
            // The hand moves beside the menu and rests before it clicks: the bar hears the
            // pointer leave while its menu is open.
            m_desktop.Step("moving the pointer beside the menu");
            m_desktop.MoveTo(g.x + ax, g.y + ay);
            ASSERT_TRUE(m_desktop.WaitIdle());
            m_desktop.Click(main, ax, ay);
        }
        m_desktop.Step("waiting for the options menu to close and the chevron to go out");
        EXPECT_TRUE(m_desktop.WaitUntil([&] { return !m_desktop.Viewable(menu); }, 10s)) << "the menu stayed open";
        // And it stays out: nothing lights it again once the program has done.
        const x11desktop::Shot out = m_desktop.AwaitPicture(
            main, "the chevron out", [&](const x11desktop::Shot& shot) { return chevronPixels(shot) == unlit; });
        EXPECT_EQ(chevronPixels(out), unlit) << "the chevron stayed lit or is lit again";
        EXPECT_EQ(pointer(), std::pair(g.x + ax, g.y + ay)) << "the pointer is not where the hand left it";
        Shot(main, std::string("options_closed") + (byEscape ? "_escape" : "_click"));
    }
    Close(main);
}
