// The default window procedure.

#include "platform/user/PaintInternal.h"

#include "platform/user/DefaultProcedure.h"
#include "platform/user/InputInternals.h"
#include "platform/user/Menu.h"
#include "platform/user/NonClient.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace user_detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// WM_PRINT: the parts the flags ask for, drawn into `hdc` with the window's corner at its origin.
void Print(HWND window, HDC hdc, DWORD flags)
{
    // These are copied out under the tree lock and used after it is released, because the messages
    // sent below run window procedures that may change the tree.
    RECT client;
    RECT whole;
    std::vector<std::pair<HWND, POINT>> children;
    {
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        if (!w || ((flags & PRF_CHECKVISIBLE) && !Showing(*w)))
            return;
        client = ClientInWindow(*w);
        whole = WindowOnScreen(*w);
        // The child list runs from the highest child down, so it is walked backwards: lower
        // children are printed first and higher ones cover them.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            auto c = TreeWindow(*it);
            if (!c || !(c->style & WS_VISIBLE))
                continue;
            // A child's place is kept relative to the window's corner: a child at screen x 130 in
            // a window at 100 prints at 30.
            const RECT cs = WindowOnScreen(*c);
            children.emplace_back(c->handle, POINT { cs.left - whole.left, cs.top - whole.top });
        }
    }
    if (flags & PRF_NONCLIENT)
        DrawFrame(window, hdc);
    if (flags & (PRF_ERASEBKGND | PRF_CLIENT)) {
        // The shifted origin and the clip must be undone afterwards, since the children below are
        // placed from the window's corner, not the client area's.
        const int saved = SaveDC(hdc);
        // The origin moves before the clip is set, so that (0, 0) in the clip rectangle is the
        // client area's corner.
        OffsetViewportOrgEx(hdc, client.left, client.top, nullptr);
        IntersectClipRect(hdc, 0, 0, Width(client), Height(client));
        if (flags & PRF_ERASEBKGND)
            SendMessage(window, WM_ERASEBKGND, WPARAM(hdc), 0);
        if (flags & PRF_CLIENT)
            SendMessage(window, WM_PRINTCLIENT, WPARAM(hdc), LPARAM(flags));
        RestoreDC(hdc, saved);
    }
    if (flags & PRF_CHILDREN) {
        for (auto& [child, at] : children) {
            const int saved = SaveDC(hdc);
            // Here the clip comes before the shift: `client` is measured from this window's corner
            // and would land in the wrong place once the origin is the child's.
            IntersectClipRect(hdc, client.left, client.top, client.right, client.bottom);
            OffsetViewportOrgEx(hdc, at.x, at.y, nullptr);
            // PRF_CHECKVISIBLE makes a child hidden since the list was taken print nothing. The
            // other flags go along unchanged, so a child that ends up in Print goes on to its own
            // children.
            SendMessage(child, WM_PRINT, WPARAM(hdc), LPARAM(flags | PRF_CHECKVISIBLE));
            RestoreDC(hdc, saved);
        }
    }
}

} // namespace

// Cases that send messages or draw directly first copy what they need from the record under the
// tree lock, then let go of it. The window is looked up by handle each time, and a handle that is
// no longer in the tree gives a plain answer instead of an error.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        Lock lock(TreeMutex());
        // The name can be a resource id packed into the pointer, which must not be read as a
        // string. The answer is TRUE in either case, because FALSE would make the creation fail.
        if (auto w = TreeWindow(window); w && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        if (!lParam)
            return 0;
        // Both forms start with the proposed window rectangle, which is turned into the client
        // rectangle in place.
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        if (!w)
            return 0;
        const RECT in = FrameInsets(w->style, w->exStyle, w->menu && !(w->style & WS_CHILD));
        r->left += in.left;
        r->top += in.top;
        // The far edges are held at the near ones already moved in, so a window smaller than its
        // frame gets an empty client area, not an inverted one: 0..10 with insets of 8 becomes
        // 8..8.
        r->right = std::max(r->left, r->right - in.right);
        r->bottom = std::max(r->top, r->bottom - in.bottom);
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!pos || (pos->flags & SWP_NOSIZE))
            return 0;
        DWORD style;
        {
            Lock lock(TreeMutex());
            auto w = TreeWindow(window);
            if (!w)
                return 0;
            style = w->style;
        }
        // Size limits apply to sizable windows and to overlapped ones (neither popup nor child).
        // Other popups and children keep the size they were asked to have.
        if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
            const MINMAXINFO info = AskMinMaxInfo(window);
            if (!(style & WS_MINIMIZE)) {
                // The upper bound is raised to the minimum when it is lower, since std::clamp
                // needs ordered bounds. The minimum then wins: with a minimum of 120 and a maximum
                // of 100, a width of 110 becomes 120.
                pos->cx = std::clamp(pos->cx, int(info.ptMinTrackSize.x), std::max(int(info.ptMinTrackSize.x), int(info.ptMaxTrackSize.x)));
                pos->cy = std::clamp(pos->cy, int(info.ptMinTrackSize.y), std::max(int(info.ptMinTrackSize.y), int(info.ptMaxTrackSize.y)));
            }
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!pos)
            return 0;
        RECT client;
        DWORD style;
        {
            Lock lock(TreeMutex());
            auto w = TreeWindow(window);
            if (!w)
                return 0;
            client = w->client;
            style = w->style;
        }
        // WM_MOVE and WM_SIZE come from here, so a procedure that keeps WM_WINDOWPOSCHANGED to
        // itself does not get them from this function. The WORD casts keep the low 16 bits, so -5
        // travels as 0xFFFB and reads back as -5 through a short.
        if (!(pos->flags & SWP_NOCLIENTMOVE))
            SendMessage(window, WM_MOVE, 0, LPARAM(MAKELONG(WORD(client.left), WORD(client.top))));
        if (!(pos->flags & SWP_NOCLIENTSIZE))
            SendMessage(window, WM_SIZE,
                (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                LPARAM(MAKELONG(WORD(Width(client)), WORD(Height(client)))));
        return 0;
    }
    case WM_SETTEXT: {
        bool caption;
        {
            Lock lock(TreeMutex());
            auto w = TreeWindow(window);
            if (!w)
                return 0;
            w->text = lParam ? std::u16string(reinterpret_cast<const WCHAR*>(lParam)) : std::u16string();
            // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
            // window with just a border has no caption to repaint.
            caption = (w->style & WS_CAPTION) == WS_CAPTION;
        }
        if (caption)
            RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        return TRUE;
    }
    case WM_GETTEXT: {
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        auto* buffer = reinterpret_cast<WCHAR*>(lParam);
        // A count of zero must stop here, or the subtraction below would wrap round to a huge
        // length.
        if (!w || !buffer || wParam == 0)
            return 0;
        // One place is kept for the terminator: "Hello" into a buffer of 4 gives "Hel" and the
        // answer 3.
        const size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        std::copy_n(w->text.data(), n, buffer);
        buffer[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        RECT client { 0, 0, 0, 0 };
        {
            Lock lock(TreeMutex());
            auto w = TreeWindow(window);
            if (!w || !w->windowClass)
                return 0;
            brush = w->windowClass->info.hbrBackground;
            client = { 0, 0, Width(w->client), Height(w->client) };
        }
        // Answering 0 tells the sender that the background is still not erased.
        if (!brush || !wParam)
            return 0;
        // The class brush may also be a system color index plus one, as the dialog class registers
        // it; FillRect takes both.
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty pair validates the update region; without it WM_PAINT would be generated again
        // and again.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_NCPAINT:
        DrawFrame(window);
        return 0;
    case WM_PRINT:
        Print(window, reinterpret_cast<HDC>(wParam), DWORD(lParam));
        return 0;
    case WM_NCHITTEST:
        // The halves go through short to keep their sign, as points left of or above the primary
        // monitor are negative: 0xFFF6 is -10.
        return NonClientHitTest(window, POINT { short(LOWORD(DWORD(lParam))), short(HIWORD(DWORD(lParam))) });
    case WM_SETREDRAW: {
        Lock lock(TreeMutex());
        if (auto w = TreeWindow(window)) {
            // True only when the style bit goes from clear to set, so a repeated request to turn
            // drawing on invalidates nothing.
            const bool back = wParam && !(w->style & WS_VISIBLE);
            if (wParam)
                w->style |= WS_VISIBLE;
            else
                w->style &= ~WS_VISIBLE;
            // The frame may have changed meanwhile (a scroll bar shown as items came): it shows
            // again; the client area is the caller's to invalidate.
            if (back) {
                Region frame(WholeWindow(*w));
                Subtract(frame, Region(ClientInWindow(*w)));
                if (!frame.Empty())
                    InvalidateWindow(w, frame, RDW_INVALIDATE | RDW_FRAME);
            }
        }
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_NCACTIVATE: {
        bool frame = false;
        {
            Lock lock(TreeMutex());
            auto w = TreeWindow(window);
            if (!w)
                return TRUE;
            // The state is recorded even when the frame is not painted now, either because the
            // window is not showing or because the caller asked for no repaint.
            w->frameActive = wParam != 0;
            frame = Showing(*w) && (w->style & (WS_CAPTION | WS_THICKFRAME | WS_DLGFRAME | WS_BORDER));
        }
        // lParam -1: the state changes without repainting the frame.
        if (frame && lParam != -1)
            DrawFrame(window);
        return TRUE;
    }
    case WM_SETICON:
    case WM_GETICON: {
        Lock lock(TreeMutex());
        auto w = TreeWindow(window);
        if (!w)
            return 0;
        // Any value other than ICON_BIG means the small icon, for reading and for setting.
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        if (message == WM_GETICON)
            return LRESULT(slot);
        // The old icon is handed back, not destroyed, so its release stays with the caller.
        HICON old = std::exchange(slot, reinterpret_cast<HICON>(lParam));
        if (Showing(*w))
            InvalidateWindow(w, Region(WholeWindow(*w)), RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
        return LRESULT(old);
    }
    case WM_SYSCOMMAND:
        return SystemCommand(window, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        return NonClientButtonDown(window, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
        return NonClientDoubleClick(window, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return MenuKeys(window, message, wParam, lParam);
    case WM_SETCURSOR:
        return SetCursorFor(window, wParam, lParam);
    case WM_MOUSEACTIVATE:
        return MouseActivate(window, wParam, lParam);
    case WM_RBUTTONUP: {
        POINT at { short(LOWORD(DWORD(lParam))), short(HIWORD(DWORD(lParam))) };
        // WM_RBUTTONUP carries a client point and WM_CONTEXTMENU a screen point. The non-client
        // message below already has a screen point and passes it on as it is.
        ClientToScreen(window, &at);
        SendMessage(window, WM_CONTEXTMENU, WPARAM(window), LPARAM(MAKELONG(WORD(at.x), WORD(at.y))));
        return 0;
    }
    case WM_NCRBUTTONUP:
        SendMessage(window, WM_CONTEXTMENU, WPARAM(window), lParam);
        return 0;
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
    case WM_QUERYUISTATE:
        return DefKeyboardCueMessage(window, message, wParam, lParam);
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        return PassToParent(window, message, wParam, lParam);
    default:
        return 0;
    }
}
