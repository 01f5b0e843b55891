/*
 * Runs one popup tip window for an owner window: relayed mouse messages pick the tool under the
 * pointer, a delay timer shows its tip, and more timers fade it, take it down and step its
 * animations. The state goes from Hidden through Showing, Shown and Hiding back to Hidden, and a
 * tool met during the fade-out waits in m_pending until that ends. ShowTip measures the text,
 * places the window, builds its region and keeps the filled background and the screen pixels
 * beneath, which PaintTip composes at the wanted transparency. The pending tool becomes the
 * current one in OnPaint. The window must exist before messages are relayed, or they pass without
 * effect.
 */
#include "tooltips/RichToolTip.h"

#include "platform/framework/Exceptions.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Cursors.h"
#include "platform/user/Hooks.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

const WCHAR kClassName[] = u"RichTipLook";
constexpr UINT kHelpRequest = 0x4D;
constexpr LONG kDropDownCombo = 0x0002;

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Right and bottom edges excluded.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
void Offset(RECT& r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// A direction packs two values: the high nibble is the side of the point the tip lies on (0x00
// below, 0x10 above, 0x20 right, 0x30 left), the low one how it extends along that edge. So 0x12
// is above and centred, while 0x13 and 0x40 are refused.
bool Valid(int direction)
{
    const int side = direction & 0xF0, low = direction & 0x0F;
    return side <= 0x30 && low <= 2 && (direction & ~0xFF) == 0;
}

// A memory DC with a bitmap selected into it for the length of a scope. A bitmap passed in stays
// the caller's and outlives the scope; one made here is deleted with it. GDI lets a bitmap be
// selected into one DC at a time, so two of these must not hold the same bitmap at once.
struct MemoryBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    MemoryBitmap(HDC like, int width, int height, HBITMAP existing = nullptr)
    {
        dc = CreateCompatibleDC(like);
        // Without a bitmap passed in, a width or height of zero or less makes none, and ok() is
        // then false.
        bitmap = existing ? existing : (width > 0 && height > 0 ? CreateCompatibleBitmap(like, width, height) : nullptr);
        owned = !existing;
        if (dc && bitmap)
            old = SelectObject(dc, bitmap);
    }
    ~MemoryBitmap()
    {
        // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the
        // old one goes back first, then the DC goes and the bitmap last.
        if (dc) {
            if (old)
                SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (owned && bitmap)
            DeleteObject(bitmap);
    }
    bool ok() const { return dc && bitmap; }
    bool owned = true;
};

} // namespace

UINT RichTipHotKeyMessage()
{
    // Registered at the first call and kept; registering the same string elsewhere in the session
    // yields the same number, so the owner can compare against it.
    static const UINT message = RegisterWindowMessageW(u"WM_RICHTIP_VIRTUAL_KEY_CODE");
    return message;
}

BEGIN_MESSAGE_MAP(CRichToolTip, CWnd)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_SETCURSOR()
    ON_WM_ACTIVATEAPP()
    ON_MESSAGE(TIPM_REPAINT, &CRichToolTip::OnRepaintRequest)
END_MESSAGE_MAP()

CRichToolTip::CRichToolTip()
{
    m_defaults.direction = 0x10;
    m_defaults.crBegin = m_defaults.crMid = m_defaults.crEnd = COLORREF(GetSysColor(COLOR_INFOBK));
    m_borderBrush = CreateSolidBrush(COLORREF(GetSysColor(COLOR_INFOTEXT)));
    RichTipHotKeyMessage();
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // The first tip registers the window class and later ones find it there. A failed registration
    // throws out of the constructor.
    if (!GetClassInfoExW(nullptr, kClassName, &info)) {
        WNDCLASSW wc{};
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        if (!RegisterClassW(&wc))
            AfxThrowResourceException();
    }
}

CRichToolTip::~CRichToolTip()
{
    // Comes first because the owner hook calls HideTip through the raw pointer kept in the watch
    // list.
    UnwatchOwner();
    FreeShownTip();
    if (m_borderBrush)
        DeleteObject(m_borderBrush);
    RemoveAllTools();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CRichToolTip::CreateTipWindow(CWnd* owner)
{
    m_owner = owner;
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, nullptr, WS_POPUP, 0, 0, 0, 0, AfxSafeHwnd(owner),
            nullptr))
        return FALSE;
    // These values replace whatever was set before the window existed, so any other look has to be
    // applied after this call.
    m_rounding = SIZE{ 16, 16 };
    m_margin = SIZE{ 12, 12 };
    m_anchorWidth = 12;
    m_anchorHeight = 16;
    m_anchorMargin = 16;
    m_drawer.m_repaintWindow = m_hWnd;
    m_drawer.m_repaintMessage = TIPM_REPAINT;
    // StepAnimations counts in ticks of 100 ms, so this period sets the animation speed. The same
    // tick checks whether the tool's window has moved.
    SetTimer(TimerPoll, 100);
    return TRUE;
}

void CRichToolTip::AddWindowTool(CWnd* window, const HtmlText& text, const RECT* rect)
{
    TipTool tool;
    tool.text = text;
    if (rect)
        tool.rect = *rect;
    AddTool(AfxSafeHwnd(window), tool);
}

void CRichToolTip::AddTool(HWND window, const TipTool& tool)
{
    std::vector<TipTool>& tools = m_tools[window];
    // Within a window the rectangle identifies a tool: adding the same one again replaces the text
    // and settings in place, so no two entries share a rectangle. Where different rectangles
    // overlap, the one added first wins in FindToolInWindow.
    for (TipTool& t : tools)
        if (SameRect(t.rect, tool.rect)) {
            t = tool;
            return;
        }
    tools.push_back(tool);
}

// Forgets the registrations alone: a tip already queued or shown works from its own copy of the
// tool and is not taken down here.
void CRichToolTip::RemoveWindowTools(CWnd* window) { m_tools.erase(AfxSafeHwnd(window)); }

void CRichToolTip::RemoveAllTools() { m_tools.clear(); }

BOOL CRichToolTip::DestroyWindow()
{
    // HideTip gives up the capture and stops the four show, hide and fade timers while the window
    // still exists. It leaves the poll timer running, which is why that one is stopped separately.
    HideTip();
    if (m_hWnd)
        KillTimer(TimerPoll);
    return CWnd::DestroyWindow();
}

BOOL CRichToolTip::PreTranslateMessage(MSG* msg)
{
    RelayMessage(msg);
    return CWnd::PreTranslateMessage(msg);
}

// Rewrites a button press so that it reads as if the system had sent it to the window below the
// pointer. It works from the screen position in msg->pt, since lParam still refers to the window
// that first got the message.
void CRichToolTip::AddressToWindowUnder(MSG* msg) const
{
    const POINT at = msg->pt;
    HWND under = ::WindowFromPoint(at);
    LRESULT hit = HTNOWHERE;
    // HTTRANSPARENT means the window lets the pointer through, so a child passes the question on
    // to its parent. A top-level window has nobody to pass it to and the search ends with no
    // window.
    while (under && (hit = ::SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(WORD(at.x), WORD(at.y)))) == HTTRANSPARENT)
        under = (::GetWindowLongW(under, GWL_STYLE) & WS_CHILD) ? ::GetParent(under) : nullptr;
    // In these cases the message keeps its first address; the caller sees that from msg->hwnd
    // still being the tip.
    if (!under || under == m_hWnd || hit == HTNOWHERE || hit == HTERROR || !::IsWindowEnabled(under))
        return;
    msg->hwnd = under;
    if (hit == HTCLIENT) {
        POINT client = at;
        ::ScreenToClient(under, &client);
        msg->lParam = MAKELPARAM(WORD(client.x), WORD(client.y));
    } else {
        // Client and non-client button messages lie the same distance apart for all three buttons:
        // a right press 0x0204 becomes 0x00A4. Non-client messages carry the hit code in wParam
        // and screen coordinates in lParam.
        msg->message += WM_NCLBUTTONDOWN - WM_LBUTTONDOWN;
        msg->wParam = WPARAM(hit);
        msg->lParam = MAKELPARAM(WORD(at.x), WORD(at.y));
    }
}

void CRichToolTip::SetBorderColor(COLORREF colour)
{
    if (m_borderBrush)
        DeleteObject(m_borderBrush);
    m_borderBrush = CreateSolidBrush(colour);
    // If no brush could be made the size becomes zero, which DrawBorder takes as no border.
    m_borderSize = m_borderBrush ? SIZE{ 1, 1 } : SIZE{ 0, 0 };
}

// Looks at a message before it is dispatched. TRUE means it was the shown tip's hot key and is
// used up. FALSE lets it go on, but its window, number and parameters may have been rewritten in
// place by then, so the caller must dispatch this same MSG.
BOOL CRichToolTip::RelayMessage(MSG* msg)
{
    if (!msg)
        return FALSE;
    if (m_state == Shown && m_current.hotKey) {
        // Both halves of the keystroke are used up, or the focus window would get a key-up without
        // its key-down. The owner hears of the key-down alone, by a posted message carrying the
        // tool's value and id.
        if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == m_current.hotKey) {
            if (msg->message == WM_KEYDOWN && m_owner && ::IsWindow(m_owner->m_hWnd))
                ::PostMessageW(m_owner->m_hWnd, RichTipHotKeyMessage(), m_current.hotKeyValue, LPARAM(m_current.id));
            return TRUE;
        }
        if (msg->message == kHelpRequest && m_current.hotKey == VK_F1)
            return TRUE;
    }
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return FALSE;
    // A press that came to the tip only because it held the capture is the window's under the
    // pointer: with the tip gone it goes there, or the click it begins is lost (D554).
    const bool press = msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MBUTTONDOWN;
    // A tip on its way out (the pointer came onto it and it fades) is no longer the user's aim.
    const bool up = m_state == Shown || m_state == Showing;
    // Worked out ahead of the switch, because HideTip in there changes both the state and the
    // window's visibility, on which CursorOverTip depends.
    const bool handOn = press && msg->hwnd == m_hWnd && (!up || !CursorOverTip(msg->pt));
    // The press that follows one handed on is the second click of a double click where the
    // window would have had one: the first click went to the tip as far as the system knew, so
    // it made none of the pair (D582).
    if (press && !handOn) {
        // The record is cleared as it is read, so one handed-on press pairs with the very next
        // press or with none.
        const HandedOn first = std::exchange(m_handedOn, HandedOn{});
        if (first.window == msg->hwnd && first.message == msg->message && msg->time - first.time <= ::GetDoubleClickTime()
            && std::abs(msg->pt.x - first.pt.x) <= ::GetSystemMetrics(SM_CXDOUBLECLK) / 2
            && std::abs(msg->pt.y - first.pt.y) <= ::GetSystemMetrics(SM_CYDOUBLECLK) / 2
            && (::GetClassLongPtrW(msg->hwnd, GCL_STYLE) & CS_DBLCLKS)) {
            // The router paired nothing with it: told, it makes a third press a first click again.
            NoteDoubleClick(msg->hwnd, msg->message);
            // The distance is 2 for each button, so a right press 0x0204 becomes 0x0206. The
            // switch below then sees the double-click message and hides the tip for it as well.
            msg->message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
        }
    }
    switch (msg->message) {
    case WM_MOUSEMOVE:
        OnMouseMove(msg->pt);
        break;
    case WM_LBUTTONDOWN:
        // The link must be looked up and followed before HideTip, as CursorOverTip answers false
        // for a hidden window. A press anywhere else just takes the tip down.
        if (CursorOverTip(msg->pt)) {
            POINT p = msg->pt;
            ScreenToClient(&p);
            const int link = m_drawer.HitTestLink(p);
            if (link >= 0)
                m_drawer.FollowLink(link, LPARAM(m_current.id));
        }
        HideTip();
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    // Any key ends the tip except the hot key of a shown one, which has already returned above.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HideTip();
        break;
    default:
        break;
    }
    if (handOn) {
        // Has to follow the switch: until the tip is hidden, WindowFromPoint would find the tip
        // itself and the message would keep its address.
        AddressToWindowUnder(msg);
        // Tested anew because the rewrite may have turned the press into a non-client one. Just a
        // client press given to another window is remembered for pairing with the next press.
        const bool client = msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MBUTTONDOWN;
        if (msg->hwnd != m_hWnd && client)
            m_handedOn = HandedOn{ msg->hwnd, msg->message, msg->time, msg->pt };
    }
    return FALSE;
}

bool CRichToolTip::CursorOverTip(POINT screen) const
{
    if (!::IsWindowVisible(m_hWnd) || ::WindowFromPoint(screen) != m_hWnd)
        return false;
    // The tip is its frame: the shadow beside it, which lies under the pointer of a tip placed
    // at it, is not (D582).
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    // m_frameRect is relative to the window, so it is moved by the window's screen origin: with
    // the window at 300, 200, a frame of 0, 0, 112, 38 is tested as 300, 200, 412, 238.
    RECT frame = m_frameRect;
    Offset(frame, window.left, window.top);
    return Contains(frame, screen);
}

void CRichToolTip::OnMouseMove(POINT screen)
{
    // Windows also sends mouse moves without movement, for instance when a window appears under
    // the pointer. Without this test the tip's own appearance could count as a move within the
    // tool and take it down again.
    if (screen.x == m_lastPos.x && screen.y == m_lastPos.y)
        return;
    const POINT previous = m_lastPos;
    // ShowStep compares this position with the cursor to see that the pointer still rests, and
    // ShowTip places the tip from it.
    m_lastPos = screen;
    if (!m_owner || !::IsWindow(m_owner->m_hWnd))
        return;
    POINT client = screen;
    ::ScreenToClient(m_owner->m_hWnd, &client);

    // A tip that follows the cursor skips this branch, since it travels with the pointer. For
    // others, reaching the tip either keeps it up, with the hide timer restarted and links
    // tracked, or starts taking it down.
    if (CursorOverTip(screen) && !(m_current.behaviour & TIPB_FOLLOW_CURSOR)) {
        if (m_current.behaviour & TIPB_KEEP_OVER_TIP) {
            StartAutoPopTimer();
            POINT tip = screen;
            ScreenToClient(&tip);
            m_drawer.TrackLinkUnderCursor(tip);
        } else {
            PopTip();
        }
        return;
    }
    HWND window = nullptr;
    TipTool tool;
    if (!FindToolAtPoint(client, &window, &tool)) {
        // Forgetting the tool makes the next entry into it count as new. Stopping the show timer
        // cancels a tool that was queued but not yet shown.
        m_currentWindow = nullptr;
        m_currentRect = RECT{};
        KillTimer(TimerShow);
        PopTip();
        return;
    }
    // Still in the tool whose tip was last painted. With neither a follow nor a keep flag nor
    // TIPB_RESHOW, a move takes the tip down, and it stays away until the pointer leaves the tool,
    // because m_currentWindow still names it. With TIPB_RESHOW the tool is queued again instead.
    if (window == m_currentWindow && SameRect(tool.rect, m_currentRect)) {
        if (m_current.behaviour & TIPB_FOLLOW_CURSOR) {
            StartAutoPopTimer();
            MoveTipWithCursor(previous, screen);
        } else if (m_current.behaviour & TIPB_KEEP_IN_TOOL) {
            StartAutoPopTimer();
        } else if (!(m_current.behaviour & TIPB_RESHOW)) {
            PopTip();
        } else {
            QueueTool(tool, window);
        }
        return;
    }
    QueueTool(tool, window);
}

namespace {

bool IsDropDownCombo(HWND window)
{
    WCHAR name[9] = {};
    ::GetClassNameW(window, name, 9);
    HtmlText lower(name);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    // The two low style bits tell the combo box kinds apart, and just the value 2 passes: a
    // drop-down box with an edit field. A drop-down list has 3 there and no edit of its own to
    // look past.
    return lower == u"combobox" && (::GetWindowLongW(window, GWL_STYLE) & 0x3) == kDropDownCombo;
}

} // namespace

bool CRichToolTip::FindToolAtPoint(POINT client, HWND* toolWindow, TipTool* tool) const
{
    // ChildWindowFromPoint also finds disabled children, which WindowFromPoint would pass over, so
    // a disabled control can have a tip. Where no child lies at the point it returns the owner
    // itself, and the search stops if that has no parent.
    HWND found = ::ChildWindowFromPoint(m_owner->m_hWnd, client);
    if (!found || !::GetParent(found))
        return false;
    HWND window = nullptr;
    HWND parent = ::GetParent(found);
    POINT point = client;
    // The child found is then the combo box's inner edit, while the tool is registered for the
    // combo box, so the parent is searched instead.
    if (IsDropDownCombo(parent)) {
        window = parent;
        ::MapWindowPoints(m_owner->m_hWnd, window, &point, 1);
    } else {
        ::MapWindowPoints(m_owner->m_hWnd, found, &point, 1);
        window = ::ChildWindowFromPoint(found, point);
        if (!window)
            window = found;
        // The edit of a drop-down combo box one level down is the combo box's too (D245).
        if (window != found && IsDropDownCombo(found))
            window = found;
        // By now point is in the client coordinates of the window finally chosen, which is what
        // the tools' rectangles are measured in.
        if (window != found)
            ::MapWindowPoints(found, window, &point, 1);
    }
    if (!FindToolInWindow(window, point, tool))
        return false;
    *toolWindow = window;
    return true;
}

bool CRichToolTip::FindToolInWindow(HWND window, POINT point, TipTool* tool) const
{
    auto it = m_tools.find(window);
    if (it == m_tools.end() || it->second.empty())
        return false;
    const std::vector<TipTool>& tools = it->second;
    // A lone tool with an empty rectangle covers its whole window. Beside other tools such a
    // rectangle matches nothing, because Contains is false for every point of an empty one.
    if (tools.size() == 1 && EmptyRect(tools[0].rect)) {
        *tool = tools[0];
        return true;
    }
    for (const TipTool& t : tools)
        if (Contains(t.rect, point)) {
            *tool = t;
            return true;
        }
    return false;
}

void CRichToolTip::QueueTool(const TipTool& tool, HWND window)
{
    // Must be cleared before HideStep: with no fade-out that call runs through to Hidden at once
    // and would start showing the older pending tool.
    m_pendingShow = false;
    if (m_state == Showing)
        KillTimer(TimerFadeIn);
    if (m_state == Showing || m_state == Shown)
        HideStep();
    m_pendingWindow = window;
    m_pending = tool;
    // The old tip is still fading out. The end of the fade in OnTimer sees m_pendingShow and
    // starts the delay for the new tool then.
    if (m_state != Hidden) {
        m_pendingShow = true;
        m_pendingDelay = m_initialDelay > 0;
        return;
    }
    // SetTimer with an id already running starts it over, so each move within a tool renews the
    // delay and the tip comes once the pointer has rested that long.
    if (m_initialDelay > 0)
        SetTimer(TimerShow, UINT(m_initialDelay));
    else
        ShowStep();
}

void CRichToolTip::ShowStep()
{
    // Windows timers repeat, so this one has to be stopped by hand to fire once.
    KillTimer(TimerShow);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The pointer has moved since the last relayed move, for example out to a window whose
    // messages do not come through here, so the queued tool is out of date.
    if (cursor.x != m_lastPos.x || cursor.y != m_lastPos.y) {
        PopTip();
        return;
    }
    if (m_state != Hidden)
        return;
    // The tip takes the capture: over a modal dialog or message box that came since the tool was
    // queued, or once the user went to another window, it would take their clicks. The owner's
    // top-level window counts, not the tool: a disabled tool keeps its tip.
    const HWND root = m_owner ? ::GetAncestor(m_owner->m_hWnd, GA_ROOT) : nullptr;
    if (root && (!::IsWindowEnabled(root) || ::GetActiveWindow() != root))
        return;
    m_state = Showing;
    // The poll tick compares the tool window's position with this one and takes the tip down when
    // it differs.
    m_shownOver = m_pendingWindow;
    if (!m_shownOver || !::GetWindowRect(m_shownOver, &m_shownOverAt))
        m_shownOverAt = RECT{};
    ShowTip();
    if (m_fadeIn && m_fadeInStep > 0) {
        SetTimer(TimerFadeIn, UINT(m_fadeInStep));
    } else {
        m_state = Shown;
        // Asks m_pending because m_current is filled in OnPaint, which need not have run yet. A
        // delay of zero or less, or TIPB_NO_AUTOPOP, leaves the tip up until something else hides
        // it.
        if (m_autoPop > 0 && !(m_pending.behaviour & TIPB_NO_AUTOPOP))
            SetTimer(TimerHide, UINT(m_autoPop));
    }
}

void CRichToolTip::HideStep()
{
    DropCapture();
    KillTimer(TimerShow);
    KillTimer(TimerFadeIn);
    KillTimer(TimerHide);
    // A fade already under way goes on from where it is; starting it again would put off its next
    // tick.
    if (m_state == Hiding)
        return;
    m_state = Hiding;
    if (m_fadeOut && m_fadeOutStep > 0) {
        SetTimer(TimerFadeOut, UINT(m_fadeOutStep));
    } else {
        // Without a fade-out, the last tick is played at once: OnTimer turns 100 into 100, skips
        // the painting and goes straight to hiding the window and any pending show.
        m_transparency = 100;
        OnTimer(TimerFadeOut);
    }
}

void CRichToolTip::StartAutoPopTimer()
{
    if (m_autoPop > 0 && !(m_current.behaviour & TIPB_NO_AUTOPOP))
        SetTimer(TimerHide, UINT(m_autoPop));
}

void CRichToolTip::PopTip()
{
    if (m_state == Showing) {
        KillTimer(TimerFadeIn);
        HideStep();
    } else if (m_state == Shown) {
        HideStep();
    }
}

// Takes the tip down at once, without a fade. As the fade-out timer is stopped too, a tool waiting
// for the end of that fade is not shown either.
void CRichToolTip::HideTip()
{
    DropCapture();
    m_state = Hidden;
    if (!m_hWnd)
        return;
    for (UINT_PTR id : { TimerShow, TimerHide, TimerFadeIn, TimerFadeOut })
        KillTimer(id);
    if (IsWindowVisible()) {
        // With the current tool forgotten, the next move over it counts as entering it and queues
        // the tip again. Without the flag it stays remembered and OnMouseMove keeps the tip away.
        if (m_current.behaviour & TIPB_RESHOW) {
            m_currentWindow = nullptr;
            m_currentRect = RECT{};
        }
        ShowWindow(SW_HIDE);
    }
}

void CRichToolTip::OnTimer(UINT_PTR id)
{
    switch (id) {
    case TimerShow:
        ShowStep();
        break;
    case TimerHide:
        HideStep();
        break;
    case TimerFadeIn:
        // Falls by 20 a tick from 100 and stops at the tool's own value: for a tool at 30 the
        // ticks paint 80, 60, 40 and then 30, where the state becomes Shown and the time on screen
        // starts to count.
        m_transparency = m_transparency <= 20 ? 0 : m_transparency - 20;
        if (m_transparency <= m_current.transparency) {
            m_transparency = m_current.transparency;
            KillTimer(TimerFadeIn);
            m_state = Shown;
            StartAutoPopTimer();
        }
        PaintTip(nullptr, m_transparency);
        break;
    case TimerFadeOut:
        // From 0 the ticks paint 20, 40, 60 and 80, and the fifth hides the window. With the 80 ms
        // step of CRichTipLook that takes about 0.4 seconds.
        m_transparency = m_transparency >= 80 ? 100 : m_transparency + 20;
        if (m_transparency < 100) {
            PaintTip(nullptr, m_transparency);
            break;
        }
        KillTimer(TimerFadeOut);
        if (m_current.behaviour & TIPB_RESHOW) {
            m_currentWindow = nullptr;
            m_currentRect = RECT{};
        }
        ShowWindow(SW_HIDE);
        // Set before the pending tool is started, as ShowStep gives up in any state but Hidden.
        m_state = Hidden;
        if (m_pendingShow) {
            m_pendingShow = false;
            if (m_initialDelay > 0)
                SetTimer(TimerShow, UINT(m_initialDelay));
            else
                ShowStep();
        }
        break;
    case TimerPoll:
        // A tip whose window was moved away under it (by a window manager, the pointer never
        // crossing the tool) no longer points at its tool: it goes.
        if ((m_state == Showing || m_state == Shown) && m_shownOver) {
            RECT at{};
            // Just the top left corner counts, so a window resized at its right or bottom keeps
            // its tip. A window that no longer exists fails the call and loses it.
            if (!::GetWindowRect(m_shownOver, &at) || at.left != m_shownOverAt.left || at.top != m_shownOverAt.top) {
                PopTip();
                break;
            }
        }
        // StepAnimations comes last in the test because it advances the cells: animations stand
        // still while the tip is hidden or fading.
        if (IsWindowVisible() && m_state == Shown && m_drawer.StepAnimations())
            PaintTip(nullptr, m_transparency);
        break;
    default:
        Default();
        break;
    }
}

bool CRichToolTip::NotifyOwner(HWND toolWindow, POINT* point, TipTool* tool)
{
    if (!m_notify || !::IsWindow(m_notify))
        return false;
    // The message is sent, not posted, and carries pointers to the position and to m_pending
    // itself, so the receiver can still change place, text and look before anything is measured.
    // The pointers hold for the length of the call.
    NM_RICHTIP nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
    nm.hdr.code = TIPN_SHOW;
    nm.hwndTool = toolWindow;
    nm.pt = point;
    nm.ti = tool;
    ::SendMessageW(m_notify, WM_NOTIFY, WPARAM(nm.hdr.idFrom), LPARAM(&nm));
    return true;
}

void CRichToolTip::ShowTip()
{
    TipTool& tool = m_pending;
    // Each mask bit says that the tool brings its own value; the rest is filled in from the
    // defaults. This writes into m_pending, so the notification below and the later copy in
    // OnPaint both see the finished values.
    if (!(tool.mask & TIPF_EFFECT)) {
        tool.effect = m_defaults.effect;
        tool.granularity = m_defaults.granularity;
    }
    if (!(tool.mask & TIPF_COLOURS)) {
        tool.crBegin = m_defaults.crBegin;
        tool.crMid = m_defaults.crMid;
        tool.crEnd = m_defaults.crEnd;
    }
    if (!(tool.mask & TIPF_DIRECTION))
        tool.direction = m_defaults.direction;
    if (!(tool.mask & TIPF_BEHAVIOUR))
        tool.behaviour = m_defaults.behaviour;
    if (!(tool.mask & TIPF_TRANSPARENCY))
        tool.transparency = m_defaults.transparency;
    // Transparency counts in percent here, and the fade steps and the blending in PaintTip rely on
    // it ending at 100.
    tool.transparency = BYTE(std::min<int>(tool.transparency, 100));

    POINT point = m_lastPos;
    HWND control = nullptr;
    RECT controlRect{};
    if (tool.belowControl && m_owner) {
        POINT client = point;
        ::ScreenToClient(m_owner->m_hWnd, &client);
        control = ::ChildWindowFromPoint(m_owner->m_hWnd, client);
        if (control == m_owner->m_hWnd)
            control = nullptr;
        if (control) {
            ::GetWindowRect(control, &controlRect);
            point = POINT{ controlRect.left + 1, controlRect.bottom };
        } else {
            point.x += 24;
            point.y += 22;
        }
    }
    NotifyOwner(m_pendingWindow, &point, &tool);
    // Tested after the notification, since the receiver can supply or clear the text.
    if (tool.text.empty())
        return;

    HDC dc = ::GetDC(m_hWnd);
    SIZE size{ 0, 0 };
    // Besides the size, this leaves the layout in the drawer, and DrawMeasuredHtml draws from it
    // at every later paint.
    m_drawer.MeasureHtml(dc, tool.text, &size);
    // With margins of 6 and 4, a text of 100 by 30 gets the text rectangle 6, 4, 106, 34 in a
    // frame of 0, 0, 112, 38.
    m_textRect = RECT{ m_margin.cx, m_margin.cy, m_margin.cx + size.cx, m_margin.cy + size.cy };
    m_frameRect = RECT{ 0, 0, size.cx + 2 * m_margin.cx, size.cy + 2 * m_margin.cy };
    if (tool.belowControl) {
        m_textRect.top += m_margin.cy;
        m_frameRect.bottom += m_margin.cy;
    }
    // The virtual screen spans all monitors, and its origin is negative when one lies left of or
    // above the primary.
    const RECT screen{ GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN) };
    // Sets m_windowRect, m_anchor and m_direction, which the region, the background and the window
    // position below are all worked out from.
    PlaceTip(point, tool.direction, screen, m_frameRect);

    FreeShownTip();
    const int width = m_windowRect.right - m_windowRect.left;
    const int height = m_windowRect.bottom - m_windowRect.top;
    m_region = CreateTipRegion(width, height);

    // The bitmap has room for the shadow because PaintTip copies the whole window size from it,
    // though just the body is filled here.
    const int fullWidth = width + std::max<int>(m_shadowOffset.cx, 0);
    const int fullHeight = height + std::max<int>(m_shadowOffset.cy, 0);
    {
        m_background = CreateCompatibleBitmap(dc, fullWidth, fullHeight);
        MemoryBitmap bg(dc, fullWidth, fullHeight, m_background);
        if (bg.ok()) {
            m_drawManager.FillEffect(bg.dc, m_frameRect, tool.effect, tool.crBegin, tool.crMid, tool.crEnd,
                tool.granularity, 5);
            const RECT& f = m_frameRect;
            // FillEffect covers the frame alone. The strip holding the anchor is filled by
            // repeating the frame's nearest row or column: a frame 40 high with an anchor of 16
            // above the point has row 39 copied into rows 40 to 55.
            const int side = m_direction & 0xF0;
            if (side == 0x00)
                for (int y = 0; y < f.top; ++y)
                    BitBlt(bg.dc, f.left, y, f.right - f.left, 1, bg.dc, f.left, f.top + 1, SRCCOPY);
            else if (side == 0x10)
                for (int y = f.bottom; y < height; ++y)
                    BitBlt(bg.dc, f.left, y, f.right - f.left, 1, bg.dc, f.left, f.bottom - 1, SRCCOPY);
            else if (side == 0x20)
                for (int x = 0; x < f.left; ++x)
                    BitBlt(bg.dc, x, f.top, 1, f.bottom - f.top, bg.dc, f.left + 1, f.top, SRCCOPY);
            else
                for (int x = f.right; x < width; ++x)
                    BitBlt(bg.dc, x, f.top, 1, f.bottom - f.top, bg.dc, f.right - 1, f.top, SRCCOPY);
        }
    }
    ::ReleaseDC(m_hWnd, dc);

    int left = point.x - m_anchor.x;
    int top = point.y - m_anchor.y;
    m_transparency = m_fadeIn && m_fadeInStep > 0 ? 100 : tool.transparency;

    // The window's shape is the body joined with a copy of it moved by the shadow offset. It is a
    // region apart from m_region because SetWindowRgn hands it over to the system, while m_region
    // stays the tip's own for clipping and the border.
    HRGN windowRegion = CreateRectRgn(0, 0, 0, 0);
    if (m_region && windowRegion) {
        CombineRgn(windowRegion, m_region, nullptr, RGN_COPY);
        if (m_shadowOffset.cx || m_shadowOffset.cy) {
            HRGN shadow = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(shadow, m_region, nullptr, RGN_COPY);
            OffsetRgn(shadow, m_shadowOffset.cx, m_shadowOffset.cy);
            CombineRgn(windowRegion, windowRegion, shadow, RGN_OR);
            DeleteObject(shadow);
        }
    }
    // From here on m_windowRect includes the shadow, and PaintTip takes the offset off again to
    // find the body.
    m_windowRect.right += m_shadowOffset.cx;
    m_windowRect.bottom += m_shadowOffset.cy;
    ::SetWindowRgn(m_hWnd, windowRegion, FALSE);

    if (control) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        // PlaceTip knows the whole virtual screen, not the single monitor. A tip running over the
        // monitor's bottom goes above the control, its window overlapping the control's first
        // pixel row.
        if (GetMonitorInfoW(MonitorFromPoint(POINT{ left, top }, MONITOR_DEFAULTTONEAREST), &info)
            && top + height > info.rcMonitor.bottom)
            top = controlRect.top - (m_windowRect.bottom - m_windowRect.top) + 1;
    }
    // The pointer rests where the user aims, and a press on the tip's frame is the tip's: a tip
    // turned below or beside the point for want of room, with no anchor to keep it off, lay under
    // the pointer and took the click meant for the window below. It goes past the cursor instead.
    RECT frame = m_frameRect;
    Offset(frame, left, top);
    if (Contains(frame, m_lastPos)) {
        switch (m_direction & 0xF0) {
        case 0x00: top += m_lastPos.y + GetSystemMetrics(SM_CYCURSOR) - frame.top; break;
        // The frame's bottom edge is brought to the pointer's height: a bottom at 310 with the
        // pointer at 300 moves up by 10. As that edge is excluded from the frame, the pointer is
        // then outside.
        case 0x10: top -= frame.bottom - m_lastPos.y; break;
        case 0x20: left += m_lastPos.x + GetSystemMetrics(SM_CXCURSOR) - frame.left; break;
        default: left -= frame.right - m_lastPos.x; break;
        }
    }
    const int shownWidth = m_windowRect.right - m_windowRect.left;
    const int shownHeight = m_windowRect.bottom - m_windowRect.top;

    // The pixels under the tip, taken before it covers them: every paint of this tip (fades and
    // the shadow) composes over them.
    HDC screenDc = ::GetDC(nullptr);
    m_snapshot = CreateCompatibleBitmap(screenDc, shownWidth, shownHeight);
    {
        MemoryBitmap snap(screenDc, shownWidth, shownHeight, m_snapshot);
        if (snap.ok())
            BitBlt(snap.dc, 0, 0, shownWidth, shownHeight, screenDc, left, top, SRCCOPY);
    }
    ::ReleaseDC(nullptr, screenDc);

    ::SetWindowPos(m_hWnd, HWND_TOPMOST, left, top, shownWidth, shownHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // The capture and the owner watch start together and are both ended by DropCapture, which
    // HideStep and HideTip call first.
    TakeCapture();
    WatchOwner();
}

// Chooses the side and alignment that fit on the screen, then the anchor point within the window.
// ShowTip subtracts that anchor from the position to get the window's corner.
void CRichToolTip::PlaceTip(POINT point, int direction, const RECT& screen, const RECT& frame)
{
    Offset(m_textRect, frame.left - m_frameRect.left, frame.top - m_frameRect.top);
    // The frame passed in can be m_frameRect itself, as in ShowTip, so it must not be read once
    // m_frameRect is moved further down.
    m_frameRect = frame;
    if (!Valid(direction))
        direction = 0x10;
    int side = direction & 0xF0, low = direction & 0x0F;
    m_windowRect = m_frameRect;
    if (side <= 0x10)
        m_windowRect.bottom += m_anchorHeight;
    else
        m_windowRect.right += m_anchorHeight;
    const int W = m_windowRect.right - m_windowRect.left;
    const int H = m_windowRect.bottom - m_windowRect.top;
    const int x = point.x, y = point.y, m = m_anchorMargin;
    const int L = screen.left, T = screen.top, R = screen.right, B = screen.bottom;

    // Along an edge: which way the tip extends from the position (0 forward, 1 back, 2 centred).
    auto along = [m](int low, int pos, int size, int from, int to) {
        // Going forward, the tip covers pos - m to pos + size - m. With m 16, size 200, pos 1800
        // and a right edge of 1920 it would end at 1984, so it turns back and starts at 1616. If
        // that does not fit either, it is centred.
        if (low == 0) {
            if (pos + size - m > to)
                return pos + m - size < from ? 2 : 1;
        } else if (low == 1) {
            if (pos + m - size < from)
                return pos + size - m > to ? 2 : 0;
        } else {
            if (m >= pos - from)
                return 0;
            if (m >= to - pos)
                return 1;
        }
        return low;
    };
    if (side <= 0x10) {
        low = along(low, x, W, L, R);
        // A side without room is changed for the opposite one once, with no further check: a tip
        // too tall for both ends up on the opposite side.
        if (side == 0x00 && y + H > B)
            side = 0x10;
        else if (side == 0x10 && y - H < T)
            side = 0x00;
    } else {
        if (side == 0x20 && x + W > R)
            side = 0x30;
        else if (side == 0x30 && x - W < L)
            side = 0x20;
        low = along(low, y, H, T, B);
    }

    auto anchorAlong = [m](int low, int pos, int size, int from, int to) {
        int a = low == 0 ? m : low == 1 ? size - m : size / 2;
        if (low == 2) {
            // A centred tip is pushed back inside: size 200 at pos 1870 would end at 1970, past
            // 1920, so the anchor goes from 100 to 150 and the window covers 1720 to 1920.
            if (pos + size / 2 > to && !(pos - size / 2 < from))
                a += pos + size / 2 - to;
            else if (pos - size / 2 < from)
                a -= from - (pos - size / 2);
        }
        // A last clamp at one end: a tip extending back is held at the far edge, the others at the
        // near edge, even if the opposite end then runs over.
        if (low != 1) {
            if (pos - a < from)
                a = pos - from;
        } else if (pos + size - a > to) {
            a = pos + size - to;
        }
        return a;
    };
    if (side <= 0x10) {
        m_anchor.y = side == 0x00 ? 0 : H;
        m_anchor.x = anchorAlong(low, x, W, L, R);
    } else {
        m_anchor.x = side == 0x20 ? 0 : W;
        m_anchor.y = anchorAlong(low, y, H, T, B);
    }
    m_direction = side | low;
    // With the tip below or right of the point, the anchor strip comes before the frame and pushes
    // frame and text along. On the other two sides the strip follows the frame and nothing moves.
    if (side == 0x00) {
        Offset(m_textRect, 0, m_anchorHeight);
        Offset(m_frameRect, 0, m_anchorHeight);
    } else if (side == 0x20) {
        Offset(m_textRect, m_anchorHeight, 0);
        Offset(m_frameRect, m_anchorHeight, 0);
    }
}

HRGN CRichToolTip::CreateTipRegion(int width, int height) const
{
    const int a = m_anchorHeight, b = m_anchorWidth, m = m_anchorMargin;
    const int side = m_direction & 0xF0, low = m_direction & 0x0F;
    RECT body{ 0, 0, width, height };
    if (side == 0x00)
        body.top += a;
    else if (side == 0x10)
        body.bottom -= a;
    else if (side == 0x20)
        body.left += a;
    else
        body.right -= a;
    // CreateRoundRectRgn leaves out its last column and row, hence the extra one at the right and
    // bottom.
    HRGN region = CreateRoundRectRgn(body.left, body.top, body.right + 1, body.bottom + 1, m_rounding.cx, m_rounding.cy);
    if (a <= 0 || b <= 0 || !region)
        return region;
    POINT pts[3];
    pts[0] = m_anchor;
    const bool horizontalEdge = side <= 0x10;
    const int length = horizontalEdge ? width : height;
    const int anchorAlong = horizontalEdge ? m_anchor.x : m_anchor.y;
    // The triangle's base on the body's edge. With a margin of 16, a width of 12 and an edge 200
    // long it runs from 16 to 28 going forward, from 184 to 172 going back, and from 94 to 106 for
    // an anchor centred at 100.
    int from = low == 0 ? m : low == 1 ? length - m : anchorAlong - b / 2;
    int to = low == 1 ? from - b : from + b;
    const int edge = side == 0x00 ? body.top : side == 0x10 ? body.bottom : side == 0x20 ? body.left : body.right;
    if (horizontalEdge) {
        pts[1] = POINT{ from, edge };
        pts[2] = POINT{ to, edge };
    } else {
        pts[1] = POINT{ edge, from };
        pts[2] = POINT{ edge, to };
    }
    HRGN triangle = CreatePolygonRgn(pts, 3, WINDING);
    if (triangle) {
        CombineRgn(region, region, triangle, RGN_OR);
        DeleteObject(triangle);
    }
    return region;
}

void CRichToolTip::DrawBorder(HDC hdc)
{
    // Framing the region instead of the rectangle takes the line round the rounded corners and the
    // anchor as well.
    if (m_borderBrush && m_borderSize.cx > 0 && m_borderSize.cy > 0 && m_region)
        FrameRgn(hdc, m_region, m_borderBrush, m_borderSize.cx, m_borderSize.cy);
}

// Draws background, text and border into one bitmap, then composes saved screen pixels, shadow and
// that bitmap in a second one, which goes to the window in a single copy so that no half-drawn
// state shows. A null DC means the window's own, fetched and released here.
void CRichToolTip::PaintTip(HDC hdc, int transparency)
{
    if (!m_hWnd)
        return;
    transparency = std::clamp(transparency, 0, 100);
    const bool ownDc = !hdc;
    if (ownDc)
        hdc = ::GetDC(m_hWnd);
    if (!hdc)
        return;
    const int width = m_windowRect.right - m_windowRect.left;
    const int height = m_windowRect.bottom - m_windowRect.top;
    const int bodyWidth = width - m_shadowOffset.cx;
    const int bodyHeight = height - m_shadowOffset.cy;
    if (width > 0 && height > 0) {
        MemoryBitmap tip(hdc, width, height);
        if (tip.ok()) {
            if (m_background) {
                MemoryBitmap bg(hdc, 0, 0, m_background);
                BitBlt(tip.dc, 0, 0, width, height, bg.dc, 0, 0, SRCCOPY);
            }
            m_drawer.DrawMeasuredHtml(m_textRect, tip.dc);
            DrawBorder(tip.dc);
        }
        MemoryBitmap composed(hdc, width, height);
        if (composed.ok()) {
            if (m_snapshot) {
                MemoryBitmap snap(hdc, 0, 0, m_snapshot);
                BitBlt(composed.dc, 0, 0, width, height, snap.dc, 0, 0, SRCCOPY);
            }
            if ((m_shadowOffset.cx || m_shadowOffset.cy) && m_region && bodyWidth > 0 && bodyHeight > 0) {
                MemoryBitmap mask(hdc, bodyWidth, bodyHeight);
                if (mask.ok()) {
                    RECT all{ 0, 0, bodyWidth, bodyHeight };
                    FillRect(mask.dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
                    const int s = int(std::lround(255.0 * (100 - m_shadowDarkness) / 100.0));
                    // The shadow fades along with the tip. A darkness of 20 gives 204 for an
                    // opaque tip; at transparency 50 it is 204 + 25 = 229, and at 100 it is 255,
                    // the white of the rest of the mask.
                    const int g = s + (255 - s) * transparency / 100;
                    HBRUSH grey = CreateSolidBrush(RGB(g, g, g));
                    FillRgn(mask.dc, m_region, grey);
                    DeleteObject(grey);
                    // Taken out of the DC for the call, so that DrawShadow can select the bitmap
                    // into one of its own, and put back afterwards.
                    SelectObject(mask.dc, mask.old);
                    m_drawManager.DrawShadow(composed.dc, m_shadowOffset.cx, m_shadowOffset.cy, bodyWidth, bodyHeight,
                        mask.bitmap, m_softShadow, m_shadowBlur.cx, m_shadowBlur.cy);
                    SelectObject(mask.dc, mask.bitmap);
                }
            }
            if (tip.ok() && m_region) {
                // The clip keeps the blend to the tip's shape; outside it the saved pixels and the
                // shadow must stay visible.
                SelectClipRgn(composed.dc, m_region);
                m_drawManager.AlphaBlend(tip.dc, composed.dc, 0, 0, width, height, 100 - transparency);
                SelectClipRgn(composed.dc, nullptr);
            }
            BitBlt(hdc, 0, 0, width, height, composed.dc, 0, 0, SRCCOPY);
        }
    }
    if (ownDc)
        ::ReleaseDC(m_hWnd, hdc);
}

void CRichToolTip::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The pending tool becomes the current one here alone. Until the first paint, OnMouseMove
    // therefore still takes the tool for a new one and queues it afresh, and the fade, hot key and
    // link code go by m_current.
    m_current = m_pending;
    m_currentWindow = m_pendingWindow;
    m_currentRect = m_pending.rect;
    PaintTip(dc, m_transparency);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CRichToolTip::OnSetCursor(CWnd*, UINT, UINT)
{
    POINT p{};
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    // When this answers TRUE the drawer has set the link cursor itself. Returning TRUE afterwards
    // keeps default handling from replacing either cursor.
    if (!m_drawer.TrackLinkUnderCursor(p))
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

void CRichToolTip::OnActivateApp(BOOL active, DWORD)
{
    Default();
    // The tip is topmost and would otherwise stay above the windows of the application the user
    // changed to.
    if (!active)
        HideTip();
}

LRESULT CRichToolTip::OnRepaintRequest(WPARAM, LPARAM)
{
    PaintTip(nullptr, 0);
    return 0;
}

void CRichToolTip::MoveTipWithCursor(POINT from, POINT to)
{
    // Moving by the pointer's own step keeps the distance that ShowTip chose. The true position is
    // read from the window, since m_windowRect is not in screen coordinates.
    Offset(m_windowRect, to.x - from.x, to.y - from.y);
    RECT r;
    GetWindowRect(&r);
    ::SetWindowPos(m_hWnd, nullptr, r.left + to.x - from.x, r.top + to.y - from.y, 0, 0,
        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CRichToolTip::TakeCapture()
{
    // A window that holds the capture (a drag, a pressed button) keeps it: taking it away would
    // end that gesture under the user's hand. Its mouse messages still pass the owner's relay.
    const HWND holder = ::GetCapture();
    if (!holder)
        ::SetCapture(m_hWnd);
    // Asked again instead of assumed, so DropCapture knows whether the tip really holds the
    // capture.
    m_capture = ::GetCapture() == m_hWnd;
}

namespace {

// The tips of this thread that watch their owners, and the hook they share.
struct OwnerWatchEntry {
    // Not owned; the tip's destructor removes its entry.
    CRichToolTip* tip;
    HWND root;
};
// Kept per thread because the hook is set for a single thread. The first entry installs it, and
// removing the last one takes it away.
thread_local std::vector<OwnerWatchEntry> t_watches;
thread_local HHOOK t_watchHook = nullptr;

} // namespace

void CRichToolTip::WatchOwner()
{
    // Drops an earlier entry, so a tip is listed once at most, with the owner's present top-level
    // window.
    UnwatchOwner();
    HWND root = m_owner ? ::GetAncestor(m_owner->m_hWnd, GA_ROOT) : nullptr;
    if (!root)
        return;
    if (!t_watchHook)
        t_watchHook = ::SetWindowsHookExW(WH_CALLWNDPROC, &CRichToolTip::OwnerWatch, nullptr, ::GetCurrentThreadId());
    t_watches.push_back(OwnerWatchEntry{ this, root });
}

void CRichToolTip::UnwatchOwner()
{
    std::erase_if(t_watches, [this](const OwnerWatchEntry& e) { return e.tip == this; });
    if (t_watches.empty() && t_watchHook) {
        ::UnhookWindowsHookEx(t_watchHook);
        t_watchHook = nullptr;
    }
}

LRESULT CRichToolTip::OwnerWatch(int code, WPARAM wParam, LPARAM lParam)
{
    // Copied now because HideTip below can empty the list and with it clear t_watchHook, while the
    // handle is still wanted for CallNextHookEx.
    const HHOOK hook = t_watchHook;
    if (code == HC_ACTION && lParam) {
        const CWPSTRUCT& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        // The high word of wParam tells whether the window is minimised, so just the low word is
        // compared.
        const bool deactivated = sent.message == WM_ACTIVATE && LOWORD(DWORD(sent.wParam)) == WA_INACTIVE;
        const bool disabled = sent.message == WM_ENABLE && !sent.wParam;
        if (deactivated || disabled || sent.message == WM_CANCELMODE) {
            // The loop runs over a copy, as HideTip erases the tip's entry from t_watches and
            // would upset the iteration.
            const std::vector<OwnerWatchEntry> watches = t_watches;
            for (const OwnerWatchEntry& e : watches)
                if (e.root == sent.hwnd)
                    e.tip->HideTip();
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

void CRichToolTip::DropCapture()
{
    UnwatchOwner();
    // Another window may have taken the capture since, and then it is not the tip's to release.
    if (m_capture && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_capture = false;
}

void CRichToolTip::FreeShownTip()
{
    if (m_region)
        DeleteObject(m_region);
    if (m_background)
        DeleteObject(m_background);
    if (m_snapshot)
        DeleteObject(m_snapshot);
    // Cleared so that a second call deletes nothing twice, and because PaintTip takes null as
    // nothing to draw from.
    m_region = nullptr;
    m_background = nullptr;
    m_snapshot = nullptr;
}
