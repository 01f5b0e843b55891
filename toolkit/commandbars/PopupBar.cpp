/*
 * Creates, measures, places and closes popup command bars such as menus and their submenus. Popup
 * creates an empty hidden window, derives the direction from the opening control, measures with
 * CalcSize, places the window through CalcPopupPosition, then starts tracking and plays the
 * opening effect. m_popupFlags, m_rcExclude and m_ptPopup carry the placement between these steps,
 * and OnRecalcLayout repeats measuring and placing when the controls change. Closing runs through
 * SetTrackingMode with mode 0, which destroys the window and notifies the site. Messages sent on
 * the way can run handlers that close the popup, so Popup tests m_hWnd again after such steps.
 */
#include "toolkit/commandbars/PopupBar.h"

#include "platform/framework/AfxMessages.h"
#include "platform/framework/DC.h"
#include "platform/user/Cursors.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/BarKeyboard.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/ShadowsManager.h"
#include "toolkit/commandbars/TrackingServices.h"
#include "toolkit/drawing/MenuSoundPlayer.h"

// Provides the runtime class through which the Create functions below build their objects.
IMPLEMENT_DYNCREATE(CJQWPopupBar, CJQWCommandBar)
IMPLEMENT_DYNCREATE(CJQWPopupToolBar, CJQWPopupBar)

BEGIN_MESSAGE_MAP(CJQWPopupBar, CJQWCommandBar)
    ON_WM_NCCREATE()
    ON_WM_NCACTIVATE()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_FLOATSTATUS, &CJQWPopupBar::OnFloatStatus)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// A style bit of the popup's own window; OnFloatStatus looks for it before answering.
constexpr DWORD WS_SYNCACTIVATE = 0x100;
const WCHAR kPopupBarClass[] = u"JQWPopupBar";
const WCHAR kPopupBarClassNoSaveBits[] = u"JQWPopupBarNoSaveBits";

// A window class holds one style: popups without saved bits get a class of their own.
const WCHAR* RegisterPopupBarClass(BOOL saveBits)
{
    // The static initialiser runs once, at the first call, and registers both classes whichever
    // one was asked for.
    static const bool registered = [] {
        WNDCLASSW cls {};
        // With CS_SAVEBITS the system can keep the screen under the popup and restore it on
        // closing, sparing the windows below a repaint.
        cls.style = CS_DBLCLKS | CS_SAVEBITS;
        cls.lpfnWndProc = AfxWndProc;
        cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        cls.lpszClassName = kPopupBarClass;
        bool ok = ::RegisterClassW(&cls) != 0;
        cls.style = CS_DBLCLKS;
        cls.lpszClassName = kPopupBarClassNoSaveBits;
        // The call stands before "&& ok" so that the second class is registered even if the first
        // one failed.
        ok = ::RegisterClassW(&cls) != 0 && ok;
        return ok;
    }();
    (void)registered;
    return saveBits ? kPopupBarClass : kPopupBarClassNoSaveBits;
}

// The monitor is chosen by the excluded rectangle or, if that is empty, by the point. On a
// 1080-pixel-high monitor whose work area ends at 1040, a point at y 1060 yields the whole
// monitor.
CRect WorkAreaFor(const CRect& exclude, CPoint point)
{
    MONITORINFO info {};
    info.cbSize = sizeof info;
    HMONITOR monitor = exclude.IsRectEmpty() ? MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST)
                                             : MonitorFromRect(&exclude, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &info)) {
        // A menu opened at a point on the taskbar may cover the taskbar.
        if (exclude.IsRectEmpty() && CRect(info.rcMonitor).PtInRect(point) && !CRect(info.rcWork).PtInRect(point))
            return CRect(info.rcMonitor);
        return CRect(info.rcWork);
    }
    // Without monitor data the primary monitor's work area has to do.
    RECT work {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return CRect(work);
}

} // namespace

CJQWPopupBar::CJQWPopupBar()
{
    JQWInstallTrackingServices();
    m_barType = jqwBarTypePopup;
    m_barPosition = jqwBarPopup;
    m_nMRUWidth = 0;
}

CJQWPopupBar::~CJQWPopupBar() = default;

// Creates the object without a window and returns null if that fails. The bars are attached at
// once because creating the window and placing it read their options.
CJQWPopupBar* CJQWPopupBar::CreatePopupBar(CJQWCommandBars* bars)
{
    auto* bar = static_cast<CJQWPopupBar*>(RUNTIME_CLASS(CJQWPopupBar)->CreateObject());
    if (bar)
        bar->SetCommandBars(bars);
    return bar;
}

// Does nothing if the window exists. A new one is hidden and has an empty rectangle until
// MoveToPosition sizes and shows it.
BOOL CJQWPopupBar::CreatePopupWindow()
{
    if (m_hWnd)
        return TRUE;
    CJQWCommandBars* bars = GetCommandBars();
    const WCHAR* windowClass
        = RegisterPopupBarClass(bars ? bars->GetCommandBarsOptions()->bSaveBitsUnderPopups : TRUE);
    DWORD exStyle = WS_EX_TOOLWINDOW;
    CWnd* site = GetSite();
    // A popup does not inherit mirroring through its style here, so it is copied from the site.
    if (site && site->GetSafeHwnd() && (site->GetExStyle() & WS_EX_LAYOUTRTL))
        exStyle |= WS_EX_LAYOUTRTL;
    const DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYNCACTIVATE;
    return CreateEx(exStyle, windowClass, m_strTitle.GetString(), style, CRect(0, 0, 0, 0), site, 0);
}

namespace {

// A bar whose popups open beside their item rather than below it.
bool OpensSideways(const CJQWCommandBar* bar)
{
    const int position = bar->GetPosition();
    return position == jqwBarLeft || position == jqwBarRight || position == jqwBarPopup
        || (bar->GetType() == jqwBarTypePopup && position == jqwBarFloating);
}

// The control's rectangle in screen coordinates, read left to right even on a mirrored bar.
CRect ScreenRect(CJQWCommandBar* bar, CRect rect)
{
    bar->ClientToScreen(&rect);
    // Conversion on a mirrored window can leave left greater than right: 300 to 220 is turned into
    // 220 to 300, as rectangle tests need.
    if (bar->IsRightToLeft())
        rect = CRect(std::min(rect.left, rect.right), rect.top, std::max(rect.left, rect.right), rect.bottom);
    return rect;
}

} // namespace

// Derives the direction, the excluded rectangle and the point from the opening control. Without a
// control it changes nothing, which lets the values set by PopupAt stand.
void CJQWPopupBar::UpdateOpenDirection()
{
    if (!m_pControlPopup)
        return;
    CJQWCommandBar* parent = m_pControlPopup->GetParent();
    if (!parent || !parent->GetSafeHwnd())
        return;
    const BOOL rtl = IsRightToLeft() || parent->IsRightToLeft();
    int direction = ((m_pControlPopup->GetFlags() & jqwFlagLeftPopup) || rtl) ? JQW_POPUP_LEFT : 0;
    int position = parent->GetPosition();
    // A floating menu counts as a left-docked bar, so its submenus open beside it.
    if (parent->GetType() == jqwBarTypePopup && position == jqwBarFloating)
        position = jqwBarLeft;
    if ((parent->GetFlags() & JQW_FLAGS_GROUPED) && position == jqwBarPopup) {
        direction |= JQW_POPUP_BELOW;
    } else if (position == jqwBarRight) {
        // Plain assignment, not "or": a popup from a right-docked bar opens to the left whatever
        // was set above.
        direction = JQW_POPUP_LEFT;
    } else if (position == jqwBarLeft || position == jqwBarPopup) {
        // A submenu of a menu that opened leftwards keeps going left.
        auto* parentPopup = dynamic_cast<CJQWPopupBar*>(parent);
        if (parent->GetType() == jqwBarTypePopup && parentPopup && (parentPopup->m_popupFlags & JQW_POPUP_LEFT))
            direction = JQW_POPUP_LEFT;
    } else {
        // Here a left direction is kept and combined with below.
        direction |= JQW_POPUP_BELOW;
    }
    CRect rect = m_pControlPopup->GetRect();
    // A combo box on an ordinary bar drops its list below its full rectangle, so the control gets
    // no chance to adjust it.
    if (m_pControlPopup->GetType() == JQW_CONTROL_COMBO && parent->GetType() != jqwBarTypePopup)
        direction |= JQW_POPUP_BELOW;
    else
        AdjustExcludeRect(rect, OpensSideways(parent));
    // Converted after the adjustment, which works in the bar's client coordinates.
    rect = ScreenRect(parent, rect);
    // A control from 100,0 to 180,24 in screen coordinates, opening below, gives the point 100,24,
    // or 180,24 when mirrored.
    m_popupFlags = direction;
    m_rcExclude = rect;
    // The point is the control's leading corner: the right edge of a mirrored bar.
    if (direction & JQW_POPUP_BELOW)
        m_ptPopup = CPoint(rtl ? rect.right : rect.left, rect.bottom);
    else
        m_ptPopup = CPoint(rtl ? rect.left : rect.right, rect.top);
}

void CJQWPopupBar::AdjustExcludeRect(CRect& rect, BOOL sideways)
{
    if (m_pControlPopup)
        m_pControlPopup->AdjustExcludeRect(rect, sideways);
}

// Computes the rectangle without moving the window, but stores the direction, exclusion and
// scrolling that placement settled on. Those stored values are also its input, so
// UpdateOpenDirection has to run first to start afresh from the control.
CRect CJQWPopupBar::UpdatePosition(CSize size)
{
    JQW_POPUP_PLACEMENT in;
    in.workArea = WorkAreaFor(m_rcExclude, m_ptPopup);
    in.exclude = m_rcExclude;
    in.direction = m_popupFlags;
    in.point = m_ptPopup;
    in.size = size;
    in.isPopupType = m_barType == jqwBarTypePopup;
    in.rowsWrapped = AreRowsWrapped();
    CJQWCommandBars* bars = GetCommandBars();
    const CJQWCommandBarsOptions* options = bars ? bars->GetCommandBarsOptions() : nullptr;
    in.mayAdjust = (options && options->bAlternatePopupPlacement) || in.rowsWrapped;
    // Differs from the exclusion only for popups opening below a control: the control is then
    // asked again for the rectangle to keep clear when the popup stands beside it.
    in.sidewaysExclude = m_rcExclude;
    CJQWCommandBar* parent = m_pControlPopup ? m_pControlPopup->GetParent() : nullptr;
    if (parent && parent->GetSafeHwnd() && (m_popupFlags & JQW_POPUP_BELOW)
        && !(m_pControlPopup->GetType() == JQW_CONTROL_COMBO && parent->GetType() != jqwBarTypePopup)) {
        CRect rect = m_pControlPopup->GetRect();
        AdjustExcludeRect(rect, TRUE);
        in.sidewaysExclude = ScreenRect(parent, rect);
    }
    // Lets placement measure again with a height limit. A positive length skips the preparing of
    // controls in CalcSize, so placeholders are not expanded a second time.
    in.calcSize = [this](int length) { return CalcSize(length, 0); };
    const JQW_POPUP_POSITION out = CalcPopupPosition(in);
    // Placement may have turned the popup round; submenus read this flag to continue in the same
    // direction.
    m_popupFlags = out.direction;
    m_rcExclude = out.exclude;
    m_bScrolling = out.scrolling;
    return out.rect;
}

void CJQWPopupBar::MoveToPosition(CSize size)
{
    if (!m_hWnd)
        return;
    const CRect rect = UpdatePosition(size);
    // Topmost when it first shows, so that a topmost site cannot cover its menus; an open popup
    // moved again keeps its place in the z-order.
    const bool shown = ::IsWindowVisible(m_hWnd) != FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, rect.left, rect.top, rect.Width(), rect.Height(),
        SWP_NOACTIVATE | SWP_SHOWWINDOW | (shown ? SWP_NOZORDER : 0));
}

// Opens the popup and returns FALSE if the window could not be created, was closed by a handler on
// the way, or lost its parent bar.
BOOL CJQWPopupBar::Popup(CJQWControlPopup* control, BOOL selectFirst)
{
    m_pControlPopup = control;
    // Emptied only for a control, since UpdateOpenDirection fills it in again. PopupAt passes no
    // control and needs its rectangle kept.
    if (control)
        m_rcExclude.SetRectEmpty();
    if (!CreatePopupWindow())
        return FALSE;
    // A tip left from the bar it opens from would stand over the menu.
    if (CJQWCommandBars* bars = GetCommandBars(); bars && bars->GetToolTipContext())
        bars->GetToolTipContext()->CancelToolTips();
    LockRedraw();
    // Each return after LockRedraw has to call this, or the bar would stay locked. A redraw noted
    // in bit 2 meanwhile is made up for here.
    auto unlock = [this] {
        UnlockRedraw();
        if (m_nDirty & 2)
            Redraw();
    };
    // Sent before measuring, so controls changed by the owner's handler are counted in the size.
    if (CWnd* owner = GetOwnerSite(); owner && owner->GetSafeHwnd())
        owner->SendMessage(JQWM_CUSTOMIZE_POPUP_SHOWN, 0, LPARAM(this));

    m_bHasRarelyUsed = FALSE;
    m_bExpanded = IsCustomizeMode() || GetMouseManager()->IsMenusExpanded();
    UpdateOpenDirection();
    m_bGripperHot = FALSE;
    m_nFirstVisible = m_nEndVisible = 0;
    // Length 0 means a fresh opening, in which placeholders expand into their entries.
    const CSize size = CalcSize(0, 0);
    MoveToPosition(size);
    // m_bScrolling is known only after placement has compared the size with the screen.
    if (m_bScrolling)
        LayoutScrolled(nullptr, FALSE, FALSE);

    if (!m_hWnd) {
        unlock();
        return FALSE;
    }
    if (control) {
        CJQWCommandBar* parent = control->GetParent();
        // The control's bar may have vanished in the meantime; a popup without it is taken down
        // again.
        if (!parent || !parent->GetSafeHwnd()) {
            unlock();
            DestroyWindow();
            return FALSE;
        }
    }
    // Selecting the first item also counts as opening by keyboard, hence the same value twice.
    SetTrackingMode(1, selectFirst, selectFirst);
    m_nDirty &= ~1u;
    // The whole idle update, not only the commands' state: menus tied to the active document
    // show or hide their controls before the first paint.
    if (::IsWindowVisible(m_hWnd)) {
        OnIdleUpdate();
    } else {
        UpdateDocTemplateControls();
        OnUpdateCmdUI();
    }
    // The command updates run handlers, which may have closed the popup.
    if (!m_hWnd) {
        unlock();
        return FALSE;
    }
    PlayOpenAnimation();
    GetMenuSoundPlayer().Play(CJQWMenuSoundPlayer::kPopup);
    // Comes after the animation, which hides the window for a moment and copies the screen beneath
    // it.
    CastShadows();
    m_nDirty |= 1;
    unlock();
    Redraw();
    return TRUE;
}

// Takes screen coordinates. They are stored before Popup runs, and without an exclusion the point
// alone picks the monitor.
BOOL CJQWPopupBar::PopupAt(int x, int y, const CRect* exclude)
{
    m_ptPopup = CPoint(x, y);
    m_rcExclude = exclude ? *exclude : CRect();
    return Popup(nullptr, FALSE);
}

// Mode 0 closes and destroys the popup, another value starts tracking. If the base class refuses,
// neither happens.
BOOL CJQWPopupBar::SetTrackingMode(int mode, BOOL selectFirst, BOOL keyboard)
{
    if (!CJQWCommandBar::SetTrackingMode(mode, selectFirst, keyboard))
        return FALSE;
    CWnd* site = GetSite();
    if (!mode) {
        // Keep this object alive across the notifications: a handler may release its last owner.
        InternalAddRef();
        // Sent while m_hWnd is still valid, so before the window is destroyed.
        AccessibleNotifyWinEvent(kAccEventMenuPopupEnd, m_hWnd, kAccObjectMenu, 0);
        DestroyWindow();
        if (CJQWCommandBar* parent = GetParentBar())
            parent->OpenControlPopup(-1);
        // Fetched again because the calls above can run handlers that change or destroy the site.
        site = GetSite();
        if (site && ::IsWindow(site->GetSafeHwnd()))
            site->SendMessage(JQWM_POPUP_CLOSED, 0, LPARAM(this));
        // Cleared only after the closing message, so that its handler can still reach the opening
        // control and its bar.
        m_pControlPopup = nullptr;
        if (site && ::IsWindow(site->GetSafeHwnd()))
            site->UpdateWindow();
        // May delete this object; no member can be used after it.
        InternalRelease();
        return TRUE;
    }
    AccessibleNotifyWinEvent(kAccEventMenuPopupStart, m_hWnd, kAccObjectMenu, 0);
    if (site && ::IsWindow(site->GetSafeHwnd()))
        site->UpdateWindow();
    return TRUE;
}

BOOL CJQWPopupBar::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    // Windows hosted by controls outlive the popup: they go back to the site hidden.
    CWnd* site = GetSite();
    // With no site the handle is null and SetParent puts the children under the desktop.
    HWND siteWindow = site ? site->GetSafeHwnd() : nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child;) {
        // Read before SetParent, which takes the child out of this chain of siblings.
        HWND next = ::GetWindow(child, GW_HWNDNEXT);
        ::ShowWindow(child, SW_HIDE);
        ::SetParent(child, siteWindow);
        child = next;
    }
    return CWnd::DestroyWindow();
}

BOOL CJQWPopupBar::IsVisible() const
{
    return m_hWnd && ::IsWindowVisible(m_hWnd);
}

// Null for a popup opened at a point, so callers have to test it.
CJQWCommandBar* CJQWPopupBar::GetParentBar() const
{
    return m_pControlPopup ? m_pControlPopup->GetParent() : nullptr;
}

// A toolbar popup carries borders of its own; a menu uses those of the base class.
CRect CJQWPopupBar::GetBorders() const
{
    if (m_barType == jqwBarTypeNormal)
        return m_rcBorders;
    return CJQWCommandBar::GetBorders();
}

// Both are indexes into the old list of controls and would point at the wrong ones after a change.
void CJQWPopupBar::OnControlsChanged()
{
    m_nSelected = -1;
    m_nPopuped = -1;
    OnRecalcLayout();
}

// Measures the content including borders, gripper and expand button. m_bDynamicLayout guards
// against re-entry: a nested call gets an empty size, and OnRecalcLayout returns at once while it
// is set.
CSize CJQWPopupBar::CalcSize(int length, DWORD /*mode*/)
{
    if (m_bDynamicLayout)
        return CSize(0, 0);
    m_bDynamicLayout = TRUE;
    // Before the window exists, measuring uses the screen's device context.
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetRegularFont()) : nullptr;
    CRect borders = GetBorders();
    const int contentTop = borders.top;
    // Called with an empty rectangle just for the height it returns; 0 if the popup cannot be torn
    // off.
    const int gripper = m_bTearOffPopup && manager ? manager->DrawTearOffGripper(&dc, CRect(), FALSE, FALSE).cy : 0;
    borders.top += gripper;
    UpdateShortcutTexts();
    CSize size;
    if (m_barType == jqwBarTypeNormal) {
        // A toolbar popup is laid out from m_nMRUWidth and ignores the length.
        DWORD mode = 0x142;
        size = m_pControls->CalcDynamicSize(&dc, m_nMRUWidth, mode, borders);
    } else {
        // A fresh opening: placeholders expand into their entries (each inserts after itself).
        if (length == 0) {
            // Counting down means that inserted entries land at positions already passed, so none
            // is skipped or prepared twice.
            for (int i = m_pControls->GetCount() - 1; i >= 0; --i)
                m_pControls->GetAt(i)->PrepareLayout(0);
            UpdateRarelyUsed();
        }
        const int expand = PrepareExpandButton(&dc);
        // Room for the expand button is reserved as part of the bottom border, then filled once
        // the size is known.
        borders.bottom += expand;
        // Columns only when placement asks for a height; a menu taller than the work area is cut
        // and scrolls.
        size = m_pControls->CalcPopupSize(&dc, length > 0 ? length : 0, borders);
        PlaceExpandButton(size, borders, expand);
    }
    // With a content top of 3, a gripper of 10, side borders of 3 and a width of 200, this spans
    // 3,3 to 197,13.
    m_rcTearOffGripper = m_bTearOffPopup ? CRect(borders.left, contentTop, size.cx - borders.right, contentTop + gripper) : CRect();
    if (old)
        dc.SelectObject(old);
    m_bDynamicLayout = FALSE;
    return size;
}

// Fits an open popup to its changed controls. Calls are ignored without a window, outside tracking
// and during CalcSize.
void CJQWPopupBar::OnRecalcLayout()
{
    if (!m_hWnd || !IsTrackingMode() || m_bDynamicLayout)
        return;
    UpdateShortcutTexts();
    // Undoes what the last placement stored, so the popup is placed from its control again and not
    // from an already shifted direction.
    UpdateOpenDirection();
    const CSize size = CalcSize(0, 0);
    const CRect rect = UpdatePosition(size);
    CRect current;
    GetWindowRect(&current);
    // An unchanged rectangle needs no move and no new shadow, only a redraw; an expanding menu
    // still goes on to its animation.
    if (rect == current && !m_bExpanding) {
        if (m_bScrolling)
            LayoutScrolled(nullptr, FALSE, FALSE);
        Redraw();
        return;
    }
    // Key tips stand where the items were; they come back once the popup has its new place.
    CJQWCommandBars* bars = GetCommandBars();
    const bool hadTips = bars && bars->GetKeyboardTipLevel(this) > 0;
    if (hadTips)
        bars->HideKeyboardTips();
    // Shadows belong to the old rectangle, so they go before the move and are cast again after it.
    CJQWShadowsManager::GetShadowsManager()->RemoveShadows(this);
    if (m_bExpanding) {
        PlayExpandAnimation(rect, current);
        GetMenuSoundPlayer().Play(CJQWMenuSoundPlayer::kPopup);
    } else {
        ::SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, rect.Width(), rect.Height(),
            SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    CastShadows();
    if (m_bScrolling)
        LayoutScrolled(nullptr, FALSE, FALSE);
    if (m_pControlPopup)
        m_pControlPopup->OnPopupShown();
    Redraw();
    // Posted, not sent, so the tips return after this layout is finished.
    if (hadTips)
        PostMessage(WM_TIMER, JQW_TIMER_KEYBOARD_TIPS, 0);
    // Reset last, because the choices above depend on it.
    m_bExpanding = FALSE;
}

// The menu expands first, so the key then acts on the full list of controls.
BOOL CJQWPopupBar::OnHookKeyDown(UINT key, LPARAM data)
{
    ExpandOnKey(key);
    return JQWBarHookKeyDown(this, key, data);
}

// Popup settings are taken over only from another popup; the window, placement and scroll state
// are not among the fields copied here.
void CJQWPopupBar::Copy(const CJQWCommandBar* other, BOOL recursive)
{
    CJQWCommandBar::Copy(other, recursive);
    if (const auto* popup = dynamic_cast<const CJQWPopupBar*>(other)) {
        m_bShowShadow = popup->m_bShowShadow;
        m_rcBorders = popup->m_rcBorders;
        m_bContextMenu = popup->m_bContextMenu;
        m_bTearOffPopup = popup->m_bTearOffPopup;
        m_strTearOffCaption = popup->m_strTearOffCaption;
        m_nTearOffId = popup->m_nTearOffId;
        m_nTearOffWidth = popup->m_nTearOffWidth;
    }
}

CJQWCommandBar* CJQWPopupBar::Clone(BOOL recursive) const
{
    return CJQWCommandBar::Clone(recursive);
}

// Clicking a menu must not take activation away from the frame.
int CJQWPopupBar::OnMouseActivate(CWnd*, UINT, UINT)
{
    return MA_NOACTIVATE;
}

// Answering TRUE lets the frame keep its caption drawn as active while the popup is in use.
LRESULT CJQWPopupBar::OnFloatStatus(WPARAM wParam, LPARAM)
{
    return (GetStyle() & WS_SYNCACTIVATE) && (wParam & FS_SYNCACTIVE) ? TRUE : FALSE;
}

void CJQWPopupBar::OnMouseMove(UINT flags, CPoint point)
{
    // While a control runs a popup of its own (a combo box's list) the menu neither scrolls nor
    // lights its gripper: the control would move away from its open list.
    if (IsMouseLockedForBar())
        return;
    // Reaching a scroll region closes an open submenu, whose item is about to move.
    if (m_bScrolling && m_hWnd && (HoverScrollRegion(m_scrollDown, point) || HoverScrollRegion(m_scrollUp, point)))
        OpenControlPopup(-1);
    if (m_bTearOffPopup && !IsCustomizeMode() && !m_bGripperHot && m_rcTearOffGripper.PtInRect(point) && m_hWnd) {
        SetSelected(-1);
        OpenControlPopup(-1);
        // The gripper lights up after a delay, so merely crossing it does nothing lasting beyond
        // dropping the selection and submenu.
        m_nGripperTimer = SetTimer(JQW_TIMER_TEAROFF_HOT, JQW_SCROLL_DELAY, nullptr);
    }
    CRect client;
    GetClientRect(&client);
    // The opening control stays highlighted while the pointer is in its popup.
    if (client.PtInRect(point) && m_pControlPopup)
        if (CJQWCommandBar* parent = m_pControlPopup->GetParent(); parent && parent->GetSelected() != m_pControlPopup->GetIndex())
            parent->SetSelected(m_pControlPopup->GetIndex(), 0);
    CJQWCommandBar::OnMouseMove(flags, point);
}

// Only bars in the popup position get shadows, so a floating menu has none. Old ones are removed
// first, which makes repeated calls harmless.
void CJQWPopupBar::CastShadows()
{
    if (m_barPosition != jqwBarPopup || !m_bShowShadow || !m_hWnd)
        return;
    CJQWShadowsManager* shadows = CJQWShadowsManager::GetShadowsManager();
    shadows->RemoveShadows(this);
    shadows->SetShadow(this, m_rcExclude);
}

// The base constructor has set the menu type; replacing it switches GetBorders, CalcSize and the
// placement input to toolbar behaviour.
CJQWPopupToolBar::CJQWPopupToolBar()
{
    m_barType = jqwBarTypeNormal;
}

CJQWPopupToolBar* CJQWPopupToolBar::CreatePopupToolBar(CJQWCommandBars* bars)
{
    auto* bar = static_cast<CJQWPopupToolBar*>(RUNTIME_CLASS(CJQWPopupToolBar)->CreateObject());
    if (bar)
        bar->SetCommandBars(bars);
    return bar;
}

CSize CJQWPopupToolBar::CalcSize(int length, DWORD mode)
{
    return CJQWPopupBar::CalcSize(length, mode);
}

CJQWCommandBar* CJQWPopupToolBar::Clone(BOOL recursive) const
{
    return CJQWPopupBar::Clone(recursive);
}
