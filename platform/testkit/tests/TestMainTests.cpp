// The test main's tests' process is never started anew: it runs under whatever its program was
// started through (valgrind, its dynamic loader run by hand with a library preloaded) and reads the
// arguments once. As root it takes a mount namespace of its own only where that leaves the name the
// program has for its own file as it is: in a chroot whose root is a mount point (a root bound on
// itself, as schroot's and sbuild's are, or a disk image mounted and entered) a namespace would
// name the file by its path outside that root, so it keeps the machine's and says why the tests
// cannot mount. A test that starts its own program again starts the file this process runs, or
// skips saying why.

#include "platform/testkit/MadeFolder.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/ProgramCopies.h"
#include "platform/testmain/TestMounts.h"
#include "platform/testmain/TestProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <link.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// What a child test started afresh is told to look at, by the test that started it.
constexpr const char* kStartedAfresh = "VORNALT_TEST_STARTED_AFRESH";
constexpr const char* kLoader = "VORNALT_TEST_THROUGH_ITS_LOADER";
constexpr const char* kPreloaded = "VORNALT_TEST_PRELOADED";
constexpr const char* kUnderValgrind = "VORNALT_TEST_UNDER_VALGRIND";
constexpr const char* kReplace = "VORNALT_TEST_REPLACE_ITS_FILE";
constexpr const char* kProgramFile = "VORNALT_TEST_PROGRAM_FILE";
constexpr const char* kSkip = "VORNALT_TEST_SKIP";

constexpr const char* kHelp = "This program contains tests written using Google Test.";
constexpr const char* kRenamed = "a mount namespace would rename the program's file (a chroot whose root is a mount "
                                 "point): the tests keep the machine's mount namespace";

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

// `name` as the shell would find it on PATH, empty when it is not there.
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return {};
}

// The file the process runs, as "<device>:<inode>".
std::string FileId(const char* path)
{
    struct stat file {};
    return stat(path, &file) == 0 ? std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino) : std::string();
}

// This program's path, to start it as a user does.
std::string ItsPath()
{
    return fs::read_symlink(testmain::kThisProgram).string();
}

// Why this program cannot be started again by its path as it was started, empty where it can:
// it was started through something else (WhyThisProgramCannotStartAgain), or a build replaced its
// file while the tests ran, and the system names the file "<path> (deleted)".
std::string WhyItCannotStartByItsPath()
{
    if (std::string why = testmain::WhyThisProgramCannotStartAgain(); !why.empty())
        return why;
    std::error_code error;
    const std::string path = fs::read_symlink(testmain::kThisProgram, error).string();
    if (error)
        return std::string(testmain::kThisProgram) + ": " + error.message();
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        return path + ": this program's file was replaced while it ran (a build): it cannot be started again by its path";
    return {};
}

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer);
#else
    return false;
#endif
}

struct Ended {
    int status = 0;
    std::string said;
};

// A run of a test program afresh, as a run begins.
struct Afresh {
    std::string root; // a chroot of the machine's tree bound on this folder, or none
    std::vector<std::string> through; // what it is started through (its loader, valgrind), with their options
    std::string program; // this program's file when empty
    std::vector<std::string> arguments;
    std::vector<std::string> variables;
};

Ended StartAfresh(const Afresh& run)
{
    const std::string output = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-afresh-XXXXXX").string()) + "/out";
    // Everything the child needs is made before the fork: a child of a threaded process may only
    // make system calls. The program is started by its path, as a user starts it, inside the
    // chroot too.
    std::vector<std::string> words = run.through;
    words.push_back(run.program.empty() ? ItsPath() : run.program);
    words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables { std::string(kStartedAfresh) + "=1" };
    variables.insert(variables.end(), run.variables.begin(), run.variables.end());
    const auto setByTheRun = [&](const char* variable) {
        return std::any_of(run.variables.begin(), run.variables.end(), [&](const std::string& set) {
            const size_t name = set.find('=') + 1;
            return std::strncmp(variable, set.c_str(), name) == 0;
        });
    };
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "VORNALT_TEST_HOME=", 18) != 0 && std::strncmp(*variable, "VORNALT_TEST_RUN_DIR=", 21) != 0
            && std::strncmp(*variable, "GTEST_", 6) != 0 && !setByTheRun(*variable))
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return { -1, output + ": " + std::strerror(errno) };

    const std::string& root = run.root;
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(126);
        // Its own namespace: the bind goes with it.
        if (!root.empty()
            && (unshare(CLONE_NEWNS) != 0 || mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0
                || mount("/", root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 || chroot(root.c_str()) != 0
                || chdir("/") != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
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

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

// Each way of starting a program runs its tests once, in the process it started, on the machine
// and in a chroot whose root is a mount point (a child binds the machine's tree on a folder and
// enters it), and the tests say whether they may mount. Before, in that chroot, the tests' process
// started its program anew: valgrind checked the holder alone and the program exited 0 with its
// tests' error unseen, a library preloaded through the loader was not in the tests, `--help` was
// printed twice, and the tests had a namespace that had renamed nothing only because it was taken
// after the fresh start.
TEST(TestMain, AProgramRunsItsTestsOnceAsItWasStarted)
{
    if (const std::string why = WhyItCannotStartByItsPath(); !why.empty())
        GTEST_SKIP() << why;
    // A run on the machine may mount as this one may; a chroot is bound only where this one may.
    const std::string mounts = testmain::WhyTestsCannotMount();
    // Traced, this program may run its tests in itself, keeping the machine's namespace; a run it
    // starts is not traced, and says for itself whether it may mount.
    const bool traced = testmain::Traced();
    const std::string loader = ItsLoader();
    const std::string valgrind = Sanitized() ? std::string() : OnPath("valgrind");
    const std::string folder = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-as-started-XXXXXX").string());
    const std::string shim = testmain::BuildShim(folder, "preloaded", "int vornalt_test_preloaded = 1;\n");
    ASSERT_FALSE(shim.empty());
    const std::string root = testkit::MadeFolder(folder + "/root-XXXXXX");
    const std::string child = "--gtest_filter=TestMainChild.RunsAsItWasStarted";

    struct Case {
        std::string name;
        std::vector<std::string> through, arguments, variables;
        int exitCode;
        std::string said;
    };
    std::vector<Case> cases { { "started itself", {}, { child }, {}, 0, "[  PASSED  ] 1 test." },
        { "asked for help", {}, { "--help" }, {}, 0, kHelp } };
    if (!loader.empty()) {
        cases.push_back({ "through its loader", { loader }, { child }, { std::string(kLoader) + "=" + loader }, 0,
            "[  PASSED  ] 1 test." });
        // A sanitizer's run-time would refuse to start after the preloaded library.
        const char* asan = std::getenv("ASAN_OPTIONS");
        cases.push_back({ "through its loader, a library preloaded", { loader, "--preload", shim }, { child },
            { std::string(kPreloaded) + "=" + shim,
                std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0" },
            0, "[  PASSED  ] 1 test." });
    }
    // Its test reads past the end of a block, which valgrind sees only where it runs the tests.
    if (!valgrind.empty())
        cases.push_back({ "under valgrind", { valgrind, "-q", "--error-exitcode=9" }, { child },
            { std::string(kUnderValgrind) + "=1" }, 9, "Invalid read of size 1" });
    for (const bool chrooted : { false, true }) {
        if (chrooted && !mounts.empty()) {
            std::cout << "no chroot whose root is a mount point: " << mounts << "\n";
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE((chrooted ? "in a chroot whose root is a mount point, " : "on the machine, ") + c.name);
            const Ended ended = StartAfresh({ chrooted ? root : "", c.through, {}, c.arguments, c.variables });
            ASSERT_TRUE(WIFEXITED(ended.status)) << ended.said;
            ASSERT_NE(WEXITSTATUS(ended.status), 126) << "the child could not enter a bound root";
            EXPECT_EQ(WEXITSTATUS(ended.status), c.exitCode) << ended.said;
            EXPECT_NE(ended.said.find(c.said), std::string::npos) << ended.said;
            EXPECT_EQ(Count(ended.said, kHelp), c.arguments[0] == "--help" ? 1u : 0u) << ended.said;
            if (c.arguments[0] != "--help") {
                EXPECT_EQ(Count(ended.said, "[ RUN      ] TestMainChild.RunsAsItWasStarted\n"), 1u) << ended.said;
                const std::string expected = chrooted ? kRenamed : mounts.empty() ? "their own" : mounts;
                if (chrooted || !traced) {
                    EXPECT_NE(ended.said.find("mounts: " + expected + "\n"), std::string::npos) << ended.said;
                }
            }
        }
    }
    if (valgrind.empty())
        std::cout << "valgrind's case not run: " << (Sanitized() ? "a sanitizer's build" : "no valgrind on PATH") << "\n";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The stand-in /tmp's tests pass or skip under valgrind, as root on the machine and in a chroot
// whose root is a mount point. Before, their mounts gave null strings, which valgrind counts as
// errors, and the check for a namespace read a child's errno from its exit status, which valgrind's
// own replaced: the chroot test failed as root.
TEST(TestMain, TheStandInTestsPassOrSkipUnderValgrind)
{
    if (const std::string why = WhyItCannotStartByItsPath(); !why.empty())
        GTEST_SKIP() << why;
    const std::string valgrind = Sanitized() ? std::string() : OnPath("valgrind");
    if (valgrind.empty())
        GTEST_SKIP() << (Sanitized() ? "a sanitizer's build" : "no valgrind on PATH");
    const std::string mounts = testmain::WhyTestsCannotMount();
    const std::string folder = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-valgrind-XXXXXX").string());
    for (const bool chrooted : { false, true }) {
        if (chrooted && !mounts.empty()) {
            std::cout << "no chroot whose root is a mount point: " << mounts << "\n";
            continue;
        }
        SCOPED_TRACE(chrooted ? "in a chroot whose root is a mount point" : "on the machine");
        const Ended ended = StartAfresh({ chrooted ? folder : "", { valgrind, "-q", "--error-exitcode=9" }, {},
            { "--gtest_filter=TestFolder.*" }, {} });
        ASSERT_TRUE(WIFEXITED(ended.status)) << ended.said;
        EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.said;
        EXPECT_EQ(Count(ended.said, "[  FAILED  ]"), 0u) << ended.said;
        EXPECT_NE(ended.said.find("[==========] 2 tests from 1 test suite ran."), std::string::npos) << ended.said;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A test that starts its own program again starts the file this process runs, as it was started,
// or skips saying why. Before, it started the name /proc/self/exe gives: after a build replaced the
// program's file that was "<program> (deleted)", which did not start; started through its loader
// by hand it was the loader, which refused the test's arguments ("unrecognized option").
TEST(TestMain, ATestStartsItsOwnProgramAgainAsItWasStartedOrSkips)
{
    if (const std::string why = WhyItCannotStartByItsPath(); !why.empty())
        GTEST_SKIP() << why;
    const std::string folder = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-again-XXXXXX").string());
    const std::string copy = folder + "/copy";
    testmain::PlaceProgram(ItsPath(), copy);
    const std::string child = "--gtest_filter=TestMainChild.StartsItsOwnProgramAgain";
    struct Case {
        const char* name;
        Afresh run;
        const char* said;
    };
    std::vector<Case> cases {
        { "its file replaced while it runs", { "", {}, copy, { child }, { std::string(kReplace) + "=" + copy } },
            "[  PASSED  ] 1 test." },
    };
    if (const std::string loader = ItsLoader(); !loader.empty())
        cases.push_back({ "through its loader", { "", { loader }, "", { child }, {} },
            "/proc/self/exe is not this program but what it was started through (its dynamic loader, or a tool such as "
            "valgrind, run by hand): it cannot be started again as it was" });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = StartAfresh(c.run);
        ASSERT_TRUE(WIFEXITED(ended.status)) << ended.said;
        EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.said;
        EXPECT_NE(ended.said.find(c.said), std::string::npos) << ended.said;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A test whose child skipped skips with the child's reason. Before, it failed, for its child had
// not passed.
TEST(TestMain, ATestWhoseChildSkippedSkipsWithTheChildsReason)
{
    if (const std::string why = testmain::WhyThisProgramCannotStartAgain(); !why.empty())
        GTEST_SKIP() << why;
    const testmain::InChild ran
        = testmain::OtherTestInChild("TestMainChild.AsksAChildThatSkips", { std::string(kStartedAfresh) + "=1" });
    EXPECT_EQ(ran.ended, testmain::InChild::Skipped) << ran.why << "\n" << ran.output;
    EXPECT_EQ(ran.why, "the child's own reason\nin two lines");
}

// A child's verdict holds whatever the run tells GoogleTest to print: a child that passed or
// skipped was told as failed under colour or brief output, and lost its reason without times.
TEST(TestMain, AChildsVerdictHoldsWhateverGoogleTestIsToldToPrint)
{
    if (const std::string why = testmain::WhyThisProgramCannotStartAgain(); !why.empty())
        GTEST_SKIP() << why;
    const char* settings[] = { "GTEST_COLOR=yes", "GTEST_BRIEF=1", "GTEST_PRINT_TIME=0" };
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        const std::string name(setting, std::strchr(setting, '=') - setting);
        const char* before = std::getenv(name.c_str());
        const std::string was = before ? before : "";
        ASSERT_EQ(setenv(name.c_str(), std::strchr(setting, '=') + 1, 1), 0);
        const testmain::InChild passed = testmain::OtherTestInChild(
            "TestMainChild.IsTheProgramThatStartedIt", { std::string(kProgramFile) + "=" + FileId(testmain::kThisProgram) });
        const testmain::InChild skipped = testmain::OtherTestInChild("TestMainChild.Skips", { std::string(kSkip) + "=1" });
        if (before)
            setenv(name.c_str(), was.c_str(), 1);
        else
            unsetenv(name.c_str());
        EXPECT_EQ(passed.ended, testmain::InChild::Passed) << passed.why << "\n" << passed.output;
        EXPECT_EQ(skipped.ended, testmain::InChild::Skipped) << skipped.why << "\n" << skipped.output;
        EXPECT_EQ(skipped.why, "the child's own reason\nin two lines");
    }
}

// Run by a ctest without the runs folder's snapshot (in a folder of the tree), a test program as
// root made its folders and set their modes by path in whatever runs folder it was given: in one
// another user may change, that user could lead the mode of a folder of root's anywhere. It runs
// no test there and makes nothing.
TEST(TestMain, ARunFolderAnotherUserMayChangeRunsNoTestAndGetsNothing)
{
    if (const std::string why = WhyItCannotStartByItsPath(); !why.empty())
        GTEST_SKIP() << why;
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
        const Ended ended = StartAfresh({ "", {}, "", { "--gtest_filter=TestMainChild.RunsAsItWasStarted" },
            { "VORNALT_TEST_RUN_DIR=" + runs + "/run-1-1" } });
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 2) << ended.said;
        EXPECT_NE(ended.said.find("test main: no test runs in " + runs + "/run-1-1: " + runs + " " + c.said), std::string::npos)
            << ended.said;
        EXPECT_TRUE(fs::is_empty(runs)) << "something was made in " << runs;
        std::error_code ignored;
        fs::remove_all(runs, ignored);
    }
}

TEST(TestMainChild, RunsAsItWasStarted)
{
    if (!std::getenv(kStartedAfresh))
        GTEST_SKIP() << "only run started afresh by a test";
    const std::string why = testmain::WhyTestsCannotMount();
    std::cout << "mounts: " << (why.empty() ? "their own" : why) << "\n" << std::flush;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    EXPECT_TRUE(fs::is_regular_file(self)) << self << " " << error.message();
    if (const char* loader = std::getenv(kLoader)) {
        EXPECT_EQ(self, fs::canonical(loader, error)) << "the tests run outside the loader they were started through";
    }
    if (const char* preloaded = std::getenv(kPreloaded)) {
        std::ifstream maps("/proc/self/maps");
        const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        EXPECT_NE(mapped.find(preloaded), std::string::npos) << preloaded << " is not in the tests' process";
    }
    if (std::getenv(kUnderValgrind)) {
        char* block = static_cast<char*>(std::malloc(8));
        volatile size_t past = 8;
        volatile char beyond = block[past];
        (void)beyond;
        std::free(block);
    }
}

TEST(TestMainChild, StartsItsOwnProgramAgain)
{
    if (!std::getenv(kStartedAfresh))
        GTEST_SKIP() << "only run started afresh by a test";
    const std::string runs = FileId(testmain::kThisProgram);
    if (const char* replace = std::getenv(kReplace)) {
        // As a build does: a new file in its place.
        const std::string next = std::string(replace) + ".next";
        std::ofstream(next) << "#!/bin/sh\nexit 3\n";
        ASSERT_EQ(chmod(next.c_str(), 0755), 0) << std::strerror(errno);
        ASSERT_EQ(std::rename(next.c_str(), replace), 0) << std::strerror(errno);
    }
    EXPECT_TRUE(testmain::OtherTestPassesInChild("TestMainChild.IsTheProgramThatStartedIt", { std::string(kProgramFile) + "=" + runs }));
}

TEST(TestMainChild, IsTheProgramThatStartedIt)
{
    const char* program = std::getenv(kProgramFile);
    if (!program)
        GTEST_SKIP() << "only run started by a test";
    EXPECT_EQ(FileId(testmain::kThisProgram), program);
}

TEST(TestMainChild, AsksAChildThatSkips)
{
    if (!std::getenv(kStartedAfresh))
        GTEST_SKIP() << "only run started by a test";
    EXPECT_TRUE(testmain::OtherTestPassesInChild("TestMainChild.Skips", { std::string(kSkip) + "=1" }));
}

TEST(TestMainChild, Skips)
{
    if (!std::getenv(kSkip))
        GTEST_SKIP() << "only run started by a test";
    GTEST_SKIP() << "the child's own reason\nin two lines";
}

// The folders a test program runs in: named the same way by the fixture real_home
// (scripts/tests/real_home.py) and the test main, reached and made through handles, and taken down
// however deep another user made a tree in them.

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
    std::string self = ItsPath();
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
    if (const std::string why = WhyItCannotStartByItsPath(); !why.empty())
        GTEST_SKIP() << why;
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
        { "a folder not there", "TMPDIR", top + "/nothere",
            "TMPDIR " + top + "/nothere cannot be reached: No such file or directory" },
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
    // Under valgrind the fresh run cannot be given its own limit of open files.
    if (const std::string why = WhyItCannotStartByItsPath(); !why.empty())
        GTEST_SKIP() << why;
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
            // Read-only, as a server's kept root: its owner's remover gives it rwx before a move.
            if (below < 0 || (level > 0 && fchmod(at, 0555) != 0))
                _exit(4);
            close(at);
            at = below;
        }
        _exit(fchmod(at, 0555) == 0 ? 0 : 4);
    }
    close(temp);
    int status = 0;
    while (waitpid(maker, &status, 0) < 0 && errno == EINTR) { }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the tree was not made: " << status;
}
