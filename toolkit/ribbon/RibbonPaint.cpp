/*
 * Draws the ribbon's plain look and supplies its metrics for paint managers that bring no ribbon
 * drawing of their own. JQWGetRibbonPaint picks the object to draw with and binds the shared plain
 * one to the caller's manager; from then on colours, fonts and heights come from that manager, or
 * from system colours and fixed defaults without one. Surfaces are flat blends made by Mix with a
 * one-pixel border from Frame. Tabs take a detour: a tab paint manager made on demand holds an
 * appearance set that calls back into this paint for each tab's face. Background has to be filled
 * before the elements on it, as the fills are opaque.
 */
#include "toolkit/ribbon/RibbonPaint.h"

#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/ribbon/RibbonBar.h"
#include "toolkit/ribbon/RibbonGroup.h"
#include "toolkit/ribbon/RibbonTab.h"
#include "toolkit/tabs/TabPaintManager.h"
#include "toolkit/tabs/TabSets.h"

#include <algorithm>

namespace {

// Blends channel by channel, the percentage being the share of the first colour, so swapping the
// arguments changes the result. Whole-number division rounds down: 255 and 240 at 60 give (15300 +
// 9600) / 100 = 249. The percentage must stay within 0 to 100, or a channel leaves its byte and
// spills into its neighbour.
COLORREF Mix(COLORREF a, COLORREF b, int percentOfA)
{
    auto channel = [&](int shift) {
        const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        return COLORREF((x * percentOfA + y * (100 - percentOfA)) / 100) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

// Passing one colour for both the light and the dark edges turns the 3D rectangle into a flat
// one-pixel border. The inside is left untouched, so callers fill first and frame afterwards.
void Frame(CDC* dc, const CRect& rect, COLORREF color)
{
    dc->Draw3dRect(&rect, color, color);
}

// The ribbon's tab strip: a row one pixel taller than the theme's tab height, each tab's face
// drawn by the ribbon's paint, its caption as the flat property-page look draws it.
class CRibbonAppearanceSet : public CJQWTabAppearanceSetPropertyPageFlat {
public:
    // The paint is kept as a bare pointer and not owned: it is the paint that holds the tab
    // manager this set is given to.
    explicit CRibbonAppearanceSet(CJQWRibbonPaint* paint)
        : m_pRibbonPaint(paint)
    {
        m_bSeparators = FALSE;
        m_rcHeaderMargin.SetRect(0, 1, 0, 0);
    }
    int GetRowHeight(CJQWTabManager*) override { return m_pRibbonPaint->GetTabHeight() + 1; }
    // Paints nothing and just reports where the tabs go, so the background the ribbon has already
    // drawn stays visible between and behind them.
    CRect FillTabStrip(CJQWTabManager* manager, CDC*, CRect rect) override { return GetHeaderRect(rect, manager); }
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override
    {
        // The face comes first because its fill is opaque and would cover the caption drawn by the
        // next call.
        m_pRibbonPaint->DrawRibbonTab(dc, item);
        m_pPaintManager->DrawItemContent(dc, item, item->GetRect(), TRUE);
    }

private:
    CJQWRibbonPaint* m_pRibbonPaint;
};

} // namespace

// Numbers outside the list, jqwRibbonContextNone among them, give a neutral grey. Code that must
// treat "no context" differently has to test for zero before calling, as DrawRibbonTab and
// FillGroups do.
COLORREF JQWRibbonContextColor(int context)
{
    switch (context) {
    case jqwRibbonContextBlue: return RGB(150, 190, 240);
    case jqwRibbonContextYellow: return RGB(245, 220, 110);
    case jqwRibbonContextGreen: return RGB(150, 210, 140);
    case jqwRibbonContextRed: return RGB(235, 140, 130);
    case jqwRibbonContextPurple: return RGB(200, 160, 225);
    case jqwRibbonContextCyan: return RGB(130, 215, 220);
    case jqwRibbonContextOrange: return RGB(245, 175, 110);
    default: return RGB(200, 200, 200);
    }
}

// Gives back the reference kept since GetTabPaintManager made the object; a paint that was never
// asked for one has nothing to release.
CJQWRibbonPaint::~CJQWRibbonPaint()
{
    if (m_pTabPaintManager)
        m_pTabPaintManager->InternalRelease();
}

// Takes the COLOR_ indexes of the system table, which is what lets the same index work with and
// without a paint manager.
COLORREF CJQWRibbonPaint::Color(int index) const
{
    return m_pPaintManager ? m_pPaintManager->GetColor(index) : ::GetSysColor(index);
}

// Takes 6 off the manager's base text height and stops at 11: the default of 19 gives 13, while 17
// or less gives 11.
int CJQWRibbonPaint::FontHeight() const
{
    return std::max(11, (m_pPaintManager ? m_pPaintManager->m_baseTextHeight : 19) - 6);
}

int CJQWRibbonPaint::GetControlRowHeight() const
{
    return m_pPaintManager ? m_pPaintManager->GetControlHeight() : 22;
}

// Two pixels more than a control row, but 23 for rows up to 22: a row of 22 gives 23 and a row of
// 24 gives 26.
int CJQWRibbonPaint::GetTabHeight() const
{
    const int row = GetControlRowHeight();
    return row > 22 ? row + 2 : 23;
}

// One and a half times the font height, with 17 as the floor. Multiplying before dividing keeps
// the half until the end: 13 * 144 / 96 is 19, while a font height of 11 gives 16 and is raised to
// 17.
int CJQWRibbonPaint::GetGroupCaptionHeight() const
{
    return std::max(FontHeight() * 144 / 96, 17);
}

// The caption row is at least as tall as a tab, even where the system's caption height is small.
int CJQWRibbonPaint::GetCaptionHeight() const
{
    return std::max(::GetSystemMetrics(SM_CYCAPTION) + 4, GetTabHeight());
}

// Creates through the virtual call, so a derived paint can supply its own manager and still share
// this caching. The caller gets a borrowed pointer; the one reference belongs to this paint and is
// dropped in its destructor.
CJQWTabPaintManager* CJQWRibbonPaint::GetTabPaintManager()
{
    if (!m_pTabPaintManager)
        m_pTabPaintManager = CreateTabPaintManager();
    return m_pTabPaintManager;
}

// Makes a fresh object on every call and leaves its reference to the caller. Use
// GetTabPaintManager for the shared one, or the result has to be released by hand.
CJQWTabPaintManager* CJQWRibbonPaint::CreateTabPaintManager()
{
    auto* tabs = new CJQWTabPaintManager;
    // The appearance set points back at this paint, so the tab manager must not draw any more once
    // the paint is gone.
    tabs->SetAppearanceSet(new CRibbonAppearanceSet(this));
    tabs->SetLayout(jqwTabLayoutSizeToFit);
    tabs->m_bFillBackground = FALSE;
    tabs->m_bHotTracking = TRUE;
    tabs->m_clientFrame = 1;
    tabs->m_rcButtonMargin.SetRect(0, 2, 0, 2);
    tabs->m_rcButtonTextPadding.SetRect(4, 0, 4, 0);
    tabs->m_nFixedTabExtraLength = 21;
    tabs->m_bDrawTextEndEllipsis = FALSE;
    tabs->m_bDrawTextNoPrefix = FALSE;
    tabs->m_bShowIcons = FALSE;
    tabs->m_bDrawFocusRect = FALSE;
    tabs->m_bClipHeader = FALSE;
    // Comes after the direct field writes above, which by themselves trigger no recalculation.
    tabs->RefreshMetrics();
    return tabs;
}

// A tab that is neither selected nor hot gets no face at all, so the strip shows through; a
// context tab still gets its coloured stripe. Only the face is painted here, the caption being the
// appearance set's business.
void CJQWRibbonPaint::DrawRibbonTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    const BOOL selected = manager->GetSelectedItem() == item;
    const BOOL hot = manager->GetHotItem() == item;
    // An item of another class than the ribbon's own tab counts as having no context.
    const int context = dynamic_cast<CJQWRibbonTab*>(item) ? static_cast<CJQWRibbonTab*>(item)->GetContextColor() : 0;
    const CRect r = item->GetRect();
    const COLORREF face = Color(COLOR_3DFACE);
    const COLORREF shadow = Color(COLOR_3DSHADOW);
    const COLORREF window = Color(COLOR_WINDOW);
    if (context)
        dc->FillSolidRect(CRect(r.left, r.top, r.right, r.top + 3), JQWRibbonContextColor(context));
    if (selected || hot) {
        // A selected tab takes 60 percent window colour against 30 for a hot one, and wins when it
        // is both.
        const COLORREF fill = selected ? Mix(window, face, 60) : Mix(window, face, 30);
        // The body starts below the three-pixel context stripe, or one pixel down without it, so
        // the stripe is not painted over. A selected tab reaches one pixel below its rectangle to
        // run into the area under it.
        CRect body(r.left, r.top + (context ? 3 : 1), r.right, r.bottom + (selected ? 1 : 0));
        dc->FillSolidRect(&body, fill);
        // Left, right and top edges only: a bottom line would cut the selected tab off from what
        // lies below it.
        dc->FillSolidRect(body.left, body.top, 1, body.Height(), shadow);
        dc->FillSolidRect(body.right - 1, body.top, 1, body.Height(), shadow);
        dc->FillSolidRect(body.left, body.top, body.Width(), 1, shadow);
    }
}

// Paints the whole client area first, then the parts that depend on the ribbon's state, so it must
// run before anything else is drawn on the bar.
void CJQWRibbonPaint::FillRibbonBar(CDC* dc, CJQWRibbonBar* ribbon)
{
    CRect client;
    ribbon->GetClientRect(&client);
    dc->FillSolidRect(&client, Color(COLOR_3DFACE));
    if (ribbon->IsQuickAccessBelow() && ribbon->IsQuickAccessVisible()) {
        const CRect qat = ribbon->GetQuickAccessRect();
        dc->FillSolidRect(&qat, Mix(Color(COLOR_WINDOW), Color(COLOR_3DFACE), 40));
        Frame(dc, qat, Color(COLOR_3DSHADOW));
    }
    // With neither groups nor a quick-access row under the tabs, a dark line above a light one
    // closes the bar on its last two pixel rows.
    if (!ribbon->IsGroupsShown() && !ribbon->IsQuickAccessBelow()) {
        dc->FillSolidRect(0, client.bottom - 2, client.Width(), 1, Color(COLOR_3DSHADOW));
        dc->FillSolidRect(0, client.bottom - 1, client.Width(), 1, Color(COLOR_3DHILIGHT));
    }
}

// A context tab tints the area behind its groups with its own colour; a null tab or one without a
// context gets the normal face colour. Blue's red channel of 150 over a white window becomes (255
// * 55 + 150 * 45) / 100 = 207.
void CJQWRibbonPaint::FillGroups(CDC* dc, CJQWRibbonTab* tab, CRect rect)
{
    const COLORREF base = tab && tab->GetContextColor() ? JQWRibbonContextColor(tab->GetContextColor()) : Color(COLOR_3DFACE);
    dc->FillSolidRect(&rect, Mix(Color(COLOR_WINDOW), base, 55));
    Frame(dc, rect, Color(COLOR_3DSHADOW));
}

// Splits the group into a body and a caption band along its bottom edge; the controls inside are
// not drawn here. A collapsed group is skipped, since DrawGroupPopupButton draws the button that
// stands for it.
void CJQWRibbonPaint::DrawGroup(CDC* dc, CJQWRibbonGroup* group)
{
    if (group->IsCollapsed())
        return;
    const CRect r = group->GetRect();
    const int caption = GetGroupCaptionHeight();
    const BOOL hot = group->IsHighlighted();
    // Body and band meet without a gap: a group from 0 to 90 with a caption height of 19 has its
    // body from 0 to 71 and its band from 71 to 90.
    CRect client(r.left, r.top, r.right, r.bottom - caption);
    CRect band(r.left, r.bottom - caption, r.right, r.bottom);
    dc->FillSolidRect(&client, Mix(Color(COLOR_WINDOW), Color(COLOR_3DFACE), hot ? 85 : 65));
    dc->FillSolidRect(&band, Mix(Color(COLOR_WINDOW), Color(COLOR_3DFACE), hot ? 35 : 15));
    // Drawn after both fills, which reach the outer edge and would otherwise wipe the border.
    Frame(dc, r, Color(COLOR_3DSHADOW));
    CRect text = band;
    text.OffsetRect(0, -1);
    // Keeps the centred caption clear of the option button by giving up a strip about as wide as
    // the band is high.
    if (group->IsOptionButtonVisible())
        text.right -= caption + 1;
    CFont* old = m_pPaintManager ? dc->SelectObject(m_pPaintManager->GetRegularFont()) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Color(COLOR_BTNTEXT));
    // The mnemonic marks are stripped first, and DT_NOPREFIX then makes any ampersand that remains
    // print as itself.
    dc->DrawText(StripMnemonics(group->GetCaption()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The old font goes back because the selected one belongs to the paint manager, not to this
    // DC. Without a manager nothing was selected and there is nothing to restore.
    if (old)
        dc->SelectObject(old);
}

CSize CJQWRibbonPaint::GroupPopupButtonSize(CDC* dc, CJQWControl* control, int baseTextHeight, int rowHeight)
{
    // With a base text height of 19 the formula gives 35, so the minimum of 42 applies; at 30 it
    // gives 57. Rows of 22 make the button 66 high.
    CSize size(std::max(2 * baseTextHeight - 3, 42), 3 * rowHeight);
    CString first, second;
    SplitCaptionInTwo(StripMnemonics(control->GetCaption()), first, second);
    const int wide = std::max(dc->GetTextExtent(first).cx, dc->GetTextExtent(second).cx);
    // Widens the button to the longer caption line plus six pixels: a line of 50 makes it 56 wide,
    // while one of 36 still fits in 42.
    if (wide > size.cx - 6)
        size.cx = wide + 6;
    return size;
}

CSize CJQWRibbonPaint::DrawGroupPopupButton(CDC* dc, CJQWControl* control, BOOL draw)
{
    // A copy on the quick-access toolbar is a small toolbar button like the other commands there.
    if (!control->GetRibbonGroup() && m_pPaintManager)
        return m_pPaintManager->DrawControlToolBarParent(dc, control, draw);
    // The font must be selected before measuring, as the width depends on text extents. Measuring
    // and drawing both go through here, so both use the same font and return the same size; the
    // drawing itself fills the control's current rectangle.
    const int base = m_pPaintManager ? m_pPaintManager->m_baseTextHeight : 19;
    CFont* old = m_pPaintManager ? dc->SelectObject(m_pPaintManager->GetRegularFont()) : nullptr;
    const CSize size = GroupPopupButtonSize(dc, control, base, GetControlRowHeight());
    if (draw) {
        CString first, second;
        SplitCaptionInTwo(StripMnemonics(control->GetCaption()), first, second);
        const CRect r = control->GetRect();
        const BOOL open = control->IsPopupOpen();
        const BOOL hot = control->GetSelected() != 0;
        // An open popup outranks the hot state, so the button keeps its stronger highlight while
        // the mouse is over it.
        dc->FillSolidRect(&r, open ? Mix(Color(COLOR_HIGHLIGHT), Color(COLOR_WINDOW), 45)
                              : hot ? Mix(Color(COLOR_HIGHLIGHT), Color(COLOR_WINDOW), 20)
                                    : Mix(Color(COLOR_WINDOW), Color(COLOR_3DFACE), 65));
        Frame(dc, r, Color(COLOR_3DSHADOW));
        // The group's icon in a framed square (the square alone without one).
        CRect icon(r.CenterPoint().x - 8, r.top + 6, r.CenterPoint().x + 8, r.top + 22);
        dc->FillSolidRect(&icon, Color(COLOR_WINDOW));
        Frame(dc, icon, Color(COLOR_3DDKSHADOW));
        if (m_pPaintManager && control->GetImage(16))
            m_pPaintManager->DrawImage(dc, icon.TopLeft(), CSize(16, 16), control, control->GetPaintState());
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(Color(control->GetEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        // Line height comes from a sample letter, so the second line keeps its place even when the
        // caption fills only the first. With the icon ending 22 pixels down and a line of 13, the
        // lines start at 26 and 39.
        const int line = dc->GetTextExtent(CString(u"X")).cy;
        CRect text(r.left + 2, icon.bottom + 4, r.right - 2, icon.bottom + 4 + line);
        dc->DrawText(first, &text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        text.OffsetRect(0, line);
        CString tail = second.IsEmpty() ? CString() : second;
        CRect tailRect = text;
        if (!tail.IsEmpty())
            dc->DrawText(tail, &tailRect, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        const int glyphX = tail.IsEmpty() ? r.CenterPoint().x : r.CenterPoint().x + dc->GetTextExtent(tail).cx / 2 + 5;
        const int glyphY = tail.IsEmpty() ? text.top + line / 2 - 1 : text.top + line / 2 - 1;
        if (m_pPaintManager)
            m_pPaintManager->DrawDropDownGlyph(dc->GetSafeHdc(), CPoint(glyphX, glyphY), false, Color(COLOR_BTNTEXT));
    }
    if (old)
        dc->SelectObject(old);
    return size;
}

// Gives the popup of a collapsed group the same surface, context tint included, as the group has
// on the ribbon. A missing group gets the untinted one.
void CJQWRibbonPaint::FillGroupPopupToolBar(CDC* dc, CJQWRibbonGroup* group, CJQWCommandBar* popup)
{
    CRect client;
    popup->GetClientRect(&client);
    FillGroups(dc, group ? group->GetTab() : nullptr, client);
}

void CJQWRibbonPaint::FillTabPopupToolBar(CDC* dc, CJQWCommandBar* popup)
{
    CRect client;
    popup->GetClientRect(&client);
    dc->FillSolidRect(&client, Color(COLOR_3DFACE));
}

// Layers from the back forwards: the row, the quick-access area when it sits in this row, then the
// context headers, which therefore cover whatever they overlap.
void CJQWRibbonPaint::DrawCaptionRow(CDC* dc, CJQWRibbonBar* ribbon)
{
    CRect row = ribbon->GetCaptionRect();
    dc->FillSolidRect(&row, Mix(Color(COLOR_3DFACE), Color(COLOR_3DSHADOW), 75));
    if (ribbon->IsQuickAccessVisible() && !ribbon->IsQuickAccessBelow()) {
        CRect area = ribbon->GetQuickAccessRect();
        // Reaches 15 pixels further left than the commands themselves and starts at the top of the
        // row, whatever the commands' own top is.
        area.left -= 15;
        area.top = 0;
        area.bottom = ribbon->GetQuickAccessHeight();
        if (!area.IsRectEmpty()) {
            dc->FillSolidRect(&area, Mix(Color(COLOR_WINDOW), Color(COLOR_3DFACE), 35));
            Frame(dc, area, Color(COLOR_3DSHADOW));
        }
    }
    DrawContextHeaders(dc, ribbon);
}

// The variant for a ribbon that takes over the window's caption: active and inactive colours come
// from the system caption colours, and the frame's title is drawn last.
void CJQWRibbonPaint::DrawRibbonFrameCaption(CDC* dc, CJQWRibbonBar* ribbon, BOOL active)
{
    CRect row = ribbon->GetCaptionRect();
    dc->FillSolidRect(&row, active ? Color(COLOR_ACTIVECAPTION) : Color(COLOR_INACTIVECAPTION));
    if (ribbon->IsQuickAccessVisible() && !ribbon->IsQuickAccessBelow()) {
        CRect area = ribbon->GetQuickAccessRect();
        area.left -= 15;
        if (!area.IsRectEmpty())
            dc->FillSolidRect(&area, Mix(Color(COLOR_WINDOW), active ? Color(COLOR_ACTIVECAPTION) : Color(COLOR_INACTIVECAPTION), 30));
    }
    DrawContextHeaders(dc, ribbon);
    CString title;
    if (CJQWRibbonFrameBinding* binding = ribbon->GetFrameBinding()) {
        const int length = ::GetWindowTextLengthW(binding->GetFrame());
        // One unit more than the reported length holds the terminator. Building the string from
        // the pointer stops at that terminator, so a title that became shorter between the two
        // calls brings no trailing zeros along.
        std::u16string text(std::size_t(length) + 1, u'\0');
        ::GetWindowTextW(binding->GetFrame(), text.data(), length + 1);
        title = CString(text.c_str());
    }
    CRect rect = ribbon->GetTitleRect();
    CFont* old = m_pPaintManager ? dc->SelectObject(m_pPaintManager->GetRegularFont()) : nullptr;
    const int width = dc->GetTextExtent(title).cx;
    // Centres a title that fits: 100 wide in a space of 300 starts 100 in. A longer one stays at
    // the left edge and ends in an ellipsis.
    if (width < rect.Width())
        rect.left += (rect.Width() - width) / 2;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Color(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    dc->DrawText(title, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (old)
        dc->SelectObject(old);
}

// Called at the end of both caption backgrounds. Selects its own font and text colour, so a caller
// that draws text afterwards has to set its text colour again, as DrawRibbonFrameCaption does.
void CJQWRibbonPaint::DrawContextHeaders(CDC* dc, CJQWRibbonBar* ribbon)
{
    CFont* old = m_pPaintManager ? dc->SelectObject(m_pPaintManager->GetRegularFont()) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Color(COLOR_BTNTEXT));
    const int border = ribbon->GetFrameBinding() ? ribbon->GetFrameBinding()->GetBorderWidth() : 0;
    for (CJQWRibbonTabContextHeader* header : ribbon->GetContextHeaders()) {
        CRect r = header->m_rcRect;
        dc->FillSolidRect(&r, JQWRibbonContextColor(header->m_color));
        // Mixing with 0, which is black, gives a darker shade of the header's own colour: a
        // channel of 150 becomes 105.
        Frame(dc, r, Mix(JQWRibbonContextColor(header->m_color), 0, 70));
        // Moves a local copy after the box is drawn, so only the text shifts: six pixels in, and
        // down by the frame border less two. Without a frame it moves up two.
        r.OffsetRect(6, border - 2);
        dc->DrawText(header->m_strCaption, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (old)
        dc->SelectObject(old);
}

// Pressed outranks hot in the choice of fill. The arrow is a triangle four pixels wide and eight
// high around the centre, its tip towards the scrolling side.
void CJQWRibbonPaint::DrawGroupsScrollButton(CDC* dc, CJQWControl* control, BOOL left)
{
    const CRect r = control->GetRect();
    const BOOL pressed = control->GetPressed() != 0;
    const BOOL hot = control->GetSelected() != 0;
    dc->FillSolidRect(&r, pressed ? Mix(Color(COLOR_HIGHLIGHT), Color(COLOR_WINDOW), 45)
                          : hot ? Mix(Color(COLOR_HIGHLIGHT), Color(COLOR_WINDOW), 20)
                                : Mix(Color(COLOR_WINDOW), Color(COLOR_3DFACE), 50));
    Frame(dc, r, Color(COLOR_3DSHADOW));
    const CPoint c = r.CenterPoint();
    if (left)
        CJQWPaintManager::DrawTriangle(dc->GetSafeHdc(), CPoint(c.x + 2, c.y - 4), CPoint(c.x + 2, c.y + 4), CPoint(c.x - 2, c.y), Color(COLOR_BTNTEXT));
    else
        CJQWPaintManager::DrawTriangle(dc->GetSafeHdc(), CPoint(c.x - 2, c.y - 4), CPoint(c.x - 2, c.y + 4), CPoint(c.x + 2, c.y), Color(COLOR_BTNTEXT));
}

// The size is fixed, so measuring returns at once without touching the DC or the control.
CSize CJQWRibbonPaint::DrawGroupOptionButton(CJQWControl* control, CDC* dc, BOOL draw)
{
    const CSize size(15, 14);
    if (!draw)
        return size;
    const CRect r = control->GetRect();
    if (control->GetPressed() || control->GetSelected()) {
        dc->FillSolidRect(&r, Mix(Color(COLOR_HIGHLIGHT), Color(COLOR_WINDOW), control->GetPressed() ? 45 : 20));
        Frame(dc, r, Color(COLOR_HIGHLIGHT));
    }
    // A corner with an arrow into it, pointing down and to the right.
    const COLORREF text = Color(COLOR_BTNTEXT);
    // The mark covers 8 by 8 pixels from here: a corner open to the lower right, a five-pixel
    // diagonal from (2, 2) to (6, 6), and two short strokes meeting at (7, 7) as the arrow's head.
    const int x = r.left + 4, y = r.top + 3;
    dc->FillSolidRect(x, y, 6, 1, text);
    dc->FillSolidRect(x, y, 1, 6, text);
    for (int i = 0; i < 5; ++i)
        dc->FillSolidRect(x + 2 + i, y + 2 + i, 1, 1, text);
    dc->FillSolidRect(x + 4, y + 7, 4, 1, text);
    dc->FillSolidRect(x + 7, y + 4, 1, 4, text);
    return size;
}

void CJQWRibbonPaint::DrawQuickAccessButton(CDC* dc, CJQWControl* control, BOOL more)
{
    const CRect r = control->GetRect();
    if (control->IsPopupOpen() || control->GetSelected()) {
        dc->FillSolidRect(&r, Mix(Color(COLOR_HIGHLIGHT), Color(COLOR_WINDOW), control->IsPopupOpen() ? 45 : 20));
        Frame(dc, r, Color(COLOR_HIGHLIGHT));
    }
    const CPoint c = r.CenterPoint();
    const COLORREF text = Color(COLOR_BTNTEXT);
    if (more) {
        // Two solid arrowheads pointing right, each built from three columns 7, 5 and 3 pixels
        // high; they cover columns -3 to -1 and 1 to 3 around the centre.
        for (int dx : { -3, 1 })
            for (int i = 0; i < 3; ++i)
                dc->FillSolidRect(c.x + dx + i, c.y - 3 + i, 1, 7 - 2 * i, text);
    } else {
        // A short bar over a downward triangle marks the button that opens the menu.
        dc->FillSolidRect(c.x - 3, c.y - 3, 7, 1, text);
        CJQWPaintManager::DrawTriangle(dc->GetSafeHdc(), CPoint(c.x - 3, c.y), CPoint(c.x + 3, c.y), CPoint(c.x, c.y + 3), text);
    }
}

void CJQWRibbonPaint::DrawSystemButton(CDC* dc, CJQWControl* control, CRect r)
{
    // A round button in state colours with the program's icon in the middle.
    const JQW_PAINT_STATE state = control->GetPaintState();
    // Open counts the same as pressed, so the button stays lit while its menu shows. These colours
    // are fixed and do not follow the theme.
    const COLORREF face = control->IsPopupOpen() || state.pressed ? RGB(232, 160, 64) : state.selected ? RGB(250, 200, 110) : RGB(92, 132, 196);
    CBrush brush;
    brush.CreateSolidBrush(face);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(48, 72, 120));
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    const int side = std::min(r.Width(), r.Height()) - 2;
    const CPoint c = r.CenterPoint();
    // The right and bottom edges are reckoned from the left and top ones, so an odd side keeps its
    // full length: 37 runs from -18 to +19.
    dc->Ellipse(c.x - side / 2, c.y - side / 2, c.x - side / 2 + side, c.y - side / 2 + side);
    // Both old objects must go back before the function ends, as the local brush and pen are
    // deleted then and GDI does not delete an object still selected in a DC.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    const CSize icon = control->GetIconSize();
    if (m_pPaintManager && control->GetImage(0))
        m_pPaintManager->DrawImage(dc, CPoint(c.x - icon.cx / 2, c.y - icon.cy / 2), icon, control, state);
}

// The cast goes across to the theme's second base class and gives null for a null manager, which
// then gets the plain look in system colours.
CJQWRibbonPaint* JQWGetRibbonPaint(CJQWPaintManager* manager)
{
    if (auto* own = dynamic_cast<CJQWRibbonPaint*>(manager))
        return own;
    // One plain paint serves every manager without its own, and each call binds it anew. Use the
    // returned pointer straight away and ask again later, since a call for another manager changes
    // its colours and metrics. Its cached tab manager is shared in the same way.
    static CJQWRibbonPaint plain;
    plain.SetPaintManager(manager);
    return &plain;
}
