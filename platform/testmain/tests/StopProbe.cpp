// A test program of one test, for scripts/tests/real_home_test.py: it writes a file in its temp
// folder, starts a server tied to it that takes two seconds to end once told (and holds none of
// the test's output, which ctest would wait for), says it is ready
// (the file named by STOP_PROBE_READY) and waits to be stopped. With STOP_PROBE_END=gone it also
// writes many files, and ends, passing, as soon as the first of them is gone: a test that ends
// while its stop is still removing the folders.
#include "platform/testmain/TestProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

TEST(StopProbe, WaitsToBeStopped)
{
    const char* ready = std::getenv("STOP_PROBE_READY");
    ASSERT_TRUE(ready) << "STOP_PROBE_READY names the file that says the probe is ready";
    const std::filesystem::path written = std::filesystem::temp_directory_path() / "written";
    std::ofstream(written) << "kept";
    const char* end = std::getenv("STOP_PROBE_END");
    const bool endsWhenGone = end && std::string(end) == "gone";
    const std::filesystem::path many = std::filesystem::temp_directory_path() / "many";
    constexpr int kMany = 20000;
    if (endsWhenGone) {
        std::filesystem::create_directory(many);
        for (int i = 0; i < kMany; ++i)
            std::ofstream(many / std::to_string(i)) << i;
    }
    const pid_t parent = getpid();
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        testmain::TieToTest(parent);
        // Nothing ctest waits for: it holds none of the test's output.
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            dup2(null, fd);
        execl("/usr/bin/python3", "python3", "-c",
            "import signal, sys, time\n"
            "signal.signal(signal.SIGTERM, lambda *_: (time.sleep(2), sys.exit(0)))\n"
            "time.sleep(600)\n",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    {
        std::ofstream out(std::string(ready) + ".part");
        out << getpid() << " " << server << "\n";
    }
    std::rename((std::string(ready) + ".part").c_str(), ready);
    if (endsWhenGone) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        auto whole = [&] {
            std::error_code ec;
            std::filesystem::directory_iterator at(many, ec), none;
            return !ec && std::distance(at, none) == kMany;
        };
        while (whole() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(whole()) << "not stopped within ten minutes";
        return;
    }
    std::this_thread::sleep_for(std::chrono::minutes(10));
    testmain::EndTied(server);
    FAIL() << "not stopped within ten minutes";
}
