/*
 * Paints a header control in one of three looks and adds sort arrows, item images, frozen columns,
 * automatic column fitting and a right-click menu. WindowProc is the entry point: it sends
 * painting, layout and colour changes to the current style and falls back to the plain control
 * when there is none. The header holds the sort column, its direction and the frozen list; the
 * style holds colours and drawing flags and asks the header for the rest while drawing. Menu
 * commands act on the column under the last right click, so that point must be stored before a
 * command runs.
 */
#include "toolkit/controls/HeaderCtrl.h"

#include "platform/framework/DC.h"
#include "platform/framework/Menu.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/gdi/ImageList.h"
#include "platform/user/Cursors.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/controls/AuxData.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>
#include <functional>

namespace {

// Moves from a towards b by the fraction t, channel by channel: 200 and 100 with t = 0.25 give 200
// - 0.25 * 100 = 175. The clamp keeps a channel from wrapping round in the BYTE cast if t lies
// outside 0 to 1.
COLORREF Blend(COLORREF a, COLORREF b, double t)
{
    auto mix = [t](int x, int y) { return BYTE(std::clamp(int(x - t * (x - y)), 0, 255)); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

} // namespace

// ---- styles ----

CJQHeaderCtrlTheme::CJQHeaderCtrlTheme()
{
    // The qualified name makes plain that this class's version runs: during base construction a
    // virtual call cannot reach a derived override.
    CJQHeaderCtrlTheme::RefreshMetrics();
}

// Drawing uses these cached colours and does not ask the system again, so WindowProc calls this
// after a system colour or settings change; otherwise the old colours would stay on screen.
void CJQHeaderCtrlTheme::RefreshMetrics()
{
    m_clrText = ::GetSysColor(COLOR_BTNTEXT);
    m_clrFace = ::GetSysColor(COLOR_BTNFACE);
    m_clrShadow = ::GetSysColor(COLOR_BTNSHADOW);
    m_clrDarkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
    m_clrHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
}

void CJQHeaderCtrlTheme::SetDrawStyle(DWORD flags, CJQHeaderCtrl*)
{
    m_dwDrawStyle = flags;
}

void CJQHeaderCtrlTheme::Line(CDC* dc, int x1, int y1, int x2, int y2, COLORREF color)
{
    // Ends are inclusive; one-pixel-wide rectangles keep the pixels exact.
    RECT r { std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1 };
    dc->FillSolidRect(&r, color);
}

void CJQHeaderCtrlTheme::Frame(CDC* dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    dc->Draw3dRect(&r, topLeft, bottomRight);
}

// Goes straight to the control's default handling. Sending HDM_LAYOUT as a message would come back
// through WindowProc to this method and recurse without end.
BOOL CJQHeaderCtrlTheme::Layout(HDLAYOUT* layout, CJQHeaderCtrl* header)
{
    return BOOL(header->DefWindowProc(HDM_LAYOUT, 0, LPARAM(layout)));
}

void CJQHeaderCtrlTheme::DrawBackground(CDC* dc, CRect rect)
{
    // Widening by two pixels pushes the right edges of both frames outside the client area. With a
    // client width of 300 they fall on x = 301 and x = 300, so no closing edge shows after the
    // last column.
    rect.right += 2;
    dc->FillSolidRect(&rect, m_clrFace);
    Frame(dc, rect, m_clrHighlight, m_clrDarkShadow);
    rect.DeflateRect(1, 1);
    Frame(dc, rect, m_clrFace, m_clrShadow);
}

// The highlight at x = right lies on the first pixel column of the next item. For an item from 0
// to 100, the shadow is at 98, the dark shadow at 99 and the highlight at 100. This works because
// DrawHeader paints from left to right and a later item does not refill its background; a pressed
// neighbour draws its frame over that highlight.
void CJQHeaderCtrlTheme::DrawItemBackground(CDC* dc, CRect r, BOOL pressed)
{
    const int right = r.right, bottom = r.bottom;
    if (pressed) {
        Frame(dc, r, m_clrShadow, m_clrShadow);
        Line(dc, right, 1, right, bottom - 1, m_clrHighlight);
        Line(dc, r.left + 1, bottom - 2, right - 1, bottom - 2, m_clrFace);
    } else {
        Line(dc, right - 2, 1, right - 2, bottom - 1, m_clrShadow);
        Line(dc, right - 1, 0, right - 1, bottom - 1, m_clrDarkShadow);
        Line(dc, right, 1, right, bottom - 1, m_clrHighlight);
    }
}

void CJQHeaderCtrlThemeOfficeXP::DrawBackground(CDC* dc, CRect rect)
{
    rect.right += 2;
    dc->FillSolidRect(&rect, m_clrFace);
    Frame(dc, rect, m_clrHighlight, m_clrShadow);
}

// The look does not change on a press, so the flag is ignored; the shifted text and arrow in
// DrawItemText are the only sign of it.
void CJQHeaderCtrlThemeOfficeXP::DrawItemBackground(CDC* dc, CRect r, BOOL)
{
    Line(dc, r.right - 2, 2, r.right - 2, r.bottom - 2, m_clrShadow);
    Line(dc, r.right - 1, 2, r.right - 1, r.bottom - 2, m_clrHighlight);
}

void CJQHeaderCtrlThemeOffice2003::DrawBackground(CDC* dc, CRect rect)
{
    rect.right += 2;
    dc->FillSolidRect(&rect, m_clrFace);
    // The three bottom rows get lighter going up, with shares of 0.6, 0.4 and 0.25 of the shadow
    // colour, which reads as a soft lower edge.
    Frame(dc, rect, m_clrHighlight, Blend(m_clrFace, m_clrShadow, 0.6));
    Line(dc, rect.left, rect.bottom - 2, rect.right - 1, rect.bottom - 2, Blend(m_clrFace, m_clrShadow, 0.4));
    Line(dc, rect.left, rect.bottom - 3, rect.right - 1, rect.bottom - 3, Blend(m_clrFace, m_clrShadow, 0.25));
}

void CJQHeaderCtrlThemeOffice2003::DrawItemBackground(CDC* dc, CRect r, BOOL)
{
    // Ends at bottom - 4 because line ends are inclusive and the three rows below hold the shaded
    // edge from DrawBackground, which the separator must not cut through.
    Line(dc, r.right - 2, 2, r.right - 2, r.bottom - 4, m_clrShadow);
    Line(dc, r.right - 1, 2, r.right - 1, r.bottom - 4, m_clrHighlight);
}

// Sets the height from the font instead of asking the control: a text height of 13 gives a header
// of 23 pixels. The header's font has to be selected before measuring, or the metrics would
// describe the device context's default font.
BOOL CJQHeaderCtrlThemeOffice2003::Layout(HDLAYOUT* layout, CJQHeaderCtrl* header)
{
    CClientDC dc(header);
    CFont* font = CFont::FromHandle(HFONT(header->SendMessage(WM_GETFONT)));
    CFont* old = font && font->GetSafeHandle() ? dc.SelectObject(font) : nullptr;
    TEXTMETRICW metrics {};
    dc.GetTextMetrics(&metrics);
    if (old)
        dc.SelectObject(old);
    const int height = metrics.tmHeight + 10;
    RECT* rect = layout->prc;
    WINDOWPOS* pos = layout->pwpos;
    pos->hwnd = header->GetSafeHwnd();
    pos->hwndInsertAfter = nullptr;
    pos->x = rect->left;
    pos->y = rect->top;
    pos->cx = rect->right - rect->left;
    pos->cy = height;
    pos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // Hands the area below the header back to the caller. Without this step the list's rows would
    // be laid out underneath the header.
    rect->top += height;
    return TRUE;
}

// Draws three edges whose corners touch; where they share a pixel, the edge drawn last wins. With
// width 8 and height 7 at (10, 5), the ascending apex is (14, 5) and the left edge runs to (10,
// 11).
void CJQHeaderCtrlTheme::DrawArrowOutline(CDC* dc, POINT at, BOOL ascending)
{
    const int w = m_nArrowWidth, h = m_nArrowHeight;
    const int apexX = at.x + w / 2;
    auto slant = [&](int fromX, int fromY, int toX, int toY, COLORREF color) {
        // One step per pixel along the longer axis leaves no gaps. From (14, 5) to (10, 11) that
        // is 6 steps, and step 3 lands on (12, 8). The max with 1 in the divisor covers a start
        // equal to the end, where steps is 0.
        const int steps = std::max(std::abs(toX - fromX), std::abs(toY - fromY));
        for (int i = 0; i <= steps; ++i)
            dc->SetPixel(fromX + (toX - fromX) * i / std::max(steps, 1), fromY + (toY - fromY) * i / std::max(steps, 1), color);
    };
    if (ascending) {
        // Apex at the top, base at the bottom.
        slant(apexX, at.y, at.x, at.y + h - 1, m_clrShadow);
        slant(apexX, at.y, at.x + w - 1, at.y + h - 1, m_clrHighlight);
        Line(dc, at.x, at.y + h - 1, at.x + w - 1, at.y + h - 1, m_clrHighlight);
    } else {
        slant(apexX, at.y + h - 1, at.x, at.y, m_clrShadow);
        slant(apexX, at.y + h - 1, at.x + w - 1, at.y, m_clrHighlight);
        Line(dc, at.x, at.y, at.x + w - 1, at.y, m_clrShadow);
    }
}

void CJQHeaderCtrlTheme::DrawSortArrow(CDC* dc, POINT at, BOOL ascending)
{
    DrawArrowOutline(dc, at, ascending);
}

// Works out where the title will start and end before drawing anything, because the arrow follows
// the end of the text and not the edge of the column. The device context must already hold the
// header's font, which DrawHeader sees to, or the measured width would not match the drawn one.
void CJQHeaderCtrlTheme::DrawItemText(CDC* dc, CRect item, const HDITEMW& record, int index, BOOL pressed,
                                      CJQHeaderCtrl* header)
{
    BOOL ascending = TRUE;
    const bool sortColumn = header->GetSortColumn(&ascending) == index;
    CRect text = item;
    text.DeflateRect(m_nTextMargin, 0);
    // Reserves the arrow plus a gap on either side of it. With a gap of 8 and a width of 8, the
    // title gives up 24 pixels, so even a title that fills its space leaves the arrow inside the
    // column.
    if (sortColumn)
        text.right -= 2 * m_nArrowGap + m_nArrowWidth;
    const WCHAR* title = record.pszText ? record.pszText : u"";
    CSize size = dc->GetTextExtent(title, int(std::char_traits<char16_t>::length(title)));
    if (m_nTextTop > 0)
        text.top = item.top + m_nTextTop;
    if (record.fmt & HDF_BITMAP)
        text.left += DrawItemBitmap(dc, item, text, record, pressed);
    UINT align = DT_LEFT;
    int textLeft = text.left;
    switch (record.fmt & HDF_JUSTIFYMASK) {
    case HDF_RIGHT:
        align = DT_RIGHT;
        // A title wider than its space would start left of the column, so the start is held at
        // text.left; DrawText then shortens the title with an ellipsis.
        textLeft = std::max<int>(text.left, text.right - size.cx);
        break;
    case HDF_CENTER:
        align = DT_CENTER;
        textLeft = std::max<int>(text.left, text.left + (text.Width() - size.cx) / 2);
        break;
    default:
        break;
    }
    if ((m_dwDrawStyle & JQ_HDR_SORTARROW) && sortColumn) {
        // The smaller value puts the arrow after the visible end of a shortened title instead of
        // after its full measured width.
        const int textRight = std::min<int>(text.right, textLeft + size.cx);
        POINT at { textRight + m_nArrowGap, item.top + (item.Height() - m_nArrowHeight) / 2 };
        // Drops the arrow in a column too narrow for it. For an item from 0 to 20 with margin 4,
        // gap 8 and arrow width 8, text runs from 4 to -8, the arrow would start at 0, and 0 is
        // less than 4.
        if (at.x >= text.left) {
            // Idle is one pixel up and pressed is one pixel right, so a press moves the arrow by
            // (1, 1), the same shift the text gets below.
            if (pressed)
                ++at.x;
            else
                --at.y;
            DrawSortArrow(dc, at, ascending);
        }
    }
    if (text.Width() > 0) {
        if (pressed)
            text.OffsetRect(1, 1);
        dc->DrawText(title, -1, &text, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
}

// Returns the width the title must give up, or 0 if nothing was drawn. An image wider than the
// remaining text space is left out, so the title keeps that space.
int CJQHeaderCtrlTheme::DrawItemBitmap(CDC* dc, CRect item, CRect text, const HDITEMW& record, BOOL pressed)
{
    // The item's bitmap field carries an image list handle, stored there by SetItemBitmap. Storing
    // a real bitmap handle in it would break this method and both places that destroy the list.
    auto* list = reinterpret_cast<HIMAGELIST>(record.hbm);
    int cx = 0, cy = 0;
    if (!list || !ImageList_GetIconSize(list, &cx, &cy) || cx > text.Width())
        return 0;
    int x = item.left + m_nTextMargin;
    int y = item.top + (item.Height() - cy) / 2;
    if (pressed) {
        ++x;
        ++y;
    }
    ImageList_Draw(list, 0, dc->GetSafeHdc(), x, y, ILD_TRANSPARENT);
    return cx + m_nTextMargin;
}

// Replaces or removes an item's image. TRUE means a new image is in place; FALSE covers failures
// and also a requested removal. The old image goes first, so a failed load leaves the item without
// one.
BOOL CJQHeaderCtrlTheme::SetItemBitmap(int item, UINT bitmapId, BOOL remove, COLORREF mask, CJQHeaderCtrl* header)
{
    HDITEMW record {};
    record.mask = HDI_FORMAT | HDI_BITMAP;
    if (!header || !header->GetItem(item, &record))
        return FALSE;
    if ((record.fmt & HDF_BITMAP) && record.hbm)
        ImageList_Destroy(reinterpret_cast<HIMAGELIST>(record.hbm));
    // The item is cleared right after its list is destroyed, so that no later paint or cleanup
    // uses a dead handle when an early return follows.
    record.hbm = nullptr;
    record.fmt &= ~HDF_BITMAP;
    header->SetItem(item, &record);
    header->Invalidate();
    if (remove)
        return FALSE;
    HBITMAP bitmap = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmapId));
    if (!bitmap)
        return FALSE;
    BITMAP info {};
    ::GetObjectW(bitmap, sizeof info, &info);
    HIMAGELIST list = ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 0);
    // Adding copies the pixels into the list, so the source bitmap can be deleted whether or not
    // this succeeds. A negative index means failure.
    const bool added = list && ImageList_AddMasked(list, bitmap, mask) >= 0;
    ::DeleteObject(bitmap);
    if (!added) {
        if (list)
            ImageList_Destroy(list);
        return FALSE;
    }
    record.hbm = reinterpret_cast<HBITMAP>(list);
    record.fmt = HDF_BITMAP;
    header->SetItem(item, &record);
    header->Invalidate();
    return TRUE;
}

// The control does not free what its items carry, so the lists are destroyed here. It has to run
// while the items can still be read; clearing each one keeps a second pass from destroying the
// same list again.
void CJQHeaderCtrlTheme::OnDestroyHeader(CJQHeaderCtrl* header)
{
    for (int i = 0; i < header->GetItemCount(); ++i) {
        HDITEMW record {};
        record.mask = HDI_FORMAT | HDI_BITMAP;
        if (!header->GetItem(i, &record) || !(record.fmt & HDF_BITMAP) || !record.hbm)
            continue;
        ImageList_Destroy(reinterpret_cast<HIMAGELIST>(record.hbm));
        record.hbm = nullptr;
        record.fmt &= ~HDF_BITMAP;
        header->SetItem(i, &record);
    }
}

// Paints the whole header into the given device context: background first, then the items over it.
// The font is put back at the end so the context does not keep one it was merely lent.
void CJQHeaderCtrlTheme::DrawHeader(CDC* dc, CJQHeaderCtrl* header)
{
    CRect client;
    header->GetClientRect(&client);
    DrawBackground(dc, client);
    CFont* font = CFont::FromHandle(HFONT(header->SendMessage(WM_GETFONT)));
    CFont* oldFont = font && font->GetSafeHandle() ? dc->SelectObject(font) : nullptr;
    dc->SetBkColor(m_clrFace);
    dc->SetTextColor(m_clrText);
    dc->SetBkMode(TRANSPARENT);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    header->ScreenToClient(&cursor);
    const int count = header->GetItemCount();
    int x = 0;
    // Walks the display order, not the item index, because the user may have dragged columns.
    // Widths add up to positions: 100 and 60 give rectangles from 0 to 100 and from 100 to 160.
    for (int order = 0; order < count; ++order) {
        const int index = header->OrderToIndex(order);
        WCHAR text[257] = {};
        HDITEMW item {};
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM | HDI_BITMAP | HDI_ORDER;
        item.pszText = text;
        // One less than the buffer, leaving room for the terminator; longer titles are cut in the
        // painted header.
        item.cchTextMax = 256;
        header->GetItem(index, &item);
        CRect rect(x, client.top, x + item.cxy, client.bottom);
        const BOOL pressed = header->IsItemPressed(index);
        DrawItemBackground(dc, rect, pressed);
        DrawItemText(dc, rect, item, index, pressed, header);
        x += item.cxy;
    }
    if (oldFont)
        dc->SelectObject(oldFont);
}

IMPLEMENT_DYNCREATE(CJQHeaderCtrlThemeFactory, CJQThemeManagerStyleFactory)

CJQThemeManagerStyle* CJQHeaderCtrlThemeFactory::CreateStyle(int theme)
{
    // Just 1 and 2 select a special look; any other number, 0 and 7 alike, gives the classic one.
    // The number is then recorded in the style as it was passed.
    CJQHeaderCtrlTheme* style = theme == 1 ? new CJQHeaderCtrlThemeOfficeXP
                              : theme == 2 ? new CJQHeaderCtrlThemeOffice2003
                                           : new CJQHeaderCtrlTheme;
    style->m_nTheme = theme;
    return style;
}

// ---- the header ----

IMPLEMENT_DYNCREATE(CJQHeaderCtrl, CHeaderCtrl)
IMPLEMENT_DYNCREATE(CJQFlatHeaderCtrl, CJQHeaderCtrl)

CJQHeaderCtrl::CJQHeaderCtrl()
    : CJQThemeManagerStyleHost(RUNTIME_CLASS(CJQHeaderCtrlThemeFactory))
{
}

CJQFlatHeaderCtrl::CJQFlatHeaderCtrl()
{
    // Installs an Office XP style during construction, whereas the base class merely names the
    // factory.
    SetStyle(new CJQHeaderCtrlThemeOfficeXP);
}

// Changes only the marked column and direction; it neither sorts nor notifies anyone. It may be
// called before the window exists, in which case the first paint picks the values up. Returns the
// column marked before.
int CJQHeaderCtrl::SetSortImage(int column, BOOL ascending)
{
    const int previous = m_nSortColumn;
    m_nSortColumn = column;
    m_bAscending = ascending;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return previous;
}

// The direction is optional: pass null if just the column matters.
int CJQHeaderCtrl::GetSortColumn(BOOL* ascending) const
{
    if (ascending)
        *ascending = m_bAscending;
    return m_nSortColumn;
}

BOOL CJQHeaderCtrl::HasSortArrows() const
{
    CJQHeaderCtrlTheme* theme = GetTheme();
    return theme && (theme->GetDrawStyle() & JQ_HDR_SORTARROW);
}

// The flag lives in the style, not in the header, so this does nothing without a style. The base
// style stores the flag without repainting.
void CJQHeaderCtrl::ShowSortArrow(BOOL show)
{
    if (CJQHeaderCtrlTheme* theme = GetTheme())
        theme->SetDrawStyle(show ? theme->GetDrawStyle() | JQ_HDR_SORTARROW : theme->GetDrawStyle() & ~JQ_HDR_SORTARROW, this);
}

// Looks at the live cursor position, so the pressed look goes away when the mouse is dragged off
// the item and returns with it. HHT_ONHEADER leaves out the dividers, so resizing a column does
// not make it look pressed.
BOOL CJQHeaderCtrl::IsItemPressed(int item)
{
    if (!m_bLBtnDown || !m_hWnd)
        return FALSE;
    HDHITTESTINFO hit {};
    ::GetCursorPos(&hit.pt);
    ScreenToClient(&hit.pt);
    HitTest(&hit);
    return (hit.flags & HHT_ONHEADER) && hit.iItem == item;
}

// The fonts belong to the shared toolkit data and the header merely borrows the handle. The
// message asks for no redraw because SetFontBold does its own.
void CJQHeaderCtrl::ApplyFont(BOOL bold)
{
    CJQAuxData& aux = GetGlobalAuxData();
    SendMessage(WM_SETFONT, WPARAM(HFONT((bold ? aux.fontBold : aux.font).GetSafeHandle())), FALSE);
}

void CJQHeaderCtrl::SetFontBold(BOOL bold)
{
    ApplyFont(bold);
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// A menu id of 0 selects the built-in menu in OnRButtonDown. The second argument is the zero-based
// position of the popup within the loaded menu.
void CJQHeaderCtrl::SetMenuID(UINT menuId, int subMenu)
{
    m_nMenuID = menuId;
    m_nSubMenu = subMenu;
}

// Acts on the column under the last right click, and only when the parent is a list control, since
// the alignment is a property of the list's column.
void CJQHeaderCtrl::SetColumnAlignment(int format)
{
    CWnd* parent = GetParent();
    if (!parent || !parent->IsKindOf(RUNTIME_CLASS(CListCtrl)))
        return;
    HDHITTESTINFO hit {};
    hit.pt = m_ptLastRButton;
    HitTest(&hit);
    if (hit.iItem < 0)
        return;
    LVCOLUMNW column {};
    column.mask = LVCF_FMT;
    if (!parent->SendMessage(LVM_GETCOLUMNW, WPARAM(hit.iItem), LPARAM(&column)))
        return;
    // Clears the old alignment before setting the new one and keeps the other format bits. Going
    // from centre (2) to right (1) without clearing would give 3, which is neither.
    column.fmt = (column.fmt & ~LVCFMT_JUSTIFYMASK) | format;
    parent->SendMessage(LVM_SETCOLUMNW, WPARAM(hit.iItem), LPARAM(&column));
    parent->SendMessage(LVM_SETWORKAREAS, 0, 0);
}

// Stores item indices, not display positions. Each column is kept once, because the width sum and
// the count of open columns both rely on the list having no duplicates.
void CJQHeaderCtrl::FreezeColumn(int column)
{
    if (!IsColumnFrozen(column))
        m_arrFrozen.push_back(column);
}

void CJQHeaderCtrl::ThawColumn(int column)
{
    m_arrFrozen.erase(std::remove(m_arrFrozen.begin(), m_arrFrozen.end(), column), m_arrFrozen.end());
}

BOOL CJQHeaderCtrl::IsColumnFrozen(int column) const
{
    return std::find(m_arrFrozen.begin(), m_arrFrozen.end(), column) != m_arrFrozen.end();
}

// An entry whose item cannot be read adds nothing to the sum.
int CJQHeaderCtrl::GetFrozenColumnsWidth()
{
    int width = 0;
    for (int column : m_arrFrozen) {
        HDITEMW item {};
        item.mask = HDI_WIDTH;
        if (GetItem(column, &item))
            width += item.cxy;
    }
    return width;
}

// Gives each column that is not frozen an equal share: 301 pixels over 4 columns, one of them
// frozen, make 301 / 3 = 100 each, and the odd pixel stays unused. Nothing changes if all columns
// are frozen, which also avoids a division by zero, or if the share is not above the minimum
// width.
void CJQHeaderCtrl::DistributeColumnWidths(int width)
{
    const int count = GetItemCount();
    const int open = count - int(m_arrFrozen.size());
    if (open <= 0)
        return;
    const int share = width / open;
    CWnd* parent = GetParent();
    if (share <= m_nMinColWidth || !parent)
        return;
    // The widths go through the list, so that its rows follow the header.
    for (int column = 0; column < count; ++column)
        if (!IsColumnFrozen(column))
            parent->SendMessage(LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(share, 0));
}

// Takes the scroll bar and the frozen columns off before sharing out the rest: 500 wide with a
// 17-pixel scroll bar and 83 pixels frozen leaves 400. A width of 0 or less means the header's
// present width.
void CJQHeaderCtrl::FitColumnsToWidth(int width)
{
    if (width <= 0) {
        CRect window;
        GetWindowRect(&window);
        width = window.Width();
    }
    if (CWnd* parent = GetParent(); parent && (parent->GetStyle() & WS_VSCROLL))
        width -= ::GetSystemMetrics(SM_CXVSCROLL);
    DistributeColumnWidths(width - GetFrozenColumnsWidth());
}

// Asks for a layout through the message, so the current style decides the height, and then applies
// the answer to the window.
void CJQHeaderCtrl::RecalcLayout()
{
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    WINDOWPOS pos {};
    HDLAYOUT layout { &client, &pos };
    SendMessage(HDM_LAYOUT, 0, LPARAM(&layout));
    SetWindowPos(CWnd::FromHandle(pos.hwndInsertAfter), pos.x, pos.y, pos.cx, pos.cy, pos.flags | SWP_FRAMECHANGED);
    if (CWnd* parent = GetParent()) {
        CRect rect;
        parent->GetWindowRect(&rect);
        // Setting the size it already has would not count as a size change, so the parent grows by
        // one pixel and shrinks back, which makes it arrange its contents around the new header
        // height. SWP_NOMOVE makes the zero position ignored.
        parent->SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height() + 1, SWP_NOMOVE | SWP_NOZORDER);
        parent->SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER);
    }
}

// Draws off screen and copies the result in one go, which avoids flicker. The bitmap is at least 1
// x 1, so an empty client area still has something to draw on.
void CJQHeaderCtrl::OnPaint()
{
    CJQHeaderCtrlTheme* theme = GetTheme();
    if (!theme) {
        Default();
        return;
    }
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, std::max<int>(client.Width(), 1), std::max<int>(client.Height(), 1));
    CBitmap* old = memory.SelectObject(&bitmap);
    theme->DrawHeader(&memory, this);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The old bitmap must go back before the locals are destroyed: bitmap goes first, and it
    // cannot be deleted while still selected into memory.
    memory.SelectObject(old);
}

// Shows a plain arrow where a resize cursor would promise something that OnChildNotify refuses.
// TRUE means the cursor was set; FALSE leaves the choice to the control.
BOOL CJQHeaderCtrl::OnSetCursor()
{
    if (m_arrFrozen.empty())
        return FALSE;
    HDHITTESTINFO hit {};
    ::GetCursorPos(&hit.pt);
    ScreenToClient(&hit.pt);
    HitTest(&hit);
    // The divider's zone reaches into the column on either side of it.
    const int count = GetItemCount();
    for (int index = 0; index < count; ++index) {
        CRect rect;
        if (!GetItemRect(index, &rect) || hit.pt.x < rect.left || hit.pt.x >= rect.right)
            continue;
        bool arrow = IsColumnFrozen(index);
        if (!arrow) {
            const bool leftHalf = hit.pt.x < rect.left + rect.Width() / 2;
            // The neighbour across the near divider, in display order.
            HDITEMW item {};
            item.mask = HDI_ORDER;
            GetItem(index, &item);
            // The half of the column tells which neighbour is nearer. With a frozen column from 0
            // to 100 and an open one from 100 to 200, x = 120 is in the left half and leads to the
            // frozen neighbour, so the arrow appears; x = 180 looks at the next column and does
            // not. Right-to-left layout swaps the halves.
            const int neighbourOrder = (leftHalf != bool(m_bRTL)) ? item.iOrder - 1 : item.iOrder + 1;
            if (neighbourOrder >= 0 && neighbourOrder < count) {
                const int neighbour = OrderToIndex(neighbourOrder);
                // Only the divider on the frozen column's right edge belongs to it.
                arrow = IsColumnFrozen(neighbour) && (leftHalf != bool(m_bRTL));
            }
        }
        if (arrow) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Builds the notification for a header click and delivers it synchronously. It points at local
// variables, so a receiver must copy what it wants to keep.
void CJQHeaderCtrl::SendSimulatedClick(int column)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    WCHAR text[257] = {};
    HDITEMW item {};
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM | HDI_BITMAP | HDI_ORDER;
    item.pszText = text;
    item.cchTextMax = 256;
    GetItem(column, &item);
    NMHEADERW notify {};
    notify.hdr.hwndFrom = m_hWnd;
    notify.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    notify.hdr.code = HDN_ITEMCLICKW;
    notify.iItem = column;
    notify.iButton = 1;
    notify.pitem = &item;
    // The list and every window below it hear the click, as a user's click on the header reaches them.
    std::function<void(HWND)> send = [&](HWND window) {
        ::SendMessageW(window, WM_NOTIFY, notify.hdr.idFrom, LPARAM(&notify));
        for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            send(child);
    };
    send(parent->GetSafeHwnd());
}

// Serves both the built-in menu's returned choice and WM_COMMAND, so the column is found again
// from the stored right-click point.
void CJQHeaderCtrl::OnMenuCommand(UINT id)
{
    HDHITTESTINFO hit {};
    hit.pt = m_ptLastRButton;
    HitTest(&hit);
    switch (id) {
    case JQ_ID_HEADER_SORTASC:
    case JQ_ID_HEADER_SORTDSC: {
        const BOOL ascending = id == JQ_ID_HEADER_SORTASC;
        // Choosing the order already in force sends no click, so the list is not asked to sort
        // again.
        if (hit.iItem < 0 || (hit.iItem == m_nSortColumn && ascending == m_bAscending))
            return;
        // The new state is set before the click goes out, so handlers that ask GetSortColumn
        // already see the chosen column and direction.
        m_bAscending = ascending;
        m_nSortColumn = hit.iItem;
        SendSimulatedClick(hit.iItem);
        break;
    }
    case JQ_ID_HEADER_ALIGNLEFT: SetColumnAlignment(LVCFMT_LEFT); break;
    case JQ_ID_HEADER_ALIGNCENTER: SetColumnAlignment(LVCFMT_CENTER); break;
    case JQ_ID_HEADER_ALIGNRIGHT: SetColumnAlignment(LVCFMT_RIGHT); break;
    default: break;
    }
}

// Shows the application's menu if one was set, and otherwise the built-in one with the current
// sort order and alignment ticked. A list that does not take header clicks, or a disabled menu,
// gets the default handling.
void CJQHeaderCtrl::OnRButtonDown(POINT point)
{
    // Stored before any menu opens, since the commands use this point and not the cursor, which
    // has moved to the menu by then.
    m_ptLastRButton = point;
    CWnd* parent = GetParent();
    if ((parent && (parent->GetStyle() & LVS_NOSORTHEADER)) || !m_bEnableMenu) {
        Default();
        return;
    }
    CPoint screen = point;
    ClientToScreen(&screen);
    if (m_nMenuID) {
        CMenu menu;
        if (menu.LoadMenu(m_nMenuID))
            if (CMenu* popup = CMenu::FromHandle(::GetSubMenu(menu, m_nSubMenu))) {
                CWnd* owner = GetOwner() ? GetOwner() : parent;
                JQWTrackMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, this, nullptr, owner, nullptr);
            }
        return;
    }
    HDHITTESTINFO hit {};
    hit.pt = point;
    HitTest(&hit);
    if (hit.iItem < 0)
        return;
    CMenu menu;
    if (!menu.LoadMenu(JQ_IDR_HEADER_MENU))
        return;
    CMenu* popup = CMenu::FromHandle(::GetSubMenu(menu, 2));
    if (!popup)
        return;
    // The sort tick appears just on the column that is sorted now; on any other column both
    // directions stay unticked.
    if (hit.iItem == m_nSortColumn)
        ::CheckMenuItem(*popup, m_bAscending ? JQ_ID_HEADER_SORTASC : JQ_ID_HEADER_SORTDSC, MF_BYCOMMAND | MF_CHECKED);
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CListCtrl))) {
        LVCOLUMNW column {};
        column.mask = LVCF_FMT;
        if (parent->SendMessage(LVM_GETCOLUMNW, WPARAM(hit.iItem), LPARAM(&column))) {
            const int align = column.fmt & LVCFMT_JUSTIFYMASK;
            const UINT checked = align == LVCFMT_RIGHT ? JQ_ID_HEADER_ALIGNRIGHT
                               : align == LVCFMT_CENTER ? JQ_ID_HEADER_ALIGNCENTER
                                                        : JQ_ID_HEADER_ALIGNLEFT;
            ::CheckMenuItem(*popup, checked, MF_BYCOMMAND | MF_CHECKED);
        }
    }
    // The choice comes back as a return value and goes straight to OnMenuCommand; 0 means there is
    // nothing to carry out.
    const int chosen = TrackToolkitPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this,
        JQ_IDR_HEADER_MENU_ICONS, TRUE);
    if (chosen > 0)
        OnMenuCommand(UINT(chosen));
}

// Shows a menu as a toolkit popup and returns the tracking result, or 0 if the popup could not be
// created or filled. A toolbar id of 0 means no icons. Once the popup exists, each way out has to
// release it.
int TrackToolkitPopupMenu(CMenu* menu, UINT flags, int x, int y, CWnd* owner, UINT toolbarId, BOOL noNotify)
{
    if (noNotify)
        flags |= TPM_NONOTIFY;
    // The platform has no menus of its own to fall back on: without a look nothing is shown (D244).
    if (!GetGlobalPaintManager())
        return 0;
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(nullptr);
    if (!popup)
        return 0;
    if (toolbarId) {
        auto* images = new CJQWImageManager;
        images->SetIconsFromToolBar(toolbarId);
        popup->SetImageManager(images);
    }
    if (!popup->LoadMenu(menu, TRUE)) {
        popup->InternalRelease();
        return 0;
    }
    JQW_TRACK_POPUP_REQUEST request;
    request.popup = popup;
    request.flags = flags;
    request.x = x;
    request.y = y;
    request.site = owner;
    request.owner = owner;
    const int result = JQWTrackPopupBar(request);
    popup->InternalRelease();
    return result;
}

// Refuses a width change for a frozen column or one below the minimum: with a minimum of 10, a
// width of 9 is rejected and 10 passes. A result of 1 tells the control to drop the change. Both
// the wide and the ANSI code are accepted, as the fields read here lie at the same place in both
// structures.
BOOL CJQHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHEADERW*>(lParam);
        if ((header->hdr.code == HDN_ITEMCHANGINGW || header->hdr.code == HDN_ITEMCHANGINGA) && header->pitem
            && (header->pitem->mask & HDI_WIDTH)) {
            const bool refuse = IsColumnFrozen(header->iItem) || header->pitem->cxy < m_nMinColWidth;
            if (refuse) {
                if (result)
                    *result = 1;
                return TRUE;
            }
        }
    }
    return CHeaderCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CJQHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // The style paints the whole client area from its own bitmap, so erasing first would
        // merely cause flicker.
        if (GetTheme())
            return TRUE;
        break;
    case HDM_LAYOUT:
        if (CJQHeaderCtrlTheme* theme = GetTheme())
            return theme->Layout(reinterpret_cast<HDLAYOUT*>(lParam), this);
        break;
    case WM_DESTROY: {
        // The item images go with the header, styled or not.
        CJQHeaderCtrlTheme plain;
        (GetTheme() ? GetTheme() : &plain)->OnDestroyHeader(this);
        break;
    }
    case WM_LBUTTONDOWN: {
        // Set before the control handles the press, so a repaint during that handling already
        // shows the item pressed.
        m_bLBtnDown = TRUE;
        const LRESULT result = CHeaderCtrl::WindowProc(message, wParam, lParam);
        return result;
    }
    case WM_LBUTTONUP: {
        const LRESULT result = CHeaderCtrl::WindowProc(message, wParam, lParam);
        // Cleared after the control has handled the release, so code that runs during the click
        // still finds the button marked as down.
        m_bLBtnDown = FALSE;
        return result;
    }
    case WM_SETCURSOR:
        if (OnSetCursor())
            return TRUE;
        break;
    case WM_RBUTTONDOWN:
        // The casts to short keep the sign of coordinates, which can be negative.
        OnRButtonDown(POINT { short(LOWORD(lParam)), short(HIWORD(lParam)) });
        return 0;
    case WM_COMMAND:
        // A high word of 0 marks a menu command. The range test depends on the header's command
        // ids lying between these two; other commands go on to the base class.
        if (HIWORD(wParam) == 0 && LOWORD(wParam) >= JQ_ID_HEADER_SORTASC && LOWORD(wParam) <= JQ_ID_HEADER_ALIGNRIGHT) {
            OnMenuCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_WINDOWPOSCHANGING:
        // Fits the columns to the coming width before the resize takes place. It is skipped while
        // the parent holds the mouse capture, when the size is not changing, and when the width
        // stays the same.
        if (m_bAutoSize && GetItemCount() > 0) {
            CWnd* parent = GetParent();
            if (!(parent && ::GetCapture() == parent->GetSafeHwnd())) {
                const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
                CRect window;
                GetWindowRect(&window);
                if (!(pos->flags & SWP_NOSIZE) && pos->cx != window.Width() && !m_bFitting) {
                    // Setting column widths can resize the header and bring this message back, so
                    // the flag stops a fit from starting inside another.
                    m_bFitting = TRUE;
                    FitColumnsToWidth(pos->cx);
                    m_bFitting = FALSE;
                }
            }
        }
        break;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
        if (CJQHeaderCtrlTheme* theme = GetTheme())
            theme->RefreshMetrics();
        break;
    default:
        break;
    }
    return CHeaderCtrl::WindowProc(message, wParam, lParam);
}
