// Window device contexts: their visible regions, the screen DC, and the locked window.

#include "platform/user/PaintInternal.h"

#include "platform/base/LastError.h"

#include <algorithm>
#include <utility>

using namespace user_detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// True when `w` or one of its ancestors is the locked window. The walk stops short of the desktop,
// so locking the desktop does not count here; that lock freezes the screen instead.
bool UnderLock(const WindowRecord& w)
{
    const HWND locked = TheScreen().locked;
    if (!locked)
        return false;
    for (auto a = FindWindowRecord(w.handle); a && !a->isDesktop; a = FindWindowRecord(a->parent))
        if (a->handle == locked)
            return true;
    return false;
}

// Subtracts the shapes of `parent`'s visible children above `stop` (all of them when null).
// Clipping a parent to its children leaves WS_EX_TRANSPARENT children out, so it paints under them
// (group boxes over a parent with WS_CLIPCHILDREN).
void SubtractChildren(Region& region, const WindowRecord& parent, HWND stop, bool keepTransparent = false)
{
    // Children are listed from the top down, so stopping at `stop` leaves just the siblings above
    // it. A null `stop` matches none and the whole list is taken.
    for (HWND h : parent.children) {
        if (h == stop)
            return;
        auto c = FindWindowRecord(h);
        if (c && (c->style & WS_VISIBLE) && !(keepTransparent && (c->exStyle & WS_EX_TRANSPARENT)))
            Subtract(region, ShapeOnScreen(*c));
    }
}

} // namespace

std::unordered_map<HDC, DcRecord>& user_detail::LiveDCs()
{
    // The map is allocated once and not freed, so it is still there for DCs released while static
    // objects are being destroyed.
    static auto* map = new std::unordered_map<HDC, DcRecord>;
    return *map;
}

void user_detail::DisableDC(HDC hdc)
{
    // The record stays in LiveDCs, so ReleaseDC still finds the handle, and SurfaceChanged can
    // call this while it walks the map.
    DetachWindowSurfaceDC(hdc);
}

// The result is in screen coordinates. It starts as the window or client rectangle and each step
// only cuts from it; the region is empty when the window is not showing or is under the update
// lock, unless DCX_LOCKWINDOWUPDATE is given.
Region user_detail::VisibleRegion(const WindowRecord& w, DWORD flags)
{
    if (!Showing(w) || (!(flags & DCX_LOCKWINDOWUPDATE) && UnderLock(w)))
        return Region();
    auto parent = FindWindowRecord(w.parent);
    const bool window = (flags & DCX_WINDOW) != 0;
    Region region(window ? WindowOnScreen(w) : ClientOnScreen(w));
    if ((flags & DCX_PARENTCLIP) && parent && !parent->isDesktop)
        Intersect(region, Region(ClientOnScreen(*parent)));
    if (w.windowRegion)
        Intersect(region, ShapeOnScreen(w));
    if ((flags & DCX_CLIPCHILDREN) || (w.style & WS_CLIPCHILDREN))
        SubtractChildren(region, w, nullptr, true);
    const bool child = parent && !parent->isDesktop;
    // Unlike the children above, WS_EX_TRANSPARENT siblings are cut out here too.
    if (child && ((flags & DCX_CLIPSIBLINGS) || (w.style & WS_CLIPSIBLINGS)))
        SubtractChildren(region, *parent, w.handle);
    // Ancestors cut it to their client areas, shapes and (with WS_CLIPSIBLINGS) higher siblings.
    std::shared_ptr<WindowRecord> a = parent;
    // Top-level windows do not cut one another, since each is drawn into its own surface; the
    // sibling step is therefore skipped once the next parent is the desktop.
    while (a && !a->isDesktop) {
        Intersect(region, Region(ClientOnScreen(*a)));
        if (a->windowRegion)
            Intersect(region, ShapeOnScreen(*a));
        auto up = FindWindowRecord(a->parent);
        if (up && !up->isDesktop && (a->style & WS_CLIPSIBLINGS))
            SubtractChildren(region, *up, a->handle);
        a = up;
    }
    return region;
}

// The DC draws straight into the surface of the top-level window that holds `w`, and there is no
// DC without such a surface. `extra` is in screen coordinates.
HDC user_detail::MakeDC(const WindowPtr& w, DWORD flags, const Region* extra, DWORD extraMode)
{
    auto top = TopLevelOf(w);
    if (!top || !top->surface)
        return nullptr;
    Surface& surface = *top->surface;
    const RECT topRect = WindowOnScreen(*top);
    const RECT dcRect = (flags & DCX_WINDOW) ? WindowOnScreen(*w) : ClientOnScreen(*w);
    // Where the DC's corner lies in the surface, in pixels: a client area at (108, 80) in a
    // top-level window at (100, 50) gives (8, 30). Either can be negative for a child that starts
    // left of or above that window.
    const LONG ox = dcRect.left - topRect.left;
    const LONG oy = dcRect.top - topRect.top;
    GdiPixelBuffer view;
    // With a surface 200 pixels wide, (8, 30) is 30 * 800 + 8 * 4 = 24032 bytes in. The sum is
    // done on integers because a negative offset points before the array, where pointer arithmetic
    // is not defined.
    view.bits = reinterpret_cast<BYTE*>(reinterpret_cast<std::uintptr_t>(surface.pixels.data())
        + std::uintptr_t(std::intptr_t(oy) * surface.width * 4 + std::intptr_t(ox) * 4));
    // The view ends where the surface's pixels end (a huge window's surface holds only its
    // top-left part, D68); what lies beyond is clipped as unbacked. A child left of or above
    // the top-level window's corner (a list's header scrolled sideways) still reaches that end,
    // so its view is longer than a surface row by what lies before the corner.
    view.width = std::clamp(Width(dcRect), LONG(0), std::max(LONG(0), surface.width - ox));
    view.height = std::clamp(Height(dcRect), LONG(0), std::max(LONG(0), surface.height - oy));
    view.pitch = surface.width * 4;
    view.format = GdiPixelFormat::Bgra32;
    // The surface's own rectangle seen from the DC's corner: with an offset of 8 and a width of
    // 200 it spans -8 to 192.
    const RECT backed { -ox, -oy, surface.width - ox, surface.height - oy };
    Region visible = VisibleRegion(*w, flags);
    Intersect(visible, Region(topRect));
    if (extra) {
        if (extraMode == DCX_INTERSECTRGN)
            Intersect(visible, *extra);
        else
            Subtract(visible, *extra);
    }
    // The move to DC coordinates comes last, after the regions given in screen coordinates have
    // been applied.
    visible.Offset(-dcRect.left, -dcRect.top);
    HDC hdc = CreateWindowSurfaceDC(view, backed, visible);
    if (!hdc)
        return nullptr;
    if (w->exStyle & WS_EX_LAYOUTRTL)
        SetLayout(hdc, LAYOUT_RTL);
    // The origin is kept for SurfaceChanged, which computes the pixel address anew, and the
    // top-level window for ReleaseDC, which damages its part of the screen.
    LiveDCs()[hdc] = DcRecord { w->handle, top->handle, POINT { ox, oy } };
    return hdc;
}

HDC user_detail::ScreenDC()
{
    // Composing first makes the pixels current for a caller that reads the screen.
    Compose();
    ScreenState& s = TheScreen();
    GdiPixelBuffer view;
    // Device (0, 0) is the primary monitor's corner even when the virtual screen reaches left
    // or above it.
    view.bits = reinterpret_cast<BYTE*>(reinterpret_cast<std::uintptr_t>(s.pixels.data())
        - std::uintptr_t(std::intptr_t(s.bounds.top) * Width(s.bounds) * 4 + std::intptr_t(s.bounds.left) * 4));
    // The size counts from the primary monitor's corner while the pitch spans the whole virtual
    // screen: bounds from -1920 to 1920 give a width of 1920 and a pitch of 15360 bytes.
    view.width = s.bounds.right;
    view.height = s.bounds.bottom;
    view.pitch = Width(s.bounds) * 4;
    view.format = GdiPixelFormat::Bgra32;
    HDC hdc = CreateWindowSurfaceDC(view, s.bounds, Region(s.bounds));
    // With no top-level window recorded, SurfaceChanged passes this DC over and ReleaseDC damages
    // nothing for it.
    if (hdc)
        LiveDCs()[hdc] = DcRecord { DesktopRecord()->handle, nullptr, POINT { 0, 0 } };
    return hdc;
}

// ---- Shared with the tree ----------------------------------------------------------------------

void user_detail::SurfaceChanged(WindowRecord& top)
{
    // Live DCs hold addresses into the pixels, which are stale once the surface is replaced, so
    // each DC of this top-level window is pointed at the new ones.
    for (auto& [hdc, record] : LiveDCs()) {
        if (record.topLevel != top.handle)
            continue;
        // A window that lost its surface or is no longer directly under the desktop has nothing to
        // draw into, so its DCs are detached.
        if (!top.surface || !(top.parent && FindWindowRecord(top.parent) && FindWindowRecord(top.parent)->isDesktop)) {
            DisableDC(hdc);
            continue;
        }
        Surface& surface = *top.surface;
        const POINT o = record.origin;
        // The address and the backed rectangle are worked out as in MakeDC, and the two must stay
        // in step.
        RetargetWindowSurfaceDC(hdc,
            reinterpret_cast<BYTE*>(reinterpret_cast<std::uintptr_t>(surface.pixels.data())
                + std::uintptr_t(std::intptr_t(o.y) * surface.width * 4 + std::intptr_t(o.x) * 4)),
            surface.width * 4, RECT { -o.x, -o.y, surface.width - o.x, surface.height - o.y });
    }
}

HDC GetDCEx(HWND window, HRGN clip, DWORD flags)
{
    Lock lock(TreeMutex());
    auto w = window ? TreeWindow(window) : DesktopRecord();
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The desktop answers with the screen DC, whatever the clip region and flags.
    if (w->isDesktop)
        return ScreenDC();
    Region extra;
    const Region* extraPtr = nullptr;
    DWORD mode = 0;
    // The region counts only with one of the two flags, and intersecting wins when both are set.
    // If it cannot be read, the DC is made without it.
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        if (ReadRegion(clip, extra)) {
            extraPtr = &extra;
            mode = (flags & DCX_INTERSECTRGN) ? DCX_INTERSECTRGN : DCX_EXCLUDERGN;
        }
    }
    return MakeDC(w, flags, extraPtr, mode);
}

HDC GetDC(HWND window) { return GetDCEx(window, nullptr, DCX_CACHE); }
HDC GetWindowDC(HWND window) { return GetDCEx(window, nullptr, DCX_CACHE | DCX_WINDOW); }

int ReleaseDC(HWND, HDC hdc)
{
    {
        Lock lock(TreeMutex());
        auto it = LiveDCs().find(hdc);
        // A handle that is not live, such as one released before, is left alone and answers 0.
        if (it == LiveDCs().end())
            return 0;
        // What was drawn through the DC is not tracked here, so the whole top-level window is
        // damaged. It is looked up again because it may have gone since the DC was made.
        if (it->second.topLevel)
            if (auto top = TreeWindow(it->second.topLevel); top && Showing(*top))
                DamageScreen(WindowOnScreen(*top));
        // The record goes before the DC is deleted, so a later DC given the same handle value
        // cannot lose its own.
        LiveDCs().erase(it);
    }
    DeleteDC(hdc);
    return 1;
}

HWND WindowFromDC(HDC hdc)
{
    Lock lock(TreeMutex());
    auto it = LiveDCs().find(hdc);
    return it == LiveDCs().end() ? nullptr : it->second.window;
}

BOOL LockWindowUpdate(HWND window)
{
    HWND unlocked = nullptr;
    {
        Lock lock(TreeMutex());
        ScreenState& s = TheScreen();
        if (window) {
            // One window can be locked at a time; another lock fails until a null window ends the
            // first.
            if (s.locked || !TreeWindow(window))
                return FALSE;
            s.locked = window;
            if (window == DesktopRecord()->handle) {
                // The screen is composed once more before it freezes, so it holds the latest
                // picture while windows go on drawing into their surfaces.
                Compose();
                s.frozen = true;
            }
            return TRUE;
        }
        if (!s.locked)
            return FALSE;
        unlocked = std::exchange(s.locked, nullptr);
        // The surfaces were kept up to date during a desktop lock, so showing them again is enough
        // and no window has to repaint.
        if (s.frozen) {
            s.frozen = false;
            DamageScreen(s.bounds);
            return TRUE;
        }
    }
    // Drawing under the locked window was clipped away entirely, so it and its children must
    // repaint. This comes after `locked` is cleared, or their regions would still be empty.
    RedrawWindow(unlocked, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
}
