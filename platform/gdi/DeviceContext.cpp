// Device contexts: creation, state stack, coordinates, clipping and the simple setters.

#include "platform/base/LastError.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/DesktopSettings.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/SystemModel.h"

#include <algorithm>
#include <cstdlib>

using namespace gdi_detail;

namespace gdi_detail {
// MakeDC selects this bitmap into each new memory context, so one shared bitmap can sit in several
// contexts at once; DeleteDC has to allow for that.
HBITMAP StockBitmap();
}

// Builds the list of device rectangles that may be drawn on and caches it until InvalidateClip
// marks it stale. The result is the overlap of the surface, the backed area, the visible region
// and the selected clip. Callers get a reference to the cache, so it must not be held across a
// change to the clip.
const std::vector<RECT>& GdiDeviceContext::ClipRects()
{
    if (!clipDirty)
        return clipRects;
    // Cleared before the early returns below, so an empty result is cached as well and is not
    // worked out again on the next call.
    clipDirty = false;
    clipRects.clear();
    RECT bounds { 0, 0, buffer.width, buffer.height };
    if (hasBacked)
        bounds = IntersectRects(bounds, backed);
    if (IsEmptyRect(bounds))
        return clipRects;
    // With neither a clip nor a visible region the answer is one rectangle, and no region work is
    // needed.
    if (!state.hasClip && !hasVisible) {
        clipRects.push_back(bounds);
        return clipRects;
    }
    // Starts from the visible region if there is one. The clip then narrows it, or replaces the
    // plain bounds when there is no visible region. The clip itself is never changed here, because
    // the work is done on a copy.
    Region effective = hasVisible ? visible : Region(bounds);
    if (state.hasClip && hasVisible)
        pixman_region32_intersect(effective.get(), effective.get(), const_cast<pixman_region32_t*>(state.clip.get()));
    else if (state.hasClip)
        effective = state.clip;
    // The clip may reach past the surface, for example after OffsetClipRgn, so each rectangle is
    // cut to the bounds and dropped if nothing is left. This is what keeps the list within the
    // buffer.
    for (const RECT& r : effective.Rects()) {
        RECT piece = IntersectRects(r, bounds);
        if (!IsEmptyRect(piece))
            clipRects.push_back(piece);
    }
    return clipRects;
}

namespace {

// Accepts an empty buffer even with null bits, since it has no pixel to reach. Otherwise the
// distance between rows must hold a full row: 100 pixels need 100 bytes in Gray8 and 400 in the
// other format. A negative pitch passes, as only its size is compared.
bool ValidBuffer(const GdiPixelBuffer& buffer)
{
    if (buffer.width < 0 || buffer.height < 0)
        return false;
    if (buffer.width == 0 || buffer.height == 0)
        return true;
    // Worked out in 64 bits, because four times a large width would overflow an int.
    const long long rowBytes = static_cast<long long>(buffer.width)
        * (buffer.format == GdiPixelFormat::Gray8 ? 1 : 4);
    return buffer.bits != nullptr && std::llabs(static_cast<long long>(buffer.pitch)) >= rowBytes;
}

// Common end of the creation functions, which check the buffer first. The caller owns the handle
// and gives it back through DeleteDC.
HDC MakeDC(DcKind kind, const GdiPixelBuffer& buffer)
{
    auto* dc = new GdiDeviceContext();
    dc->kind = kind;
    dc->buffer = buffer;
    // Registration comes before the selections, because those pass the new context to SelectObject
    // as a handle.
    RegisterObject(dc, dc);
    if (kind == DcKind::Memory)
        SelectObject(dc, StockBitmap());
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // Without any installed face the context still works for everything but text.
    if (HGDIOBJ font = GetStockObject(kind == DcKind::PixelBuffer ? DEFAULT_GUI_FONT : SYSTEM_FONT))
        SelectObject(dc, font);
    return dc;
}

// Counts the context as a user of this pen and brush. RestoreDC pairs it with Release when it
// swaps the whole state without going through SelectObject; a handle that is no longer found is
// skipped.
void Acquire(HPEN pen, HBRUSH brush)
{
    if (GdiPenObject* p = LookupPen(pen))
        ++p->selectCount;
    if (GdiBrushObject* b = LookupBrush(brush))
        ++b->selectCount;
}

void Release(HPEN pen, HBRUSH brush)
{
    if (GdiPenObject* p = LookupPen(pen))
        --p->selectCount;
    if (GdiBrushObject* b = LookupBrush(brush))
        --b->selectCount;
}

LONG Clamp(long long v)
{
    return ClampLong(v);
}

// Applies a combination to the clip (device region), starting from the whole surface when
// the context has none yet.
int CombineClip(GdiDeviceContext* dc, const Region& other, int mode)
{
    // The clip is held in device coordinates and combined in place. Surface limits and the visible
    // region are not merged into it; ClipRects applies them later, so they also hold after RGN_OR
    // or RGN_COPY.
    DcState& s = dc->state;
    if (!s.hasClip) {
        s.clip = Region(RECT { 0, 0, dc->buffer.width, dc->buffer.height });
        s.hasClip = true;
    }
    switch (mode) {
    case RGN_AND:
        pixman_region32_intersect(s.clip.get(), s.clip.get(), const_cast<pixman_region32_t*>(other.get()));
        break;
    case RGN_OR:
        pixman_region32_union(s.clip.get(), s.clip.get(), const_cast<pixman_region32_t*>(other.get()));
        break;
    case RGN_DIFF:
        pixman_region32_subtract(s.clip.get(), s.clip.get(), const_cast<pixman_region32_t*>(other.get()));
        break;
    // Joins the two one-sided differences. With a clip covering columns 0 to 10 and another region
    // covering 5 to 15, a becomes 0 to 5 and b becomes 10 to 15. The clip must stay unchanged
    // until b has been computed from it, which is why the work is done on copies.
    case RGN_XOR: {
        Region a = s.clip;
        Region b = other;
        pixman_region32_subtract(a.get(), a.get(), const_cast<pixman_region32_t*>(other.get()));
        pixman_region32_subtract(b.get(), b.get(), s.clip.get());
        pixman_region32_union(s.clip.get(), a.get(), b.get());
        break;
    }
    case RGN_COPY:
        s.clip = other;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    dc->InvalidateClip();
    // The answer describes the area that can really be drawn on, after the surface and visible
    // region are applied, and not the clip alone.
    return dc->ClipRects().empty() ? NULLREGION : dc->ClipRects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

HDC CreatePixelBufferDC(const GdiPixelBuffer& buffer)
{
    if (!ValidBuffer(buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MakeDC(DcKind::PixelBuffer, buffer);
}

// Surfaces must be Bgra32, while CreatePixelBufferDC also takes Gray8.
HDC CreateSurfaceDC(const GdiPixelBuffer& buffer)
{
    if (!ValidBuffer(buffer) || buffer.format != GdiPixelFormat::Bgra32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MakeDC(DcKind::Surface, buffer);
}

HDC CreateWindowSurfaceDC(const GdiPixelBuffer& view, const RECT& backed, const Region& visible)
{
    // Only the backed part of a row has memory behind it, so only that part must fit in the
    // pitch: a window reaching left of its surface has rows longer than the surface's.
    GdiPixelBuffer rows = view;
    // Width of the backed columns inside the view, never below zero. A view 300 wide with backed
    // columns 50 to 200 gives 150, so the pitch must span at least 600 bytes and not 1200.
    rows.width = std::max(LONG(0), std::min(view.width, backed.right) - std::max(LONG(0), backed.left));
    if (view.width < 0 || !ValidBuffer(rows) || view.format != GdiPixelFormat::Bgra32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The context keeps the full view size, so coordinates and mirroring refer to the whole window
    // while the backed rectangle limits what is touched.
    HDC hdc = MakeDC(DcKind::Surface, view);
    hdc->hasBacked = true;
    hdc->backed = backed;
    hdc->hasVisible = true;
    hdc->visible = visible;
    // The visible region is cut to the backed area at once. The sizes are held at zero or more
    // because pixman takes them as unsigned, and a negative one would turn into a huge extent.
    pixman_region32_intersect_rect(hdc->visible.get(), hdc->visible.get(), backed.left, backed.top,
        std::max(LONG(0), backed.right - backed.left), std::max(LONG(0), backed.bottom - backed.top));
    // Needed because the limits were set after MakeDC had already used the context.
    hdc->InvalidateClip();
    return hdc;
}

// Points an existing window context at new memory while its pen, brush, origins and clip stay as
// they are. It works only on contexts that have a backed area, and the view's width and height are
// not changed.
BOOL RetargetWindowSurfaceDC(HDC hdc, BYTE* bits, LONG pitch, const RECT& backed)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || !dc->hasBacked)
        return FALSE;
    dc->buffer.bits = bits;
    dc->buffer.pitch = pitch;
    dc->backed = backed;
    // The visible region can only shrink here. A backed area larger than before does not bring
    // back parts that were cut away earlier.
    pixman_region32_intersect_rect(dc->visible.get(), dc->visible.get(), backed.left, backed.top,
        unsigned(std::max(LONG(0), backed.right - backed.left)), unsigned(std::max(LONG(0), backed.bottom - backed.top)));
    dc->InvalidateClip();
    return TRUE;
}

// Leaves the handle valid but with nothing to draw on: an empty backed area makes ClipRects return
// an empty list. The owner still has to call DeleteDC.
BOOL DetachWindowSurfaceDC(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    dc->hasBacked = true;
    dc->backed = { 0, 0, 0, 0 };
    dc->visible = Region();
    dc->InvalidateClip();
    return TRUE;
}

// The given context is only checked, and null is accepted. Nothing is copied from it; the new
// context starts with an empty buffer and default state.
HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc && !LookupDC(hdc))
        return nullptr;
    return MakeDC(DcKind::Memory, GdiPixelBuffer {});
}

BOOL DeleteDC(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    // The counts must drop before the object goes away, because the pen and brush handles are read
    // from its state.
    Release(dc->state.pen, dc->state.brush);
    if (GdiBitmapObject* bitmap = dc->bitmap) {
        if (bitmap->Shadowed())
            bitmap->StoreShadow();
        // The stock bitmap may be held by other memory contexts too, so it is left out of the
        // single-owner link. Its selection count still goes down like that of other bitmaps.
        if (!bitmap->stock)
            bitmap->selectedInto = nullptr;
        --bitmap->selectCount;
    }
    delete UnregisterObject(hdc);
    return TRUE;
}

// Does no work, and in particular stores no bitmap shadow; GdiFlushDC does that for one context.
BOOL GdiFlush()
{
    return TRUE;
}

// Runs the same StoreShadow step as DeleteDC but leaves the bitmap selected. A context without a
// shadowed bitmap still reports success.
BOOL GdiFlushDC(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->bitmap && dc->bitmap->Shadowed())
        dc->bitmap->StoreShadow();
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    // Pixel buffer contexts describe their own buffer; surface and memory contexts describe the
    // screen of the system model.
    const bool buffer = dc->kind == DcKind::PixelBuffer;
    const SystemModelData& model = CurrentSystemModel();
    switch (index) {
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
        // The screen size is that of the first monitor, so the model must hold at least one.
        return buffer ? dc->buffer.width : model.monitors.front().monitor.right - model.monitors.front().monitor.left;
    case VERTRES:
        return buffer ? dc->buffer.height : model.monitors.front().monitor.bottom - model.monitors.front().monitor.top;
    case BITSPIXEL:
        if (buffer)
            return dc->buffer.format == GdiPixelFormat::Gray8 ? 8 : 32;
        // Memory contexts answer for the screen, whatever bitmap they hold.
        return model.bitsPerPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // Above 8 bits per pixel the answer is -1; at 8 bits it is 1 << 8, which is 256.
        return buffer || model.bitsPerPixel > 8 ? -1 : 1 << model.bitsPerPixel;
    case SIZEPALETTE:
        return !buffer && model.bitsPerPixel <= 8 ? 1 << model.bitsPerPixel : 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return buffer ? 96 : DesktopDpi();
    default:
        return 0;
    }
}

int SaveDC(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->state);
    // The new depth doubles as the level that RestoreDC accepts, so the first save returns 1 and 0
    // is free to mean failure.
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    const long long depth = static_cast<long long>(dc->saved.size());
    // Negative values count back from the newest save. With three saves, -1 gives 3 + -1 + 1 = 3
    // and -3 gives 1. The sum is 64-bit, so an extreme argument ends in the range check below and
    // does not wrap.
    const long long level = savedDC < 0 ? depth + savedDC + 1 : savedDC;
    if (savedDC == 0 || level < 1 || level > depth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Release must see the old pen and brush, and Acquire the restored ones, so the calls stand on
    // either side of the copy.
    Release(dc->state.pen, dc->state.brush);
    dc->state = dc->saved[size_t(level - 1)];
    // Drops the restored level and all newer ones. Restoring level 1 of 3 empties the stack, so a
    // level can be restored once. The copy above has to come first.
    dc->saved.resize(size_t(level - 1));
    Acquire(dc->state.pen, dc->state.brush);
    dc->InvalidateClip();
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.origin;
    // The clip needs no refresh, because it is kept in device coordinates and does not move with
    // the origin.
    dc->state.origin = { x, y };
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* origin)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->state.origin;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* previous)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.origin;
    // Added in 64 bits so the sum cannot wrap before it is clamped.
    dc->state.origin = { Clamp(static_cast<long long>(dc->state.origin.x) + dx),
        Clamp(static_cast<long long>(dc->state.origin.y) + dy) };
    return TRUE;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.windowOrg;
    dc->state.windowOrg = { x, y };
    return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, POINT* origin)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->state.windowOrg;
    return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* points, int count)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || (count > 0 && !points))
        return FALSE;
    // Converts in place. A count of zero or less changes nothing and succeeds, even with a null
    // array.
    for (int i = 0; i < count; ++i)
        points[i] = ToDevice(dc, points[i].x, points[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* points, int count)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || (count > 0 && !points))
        return FALSE;
    for (int i = 0; i < count; ++i) {
        long long x = points[i].x;
        // Undoes the steps of ToDevice in reverse, so the mirroring goes first. In a mirrored
        // context 200 wide, device column 10 becomes 189 before the origins are applied.
        if (dc->Rtl())
            x = static_cast<long long>(dc->buffer.width) - 1 - x;
        points[i] = { Clamp(x - dc->state.origin.x + dc->state.windowOrg.x),
            Clamp(static_cast<long long>(points[i].y) - dc->state.origin.y + dc->state.windowOrg.y) };
    }
    return TRUE;
}

// ---- Clipping ----

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return RGN_ERROR;
    // The rectangle arrives in logical units and is turned into device units here, so later origin
    // changes do not move the clip.
    return CombineClip(dc, Region(RectToDevice(dc, RECT { left, top, right, bottom })), RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return RGN_ERROR;
    return CombineClip(dc, Region(RectToDevice(dc, RECT { left, top, right, bottom })), RGN_DIFF);
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return RGN_ERROR;
    if (!rgn) {
        // A null region means "no clip", which makes sense only for a copy; the other modes need a
        // second operand.
        if (mode != RGN_COPY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return RGN_ERROR;
        }
        dc->state.hasClip = false;
        dc->state.clip = Region();
        dc->InvalidateClip();
        return dc->ClipRects().empty() ? NULLREGION : SIMPLEREGION;
    }
    GdiRegionObject* region = LookupRegion(rgn);
    if (!region) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    // The region is taken as device coordinates, with no origin or mirroring applied. Its contents
    // are combined into the clip and the handle stays with the caller.
    return CombineClip(dc, region->region, mode);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return RGN_ERROR;
    if (dc->state.hasClip) {
        // In a mirrored context logical x grows to the left on the device, so the horizontal
        // offset changes sign. Without a clip nothing moves, but the current complexity is still
        // returned.
        dc->state.clip.Offset(dc->Rtl() ? -dx : dx, dy);
        dc->InvalidateClip();
    }
    return dc->ClipRects().empty() ? NULLREGION : dc->ClipRects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int GetClipBox(HDC hdc, RECT* rect)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect)
        return RGN_ERROR;
    const std::vector<RECT>& rects = dc->ClipRects();
    if (rects.empty()) {
        *rect = { 0, 0, 0, 0 };
        return NULLREGION;
    }
    // Grows one rectangle until it encloses the whole list.
    RECT box = rects.front();
    for (const RECT& r : rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    // Back to logical coordinates.
    const long long ox = dc->state.origin.x - dc->state.windowOrg.x;
    const long long oy = dc->state.origin.y - dc->state.windowOrg.y;
    long long left = box.left;
    long long right = box.right;
    if (dc->Rtl()) {
        // Mirrors edges, not pixels, so there is no -1 as in DPtoLP, and left and right trade
        // places. At width 200 a box from 10 to 30 becomes 170 to 190.
        const long long w = dc->buffer.width;
        left = w - box.right;
        right = w - box.left;
    }
    *rect = { Clamp(left - ox), Clamp(box.top - oy), Clamp(right - ox), Clamp(box.bottom - oy) };
    return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Returns 1 with a copy of the clip, 0 when none is set (the target region is then left alone) and
// -1 on error. The visible region of a window context is not part of the copy.
int GetClipRgn(HDC hdc, HRGN rgn)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return -1;
    GdiRegionObject* region = LookupRegion(rgn);
    if (!region) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!dc->state.hasClip)
        return 0;
    region->region = dc->state.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return -1;
    const POINT p = ToDevice(dc, x, y);
    return PtInClip(dc, p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect)
        return FALSE;
    const RECT d = RectToDevice(dc, *rect);
    bool any = false;
    // The callback runs for pieces that survive clipping, so one call is enough to prove that some
    // part is visible.
    ForEachClipped(dc, d, [&](const RECT&) { any = true; });
    return any ? TRUE : FALSE;
}

// ---- Simple state ----

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->state.textColor;
    // The top byte is dropped, so a stored colour can never equal CLR_INVALID and callers can tell
    // the previous colour from a failure.
    dc->state.textColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF GetTextColor(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    return dc ? dc->state.textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->state.bkColor;
    dc->state.bkColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF GetBkColor(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    return dc ? dc->state.bkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    // Both valid modes are nonzero, which leaves 0 free as the failure result.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->state.bkMode;
    dc->state.bkMode = mode;
    return previous;
}

int GetBkMode(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    return dc ? dc->state.bkMode : 0;
}

namespace {

// Shared setter for the integer modes: swaps the field when the value lies within lo and hi
// inclusive, else leaves it unchanged. The ranges passed below all start at 1, so a return of 0
// means failure.
template <class T>
T Exchange(HDC hdc, T DcState::*field, T value, T lo, T hi)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    if (value < lo || value > hi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    T previous = dc->state.*field;
    dc->state.*field = value;
    return previous;
}

template <class T>
T Read(HDC hdc, T DcState::*field)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    return dc ? dc->state.*field : 0;
}

} // namespace

int SetROP2(HDC hdc, int rop) { return Exchange(hdc, &DcState::rop2, rop, R2_BLACK, R2_WHITE); }
int GetROP2(HDC hdc) { return Read(hdc, &DcState::rop2); }
int SetStretchBltMode(HDC hdc, int mode) { return Exchange(hdc, &DcState::stretchMode, mode, BLACKONWHITE, HALFTONE); }
int GetStretchBltMode(HDC hdc) { return Read(hdc, &DcState::stretchMode); }
int SetPolyFillMode(HDC hdc, int mode) { return Exchange(hdc, &DcState::polyFillMode, mode, ALTERNATE, WINDING); }
int GetPolyFillMode(HDC hdc) { return Read(hdc, &DcState::polyFillMode); }

UINT SetTextAlign(HDC hdc, UINT align)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return GDI_TA_ERROR;
    const UINT previous = dc->state.textAlign;
    dc->state.textAlign = align;
    return previous;
}

UINT GetTextAlign(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    return dc ? dc->state.textAlign : GDI_TA_ERROR;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.brushOrg;
    dc->state.brushOrg = { x, y };
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* origin)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->state.brushOrg;
    return TRUE;
}

DWORD SetLayout(HDC hdc, DWORD layout)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return GDI_ERROR;
    const DWORD previous = dc->state.layout;
    // Bits other than these two are silently dropped.
    dc->state.layout = layout & (LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED);
    return previous;
}

DWORD GetLayout(HDC hdc)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    return dc ? dc->state.layout : GDI_ERROR;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.currentPos;
    // Kept in logical units; LineTo converts it when drawing, so an origin change in between moves
    // the starting point as well.
    dc->state.currentPos = { x, y };
    // Starts the dash pattern afresh. LineTo does not reset it, so dashes run on across a chain of
    // lines that follows one move. The counter lies outside the saved state, so RestoreDC does not
    // bring it back.
    dc->styleCounter = 0;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* point)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc || !point)
        return FALSE;
    *point = dc->state.currentPos;
    return TRUE;
}

BOOL SetTextJustification(HDC hdc, int breakExtra, int breakCount)
{
    GdiDeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    // Both fields are cleared together when there are no breaks, so extra space is never stored
    // without breaks to spread it over.
    dc->state.breakExtra = breakCount > 0 ? breakExtra : 0;
    dc->state.breakCount = breakCount > 0 ? breakCount : 0;
    return TRUE;
}
