/*
 * Builds a look from a set of named colours and pictures and paints with it. RefreshMetrics has to
 * run before painting: it copies the set's colours into members and into the indexed table, and
 * makes the caption font, and the drawing methods then read these. DrawFrame asks its binding for
 * the measures, composes a standard caption off screen, calls DrawFrameCaptionButton for the
 * visible buttons and hands DrawFrameCaptionText the room they leave. A missing picture skips its
 * part, and a fill whose colour is COLORREF(-1) leaves the pixels beneath. CalcFrameRegion gives
 * the window an outline that follows the same corners.
 */
#include "toolkit/commandbars/themes/Office2007Theme.h"

#include "toolkit/commandbars/GalleryOffice2007Theme.h"

#include "toolkit/drawing/SystemHelpers.h"
#include "platform/framework/Wnd.h"
#include "platform/gdi/Icon.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/drawing/DrawHelpers.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace JQWPaintThemes {

namespace {

// Handed to DrawImage as the key colour for caption buttons, their glyphs and the lower frame
// corners; the other pictures are drawn without one.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr UINT kQueryDragIcon = 0x0037;
constexpr WORD kWindowsLogoIcon = 32517;
// These are the system command ids SC_CLOSE, SC_MINIMIZE and SC_MAXIMIZE, so a caption button's id
// can be compared with them directly.
constexpr int kCloseCommand = 0xF060, kMinimizeCommand = 0xF020, kMaximizeCommand = 0xF030;

// Colours the style lacks are "none": what they would fill stays as it is.
void FillVertical(CDC* dc, const CRect& rect, const CJQWPaintManagerColorGradient& gradient)
{
    // One missing end is enough to skip the fill, since blending towards COLORREF(-1) would give a
    // colour the style never named.
    if (COLORREF(gradient.clrLight) == COLORREF(-1) || COLORREF(gradient.clrDark) == COLORREF(-1))
        return;
    // Callers may pass a strip that has collapsed or turned inside out, as FillStatusBar does for
    // a very low bar; such a strip is dropped here.
    if (rect.Width() > 0 && rect.Height() > 0)
        GetDrawHelpers()->GradientFillWithFactor(dc->GetSafeHdc(), &rect, gradient, FALSE);
}

// Right and bottom are exclusive, so a one-pixel column at x is passed as x, x + 1. Empty or
// reversed ranges draw nothing, which lets callers skip their own checks.
void Fill(CDC* dc, int left, int top, int right, int bottom, COLORREF color)
{
    if (right > left && bottom > top && color != COLORREF(-1))
        dc->FillSolidRect(left, top, right - left, bottom - top, color);
}

} // namespace

CJQWOffice2007Theme::CJQWOffice2007Theme()
{
    m_themeCode = 5;
    // While this flag is set, RefreshMetrics rebuilds the caption font on each call. With the flag
    // cleared, a font already in place is kept and one is made only when there is no handle.
    m_fontFrameCaption.m_bStandardFont = TRUE;
    m_bFrameStatusBar = FALSE;
    // The style's colours, never the desktop's colour scheme.
    m_schemeSelection = 0;
    m_bThemedStatusBar = TRUE;
    m_compactCaptionSpacing = true;
    // Popups always cast a shadow, without cutting it at the opening control.
    m_dwShadowOptions = 1;
    // The image set has to be fetched before the gallery manager is created, because the manager
    // receives the pointer. The destructor does not delete the set.
    m_images = GetOffice2007ImageSet();
    SetGalleryPaintManager(new CJQWControlGalleryOffice2007Theme(this, m_images));
}

CJQWOffice2007Theme::~CJQWOffice2007Theme()
{
    m_fontFrameCaption.DeleteObject();
}

void CJQWOffice2007Theme::RefreshMetrics()
{
    // The base runs first so that the values assigned below replace whatever it put in the shared
    // colours and gradients.
    CJQWOffice2003Theme::RefreshMetrics();

    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    // If the system refuses the metrics, the stock GUI font is read into the same LOGFONT, so the
    // code below has a usable font either way.
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(metrics.lfCaptionFont), &metrics.lfCaptionFont);
    LOGFONTW caption = metrics.lfCaptionFont;
    caption.lfWeight = FW_NORMAL;
    if (m_bClearTypeTextQuality && GetOsVersionInfo().IsWindowsXPOrLater())
        caption.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    if (m_bPreferredFaceInUse && CJQWDrawHelpers::FontExists(m_strPreferredFace)) {
        // Clearing the whole array first leaves the terminator in place for a name of any length.
        // The array holds 32 characters, so a 40-character face name is cut to 31 and the last
        // element stays zero.
        std::fill(std::begin(caption.lfFaceName), std::end(caption.lfFaceName), WCHAR(0));
        const int length = std::min<int>(m_strPreferredFace.GetLength(), int(std::size(caption.lfFaceName)) - 1);
        std::copy(m_strPreferredFace.GetString(), m_strPreferredFace.GetString() + length, caption.lfFaceName);
    }
    // A negative height is a character height in pixels. Very small ones are raised to 11 pixels:
    // -9 becomes -11, while -12, zero and positive cell heights pass unchanged.
    if (caption.lfHeight >= -10 && caption.lfHeight <= -1)
        caption.lfHeight = -11;
    if (m_fontFrameCaption.m_bStandardFont || !m_fontFrameCaption.m_hObject) {
        m_fontFrameCaption.DeleteObject();
        m_fontFrameCaption.CreateFontIndirect(&caption);
    }

    // Both heights follow the system caption but have a floor, and the second is one pixel larger.
    // A system caption of 23 gives 23 and 24; one of 12 gives 17 and 18.
    m_nFrameCaptionHeight = std::max(::GetSystemMetrics(SM_CYCAPTION), 17);
    m_nCaptionHeight = std::max(::GetSystemMetrics(SM_CYCAPTION) + 1, 18);

    CJQWOffice2007ImageSet* set = m_images;
    // Without an image set each lookup answers COLORREF(-1), the same "no colour" value the
    // members start with, so the theme still works and skips those fills.
    auto read = [set](const WCHAR* section, const WCHAR* key) {
        return set ? set->GetImageColor(section, key) : COLORREF(-1);
    };
    auto gradient = [&read](CJQWPaintManagerColorGradient& target, const WCHAR* section, const WCHAR* light,
                        const WCHAR* dark, float factor) {
        target.SetStandardValue(read(section, light), read(section, dark), factor);
    };
    // Writes one slot of the numbered colour table. Slot 39, for example, gets the toolbar
    // separator colour here and is the number the status bar drawing below passes to GetColor.
    auto entry = [this](int index, COLORREF value) { m_themeColors[index].SetStandardValue(value); };

    m_clrStatusTextGray = 0;
    m_clrStatusText = read(u"StatusBar", u"StatusBarText");
    m_clrStatusBarShadow = read(u"StatusBar", u"StatusBarShadow");
    gradient(m_grcStatusBarTop, u"StatusBar", u"StatusBarFaceTopLight", u"StatusBarFaceTopDark", 0.5f);
    gradient(m_grcStatusBarBottom, u"StatusBar", u"StatusBarFaceBottomLight", u"StatusBarFaceBottomDark", 0.5f);

    const COLORREF dock = read(u"Toolbar", u"DockBarFace");
    // Both ends get the same colour, so the dock area is filled evenly although it is stored as a
    // gradient.
    m_grcDock.SetStandardValue(dock, dock, 0.5f);
    gradient(m_grcBand, u"Toolbar", u"ToolbarFaceLight", u"ToolbarFaceDark", 0.75f);
    m_clrShadowLine.SetStandardValue(read(u"Toolbar", u"ToolbarFaceShadow"));
    gradient(m_grcChevron, u"Toolbar", u"ControlToolbarExpandLight", u"ControlToolbarExpandDark", 0.75f);
    gradient(m_grcOpen, u"Toolbar", u"ControlHighlightPopupedLight", u"ControlHighlightPopupedDark", 0.5f);
    // Copies the gradient set on the line before, so it must stay after it; moved up, it would
    // copy the values of the previous refresh.
    m_grcGlyph.SetStandardFrom(m_grcOpen);
    gradient(m_grcRarelyUsed, u"Toolbar", u"MenuPopupExpandedGripperLight", u"MenuPopupExpandedGripperDark", 0.5f);
    m_clrTearOff.SetStandardValue(read(u"Toolbar", u"MenuPopupTearOffGripper"));
    m_clrMenuBarText = read(u"Toolbar", u"MenuBarText");

    entry(41, RGB(246, 246, 246));
    entry(43, read(u"Toolbar", u"MenuPopupBorder"));
    entry(38, read(u"Toolbar", u"ToolbarGripper"));
    for (int index : { 44, 45, 46 })
        entry(index, RGB(0, 0, 0));
    for (int index : { 60, 58, 35 })
        entry(index, RGB(141, 141, 141));
    entry(54, read(u"Window", u"WindowFrame"));
    m_clrCaptionBack.SetStandardValue(read(u"Toolbar", u"FloatingBarGripper"));
    m_clrCaptionText.SetStandardValue(read(u"Toolbar", u"FloatingBarGripperText"));
    entry(61, read(u"Toolbar", u"FloatingBarBorder"));
    entry(12, read(u"Workspace", u"AppWorkspace"));
    entry(51, read(u"Window", u"ButtonFace"));
    // Reads the shadow colour back from m_clrShadowLine, which therefore has to be assigned
    // earlier in this method.
    entry(52, COLORREF(m_clrShadowLine));
    entry(30, read(u"Toolbar", u"ToolbarFace"));
    entry(39, read(u"Toolbar", u"ToolbarSeparator"));
    entry(40, read(u"Toolbar", u"ControlDisabledIcon"));
    // The three workspace colours form two gradients that share the middle one. If the middle is
    // missing, FillWorkspace paints neither part.
    m_clrWorkspaceClientTop = read(u"Workspace", u"WorkspaceClientTop");
    m_clrWorkspaceClientMiddle = read(u"Workspace", u"WorkspaceClientMiddle");
    m_clrWorkspaceClientBottom = read(u"Workspace", u"WorkspaceClientBottom");
    entry(31, read(u"Window", u"HighlightSelected"));
    entry(32, read(u"Window", u"HighlightSelectedBorder"));
    entry(33, read(u"Window", u"HighlightPressed"));
    entry(50, read(u"Window", u"HighlightPressedBorder"));
    entry(36, read(u"Window", u"HighlightChecked"));
    entry(37, read(u"Window", u"HighlightCheckedBorder"));
    entry(47, RGB(0, 0, 0));
    m_schemeColorsActive = true;
    gradient(m_grcHot, u"Window", u"HighlightSelectedLight", u"HighlightSelectedDark", 0.5f);
    gradient(m_grcChecked, u"Window", u"HighlightCheckedLight", u"HighlightCheckedDark", 0.5f);
    gradient(m_grcPushed, u"Window", u"HighlightPressedLight", u"HighlightPressedDark", 0.5f);
    static const char16_t* const active[4] = { u"BorderActive0", u"BorderActive1", u"BorderActive2", u"BorderActive3" };
    static const char16_t* const inactive[4] = { u"BorderInactive0", u"BorderInactive1", u"BorderInactive2",
        u"BorderInactive3" };
    // The digit at the end of the key is the array index, and DrawFrame maps the index to a
    // distance from the window's edge: 0 is the outermost pixel and 3 fills whatever is left of
    // the border.
    for (int i = 0; i < 4; ++i) {
        m_clrFrameBorderActive[i] = read(u"Window", active[i]);
        m_clrFrameBorderInactive[i] = read(u"Window", inactive[i]);
    }
    m_clrFrameCaptionTextActiveTitle = read(u"Window", u"CaptionTextActiveTitle");
    m_clrFrameCaptionTextInActive = read(u"Window", u"CaptionTextInActive");
    m_clrFrameCaptionTextActive = read(u"Window", u"CaptionTextActive");
    entry(56, read(u"Toolbar", u"ControlLabel"));
    entry(53, read(u"Toolbar", u"ControlEditBorder"));
    gradient(m_grcFace, u"Toolbar", u"ControlDisabledIconLight", u"ControlDisabledIconDark", 0.5f);

    // Runs last, when the colours above already hold their new values.
    CreateExpandGlyph();
}

// The menu bar colour applies only when nothing at all is happening to the control: it is enabled,
// not selected, pressed, checked or open, and barType is 0. Any other state goes through the state
// table, so a hovered menu title can have a different text colour from a resting one.
COLORREF CJQWOffice2007Theme::GetRectangleTextColor(const JQW_PAINT_STATE& s) const
{
    // A style without the menu-bar colour keeps the Office look's text rather than an invalid one.
    if (s.enabled && !s.selected && s.pressed == 0 && !s.checked && !s.popupOpen && s.barType == 0
        && m_clrMenuBarText != COLORREF(-1))
        return m_clrMenuBarText;
    return GetColor(GetStateTextColor(s, s.checked));
}

COLORREF CJQWOffice2007Theme::GetControlTextColor(CJQWControl* control)
{
    // GetControlTextState supplies the state, and the overload taking a whole state is chosen, so
    // controls and bare rectangles share one rule for text colour.
    return GetRectangleTextColor(GetControlTextState(control));
}

// Paints from the top down: one shadow row, eight rows of the first gradient, then the second
// gradient to the bottom. A bar 23 pixels high gets row 0, rows 1 to 8 and rows 9 to 22.
void CJQWOffice2007Theme::FillStatusBar(CDC* dc, CWnd* statusBar)
{
    CRect client;
    statusBar->GetClientRect(&client);
    Fill(dc, client.left, client.top, client.right, client.top + 1, m_clrStatusBarShadow);
    // The end is limited to the client's bottom. In a bar 5 pixels high this band covers rows 1 to
    // 4, and the next one would run from 9 to 5, which FillVertical ignores.
    FillVertical(dc, CRect(client.left, client.top + 1, client.right, std::min<int>(client.top + 9, client.bottom)),
        m_grcStatusBarTop);
    FillVertical(dc, CRect(client.left, client.top + 9, client.right, client.bottom), m_grcStatusBarBottom);
}

void CJQWOffice2007Theme::DrawStatusBarPaneBorder(CDC* dc, CRect rect, BOOL gripperPane)
{
    if (gripperPane)
        return;
    // The divider stops two pixels above the pane's bottom. The white line beside it lies just
    // outside the pane, at rect.right: for a pane from 100 to 200 the dark line is at x 199 and
    // the white one at 200.
    const int length = rect.Height() - 2;
    Fill(dc, rect.right - 1, rect.top, rect.right, rect.top + length, GetColor(39));
    Fill(dc, rect.right, rect.top, rect.right + 1, rect.top + length, RGB(255, 255, 255));
}

void CJQWOffice2007Theme::DrawStatusBarGripper(CDC* dc, CRect rect)
{
    // Each entry is a distance from the bottom and a number of dots. Three, two and one dots,
    // counted from the right edge in steps of four pixels, form a triangle in the corner.
    static const int kRows[3][2] = { { 3, 3 }, { 7, 2 }, { 11, 1 } };
    for (const auto& row : kRows) {
        const int y = rect.bottom - row[0];
        for (int k = 0; k < row[1]; ++k) {
            const int x = rect.right - 3 - 4 * k;
            // The white square is drawn first, one pixel right and down, so the dark 2 by 2 dot
            // covers the pixel they share and the white remains as a highlight.
            Fill(dc, x + 1, y + 1, x + 3, y + 3, RGB(255, 255, 255));
            Fill(dc, x, y, x + 2, y + 2, GetColor(39));
        }
    }
}

void CJQWOffice2007Theme::FillWorkspace(CDC* dc, CRect workspace, CRect exclude)
{
    // Saves the clip region along with the rest of the state, because the two clip calls below
    // narrow it and the caller's must come back at the end.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&workspace);
    dc->ExcludeClipRect(&exclude);
    int top = workspace.top;
    if (CJQWOffice2007Image* image = GetImage(u"WORKSPACETOPLEFT")) {
        const CSize size = image->GetExtent();
        // The target is never narrower than the picture; in a narrow workspace the clip set above
        // cuts off the excess instead. The left margin passed on the next lines covers all but the
        // picture's last column.
        const CRect target(workspace.left, workspace.top, workspace.left + std::max<int>(size.cx, workspace.Width()),
            workspace.top + size.cy);
        image->DrawImage(dc, target, image->GetSource(0, 1), CRect(size.cx - 1, 0, 0, 0));
        top += size.cy;
    }
    // The area below the picture is split two to one. With a workspace from 0 to 600 and a picture
    // 60 high, the upper gradient runs from 60 to 420 and the lower from 420 to 600.
    const int split = top + (workspace.bottom - top) * 2 / 3;
    CJQWPaintManagerColorGradient upper, lower;
    upper.SetStandardValue(m_clrWorkspaceClientTop, m_clrWorkspaceClientMiddle);
    lower.SetStandardValue(m_clrWorkspaceClientMiddle, m_clrWorkspaceClientBottom);
    FillVertical(dc, CRect(workspace.left, top, workspace.right, split), upper);
    FillVertical(dc, CRect(workspace.left, split, workspace.right, workspace.bottom), lower);
    dc->RestoreDC(saved);
}

int CJQWOffice2007Theme::GetCaptionGlyphSize(int width)
{
    // The glyph stays smaller than the button in the upper two ranges: a button 30 wide takes 23,
    // one 20 wide takes 17, and anything under 15 takes 13. The result becomes part of a picture
    // name, so a new size needs pictures to go with it.
    return width >= 27 ? 23 : width >= 15 ? 17 : 13;
}

int CJQWOffice2007Theme::GetCaptionGlyphState(BOOL hot, BOOL pressed, BOOL enabledAndActive)
{
    // Tested first, so hovering over a button of an inactive frame does not light its glyph. Below
    // it, pressed without hot, as when the pointer is dragged off a held button, looks the same as
    // hot alone.
    if (!enabledAndActive)
        return 3;
    if (hot && pressed)
        return 2;
    return hot || pressed ? 1 : 0;
}

void CJQWOffice2007Theme::DrawFrameCaptionButton(CDC* dc, CRect rect, int id, BOOL hot, BOOL pressed,
    BOOL enabledAndActive)
{
    const int state = GetCaptionGlyphState(hot, pressed, enabledAndActive);
    // At rest there is no plate behind the glyph and the caption shows through. The plate picture
    // has two states, and the second is used only while the button is both hot and pressed.
    if (hot || pressed)
        if (CJQWOffice2007Image* back = GetImage(u"FRAMECAPTIONBUTTON"))
            back->DrawImage(dc, rect, back->GetSource(hot && pressed ? 1 : 0, 2), CRect(3, 3, 3, 3), kKey);

    // Any id other than the three known commands counts as restore.
    const WCHAR* kind = id == kCloseCommand ? u"CLOSE"
        : id == kMinimizeCommand            ? u"MINIMIZE"
        : id == kMaximizeCommand            ? u"MAXIMIZE"
                                            : u"RESTORE";
    CString name;
    // Kind and size make up the picture's name: a close button 30 pixels wide asks for
    // FRAMECAPTIONCLOSE23.
    name.Format(u"FRAMECAPTION%s%i", kind, GetCaptionGlyphSize(rect.Width()));
    CJQWOffice2007Image* glyph = GetImage(name);
    if (!glyph)
        return;
    const CRect source = glyph->GetSource(state, 5);
    // The glyph keeps its own size and is centred. In a button from 100 to 130, a glyph 23 wide
    // starts at (230 - 23) / 2 = 103.
    const int left = (rect.left + rect.right - source.Width()) / 2;
    const int top = (rect.top + rect.bottom - source.Height()) / 2;
    glyph->DrawImage(dc, CRect(left, top, left + source.Width(), top + source.Height()), source, CRect(0, 0, 0, 0), kKey);
}

void CJQWOffice2007Theme::DrawFrameCaptionText(CDC* dc, CRect rect, CWnd* window, BOOL active)
{
    if (!window)
        return;
    dc->SetBkMode(TRANSPARENT);
    // Without a font handle the font already in the device context is used; `old` is then null and
    // nothing is put back at the end.
    CFont* old = m_fontFrameCaption.m_hObject ? dc->SelectObject(&m_fontFrameCaption) : nullptr;
    // Without the style's colour the title keeps the system's, rather than no colour at all.
    auto colour = [](COLORREF style, int system) { return style != COLORREF(-1) ? style : ::GetSysColor(system); };
    dc->SetTextColor(active ? colour(m_clrFrameCaptionTextActive, COLOR_CAPTIONTEXT)
                            : colour(m_clrFrameCaptionTextInActive, COLOR_INACTIVECAPTIONTEXT));
    // DT_NOPREFIX keeps an ampersand in a document name visible instead of turning it into an
    // underline.
    constexpr UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    CString text;
    window->GetWindowText(text);

    bool split = false;
    auto* titled = dynamic_cast<CJQWOffice2007TitledFrame*>(window);
    if ((window->GetStyle() & JQW_FWS_PREFIXTITLE) && titled && titled->HasActiveDocument()) {
        const CString title = titled->GetFrameTitle();
        // The two-colour form needs the window text to end in the frame's own title. For "Report -
        // Editor" and "Editor" the lengths are 15 and 6, so `before` is 9 and the document part is
        // "Report - ". A title longer than the text gives a negative value, which is rejected
        // before Mid is called.
        const int before = text.GetLength() - title.GetLength();
        if (!title.IsEmpty() && before >= 0 && text.Mid(before) == title
            && !(window->GetExStyle() & WS_EX_LAYOUTRTL)) {
            const CString document = text.Left(before);
            dc->DrawText(document, document.GetLength(), &rect, format);
            // Moves on by the full width of the document part, even where it was drawn with an
            // ellipsis. When that part fills the room, the rectangle ends up under 5 pixels wide
            // and the title is left out.
            rect.left += dc->GetTextExtent(document).cx + 2;
            if (rect.Width() >= 5) {
                if (active && m_clrFrameCaptionTextActiveTitle != COLORREF(-1))
                    dc->SetTextColor(m_clrFrameCaptionTextActiveTitle);
                dc->DrawText(title, title.GetLength(), &rect, format);
            }
            // Set even when the title did not fit; otherwise the whole text would be drawn again
            // over the document part.
            split = true;
        }
    }
    if (!split)
        dc->DrawText(text, text.GetLength(), &rect, format);
    if (old)
        dc->SelectObject(old);
}

// Tries sources from the most specific to the most general and stops at the first icon. The
// handles belong to the window, its class or the system, so callers draw them and must not destroy
// them.
HICON CJQWOffice2007Theme::GetFrameIcon(CWnd* window)
{
    if (!window || !window->GetSafeHwnd())
        return nullptr;
    const DWORD style = window->GetStyle(), exStyle = window->GetExStyle();
    if (!(style & WS_SYSMENU) || (exStyle & WS_EX_TOOLWINDOW))
        return nullptr;
    const HWND hwnd = window->GetSafeHwnd();
    if (HICON icon = reinterpret_cast<HICON>(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0)))
        return icon;
    if (HICON icon = reinterpret_cast<HICON>(::GetClassLongPtrW(hwnd, GCLP_HICONSM)))
        return icon;
    // Comes after the two lookups above, so a dialog with an icon of its own still shows it, while
    // one without gets none rather than the generic fallback.
    if (((style & WS_DLGFRAME) && !(style & WS_BORDER)) || (exStyle & WS_EX_DLGMODALFRAME))
        return nullptr;
    DWORD_PTR answer = 0;
    // The wait is limited to 100 milliseconds, so a window that does not answer cannot hold up
    // painting; a timeout leads to the system icon below.
    if (::SendMessageTimeoutW(hwnd, kQueryDragIcon, 0, 0, SMTO_NORMAL, 100, &answer) && answer)
        return reinterpret_cast<HICON>(answer);
    return ::LoadIconW(nullptr, MAKEINTRESOURCEW(kWindowsLogoIcon));
}

HICON CJQWOffice2007Theme::GetFrameLargeIcon(CWnd* window)
{
    // Unlike the small icon there is no style test and no generic fallback, so null is an ordinary
    // result for a window that has no large icon.
    if (!window || !window->GetSafeHwnd())
        return nullptr;
    const HWND hwnd = window->GetSafeHwnd();
    if (HICON icon = reinterpret_cast<HICON>(::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0)))
        return icon;
    return reinterpret_cast<HICON>(::GetClassLongPtrW(hwnd, GCLP_HICON));
}

void CJQWOffice2007Theme::DrawFrame(CDC* dc, CJQWOffice2007FrameBinding* binding)
{
    CWnd* site = binding ? binding->GetSite() : nullptr;
    if (!site || !site->GetSafeHwnd())
        return;
    CRect window, client;
    site->GetWindowRect(&window);
    site->GetClientRect(&client);
    // Client coordinates are turned into screen ones so that they can be subtracted from the
    // window's. A window starting at x 100 with its client area at 104 gives a border B of 4.
    site->ClientToScreen(&client);
    const int W = window.Width(), H = window.Height();
    const int B = client.left - window.left;
    const int Bb = window.bottom - client.bottom;
    const int C = binding->GetCaptionHeight();
    const int F = binding->GetFrameBorder();
    const BOOL active = binding->IsActive();
    const int Hs = binding->GetStatusBarHeight();
    const COLORREF* colors = active ? m_clrFrameBorderActive : m_clrFrameBorderInactive;

    // Sides below the caption; the inner columns stop above a status bar.
    const int innerBottom = Hs ? H - Hs - 1 : H;
    Fill(dc, 0, C, 1, H, colors[0]);
    Fill(dc, W - 1, C, W, H, colors[0]);
    // The border is painted column by column from outside in, as far as its width allows. With B
    // at 6, columns 0, 1 and 2 take colours 0, 1 and 2, and columns 3 to 5 all take colour 3; the
    // right side mirrors this.
    if (B > 1) {
        Fill(dc, 1, C, 2, innerBottom, colors[1]);
        Fill(dc, W - 2, C, W - 1, innerBottom, colors[1]);
    }
    if (B > 2) {
        Fill(dc, 2, C, 3, innerBottom, colors[2]);
        Fill(dc, W - 3, C, W - 2, innerBottom, colors[2]);
    }
    if (B >= 4) {
        Fill(dc, 3, C, B, innerBottom, colors[3]);
        Fill(dc, W - B, C, W - 3, innerBottom, colors[3]);
    }

    // An active maximized frame ends in the innermost border colour instead of the outer line.
    // Painted after the sides, this row also covers their lowest pixels.
    const COLORREF bottomLine = !active ? m_clrFrameBorderInactive[0]
        : (site->GetStyle() & WS_MAXIMIZE)  ? m_clrFrameBorderActive[3]
                                            : m_clrFrameBorderActive[0];
    Fill(dc, 0, H - 1, W, H, bottomLine);
    if (Bb > 1)
        Fill(dc, 1, H - Bb, W - 1, H - 1, colors[3]);

    const int frameState = active ? 0 : 1;
    const CRect topMargins(0, 5, 0, 3);
    CJQWOffice2007Image* left = GetImage(u"FRAMETOPLEFT");
    CJQWOffice2007Image* right = GetImage(u"FRAMETOPRIGHT");
    if (binding->IsStandardCaption()) {
        CDC buffer;
        buffer.CreateCompatibleDC(dc);
        ::SetLayout(buffer.GetSafeHdc(), ::GetLayout(dc->GetSafeHdc()));
        // The caption is put together in this bitmap and copied in one step, so the pictures, icon
        // and text do not flicker one after another. Each side is at least 1, since GDI answers a
        // zero size with a monochrome bitmap.
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(dc, std::max(W, 1), std::max(C, 1));
        CBitmap* oldBitmap = buffer.SelectObject(&bitmap);
        // What the pictures leave uncovered stays as it was.
        buffer.BitBlt(0, 0, W, C, dc, 0, 0, SRCCOPY);

        // A missing corner counts as zero wide, and the centre picture then reaches to that edge.
        const int leftWidth = left ? left->GetWidth() : 0;
        const int rightWidth = right ? right->GetWidth() : 0;
        if (left)
            left->DrawImage(&buffer, CRect(0, 0, leftWidth, C), left->GetSource(frameState, 2), topMargins);
        if (right)
            right->DrawImage(&buffer, CRect(W - rightWidth, 0, W, C), right->GetSource(frameState, 2), topMargins);
        if (CJQWOffice2007Image* centre = GetImage(u"FRAMETOPCENTER"))
            centre->DrawImage(&buffer, CRect(leftWidth, 0, W - rightWidth, C), centre->GetSource(frameState, 2),
                topMargins);

        CRect text(7, F, W, C - 3);
        if (HICON icon = GetFrameIcon(site)) {
            const int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
            const DWORD layout = ::GetLayout(buffer.GetSafeHdc());
            // In a mirrored context the icon would be drawn reversed, so bitmap orientation is
            // preserved just for this call and the layout is set back afterwards. With C 30, F 4
            // and an icon 16 high, the icon's top is at (30 - 4 - 16 + 1) / 2 + 4 - 1 = 8.
            if (layout & LAYOUT_RTL)
                ::SetLayout(buffer.GetSafeHdc(), layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
            ::DrawIconEx(buffer.GetSafeHdc(), 7, (C - F - cy + 1) / 2 + F - 1, icon, cx, cy, 0, nullptr, DI_NORMAL);
            ::SetLayout(buffer.GetSafeHdc(), layout);
            // The icon starts at 7, so a 16-pixel icon ends at 23 and the text at 28 leaves a gap
            // of five pixels.
            text.left = cx + 12;
        }
        if (CJQWControls* buttons = binding->GetCaptionButtons()) {
            for (int i = 0; i < buttons->GetCount(); ++i) {
                CJQWControl* button = buttons->GetAt(i);
                if (!button || !button->IsVisible())
                    continue;
                const CRect r = button->GetRect();
                DrawFrameCaptionButton(&buffer, r, button->GetID(), button->GetSelected() != 0, button->GetPressed() != 0,
                    button->GetEnabled() && active);
                // Takes the smallest left edge among the visible buttons, so their order in the
                // collection does not matter. Hidden ones are skipped above and reserve no room.
                text.right = std::min<int>(text.right, r.left);
            }
        }
        text.right -= B;
        DrawFrameCaptionText(&buffer, text, site, active);
        dc->BitBlt(0, 0, W, C, &buffer, 0, 0, SRCCOPY);
        // The bitmap has to leave the context before both are destroyed at the end of this block,
        // because GDI cannot delete a bitmap that is still selected.
        buffer.SelectObject(oldBitmap);
    } else if (B > 0) {
        // A ribbon draws the caption: only the rounded ends of the top.
        if (left) {
            const CRect s = left->GetSource(frameState, 2);
            left->DrawImage(dc, CRect(0, 0, B, C), CRect(s.left, s.top, s.left + B, s.bottom), topMargins);
        }
        if (right) {
            // Takes the outermost B columns from the right end of the picture, as the left side
            // takes them from its start, so that the rounded corner lands on the border at its
            // original width.
            const CRect s = right->GetSource(frameState, 2);
            right->DrawImage(dc, CRect(W - B, 0, W, C), CRect(s.right - B, s.top, s.right, s.bottom), topMargins);
        }
    }

    if (Hs) {
        // The band next to the status bar, above the lower border. With H 600, Hs 23 and Bb 4 it
        // runs from 573 to 596, where the inner border columns left room. Column 0 and column W -
        // 1 keep the outer line.
        const CRect beside(0, H - Hs - Bb, 0, H - Bb);
        if (CJQWOffice2007Image* light = GetImage(u"STATUSBARLIGHT"))
            light->DrawImage(dc, CRect(1, beside.top, B, beside.bottom), CRect(0, 0, B - 1, light->GetHeight()),
                CRect(0, 0, 0, 0));
        if (CJQWOffice2007Image* dark = GetImage(u"STATUSBARDARK"))
            dark->DrawImage(dc, CRect(W - B, beside.top, W - 1, beside.bottom), CRect(0, 0, B - 1, dark->GetHeight()),
                CRect(0, 0, 0, 0));
        if (B >= 4) {
            for (const WCHAR* name : { u"FRAMEBOTTOMLEFT", u"FRAMEBOTTOMRIGHT" }) {
                CJQWOffice2007Image* corner = GetImage(name);
                if (!corner)
                    continue;
                const CRect s = corner->GetSource(frameState, 2);
                // The eleven letters of FRAMEBOTTOM come before the side, so character 11 is L for
                // the left corner and R for the right. Renaming these pictures would break the
                // test.
                const int x = name[11] == u'L' ? 0 : W - s.Width();
                corner->DrawImage(dc, CRect(x, H - s.Height(), x + s.Width(), H), s, CRect(0, 0, 0, 0), kKey);
            }
        }
    }
}

// Returns a new region that the caller owns, or null when a maximized window should keep its full
// rectangle.
HRGN CJQWOffice2007Theme::CalcFrameRegion(CJQWOffice2007FrameBinding* binding, int w, int h) const
{
    CWnd* site = binding ? binding->GetSite() : nullptr;
    if (site && (site->GetStyle() & WS_MAXIMIZE))
        return nullptr;
    // Each entry is a strip of rows, with right and bottom exclusive. At a width of 800, row 0
    // spans 4 to 795, row 1 spans 2 to 797, rows 2 and 3 span 1 to 798, and the rest is full
    // width.
    std::vector<RECT> rects = { { 4, 0, w - 4, 1 }, { 2, 1, w - 2, 2 }, { 1, 2, w - 1, 3 }, { 1, 3, w - 1, 4 },
        { 0, 4, w, h - 4 } };
    // The lower corners are rounded only with a status bar and a border of at least four, in line
    // with the width DrawFrame asks for before it draws the corner pictures. Otherwise the last
    // four rows stay square.
    if (binding && binding->GetStatusBarHeight() && binding->GetFrameBorder() > 3) {
        rects.push_back({ 1, h - 4, w - 1, h - 2 });
        rects.push_back({ 2, h - 2, w - 2, h - 1 });
        rects.push_back({ 4, h - 1, w - 4, h });
    } else {
        rects.push_back({ 0, h - 4, w, h });
    }
    // ExtCreateRegion expects the header and the rectangles in one block. The eight rectangles of
    // the rounded form take 128 bytes after a 32-byte header, 160 in all, whereas nRgnSize counts
    // the rectangles alone.
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = DWORD(rects.size());
    header->nRgnSize = DWORD(rects.size() * sizeof(RECT));
    header->rcBound = { 0, 0, w, h };
    std::copy(rects.begin(), rects.end(), reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER)));
    return ::ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

} // namespace JQWPaintThemes
