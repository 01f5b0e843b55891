// The journeys' desktop itself: what it tells of the program it started when a wait fails.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Desktop.h"

#include <string>

namespace {

using namespace std::chrono_literals;
using x11desktop::Desktop;

TEST(JourneyDesktop, AFailedWaitSaysHowTheProgramEndedAndWhatItWroteOnItsStandardError)
{
    struct Case {
        const char* script;
        const char* state;
    };
    for (const Case& c : { Case { "echo cannot go on >&2; exit 3", "ended with exit status 3" },
             Case { "echo cannot go on >&2; kill -SEGV $$", "killed by signal 11 (Segmentation fault)" } }) {
        SCOPED_TRACE(c.script);
        Desktop desktop;
        ASSERT_TRUE(desktop.MakeHome("vornalt-desktop"));
        ASSERT_TRUE(desktop.Start(false));
        desktop.StartProgram("/bin/sh", { "-c", c.script }, desktop.Home(), {});
        ASSERT_GT(desktop.Program(), 0);
        // Ended and not yet reaped: it runs no more all the same.
        ASSERT_TRUE(Desktop::WaitUntil([&] { return !desktop.Running(); })) << desktop.ProgramState();
        EXPECT_EQ(desktop.ProgramState(), c.state);
        EXPECT_EQ(desktop.ProgramErrors(), "cannot go on\n");
        testing::internal::CaptureStderr();
        EXPECT_EQ(desktop.WaitFor("A Window That Never Comes", 0s), 0u);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("FAILED: no \"A Window That Never Comes\""), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("sh: ") + c.state + "; its standard error:\n    | cannot go on\n"), std::string::npos)
            << said;
    }
}

// Xvfb picks its display itself and notes each number it finds taken on its standard error, some
// thirty lines on a busy machine: none of that comes before a test's own lines.
TEST(JourneyDesktop, TheServersNotesOnTakenDisplaysStayOutOfTheTestsOutput)
{
    Desktop first;
    ASSERT_TRUE(first.MakeHome("vornalt-desktop"));
    ASSERT_TRUE(first.Start(false));
    testing::internal::CaptureStderr();
    bool started = false;
    {
        Desktop second;
        started = second.MakeHome("vornalt-desktop") && second.Start(false);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << said;
    EXPECT_EQ(said.find("_XSERVTrans"), std::string::npos) << said;
}

} // namespace
