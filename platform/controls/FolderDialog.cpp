// The folder picker: the home folder and the file-system root as the top of a tree of folders
// (a list whose items are indented by depth; a double click or Right opens a folder, Left closes
// it), an optional edit for a typed name or path, OK and Cancel. The result is an allocated path.

#include "platform/controls/CommonDialogsInternal.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/base/File.h"
#include "platform/base/NameLook.h"
#include "platform/user/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::controls {

using namespace dialogs;
using resources::ResDialog;
using resources::ResDialogControl;

namespace {

// One row of the tree. The tree has no parent or child links: depth and order carry it. The rows
// right after a node with a greater depth are its descendants, and the first row of the same or a
// lesser depth ends them. With depths 0, 1, 2, 1 row 2 is a child of row 1, and row 3 a sibling of
// row 1.
struct Node {
    std::u16string path;
    std::u16string label;
    int depth = 0;
    bool open = false;
};

// State of one run of the dialog. It lives on the stack of SHBrowseForFolderW and the dialog
// procedure finds it through DWLP_USER. `info` stays the caller's; `chosen` is filled by OnOk just
// before it ends the dialog.
struct FolderDialog {
    BROWSEINFOW* info = nullptr;
    // A list box index is used directly as an index here, so a change to this vector needs a
    // Rebuild before the list's selection is read again.
    std::vector<Node> nodes; // the list's items, in order
    std::u16string chosen;
    bool enableOk = true;
};

// Both tables are static because the dialog record points at the controls and a reference to it is
// returned. The list's styles decide which messages the procedure gets: owner-draw brings
// WM_MEASUREITEM and WM_DRAWITEM, LBS_WANTKEYBOARDINPUT brings WM_VKEYTOITEM, and LBS_NOTIFY the
// selection and double-click codes.
const ResDialog& Template()
{
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    static const ResDialogControl controls[] = {
        { u"Static", u"", 0, false, UINT(kFolderDialogTitle), kChild | SS_LEFT | SS_NOPREFIX, 0, 6, 6, 220, 18, 0 },
        { u"ListBox", u"", 0, false, UINT(kFolderDialogTree),
            kChild | WS_TABSTOP | WS_GROUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS
                | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT,
            0, 6, 26, 220, 120, 0 },
        { u"Static", u"F&older:", 0, false, 0x3745, kChild | SS_LEFT, 0, 6, 153, 30, 9, 0 },
        { u"Edit", u"", 0, false, UINT(kFolderDialogEdit), kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 38, 151,
            188, 12, 0 },
        { u"Button", u"OK", 0, false, IDOK, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 122, 170, 50, 14, 0 },
        { u"Button", u"Cancel", 0, false, IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 176, 170, 50, 14, 0 },
    };
    static const ResDialog dialog { resources::kDialogTag,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 0, 0, 0, 232, 190, u"Browse For Folder", u"",
        u"", 8, u"MS Shell Dlg", std::size(controls), controls };
    return dialog;
}

HWND Tree(HWND dialog) { return GetDlgItem(dialog, kFolderDialogTree); }

// Passes an event to the caller's hook along with the caller's own lParam, or does nothing without
// a hook. The hook's return value is dropped, so OnOk keeps the dialog open after a failed check
// whatever the hook answers.
void Callback(HWND dialog, FolderDialog& d, UINT message, LPARAM lParam)
{
    if (d.info->lpfn)
        d.info->lpfn(dialog, message, lParam, d.info->lParam);
}

// An item list is here nothing but the zero-terminated path in a malloc block, cast to the list
// type; SHGetPathFromIDListW and SHGetNameFromIDList read it back the same way. "/a" takes three
// units, the zero included. The receiver owns the block; null means the allocation failed.
PIDLIST_ABSOLUTE MakeList(const std::u16string& path)
{
    auto* block = static_cast<WCHAR*>(std::malloc((path.size() + 1) * sizeof(WCHAR)));
    if (!block)
        return nullptr;
    std::memcpy(block, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

// Refills the list box from the nodes. The reset drops the selection, so the caller names the row
// to select. LB_SETCURSEL sends no LBN_SELCHANGE, so a caller that moves the selection must call
// SelectionChanged itself.
void Rebuild(HWND dialog, FolderDialog& d, int select)
{
    HWND tree = Tree(dialog);
    SendMessage(tree, WM_SETREDRAW, FALSE, 0);
    SendMessage(tree, LB_RESETCONTENT, 0, 0);
    for (const Node& node : d.nodes)
        SendMessage(tree, LB_ADDSTRING, 0, LPARAM(node.label.c_str()));
    SendMessage(tree, LB_SETCURSEL, WPARAM(select), 0);
    SendMessage(tree, WM_SETREDRAW, TRUE, 0);
    // Nothing was painted while redrawing was off, so the whole list has to be marked for painting
    // now.
    InvalidateRect(tree, nullptr, TRUE);
}

// Takes the row from the list box and not from a parameter, so the selection must be set before
// the call. The label it puts in the edit is what OnOk later compares with, to tell a typed name
// from an untouched one.
void SelectionChanged(HWND dialog, FolderDialog& d)
{
    const LRESULT index = SendMessage(Tree(dialog), LB_GETCURSEL, 0, 0);
    if (index < 0 || size_t(index) >= d.nodes.size())
        return;
    const Node& node = d.nodes[size_t(index)];
    SetDlgItemTextW(dialog, kFolderDialogEdit, node.label.c_str());
    PIDLIST_ABSOLUTE list = MakeList(node.path);
    Callback(dialog, d, BFFM_SELCHANGED, LPARAM(list));
    // The list is lent to the hook for the length of the call only; a hook that wants to keep the
    // path must copy it.
    ILFree(list);
}

// Adds the direct child folders of one row, a level at a time. It does not touch the list box:
// Toggle and SelectPath call Rebuild afterwards.
void Open(FolderDialog& d, size_t index)
{
    if (index >= d.nodes.size() || d.nodes[index].open)
        return;
    // Set before the listing and whatever it yields, so a folder without subfolders counts as open
    // too and is not listed again until it is closed.
    d.nodes[index].open = true;
    std::vector<Node> children;
    for (const FolderEntry& e : ListFolder(d.nodes[index].path, false))
        if (e.folder)
            children.push_back({ Join(d.nodes[index].path, e.name), e.name, d.nodes[index].depth + 1, false });
    d.nodes.insert(d.nodes.begin() + std::ptrdiff_t(index + 1), children.begin(), children.end());
}

// Removes the whole subtree, not just the children. With depths 0, 1, 2, 2, 1 and index 1, `end`
// runs from 2 to 4 and rows 2 and 3 go. Opening the folder again lists it afresh, with its
// subfolders closed.
void Close(FolderDialog& d, size_t index)
{
    if (index >= d.nodes.size() || !d.nodes[index].open)
        return;
    d.nodes[index].open = false;
    size_t end = index + 1;
    while (end < d.nodes.size() && d.nodes[end].depth > d.nodes[index].depth)
        ++end;
    d.nodes.erase(d.nodes.begin() + std::ptrdiff_t(index + 1), d.nodes.begin() + std::ptrdiff_t(end));
}

void Toggle(HWND dialog, FolderDialog& d, size_t index, bool open)
{
    if (open)
        Open(d, index);
    else
        Close(d, index);
    // Rows come and go only behind `index`, so the same number still names the same folder and the
    // selection does not move.
    Rebuild(dialog, d, int(index));
}

// Opens the folders down to `path` (under the home folder when it lies there, else under the
// root) and selects it; false when it is no folder. The path is walked made plain ("./", "../",
// "//" and a closing "/" are no steps of the tree), and a folder on it that the list leaves out (a
// hidden one, or one in a folder that cannot be listed) is shown for the walk.
bool SelectPath(HWND dialog, FolderDialog& d, const std::u16string& given)
{
    const std::u16string path = PlainPath(given);
    if (path.empty() || !IsFolder(path))
        return false;
    // The added slash makes whole names match: "/home/ab" does not hold "/home/abc". The root
    // already ends in a slash, and "//" would match no plain path.
    auto within = [&path](const std::u16string& folder) {
        return path == folder || path.rfind(folder == u"/" ? folder : folder + u"/", 0) == 0;
    };
    size_t at = SIZE_MAX;
    for (size_t top = 0; top < d.nodes.size(); ++top) {
        if (d.nodes[top].depth != 0)
            continue;
        const std::u16string& root = d.nodes[top].path;
        // The longest top that holds the path wins. For "/home/u/x" with the tops "/home/u" and
        // "/", the walk starts at the home folder. With a root given by the caller, a path outside
        // it finds no top at all.
        if (within(root) && (at == SIZE_MAX || root.size() > d.nodes[at].path.size()))
            at = top;
    }
    if (at == SIZE_MAX)
        return false;
    // Each pass goes down one level, to the child that is the path or holds it, until the row's
    // path equals the wanted one or no further step is found.
    while (d.nodes[at].path != path) {
        Open(d, at);
        const int depth = d.nodes[at].depth + 1;
        size_t next = SIZE_MAX;
        size_t end = at + 1;
        // The loop runs on after a match because `end` must come out one past the last descendant
        // of `at`; the insertion below uses it as its limit.
        for (; end < d.nodes.size() && d.nodes[end].depth >= depth; ++end)
            if (next == SIZE_MAX && d.nodes[end].depth == depth && within(d.nodes[end].path))
                next = end;
        if (next == SIZE_MAX) {
            const std::u16string& parent = d.nodes[at].path;
            // The next name on the path. From "/home/u" to "/home/u/.x/y" the rest is ".x/y" and
            // the name ".x". The root's own slash is already counted in its length, so nothing
            // more is skipped there.
            const std::u16string rest = path.substr(parent.size() + (parent == u"/" ? 0 : 1));
            const std::u16string name = rest.substr(0, rest.find(u'/'));
            const std::u16string folder = Join(parent, name);
            if (name.empty() || !IsFolder(folder))
                break;
            next = at + 1;
            // Passes the siblings that sort before the name, together with their open subtrees, so
            // the new row lands in order and never between a sibling and its descendants.
            while (next < end && (d.nodes[next].depth > depth || NameBefore(d.nodes[next].label, name)))
                ++next;
            // `parent` refers into the vector and may dangle after this insert, which is why the
            // new path is worked out beforehand. The row stays until a folder above it is closed.
            d.nodes.insert(d.nodes.begin() + std::ptrdiff_t(next), Node { folder, name, depth, false });
        }
        at = next;
    }
    // The list shows the nodes as they now are, whether the walk got there or not.
    Rebuild(dialog, d, int(at));
    SelectionChanged(dialog, d);
    return d.nodes[at].path == path;
}

void OnOk(HWND dialog, FolderDialog& d)
{
    const LRESULT index = SendMessage(Tree(dialog), LB_GETCURSEL, 0, 0);
    std::u16string path = index >= 0 && size_t(index) < d.nodes.size() ? d.nodes[size_t(index)].path : u"";
    if (d.info->ulFlags & BIF_EDITBOX) {
        // The field whole: a path is as long as the user made it.
        HWND edit = GetDlgItem(dialog, kFolderDialogEdit);
        // One unit more than the text, for the terminating zero; the resize then cuts the string
        // to the count really copied.
        std::u16string text(size_t(std::max(GetWindowTextLengthW(edit), 0)) + 1, u'\0');
        text.resize(size_t(std::max(GetWindowTextW(edit, text.data(), int(text.size())), 0)));
        // Text equal to the selected label was put there by SelectionChanged, so the row's full
        // path stands. Otherwise "File System", the label of "/", would be looked up as a folder
        // of that name.
        if (!text.empty() && (index < 0 || text != d.nodes[size_t(index)].label)) {
            // A leading slash makes the text a path of its own; other text is taken below the
            // selected folder, or below the home folder when nothing is selected.
            std::u16string candidate = text[0] == u'/' ? text : Join(path.empty() ? HomeFolder() : path, text);
            // Only a name that is not there is told so; anything else that is no folder it can
            // reach (a file, a loop of links, a name inside a folder it cannot search) is told by
            // why, since the caller could reach it no better (D773).
            if (const DWORD error = FolderLookError(candidate.c_str())) {
                const std::u16string told = IsNoSuchNameError(error) ? text + u"\nThe folder does not exist."
                                                                     : text + u": " + UnreachableReason(error);
                // The hook hears of the bad name before the message box, and only if the caller
                // asked for validation. The return below leaves the dialog open for another try.
                if (d.info->ulFlags & BIF_VALIDATE)
                    Callback(dialog, d, BFFM_VALIDATEFAILEDW, LPARAM(text.c_str()));
                MessageBoxW(dialog, told.c_str(), u"Browse For Folder", MB_OK | MB_ICONWARNING);
                return;
            }
            const std::u16string plain = PlainPath(candidate);
            path = plain.empty() ? WithoutTrailingSlash(candidate) : plain;
        }
    }
    // With nothing selected and nothing typed, OK has no effect and the dialog stays.
    if (path.empty())
        return;
    d.chosen = path;
    EndDialog(dialog, IDOK);
}

// `d` is null until WM_INITDIALOG has stored it. The list box can ask for its row height before
// that, so WM_MEASUREITEM manages without `d`, while the cases that use it test it first.
INT_PTR FolderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* d = reinterpret_cast<FolderDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<FolderDialog*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(d));
        SetDlgItemTextW(dialog, kFolderDialogTitle, d->info->lpszTitle ? d->info->lpszTitle : u"");
        // The tops as plain paths, so that a path walked down from them meets their children.
        auto plain = [](const std::u16string& folder) {
            const std::u16string p = PlainPath(folder);
            return p.empty() ? folder : p;
        };
        if (d->info->pidlRoot) {
            const std::u16string root = plain(reinterpret_cast<const WCHAR*>(d->info->pidlRoot));
            d->nodes.push_back({ root, NameOf(root), 0, false });
        } else {
            const std::u16string home = plain(HomeFolder());
            d->nodes.push_back({ home, NameOf(home), 0, false });
            d->nodes.push_back({ u"/", u"File System", 0, false });
        }
        // Only the first top starts open, so the rows are the home folder, its subfolders, then
        // the closed "File System".
        Open(*d, 0);
        Rebuild(dialog, *d, 0);
        const bool edit = (d->info->ulFlags & BIF_EDITBOX) != 0;
        ShowWindow(GetDlgItem(dialog, kFolderDialogEdit), edit ? SW_SHOW : SW_HIDE);
        ShowWindow(GetDlgItem(dialog, 0x3745), edit ? SW_SHOW : SW_HIDE);
        SetFocus(Tree(dialog));
        SelectionChanged(dialog, *d);
        // Sent last, when the tree is filled and has a selection, so the hook can already answer
        // with BFFM_SETSELECTIONW. It has had one BFFM_SELCHANGED by then.
        Callback(dialog, *d, BFFM_INITIALIZED, 0);
        // FALSE tells the dialog manager that the focus has been set here; TRUE would let it
        // choose a control itself.
        return FALSE;
    }
    case BFFM_SETSELECTIONW:
        if (d) {
            // wParam TRUE: lParam is a path; FALSE: an item list (also a path here).
            const auto* path = reinterpret_cast<const WCHAR*>(lParam);
            if (path)
                SelectPath(dialog, *d, path);
        }
        return TRUE;
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
        return TRUE;
    case BFFM_SETOKTEXT:
        SetDlgItemTextW(dialog, IDOK, reinterpret_cast<const WCHAR*>(lParam));
        return TRUE;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlID != UINT(kFolderDialogTree))
            return FALSE;
        // A line of the dialog's text at any DPI (D420).
        item->itemHeight = RowHeight(dialog, 18);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!d || item.CtlID != UINT(kFolderDialogTree))
            return FALSE;
        RECT r = item.rcItem;
        FillSolid(item.hDC, r, GetSysColor(COLOR_WINDOW));
        // An item of -1 asks for a row when the list is empty. The background is already filled,
        // so there is nothing more to draw.
        if (item.itemID == UINT(-1) || item.itemID >= d->nodes.size())
            return TRUE;
        const Node& node = d->nodes[item.itemID];
        const int left = r.left + 2 + node.depth * 16;
        DrawFolderGlyph(item.hDC, left, r.top + (r.bottom - r.top - 16) / 2);
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        SIZE extent {};
        GetTextExtentPoint32W(item.hDC, node.label.c_str(), int(node.label.size()), &extent);
        // The box is the text's width plus 4, so centred text has 2 pixels free on either side,
        // and the highlight covers the label alone, not the glyph or the rest of the row.
        RECT label { left + 19, r.top + 1, left + 19 + extent.cx + 4, r.bottom - 1 };
        if (selected)
            FillSolid(item.hDC, label, GetSysColor(COLOR_HIGHLIGHT));
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextW(item.hDC, node.label.c_str(), int(node.label.size()), &label,
            DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        if (item.itemState & ODS_FOCUS)
            DrawFocusRect(item.hDC, &label);
        return TRUE;
    }
    case WM_VKEYTOITEM: {
        // Right opens the folder, Left closes it (or goes to its parent).
        if (!d)
            return -1;
        const int key = LOWORD(DWORD(wParam));
        const LRESULT index = SendMessage(Tree(dialog), LB_GETCURSEL, 0, 0);
        // -1 leaves the key to the list box, so Up, Down and the rest work as usual; the -2 at the
        // end says the key is fully dealt with.
        if (index < 0 || (key != VK_RIGHT && key != VK_LEFT))
            return -1;
        // Refers into the vector that Toggle grows or shrinks, so it must not be read after a
        // Toggle.
        Node& node = d->nodes[size_t(index)];
        if (key == VK_RIGHT) {
            Toggle(dialog, *d, size_t(index), true);
        } else if (node.open) {
            Toggle(dialog, *d, size_t(index), false);
        } else {
            // The nearest earlier row of lesser depth is the parent. With depths 0, 1, 2, 2, Left
            // on row 3 passes row 2 and stops at row 1. A top has no such row and keeps the
            // selection.
            for (LRESULT i = index - 1; i >= 0; --i) {
                if (d->nodes[size_t(i)].depth < node.depth) {
                    SendMessage(Tree(dialog), LB_SETCURSEL, WPARAM(i), 0);
                    SelectionChanged(dialog, *d);
                    break;
                }
            }
        }
        return -2;
    }
    case WM_COMMAND: {
        if (!d)
            return FALSE;
        const int id = LOWORD(DWORD(wParam));
        const WORD code = HIWORD(DWORD(wParam));
        switch (id) {
        case kFolderDialogTree:
            if (code == LBN_SELCHANGE) {
                SelectionChanged(dialog, *d);
            } else if (code == LBN_DBLCLK) {
                const LRESULT index = SendMessage(Tree(dialog), LB_GETCURSEL, 0, 0);
                if (index >= 0)
                    Toggle(dialog, *d, size_t(index), !d->nodes[size_t(index)].open);
            }
            return TRUE;
        case IDOK:
            OnOk(dialog, *d);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

} // namespace

} // namespace platform::controls

// Runs the dialog with its state on this stack frame and returns a new item list that the caller
// owns. Null stands alike for a null `info`, Cancel, a dialog that did not run and a failed
// allocation.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info)
{
    using namespace platform::controls;
    if (!info)
        return nullptr;
    RegisterControlClasses();
    FolderDialog d;
    d.info = info;
    const INT_PTR answer = dialogs::RunModal(Template(), info->hwndOwner, FolderDialogProc, LPARAM(&d));
    if (answer != IDOK || d.chosen.empty())
        return nullptr;
    if (info->pszDisplayName) {
        const std::u16string name = dialogs::NameOf(d.chosen);
        // The display name is cut to MAX_PATH - 1 units plus the zero, so the caller's buffer must
        // hold MAX_PATH. The returned list keeps the full path.
        const size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(info->pszDisplayName, name.data(), n * sizeof(WCHAR));
        info->pszDisplayName[n] = 0;
    }
    return MakeList(d.chosen);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, WCHAR* path)
{
    if (!list || !path)
        return FALSE;
    const auto* text = reinterpret_cast<const WCHAR*>(list);
    const std::u16string value = text;
    // A path too long for a MAX_PATH buffer is refused with an empty string, not cut, since a cut
    // path would name another folder.
    if (value.size() >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    std::memcpy(path, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

// Serves only the file-system path form. `*name` is cleared before the other checks, so it is null
// after each failure except that of a null `name`. E_FAIL means the copy could not be allocated.
HRESULT SHGetNameFromIDList(PCIDLIST_ABSOLUTE list, SIGDN kind, WCHAR** name)
{
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    if (!list || kind != SIGDN_FILESYSPATH)
        return E_INVALIDARG;
    // The list is the path itself: a copy of it is the name.
    *name = reinterpret_cast<WCHAR*>(platform::controls::MakeList(reinterpret_cast<const WCHAR*>(list)));
    return *name ? S_OK : E_FAIL;
}

// Takes the text as it is: the path is neither made plain nor looked up, so a list can name a
// folder that does not exist.
PIDLIST_ABSOLUTE ILCreateFromPathW(const WCHAR* path)
{
    return path ? platform::controls::MakeList(path) : nullptr;
}
