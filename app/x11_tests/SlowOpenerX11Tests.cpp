// F1 on a loaded desktop whose opener answers late (it gave up after 5.6 s there), bare and under
// openbox: the window goes on while the opener runs, and its answer is heard whenever it comes.
// Having failed, the program says so in the message README.md promises; having opened the
// reference, it says nothing. XTest keys as a hand would; screenshots go to the test output.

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
};

} // namespace

INSTANTIATE_TEST_SUITE_P(WindowManagers, SlowOpenerJourney, ::testing::Values(false, true), x11desktop::WindowManagerName);

TEST_P(SlowOpenerJourney, HelpHearsTheOpenersLateAnswer)
{
    // The reference beside the program, and an opener first on the path that marks its start,
    // waits for the test's word and ends with the status given there (or once the test's home is
    // gone).
    fs::create_directories(m_root / "program" / "docs");
    std::ofstream(m_root / "program" / "docs" / "stacks.md") << "# Stack files\n";
    const fs::path bin = m_root / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nd='" << bin.string()
                                    << "'\n: > \"$d/started\"\n"
                                       "while [ ! -s \"$d/go\" ]; do [ -d \"$d\" ] || exit 9; sleep 0.05; done\n"
                                       "s=$(cat \"$d/go\")\nrm -f \"$d/go\" \"$d/started\"\n: > \"$d/ended\"\nexit $s\n";
    chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    setenv("PATH", path.c_str(), 1);
    ASSERT_NE(main, 0u);

    struct Case {
        const char* status;
        bool box;
    };
    // It gave up (4), or opened the reference with a viewer that has now closed (0).
    for (const Case c : { Case { "4", true }, Case { "0", false } }) {
        SCOPED_TRACE(c.status);
        fs::remove(bin / "ended");
        ASSERT_TRUE(m_desktop.Key(main, XK_F1));
        m_desktop.Step("waiting for the opener to start");
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return fs::exists(bin / "started"); })) << "F1 started no opener";
        // While it runs, the window answers: its Help menu drops down, and Escape closes it.
        const std::vector<Window> before = m_desktop.Menus();
        ASSERT_TRUE(m_desktop.Key(main, XK_h, XK_Alt_L));
        EXPECT_TRUE(m_desktop.Await("the Help menu", [&] { return m_desktop.Menus().size() > before.size(); }));
        ASSERT_TRUE(m_desktop.Key(main, XK_Escape));
        ASSERT_TRUE(m_desktop.Key(main, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_EQ(m_desktop.Find(kBoxTitle), 0u) << "a box came before the opener's answer";
        std::ofstream(bin / "go") << c.status << "\n";
        m_desktop.Step("waiting for the opener to end");
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return fs::exists(bin / "ended"); }));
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
