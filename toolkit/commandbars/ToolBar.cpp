/*
 * Gives a toolbar its window and turns layout, mouse, focus and frame messages into sizing,
 * dragging, docking and menus. Two methods measure the controls: CalcSize, which OnRecalcLayout
 * uses for a floating bar, and CalcDynamicLayout, which OnSizeParent uses while a parent hands out
 * its client area. A change to a bar that is not floating goes through OnRecalcLayout, which sends
 * the site a WM_SIZE so that the site lays out its bars again. m_barPosition selects the path in
 * most handlers, and a null m_pDockContext marks a bar that cannot be dragged and that handles Tab
 * and focus for itself.
 */
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/ToolBarOptions.h"

#include "platform/framework/AfxMessages.h"
#include "platform/framework/DC.h"
#include "platform/framework/WinApp.h"
#include "platform/user/Cursors.h"
#include "platform/user/Dialog.h"
#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"
#include "toolkit/commandbars/BarKeyboard.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/DockContext.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CJQWToolBar, CJQWCommandBar)

BEGIN_MESSAGE_MAP(CJQWToolBar, CJQWCommandBar)
    ON_MESSAGE(WM_SIZEPARENT, &CJQWToolBar::OnSizeParent)
    ON_MESSAGE(WM_FLOATSTATUS, &CJQWToolBar::OnFloatStatus)
    ON_WM_NCCREATE()
    ON_WM_NCHITTEST()
    ON_WM_NCACTIVATE()
    ON_WM_CLOSE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEACTIVATE()
    ON_WM_SETFOCUS()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {
// The low style bits are left to each window class, so the bar can keep a mark of its own here;
// OnFloatStatus reads it back to answer FS_SYNCACTIVE.
constexpr DWORD WS_SYNCACTIVATE = 0x100;
const WCHAR kToolBarClass[] = u"JQWToolBar";

void RegisterToolBarClass()
{
    // Each constructor calls this function, so the flag lets only the first call register the
    // class.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WNDCLASSW cls {};
    // Without CS_DBLCLKS the window would get no double-click messages, and OnLButtonDblClk could
    // not toggle docking.
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = AfxWndProc;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kToolBarClass;
    ::RegisterClassW(&cls);
}
} // namespace

CJQWToolBar::CJQWToolBar()
{
    m_bCloseable = TRUE;
    // 0x3F is 0x1F plus 0x20: some bit of 0x1F must be set for a drag to start, and 0x20 adds
    // LM_HIDEWRAP in OnSizeParent. The 0x40 bit, which would stretch the bar, stays off.
    m_dwFlags = 0x3F;
    m_pDockContext = new CJQWDockContext(this);
    RegisterToolBarClass();
}

CJQWToolBar::~CJQWToolBar()
{
    delete m_pDockContext;
}

void CJQWToolBar::RemoveDockContext()
{
    delete m_pDockContext;
    // The null is needed twice over: the destructor deletes the pointer again, and the mouse, key
    // and focus handlers test it to see whether the bar can be dragged.
    m_pDockContext = nullptr;
}

BOOL CJQWToolBar::CreateToolBarWindow(CWnd* parent, BOOL floating)
{
    if (!m_hWnd) {
        const DWORD style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYNCACTIVATE | (floating ? WS_POPUP : WS_CHILD);
        // A floating bar opens where it floated last.
        const CPoint at = m_pDockContext ? m_pDockContext->m_ptMRUFloatPos : CPoint(100, 100);
        // A floating bar is a top-level window, which takes no layout from its owner.
        CJQWCommandBars* bars = GetCommandBars();
        const DWORD exStyle = bars && bars->IsLayoutRTL() ? WS_EX_LAYOUTRTL : 0;
        // The rectangle has no width or height; the bar gets its real size from the first layout.
        if (!CreateEx(exStyle, kToolBarClass, m_strTitle.GetString(), style, CRect(at.x, at.y, at.x, at.y), parent, 0))
            return FALSE;
        if (floating)
            m_barPosition = jqwBarFloating;
        ::ShowWindow(m_hWnd, SW_SHOWNA);
        return TRUE;
    }
    // An existing window is converted rather than created anew, so its handle stays the same.
    // m_barPosition is not changed on this path.
    if (floating) {
        ModifyStyle(WS_CHILD, WS_POPUP | WS_SYNCACTIVATE);
        ::SetParent(m_hWnd, nullptr);
        // For a popup window this slot sets the owner, not the parent. OnFloatStatus later follows
        // that owner to find the frame.
        if (parent)
            ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, LONG_PTR(parent->GetSafeHwnd()));
    } else {
        ModifyStyle(WS_POPUP, WS_CHILD);
        if (parent)
            ::SetParent(m_hWnd, parent->GetSafeHwnd());
    }
    return TRUE;
}

// Checks the value and hands the move to the command bars. It fails outside 0 to 4, and for a bar
// that has no command bars.
BOOL CJQWToolBar::SetPosition(int position)
{
    if (position < 0 || position > 4)
        return FALSE;
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return FALSE;
    return position == jqwBarFloating ? bars->FloatCommandBar(this) : bars->DockCommandBar(this, position);
}

void CJQWToolBar::SetVisible(BOOL visible)
{
    // Compared as truth values, since two different nonzero BOOLs both mean visible.
    if ((m_bVisible != FALSE) == (visible != FALSE))
        return;
    m_bVisible = visible;
    // Tracking ends before the window is hidden, so that a hidden bar does not go on holding the
    // keyboard.
    if (!visible)
        SetTrackingMode(0);
    if (m_hWnd)
        ::ShowWindow(m_hWnd, visible ? SW_SHOWNA : SW_HIDE);
    CWnd* site = GetSite();
    CJQWCommandBars* bars = GetCommandBars();
    // A shown bar lays itself out. A hidden docked bar leaves a gap, which the command bars close,
    // or the site when there are none. A hidden floating bar took no room from the frame, so
    // nothing is laid out.
    if (visible) {
        OnRecalcLayout();
    } else if (m_barPosition != jqwBarFloating && bars) {
        bars->RecalcFrameLayout();
    } else if (m_barPosition != jqwBarFloating && site && site->GetSafeHwnd()) {
        // A WM_SIZE carrying the unchanged client size makes the site run its layout again.
        CRect client;
        site->GetClientRect(&client);
        site->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    }
    if (site && site->GetSafeHwnd())
        site->SendMessage(JQWM_TOOLBAR_VISIBLE, WPARAM(this), LPARAM(visible));
    if (!bars)
        return;
    // Marks the layout as changed. Removing a torn-off bar is the last step, so no member is used
    // after the command bars let go of the bar.
    bars->GetCommandBarsOptions()->bDirty = TRUE;
    // A torn-off bar lives only while shown.
    if (!visible && m_bTearOff)
        bars->RemoveClosingToolBar(this);
}

void CJQWToolBar::OnRecalcLayout()
{
    if (!m_hWnd || !m_bVisible || m_bInRecalcLayout)
        return;
    // Resizing the window or sending WM_SIZE to the site can lead back here; the flag stops that
    // recursion.
    m_bInRecalcLayout = TRUE;
    if (m_barPosition == jqwBarFloating) {
        // The length -1 asks for no particular width, so LM_MRUWIDTH makes the rows wrap to the
        // last one.
        const CSize size = CalcSize(-1, LM_HORZ | LM_MRUWIDTH | LM_COMMIT);
        CRect window;
        GetWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (CWnd* site = GetSite(); site && site->GetSafeHwnd()) {
        CRect client;
        site->GetClientRect(&client);
        site->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    }
    m_bInRecalcLayout = FALSE;
    Redraw();
}

CRect CJQWToolBar::GetBorders() const
{
    // The rectangle holds one thickness per side. The 3 pixels match the edge that OnNcHitTest
    // reports for resizing and the inset at which CalcSize places the caption buttons.
    if (m_barPosition == jqwBarFloating)
        return CRect(3, 3, 3, 3);
    CRect borders = CJQWCommandBar::GetBorders();
    if (HasGripper())
        if (CJQWPaintManager* manager = GetPaintManager()) {
            // The last argument turns drawing off and only the size is wanted, so no device
            // context is needed.
            const CSize gripper = manager->DrawCommandBarGripper(nullptr, const_cast<CJQWToolBar*>(this), FALSE);
            borders.left += gripper.cx;
            borders.top += gripper.cy;
        }
    return borders;
}

// Returns the bar's own button with this id, appending it at the end when it is not there yet. The
// flags are added only on creation; later calls leave the control's flags alone.
CJQWControl* CJQWToolBar::FindOrAddSpecialControl(int id, DWORD flags)
{
    CJQWControl* control = m_pControls->FindControl(id);
    if (!control) {
        if (id == JQW_ID_TOOLBAR_EXPAND || id == JQW_ID_TOOLBAR_HIDE) {
            CJQWControl* special = id == JQW_ID_TOOLBAR_EXPAND ? static_cast<CJQWControl*>(new CControlButtonExpand)
                                                               : static_cast<CJQWControl*>(new CControlButtonHide);
            special->SetTemporary(TRUE);
            special->SetID(id);
            control = m_pControls->InsertControl(special, -1);
        } else {
            control = m_pControls->Add(JQW_CONTROL_BUTTON, id, CString(), -1, TRUE);
        }
        if (control)
            control->SetFlags(control->GetFlags() | flags);
    }
    return control;
}

BOOL CJQWToolBar::ShowExpandButtonAlways() const
{
    CJQWCommandBars* bars = GetCommandBars();
    return bars && bars->GetCommandBarsOptions()->bShowExpandButtonAlways;
}

// Measures the bar for a parent's layout, in up to two passes: first with the full length, then,
// if the options button is needed, with room kept for it. Only a call with LM_COMMIT may show that
// button; a plain query just reports a size.
CSize CJQWToolBar::CalcDynamicLayout(int length, DWORD mode, int rowThickness)
{
    // The close button belongs to the caption of a floating bar, so it is kept out of this layout.
    if (CJQWControl* hide = m_pControls->FindControl(JQW_ID_TOOLBAR_HIDE))
        hide->SetHideFlags(hide->GetHideFlags() | jqwHideGeneric);
    CJQWControl* expand = nullptr;
    if (m_bShowExpandButton) {
        expand = FindOrAddSpecialControl(JQW_ID_TOOLBAR_EXPAND, jqwFlagSkipFocus | jqwFlagNoUpdate | jqwFlagNoMovable);
        if (expand)
            expand->SetHideFlags(expand->GetHideFlags() | jqwHideGeneric);
    }
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetRegularFont()) : nullptr;
    CRect borders = GetBorders();
    CSize size;
    BOOL needExpand = ShowExpandButtonAlways();
    if (!needExpand) {
        // Each pass gets its own copy of the mode, so that one pass cannot alter the flags for the
        // next.
        DWORD work = mode;
        size = m_pControls->CalcDynamicSize(&dc, length, work, borders, rowThickness);
        if (!(mode & LM_COMMIT)) {
            if (m_pControls->GetVisibleCount(FALSE) > (expand ? 0 : 0) + 1) {
                // Asking for length 1 gives the smallest layout. The reported size is kept at
                // least 11 pixels above it: with least.cx 30, a size.cx of 35 becomes 41.
                DWORD minimal = mode;
                const CSize least = m_pControls->CalcDynamicSize(&dc, 1, minimal, borders, rowThickness);
                if (mode & LM_HORZDOCK)
                    size.cx = std::max<int>(size.cx, least.cx + JQW_EXPAND_BUTTON_ROOM);
                else
                    size.cy = std::max<int>(size.cy, least.cy + JQW_EXPAND_BUTTON_ROOM);
            }
        } else {
            // The pass above has marked the controls that did not fit with jqwHideWrap; a single
            // one is enough to call for the options button.
            BOOL wrapped = FALSE;
            for (int i = 0; i < m_pControls->GetCount(); ++i)
                if (m_pControls->GetAt(i)->GetHideFlags() & jqwHideWrap)
                    wrapped = TRUE;
            needExpand = wrapped;
        }
    }
    if (needExpand) {
        // The room is taken by widening the far border: of a length of 200, the controls get 11
        // pixels less than before, so more of them may wrap away.
        if (mode & LM_HORZDOCK)
            borders.right += JQW_EXPAND_BUTTON_ROOM;
        else
            borders.bottom += JQW_EXPAND_BUTTON_ROOM;
        DWORD work = mode;
        size = m_pControls->CalcDynamicSize(&dc, length, work, borders, rowThickness);
        if (expand && (mode & LM_COMMIT)) {
            // Uncovered only after the measuring is done, so that the button takes no place among
            // the ordinary controls. The paint manager then gets the final size with drawing
            // turned off.
            expand->SetHideFlags(expand->GetHideFlags() & ~jqwHideGeneric);
            if (manager)
                manager->DrawSpecialControl(&dc, 0, expand, this, FALSE, size);
        }
    }
    // The old font must go back before the device context is released at the end of the method.
    if (old)
        dc.SelectObject(old);
    // A pending repaint is carried out once, by the committing call; a mere query leaves the bit
    // set.
    if ((mode & LM_COMMIT) && (m_nDirty & 1)) {
        m_nDirty &= ~DWORD(1);
        Redraw();
    }
    return size;
}

// Measures a bar with its caption, and places the close and options buttons in that caption rather
// than among the controls.
CSize CJQWToolBar::CalcSize(int length, DWORD mode)
{
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetRegularFont()) : nullptr;
    CRect borders = GetBorders();
    const int h = manager ? manager->DrawCommandBarGripper(&dc, this, FALSE).cy : 18;
    // The caption is as high as the gripper, plus one pixel. A floating bar without a paint
    // manager gets 3 + 18 + 1 = 22 above its first row.
    borders.top += h + 1;
    CJQWControl* hide = m_bCloseable ? FindOrAddSpecialControl(JQW_ID_TOOLBAR_HIDE, 0x1A) : nullptr;
    CJQWControl* expand = m_bShowExpandButton && GetCommandBars()
        ? FindOrAddSpecialControl(JQW_ID_TOOLBAR_EXPAND, jqwFlagSkipFocus | jqwFlagNoUpdate | jqwFlagNoMovable)
        : nullptr;
    // Both buttons are hidden while the controls are measured, or they would take up room in the
    // rows.
    if (hide)
        hide->SetHideFlags(hide->GetHideFlags() | jqwHideGeneric);
    if (expand)
        expand->SetHideFlags(expand->GetHideFlags() | jqwHideGeneric);
    // A menu made a toolbar lays out like a menu; other bars wrap their rows to the asked length
    // (the edge being dragged), or to their last width when the mode says so.
    DWORD work = mode;
    if (m_barType == jqwBarTypePopup) {
        UpdateShortcutTexts();
        work |= LM_POPUP;
    }
    const CSize size = m_pControls->CalcDynamicSize(&dc, length, work, borders);
    // Buttons are placed from the right edge inwards. With a width of 120 and h of 18, x starts at
    // 117, the close button spans 99 to 117 and the options button 81 to 99. Without a close
    // button the options button takes the outer place.
    int x = size.cx - 3;
    if (hide) {
        hide->SetHideFlags(hide->GetHideFlags() & ~jqwHideGeneric);
        hide->SetRect(CRect(x - h, 3, x, 3 + h));
        x -= h;
    }
    if (expand) {
        if (x - h > 0 && ShowExpandButtonAlways()) {
            expand->SetHideFlags(expand->GetHideFlags() & ~jqwHideGeneric);
            expand->SetRect(CRect(x - h, 3, x, 3 + h));
        }
        expand->SetWrap(hide != nullptr || expand->IsVisible());
    }
    if (old)
        dc.SelectObject(old);
    if ((mode & LM_COMMIT) && (m_nDirty & 1)) {
        m_nDirty &= ~DWORD(1);
        Redraw();
    }
    return size;
}

BOOL CJQWToolBar::LoadToolBar(UINT id, BOOL loadIcons)
{
    m_nBarID = id;
    if (!CJQWCommandBar::LoadToolBar(id, loadIcons))
        return FALSE;
    // Taken right after loading, before the user can change anything: this is the state that
    // ResetControls goes back to.
    m_pControls->CreateOriginalControls();
    return TRUE;
}

BOOL CJQWToolBar::HasCustomizedControls() const
{
    return m_bCustomizable && m_pControls->IsChanged();
}

BOOL CJQWToolBar::ConfirmReset() const
{
    CString question;
    question.LoadString(JQW_IDS_CONFIRM_RESET);
    CString text;
    text.Format(question.GetString(), m_strTitle.GetString());
    LPCWSTR caption = AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : u"";
    const CFrameWnd* frame = GetSiteFrame();
    const HWND owner = frame ? frame->GetSafeHwnd() : nullptr;
    return ::MessageBoxW(owner, text.GetString(), caption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

void CJQWToolBar::ResetControls(BOOL ask)
{
    // Only a customizable bar of the program's own that has a resource id can be reset; for others
    // this does nothing.
    if (!m_bBuiltIn || !m_bCustomizable || m_nBarID == 0)
        return;
    if (ask && !ConfirmReset())
        return;
    if (CJQWOriginalControls* original = m_pControls->GetOriginalControls()) {
        // The extra reference keeps the snapshot alive while RemoveAll empties the collection it
        // came from.
        original->InternalAddRef();
        m_pControls->RemoveAll();
        // Clones go into the bar, so the snapshot stays unchanged for the next reset. Temporary
        // controls are skipped; the layout adds the bar's own buttons again when it needs them.
        for (int i = 0; i < original->GetCount(); ++i)
            if (!original->GetAt(i)->IsTemporary())
                m_pControls->AddClone(original->GetAt(i), -1, TRUE);
        original->InternalRelease();
    } else {
        // Without a snapshot the controls are read from the resource again, which also makes a new
        // snapshot.
        LoadToolBar(m_nBarID, FALSE);
    }
    // The site is told once the controls are back but before they are updated and laid out, so
    // that changes it makes in response are included.
    if (CWnd* site = GetSite(); site && ::IsWindow(site->GetSafeHwnd()))
        site->SendMessage(JQWM_TOOLBAR_RESET, 0, LPARAM(this));
    OnUpdateCmdUI();
    OnRecalcLayout();
}

BOOL CJQWToolBar::OnHookKeyDown(UINT key, LPARAM data)
{
    // Without a dock context the parent is treated as a dialog: Tab moves to the next tab stop,
    // Shift+Tab to the previous one, and the bar stops tracking. The key counts as handled even if
    // no other tab stop is found.
    if (key == VK_TAB && !m_pDockContext && m_hWnd && ::GetParent(m_hWnd)) {
        const BOOL previous = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (HWND next = ::GetNextDlgTabItem(::GetParent(m_hWnd), m_hWnd, previous))
            ::SetFocus(next);
        SetTrackingMode(0);
        return TRUE;
    }
    return JQWBarHookKeyDown(this, key, data);
}

void CJQWToolBar::Copy(const CJQWCommandBar* other, BOOL recursive)
{
    CJQWCommandBar::Copy(other, recursive);
    // When the source is some other kind of command bar, these three settings keep their present
    // values. The dock context is not copied here, as each toolbar makes its own on construction.
    if (const auto* toolBar = dynamic_cast<const CJQWToolBar*>(other)) {
        m_bBuiltIn = toolBar->m_bBuiltIn;
        m_bTearOff = toolBar->m_bTearOff;
        m_bCloseable = toolBar->m_bCloseable;
    }
}

CJQWCommandBar* CJQWToolBar::Clone(BOOL recursive) const
{
    auto* bar = new CJQWToolBar;
    bar->Copy(this, recursive);
    return bar;
}

// Takes the bar's strip off the top of the area the parent is sharing out, and leaves the rest for
// the windows asked after it. A hidden bar takes nothing.
LRESULT CJQWToolBar::OnSizeParent(WPARAM, LPARAM lParam)
{
    auto* params = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    if (!m_hWnd || !::IsWindowVisible(m_hWnd))
        return 0;
    DWORD mode = LM_HORZ | LM_HORZDOCK | LM_COMMIT;
    if (m_dwFlags & 0x40)
        mode |= LM_STRETCH;
    if (m_dwFlags & 0x20)
        mode |= LM_HIDEWRAP;
    // Without a deferred-position handle the parent is only asking for sizes, so the layout must
    // not be committed.
    if (!params->hDWP)
        mode &= ~LM_COMMIT;
    // This refers to the parent's own rectangle, so shrinking it below is what reports the space
    // taken.
    CRect& rest = *reinterpret_cast<CRect*>(&params->rect);
    CSize size = CalcDynamicLayout(rest.Width(), mode);
    size.cx = std::min<int>(size.cx, rest.Width());
    size.cy = std::min<int>(size.cy, rest.Height());
    // Read before the top edge moves. With 800 by 600 left and a bar 26 high, the bar goes to y 0
    // and the remaining area starts at y 26.
    const CPoint at = rest.TopLeft();
    rest.top += size.cy;
    params->sizeTotal.cy += size.cy;
    params->sizeTotal.cx = std::max<int>(params->sizeTotal.cx, size.cx);
    // Each DeferWindowPos call may return a different handle, so the parent's copy has to be
    // replaced.
    if (params->hDWP)
        params->hDWP = ::DeferWindowPos(params->hDWP, m_hWnd, nullptr, at.x, at.y, size.cx, size.cy,
            SWP_NOZORDER | SWP_NOACTIVATE);
    Redraw();
    return 0;
}

// The result answers only the FS_SYNCACTIVE question. Showing, hiding and enabling apply just to a
// floating bar whose m_bVisible is set, so a bar the user closed does not come back with its
// frame.
LRESULT CJQWToolBar::OnFloatStatus(WPARAM wParam, LPARAM)
{
    const BOOL answer = (GetStyle() & WS_SYNCACTIVATE) && (wParam & FS_SYNCACTIVE);
    if (m_barPosition != jqwBarFloating || !m_bVisible)
        return answer;
    // Floating bars come and go with their frame's activation unless the options say otherwise.
    HWND top = m_hWnd;
    // The owner's root window stands for the frame whose activation the bar follows; a bar without
    // an owner is compared with itself.
    if (HWND owner = ::GetWindow(m_hWnd, GW_OWNER))
        top = ::GetAncestor(owner, GA_ROOT);
    const bool topActive = ::GetActiveWindow() == top;
    CJQWCommandBars* bars = GetCommandBars();
    const bool sync = !bars || bars->GetCommandBarsOptions()->bSyncFloatingBars;
    if (sync && (wParam & FS_DEACTIVATE) && !topActive)
        ::ShowWindow(m_hWnd, SW_HIDE);
    if (sync && (wParam & FS_ACTIVATE) && !::IsWindowVisible(m_hWnd) && topActive) {
        // The bar stays hidden while the foreground window is minimized or not visible.
        const HWND foreground = ::GetForegroundWindow();
        if (foreground && ::IsWindowVisible(foreground) && !::IsIconic(foreground))
            ::ShowWindow(m_hWnd, SW_SHOWNA);
    }
    // These direct orders apply whatever the synchronizing option says, and come after it so that
    // they have the last word.
    if (wParam & FS_SHOW)
        ::ShowWindow(m_hWnd, SW_SHOWNA);
    if (wParam & FS_HIDE)
        ::ShowWindow(m_hWnd, SW_HIDE);
    if (wParam & FS_ENABLE)
        ::EnableWindow(m_hWnd, TRUE);
    if (wParam & FS_DISABLE)
        ::EnableWindow(m_hWnd, FALSE);
    return answer;
}

// Reports the outer 3 pixels of a floating bar as resize edges. For a window from y 100 to 200,
// rows 100 to 102 are the top edge and 197 to 199 the bottom. Top and bottom are tested first, so
// a corner counts as one of them and gives no diagonal resize.
LRESULT CJQWToolBar::OnNcHitTest(CPoint point)
{
    if (m_barPosition == jqwBarFloating && m_barType != jqwBarTypePopup) {
        CRect window;
        GetWindowRect(&window);
        if (point.y < window.top + 3)
            return HTTOP;
        if (point.y >= window.bottom - 3)
            return HTBOTTOM;
        if (point.x < window.left + 3)
            return HTLEFT;
        if (point.x >= window.right - 3)
            return HTRIGHT;
    }
    return Default();
}

void CJQWToolBar::OnLButtonDown(UINT flags, CPoint point)
{
    // Raises the floating bar above other windows without activating it.
    if (m_barPosition == jqwBarFloating)
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (m_pControls->HitTest(point)) {
        CJQWCommandBar::OnLButtonDown(flags, point);
        return;
    }
    if (JQWCommandBarServices().closePopups)
        JQWCommandBarServices().closePopups();
    // A press on an empty part of the bar starts a drag, which works in screen coordinates.
    if (m_pDockContext && (m_dwFlags & 0x1F)) {
        ClientToScreen(&point);
        m_pDockContext->StartDrag(point);
    }
}

void CJQWToolBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Only a double click beside the controls switches between docked and floating.
    if (m_pDockContext && !m_pControls->HitTest(point)) {
        m_pDockContext->ToggleDocking();
        return;
    }
    CJQWCommandBar::OnLButtonDblClk(flags, point);
}

void CJQWToolBar::OnNcLButtonDown(UINT hitTest, CPoint point)
{
    // The resize hit codes from HTLEFT to HTBOTTOMRIGHT are consecutive numbers, so one range test
    // covers them.
    if (!m_pDockContext || hitTest < HTLEFT || hitTest > HTBOTTOMRIGHT) {
        Default();
        return;
    }
    // GetParent gives the owner for a popup window, so for a floating bar this leads to the frame.
    // The frame is activated unless the bar or one of its children is in the foreground.
    HWND top = ::GetAncestor(::GetParent(m_hWnd) ? ::GetParent(m_hWnd) : m_hWnd, GA_ROOT);
    HWND foreground = ::GetForegroundWindow();
    if (top && foreground != m_hWnd && !::IsChild(m_hWnd, foreground))
        ::SetActiveWindow(top);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (JQWCommandBarServices().closePopups)
        JQWCommandBarServices().closePopups();
    m_pDockContext->StartResize(int(hitTest), point);
}

void CJQWToolBar::OnRButtonDown(UINT flags, CPoint point)
{
    // A control that handles the click itself keeps it from opening any menu of the bar.
    if (CJQWControl* control = m_pControls->HitTest(point))
        if (control->OnRButtonDown(point))
            return;
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return;
    if (bars->IsCustomizeMode()) {
        CJQWCommandBar::OnRButtonDown(flags, point);
        return;
    }
    // Tracking and selection are cleared before the menu opens, so that no button stays lit behind
    // it.
    SetTrackingMode(0);
    SetSelected(-1);
    Redraw();
    CPoint screen = point;
    ClientToScreen(&screen);
    bars->ShowToolbarsContextMenu(this, screen);
}

void CJQWToolBar::OnSetFocus(CWnd* old)
{
    Default();
    // Only the first window to lose the focus is remembered; a value already held is not
    // overwritten.
    if (!m_hwndFocus && old)
        m_hwndFocus = old->GetSafeHwnd();
    // A bar without a dock context starts tracking as soon as it gets the focus; the test of
    // m_bTracking keeps it from starting twice.
    if (!m_pDockContext && !m_bTracking)
        SetTrackingMode(1, TRUE, TRUE);
}

int CJQWToolBar::OnMouseActivate(CWnd*, UINT, UINT)
{
    // A click on a floating bar must not take the activation away from the frame.
    if (m_barPosition == jqwBarFloating || IsCustomizeMode())
        return MA_NOACTIVATE;
    return int(Default());
}

CRect CJQWToolBar::GetGripperDragArea() const
{
    // Positions beyond jqwBarRight, floating among them, have no such area, nor has a bar whose
    // drag bits are all clear.
    if (m_barPosition > jqwBarRight || !HasGripper() || !m_pDockContext || !(m_dwFlags & 0x1F) || !m_hWnd)
        return CRect();
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return CRect();
    auto* self = const_cast<CJQWToolBar*>(this);
    const CRect borders = manager->GetCommandBarBorders(self);
    const CSize gripper = manager->DrawCommandBarGripper(nullptr, self, FALSE);
    CRect area;
    GetClientRect(&area);
    if (self->IsFreeSizing())
        return CRect(3, area.top, borders.left + gripper.cx, borders.top + gripper.cy);
    // The gripper lies across the top of a bar docked left or right, and down the left end of the
    // others. With a left border of 2 and a gripper 7 wide, the area is 9 pixels wide.
    if (m_barPosition == jqwBarLeft || m_barPosition == jqwBarRight)
        area.bottom = area.top + borders.top + gripper.cy;
    else
        area.right = area.left + borders.left + gripper.cx;
    return area;
}

BOOL CJQWToolBar::OnSetCursor(CWnd*, UINT, UINT)
{
    CPoint point;
    ::GetCursorPos(&point);
    // The cursor position comes in screen coordinates, while the gripper area is in client ones.
    ScreenToClient(&point);
    if (GetGripperDragArea().PtInRect(point)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEALL));
        // TRUE ends the handling here; default processing would put the class's arrow back.
        return TRUE;
    }
    return BOOL(Default());
}
