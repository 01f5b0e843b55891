// The input router: raw events in, queue messages out, the way the platform's input thread
// does it (hit testing, mouse activation, cursor messages, double clicks, key messages with
// their lParam bits), plus the pointer, mouse tracking and the asynchronous key state.

#include "platform/user/DisplayBackEnd.h"
#include "platform/user/Input.h"

#include "platform/base/Clock.h"
#include "platform/base/LastError.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/InputInternals.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowRecord.h"

#include <array>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>

using namespace user_detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// One raw event with the key state frozen as it was posted. Routing may run much later, when the
// live keys have moved on, so the router reads modifiers and MK_* flags from here and not from the
// shared state.
struct RawItem {
    RawInputEvent event;
    // Our own clock when the event was queued; it becomes MSG.time. The source's clock stays in
    // event.time and serves the double-click test.
    DWORD time = 0;
    WPARAM mk = 0;        // MK_* after the event
    bool wasDown = false; // keys: down before the event
    bool alt = false;     // Alt down after the event
    bool ctrl = false;
    bool altUsed = false; // Alt released: another key went down while it was held
};

// The process-wide input state. The mutex is not recursive, so it must be released before a
// message is sent or another function here that takes it is called.
struct RawState {
    std::mutex mutex;
    // Oldest at the front. A move overwrites only a move at the very back, so a press or a key
    // between two moves keeps its place in the order.
    std::deque<RawItem> queue;
    // Bit 7 is down, bit 0 toggled, indexed by virtual key. Shift, Ctrl and Alt are kept under
    // both the generic code and the left or right one.
    std::array<BYTE, 256> keys {};
    POINT cursor { 0, 0 };
    bool altUsed = false; // a key went down since Alt did
    // The last press, for double clicks.
    UINT lastMessage = 0;
    // Compared as a handle only, together with lastMessage, so a press of another button or on
    // another window starts a new first click.
    HWND lastWindow = nullptr;
    DWORD lastTime = 0;
    DWORD lastSourceTime = 0; // the source's time of the last press (0: none)
    POINT lastPoint {};
    bool lastWasDouble = false;
};

RawState& Raw()
{
    static auto* state = new RawState; // never destroyed: threads may end after static teardown
    return *state;
}

// Folds left and right modifiers into the generic code that the flags, the Alt rules and the key
// messages' wParam work with; other keys pass unchanged.
int GenericKey(int vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

int ButtonKey(RawMouseButton b)
{
    return b == RawMouseButton::Left ? VK_LBUTTON : b == RawMouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
}

// Reads only the generic Shift and Ctrl entries, so PostRawInput has to keep these in step with
// the sided keys for either side to give MK_SHIFT or MK_CONTROL.
WPARAM MkFlags(const std::array<BYTE, 256>& keys)
{
    WPARAM mk = 0;
    if (keys[VK_LBUTTON] & 0x80)
        mk |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80)
        mk |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80)
        mk |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80)
        mk |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80)
        mk |= MK_CONTROL;
    return mk;
}

// The toggle bit flips only on the step from up to down, so auto-repeat leaves it alone. From 0x00
// a press gives 0x81, a repeat 0x81, the release 0x01, and the next press 0x80. The key must lie
// in 0..255.
void SetKey(std::array<BYTE, 256>& keys, int vk, bool down)
{
    if (down) {
        if (!(keys[size_t(vk)] & 0x80))
            keys[size_t(vk)] ^= 1;
        keys[size_t(vk)] |= 0x80;
    } else {
        keys[size_t(vk)] &= BYTE(~0x80);
    }
}

// Any thread looking for input may route the next raw event, and its target is not known until
// then, so no single thread can be picked to wake.
void WakeEveryThread()
{
    for (auto& queue : AllThreadQueues())
        WakeQueue(*queue);
}

// ---- Targets -----------------------------------------------------------------------------------

// The capture of any thread (the foreground thread's first).
HWND AnyCapture()
{
    Lock lock(TreeMutex());
    // A capture counts only when TreeWindow still finds its window; otherwise the search goes on
    // to the other threads.
    if (auto fg = TreeWindow(GetForegroundWindow()))
        if (fg->owner->state.capture && TreeWindow(fg->owner->state.capture))
            return fg->owner->state.capture;
    for (auto& q : AllThreadQueues())
        if (q->state.capture && TreeWindow(q->state.capture))
            return q->state.capture;
    return nullptr;
}

// Climbs from the window through its parents and stops after the first one without WS_CHILD. A
// button in a disabled dialog is thus disabled too, while a popup is not affected by what lies
// above it. Null gives false.
bool Disabled(const WindowPtr& w)
{
    Lock lock(TreeMutex());
    for (WindowPtr r = w; r && !r->isDesktop; r = TreeWindow(r->parent)) {
        if (r->style & WS_DISABLED)
            return true;
        if (!(r->style & WS_CHILD))
            break;
    }
    return false;
}

// ---- Mouse tracking ----------------------------------------------------------------------------

constexpr LONG kHoverSize = 4;

// Two pixels each way, edges included: from (100,100) the point (102,98) is still resting,
// (103,100) is not.
bool InHoverRect(POINT a, POINT b) { return std::abs(a.x - b.x) <= kHoverSize / 2 && std::abs(a.y - b.y) <= kHoverSize / 2; }

// The pointer is now over `under` (hit code `hit`): the tracking of every thread follows.
void UpdateTracking(POINT pt, HWND under, LRESULT hit, DWORD time)
{
    // Gathered under the tree lock and posted after it is released. Each tracking is cleared as
    // its message is gathered, which makes the leave message a one-time event.
    std::vector<std::pair<HWND, UINT>> leaves;
    {
        Lock lock(TreeMutex());
        for (auto& q : AllThreadQueues()) {
            ThreadInputState& s = q->state;
            if (s.leaveWindow) {
                // Client tracking needs HTCLIENT and non-client tracking needs any other code.
                // Moving from the client area to the same window's caption therefore already ends
                // client tracking with WM_MOUSELEAVE.
                const bool overIt = under == s.leaveWindow && ((hit == HTCLIENT) != s.leaveNonClient);
                if (!overIt) {
                    leaves.emplace_back(s.leaveWindow, s.leaveNonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE);
                    s.leaveWindow = nullptr;
                }
            }
            if (s.hoverWindow) {
                // Going to another window drops the hover without a message. Small drift inside
                // the rectangle keeps the first resting point, so it does not put the hover off.
                if (under != s.hoverWindow) {
                    s.hoverWindow = nullptr;
                } else if (!InHoverRect(pt, s.hoverPoint)) {
                    s.hoverPoint = pt;
                    s.hoverStart = time;
                }
            }
        }
    }
    for (auto& [window, message] : leaves)
        PostMessage(window, message, 0, 0);
}

// ---- Routing -----------------------------------------------------------------------------------

void PostTo(const WindowPtr& w, UINT message, WPARAM wParam, LPARAM lParam, const RawItem& item, LRESULT hit)
{
    // Time and point are those of the event, not of the routing, so a late reader still sees when
    // and where it happened. The hit code and the text travel beside the MSG because it has no
    // field for them.
    InputMessage m;
    m.msg.hwnd = w->handle;
    m.msg.message = message;
    m.msg.wParam = wParam;
    m.msg.lParam = lParam;
    m.msg.time = item.time;
    m.msg.pt = item.event.point;
    m.hit = hit;
    m.text = item.event.text;
    PostInputMessage(w, m);
}

// Picks a target, by capture or by hit test, then runs activation and the cursor message for
// uncaptured input, and last turns the event into one queued message. No lock may be held across
// the sends: the window procedures they run can call back into this code or destroy windows, hence
// the repeated IsWindow checks.
void RouteMouse(const RawItem& item)
{
    const RawInputEvent& ev = item.event;
    const POINT pt = ev.point;
    if (ev.kind == RawInputKind::Wheel) {
        // As on the desktops this runs on, the wheel turns what is under the pointer when that
        // is a window of ours that takes input; elsewhere, and while a capture holds the mouse,
        // the focus window hears it (D217).
        WindowPtr w;
        if (!AnyCapture()) {
            WindowPtr under;
            const LRESULT hit = HitTestPoint(pt, true, &under);
            // A disabled window under the pointer does not swallow the wheel; w stays null and the
            // focus window gets it instead.
            if (under && hit != HTERROR && hit != HTNOWHERE && hit != HTTRANSPARENT && !Disabled(under))
                w = under;
        }
        if (!w) {
            auto fg = TreeWindow(GetForegroundWindow());
            if (!fg)
                return;
            HWND target;
            {
                Lock lock(TreeMutex());
                // Without a focus in the foreground thread the foreground window itself hears the
                // wheel.
                target = fg->owner->state.focus ? fg->owner->state.focus : fg->handle;
            }
            w = TreeWindow(target);
        }
        if (!w || Disabled(w))
            return;
        // The distance goes in the high word as a signed 16-bit value: -120 with Ctrl held gives
        // 0xFF88 and 0x0008, and GET_WHEEL_DELTA_WPARAM reads -120 back. The point stays in screen
        // coordinates, unlike that of the other client messages.
        PostTo(w, WM_MOUSEWHEEL, MAKEWPARAM(WORD(item.mk), WORD(SHORT(ev.wheelDelta))), MAKELPARAM(WORD(pt.x), WORD(pt.y)), item,
            HTCLIENT);
        return;
    }
    const UINT base = ev.kind == RawInputKind::MouseMove ? WM_MOUSEMOVE
        : ev.button == RawMouseButton::Left              ? WM_LBUTTONDOWN
        : ev.button == RawMouseButton::Right             ? WM_RBUTTONDOWN
                                                         : WM_MBUTTONDOWN;
    const bool press = ev.kind == RawInputKind::ButtonDown;
    // Each button's messages are consecutive: down, up, double click. WM_LBUTTONDOWN 0x201 plus 1
    // is WM_LBUTTONUP 0x202, and the double-click step below adds 2 to reach 0x203.
    const UINT message = base + (ev.kind == RawInputKind::ButtonUp ? 1 : 0);

    WindowPtr target;
    // Stays HTCLIENT under a capture, so the capture window gets a client message wherever the
    // pointer is.
    LRESULT hit = HTCLIENT;
    const HWND capture = AnyCapture();
    if (capture) {
        target = TreeWindow(capture);
        // The capture decides who gets the message, but tracking still follows the window really
        // under the pointer. HTBORDER merely stands for "not client" here, worked out from the
        // geometry so that no WM_NCHITTEST is sent.
        const HWND under = WindowUnderPoint(pt);
        LRESULT underHit = HTNOWHERE;
        if (auto u = TreeWindow(under)) {
            Lock lock(TreeMutex());
            underHit = Contains(ClientOnScreen(*u), pt) ? HTCLIENT : HTBORDER;
        }
        UpdateTracking(pt, under, underHit, item.time);
    } else {
        hit = HitTestPoint(pt, true, &target);
        // Runs before the early returns below, so a window being tracked gets its leave message
        // even when the pointer is now over nothing or over a disabled window.
        UpdateTracking(pt, target ? target->handle : nullptr, hit, item.time);
    }
    if (!target)
        return; // nothing there (a release outside every window goes nowhere)
    if (!capture) {
        if (Disabled(target))
            return;
        if (hit == HTERROR)
            return;
        bool eat = false;
        if (press) {
            WindowPtr top;
            bool inactive;
            bool noActivate;
            {
                Lock lock(TreeMutex());
                top = TopLevelOf(target);
                // Being the active window of its thread is not enough: while another program or
                // thread is in front, the press still has to ask for activation.
                inactive = top && (top->owner->state.active != top->handle || GetForegroundWindow() != top->handle);
                noActivate = top && (top->exStyle & WS_EX_NOACTIVATE);
            }
            if (top && inactive) {
                const LRESULT answer = SendMessage(target->handle, WM_MOUSEACTIVATE, WPARAM(top->handle), MAKELPARAM(WORD(hit), WORD(message)));
                // Eating concerns only the press message. MA_ACTIVATEANDEAT activates the window
                // and then drops the click.
                eat = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
                // Any answer but the two MA_NOACTIVATE forms activates, 0 included, yet
                // WS_EX_NOACTIVATE on the top-level window overrules them all.
                const bool activate = answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT && !noActivate;
                // Only a window of the routing thread is activated here, and the procedure that
                // just answered may have destroyed it.
                if (activate && top->owner == CurrentThreadQueue() && IsWindow(top->handle))
                    ActivateByClick(top->handle);
            }
        }
        if (!IsWindow(target->handle))
            return;
        // Sent for an eaten press as well, since the cursor depends on the position and not on
        // whether the click is delivered.
        SendMessage(target->handle, WM_SETCURSOR, WPARAM(target->handle), MAKELPARAM(WORD(hit), WORD(message)));
        // Leaving here also keeps an eaten press out of the double-click memory.
        if (eat || !IsWindow(target->handle))
            return;
    }
    UINT posted = message;
    if (press) {
        RawState& raw = Raw();
        // The class style and the system values are fetched before the raw mutex is taken, so that
        // the tree lock and the raw mutex are not nested.
        UINT classStyle = 0;
        {
            Lock lock(TreeMutex());
            if (target->windowClass)
                classStyle = target->windowClass->info.style;
        }
        const UINT doubleClickTime = GetDoubleClickTime();
        // The metric is the full width of the area, so half of it is allowed to each side: a width
        // of 4 permits 2 pixels left or right.
        const LONG slopX = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        const LONG slopY = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        std::lock_guard lock(raw.mutex);
        const bool nonClient = hit != HTCLIENT;
        // The source's times when both presses carry one: the program may read them late.
        const DWORD gap = item.event.time && raw.lastSourceTime ? item.event.time - raw.lastSourceTime : item.time - raw.lastTime;
        // The gap is an unsigned difference and survives the clock's wrap: from 0xFFFFFFF0 to 0x10
        // is 32 ms. A press that completed a double click cannot start another, so four quick
        // presses give down, double, down, double.
        const bool repeat = raw.lastMessage == message && raw.lastWindow == target->handle && !raw.lastWasDouble
            && gap <= doubleClickTime && std::abs(pt.x - raw.lastPoint.x) <= slopX
            && std::abs(pt.y - raw.lastPoint.y) <= slopY;
        // Non-client presses pair up whatever the class says. A client press without CS_DBLCLKS
        // stays a plain press and leaves lastWasDouble false.
        if (repeat && (nonClient || (classStyle & CS_DBLCLKS))) {
            posted = message + 2; // WM_xBUTTONDBLCLK
            raw.lastWasDouble = true;
        } else {
            raw.lastWasDouble = false;
        }
        // Every delivered press is remembered, paired or not, so the next one is measured against
        // the latest and not against the first of a series.
        raw.lastMessage = message;
        raw.lastWindow = target->handle;
        raw.lastTime = item.time;
        raw.lastSourceTime = item.event.time;
        raw.lastPoint = pt;
    }
    if (hit == HTCLIENT) {
        POINT client = pt;
        ScreenToClient(target->handle, &client);
        // Under a capture the client point can be negative. The WORD cast keeps its low 16 bits:
        // -5 is stored as 0xFFFB, and GET_X_LPARAM restores it.
        PostTo(target, posted, item.mk, MAKELPARAM(WORD(client.x), WORD(client.y)), item, hit);
    } else {
        // The non-client messages run in the same order as the client ones, so a shift of the base
        // converts them: 0x201 - 0x200 + 0xA0 is 0xA1, WM_NCLBUTTONDOWN. The hit code replaces the
        // MK_* flags, and the point stays on the screen.
        PostTo(target, posted - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(WORD(pt.x), WORD(pt.y)), item, hit);
    }
}

// Chooses between the focus and the foreground window, then between the plain and the system form,
// and packs lParam. Modifiers come from the item's snapshot, so the result does not depend on keys
// pressed since.
void RouteKey(const RawItem& item)
{
    const RawInputEvent& ev = item.event;
    auto fg = TreeWindow(GetForegroundWindow());
    if (!fg)
        return;
    HWND focus;
    {
        Lock lock(TreeMutex());
        focus = fg->owner->state.focus;
    }
    auto target = TreeWindow(focus);
    // A focus handle whose window is gone counts as no focus.
    const bool noFocus = !target;
    if (noFocus)
        target = fg;
    if (Disabled(target))
        return;
    const int vk = GenericKey(ev.virtualKey);
    const bool down = ev.kind == RawInputKind::KeyDown;
    // Alt released after Alt+key is an ordinary key-up: only a lone Alt is a system key then.
    const bool altAfterKey = vk == VK_MENU && !down && item.altUsed;
    // Alt+F and F10 give WM_SYSKEYDOWN. Ctrl+Alt+F gives WM_KEYDOWN, as AltGr typing needs. Alt
    // released alone gives WM_SYSKEYUP, but after Alt+F it gives WM_KEYUP.
    const bool sys = noFocus
        || (!altAfterKey && (vk == VK_F10 || (vk == VK_MENU && !item.ctrl) || (item.alt && !item.ctrl)));
    const UINT message = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // Looked up with the sided key and not with vk, because left and right keys can differ in scan
    // code while wParam carries only the generic one.
    const WORD scan = ev.scanCode ? ev.scanCode : WORD(MapVirtualKeyExW(UINT(ev.virtualKey), MAPVK_VK_TO_VSC, nullptr));
    // The layout's extended mark fills in only when the source gave no scan code; a source that
    // gives one must set the flag itself.
    const bool extended = ev.extended || (!ev.scanCode && UsKeyIsExtended(ev.virtualKey));
    // The repeat count is 1 for each event. With scan code 0x1E a first press is 0x001E0001, a
    // repeat 0x401E0001 and the release 0xC01E0001.
    DWORD lParam = 1 | (DWORD(scan & 0xFF) << 16);
    if (extended)
        lParam |= 1u << 24;
    // A system message sent merely because nothing has the focus leaves bit 29 clear, which lets
    // the receiver tell it from a real Alt combination.
    if (sys && item.alt)
        lParam |= 1u << 29;
    if (item.wasDown || !down)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;
    PostTo(target, message, WPARAM(vk), LPARAM(lParam), item, HTCLIENT);
}

} // namespace

// ---- Entry points ------------------------------------------------------------------------------

void PostRawInput(const RawInputEvent& event)
{
    // Updates the shared state and takes the item's snapshot under one lock, so that the flags
    // match exactly this event even when several threads post.
    RawState& raw = Raw();
    {
        std::lock_guard lock(raw.mutex);
        RawItem item;
        item.event = event;
        item.time = GetTickCount();
        switch (event.kind) {
        case RawInputKind::KeyDown:
        case RawInputKind::KeyUp: {
            const bool down = event.kind == RawInputKind::KeyDown;
            const int vk = event.virtualKey & 0xFF;
            // Has to be read before SetKey below changes the entry; it becomes the previous-state
            // bit of lParam and tells auto-repeat from a new press.
            item.wasDown = (raw.keys[size_t(GenericKey(vk))] & 0x80) != 0;
            if (GenericKey(vk) == VK_MENU) {
                // Auto-repeat of a held Alt must not clear the mark, or Alt, F, Alt repeat, Alt up
                // would look like a lone Alt.
                if (down && !item.wasDown)
                    raw.altUsed = false;
                item.altUsed = !down && raw.altUsed;
            } else if (down && (raw.keys[VK_MENU] & 0x80)) {
                raw.altUsed = true;
            }
            SetKey(raw.keys, vk, down);
            // Keeps the generic entry in step with a sided key. For an ordinary key both codes are
            // equal, and the second call changes nothing because the key is already in that state.
            SetKey(raw.keys, GenericKey(vk), down);
            // A source that does not tell the sides apart counts as the left key, so asking for
            // VK_LSHIFT, VK_LCONTROL or VK_LMENU works too.
            if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
                SetKey(raw.keys, vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU, down);
            // Key events carry no position of their own; the pointer's goes in so that MSG.pt is
            // filled.
            item.event.point = raw.cursor;
            break;
        }
        case RawInputKind::ButtonDown:
        // Falls through because a button event also moves the pointer to its point.
        case RawInputKind::ButtonUp: SetKey(raw.keys, ButtonKey(event.button), event.kind == RawInputKind::ButtonDown); [[fallthrough]];
        case RawInputKind::MouseMove:
        case RawInputKind::Wheel: raw.cursor = event.point; break;
        }
        // Taken after the change: a left press carries MK_LBUTTON itself and its release no longer
        // does.
        item.mk = MkFlags(raw.keys);
        item.alt = (raw.keys[VK_MENU] & 0x80) != 0;
        item.ctrl = (raw.keys[VK_CONTROL] & 0x80) != 0;
        // Moves coalesce: a move replaces a move not yet routed.
        if (event.kind == RawInputKind::MouseMove && !raw.queue.empty() && raw.queue.back().event.kind == RawInputKind::MouseMove)
            raw.queue.back() = item;
        else
            raw.queue.push_back(item);
    }
    WakeEveryThread();
}

// The callback runs with the raw mutex held, so it must not call GetAsyncKeyState, GetCursorPos or
// PostRawInput, which would lock it again.
void ReleaseKeysUpOnDisplay(const std::function<bool(int virtualKey)>& down)
{
    std::array<bool, 256> released {};
    {
        RawState& raw = Raw();
        std::lock_guard lock(raw.mutex);
        for (int vk = 1; vk < 256; ++vk) {
            // The buttons are the pointer's, not the keyboard's.
            if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON)
                continue;
            // Sided entries are judged by their generic key, so the left and right entries go
            // together. Only bit 7 is cleared, which leaves toggles such as Caps Lock as they
            // were.
            if ((raw.keys[size_t(vk)] & 0x80) && !down(GenericKey(vk))) {
                raw.keys[size_t(vk)] &= BYTE(~0x80);
                released[size_t(vk)] = true;
            }
        }
        // The Alt+key sequence ended unseen, so its mark must not outlive it.
        if (released[VK_MENU])
            raw.altUsed = false;
    }
    ReleaseThreadKeys(released);
}

// Takes the item out under the lock and routes it after letting go, because routing sends messages
// and takes the raw mutex again. True means an event was consumed, even when it had no target and
// was dropped.
bool user_detail::RouteRawInput()
{
    RawItem item;
    {
        RawState& raw = Raw();
        std::lock_guard lock(raw.mutex);
        if (raw.queue.empty())
            return false;
        item = raw.queue.front();
        raw.queue.pop_front();
    }
    if (item.event.kind == RawInputKind::KeyDown || item.event.kind == RawInputKind::KeyUp)
        RouteKey(item);
    else
        RouteMouse(item);
    return true;
}

UINT SendInput(UINT count, const INPUT* inputs, int size)
{
    // A null array is accepted with a count of 0, which then returns 0 without setting an error.
    if (size != int(sizeof(INPUT)) || (count && !inputs)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (UINT i = 0; i < count; ++i) {
        const INPUT& in = inputs[i];
        RawInputEvent e;
        if (in.type == INPUT_KEYBOARD) {
            const KEYBDINPUT& k = in.ki;
            e.kind = (k.dwFlags & KEYEVENTF_KEYUP) ? RawInputKind::KeyUp : RawInputKind::KeyDown;
            if (k.dwFlags & KEYEVENTF_UNICODE) {
                // A character without a key: typed through the packet key.
                e.virtualKey = 0xE7; // VK_PACKET
                e.text = std::u16string(1, char16_t(k.wScan));
            } else if (k.dwFlags & KEYEVENTF_SCANCODE) {
                e.scanCode = k.wScan;
                e.virtualKey = int(MapVirtualKeyExW(k.wScan, MAPVK_VSC_TO_VK, nullptr));
            } else {
                e.virtualKey = k.wVk;
                e.scanCode = k.wScan;
            }
            e.extended = (k.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0;
            PostRawInput(e);
            continue;
        }
        if (in.type != INPUT_MOUSE)
            continue;
        const MOUSEINPUT& m = in.mi;
        POINT at;
        // PostRawInput moves the pointer at once, so each record starts where the one before ended
        // and relative moves add up.
        GetCursorPos(&at);
        if (m.dwFlags & MOUSEEVENTF_MOVE) {
            if (m.dwFlags & MOUSEEVENTF_ABSOLUTE) {
                const int w = GetSystemMetrics(SM_CXSCREEN);
                const int h = GetSystemMetrics(SM_CYSCREEN);
                // Multiplied in 64 bits so that large values cannot overflow. On a 1920 pixel wide
                // screen 32768 gives 960 and 65535 gives 1919, the last column.
                at = { LONG((LONGLONG(m.dx) * w) / 65536), LONG((LONGLONG(m.dy) * h) / 65536) };
            } else {
                at = { at.x + m.dx, at.y + m.dy };
            }
            e.kind = RawInputKind::MouseMove;
            e.point = at;
            PostRawInput(e);
        }
        // Buttons and wheel act at the point the record's own move reached, or at the current
        // pointer when it has none.
        e.point = at;
        // One record may set several flags. They are queued in table order, after the move and
        // before the wheel, so LEFTDOWN with LEFTUP makes a whole click.
        const std::pair<DWORD, std::pair<RawInputKind, RawMouseButton>> buttons[] = {
            { MOUSEEVENTF_LEFTDOWN, { RawInputKind::ButtonDown, RawMouseButton::Left } },
            { MOUSEEVENTF_LEFTUP, { RawInputKind::ButtonUp, RawMouseButton::Left } },
            { MOUSEEVENTF_RIGHTDOWN, { RawInputKind::ButtonDown, RawMouseButton::Right } },
            { MOUSEEVENTF_RIGHTUP, { RawInputKind::ButtonUp, RawMouseButton::Right } },
            { MOUSEEVENTF_MIDDLEDOWN, { RawInputKind::ButtonDown, RawMouseButton::Middle } },
            { MOUSEEVENTF_MIDDLEUP, { RawInputKind::ButtonUp, RawMouseButton::Middle } },
        };
        for (auto& [flag, what] : buttons)
            if (m.dwFlags & flag) {
                e.kind = what.first;
                e.button = what.second;
                PostRawInput(e);
            }
        if (m.dwFlags & MOUSEEVENTF_WHEEL) {
            e.kind = RawInputKind::Wheel;
            // The unsigned field holds a signed distance: 0xFFFFFF88 is one notch back, -120.
            e.wheelDelta = int(LONG(m.mouseData));
            PostRawInput(e);
        }
    }
    return count;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    RawState& raw = Raw();
    std::lock_guard lock(raw.mutex);
    *point = raw.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    RawInputEvent e;
    e.kind = RawInputKind::MouseMove;
    e.point = { x, y };
    // The position is stored first, so GetCursorPos already agrees when the display is told.
    // Without a back end the queued move is all that happens.
    PostRawInput(e);
    if (DisplayBackEnd* display = GetDisplayBackEnd())
        display->PointerMoved(e.point);
    return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    RawState& raw = Raw();
    std::lock_guard lock(raw.mutex);
    // Reports bit 15 alone; the toggle bit kept in the table is not passed on.
    return (raw.keys[size_t(virtualKey)] & 0x80) ? SHORT(0x8000) : SHORT(0);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto queue = CurrentThreadQueue();
    // Answered before the window check because hwndTrack is an output here. When leave and hover
    // track different windows, the hover window is the one reported.
    if (track->dwFlags & TME_QUERY) {
        Lock lock(TreeMutex());
        const ThreadInputState& s = queue->state;
        track->dwFlags = 0;
        track->hwndTrack = nullptr;
        track->dwHoverTime = 0;
        if (s.leaveWindow) {
            track->dwFlags |= TME_LEAVE | (s.leaveNonClient ? TME_NONCLIENT : 0);
            track->hwndTrack = s.leaveWindow;
        }
        if (s.hoverWindow) {
            track->dwFlags |= TME_HOVER | (s.hoverNonClient ? TME_NONCLIENT : 0);
            track->hwndTrack = s.hoverWindow;
            track->dwHoverTime = s.hoverTime;
        }
        return TRUE;
    }
    auto w = TreeWindow(track->hwndTrack);
    // Tracking lives in the calling thread's queue state, so a window of another thread cannot be
    // tracked from here.
    if (!w || w->owner != queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool nonClient = (track->dwFlags & TME_NONCLIENT) != 0;
    if (track->dwFlags & TME_CANCEL) {
        Lock lock(TreeMutex());
        ThreadInputState& s = queue->state;
        // Ends just the kinds named in the flags, and only when they track this very window;
        // tracking of another window goes on.
        if ((track->dwFlags & TME_LEAVE) && s.leaveWindow == w->handle)
            s.leaveWindow = nullptr;
        if ((track->dwFlags & TME_HOVER) && s.hoverWindow == w->handle)
            s.hoverWindow = nullptr;
        return TRUE;
    }
    POINT pt;
    GetCursorPos(&pt);
    // Is the pointer over the window (in the part asked for) now?
    bool over = false;
    {
        // WindowUnderPoint must name the window itself: a pointer over one of its children is not
        // over it. The comparison below then asks for the client part or the rest, as
        // TME_NONCLIENT says.
        HWND under = WindowUnderPoint(pt);
        Lock lock(TreeMutex());
        if (under == w->handle)
            over = Contains(ClientOnScreen(*w), pt) != nonClient;
    }
    if (track->dwFlags & TME_LEAVE) {
        if (!over) {
            PostMessage(w->handle, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
        } else {
            Lock lock(TreeMutex());
            // There is one leave slot per thread, so a new request replaces the one for an earlier
            // window.
            queue->state.leaveWindow = w->handle;
            queue->state.leaveNonClient = nonClient;
        }
    }
    // Asking for a hover while the pointer is elsewhere arms nothing and still returns TRUE.
    if ((track->dwFlags & TME_HOVER) && over) {
        Lock lock(TreeMutex());
        ThreadInputState& s = queue->state;
        s.hoverWindow = w->handle;
        s.hoverNonClient = nonClient;
        // The default is 400 ms; an explicit time is raised to USER_TIMER_MINIMUM when shorter.
        s.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : std::max<DWORD>(track->dwHoverTime, USER_TIMER_MINIMUM);
        s.hoverStart = GetTickCount64();
        s.hoverPoint = pt;
    }
    return TRUE;
}

namespace user_detail {

// Returns false and leaves the output untouched when no hover is armed; a time already past means
// it is due now.
bool HoverDueTime(ThreadQueue& queue, ULONGLONG* due)
{
    Lock lock(TreeMutex());
    const ThreadInputState& s = queue.state;
    if (!s.hoverWindow)
        return false;
    *due = s.hoverStart + s.hoverTime;
    return true;
}

// The message is made on demand and not queued. What it needs is copied under the tree lock first,
// because the non-client case sends WM_NCHITTEST and must not hold the lock meanwhile.
bool TakeHoverMessage(ThreadQueue& queue, HWND filter, UINT minMessage, UINT maxMessage, bool remove, MSG* msg)
{
    HWND window;
    bool nonClient;
    POINT pt;
    {
        Lock lock(TreeMutex());
        ThreadInputState& s = queue.state;
        if (!s.hoverWindow || GetTickCount64() < s.hoverStart + s.hoverTime)
            return false;
        window = s.hoverWindow;
        nonClient = s.hoverNonClient;
        pt = s.hoverPoint;
        const UINT message = nonClient ? WM_NCMOUSEHOVER : WM_MOUSEHOVER;
        // A range of 0 to 0 accepts every message. A due hover that does not match stays armed for
        // a later call.
        if ((filter && filter != window) || (!(minMessage == 0 && maxMessage == 0) && (message < minMessage || message > maxMessage)))
            return false;
        // A peek leaves the hover armed, so the same message is made again until one call removes
        // it.
        if (remove)
            s.hoverWindow = nullptr;
    }
    *msg = MSG {};
    msg->hwnd = window;
    msg->time = GetTickCount();
    // MSG.pt is the pointer now, whereas lParam below is the resting point; the two may differ
    // slightly.
    GetCursorPos(&msg->pt);
    if (nonClient) {
        msg->message = WM_NCMOUSEHOVER;
        msg->wParam = WPARAM(SendMessage(window, WM_NCHITTEST, 0, MAKELPARAM(WORD(pt.x), WORD(pt.y))));
        msg->lParam = MAKELPARAM(WORD(pt.x), WORD(pt.y));
    } else {
        ScreenToClient(window, &pt);
        RawState& raw = Raw();
        std::lock_guard lock(raw.mutex);
        msg->message = WM_MOUSEHOVER;
        msg->wParam = MkFlags(raw.keys);
        msg->lParam = MAKELPARAM(WORD(pt.x), WORD(pt.y));
    }
    return true;
}

}

void NoteDoubleClick(HWND window, UINT message)
{
    RawState& raw = Raw();
    std::lock_guard lock(raw.mutex);
    // Changes something only when the last recorded press is this one; a stale call about another
    // window or button is ignored. The flag then keeps the router from pairing the next press.
    if (raw.lastWindow == window && raw.lastMessage == message)
        raw.lastWasDouble = true;
}

bool GetNextDueTimeForTesting(ULONGLONG* due) { return due && NextDueTime(*CurrentThreadQueue(), due); }

void ResetInputForTesting()
{
    {
        RawState& raw = Raw();
        std::lock_guard lock(raw.mutex);
        raw.queue.clear();
        raw.keys.fill(0);
        raw.cursor = { 0, 0 };
        // Zero matches no press message, so the remembered time and point need no reset.
        raw.lastMessage = 0;
        raw.lastWindow = nullptr;
        raw.lastSourceTime = 0;
        raw.lastWasDouble = false;
    }
    // Called after the raw mutex is released, as the key state and activation resets are kept
    // outside it.
    ResetActivationForTesting();
    ResetThreadKeyState();
}

std::string DescribeThreadInputForTesting(DWORD threadId)
{
    auto queue = FindThreadQueue(threadId);
    if (!queue)
        return "thread " + std::to_string(threadId) + ": no queue";
    std::ostringstream out;
    {
        Lock lock(TreeMutex());
        const ThreadInputState& s = queue->state;
        out << "thread " << threadId << ": focus " << s.focus << ", active " << s.active << ", capture " << s.capture
            << ", foreground " << GetForegroundWindow() << ", loops " << s.modalDepth;
        if (s.leaveWindow)
            out << ", leave tracking " << s.leaveWindow;
        if (s.hoverWindow)
            out << ", hover tracking " << s.hoverWindow;
    }
    // The tree lock is let go before the queue's own mutex is taken, so a dump made while other
    // threads are stuck does not hold both.
    std::lock_guard lock(queue->mutex);
    out << "; posted " << queue->posted.size() << ", input " << queue->input.size() << ", sent " << queue->sent.size()
        << (queue->quitPosted ? ", quit posted" : "") << "; timers:";
    for (const ThreadTimer& t : queue->timers)
        out << " (" << t.window << ", " << t.id << ", every " << t.period << " ms, due " << t.due << ")";
    if (queue->timers.empty())
        out << " none";
    return out.str();
}
