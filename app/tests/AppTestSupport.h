#pragma once
// Shared pieces of the application tests: a scratch folder per test, its log lines without time
// stamps, real image files, stack files written through the engine, a watchdog for runs that
// must end by themselves, and the real program run as a child process.

#include "engine/Action.h"
#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "platform/base/RefCounted.h"
#include "platform/base/Unicode.h"
#include "platform/imaging/ImageBitmap.h"
#include "platform/imaging/ImageFile.h"
#include "platform/testmain/ProgramCopies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

inline std::u16string U(const std::string& utf8) { return Utf8ToUtf16(utf8); }
inline std::u16string U(const fs::path& path) { return Utf8ToUtf16(path.string()); }
inline std::string N(std::u16string_view utf16) { return Utf16ToUtf8(utf16); }

class ScratchFolderTest : public ::testing::Test {
public:
    // The lines of a log file, time stamps cut off ("[..]" at the start), CR LF checked.
    static std::vector<std::string> ReadLogLines(const fs::path& log);
    static std::string ReadFile(const fs::path& path);
    static void WriteFile(const fs::path& path, const std::string& bytes);

protected:
    void SetUp() override;
    void TearDown() override;
    fs::path Root() const { return m_root; }

private:
    fs::path m_root;
};

// The program's own windowed start (StartWindowedProgram) for the life of a test; the end puts
// back what a process without windows has: message boxes to the sink.
class WindowedProgramStart {
public:
    WindowedProgramStart();
    ~WindowedProgramStart();
    WindowedProgramStart(const WindowedProgramStart&) = delete;
    WindowedProgramStart& operator=(const WindowedProgramStart&) = delete;
};

// A picture of one colour in the format (IMAGE_FORMAT_JPEG, IMAGE_FORMAT_PNG...).
void WriteImage(const fs::path& path, int width, int height, int format);
// Width and height of an image file as loaded; {0, 0} when it does not load.
std::pair<long, long> ImageSize(const fs::path& path);

// A stack file of the given actions, each with the given properties, in order.
struct ActionSettings {
    std::u16string typeKey;
    std::map<std::u16string, std::u16string> properties;
};
void WriteStackFile(const fs::path& path, const std::vector<ActionSettings>& actions);

// Runs `work` on this thread; when it has not returned after `limit`, or meanwhile the process
// holds more memory than `memoryCeiling` (when not 0), the test process is ended with a message (a
// run that never ends would otherwise hang the suite, a read that never ends take the machine's
// memory).
void RunWithWatchdog(const std::function<void()>& work, std::chrono::seconds limit = std::chrono::seconds(60),
    long long memoryCeiling = 0);

// Things at a settings file's path that are no regular file, which the program must never read: a
// named pipe (its open waits for a writer for ever) and a link to a device that never ends.
enum class NoRegularFile { Pipe, DeviceLink };
inline constexpr NoRegularFile kNoRegularFiles[] = { NoRegularFile::Pipe, NoRegularFile::DeviceLink };
// "a named pipe", "a link to a device that never ends".
const char* Described(NoRegularFile kind);
// Makes `kind` at `path`; a fatal failure when it cannot.
void MakeNoRegularFile(NoRegularFile kind, const fs::path& path);
// Whether `path` is still the `kind` MakeNoRegularFile made.
bool IsStillNoRegularFile(NoRegularFile kind, const fs::path& path);

// Things at an output's or a stored file's name that no writer may replace, made in the test's
// own folder: a named pipe, a socket, and a null device (1,3) as the machine's /dev/null is one.
enum class NotAFile { NamedPipe, Socket, NullDevice };
inline constexpr NotAFile kNotAFiles[] = { NotAFile::NamedPipe, NotAFile::Socket, NotAFile::NullDevice };
// "a named pipe", "a socket", "a null device".
const char* Described(NotAFile kind);
// The words a refused write gives for it: "Is a named pipe.", "Is a socket.", "Is a character device.".
std::string RefusalText(NotAFile kind);
// Makes `kind` at `path`. Empty when made; else why it cannot be (a device needs root's power to
// make devices), for the test to skip that row saying so. A failure of anything else is fatal.
std::string MakeNotAFile(NotAFile kind, const fs::path& path);
// Whether `path` (not followed) is still the `kind` MakeNotAFile made.
bool IsStillNotAFile(NotAFile kind, const fs::path& path);

// Expects no writer's temporary (a name holding ".vornalt-") in `folder`.
void ExpectNothingLeftBeside(const fs::path& folder);

struct ProgramResult {
    int exitCode = -1;    // -1 when it did not end normally
    int signal = 0;       // the signal that ended it, 0 when none did
    bool timedOut = false;
    bool outgrewMemory = false; // killed for holding more than the setting's memory ceiling
    std::string standardOutput;
    std::string standardError;
};

// What the child gets besides its arguments.
struct ProgramSetting {
    // A folder that holds at most `smallFolderBytes`: a file system of that size mounted there for
    // the child alone where the system lets the test mount one, else a limit of that many bytes
    // on every file the child writes (a write past it fails as a full disk's does).
    fs::path smallFolder;
    long long smallFolderBytes = 0;
    // File permissions hold for the child whoever runs the test (it loses the powers that override
    // them, root's and ambient ones); where that cannot be arranged the child ends at once with
    // kNoPermissionChecks.
    bool heedPermissions = false;
    // The child is killed once it holds more memory than this (0: no ceiling): a read that never
    // ends would otherwise take the machine's memory before the time limit.
    long long memoryCeiling = 0;
};
constexpr int kNoPermissionChecks = 125;

// Runs `program` with the arguments in `workingFolder`; kills it after `limit`.
ProgramResult RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
    const fs::path& workingFolder, std::chrono::seconds limit = std::chrono::seconds(120),
    const ProgramSetting& setting = {});
// The same in two steps: the running child's process id (-1 when it did not start), then its end.
int StartProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& workingFolder,
    const ProgramSetting& setting = {});
ProgramResult WaitForProgram(int pid, const fs::path& workingFolder, std::chrono::seconds limit = std::chrono::seconds(120),
    long long memoryCeiling = 0);

// Sets a variable for the programs started while it lives, and puts the old value back.
class ChildVariable {
public:
    ChildVariable(const char* name, const std::string& value);
    ~ChildVariable();
    ChildVariable(const ChildVariable&) = delete;
    ChildVariable& operator=(const ChildVariable&) = delete;

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Preloads a shim into the programs started while it lives. A sanitizer's run-time would
// otherwise refuse to start after it, and the program would end before its first step.
class PreloadedShim {
public:
    explicit PreloadedShim(const fs::path& shim);

private:
    ChildVariable m_preload;
    ChildVariable m_asanOptions;
};

// A file system mounted at `at` whose disk is gone, as a USB disk pulled from under it: an XFS
// image (at `image`) on a loop device, shut down as XFS shuts itself down after I/O errors, so that
// the look at its mount point fails with EIO. Needs the tests' own mount namespace, a loop device
// and xfsprogs; Why() says which is missing. Unmounted when done (and with the namespace, however
// the tests end).
class DeadMount {
public:
    DeadMount(const fs::path& image, const fs::path& at);
    ~DeadMount();
    DeadMount(const DeadMount&) = delete;
    DeadMount& operator=(const DeadMount&) = delete;
    // Empty when the dead file system is mounted, else why it is not.
    const std::string& Why() const { return m_why; }

private:
    fs::path m_at;
    bool m_mounted = false;
    std::string m_why;
};

// A file system without modes (vfat, exFAT, CIFS), as this test program meets it: the current test
// runs again in a child of the test program in which every fchmod fails (a shim built here and
// preloaded). InChildWithoutModes is true in that child; RunInChildWithoutModes, called by the
// test in the parent, runs the child with `folder` as its working folder and expects it to pass.
bool InChildWithoutModes();
void RunInChildWithoutModes(const fs::path& folder);

// The local update server (update_peer.py) over a folder: serves its files, the request path's
// slashes turned into "_", and logs every request path to "requests.log" there.
class UpdatePeer {
public:
    UpdatePeer() = default;
    UpdatePeer(const UpdatePeer&) = delete;
    UpdatePeer& operator=(const UpdatePeer&) = delete;
    ~UpdatePeer() { Stop(); }
    // The port it listens on, 0 when it did not start. With a certificate and its key it speaks TLS.
    int Start(const fs::path& root, const std::string& certificate = {}, const std::string& key = {});
    void Stop();

private:
    int m_pid = -1;
};

#ifdef VORNALT_EXECUTABLE
// The real program, placed in the test's own folder: the log lives in the program folder, so
// runs never share one.
class ProgramRunTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        fs::create_directories(Root() / "program");
        m_program = Root() / "program" / "vornalt";
        testmain::PlaceProgram(VORNALT_EXECUTABLE, m_program);
        m_log = Root() / "program" / "vornalt.log";
    }

    ProgramResult Vornalt(const std::vector<std::string>& arguments, const ProgramSetting& setting = {})
    {
        return RunProgram(m_program, arguments, Root(), std::chrono::seconds(120), setting);
    }
    std::vector<std::string> Log() { return ReadLogLines(m_log); }

    fs::path m_program;
    fs::path m_log;
};
#endif

}
