/*
 * Paints bars, popups, buttons, fields and marks in flat colours picked by number from the theme's
 * table. A control's paint state goes through GetStateColors for a fill and a border index and
 * through GetStateTextColor for a text index; GetColor turns these into colours just before
 * drawing, and FillWithBorder reads -1 as no fill or no border. Many methods serve layout as well
 * as painting, and with `draw` false they answer with the room they need. RefreshMetrics sets the
 * face gradient from which DrawImage derives disabled icons, so it belongs before painting.
 */
#include "toolkit/commandbars/themes/OfficeTheme.h"

#include "platform/framework/DC.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/DialogBar.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>

namespace JQWPaintThemes {

namespace {
bool IsPopup(const CJQWCommandBar* bar)
{
    // Type 2 counts as well as the popup position, so a menu is still treated as one while it
    // floats like a bar. A null bar is not a popup, and callers rely on that to use `bar` after a
    // true answer.
    return bar && (bar->IsPopupBar() || bar->GetType() == 2);
}

CRect BarRect(CDC* dc, CJQWCommandBar* bar)
{
    CRect r;
    // Without a bar window there is no client area to ask for, so the clip box stands in and
    // painting fills whatever can be seen.
    if (bar && bar->GetSafeHwnd())
        bar->GetClientRect(&r);
    else
        dc->GetClipBox(&r);
    return r;
}
} // namespace

CJQWOfficeTheme::CJQWOfficeTheme()
{
    m_themeCode = 1;
    // DrawImage reads these switches each time it draws: faded icons at rest, the icon's disabled
    // picture rather than a monochrome one, and a shadow under a hot icon.
    JQW_ICONS_INFO* icons = GetIconsInfo();
    icons->bUseFadedIcons = TRUE;
    icons->bUseDisabledIcons = TRUE;
    icons->bIconsWithShadow = TRUE;
    icons->bOfficeStyleDisabledIcons = TRUE;
    m_embossedDisabledText = false;
    m_flatMenuBar = true;
    m_dwShadowOptions = 3;
    // Popup separators start this far past the icon column, and a popup without a gripper shifts
    // its icon cell by half of it, 4 pixels.
    m_popupTextIndent = 8;
}

JQW_STATE_COLORS CJQWOfficeTheme::GetStateColors(const JQW_PAINT_STATE& s, int checked)
{
    // Only a keyboard selection shows on a disabled control.
    const int selected = !s.selected ? 0 : s.selection == 2 || s.selection == 3 ? s.selection : 1;
    // `selected` is now 0 for none, 2 or 3 for the two keyboard kinds and 1 for any other
    // selection, which is how the overload below tells them apart.
    return GetStateColors(selected, s.pressed, s.enabled, checked, s.popupOpen, s.position);
}

// Returns table indexes for fill and border, not colours. The tests run from the strongest state
// to the weakest, so their order is part of the result: an open popup hides every other enabled
// state, and a checked control looks different once it is hovered.
JQW_STATE_COLORS CJQWOfficeTheme::GetStateColors(int selected, int pressed, bool enabled, int checked, bool popupOpen,
    int position)
{
    // Values 2 and 3 press the control without needing a selection, while 1 and 4 give the full
    // pressed look only when the control is selected too.
    const bool keyPressed = pressed == 2 || pressed == 3;
    const bool mousePressed = pressed == 1 || pressed == 4;
    if (enabled) {
        if (popupOpen)
            return { 30, 43 };
        // The mixed check value 2 has its own fill only at rest; hovered or pressed, it falls
        // through to the same colours as an ordinary check.
        if (!selected && pressed == 0 && checked == 2)
            return { 51, 37 };
        if (!selected && pressed == 0 && checked != 0)
            return { 36, 37 };
        // Hovering over a checked button gives the pressed look: selected 1, pressed 0 and checked
        // 1 return 33 and 50, whereas the same button unchecked gets 31 and 32 from the next test.
        if ((selected && pressed == 0 && checked != 0) || keyPressed || (selected && mousePressed))
            return { 33, 50 };
        if ((selected && pressed == 0) || (!selected && mousePressed))
            return { 31, 32 };
        return {};
    }
    if (selected == 2 || selected == 3)
        return { position == 5 ? 41 : checked ? 33 : 31, 32 };
    if (checked != 0)
        return { position == 5 ? -1 : 36, 58 };
    return {};
}

int CJQWOfficeTheme::GetStateTextColor(const JQW_PAINT_STATE& s, int checked)
{
    const bool keyPressed = s.pressed == 2 || s.pressed == 3;
    const bool mousePressed = s.pressed == 1 || s.pressed == 4;
    // Menu rows are settled first and look at enabled and selected alone. A row that is checked or
    // has its submenu open therefore keeps the plain or the selected text colour.
    if (s.barType == 2)
        return !s.enabled ? 35 : s.selected ? 45 : 44;
    if (!s.enabled)
        return 60;
    if (s.popupOpen)
        return 46;
    if (checked && !s.selected && s.pressed == 0)
        return 45;
    // Follows the pressed fill in GetStateColors, so that text changes together with its
    // background: a selected and checked button gets 47, a selected one that is not checked gets
    // 45.
    if (keyPressed || (s.selected && (mousePressed || checked)))
        return 47;
    if (s.selected || mousePressed)
        return 45;
    return s.position == 5 ? 44 : 46;
}

int CJQWOfficeTheme::GetRectangleTextColor(bool selected, bool enabled, int barType, int position) const
{
    // Only these four values come from the caller and the rest keep their defaults, so pressed,
    // checked and open looks are not chosen through this overload.
    JQW_PAINT_STATE s;
    s.selected = selected;
    s.enabled = enabled;
    s.barType = barType;
    s.position = position;
    return GetStateTextColor(s, 0);
}

COLORREF CJQWOfficeTheme::GetDropDownGlyphColor(const JQW_PAINT_STATE& state) const
{
    JQW_PAINT_STATE s;
    s.selected = state.selected;
    s.enabled = state.enabled;
    s.popupOpen = state.popupOpen;
    // A fixed barType of 1 and position 0 keep the glyph out of the menu-row and popup branches.
    // It is 46 at rest or while open, 45 when selected and 60 when disabled; the pressed state is
    // left out, so pressing does not recolour it.
    s.barType = 1;
    s.position = 0;
    return GetColor(GetStateTextColor(s, 0));
}

COLORREF CJQWOfficeTheme::GetControlTextColor(CJQWControl* control)
{
    const JQW_PAINT_STATE s = GetControlTextState(control);
    return GetColor(GetStateTextColor(s, s.checked));
}

// An index of -1 switches off that part, and -1 for both draws nothing. The border is one pixel
// wide and lies inside `rect`, over the edge of the fill.
void CJQWOfficeTheme::FillWithBorder(HDC dc, const CRect& rect, int fill, int border) const
{
    if (rect.IsRectEmpty())
        return;
    if (fill != -1) {
        HBRUSH brush = CreateSolidBrush(GetColor(fill));
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
    // With equal indexes the fill has already given the edge its colour, so a second pass would
    // change nothing.
    if (border != fill && border != -1)
        Draw3dRectByIndex(dc, rect, border, border);
}

void CJQWOfficeTheme::DrawRectangle(HDC dc, const CRect& rect, const JQW_PAINT_STATE& state) const
{
    const JQW_STATE_COLORS colors = GetStateColors(state, state.checked);
    FillWithBorder(dc, rect, colors.fill, colors.border);
}

void CJQWOfficeTheme::FillCommandBar(CDC* dc, CJQWCommandBar* bar)
{
    const CRect r = BarRect(dc, bar);
    const HDC hdc = dc->GetSafeHdc();
    const int position = bar ? bar->GetPosition() : 0;
    const bool flat = IsFlatBar(bar);
    // A floating bar gets two nested one-pixel frames in colour 61, at pixels 0 and 1. The dots
    // set at pixel 2 in each corner then make the inner corners look rounded.
    if (position == 4) {
        const int fill = IsPopup(bar) ? 41 : flat ? 15 : 30;
        Draw3dRectByIndex(hdc, r, 61, 61);
        CRect inner = r;
        inner.DeflateRect(1, 1);
        FillWithBorder(hdc, inner, fill, 61);
        for (CPoint p : { CPoint(2, 2), CPoint(r.right - 3, 2), CPoint(2, r.bottom - 3), CPoint(r.right - 3, r.bottom - 3) })
            SetPixel(hdc, p.x, p.y, GetColor(61));
    } else if (position == 5 || IsPopup(bar)) {
        FillWithBorder(hdc, r, 41, 43);
        // Comes after the border, because it paints over the stretch of it that touches the
        // opening control.
        DrawPopupJoint(dc, bar, GetColor(30));
    } else if (flat) {
        dc->FillSolidRect(&r, GetColor(15));
    } else {
        FillWithBorder(hdc, r, 30, 15);
        // The frame takes pixel 0, so (1, 1) is the first pixel inside it. Colouring the four
        // inner corners like the frame softens them.
        for (CPoint p : { CPoint(1, 1), CPoint(r.right - 2, 1), CPoint(1, r.bottom - 2), CPoint(r.right - 2, r.bottom - 2) })
            SetPixel(hdc, p.x, p.y, GetColor(15));
    }
}

void CJQWOfficeTheme::DrawPopupBarGripper(CDC* dc, CRect rect, bool rarelyUsed)
{
    dc->FillSolidRect(&rect, GetColor(rarelyUsed ? 42 : 30));
}

CSize CJQWOfficeTheme::DrawCommandBarGripper(CDC* dc, CJQWCommandBar* bar, BOOL draw)
{
    // Dialog bars have a gripper of their own with a different size, so they are sent away before
    // the position is looked at.
    if (bar && bar->IsKindOf(RUNTIME_CLASS(CJQWDialogBar)))
        return DrawDialogBarGripper(dc, bar, draw);
    // A null bar gets position 7, which matches none of the branches below and ends in a zero
    // size.
    const int position = bar ? bar->GetPosition() : 7;
    if (IsPopup(bar) && position == 5) {
        if (dc && bar) {
            const CRect client = BarRect(dc, bar);
            const CRect borders = bar->GetBorders();
            const int width = GetPopupBarGripperWidth(bar->GetPaintBar());
            // The column starts one pixel left of the border's inside and runs the full height
            // between the borders. It is background behind the items, so the zero size returned
            // below reserves no room for it.
            DrawPopupBarGripper(dc, CRect(borders.left - 1, borders.top, borders.left - 1 + width, client.bottom - borders.bottom),
                false);
        }
        return CSize(0, 0);
    }
    if (position == 4) {
        const CSize caption = CJQWPaintManager::DrawCommandBarGripper(dc, bar, draw);
        // A menu floating as a bar keeps its icon column, below the caption.
        if (draw && dc && bar && IsPopup(bar) && bar->HasGripper()) {
            const CRect client = BarRect(dc, bar);
            const CRect borders = bar->GetBorders();
            const int width = GetPopupBarGripperWidth(bar->GetPaintBar());
            DrawPopupBarGripper(dc, CRect(borders.left - 1, borders.top + caption.cy + 1, borders.left - 1 + width,
                client.bottom - borders.bottom), false);
        }
        return caption;
    }
    // Positions 0 to 3 are the docked ones handled below; anything else still here has no gripper.
    if (position > 3)
        return CSize(0, 0);
    const bool horizontal = position == 0 || position == 1;
    if (draw && dc && bar && bar->GetSafeHwnd() && bar->HasGripper()) {
        const CRect client = BarRect(dc, bar);
        const COLORREF color = GetColor(38);
        // Short lines two pixels apart, with five pixels free at both ends. On a bar 26 high they
        // fall on y 5, 7 and so on up to 19. A bar of ten pixels or less gets none.
        if (horizontal)
            for (int y = 5; y < client.Height() - 5; y += 2)
                DrawHorizontalLine(dc->GetSafeHdc(), 3, y, 7, color);
        else
            for (int x = 5; x < client.Width() - 5; x += 2)
                DrawVerticalLine(dc->GetSafeHdc(), x, 3, 7, color);
    }
    return horizontal ? CSize(6, 0) : CSize(0, 8);
}

CSize CJQWOfficeTheme::DrawDialogBarGripper(CDC* dc, CJQWCommandBar*, BOOL draw)
{
    // The height follows the font with a minimum that joins on smoothly: a text height of 13 gives
    // 22, 18 gives 22 and 20 gives 24.
    const CSize size(6, m_baseTextHeight >= 18 ? m_baseTextHeight + 4 : 22);
    if (draw && dc)
        for (int y = 6; y < size.cy - 2; y += 2)
            DrawHorizontalLine(dc->GetSafeHdc(), 3, y, 7, GetColor(38));
    return size;
}

CSize CJQWOfficeTheme::DrawCommandBarSeparator(CDC* dc, CJQWCommandBar* bar, CJQWControl* control, BOOL draw)
{
    const bool popup = IsPopup(bar);
    // When measuring, this is the gap to leave before the control. The drawing branches place
    // their line inside that gap, so these sizes and the offsets below have to change together.
    if (!draw || !control || !dc)
        return popup ? CSize(3, 3) : CSize(6, 6);
    const HDC hdc = dc->GetSafeHdc();
    const CRect row = control->GetRowRect();
    const CRect c = control->GetRect();
    // A control that wraps starts a new row, so its separator lies between rows and runs across
    // the direction used between neighbours.
    const bool brk = control->GetWrap() != FALSE;
    const int position = bar ? bar->GetPosition() : 0;
    const COLORREF color = GetColor(39);
    if (popup) {
        if (brk)
            DrawVerticalLine(hdc, c.left - 2, row.top - 1, row.bottom + 1, color);
        else
            DrawHorizontalLine(hdc, c.left + GetPopupBarGripperWidth(bar->GetPaintBar()) + m_popupTextIndent - 1, c.top - 2,
                c.right + 1, color);
    } else if (position == 2 || position == 3) {
        if (brk)
            DrawVerticalLine(hdc, row.right + 2, row.top + 4, row.bottom, color);
        else
            DrawHorizontalLine(hdc, row.left, c.top - 4, row.right, color);
    } else if (brk) {
        DrawHorizontalLine(hdc, row.left, row.top - 4, row.right, color);
    } else {
        DrawVerticalLine(hdc, c.left - 4, row.top, row.bottom, color);
    }
    return CSize(0, 0);
}

CSize CJQWOfficeTheme::DrawTearOffGripper(CDC* dc, CRect rect, BOOL hot, BOOL draw)
{
    if (!draw || !dc)
        return CSize(0, 9);
    const HDC hdc = dc->GetSafeHdc();
    // Positions come from the top left of the popup, starting at 1: only the right edge and the
    // height of `rect` are used.
    CRect r(1, 1, rect.right + 1, rect.bottom - rect.top + 1);
    dc->FillSolidRect(&r, GetColor(41));
    r.DeflateRect(1, 1);
    const int c = (r.left + r.right) / 2;
    const int d = (r.right - r.left) / 2;
    // Half the length of the grip lines: at most 16, and otherwise ten pixels short of each side.
    // With `rect.right` at 100 the centre is 51 and the lines run from 35 to 67; at 40 they run
    // from 12 to 30. A half width of ten or less leaves no line.
    const int k = d > 26 ? 16 : d - 10;
    const bool lines = c - k < c + k;
    if (hot) {
        FillWithBorder(hdc, r, 31, 32);
        if (lines)
            for (int y : { 4, 6 })
                DrawHorizontalLine(hdc, c - k, y, c + k, GetColor(45));
    } else {
        dc->FillSolidRect(&r, GetColor(30));
        if (lines)
            for (int y : { 3, 5, 7 })
                DrawHorizontalLine(hdc, c - k, y, c + k, GetColor(38));
    }
    return CSize(0, 9);
}

// Paints one popup row in layers, each over the last: icon column, row highlight, check frame,
// icon, check mark, split part, arrow. The base class finishes the row with the text colour and
// background mode set here.
CSize CJQWOfficeTheme::DrawControlPopupParent(CDC* dc, CJQWControl* control, BOOL draw)
{
    if (!draw)
        return CJQWPaintManager::DrawControlPopupParent(dc, control, draw);
    const HDC hdc = dc->GetSafeHdc();
    const CRect r = control->GetRect();
    const int type = control->GetType();
    JQW_PAINT_STATE state = control->GetPaintState();
    // Enabled value 4 means the command half of a split item is off, so the row is drawn disabled
    // although its submenu can still open.
    if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP && control->GetEnabledValue() == 4)
        state.enabled = false;
    CJQWCommandBar* bar = control->GetParent();
    const JQW_PAINT_BAR paintBar = bar ? bar->GetPaintBar() : JQW_PAINT_BAR();
    const CSize icon = GetControlIconSize(paintBar, control->GetPaintControl());
    // The column is wide enough for the icon or for a square as high as the text, plus four
    // pixels. Text 13 high with 16-pixel icons gives 20, and a double gripper makes the whole
    // column 40.
    const int w = std::max<int>(m_baseTextHeight + 4, icon.cx + 4);
    // A double gripper holds the check marks in its first column and the icons in its second.
    const bool twoColumns = paintBar.doubleGripper;
    const int column = type == JQW_CONTROL_LABEL && !m_indentLabels ? 0 : twoColumns ? 2 * w : w;
    const bool gripper = bar && bar->HasGripper();

    // The darker column is painted only for items that start inside the icon column; in a popup
    // with several columns, the items further right do not touch it.
    if (control->IsRarelyUsed() && r.left <= column)
        DrawPopupBarGripper(dc, CRect(r.left - 1, r.top, r.left + column, r.bottom), true);
    if (type == JQW_CONTROL_LABEL) {
        FillPopupLabelBackground(dc, CRect(gripper && r.left <= column ? r.left + column + 1 : r.left, r.top, r.right, r.bottom));
    } else {
        // Pressed, checked and open are left out on purpose of the row's fill: the highlight
        // depends on selection and enabling, and the check gets its own frame further down.
        JQW_PAINT_STATE row;
        row.selected = state.selected;
        row.selection = state.selection;
        row.enabled = state.enabled;
        row.barType = 2;
        row.position = 5;
        DrawRectangle(hdc, r, row);
    }
    CRect cell(r.left, r.top, r.left + w, r.bottom);
    // Without a gripper there is no column to fill, so the cell moves in by half the text indent.
    if (!gripper)
        cell.OffsetRect(m_popupTextIndent / 2, 0);
    const CPoint centre = cell.CenterPoint();
    // A square four pixels larger than the icon, centred in the first column: 20 by 20 for a
    // 16-pixel icon. It is computed before `cell` moves, so check marks stay in the first column
    // when the icons go to the second.
    const CRect square(centre.x - (icon.cx + 4) / 2, centre.y - (icon.cy + 4) / 2, centre.x - (icon.cx + 4) / 2 + icon.cx + 4,
        centre.y - (icon.cy + 4) / 2 + icon.cy + 4);
    if (state.checked) {
        JQW_PAINT_STATE checked;
        checked.selected = state.selected;
        checked.enabled = state.enabled;
        checked.checked = state.checked;
        checked.barType = 2;
        checked.position = 5;
        DrawRectangle(hdc, square, checked);
    }
    if (twoColumns)
        cell.OffsetRect(w, 0);
    CJQWImageManagerIcon* picture = control->GetStyle() != JQW_STYLE_CAPTION ? control->GetImage(icon.cx) : nullptr;
    const bool image = picture != nullptr;
    if (image) {
        // The icon should look hovered and not pressed while the submenu is open. DrawImage would
        // otherwise choose the normal or the pressed picture.
        JQW_PAINT_STATE iconState = state;
        iconState.pressed = 0;
        iconState.popupOpen = false;
        // Drawn at the column's icon width, so its height follows the picture's proportions.
        const CSize drawn(icon.cx, picture->GetWidth() > 0 ? picture->GetHeight() * icon.cx / picture->GetWidth() : icon.cy);
        // Centres the picture at its scaled size. One of 32 by 24 drawn 16 wide becomes 12 high
        // and is placed in the middle of the row.
        DrawImage(dc, CPoint(cell.left + (cell.Width() - drawn.cx) / 2, cell.top + (cell.Height() - drawn.cy) / 2), drawn,
            control, iconState);
    }
    // In a single column an icon takes the place of the mark, and the frame behind it alone shows
    // the check. Two columns have room for both.
    if (state.checked && (twoColumns || !image)) {
        const COLORREF mark = state.enabled ? RGB(0, 0, 0) : GetColor(40);
        if (type == JQW_CONTROL_RADIO)
            DrawMenuRadioDot(hdc, square, mark);
        else
            DrawMenuCheckMark(hdc, square, mark);
    }
    dc->SetTextColor(GetControlTextColor(control));
    dc->SetBkMode(TRANSPARENT);
    if (type >= JQW_CONTROL_POPUP && type <= JQW_CONTROL_SPLIT_BUTTON_POPUP) {
        // The split part goes first because, when open, it is filled and would cover the arrow.
        if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP)
            DrawPopupSplitDropDown(dc, control);
        DrawPopupSubmenuArrow(dc, control);
    }
    return CJQWPaintManager::DrawControlPopupParent(dc, control, draw);
}

void CJQWOfficeTheme::DrawPopupSplitDropDown(CDC* dc, CJQWControl* control)
{
    const CRect r = control->GetRect();
    const JQW_PAINT_STATE s = control->GetPaintState();
    // Value 4 counts as disabled here too, so the divider takes the disabled text colour even
    // while the row is selected.
    const bool enabled = s.enabled && control->GetEnabledValue() != 4;
    const HDC hdc = dc->GetSafeHdc();
    const CRect part(r.right - m_popupSplitWidth, r.top, r.right, r.bottom);
    // While the submenu is open the right part becomes a filled box; otherwise a single line
    // divides it from the command.
    if (s.selected && s.popupOpen && enabled)
        FillWithBorder(hdc, part, 33, 32);
    else
        DrawVerticalLine(hdc, part.left, r.top + 1, r.bottom - 1,
            !enabled ? GetControlTextColor(control) : GetColor(s.selected ? 32 : 16));
}

void CJQWOfficeTheme::DrawPopupSubmenuArrow(CDC* dc, CJQWControl* control)
{
    const CRect r = control->GetRect();
    const JQW_PAINT_STATE s = control->GetPaintState();
    const int m = r.CenterPoint().y;
    // A split item whose command half is off (4) draws its arrow disabled, as its split part.
    const bool openSplit = control->GetType() == JQW_CONTROL_SPLIT_BUTTON_POPUP && s.enabled
        && control->GetEnabledValue() != 4 && s.selected && s.popupOpen;
    // The triangle points right with its tip 8 pixels from the edge. For a right edge of 200 and a
    // middle of 11, the corners are (189, 8), (192, 11) and (189, 14).
    DrawTriangle(dc->GetSafeHdc(), CPoint(r.right - 11, m - 3), CPoint(r.right - 8, m), CPoint(r.right - 11, m + 3),
        openSplit ? GetColor(47) : GetControlTextColor(control));
}

void CJQWOfficeTheme::FillPopupLabelBackground(CDC* dc, CRect rect)
{
    dc->FillSolidRect(&rect, GetColor(56));
}

void CJQWOfficeTheme::RefreshMetrics()
{
    CJQWDefaultTheme::RefreshMetrics();
    // The classic caption colours are the default look's own.
    m_clrCaptionBack.SetStandardValue(GetColor(16));
    m_clrCaptionText.SetStandardValue(GetColor(20));
    // DrawImage hands both ends of this gradient to BuildDerivedIcon when it makes a disabled
    // icon.
    m_grcFace.SetStandardValue(GetColor(15), GetColor(16));
}


// Wipes out the popup's border where it meets the control that opened it, so the two look like one
// shape. It applies to popups opened from a bar; a submenu opened from another popup keeps its
// whole border.
void CJQWOfficeTheme::DrawPopupJoint(CDC* dc, CJQWCommandBar* popup, COLORREF color)
{
    auto* popupBar = dynamic_cast<CJQWPopupBar*>(popup);
    CJQWControl* control = popupBar ? static_cast<CJQWControl*>(popupBar->GetControlPopup()) : nullptr;
    CJQWCommandBar* parent = control ? control->GetParent() : nullptr;
    if (!parent || IsPopup(parent) || !parent->GetSafeHwnd() || !popup->GetSafeHwnd())
        return;
    CRect controlRect = control->GetRect();
    // Control and popup live in different windows, so both rectangles are taken to screen
    // coordinates before they are intersected, and the result is brought back to the popup's
    // client area for drawing.
    parent->ClientToScreen(&controlRect);
    CRect window;
    popup->GetWindowRect(&window);
    CRect joint;
    if (!joint.IntersectRect(&controlRect, &window))
        return;
    popup->ScreenToClient(&joint);
    // Takes one pixel off each end of the longer side so that the border's corners survive. An
    // overlap 60 wide and 1 high becomes 58 by 1; the one-pixel side is left alone, as shrinking
    // it would leave nothing.
    if (joint.Width() > 1)
        joint.DeflateRect(1, 0);
    if (joint.Height() > 1)
        joint.DeflateRect(0, 1);
    dc->FillSolidRect(&joint, color);
}

CRect CJQWOfficeTheme::AdjustExcludeRect(CRect rect, int controlType, bool onPopupBar, bool vertical,
    const CJQWCommandBar* bar) const
{
    // A menu (a popup-type bar) is told apart from a popup toolbar (D235), whose grouped form
    // opens its popups below the control like a docked bar does.
    const bool menu = bar ? bar->GetType() == jqwBarTypePopup : onPopupBar;
    const bool groupedPopup
        = bar && (bar->GetFlags() & JQW_FLAGS_GROUPED) && bar->GetPosition() == jqwBarPopup;
    // A popup placed flush against the shrunk rectangle overlaps its control by one pixel, and
    // that overlap is what DrawPopupJoint paints over. A control from y 10 to 33 becomes 11 to 32.
    // Menus grow sideways instead, and a combo box keeps its rectangle.
    if (menu)
        rect.InflateRect(1, 0);
    else if (controlType == JQW_CONTROL_COMBO)
        ;
    else if (groupedPopup || !vertical)
        rect.DeflateRect(0, 1);
    else
        rect.DeflateRect(1, 0);
    return rect;
}

void CJQWOfficeTheme::DrawStatusBarPaneBorder(CDC* dc, CRect rect, BOOL)
{
    Draw3dRectByIndex(dc->GetSafeHdc(), rect, 16, 16);
}

void CJQWOfficeTheme::DrawImage(CDC* dc, CPoint point, CSize size, CJQWControl* control, const JQW_PAINT_STATE& state)
{
    CJQWImageManagerIcon* icon = control ? control->GetImage(size.cx) : nullptr;
    if (!icon)
        return;
    const HDC hdc = dc->GetSafeHdc();
    JQW_ICONS_INFO* options = GetIconsInfo();
    auto& normal = const_cast<CJQWIconImageHandle&>(icon->GetNormalImage());
    auto drawDisabled = [&] {
        // An icon without alpha can be reduced to one colour when disabled pictures are switched
        // off; an alpha icon goes on to its disabled picture regardless.
        if (!options->bUseDisabledIcons && !icon->IsAlphaIcon()) {
            icon->DrawMonochrome(hdc, point, normal, size, GetColor(40));
            return;
        }
        // A disabled picture that the icon already has is respected; one is derived from the face
        // colours only when there is none.
        if (options->bOfficeStyleDisabledIcons && !icon->HasDisabledImage())
            icon->BuildDerivedIcon(m_grcFace.clrLight, m_grcFace.clrDark);
        icon->Draw(hdc, point.x, point.y, icon->GetDisabledImage(), size.cx);
    };
    // Read from the control and not from `state`, so the mixed value 2 is recognised even where
    // the caller built a state without a check.
    const int checked = control->GetChecked();
    const bool selected = state.selected;
    const int pressed = state.pressed;
    // A mixed check borrows the disabled picture until the button is pressed. The tests below
    // depend on this order: open before checked, checked before hovering, and pressed before the
    // shadowed hot icon.
    if (!state.enabled || (checked == 2 && !pressed)) {
        drawDisabled();
    } else if (state.popupOpen && !state.checked) {
        icon->Draw(hdc, point.x, point.y, normal, size.cx);
    } else if (state.checked) {
        icon->Draw(hdc, point.x, point.y, icon->GetCheckedImage(), size.cx);
    } else if (!selected && !pressed) {
        icon->Draw(hdc, point.x, point.y, options->bUseFadedIcons ? icon->GetFadedImage() : normal, size.cx);
    } else if (!selected && (pressed == 2 || pressed == 3)) {
        icon->Draw(hdc, point.x, point.y, icon->GetPressedImage(), size.cx);
    } else if (!selected && pressed == 4) {
        // Pressed elsewhere (a split button's other half): no icon.
    } else if (selected && pressed) {
        icon->Draw(hdc, point.x, point.y, icon->GetPressedImage(), size.cx);
    } else if (options->bIconsWithShadow && !icon->GetShadowImage().IsEmpty()) {
        // The shadow goes down first and the icon over it, moved apart by a pixel each way: for a
        // point at (10, 10) the shadow is at (11, 11) and the icon at (9, 9), which makes it seem
        // to lift.
        icon->Draw(hdc, point.x + 1, point.y + 1, icon->GetShadowImage(), size.cx);
        icon->Draw(hdc, point.x - 1, point.y - 1, icon->GetHotImage(), size.cx);
    } else {
        icon->Draw(hdc, point.x, point.y, icon->GetHotImage(), size.cx);
    }
}

void CJQWOfficeTheme::DrawSplitButtonFrame(CDC* dc, CJQWControl* control, CRect rect)
{
    const HDC hdc = dc->GetSafeHdc();
    const JQW_PAINT_STATE s = control->GetPaintState();
    const int selectedValue = control->GetSelected();
    const int pressedValue = control->GetPressed();
    const bool open = s.popupOpen;
    CJQWCommandBar* bar = control->GetParent();
    const int position = bar ? bar->GetPosition() : s.position;
    // Builds the state for one part of the button. The parts share enabling and position but can
    // be hovered, pressed or open independently of each other.
    auto state = [&](bool selected, int pressed, int checked, bool popupOpen) {
        JQW_PAINT_STATE r;
        r.selected = selected;
        r.pressed = pressed;
        r.enabled = s.enabled;
        r.checked = checked;
        r.popupOpen = popupOpen;
        r.barType = 1;
        r.position = position;
        return r;
    };
    // True as soon as either value is nonzero, since with nothing selected a press makes the two
    // differ. An open or disabled button is excluded because it is drawn as one piece.
    const bool active = (selectedValue || pressedValue != selectedValue) && !open && s.enabled;
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (control->GetStyle() != JQW_STYLE_LARGE) {
        const int k = m_toolBarSplitWidth;
        DrawRectangle(hdc, open ? rect : CRect(l, t, r - k, b), state(s.selected, s.pressed, s.checked, open));
        // The drop-down part begins one pixel inside the command part so that their borders share
        // a column. With r at 100 and k at 12, the command part's last column is 87 and the
        // drop-down starts at 87. This part gets the hovered look and never the pressed one.
        if (active)
            DrawRectangle(hdc, CRect(r - k - 1, t, r, b), state(true, 0, false, false));
        JQW_PAINT_STATE glyph = state(s.selected, 0, false, open);
        // Enabled value 3 turns off the drop-down half, the counterpart of 4 for the command half,
        // so just the arrow is drawn disabled.
        glyph.enabled = s.enabled && control->GetEnabledValue() != 3;
        DrawDropDownGlyph(hdc, CPoint(r - 7, (t + b) / 2), false, GetColor(GetStateTextColor(glyph, 0)));
        return;
    }
    const int split = GetSplitDropDownWidth();
    const bool vertical = position == 2 || position == 3;
    const bool pressedOnCommand = s.selected && s.pressed && !open && s.enabled;
    // A press on the command half is held back here and the whole button is drawn as merely
    // hovered; the pressed look then goes over the command half alone at the end.
    DrawRectangle(hdc, rect, state(s.selected, s.pressed && !pressedOnCommand ? 1 : 0, s.checked, open));
    if (active) {
        if (vertical)
            DrawVerticalLine(hdc, l + split, t, b, GetColor(32));
        else
            DrawHorizontalLine(hdc, l, b - split - 1, r, GetColor(32));
    }
    // The edge of this rectangle falls on the divider drawn above. With b at 66 and a split of 20,
    // the divider is at y 45 and the command half ends on that same row. In a vertical bar the
    // divider is its left edge.
    if (pressedOnCommand)
        DrawRectangle(hdc, vertical ? CRect(l + split, t, r, b) : CRect(l, t, r, b - split),
            state(s.selected, s.pressed, s.checked, open));
}

CSize CJQWOfficeTheme::DrawControlComboBox(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    if (!draw || !dc || !control)
        return CJQWDefaultTheme::DrawControlComboBox(dc, control, field, draw);
    const HDC hdc = dc->GetSafeHdc();
    DrawEditOrComboLabel(dc, control, field.labelWidth);
    const JQW_PAINT_STATE s = control->GetPaintState();
    const int selected = control->GetSelected();
    const CRect r = control->GetRect();
    const CRect f(r.left + field.labelWidth, r.top, r.right, r.bottom);
    const CRect b(f.right - field.dropDownWidth, f.top, f.right, f.bottom);
    if (s.enabled) {
        // Fills the text area first and reaches one pixel under the button, so no gap shows
        // between them when the outlines are drawn.
        const CRect inside(f.left + 1, f.top + 1, b.left + 1, f.bottom - 1);
        dc->FillSolidRect(&inside, GetColor(5));
        if (selected) {
            // The frame goes round the whole field before the button is drawn on top, so the
            // button's own border stays visible against it.
            FillWithBorder(hdc, f, 5, 32);
            JQW_PAINT_STATE button;
            button.selected = true;
            button.pressed = field.droppedDown ? 1 : 0;
            button.barType = s.barType;
            button.position = s.position;
            DrawRectangle(hdc, b, button);
        } else if (s.barType == 2) {
            Draw3dRectByIndex(hdc, f, 53, 53);
            FillWithBorder(hdc, b, 53, 5);
        } else {
            Draw3dRectByIndex(hdc, b, 5, 5);
        }
    } else {
        // A disabled field has the face colour and a grey outline, which changes to the selection
        // border when it is reached by keyboard (2 or 3).
        FillWithBorder(hdc, CRect(f.left + 1, f.top, f.right, f.bottom), 15, selected == 2 || selected == 3 ? 32 : 40);
    }
    if (field.drawText) {
        // The text is drawn by the caller's callback, so the font has to be selected around the
        // call and the old one restored afterwards.
        CFont* old = dc->SelectObject(GetIconFont());
        field.drawText(dc, CRect(f.left + 3, f.top + 1, b.left, f.bottom - 1));
        dc->SelectObject(old);
    }
    // The order matters for a dropped-down list: the control is usually selected as well, and must
    // still show the pressed arrow colour 47.
    const int arrow = !s.enabled ? 40 : field.droppedDown ? 47 : selected ? 45 : 46;
    DrawDownTriangle(hdc, b, GetColor(arrow));
    return CSize(0, 0);
}

CSize CJQWOfficeTheme::DrawControlEdit(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    if (!draw || !dc || !control)
        return CJQWDefaultTheme::DrawControlEdit(dc, control, field, draw);
    const HDC hdc = dc->GetSafeHdc();
    DrawEditOrComboLabel(dc, control, field.labelWidth);
    const JQW_PAINT_STATE s = control->GetPaintState();
    const int selected = control->GetSelected();
    const CRect r = control->GetRect();
    const CRect e(r.left + field.labelWidth, r.top, r.right, r.bottom);
    if (s.enabled) {
        // Leaves room for the border and, if present, the spin buttons. A field 100 wide fills 82
        // pixels with a spinner and 98 without.
        const int width = e.Width() - 18 + (field.spin ? 0 : 16);
        const CRect inside(e.left + 1, e.top + 1, e.left + 1 + width, e.bottom - 1);
        dc->FillSolidRect(&inside, GetColor(5));
        if (selected)
            Draw3dRectByIndex(hdc, e, 32, 32);
        else if (s.barType == 2)
            Draw3dRectByIndex(hdc, e, 53, 53);
    } else {
        FillWithBorder(hdc, CRect(e.left + 1, e.top, e.right, e.bottom), 15, selected == 2 || selected == 3 ? 32 : 40);
    }
    // The text ends before the spinner, 17 pixels from the right, or just inside the border when
    // there is none.
    if (field.drawText)
        field.drawText(dc, CRect(e.left + 3, e.top + 1, e.right - (field.spin ? 17 : 1), e.bottom - 1));
    if (field.spin) {
        const CRect p = field.spinRect;
        const int m = (p.top + p.bottom) / 2;
        if (s.enabled && selected) {
            dc->FillSolidRect(&p, GetColor(31));
            const int pressed = control->GetPressed();
            // Pressed values 3 and 4 stand for the upper and the lower spin button; that half is
            // filled over the hover colour, and the dividing lines come after it so they stay
            // visible.
            if (pressed == 3 || pressed == 4) {
                const CRect half = pressed == 3 ? CRect(p.left, p.top, p.right, m) : CRect(p.left, m, p.right, p.bottom);
                dc->FillSolidRect(&half, GetColor(33));
            }
            DrawVerticalLine(hdc, p.left, p.top, p.bottom, GetColor(32));
            DrawHorizontalLine(hdc, p.left, m, p.right, GetColor(32));
        } else if (s.enabled) {
            Draw3dRectByIndex(hdc, p, 5, 5);
        }
        const COLORREF arrow = GetColor(s.enabled ? 18 : 17);
        const int cx = (p.left + p.right) / 2;
        // Each arrow's tip lies in the middle of its half. For a spinner from y 2 to 20 the middle
        // is 11 and the tips are at 6 and 15, with the bases two pixels towards the middle.
        const int cu = (p.top + m) / 2, cl = (m + p.bottom) / 2;
        DrawTriangle(hdc, CPoint(cx, cu), CPoint(cx - 2, cu + 2), CPoint(cx + 2, cu + 2), arrow);
        DrawTriangle(hdc, CPoint(cx, cl), CPoint(cx - 2, cl - 2), CPoint(cx + 2, cl - 2), arrow);
    }
    return CSize(0, 0);
}

CSize CJQWOfficeTheme::DrawListBoxControl(CDC* dc, CJQWControl* control, CRect rect, BOOL selected, BOOL draw,
    CJQWCommandBars* bars)
{
    // Without a positive icon width in the bar options, 16 by 16 is assumed, so the list can be
    // measured without any command bars.
    CSize icon(16, 16);
    if (bars && bars->GetCommandBarsOptions() && bars->GetCommandBarsOptions()->szPopupIcons.cx > 0)
        icon = bars->GetCommandBarsOptions()->szPopupIcons;
    const int h = m_baseTextHeight;
    const int w = std::max<int>(icon.cx + 4, h + 4);
    // The width returned is that of the icon column alone. With text 13 high and 16-pixel icons
    // the column is 20 and the row 22.
    const CSize size(w, std::max<int>(icon.cy + 6, h));
    if (!draw || !dc)
        return size;
    const HDC hdc = dc->GetSafeHdc();
    dc->FillSolidRect(&rect, GetColor(41));
    DrawPopupBarGripper(dc, CRect(0, rect.top, w + 1, rect.bottom), false);
    // A row without a control keeps just its background and column.
    if (!control)
        return CSize(0, 0);
    JQW_PAINT_STATE row;
    row.selected = selected != FALSE;
    row.barType = 2;
    row.position = 5;
    if (selected)
        DrawRectangle(hdc, rect, row);
    const int type = control->GetType();
    const int style = control->GetStyle();
    // A popup with automatic style shows no icon, while an explicit icon style is honoured for it
    // as well.
    if ((style == JQW_STYLE_ICON || style == JQW_STYLE_ICON_AND_CAPTION || (style == JQW_STYLE_AUTOMATIC && type != JQW_CONTROL_POPUP))
        && control->GetImage(icon.cx)) {
        JQW_PAINT_STATE iconState = row;
        iconState.enabled = control->GetEnabled() != FALSE;
        DrawImage(dc, CPoint(rect.left + (w - icon.cx) / 2, rect.top + (rect.Height() - icon.cy) / 2), icon, control, iconState);
    }
    const COLORREF text = GetColor(selected ? 45 : 44);
    dc->SetTextColor(text);
    dc->SetBkMode(TRANSPARENT);
    CFont* old = dc->SelectObject(GetRegularFont());
    // The mnemonic markers are removed here and the text is drawn with DT_NOPREFIX, so no letter
    // is underlined in the list.
    const CString caption = StripMnemonics(control->GetCaption());
    CRect textRect(rect.left + w + 8, rect.top, rect.right, rect.bottom);
    const int m = rect.CenterPoint().y;
    if (type >= JQW_CONTROL_POPUP && type <= JQW_CONTROL_SPLIT_BUTTON_POPUP) {
        DrawTriangle(hdc, CPoint(rect.right - 7, m), CPoint(rect.right - 12, m - 5), CPoint(rect.right - 12, m + 5), text);
        textRect.right -= 7;
        if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP) {
            DrawVerticalLine(hdc, rect.right - 20, rect.top + 1, rect.bottom - 1, GetColor(selected ? 32 : 16));
            // The caption has to end at the divider, which replaces the smaller allowance made for
            // the arrow alone.
            textRect.right = rect.right - 20;
        }
    } else if (type == JQW_CONTROL_COMBO || type == JQW_CONTROL_EDIT) {
        CRect measure(0, 0, 0, 0);
        dc->DrawText(caption, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        // The sample field starts five pixels after the caption. With a column of 20 and a caption
        // 40 wide, the text runs from 28 to 68 and the field begins at 73.
        const CRect field(rect.left + w + 13 + measure.Width(), rect.top + 1, rect.right - 1, rect.bottom - 1);
        FillWithBorder(hdc, field, 5, selected ? 32 : 15);
        if (type == JQW_CONTROL_COMBO) {
            // Uses the height of a blank in the current font, so the button grows with the text.
            const int bw = dc->GetTextExtent(CString(u" ")).cy + 2;
            CRect button(field.right - bw, field.top, field.right, field.bottom);
            if (selected) {
                DrawRectangle(hdc, button, row);
            } else {
                CRect inside = button;
                inside.DeflateRect(2, 2);
                dc->FillSolidRect(&inside, GetColor(15));
            }
            DrawDownTriangle(hdc, button, GetColor(selected ? 45 : 46));
        }
    }
    dc->DrawText(caption, &textRect, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SelectObject(old);
    return size;
}

// Chooses fill and border for the box; the disabled fill of -1 lets the background show through.
// Hovering and pressing count equally on their own and give the stronger fill only together.
JQW_STATE_COLORS CJQWOfficeTheme::GetCheckBoxColors(bool selected, int pressed, bool enabled)
{
    if (!enabled)
        return { -1, 35 };
    if (selected && pressed)
        return { 33, 32 };
    if (selected || pressed)
        return { 31, 32 };
    return { 5, 52 };
}

JQW_STATE_COLORS CJQWOfficeTheme::GetRadioColors(bool selected, int pressed, bool enabled)
{
    // `fill` is the disc's inside, `border` its edge.
    if (!enabled)
        return { 51, 35 };
    if (selected && pressed)
        return { 33, 32 };
    if (selected || pressed)
        return { 31, 32 };
    return { 5, 52 };
}

CSize CJQWOfficeTheme::DrawCheckMark(CDC* dc, CRect rect, BOOL draw, bool selected, int pressed, int checked, bool enabled)
{
    if (!draw || !dc)
        return CSize(13, 13);
    const HDC hdc = dc->GetSafeHdc();
    const JQW_STATE_COLORS colors = GetCheckBoxColors(selected, pressed, enabled);
    FillWithBorder(hdc, rect, colors.fill, colors.border);
    if (checked) {
        // The mixed value 2 uses the same tick in the disabled colour, even when the box is
        // enabled.
        HPEN pen = CreatePen(PS_SOLID, 1, GetColor(!enabled || checked == 2 ? 35 : 18));
        HGDIOBJ old = SelectObject(hdc, pen);
        const int m = (rect.left + rect.right) / 2;
        const int o = (rect.top + rect.bottom) / 2 + 1;
        // Under a right-to-left layout the context mirrors x, so the offsets are reversed as well
        // and the tick keeps its usual direction.
        const int mirror = (GetLayout(hdc) & LAYOUT_RTL) ? -1 : 1;
        // Three strokes, each one pixel lower, make the tick three pixels thick. In a box from 0
        // to 13 the first goes from (3, 5) through (5, 7) towards (10, 2), whose last pixel LineTo
        // leaves out.
        for (int d = 0; d < 3; ++d) {
            MoveToEx(hdc, m - 3 * mirror, o - 2 + d, nullptr);
            LineTo(hdc, m - 1 * mirror, o + d);
            LineTo(hdc, m + 4 * mirror, o - 5 + d);
        }
        // The pen must be out of the context before it is deleted.
        SelectObject(hdc, old);
        DeleteObject(pen);
    }
    return CSize(13, 13);
}


CSize CJQWOfficeTheme::DrawRadioMark(CDC* dc, CRect rect, BOOL draw, bool selected, int pressed, int checked, bool enabled)
{
    if (!draw || !dc)
        return CSize(13, 13);
    const HDC hdc = dc->GetSafeHdc();
    const JQW_STATE_COLORS colors = GetRadioColors(selected, pressed, enabled);
    // The disc takes the edge colour first and the inside second, the reverse of the order in the
    // colour pair.
    DrawAntialiasedDisc(hdc, rect, GetColor(colors.border), GetColor(colors.fill));
    if (checked) {
        const COLORREF dot = GetColor(!enabled || checked == 2 ? 35 : 18);
        // The dot is five pixels wide with four free on each side, which centres it only in the
        // 13-pixel square this method reports as its size.
        DrawAntialiasedDisc(hdc, CRect(rect.left + 4, rect.top + 4, rect.left + 9, rect.top + 9), dot, dot);
    }
    return CSize(13, 13);
}

} // namespace JQWPaintThemes
