/*
 * Paints toolbars, menus and their controls in the classic raised and sunken look, built from
 * system colours. A control's state becomes a frame kind in GetStateFrame, which DrawRectangle
 * turns into edges or a fill, while DrawImage picks the icon variant for the same state. Many draw
 * methods double as measuring methods: with draw off they return a size and paint nothing. What
 * this look does not change goes to CJQWPaintManager. Colours are passed as palette indices and
 * looked up through GetColor at the time of painting.
 */
#include "toolkit/commandbars/DefaultTheme.h"

#include "toolkit/commandbars/DialogBar.h"

#include "platform/framework/DC.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>

namespace JQWPaintThemes {

namespace {
// Indices for GetColor and Draw3dRectByIndex. They follow the Win32 COLOR_ numbering, so 15 is
// COLOR_BTNFACE and 13 is COLOR_HIGHLIGHT.
constexpr int kActiveCaption = 2, kInactiveCaption = 3, kCaptionText = 9, kHighlight = 13, kHighlightText = 14, kFace = 15,
              kShadow = 16, kGrayText = 17, kButtonText = 18, kLight = 20, kDarkShadow = 21, kLightFace = 22;
}

CSize CJQWDefaultTheme::GetPopupBarIconSize(const JQW_PAINT_BAR& bar) const
{
    // Two pixels of margin on each side of the icon, but no less than a text line: a 16 pixel icon
    // with a text height of 18 gives 20, with a text height of 24 it gives 24.
    return CSize(std::max<int>(bar.iconSize.cx + 4, m_baseTextHeight), std::max<int>(bar.iconSize.cy + 4, m_baseTextHeight));
}

CSize CJQWDefaultTheme::DrawListBoxControl(CDC* dc, CJQWControl* control, CRect rect, BOOL selected, BOOL draw,
    CJQWCommandBars* bars)
{
    CSize icon(16, 16);
    // A width of zero or less in the options means no size was chosen, and the 16 by 16 default
    // stays.
    if (bars && bars->GetCommandBarsOptions() && bars->GetCommandBarsOptions()->szPopupIcons.cx > 0)
        icon = bars->GetCommandBarsOptions()->szPopupIcons;
    const int h = m_baseTextHeight;
    const int w = std::max<int>(icon.cx + 4, h);
    const CSize size(w, std::max<int>(icon.cy + 4, h));
    if (!draw || !dc)
        return size;
    const HDC hdc = dc->GetSafeHdc();
    dc->FillSolidRect(&rect, GetColor(15));
    if (!control)
        return CSize(0, 0);
    const int type = control->GetType();
    const int style = control->GetStyle();
    // With the automatic style a plain popup shows no icon, while other control types do. The
    // image stays null for caption-only styles, which also widens the highlight below.
    CJQWImageManagerIcon* image = (style == JQW_STYLE_ICON || style == JQW_STYLE_ICON_AND_CAPTION
                                      || (style == JQW_STYLE_AUTOMATIC && type != JQW_CONTROL_POPUP))
        ? control->GetImage(icon.cx)
        : nullptr;
    if (image) {
        // The cell is lit as for an enabled command; the icon itself shows the command's state.
        JQW_PAINT_STATE cell;
        cell.selected = selected != FALSE;
        cell.enabled = true;
        cell.barType = 1;
        cell.position = 5;
        const CRect iconCell(rect.left, rect.top, rect.left + w, rect.bottom);
        DrawRectangle(hdc, iconCell, cell);
        JQW_PAINT_STATE iconState = cell;
        iconState.enabled = control->GetEnabled() != FALSE;
        DrawImage(dc, CPoint(rect.left + (w - icon.cx) / 2, rect.top + (rect.Height() - icon.cy) / 2), icon, control,
            iconState);
    }
    if (selected) {
        // With an icon the highlight starts one pixel after its cell, so the cell's raised frame
        // stays visible. With w at 20 and rect.left at 0 it begins at 21, without an icon at 1.
        const CRect highlight(image ? rect.left + w + 1 : rect.left + 1, rect.top, rect.right - 1, rect.bottom);
        dc->FillSolidRect(&highlight, GetColor(13));
    }
    const COLORREF text = GetColor(selected ? 14 : 18);
    dc->SetTextColor(text);
    dc->SetBkMode(TRANSPARENT);
    CFont* old = dc->SelectObject(GetRegularFont());
    const CString caption = StripMnemonics(control->GetCaption());
    // A long caption ends before the arrow, and before the split line of a split popup.
    const bool popup = type >= JQW_CONTROL_POPUP && type <= JQW_CONTROL_SPLIT_BUTTON_POPUP;
    CRect textRect(rect.left + w + 4, rect.top, rect.right, rect.bottom);
    if (popup)
        textRect.right = type == JQW_CONTROL_SPLIT_BUTTON_POPUP ? rect.right - 20 : rect.right - 7;
    dc->DrawText(caption, &textRect, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    const int m = rect.CenterPoint().y;
    if (popup) {
        DrawTriangle(hdc, CPoint(rect.right - 7, m), CPoint(rect.right - 12, m - 5), CPoint(rect.right - 12, m + 5), text);
        if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP)
            DrawVerticalLine(hdc, rect.right - 20, rect.top + 1, rect.bottom - 1, text);
    } else if (type == JQW_CONTROL_COMBO || type == JQW_CONTROL_EDIT) {
        // DT_CALCRECT only measures. The caption starts at w + 4 and the field at w + 9 plus the
        // caption's width, which leaves 5 pixels between them.
        CRect measure(0, 0, 0, 0);
        dc->DrawText(caption, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        // A white field, so that it shows on the face colour also when not selected.
        const CRect field(rect.left + w + 9 + measure.Width(), rect.top + 1, rect.right - 1, rect.bottom - 1);
        // A caption that fills the row leaves no room, and the field is then left out.
        if (!field.IsRectEmpty()) {
            dc->FillSolidRect(&field, GetColor(5));
            Draw3dRectByIndex(hdc, field, selected ? kHighlight : kFace, selected ? kHighlight : kFace);
        }
        if (type == JQW_CONTROL_COMBO) {
            // The button's width follows the height of a text line: a height of 13 gives 15
            // pixels.
            const int bw = dc->GetTextExtent(CString(u" ")).cy + 2;
            const CRect button(field.right - bw, field.top, field.right, field.bottom);
            if (selected) {
                dc->FillSolidRect(&button, GetColor(kFace));
                Draw3dRectByIndex(hdc, button, kHighlight, kHighlight);
            } else {
                CRect inside = button;
                inside.DeflateRect(2, 2);
                dc->FillSolidRect(&inside, GetColor(kFace));
            }
            // Button text selected or not (D368).
            DrawDownTriangle(hdc, button, GetColor(kButtonText));
        }
    }
    // The previous font goes back into the context, so the theme's font is not left selected in a
    // context the caller owns.
    dc->SelectObject(old);
    return size;
}

// Returns a palette index, not a colour. Disabled outranks everything else. The highlighted text
// index is for selected menu rows (barType 2) only, because only those get a filled highlight
// behind the text.
int CJQWDefaultTheme::GetRectangleTextColor(bool selected, bool enabled, int barType, int position) const
{
    if (!enabled)
        return kGrayText;
    if (barType == 2)
        return selected ? kHighlightText : m_popupTextColorIndex;
    return position == 5 ? m_popupTextColorIndex : kButtonText;
}

// The order of the tests decides the result. Unchecked menu rows come first, so even a disabled
// row is highlighted under the mouse. Checked ones fall through to the button rules. An enabled,
// unchecked button that is selected gives Raised, and pressing it gives Sunken; a checked one at
// rest gives DitheredSunken.
JQWStateFrame CJQWDefaultTheme::GetStateFrame(const JQW_PAINT_STATE& s)
{
    if (s.barType == 2 && !s.checked)
        return s.selected || s.pressed ? JQWStateFrame::Highlight : JQWStateFrame::None;
    // A disabled button does not react to the mouse; it is framed only when checked or when its
    // selection value is 2 or 3.
    if (!s.enabled)
        return s.checked || s.selection == 2 || s.selection == 3 ? JQWStateFrame::Sunken : JQWStateFrame::None;
    if (s.checked)
        return s.selected || s.pressed ? JQWStateFrame::Sunken : JQWStateFrame::DitheredSunken;
    if (s.popupOpen || s.pressed == 2 || s.pressed == 3)
        return JQWStateFrame::Sunken;
    if (s.selected)
        return s.pressed ? JQWStateFrame::Sunken : JQWStateFrame::Raised;
    return s.pressed == 1 || s.pressed == 4 ? JQWStateFrame::Raised : JQWStateFrame::None;
}

void CJQWDefaultTheme::FillDitheredChecked(HDC dc, const CRect& rect) const
{
    // A checkerboard of the light colour and the face, aligned to the context's origin as a pattern
    // brush is, so neighbouring buttons line up.
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            SetPixel(dc, x, y, ((x + y) & 1) ? GetColor(kFace) : GetColor(kLight));
}

// Only Highlight and DitheredSunken cover the inside of the rectangle. Sunken and Raised draw just
// the edge, with light and shadow swapped, so the background must already be painted.
void CJQWDefaultTheme::DrawRectangle(HDC dc, const CRect& rect, const JQW_PAINT_STATE& state) const
{
    switch (GetStateFrame(state)) {
    case JQWStateFrame::None:
        break;
    case JQWStateFrame::Highlight: {
        HBRUSH brush = CreateSolidBrush(GetColor(kHighlight));
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        break;
    }
    case JQWStateFrame::DitheredSunken:
        FillDitheredChecked(dc, rect);
        Draw3dRectByIndex(dc, rect, kShadow, kLight);
        break;
    case JQWStateFrame::Sunken:
        Draw3dRectByIndex(dc, rect, kShadow, kLight);
        break;
    case JQWStateFrame::Raised:
        Draw3dRectByIndex(dc, rect, kLight, kShadow);
        break;
    }
}

// Space to reserve along the bar: width for positions 0 and 1, height for 2 and 3. The grip itself
// covers pixels 3 to 6, so it fits within both. Other positions reserve nothing.
CSize CJQWDefaultTheme::GetCommandBarGripperSize(int position)
{
    if (position == 0 || position == 1)
        return CSize(6, 0);
    if (position == 2 || position == 3)
        return CSize(0, 8);
    return CSize(0, 0);
}

CSize CJQWDefaultTheme::GetDialogBarGripperSize() const
{
    // The height is 22 up to a text height of 18 and grows with the text from there: 18 gives 22
    // and 20 gives 24, so there is no jump at the limit.
    return CSize(6, m_baseTextHeight >= 18 ? m_baseTextHeight + 4 : 22);
}

// Combo boxes keep their rectangle. On a popup bar the others lose a pixel at the left and right;
// on a toolbar they gain a pixel at both ends along the direction of the bar.
CRect CJQWDefaultTheme::AdjustExcludeRect(CRect rect, int controlType, bool onPopupBar, bool vertical,
    const CJQWCommandBar*) const
{
    if (controlType == JQW_CONTROL_COMBO)
        return rect;
    if (onPopupBar)
        rect.DeflateRect(1, 0);
    else if (vertical)
        rect.InflateRect(0, 1);
    else
        rect.InflateRect(1, 0);
    return rect;
}

// The CRect holds four margins, not an area, so 3, 3, 3, 3 means three pixels on every side. A bar
// that is not a popup keeps the base margins.
CRect CJQWDefaultTheme::GetCommandBarBorders(bool popupBar, CRect base)
{
    return popupBar ? CRect(3, 3, 3, 3) : base;
}

void CJQWDefaultTheme::RefreshMetrics()
{
    CJQWPaintManager::RefreshMetrics();
    // Done after the base refresh, so that the caption colours are read from the palette as it
    // stands afterwards.
    m_clrCaptionBack.SetStandardValue(GetColor(kActiveCaption));
    m_clrCaptionText.SetStandardValue(GetColor(kCaptionText));
}

CRect CJQWDefaultTheme::GetCommandBarBorders(CJQWCommandBar* bar) const
{
    // A bar of type 2 counts as a popup even if IsPopupBar says no; a null bar gets the base
    // margins.
    return GetCommandBarBorders(bar && (bar->IsPopupBar() || bar->GetType() == 2), CJQWPaintManager::GetCommandBarBorders(bar));
}

void CJQWDefaultTheme::FillCommandBar(CDC* dc, CJQWCommandBar* bar)
{
    CRect r;
    // Without a window there is no client area, so the clip box of the context is filled instead.
    if (bar && bar->GetSafeHwnd())
        bar->GetClientRect(&r);
    else
        dc->GetClipBox(&r);
    dc->FillSolidRect(&r, GetColor(kFace));
    const int position = bar ? bar->GetPosition() : 0;
    const HDC hdc = dc->GetSafeHdc();
    // Positions 4 and 5 get a window-like border of two nested edges, each one pixel wide. Other
    // bars get a single raised edge, or none if they are flat.
    if (position == 4 || position == 5) {
        Draw3dRectByIndex(hdc, r, kFace, kDarkShadow);
        r.DeflateRect(1, 1);
        Draw3dRectByIndex(hdc, r, kLight, kShadow);
    } else if (!IsFlatBar(bar)) {
        Draw3dRectByIndex(hdc, r, kLight, kShadow);
    }
}

CSize CJQWDefaultTheme::DrawCommandBarGripper(CDC* dc, CJQWCommandBar* bar, BOOL draw)
{
    // Dialog bars are sorted out first, since their grip has its own size and does not depend on
    // the position.
    if (bar && bar->IsKindOf(RUNTIME_CLASS(CJQWDialogBar)))
        return DrawDialogBarGripper(dc, bar, draw);
    // A null bar gets 7, which matches no case below, so the size returned is zero.
    const int position = bar ? bar->GetPosition() : 7;
    if (position == 4)
        return CJQWPaintManager::DrawCommandBarGripper(dc, bar, draw);
    if (draw && dc && bar && bar->GetSafeHwnd() && bar->HasGripper()) {
        CRect client;
        bar->GetClientRect(&client);
        if (position == 0 || position == 1)
            Draw3dRectByIndex(dc->GetSafeHdc(), CRect(3, 3, 6, client.bottom - 3), kLight, kShadow);
        else if (position == 2 || position == 3)
            Draw3dRectByIndex(dc->GetSafeHdc(), CRect(3, 3, client.right - 3, 6), kLight, kShadow);
    }
    // The size is returned whether or not anything was drawn, so measuring and painting agree.
    return GetCommandBarGripperSize(position);
}

CSize CJQWDefaultTheme::DrawCommandBarSeparator(CDC* dc, CJQWCommandBar* bar, CJQWControl* control, BOOL draw)
{
    const bool popup = bar && (bar->IsPopupBar() || bar->GetType() == 2);
    // Measuring returns the room a separator takes. Painting returns an empty size further down,
    // so a caller must not use that result for layout.
    if (!draw || !control || !dc)
        return GetSeparatorSize(popup);
    const CRect row = control->GetRowRect();
    const CRect c = control->GetRect();
    // A control that wraps starts a new row or column, so its separator runs between the rows or
    // columns instead of between two controls.
    const bool brk = control->GetWrap() != FALSE;
    const int position = bar ? bar->GetPosition() : 0;
    CRect line;
    // Each line is two pixels thick and lies in the gap before the control. On a horizontal bar a
    // control whose left edge is at 50 has its separator from 46 to 48.
    if (popup)
        line = brk ? CRect(c.left - 5, row.top + 3, c.left - 3, row.bottom - 3) : CRect(c.left + 11, c.top - 5, c.right - 11, c.top - 3);
    else if (position == 2 || position == 3)
        line = brk ? CRect(row.right + 2, row.top + 4, row.right + 4, row.bottom) : CRect(row.left, c.top - 4, row.right, c.top - 2);
    else
        line = brk ? CRect(row.left + 4, row.top - 4, row.right, row.top - 2) : CRect(c.left - 4, row.top, c.left - 2, row.bottom);
    // At two pixels thick the rectangle has no inside: the shadow and light edges touch and look
    // like an engraved groove.
    Draw3dRectByIndex(dc->GetSafeHdc(), line, kShadow, kLight);
    return CSize(0, 0);
}

CSize CJQWDefaultTheme::DrawSpecialControl(CDC* dc, int kind, CJQWControl* control, CJQWCommandBar* bar, BOOL draw,
    CSize size, BOOL hiddenControls)
{
    // For kinds 2 and 3 the lit or pressed cell is cleared to the face colour before the base
    // class draws over it.
    if (draw && control && (kind == 2 || kind == 3)
        && (control->GetPressed() || control->GetSelected() || (kind == 3 && control->IsPopupOpen()))) {
        const CRect r = control->GetRect();
        dc->FillSolidRect(&r, GetColor(kFace));
    }
    return CJQWPaintManager::DrawSpecialControl(dc, kind, control, bar, draw, size, hiddenControls);
}

// Paints the button as two parts with separate states, so that an open drop-down can look pressed
// in while the command part stays raised.
void CJQWDefaultTheme::DrawSplitButtonFrame(CDC* dc, CJQWControl* control, CRect rect)
{
    JQW_PAINT_STATE state = control->GetPaintState();
    const bool open = state.popupOpen;
    const HDC hdc = dc->GetSafeHdc();
    JQW_PAINT_STATE command = state;
    command.selected = state.selected || open;
    // With popupOpen left set, GetStateFrame would answer Sunken for the command part as well.
    // Cleared, and with selected forced on, an enabled unchecked command comes out Raised unless
    // it is pressed.
    command.popupOpen = false;
    command.barType = 1;
    JQW_PAINT_STATE arrow;
    arrow.selected = true;
    arrow.enabled = state.enabled;
    arrow.popupOpen = open;
    arrow.position = state.position;
    CRect commandRect = rect, arrowRect = rect;
    // A large button has its drop-down strip at the left for positions 2 and 3 and at the bottom
    // otherwise. Other styles take 12 pixels at the right: a button from 0 to 40 splits at 28,
    // with its arrow centred on 33.
    if (control->GetStyle() == JQW_STYLE_LARGE) {
        const int s = GetSplitDropDownWidth();
        if (state.position == 2 || state.position == 3) {
            commandRect.left += s;
            arrowRect.right = rect.left + s;
        } else {
            commandRect.bottom -= s;
            arrowRect.top = rect.bottom - s;
        }
    } else {
        commandRect.right -= 12;
        arrowRect.left = rect.right - 12;
    }
    DrawRectangle(hdc, commandRect, command);
    // The arrow state has selected set from the start, so without this test the arrow part would
    // be framed even at rest.
    if ((state.selected || state.pressed || open) && state.enabled)
        DrawRectangle(hdc, arrowRect, arrow);
    if (control->GetStyle() != JQW_STYLE_LARGE) {
        // An enabled value of 3 greys the arrow although the command part stays enabled.
        const bool enabled = state.enabled && control->GetEnabledValue() != 3;
        const int index = GetRectangleTextColor(state.selected, enabled, 1, 0);
        DrawDropDownGlyph(hdc, CPoint(rect.right - 7, rect.CenterPoint().y), false, GetColor(index));
    }
}

// Paints a menu row from back to front: the background of a rarely used item, the check and icon
// cells, the highlight, then the submenu arrow. The base class comes last and draws on top. With
// draw off, the base does the measuring alone.
CSize CJQWDefaultTheme::DrawControlPopupParent(CDC* dc, CJQWControl* control, BOOL draw)
{
    if (!draw)
        return CJQWPaintManager::DrawControlPopupParent(dc, control, draw);
    const HDC hdc = dc->GetSafeHdc();
    const CRect r = control->GetRect();
    const JQW_PAINT_STATE state = control->GetPaintState();
    const int type = control->GetType();
    // On a split item an enabled value of 4 greys the command part, while the row can still be
    // highlighted.
    const bool enabled = state.enabled && !(type == JQW_CONTROL_SPLIT_BUTTON_POPUP && control->GetEnabledValue() == 4);
    CJQWCommandBar* bar = control->GetParent();
    const JQW_PAINT_BAR paintBar = bar ? bar->GetPaintBar() : JQW_PAINT_BAR();
    const int w = std::max<int>(GetControlIconSize(paintBar, control->GetPaintControl()).cx + 4, m_baseTextHeight);
    CRect cell(r.left, r.top, r.left + w, r.bottom);
    // A 20 by 20 box centred in the first column. It is fixed here, before cell may move to the
    // second column, so the check mark stays in the first.
    const CRect glyph(r.left + w / 2 - 10, r.CenterPoint().y - 10, r.left + w / 2 + 10, r.CenterPoint().y + 10);
    // Moved to the right past each framed cell below, so that the highlight does not paint over
    // the check mark or the icon.
    int highlightStart = r.left;

    if (control->IsRarelyUsed())
        dc->FillSolidRect(&r, GetColor(kLightFace));
    dc->SetTextColor(GetControlTextColor(control));
    JQW_PAINT_STATE cellState;
    cellState.selected = state.selected;
    cellState.enabled = enabled;
    cellState.checked = state.checked;
    // Type 1 gives the cells button frames, raised or sunken; type 2 would fill them with the
    // highlight colour.
    cellState.barType = 1;
    cellState.position = 5;
    const bool image = control->GetStyle() != JQW_STYLE_CAPTION && control->GetImage(GetControlIconSize(paintBar, control->GetPaintControl()).cx);
    if (state.checked) {
        DrawRectangle(hdc, cell, cellState);
        highlightStart = cell.right + 1;
    }
    // A double gripper keeps the check mark in the first column and shows the icon in the second.
    const bool twoColumns = paintBar.doubleGripper;
    // The second column starts one pixel after the first. With w at 20 and the row at 0 it covers
    // 21 to 41, and the highlight then starts at 42.
    if (twoColumns)
        cell.OffsetRect(w + 1, 0);
    if (image) {
        JQW_PAINT_STATE raised = cellState;
        // With two columns the check is already shown in the first, so the icon's cell is framed
        // as if unchecked.
        raised.checked = state.checked && !twoColumns;
        DrawRectangle(hdc, cell, raised);
        const CSize icon = GetControlIconSize(paintBar, control->GetPaintControl());
        // Never drawn pressed in a menu; a split item whose command half is off shows it disabled.
        JQW_PAINT_STATE iconState = state;
        iconState.pressed = 0;
        iconState.enabled = enabled;
        // An item whose submenu is open shows its picture as under the mouse, as the flat looks do.
        iconState.popupOpen = false;
        DrawImage(dc, CPoint(cell.left + (cell.Width() - icon.cx) / 2, cell.top + (cell.Height() - icon.cy) / 2), icon, control,
            iconState);
        highlightStart = cell.right + 1;
    }
    // The mark needs a place of its own: either the separate column or a cell without an icon.
    // With an icon in a single column, the frame round the icon is what shows the check.
    if (state.checked && (twoColumns || !image)) {
        const COLORREF color = GetColor(enabled ? m_popupTextColorIndex : kGrayText);
        if (type == JQW_CONTROL_RADIO)
            DrawMenuRadioDot(hdc, glyph, color);
        else
            DrawMenuCheckMark(hdc, glyph, color);
    }
    dc->SetBkMode(TRANSPARENT);
    JQW_PAINT_STATE row;
    row.selected = state.selected;
    row.enabled = true;
    row.barType = 2;
    row.position = 5;
    // A split item whose submenu is open under the mouse: its arrow part pressed in, the rest lit.
    const bool openSplit = type == JQW_CONTROL_SPLIT_BUTTON_POPUP && state.popupOpen && enabled && state.selected;
    // Only the last 20 pixels are sunken, and the highlight stops where they begin, so the
    // dividing line is not needed in this case.
    if (openSplit) {
        Draw3dRectByIndex(hdc, CRect(r.right - 20, r.top, r.right, r.bottom), kShadow, kLight);
        DrawRectangle(hdc, CRect(highlightStart, r.top, r.right - 20, r.bottom), row);
    } else if (state.selected) {
        DrawRectangle(hdc, CRect(highlightStart, r.top, r.right, r.bottom), row);
    }
    // The range test relies on the popup types having neighbouring values, with the split popup as
    // the last.
    if (type >= JQW_CONTROL_POPUP && type <= JQW_CONTROL_SPLIT_BUTTON_POPUP) {
        const int x = r.right - 11, m = r.CenterPoint().y;
        if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP && !openSplit) {
            const COLORREF line = !enabled   ? GetControlTextColor(control)
                : state.selected             ? GetColor(kShadow)
                                             : GetColor(m_popupTextColorIndex);
            DrawVerticalLine(hdc, r.right - 20, r.top + 1, r.bottom - 1, line);
        }
        // In an open split item the arrow stands on the plain menu background, not on the
        // highlight, so it takes the normal text colour.
        const COLORREF arrow = openSplit ? GetColor(m_popupTextColorIndex) : GetControlTextColor(control);
        DrawTriangle(hdc, CPoint(x, m - 3), CPoint(x + 3, m), CPoint(x, m + 3), arrow);
    }
    // Set once more right before the base draws, so that nothing painted in between can leave
    // another text colour behind.
    dc->SetTextColor(GetControlTextColor(control));
    return CJQWPaintManager::DrawControlPopupParent(dc, control, draw);
}

// Chooses one picture variant by the first matching state: disabled, third state, open popup,
// checked, then the mouse states. A control without an image draws nothing. The point is the top
// left of the icon at rest; pressed and shadowed pictures are shifted from it.
void CJQWDefaultTheme::DrawImage(CDC* dc, CPoint point, CSize size, CJQWControl* control, const JQW_PAINT_STATE& state)
{
    CJQWImageManagerIcon* icon = control->GetImage(size.cx);
    if (!icon)
        return;
    const HDC hdc = dc->GetSafeHdc();
    const JQW_ICONS_INFO* options = GetIconsInfo();
    auto& normal = const_cast<CJQWIconImageHandle&>(icon->GetNormalImage());
    // The office-style picture is built on first need and only if the icon has no disabled image
    // yet, so later paints reuse it.
    auto drawDisabledImage = [&] {
        if (options->bOfficeStyleDisabledIcons && !icon->HasDisabledImage())
            icon->BuildDerivedIcon(m_grcFace.clrLight, m_grcFace.clrDark);
        icon->Draw(hdc, point.x, point.y, icon->GetDisabledImage(), size.cx);
    };
    auto drawHot = [&] {
        // The picture moves up and left by one while its shadow moves down and right: for a point
        // of 10, 10 the shadow is at 11, 11 and the icon at 9, 9. The shadow goes first so that
        // the icon covers it.
        if (options->bIconsWithShadow && !icon->GetShadowImage().IsEmpty()) {
            icon->Draw(hdc, point.x + 1, point.y + 1, icon->GetShadowImage(), size.cx);
            icon->Draw(hdc, point.x - 1, point.y - 1, icon->GetHotImage(), size.cx);
        } else {
            icon->Draw(hdc, point.x, point.y, icon->GetHotImage(), size.cx);
        }
    };
    if (!state.enabled) {
        if (options->bUseDisabledIcons || icon->IsAlphaIcon()) {
            drawDisabledImage();
        } else {
            // A light silhouette one pixel down and right, then the shadow-coloured one on top,
            // gives an engraved look. In the reverse order the light copy would cover the dark
            // one.
            icon->DrawMonochrome(hdc, CPoint(point.x + 1, point.y + 1), normal, size, GetColor(kLight));
            icon->DrawMonochrome(hdc, point, normal, size, GetColor(kShadow));
        }
        return;
    }
    // Tested ahead of the plain checked case, which would otherwise take it. While pressed, the
    // third state falls through to the ordinary checked picture.
    if (state.checked == 2 && !state.pressed) {
        // The third state: the checked picture as a grey silhouette.
        if (icon->IsAlphaIcon())
            drawDisabledImage();
        else
            icon->DrawMonochrome(hdc, point, icon->GetCheckedImage(), size, GetColor(kShadow));
    } else if (state.popupOpen && !state.checked) {
        // An open popup keeps its normal picture in place, without the hot or pressed variant.
        icon->Draw(hdc, point.x, point.y, normal, size.cx);
    } else if (state.checked) {
        icon->Draw(hdc, point.x, point.y, icon->GetCheckedImage(), size.cx);
    } else if (state.selected && state.pressed) {
        // The shift by one pixel makes the picture follow the sunken frame.
        icon->Draw(hdc, point.x + 1, point.y + 1, icon->GetPressedImage(), size.cx);
    } else if (state.selected || state.pressed == 1) {
        drawHot();
    } else if (!state.pressed) {
        icon->Draw(hdc, point.x, point.y, options->bUseFadedIcons ? icon->GetFadedImage() : normal, size.cx);
    } else if (state.pressed == 2 || state.pressed == 3) {
        icon->Draw(hdc, point.x + 1, point.y + 1, icon->GetPressedImage(), size.cx);
    }
}

CSize CJQWDefaultTheme::DrawTearOffGripper(CDC* dc, CRect rect, BOOL hot, BOOL draw)
{
    if (draw && dc) {
        // The bottom row of pixels stays unpainted, which sets the strip apart from what follows
        // below.
        const CRect strip(rect.left, rect.top, rect.right, rect.bottom - 1);
        dc->FillSolidRect(&strip, GetColor(hot ? kActiveCaption : kInactiveCaption));
    }
    return GetTearOffGripperSize();
}

CSize CJQWDefaultTheme::DrawDialogBarGripper(CDC* dc, CJQWCommandBar*, BOOL draw)
{
    const CSize size = GetDialogBarGripperSize();
    if (draw && dc)
        Draw3dRectByIndex(dc->GetSafeHdc(), CRect(3, 3, 6, size.cy), kLight, kShadow);
    return size;
}

// Paints label, field, text, button and frame in that order, so the frame closes over the edges of
// what lies inside. A control from 100 to 220 with a label of 40 and a button of 15 has its field
// at 140 to 220, its button from 205 and its text between 143 and 206.
CSize CJQWDefaultTheme::DrawControlComboBox(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    if (!draw || !dc || !control)
        return CJQWPaintManager::DrawControlComboBox(dc, control, field, draw);
    DrawEditOrComboLabel(dc, control, field.labelWidth);
    const CRect r = control->GetRect();
    const CRect f(r.left + field.labelWidth, r.top, r.right, r.bottom);
    const CRect b(r.right - field.dropDownWidth, r.top, r.right, r.bottom);
    const BOOL enabled = control->GetEnabled();
    const int selected = control->GetSelected();
    // A disabled field is not filled, so the bar's background shows through it.
    if (enabled) {
        CRect inside = f;
        inside.DeflateRect(1, 1);
        dc->FillSolidRect(&inside, GetColor(5));
    }
    // The callback is optional. The font is selected around it and put back afterwards.
    if (field.drawText) {
        CFont* old = dc->SelectObject(GetIconFont());
        field.drawText(dc, CRect(f.left + 3, f.top + 1, b.left + 1, f.bottom - 1));
        dc->SelectObject(old);
    }
    DrawComboDropButton(dc, b, enabled, selected != 0, field.droppedDown);
    DrawEditFrame(dc, f, enabled, selected);
    return CSize(0, 0);
}

CSize CJQWDefaultTheme::DrawControlEdit(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    // Measuring, or a missing context or control, is left to the base class.
    if (!draw || !dc || !control)
        return CJQWPaintManager::DrawControlEdit(dc, control, field, draw);
    DrawEditOrComboLabel(dc, control, field.labelWidth);
    const CRect r = control->GetRect();
    const CRect e(r.left + field.labelWidth, r.top, r.right, r.bottom);
    const BOOL enabled = control->GetEnabled();
    const int selected = control->GetSelected();
    if (enabled) {
        CRect inside = e;
        inside.DeflateRect(1, 1);
        dc->FillSolidRect(&inside, GetColor(5));
    }
    // Spin buttons take 17 pixels from the right end of the text; without them one pixel is left
    // for the frame.
    if (field.drawText)
        field.drawText(dc, CRect(e.left + 3, e.top + 1, e.right - (field.spin ? 17 : 1), e.bottom - 1));
    DrawEditFrame(dc, e, enabled, selected);
    if (field.spin)
        DrawEditSpinButtons(dc, field.spinRect, enabled, selected, control->GetPressed());
    return CSize(0, 0);
}

// Selected adds a sunken edge on the outermost pixel; the flat face-coloured frame one pixel
// further in is drawn either way. A disabled field has only the inner frame, darker when selected
// is 2 or 3.
void CJQWDefaultTheme::DrawEditFrame(CDC* dc, CRect rect, BOOL enabled, int selected)
{
    const HDC hdc = dc->GetSafeHdc();
    if (enabled) {
        if (selected)
            Draw3dRectByIndex(hdc, rect, kShadow, kLight);
        rect.DeflateRect(1, 1);
        Draw3dRectByIndex(hdc, rect, kFace, kFace);
    } else {
        rect.DeflateRect(1, 1);
        const int index = selected == 2 || selected == 3 ? kShadow : kLight;
        Draw3dRectByIndex(hdc, rect, index, index);
    }
}

void CJQWDefaultTheme::DrawComboDropButton(CDC* dc, CRect rect, BOOL enabled, BOOL selected, BOOL droppedDown)
{
    const HDC hdc = dc->GetSafeHdc();
    // Inset to stay clear of the field's frame: a button of 205 to 220 by 0 to 20 becomes 206 to
    // 218 by 2 to 18.
    CRect r(rect.left + 1, rect.top + 2, rect.right - 2, rect.bottom - 2);
    CRect arrow = r;
    if (enabled) {
        dc->FillSolidRect(&r, GetColor(kFace));
        if (droppedDown) {
            // Paints the column just left of the button in the face colour, which separates its
            // edge from the field.
            DrawVerticalLine(hdc, r.left - 1, r.top, r.bottom, GetColor(kFace));
            Draw3dRectByIndex(hdc, r, kShadow, kLight);
            // The arrow moves by one pixel with the pressed button.
            arrow.OffsetRect(1, 1);
        } else if (selected) {
            DrawVerticalLine(hdc, r.left - 1, r.top, r.bottom, GetColor(kFace));
            Draw3dRectByIndex(hdc, r, kLight, kShadow);
        } else {
            // Light on both edges gives a flat button at rest, without the depth of the raised
            // one.
            Draw3dRectByIndex(hdc, r, kLight, kLight);
        }
    }
    DrawDownTriangle(hdc, arrow, GetColor(kButtonText));
}

void CJQWDefaultTheme::DrawEditSpinButtons(CDC* dc, CRect spin, BOOL enabled, BOOL selected, int pressed)
{
    const HDC hdc = dc->GetSafeHdc();
    constexpr int kWindow = 5;
    // Both halves meet at m. A height of 0 to 21 puts m at 10, so the upper button covers 1 to 10
    // and the lower one 10 to 20.
    const int m = spin.CenterPoint().y;
    const CRect upper(spin.left + 1, spin.top + 1, spin.right - 1, m);
    const CRect lower(spin.left + 1, m, spin.right - 1, spin.bottom - 1);
    if (enabled && selected) {
        dc->FillSolidRect(&spin, GetColor(kFace));
        // A pressed value of 3 sinks the upper button and 4 the lower one; the other half stays
        // raised. Any other value leaves both raised.
        if (pressed == 3) {
            Draw3dRectByIndex(hdc, upper, kShadow, kWindow);
            Draw3dRectByIndex(hdc, lower, kWindow, kShadow);
        } else if (pressed == 4) {
            Draw3dRectByIndex(hdc, upper, kWindow, kShadow);
            Draw3dRectByIndex(hdc, lower, kShadow, kWindow);
        } else {
            Draw3dRectByIndex(hdc, upper, kWindow, kShadow);
            Draw3dRectByIndex(hdc, lower, kWindow, kShadow);
        }
    } else if (enabled) {
        CRect inner = spin;
        inner.DeflateRect(1, 1);
        dc->FillSolidRect(&inner, GetColor(kFace));
        Draw3dRectByIndex(hdc, inner, kWindow, kWindow);
    }
    const COLORREF color = GetColor(enabled ? kButtonText : kGrayText);
    const int cx = spin.CenterPoint().x;
    // Each arrow is centred in its own half: with the halves above, cu is 5 and cl is 15, so the
    // tips lie at 4 and 16, pointing away from each other.
    const int cu = (upper.top + upper.bottom) / 2, cl = (lower.top + lower.bottom) / 2;
    DrawTriangle(hdc, CPoint(cx, cu - 1), CPoint(cx - 2, cu + 1), CPoint(cx + 2, cu + 1), color);
    DrawTriangle(hdc, CPoint(cx, cl + 1), CPoint(cx - 2, cl - 1), CPoint(cx + 2, cl - 1), color);
}

} // namespace JQWPaintThemes
