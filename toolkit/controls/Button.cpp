/*
 * Keeps the standard button's behaviour but leaves its whole appearance to a theme object. Most
 * handlers let the default procedure run, record the hot or pushed state where needed and
 * invalidate; the next paint then goes from OnPaint through DrawButton and DrawItem to the theme,
 * which reads further state back from the button. The image setters end in SetIconObject, which
 * holds the button's one icon object. When the installed style isn't a button theme, the colour
 * setters do nothing and nothing is drawn.
 */
#include "toolkit/controls/Button.h"

#include "toolkit/controls/AuxData.h"
#include "toolkit/controls/ButtonTheme.h"
#include "toolkit/drawing/DeviceContexts.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/ResourceManager.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"

#include "platform/user/ControlMessages.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Input.h"

#include <vector>

namespace {

// A 32-bit bitmap whose alpha bytes are all 0 carries no alpha, only unused bytes.
bool HasAlphaChannel(HBITMAP bitmap)
{
    BITMAP info {};
    if (!::GetObjectW(bitmap, sizeof info, &info) || info.bmBitsPixel != 32 || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    BITMAPINFO request {};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = info.bmWidth;
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    // A row of 32-bit pixels needs no padding, so a 16 by 16 bitmap fills exactly 256 DWORDs.
    std::vector<DWORD> pixels(size_t(info.bmWidth) * size_t(info.bmHeight));
    HDC screen = ::GetDC(nullptr);
    const int lines = ::GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), pixels.data(), &request, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (lines <= 0)
        return false;
    // The top byte is the alpha: 0xFF102030 >> 24 is 0xFF and settles the answer at once, while
    // 0x00102030 gives 0 and the search goes on.
    for (DWORD pixel : pixels)
        if (pixel >> 24)
            return true;
    return false;
}

} // namespace

IMPLEMENT_DYNCREATE(CJQButton, CButton)

BEGIN_MESSAGE_MAP(CJQButton, CButton)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_GETDLGCODE()
    ON_WM_ENABLE()
    ON_MESSAGE(WM_PRINTCLIENT, &CJQButton::OnPrintClient)
    ON_MESSAGE(BM_SETSTATE, &CJQButton::OnSetState)
    ON_MESSAGE(WM_SETFOCUS, &CJQButton::OnDefaultThenInvalidate)
    ON_MESSAGE(WM_KILLFOCUS, &CJQButton::OnDefaultThenInvalidate)
    ON_MESSAGE(BM_SETCHECK, &CJQButton::OnDefaultThenInvalidate)
    ON_MESSAGE(BM_SETSTYLE, &CJQButton::OnDefaultThenInvalidate)
    ON_MESSAGE(WM_CAPTURECHANGED, &CJQButton::OnDefaultThenInvalidate)
    ON_MESSAGE(WM_SETTEXT, &CJQButton::OnDefaultThenInvalidate)
    ON_MESSAGE(WM_UPDATEUISTATE, &CJQButton::OnDefaultThenInvalidate)
END_MESSAGE_MAP()

CJQButton::CJQButton(const CRuntimeClass* factoryClass)
    : CJQThemeManagerStyleHost(factoryClass ? factoryClass : RUNTIME_CLASS(CJQButtonThemeFactory))
{
}

// The window goes first, while the icon and the theme still exist, because destroying it sends
// messages back to this object. After that the button gives up its reference to the icon.
CJQButton::~CJQButton()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    if (m_pIcon)
        m_pIcon->InternalRelease();
}

// Null when the installed style is of another kind, so callers must test the result. The call is
// qualified because CWnd has a GetStyle too, which returns the window style bits.
CJQButtonTheme* CJQButton::GetButtonTheme() const { return dynamic_cast<CJQButtonTheme*>(CJQThemeManagerStyleHost::GetStyle()); }

BOOL CJQButton::IsHotOrCaptured() const
{
    if (m_bHot)
        return TRUE;
    return m_hWnd && ::GetCapture() == m_hWnd ? TRUE : FALSE;
}

// Takes over the caller's reference without adding one. The old icon is released only when it is a
// different object; otherwise setting the current icon again would give up the reference still in
// use. Null removes the image.
BOOL CJQButton::SetIconObject(CSize size, CJQWImageManagerIcon* icon, BOOL redraw)
{
    m_szIcon = size;
    if (m_pIcon && m_pIcon != icon)
        m_pIcon->InternalRelease();
    m_pIcon = icon;
    if (m_hWnd && redraw)
        Invalidate(TRUE);
    return TRUE;
}

BOOL CJQButton::SetIconFromHandles(CSize size, const CJQWIconImageHandle& normal, const CJQWIconImageHandle& hot,
                                   BOOL redraw)
{
    // Only a size of 0 by 0 is replaced by the image's own extent; a size with a single zero is
    // used as given.
    if (size.cx == 0 && size.cy == 0)
        size = normal.GetExtent();
    auto* icon = new CJQWImageManagerIcon(0, size.cx, size.cy);
    icon->SetNormalImage(normal);
    if (!hot.IsEmpty())
        icon->SetHotImage(hot);
    return SetIconObject(size, icon, redraw);
}

BOOL CJQButton::SetIconFromHIcons(CSize size, HICON icon, HICON hotIcon, BOOL redraw)
{
    const CJQWIconImageHandle normal(icon);
    const CJQWIconImageHandle hot(hotIcon);
    return SetIconFromHandles(size, normal, hot, redraw);
}

// Both icons are loaded before the button is touched, so a failed load returns FALSE with the
// previous image still in place. A hotId of 0 means that there is no hot image.
BOOL CJQButton::SetIconFromResourceIds(CSize size, UINT id, UINT hotId, BOOL redraw)
{
    CJQWIconImageHandle normal;
    if (!normal.LoadIconResource(id, size.cx, size.cy, TRUE))
        return FALSE;
    CJQWIconImageHandle hot;
    if (hotId && !hot.LoadIconResource(hotId, size.cx, size.cy, TRUE))
        return FALSE;
    return SetIconFromHandles(size, normal, hot, redraw);
}

// Accepts only names made from numbers: the low 16 bits of the pointer are the id, so
// MAKEINTRESOURCE(120) becomes 120. A null hotName becomes 0, which stands for no hot image.
BOOL CJQButton::SetIconFromResourceNames(CSize size, LPCWSTR name, LPCWSTR hotName, BOOL redraw)
{
    return SetIconFromResourceIds(size, UINT(LOWORD(reinterpret_cast<UINT_PTR>(name))),
                                  UINT(LOWORD(reinterpret_cast<UINT_PTR>(hotName))), redraw);
}

BOOL CJQButton::SetBitmapFromResource(CSize size, UINT id, BOOL redraw)
{
    // A "PNG" resource first, then a 32-bit bitmap, then a plain one.
    BOOL alpha = FALSE;
    // Owns the loaded bitmap and deletes it on each way out, early returns included, so the image
    // must not keep this handle itself.
    CBitmap bitmap;
    if (!bitmap.Attach(LoadBitmapFromResource(MAKEINTRESOURCEW(id), &alpha)) || !bitmap.GetSafeHandle())
        return FALSE;
    CJQWIconImageHandle image;
    // The loader's flag alone isn't enough: a bitmap whose alpha bytes are all 0 would come out
    // fully transparent, so it takes the icon route below.
    if (alpha && HasAlphaChannel(HBITMAP(bitmap.GetSafeHandle()))) {
        image.SetBitmapCopy(HBITMAP(bitmap.GetSafeHandle()));
    } else {
        HICON icon = CreateIconFromBitmap(HBITMAP(bitmap.GetSafeHandle()));
        if (!icon)
            return FALSE;
        image.SetIcon(icon);
    }
    return SetIconFromHandles(size, image, CJQWIconImageHandle(), redraw);
}

// From here on the theme uses these two points and ignores alignment, gaps and icon size, apart
// from small shifts for a pressed or hot look. No method of the class clears m_bUserLayout again.
BOOL CJQButton::SetImageTextLayout(CPoint image, CPoint text, BOOL redraw)
{
    m_ptImage = image;
    m_ptText = text;
    m_bUserLayout = TRUE;
    if (m_hWnd && redraw)
        Invalidate(TRUE);
    return TRUE;
}

DWORD CJQButton::SetThemeStyleFlags(DWORD flags, BOOL redraw)
{
    const DWORD old = m_dwFlags;
    m_dwFlags = flags;
    // Office XP wins when both bits are set, and with neither the current style stays. A new style
    // is made on each call, even with unchanged flags, so custom colours have to be set after this
    // call.
    if (flags & JQ_BS_OFFICEXP) {
        auto* style = new CJQButtonThemeOfficeXP(FALSE);
        // SetFlatColors checks this number before it casts and would ignore a style that lacks it.
        style->m_nTheme = 1;
        SetStyle(style);
    } else if (flags & JQ_BS_FLAT) {
        SetStyle(new CJQButtonTheme);
    }
    if (m_hWnd && redraw)
        Invalidate(TRUE);
    return old;
}

void CJQButton::SetColors(COLORREF face, COLORREF highlight, COLORREF shadow, COLORREF text)
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        theme->SetColors(face, highlight, shadow, text);
}

void CJQButton::SetFaceColor(COLORREF color)
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        theme->SetFaceColor(color);
}

COLORREF CJQButton::GetFaceColor() const
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        return theme->GetFaceColor();
    return GetGlobalAuxData().clrBtnFace;
}

void CJQButton::SetHighlightColor(COLORREF color)
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        theme->SetHighlightColor(color);
}

void CJQButton::SetShadowColor(COLORREF color)
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        theme->SetShadowColor(color);
}

void CJQButton::SetTextColor(COLORREF color)
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        theme->SetTextColor(color);
}

void CJQButton::SetFlatColors(COLORREF border, COLORREF hotBack, COLORREF pressedBack)
{
    CJQButtonTheme* theme = GetButtonTheme();
    // The number is what keeps the Office 2003 look out: its class derives from the Office XP one,
    // so it would pass the cast below.
    if (!theme || theme->m_nTheme != 1)
        return;
    auto* office = dynamic_cast<CJQButtonThemeOfficeXP*>(theme);
    if (!office)
        return;
    office->SetHighlightColor(border);
    office->SetShadowColor(border);
    office->SetHotBackColor(hotBack);
    office->SetPressedBackColor(pressedBack);
}

// The switch lives in the theme object and turns its images on or off. Another button that shares
// the object is affected too, but only this one is repainted.
void CJQButton::ToggleThemeFlag()
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        theme->SetShowImages(!theme->GetShowImages());
    if (m_hWnd)
        Invalidate(TRUE);
}

// The button doesn't own the font: the caller keeps the new one alive while it is in use and
// decides what happens to the old one returned here.
HFONT CJQButton::SetButtonFont(HFONT font)
{
    HFONT old = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    SendMessage(WM_SETFONT, WPARAM(font), TRUE);
    return old;
}

// Reached from OnCreate for a created window and from PreSubclassWindow for an attached one. The
// low four bits of the style are the button type, a number rather than flags, and OnGetDlgCode
// relies on the result.
BOOL CJQButton::InitControl()
{
    m_bOwnerDrawn = (CWnd::GetStyle() & 0xF) == BS_OWNERDRAW;
    Invalidate(FALSE);
    return TRUE;
}

void CJQButton::FreeImages()
{
    if (m_pIcon)
        m_pIcon->ClearGeneratedImages();
}

CString CJQButton::GetButtonText(BOOL stripMnemonics) const
{
    CString text;
    if (m_hWnd)
        GetWindowText(text);
    if (stripMnemonics)
        StripMnemonics(text);
    return text;
}

// Fills in the structure that Windows would send for an owner-drawn button, so ordinary painting,
// printing and real owner drawing share DrawItem and the theme sees the same state bits in each
// case.
void CJQButton::DrawButton(CDC* dc)
{
    DRAWITEMSTRUCT item {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = UINT(GetDlgCtrlID());
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = m_hWnd;
    item.hDC = dc->m_hDC;
    GetClientRect(&item.rcItem);
    if (::GetFocus() == m_hWnd)
        item.itemState |= ODS_FOCUS;
    // A mouse press pushes the button inside the standard control, without BM_SETSTATE.
    if (m_bPushed || (SendMessage(BM_GETSTATE) & BST_PUSHED))
        item.itemState |= ODS_SELECTED;
    const UINT ui = UINT(SendMessage(WM_QUERYUISTATE));
    if (ui & UISF_HIDEACCEL)
        item.itemState |= ODS_NOACCEL;
    if (ui & UISF_HIDEFOCUS)
        item.itemState |= ODS_NOFOCUSRECT;
    if (!IsWindowEnabled())
        item.itemState |= ODS_DISABLED;
    DrawItem(&item);
}

void CJQButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (CJQButtonTheme* theme = GetButtonTheme())
        theme->DrawButton(item, this);
}

BOOL CJQButton::PreCreateWindow(CREATESTRUCTW& cs)
{
    // Creation also passes through PreSubclassWindow, at a time when WM_CREATE hasn't been
    // handled. Clearing the flag leaves InitControl to OnCreate; a control attached from a dialog
    // never comes through here and keeps the initial TRUE.
    m_bSubclassed = FALSE;
    return CButton::PreCreateWindow(cs);
}

void CJQButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    if (m_bSubclassed)
        InitControl();
}

LRESULT CJQButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTINGCHANGE || message == WM_SYSCOLORCHANGE) {
        // The theme's colours are renewed before the repaint is requested, and the message still
        // goes on to the base class.
        if (CJQThemeManagerStyle* style = CJQThemeManagerStyleHost::GetStyle())
            style->RefreshMetrics();
        Invalidate(FALSE);
    }
    return CButton::WindowProc(message, wParam, lParam);
}

int CJQButton::OnCreate(CREATESTRUCTW*)
{
    const int result = int(Default());
    if (result == -1)
        return -1;
    InitControl();
    return result;
}

void CJQButton::OnPaint()
{
    CPaintDC paint(this);
    // Declared after the paint context so that it is destroyed first, while that context is still
    // open.
    CJQWBufferDC buffer(paint);
    DrawButton(&buffer);
}

// Claims the background as erased, because the theme fills the whole client area on each paint;
// erasing first would only flicker.
BOOL CJQButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CJQButton::OnMouseMove(UINT, CPoint point)
{
    Default();
    if ((CWnd::GetStyle() & 0xF) == BS_GROUPBOX)
        return;
    CRect client;
    GetClientRect(&client);
    // While the button holds the capture, moves arrive from outside the client area too, so the
    // hot state can end here without a leave message.
    const BOOL hot = client.PtInRect(point);
    if (hot == m_bHot)
        return;
    m_bHot = hot;
    Invalidate(FALSE);
    // A leave request is used up once it has been reported, so it is made again on each entry.
    // Without it the button would stay hot after the mouse had gone.
    if (hot) {
        TRACKMOUSEEVENT track {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = HOVER_DEFAULT;
        ::TrackMouseEvent(&track);
    }
}

void CJQButton::OnMouseLeave()
{
    if (m_bHot) {
        m_bHot = FALSE;
        Invalidate(FALSE);
    }
}

// An owner-drawn button doesn't report itself as a default button. Claiming this while it has the
// focus lets the dialog press it on Enter.
UINT CJQButton::OnGetDlgCode()
{
    if (!m_bOwnerDrawn)
        return UINT(Default());
    UINT code = UINT(DLGC_BUTTON);
    if (::GetFocus() == m_hWnd)
        code |= UINT(DLGC_DEFPUSHBUTTON);
    return code;
}

void CJQButton::OnEnable(BOOL)
{
    Default();
    Invalidate(TRUE);
}

LRESULT CJQButton::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    if (!(lParam & PRF_CLIENT))
        return Default();
    (void)wParam;
    // Draws straight into the caller's context, without the buffer that OnPaint uses.
    DrawButton(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    return 1;
}

// The saved style decides whether the visible bit goes back, but the style is read again before it
// is written, so that other changes made by the default procedure survive. The pushed flag is set
// last, for DrawButton to use at the next paint.
LRESULT CJQButton::OnSetState(WPARAM wParam, LPARAM)
{
    const DWORD style = CWnd::GetStyle();
    const bool visible = style & WS_VISIBLE;
    // Hidden around the default procedure, which would otherwise paint its own pushed look.
    if (visible)
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, LONG_PTR(style & ~WS_VISIBLE));
    Default();
    if (visible)
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, LONG_PTR(CWnd::GetStyle() | WS_VISIBLE));
    m_bPushed = wParam != 0;
    Invalidate(FALSE);
    return 0;
}

// Shared by messages that can change the look. Default works on the message being handled, so the
// parameters aren't needed, and the repaint follows it so that it shows the new state.
LRESULT CJQButton::OnDefaultThenInvalidate(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    Invalidate(FALSE);
    return result;
}
