/*
 * Draws buttons in a classic, an Office XP and an Office 2003 look. CJQButtonTheme::DrawButton
 * fixes the order for all three: background, text, icon, then focus rectangle; the derived classes
 * replace single steps and share the placement of text and image. Each RefreshMetrics runs its
 * base class first and then overwrites some of the standard colours, so the most derived values
 * win. Pushed, disabled and focus states arrive in the item state, while hot and checked are asked
 * of the button itself.
 */
#include "toolkit/controls/ButtonTheme.h"

#include "toolkit/controls/Button.h"
#include "toolkit/drawing/ButtonDrawing.h"
#include "toolkit/drawing/DrawHelpers.h"

#include "platform/gdi/DrawHelpers.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/ControlMessages.h"

#include <algorithm>

namespace {

// Part, state and property numbers of the "BUTTON" visual style class, as the theme functions
// expect them.
constexpr int BP_PUSHBUTTON = 1;
constexpr int PBS_NORMAL = 1;
constexpr int PBS_HOT = 2;
constexpr int PBS_PRESSED = 3;
constexpr int PBS_DISABLED = 4;
constexpr int PBS_DEFAULTED = 5;
constexpr int TMT_TEXTCOLOR = 3803;

COLORREF ManagerColor(int index) { return GetColorManager()->GetColor(index); }

// BS_CENTER is BS_LEFT and BS_RIGHT together, so the mask yields left, right, centre or 0 when no
// alignment was chosen. CWnd:: is needed because the button's style host has a GetStyle as well.
DWORD AlignmentOf(const CJQButton* button) { return button->CWnd::GetStyle() & BS_CENTER; }

// The button type is a number in the low four bits, so it has to be compared whole; testing a
// single bit would also match other types.
bool IsDefaultPushButton(const CJQButton* button) { return (button->CWnd::GetStyle() & 0xF) == BS_DEFPUSHBUTTON; }

void Frame(CDC* dc, const CRect& rect, COLORREF color) { dc->Draw3dRect(&rect, color, color); }

} // namespace

void FillDitherRect(CDC* dc, const RECT* rect, COLORREF first, COLORREF second)
{
    // Rows alternate 0x55 and 0xAA: one pixel of each colour by turns, both ways.
    const WORD rows[8] = { 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA };
    // CreateBitmap expects each scan line padded to 16 bits, hence a WORD for a row of 8 pixels.
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = ::CreatePatternBrush(pattern);
    // A brush from a one-bit pattern has no colours of its own: 0 bits take the context's text
    // colour and 1 bits its background colour at the time of the fill. Both are set before
    // FillRect and put back afterwards.
    const COLORREF oldText = dc->SetTextColor(first);
    const COLORREF oldBack = dc->SetBkColor(second);
    ::FillRect(dc->m_hDC, rect, brush);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
    ::DeleteObject(brush);
    ::DeleteObject(pattern);
}

IMPLEMENT_DYNCREATE(CJQButtonThemeFactory, CJQThemeManagerStyleFactory)

CJQThemeManagerStyle* CJQButtonThemeFactory::CreateStyle(int theme)
{
    CJQThemeManagerStyle* style = nullptr;
    if (theme == 1)
        style = new CJQButtonThemeOfficeXP(FALSE);
    else if (theme == 2)
        style = new CJQButtonThemeOffice2003(FALSE);
    else
        style = new CJQButtonTheme;
    // The requested number is kept even when it fell through to the classic look: asking for 7
    // gives a CJQButtonTheme with m_nTheme 7.
    style->m_nTheme = theme;
    return style;
}

CJQButtonTheme::CJQButtonTheme() = default;

CJQButtonTheme::~CJQButtonTheme() { m_themeButton.CloseThemeData(); }

void CJQButtonTheme::RefreshMetrics()
{
    RefreshColorManager();
    m_crFace.SetStandardValue(ManagerColor(COLOR_BTNFACE));
    m_crText.SetStandardValue(ManagerColor(COLOR_BTNTEXT));
    m_crDisabledText.SetStandardValue(ManagerColor(COLOR_GRAYTEXT));
    m_crLight.SetStandardValue(ManagerColor(COLOR_BTNFACE));
    m_crShadow.SetStandardValue(ManagerColor(COLOR_BTNSHADOW));
    m_crHighlight.SetStandardValue(ManagerColor(COLOR_BTNHIGHLIGHT));
    m_crDarkShadow.SetStandardValue(ManagerColor(COLOR_3DDKSHADOW));
    // A handle opened before a change of visual style is out of date, so one in use is opened
    // again. If there is none, IsThemed opens it when first needed.
    if (m_themeButton.GetThemeHandle())
        m_themeButton.OpenThemeData(nullptr, u"BUTTON");
}

BOOL CJQButtonTheme::IsFlatLook(const CJQButton* button) const
{
    const DWORD flags = button->GetThemeStyleFlags();
    if (flags & (JQ_BS_FLAT | JQ_BS_SEMIFLAT))
        return TRUE;
    // The flags answer first, so a flat button doesn't open a visual style here. The cast is
    // needed because IsThemed may open the handle.
    return const_cast<CJQButtonTheme*>(this)->IsThemed(button);
}

// The flag is checked on each call, so a theme with an open handle still answers FALSE for a
// button without it. The handle is opened on first use, and a failed attempt is repeated at the
// next call.
BOOL CJQButtonTheme::IsThemed(const CJQButton* button)
{
    if (!(button->GetThemeStyleFlags() & JQ_BS_VISUALSTYLES))
        return FALSE;
    if (!m_themeButton.GetThemeHandle())
        m_themeButton.OpenThemeData(button->m_hWnd, u"BUTTON");
    return m_themeButton.GetThemeHandle() && m_themeButton.IsAppThemeReady();
}

// Makes a font of its own from the description, so the caller may delete the one passed in. A null
// or unusable font returns before the current one is deleted.
void CJQButtonTheme::SetFont(CFont* font)
{
    if (!font || !font->GetSafeHandle())
        return;
    LOGFONTW description {};
    if (!::GetObjectW(font->GetSafeHandle(), sizeof description, &description))
        return;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&description);
}

void CJQButtonTheme::SetColors(COLORREF face, COLORREF highlight, COLORREF shadow, COLORREF text)
{
    // These are custom values, whereas RefreshMetrics writes standard ones. The highlight goes
    // into m_crLight, which the Office looks use for their frames and the classic look for its
    // inner edge.
    m_crFace.SetCustomValue(face);
    m_crLight.SetCustomValue(highlight);
    m_crShadow.SetCustomValue(shadow);
    m_crText.SetCustomValue(text);
}

// Zero when no image will be drawn, so the text is placed as if there were none.
CSize CJQButtonTheme::LayoutIconSize(const CJQButton* button) const
{
    if (!m_bShowImages || !button->GetIcon())
        return CSize(0, 0);
    return button->GetIconSize();
}

// A checked button counts as pressed in the classic look. The Office XP and 2003 drawing tests
// ODS_SELECTED directly where it has to tell the two apart.
BOOL CJQButtonTheme::IsPressed(UINT state, const CJQButton* button)
{
    return (state & ODS_SELECTED) || button->m_bChecked;
}

// Centred across the width only when the image sits above the text; otherwise x is the image gap.
// Content larger than the button starts at 0 rather than outside it: 30 high in a client height of
// 24 gives -3, raised to 0.
CPoint CJQButtonTheme::CalcCentredPos(CSize size, const CJQButton* button) const
{
    CRect client;
    button->GetClientRect(&client);
    CPoint point;
    point.x = (button->GetThemeStyleFlags() & JQ_BS_IMAGEABOVETEXT) ? (client.Width() - size.cx) / 2 : button->m_nImageGap;
    point.y = (client.Height() - size.cy) / 2;
    point.x = std::max<LONG>(point.x, 0);
    point.y = std::max<LONG>(point.y, 0);
    return point;
}

CPoint CJQButtonTheme::CalcTextPos(const CRect& rect, CSize textSize, const CJQButton* button) const
{
    if (button->m_bUserLayout)
        return button->m_ptText;
    const bool above = button->GetThemeStyleFlags() & JQ_BS_IMAGEABOVETEXT;
    const CSize icon = LayoutIconSize(button);
    const int gap = button->m_nImageGap;
    CPoint point(gap, CalcCentredPos(textSize, button).y);
    // Moves the text down by half of the image and half of the gap, while CalcImagePos moves the
    // image up by the matching halves. With a height of 60, a 16-pixel icon, 14-pixel text and a
    // gap of 8, the text goes from 23 to 35 and the image from 22 to 11. The image ends at 27,
    // which leaves exactly 8 between them.
    if (above)
        point.y += icon.cy / 2 + button->m_nImageTextGap / 2;
    const DWORD align = AlignmentOf(button);
    if (align == BS_LEFT) {
        if (!above)
            point.x = gap + button->m_nImageTextGap + icon.cx;
    } else if (align == BS_RIGHT) {
        point.x = rect.right - gap - textSize.cx;
    } else {
        // Also used when no alignment was chosen. The text is centred in what the image leaves
        // free: in a width of 100 with a 16-pixel icon, 40-pixel text and a gap of 4, x0 is 20 and
        // x is 20 + 36 / 2 = 38.
        const int x0 = gap + (above ? 0 : icon.cx);
        point.x = x0 + (rect.right - gap - textSize.cx - x0) / 2;
    }
    return point;
}

// The first match wins: disabled beats pressed, pressed beats hot, and the default look appears
// only on a button that is otherwise idle.
int CJQButtonTheme::VisualState(UINT state, CJQButton* button) const
{
    if (state & ODS_DISABLED)
        return PBS_DISABLED;
    if (IsPressed(state, button))
        return PBS_PRESSED;
    if (button->IsHotOrCaptured())
        return PBS_HOT;
    if (IsDefaultPushButton(button))
        return PBS_DEFAULTED;
    return PBS_NORMAL;
}

COLORREF CJQButtonTheme::GetTextColor(UINT state, CJQButton* button)
{
    if (IsThemed(button)) {
        COLORREF color = 0;
        // A visual style may define no text colour; the theme's own colours below then apply.
        if (SUCCEEDED(m_themeButton.GetThemeColor(BP_PUSHBUTTON, VisualState(state, button), TMT_TEXTCOLOR, &color)))
            return color;
    }
    return (state & ODS_DISABLED) ? COLORREF(m_crDisabledText) : COLORREF(m_crText);
}

void CJQButtonTheme::DrawButtonText(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    const CString text = button->GetButtonText(FALSE);
    if (text.IsEmpty())
        return;
    // The theme's font comes first and the control's own is used without it. It has to be selected
    // before the text is measured.
    CFont* font = GetFont();
    HGDIOBJ oldFont = ::SelectObject(dc->m_hDC, font ? font->GetSafeHandle()
                                                     : HGDIOBJ(::SendMessage(button->m_hWnd, WM_GETFONT, 0, 0)));
    // Measured without the mnemonic marks, since an ampersand takes no room on screen: "&Open" is
    // as wide as "Open".
    const CString stripped = button->GetButtonText(TRUE);
    const CSize size = dc->GetTextExtent(stripped);
    CPoint point = CalcTextPos(rect, size, button);
    // The Office looks clear this flag in their constructors, so their text stays still when
    // pressed.
    if (IsPressed(state, button) && m_bOffsetWhenPressed)
        point.Offset(1, 1);
    // SetTextColor returns the former colour, which the guard holds in order to put it back when
    // the function ends.
    CJQTextColorGuard color(dc, dc->SetTextColor(GetTextColor(state, button)));
    // The unstripped text makes DrawState underline the mnemonic; when accelerators are hidden,
    // the stripped one avoids that.
    const CString& shown = (state & ODS_NOACCEL) ? stripped : text;
    ::DrawStateW(dc->m_hDC, nullptr, nullptr, LPARAM(shown.GetString()), WPARAM(shown.GetLength()), point.x, point.y,
                 size.cx, size.cy, DST_PREFIXTEXT);
    ::SelectObject(dc->m_hDC, oldFont);
}

// Needs the context because an image above the text is placed by the height of that text. Beside
// text the image stays at the left gap whatever the alignment, and only the text moves.
CPoint CJQButtonTheme::CalcImagePos(CDC* dc, const CRect& rect, const CJQButton* button)
{
    if (button->m_bUserLayout)
        return button->m_ptImage;
    const CSize icon = LayoutIconSize(button);
    CPoint point(button->m_nImageGap, CalcCentredPos(icon, button).y);
    const CString text = button->GetButtonText(TRUE);
    const DWORD align = AlignmentOf(button);
    const DWORD style = button->CWnd::GetStyle();
    if (button->GetThemeStyleFlags() & JQ_BS_IMAGEABOVETEXT) {
        if (!text.IsEmpty()) {
            CFont* font = GetFont();
            HGDIOBJ oldFont = ::SelectObject(dc->m_hDC, font ? font->GetSafeHandle()
                                                             : HGDIOBJ(::SendMessage(button->m_hWnd, WM_GETFONT, 0, 0)));
            const CSize size = dc->GetTextExtent(text);
            ::SelectObject(dc->m_hDC, oldFont);
            point.y -= button->m_nImageTextGap / 2 + size.cy / 2;
        }
        if (align == BS_RIGHT)
            point.x = rect.right - icon.cx - button->m_nImageGap;
        else if (align != BS_LEFT)
            point.x = std::max<LONG>(rect.left, rect.left + (rect.Width() - icon.cx) / 2);
    } else if (text.IsEmpty()) {
        // BS_CENTER and BS_VCENTER each consist of two bits, so both must be present: BS_LEFT
        // alone doesn't centre the image. An image larger than the rectangle keeps the position
        // already worked out.
        if ((style & BS_CENTER) == BS_CENTER && icon.cx <= rect.Width())
            point.x = rect.left + (rect.Width() - icon.cx) / 2;
        if ((style & BS_VCENTER) == BS_VCENTER && icon.cy <= rect.Height())
            point.y = rect.top + (rect.Height() - icon.cy) / 2;
    }
    return point;
}

void CJQButtonTheme::DrawButtonIcon(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    CJQWImageManagerIcon* icon = button->GetIcon();
    if (!m_bShowImages || !icon)
        return;
    CPoint point = CalcImagePos(dc, rect, button);
    const BOOL pressed = IsPressed(state, button);
    if (pressed)
        point.Offset(1, 1);
    // Disabled comes first. A checked button counts as pressed, so it shows the checked image even
    // while pushed. Otherwise a pushed button shows the pressed image, a merely hot one the hot
    // image and an idle one the normal image.
    CJQWIconImageHandle* image = nullptr;
    if (state & ODS_DISABLED)
        image = &icon->GetDisabledImage();
    else if (button->IsHotOrCaptured() || pressed)
        image = button->m_bChecked ? &icon->GetCheckedImage()
              : (state & ODS_SELECTED) ? &icon->GetPressedImage() : &icon->GetHotImage();
    else
        image = const_cast<CJQWIconImageHandle*>(&icon->GetNormalImage());
    icon->Draw(dc->m_hDC, point.x, point.y, *image);
}

// The classic background is drawn when the button isn't themed and also when the visual style
// fails to draw. The transparent mode keeps the text from painting a box over that background, and
// the focus rectangle comes last so that nothing covers it.
void CJQButtonTheme::DrawButton(DRAWITEMSTRUCT* item, CJQButton* button)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    const CRect rect(item->rcItem);
    const UINT state = item->itemState;
    if (!DrawThemedBackground(dc, state, rect, button))
        DrawBackground(dc, state, rect, button);
    CJQBkModeGuard mode(dc, dc->SetBkMode(TRANSPARENT));
    DrawButtonText(dc, state, rect, button);
    DrawButtonIcon(dc, state, rect, button);
    if ((button->GetThemeStyleFlags() & JQ_BS_FOCUSRECT) && (state & ODS_FOCUS) && !(state & ODS_NOFOCUSRECT))
        DrawFocusRect(dc, rect, button);
}

BOOL CJQButtonTheme::DrawThemedBackground(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    if (!IsThemed(button))
        return FALSE;
    // A themed button may leave its corners unpainted, so the parent's background goes underneath
    // first. The brush stays the parent's and isn't deleted here.
    HWND parent = ::GetParent(button->m_hWnd);
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(::SendMessage(parent, WM_CTLCOLORBTN, WPARAM(dc->m_hDC),
                                                                    LPARAM(button->m_hWnd)))
                          : nullptr;
    if (brush)
        ::FillRect(dc->m_hDC, &rect, brush);
    else
        dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    return SUCCEEDED(m_themeButton.DrawThemeBackground(dc->m_hDC, BP_PUSHBUTTON, VisualState(state, button), &rect,
                                                       nullptr));
}

// The rectangle is a copy, so shrinking it for inner borders doesn't move the text and image that
// DrawButton places afterwards.
void CJQButtonTheme::DrawBackground(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    const DWORD flags = button->GetThemeStyleFlags();
    const BOOL pressed = IsPressed(state, button);
    const BOOL hot = button->IsHotOrCaptured();
    if ((flags & JQ_BS_CHECKERPRESSED) && pressed)
        FillDitherRect(dc, &rect, ManagerColor(COLOR_BTNFACE), ManagerColor(COLOR_BTNHIGHLIGHT));
    else
        dc->FillSolidRect(&rect, m_crFace);
    // Tested before the semi-flat flag, so flat wins when both are set. An idle flat button has no
    // border; a semi-flat one has a thin border in every state.
    if (flags & JQ_BS_FLAT) {
        if (pressed)
            dc->Draw3dRect(&rect, m_crShadow, m_crHighlight);
        else if (hot)
            dc->Draw3dRect(&rect, m_crHighlight, m_crShadow);
        return;
    }
    if (flags & JQ_BS_SEMIFLAT) {
        if (pressed)
            dc->Draw3dRect(&rect, m_crShadow, m_crHighlight);
        else
            dc->Draw3dRect(&rect, m_crHighlight, m_crShadow);
        return;
    }
    // The dark frame takes the outermost pixel and the bevel moves inside it: a button of 75 by 23
    // leaves 73 by 21.
    if (IsDefaultPushButton(button)) {
        Frame(dc, rect, m_crDarkShadow);
        rect.DeflateRect(1, 1);
    }
    // The bevel is two nested borders of one pixel. Pressing puts the dark colours at the top
    // left, which makes the button look sunken.
    if (pressed) {
        dc->Draw3dRect(&rect, m_crDarkShadow, m_crHighlight);
        rect.DeflateRect(1, 1);
        dc->Draw3dRect(&rect, m_crShadow, m_crLight);
    } else {
        dc->Draw3dRect(&rect, m_crHighlight, m_crDarkShadow);
        rect.DeflateRect(1, 1);
        dc->Draw3dRect(&rect, m_crLight, m_crShadow);
    }
}

void CJQButtonTheme::DrawFocusRect(CDC* dc, CRect rect, CJQButton* button)
{
    // The context may be a caller's (WM_PRINTCLIENT): it gets its own text colour back.
    CJQTextColorGuard color(dc, dc->SetTextColor(m_crText));
    // The classic border can be three pixels thick, one for the default frame and two for the
    // bevel, so an inset of 4 stays clear of it. Flat and themed buttons use 2.
    const int inset = IsFlatLook(button) ? 2 : 4;
    rect.DeflateRect(inset, inset);
    dc->DrawFocusRect(&rect);
}

CJQButtonThemeOfficeXP::CJQButtonThemeOfficeXP(BOOL framed) : m_bFramed(framed) { m_bOffsetWhenPressed = FALSE; }

void CJQButtonThemeOfficeXP::RefreshMetrics()
{
    CJQButtonTheme::RefreshMetrics();
    // Replaces values that the base class has just set, so the order matters. A framed button
    // takes its face from toolkit colour 30, an unframed one blends in with the button face
    // colour. In this look m_crLight is the frame of an active button, not a bevel edge.
    m_crFace.SetStandardValue(ManagerColor(m_bFramed ? 30 : COLOR_BTNFACE));
    m_crLight.SetStandardValue(ManagerColor(32));
    m_crShadow.SetStandardValue(ManagerColor(COLOR_BTNSHADOW));
    m_crPressedBack.SetStandardValue(ManagerColor(33));
    m_crHotBack.SetStandardValue(ManagerColor(31));
    m_crCheckedBack.SetStandardValue(ManagerColor(36));
    m_crText.SetStandardValue(ManagerColor(46));
    m_crHotText.SetStandardValue(ManagerColor(45));
    m_crPressedText.SetStandardValue(ManagerColor(47));
}

void CJQButtonThemeOfficeXP::SetFramed(BOOL framed)
{
    m_bFramed = framed;
    // The face colour depends on m_bFramed and is worked out only in RefreshMetrics.
    RefreshMetrics();
}

COLORREF CJQButtonThemeOfficeXP::GetTextColor(UINT state, CJQButton* button)
{
    if (IsThemed(button))
        return CJQButtonTheme::GetTextColor(state, button);
    if (state & ODS_DISABLED)
        return ManagerColor(COLOR_GRAYTEXT);
    // Tested before hot, because a button being pressed usually holds the capture and so counts as
    // hot as well. A button that is only checked keeps the normal text colour.
    if (state & ODS_SELECTED)
        return m_crPressedText;
    if (button->IsHotOrCaptured())
        return m_crHotText;
    return m_crText;
}

void CJQButtonThemeOfficeXP::DrawButtonIcon(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    CJQWImageManagerIcon* icon = button->GetIcon();
    if (!m_bShowImages || !icon)
        return;
    const CPoint point = CalcImagePos(dc, rect, button);
    if (state & ODS_DISABLED) {
        icon->Draw(dc->m_hDC, point.x, point.y, icon->GetDisabledImage());
    } else if (state & ODS_SELECTED) {
        icon->Draw(dc->m_hDC, point.x, point.y, icon->GetPressedImage());
    } else if (button->IsHotOrCaptured()) {
        if (m_bLiftHotIcons) {
            // The shadow goes first so that the icon covers it. For a position of (10, 10) the
            // shadow lands at (11, 11) and the icon at (9, 9), which makes the icon seem to rise.
            icon->Draw(dc->m_hDC, point.x + 1, point.y + 1, icon->GetShadowImage());
            icon->Draw(dc->m_hDC, point.x - 1, point.y - 1, icon->GetHotImage());
        } else {
            icon->Draw(dc->m_hDC, point.x, point.y, icon->GetHotImage());
        }
    } else if (m_bFadeIdleIcons) {
        icon->Draw(dc->m_hDC, point.x, point.y, icon->GetFadedImage());
    } else {
        icon->Draw(dc->m_hDC, point.x, point.y, const_cast<CJQWIconImageHandle&>(icon->GetNormalImage()));
    }
}

void CJQButtonThemeOfficeXP::DrawBackground(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    if (state & ODS_SELECTED) {
        dc->FillSolidRect(&rect, m_crPressedBack);
        Frame(dc, rect, m_crLight);
    } else if (button->IsHotOrCaptured()) {
        // A checked button under the mouse takes the pressed colour, so it stands apart both from
        // a hot button and from a checked idle one.
        dc->FillSolidRect(&rect, button->m_bChecked ? COLORREF(m_crPressedBack) : COLORREF(m_crHotBack));
        Frame(dc, rect, m_crLight);
    } else if (button->m_bChecked) {
        dc->FillSolidRect(&rect, m_crCheckedBack);
        Frame(dc, rect, m_crLight);
    } else {
        dc->FillSolidRect(&rect, m_crFace);
        if (m_bFramed)
            Frame(dc, rect, m_crShadow);
    }
    // Two nested frames give the default button a highlight border two pixels wide; the outer one
    // covers any frame drawn above.
    if (m_bFramed && IsDefaultPushButton(button)) {
        const COLORREF highlight = ManagerColor(COLOR_HIGHLIGHT);
        Frame(dc, rect, highlight);
        rect.DeflateRect(1, 1);
        Frame(dc, rect, highlight);
    }
}

CJQButtonThemeOffice2003::CJQButtonThemeOffice2003(BOOL framed) : CJQButtonThemeOfficeXP(framed)
{
    m_bFadeIdleIcons = FALSE;
    m_bLiftHotIcons = FALSE;
    m_bOffsetWhenPressed = FALSE;
}

void CJQButtonThemeOffice2003::RefreshMetrics()
{
    CJQButtonThemeOfficeXP::RefreshMetrics();
    const int scheme = GetColorManager()->GetCurrentSystemTheme();
    struct SchemeColors {
        COLORREF face, shadow, light;
    };
    static const SchemeColors kSchemes[] = {
        { RGB(169, 199, 240), RGB(127, 157, 185), RGB(0, 0, 128) },  // blue
        { RGB(197, 212, 159), RGB(164, 185, 127), RGB(63, 93, 56) }, // olive
        { RGB(192, 192, 211), RGB(165, 172, 178), RGB(75, 75, 11) }, // silver
    };
    // Schemes count from 1 and the table from 0, so olive, scheme 2, is kSchemes[1]. The range
    // test also keeps an unknown number from reading outside the table.
    if (scheme >= 1 && scheme <= 3) {
        const SchemeColors& s = kSchemes[scheme - 1];
        m_crFace.SetStandardValue(m_bFramed ? s.face : ManagerColor(COLOR_BTNFACE));
        m_crShadow.SetStandardValue(s.shadow);
        m_crLight.SetStandardValue(s.light);
    }
    // Scheme 0 keeps the Office XP backgrounds and normal text colour. A number above 3 gets these
    // warm colours but keeps the Office XP frame and shadow, while hot and pressed text is black
    // under every scheme.
    if (scheme != 0) {
        m_crHotBack.SetStandardValue(RGB(255, 238, 194));
        m_crPressedBack.SetStandardValue(RGB(254, 128, 62));
        m_crCheckedBack.SetStandardValue(RGB(255, 192, 111));
        m_crText.SetStandardValue(RGB(0, 0, 0));
    }
    m_crHotText.SetStandardValue(RGB(0, 0, 0));
    m_crPressedText.SetStandardValue(RGB(0, 0, 0));
}

// Hot and checked buttons show the normal image, so in this look the hover appears only in the
// background and a hot image given to the button isn't drawn.
void CJQButtonThemeOffice2003::DrawButtonIcon(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    CJQWImageManagerIcon* icon = button->GetIcon();
    if (!m_bShowImages || !icon)
        return;
    const CPoint point = CalcImagePos(dc, rect, button);
    if (state & ODS_DISABLED)
        icon->Draw(dc->m_hDC, point.x, point.y, icon->GetDisabledImage());
    else if (state & ODS_SELECTED)
        icon->Draw(dc->m_hDC, point.x, point.y, icon->GetPressedImage());
    else
        icon->Draw(dc->m_hDC, point.x, point.y, const_cast<CJQWIconImageHandle&>(icon->GetNormalImage()));
}

void CJQButtonThemeOffice2003::DrawBackground(CDC* dc, UINT state, CRect rect, CJQButton* button)
{
    CJQWColorManager* colors = GetColorManager();
    // Stays null for an idle button, which gets the plain face below. Pushed comes before hot and
    // hot before checked, so a checked button under the mouse looks like any other hot one, unlike
    // in the Office XP look.
    const CJQWPaintManagerColorGradient* gradient = nullptr;
    if (state & ODS_SELECTED)
        gradient = &colors->Gradient(8);
    else if (button->IsHotOrCaptured())
        gradient = &colors->Gradient(9);
    else if (button->m_bChecked)
        gradient = &colors->Gradient(7);
    if (gradient) {
        GetDrawHelpers()->GradientFillWithFactor(dc->m_hDC, &rect, *gradient, FALSE);
        Frame(dc, rect, m_crLight);
    } else {
        dc->FillSolidRect(&rect, m_crFace);
        if (m_bFramed)
            Frame(dc, rect, m_crShadow);
    }
    if (m_bFramed && IsDefaultPushButton(button)) {
        const COLORREF highlight = ManagerColor(COLOR_HIGHLIGHT);
        Frame(dc, rect, highlight);
        rect.DeflateRect(1, 1);
        Frame(dc, rect, highlight);
    }
}
