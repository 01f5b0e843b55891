/*
 * Measures the items of menus and toolbars and draws their small glyphs, lines and discs, as the
 * common base of the numbered themes. Measuring strips the mnemonic marks from a caption, adds
 * room for icon, arrow and split part from metrics the theme can vary, and for buttons and menu
 * items ends with the control's fixed size. Colours are looked up in the theme's own table first
 * and in the colour manager after that. One theme is installed for the process through
 * SetGlobalPaintManager, which takes over a reference and refreshes the metrics before drawing.
 */
#include "toolkit/commandbars/PaintManager.h"

#include "platform/framework/DC.h"
#include "platform/framework/Wnd.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/DefaultTheme.h"
#include "toolkit/commandbars/GalleryPaintManager.h"
#include "toolkit/commandbars/themes/NativeXPTheme.h"
#include "toolkit/commandbars/themes/Office2007Theme.h"
#include "toolkit/commandbars/themes/WhidbeyTheme.h"
#include "toolkit/drawing/ColorManager.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

// Each ampersand is dropped and the character after it is kept as it is, so "&File" gives "File"
// and "A && B" gives "A & B". An ampersand at the very end just disappears.
CString StripMnemonics(const CString& caption)
{
    CString out;
    const int n = caption.GetLength();
    for (int i = 0; i < n; ++i) {
        WCHAR c = caption.GetAt(i);
        if (c == u'&') {
            if (i + 1 >= n)
                break;
            c = caption.GetAt(++i);
        }
        out += c;
    }
    return out;
}

// Breaks at the space nearest the middle, trying the right side first at equal distance. "Paste
// Special" has 13 characters, so n is 6: positions 6 and 7 are letters, 5 is the space, and the
// lines are "Paste" and "Special". On false, `first` holds the whole caption and `second` is
// empty.
bool SplitCaptionInTwo(const CString& caption, CString& first, CString& second)
{
    first = caption;
    second.Empty();
    const int length = caption.GetLength();
    if (length < 4 || caption.Find(u' ') < 1)
        return false;
    const int n = length / 2;
    // n, n + 1, n - 1, n + 2, n - 2, ... within [2, 2n - 1].
    for (int step = 0; n - step >= 2 || n + step <= 2 * n - 1; ++step) {
        const int candidates[2] = { n + step, n - step };
        for (int k = 0; k < (step == 0 ? 1 : 2); ++k) {
            const int i = candidates[k];
            // Keeps at least two characters in front of the break.
            if (i < 2 || i > 2 * n - 1 || i >= length)
                continue;
            if (caption.GetAt(i) == u' ') {
                first = caption.Left(i);
                second = caption.Mid(i + 1);
                return true;
            }
        }
    }
    return false;
}

CJQWPaintManager::CJQWPaintManager()
    : m_pGalleryPaintManager(new CJQWControlGalleryPaintManager(this))
{
    // Images computed for the previous look (disabled, faded, shadow) are made again for this one.
    GetImageManager()->RefreshAll();
}

CJQWPaintManager::~CJQWPaintManager()
{
    delete m_pGalleryPaintManager;
}

// Type 0 follows the menu bar flag, every other type the toolbar flag; a null bar is not flat.
bool CJQWPaintManager::IsFlatBar(const CJQWCommandBar* bar) const
{
    return bar && (bar->GetType() == 0 ? m_flatMenuBar : m_flatToolBar);
}

// Takes ownership of the new manager and deletes the old one. Setting the present one again must
// do nothing, or it would be deleted while still in use.
void CJQWPaintManager::SetGalleryPaintManager(CJQWControlGalleryPaintManager* manager)
{
    if (manager == m_pGalleryPaintManager)
        return;
    delete m_pGalleryPaintManager;
    m_pGalleryPaintManager = manager;
}

// The object deletes itself at zero, so it has to come from new, and a caller must not touch it
// after giving up its reference.
void CJQWPaintManager::InternalRelease()
{
    if (--m_refs == 0)
        delete this;
}

int CJQWPaintManager::GetControlHeight() const
{
    return std::max(m_baseTextHeight, 22);
}

CSize CJQWPaintManager::GetAutoIconSize(bool large) const
{
    if (!m_autoIconSize)
        return large ? CSize(32, 32) : CSize(16, 16);
    const int h = GetControlHeight();
    // Sides are multiples of 8 and at least 16. A control height of 22 gives 18 / 8 = 2, or 16
    // pixels, and 36 / 8 = 4, or 32 for large icons; a height of 30 gives 24 and 48.
    const int n = (large ? 2 * h - 8 : h - 4) / 8;
    const int side = std::max(n, 2) * 8;
    return CSize(side, side);
}

int CJQWPaintManager::GetSplitDropDownWidth() const
{
    // Base text heights up to 19 are raised to 22 here, giving a width of 2 * 22 - 17 = 27. With a
    // fixed control height the text height is used without that minimum.
    const int h = m_fixedControlHeight > 0 ? m_baseTextHeight : std::max(m_baseTextHeight + 3, 22);
    return 2 * h - 17;
}

CSize CJQWPaintManager::GetPopupBarIconSize(const JQW_PAINT_BAR& bar) const
{
    // A 16 by 16 icon with a base text height of 22 gives max(20, 26) by max(22, 22), so 26 by 22.
    return CSize(std::max<int>(bar.iconSize.cx + 4, m_baseTextHeight + 4), std::max<int>(bar.iconSize.cy + 6, m_baseTextHeight));
}

int CJQWPaintManager::GetPopupBarGripperWidth(const JQW_PAINT_BAR& bar) const
{
    if (!bar.isPopupBar)
        return 0;
    const int w = GetPopupBarIconSize(bar).cx;
    // Continuing with a 26-pixel icon area, the gripper is 27 wide, or 53 when doubled.
    return (bar.doubleGripper ? 2 * w : w) + 1;
}

// The part of a split button that runs the command, which is the whole rectangle less the arrow
// part.
CRect CJQWPaintManager::GetSplitButtonCommandRect(const JQW_PAINT_BAR& bar, const JQW_PAINT_CONTROL& control) const
{
    CRect r = control.rect;
    if (bar.isPopupBar)
        r.right -= m_popupSplitWidth;
    else if (control.style == JQW_STYLE_LARGE) {
        // A large button has its arrow part at the left on a vertical bar and at the bottom on a
        // horizontal one.
        if (bar.IsVertical())
            r.left += GetSplitDropDownWidth();
        else
            r.bottom -= GetSplitDropDownWidth();
    } else
        r.right -= m_toolBarSplitWidth + 1;
    return r;
}

// Large icons are for large controls on toolbars and in grouped popups; a large control in a plain
// menu keeps its normal icon size.
CSize CJQWPaintManager::GetControlIconSize(const JQW_PAINT_BAR& bar, const JQW_PAINT_CONTROL& control) const
{
    if (control.style == JQW_STYLE_LARGE && (!bar.isPopupBar || bar.grouped))
        return bar.largeIconSize;
    return control.iconSize;
}

// Width here means the length along the bar, so on a vertical bar a fixedWidth of 80 sets cy. Zero
// or negative values leave the measured size alone.
void CJQWPaintManager::ApplyControlSizeOverride(CSize& size, const JQW_PAINT_CONTROL& control, bool vertical) const
{
    if (control.fixedWidth > 0)
        (vertical ? size.cy : size.cx) = control.fixedWidth;
    if (control.fixedHeight > 0)
        (vertical ? size.cx : size.cy) = control.fixedHeight;
}

CSize CJQWPaintManager::MeasurePopupItem(const CJQWTextMeasure& text, const JQW_PAINT_BAR& bar, const JQW_PAINT_CONTROL& control) const
{
    const CSize iconArea = GetPopupBarIconSize(bar);
    int q = bar.doubleGripper ? 2 * iconArea.cx : iconArea.cx;
    // A label that is not indented starts at the left edge, so it needs no room for the icon
    // column.
    if (control.type == JQW_CONTROL_LABEL && !m_indentLabels)
        q = 0;
    const CString caption = StripMnemonics(control.caption);
    // The default item is drawn in the bold font, and measured in it.
    const JQWPaintFont font = control.defaultItem ? JQWPaintFont::Bold : JQWPaintFont::Regular;
    const int captionWidth = caption.IsEmpty() ? 0 : text.GetTextExtent(font, caption).cx;
    const int shortcutWidth = control.shortcutText.IsEmpty() ? 0 : text.GetTextExtent(font, control.shortcutText).cx;
    // With an icon area of 26, an indent of 5, a caption of 60 and a shortcut of 40, the width is
    // 40 + 5 + 60 + 26 + 32 = 163.
    CSize size(shortcutWidth + m_popupTextIndent + captionWidth + q + 32, iconArea.cy);
    ApplyControlSizeOverride(size, control, false);
    return size;
}

// `bw` and `bh` are the size of the button without its caption. On a horizontal bar a caption of
// 40 by 13 beside a 23 by 22 button gives 66 by 22, or 67 by 22 with compact spacing; without an
// image the width is 48.
CSize CJQWPaintManager::MeasureIconAndCaption(const CJQWTextMeasure& text, const JQW_PAINT_BAR& bar, const CString& caption,
    int bw, int bh, bool image) const
{
    const CSize c = text.GetTextExtent(JQWPaintFont::Regular, StripMnemonics(caption));
    if (bar.IsVertical()) {
        // The caption runs downwards: its width is the length along the bar.
        const int across = std::max<int>(bw, c.cy + 6);
        return image ? CSize(across, c.cx + bw + 3) : CSize(across, c.cx + 8);
    }
    const int high = std::max<int>(bh, c.cy + 6);
    if (image)
        return CSize(c.cx + bw + (m_compactCaptionSpacing ? 4 : 3), high);
    return CSize(c.cx + 8, high);
}

CSize CJQWPaintManager::MeasureCaptionWithArrow(const CJQWTextMeasure& text, const CString& caption, bool vertical, bool dropDown) const
{
    CString plain = StripMnemonics(caption);
    if (plain.IsEmpty()) {
        // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        // An empty caption is measured as a space, so that the item keeps the height of a text
        // line.
        plain = u" ";
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
    }
    CSize s = text.GetTextExtent(JQWPaintFont::Regular, plain);
    if (dropDown)
        s.cx += m_compactCaptionSpacing ? 8 : 10;
    // The swap comes after the arrow's room is added, so that this room also runs along a vertical
    // bar.
    if (vertical)
        std::swap(s.cx, s.cy);
    return s;
}

// The height is a fixed 24 for one or two lines; only the width is measured. The arrow stands on
// the second line, so lines of 50 and 45 pixels with an arrow give max(50, 53) = 53.
CSize CJQWPaintManager::MeasureLargeButtonCaption(const CJQWTextMeasure& text, const CString& caption, bool vertical, bool dropDown) const
{
    const CString plain = StripMnemonics(caption);
    CString first = plain, second;
    if (m_twoLineCaptions)
        SplitCaptionInTwo(plain, first, second);
    auto width = [&](const CString& line) {
        return static_cast<int>(text.GetTextExtent(JQWPaintFont::Regular, line.IsEmpty() ? CString(u" ") : line).cx);
    };
    CSize s(std::max(width(first), width(second) + (dropDown ? 8 : 0)), 24);
    if (vertical)
        std::swap(s.cx, s.cy);
    return s;
}

// `along` runs along the bar and `across` at right angles to it. At a control height of 22 `along`
// starts at max(41, 42) = 42, and a 32-pixel icon with an arrow part of 27 makes `across` 32 + 27
// + 7 = 66.
CSize CJQWPaintManager::MeasureLargeButton(const CJQWTextMeasure& text, const JQW_PAINT_BAR& bar, const JQW_PAINT_CONTROL& control) const
{
    const bool vertical = bar.IsVertical();
    const CSize icon = GetControlIconSize(bar, control);
    int along = std::max(2 * GetControlHeight() - 3, 42);
    int across = m_fixedControlHeight > 0 ? 3 * m_fixedControlHeight : icon.cy + GetSplitDropDownWidth() + 7;
    const bool dropDown = control.type == JQW_CONTROL_POPUP || control.type == JQW_CONTROL_BUTTON_POPUP
        || control.type == JQW_CONTROL_SPLIT_BUTTON_POPUP;
    if (control.captionVisible) {
        // Measured unturned on vertical bars too, because the caption's width is what lengthens
        // `along`; a swapped size would put the fixed 24 there.
        const CSize c = MeasureLargeButtonCaption(text, control.caption, false, dropDown);
        along = std::max<int>(along, c.cx + (vertical ? 6 : 5));
    }
    CSize size = vertical ? CSize(across, along) : CSize(along, across);
    ApplyControlSizeOverride(size, control, vertical);
    return size;
}

// Large buttons go to MeasureLargeButton; the other buttons are sized by caption, icon and arrow,
// and the control's fixed size is applied at the end.
CSize CJQWPaintManager::MeasureToolBarItem(const CJQWTextMeasure& text, const JQW_PAINT_BAR& bar, const JQW_PAINT_CONTROL& control) const
{
    const int type = control.type;
    if (type == JQW_CONTROL_CHECKBOX || type == JQW_CONTROL_RADIO) {
        // The 13-pixel mark stands where an icon would, in a 22-pixel button.
        CSize size = control.captionVisible ? MeasureIconAndCaption(text, bar, control.caption, 22, control.buttonSize.cy, true)
                                            : CSize(22, control.buttonSize.cy);
        // Without a caption nothing has turned the size yet; with one, MeasureIconAndCaption has
        // already done it.
        if (!control.captionVisible && bar.IsVertical())
            std::swap(size.cx, size.cy);
        ApplyControlSizeOverride(size, control, bar.IsVertical());
        return size;
    }
    // Fields get their size from MeasureEditOrCombo, so edits and combos yield an empty size here,
    // as do custom controls and unknown types.
    if (type == JQW_CONTROL_COMBO || type == JQW_CONTROL_EDIT || type == JQW_CONTROL_CUSTOM || type < 1 || type > 10)
        return CSize(0, 0);
    if (control.style == JQW_STYLE_LARGE)
        return MeasureLargeButton(text, bar, control);
    const bool vertical = bar.IsVertical();
    // A popup in automatic style shows its caption alone, even when an icon is available.
    const bool image = control.iconShown && control.style != JQW_STYLE_CAPTION
        && !(type == JQW_CONTROL_POPUP && control.style == JQW_STYLE_AUTOMATIC);
    const bool split = type == JQW_CONTROL_SPLIT_BUTTON_POPUP;
    const CSize icon = GetControlIconSize(bar, control);
    const CSize button = control.buttonSize;
    CSize size;
    if (bar.captionsBelowIcons && image) {
        const CSize c = MeasureCaptionWithArrow(text, control.caption, false,
            type == JQW_CONTROL_POPUP || type == JQW_CONTROL_BUTTON_POPUP);
        int width = std::max<int>(c.cx, icon.cx + 10) + (split ? m_toolBarSplitWidth : 0);
        const int height = c.cy + button.cy;
        // The item is never narrower than it is high: a 30 by 13 caption under a 16-pixel icon in
        // a 22-pixel button is 30 wide and 35 high, and becomes 35 by 35.
        size = CSize(std::max(width, height), height);
    } else if (type == JQW_CONTROL_POPUP) {
        if (image && control.captionVisible)
            size = MeasureIconAndCaption(text, bar, control.caption, button.cx, button.cy, true);
        else if (image)
            size = CSize(button.cx + 7, button.cy);
        else {
            size = MeasureCaptionWithArrow(text, control.caption, vertical, true);
            size += CSize(6, 6);
        }
    } else if (split) {
        // Without an image a 22 by 22 square stands in for the button, so the command part does
        // not shrink to nothing.
        const CSize b = image ? button : CSize(22, 22);
        if (control.captionVisible) {
            size = MeasureIconAndCaption(text, bar, control.caption, b.cx, b.cy, image);
            // The split part widens the item on vertical bars as well, which matches
            // GetSplitButtonCommandRect taking it off the right.
            size.cx += m_toolBarSplitWidth;
        } else
            size = CSize(b.cx + m_toolBarSplitWidth, b.cy);
    } else if (control.captionVisible)
        size = MeasureIconAndCaption(text, bar, control.caption, image ? button.cx : 22, button.cy, image);
    else
        size = button;
    ApplyControlSizeOverride(size, control, vertical);
    return size;
}

// The height comes from the icon title font unless the theme fixes it; the label's share of the
// field is returned separately in labelWidth.
CJQWPaintManager::FieldLayout CJQWPaintManager::MeasureEditOrCombo(const CJQWTextMeasure& text, const JQW_PAINT_BAR& bar,
    const JQW_PAINT_CONTROL& control) const
{
    FieldLayout out;
    const bool combo = control.type == JQW_CONTROL_COMBO;
    const CString caption = StripMnemonics(control.caption);
    const int titleSpace = text.GetTextExtent(JQWPaintFont::IconTitle, u" ").cy;
    int h;
    if (m_fixedControlHeight > 0)
        h = m_fixedControlHeight;
    else if (!combo)
        h = titleSpace + 7;
    else
        h = titleSpace >= 13 ? titleSpace + 7 : 20;
    if (combo) {
        const int m = static_cast<int>((static_cast<int64_t>(h) * 9 + 7) / 14); // rounded as MulDiv does
        out.dropDownWidth = m >= 14 ? m + 1 : 15;
    }
    if (control.captionVisible && m_fixedControlHeight <= 0)
        h = std::max(h, static_cast<int>(text.GetTextExtent(JQWPaintFont::Regular, u" ").cy) + 7);
    const int label = (caption.IsEmpty() ? 0 : static_cast<int>(text.GetTextExtent(JQWPaintFont::Regular, caption).cx)) + 5;
    // In a popup the gripper is added to the control's width, and the label is counted whether or
    // not the caption is shown.
    if (bar.isPopupBar) {
        const int gripper = GetPopupBarGripperWidth(bar);
        out.labelWidth = gripper + m_popupTextIndent + label;
        out.size = CSize(gripper + control.width, h);
        return out;
    }
    const int g = control.iconShown ? static_cast<int>(GetControlIconSize(bar, control).cx) + 4 : 0;
    const int buttonHeight = combo ? bar.buttonSize.cy : control.buttonSize.cy;
    h = std::max(h, buttonHeight);
    out.labelWidth = control.captionVisible ? g + label : g;
    // On a toolbar control.width is the total, with icon and label inside it, and the field is at
    // least as high as the buttons.
    out.size = CSize(control.width, h);
    return out;
}

// Half the base is a quarter... of nothing but the width: a 20 by 20 rectangle at the origin gives
// s = 10 - 4 = 6 and the points (4, 7), (16, 7) and (10, 13). In narrow rectangles s stops at 2.
std::array<CPoint, 3> CJQWPaintManager::DownTrianglePoints(const CRect& rect)
{
    const int s = std::max(rect.Width() / 2 - 4, 2);
    const int x = (rect.left + rect.right) / 2;
    const int y = (rect.top + rect.bottom) / 2 - s / 2;
    return { CPoint(x - s, y), CPoint(x + s, y), CPoint(x, y + s) };
}

void CJQWPaintManager::DrawTriangle(HDC dc, CPoint a, CPoint b, CPoint c, COLORREF color)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const POINT points[3] = { a, b, c };
    Polygon(dc, points, 3);
    // The old objects go back first, because GDI does not delete a pen or brush properly while it
    // is selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void CJQWPaintManager::DrawDownTriangle(HDC dc, const CRect& rect, COLORREF color) const
{
    const std::array<CPoint, 3> p = DownTrianglePoints(rect);
    DrawTriangle(dc, p[0], p[1], p[2], color);
}

namespace {

// One-pixel polyline; the last point is not drawn, as with every line.
void Polyline3(HDC dc, CPoint a, CPoint b, CPoint c, int dx, int dy)
{
    MoveToEx(dc, a.x + dx, a.y + dy, nullptr);
    LineTo(dc, b.x + dx, b.y + dy);
    LineTo(dc, c.x + dx, c.y + dy);
}

// Keeps a solid one-pixel pen selected for the life of a block, then restores the former pen and
// deletes its own.
class PenScope {
public:
    PenScope(HDC dc, COLORREF color) : m_dc(dc), m_pen(CreatePen(PS_SOLID, 1, color)), m_old(SelectObject(dc, m_pen)) { }
    ~PenScope()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_pen);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    HDC m_dc;
    // Must stay declared ahead of m_old: members are initialised in this order, and m_old comes
    // from selecting this pen.
    HPEN m_pen;
    HGDIOBJ m_old;
};

} // namespace

COLORREF CJQWPaintManager::GetColor(int index) const
{
    // A number outside 0 to 62 is taken as a colour in itself. RGB(0, 0, 0) therefore cannot be
    // passed this way, since it reads as index 0.
    if (index < 0 || index > 62)
        return static_cast<COLORREF>(index);
    const COLORREF own = m_themeColors[index];
    // An entry the theme leaves unset falls back to the shared colour manager.
    return own != JQW_COLOR_UNSET ? own : GetColorManager()->GetColor(index);
}

// Both arrays must hold `count` entries in matching order; indexes outside the table are skipped.
void CJQWPaintManager::SetStandardColors(int count, const int* indexes, const COLORREF* values)
{
    for (int i = 0; i < count; ++i)
        if (indexes[i] >= 0 && indexes[i] < JQW_COLOR_COUNT)
            m_themeColors[indexes[i]].SetStandardValue(values[i]);
}

// LineTo leaves out its end point, so x1 is one past the last pixel drawn.
void CJQWPaintManager::DrawHorizontalLine(HDC dc, int x0, int y, int x1, COLORREF color)
{
    PenScope pen(dc, color);
    MoveToEx(dc, x0, y, nullptr);
    LineTo(dc, x1, y);
}

void CJQWPaintManager::DrawVerticalLine(HDC dc, int x, int y0, int y1, COLORREF color)
{
    PenScope pen(dc, color);
    MoveToEx(dc, x, y0, nullptr);
    LineTo(dc, x, y1);
}

void CJQWPaintManager::Draw3dRectByIndex(HDC dc, const CRect& r, int topLeft, int bottomRight) const
{
    if (r.IsRectEmpty())
        return;
    const COLORREF tl = GetColor(topLeft), br = GetColor(bottomRight);
    // The top and left lines stop a pixel short, which leaves the top right and bottom left
    // corners to the bottomRight colour.
    DrawHorizontalLine(dc, r.left, r.top, r.right - 1, tl);
    DrawVerticalLine(dc, r.left, r.top, r.bottom - 1, tl);
    DrawVerticalLine(dc, r.right - 1, r.top, r.bottom, br);
    DrawHorizontalLine(dc, r.left, r.bottom - 1, r.right, br);
}

// For a left arrow `p` is the tip, with the base two pixels to its right; for a down arrow `p` is
// the middle, with the tip one pixel below.
void CJQWPaintManager::DrawDropDownGlyph(HDC dc, CPoint p, bool left, COLORREF color) const
{
    if (left)
        DrawTriangle(dc, CPoint(p.x + 2, p.y - 2), CPoint(p.x + 2, p.y + 2), p, color);
    else
        DrawTriangle(dc, CPoint(p.x - 2, p.y - 1), CPoint(p.x + 2, p.y - 1), CPoint(p.x, p.y + 1), color);
}

// The state has no influence here; the glyph is the same as in the plain version.
void CJQWPaintManager::DrawDropDownGlyph(HDC dc, CPoint point, bool left, COLORREF color, const JQW_PAINT_STATE&) const
{
    DrawDropDownGlyph(dc, point, left, color);
}

void CJQWPaintManager::DrawMenuCheckMark(HDC dc, const CRect& rect, COLORREF color) const
{
    PenScope pen(dc, color);
    const int x = (rect.left + rect.right) / 2;
    const int y = (rect.top + rect.bottom) / 2;
    // A right-to-left context flips x, so the points are mirrored beforehand to keep the tick the
    // usual way round. They are not an exact reflection because the last point is not drawn: both
    // forms cover x - 4 to x + 2.
    const bool mirrored = (GetLayout(dc) & LAYOUT_RTL) != 0;
    const CPoint a = mirrored ? CPoint(x - 4, y - 3) : CPoint(x - 4, y - 1);
    const CPoint b = mirrored ? CPoint(x, y + 1) : CPoint(x - 2, y + 1);
    const CPoint c = mirrored ? CPoint(x + 3, y - 2) : CPoint(x + 3, y - 4);
    // Each pass repeats the line one pixel lower, which makes the strokes two or three pixels
    // thick.
    const int passes = m_thickCheckMark ? 3 : 2;
    for (int dy = 0; dy < passes; ++dy)
        Polyline3(dc, a, b, c, 0, dy);
}

namespace {

// Pixels whose centre lies within r - 1 of (cx, cy) take `fill`; out to r the fill fades into
// `edge`, and out to r + 1 the edge fades into the pixel under it.
void BlendDisc(HDC dc, const CRect& bounds, double cx, double cy, double r, COLORREF edge, COLORREF fill)
{
    // Weight 0 gives `from` and weight 1 gives `to`, channel by channel, with fractions cut off.
    auto mix = [](COLORREF from, COLORREF to, double weight) {
        auto channel = [&](int a, int b) { return int(a + weight * (b - a)); };
        return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
            channel(GetBValue(from), GetBValue(to)));
    };
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > r + 1)
                continue;
            // With r = 5, a pixel at distance 4.25 is three quarters fill and one quarter edge,
            // and one at 5.25 is three quarters edge and one quarter background.
            if (d < r - 1)
                SetPixel(dc, x, y, fill);
            else if (d < r)
                SetPixel(dc, x, y, mix(edge, fill, r - d));
            else
                SetPixel(dc, x, y, mix(edge, GetPixel(dc, x, y), d - r));
        }
}

} // namespace

void CJQWPaintManager::DrawMenuRadioDot(HDC dc, const CRect& rect, COLORREF color) const
{
    // Centres a 6-pixel box: in a 22 by 22 rectangle at the origin it starts at 8 and the dot's
    // centre is 11. Edge and fill are the same colour, so only the rim blends, with what lies
    // beneath.
    const int left = rect.left + (rect.Width() - 6) / 2, top = rect.top + (rect.Height() - 6) / 2;
    BlendDisc(dc, CRect(left, top, left + 6, top + 6), left + 3.0, top + 3.0, 2.25, color, color);
}

void CJQWPaintManager::DrawAntialiasedDisc(HDC dc, const CRect& rect, COLORREF edge, COLORREF fill)
{
    // The radius depends on the width alone; 13 pixels give 6 - 0.25 = 5.75.
    const double r = (rect.Width() - 1) / 2.0 - 0.25;
    BlendDisc(dc, rect, (rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0, r, edge, fill);
}

void CJQWPaintManager::DrawPopupExpandChevrons(HDC dc, const CRect& rect) const
{
    PenScope pen(dc, RGB(0, 0, 0));
    const int x = (rect.left + rect.right) / 2;
    const int t = rect.top;
    // The offsets form two chevrons, each two pixels thick, four pixels apart. The last point lies
    // one step further out because it is not drawn, which makes both arms end at the same height.
    for (int dy : { 0, 1, 4, 5 })
        Polyline3(dc, CPoint(x - 2, t + 2), CPoint(x, t + 4), CPoint(x + 3, t + 1), 0, dy);
}

namespace {
// Holds one reference to the installed theme, shared by all threads.
CJQWPaintManager* g_current = nullptr;
}

// Built on first use, so a theme factory can be registered during static initialisation whatever
// the order of the files.
JQW_PAINT_THEME_SERVICES& JQWPaintThemeServices()
{
    static JQW_PAINT_THEME_SERVICES services;
    return services;
}

CJQWPaintManager* CreatePaintTheme(int number)
{
    // Numbers without a look of their own get the default one and keep their number.
    CJQWPaintManager* manager = nullptr;
    switch (number) {
    case 1:
        manager = new (std::nothrow) JQWPaintThemes::CJQWOfficeTheme();
        break;
    case 2:
        manager = new (std::nothrow) JQWPaintThemes::CJQWOffice2003Theme();
        break;
    case 3:
        manager = new (std::nothrow) JQWPaintThemes::CJQWNativeXPTheme();
        break;
    case 4:
        manager = new (std::nothrow) JQWPaintThemes::CJQWWhidbeyTheme();
        break;
    case 5:
        manager = new (std::nothrow) JQWPaintThemes::CJQWOffice2007Theme();
        break;
    case 6:
        // The ribbon look comes from a registered factory; when there is none, or it returns null,
        // the default look takes its place.
        if (JQWPaintThemeServices().createRibbonTheme)
            manager = JQWPaintThemeServices().createRibbonTheme();
        if (!manager)
            manager = new (std::nothrow) JQWPaintThemes::CJQWDefaultTheme();
        break;
    default:
        manager = new (std::nothrow) JQWPaintThemes::CJQWDefaultTheme();
        break;
    }
    // Set after construction so that the requested number is kept: 42 gets the default look but
    // still reports 42. Null is returned when memory runs out.
    if (manager)
        manager->m_themeCode = number;
    return manager;
}

// Takes over the caller's reference and releases the one held on the former theme, so pointers to
// that theme may be dead afterwards.
void SetGlobalPaintManager(CJQWPaintManager* manager)
{
    // Installing nothing would leave the bars without a theme: keep the current one.
    if (!manager)
        return;
    // Installing the current theme again must not release it, as that could delete the object
    // about to be used; its metrics are still refreshed.
    if (g_current && g_current != manager)
        g_current->InternalRelease();
    g_current = manager;
    // The manager keeps its own theme code: what reads it (the galleries' scroll bars) must see
    // the look that is installed. Colours and fonts are measured once it is in place: a theme
    // made before any bar asked for it would otherwise draw with empty colours.
    g_current->RefreshMetrics();
}

CJQWPaintManager* SetGlobalPaintTheme(int number)
{
    CJQWPaintManager* manager = CreatePaintTheme(number);
    // If creation fails the installed theme stays and is returned, which is null when there was
    // none.
    if (!manager)
        return g_current;
    SetGlobalPaintManager(manager);
    return manager;
}

// Installs theme 0 on first use, so the result is null only if that creation failed.
CJQWPaintManager* GetGlobalPaintManager()
{
    if (!g_current)
        SetGlobalPaintTheme(0);
    return g_current;
}

void ReleaseGlobalPaintManager()
{
    if (g_current)
        g_current->InternalRelease();
    // Cleared so that a later GetGlobalPaintManager call makes a new default theme instead of
    // returning a released one.
    g_current = nullptr;
}

// The face colour goes through GetColor, so a theme's own value for that index wins over the
// colour manager's.
void CJQWPaintManager::FillDockBar(CDC* dc, CWnd* dockBar)
{
    CRect client;
    dockBar->GetClientRect(&client);
    dc->FillSolidRect(&client, GetColor(COLOR_3DFACE));
}
