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

std::string BuildShim(const std::string& folder, const std::string& name, const std::string& source)
{
    const std::string code = folder + "/" + name + ".c";
    const std::string shim = folder + "/" + name + ".so";
    std::ofstream(code) << source;
    const std::string command = "/usr/bin/cc -shared -fPIC -o '" + shim + "' '" + code + "' -ldl";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "the shim was not built: " << command;
        return {};
    }
    return shim;
}

bool PassesInChild(const std::string& shim, const std::vector<std::string>& variables, const std::string& workingFolder)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test || shim.empty())
        return false;
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // A shard of a sharded run would run no test at all and pass.
    const auto dropped = [](const char* entry) {
        for (const char* name : { "LD_PRELOAD=", "ASAN_OPTIONS=", "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=" })
            if (std::strncmp(entry, name, std::strlen(name)) == 0)
                return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!dropped(*e))
            env.push_back(*e);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    env.push_back("LD_PRELOAD=" + shim);
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> envp, argv { const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr };
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // The child's output goes to a file of its own, read back to see that it ran the test.
    std::string outputPath = (fs::temp_directory_path() / "vornalt-child-XXXXXX").string();
    const int output = ::mkstemp(outputPath.data());
    if (output < 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output);
    int status = 0;
    if (spawned == 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    std::ifstream in(outputPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(outputPath, error);
    std::cout << text << std::flush;
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0
        && text.find("[  PASSED  ] 1 test.") != std::string::npos;
}

} // namespace testmain
