/*
 * Lays out, draws and copies the labelled blocks of controls on a ribbon tab. A collection's
 * Layout measures its groups, reduces them from the right until they fit, works out the scroll
 * offset, places the group rectangles and then has the groups push their records out to the real
 * controls. A group that ends up collapsed shows a popup button, and opening it builds a temporary
 * copy of the group in a popup bar, which goes through the same measuring and placing. Controls
 * belong both to a group and to its display bar, so adding and removing must keep the two lists
 * and their references in step.
 */
#include "toolkit/ribbon/RibbonGroup.h"

#include "platform/framework/DC.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/ribbon/RibbonBar.h"
#include "toolkit/ribbon/RibbonTab.h"

#include <algorithm>

// The group class is DYNAMIC without DYNCREATE, so CreateObject on its runtime class gives null. A
// derived group class needs its own DYNCREATE for CJQWRibbonGroups::Copy and for the popup copy,
// which both create groups through the runtime class.
IMPLEMENT_DYNAMIC(CJQWRibbonGroup, CCmdTarget)
IMPLEMENT_DYNAMIC(CJQWRibbonGroups, CCmdTarget)
IMPLEMENT_DYNCREATE(CJQWRibbonGroupControlPopup, CJQWControlPopup)
IMPLEMENT_DYNCREATE(CJQWRibbonGroupPopupToolBar, CJQWPopupToolBar)
IMPLEMENT_DYNCREATE(CJQWRibbonGroupControlOption, CJQWControlButton)

namespace {

// Theme lookup shared by the drawing and measuring code here. A null bar falls back to the global
// paint manager, so a group or control that is not on a bar can still be measured.
CJQWRibbonPaint* PaintOf(CJQWCommandBar* bar)
{
    return JQWGetRibbonPaint(bar ? bar->GetPaintManager() : GetGlobalPaintManager());
}

} // namespace

// ---- Group --------------------------------------------------------------------------------------

CJQWRibbonGroup::CJQWRibbonGroup() = default;

// Releases the controls still listed. The option and popup buttons are plain pointers without a
// reference of the group's own, so they are not released here; OnRemoved takes them off the
// display bar.
CJQWRibbonGroup::~CJQWRibbonGroup()
{
    for (CJQWControl* control : m_arrControls)
        control->InternalRelease();
}

CJQWRibbonTab* CJQWRibbonGroup::GetTab() const
{
    return m_pGroups ? m_pGroups->GetTab() : nullptr;
}

BOOL CJQWRibbonGroup::IsHighlighted() const
{
    return m_pRibbonBar && m_pRibbonBar->GetHighlightedGroup() == this;
}

// The group's own flag comes first. In a popup the display bar differs from the ribbon and the
// flag alone decides; on the ribbon the group's tab must also be the selected one.
BOOL CJQWRibbonGroup::IsVisible() const
{
    if (!m_bVisible)
        return FALSE;
    if (m_pDisplayBar != m_pRibbonBar || !m_pRibbonBar)
        return TRUE;
    return GetTab() && m_pRibbonBar->GetSelectedTab() == GetTab();
}

CJQWControl* CJQWRibbonGroup::GetControlAt(int index) const
{
    return index >= 0 && index < GetControlCount() ? m_arrControls[std::size_t(index)] : nullptr;
}

// Keeps m_arrControls and m_arrPositions at the same length, because FinishLayout reads both with
// one index. Without a display bar the control joins the group alone.
CJQWControl* CJQWRibbonGroup::AddControl(CJQWControl* control)
{
    control->SetRibbonGroup(this);
    m_arrControls.push_back(control);
    m_arrPositions.emplace_back();
    if (m_pDisplayBar) {
        // The caller's reference stays with the group, so the bar's collection needs one of its
        // own.
        control->InternalAddRef();
        m_pDisplayBar->GetControls()->InsertControl(control);
        // A control added to a group whose tab is not selected starts hidden, otherwise it would
        // show up among the selected tab's controls.
        if (m_pRibbonBar && m_pDisplayBar == m_pRibbonBar && !IsVisible())
            control->SetHideFlags(control->GetHideFlags() | jqwHideRibbonTab);
    }
    return control;
}

// Takes the control out of both arrays, then out of its bar. An index out of range does nothing.
void CJQWRibbonGroup::RemoveControlAt(int index)
{
    CJQWControl* control = GetControlAt(index);
    if (!control)
        return;
    m_arrControls.erase(m_arrControls.begin() + index);
    // GetControlPositions hands the records out for changing, so their number is checked before
    // erasing.
    if (std::size_t(index) < m_arrPositions.size())
        m_arrPositions.erase(m_arrPositions.begin() + index);
    control->SetRibbonGroup(nullptr);
    if (CJQWControls* controls = control->GetControls())
        controls->Remove(control);
    // The group's reference goes last, which keeps the control alive while the bar's collection
    // lets go of it.
    control->InternalRelease();
}

void CJQWRibbonGroup::RemoveControl(CJQWControl* control)
{
    const auto it = std::find(m_arrControls.begin(), m_arrControls.end(), control);
    if (it != m_arrControls.end())
        RemoveControlAt(int(it - m_arrControls.begin()));
}

// Without a display bar this just records the wish, and OnAdded makes the button later. Hiding
// keeps the object and sets its wrap flag; showing it again takes effect at the next layout, when
// PlaceOptionButton clears that flag.
void CJQWRibbonGroup::ShowOptionButton(BOOL show)
{
    m_bShowOptionButton = show;
    if (show)
        CreateOptionButton();
    if (m_pControlGroupOption && !show)
        m_pControlGroupOption->SetHideFlags(m_pControlGroupOption->GetHideFlags() | jqwHideRibbonWrap);
}

// Does nothing when the button exists, when there is no display bar or when the option is off, so
// it can be called repeatedly. The new object's reference goes to the bar's controls and the group
// keeps a bare pointer.
void CJQWRibbonGroup::CreateOptionButton()
{
    if (m_pControlGroupOption || !m_pDisplayBar || !m_bShowOptionButton)
        return;
    m_pControlGroupOption = new CJQWRibbonGroupControlOption;
    m_pControlGroupOption->SetID(m_nId);
    m_pControlGroupOption->SetCaption(m_strCaption);
    m_pControlGroupOption->SetRibbonGroup(this);
    // Placed by the next layout.
    DWORD hide = jqwHideRibbonWrap;
    if (m_pRibbonBar && m_pDisplayBar == m_pRibbonBar && !IsVisible())
        hide |= jqwHideRibbonTab;
    m_pControlGroupOption->SetHideFlags(hide);
    m_pDisplayBar->GetControls()->InsertControl(m_pControlGroupOption);
}

// Works from m_rcGroup, so it must follow PlaceGroup. The wrap flag is worked out afresh and the
// other hide flags stay as they are.
void CJQWRibbonGroup::PlaceOptionButton()
{
    if (!m_pControlGroupOption)
        return;
    DWORD hide = m_pControlGroupOption->GetHideFlags() & ~jqwHideRibbonWrap;
    if (!IsOptionButtonVisible()) {
        m_pControlGroupOption->SetHideFlags(hide | jqwHideRibbonWrap);
        return;
    }
    m_pControlGroupOption->SetHideFlags(hide);
    // In the caption band, right of the space the caption gives up for it (D240).
    CClientDC dc(nullptr);
    const CSize size = m_pControlGroupOption->GetSize(&dc);
    const int caption = PaintOf(m_pDisplayBar)->GetGroupCaptionHeight();
    const CRect band(m_rcGroup.left, m_rcGroup.bottom - caption, m_rcGroup.right, m_rcGroup.bottom);
    // Centres the button in a square at the right end of the caption band. With a caption of 17
    // and a button of 14 by 14, the right margin is (17 + 1 - 14) / 2 = 2 and the top margin (17 -
    // 14) / 2 = 1. A button wider than the square gets margin 0 instead of passing the group's
    // edge.
    const int right = band.right - std::max(0, (caption + 1 - size.cx) / 2);
    const CRect rect(right - size.cx, band.top + (band.Height() - size.cy) / 2, right,
        band.top + (band.Height() - size.cy) / 2 + size.cy);
    m_pControlGroupOption->SetRect(rect);
    m_pControlGroupOption->SetRowRect(band);
}

// Needs the display bar, id and caption to be set already, since the buttons take them over here.
// A second call adds no second popup button.
void CJQWRibbonGroup::OnAdded()
{
    CreateOptionButton();
    if (m_pControlGroupPopup || !m_pDisplayBar)
        return;
    m_pControlGroupPopup = new CJQWRibbonGroupControlPopup(this);
    m_pControlGroupPopup->SetID(m_nId);
    m_pControlGroupPopup->SetCaption(m_strCaption);
    m_pControlGroupPopup->SetIconId(m_nIconId);
    // Hidden until FinishLayout finds the group collapsed.
    m_pControlGroupPopup->SetHideFlags(jqwHideRibbonWrap);
    m_pDisplayBar->GetControls()->InsertControl(m_pControlGroupPopup);
}

// Undoes OnAdded and AddControl while the display bar still exists. The members are set to null
// before the buttons leave the bar, so the group no longer refers to a button that may be freed by
// its removal.
void CJQWRibbonGroup::OnRemoved()
{
    while (!m_arrControls.empty())
        RemoveControlAt(GetControlCount() - 1);
    if (CJQWControl* option = m_pControlGroupOption) {
        m_pControlGroupOption = nullptr;
        option->SetRibbonGroup(nullptr);
        if (auto* kept = dynamic_cast<CJQWRibbonControls*>(option->GetControls()))
            kept->RemoveKept(option);
        else if (CJQWControls* controls = option->GetControls())
            controls->Remove(option);
    }
    if (m_pControlGroupPopup) {
        CJQWRibbonGroupControlPopup* popup = m_pControlGroupPopup;
        m_pControlGroupPopup = nullptr;
        // An open popup is closed while its button is still on the bar, because closing needs the
        // button's parent.
        if (popup->IsPopupOpen())
            popup->SetPopupOpen(FALSE);
        popup->SetRibbonGroup(nullptr);
        // From here on GetGroup can no longer return this group through the button's stored
        // pointer.
        popup->ForgetGroup();
        if (auto* kept = dynamic_cast<CJQWRibbonControls*>(popup->GetControls()))
            kept->RemoveKept(popup);
        else if (CJQWControls* controls = popup->GetControls())
            controls->Remove(popup);
    }
}

// Adds the clones to whatever controls the group already holds, so the target is expected to be
// empty. Its display bar should be set beforehand, or no option button can be made and the clones
// join no bar.
void CJQWRibbonGroup::Copy(const CJQWRibbonGroup* other)
{
    m_strCaption = other->m_strCaption;
    m_nId = other->m_nId;
    m_nIconId = other->m_nIconId;
    ShowOptionButton(other->m_bShowOptionButton);
    // A button that existed before the call still carries the old id.
    if (m_pControlGroupOption)
        m_pControlGroupOption->SetID(m_nId);
    m_bVisible = other->m_bVisible;
    m_bAlignColumns = other->m_bAlignColumns;
    m_bNoDistribution = other->m_bNoDistribution;
    if (m_pControlGroupPopup) {
        m_pControlGroupPopup->SetCaption(m_strCaption);
        m_pControlGroupPopup->SetID(m_nId);
    }
    for (CJQWControl* control : other->m_arrControls) {
        CJQWControl* clone = control->Clone(FALSE);
        // The source may be collapsed or on an unselected tab, and its controls then carry these
        // flags. Carried over, they would hide the clones in a popup; AddControl sets the tab flag
        // again where it applies.
        clone->SetHideFlags(clone->GetHideFlags() & ~(jqwHideRibbonTab | jqwHideRibbonWrap));
        AddControl(clone);
    }
}

// Last step of a layout: the records, by now in bar coordinates, become the controls' rectangles.
// There must be at least as many records as controls. The wrap flag is recomputed from the
// collapsed state and the record, while hide flags set for other reasons survive.
void CJQWRibbonGroup::FinishLayout()
{
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = m_arrControls[std::size_t(i)];
        const CONTROL_POSITION& record = m_arrPositions[std::size_t(i)];
        DWORD hide = control->GetHideFlags() & ~jqwHideRibbonWrap;
        if (m_bCollapsed || record.bExcluded)
            hide |= jqwHideRibbonWrap;
        control->SetHideFlags(hide);
        control->SetRect(record.rcControl);
        control->SetRowRect(record.rcRow);
    }
    PlaceOptionButton();
    if (m_pControlGroupPopup) {
        DWORD hide = m_pControlGroupPopup->GetHideFlags() & ~jqwHideRibbonWrap;
        if (!m_bCollapsed)
            hide |= jqwHideRibbonWrap;
        m_pControlGroupPopup->SetHideFlags(hide);
        if (m_bCollapsed) {
            CRect r = m_rcGroup;
            // Takes off the 5 pixels that PlaceGroup adds to the group's width, so a group of
            // width 50 has a rectangle of 55 and a popup button of 50.
            r.right = r.left + r.Width() - 5;
            m_pControlGroupPopup->SetRect(r);
            m_pControlGroupPopup->SetRowRect(m_rcGroup);
        }
    }
}

// Draws the theme's frame first and the controls over it, in the command bar font. Controls
// outside the clip rectangle are skipped, and the earlier font is put back at the end.
void CJQWRibbonGroup::Draw(CDC* dc, CRect clip)
{
    CJQWRibbonPaint* paint = PaintOf(m_pDisplayBar);
    paint->DrawGroup(dc, this);
    CJQWPaintManager* manager = m_pDisplayBar ? m_pDisplayBar->GetPaintManager() : nullptr;
    CFont* old = manager ? dc->SelectObject(manager->GetCommandBarFont(m_pDisplayBar)) : nullptr;
    if (m_bCollapsed) {
        if (m_pControlGroupPopup && m_pControlGroupPopup->IsVisible())
            m_pControlGroupPopup->Draw(dc);
    } else {
        // In a popup the controls still look as they do on the ribbon, not as menu items.
        const BOOL inPopup = m_pDisplayBar && m_pDisplayBar->IsPopupBar();
        for (CJQWControl* control : m_arrControls) {
            CRect meet;
            const CRect rect = control->GetRect();
            if (!control->IsVisible() || !meet.IntersectRect(&rect, &clip))
                continue;
            if (inPopup && manager && control->GetType() <= JQW_CONTROL_SPLIT_BUTTON_POPUP
                && !dynamic_cast<CJQWRibbonGroupControlPopup*>(control))
                manager->DrawControlToolBarParent(dc, control, TRUE);
            else
                control->Draw(dc);
        }
        if (m_pControlGroupOption && m_pControlGroupOption->IsVisible())
            m_pControlGroupOption->Draw(dc);
    }
    if (old)
        dc->SelectObject(old);
}

// ---- Collection ---------------------------------------------------------------------------------

CJQWRibbonGroups::~CJQWRibbonGroups()
{
    RemoveAll();
}

CJQWRibbonGroup* CJQWRibbonGroups::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_arrGroups[std::size_t(index)] : nullptr;
}

// Keeps m_nIndex equal to the position in the vector, so it has to run after a change of order.
void CJQWRibbonGroups::Renumber()
{
    for (std::size_t i = 0; i < m_arrGroups.size(); ++i)
        m_arrGroups[i]->m_nIndex = int(i);
}

// An index outside the list is clamped to its ends. The group gets its tab's ribbon and display
// bar before OnAdded runs, because OnAdded puts the buttons on that bar; in a collection without a
// tab it makes none.
CJQWRibbonGroup* CJQWRibbonGroups::InsertAt(int index, CJQWRibbonGroup* group)
{
    index = std::clamp(index, 0, GetCount());
    group->m_pGroups = this;
    if (m_pTab) {
        group->m_pRibbonBar = m_pTab->GetRibbonBar();
        group->m_pDisplayBar = m_pTab->GetDisplayBar();
    }
    m_arrGroups.insert(m_arrGroups.begin() + index, group);
    Renumber();
    group->OnAdded();
    return group;
}

// The list is swapped out first, so code reached from the teardown sees an empty collection and
// not one with half-removed groups. The link to the collection is cut after OnRemoved, which lets
// the group still find its tab during it.
void CJQWRibbonGroups::RemoveAll()
{
    std::vector<CJQWRibbonGroup*> groups;
    groups.swap(m_arrGroups);
    for (CJQWRibbonGroup* group : groups) {
        group->OnRemoved();
        group->m_pGroups = nullptr;
        group->InternalRelease();
    }
}

// Replaces the content with copies of the same runtime classes. The source must be another
// collection, since this one is emptied first.
void CJQWRibbonGroups::Copy(const CJQWRibbonGroups* other)
{
    RemoveAll();
    for (int i = 0; i < other->GetCount(); ++i) {
        const CJQWRibbonGroup* source = other->GetAt(i);
        auto* group = static_cast<CJQWRibbonGroup*>(source->GetRuntimeClass()->CreateObject());
        if (!group)
            continue;
        // Set before InsertAt because OnAdded passes the caption and id on to the popup button. If
        // an earlier group could not be created, InsertAt clamps i and the list stays without
        // holes.
        group->m_strCaption = source->m_strCaption;
        group->m_nId = source->m_nId;
        InsertAt(i, group);
        group->Copy(source);
    }
}

// A point in the gap between two groups belongs to neither and gives null.
CJQWRibbonGroup* CJQWRibbonGroups::HitTest(CPoint point) const
{
    for (CJQWRibbonGroup* group : m_arrGroups)
        if (group->IsVisible() && group->GetRect().PtInRect(point))
            return group;
    return nullptr;
}

// Hidden groups have width 0 and add no gap: widths of 100, 0 and 80 give 100 + 7 + 0 + 80 = 187.
int CJQWRibbonGroups::GetTotalWidth(const std::vector<int>& widths)
{
    int total = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        total += widths[i];
        if (widths[i] != 0 && i + 1 < widths.size())
            total += JQW_RIBBON_GROUP_GAP;
    }
    return total;
}

// Takes one reduction at a time: the lowest level that some group accepts, tried from the right.
// After a success the search starts again at level 0, so mild reductions are used up before
// stronger ones. It ends when the groups fit or when no group accepts a level from 0 to 3, so
// Reduce must return FALSE once it has nothing left to give.
void CJQWRibbonGroups::ReduceToFit(CDC* dc, std::vector<int>& widths, int available)
{
    if (GetTotalWidth(widths) <= available)
        return;
    for (;;) {
        BOOL reduced = FALSE;
        for (int level = 0; level < 4 && !reduced; ++level) {
            for (int i = GetCount() - 1; i >= 0; --i) {
                CJQWRibbonGroup* group = m_arrGroups[std::size_t(i)];
                if (!group->IsVisible() || !group->Reduce(level))
                    continue;
                widths[std::size_t(i)] = group->CalcWidth(dc);
                if (GetTotalWidth(widths) < available)
                    return;
                reduced = TRUE;
                break;
            }
        }
        if (!reduced)
            return;
    }
}

// Expects the records stacked without gaps from the top. With a height of 57 and two records of
// 22, 13 pixels are free and dy is 13 / 3 = 4, so the records move down by 4 and 8. A column that
// already fills the height is left alone.
void CJQWRibbonGroups::DistributeColumn(std::vector<CJQWRibbonGroup::CONTROL_POSITION>& records, int first, int last, int height)
{
    int used = 0;
    for (int i = first; i <= last; ++i)
        if (!records[std::size_t(i)].bExcluded)
            used += records[std::size_t(i)].rcControl.Height();
    if (used >= height)
        return;
    const int dy = (height - used) / (last - first + 2);
    int k = 0;
    for (int i = first; i <= last; ++i)
        if (!records[std::size_t(i)].bExcluded)
            records[std::size_t(i)].rcControl.OffsetRect(0, ++k * dy);
}

// Moves the records in place, so they must be relative to the group again before the next call.
// With a groups height of 94 and a caption of 17, the group is 87 high and its control area 70.
void CJQWRibbonGroups::PlaceGroup(CJQWRibbonGroup* group, int x, int y, int width, int groupsHeight, int captionHeight)
{
    const int hg = groupsHeight - 7;
    const int hc = hg - captionHeight;
    auto& records = group->GetControlPositions();
    for (auto& record : records) {
        if (record.bExcluded)
            continue;
        record.rcControl.OffsetRect(x + 2, y + 2);
        record.rcRow.SetRect(x, y, x + width, y + hc);
    }
    if (group->IsAlignColumns() && !group->IsNoDistribution()) {
        int start = 0;
        while (start < int(records.size())) {
            int end = start;
            // Neighbouring records with the same left edge form one column, so a column's records
            // must follow one another in the list.
            while (end + 1 < int(records.size()) && records[std::size_t(end + 1)].rcControl.left == records[std::size_t(start)].rcControl.left)
                ++end;
            DistributeColumn(records, start, end, hc - 3);
            start = end + 1;
        }
    }
    // The rectangle is 5 wider than the width, while Layout advances by the width plus 7, which
    // leaves 2 pixels between neighbours.
    group->SetRect(CRect(x, y, x + width + 5, y + hg));
}

// Measures, reduces, scrolls, places and finishes, in that order, as the later steps use the
// results of the earlier ones.
void CJQWRibbonGroups::Layout(CDC* dc, CRect groupsRect, CRect margins)
{
    CJQWCommandBar* display = m_pTab ? m_pTab->GetDisplayBar() : nullptr;
    CJQWRibbonScrollableBar* scrollable = GetRibbonScrollableBar(display);
    if (m_arrGroups.empty()) {
        if (scrollable)
            scrollable->ShowScrollButtons(FALSE, FALSE);
        return;
    }
    std::vector<int> widths(m_arrGroups.size(), 0);
    // The base PrepareLayout clears the collapsed state, so a group can open again once there is
    // more room.
    for (CJQWRibbonGroup* group : m_arrGroups)
        if (group->IsVisible())
            group->PrepareLayout(dc);
    for (std::size_t i = 0; i < m_arrGroups.size(); ++i)
        widths[i] = m_arrGroups[i]->IsVisible() ? m_arrGroups[i]->CalcWidth(dc) : 0;
    const int available = groupsRect.Width() - margins.right - margins.left;
    ReduceToFit(dc, widths, available);
    int total = 0, visible = 0;
    for (std::size_t i = 0; i < m_arrGroups.size(); ++i)
        if (m_arrGroups[i]->IsVisible()) {
            total += widths[i] + (visible++ ? JQW_RIBBON_GROUP_GAP : 0);
        }
    int offset = 0;
    // The requested position is limited to what is really out of view. With a total of 500, 400
    // available and 140 requested, the offset is 100; the left button shows and the right one does
    // not, since 500 - 100 - 400 = 0. The request itself is not changed.
    if (total > available && scrollable)
        offset = std::max(0, std::min(scrollable->GetGroupsScrollPos(), total - available));
    m_nScrollOffset = offset;
    if (scrollable)
        scrollable->ShowScrollButtons(offset > 0, total - offset - available > 0);
    CJQWRibbonBar* ribbon = m_pTab ? m_pTab->GetRibbonBar() : nullptr;
    CJQWRibbonPaint* paint = PaintOf(display);
    const int groupsHeight = ribbon ? ribbon->GetGroupsHeight() : groupsRect.Height();
    int x = groupsRect.left + margins.left - offset;
    for (std::size_t i = 0; i < m_arrGroups.size(); ++i) {
        CJQWRibbonGroup* group = m_arrGroups[i];
        if (!group->IsVisible())
            continue;
        PlaceGroup(group, x, groupsRect.top + margins.top, widths[i], groupsHeight, paint->GetGroupCaptionHeight());
        x += widths[i] + JQW_RIBBON_GROUP_GAP;
    }
    for (CJQWRibbonGroup* group : m_arrGroups)
        if (group->IsVisible())
            group->FinishLayout();
}

// ---- Scrolling ----------------------------------------------------------------------------------

CJQWRibbonScrollableBar::CControlGroupsScroll::CControlGroupsScroll(CJQWRibbonScrollableBar* owner, int direction)
    : m_pOwner(owner)
    , m_nDirection(direction)
{
    m_dwFlags = jqwFlagSkipFocus | jqwFlagNoMovable;
}

void CJQWRibbonScrollableBar::CControlGroupsScroll::Draw(CDC* dc)
{
    PaintOf(m_pParent)->DrawGroupsScrollButton(dc, this, m_nDirection == 1);
}

// Scrolls at once and then runs its own message loop while the mouse button is held. Keyboard
// clicks, and calls made with the button already up, are ignored.
void CJQWRibbonScrollableBar::CControlGroupsScroll::OnClick(BOOL keyboard, CPoint)
{
    CJQWCommandBar* bar = m_pParent;
    if (keyboard || !bar || !bar->GetSafeHwnd() || ::GetKeyState(VK_LBUTTON) >= 0)
        return;
    // Messages dispatched in the loop can remove this button from its bar; the extra reference
    // keeps it alive until the end.
    InternalAddRef();
    SetPressed(1);
    RedrawParent(FALSE);
    m_pOwner->OnGroupsScroll(m_nDirection == 1);
    const HWND window = bar->GetSafeHwnd();
    // With a double-click time of 500 ms the first repeat comes after 400 ms and later ones every
    // 50 ms.
    const UINT doubleClick = ::GetDoubleClickTime();
    ::SetTimer(window, JQW_TIMER_GROUPS_SCROLL, doubleClick * 4 / 5, nullptr);
    ::SetCapture(window);
    BOOL first = TRUE;
    // Losing the capture ends the loop, and so does the button being hidden when its end of the
    // area is reached.
    while (::GetCapture() == window && IsVisible()) {
        MSG msg {};
        // A quit message is posted again so that the outer message loop sees it too.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == JQW_TIMER_GROUPS_SCROLL) {
            m_pOwner->OnGroupsScroll(m_nDirection == 1);
            if (first) {
                first = FALSE;
                ::SetTimer(window, JQW_TIMER_GROUPS_SCROLL, doubleClick / 10, nullptr);
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (::GetCapture() == window)
        ::ReleaseCapture();
    // The window may have been destroyed by a message dispatched in the loop.
    if (::IsWindow(window))
        ::KillTimer(window, JQW_TIMER_GROUPS_SCROLL);
    SetPressed(0);
    if (!IsVisible() && m_pParent && m_pParent->GetSafeHwnd())
        m_pParent->SetSelected(-1);
    RedrawParent(FALSE);
    InternalRelease();
}

// Must run before the buttons are used, as it also sets the bar that scrolling lays out again. The
// reference from new goes to the bar's controls and the added one is released in the destructor.
void CJQWRibbonScrollableBar::InitScrollableBar(CJQWCommandBar* owner)
{
    m_pParent = owner;
    m_pControlScrollGroupsRight = new CControlGroupsScroll(this, 0);
    m_pControlScrollGroupsLeft = new CControlGroupsScroll(this, 1);
    for (CControlGroupsScroll* button : { m_pControlScrollGroupsRight, m_pControlScrollGroupsLeft }) {
        button->SetHideFlags(jqwHideRibbonScroll);
        button->InternalAddRef(); // kept past a removal of all controls
        owner->GetControls()->InsertControl(button);
    }
}

CJQWRibbonScrollableBar::~CJQWRibbonScrollableBar()
{
    for (CControlGroupsScroll* button : { m_pControlScrollGroupsLeft, m_pControlScrollGroupsRight })
        if (button)
            button->InternalRelease();
}

// The buttons lie over the ends of the groups area, covering 12 pixels of it and reaching 1
// beyond. They use a hide flag of their own, so showing one does not override other reasons to
// hide it.
void CJQWRibbonScrollableBar::ShowScrollButtons(BOOL left, BOOL right)
{
    const CRect g = GetGroupsRect();
    auto place = [](CControlGroupsScroll* button, BOOL show, CRect rect) {
        if (!button)
            return;
        if (show) {
            button->SetHideFlags(button->GetHideFlags() & ~jqwHideRibbonScroll);
            button->SetRect(rect);
        } else {
            button->SetHideFlags(button->GetHideFlags() | jqwHideRibbonScroll);
        }
    };
    place(m_pControlScrollGroupsLeft, left, CRect(g.left - 1, g.top, g.left + 12, g.bottom));
    place(m_pControlScrollGroupsRight, right, CRect(g.right - 12, g.top, g.right + 1, g.bottom));
}

// Steps from the applied offset and not from the last request, so a request past the end does not
// pile up. At an applied 100 a step left asks for 60 and a step right for 140; while the end holds
// the offset at 100, a further step right asks for 140 again and causes no new layout.
void CJQWRibbonScrollableBar::ScrollStep(CJQWRibbonGroups* groups, BOOL left)
{
    const int applied = groups ? groups->GetScrollOffset() : 0;
    const int wanted = left ? std::max(0, applied - JQW_RIBBON_SCROLL_STEP) : applied + JQW_RIBBON_SCROLL_STEP;
    if (wanted != m_nGroupsScrollPos) {
        m_nGroupsScrollPos = wanted;
        m_pParent->OnRecalcLayout();
    }
}

// Keeps the control clear of the 12 pixels a scroll button covers. In an area from 0 to 400, a
// control with left -20 at offset 80 asks for 80 - 20 - 12 = 48, which moves it to 12; one with
// right 430 raises the offset by 42 and ends at 388. A side whose button is hidden has nothing
// more to scroll to and is skipped.
void CJQWRibbonScrollableBar::EnsureControlVisible(CJQWRibbonGroups* groups, CRect controlRect)
{
    const int applied = groups ? groups->GetScrollOffset() : 0;
    const CRect g = GetGroupsRect();
    int wanted = applied;
    const BOOL leftShown = m_pControlScrollGroupsLeft && m_pControlScrollGroupsLeft->IsVisible();
    const BOOL rightShown = m_pControlScrollGroupsRight && m_pControlScrollGroupsRight->IsVisible();
    if (controlRect.left < 12 && leftShown)
        wanted = applied + controlRect.left - 12;
    else if (controlRect.right > g.right && rightShown)
        wanted = applied + controlRect.right - g.Width() + 12;
    wanted = std::max(0, wanted);
    if (wanted != applied) {
        m_nGroupsScrollPos = wanted;
        m_pParent->OnRecalcLayout();
    }
}

// Null for a bar that has no scrolling groups area, which callers must check. The scrolling state
// is a separate base class, hence the dynamic casts.
CJQWRibbonScrollableBar* GetRibbonScrollableBar(CJQWCommandBar* bar)
{
    if (!bar)
        return nullptr;
    if (bar->IsRibbonBar())
        return dynamic_cast<CJQWRibbonScrollableBar*>(bar);
    return dynamic_cast<CJQWRibbonTabPopupToolBar*>(bar);
}

// ---- Option button -------------------------------------------------------------------------------

CJQWRibbonGroupControlOption::CJQWRibbonGroupControlOption()
{
    m_dwFlags = jqwFlagNoMovable;
}

BOOL CJQWRibbonGroupControlOption::IsVisible(DWORD mask) const
{
    if (GetRibbonGroup() && !GetRibbonGroup()->IsVisible())
        return FALSE;
    return CJQWControlButton::IsVisible(mask);
}

// Measuring and drawing share one theme routine, and its last argument tells them apart, so size
// and picture come from the same code.
CSize CJQWRibbonGroupControlOption::GetSize(CDC* dc)
{
    return PaintOf(m_pParent)->DrawGroupOptionButton(this, dc, FALSE);
}

void CJQWRibbonGroupControlOption::Draw(CDC* dc)
{
    PaintOf(m_pParent)->DrawGroupOptionButton(this, dc, TRUE);
}

CJQWControl* CJQWRibbonGroupControlOption::Clone(BOOL deep) const
{
    auto* clone = new CJQWRibbonGroupControlOption;
    clone->Copy(this, deep);
    return clone;
}

// ---- Popup button and popup ---------------------------------------------------------------------

CJQWRibbonGroupControlPopup::CJQWRibbonGroupControlPopup()
{
    m_controlType = JQW_CONTROL_BUTTON_POPUP;
    m_dwFlags = jqwFlagNoUpdate;
    CJQWPopupToolBar* bar = CJQWPopupToolBar::CreatePopupToolBar(nullptr);
    SetCommandBar(bar);
    // The control keeps the bar through SetCommandBar, so the creator's reference is given up.
    bar->InternalRelease();
}

CJQWRibbonGroupControlPopup::CJQWRibbonGroupControlPopup(CJQWRibbonGroup* group)
    : CJQWRibbonGroupControlPopup()
{
    m_pGroup = group;
    SetRibbonGroup(group);
}

// Bits in mask name hide flags to disregard: with jqwHideRibbonWrap in it, the button of a group
// that is not collapsed passes this test too.
BOOL CJQWRibbonGroupControlPopup::IsVisible(DWORD mask) const
{
    if (m_pAction && !m_pAction->GetVisible())
        return FALSE;
    if (m_dwHideFlags & ~mask)
        return FALSE;
    // The group's own button follows its group; a copy on the quick-access toolbar stays.
    if (GetRibbonGroup() && !GetRibbonGroup()->IsVisible())
        return FALSE;
    return TRUE;
}

CJQWRibbonGroup* CJQWRibbonGroupControlPopup::GetGroup() const
{
    if (m_pGroup)
        return m_pGroup;
    // A copy finds the group by its id each time: the group may have gone, or the copy may come
    // from a stored layout.
    CJQWCommandBar* root = m_pParent ? m_pParent->GetRootParentBar() : nullptr;
    auto* ribbon = root && root->IsRibbonBar() ? dynamic_cast<CJQWRibbonBar*>(root) : nullptr;
    // An id of 0 is what a group has by default, so it cannot single one out and is not looked up.
    return ribbon && GetID() > 0 ? ribbon->FindGroup(GetID()) : nullptr;
}

CSize CJQWRibbonGroupControlPopup::GetSize(CDC* dc)
{
    return PaintOf(m_pParent)->DrawGroupPopupButton(dc, this, FALSE);
}

void CJQWRibbonGroupControlPopup::Draw(CDC* dc)
{
    PaintOf(m_pParent)->DrawGroupPopupButton(dc, this, TRUE);
}

void CJQWRibbonGroupControlPopup::Copy(const CJQWControl* other, BOOL deep)
{
    // The copy does not keep the group (GetGroup).
    CJQWControlPopup::Copy(other, deep);
}

CJQWControl* CJQWRibbonGroupControlPopup::Clone(BOOL deep) const
{
    auto* clone = new CJQWRibbonGroupControlPopup;
    clone->Copy(this, deep);
    return clone;
}

// Opening builds a new popup bar, so the popup shows the group's controls as they are now. When no
// group is found the popup is an empty bar. Returns FALSE without a parent window or when the
// popup does not open.
BOOL CJQWRibbonGroupControlPopup::SetPopupOpen(BOOL open)
{
    if (open) {
        CJQWRibbonGroup* group = GetGroup();
        CJQWCommandBar* popup = group ? static_cast<CJQWCommandBar*>(new CJQWRibbonGroupPopupToolBar(group))
                                      : static_cast<CJQWCommandBar*>(CJQWPopupToolBar::CreatePopupToolBar(nullptr));
        popup->SetCommandBars(m_pParent ? m_pParent->GetCommandBars() : nullptr);
        SetCommandBar(popup);
        popup->InternalRelease();
    }
    if (!m_pCommandBar || !m_pParent || !m_pParent->GetSafeHwnd())
        return FALSE;
    m_bPopup = open;
    if (!open) {
        m_pCommandBar->SetTrackingMode(0, TRUE, FALSE);
        RedrawParent();
        return TRUE;
    }
    // The button is repainted in its open state before the popup appears, since m_bPopup is
    // already set.
    RedrawParent(FALSE);
    m_pParent->UpdateWindow();
    if (!m_pCommandBar->Popup(this, m_nSelected == 2 || m_nSelected == 3)) {
        m_bPopup = FALSE;
        return FALSE;
    }
    RedrawParent(FALSE);
    return TRUE;
}

// Builds a private copy of the group with this bar as its display bar, so its visibility does not
// depend on the selected tab. It points to the source's collection to find the tab but is not in
// that collection's list. The links, caption and id come before OnAdded, and OnAdded before Copy,
// which updates the buttons made there.
CJQWRibbonGroupPopupToolBar::CJQWRibbonGroupPopupToolBar(CJQWRibbonGroup* group)
{
    m_pRibbonBar = group->GetRibbonBar();
    m_pGroup = static_cast<CJQWRibbonGroup*>(group->GetRuntimeClass()->CreateObject());
    m_pGroup->m_pRibbonBar = m_pRibbonBar;
    m_pGroup->m_pDisplayBar = this;
    m_pGroup->m_pGroups = group->GetGroups();
    m_pGroup->m_strCaption = group->GetCaption();
    m_pGroup->m_nId = group->GetID();
    m_pGroup->OnAdded();
    m_pGroup->Copy(group);
    const int caption = PaintOf(m_pRibbonBar)->GetGroupCaptionHeight();
    m_rcBorders.SetRect(2, 2, 3, caption + 1);
    SetHoverOpensPopups(FALSE);
    SetFlags(JQW_FLAGS_GROUPED);
    if (m_pRibbonBar)
        EnableAnimation(m_pRibbonBar->IsAnimationEnabled());
}

// Runs before the base destructor, so the bar's controls still exist when OnRemoved takes the
// copies out of them.
CJQWRibbonGroupPopupToolBar::~CJQWRibbonGroupPopupToolBar()
{
    if (m_pGroup) {
        m_pGroup->OnRemoved();
        m_pGroup->m_pGroups = nullptr;
        m_pGroup->InternalRelease();
    }
}

// Lays the copy out at full size, as Reduce is not called, and ignores both arguments. A width of
// 120 and a groups height of 94 give 2 + 3 + 120 = 125 by 87, the same as the rectangle PlaceGroup
// sets. Without a group the size is 0 by 0.
CSize CJQWRibbonGroupPopupToolBar::CalcSize(int, DWORD)
{
    if (!m_pGroup)
        return CSize(0, 0);
    CClientDC dc(this);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetCommandBarFont(this)) : nullptr;
    UpdateShortcutTexts();
    m_pGroup->PrepareLayout(&dc);
    const int width = m_pGroup->CalcWidth(&dc);
    const int groupsHeight = m_pRibbonBar ? m_pRibbonBar->GetGroupsHeight() : 100;
    CJQWRibbonGroups::PlaceGroup(m_pGroup, 0, 0, width, groupsHeight, PaintOf(this)->GetGroupCaptionHeight());
    m_pGroup->FinishLayout();
    if (old)
        dc.SelectObject(old);
    return CSize(m_rcBorders.left + m_rcBorders.right + width, groupsHeight - 7);
}

// The background has to come first, as the group is drawn over it.
void CJQWRibbonGroupPopupToolBar::DrawCommandBar(CDC* dc, CRect clip)
{
    if (!dc)
        return;
    PaintOf(this)->FillGroupPopupToolBar(dc, m_pGroup, this);
    if (m_pGroup)
        m_pGroup->Draw(dc, clip);
}

// Takes the ribbon's sizes, as GetButtonSize does, so that the copied controls measure as they do
// on the ribbon.
CSize CJQWRibbonGroupPopupToolBar::GetIconSize() const
{
    return m_pRibbonBar ? m_pRibbonBar->GetIconSize() : CJQWPopupToolBar::GetIconSize();
}

CSize CJQWRibbonGroupPopupToolBar::GetButtonSize() const
{
    return m_pRibbonBar ? m_pRibbonBar->GetButtonSize() : CJQWPopupToolBar::GetButtonSize();
}
