// The main of every test program. Each run gets a private HOME, XDG folders and temp folder, removed
// when it ends, so no test (nor a program or server it starts) writes into the user's own folders
// or leaves files behind, whether it runs under ctest or directly.
//
// VORNALT_TEST_RUN_DIR names the folder of a whole test run (a program run directly is a run of
// its own): the private folders are made inside it, and what test programs share within one run
// (a minted set of certificates) goes to its "shared" folder. Under ctest, VORNALT_TEST_RUNS names
// the build tree's runs, each user's in a folder of their own, "<TMPDIR>/<runs>-<uid>", and the
// run's own folder there is "run-<pid>-<start>" of the ctest process the program runs under, as
// the fixture real_home (scripts/tests/real_home.py) names it: two ctest runs in one tree never
// share a folder. A program ctest started ends with that ctest, however it was stopped, so the
// fixture can remove the run's folder once both ended.
//
// The process started holds the folders and runs the tests in a child, the tests' process, in its
// process group (a kill of the job reaches both): a stop (Ctrl-C, SIGTERM, a closed terminal) is
// heard by the holder whatever a test does with its signals (a runner under test that takes
// SIGINT as its own cancel, a std::system() that ignores it while its command runs). On a stop
// the holder kills the tests' process, whose threads then write nothing more and start no test,
// ends every process below itself (it is their subreaper, so what a test started stays below it),
// removes the folders, whatever modes the tests left on them, and ends by that signal. The holder
// makes its folder in a folder it holds open and removes it through that, following no link and
// entering no other file system. As root the tests' process takes a private mount namespace of
// its own, so what a test mounts ends with the tests however they end, and never shows in the
// machine's table; where it can have none, or one would rename the program's own file (a chroot
// whose root is a mount point), it keeps the machine's and the tests that mount skip (TestMounts.h).
// It is never started anew: it runs under whatever the program was started through (valgrind, its
// loader with a library preloaded) and reads the arguments once. A program run under a tracer that
// stays with the parent (a debugger's default) runs its tests itself, so that its breakpoints are
// met; its stop is heard by a thread. A tracer that follows a fork (strace -f, a debugger told to
// follow the child) traces the tests' process.
#include "TestProcesses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A test program's own folder, held by a handle on the folder it lies in, so that it is removed
// there whatever becomes of the path meanwhile.
struct HeldFolder {
    fs::path path;
    int parent = -1;
    std::string name;
};

// Says why no test runs in `folder`, and exits 2.
[[noreturn]] void NoTestRunsIn(const std::string& folder, const std::string& why)
{
    std::fprintf(stderr, "test main: no test runs in %s: %s\n", folder.c_str(), why.c_str());
    std::exit(2);
}

// The names in `path` between its slashes, in order.
std::vector<std::string> PartsOf(const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Why the folder `value` (of `variable`) is refused, empty when it is not: only a path from / with
// no "." or ".." names the same folder to real_home.py and here (a relative one names one below
// wherever each runs, a ".." after a link the folder the link's target lies in to the system and
// the link's own to a reader of the words).
std::string WhyNotFromRoot(const char* variable, const std::string& value)
{
    const std::vector<std::string> parts = PartsOf(value);
    if (value.rfind('/', 0) == 0 && std::find_if(parts.begin(), parts.end(), [](const std::string& part) {
            return part == "." || part == "..";
        }) == parts.end())
        return {};
    return std::string(variable) + " " + value + " is not an absolute path without . or ..";
}

// Why the temp folder `base` (TMPDIR's value, or the system's) is refused, empty where it is not:
// one not there is not made, as the fixture real_home makes none (a profile may name a folder that
// an emptied /tmp no longer holds), and nothing is left behind in its place.
std::string WhyTempFolderNotThere(const std::string& base)
{
    struct stat found {};
    if (stat(base.c_str(), &found) == 0)
        return {};
    const int error = errno;
    const char* temp = std::getenv("TMPDIR");
    return (temp && *temp ? "TMPDIR " : "the system's temp folder ") + base + " cannot be reached: " + std::strerror(error);
}

// A handle on `folder` (from /, no "." or ".."), reached a folder at a time through a handle on the
// one before, so what is checked is what is used: each folder on the way and it is root's or this
// user's, and one that group or others may write is sticky; a link on the way is followed only
// when it is root's or this user's (another user's, made in a sticky folder, would lead wherever
// they like) and where it leads is held to the same rule, as real_home.py holds a runs folder.
// What is missing is made there, 0755 whatever the umask (servers that drop to another user reach
// inside). Otherwise it says why and exits 2, having made nothing where another may change it.
int HeldFolderOnlyOurs(const std::string& folder)
{
    constexpr int onTheWay = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const uid_t me = geteuid();
    std::vector<std::string> left = PartsOf(folder); // the next one last
    std::reverse(left.begin(), left.end());
    std::string shown = "/";
    int at = open("/", onTheWay), links = 0;
    for (;;) {
        struct stat found {};
        if (at < 0 || fstat(at, &found) != 0)
            NoTestRunsIn(folder, shown + ": " + std::strerror(errno));
        if (found.st_uid != 0 && found.st_uid != me)
            NoTestRunsIn(folder, shown + " is user " + std::to_string(found.st_uid) + "'s");
        if ((found.st_mode & (S_IWGRP | S_IWOTH)) && !(found.st_mode & S_ISVTX))
            NoTestRunsIn(folder, shown + " may be changed by others (not sticky)");
        if (left.empty())
            return at;
        const std::string part = left.back();
        left.pop_back();
        if (part == ".")
            continue;
        // ".." comes only from a link's target, and is the folder's own parent, checked as any.
        const std::string next = part == ".." ? fs::path(shown).parent_path().string() : (shown == "/" ? "" : shown) + "/" + part;
        int below = openat(at, part.c_str(), onTheWay);
        if (below < 0 && errno == ENOENT) {
            // In a folder no other user may change: what is made here stays what was made.
            if (mkdirat(at, part.c_str(), 0700) == 0) {
                below = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (below >= 0 && fchmod(below, 0755) != 0) {
                    const int error = errno;
                    close(below);
                    below = -1;
                    errno = error;
                }
            } else if (errno == EEXIST) {
                below = openat(at, part.c_str(), onTheWay);
            }
        }
        if (below < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            const int error = errno;
            struct stat link {};
            if (fstatat(at, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
                if (link.st_uid != 0 && link.st_uid != me)
                    NoTestRunsIn(folder, next + " is a link of user " + std::to_string(link.st_uid) + "'s");
                std::string target(PATH_MAX, '\0');
                const ssize_t length = readlinkat(at, part.c_str(), target.data(), target.size());
                if (length < 0 || ++links > 40)
                    NoTestRunsIn(folder, next + ": " + std::strerror(length < 0 ? errno : ELOOP));
                target.resize(size_t(length));
                const std::vector<std::string> parts = PartsOf(target);
                left.insert(left.end(), parts.rbegin(), parts.rend());
                if (target[0] == '/') {
                    close(at);
                    at = open("/", onTheWay);
                    // Not `= "/"`: GCC 12 at -O3 warns of an overlapping copy there (-Wrestrict).
                    shown.assign(1, '/');
                }
                continue;
            }
            errno = error;
        }
        if (below < 0)
            NoTestRunsIn(folder, next + ": " + std::strerror(errno));
        close(at);
        at = below;
        shown = next;
    }
}

// A fresh name for a folder: `prefix` and six random letters.
std::string FreshName(const char* prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
        return {};
    std::string name = prefix;
    for (const unsigned char byte : random)
        name += letters[byte % (sizeof letters - 1)];
    return name;
}

HeldFolder MakePrivateRoot()
{
    const char* run = std::getenv("VORNALT_TEST_RUN_DIR");
    const char* temp = std::getenv("TMPDIR");
    const bool given = run && *run;
    const std::string base = given ? run : temp && *temp ? temp : P_tmpdir;
    if (const std::string why = WhyNotFromRoot(given ? "VORNALT_TEST_RUN_DIR" : "TMPDIR", base); !why.empty())
        NoTestRunsIn(base, why);
    if (const std::string why = given ? std::string() : WhyTempFolderNotThere(base); !why.empty())
        NoTestRunsIn(base, why);
    HeldFolder root;
    root.parent = HeldFolderOnlyOurs(base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        root.name = FreshName("t-");
        if (root.name.empty())
            continue;
        if (mkdirat(root.parent, root.name.c_str(), 0700) == 0) {
            root.path = fs::path(base) / root.name;
            return root;
        }
        if (errno != EEXIST)
            break;
    }
    std::perror(("test main: cannot make a folder in " + base).c_str());
    std::exit(2);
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

// Makes the folders of the tests in `root` through handles, from the one on the folder it lies in,
// and points the variables there.
void Redirect(const HeldFolder& root)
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
    constexpr int held = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const auto cannot = [](const fs::path& path) {
        std::fprintf(stderr, "test main: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(2);
    };
    const int top = openat(root.parent, root.name.c_str(), held);
    if (top < 0)
        cannot(root.path);
    for (const Folder& folder : folders) {
        const fs::path path = root.path / folder.below;
        int at = top;
        for (const std::string& part : PartsOf(folder.below)) {
            if (mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST)
                cannot(path);
            const int below = openat(at, part.c_str(), held);
            if (below < 0)
                cannot(path);
            if (at != top)
                close(at);
            at = below;
        }
        // Servers the tests start may drop to another user: they must reach their folders under
        // the temp folder, as they would under /tmp.
        const std::string below = folder.below;
        if ((below == "tmp" && fchmod(at, 01777) != 0) || (below == "runtime" && fchmod(at, 0700) != 0))
            cannot(path);
        close(at);
        setenv(folder.variable, path.c_str(), 1);
    }
    if (fchmod(top, 0711) != 0)
        cannot(root.path);
    close(top);
    // Python peers started by tests would otherwise leave __pycache__ in the checkout.
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
}

// The mount a file open as `fd` lies on (/proc tells a bind mount of the same file system apart
// too); -1 when it cannot be told.
long MountOf(int fd)
{
    const std::string info = testmain::ProcText(getpid(), ("fdinfo/" + std::to_string(fd)).c_str());
    const size_t at = info.find("\nmnt_id:");
    return at == std::string::npos ? -1 : std::atol(info.c_str() + at + 8);
}

// How deep the remover goes holding a handle on each folder on the way: a folder deeper still is
// moved up into the folder being removed, under a fresh name, and taken down from there in a later
// round, so a tree thousands deep (another user's, in the tests' temp folder) takes no more handles
// than this. real_home.py's remover holds to the same.
constexpr int kDeepest = 64;

struct Removal {
    long mount = -1; // the one file system it works in
    int top = -1; // the folder being removed, once open
    bool moved = false; // in this round
};

// Removes `name` from the folder open as `parent` (`depth` folders below the one being removed)
// through folder handles: no link is followed at any depth (a link goes, not what it leads to) and
// no other file system on the way is entered (one met is left whole, and so the folders above it).
// A folder its owner may not write or search (a server's root kept read-only) is given its owner's
// rights first, which only root has without.
void RemoveIn(int parent, const std::string& name, Removal& removal, int depth = 0)
{
    const int handle = openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return;
    struct stat info {};
    if (fstat(handle, &info) != 0 || !S_ISDIR(info.st_mode)) {
        close(handle);
        unlinkat(parent, name.c_str(), 0);
        return;
    }
    if (MountOf(handle) != removal.mount) {
        close(handle);
        return;
    }
    // Before a move too: a folder moved to another parent is written (its "..").
    if ((info.st_mode & S_IRWXU) != S_IRWXU && info.st_uid == geteuid())
        chmod(("/proc/self/fd/" + std::to_string(handle)).c_str(), (info.st_mode & 07777) | S_IRWXU);
    if (depth == kDeepest) {
        close(handle);
        // Into the same file system, held on both sides: nothing is copied, and no name on the way
        // is looked up again.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string fresh = FreshName("deep-");
            if (!fresh.empty() && renameat(parent, name.c_str(), removal.top, fresh.c_str()) == 0) {
                removal.moved = true;
                return;
            }
            if (!fresh.empty() && errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR)
                return;
        }
        return;
    }
    const int folder = openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(handle);
    if (DIR* listing = folder >= 0 ? fdopendir(folder) : nullptr) {
        if (depth == 0)
            removal.top = folder;
        // What a round moved up is taken down in the next.
        do {
            if (depth == 0)
                removal.moved = false;
            rewinddir(listing);
            std::vector<std::string> names;
            for (const dirent* entry; (entry = readdir(listing)) != nullptr;)
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            for (const std::string& inside : names)
                RemoveIn(folder, inside, removal, depth + 1);
        } while (depth == 0 && removal.moved);
        closedir(listing);
    } else if (folder >= 0) {
        close(folder);
    }
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The tests' threads, or the stop's thread, may still be writing into it or removing it.
void RemoveWhole(const HeldFolder& root)
{
    Removal removal;
    removal.mount = MountOf(root.parent);
    struct stat info {};
    for (int attempt = 0; attempt < 10 && fstatat(root.parent, root.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0; ++attempt)
        RemoveIn(root.parent, root.name, removal);
}

// Whether the root is a mount point: a chroot's folder is none.
bool RootIsAMountPoint()
{
    std::istringstream table(testmain::ProcText(getpid(), "mountinfo"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, source, point;
        if (fields >> id >> parent >> device >> source >> point && point == "/")
            return true;
    }
    return false;
}

// Tells the tests whether they may mount (testmain::WhyTestsCannotMount): `why` empty, they may.
void SayWhetherTheyMayMount(const std::string& why)
{
    if (why.empty()) {
        setenv("VORNALT_TEST_MOUNTS_GO_WITH_THE_TESTS", "1", 1);
        unsetenv("VORNALT_TEST_NO_MOUNTS");
    } else {
        unsetenv("VORNALT_TEST_MOUNTS_GO_WITH_THE_TESTS");
        setenv("VORNALT_TEST_NO_MOUNTS", why.c_str(), 1);
    }
}

// Whether a mount namespace of their own would rename the program's file: in a chroot whose `/`
// is a mount point (a root bound on itself, as schroot's and sbuild's are) a process names the file
// it was started from by its path in the old namespace, outside that root, so everything that finds
// the program by /proc/self/exe, or its files beside it, would fail, and starting the program anew
// inside would lose what it was started under. Asked of a child that takes one and ends; one that
// cannot say counts as a rename. No tracer follows that child (CLONE_UNTRACED): a debugger told to
// follow the child would follow it in place of the tests.
bool ANamespaceWouldRenameTheProgram()
{
    char before[4096], after[4096];
    const ssize_t named = readlink("/proc/self/exe", before, sizeof before);
    const long probe = syscall(SYS_clone, CLONE_UNTRACED | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (probe == 0) {
        if (unshare(CLONE_NEWNS) != 0)
            _exit(0); // the tests' own unshare says why
        const ssize_t renamed = readlink("/proc/self/exe", after, sizeof after);
        _exit(renamed == named && std::memcmp(before, after, size_t(named)) == 0 ? 0 : 1);
    }
    int status = 0;
    while (probe > 0 && waitpid(pid_t(probe), &status, 0) < 0 && errno == EINTR) {
    }
    return !(named > 0 && probe > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// As root, the tests take a mount namespace of their own with / made private, so what they mount
// (a file system image on a loop device, a tmpfs) goes when the last of their processes ends,
// however that is (a stop's SIGKILL, a crash, a time-out), and never shows in the machine's table.
// Where they can have none they mount nothing. Called while the process has a single thread.
void MountsOfTheirOwn()
{
    std::string why;
    if (geteuid() != 0) {
        why = "mounting needs root";
    } else if (!RootIsAMountPoint()) {
        // Nor can it be made private: the mount that holds the chroot, out of reach, may share
        // what is mounted under it with the machine's table.
        why = "the root is no mount point (a chroot of a plain folder): the tests keep the machine's mount namespace";
    } else if (ANamespaceWouldRenameTheProgram()) {
        why = "a mount namespace would rename the program's file (a chroot whose root is a mount point): the tests keep "
              "the machine's mount namespace";
    } else if (unshare(CLONE_NEWNS) != 0) {
        why = std::string("no mount namespace of their own") + (errno == EPERM ? " (no CAP_SYS_ADMIN)" : "") + ": "
            + std::strerror(errno);
    } else if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("no private / in their mount namespace: ") + std::strerror(errno);
    }
    SayWhetherTheyMayMount(why);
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

// Ends every process below this one, waits for them, and removes `root`: what the tests started
// (a server held stopped too, a program that writes its closing log into HOME as it ends) ends
// before its folders go, or it makes them again (D592, D740).
void EndAndRemove(const HeldFolder& root)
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
void RemoveRootOnStop(const HeldFolder& root, const sigset_t& stops)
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
bool Supervise(const HeldFolder& root, sigset_t stops, const sigset_t& mask, bool traced)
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
            const char followed = testmain::Traced() ? 1 : 0;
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
        if (!testmain::Traced()) {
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
    // Listing runs no test: it needs no folder, and a list asked where no test may run still lists.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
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
        const char* runs = std::getenv("VORNALT_TEST_RUNS");
        if (runs && *runs && !std::getenv("VORNALT_TEST_RUN_DIR")) {
            // Each user's runs apart, as real_home.py names them.
            const char* temp = std::getenv("TMPDIR");
            const std::string base = temp && *temp ? temp : P_tmpdir;
            const fs::path mine = fs::path(base) / (std::string(runs) + "-" + std::to_string(geteuid()));
            if (std::string why = WhyNotFromRoot("TMPDIR", base); !why.empty() || !(why = WhyTempFolderNotThere(base)).empty())
                NoTestRunsIn(mine / ("run-" + run), why);
            setenv("VORNALT_TEST_RUN_DIR", (mine / ("run-" + run)).c_str(), 1);
        }
    }
    const HeldFolder root = MakePrivateRoot();
    Redirect(root);
    setenv("VORNALT_TEST_HOME", root.path.c_str(), 1);
    const char* run = std::getenv("VORNALT_TEST_RUN_DIR");
    if (!run || !*run)
        setenv("VORNALT_TEST_RUN_DIR", root.path.c_str(), 1);
    if (Supervise(root, stops, mask, testmain::Traced()))
        return RUN_ALL_TESTS();
    SayWhetherTheyMayMount("the tests run in the program itself (under a debugger that stays with it), "
                           "which keeps the machine's mount namespace");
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
