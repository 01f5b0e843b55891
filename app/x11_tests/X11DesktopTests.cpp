// The journeys' desktop itself: what it tells of the program it started when a wait fails, and
// of a step that hangs.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Desktop.h"
#include "platform/imaging/ImageFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A server that answers no more holds the step in its call: the watchdog fails the test naming the
// step, and the test goes on to its end with every wait failing at once, where the server's end
// used to end the whole test program ("X connection broken").
TEST(JourneyDesktop, AStuckStepFailsTheTestItStoppedAndEveryWaitAfterIt)
{
    Desktop desktop(20s);
    ASSERT_TRUE(desktop.MakeHome("vornalt-desktop"));
    ASSERT_TRUE(desktop.Start(false));
    desktop.StartProgram("/bin/sleep", { "600" }, desktop.Home(), {});
    ASSERT_GT(desktop.Program(), 0);
    ASSERT_EQ(kill(desktop.Server(), SIGSTOP), 0);
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            desktop.Step("asking a server that answers no more");
            XSync(desktop.X(), False);
        },
        "STUCK for 20 s at \"asking a server that answers no more\"");
    EXPECT_FALSE(Desktop::WaitUntil([] { return false; }, 1h));
    EXPECT_EQ(desktop.WaitFor("A Window That Never Comes", 1h), 0u);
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

// Root's run (`sudo ctest`) in a tree its owner built leaves its screenshots in the owner's output
// folder; the owner's next run writes its own in their place.
TEST(JourneyDesktop, AScreenshotRootLeftInTheOwnersFolderIsReplacedByTheOwnersRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can leave a screenshot in another user's folder";
    const uid_t owner = 65534;
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "test-output";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0) << std::strerror(errno);
    const std::filesystem::path shot = folder / "shot.png";
    ASSERT_TRUE(x11desktop::SavePng(x11desktop::Shot { 2, 1, { 0x0000FF, 0x00FF00 } }, shot));

    const x11desktop::Shot owners { 3, 1, { 0xFF0000, 0xFF0000, 0x123456 } };
    bool written = false;
    std::string problem;
    // This thread's credentials alone: the raw calls (the library's change every thread's).
    std::thread asTheOwner([&] {
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, owner, owner, owner) != 0
            || ::syscall(SYS_setresuid, owner, owner, owner) != 0)
            problem = std::string("cannot become the folder's owner: ") + std::strerror(errno);
        else if (::access(folder.c_str(), W_OK | X_OK) != 0)
            problem = folder.string() + " cannot be reached by its owner: " + std::strerror(errno);
        else
            written = x11desktop::SavePng(owners, shot);
    });
    asTheOwner.join();
    // A thread's change of user leaves the whole process without core dumps.
    ::prctl(PR_SET_DUMPABLE, 1);
    if (!problem.empty())
        GTEST_SKIP() << problem;
    EXPECT_TRUE(written);
    struct stat about {};
    ASSERT_EQ(::stat(shot.c_str(), &about), 0);
    EXPECT_EQ(about.st_uid, owner);
    ImageBitmap read;
    ASSERT_EQ(LoadImageFile(shot.string(), &read, 24), IMAGING_SUCCESS);
    ASSERT_EQ(read.width, 3);
    const BYTE* row = read.Row(0);
    EXPECT_EQ(std::vector<int>(row, row + 9), (std::vector<int> { 0, 0, 0xFF, 0, 0, 0xFF, 0x56, 0x34, 0x12 }));
}
