/*
 * Builds the look and the colours of tab strips. Two factories turn a numeric id into an
 * appearance set or a colour set. The base appearance set works out the header, the page and the
 * row height and forwards layout and drawing to the paint manager's defaults, while the property
 * page set paints bevelled tabs. Appearance sets take their colours from the paint manager's
 * current colour set, so a colour set's RefreshMetrics has to run before anything is painted.
 * Derived colour sets call their base refresh first and then overwrite single values, which makes
 * the order of those assignments matter.
 */
#include "toolkit/tabs/TabSets.h"

#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/images/Office2007Images.h"

#include <algorithm>

namespace {

// These must match the ids in CreateTabAppearanceSet, because they are compared with the paint
// manager's GetAppearance().
constexpr int kAppearanceVisualStudio = 5;
constexpr int kAppearanceExcel = 7;
constexpr int kAppearanceStateButtons = 4;

// Takes the COLOR_* system indices as well as higher numbers such as 36 or 48. Both go through the
// colour manager, whereas the direct GetSysColor calls below bypass it.
COLORREF Indexed(int index)
{
    return GetColorManager()->GetColor(index);
}

// cx and cy are a width and a height, not an end point: a horizontal line passes cy = 1, a
// vertical one cx = 1.
void Line(CDC* dc, int x, int y, int cx, int cy, COLORREF color)
{
    dc->FillSolidRect(x, y, cx, cy, color);
}

// A gradient from the header's outer edge (first colour) to the page side, or the checker
// pattern when the first colour is -2.
void FillGradientOrPattern(CDC* dc, CRect rect, COLORREF first, COLORREF second, int position, BOOL invert)
{
    // -2 is a marker, not a colour. CJQWTabColorSetDefault stores it in m_clrButtonSelected to get
    // the pattern for a selected state button. Only the first colour is tested, and position and
    // invert have no effect on the pattern.
    if (first == COLORREF(-2)) {
        // One WORD per row, since the scan lines of such a bitmap are word-aligned.
        const WORD bits[8] = { 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA };
        CBitmap bitmap;
        bitmap.CreateBitmap(8, 8, 1, 1, bits);
        CBrush brush;
        brush.CreatePatternBrush(&bitmap);
        CBrush* old = dc->SelectObject(&brush);
        // A monochrome pattern brush has no colours of its own: GDI paints its 0 bits in the text
        // colour and its 1 bits in the background colour of the DC. Both must therefore be set
        // before PatBlt.
        const COLORREF text = dc->SetTextColor(GetSysColor(COLOR_3DFACE));
        const COLORREF back = dc->SetBkColor(GetSysColor(COLOR_3DHILIGHT));
        dc->PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATCOPY);
        // The caller's colours come back, and the brush has to leave the DC before its destructor
        // runs, because GDI does not delete a selected object.
        dc->SetTextColor(text);
        dc->SetBkColor(back);
        dc->SelectObject(old);
        return;
    }
    // Two independent swaps. After the second one, `first` is the colour of the top or left end. A
    // bottom strip has its outer edge at the end, so it swaps once; a bottom strip with invert
    // swaps twice and ends with the colours as passed in.
    if (invert)
        std::swap(first, second);
    // This is the direction of the gradient, which runs across the thickness of the strip. It is
    // therefore true for left and right strips, the reverse of IsHorizontalPosition.
    const BOOL horizontal = position == jqwTabPositionLeft || position == jqwTabPositionRight;
    if (position == jqwTabPositionBottom || position == jqwTabPositionRight)
        std::swap(first, second);
    GetDrawHelpers()->GradientFill(*dc, &rect, first, second, horizontal);
}

} // namespace

// Returns a new heap object that the caller takes over. Its m_pPaintManager is still null and has
// to be set before the other methods are used, since RefreshMetrics and most of the rest
// dereference it. Id 0 and any number not listed give the plain property page look.
CJQWTabPaintManager::CAppearanceSet* CreateTabAppearanceSet(int id)
{
    switch (id) {
    case 1: return new CJQWTabAppearanceSetPropertyPageSelected;
    case 2: return new CJQWTabAppearanceSetPropertyPageFlat;
    case 3: return new CJQWTabAppearanceSetPropertyPage2003;
    case 4: return new CJQWTabAppearanceSetStateButtons;
    case 5: return new CJQWTabAppearanceSetVisualStudio;
    case 6: return new CJQWTabAppearanceSetFlat;
    case 7: return new CJQWTabAppearanceSetExcel;
    case 8: return new CJQWTabAppearanceSetVisio;
    case 9: return new CJQWTabAppearanceSetVisualStudio2005;
    case 10: return new CJQWTabAppearanceSetPropertyPage2007;
    default: return new CJQWTabAppearanceSetPropertyPage;
    }
}

// The ids are single bits, so that a set of them fits the mask of GetSupportedColorSets: the base
// value 31 is 1 + 2 + 4 + 8 + 16, which leaves out 32. Id 1 and any unlisted number, also a
// combination such as 3, give the default set. As with the appearance sets, the caller takes the
// object over and sets its paint manager.
CJQWTabPaintManager::CColorSet* CreateTabColorSet(int id)
{
    switch (id) {
    case 2: return new CJQWTabColorSetVisualStudio;
    case 4: return new CJQWTabColorSetOffice2003;
    case 8: return new CJQWTabColorSetWinXP;
    case 16: return new CJQWTabColorSetWhidbey;
    case 32: return new CJQWTabColorSetOffice2007;
    default: return new CJQWTabColorSetDefault;
    }
}

// ---------------------------------------------------------------------------------------------
// The base appearance

void CJQWTabPaintManager::CAppearanceSet::RefreshMetrics()
{
    // A memory DC is enough here, because text is only measured and nothing is drawn.
    HDC screen = ::CreateCompatibleDC(nullptr);
    CDC dc;
    dc.Attach(screen);
    CFont* font = m_pPaintManager->GetFont(FALSE);
    // If the normal font has not been created yet, `old` stays null and the DC's default font is
    // measured instead.
    CFont* old = font->GetSafeHandle() ? dc.SelectObject(font) : nullptr;
    const int height = dc.GetTextExtent(CString(u" ")).cy;
    if (old)
        dc.SelectObject(old);
    // Detached first, so that the CDC destructor does not delete the handle a second time after
    // DeleteDC.
    dc.Detach();
    ::DeleteDC(screen);
    // Three pixels of air around the text, but never below 18: a text height of 13 gives 16 and is
    // raised to 18, a height of 20 gives 23.
    m_nButtonHeight = std::max(height + 3, 18);
}

// The thickness is the header margin plus all rows plus the gaps between them. m_nRowMargin is
// negative by default, so rows overlap: two rows of 20 with a spacing of -2 and no margin take 40
// - 2 = 38. That thickness is then cut from the side of `rect` on which the strip stands.
CRect CJQWTabPaintManager::CAppearanceSet::GetHeaderRect(CRect rect, CJQWTabManager* manager)
{
    const CRect m = GetHeaderMargin();
    const int rows = manager->m_pRowIndexer->GetRowCount();
    int thickness = m.top + m.bottom + rows * GetRowHeight(manager) + (rows - 1) * m_nRowMargin;
    // In the rotated layout the length of a tab counts across the strip, so the longest tab can
    // demand more than the rows do. It only raises the thickness, never lowers it.
    if (m_pPaintManager->GetLayout() == jqwTabLayoutRotated) {
        int longest = 0;
        for (int i = 0; i < manager->GetItemCount(); ++i)
            longest = std::max(longest, manager->GetItem(i)->GetLength());
        thickness = std::max(thickness, longest);
    }
    switch (manager->GetTabPosition()) {
    case jqwTabPositionBottom: return CRect(rect.left, rect.bottom - thickness, rect.right, rect.bottom);
    case jqwTabPositionLeft: return CRect(rect.left, rect.top, rect.left + thickness, rect.bottom);
    case jqwTabPositionRight: return CRect(rect.right - thickness, rect.top, rect.right, rect.bottom);
    default: return CRect(rect.left, rect.top, rect.right, rect.top + thickness);
    }
}

// The page overlaps the header by one pixel, so that the page's edge line lies in the header's
// last row. With a top strip 24 thick starting at 0 the header ends at 24 and the page begins at
// 23. The property page DrawTab relies on this when it erases the edge under the selected tab.
CRect CJQWTabPaintManager::CAppearanceSet::GetClientRect(CRect rect, CJQWTabManager* manager)
{
    const CRect header = GetHeaderRect(rect, manager);
    switch (manager->GetTabPosition()) {
    case jqwTabPositionBottom: rect.bottom = header.top + 1; break;
    case jqwTabPositionLeft: rect.left = header.right - 1; break;
    case jqwTabPositionRight: rect.right = header.left + 1; break;
    default: rect.top = header.bottom - 1; break;
    }
    return rect;
}

CRect CJQWTabPaintManager::CAppearanceSet::GetClientMargin()
{
    return m_pPaintManager->m_rcClientMargin;
}

// Measures by running the drawing routine with drawing switched off, so the length and the painted
// content come from the same code and cannot drift apart.
int CJQWTabPaintManager::CAppearanceSet::GetItemLength(CDC* dc, CJQWTabManagerItem* item)
{
    return m_pPaintManager->DrawItemContent(dc, item, CRect(), FALSE);
}

int CJQWTabPaintManager::CAppearanceSet::GetRowHeight(CJQWTabManager* manager)
{
    const CRect& margin = m_pPaintManager->m_rcButtonMargin;
    CSize minimum;
    // Only the minimum size is wanted, and only its height is used. The other two results are
    // declined with null.
    manager->GetTabLengthLimits(nullptr, &minimum, nullptr);
    int height = std::max(int(margin.top + margin.bottom) + m_nButtonHeight, int(minimum.cy));
    if (m_pPaintManager->m_bShowIcons) {
        // Works on a copy, so whatever the call does to `icon` leaves the shared m_szIcon alone.
        // The larger side counts, which makes the row fit the icon in either orientation. With no
        // margins a 16 by 16 icon needs 4 + 16 = 20 and outweighs a text height of 18.
        CSize icon = m_pPaintManager->m_szIcon;
        manager->DrawIcon(nullptr, 0, 0, nullptr, FALSE, icon);
        height = std::max(height, int(margin.top + margin.bottom) + 4 + std::max(icon.cx, icon.cy));
    }
    return height;
}

// Grows the tab by two pixels on each side, the same amount by which the property page look
// enlarges a selected tab.
CRect CJQWTabPaintManager::CAppearanceSet::GetTabPaintRect(CJQWTabManagerItem* item)
{
    CRect rect = item->GetRect();
    rect.InflateRect(2, 2);
    return rect;
}

void CJQWTabPaintManager::CAppearanceSet::DrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    m_pPaintManager->DefaultDrawTabStrip(manager, dc, rect);
}

void CJQWTabPaintManager::CAppearanceSet::DrawFramePart(CDC* dc, CRect& rect, int part)
{
    // Without a paint manager or a colour set nothing is drawn and `rect` stays as it was.
    CColorSet* colors = m_pPaintManager ? m_pPaintManager->GetColorSet() : nullptr;
    if (!colors)
        return;
    const COLORREF border = colors->m_clrFrameBorder;
    // Without the static frame part 0 does nothing. Part 1 paints nothing either: its result is
    // the larger rectangle handed back through the reference, as with the moved top edge in the
    // static case.
    if (!m_pPaintManager->m_bStaticFrame) {
        if (part == 1)
            rect.InflateRect(2, 2);
        else if (part == 2 || part == 3)
            dc->FillSolidRect(&rect, colors->m_clrHeaderFace.clrLight);
        return;
    }
    switch (part) {
    case 0:
        // The inner face line must come first, because it shares the top row with the border. For
        // a 10 by 10 rectangle at 0, 0 it covers columns 1 to 8 and rows 0 to 8, and the border
        // drawn afterwards takes row 0 back.
        dc->Draw3dRect(rect.left + 1, rect.top, rect.Width() - 2, rect.Height() - 1, GetSysColor(COLOR_3DFACE),
            GetSysColor(COLOR_3DFACE));
        dc->Draw3dRect(rect.left, rect.top, rect.Width(), rect.Height(), border, border);
        break;
    case 1: rect.top -= 1; break;
    case 2: dc->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), border); break;
    case 3: dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, border); break;
    default: break;
    }
}

// The base paints no background and reports an empty rectangle. The property page look overrides
// this and returns its header.
CRect CJQWTabPaintManager::CAppearanceSet::FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    (void)manager, (void)dc, (void)rect;
    return CRect();
}

void CJQWTabPaintManager::CAppearanceSet::LayoutTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    m_pPaintManager->DefaultLayoutTabStrip(manager, dc, rect);
}

void CJQWTabPaintManager::CAppearanceSet::CalcPageRect(CJQWTabManager* manager, CRect& rect)
{
    m_pPaintManager->DefaultCalcPageRect(manager, rect);
}

// ---------------------------------------------------------------------------------------------
// Property page

CRect CJQWTabAppearanceSetPropertyPage::GetClientMargin()
{
    // A copy, so the widening below does not add up in the shared setting from call to call.
    CRect margin = m_pPaintManager->m_rcClientMargin;
    // Only a themed colour set with the full frame needs the extra room. With margins of 0, a top
    // or left strip gets 2 at the right and 2 at the bottom, while a bottom or right strip gets
    // only the 2 at the right.
    if (m_pPaintManager->GetColorSet()->IsAppThemed() && m_pPaintManager->m_clientFrame == 0) {
        margin.right += 2;
        const int position = m_pPaintManager->GetTabPosition();
        if (position == jqwTabPositionTop || position == jqwTabPositionLeft)
            margin.bottom += 2;
    }
    return margin;
}

CRect CJQWTabAppearanceSetPropertyPage::FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const int position = manager->GetTabPosition();
    CRect header = GetHeaderRect(rect, manager);
    // The background reaches one pixel past the header on the page side. It is painted before the
    // page, so a full frame covers that extra pixel again. The returned rectangle is the header
    // without it.
    CRect fill = header;
    switch (position) {
    case jqwTabPositionBottom: fill.top -= 1; break;
    case jqwTabPositionLeft: fill.right += 1; break;
    case jqwTabPositionRight: fill.left -= 1; break;
    default: fill.bottom += 1; break;
    }
    colors->FillHeader(dc, fill, manager);
    const CRect page = GetClientRect(rect, manager);
    const COLORREF highlight = colors->m_clrFrameHighlight;
    const COLORREF shadow = colors->m_clrFrameShadow;
    const COLORREF dark = colors->m_clrFrameDarkShadow;
    // Full frame: the page colour goes down first, then the outer bevel, then the shadow one pixel
    // inside the dark right and bottom edges. Drawn earlier, the lines would be lost under the
    // fill.
    if (m_pPaintManager->m_clientFrame == 0) {
        colors->FillClient(dc, page, manager);
        dc->Draw3dRect(&page, highlight, dark);
        Line(dc, page.left + 1, page.bottom - 2, page.Width() - 2, 1, shadow);
        Line(dc, page.right - 2, page.top + 1, 1, page.Height() - 2, shadow);
    } else if (m_pPaintManager->m_clientFrame == 1) {
        switch (position) {
        case jqwTabPositionBottom:
            Line(dc, page.left, page.bottom - 1, page.Width(), 1, dark);
            Line(dc, page.left, page.bottom - 2, page.Width(), 1, shadow);
            break;
        case jqwTabPositionRight:
            Line(dc, page.right - 1, page.top, 1, page.Height(), dark);
            Line(dc, page.right - 2, page.top, 1, page.Height(), shadow);
            break;
        case jqwTabPositionLeft:
            Line(dc, page.left, page.top, 1, page.Height(), highlight);
            break;
        default:
            Line(dc, page.left, page.top, page.Width(), 1, highlight);
            break;
        }
    }
    return header;
}

// Each position is drawn by hand instead of being turned, because the light has to come from the
// top left for all four: turning a top tab would carry its shadow to the wrong side. In each case
// the face goes down first, then the edges, then single corner pixels, then the face line that
// opens a selected tab towards the page. Icon and text come last, on top of it all.
void CJQWTabAppearanceSetPropertyPage::DrawTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    CJQWTabPaintManager::CColorSet* colors = m_pPaintManager->GetColorSet();
    const BOOL selected = manager->GetSelectedItem() == item;
    // Only a selected tab in row 0 is joined to the page. In other rows the selected tab grows as
    // well but keeps its edge.
    const BOOL firstRow = item->GetRow() == 0;
    const COLORREF highlight = colors->m_clrFrameHighlight;
    const COLORREF shadow = colors->m_clrFrameShadow;
    const COLORREF dark = colors->m_clrFrameDarkShadow;
    CRect r = item->GetRect();
    // Taken before the selected tab grows, so its caption does not follow the enlargement on all
    // sides. Only bottom and right tabs in row 0 stretch it by the two pixels on their outer side.
    CRect content = r;
    switch (manager->GetTabPosition()) {
    case jqwTabPositionLeft: {
        // The right side is the page side here and does not grow. Top tabs likewise leave out
        // their bottom.
        if (selected)
            r.InflateRect(2, 2, 0, 2);
        // FillItem returns the colour it settled on, which may be a hot or pressed face. The
        // joining line below has to use that value and not ask for the item colour again.
        const COLORREF face = colors->FillItem(dc, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), item);
        Line(dc, r.left + 2, r.top, r.Width() - 2, 1, highlight);
        Line(dc, r.left, r.top + 2, 1, r.Height() - 4, highlight);
        dc->SetPixel(r.left + 1, r.top + 1, highlight);
        Line(dc, r.left + 1, r.bottom - 2, r.Width() - 1, 1, shadow);
        Line(dc, r.left + 2, r.bottom - 1, r.Width() - 2, 1, dark);
        // These two pixels swap shadow and dark where both lines pass, to round the corner. They
        // must follow the lines, which would otherwise paint over them.
        dc->SetPixel(r.left + 2, r.bottom - 2, dark);
        dc->SetPixel(r.left + 2, r.bottom - 1, shadow);
        if (selected && firstRow)
            Line(dc, r.right - 1, r.top + 1, 1, r.Height() - 3, face);
        break;
    }
    case jqwTabPositionBottom: {
        if (selected)
            r.InflateRect(2, 2);
        const COLORREF face = colors->FillItem(dc, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), item);
        Line(dc, r.left, r.top + 1, 1, r.Height() - 2, highlight);
        dc->SetPixel(r.left + 1, r.bottom - 1, highlight);
        // From L + 2: the lit corner pixel stays.
        Line(dc, r.left + 2, r.bottom - 1, r.Width() - 4, 1, shadow);
        Line(dc, r.right - 2, r.top + 1, 1, r.Height() - 2, shadow);
        // The dark edge lies on r.bottom, the first row beyond the rectangle, with the shadow on
        // the last row inside: for a bottom of 40 the shadow is row 39 and the dark line row 40.
        // Right tabs do the same with r.right, whereas top and left tabs keep both lines inside.
        Line(dc, r.left + 2, r.bottom, r.Width() - 4, 1, dark);
        Line(dc, r.right - 1, r.top + 1, 1, r.Height() - 2, dark);
        dc->SetPixel(r.right - 2, r.bottom - 1, dark);
        // With header and tab both starting at 100, the page ends at 101 and its frame has the
        // shadow in row 99 and the dark line in row 100. The selected tab has grown to 98, so its
        // fill from 99 on covers both, and the line in row 99 gives the seam the plain face colour
        // even where the fill is a gradient.
        if (selected && firstRow) {
            Line(dc, r.left + 1, r.top + 1, r.Width() - 3, 1, face);
            content.bottom += 2;
        }
        break;
    }
    case jqwTabPositionRight: {
        if (selected)
            r.InflateRect(2, 2);
        const COLORREF face = colors->FillItem(dc, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), item);
        Line(dc, r.left + 1, r.top, r.Width() - 2, 1, highlight);
        dc->SetPixel(r.right - 1, r.top + 1, highlight);
        Line(dc, r.right - 1, r.top + 2, 1, r.Height() - 4, shadow);
        Line(dc, r.left + 1, r.bottom - 2, r.Width() - 2, 1, shadow);
        Line(dc, r.right, r.top + 2, 1, r.Height() - 4, dark);
        Line(dc, r.left + 1, r.bottom - 1, r.Width() - 2, 1, dark);
        dc->SetPixel(r.right - 1, r.bottom - 2, dark);
        if (selected && firstRow) {
            Line(dc, r.left + 1, r.top + 1, 1, r.Height() - 3, face);
            content.right += 2;
        }
        break;
    }
    default: {
        if (selected)
            r.InflateRect(2, 2, 2, 0);
        const COLORREF face = colors->FillItem(dc, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), item);
        Line(dc, r.left, r.top + 2, 1, r.Height() - 2, highlight);
        dc->SetPixel(r.left + 1, r.top + 1, highlight);
        Line(dc, r.left + 2, r.top, r.Width() - 4, 1, highlight);
        dc->SetPixel(r.right - 2, r.top + 1, dark);
        // The right edge stops one row above r.bottom, unlike the highlight on the left, so the
        // last row stays free for the edge of the page.
        Line(dc, r.right - 1, r.top + 2, 1, r.Height() - 3, dark);
        Line(dc, r.right - 2, r.top + 2, 1, r.Height() - 3, shadow);
        // The fill above ends one row short of r.bottom, so this row still shows the page's
        // highlight. For a tab ending at the header's edge 24 that is row 23, the page's first
        // row. Painting it in the face colour makes tab and page one surface, while unselected
        // tabs keep the line.
        if (selected && firstRow)
            Line(dc, r.left + 1, r.bottom - 1, r.Width() - 3, 1, face);
        break;
    }
    }
    m_pPaintManager->DrawItemContent(dc, item, content, TRUE);
}

// ---------------------------------------------------------------------------------------------
// The base colour set and the default set

void CJQWTabPaintManager::CColorSet::RefreshMetrics()
{
    // Must come first, since the Indexed() lookups below read from the colour manager.
    RefreshColorManager();
    m_clrHeaderFace.SetStandardValue(Indexed(COLOR_3DFACE), Indexed(COLOR_3DFACE));
    m_clrFrameBorder.SetStandardValue(Indexed(COLOR_3DSHADOW));
    m_clrControlFace.SetStandardValue(Indexed(COLOR_3DFACE));
    m_clrPaneFace.SetStandardValue(Indexed(COLOR_3DFACE));
    m_clrHighlight.SetStandardValue(Indexed(COLOR_3DHIGHLIGHT));
    // Sheet tabs show the selected sheet in the window colour, as its page is.
    m_clrSelectedFace.SetStandardValue(
        Indexed(m_pPaintManager->GetAppearance() == kAppearanceExcel ? COLOR_WINDOW : COLOR_3DFACE));
    m_clrHighlightFace.SetStandardValue(Indexed(COLOR_3DFACE));
    m_clrPressedFace.SetStandardValue(Indexed(COLOR_3DFACE));
    m_clrNormalFace.SetStandardValue(Indexed(COLOR_3DFACE));
    m_clrNormalText.SetStandardValue(Indexed(COLOR_BTNTEXT));
    m_clrInActiveText.SetStandardValue(Indexed(COLOR_BTNTEXT));
    m_clrSelectedText.SetStandardValue(Indexed(COLOR_BTNTEXT));
    m_clrHighlightText.SetStandardValue(RGB(0, 0, 128));
    m_clrDisabledText.SetStandardValue(Indexed(COLOR_GRAYTEXT));
    m_clrButtonSelected.SetStandardValue(Indexed(COLOR_WINDOW), Indexed(COLOR_WINDOW));
    m_clrButtonBorderHot.SetStandardValue(Indexed(COLOR_HIGHLIGHT), Indexed(COLOR_HIGHLIGHT));
    m_clrFrameHighlight.SetStandardValue(Indexed(COLOR_3DHIGHLIGHT));
    m_clrFrameShadow.SetStandardValue(Indexed(COLOR_3DSHADOW));
    m_clrFrameDarkShadow.SetStandardValue(Indexed(COLOR_3DDKSHADOW));
    m_clrTabBorder.SetStandardValue(Indexed(COLOR_3DSHADOW));
    m_clrTabSelectedBorder.SetStandardValue(Indexed(COLOR_3DSHADOW));
    m_clrTabInnerRight.SetStandardValue(Indexed(COLOR_3DFACE));
    m_clrTabInnerTop.SetStandardValue(Indexed(COLOR_3DFACE));
    // Slots 3 to 5 start unset for both states. The normal state then gets slots 3 and 4 after the
    // loop, so the two states differ only there.
    const COLORREF excel[6] = { Indexed(COLOR_BTNTEXT), Indexed(COLOR_3DSHADOW), Indexed(COLOR_BTNTEXT),
        JQW_COLOR_UNSET, JQW_COLOR_UNSET, JQW_COLOR_UNSET };
    for (int i = 0; i < 6; ++i) {
        m_csExcelSelected[i].SetStandardValue(excel[i]);
        m_csExcelNormal[i].SetStandardValue(excel[i]);
    }
    m_csExcelNormal[3].SetStandardValue(Indexed(COLOR_WINDOW));
    m_csExcelNormal[4].SetStandardValue(Indexed(COLOR_3DSHADOW));
    m_clrAutoHideFace.SetStandardFrom(m_clrHeaderFace);
}

// The first matching state wins: disabled, inactive strip, selected, hot, normal. In an inactive
// strip the selected and the hot tab therefore look like the others, and a selected tab under the
// mouse keeps the selected colour.
void CJQWTabPaintManager::CColorSet::SetTextColor(CDC* dc, CJQWTabManagerItem* item)
{
    const CJQWTabManager* manager = item->GetTabManager();
    if (!item->IsEnabled())
        dc->SetTextColor(m_clrDisabledText);
    else if (!manager->IsActive())
        dc->SetTextColor(m_clrInActiveText);
    else if (manager->GetSelectedItem() == item)
        dc->SetTextColor(m_clrSelectedText);
    else if (manager->GetHotItem() == item)
        dc->SetTextColor(m_clrHighlightText);
    else
        dc->SetTextColor(m_clrNormalText);
}

// FillClient asks for the selected tab's colour through this same method, which keeps the page and
// its tab alike, also when each tab has its own colour.
COLORREF CJQWTabPaintManager::CColorSet::GetItemColor(CJQWTabManagerItem* item)
{
    if (m_pPaintManager->m_bOneNoteColors)
        return item->GetTabManager()->GetItemColor(item);
    return item->GetTabManager()->GetSelectedItem() == item ? COLORREF(m_clrSelectedFace) : COLORREF(m_clrNormalFace);
}

void CJQWTabPaintManager::CColorSet::FillHeader(CDC* dc, CRect rect, CJQWTabManager* manager)
{
    // Only a header in the plain system face gives the host a chance to paint its own background
    // through. If either end differs, the host is not asked; if the host declines by returning
    // FALSE, the gradient is painted after all.
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    if (COLORREF(m_clrHeaderFace.clrLight) == face && COLORREF(m_clrHeaderFace.clrDark) == face
        && manager->PaintHostBackground(dc, rect))
        return;
    FillGradientOrPattern(dc, rect, m_clrHeaderFace.clrLight, m_clrHeaderFace.clrDark, manager->GetTabPosition(),
        m_pPaintManager->m_bInvertGradient);
}

void CJQWTabPaintManager::CColorSet::FillClient(CDC* dc, CRect rect, CJQWTabManager* manager)
{
    // With no tab selected the page takes the selected face colour.
    CJQWTabManagerItem* selected = manager->GetSelectedItem();
    dc->FillSolidRect(&rect, selected ? GetItemColor(selected) : COLORREF(m_clrSelectedFace));
}

COLORREF CJQWTabPaintManager::CColorSet::FillItem(CDC* dc, CRect rect, CJQWTabManagerItem* item)
{
    const COLORREF color = GetItemColor(item);
    dc->FillSolidRect(&rect, color);
    return color;
}

void CJQWTabPaintManager::CColorSet::FillStateButton(CDC* dc, CRect rect, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    if (manager->GetSelectedItem() == item) {
        if (m_pPaintManager->m_bOneNoteColors)
            dc->FillSolidRect(&rect, manager->GetItemColor(item));
        else
            FillGradientOrPattern(dc, rect, m_clrButtonSelected.clrLight, m_clrButtonSelected.clrDark,
                manager->GetTabPosition(), m_pPaintManager->m_bInvertGradient);
        dc->Draw3dRect(&rect, m_clrButtonBorderHot.clrLight, m_clrButtonBorderHot.clrDark);
        return;
    }
    // An unselected button gets no face, only a two pixel groove just past its end. A 3D rectangle
    // two pixels thick has no inside, so its two sides form a shadow line and a highlight line.
    // For a button from 0 to 70 and 20 high the groove takes columns 70 and 71, rows 2 to 17.
    if (manager->IsHorizontal())
        dc->Draw3dRect(rect.right, rect.top + 2, 2, rect.Height() - 4, GetSysColor(COLOR_3DSHADOW),
            GetSysColor(COLOR_3DHIGHLIGHT));
    else
        dc->Draw3dRect(rect.left + 2, rect.bottom, rect.Width() - 4, 2, GetSysColor(COLOR_3DSHADOW),
            GetSysColor(COLOR_3DHIGHLIGHT));
}

// Besides the frame this leaves two results for drawing the glyph: `rect`, moved by one pixel when
// pressed, and the text colour of the DC. A disabled button gets no frame, but the text colour is
// set for it too.
void CJQWTabPaintManager::CColorSet::DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect)
{
    if (button->IsEnabled()) {
        const BOOL hot = button->GetTabManager()->GetHotNavigateButton() == button;
        if (button->IsPressed()) {
            dc->Draw3dRect(&rect, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
            // The glyph sinks with the button.
            rect.OffsetRect(1, 1);
        } else if (hot)
            dc->Draw3dRect(&rect, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
    }
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
}

void CJQWTabColorSetDefault::RefreshMetrics()
{
    CColorSet::RefreshMetrics();
    // For sheet tabs this turns the base values round: the selected tab has the 3D face and the
    // others the window colour.
    if (m_pPaintManager->GetAppearance() == kAppearanceExcel) {
        m_clrSelectedFace.SetStandardValue(Indexed(COLOR_3DFACE));
        m_clrNormalFace.SetStandardValue(Indexed(COLOR_WINDOW));
        m_clrFrameBorder.SetStandardValue(Indexed(COLOR_BTNTEXT));
    }
    // The marker that makes FillGradientOrPattern draw the checker pattern for a selected state
    // button.
    m_clrButtonSelected.SetStandardValue(COLORREF(-2), COLORREF(-2));
    m_clrButtonBorderHot.SetStandardValue(Indexed(COLOR_3DSHADOW), Indexed(COLOR_3DHIGHLIGHT));
    const COLORREF excel[6] = { Indexed(COLOR_BTNTEXT), Indexed(COLOR_BTNTEXT), Indexed(COLOR_BTNTEXT),
        Indexed(COLOR_WINDOW), Indexed(COLOR_3DSHADOW), Indexed(COLOR_3DSHADOW) };
    for (int i = 0; i < 6; ++i) {
        m_csExcelSelected[i].SetStandardValue(excel[i]);
        // Here the selected state has slots 3 to 5 and the normal state leaves them unset, so the
        // values the base put into normal slots 3 and 4 are cleared.
        m_csExcelNormal[i].SetStandardValue(i >= 3 ? JQW_COLOR_UNSET : excel[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// VisualStudio

void CJQWTabColorSetVisualStudio::RefreshMetrics()
{
    CColorSet::RefreshMetrics();
    const int appearance = m_pPaintManager->GetAppearance();
    // Sheet tabs and state buttons keep the plain 3D face from the base refresh, with which
    // FillHeader may still let the host paint.
    if (appearance != kAppearanceExcel && appearance != kAppearanceStateButtons)
        m_clrHeaderFace.SetStandardValue(Indexed(48), Indexed(48));
    if (appearance == kAppearanceVisualStudio) {
        m_clrNormalText.SetStandardValue(Indexed(49));
        m_clrInActiveText.SetStandardValue(Indexed(49));
    }
    // Runs after the header face is settled, because it reads its dark end.
    if (CJQWColorManager::IsLowColorDevice(nullptr))
        m_clrAutoHideFace.SetStandardColor(Indexed(COLOR_3DFACE));
    else
        m_clrAutoHideFace.SetStandardColor(m_clrHeaderFace.clrDark);
}

void CJQWTabColorSetVisualStudio::DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect)
{
    const int appearance = m_pPaintManager->GetAppearance();
    // The two looks whose header stays in the plain 3D face also keep the base button frames.
    if (appearance == kAppearanceExcel || appearance == kAppearanceStateButtons) {
        CColorSet::DrawNavigateButtonFace(dc, button, rect);
        return;
    }
    if (button->IsEnabled()) {
        if (button->IsPressed()) {
            dc->Draw3dRect(&rect, GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_3DFACE));
            rect.OffsetRect(1, 1);
        } else if (button->GetTabManager()->GetHotNavigateButton() == button)
            dc->Draw3dRect(&rect, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_BTNTEXT));
    }
    dc->SetTextColor(Indexed(49));
}

// ---------------------------------------------------------------------------------------------
// Office 2003 and its family

void CJQWTabColorSetOffice2003::ApplyScheme(int scheme)
{
    struct Scheme {
        COLORREF border, dark, shadow, buttonBorder, header1, header2, auto1, auto2, normal, hot;
    };
    static const Scheme schemes[3] = {
        { RGB(59, 97, 156), RGB(0, 53, 154), RGB(117, 166, 241), RGB(0, 0, 128), RGB(196, 218, 250),
            RGB(252, 253, 254), RGB(158, 190, 245), RGB(196, 218, 250), RGB(162, 192, 246), RGB(255, 240, 201) },
        { RGB(96, 128, 88), RGB(96, 119, 107), RGB(176, 194, 140), RGB(63, 93, 56), RGB(242, 241, 228),
            RGB(252, 254, 254), RGB(217, 217, 167), RGB(242, 241, 228), RGB(208, 222, 170), RGB(255, 240, 199) },
        { RGB(124, 124, 148), RGB(118, 116, 146), RGB(186, 185, 206), RGB(75, 75, 111), RGB(243, 243, 247),
            RGB(252, 254, 254), RGB(215, 215, 229), RGB(243, 243, 247), RGB(217, 217, 230), RGB(255, 238, 194) },
    };
    // `scheme` must be 1 to 3, as it is not checked here: RefreshOffice2003 tests the range before
    // calling, and the 2007 set passes 1.
    const Scheme& c = schemes[scheme - 1];
    m_clrFrameBorder.SetStandardValue(c.border);
    m_clrTabSelectedBorder.SetStandardValue(c.border);
    m_clrFrameDarkShadow.SetStandardValue(c.dark);
    m_clrTabBorder.SetStandardValue(c.dark);
    m_clrFrameShadow.SetStandardValue(c.shadow);
    m_clrTabInnerRight.SetStandardValue(c.shadow);
    m_clrTabInnerTop.SetStandardValue(RGB(255, 255, 255));
    m_clrButtonSelected.SetStandardColor(RGB(255, 192, 111));
    m_clrButtonBorderHot.SetStandardColor(c.buttonBorder);
    m_clrNavigateButtonBorder.SetStandardValue(c.buttonBorder);
    m_clrHeaderFace.SetStandardValue(c.header1, c.header2);
    m_clrAutoHideFace.SetStandardValue(c.auto1, c.auto2);
    m_clrNormalFace.SetStandardValue(c.normal);
    m_clrSelectedFace.SetStandardValue(RGB(255, 194, 115));
    m_clrHighlightFace.SetStandardValue(c.hot);
    m_clrPressedFace.SetStandardValue(RGB(254, 142, 75));
    // Makes DrawNavigateButtonFace use its fixed gradients in place of flat indexed colours.
    m_bLunaTheme = TRUE;
}

void CJQWTabColorSetOffice2003::RefreshOffice2003()
{
    CColorSet::RefreshMetrics();
    const COLORREF face = Indexed(COLOR_3DFACE);
    m_clrHeaderFace.SetStandardValue(face, CJQWColorManager::BlendColors(face, Indexed(COLOR_WINDOW), 205));
    m_clrButtonSelected.SetStandardColor(Indexed(36));
    m_clrButtonBorderHot.SetStandardColor(Indexed(37));
    m_clrHighlightFace.SetStandardValue(Indexed(36));
    m_clrPressedFace.SetStandardValue(Indexed(33));
    m_clrHighlightText.SetStandardValue(Indexed(COLOR_BTNTEXT));
    m_clrAutoHideFace.SetStandardFrom(m_clrHeaderFace);
    m_clrNavigateButtonBorder.SetStandardValue(Indexed(37));
    // Cleared on each refresh, as an earlier one may have set it. Only ApplyScheme turns it on
    // again here.
    m_bLunaTheme = FALSE;
    // With Luna colours disabled neither branch runs, and the selected face stays what the base
    // refresh gave it. With them enabled, a theme number outside 1 to 3 changes only the selected
    // face.
    if (!m_pPaintManager->IsLunaColorsDisabled()) {
        const int scheme = GetColorManager()->GetCurrentSystemTheme();
        if (scheme >= 1 && scheme <= 3)
            ApplyScheme(scheme);
        else
            m_clrSelectedFace.SetStandardValue(Indexed(36));
    }
    // Has to follow the scheme, because the first three slots take the frame border that
    // ApplyScheme may just have replaced.
    for (int i = 0; i < 6; ++i) {
        m_csExcelSelected[i].SetStandardValue(i < 3 ? COLORREF(m_clrFrameBorder) : JQW_COLOR_UNSET);
        m_csExcelNormal[i].SetStandardValue(m_csExcelSelected[i].GetStandardValue());
    }
    // Comes last to override the header colours of both the system and the scheme branch.
    if (m_pPaintManager->GetAppearance() == kAppearanceStateButtons) {
        m_clrHeaderFace.SetStandardColor(Indexed(COLOR_3DFACE));
        m_clrAutoHideFace.SetStandardColor(Indexed(COLOR_3DFACE));
    }
}

void CJQWTabColorSetOffice2003::RefreshMetrics()
{
    RefreshOffice2003();
}

namespace {

// A tinted gradient: 30 % of the face on white at the outer edge, the face at the page side.
void FillTintedItem(CDC* dc, CRect rect, COLORREF face, int position, BOOL invert)
{
    const COLORREF light = CJQWColorManager::BlendColors(face, RGB(255, 255, 255), 30);
    FillGradientOrPattern(dc, rect, light, face, position, invert);
}

} // namespace

// Pressed goes before hot, and both replace the tab's own colour, even that of the selected tab.
// The returned face is the page end of an uninverted gradient, so the line with which DrawTab
// joins tab and page continues it without a step.
COLORREF CJQWTabColorSetOffice2003::FillItem(CDC* dc, CRect rect, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    COLORREF face = GetItemColor(item);
    if (manager->GetPressedItem() == item)
        face = m_clrPressedFace;
    else if (manager->GetHotItem() == item)
        face = m_clrHighlightFace;
    FillTintedItem(dc, rect, face, manager->GetTabPosition(), m_pPaintManager->m_bInvertGradient);
    return face;
}

void CJQWTabColorSetOffice2003::DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect)
{
    const BOOL hot = button->GetTabManager()->GetHotNavigateButton() == button;
    const BOOL pressed = button->IsPressed();
    if (button->IsEnabled() && (hot || pressed)) {
        if (m_bLunaTheme) {
            // The pressed face needs the mouse on the button as well. A button held down with the
            // mouse elsewhere falls to the hot face. Unlike the base version, `rect` is not moved,
            // so the glyph stays in place.
            if (pressed && hot)
                GetDrawHelpers()->GradientFill(*dc, &rect, RGB(254, 142, 75), RGB(255, 207, 139), FALSE);
            else
                GetDrawHelpers()->GradientFill(*dc, &rect, RGB(255, 242, 200), RGB(255, 212, 151), FALSE);
            dc->Draw3dRect(&rect, m_clrNavigateButtonBorder, m_clrNavigateButtonBorder);
            dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
        } else if (pressed && hot) {
            dc->FillSolidRect(&rect, Indexed(50));
            dc->Draw3dRect(&rect, Indexed(33), Indexed(33));
            dc->SetTextColor(Indexed(47));
        } else {
            dc->FillSolidRect(&rect, Indexed(32));
            dc->Draw3dRect(&rect, Indexed(31), Indexed(31));
            dc->SetTextColor(Indexed(45));
        }
        return;
    }
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
}

void CJQWTabColorSetWhidbey::RefreshMetrics()
{
    // Cleared before the early return, so a change from one branch to the other cannot keep an old
    // gradient setting.
    m_bGradientButton = FALSE;
    // While Luna colours are allowed this set takes over the Office 2003 colours entirely and
    // fills its tabs flat. Its own colours apply only when they are disabled.
    if (!m_pPaintManager->IsLunaColorsDisabled()) {
        RefreshOffice2003();
        return;
    }
    CColorSet::RefreshMetrics();
    m_clrSelectedFace.SetStandardValue(Indexed(COLOR_WINDOW));
    m_clrSelectedText.SetStandardValue(Indexed(COLOR_WINDOWTEXT));
    m_clrHighlightFace.SetStandardValue(Indexed(36));
    m_clrPressedFace.SetStandardValue(Indexed(33));
    m_clrHighlightText.SetStandardValue(Indexed(COLOR_BTNTEXT));
    m_bLunaTheme = FALSE;
    // The theme number still counts although Luna colours are off: 1 and 2 share a header colour,
    // 3 has its own and a normal face too. Any other theme keeps the base colours for these and
    // flat tabs.
    const int scheme = GetColorManager()->GetCurrentSystemTheme();
    if (scheme == 1 || scheme == 2) {
        m_clrHeaderFace.SetStandardColor(RGB(228, 226, 213));
        m_bGradientButton = TRUE;
    } else if (scheme == 3) {
        m_clrHeaderFace.SetStandardColor(RGB(238, 238, 238));
        m_clrNormalFace.SetStandardValue(RGB(245, 245, 248));
        m_bGradientButton = TRUE;
    }
    m_clrFrameBorder.SetStandardValue(Indexed(57));
    m_clrTabSelectedBorder.SetStandardValue(Indexed(57));
}

// Unlike the Office 2003 version there is no pressed face: a pressed tab shows the hot face if it
// is hot, otherwise its own colour.
COLORREF CJQWTabColorSetWhidbey::FillItem(CDC* dc, CRect rect, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    COLORREF face = GetItemColor(item);
    if (manager->GetHotItem() == item)
        face = m_clrHighlightFace;
    if (m_bGradientButton)
        FillTintedItem(dc, rect, face, manager->GetTabPosition(), m_pPaintManager->m_bInvertGradient);
    else
        dc->FillSolidRect(&rect, face);
    return face;
}

void CJQWTabColorSetOffice2007::RefreshMetrics()
{
    // Fills in the values that the image set does not supply, such as the pressed face and the
    // selected button colours.
    RefreshOffice2003();
    m_bLunaTheme = TRUE;
    CJQWOffice2007ImageSet* images = GetOffice2007ImageSet();
    // Without images scheme 1 is applied whatever the system theme is and even with Luna colours
    // disabled. The pressed face is set again afterwards because ApplyScheme has replaced it.
    if (!images->IsValid()) {
        ApplyScheme(1);
        m_clrPressedFace.SetStandardValue(Indexed(33));
        m_clrHighlightText.SetStandardValue(Indexed(COLOR_BTNTEXT));
        return;
    }
    auto read = [images](const WCHAR* section, const WCHAR* key) { return images->GetImageColor(section, key); };
    m_clrFrameBorder.SetStandardValue(read(u"TabManager", u"FrameBorder"));
    m_clrTabSelectedBorder.SetStandardValue(m_clrFrameBorder);
    m_clrFrameDarkShadow.SetStandardValue(read(u"TabManager", u"DarkShadow"));
    m_clrTabBorder.SetStandardValue(m_clrFrameDarkShadow.GetStandardValue());
    m_clrFrameShadow.SetStandardValue(read(u"TabManager", u"LightShadow"));
    m_clrTabInnerRight.SetStandardValue(m_clrFrameShadow.GetStandardValue());
    m_clrTabInnerTop.SetStandardValue(RGB(255, 255, 255));
    // Replaces the header face for every appearance, including the plain one RefreshOffice2003 had
    // just given to state buttons. The second header gradient has to be taken again after it.
    m_clrHeaderFace.SetStandardColor(read(u"Ribbon", u"RibbonFace"));
    m_clrAutoHideFace.SetStandardFrom(m_clrHeaderFace);
    m_clrNormalFace.SetStandardValue(read(u"Window", u"ButtonFace"));
    m_clrSelectedFace.SetStandardValue(read(u"Window", u"HighlightChecked"));
    m_clrHighlightFace.SetStandardValue(read(u"Window", u"HighlightSelected"));
    m_clrNavigateButtonBorder.SetStandardValue(read(u"Window", u"WindowFrame"));
    m_clrHighlightText.SetStandardValue(read(u"Ribbon", u"TabNormalText"));
    m_clrNormalText.SetStandardValue(m_clrHighlightText.GetStandardValue());
    m_clrSelectedText.SetStandardValue(read(u"Ribbon", u"TabSelectedText"));
}

void CJQWTabColorSetOffice2007::DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect)
{
    CJQWOffice2007ImageSet* images = GetOffice2007ImageSet();
    // Without a valid image set the plain 3D frames of the base class are used, not the Office
    // 2003 faces.
    if (!images->IsValid()) {
        CColorSet::DrawNavigateButtonFace(dc, button, rect);
        return;
    }
    const BOOL hot = button->GetTabManager()->GetHotNavigateButton() == button;
    if (button->IsEnabled() && (button->IsPressed() || hot)) {
        // The image holds four states, of which 1 is used for pressed and 0 for hot. Pressed wins
        // even when the mouse has left the button.
        if (CJQWOffice2007Image* face = images->GetImage(u"TOOLBARBUTTONS22"))
            face->DrawImage(dc, rect, face->GetSource(button->IsPressed() ? 1 : 0, 4), CRect(8, 8, 8, 8));
        else
            // This style set has no button image: the family's own hot and pressed faces.
            CJQWTabColorSetOffice2003::DrawNavigateButtonFace(dc, button, rect);
    }
    // Set last, so it also replaces the text colour chosen by the Office 2003 fallback.
    dc->SetTextColor(m_clrNormalText);
}

void CJQWTabColorSetWinXP::RefreshMetrics()
{
    // Must run first: the themed branch below copies the normal text colour that it sets.
    CJQWTabColorSetDefault::RefreshMetrics();
    m_themeTab.OpenThemeData(nullptr, u"TAB");
    m_bTabThemed = m_themeTab.IsAppThemed();
    // With a theme the three bevel colours are unset and the hot text follows the normal text in
    // both its standard and its custom value, so a hot tab does not change its text colour.
    // Without one the default set's colours stay.
    if (m_bTabThemed) {
        m_clrFrameHighlight.SetStandardValue(JQW_COLOR_UNSET);
        m_clrFrameShadow.SetStandardValue(JQW_COLOR_UNSET);
        m_clrFrameDarkShadow.SetStandardValue(JQW_COLOR_UNSET);
        m_clrHighlightText.SetStandardValue(m_clrNormalText.GetStandardValue());
        m_clrHighlightText.SetCustomValue(m_clrNormalText.GetCustomValue());
    }
    m_themeToolbar.OpenThemeData(nullptr, u"TOOLBAR");
}
