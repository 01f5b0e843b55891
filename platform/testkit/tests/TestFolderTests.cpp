// A desktop test whose folder cannot be made fails, saying why, before it runs, and the test
// program goes on to its end: its registry never falls back to the file system's root, and no
// fixture's SetUp or TearDown runs on what was never made (StandInTmp.h).

#include "platform/testkit/Desktop.h"
#include "platform/testkit/MadeFolder.h"
#include "platform/testkit/OtherUser.h"
#include "platform/testkit/tests/StandInTmp.h"
#include "platform/testmain/TestMounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
// environment and mounts, and waits for it. The program is started by testmain::kThisProgram, a
// link to it that needs no path: the stand-in hides the path it was started by where the build is
// under /tmp. Only a child runs it, which its parent started so.
Ended RunTests(const std::string& filter)
{
    Ended ended;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return ended;
    }
    std::string flag = "--gtest_filter=" + filter;
    char* argv[] = { program_invocation_name, flag.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, testmain::kThisProgram, &actions, nullptr, argv, environ);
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
        ADD_FAILURE() << testmain::kThisProgram << " did not start: " << std::strerror(spawned);
    else
        while (waitpid(child, &ended.status, 0) < 0 && errno == EINTR) { }
    return ended;
}

// The mount points under `folder` in this process's namespace, as /proc/self/mountinfo spells them.
std::vector<std::string> MountPointsUnder(const std::string& folder)
{
    std::vector<std::string> points;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, source, point;
        if (fields >> id >> parent >> device >> source >> point && point.rfind(folder + "/", 0) == 0)
            points.push_back(point);
    }
    return points;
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
    // Each test fails with what the fixture's constructor threw, and nothing else (newer GoogleTest
    // sets a blank line after a failure).
    const std::string said = "unknown file: Failure\nC++ exception with description \"cannot make /tmp/read-only/"
                             "vornalt-desktop-XXXXXX: Read-only file system\" thrown in the test fixture's constructor.\n";
    for (const std::string test : { "DesktopTestChild.First", "DesktopTestChild.Second" }) {
        const std::string run = "[ RUN      ] " + test + "\n";
        const size_t from = ended.output.find(run), to = ended.output.find("[  FAILED  ] " + test + " (");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << test;
        std::string between = ended.output.substr(from + run.size(), to - from - run.size());
        while (between.ends_with("\n\n"))
            between.pop_back();
        EXPECT_EQ(between, said) << test;
    }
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

// Where the root is no mount point (a chroot of a plain folder) the stand-in cannot be made
// private, and the mount that holds the chroot may be shared (as a systemd machine's / is): the
// check says why before a test is run, and a child that tries all the same mounts nothing that
// shows in another namespace. The test makes such a chroot in a shared tmpfs and looks at its own
// table while a child holds whatever it took there.
TEST(TestFolder, AChrootOfAPlainFolderTakesNoStandInTmpAndTheCheckSaysWhy)
{
    // The test's own tmpfs and chroot live in the tests' mount namespace, and go with it.
    if (const std::string why = testmain::WhyTestsCannotMount(); !why.empty()) {
        GTEST_SKIP() << why;
        return;
    }
    const std::string folder = testkit::MadeFolder((std::filesystem::temp_directory_path() / "vornalt-chroot-XXXXXX").string());
    const std::string shared = folder + "/shared", root = shared + "/root";
    std::filesystem::create_directories(shared);
    struct Unmounted {
        std::string folder;
        ~Unmounted()
        {
            umount2((folder + "/shared/root/proc").c_str(), MNT_DETACH);
            umount2((folder + "/shared").c_str(), MNT_DETACH);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } unmounted { folder };
    ASSERT_EQ(mount("tmpfs", shared.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount("none", shared.c_str(), "none", MS_SHARED, nullptr), 0) << std::strerror(errno);
    for (const char* made : { "/tmp", "/proc", "/stand-in/tmp/read-only" })
        std::filesystem::create_directories(root + made);
    std::filesystem::permissions(root + "/tmp", std::filesystem::perms(01777));
    ASSERT_EQ(mount("proc", (root + "/proc").c_str(), "proc", 0, nullptr), 0) << std::strerror(errno);
    const std::vector<std::string> before = MountPointsUnder(root);

    int said[2], done[2];
    ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(said[0]);
        close(done[1]);
        std::string told;
        if (chroot(root.c_str()) != 0 || chdir("/") != 0) {
            told = std::string("chroot: ") + std::strerror(errno);
        } else {
            setenv(testkit::kStandInTmpVariable, "/stand-in/tmp", 1);
            told = testkit::NoStandInTmpHere() + "\n" + testkit::EnterStandInTmp();
        }
        if (write(said[1], told.data(), told.size()) < 0 || close(said[1]) != 0)
            _exit(1);
        char held;
        while (read(done[0], &held, 1) < 0 && errno == EINTR) { }
        _exit(0);
    }
    close(said[1]);
    close(done[0]);
    std::string told;
    char buffer[256];
    for (ssize_t got; child > 0 && ((got = read(said[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR));)
        if (got > 0)
            told.append(buffer, size_t(got));
    close(said[0]);
    const std::vector<std::string> held = MountPointsUnder(root);
    close(done[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string why = "a private / (the root is no mount point, as a chroot's folder is): Invalid argument";
    EXPECT_EQ(told, "no mount namespace for a stand-in /tmp here: " + why + "\n" + why);
    EXPECT_EQ(held, before) << "the child's mounts reached this namespace";
}

// A test that runs something as another user asks whether that user reaches its folder. As root
// the check is made in a child that becomes the user; a plain user asks for itself.
TEST(OtherUser, IsToldKeptOutOfAFolderOfTheTestsOwnAndLetInWhereItMay)
{
    const std::string folder = testkit::MadeFolder((std::filesystem::temp_directory_path() / "kept-XXXXXX").string());
    const std::string inner = folder + "/open";
    ASSERT_EQ(mkdir(inner.c_str(), 0777), 0);
    ASSERT_EQ(chmod(inner.c_str(), 0777), 0);
    const bool root = geteuid() == 0;
    const uid_t who = root ? testkit::kNobody : geteuid();
    const gid_t group = root ? testkit::kNobody : getegid();
    const std::string named = who == testkit::kNobody ? "nobody" : "user " + std::to_string(who);
    // Root's own folder is closed to nobody; a plain user closes its own by taking away search.
    ASSERT_EQ(chmod(folder.c_str(), root ? 0700 : 0600), 0);
    const std::string kept = testkit::UserCannotReach(inner, X_OK, who, group);
    if (kept.rfind("cannot become ", 0) == 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << kept;
    }
    EXPECT_EQ(kept, named + " cannot reach " + inner + ": Permission denied");
    EXPECT_EQ(testkit::UserCannotReach("/", X_OK, who, group), "");
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    if (!root) {
        EXPECT_EQ(testkit::UserCannotReach(inner, W_OK | X_OK, who, group), "");
    }
    std::filesystem::remove_all(folder);
}
