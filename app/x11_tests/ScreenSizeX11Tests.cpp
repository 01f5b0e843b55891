// The main window on the screens users have: a laptop's 1280 x 800, a 1366 x 768 and the
// 1280 x 1024 the other journeys use, bare and under openbox, at 96, 144 and 192 DPI. Where it
// opens and how large, after a maximised or a minimised close, floating toolbars across
// restarts, and a maximise the window manager gives and takes back. XTest drives it as a hand
// would; the screenshots looked at are kept in screenshots/.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x11desktop::Desktop;
using x11desktop::Geometry;
using x11desktop::GeometryText;

constexpr const char* kMainTitle = "Vornalt - Unsaved Stack";

class ScreenJourney : public x11desktop::ScreenJourneyBase {
protected:
    ScreenJourney() : ScreenJourneyBase("vornalt-screen") { }

    // The geometry the program gives a maximised window: its sizing border beyond the work area.
    Geometry Maximised()
    {
        const Geometry w = Work();
        const int border = GetSystemMetrics(SM_CXFRAME);
        return Geometry { w.x - border, w.y - border, w.width + 2 * border, w.height + 2 * border };
    }

    // Minimises the window by its caption button and closes it so: from the taskbar under a
    // window manager, by the minimised caption's close box without one.
    void MinimiseAndClose(Window main)
    {
        m_desktop.ClickCaptionButton(main, Desktop::MinimiseOrRestore);
        m_desktop.Step("waiting for the minimised window");
        if (WithWindowManager()) {
            ASSERT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.WmState(main) == IconicState; }));
            ASSERT_TRUE(m_desktop.WaitIdle());
            m_desktop.CloseRequest(main);
        } else {
            ASSERT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.Where(main).height < 40; }));
            ASSERT_TRUE(m_desktop.WaitIdle());
            m_desktop.ClickCaptionButton(main, Desktop::Close);
        }
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
    }

    // Starts the program and waits for its main window, drawn and idle; not activated, and
    // with `iconic` not even viewable (a start may leave it minimised).
    Window Start(bool iconic = false)
    {
        if (!m_desktop.StartVornalt())
            return 0;
        Window main = 0;
        if (iconic) {
            m_desktop.Step("waiting for the window, viewable or not");
            m_desktop.WaitUntil([&] { return (main = m_desktop.Find(kMainTitle, false)) != 0; });
        } else {
            main = m_desktop.WaitFor(kMainTitle);
        }
        return main && m_desktop.WaitIdle() ? main : 0;
    }
    void Close(Window main)
    {
        ASSERT_TRUE(m_desktop.Activate(main));
        ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
    }
    // A request to the window manager about `window`, as pagers, taskbars and wmctrl send it.
    void ToWindowManager(Window window, const char* type, long l0, long l1 = 0, long l2 = 0, long l3 = 0)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_x, type, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        XSendEvent(m_x, DefaultRootWindow(m_x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(m_x, False);
    }
    // _NET_WM_STATE with `action` (0 remove, 1 add, 2 toggle) on both maximised states.
    void MaximisedState(Window window, long action)
    {
        m_desktop.Step(std::string(action == 0 ? "remove" : action == 1 ? "add" : "toggle") + " maximised, through the window manager");
        ToWindowManager(window, "_NET_WM_STATE", action, long(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
            long(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2 /* a pager */);
    }
    // What a taskbar does for a minimised window.
    void ActivateThroughWindowManager(Window window)
    {
        m_desktop.Step("activating through the window manager");
        ToWindowManager(window, "_NET_ACTIVE_WINDOW", 2 /* a pager */);
    }
    // Help > About, once it is drawn.
    Window About(Window main)
    {
        if (!m_desktop.MenuItem(main, XK_h, XK_a))
            return 0;
        const Window about = m_desktop.WaitFor("Vornalt");
        return about && m_desktop.WaitIdle() ? about : 0;
    }
    void CloseAbout(Window about)
    {
        ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone("Vornalt"));
    }

    void Shot(Window window, const std::string& name)
    {
        EXPECT_TRUE(m_desktop.Screenshot(window, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("screen_" + name + Suffix() + ".png")));
    }

    // A whole-number value of the settings file the program wrote last (0 when it is not there).
    static int Setting(const char16_t* name)
    {
        CSettingsStore settings;
        return settings.Load() ? settings.GetInt(name) : 0;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Screens, ScreenJourney,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values("1280x800", "1366x768", "1280x1024")), x11desktop::ScreenName);

// At every DPI the main window opens in the middle of the work area, grown by its bars first,
// and lies wholly inside it: where it is larger it is made as large as the work area. Its
// dialogs open in its middle.
TEST_P(ScreenJourney, TheMainWindowOpensInTheMiddleOfTheScreenAtEveryDpi)
{
    for (const int dpi : { 96, 144, 192 }) {
        SCOPED_TRACE(dpi);
        SetDpi(dpi);
        const Window main = Start();
        ASSERT_NE(main, 0u);
        const Geometry work = Work();
        const Geometry g = m_desktop.Where(main);
        EXPECT_TRUE(Inside(g)) << GeometryText(g);
        if (g.width < work.width) {
            EXPECT_NEAR(g.x, work.x + (work.width - g.width) / 2, 1) << GeometryText(g);
        }
        if (g.height < work.height) {
            EXPECT_NEAR(g.y, work.y + (work.height - g.height) / 2, 1) << GeometryText(g);
        } else {
            EXPECT_EQ(g.height, work.height) << GeometryText(g);
        }
        Shot(main, "main_" + std::to_string(dpi) + "dpi");
        ASSERT_TRUE(m_desktop.Activate(main));
        const Window about = About(main);
        ASSERT_NE(about, 0u);
        const Geometry a = m_desktop.Where(about);
        EXPECT_TRUE(Inside(a)) << GeometryText(a);
        EXPECT_NEAR(a.x + a.width / 2, g.x + g.width / 2, 1) << GeometryText(a);
        EXPECT_NEAR(a.y + a.height / 2, g.y + g.height / 2, 1) << GeometryText(a);
        Shot(about, "about_" + std::to_string(dpi) + "dpi");
        CloseAbout(about);
        // Targets > Add New Target File...: the file dialog's rows, a line of text each.
        ASSERT_TRUE(m_desktop.Activate(main));
        const Window open = m_desktop.OpenTargetFileDialog(main);
        ASSERT_NE(open, 0u);
        EXPECT_TRUE(Inside(m_desktop.Where(open))) << GeometryText(m_desktop.Where(open));
        Shot(open, "open_" + std::to_string(dpi) + "dpi");
        // Ended, not closed: the next start stores no place of this one to go back to.
        m_desktop.EndProgram();
        ASSERT_TRUE(m_desktop.WaitGone(kMainTitle));
    }
}

// Closed maximised, the window opens maximised on this screen, its dialogs in the middle of it,
// and Restore gives the place it had before it was maximised.
TEST_P(ScreenJourney, AfterAMaximisedCloseTheNextStartFillsThisScreen)
{
    Window main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.Activate(main));
    const Geometry normal = m_desktop.Where(main);
    m_desktop.ClickCaptionButton(main, Desktop::MaximiseOrRestore);
    m_desktop.Step("waiting for the maximised window");
    EXPECT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.Where(main) == Maximised(); }, 20s))
        << GeometryText(m_desktop.Where(main));
    ASSERT_TRUE(m_desktop.WaitIdle());
    Close(main);

    main = Start();
    ASSERT_NE(main, 0u);
    m_desktop.Step("waiting for the maximised window");
    m_desktop.WaitUntil([&] { return m_desktop.Where(main) == Maximised(); }, 20s);
    EXPECT_EQ(m_desktop.Where(main), Maximised()) << GeometryText(m_desktop.Where(main));
    Shot(main, "maximised_again");
    ASSERT_TRUE(m_desktop.Activate(main));
    const Window about = About(main);
    ASSERT_NE(about, 0u);
    const Geometry a = m_desktop.Where(about);
    const Geometry work = Work();
    EXPECT_NEAR(a.x + a.width / 2, work.x + work.width / 2, 1) << GeometryText(a);
    EXPECT_NEAR(a.y + a.height / 2, work.y + work.height / 2, 1) << GeometryText(a);
    CloseAbout(about);
    ASSERT_TRUE(m_desktop.Activate(main));
    m_desktop.ClickCaptionButton(main, Desktop::MaximiseOrRestore);
    m_desktop.Step("waiting for the window as it was");
    m_desktop.WaitUntil([&] { return m_desktop.Where(main) == normal; }, 20s);
    EXPECT_EQ(m_desktop.Where(main), normal) << GeometryText(m_desktop.Where(main));
    Shot(main, "restored_after_maximised_close");
    Close(main);
}

// Closed while minimised (from a taskbar, or the minimised caption's close box), the window
// keeps the splitters where they were; the next start shows it on the screen, as it was before
// it was minimised, never as an icon nothing may bring back: whole, its source list where it was.
TEST_P(ScreenJourney, AfterAMinimisedCloseTheNextStartBringsTheWindowBackWhole)
{
    Window main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.Activate(main));
    const Geometry normal = m_desktop.Where(main);
    const x11desktop::Shot before = m_desktop.CaptureSettled(main);
    ASSERT_NO_FATAL_FAILURE(MinimiseAndClose(main));
    const int one = Setting(u"SplitterOnePosition"), two = Setting(u"SplitterTwoPosition");
    EXPECT_GT(short(one & 0xFFFF), 0) << "the source list's splitter was stored off the left edge";
    EXPECT_GT(short(two & 0xFFFF), 0);
    EXPECT_GT(one >> 16, 0);
    EXPECT_GT(two >> 16, 0);

    // Not activated by the test: the start alone shows it.
    main = Start(true);
    ASSERT_NE(main, 0u);
    m_desktop.Step("waiting for the window where it was");
    m_desktop.WaitUntil([&] { return m_desktop.Viewable(main) && m_desktop.Where(main) == normal; }, 20s);
    EXPECT_TRUE(m_desktop.Viewable(main)) << "the window started hidden";
    if (WithWindowManager()) {
        EXPECT_NE(m_desktop.WmState(main), IconicState) << "the window started as an icon";
    }
    EXPECT_EQ(m_desktop.Where(main), normal) << GeometryText(m_desktop.Where(main));
    // The panes, their buttons and captions where they were (the status bar's prompt aside).
    const auto asBefore = [&](const x11desktop::Shot& shot) { return x11desktop::DifferingRows(before, shot, 0, before.height - 40); };
    const x11desktop::Shot after
        = m_desktop.AwaitPicture(main, "the window painted as before", [&](const x11desktop::Shot& shot) { return asBefore(shot) == 0; });
    Shot(main, "shown_after_minimised_close");
    EXPECT_EQ(asBefore(after), 0);
    Close(main);
    EXPECT_EQ(Setting(u"SplitterOnePosition"), one);
    EXPECT_EQ(Setting(u"SplitterTwoPosition"), two);
}

// Maximised, then minimised and closed so: the next start shows the window maximised, as it
// was before it was minimised.
TEST_P(ScreenJourney, AfterAMinimisedCloseOfAMaximisedWindowTheNextStartFillsTheScreen)
{
    Window main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.Activate(main));
    m_desktop.ClickCaptionButton(main, Desktop::MaximiseOrRestore);
    m_desktop.Step("waiting for the maximised window");
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.Where(main) == Maximised(); }, 20s))
        << GeometryText(m_desktop.Where(main));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_NO_FATAL_FAILURE(MinimiseAndClose(main));

    main = Start(true);
    ASSERT_NE(main, 0u);
    m_desktop.Step("waiting for the maximised window");
    m_desktop.WaitUntil([&] { return m_desktop.Viewable(main) && m_desktop.Where(main) == Maximised(); }, 20s);
    EXPECT_TRUE(m_desktop.Viewable(main)) << "the window started hidden";
    EXPECT_EQ(m_desktop.Where(main), Maximised()) << GeometryText(m_desktop.Where(main));
    Shot(main, "maximised_after_minimised_close");
    Close(main);
}

// A toolbar dragged off its dock floats where it was left, start after start.
TEST_P(ScreenJourney, AFloatingToolbarStaysWhereItWasLeft)
{
    Window main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.Activate(main));
    // The toolbar's gripper: the left end of the row under the menu bar.
    const Geometry g = m_desktop.Where(main);
    const int border = GetSystemMetrics(SM_CXFRAME);
    const int top = g.y + border + GetSystemMetrics(SM_CYCAPTION);
    const int menuRow = GetSystemMetrics(SM_CYMENU) + 6;
    const int gx = g.x + border + 4, gy = top + menuRow + 10;
    const Geometry work = Work();
    m_desktop.Step("dragging the toolbar off its dock");
    m_desktop.MoveTo(gx, gy);
    m_desktop.Button(true);
    // Right of the window, clear of its docks.
    const int tx = std::min(work.x + work.width - 220, g.x + g.width + 60), ty = g.y + g.height / 2;
    for (int step = 1; step <= 10; ++step)
        m_desktop.MoveTo(gx + (tx - gx) * step / 10, gy + (ty - gy) * step / 10);
    m_desktop.Button(false);
    // The docked bar's window, inside the main window, has the same title until the floating one
    // takes its place: the bar floats once a "Standard" window stands right of the main window.
    Window floating = 0;
    m_desktop.Step("waiting for the toolbar to float");
    const bool floated = m_desktop.WaitUntil(
        [&] {
            floating = m_desktop.Find("Standard");
            return floating && m_desktop.Where(floating).x >= g.x + g.width;
        },
        20s);
    ASSERT_TRUE(floated) << "the toolbar did not float";
    ASSERT_TRUE(m_desktop.WaitIdle());
    floating = m_desktop.Find("Standard");
    const Geometry placed = m_desktop.Where(floating);
    ASSERT_GT(placed.width, 0) << "the floating toolbar went";
    Close(main);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        main = Start();
        ASSERT_NE(main, 0u);
        ASSERT_NE(m_desktop.WaitFor("Standard", 20s), 0u);
        m_desktop.WaitUntil(
            [&] {
                floating = m_desktop.Find("Standard");
                return floating && m_desktop.Where(floating) == placed;
            },
            5s);
        EXPECT_EQ(m_desktop.Where(floating), placed) << GeometryText(m_desktop.Where(floating));
        if (start == 2)
            Shot(floating, "floating_toolbar_third_start");
        Close(main);
    }
}

// A maximise the window manager gives (a pager, its key) it can take back: a request to drop
// the maximised state restores the window where it was; one to toggle it restores it too.
TEST_P(ScreenJourney, AMaximiseByTheWindowManagerIsUndoneByIt)
{
    if (!WithWindowManager())
        GTEST_SKIP() << "only a window manager takes requests of a pager";
    const Window main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.Activate(main));
    const Geometry normal = m_desktop.Where(main);
    for (const long undo : { 0L, 2L }) {
        SCOPED_TRACE(undo);
        MaximisedState(main, 1);
        // Maximised as the window maximises itself, the manager having let go of its own maximise.
        EXPECT_TRUE(m_desktop.Await("the maximised window, let go of by the manager",
            [&] { return m_desktop.Where(main) == Maximised() && !m_desktop.ManagerMaximised(main); }))
            << GeometryText(m_desktop.Where(main));
        ASSERT_TRUE(m_desktop.WaitIdle());
        MaximisedState(main, undo);
        m_desktop.Await("the window as it was",
            [&] { return m_desktop.Where(main) == normal && !m_desktop.ManagerMaximised(main); });
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_EQ(m_desktop.Where(main), normal) << GeometryText(m_desktop.Where(main));
        EXPECT_FALSE(m_desktop.ManagerMaximised(main)) << "the manager holds the window maximised";
    }
    Shot(main, "restored_by_window_manager");
    Close(main);
}

// The program opens under a pointer resting on a pane's button: the button's tip shows over the
// window that has only just been mapped. The tip is drawn (its light body and dark text), and a
// screenshot of the main window shows it as the screen does, not a black hole where it lies.
TEST_P(ScreenJourney, ATipShownAsTheWindowOpensUnderThePointerIsDrawnAndInTheWindowsScreenshot)
{
    if (WithWindowManager() || std::string(std::get<1>(GetParam())) != "1280x800")
        GTEST_SKIP() << "one screen is enough: the tip is the program's own popup";
    SetDpi(144);
    Window main = Start();
    ASSERT_NE(main, 0u);
    const Geometry g = m_desktop.Where(main);
    m_desktop.EndProgram();
    ASSERT_TRUE(m_desktop.WaitGone(kMainTitle));
    // The Source Files pane's buttons at this DPI.
    m_desktop.MoveTo(g.x + 364, g.y + 113);
    main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_EQ(m_desktop.Where(main), g);
    // The tip: the program's small override-redirect popup.
    Window tip = 0;
    auto findTip = [&] {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        tip = 0;
        if (XQueryTree(m_x, DefaultRootWindow(m_x), &root, &up, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a {};
                if (children[i] != main && XGetWindowAttributes(m_x, children[i], &a) && a.map_state == IsViewable
                    && a.override_redirect && a.width < 400 && a.height < 100)
                    tip = children[i];
            }
            XFree(children);
        }
        return tip != 0;
    };
    m_desktop.Step("waiting for the button's tip");
    ASSERT_TRUE(m_desktop.WaitUntil(findTip, 10s)) << "no tip under the resting pointer";
    // Inside the frame, away from the anchor and the shadow: the body's light background and
    // its text.
    const auto inked = [](const x11desktop::Shot& shot, int& light, int& dark) {
        light = dark = 0;
        for (int y = 6; y < shot.height - 10; ++y)
            for (int x = 6; x < shot.width - 10; ++x) {
                const unsigned long p = shot.At(x, y);
                const int sum = int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
                light += sum > 600;
                dark += sum < 300;
            }
        return (shot.width - 16) * (shot.height - 16);
    };
    const x11desktop::Shot shot = m_desktop.AwaitPicture(tip, "the tip drawn", [&](const x11desktop::Shot& s) {
        int light = 0, dark = 0;
        const int inside = inked(s, light, dark);
        return light > inside / 2 && dark > 0;
    });
    const Geometry t = m_desktop.Where(tip);
    EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("screen_tip_at_start" + Suffix() + ".png")));
    ASSERT_GT(shot.width, 20);
    ASSERT_GT(shot.height, 20);
    const x11desktop::Shot window = m_desktop.CaptureSettled(main);
    Shot(main, "main_under_tip_144dpi");
    ASSERT_EQ(window.width, g.width);
    ASSERT_TRUE(t.x >= g.x && t.y >= g.y && t.x + t.width <= g.x + g.width && t.y + t.height <= g.y + g.height);
    // The tip drawn, and the same in the main window's screenshot.
    int light = 0, dark = 0, differing = 0;
    const int inside = inked(shot, light, dark);
    for (int y = 6; y < shot.height - 10; ++y)
        for (int x = 6; x < shot.width - 10; ++x)
            differing += window.At(t.x - g.x + x, t.y - g.y + y) != shot.At(x, y);
    EXPECT_GT(light, inside / 2) << "the tip's body is not drawn";
    EXPECT_GT(dark, 0) << "the tip shows no text";
    EXPECT_EQ(differing, 0) << "the main window's screenshot does not show the tip over it";
}


// The program ended and started again at once, its window manager slow to let go of the window
// that went (held here until the start waits for it, or else until the new window is there): the
// new window opens in the middle of the screen at its own size, not where the old one stood.
TEST_P(ScreenJourney, AStartRightAfterAnEndOpensInTheMiddleWhileTheWindowManagerLagsBehind)
{
    if (!WithWindowManager() || std::string(std::get<1>(GetParam())) != "1280x1024")
        GTEST_SKIP() << "one screen is enough: it is the window manager that lags";
    SetDpi(96);
    Window main = Start();
    ASSERT_NE(main, 0u);
    const Geometry before = m_desktop.Where(main);
    const pid_t manager = m_desktop.WindowManager();
    ASSERT_GT(manager, 0);
    ASSERT_EQ(kill(manager, SIGSTOP), 0);
    m_desktop.EndProgram();
    ASSERT_TRUE(m_desktop.WaitGone(kMainTitle));
    SetDpi(144);
    std::atomic<bool> windowThere = false;
    std::thread resume([&] {
        Desktop::WaitUntil([&] { return windowThere || m_desktop.CurrentStep().find("let go") != std::string::npos; });
        kill(manager, SIGCONT);
    });
    const bool started = m_desktop.StartVornalt();
    Window second = 0;
    if (started) {
        m_desktop.Step("waiting for the new window, viewable or not");
        m_desktop.WaitUntil([&] { return (second = m_desktop.Find(kMainTitle, false)) != 0; });
    }
    windowThere = true;
    resume.join();
    ASSERT_TRUE(started);
    ASSERT_NE(second, 0u);
    main = m_desktop.WaitFor(kMainTitle);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    const Geometry g = m_desktop.Where(main);
    const Geometry work = Work();
    EXPECT_GT(g.width, before.width) << GeometryText(g);
    EXPECT_NEAR(g.x, work.x + (work.width - g.width) / 2, 1) << GeometryText(g) << " (before: " << GeometryText(before) << ")";
    EXPECT_NEAR(g.y, work.y + (work.height - g.height) / 2, 1) << GeometryText(g) << " (before: " << GeometryText(before) << ")";
    Close(main);
}

// The splitters stored at one DPI and read at another: a first start at 96 DPI, then a start at
// 192 lays the panes out as a first start at 192 does, the Source Files pane as wide as there,
// and a splitter the user moved keeps its place scaled. Corners stored with no DPI (by an older
// build) were taken at 96 DPI and are read so at any DPI. Read at 96 after 192, the window keeps
// its size and the panes their shares of it.
TEST_P(ScreenJourney, SplittersStoredAtOneDpiKeepTheirLookAtAnother)
{
    struct Corners {
        int one = 0, two = 0;
        int width = 0, height = 0; // the window's
        int OneX() const { return short(one & 0xFFFF); }
        int TwoY() const { return two >> 16; }
        // The first splitter's share of the panes' width (from the second one's left), the second
        // one's of their height (from the first one's top).
        double ShareX() const { return double(OneX() - short(two & 0xFFFF)) / std::max(1, width - short(two & 0xFFFF)); }
        double ShareY() const { return double(TwoY() - (one >> 16)) / std::max(1, height - (one >> 16)); }
    };
    // A start, its window shot, and the corners it stored once it closed.
    auto run = [&](int dpi, const std::string& name) {
        SetDpi(dpi);
        Window main = Start();
        EXPECT_NE(main, 0u);
        if (!main)
            return Corners {};
        Shot(main, "splitters_" + name);
        const Geometry g = m_desktop.Where(main);
        Close(main);
        return Corners { Setting(u"SplitterOnePosition"), Setting(u"SplitterTwoPosition"), g.width, g.height };
    };
    // The settings as they stand after the first start's questions, and `values` besides.
    auto settle = [&](const std::vector<std::pair<const char16_t*, int>>& values) {
        std::error_code error;
        fs::remove_all(m_desktop.Home() / "config", error);
        CSettingsStore settings;
        ASSERT_TRUE(settings.Load());
        settings.SetInt(u"regfiletype", 2);
        settings.SetNextUpdateCheck(1e6);
        for (const auto& [name, value] : values)
            settings.SetInt(name, value);
        ASSERT_TRUE(settings.Save());
    };
    auto corner = [](int x, int y) { return int((DWORD(y) << 16) | (DWORD(x) & 0xFFFF)); };

    ASSERT_NO_FATAL_FAILURE(settle({}));
    const Corners fresh = run(192, "first_start_192dpi");
    EXPECT_EQ(Setting(u"SplitterPositionsDpi"), 192);
    const int units192 = Setting(u"SplitterPositionsUnits");
    // Read at 96 DPI, the window keeps the size it had at 192, and the panes their shares of it.
    const Corners back = run(96, "96dpi_after_192dpi");
    EXPECT_EQ(back.width, fresh.width);
    EXPECT_NEAR(back.ShareX(), fresh.ShareX(), 0.03) << "the Source Files pane's share of the width changed";
    EXPECT_NEAR(back.ShareY(), fresh.ShareY(), 0.03) << "the panes' shares of the height changed";
    EXPECT_EQ(Setting(u"SplitterPositionsDpi"), 96);

    ASSERT_NO_FATAL_FAILURE(settle({}));
    const Corners at96 = run(96, "first_start_96dpi");
    EXPECT_EQ(Setting(u"SplitterPositionsDpi"), 96);
    const int units96 = Setting(u"SplitterPositionsUnits");
    ASSERT_GT(at96.OneX(), 0);
    EXPECT_GT(units96 & 0xFFFF, 0) << "no dialog units stored with the corners";
    // Within the pixel that rounding dialog units to pixels may give or take.
    const Corners restored = run(192, "192dpi_after_96dpi");
    EXPECT_NEAR(restored.OneX(), fresh.OneX(), 2) << "the Source Files pane is not as wide as at a first start";
    EXPECT_NEAR(restored.TwoY(), fresh.TwoY(), 2) << "the panes are not as tall as at a first start";
    EXPECT_EQ(Setting(u"SplitterPositionsDpi"), 192);

    // Moved by the user at 96 DPI: the same place at 192, twice as far in.
    ASSERT_NO_FATAL_FAILURE(settle({ { u"SplitterOnePosition", corner(at96.OneX() + 30, at96.one >> 16) },
        { u"SplitterTwoPosition", at96.two }, { u"SplitterPositionsDpi", 96 }, { u"SplitterPositionsUnits", units96 } }));
    const Corners moved = run(192, "192dpi_after_a_move_at_96dpi");
    EXPECT_NEAR(moved.OneX(), restored.OneX() + 30 * (units192 & 0xFFFF) / std::max(1, units96 & 0xFFFF), 2);

    // An older build's corners, with no DPI, were taken at 96: there as they were, at 192 scaled
    // as the DPI scales (no dialog units stored), the moved splitter twice as far in.
    const int older = corner(at96.OneX() + 30, at96.one >> 16);
    ASSERT_NO_FATAL_FAILURE(settle({ { u"SplitterOnePosition", older }, { u"SplitterTwoPosition", at96.two } }));
    EXPECT_EQ(run(96, "96dpi_from_an_older_build").OneX(), at96.OneX() + 30);
    ASSERT_NO_FATAL_FAILURE(settle({ { u"SplitterOnePosition", older }, { u"SplitterTwoPosition", at96.two } }));
    const Corners olderAt192 = run(192, "192dpi_from_an_older_build");
    const int left96 = short(at96.two & 0xFFFF), left192 = short(fresh.two & 0xFFFF);
    EXPECT_NEAR(olderAt192.OneX(), left192 + 2 * (at96.OneX() + 30 - left96), 2);
}
