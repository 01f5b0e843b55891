/*
 * Lets a ribbon stand in for the caption of its frame window. The binding reads the frame's styles
 * and border, decides whether the standard caption still applies, and sets the window region.
 * During layout the ribbon's caption row places its buttons from the right edge, then fits the
 * title into what is left. Mouse handlers classify a point with one hit test and turn the result
 * into system commands or messages for the frame, which does the moving, sizing and closing
 * itself. Layout narrows shared rectangles in place, so the order of its steps matters.
 */
#include "toolkit/ribbon/RibbonFrame.h"

#include "platform/framework/DC.h"
#include "platform/user/Mdi.h"
#include "platform/user/Menu.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/ribbon/RibbonBar.h"
#include "toolkit/ribbon/RibbonTab.h"

#include <algorithm>

namespace {

// OnRButtonUp sends this to the frame with the screen point packed into lParam.
constexpr UINT kSystemMenuMessage = 0x313;
// A status bar has to answer this with a nonzero result before its height counts in
// QueryStatusBarHeight.
constexpr UINT kStatusBarThemedQuery = 0x2854;
constexpr int kStatusBarId = 0xE801;

// "Close\tAlt+F4" reads "Close"; a tab in the first place is kept.
CString MenuItemText(HMENU menu, UINT command)
{
    if (!menu)
        return CString();
    WCHAR buffer[256] {};
    const int length = ::GetMenuStringW(menu, command, buffer, 255, MF_BYCOMMAND);
    // A command that is not in the menu and one with an empty text both end here, so a button may
    // get an empty tooltip.
    if (length <= 0)
        return CString();
    std::u16string text(buffer, std::size_t(length));
    const auto tab = text.find(u'\t');
    if (tab != std::u16string::npos && tab > 0)
        text.resize(tab);
    return CString(text.c_str());
}

BOOL IsMenuItemOff(HMENU menu, UINT command)
{
    if (!menu)
        return FALSE;
    const UINT state = ::GetMenuState(menu, command, MF_BYCOMMAND);
    // GetMenuState returns -1 for a missing command. With every bit set, that would read as
    // disabled, so it is ruled out first and a missing command counts as not off.
    return state != UINT(-1) && (state & (MF_DISABLED | MF_GRAYED)) != 0;
}

} // namespace

// ---- Caption buttons ----------------------------------------------------------------------------

class CJQWRibbonBar::CControlCaptionButton : public CJQWControlButton {
public:
    // The system command doubles as the control id: AddCaptionButton finds the button by it, and
    // Execute and Draw read it back.
    explicit CControlCaptionButton(int command)
    {
        SetID(command);
        SetFlags(0x1A);
    }

    // Posts the command instead of sending it, so the click handling has returned before the frame
    // acts. A close could otherwise destroy this button while its own code is still running.
    void Execute() override
    {
        CJQWCommandBar* bar = GetParent();
        CWnd* site = bar ? bar->GetSite() : nullptr;
        if (site && site->GetSafeHwnd())
            ::PostMessageW(site->GetSafeHwnd(), WM_SYSCOMMAND, WPARAM(GetID()), 0);
    }

    void Draw(CDC* dc) override
    {
        CJQWCommandBar* bar = GetParent();
        CJQWPaintManager* manager = bar ? bar->GetPaintManager() : nullptr;
        auto* ribbon = dynamic_cast<CJQWRibbonBar*>(bar);
        CJQWRibbonFrameBinding* binding = ribbon ? ribbon->GetFrameBinding() : nullptr;
        // Without a binding the button is drawn as if its frame were active.
        const BOOL active = binding ? binding->IsActive() : TRUE;
        if (auto* theme = dynamic_cast<JQWPaintThemes::CJQWOffice2007Theme*>(manager)) {
            theme->DrawFrameCaptionButton(dc, GetRect(), GetID(), GetSelected() != 0, GetPressed() != 0,
                GetEnabled() && active);
            return;
        }
        // Other looks: a plain face with a line glyph.
        const CRect r = GetRect();
        const COLORREF face = manager ? manager->GetColor(COLOR_3DFACE) : ::GetSysColor(COLOR_3DFACE);
        const COLORREF ink = GetEnabled() && active ? (manager ? manager->GetColor(COLOR_BTNTEXT) : ::GetSysColor(COLOR_BTNTEXT))
                                                    : ::GetSysColor(COLOR_GRAYTEXT);
        CRect body = r;
        body.DeflateRect(2, 2);
        dc->FillSolidRect(&body, GetSelected() || GetPressed() ? ::GetSysColor(COLOR_3DLIGHT) : face);
        dc->Draw3dRect(&body, ::GetSysColor(COLOR_3DSHADOW), ::GetSysColor(COLOR_3DSHADOW));
        const CPoint c = body.CenterPoint();
        switch (GetID()) {
        case SC_MINIMIZE:
            dc->FillSolidRect(c.x - 4, c.y + 3, 8, 2, ink);
            break;
        case SC_MAXIMIZE:
            dc->Draw3dRect(c.x - 4, c.y - 4, 9, 8, ink, ink);
            // A second line under the top edge thickens it, like a window's title bar.
            dc->FillSolidRect(c.x - 4, c.y - 3, 9, 1, ink);
            break;
        case SC_RESTORE:
            dc->Draw3dRect(c.x - 2, c.y - 5, 7, 6, ink, ink);
            // Clears the front window's area before its outline is drawn, so the back window's
            // lines do not show through where the two overlap.
            dc->FillSolidRect(c.x - 5, c.y - 2, 7, 6, face);
            dc->Draw3dRect(c.x - 5, c.y - 2, 7, 6, ink, ink);
            break;
        // Any other id, SC_CLOSE included, gets a cross: seven steps of two-pixel dashes along
        // both diagonals, meeting at the centre when i is 0.
        default:
            for (int i = -3; i <= 3; ++i) {
                dc->FillSolidRect(c.x + i, c.y + i, 2, 1, ink);
                dc->FillSolidRect(c.x + i, c.y - i, 2, 1, ink);
            }
            break;
        }
    }
};

// ---- Frame binding ------------------------------------------------------------------------------

CJQWRibbonFrameBinding::CJQWRibbonFrameBinding(CJQWRibbonBar* ribbon, CWnd* frame)
    : m_pRibbonBar(ribbon)
    , m_hwndFrame(frame ? frame->GetSafeHwnd() : nullptr)
{
    ReadBorder();
}

// Keeps the previous border when the frame's window is gone.
void CJQWRibbonFrameBinding::ReadBorder()
{
    if (!m_hwndFrame || !::IsWindow(m_hwndFrame))
        return;
    // Growing an empty rectangle by the frame's styles moves its left edge out by the border
    // width: a left of -8 gives a border of 8. The menu argument is FALSE because a menu would
    // change just the top.
    RECT zero {};
    ::AdjustWindowRectEx(&zero, GetWindowStyle(FALSE), FALSE, GetWindowStyle(TRUE));
    m_nBorder = -zero.left;
}

DWORD CJQWRibbonFrameBinding::GetWindowStyle(BOOL extended) const
{
    // Without a window the style reads as 0, so callers' bit tests fail instead of needing their
    // own check.
    if (!m_hwndFrame || !::IsWindow(m_hwndFrame))
        return 0;
    return DWORD(::GetWindowLongW(m_hwndFrame, extended ? GWL_EXSTYLE : GWL_STYLE));
}

// The ribbon's paint manager wins; the fallback serves a binding without a ribbon or a ribbon
// without a manager.
CJQWPaintManager* CJQWRibbonFrameBinding::GetPaintManager() const
{
    if (m_pRibbonBar)
        if (CJQWPaintManager* manager = m_pRibbonBar->GetPaintManager())
            return manager;
    return m_pFallbackPaintManager;
}

BOOL CJQWRibbonFrameBinding::IsMdiChildMaximized() const
{
    return (GetWindowStyle(FALSE) & WS_MAXIMIZE) && (GetWindowStyle(TRUE) & WS_EX_MDICHILD);
}

BOOL CJQWRibbonFrameBinding::IsStandardCaption() const
{
    if (IsMdiChildMaximized())
        return FALSE;
    CJQWRibbonBar* ribbon = m_pRibbonBar;
    // A ribbon that is shown at position 0 replaces the standard caption, except on a minimized
    // child window. In other cases the standard caption stays.
    if (ribbon && ribbon->GetSafeHwnd() && ribbon->IsVisible() && ribbon->IsShown() && ribbon->GetPosition() == 0) {
        const DWORD style = GetWindowStyle(FALSE);
        return (style & WS_MINIMIZE) && (style & WS_CHILD);
    }
    return TRUE;
}

void CJQWRibbonFrameBinding::PostRecalcFrameLayout()
{
    // RefreshFrame clears this flag again.
    m_bRecalcPosted = TRUE;
    if (m_hwndFrame && ::IsWindow(m_hwndFrame))
        ::PostMessageW(m_hwndFrame, JQWM_RIBBON_RECALC, 0, 0);
}

int CJQWRibbonFrameBinding::GetCaptionHeight() const
{
    // The ribbon's own row height is used as it is. For a standard caption the border is added: a
    // caption of 23 with a border of 8 gives 31.
    if (!IsStandardCaption() && m_pRibbonBar)
        return m_pRibbonBar->GetCaptionRowHeight();
    int frameCaption = ::GetSystemMetrics(SM_CYCAPTION);
    if (auto* theme = dynamic_cast<JQWPaintThemes::CJQWOffice2007Theme*>(GetPaintManager()))
        frameCaption = theme->m_nFrameCaptionHeight;
    return frameCaption + m_nBorder;
}

void CJQWRibbonFrameBinding::UpdateFrameRegion(int width, int height, BOOL forced)
{
    // Setting a region makes Windows send position messages to the frame, which can lead back
    // here; m_bInUpdate stops that recursion.
    if (m_bInUpdate || !m_hwndFrame || !::IsWindow(m_hwndFrame))
        return;
    // The region depends on more than the size, such as the maximized state, so callers pass
    // `forced` when something else may have changed.
    if (!forced && width == m_nLastWidth && height == m_nLastHeight)
        return;
    m_bInUpdate = TRUE;
    ReadBorder();
    // A maximized MDI child loses its region. Another maximized window is cut by its border on
    // every side: 1936 wide with a border of 8 keeps 8 to 1928. Otherwise the Office 2007 theme
    // supplies the shape, and without that theme a null region leaves the window rectangular. The
    // system owns a region once it is set, so it is not deleted here.
    if (IsMdiChildMaximized()) {
        ::SetWindowRgn(m_hwndFrame, nullptr, TRUE);
    } else if (GetWindowStyle(FALSE) & WS_MAXIMIZE) {
        ::SetWindowRgn(m_hwndFrame, ::CreateRectRgn(m_nBorder, m_nBorder, width - m_nBorder, height - m_nBorder), TRUE);
    } else {
        HRGN region = nullptr;
        if (auto* theme = dynamic_cast<JQWPaintThemes::CJQWOffice2007Theme*>(GetPaintManager()))
            region = theme->CalcFrameRegion(this, width, height);
        ::SetWindowRgn(m_hwndFrame, region, TRUE);
    }
    m_nLastWidth = width;
    m_nLastHeight = height;
    m_bInUpdate = FALSE;
}

void CJQWRibbonFrameBinding::UpdateFrameRegionFromWindow()
{
    if (!m_hwndFrame || !::IsWindow(m_hwndFrame))
        return;
    RECT window {};
    ::GetWindowRect(m_hwndFrame, &window);
    // Forced, so the region is rebuilt even when the window's size is the same as last time.
    UpdateFrameRegion(window.right - window.left, window.bottom - window.top, TRUE);
}

BOOL CJQWRibbonFrameBinding::QueryStatusBarHeight(int* height) const
{
    // On FALSE `height` is left untouched, and it may be null when the caller just wants the yes
    // or no.
    auto* theme = dynamic_cast<JQWPaintThemes::CJQWOffice2007Theme*>(GetPaintManager());
    if (!theme || !theme->m_bFrameStatusBar || !m_hwndFrame)
        return FALSE;
    HWND status = ::GetDlgItem(m_hwndFrame, kStatusBarId);
    if (!status || !::IsWindowVisible(status) || !::SendMessageW(status, kStatusBarThemedQuery, 0, 0))
        return FALSE;
    RECT r {};
    ::GetWindowRect(status, &r);
    if (height)
        *height = r.bottom - r.top;
    return TRUE;
}

int CJQWRibbonFrameBinding::GetStatusBarHeight() const
{
    int height = 0;
    return QueryStatusBarHeight(&height) ? height : 0;
}

void CJQWRibbonFrameBinding::RefreshFrame()
{
    // Forgetting the last size keeps the next UpdateFrameRegion from skipping its work as
    // unchanged. Both resets happen even when the window is already gone.
    m_nLastWidth = m_nLastHeight = 0;
    m_bRecalcPosted = FALSE;
    if (!m_hwndFrame || !::IsWindow(m_hwndFrame))
        return;
    ::SetWindowPos(m_hwndFrame, nullptr, 0, 0, 0, 0,
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // The size has not changed, so no WM_SIZE will come from Windows. A frame object lays itself
    // out directly; another window is sent a WM_SIZE with its present client size to get the same
    // effect.
    if (CWnd* frame = CWnd::FromHandlePermanent(m_hwndFrame); frame && dynamic_cast<CFrameWnd*>(frame)) {
        static_cast<CFrameWnd*>(frame)->RecalcLayout();
    } else {
        RECT client {};
        ::GetClientRect(m_hwndFrame, &client);
        ::SendMessageW(m_hwndFrame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
    if (m_pRibbonBar && m_pRibbonBar->GetSafeHwnd())
        m_pRibbonBar->Redraw();
}

CWnd* CJQWRibbonFrameBinding::GetSite() const
{
    return m_hwndFrame ? CWnd::FromHandle(m_hwndFrame) : nullptr;
}

CJQWControls* CJQWRibbonFrameBinding::GetCaptionButtons() const
{
    // The ribbon draws its caption buttons itself.
    return nullptr;
}

// ---- The ribbon's caption row -------------------------------------------------------------------

void CJQWRibbonBar::LayoutCaption(CDC* dc)
{
    // Expects m_rcHeader, m_rcCaptionText and m_rcQuickAccess to be freshly set for this layout.
    // The first two are narrowed in place, so running it twice on the same rectangles would shift
    // them again. The type check in the removal loop spares a control of another type that has the
    // same id.
    if (!m_pFrameBinding || !IsCaptionRowVisible()) {
        // The buttons live only while a binding draws the caption.
        for (int command : { SC_CLOSE, SC_RESTORE, SC_MAXIMIZE, SC_MINIMIZE })
            if (CJQWControl* button = GetControls()->FindControl(command);
                button && dynamic_cast<CControlCaptionButton*>(button))
                GetControls()->Remove(button);
        return;
    }
    const int border = m_pFrameBinding->GetBorderWidth();
    const BOOL quickAccessAbove = m_bShowQuickAccess && !m_bShowQuickAccessBelow;
    const BOOL menuButton = m_pControlQuickAccess && m_pControlQuickAccess->IsVisible();
    // Where the quick-access toolbar ends, with its drop-down button and the gap after it.
    const int quickAccessEnd = m_rcQuickAccess.right + (menuButton ? m_pControlQuickAccess->GetRect().Width() + 2 : 12);
    if (!quickAccessAbove)
        m_rcHeader.left += 70;
    else
        m_rcHeader.left = quickAccessEnd;
    m_rcHeader.top += border;
    m_rcHeader.bottom -= 3;

    const DWORD style = m_pFrameBinding->GetWindowStyle(FALSE);
    const DWORD exStyle = m_pFrameBinding->GetWindowStyle(TRUE);
    const BOOL sysMenu = (style & WS_SYSMENU) != 0;
    BOOL minMax = sysMenu && !(exStyle & WS_EX_TOOLWINDOW) && (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX));
    BOOL close = sysMenu;
    BOOL closeEnabled = !IsMenuItemOff(::GetSystemMenu(m_pFrameBinding->GetFrame(), FALSE), SC_CLOSE);
    // A maximized child window shows none of these buttons in its own caption row.
    if ((style & WS_MAXIMIZE) && (style & WS_CHILD))
        minMax = close = FALSE;
    const BOOL maximized = (style & WS_MAXIMIZE) != 0;
    const BOOL composition = IsCompositionFrame();
    // Each visible button takes a square off the right end of m_rcHeader, so the call order is the
    // order from right to left: close, then restore or maximize, then minimize. One of the two box
    // styles is enough to show the pair; the one whose style is missing is shown disabled.
    AddCaptionButton(SC_CLOSE, !composition && close, closeEnabled);
    AddCaptionButton(SC_RESTORE, !composition && minMax && maximized, (style & WS_MAXIMIZEBOX) != 0);
    AddCaptionButton(SC_MAXIMIZE, !composition && minMax && !maximized, (style & WS_MAXIMIZEBOX) != 0);
    AddCaptionButton(SC_MINIMIZE, !composition && minMax, (style & WS_MINIMIZEBOX) != 0);
    if (composition)
        m_rcHeader.right -= 100;

    // Must follow the buttons, since the title's right limit is what they left of m_rcHeader.
    m_rcCaptionText.SetRect(m_rcCaptionText.left + 70, m_rcHeader.top, m_rcHeader.right, m_rcHeader.bottom);

    const HWND frame = m_pFrameBinding->GetFrame();
    const int length = frame ? ::GetWindowTextLengthW(frame) : 0;
    // One extra character holds the terminator. Copying through c_str() below stops at it, so a
    // title that got shorter after the length was read leaves no tail.
    std::u16string text(std::size_t(length) + 1, u'\0');
    if (length > 0)
        ::GetWindowTextW(frame, text.data(), length + 1);
    m_strCaptionTextCache = CString(text.c_str());

    // The title has to be measured in the theme's caption font; the DC gets its former font back
    // right after.
    CFont* old = nullptr;
    if (auto* theme = dynamic_cast<JQWPaintThemes::CJQWOffice2007Theme*>(GetPaintManager());
        theme && theme->m_fontFrameCaption.GetSafeHandle())
        old = dc->SelectObject(&theme->m_fontFrameCaption);
    // Text width plus 20, limited to the room: a text of 150 asks for 170, but gets 120 if that is
    // all there is. The inner max keeps a negative room from giving a negative width.
    const int width = std::min<int>(dc->GetTextExtent(m_strCaptionTextCache).cx + 20, std::max<int>(0, m_rcCaptionText.Width()));
    if (old)
        dc->SelectObject(old);

    auto centred = [width](const CRect& area) {
        const int left = area.left + (area.Width() - width) / 2;
        return CRect(left, area.top, left + width, area.bottom);
    };
    CRect title = centred(m_rcCaptionText);
    CRect quickAccess = m_rcQuickAccess;
    if (quickAccessAbove)
        quickAccess.right = quickAccessEnd;
    CRect meet;
    // A title that would run into the toolbar is centred again in m_rcHeader, which starts where
    // the toolbar ends. With a title area of 70 to 700 and a width of 200 the title starts at 285;
    // if the toolbar ends at 300 it moves into 300 to 700 and starts at 400.
    if (quickAccessAbove && meet.IntersectRect(&title, &quickAccess)) {
        const int fitted = std::min<int>(width, std::max<int>(0, m_rcHeader.Width()));
        const int left = m_rcHeader.left + (m_rcHeader.Width() - fitted) / 2;
        title.SetRect(left, m_rcHeader.top, left + fitted, m_rcHeader.bottom);
    }
    m_rcCaptionText = title;
}

// Creates, places or removes one button, so that buttons carry over from one layout to the next.
// Creating one needs a frame binding, because the tooltip is read from the frame's system menu.
void CJQWRibbonBar::AddCaptionButton(int command, BOOL visible, BOOL enabled)
{
    CJQWControl* button = GetControls()->FindControl(command);
    if (!button && !visible)
        return;
    if (button && !visible) {
        GetControls()->Remove(button);
        return;
    }
    if (!button) {
        auto* caption = new CControlCaptionButton(command);
        caption->SetTooltip(MenuItemText(::GetSystemMenu(m_pFrameBinding->GetFrame(), FALSE), UINT(command)));
        button = GetControls()->Add(caption, command, CString(), -1, TRUE);
    }
    if (!button)
        return;
    const int side = m_rcHeader.Height();
    // Clears hide bits that earlier layout steps may have set, which would keep the button hidden
    // in spite of its rectangle.
    button->SetHideFlags(button->GetHideFlags() & ~(jqwHideRibbonWrap | jqwHideRibbonTabsHidden));
    // The button is as wide as the row is high: with a height of 25 and a right edge of 800 it
    // takes 775 to 800, and the next one ends at 775.
    button->SetRect(CRect(m_rcHeader.right - side, m_rcHeader.top, m_rcHeader.right, m_rcHeader.bottom));
    m_rcHeader.right -= side;
    button->SetEnabled(enabled);
}

// Reports a hit just where the row itself should react. Visible controls and context headers are
// tested first and give none, so they keep their own clicks. A hit other than none also guarantees
// a binding, which the mouse handlers rely on when they use m_pFrameBinding unchecked.
int CJQWRibbonBar::HitTestCaption(CPoint point) const
{
    if (IsCustomizeMode() || !m_pFrameBinding || !m_rcCaption.PtInRect(point))
        return jqwRibbonHitNone;
    if (CJQWControl* control = GetControls()->HitTest(point); control && control->IsVisible())
        return jqwRibbonHitNone;
    if (HitTestContextHeader(point))
        return jqwRibbonHitNone;
    const DWORD style = m_pFrameBinding->GetWindowStyle(FALSE);
    // The top five pixels resize the frame, provided it has a sizing border and is not maximized.
    if (point.y < m_rcCaption.top + 5 && (style & WS_THICKFRAME) && !(style & WS_MAXIMIZE))
        return jqwRibbonHitTop;
    return jqwRibbonHitCaption;
}

BOOL CJQWRibbonBar::OnCaptionLButtonDown(CPoint point)
{
    const int hit = HitTestCaption(point);
    if (hit == jqwRibbonHitNone)
        return FALSE;
    GetMouseManager()->ClosePopups();
    // Paints what the closed popups uncovered before the frame starts its move or size loop.
    UpdateWindow();
    const HWND frame = m_pFrameBinding->GetFrame();
    // A press on a maximized frame's caption is taken but starts no move.
    if (m_pFrameBinding->GetWindowStyle(FALSE) & WS_MAXIMIZE)
        return TRUE;
    CPoint screen = point;
    ClientToScreen(&screen);
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    // SC_MOVE + 2 starts a drag by the caption. Hit codes 10 to 17 follow the Windows border
    // codes, and subtracting 9 gives the edge numbers 1 to 8 that SC_SIZE expects: 12, the top
    // edge, becomes SC_SIZE + 3. Sizing is skipped when the system menu has it disabled.
    if (hit == jqwRibbonHitCaption)
        ::PostMessageW(frame, WM_SYSCOMMAND, SC_MOVE + 2, at);
    else if (hit >= 10 && hit <= 17 && !IsMenuItemOff(::GetSystemMenu(frame, FALSE), SC_SIZE))
        ::PostMessageW(frame, WM_SYSCOMMAND, WPARAM(SC_SIZE + hit - 9), at);
    return TRUE;
}

BOOL CJQWRibbonBar::OnCaptionLButtonDblClk(CPoint point)
{
    const int hit = HitTestCaption(point);
    // HitTestCaption gives none for a context header, yet a double click there counts as one on
    // the caption. None can also mean that there is no binding, hence the check before the frame
    // is used below.
    const BOOL onCaption = hit == jqwRibbonHitCaption || (m_pFrameBinding && hit == jqwRibbonHitNone && HitTestContextHeader(point));
    if (!onCaption)
        return FALSE;
    const HWND frame = m_pFrameBinding->GetFrame();
    const DWORD style = m_pFrameBinding->GetWindowStyle(FALSE);
    // A minimized or maximized frame is restored; another is maximized if its style and system
    // menu allow it. The click counts as taken even when neither applies.
    if (style & (WS_MINIMIZE | WS_MAXIMIZE))
        ::PostMessageW(frame, WM_SYSCOMMAND, SC_RESTORE | 2, 0);
    else if ((style & WS_MAXIMIZEBOX) && !IsMenuItemOff(::GetSystemMenu(frame, FALSE), SC_MAXIMIZE))
        ::PostMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
    return TRUE;
}

void CJQWRibbonBar::OnRButtonUp(UINT flags, CPoint point)
{
    // The top resize edge is not included, so a right click there goes on to the menu bar.
    if (HitTestCaption(point) == jqwRibbonHitCaption) {
        GetMouseManager()->ClosePopups();
        UpdateWindow();
        CPoint screen = point;
        ClientToScreen(&screen);
        ::SendMessageW(m_pFrameBinding->GetFrame(), kSystemMenuMessage, 0, MAKELPARAM(screen.x, screen.y));
        return;
    }
    CJQWMenuBar::OnRButtonUp(flags, point);
}

BOOL CJQWRibbonBar::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    // The message carries no position, so the cursor's present one is read and converted to client
    // coordinates.
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    const int hit = HitTestCaption(point);
    // Over a resize edge the frame is sent the message with the matching border code, so it sets
    // the same cursor as for a real border.
    if (hit >= 10 && hit <= 17) {
        ::SendMessageW(m_pFrameBinding->GetFrame(), WM_SETCURSOR, WPARAM(m_pFrameBinding->GetFrame()), MAKELPARAM(hit, message));
        return TRUE;
    }
    return CJQWMenuBar::OnSetCursor(window, hitTest, message);
}

void CJQWRibbonBar::OnShowWindow(BOOL show, UINT)
{
    // Read before Default() so that it holds the state from before the message. The frame is
    // refreshed just on a real change, because showing or hiding the ribbon decides whether the
    // frame needs its standard caption.
    const BOOL was = IsWindowVisible();
    Default();
    if (m_pFrameBinding && was != show)
        m_pFrameBinding->RefreshFrame();
}
