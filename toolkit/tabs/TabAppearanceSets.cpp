/*
 * Paints tab strips in several styles, one appearance set per style. A set typically gives margins
 * for its shape, fills header and page in FillTabStrip, then draws single tabs in DrawTab, ending
 * with the paint manager's DrawItemContent so that text lies over the face. Colours come from the
 * paint manager's colour set, and its m_clientFrame decides in most sets how much of the page is
 * painted: 0 for a full page, 1 for an edge line, 2 for none. Slanted shapes are written once for
 * a top strip and turned by ShapeFrame. The Visio set has no header and does its own layout of
 * bars around the page.
 */
#include "toolkit/tabs/TabSets.h"

#include "toolkit/drawing/images/Office2007Images.h"

#include <algorithm>
#include <vector>

namespace {

void Line(CDC* dc, int x, int y, int cx, int cy, COLORREF color)
{
    // An unset colour or an empty size draws nothing, so callers may subtract insets from a small
    // tab without checking the result.
    if (color != JQW_COLOR_UNSET && cx > 0 && cy > 0)
        dc->FillSolidRect(x, y, cx, cy, color);
}

void Frame(CDC* dc, const CRect& r, COLORREF color)
{
    if (color != JQW_COLOR_UNSET)
        dc->Draw3dRect(&r, color, color);
}

// A one-pixel line along the page's edge on the header side.
void EdgeLine(CDC* dc, const CRect& page, int position, COLORREF color, int inset = 0)
{
    // Right and bottom are exclusive, hence the extra 1: a page ending at 100 gets its line in row
    // 99. A positive inset moves the line into the page.
    switch (position) {
    case jqwTabPositionBottom: Line(dc, page.left, page.bottom - 1 - inset, page.Width(), 1, color); break;
    case jqwTabPositionLeft: Line(dc, page.left + inset, page.top, 1, page.Height(), color); break;
    case jqwTabPositionRight: Line(dc, page.right - 1 - inset, page.top, 1, page.Height(), color); break;
    default: Line(dc, page.left, page.top + inset, page.Width(), 1, color); break;
    }
}

// Extends a tab rectangle at its far end along the row, or towards the page.
CRect ExtendFarEnd(CRect r, BOOL horizontal, int by)
{
    // With an extension of 1, a tab from 10 to 60 is painted to 61. Its last column, 60, is then
    // the first column of a tab starting there, and the two frames share one line instead of
    // showing a double one.
    if (horizontal)
        r.right += by;
    else
        r.bottom += by;
    return r;
}

CRect ExtendTowardsPage(CRect r, int position, int by)
{
    // The page lies opposite the header's outer edge, so a bottom strip grows upwards and a right
    // strip grows to the left.
    switch (position) {
    case jqwTabPositionBottom: r.top -= by; break;
    case jqwTabPositionLeft: r.right += by; break;
    case jqwTabPositionRight: r.left -= by; break;
    default: r.bottom += by; break;
    }
    return r;
}

// Shapes are written for a tab at the top in a frame where x runs along the row from the tab's
// start and y across it from the header's outer edge; this turns them to the strip's position.
class ShapeFrame {
public:
    ShapeFrame(const CRect& tab, int position) : m_tab(tab), m_position(position) {}
    int Length() const { return CJQWTabPaintManager::IsHorizontalPosition(m_position) ? m_tab.Width() : m_tab.Height(); }
    int Thickness() const { return CJQWTabPaintManager::IsHorizontalPosition(m_position) ? m_tab.Height() : m_tab.Width(); }
    // Row 0 is the outermost row of the tab. On a bottom strip whose tab ends at 100 it maps to
    // row 99, and larger y values move up towards the page. Points may lie outside the tab: x of
    // -4 on a top tab starting at 50 gives 46, which is how slanted sides reach over a neighbour.
    POINT Map(int x, int y) const
    {
        switch (m_position) {
        case jqwTabPositionBottom: return { m_tab.left + x, m_tab.bottom - 1 - y };
        case jqwTabPositionLeft: return { m_tab.left + y, m_tab.top + x };
        case jqwTabPositionRight: return { m_tab.right - 1 - y, m_tab.top + x };
        default: return { m_tab.left + x, m_tab.top + y };
        }
    }
    std::vector<POINT> Map(std::initializer_list<POINT> points) const
    {
        // The order of the points is kept, since they are used as a path for lines and polygons.
        std::vector<POINT> mapped;
        for (const POINT& p : points)
            mapped.push_back(Map(p.x, p.y));
        return mapped;
    }

private:
    CRect m_tab;
    int m_position;
};

void Polyline(CDC* dc, const std::vector<POINT>& points, COLORREF color)
{
    if (color == JQW_COLOR_UNSET)
        return;
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    dc->Polyline(points.data(), int(points.size()));
    // The old pen goes back before the local one is destroyed, so the context never holds a
    // deleted pen.
    dc->SelectObject(old);
}

// The face a tab is filled with, polygon shapes included: the colour set fills the bounding
// rectangle through the polygon as a clip region.
COLORREF FillShape(CDC* dc, CJQWTabPaintManager::CColorSet* colors, CJQWTabManagerItem* item,
    const std::vector<POINT>& polygon)
{
    CRgn region;
    region.CreatePolygonRgn(polygon.data(), int(polygon.size()), WINDING);
    CRect bounds;
    region.GetRgnBox(&bounds);
    const int saved = dc->SaveDC();
    // The polygon is intersected with the clip already in force, so a tab cut off by the strip
    // stays cut off. Restoring the saved state afterwards removes the polygon clip before any
    // border is drawn.
    dc->SelectClipRgn(&region, RGN_AND);
    const COLORREF face = colors->FillItem(dc, bounds, item);
    dc->RestoreDC(saved);
    // Returned so that a caller can carry the face colour over the line between tab and page.
    return face;
}

// Slanted tabs reach half their thickness beyond both ends of their rectangle.
CRect SlantedPaintRect(CJQWTabManagerItem* item)
{
    const CRect r = item->GetRect();
    if (item->GetTabManager()->IsHorizontal()) {
        // A tab 20 high from 100 to 180 is given 90 to 190. An odd thickness rounds down.
        const int e = r.Height() / 2;
        return CRect(r.left - e, r.top, r.right + e, r.bottom);
    }
    const int e = r.Width() / 2;
    return CRect(r.left, r.top - e, r.right, r.bottom + e);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void CJQWTabAppearanceSetPropertyPageSelected::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    const CJQWTabManager* manager = item->GetTabManager();
    // Only the selected and the hot tab get a shape; the others show just their content on the
    // header.
    if (manager->GetSelectedItem() == item || manager->GetHotItem() == item)
        CJQWTabAppearanceSetPropertyPage::DrawTab(dc, item);
    else
        m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}

CRect CJQWTabAppearanceSetFlat::FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const CRect header = GetHeaderRect(rect, manager);
    colors->FillHeader(dc, header, manager);
    const CRect page = GetClientRect(rect, manager);
    // A value other than 0 or 1 leaves the page unpainted. The edge line alone replaces the full
    // frame for 1, but the page is still filled.
    if (m_pPaintManager->m_clientFrame == 0) {
        colors->FillClient(dc, page, manager);
        Frame(dc, page, colors->m_clrFrameBorder);
    } else if (m_pPaintManager->m_clientFrame == 1) {
        colors->FillClient(dc, page, manager);
        EdgeLine(dc, page, manager->GetTabPosition(), colors->m_clrFrameBorder);
    }
    return header;
}

void CJQWTabAppearanceSetFlat::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    CRect r = ExtendFarEnd(item->GetRect(), manager->IsHorizontal(), 1);
    // The selected tab reaches one pixel further towards the page than its neighbours, which joins
    // the two visually.
    if (manager->GetSelectedItem() == item)
        r = ExtendTowardsPage(r, manager->GetTabPosition(), 1);
    colors->FillItem(dc, r, item);
    Frame(dc, r, colors->m_clrFrameBorder);
    // Content uses the tab's own rectangle, not the extended one, so text doesn't shift when the
    // selection changes.
    m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}

void CJQWTabAppearanceSetPropertyPageFlat::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const BOOL selected = manager->GetSelectedItem() == item;
    const int position = manager->GetTabPosition();
    CRect r = ExtendFarEnd(item->GetRect(), manager->IsHorizontal(), 1);
    // With separators on, unselected tabs get no face, only a line at their far end, and the last
    // tab not even that. The selected tab goes on to one of the two shapes below.
    if (m_bSeparators && !selected) {
        if (item->GetIndex() != manager->GetItemCount() - 1) {
            if (manager->IsHorizontal())
                Line(dc, r.right - 1, r.top + 3, 1, r.Height() - 6, colors->m_clrFrameBorder);
            else
                Line(dc, r.left + 3, r.bottom - 1, r.Width() - 6, 1, colors->m_clrFrameBorder);
        }
    } else if (m_bFlatRectangles) {
        if (selected)
            r = ExtendTowardsPage(r, position, 1);
        colors->FillItem(dc, r, item);
        Frame(dc, r, colors->m_clrFrameBorder);
    } else {
        colors->FillItem(dc, r, item);
        // An unselected tab is closed by a line along its page side. The selected one is left open
        // there, and without a client frame there is no edge to continue.
        if (!selected && m_pPaintManager->m_clientFrame != 2) {
            const CRect edge = ExtendTowardsPage(r, position, 0);
            switch (position) {
            case jqwTabPositionBottom: Line(dc, edge.left, edge.top, edge.Width(), 1, colors->m_clrFrameBorder); break;
            case jqwTabPositionLeft: Line(dc, edge.right - 1, edge.top, 1, edge.Height(), colors->m_clrFrameBorder); break;
            case jqwTabPositionRight: Line(dc, edge.left, edge.top, 1, edge.Height(), colors->m_clrFrameBorder); break;
            default: Line(dc, edge.left, edge.bottom - 1, edge.Width(), 1, colors->m_clrFrameBorder); break;
            }
        }
        // The rounded rectangle is made 2 pixels too long towards the page and then clipped to the
        // tab, so its closing side is cut away and only the outer corners look round.
        const CRect rounded = ExtendTowardsPage(r, position, 2);
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, colors->m_clrFrameBorder);
        CPen* oldPen = dc->SelectObject(&pen);
        // RoundRect also fills its inside; the null brush keeps the face painted above.
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(&r);
        dc->RoundRect(rounded.left, rounded.top, rounded.right, rounded.bottom, 6, 6);
        // The state was saved with the new pen and null brush selected, so restoring brings those
        // back. The old objects have to be selected after this, not before.
        dc->RestoreDC(saved);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
    m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}

// ---------------------------------------------------------------------------------------------
// Slanted tabs

CRect CJQWTabAppearanceSetPropertyPage2003::GetHeaderMargin()
{
    CRect margin = m_rcHeaderMargin;
    // The slanted side begins almost a full tab height before the tab's rectangle, so the first
    // tab needs that much room. The margin is changed in a copy; the stored one stays as it is.
    margin.left += m_nButtonHeight;
    return margin;
}

CRect CJQWTabAppearanceSetPropertyPage2003::GetTabPaintRect(CJQWTabManagerItem* item)
{
    CRect r = item->GetRect();
    if (item->GetTabManager()->IsHorizontal())
        return CRect(r.left - r.Height(), r.top, r.right + 2, r.bottom);
    return CRect(r.left, r.top - r.Width(), r.right, r.bottom + 2);
}

CRect CJQWTabAppearanceSetPropertyPage2003::FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const CRect header = GetHeaderRect(rect, manager);
    colors->FillHeader(dc, header, manager);
    const CRect page = GetClientRect(rect, manager);
    if (m_pPaintManager->m_clientFrame == 0) {
        colors->FillClient(dc, page, manager);
        Frame(dc, page, colors->m_clrTabSelectedBorder);
    } else if (m_pPaintManager->m_clientFrame == 1) {
        // Unlike the full frame above, this case draws only the line and leaves the page itself
        // unfilled.
        EdgeLine(dc, page, manager->GetTabPosition(), colors->m_clrTabSelectedBorder);
    }
    return header;
}

void CJQWTabAppearanceSetPropertyPage2003::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const BOOL selected = manager->GetSelectedItem() == item;
    const BOOL hot = manager->GetHotItem() == item && m_bDrawHotBorder;
    const ShapeFrame f(item->GetRect(), manager->GetTabPosition());
    // Coordinates are those of ShapeFrame, with R and B as length and thickness. For a thickness
    // of 20 the face's slant runs from (4, 2) to (-12, 18), 16 across and 16 down, so it stays at
    // 45 degrees for other heights too.
    const int L = 0, T = 0, R = f.Length(), B = f.Thickness(), H = B - T;
    const COLORREF face = FillShape(dc, colors, item,
        f.Map({ { R - 1, B - 1 }, { R - 1, T + 2 }, { L + 4, T + 2 }, { L + 8 - H, B - 2 } }));
    // Selection wins over hover, and hover counts only when m_bDrawHotBorder is set.
    const COLORREF border = selected ? COLORREF(colors->m_clrTabSelectedBorder)
        : hot                        ? COLORREF(colors->m_clrButtonBorderHot.clrDark)
                                     : COLORREF(colors->m_clrTabBorder);
    Polyline(dc, f.Map({ { R, B - 2 }, { R, T + 2 }, { R - 2, T }, { L + 7, T }, { L + 2, T + 2 }, { L + 6 - H, B - 2 },
                      { L + 4 - H, B - 2 } }),
        border);
    // The inner lines run just inside the border. They are white on a selected tab; on a hot one
    // they repeat the border colour, which makes the border look thicker.
    const COLORREF innerRight = selected ? RGB(255, 255, 255) : hot ? border : COLORREF(colors->m_clrTabInnerRight);
    const COLORREF innerTop = selected ? RGB(255, 255, 255) : hot ? border : COLORREF(colors->m_clrTabInnerTop);
    Polyline(dc, f.Map({ { R - 1, B - 2 }, { R - 1, T + 2 }, { R - 3, T } }), innerRight);
    Polyline(dc, f.Map({ { R - 3, T + 1 }, { L + 6, T + 1 }, { L + 1, T + 4 }, { L + 6 - H, B - 1 } }), innerTop);
    // The page's edge line runs along the tab's last row.
    if (selected && item->GetRow() == 0)
        Polyline(dc, f.Map({ { L + 6 - H, B - 1 }, { R, B - 1 } }), face);
    m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}

CRect CJQWTabAppearanceSetVisualStudio2005::GetHeaderMargin()
{
    CRect margin = m_rcHeaderMargin;
    // The slant reaches only about half a tab height here, so half the button height is enough.
    margin.left += m_nButtonHeight / 2;
    return margin;
}

CRect CJQWTabAppearanceSetVisualStudio2005::GetTabPaintRect(CJQWTabManagerItem* item)
{
    return SlantedPaintRect(item);
}

void CJQWTabAppearanceSetVisualStudio2005::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const BOOL selected = manager->GetSelectedItem() == item;
    const ShapeFrame f(item->GetRect(), manager->GetTabPosition());
    // Rows are counted back from B in steps of h, so an odd thickness of 21 starts at row 1 and an
    // even one at row 0. For a thickness of 20 the near side runs from (2, 4) to (-6, 20), 8
    // across and 16 down.
    const int L = 0, R = f.Length(), B = f.Thickness(), h = B / 2;
    const std::vector<POINT> outline = f.Map({ { R + h - 4, B - 1 }, { R - 1, B + 5 - 2 * h }, { R - 5, B + 1 - 2 * h },
        { R - 8, B - 2 * h }, { L + 8, B - 2 * h }, { L + 5, B + 1 - 2 * h }, { L + 2, B + 4 - 2 * h }, { L + 4 - h, B } });
    FillShape(dc, colors, item, outline);
    // The same points serve as polygon and as line. The region closes itself, but the line does
    // not, so the side towards the page has no border.
    Polyline(dc, outline, selected ? COLORREF(colors->m_clrTabSelectedBorder) : COLORREF(colors->m_clrTabBorder));
    const COLORREF innerRight = selected ? RGB(255, 255, 255) : COLORREF(colors->m_clrTabInnerRight);
    const COLORREF innerTop = selected ? RGB(255, 255, 255) : COLORREF(colors->m_clrTabInnerTop);
    Polyline(dc, f.Map({ { R + h - 5, B - 1 }, { R - 2, B + 5 - 2 * h }, { R - 5, B + 2 - 2 * h }, { R - 8, B + 1 - 2 * h } }),
        innerRight);
    Polyline(dc,
        f.Map({ { R - 7, B + 1 - 2 * h }, { L + 8, B + 1 - 2 * h }, { L + 5, B + 2 - 2 * h }, { L + 3, B + 4 - 2 * h },
            { L + 5 - h, B } }),
        innerTop);
    m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}

// ---------------------------------------------------------------------------------------------

CRect CJQWTabAppearanceSetStateButtons::FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    const CRect header = GetHeaderRect(rect, manager);
    // Only the header is painted; this style draws neither page nor frame, whatever m_clientFrame
    // says.
    m_pPaintManager->GetColorSet()->FillHeader(dc, header, manager);
    return header;
}

void CJQWTabAppearanceSetStateButtons::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    m_pPaintManager->GetColorSet()->FillStateButton(dc, item->GetRect(), item);
    m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}

CRect CJQWTabAppearanceSetVisualStudio::FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const int position = manager->GetTabPosition();
    const CRect header = GetHeaderRect(rect, manager);
    colors->FillHeader(dc, header, manager);
    const CRect page = GetClientRect(rect, manager);
    if (m_pPaintManager->m_clientFrame == 0) {
        colors->FillClient(dc, page, manager);
        dc->Draw3dRect(&page, colors->m_clrHighlight, colors->m_clrSelectedText);
    } else if (m_pPaintManager->m_clientFrame == 1) {
        // The single line takes the colour the full 3D frame would have on that side: light along
        // the page's top and left, dark along its bottom and right.
        const BOOL lightSide = position == jqwTabPositionTop || position == jqwTabPositionLeft;
        EdgeLine(dc, page, position, lightSide ? COLORREF(colors->m_clrHighlight) : COLORREF(colors->m_clrSelectedText));
    }
    return header;
}

void CJQWTabAppearanceSetVisualStudio::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const CRect r = item->GetRect();
    // Only the selected tab has a face and a raised frame. The frame is one pixel longer than the
    // face on the page side.
    if (manager->GetSelectedItem() == item) {
        colors->FillItem(dc, r, item);
        const CRect frame = ExtendTowardsPage(r, manager->GetTabPosition(), 1);
        dc->Draw3dRect(&frame, colors->m_clrHighlight, colors->m_clrSelectedText);
    } else if (manager->IsHorizontal()) {
        // Other tabs are told apart by a line at the far end, 2 pixels short at top and bottom: 16
        // long in a tab 20 high.
        Line(dc, r.right - 1, r.top + 2, 1, r.Height() - 4, colors->m_clrFrameBorder);
    } else {
        Line(dc, r.left + 2, r.bottom, r.Width() - 4, 1, colors->m_clrFrameBorder);
    }
    m_pPaintManager->DrawItemContent(dc, item, r, TRUE);
}

CRect CJQWTabAppearanceSetExcel::GetHeaderMargin()
{
    CRect margin = m_rcHeaderMargin;
    // Both sides slant outwards, so room is needed before the first tab and after the last.
    margin.left += m_nButtonHeight / 2;
    margin.right += m_nButtonHeight / 2;
    return margin;
}

CRect CJQWTabAppearanceSetExcel::GetTabPaintRect(CJQWTabManagerItem* item)
{
    return SlantedPaintRect(item);
}

void CJQWTabAppearanceSetExcel::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const BOOL selected = manager->GetSelectedItem() == item;
    const ShapeFrame f(item->GetRect(), manager->GetTabPosition());
    const int T = 0, Bp = f.Thickness() - 1;
    // Shifts the shape so that each slanted side is centred on an end of the tab. With a thickness
    // of 21 and a length of 80, Bp is 20, the shift -5 and fl 10: the base runs from -5 to 85 and
    // the outer edge from 5 to 75. Adjoining tabs therefore overlap by 10 along the base.
    const int shift = -(Bp - T) / 4;
    const int Lp = shift, Rp = f.Length() + shift;
    const int fl = (Bp - T) / 2;
    const std::vector<POINT> polygon = f.Map({ { Lp, Bp }, { Lp + fl, Bp - 2 * fl }, { Rp, Bp - 2 * fl }, { Rp + fl, Bp } });
    const COLORREF face = FillShape(dc, colors, item, polygon);
    // Entry 0 draws the near side and outer edge, 2 the far side, and 3 and 4 the lines one pixel
    // inside them.
    const CJQWPaintManagerColor* c = selected ? colors->m_csExcelSelected : colors->m_csExcelNormal;
    Polyline(dc, f.Map({ { Lp, Bp - 1 }, { Lp + fl, T }, { Rp, T } }), c[0]);
    Polyline(dc, f.Map({ { Rp, T }, { Rp + fl, Bp } }), c[2]);
    Polyline(dc, f.Map({ { Lp + 1, Bp - 1 }, { Lp + fl + 1, T } }), c[3]);
    Polyline(dc, f.Map({ { Lp + fl, T + 1 }, { Rp, T + 1 } }), c[3]);
    Polyline(dc, f.Map({ { Rp - 1, T }, { Rp + fl - 1, Bp } }), c[4]);
    // The base row is redrawn in the face colour, so the selected tab runs into the page without a
    // line between.
    if (selected)
        Polyline(dc, f.Map({ { Lp, Bp }, { Rp + fl, Bp } }), face);
    m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}

// ---------------------------------------------------------------------------------------------
// Visio: full-width bars, the page between the selected bar and those after it.

CRect CJQWTabAppearanceSetVisio::GetHeaderRect(CRect rect, CJQWTabManager* manager)
{
    (void)rect, (void)manager;
    // Empty because the bars stand inside the client area, above and below the page.
    return CRect();
}

CRect CJQWTabAppearanceSetVisio::GetClientRect(CRect rect, CJQWTabManager* manager)
{
    const int h = GetRowHeight(manager);
    const int n = manager->GetItemCount();
    const CJQWTabManagerItem* selected = manager->GetSelectedItem();
    const BOOL framed = m_pPaintManager->m_clientFrame != 2;
    // With nothing selected there is no bar to open a page under, so the whole rectangle is
    // returned.
    if (!selected || n == 0)
        return rect;
    const int i = selected->GetIndex();
    // The page starts below the selected bar and ends above the bars after it. In a rectangle from
    // 0 to 300 with five bars 20 high and the second selected, it runs from 41 to 240.
    CRect page(rect.left, rect.top + h * (i + 1) + 1, rect.right, rect.bottom - (n - i - 1) * h);
    // The page keeps at least one row's height, even if it then passes the bottom of a short
    // control.
    if (page.Height() < h)
        page.bottom = page.top + h;
    // With no bar below it, the page itself must leave room for the frame's bottom line.
    if (i == n - 1 && framed)
        page.bottom -= 1;
    if (framed)
        page.DeflateRect(1, 0);
    return page;
}

void CJQWTabAppearanceSetVisio::LayoutTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    (void)dc;
    // The layout, CalcPageRect and DrawTabStrip all take off this same margin first; if one
    // differed, bars and page would no longer meet.
    CJQWTabPaintManager::DeflateRectEx(rect, m_pPaintManager->m_rcControlMargin, jqwTabPositionTop);
    const int h = GetRowHeight(manager);
    const int x0 = m_pPaintManager->m_clientFrame == 2 ? rect.left : rect.left + 1;
    const int n = manager->GetItemCount();
    const CJQWTabManagerItem* selected = manager->GetSelectedItem();
    int y = rect.top + 1;
    for (int i = 0; i < n; ++i) {
        CJQWTabManagerItem* item = manager->GetItem(i);
        item->SetRect(x0, y, rect.right, y + h);
        y += h;
        // Bars after the selected one are stacked against the bottom. Five bars 20 high in 0 to
        // 300 with the second selected put the third at 240, where GetClientRect ends the page. In
        // a short control they start at least one row below the selected bar, but no lower than
        // the last pixel row, so later bars can fall outside.
        if (item == selected)
            y = std::min(std::max(rect.bottom - (n - i - 1) * h, y + h), int(rect.bottom) - 1);
    }
}

void CJQWTabAppearanceSetVisio::CalcPageRect(CJQWTabManager* manager, CRect& rect)
{
    CJQWTabPaintManager::DeflateRectEx(rect, m_pPaintManager->m_rcControlMargin, jqwTabPositionTop);
    // The rectangle comes in as the whole control and goes out as the page, in the caller's
    // variable.
    rect = GetClientRect(rect, manager);
    CJQWTabPaintManager::DeflateRectEx(rect, GetClientMargin(), jqwTabPositionTop);
}

void CJQWTabAppearanceSetVisio::DrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    // Filled before the margin is taken off, so the margin area gets the face colour as well.
    dc->FillSolidRect(&rect, colors->m_clrControlFace);
    CJQWTabPaintManager::DeflateRectEx(rect, m_pPaintManager->m_rcControlMargin, jqwTabPositionTop);
    if (m_pPaintManager->m_clientFrame != 2)
        Frame(dc, rect, colors->m_clrFrameBorder);
    else if (manager->GetItemCount() > 0)
        Line(dc, rect.left, rect.top, rect.Width(), 1, colors->m_clrFrameBorder);
    dc->SetBkMode(TRANSPARENT);
    // Drawn from last to first, so where bars overlap in a short control the earlier bar ends up
    // on top. Bars pushed wholly outside the rectangle are skipped.
    for (int i = manager->GetItemCount() - 1; i >= 0; --i) {
        CJQWTabManagerItem* item = manager->GetItem(i);
        CRect meet;
        const CRect bar = item->GetRect();
        if (item->IsVisible() && meet.IntersectRect(&bar, &rect))
            DrawTab(dc, item);
    }
}

void CJQWTabAppearanceSetVisio::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    CRect r = item->GetRect();
    colors->FillItem(dc, r, item);
    dc->Draw3dRect(&r, colors->m_clrHighlight, colors->m_clrFrameBorder);
    const COLORREF grip = GetColorManager()->GetColor(38);
    // Short lines on every second row form a grip at the right end: a bar 20 high gets seven, from
    // row 4 to row 16. The content's rectangle is then cut by 7 pixels to stay clear of them.
    for (int y = r.top + 4; y < r.bottom - 3; y += 2)
        Line(dc, r.right - 7, y, 3, 1, grip);
    r.right -= 7;
    m_pPaintManager->DrawItemContent(dc, item, r, TRUE);
}

CRect CJQWTabAppearanceSetPropertyPage2007::FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    CJQWOffice2007ImageSet* images = GetOffice2007ImageSet();
    // Without a loaded image set nothing is painted and the returned header is empty.
    if (!images->IsValid())
        return CRect();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const CRect header = GetHeaderRect(rect, manager);
    dc->FillSolidRect(&header, colors->m_clrHeaderFace.clrLight);
    const CRect page = GetClientRect(rect, manager);
    if (m_pPaintManager->m_clientFrame == 0) {
        if (CJQWOffice2007Image* groups = images->GetImage(u"RIBBONGROUPS")) {
            // The outer 8 pixels on each side are passed as the image's borders, apart from its
            // middle.
            groups->DrawImage(dc, page, groups->GetSource(0, 1), CRect(8, 8, 8, 8));
        } else {
            // This style set has no group image: a pale page in the header's colour, framed.
            const COLORREF face = colors->m_clrHeaderFace.clrLight;
            dc->FillSolidRect(&page, CJQWColorManager::BlendColors(face, RGB(255, 255, 255), 50));
            Frame(dc, page, colors->m_clrFrameBorder);
        }
    } else if (m_pPaintManager->m_clientFrame == 1) {
        EdgeLine(dc, page, manager->GetTabPosition(), colors->m_clrFrameShadow);
    }
    return header;
}

void CJQWTabAppearanceSetPropertyPage2007::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWOffice2007ImageSet* images = GetOffice2007ImageSet();
    CJQWTabManager* manager = item->GetTabManager();
    const BOOL selected = manager->GetSelectedItem() == item;
    const BOOL hot = manager->GetHotItem() == item;
    // A tab that is neither selected nor hot gets no background, and neither does any tab without
    // a valid image set; the content is drawn in every case.
    if (images->IsValid() && (selected || hot)) {
        // Picks one of the image's six states. A selected tab gives 5 with focus, else 4 when hot
        // and 3 when not; an unselected hot tab gives 2 while pressed, else 1.
        const int state = selected ? (manager->HasFocus() ? 5 : hot ? 4 : 3) : manager->GetPressedItem() == item ? 2 : 1;
        CJQWOffice2007Image* tab = images->GetImage(u"RIBBONTAB");
        CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
        auto draw = [&](CDC* target, const CRect& r) {
            if (tab) {
                tab->DrawImage(target, r, tab->GetSource(state, 6), CRect(5, 5, 5, 5), RGB(255, 0, 255));
                return;
            }
            // This style set has no tab image: a rounded tab open towards the page.
            const COLORREF border = colors->m_clrFrameBorder;
            const COLORREF face = selected ? CJQWColorManager::BlendColors(colors->m_clrHeaderFace.clrLight,
                                                 RGB(255, 255, 255), 40)
                                           : CJQWColorManager::BlendColors(colors->m_clrHighlightFace,
                                                 RGB(255, 255, 255), 50);
            // The face is inset on three sides only; it runs to the last row so that the tab stays
            // open towards the page.
            const CRect inner(r.left + 1, r.top + 1, r.right - 1, r.bottom);
            target->FillSolidRect(&inner, face);
            // The lines stop 2 pixels short of the outer corners, and one pixel set diagonally in
            // each gap makes the corner look round.
            Line(target, r.left + 2, r.top, r.Width() - 4, 1, border);
            Line(target, r.left, r.top + 2, 1, r.Height() - 2, border);
            Line(target, r.right - 1, r.top + 2, 1, r.Height() - 2, border);
            target->SetPixel(r.left + 1, r.top + 1, border);
            target->SetPixel(r.right - 2, r.top + 1, border);
        };
        const CRect r = item->GetRect();
        // The picture is made for a top strip. For other positions DrawTurned is given the drawing
        // routine, and if it reports failure the tab is drawn unturned straight into the target.
        if (manager->GetTabPosition() == jqwTabPositionTop
            || !CJQWTabPaintManager::DrawTurned(dc, r, manager->GetTabPosition(), draw))
            draw(dc, r);
    }
    m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
}
