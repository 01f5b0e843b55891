// A test program of one test, for scripts/tests/real_home_test.py: it writes a file in its temp
// folder, starts a server tied to it that takes two seconds to end once told (and holds none of
// the test's output, which ctest would wait for), says it is ready
// (the file named by STOP_PROBE_READY) and waits to be stopped.
#include "platform/testmain/TestProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

TEST(StopProbe, WaitsToBeStopped)
{
    const char* ready = std::getenv("STOP_PROBE_READY");
    ASSERT_TRUE(ready) << "STOP_PROBE_READY names the file that says the probe is ready";
    std::ofstream(std::filesystem::temp_directory_path() / "written") << "kept";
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
    std::this_thread::sleep_for(std::chrono::minutes(10));
    testmain::EndTied(server);
    FAIL() << "not stopped within ten minutes";
}
