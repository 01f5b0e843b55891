#pragma once
// What the common dialogs share: the thread's last error, running a modal dialog from a template
// with an owner, file-system helpers over UTF-16 paths, and the small pictures their lists draw.

#include "platform/controls/CommonDialogs.h"

#include <string>
#include <vector>

namespace platform::controls::dialogs {

void SetLastDialogError(DWORD error);

// Creates the dialog from `dialogTemplate`, disables the owner and runs the modal loop; -1 when
// it could not be made. A template with DS_CENTER opens centred on the owner (or the work area).
INT_PTR RunModal(const resources::ResDialog& dialogTemplate, HWND owner, DLGPROC procedure, LPARAM data);

std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
bool IsFolder(const std::u16string& path);
// What a look at a path (links followed) found. Nothing: no such name, a link that leads nowhere,
// or a step of the path that is no folder. Unknown: the look was refused or failed otherwise (a
// folder on the way that cannot be searched, a read error, a link loop), so the name may be there.
enum class Found { file, folder, nothing, unknown };
Found LookAt(const std::u16string& path);
// "/a/b/" -> "/a/b"; "/" stays.
std::u16string WithoutTrailingSlash(std::u16string path);
std::u16string ParentOf(const std::u16string& path);
std::u16string NameOf(const std::u16string& path);
std::u16string Join(const std::u16string& folder, const std::u16string& name);
// The user's home folder.
std::u16string HomeFolder();
// Where the file and folder dialogs start when the caller names no folder: the folder of the last
// choice made in either (this process), else the working folder unless that is the program's own
// folder or the root, else the home folder.
std::u16string StartFolder();
void RememberFolder(const std::u16string& folder);

struct FolderEntry {
    std::u16string name;
    bool folder = false;
};
// Sorted without case, then by code units; hidden entries (a leading dot) only when asked for.
std::vector<FolderEntry> ListFolder(const std::u16string& folder, bool hidden);
// Whether `a` comes before `b` in that order.
bool NameBefore(const std::u16string& a, const std::u16string& b);
// An absolute path with no "." or ".." steps and no doubled or closing slash ("/" stays); a ".."
// after a symbolic link leads where the system leads. Empty for a relative path.
std::u16string PlainPath(const std::u16string& path);

// Case-insensitive match of one pattern ("*.png", "a?c") against a name; "*.*" matches every name.
bool MatchesPattern(const std::u16string& name, const std::u16string& pattern);
// "*.jpg;*.png" matches a name that any of its patterns matches.
bool MatchesAny(const std::u16string& name, const std::u16string& patterns);

// A 16 by 16 folder or page picture at (x, y).
void DrawFolderGlyph(HDC hdc, int x, int y);
void DrawFileGlyph(HDC hdc, int x, int y);

std::u16string ItemText(HWND list, int index, UINT getLength, UINT getText);
// The height of a list row of the dialog: a line of its text beside a 16-pixel glyph, at every
// DPI; `least` is its height at 96.
UINT RowHeight(HWND dialog, UINT least);

} // namespace platform::controls::dialogs
