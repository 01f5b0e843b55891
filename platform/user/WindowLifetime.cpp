// Creation and destruction of windows, in the order of messages callers rely on.

#include "platform/user/Window.h"

#include "platform/base/LastError.h"
#include "platform/user/InputInternals.h"
#include "platform/user/Mdi.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowRecord.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

using namespace user_detail;

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

namespace {
// The last steps of every way a window goes: its system menu, its place on the screen and in
// its parent's children, its class's count and its surface. Call with TreeMutex() held.
void TakeOut(WindowRecord& w)
{
    // The field is emptied before DestroyMenu runs, so the record never holds the handle of a menu
    // being destroyed.
    if (w.systemMenu)
        DestroyMenu(std::exchange(w.systemMenu, nullptr));
    // The screen area has to be worked out while the window is still linked and still has its
    // surface; after the steps below its place is lost.
    if (Showing(w))
        DamageScreen(WindowOnScreen(w));
    Unlink(w);
    // Balances the increment in CreateWindowExW, so the class's count matches its linked windows.
    if (w.windowClass)
        --w.windowClass->windows;
    w.surface.reset();
    SurfaceChanged(w);
}
}

// Climbs one level per turn, testing the style of the window last told. For a button in a child
// panel of a frame, the panel hears first, then the frame because the panel is itself a child; the
// frame is not, so the climb ends. WS_EX_NOPARENTNOTIFY on any level stops it there.
void user_detail::NotifyParents(const WindowPtr& w, UINT event)
{
    HWND child = w->handle;
    DWORD style;
    DWORD exStyle;
    HWND parent;
    LONG_PTR id;
    {
        Lock lock(TreeMutex());
        style = w->style;
        exStyle = w->exStyle;
        parent = w->parent;
        id = w->id;
    }
    while ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
        auto p = TreeWindow(parent);
        if (!p || p->isDesktop)
            return;
        // The id and handle stay those of the original window at every level. The id is cut to 16
        // bits to share wParam with the event.
        SendMessage(parent, WM_PARENTNOTIFY, MAKELONG(WORD(event), WORD(id)), LPARAM(child));
        // Taken after the send and released at the end of the turn, so this loop does not hold the
        // tree lock while a parent's procedure runs.
        Lock lock(TreeMutex());
        style = p->style;
        exStyle = p->exStyle;
        parent = p->parent;
    }
}

// Frees a window and its children without messages (a failed creation, an ended thread).
void user_detail::Discard(const WindowPtr& w)
{
    // A copy, because each child's own Discard unlinks it from this list while the loop runs.
    std::vector<HWND> children;
    {
        Lock lock(TreeMutex());
        children = w->children;
    }
    for (HWND h : children)
        if (auto c = TreeWindow(h))
            Discard(c);
    {
        Lock lock(TreeMutex());
        TakeOut(*w);
    }
    RetireRecord(w);
}

namespace {
// First pass of destruction, parents before children. The children are read after WM_DESTROY
// returns, so a handler that destroys or adds some is taken into account.
void SendDestroy(const WindowPtr& w)
{
    SendMessage(w->handle, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        Lock lock(TreeMutex());
        children = w->children;
    }
    for (HWND h : children) {
        auto c = TreeWindow(h);
        if (!c)
            continue;
        {
            Lock lock(TreeMutex());
            // Such a child has its own destruction under way further up the stack; going on would
            // send it WM_DESTROY twice.
            if (c->destroying)
                continue;
            // Also makes a DestroyWindow call on this child from its own handler return at once.
            c->destroying = true;
        }
        SendDestroy(c);
    }
}

// Second pass, children before parents. With SendDestroy, a parent P and child C see WM_DESTROY at
// P, then C, then WM_NCDESTROY at C, then P. The record is unlinked and retired after its last
// message, so the handler still has a window to work with.
void FreeTree(const WindowPtr& w)
{
    std::vector<HWND> children;
    {
        Lock lock(TreeMutex());
        children = w->children;
    }
    for (HWND h : children)
        if (auto c = TreeWindow(h))
            FreeTree(c);
    SendMessage(w->handle, WM_NCDESTROY, 0, 0);
    {
        Lock lock(TreeMutex());
        TakeOut(*w);
        w->children.clear();
    }
    RetireRecord(w);
}
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    EnsureMdiClientClass(className);
    auto record = std::make_shared<WindowRecord>();
    const bool child = (style & WS_CHILD) != 0;
    {
        Lock lock(TreeMutex());
        auto windowClass = FindClass(className);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto parentRecord = parent ? TreeWindow(parent) : nullptr;
        // A parent handle that does not resolve fails for children and top-level windows alike; a
        // null one fails just for a child, below.
        if (parent && !parentRecord) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (child && !parentRecord) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        record->isWindow = true;
        record->windowClass = windowClass;
        record->owner = CurrentThreadQueue();
        record->procedure = windowClass->info.lpfnWndProc;
        // Keyboard cues start hidden (unless the system shows them) and children inherit them.
        record->uiState = child ? parentRecord->uiState : InitialUiState();
        if (child) {
            record->parent = parent;
            // For a child the menu argument carries its control id.
            record->id = LONG_PTR(menu);
            if ((parentRecord->exStyle & WS_EX_LAYOUTRTL) && !(parentRecord->exStyle & WS_EX_NOINHERITLAYOUT))
                exStyle |= WS_EX_LAYOUTRTL;
        } else {
            // A top-level window hangs under the desktop; the parent argument becomes its owner
            // instead, raised to its top-level window when a child was passed.
            record->parent = DesktopRecord()->handle;
            record->menu = menu;
            if (parentRecord && !parentRecord->isDesktop)
                record->ownerWindow = TopLevelOf(parentRecord)->handle;
            if (!(style & WS_POPUP))
                style |= WS_CAPTION | WS_CLIPSIBLINGS; // overlapped windows always have a caption
        }
        // With x defaulted, y is ignored, and with width defaulted so is height. Steps run 0, 26,
        // up to 182 and the ninth window starts at 0 again. A 1920 by 1040 work area gives a
        // default size of 1440 by 780. Defaults left over, as for a child, become 0 below.
        if (!child && x == CW_USEDEFAULT) {
            static std::atomic<int> cascade { 0 };
            const RECT work = WorkArea();
            const int step = 26 * (cascade++ % 8);
            x = work.left + step;
            y = work.top + step;
            if (width == CW_USEDEFAULT) {
                width = Width(work) * 3 / 4;
                height = Height(work) * 3 / 4;
            }
        }
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
        // The record stays invisible through all creation messages; the local style keeps
        // WS_VISIBLE for the ShowWindow call at the end.
        record->style = style & ~DWORD(WS_VISIBLE);
        record->exStyle = exStyle;
        record->instance = instance;
        record->window = { x, y, x + std::max(0, width), y + std::max(0, height) };
        record->client = record->window;
        record->normal = record->window;
        record->extra.resize(size_t(windowClass->info.cbWndExtra));
        // Must come before the hook and WM_NCCREATE, which hand the handle to other code.
        RegisterRecord(record);
        ++windowClass->windows;
        // A new child goes under its siblings (GW_CHILD is the first created); a new top-level
        // window goes on top of its band.
        LinkAt(*record, child ? HWND_BOTTOM : HWND_TOP);
        if (!child) {
            record->surface = std::make_shared<Surface>();
            ResizeSurface(*record);
            if (record->ownerWindow)
                if (auto o = FindWindowRecord(record->ownerWindow))
                    LiftOwned(*o);
        }
    }
    const HWND hwnd = record->handle;
    // The hook and the messages share this one structure, whose fields run height before width and
    // y before x.
    CREATESTRUCTW cs { param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle };
    CBT_CREATEWNDW cbt { &cs, HWND_TOP };
    // A nonzero answer vetoes the window. Its procedure has heard nothing yet, so it goes without
    // messages.
    if (CallHooks(WH_CBT, HCBT_CREATEWND, WPARAM(hwnd), LPARAM(&cbt)) != 0) {
        Discard(record);
        return nullptr;
    }
    if (!child) {
        const MINMAXINFO info = AskMinMaxInfo(hwnd);
        if (style & WS_THICKFRAME) {
            // The inner max keeps the upper bound from falling below the lower, which std::clamp
            // does not allow. With a minimum of 136 and a maximum of 100, a width of 50 becomes
            // 136.
            cs.cx = std::clamp(cs.cx, int(info.ptMinTrackSize.x), std::max(int(info.ptMinTrackSize.x), int(info.ptMaxTrackSize.x)));
            cs.cy = std::clamp(cs.cy, int(info.ptMinTrackSize.y), std::max(int(info.ptMinTrackSize.y), int(info.ptMaxTrackSize.y)));
        }
    }
    {
        Lock lock(TreeMutex());
        // Rebuilt from the structure, so a position or size the hook changed takes effect.
        record->window = { cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy) };
        record->client = record->normal = record->window;
        ResizeSurface(*record);
    }
    if (!SendMessage(hwnd, WM_NCCREATE, 0, LPARAM(&cs))) {
        // The handler may have destroyed the window itself. Otherwise it gets WM_NCDESTROY without
        // WM_DESTROY, since it never reached WM_CREATE.
        if (IsWindow(hwnd)) {
            SendMessage(hwnd, WM_NCDESTROY, 0, 0);
            Discard(record);
        }
        return nullptr;
    }
    RECT client;
    {
        Lock lock(TreeMutex());
        client = record->window;
    }
    // The rectangle goes in as the window's and comes back as the client's; a local copy lets the
    // procedure run without the lock.
    SendMessage(hwnd, WM_NCCALCSIZE, FALSE, LPARAM(&client));
    {
        Lock lock(TreeMutex());
        record->client = client;
    }
    // From WM_CREATE on, failure takes the full destruction path, WM_DESTROY included.
    if (SendMessage(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    // A child or popup hears its size right after WM_CREATE; an overlapped window with its first
    // show.
    if (child || (style & WS_POPUP)) {
        SendSizeAndMove(record);
    } else {
        Lock lock(TreeMutex());
        record->needSize = true;
    }
    NotifyParents(record, WM_CREATE);
    if (!IsWindow(hwnd))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
    // Showing runs window procedures too, so the handle is checked once more before it is
    // returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Clears needSize before sending, so the pending first size counts as delivered. A 300 by 200
// client area arrives with 300 in the low word and 200 in the high word.
void user_detail::SendSizeAndMove(const std::shared_ptr<WindowRecord>& w)
{
    RECT c;
    DWORD style;
    {
        Lock lock(TreeMutex());
        c = w->client;
        style = w->style;
        w->needSize = false;
    }
    SendMessage(w->handle, WM_SIZE, (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
        LPARAM(MAKELONG(WORD(Width(c)), WORD(Height(c)))));
    SendMessage(w->handle, WM_MOVE, 0, LPARAM(MAKELONG(WORD(c.left), WORD(c.top))));
}

BOOL DestroyWindow(HWND window)
{
    auto record = FindWindowRecord(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window can be destroyed only by the thread that owns it.
    if (record->isDesktop || record->owner != CurrentThreadQueue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        Lock lock(TreeMutex());
        if (record->destroying)
            return TRUE; // destroyed again from inside its own destruction
        record->destroying = true;
    }
    // A record that is not a window has no place in the tree, so it gets its two messages directly
    // and skips the steps below.
    if (!record->isWindow) {
        CallProcedure(record, WM_DESTROY, 0, 0);
        CallProcedure(record, WM_NCDESTROY, 0, 0);
        RetireRecord(record);
        return TRUE;
    }
    auto hide = [&] {
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
            SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    };
    auto isVisible = [&] {
        Lock lock(TreeMutex());
        return (record->style & WS_VISIBLE) != 0;
    };
    // A child: its parents hear of it first, then it hides, and only then the focus leaves it.
    const bool child = (record->style & WS_CHILD) != 0;
    if (child) {
        NotifyParents(record, WM_DESTROY);
        // Each message may have destroyed the window, hence the repeated IsWindow checks.
        if (IsWindow(window) && isVisible()) {
            SendMessage(window, WM_SHOWWINDOW, FALSE, 0);
            if (IsWindow(window))
                hide();
        }
    }
    if (FocusWithin(window)) {
        auto parent = TreeWindow(record->parent);
        SetFocus(parent && !parent->isDesktop && child ? parent->handle : nullptr);
    }
    if (CaptureWithin(window))
        ReleaseCapture();
    if (!child)
        ForgetInputWindow(window);
    // Handles are gathered first because destroying a window changes the desktop's list. Windows
    // of other threads are left out, as DestroyWindow would refuse them.
    std::vector<HWND> owned;
    {
        Lock lock(TreeMutex());
        for (HWND h : DesktopRecord()->children) {
            auto r = FindWindowRecord(h);
            if (r && r->ownerWindow == window && r->owner == record->owner)
                owned.push_back(h);
        }
    }
    // Owned windows go before their owner hears WM_DESTROY; the recursion takes care of windows
    // they own in turn.
    for (HWND h : owned)
        DestroyWindow(h);
    if (!child && IsWindow(window) && isVisible())
        hide();
    SendDestroy(record);
    FreeTree(record);
    {
        // Windows still naming this one as owner, such as those of other threads, live on without
        // an owner.
        Lock lock(TreeMutex());
        for (HWND h : DesktopRecord()->children)
            if (auto r = FindWindowRecord(h); r && r->ownerWindow == window)
                r->ownerWindow = nullptr;
    }
    return TRUE;
}

// Takes the windows off the screen and out of the tree without sending WM_DESTROY or WM_NCDESTROY,
// all under one hold of the lock.
void user_detail::ForgetWindows(const std::vector<std::shared_ptr<WindowRecord>>& records)
{
    Lock lock(TreeMutex());
    for (auto& r : records)
        if (r->isWindow)
            TakeOut(*r);
}
