#pragma once
// A test that must run with a shim preloaded (a system call made to fail, a thread held up at a
// given moment) runs again in a child of its test program: the test calls PassesInChild and
// returns, and the child, which sees the variables set, runs the test's body. A child may also run
// another test of the program under a setting of its own. Every test that starts its own program
// again starts kThisProgram, or skips with WhyThisProgramCannotStartAgain().

#include <string>
#include <vector>

namespace testmain {

// This program's own file, to start it again by: the system's link to the file this process runs,
// which still leads there once a build has replaced it on disk (its path then names the new build,
// or nothing).
inline constexpr char kThisProgram[] = "/proc/self/exe";

// Why starting kThisProgram would not start this program as it was started, empty where it would:
// the file this process runs is then what the program was started through (its dynamic loader, or
// a tool such as valgrind, run by hand), which would take the program's arguments as its own.
std::string WhyThisProgramCannotStartAgain();

// Builds a shared object from C `source` as `folder`/`name`.so; its path, or empty (a test failure
// added) when it did not build.
std::string BuildShim(const std::string& folder, const std::string& name, const std::string& source);

// Runs the current test again in a child of this test program, `shim` preloaded (a sanitizer's
// run-time told not to refuse it) and `variables` ("NAME=value") set, in `workingFolder` when one
// is given. The child's output is passed on; true when it ran this one test and it passed, or when
// it skipped, or this program cannot start again: the current test then skips, saying why.
bool PassesInChild(const std::string& shim, const std::vector<std::string>& variables,
    const std::string& workingFolder = {});

// Runs `test` (Suite.Name) of this test program in a child with `variables` ("NAME=value") set, as
// under another setting of the machine (a TMPDIR of another length). The child's output is passed
// on; true as for PassesInChild.
bool OtherTestPassesInChild(const std::string& test, const std::vector<std::string>& variables);

// How a test run in a child ended, for a test that asks how.
struct InChild {
    enum Ended { Passed, Skipped, Failed, Unprepared } ended = Failed;
    std::string why; // the skip's reason, what failed, or what could not be prepared
    std::string output; // the child's
};

// Runs `test` as OtherTestPassesInChild does, `prepare` first in the child (between the fork and
// the start, so system calls alone): null, or the step it could not take, errno telling why (the
// child is then Unprepared). Adds no failure and no skip of its own, and passes no output on (a
// skip's line in it would tell ctest this test skipped).
InChild OtherTestInChild(const std::string& test, const std::vector<std::string>& variables,
    const char* (*prepare)() = nullptr);

} // namespace testmain
