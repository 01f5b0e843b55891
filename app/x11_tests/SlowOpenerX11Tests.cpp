// F1 and the About box's link on a loaded desktop whose opener answers late (it gave up after
// 5.6 s there), bare and under openbox: the window goes on while the opener runs, and its answer
// is heard whenever it comes, also once the About box is closed or while a menu is open. Having
// failed, the program says so once; having opened the page, it says nothing. XTest keys and
// clicks as a hand would; screenshots go to the test output.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::kBoxTitle;

// The desktop's opener, first on the path of a program started through it: it marks its start,
// waits for the test's word (Answer) and ends with the status given there (or once the test's
// home is gone).
class SlowOpener {
public:
    explicit SlowOpener(x11desktop::Desktop& desktop) : m_desktop(desktop) { }

    Window StartProgram(const std::function<Window()>& start)
    {
        m_bin = m_desktop.Home() / "bin";
        fs::create_directories(m_bin);
        for (const char* mark : { "started", "go", "ended" })
            fs::remove(m_bin / mark);
        std::ofstream(m_bin / "xdg-open") << "#!/bin/sh\nd='" << m_bin.string()
                                          << "'\n: > \"$d/started\"\n"
                                             "while [ ! -s \"$d/go\" ]; do [ -d \"$d\" ] || exit 9; sleep 0.05; done\n"
                                             "s=$(cat \"$d/go\")\nrm -f \"$d/go\" \"$d/started\"\n: > \"$d/ended\"\nexit $s\n";
        chmod((m_bin / "xdg-open").c_str(), 0755);
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (m_bin.string() + ":" + path).c_str(), 1);
        const Window main = start();
        setenv("PATH", path.c_str(), 1);
        return main;
    }
    bool AwaitStart()
    {
        m_desktop.Step("waiting for the opener to start");
        return m_desktop.WaitUntil([&] { return fs::exists(m_bin / "started"); });
    }
    // The opener ends with `status`; true once it has.
    bool Answer(const char* status)
    {
        fs::remove(m_bin / "ended");
        std::ofstream(m_bin / "go") << status << "\n";
        m_desktop.Step(std::string("waiting for the opener to end with ") + status);
        return m_desktop.WaitUntil([&] { return fs::exists(m_bin / "ended"); });
    }

private:
    x11desktop::Desktop& m_desktop;
    fs::path m_bin;
};

// A click on the About box's link: the middle of its blue text. False when the box shows none.
bool ClickAboutLink(x11desktop::Desktop& desktop, Window about)
{
    const x11desktop::Shot shot = desktop.CaptureSettled(about);
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.At(x, y) == 0x0000FF) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0)
        return false;
    desktop.Click(about, int(sx / n), int(sy / n));
    return true;
}

class SlowOpenerJourney : public x11desktop::Journey {
public:
    SlowOpenerJourney() : Journey("vornalt-slow-opener", "opener_") { }

protected:
    Window StartWithSlowOpener()
    {
        return m_opener.StartProgram([&] { return Start({}, "Vornalt - Unsaved Stack"); });
    }
    bool AwaitOpenerStart() { return m_opener.AwaitStart(); }
    bool Answer(const char* status) { return m_opener.Answer(status); }

    SlowOpener m_opener { m_desktop };
};

} // namespace

INSTANTIATE_TEST_SUITE_P(WindowManagers, SlowOpenerJourney, ::testing::Values(false, true), x11desktop::WindowManagerName);

TEST_P(SlowOpenerJourney, HelpHearsTheOpenersLateAnswer)
{
    // The reference beside the program.
    fs::create_directories(m_root / "program" / "docs");
    std::ofstream(m_root / "program" / "docs" / "stacks.md") << "# Stack files\n";
    const Window main = StartWithSlowOpener();
    ASSERT_NE(main, 0u);

    struct Case {
        const char* status;
        bool box;
    };
    // It gave up (4), or opened the reference with a viewer that has now closed (0).
    for (const Case c : { Case { "4", true }, Case { "0", false } }) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(m_desktop.Key(main, XK_F1));
        ASSERT_TRUE(AwaitOpenerStart()) << "F1 started no opener";
        // While it runs, the window answers: its Help menu drops down, and Escape closes it.
        const std::vector<Window> before = m_desktop.Menus();
        ASSERT_TRUE(m_desktop.Key(main, XK_h, XK_Alt_L));
        EXPECT_TRUE(m_desktop.Await("the Help menu", [&] { return m_desktop.Menus().size() > before.size(); }));
        ASSERT_TRUE(m_desktop.Key(main, XK_Escape));
        ASSERT_TRUE(m_desktop.Key(main, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_EQ(m_desktop.Find(kBoxTitle), 0u) << "a box came before the opener's answer";
        ASSERT_TRUE(Answer(c.status));
        if (c.box) {
            const Window box = Box("late_no_help");
            ASSERT_NE(box, 0u) << "the opener's late failure went unheard";
            ASSERT_TRUE(m_desktop.Key(box, XK_Return));
            ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
            ASSERT_TRUE(m_desktop.WaitFocus(main));
        } else {
            ASSERT_TRUE(m_desktop.WaitIdle());
            EXPECT_EQ(m_desktop.Find(kBoxTitle), 0u) << "a box said the opened reference could not be opened";
        }
    }
    CloseProgram(main);
}

// The About box's link clicked on a desktop whose opener answers late. Its failure is said once,
// in the link's words: over the box while it is up, over the main window once the user closed
// the box having seen nothing; an opened page brings no box.
TEST_P(SlowOpenerJourney, TheAboutLinksLateFailureIsSaidAlsoOnceTheBoxIsClosed)
{
    const Window main = StartWithSlowOpener();
    ASSERT_NE(main, 0u);
    struct Case {
        const char* name;
        const char* status;
        bool closeFirst;
    };
    for (const Case c : { Case { "failed_after_close", "4", true }, Case { "failed_box_up", "4", false },
             Case { "opened_after_close", "0", true } }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_desktop.MenuItem(main, XK_h, XK_a));
        const Window about = m_desktop.WaitFor("Vornalt");
        ASSERT_NE(about, 0u);
        ASSERT_TRUE(ClickAboutLink(m_desktop, about)) << "no link in the About box";
        ASSERT_TRUE(AwaitOpenerStart()) << "the link started no opener";
        // The hand leaves the link, whose lit text watches it.
        m_desktop.MoveTo(0, 0);
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_EQ(m_desktop.Find("Error"), 0u) << "a box came before the opener's answer";
        if (c.closeFirst) {
            ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
            ASSERT_TRUE(m_desktop.WaitGone("Vornalt"));
            ASSERT_TRUE(m_desktop.WaitFocus(main));
        }
        ASSERT_TRUE(Answer(c.status));
        if (std::string(c.status) != "0") {
            const Window box = m_desktop.WaitFor("Error", 30s);
            ASSERT_NE(box, 0u) << "the link's late failure went unheard";
            ASSERT_TRUE(m_desktop.WaitIdle());
            Shot(box, std::string("about_link_") + c.name);
            ASSERT_TRUE(m_desktop.Key(box, XK_Return));
            ASSERT_TRUE(m_desktop.WaitGone("Error"));
            ASSERT_TRUE(m_desktop.WaitIdle());
            EXPECT_EQ(m_desktop.Find("Error"), 0u) << "the failure was said twice";
        } else {
            ASSERT_TRUE(m_desktop.WaitIdle());
            EXPECT_EQ(m_desktop.Find("Error"), 0u) << "a box said the opened page could not be opened";
        }
        if (!c.closeFirst) {
            ASSERT_TRUE(m_desktop.WaitFocus(about));
            ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
            ASSERT_TRUE(m_desktop.WaitGone("Vornalt"));
        }
        ASSERT_TRUE(m_desktop.WaitFocus(main));
    }
    CloseProgram(main);
}

namespace {

// The opener's failure comes while a menu is open: the box that says so disables the main
// window, so it must have the keyboard.
class LateBoxJourney : public ::testing::TestWithParam<x11desktop::DpiParam> {
protected:
    enum class Asked { ByF1, ByTheAboutLink };
    enum class Open { HelpMenu, TargetsContextMenu };
    struct Case {
        const char* name;
        Asked asked;
        Open open;
        KeySym close; // the key that closes the box
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-late-box"));
        // The reference beside the program, for F1.
        fs::create_directories(m_desktop.Home() / "program" / "docs");
        std::ofstream(m_desktop.Home() / "program" / "docs" / "stacks.md") << "# Stack files\n";
        ASSERT_TRUE(m_desktop.Start(std::get<0>(GetParam()))) << "Xvfb or openbox did not start";
        m_desktop.SetDpi(std::get<1>(GetParam()));
    }

    // The menus that came since `before`.
    std::vector<Window> MenusSince(const std::vector<Window>& before)
    {
        std::vector<Window> came;
        for (Window w : m_desktop.Menus())
            if (std::find(before.begin(), before.end(), w) == before.end())
                came.push_back(w);
        return came;
    }

    void RunCase(const Case& c)
    {
        const Window main = m_opener.StartProgram([&]() -> Window {
            if (!m_desktop.StartVornalt())
                return 0;
            const Window w = m_desktop.WaitFor("Vornalt - Unsaved Stack");
            return w && m_desktop.WaitIdle() && m_desktop.Activate(w) ? w : 0;
        });
        ASSERT_NE(main, 0u);

        // The opener starts; the user goes on in the main window.
        const char* boxTitle = kBoxTitle;
        if (c.asked == Asked::ByF1) {
            ASSERT_TRUE(m_desktop.Key(main, XK_F1));
            ASSERT_TRUE(m_opener.AwaitStart()) << "F1 started no opener";
        } else {
            boxTitle = "Error";
            ASSERT_TRUE(m_desktop.MenuItem(main, XK_h, XK_a));
            const Window about = m_desktop.WaitFor("Vornalt");
            ASSERT_NE(about, 0u);
            ASSERT_TRUE(ClickAboutLink(m_desktop, about)) << "no link in the About box";
            ASSERT_TRUE(m_opener.AwaitStart()) << "the link started no opener";
            m_desktop.MoveTo(0, 0);
            ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
            ASSERT_TRUE(m_desktop.WaitGone("Vornalt"));
            ASSERT_TRUE(m_desktop.WaitFocus(main));
        }

        const std::vector<Window> before = m_desktop.Menus();
        if (c.open == Open::HelpMenu) {
            ASSERT_TRUE(m_desktop.Key(main, XK_h, XK_Alt_L));
        } else {
            // A right click in the Source Files list.
            const x11desktop::Geometry g = m_desktop.Where(main);
            m_desktop.Step("a right click in the Source Files list");
            m_desktop.MoveTo(g.x + g.width / 4, g.y + g.height * 3 / 10);
            XTestFakeButtonEvent(m_desktop.X(), 3, True, 0);
            XTestFakeButtonEvent(m_desktop.X(), 3, False, 0);
            XSync(m_desktop.X(), False);
        }
        ASSERT_TRUE(m_desktop.Await("the menu", [&] { return !MenusSince(before).empty(); }));
        ASSERT_TRUE(m_desktop.WaitIdle());

        // The opener gives up while the menu is down.
        ASSERT_TRUE(m_opener.Answer("4"));
        const Window box = m_desktop.WaitFor(boxTitle);
        ASSERT_NE(box, 0u) << "the opener's late failure went unheard";
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_TRUE(MenusSince(before).empty()) << "the menu stayed open over the box";
        // The main window with the box over it, and no menu.
        EXPECT_TRUE(m_desktop.Screenshot(main, fs::path(VORNALT_TEST_OUTPUT_DIR) / (std::string("late_box_") + c.name + Suffix() + ".png")));

        // The menu's letter (About in Help, Add New Target File... in the Targets menu) is the box's now.
        ASSERT_TRUE(m_desktop.Key(box, XK_a));
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.HasFocus(box)) << "the menu's letter opened a window over the box";
        ASSERT_TRUE(m_desktop.Key(box, c.close));
        ASSERT_TRUE(m_desktop.WaitGone(boxTitle));
        ASSERT_TRUE(m_desktop.WaitFocus(main));

        // The main window is enabled again: its Help menu opens from the keyboard.
        const std::vector<Window> after = m_desktop.Menus();
        ASSERT_TRUE(m_desktop.Key(main, XK_h, XK_Alt_L));
        EXPECT_TRUE(m_desktop.Await("the Help menu", [&] { return !MenusSince(after).empty(); }));
        ASSERT_TRUE(m_desktop.Key(main, XK_Escape));
        ASSERT_TRUE(m_desktop.Key(main, XK_Escape));
        ASSERT_TRUE(m_desktop.Await("the Help menu to close", [&] { return MenusSince(after).empty(); }));
    }

    std::string Suffix() const
    {
        return "_" + std::to_string(std::get<1>(GetParam())) + (std::get<0>(GetParam()) ? "_openbox" : "_bare");
    }

    x11desktop::Desktop m_desktop;
    SlowOpener m_opener { m_desktop };
};

} // namespace

// A box that comes while a menu is down closes the menu and has the keyboard: the menu's letter
// opens nothing over it, Enter or Escape closes it, and the main window answers again. The menu
// kept the keys, its letter opened a window over the box, and once that was closed the box's
// keys reached nothing: only a click on OK ended it.
TEST_P(LateBoxJourney, ABoxThatComesWhileAMenuIsOpenHasTheKeyboard)
{
    for (const Case& c : { Case { "help_menu_enter", Asked::ByF1, Open::HelpMenu, XK_Return },
             Case { "help_menu_escape", Asked::ByF1, Open::HelpMenu, XK_Escape },
             Case { "targets_menu_enter", Asked::ByF1, Open::TargetsContextMenu, XK_Return },
             Case { "about_link_help_menu_escape", Asked::ByTheAboutLink, Open::HelpMenu, XK_Escape } }) {
        SCOPED_TRACE(c.name);
        RunCase(c);
        m_desktop.EndProgram();
    }
}

INSTANTIATE_TEST_SUITE_P(, LateBoxJourney, ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)),
    x11desktop::WindowManagerAndDpiName);
