/*
 * Turns UTF-16 paths into UTF-8 for the file system and its answers back into UTF-16, and adds
 * name patterns, list rows and small pictures. A failed look at the disk becomes a plain result
 * (false, an empty list, a fallback folder) because the error_code forms of the calls are used.
 * Two pieces of state outlive a call: an error code for each thread, and the last chosen folder,
 * shared by all threads under a mutex. RememberFolder stores that folder and StartFolder tries it
 * before the working and home folders.
 */
#include "platform/controls/CommonDialogsInternal.h"

#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/Unicode.h"
#include "platform/gdi/SystemModel.h"
#include "platform/shell/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <fnmatch.h>
#include <sys/stat.h>

namespace platform::controls::dialogs {

namespace {
// Each thread has its own value, so CommDlgExtendedError reports only what a dialog on the calling
// thread left behind.
thread_local DWORD t_lastError = 0;
}

void SetLastDialogError(DWORD error) { t_lastError = error; }

INT_PTR RunModal(const resources::ResDialog& dialogTemplate, HWND owner, DLGPROC procedure, LPARAM data)
{
    return DialogBoxIndirectParamW(nullptr, &dialogTemplate, owner, procedure, data);
}

std::string ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text); }
std::u16string FromUtf8(const std::string& text) { return Utf8ToUtf16(text); }

bool IsFolder(const std::u16string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(ToUtf8(path), error);
}

Found LookAt(const std::u16string& path)
{
    // stat follows links, so a link to a folder is a folder and a dangling link fails like a
    // missing name. Whatever exists and is no folder, a device or a socket included, counts as a
    // file.
    struct stat facts {};
    if (::stat(ToUtf8(path).c_str(), &facts) == 0)
        return S_ISDIR(facts.st_mode) ? Found::folder : Found::file;
    return IsNoSuchNameError(ErrorCodeFromErrno(errno)) ? Found::nothing : Found::unknown;
}

std::u16string WithoutTrailingSlash(std::u16string path)
{
    // The size test keeps the root: "/a//" becomes "/a", while "//" stops at "/" and not at an
    // empty path.
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

// "/a/b/" gives "/a" and "/a" gives "/". The root is its own parent, so climbing in a loop must
// test for it. A name without a slash comes back unchanged.
std::u16string ParentOf(const std::u16string& path)
{
    const std::u16string p = WithoutTrailingSlash(path);
    const size_t slash = p.rfind(u'/');
    if (slash == std::u16string::npos)
        return p;
    return slash == 0 ? u"/" : p.substr(0, slash);
}

std::u16string NameOf(const std::u16string& path)
{
    const std::u16string p = WithoutTrailingSlash(path);
    const size_t slash = p.rfind(u'/');
    // Without this test the root would give an empty name, since nothing follows its only slash.
    if (p == u"/")
        return p;
    return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

std::u16string Join(const std::u16string& folder, const std::u16string& name)
{
    // An absolute name replaces the folder, so typed text such as "/tmp/x" can be joined to the
    // current folder without a check first.
    if (!name.empty() && name[0] == u'/')
        return name;
    if (folder.empty() || folder.back() == u'/')
        return folder + name;
    return folder + u"/" + name;
}

std::u16string HomeFolder() { return platform::shell::SpecialFolderPath(CSIDL_PROFILE); }

namespace {
std::mutex g_lastFolderLock;
std::u16string g_lastFolder;
}

std::u16string StartFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_lastFolderLock);
        // The folder may have been removed since it was remembered, so it is looked up again
        // before use. The lock is held over the copy as well.
        if (!g_lastFolder.empty() && IsFolder(g_lastFolder))
            return g_lastFolder;
    }
    // The folder the program was started in is where the user was, unless it is only where the
    // program lives (started from its own folder) or the root a desktop launcher may leave.
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (!error && !working.empty() && working != working.root_path()) {
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        // equivalent compares the folders themselves and not their spelling, so a link to the
        // program's folder is recognised. When the program's path cannot be read or compared, the
        // working folder is used.
        if (error || !std::filesystem::equivalent(working, program, error))
            return FromUtf8(working.string());
    }
    return HomeFolder();
}

void RememberFolder(const std::u16string& folder)
{
    std::lock_guard<std::mutex> lock(g_lastFolderLock);
    g_lastFolder = folder;
}

std::vector<FolderEntry> ListFolder(const std::u16string& folder, bool hidden)
{
    std::vector<FolderEntry> entries;
    std::error_code error;
    // A folder that cannot be opened gives an empty list. An error on the way ends the loop and
    // keeps the entries read so far.
    for (std::filesystem::directory_iterator it(ToUtf8(folder), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!hidden && !name.empty() && name[0] == '.')
            continue;
        // A separate error keeps one unreadable entry from ending the loop; it is listed as no
        // folder. Links are followed, so a link to a folder is listed as a folder.
        std::error_code kindError;
        entries.push_back({ FromUtf8(name), it->is_directory(kindError) });
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.name, b.name); });
    return entries;
}

bool NameBefore(const std::u16string& a, const std::u16string& b)
{
    // Only the ASCII letters are folded; other letters compare by their code units.
    auto lower = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        return s;
    };
    const auto la = lower(a);
    const auto lb = lower(b);
    // The second comparison makes the order definite for names that differ only in case: "B.txt"
    // comes before "b.txt". Only identical names tie.
    return la != lb ? la < lb : a < b;
}

std::u16string PlainPath(const std::u16string& path)
{
    namespace fs = std::filesystem;
    const fs::path given(ToUtf8(path));
    if (!given.is_absolute())
        return {};
    fs::path plain = given.lexically_normal();
    // After a symbolic link to another folder, ".." is that folder's parent, not the link's.
    bool climbs = false;
    for (const fs::path& step : given)
        climbs = climbs || step == "..";
    if (climbs) {
        std::error_code error;
        // The costlier lookup is kept for existing paths whose textual form leads elsewhere. With
        // "/a/link" pointing to "/c/d", "/a/link/../b" becomes "/c/b" and not "/a/b".
        if (fs::exists(given, error) && !fs::equivalent(plain, given, error)) {
            const fs::path real = fs::weakly_canonical(given, error);
            if (!error)
                plain = real;
        }
    }
    return WithoutTrailingSlash(FromUtf8(plain.string()));
}

bool MatchesPattern(const std::u16string& name, const std::u16string& pattern)
{
    // These two must skip fnmatch: there "*.*" needs a dot in the name, and FNM_PERIOD keeps a
    // wildcard from matching a leading dot. So ".profile" matches "*" but not "*file".
    if (pattern == u"*.*" || pattern == u"*")
        return true;
    return fnmatch(ToUtf8(pattern).c_str(), ToUtf8(name).c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

bool MatchesAny(const std::u16string& name, const std::u16string& patterns)
{
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(u';', start);
        if (end == std::u16string::npos)
            end = patterns.size();
        std::u16string one = patterns.substr(start, end - start);
        // Blanks around a pattern are dropped, so "*.jpg; *.png" works. A piece of blanks only
        // becomes empty and is skipped, which means an empty list matches no name.
        one.erase(0, one.find_first_not_of(u' '));
        while (!one.empty() && one.back() == u' ')
            one.pop_back();
        if (!one.empty() && MatchesPattern(name, one))
            return true;
        start = end + 1;
    }
    return false;
}

namespace {
void Box(HDC hdc, int left, int top, int right, int bottom, COLORREF fill, COLORREF edge)
{
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    Rectangle(hdc, left, top, right, bottom);
    // The old brush and pen go back first, because a GDI object must not be deleted while a
    // context has it selected.
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}
} // namespace

void DrawFolderGlyph(HDC hdc, int x, int y)
{
    Box(hdc, x + 1, y + 3, x + 8, y + 6, RGB(240, 200, 80), RGB(150, 110, 20));
    // The body is drawn second and covers the lower edge of the tab, so the two read as one shape.
    Box(hdc, x + 1, y + 5, x + 15, y + 14, RGB(250, 215, 100), RGB(150, 110, 20));
}

void DrawFileGlyph(HDC hdc, int x, int y)
{
    Box(hdc, x + 3, y + 1, x + 13, y + 15, RGB(255, 255, 255), RGB(110, 110, 110));
    // Four one-pixel lines, three pixels apart: at y + 4, y + 7, y + 10 and y + 13.
    for (int line = 0; line < 4; ++line)
        Box(hdc, x + 5, y + 4 + line * 2 + line, x + 11, y + 5 + line * 2 + line, RGB(170, 180, 200), RGB(170, 180, 200));
}

UINT RowHeight(HWND dialog, UINT least)
{
    HDC dc = GetDC(dialog);
    if (!dc)
        return least;
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // A text height of 18 gives 22; with `least` at 24 the result stays 24. Negative heights count
    // as 0 before the conversion to unsigned.
    return std::max<UINT>(least, UINT(std::max(0, int(metrics.tmHeight)) + 4));
}

std::u16string ItemText(HWND list, int index, UINT getLength, UINT getText)
{
    const LRESULT length = SendMessage(list, getLength, WPARAM(index), 0);
    if (length < 0)
        return {};
    // The control writes a closing zero too, so the buffer has one unit more than the length; the
    // resize below takes it off again.
    std::u16string text(size_t(length) + 1, u'\0');
    SendMessage(list, getText, WPARAM(index), LPARAM(text.data()));
    text.resize(size_t(length));
    return text;
}

} // namespace platform::controls::dialogs

DWORD CommDlgExtendedError() { return platform::controls::dialogs::t_lastError; }

// The list is released with free, so it has to come from malloc or be null.
void ILFree(ITEMIDLIST* list) { std::free(list); }
void CoTaskMemFree(void* memory) { std::free(memory); }
