/*
 * Runs a strip of tabs: it owns the tabs and the scroll and close buttons, tracks which tab is
 * selected, hot or pressed, and turns mouse, key and tooltip requests into actions on them. Sizes
 * and looks come from the paint manager, and changes to tabs, selection or scrolling end in
 * Reposition, which lays the strip out again. Input goes through the hit tests first; a press then
 * runs its own message loop under mouse capture until release or cancel, and only afterwards is
 * the selection or button command carried out. The scroll offset is zero or negative, and an
 * item's index must equal its place in the list, so changes to the list go through RenumberItems.
 */
#include "toolkit/tabs/TabManager.h"
#include "toolkit/tabs/TabPaintManager.h"

#include "platform/base/Clock.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Window.h"
#include "toolkit/commandbars/ToolTipContext.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/ResourceManager.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "ToolkitTabsResources.h"

#include <algorithm>

namespace {

// The press loop of a navigate button wakes at this period to repeat while the button is held.
constexpr UINT_PTR kAutoRepeatTimer = 0x7AB5;
constexpr DWORD kAutoRepeatPeriod = 20;

CString LoadTabString(UINT id)
{
    // Names the tabs' table of texts, so that every program using tab strips links it.
    static const void* volatile table = &ToolkitTabsResources;
    (void)table;
    CString text;
    GetResourceManager()->LoadString(text, id);
    return text;
}

// GetItemColor indexes this by the distance from JQW_TAB_COLOR_TOKEN and tests for a range of 8,
// so the size here and the range there must change together.
const COLORREF kTokenColors[8] = {
    RGB(138, 168, 228), RGB(255, 219, 117), RGB(189, 205, 159), RGB(240, 158, 159),
    RGB(186, 166, 225), RGB(154, 191, 180), RGB(247, 182, 131), RGB(216, 171, 192),
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Navigate buttons

CJQWTabManagerNavigateButton::CJQWTabManagerNavigateButton(CJQWTabManager* manager, int id, int displayMode)
    : m_nID(id), m_dwFlags(displayMode), m_pManager(manager)
{
    m_strToolTip = LoadTabString(id == jqwNavigateButtonLeft ? JQW_IDS_TAB_SCROLL_LEFT
            : id == jqwNavigateButtonRight                   ? JQW_IDS_TAB_SCROLL_RIGHT
                                                             : JQW_IDS_TAB_CLOSE);
}

CJQWTabManagerNavigateButton::~CJQWTabManagerNavigateButton()
{
    // The manager may still hold this button as the hot one; without this its next mouse move
    // would use a deleted button.
    if (m_pManager)
        m_pManager->ClearHotNavigateButton(this);
}

CSize CJQWTabManagerNavigateButton::GetSize() const
{
    return m_pManager->GetPaintManager()->m_szNavigateButton;
}

// Takes the button's extent along the strip out of the length left for tabs. The condition mirrors
// the one in Reposition, so that room is given up exactly when a button will be placed.
void CJQWTabManagerNavigateButton::AdjustLength(int& length)
{
    if (m_dwFlags == jqwNavigateButtonAlways
        || (m_dwFlags == jqwNavigateButtonAuto && m_pManager->IsNavigateButtonVisible(this))) {
        const CSize size = GetSize();
        length -= m_pManager->IsHorizontal() ? size.cx : size.cy;
    }
}

// Centres the button across the strip, puts it at the far end and cuts its extent off `rect`, so
// the next button placed lands beside it. With rect (0,0,200,20) and a 14x14 button the button
// gets (186,3,200,17) and rect.right becomes 186.
void CJQWTabManagerNavigateButton::PlaceAtFarEnd(CRect& rect)
{
    const CSize size = GetSize();
    if (m_pManager->IsHorizontal()) {
        const int bottom = (rect.top + rect.bottom) / 2 + size.cy / 2;
        m_rc.SetRect(rect.right - size.cx, bottom - size.cy, rect.right, bottom);
        rect.right -= size.cx;
    } else {
        const int left = (rect.left + rect.right) / 2 - size.cx / 2;
        m_rc.SetRect(left, rect.bottom - size.cy, left + size.cx, rect.bottom);
        rect.bottom -= size.cy;
    }
}

void CJQWTabManagerNavigateButton::Reposition(CRect& rect)
{
    if (m_dwFlags == jqwNavigateButtonHidden
        || (m_dwFlags == jqwNavigateButtonAuto && !m_pManager->IsNavigateButtonVisible(this))) {
        // An empty rectangle is what makes a button absent: Draw skips it and no point can hit it.
        m_rc.SetRectEmpty();
        return;
    }
    PlaceAtFarEnd(rect);
}

void CJQWTabManagerNavigateButton::Draw(CDC* dc)
{
    if (!m_rc.IsRectEmpty())
        m_pManager->GetPaintManager()->DrawNavigateButtonGlyph(dc, this, m_rc);
}

// TrackPress passes TRUE for each repeat while the button is held and FALSE once for a completed
// click. The base acts on the click alone; the scroll arrows override this to act on the repeats
// alone.
void CJQWTabManagerNavigateButton::OnExecute(BOOL tick)
{
    if (!tick)
        m_pManager->OnNavigateButtonClick(this);
}

// Follows a press in a message loop of its own and returns when the button is released, the press
// is cancelled or capture is lost. It does nothing if some window of the thread already has the
// capture or the button is disabled.
void CJQWTabManagerNavigateButton::TrackPress(HWND window, CPoint point)
{
    if (GetCapture() != nullptr || !m_bEnabled)
        return;
    SetCapture(window);
    SetTimer(window, kAutoRepeatTimer, kAutoRepeatPeriod, nullptr);
    DWORD last = GetTickCount();
    BOOL clicked = FALSE;
    for (;;) {
        // m_bEnabled is read again on each pass because a repeat can scroll the strip to its end,
        // where RepositionArrow disables the arrow and the repeating must stop.
        if (m_bEnabled && GetTickCount() - last > kAutoRepeatPeriod) {
            last = GetTickCount();
            OnExecute(TRUE);
        }
        const BOOL pressed = m_rc.PtInRect(point);
        if (pressed != m_bPressed) {
            m_bPressed = pressed;
            m_pManager->RedrawControl(&m_rc, TRUE);
        }
        // Tested after the repeat and the redraw, since either may run code that takes the capture
        // away.
        if (GetCapture() != window)
            break;
        MSG msg {};
        // Peeking first lets the loop sleep in WaitMessage and then return to the top, where time
        // and capture are checked again; the timer guarantees it wakes even when the mouse rests.
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            WaitMessage();
            continue;
        }
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // GetMessage has taken WM_QUIT off the queue here, so it is posted again for the outer
            // message loop to end on.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_CANCELMODE || msg.message == WM_RBUTTONDOWN)
            break;
        if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_ESCAPE)
                break;
            continue;
        }
        // The timer only has to wake the loop; its message is dropped so that the window never
        // sees a timer it did not start.
        if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == kAutoRepeatTimer)
            continue;
        if (msg.message == WM_MOUSEMOVE) {
            point = CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            // m_bPressed was brought up to date from the last mouse move at the top of this pass,
            // so a release after dragging off the button is no click.
            clicked = m_bPressed;
            break;
        }
        DispatchMessage(&msg);
    }
    KillTimer(window, kAutoRepeatTimer);
    if (GetCapture() == window)
        ReleaseCapture();
    m_bPressed = FALSE;
    m_pManager->OnMouseMove(window, point);
    m_pManager->RedrawControl(nullptr, FALSE);
    // The click comes last, after capture, timer and hot state are settled. Its command may delete
    // the tab, and with it a close button lying on that tab, so no member may be touched after
    // this call.
    if (clicked)
        OnExecute(FALSE);
}

// Arrows in auto mode take no room here: whether they appear depends on the length of the tabs,
// which is still being worked out at this point. The base would subtract them at all times, as
// IsNavigateButtonVisible is TRUE for arrows.
void CJQWTabManager::CNavigateButtonArrow::AdjustLength(int& length)
{
    if (m_dwFlags == jqwNavigateButtonAlways)
        CJQWTabManagerNavigateButton::AdjustLength(length);
}

// `s` mirrors the triangle. Forward on a horizontal strip with the centre at (10,10) gives (8,5),
// (12,9), (8,13), with the tip to the right; backward swaps 8 and 12. A vertical strip exchanges
// the axes.
void CJQWTabManager::CNavigateButtonArrow::DrawArrowGlyph(CDC* dc, CRect rect, BOOL forward) const
{
    const CPoint c = rect.CenterPoint();
    const int s = forward ? -1 : 1;
    if (m_pManager->IsHorizontal()) {
        const POINT points[] = { { c.x + 2 * s, c.y - 5 }, { c.x - 2 * s, c.y - 1 }, { c.x + 2 * s, c.y + 3 } };
        dc->Polygon(points, 3);
    } else {
        const POINT points[] = { { c.x - 5, c.y + 2 * s }, { c.x - 1, c.y - 2 * s }, { c.x + 3, c.y + 2 * s } };
        dc->Polygon(points, 3);
    }
}

// Places the arrow or empties its rectangle. Several rows never scroll, so no arrow shows there
// even in the always mode; size-to-fit drops arrows in auto mode only.
void CJQWTabManager::CNavigateButtonArrow::RepositionArrow(CRect& rect, BOOL enabled)
{
    m_bEnabled = enabled;
    const int layout = m_pManager->GetLayout();
    if (layout == jqwTabLayoutMultiRow) {
        m_rc.SetRectEmpty();
        return;
    }
    if (m_dwFlags != jqwNavigateButtonAuto) {
        CJQWTabManagerNavigateButton::Reposition(rect);
        return;
    }
    if (layout == jqwTabLayoutSizeToFit) {
        m_rc.SetRectEmpty();
        return;
    }
    const CRect margin = m_pManager->GetPaintManager()->GetAppearanceSet()->GetHeaderMargin();
    const int offset = m_pManager->GetScrollOffset();
    // Auto arrows show when the tabs run past the row or when the strip is already scrolled. With
    // 300 of tabs, a row of 250 and a right margin of 2, 299 > 248 shows them. At offset -60 the
    // first test fails (239 > 248), but the negative offset keeps them, so the user can scroll
    // back.
    if (m_pManager->GetItemsLength() + offset - 1 > m_pManager->GetRowLength(rect) - margin.right
        || offset < 0)
        PlaceAtFarEnd(rect);
    else
        m_rc.SetRectEmpty();
}

CJQWTabManager::CNavigateButtonArrowLeft::CNavigateButtonArrowLeft(CJQWTabManager* manager, int displayMode)
    : CNavigateButtonArrow(manager, jqwNavigateButtonLeft, displayMode)
{
}

void CJQWTabManager::CNavigateButtonArrowLeft::Reposition(CRect& rect)
{
    // A negative offset means tabs are hidden before the start, the only case in which going back
    // has an effect.
    RepositionArrow(rect, m_pManager->GetScrollOffset() < 0);
}

void CJQWTabManager::CNavigateButtonArrowLeft::OnExecute(BOOL tick)
{
    if (tick)
        m_pManager->ScrollStep(FALSE);
}

void CJQWTabManager::CNavigateButtonArrowLeft::DrawGlyph(CDC* dc, CRect rect)
{
    DrawArrowGlyph(dc, rect, FALSE);
}

CJQWTabManager::CNavigateButtonArrowRight::CNavigateButtonArrowRight(CJQWTabManager* manager, int displayMode)
    : CNavigateButtonArrow(manager, jqwNavigateButtonRight, displayMode)
{
}

void CJQWTabManager::CNavigateButtonArrowRight::Reposition(CRect& rect)
{
    const CRect margin = m_pManager->GetPaintManager()->GetAppearanceSet()->GetHeaderMargin();
    // The 28 keeps the arrow usable while the last tab is still partly under the two arrows.
    const BOOL enabled = m_pManager->GetItemsLength() + m_pManager->GetScrollOffset()
        > m_pManager->GetRowLength(rect) - margin.left - margin.right - 28;
    // With 300 of tabs, a row of 250 and margins of 2 and 2 the limit is 218: at offset -40 the
    // arrow is enabled (260), at -90 it is disabled (210).
    RepositionArrow(rect, enabled);
}

void CJQWTabManager::CNavigateButtonArrowRight::OnExecute(BOOL tick)
{
    if (tick)
        m_pManager->ScrollStep(TRUE);
}

void CJQWTabManager::CNavigateButtonArrowRight::DrawGlyph(CDC* dc, CRect rect)
{
    DrawArrowGlyph(dc, rect, TRUE);
}

CJQWTabManager::CNavigateButtonClose::CNavigateButtonClose(CJQWTabManager* manager, int displayMode)
    : CJQWTabManagerNavigateButton(manager, jqwNavigateButtonClose, displayMode)
{
}

// Each diagonal is drawn as two parallel lines one pixel apart to give it thickness. LineTo leaves
// out its end point, so the end offsets lie one pixel beyond the last one drawn.
void CJQWTabManager::CNavigateButtonClose::DrawGlyph(CDC* dc, CRect rect)
{
    const CPoint c = rect.CenterPoint();
    const int lines[4][4] = { { -4, -3, 3, 4 }, { -3, -3, 4, 4 }, { -4, 3, 3, -4 }, { -3, 3, 4, -4 } };
    for (const auto& l : lines) {
        dc->MoveTo(c.x + l[0], c.y + l[1]);
        dc->LineTo(c.x + l[2], c.y + l[3]);
    }
}

CJQWTabManager::CNavigateButtonTabClose::CNavigateButtonTabClose(
    CJQWTabManager* manager, CJQWTabManagerItem* item, int displayMode)
    : CNavigateButtonClose(manager, displayMode)
{
    // Close buttons on tabs all carry the same id as the strip's own close button; this pointer is
    // what ties one to its tab.
    m_pItem = item;
}

// ---------------------------------------------------------------------------------------------
// Items

IMPLEMENT_DYNAMIC(CJQWTabManagerItem, CCmdTarget)

CJQWTabManagerItem::~CJQWTabManagerItem()
{
    // Finds nothing to delete if the item went through OnRemoved, which empties the list.
    for (CJQWTabManagerNavigateButton* button : m_arrNavigateButtons)
        delete button;
}

void CJQWTabManagerItem::SetVisible(BOOL visible)
{
    if (m_bVisible == visible)
        return;
    m_bVisible = visible;
    if (m_pManager)
        m_pManager->Reposition();
}

// Deletes the tab's buttons while the manager still exists. The item is reference counted and may
// outlive the manager, whereas each button's destructor calls into the manager.
void CJQWTabManagerItem::OnRemoved()
{
    for (CJQWTabManagerNavigateButton* button : m_arrNavigateButtons)
        delete button;
    m_arrNavigateButtons.clear();
}

void CJQWTabManagerItem::Remove()
{
    // The manager gives up its reference in this call, so the item may be destroyed when it
    // returns.
    if (m_pManager)
        m_pManager->DeleteItem(m_nIndex);
}

CString CJQWTabManagerItem::GetCaption() const
{
    // Goes through the manager's virtual function, so a derived manager can supply the text; an
    // item in no strip falls back on its own.
    return m_pManager ? m_pManager->GetItemCaption(this) : m_strCaption;
}

COLORREF CJQWTabManagerItem::GetColor() const
{
    return m_pManager ? m_pManager->GetItemColor(this) : m_clrItem;
}

// Selects without asking CanSelectItem; CJQWTabManager::SelectItem is the way that asks first.
void CJQWTabManagerItem::Select()
{
    if (m_pManager)
        m_pManager->OnSelectItem(this);
}

// Clears the places of the tab's buttons as well, so that none can be hit where the tab used to
// be. A layout must therefore place the buttons after setting the tab's rectangle.
void CJQWTabManagerItem::SetRect(int left, int top, int right, int bottom)
{
    m_rcItem.SetRect(left, top, right, bottom);
    for (CJQWTabManagerNavigateButton* button : m_arrNavigateButtons)
        button->SetRect(0, 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Rows

CJQWTabManager::ROW_ITEMS* CJQWTabManager::CRowIndexer::CreateIndexer(int rows)
{
    // There is at least one row, and the first initially spans all items; an empty strip gives it
    // a last item of -1. The array is rebuilt only when the number of rows changes, so other rows
    // keep their old values otherwise, and a pointer from an earlier call is then no longer valid.
    rows = std::max(rows, 1);
    if (int(m_rows.size()) != rows)
        m_rows.assign(size_t(rows), ROW_ITEMS {});
    m_rows[0].nFirstItem = 0;
    m_rows[0].nLastItem = m_pManager->GetItemCount() - 1;
    return m_rows.data();
}

// ---------------------------------------------------------------------------------------------
// The manager

void CJQWTabManagerItem::DrawImage(CDC* dc, CRect rect, CJQWImageManagerIcon* icon)
{
    if (!dc || !icon || !m_pManager)
        return;
    auto draw = [this, icon](CDC* target, const CRect& r) {
        // The first state that applies wins: disabled, then hot, then selected, so a selected tab
        // under the mouse shows the hot image.
        CJQWIconImageHandle* image = &const_cast<CJQWIconImageHandle&>(icon->GetNormalImage());
        if (!m_bEnabled)
            image = &icon->GetDisabledImage(TRUE);
        else if (m_pManager->GetHotItem() == this)
            image = &icon->GetHotImage();
        else if (m_pManager->GetSelectedItem() == this)
            image = &icon->GetCheckedImage();
        // An icon need not have an image for each state; the normal one stands in.
        if (image->IsEmpty())
            image = &const_cast<CJQWIconImageHandle&>(icon->GetNormalImage());
        icon->Draw(target->GetSafeHdc(), r.left, r.top, *image, r.Width(), r.Height());
    };
    const CJQWTabPaintManager* paint = m_pManager->GetPaintManager();
    // Only a square image is turned on a vertical strip, as it fits the same rectangle either way.
    // If turning fails it is drawn upright below.
    if (rect.Width() == rect.Height() && paint && paint->m_bRotateImageOnVerticalDraw && !m_pManager->IsHorizontal()
        && CJQWTabPaintManager::DrawTurned(dc, rect, jqwTabPositionRight, draw))
        return;
    draw(dc, rect);
}

// The order of the buttons matters: HitTestNavigateButton reports a place in this list, which
// ToolHitTest hands on as the tooltip's id. The close button stays hidden until its mode is
// changed.
CJQWTabManager::CJQWTabManager()
{
    m_pRowIndexer = new CRowIndexer(this);
    m_arrNavigateButtons.push_back(new CNavigateButtonArrowLeft(this, jqwNavigateButtonAuto));
    m_arrNavigateButtons.push_back(new CNavigateButtonArrowRight(this, jqwNavigateButtonAuto));
    m_arrNavigateButtons.push_back(new CNavigateButtonClose(this, jqwNavigateButtonHidden));
}

CJQWTabManager::~CJQWTabManager()
{
    // OnRemoved needs a living manager, so it comes first; the release comes last because it may
    // destroy the item. An item someone else still holds is left with no manager.
    for (CJQWTabManagerItem* item : m_arrItems) {
        item->OnRemoved();
        item->m_pManager = nullptr;
        item->InternalRelease();
    }
    m_arrItems.clear();
    for (CJQWTabManagerNavigateButton* button : m_arrNavigateButtons)
        delete button;
    m_arrNavigateButtons.clear();
    delete m_pRowIndexer;
}

CJQWTabManagerItem* CJQWTabManager::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_arrItems[size_t(index)] : nullptr;
}

CString CJQWTabManager::GetItemCaption(const CJQWTabManagerItem* item) const
{
    return item->m_strCaption;
}

int CJQWTabManager::GetItemImage(const CJQWTabManagerItem* item) const
{
    return item->m_nImage;
}

COLORREF CJQWTabManager::GetItemColor(const CJQWTabManagerItem* item) const
{
    const COLORREF color = item->m_clrItem;
    // A token is a place in the palette rather than a colour: JQW_TAB_COLOR_TOKEN + 2 gives
    // RGB(189, 205, 159). Other values pass through as they are.
    if (color >= JQW_TAB_COLOR_TOKEN && color < JQW_TAB_COLOR_TOKEN + 8)
        return kTokenColors[color - JQW_TAB_COLOR_TOKEN];
    return color;
}

CString CJQWTabManager::GetItemTooltip(const CJQWTabManagerItem* item) const
{
    return item->m_strToolTip;
}

// Must follow each change to the order or number of items: GetCurSel, Remove, the arrow keys and
// dragging all rely on m_nIndex matching the list.
void CJQWTabManager::RenumberItems()
{
    for (int i = 0; i < GetItemCount(); ++i)
        m_arrItems[size_t(i)]->m_nIndex = i;
    Reposition();
}

void CJQWTabManager::SetSelectedItem(CJQWTabManagerItem* item)
{
    if (item == m_pSelected)
        return;
    m_pSelected = item;
    // The layout comes before EnsureVisible, which has to judge the tab by its place with the new
    // selection.
    Reposition();
    EnsureVisible(item);
}

// The result is the answer of CanSelectItem, even for a null item, which OnKeyNavigate passes when
// no usable tab is left in that direction. Overrides of CanSelectItem must therefore accept null.
BOOL CJQWTabManager::SelectItem(CJQWTabManagerItem* item)
{
    const BOOL allowed = CanSelectItem(item);
    if (allowed && item)
        OnSelectItem(item);
    return allowed;
}

// Just the cx of each size carries a limit; cy is 0. Callers pass null for those they don't need.
void CJQWTabManager::GetTabLengthLimits(CSize* fixedSize, CSize* minSize, CSize* maxSize) const
{
    const CJQWTabPaintManager* paint = GetPaintManager();
    if (fixedSize)
        *fixedSize = CSize(paint->m_nFixedTabWidth, 0);
    if (minSize)
        *minSize = CSize(paint->m_nMinTabWidth, 0);
    if (maxSize)
        *maxSize = CSize(paint->m_nMaxTabWidth, 0);
}

BOOL CJQWTabManager::HasStaticFrame() const
{
    return GetPaintManager()->m_bStaticFrame;
}

int CJQWTabManager::GetTabPosition() const
{
    return GetPaintManager()->GetTabPosition();
}

int CJQWTabManager::GetLayout() const
{
    return GetPaintManager()->GetLayout();
}

BOOL CJQWTabManager::IsHorizontal() const
{
    return CJQWTabPaintManager::IsHorizontalPosition(GetTabPosition());
}

// Forward makes the offset more negative. With a step of 20 and an offset of -40, forward gives
// -60 and back gives -20; a step back past the start is cut to 0 by SetScrollOffset.
void CJQWTabManager::ScrollStep(BOOL forward)
{
    SetScrollOffset(forward ? m_nScrollDelta - m_nScrollStep : m_nScrollDelta + m_nScrollStep);
}

void CJQWTabManager::SetActive(BOOL active)
{
    if (m_bActive == active)
        return;
    m_bActive = active;
    Reposition();
}

BOOL CJQWTabManager::IsNavigateButtonVisible(const CJQWTabManagerNavigateButton* button) const
{
    if (button->GetID() != jqwNavigateButtonClose)
        return TRUE;
    // With no tab selected there is nothing to close, so the button stays away.
    return m_pSelected ? m_pSelected->IsClosable() : FALSE;
}

void CJQWTabManager::OnNavigateButtonClick(CJQWTabManagerNavigateButton* button)
{
    OnNavigateButtonCommand(button->GetID());
}

void CJQWTabManager::ClearHotNavigateButton(const CJQWTabManagerNavigateButton* button)
{
    if (m_pHighlightedNavigateButton == button)
        m_pHighlightedNavigateButton = nullptr;
}

CJQWTabManagerNavigateButton* CJQWTabManager::FindNavigateButton(int id) const
{
    for (CJQWTabManagerNavigateButton* button : m_arrNavigateButtons)
        if (button->GetID() == id)
            return button;
    return nullptr;
}

CJQWTabManagerItem* CJQWTabManager::AddItem(int index, CJQWTabManagerItem* item)
{
    // The manager takes over the caller's reference: none is added here, and one is released when
    // the item goes. A null item makes a new one, and an index out of range appends, so -1 with
    // three tabs inserts at 3.
    if (!item)
        item = new CJQWTabManagerItem;
    item->m_pManager = this;
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    m_arrItems.insert(m_arrItems.begin() + index, item);
    // Replaces whatever colour the item had, so a caller's own colour has to be set after adding.
    item->m_clrItem = GetPaintManager()->NextColorToken();
    // The close button is added before RenumberItems so that the layout it starts already counts
    // it.
    if (m_closeButtonMode != jqwNavigateButtonHidden)
        item->m_arrNavigateButtons.push_back(new CNavigateButtonTabClose(this, item, m_closeButtonMode));
    RenumberItems();
    return item;
}

BOOL CJQWTabManager::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    CJQWTabManagerItem* item = m_arrItems[size_t(index)];
    // The hot and pressed pointers are dropped before the release, which may destroy the item.
    if (m_pHighlighted == item)
        m_pHighlighted = nullptr;
    if (m_pPressed == item)
        m_pPressed = nullptr;
    const BOOL wasSelected = m_pSelected == item;
    m_arrItems.erase(m_arrItems.begin() + index);
    item->OnRemoved();
    item->m_pManager = nullptr;
    item->InternalRelease();
    if (wasSelected) {
        // Cleared first so that SetSelectedItem does not compare with a deleted item. SetCurSel
        // then picks the tab that moved into the gap, or the last one: removing 1 of tabs 0 to 2
        // selects the former 2, removing 2 selects 1. CanSelectItem is not asked.
        m_pSelected = nullptr;
        SetCurSel(index);
    }
    RenumberItems();
    return TRUE;
}

void CJQWTabManager::DeleteAllItems()
{
    for (CJQWTabManagerItem* item : m_arrItems) {
        item->OnRemoved();
        item->m_pManager = nullptr;
        item->InternalRelease();
    }
    m_arrItems.clear();
    m_pPressed = m_pSelected = m_pHighlighted = nullptr;
    RenumberItems();
}

void CJQWTabManager::SetCurSel(int index)
{
    if (m_arrItems.empty()) {
        SetSelectedItem(nullptr);
        return;
    }
    // An index out of range selects the nearest end instead of failing, which DeleteItem relies on
    // when the last tab goes.
    index = std::clamp(index, 0, GetItemCount() - 1);
    SetSelectedItem(m_arrItems[size_t(index)]);
}

int CJQWTabManager::GetCurSel() const
{
    return m_pSelected ? m_pSelected->m_nIndex : -1;
}

CJQWTabManagerItem* CJQWTabManager::HitTest(CPoint point) const
{
    if (!m_rcControl.PtInRect(point))
        return nullptr;
    // An empty header rectangle sets no limit; otherwise it keeps the parts of tabs that lie
    // outside the header from being hit.
    if (!m_rcHeaderRect.IsRectEmpty() && !m_rcHeaderRect.PtInRect(point))
        return nullptr;
    for (CJQWTabManagerItem* item : m_arrItems)
        if (item->m_rcItem.PtInRect(point) && item->m_bEnabled && item->m_bVisible)
            return item;
    return nullptr;
}

// The strip's own buttons come before those on the tabs. `index` is the place within whichever
// list held the button, so the two kinds can give equal numbers, and it is left unchanged when
// nothing is found.
CJQWTabManagerNavigateButton* CJQWTabManager::HitTestNavigateButton(CPoint point, BOOL headerOnly, int* index) const
{
    auto search = [&](const std::vector<CJQWTabManagerNavigateButton*>& buttons) -> CJQWTabManagerNavigateButton* {
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->GetRect().PtInRect(point)) {
                if (!buttons[i]->IsEnabled())
                    return nullptr;
                if (index)
                    *index = int(i);
                return buttons[i];
            }
        }
        return nullptr;
    };
    // Once a point lies on one of the strip's buttons the search ends there, so a disabled arrow
    // also shields the tab beneath it.
    for (CJQWTabManagerNavigateButton* button : m_arrNavigateButtons)
        if (button->GetRect().PtInRect(point))
            return search(m_arrNavigateButtons);
    if (headerOnly)
        return nullptr;
    const CJQWTabManagerItem* item = HitTest(point);
    return item ? search(item->m_arrNavigateButtons) : nullptr;
}

// The search starts beside `index`, so -1 and the item count are valid starts for the two ends. It
// does not wrap. From tab 1 with step 1 and tab 2 disabled it returns tab 3.
CJQWTabManagerItem* CJQWTabManager::FindNextVisibleItem(int index, int step) const
{
    if (step == 0)
        return nullptr;
    for (;;) {
        index += step;
        if (index < 0 || index >= GetItemCount())
            return nullptr;
        CJQWTabManagerItem* item = m_arrItems[size_t(index)];
        if (!item)
            return nullptr;
        if (item->m_bVisible && item->m_bEnabled)
            return item;
    }
}

BOOL CJQWTabManager::OnKeyNavigate(HWND window, UINT key)
{
    if (m_arrItems.empty())
        return FALSE;
    // In a mirrored window the next tab lies to the left, so the two keys change places.
    if (window && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)) {
        if (key == VK_LEFT)
            key = VK_RIGHT;
        else if (key == VK_RIGHT)
            key = VK_LEFT;
    }
    const BOOL horizontal = IsHorizontal();
    const int count = GetItemCount();
    switch (key) {
    case VK_END:
        SelectItem(FindNextVisibleItem(count, -1));
        return TRUE;
    case VK_HOME:
        SelectItem(FindNextVisibleItem(-1, 1));
        return TRUE;
    case VK_LEFT:
    case VK_UP:
        // The comparison accepts left on a horizontal strip and up on a vertical one, and relies
        // on IsHorizontal giving exactly TRUE or FALSE. The key of the other axis is still
        // reported as handled but moves nothing.
        if (horizontal == (key == VK_LEFT) && m_pSelected && m_pSelected->m_nIndex > 0)
            SelectItem(FindNextVisibleItem(m_pSelected->m_nIndex, -1));
        return TRUE;
    case VK_RIGHT:
    case VK_DOWN:
        if (horizontal == (key == VK_RIGHT) && m_pSelected && m_pSelected->m_nIndex < count - 1)
            SelectItem(FindNextVisibleItem(m_pSelected->m_nIndex, 1));
        return TRUE;
    default:
        return FALSE;
    }
}

void CJQWTabManager::RedrawItem(const CJQWTabManagerItem* item, BOOL erase)
{
    const CRect rect = GetPaintManager()->GetAppearanceSet()->GetTabPaintRect(const_cast<CJQWTabManagerItem*>(item));
    RedrawControl(&rect, erase);
}

void CJQWTabManager::OnMouseMove(HWND window, CPoint point)
{
    // A leave request is used up by one WM_MOUSELEAVE, so it is made again whenever a new tab or
    // button becomes hot.
    auto requestLeave = [window] {
        TRACKMOUSEEVENT track {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        track.dwHoverTime = 0;
        TrackMouseEvent(&track);
    };
    // Tabs do not light up in an inactive window or while a popup is open; one still lit is put
    // out here.
    if (!IsTopLevelParentActive(window) || IsPopupTracking()) {
        if (m_pHighlighted) {
            RedrawItem(m_pHighlighted, TRUE);
            m_pHighlighted = nullptr;
        }
        return;
    }
    if (GetPaintManager()->m_bHotTracking) {
        CJQWTabManagerItem* item = HitTest(point);
        if (item != m_pHighlighted) {
            if (m_pHighlighted)
                RedrawItem(m_pHighlighted, TRUE);
            m_pHighlighted = item;
            if (item) {
                RedrawItem(item, FALSE);
                requestLeave();
            }
        }
    }
    CJQWTabManagerNavigateButton* button = HitTestNavigateButton(point, FALSE);
    if (button != m_pHighlightedNavigateButton) {
        if (m_pHighlightedNavigateButton) {
            const CRect rect = m_pHighlightedNavigateButton->GetRect();
            RedrawControl(&rect, TRUE);
        }
        m_pHighlightedNavigateButton = button;
        if (button) {
            const CRect rect = button->GetRect();
            RedrawControl(&rect, FALSE);
            requestLeave();
        }
    }
}

BOOL CJQWTabManager::OnLButtonDown(HWND window, CPoint point, BOOL buttonsOnly)
{
    // Buttons are tried first because a tab's close button lies inside the tab and would otherwise
    // select it.
    if (CJQWTabManagerNavigateButton* button = HitTestNavigateButton(point, FALSE)) {
        button->TrackPress(window, point);
        return TRUE;
    }
    if (buttonsOnly)
        return FALSE;
    CJQWTabManagerItem* item = HitTest(point);
    if (!item || !CanSelectItem(item))
        return FALSE;
    // Reordering takes precedence over selecting on press, as the drag loop selects the tab itself
    // when it ends. Without either, the tab is selected on release, provided TrackClick saw it
    // happen inside the tab.
    if (IsReorderEnabled())
        OnItemMouseDown(window, point, item);
    else if (GetPaintManager()->m_bSelectOnButtonDown)
        OnSelectItem(item);
    else if (TrackClick(window, point, item))
        OnSelectItem(item);
    return TRUE;
}

// Shows the tab pressed and follows the mouse until release. Returns TRUE only for a release
// inside the same tab; Escape, the right button, a cancel or lost capture give FALSE.
BOOL CJQWTabManager::TrackClick(HWND window, CPoint point, CJQWTabManagerItem* item)
{
    const BOOL hotTracking = GetPaintManager()->m_bHotTracking;
    if (hotTracking)
        m_pHighlighted = item;
    m_pPressed = item;
    Reposition();
    SetCapture(window);
    BOOL clicked = FALSE;
    BOOL inside = TRUE;
    while (GetCapture() == window) {
        MSG msg {};
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        // Capture can go while GetMessage waits, as sent messages are handled inside it. The
        // message just fetched is passed on so that it isn't lost.
        if (GetCapture() != window) {
            DispatchMessage(&msg);
            break;
        }
        if (msg.message == WM_CANCELMODE || msg.message == WM_RBUTTONDOWN)
            break;
        if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_ESCAPE)
                break;
            continue;
        }
        if (msg.message == WM_MOUSEMOVE) {
            point = CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            inside = item->m_rcItem.PtInRect(point);
            if (hotTracking) {
                CJQWTabManagerItem* hot = inside ? item : nullptr;
                if (hot != m_pHighlighted) {
                    m_pHighlighted = hot;
                    RedrawItem(item, TRUE);
                }
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            point = CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            inside = item->m_rcItem.PtInRect(point);
            clicked = TRUE;
            break;
        }
        DispatchMessage(&msg);
    }
    if (GetCapture() == window)
        ReleaseCapture();
    // Cleared before the hot state is worked out and the strip redrawn, so the tab is not painted
    // as pressed.
    m_pPressed = nullptr;
    OnMouseMove(window, point);
    RedrawControl(nullptr, FALSE);
    return clicked && inside;
}

// Drags a tab along the strip. The tab is shown as selected from the start by setting m_pSelected
// directly, without the notice OnSelectItem stands for. However the loop ends, the order reached
// stays and the tab is selected.
void CJQWTabManager::OnItemMouseDown(HWND window, CPoint point, CJQWTabManagerItem* item)
{
    CJQWTabManagerItem* remembered = m_pSelected;
    m_pSelected = item;
    if (GetPaintManager()->m_bHotTracking)
        m_pHighlighted = item;
    Reposition();

    // The slots are recorded once, before anything moves. Tabs differ in length, so testing live
    // rectangles after a swap could find another tab under a resting pointer and swap back and
    // forth.
    std::vector<CRect> places;
    for (CJQWTabManagerItem* each : m_arrItems)
        places.push_back(each->m_rcItem);
    SetCapture(window);
    while (GetCapture() == window) {
        MSG msg {};
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (GetCapture() != window) {
            DispatchMessage(&msg);
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_CANCELMODE || msg.message == WM_RBUTTONDOWN)
            break;
        if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_ESCAPE)
                break;
            continue;
        }
        if (msg.message == WM_MOUSEMOVE) {
            point = CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            const size_t current = size_t(item->m_nIndex);
            for (size_t j = 0; j < places.size() && j < m_arrItems.size(); ++j) {
                if (j == current || !places[j].PtInRect(point))
                    continue;
                // The two tabs trade places and those between stay: with A B C D, moving A
                // straight onto the third slot gives C B A D. RenumberItems then updates m_nIndex,
                // from which the next move takes the current slot.
                std::swap(m_arrItems[current], m_arrItems[j]);
                RenumberItems();
                break;
            }
            continue;
        }
        DispatchMessage(&msg);
    }
    if (GetCapture() == window)
        ReleaseCapture();
    OnMouseMove(window, point);
    // The earlier selection is put back first, because SetSelectedItem returns at once when the
    // item is already selected and the change would go unnoticed.
    m_pSelected = remembered;
    OnSelectItem(item);
}

void CJQWTabManager::EnsureVisible(CJQWTabManagerItem* item)
{
    if (!item)
        return;
    GetPaintManager()->EnsureVisible(this, item);
}

void CJQWTabManager::SetScrollOffset(int offset)
{
    // A positive offset would leave a gap before the first tab. The far end is not limited here;
    // the right arrow stops there by being disabled.
    if (offset > 0)
        offset = 0;
    if (offset == m_nScrollDelta)
        return;
    m_nScrollDelta = offset;
    Reposition();
}

int CJQWTabManager::GetItemsLength() const
{
    // In the rotated layout each tab takes one row height along the strip whatever its text, so 5
    // tabs at a height of 22 need 110.
    if (GetLayout() == jqwTabLayoutRotated)
        return GetItemCount() * GetPaintManager()->GetAppearanceSet()->GetRowHeight(const_cast<CJQWTabManager*>(this));
    int length = 0;
    for (const CJQWTabManagerItem* item : m_arrItems)
        length += item->m_nLength;
    return length;
}

// Returns the index of the button or tab under the point, or -1 for no tooltip. A button without
// text ends the search, so the tab beneath it does not show its own. `toolInfo` may be null when
// just the index is wanted.
INT_PTR CJQWTabManager::ToolHitTest(HWND window, CPoint point, TOOLINFO* toolInfo) const
{
    if (IsPopupTracking())
        return -1;
    int index = -1;
    if (const CJQWTabManagerNavigateButton* button = HitTestNavigateButton(point, FALSE, &index)) {
        const CString text = button->GetTooltip();
        if (text.IsEmpty())
            return -1;
        if (toolInfo)
            CJQWToolTipContext::FillToolInfo(toolInfo, window, button->GetRect(), UINT_PTR(index), text);
        return index;
    }
    const CJQWTabManagerItem* item = HitTest(point);
    if (!item)
        return -1;
    const int mode = GetPaintManager()->m_toolBehaviour;
    // A tab counts as truncated when it got less length than its content needs, for example 80 of
    // 120.
    if (mode == jqwTabToolTipAlways || (mode == jqwTabToolTipWhenTruncated && item->m_nLength < item->m_nContentLength)) {
        const CString text = GetItemTooltip(item);
        if (text.IsEmpty())
            return -1;
        if (toolInfo)
            CJQWToolTipContext::FillToolInfoEx(toolInfo, window, item->m_rcItem, UINT_PTR(item->m_nIndex), text,
                GetItemCaption(item), text, nullptr);
        return item->m_nIndex;
    }
    return -1;
}
