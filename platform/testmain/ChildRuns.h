#pragma once
// A test that must run with a shim preloaded (a system call made to fail, a thread held up at a
// given moment) runs again in a child of its test program: the test calls PassesInChild and
// returns, and the child, which sees the variables set, runs the test's body. A child may also run
// another test of the program under a setting of its own.

#include <string>
#include <vector>

namespace testmain {

// Builds a shared object from C `source` as `folder`/`name`.so; its path, or empty (a test failure
// added) when it did not build.
std::string BuildShim(const std::string& folder, const std::string& name, const std::string& source);

// Runs the current test again in a child of this test program, `shim` preloaded (a sanitizer's
// run-time told not to refuse it) and `variables` ("NAME=value") set, in `workingFolder` when one
// is given. The child's output is passed on; true when it ran this one test and it passed.
bool PassesInChild(const std::string& shim, const std::vector<std::string>& variables,
    const std::string& workingFolder = {});

// Runs `test` (Suite.Name) of this test program in a child with `variables` ("NAME=value") set, as
// under another setting of the machine (a TMPDIR of another length). The child's output is passed
// on; true when it ran that one test and it passed.
bool OtherTestPassesInChild(const std::string& test, const std::vector<std::string>& variables);

} // namespace testmain
