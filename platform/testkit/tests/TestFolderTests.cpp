// A desktop test whose folder cannot be made fails, saying why, before it runs, and the test
// program goes on to its end: its registry never falls back to the file system's root, and no
// fixture's SetUp or TearDown runs on what was never made (StandInTmp.h).

#include "platform/testkit/Desktop.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A fixture as many are: its TearDown uses what its SetUp made.
class DesktopTestChild : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        m_made = std::make_unique<std::string>("made");
    }
    void TearDown() override
    {
        m_made->clear();
        DesktopTest::TearDown();
    }

private:
    std::unique_ptr<std::string> m_made;
};

struct Ended {
    int status = 0;
    std::string output; // standard output and error together
};

// Runs the tests of this program that `filter` names in a child that shares this process's
// environment and mounts, and waits for it.
Ended RunTests(const std::string& filter)
{
    Ended ended;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return ended;
    }
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string(), flag = "--gtest_filter=" + filter;
    char* argv[] = { self.data(), flag.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char buffer[4096];
    while (spawned == 0) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            ended.output.append(buffer, size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    if (spawned != 0)
        ADD_FAILURE() << self << " did not start: " << std::strerror(spawned);
    else
        while (waitpid(child, &ended.status, 0) < 0 && errno == EINTR) { }
    return ended;
}

} // namespace

TEST_F(DesktopTestChild, First) { GTEST_SKIP() << "only run as a child process"; }
TEST_F(DesktopTestChild, Second) { GTEST_SKIP() << "only run as a child process"; }

TEST(TestFolderChild, TheDesktopTestsFailSayingWhyAndTheProgramRunsToItsEnd)
{
    if (!std::getenv(testkit::kStandInTmpVariable)) {
        GTEST_SKIP() << "only run as a child process";
        return;
    }
    ASSERT_EQ(testkit::EnterStandInTmp(), "");
    const Ended ended = RunTests("DesktopTestChild.*");
    std::cout << ended.output << std::flush;
    ASSERT_TRUE(WIFEXITED(ended.status)) << "the tests were ended by signal " << WTERMSIG(ended.status);
    EXPECT_EQ(WEXITSTATUS(ended.status), 1);
    // Each test fails with what the fixture's constructor threw, and nothing else.
    const std::string said = "unknown file: Failure\nC++ exception with description \"cannot make /tmp/read-only/"
                             "vornalt-desktop-XXXXXX: Read-only file system\" thrown in the test fixture's constructor.\n";
    for (const std::string test : { "DesktopTestChild.First", "DesktopTestChild.Second" })
        EXPECT_NE(ended.output.find("[ RUN      ] " + test + "\n" + said + "[  FAILED  ] " + test + " ("), std::string::npos)
            << test;
    EXPECT_NE(ended.output.find("[  FAILED  ] 2 tests, listed below:"), std::string::npos);
}

TEST(TestFolder, ADesktopTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    if (const std::string why = testkit::NoStandInTmpHere(); !why.empty()) {
        GTEST_SKIP() << why;
        return;
    }
    testkit::StandInTmp tmp;
    const std::string before = tmp.Look();
    EXPECT_TRUE(testmain::OtherTestPassesInChild(
        "TestFolderChild.TheDesktopTestsFailSayingWhyAndTheProgramRunsToItsEnd", tmp.Variables()));
    EXPECT_EQ(tmp.Look(), before) << "the stand-in for /tmp changed";
}
