/*
 * Runs a command bar window: it lays out, draws and updates a collection of controls and passes
 * input on to them. Mouse messages become control indexes by hit testing, and SetSelected,
 * OpenControlPopup and SetTrackingMode then change the shared state in m_nSelected, m_nPopuped and
 * m_bTracking. These three call one another, so they store new state before calling out. Pending
 * work is kept in m_nDirty, bit 1 for layout and bit 2 for redraw, and done by the idle update.
 * Owners, managers and options that a bar lacks are looked up through its parent bars.
 */
#include "toolkit/commandbars/CommandBar.h"

#include "toolkit/commandbars/BarKeyboard.h"
#include "toolkit/commandbars/CommandBarAnimation.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/BarResources.h"

#include "platform/framework/AfxMessages.h"
#include "platform/framework/DC.h"
#include "platform/framework/Menu.h"
#include "platform/framework/WinApp.h"
#include "platform/user/Caret.h"
#include "platform/user/Cursors.h"
#include "platform/user/Dialog.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/CustomizeDropSource.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>

// One set of hooks for the whole process, made on the first call. A hook may be empty, so test it
// before calling it, as the code below does.
JQW_COMMANDBAR_SERVICES& JQWCommandBarServices()
{
    static JQW_COMMANDBAR_SERVICES services;
    return services;
}

// ---------------------------------------------------------------------------------------------
// Command-UI object of one control.

void CJQWCommandBar::CCommandBarCmdUI::Enable(BOOL on)
{
    m_bEnableChanged = TRUE;
    m_bEnabled = on;
    CJQWControl* control = m_pControl;
    if (!control)
        return;
    // With an action attached, on is written as -1 instead of 1, and the check mark is left alone.
    if (control->GetAction()) {
        control->SetEnabled(on ? -1 : 0);
        return;
    }
    control->SetEnabled(on ? 1 : 0);
    // Disabling also clears the check mark, unless a handler has already set it through this same
    // object: SetCheck(1) followed by Enable(FALSE) keeps the mark.
    if (!on && !m_bCheckSet && control->GetChecked() != 0)
        control->SetChecked(0);
}

void CJQWCommandBar::CCommandBarCmdUI::SetCheck(int check)
{
    m_bCheckSet = TRUE;
    m_nCheck = check;
    // Updates run again and again at idle time, so an unchanged check state is not written a
    // second time.
    if (m_pControl && m_pControl->GetChecked() != check)
        m_pControl->SetChecked(check);
}

void CJQWCommandBar::CCommandBarCmdUI::SetText(const WCHAR* text)
{
    if (m_pControl)
        m_pControl->SetCaption(CString(text ? text : u""));
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CJQWCommandBar, CWnd)

BEGIN_MESSAGE_MAP(CJQWCommandBar, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CJQWCommandBar::OnPrintClient)
    ON_MESSAGE(WM_PRINT, &CJQWCommandBar::OnPrintClient)
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_NCMOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_TIMER()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CJQWCommandBar::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_INITIALUPDATE, &CJQWCommandBar::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_HELPHITTEST, &CJQWCommandBar::OnHelpHitTest)
    ON_MESSAGE(WM_GETOBJECT, &CJQWCommandBar::OnGetObject)
END_MESSAGE_MAP()

CJQWCommandBar::CJQWCommandBar()
    : m_pAnimation(std::make_unique<CJQWCommandBarAnimation>(this))
{
    // The bar keeps this reference until SetControls or the destructor releases it.
    m_pControls = new CJQWControls;
    m_pControls->SetParent(this);
}

// The hook hears of the bar first, while its controls still exist. The collection loses its parent
// before it is released, because another holder may keep it alive and would be left pointing at a
// dead bar.
CJQWCommandBar::~CJQWCommandBar()
{
    if (JQWCommandBarServices().barRemoved)
        JQWCommandBarServices().barRemoved(this);
    if (m_pControls) {
        m_pControls->RemoveAll();
        m_pControls->SetParent(nullptr);
        m_pControls->InternalRelease();
        m_pControls = nullptr;
    }
    if (m_pPaintManager)
        m_pPaintManager->InternalRelease();
    if (m_pImageManager)
        m_pImageManager->InternalRelease();
    if (m_hWnd)
        DestroyWindow();
}

// ---------------------------------------------------------------------------------------------
// Owners and resources.

CJQWCommandBars* CJQWCommandBar::GetCommandBars() const
{
    // The nearest bar with an entry wins, starting with this one, so a submenu finds the command
    // bars of the bar it was opened from.
    for (const CJQWCommandBar* bar = this; bar; bar = bar->GetParentBar())
        if (bar->m_pCommandBars)
            return bar->m_pCommandBars;
    return nullptr;
}

// Walks up to the bar without a parent. The limit of 64 steps ends the walk even if the parent
// links form a ring.
CJQWCommandBar* CJQWCommandBar::GetRootParentBar() const
{
    const CJQWCommandBar* bar = this;
    for (int depth = 0; depth < 64 && bar->GetParentBar(); ++depth)
        bar = bar->GetParentBar();
    return const_cast<CJQWCommandBar*>(bar);
}

// Asks in a fixed order: the command bars' site, the root bar's own site, the root window's owner,
// its parent, and last the main window. The result can still be null, so callers test it.
CWnd* CJQWCommandBar::GetSite() const
{
    if (CJQWCommandBars* bars = GetCommandBars(); bars && bars->GetSite())
        return bars->GetSite();
    const CJQWCommandBar* root = GetRootParentBar();
    if (root->m_pSite)
        return root->m_pSite;
    if (root->m_hWnd) {
        if (HWND owner = ::GetWindow(root->m_hWnd, GW_OWNER))
            return CWnd::FromHandle(owner);
        if (HWND parent = ::GetParent(root->m_hWnd))
            return CWnd::FromHandle(parent);
    }
    return AfxGetMainWnd();
}

// Unlike GetSite, this prefers what is closest: at each bar on the way up the explicit owner is
// tried, then the window's owner. Only when no bar has either does the outermost bar's site
// answer. Command updates are sent to this window.
CWnd* CJQWCommandBar::GetOwnerSite() const
{
    const CJQWCommandBar* last = this;
    for (const CJQWCommandBar* bar = this; bar; bar = bar->GetParentBar()) {
        last = bar;
        if (bar->m_pOwner)
            return bar->m_pOwner;
        if (bar->m_hWnd)
            if (HWND owner = ::GetWindow(bar->m_hWnd, GW_OWNER))
                return CWnd::FromHandle(owner);
    }
    return last->GetSite();
}

// Null when the site is not a frame window.
CFrameWnd* CJQWCommandBar::GetSiteFrame() const
{
    return dynamic_cast<CFrameWnd*>(GetSite());
}

BOOL CJQWCommandBar::IsSiteInHelpMode() const
{
    const CFrameWnd* frame = GetSiteFrame();
    return frame && frame->m_bHelpMode;
}

int CJQWCommandBar::GetActiveMenuId() const
{
    const CJQWCommandBars* bars = GetCommandBars();
    return bars ? int(bars->GetActiveMenuId()) : 0;
}

// Tries the bar's own manager, then the root bar's, then the global one. Bars between this one and
// the root are not asked.
CJQWPaintManager* CJQWCommandBar::GetPaintManager() const
{
    if (m_pPaintManager)
        return m_pPaintManager;
    if (const CJQWCommandBar* root = GetRootParentBar(); root->m_pPaintManager)
        return root->m_pPaintManager;
    return GetGlobalPaintManager();
}

// The bar takes over the caller's reference: the old manager is released and nothing is added for
// the new one. Null returns the bar to the root's or the global manager.
void CJQWCommandBar::SetPaintManager(CJQWPaintManager* manager)
{
    if (m_pPaintManager)
        m_pPaintManager->InternalRelease();
    m_pPaintManager = manager;
    if (manager)
        manager->RefreshMetrics();
}

CJQWImageManager* CJQWCommandBar::GetImageManager() const
{
    if (m_pImageManager)
        return m_pImageManager;
    if (const CJQWCommandBar* root = GetRootParentBar(); root->m_pImageManager)
        return root->m_pImageManager;
    // The process-wide one, as the owning bars use.
    return ::GetImageManager();
}

// Takes over the caller's reference, as SetPaintManager does.
void CJQWCommandBar::SetImageManager(CJQWImageManager* manager)
{
    if (m_pImageManager)
        m_pImageManager->InternalRelease();
    m_pImageManager = manager;
}

BOOL CJQWCommandBar::IsKeyboardCuesVisible() const
{
    CJQWCommandBars* bars = GetCommandBars();
    // A bar without command bars has no setting to follow and shows the cues.
    return !bars || bars->m_bKeyboardCuesShown;
}

BOOL CJQWCommandBar::IsCustomizeMode() const
{
    CJQWCommandBars* bars = GetCommandBars();
    return bars && bars->IsCustomizeMode();
}

// ---------------------------------------------------------------------------------------------
// Properties.

void CJQWCommandBar::SetTitle(const CString& title)
{
    m_strTitle = title;
    if (m_hWnd)
        SetWindowText(title.GetString());
    Redraw();
}

void CJQWCommandBar::SetFlags(DWORD add, DWORD remove)
{
    // Removal is applied last and wins for a bit in both masks: adding 3 and removing 1 on empty
    // flags leaves 2.
    m_dwFlags = (m_dwFlags | add) & ~remove;
}

void CJQWCommandBar::ShowGripper(BOOL show)
{
    // Only the style bit changes here; no redraw or layout is started.
    m_dwStyle = show ? (m_dwStyle | CBRS_GRIPPER) : (m_dwStyle & ~CBRS_GRIPPER);
}

BOOL CJQWCommandBar::IsRightToLeft() const
{
    // Without a window there is no extended style to read, so the bar counts as left to right.
    return m_hWnd && (GetExStyle() & (WS_EX_LAYOUTRTL | WS_EX_RTLREADING)) != 0;
}

// Takes over the caller's reference to the new collection. Null is accepted, and the bar then
// reports no controls.
void CJQWCommandBar::SetControls(CJQWControls* controls)
{
    // Setting the same collection again must stop here: releasing it first could free the very
    // object about to be stored.
    if (controls == m_pControls)
        return;
    if (m_pControls) {
        m_pControls->SetParent(nullptr);
        m_pControls->InternalRelease();
    }
    m_pControls = controls;
    if (controls)
        controls->SetParent(this);
    // Selected and open indexes refer to the old collection and must not outlive it.
    OnControlsChanged();
}

int CJQWCommandBar::GetControlCount() const
{
    return m_pControls ? m_pControls->GetCount() : 0;
}

CJQWControl* CJQWCommandBar::GetControl(int index) const
{
    return m_pControls ? m_pControls->GetAt(index) : nullptr;
}

void CJQWCommandBar::RedrawWithParents()
{
    for (CJQWCommandBar* bar = this; bar; bar = bar->GetParentBar())
        bar->Redraw();
}

namespace {
// Both sides must be positive, so a size of (16, 0) counts as not set.
bool IsSet(CSize size) { return size.cx > 0 && size.cy > 0; }
} // namespace

CSize CJQWCommandBar::GetAutoIconSize(BOOL large) const
{
    CJQWPaintManager* manager = GetPaintManager();
    return manager ? manager->GetAutoIconSize(large != FALSE) : (large ? CSize(32, 32) : CSize(16, 16));
}

// Popups take their own size, then the options' popup size, then the theme's. Other bars first
// look at the large icon option: a bar set to 24 by 24 gives way to it, but keeps its 24 if its
// button size is fixed too.
CSize CJQWCommandBar::GetIconSize() const
{
    const CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return IsSet(m_szIcons) ? m_szIcons : CSize(16, 16);
    const CJQWCommandBarsOptions* options = bars->GetCommandBarsOptions();
    if (IsPopupBar() || m_barType == jqwBarTypePopup) {
        if (IsSet(m_szIcons))
            return m_szIcons;
        return IsSet(options->szPopupIcons) ? options->szPopupIcons : GetAutoIconSize(FALSE);
    }
    // The options' large icons replace every toolbar's unless it fixed its buttons' size.
    if (options->bLargeIcons && !IsSet(m_szButtons))
        return IsSet(options->szLargeIcons) ? options->szLargeIcons : GetAutoIconSize(TRUE);
    if (IsSet(m_szIcons))
        return m_szIcons;
    return IsSet(options->szIcons) ? options->szIcons : GetAutoIconSize(FALSE);
}

// A fixed button size returns the base size undoubled. Otherwise the options' large size wins,
// then the theme's or twice the base: 20 by 20 becomes 40 by 40 when `useTheme` is off.
CSize CJQWCommandBar::GetLargeIconSize(BOOL useTheme) const
{
    const CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return IsSet(m_szIcons) ? CSize(2 * m_szIcons.cx, 2 * m_szIcons.cy) : CSize(32, 32);
    const CJQWCommandBarsOptions* options = bars->GetCommandBarsOptions();
    const CSize base = IsSet(m_szIcons) ? m_szIcons : IsSet(options->szIcons) ? options->szIcons : CSize(16, 16);
    if (IsSet(m_szButtons))
        return base;
    if (IsSet(options->szLargeIcons))
        return options->szLargeIcons;
    return useTheme ? GetAutoIconSize(TRUE) : CSize(2 * base.cx, 2 * base.cy);
}

BOOL CJQWCommandBar::GetShowTextBelowIcons() const
{
    // The value 2 means the bar has no choice of its own and follows the options.
    if (m_bTextBelow != 2)
        return m_bTextBelow != 0;
    const CJQWCommandBars* bars = GetCommandBars();
    return bars && bars->GetCommandBarsOptions()->bShowTextBelowIcons;
}

// A set button size is taken whole even if only one side is non-zero; otherwise 16 by 16 icons
// give 22 by 22 buttons.
CSize CJQWCommandBar::GetButtonSize() const
{
    if (m_szButtons.cx != 0 || m_szButtons.cy != 0)
        return m_szButtons;
    const CSize icons = GetIconSize();
    return CSize(icons.cx + 6, icons.cy + 6);
}

BOOL CJQWCommandBar::LoadToolBar(UINT id, BOOL loadIcons)
{
    return JQWLoadToolBar(this, id, loadIcons);
}

// Collects what painting needs to know about the bar into one record, with the inherited sizes and
// settings already worked out.
JQW_PAINT_BAR CJQWCommandBar::GetPaintBar() const
{
    JQW_PAINT_BAR bar;
    bar.isPopupBar = IsPopupBar() != FALSE || m_barType == jqwBarTypePopup;
    bar.position = m_barPosition;
    bar.iconSize = GetIconSize();
    bar.buttonSize = GetButtonSize();
    const CJQWPaintManager* manager = GetPaintManager();
    // A negative override means there is none: 0 hides the cues, a positive value shows them, and
    // otherwise the command bars decide.
    bar.keyboardCues = manager && manager->m_nKeyboardCuesOverride >= 0 ? manager->m_nKeyboardCuesOverride != 0
                                                                        : IsKeyboardCuesVisible() != FALSE;
    bar.largeIconSize = GetLargeIconSize(TRUE);
    bar.captionsBelowIcons = GetShowTextBelowIcons() != FALSE;
    bar.grouped = (m_dwFlags & JQW_FLAGS_GROUPED) != 0;
    if (const auto* popup = dynamic_cast<const CJQWPopupBar*>(this))
        bar.doubleGripper = popup->IsDoubleGripper() != FALSE;
    return bar;
}

// ---------------------------------------------------------------------------------------------
// Redraw and layout.

void CJQWCommandBar::Redraw(const CRect* rect, BOOL animate)
{
    // While redraw is locked the request is only noted, and a later idle update carries it out.
    if (m_nLockRedraw > 0) {
        m_nDirty |= 2;
        return;
    }
    // Only a full redraw settles the pending request. After a partial one the rest of the bar may
    // still be stale.
    if (!rect)
        m_nDirty &= ~DWORD(2);
    if (m_hWnd && IsVisible() && ::IsWindowVisible(m_hWnd))
        m_pAnimation->Redraw(rect, animate);
}

// Asks for a new layout and forgets both indexes, which may now name other controls or none. The
// controls themselves are not told.
void CJQWCommandBar::OnControlsChanged()
{
    m_nDirty |= 1;
    m_nSelected = -1;
    m_nPopuped = -1;
}

CRect CJQWCommandBar::GetBorders() const
{
    CJQWPaintManager* manager = GetPaintManager();
    return manager ? manager->GetCommandBarBorders(const_cast<CJQWCommandBar*>(this)) : CRect(2, 2, 2, 2);
}

// Works before the window exists too: the text is then measured on the screen's device context.
CSize CJQWCommandBar::CalcLayout(int length, DWORD mode, int minThickness)
{
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    // Text widths depend on the selected font, so it goes in before measuring and comes out before
    // the device context is given back.
    CFont* old = manager ? dc.SelectObject(manager->GetRegularFont()) : nullptr;
    const CSize size = m_pControls->CalcDynamicSize(&dc, length, mode, GetBorders(), minThickness);
    if (old)
        dc.SelectObject(old);
    return size;
}

void CJQWCommandBar::DrawBackground(CDC* dc)
{
    if (CJQWPaintManager* manager = GetPaintManager())
        manager->FillCommandBar(dc, this);
}

// Paints from back to front: background, gripper, then separators and controls, and while
// customizing the frame and drop marker on top, so that nothing covers them.
void CJQWCommandBar::DrawCommandBar(CDC* dc, CRect clip)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!dc || !manager)
        return;
    DrawBackground(dc);
    manager->DrawCommandBarGripper(dc, this, TRUE);
    CFont* old = dc->SelectObject(manager->GetRegularFont());
    bool first = true; // no separator ahead of the first control shown, whatever hides before it
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        if (!control->IsVisible())
            continue;
        if (control->GetBeginGroup() && !first)
            manager->DrawCommandBarSeparator(dc, this, control, TRUE);
        first = false;
        CRect intersection;
        // The separator above is already drawn at this point, so a control outside the clip does
        // not take its separator with it. A control with an empty rectangle is drawn regardless of
        // the clip.
        if (!intersection.IntersectRect(clip, control->GetRect()) && !control->GetRect().IsRectEmpty())
            continue;
        // Chosen anew for each control, because the default item may use a different font.
        dc->SelectObject(manager->GetCommandBarFont(this, control->IsDefaultItem()));
        control->Draw(dc);
    }
    dc->SelectObject(old);
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars || !bars->IsCustomizeMode())
        return;
    if (CJQWControl* selected = bars->GetCustomizeControl(); selected && selected->GetParent() == this && selected->IsVisible()) {
        // Two nested one-pixel frames make a border two pixels thick.
        CRect frame = selected->GetRect();
        dc->Draw3dRect(frame, RGB(0, 0, 0), RGB(0, 0, 0));
        frame.DeflateRect(1, 1);
        dc->Draw3dRect(frame, RGB(0, 0, 0), RGB(0, 0, 0));
    }
    if (!m_rcMarker.IsRectEmpty())
        DrawDropMarker(dc);
}

void CJQWCommandBar::DrawDropMarker(CDC* dc)
{
    if (!dc || m_rcMarker.IsRectEmpty())
        return;
    const CRect r = m_rcMarker;
    // Inverted with the face colour, the marker shows on any theme's background and drawing it
    // twice takes it away again.
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
    // The old brush goes back in before this one is deleted, since GDI does not delete a brush
    // that is still selected.
    HGDIOBJ old = ::SelectObject(dc->GetSafeHdc(), brush);
    // The strips must not overlap, because a pixel inverted twice is back to the background. In a
    // 6 by 20 marker rows 0, 1, 18 and 19 form the caps, and the stem fills rows 2 to 17 at
    // columns 2 and 3. The other branch is the same shape turned on its side.
    if (!m_bVerticalMarker) {
        dc->PatBlt(r.left, r.top, r.Width(), 1, PATINVERT);
        dc->PatBlt(r.left + 1, r.top + 1, r.Width() - 2, 1, PATINVERT);
        dc->PatBlt(r.left, r.bottom - 1, r.Width(), 1, PATINVERT);
        dc->PatBlt(r.left + 1, r.bottom - 2, r.Width() - 2, 1, PATINVERT);
        dc->PatBlt(r.left + 2, r.top + 2, 2, r.Height() - 4, PATINVERT);
    } else {
        dc->PatBlt(r.left, r.top, 1, r.Height(), PATINVERT);
        dc->PatBlt(r.left + 1, r.top + 1, 1, r.Height() - 2, PATINVERT);
        dc->PatBlt(r.right - 1, r.top, 1, r.Height(), PATINVERT);
        dc->PatBlt(r.right - 2, r.top + 1, 1, r.Height() - 2, PATINVERT);
        dc->PatBlt(r.left + 2, r.top + 2, r.Width() - 4, 2, PATINVERT);
    }
    ::SelectObject(dc->GetSafeHdc(), old);
    ::DeleteObject(brush);
}

void CJQWCommandBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect clip;
    dc.GetClipBox(&clip);
    // An empty clip box is taken as a request for the whole client area.
    if (clip.IsRectEmpty())
        clip = client;
    m_pAnimation->OnPaint(&dc, clip);
}

// Draws the final look straight into the given device context, past the animation that OnPaint
// goes through, so a printed or captured bar is never caught halfway.
LRESULT CJQWCommandBar::OnPrintClient(WPARAM wParam, LPARAM)
{
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    CRect client;
    GetClientRect(&client);
    DrawCommandBar(dc, client);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Idle update.

void CJQWCommandBar::UpdateDocTemplateControls()
{
    // Without an active menu there is nothing to compare with, and the hide flags stay as they
    // were.
    const int menuId = GetActiveMenuId();
    if (menuId == 0)
        return;
    BOOL changed = FALSE;
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        if (control->GetParent() != this)
            continue;
        DWORD flags = control->GetHideFlags();
        const DWORD before = flags;
        auto& assigned = control->GetDocTemplatesAssigned();
        auto& excluded = control->GetDocTemplatesExcluded();
        // A filled assigned list hides the control for menus not in it. The excluded list is
        // applied second and decides when both are filled: with 5 assigned and 7 excluded, menu 9
        // leaves the control shown.
        if (!assigned.empty())
            flags = assigned.count(UINT(menuId)) ? (flags & ~jqwHideDocTemplate) : (flags | jqwHideDocTemplate);
        if (!excluded.empty())
            flags = excluded.count(UINT(menuId)) ? (flags | jqwHideDocTemplate) : (flags & ~jqwHideDocTemplate);
        if (flags != before) {
            control->SetHideFlags(flags);
            changed = TRUE;
        }
    }
    if (changed)
        m_nDirty |= 1;
}

// The template and command updates come first because they can set the dirty bits that the two
// checks below act on. A hidden bar does nothing and keeps its bits for when it is shown.
void CJQWCommandBar::OnIdleUpdate()
{
    if (!m_hWnd || !::IsWindowVisible(m_hWnd))
        return;
    UpdateDocTemplateControls();
    OnUpdateCmdUI();
    if (m_nDirty & 2)
        Redraw(nullptr, TRUE);
    if (m_nDirty & 1) {
        OnRecalcLayout();
        // Cleared after the layout, so marks made by the layout itself do not start another one on
        // the next pass.
        m_nDirty &= ~DWORD(1);
    }
}

LRESULT CJQWCommandBar::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    OnIdleUpdate();
    return 0;
}

void CJQWCommandBar::OnUpdateCmdUI()
{
    CWnd* target = GetOwnerSite();
    if (!target)
        return;
    CJQWCommandBars* bars = GetCommandBars();
    const BOOL disableIfNoHandler = bars ? bars->GetCommandBarsOptions()->bDisableCommandIfNoHandler : FALSE;
    // Read from the root bar, so a menu's submenus are held back together with it. OnUpdateState
    // still runs for their controls.
    const BOOL suppressed = GetRootParentBar()->m_bNoUpdateNotifications;
    const BOOL customize = IsCustomizeMode();
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        if (!control->IsVisible(jqwHideWrap | jqwHideScroll | jqwHideExpand))
            continue;
        // An update handler may remove the control from the bar; the reference keeps it alive
        // until the loop is done with it.
        control->InternalAddRef();
        control->OnUpdateState();
        if (!suppressed && !(control->GetFlags() & jqwFlagNoUpdate) && control->GetParent() == this) {
            // A new object for each control, so the enabled and checked marks of one never carry
            // over to the next.
            CCommandBarCmdUI state;
            state.m_pControl = control;
            state.m_nID = UINT(control->GetID());
            state.m_nIndex = UINT(i);
            state.m_nIndexMax = UINT(GetControlCount());
            state.m_pOther = this;
            const int reflect = int(MAKELONG(WORD(CN_UPDATE_COMMAND_UI), WORD(WM_REFLECT_BASE + WM_COMMAND)));
            // The bar is asked first by a reflected message, then the bar's command route by id.
            // Only if neither handles the update is the target window asked, which may disable a
            // command that has no handler. While customizing the target is left out, and a control
            // without an action is enabled instead.
            if (!OnCmdMsg(0, reflect, &state, nullptr) && !OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) {
                if (!customize)
                    state.DoUpdate(target, disableIfNoHandler);
                else if (control->GetAction() == nullptr)
                    control->SetEnabled(1);
            }
        }
        control->InternalRelease();
    }
    // Real child windows on the bar, such as dialog controls, are not in the collection and get
    // their update here.
    UpdateDialogControls(target, disableIfNoHandler);
}

// ---------------------------------------------------------------------------------------------
// Menus.

BOOL CJQWCommandBar::LoadMenu(CMenu* menu, BOOL removeOld)
{
    if (!menu || !::IsMenu(menu->GetSafeHmenu()))
        return FALSE;
    // Without `removeOld` the menu's items are added after the controls already there.
    if (removeOld)
        m_pControls->RemoveAll();
    const HMENU handle = menu->GetSafeHmenu();
    const int count = ::GetMenuItemCount(handle);
    BOOL beginGroup = FALSE;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        if (!::GetMenuItemInfoW(handle, UINT(i), TRUE, &info))
            continue;
        // An item with neither an id nor a submenu can do nothing and is treated as a separator.
        if ((info.fType & MFT_SEPARATOR) || (info.wID == 0 && !info.hSubMenu)) {
            beginGroup = TRUE;
            continue;
        }
        CJQWControl* control = m_pControls->AddMenuItem(menu, i);
        if (!control)
            continue;
        // Both kinds of break start a new row; the bar break also draws a line, so it begins a
        // group too.
        if (info.fType & (MFT_MENUBREAK | MFT_MENUBARBREAK)) {
            control->SetFlags(control->GetFlags() | jqwFlagWrapRow);
            if (info.fType & MFT_MENUBARBREAK)
                beginGroup = TRUE;
        }
        // The group start waits until a control was really added, so an item that could not be
        // added does not swallow it.
        if (beginGroup)
            control->SetBeginGroup(TRUE);
        beginGroup = FALSE;
        // A control with an action takes its checked and enabled state from there, not from the
        // menu.
        if (!control->GetAction()) {
            if (info.fState & MFS_CHECKED)
                control->SetChecked(1);
            if (info.fState & (MFS_GRAYED | MFS_DISABLED))
                control->SetEnabled(0);
        }
    }
    if (CFrameWnd* frame = m_hWnd ? GetParentFrame() : nullptr)
        frame->DelayRecalcLayout();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Tracking and selection.

BOOL CJQWCommandBar::SetTrackingMode(int mode, BOOL selectFirst, BOOL keyboard)
{
    // A bar that is already tracking only changes its mode number, say from 1 to 2. TRUE is
    // returned only when tracking really starts or ends, so the hooks and messages below run once
    // for each.
    if (m_bTracking == mode || (m_bTracking && mode)) {
        m_bTracking = mode;
        return FALSE;
    }
    JQW_COMMANDBAR_SERVICES& services = JQWCommandBarServices();
    if (mode) {
        // Stored before anything is sent, so a handler that asks or calls back finds the bar
        // already tracking.
        m_bTracking = mode;
        if (m_barType == jqwBarTypeMenuBar)
            if (CWnd* site = GetSite(); site && site->GetSafeHwnd())
                site->SendMessage(JQWM_MENUBAR_TRACKING, WPARAM(this), 0);
        // Tracking counts as started by the mouse only if neither a first selection nor the
        // keyboard was asked for.
        m_bMouseStarted = !selectFirst && !keyboard;
        m_keyboardSelection = keyboard;
        if (m_bHideCaret) {
            // Windows counts HideCaret calls, so the same window must get the matching ShowCaret
            // at the end. It is remembered for that, with the site standing in when no window has
            // the focus.
            if (!m_hwndFocus) {
                m_hwndFocus = ::GetFocus();
                if (!m_hwndFocus)
                    if (CWnd* site = GetSite())
                        m_hwndFocus = site->GetSafeHwnd();
            }
            if (m_hwndFocus)
                ::HideCaret(m_hwndFocus);
        }
        if (services.trackingStarted)
            services.trackingStarted(this);
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        if (selectFirst) {
            // Starting from -1 and stepping forward finds the first control that can be selected.
            const int first = m_pControls->GetNext(-1, +1);
            SetSelected(first, 2);
        }
        if (CJQWCommandBars* bars = GetCommandBars())
            bars->OnKeyboardStateChanged(this, TRUE);
    } else {
        // Cleared before the popup is closed, so code run by the closing sees that tracking is
        // over.
        m_bTracking = 0;
        m_bMouseStarted = FALSE;
        m_keyboardSelection = 0;
        if (services.trackingEnded)
            services.trackingEnded(this);
        OpenControlPopup(-1);
        // When tracking ends, `selectFirst` has another meaning: the selection is dropped
        // outright. Otherwise it stays if the pointer is still on that control.
        if (selectFirst)
            SetSelected(-1);
        else
            DropSelectionThePointerLeft();
        if (m_bHideCaret && m_hwndFocus) {
            ::ShowCaret(m_hwndFocus);
            m_hwndFocus = nullptr;
        }
        Redraw(nullptr, TRUE);
        // Menus stay expanded as long as any bar is tracked, so moving between menus keeps them;
        // the last bar to finish resets them.
        if (services.anyBarTracked && !services.anyBarTracked() && services.clearMenusExpanded)
            services.clearMenusExpanded();
        if (CJQWCommandBars* bars = GetCommandBars())
            bars->OnKeyboardStateChanged(this, FALSE);
        // A bar holding the focus itself hands it to the next tab stop of its parent, so that
        // typing goes somewhere useful again.
        if (m_hWnd && ::GetFocus() == m_hWnd)
            if (HWND parent = ::GetParent(m_hWnd))
                if (HWND next = ::GetNextDlgTabItem(parent, m_hWnd, FALSE))
                    ::SetFocus(next);
        m_nLockRecurse = 0;
    }
    return TRUE;
}

void CJQWCommandBar::DropSelectionThePointerLeft()
{
    // A popup goes with its tracking; while customizing the selection does not follow the pointer.
    if (m_nSelected == -1 || !m_hWnd || m_barPosition == jqwBarPopup || IsCustomizeMode())
        return;
    // A selection the keys made stays: the next access key searches on from it.
    const CJQWControl* selected = GetControl(m_nSelected);
    // SetSelected gives a pointer selection the value 1 and a keyboard selection at least 2.
    if (!selected || selected->GetSelected() >= 2)
        return;
    CPoint point;
    ::GetCursorPos(&point);
    const HWND under = ::WindowFromPoint(point);
    // The pointer may be over a child window of the bar, such as an edit field, which still counts
    // as being on the bar.
    if (under == m_hWnd || ::IsChild(m_hWnd, under)) {
        ScreenToClient(&point);
        if (m_pControls->HitTest(point) == selected)
            return;
    }
    SetSelected(-1);
}

BOOL CJQWCommandBar::SetSelected(int selected, int keyboard)
{
    // A selection held but not shown (its control let go of it) is made again (D510).
    const CJQWControl* held = selected == m_nSelected && m_hWnd ? GetControl(selected) : nullptr;
    const bool showAgain = held && held->GetSelected() == 0;
    if (selected == m_nSelected && !showAgain)
        return FALSE;
    // Stored before the window test, so the mode is kept even when the bar has no window and the
    // selection fails.
    m_keyboardSelection = keyboard;
    if (!m_hWnd)
        return FALSE;
    if (CJQWControl* previous = showAgain ? nullptr : GetControl(m_nSelected)) {
        previous->OnMouseMove(CPoint(-1, -1));
        // The new index goes in before the old control is told, so code it runs on losing its
        // selection sees the new one.
        m_nSelected = selected;
        previous->SetSelected(0);
    }
    m_nSelected = selected;
    if (selected == -1) {
        KillTimer(JQW_TIMER_HOVER);
        return TRUE;
    }
    CJQWControl* control = GetControl(selected);
    // An index without a control leaves the bar with no selection, not with the old one.
    if (!control) {
        m_nSelected = -1;
        return FALSE;
    }
    // The keys can reach a control that is scrolled out of view, so it is brought into view before
    // it is highlighted.
    if (keyboard) {
        EnsureControlVisible(selected);
        control->SetSelected(std::max(keyboard, 2));
    } else {
        control->SetSelected(1);
    }
    // Accessibility clients follow the selection of a tracked bar on its menu object (D290).
    if (m_bTracking)
        AccessibleNotifyWinEvent(kAccEventObjectFocus, m_hWnd, kAccObjectMenu, selected + 1);
    if (JQWCommandBarServices().setSelectedBar)
        JQWCommandBarServices().setSelectedBar(this);
    // Keyboard selections start no timer. For the pointer, OnTimer passes the delay on to the
    // selected control.
    if (!keyboard && m_bHoverOpensPopups)
        SetTimer(JQW_TIMER_HOVER, JQW_HOVER_DELAY);
    return TRUE;
}

BOOL CJQWCommandBar::OpenControlPopup(int index, BOOL keyboard)
{
    // Asking again for the popup that is open does nothing and returns FALSE; -1 closes whatever
    // is open.
    if (index == m_nPopuped && index != -1)
        return FALSE;
    if (CJQWControl* open = GetControl(m_nPopuped)) {
        // Forgotten before it is closed, so a call back into this method does not close it a
        // second time.
        m_nPopuped = -1;
        open->SetPopupOpen(FALSE);
    }
    m_nPopuped = -1;
    if (index == -1)
        return TRUE;
    CJQWControl* control = GetControl(index);
    // A disabled or absent control opens nothing, but the popup open before is closed by now.
    if (!control || !control->GetEnabled())
        return FALSE;
    // Set before tracking and the popup start, since both run code that looks at this index. It is
    // taken back if the control declines to open.
    m_nPopuped = index;
    SetTrackingMode(2, FALSE, keyboard);
    SetSelected(index, keyboard ? 2 : 0);
    if (!control->SetPopupOpen(TRUE)) {
        m_nPopuped = -1;
        return FALSE;
    }
    const CJQWCommandBars* bars = GetCommandBars();
    if (bars && bars->GetCommandBarsOptions()->bShowFullAfterDelay && m_hWnd)
        SetTimer(JQW_TIMER_FULL_MENU, JQW_FULL_MENU_DELAY);
    return TRUE;
}

// Passes a change of selection on to the site, the help id and the status bar. The site gets null
// in place of the control when the selection is lost.
void CJQWCommandBar::OnControlSelected(BOOL selected, CJQWControl* control)
{
    if (!control)
        return;
    if (CWnd* site = GetSite(); site && site->GetSafeHwnd())
        site->SendMessage(JQWM_CONTROL_SELECTED, selected ? WPARAM(control) : 0, 0);
    if (CJQWCommandBars* bars = GetCommandBars())
        bars->SetHelpId(selected ? UINT(GetControlHelpId(control)) : 0);
    // m_nStatusIndex remembers whose description is shown, so selecting that same control again
    // sends no text.
    if (control->GetIndex() != m_nStatusIndex) {
        m_nStatusIndex = selected ? control->GetIndex() : -1;
        SetStatusText(selected ? control->GetDescription() : CString());
    } else if (!selected) {
        // The pointer or the keys left the control whose description the status bar shows:
        // the description goes with it, or it would stay over whatever comes next.
        m_nStatusIndex = -1;
        SetStatusText(CString());
    }
}

void CJQWCommandBar::SetStatusText(const CString& text)
{
    CJQWCommandBars* bars = GetCommandBars();
    // Only the options can switch status texts off; a bar without command bars sends them.
    if (bars && !bars->GetCommandBarsOptions()->bShowStatusText)
        return;
    CWnd* site = GetSite();
    if (!site || !site->GetSafeHwnd())
        return;
    // Sent, not posted, because the string only has to live until the call returns. An empty text
    // makes the frame go back to its idle message.
    if (!text.IsEmpty())
        site->SendMessage(WM_SETMESSAGESTRING, 0, LPARAM(text.GetString()));
    else
        site->SendMessage(WM_POPMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
}

void CJQWCommandBar::AddHiddenControls(CJQWCommandBar* popup)
{
    if (!popup)
        return;
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        // An exact comparison: a control hidden for wrapping and for some other reason as well is
        // not copied.
        if (control->GetHideFlags() != jqwHideWrap)
            continue;
        // The copy starts with no hide flags, or it would be as hidden in the popup as its
        // original is in the bar.
        if (CJQWControl* copy = popup->GetControls()->AddClone(control, -1, TRUE)) {
            copy->SetHideFlags(0);
            copy->SetBeginGroup(FALSE);
        }
    }
}

// The control's own help id goes first, then its action's, then the action's command id. Without
// an action the control's id is used.
int CJQWCommandBar::GetControlHelpId(const CJQWControl* control)
{
    if (control->GetHelpId() > 0)
        return control->GetHelpId();
    if (const CJQWControlAction* action = control->GetAction())
        return action->GetHelpId() > 0 ? action->GetHelpId() : action->GetID();
    return control->GetID();
}

// ---------------------------------------------------------------------------------------------
// Keys: the keyboard handling every tracking bar shares (BarKeyboard).

BOOL CJQWCommandBar::OnHookKeyDown(UINT key, LPARAM data)
{
    return JQWBarHookKeyDown(this, key, data);
}

// Takes the wheel only for a selected control that has an edit window or the focus. 0 tells the
// caller that the wheel was not used.
int CJQWCommandBar::OnHookMouseWheel(WPARAM wParam, LPARAM lParam)
{
    CJQWControl* selected = GetControl(m_nSelected);
    if (!selected || !(selected->HasEditWindow() || selected->IsFocused()))
        return 0;
    selected->InternalAddRef();
    // The cast keeps the sign: a high word of 0xFF88 is -120, one notch towards the user.
    selected->OnMouseWheel(short(HIWORD(DWORD(wParam))), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    selected->InternalRelease();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Window messages.

int CJQWCommandBar::OnCreate(CREATESTRUCTW* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // OnDestroy makes the same test before unregistering, so the owner and the position must not
    // change in between, or the two calls no longer pair up.
    if (m_pCommandBars && m_barPosition != jqwBarListBox)
        m_pCommandBars->GetDropSource()->RegisterBar(this);
    return 0;
}

BOOL CJQWCommandBar::OnNcCreate(CREATESTRUCTW*)
{
    // Default handling runs first; if it refuses the window, creation ends here.
    if (!Default())
        return FALSE;
    constexpr DWORD kSyncActivate = 0x100;
    if (!(GetStyle() & kSyncActivate))
        return TRUE;
    const HWND top = ::GetAncestor(m_hWnd, GA_ROOTOWNER);
    // A frame showing a floating palette of its own counts as active while the palette is.
    HWND active = top;
    if (HWND popup = ::GetLastActivePopup(top); popup && popup != top && ::SendMessage(popup, WM_FLOATSTATUS, FS_SYNCACTIVE, 0))
        active = popup;
    // Gives the new window its starting look: active only if its owner, or the owner's active
    // palette, is in the foreground now.
    SendMessage(WM_FLOATSTATUS, ::GetForegroundWindow() == active ? FS_ACTIVATE : FS_DEACTIVATE);
    return TRUE;
}

BOOL CJQWCommandBar::OnNcActivate(BOOL active)
{
    // Activation is accepted without default handling, which would repaint the caption; only
    // deactivation goes there.
    if (active)
        return TRUE;
    return BOOL(Default());
}

void CJQWCommandBar::OnDestroy()
{
    if (m_pCommandBars && m_barPosition != jqwBarListBox)
        m_pCommandBars->GetDropSource()->UnregisterBar(this);
    // Tracking ends while the window handle is still good, so that the popup, the caret and the
    // focus can be put right.
    if (m_bTracking)
        SetTrackingMode(0);
    KillTimer(JQW_TIMER_HOVER);
    KillTimer(JQW_TIMER_FULL_MENU);
    m_pAnimation->OnDestroy();
    CWnd::OnDestroy();
}

BOOL CJQWCommandBar::IsMouseLockedForBar() const
{
    return !m_bMouseLockExempt && JQWCommandBarServices().isMouseLocked && JQWCommandBarServices().isMouseLocked();
}

// Turns pointer movement into a selection, after ruling out the cases in which another bar, an
// inactive window, the mouse lock or customizing has the say.
void CJQWCommandBar::OnMouseMove(UINT, CPoint point)
{
    if (!m_hWnd)
        return;
    JQW_COMMANDBAR_SERVICES& services = JQWCommandBarServices();
    if (services.isTrackingOtherBar && services.isTrackingOtherBar(this))
        return;
    // An idle bar reacts only in the active window, or in a window owned by it, as a floating bar
    // is by its frame. Tracked bars and popups skip the test.
    if (!m_bTracking && m_barPosition != jqwBarPopup) {
        const HWND active = ::GetActiveWindow();
        const HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
        if (active && top && active != top && ::GetWindow(top, GW_OWNER) != active)
            return;
    }
    if (IsMouseLockedForBar())
        return;
    if (IsCustomizeMode()) {
        CJQWControl* customized = GetCommandBars()->GetCustomizeControl();
        if (customized && customized->GetParent() == this)
            customized->SetCustomizeCursor(point);
        return;
    }
    // With a popup open and hover opening off, the selection stays on the popup's control.
    if (m_nPopuped != -1 && !m_bHoverOpensPopups)
        return;
    int selected = -1;
    // Off the controls a tracked bar normally keeps its selection. A popup with no submenu open
    // and no keyboard selection loses it.
    if (m_bTracking && !(IsPopupBar() && m_nPopuped == -1 && !m_keyboardSelection))
        selected = m_nSelected;
    if (CJQWControl* control = m_pControls->HitTest(point)) {
        selected = control->GetIndex();
        // Leave tracking is asked for again on every move, since Windows reports a leave just once
        // for each request.
        if (services.trackMouseLeave)
            services.trackMouseLeave(m_hWnd);
        control->OnMouseMove(point);
    }
    SetSelected(selected, 0);
}

void CJQWCommandBar::OnMouseLeave()
{
    if (IsMouseLockedForBar() || m_nLockRecurse > 0)
        return;
    // A tracked bar keeps its selection when the pointer goes, for instance into the menu it
    // opened. A popup keeps it only while a submenu is open.
    if (!m_bTracking || (m_barPosition == jqwBarPopup && m_nPopuped == -1))
        SetSelected(-1);
}

void CJQWCommandBar::OnNcMouseMove(UINT hitTest, CPoint point)
{
    // Moving onto the frame or caption sends no client mouse moves, so it is handled as leaving
    // the bar.
    OnMouseLeave();
    CWnd::OnNcMouseMove(hitTest, point);
}

void CJQWCommandBar::OnLButtonDown(UINT, CPoint point)
{
    // The mouse manager's lock stills hovering only: a focused field holds it for as long as it
    // keeps the typing, and a press on another control of its bar must still reach that control
    // (D359).
    CJQWControl* control = m_pControls->HitTest(point);
    // In a grid a press beside the control whose popup is open closes that popup.
    if (m_barPosition == jqwBarPopup && GetType() == jqwBarTypeNormal && m_nPopuped != -1
        && (!control || control->GetIndex() != m_nPopuped)) {
        // Saved because closing the popup resets m_nPopuped, and the selection is dropped only if
        // it was on that control.
        const int open = m_nPopuped;
        OpenControlPopup(-1);
        if (m_nSelected == open)
            SetSelected(-1);
    }
    // A press on no control leaves the bar as it was: tracking, its selection and a focused
    // field's typing stay.
    if (!control)
        return;
    CJQWCommandBars* bars = GetCommandBars();
    if (bars && !bars->IsCustomizeMode() && (::GetKeyState(VK_MENU) & 0x8000) && dynamic_cast<CJQWToolBar*>(this)
        && control->IsCustomizeMovable() && bars->IsCustomizable() && IsCustomizable()
        && bars->GetCommandBarsOptions()->bAltDragCustomization) {
        // Alt+drag moves the control as the customize sheet would, for this one drag only.
        control->InternalAddRef();
        // The drag can move the control away or remove the bar, so both are held until the layout
        // is finished.
        InternalAddRef();
        bars->SetQuickCustomizeMode(TRUE);
        if (JQWCommandBarServices().closePopups)
            JQWCommandBarServices().closePopups();
        SetSelected(-1);
        control->OnCustomizeMouseDown(point);
        bars->SetQuickCustomizeMode(FALSE);
        bars->RecalcFrameLayout();
        if (JQWCommandBarServices().closePopups)
            JQWCommandBarServices().closePopups();
        InternalRelease();
        control->InternalRelease();
        return;
    }
    // While customizing only what can be moved takes a press.
    if (IsCustomizeMode() && !control->IsCustomizeMovable())
        return;
    // The click may run a command that deletes the control, so a reference is held across the
    // call.
    control->InternalAddRef();
    control->OnClick(FALSE, point);
    control->InternalRelease();
}

void CJQWCommandBar::OnLButtonUp(UINT, CPoint point)
{
    // While customizing a release runs no command: the press picked the control up.
    if (IsCustomizeMode())
        return;
    if (CJQWControl* control = m_pControls->HitTest(point)) {
        control->InternalAddRef();
        control->OnLButtonUp(point);
        control->InternalRelease();
    }
}

void CJQWCommandBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    // While customizing the second press of a double click is a press: it picks the control up
    // (a quick second drag from the same spot) and runs nothing, where a menu title's double
    // click would run the menu's default item (D358).
    if (IsCustomizeMode()) {
        OnLButtonDown(flags, point);
        return;
    }
    if (CJQWControl* control = m_pControls->HitTest(point)) {
        control->InternalAddRef();
        // A control that does not use double clicks gets the second press as an ordinary one, so
        // fast clicking loses none.
        if (!control->OnLButtonDblClk(point))
            OnLButtonDown(flags, point);
        control->InternalRelease();
        return;
    }
    OnLButtonDown(flags, point);
}

void CJQWCommandBar::OnRButtonDown(UINT, CPoint point)
{
    CJQWControl* control = m_pControls->HitTest(point);
    // The control has first call on the button; the customize menu comes only if it declines.
    if (!control || control->OnRButtonDown(point))
        return;
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars || !IsCustomizable() || !IsCustomizeMode() || !control->IsVisible() || !control->IsCustomizeMovable())
        return;
    if (JQWCommandBarServices().closePopups)
        JQWCommandBarServices().closePopups();
    // The hover selection is cleared so that only the customize frame marks the control.
    SetSelected(-1);
    bars->SetCustomizeControl(control);
    CJQWCustomizeDropSource* source = bars->GetDropSource();
    // The menu needs an open customize sheet; without one the control is just picked.
    if (source->GetSheet() && source->m_showContextMenu) {
        CPoint screen = point;
        ClientToScreen(&screen);
        source->m_showContextMenu(screen);
    }
}

void CJQWCommandBar::OnRButtonUp(UINT, CPoint point)
{
    CJQWControl* control = m_pControls->HitTest(point);
    if (!control || IsCustomizeMode())
        return;
    CWnd* site = GetSite();
    // The site gets the bar's client point; only its 1 means handled.
    POINT client = point;
    // The pointer is to a local copy and is good only during this call, so the message must be
    // sent and not posted.
    if (site && site->GetSafeHwnd() && site->SendMessage(JQWM_CONTROL_RBUTTONUP, WPARAM(&client), LPARAM(control)) == 1)
        return;
    // The flag lives on the bar the context menu was opened as: its submenus choose alike.
    if (GetRootParentBar()->IsRightButtonTracking())
        control->OnLButtonUp(point);
    else
        control->OnRButtonUp(point);
}

void CJQWCommandBar::OnTimer(UINT_PTR id)
{
    Default();
    switch (id) {
    case JQW_TIMER_HOVER:
        // Leaving the timer running while locked makes it try again on the next tick.
        if (m_nLockRecurse > 0)
            break;
        // Windows timers repeat, so this one is stopped before its single use.
        KillTimer(JQW_TIMER_HOVER);
        if (CJQWControl* control = GetControl(m_nSelected))
            control->OnHoverDelay();
        break;
    case JQW_TIMER_FULL_MENU:
        if (m_nLockRecurse > 0)
            break;
        KillTimer(JQW_TIMER_FULL_MENU);
        // The menu still open after the delay, under the pointer's item, shows its rarely used
        // commands too.
        if (CJQWControl* control = GetControl(m_nPopuped);
            control && m_nPopuped == m_nSelected && control->IsPopupOpen())
            if (auto* popup = dynamic_cast<CJQWPopupBar*>(control->GetCommandBar()); popup && popup->HasRarelyUsed())
                popup->ExpandAll();
        break;
    case JQW_TIMER_ANIMATION:
        m_pAnimation->OnTimer();
        break;
    case JQW_TIMER_KEYBOARD_TIPS:
        // Only the innermost tracked bar takes the tips; a menu opened over this one meanwhile
        // keeps them.
        if (const auto& tracked = GetMouseManager()->GetTrackArray(); tracked.empty() || tracked.back() != this)
            break;
        // Level 0 means no tips are showing yet for this bar; a level already reached is not
        // reset.
        if (CJQWCommandBars* bars = GetCommandBars(); bars && bars->GetKeyboardTipLevel(this) == 0)
            bars->ShowKeyboardTips(this, 1);
        break;
    default:
        break;
    }
}

LRESULT CJQWCommandBar::OnHelpHitTest(WPARAM, LPARAM lParam)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // The base tells the two kinds of result apart: a control with help id 40 gives 0x10028, while
    // the bar's own id is added to 0x50000.
    if (CJQWControl* control = m_pControls->HitTest(point))
        return 0x10000 + GetControlHelpId(control);
    const int id = GetDlgCtrlID();
    return id ? 0x50000 + id : 0;
}

int CJQWCommandBar::IsPointInBar(CPoint screenPoint) const
{
    if (!m_hWnd)
        return 0;
    CRect window;
    GetWindowRect(&window);
    if (!window.PtInRect(screenPoint))
        return 0;
    // A shaped popup (rounded corners) owns only its region: a click in a cut corner is outside.
    if (m_barPosition != jqwBarPopup)
        return 1;
    // GetWindowRgn copies into a region that must already exist. If that cannot be made, the
    // rectangle test above stands.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (!region)
        return 1;
    int inside = 1;
    // A result of 0 means the window has no region and the whole rectangle counts. Regions are
    // measured from the window's corner, so screen x 103 in a window at 100 is tested as 3.
    if (::GetWindowRgn(m_hWnd, region) != 0)
        inside = ::PtInRegion(region, screenPoint.x - window.left, screenPoint.y - window.top) ? 1 : 0;
    ::DeleteObject(region);
    return inside;
}

// ---------------------------------------------------------------------------------------------
// Lifetime and copies.

void CJQWCommandBar::OnRemoved()
{
    // Tracking is ended first, while the controls and the window it must restore are still there.
    // Only then are the hook told, the controls removed and the window destroyed.
    if (m_bTracking)
        SetTrackingMode(0);
    if (JQWCommandBarServices().barRemoved)
        JQWCommandBarServices().barRemoved(this);
    m_pControls->RemoveAll();
    if (m_hWnd)
        DestroyWindow();
}

// Copies identity, style and sizes. The site, owner, paint manager and image manager are not
// copied, so the new bar finds them through the usual lookup.
void CJQWCommandBar::Copy(const CJQWCommandBar* other, BOOL recursive)
{
    m_barType = other->m_barType;
    m_barPosition = other->m_barPosition;
    m_nBarID = other->m_nBarID;
    m_dwFlags = other->m_dwFlags;
    m_dwStyle = other->m_dwStyle;
    m_strTitle = other->m_strTitle;
    m_bCustomizable = other->m_bCustomizable;
    m_nMRUWidth = other->m_nMRUWidth;
    m_szIcons = other->m_szIcons;
    m_szButtons = other->m_szButtons;
    m_pCommandBars = other->m_pCommandBars;
    m_buttonStyle = other->m_buttonStyle;
    // SetControls takes over the reference to this duplicate, so it is not released here.
    CJQWControls* controls = other->m_pControls->Duplicate(recursive);
    SetControls(controls);
}

// Creates the object through its runtime class, so a derived bar yields a bar of its own class.
// Null is returned if that class cannot be created dynamically.
CJQWCommandBar* CJQWCommandBar::Clone(BOOL recursive) const
{
    auto* bar = static_cast<CJQWCommandBar*>(GetRuntimeClass()->CreateObject());
    if (bar)
        bar->Copy(this, recursive);
    return bar;
}
