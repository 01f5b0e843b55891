#include "ChildRuns.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testmain {

namespace fs = std::filesystem;

namespace {

struct Ran {
    bool ended = false; // it ran and ended on its own
    int exitCode = -1;
    std::string output; // its standard output and error together, or why it did not start
    bool unprepared = false; // `prepare` failed: `output` says what
};

// Why a child did not start: the step, and errno.
struct NotStarted {
    const char* step;
    int error;
    bool preparing;
};

// Runs `file` with `argv` and `envp` (nullptr: this program's) in `workingFolder` (empty: this
// one's), `prepare` first, and waits for it; no shell reads the arguments.
Ran Run(const char* file, const std::vector<std::string>& argv, char* const* envp, const std::string& workingFolder,
    const char* (*prepare)() = nullptr)
{
    Ran ran;
    std::string outputPath = (fs::temp_directory_path() / "vornalt-child-XXXXXX").string();
    const int output = ::mkostemp(outputPath.data(), O_CLOEXEC);
    int told[2] = { -1, -1 };
    if (output < 0 || ::pipe2(told, O_CLOEXEC) != 0) {
        ran.output = std::string("no file for its output: ") + std::strerror(errno);
        return ran;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Only system calls in the child: this process may run threads.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(told[0]);
        NotStarted failed { nullptr, 0, false };
        if (::dup2(output, 1) < 0 || ::dup2(output, 2) < 0)
            failed = { "take its output", errno, false };
        else if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
            failed = { "enter its working folder", errno, false };
        else if (prepare && (failed.step = prepare()) != nullptr)
            failed = { failed.step, errno, true };
        else {
            ::execve(file, args.data(), envp ? envp : environ);
            failed = { "start", errno, false };
        }
        if (::write(told[1], &failed, sizeof failed) < 0) { }
        ::_exit(127);
    }
    ::close(told[1]);
    ::close(output);
    NotStarted failed { nullptr, 0, false };
    int status = 0;
    if (pid > 0) {
        while (::read(told[0], &failed, sizeof failed) < 0 && errno == EINTR) { }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    } else {
        failed = { "start", errno, false };
    }
    ::close(told[0]);
    std::ifstream in(outputPath, std::ios::binary);
    ran.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code error;
    fs::remove(outputPath, error);
    if (failed.step) {
        ran.output = argv[0] + " could not " + failed.step + ": " + std::strerror(failed.error) + "\n";
        ran.unprepared = failed.preparing;
        return ran;
    }
    ran.ended = WIFEXITED(status);
    ran.exitCode = ran.ended ? WEXITSTATUS(status) : -1;
    return ran;
}

// Whether the program was started by running its dynamic loader by hand (`ld.so <program>`): the
// loader, run so, was given no load address of its own.
bool StartedThroughItsLoader()
{
    if (getauxval(AT_BASE) != 0)
        return false;
    bool interpreted = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<bool*>(found) = true;
            return 1; // the first is the program itself
        },
        &interpreted);
    return interpreted;
}

// Whether this process runs the file it was started from (a tool that loads the program itself,
// valgrind, runs its own), told as the program starts, before a build may replace that file.
bool RunsTheFileItWasStartedFrom()
{
    if (StartedThroughItsLoader())
        return false;
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct stat runs {}, from {};
    if (!started || ::stat(kThisProgram, &runs) != 0 || ::stat(started, &from) != 0)
        return true; // nothing tells otherwise
    return runs.st_dev == from.st_dev && runs.st_ino == from.st_ino;
}

const bool g_runsItsOwnFile = RunsTheFileItWasStartedFrom();

} // namespace

std::string WhyThisProgramCannotStartAgain()
{
    if (g_runsItsOwnFile)
        return {};
    return std::string(kThisProgram) + " is not this program but what it was started through (its dynamic loader, or a "
                                       "tool such as valgrind, run by hand): it cannot be started again as it was";
}

std::string BuildShim(const std::string& folder, const std::string& name, const std::string& source)
{
    const std::string code = folder + "/" + name + ".c";
    const std::string shim = folder + "/" + name + ".so";
    std::ofstream(code) << source;
    const Ran built = Run("/usr/bin/cc", { "/usr/bin/cc", "-shared", "-fPIC", "-o", shim, code, "-ldl" }, nullptr, {});
    if (!built.ended || built.exitCode != 0) {
        ADD_FAILURE() << "the shim was not built: " << built.output;
        return {};
    }
    return shim;
}

namespace {

// The reason a skipped test gave, as the child printed it: the last before the test's end (a child
// of its own may have skipped before it).
std::string SkipReason(const std::string& output, const std::string& test)
{
    const size_t end = output.find("[  SKIPPED ] " + test + " (");
    const size_t skipped = end == std::string::npos ? end : output.rfind(": Skipped\n", end);
    if (skipped == std::string::npos)
        return test + " skipped in a child";
    std::string why = output.substr(skipped + 10, end - skipped - 10);
    why = why.substr(0, why.find("\nGoogle Test trace:\n")); // where the skip was, not why
    while (!why.empty() && why.back() == '\n')
        why.pop_back();
    return why.empty() ? test + " skipped in a child" : why;
}

// Runs `test` (Suite.Name) in a child of this test program with `set` ("NAME=value") in place of
// what this program has. `what` names the child's setting in a failure.
InChild RunInChild(const std::string& test, const std::vector<std::string>& set, const std::string& workingFolder,
    const std::string& what, const char* (*prepare)())
{
    if (std::string why = WhyThisProgramCannotStartAgain(); !why.empty())
        return { InChild::Skipped, why, {} };
    // The child prints what GoogleTest prints by default, which is what its verdict is read from,
    // whatever the run was told (colour, brief, no times, a shard that would run no test at all).
    std::vector<std::string> dropped { "GTEST_" };
    for (const std::string& variable : set)
        dropped.push_back(variable.substr(0, variable.find('=') + 1));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        for (const std::string& name : dropped)
            keep = keep && std::strncmp(*e, name.c_str(), name.size()) != 0;
        if (keep)
            env.push_back(*e);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const Ran ran = Run(kThisProgram, { program_invocation_name, "--gtest_filter=" + test }, envp.data(), workingFolder, prepare);
    const bool ok = ran.ended && ran.exitCode == 0;
    if (ok && ran.output.find("[  PASSED  ] 1 test.") != std::string::npos)
        return { InChild::Passed, {}, ran.output };
    if (ok && ran.output.find("[  SKIPPED ] 1 test,") != std::string::npos)
        return { InChild::Skipped, SkipReason(ran.output, test), ran.output };
    if (ran.unprepared)
        return { InChild::Unprepared, ran.output.substr(0, ran.output.size() - 1), ran.output };
    return { InChild::Failed,
        test + " did not pass in a child" + (what.empty() ? "" : " " + what)
            + (ran.ended ? " (exit status " + std::to_string(ran.exitCode) + ")" : " (it did not end on its own)"),
        ran.output };
}

// A child that passed passes; one that skipped, or could not be started as this program was,
// skips the current test with its reason.
bool Passes(const InChild& ran)
{
    std::cout << ran.output << std::flush;
    if (ran.ended == InChild::Skipped)
        [&] { GTEST_SKIP() << ran.why; }();
    else if (ran.ended != InChild::Passed)
        ADD_FAILURE() << ran.why;
    return ran.ended == InChild::Passed || ran.ended == InChild::Skipped;
}

} // namespace

bool PassesInChild(const std::string& shim, const std::vector<std::string>& variables, const std::string& workingFolder)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test || shim.empty())
        return false;
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> set { "LD_PRELOAD=" + shim,
        // A sanitizer's run-time would refuse to start after the shim.
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0" };
    set.insert(set.end(), variables.begin(), variables.end());
    return Passes(RunInChild(std::string(test->test_suite_name()) + "." + test->name(), set, workingFolder,
        "with " + shim + " preloaded", nullptr));
}

namespace {

std::string Described(const std::vector<std::string>& variables)
{
    std::string what;
    for (const std::string& variable : variables)
        what += (what.empty() ? "with " : " ") + variable;
    return what;
}

} // namespace

bool OtherTestPassesInChild(const std::string& test, const std::vector<std::string>& variables)
{
    return Passes(RunInChild(test, variables, {}, Described(variables), nullptr));
}

InChild OtherTestInChild(const std::string& test, const std::vector<std::string>& variables, const char* (*prepare)())
{
    return RunInChild(test, variables, {}, Described(variables), prepare);
}

} // namespace testmain
