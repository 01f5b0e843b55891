#pragma once
// What tests need to start servers and peers of their own on a busy machine (D590, D592): ports no
// other program takes in between, and processes that end with the test program however it ends.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testmain {

// A loopback port that refuses connections for as long as this test program runs: a socket bound
// to it is held open and never listens, so no other program gets the port meanwhile.
int RefusedLoopbackPort();

// A loopback port for a server a test starts to bind itself: free now, and outside the range the
// system hands out for port 0 and for outgoing connections, so no such bind or connection takes
// it before the server binds it. Another test may still pick it at once: a server that finds it
// taken is started again on another.
int ServerLoopbackPort();

// In a child between fork and exec (only calls that are safe there): the child leads a process
// group of its own, and gets SIGTERM when the thread that forked it ends (start children from the
// test's main thread, which lives as long as the program). `parent` is getpid() before the fork.
void TieToTest(pid_t parent);

// `argv` run by a shell that keeps the tie for it: a server that changes its user (exim drops to
// nobody) loses the signal TieToTest asked for, so the shell, tied in its place, passes SIGTERM on
// to it. The shell ends when the server does.
std::vector<std::string> UnderKeeper(const std::vector<std::string>& argv);

// Ends a child tied by TieToTest and everything of its process group (SIGTERM, then SIGKILL to
// whatever of the group is still there once the child has ended), and reaps the child; its wait
// status (-1: there was none to end).
int EndTied(pid_t child);

// The text of /proc/<pid>/<name>, empty once the process is gone (a read of one that is ending
// fails, where a stream would throw).
std::string ProcText(pid_t pid, const char* name);

// Whether a tracer (a debugger, strace) traces this process.
bool Traced();

// A process as /proc tells it: its number and start time (a number may be given again later).
struct ProcessId {
    pid_t pid = 0;
    unsigned long long start = 0;
};
// Whether the process is still there and has not ended (an ended one not yet reaped has).
bool StillRunning(const ProcessId& process);
// The processes `pid` started that are still running (not those they started in turn).
std::vector<ProcessId> Children(pid_t pid);
// Every process below `pid`: its children, theirs, and so on.
std::vector<ProcessId> Descendants(pid_t pid);
// Those of `processes` still running once they have had a minute to end (a guard against a hang,
// not a measure: each ends as soon as its signal comes).
std::vector<ProcessId> LeftRunning(std::vector<ProcessId> processes);
// "pid: command line" of each process, a line each.
std::string Described(const std::vector<ProcessId>& processes);

// Ends every process below `pid`, also one held stopped: SIGTERM and SIGCONT to each, SIGKILL to
// what is still up `grace` later, and returns once none of them runs (or, should one outlast
// SIGKILL too, after another `grace`). One whose parent ended meanwhile is still waited for, and
// so are the processes it starts.
void EndEverythingBelow(pid_t pid, std::chrono::seconds grace);

} // namespace testmain
