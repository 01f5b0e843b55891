/*
 * Shows, places and paints the toolkit's own tooltip windows, which answer the platform control's
 * messages so that the context can drive both kinds alike. WindowProc keeps the registered tools;
 * relayed mouse messages go to OnRelayEvent, which finds the tool under the cursor and shows it at
 * once or after a timer. ShowTool does the measuring, placing, showing and hiding. Copies of tools
 * hold the state: m_shown, m_pending for the timer and m_suppressed after a press. While a tip is
 * up, a mouse hook notices the cursor moving to another window. Derived windows replace the
 * background, or the measuring and the content.
 */
#include "toolkit/commandbars/ToolTipWindow.h"
#include "toolkit/drawing/images/Office2007Images.h"

#include "platform/framework/DC.h"
#include "platform/base/Clock.h"
#include "platform/gdi/Icon.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Cursors.h"
#include "platform/user/Hooks.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/RichRender.h"
#include "toolkit/drawing/ColorManager.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/SystemHelpers.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT_PTR kShowTimer = 1;
// A drop shadow is a class style, fixed at registration, so there is one class with it and one
// without.
constexpr WCHAR kToolTipClass[] = u"JQWToolTip";
constexpr WCHAR kToolTipClassShadow[] = u"JQWToolTipShadow";

// One hook serves the tip windows. s_hookOwner is the window that installed it and whose m_shown
// it watches; both are null when no hook is set.
HHOOK s_mouseHook = nullptr;
CJQWToolTipContextToolTip* s_hookOwner = nullptr;

// Multiplies in 64 bits, so the product cannot overflow, and rounds halves away from zero: 5 * 1 /
// 2 gives (5 + 1) / 2 = 3, and -5 gives -3. A zero denominator gives -1.
int RoundedMulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = (long long)number * numerator;
    const long long half = (denominator > 0 ? denominator : -denominator) / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Registers each variant once. After a failure the flag stays false, so the next call tries again;
// the name is returned in either case, and it is window creation that fails.
LPCWSTR RegisterToolTipClass(BOOL shadow)
{
    static bool registered[2] = { false, false };
    const LPCWSTR name = shadow ? kToolTipClassShadow : kToolTipClass;
    if (!registered[shadow ? 1 : 0]) {
        WNDCLASSW cls {};
        cls.style = CS_OWNDC | CS_SAVEBITS | (shadow ? CS_DROPSHADOW : 0);
        cls.lpfnWndProc = AfxWndProc;
        cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        cls.lpszClassName = name;
        registered[shadow ? 1 : 0] = ::RegisterClassW(&cls) != 0;
    }
    return name;
}

bool IsRelayedMouseMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

bool AnyMouseButtonDown()
{
    return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (::GetAsyncKeyState(VK_RBUTTON) & 0x8000)
        || (::GetAsyncKeyState(VK_MBUTTON) & 0x8000);
}

BOOL IsLayoutRTL(HWND window)
{
    return window && (::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

} // namespace

// The context is not owned and must outlive this window: measuring and painting read its fonts,
// colours and margin.
CJQWToolTipContextToolTip::CJQWToolTipContextToolTip(CJQWToolTipContext* context)
    : m_pContext(context)
{
}

CJQWToolTipContextToolTip::~CJQWToolTipContextToolTip()
{
    // The hook procedure works on s_hookOwner, so the hook must be gone before the object is.
    RemoveHook();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CJQWToolTipContextToolTip::Create(CWnd* owner, DWORD style)
{
    BOOL shadow = !(style & JQW_TTS_NOSHADOW);
    // A wanted shadow is still left out when the user has switched shadows off in the system.
    if (shadow) {
        BOOL system = FALSE;
        ::SystemParametersInfoW(SPI_GETDROPSHADOW, 0, &system, 0);
        shadow = system;
    }
    m_dwStyleBits = style;
    // The owner is kept because it is the one asked for the text of callback tools.
    m_hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    return CreateEx(WS_EX_TOOLWINDOW, RegisterToolTipClass(shadow), nullptr, WS_POPUP | style, CRect(0, 0, 0, 0), owner, 0);
}

CJQWToolTipContextToolTip* CJQWToolTipContextToolTip::GetHookOwner()
{
    return s_hookOwner;
}

// Does nothing while a hook exists, even one of another tip window. The hook is limited to the
// current thread and so needs no module handle.
void CJQWToolTipContextToolTip::InstallHook()
{
    if (s_mouseHook)
        return;
    s_mouseHook = ::SetWindowsHookExW(WH_MOUSE, &MouseHookProc, nullptr, ::GetCurrentThreadId());
    if (s_mouseHook)
        s_hookOwner = this;
}

// Only the window that installed the hook removes it, so the destructor, WM_DESTROY and each hide
// may call this without checking.
void CJQWToolTipContextToolTip::RemoveHook()
{
    if (s_hookOwner != this)
        return;
    ::UnhookWindowsHookEx(s_mouseHook);
    s_mouseHook = nullptr;
    s_hookOwner = nullptr;
}

LRESULT CJQWToolTipContextToolTip::MouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Read first, because OnRelayEvent can hide the tip, and that clears s_mouseHook before the
    // call below needs it.
    const HHOOK hook = s_mouseHook;
    if (code == HC_ACTION && s_hookOwner && !s_hookOwner->m_shown.IsEmpty()) {
        const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        const HWND under = CJQWToolTipContext::WindowFromPointForTips(mouse->pt);
        // The tool's own window relays its moves itself. Over another window no relay may come, so
        // a move is made up here; it finds no tool in most such places and the tip is hidden.
        if (under != s_hookOwner->m_shown.hwnd) {
            MSG msg {};
            msg.hwnd = under;
            msg.message = WM_MOUSEMOVE;
            msg.pt = mouse->pt;
            s_hookOwner->OnRelayEvent(&msg);
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

// Tools are held by unique_ptr, so the pointer survives additions to the list and is good until
// this tool is erased.
CJQWToolTipContextToolTip::TOOLITEM* CJQWToolTipContextToolTip::FindTool(const TOOLINFO* info)
{
    for (auto& tool : m_tools)
        if (tool->hwnd == info->hwnd && tool->uId == info->uId)
            return tool.get();
    return nullptr;
}

LRESULT CJQWToolTipContextToolTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TTM_ADDTOOLW: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
        if (!info)
            return FALSE;
        // The text is copied, since the sender frees its buffer after the call. Duplicates are not
        // looked for; the context deletes a tool before adding it again.
        auto tool = std::make_unique<TOOLITEM>();
        tool->bCallback = info->lpszText == LPSTR_TEXTCALLBACKW;
        if (!tool->bCallback && info->lpszText)
            tool->strText = info->lpszText;
        tool->uFlags = info->uFlags;
        tool->rect = info->rect;
        tool->hinst = info->hinst;
        tool->hwnd = info->hwnd;
        tool->uId = info->uId;
        if (info->cbSize >= JQW_TOOLINFO_SIZE_EX && info->lParam) {
            const auto* extended = reinterpret_cast<const JQW_TOOLTIP_EXTENDED_INFO*>(info->lParam);
            // Only the anchor is taken from the extension, which lives on the sender's stack.
            tool->rcAnchor = extended->rcAnchor;
        }
        m_tools.push_back(std::move(tool));
        return TRUE;
    }
    case TTM_DELTOOLW: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
        TOOLITEM* tool = info ? FindTool(info) : nullptr;
        if (!tool)
            return 0;
        // The three state copies are emptied before the tool goes, or a deleted tool could still
        // be shown or stay suppressed.
        if (tool->IsSameTool(m_shown))
            ShowTool(TOOLITEM());
        if (tool->IsSameTool(m_suppressed))
            m_suppressed = TOOLITEM();
        // A running timer is left to fire; it finds no pending tool and just stops.
        if (tool->IsSameTool(m_pending))
            m_pending = TOOLITEM();
        m_tools.erase(std::find_if(m_tools.begin(), m_tools.end(), [&](auto& t) { return t.get() == tool; }));
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
        // Changes the list entry only. A tip already on screen paints from the copy in m_shown.
        if (TOOLITEM* tool = info ? FindTool(info) : nullptr) {
            tool->bCallback = info->lpszText == LPSTR_TEXTCALLBACKW;
            tool->strText = tool->bCallback || !info->lpszText ? CString() : CString(info->lpszText);
        }
        return 0;
    }
    case TTM_SETTITLEW:
        m_strTitle = lParam ? CString(reinterpret_cast<const WCHAR*>(lParam)) : CString();
        return TRUE;
    // Only the initial and reshow times are kept; no timer here hides a tip that is up.
    case TTM_SETDELAYTIME:
        if (wParam == TTDT_INITIAL)
            m_nDelayInitial = LOWORD(lParam);
        else if (wParam == TTDT_RESHOW)
            m_nDelayReshow = LOWORD(lParam);
        return 0;
    case TTM_ACTIVATE:
        m_bActive = wParam != 0;
        // Going inactive stops the timer and hides the tip. Going active shows nothing by itself;
        // the next relayed mouse message does.
        if (!m_bActive) {
            if (m_nTimer)
                KillTimer(m_nTimer);
            m_nTimer = 0;
            m_pending = TOOLITEM();
            if (IsWindowVisible())
                ShowTool(TOOLITEM());
        }
        return 0;
    case TTM_RELAYEVENT:
        if (lParam)
            OnRelayEvent(reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_WINDOWFROMPOINT:
        return lParam ? LRESULT(CJQWToolTipContext::WindowFromPointForTips(*reinterpret_cast<const POINT*>(lParam))) : 0;
    case JQWM_TOOLTIP_SET_IMAGE:
        // The pointer is kept, not a copy, so the icon must last as long as a tip may measure or
        // draw it.
        m_pImage = reinterpret_cast<CJQWImageManagerIcon*>(lParam);
        return 0;
    case WM_TIMER:
        if (wParam == kShowTimer) {
            TOOLITEM under;
            POINT cursor;
            ::GetCursorPos(&cursor);
            // The cursor may have moved without a relay since the timer started, so the tip
            // appears only if the pending tool is still under it.
            if (!m_pending.IsEmpty() && ToolUnderCursor(cursor, under) && under.IsSameTool(m_pending))
                ShowTool(m_pending);
            // A window timer repeats, so it is killed to make it fire once.
            if (m_nTimer)
                KillTimer(m_nTimer);
            m_nTimer = 0;
            m_pending = TOOLITEM();
            return 0;
        }
        break;
    case WM_PAINT:
        OnPaintTip();
        return 0;
    case WM_MOUSEMOVE:
        ShowTool(TOOLITEM());
        return 0;
    // Painting covers the whole client area; erasing first would only flicker.
    case WM_ERASEBKGND:
        return TRUE;
    // Lets hit tests fall through to the windows below in this thread, so the tip does not hide
    // its own tool from the cursor.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // The platform can destroy the window together with its owner while the object lives on; the
    // hook must not stay behind.
    case WM_DESTROY:
        RemoveHook();
        break;
    default:
        if (message >= TTM_ACTIVATE && message <= TTM_GETCURRENTTOOLW)
            return 0; // widths, margins and colours come from the context
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Takes a screen point and returns a copy of the first matching tool, so the result does not
// depend on later changes to the list.
BOOL CJQWToolTipContextToolTip::ToolUnderCursor(POINT point, TOOLITEM& found)
{
    const HWND under = CJQWToolTipContext::WindowFromPointForTips(point);
    for (auto& tool : m_tools) {
        // A window may be destroyed without its tools being deleted; such tools are passed over.
        if (!::IsWindow(tool->hwnd))
            continue;
        CRect rect;
        // With TTF_IDISHWND the id is itself a window, and the tool is its whole rectangle;
        // otherwise the rectangle is in client coordinates of hwnd.
        if (tool->uFlags & TTF_IDISHWND) {
            ::GetWindowRect(HWND(tool->uId), &rect);
        } else {
            rect = tool->rect;
            ::MapWindowPoints(tool->hwnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
            // PtInRect fails when left is greater than right, so the mapped corners are put in
            // order.
            rect.NormalizeRect();
        }
        if (!rect.PtInRect(point))
            continue;
        // A rectangle covered by another window does not count. Window tools are exempt, as their
        // hwnd need not be the window under the cursor.
        if (!(tool->uFlags & TTF_IDISHWND) && tool->hwnd != under)
            continue;
        found = *tool;
        return TRUE;
    }
    return FALSE;
}

// Decides from one mouse message whether to hide, wait or show. While a button is down hasTool
// stays FALSE, so a tip that is up is hidden.
void CJQWToolTipContextToolTip::OnRelayEvent(const MSG* msg)
{
    if (!m_bActive || !IsRelayedMouseMessage(msg->message))
        return;
    TOOLITEM tool;
    BOOL hasTool = FALSE;
    if (msg->message == WM_LBUTTONDOWN) {
        // The pressed tool stays quiet until the cursor leaves it.
        if (ToolUnderCursor(msg->pt, tool))
            m_suppressed = tool;
    } else if (!AnyMouseButtonDown()) {
        hasTool = ToolUnderCursor(msg->pt, tool);
        // The pressed tool counts as no tool. Once the cursor is on another tool or on none, the
        // suppression ends.
        if (hasTool && tool.IsSameTool(m_suppressed))
            hasTool = FALSE;
        else
            m_suppressed = TOOLITEM();
    }

    // A timer for a tool the cursor has left must not fire for it.
    if (m_nTimer && (!hasTool || !tool.IsSameTool(m_pending))) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
        m_pending = TOOLITEM();
    }
    if (!hasTool) {
        if (!m_shown.IsEmpty())
            ShowTool(TOOLITEM());
        return;
    }
    if (tool.IsSameTool(m_shown))
        return;
    const DWORD now = ::GetTickCount();
    // Soon after a tip was shown or hidden the next one comes without waiting: with m_nDelayReshow
    // at 100, a change 60 ms ago shows at once and one 400 ms ago starts the timer. The unsigned
    // difference stays right when the tick count wraps.
    if (!m_bEverShownOrHidden || now - m_dwLastShowHide >= DWORD(m_nDelayReshow)) {
        // Later moves over the pending tool leave the timer running, so the wait counts from the
        // first move and not from the last.
        if (!tool.IsSameTool(m_pending) || !m_nTimer) {
            m_pending = tool;
            m_nTimer = SetTimer(kShowTimer, UINT(m_nDelayInitial), nullptr);
        }
        return;
    }
    ShowTool(tool);
}

// An empty tool means hide. A tool without text or size is treated the same way.
void CJQWToolTipContextToolTip::ShowTool(const TOOLITEM& requested)
{
    // A copy is needed: the argument can be m_pending, which is reset below, and CalcTipSize
    // writes the final text into it.
    TOOLITEM tool = requested;
    if (!tool.IsEmpty() && tool.IsSameTool(m_shown))
        return;
    CSize size(0, 0);
    if (!tool.IsEmpty())
        size = CalcTipSize(tool);
    if (size.cx <= 0 || size.cy <= 0)
        tool = TOOLITEM();
    // Nothing is up and nothing is to come, so the time of the last change must not be renewed.
    if (tool.IsEmpty() && m_shown.IsEmpty() && !IsWindowVisible())
        return;

    // Hidden first even when another tip follows, so the old content is not seen at the new place
    // or size.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!tool.IsEmpty()) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        CRect tip;
        // Without an anchor the tip goes just below the cursor's visible shape, and to the left of
        // the cursor in a right-to-left window. With one it starts at the tool's left edge, under
        // the anchor.
        if (tool.rcAnchor.IsRectEmpty()) {
            tip = CRect(CPoint(cursor.x, cursor.y + GetCursorDepth()), size);
            if (IsLayoutRTL(tool.hwnd))
                tip.OffsetRect(-size.cx, 0);
        } else {
            POINT at { tool.rect.left, tool.rcAnchor.bottom };
            ::ClientToScreen(tool.hwnd, &at);
            tip = CRect(CPoint(at), size);
        }
        const CRect work = GetMultiMonitor().WorkAreaAtPoint(cursor);
        // Keeps 4 pixels free at the right: with the work area ending at 1920, a tip from 1850 to
        // 1950 moves to 1816 to 1916. The left edge is checked after this, so the start of a very
        // wide tip stays visible.
        if (tip.right > work.right - 4)
            tip.OffsetRect(work.right - 4 - tip.right, 0);
        if (tip.left < work.left)
            tip.OffsetRect(work.left - tip.left, 0);
        // A tip that would reach too low goes above the cursor: with the cursor at 1000 and the
        // tip's bottom at 1060, it moves by -63 and ends at 997.
        if (tip.bottom > work.bottom - 4)
            tip.OffsetRect(0, cursor.y - 3 - tip.bottom);
        // Set before the window appears, since painting and the hook both read m_shown.
        m_shown = tool;
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, tip.left, tip.top, tip.Width(), tip.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
        Invalidate();
        InstallHook();
        m_suppressed = TOOLITEM();
    } else {
        m_shown = TOOLITEM();
        RemoveHook();
        m_pending = TOOLITEM();
    }
    // Hiding counts as well as showing, which lets the next tool follow quickly after a hide.
    m_dwLastShowHide = ::GetTickCount();
    m_bEverShownOrHidden = TRUE;
}

// Returns the registered text, or asks the owner with TTN_GETDISPINFO for a callback tool. The
// answer is copied, so the owner's buffer only has to last for the call.
CString CJQWToolTipContextToolTip::GetToolText(TOOLITEM& tool)
{
    if (!tool.bCallback)
        return tool.strText;
    NMTTDISPINFOW info {};
    info.hdr.hwndFrom = GetSafeHwnd();
    info.hdr.idFrom = tool.uId;
    info.hdr.code = TTN_GETDISPINFOW;
    info.uFlags = tool.uFlags;
    info.lParam = tool.lParam;
    const HWND owner = m_hwndOwner ? m_hwndOwner : ::GetParent(GetSafeHwnd());
    ::SendMessageW(owner, WM_NOTIFY, tool.uId, LPARAM(&info));
    CString text = info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW ? CString(info.lpszText) : CString(info.szText);
    if (!(m_dwStyleBits & TTS_NOPREFIX))
        StripMnemonics(text);
    return text;
}

// Measures text, image and title with the same spacing DrawContent uses; the two must change
// together. An empty text gives a zero size, which ShowTool takes as a hide.
CSize CJQWToolTipContextToolTip::CalcTipSize(TOOLITEM& tool)
{
    // The text is settled here, in the copy that becomes m_shown, so painting does not ask the
    // owner again.
    tool.strText = GetToolText(tool);
    tool.bCallback = FALSE;
    if (tool.strText.IsEmpty())
        return CSize(0, 0);
    const CRect margin = m_pContext->GetMargin();
    // The 6 is the 3 pixels DrawContent leaves on each side inside the margin.
    const int spaceX = margin.left + margin.right + 6;
    const int spaceY = margin.top + margin.bottom + 6;
    const int maxWidth = m_pContext->GetMaxTipWidth();

    CClientDC dc(this);
    CFont* old = dc.SelectObject(m_pContext->GetFont());
    // The width limit is for wrapping the text; an image or a title can still widen the tip.
    CRect text(0, 0, maxWidth - spaceX, 0);
    dc.DrawText(tool.strText, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    CSize size = text.Size();

    const CSize image = m_pImage ? m_pImage->GetExtent() : CSize(0, 0);
    const BOOL largeImage = m_pImage && image.cy > 16;
    if (m_pImage) {
        // An image higher than 16 pixels stands beside the body, a small one beside the text or,
        // if there is a title, in the title's row, where it is counted below.
        if (largeImage)
            size.cx += image.cx + 5;
        else if (m_strTitle.IsEmpty())
            size.cx += image.cx + 3;
        size.cy = std::max(size.cy, int(image.cy));
    }
    if (!m_strTitle.IsEmpty()) {
        dc.SelectObject(m_pContext->GetBoldFont());
        CRect title(0, 0, maxWidth - spaceX - 25, 0);
        dc.DrawText(m_strTitle, &title, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        // 25 is the body's indent under a title, 10 and 15. A body of 100 by 30 with a title of 80
        // by 13, no image and no margin becomes 125 by 63, and 131 by 69 with the border space.
        size.cx += 25;
        const int smallImage = m_pImage && !largeImage ? image.cx + 1 : 0;
        size.cx = std::max(int(size.cx), smallImage + title.Width() + 4);
        size.cy += title.Height() + 20;
    }
    dc.SelectObject(old);
    return CSize(size.cx + spaceX, size.cy + spaceY);
}

void CJQWToolTipContextToolTip::DrawBackground(CDC* dc, CRect rect)
{
    dc->FillSolidRect(&rect, m_pContext->GetTipBackColor());
    // With the button-face bit the left and top edges take that colour while right and bottom stay
    // black; otherwise the frame is black all round.
    const COLORREF topLeft = (m_dwStyleBits & JQW_TTS_BUTTONFACEBORDER) ? GetColorManager()->GetColor(COLOR_3DFACE) : RGB(0, 0, 0);
    dc->Draw3dRect(&rect, topLeft, RGB(0, 0, 0));
}

void CJQWToolTipContext::CLunaToolTip::DrawBackground(CDC* dc, CRect rect)
{
    COLORREF from = RGB(255, 212, 151);
    COLORREF border;
    switch (GetColorManager()->GetCurrentSystemTheme()) {
    case 1:
        border = RGB(0, 0, 128);
        break;
    case 2:
        border = RGB(63, 93, 56);
        break;
    case 3:
        border = RGB(75, 75, 111);
        break;
    default:
        from = m_pContext->GetTipBackColor();
        border = RGB(0, 0, 0);
        break;
    }
    // An unchanged start colour means one of the three themes above. Otherwise the tip's own
    // colour fades to white.
    const COLORREF to = from == RGB(255, 212, 151) ? RGB(255, 242, 200) : RGB(255, 255, 255);
    GetDrawHelpers()->GradientFill(dc->GetSafeHdc(), &rect, from, to, FALSE);
    dc->Draw3dRect(&rect, border, border);
}

void CJQWToolTipContext::COffice2007ToolTip::DrawBackground(CDC* dc, CRect rect)
{
    // The colours of the style set in use, these where it has none.
    const CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    // A missing set and a missing key both lead to the fallback, so a set may supply just some of
    // the three colours.
    auto color = [set](const WCHAR* key, COLORREF fallback) {
        const COLORREF value = set ? set->GetImageColor(u"Window", key) : COLORREF(-1);
        return value == COLORREF(-1) ? fallback : value;
    };
    const COLORREF border = color(u"TooltipBorder", RGB(118, 118, 118));
    GetDrawHelpers()->GradientFill(dc->GetSafeHdc(), &rect, color(u"TooltipLight", RGB(255, 255, 255)),
        color(u"TooltipDark", RGB(201, 217, 239)), FALSE);
    dc->Draw3dRect(&rect, border, border);
}

// Lays out what CalcTipSize measured, with the same gaps. In a right-to-left tool window image and
// indents change sides.
void CJQWToolTipContextToolTip::DrawContent(CDC* dc, TOOLITEM& tool, CRect rect)
{
    const CRect margin = m_pContext->GetMargin();
    CRect content(rect.left + margin.left + 3, rect.top + margin.top + 3, rect.right - margin.right - 3,
        rect.bottom - margin.bottom - 3);
    const BOOL rtl = IsLayoutRTL(tool.hwnd);
    const UINT format = rtl ? DT_RIGHT | DT_RTLREADING | DT_NOPREFIX : DT_NOPREFIX;
    // The title's inset of 2 on each side is the 4 that CalcTipSize adds to its width.
    CRect title(content.left + 2, content.top + 2, content.right - 2, content.bottom);
    CRect body = content;

    const CSize image = m_pImage ? m_pImage->GetExtent() : CSize(0, 0);
    const BOOL largeImage = m_pImage && image.cy > 16;
    if (m_pImage && !largeImage) {
        const int x = rtl ? content.right - image.cx : content.left;
        m_pImage->DrawNormalImage(dc->GetSafeHdc(), x, content.top);
        // The small image takes its room from the text, or from the title when there is one.
        if (m_strTitle.IsEmpty())
            (rtl ? body.right -= image.cx + 3 : body.left += image.cx + 3);
        else
            (rtl ? title.right -= image.cx + 1 : title.left += image.cx + 1);
    }
    if (!m_strTitle.IsEmpty()) {
        CFont* old = dc->SelectObject(m_pContext->GetBoldFont());
        // DT_CALCRECT shrinks its rectangle, so a copy is measured; the title needs the full width
        // to be aligned right.
        CRect measured = title;
        dc->DrawText(m_strTitle, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        dc->DrawText(m_strTitle, &title, format | DT_SINGLELINE);
        dc->SelectObject(old);
        body.top += measured.Height() + 12;
        body.left += rtl ? 15 : 10;
        body.right -= rtl ? 10 : 15;
    }
    // Comes after the title, because a large image sits inside the body area already moved down
    // and indented.
    if (largeImage) {
        const int x = rtl ? body.right - image.cx : body.left;
        m_pImage->DrawNormalImage(dc->GetSafeHdc(), x, body.top);
        (rtl ? body.right -= image.cx + 5 : body.left += image.cx + 5);
    }
    dc->DrawText(tool.strText, &body, format | DT_WORDBREAK);
}

void CJQWToolTipContextToolTip::OnPaintTip()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    DrawBackground(&dc, client);
    // Text must not paint its own box over a gradient background.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_pContext->GetTipTextColor());
    CFont* old = dc.SelectObject(m_pContext->GetFont());
    DrawContent(&dc, m_shown, client);
    // The font belongs to the context and should not stay selected in the window's device context.
    dc.SelectObject(old);
}

// Returns how far the cursor's shape reaches below its hot spot, by scanning the mask from its
// last word back to the first one that draws something. A set bit in the AND mask keeps the
// screen, so 0xFFFF is 16 pixels with nothing drawn. A mask without any drawing ends with j at -1
// and gives 0 minus the hot spot.
int CJQWToolTipContextToolTip::CursorDepthFromMask(const BYTE* bits, int bytes, int width, int height, BOOL monochrome,
    int hotSpotY)
{
    if (width <= 0 || height <= 0)
        return 21;
    BYTE buffer[256];
    // Bytes the caller did not supply count as undrawn.
    std::memset(buffer, 0xFF, sizeof(buffer));
    std::memcpy(buffer, bits, size_t(std::clamp(bytes, 0, 256)));
    auto word = [&](int index) { return WORD(buffer[index * 2] | (buffer[index * 2 + 1] << 8)); };

    int n = RoundedMulDiv(width, height, 16);
    int xorIndex = 0;
    // A monochrome mask holds the AND half above the XOR half. For 32 by 64 pixels n is 128, so
    // the XOR scan starts at word 127 and the AND scan at word 63, the same place in each half.
    if (monochrome) {
        xorIndex = n - 1 >= 128 ? 0 : n - 1;
        n /= 2;
    }
    // The scan must start inside the buffer of 128 words, so masks of 128 or more start at word
    // 126.
    int j = n >= 128 ? 126 : n - 1;
    while (j >= 0 && word(j) == 0xFFFF) {
        if (xorIndex > 0) {
            const WORD xorWord = word(xorIndex);
            --xorIndex;
            // A set XOR bit over a set AND bit inverts the screen, so the cursor is visible there
            // although the AND word is all ones.
            if (xorWord != 0)
                break;
        }
        --j;
    }
    // Turns words into rows: at width 32, a last drawn word of 41 gives 42 * 16 / 32 = 21 rows.
    // Rounding makes word 40, the first half of that row, give 21 too.
    return RoundedMulDiv(j + 1, 16, width) - hotSpotY;
}

// Measures the current cursor, so the tip clears it whatever its size. When the cursor or its mask
// cannot be read the depth is 21.
int CJQWToolTipContextToolTip::GetCursorDepth()
{
    ICONINFO info {};
    if (!::GetIconInfo(::GetCursor(), &info) || !info.hbmMask)
        return 21;
    // A cursor without a colour bitmap has both masks in one bitmap of double height.
    const BOOL monochrome = info.hbmColor == nullptr;
    int depth = 21;
    BITMAP bitmap {};
    if (::GetObjectW(info.hbmMask, sizeof(bitmap), &bitmap) && bitmap.bmWidth > 0 && bitmap.bmHeight > 0) {
        // The mask rows as words (2-byte aligned), top row first.
        const int wordRow = ((bitmap.bmWidth + 15) / 16) * 2;
        // GetDIBits pads rows to 4 bytes while the scan expects 2: at width 48 a row has 8 bytes
        // here and 6 there, so the padding is cut off below.
        const int dwordRow = ((bitmap.bmWidth + 31) / 32) * 4;
        std::vector<BYTE> dib(size_t(dwordRow) * size_t(bitmap.bmHeight));
        struct {
            BITMAPINFOHEADER header;
            // A 1-bit bitmap has two colour entries, which GetDIBits writes behind the header.
            RGBQUAD colors[2];
        } bmi {};
        bmi.header.biSize = sizeof(BITMAPINFOHEADER);
        bmi.header.biWidth = bitmap.bmWidth;
        // A negative height asks for the top row first.
        bmi.header.biHeight = -bitmap.bmHeight;
        bmi.header.biPlanes = 1;
        bmi.header.biBitCount = 1;
        bmi.header.biCompression = BI_RGB;
        const HDC screen = ::GetDC(nullptr);
        const int lines = ::GetDIBits(screen, info.hbmMask, 0, UINT(bitmap.bmHeight), dib.data(),
            reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
        if (lines > 0) {
            std::vector<BYTE> words;
            // Stops once 256 bytes are gathered, as CursorDepthFromMask reads no more.
            for (int row = 0; row < bitmap.bmHeight && int(words.size()) < 256; ++row)
                words.insert(words.end(), dib.begin() + row * dwordRow, dib.begin() + row * dwordRow + wordRow);
            depth = CursorDepthFromMask(words.data(), int(words.size()), bitmap.bmWidth, bitmap.bmHeight, monochrome,
                int(info.yHotspot));
        }
    }
    ::DeleteObject(info.hbmMask);
    // GetIconInfo hands out copies of both bitmaps, so they are deleted here or each call would
    // leak them.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    return depth;
}

CJQWToolTipContext::CRichEditToolTip::CRichEditToolTip(CJQWToolTipContext* context)
    : CJQWToolTipContextToolTip(context)
    , m_pRender(std::make_unique<CJQWRichRender>())
{
}

// Defined where CJQWRichRender is complete, which unique_ptr needs to delete it.
CJQWToolTipContext::CRichEditToolTip::~CRichEditToolTip() = default;

// Loads the renderer with format and text, then measures. DrawContent draws what was loaded here,
// so measuring has to come before painting. Title and image play no part in this style.
CSize CJQWToolTipContext::CRichEditToolTip::CalcTipSize(TOOLITEM& tool)
{
    if (!m_pRender->IsAvailable() || tool.strText.IsEmpty())
        return CSize(0, 0);
    CHARFORMATW format {};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_COLOR;
    format.crTextColor = m_pContext->GetTipTextColor();
    LOGFONTW font {};
    if (m_pContext->GetFont()->GetLogFont(&font)) {
        format.dwMask |= CFM_FACE | CFM_SIZE;
        std::memcpy(format.szFaceName, font.lfFaceName, sizeof(format.szFaceName));
        // Converts pixels to twips at 96 dots per inch: a font height of -12 becomes 180 twips,
        // which is 9 points. The minus turns the negative character height positive.
        format.yHeight = -RoundedMulDiv(font.lfHeight, 1440, 96);
    }
    m_pRender->SetDefaultCharFormat(format);
    m_pRender->SetText(tool.strText);
    const CRect margin = m_pContext->GetMargin();
    const int spaceX = margin.left + margin.right + 6;
    const int spaceY = margin.top + margin.bottom + 6;
    CClientDC dc(this);
    const CSize size = m_pRender->GetTextExtent(&dc, m_pContext->GetMaxTipWidth() - spaceX);
    if (size.cx <= 0 || size.cy <= 0)
        return CSize(0, 0);
    return CSize(size.cx + spaceX, size.cy + spaceY);
}

// Ignores the tool it is given, as the renderer already holds the text. The inset of 3 on each
// side matches the 6 added when measuring.
void CJQWToolTipContext::CRichEditToolTip::DrawContent(CDC* dc, TOOLITEM&, CRect rect)
{
    const CRect margin = m_pContext->GetMargin();
    m_pRender->Draw(dc, CRect(rect.left + margin.left + 3, rect.top + margin.top + 3, rect.right - margin.right - 3,
                            rect.bottom - margin.bottom - 3));
}
