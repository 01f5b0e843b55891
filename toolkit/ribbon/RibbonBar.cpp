/*
 * Runs a ribbon: a bar that stacks a caption row, a tab strip and a groups area, with a
 * quick-access toolbar in the caption, in the tab row or below. CalcDynamicLayout works out the
 * height and, on commit, Layout stores the rectangles that drawing, mouse handling and key tips
 * read later. The selected tab decides which group controls are visible, and a minimized ribbon
 * shows no groups. The bar holds its own references to its built-in controls and owns the frame
 * binding and the context headers.
 */
#include "toolkit/ribbon/RibbonBar.h"

#include "platform/framework/DC.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/controls/persist/PropExchange.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/ribbon/RibbonQuickAccess.h"
#include "toolkit/ribbon/RibbonTab.h"
#include "toolkit/ribbon/RibbonTheme.h"
#include "toolkit/tabs/TabPaintManager.h"

#include <algorithm>
#include <memory>

IMPLEMENT_DYNCREATE(CJQWRibbonControls, CJQWControls)
IMPLEMENT_DYNCREATE(CJQWRibbonBar, CJQWMenuBar)

BEGIN_MESSAGE_MAP(CJQWRibbonBar, CJQWMenuBar)
    ON_WM_CREATE()
    ON_WM_SYSCOLORCHANGE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_SETCURSOR()
    ON_WM_SHOWWINDOW()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(JQWM_CONTROL_NOTIFY, &CJQWRibbonBar::OnControlNotify)
    ON_COMMAND_RANGE(9608, 9610, &CJQWRibbonBar::OnQuickAccessPosition)
END_MESSAGE_MAP()

namespace {

// An empty rectangle meets nothing, and neither do rectangles that merely touch. Drawing relies on
// this to skip a caption or tab strip whose rectangle was emptied by the layout.
BOOL Meets(const CRect& a, const CRect& b)
{
    CRect meet;
    return meet.IntersectRect(&a, &b);
}

BOOL IsEnabledForTip(const CJQWControl* control)
{
    return control->GetEnabled();
}

} // namespace


CJQWRibbonBar::CControlQuickAccessButton::CControlQuickAccessButton(BOOL more)
    : m_bMore(more)
{
    m_dwFlags = jqwFlagNoUpdate | jqwFlagNoMovable;
    // A popup control opens only with a bar; the real one is made at each opening.
    CJQWPopupBar* placeholder = CJQWPopupBar::CreatePopupBar(nullptr);
    SetCommandBar(placeholder);
    // Gives up the reference from creation once the button has the bar, so the placeholder does
    // not outlive its button.
    placeholder->InternalRelease();
}

CSize CJQWRibbonBar::CControlQuickAccessButton::GetSize(CDC*)
{
    // The theme's row, not the bar's button size: a program's larger buttons keep a small arrow.
    const int height = JQWGetRibbonPaint(GetPaintManager())->GetControlRowHeight();
    // Keeps the proportion of 13 to 22: a row of 22 gives a width of 13, a row of 44 gives 26. The
    // multiplication comes first because 13 / 22 alone is 0 in integers.
    return CSize(height * 13 / 22, height);
}

void CJQWRibbonBar::CControlQuickAccessButton::Draw(CDC* dc)
{
    JQWGetRibbonPaint(GetPaintManager())->DrawQuickAccessButton(dc, this, m_bMore);
}

// ---- Construction -------------------------------------------------------------------------------

CJQWRibbonBar::CJQWRibbonBar()
{
    // Links the ribbon's look wherever the bar is, so that theme 6 is the ribbon's.
    JQWRegisterRibbonTheme();
    m_pQuickAccessControls = new CJQWRibbonQuickAccessControls;
    auto* controls = new CJQWRibbonControls;
    // The collection learns its ribbon before the bar receives it and before the built-in controls
    // go in.
    controls->SetRibbon(this);
    SetControls(controls);
    InitScrollableBar(this);
    m_pQuickAccessControls->SetParent(this);
    m_pControlQuickAccess = new CJQWRibbonBarControlQuickAccessPopup;
    m_pControlQuickAccess->SetID(JQW_ID_RIBBON_QUICKACCESS_POPUP);
    m_pControlQuickAccessMore = new CControlQuickAccessMorePopup;
    m_pControlQuickAccessMore->SetID(JQW_ID_RIBBON_QUICKACCESS_MORE);
    // Starts hidden; Layout shows this button when a quick-access command does not fit.
    m_pControlQuickAccessMore->SetHideFlags(jqwHideGeneric);
    m_pControlTab = new CJQWRibbonControlTab;
    m_pControlTab->SetID(JQW_ID_RIBBON_TAB);
    // The bar keeps its own reference on its built-in controls: they outlive a removal of all
    // controls from the collection.
    for (CJQWControl* control : { m_pControlQuickAccess, m_pControlQuickAccessMore, static_cast<CJQWControl*>(m_pControlTab) }) {
        control->InternalAddRef();
        GetControls()->InsertControl(control);
    }
    m_barType = jqwBarTypeRibbon;
    m_dwFlags = 0x440;
    m_dwStyle = 0;
    m_bCustomizable = FALSE;
    m_bHoverOpensPopups = FALSE;
    m_bAnimation = TRUE;
}

// The order matters. Tabs and quick-access commands go first, then the built-in controls leave the
// collection and lose the bar's reference. After that the collection is cut off from the ribbon,
// and the quick-access list is released last of the two because removals still consult it. The
// binding and the context headers are plain owned pointers and are deleted here.
CJQWRibbonBar::~CJQWRibbonBar()
{
    m_pControlTab->DeleteAllItems();
    m_pQuickAccessControls->RemoveAll();
    // Removing the built-in controls still asks the quick-access list about them.
    auto* own = dynamic_cast<CJQWRibbonControls*>(GetControls());
    for (CJQWControl* control : { m_pControlQuickAccess, m_pControlQuickAccessMore, static_cast<CJQWControl*>(m_pControlTab) }) {
        // A removal of all controls may already have taken this one out of the collection; the
        // bar's own reference still has to be released then.
        if (own && control->GetControls() == own)
            own->RemoveKept(control);
        control->InternalRelease();
    }
    // What stays in the collection now goes with it, kept or not.
    if (own)
        own->SetRibbon(nullptr);
    m_pQuickAccessControls->InternalRelease();
    m_pQuickAccessControls = nullptr;
    delete m_pFrameBinding;
    for (CJQWRibbonTabContextHeader* header : m_arrContextHeaders)
        delete header;
}

// Frees the frame binding and the contents while the bar object itself may live on. The pointer is
// cleared so that the destructor does not delete the binding a second time.
void CJQWRibbonBar::OnRemoved()
{
    delete m_pFrameBinding;
    m_pFrameBinding = nullptr;
    m_pQuickAccessControls->RemoveAll();
    m_pControlTab->DeleteAllItems();
    CJQWMenuBar::OnRemoved();
}

int CJQWRibbonBar::OnCreate(CREATESTRUCTW* cs)
{
    // Calls CJQWCommandBar directly and so passes over the menu bar's own creation step. The site
    // is watched after that has succeeded; -1 makes window creation fail.
    if (CJQWCommandBar::OnCreate(cs) == -1)
        return -1;
    WatchSite();
    return 0;
}

// Takes ownership of the binding. Setting the current one again must do nothing, as it would
// otherwise be deleted and then kept. Null removes the binding.
void CJQWRibbonBar::SetFrameBinding(CJQWRibbonFrameBinding* binding)
{
    if (binding == m_pFrameBinding)
        return;
    delete m_pFrameBinding;
    m_pFrameBinding = binding;
}

// The former button leaves the collection before the new one goes in. Layout and the key tips
// recognize the button by this pointer, and null leaves the ribbon without one.
void CJQWRibbonBar::SetSystemButton(CJQWControl* button)
{
    if (m_pControlSystemButton)
        GetControls()->Remove(m_pControlSystemButton);
    m_pControlSystemButton = button;
    // First in the collection: the quick-access commands follow it.
    if (button)
        GetControls()->InsertControl(button, 0);
}

CJQWControl* CJQWRibbonBar::AddQuickAccessControl(CJQWControl* control)
{
    m_pQuickAccessControls->Add(control);
    return control;
}

// Layout uses this to split one collection into two rows. The two built-in buttons belong to the
// quick-access toolbar although they are not in its list, while a control inside a ribbon group is
// not part of it. Null gives FALSE.
BOOL CJQWRibbonBar::IsQuickAccessControl(const CJQWControl* control) const
{
    if (control == m_pControlQuickAccess || control == m_pControlQuickAccessMore)
        return TRUE;
    if (!control || control->GetRibbonGroup())
        return FALSE;
    return m_pQuickAccessControls->Contains(control);
}

// ---- Sizes --------------------------------------------------------------------------------------

CJQWRibbonPaint* CJQWRibbonBar::GetRibbonPaint() const
{
    return JQWGetRibbonPaint(GetPaintManager());
}

CJQWTabPaintManager* CJQWRibbonBar::GetTabPaintManager() const
{
    return GetRibbonPaint()->GetTabPaintManager();
}

CSize CJQWRibbonBar::GetIconSize() const
{
    if (m_szIcons.cx > 0 && m_szIcons.cy > 0)
        return m_szIcons;
    return CJQWCommandBar::GetIconSize();
}

// Sizes set by the program win. Otherwise the button is a square of the theme's control height, or
// of 22 when there is no paint manager yet.
CSize CJQWRibbonBar::GetButtonSize() const
{
    if (m_szButtons.cx > 0 || m_szButtons.cy > 0)
        return m_szButtons;
    const int height = GetPaintManager() ? GetPaintManager()->GetControlHeight() : 22;
    return CSize(height, height);
}

// Hidden tabs still leave a strip of 2 pixels, so the groups do not start at the very top edge.
int CJQWRibbonBar::GetTabStripHeight() const
{
    return m_bTabsVisible ? GetRibbonPaint()->GetTabHeight() : 2;
}

// A TRUE here also guarantees a selected tab. Drawing, hot tracking and scrolling use
// GetSelectedTab() without a null check on the strength of it, so keep that condition.
BOOL CJQWRibbonBar::IsGroupsShown() const
{
    return m_bGroupsVisible && GetSelectedTab() && !m_bMinimized;
}

int CJQWRibbonBar::GetVisibleGroupsHeight() const
{
    return IsGroupsShown() ? GetGroupsHeight() : 0;
}

// A height set by the program wins. Otherwise there is room for three control rows, the group
// caption and 10 pixels: rows of 22 and a caption of 17 give 66 + 17 + 10 = 93.
int CJQWRibbonBar::GetGroupsHeight() const
{
    if (m_nGroupsHeight > 0)
        return m_nGroupsHeight;
    CJQWRibbonPaint* paint = GetRibbonPaint();
    return 3 * paint->GetControlRowHeight() + paint->GetGroupCaptionHeight() + 10;
}

// With the quick-access toolbar in the caption, the row grows to hold it. With a border of 4, a
// caption of 24, a toolbar of 26 and tabs of 24 this is max(28, 4 + max(26, 22)) = 30. It reads
// m_nQuickAccessHeight, so that value must be up to date before the call.
int CJQWRibbonBar::GetCaptionRowHeight() const
{
    if (!IsCaptionRowVisible())
        return 0;
    const int border = m_pFrameBinding ? m_pFrameBinding->GetBorderWidth() : 0;
    const int h1 = border + GetRibbonPaint()->GetCaptionHeight();
    if (m_bShowQuickAccess && !m_bShowQuickAccessBelow)
        return std::max(h1, border + std::max(m_nQuickAccessHeight, GetTabStripHeight() - 2));
    return h1;
}

// Finds the tallest visible command plus 4 pixels, and at least the button height plus 4. The
// bar's font is selected first because controls may measure their text with it, and the old font
// goes back before the device context is destroyed.
int CJQWRibbonBar::CalcQuickAccessHeight()
{
    int height = GetButtonSize().cy + 4;
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetCommandBarFont(this)) : nullptr;
    for (int i = 0; i < m_pQuickAccessControls->GetCount(); ++i) {
        CJQWControl* control = m_pQuickAccessControls->GetAt(i);
        if (control->IsVisible(jqwHideRibbonWrap))
            height = std::max<int>(height, control->GetSize(&dc).cy + 4);
    }
    if (old)
        dc.SelectObject(old);
    return height;
}

// Computes the size for a given width and moves things just for LM_COMMIT. Below the minimum
// extent, tested against both the site's height and the length, the ribbon takes no height. Tabs
// of 24 and groups of 93 without a caption row give 117; a quick-access toolbar of 26 below them
// adds 27, for 144.
CSize CJQWRibbonBar::CalcDynamicLayout(int length, DWORD mode, int)
{
    m_bControlsChanged = FALSE;
    CRect site;
    if (CWnd* window = GetSite(); window && window->GetSafeHwnd())
        window->GetWindowRect(&site);
    const BOOL shown = site.Height() >= m_nMinVisibleWidth && length >= m_nMinVisibleWidth;
    // The frame is asked for a new layout just when the visibility flips. Posting on each call
    // would make one layout request the next without end.
    if (shown != m_bRibbonBarVisible) {
        m_bRibbonBarVisible = shown;
        if (m_pFrameBinding)
            m_pFrameBinding->PostRecalcFrameLayout();
    }
    if (!shown)
        return CSize(length, 0);
    // Comes before the sum below, since GetCaptionRowHeight uses this value.
    m_nQuickAccessHeight = CalcQuickAccessHeight();
    int height = GetTabStripHeight() + GetVisibleGroupsHeight() + GetCaptionRowHeight();
    if (m_bShowQuickAccessBelow)
        height += m_nQuickAccessHeight + 1;
    if (!IsGroupsShown() && !m_bShowQuickAccessBelow)
        height += 2;
    if (mode & LM_COMMIT)
        Layout(length, height);
    // Set while the layout ran, so the commands' states are brought up to date now. The flag is
    // cleared again afterwards because that update may set it once more.
    if (m_bControlsChanged) {
        if (m_hWnd)
            OnUpdateCmdUI();
        m_bControlsChanged = FALSE;
    }
    // RefreshMdiButtons sets this bit when the frame's title has changed. A mere size query leaves
    // it set, so the redraw waits for a layout that is committed.
    if ((m_nDirty & 0x100) && (mode & LM_COMMIT)) {
        m_nDirty &= ~0x100u;
        Redraw();
    }
    return CSize(length, height);
}

// Without a site window no frame will call back for a layout, so the bar lays itself out in its
// own client area. Nothing happens before the window exists or while quick-access layout is
// suppressed.
void CJQWRibbonBar::OnRecalcLayout()
{
    if (!m_hWnd || m_bSuppressQuickAccessLayout)
        return;
    CRect client;
    GetClientRect(&client);
    if (CWnd* site = GetSite(); site && site->GetSafeHwnd())
        CJQWMenuBar::OnRecalcLayout();
    else
        Layout(client.Width(), client.Height());
    Redraw();
}

int CJQWRibbonBar::GetQuickAccessRight() const
{
    return m_rcCaption.IsRectEmpty() ? m_nLayoutWidth : m_rcCaption.right;
}

// Places everything for one width. The running x passes from the system button to the left-aligned
// controls and, if the quick-access toolbar shares the tab row, through its commands.
// Right-aligned controls then eat in from the other end, and the tab strip gets what is left
// between the two. Groups, caption and context headers follow, because they need the tab and
// quick-access positions.
void CJQWRibbonBar::Layout(int width, int height)
{
    m_nLayoutWidth = width;
    m_nLayoutHeight = height;
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetCommandBarFont(this)) : nullptr;

    const int tabHeight = GetTabStripHeight();
    CRect tabRow(2, 0, width - 2, tabHeight);
    CRect groups(0, tabHeight, width, tabHeight + GetVisibleGroupsHeight());
    int y0 = 4;
    const int captionHeight = GetCaptionRowHeight();
    if (IsCaptionRowVisible()) {
        const int border = m_pFrameBinding ? m_pFrameBinding->GetBorderWidth() : 0;
        y0 = border;
        // The caption reaches over the frame's borders on both sides: a width of 800 and a border
        // of 4 give -4 to 804. The caption text stays within the client width.
        m_rcCaption.SetRect(-border, 0, width + border, captionHeight);
        tabRow.OffsetRect(0, captionHeight);
        groups.OffsetRect(0, captionHeight);
        m_rcCaptionText.SetRect(0, 0, width, m_rcCaption.bottom);
        m_rcHeader = m_rcCaptionText;
        // Without a frame binding there is no window title to show, so the text rectangle is
        // emptied, while the header area stays for context headers.
        if (!m_pFrameBinding)
            m_rcCaptionText.SetRectEmpty();
    } else {
        m_rcCaption.SetRectEmpty();
        m_rcCaptionText.SetRectEmpty();
        m_rcHeader.SetRectEmpty();
    }
    const BOOL captionRow = IsCaptionRowVisible();

    std::vector<CJQWControl*> quickAccess, tabRowControls;
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        if (IsQuickAccessControl(control)) {
            quickAccess.push_back(control);
            continue;
        }
        // Leaves out what is placed elsewhere: group members, the system button, the tab control
        // and the scroll buttons. The two flags given to IsVisible are set and cleared by the
        // layout itself, so the last pass must not decide who takes part in this one.
        if (control->GetRibbonGroup() || (control->GetID() >= 0xF020 && control->GetID() <= 0xF120)
            || control == m_pControlSystemButton || control == m_pControlTab
            || control == m_pControlScrollGroupsLeft || control == m_pControlScrollGroupsRight
            || !control->IsVisible(jqwHideRibbonWrap | jqwHideRibbonTabsHidden))
            continue;
        tabRowControls.push_back(control);
    }

    // In the caption the toolbar starts at its own height plus the tab height, which leaves room
    // for the large system button. With 26 and 24 it starts at 50, and the button below is 47
    // wide.
    if (m_bShowQuickAccess && m_bShowQuickAccessBelow)
        m_rcQuickAccess.SetRect(0, groups.bottom, width, groups.bottom + m_nQuickAccessHeight);
    else
        m_rcQuickAccess.SetRect(m_nQuickAccessHeight + tabHeight, y0 - 2, GetQuickAccessRight(), y0 + m_nQuickAccessHeight - 3);

    int x = 2;
    if (CJQWControl* system = m_pControlSystemButton) {
        // With neither a caption row nor tabs there is no row left to hold the button, so it is
        // hidden; the flag is cleared again as soon as one of them returns.
        if (!captionRow && !m_bTabsVisible) {
            system->SetHideFlags(system->GetHideFlags() | jqwHideRibbonWrap);
        } else {
            system->SetHideFlags(system->GetHideFlags() & ~jqwHideRibbonWrap);
            CRect r;
            if (!captionRow) {
                const CSize size = system->GetSize(&dc);
                r = CRect(CPoint(0, tabRow.top + (tabRow.Height() - size.cy) / 2), size);
            } else if (m_bTabsVisible) {
                // The button spans the caption and the tab strip: 26 + 24 - 3 gives 47 wide and 46
                // high.
                const int extent = m_nQuickAccessHeight + tabHeight - 3;
                r = CRect(0, m_rcCaption.top + y0 - 1, extent, m_rcCaption.top + y0 - 1 + extent - 1);
            } else {
                const CSize size = system->GetSize(&dc);
                r = CRect(CPoint(0, (captionHeight - size.cy) / 2), size);
                // Without tabs the button keeps its own size, so the toolbar moves to 15 pixels
                // after it.
                m_rcQuickAccess.left = size.cx + 15;
            }
            system->SetRect(r);
            system->SetWrap(TRUE);
            x = r.right;
        }
    }

    // A tab-row control hides with the tabs; what a narrow row wrapped last time shows again.
    auto showInTabRow = [&](CJQWControl* control) {
        // Both flags are worked out anew at each layout. A control that disappeared with the tabs
        // therefore comes back with them.
        DWORD hide = control->GetHideFlags() & ~jqwHideRibbonTabsHidden;
        if (!m_bTabsVisible)
            hide |= jqwHideRibbonTabsHidden;
        control->SetHideFlags(hide & ~jqwHideRibbonWrap);
        return control->IsVisible();
    };
    for (CJQWControl* control : tabRowControls) {
        if (control->GetFlags() & jqwFlagRightAlign)
            continue;
        if (!showInTabRow(control))
            continue;
        const CSize size = control->GetSize(&dc);
        if (control->GetBeginGroup())
            x += 6;
        control->SetRect(CRect(CPoint(x, tabRow.top + (tabRow.Height() - size.cy) / 2), size));
        x += size.cx;
        control->SetWrap(FALSE);
        control->SetRowRect(tabRow);
    }

    const BOOL inTabRow = m_bShowQuickAccess && !m_bShowQuickAccessBelow && !captionRow;
    // Remembered because the loop below reuses x. A toolbar in the caption or below the groups
    // must not push the tabs to the right, so x is restored from here afterwards.
    int saved = x;
    if (inTabRow) {
        m_rcQuickAccess.SetRect(x + 5, tabRow.top, x + 5, tabRow.bottom);
        x = m_rcQuickAccess.left;
    } else {
        x = m_rcQuickAccess.left + (m_bShowQuickAccessBelow ? 2 : 0);
    }
    // The right end for commands, leaving room at the edge. With a caption row of 30 and a width
    // of 800 the last form gives 710. In the tab row there is no caption row, its height is 0, and
    // the limit is the full width.
    int limit = m_bShowQuickAccessBelow ? width - 15 : IsCompositionFrame() ? width - 115 : width - 3 * captionHeight;
    if (inTabRow)
        limit = width - 3 * captionHeight;

    // Hidden at the start of each pass and shown again by the first command that does not fit, so
    // a widened bar loses the button by itself.
    m_pControlQuickAccessMore->SetHideFlags(m_pControlQuickAccessMore->GetHideFlags() | jqwHideGeneric);
    BOOL overflow = FALSE;
    int placed = 0;
    for (CJQWControl* control : quickAccess) {
        const BOOL isMore = control == m_pControlQuickAccessMore;
        const BOOL isMenu = control == m_pControlQuickAccess;
        DWORD hide = control->GetHideFlags() & ~jqwHideRibbonWrap;
        // After the first overflow the later commands wrap too, even those narrow enough to fit,
        // so the visible ones remain an unbroken run from the start.
        if (!m_bShowQuickAccess || (overflow && !isMore) || (!captionRow && !m_bTabsVisible))
            hide |= jqwHideRibbonWrap;
        control->SetHideFlags(hide);
        if (isMenu && placed > 0 && !inTabRow && !m_bShowQuickAccessBelow)
            x += 12;
        if (!control->IsVisible())
            continue;
        const CSize size = control->GetSize(&dc);
        int top = m_rcQuickAccess.top + (m_rcQuickAccess.Height() - size.cy + 1) / 2;
        const BOOL command = !isMore && !isMenu;
        if (command && captionRow && !m_bShowQuickAccessBelow)
            top += 2;
        // With a limit of 710, a command 22 wide at x = 700 would end at 722 and wraps. This also
        // turns on the button that leads to the hidden commands.
        if (command && x + size.cx > limit) {
            overflow = TRUE;
            control->SetHideFlags(control->GetHideFlags() | jqwHideRibbonWrap);
            m_pControlQuickAccessMore->SetHideFlags(m_pControlQuickAccessMore->GetHideFlags() & ~jqwHideGeneric);
            continue;
        }
        if (isMenu && overflow) {
            control->SetHideFlags(control->GetHideFlags() | jqwHideRibbonWrap);
            continue;
        }
        control->SetRect(CRect(CPoint(x, top), size));
        // Outside the tab row the two built-in buttons do not advance x, so the toolbar's right
        // edge falls after its last command. LayoutContextHeaders adds the menu button's width
        // itself for that reason.
        if (command) {
            x += size.cx;
            ++placed;
        } else if (inTabRow) {
            x += size.cx;
        }
        control->SetRowRect(m_rcQuickAccess);
        control->SetWrap(FALSE);
    }
    if (!m_bShowQuickAccessBelow)
        m_rcQuickAccess.right = x;
    if (!inTabRow)
        x = saved;

    int right = width;
    // Walks backwards from the right edge, so the last right-aligned control in the collection
    // ends up outermost and the order on screen matches the collection.
    for (auto it = tabRowControls.rbegin(); it != tabRowControls.rend(); ++it) {
        CJQWControl* control = *it;
        if (!(control->GetFlags() & jqwFlagRightAlign))
            continue;
        if (!showInTabRow(control))
            continue;
        const CSize size = control->GetSize(&dc);
        control->SetRect(CRect(CPoint(right - size.cx, tabRow.top + (tabRow.Height() - size.cy) / 2), size));
        right -= size.cx;
        control->SetWrap(TRUE);
        control->SetBeginGroup(FALSE);
        control->SetRowRect(tabRow);
    }

    if (!m_bTabsVisible)
        tabRow.bottom = tabRow.top;
    // With less than 6 pixels between the two sides the strip gets an empty rectangle, and
    // DrawCommandBar then skips it. Hidden tabs have the same effect through a height of zero.
    m_rcTabControl = right < x + 6 ? CRect() : CRect(x, tabRow.top, right, tabRow.bottom);
    if (m_pControlTab) {
        DWORD hide = m_pControlTab->GetHideFlags() & ~jqwHideGeneric;
        if (!m_bTabsVisible)
            hide |= jqwHideGeneric;
        m_pControlTab->SetHideFlags(hide);
        m_pControlTab->SetRect(m_rcTabControl);
        GetTabPaintManager()->RepositionTabManager(m_pControlTab, &dc, m_rcTabControl);
    }

    m_rcGroups = groups;
    // Groups are laid out for the selected tab. Without visible groups there is nothing to scroll,
    // so both scroll buttons go away.
    if (CJQWRibbonTab* tab = GetSelectedTab(); tab && IsGroupsShown())
        tab->GetGroups()->Layout(&dc, groups, CRect(4, 3, 6, 3));
    else
        ShowScrollButtons(FALSE, FALSE);

    LayoutCaption(&dc);
    // Comes after the tabs were positioned, because a context header takes its left and right
    // edges from its tabs.
    if (captionRow)
        LayoutContextHeaders();
    if (old)
        dc.SelectObject(old);
}

// ---- Context headers ----------------------------------------------------------------------------

void CJQWRibbonBar::LayoutContextHeaders()
{
    // The headers are rebuilt from nothing on each pass. The bar owns them, and the tabs hold
    // plain pointers to them, which the loop below clears before it assigns new ones.
    for (CJQWRibbonTabContextHeader* header : m_arrContextHeaders)
        delete header;
    m_arrContextHeaders.clear();
    if (!IsCaptionRowVisible() || !m_pControlTab || m_pControlTab->GetItemCount() == 0)
        return;
    // Headers must start to the right of the toolbar and its menu button. With the toolbar ending
    // at 200 and a menu button 13 wide the area starts at 215, and without a visible button at
    // 212.
    if (m_bShowQuickAccess && !m_bShowQuickAccessBelow && !m_pFrameBinding) {
        const BOOL menu = m_pControlQuickAccess && m_pControlQuickAccess->IsVisible();
        m_rcHeader.left = m_rcQuickAccess.right + (menu ? m_pControlQuickAccess->GetRect().Width() + 2 : 12);
    }
    CJQWRibbonTabContextHeader* current = nullptr;
    for (int i = 0; i < m_pControlTab->GetItemCount(); ++i) {
        CJQWRibbonTab* tab = m_pControlTab->GetRibbonTab(i);
        tab->SetContextHeader(nullptr);
        if (!tab->IsVisible())
            continue;
        // A tab without a context colour or caption ends the current run, so equal tabs on both
        // sides of it get separate headers. A hidden tab, skipped above, does not end a run.
        if (tab->GetContextColor() == 0 || tab->GetContextCaption().IsEmpty()) {
            current = nullptr;
            continue;
        }
        // Neighbouring tabs with the same colour and caption share one header, which grows to the
        // right edge of the latest one.
        if (current && current->m_color == tab->GetContextColor() && current->m_strCaption == tab->GetContextCaption()) {
            current->m_rcRect.right = tab->GetRect().right;
            current->m_pLastTab = tab;
            tab->SetContextHeader(current);
            continue;
        }
        current = new CJQWRibbonTabContextHeader;
        current->m_pFirstTab = current->m_pLastTab = tab;
        current->m_strCaption = tab->GetContextCaption();
        current->m_color = tab->GetContextColor();
        current->m_rcRect.SetRect(tab->GetRect().left, m_rcCaption.top + 4, tab->GetRect().right, m_rcCaption.bottom);
        tab->SetContextHeader(current);
        m_arrContextHeaders.push_back(current);
    }
    if (m_arrContextHeaders.empty())
        return;
    // The tabs lose their pointers before the headers are deleted, so none is left pointing at
    // freed memory.
    auto dropAll = [this] {
        for (int i = 0; i < m_pControlTab->GetItemCount(); ++i)
            m_pControlTab->GetRibbonTab(i)->SetContextHeader(nullptr);
        for (CJQWRibbonTabContextHeader* header : m_arrContextHeaders)
            delete header;
        m_arrContextHeaders.clear();
    };
    if (!FitContextHeaders(m_rcHeader.left, m_rcHeader.right)) {
        dropAll();
        return;
    }
    if (m_rcCaptionText.IsRectEmpty())
        return;
    const CRect span(m_arrContextHeaders.front()->m_rcRect.left, m_rcCaption.top + 6, m_arrContextHeaders.back()->m_rcRect.right, m_rcCaption.bottom);
    if (!Meets(span, m_rcCaptionText))
        return;
    // The headers overlap the title, so the title moves to the side away from their centre. If it
    // does not fit there the headers are squeezed, and if that fails too they are dropped and the
    // title stays. With a title 300 wide at 350 to 650, headers from 250 to 400 and a right edge
    // of 800, there are 400 pixels free and the title goes to 400 to 700.
    const int w = m_rcCaptionText.Width();
    if (span.CenterPoint().x < m_rcCaptionText.CenterPoint().x) {
        if (m_rcHeader.right - span.right >= w) {
            m_rcCaptionText.left = span.right;
            m_rcCaptionText.right = span.right + w;
        } else if (FitContextHeaders(m_rcHeader.left, m_rcHeader.right - w)) {
            m_rcCaptionText.left = m_rcHeader.right - w;
            m_rcCaptionText.right = m_rcHeader.right;
        } else {
            dropAll();
        }
    } else {
        if (span.left - m_rcHeader.left >= w) {
            m_rcCaptionText.right = span.left;
            m_rcCaptionText.left = span.left - w;
        } else if (FitContextHeaders(m_rcHeader.left + w, m_rcHeader.right)) {
            m_rcCaptionText.left = m_rcHeader.left;
            m_rcCaptionText.right = m_rcHeader.left + w;
        } else {
            dropAll();
        }
    }
}

// Pushes headers right from the left bound, then left from the right bound, stopping each pass at
// the first header that already fits. This needs them sorted from left to right. Moved headers are
// at least 40 wide: one at 80 to 110 with a left bound of 100 becomes 100 to 140. If the right
// bound is 120, the second pass moves it to 80 to 120, past what the first pass claimed, and the
// result is FALSE.
BOOL CJQWRibbonBar::FitContextHeaders(int left, int right)
{
    for (CJQWRibbonTabContextHeader* header : m_arrContextHeaders) {
        CRect& r = header->m_rcRect;
        if (r.left >= left)
            break;
        const int width = std::max<int>(r.Width(), 40);
        r.left = left;
        r.right = left + width;
        left = r.right;
    }
    for (auto it = m_arrContextHeaders.rbegin(); it != m_arrContextHeaders.rend(); ++it) {
        CRect& r = (*it)->m_rcRect;
        if (r.right <= right)
            break;
        const int width = std::max<int>(r.Width(), 40);
        r.right = right;
        r.left = right - width;
        right = r.left;
        if (right < left)
            return FALSE;
    }
    return TRUE;
}

CJQWRibbonTabContextHeader* CJQWRibbonBar::HitTestContextHeader(CPoint point) const
{
    for (CJQWRibbonTabContextHeader* header : m_arrContextHeaders)
        if (header->m_rcRect.PtInRect(point))
            return header;
    return nullptr;
}

// ---- Tabs, minimizing, groups -------------------------------------------------------------------

CJQWRibbonTab* CJQWRibbonBar::InsertTab(int index, const CString& caption, int id)
{
    auto* tab = new CJQWRibbonTab;
    tab->SetRibbonBar(this);
    tab->SetDisplayBar(this);
    tab->SetCaption(caption);
    tab->SetTag(DWORD_PTR(id));
    m_pControlTab->AddItem(index, tab);
    // The first tab added becomes the selected one. A minimized ribbon is left without a
    // selection, since that is its closed state.
    if (!m_bMinimized && !GetSelectedTab())
        m_pControlTab->SetSelectedItem(tab);
    return tab;
}

CJQWRibbonTab* CJQWRibbonBar::GetSelectedTab() const
{
    return m_pControlTab ? static_cast<CJQWRibbonTab*>(m_pControlTab->GetSelectedItem()) : nullptr;
}

int CJQWRibbonBar::GetTabCount() const
{
    return m_pControlTab ? m_pControlTab->GetItemCount() : 0;
}

// An index out of range gives null, which is why SelectTab can ignore a bad index without a check
// of its own.
CJQWRibbonTab* CJQWRibbonBar::GetTab(int index) const
{
    return m_pControlTab && index >= 0 && index < GetTabCount() ? m_pControlTab->GetRibbonTab(index) : nullptr;
}

CJQWRibbonGroup* CJQWRibbonBar::FindGroup(int id) const
{
    for (int i = 0; i < GetTabCount(); ++i) {
        CJQWRibbonGroups* groups = GetTab(i)->GetGroups();
        for (int j = 0; j < groups->GetCount(); ++j)
            if (groups->GetAt(j)->GetID() == id)
                return groups->GetAt(j);
    }
    return nullptr;
}

void CJQWRibbonBar::SelectTab(int index)
{
    if (CJQWRibbonTab* tab = GetTab(index))
        m_pControlTab->SetSelectedItem(tab);
}

int CJQWRibbonBar::NotifyTabChanging(CJQWRibbonTab* tab)
{
    JQW_RIBBON_TAB_NOTIFY record;
    record.pTab = tab;
    return int(m_pControlTab->NotifySiteEx(UINT(JQW_RIBBON_TCN_SELCHANGING), &record));
}

int CJQWRibbonBar::NotifyTabChanged(CJQWRibbonTab* tab)
{
    JQW_RIBBON_TAB_NOTIFY record;
    record.pTab = tab;
    return int(m_pControlTab->NotifySiteEx(UINT(JQW_RIBBON_TCN_SELCHANGE), &record));
}

// Hides the group controls that do not belong to the given tab by a flag of their own, leaving
// other reasons for hiding untouched. While minimized the comparison is against no tab, so
// controls on a tab's groups are hidden whichever tab is passed. Controls outside groups stay
// shown, and scrolling starts again at 0.
void CJQWRibbonBar::UpdateGroupControlsVisibility(CJQWRibbonTab* tab)
{
    m_nGroupsScrollPos = 0;
    for (int i = GetControlCount() - 1; i >= 0; --i) {
        CJQWControl* control = GetControl(i);
        CJQWRibbonGroup* group = control->GetRibbonGroup();
        const BOOL shown = !group || (group->GetTab() == (m_bMinimized ? nullptr : tab) && group->IsVisibleFlag());
        control->SetHideFlags(shown ? control->GetHideFlags() & ~jqwHideRibbonTab : control->GetHideFlags() | jqwHideRibbonTab);
    }
}

void CJQWRibbonBar::SetMinimized(BOOL minimized)
{
    if (minimized == m_bMinimized)
        return;
    // Set before the selection changes, because UpdateGroupControlsVisibility reads it.
    m_bMinimized = minimized;
    GetMouseManager()->ClosePopups();
    if (!minimized) {
        if (!GetSelectedTab())
            m_pControlTab->SetSelectedItem(m_pControlTab->FindNextVisibleItem(-1, 1));
        else
            UpdateGroupControlsVisibility(GetSelectedTab());
    } else {
        // The qualified call goes to the base class and passes over any override in the ribbon's
        // tab control. The controls' visibility is therefore updated by hand on the next line.
        m_pControlTab->CJQWTabManager::SetSelectedItem(nullptr);
        UpdateGroupControlsVisibility(nullptr);
    }
    OnRecalcLayout();
}

// The toolbar may have moved into or out of the caption row, so the frame is told to repaint its
// non-client area after the new layout.
void CJQWRibbonBar::SetQuickAccessBelow(BOOL below)
{
    m_bShowQuickAccessBelow = below;
    OnRecalcLayout();
    if (m_pFrameBinding && m_pFrameBinding->GetFrame())
        ::SendMessageW(m_pFrameBinding->GetFrame(), WM_NCPAINT, 0, 0);
}

// Compares the state before and after the base call, so the frame is refreshed just when the
// visibility really changed.
void CJQWRibbonBar::SetVisible(BOOL visible)
{
    const BOOL was = IsVisible();
    CJQWMenuBar::SetVisible(visible);
    if (m_pFrameBinding && was != IsVisible())
        m_pFrameBinding->RefreshFrame();
}

void CJQWRibbonBar::RefreshMdiButtons()
{
    CJQWMenuBar::RefreshMdiButtons();
    if (!m_pFrameBinding || !m_pFrameBinding->GetFrame())
        return;
    const int length = ::GetWindowTextLengthW(m_pFrameBinding->GetFrame());
    // One element more than the length, for the terminator that GetWindowTextW writes.
    std::u16string text(std::size_t(length) + 1, u'\0');
    ::GetWindowTextW(m_pFrameBinding->GetFrame(), text.data(), length + 1);
    const CString title(text.c_str());
    // A changed title is cached and marked as dirty; CalcDynamicLayout redraws at the next
    // committed layout. An unchanged title costs no redraw.
    if (title != m_strCaptionTextCache) {
        m_strCaptionTextCache = title;
        m_nDirty |= 0x100;
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

void CJQWRibbonBar::DrawCommandBar(CDC* dc, CRect clip)
{
    // Paints from back to front: background, caption, groups panel, tab strip, groups, and then
    // the controls that lie outside groups. Parts that do not meet the clip rectangle are skipped,
    // so the rectangles from the last layout must be current.
    if (!dc)
        return;
    CJQWRibbonPaint* paint = GetRibbonPaint();
    dc->SetBkMode(TRANSPARENT);
    paint->FillRibbonBar(dc, this);
    if (Meets(clip, m_rcCaption)) {
        if (m_pFrameBinding)
            paint->DrawRibbonFrameCaption(dc, this, m_pFrameBinding->IsActive());
        else if (m_bShowCaptionAlways)
            paint->DrawCaptionRow(dc, this);
    }
    CJQWRibbonTab* selected = GetSelectedTab();
    if (IsGroupsShown())
        paint->FillGroups(dc, selected, m_rcGroups);
    if (m_pControlTab && !m_rcTabControl.IsRectEmpty()) {
        CJQWTabPaintManager* tabs = GetTabPaintManager();
        tabs->m_bDrawTextHidePrefix = !IsKeyboardCuesVisible();
        if (Meets(clip, m_rcTabControl))
            tabs->DrawTabStrip(m_pControlTab, dc, m_rcTabControl);
    }
    if (IsGroupsShown()) {
        CJQWRibbonGroups* groups = selected->GetGroups();
        for (int i = 0; i < groups->GetCount(); ++i) {
            CJQWRibbonGroup* group = groups->GetAt(i);
            if (group->IsVisible() && Meets(clip, group->GetRect()))
                group->Draw(dc, clip);
        }
    }
    CJQWPaintManager* manager = GetPaintManager();
    BOOL first = TRUE;
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        // Controls of a group are left to the group's own Draw above; drawing them here as well
        // would paint them twice.
        if (!control->IsVisible() || control->GetRibbonGroup())
            continue;
        if (control->GetBeginGroup() && !first && manager)
            manager->DrawCommandBarSeparator(dc, this, control, TRUE);
        // Cleared before the clip test, so whether a later control gets its separator depends on
        // its place in the row and not on which part is being repainted.
        first = FALSE;
        if (!Meets(clip, control->GetRect()))
            continue;
        CFont* old = manager ? dc->SelectObject(manager->GetCommandBarFont(this, control->IsDefaultItem())) : nullptr;
        control->Draw(dc);
        if (old)
            dc->SelectObject(old);
    }
    if (IsCustomizeMode())
        if (CJQWCommandBars* bars = GetCommandBars())
            if (CJQWControl* chosen = bars->GetCustomizeControl(); chosen && chosen->GetParent() == this && chosen->IsVisible()) {
                // Two outlines, one inside the other, make a black frame 2 pixels wide around the
                // control chosen in customize mode.
                CRect r = chosen->GetRect();
                dc->Draw3dRect(&r, 0, 0);
                r.DeflateRect(1, 1);
                dc->Draw3dRect(&r, 0, 0);
            }
    if (IsCustomizeMode())
        DrawDropMarker(dc);
}

// ---- Mouse --------------------------------------------------------------------------------------

void CJQWRibbonBar::HighlightGroup(CJQWRibbonGroup* group)
{
    // Repaints the old group and then the new one, and does nothing while the pointer stays in the
    // same group. Leave tracking is requested for a new group, because OnMouseLeave is what
    // removes the highlight when the pointer goes straight out of the window.
    if (group == m_pHighlightedGroup)
        return;
    if (m_pHighlightedGroup && m_hWnd) {
        const CRect r = m_pHighlightedGroup->GetRect();
        Redraw(&r);
    }
    m_pHighlightedGroup = group;
    if (group && m_hWnd) {
        const CRect r = group->GetRect();
        Redraw(&r);
        GetMouseManager()->TrackMouseLeave(m_hWnd);
    }
}

void CJQWRibbonBar::OnMouseMove(UINT flags, CPoint point)
{
    CWnd* top = GetTopLevelParent();
    // Tabs and groups react to the pointer just while nothing is tracked, no popup is open and the
    // ribbon's top-level window is in front. The base class gets the move in either case.
    const BOOL free = GetMouseManager()->GetTrackArray().empty() && top && ::GetForegroundWindow() == top->GetSafeHwnd()
        && !GetMouseManager()->IsTrackingOtherBar(this) && m_nPopuped == -1;
    CJQWRibbonGroup* hot = nullptr;
    if (free && GetRibbonPaint()->IsHotGroups() && IsGroupsShown())
        hot = GetSelectedTab()->GetGroups()->HitTest(point);
    HighlightGroup(hot);
    if (free && m_pControlTab)
        m_pControlTab->CJQWTabManager::OnMouseMove(m_hWnd, point);
    CJQWMenuBar::OnMouseMove(flags, point);
}

void CJQWRibbonBar::OnMouseLeave()
{
    // A point far outside the strip makes the tab control drop its hot tab.
    if (m_pControlTab)
        m_pControlTab->CJQWTabManager::OnMouseMove(m_hWnd, CPoint(-30000, -30000));
    HighlightGroup(nullptr);
    CJQWMenuBar::OnMouseLeave();
}

// Clears the hot tab and group first, so keyboard tracking does not start with a leftover mouse
// highlight beside its own selection.
BOOL CJQWRibbonBar::SetTrackingMode(int mode, BOOL selectFirst, BOOL keyboard)
{
    if (m_pControlTab && m_hWnd)
        m_pControlTab->CJQWTabManager::OnMouseMove(m_hWnd, CPoint(-30000, -30000));
    HighlightGroup(nullptr);
    return CJQWMenuBar::SetTrackingMode(mode, selectFirst, keyboard);
}

// Offers the click in turn to the caption, the context headers, the tab strip and the base class,
// and the first to take it ends the search. A click on a context header selects the first tab of
// its run.
void CJQWRibbonBar::OnLButtonDown(UINT flags, CPoint point)
{
    if (OnCaptionLButtonDown(point))
        return;
    if (CJQWRibbonTabContextHeader* header = HitTestContextHeader(point)) {
        m_pControlTab->SetSelectedItem(header->m_pFirstTab);
        return;
    }
    if (m_pControlTab && m_rcTabControl.PtInRect(point)) {
        GetMouseManager()->ClosePopups();
        if (m_pControlTab->OnLButtonDown(m_hWnd, point))
            return;
    }
    CJQWMenuBar::OnLButtonDown(flags, point);
}

void CJQWRibbonBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (OnCaptionLButtonDblClk(point))
        return;
    if (m_pControlTab && m_bAllowMinimize && m_rcTabControl.PtInRect(point)) {
        CJQWTabManagerItem* item = m_pControlTab->HitTest(point);
        // The first click of a double click on a minimized ribbon selected the tab and opened its
        // popup; the second one finds it selected.
        if (item && (item == m_pControlTab->GetSelectedItem() || m_bMinimized)) {
            SetMinimized(!m_bMinimized);
            // Restoring without a selection picks the first visible tab. A double click on the
            // third tab would then open the wrong one, so the clicked tab is selected afterwards.
            if (!m_bMinimized && item != GetSelectedTab())
                m_pControlTab->SetSelectedItem(item);
            return;
        }
    }
    CJQWMenuBar::OnLButtonDblClk(flags, point);
}

void CJQWRibbonBar::OnRButtonDown(UINT flags, CPoint point)
{
    if (!GetCommandBars())
        return;
    if (IsCustomizeMode()) {
        CJQWMenuBar::OnRButtonDown(flags, point);
        return;
    }
    // Ends tracking and the selection before the menu opens. The control under the pointer may
    // handle the button itself; an empty spot in the caption row shows no menu here.
    StopTracking();
    SetSelected(-1);
    CJQWControl* control = GetControls()->HitTest(point);
    if (control && control->OnRButtonDown(point))
        return;
    if (!control && m_rcCaption.PtInRect(point))
        return;
    // In a group only its caption strip stands for the group.
    if (!control)
        if (CJQWRibbonTab* tab = GetSelectedTab(); tab && IsGroupsShown())
            if (CJQWRibbonGroup* group = tab->GetGroups()->HitTest(point))
                if (point.y >= group->GetRect().bottom - GetRibbonPaint()->GetGroupCaptionHeight())
                    control = group->GetControlGroupPopup();
    // Without a control the toolbars' menu shows while the quick-access toolbar is hidden.
    ShowContextMenuAt(point, control);
}

BOOL CJQWRibbonBar::OnHookKeyDown(UINT key, LPARAM data)
{
    // The context-menu key and Shift+F10 go on to the window, which asks for the context menu.
    if (key == VK_APPS || (key == VK_F10 && ::GetKeyState(VK_SHIFT) < 0))
        return 2;
    return CJQWMenuBar::OnHookKeyDown(key, data);
}

int CJQWRibbonBar::OnSiteMessage(HWND window, UINT message, WPARAM* wParam, LPARAM* lParam, LRESULT* result)
{
    if (message != WM_CONTEXTMENU || !IsTrackingMode())
        return CJQWMenuBar::OnSiteMessage(window, message, wParam, lParam, result);
    // While the ribbon tracks, the keyboard's request is for its selected control; others are
    // swallowed.
    *result = 0;
    // A position of -1 marks a request from the keyboard, which has no pointer position, so the
    // menu opens at the top left corner of the selected control.
    if (*lParam == LPARAM(-1))
        if (CJQWControl* control = GetControl(GetSelected()))
            ShowContextMenuAt(control->GetRect().TopLeft(), control);
    return 1;
}

// Turns the wheel into a change of tab, but just while the ribbon is tracking and no popup bar is
// open, so an open popup does not lose its wheel input to the tabs.
int CJQWRibbonBar::OnHookMouseWheel(WPARAM wParam, LPARAM)
{
    if (!IsTrackingMode() || !m_pControlTab)
        return 0;
    for (CJQWCommandBar* bar : GetMouseManager()->GetTrackArray())
        if (bar->IsPopupBar())
            return 0;
    // The high word is unsigned, and the cast restores its sign: 0xFF88 becomes -120, which moves
    // to the tab on the right.
    const short delta = short(HIWORD(wParam));
    m_pControlTab->OnKeyNavigate(m_hWnd, delta < 0 ? VK_RIGHT : VK_LEFT);
    return 1;
}

BOOL CJQWRibbonBar::SelectNextTab(BOOL next)
{
    if (!m_pControlTab || !m_hWnd)
        return FALSE;
    m_pControlTab->OnKeyNavigate(m_hWnd, next ? VK_RIGHT : VK_LEFT);
    return TRUE;
}

// The theme's metrics are refreshed before the tabs are repositioned, as the strip measures with
// them.
void CJQWRibbonBar::OnSysColorChange()
{
    Default();
    if (CJQWPaintManager* manager = GetPaintManager())
        manager->RefreshMetrics();
    if (m_pControlTab)
        m_pControlTab->Reposition();
}

INT_PTR CJQWRibbonBar::OnToolHitTest(CPoint point, TOOLINFO* toolInfo) const
{
    // Tabs are asked first, then the base class. For a control inside a group the reported
    // rectangle is replaced by the whole groups area.
    if (m_pControlTab) {
        const INT_PTR hit = m_pControlTab->ToolHitTest(m_hWnd, point, toolInfo);
        if (hit != -1)
            return hit;
    }
    const INT_PTR hit = CJQWMenuBar::OnToolHitTest(point, toolInfo);
    if (hit != -1 && toolInfo)
        if (CJQWControl* control = GetControls()->HitTest(point); control && control->GetRibbonGroup()) {
            toolInfo->rect = m_rcGroups;
        }
    return hit;
}

// ---- Keyboard -----------------------------------------------------------------------------------

void CJQWRibbonBar::OnControlHot(CJQWControl* control)
{
    // Brings a control into view when it becomes hot. If its group is on another tab, that tab is
    // selected first, provided it still belongs to a tab control. Scrolling follows, and is needed
    // just when a scroll button is visible, since otherwise the groups fit.
    if (!control)
        return;
    CJQWRibbonGroup* group = control->GetRibbonGroup();
    if (group && group->GetTab() && group->GetTab() != GetSelectedTab() && group->GetTab()->GetTabManager())
        m_pControlTab->SetSelectedItem(group->GetTab());
    if (group && IsGroupsShown()
        && ((m_pControlScrollGroupsLeft && m_pControlScrollGroupsLeft->IsVisible())
            || (m_pControlScrollGroupsRight && m_pControlScrollGroupsRight->IsVisible())))
        CJQWRibbonScrollableBar::EnsureControlVisible(GetSelectedTab()->GetGroups(), control->GetRect());
}

void CJQWRibbonBar::EnsureControlVisible(int index)
{
    OnControlHot(GetControl(index));
}

// Handles Alt by itself and Alt with a tab's access key. A letter opens the first visible, enabled
// tab that matches and goes on to the tips of its groups; with no match the result is FALSE. Alt
// alone starts tracking and shows the first level of tips. With Ctrl held nothing is taken, which
// leaves AltGr combinations alone.
BOOL CJQWRibbonBar::OnKeyTipKey(UINT key)
{
    if (::GetKeyState(VK_CONTROL) < 0)
        return FALSE;
    CJQWCommandBars* bars = GetCommandBars();
    if (key != VK_MENU || GetTabCount() == 0) {
        for (int i = 0; i < GetTabCount(); ++i) {
            CJQWRibbonTab* tab = GetTab(i);
            if (!tab->IsVisible() || !tab->IsEnabled())
                continue;
            const WCHAR accessKey = FindAccessKey(tab->GetRawCaption());
            if (!accessKey || !CJQWShortcutManager::KeyMatchesChar(accessKey, key))
                continue;
            if (!IsTrackingMode())
                GetMouseManager()->ClosePopups();
            if (bars)
                bars->ShowKeyboardCues(TRUE);
            // The tab first: a selection made while the strip has no focus closes the popups,
            // which would end the tracking begun here.
            m_pControlTab->SetSelectedItem(tab);
            SetTrackingMode(1, FALSE, TRUE);
            SetSelected(m_pControlTab->GetIndex(), 2);
            if (!m_bMinimized && bars)
                bars->ShowKeyboardTips(this, 2);
            return TRUE;
        }
        return FALSE;
    }
    GetMouseManager()->ClosePopups();
    if (bars)
        bars->ShowKeyboardCues(TRUE);
    // A minimized ribbon starts tracking on the first control, an open one on the tab strip.
    if (m_bMinimized) {
        SetTrackingMode(1, TRUE, TRUE);
    } else {
        SetTrackingMode(1, FALSE, TRUE);
        SetSelected(m_pControlTab->GetIndex(), 2);
    }
    if (bars)
        bars->ShowKeyboardTips(this, 1);
    return TRUE;
}

// Adds tips for the controls of one tab's groups that lie wholly inside groupsRect; a control
// scrolled partly out of view gets none. The place of a tip depends on the control: at the bottom
// edge for the caption strip, above the strip for large buttons and galleries, and on one of three
// lines for the rest.
void JQWCreateGroupKeyboardTips(CJQWCommandBar* bar, CJQWRibbonTab* tab, CRect groupsRect)
{
    CJQWCommandBars* bars = bar->GetCommandBars();
    if (!bars || !tab)
        return;
    const int caption = JQWGetRibbonPaint(bar->GetPaintManager())->GetGroupCaptionHeight();
    for (int i = 0; i < bar->GetControlCount(); ++i) {
        CJQWControl* control = bar->GetControl(i);
        CJQWRibbonGroup* group = control->GetRibbonGroup();
        if (!control->IsVisible() || control->GetCaption().IsEmpty() || !group || group->GetTab() != tab
            || (control->GetFlags() & jqwFlagSkipFocus))
            continue;
        const CRect rect = control->GetRect();
        CRect inside;
        if (!inside.IntersectRect(&rect, &groupsRect) || inside != rect)
            continue;
        const CRect g = group->GetRect();
        const CRect strip(g.left, g.bottom - caption + 2, g.right, g.bottom);
        // The height above the caption strip, split into thirds for small controls. With a group
        // from 50 to 143 and a caption of 17 it is 78: centres above 76 get their tip at 52, those
        // up to 102 at 89, and lower ones at 126. Tips in the same row thus line up whatever the
        // heights of their controls.
        const int hc = (g.bottom - caption) - g.top + 2;
        CPoint at;
        DWORD align = 0;
        if (Meets(rect, strip)) {
            at = CPoint(rect.CenterPoint().x, groupsRect.bottom - 6);
            align = 1;
        } else if (control->GetStyle() == JQW_STYLE_LARGE && rect.Height() > hc / 2) {
            at = CPoint(rect.CenterPoint().x, g.bottom - caption);
            align = 5;
        } else if (control->GetType() == JQW_CONTROL_GALLERY) {
            at = CPoint(rect.right, g.bottom - caption);
            align = 5;
        } else {
            const int cy = rect.CenterPoint().y;
            at.x = rect.left + 11;
            align = 4;
            if (cy < g.top + hc / 3)
                at.y = g.top + 2;
            else if (cy <= g.top + 2 * hc / 3)
                at.y = CRect(g.left, g.top, g.right, g.bottom - caption + 2).CenterPoint().y;
            else
                at.y = g.bottom - caption;
        }
        bars->AddKeyboardTip(new CJQWCommandBarKeyboardTip(bars, control, control->GetCaption(), at, align, IsEnabledForTip(control)));
    }
}

void CJQWRibbonBar::CreateKeyboardTips()
{
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return;
    // The second level shows the selected tab's groups and nothing else. Otherwise the
    // quick-access commands, the tabs and the system button get tips.
    const int level = bars->GetKeyboardTipLevel(this);
    if (level == 2) {
        JQWCreateGroupKeyboardTips(this, GetSelectedTab(), m_rcGroups);
        return;
    }
    int number = 0;
    for (int i = 0; i < m_pQuickAccessControls->GetCount(); ++i) {
        CJQWControl* control = m_pQuickAccessControls->GetAt(i);
        if (!control->IsVisible())
            continue;
        // Counts visible commands, so wrapped ones use up no number. The first nine get 1 to 9 and
        // the next nine 01 to 09: the tenth is "01", the eighteenth "09". Further commands get no
        // tip.
        ++number;
        if (number > 18)
            break;
        CString text;
        if (number <= 9)
            text.Format(u"%i", number);
        else
            text.Format(u"0%i", number - 9);
        const CRect r = control->GetRect();
        auto* tip = new CJQWCommandBarKeyboardTip(bars, control, text, CPoint(r.CenterPoint().x, r.bottom - 11), 1, IsEnabledForTip(control));
        tip->m_strTip = text;
        bars->AddKeyboardTip(tip);
    }
    for (int i = 0; i < GetTabCount(); ++i) {
        CJQWRibbonTab* tab = GetTab(i);
        if (tab->GetRawCaption().IsEmpty() || !tab->IsVisible() || !tab->IsEnabled())
            continue;
        const CRect r = tab->GetRect();
        CPoint at(r.CenterPoint().x, r.bottom - 9);
        // The tip for a tab is placed in screen coordinates, while the tips for controls in this
        // function are passed in the bar's own coordinates.
        ClientToScreen(&at);
        bars->AddKeyboardTip(new CJQWCommandBarKeyboardTip(bars, tab, tab->GetRawCaption(), at, 1, TRUE));
    }
    if (m_pControlSystemButton && m_pControlSystemButton->IsVisible()) {
        const CRect r = m_pControlSystemButton->GetRect();
        bars->AddKeyboardTip(new CJQWCommandBarKeyboardTip(bars, m_pControlSystemButton, m_pControlSystemButton->GetCaption(),
            r.CenterPoint(), 5, IsEnabledForTip(m_pControlSystemButton)));
    }
}

void CJQWRibbonBar::OnKeyboardTipChosen(CJQWCommandBarKeyboardTip* tip)
{
    if (auto* control = dynamic_cast<CJQWControl*>(tip->m_pOwner)) {
        // The tip may belong to a control on another bar, which then has to select and activate
        // it, because the index is valid in that bar alone.
        if (control->GetParent() && control->GetParent() != this) {
            control->GetParent()->OnKeyboardTipChosen(tip);
            return;
        }
        SetSelected(control->GetIndex(), 2);
        control->Activate();
        return;
    }
    auto* tab = dynamic_cast<CJQWRibbonTab*>(tip->m_pOwner);
    if (!tab)
        return;
    CJQWCommandBars* bars = GetCommandBars();
    if (bars)
        bars->HideKeyboardTips();
    // The tab is selected before tracking starts, in the same order as in OnKeyTipKey, since the
    // selection may close popups and end the tracking. The tips of the groups follow unless the
    // ribbon is minimized.
    m_pControlTab->SetSelectedItem(tab);
    SetTrackingMode(1, FALSE, TRUE);
    SetSelected(m_pControlTab->GetIndex(), 2);
    m_pControlTab->SetFocused(TRUE);
    if (!m_bMinimized && bars)
        bars->ShowKeyboardTips(this, 2);
}

// ---- Scrolling ----------------------------------------------------------------------------------

void CJQWRibbonBar::OnGroupsScroll(BOOL left)
{
    // Popups are closed before the groups move, so none is left beside a button that has scrolled
    // away.
    CJQWRibbonTab* tab = GetSelectedTab();
    if (!tab)
        return;
    GetMouseManager()->ClosePopups();
    ScrollStep(tab->GetGroups(), left);
}

// ---- Saved state and copies ---------------------------------------------------------------------

void CJQWRibbonBar::DoPropExchange(CJQWPropExchange* exchange)
{
    ExchangeBool(exchange, u"ShowQuickAccessBelow", m_bShowQuickAccessBelow, FALSE);
    // Data of schema 18 or lower has no such entry exchanged, and the current value stays as it
    // is.
    if (exchange->GetSchema() > 18)
        ExchangeBool(exchange, u"Minimized", m_bMinimized, FALSE);
    if (CJQWPropExchange* section = exchange->OpenChildSection(u"QuickAccessControls")) {
        // A damaged stored list throws on the way; the section is released all the same.
        std::unique_ptr<CJQWPropExchange, void (*)(CJQWPropExchange*)> held(
            section, [](CJQWPropExchange* p) { p->InternalRelease(); });
        ExchangeQuickAccess(section);
    }
}

// Takes over position, minimized state and quick-access commands from another ribbon; a bar of
// another type changes nothing. The state is assigned directly and no layout is run, so the caller
// has to see to that.
void CJQWRibbonBar::Copy(const CJQWCommandBar* other, BOOL)
{
    const auto* ribbon = dynamic_cast<const CJQWRibbonBar*>(other);
    if (!ribbon)
        return;
    m_bShowQuickAccessBelow = ribbon->m_bShowQuickAccessBelow;
    m_bMinimized = ribbon->m_bMinimized;
    // Assigning the flag skips SetMinimized, so the selection that a minimized ribbon must not
    // have is cleared here through the base class.
    if (m_bMinimized && m_pControlTab)
        m_pControlTab->CJQWTabManager::SetSelectedItem(nullptr);
    // The old commands go first, so the copy replaces them and does not append to them. The new
    // ones are clones, and the other ribbon keeps its own.
    m_pQuickAccessControls->RemoveAll();
    for (int i = 0; i < ribbon->m_pQuickAccessControls->GetCount(); ++i) {
        CJQWControl* clone = ribbon->m_pQuickAccessControls->GetAt(i)->Clone(FALSE);
        AddQuickAccessControl(clone);
    }
}

// Enters the bar in the list before it descends into the popups, and returns at once if it is
// there already, so popups that lead back here cannot cause endless recursion. The reference is
// taken for the list's entry.
void CJQWRibbonBar::CollectBarsForSave(DWORD& counter, CJQWCommandBarList& list, const JQW_COMMANDBARS_EXCHANGE_PARAMS& params)
{
    if (list.Contains(this))
        return;
    InternalAddRef();
    list.Add(this);
    for (int i = 0; i < m_pQuickAccessControls->GetCount(); ++i)
        m_pQuickAccessControls->GetAt(i)->CollectPopupBars(counter, list, params);
}

// The vector holds the bars on the current path. A bar found on it is a loop and is skipped; after
// the pop it can be reached again by another path.
void CJQWRibbonBar::ResolvePopupBars(const CJQWCommandBarList& loaded, std::vector<CJQWCommandBar*>& resolving)
{
    if (std::find(resolving.begin(), resolving.end(), this) != resolving.end())
        return;
    resolving.push_back(this);
    // A collapsed group's button finds its group by id when it opens (GetGroup).
    for (int i = 0; i < m_pQuickAccessControls->GetCount(); ++i)
        if (auto* popup = dynamic_cast<CJQWControlPopup*>(m_pQuickAccessControls->GetAt(i));
            popup && !dynamic_cast<CJQWRibbonGroupControlPopup*>(popup))
            popup->ResolvePopupBar(loaded, resolving);
    resolving.pop_back();
}

CJQWCommandBar* CJQWRibbonBar::Clone(BOOL recursive) const
{
    // Creates the object through the runtime class, so a derived ribbon that declares its own is
    // cloned as its own type.
    auto* bar = static_cast<CJQWRibbonBar*>(GetRuntimeClass()->CreateObject());
    bar->Copy(this, recursive);
    return bar;
}

void CJQWRibbonBar::MergeSavedControls(CJQWToolBar* loaded, BOOL)
{
    // Replaces the quick-access commands with the loaded ones and does not merge them one by one.
    // A loaded bar that is not a ribbon is ignored by Copy.
    Copy(loaded, FALSE);
}
