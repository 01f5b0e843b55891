#include "app/filetypes/FileTypeRegistration.h"

#include "app/SettingsStore.h"
#include "app/tests/AppTestSupport.h"

#include "platform/base/ProcessInfo.h"
#include "platform/base/Registry.h"
#include "platform/controls/CommonControls.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testmain/FailingReadsShim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

using namespace apptest;

namespace {

// Our registry and the desktop's folders inside a scratch home.
class FileTypeTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS" }) {
            const char* old = std::getenv(name);
            m_saved.push_back({ name, old ? old : "", old != nullptr });
        }
        setenv("HOME", Root().c_str(), 1);
        setenv("XDG_DATA_HOME", (Root() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (Root() / "none").c_str(), 1);
        SetRegistryFolderForTesting((Root() / "registry").string());
    }
    void TearDown() override
    {
        SetRegistryFolderForTesting("");
        for (const Saved& s : m_saved)
            if (s.had)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        ScratchFolderTest::TearDown();
    }
    static void SetStackOwner(const char* owner)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".stack", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(owner), DWORD(strlen(owner) + 1));
        RegCloseKey(key);
    }
    // Another program, installed in the user's data folder as desktops find programs.
    void InstallOtherProgram()
    {
        fs::create_directories(Root() / "data" / "applications");
        WriteFile(Root() / "data" / "applications" / "other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=application/x-vornalt-stack;\n");
    }
    static std::string StackOwner()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".stack", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "(none)";
        char buffer[520] = {};
        DWORD size = sizeof buffer - 1;
        RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        return buffer;
    }
    // The entry the user's own list makes the default for stack files ("" without one).
    std::string UsersDefault()
    {
        const std::string text = ReadFile(Root() / "config" / "mimeapps.list");
        const std::string key = "\napplication/x-vornalt-stack=";
        const size_t at = ("\n" + text).find(key);
        if (at == std::string::npos)
            return "";
        const size_t start = at + key.size() - 1;
        return text.substr(start, text.find_first_of(";\r\n", start) - start);
    }
    // What the desktop's own tool says opens stack files.
    static std::string QueryDefault()
    {
        FILE* p = popen("xdg-mime query default application/x-vornalt-stack 2>/dev/null", "r");
        if (!p)
            return "(no xdg-mime)";
        std::string out;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

} // namespace

TEST_F(FileTypeTest, WithoutAnOwnerStackFilesAreRegisteredInTheRegistryAndWithTheDesktop)
{
    EXPECT_EQ(QueryDefault(), "");
    EXPECT_EQ(RegisterStackFileType(false), FILETYPE_REGISTERED);
    EXPECT_EQ(StackOwner(), "Vornalt.Document");
    EXPECT_EQ(QueryDefault(), "vornalt.desktop");
    const std::string entry = ReadFile(Root() / "data" / "applications" / "vornalt.desktop");
    EXPECT_NE(entry.find("MimeType=application/x-vornalt-stack;"), std::string::npos);
    // A path with no character the entry's quoting reserves stands bare, as the desktop's tools
    // read it.
    EXPECT_NE(entry.find("\nExec=" + fs::read_symlink("/proc/self/exe").string() + " %f\n"), std::string::npos) << entry;
    EXPECT_TRUE(fs::exists(Root() / "data" / "mime" / "packages" / "vornalt-stack.xml"));
    // Registered again silently while the desktop opens stack files with us.
    EXPECT_EQ(RegisterStackFileType(false), FILETYPE_REGISTERED);
    EXPECT_EQ(QueryDefault(), "vornalt.desktop");
}

// Another program made the desktop's default for stack files owns them: a start without force
// leaves it (and every byte of the list) alone; a forced one takes it over, other defaults kept.
TEST_F(FileTypeTest, TheDesktopsOtherDefaultIsKeptUnlessForced)
{
    const std::string list = "[Default Applications]\ntext/plain=editor.desktop\n"
                             "application/x-vornalt-stack=other.desktop\n\n[Added Associations]\nimage/png=viewer.desktop\n";
    struct Case {
        const char* name;
        fs::path where;
    };
    const Case cases[] = {
        { "the user's list", Root() / "config" / "mimeapps.list" },
        { "the system's list", Root() / "none" / "applications" / "mimeapps.list" },
    };
    InstallOtherProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Root() / "config" / "mimeapps.list");
        fs::create_directories(c.where.parent_path());
        WriteFile(c.where, list);
        for (int start = 0; start < 2; ++start)
            EXPECT_EQ(RegisterStackFileType(false), FILETYPE_OWNED_ELSEWHERE);
        EXPECT_EQ(QueryDefault(), "other.desktop");
        EXPECT_EQ(ReadFile(c.where), list);
        EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
        EXPECT_EQ(UsersDefault(), "vornalt.desktop");
        fs::remove(c.where);
    }
    WriteFile(Root() / "config" / "mimeapps.list", list);
    EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
    EXPECT_EQ(ReadFile(Root() / "config" / "mimeapps.list"), "[Default Applications]\ntext/plain=editor.desktop\n"
        "application/x-vornalt-stack=vornalt.desktop\n\n[Added Associations]\nimage/png=viewer.desktop\n");
}

// The desktop's own tool takes our entry as the default it was made (a quoted program path made
// it fall back to any other entry for the type).
TEST_F(FileTypeTest, TheDesktopsToolNamesOurEntryOnceWeAreTheDefault)
{
    InstallOtherProgram();
    EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
    EXPECT_EQ(UsersDefault(), "vornalt.desktop");
    EXPECT_EQ(QueryDefault(), "vornalt.desktop");
}

TEST_F(FileTypeTest, AListWithCrLfLineEndsKeepsOneGroupAndItsLineEnds)
{
    const fs::path list = Root() / "config" / "mimeapps.list";
    fs::create_directories(list.parent_path());
    for (const char* text : { "[Default Applications]\r\ntext/plain=editor.desktop\r\n",
             "[Default Applications]\r\napplication/x-vornalt-stack=other.desktop\r\n\r\n[Added Associations]\r\n"
             "image/png=viewer.desktop\r\n" }) {
        WriteFile(list, text);
        // Taken over, as after the user's Yes, at every start.
        for (int start = 0; start < 3; ++start)
            EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
        const std::string after = ReadFile(list);
        EXPECT_EQ(after.find("[Default Applications]"), after.rfind("[Default Applications]")) << after;
        EXPECT_NE(after.find("application/x-vornalt-stack=vornalt.desktop\r\n"), std::string::npos) << after;
        EXPECT_EQ(after.find("other.desktop"), std::string::npos) << after;
        size_t lineFeeds = 0, crLfs = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] == '\n') {
                ++lineFeeds;
                crLfs += i > 0 && after[i - 1] == '\r';
            }
        EXPECT_EQ(crLfs, lineFeeds) << after;
        EXPECT_EQ(QueryDefault(), "vornalt.desktop");
    }
}

// The list is shared with every desktop program: a start that finds our line in place leaves the
// file alone, and a change touches our line only, whatever line ends the others have.
TEST_F(FileTypeTest, RegistrationTouchesNoOtherBytesOfTheList)
{
    const fs::path list = Root() / "config" / "mimeapps.list";
    fs::create_directories(list.parent_path());
    struct Case {
        const char* before;
        const char* after; // null: the same bytes, never rewritten
    };
    const Case cases[] = {
        { "[Default Applications]\ntext/plain=a.desktop\r\r\napplication/x-vornalt-stack=vornalt.desktop\r\r\r\n"
          "image/png=b.desktop\r\n\r\n[Added Associations]\r\r\nimage/png=c.desktop\r", nullptr },
        { "[Default Applications]\r\napplication/x-vornalt-stack=vornalt.desktop", nullptr },
        { "# mine\n[Default Applications]\ntext/plain=a.desktop\r\r\napplication/x-vornalt-stack=other.desktop\r\r\n\t x\n",
          "# mine\n[Default Applications]\ntext/plain=a.desktop\r\r\napplication/x-vornalt-stack=vornalt.desktop\r\r\n\t x\n" },
        { "[Default Applications]\ntext/plain=a.desktop\r\r\n\n[Added Associations]\r\n",
          "[Default Applications]\ntext/plain=a.desktop\r\r\napplication/x-vornalt-stack=vornalt.desktop\n\n[Added Associations]\r\n" },
        { "[Added Associations]\r\nimage/png=c.desktop",
          "[Added Associations]\r\nimage/png=c.desktop\r\n[Default Applications]\r\napplication/x-vornalt-stack=vornalt.desktop\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        WriteFile(list, c.before);
        const auto inode = [&] {
            struct stat st {};
            ::stat(list.c_str(), &st);
            return st.st_ino;
        };
        const auto before = inode();
        for (int start = 0; start < 3; ++start)
            EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
        EXPECT_EQ(ReadFile(list), c.after ? c.after : c.before);
        if (!c.after) {
            EXPECT_EQ(inode(), before) << "the list was written again";
        }
        EXPECT_EQ(QueryDefault(), "vornalt.desktop");
    }
}

// A list line may have blanks around its '=', before its key and around its entries, as the
// desktop's readers take it: another program's default written so is still its default, and a
// forced take-over replaces that line rather than adding a second one for the type.
TEST_F(FileTypeTest, ADefaultWithBlanksAroundItsEqualsSignIsStillTheDefault)
{
    const fs::path list = Root() / "config" / "mimeapps.list";
    fs::create_directories(list.parent_path());
    InstallOtherProgram();
    for (const char* line : { "application/x-vornalt-stack = other.desktop", "application/x-vornalt-stack =other.desktop;",
             "application/x-vornalt-stack=\tother.desktop ;", "  application/x-vornalt-stack=other.desktop" }) {
        SCOPED_TRACE(line);
        const std::string before = std::string("[Default Applications]\ntext/plain=editor.desktop\n") + line + "\n";
        WriteFile(list, before);
        EXPECT_EQ(QueryDefault(), "other.desktop");
        EXPECT_EQ(RegisterStackFileType(false), FILETYPE_OWNED_ELSEWHERE);
        EXPECT_EQ(ReadFile(list), before);
        EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
        EXPECT_EQ(ReadFile(list), "[Default Applications]\ntext/plain=editor.desktop\napplication/x-vornalt-stack=vornalt.desktop\n");
        EXPECT_EQ(QueryDefault(), "vornalt.desktop");
    }
}

// The Exec line is read as the desktop reads it: first unescaped as a string ("\\s" is a blank, "\\n"
// a line break, "\\\\" one backslash), then split as quoted arguments. A program whose path holds
// a backslash before such a letter, a quote or a dollar sign is still the program the line runs.
TEST_F(FileTypeTest, TheExecLineNamesTheProgramWhateverCharactersItsPathHolds)
{
    const char* folders[] = { "a\\sb", "a\\nb", "a\\tb", "a\\rb", "two\\\\back", "end\\", "quo\"te", "do$llar `x`", "blank s" };
    const std::string script = "import sys, gi\n"
                               "gi.require_version('Gio', '2.0')\n"
                               "from gi.repository import Gio, GLib\n"
                               "k = GLib.KeyFile()\n"
                               "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
                               "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec'))\n"
                               "try:\n"
                               "    loads = Gio.DesktopAppInfo.new_from_filename(sys.argv[1]) is not None\n"
                               "except TypeError:\n"
                               "    loads = False\n"
                               "print(' '.join(a.encode().hex() for a in argv), 'loads' if loads else 'refused')\n";
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const fs::path program = Root() / "programs" / folder / "vornalt";
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/true", program);
        SetProgramFilePathForTesting(program.string());
        EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
        SetProgramFilePathForTesting("");
        const fs::path entry = Root() / "data" / "applications" / "vornalt.desktop";
        std::string hex;
        for (unsigned char c : program.string() + std::string("\x01%f")) {
            static const char digits[] = "0123456789abcdef";
            hex += c == 1 ? ' ' : digits[c >> 4];
            if (c != 1)
                hex += digits[c & 15];
        }
        const ProgramResult read = RunProgram("/usr/bin/python3", { "-c", script, entry.string() }, Root());
        EXPECT_EQ(read.standardOutput, hex + " loads\n") << read.standardError << ReadFile(entry);
    }
}

TEST_F(FileTypeTest, AnotherOwnerIsKeptUnlessForced)
{
    SetStackOwner("Other.Viewer");
    EXPECT_EQ(RegisterStackFileType(false), FILETYPE_OWNED_ELSEWHERE);
    EXPECT_EQ(StackOwner(), "Other.Viewer");
    EXPECT_EQ(QueryDefault(), "");
    EXPECT_EQ(RegisterStackFileType(true), FILETYPE_REGISTERED);
    EXPECT_EQ(StackOwner(), "Vornalt.Document");
    EXPECT_EQ(QueryDefault(), "vornalt.desktop");
}

// A list whose reads fail (a bad sector, a dropped network mount) is not written over with the
// part that was read: the registration fails as a failed write does, and the list keeps the
// user's lines. The test runs again in a child of the test program into which a shim is preloaded
// that fails the reads of the list.
TEST_F(FileTypeTest, AListWhoseReadsFailIsNotWrittenOver)
{
    if (!std::getenv("EIO_NAME")) {
        const std::string shim = testmain::BuildFailingReadsShim(Root().string());
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { "EIO_NAME=mimeapps.list" }));
        return;
    }
    const fs::path list = Root() / "config" / "mimeapps.list";
    fs::create_directories(list.parent_path());
    const std::string before = "[Default Applications]\ntext/plain=a.desktop\n" + std::string(100000, '#') + "\n";
    WriteFile(list, before);
    for (const char* failingFrom : { "0", "65536" }) {
        SCOPED_TRACE(std::string("reads failing from offset ") + failingFrom);
        ::setenv("EIO_NAME", "mimeapps.list", 1);
        ::setenv("EIO_AFTER", failingFrom, 1);
        EXPECT_EQ(RegisterStackFileType(true), FILETYPE_WRITE_FAILED);
        ::unsetenv("EIO_NAME");
        EXPECT_EQ(ReadFile(list), before);
    }
}

// A shim preloaded into a child of the test program fails every write to a file whose name holds
// FULL_NAME with ENOSPC, as a full disk, a quota or a network home does.
constexpr char kFullDiskShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>
static int full(int fd) {
    const char* name = getenv("FULL_NAME");
    if (!name || !*name) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    const char* last = strrchr(path, '/');
    return last && strstr(last + 1, name) != NULL;
}
ssize_t write(int fd, const void* buffer, size_t count) {
    if (full(fd)) { errno = ENOSPC; return -1; }
    ssize_t (*real)(int, const void*, size_t) = dlsym(RTLD_NEXT, "write");
    return real(fd, buffer, count);
}
ssize_t writev(int fd, const struct iovec* parts, int count) {
    if (full(fd)) { errno = ENOSPC; return -1; }
    ssize_t (*real)(int, const struct iovec*, int) = dlsym(RTLD_NEXT, "writev");
    return real(fd, parts, count);
}
)";

// Each of the three files written on a full disk: the registration fails as a failed write does and
// the file keeps what it held; the shared list is never emptied.
TEST_F(FileTypeTest, AWriteThatFailsLeavesEachFileAsItWas)
{
    if (!std::getenv("FULL_NAME")) {
        const std::string shim = testmain::BuildShim(Root().string(), "full_disk", kFullDiskShim);
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { "FULL_NAME=" }));
        return;
    }
    const fs::path files[] = { Root() / "data" / "mime" / "packages" / "vornalt-stack.xml",
        Root() / "data" / "applications" / kDesktopEntryName, Root() / "config" / "mimeapps.list" };
    for (const fs::path& file : files) {
        fs::create_directories(file.parent_path());
        WriteFile(file, "what " + file.filename().string() + " held\n");
    }
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        ::setenv("FULL_NAME", file.filename().c_str(), 1);
        EXPECT_EQ(RegisterStackFileType(true), FILETYPE_WRITE_FAILED);
        ::setenv("FULL_NAME", "", 1);
        EXPECT_EQ(ReadFile(file), "what " + file.filename().string() + " held\n");
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { file.filename().string() }) << "nothing left beside";
    }
}

// A list kept as a link (a dotfiles set-up) stays one: the file it leads to, made where it is
// missing, takes our line with the user's lines and keeps its mode.
TEST_F(FileTypeTest, AListThatIsALinkHasTheFileItLeadsToWritten)
{
    const fs::path list = Root() / "config" / "mimeapps.list";
    const fs::path dotfiles = Root() / "dotfiles";
    struct Case {
        const char* name;
        const char* linkText;  // the link as written
        fs::path leadsTo;
        const char* held;      // null: the file is missing
        mode_t mode;
    } cases[] = {
        { "a link to a file", "../dotfiles/mimeapps.list", dotfiles / "mimeapps.list",
            "[Default Applications]\ntext/plain=a.desktop\n", 0640 },
        { "a dangling link", "../dotfiles/missing.list", dotfiles / "missing.list", nullptr, 0 },
        { "an absolute link to a link that leads nowhere", "", dotfiles / "last.list", nullptr, 0 },
    };
    fs::create_directories(dotfiles);
    fs::create_directories(list.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(list);
        fs::remove(c.leadsTo);
        if (*c.linkText) {
            fs::create_symlink(c.linkText, list);
        } else {
            fs::remove(dotfiles / "middle");
            fs::create_symlink("last.list", dotfiles / "middle");
            fs::create_symlink(dotfiles / "middle", list);
        }
        if (c.held) {
            WriteFile(c.leadsTo, c.held);
            fs::permissions(c.leadsTo, fs::perms(c.mode));
        }
        EXPECT_EQ(RegisterStackFileType(false), FILETYPE_REGISTERED);
        EXPECT_TRUE(fs::is_symlink(list));
        const std::string held = c.held ? c.held : "";
        const std::string ours = "application/x-vornalt-stack=vornalt.desktop\n";
        EXPECT_EQ(ReadFile(c.leadsTo), (c.held ? held : "[Default Applications]\n") + ours);
        if (c.held) {
            struct stat info {};
            ASSERT_EQ(::stat(c.leadsTo.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, c.mode);
        }
        EXPECT_EQ(QueryDefault(), "vornalt.desktop");
    }
}

// Each of the three files kept as a link into a folder that is not there now (a dotfiles drive
// not mounted), or along a chain of links that loops: the registration fails as a failed write
// does, the link stays as it was, and no folder is made where it leads. Before, a plain file took
// the link's place, and the user's own file was not read again once the folder came back.
TEST_F(FileTypeTest, AStoredFileKeptAsALinkThatLeadsNowhereKeepsItsLink)
{
    const fs::path files[] = { Root() / "data" / "mime" / "packages" / "vornalt-stack.xml",
        Root() / "data" / "applications" / kDesktopEntryName, Root() / "config" / "mimeapps.list" };
    const fs::path away = Root() / "dotfiles";
    for (const fs::path& file : files) {
        for (const bool loop : { false, true }) {
            SCOPED_TRACE(file.filename().string() + (loop ? ", a chain that loops" : ", into a folder that is not there"));
            fs::create_directories(file.parent_path());
            const fs::path leadsTo = loop ? file.parent_path() / "other" : away / file.filename();
            fs::remove(file);
            fs::create_symlink(leadsTo, file);
            if (loop)
                fs::create_symlink(file, leadsTo);
            EXPECT_EQ(RegisterStackFileType(false), FILETYPE_WRITE_FAILED);
            EXPECT_TRUE(fs::is_symlink(file) && fs::read_symlink(file) == leadsTo);
            EXPECT_FALSE(fs::exists(away));
            ExpectNothingLeftBeside(file.parent_path());
            fs::remove(file);
            if (loop)
                fs::remove(leadsTo);
        }
    }
    // With the links gone, the registration goes through.
    EXPECT_EQ(RegisterStackFileType(false), FILETYPE_REGISTERED);
}

// The desktop's list that is no regular file is never read: a named pipe kept the window's start
// waiting for a writer for ever, a link to a device that never ends took the memory. The
// registration fails as for a list that cannot be read, and the list is left as it was.
TEST_F(FileTypeTest, AListThatIsNoRegularFileIsNeverRead)
{
    const fs::path list = Root() / "config" / "mimeapps.list";
    fs::create_directories(list.parent_path());
    for (const NoRegularFile kind : kNoRegularFiles) {
        SCOPED_TRACE(Described(kind));
        MakeNoRegularFile(kind, list);
        RunWithWatchdog([] { EXPECT_EQ(RegisterStackFileType(false), FILETYPE_WRITE_FAILED); }, std::chrono::seconds(60),
            2LL << 30);
        EXPECT_TRUE(IsStillNoRegularFile(kind, list));
        fs::remove(list);
    }
}

TEST_F(FileTypeTest, AFailedWriteGivesTwo)
{
    WriteFile(Root() / "blocker", "a file where the registry folder would be");
    SetRegistryFolderForTesting((Root() / "blocker" / "registry").string());
    EXPECT_EQ(RegisterStackFileType(false), FILETYPE_WRITE_FAILED);
}

TEST_F(FileTypeTest, TheStartCheckAsksOnlyWhenNeededAndStoresTheAnswer)
{
    struct Case {
        const char* owner;   // null: no ".stack" key
        int stored;          // "regfiletype" before
        int answer;          // 0: must not ask
        bool dontAsk;
        int storedAfter;
        const char* ownerAfter;
        const char* opener = nullptr;      // the desktop's default before (null: none)
        const char* openerAfter = nullptr; // null: as before
    } cases[] = {
        { nullptr, 0, 0, false, 0, "Vornalt.Document" },
        { "Vornalt.Document", 0, 0, false, 0, "Vornalt.Document" },
        { "Other.Viewer", 0, IDNO, false, 0, "Other.Viewer" },
        { "Other.Viewer", 0, IDNO, true, 2, "Other.Viewer" },
        { "Other.Viewer", 0, IDYES, false, 0, "Vornalt.Document" },
        { "Other.Viewer", 0, IDYES, true, 1, "Vornalt.Document" },
        { "Other.Viewer", 1, 0, false, 1, "Vornalt.Document" },
        { "Other.Viewer", 2, 0, false, 2, "Other.Viewer" },
        // Our registry entry, another program the desktop's default.
        { "Vornalt.Document", 0, IDNO, true, 2, "Vornalt.Document", "other.desktop" },
        { "Vornalt.Document", 0, IDYES, false, 0, "Vornalt.Document", "other.desktop", "vornalt.desktop" },
        { "Vornalt.Document", 1, 0, false, 1, "Vornalt.Document", "other.desktop", "vornalt.desktop" },
        { "Vornalt.Document", 2, 0, false, 2, "Vornalt.Document", "other.desktop" },
        // A default that is not installed is nobody's.
        { "Vornalt.Document", 0, 0, false, 0, "Vornalt.Document", "gone.desktop;", "vornalt.desktop" },
    };
    InstallOtherProgram();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        HKEY root = HKEY_CLASSES_ROOT;
        RegDeleteKeyA(root, ".stack\\ShellNew");
        RegDeleteKeyA(root, ".stack");
        if (c.owner)
            SetStackOwner(c.owner);
        const fs::path list = Root() / "config" / "mimeapps.list";
        fs::remove(list);
        fs::create_directories(list.parent_path());
        if (c.opener)
            WriteFile(list, std::string("[Default Applications]\napplication/x-vornalt-stack=") + c.opener + "\n");
        CSettingsStore settings;
        settings.SetInt(u"regfiletype", c.stored);
        int asked = 0;
        CheckStackFileType(settings, [&](bool& dontAsk) {
            ++asked;
            dontAsk = c.dontAsk;
            return c.answer;
        });
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        EXPECT_EQ(settings.GetInt(u"regfiletype"), c.storedAfter);
        EXPECT_EQ(StackOwner(), c.ownerAfter);
        if (c.opener) {
            EXPECT_EQ(UsersDefault(), c.openerAfter ? c.openerAfter : c.opener);
        }
    }
}

class RegisterFileTypeDlgTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
    }
};

// The box's words are read whole: beside its 13-pixel square they fit its line, or its lines.
TEST_F(RegisterFileTypeDlgTest, TheDontAskAgainBoxShowsItsWordsWhole)
{
    CRegisterFileTypeDlg dlg;
    Idle().Then([] {
        HWND box = testkit::FindTopLevel({ nullptr, u"Register File Types" });
        ASSERT_NE(box, nullptr);
        HWND check = ::GetDlgItem(box, IDC_REGISTERFILETYPE_DONTASK);
        const std::u16string text = u"Don't ask me again.  Instead, automatically do what I choose right now";
        RECT client {};
        ::GetClientRect(check, &client);
        HDC dc = ::GetDC(check);
        HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(check, WM_GETFONT, 0, 0)));
        const bool lines = (::GetWindowLongW(check, GWL_STYLE) & BS_MULTILINE) != 0;
        RECT needed { 0, 0, client.right - 13 - 4, 0 };
        ::DrawTextW(dc, text.c_str(), int(text.size()), &needed, DT_CALCRECT | DT_NOPREFIX | (lines ? DT_WORDBREAK : DT_SINGLELINE));
        ::SelectObject(dc, old);
        ::ReleaseDC(check, dc);
        EXPECT_LE(needed.right, client.right - 13 - 4) << "cut at the box's right edge";
        EXPECT_LE(needed.bottom, client.bottom) << "cut at the box's bottom";
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDNO);
}

TEST_F(RegisterFileTypeDlgTest, YesWithTheBoxTickedAndEscapeAnswerNo)
{
    CRegisterFileTypeDlg dlg;
    Idle().Then([] {
        HWND box = testkit::FindTopLevel({ nullptr, u"Register File Types" });
        ASSERT_NE(box, nullptr);
        HWND check = ::GetDlgItem(box, IDC_REGISTERFILETYPE_DONTASK);
        testkit::Click(testkit::Center(check));
    });
    Idle().Then([] {
        HWND box = testkit::FindTopLevel({ nullptr, u"Register File Types" });
        testkit::Click(testkit::Center(::GetDlgItem(box, IDOK)));
    });
    EXPECT_EQ(dlg.DoModal(), IDYES);
    EXPECT_EQ(dlg.m_bDontAskAgain, 1);

    CRegisterFileTypeDlg again;
    Idle().Then([] { testkit::Key(VK_ESCAPE); });
    EXPECT_EQ(again.DoModal(), IDNO);
    EXPECT_EQ(again.m_bDontAskAgain, 0);
}
