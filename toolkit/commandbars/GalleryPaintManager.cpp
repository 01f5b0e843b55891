/*
 * Paints galleries onto the device context it is given, with colours looked up by index in the
 * owning paint manager and positions read from the scroll object's JQW_SCROLLBAR_INFO. PartsOf
 * first cuts a scroll bar into rectangles, an empty one standing for a part that is not drawn;
 * DrawScrollBar then paints arrows, track, pressed page area and thumb, the later ones over the
 * track. DrawDropDownButtons splits its column by the heights RefreshMetrics sets, so those must
 * be in place before it paints.
 */
#include "toolkit/commandbars/GalleryPaintManager.h"

#include "platform/framework/DC.h"
#include "platform/framework/Wnd.h"
#include "platform/gdi/DrawHelpers.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/ControlMessages.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/ControlGallery.h"
#include "toolkit/commandbars/PaintManager.h"

#include <algorithm>

namespace {

// The parts of a bar in drawing order, as rectangles along and across.
struct BarParts {
    CRect firstArrow, secondArrow, pageBefore, thumb, pageAfter, track;
};

// Turns a span on the bar's long axis into a rectangle, so the callers need not care about
// orientation. A zero or reversed span becomes the empty rectangle, which DrawScrollBar tests for.
CRect Along(const JQW_SCROLLBAR_INFO& info, int from, int to)
{
    if (to <= from)
        return CRect(0, 0, 0, 0);
    return info.vertical ? CRect(info.crossStart, from, info.crossEnd, to) : CRect(from, info.crossStart, to, info.crossEnd);
}

BarParts PartsOf(const JQW_SCROLLBAR_INFO& info, BOOL active)
{
    BarParts parts;
    parts.firstArrow = Along(info, info.start, info.firstArrowEnd);
    parts.secondArrow = Along(info, info.secondArrowStart, info.end);
    parts.track = Along(info, info.firstArrowEnd, info.secondArrowStart);
    // An inactive bar, or one whose thumb would run into the second arrow, gets no thumb or page
    // areas; the track is still set, so it is painted plain.
    if (active && info.thumbEnd <= info.secondArrowStart) {
        parts.pageBefore = Along(info, info.firstArrowEnd, info.thumbStart);
        parts.thumb = Along(info, info.thumbStart, info.thumbEnd);
        parts.pageAfter = Along(info, info.thumbEnd, info.secondArrowStart);
    }
    return parts;
}

BOOL IsActive(const JQW_SCROLLBAR_INFO& info, CJQWScrollBase* scroll)
{
    // Counts the positions the bar can move through. With minimum 0, maximum 99 and page 20 that
    // is 80; with page 100 it is 0, everything fits and the bar is drawn inactive.
    return info.maximum - info.page - info.minimum + 1 > 0 && scroll->IsEnabled();
}

} // namespace

CJQWControlGalleryPaintManager::CJQWControlGalleryPaintManager(CJQWPaintManager* owner)
    : m_pPaintManager(owner)
{
    // The call is qualified because an override in a derived class cannot run from here; a derived
    // look has to refresh its own metrics.
    CJQWControlGalleryPaintManager::RefreshMetrics();
}

CJQWControlGalleryPaintManager::~CJQWControlGalleryPaintManager() = default;

void CJQWControlGalleryPaintManager::RefreshMetrics()
{
    m_cxHScroll = ::GetSystemMetrics(SM_CXHSCROLL);
    m_cyHScroll = ::GetSystemMetrics(SM_CYHSCROLL);
    m_cyVScroll = ::GetSystemMetrics(SM_CYVSCROLL);
    m_cxVScroll = ::GetSystemMetrics(SM_CXVSCROLL);
    m_themeScrollBar.OpenThemeData(nullptr, u"SCROLLBAR");
    // DrawDropDownButtons gives the two arrow buttons these heights and the third button the rest:
    // a column 60 high splits into 19, 19 and 22.
    m_nScrollUpHeight = 19;
    m_nScrollDownHeight = 19;
    m_nScrollColumnWidth = 16;
}

void CJQWControlGalleryPaintManager::FillControl(CDC* dc, CJQWControlGallery* gallery, CRect rect)
{
    dc->FillSolidRect(&rect, m_pPaintManager->GetColor(41));
    if (gallery->IsShowBorders())
        dc->Draw3dRect(&rect, m_pPaintManager->GetColor(52), m_pPaintManager->GetColor(52));
    // The line sits one row above the bottom edge, so it does not cover the bottom border drawn
    // before it.
    if (gallery->IsSeparatedInPopup())
        dc->FillSolidRect(rect.left, rect.bottom - 2, rect.Width(), 1, m_pPaintManager->GetColor(39));
}

void CJQWControlGalleryPaintManager::DrawLabel(CDC* dc, CJQWGalleryItem* item, CRect rect)
{
    DrawLabelRow(dc, item, rect, m_pPaintManager->GetColor(52));
}

void CJQWControlGalleryPaintManager::DrawLabelRow(CDC* dc, CJQWGalleryItem* item, CRect rect, COLORREF separator)
{
    dc->FillSolidRect(&rect, m_pPaintManager->GetColor(56));
    // Painted after the face, on the row's last pixel line, which the face fill has just covered.
    dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, separator);
    CFont* old = dc->SelectObject(m_pPaintManager->GetBoldFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_pPaintManager->GetColor(44));
    CRect text = rect;
    text.DeflateRect(10, 0);
    dc->DrawText(item->GetCaption(), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // The bold font comes from the paint manager, so it must not stay selected in the caller's
    // device context.
    dc->SelectObject(old);
}

void CJQWControlGalleryPaintManager::DrawArrowGlyph(CDC* dc, CRect rect, BOOL horizontal, BOOL first, BOOL active)
{
    const int w = rect.Width(), h = rect.Height();
    const int side = std::min(w, h);
    if (side < 6)
        return;
    // Two pixels are kept free on each side of the largest centred square. A 17 by 17 button gives
    // a cell of 13, a base of 7 and a depth of 4, so the lines are 1, 3, 5 and 7 pixels long.
    const int cell = side - 4;
    const int x0 = (w - side) / 2 + rect.left + 2;
    const int y0 = (h - side) / 2 + rect.top + 2;
    const COLORREF color = active ? RGB(0, 0, 0) : ::GetSysColor(COLOR_BTNSHADOW);
    // A triangle half the cell wide, pointing away from the bar's middle.
    const int base = (cell / 2) | 1;
    const int depth = (base + 1) / 2;
    const int cx = x0 + cell / 2, cy = y0 + cell / 2;
    for (int i = 0; i < depth; ++i) {
        // For the first arrow the tip comes at the lowest offset, so it points up or left; for the
        // second the order is reversed and it points down or right.
        const int row = first ? i : depth - 1 - i; // row 0 is the tip
        const int offset = -depth / 2 + i;
        if (!horizontal)
            dc->FillSolidRect(cx - row, cy + offset, 2 * row + 1, 1, color);
        else
            dc->FillSolidRect(cx + offset, cy - row, 1, 2 * row + 1, color);
    }
}

void CJQWControlGalleryPaintManager::DrawScrollBar(CDC* dc, CJQWScrollBase* scroll)
{
    const JQW_SCROLLBAR_INFO& info = scroll->GetScrollBarInfo();
    // A bar without thickness has nothing to paint.
    if (info.crossEnd - info.crossStart <= 0)
        return;
    const BOOL active = IsActive(info, scroll);
    const BarParts parts = PartsOf(info, active);
    const int pressed = scroll->GetPressedPart();
    const BOOL horizontal = !info.vertical;
    const BOOL flat = scroll->GetScrollStyle() == jqwScrollStyleFlat;
    const COLORREF face = ::GetSysColor(COLOR_3DFACE);
    const COLORREF light = ::GetSysColor(COLOR_3DHIGHLIGHT);
    const COLORREF shadow = ::GetSysColor(COLOR_3DSHADOW);

    // Draws one arrow button. The flat style builds it from a face, a 3D frame with its colours
    // swapped while pressed, and our own glyph; the other styles leave it all to DrawFrameControl.
    const auto arrow = [&](CRect rect, BOOL first) {
        if (rect.IsRectEmpty())
            return;
        const BOOL down = pressed == (first ? jqwScrollHitFirstArrow : jqwScrollHitSecondArrow);
        if (flat) {
            dc->FillSolidRect(&rect, face);
            if (down)
                dc->Draw3dRect(&rect, shadow, light);
            else
                dc->Draw3dRect(&rect, light, shadow);
            DrawArrowGlyph(dc, rect, horizontal, first, active);
            return;
        }
        UINT kind = horizontal ? (first ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT) : (first ? DFCS_SCROLLUP : DFCS_SCROLLDOWN);
        if (down)
            kind |= DFCS_PUSHED;
        if (!active)
            kind |= DFCS_INACTIVE;
        dc->DrawFrameControl(&rect, DFC_SCROLL, kind);
    };
    arrow(parts.firstArrow, TRUE);
    arrow(parts.secondArrow, FALSE);

    // The arrows meet and leave no track, so there is no room for page areas or a thumb either.
    if (parts.track.IsRectEmpty())
        return;
    HBRUSH brush = nullptr;
    // The default window procedure is called directly, so the bar's own procedure is not asked for
    // the track brush. Without a bar window, or when no brush comes back, the system scroll bar
    // colour is used.
    if (CJQWCommandBar* bar = scroll->GetOwnerBar(); bar && bar->GetSafeHwnd())
        brush = HBRUSH(::DefWindowProcW(bar->GetSafeHwnd(), WM_CTLCOLORSCROLLBAR, WPARAM(dc->GetSafeHdc()),
            LPARAM(bar->GetSafeHwnd())));
    ::FillRect(dc->GetSafeHdc(), &parts.track, brush ? brush : ::GetSysColorBrush(COLOR_SCROLLBAR));
    // Inverting works on the pixels already there, so the track has to be filled first.
    if (pressed == jqwScrollHitPageBefore && !parts.pageBefore.IsRectEmpty())
        dc->InvertRect(&parts.pageBefore);
    if (pressed == jqwScrollHitPageAfter && !parts.pageAfter.IsRectEmpty())
        dc->InvertRect(&parts.pageAfter);
    if (parts.thumb.IsRectEmpty())
        return;
    // A copy, because DrawEdge with BF_ADJUST shrinks the rectangle it is given and the parts are
    // const.
    CRect thumb = parts.thumb;
    dc->FillSolidRect(&thumb, face);
    if (flat)
        dc->Draw3dRect(&thumb, light, shadow);
    else
        dc->DrawEdge(&thumb, EDGE_RAISED, BF_RECT | BF_ADJUST);
}

void CJQWControlGalleryPaintManager::DrawDropDownButtons(CDC* dc, CJQWControlGallery* gallery)
{
    const JQW_SCROLLBAR_INFO& info = gallery->GetScrollBarInfo();
    CRect column = info.rect;
    if (column.IsRectEmpty())
        return;
    dc->FillSolidRect(&column, m_pPaintManager->GetColor(30));
    const CRect up(column.left, column.top, column.right, column.top + m_nScrollUpHeight);
    const CRect down(column.left, up.bottom, column.right, up.bottom + m_nScrollDownHeight);
    const CRect popup(column.left, down.bottom, column.right, column.bottom);
    // While the mouse is tracked only the pressed part can light up, and otherwise only the hot
    // one, so dragging off a button onto another does not highlight the second.
    const int pressedPart = gallery->GetTracking() ? gallery->GetPressedPart() : jqwScrollHitNone;
    const int hotPart = gallery->GetTracking() ? jqwScrollHitNone : info.hotPart;
    // Paints one button's background and returns the matching glyph colour, so it has to run
    // before that button's triangle is drawn. An arrow is enabled only while the gallery can
    // scroll its way; the drop-down button needs just an enabled gallery.
    const auto button = [&](CRect rect, int code) -> COLORREF {
        const BOOL enabled = gallery->GetEnabled()
            && (code == jqwScrollHitDropDown || gallery->CanScroll(code));
        JQW_PAINT_STATE state;
        state.enabled = enabled != FALSE;
        state.pressed = enabled && pressedPart == code ? 1 : 0;
        state.selected = enabled && (pressedPart == code || hotPart == code);
        state.barType = jqwBarTypePopup;
        state.position = jqwBarPopup;
        m_pPaintManager->DrawRectangle(dc->GetSafeHdc(), rect, state);
        return m_pPaintManager->GetColor(
            m_pPaintManager->GetRectangleTextColor(state.selected, state.enabled, jqwBarTypePopup, jqwBarPopup));
    };
    HDC hdc = dc->GetSafeHdc();
    COLORREF color = button(up, jqwScrollHitFirstArrow);
    CPoint c = up.CenterPoint();
    // The glyph is 9 pixels wide: its base lies two rows below the centre and its tip two rows
    // above.
    CJQWPaintManager::DrawTriangle(hdc, CPoint(c.x - 4, c.y + 2), CPoint(c.x + 4, c.y + 2), CPoint(c.x, c.y - 2), color);
    color = button(down, jqwScrollHitSecondArrow);
    c = down.CenterPoint();
    CJQWPaintManager::DrawTriangle(hdc, CPoint(c.x - 4, c.y - 2), CPoint(c.x + 4, c.y - 2), CPoint(c.x, c.y + 2), color);
    // Nothing is left for the third button when the column is no taller than the two arrow
    // buttons, 38 pixels with the standard heights.
    if (popup.IsRectEmpty())
        return;
    color = button(popup, jqwScrollHitDropDown);
    c = popup.CenterPoint();
    // The bar takes rows -4 and -3 from the centre and the triangle starts at -1, which leaves one
    // row of gap between them.
    dc->FillSolidRect(c.x - 4, c.y - 4, 9, 2, color);
    CJQWPaintManager::DrawTriangle(hdc, CPoint(c.x - 4, c.y - 1), CPoint(c.x + 4, c.y - 1), CPoint(c.x, c.y + 3), color);
}
