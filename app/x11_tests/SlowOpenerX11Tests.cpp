// F1 and the About box's link on a loaded desktop whose opener answers late (it gave up after
// 5.6 s there), bare and under openbox: the window goes on while the opener runs, and its answer
// is heard whenever it comes, also once the About box is closed. Having failed, the program says
// so once; having opened the page, it says nothing. XTest keys and clicks as a hand would;
// screenshots go to the test output.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::kBoxTitle;

class SlowOpenerJourney : public x11desktop::Journey {
public:
    SlowOpenerJourney() : Journey("vornalt-slow-opener", "opener_") { }

protected:
    // The program with an opener first on its path that marks its start, waits for the test's
    // word (Answer) and ends with the status given there (or once the test's home is gone).
    Window StartWithSlowOpener()
    {
        m_bin = m_root / "bin";
        fs::create_directories(m_bin);
        std::ofstream(m_bin / "xdg-open") << "#!/bin/sh\nd='" << m_bin.string()
                                          << "'\n: > \"$d/started\"\n"
                                             "while [ ! -s \"$d/go\" ]; do [ -d \"$d\" ] || exit 9; sleep 0.05; done\n"
                                             "s=$(cat \"$d/go\")\nrm -f \"$d/go\" \"$d/started\"\n: > \"$d/ended\"\nexit $s\n";
        chmod((m_bin / "xdg-open").c_str(), 0755);
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (m_bin.string() + ":" + path).c_str(), 1);
        const Window main = Start({}, "Vornalt - Unsaved Stack");
        setenv("PATH", path.c_str(), 1);
        return main;
    }
    bool AwaitOpenerStart()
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

    fs::path m_bin;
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
        // The link: the middle of its blue text.
        const x11desktop::Shot shot = m_desktop.CaptureSettled(about);
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (shot.At(x, y) == 0x0000FF) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        ASSERT_GT(n, 0) << "no link in the About box";
        m_desktop.Click(about, int(sx / n), int(sy / n));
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
