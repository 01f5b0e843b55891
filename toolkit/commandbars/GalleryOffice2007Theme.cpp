/*
 * Draws a gallery's background, label rows, drop-down buttons and scroll bar from the named images
 * and colours of an Office 2007 image set. RefreshMetrics loads the sizes and colours, and the
 * drawing methods then use them. Each drawing call works out its button states afresh from the
 * control's pressed and hot parts and picks the matching cell of an image. Where the set lacks a
 * colour, the paint manager's is used; an unsuitable scroll style or missing arrow glyphs pass the
 * scroll bar to the base class.
 */
#include "toolkit/commandbars/GalleryOffice2007Theme.h"

#include "platform/framework/DC.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/ControlGallery.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/Office2007Images.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kSeparator = RGB(197, 197, 197);

// Turns a span along the scrolling direction into a rectangle across the bar's thickness. A
// vertical span 17 to 40 with a thickness of 0 to 17 gives (0, 17, 17, 40). An empty or reversed
// span gives an empty rectangle, which callers test for.
CRect Along(const JQW_SCROLLBAR_INFO& info, int from, int to)
{
    if (to <= from)
        return CRect(0, 0, 0, 0);
    return info.vertical ? CRect(info.crossStart, from, info.crossEnd, to) : CRect(from, info.crossStart, to, info.crossEnd);
}

} // namespace

CJQWControlGalleryOffice2007Theme::CJQWControlGalleryOffice2007Theme(CJQWPaintManager* owner,
    CJQWOffice2007ImageSet* images)
    : CJQWControlGalleryPaintManager(owner)
    , m_pImages(images ? images : GetOffice2007ImageSet())
{
    // While the base constructor runs, a virtual call cannot reach this override, so the metrics
    // are loaded here, once m_pImages is set.
    CJQWControlGalleryOffice2007Theme::RefreshMetrics();
}

// The result may be null, so callers check it before drawing.
CJQWOffice2007Image* CJQWControlGalleryOffice2007Theme::GetImage(const WCHAR* name) const
{
    return m_pImages ? m_pImages->GetImage(name) : nullptr;
}

void CJQWControlGalleryOffice2007Theme::RefreshMetrics()
{
    // The base goes first so that the values set below replace its own.
    CJQWControlGalleryPaintManager::RefreshMetrics();
    m_cxHScroll = ::GetSystemMetrics(SM_CXHSCROLL);
    m_cyHScroll = ::GetSystemMetrics(SM_CYHSCROLL);
    m_cxVScroll = ::GetSystemMetrics(SM_CXVSCROLL);
    m_cyVScroll = ::GetSystemMetrics(SM_CYVSCROLL);
    m_nScrollUpHeight = 21;
    m_nScrollDownHeight = 19;
    const auto color = [&](const WCHAR* key, COLORREF fallback) {
        // COLORREF(-1) marks a missing colour. It cannot clash with an RGB colour, whose top byte
        // is 0.
        const COLORREF value = m_pImages ? m_pImages->GetImageColor(u"Toolbar", key) : COLORREF(-1);
        return value == COLORREF(-1) ? fallback : value;
    };
    m_clrControlGallerySelected = color(u"ControlGallerySelected", m_pPaintManager->GetColor(41));
    m_clrControlGalleryNormal = color(u"ControlGalleryNormal", m_pPaintManager->GetColor(41));
    m_clrControlGalleryBorder = color(u"ControlGalleryBorder", m_pPaintManager->GetColor(52));
}

// In a popup the paint manager's colour wins, whatever the selection. Elsewhere the selected
// colour needs an enabled gallery with a nonzero selection.
void CJQWControlGalleryOffice2007Theme::FillControl(CDC* dc, CJQWControlGallery* gallery, CRect rect)
{
    COLORREF fill = m_clrControlGalleryNormal;
    const CJQWCommandBar* bar = gallery->GetParent();
    if (bar && bar->GetPosition() == jqwBarPopup)
        fill = m_pPaintManager->GetColor(41);
    else if (gallery->GetSelected() != 0 && gallery->GetEnabled())
        fill = m_clrControlGallerySelected;
    dc->FillSolidRect(&rect, fill);
    if (gallery->IsShowBorders())
        dc->Draw3dRect(&rect, m_clrControlGalleryBorder, m_clrControlGalleryBorder);
    // The separator lies one pixel above the last row, which the border uses: for a bottom of 50
    // it is drawn at 48 and the border at 49.
    if (gallery->IsSeparatedInPopup())
        dc->FillSolidRect(rect.left, rect.bottom - 2, rect.Width(), 1, kSeparator);
}

void CJQWControlGalleryOffice2007Theme::DrawLabel(CDC* dc, CJQWGalleryItem* item, CRect rect)
{
    DrawLabelRow(dc, item, rect, kSeparator);
}

// Draws three buttons stacked at the right edge. Without the up image none is drawn; a missing
// image for either of the others leaves out just that button.
void CJQWControlGalleryOffice2007Theme::DrawDropDownButtons(CDC* dc, CJQWControlGallery* gallery)
{
    CJQWOffice2007Image* up = GetImage(u"CONTROLGALLERYUP");
    if (!up)
        return;
    const CRect rect = gallery->GetRect();
    // The popup button takes the height the other two leave. In a gallery from 0 to 60 the buttons
    // span 0 to 21, 21 to 40 and 40 to 60.
    const CRect upRect(rect.right - ColumnWidth, rect.top, rect.right, rect.top + m_nScrollUpHeight);
    const CRect downRect(upRect.left, upRect.bottom, rect.right, upRect.bottom + m_nScrollDownHeight);
    const CRect popupRect(upRect.left, downRect.bottom, rect.right, rect.bottom);
    const BOOL tracking = gallery->GetTracking() != nullptr;
    // While the mouse is tracked only the pressed part counts, so no other button lights up as the
    // cursor passes over it.
    const int pressed = tracking ? gallery->GetPressedPart() : jqwScrollHitNone;
    const int hot = tracking ? jqwScrollHitNone : gallery->GetScrollBarInfo().hotPart;
    const int active = pressed != jqwScrollHitNone ? pressed : hot;
    // The first match wins: 4 disabled, 3 pressed, 2 hot, 1 while one of the three buttons is in
    // use, 0 at rest. With the cursor on the down button and scrolling possible both ways, down
    // gets 2 and the others 1. The drop-down button skips the scrolling test, so it stays enabled
    // when nothing can scroll.
    const auto stateOf = [&](int part) {
        if (!gallery->GetEnabled() || (part != jqwScrollHitDropDown && !gallery->CanScroll(part)))
            return 4;
        if (part == pressed)
            return 3;
        if (part == hot)
            return 2;
        if (active == jqwScrollHitFirstArrow || active == jqwScrollHitSecondArrow || active == jqwScrollHitDropDown)
            return 1;
        return 0;
    };
    const auto draw = [&](CJQWOffice2007Image* image, const CRect& target, int part) {
        if (image)
            image->DrawImage(dc, target, image->GetSource(stateOf(part), 5), CRect(0, 0, 0, 0), kMagenta);
    };
    draw(up, upRect, jqwScrollHitFirstArrow);
    draw(GetImage(u"CONTROLGALLERYDOWN"), downRect, jqwScrollHitSecondArrow);
    draw(GetImage(u"CONTROLGALLERYPOPUP"), popupRect, jqwScrollHitDropDown);
}

// Paints from back to front: track, arrow buttons, glyphs, pressed page area, thumb and gripper.
// The order matters because the parts overlap the track.
void CJQWControlGalleryOffice2007Theme::DrawScrollBar(CDC* dc, CJQWScrollBase* scroll)
{
    const int style = scroll->GetScrollStyle();
    CJQWOffice2007Image* glyphs = GetImage(u"CONTROLGALLERYSCROLLARROWGLYPHS");
    if ((style != jqwScrollStyleOffice2007Light && style != jqwScrollStyleOffice2007Dark) || !glyphs) {
        CJQWControlGalleryPaintManager::DrawScrollBar(dc, scroll);
        return;
    }
    const JQW_SCROLLBAR_INFO& info = scroll->GetScrollBarInfo();
    if (info.crossEnd - info.crossStart <= 0)
        return;
    const bool light = style == jqwScrollStyleOffice2007Light;
    const bool vertical = info.vertical != FALSE;
    // There must be something to scroll: a range of 0 to 99 with a page of 100 gives 99 - 100 - 0
    // + 1 = 0 and is inactive, while a page of 40 gives 60.
    const BOOL active = info.maximum - info.page - info.minimum + 1 > 0 && scroll->IsEnabled();
    // A thumb that would run into the second arrow is not drawn.
    const BOOL withThumb = active && info.thumbEnd <= info.secondArrowStart;
    const BOOL tracking = scroll->GetTracking() != nullptr;
    const int pressed = tracking ? scroll->GetPressedPart() : jqwScrollHitNone;
    const int hot = tracking ? jqwScrollHitNone : info.hotPart;

    // 1. The track over the whole bar.
    CJQWOffice2007Image* track = GetImage(vertical ? (light ? u"CONTROLGALLERYSCROLLVERTICALLIGHT" : u"CONTROLGALLERYSCROLLVERTICALDARK")
                                                   : (light ? u"CONTROLGALLERYSCROLLHORIZONTALLIGHT" : u"CONTROLGALLERYSCROLLHORIZONTALDARK"));
    if (!track) {
        // A horizontal bar falls back to the plain drawing; a vertical one stays empty.
        if (!vertical)
            CJQWControlGalleryPaintManager::DrawScrollBar(dc, scroll);
        return;
    }
    // The margins keep a one pixel edge along both long sides of the track.
    const CRect trackMargins = vertical ? CRect(1, 0, 1, 0) : CRect(0, 1, 0, 1);
    track->DrawImage(dc, info.rect, track->GetSource(0, 2), trackMargins, kMagenta);

    // 2. The arrow buttons while some part is hot or pressed.
    CRect narrowed = info.rect;
    // The arrow buttons are narrowed by one pixel on each long side, which leaves the track's edge
    // visible.
    if (vertical)
        narrowed.DeflateRect(1, 0);
    else
        narrowed.DeflateRect(0, 1);
    const auto arrowRect = [&](BOOL first) {
        CRect r = first ? Along(info, info.start, info.firstArrowEnd) : Along(info, info.secondArrowStart, info.end);
        if (vertical) {
            r.left = narrowed.left;
            r.right = narrowed.right;
        } else {
            r.top = narrowed.top;
            r.bottom = narrowed.bottom;
        }
        return r;
    };
    const CRect first = arrowRect(TRUE), second = arrowRect(FALSE);
    // Any engaged part, the thumb included, brings up both arrow buttons; the one not touched
    // itself gets state 1.
    const int engaged = pressed != jqwScrollHitNone ? pressed : hot;
    if (active && engaged != jqwScrollHitNone) {
        CJQWOffice2007Image* arrows = GetImage(vertical
                ? (light ? u"CONTROLGALLERYSCROLLARROWSVERTICALLIGHT" : u"CONTROLGALLERYSCROLLARROWSVERTICALDARK")
                : (light ? u"CONTROLGALLERYSCROLLARROWSHORIZONTALLIGHT" : u"CONTROLGALLERYSCROLLARROWSHORIZONTALDARK"));
        if (!arrows)
            return;
        const auto stateOf = [&](int part) { return part == pressed ? 3 : part == hot ? 2 : 1; };
        arrows->DrawImage(dc, first, arrows->GetSource(stateOf(jqwScrollHitFirstArrow), 4), CRect(3, 3, 3, 3), kMagenta);
        arrows->DrawImage(dc, second, arrows->GetSource(stateOf(jqwScrollHitSecondArrow), 4), CRect(3, 3, 3, 3), kMagenta);
    }

    // 3. The glyphs: 9 x 9 cells, four per direction (normal, hot, -, disabled).
    const auto glyph = [&](const CRect& button, int part, int firstCell) {
        // The first cell picks the direction and the state is added to it. A hot second arrow of a
        // vertical bar is cell 4 + 1 = 5, rows 45 to 54 of the image; a disabled first arrow of a
        // horizontal bar is cell 8 + 3 = 11.
        int cell = firstCell;
        if (!active)
            cell += 3;
        else if (part == pressed || part == hot)
            cell += 1;
        const CPoint c = button.CenterPoint();
        // Four pixels before the centre and five after it make the 9 pixel cell, so the glyph is
        // not stretched.
        const CRect target(c.x - 4, c.y - 4, c.x + 5, c.y + 5);
        glyphs->DrawImage(dc, target, CRect(0, 9 * cell, 9, 9 * cell + 9), CRect(0, 0, 0, 0), kMagenta);
    };
    glyph(first, jqwScrollHitFirstArrow, vertical ? 0 : 8);
    glyph(second, jqwScrollHitSecondArrow, vertical ? 4 : 12);

    // The page areas are bounded by the thumb, so without one there is nothing more to draw.
    if (!withThumb)
        return;
    // 4. A pressed page area.
    const auto widen = [&](CRect r) {
        if (vertical)
            r.InflateRect(1, 0);
        else
            r.InflateRect(0, 1);
        return r;
    };
    // The page area is the stretch between an arrow and the thumb, drawn with the track image's
    // second state. It is empty when the thumb touches the arrow.
    if (pressed == jqwScrollHitPageBefore) {
        const CRect page = Along(info, info.firstArrowEnd, info.thumbStart);
        if (!page.IsRectEmpty())
            track->DrawImage(dc, widen(page), track->GetSource(1, 2), trackMargins, kMagenta);
    } else if (pressed == jqwScrollHitPageAfter) {
        const CRect page = Along(info, info.thumbEnd, info.secondArrowStart);
        if (!page.IsRectEmpty())
            track->DrawImage(dc, widen(page), track->GetSource(1, 2), trackMargins, kMagenta);
    }

    // 5. The thumb and, when it is long enough, its gripper.
    const CRect thumbRect = Along(info, info.thumbStart, info.thumbEnd);
    if (thumbRect.IsRectEmpty())
        return;
    CJQWOffice2007Image* thumb = GetImage(vertical ? u"CONTROLGALLERYSCROLLTHUMBVERTICAL" : u"CONTROLGALLERYSCROLLTHUMBHORIZONTAL");
    if (!thumb)
        return;
    // The gripper uses the same state as the thumb, so the two change together.
    const int state = pressed == jqwScrollHitThumb ? 2 : hot == jqwScrollHitThumb ? 1 : 0;
    thumb->DrawImage(dc, thumbRect, thumb->GetSource(state, 3), CRect(5, 5, 5, 5), kMagenta);
    // The gripper is 8 pixels long, so a thumb of 10 pixels or less goes without it.
    if (info.thumbEnd - info.thumbStart <= 10)
        return;
    CJQWOffice2007Image* gripper = GetImage(vertical ? u"CONTROLGALLERYSCROLLTHUMBGRIPPERVERTICAL" : u"CONTROLGALLERYSCROLLTHUMBGRIPPERHORIZONTAL");
    if (!gripper)
        return;
    const CPoint c = thumbRect.CenterPoint();
    gripper->DrawImage(dc, CRect(c.x - 3, c.y - 4, c.x + 5, c.y + 4), gripper->GetSource(state, 3), CRect(0, 0, 0, 0), kMagenta);
}
