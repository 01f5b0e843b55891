#pragma once
// Shared helpers of the transport tests: a log that keeps its texts, progress events that answer
// abort, and peer processes started once per test process and stopped when it exits.

#include "components/foundation/LogBase.h"
#include "components/foundation/ProgressEvent.h"
#include "platform/testmain/TestProcesses.h"

#include <atomic>
#include <string>
#include <vector>

class CapturingLog : public LogBase {
public:
    bool LogError(const char* text) override { return Add("error", text); }
    bool LogInfo(const char* text) override { return Add("info", text); }
    bool LogData(const char* tag, const char* text) override { return Add(tag, text); }
    bool LogDataInt(const char* tag, int value) override { return Add(tag, std::to_string(value).c_str()); }
    bool LogDataHex(const char* tag, std::uint32_t value) override { return Add(tag, std::to_string(value).c_str()); }

    bool HasError(const std::string& text) const { return Has("error", text); }
    bool HasInfo(const std::string& text) const { return Has("info", text); }
    bool Has(const std::string& tag, const std::string& text) const
    {
        for (const auto& e : entries)
            if (e.first == tag && e.second == text)
                return true;
        return false;
    }
    bool HasTag(const std::string& tag) const
    {
        for (const auto& e : entries)
            if (e.first == tag)
                return true;
        return false;
    }
    std::string Text() const
    {
        std::string all;
        for (const auto& e : entries)
            all += e.first + ": " + e.second + "\n";
        return all;
    }
    std::vector<std::pair<std::string, std::string>> entries;

private:
    bool Add(const char* tag, const char* text)
    {
        entries.emplace_back(tag ? tag : "", text ? text : "");
        return true;
    }
};

// Answers abort to every heartbeat once armed; counts what it was asked.
class AbortingEvent : public ProgressEvent {
public:
    void OnHeartbeat(int, bool* abort) override
    {
        ++heartbeats;
        *abort = abortOnHeartbeat.load();
    }
    void OnAbortCheck(bool* abort) override
    {
        ++abortChecks;
        if (abortOnHeartbeat.load())
            *abort = true;
    }
    void OnSendRate(std::uint32_t bytes, std::uint32_t) override { sendRates.push_back(bytes); }
    void OnReceiveRate(std::uint32_t bytes, std::uint32_t) override { receiveRates.push_back(bytes); }

    std::atomic<bool> abortOnHeartbeat { true };
    std::atomic<int> heartbeats { 0 };
    std::atomic<int> abortChecks { 0 };
    std::vector<std::uint32_t> sendRates, receiveRates;
};

// A helper program that binds its own port, prints "port N" (openssl s_server: "ACCEPT host:N") and
// runs until its stdin closes. It ends with this object or with the test program, whatever it
// started with it (testmain::TieToTest).
class PeerProcess {
public:
    // Starts the program (argv[0] is the executable, looked up on PATH) once; false when it did
    // not report a port.
    bool Start(const std::vector<std::string>& argv);
    void Stop();
    // Closes the peer's input, waits for the peer to end as it does then, and stops it: its exit
    // status, -1 when it did not end on its own within a minute.
    int EndByItsInput();
    ~PeerProcess() { Stop(); }
    int Port() const { return m_port; }
    int Pid() const { return m_pid; }
    // Further lines the peer printed after its port line, read up to the first empty line.
    std::string ReadLine();

private:
    int m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_port = 0;
};

// The scripted peer of scripted_peer.py, started on first use in this process.
int ScriptedPeerPort();

// A shim that holds the thread for STALL_AFTER_QUEUE_MS each time it has read the unsent queue of
// a socket set to reset (SO_LINGER 0): a stopping thread held up on a busy machine between
// reading what left and the reset. As the hold begins it makes the file STALL_MARK, when that is
// set. It keeps to the program it is preloaded into, not the servers that program starts.
inline constexpr char kStallShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
int ioctl(int fd, unsigned long request, ...) {
    va_list a;
    va_start(a, request);
    void* argument = va_arg(a, void*);
    va_end(a);
    int (*real)(int, unsigned long, void*) = (int (*)(int, unsigned long, void*))dlsym(RTLD_NEXT, "ioctl");
    int result = real(fd, request, argument);
    const char* ms = getenv("STALL_AFTER_QUEUE_MS");
    struct linger l;
    socklen_t n = sizeof l;
    if (request == SIOCOUTQNSD && ms && getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &n) == 0 && l.l_onoff
        && l.l_linger == 0) {
        const char* mark = getenv("STALL_MARK");
        if (mark) {
            int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (made >= 0)
                close(made);
        }
        long v = atol(ms);
        struct timespec t = { v / 1000, (v % 1000) * 1000000L };
        nanosleep(&t, 0);
    }
    return result;
}
)";

using testmain::RefusedLoopbackPort;
using testmain::ServerLoopbackPort;
