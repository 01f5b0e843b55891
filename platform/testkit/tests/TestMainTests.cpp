// The test main's tests' process, given a mount namespace of its own, starts its program anew in
// it where the namespace changed the name the program has for its own file: in a chroot whose root
// is a mount point (a root bound on itself, as schroot's and sbuild's are, or a disk image mounted
// and entered) the program started before the namespace names its own file by its path outside
// that root, so everything that finds the program by that name, or its files beside it, would
// fail. Elsewhere it goes on as it is, under whatever it was started through.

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
#include <link.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kStartedAfresh = "VORNALT_TEST_STARTED_AFRESH";
constexpr const char* kLoader = "VORNALT_TEST_THROUGH_ITS_LOADER";

// The dynamic loader the program names, empty for none.
std::string ItsLoader()
{
    std::string loader;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<std::string*>(found) = reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1; // the first is the program itself
        },
        &loader);
    return loader;
}

struct Ended {
    int status = 0;
    std::string said;
};

// Starts this program afresh, as a run begins, to run the child test below: in a chroot whose root
// is the machine's tree bound on `root` when `root` is given, through `loader` when it is given.
Ended StartAfresh(const std::string& root, const std::string& loader, const std::vector<std::string>& given = {})
{
    const std::string output = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-afresh-XXXXXX").string()) + "/out";
    // Everything the child needs is made before the fork: a child of a threaded process may only
    // make system calls.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TestMainChild.TheProgramNamesItsOwnFile";
    std::string file = loader.empty() ? self : loader;
    std::vector<char*> argv;
    if (!loader.empty())
        argv.push_back(file.data());
    argv.insert(argv.end(), { self.data(), filter.data(), nullptr });
    std::vector<std::string> variables { std::string(kStartedAfresh) + "=1" };
    variables.insert(variables.end(), given.begin(), given.end());
    if (!loader.empty())
        variables.push_back(std::string(kLoader) + "=" + loader);
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "VORNALT_TEST_HOME=", 18) != 0 && std::strncmp(*variable, "VORNALT_TEST_RUN_DIR=", 21) != 0
            && std::strncmp(*variable, "GTEST_", 6) != 0)
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return { -1, output + ": " + std::strerror(errno) };

    const pid_t child = fork();
    if (child == 0) {
        if (dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(126);
        // Its own namespace: the bind goes with it.
        if (!root.empty()
            && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount("/", root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 || chroot(root.c_str()) != 0
                || chdir("/") != 0))
            _exit(126);
        execve(file.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    Ended ended;
    if (child < 0)
        ended.status = -1;
    while (child > 0 && waitpid(child, &ended.status, 0) < 0 && errno == EINTR) { }
    std::ifstream in(output);
    ended.said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ignored;
    fs::remove_all(fs::path(output).parent_path(), ignored);
    return ended;
}

} // namespace

// A child binds the machine's tree on a folder of the test's, enters it by chroot (its root is
// then a mount point) and starts this program there afresh. Before, its tests' process named the
// program "<folder>/<path>", which is no name inside.
TEST(TestMain, AProgramRunInAChrootWhoseRootIsAMountPointNamesItsOwnFile)
{
    if (const std::string why = testmain::WhyTestsCannotMount(); !why.empty()) {
        GTEST_SKIP() << why;
        return;
    }
    const std::string root = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-bound-root-XXXXXX").string());
    for (const std::string& loader : { std::string(), ItsLoader() }) {
        SCOPED_TRACE(loader.empty() ? "started itself" : "started through " + loader);
        const Ended ended = StartAfresh(root, loader);
        ASSERT_TRUE(WIFEXITED(ended.status)) << ended.said;
        ASSERT_NE(WEXITSTATUS(ended.status), 126) << "the child could not enter a bound root";
        EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.said;
        EXPECT_NE(ended.said.find("[  PASSED  ] 1 test."), std::string::npos) << ended.said;
    }
    std::error_code ignored;
    fs::remove(root, ignored);
}

// A tool the program is run under stays with its tests: the loader run by hand (as valgrind, which
// follows no exec unless told to). Before, as root, the tests' process started the loader's file
// with the program's arguments alone, and no test ran.
TEST(TestMain, AProgramStartedThroughItsLoaderRunsItsTestsThere)
{
    const std::string loader = ItsLoader();
    if (loader.empty()) {
        GTEST_SKIP() << "the program names no dynamic loader";
        return;
    }
    const Ended ended = StartAfresh("", loader);
    ASSERT_TRUE(WIFEXITED(ended.status)) << ended.said;
    EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.said;
    EXPECT_NE(ended.said.find("[  PASSED  ] 1 test."), std::string::npos) << ended.said;
}

// Run by a ctest without the runs folder's snapshot (in a folder of the tree), a test program as
// root made its folders and set their modes by path in whatever runs folder it was given: in one
// another user may change, that user could lead the mode of a folder of root's anywhere. It runs
// no test there and makes nothing.
TEST(TestMain, ARunFolderAnotherUserMayChangeRunsNoTestAndGetsNothing)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool anothers;
        const char* said;
    };
    const Case cases[] = {
        { "writable by others, not sticky", 0777, false, "may be changed by others (not sticky)" },
        { "another user's", 0755, true, "is user 65534's" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anothers && geteuid() != 0)
            continue; // only root gives a folder away
        const std::string runs = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-runs-XXXXXX").string());
        ASSERT_EQ(chmod(runs.c_str(), c.mode), 0) << std::strerror(errno);
        ASSERT_EQ(chown(runs.c_str(), c.anothers ? 65534 : geteuid(), gid_t(-1)), 0) << std::strerror(errno);
        const Ended ended = StartAfresh("", "", { "VORNALT_TEST_RUN_DIR=" + runs + "/run-1-1" });
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 2) << ended.said;
        EXPECT_NE(ended.said.find("test main: no test runs in " + runs + "/run-1-1: " + runs + " " + c.said), std::string::npos)
            << ended.said;
        EXPECT_TRUE(fs::is_empty(runs)) << "something was made in " << runs;
        std::error_code ignored;
        fs::remove_all(runs, ignored);
    }
}

TEST(TestMainChild, TheProgramNamesItsOwnFile)
{
    if (!std::getenv(kStartedAfresh)) {
        GTEST_SKIP() << "only run started afresh by a test";
        return;
    }
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    EXPECT_TRUE(fs::is_regular_file(self)) << self << " " << error.message();
    if (const char* loader = std::getenv(kLoader)) {
        EXPECT_EQ(self, fs::canonical(loader, error)) << "the tests run outside the loader they were started through";
    }
}
