// The paint manager's drawing interface: fonts, and measuring and drawing whole controls and bars
// from their state. The themes override the backgrounds, colours and glyphs.

#include "platform/framework/DC.h"
#include "platform/base/Clock.h"
#include "platform/gdi/DrawHelpers.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>
#include <vector>

namespace {
// These are indexes into the colour table that GetColor resolves, so a theme's own value for an
// entry is picked up here. Passing one straight to GDI would draw with a near-black colour
// instead.
constexpr int kFace = 15, kShadow = 16, kGrayText = 17, kButtonText = 18, kLight = 20;

// The window's client area in `color`; the clip box when the window has no handle yet.
void FillClient(CDC* dc, CWnd* window, COLORREF color)
{
    // A caller may have no window at all, as when a bar is painted before its handle exists;
    // filling the clip box then covers whatever the device context lets through.
    CRect client;
    if (window && window->GetSafeHwnd())
        window->GetClientRect(&client);
    else
        dc->GetClipBox(&client);
    dc->FillSolidRect(&client, color);
}

} // namespace

// Selects the font, measures and puts the previous font back, so measuring between two drawing
// steps leaves the caller's font in place. The string is measured as it stands, and an '&' still
// in it adds to the width.
CSize CJQWDCTextMeasure::GetTextExtent(JQWPaintFont font, const CString& text) const
{
    CFont* chosen = font == JQWPaintFont::Bold ? m_manager->GetBoldFont()
        : font == JQWPaintFont::IconTitle      ? m_manager->GetIconFont()
                                               : m_manager->GetRegularFont();
    CFont* old = m_dc->SelectObject(chosen);
    const CSize size = m_dc->GetTextExtent(text);
    m_dc->SelectObject(old);
    return size;
}

// One entry point for measuring and drawing: with `draw` false the size comes back, with `draw`
// true this class returns (0, 0). Fields go to their own control, everything else to the popup or
// toolbar half, both virtual so that a theme can replace either.
CSize CJQWPaintManager::DrawControl(CDC* dc, CJQWControl* control, BOOL draw)
{
    // Edit and combo boxes measure and draw their fields themselves, through this manager's field
    // operations (a control of another class with their type has no field of its own, D367).
    const int type = control->GetType();
    const bool field = (type == JQW_CONTROL_EDIT && dynamic_cast<CJQWControlEdit*>(control))
        || (type == JQW_CONTROL_COMBO && dynamic_cast<CJQWControlComboBox*>(control));
    if (field) {
        if (!draw)
            return control->GetSize(dc);
        control->Draw(dc);
        return CSize(0, 0);
    }
    CJQWCommandBar* bar = control->GetParent();
    // Either the popup flag or bar type 2 is enough to choose the menu layout. A control without a
    // bar falls through to the toolbar layout.
    const bool popupBar = bar && (bar->IsPopupBar() || bar->GetType() == 2);
    return popupBar ? DrawControlPopupParent(dc, control, draw) : DrawControlToolBarParent(dc, control, draw);
}

// Draws one line in the colour already set on the device context. `rect` is a copy, so the
// rectangle DT_CALCRECT writes while measuring never reaches the caller.
int CJQWPaintManager::DrawControlText(CDC* dc, const CString& text, CRect rect, UINT format, BOOL draw, bool selected,
    bool enabled)
{
    if (!draw) {
        // Measured as written: an ellipsis would shorten it to the empty rectangle.
        dc->DrawText(text, &rect, DT_CALCRECT);
        return rect.Height();
    }
    // The light copy goes one pixel right and down and must be drawn first, because the real text
    // then covers all but its edge. Selected items skip it.
    if (!enabled && !selected && m_embossedDisabledText) {
        const COLORREF old = dc->SetTextColor(GetColor(kLight));
        CRect shifted = rect;
        shifted.OffsetRect(1, 1);
        dc->DrawText(text, &shifted, format | DT_SINGLELINE | DT_VCENTER);
        dc->SetTextColor(old);
    }
    return dc->DrawText(text, &rect, format | DT_SINGLELINE | DT_VCENTER);
}

// Draws with the text colour the caller has set, so that colour must be in the device context
// before the call. The light copy is only laid under a disabled caption.
void CJQWPaintManager::DrawControlCaption(CDC* dc, CJQWControl* control, const CString& caption, CRect rect, bool centre,
    bool vertical)
{
    CJQWCommandBar* bar = control->GetParent();
    // An override of -1 leaves the choice to the bar, 0 hides the underlines and anything above
    // shows them. A control without a bar shows them.
    const bool cues = m_nKeyboardCuesOverride >= 0 ? m_nKeyboardCuesOverride != 0 : !bar || bar->IsKeyboardCuesVisible();
    // Turned text is placed from its corner, so it is neither centred nor clipped by the box.
    const UINT format = vertical ? DT_SINGLELINE | DT_NOCLIP : DT_SINGLELINE | DT_VCENTER | (centre ? DT_CENTER : 0);
    // The light copy is drawn without underlines even when the bar shows cues. The old colour is
    // restored at once, since the caption itself still needs it.
    if (!control->GetEnabled() && m_embossedDisabledText) {
        const COLORREF old = dc->SetTextColor(GetColor(kLight));
        CRect shifted = rect;
        shifted.OffsetRect(1, 1);
        dc->DrawText(StripMnemonics(caption), &shifted, format | DT_NOPREFIX);
        dc->SetTextColor(old);
    }
    // DT_NOPREFIX goes with the stripped text so that DrawText does not take an '&' still left in
    // it for another mnemonic.
    if (cues && !vertical)
        dc->DrawText(caption, &rect, format);
    else
        dc->DrawText(StripMnemonics(caption), &rect, format | DT_NOPREFIX);
}

// Places caption and arrow as one block. For a rectangle from 0 to 60, a caption 30 wide and an
// arrow, the block is 35 wide and starts at (60 - 35 + 1) / 2 = 13; the caption gets 13 to 44 and
// the arrow stands at 13 + 30 + 5 = 48.
void CJQWPaintManager::DrawCaptionWithArrow(CDC* dc, CJQWControl* control, CRect rect, bool centre, bool dropDown,
    bool vertical)
{
    const CString caption = control->GetCaption();
    // Mnemonics are stripped before measuring because their '&' takes no room on screen; counting
    // it would push the arrow away and the block off centre.
    const CSize extent = dc->GetTextExtent(StripMnemonics(caption));
    const int captionWidth = extent.cx;
    const int width = captionWidth + (dropDown ? 5 : 0);
    // The menu bar too (D234): measured with the glyph, drawn with it.
    const bool glyph = dropDown;
    const JQW_PAINT_STATE state = control->GetPaintState();
    const COLORREF color = GetDropDownGlyphColor(state);
    if (vertical) {
        int start = rect.top;
        if (centre)
            start = rect.top + (rect.bottom - rect.top - width + 1) / 2;
        // The text's right edge, so that its column sits in the middle across the bar.
        const int x = rect.left + (rect.Width() + extent.cy) / 2;
        // The rectangle's sides are swapped for turned text: the line height is its width, and the
        // caption's length runs along its height. The arrow then follows 5 pixels below the end
        // and points left.
        DrawControlCaption(dc, control, caption, CRect(x, start, x + extent.cy, start + captionWidth + 1), false, true);
        if (glyph)
            DrawDropDownGlyph(dc->GetSafeHdc(), CPoint(rect.CenterPoint().x, start + captionWidth + 5), true, color, state);
        return;
    }
    int start = rect.left;
    if (centre)
        start = rect.left + (rect.right - rect.left - width + 1) / 2;
    DrawControlCaption(dc, control, caption, CRect(start, rect.top, start + captionWidth + 1, rect.bottom), false);
    if (glyph)
        DrawDropDownGlyph(dc->GetSafeHdc(), CPoint(start + captionWidth + 5, rect.CenterPoint().y), false, color, state);
}

// Uses the device context's current font and colour. Unlike DrawControlCaption it shows neither
// mnemonic underlines nor the embossed copy for a disabled control.
void CJQWPaintManager::DrawLargeButtonCaption(CDC* dc, CJQWControl* control, CRect rect, bool dropDown, bool vertical)
{
    const CString plain = StripMnemonics(control->GetCaption());
    // The whole caption is the default first line, and it stays that way with an empty second line
    // when two-line captions are off or the split finds nothing to divide.
    CString first = plain, second;
    if (m_twoLineCaptions)
        SplitCaptionInTwo(plain, first, second);
    if (vertical) {
        // Text runs downwards: the first line in the right half, the second in the left one.
        const int mx = rect.CenterPoint().x;
        const int lineHeight = dc->GetTextExtent(CString(u" ")).cy;
        // Centres one line along its half and returns the point where the text ends. `extra` is
        // room kept after the text and centred with it: with a height of 60, text 30 long and 8
        // extra, the text starts at (60 - 38 + 1) / 2 = 11 and ends at 41.
        auto line = [&](const CString& text, int left, int right, int extra) {
            const int length = (text.IsEmpty() ? 0 : dc->GetTextExtent(text).cx) + extra;
            // As the text is turned, x is its right edge; adding the line height before halving
            // centres the column between `left` and `right`.
            const int x = left + (right - left + lineHeight) / 2;
            const int y = rect.top + (rect.Height() - length + 1) / 2;
            if (!text.IsEmpty()) {
                CRect at(x, y, x + lineHeight, y + length);
                dc->DrawText(text, &at, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
            }
            return CPoint((left + right) / 2, y + length - extra);
        };
        line(first, mx, rect.right - 1, 0);
        // This also runs for an empty second line, because its returned point places the arrow:
        // with a height of 60 the 8 reserved pixels start at 26, and the arrow stands at 31.
        const CPoint end = line(second, rect.left + 1, mx + 1, dropDown ? 8 : 0);
        if (dropDown) {
            const JQW_PAINT_STATE state = control->GetPaintState();
            const COLORREF color = GetDropDownGlyphColor(state);
            DrawDropDownGlyph(dc->GetSafeHdc(), CPoint(end.x, end.y + 5), true, color, state);
        }
        return;
    }
    // The two halves share the middle row: the upper one ends at m + 1 and the lower one starts at
    // m.
    const int m = rect.CenterPoint().y;
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX;
    CRect upper(rect.left, rect.top, rect.right, m + 1);
    dc->DrawText(first, &upper, format);
    const int secondWidth = second.IsEmpty() ? 0 : dc->GetTextExtent(second).cx;
    // Nine pixels are kept for the arrow so that second line and arrow are centred together. In a
    // width of 60 with a second line of 24, the start is (60 - 33 + 1) / 2 = 14 and the arrow
    // stands at 14 + 24 + 5 = 43.
    const int width = secondWidth + (dropDown ? 9 : 0);
    const int start = rect.left + (rect.Width() - width + 1) / 2;
    if (!second.IsEmpty()) {
        CRect lower(start, m, start + secondWidth + 1, rect.bottom);
        dc->DrawText(second, &lower, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (dropDown) {
        const JQW_PAINT_STATE state = control->GetPaintState();
        const COLORREF color = GetDropDownGlyphColor(state);
        // Without a second line the arrow has the lower half to itself and is centred there, one
        // pixel to the left.
        const int x = second.IsEmpty() ? (rect.left + rect.right) / 2 - 1 : start + secondWidth + 5;
        DrawDropDownGlyph(dc->GetSafeHdc(), CPoint(x, (m + rect.bottom) / 2), false, color, state);
    }
}

// Must agree with the described branch of DrawControlPopupParent: caption and shortcut are
// measured in the bold font and the description in the regular one, just as they are drawn there.
CSize CJQWPaintManager::MeasureDescribedPopupItem(CDC* dc, const JQW_PAINT_BAR& bar, const JQW_PAINT_CONTROL& control,
    const CString& description)
{
    const CSize iconArea = GetPopupBarIconSize(bar);
    const int q = bar.doubleGripper ? 2 * iconArea.cx : iconArea.cx;
    const int i = m_popupTextIndent;
    // The screen's device context stands in when the caller has none, so the size can be found
    // before anything is painted.
    CClientDC screen(nullptr);
    CDC* target = dc ? dc : &screen;
    CFont* old = target->SelectObject(GetBoldFont());
    CRect caption(0, 0, 0, 0);
    target->DrawText(control.caption, &caption, DT_CALCRECT);
    const int shortcutWidth = control.shortcutText.IsEmpty() ? 0 : target->GetTextExtent(control.shortcutText).cx;
    target->SelectObject(GetRegularFont());
    const int w = target->GetTextExtent(description).cx;
    // The description wraps into a box half its one-line width, two lines high.
    CRect box(0, 0, (w + 20) / 2, 0);
    // The two-line string only supplies the height of two lines. The description's own text
    // affects the width alone, so a longer one makes the item wider and not taller.
    target->DrawText(CString(u"1\n2"), &box, DT_CALCRECT | DT_WORDBREAK);
    target->SelectObject(old);
    // The wider of the two rows wins. With an icon column of 22, an indent of 4, a description 200
    // wide and a caption of 80 without shortcut, the rows need 4 + 100 + 22 + 32 = 158 and 22 + 4
    // + 80 + 32 = 138, so the item is 158 wide.
    CSize size(std::max(i + w / 2 + q + 32, q + i + caption.Width() + shortcutWidth + 32),
        std::max<int>(iconArea.cy, caption.Height() + box.Height() + 19));
    // Applied last, so that a control's fixed size acts on the finished measurement and not on one
    // of its parts.
    ApplyControlSizeOverride(size, control, false);
    return size;
}

// The drawing half puts out text only: caption, shortcut and description. Background, icon and
// check mark are not drawn here and the text colour is not set, so an override has to paint those
// and choose the colour before it calls this.
CSize CJQWPaintManager::DrawControlPopupParent(CDC* dc, CJQWControl* control, BOOL draw)
{
    CJQWCommandBar* bar = control->GetParent();
    const JQW_PAINT_BAR paintBar = bar ? bar->GetPaintBar() : JQW_PAINT_BAR();
    JQW_PAINT_CONTROL paintControl = control->GetPaintControl();
    // Done on the local copy ahead of the split between measuring and drawing, so both work with
    // the same text.
    if (!paintBar.keyboardCues)
        paintControl.caption = StripMnemonics(paintControl.caption);
    // A caption-and-description item: a bold caption with its description below it.
    const CString description = paintControl.style == JQW_STYLE_CAPTION_AND_DESCRIPTION ? control->GetDescription() : CString();
    // The described layout needs the style and a text; an item of that style with an empty
    // description is measured and drawn as an ordinary one.
    if (!draw && !description.IsEmpty())
        return MeasureDescribedPopupItem(dc, paintBar, paintControl, description);
    if (!draw) {
        CJQWDCTextMeasure measure(dc, this);
        return MeasurePopupItem(measure, paintBar, paintControl);
    }
    const CRect r = control->GetRect();
    // As measured: a double gripper is two icon columns wide.
    const int column = GetPopupBarIconSize(paintBar).cx;
    // The caption must start where measuring assumed. With a column of 22 and an indent of 4 it
    // starts at 26, with a double gripper at 48, and a label that is not indented starts at 4.
    const int q = control->GetType() == JQW_CONTROL_LABEL && !m_indentLabels ? 0 : paintBar.doubleGripper ? 2 * column : column;
    const int i = m_popupTextIndent;
    CRect captionRect(r.left + q + i, r.top, r.right, r.bottom);
    const CRect shortcutRect(r.left + q + 8, r.top, r.right - 19, r.bottom);
    const CString shortcut = paintControl.shortcutText;
    // Keeps a long caption off the shortcut. For a right edge of 200 and a shortcut 40 wide the
    // caption ends at 200 - 40 - 19 = 141, which is where the right-aligned shortcut begins in its
    // rectangle ending at 181.
    if (control->GetType() == JQW_CONTROL_BUTTON && !shortcut.IsEmpty())
        captionRect.right -= dc->GetTextExtent(shortcut).cx + 19;
    const UINT format = DT_END_ELLIPSIS | (paintBar.keyboardCues ? 0 : DT_NOPREFIX);
    const JQW_PAINT_STATE state = control->GetPaintState();
    // A split item whose enabled value is 4 still opens its popup but its command half is off, so
    // its text is drawn as disabled.
    const bool enabled = state.enabled && !(control->GetType() == JQW_CONTROL_SPLIT_BUTTON_POPUP && control->GetEnabledValue() == 4);
    dc->SetBkMode(TRANSPARENT);
    if (!description.IsEmpty()) {
        CFont* old = dc->SelectObject(GetBoldFont());
        // The first row is one bold line plus 10 pixels. Caption and shortcut are both centred in
        // that strip and so line up; with a line of 14 it is 24 high and the description starts at
        // 22.
        const int lineBottom = r.top + dc->GetTextExtent(CString(u" ")).cy + 10;
        captionRect.bottom = lineBottom;
        DrawControlText(dc, paintControl.caption, captionRect, format, TRUE, state.selected, enabled);
        if (!shortcut.IsEmpty()) {
            CRect sr(shortcutRect.left, shortcutRect.top, shortcutRect.right, lineBottom);
            DrawControlText(dc, shortcut, sr, DT_RIGHT | DT_NOPREFIX, TRUE, state.selected, enabled);
        }
        dc->SelectObject(GetRegularFont());
        // The right edge comes from the item and not from the caption's rectangle, which may have
        // been narrowed for the shortcut.
        CRect text(captionRect.left, captionRect.bottom - 2, r.right - 10, r.bottom);
        dc->DrawText(description, &text, DT_WORDBREAK | DT_NOPREFIX);
        dc->SelectObject(old);
        return CSize(0, 0);
    }
    DrawControlText(dc, paintControl.caption, captionRect, format, TRUE, state.selected, enabled);
    if (!shortcut.IsEmpty()) {
        CRect sr = shortcutRect;
        DrawControlText(dc, shortcut, sr, DT_RIGHT | DT_NOPREFIX, TRUE, state.selected, enabled);
    }
    return CSize(0, 0);
}

// Draws from back to front: the entry's background, then the icon, then caption and arrow. A
// record with default values stands in for a missing bar, so a control on its own is laid out as
// on a horizontal bar.
CSize CJQWPaintManager::DrawControlToolBarParent(CDC* dc, CJQWControl* control, BOOL draw)
{
    CJQWCommandBar* bar = control->GetParent();
    const JQW_PAINT_BAR paintBar = bar ? bar->GetPaintBar() : JQW_PAINT_BAR();
    const JQW_PAINT_CONTROL paintControl = control->GetPaintControl();
    if (!draw) {
        CJQWDCTextMeasure measure(dc, this);
        return MeasureToolBarItem(measure, paintBar, paintControl);
    }
    const int type = control->GetType();
    // Check boxes and radio buttons leave before the entry is drawn, so they get no button
    // background or frame.
    if (type == JQW_CONTROL_CHECKBOX || type == JQW_CONTROL_RADIO) {
        DrawCheckOrRadioControl(dc, control, paintBar, paintControl);
        return CSize(0, 0);
    }
    if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP)
        DrawSplitButtonFrame(dc, control, control->GetRect());
    else
        DrawControlEntry(dc, control);
    // The colour is set after the background is drawn and stays in the device context, where the
    // caption methods below take it from.
    const COLORREF text = GetControlTextColor(control);
    dc->SetTextColor(text);
    dc->SetBkMode(TRANSPARENT);

    CRect r = control->GetRect();
    const bool vertical = paintBar.IsVertical();
    const CSize icon = GetControlIconSize(paintBar, paintControl);
    const JQW_PAINT_STATE state = control->GetPaintState();
    // Every style but caption-only shows the icon, except plain popups of automatic style.
    const bool image = paintControl.iconShown && paintControl.style != JQW_STYLE_CAPTION
        && !(type == JQW_CONTROL_POPUP && paintControl.style == JQW_STYLE_AUTOMATIC);
    // Only the large layout uses this, giving all three popup types an arrow after the caption.
    // The layouts further down decide about the arrow by single types.
    const bool popupType = type == JQW_CONTROL_POPUP || type == JQW_CONTROL_BUTTON_POPUP || type == JQW_CONTROL_SPLIT_BUTTON_POPUP;

    // A large button keeps 4 pixels before its icon and gives the caption all that is left after
    // it, so a large icon of 32 leaves the caption everything from 36 on.
    if (control->GetStyle() == JQW_STYLE_LARGE) {
        if (vertical) {
            // Turned a quarter: the icon at the left, centred along, the caption after it.
            if (image)
                DrawImage(dc, CPoint(r.left + 4, r.top + (r.Height() - icon.cy) / 2), icon, control, state);
            if (paintControl.captionVisible)
                DrawLargeButtonCaption(dc, control, CRect(r.left + 4 + icon.cx, r.top, r.right, r.bottom), popupType, true);
            return CSize(0, 0);
        }
        if (image)
            DrawImage(dc, CPoint(r.left + (r.Width() - icon.cx) / 2, r.top + 4), icon, control, state);
        if (paintControl.captionVisible)
            DrawLargeButtonCaption(dc, control, CRect(r.left, r.top + 4 + icon.cy, r.right, r.bottom), popupType);
        return CSize(0, 0);
    }
    if (paintBar.captionsBelowIcons && image) {
        // The arrow part is cut off first so that icon and caption are centred over the command
        // part: a button 50 wide with a split width of 11 centres them in 39.
        if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP)
            r.right -= m_toolBarSplitWidth;
        DrawImage(dc, CPoint(r.left + (r.Width() - icon.cx) / 2, r.top + 4), icon, control, state);
        DrawCaptionWithArrow(dc, control, CRect(r.left, r.top + paintControl.buttonSize.cy, r.right, r.bottom), true,
            type == JQW_CONTROL_POPUP || type == JQW_CONTROL_BUTTON_POPUP);
        return CSize(0, 0);
    }
    // From here on `r` is the command part alone. The arrow part belongs to DrawSplitButtonFrame,
    // which has already been given the full rectangle.
    if (type == JQW_CONTROL_SPLIT_BUTTON_POPUP)
        r.right -= m_toolBarSplitWidth;
    if (image) {
        CPoint at(r.left + 3, r.top + (r.Height() - icon.cy) / 2);
        if (vertical)
            at = CPoint(r.left + (r.Width() - icon.cx) / 2, r.top + 3);
        // An icon without a caption is centred both ways. A split button is left out and keeps its
        // 3 pixels from the leading edge.
        if (!paintControl.captionVisible && (type == JQW_CONTROL_BUTTON || type == JQW_CONTROL_BUTTON_POPUP))
            at = CPoint(r.left + (r.Width() - icon.cx) / 2, r.top + (r.Height() - icon.cy) / 2);
        DrawImage(dc, at, icon, control, state);
    }
    // Three cases: a popup without an icon shows its centred caption and arrow whether or not
    // captions are visible, a popup with only an icon gets a small triangle at its right edge, and
    // the rest show a caption if it is visible.
    if (type == JQW_CONTROL_POPUP && !image) {
        DrawCaptionWithArrow(dc, control, r, true, true, vertical);
    } else if (type == JQW_CONTROL_POPUP && !paintControl.captionVisible) {
        const int y = r.CenterPoint().y;
        DrawTriangle(dc->GetSafeHdc(), CPoint(r.right - 9, y - 1), CPoint(r.right - 5, y - 1), CPoint(r.right - 7, y + 1), text);
    } else if (paintControl.captionVisible) {
        // The caption starts after a space of one button size, not of the icon's size. With a
        // button 22 wide it starts at 21, or at 22 with compact spacing; without an icon the
        // caption has the whole rectangle and is centred.
        CRect textRect = r;
        if (image && vertical)
            textRect.top = r.top + paintControl.buttonSize.cy;
        else if (image)
            textRect.left = r.left + paintControl.buttonSize.cx - (m_compactCaptionSpacing ? 0 : 1);
        DrawCaptionWithArrow(dc, control, textRect, !image, type == JQW_CONTROL_POPUP, vertical);
    }
    return CSize(0, 0);
}

// Draws mark, caption and focus frame, choosing its own text colour since the caller returns
// before setting one.
void CJQWPaintManager::DrawCheckOrRadioControl(CDC* dc, CJQWControl* control, const JQW_PAINT_BAR& paintBar,
    const JQW_PAINT_CONTROL& paintControl)
{
    const CRect r = control->GetRect();
    const bool vertical = paintBar.IsVertical();
    const JQW_PAINT_STATE state = control->GetPaintState();
    // The mark stands 3 pixels from the leading edge and is centred the other way: in a height of
    // 22 its top is (22 - 13) / 2 = 4.
    const CRect mark = vertical ? CRect(CPoint(r.left + (r.Width() - 13) / 2, r.top + 3), CSize(13, 13))
                                : CRect(CPoint(r.left + 3, r.top + (r.Height() - 13) / 2), CSize(13, 13));
    if (control->GetType() == JQW_CONTROL_RADIO)
        DrawRadioMark(dc, mark, TRUE, state.selected, state.pressed, control->GetChecked(), state.enabled);
    else
        DrawCheckMark(dc, mark, TRUE, state.selected, state.pressed, control->GetChecked(), state.enabled);
    dc->SetBkMode(TRANSPARENT);
    if (paintControl.captionVisible) {
        dc->SetTextColor(GetColor(GetRectangleTextColor(state.selected, state.enabled, state.barType, state.position)));
        // The caption starts where an icon's would end: 5 pixels after the mark.
        CRect text = r;
        if (vertical)
            text.top = mark.bottom + 5;
        else
            text.left = mark.right + 5;
        DrawCaptionWithArrow(dc, control, text, false, false, vertical);
    }
    // Selection values 2 and 3 come from the keyboard, so a control under the mouse (1) gets no
    // focus frame. Both colours are put back because the frame needs its own pair for a moment
    // only.
    if (control->GetSelected() == 2 || control->GetSelected() == 3) {
        const COLORREF oldText = dc->SetTextColor(GetColor(18));
        const COLORREF oldBack = dc->SetBkColor(GetColor(15));
        dc->DrawFocusRect(&r);
        dc->SetTextColor(oldText);
        dc->SetBkColor(oldBack);
    }
}

// The rectangle is ignored and both parts are drawn as one entry. An override can use it to draw
// command and arrow parts separately.
void CJQWPaintManager::DrawSplitButtonFrame(CDC* dc, CJQWControl* control, CRect)
{
    DrawControlEntry(dc, control);
}

void CJQWPaintManager::FillCommandBar(CDC* dc, CJQWCommandBar* bar)
{
    FillClient(dc, bar, GetColor(kFace));
}

// Goes through the virtual DrawRectangle, so a theme that replaces only that one changes the
// background of every control drawn by this method.
void CJQWPaintManager::DrawControlEntry(CDC* dc, CJQWControl* control)
{
    DrawRectangle(dc->GetSafeHdc(), control->GetRect(), control->GetPaintState());
}

// Works on a copy of the paint state, so only the text turns grey while the background still
// follows the real state. An enabled value of 3 counts as disabled for a large split button and
// changes nothing for a small one.
JQW_PAINT_STATE CJQWPaintManager::GetControlTextState(const CJQWControl* control)
{
    JQW_PAINT_STATE state = control->GetPaintState();
    if (control->GetType() == JQW_CONTROL_SPLIT_BUTTON_POPUP
        && control->GetEnabledValue() == (control->GetStyle() == JQW_STYLE_LARGE ? 3 : 4))
        state.enabled = false;
    return state;
}

COLORREF CJQWPaintManager::GetControlTextColor(CJQWControl* control)
{
    const JQW_PAINT_STATE state = GetControlTextState(control);
    return GetColor(GetRectangleTextColor(state.selected, state.enabled, state.barType, state.position));
}

COLORREF CJQWPaintManager::GetDropDownGlyphColor(const JQW_PAINT_STATE& state) const
{
    return GetColor(GetRectangleTextColor(state.selected, state.enabled, 1, 0));
}

// Captions, drop-down arrows and check box texts all take their colour index from here, so one
// override changes them together. This look ignores selection, bar type and position.
int CJQWPaintManager::GetRectangleTextColor(bool, bool enabled, int, int) const
{
    return enabled ? kButtonText : kGrayText;
}

// Empty here: without a theme, a selected or pressed control looks the same as an idle one.
void CJQWPaintManager::DrawRectangle(HDC, const CRect&, const JQW_PAINT_STATE&) const { }

// Only a floating bar has a caption; every other position gets a zero size. The size is worked out
// the same way whether or not it is drawn, and without a device context a text height of 13 is
// assumed.
CSize CJQWPaintManager::DrawCommandBarGripper(CDC* dc, CJQWCommandBar* bar, BOOL draw)
{
    if (!bar || bar->GetPosition() != 4)
        return CSize(0, 0);
    CFont* old = dc ? dc->SelectObject(GetSmallCaptionFont()) : nullptr;
    const int h = dc ? dc->GetTextExtent(CString(u" ")).cy : 13;
    CRect client;
    if (bar->GetSafeHwnd())
        bar->GetClientRect(&client);
    // The caption is at least 15 pixels high: a text height of 13 gives 3 to 18, a text height of
    // 20 gives 3 to 23.
    const CRect caption(3, 3, client.right - 3, h < 15 ? 18 : h + 3);
    if (draw && dc) {
        dc->SetBkMode(TRANSPARENT);
        dc->FillSolidRect(&caption, m_clrCaptionBack);
        dc->SetTextColor(m_clrCaptionText);
        // The title stops two caption heights before the right end. For a caption ending at 197
        // and 15 high, the text ends at 167.
        CRect text(5, 3, caption.right - 2 * caption.Height(), caption.bottom);
        dc->DrawText(bar->GetTitle(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (old)
        dc->SelectObject(old);
    return CSize(caption.Width(), caption.Height());
}

// Nothing is drawn even when asked; this look separates groups by empty space alone, 8 pixels in a
// menu and 6 on other bars.
CSize CJQWPaintManager::DrawCommandBarSeparator(CDC*, CJQWCommandBar* bar, CJQWControl*, BOOL)
{
    return bar && bar->IsPopupBar() ? CSize(8, 8) : CSize(6, 6);
}

CRect CJQWPaintManager::AdjustExcludeRect(CRect rect, int, bool, bool, const CJQWCommandBar*) const
{
    return rect;
}

CSize CJQWPaintManager::DrawSpecialControl(CDC* dc, int kind, CJQWControl* control, CJQWCommandBar* bar, BOOL draw,
    CSize size, BOOL hiddenControls)
{
    if (!control)
        return CSize(0, 0);
    const int position = bar ? bar->GetPosition() : 0;
    // Position 5 is a popup, which places its expand button along the bottom edge just like a bar
    // docked at the side.
    const bool sideways = position == 2 || position == 3 || position == 5;
    if (kind == 0) {
        // Measuring hands its result over through the control's rectangle, not the return value. A
        // bar of 200 by 26 gets an 11-pixel button from (187, 2) to (198, 24); a sideways one of
        // 26 by 200 gets (2, 187) to (24, 198).
        if (!draw) {
            control->SetRect(sideways ? CRect(2, size.cy - 13, size.cx - 2, size.cy - 2)
                                      : CRect(size.cx - 13, 2, size.cx - 2, size.cy - 2));
            return CSize(0, 0);
        }
        DrawControlEntry(dc, control);
        const COLORREF color = GetControlTextColor(control);
        const CRect r = control->GetRect();
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, color);
        CPen* oldPen = dc->SelectObject(&pen);
        auto chevron = [&](CPoint a, CPoint b, CPoint c) {
            dc->MoveTo(a);
            dc->LineTo(b);
            dc->LineTo(c);
        };
        if (!sideways) {
            const int x = r.CenterPoint().x;
            DrawTriangle(dc->GetSafeHdc(), CPoint(x - 2, r.bottom - 7), CPoint(x + 2, r.bottom - 7), CPoint(x, r.bottom - 5), color);
            // Offsets 0 and 1 make one chevron two pixels thick, 4 and 5 the second. LineTo leaves
            // out its last point, so the lower arm is given one step more: the columns drawn run
            // 2, 3, 4, 3, 2 from the left edge and both arms come out equal.
            if (hiddenControls)
                for (int dx : { 0, 1, 4, 5 })
                    chevron(CPoint(r.left + 2 + dx, r.top + 4), CPoint(r.left + 4 + dx, r.top + 6), CPoint(r.left + 1 + dx, r.top + 9));
        } else {
            DrawTriangle(dc->GetSafeHdc(), CPoint(r.left + 6, r.top + 3), CPoint(r.left + 6, r.top + 7), CPoint(r.left + 4, r.top + 5), color);
            // The same pair of chevrons turned downwards and stacked, again with the last point
            // one step too far because LineTo does not draw it.
            if (hiddenControls)
                for (int dy : { 0, 1, 4, 5 })
                    chevron(CPoint(r.right - 8, r.top + 2 + dy), CPoint(r.right - 6, r.top + 4 + dy), CPoint(r.right - 3, r.top + 1 + dy));
        }
        // The old pen has to be back before `pen` goes out of scope, since GDI does not delete an
        // object that is still selected.
        dc->SelectObject(oldPen);
        return CSize(0, 0);
    }
    // The height of 12 is returned for measuring and drawing alike and has to match what
    // DrawPopupExpandChevrons expects.
    if (kind == 1) {
        if (draw) {
            DrawControlEntry(dc, control);
            DrawPopupExpandChevrons(dc->GetSafeHdc(), control->GetRect());
        }
        return CSize(0, 12);
    }
    if (draw) {
        DrawControlEntry(dc, control);
        const CRect r = control->GetRect();
        const CPoint c = r.CenterPoint();
        // While idle these buttons stand on the floating bar's caption and take its text colour;
        // once hot they have an entry background of their own and take the control's. An open
        // popup counts only for the expand button.
        const bool hot = control->GetSelected() || control->GetPressed() || (kind == 3 && control->IsPopupOpen());
        const COLORREF color = hot ? GetControlTextColor(control) : m_clrCaptionText;
        if (kind == 3) {
            DrawTriangle(dc->GetSafeHdc(), CPoint(c.x - 3, c.y - 2), CPoint(c.x + 3, c.y - 2), CPoint(c.x, c.y + 1), color);
        } else {
            // The cross of the symbol font, eight points at every resolution.
            CFont marlett;
            // CreatePointFont scales with the resolution and this factor takes the scaling out
            // again: 80 tenths of a point at 96 dpi and 40 at 192 dpi both give a glyph about 11
            // pixels high. The lower bound of 1 keeps the division valid.
            const int dpi = std::max(dc->GetDeviceCaps(LOGPIXELSX), 1);
            marlett.CreatePointFont((80 * 96 + dpi / 2) / dpi, u"Marlett", dc);
            CFont* oldFont = dc->SelectObject(&marlett);
            const int oldMode = dc->SetBkMode(TRANSPARENT);
            const COLORREF oldColor = dc->SetTextColor(color);
            CRect box = r;
            dc->DrawText(CString(u"r"), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            dc->SetTextColor(oldColor);
            dc->SetBkMode(oldMode);
            dc->SelectObject(oldFont);
        }
    }
    return CSize(0, 0);
}

// These are four border widths, not coordinates; read as a rectangle the value would be empty.
CRect CJQWPaintManager::GetCommandBarBorders(CJQWCommandBar*) const
{
    return CRect(2, 2, 2, 2);
}

// The icon is looked up by width, and a control without one draws nothing. Only the enabled flag
// is used here; a look with hot or pressed icons has to override this.
void CJQWPaintManager::DrawImage(CDC* dc, CPoint point, CSize size, CJQWControl* control, const JQW_PAINT_STATE& state)
{
    CJQWImageManagerIcon* icon = control->GetImage(size.cx);
    if (!icon)
        return;
    CJQWIconImageHandle& image = state.enabled ? const_cast<CJQWIconImageHandle&>(icon->GetNormalImage())
                                               : icon->GetDisabledImage();
    icon->Draw(dc->GetSafeHdc(), point.x, point.y, image, size.cx);
}

CSize CJQWPaintManager::DrawTearOffGripper(CDC*, CRect, BOOL, BOOL)
{
    return CSize(0, 0);
}

CSize CJQWPaintManager::DrawDialogBarGripper(CDC*, CJQWCommandBar*, BOOL)
{
    return CSize(0, 0);
}

// Expects `source` to hold the finished, fully expanded picture in client coordinates.
// Neighbouring controls with the same rarely-used flag are joined into bands, and every step
// copies all bands again. It blocks the thread while it runs, and 0 means nothing was shown.
int CJQWPaintManager::AnimateExpand(CJQWCommandBar* bar, CDC* destination, CDC* source, BOOL topDown)
{
    const int steps = m_animationSteps;
    if (steps <= 0 || !destination || !source || !bar || !bar->GetSafeHwnd())
        return 0;
    CRect client;
    bar->GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    struct Band {
        int top, bottom;
        bool rare;
    };
    std::vector<Band> bands;
    std::vector<CJQWControl*> shown;
    for (int i = 0; i < bar->GetControlCount(); ++i)
        if (bar->GetControl(i)->IsVisible())
            shown.push_back(bar->GetControl(i));
    // A band ends where the first control with the other flag begins. Normal items to 44, rare
    // ones to 88 and normal ones after that, in a height of 112, give 0-44, 44-88 and 88-112. The
    // outer bands reach the client edges, so the border is copied too.
    if (topDown) {
        for (CJQWControl* control : shown) {
            const bool rare = control->IsRarelyUsed() != FALSE;
            if (bands.empty())
                bands.push_back({ 0, 0, rare });
            else if (bands.back().rare != rare) {
                bands.back().bottom = control->GetRect().top;
                bands.push_back({ control->GetRect().top, 0, rare });
            }
        }
        if (!bands.empty())
            bands.back().bottom = h;
    } else {
        // Built from the last control upwards: each new band runs to the top edge until a control
        // with the other flag cuts it short, so the list is ordered from the bottom.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            const bool rare = (*it)->IsRarelyUsed() != FALSE;
            if (bands.empty())
                bands.push_back({ 0, h, rare });
            else if (bands.back().rare != rare) {
                bands.back().top = (*it)->GetRect().bottom;
                bands.push_back({ 0, (*it)->GetRect().bottom, rare });
            }
        }
    }
    // Whole milliseconds per step, so 100 ms in 10 steps pause for 10 each. A negative duration
    // counts as no pause.
    const DWORD pause = DWORD(std::max(0, m_animationDuration / steps));
    for (int k = 1; k <= steps; ++k) {
        int y = topDown ? 0 : h;
        for (const Band& band : bands) {
            const int height = band.bottom - band.top;
            // At the last step this is the full height, so the animation ends on the exact source
            // picture. For a rare band of 44, step 5 of 10 draws 22 and the next band moves up to
            // meet it.
            const int drawn = band.rare ? height * k / steps : height;
            // Stacking from the bottom moves y before the copy because y is a band's top edge;
            // stacking from the top moves it afterwards.
            if (!topDown)
                y -= drawn;
            // A thin band can round to nothing at first, as 8 * 1 / 10 does, and is then skipped.
            if (drawn > 0)
                destination->StretchBlt(0, y, w, drawn, source, 0, band.top, w, height, SRCCOPY);
            if (topDown)
                y += drawn;
        }
        if (pause)
            ::Sleep(pause);
    }
    return steps;
}

// Runs to its end before returning, sleeping between steps. With no steps or a missing device
// context nothing is copied at all, so the caller must then show the popup itself.
void CJQWPaintManager::AnimatePopup(CDC* destination, CDC* source, CRect rect, int kind)
{
    const int steps = m_animationSteps;
    if (steps <= 0 || !destination || !source)
        return;
    const int w = rect.Width(), h = rect.Height();
    const DWORD pause = DWORD(std::max(0, m_animationDuration / steps));
    switch (kind) {
    case 2:
        // The visible part is the lower right corner of the picture, placed at the top left, so
        // the popup seems to grow out of that corner. At step 3 of 10, a popup of 100 by 200 shows
        // its last 30 columns and 60 rows.
        for (int k = 1; k <= steps; ++k) {
            const int cx = k * w / steps, cy = k * h / steps;
            destination->BitBlt(0, 0, cx, cy, source, rect.right - cx, rect.bottom - cy, SRCCOPY);
            if (pause)
                ::Sleep(pause);
        }
        break;
    case 3:
        // The bottom rows appear first at the top edge and move down as more rows follow; the last
        // step copies the full height.
        for (int k = 1; k <= steps; ++k) {
            const int cy = k * h / steps;
            destination->BitBlt(0, 0, w, cy, source, 0, h - cy, SRCCOPY);
            if (pause)
                ::Sleep(pause);
        }
        break;
    case 4: {
        // Three 32-bit sections: the popup, what lay under it, and the blend of both.
        CDC memory;
        memory.CreateCompatibleDC(nullptr);
        BYTE* popupBits = nullptr;
        BYTE* backBits = nullptr;
        BYTE* blendBits = nullptr;
        HBITMAP popup = CreateDibSection32(nullptr, w, h, &popupBits);
        HBITMAP back = CreateDibSection32(nullptr, w, h, &backBits);
        HBITMAP blend = CreateDibSection32(nullptr, w, h, &blendBits);
        if (popup && back && blend && popupBits && backBits && blendBits) {
            // The memory context's first bitmap is kept so that all three sections are deselected
            // by the time they are deleted.
            HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), popup);
            memory.BitBlt(0, 0, w, h, source, rect.left, rect.top, SRCCOPY);
            ::SelectObject(memory.GetSafeHdc(), back);
            // The background has to be saved before the first blended frame covers it. GDI may
            // hold these copies back, so GdiFlush comes before the loop reads the bits directly.
            memory.BitBlt(0, 0, w, h, destination, 0, 0, SRCCOPY);
            ::SelectObject(memory.GetSafeHdc(), blend);
            ::GdiFlush();
            const size_t bytes = size_t(w) * size_t(h) * 4;
            // Stops one step short, because the copy after the loop is the last frame and shows
            // the popup unblended.
            for (int k = 1; k < steps; ++k) {
                const DWORD start = ::GetTickCount();
                // With 10 steps alpha goes from 25 to 229. Only the three colour bytes of each
                // pixel are mixed, and the shift divides by 256, so a channel that is 255 in both
                // pictures becomes 254 until the final copy.
                const int alpha = 255 * k / steps;
                for (size_t b = 0; b < bytes; b += 4)
                    for (size_t c = 0; c < 3; ++c)
                        blendBits[b + c] = BYTE((popupBits[b + c] * alpha + backBits[b + c] * (255 - alpha)) >> 8);
                destination->BitBlt(rect.left, rect.top, w, h, &memory, 0, 0, SRCCOPY);
                // Only the rest of the frame's time is slept: drawing counts towards it.
                const DWORD spent = ::GetTickCount() - start;
                // Both values are unsigned, so subtracting without this test would turn a slow
                // frame into an enormous sleep.
                if (spent < pause)
                    ::Sleep(pause - spent);
            }
            ::SelectObject(memory.GetSafeHdc(), old);
        }
        for (HBITMAP bitmap : { popup, back, blend })
            if (bitmap)
                ::DeleteObject(bitmap);
        // Also reached when a section could not be created, in which case the popup appears at
        // once without the fade.
        destination->BitBlt(rect.left, rect.top, w, h, source, rect.left, rect.top, SRCCOPY);
        break;
    }
    default:
        break;
    }
}

// This look has no combo box of its own, so the plain callback wins when it is set. Otherwise only
// the text is drawn, between label and drop button: in a control from 0 to 120 with a label of 40
// and a button of 16, from 43 to 104.
CSize CJQWPaintManager::DrawControlComboBox(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    if (draw && dc && field.drawPlain) {
        field.drawPlain(dc);
        return CSize(0, 0);
    }
    if (draw && dc && control && field.drawText) {
        const CRect r = control->GetRect();
        field.drawText(dc, CRect(r.left + field.labelWidth + 3, r.top + 1, r.right - field.dropDownWidth, r.bottom - 1));
    }
    return CSize(0, 0);
}

// Follows the combo box version, except that the room kept at the right is a fixed 16 pixels, and
// only for a field with spin buttons.
CSize CJQWPaintManager::DrawControlEdit(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    if (draw && dc && field.drawPlain) {
        field.drawPlain(dc);
        return CSize(0, 0);
    }
    if (draw && dc && control && field.drawText) {
        const CRect r = control->GetRect();
        field.drawText(dc, CRect(r.left + field.labelWidth + 3, r.top + 1, r.right - (field.spin ? 16 : 0), r.bottom - 1));
    }
    return CSize(0, 0);
}

namespace {
// The classic check box or radio button of the system.
void DrawClassicMark(CDC* dc, CRect rect, UINT kind, int pressed, int checked, bool enabled)
{
    UINT state = kind;
    if (checked)
        state |= DFCS_CHECKED;
    // Any non-zero value counts, so a press by keyboard looks the same as one by mouse.
    if (pressed)
        state |= DFCS_PUSHED;
    // The third state has no flag of its own here: a value of 2 sets the checked flag above and
    // this one as well, giving a greyed tick in an enabled control.
    if (!enabled || checked == 2)
        state |= DFCS_INACTIVE;
    ::DrawFrameControl(dc->GetSafeHdc(), &rect, DFC_BUTTON, state);
}
} // namespace

// The size comes back even without a device context. DrawCheckOrRadioControl reserves 13 by 13
// itself and ignores this result, so a different mark size has to be changed there too.
CSize CJQWPaintManager::DrawCheckMark(CDC* dc, CRect rect, BOOL draw, bool, int pressed, int checked, bool enabled)
{
    if (draw && dc)
        DrawClassicMark(dc, rect, DFCS_BUTTONCHECK, pressed, checked, enabled);
    return CSize(13, 13);
}

CSize CJQWPaintManager::DrawRadioMark(CDC* dc, CRect rect, BOOL draw, bool, int pressed, int checked, bool enabled)
{
    if (draw && dc)
        DrawClassicMark(dc, rect, DFCS_BUTTONRADIO, pressed, checked, enabled);
    return CSize(13, 13);
}

void CJQWPaintManager::FillStatusBar(CDC* dc, CWnd* bar)
{
    FillClient(dc, bar, GetColor(kFace));
}

// Works through the pane from back to front, shrinking `rect` as it goes: margins first, then
// alignment, then the icon, and the text gets what is left.
void CJQWPaintManager::DrawStatusBarPaneEntry(CDC* dc, CRect rect, const JQW_PAINT_STATUS_PANE& pane)
{
    constexpr UINT kNoBorders = 0x100, kDisabled = 0x04000000;
    const bool enabled = !(pane.style & kDisabled);
    if (pane.backgroundColor != CLR_NONE) {
        CRect fill = rect;
        // A pane with borders keeps its outermost pixel free of the fill, which leaves the frame
        // visible.
        if (!(pane.style & kNoBorders))
            fill.DeflateRect(1, 1);
        dc->FillSolidRect(&fill, pane.backgroundColor);
    }
    // Selected before any text is measured, because the alignment below depends on the width in
    // this font.
    CFont* old = pane.font ? dc->SelectObject(pane.font) : nullptr;
    rect.DeflateRect(pane.margins);
    CJQWImageManagerIcon* icon = pane.icon;
    // The gap of 2 counts only when text follows, so an icon alone is centred exactly.
    const int iconWidth = icon ? icon->GetWidth() + (pane.text.IsEmpty() ? 0 : 2) : 0;
    if (pane.alignment == 1 || pane.alignment == 2) {
        // Icon and text are aligned as one block. Text of 40 with an icon of 16 needs 58; in a
        // width of 100 it starts at 21 when centred and at 42 when right-aligned. A block that
        // does not fit stays at the left, so its beginning remains readable.
        const int needed = (pane.text.IsEmpty() ? 0 : int(dc->GetTextExtent(pane.text).cx)) + iconWidth;
        if (needed <= rect.Width())
            rect.left = pane.alignment == 2 ? rect.right - needed : rect.left + (rect.Width() - needed) / 2;
    }
    // An icon wider than the pane is left out entirely, and the text then starts at the pane's
    // left margin.
    if (icon && rect.Width() >= icon->GetWidth()) {
        const int y = rect.top + (rect.Height() - icon->GetHeight()) / 2;
        icon->Draw(dc->GetSafeHdc(), rect.left, y,
            enabled ? const_cast<CJQWIconImageHandle&>(icon->GetNormalImage()) : icon->GetDisabledImage());
        rect.left += icon->GetWidth() + 2;
    }
    // A disabled pane keeps its icon, greyed, and shows its text only when told to, in grey.
    if ((enabled || pane.showTextWhenDisabled) && !pane.text.IsEmpty()) {
        dc->SetBkMode(TRANSPARENT);
        COLORREF color = GetColor(kGrayText);
        // The pane's own colour comes first, then the manager's status text colour, then the
        // button text colour. A disabled pane ignores all three and stays grey.
        if (enabled)
            color = pane.textColor != CLR_NONE      ? pane.textColor
                : m_clrStatusText != COLORREF(-1) ? m_clrStatusText
                                                  : GetColor(kButtonText);
        dc->SetTextColor(color);
        dc->DrawText(pane.text, pane.text.GetLength(), &rect, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_NOPREFIX);
    }
    if (old)
        dc->SelectObject(old);
}

// Shadow at the top left and light at the bottom right make the pane look sunken. The gripper pane
// gets the same frame.
void CJQWPaintManager::DrawStatusBarPaneBorder(CDC* dc, CRect rect, BOOL)
{
    Draw3dRectByIndex(dc->GetSafeHdc(), rect, kShadow, kLight);
}

// Three ridges of diagonal lines in the corner, each two shadow lines over a light one, placed
// from the device context's origin.
void CJQWPaintManager::DrawStatusBarGripper(CDC* dc, CRect rect)
{
    const HDC hdc = dc->GetSafeHdc();
    const int w = rect.Width(), h = rect.Height();
    auto line = [&](int x0, int y0, int x1, int y1, COLORREF color) {
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ old = SelectObject(hdc, pen);
        MoveToEx(hdc, x0, y0, nullptr);
        LineTo(hdc, x1, y1);
        // The pen is taken out of the device context before it is deleted, as GDI does not delete
        // a selected one.
        SelectObject(hdc, old);
        DeleteObject(pen);
    };
    for (int k = 0; k < 3; ++k) {
        // For a size of 20 by 20 the bottom row starts at columns 17 and 16 for the first ridge,
        // 13 and 12 for the second. The light lines start at 15 and 11, so each ridge takes three
        // columns and leaves the fourth open.
        line(w - 3 - 4 * k, h - 2, w - 1, h - 4 - 4 * k, GetColor(kShadow));
        line(w - 4 - 4 * k, h - 2, w - 1, h - 5 - 4 * k, GetColor(kShadow));
    }
    for (int k = 0; k < 3; ++k)
        line(w - 5 - 4 * k, h - 2, w - 1, h - 6 - 4 * k, GetColor(kLight));
}

// Excluding the area before the fill keeps it from being painted over and flickering. Saving and
// restoring the device context lifts the exclusion again, so later drawing is not clipped by it.
void CJQWPaintManager::FillWorkspace(CDC* dc, CRect workspace, CRect exclude)
{
    const int saved = dc->SaveDC();
    dc->ExcludeClipRect(&exclude);
    dc->FillSolidRect(&workspace, GetColor(12));
    dc->RestoreDC(saved);
}

void CJQWPaintManager::SetCommandBarRegion(CJQWCommandBar*) { }

void CJQWPaintManager::ReservedHook(void*) { }

CSize CJQWPaintManager::DrawListBoxControl(CDC*, CJQWControl*, CRect, BOOL, BOOL, CJQWCommandBars*)
{
    return CSize(0, 0);
}

// With `skip` set nothing happens here, as this look gives the tip window no shape of its own.
void CJQWPaintManager::DrawKeyboardTip(CDC* dc, CJQWCommandBarKeyboardTip* tip, BOOL skip)
{
    if (skip || !dc || !tip)
        return;
    CRect client;
    tip->GetClientRect(&client);
    CFont* old = dc->SelectObject(GetStatusFont());
    dc->FillSolidRect(&client, GetColor(24));
    const COLORREF frame = ::GetSysColor(COLOR_3DSHADOW);
    dc->Draw3dRect(&client, frame, frame);
    dc->SetBkMode(TRANSPARENT);
    // The tip's enabled flag changes only the text colour; face and frame stay the same.
    // DT_NOPREFIX lets a tip that contains '&' show it as a character.
    dc->SetTextColor(GetColor(tip->m_bEnabled ? 23 : kGrayText));
    dc->DrawText(tip->m_strTip, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(old);
}
