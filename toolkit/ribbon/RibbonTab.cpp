/*
 * Runs the ribbon's tabs: the tab item with its groups, the strip control that is both a bar
 * control and a tab manager, and the popup bar a minimized ribbon uses. A choice of tab goes
 * through SetSelectedItem, which lets the ribbon refuse it, switches the group controls, stores
 * the item and, on a minimized ribbon, asks for the strip's popup. SetPopupOpen then builds a bar
 * holding a copy of the selected tab, so the original groups stay with the ribbon. Accessibility
 * calls address the strip as child 0 and a tab as its index plus one.
 */
#include "toolkit/ribbon/RibbonTab.h"

#include "platform/framework/DC.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "toolkit/ribbon/RibbonBar.h"
#include "toolkit/tabs/TabPaintManager.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CJQWRibbonTab, CJQWTabManagerItem)
IMPLEMENT_DYNCREATE(CJQWRibbonControlTab, CJQWControlPopup)
IMPLEMENT_DYNCREATE(CJQWRibbonTabPopupToolBar, CJQWPopupToolBar)

// ---- Tab ----------------------------------------------------------------------------------------

CJQWRibbonTab::CJQWRibbonTab()
    : m_pGroups(new CJQWRibbonGroups)
{
    // The collection is made before the body runs and gets its back pointer here, before a group
    // can be added.
    m_pGroups->SetTab(this);
}

CJQWRibbonTab::~CJQWRibbonTab()
{
    // The groups go while the collection still knows its tab. The back pointer is cleared before
    // the constructor's reference is dropped, so that another holder of the collection is not left
    // pointing at a destroyed tab.
    m_pGroups->RemoveAll();
    m_pGroups->SetTab(nullptr);
    m_pGroups->InternalRelease();
}

void CJQWRibbonTab::SetVisible(BOOL visible)
{
    if (visible == IsVisible())
        return;
    CJQWTabManagerItem::SetVisible(visible);
    CJQWTabManager* manager = GetTabManager();
    // The base call has already hidden this tab, so the search cannot find it again. It starts
    // before index 0 and therefore takes the first visible tab, not the nearest neighbour.
    if (!visible && manager && manager->GetSelectedItem() == this)
        manager->SetSelectedItem(manager->FindNextVisibleItem(-1, 1));
}

void CJQWRibbonTab::OnRemoved()
{
    m_pGroups->RemoveAll();
    CJQWTabManagerItem::OnRemoved();
}

// Display bar, context header and rectangle are not copied. The popup's constructor sets the bar
// before this call and the rectangle after it.
void CJQWRibbonTab::Copy(const CJQWRibbonTab* other)
{
    m_nContextColor = other->m_nContextColor;
    m_strContextCaption = other->m_strContextCaption;
    m_nTag = other->m_nTag;
    m_pRibbonBar = other->m_pRibbonBar;
    SetCaption(other->GetRawCaption());
    m_pGroups->Copy(other->m_pGroups);
}

// ---- Tab strip control --------------------------------------------------------------------------

CJQWRibbonControlTab::CJQWRibbonControlTab()
{
    // Assigned, not or-ed, so this replaces whatever flags the base constructors left.
    m_dwFlags = jqwFlagNoMovable;
    EnableReorder(FALSE);
}

CJQWRibbonControlTab::~CJQWRibbonControlTab()
{
    // The items are deleted while the strip is still whole. The paint manager keeps a list of
    // clients, so a strip that joined one in GetPaintManager has to leave it before its memory
    // goes.
    DeleteAllItems();
    if (m_pJoinedPaintManager)
        m_pJoinedPaintManager->RemoveClient(this);
}

// Null when the strip has no parent or sits on another kind of bar; callers have to test for it.
CJQWRibbonBar* CJQWRibbonControlTab::GetRibbonBar() const
{
    return dynamic_cast<CJQWRibbonBar*>(m_pParent);
}

void CJQWRibbonControlTab::SetFocused(BOOL focused)
{
    if (focused == m_bFocused)
        return;
    m_bFocused = focused;
    // A minimized ribbon has no selected tab while its popup is closed, so focus picks the first
    // visible one. m_bFocused is already set by then, which keeps SetSelectedItem from closing the
    // open popups.
    if (focused && !GetSelectedItem())
        SetSelectedItem(FindNextVisibleItem(-1, 1));
    if (CJQWRibbonBar* ribbon = GetRibbonBar(); ribbon && ribbon->GetSafeHwnd())
        ribbon->Redraw(&(CJQWControl::m_rcControl));
}

// Returns 1 when the key was used and 0 to leave it to others. Keys count only while the strip has
// the focus.
int CJQWRibbonControlTab::OnHookKeyDown(UINT key, LPARAM)
{
    CJQWRibbonBar* ribbon = GetRibbonBar();
    if (!m_bFocused || !ribbon)
        return 0;
    HWND window = ribbon->GetSafeHwnd();
    // In a mirrored window the tabs run from right to left, so Left has to move to the next index
    // and Right to the previous one.
    UINT physical = key;
    if (window && (::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)) {
        if (key == VK_LEFT)
            physical = VK_RIGHT;
        else if (key == VK_RIGHT)
            physical = VK_LEFT;
    }
    switch (physical) {
    case VK_LEFT:
    case VK_RIGHT: {
        CJQWTabManagerItem* selected = GetSelectedItem();
        // Without a selection the search starts outside the row: with four tabs Left starts at 4
        // and can reach index 3, Right starts at -1 and can reach index 0.
        const int from = selected ? selected->GetIndex() : (physical == VK_LEFT ? GetItemCount() : -1);
        CJQWTabManagerItem* next = FindNextVisibleItem(from, physical == VK_LEFT ? -1 : 1);
        if (!next || next == selected)
            return 0;
        // The search above only tells whether there is somewhere to go. The move itself gets the
        // key as pressed, not the swapped one.
        OnKeyNavigate(window, key);
        return 1;
    }
    case VK_UP: {
        const int first = ribbon->GetControls()->GetNext(-1, +1);
        if (first == -1)
            return 0;
        ribbon->SetSelected(first, 3);
        return 1;
    }
    case VK_DOWN: {
        // A result at or before the strip's own index means the search came round to the start, so
        // Down is left unused instead of jumping back.
        const int next = ribbon->GetControls()->GetNext(m_nIndex, +1);
        if (next == -1 || next <= m_nIndex)
            return 0;
        ribbon->SetSelected(next, 2);
        return 1;
    }
    default:
        return 0;
    }
}

// Opens or closes the popup of a minimized ribbon. Opening needs a selected ribbon tab and returns
// FALSE on a ribbon shown in full, whose groups are already visible.
BOOL CJQWRibbonControlTab::SetPopupOpen(BOOL open)
{
    CJQWRibbonBar* ribbon = GetRibbonBar();
    if (!ribbon)
        return FALSE;
    if (open) {
        auto* tab = dynamic_cast<CJQWRibbonTab*>(GetSelectedItem());
        if (!tab || !ribbon->IsMinimized())
            return FALSE;
        auto* popup = new CJQWRibbonTabPopupToolBar(tab);
        popup->SetCommandBars(ribbon->GetCommandBars());
        SetCommandBar(popup);
        // The strip holds the popup from SetCommandBar on, so the reference from new is given up
        // here while the pointer stays usable below.
        popup->InternalRelease();
        // Set before Popup runs, so code called from it already sees the strip as open; taken back
        // when the popup fails to show.
        m_bPopup = TRUE;
        if (!popup->Popup(this, m_nSelected == 2 || m_nSelected == 3))
            m_bPopup = FALSE;
    } else {
        m_bPopup = FALSE;
        if (m_pCommandBar)
            m_pCommandBar->SetTrackingMode(0, TRUE, FALSE);
        // The base method is called directly, without the veto, the notifications or the reopening
        // in this class's override. With the selection cleared, choosing the same tab again is a
        // change once more and opens the popup; otherwise SetSelectedItem would return early.
        if (ribbon->IsMinimized())
            CJQWTabManager::SetSelectedItem(nullptr);
    }
    if (ribbon->GetSafeHwnd())
        ribbon->Redraw();
    return TRUE;
}

BOOL CJQWRibbonControlTab::SetSelected(int selected)
{
    if (selected == m_nSelected)
        return FALSE;
    CJQWRibbonBar* ribbon = GetRibbonBar();
    // Moving to the strip by keyboard closes another control's popup on a full ribbon. On a
    // minimized one the open popup may be the strip's own, so it is left alone.
    if ((selected == 2 || selected == 3) && ribbon && !ribbon->IsMinimized() && ribbon->GetPopupIndex() != -1)
        ribbon->OpenControlPopup(-1);
    m_nSelected = selected;
    if (ribbon)
        ribbon->OnControlSelected(selected != 0, this);
    if (selected == 2 || selected == 3)
        SetFocused(TRUE);
    if (selected != 0)
        NotifyTabFocus(GetSelectedItem());
    if (selected == 0) {
        SetFocused(FALSE);
        // A move to a point far outside the strip makes the tab manager drop its hot tab.
        if (ribbon && ribbon->GetSafeHwnd())
            CJQWTabManager::OnMouseMove(ribbon->GetSafeHwnd(), CPoint(-30000, -30000));
    }
    return TRUE;
}

CJQWControl* CJQWRibbonControlTab::Clone(BOOL deep) const
{
    auto* clone = new CJQWRibbonControlTab;
    clone->Copy(this, deep);
    return clone;
}

void CJQWRibbonControlTab::Reposition()
{
    if (CJQWRibbonBar* ribbon = GetRibbonBar(); ribbon && ribbon->GetSafeHwnd())
        ribbon->OnRecalcLayout();
}

// A tab without a tip of its own shows its caption, which helps when the strip has cut the caption
// short.
CString CJQWRibbonControlTab::GetItemTooltip(const CJQWTabManagerItem* item) const
{
    const CString tip = CJQWTabManager::GetItemTooltip(item);
    return tip.IsEmpty() ? item->GetCaption() : tip;
}

// The one path by which a tab is chosen on a ribbon. Null is allowed and clears the selection; a
// strip without a ribbon just stores the item.
void CJQWRibbonControlTab::SetSelectedItem(CJQWTabManagerItem* item)
{
    CJQWRibbonBar* ribbon = GetRibbonBar();
    if (!ribbon) {
        CJQWTabManager::SetSelectedItem(item);
        return;
    }
    // Done before the test for an unchanged tab, so choosing the selected tab again still closes
    // open popups.
    if (!m_bFocused && item && !ribbon->IsMinimized())
        GetMouseManager()->ClosePopups();
    if (item == GetSelectedItem())
        return;
    CJQWCommandBars* bars = ribbon->GetCommandBars();
    if (bars && bars->GetKeyboardTipLevel(ribbon) > 1)
        bars->HideKeyboardTips();
    auto* tab = static_cast<CJQWRibbonTab*>(item);
    // A nonzero answer refuses the change; neither the selection nor the group controls have been
    // touched yet.
    if (ribbon->NotifyTabChanging(tab))
        return;
    // Visibility, selection and command states change under one lock, so the ribbon is not painted
    // with one tab's caption over another's groups. Each lock needs its unlock, so add no return
    // in between.
    ribbon->LockRedraw();
    ribbon->UpdateGroupControlsVisibility(tab);
    CJQWTabManager::SetSelectedItem(item);
    if (ribbon->GetSafeHwnd())
        ribbon->OnUpdateCmdUI();
    ribbon->UnlockRedraw();
    if (ribbon->GetSafeHwnd())
        ribbon->Redraw();
    ribbon->NotifyTabChanged(tab);
    // Comes after the selection is stored, because SetPopupOpen copies the tab that
    // GetSelectedItem returns.
    if (ribbon->IsMinimized() && item)
        ribbon->OpenControlPopup(m_nIndex, ribbon->GetKeyboardSelection() != 0);
    NotifySite(JQW_CN_EXECUTE);
    NotifyTabFocus(item);
}

void CJQWRibbonControlTab::NotifyTabFocus(const CJQWTabManagerItem* tab)
{
    // Accessibility clients hear which tab has the focus (D290).
    CJQWRibbonBar* ribbon = GetRibbonBar();
    // Child ids are the index plus one, since 0 stands for the strip: the tab at index 2 is
    // reported as 3, and GetAccName subtracts one again.
    if (tab && ribbon && ribbon->GetSafeHwnd())
        AccessibleNotifyWinEvent(kAccEventObjectFocus, ribbon->GetSafeHwnd(), GetID(), tab->GetIndex() + 1);
}

// Also keeps the strip registered with the manager it returns. When the ribbon hands out a
// different one, the strip leaves the old manager and joins the new one on the next call; the
// const_cast is needed because the override is const.
CJQWTabPaintManager* CJQWRibbonControlTab::GetPaintManager() const
{
    CJQWRibbonBar* ribbon = GetRibbonBar();
    CJQWTabPaintManager* manager = ribbon ? ribbon->GetTabPaintManager() : JQWGetRibbonPaint(GetGlobalPaintManager())->GetTabPaintManager();
    if (manager != m_pJoinedPaintManager) {
        auto* self = const_cast<CJQWRibbonControlTab*>(this);
        if (m_pJoinedPaintManager)
            m_pJoinedPaintManager->RemoveClient(self);
        self->m_pJoinedPaintManager = manager;
        manager->AddClient(self);
    }
    return manager;
}

void CJQWRibbonControlTab::RedrawControl(const RECT* rect, BOOL)
{
    if (CJQWRibbonBar* ribbon = GetRibbonBar(); ribbon && ribbon->GetSafeHwnd()) {
        // No rectangle means the whole strip.
        CRect r = rect ? CRect(*rect) : CJQWControl::m_rcControl;
        ribbon->Redraw(&r);
    }
}

// Tells whether the tab has an icon to show and draws it only when asked, so a layout can call it
// with draw off. The icon is looked up by size.cx; size itself is not changed.
BOOL CJQWRibbonControlTab::DrawIcon(CDC* dc, int x, int y, CJQWTabManagerItem* item, BOOL draw, CSize& size) const
{
    const CJQWTabPaintManager* look = GetPaintManager();
    if (!item || !look || !look->m_bShowIcons || item->GetImageIndex() == -1)
        return FALSE;
    CJQWImageManager* images = m_pParent ? m_pParent->GetImageManager() : ::GetImageManager();
    CJQWImageManagerIcon* icon = images ? images->GetImage(UINT(item->GetImageIndex()), size.cx) : nullptr;
    if (!icon)
        return FALSE;
    if (draw && dc)
        icon->Draw(dc->GetSafeHdc(), x, y, const_cast<CJQWIconImageHandle&>(icon->GetNormalImage()), size.cx, size.cy);
    return TRUE;
}

// True for a popup bar opened from anywhere, not just from this strip, because the tracking list
// is shared.
BOOL CJQWRibbonControlTab::IsPopupTracking() const
{
    for (CJQWCommandBar* bar : GetMouseManager()->GetTrackArray())
        if (bar->IsPopupBar())
            return TRUE;
    return FALSE;
}

// The flag alone is not enough: the strip shows focus only while the ribbon is tracking the
// keyboard or mouse.
BOOL CJQWRibbonControlTab::HasFocus() const
{
    CJQWRibbonBar* ribbon = GetRibbonBar();
    return m_bFocused && ribbon && ribbon->IsTrackingMode();
}

// ---- Accessibility ------------------------------------------------------------------------------

namespace {

// Values of the system's accessibility roles and states. A role is a single number, while the
// states are bits that GetAccState combines.
enum : LONG {
    kRolePageTab = 37,
    kRolePageTabList = 60,
    kStateSelected = 0x2,
    kStateFocused = 0x4,
    kStateInvisible = 0x8000,
    kStateFocusable = 0x100000,
    kStateSelectable = 0x200000,
};

} // namespace

// Hidden tabs are counted too, which keeps child ids equal to index plus one; GetAccState marks
// them invisible.
HRESULT CJQWRibbonControlTab::GetAccChildCount(LONG* count)
{
    *count = GetItemCount();
    return S_OK;
}

HRESULT CJQWRibbonControlTab::GetAccName(VARIANT child, BSTR* name)
{
    const LONG id = VariantToChildId(&child);
    if (id == 0)
        return CJQWControlPopup::GetAccName(child, name);
    CJQWTabManagerItem* item = id > 0 ? GetItem(int(id) - 1) : nullptr;
    if (!item)
        return E_INVALIDARG;
    // The name is read out without its mnemonic marks. The caller frees the string, as with every
    // BSTR returned through this interface.
    const CString text = StripMnemonics(item->GetCaption());
    *name = SysAllocStringLen(text.GetString(), UINT(text.GetLength()));
    return S_OK;
}

HRESULT CJQWRibbonControlTab::GetAccRole(VARIANT child, VARIANT* role)
{
    const LONG id = VariantToChildId(&child);
    if (id != 0 && (id < 0 || !GetItem(int(id) - 1)))
        return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = id == 0 ? kRolePageTabList : kRolePageTab;
    return S_OK;
}

HRESULT CJQWRibbonControlTab::GetAccState(VARIANT child, VARIANT* state)
{
    const LONG id = VariantToChildId(&child);
    LONG bits = 0;
    if (id == 0) {
        CJQWRibbonBar* ribbon = GetRibbonBar();
        bits = kStateFocusable;
        if (!ribbon || !ribbon->GetSafeHwnd() || !ribbon->IsWindowVisible() || !CJQWControl::IsVisible())
            bits |= kStateInvisible;
    } else {
        CJQWTabManagerItem* item = id > 0 ? GetItem(int(id) - 1) : nullptr;
        if (!item)
            return E_INVALIDARG;
        bits = kStateFocusable | kStateSelectable;
        if (item == GetSelectedItem())
            bits |= kStateSelected | kStateFocused;
        if (!item->IsVisible())
            bits |= kStateInvisible;
    }
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
}

HRESULT CJQWRibbonControlTab::GetAccDefaultAction(VARIANT child, BSTR* action)
{
    const LONG id = VariantToChildId(&child);
    if (id == 0)
        return CJQWControlPopup::GetAccDefaultAction(child, action);
    if (id < 0 || !GetItem(int(id) - 1))
        return E_INVALIDARG;
    *action = SysAllocString(u"Switch");
    return S_OK;
}

HRESULT CJQWRibbonControlTab::AccDoDefaultAction(VARIANT child)
{
    const LONG id = VariantToChildId(&child);
    if (id == 0)
        return CJQWControlPopup::AccDoDefaultAction(child);
    CJQWTabManagerItem* item = id > 0 ? GetItem(int(id) - 1) : nullptr;
    if (!item)
        return E_INVALIDARG;
    // Takes the same route as a user's choice, so the ribbon can still refuse the tab.
    item->Select();
    return S_OK;
}

HRESULT CJQWRibbonControlTab::AccLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child)
{
    const LONG id = VariantToChildId(&child);
    if (id == 0)
        return CJQWControlPopup::AccLocation(left, top, width, height, child);
    CJQWTabManagerItem* item = id > 0 ? GetItem(int(id) - 1) : nullptr;
    if (!item)
        return E_INVALIDARG;
    // Tab rectangles are in the ribbon's client coordinates, while accessibility wants screen
    // coordinates.
    CRect rect = item->GetRect();
    if (CJQWRibbonBar* ribbon = GetRibbonBar(); ribbon && ribbon->GetSafeHwnd())
        ribbon->ClientToScreen(&rect);
    *left = rect.left;
    *top = rect.top;
    *width = rect.Width();
    *height = rect.Height();
    return S_OK;
}

HRESULT CJQWRibbonControlTab::AccHitTest(LONG x, LONG y, VARIANT* child)
{
    CJQWRibbonBar* ribbon = GetRibbonBar();
    if (!ribbon || !ribbon->GetSafeHwnd())
        return S_FALSE;
    CRect window;
    ribbon->GetWindowRect(&window);
    POINT point { x, y };
    ribbon->ScreenToClient(&point);
    // The screen point is tested against the window and the converted point against the strip. A
    // hit on the strip beside the tabs gives child 0.
    if (!window.PtInRect(CPoint(x, y)) || !CJQWControl::GetRect().PtInRect(point))
        return S_FALSE;
    CJQWTabManagerItem* item = HitTest(point);
    child->vt = VT_I4;
    child->lVal = item ? item->GetIndex() + 1 : 0;
    return S_OK;
}

// ---- Tab popup ----------------------------------------------------------------------------------

CJQWRibbonTabPopupToolBar::CJQWRibbonTabPopupToolBar(CJQWRibbonTab* tab)
{
    InitScrollableBar(this);
    m_pRibbonBar = tab->GetRibbonBar();
    // Created from the source tab's runtime class, so a derived tab is copied as its own type.
    // Such a class has to support dynamic creation.
    m_pRibbonTab = static_cast<CJQWRibbonTab*>(tab->GetRuntimeClass()->CreateObject());
    m_pRibbonTab->SetRibbonBar(m_pRibbonBar);
    // The display bar has to be known before Copy brings in the groups, which join the tab's bars
    // as they are added.
    m_pRibbonTab->SetDisplayBar(this);
    m_pRibbonTab->Copy(tab);
    const CRect r = tab->GetRect();
    // The copy keeps the original's place in the strip, from which CalcSize works out where to
    // open.
    m_pRibbonTab->SetRect(r.left, r.top, r.right, r.bottom);
    SetHoverOpensPopups(FALSE);
    SetFlags(JQW_FLAGS_GROUPED);
    if (m_pRibbonBar)
        EnableAnimation(m_pRibbonBar->IsAnimationEnabled());
}

CJQWRibbonTabPopupToolBar::~CJQWRibbonTabPopupToolBar()
{
    if (m_pRibbonTab) {
        // The groups are taken off this bar before the copied tab is released. A popup made by the
        // default constructor has no tab.
        m_pRibbonTab->GetGroups()->RemoveAll();
        m_pRibbonTab->InternalRelease();
    }
}

// Besides the size this works out the popup's screen rectangle and lays out the groups.
// UpdatePosition just returns that rectangle, so it relies on this having run.
CSize CJQWRibbonTabPopupToolBar::CalcSize(int, DWORD)
{
    if (!m_pRibbonBar || !m_pRibbonBar->GetSafeHwnd() || !m_pRibbonTab)
        return CSize(0, 0);
    CRect ribbon;
    m_pRibbonBar->GetWindowRect(&ribbon);
    CRect tabRect = m_pRibbonTab->GetRect();
    m_pRibbonBar->ClientToScreen(&tabRect);
    MONITORINFO info {};
    info.cbSize = sizeof info;
    CRect work(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    if (HMONITOR monitor = MonitorFromRect(&tabRect, MONITOR_DEFAULTTONEAREST); monitor && GetMonitorInfoW(monitor, &info))
        work = info.rcWork;
    int left = ribbon.left;
    int width = ribbon.Width();
    // The popup is as wide as the ribbon but kept on the monitor. A ribbon from -8 to 1008 on a
    // work area from 0 to 1000 first becomes 0 to 1008 and is then cut to a width of 996.
    if (left < work.left) {
        width -= work.left - left;
        left = work.left;
    }
    if (left + width > work.right - 4)
        width = work.right - 4 - left;
    const int height = m_pRibbonBar->GetGroupsHeight();
    const CRect exclude = m_rcExclude.IsRectEmpty() ? tabRect : m_rcExclude;
    int top = exclude.bottom;
    // Without room below, the popup goes above the strip: with a height of 94, a tab from 960 to
    // 984 and a work area ending at 1040, the top becomes 866.
    if (top + height > work.bottom)
        top = exclude.top - height;
    m_rcPopup.SetRect(left, top, left + width, top + height);
    m_rcGroups.SetRect(0, 0, width, height);

    CClientDC dc(this);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetCommandBarFont(this)) : nullptr;
    UpdateShortcutTexts();
    m_pRibbonTab->GetGroups()->Layout(&dc, m_rcGroups, CRect(4, 3, 6, 3));
    if (old)
        dc.SelectObject(old);
    return CSize(width, height);
}

CRect CJQWRibbonTabPopupToolBar::UpdatePosition(CSize)
{
    return m_rcPopup;
}

void CJQWRibbonTabPopupToolBar::DrawCommandBar(CDC* dc, CRect clip)
{
    if (!dc)
        return;
    CJQWRibbonPaint* paint = JQWGetRibbonPaint(GetPaintManager());
    paint->FillTabPopupToolBar(dc, this);
    paint->FillGroups(dc, m_pRibbonTab, m_rcGroups);
    CJQWRibbonGroups* groups = m_pRibbonTab ? m_pRibbonTab->GetGroups() : nullptr;
    // Groups outside the clip are skipped, and the scroll buttons come last so that they lie over
    // the groups.
    for (int i = 0; groups && i < groups->GetCount(); ++i) {
        CJQWRibbonGroup* group = groups->GetAt(i);
        CRect meet;
        const CRect rect = group->GetRect();
        if (group->IsVisible() && meet.IntersectRect(&rect, &clip))
            group->Draw(dc, clip);
    }
    for (BOOL left : { TRUE, FALSE })
        if (CControlGroupsScroll* button = GetScrollButton(left); button && button->IsVisible())
            button->Draw(dc);
}

void CJQWRibbonTabPopupToolBar::EnsureControlVisible(int index)
{
    CJQWControl* control = GetControl(index);
    if (control && control->GetRibbonGroup() && m_pRibbonTab)
        CJQWRibbonScrollableBar::EnsureControlVisible(m_pRibbonTab->GetGroups(), control->GetRect());
}

void CJQWRibbonTabPopupToolBar::CreateKeyboardTips()
{
    JQWCreateGroupKeyboardTips(this, m_pRibbonTab, m_rcGroups);
}

// Icon and button sizes come from the ribbon, so the copied groups measure as they would there.
CSize CJQWRibbonTabPopupToolBar::GetIconSize() const
{
    return m_pRibbonBar ? m_pRibbonBar->GetIconSize() : CJQWPopupToolBar::GetIconSize();
}

CSize CJQWRibbonTabPopupToolBar::GetButtonSize() const
{
    return m_pRibbonBar ? m_pRibbonBar->GetButtonSize() : CJQWPopupToolBar::GetButtonSize();
}

void CJQWRibbonTabPopupToolBar::OnGroupsScroll(BOOL left)
{
    // A popup open from one of the controls is closed first, since scrolling moves the control it
    // hangs from.
    if (m_nPopuped != -1)
        OpenControlPopup(-1);
    ScrollStep(m_pRibbonTab ? m_pRibbonTab->GetGroups() : nullptr, left);
}
