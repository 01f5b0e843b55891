#include "ChildRuns.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testmain {

namespace fs = std::filesystem;

namespace {

struct Ran {
    bool ended = false; // it ran and ended on its own
    int exitCode = -1;
    std::string output; // its standard output and error together
};

// Runs `argv` with `envp` (nullptr: this program's) in `workingFolder` (empty: this one's) and
// waits for it; no shell reads the arguments.
Ran Run(const std::vector<std::string>& argv, char* const* envp, const std::string& workingFolder)
{
    Ran ran;
    std::string outputPath = (fs::temp_directory_path() / "vornalt-child-XXXXXX").string();
    const int output = ::mkstemp(outputPath.data());
    if (output < 0) {
        ran.output = std::string("no file for its output: ") + std::strerror(errno);
        return ran;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output);
    int status = 0;
    if (spawned == 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    std::ifstream in(outputPath, std::ios::binary);
    ran.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code error;
    fs::remove(outputPath, error);
    if (spawned != 0) {
        ran.output = argv[0] + " did not start: " + std::strerror(spawned);
        return ran;
    }
    ran.ended = WIFEXITED(status);
    ran.exitCode = ran.ended ? WEXITSTATUS(status) : -1;
    return ran;
}

} // namespace

std::string BuildShim(const std::string& folder, const std::string& name, const std::string& source)
{
    const std::string code = folder + "/" + name + ".c";
    const std::string shim = folder + "/" + name + ".so";
    std::ofstream(code) << source;
    const Ran built = Run({ "/usr/bin/cc", "-shared", "-fPIC", "-o", shim, code, "-ldl" }, nullptr, {});
    if (!built.ended || built.exitCode != 0) {
        ADD_FAILURE() << "the shim was not built: " << built.output;
        return {};
    }
    return shim;
}

namespace {

// Runs `test` (Suite.Name) in a child of this test program with `set` ("NAME=value") in place of
// what this program has; true when it ran that one test and it passed. `what` names the child's
// setting in the failure.
bool RunsAndPasses(const std::string& test, const std::vector<std::string>& set, const std::string& workingFolder,
    const std::string& what)
{
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    // A shard of a sharded run would run no test at all and pass.
    std::vector<std::string> dropped { "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=" };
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
    const Ran ran = Run({ self, "--gtest_filter=" + test }, envp.data(), workingFolder);
    std::cout << ran.output << std::flush;
    if (ran.ended && ran.exitCode == 0 && ran.output.find("[  PASSED  ] 1 test.") != std::string::npos)
        return true;
    ADD_FAILURE() << test << " did not pass in a child " << what
                  << (ran.ended ? " (exit status " + std::to_string(ran.exitCode) + ")" : " (it did not end on its own)");
    return false;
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
    return RunsAndPasses(std::string(test->test_suite_name()) + "." + test->name(), set, workingFolder,
        "with " + shim + " preloaded");
}

bool OtherTestPassesInChild(const std::string& test, const std::vector<std::string>& variables)
{
    std::string what = "with";
    for (const std::string& variable : variables)
        what += " " + variable;
    return RunsAndPasses(test, variables, {}, what);
}

} // namespace testmain
