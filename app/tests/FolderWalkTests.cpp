// The real program's walk of a "-d" folder: every picture under it is run, whatever characters
// its name or its folders' names hold, and nothing in the folder can hold the run up.

#include "AppTestSupport.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/FailingListingShim.h"
#include "platform/testkit/OtherUser.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace apptest;

namespace {

class FolderWalk : public ProgramRunTest {
protected:
    // Resizes each picture and saves it as a JPEG under its own name into `outputs`.
    fs::path SaveEachStack(const fs::path& outputs)
    {
        fs::create_directories(outputs);
        fs::path stack = Root() / "each.stack";
        WriteStackFile(stack,
            { { u"builtin__resizeimage", { { u"width", u"8" }, { u"aspectedge", u"width" } } },
                { u"builtin__savefile",
                    { { u"destfolder", U(outputs) }, { u"filenametemplate", u"%o" }, { u"destfiletype", u"2" } } } });
        return stack;
    }

    static std::set<std::string> Names(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// '*' and '?' are characters like any other in a Linux name: a picture or a folder whose name holds
// them, at the start, inside or alone, is walked like the rest.
TEST_F(FolderWalk, NamesHoldingWildcardCharactersAreRunLikeAnyOther)
{
    const fs::path photos = Root() / "photos";
    struct Picture {
        const char* path;
        int format;
        const char* saved;
    };
    const Picture pictures[] = {
        { "plain.jpg", IMAGE_FORMAT_JPEG, "plain.jpg" },
        { "*a.jpg", IMAGE_FORMAT_JPEG, "*a.jpg" },
        { "x.*y.png", IMAGE_FORMAT_PNG, "x.*y.jpg" },
        { "*.bmp", IMAGE_FORMAT_BMP, "*.jpg" },
        { "a?b.gif", IMAGE_FORMAT_GIF, "a?b.jpg" },
        { "?.jpg", IMAGE_FORMAT_JPEG, "?.jpg" },
        { "a*b*c.jpg", IMAGE_FORMAT_JPEG, "a*b*c.jpg" },
        { "*dir/inside.jpg", IMAGE_FORMAT_JPEG, "inside.jpg" },
        { "*/alone.png", IMAGE_FORMAT_PNG, "alone.jpg" },
        { "?dir/*deeper/deep.jpg", IMAGE_FORMAT_JPEG, "deep.jpg" },
    };
    std::set<std::string> expected;
    for (const Picture& p : pictures) {
        fs::create_directories((photos / p.path).parent_path());
        WriteImage(photos / p.path, 16, 12, p.format);
        expected.insert(p.saved);
    }
    const fs::path outputs = Root() / "out";
    const fs::path stack = SaveEachStack(outputs);

    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", photos.string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError,
        "vornalt: " + std::to_string(std::size(pictures)) + " files processed; log in " + m_log.string() + "\n");
    EXPECT_EQ(Names(outputs), expected);
}

// A named pipe in the folder (one named like a picture, one not) holds nothing to run: the walk
// looks at it without waiting for a writer that never comes, and the run ends, every picture saved.
TEST_F(FolderWalk, ANamedPipeInTheFolderNeverHoldsTheRunUp)
{
    const fs::path photos = Root() / "photos";
    fs::create_directories(photos / "sub");
    WriteImage(photos / "a.jpg", 16, 12, IMAGE_FORMAT_JPEG);
    WriteImage(photos / "sub" / "b.png", 16, 12, IMAGE_FORMAT_PNG);
    ASSERT_EQ(::mkfifo((photos / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((photos / "sub" / "c.jpg").c_str(), 0600), 0);
    const fs::path outputs = Root() / "out";
    const fs::path stack = SaveEachStack(outputs);

    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", photos.string() });
    ASSERT_FALSE(run.timedOut) << "the run waited on a pipe";
    EXPECT_EQ(Names(outputs), (std::set<std::string> { "a.jpg", "b.jpg" }));
    // The one named like a picture is none, and is told as such.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find((photos / "sub" / "c.jpg").string() + ": not a picture"), std::string::npos)
        << run.standardError;
}


// A folder under the "-d" folder whose listing fails (for want of permission, or with a read error
// after two of its four pictures, as over a dropped network mount; a shim preloaded into the
// program fails it) is refused as an input with why, and its pictures are not taken for the whole
// of it: the run fails. A folder beside it, empty or not, and a hidden one are walked as before.
// Before, the two pictures listed before the error were run, the others lost without a word, and
// the run ended 0.
TEST_F(FolderWalk, AFolderWhoseListingFailsIsRefusedNotTakenForWhole)
{
    const fs::path photos = Root() / "photos";
    for (const char* folder : { "empty", ".hidden", "sub" })
        fs::create_directories(photos / folder);
    WriteImage(photos / "top.jpg", 16, 12, IMAGE_FORMAT_JPEG);
    WriteImage(photos / ".hidden" / "h.jpg", 16, 12, IMAGE_FORMAT_JPEG);
    for (const char* name : { "s1.jpg", "s2.jpg", "s3.jpg", "s4.jpg" })
        WriteImage(photos / "sub" / name, 16, 12, IMAGE_FORMAT_JPEG);
    const fs::path outputs = Root() / "out";
    const fs::path stack = SaveEachStack(outputs);
    const fs::path shim = testmain::BuildFailingListingShim(Root().string());
    ASSERT_FALSE(shim.empty());
    const fs::path sub = photos / "sub";
    for (const bool locked : { true, false }) {
        SCOPED_TRACE(locked ? "no permission" : "a read error part-way");
        fs::remove_all(outputs);
        fs::create_directories(outputs);
        ProgramResult run;
        if (locked) {
            fs::permissions(sub, fs::perms::none);
            ProgramSetting heed;
            heed.heedPermissions = true;
            run = Vornalt({ "-s", stack.string(), "-d", photos.string() }, heed);
            fs::permissions(sub, fs::perms::owner_all);
            if (run.exitCode == kNoPermissionChecks)
                GTEST_SKIP() << "root here cannot give up its power over file permissions";
        } else {
            PreloadedShim preload(shim);
            ChildVariable folder("EIO_FOLDER", "sub");
            ChildVariable listed("EIO_LISTED", "2");
            run = Vornalt({ "-s", stack.string(), "-d", photos.string() });
        }
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError,
            "vornalt: input refused: " + sub.string() + ": it cannot be read: "
                + (locked ? "Permission denied." : "Input/output error.") + "\nvornalt: 2 files processed, 1 input refused; see "
                + m_log.string() + "\n");
        EXPECT_EQ(Names(outputs), (std::set<std::string> { "h.jpg", "top.jpg" }));
    }
}


// A folder under the "-d" folder, or the one given, whose names can be read but that cannot be
// searched (mode 0644, as a plain user's `chmod -R 644` leaves it), or in which a look at an entry
// fails with a read error (a shim preloaded into the program fails it, as root too), is refused as
// an input with why, never taken for an empty folder: the run fails. An entry that cannot be
// looked at for its own sake (a link that leads nowhere, a link loop, a look refused in a folder
// that can be searched, as at another user's mount point) is told as before, and the folder's
// other pictures are run. Before, the folder's pictures were neither run nor named and the run ended 0
// ("1 file processed"), or, the folder given, "no picture found".
TEST_F(FolderWalk, AFolderThatCannotBeSearchedIsRefusedNotTakenForEmpty)
{
    const fs::path photos = Root() / "photos";
    const fs::path sub = photos / "sub";
    fs::create_directories(sub);
    WriteImage(photos / "top.jpg", 16, 12, IMAGE_FORMAT_JPEG);
    for (const char* name : { "s1.jpg", "s2.jpg" })
        WriteImage(sub / name, 16, 12, IMAGE_FORMAT_JPEG);
    fs::create_symlink("nowhere.jpg", sub / "lost.jpg");
    fs::create_symlink("loop.jpg", sub / "loop.jpg");
    const fs::path outputs = Root() / "out";
    const fs::path stack = SaveEachStack(outputs);
    const fs::path shim = testmain::BuildFailingListingShim(Root().string());
    ASSERT_FALSE(shim.empty());
    const std::string see = "; see " + m_log.string() + "\n";
    const std::string denied = "it cannot be read: Permission denied.\n";
    struct Case {
        const char* name;
        fs::path unsearchable; // made mode 0644 for the run, which meets permissions as their owner
        const char* look; // else the entry of sub/ whose look fails, with `error`
        int error;
        std::string closing;
        std::set<std::string> saved;
    };
    const Case cases[] = {
        { "sub/ cannot be searched", sub, nullptr, 0,
            "vornalt: input refused: " + sub.string() + ": " + denied + "vornalt: 1 file processed, 1 input refused" + see,
            { "top.jpg" } },
        { "the folder given cannot be searched", photos, nullptr, 0,
            "vornalt: input refused: " + photos.string() + ": " + denied
                + "vornalt: no picture to run the stack over; the stack was not run; 1 input refused" + see,
            {} },
        { "a look in sub/ fails with a read error", {}, "s2.jpg", EIO,
            "vornalt: input refused: " + sub.string() + ": it cannot be read: Input/output error.\n"
                + "vornalt: 1 file processed, 1 input refused" + see,
            { "top.jpg" } },
        // The links are taken for pictures and fail, as ever.
        { "a look in sub/ is refused for its own sake", {}, "s2.jpg", EACCES,
            "vornalt: 2 of 4 files failed (first loop.jpg: Resize: Invvalid file given: cannot open " + (sub / "loop.jpg").string()
                + ": Too many levels of symbolic links)" + see,
            { "top.jpg", "s1.jpg" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(outputs);
        fs::create_directories(outputs);
        ProgramResult run;
        if (!c.unsearchable.empty()) {
            fs::permissions(c.unsearchable, fs::perms(0644));
            ProgramSetting heed;
            heed.heedPermissions = true;
            run = Vornalt({ "-s", stack.string(), "-d", photos.string() }, heed);
            fs::permissions(c.unsearchable, fs::perms(0755));
            if (run.exitCode == kNoPermissionChecks)
                GTEST_SKIP() << "root here cannot give up its power over file permissions";
        } else {
            PreloadedShim preload(shim);
            ChildVariable look("LOOK_FAILS", c.look);
            ChildVariable error("LOOK_ERRNO", std::to_string(c.error));
            run = Vornalt({ "-s", stack.string(), "-d", photos.string() });
        }
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError, c.closing);
        EXPECT_EQ(Names(outputs), c.saved);
    }
}

// Root in a container whose engine fills the inheritable set as well as the bounding set (older
// engines did) keeps those powers after exec: the program a test runs to meet the permission bits
// loses them there too. Before, it read the folder the test had made unsearchable, and the test
// above failed ("1 file processed" where the folder was to be refused).
TEST_F(FolderWalk, RootsInheritablePowersDoNotReachAProgramThatMeetsThePermissionBits)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root holds the powers";
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct before[2] {};
    ASSERT_EQ(::syscall(SYS_capget, &header, before), 0) << std::strerror(errno);
    __user_cap_data_struct inheriting[2] = { before[0], before[1] };
    inheriting[0].inheritable |= (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (::syscall(SYS_capset, &header, inheriting) != 0)
        GTEST_SKIP() << "this root cannot put the powers in its inheritable set: " << std::strerror(errno);
    // The child test program and the program it runs start from this thread.
    const bool passed = testmain::OtherTestPassesInChild("FolderWalk.AFolderThatCannotBeSearchedIsRefusedNotTakenForEmpty", {});
    ::syscall(SYS_capset, &header, before);
    EXPECT_TRUE(passed);
}

namespace {

// Whether nobody, without a power, reaches the tests' temp folder, where the program it runs
// meets the permission bits (a TMPDIR in a folder of root's own, mode 0700, keeps nobody out).
const char* NobodyReachesTheTestsTempFolder()
{
    const char* temp = ::getenv("TMPDIR");
    if (temp && !testkit::UserCannotReach(temp, W_OK | X_OK).empty())
        return "reach the tests' temp folder as nobody";
    return nullptr;
}

// The child becomes nobody holding both powers as ambient ones, as `setpriv --reuid=nobody
// --regid=nogroup --clear-groups --inh-caps +dac_override,+dac_read_search --ambient-caps
// +dac_override,+dac_read_search` makes a program.
const char* NobodyHoldingThePowers()
{
    constexpr unsigned powers = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
        return "keep its powers as another user";
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, 65534, 65534, 65534) != 0
        || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
        return "become nobody";
    if (const char* failed = NobodyReachesTheTestsTempFolder())
        return failed;
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    data[0].permitted = data[0].effective = data[0].inheritable = powers;
    if (::syscall(SYS_capset, &header, data) != 0)
        return "hold the two powers as nobody";
    for (const int power : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
        if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, power, 0, 0) != 0)
            return "hold the two powers as ambient ones";
    return nullptr;
}

// Puts the child in a sandbox that kills a program for asking to change its powers, as a service's
// filter of privileged system calls does.
const char* KilledForACapset()
{
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    constexpr unsigned arch = 0;
#endif
    if (arch == 0)
        return "know this machine's system call numbers";
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_capset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter { sizeof program / sizeof program[0], program };
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return "be put in a sandbox";
    return nullptr;
}

// Nobody in that sandbox holds no power, so it has none to give up.
const char* NobodyKilledForACapset()
{
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, 65534, 65534, 65534) != 0
        || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
        return "become nobody";
    // Without a power, nobody meets the folders on the program's way too (a tree under root's home).
    if (::access(VORNALT_EXECUTABLE, R_OK | X_OK) != 0)
        return "reach the built program as nobody";
    if (const char* failed = NobodyReachesTheTestsTempFolder())
        return failed;
    return KilledForACapset();
}

// Root in that sandbox whose inheritable set holds neither power has nothing there to give up.
const char* RootKilledForACapset()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0
        || (data[0].inheritable & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH))) != 0)
        return "hold neither power over file permissions in its inheritable set";
    return KilledForACapset();
}

// Root as a container whose engine dropped CAP_SETPCAP runs it (`setpriv --bounding-set -setpcap`).
const char* RootWithoutSetpcap()
{
    for (const int power : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
        if (::prctl(PR_CAPBSET_READ, power, 0, 0, 0) != 1)
            return "hold both powers over file permissions in its bounding set";
    return ::prctl(PR_CAPBSET_DROP, CAP_SETPCAP, 0, 0, 0) == 0 ? nullptr : "take CAP_SETPCAP out of its bounding set";
}

} // namespace

// Whoever runs the tests, the program a test runs to meet the permission bits holds neither power,
// or the test skips saying why. A plain user holding both as ambient powers gives them up; one
// holding neither, and root holding neither as inheritable, are asked for no change of powers, which
// a sandbox may kill for; root that cannot take them out of its bounding set skips, and so does the
// test above, whose child skipped. Before, the plain user's program read the folder made
// unsearchable ("1 file processed", its pictures run), and the test above failed for its child's skip.
TEST_F(FolderWalk, ThePermissionBitsHoldForTheProgramWhoeverHoldsThePowersOrTheTestSkips)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a child another user's powers";
    if (const std::string why = testmain::WhyThisProgramCannotStartAgain(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        const char* test;
        const char* (*prepare)();
        testmain::InChild::Ended ended;
        const char* why;
        bool rootsChild = false; // root in the child gives the powers up only with CAP_SETPCAP
    };
    const Case cases[] = {
        { "nobody holding both powers as ambient ones", "FolderWalk.AFolderThatCannotBeSearchedIsRefusedNotTakenForEmpty",
            NobodyHoldingThePowers, testmain::InChild::Passed, "" },
        { "nobody killed for a capset", "FolderWalk.AFolderThatCannotBeSearchedIsRefusedNotTakenForEmpty",
            NobodyKilledForACapset, testmain::InChild::Passed, "" },
        { "root killed for a capset", "FolderWalk.AFolderThatCannotBeSearchedIsRefusedNotTakenForEmpty",
            RootKilledForACapset, testmain::InChild::Passed, "", true },
        { "root without CAP_SETPCAP", "FolderWalk.RootsInheritablePowersDoNotReachAProgramThatMeetsThePermissionBits",
            RootWithoutSetpcap, testmain::InChild::Skipped, "root here cannot give up its power over file permissions" },
    };
    // A case this machine cannot set up, or whose child is root and skipped for want of CAP_SETPCAP
    // (it cannot take the powers out of its bounding set), leaves the others to run.
    const bool setpcap = ::prctl(PR_CAPBSET_READ, CAP_SETPCAP, 0, 0, 0) == 1;
    std::string unprepared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testmain::InChild ran = testmain::OtherTestInChild(c.test, {}, c.prepare);
        if (ran.ended == testmain::InChild::Unprepared
            || (ran.ended == testmain::InChild::Skipped && c.rootsChild && !setpcap)) {
            unprepared += (unprepared.empty() ? "" : "; ") + std::string(c.name) + ": " + ran.why;
            continue;
        }
        EXPECT_EQ(ran.ended, c.ended) << ran.why << "\n" << ran.output;
        EXPECT_EQ(ran.why, c.why);
    }
    if (!unprepared.empty())
        GTEST_SKIP() << unprepared;
}

// A file system mounted at an entry of the folder whose disk is gone is that entry's own matter,
// not the folder's: the folder's pictures are run and the run ends as when the mount point was
// passed over. Its name holds a space and a newline, which the system's table of mount points
// writes escaped. A look failing so at a plain entry still fails its folder (above). Before, the
// folder given was refused whole ("input refused: <folder>: it cannot be read: Input/output
// error."), nothing run, and the dead mount went unnamed.
TEST_F(FolderWalk, ADeadFileSystemMountedInTheFolderIsNoFaultOfTheFolder)
{
    const fs::path photos = Root() / "photos";
    const fs::path nas = photos / "nas 2019\nold";
    fs::create_directories(nas);
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
        WriteImage(photos / name, 16, 12, IMAGE_FORMAT_JPEG);
    const fs::path outputs = Root() / "out";
    const fs::path stack = SaveEachStack(outputs);
    DeadMount dead(Root() / "nas.img", nas);
    if (!dead.Why().empty())
        GTEST_SKIP() << dead.Why();

    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", photos.string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "vornalt: 3 files processed; log in " + m_log.string() + "\n");
    EXPECT_EQ(Names(outputs), (std::set<std::string> { "a.jpg", "b.jpg", "c.jpg" }));
}

}
