/*
 * Gives the application tests their files, child processes and limits. A program run goes through
 * one path: StartProgram forks and sends the child's output to two hidden files in the working
 * folder, and WaitForProgram polls the child, ends it at a limit, then reads and removes those
 * files. Both must therefore get the same working folder, and two runs must not share one at the
 * same time. The shell helper and DeadMount build on that path, while UpdatePeer and the
 * preloading helpers lean on testmain. Changes to environment variables reach the children because
 * they inherit or are handed `environ`.
 */
#include "AppTestSupport.h"

#include "app/VornaltApp.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/TestMounts.h"
#include "platform/testmain/TestProcesses.h"
#include "platform/user/MessageBox.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <cstring>
#include <sched.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace apptest {

namespace {
// The memory a process holds (its resident pages), 0 when that cannot be read.
long long ResidentBytes(int pid)
{
    // The first two numbers of statm are the total and the resident size, both in pages, hence the
    // multiplication below: 2,560 resident pages of 4,096 bytes are 10,485,760 bytes. A process
    // that has ended gives no numbers, so it counts as 0 and stays under any ceiling.
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * ::sysconf(_SC_PAGESIZE);
}
}

void ScratchFolderTest::SetUp()
{
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string. m_root is
    // set after it succeeded and stays empty otherwise.
    std::string pattern = (fs::temp_directory_path() / "vornalt-app-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
}

int UpdatePeer::Start(const fs::path& root, const std::string& certificate, const std::string& key)
{
    // A second Start would overwrite m_pid and lose the earlier server, so that one is ended
    // first.
    Stop();
    int fds[2];
    // With O_CLOEXEC both pipe ends close in the child at exec. The copy dup2 makes on descriptor
    // 1 does not carry the flag, so the server's standard output is the one write end it keeps.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    const std::string script = std::string(VORNALT_SOURCE_DIR) + "/app/tests/update_peer.py";
    const std::string folder = root.string();
    // Taken before the fork: in the child, getpid would give the child's own id.
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        testmain::TieToTest(parent);
        dup2(fds[1], 1);
        // The certificate alone decides: when it is empty, a key passed with it is not handed on.
        if (certificate.empty())
            execlp("python3", "python3", script.c_str(), folder.c_str(), nullptr);
        else
            execlp("python3", "python3", script.c_str(), folder.c_str(), certificate.c_str(), key.c_str(), nullptr);
        // Reached when exec failed. _exit leaves the buffers and exit handlers copied from the
        // test alone; the pipe then closes and Start returns 0.
        _exit(127);
    }
    // While the test itself held a write end, the read below would never see the end of the pipe
    // if the server died without a word.
    close(fds[1]);
    std::string line;
    char c;
    // The server's first line is its port: "8123" and a newline give 8123. End of pipe, an error
    // or 16 characters also end the loop, and an empty line becomes 0, the value for a failed
    // start.
    while (line.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(fds[0]);
    return std::atoi(line.c_str());
}

void UpdatePeer::Stop()
{
    // Also called with -1, since Stop runs before a first Start and in the destructor.
    testmain::EndTied(m_pid);
    m_pid = -1;
}

void ScratchFolderTest::TearDown()
{
    // The overload with an error code does not throw, so leftovers that cannot be removed do not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

std::string ScratchFolderTest::ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that is missing or cannot be opened gives an empty string, just as an empty file
    // does.
    s << in.rdbuf();
    return s.str();
}

void ScratchFolderTest::WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> ScratchFolderTest::ReadLogLines(const fs::path& log)
{
    std::string content = ReadFile(log);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        // The last line needs its CR LF too: "one\r\ntwo" gives "one" and a test failure, and
        // "two" is not returned.
        if (end == std::string::npos) {
            ADD_FAILURE() << "log line without CR LF: " << content.substr(start);
            break;
        }
        std::string line = content.substr(start, end - start);
        start = end + 2;
        // "[MM/DD/YYYY HH:MM:SS]" is 21 characters.
        EXPECT_TRUE(line.size() >= 21 && line[0] == '[' && line[20] == ']') << line;
        // The text starts at index 21, right after the bracket at index 20. A line too short for a
        // stamp is kept whole, so a comparison shows it as it stands in the log.
        lines.push_back(line.size() >= 21 ? line.substr(21) : line);
    }
    return lines;
}

WindowedProgramStart::WindowedProgramStart() { StartWindowedProgram(); }

WindowedProgramStart::~WindowedProgramStart()
{
    platform::user::SetMessageBoxWindows(false);
}

void WriteImage(const fs::path& path, int width, int height, int format)
{
    ImageBitmap bitmap;
    // An ASSERT here leaves this function, not the calling test, which goes on unless it checks
    // for a fatal failure itself.
    ASSERT_EQ(CreateBitmap(&bitmap, width, height, 24, IMAGING_COLOR_ORDER_BGR, nullptr, 1), IMAGING_SUCCESS);
    ASSERT_EQ(FillBitmap(&bitmap, RGB(40, 120, 200)), IMAGING_SUCCESS);
    ASSERT_EQ(SaveImageFile(path.string(), &bitmap, format, 24, format == IMAGE_FORMAT_PNG ? 0 : 2), IMAGING_SUCCESS)
        << path;
}

std::pair<long, long> ImageSize(const fs::path& path)
{
    ImageBitmap bitmap;
    if (LoadImageFile(path.string(), &bitmap) != IMAGING_SUCCESS)
        return { 0, 0 };
    return { long(bitmap.width), long(bitmap.height) };
}

void WriteStackFile(const fs::path& path, const std::vector<ActionSettings>& actions)
{
    // Adopt takes over the reference the new object starts with, so the early returns of the
    // ASSERTs below release it too.
    auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
    for (const ActionSettings& settings : actions) {
        auto action = RefPtr<CAction>::Adopt(CreateActionByType(settings.typeKey));
        ASSERT_TRUE(action) << N(settings.typeKey);
        for (const auto& [name, value] : settings.properties)
            action->SetPropertyString(name, value);
        // -1 appends, which keeps the file's actions in the order given. The stack holds its own
        // reference once `action` goes out of scope.
        stack->InsertAction(action.get(), -1);
    }
    ASSERT_EQ(stack->SaveToFile(U(path)), 0);
}

const char* Described(NoRegularFile kind)
{
    return kind == NoRegularFile::Pipe ? "a named pipe" : "a link to a device that never ends";
}

void MakeNoRegularFile(NoRegularFile kind, const fs::path& path)
{
    if (kind == NoRegularFile::Pipe)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
        fs::create_symlink("/dev/zero", path);
}

bool IsStillNoRegularFile(NoRegularFile kind, const fs::path& path)
{
    // symlink_status does not follow links, so a link to a pipe does not pass for the pipe.
    if (kind == NoRegularFile::Pipe)
        return fs::is_fifo(fs::symlink_status(path));
    // The link test comes first because read_symlink throws on anything that is no link.
    return fs::is_symlink(path) && fs::read_symlink(path) == "/dev/zero";
}

const char* Described(NotAFile kind)
{
    switch (kind) {
    case NotAFile::NamedPipe: return "a named pipe";
    case NotAFile::Socket: return "a socket";
    case NotAFile::NullDevice: return "a null device";
    }
    return "";
}

std::string RefusalText(NotAFile kind)
{
    switch (kind) {
    case NotAFile::NamedPipe: return "Is a named pipe.";
    case NotAFile::Socket: return "Is a socket.";
    case NotAFile::NullDevice: return "Is a character device.";
    }
    return "";
}

namespace {
mode_t typeOf(NotAFile kind)
{
    return kind == NotAFile::NamedPipe ? S_IFIFO : kind == NotAFile::Socket ? S_IFSOCK : S_IFCHR;
}
}

std::string MakeNotAFile(NotAFile kind, const fs::path& path)
{
    // A socket's node is made as a pipe's is, without the path length a bind allows.
    if (::mknod(path.c_str(), typeOf(kind) | 0666, kind == NotAFile::NullDevice ? ::makedev(1, 3) : 0) == 0)
        return {};
    // Saved at once, as building the texts below may change errno.
    const int error = errno;
    // Lack of permission is a reason to skip for the device alone; the same error for a pipe or a
    // socket is recorded as a failure.
    if (kind == NotAFile::NullDevice && (error == EPERM || error == EACCES))
        return std::string("a device cannot be made here (") + std::strerror(error) + "): that needs root's power";
    ADD_FAILURE() << "cannot make " << Described(kind) << " at " << path << ": " << std::strerror(error);
    return "failed";
}

bool IsStillNotAFile(NotAFile kind, const fs::path& path)
{
    struct stat info {};
    // The type bits are compared and the permission bits left out, since the umask cuts the 0666
    // asked for. A device must also have the number 1,3, so another character device does not
    // pass.
    return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == typeOf(kind)
        && (kind != NotAFile::NullDevice || info.st_rdev == ::makedev(1, 3));
}

void ExpectNothingLeftBeside(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".vornalt-"), std::string::npos) << "left beside: " << entry.path();
}

void RunWithWatchdog(const std::function<void()>& work, std::chrono::seconds limit, long long memoryCeiling)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex);
        for (;;) {
            // With a ceiling the thread wakes every 20 ms to measure; without one it sleeps
            // straight to the deadline. The min below keeps the last look from running past the
            // deadline.
            const auto look = memoryCeiling > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(20) : deadline;
            if (done.wait_until(lock, std::min(look, deadline), [&] { return finished; }))
                return;
            if (memoryCeiling > 0 && ResidentBytes(::getpid()) > memoryCeiling) {
                std::fprintf(stderr, "watchdog: the run took more than %lld bytes of memory\n", memoryCeiling);
                // The work may be stuck on the other thread and could not be joined, so the
                // process ends at once, without destructors or exit handlers.
                std::_Exit(99);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                std::fprintf(stderr, "watchdog: the run did not end within %lld s\n", (long long)limit.count());
                std::_Exit(99);
            }
        }
    });
    work();
    {
        // Setting the flag under the mutex keeps the watchdog from missing the notification
        // between its check of the flag and its sleep.
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
}

namespace {

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of what the program this child starts would
// hold: out of its ambient and inheritable sets, and of its bounding set where it may (that needs
// CAP_SETPCAP). Whether the program will hold neither, as the system counts a program's powers at
// its start (it has no file capabilities): anyone keeps the ambient set, root the bounding and the
// inheritable set too. Only system calls, for a forked child. A capset is asked for only where it
// changes what the program holds (root's inheritable set holding either): a sandbox may refuse the
// call or kill for it.
bool DroppedPermissionPowers()
{
    constexpr int powers[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH };
    // The capabilities are numbers 1 and 2, so the mask is 2 | 4 = 6. Both lie below 32 and so in
    // data[0]; data[1] holds the numbers from 32 up.
    constexpr unsigned both = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0); // none before Linux 4.3
    // A real or effective user id of 0 regains powers at exec, unless SECBIT_NOROOT turns that
    // rule off.
    const bool root = (::getuid() == 0 || ::geteuid() == 0) && !(::prctl(PR_GET_SECUREBITS) & SECBIT_NOROOT);
    if (root) {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        if (data[0].inheritable & both) {
            data[0].inheritable &= ~both;
            if (::syscall(SYS_capset, &header, data) != 0)
                return false;
        }
    }
    for (const int power : powers) {
        ::prctl(PR_CAPBSET_DROP, power, 0, 0, 0);
        // The drop's own result is ignored and the sets are read back instead. A user other than
        // root passes with the bounding bit still set, because that set only limits and grants
        // nothing.
        if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, power, 0, 0) == 1 || (root && ::prctl(PR_CAPBSET_READ, power) == 1))
            return false;
    }
    return true;
}

} // namespace

int StartProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& workingFolder,
    const ProgramSetting& setting)
{
    // Everything the child needs is made before it forks: a forked child of a threaded process
    // may only make system calls.
    const std::string out = (workingFolder / ".stdout").string();
    const std::string err = (workingFolder / ".stderr").string();
    const std::string folder = workingFolder.string();
    const std::string small = setting.smallFolder.string();
    const std::string smallOptions = "size=" + std::to_string(setting.smallFolderBytes);
    std::vector<std::string> argvText { program.string() };
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argvText's strings, so argvText must not change from here until the
    // exec.
    for (std::string& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        // Opened before the chdir, so a relative working folder still resolves from the test's own
        // folder. A relative program path, in contrast, is looked up after the chdir.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::close(outFd);
        ::close(errFd);
        // As from a terminal, whatever the test runner does with these.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        // Blocked and ignored signals stay so across exec, hence the empty mask and the default
        // actions set above.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The order counts: first a namespace of its own, then private mounts so that nothing
        // spreads back to the test's namespace, then the tmpfs. If any step fails, the limit per
        // file takes over.
        if (!small.empty()) {
            // The mount lives in the child's own namespace: it is gone when the child is.
            const bool mounted = ::unshare(CLONE_NEWNS) == 0
                && ::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0
                && ::mount("tmpfs", small.c_str(), "tmpfs", 0, smallOptions.c_str()) == 0;
            if (!mounted) {
                // Going over this limit raises SIGXFSZ, which would end the program. Ignored,
                // which exec preserves, it lets the write fail with an error instead.
                const rlimit limit { rlim_t(setting.smallFolderBytes), rlim_t(setting.smallFolderBytes) };
                ::signal(SIGXFSZ, SIG_IGN);
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(126);
            }
        }
        // Root keeps after exec the powers of its bounding set and of its inheritable set (a
        // container's engine may fill that one too), anyone those of the ambient set (`setpriv
        // --ambient-caps`): without these two in any it meets the permission bits as their owner would.
        if (setting.heedPermissions && !DroppedPermissionPowers())
            ::_exit(kNoPermissionChecks);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    return child;
}

ProgramResult WaitForProgram(int child, const fs::path& workingFolder, std::chrono::seconds limit, long long memoryCeiling)
{
    ProgramResult result;
    // A negative id must not get further: waitpid would take it for any child, and kill with -1
    // would signal every process it may.
    if (child < 0)
        return result;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        // Measured after waitpid found the child still running. Until it is reaped its id cannot
        // pass to another process, so the kill hits the right one. When both limits are exceeded,
        // memory is the one reported.
        const bool outgrew = memoryCeiling > 0 && ResidentBytes(child) > memoryCeiling;
        if (outgrew || std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.timedOut = !outgrew;
            result.outgrewMemory = outgrew;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a timeout exitCode stays -1 and signal 0. A child killed for its memory does report
    // SIGKILL in `signal`, besides outgrewMemory.
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (!result.timedOut && WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    fs::path out = workingFolder / ".stdout";
    fs::path err = workingFolder / ".stderr";
    result.standardOutput = ScratchFolderTest::ReadFile(out);
    result.standardError = ScratchFolderTest::ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

ProgramResult RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
    const fs::path& workingFolder, std::chrono::seconds limit, const ProgramSetting& setting)
{
    return WaitForProgram(StartProgram(program, arguments, workingFolder, setting), workingFolder, limit, setting.memoryCeiling);
}

}

namespace apptest {

namespace {
constexpr const char* kWithoutModes = "VORNALT_TEST_WITHOUT_MODES";

} // namespace

namespace {

// The system's tools live in sbin, which a plain PATH may lack.
ProgramResult RunShell(const std::string& script, std::vector<std::string> arguments, const fs::path& folder)
{
    // After -c and the script, sh numbers the arguments from $0: { image, at } become "$0" and
    // "$1". They are never pasted into the script text, so spaces in paths do no harm.
    arguments.insert(arguments.begin(), { "-c", "PATH=\"$PATH:/usr/sbin:/sbin\"; " + script });
    return RunProgram("/bin/sh", arguments, folder);
}

} // namespace

DeadMount::DeadMount(const fs::path& image, const fs::path& at)
    : m_at(at)
{
    m_why = testmain::WhyTestsCannotMount();
    if (!m_why.empty())
        return;
    if (RunShell("command -v mkfs.xfs && command -v xfs_io", {}, image.parent_path()).exitCode != 0) {
        m_why = "no mkfs.xfs or xfs_io here (xfsprogs)";
        return;
    }
    ProgramResult made = RunShell("truncate -s 320M \"$0\" && mkfs.xfs -q -f \"$0\" && mount -o loop \"$0\" \"$1\"",
        { image.string(), at.string() }, image.parent_path());
    if (made.exitCode != 0) {
        m_why = "no XFS image could be mounted on a loop device here: " + made.standardError;
        return;
    }
    // Set before the shutdown is tried, so the destructor unmounts even when that step fails and
    // Why() gives a reason.
    m_mounted = true;
    ProgramResult shut = RunShell("xfs_io -x -c shutdown \"$0\"", { at.string() }, image.parent_path());
    struct stat facts {};
    // errno is read right after a failed lstat; a look that succeeds, or fails with another error,
    // means the file system is not dead.
    if (shut.exitCode != 0 || ::lstat(at.c_str(), &facts) == 0 || errno != EIO)
        m_why = "the mounted XFS could not be shut down: " + shut.standardError;
}

DeadMount::~DeadMount()
{
    if (m_mounted) {
        EXPECT_EQ(RunShell("umount \"$0\"", { m_at.string() }, m_at.parent_path()).exitCode, 0) << "left mounted: " << m_at;
    }
}

bool InChildWithoutModes() { return std::getenv(kWithoutModes) != nullptr; }

void RunInChildWithoutModes(const fs::path& folder)
{
    const std::string shim = testmain::BuildShim(folder.string(), "without_modes",
        "#include <errno.h>\n#include <sys/types.h>\n"
        "int fchmod(int fd, mode_t mode) { (void)fd; (void)mode; errno = EPERM; return -1; }\n");
    // The variable makes InChildWithoutModes true in the child, so the test there takes its other
    // branch instead of starting a further child.
    EXPECT_TRUE(testmain::PassesInChild(shim, { std::string(kWithoutModes) + "=1" }, folder.string()));
}

} // namespace apptest

namespace apptest {

ChildVariable::ChildVariable(const char* name, const std::string& value) : m_name(name)
{
    const char* old = std::getenv(name);
    // Kept apart from the value, so that a variable set to nothing is put back as empty and one
    // that was not set is removed. The old value is copied because setenv may invalidate getenv's
    // pointer.
    m_had = old != nullptr;
    m_old = old ? old : "";
    setenv(name, value.c_str(), 1);
}

ChildVariable::~ChildVariable()
{
    if (m_had)
        setenv(m_name, m_old.c_str(), 1);
    else
        unsetenv(m_name);
}

namespace {
std::string WithLinkOrderUnchecked()
{
    // Options already set are kept and the new one is joined with a colon: "a=1" becomes
    // "a=1:verify_asan_link_order=0", and an unset or empty variable gives the new option alone.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
}
}

// The shim takes the place of an LD_PRELOAD already set rather than joining it, until the members'
// destructors put both old values back.
PreloadedShim::PreloadedShim(const fs::path& shim)
    : m_preload("LD_PRELOAD", shim.string()), m_asanOptions("ASAN_OPTIONS", WithLinkOrderUnchecked())
{
}

}
