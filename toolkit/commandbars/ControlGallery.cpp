/*
 * Lays out a collection of gallery items inside a command bar, or acts as an ordinary popup button
 * when IsInline is false, in which case most overrides hand over to CJQWControlPopup. Reposition
 * computes unscrolled item rectangles in the bar's client coordinates; painting, hit testing and
 * accessibility subtract m_nScrollPos when they read them. Mouse and keyboard both move
 * m_nHotItem, and that drives the preview notifications: a start, changes, then either apply from
 * Execute or cancel. The rectangles go stale when items, margins or the control's rectangle
 * change, so Reposition has to run after such a change. The second class is a drop-down bar that
 * makes a gallery serve as a combo box's list by forwarding list calls to its first control.
 */
#include "toolkit/commandbars/ControlGallery.h"

#include "platform/framework/DC.h"
#include "platform/framework/Wnd.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Input.h"
#include "platform/user/Timers.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/GalleryPaintManager.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/controls/persist/PropExchange.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CJQWControlGallery, CJQWControlPopup)
IMPLEMENT_DYNCREATE(CJQWControlComboBoxGalleryPopupBar, CJQWControlComboBoxPopupBar)

namespace {

// Label rows: 19 pixels and a 1-pixel gap.
constexpr int kLabelHeight = 19;
constexpr int kLabelStep = 20;
// The largest margin a stored layout may give.
constexpr LONG kMaxStoredMargin = 4096;
// The gallery's own hover delay before a preview begins.
constexpr UINT kPreviewDelay = 200;

// Active Accessibility roles and states. The last value joins two state bits, focusable 0x100000
// and selectable 0x200000.
enum : LONG {
    kRoleList = 33,
    kRoleListItem = 34,
    kStateSelected = 0x2,
    kStateFocused = 0x4,
    kStateFocusableSelectable = 0x300000,
};

// Allocates a new BSTR with an explicit length; by the COM rule for returned strings the receiver
// frees it.
BSTR Text(const CString& text)
{
    return SysAllocStringLen(text.GetString(), UINT(text.GetLength()));
}

} // namespace

CJQWControlGallery::CJQWControlGallery()
{
    m_controlType = JQW_CONTROL_GALLERY;
    m_dwFlags = jqwFlagShowPopupBarTip;
    m_nWidth = 120;
    m_nHeight = 60;
}

CJQWControlGallery::~CJQWControlGallery()
{
    // Gives back the reference that SetItems took.
    if (m_pItems)
        m_pItems->InternalRelease();
}

// Shares the collection by reference count instead of copying it. The hot index and scroll
// position belong to the old collection, so both are reset before the new items are laid out.
void CJQWControlGallery::SetItems(CJQWGalleryItemCollection* items)
{
    if (items == m_pItems)
        return;
    // The new collection is referenced before the old one is released, so an object that is kept
    // alive through the old one cannot vanish in between.
    if (items)
        items->InternalAddRef();
    if (m_pItems)
        m_pItems->InternalRelease();
    m_pItems = items;
    m_nHotItem = -1;
    m_nScrollPos = 0;
    Reposition();
}

int CJQWControlGallery::GetItemCount() const
{
    return m_pItems ? m_pItems->GetItemCount() : 0;
}

CJQWGalleryItem* CJQWControlGallery::GetItem(int index) const
{
    return m_pItems ? m_pItems->GetItem(index) : nullptr;
}

int CJQWControlGallery::ItemHeight() const
{
    return m_pItems ? m_pItems->GetItemSize().cy : 0;
}

// May return null when there is no paint manager. The measuring methods then fall back to fixed
// sizes or system metrics, and Draw paints nothing for an inline gallery.
CJQWControlGalleryPaintManager* CJQWControlGallery::GetGalleryPaintManager() const
{
    CJQWPaintManager* manager = GetPaintManager();
    return manager ? manager->GetGalleryPaintManager() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout.

CRect CJQWControlGallery::GetBorderMargins() const
{
    CRect margins = m_rcMargins;
    // Replaces the stored bottom margin rather than adding to it, leaving a two-pixel space before
    // the next visible control of the popup.
    if (IsSeparatedInPopup())
        margins.bottom = 2;
    if (m_bShowBorders)
        margins.InflateRect(1, 1);
    // The width reserved here must equal the one GetScrollBarRect uses, or items would run under
    // the scroll bar or leave a gap beside it. A drop-down gallery has a button column instead of
    // a system-style bar, hence the two widths.
    if (m_bShowScrollBar) {
        const CJQWControlGalleryPaintManager* manager = GetGalleryPaintManager();
        if (HasDropDown())
            margins.right += manager ? manager->m_nScrollColumnWidth : 16;
        else
            margins.right += manager ? manager->m_cxVScroll : ::GetSystemMetrics(SM_CXVSCROLL);
    }
    return margins;
}

CRect CJQWControlGallery::GetItemsRect() const
{
    const CRect margins = GetBorderMargins();
    CRect rect = m_rcControl;
    rect.left += margins.left;
    rect.top += margins.top;
    rect.right -= margins.right;
    rect.bottom -= margins.bottom;
    return rect;
}

// True for a borderless gallery on a popup bar when a visible control follows it. Hidden controls
// after it do not count, so a gallery that is last among the visible ones keeps its own bottom
// margin.
BOOL CJQWControlGallery::IsSeparatedInPopup() const
{
    if (!m_pParent || m_pParent->GetType() != jqwBarTypePopup || m_bShowBorders)
        return FALSE;
    CJQWControls* controls = m_pParent->GetControls();
    if (!controls)
        return FALSE;
    for (int i = m_nIndex + 1; i < controls->GetCount(); ++i)
        if (CJQWControl* next = controls->GetAt(i); next && next->IsVisible())
            return TRUE;
    return FALSE;
}

// Flows the items left to right into rows and starts a new row at each visible label. Records stay
// parallel to the collection, so index i means the same item in both, and hidden labels keep an
// empty rectangle as a placeholder. Without a parent, inline mode or items, the record list stays
// empty, which is why the readers check indexes against its size and not against the item count.
void CJQWControlGallery::Reposition()
{
    m_arrRects.clear();
    m_nItemsHeight = 0;
    if (!m_pParent || !IsInline() || !m_pItems) {
        UpdateScrollBar();
        return;
    }
    const CRect bounds = GetItemsRect();
    int y = bounds.top;
    int x = bounds.left;
    // True while the current row holds no item yet. Such a row must not add its height again,
    // because a label has already moved y past itself.
    BOOL rowStart = TRUE;
    int rowHeight = 0;
    const int count = m_pItems->GetItemCount();
    m_arrRects.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        GALLERYITEM_POSITION& record = m_arrRects[size_t(i)];
        CJQWGalleryItem* item = m_pItems->GetItem(i);
        record.pItem = item;
        record.bBeginRow = FALSE;
        if (item->IsLabel()) {
            if (!m_bShowLabels) {
                record.rcItem.SetRectEmpty();
                continue;
            }
            // Closes the unfinished row above the label. With a row 30 high starting at y 10, the
            // label lands at 40 and the items after it at 60.
            if (!rowStart)
                y += rowHeight;
            record.rcItem.SetRect(bounds.left, y, bounds.right, y + kLabelHeight);
            record.bBeginRow = TRUE;
            rowHeight = 0;
            rowStart = TRUE;
            x = bounds.left;
            y += kLabelStep;
            continue;
        }
        CSize size = item->GetSize();
        // A width of zero asks for the full row, so such items end up one below the other.
        if (size.cx == 0)
            size.cx = bounds.Width();
        if (rowStart) {
            // The first item of a row is placed without a width test, so an item wider than the
            // gallery still gets a row of its own instead of wrapping endlessly. With 100 pixels
            // of room and items 40 wide, the first two sit at offsets 0 and 40; the third would
            // end at 120 and wraps.
            record.bBeginRow = TRUE;
        } else if (x + size.cx > bounds.right) {
            record.bBeginRow = TRUE;
            x = bounds.left;
            y += rowHeight;
            rowHeight = 0;
        }
        record.rcItem.SetRect(x, y, x + size.cx, y + size.cy);
        // Rows are as tall as their tallest item, so items of mixed height do not overlap the next
        // row.
        rowHeight = std::max(rowHeight, int(size.cy));
        rowStart = FALSE;
        x += size.cx;
    }
    // The last row has not been added to y yet, unless the list ended with a label.
    if (!rowStart)
        y += rowHeight;
    m_nItemsHeight = y - bounds.top;
    UpdateScrollBar();
}

// Returns the index of the item under the point, or -1 for a label, a gap, a disabled gallery or
// one that is not inline. The optional rectangle is the scrolled one and is not clipped to the
// visible area, unlike the result of GetItemRect; it is filled for labels too.
int CJQWControlGallery::HitTestItem(CPoint point, CRect* rect) const
{
    if (!GetEnabled() || !IsInline())
        return -1;
    const CRect bounds = GetItemsRect();
    // Items scrolled out of view lie under the borders and margins; they are not hit there.
    if (!bounds.PtInRect(point))
        return -1;
    for (size_t i = 0; i < m_arrRects.size(); ++i) {
        CRect moved = m_arrRects[i].rcItem;
        moved.OffsetRect(0, -m_nScrollPos);
        // Records run from top to bottom, so nothing after this one can be visible.
        if (moved.top >= bounds.bottom)
            return -1;
        if (moved.PtInRect(point)) {
            if (rect)
                *rect = moved;
            return m_arrRects[i].pItem->IsLabel() ? -1 : int(i);
        }
    }
    return -1;
}

// Gives the visible part of an item after scrolling. It is empty for a bad index, a hidden label
// or an item scrolled out of view, and callers use that emptiness as the test for nothing to show.
CRect CJQWControlGallery::GetItemRect(int index) const
{
    if (index < 0 || index >= int(m_arrRects.size()))
        return CRect(0, 0, 0, 0);
    CRect moved = m_arrRects[size_t(index)].rcItem;
    moved.OffsetRect(0, -m_nScrollPos);
    CRect clipped;
    clipped.IntersectRect(&moved, GetItemsRect());
    return clipped;
}

// ---------------------------------------------------------------------------------------------
// Scrolling.

void CJQWControlGallery::SetScrollPos(int position)
{
    // The lower bound has to be applied last. With 40 pixels of items in a view of 60, the first
    // step gives -20 and the second brings it back to 0.
    position = std::min(position, m_nItemsHeight - GetItemsRect().Height());
    position = std::max(position, 0);
    if (position == m_nScrollPos)
        return;
    m_nScrollPos = position;
    // Scrolling does not alter the stored rectangles; the call matters here because it ends by
    // updating the scroll bar.
    Reposition();
    RedrawParent(FALSE);
}

// Works out a target for each scroll code and leaves the clamping to SetScrollPos. That is why
// SB_BOTTOM can simply pass the full height and line or page steps need no end checks.
void CJQWControlGallery::DoScroll(int code, int position)
{
    const int height = ItemHeight();
    const int visible = GetItemsRect().Height();
    switch (code) {
    case SB_LINEUP:
        SetScrollPos(m_nScrollPos - height);
        break;
    case SB_LINEDOWN:
        SetScrollPos(m_nScrollPos + height);
        break;
    case SB_PAGEUP:
        SetScrollPos(m_nScrollPos - visible);
        break;
    case SB_PAGEDOWN:
        SetScrollPos(m_nScrollPos + visible);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        SetScrollPos(position);
        break;
    case SB_TOP:
        SetScrollPos(0);
        break;
    case SB_BOTTOM:
        SetScrollPos(m_nItemsHeight);
        break;
    default:
        break;
    }
}

// The range is inclusive, hence the minus one. With 200 pixels of items and a view of 60, nMax is
// 199 and nPage 60, so the last position is 199 - 60 + 1 = 140, the same limit SetScrollPos
// applies.
void CJQWControlGallery::GetScrollInfo(SCROLLINFO* info)
{
    info->nMin = 0;
    info->nMax = std::max(m_nItemsHeight - 1, 0);
    // Margins larger than the control make the height negative, which would turn into a huge page
    // once cast to unsigned.
    info->nPage = UINT(std::max(GetItemsRect().Height(), 0));
    info->nPos = m_nScrollPos;
    info->nTrackPos = m_nScrollPos;
}

CRect CJQWControlGallery::GetScrollBarRect()
{
    if (!m_bShowScrollBar)
        return CRect(0, 0, 0, 0);
    CRect rect = m_rcControl;
    if (m_bShowBorders)
        rect.DeflateRect(1, 1);
    const CJQWControlGalleryPaintManager* manager = GetGalleryPaintManager();
    int width = 0;
    if (HasDropDown())
        width = manager ? manager->m_nScrollColumnWidth : 16;
    else
        width = manager ? manager->m_cxVScroll : ::GetSystemMetrics(SM_CXVSCROLL);
    rect.left = rect.right - width;
    return rect;
}

// For a drop-down gallery the column is split into three stacked buttons, up, down and drop-down,
// with no track or thumb. With a top of 100 and both heights 19, up covers 100 to 119, down 119 to
// 138, and the drop-down button takes the rest.
void CJQWControlGallery::CalcScrollBarInfo(const CRect& rect, JQW_SCROLLBAR_INFO* info, const SCROLLINFO& scroll)
{
    if (!HasDropDown()) {
        CJQWScrollBase::CalcScrollBarInfo(rect, info, scroll);
        return;
    }
    const CJQWControlGalleryPaintManager* manager = GetGalleryPaintManager();
    const int up = manager ? manager->m_nScrollUpHeight : 19;
    const int down = manager ? manager->m_nScrollDownHeight : 19;
    info->rect = rect;
    info->start = rect.top;
    info->end = rect.bottom;
    info->crossStart = rect.left;
    info->crossEnd = rect.right;
    info->minimum = scroll.nMin;
    info->maximum = scroll.nMax;
    info->page = int(scroll.nPage);
    info->position = scroll.nPos;
    info->firstArrowEnd = info->secondArrowStart = rect.top + up;
    info->dropDownStart = info->firstArrowEnd + down;
    info->thumbSize = 0;
    // A thumb and track of no length, all at one point, leave no area between the two arrows to
    // hit or drag.
    info->thumbStart = info->thumbEnd = info->trackStart = info->secondArrowStart;
    info->movableLength = 0;
}

void CJQWControlGallery::UpdateScrollBar()
{
    CJQWScrollBase::UpdateScrollBar();
}

void CJQWControlGallery::RedrawScrollBar()
{
    if (m_pParent && IsVisible())
        m_pParent->Redraw(&m_rcControl, FALSE);
}

// A drop-down gallery's arrows stop working at the ends of the range, while an ordinary scroll bar
// stays usable whenever the gallery is enabled. With 200 pixels of items in a view of 60, the
// second arrow works while the position is below 140.
BOOL CJQWControlGallery::CanScroll(int hitCode) const
{
    if (!GetEnabled())
        return FALSE;
    if (!HasDropDown())
        return TRUE;
    if (hitCode == jqwScrollHitFirstArrow)
        return m_nScrollPos > 0;
    if (hitCode == jqwScrollHitSecondArrow)
        return m_nScrollPos < m_nItemsHeight - GetItemsRect().Height();
    return TRUE;
}

// Returns 0 on success and -1 for a bad index. An item near the end may not reach the top, because
// SetScrollPos stops at the last full view.
int CJQWControlGallery::SetTopIndex(int index)
{
    // An index equal to the count names no record either.
    if (index < 0 || index >= int(m_arrRects.size()))
        return -1;
    SetScrollPos(m_arrRects[size_t(index)].rcItem.top - GetItemsRect().top);
    return 0;
}

// Scrolls as little as needed to show an item. One below the view is aligned to the bottom edge,
// one above to the top edge, and a visible one causes no movement. SetHotItem also passes -1 here,
// which is ignored.
void CJQWControlGallery::EnsureVisible(int index)
{
    if (!m_pParent || !m_pParent->GetSafeHwnd() || !m_pItems || index < 0 || index >= int(m_arrRects.size()))
        return;
    const CRect bounds = GetItemsRect();
    const CRect record = m_arrRects[size_t(index)].rcItem;
    if (record.top - m_nScrollPos >= bounds.top) {
        // Stored rectangles are unscrolled, so the difference is the position itself. In a view
        // from 10 to 70, an item at 100 to 130 gives 60 and is then shown at 40 to 70.
        if (record.bottom - m_nScrollPos > bounds.bottom)
            SetScrollPos(record.bottom - bounds.bottom);
        return;
    }
    // When scrolling up, the item's group label is brought into view as well if both fit. With a
    // view of 60 and an item of 30 the reach is 30: a label 20 pixels above is shown, but with
    // another row in between it is 50 above, so the search stops and the item itself goes to the
    // top.
    if (m_bShowLabels) {
        const int reach = bounds.Height() - record.Height();
        for (int i = index - 1; i >= 0; --i) {
            const GALLERYITEM_POSITION& before = m_arrRects[size_t(i)];
            if (before.rcItem.IsRectEmpty())
                continue;
            if (record.top - before.rcItem.top > reach)
                break;
            if (before.pItem->IsLabel()) {
                SetScrollPos(before.rcItem.top - bounds.top);
                return;
            }
        }
    }
    SetScrollPos(record.top - bounds.top);
}

// ---------------------------------------------------------------------------------------------
// Choosing the next item.

int CJQWControlGallery::GetNextSelectable(int from, int direction) const
{
    const int count = GetItemCount();
    if (count == 0)
        return -1;
    int index = (from == -1 && direction < 0) ? count - 1 : from + direction;
    int wraps = 0;
    for (;;) {
        if (index >= count) {
            // Starting from outside, reaching the end means that all items have been looked at
            // already.
            if (from == -1)
                return -1;
            index = 0;
            ++wraps;
        } else if (index < 0) {
            index = count - 1;
            ++wraps;
        }
        // A second wrap means a full round without finding an item; without this test a collection
        // of labels would loop forever.
        if (wraps > 1)
            return -1;
        if (!GetItem(index)->IsLabel())
            return index;
        index += direction;
    }
}

// Moves left or right and stays in the row by wrapping at its ends. With rows 0 1 2 and 3 4, right
// from 2 gives 0 and left from 3 gives 4. If the view is too narrow for two columns the start is
// returned unchanged, and an invalid start gives the first or last item.
int CJQWControlGallery::GetNextInRow(int from, int direction) const
{
    const int width = m_pItems ? m_pItems->GetItemSize().cx : 0;
    if (width == 0 || GetItemsRect().Width() < 2 * width)
        return from;
    if (from < 0 || from >= int(m_arrRects.size()))
        return GetNextSelectable(-1, direction);
    const auto empty = [&](int i) { return m_arrRects[size_t(i)].rcItem.IsRectEmpty(); };
    const int count = int(m_arrRects.size());
    if (direction < 0) {
        if (!m_arrRects[size_t(from)].bBeginRow) {
            for (int i = from - 1; i >= 0; --i)
                if (!empty(i))
                    return i;
            return from;
        }
        // From the first item of a row, going left means running forward to the item just before
        // the next row begins.
        int last = from;
        for (int i = from + 1; i < count && !m_arrRects[size_t(i)].bBeginRow; ++i)
            if (!empty(i))
                last = i;
        return last;
    }
    for (int i = from + 1; i < count; ++i) {
        if (empty(i))
            continue;
        if (!m_arrRects[size_t(i)].bBeginRow)
            return i;
        break;
    }
    // The row has ended, so go back to the record that opened it.
    for (int i = from; i >= 0; --i)
        if (m_arrRects[size_t(i)].bBeginRow)
            return i;
    return from;
}

// Looks for the nearest record in the given direction whose left edge is exactly the same, passing
// over rows too short to have that column. It returns -1 when there is none, which lets the up and
// down keys leave the gallery.
int CJQWControlGallery::GetNextInColumn(int from, int direction) const
{
    if (from < 0 || from >= int(m_arrRects.size()))
        return GetNextSelectable(-1, direction);
    const int left = m_arrRects[size_t(from)].rcItem.left;
    for (int i = from + direction; i >= 0 && i < int(m_arrRects.size()); i += direction) {
        const GALLERYITEM_POSITION& record = m_arrRects[size_t(i)];
        if (!record.pItem->IsLabel() && !record.rcItem.IsRectEmpty() && record.rcItem.left == left)
            return i;
    }
    return -1;
}

// Goes as far as possible while the distance stays below one view height. With a view of 60 and
// rows of 30, paging down from the first row accepts the second at distance 30 and stops at the
// third at 60. As the records of the accepted row are all visited, the result is its last item
// going down and its first going up.
int CJQWControlGallery::GetNextPage(int from, int direction) const
{
    int current = from;
    if (current < 0 || current >= int(m_arrRects.size()))
        current = GetNextSelectable(-1, direction);
    if (current < 0 || current >= int(m_arrRects.size()))
        return -1;
    const int visible = GetItemsRect().Height();
    const CRect origin = m_arrRects[size_t(current)].rcItem;
    int result = current;
    for (int i = current + direction; i >= 0 && i < int(m_arrRects.size()); i += direction) {
        const GALLERYITEM_POSITION& record = m_arrRects[size_t(i)];
        if (record.pItem->IsLabel() || record.rcItem.IsRectEmpty())
            continue;
        const int distance = direction < 0 ? origin.top - record.rcItem.top : record.rcItem.bottom - origin.bottom;
        if (distance >= visible)
            break;
        result = i;
    }
    return result;
}

// Searches without regard to case, beginning after start and wrapping, so the start item is tested
// last. With five items and start 2 the order is 3, 4, 0, 1, 2; a start outside the range begins
// at 0. Empty text finds nothing, although it would be a prefix of any caption.
int CJQWControlGallery::FindItem(int start, const CString& text, BOOL exact) const
{
    const int count = GetItemCount();
    if (count == 0 || text.IsEmpty())
        return -1;
    int index = (start < 0 || start >= count) ? 0 : start + 1;
    for (int n = 0; n < count; ++n, ++index) {
        if (index >= count)
            index = 0;
        const CString caption = GetItem(index)->GetCaption();
        if (exact) {
            if (caption.CompareNoCase(text) == 0)
                return index;
        } else if (caption.GetLength() >= text.GetLength() && caption.Left(text.GetLength()).CompareNoCase(text) == 0) {
            return index;
        }
    }
    return -1;
}

CString CJQWControlGallery::GetItemCaption(int index) const
{
    CJQWGalleryItem* item = GetItem(index);
    return item ? item->GetCaption() : CString();
}

// ---------------------------------------------------------------------------------------------
// The hot item and the preview.

void CJQWControlGallery::RedrawItem(int index)
{
    if (!m_pParent || !IsVisible())
        return;
    // Redrawing a single item is done only if the collection allows it; otherwise, or with no item
    // given, the whole area is repainted.
    if (index < 0 || !m_pItems || !m_pItems->IsRedrawChangedOnly()) {
        RedrawParent(FALSE);
        return;
    }
    const CRect rect = GetItemRect(index);
    if (!rect.IsRectEmpty())
        m_pParent->Redraw(&rect, FALSE);
}

void CJQWControlGallery::EndPreview(UINT code)
{
    if (!m_bPreview)
        return;
    // Cleared before the owner is told, so a handler that leads back here does not send a second
    // end notification.
    m_bPreview = FALSE;
    NotifySite(code);
}

// Chooses an item on behalf of the keyboard or a caller rather than the mouse. It scrolls the item
// into view and begins the preview at once, without the hover delay; -1 clears the choice and
// cancels a running preview.
void CJQWControlGallery::SetHotItem(int index)
{
    const int old = m_nHotItem;
    m_nHotItem = index;
    m_bHideSelection = FALSE;
    m_bPressed = FALSE;
    // Marks the choice as not made by the mouse, so that OnMouseMove does not drop it when the
    // pointer is over no item.
    m_bKeyboardSelected = TRUE;
    const BOOL changedOnly = m_pItems && m_pItems->IsRedrawChangedOnly();
    // The old item is repainted before EnsureVisible, while the scroll position still matches
    // where it is on screen. If scrolling follows, SetScrollPos repaints everything anyway.
    if (changedOnly && old != -1)
        RedrawItem(old);
    EnsureVisible(index);
    if (changedOnly && index != -1)
        RedrawItem(index);
    else
        RedrawParent(FALSE);
    if (index != -1) {
        // Screen readers follow the chosen item (D290).
        if (m_pParent && m_pParent->GetSafeHwnd())
            AccessibleNotifyWinEvent(kAccEventObjectFocus, m_pParent->GetSafeHwnd(), GetID(), index + 1);
        if (!m_bPreview) {
            m_bPreview = TRUE;
            NotifySite(JQW_GN_PREVIEWSTART);
        }
        NotifySite(JQW_GN_PREVIEWCHANGE);
    } else {
        EndPreview(JQW_GN_PREVIEWCANCEL);
    }
}

// Hides the highlight but keeps the index in m_nHotItem. SetSelected and the arrow keys therefore
// look at m_bHideSelection as well as at the index.
void CJQWControlGallery::Deselect()
{
    m_info.hotPart = jqwScrollHitNone;
    m_bHideSelection = TRUE;
    m_bKeyboardSelected = FALSE;
    RedrawItem(m_nHotItem);
    if (m_nHotItem != -1 && m_bPreview)
        NotifySite(JQW_GN_PREVIEWCHANGE);
    EndPreview(JQW_GN_PREVIEWCANCEL);
}

// Follows the pointer with the hot item and the hot scroll bar part. The point (-1, -1) is treated
// as the pointer having left: it hides a choice made by the mouse, while one made by keyboard
// stays.
void CJQWControlGallery::OnMouseMove(CPoint point)
{
    if (!IsInline()) {
        CJQWControlPopup::OnMouseMove(point);
        return;
    }
    const int item = HitTestItem(point);
    BOOL changeItem = TRUE;
    if (item == -1) {
        if (m_bKeyboardSelected)
            changeItem = FALSE;
        else if (point == CPoint(-1, -1) && m_nHotItem != -1) {
            Deselect();
            return;
        }
    }
    // The same item still counts as a change if it was hidden or chosen by keyboard. Moving the
    // mouse onto an item picked with the arrow keys thus hands it over to the mouse, and OnClick
    // needs that to press it.
    if (changeItem && item == m_nHotItem && !m_bHideSelection && !m_bKeyboardSelected)
        changeItem = FALSE;
    if (changeItem) {
        const int old = m_nHotItem;
        m_nHotItem = item;
        // Clearing the pressed flag here means that dragging to another item before releasing the
        // button does not execute either of them.
        m_bHideSelection = m_bKeyboardSelected = m_bPressed = FALSE;
        if (m_pItems && m_pItems->IsRedrawChangedOnly() && old != -1 && item != -1) {
            RedrawItem(old);
            RedrawItem(item);
        } else {
            RedrawParent(FALSE);
        }
        // Leaving the items during a preview is a change to no item first, then its end.
        if (m_bPreview)
            NotifySite(JQW_GN_PREVIEWCHANGE);
        else if (item != -1 && m_pParent && m_pParent->GetSafeHwnd())
            m_pParent->SetTimer(JQW_TIMER_HOVER, kPreviewDelay);
        if (item == -1)
            EndPreview(JQW_GN_PREVIEWCANCEL);
    }
    const int part = HitTest(point);
    if (part != m_info.hotPart) {
        m_info.hotPart = part;
        RedrawScrollBar();
    }
}

void CJQWControlGallery::OnHoverDelay()
{
    // The conditions are tested again because the choice may have been hidden, cleared or already
    // previewed by SetHotItem since the timer was set.
    if (IsInline() && !m_bHideSelection && m_nHotItem != -1 && !m_bPreview && GetEnabled()) {
        m_bPreview = TRUE;
        NotifySite(JQW_GN_PREVIEWSTART);
        NotifySite(JQW_GN_PREVIEWCHANGE);
    }
    CJQWControlPopup::OnHoverDelay();
}

BOOL CJQWControlGallery::SetSelected(int selected)
{
    if (!IsInline())
        return CJQWControlPopup::SetSelected(selected);
    // 0 removes the selection, while 2 and 3 enter at the first or last item. An item that is
    // already showing as hot is kept.
    if (selected == 0)
        Deselect();
    else if ((selected == 2 || selected == 3) && (m_bHideSelection || m_nHotItem == -1))
        SetHotItem(GetNextSelectable(-1, selected == 2 ? 1 : -1));
    // Calls CJQWControl directly and so skips the popup button's handling for an inline gallery.
    return CJQWControl::SetSelected(selected);
}

BOOL CJQWControlGallery::IsFocused() const
{
    return IsInline() && m_nSelected != 0;
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys.

void CJQWControlGallery::OnClick(BOOL keyboard, CPoint point)
{
    if (!IsInline()) {
        CJQWControlPopup::OnClick(keyboard, point);
        return;
    }
    CJQWCommandBar* bar = m_pParent;
    if (bar && bar->IsCustomizeMode()) {
        bar->OpenControlPopup(-1);
        bar->SetSelected(-1);
        OnCustomizeMouseDown(point);
        return;
    }
    if (!GetEnabled() || keyboard || !bar)
        return;
    // Brings the hot item and the keyboard flag up to date with the click's position, so the code
    // below does not act on an earlier pointer position.
    OnMouseMove(point);
    const int part = HitTest(point);
    if (part == jqwScrollHitDropDown) {
        bar->OpenControlPopup(m_nIndex);
        return;
    }
    if (part != jqwScrollHitNone) {
        if (CanScroll(part)) {
            // The extra reference keeps the gallery alive until tracking has returned, even if
            // something released it meanwhile.
            InternalAddRef();
            TrackScrollBar(bar, point, GetMouseManager(), ::GetKeyState(VK_SHIFT) < 0);
            InternalRelease();
        }
        return;
    }
    bar->OpenControlPopup(-1);
    // A click on no item leaves a keyboard choice in place, and the flag test keeps that item from
    // being pressed by it. The item runs later, in OnLButtonUp.
    if (m_nHotItem != -1 && !m_bKeyboardSelected) {
        m_bPressed = TRUE;
        RedrawParent(FALSE);
    }
}

void CJQWControlGallery::OnLButtonUp(CPoint point)
{
    if (!IsInline()) {
        CJQWControlPopup::OnLButtonUp(point);
        return;
    }
    if (!m_bPressed)
        return;
    // The press is ended and repainted before Execute, since the command's handlers run inside
    // that call.
    m_bPressed = FALSE;
    RedrawParent(FALSE);
    Execute();
}

// Returns 1 when the gallery used the key to move and 0 when it did not; Return also gives 0 after
// executing. Without focus, keys go to the popup button's handling.
int CJQWControlGallery::OnHookKeyDown(UINT key, LPARAM data)
{
    if (!IsInline() || !IsFocused())
        return CJQWControlPopup::OnHookKeyDown(key, data);
    // In a right-to-left window the x axis is mirrored, so the arrows are swapped to keep moving
    // in the direction shown on the key.
    if (m_pParent && m_pParent->GetSafeHwnd() && (m_pParent->GetExStyle() & WS_EX_LAYOUTRTL)) {
        if (key == VK_LEFT)
            key = VK_RIGHT;
        else if (key == VK_RIGHT)
            key = VK_LEFT;
    }
    const int hot = m_nHotItem;
    switch (key) {
    case VK_TAB: {
        const int direction = ::GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
        const int next = GetNextSelectable(hot, direction);
        // GetNextSelectable wraps, but Tab should leave the gallery at its end. A result that is
        // not beyond the current item shows that it wrapped: with five items, Tab on 4 gives 0, so
        // 0 is returned and the hot item stays.
        if (next == -1 || (hot != -1 && (direction > 0 ? next <= hot : next >= hot)))
            return 0;
        SetHotItem(next);
        return 1;
    }
    case VK_RETURN:
        Execute();
        return 0;
    case VK_PRIOR:
    case VK_NEXT: {
        const int next = GetNextPage(hot, key == VK_PRIOR ? -1 : 1);
        if (next != -1)
            SetHotItem(next);
        return 1;
    }
    case VK_HOME:
    case VK_END: {
        const int next = GetNextSelectable(-1, key == VK_HOME ? 1 : -1);
        if (next != -1)
            SetHotItem(next);
        return 1;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        const int next = GetNextInRow(hot, key == VK_LEFT ? -1 : 1);
        // Skips repeating the preview notification when the item stays the same, unless its
        // highlight was hidden and has to be shown again.
        if (next != -1 && (next != hot || m_bHideSelection))
            SetHotItem(next);
        return 1;
    }
    case VK_UP:
    case VK_DOWN: {
        const int next = GetNextInColumn(hot, key == VK_UP ? -1 : 1);
        if (next == -1)
            return 0;
        SetHotItem(next);
        return 1;
    }
    default:
        return 0;
    }
}

// Uses the direction of the wheel and not its amount: three item heights per message. A delta of
// -120 is 0xFF88 as a WORD, its top bit is set, and the view moves down; with items 30 high that
// is 90 pixels.
int CJQWControlGallery::OnMouseWheel(short delta, CPoint point)
{
    if (!IsInline())
        return CJQWControlPopup::OnMouseWheel(delta, point);
    if (!m_pItems)
        return 0;
    const int step = 3 * ItemHeight();
    SetScrollPos(m_nScrollPos + ((WORD(delta) & 0x8000) ? step : -step));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Control operations.

void CJQWControlGallery::SetRect(CRect rect)
{
    if (rect == m_rcControl)
        return;
    m_rcControl = rect;
    Reposition();
}

void CJQWControlGallery::SetAction(CJQWControlAction* action)
{
    CJQWControlPopup::SetAction(action);
    Reposition();
}

// The preview is ended as applied before the command runs. The popup paths that call EndPreview
// afterwards then find nothing to cancel.
void CJQWControlGallery::Execute()
{
    EndPreview(JQW_GN_PREVIEWAPPLY);
    CJQWControlPopup::Execute();
}

BOOL CJQWControlGallery::SetPopupOpen(BOOL open)
{
    // Opening and closing the popup both cancel a running preview first.
    EndPreview(JQW_GN_PREVIEWCANCEL);
    return CJQWControlPopup::SetPopupOpen(open);
}

CSize CJQWControlGallery::GetSize(CDC* dc)
{
    if (IsInline())
        return CSize(m_nWidth, m_nHeight);
    // The inline dimensions are set to zero during the base call so that the popup button is not
    // measured with them, and are put back afterwards.
    const int width = m_nWidth, height = m_nHeight;
    m_nWidth = m_nHeight = 0;
    const CSize size = CJQWControlPopup::GetSize(dc);
    m_nWidth = width;
    m_nHeight = height;
    return size;
}

void CJQWControlGallery::Draw(CDC* dc)
{
    if (!IsInline()) {
        CJQWControlPopup::Draw(dc);
        return;
    }
    CJQWControlGalleryPaintManager* manager = GetGalleryPaintManager();
    if (!manager)
        return;
    manager->FillControl(dc, this, m_rcControl);
    const CRect bounds = GetItemsRect();
    const BOOL enabled = GetEnabled();
    // The clip keeps partly scrolled items off the borders. It has to be undone by RestoreDC
    // before the scroll bar is drawn, because the bar lies outside the items' rectangle.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&bounds);
    for (size_t i = 0; i < m_arrRects.size(); ++i) {
        CRect rect = m_arrRects[i].rcItem;
        rect.OffsetRect(0, -m_nScrollPos);
        if (rect.bottom < bounds.top)
            continue;
        if (rect.top > bounds.bottom)
            break;
        if (rect.IsRectEmpty())
            continue;
        CJQWGalleryItem* item = m_arrRects[i].pItem;
        const BOOL hot = int(i) == m_nHotItem && !m_bHideSelection;
        const BOOL pressed = hot && m_bPressed;
        // Checked items are matched by ID, while the hot item is matched by index; the two numbers
        // are not interchangeable.
        const BOOL checked = item->GetID() == m_nCheckedItem;
        // The collection may draw the item itself; the item's own Draw runs only if it declines.
        if (!m_pItems->DrawItem(dc, this, item, rect, enabled, hot, pressed, checked))
            item->Draw(dc, this, rect, enabled, hot, pressed, checked);
    }
    dc->RestoreDC(saved);
    if (!m_bShowScrollBar)
        return;
    if (HasDropDown())
        manager->DrawDropDownButtons(dc, this);
    else
        manager->DrawScrollBar(dc, this);
}

void CJQWControlGallery::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWControlPopup::DoPropExchange(exchange);
    ExchangeBool(exchange, u"ShowLabels", m_bShowLabels, TRUE);
    // The exchange's default differs from a new gallery's on purpose: a layout without the key
    // loads a gallery with borders.
    ExchangeBool(exchange, u"ShowBorders", m_bShowBorders, TRUE);
    ExchangeBool(exchange, u"ShowScrollBar", m_bShowScrollBar, TRUE);
    RECT margins = m_rcMargins;
    ExchangeRect(exchange, u"GalleryMargin", margins, RECT { 0, 0, 0, 0 });
    // Margins no gallery could show are a damaged layout, as stored sizes are.
    const auto inRange = [](LONG v) { return v >= 0 && v <= kMaxStoredMargin; };
    // One bad side resets all four, so a left margin of 5000 also drops a valid top margin. The
    // test applies only when loading, and the member is assigned after it.
    if (exchange->IsLoading()
        && !(inRange(margins.left) && inRange(margins.top) && inRange(margins.right) && inRange(margins.bottom)))
        margins = RECT { 0, 0, 0, 0 };
    m_rcMargins = margins;
}

void CJQWControlGallery::Copy(const CJQWControl* other, BOOL deep)
{
    CJQWControlPopup::Copy(other, deep);
    const auto* gallery = dynamic_cast<const CJQWControlGallery*>(other);
    if (!gallery)
        return;
    m_bShowLabels = gallery->m_bShowLabels;
    m_bShowBorders = gallery->m_bShowBorders;
    m_bShowScrollBar = gallery->m_bShowScrollBar;
    m_rcMargins = gallery->m_rcMargins;
    // The collection is shared with the other gallery, whatever deep says. It comes last so that
    // the layout it starts already uses the copied flags and margins.
    SetItems(gallery->m_pItems);
}

CJQWControl* CJQWControlGallery::Clone(BOOL deep) const
{
    return CJQWControlPopup::Clone(deep);
}

void CJQWControlGallery::AdjustExcludeRect(CRect& rect, BOOL vertical)
{
    if (!IsInline()) {
        CJQWControlPopup::AdjustExcludeRect(rect, vertical);
        return;
    }
    // In the bar's client coordinates, as the popup hands the rectangle over: the drop-down
    // opens over the gallery.
    const CPoint corner(m_rcControl.left - 1, m_rcControl.top);
    rect = CRect(corner, corner);
}

// Shows the tooltip of the item under the point, and none over labels, gaps or margins. The tool
// ID is the item's ID plus one, so an item with ID 0 still gets a non-zero ID.
CString CJQWControlGallery::GetTooltipText(CPoint point, CRect* toolRect, int* toolId) const
{
    if (!IsInline())
        return CJQWControlPopup::GetTooltipText(point, toolRect, toolId);
    CRect rect;
    const int index = HitTestItem(point, &rect);
    CJQWGalleryItem* item = GetItem(index);
    if (!item)
        return CString();
    if (toolRect)
        *toolRect = rect;
    if (toolId)
        *toolId = item->GetID() + 1;
    return item->GetToolTip();
}

// ---------------------------------------------------------------------------------------------
// Accessibility: the items are the children.

HRESULT CJQWControlGallery::GetAccChildCount(LONG* count)
{
    if (!IsInline())
        return CJQWControlPopup::GetAccChildCount(count);
    *count = GetItemCount();
    return S_OK;
}

// Child 0 is the gallery itself and child n is item n - 1, a mapping shared by the methods below.
// An item without a caption, such as a plain picture, is named by its tooltip.
HRESULT CJQWControlGallery::GetAccName(VARIANT child, BSTR* name)
{
    const LONG id = VariantToChildId(&child);
    if (!IsInline() || id == 0)
        return CJQWControlPopup::GetAccName(child, name);
    CJQWGalleryItem* item = GetItem(int(id) - 1);
    if (!item)
        return E_INVALIDARG;
    CString text = StripMnemonics(item->GetCaption());
    if (text.IsEmpty())
        text = item->GetToolTip();
    *name = Text(text);
    return S_OK;
}

HRESULT CJQWControlGallery::GetAccRole(VARIANT child, VARIANT* role)
{
    if (!IsInline())
        return CJQWControlPopup::GetAccRole(child, role);
    role->vt = VT_I4;
    role->lVal = VariantToChildId(&child) == 0 ? kRoleList : kRoleListItem;
    return S_OK;
}

HRESULT CJQWControlGallery::GetAccState(VARIANT child, VARIANT* state)
{
    const LONG id = VariantToChildId(&child);
    if (!IsInline() || id == 0)
        return CJQWControlPopup::GetAccState(child, state);
    CJQWGalleryItem* item = GetItem(int(id) - 1);
    if (!item)
        return E_INVALIDARG;
    // Focused reports the hot item and selected the checked one, so the two states can be on
    // different items.
    LONG bits = kStateFocusableSelectable;
    if (int(id) - 1 == m_nHotItem)
        bits |= kStateFocused;
    if (item->GetID() == m_nCheckedItem)
        bits |= kStateSelected;
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
}

HRESULT CJQWControlGallery::GetAccDefaultAction(VARIANT child, BSTR* action)
{
    const LONG id = VariantToChildId(&child);
    if (!IsInline() || id == 0)
        return CJQWControlPopup::GetAccDefaultAction(child, action);
    *action = SysAllocString(u"Click");
    return S_OK;
}

HRESULT CJQWControlGallery::AccDoDefaultAction(VARIANT child)
{
    const LONG id = VariantToChildId(&child);
    if (!IsInline() || id == 0)
        return CJQWControlPopup::AccDoDefaultAction(child);
    if (!GetItem(int(id) - 1))
        return E_INVALIDARG;
    SetHotItem(int(id) - 1);
    return S_OK;
}

HRESULT CJQWControlGallery::AccSelect(LONG flags, VARIANT child)
{
    const LONG id = VariantToChildId(&child);
    if (!IsInline() || id == 0)
        return CJQWControlPopup::AccSelect(flags, child);
    SetHotItem(int(id) - 1);
    return S_OK;
}

// Reports the visible part of the item in screen coordinates; one scrolled out of view has zero
// width and height.
HRESULT CJQWControlGallery::AccLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child)
{
    const LONG id = VariantToChildId(&child);
    if (!IsInline() || id == 0)
        return CJQWControlPopup::AccLocation(left, top, width, height, child);
    *left = *top = *width = *height = 0;
    CRect rect = GetItemRect(int(id) - 1);
    if (m_pParent && m_pParent->GetSafeHwnd())
        m_pParent->ClientToScreen(&rect);
    *left = rect.left;
    *top = rect.top;
    *width = rect.Width();
    *height = rect.Height();
    return S_OK;
}

HRESULT CJQWControlGallery::AccHitTest(LONG x, LONG y, VARIANT* child)
{
    if (!IsInline() || !m_pParent || !m_pParent->GetSafeHwnd())
        return CJQWControlPopup::AccHitTest(x, y, child);
    POINT point { x, y };
    m_pParent->ScreenToClient(&point);
    if (!m_rcControl.PtInRect(point))
        return S_FALSE;
    child->vt = VT_I4;
    // HitTestItem gives -1 over no item, which becomes 0, the gallery itself; index 2 becomes
    // child 3.
    child->lVal = HitTestItem(point) + 1;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The combo box's gallery drop-down.

BEGIN_MESSAGE_MAP(CJQWControlComboBoxGalleryPopupBar, CJQWControlComboBoxPopupBar)
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CJQWControlGallery* CJQWControlComboBoxGalleryPopupBar::GetGalleryControl() const
{
    CJQWControls* controls = GetControls();
    if (!controls || controls->GetCount() == 0)
        return nullptr;
    return dynamic_cast<CJQWControlGallery*>(controls->GetAt(0));
}

// The list's current selection is the gallery's hot item, so moving the mouse over items changes
// it as well.
int CJQWControlComboBoxGalleryPopupBar::GetCurSel() const
{
    CJQWControlGallery* gallery = GetGalleryControl();
    return gallery ? gallery->GetHotItem() : -1;
}

int CJQWControlComboBoxGalleryPopupBar::FindString(int start, const CString& text) const
{
    CJQWControlGallery* gallery = GetGalleryControl();
    return gallery ? gallery->FindItem(start, text, FALSE) : -1;
}

int CJQWControlComboBoxGalleryPopupBar::FindStringExact(int start, const CString& text) const
{
    CJQWControlGallery* gallery = GetGalleryControl();
    return gallery ? gallery->FindItem(start, text, TRUE) : -1;
}

void CJQWControlComboBoxGalleryPopupBar::SetTopIndex(int index)
{
    if (CJQWControlGallery* gallery = GetGalleryControl())
        gallery->SetTopIndex(index);
}

void CJQWControlComboBoxGalleryPopupBar::SetCurSel(int index)
{
    if (CJQWControlGallery* gallery = GetGalleryControl())
        gallery->SetHotItem(index);
}

void CJQWControlComboBoxGalleryPopupBar::GetLBText(int index, CString& text) const
{
    CJQWControlGallery* gallery = GetGalleryControl();
    text = gallery ? gallery->GetItemCaption(index) : CString();
}

// The combo box is stored before the base call because SetTrackingMode, if reached from it, needs
// the pointer to update the selection and send CBN_DROPDOWN. A failed popup clears it again.
BOOL CJQWControlComboBoxGalleryPopupBar::Popup(CJQWControlPopup* control, BOOL selectFirst)
{
    m_pControlCombo = dynamic_cast<CJQWControlComboBox*>(control);
    if (CJQWControlComboBoxPopupBar::Popup(control, selectFirst))
        return TRUE;
    m_pControlCombo = nullptr;
    return FALSE;
}

// Sends the combo box's open and close notifications once the base class has accepted the mode. On
// closing, the pointer is dropped after CBN_CLOSEUP, so later keys and clicks no longer reach the
// combo box.
BOOL CJQWControlComboBoxGalleryPopupBar::SetTrackingMode(int mode, BOOL selectFirst, BOOL keyboard)
{
    if (!CJQWControlComboBoxPopupBar::SetTrackingMode(mode, selectFirst, keyboard))
        return FALSE;
    CJQWControlComboBox* combo = m_pControlCombo;
    if (!combo)
        return TRUE;
    if (mode) {
        // Selects the gallery, which is the control at index 0. The Return branch of OnHookKeyDown
        // depends on the bar's selection being the gallery's index.
        if (GetGalleryControl())
            SetSelected(0, 0);
        combo->UpdateListSelection();
        combo->NotifySite(CBN_DROPDOWN);
    } else {
        combo->NotifySite(CBN_CLOSEUP);
        m_pControlCombo = nullptr;
    }
    return TRUE;
}

// Without a combo box the bar handles keys like a plain command bar. Escape while the combo box
// has focus, and Tab in any case, return FALSE so that the bar does not consume them.
BOOL CJQWControlComboBoxGalleryPopupBar::OnHookKeyDown(UINT key, LPARAM data)
{
    CJQWControlComboBox* combo = m_pControlCombo;
    if (!combo)
        return CJQWCommandBar::OnHookKeyDown(key, data);
    if (key == VK_ESCAPE) {
        if (combo->IsFocused())
            return FALSE;
        return CJQWCommandBar::OnHookKeyDown(key, data);
    }
    if (key == VK_TAB)
        return FALSE;
    if (key == VK_RETURN) {
        CJQWControlGallery* gallery = GetGalleryControl();
        // Return on the gallery executes the combo box, so the command comes from it and not from
        // the gallery inside its list.
        if (gallery && GetSelected() == gallery->GetIndex()) {
            combo->Execute();
            return TRUE;
        }
    }
    return CJQWControlComboBoxPopupBar::OnHookKeyDown(key, data);
}

void CJQWControlComboBoxGalleryPopupBar::OnLButtonUp(UINT flags, CPoint point)
{
    CJQWControlGallery* gallery = GetGalleryControl();
    CJQWControlComboBox* combo = m_pControlCombo;
    // A release over the gallery is a choice in the combo box's list: the box is told of the new
    // selection first and then executes. The base handler is not reached, so the gallery does not
    // get this release through it.
    if (gallery && combo && gallery->GetRect().PtInRect(point)) {
        combo->OnSelectionChanged();
        combo->Execute();
        return;
    }
    CJQWControlComboBoxPopupBar::OnLButtonUp(flags, point);
}
