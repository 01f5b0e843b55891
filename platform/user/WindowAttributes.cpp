// Properties, text, visibility and enabled state, menu bars and the system menu.

#include "platform/user/Window.h"

#include "platform/base/LastError.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowRecord.h"
#include "platform/base/TextCase.h"

#include <algorithm>
#include <utility>

using namespace user_detail;

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

namespace {
// Builds the key under which SetPropW stores a property and by which GetPropW and RemovePropW look
// for it; all three must go through here to agree. An integer atom passed in place of a string
// becomes "#" plus one character of that value, so atom 0xC001 gives '#' followed by the code unit
// 0xC001. A real string is lowercased, so "MyProp" and "myprop" are one property.
std::u16string PropKey(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return u"#" + std::u16string(1, char16_t(reinterpret_cast<ULONG_PTR>(name)));
    return AsciiLowerCopy(name);
}
}

// ---- Properties, text, state -----------------------------------------------------------------

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    if (!w || !name) {
        // A missing window is reported ahead of a null name when both are wrong.
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const std::u16string key = PropKey(name);
    // An existing entry is overwritten in place, so a key occurs once at most. GetPropW and
    // RemovePropW depend on that when they stop at the first match.
    for (auto& p : w->props)
        if (p.first == key) {
            p.second = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    if (!w || !name)
        return nullptr;
    const std::u16string key = PropKey(name);
    for (auto& p : w->props)
        if (p.first == key)
            return p.second;
    return nullptr;
}

HANDLE RemovePropW(HWND window, LPCWSTR name)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    if (!w || !name)
        return nullptr;
    const std::u16string key = PropKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            // The handle is read out first because erase invalidates the iterator. It goes back to
            // the caller; nothing here frees it.
            HANDLE data = it->second;
            w->props.erase(it);
            return data;
        }
    return nullptr;
}

// Goes through WM_SETTEXT instead of writing the record, so the window's own procedure decides
// what the text means to it. A null text is sent as an empty string, and the procedure's answer
// becomes the result.
BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!TreeWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessage(window, WM_SETTEXT, 0, LPARAM(text ? text : u"")) ? TRUE : FALSE;
}

namespace {
// `count` includes the terminating zero, so at most count - 1 characters are copied: "Hello" with
// a count of 4 leaves "Hel" and returns 3. With no buffer or no room nothing is written.
int CopyText(const std::u16string& text, WCHAR* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    const int n = std::min(int(text.size()), count - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}
}

int GetWindowTextW(HWND window, WCHAR* buffer, int count)
{
    auto w = TreeWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // The buffer becomes an empty string on failure too, so a caller that ignores the result
        // does not read what was in it before.
        if (buffer && count > 0)
            buffer[0] = 0;
        return 0;
    }
    // The calling thread's own window is asked by message, which lets its procedure supply text
    // that is not in the record. The tree lock is not taken here around the send.
    if (w->owner == CurrentThreadQueue())
        return int(SendMessage(window, WM_GETTEXT, WPARAM(count), LPARAM(buffer)));
    Lock lock(TreeMutex()); // another thread's window: its stored text, without a message
    return CopyText(w->text, buffer, count);
}

// Follows the same split as GetWindowTextW: a message for the thread's own window, the stored text
// for another's. An unknown handle gives 0, just as an empty text does.
int GetWindowTextLengthW(HWND window)
{
    auto w = TreeWindow(window);
    if (!w)
        return 0;
    if (w->owner == CurrentThreadQueue())
        return int(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
    Lock lock(TreeMutex());
    return int(w->text.size());
}

BOOL IsWindowVisible(HWND window)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    return w && Showing(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call worked. The tree
// lock is taken in two short sections, with the messages sent between and after them, so that
// window procedures do not run under it.
BOOL EnableWindow(HWND window, BOOL enable)
{
    bool wasDisabled;
    {
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        if (!w)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Equal values mean the window is already in the wanted state: disabled (true) with
        // `enable` FALSE gives true == true, and no message is sent.
        if (wasDisabled == !enable)
            return wasDisabled;
    }
    // A window being disabled ends what it was doing with the mouse.
    if (!enable) {
        SendMessage(window, WM_CANCELMODE, 0, 0);
        if (CaptureWithin(window))
            ReleaseCapture();
    }
    {
        Lock lock(TreeMutex());
        // Looked up afresh, since a handler of the messages above may have destroyed the window.
        auto w = TreeWindow(window);
        if (!w)
            return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Only the window itself gives up the focus: a child keeps it. A dialog's control hands it on
    // within its dialog, whose keys would else reach nothing (D550).
    if (!enable && GetFocus() == window && !HandFocusOnFromDisabled(window))
        SetFocus(nullptr);
    // Sent after the style bit has changed, so a handler that calls IsWindowEnabled sees the new
    // state.
    SendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsIconic(HWND window)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

HMENU GetMenu(HWND window)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

// A null `menu` takes the bar away. The menu that was set before is not destroyed here, so whoever
// holds its handle still has to deal with it.
BOOL SetMenu(HWND window, HMENU menu)
{
    {
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        if (!w || (w->style & WS_CHILD) || (menu && !IsMenu(menu))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        w->menu = menu;
    }
    // Position and size stay as they are; SWP_FRAMECHANGED alone makes SetWindowPos send
    // WM_NCCALCSIZE, so the client area can make room for the bar or take its row back.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL DrawMenuBar(HWND window)
{
    if (!TreeWindow(window))
        return FALSE;
    return RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// The menu is built at the first request and kept in the record, so items a caller adds are still
// there at the next call. With `revert` the kept menu is destroyed and null returned; the next
// plain call builds a new one.
HMENU GetSystemMenu(HWND window, BOOL revert)
{
    HMENU menu;
    DWORD style;
    {
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        if (!w || w->isDesktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (revert) {
            // The exchange clears the field before DestroyMenu runs, so the record does not keep a
            // destroyed handle.
            if (w->systemMenu)
                DestroyMenu(std::exchange(w->systemMenu, nullptr));
            return nullptr;
        }
        if (!w->systemMenu) {
            w->systemMenu = CreatePopupMenu();
            AppendMenuW(w->systemMenu, MF_STRING, SC_RESTORE, u"&Restore");
            AppendMenuW(w->systemMenu, MF_STRING, SC_MOVE, u"&Move");
            AppendMenuW(w->systemMenu, MF_STRING, SC_SIZE, u"&Size");
            AppendMenuW(w->systemMenu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
            AppendMenuW(w->systemMenu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
            AppendMenuW(w->systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(w->systemMenu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
            SetMenuDefaultItem(w->systemMenu, SC_CLOSE, FALSE);
        }
        menu = w->systemMenu;
        // The style is copied under the lock, and the items below are all judged by this one
        // snapshot.
        style = w->style;
    }
    const bool minimized = (style & WS_MINIMIZE) != 0;
    const bool maximized = (style & WS_MAXIMIZE) != 0;
    auto enable = [&](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    // Worked out at every call, because the window may have changed state since the last. A
    // maximized window with a thick frame and both boxes gets Restore and Minimize enabled, and
    // Move, Size and Maximize grayed.
    enable(SC_RESTORE, minimized || maximized);
    enable(SC_MOVE, !maximized);
    enable(SC_SIZE, (style & WS_THICKFRAME) && !minimized && !maximized);
    enable(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !minimized);
    enable(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !maximized);
    return menu;
}
