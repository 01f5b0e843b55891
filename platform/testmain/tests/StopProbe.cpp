// A test program of one test, for scripts/tests/real_home_test.py: it writes a file in its temp
// folder, starts a server tied to it that takes two seconds to end once told (and holds none of
// the test's output, which ctest would wait for), says it is ready
// (the file named by STOP_PROBE_READY: its own number, then those of what it started) and waits
// to be stopped. STOP_PROBE_END says what else it does:
//   gone    writes many files, and ends, passing, as soon as the first of them is gone: a test
//           that ends while its stop is still removing the folders;
//   held    holds its server stopped (SIGSTOP), as a test holds its X server, started as that
//           one is, in the program's process group (one stopped in a group of its own would be
//           ended by the kernel as that group is orphaned);
//   writes  also starts a program in the program's process group, untied, as a test runs the
//           program: a Ctrl-C interrupts it too, and a second later it writes its closing log
//           into HOME;
//   thread  keeps writing into HOME from a thread of its own, making its folders again;
//   lister  lists many folders over and over from a thread of its own with a listing that throws,
//           so one that meets a folder the stop removed ends the program by SIGABRT;
//   handler takes SIGINT and SIGTERM itself, as a runner under test does, and ends, passing, once
//           it has one;
//   system  waits in std::system() (its `sleep` the last number it names), which ignores SIGINT
//           in the whole program while its command runs, and ends, passing, when it returns;
//   mount   mounts a file system image of its own on a loop device in its temp folder and holds
//           a file open there, as a test that needs a file system of its own does (where the tests
//           have no mount namespace of their own, or no loop device can be had, its ready file
//           says "skip" and why).
#include "platform/testmain/TestMounts.h"
#include "platform/testmain/TestProcesses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> g_taken { 0 };

extern "C" void Take(int signal) { g_taken = signal; }

// Whole or not at all: the script reads the file as soon as it is there.
void SayReady(const std::string& ready, const std::string& said)
{
    std::ofstream(ready + ".part") << said << "\n";
    std::rename((ready + ".part").c_str(), ready.c_str());
}

} // namespace

TEST(StopProbe, WaitsToBeStopped)
{
    const char* ready = std::getenv("STOP_PROBE_READY");
    ASSERT_TRUE(ready) << "STOP_PROBE_READY names the file that says the probe is ready";
    const std::filesystem::path written = std::filesystem::temp_directory_path() / "written";
    std::ofstream(written) << "kept";
    const char* end = std::getenv("STOP_PROBE_END");
    if (end && std::string(end) == "mount") {
        const std::filesystem::path image = std::filesystem::temp_directory_path() / "image",
                                    at = std::filesystem::temp_directory_path() / "mounted";
        std::filesystem::create_directory(at);
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 4 << 20);
        const std::string command = "PATH=\"$PATH:/usr/sbin:/sbin\"; mkfs.ext4 -q -F '" + image.string()
            + "' && mount -o loop '" + image.string() + "' '" + at.string() + "'";
        std::string why = testmain::WhyTestsCannotMount();
        if (why.empty() && std::system(command.c_str()) != 0)
            why = "no loop device could be mounted";
        if (!why.empty()) {
            SayReady(ready, "skip: " + why);
            GTEST_SKIP() << why;
        }
        std::ofstream(at / "inside") << "kept";
        static const int held = open((at / "inside").c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
    }
    const bool endsWhenGone = end && std::string(end) == "gone";
    const std::filesystem::path many = std::filesystem::temp_directory_path() / "many";
    constexpr int kMany = 20000;
    if (endsWhenGone) {
        std::filesystem::create_directory(many);
        for (int i = 0; i < kMany; ++i)
            std::ofstream(many / std::to_string(i)) << i;
    }
    const std::string serving = (std::filesystem::temp_directory_path() / "serving").string();
    const pid_t parent = getpid();
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    const bool held = end && std::string(end) == "held";
    if (server == 0) {
        if (held) {
            // As a test starts its X server: tied, in the program's process group.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
        } else {
            testmain::TieToTest(parent);
        }
        // Nothing ctest waits for: it holds none of the test's output.
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            dup2(null, fd);
        execl("/usr/bin/python3", "python3", "-c",
            "import signal, sys, time\n"
            "signal.signal(signal.SIGTERM, lambda *_: (time.sleep(2), sys.exit(0)))\n"
            "open(sys.argv[1], 'w').close()\n"
            "time.sleep(600)\n",
            serving.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string started = std::to_string(server);
    if (held) {
        // Once it serves, as a test stops its X server.
        while (!std::filesystem::exists(serving) && waitpid(server, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(serving)) << "the server ended before it served";
        ASSERT_EQ(kill(server, SIGSTOP), 0);
    }
    if (end && std::string(end) == "writes") {
        const std::filesystem::path listening = std::filesystem::temp_directory_path() / "listening";
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd)
                dup2(null, fd);
            execl("/usr/bin/python3", "python3", "-c",
                "import os, signal, sys, time\n"
                "def closing(*_):\n"
                "    time.sleep(1)\n"
                "    log = os.path.join(os.environ['HOME'], '.local', 'state', 'probe')\n"
                "    os.makedirs(log, exist_ok=True)\n"
                "    open(os.path.join(log, 'probe.log'), 'w').write('Interrupted')\n"
                "    sys.exit(0)\n"
                "signal.signal(signal.SIGINT, closing)\n"
                "signal.signal(signal.SIGTERM, closing)\n"
                "open(sys.argv[1], 'w').close()\n"
                "time.sleep(600)\n",
                listening.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        started += " " + std::to_string(program);
        while (!std::filesystem::exists(listening) && waitpid(program, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(listening)) << "the program ended before it listened for its stop";
    }
    const std::string mode = end ? end : "";
    if (mode == "thread") {
        const std::filesystem::path log = std::filesystem::path(std::getenv("HOME")) / ".local" / "state" / "probe";
        std::thread([log] {
            for (;;) {
                std::error_code ignored;
                std::filesystem::create_directories(log, ignored);
                std::ofstream(log / "probe.log", std::ios::app) << "a line\n";
            }
        }).detach();
    }
    if (mode == "lister") {
        const std::filesystem::path listed = std::filesystem::temp_directory_path() / "listed";
        for (int i = 0; i < 2000; ++i) {
            std::filesystem::create_directories(listed / std::to_string(i));
            std::ofstream(listed / std::to_string(i) / "file") << i;
        }
        std::thread([listed] {
            for (;;)
                for (const auto& folder : std::filesystem::directory_iterator(listed))
                    for (const auto& file : std::filesystem::directory_iterator(folder.path()))
                        (void)file;
        }).detach();
    }
    if (mode == "handler") {
        struct sigaction own {};
        own.sa_handler = Take;
        sigemptyset(&own.sa_mask);
        own.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(SIGINT, &own, nullptr);
        sigaction(SIGTERM, &own, nullptr);
    }
    if (mode == "system") {
        // The command says the probe is ready, so the stop lands while it runs.
        const std::string part = std::string(ready) + ".part";
        const std::string command = "printf '%s %s\\n' '" + std::to_string(getpid()) + " " + started + "' $$ > '" + part
            + "' && mv '" + part + "' '" + ready + "' && exec sleep 600";
        std::system(command.c_str());
        testmain::EndTied(server);
        return;
    }
    SayReady(ready, std::to_string(getpid()) + " " + started);
    if (mode == "handler") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!g_taken && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        testmain::EndTied(server);
        ASSERT_NE(g_taken, 0) << "not stopped within ten minutes";
        return;
    }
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
