/*
 * Finds loopback ports for tests, ties a child process to the test that forked it, and finds,
 * waits for and ends what runs below a process. TieToTest runs in the child and gives it a process
 * group of its own, which EndTied later signals from the parent before it reaps the child. The
 * process searches read /proc: ProcText fetches the raw text, ReadStat takes state, parent and
 * start time from it, and the rest builds on those. A process is known by pid and start time
 * together, since the system can give a pid out again.
 */
#include "TestProcesses.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <netinet/in.h>
#include <random>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testmain {

namespace {

// A socket bound to 127.0.0.1:port (0: one the system picks), -1 when it cannot be.
int BoundSocket(int port, int* bound)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *bound = ntohs(address.sin_port);
    return fd;
}

} // namespace

// The socket is bound but never listens, so a connection to the port is refused while no other
// program can take it. Returns 0 when no port could be bound.
int RefusedLoopbackPort()
{
    int port = 0;
    // Never closed: the port stays ours until the program ends.
    return BoundSocket(0, &port) >= 0 ? port : 0;
}

// Tries random ports outside the range the system gives to outgoing connections, so that none of
// those takes the port before the server binds it. The trial socket is closed before the return,
// so the port is free but not held.
int ServerLoopbackPort()
{
    // These values stay when the file cannot be opened. With them the choice is 16384 to 32767; a
    // range of 1024 to 60999 leaves no room below and gives 61000 to 65535.
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    // Below the system's range when there is room, else above it.
    int first = 16384, last = low - 1;
    if (last - first < 1000) {
        first = high + 1;
        last = 65535;
    }
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100 && last - first >= 1000; ++attempt) {
        int port = 0;
        const int fd = BoundSocket(std::uniform_int_distribution<int>(first, last)(pick), &port);
        if (fd >= 0) {
            close(fd);
            return port;
        }
    }
    int port = 0; // no room outside the system's range: one of it, as before
    const int fd = BoundSocket(0, &port);
    if (fd >= 0)
        close(fd);
    return fd >= 0 ? port : 0;
}

// For the child to call on itself, with the pid of the process that forked it. The new group lets
// EndTied reach the child and what it starts by one number.
void TieToTest(pid_t parent)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the signal was asked for.
    if (getppid() != parent)
        raise(SIGTERM);
}

// The word "keeper" becomes the shell's $0, so argv starts at $1 and "$@" passes each argument on
// unsplit, spaces included. The shell stays as the parent and hands a SIGTERM on to the server.
std::vector<std::string> UnderKeeper(const std::vector<std::string>& argv)
{
    std::vector<std::string> kept { "/bin/sh", "-c",
        "trap 'kill -TERM $server 2>/dev/null' TERM; \"$@\" & server=$!; wait $server", "keeper" };
    kept.insert(kept.end(), argv.begin(), argv.end());
    return kept;
}

// Returns the raw wait status, for WIFEXITED and the like, or -1 when there is no child to reap.
// The child must end on SIGTERM, as the wait for it has no time limit.
int EndTied(pid_t child)
{
    // A 0 would turn the group kill below on the caller's own group, and the -1 of a failed fork
    // would aim it at process 1.
    if (child <= 0)
        return -1;
    setpgid(child, child); // the child may not have made its group yet
    if (kill(-child, SIGTERM) != 0)
        kill(child, SIGTERM);
    // Ended but not reaped, so its number (the group's) is given to no other process meanwhile.
    siginfo_t info {};
    while (waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    // Takes whatever in the group outlived the child; only then may the child be reaped and its
    // number freed.
    kill(-child, SIGKILL);
    int status = -1;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string ProcText(pid_t pid, const char* name)
{
    std::string text;
    const int fd = open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        // A process can end between open and read; half a text is dropped, so callers see either
        // all of it or nothing.
        if (got < 0) {
            text.clear();
            break;
        }
        text.append(buffer, size_t(got));
    }
    close(fd);
    return text;
}

bool Traced()
{
    std::istringstream status(ProcText(getpid(), "status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    return false;
}

namespace {

struct Stat {
    char state = 0;
    pid_t parent = 0;
    unsigned long long start = 0;
};

bool ReadStat(pid_t pid, Stat& stat)
{
    const std::string text = ProcText(pid, "stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one: "42 (a) b) S 7" gives state S and parent 7.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    std::vector<std::string> fields; // from the state on: the parent second, the start time 20th
    while (rest >> field)
        fields.push_back(field);
    if (fields.size() < 20)
        return false;
    stat.state = fields[0][0];
    stat.parent = pid_t(std::stol(fields[1]));
    stat.start = std::stoull(fields[19]);
    return true;
}

} // namespace

// Direct children only, without those that ended and wait to be reaped.
std::vector<ProcessId> Children(pid_t pid)
{
    std::vector<ProcessId> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        Stat stat;
        if (name.find_first_not_of("0123456789") == std::string::npos && ReadStat(pid_t(std::stol(name)), stat)
            && stat.parent == pid && StillRunning(ProcessId { pid_t(std::stol(name)), stat.start }))
            found.push_back(ProcessId { pid_t(std::stol(name)), stat.start });
    }
    return found;
}

// Reads /proc once into a map from parent to child, then walks it down from pid, which is not in
// the result itself. Unlike Children, it keeps ended processes not yet reaped.
std::vector<ProcessId> Descendants(pid_t pid)
{
    std::multimap<pid_t, ProcessId> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        Stat stat;
        if (name.find_first_not_of("0123456789") == std::string::npos && ReadStat(pid_t(std::stol(name)), stat))
            children.emplace(stat.parent, ProcessId { pid_t(std::stol(name)), stat.start });
    }
    std::vector<ProcessId> found;
    std::vector<pid_t> next { pid };
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        const auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            found.push_back(it->second);
            next.push_back(it->second.pid);
        }
    }
    return found;
}

// A different start time means the pid now belongs to another process. Z and X are processes that
// have ended.
bool StillRunning(const ProcessId& process)
{
    Stat stat;
    return ReadStat(process.pid, stat) && stat.start == process.start && stat.state != 'Z' && stat.state != 'X';
}

// Waits up to 1200 times 50 ms, about a minute, and returns those that did not end; an empty
// result means all did.
std::vector<ProcessId> LeftRunning(std::vector<ProcessId> processes)
{
    for (int i = 0; i < 1200 && !processes.empty(); ++i) {
        std::erase_if(processes, [](const ProcessId& p) { return !StillRunning(p); });
        if (!processes.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return processes;
}

std::string Described(const std::vector<ProcessId>& processes)
{
    std::string text;
    for (const ProcessId& process : processes) {
        std::string command = ProcText(process.pid, "cmdline");
        // The arguments in cmdline are separated by null bytes, which would cut the text short
        // when printed as a C string.
        for (char& c : command)
            if (c == '\0')
                c = ' ';
        text += "\n  " + std::to_string(process.pid) + ": " + command;
    }
    return text;
}

// Sends SIGTERM, then SIGKILL once grace has passed, and gives up after a second grace: with 5
// seconds it returns after about 10 at the latest, even if something still runs. It reaps nothing,
// so the caller's own children are still there to wait for.
void EndEverythingBelow(pid_t pid, std::chrono::seconds grace)
{
    std::vector<ProcessId> told;
    auto deadline = std::chrono::steady_clock::now() + grace;
    bool killed = false;
    for (;;) {
        // One look at /proc: what runs below `pid` or below a process told already.
        std::multimap<pid_t, ProcessId> children;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            Stat stat;
            if (name.find_first_not_of("0123456789") == std::string::npos && ReadStat(pid_t(std::stol(name)), stat)
                && stat.state != 'Z' && stat.state != 'X')
                children.emplace(stat.parent, ProcessId { pid_t(std::stol(name)), stat.start });
        }
        // Ended ones go before the walk, so that a pid given out again is neither searched below
        // nor killed.
        std::erase_if(told, [](const ProcessId& p) { return !StillRunning(p); });
        std::vector<pid_t> next { pid };
        // When a parent ends, its children move to another parent and may no longer be below pid.
        // Starting from those told as well still finds what they fork.
        for (const ProcessId& p : told)
            next.push_back(p.pid);
        while (!next.empty()) {
            const auto [from, to] = children.equal_range(next.back());
            next.pop_back();
            for (auto it = from; it != to; ++it) {
                next.push_back(it->second.pid);
                const ProcessId& found = it->second;
                // The walk can meet a process twice, below pid and as a start of its own, and
                // meets it again in each round; it is signalled here only the first time.
                if (std::none_of(told.begin(), told.end(),
                        [&](const ProcessId& p) { return p.pid == found.pid && p.start == found.start; })) {
                    told.push_back(found);
                    // One first seen after the deadline gets SIGKILL at once, with no grace of its
                    // own.
                    kill(found.pid, killed ? SIGKILL : SIGTERM);
                    kill(found.pid, SIGCONT); // one held stopped hears its SIGTERM only once it runs
                }
            }
        }
        if (told.empty())
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            if (killed)
                return;
            killed = true;
            for (const ProcessId& p : told)
                kill(p.pid, SIGKILL);
            deadline = std::chrono::steady_clock::now() + grace;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace testmain
