#include "app/filetypes/FileTypeRegistration.h"

#include "app/SettingsStore.h"

#include "platform/base/FileAtomicWriter.h"
#include "platform/base/NameLook.h"
#include "platform/base/ProcessInfo.h"
#include "platform/base/LastError.h"
#include "platform/base/Registry.h"
#include "platform/base/WholeFile.h"
#include "platform/framework/DataExchange.h"
#include "platform/framework/ResourceHandle.h"

#include "AppWindowResources.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kProgId = "Vornalt.Document";

bool SetDefault(const std::string& subKey, const std::string& text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
        DWORD(text.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The default value of the key; false when it cannot be read.
bool GetDefault(const std::string& subKey, std::string& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[520] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    LSTATUS status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    text.assign(buffer, strnlen(buffer, size));
    return true;
}

fs::path XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / fallbackUnderHome;
}

// As the program's other stored files are written: the old file stays until the new one is whole
// on disk, and a link (a dotfiles set-up's) keeps leading to the file, which takes the new text.
// A link into a folder that is not there now (a drive not mounted) is kept, and the write fails.
bool WriteText(const fs::path& path, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::unique_ptr<FileAtomicWriter> writer = FileAtomicWriter::Create(
        std::string_view(path.string()), FileAtomicWriter::Permissions::Kept, FileAtomicWriter::Link::Kept);
    return writer && writer->Write(text.data(), text.size()) && writer->Commit();
}

// The program path as one argument of a desktop entry's Exec line: quoted only when it holds a
// character the line's quoting reserves, since the desktop's tools check a bare path (D205).
bool ExecArgument(const std::string& path, std::string& out)
{
    const std::string_view reserved = " \t\"'\\><~|&;$*?#()`";
    bool quoted = false;
    for (char c : path) {
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
        quoted = quoted || reserved.find(c) != std::string_view::npos;
    }
    out = quoted ? "\"" : "";
    // The line is read as a string first, where a backslash is written twice, then as quoted
    // arguments, where '"', '`', '$' and a backslash take a backslash before them: one backslash
    // of the path becomes four (D330).
    for (char c : path) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += "\\\\";
        if (c == '%')
            out += '%';
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    if (quoted)
        out += '"';
    return true;
}

bool isListBlank(char c) { return c == ' ' || c == '\t'; }

// The value of a list line whose key is the stack type, as the desktop reads such a line: blanks
// before the key and around '=' do not count. False for a line of another key.
bool StackTypeValue(std::string_view line, std::string_view& value)
{
    size_t at = 0;
    while (at < line.size() && isListBlank(line[at]))
        ++at;
    const std::string_view key(kStackMimeType);
    if (line.substr(at, key.size()) != key)
        return false;
    at += key.size();
    while (at < line.size() && isListBlank(line[at]))
        ++at;
    if (at == line.size() || line[at] != '=')
        return false;
    ++at;
    while (at < line.size() && isListBlank(line[at]))
        ++at;
    size_t end = line.size();
    while (end > at && (isListBlank(line[end - 1]) || line[end - 1] == '\r'))
        --end;
    value = line.substr(at, end - at);
    return true;
}

// Replaces or adds our line in the [Default Applications] group. The list is shared with every
// desktop program: each other line keeps its bytes, line end included, and a list that already has
// our line in place is not written at all.
bool SetDefaultApplication(const fs::path& list)
{
    // A list read in part would be written back without the rest of the user's lines; one that is
    // no regular file (a named pipe) is not read at all.
    std::string text;
    const WholeFileRead read = ReadEntireRegularFile(list.string(), text);
    if (read == WholeFileRead::NotARegularFile
        || (read == WholeFileRead::Failed && !IsNoSuchNameError(GetLastError())))
        return false;
    struct Line {
        size_t start, length; // the line without its end
        size_t end;           // past its line end
    };
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t feed = text.find('\n', at);
        const size_t stop = feed == std::string::npos ? text.size() : feed;
        size_t length = stop - at;
        while (length > 0 && text[at + length - 1] == '\r')
            --length;
        lines.push_back({ at, length, feed == std::string::npos ? text.size() : feed + 1 });
        at = lines.back().end;
    }
    auto content = [&](const Line& l) { return std::string_view(text).substr(l.start, l.length); };
    // New lines end as the first line of the list does.
    const bool crlf = !lines.empty() && lines[0].end > lines[0].start + lines[0].length
        && text[lines[0].start + lines[0].length] == '\r';
    const std::string lineEnd = crlf ? "\r\n" : "\n";

    const std::string ours = std::string(kStackMimeType) + "=" + kDesktopEntryName;
    bool inGroup = false;
    size_t groupEnd = std::string::npos; // after the group's last line that is not empty
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = content(lines[i]);
        if (!line.empty() && line[0] == '[') {
            if (inGroup)
                break;
            inGroup = line == "[Default Applications]";
            if (inGroup)
                groupEnd = i + 1;
            continue;
        }
        if (!inGroup)
            continue;
        std::string_view value;
        if (StackTypeValue(line, value)) {
            if (line == ours)
                return true;
            text.replace(lines[i].start, lines[i].length, ours); // its line end stays
            return WriteText(list, text);
        }
        if (!line.empty())
            groupEnd = i + 1;
    }
    std::string insert = ours + lineEnd;
    size_t at = text.size();
    if (groupEnd == std::string::npos)
        insert = "[Default Applications]" + lineEnd + insert;
    else
        at = lines[groupEnd - 1].end;
    // A last line without its end gets one before anything follows it.
    if (at == text.size() && !text.empty() && text.back() != '\n')
        insert = lineEnd + insert;
    text.insert(at, insert);
    return WriteText(list, text);
}

// The folders a search path variable names (absolute ones only), else its fallback's.
std::vector<fs::path> XdgFolders(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    const std::string folders = value && *value ? value : fallback;
    std::vector<fs::path> found;
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos)
            end = folders.size();
        if (end > at && folders[at] == '/')
            found.emplace_back(folders.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

// The desktop entry the user's desktop opens stack files with: the first entry of the first
// list that names one which is installed, the lists read in the order desktops read them;
// empty when there is none.
std::string DesktopDefault()
{
    std::vector<fs::path> applications { XdgFolder("XDG_DATA_HOME", ".local/share") / "applications" };
    for (const fs::path& folder : XdgFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        applications.push_back(folder / "applications");
    auto installed = [&applications](const std::string& entry) {
        std::error_code ec;
        for (const fs::path& folder : applications)
            if (fs::is_regular_file(folder / entry, ec))
                return true;
        return false;
    };
    std::vector<fs::path> lists { XdgFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list" };
    for (const fs::path& folder : XdgFolders("XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.push_back(folder / "mimeapps.list");
    for (const fs::path& folder : applications)
        lists.push_back(folder / "mimeapps.list");
    for (const fs::path& list : lists) {
        // A list that cannot be read whole, or is no regular file, names no default.
        std::string text;
        if (ReadEntireRegularFile(list.string(), text) != WholeFileRead::Whole)
            continue;
        bool inGroup = false;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty() && line[0] == '[') {
                inGroup = line == "[Default Applications]";
                continue;
            }
            std::string_view entries;
            if (!inGroup || !StackTypeValue(line, entries))
                continue;
            for (size_t at = 0; at < entries.size();) {
                size_t end = entries.find(';', at);
                if (end == std::string_view::npos)
                    end = entries.size();
                std::string_view entry = entries.substr(at, end - at);
                while (!entry.empty() && isListBlank(entry.front()))
                    entry.remove_prefix(1);
                while (!entry.empty() && isListBlank(entry.back()))
                    entry.remove_suffix(1);
                if (!entry.empty() && installed(std::string(entry)))
                    return std::string(entry);
                at = end + 1;
            }
            break;
        }
    }
    return std::string();
}

bool RegisterWithDesktop(const std::string& program)
{
    const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
    std::string exec;
    if (!ExecArgument(program, exec))
        return false;
    const std::string mime = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"") + kStackMimeType + "\">\n"
        "    <comment>Vornalt Document</comment>\n"
        "    <glob pattern=\"*.stack\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    const std::string entry = std::string("[Desktop Entry]\nType=Application\nName=Vornalt\nExec=") + exec +
        " %f\nMimeType=" + kStackMimeType + ";\nNoDisplay=true\nTerminal=false\n";
    if (!WriteText(data / "mime" / "packages" / "vornalt-stack.xml", mime) ||
        !WriteText(data / "applications" / kDesktopEntryName, entry) ||
        !SetDefaultApplication(XdgFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list"))
        return false;
    // The type database is rebuilt when the tool is there; the association works without it.
    pid_t pid = fork();
    if (pid == 0) {
        const std::string folder = (data / "mime").string();
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("update-mime-database", "update-mime-database", folder.c_str(), nullptr);
        _exit(127);
    }
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return true;
}

} // namespace

int RegisterStackFileType(bool force)
{
    const std::string program = GetProgramFilePath();
    const std::string prog = std::string(kProgId);
    if (!SetDefault(prog, "Vornalt Document") || !SetDefault(prog + "\\DefaultIcon", program + ",0") ||
        !SetDefault(prog + "\\shell\\open\\command", program + " \"%1\"") ||
        !SetDefault(prog + "\\shell\\print\\command", program + " /p \"%1\"") ||
        !SetDefault(prog + "\\shell\\printto\\command", program + " /pt \"%1\" \"%2\" \"%3\" \"%4\""))
        return FILETYPE_WRITE_FAILED;
    std::string owner;
    if (GetDefault(".stack", owner) && !owner.empty() && owner != prog && !force)
        return FILETYPE_OWNED_ELSEWHERE;
    // Stack files are opened by the desktop: another program made its default there owns them too.
    const std::string opener = DesktopDefault();
    if (!opener.empty() && opener != kDesktopEntryName && !force)
        return FILETYPE_OWNED_ELSEWHERE;
    if (!SetDefault(".stack", prog))
        return FILETYPE_WRITE_FAILED;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ".stack\\ShellNew", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
            nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, "NullFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        RegCloseKey(key);
    }
    return RegisterWithDesktop(program) ? FILETYPE_REGISTERED : FILETYPE_WRITE_FAILED;
}

void CheckStackFileType(CSettingsStore& settings, const std::function<int(bool& dontAskAgain)>& ask)
{
    if (RegisterStackFileType(false) != FILETYPE_OWNED_ELSEWHERE)
        return;
    const int choice = settings.GetInt(u"regfiletype");
    if (choice == REGFILETYPE_ALWAYS) {
        RegisterStackFileType(true);
        return;
    }
    if (choice == REGFILETYPE_NEVER)
        return;
    bool dontAsk = false;
    const int answer = ask(dontAsk);
    if (answer == IDYES)
        RegisterStackFileType(true);
    int stored = REGFILETYPE_ASK;
    if (dontAsk)
        stored = answer == IDYES ? REGFILETYPE_ALWAYS : answer == IDNO ? REGFILETYPE_NEVER : REGFILETYPE_ASK;
    settings.SetInt(u"regfiletype", stored);
}

CRegisterFileTypeDlg::CRegisterFileTypeDlg() : CDialog(IDD_REGISTERFILETYPE, nullptr)
{
    static const void* volatile table = &AppWindowResources;
    (void)table;
}

CRegisterFileTypeDlg::~CRegisterFileTypeDlg()
{
    if (m_icon)
        ::DestroyIcon(m_icon);
}

BOOL CRegisterFileTypeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(279), IMAGE_ICON, 32, 32, 0));
    if (m_icon)
        ::SendDlgItemMessageW(m_hWnd, IDC_REGISTERFILETYPE_ICON, STM_SETICON, WPARAM(m_icon), 0);
    return TRUE;
}

void CRegisterFileTypeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_REGISTERFILETYPE_DONTASK, m_bDontAskAgain);
}

void CRegisterFileTypeDlg::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDYES);
}

void CRegisterFileTypeDlg::OnCancel()
{
    UpdateData(TRUE);
    EndDialog(IDNO);
}
