// ShowWindow, minimise and maximise, and the stored placement.

#include "platform/user/Window.h"

#include "platform/base/LastError.h"
#include "platform/user/InputInternals.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowRecord.h"
#include "platform/gdi/DesktopSettings.h"
#include "platform/gdi/SystemModel.h"

using namespace user_detail;

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

namespace {
// The rectangle a maximised window takes: the work area (or the parent's client area) with the
// frame hanging outside.
RECT MaximizedRect(const WindowRecord& w)
{
    RECT area;
    if (w.style & WS_CHILD) {
        auto parent = FindWindowRecord(w.parent);
        // Window rectangles are kept in the parent's client coordinates, so the area starts at 0,
        // 0 here; a missing parent gives an empty area.
        area = { 0, 0, parent ? Width(parent->client) : 0, parent ? Height(parent->client) : 0 };
    } else {
        area = WorkArea();
    }
    // Only the strongest frame bit goes in, never the whole WS_CAPTION pair. With insets of 4 on
    // each side, a work area of 0, 0, 1280, 1024 becomes -4, -4, 1284, 1028.
    const DWORD frame = (w.style & WS_THICKFRAME) ? WS_THICKFRAME : (w.style & WS_DLGFRAME) ? WS_DLGFRAME : (w.style & WS_BORDER);
    const RECT in = FrameInsets(frame, w.exStyle & WS_EX_DLGMODALFRAME, false);
    return { area.left - in.left, area.top - in.top, area.right + in.right, area.bottom + in.bottom };
}

// With a taskbar a minimised window goes off the screen; without one (no window manager) it
// waits as a caption along the bottom of the work area, in the first free place from the left.
RECT MinimizedRect(const WindowRecord& w)
{
    const LONG width = 160, height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    const bool parked = !(w.style & WS_CHILD) && !MinimizedWindowsHidden();
    // The pair -1, -1 means no position is stored. An x of -32000 is left over from minimising off
    // the screen, so it doesn't count when the window must now be parked in view.
    const bool placed = (w.minPosition.x != -1 || w.minPosition.y != -1) && (w.minPosition.x != -32000 || !parked);
    POINT at = placed ? w.minPosition : POINT { -32000, -32000 };
    if (!placed && parked) {
        const RECT work = WorkArea();
        auto desktop = FindWindowRecord(GetDesktopWindow());
        at = { work.left, work.bottom - height };
        // Each pass tests one place against all top-level windows. The list is in z-order, not by
        // position, so a move to the right needs a fresh pass: with captions at 0 and 160, the
        // third window lands at 320.
        for (bool taken = true; taken && desktop;) {
            taken = false;
            for (HWND other : desktop->children) {
                auto o = FindWindowRecord(other);
                if (o && o.get() != &w && (o->style & (WS_MINIMIZE | WS_VISIBLE)) == (WS_MINIMIZE | WS_VISIBLE)
                    && o->window.left == at.x && o->window.top == at.y)
                    taken = true;
            }
            if (taken)
                at.x += width;
        }
    }
    return { at.x, at.y, at.x + width, at.y + height };
}
}

// Returns whether the window was visible before, not whether the call worked. It works out the new
// state, sends WM_SHOWWINDOW, updates the record under the lock, then lets SetWindowPos apply the
// rectangle and visibility.
BOOL ShowWindow(HWND window, int command)
{
    auto w = OwnedLive(window, false);
    if (!w)
        return FALSE;
    bool wasVisible;
    DWORD style;
    RECT target;
    UINT flags = SWP_NOACTIVATE;
    {
        // The lock covers only this snapshot. Messages are sent without it, because a handler may
        // run on another thread that needs the tree.
        Lock lock(TreeMutex());
        wasVisible = (w->style & WS_VISIBLE) != 0;
        style = w->style;
        target = w->window;
    }
    const bool topLevel = !(style & WS_CHILD);
    // Starting from the current state lets SW_SHOW, SW_SHOWNA and SW_SHOWNOACTIVATE show a window
    // without restoring it.
    DWORD newState = style & (WS_MINIMIZE | WS_MAXIMIZE);
    bool visible = true;
    switch (command) {
    case SW_HIDE: visible = false; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: newState = WS_MINIMIZE; break;
    case SW_SHOWMAXIMIZED: newState = WS_MAXIMIZE; break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
        // A window minimised while maximised goes back to maximised first; a second restore then
        // brings it to its normal rectangle.
        if (style & WS_MINIMIZE)
            newState = w->restoreToMaximized ? WS_MAXIMIZE : 0;
        else
            newState = 0;
        break;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    if (!visible && !wasVisible)
        return FALSE;
    // SW_SHOWMINIMIZED still activates; the other three minimising commands don't. A child is
    // never activated here.
    const bool activates = topLevel && visible && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE
        && command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE && command != SW_FORCEMINIMIZE;
    // Showing a visible window in the state it has changes nothing (it may still activate it).
    if (visible && wasVisible && newState == (style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        if (activates && w->owner == CurrentThreadQueue() && GetActiveWindow() != window && !(style & WS_DISABLED))
            SetActiveWindow(window);
        return TRUE;
    }
    if (visible && !wasVisible)
        SendMessage(window, WM_SHOWWINDOW, TRUE, 0);
    if (!visible && wasVisible)
        SendMessage(window, WM_SHOWWINDOW, FALSE, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window. The shared pointer keeps the record
    // readable, but the handle must be tested again.
    if (!IsWindow(window))
        return wasVisible;
    const bool stateChanges = newState != (style & (WS_MINIMIZE | WS_MAXIMIZE)) && visible;
    {
        Lock lock(TreeMutex());
        if (stateChanges) {
            // Saved only when leaving the normal state. Going from maximised to minimised must not
            // replace the restored rectangle with the maximised one.
            if (!(style & (WS_MINIMIZE | WS_MAXIMIZE)))
                w->normal = w->window;
            // Leaving the maximised state sets the flag when minimising and clears it when
            // restoring. Other changes leave it alone.
            if (style & WS_MAXIMIZE)
                w->restoreToMaximized = newState == WS_MINIMIZE;
            // Both bits are cleared before one is set, so a minimised window doesn't also carry
            // WS_MAXIMIZE; restoreToMaximized remembers that instead.
            w->style = (w->style & ~DWORD(WS_MINIMIZE | WS_MAXIMIZE)) | newState;
            if (newState == WS_MAXIMIZE) {
                target = MaximizedRect(*w);
                w->maxPosition = { target.left, target.top };
            } else if (newState == WS_MINIMIZE) {
                target = MinimizedRect(*w);
                // Storing the place lets the next minimise return to it.
                w->minPosition = { target.left, target.top };
            } else {
                target = w->normal;
            }
        }
    }
    // Without a state change the target is only the earlier snapshot, so size and position are
    // masked out. A handler may have moved the window since.
    if (!stateChanges)
        flags |= SWP_NOSIZE | SWP_NOMOVE;
    else
        flags |= SWP_FRAMECHANGED;
    flags |= visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    // Activation and raising go together: a command that doesn't activate also leaves the z-order
    // as it is.
    if (activates)
        flags &= ~SWP_NOACTIVATE;
    else
        flags |= SWP_NOZORDER;
    SetWindowPos(window, HWND_TOP, target.left, target.top, Width(target), Height(target), flags);
    // A hidden child gives the focus to its parent; hiding the active window passes the activation on.
    if (!visible && wasVisible && !topLevel && w->owner == CurrentThreadQueue() && IsWindow(window) && FocusWithin(window))
        SetFocus(GetParent(window));
    if (!visible && topLevel && IsWindow(window) && GetActiveWindow() == window)
        ActivateAnotherWindow(window);
    bool needSize;
    {
        // Read after SetWindowPos, when the window has been shown. The messages themselves go out
        // after the lock is released.
        Lock lock(TreeMutex());
        needSize = w->needSize && IsWindow(window);
    }
    if (needSize)
        SendSizeAndMove(w);
    return wasVisible;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement)
{
    Lock lock(TreeMutex());
    auto w = OwnedLive(window, false);
    if (!w || !placement) {
        // This replaces the error set by OwnedLive, so a bad handle is also reported as an invalid
        // parameter.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = w->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    placement->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->ptMinPosition = w->minPosition;
    placement->ptMaxPosition = w->maxPosition;
    // While minimised or maximised, `window` holds that state's rectangle and `normal` the
    // restored one. Otherwise `normal` may be stale.
    RECT normal = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->window;
    // Top-level windows other than tool windows report coordinates relative to the work area. With
    // a work area starting at 0, 30, a window at 100, 100 is reported at 100, 70.
    // SetWindowPlacement adds the same offset back.
    if (!(w->style & WS_CHILD) && !(w->exStyle & WS_EX_TOOLWINDOW)) {
        const RECT work = WorkArea();
        normal = Offset(normal, -work.left, -work.top);
    }
    placement->rcNormalPosition = normal;
    return TRUE;
}

BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement)
{
    auto w = OwnedLive(window, false);
    if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT normal = placement->rcNormalPosition;
    bool iconicOrZoomed;
    {
        Lock lock(TreeMutex());
        if (!(w->style & WS_CHILD) && !(w->exStyle & WS_EX_TOOLWINDOW)) {
            const RECT work = WorkArea();
            normal = Offset(normal, work.left, work.top);
        }
        // The minimised position needs its flag; the maximised position and the restore flag are
        // taken on every call.
        if (placement->flags & WPF_SETMINPOSITION)
            w->minPosition = placement->ptMinPosition;
        w->maxPosition = placement->ptMaxPosition;
        w->restoreToMaximized = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
        w->normal = normal;
        iconicOrZoomed = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    }
    // A minimised or maximised window isn't moved now. Its new rectangle waits in `normal` until
    // ShowWindow restores it.
    if (!iconicOrZoomed)
        SetWindowPos(window, nullptr, normal.left, normal.top, Width(normal), Height(normal), SWP_NOZORDER | SWP_NOACTIVATE);
    switch (placement->showCmd) {
    case SW_HIDE: ShowWindow(window, SW_HIDE); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: ShowWindow(window, SW_SHOWMINNOACTIVE); break;
    case SW_SHOWMAXIMIZED: ShowWindow(window, SW_SHOWMAXIMIZED); break;
    default:
        // If WPF_RESTORETOMAXIMIZED is set, SW_RESTORE takes a minimised window only as far as
        // maximised. The call below then applies the requested command, so SW_SHOWNORMAL still
        // ends at the normal rectangle.
        if (iconicOrZoomed)
            ShowWindow(window, SW_RESTORE);
        ShowWindow(window, int(placement->showCmd) == SW_SHOWNA ? SW_SHOWNA : int(placement->showCmd));
        break;
    }
    return TRUE;
}

BOOL BringWindowToTop(HWND window)
{
    // SWP_NOACTIVATE is left out, as it is for the commands that activate in ShowWindow.
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
