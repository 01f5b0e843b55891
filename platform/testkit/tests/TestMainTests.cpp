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

// The folders a test program runs in: named the same way by the fixture real_home
// (scripts/tests/real_home.py) and the test main, reached and made through handles, and taken down
// however deep another user made a tree in them.

#include <algorithm>
#include <grp.h>
#include <set>
#include <sys/resource.h>

namespace {

struct RunEnded {
    int status = 0;
    std::string said;
};

// Starts this program afresh, as a run begins, to run `filter` in the working folder `folder`:
// with the environment but the test's own run (its HOME, run folder, gtest's variables) and the
// variables named in `without`, and with `with`; with at most `files` open files when given.
RunEnded StartRun(const std::string& filter, const std::string& folder, const std::vector<std::string>& with,
    const std::vector<std::string>& without, rlim_t files = 0)
{
    const std::string output = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-run-XXXXXX").string()) + "/out";
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filtered = "--gtest_filter=" + filter;
    std::vector<char*> argv { self.data(), filtered.data(), nullptr };
    std::vector<std::string> variables = with;
    std::vector<std::string> left { "VORNALT_TEST_HOME=", "VORNALT_TEST_RUN_DIR=", "GTEST_" };
    for (const std::string& name : without)
        left.push_back(name + "=");
    for (char** variable = environ; *variable; ++variable)
        if (std::none_of(left.begin(), left.end(),
                [&](const std::string& name) { return std::strncmp(*variable, name.c_str(), name.size()) == 0; }))
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return { -1, output + ": " + std::strerror(errno) };
    const rlimit limit { files, files };
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(folder.c_str()) != 0
            || (files && setrlimit(RLIMIT_NOFILE, &limit) != 0))
            _exit(126);
        execve(self.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    RunEnded ended;
    if (child < 0)
        ended.status = -1;
    while (child > 0 && waitpid(child, &ended.status, 0) < 0 && errno == EINTR) { }
    std::ifstream in(output);
    ended.said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ignored;
    fs::remove_all(fs::path(output).parent_path(), ignored);
    return ended;
}

// Everything under `folder`, links not followed.
std::set<std::string> Everything(const std::string& folder)
{
    std::set<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.insert(it->path().string());
    return found;
}

constexpr const char* kDeepTree = "VORNALT_TEST_DEEP_TREE";

} // namespace

// Only a path from / without "." or ".." names the same folder to the fixture and to the test main:
// the fixture took TMPDIR by its words, the test main resolved it again from its own working
// folder, checked one path and made its folders in another. A relative one ran the tests in a
// folder below wherever the program ran, outside the runs folder the fixture guards; one with
// ".." after a link led root's test main, which took it by its words to check, where the link's
// target lies to make its folders (another user's link led it onto a folder of root's, given
// 0711 and a 01777 `tmp`). A link on the way is followed only when no other user may change it.
// Each refused so says it in one line, as the fixture does, and makes nothing.
TEST(TestMain, AFolderNotNamedFromRootWithoutDotsOrThroughAnothersLinkRunsNoTestAndGetsNothing)
{
    const std::string top = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-named-XXXXXX").string());
    const bool root = geteuid() == 0;
    for (const char* made : { "/here", "/tmp", "/theirs", "/theirs/inner", "/sticky" })
        ASSERT_EQ(mkdir((top + made).c_str(), 0755), 0) << top << made << ": " << std::strerror(errno);
    ASSERT_EQ(chmod((top + "/sticky").c_str(), 01777), 0) << std::strerror(errno);
    ASSERT_EQ(symlink((top + "/theirs/inner").c_str(), (top + "/link").c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(symlink((top + "/tmp").c_str(), (top + "/sticky/link").c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(symlink((top + "/tmp").c_str(), (top + "/ours").c_str()), 0) << std::strerror(errno);
    if (root) {
        // What another user may make and change: their folder, and their link in a sticky one.
        ASSERT_EQ(chown((top + "/theirs").c_str(), 65534, 65534), 0) << std::strerror(errno);
        ASSERT_EQ(lchown((top + "/sticky/link").c_str(), 65534, 65534), 0) << std::strerror(errno);
    }
    const std::string notFromRoot = " is not an absolute path without . or ..";
    struct Case {
        const char* name;
        std::string variable, value, why;
        bool root = false;
    };
    const Case cases[] = {
        { "the working folder", "TMPDIR", ".", "TMPDIR ." + notFromRoot },
        { "relative", "TMPDIR", "tmp", "TMPDIR tmp" + notFromRoot },
        { "a folder not there, then ..", "TMPDIR", top + "/nothere/../tmp", "TMPDIR " + top + "/nothere/../tmp" + notFromRoot },
        { "a link, then ..", "TMPDIR", top + "/link/../tmp", "TMPDIR " + top + "/link/../tmp" + notFromRoot },
        { "a .", "TMPDIR", top + "/./tmp", "TMPDIR " + top + "/./tmp" + notFromRoot },
        { "the run's folder, with ..", "VORNALT_TEST_RUN_DIR", top + "/tmp/../tmp/run-1-1",
            "VORNALT_TEST_RUN_DIR " + top + "/tmp/../tmp/run-1-1" + notFromRoot },
        { "another user's link in a sticky folder", "TMPDIR", top + "/sticky/link",
            top + "/sticky/link is a link of user 65534's", true },
    };
    const std::set<std::string> before = Everything(top);
    for (const Case& c : cases) {
        if (c.root && !root)
            continue; // only root gives a link away
        // Run directly, and by a ctest, where the run's folder is named from TMPDIR.
        for (const bool byCtest : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (byCtest ? ", with the tree's runs" : ""));
            std::vector<std::string> without { "TMPDIR", "VORNALT_TEST_RUN_DIR" };
            if (!byCtest)
                without.push_back("VORNALT_TEST_RUNS");
            const RunEnded ended = StartRun("TestMainChild.MakesATreeTooDeepForAHandleEach", top + "/here",
                { c.variable + "=" + c.value, std::string(kDeepTree) + "=1" }, without);
            EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 2) << ended.said;
            EXPECT_EQ(ended.said.rfind("test main: no test runs in " + c.value, 0), 0u) << ended.said;
            const std::string ending = ": " + c.why + "\n";
            const bool ends = ended.said.size() >= ending.size()
                && ended.said.compare(ended.said.size() - ending.size(), ending.size(), ending) == 0;
            EXPECT_TRUE(ends && std::count(ended.said.begin(), ended.said.end(), '\n') == 1)
                << "not one line ending \"" << ending << "\": " << ended.said;
            EXPECT_EQ(Everything(top), before) << "something was made or removed in " << top;
        }
    }
    // A link no other user may change is followed, and where it leads is used.
    const RunEnded ended = StartRun("TestMainChild.MakesATreeTooDeepForAHandleEach", top + "/here",
        { "TMPDIR=" + top + "/ours", std::string(kDeepTree) + "=1" }, { "VORNALT_TEST_RUN_DIR", "VORNALT_TEST_RUNS" });
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.said;
    EXPECT_NE(ended.said.find("[  PASSED  ] 1 test."), std::string::npos) << ended.said;
    EXPECT_EQ(Everything(top), before) << "the run left something in " << top;
    std::error_code ignored;
    fs::remove_all(top, ignored);
}

// Another user makes a tree 5,000 folders deep in the tests' temp folder (01777, for servers that
// drop to another user); the program may have 1,024 files open. The remover held a handle on each
// folder on the way and ran out of them: the tests' folder stayed, without a word.
TEST(TestMain, ATreeTooDeepForAHandleEachGoesWithTheTestsFolder)
{
    const std::string runs = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-deep-XXXXXX").string());
    const RunEnded ended = StartRun("TestMainChild.MakesATreeTooDeepForAHandleEach", runs,
        { "VORNALT_TEST_RUN_DIR=" + runs + "/run-1-1", std::string(kDeepTree) + "=5000" }, {}, 1024);
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.said;
    EXPECT_NE(ended.said.find("[  PASSED  ] 1 test."), std::string::npos) << ended.said;
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(runs + "/run-1-1", error)) << "the tests' folder stayed in " << runs << "/run-1-1 " << error.message();
    fs::remove_all(runs, error);
}

// Makes a tree as deep as kDeepTree says in its temp folder, as the user nobody where it runs as
// root, one handle at a time.
TEST(TestMainChild, MakesATreeTooDeepForAHandleEach)
{
    const char* deep = std::getenv(kDeepTree);
    if (!deep) {
        GTEST_SKIP() << "only run started afresh by a test";
        return;
    }
    const int depth = std::atoi(deep);
    const int temp = open(fs::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(temp, 0) << std::strerror(errno);
    const pid_t maker = fork();
    if (maker == 0) {
        if (geteuid() == 0
            && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(3);
        int at = temp;
        for (int level = 0; level < depth; ++level) {
            const int below = mkdirat(at, "d", 0755) == 0 ? openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            if (below < 0)
                _exit(4);
            close(at);
            at = below;
        }
        _exit(0);
    }
    close(temp);
    int status = 0;
    while (waitpid(maker, &status, 0) < 0 && errno == EINTR) { }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the tree was not made: " << status;
}
