/*
 * Paints fills, shadows, borders, bitmaps and icons on a device context with GDI. Pixel work
 * follows one path: the area is copied into a 32-bit DIB section, its DWORDs are changed in place,
 * and the result is copied back. Pattern fills instead write 8-bit palette indices into a
 * CRichDib. Bitmaps and icons pass through ApplyImageEffect, which raises m_bHasAlpha when it
 * meets a non-zero alpha byte; that flag then picks per-pixel blending or an AND/OR mask pair, so
 * callers clear it first and save it around further passes. A bitmap can be selected into just one
 * DC at a time, which explains the deselecting between steps.
 */
#include "tooltips/RichDrawManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Limits one side; the area limit is still needed, since 16384 x 16384 would be 16 times as many
// pixels as it allows.
constexpr int kMaxDibSide = 16384;
// Areas past this many pixels are not worked on pixel by pixel (markup can ask for any size).
constexpr long long kMaxDibArea = 4096LL * 4096LL;
// Patterns larger than this are filled with their begin colour.
constexpr long long kMaxPatternArea = 1024LL * 1024LL;

// Packs a pixel as 0xAARRGGBB, the layout of a 32-bit DIB. Each value is masked and not clamped,
// so 256 would become 0; callers bring channels into 0..255 first.
DWORD Channels(int a, int r, int g, int b)
{
    return (DWORD(a & 0xFF) << 24) | (DWORD(r & 0xFF) << 16) | (DWORD(g & 0xFF) << 8) | DWORD(b & 0xFF);
}
int R(DWORD p) { return int((p >> 16) & 0xFF); }
int G(DWORD p) { return int((p >> 8) & 0xFF); }
int B(DWORD p) { return int(p & 0xFF); }
int A(DWORD p) { return int(p >> 24); }

// A 32-bit top-down copy of an area of a DC.
struct AreaCopy {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The DC's original bitmap, put back before the DC and the section are deleted.
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;

    AreaCopy(HDC from, int x, int y, int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the section top-down, so bits[y * width + x] is the pixel at (x,
        // y). At 32 bits a row needs no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* raw = nullptr;
        bitmap = CreateDIBSection(from, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
        bits = static_cast<DWORD*>(raw);
        dc = CreateCompatibleDC(from);
        if (bitmap && dc) {
            old = SelectObject(dc, bitmap);
            BitBlt(dc, 0, 0, width, height, from, x, y, SRCCOPY);
        }
    }
    ~AreaCopy()
    {
        if (dc) {
            // The section has to leave the DC before DeleteObject, because GDI does not delete a
            // bitmap that is still selected.
            if (old)
                SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap)
            DeleteObject(bitmap);
    }
    // bits is set when the section was created, so this covers the bitmap as well as the DC. Check
    // it before touching the pixels.
    bool ok() const { return bits && dc; }
};

} // namespace

CRichDib::~CRichDib() { Clear(); }

// Drops the previous image first, so a refused size leaves the object empty and Draw does nothing.
// On success the pixels start as index 0; the palette is left for the caller to fill.
BYTE* CRichDib::Create(int width, int height)
{
    Clear();
    if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide
        || (long long)width * height > kMaxDibArea)
        return nullptr;
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives (40 + 31) / 32 * 4 = 8. Index
    // rows with the stride, not the width.
    m_stride = (width * 8 + 31) / 32 * 4;
    m_header.biSize = 40;
    m_header.biWidth = width;
    // A positive height means bottom-up storage: row 0 of the buffer is the lowest line on screen.
    m_header.biHeight = height;
    m_header.biPlanes = 1;
    m_header.biBitCount = 8;
    m_header.biCompression = BI_RGB;
    m_header.biSizeImage = DWORD(m_stride) * DWORD(height);
    m_pixels.assign(m_header.biSizeImage, 0);
    return m_pixels.data();
}

// Tints the palette and leaves the indices alone, so the cost does not depend on the image size.
// 25 percent of 200 over 100 gives 125. Call it before the first Draw, which copies the palette
// into the section once.
void CRichDib::BlendPalette(int percent, COLORREF colour)
{
    percent = std::clamp(percent, 0, 100);
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    for (RGBQUAD& e : m_palette) {
        e.rgbRed = BYTE((r * percent + e.rgbRed * (100 - percent)) / 100);
        e.rgbGreen = BYTE((g * percent + e.rgbGreen * (100 - percent)) / 100);
        e.rgbBlue = BYTE((b * percent + e.rgbBlue * (100 - percent)) / 100);
        e.rgbReserved = 0;
    }
}

void CRichDib::Draw(HDC hdc, int x, int y)
{
    if (m_pixels.empty())
        return;
    // The section is built on the first Draw and reused until Clear. Later calls copy the pixels
    // again but not the palette.
    if (!m_section) {
        // BITMAPINFO declares a single colour entry, so the header and the whole palette are laid
        // out back to back in a byte buffer.
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + sizeof(m_palette));
        std::memcpy(info.data(), &m_header, sizeof(m_header));
        std::memcpy(info.data() + sizeof(m_header), m_palette, sizeof(m_palette));
        m_section = CreateDIBSection(hdc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
            &m_sectionBits, nullptr, 0);
        if (!m_section || !m_sectionBits)
            return;
    }
    // The section was made from the same header, so its rows have the same stride and order and
    // one copy moves them all.
    std::memcpy(m_sectionBits, m_pixels.data(), m_pixels.size());
    if (!m_dc) {
        m_dc = CreateCompatibleDC(hdc);
        if (!m_dc)
            return;
        m_oldBitmap = SelectObject(m_dc, m_section);
    }
    BitBlt(hdc, x, y, m_header.biWidth, m_header.biHeight, m_dc, 0, 0, SRCCOPY);
}

// Releases in dependency order: the section leaves the DC, the DC goes, then the section is
// deleted. Resetting every handle makes a second call harmless, which Create and the destructor
// count on.
void CRichDib::Clear()
{
    if (m_dc) {
        if (m_oldBitmap)
            SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    if (m_section)
        DeleteObject(m_section);
    m_dc = nullptr;
    m_oldBitmap = nullptr;
    m_section = nullptr;
    m_sectionBits = nullptr;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_header = BITMAPINFOHEADER{};
    m_stride = 0;
}

DWORD CRichDrawManager::GrayColor(DWORD p)
{
    // Weights green most and blue least, so pure red 255 becomes 76. The weights add up to 1,
    // which keeps the result within a byte.
    const int l = int(R(p) * 0.299 + G(p) * 0.587 + B(p) * 0.114);
    return Channels(A(p), l, l, l);
}

DWORD CRichDrawManager::InvertColor(DWORD p) { return Channels(A(p), 255 - R(p), 255 - G(p), 255 - B(p)); }

// Scales the channels and keeps alpha: 200 at 0.75 becomes 150. A factor of 1 or more returns the
// pixel untouched, and the negated test sends NaN the same way.
DWORD CRichDrawManager::DarkenColor(DWORD p, double f)
{
    if (!(f < 1.0))
        return p;
    return Channels(A(p), int(R(p) * f), int(G(p) * f), int(B(p) * f));
}

// f is the share added, so 100 at 0.25 becomes 125 and 240 stops at 255. Black stays black because
// the step multiplies. An f above 1 returns the pixel unchanged.
DWORD CRichDrawManager::LightenColor(DWORD p, double f)
{
    if (!(f <= 1.0))
        return p;
    auto up = [f](int c) { return std::min(255, int(c * (1.0 + f))); };
    return Channels(A(p), up(R(p)), up(G(p)), up(B(p)));
}

// w1 weighs b and w2 weighs a, and alpha is taken from a. The blends pass the destination as a and
// the source as b, so with w1 = 0.25 a source of 200 over 100 gives 125.
DWORD CRichDrawManager::MixColors(DWORD a, DWORD b, double w1, double w2)
{
    auto mix = [w1, w2](int cb, int ca) { return std::clamp(int(cb * w1 + ca * w2), 0, 255); };
    return Channels(A(a), mix(R(b), R(a)), mix(G(b), G(a)), mix(B(b), B(a)));
}

void CRichDrawManager::FillGradient(HDC hdc, const RECT& rect, COLORREF start, COLORREF end, bool horizontal)
{
    const int size = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
    if (size <= 0)
        return;
    for (int i = 0; i < 64; ++i) {
        // Each band ends where the next begins, so there are neither gaps nor overlaps. With fewer
        // than 64 pixels some bands are empty and skipped: at size 10 the first pixel is painted
        // by band 6.
        const int from = int((long long)i * size / 64);
        const int to = int((long long)(i + 1) * size / 64);
        if (to <= from)
            continue;
        // The weight of end is at most 63/64, so the last band comes close to the end colour
        // without reaching it: 0 to 255 finishes at 251.
        auto band = [i](int s, int e) { return (s * (64 - i) + e * i) / 64; };
        const COLORREF c = RGB(band(GetRValue(start), GetRValue(end)), band(GetGValue(start), GetGValue(end)),
            band(GetBValue(start), GetBValue(end)));
        RECT r = rect;
        if (horizontal) {
            r.left = rect.left + from;
            r.right = rect.left + to;
        } else {
            r.top = rect.top + from;
            r.bottom = rect.top + to;
        }
        HBRUSH brush = CreateSolidBrush(c);
        FillRect(hdc, &r, brush);
        DeleteObject(brush);
    }
}

void CRichDrawManager::AlphaBlend(HDC source, HDC destination, int x, int y, int width, int height, int percent)
{
    if (width <= 0 || height <= 0 || (long long)width * height > kMaxDibArea)
        return;
    // Full opacity needs no pixel work. The source is read from its own (0, 0); x and y apply to
    // the destination.
    if (percent >= 100) {
        BitBlt(destination, x, y, width, height, source, 0, 0, SRCCOPY);
        return;
    }
    percent = std::max(percent, 0);
    AreaCopy src(source, 0, 0, width, height);
    AreaCopy dst(destination, x, y, width, height);
    if (!src.ok() || !dst.ok())
        return;
    const double w = percent / 100.0;
    // Both copies have the same size and top-down layout, so one index addresses the same pixel in
    // each.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        dst.bits[i] = MixColors(dst.bits[i], src.bits[i], w, 1.0 - w);
    BitBlt(destination, x, y, width, height, dst.dc, 0, 0, SRCCOPY);
}

namespace {

// A COLORREF is 0x00BBGGRR while a DIB pixel is 0x00RRGGBB, so red and blue trade places: RGB(1,
// 2, 3) becomes 0x010203.
DWORD PixelOf(COLORREF c) { return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | DWORD(GetBValue(c)); }

bool SaneArea(int width, int height)
{
    // Both limits apply: 16384 x 1024 is exactly the permitted area, and 16384 x 1025 is refused.
    return width > 0 && height > 0 && width <= kMaxDibSide && height <= kMaxDibSide
        && (long long)width * height <= kMaxDibArea;
}

// A memory DC with a 32-bit top-down DIB section of its own.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;
    int width = 0;
    int height = 0;

    // A refused size returns early with every handle null, so ok() is false and the destructor has
    // nothing to free.
    Canvas(HDC like, int w, int h) : width(w), height(h)
    {
        if (!SaneArea(w, h))
            return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* raw = nullptr;
        bitmap = CreateDIBSection(like, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
        bits = static_cast<DWORD*>(raw);
        dc = CreateCompatibleDC(like);
        if (dc && bitmap)
            old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        if (dc) {
            if (old)
                SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap)
            DeleteObject(bitmap);
    }
    bool ok() const { return dc && bits; }
    size_t count() const { return size_t(width) * size_t(height); }
    // Hands the bitmap over to the caller.
    HBITMAP Release()
    {
        // The bitmap is taken out of the DC so that the caller can select it elsewhere. Clearing
        // dc and bitmap stops the destructor from freeing what was handed over, and the caller
        // must delete the result.
        if (dc) {
            if (old)
                SelectObject(dc, old);
            DeleteDC(dc);
            dc = nullptr;
        }
        HBITMAP b = bitmap;
        bitmap = nullptr;
        return b;
    }
};

// A bitmap selected into a memory DC for reading.
struct Selected {
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    // Does not own the bitmap. Selecting fails while the bitmap sits in another DC, so deselect it
    // there first, and let this object go out of scope before deleting the bitmap.
    Selected(HDC like, HBITMAP bitmap)
    {
        dc = CreateCompatibleDC(like);
        if (dc)
            old = SelectObject(dc, bitmap);
    }
    ~Selected()
    {
        if (dc) {
            if (old)
                SelectObject(dc, old);
            DeleteDC(dc);
        }
    }
};

// Maps -127..128 to -125..128 along a cubic curve that is flat in the middle: 25 gives 0, 64 gives
// 16, 128 gives 128. The patterns use it to keep a broad band near the middle colour.
int Cubic(int v) { return v * v * v / 16384; }

int PenStyleOf(int style)
{
    switch (style) {
    case 2: return PS_DASH;
    case 3: return PS_DOT;
    case 4: return PS_DASHDOT;
    case 5: return PS_DASHDOTDOT;
    // Style 6, the double line, lands here too; the callers draw it as two solid lines.
    default: return PS_SOLID;
    }
}

void Line(HDC hdc, const POINT* points, int count, COLORREF colour, int style, int width)
{
    // CreatePen supports the dashed and dotted styles at a width of 1 only, so styles 2 to 5
    // ignore the requested width.
    HPEN pen = CreatePen(PenStyleOf(style), style >= 2 && style <= 5 ? 1 : width, colour);
    if (!pen)
        return;
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, points[0].x, points[0].y, nullptr);
    // LineTo leaves out its end point, so the last point of the list is not painted by a one-pixel
    // pen.
    for (int i = 1; i < count; ++i)
        LineTo(hdc, points[i].x, points[i].y);
    // The pen must leave the DC before it can be deleted.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

} // namespace

void CRichDrawManager::AlphaBlendPerPixel(HDC source, HDC destination, int x, int y, int width, int height)
{
    if (!SaneArea(width, height))
        return;
    AreaCopy src(source, 0, 0, width, height);
    AreaCopy dst(destination, x, y, width, height);
    if (!src.ok() || !dst.ok())
        return;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        // Alpha 0 keeps the destination and 255 replaces it. The source colour is multiplied by
        // its alpha here, so it is expected as plain colour, not already multiplied.
        const double w = A(src.bits[i]) / 255.0;
        dst.bits[i] = MixColors(dst.bits[i], src.bits[i], w, 1.0 - w);
    }
    BitBlt(destination, x, y, width, height, dst.dc, 0, 0, SRCCOPY);
}

void CRichDrawManager::FillEffect(HDC hdc, const RECT& rect, int effect, COLORREF begin, COLORREF middle,
    COLORREF end, int granularity, int blendPercent)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    RECT first = rect, second = rect;
    // 1 and 2 are plain gradients, 3 and 4 run begin-end-begin, 5 and 6 begin-middle-end, with odd
    // numbers going across and even ones down. 7 to 15 are patterns; other numbers fill with the
    // begin colour.
    switch (effect) {
    case 1: FillGradient(hdc, rect, begin, end, true); return;
    case 2: FillGradient(hdc, rect, begin, end, false); return;
    case 3:
    case 5:
        // The halves share this border, so an odd width leaves no gap: 11 splits into 5 and 6. At
        // width 1 the first half is empty and FillGradient skips it.
        first.right = second.left = rect.left + width / 2;
        FillGradient(hdc, first, begin, effect == 3 ? end : middle, true);
        FillGradient(hdc, second, effect == 3 ? end : middle, effect == 3 ? begin : end, true);
        return;
    case 4:
    case 6:
        first.bottom = second.top = rect.top + height / 2;
        FillGradient(hdc, first, begin, effect == 4 ? end : middle, false);
        FillGradient(hdc, second, effect == 4 ? end : middle, effect == 4 ? begin : end, false);
        return;
    default:
        break;
    }
    // Create comes last in the test, so it runs just for a pattern of acceptable size. If it
    // fails, the solid fill takes over.
    if (effect < 7 || effect > 15 || (long long)width * height > kMaxPatternArea || !m_dib.Create(width, height)) {
        HBRUSH brush = CreateSolidBrush(begin);
        FillRect(hdc, &rect, brush);
        DeleteObject(brush);
        return;
    }
    RGBQUAD* palette = m_dib.Palette();
    // Index 0 is the end colour, 128 the middle and 255 the begin colour. The upper half has one
    // step fewer, hence the span of 127, which makes 255 land exactly on begin.
    for (int i = 0; i < 256; ++i) {
        const COLORREF from = i < 128 ? end : middle;
        const COLORREF to = i < 128 ? middle : begin;
        const int t = i < 128 ? i : i - 128;
        const int span = i < 128 ? 128 : 127;
        auto mix = [t, span](int a, int b) { return BYTE(a + (b - a) * t / span); };
        palette[i] = RGBQUAD{ mix(GetBValue(from), GetBValue(to)), mix(GetGValue(from), GetGValue(to)),
            mix(GetRValue(from), GetRValue(to)), 0 };
    }
    // Pulls all entries towards begin; at 100 percent the pattern disappears into that colour. It
    // has to precede Draw, which copies the palette.
    m_dib.BlendPalette(blendPercent, begin);

    const int g = std::clamp(granularity, 0, 255);
    // Scales a 15-bit random number to roughly 0..2g. With g = 16 the divisor is 1023 and the
    // noise 0..32, so subtracting g centres it on zero.
    const int divisor = g ? std::max(1, 0x7FFF / (2 * g)) : 0x7FFF;
    // The mask keeps the same 15-bit range on platforms whose rand returns larger numbers.
    auto noise = [divisor]() { return (std::rand() & 0x7FFF) / divisor; };
    // The room left for a ramp once the noise is added: with g = 16, 223 + 32 = 255.
    const int t = 255 - 2 * g;
    BYTE* bits = m_dib.Bits();
    const int stride = m_dib.Stride();
    auto at = [&](int k, int j) -> BYTE& { return bits[size_t(k) * size_t(stride) + size_t(j)]; };
    // Values wrap instead of saturating: 260 is stored as 4, which jumps from the begin end of the
    // palette to the other. The formulas below have to mind the range themselves.
    auto put = [&](int k, int j, int value) { at(k, j) = BYTE(value & 0xFF); };

    if (effect == 15) {
        const int strokes = 200;
        for (int s = 0; s < strokes; ++s) {
            const int x0 = std::rand() % (width + 1);
            const int y0 = std::rand() % (height + 1);
            const int length = std::rand() % (std::min(width, height) + 1);
            // Gives 0..40, since 32767 / 819 is 40; the ramps added afterwards leave room for it.
            const int value = (std::rand() & 0x7FFF) / 819;
            for (int step = 0; step < length / 2; ++step) {
                const int row = y0 + step;
                if (row < 0 || row >= height)
                    continue;
                const int left = x0 - step;
                // Each stroke is drawn with its mirror image: left + mirrored equals width. A
                // start in column 0 puts the mirror at width, which the range test skips.
                const int mirrored = width + step - x0;
                if (left >= 0 && left < width)
                    put(row, left, value);
                if (mirrored >= 0 && mirrored < width)
                    put(row, mirrored, value);
            }
        }
        // Two ramps, 40 for the strokes and the noise share the index range. With g = 16, q is 91
        // and the most that can come together is 2 * 91 + 40 + 32 = 254.
        const int q = (t - 40) / 2;
        // Adds the ramps on top of the stroke value already in each pixel, so this must run after
        // all strokes are down.
        for (int k = 0; k < height; ++k)
            for (int j = 0; j < width; ++j)
                put(k, j, at(k, j) + k * q / height + (width - j) * q / width + noise());
    } else if (effect == 14) {
        // The depth of the shaded side zones: a sixth of the width, between 1 and 16 pixels.
        const int w = std::max(1, std::min(width / 6, 16));
        for (int k = 0; k < height; ++k) {
            const int base = 128 + Cubic(k * 255 / height - 127) * (64 - g) * 2 / 128;
            for (int j = 0; j < width; ++j)
                put(k, j, base + noise() - g);
            const long long a = k - height / 2;
            // Kept at 1 or more because a height of 1 would give 0 and a division by zero.
            const long long quarter = std::max<long long>(1, (long long)height * height / 4);
            // The distance from the centre column at which a side zone begins. For width 120, w is
            // 16, and c runs from 44 at mid-height to 60 at the top and bottom, so the zones bulge
            // in the middle and vanish towards the ends.
            const long long c = w * a * a / quarter + width / 2 - w;
            for (int j = 0; j < width; ++j) {
                // The right zone falls to g at the outer edge, the end colour's side of the
                // palette; the left zone rises to 255 - g, the begin colour's side.
                if (j - width / 2 > c)
                    put(k, j, g + (width - j) * 128 / w);
                else if (j - width / 2 < -c)
                    put(k, j, (255 - g) - j * 128 / w);
                // The side zones replaced the noisy base value, so noise is added again after
                // them; the centre receives it twice.
                put(k, j, at(k, j) + noise() - g);
            }
        }
    } else {
        // Rows are stored bottom-up, so k = 0 is the lowest line. In case 9 the index grows
        // upwards, which puts begin at the top and end at the bottom; width - j likewise puts
        // begin at the left.
        for (int k = 0; k < height; ++k) {
            for (int j = 0; j < width; ++j) {
                const int r = noise();
                int v = 0;
                switch (effect) {
                case 7: v = 128 + r - g; break;
                case 8: v = k * (t / 2) / height + (width - j) * (t / 2) / width + r; break;
                case 9: v = k * t / height + r; break;
                case 10: v = (width - j) * t / width + r; break;
                case 11: v = 128 + Cubic(k * 255 / height - 127) * (128 - g) / 128 + r - g; break;
                case 12: v = 128 + Cubic((width - j) * 255 / width - 127) * (128 - g) / 128 + r - g; break;
                case 13: {
                    int value = 128
                        + (Cubic(k * 255 / height - 127) + Cubic((width - j) * 255 / width - 127)) * (128 - g) / 128;
                    // Two cubic terms can add up to more than the range, so the value is held
                    // within g..255 - g before noise of about -g..g is added. With g = 16 that is
                    // 16..239, ending within 0..255.
                    value = std::max(value, g);
                    if (value > 255 - g)
                        value = 255 - g;
                    v = value + r - g;
                    break;
                }
                default: break;
                }
                put(k, j, v);
            }
        }
    }
    m_dib.Draw(hdc, rect.left, rect.top);
    // Frees the pixels and GDI objects at once; the next pattern has its own size and palette.
    m_dib.Clear();
}

void CRichDrawManager::DrawShadow(HDC hdc, int x, int y, int width, int height, HBITMAP mask, bool soft, int blurX,
    int blurY)
{
    if (!SaneArea(width, height) || !mask)
        return;
    AreaCopy area(hdc, x, y, width, height);
    Canvas factors(hdc, width, height);
    if (!area.ok() || !factors.ok())
        return;
    Selected maskDc(hdc, mask);
    if (!maskDc.dc)
        return;
    // The mask may have another size than the area: the soft branch stretches it and the hard
    // branch copies it unscaled.
    const SIZE maskSize = GetBitmapSize(mask);
    std::vector<double> factor(factors.count(), 1.0);
    if (soft) {
        // Setting the lowest bit makes the window odd, so it is centred on its pixel: 4 becomes 5,
        // two pixels on either side.
        blurX = std::clamp(blurX, 1, 255) | 1;
        blurY = std::clamp(blurY, 1, 255) | 1;
        // White means a factor of 1, no darkening, and is what remains wherever the mask does not
        // reach.
        std::fill(factors.bits, factors.bits + factors.count(), 0x00FFFFFF);
        // The mask is shrunk by the blur size and set in by half of it, so the faded rim stays
        // inside the area. If the area is no larger than the window, nothing is drawn and no
        // shadow results.
        if (width > blurX && height > blurY)
            StretchBlt(factors.dc, blurX / 2, blurY / 2, width - blurX, height - blurY, maskDc.dc, 0, 0, maskSize.cx,
                maskSize.cy, SRCCOPY);
        // Box filter through a summed-area table; outside the area counts as white.
        const int w = width + blurX, h = height + blurY;
        // One row and column larger than the data, left at 0, so the sums need no special case at
        // the border.
        std::vector<long long> sum(size_t(w + 1) * size_t(h + 1), 0);
        auto S = [&](int i, int j) -> long long& { return sum[size_t(j) * size_t(w + 1) + size_t(i)]; };
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // Table positions are shifted by half a window against the area, which gives
                // pixels at the rim a full window.
                const int sx = i - blurX / 2, sy = j - blurY / 2;
                const int v = sx >= 0 && sy >= 0 && sx < width && sy < height
                    ? B(factors.bits[size_t(sy) * size_t(width) + size_t(sx)])
                    : 255;
                // Holds the sum of everything above and to the left. The overlap counted by both
                // neighbours is taken off once.
                S(i + 1, j + 1) = v + S(i, j + 1) + S(i + 1, j) - S(i, j);
            }
        const double whole = double(blurX) * blurY * 255.0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                // Four lookups give the window's sum whatever the blur size. In area coordinates
                // the window runs from px - blurX / 2 to px + blurX / 2, and the same vertically.
                const long long total = S(px + blurX, py + blurY) - S(px, py + blurY) - S(px + blurX, py) + S(px, py);
                factor[size_t(py) * size_t(width) + size_t(px)] = double(total) / whole;
            }
    } else {
        std::fill(factors.bits, factors.bits + factors.count(), 0x00FFFFFF);
        // Copies no more than the mask holds; any area beyond it stays white and is not darkened.
        BitBlt(factors.dc, 0, 0, std::min<int>(width, maskSize.cx), std::min<int>(height, maskSize.cy), maskDc.dc, 0,
            0, SRCCOPY);
        for (size_t i = 0; i < factors.count(); ++i)
            factor[i] = B(factors.bits[i]) / 255.0;
    }
    // The factors multiply what is already on the destination, so the background shows through:
    // 0.5 halves a pixel and 1.0 leaves it alone.
    for (size_t i = 0; i < factors.count(); ++i)
        area.bits[i] = DarkenColor(area.bits[i], factor[i]);
    BitBlt(hdc, x, y, width, height, area.dc, 0, 0, SRCCOPY);
}

void CRichDrawManager::DrawBorderRectangle(HDC hdc, int left, int top, int right, int bottom, COLORREF topLeft,
    COLORREF bottomRight, int style, int width)
{
    if (width <= 0)
        return;
    const int lines = style == 6 ? 2 : 1;
    for (int n = 0; n < lines; ++n) {
        // Half the pen width keeps the stroke inside the rectangle. The second line of style 6
        // lies two widths further in, which leaves a gap as wide as the line: at width 2 the
        // insets are 1 and 5.
        const int inset = width / 2 + n * 2 * width;
        const int l = left + inset, t = top + inset, r = right - 1 - inset, b = bottom - 1 - inset;
        // Stops when no room is left, so a small box may get just the outer line of a double
        // border.
        if (r < l || b < t)
            return;
        // Each run leaves out its last point, so with a one-pixel pen the bottom-left corner takes
        // the first colour and the top-right corner the second.
        const POINT first[] = { { l, b }, { l, t }, { r, t } };
        const POINT second[] = { { r, t }, { r, b }, { l, b } };
        Line(hdc, first, 3, topLeft, style, width);
        Line(hdc, second, 3, bottomRight, style, width);
    }
}

void CRichDrawManager::DrawStyledLine(HDC hdc, int width, int x1, int y1, int x2, int y2, COLORREF colour, int style)
{
    const POINT points[] = { { x1, y1 }, { x2, y2 } };
    Line(hdc, points, 2, colour, style, width);
    if (style == 6) {
        // The second line goes below a horizontal line and to the right of any other.
        const bool horizontal = y1 == y2;
        const int dx = horizontal ? 0 : 2 * width, dy = horizontal ? 2 * width : 0;
        const POINT second[] = { { x1 + dx, y1 + dy }, { x2 + dx, y2 + dy } };
        Line(hdc, second, 2, colour, style, width);
    }
}

void CRichDrawManager::TileBitmap(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
    int sourceY, int tileWidth, int tileHeight)
{
    // A tile size of 0 would keep the loops below from advancing.
    if (tileWidth <= 0 || tileHeight <= 0)
        return;
    // Tiles in the last row and column are cut to fit: width 25 with 10-pixel tiles gives 10, 10
    // and 5.
    for (int ty = 0; ty < height; ty += tileHeight)
        for (int tx = 0; tx < width; tx += tileWidth)
            BitBlt(destination, x + tx, y + ty, std::min(tileWidth, width - tx), std::min(tileHeight, height - ty),
                source, sourceX, sourceY, SRCCOPY);
}

SIZE CRichDrawManager::GetBitmapSize(HBITMAP bitmap)
{
    // A null or unreadable bitmap gives 0 x 0, which the callers treat as nothing to draw.
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
        return SIZE{ 0, 0 };
    return SIZE{ info.bmWidth, std::abs(info.bmHeight) };
}

// Builds a changed copy that the caller must delete, or returns null. The input must not be
// selected into another DC, and it is copied unscaled, so width and height should be its own size.
HBITMAP CRichDrawManager::ApplyImageEffect(HBITMAP bitmap, int width, int height, DWORD effect, bool useMask,
    COLORREF mask, COLORREF mono)
{
    HDC screen = CreateCompatibleDC(nullptr);
    Canvas out(screen, width, height);
    DeleteDC(screen);
    if (!out.ok())
        return nullptr;
    {
        Selected in(out.dc, bitmap);
        if (!in.dc)
            return nullptr;
        BitBlt(out.dc, 0, 0, width, height, in.dc, 0, 0, SRCCOPY);
    }
    const DWORD maskPixel = PixelOf(mask);
    const DWORD monoPixel = PixelOf(mono);
    for (size_t i = 0; i < out.count(); ++i) {
        const DWORD p = out.bits[i];
        // The flag is raised here and not cleared, so callers reset it before the pass they care
        // about. Pixels matching the mask colour count as well.
        if (A(p) != 0)
            m_bHasAlpha = true;
        DWORD c = 0;
        // The comparison ignores alpha. Pixels of the mask colour become black, which adds nothing
        // when the image is later combined with OR.
        if (!useMask || (p & 0x00FFFFFF) != maskPixel) {
            c = p;
            // The effects build on one another in this order, so grey is darkened before it is
            // lightened. Bit 8 comes last and replaces the colour altogether.
            if (effect & 1)
                c = GrayColor(c);
            if (effect & 2)
                c = DarkenColor(c, 0.75);
            if (effect & 4)
                c = LightenColor(c, 0.25);
            if (effect & 8)
                c = monoPixel;
        }
        // Inversion also reaches the masked pixels. That is how 0x8008 with white makes an AND
        // mask: image pixels go white and then black, masked ones go black and then white.
        if (effect & 0x8000)
            c = InvertColor(c);
        // The original alpha byte is put back, so colour effects do not alter transparency.
        out.bits[i] = (c & 0x00FFFFFF) | (p & 0xFF000000);
    }
    return out.Release();
}

void CRichDrawManager::DrawBitmap(HDC hdc, int x, int y, int width, int height, HBITMAP bitmap, bool useMask,
    COLORREF mask, DWORD effect, bool shadowRoom, int shadowX, int shadowY, int blurX, int blurY,
    COLORREF shadowColour)
{
    m_bHasAlpha = false;
    const SIZE natural = GetBitmapSize(bitmap);
    if (!SaneArea(width, height) || natural.cx <= 0 || natural.cy <= 0)
        return;
    Canvas sized(hdc, width, height);
    if (!sized.ok())
        return;
    {
        Selected in(hdc, bitmap);
        if (!in.dc)
            return;
        if (natural.cx != width || natural.cy != height)
            StretchBlt(sized.dc, 0, 0, width, height, in.dc, 0, 0, natural.cx, natural.cy, SRCCOPY);
        else
            BitBlt(sized.dc, 0, 0, width, height, in.dc, 0, 0, SRCCOPY);
    }
    // Takes the bitmap out of its DC, because ApplyImageEffect selects it into one of its own.
    SelectObject(sized.dc, sized.old);
    HBITMAP maskImage = ApplyImageEffect(sized.bitmap, width, height, 0x8008, useMask, mask, RGB(255, 255, 255));
    // The mask pass may have raised the flag too; clearing it makes the answer come from the pass
    // that produces the image.
    m_bHasAlpha = false;
    HBITMAP effectImage = ApplyImageEffect(sized.bitmap, width, height, effect, useMask, mask, shadowColour);
    SelectObject(sized.dc, sized.bitmap);
    if (!maskImage || !effectImage) {
        if (maskImage)
            DeleteObject(maskImage);
        if (effectImage)
            DeleteObject(effectImage);
        return;
    }
    if (shadowRoom) {
        if (effect & 0x300) {
            const bool hasAlpha = m_bHasAlpha;
            // The shadow colour goes in inverted because 0x8000 inverts it back. A shadow of
            // RGB(64, 64, 64) goes in as 191 and comes out as 64, which DrawShadow reads as a
            // factor of about 0.25; the surroundings come out white.
            HBITMAP shadowMask = ApplyImageEffect(sized.bitmap, width, height, 0x8008, useMask, mask,
                RGB(255 - GetRValue(shadowColour), 255 - GetGValue(shadowColour), 255 - GetBValue(shadowColour)));
            m_bHasAlpha = hasAlpha;
            if (shadowMask) {
                DrawShadow(hdc, x + shadowX, y + shadowY, width, height, shadowMask, (effect & 0x200) != 0, blurX,
                    blurY);
                DeleteObject(shadowMask);
            }
        } else {
            // Without a shadow flag the image itself moves by the shadow offset.
            x += shadowX;
            y += shadowY;
        }
    }
    {
        Selected effectDc(hdc, effectImage);
        if (m_bHasAlpha) {
            AlphaBlendPerPixel(effectDc.dc, hdc, x, y, width, height);
        } else {
            Selected maskDc(hdc, maskImage);
            // The AND clears the destination where the image goes and keeps it where the mask is
            // white. The OR then adds the image, whose masked pixels are black. The order matters:
            // OR first would mix the image with the old background.
            BitBlt(hdc, x, y, width, height, maskDc.dc, 0, 0, SRCAND);
            BitBlt(hdc, x, y, width, height, effectDc.dc, 0, 0, SRCPAINT);
        }
    }
    // Both bitmaps have left their DCs by now, since the Selected objects ended with the block
    // above.
    DeleteObject(maskImage);
    DeleteObject(effectImage);
}

void CRichDrawManager::DrawImageListCell(HDC hdc, int x, int y, int width, int height, HBITMAP strip, int cellWidth,
    int cellHeight, int cell, bool useMask, COLORREF mask, DWORD effect, bool shadowRoom, int shadowX, int shadowY,
    int blurX, int blurY, COLORREF shadowColour)
{
    const SIZE size = GetBitmapSize(strip);
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    const int columns = size.cx / cellWidth, rows = size.cy / cellHeight;
    // Cells are numbered row by row and partial cells at the right or bottom do not count. With 5
    // columns, cell 7 is column 2 of row 1.
    if (columns <= 0 || rows <= 0 || cell < 0 || cell >= columns * rows)
        return;
    Canvas one(hdc, cellWidth, cellHeight);
    if (!one.ok())
        return;
    {
        Selected in(hdc, strip);
        if (!in.dc)
            return;
        BitBlt(one.dc, 0, 0, cellWidth, cellHeight, in.dc, (cell % columns) * cellWidth, (cell / columns) * cellHeight,
            SRCCOPY);
    }
    // DrawBitmap selects the cell into a DC of its own, so it has to leave this one for the call.
    SelectObject(one.dc, one.old);
    DrawBitmap(hdc, x, y, width, height, one.bitmap, useMask, mask, effect, shadowRoom, shadowX, shadowY, blurX, blurY,
        shadowColour);
    SelectObject(one.dc, one.bitmap);
}

SIZE CRichDrawManager::GetIconSize(HICON icon)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return SIZE{ 0, 0 };
    // An icon's hotspot is its centre, so doubling it gives the size: 16 means 32 pixels.
    SIZE size{ LONG(info.xHotspot * 2), LONG(info.yHotspot * 2) };
    // GetIconInfo creates both bitmaps for the caller, who must delete them.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return size;
}

// Returns a new icon that the caller must destroy, or null; the original is left as it was.
HICON CRichDrawManager::StretchIcon(HICON icon, int width, int height)
{
    ICONINFO info{};
    if (!SaneArea(width, height) || !icon || !GetIconInfo(icon, &info))
        return nullptr;
    const SIZE from{ LONG(info.xHotspot * 2), LONG(info.yHotspot * 2) };
    HDC screen = CreateCompatibleDC(nullptr);
    ICONINFO made = info;
    // Cleared so that a stretch that returns null does not leave an original bitmap listed twice
    // in the cleanup below.
    made.hbmColor = nullptr;
    made.hbmMask = nullptr;
    auto stretch = [&](HBITMAP source) -> HBITMAP {
        if (!source)
            return nullptr;
        BITMAP b{};
        GetObjectW(source, sizeof(b), &b);
        // A bitmap like the icon's own: one compatible with a bare memory DC would be monochrome.
        HBITMAP target = CreateBitmap(width, height, b.bmPlanes, b.bmBitsPixel, nullptr);
        if (!target)
            return nullptr;
        Selected in(screen, source);
        Selected out(screen, target);
        if (in.dc && out.dc)
            StretchBlt(out.dc, 0, 0, width, height, in.dc, 0, 0, from.cx, from.cy, SRCCOPY);
        return target;
    };
    made.hbmColor = stretch(info.hbmColor);
    made.hbmMask = stretch(info.hbmMask);
    HICON result = made.hbmMask ? CreateIconIndirect(&made) : nullptr;
    // CreateIconIndirect copies the bitmaps into the icon, so all four can be deleted whether or
    // not it succeeded.
    for (HBITMAP b : { info.hbmColor, info.hbmMask, made.hbmColor, made.hbmMask })
        if (b)
            DeleteObject(b);
    DeleteDC(screen);
    return result;
}

void CRichDrawManager::DrawIcon(HDC hdc, int x, int y, int width, int height, HICON icon, DWORD effect,
    bool shadowRoom, int shadowX, int shadowY, int blurX, int blurY, COLORREF shadowColour)
{
    m_bHasAlpha = false;
    if (!SaneArea(width, height) || !icon)
        return;
    const SIZE natural = GetIconSize(icon);
    // Copies the icon even when the size already fits, so that the DestroyIcon calls below apply
    // to an icon owned here in both cases.
    HICON sized = natural.cx != width || natural.cy != height ? StretchIcon(icon, width, height) : CopyIcon(icon);
    if (!sized)
        return;
    ICONINFO info{};
    if (!GetIconInfo(sized, &info)) {
        DestroyIcon(sized);
        return;
    }
    const bool mono = (effect & 8) != 0;
    // The mask is white where the icon is transparent. With bit 8 it serves as the source with
    // white as the mask colour, so the opaque part becomes a white silhouette and the rest black.
    HBITMAP source = mono || !info.hbmColor ? info.hbmMask : info.hbmColor;
    HBITMAP effectImage = ApplyImageEffect(source, width, height, effect, true, mono ? RGB(255, 255, 255) : RGB(0, 0, 0),
        mono ? RGB(255, 255, 255) : shadowColour);
    // Saved before the shadow pass, which can raise the flag, and restored before the drawing
    // method is chosen.
    const bool hasAlpha = m_bHasAlpha;
    if (effectImage) {
        if (shadowRoom) {
            if (effect & 0x300) {
                HBITMAP shadowMask = ApplyImageEffect(info.hbmMask, width, height, 0x8008, true, RGB(255, 255, 255),
                    RGB(255 - GetRValue(shadowColour), 255 - GetGValue(shadowColour), 255 - GetBValue(shadowColour)));
                if (shadowMask) {
                    DrawShadow(hdc, x + shadowX, y + shadowY, width, height, shadowMask, (effect & 0x200) != 0, blurX,
                        blurY);
                    DeleteObject(shadowMask);
                }
            } else {
                x += shadowX;
                y += shadowY;
            }
        }
        m_bHasAlpha = hasAlpha;
        Selected effectDc(hdc, effectImage);
        if (m_bHasAlpha) {
            AlphaBlendPerPixel(effectDc.dc, hdc, x, y, width, height);
        } else {
            Selected maskDc(hdc, info.hbmMask);
            // A monochrome bitmap blitted to a colour DC shows its 0 bits in the destination's
            // text colour. That must be black for the AND to clear the opaque pixels; the caller's
            // colour is put back afterwards.
            const COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0));
            BitBlt(hdc, x, y, width, height, maskDc.dc, 0, 0, SRCAND);
            BitBlt(hdc, x, y, width, height, effectDc.dc, 0, 0, SRCPAINT);
            SetTextColor(hdc, oldText);
        }
        DeleteObject(effectImage);
    }
    // Runs even when no effect image could be made, since the icon's bitmaps and the sized copy
    // are owned here either way.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    DestroyIcon(sized);
}
