// The static control: text, rectangles and frames, etched lines, icons and bitmaps.

#include "platform/controls/ControlsInternal.h"
#include "platform/gdi/Icon.h"
#include "platform/user/Resources.h"

namespace platform::controls {

namespace {

// Paints a static window in the look chosen by the SS_TYPEMASK part of its style, and answers the
// messages around it. WM_NCCREATE attaches a StaticState holding the font, the picture and the
// keyboard-cue flags; later messages change it and PaintStatic draws from it, until WM_NCDESTROY
// detaches it. The text is not kept there but read from the window at each paint. Without
// SS_NOTIFY the control lets the mouse through and tells its parent nothing about clicks.
struct StaticState {
    HFONT font = nullptr;
    HANDLE image = nullptr;
    WORD uiState = 0;
};

// Starts from the type's alignment and lets later steps override it, so the order matters.
// SS_CENTER with SS_CENTERIMAGE first gains DT_WORDBREAK, then loses it, ending as DT_EXPANDTABS,
// DT_CENTER, DT_SINGLELINE and DT_VCENTER.
UINT TextFormat(DWORD style, WORD uiState)
{
    UINT format = DT_EXPANDTABS;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT; break;
    // Assigns instead of adding, which drops DT_EXPANDTABS for simple text.
    case SS_SIMPLE: format = DT_LEFT | DT_SINGLELINE; break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (style & SS_EDITCONTROL)
        format |= DT_EDITCONTROL;
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapping has to be taken out here.
    if (style & SS_CENTERIMAGE)
        format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: format |= DT_END_ELLIPSIS | DT_SINGLELINE; break;
    case SS_PATHELLIPSIS: format |= DT_PATH_ELLIPSIS | DT_SINGLELINE; break;
    case SS_WORDELLIPSIS: format |= DT_WORD_ELLIPSIS | DT_SINGLELINE; break;
    default: break;
    }
    // Hides the underline alone: the ampersand is still read as a prefix and not drawn.
    if (uiState & UISF_HIDEACCEL)
        format |= DT_HIDEPREFIX;
    return format;
}

// Types without a case of their own fall to the text branch. The SS_SUNKEN edge comes after the
// switch so that it lies over whatever the type has painted.
void PaintStatic(HWND window, StaticState& state, HDC hdc, RECT client)
{
    const DWORD style = StyleOf(window);
    const DWORD type = style & SS_TYPEMASK;
    switch (type) {
    case SS_BLACKRECT: FillRect(hdc, &client, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
    case SS_GRAYRECT: FillRect(hdc, &client, GetSysColorBrush(COLOR_3DSHADOW)); break;
    case SS_WHITERECT: FillRect(hdc, &client, GetSysColorBrush(COLOR_3DHILIGHT)); break;
    case SS_BLACKFRAME: FrameRect(hdc, &client, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
    case SS_GRAYFRAME: FrameRect(hdc, &client, GetSysColorBrush(COLOR_3DSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(hdc, &client, GetSysColorBrush(COLOR_3DHILIGHT)); break;
    case SS_ETCHEDHORZ: {
        // Two pixels are enough for the dark and light lines of an etched edge, and BF_TOP draws
        // that one side.
        RECT line { client.left, client.top, client.right, client.top + 2 };
        DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
        break;
    }
    case SS_ETCHEDVERT: {
        RECT line { client.left, client.top, client.left + 2, client.bottom };
        DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
        break;
    }
    case SS_ETCHEDFRAME: DrawEdge(hdc, &client, EDGE_ETCHED, BF_RECT); break;
    case SS_OWNERDRAW: {
        // A static has no items, so itemID is 0 and the action is a full redraw. SendMessage
        // returns after the parent has drawn, so the structure and hdc need to last just for the
        // call.
        DRAWITEMSTRUCT item { ODT_STATIC, UINT(IdOf(window)), 0, ODA_DRAWENTIRE,
            IsWindowEnabled(window) ? 0u : ODS_DISABLED, window, hdc, client, 0 };
        SendMessage(ParentOf(window), WM_DRAWITEM, WPARAM(item.CtlID), LPARAM(&item));
        break;
    }
    case SS_ICON:
    case SS_BITMAP: {
        // Filled before the picture is looked for, so a control without one still shows its
        // background.
        HBRUSH brush = ControlColors(window, hdc, WM_CTLCOLORSTATIC);
        FillRect(hdc, &client, brush);
        if (!state.image)
            break;
        SIZE size { 0, 0 };
        // An icon is stretched to the system icon size, while a bitmap keeps its own pixel size,
        // which has to be asked for.
        if (type == SS_ICON) {
            size = { GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON) };
        } else {
            BITMAP bm {};
            GetObjectW(state.image, sizeof(bm), &bm);
            size = { bm.bmWidth, bm.bmHeight };
        }
        int x = client.left;
        int y = client.top;
        // In a client 100 wide, a 32-wide icon starts at (0 + 100 - 32) / 2 = 34. A picture larger
        // than the client gets a negative start and loses about the same on both sides.
        if (style & SS_CENTERIMAGE) {
            x = (client.left + client.right - size.cx) / 2;
            y = (client.top + client.bottom - size.cy) / 2;
        }
        if (type == SS_ICON) {
            DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(state.image), size.cx, size.cy, 0, nullptr, DI_NORMAL);
        } else {
            // A bitmap can be copied only from a device context it is selected into. The old
            // object goes back before DeleteDC, so the caller's bitmap is left selected nowhere.
            HDC mem = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(mem, state.image);
            BitBlt(hdc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        break;
    }
    default: {
        HBRUSH brush = ControlColors(window, hdc, WM_CTLCOLORSTATIC);
        if (type != SS_SIMPLE || brush)
            FillRect(hdc, &client, brush);
        const std::u16string text = WindowText(window);
        HGDIOBJ oldFont = SelectObject(hdc, FontOf(state.font));
        // Comes after ControlColors, so grey replaces a text colour set on the device context up
        // to then.
        if (!IsWindowEnabled(window))
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        const int oldMode = SetBkMode(hdc, TRANSPARENT);
        RECT box = client;
        DrawTextW(hdc, text.c_str(), int(text.size()), &box, TextFormat(style, state.uiState));
        SetBkMode(hdc, oldMode);
        SelectObject(hdc, oldFont);
        break;
    }
    }
    if (style & SS_SUNKEN) {
        RECT edge = client;
        DrawEdge(hdc, &edge, BDR_SUNKENOUTER, BF_RECT);
    }
}

// The state can be missing outside the span from WM_NCCREATE to WM_NCDESTROY, so handlers that use
// it test it first and fall back to 0 or the default procedure.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    StaticState* state = StateOf<StaticState>(window);
    switch (message) {
    case WM_NCCREATE: {
        state = AttachState(window, new StaticState);
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        const DWORD type = DWORD(cs->style) & SS_TYPEMASK;
        if ((type == SS_ICON || type == SS_BITMAP) && cs->lpszName && cs->lpszName[0]) {
            // The window name names the picture in the creator's module.
            state->image = type == SS_ICON ? HANDLE(LoadIconW(cs->hInstance, cs->lpszName))
                                           : HANDLE(LoadBitmapW(cs->hInstance, cs->lpszName));
        }
        break;
    }
    case WM_CREATE:
        if (state)
            state->uiState = InitialUiState(window);
        return 0;
    case WM_NCDESTROY: {
        // The default handling runs while the state is still attached; its result is kept because
        // detaching comes last.
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        DetachState<StaticState>(window);
        return r;
    }
    case WM_NCHITTEST:
        // HTTRANSPARENT passes the mouse to the window beneath, so a label does not block clicks
        // meant for what it lies on.
        if (!(StyleOf(window) & SS_NOTIFY))
            return HTTRANSPARENT;
        break;
    case WM_LBUTTONDOWN:
        if (StyleOf(window) & SS_NOTIFY)
            NotifyParent(window, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(window) & SS_NOTIFY)
            NotifyParent(window, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (StyleOf(window) & SS_NOTIFY)
            NotifyParent(window, wParam ? STN_ENABLE : STN_DISABLE);
        // Needed because PaintStatic greys the text, or tells an owner-drawing parent
        // ODS_DISABLED, according to the enabled state.
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        if (state)
            return PaintControl(window, wParam, [&](HDC hdc, RECT client) { PaintStatic(window, *state, hdc, client); });
        break;
    case WM_SETTEXT: {
        // The default procedure stores the text, and WindowText reads it back at the next paint,
        // so nothing is copied into the state.
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return r;
    }
    case WM_SETFONT:
        // The handle is kept, not duplicated, so the caller's font has to live as long as the
        // control draws with it.
        if (state)
            state->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(DWORD(lParam)))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return state ? LRESULT(state->font) : 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
        if (!state)
            return 0;
        // STM_SETICON brings the handle in wParam, STM_SETIMAGE in lParam. The picture is later
        // drawn as the window's style says, whatever image type the message named. The old handle
        // goes back to the caller and is not deleted here.
        HANDLE old = state->image;
        state->image = message == STM_SETICON ? HANDLE(wParam) : HANDLE(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return LRESULT(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return state ? LRESULT(state->image) : 0;
    case WM_UPDATEUISTATE:
        if (state) {
            // The flags reach the drawing through TextFormat, so showing or hiding the underlines
            // needs a repaint.
            state->uiState = ApplyUiState(state->uiState, wParam);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_QUERYUISTATE:
        return state ? state->uiState : 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void RegisterStaticClass() { RegisterControlClass(WC_STATICW, StaticProc, CS_DBLCLKS); }

} // namespace platform::controls
