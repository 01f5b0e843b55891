// The main of every test program. Each run gets a private HOME, XDG folders and temp folder, removed
// when it ends, so no test (nor a program or server it starts) writes into the user's own folders
// or leaves files behind, whether it runs under ctest or directly.
//
// VORNALT_TEST_RUN_DIR names the folder of a whole test run (a program run directly is a run of
// its own): the private folders are made inside it, and what test programs share within one run
// (a minted set of certificates) goes to its "shared" folder. Under ctest, VORNALT_TEST_RUNS_DIR
// names the build tree's folder of runs and the run's own folder is "run-<pid>-<start>" of the
// ctest process the program runs under, as the fixture real_home (scripts/tests/real_home.py)
// names it: two ctest runs in one tree never share a folder. A program ctest started ends with
// that ctest, however it was stopped, so the fixture can remove the run's folder once both ended.
//
// The process started holds the folders and runs the tests in a child, the tests' process, in its
// process group (a kill of the job reaches both): a stop (Ctrl-C, SIGTERM, a closed terminal) is
// heard by the holder whatever a test does with its signals (a runner under test that takes
// SIGINT as its own cancel, a std::system() that ignores it while its command runs). On a stop
// the holder kills the tests' process, whose threads then write nothing more and start no test,
// ends every process below itself (it is their subreaper, so what a test started stays below it),
// removes the folders, whatever modes the tests left on them, and ends by that signal. As root the
// tests' process has a mount namespace of its own, so what a test mounts ends with the tests,
// however they end. A program run under a tracer that stays with the parent (a debugger's default)
// runs its tests itself, so that its breakpoints are met; its stop is heard by a thread. A tracer
// that follows a fork (strace -f, a debugger told to follow the child) traces the tests' process.
#include "TestProcesses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path MakePrivateRoot()
{
    const char* run = std::getenv("VORNALT_TEST_RUN_DIR");
    const char* temp = std::getenv("TMPDIR");
    const char* base = run && *run ? run : temp && *temp ? temp : P_tmpdir;
    std::error_code ignored;
    fs::create_directories(base, ignored);
    std::string pattern = std::string(base) + "/t-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror(("test main: cannot make " + pattern).c_str());
        std::exit(2);
    }
    return pattern;
}

// "<pid>-<start time>" of the nearest ancestor process named ctest, empty when there is none (the
// start time tells a ctest apart from a later process given the same number).
std::string CtestRun()
{
    for (long pid = getppid(); pid > 1;) {
        const std::string text = testmain::ProcText(pid_t(pid), "stat");
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return {};
        std::istringstream rest(text.substr(close + 1));
        std::vector<std::string> fields; // from the state on: the parent second, the start time 20th
        for (std::string field; rest >> field;)
            fields.push_back(field);
        if (fields.size() < 20)
            return {};
        if (text.compare(open + 1, close - open - 1, "ctest") == 0)
            return std::to_string(pid) + "-" + fields[19];
        pid = std::stol(fields[1]);
    }
    return {};
}

// SIGTERM (which ends the program, and the servers its tests tied to it) when the ctest that
// started it ends: a ctest stopped with SIGTERM or SIGKILL ends without a word to its tests.
void EndWithCtest(const std::string& run)
{
    const pid_t ctest = pid_t(std::stol(run.substr(0, run.find('-'))));
    if (getppid() != ctest)
        return;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != ctest)
        std::exit(2); // ended before the tie was made
}

void Redirect(const fs::path& root)
{
    struct Folder {
        const char* variable;
        const char* below;
    };
    static const Folder folders[] = {
        { "HOME", "home" },
        { "XDG_CONFIG_HOME", "home/.config" },
        { "XDG_DATA_HOME", "home/.local/share" },
        { "XDG_STATE_HOME", "home/.local/state" },
        { "XDG_CACHE_HOME", "home/.cache" },
        { "XDG_RUNTIME_DIR", "runtime" },
        { "TMPDIR", "tmp" },
    };
    for (const Folder& folder : folders) {
        fs::path path = root / folder.below;
        std::error_code error;
        fs::create_directories(path, error);
        if (error) {
            std::fprintf(stderr, "test main: cannot make %s: %s\n", path.c_str(), error.message().c_str());
            std::exit(2);
        }
        setenv(folder.variable, path.c_str(), 1);
    }
    // Servers the tests start may drop to another user: they must reach their folders under the
    // temp folder, as they would under /tmp.
    using fs::perms;
    fs::permissions(root, perms::owner_all | perms::group_exec | perms::others_exec, fs::perm_options::replace);
    fs::permissions(root / "tmp", perms::all | perms::sticky_bit, fs::perm_options::replace);
    fs::permissions(root / "runtime", perms::owner_all, fs::perm_options::replace);
    // Python peers started by tests would otherwise leave __pycache__ in the checkout.
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
}

// Gives its owner the right to empty every folder from `path` down (a server's root that it keeps
// read-only: vsftpd refuses a writable one), which only root has without it. Links are not followed.
void MakeRemovable(const fs::path& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    if ((info.st_mode & S_IRWXU) != S_IRWXU && info.st_uid == geteuid())
        chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        MakeRemovable(it->path());
}

// A mount point as /proc/self/mountinfo spells it: a blank, a tab, a newline and a backslash as
// three octal digits.
std::string Unescaped(const std::string& field)
{
    std::string plain;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size()
            && std::all_of(field.begin() + long(i) + 1, field.begin() + long(i) + 4, [](char c) { return c >= '0' && c <= '7'; });
        if (octal) {
            plain += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

// The mount points of this process's namespace, in the order they were mounted, as seen from its
// root (in a chroot, those inside it).
std::vector<std::string> MountPoints()
{
    std::vector<std::string> points;
    std::istringstream table(testmain::ProcText(getpid(), "mountinfo"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, source, point;
        if (fields >> id >> parent >> device >> source >> point)
            points.push_back(Unescaped(point));
    }
    return points;
}

// As root, what the tests mount (a file system image on a loop device) lives in a mount namespace
// of the tests' own, so it goes, and its loop device with it, when the last of their processes
// ends, however that is: a stop's SIGKILL, a crash, a time-out. A plain user can mount nothing
// that outlives them. Called while the process has a single thread.
void MountsOfTheirOwn()
{
    // "/" is made private, or a mount made in the namespace would reach the machine's table through
    // a shared peer. A chroot's folder is no mount point and cannot be: there the tests keep the
    // machine's namespace (leaving one again would also leave the chroot), and the holder detaches
    // what they left mounted under its folders.
    const std::vector<std::string> points = MountPoints();
    if (std::find(points.begin(), points.end(), "/") == points.end())
        return;
    // A test may then mount what it likes in its folders (a tmpfs for speed): it goes with the tests.
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        setenv("VORNALT_TEST_MOUNTS_GO_WITH_THE_TESTS", "1", 1);
}

// Detaches whatever is still mounted under `root` in this process's namespace, the deepest first,
// so that the folder can go: mounts the tests made where they could not have a namespace of their
// own (a chroot), or made in this process itself (run under a debugger).
void DetachMountsUnder(const fs::path& root)
{
    std::error_code error;
    const std::string under = fs::weakly_canonical(root, error).string() + "/";
    if (error)
        return;
    const std::vector<std::string> points = MountPoints();
    for (auto point = points.rbegin(); point != points.rend(); ++point)
        if (point->rfind(under, 0) == 0)
            umount2(point->c_str(), MNT_DETACH);
}

// The tests' threads, or the stop's thread, may still be writing into it or removing it.
void RemoveWhole(const fs::path& root)
{
    DetachMountsUnder(root);
    std::error_code ignored;
    for (int attempt = 0; attempt < 10 && fs::exists(root, ignored); ++attempt) {
        fs::remove_all(root, ignored);
        if (fs::exists(root, ignored))
            MakeRemovable(root);
    }
}

// The signals that stop a run, those of them the program was not started ignoring (a background
// job's SIGINT stays ignored).
sigset_t Stops()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaddset(&stops, signal);
    }
    return stops;
}

bool Traced()
{
    std::istringstream status(testmain::ProcText(getpid(), "status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    return false;
}

// Ends every process below this one, waits for them, and removes `root`: what the tests started
// (a server held stopped too, a program that writes its closing log into HOME as it ends) ends
// before its folders go, or it makes them again (D592, D740).
void EndAndRemove(const fs::path& root)
{
    testmain::EndEverythingBelow(getpid(), std::chrono::seconds(10));
    RemoveWhole(root);
}

// Ends this process by `signal`, as the run ended (its exit status tells it), with no core of its
// own in place of the one the tests' process may have left.
[[noreturn]] void EndBy(int signal)
{
    prctl(PR_SET_DUMPABLE, 0);
    const rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

// Run in-process (under a tracer): the stop's signal, passed by its handler to the thread that
// removes the folders.
int g_stopPipe[2] = { -1, -1 };
pid_t g_program = 0;
volatile sig_atomic_t g_stopHeard = 0;

extern "C" void HearStop(int signal)
{
    // A child forked without an exec ends by the signal as it always did.
    if (getpid() != g_program) {
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    const int saved = errno;
    g_stopHeard = 1;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (write(g_stopPipe[1], &number, 1) < 0) { }
    errno = saved;
}

// In-process, on a stop: `root` is removed once what the tests started has ended, then the program
// ends by that signal. The tests' own threads run on meanwhile.
void RemoveRootOnStop(const fs::path& root, const sigset_t& stops)
{
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0)
        return;
    g_program = getpid();
    std::thread([root] {
        unsigned char number = 0;
        while (read(g_stopPipe[0], &number, 1) < 0 && errno == EINTR) {
        }
        if (number == 0)
            return;
        // A test may still start a process meanwhile: then again.
        for (int round = 0; round < 3; ++round) {
            EndAndRemove(root);
            if (testmain::Children(getpid()).empty())
                break;
        }
        EndBy(number);
    }).detach();
    struct sigaction stop {};
    stop.sa_handler = HearStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        if (sigismember(&stops, signal))
            sigaction(signal, &stop, nullptr);
}

// In the process started: starts the tests' process (returns true in it) and holds `root` until the
// run ends, then ends as that process ended, or by the stop that ended it. `stops` are blocked on
// entry; `mask` is the mask before. Under a tracer (`traced`) the tests run in the child only where
// the tracer traces it too (strace -f, a debugger that follows the child); otherwise the child
// ends at once, or is ended when it says nothing within a second (a debugger that holds it
// stopped), and this returns false in the process started, which then runs the tests itself.
bool Supervise(const fs::path& root, sigset_t stops, const sigset_t& mask, bool traced)
{
    int answer[2] = { -1, -1 };
    if (traced && pipe2(answer, O_CLOEXEC) != 0)
        return false;
    // What a test started stays below this process once its parent has ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t supervisor = getpid();
    struct sigaction before {};
    sigset_t heard = stops;
    sigaddset(&heard, SIGCHLD);
    // A Ctrl-\ dumps the tests' core, as it did, not the holder's.
    if (sigaction(SIGQUIT, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
        sigaddset(&heard, SIGQUIT);
    sigprocmask(SIG_BLOCK, &heard, nullptr);
    // Started with SIGCHLD ignored, the system would reap the tests' process unseen.
    ::signal(SIGCHLD, SIG_DFL);
    std::fflush(nullptr);
    const pid_t tests = fork();
    if (tests < 0) {
        std::perror("test main: cannot start the tests");
        RemoveWhole(root);
        std::exit(2);
    }
    // The tests stay in the program's process group, so what is sent to the group (a Ctrl-Z, a
    // kill of the job) reaches them and what they start as it did. A stop they hear themselves
    // (a runner under test may take SIGINT as its own cancel) changes nothing: the holder kills
    // them before anything goes.
    if (tests == 0) {
        // First, as the holder waits for it.
        if (traced) {
            const char followed = Traced() ? 1 : 0;
            close(answer[0]);
            if (write(answer[1], &followed, 1) < 0) { }
            close(answer[1]);
            if (!followed)
                std::_Exit(0);
        }
        // Ends with the holder however it ends, killed too.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != supervisor)
            std::_Exit(2);
        MountsOfTheirOwn();
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        return true;
    }
    if (traced) {
        close(answer[1]);
        char followed = 0;
        pollfd waiting { answer[0], POLLIN, 0 };
        const bool answered = poll(&waiting, 1, 1000) == 1 && read(answer[0], &followed, 1) == 1;
        close(answer[0]);
        if (!answered || !followed) {
            if (!answered)
                kill(tests, SIGKILL);
            while (waitpid(tests, nullptr, 0) < 0 && errno == EINTR) {
            }
            prctl(PR_SET_CHILD_SUBREAPER, 0);
            return false;
        }
        // A debugger that follows the child has left this process: a Ctrl-C is the debugger's, to
        // interrupt the tests it holds, not a stop (strace -f traces both, and it stops the run).
        if (!Traced()) {
            sigdelset(&heard, SIGINT);
            sigdelset(&stops, SIGINT);
        }
    }
    int status = 0, stop = 0;
    for (bool ended = false; !ended && !stop;) {
        const int signal = sigwaitinfo(&heard, nullptr);
        if (signal == SIGCHLD) {
            // The tests' process, or one a test started whose parent ended before it.
            int any = 0;
            for (pid_t reaped; (reaped = waitpid(-1, &any, WNOHANG)) > 0;)
                if (reaped == tests) {
                    status = any;
                    ended = true;
                }
        } else if (signal == SIGQUIT) {
            kill(tests, SIGQUIT);
        } else if (signal > 0) {
            stop = signal;
        }
    }
    if (stop) {
        // Every thread of it at once: no test goes on, nothing more is written.
        kill(tests, SIGKILL);
        while (waitpid(tests, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A server a test left running after the tests ended is left for the run's check to name
    // (D593), as it was when the tests ran in this process; a stop or a crash ends it here.
    if (stop || WIFSIGNALED(status))
        EndAndRemove(root);
    else
        RemoveWhole(root);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // A stop heard meanwhile tells the run's end too.
    const timespec now {};
    if (const int late = sigtimedwait(&stops, nullptr, &now); !stop && late > 0)
        stop = late;
    if (stop)
        EndBy(stop);
    if (WIFSIGNALED(status))
        EndBy(WTERMSIG(status));
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    // A test program started by a test (a second process of the same test) keeps the environment
    // that test gave it.
    if (const char* parent = std::getenv("VORNALT_TEST_HOME"); parent && *parent)
        return RUN_ALL_TESTS();
    // A stop from here on is heard once the folders are there to remove.
    const sigset_t stops = Stops();
    sigset_t mask;
    sigprocmask(SIG_BLOCK, &stops, &mask);
    if (const std::string run = CtestRun(); !run.empty()) {
        EndWithCtest(run);
        const char* runs = std::getenv("VORNALT_TEST_RUNS_DIR");
        if (runs && *runs && !std::getenv("VORNALT_TEST_RUN_DIR"))
            setenv("VORNALT_TEST_RUN_DIR", (fs::path(runs) / ("run-" + run)).c_str(), 1);
    }
    const fs::path root = MakePrivateRoot();
    Redirect(root);
    setenv("VORNALT_TEST_HOME", root.c_str(), 1);
    const char* run = std::getenv("VORNALT_TEST_RUN_DIR");
    if (!run || !*run)
        setenv("VORNALT_TEST_RUN_DIR", root.c_str(), 1);
    if (Supervise(root, stops, mask, Traced()))
        return RUN_ALL_TESTS();
    MountsOfTheirOwn();
    RemoveRootOnStop(root, stops);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    const int status = RUN_ALL_TESTS();
    // A stop heard while the tests ran ends the program by its signal, once the stop's thread has
    // removed the folders: the tests' status would tell a stopped run as passed.
    while (g_stopHeard)
        pause();
    RemoveWhole(root);
    while (g_stopHeard)
        pause();
    return status;
}
