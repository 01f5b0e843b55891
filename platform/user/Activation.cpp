// Activation: the active window of a thread and the foreground window of the program.

#include "platform/user/Input.h"

#include "platform/base/LastError.h"
#include "platform/user/InputInternals.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowRecord.h"

#include <utility>

using namespace user_detail;

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// Shared by all threads, while the active window is kept per thread queue. It can outlast its
// window, so GetForegroundWindow checks it against the tree.
HWND g_foreground = nullptr; // guarded by TreeMutex()

// Collects the handles under the lock so that the caller can send messages without holding it.
std::vector<HWND> ThreadTopLevels(const std::shared_ptr<ThreadQueue>& queue)
{
    std::vector<HWND> out;
    Lock lock(TreeMutex());
    for (HWND h : DesktopRecord()->children)
        if (auto r = TreeWindow(h); r && r->owner == queue)
            out.push_back(h);
    return out;
}

void SendActivateApp(const std::shared_ptr<ThreadQueue>& queue, bool active)
{
    // A handler may destroy windows further along the list, hence the check before each send.
    for (HWND h : ThreadTopLevels(queue))
        if (IsWindow(h))
            SendMessage(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// Moves the calling thread's activation to `top` (a top-level window of the thread, or null).
HWND Activate(HWND top, WORD how)
{
    auto queue = CurrentThreadQueue();
    HWND old;
    bool appWasInactive;
    {
        Lock lock(TreeMutex());
        old = queue->state.active;
        // An active window that is already gone counts as none and gets no deactivation messages.
        if (old && !TreeWindow(old))
            old = nullptr;
        // Both must match: the thread's active window may already be `top` while the foreground
        // belongs to another thread's window.
        if (old == top && g_foreground == top)
            return old;
        // Has to be read before g_foreground is overwritten below. WM_ACTIVATEAPP goes out only
        // when no live window had the foreground, not on a move between windows.
        appWasInactive = g_foreground == nullptr || !TreeWindow(g_foreground);
        // The new state is in place before any message goes out, so handlers that ask already see
        // `top` as active.
        queue->state.active = top;
        g_foreground = top;
        // An owner made active again is its own last active popup.
        if (auto t = TreeWindow(top)) {
            t->lastActivePopup = top;
            // If A owns B and B owns C, activating C records C for all three; activating A
            // afterwards changes only A's record.
            for (auto o = TreeWindow(t->ownerWindow); o; o = TreeWindow(o->ownerWindow))
                o->lastActivePopup = top;
        }
    }
    // The window left behind is told, and loses the focus, before the new one hears anything.
    if (old && old != top) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        if (IsWindow(old))
            SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, WORD(IsIconic(old))), LPARAM(top));
        if (IsWindow(old) && FocusWithin(old))
            SetFocus(nullptr);
    }
    if (top && appWasInactive)
        SendActivateApp(queue, true);
    if (!top) {
        SetFocus(nullptr);
        return old;
    }
    // The messages sent so far may have destroyed `top` or activated another window; going on
    // would undo that newer activation.
    if (!IsWindow(top) || GetActiveWindow() != top)
        return old;
    bool atTop;
    {
        Lock lock(TreeMutex());
        auto& c = DesktopRecord()->children;
        auto t = TreeWindow(top);
        atTop = false;
        for (HWND h : c) {
            auto r = TreeWindow(h);
            // The first visible window of the same band decides, so an ordinary window directly
            // below the topmost ones already counts as at the top and is not moved.
            if (r && InTopmostBand(*r) == InTopmostBand(*t) && (r->style & WS_VISIBLE)) {
                atTop = h == top;
                break;
            }
        }
    }
    // SWP_NOACTIVATE keeps this move from starting another activation.
    if (!atTop)
        SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    if (IsWindow(top))
        SendMessage(top, WM_ACTIVATE, MAKEWPARAM(how, WORD(IsIconic(top))), LPARAM(old));
    // The active window takes the focus unless its WM_ACTIVATE handling put it inside.
    if (IsWindow(top) && GetActiveWindow() == top && !FocusWithin(top) && !IsIconic(top))
        SetFocus(top);
    return old;
}

// Resolves a child to its top-level window; null for the desktop or a window that is gone.
WindowPtr ActivatableTop(HWND window)
{
    auto w = TreeWindow(window);
    if (!w || w->isDesktop)
        return nullptr;
    Lock lock(TreeMutex());
    return TopLevelOf(w);
}
}

HWND SetActiveWindow(HWND window)
{
    if (!window)
        return Activate(nullptr, WA_INACTIVE);
    auto top = ActivatableTop(window);
    // Null is also the result of a success when nothing was active before, so the last error is
    // what marks this refusal.
    if (!top || top->owner != CurrentThreadQueue()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return Activate(top->handle, WA_ACTIVE);
}

HWND GetActiveWindow()
{
    Lock lock(TreeMutex());
    const HWND h = CurrentThreadQueue()->state.active;
    return h && TreeWindow(h) ? h : nullptr;
}

HWND GetForegroundWindow()
{
    Lock lock(TreeMutex());
    return g_foreground && TreeWindow(g_foreground) ? g_foreground : nullptr;
}

BOOL SetForegroundWindow(HWND window)
{
    auto top = ActivatableTop(window);
    if (!top)
        return FALSE;
    if (top->owner != CurrentThreadQueue())
        return FALSE; // only the thread that owns the window moves its activation
    Activate(top->handle, WA_ACTIVE);
    return TRUE;
}

HWND GetLastActivePopup(HWND window)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    if (!w)
        return nullptr;
    auto popup = TreeWindow(w->lastActivePopup);
    // The recorded popup counts only while it is visible, enabled and still below `w` in the owner
    // chain; otherwise the window itself is returned.
    if (popup && (popup->style & WS_VISIBLE) && !(popup->style & WS_DISABLED))
        for (auto o = TreeWindow(popup->ownerWindow); o; o = TreeWindow(o->ownerWindow))
            if (o == w)
                return popup->handle;
    return window;
}

// Takes activation away from the calling thread: capture is cancelled first, then the state is
// cleared, and only then are the windows told and the focus dropped.
void ActivateOtherProgram()
{
    auto queue = CurrentThreadQueue();
    if (HWND capture = GetCapture()) {
        SendMessage(capture, WM_CANCELMODE, 0, 0);
        // The WM_CANCELMODE handler may have released the capture or passed it on; a new holder
        // keeps it.
        if (GetCapture() == capture)
            ReleaseCapture();
    }
    HWND old;
    {
        Lock lock(TreeMutex());
        old = queue->state.active;
        queue->state.active = nullptr;
        // A live foreground window of another thread is left in place.
        if (!g_foreground || !TreeWindow(g_foreground) || TreeWindow(g_foreground)->owner == queue)
            g_foreground = nullptr;
    }
    if (old && IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        if (IsWindow(old))
            SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, WORD(IsIconic(old))), 0);
    }
    SendActivateApp(queue, false);
    SetFocus(nullptr);
}

namespace user_detail {

void ActivateByClick(HWND topLevel) { Activate(topLevel, WA_CLICKACTIVE); }

// Chooses the successor when `leaving` is the thread's active window, and does nothing otherwise.
// The owner comes first, then the first usable top-level window in the desktop's order.
void ActivateAnotherWindow(HWND leaving)
{
    auto queue = CurrentThreadQueue();
    HWND next = nullptr;
    {
        Lock lock(TreeMutex());
        if (queue->state.active != leaving)
            return;
        auto w = TreeWindow(leaving);
        auto usable = [&](const WindowPtr& r) {
            return r && r->handle != leaving && r->owner == queue && (r->style & WS_VISIBLE) && !(r->style & WS_DISABLED)
                && !(r->exStyle & WS_EX_NOACTIVATE) && !r->destroying;
        };
        if (w)
            if (auto o = TreeWindow(w->ownerWindow); usable(o))
                next = o->handle;
        if (!next)
            for (HWND h : DesktopRecord()->children) {
                auto r = TreeWindow(h);
                bool ownedByLeaving = false;
                // Walks the whole owner chain: when A leaves, and A owns B and B owns C, both B
                // and C are passed over.
                for (auto o = r ? TreeWindow(r->ownerWindow) : nullptr; o; o = TreeWindow(o->ownerWindow))
                    ownedByLeaving |= o->handle == leaving;
                if (usable(r) && !ownedByLeaving) {
                    next = h;
                    break;
                }
            }
    }
    // Runs after the lock's scope because it sends messages. With no successor, `next` is null and
    // the thread's activation is cleared.
    Activate(next, WA_ACTIVE);
}

void ForgetInputWindow(HWND window)
{
    // Comes before the clearing below, so a reference to the window that a handler sets during
    // these messages is dropped too.
    ActivateAnotherWindow(window);
    Lock lock(TreeMutex());
    ThreadInputState& s = CurrentThreadQueue()->state;
    if (s.leaveWindow == window)
        s.leaveWindow = nullptr;
    if (s.hoverWindow == window)
        s.hoverWindow = nullptr;
    if (g_foreground == window)
        g_foreground = nullptr;
}

void ModalDepthChange(int delta)
{
    Lock lock(TreeMutex());
    // The count belongs to the calling thread's queue, so a +1 and the -1 that cancels it must
    // come from the same thread.
    CurrentThreadQueue()->state.modalDepth += delta;
}

void ResetActivationForTesting()
{
    Lock lock(TreeMutex());
    // Active windows stay recorded in their queues; the next activation still runs in full,
    // WM_ACTIVATEAPP included, because the foreground no longer matches.
    g_foreground = nullptr;
}

}
