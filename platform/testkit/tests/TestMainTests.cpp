// The test main's tests' process, given a mount namespace of its own, starts its program anew in
// it. In a chroot whose root is a mount point (a root bound on itself, as schroot's and sbuild's
// are, or a disk image mounted and entered) the program started before the namespace names its own
// file by its path outside that root, so everything that finds the program by that name, or its
// files beside it, would fail.

#include "platform/testkit/MadeFolder.h"
#include "platform/testmain/TestMounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kInBoundRoot = "VORNALT_TEST_IN_A_BOUND_ROOT";

} // namespace

// A child binds the machine's tree on a folder of the test's, enters it by chroot (its root is
// then a mount point) and starts this program there afresh, as a run begins, to run the test
// below. Before, its tests' process named the program "<folder>/<path>", which is no name inside.
TEST(TestMain, AProgramRunInAChrootWhoseRootIsAMountPointNamesItsOwnFile)
{
    if (const std::string why = testmain::WhyTestsCannotMount(); !why.empty()) {
        GTEST_SKIP() << why;
        return;
    }
    const std::string root = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-bound-root-XXXXXX").string());
    const std::string output = root + ".out";
    // Everything the child needs is made before the fork: a child of a threaded process may only
    // make system calls.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TestMainChild.TheProgramInTheBoundRootNamesItsOwnFile";
    char* argv[] = { self.data(), filter.data(), nullptr };
    std::vector<std::string> variables { std::string(kInBoundRoot) + "=1" };
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "VORNALT_TEST_HOME=", 18) != 0 && std::strncmp(*variable, "VORNALT_TEST_RUN_DIR=", 21) != 0
            && std::strncmp(*variable, "GTEST_", 6) != 0)
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0) << std::strerror(errno);

    const pid_t child = fork();
    if (child == 0) {
        // Its own namespace: the bind goes with it.
        if (dup2(out, 1) < 0 || dup2(out, 2) < 0 || unshare(CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("/", root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 || chroot(root.c_str()) != 0
            || chdir("/") != 0)
            _exit(126);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(out);
    ASSERT_GT(child, 0) << std::strerror(errno);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    std::ifstream in(output);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ignored;
    fs::remove(output, ignored);
    fs::remove(root, ignored);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    ASSERT_NE(WEXITSTATUS(status), 126) << "the child could not enter a bound root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("[  PASSED  ] 1 test."), std::string::npos) << said;
}

TEST(TestMainChild, TheProgramInTheBoundRootNamesItsOwnFile)
{
    if (!std::getenv(kInBoundRoot)) {
        GTEST_SKIP() << "only run in the bound root";
        return;
    }
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    EXPECT_TRUE(fs::is_regular_file(self)) << self << " " << error.message();
}
