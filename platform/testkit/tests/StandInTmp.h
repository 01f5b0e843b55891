#pragma once
// For a test that a support which cannot make its folder fails saying why, and falls back to no
// folder it did not make. The support runs in a child of its test program
// (testmain::OtherTestPassesInChild) with a mount namespace of its own, in which /tmp is a stand-in
// folder holding a read-only one that is the child's temp folder; a fallback to /tmp lands in the
// stand-in, never in the machine's /tmp, and the parent finds whether the stand-in changed. The
// stand-in hides all the machine has under /tmp, a build there too: a child that starts its own
// program again starts it by testmain::kThisProgram.
// Header only: the test programs below the desktop's use it without linking the test kit.

#include "platform/testkit/MadeFolder.h"
#include "platform/testmain/ChildRuns.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testkit {

// The child's variable naming the stand-in, and where the child finds its read-only temp folder.
inline constexpr char kStandInTmpVariable[] = "VORNALT_STAND_IN_TMP";
inline constexpr char kReadOnlyTmpFolder[] = "/tmp/read-only";

namespace detail {

// A plain user mounts in a user namespace of its own, where it stays the same user.
inline int StandInNamespaces() { return geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER; }

// A user namespace's map of an id to itself.
inline std::string SameIdMap(unsigned id) { return std::to_string(id) + " " + std::to_string(id) + " 1"; }

inline bool WriteProcFile(const char* path, const char* text) noexcept
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t size = ssize_t(std::strlen(text));
    const bool written = write(fd, text, size_t(size)) == size;
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

// The namespaces the child takes before it mounts the stand-in. Null, or the step that failed
// (errno says why). System calls alone: the check below takes them in a forked child.
inline const char* TakeStandInNamespaces(const char* uidMap, const char* gidMap) noexcept
{
    const int namespaces = StandInNamespaces();
    if (unshare(namespaces) != 0)
        return "unshare";
    if ((namespaces & CLONE_NEWUSER)
        && !(WriteProcFile("/proc/self/uid_map", uidMap) && WriteProcFile("/proc/self/setgroups", "deny")
            && WriteProcFile("/proc/self/gid_map", gidMap)))
        return "the user mapping in the new user namespace";
    // Private, or what the child mounts would reach the machine's table through a shared peer.
    // A chroot's folder is no mount point: the mount that holds it is out of reach, and nothing is
    // mounted there.
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0)
        return errno == EINVAL ? "a private / (the root is no mount point, as a chroot's folder is)" : "a private /";
    return nullptr;
}

} // namespace detail

// Why the child could not take the stand-in's namespaces here (a container that refuses one, a
// plain user in a chroot, user namespaces off), empty when it can: a forked child takes them as
// the child does, and says by a pipe the errno and the step that failed (its exit status is not
// its own under valgrind).
inline std::string NoStandInTmpHere()
{
    const std::string uidMap = detail::SameIdMap(geteuid()), gidMap = detail::SameIdMap(getegid());
    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0)
        return std::string("no pipe to a child that tries a mount namespace: ") + std::strerror(errno);
    const pid_t child = fork();
    if (child == 0) {
        const char* failed = detail::TakeStandInNamespaces(uidMap.c_str(), gidMap.c_str());
        const int error = errno;
        if (failed
            && (write(said[1], &error, sizeof error) != ssize_t(sizeof error)
                || write(said[1], failed, std::strlen(failed)) < 0))
            _exit(1);
        _exit(0);
    }
    close(said[1]);
    std::string told;
    char buffer[256];
    for (ssize_t got; child > 0 && ((got = read(said[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR));)
        if (got > 0)
            told.append(buffer, size_t(got));
    close(said[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "no child to try a mount namespace in";
    if (told.empty())
        return {};
    int error = 0;
    if (told.size() <= sizeof error)
        return "the child that tried a mount namespace said too little";
    std::memcpy(&error, told.data(), sizeof error);
    return "no mount namespace for a stand-in /tmp here: " + told.substr(sizeof error) + ": " + std::strerror(error);
}

// The parent's side: the stand-in for /tmp (mode 1777, as /tmp has) holding "read-only", made
// under TMPDIR and removed with the object.
class StandInTmp {
public:
    StandInTmp()
        : m_folder(MadeFolder((std::filesystem::temp_directory_path() / "vornalt-stand-in-XXXXXX").string()))
    {
        std::filesystem::create_directories(ReadOnly());
        std::filesystem::permissions(Tmp(), std::filesystem::perms(01777));
    }
    ~StandInTmp()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    StandInTmp(const StandInTmp&) = delete;
    StandInTmp& operator=(const StandInTmp&) = delete;

    std::string Tmp() const { return m_folder + "/tmp"; }
    // The child's kReadOnlyTmpFolder as the parent reaches it.
    std::string ReadOnly() const { return Tmp() + "/read-only"; }
    // The variables of a child run: the stand-in, and the read-only folder as its TMPDIR.
    std::vector<std::string> Variables() const
    {
        return { std::string(kStandInTmpVariable) + "=" + Tmp(), std::string("TMPDIR=") + kReadOnlyTmpFolder };
    }
    // Each entry of the stand-in, itself first, with its mode: "<mode> <path within>" a line.
    std::string Look() const
    {
        std::vector<std::string> lines { Line(Tmp(), ".") };
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(Tmp(), error), end; !error && it != end; it.increment(error))
            lines.push_back(Line(it->path().string(), std::filesystem::relative(it->path(), Tmp()).string()));
        std::sort(lines.begin() + 1, lines.end());
        std::string look;
        for (const std::string& line : lines)
            look += line + "\n";
        return look;
    }

private:
    static std::string Line(const std::string& path, const std::string& shown)
    {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return "gone " + shown;
        std::ostringstream line;
        line << std::oct << (info.st_mode & 07777) << " " << shown;
        return line.str();
    }

    std::string m_folder;
};

namespace detail {

// The flags of the mount at `path` that a remount of it must keep (a user namespace refuses one
// that clears them).
inline unsigned long KeptMountFlags(const std::string& path)
{
    struct statvfs held {};
    if (statvfs(path.c_str(), &held) != 0)
        return 0;
    const std::pair<unsigned long, unsigned long> kept[] = { { ST_NOSUID, MS_NOSUID }, { ST_NODEV, MS_NODEV },
        { ST_NOEXEC, MS_NOEXEC }, { ST_NOATIME, MS_NOATIME }, { ST_NODIRATIME, MS_NODIRATIME },
        { ST_RELATIME, MS_RELATIME } };
    unsigned long flags = 0;
    for (const auto& [state, mount] : kept)
        if (held.f_flag & state)
            flags |= mount;
    return flags;
}

} // namespace detail

// The child's side, first thing in its test: this process, and what it starts, gets a mount
// namespace of its own in which /tmp is the stand-in and kReadOnlyTmpFolder a read-only file
// system. Empty, or why not (nothing may then run that could reach the machine's /tmp).
inline std::string EnterStandInTmp()
{
    const char* standIn = std::getenv(kStandInTmpVariable);
    if (!standIn || !*standIn)
        return std::string(kStandInTmpVariable) + " is not set";
    const std::string uidMap = detail::SameIdMap(geteuid()), gidMap = detail::SameIdMap(getegid());
    auto failed = [](const char* what) {
        const int error = errno;
        return std::string(what) + ": " + std::strerror(error);
    };
    if (const char* step = detail::TakeStandInNamespaces(uidMap.c_str(), gidMap.c_str()))
        return failed(step);
    if (mount(standIn, "/tmp", nullptr, MS_BIND, nullptr) != 0)
        return failed("the stand-in on /tmp");
    if (mount(kReadOnlyTmpFolder, kReadOnlyTmpFolder, nullptr, MS_BIND, nullptr) != 0
        || mount("none", kReadOnlyTmpFolder, "none",
               MS_REMOUNT | MS_BIND | MS_RDONLY | detail::KeptMountFlags(kReadOnlyTmpFolder), nullptr)
            != 0)
        return failed("a read-only /tmp/read-only");
    return {};
}

// What `use` said as it failed: the failures it added to the running test (held back from it) and
// the message of what it threw, a line each; empty when it did neither.
inline std::string FailureOf(const std::function<void()>& use)
{
    std::string said;
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter held(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        try {
            use();
        } catch (const std::exception& thrown) {
            said += std::string(thrown.what()) + "\n";
        }
    }
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed())
            said += std::string(results.GetTestPartResult(i).message()) + "\n";
    return said;
}

// A support that makes a test's folder, run in a child whose temp folder is read-only.
struct FolderUse {
    std::string name;
    std::function<void()> use;
    // What its failure must say (the reason too).
    std::string said;
    // More variables of the child's ("NAME=value"), and folders the read-only one holds.
    std::vector<std::string> variables {};
    std::vector<std::string> readOnlyHolds {};
};

inline constexpr char kFolderUseVariable[] = "VORNALT_FOLDER_USE";

// The body of the child's test (its suite named *Child, so that only the parent runs it): in the
// stand-in's namespace, the use the parent named must fail, saying what it must.
inline void ExpectTheUseFailsSayingWhy(const std::vector<FolderUse>& uses)
{
    const char* name = std::getenv(kFolderUseVariable);
    if (!name) {
        GTEST_SKIP() << "only run as a child process";
        return;
    }
    const auto use = std::find_if(uses.begin(), uses.end(), [&](const FolderUse& u) { return u.name == name; });
    ASSERT_NE(use, uses.end()) << "no use named " << name;
    ASSERT_EQ(EnterStandInTmp(), "");
    const std::string said = FailureOf(use->use);
    EXPECT_NE(said.find(use->said), std::string::npos) << "it said: " << said;
}

// The body of the parent's test: runs `childTest` for each use, which must pass, and leave the
// stand-in for /tmp as it found it.
inline void ExpectEachUseFailsInAChild(const std::string& childTest, const std::vector<FolderUse>& uses)
{
    if (const std::string why = NoStandInTmpHere(); !why.empty()) {
        GTEST_SKIP() << why;
        return;
    }
    for (const FolderUse& use : uses) {
        SCOPED_TRACE(use.name);
        StandInTmp tmp;
        for (const std::string& folder : use.readOnlyHolds)
            std::filesystem::create_directories(tmp.ReadOnly() + "/" + folder);
        const std::string before = tmp.Look();
        std::vector<std::string> variables = tmp.Variables();
        variables.insert(variables.end(), use.variables.begin(), use.variables.end());
        variables.push_back(std::string(kFolderUseVariable) + "=" + use.name);
        EXPECT_TRUE(testmain::OtherTestPassesInChild(childTest, variables));
        EXPECT_EQ(tmp.Look(), before) << "the stand-in for /tmp changed";
    }
}

} // namespace testkit
