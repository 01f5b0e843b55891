/*
 * Paints the ribbon look: it supplies the metrics, fonts and colours and draws bars, controls,
 * tabs, groups and the frame caption from named pictures of the current image set. A drawing
 * method turns a control's state into a row number of a picture and hands it to DrawPicture, which
 * reports a missing picture so that some callers can fall back to the base theme. RefreshFonts and
 * RefreshMetrics fill the shared sizes, fonts and colours that the drawing methods read, so they
 * have to run before painting and again when the settings change. The theme registers its factory
 * function during static initialisation.
 */
#include "toolkit/ribbon/RibbonTheme.h"

#include "platform/controls/StatusBar.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/SystemHelpers.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "toolkit/ribbon/RibbonBar.h"
#include "toolkit/ribbon/RibbonGroup.h"
#include "toolkit/ribbon/RibbonTab.h"
#include "toolkit/tabs/TabPaintManager.h"
#include "toolkit/tabs/TabSets.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

namespace {

// The key colour passed to DrawImage for pictures with see-through parts.
constexpr COLORREF kKey = RGB(255, 0, 255);

// Adds nothing to its base; RefreshMetrics puts the image set's tab text colours into it.
class CRibbonColorSet : public CJQWTabColorSetOffice2003 { };

// The array is cleared first, which also supplies the terminator. At most one character less than
// its size is copied, so a 40-character name is cut to 31.
void SetFace(LOGFONTW& font, const CString& face)
{
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), WCHAR(0));
    const int length = std::min<int>(face.GetLength(), int(std::size(font.lfFaceName)) - 1);
    std::copy(face.GetString(), face.GetString() + length, font.lfFaceName);
}

BOOL IsJoined(CJQWControl*)
{
    // Groups do not join their controls into segments here.
    return FALSE;
}

CJQWPaintManager* CreateRibbonTheme()
{
    // Gives null when the memory for the theme cannot be had, so whoever calls the factory has to
    // test the result.
    return new (std::nothrow) CJQWRibbonTheme;
}

// The variable exists for its initialiser, which registers the theme before main starts. Calling
// JQWRegisterRibbonTheme again only stores the same pointer.
const bool g_ribbonThemeRegistered = [] {
    JQWRegisterRibbonTheme();
    return true;
}();

} // namespace

void JQWRegisterRibbonTheme()
{
    JQWPaintThemeServices().createRibbonTheme = CreateRibbonTheme;
}

CJQWRibbonTheme::CJQWRibbonTheme()
{
    // The theme serves as its own paint manager, so the ribbon painting code reaches fonts and
    // colours through this same object.
    m_pPaintManager = this;
    m_themeCode = 6;
    m_fontRibbon.m_bStandardFont = TRUE;
    m_bHotGroups = TRUE;
    m_bFrameStatusBar = TRUE;
    m_bClearTypeTextQuality = TRUE;
    m_strPreferredFace = u"Segoe UI";
    m_bPreferredFaceInUse = TRUE;
    m_indentLabels = false;
    m_toolBarSplitWidth = 12;
    m_popupSplitWidth = 26;
    // Zero leaves the size to the system's menu font, because CalcMetrics ignores settings of 11
    // or less.
    m_nFontHeight = 0;
    // The result is dropped; the call is made so that the tab paint manager exists from the start.
    GetTabPaintManager();
}

CJQWRibbonTheme::~CJQWRibbonTheme()
{
    m_fontRibbon.DeleteObject();
}

// ---- Metrics ------------------------------------------------------------------------------------

JQW_RIBBON_METRICS CJQWRibbonTheme::CalcMetrics(int menuFontHeight, int setting)
{
    // All sizes follow from one font height h with integer division. For h = 16 the cell height is
    // 20, the text height 30, the row 32, the tab 34, the group caption 24 and the split arrow 15.
    // For h = 11 the lower limits mostly decide: 13, 22, 22, 23, 17 and 12.
    JQW_RIBBON_METRICS m;
    // Font heights are usually negative when they give the character height, so the sign is
    // dropped.
    int h = std::abs(menuFontHeight);
    if (setting > 11)
        h = setting;
    // Heights up to 12 all count as 11. A menu font of -12 and a setting of 12 therefore give the
    // same small layout.
    if (h <= 12)
        h = 11;
    m.fontHeight = h;
    m.cellHeight = h * 120 / 96;
    m.baseTextHeight = std::max(h * 144 / 96 + 6, 22);
    m.rowHeight = std::max(h * 195 / 96, 22);
    m.tabHeight = m.rowHeight > 22 ? m.rowHeight + 2 : 23;
    m.groupCaptionHeight = std::max(h * 144 / 96, 17);
    m.splitArrowWidth = std::max(m.baseTextHeight / 2, 12);
    return m;
}

// The result is a piece of a picture name, not text for the user: colour 4 makes
// CONTEXTTABREDCLIENT in FillGroups. Zero and unknown codes give an empty piece.
CString CJQWRibbonTheme::GetContextColorName(int color)
{
    switch (color) {
    case 1: return u"BLUE";
    case 2: return u"YELLOW";
    case 3: return u"GREEN";
    case 4: return u"RED";
    case 5: return u"PURPLE";
    case 6: return u"CYAN";
    case 7: return u"ORANGE";
    default: return CString();
    }
}

void CJQWRibbonTheme::SetPopupRegion(HWND window)
{
    if (!window)
        return;
    RECT r {};
    ::GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The first and last pixel rows are one pixel shorter at either end, which cuts the four
    // corner pixels. A window of 100 by 50 gets (1,0)-(99,1), (0,1)-(100,49) and (1,49)-(99,50).
    // The two helper regions are deleted, but the combined one belongs to the system once
    // SetWindowRgn has taken it.
    HRGN region = ::CreateRectRgn(1, 0, w - 1, 1);
    HRGN middle = ::CreateRectRgn(0, 1, w, h - 1);
    HRGN bottom = ::CreateRectRgn(1, h - 1, w - 1, h);
    ::CombineRgn(region, region, middle, RGN_OR);
    ::CombineRgn(region, region, bottom, RGN_OR);
    ::DeleteObject(middle);
    ::DeleteObject(bottom);
    ::SetWindowRgn(window, region, FALSE);
}

// Rebuilds the fonts from the system's settings and the chosen height. The order counts: the bar
// fonts are set first, the base then makes its own fonts, and the sizes and fonts special to this
// look are put in last so that they stay.
void CJQWRibbonTheme::RefreshFonts()
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    // When the system does not answer, the stock GUI font stands in for all three fonts used
    // below.
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(metrics.lfMenuFont), &metrics.lfMenuFont);
        metrics.lfSmCaptionFont = metrics.lfStatusFont = metrics.lfMenuFont;
    }
    const JQW_RIBBON_METRICS m = CalcMetrics(metrics.lfMenuFont.lfHeight, m_nFontHeight);

    // Only weight, character set, quality, face and height are set. The rest stays zero, so a
    // user's bold or italic menu font does not carry over to the ribbon.
    LOGFONTW font {};
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = metrics.lfMenuFont.lfCharSet;
    LOGFONTW smallCaption = metrics.lfSmCaptionFont;
    LOGFONTW status = metrics.lfStatusFont;
    if (m_bClearTypeTextQuality && GetOsVersionInfo().IsWindowsXPOrLater()) {
        font.lfQuality = smallCaption.lfQuality = CLEARTYPE_QUALITY;
        status.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    }
    // The preferred face is used only where it is installed; otherwise the ribbon takes the menu
    // font's face and the status font keeps its own.
    const BOOL preferred = m_bPreferredFaceInUse && CJQWDrawHelpers::FontExists(m_strPreferredFace);
    SetFace(font, preferred ? m_strPreferredFace : CString(metrics.lfMenuFont.lfFaceName));
    if (preferred)
        SetFace(status, m_strPreferredFace);
    // A positive height asks GDI for a cell height, which includes the internal leading, where a
    // negative one would ask for the character height.
    font.lfHeight = m.cellHeight;
    // The bar fonts come from the ribbon's description alone; the base builds the other standard
    // fonts after them, so that none is left without a handle (which would refresh every font
    // again on the next request) (D310).
    const BOOL systemFont = m_bUseSystemFont;
    if (systemFont)
        SetCommandBarsFontIndirect(&font, TRUE);
    m_bUseSystemFont = FALSE;
    CJQWOffice2007Theme::RefreshFonts();
    // Has to be restored before the regular and bold fonts are rebuilt below, since both calls
    // test it.
    m_bUseSystemFont = systemFont;

    // Stored after the base refresh, so that nothing it sets replaces this look's sizes.
    m_baseTextHeight = m.baseTextHeight;
    m_nRowHeight = m.rowHeight;
    m_nTabHeight = m.tabHeight;
    m_nGroupCaptionHeight = m.groupCaptionHeight;
    m_toolBarSplitWidth = m.splitArrowWidth;

    // A font the program has set itself is kept, and a standard one is replaced. A font without a
    // handle is made in either case. The old handle is deleted first because the new one is
    // attached to the same object.
    auto rebuild = [](CFont& target, BOOL standard, const LOGFONTW& from) {
        if (standard || !target.GetSafeHandle()) {
            target.DeleteObject();
            target.CreateFontIndirect(&from);
        }
    };
    rebuild(m_fontRibbon, m_fontRibbon.m_bStandardFont, font);
    // The bars' text stays in the menu font's face; only the ribbon's own text takes the preferred one.
    LOGFONTW regular = font;
    SetFace(regular, CString(metrics.lfMenuFont.lfFaceName));
    rebuild(*GetRegularFont(), m_bUseSystemFont, regular);
    regular.lfWeight = FW_BOLD;
    rebuild(*GetBoldFont(), m_bUseSystemFont, regular);
    if (CJQWTabPaintManager* tabs = GetTabPaintManager()) {
        tabs->RefreshMetrics();
        tabs->SetFontIndirect(&font, TRUE);
    }
    rebuild(m_fontSmallCaption, m_fontSmallCaption.m_bStandardFont, smallCaption);
    rebuild(m_fontStatus, m_fontStatus.m_bStandardFont, status);
}

// Loads the look's colours from the image set. A colour that is not found stays COLORREF(-1),
// which the drawing methods read as not given before taking a palette colour instead.
void CJQWRibbonTheme::RefreshMetrics()
{
    CJQWOffice2007Theme::RefreshMetrics();
    CJQWOffice2007ImageSet* set = GetImageSet();
    auto read = [set](const WCHAR* key) { return set ? set->GetImageColor(u"Ribbon", key) : COLORREF(-1); };
    m_clrRibbonFace = read(u"RibbonFace");
    m_clrTabNormalText = read(u"TabNormalText");
    m_clrTabSelectedText = read(u"TabSelectedText");
    m_clrGroupCaptionText = read(u"GroupCaptionText");
    m_clrRibbonText = read(u"RibbonText");
    m_clrEditFieldBack = read(u"ControlEditNormal");
    m_clrMinimizedEdgeHighlight = read(u"MinimizedFrameEdgeHighLight");
    m_clrMinimizedEdgeShadow = read(u"MinimizedFrameEdgeShadow");
    const COLORREF groupClientText = read(u"GroupClientText");
    const COLORREF menuPopupText = read(u"MenuPopupText");
    const COLORREF highlightText = read(u"ControlHighlightText");
    // A missing colour leaves the entry as the base class set it, so an incomplete image set still
    // gives readable text.
    auto setEntry = [this](int index, COLORREF value) {
        if (value != COLORREF(-1) && index >= 0 && index < JQW_COLOR_COUNT)
            m_themeColors[index].SetStandardValue(value);
    };
    // GetRectangleTextColor and the edit drawing refer to these entries by number: 46 is enabled
    // text on bars, 44 enabled and 35 disabled text in popups, 45 the label of a hot edit field in
    // a popup and 41 the resting edit background.
    setEntry(46, groupClientText);
    setEntry(44, menuPopupText);
    setEntry(35, RGB(167, 167, 167));
    setEntry(45, highlightText);
    setEntry(43, RGB(134, 134, 134));
    setEntry(41, RGB(250, 250, 250));
    m_grcRarelyUsed.SetStandardValue(RGB(233, 238, 238), RGB(233, 238, 238), 0.5f);
    CreateExpandGlyph();
    if (CJQWTabPaintManager* tabs = GetTabPaintManager())
        if (CJQWTabPaintManager::CColorSet* colors = tabs->GetColorSet()) {
            // The colour set refreshes itself first; done afterwards, that could replace the text
            // colours set below.
            colors->RefreshMetrics();
            if (m_clrTabNormalText != COLORREF(-1)) {
                colors->m_clrNormalText.SetStandardValue(m_clrTabNormalText);
                colors->m_clrHighlightText.SetStandardValue(m_clrTabNormalText);
            }
            if (m_clrTabSelectedText != COLORREF(-1))
                colors->m_clrSelectedText.SetStandardValue(m_clrTabSelectedText);
        }
}

CJQWTabPaintManager* CJQWRibbonTheme::CreateTabPaintManager()
{
    CJQWTabPaintManager* tabs = CJQWRibbonPaint::CreateTabPaintManager();
    // The colour set goes in before the options and the refresh, so that RefreshMetrics works on
    // the new set and not on the one the base method chose.
    tabs->SetColorSet(new CRibbonColorSet);
    // The tab captions are ClearType whatever the bars' option says.
    tabs->m_bClearTypeTextQuality = TRUE;
    tabs->m_toolBehaviour = jqwTabToolTipWhenTruncated;
    tabs->RefreshMetrics();
    return tabs;
}

// ---- Pictures -----------------------------------------------------------------------------------

BOOL CJQWRibbonTheme::DrawPicture(CDC* dc, const WCHAR* name, const CRect& rect, int state, int count, CRect margins,
    BOOL keyed) const
{
    // FALSE means that the picture does not exist, and callers use this to fall back. An empty
    // rectangle draws nothing but still gives TRUE. State is a zero-based row among count rows of
    // equal height, and keyed leaves out the key colour.
    CJQWOffice2007Image* image = GetImage(name);
    if (!image)
        return FALSE;
    if (rect.Width() > 0 && rect.Height() > 0) {
        if (keyed)
            image->DrawImage(dc, rect, image->GetSource(state, count), margins, kKey);
        else
            image->DrawImage(dc, rect, image->GetSource(state, count), margins);
    }
    return TRUE;
}

// ---- Control drawing ----------------------------------------------------------------------------

int CJQWRibbonTheme::GetSplitCommandRow(int S, int P, int E, int C, int U, BOOL joined)
{
    // Picks the picture row for the command part of a split button from selection, press, enabled
    // value, check and open popup, in that order of arguments; -1 draws nothing. The tests run
    // from the strongest state down. An enabled button at rest gives -1, selection 1 without a
    // press gives 5, and a checked button gives 2 at rest and 3 when selected.
    auto row = [&]() -> int {
        // Value 4 stands for a command part disabled on its own, which gets its own row as soon as
        // the button is touched or open.
        if (E == 4 && (S || P || U))
            return 4;
        // A disabled button stays bare under the mouse but shows a frame for selections 2 and 3,
        // the keyboard ones, so that keyboard users can see where they are.
        if (E == 0)
            return S == 2 || S == 3 ? 5 : -1;
        if (U)
            return 5;
        const BOOL keyboardPressed = P == 2 || P == 3;
        if (C) {
            if (S == 0 && P == 0)
                return 2;
            if (S != 0 && P == 0)
                return 3;
            if (keyboardPressed)
                return 1;
            return S == 0 ? 2 : 1;
        }
        if (keyboardPressed)
            return 1;
        if (S == 0 && P == 0)
            return -1;
        if (S == 0)
            return 5;
        if (P != 0)
            return 1;
        return S == 3 ? 0 : 5;
    }();
    // The joined pictures have one more row at the top, so every result moves down by one. The -1
    // of a resting button becomes row 0, which means a joined part is drawn even at rest.
    return joined ? row + 1 : row;
}

int CJQWRibbonTheme::GetSplitArrowRow(int S, int P, int E, int C, int U, BOOL joined)
{
    // The arrow's counterpart of GetSplitCommandRow, with its own row numbers. Here 3 is the
    // enabled value for a part disabled on its own. An open popup gives row 2 whatever the press,
    // selection 1 without a press gives 4, and selection 4 gives 0.
    auto row = [&]() -> int {
        if (E == 3 && (S || P || U))
            return 3;
        if (E == 0)
            return S == 2 || S == 3 ? 4 : -1;
        if (U)
            return 2;
        if (P == 2 || P == 3)
            return 0;
        if (C) {
            if (S == 0)
                return 4;
            if (P != 0)
                return 0;
            return S == 4 ? 0 : 4;
        }
        if (S == 0 && P == 0)
            return -1;
        if (S == 0)
            return 4;
        if (P != 0)
            return 0;
        return S == 4 ? 0 : 4;
    }();
    // The same shift as for the command part; the caller raises the row count from 5 to 6 to
    // match.
    return joined ? row + 1 : row;
}

int CJQWRibbonTheme::GetToolBarButtonRow(const JQW_PAINT_STATE& state, BOOL hotByKeyboard)
{
    // Rows 0 to 3 of a plain toolbar button, or -1 for no frame. A disabled button gets one only
    // when the keyboard has selected it.
    if (!state.enabled)
        return hotByKeyboard ? 0 : -1;
    // An open popup goes before check and press, so the button keeps one steady look while its
    // menu is open.
    if (state.popupOpen)
        return 2;
    if (state.checked && !state.pressed)
        return state.selected ? 3 : 2;
    if (state.pressed == 2 || state.pressed == 3)
        return 1;
    // Pressed with the selection gives row 1. Pressed without it, as after dragging off the
    // button, drops back to 0.
    if (state.selected)
        return state.pressed ? 1 : 0;
    return state.pressed ? 0 : -1;
}

const WCHAR* CJQWRibbonTheme::GetToolBarButtonImage(int height)
{
    // Chooses between the small and the tall picture by height: 32 still takes the small one, 33
    // the tall one. Stretching the wrong one would distort the shading.
    return height < 33 ? u"TOOLBARBUTTONS22" : u"TOOLBARBUTTONS50";
}

const WCHAR* CJQWRibbonTheme::GetSystemButtonImage(CSize size, BOOL largeExists)
{
    // The large picture needs at least 55 pixels in both directions and has to exist in the image
    // set; otherwise the standard one is used.
    return size.cx >= 55 && size.cy >= 55 && largeExists ? u"FRAMESYSTEMBUTTON52" : u"FRAMESYSTEMBUTTON";
}

void CJQWRibbonTheme::DrawRectangle(HDC hdc, const CRect& rect, const JQW_PAINT_STATE& state) const
{
    CDC* dc = CDC::FromHandle(hdc);
    // Anything outside popups is treated as a toolbar button, and a row of -1 leaves the
    // background untouched.
    if (state.barType != jqwBarTypePopup) {
        const int row = GetToolBarButtonRow(state, state.selected && (state.selection == 2 || state.selection == 3));
        if (row >= 0)
            DrawPicture(dc, GetToolBarButtonImage(rect.Height()), rect, row, 4, CRect(8, 8, 8, 8));
        return;
    }
    if (state.position == jqwBarPopup) {
        // The check mark's background comes before the selection, so a checked item that is also
        // selected shows the check picture.
        if (state.checked) {
            DrawPicture(dc, u"MENUCHECKEDITEM", rect, state.enabled ? 0 : 1, 2, CRect(4, 4, 4, 4));
            return;
        }
        if (state.selected && state.enabled) {
            DrawPicture(dc, rect.Height() < 33 ? u"MENUSELECTEDITEM22" : u"MENUSELECTEDITEM54", rect, 0, 1, CRect(4, 4, 4, 4));
            return;
        }
        // A disabled menu item shows its selection only when the keyboard put it there. Under the
        // mouse it goes on to the base drawing below.
        if (state.selected && (state.selection == 2 || state.selection == 3)) {
            DrawPicture(dc, rect.Height() < 33 ? u"MENUSELECTEDDISABLEDITEM22" : u"MENUSELECTEDDISABLEDITEM54", rect, 0, 1,
                CRect(4, 4, 4, 4));
            return;
        }
    }
    CJQWOffice2007Theme::DrawRectangle(hdc, rect, state);
}

// Draws both parts of a split button as separate pictures, so each can show its own state. Without
// both pictures nothing is drawn.
void CJQWRibbonTheme::DrawSplitButtonFrame(CDC* dc, CJQWControl* control, CRect rect)
{
    const BOOL joined = IsJoined(control);
    const BOOL captionBelow = control->GetStyle() == JQW_STYLE_LARGE;
    const WCHAR* commandName = captionBelow ? u"TOOLBARBUTTONSSPLIT50" : u"TOOLBARBUTTONSSPLIT22";
    const WCHAR* arrowName = captionBelow ? u"TOOLBARBUTTONSSPLITDROPDOWN50" : u"TOOLBARBUTTONSSPLITDROPDOWN22";
    if (!GetImage(commandName) || !GetImage(arrowName))
        return;
    const int enabled = control->GetEnabledValue();
    dc->SetTextColor(enabled ? RGB(21, 66, 139) : RGB(141, 141, 141));
    dc->SetBkMode(TRANSPARENT);
    CRect command = rect, arrow = rect;
    // In a normal button the arrow takes the right end: a rectangle from 0 to 60 with a split
    // width of 12 gives a command part from 0 to 48 and an arrow from 48 to 60. In a large button
    // the arrow part lies along the bottom, below the command part.
    if (!captionBelow) {
        command.right -= m_toolBarSplitWidth;
        arrow.left = command.right;
    } else {
        arrow.top = rect.bottom - GetSplitDropDownWidth();
        command.bottom = arrow.top;
    }
    const int S = control->GetSelected(), P = control->GetPressed(), C = control->GetChecked();
    const int U = control->IsPopupOpen() ? 1 : 0;
    const int commandRow = GetSplitCommandRow(S, P, enabled, C, U, joined);
    const int arrowRow = GetSplitArrowRow(S, P, enabled, C, U, joined);
    // The row count passed to DrawPicture has to match the picture, because it sets the height of
    // one row: six rows for the command and five for the arrow, plus one each when joined.
    if (commandRow >= 0)
        DrawPicture(dc, commandName, command, commandRow, 6 + (joined ? 1 : 0), CRect(2, 2, 2, 2), TRUE);
    if (arrowRow >= 0)
        DrawPicture(dc, arrowName, arrow, arrowRow, 5 + (joined ? 1 : 0), CRect(2, 2, 2, 2), TRUE);
    if (!captionBelow) {
        // An arrow part disabled on its own (3) shows the disabled arrow.
        JQW_PAINT_STATE glyph;
        glyph.selected = S != 0;
        glyph.popupOpen = U != 0;
        glyph.enabled = enabled != 0 && enabled != 3;
        DrawDropDownGlyph(dc->GetSafeHdc(), CPoint(rect.right - m_toolBarSplitWidth / 2 - 1, rect.CenterPoint().y), false,
            enabled ? RGB(21, 66, 139) : RGB(141, 141, 141), glyph);
    }
}

void CJQWRibbonTheme::DrawDropDownGlyph(HDC hdc, CPoint p, bool left, COLORREF color, const JQW_PAINT_STATE& state) const
{
    // There is no picture for arrows pointing left, so the base draws them. It also uses the
    // colour argument, which the picture below does not need.
    if (left) {
        CJQWOffice2007Theme::DrawDropDownGlyph(hdc, p, left, color, state);
        return;
    }
    const int row = !state.enabled ? 3 : state.selected ? 1 : 0;
    // The picture fills five by four pixels around p: a point of (20, 11) gives 18 to 23 across
    // and 9 to 13 down.
    DrawPicture(CDC::FromHandle(hdc), u"TOOLBARBUTTONDROPDOWNGLYPH", CRect(p.x - 2, p.y - 2, p.x + 3, p.y + 2), row, 4,
        CRect(0, 0, 0, 0), TRUE);
}

void CJQWRibbonTheme::FillCommandBar(CDC* dc, CJQWCommandBar* bar)
{
    // A bar without a window, or none at all, is filled over the clip box of the device context.
    CRect client;
    if (bar && bar->GetSafeHwnd())
        bar->GetClientRect(&client);
    else
        dc->GetClipBox(&client);
    // Popups have their own frame picture and return here even when it is missing.
    if (bar && bar->GetPosition() == jqwBarPopup) {
        DrawPicture(dc, u"POPUPBARFRAME", client, 0, 1, CRect(4, 4, 4, 4));
        return;
    }
    // Without a bar the horizontal face is used. Positions other than the four sides have no face
    // picture and go to the base.
    const int position = bar ? bar->GetPosition() : jqwBarTop;
    const WCHAR* name = position == jqwBarTop || position == jqwBarBottom ? u"TOOLBARFACEHORIZONTAL"
        : position == jqwBarLeft || position == jqwBarRight                ? u"TOOLBARFACEVERTICAL"
                                                                           : nullptr;
    // A flat bar (the menu bar with the flat option) keeps the plain fill.
    if (!name || IsFlatBar(bar) || !DrawPicture(dc, name, client, 0, 1, CRect(5, 5, 5, 5)))
        CJQWOffice2007Theme::FillCommandBar(dc, bar);
}

COLORREF CJQWRibbonTheme::GetControlTextColor(CJQWControl* control)
{
    CJQWCommandBar* bar = control ? control->GetParent() : nullptr;
    // Controls on the ribbon outside a group lie on the ribbon's face, not on a group picture, so
    // at rest they take the ribbon's text colour. Any active state leaves this branch, because a
    // button picture is then behind the text.
    if (bar && bar->GetType() == jqwBarTypeRibbon && !control->GetRibbonGroup() && control->GetEnabled()
        && !control->GetSelected() && !control->GetPressed() && !control->GetChecked() && !control->IsPopupOpen()
        && m_clrRibbonText != COLORREF(-1))
        return m_clrRibbonText;
    // A resting menu-bar title keeps the menu bar's colour; every other caption takes this look's
    // rectangle colours, which do not change with the hot, pressed or checked state.
    const JQW_PAINT_STATE s = control ? control->GetPaintState() : JQW_PAINT_STATE();
    if (s.barType == jqwBarTypeMenuBar && s.enabled && !s.selected && !s.pressed && !s.checked && !s.popupOpen
        && m_clrMenuBarText != COLORREF(-1))
        return m_clrMenuBarText;
    return control ? CJQWPaintManager::GetControlTextColor(control) : GetColor(GetRectangleTextColor(false, true, 1, 0));
}

COLORREF CJQWRibbonTheme::GetControlEditBackColor(CJQWControl* control) const
{
    // The order decides: disabled wins over selected, and selected over the kind of bar. The image
    // set's own field colour applies only to resting fields outside popups.
    if (control && !control->GetEnabled())
        return GetColor(15);
    if (control && control->GetSelected())
        return GetColor(5);
    const CJQWCommandBar* bar = control ? control->GetParent() : nullptr;
    if (bar && bar->GetType() == jqwBarTypePopup)
        return GetColor(41);
    return m_clrEditFieldBack != COLORREF(-1) ? m_clrEditFieldBack : GetColor(41);
}

CSize CJQWRibbonTheme::DrawCheckMark(CDC* dc, CRect rect, BOOL draw, bool selected, int pressed, int checked, bool enabled)
{
    if (draw) {
        // Twelve rows in three blocks of four: unchecked from 0, checked from 4 and the third
        // state from 8. Within a block the order is rest, selected, pressed, disabled, so a
        // checked box that is selected and pressed takes row 6.
        int b = !enabled ? 3 : selected && pressed ? 2 : selected ? 1 : 0;
        if (checked == 1)
            b += 4;
        else if (checked == 2)
            b += 8;
        if (!DrawPicture(dc, u"TOOLBARBUTTONCHECKBOX", rect, b, 12, CRect(0, 0, 0, 0)))
            return CJQWOffice2007Theme::DrawCheckMark(dc, rect, draw, selected, pressed, checked, enabled);
    }
    // The size is the same with or without drawing, so layout can ask for it with draw off.
    return CSize(13, 13);
}

CSize CJQWRibbonTheme::DrawRadioMark(CDC* dc, CRect rect, BOOL draw, bool selected, int pressed, int checked, bool enabled)
{
    if (draw) {
        // Eight rows, laid out as for the check box but without a third state: a checked, disabled
        // button takes row 7.
        int b = !enabled ? 3 : selected && pressed ? 2 : selected ? 1 : 0;
        if (checked)
            b += 4;
        if (!DrawPicture(dc, u"TOOLBARBUTTONRADIOBUTTON", rect, b, 8, CRect(0, 0, 0, 0)))
            return CJQWOffice2007Theme::DrawRadioMark(dc, rect, draw, selected, pressed, checked, enabled);
    }
    return CSize(13, 13);
}

void CJQWRibbonTheme::FillStatusBar(CDC* dc, CWnd* statusBar)
{
    CJQWOffice2007Image* light = GetImage(u"STATUSBARLIGHT");
    // The light picture is the base of this look's status bar; without it nothing is painted here.
    if (!light || !statusBar)
        return;
    CRect client;
    statusBar->GetClientRect(&client);
    // The first pane's right edge, when the bar has panes.
    int right = client.Width();
    RECT pane {};
    if (::SendMessageW(statusBar->GetSafeHwnd(), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&pane)))
        right = pane.right;
    const CRect lightRect(client.left, client.top, client.left + right - 3, client.bottom);
    light->DrawImage(dc, lightRect, light->GetSource(0, 1), CRect(0, 0, 0, 0));
    // The three pictures are placed from left to right. With a first pane ending at 200 the light
    // part ends at 197, a divider two pixels wide follows up to 199, and the dark part fills the
    // rest. A missing divider simply lets the dark part start at 197.
    int x = lightRect.right;
    if (CJQWOffice2007Image* divider = GetImage(u"STATUSBARDEVIDER")) {
        divider->DrawImage(dc, CRect(x, client.top, x + divider->GetWidth(), client.bottom), divider->GetSource(0, 1), CRect(0, 0, 0, 0));
        x += divider->GetWidth();
    }
    if (CJQWOffice2007Image* dark = GetImage(u"STATUSBARDARK"))
        dark->DrawImage(dc, CRect(x, client.top, client.right, client.bottom), dark->GetSource(0, 1), CRect(0, 0, 0, 0));
}

void CJQWRibbonTheme::DrawStatusBarGripper(CDC* dc, CRect rect)
{
    if (CJQWOffice2007Image* gripper = GetImage(u"STATUSBARGRIPPER")) {
        const CSize size = gripper->GetExtent();
        // The grip keeps its natural size, against the right edge and four pixels above the
        // bottom: a rectangle ending at 22 with a 12-pixel picture gives 6 to 18.
        const CRect at(rect.right - size.cx, rect.bottom - 4 - size.cy, rect.right, rect.bottom - 4);
        gripper->DrawImage(dc, at, gripper->GetSource(0, 1), CRect(0, 0, 0, 0), kKey);
    }
}

int CJQWRibbonTheme::GetRectangleTextColor(bool selected, bool enabled, int barType, int position) const
{
    // Returns a palette index, not a colour. Resting menu-bar titles keep the base look's index;
    // elsewhere the index depends just on popup or not and enabled or not, so selecting an item
    // does not change its text colour.
    if (enabled && !selected && barType == jqwBarTypeMenuBar)
        return JQWPaintThemes::CJQWOfficeTheme::GetRectangleTextColor(selected, enabled, barType, position);
    if (barType == jqwBarTypePopup)
        return enabled ? 44 : 35;
    return enabled ? 46 : 60;
}

void CJQWRibbonTheme::DrawPopupBarGripper(CDC* dc, CRect rect, bool)
{
    dc->FillSolidRect(&rect, RGB(233, 238, 238));
    dc->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), RGB(197, 197, 197));
    // The light line lies at rect.right, one pixel outside the rectangle, and together with the
    // darker one beside it makes an engraved edge.
    dc->FillSolidRect(rect.right, rect.top, 1, rect.Height(), RGB(245, 245, 245));
}

void CJQWRibbonTheme::FillPopupLabelBackground(CDC* dc, CRect rect)
{
    dc->FillSolidRect(&rect, GetColor(56));
    // A single line on the last pixel row closes the label off from the items below it.
    dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, RGB(197, 197, 197));
}

void CJQWRibbonTheme::DrawPopupSplitDropDown(CDC* dc, CJQWControl* control)
{
    // A disabled item does not count as hot, and an open submenu shows only on a hot one. The
    // three rows are rest, hot and hot with the submenu open.
    const BOOL hot = control->GetEnabled() && control->GetSelected();
    const int state = hot && control->IsPopupOpen() ? 2 : hot ? 1 : 0;
    const CRect r = control->GetRect();
    if (!DrawPicture(dc, u"MENUSPLITDROPDOWN", CRect(r.right - m_popupSplitWidth, r.top, r.right, r.bottom), state, 3,
            CRect(2, 2, 2, 2), TRUE))
        CJQWOffice2007Theme::DrawPopupSplitDropDown(dc, control);
}

void CJQWRibbonTheme::DrawPopupSubmenuArrow(CDC* dc, CJQWControl* control)
{
    CJQWOffice2007Image* glyph = GetImage(u"MENUPOPUPGLYPH");
    if (!glyph) {
        CJQWOffice2007Theme::DrawPopupSubmenuArrow(dc, control);
        return;
    }
    const CRect r = control->GetRect();
    const CRect source = glyph->GetSource(control->GetEnabled() ? 0 : 1, 2);
    // The arrow is drawn at its natural size, starting 14 pixels from the right edge and centred
    // on the item's height.
    const int x = r.right - 14, y = r.CenterPoint().y - source.Height() / 2;
    glyph->DrawImage(dc, CRect(x, y, x + source.Width(), y + source.Height()), source, CRect(0, 0, 0, 0), kKey);
}

namespace {
bool IsPopupBar(CJQWCommandBar* bar)
{
    // Either the bar's own answer or its type is enough, and null is accepted, so callers can pass
    // a control's bar as it comes.
    return bar && (bar->IsPopupBar() || bar->GetType() == jqwBarTypePopup);
}

// The label of a field on a bar in the regular font.
void DrawFieldLabel(CDC* dc, CJQWPaintManager* theme, CJQWControl* control, int labelWidth, COLORREF color)
{
    if (labelWidth <= 0)
        return;
    const CRect r = control->GetRect();
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(color);
    CFont* old = dc->SelectObject(theme->GetRegularFont());
    CRect label(r.left + 3, r.top, r.left + labelWidth, r.bottom);
    dc->DrawText(StripMnemonics(control->GetCaption()), &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc->SelectObject(old);
}
} // namespace

CSize CJQWRibbonTheme::DrawControlComboBox(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    // Measuring is left to the base. When this method draws it returns an empty size, so callers
    // should not use the result of a drawing call as a measurement.
    if (!draw || !dc || !control)
        return CJQWOffice2007Theme::DrawControlComboBox(dc, control, field, draw);
    CFont* oldFont = dc->SelectObject(GetRegularFont());
    DrawFieldLabel(dc, this, control, field.labelWidth, GetControlTextColor(control));
    const JQW_PAINT_STATE s = control->GetPaintState();
    const CRect r = control->GetRect();
    // The label, the field and the drop-down button share the control from left to right: a
    // control from 0 to 150 with a label of 50 and a button of 12 has its field from 50 to 150 and
    // the button over the last part, from 138.
    const CRect f(r.left + field.labelWidth, r.top, r.right, r.bottom);
    const CRect b(f.right - field.dropDownWidth, f.top, f.right, f.bottom);
    // Chooses the row of the drop-down picture along with the fill. Disabled comes first, then an
    // open list, then the selection; a resting field keeps row 0.
    int state = 0;
    if (!s.enabled) {
        dc->FillSolidRect(&f, GetColor(15));
        state = 4;
    } else if (field.droppedDown) {
        dc->FillSolidRect(&f, GetColor(5));
        state = 3;
    } else if (s.selected) {
        dc->FillSolidRect(&f, GetColor(5));
        // A resting field in a popup is not filled, so the menu's background shows through it.
        state = 2;
    } else if (s.barType != jqwBarTypePopup) {
        dc->FillSolidRect(&f, GetControlEditBackColor(control));
    }
    Draw3dRectByIndex(dc->GetSafeHdc(), f, 53, 53);
    DrawPicture(dc, u"TOOLBARBUTTONSCOMBODROPDOWN", b, state, 5, CRect(2, 2, 2, 2));
    // The text comes from the caller's function and is kept inside the frame and clear of the
    // button. The regular font is still selected at this point.
    if (field.drawText)
        field.drawText(dc, CRect(f.left + 3, f.top + 1, b.left, f.bottom - 1));
    DrawDropDownGlyph(dc->GetSafeHdc(), b.CenterPoint(), false, GetColor(s.enabled ? 18 : 17), s);
    dc->SelectObject(oldFont);
    return CSize(0, 0);
}

int CJQWRibbonTheme::GetSpinUpRow(BOOL enabled, int hot, int pressed)
{
    // The spin picture holds both buttons: rows 0 to 4 for the upper one and 5 to 9 for the lower.
    // Code 3 means the upper button in both hot and pressed; any other hot code gives the half-lit
    // row 1.
    if (!enabled)
        return 4;
    if (hot && pressed == 3)
        return 3;
    return hot == 3 ? 2 : hot ? 1 : 0;
}

int CJQWRibbonTheme::GetSpinDownRow(BOOL enabled, int hot, int pressed)
{
    // The lower button's counterpart with code 4. While the upper one is hot and pressed with code
    // 3, the upper shows row 3 and this one row 6.
    if (!enabled)
        return 9;
    if (hot && pressed == 4)
        return 8;
    return hot == 4 ? 7 : hot ? 6 : 5;
}

CSize CJQWRibbonTheme::DrawControlEdit(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw)
{
    if (!draw || !dc || !control)
        return CJQWOffice2007Theme::DrawControlEdit(dc, control, field, draw);
    const JQW_PAINT_STATE s = control->GetPaintState();
    const int hot = control->GetSelected();
    const bool popup = s.barType == jqwBarTypePopup;
    // The label is drawn by the helper in a colour picked by number: in popups 35 disabled, 45 hot
    // and 44 at rest, on bars 46 or 60.
    DrawFieldLabel(dc, this, control, field.labelWidth,
        GetColor(popup ? (!s.enabled ? 35 : hot ? 45 : 44) : (s.enabled ? 46 : 60)));
    const HDC hdc = dc->GetSafeHdc();
    const CRect r = control->GetRect();
    const CRect e(r.left + field.labelWidth, r.top, r.right, r.bottom);
    if (!s.enabled) {
        const CRect d(e.left + 1, e.top, e.right, e.bottom);
        dc->FillSolidRect(&d, GetColor(15));
        // A disabled field reached by keyboard gets a frame colour of its own, so the position
        // stays visible.
        const int frame = hot == 2 || hot == 3 ? 32 : 53;
        Draw3dRectByIndex(hdc, d, frame, frame);
    } else if (hot) {
        dc->FillSolidRect(&e, GetColor(5));
        Draw3dRectByIndex(hdc, e, 53, 53);
    } else {
        // As with the combo box, a resting field in a popup lets the menu's background show.
        if (!popup)
            dc->FillSolidRect(&e, GetControlEditBackColor(control));
        Draw3dRectByIndex(hdc, e, 53, 53);
    }
    if (field.drawText)
        field.drawText(dc, CRect(e.left + 3, e.top + 1, e.right - (field.spin ? 17 : 1), e.bottom - 1));
    if (!field.spin)
        return CSize(0, 0);
    CJQWOffice2007Image* spin = GetImage(u"TOOLBARBUTTONSPIN");
    if (!spin)
        return CSize(0, 0);
    // The spin buttons share the height inside the frame: for a field from 0 to 22 the upper one
    // takes 1 to 11 and the lower 11 to 21. The text above has already left 17 pixels free for
    // them.
    const int middle = (e.top + e.bottom) / 2;
    const int pressed = control->GetPressed();
    const CRect up(e.right - 18, e.top + 1, e.right - 1, middle);
    const CRect down(e.right - 18, middle, e.right - 1, e.bottom - 1);
    spin->DrawImage(dc, up, spin->GetSource(GetSpinUpRow(s.enabled, hot, pressed), 10), CRect(0, 0, 0, 0), kKey);
    spin->DrawImage(dc, down, spin->GetSource(GetSpinDownRow(s.enabled, hot, pressed), 10), CRect(0, 0, 0, 0), kKey);
    return CSize(0, 0);
}

CSize CJQWRibbonTheme::DrawCommandBarSeparator(CDC* dc, CJQWCommandBar* bar, CJQWControl* control, BOOL draw)
{
    if (!IsPopupBar(bar))
        return CJQWOffice2007Theme::DrawCommandBarSeparator(dc, bar, control, draw);
    if (draw && dc && control) {
        const HDC hdc = dc->GetSafeHdc();
        const CRect row = control->GetRowRect();
        const CRect c = control->GetRect();
        // A wrapping separator divides columns and is drawn as one upright line along the row. The
        // others are a dark and a light line that start past the icon strip, in line with the item
        // texts.
        if (control->GetWrap()) {
            DrawVerticalLine(hdc, c.left - 2, row.top - 1, row.bottom + 1, RGB(197, 197, 197));
        } else {
            const int left = c.left + GetPopupBarGripperWidth(bar->GetPaintBar()) + m_popupTextIndent - 1;
            DrawHorizontalLine(hdc, left, c.top - 2, c.right, RGB(197, 197, 197));
            DrawHorizontalLine(hdc, left, c.top - 1, c.right, RGB(245, 245, 245));
        }
    }
    return CSize(2, 2);
}

CSize CJQWRibbonTheme::DrawSpecialControl(CDC* dc, int kind, CJQWControl* control, CJQWCommandBar* bar, BOOL draw,
    CSize size, BOOL hiddenControls)
{
    const int position = bar ? bar->GetPosition() : 0;
    const bool vertical = position == 2 || position == 3 || position == 5;
    const WCHAR* name = vertical ? u"TOOLBAREXPANDBUTTONVERTICAL" : u"TOOLBAREXPANDBUTTONHORIZONTAL";
    // Only special control 0 has a picture in this look; other kinds, and an image set without the
    // picture, go to the base.
    if (kind != 0 || !control || !GetImage(name))
        return CJQWOffice2007Theme::DrawSpecialControl(dc, kind, control, bar, draw, size, hiddenControls);
    // The measuring call also places the button, in the last 12 pixels of the bar: a size of 200
    // by 26 gives 188 to 200. The drawing call then reads that rectangle back, so measuring has to
    // come first.
    if (!draw) {
        control->SetRect(vertical ? CRect(0, size.cy - 12, size.cx, size.cy) : CRect(size.cx - 12, 0, size.cx, size.cy));
        return CSize(0, 0);
    }
    if (!dc)
        return CSize(0, 0);
    const JQW_PAINT_STATE s = control->GetPaintState();
    CRect r = control->GetRect();
    DrawPicture(dc, name, r, s.popupOpen ? 2 : s.selected ? 1 : 0, 3, CRect(3, 3, 3, 3));
    const HDC hdc = dc->GetSafeHdc();
    // The chevrons are drawn twice. The shadow goes first, one pixel down and to the right, so
    // that the real glyph lies on top of it.
    CRect shadow = r;
    shadow.OffsetRect(1, 1);
    DrawChevronGlyph(hdc, vertical, shadow, hiddenControls != FALSE, GetColor(20));
    r.OffsetRect(vertical ? 0 : -1, vertical ? -1 : 0);
    DrawChevronGlyph(hdc, vertical, r, hiddenControls != FALSE, GetColor(s.popupOpen || !s.selected ? 46 : 45));
    return CSize(0, 0);
}

void CJQWRibbonTheme::SetCommandBarRegion(CJQWCommandBar* bar)
{
    if (bar && bar->GetPosition() == 5)
        SetPopupRegion(bar->GetSafeHwnd());
}

void CJQWRibbonTheme::DrawKeyboardTip(CDC* dc, CJQWCommandBarKeyboardTip* tip, BOOL skip)
{
    if (!tip)
        return;
    // With skip set the call only shapes the tip's window and paints nothing, so no device context
    // is needed.
    if (skip) {
        SetPopupRegion(tip->GetSafeHwnd());
        return;
    }
    if (!dc)
        return;
    CJQWOffice2007ImageSet* set = GetImageSet();
    // Each colour has a fallback, so a tip stays readable with an image set that lacks the entry
    // or with none at all.
    auto read = [set](const WCHAR* key, COLORREF fallback) {
        const COLORREF c = set ? set->GetImageColor(u"Window", key) : COLORREF(-1);
        return c == COLORREF(-1) ? fallback : c;
    };
    CRect client;
    tip->GetClientRect(&client);
    CFont* old = dc->SelectObject(GetStatusFont());
    GetDrawHelpers()->GradientFill(dc->GetSafeHdc(), &client, read(u"TooltipLight", RGB(255, 255, 255)),
        read(u"TooltipDark", RGB(228, 229, 240)), FALSE);
    const COLORREF border = read(u"TooltipBorder", RGB(118, 118, 118));
    dc->Draw3dRect(&client, border, border);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetColor(tip->m_bEnabled ? 18 : 17));
    dc->DrawText(tip->m_strTip, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

// ---- The ribbon ---------------------------------------------------------------------------------

void CJQWRibbonTheme::FillRibbonBar(CDC* dc, CJQWRibbonBar* ribbon)
{
    CRect client;
    ribbon->GetClientRect(&client);
    // When the ribbon is bound into the window frame, the caption strip at the top is painted by
    // DrawRibbonFrameCaption and must not be covered here.
    if (ribbon->IsFrameBindingActive())
        client.top += m_nCaptionHeight;
    const COLORREF face = m_clrRibbonFace != COLORREF(-1) ? m_clrRibbonFace : GetColor(COLOR_3DFACE);
    dc->FillSolidRect(&client, face);
    if (ribbon->IsQuickAccessBelow() && ribbon->IsQuickAccessVisible())
        DrawPicture(dc, u"RIBBONQUICKACCESSFRAME", ribbon->GetQuickAccessRect(), 0, 1, CRect(3, 3, 3, 3));
    // A minimized ribbon is closed off by two lines on its last two pixel rows, the shadow above
    // the highlight. With the quick-access toolbar below, that toolbar forms the lower edge
    // instead.
    if (!ribbon->IsGroupsShown() && !ribbon->IsQuickAccessBelow()) {
        if (m_clrMinimizedEdgeShadow != COLORREF(-1))
            dc->FillSolidRect(0, client.bottom - 2, client.Width(), 1, m_clrMinimizedEdgeShadow);
        if (m_clrMinimizedEdgeHighlight != COLORREF(-1))
            dc->FillSolidRect(0, client.bottom - 1, client.Width(), 1, m_clrMinimizedEdgeHighlight);
    }
}

void CJQWRibbonTheme::FillGroups(CDC* dc, CJQWRibbonTab* tab, CRect rect)
{
    const int color = tab ? tab->GetContextColor() : 0;
    CString name = u"RIBBONGROUPS";
    // A context tab has a picture for each colour: colour 4 gives CONTEXTTABREDCLIENT, while 0
    // keeps RIBBONGROUPS.
    if (color) {
        name = u"CONTEXTTAB";
        name += GetContextColorName(color);
        name += u"CLIENT";
    }
    DrawPicture(dc, name.GetString(), rect, 0, 1, CRect(8, 8, 8, 8));
}

void CJQWRibbonTheme::FillGroupPopupToolBar(CDC* dc, CJQWRibbonGroup* group, CJQWCommandBar* popup)
{
    CRect client;
    popup->GetClientRect(&client);
    dc->SetBkMode(TRANSPARENT);
    dc->FillSolidRect(&client, RGB(191, 219, 255));
    // The picture is drawn three pixels larger on each side, so its outer edge falls outside the
    // popup and only the inner part shows.
    client.InflateRect(3, 3);
    FillGroups(dc, group ? group->GetTab() : nullptr, client);
}

void CJQWRibbonTheme::FillMorePopupToolBar(CDC* dc, CJQWCommandBar* bar)
{
    CRect client;
    bar->GetClientRect(&client);
    // An image set without the special frame gets the ordinary popup frame.
    if (!DrawPicture(dc, u"MOREPOPUPBARFRAME", client, 0, 1, CRect(4, 4, 4, 4)))
        DrawPicture(dc, u"POPUPBARFRAME", client, 0, 1, CRect(4, 4, 4, 4));
}

void CJQWRibbonTheme::FillTabPopupToolBar(CDC* dc, CJQWCommandBar* popup)
{
    CRect client;
    popup->GetClientRect(&client);
    // Just the plain ribbon face: the popup's DrawCommandBar paints the group picture over it
    // right afterwards.
    dc->FillSolidRect(&client, m_clrRibbonFace != COLORREF(-1) ? m_clrRibbonFace : GetColor(COLOR_3DFACE));
}

void CJQWRibbonTheme::DrawGroup(CDC* dc, CJQWRibbonGroup* group)
{
    // A collapsed group appears as a single button, which DrawGroupPopupButton paints.
    if (group->IsCollapsed())
        return;
    const BOOL context = group->GetTab() && group->GetTab()->GetContextColor();
    const int state = group->IsHighlighted() ? 1 : 0;
    const CRect r = group->GetRect();
    // The caption band is cut from the bottom: a group 90 pixels high with a caption of 17 leaves
    // 73 for the controls. Both parts use the same row, so they light up together.
    const CRect client(r.left, r.top, r.right, r.bottom - m_nGroupCaptionHeight);
    const CRect band(r.left, r.bottom - m_nGroupCaptionHeight, r.right, r.bottom);
    DrawPicture(dc, context ? u"CONTEXTTABGROUPCLIENT" : u"RIBBONGROUPCLIENT", client, state, 2, CRect(5, 5, 5, 5));
    DrawPicture(dc, context ? u"CONTEXTTABGROUPCAPTION" : u"RIBBONGROUPCAPTION", band, state, 2, CRect(5, 5, 5, 5));
    CRect text = band;
    text.OffsetRect(0, -1);
    // The text is centred in what the option button leaves free, so a long caption ends in dots
    // before reaching it.
    if (group->IsOptionButtonVisible())
        text.right -= m_nGroupCaptionHeight + 1;
    CFont* old = dc->SelectObject(&m_fontRibbon);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_clrGroupCaptionText != COLORREF(-1) ? m_clrGroupCaptionText : GetColor(COLOR_BTNTEXT));
    dc->DrawText(StripMnemonics(group->GetCaption()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SelectObject(old);
}

CSize CJQWRibbonTheme::DrawGroupPopupButton(CDC* dc, CJQWControl* control, BOOL draw)
{
    const int state = control->IsPopupOpen() ? 2 : control->GetSelected() ? 1 : 0;
    if (!control->GetRibbonGroup()) {
        // A copy on the quick-access toolbar: a small toolbar button.
        if (draw)
            DrawPicture(dc, u"RIBBONGROUPQUICKACCESS", control->GetRect(), state, 3, CRect(2, 2, 2, 2), TRUE);
        return DrawControlToolBarParent(dc, control, draw);
    }
    auto* popup = dynamic_cast<CJQWRibbonGroupControlPopup*>(control);
    CJQWRibbonGroup* group = popup ? popup->GetGroup() : nullptr;
    CFont* old = dc->SelectObject(GetRegularFont());
    // Measured with the regular font selected, in the drawing call as well, so both calls return
    // the same size. The font is put back just before the return.
    const CSize size = GroupPopupButtonSize(dc, control, m_baseTextHeight, m_nRowHeight);
    if (draw) {
        const CRect r = control->GetRect();
        CString name = u"RIBBONGROUPBUTTON";
        // The group's tab decides the picture, so a collapsed group of a context tab keeps that
        // tab's colour.
        if (group && group->GetTab() && group->GetTab()->GetContextColor()) {
            name = u"CONTEXTTAB";
            name += GetContextColorName(group->GetTab()->GetContextColor());
            name += u"GROUPBUTTON";
        }
        DrawPicture(dc, name.GetString(), r, state, 3, CRect(5, 5, 5, 5));
        if (control->GetImage(0)) {
            const CSize icon = control->GetIconSize();
            int top = r.top + 2;
            // A small icon sits in the picture's own frame.
            if (icon.cx < 20) {
                if (CJQWOffice2007Image* frame = GetImage(u"RIBBONGROUPBUTTONICON")) {
                    const CSize extent = frame->GetExtent();
                    const int x = r.CenterPoint().x - extent.cx / 2;
                    frame->DrawImage(dc, CRect(x, r.top + 2, x + extent.cx, r.top + 2 + extent.cy), frame->GetSource(0, 1),
                        CRect(0, 0, 0, 0));
                }
                // Seven pixels lower than a large icon, to sit inside the small frame drawn above.
                top = r.top + 9;
            }
            DrawImage(dc, CPoint(r.CenterPoint().x - icon.cx / 2, top), icon, control, control->GetPaintState());
        }
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetControlTextColor(control));
        // The caption ends two pixels above where an open group's caption band would start, and
        // takes the height of the drop-down part.
        const int bottom = r.bottom - m_nGroupCaptionHeight - 2;
        DrawLargeButtonCaption(dc, control, CRect(r.left, bottom - GetSplitDropDownWidth(), r.right, bottom), true);
    }
    dc->SelectObject(old);
    return size;
}

void CJQWRibbonTheme::DrawRibbonTab(CDC* dc, CJQWTabManagerItem* item)
{
    CJQWTabManager* manager = item->GetTabManager();
    const BOOL selected = manager->GetSelectedItem() == item;
    const BOOL hot = manager->GetHotItem() == item;
    const BOOL focused = manager->HasFocus();
    auto* tab = dynamic_cast<CJQWRibbonTab*>(item);
    const int color = tab ? tab->GetContextColor() : 0;
    const CRect r = item->GetRect();
    // A tab that is neither selected nor hot has no background; it may still get the separators
    // below.
    if (selected || hot) {
        if (color) {
            CString name = u"CONTEXTTAB";
            name += GetContextColorName(color);
            // The context pictures have five rows and use one look for a selected tab that is
            // focused or hot. The ordinary picture has six rows and keeps these two apart, with
            // focus winning.
            DrawPicture(dc, name.GetString(), r, selected ? (focused || hot ? 4 : 3) : 1, 5, CRect(5, 5, 5, 5));
        } else {
            const int state = selected ? (focused ? 5 : hot ? 4 : 3) : manager->GetPressedItem() == item ? 2 : 1;
            DrawPicture(dc, u"RIBBONTAB", r, state, 6, CRect(5, 5, 5, 5), TRUE);
        }
    }
    // Tabs squeezed below their natural length are told apart by a separator.
    if (item->GetLength() < item->GetContentLength())
        DrawPicture(dc, u"RIBBONTABSEPARATOR", CRect(r.right, r.top, r.right + 1, r.bottom), 0, 1, CRect(0, 0, 0, 0));
    if (tab && color) {
        // The separators stand at the two ends of a run of tabs sharing a header. The tests are
        // independent, so a run of one tab gets both.
        CJQWRibbonTabContextHeader* header = tab->GetContextHeader();
        if (header && header->m_pFirstTab == tab)
            DrawPicture(dc, u"CONTEXTTABSEPARATOR", CRect(r.left - 1, r.top, r.left, r.bottom - 1), 0, 1, CRect(0, 0, 0, 0));
        if (header && header->m_pLastTab == tab)
            DrawPicture(dc, u"CONTEXTTABSEPARATOR", CRect(r.right, r.top, r.right + 1, r.bottom - 1), 0, 1, CRect(0, 0, 0, 0));
    }
}

CSize CJQWRibbonTheme::DrawGroupOptionButton(CJQWControl* control, CDC* dc, BOOL draw)
{
    if (draw) {
        const int state = control->GetPressed() ? 2 : control->GetSelected() ? 1 : 0;
        DrawPicture(dc, u"RIBBONOPTIONBUTTON", control->GetRect(), state, 4, CRect(3, 2, 2, 2), TRUE);
    }
    // A fixed size, returned whether or not anything was drawn, so layout and drawing agree.
    return CSize(15, 14);
}

void CJQWRibbonTheme::DrawSystemButton(CDC* dc, CJQWControl* control, CRect rect)
{
    auto* ribbon = dynamic_cast<CJQWRibbonBar*>(control->GetParent());
    // The round button needs the caption row and the tab row to reach over. Without either, or on
    // another kind of bar, it is drawn as an ordinary toolbar button.
    if (!ribbon || !ribbon->IsCaptionRowVisible() || !ribbon->IsTabsVisible()) {
        DrawControlToolBarParent(dc, control, TRUE);
        return;
    }
    JQW_PAINT_STATE iconState = control->GetPaintState();
    const int state = control->IsPopupOpen() ? 4 : control->GetSelected() ? 2 : 0;
    // The widest icon the button has: one wider than the picture is the whole button.
    CJQWImageManagerIcon* icon = control->GetImage(1);
    const CSize iconSize = icon ? icon->GetExtent() : CSize(0, 0);
    if (iconSize.cx > 32) {
        DrawImage(dc, CPoint(rect.CenterPoint().x - iconSize.cx / 2, rect.CenterPoint().y - iconSize.cy / 2), iconSize, control,
            iconState);
        return;
    }
    const WCHAR* name = GetSystemButtonImage(rect.Size(), GetImage(u"FRAMESYSTEMBUTTON52") != nullptr);
    if (CJQWOffice2007Image* image = GetImage(name)) {
        const int row = state == 4 ? 2 : state == 2 ? 1 : 0;
        // The picture holds three rows, so the height of one row counts, not that of the whole
        // picture. It is centred at its natural size and not stretched.
        const CSize extent(image->GetWidth(), image->GetSource(0, 3).Height());
        // A button reaching above the bar is centred as if it started at 0.
        const int shift = rect.top < 0 ? -rect.top : 0;
        CRect centred = rect;
        centred.OffsetRect(0, shift);
        const int x = centred.left + (centred.Width() - extent.cx) / 2;
        const int y = centred.top + (centred.Height() - extent.cy) / 2 - shift;
        image->DrawImage(dc, CRect(x, y, x + extent.cx, y + extent.cy), image->GetSource(row, 3), CRect(0, 0, 0, 0));
    }
    if (icon) {
        const int x = rect.left + (rect.Width() - iconSize.cx) / 2;
        const int y = rect.top + (rect.Height() - iconSize.cy + 1) / 2;
        DrawImage(dc, CPoint(x, y), iconSize, control, iconState);
        return;
    }
    CJQWRibbonFrameBinding* binding = ribbon->GetFrameBinding();
    // Without an icon of its own the button shows the large icon of the frame, taken from the
    // binding when there is one and from the ribbon's site otherwise.
    if (HICON large = GetFrameLargeIcon(binding ? binding->GetSite() : ribbon->GetSite()))
        ::DrawIconEx(dc->GetSafeHdc(), (rect.left + rect.right - 33) / 2, (rect.top + rect.bottom - 31) / 2, large, 32, 32, 0,
            nullptr, DI_NORMAL);
}

void CJQWRibbonTheme::DrawGlowCaptionText(CDC* dc, CRect rect, const CString& text, CWnd* frame, BOOL)
{
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    dc->SetBkMode(TRANSPARENT);
    // White text goes with a maximized frame and black with any other, including a null frame or
    // one without a window.
    const BOOL maximized = frame && frame->GetSafeHwnd() && (frame->GetStyle() & WS_MAXIMIZE);
    dc->SetTextColor(maximized ? RGB(255, 255, 255) : RGB(0, 0, 0));
    dc->DrawText(text, &rect, format);
}

void CJQWRibbonTheme::DrawCaptionRow(CDC* dc, CJQWRibbonBar* ribbon)
{
    CRect row = ribbon->GetCaptionRect();
    // Starts one pixel higher, so the picture's top row falls above the caption rectangle.
    row.top -= 1;
    DrawPicture(dc, u"FRAMETOPCENTER", row, 0, 2, CRect(0, 5, 0, 3));
    // The toolbar's backing belongs here only while it sits in the caption row and has controls.
    // It starts 15 pixels left of the toolbar's rectangle to leave room for the picture's shaped
    // end.
    if (ribbon->IsQuickAccessVisible() && !ribbon->IsQuickAccessBelow() && ribbon->GetQuickAccessControls()
        && ribbon->GetQuickAccessControls()->GetCount() > 0) {
        const CRect qat = ribbon->GetQuickAccessRect();
        DrawPicture(dc, u"RIBBONQUICKACCESSAREA", CRect(qat.left - 15, 0, qat.right, ribbon->GetQuickAccessHeight()), 0, 1,
            CRect(16, 3, 16, 3));
    }
    if (!ribbon->GetContextHeaders().empty())
        DrawContextHeaders(dc, ribbon);
}

void CJQWRibbonTheme::DrawRibbonFrameCaption(CDC* dc, CJQWRibbonBar* ribbon, BOOL active)
{
    const CRect row = ribbon->GetCaptionRect();
    const int state = active ? 0 : 1;
    CJQWOffice2007Image* left = GetImage(u"FRAMETOPLEFT");
    CJQWOffice2007Image* right = GetImage(u"FRAMETOPRIGHT");
    // A missing corner counts as width 0, so the middle picture then reaches the window's edge
    // without a gap.
    const int leftWidth = left ? left->GetWidth() : 0;
    const int rightWidth = right ? right->GetWidth() : 0;
    if (left)
        left->DrawImage(dc, CRect(row.left, row.top, row.left + leftWidth, row.bottom), left->GetSource(state, 2), CRect(0, 5, 0, 3), kKey);
    if (right)
        right->DrawImage(dc, CRect(row.right - rightWidth, row.top, row.right, row.bottom), right->GetSource(state, 2), CRect(0, 5, 0, 3));
    DrawPicture(dc, u"FRAMETOPCENTER", CRect(row.left + leftWidth, row.top, row.right - rightWidth, row.bottom), state, 2,
        CRect(0, 5, 0, 3));

    CJQWRibbonFrameBinding* binding = ribbon->GetFrameBinding();
    const int border = binding ? binding->GetBorderWidth() : 0;
    if (ribbon->IsQuickAccessVisible() && !ribbon->IsQuickAccessBelow() && ribbon->GetQuickAccessControls()
        && ribbon->GetQuickAccessControls()->GetCount() > 0) {
        const CRect qat = ribbon->GetQuickAccessRect();
        DrawPicture(dc, u"RIBBONQUICKACCESSAREA", CRect(qat.left - 15, border, qat.right, border + ribbon->GetQuickAccessHeight()),
            0, 1, CRect(16, 3, 16, 3));
    }
    CWnd* frame = binding ? binding->GetSite() : nullptr;
    // The small window icon is shown only when no application button takes its place.
    if (!ribbon->GetSystemButton() && frame) {
        if (HICON icon = GetFrameIcon(frame)) {
            const int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
            ::DrawIconEx(dc->GetSafeHdc(), row.left + 10, (row.bottom - cy - row.top) / 2, icon, cx, cy, 0, nullptr, DI_NORMAL);
        }
    }
    // Painted before the title, so the title text stays on top where the two meet.
    if (!ribbon->GetContextHeaders().empty())
        DrawContextHeaders(dc, ribbon);

    CRect title = ribbon->GetTitleRect();
    const CString text = ribbon->GetLastTitle();
    CFont* old = m_fontFrameCaption.GetSafeHandle() ? dc->SelectObject(&m_fontFrameCaption) : nullptr;
    const int width = dc->GetTextExtent(text).cx;
    // The text is measured in the caption font and centred by moving the left edge: 100 pixels of
    // text in a title 300 wide start 100 further in. Text that does not fit keeps the full width.
    if (width < title.Width())
        title.left += (title.Width() - width) / 2;
    // A maximized window has part of its border beyond the screen edge, so the title is lowered by
    // half the border width.
    if (frame && frame->GetSafeHwnd() && (frame->GetStyle() & WS_MAXIMIZE))
        title.OffsetRect(0, border / 2);
    if (old)
        dc->SelectObject(old);
    DrawFrameCaptionText(dc, title, frame, active);
}

void CJQWRibbonTheme::DrawContextHeaders(CDC* dc, CJQWRibbonBar* ribbon)
{
    CFont* font = GetTabPaintManager() ? GetTabPaintManager()->GetFont(FALSE) : nullptr;
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_clrTabNormalText != COLORREF(-1) ? m_clrTabNormalText : GetColor(COLOR_BTNTEXT));
    const int border = ribbon->GetFrameBinding() ? ribbon->GetFrameBinding()->GetBorderWidth() : 0;
    for (CJQWRibbonTabContextHeader* header : ribbon->GetContextHeaders()) {
        CString name = u"ContextTab";
        name += GetContextColorName(header->m_color);
        name += u"Header";
        // The first header without a picture ends the loop, so neither its caption nor any later
        // header is drawn.
        if (!DrawPicture(dc, name.GetString(), header->m_rcRect, 0, 1, CRect(1, 1, 1, 1)))
            break;
        CRect text = header->m_rcRect;
        // Indented from the header's left edge and moved down with the frame's border, which is 0
        // when the ribbon is not bound to a frame.
        text.OffsetRect(6, border - 2);
        dc->DrawText(header->m_strCaption, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (old)
        dc->SelectObject(old);
}

void CJQWRibbonTheme::DrawGroupsScrollButton(CDC* dc, CJQWControl* control, BOOL left)
{
    const int state = control->GetPressed() ? 2 : control->GetSelected() ? 1 : 0;
    const CRect r = control->GetRect();
    DrawPicture(dc, left ? u"RIBBONGROUPSSCROLLLEFT" : u"RIBBONGROUPSSCROLLRIGHT", r, state, 3, CRect(4, 6, 3, 6), TRUE);
    // The arrow is a picture of its own, drawn at natural size in the middle, so it stays sharp
    // while the button is stretched to the height of the groups.
    if (CJQWOffice2007Image* glyph = GetImage(left ? u"RIBBONGROUPSSCROLLLEFTGLYPH" : u"RIBBONGROUPSSCROLLRIGHTGLYPH")) {
        const CRect source = glyph->GetSource(state, 3);
        const int x = r.CenterPoint().x - source.Width() / 2, y = r.CenterPoint().y - source.Height() / 2;
        glyph->DrawImage(dc, CRect(x, y, x + source.Width(), y + source.Height()), source, CRect(0, 0, 0, 0), kKey);
    }
}

void CJQWRibbonTheme::DrawQuickAccessButton(CDC* dc, CJQWControl* control, BOOL more)
{
    // An open popup wins over the selection, so the button looks held down while its menu is
    // showing.
    const int state = control->IsPopupOpen() ? 2 : control->GetSelected() ? 1 : 0;
    DrawPicture(dc, more ? u"RIBBONQUICKACCESSMORE" : u"RIBBONQUICKACCESSBUTTON", control->GetRect(), state, 4,
        CRect(2, 2, 2, 2), TRUE);
}
