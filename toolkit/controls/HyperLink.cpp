/*
 * Turns a static control into a clickable link that opens a target through the desktop and paints
 * itself in link, visited or hover colours. Creation and subclassing both end in InitControl,
 * which takes the window text as target if none is set and installs the font. Mouse moves start a
 * timer that polls the cursor and drives the hover state, which CtlColor turns into a text colour.
 * A click goes through OpenUrl, whose result may be an immediate failure or a later message, so
 * the visited state set by the click can be withdrawn afterwards.
 */
#include "toolkit/controls/HyperLink.h"

#include "toolkit/drawing/ColorManager.h"
#include "toolkit/drawing/DeviceContexts.h"
#include "toolkit/drawing/ResourceManager.h"

#include "platform/controls/CommonControls.h"
#include "platform/gdi/SystemModel.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Cursors.h"
#include "platform/user/MessageBox.h"

#include "ToolkitControlsResources.h"

namespace {

constexpr UINT_PTR kHoverTimer = 1;
// The desktop opener's answer, whenever it ends (wParam: ShellExecuteW's result).
constexpr UINT kOpenAnswer = WM_USER + 0x300;

// Pairs an opener result with the string that explains it. A code not listed here gets the general
// string 9370 in ShowOpenError.
struct OpenError {
    int code;
    UINT stringId;
};
constexpr OpenError kOpenErrors[] = { { 0, 9357 },  { 2, 9358 },  { 3, 9359 },  { 5, 9360 },  { 8, 9361 },
                                      { 11, 9362 }, { 26, 9363 }, { 27, 9364 }, { 28, 9365 }, { 29, 9366 },
                                      { 30, 9367 }, { 31, 9368 }, { 32, 9369 } };

} // namespace

IMPLEMENT_DYNCREATE(CJQHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CJQHyperLink, CStatic)
    ON_WM_CREATE()
    ON_WM_NCHITTEST()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_DESTROY()
    ON_CONTROL_REFLECT_EX(STN_CLICKED, &CJQHyperLink::OnClicked)
    ON_MESSAGE(kOpenAnswer, &CJQHyperLink::OnOpenAnswer)
END_MESSAGE_MAP()

CJQHyperLink::CJQHyperLink()
{
    // Names the table of the error texts, so that every program using this file links it.
    static const void* volatile table = &ToolkitControlsResources;
    (void)table;
    m_hCursor = ::LoadCursorW(nullptr, IDC_HAND);
    // The resource cursor stands in when the system has no hand. If both fail, m_hCursor stays
    // null and OnSetCursor leaves the cursor to the base class.
    if (!m_hCursor)
        m_hCursor = GetResourceManager()->LoadCursor(9973);
}

CJQHyperLink::~CJQHyperLink()
{
    // The window must go while this object is still a CJQHyperLink, so that OnDestroy here still
    // runs and takes the tooltip window down. In the base destructor, virtual calls would no
    // longer reach this class.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

void CJQHyperLink::SetUrl(LPCWSTR url)
{
    m_strUrl = url ? url : u"";
    if (m_strToolTip.IsEmpty())
        m_strToolTip = m_strUrl;
    if (m_strToolTip.IsEmpty() || !m_hWnd)
        return;
    TOOLINFOW tool {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = m_hWnd;
    tool.uId = UINT_PTR(m_hWnd);
    // The first call that gets this far creates the tooltip window; later ones only change the
    // text of its single tool, which is found by the same hwnd and uId.
    if (m_hToolTip && ::IsWindow(m_hToolTip)) {
        tool.lpszText = const_cast<WCHAR*>(m_strUrl.GetString());
        ::SendMessage(m_hToolTip, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));
        return;
    }
    m_hToolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                                   nullptr, nullptr, nullptr);
    if (!m_hToolTip)
        return;
    GetClientRect(&tool.rect);
    tool.lpszText = const_cast<WCHAR*>(m_strToolTip.GetString());
    ::SendMessage(m_hToolTip, TTM_ADDTOOLW, 0, LPARAM(&tool));
    ::SendMessage(m_hToolTip, TTM_ACTIVATE, m_bToolTipEnabled, 0);
}

void CJQHyperLink::SetLinkColors(COLORREF link, COLORREF visited, COLORREF hover)
{
    m_crLink = link;
    m_crVisited = visited;
    m_crHover = hover;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CJQHyperLink::SetVisited(BOOL visited)
{
    m_bVisited = visited;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CJQHyperLink::SetUnderline(BOOL underline)
{
    m_bUnderline = underline;
    UpdateFont();
}

void CJQHyperLink::SetBackColor(COLORREF color)
{
    m_crBack = color;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// COLORREF(-1) means no background of its own. CtlColor, OnEraseBkgnd and OnPaint test for the
// same value to choose between default and own painting.
COLORREF CJQHyperLink::GetBackColor() const
{
    return m_crBack == COLORREF(-1) ? GetColorManager()->GetColor(COLOR_BTNFACE) : m_crBack;
}

// Results above 32 count as success, as with ShellExecute. TRUE therefore means only that no
// failure is known yet: a late one arrives as a message, at the answer window if that is still
// alive, otherwise in OnOpenAnswer. A null target opens m_strUrl.
BOOL CJQHyperLink::OpenUrl(LPCWSTR target, int, LPCWSTR, LPCWSTR)
{
    const CString file = target ? CString(target) : m_strUrl;
    // A loaded desktop's opener may take seconds to give up: the window goes on meanwhile, and
    // its answer is heard whenever it comes.
    const bool elsewhere = m_hAnswerWindow && ::IsWindow(m_hAnswerWindow);
    const LONG_PTR result = reinterpret_cast<LONG_PTR>(::ShellExecuteAndTellW(
        elsewhere ? m_hAnswerWindow : m_hWnd, elsewhere ? m_nAnswerMessage : kOpenAnswer, file.GetString()));
    if (result <= 32) {
        ReportOpenError(int(result));
        return FALSE;
    }
    return TRUE;
}

LRESULT CJQHyperLink::OnOpenAnswer(WPARAM result, LPARAM)
{
    // Success needs nothing, since the click has already marked the link visited.
    if (LONG_PTR(result) > 32)
        return 0;
    // Read as a failure that came at once.
    SetVisited(FALSE);
    ReportOpenError(int(LONG_PTR(result)));
    return 0;
}

// The text styles SS_LEFT, SS_CENTER and SS_RIGHT are 0, 1 and 2, just below SS_ICON at 3.
BOOL CJQHyperLink::IsTextStatic() const { return m_hWnd && (GetStyle() & 0xFF) < SS_ICON; }

// Measures the text in the control's own font and narrows the window rectangle to it, in screen
// coordinates like the cursor. With a window 200 wide and text 80 wide, spare is 120: centred text
// keeps the middle 80 after 60 comes off each side, right-aligned text the last 80. Only the width
// is narrowed, so the full height counts. Images count as a whole.
BOOL CJQHyperLink::IsCursorOverText() const
{
    if (!IsTextStatic())
        return TRUE;
    CString text;
    GetWindowText(text);
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
    SIZE size {};
    ::GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    CRect r;
    GetWindowRect(&r);
    const int spare = r.Width() - size.cx;
    switch (GetStyle() & 0xFF) {
    case SS_CENTER:
        r.DeflateRect(spare / 2, 0);
        break;
    case SS_RIGHT:
        r.left = r.right - size.cx;
        break;
    default:
        r.right = r.left + size.cx;
        break;
    }
    POINT cursor;
    ::GetCursorPos(&cursor);
    return r.PtInRect(cursor);
}

void CJQHyperLink::SetOpenAnswerWindow(HWND window, UINT message)
{
    m_hAnswerWindow = window;
    m_nAnswerMessage = message;
}

void CJQHyperLink::ReportOpenError(int code) { ShowOpenError(m_hWnd, code); }

void CJQHyperLink::ShowOpenError(HWND owner, int code)
{
    UINT id = 9370;
    for (const OpenError& e : kOpenErrors)
        if (e.code == code)
            id = e.stringId;
    CString text;
    GetResourceManager()->LoadString(text, id);
    // Only the general string is a format, taking the code as its argument: 2 shows string 9358
    // unchanged, while 7 is not in the table and is formatted into 9370.
    if (id == 9370) {
        const CString format = text;
        text.Format(format.GetString(), code);
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
    ::MessageBoxW(owner, text.GetString(), nullptr, MB_ICONEXCLAMATION);
}

BOOL CJQHyperLink::InitControl()
{
    if (!m_hWnd)
        return FALSE;
    if (IsTextStatic() && m_strUrl.IsEmpty()) {
        CString text;
        GetWindowText(text);
        SetUrl(text.GetString());
    }
    // Without SS_NOTIFY a static control sends no STN_CLICKED, and OnClicked would never run.
    ModifyStyle(0, SS_NOTIFY);
    UpdateFont();
    return TRUE;
}

void CJQHyperLink::UpdateFont()
{
    // The new font is built before the old one is deleted, because CreateLinkFont reads the
    // window's present font, which may be m_font itself. Detach hands the handle over, so the
    // local object does not delete it.
    CFont font;
    CreateLinkFont(font, m_bUnderline);
    m_font.DeleteObject();
    m_font.Attach(font.Detach());
    if (m_hWnd)
        SendMessage(WM_SETFONT, WPARAM(m_font.GetSafeHandle()), TRUE);
}

// Copies the window's font and changes only the underline. Without a window or a readable font,
// the system's status font is the base.
BOOL CJQHyperLink::CreateLinkFont(CFont& font, BOOL underline)
{
    LOGFONTW description {};
    HFONT present = m_hWnd ? reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
    if (!present || !::GetObjectW(present, sizeof description, &description)) {
        NONCLIENTMETRICSW metrics {};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        description = metrics.lfStatusFont;
    }
    description.lfUnderline = underline ? TRUE : FALSE;
    font.DeleteObject();
    return font.CreateFontIndirect(&description);
}

BOOL CJQHyperLink::PreTranslateMessage(MSG* msg)
{
    // The tool is added without TTF_SUBCLASS, so the tooltip sees mouse messages only when they
    // are relayed to it.
    if (m_hToolTip && ::IsWindow(m_hToolTip) && m_bToolTipEnabled)
        ::SendMessage(m_hToolTip, TTM_RELAYEVENT, 0, LPARAM(msg));
    return CStatic::PreTranslateMessage(msg);
}

BOOL CJQHyperLink::PreCreateWindow(CREATESTRUCTW& cs)
{
    // Marks a window being created, so PreSubclassWindow skips InitControl and OnCreate calls it
    // once the control has handled its own creation.
    m_bSubclassed = FALSE;
    return CStatic::PreCreateWindow(cs);
}

void CJQHyperLink::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    if (m_bSubclassed)
        InitControl();
}

int CJQHyperLink::OnCreate(CREATESTRUCTW*)
{
    const int result = int(Default());
    if (result == -1)
        return -1;
    InitControl();
    return result;
}

// A static control may answer HTTRANSPARENT, which would send mouse messages to the window
// beneath; HTCLIENT keeps them here.
LRESULT CJQHyperLink::OnNcHitTest(CPoint) { return HTCLIENT; }

BOOL CJQHyperLink::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_hCursor && IsCursorOverText()) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return CStatic::OnSetCursor(wnd, hitTest, message);
}

void CJQHyperLink::OnMouseMove(UINT flags, CPoint point)
{
    if (IsTextStatic() && IsCursorOverText())
        SetTimer(kHoverTimer, 10);
    CStatic::OnMouseMove(flags, point);
}

// Polling notices the cursor leaving, when no further mouse move arrives here. It redraws only
// when the hover state changes and stops the timer once the cursor is off the text.
void CJQHyperLink::OnTimer(UINT_PTR id)
{
    if (IsTextStatic()) {
        const BOOL over = IsCursorOverText();
        if (over != m_bHover) {
            m_bHover = over;
            RedrawWindow();
        }
        if (!over)
            KillTimer(kHoverTimer);
    }
    CStatic::OnTimer(id);
}

HBRUSH CJQHyperLink::CtlColor(CDC* dc, UINT)
{
    if (!IsTextStatic())
        return nullptr;
    // The parent's default answer first: it sets the DC's colours, which the link's then replace.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        ::DefWindowProcW(::GetParent(m_hWnd), WM_CTLCOLORSTATIC, WPARAM(dc->m_hDC), LPARAM(m_hWnd)));
    if (!brush)
        brush = ::GetSysColorBrush(COLOR_BTNFACE);
    dc->SetTextColor(m_bHover ? m_crHover : m_bVisited ? m_crVisited : m_crLink);
    dc->SetBkMode(TRANSPARENT);
    // With an own background the null brush keeps the control from painting over the colour
    // OnPaint has filled in.
    return m_crBack != COLORREF(-1) ? HBRUSH(::GetStockObject(NULL_BRUSH)) : brush;
}

BOOL CJQHyperLink::OnEraseBkgnd(CDC* dc)
{
    if (m_crBack == COLORREF(-1))
        return CStatic::OnEraseBkgnd(dc);
    // Claims the erase as done, since OnPaint fills the whole client area itself.
    return TRUE;
}

void CJQHyperLink::OnPaint()
{
    if ((GetExStyle() & WS_EX_TRANSPARENT) || m_crBack == COLORREF(-1)) {
        Default();
        return;
    }
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after paint, so it is destroyed first, while the window's DC still exists.
    CJQWBufferDC buffer(paint.m_hDC, client);
    buffer.FillSolidRect(&client, m_crBack);
    // The control's own painting draws the text into the buffer, whose DC is passed in wParam.
    DefWindowProc(WM_PAINT, WPARAM(buffer.m_hDC), 0);
}

void CJQHyperLink::OnWindowPosChanged(WINDOWPOS*)
{
    Default();
    Invalidate();
}

void CJQHyperLink::OnDestroy()
{
    if (m_hToolTip && ::IsWindow(m_hToolTip))
        ::DestroyWindow(m_hToolTip);
    m_hToolTip = nullptr;
    CStatic::OnDestroy();
}

// The visited state follows OpenUrl, or is simply set when m_bOpenOnClick is off. Returning FALSE
// lets the parent receive the click too, even one beside the text; for other kinds of static TRUE
// ends it here.
BOOL CJQHyperLink::OnClicked()
{
    if (IsCursorOverText()) {
        if (m_bOpenOnClick)
            m_bVisited = OpenUrl(nullptr, SW_SHOW);
        else
            m_bVisited = TRUE;
        if (m_hToolTip && ::IsWindow(m_hToolTip) && m_bToolTipEnabled)
            ::SendMessage(m_hToolTip, TTM_POP, 0, 0);
        Invalidate();
    }
    return IsTextStatic() ? FALSE : TRUE;
}
