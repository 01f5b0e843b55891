// The default look of edit and combo-box fields: a label, a white box with a frame that darkens
// when the field is hot or focused, spin buttons or a drop button at its right.
#include "toolkit/commandbars/PaintManager.h"

#include "platform/framework/DC.h"
#include "platform/framework/Wnd.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/drawing/images/ImageManager.h"

// Paints edit and combo-box fields and measures their layout, using colours from GetColor and the
// regular font. DrawField paints a complete field from one JQW_FIELD_PAINT and passes the inner
// area to DrawFieldText; MakeThemedField wraps the same two methods as callbacks.
// DrawEditOrComboLabel works from the control itself and covers only the icon and caption. Each
// method that selects a font puts the old one back, but text colour and background mode stay
// changed. A null control counts as enabled when the back colour is chosen.
COLORREF CJQWPaintManager::GetControlEditBackColor(CJQWControl* control) const
{
    return !control || control->GetEnabled() ? GetColor(COLOR_WINDOW) : GetColor(COLOR_3DFACE);
}

void CJQWPaintManager::DrawField(CDC* dc, const JQW_FIELD_PAINT& field)
{
    // The label takes its width from the left: a field 0..200 wide and 0..22 high with labelWidth
    // 60 gives a box of 60..200 by 1..21.
    CRect box(field.rect.left + field.labelWidth, field.rect.top + 1, field.rect.right, field.rect.bottom - 1);
    if (field.labelWidth > 0 && !field.label.IsEmpty()) {
        CRect label(field.rect.left + 2, field.rect.top, box.left, field.rect.bottom);
        CFont* old = dc->SelectObject(GetRegularFont());
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetColor(field.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        dc->DrawText(field.label, &label, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        dc->SelectObject(old);
    }
    // A disabled field is never hot, even when selected or dropped; the flag also drives the drop
    // button's fill and separator.
    const bool hot = field.enabled && (field.selected || field.focused || field.dropped);
    dc->FillSolidRect(&box, field.enabled ? GetControlEditBackColor(field.control) : GetColor(COLOR_3DFACE));
    const COLORREF frame = hot ? GetColor(COLOR_HIGHLIGHT) : GetColor(COLOR_3DSHADOW);
    // The frame follows the fill because the fill covers the entire box, edges included.
    dc->Draw3dRect(&box, frame, frame);

    DrawFieldText(dc, field, CRect(box.left + 3, box.top, box.right - 3 - field.dropButtonWidth, box.bottom));

    const COLORREF glyph = GetColor(field.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    if (field.dropButtonWidth > 0) {
        // Inset by one pixel at the top, right and bottom so that the fill leaves the frame
        // intact.
        CRect button(box.right - field.dropButtonWidth, box.top + 1, box.right - 1, box.bottom - 1);
        dc->FillSolidRect(&button, field.dropped || hot ? GetColor(COLOR_3DLIGHT) : GetColor(COLOR_3DFACE));
        if (hot)
            DrawVerticalLine(dc->GetSafeHdc(), button.left, button.top, button.bottom, frame);
        DrawDownTriangle(dc->GetSafeHdc(), button, glyph);
    }
    if (field.spinButtons) {
        const CRect spin(field.rect.right - 18, field.rect.top + 1, field.rect.right - 1, field.rect.bottom - 1);
        // Both halves share this edge, so no gap opens between them: a field 22 high gives 2..11
        // for up and 11..20 for down.
        const int middle = (spin.top + spin.bottom) / 2;
        const CRect up(spin.left, spin.top + 1, spin.right - 1, middle);
        const CRect down(spin.left, middle, spin.right - 1, spin.bottom - 1);
        // Part 3 is the upper button and part 4 the lower, matching the values compared with
        // field.spinPart.
        for (int part : { 3, 4 }) {
            const CRect& half = part == 3 ? up : down;
            const bool partHot = field.spinPart == part && field.enabled;
            dc->FillSolidRect(&half, partHot ? (field.spinPressed ? GetColor(COLOR_3DSHADOW) : GetColor(COLOR_3DLIGHT))
                                             : GetColor(COLOR_3DFACE));
            const CPoint c = half.CenterPoint();
            if (part == 3)
                DrawTriangle(dc->GetSafeHdc(), CPoint(c.x - 3, c.y + 1), CPoint(c.x + 3, c.y + 1), CPoint(c.x, c.y - 2), glyph);
            else
                DrawTriangle(dc->GetSafeHdc(), CPoint(c.x - 3, c.y - 1), CPoint(c.x + 3, c.y - 1), CPoint(c.x, c.y + 2), glyph);
        }
        DrawVerticalLine(dc->GetSafeHdc(), spin.left - 1, spin.top + 1, spin.bottom - 1, frame);
    }
}

void CJQWPaintManager::DrawFieldText(CDC* dc, const JQW_FIELD_PAINT& field, CRect rect)
{
    // Hint text is never highlighted, so a focused field showing its hint keeps the plain
    // background.
    const bool highlighted = field.highlightFocused && field.enabled && field.focused && !field.textIsHint;
    if (highlighted)
        dc->FillSolidRect(CRect(rect.left - 1, rect.top + 1, rect.right - 1, rect.bottom - 1), GetColor(COLOR_HIGHLIGHT));
    if (field.icon) {
        const int y = rect.top + (rect.Height() - field.icon->GetHeight()) / 2;
        field.icon->Draw(dc->GetSafeHdc(), rect.left, y,
            field.enabled ? const_cast<CJQWIconImageHandle&>(field.icon->GetNormalImage()) : field.icon->GetDisabledImage());
        // rect is a by-value copy, so moving its left edge past the icon affects only the text
        // below.
        rect.left += field.icon->GetWidth() + 2;
    }
    // Tested only now, so an empty field still gets its highlight and icon.
    if (field.text.IsEmpty())
        return;
    CFont* old = dc->SelectObject(GetRegularFont());
    dc->SetBkMode(TRANSPARENT);
    const int color = !field.enabled || field.textIsHint ? COLOR_GRAYTEXT : highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
    dc->SetTextColor(GetColor(color));
    // DT_NOPREFIX shows ampersands in the content literally, whereas DrawField's label treats them
    // as mnemonic prefixes.
    dc->DrawText(field.text, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SelectObject(old);
}

void CJQWPaintManager::DrawEditOrComboLabel(CDC* dc, CJQWControl* control, int labelWidth)
{
    CJQWCommandBar* bar = control->GetParent();
    // On a popup the whole job goes to DrawControlPopupParent, and labelWidth plays no part.
    if (bar && (bar->IsPopupBar() || bar->GetType() == jqwBarTypePopup)) {
        CFont* old = dc->SelectObject(GetRegularFont());
        DrawControlPopupParent(dc, control, TRUE);
        dc->SelectObject(old);
        return;
    }
    const CRect r = control->GetRect();
    const JQW_PAINT_BAR paintBar = bar ? bar->GetPaintBar() : JQW_PAINT_BAR();
    const JQW_PAINT_CONTROL paintControl = control->GetPaintControl();
    int left = r.left + 2;
    if (paintControl.iconShown) {
        const CSize icon = GetControlIconSize(paintBar, paintControl);
        if (CJQWImageManagerIcon* image = control->GetImage(icon.cx)) {
            // Scales the height to keep the image's proportions: a 32 by 24 image in a 16-wide
            // slot becomes 12 high. The width test prevents a division by zero.
            const int height = image->GetWidth() > 0 ? icon.cx * image->GetHeight() / image->GetWidth() : icon.cy;
            DrawImage(dc, CPoint(r.left + 3, r.top + (r.Height() - height) / 2), CSize(icon.cx, height), control,
                control->GetPaintState());
        }
        // Moves the caption even when no image was found, so the icon's space stays reserved.
        left = r.left + icon.cx + 6;
    }
    if (!control->IsCaptionVisible() || labelWidth <= 0 || control->GetCaption().IsEmpty())
        return;
    const JQW_PAINT_STATE state = control->GetPaintState();
    CFont* old = dc->SelectObject(GetRegularFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetColor(GetRectangleTextColor(state.selected, state.enabled, state.barType, state.position)));
    // The right edge counts from the control's left, so the icon uses up label width: with
    // labelWidth 80 and a 16-wide icon the caption gets 22..80.
    DrawCaptionWithArrow(dc, control, CRect(left, r.top, r.left + labelWidth, r.bottom), false, false);
    dc->SelectObject(old);
}

// The callbacks capture field by reference and this by pointer, so the result must not be used
// after either is gone.
JQW_PAINT_FIELD CJQWPaintManager::MakeThemedField(const JQW_FIELD_PAINT& field)
{
    JQW_PAINT_FIELD themed;
    themed.labelWidth = field.labelWidth;
    themed.drawText = [&field, this](CDC* target, CRect rect) { DrawFieldText(target, field, rect); };
    themed.drawPlain = [&field, this](CDC* target) { DrawField(target, field); };
    return themed;
}

CJQWPaintManager::FieldLayout CJQWPaintManager::MeasureEditOrCombo(CDC* dc, const JQW_PAINT_BAR& bar,
    const JQW_PAINT_CONTROL& control)
{
    // Declared at function scope so that the screen DC, used when dc is null, lives until
    // measuring ends.
    CClientDC screen(nullptr);
    CDC* measureDC = dc ? dc : &screen;
    CFont* old = measureDC->SelectObject(GetRegularFont());
    const CJQWDCTextMeasure measure(measureDC, this);
    // The font must already be selected here, since the overload measures through this DC; the
    // result is held in a local so the old font can be restored before returning.
    const FieldLayout layout = MeasureEditOrCombo(measure, bar, control);
    measureDC->SelectObject(old);
    return layout;
}
