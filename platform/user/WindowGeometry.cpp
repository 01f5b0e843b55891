// Window and client rectangles, coordinate mapping, frame insets and SetWindowPos.

#include "platform/user/Window.h"

#include "platform/base/LastError.h"
#include "platform/user/InputInternals.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowRecord.h"
#include "platform/gdi/SystemModel.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace user_detail;
using platform::gdi::Region;

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

// Fills in the defaults first, then lets the window change them through WM_GETMINMAXINFO. Fields
// that the handler leaves alone keep their defaults, and what it writes is returned unchecked.
MINMAXINFO user_detail::AskMinMaxInfo(HWND window)
{
    MINMAXINFO info {};
    const RECT work = WorkArea();
    info.ptMaxSize = { Width(work), Height(work) };
    info.ptMaxPosition = { work.left, work.top };
    info.ptMinTrackSize = { GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK) };
    info.ptMaxTrackSize = { GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12 };
    SendMessage(window, WM_GETMINMAXINFO, 0, LPARAM(&info));
    return info;
}

int user_detail::CaptionHeight(DWORD exStyle)
{
    return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// Returns the thickness of the frame on each side, not a rectangle with a position. With a frame
// metric of 4, a caption of 20 and a menu of 19, a sizable captioned window with a menu gets left
// 4, top 43, right 4, bottom 4.
RECT user_detail::FrameInsets(DWORD style, DWORD exStyle, bool menu)
{
    RECT in { 0, 0, 0, 0 };
    auto add = [&](LONG n) {
        in.left += n;
        in.top += n;
        in.right += n;
        in.bottom += n;
    };
    // Only one kind of border applies, and the order matters: WS_CAPTION contains the bits of both
    // WS_DLGFRAME and WS_BORDER, so a sizable captioned window would match all three tests.
    if (style & WS_THICKFRAME)
        add(GetSystemMetrics(SM_CXFRAME));
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        add(GetSystemMetrics(SM_CXFIXEDFRAME));
    else if (style & WS_BORDER)
        add(GetSystemMetrics(SM_CXBORDER));
    // Compared with the whole mask because WS_CAPTION is two bits; a plain `&` would give a
    // caption to a window that has only a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        in.top += CaptionHeight(exStyle);
    if (menu)
        in.top += GetSystemMetrics(SM_CYMENU);
    // The edge styles come on top of the border chosen above, and both may apply at once.
    if (exStyle & WS_EX_CLIENTEDGE)
        add(GetSystemMetrics(SM_CXEDGE));
    if (exStyle & WS_EX_STATICEDGE)
        add(GetSystemMetrics(SM_CXBORDER));
    if (style & WS_VSCROLL)
        ((exStyle & WS_EX_LEFTSCROLLBAR) ? in.left : in.right) += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        in.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return in;
}

// Fits the pixel buffer to the size of `w.window`, so that must already hold the new rectangle.
// The part common to both sizes keeps its pixels at the top-left, and new pixels start at zero. A
// window without a surface is left alone.
void user_detail::ResizeSurface(WindowRecord& w)
{
    if (!w.surface)
        return;
    Surface& s = *w.surface;
    // A window far larger than the screen (a damaged stored size, a huge dialog template) keeps
    // pixels for its top-left part only, twice the virtual screen each way: drawing beyond it is
    // clipped, as off the screen.
    const RECT screen = DesktopRecord()->window;
    // With a virtual screen 1920 wide the limit is 3840, so a window 10000 wide gets 3840 columns.
    // The 1024 keeps the limit usable when the desktop rectangle is small or empty.
    const LONG width = std::clamp(Width(w.window), LONG(0), std::max(LONG(1024), 2 * Width(screen)));
    const LONG height = std::clamp(Height(w.window), LONG(0), std::max(LONG(1024), 2 * Height(screen)));
    if (width == s.width && height == s.height)
        return;
    std::vector<DWORD> pixels(size_t(width) * size_t(height), 0);
    // Copied row by row because the row length changes with the width: row y starts at y * s.width
    // in the old buffer and at y * width in the new one.
    for (LONG y = 0; y < std::min(height, s.height); ++y)
        std::copy_n(s.pixels.data() + size_t(y) * size_t(s.width), std::min(width, s.width), pixels.data() + size_t(y) * size_t(width));
    s.pixels.swap(pixels);
    s.width = width;
    s.height = height;
    // Called only once pixels, width and height agree again.
    SurfaceChanged(w);
}

// ---- Geometry --------------------------------------------------------------------------------

BOOL GetWindowRect(HWND window, RECT* rect)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = WindowOnScreen(*w);
    return TRUE;
}

// The result starts at (0, 0) and carries only the size. A client rectangle that the frame has
// squeezed below zero is reported as empty.
BOOL GetClientRect(HWND window, RECT* rect)
{
    Lock lock(TreeMutex());
    auto w = TreeWindow(window);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = { 0, 0, std::max(LONG(0), Width(w->client)), std::max(LONG(0), Height(w->client)) };
    return TRUE;
}

// Maps each point to the screen and from there into the target, with null standing for the
// desktop. From a client area at (100, 50) to one at (30, 20), the point (5, 5) becomes (105, 55)
// and then (75, 35). The result packs the shift, here 70 in the low word and 30 in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    Lock lock(TreeMutex());
    auto f = from ? TreeWindow(from) : DesktopRecord();
    auto t = to ? TreeWindow(to) : DesktopRecord();
    if (!f || !t) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const RECT fc = ClientOnScreen(*f);
    const RECT tc = ClientOnScreen(*t);
    const bool fromRtl = !f->isDesktop && (f->exStyle & WS_EX_LAYOUTRTL);
    const bool toRtl = !t->isDesktop && (t->exStyle & WS_EX_LAYOUTRTL);
    for (UINT i = 0; i < count; ++i) {
        // A mirrored window measures x leftwards from its right edge, so its x is subtracted from
        // that edge both on the way out and on the way in.
        const LONG sx = fromRtl ? fc.right - points[i].x : fc.left + points[i].x;
        const LONG sy = fc.top + points[i].y;
        points[i].x = toRtl ? tc.right - sx : sx - tc.left;
        points[i].y = sy - tc.top;
    }
    // Two points are taken as the corners of a rectangle. Mirroring on just one side turns left
    // and right round, and the swap restores left <= right.
    if (count == 2 && (fromRtl != toRtl) && points[0].x > points[1].x)
        std::swap(points[0].x, points[1].x);
    // With a mirrored side no single shift fits every x, so the horizontal part is reported as 0.
    const LONG dx = (fromRtl || toRtl) ? 0 : fc.left - tc.left;
    return int(MAKELONG(WORD(dx), WORD(fc.top - tc.top)));
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    // Checked here because the result of MapWindowPoints cannot tell failure from a shift of zero:
    // both are 0.
    if (!TreeWindow(window) || !point)
        return FALSE;
    MapWindowPoints(window, nullptr, point, 1);
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    if (!TreeWindow(window) || !point)
        return FALSE;
    MapWindowPoints(nullptr, window, point, 1);
    return TRUE;
}

// Grows a wanted client rectangle to the window rectangle around it, from the styles alone and
// without a window. It uses the same FrameInsets, so its sums follow any change made there.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    // A window that is neither popup nor child gets a caption even if its style does not ask for
    // one.
    if (!(style & (WS_POPUP | WS_CHILD)))
        style |= WS_CAPTION;
    // Scroll bars are left out: a caller that wants them must add their size itself.
    const RECT in = FrameInsets(style & ~DWORD(WS_VSCROLL | WS_HSCROLL), exStyle, menu != FALSE);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(window, nullptr, x, y, width, height,
        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Takes a snapshot under the lock, lets the window edit the request, works out both rectangles,
// commits them under the lock, then handles activation and reports the result. The messages go out
// between the locked sections. A handler may destroy the window, so IsWindow is asked again before
// the work goes on.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    auto w = OwnedLive(window, false);
    if (!w)
        return FALSE;
    WINDOWPOS pos { window, insertAfter, x, y, std::max(0, width), std::max(0, height), flags };
    bool wasVisible;
    bool topLevel;
    DWORD style;
    RECT oldWindow;
    RECT oldClient;
    {
        Lock lock(TreeMutex());
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = !(w->style & WS_CHILD);
        style = w->style;
        oldWindow = w->window;
        oldClient = w->client;
    }
    // Showing a visible window or hiding a hidden one is no change, so the flag is dropped before
    // the handler and the steps below see it.
    if (wasVisible)
        pos.flags &= ~SWP_SHOWWINDOW;
    else
        pos.flags &= ~SWP_HIDEWINDOW;
    // A window cannot be placed behind itself, so such a request leaves the order alone.
    if (insertAfter == window)
        pos.flags |= SWP_NOZORDER;
    // The handler may rewrite any field of `pos`. From here on `pos` counts and not the arguments,
    // which is also why the sizes are limited to zero again below.
    if (!(pos.flags & SWP_NOSENDCHANGING))
        SendMessage(window, WM_WINDOWPOSCHANGING, 0, LPARAM(&pos));
    if (!IsWindow(window))
        return FALSE;
    // Starts from the old rectangle, so whatever the flags exclude stays as it was. The move comes
    // first because the size is then laid off from the new corner.
    RECT newWindow = oldWindow;
    if (!(pos.flags & SWP_NOMOVE))
        newWindow = Offset(newWindow, pos.x - oldWindow.left, pos.y - oldWindow.top);
    if (!(pos.flags & SWP_NOSIZE)) {
        newWindow.right = newWindow.left + std::max(0, pos.cx);
        newWindow.bottom = newWindow.top + std::max(0, pos.cy);
    }
    // A captioned top-level window appears inside the work area of its monitor: one laid out
    // for a larger screen or grown by its bars after it was centred would show its lower edge
    // (status bar, buttons) beyond the screen. A sizable one larger than the work area is made
    // smaller; a fixed one keeps its size with its caption on the screen.
    if ((pos.flags & SWP_SHOWWINDOW) && topLevel && (style & WS_CAPTION) == WS_CAPTION
        && !(style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        MONITORINFO monitor { sizeof(MONITORINFO), {}, {}, 0 };
        if (GetMonitorInfoW(MonitorFromRect(&newWindow, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            const bool sizable = (style & WS_THICKFRAME) != 0;
            const LONG width = sizable ? std::min(Width(newWindow), Width(work)) : Width(newWindow);
            const LONG height = sizable ? std::min(Height(newWindow), Height(work)) : Height(newWindow);
            // In a work area 1920 by 1040 at (0, 0), an 800 by 600 window asked for at (1500, 700)
            // lands at (1120, 440). The outer max wins for a fixed window that is too wide: at a
            // width of 2000 the right-hand limit is -80, and left becomes 0.
            const LONG left = std::max(work.left, std::min(newWindow.left, work.right - width));
            const LONG top = std::max(work.top, std::min(newWindow.top, work.bottom - height));
            newWindow = { left, top, left + width, top + height };
            // Moved or made smaller here, it hears so as of any move and size (its layout follows).
            if (left != oldWindow.left || top != oldWindow.top)
                pos.flags &= ~SWP_NOMOVE;
            if (width != Width(oldWindow) || height != Height(oldWindow))
                pos.flags &= ~SWP_NOSIZE;
        }
    }
    // Judged by the rectangles and not by the flags, so a request for the present place and size
    // counts as neither moved nor sized.
    const bool sized = Width(newWindow) != Width(oldWindow) || Height(newWindow) != Height(oldWindow);
    const bool moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
    // In a plain move the client area travels along with the window. It is asked for anew only
    // when the size or the frame changes.
    RECT newClient = Offset(oldClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
    if (sized || (pos.flags & SWP_FRAMECHANGED)) {
        // On the way in the three rectangles are the new window, the old window and the old client
        // area; on return the first one holds the new client area.
        NCCALCSIZE_PARAMS params { { newWindow, oldWindow, oldClient }, &pos };
        SendMessage(window, WM_NCCALCSIZE, TRUE, LPARAM(&params));
        newClient = params.rgrc[0];
    }
    if (!IsWindow(window))
        return FALSE;
    const bool show = (pos.flags & SWP_SHOWWINDOW) != 0;
    const bool hide = (pos.flags & SWP_HIDEWINDOW) != 0;
    {
        Lock lock(TreeMutex());
        auto parent = FindWindowRecord(w->parent);
        const bool redraw = !(pos.flags & SWP_NOREDRAW);
        const bool zorder = !(pos.flags & SWP_NOZORDER) && parent;
        const bool changed = moved || sized || show || hide || zorder || (pos.flags & SWP_FRAMECHANGED);
        // Visibility and screen position are read before the record changes, as the repaint below
        // needs the place the window is leaving.
        const bool showingBefore = Showing(*w);
        const RECT oldScreen = WindowOnScreen(*w);
        w->window = newWindow;
        w->client = newClient;
        // `normal` keeps the rectangle of the window while it is neither minimized nor maximized,
        // so positions in those states must not overwrite it.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            w->normal = newWindow;
        if (zorder) {
            LinkAt(*w, pos.hwndInsertAfter);
            if (topLevel && !(pos.flags & SWP_NOOWNERZORDER))
                LiftOwned(*w);
        }
        // Must come after `w->window` is assigned, because ResizeSurface takes the new size from
        // there.
        if (sized)
            ResizeSurface(*w);
        // A top-level window appears over what the screen showed there, before it paints.
        if (show && topLevel && !w->layeredImage)
            FillSurfaceFromScreen(*w);
        if (show)
            w->style |= WS_VISIBLE;
        if (hide)
            w->style &= ~WS_VISIBLE;
        // Asked again after the style bit has changed, so the before and after values tell whether
        // the window has just appeared or gone.
        const bool showingAfter = Showing(*w);
        const RECT newScreen = WindowOnScreen(*w);
        // Both places are marked for a top-level window: the old one for what it uncovers, the new
        // one for what it covers.
        if (changed && topLevel) {
            if (showingBefore)
                DamageScreen(oldScreen);
            if (showingAfter)
                DamageScreen(newScreen);
        }
        if (changed && redraw && !topLevel && parent && (showingBefore || showingAfter)) {
            // The parent (and what else lay there) repaints where the child was and is.
            Region area;
            // Moves the screen rectangles into the parent's window coordinates: with the parent at
            // (200, 100), a child at (250, 130) marks an area starting at (50, 30).
            const RECT parentOnScreen = WindowOnScreen(*parent);
            if (showingBefore)
                area.Unite(Region(Offset(oldScreen, -parentOnScreen.left, -parentOnScreen.top)));
            if (showingAfter)
                area.Unite(Region(Offset(newScreen, -parentOnScreen.left, -parentOnScreen.top)));
            InvalidateWindow(parent, area, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        // A resized top-level window keeps its pixels at the top-left: only the frame and the
        // new part of the client repaint, unless the class asks for all of it or the window
        // is mirrored (its children move with its right edge).
        const UINT classStyle = w->windowClass ? w->windowClass->info.style : 0;
        const bool redrawAll = ((classStyle & CS_HREDRAW) && Width(newWindow) != Width(oldWindow))
            || ((classStyle & CS_VREDRAW) && Height(newWindow) != Height(oldWindow)) || (w->exStyle & WS_EX_LAYOUTRTL);
        if (showingAfter
            && ((show && !showingBefore) || (pos.flags & SWP_FRAMECHANGED) || (!topLevel && (moved || sized) && redraw)
                || (sized && redrawAll))) {
            InvalidateWhole(w);
        } else if (showingAfter && sized && topLevel) {
            // Both client areas are put relative to their own window's corner, so a move at the
            // same time does not count as growth. If the client's right edge goes from 296 to 396
            // at equal height, only the strip from 296 to 396 is invalidated.
            const RECT oldInside = Offset(oldClient, -oldWindow.left, -oldWindow.top);
            const RECT newInside = Offset(newClient, -newWindow.left, -newWindow.top);
            Region grown(newInside);
            grown.Subtract(Region(oldInside));
            InvalidateWindow(w, grown, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            // A client area that fills the whole window leaves no frame to repaint.
            if (Width(newInside) != Width(newWindow) || Height(newInside) != Height(newWindow))
                w->needFrame = true;
        }
    }
    // Tells the handler of WM_WINDOWPOSCHANGED whether the client area really changed. A call that
    // only shows, hides or reorders the window skips the comparison and reports both size and
    // place as unchanged.
    if (!(pos.flags & SWP_NOMOVE) || !(pos.flags & SWP_NOSIZE) || (pos.flags & SWP_FRAMECHANGED)) {
        if (Width(newClient) == Width(oldClient) && Height(newClient) == Height(oldClient))
            pos.flags |= SWP_NOCLIENTSIZE;
        if (newClient.left == oldClient.left && newClient.top == oldClient.top)
            pos.flags |= SWP_NOCLIENTMOVE;
    } else {
        pos.flags |= SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE;
    }
    // Showing a top-level window activates it unless asked not to; hiding the active window
    // passes the activation on unless asked not to (a modal dialog is hidden that way while its
    // owner is still disabled, and its owner is activated once enabled again). The focus stays
    // (ShowWindow moves it).
    if (w->owner == CurrentThreadQueue()) {
        if (show && topLevel && !(pos.flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE) && !(w->style & WS_DISABLED))
            SetActiveWindow(window);
        if (hide && topLevel && !(pos.flags & SWP_NOACTIVATE) && GetActiveWindow() == window)
            ActivateAnotherWindow(window);
        // Activation may run window procedures, and one of them may have destroyed the window.
        if (!IsWindow(window))
            return FALSE;
    }
    // The final rectangle replaces what was asked for: the work area limits may have changed it,
    // and with SWP_NOMOVE or SWP_NOSIZE the caller's numbers mean nothing.
    pos.x = newWindow.left;
    pos.y = newWindow.top;
    pos.cx = Width(newWindow);
    pos.cy = Height(newWindow);
    SendMessage(window, WM_WINDOWPOSCHANGED, 0, LPARAM(&pos));
    return TRUE;
}

namespace {
// The batch behind an HDWP, which is simply a pointer to it. It holds one entry for each window
// and is owned by the set below until EndDeferWindowPos takes it out.
struct DeferredPositions {
    std::vector<WINDOWPOS> positions;
};
// Batches that have begun and not ended. A handle is looked up here before it is dereferenced, so
// one that has already ended is refused without touching its memory. Used under TreeMutex.
std::set<DeferredPositions*>& LiveDeferred()
{
    static auto* set = new std::set<DeferredPositions*>;
    return *set;
}
}

HDWP BeginDeferWindowPos(int count)
{
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* d = new DeferredPositions;
    // The count only reserves room; more windows than announced may be added.
    d->positions.reserve(size_t(count));
    Lock lock(TreeMutex());
    LiveDeferred().insert(d);
    return reinterpret_cast<HDWP>(d);
}

// Only records the request; nothing moves and no message is sent until EndDeferWindowPos. The
// handle returned is the one passed in.
HDWP DeferWindowPos(HDWP positions, HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    auto* d = reinterpret_cast<DeferredPositions*>(positions);
    Lock lock(TreeMutex());
    if (!LiveDeferred().count(d) || !TreeWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A later entry for the same window merges into the earlier one.
    for (auto& p : d->positions) {
        if (p.hwnd != window)
            continue;
        // An entry takes over only the parts that the new request does not exclude, and lifts the
        // matching exclusion. A move with SWP_NOSIZE followed by a resize with SWP_NOMOVE ends up
        // as one entry that does both.
        if (!(flags & SWP_NOMOVE)) {
            p.x = x;
            p.y = y;
            p.flags &= ~SWP_NOMOVE;
        }
        if (!(flags & SWP_NOSIZE)) {
            p.cx = width;
            p.cy = height;
            p.flags &= ~SWP_NOSIZE;
        }
        if (!(flags & SWP_NOZORDER)) {
            p.hwndInsertAfter = insertAfter;
            p.flags &= ~SWP_NOZORDER;
        }
        // Only these flags add up. Others, such as SWP_NOACTIVATE, stay as the first request for
        // the window set them.
        p.flags |= flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED | SWP_NOREDRAW);
        return positions;
    }
    d->positions.push_back(WINDOWPOS { window, insertAfter, x, y, width, height, flags });
    return positions;
}

BOOL EndDeferWindowPos(HDWP positions)
{
    auto* d = reinterpret_cast<DeferredPositions*>(positions);
    {
        Lock lock(TreeMutex());
        // Taking the batch out of the set claims it: a second call with the same handle fails
        // here, and DeferWindowPos can no longer change the list while it is being applied.
        if (!LiveDeferred().erase(d)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    // Frees the batch on every way out from here.
    std::unique_ptr<DeferredPositions> owned(d);
    BOOL ok = TRUE;
    // Applied in the order in which the windows were first added, without the lock, since
    // SetWindowPos sends messages. A window destroyed in the meantime is skipped and is no
    // failure; a call that does fail makes the result FALSE but does not stop the rest.
    for (const WINDOWPOS& p : d->positions)
        if (IsWindow(p.hwnd) && !SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags))
            ok = FALSE;
    return ok;
}
