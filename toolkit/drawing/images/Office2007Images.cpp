/*
 * Draws skin pictures loaded from a module's resources, stretching their middle while the borders
 * keep their size. An image set holds the module and a UTF-16 ini text inside it; an image name
 * goes through that text to a resource name, is loaded on first request and stays cached until the
 * module changes or the set is destroyed. The set and its images share one lock: an image draws
 * only after the set has given it that lock, since drawing may replace the image's bitmap. The
 * longer drawing overloads prepare colour-keyed or alpha surfaces and end in the basic nine-part
 * one.
 */
#include "toolkit/drawing/images/Office2007Images.h"

#include "toolkit/drawing/images/AlphaBitmaps.h"
#include "toolkit/drawing/images/GraphicBitmapPng.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "AppOffice2007Style.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/user/Resources.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Rounds to the nearest integer, halves away from zero, for a positive denominator. 5 * 3 / 10
// gives (15 + 5) / 10 = 2, and -5 * 3 / 10 gives -2. The product is formed in 64 bits so that it
// cannot overflow.
int RoundedMulDiv(int number, int numerator, int denominator)
{
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

bool HasArea(const CRect& rect) { return rect.Width() > 0 && rect.Height() > 0; }

// A memory DC holding a bitmap, put back on leaving.
struct SelectedBitmap {
    CDC dc;
    HGDIOBJ old = nullptr;
    SelectedBitmap(CDC* compatible, HBITMAP bitmap)
    {
        dc.CreateCompatibleDC(compatible);
        // A memory DC takes the layout of the DC it is made for.
        if (compatible)
            ::SetLayout(dc.GetSafeHdc(), ::GetLayout(compatible->GetSafeHdc()));
        old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    }
    // Runs before the member DC is destroyed, so the bitmap is free again by then. GDI does not
    // delete a bitmap that is still selected, hence the inner blocks around these objects in the
    // drawing code.
    ~SelectedBitmap() { ::SelectObject(dc.GetSafeHdc(), old); }
};

} // namespace

CJQWOffice2007Image::CJQWOffice2007Image() = default;

CJQWOffice2007Image::~CJQWOffice2007Image()
{
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
}

// The old picture goes first, so a failed load leaves the image empty rather than showing the
// previous one. The resource's kind is settled in order: PNG, 32-bit bitmap, then ordinary bitmap.
BOOL CJQWOffice2007Image::LoadFromResource(HMODULE module, const WCHAR* resourceName)
{
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_alpha = FALSE;
    m_mirrored = FALSE;
    if (!module || !resourceName)
        return FALSE;

    if (IsPngResource(module, resourceName)) {
        CJQWGraphicBitmapPng png;
        if (png.LoadFromResource(module, FindResourceW(module, resourceName, u"PNG"))) {
            if (png.IsAlpha()) {
                // Alpha images are blended straight from the held bitmap, so it is kept premultiplied.
                m_bitmap = CreatePremultipliedBitmap(png.GetSafeHandle());
                m_alpha = m_bitmap != nullptr;
            } else {
                // A PNG without an alpha channel decodes with alpha 0: it is copied and colour-keyed
                // like a bitmap, not blended into nothing (D285).
                m_bitmap = png.Detach();
            }
        }
        // A PNG that fails to decode ends here and is not tried as a bitmap.
        return m_bitmap != nullptr;
    }
    if (IsBitmapResource32(module, resourceName)) {
        m_bitmap = LoadAlphaBitmapResource(module, resourceName);
        m_alpha = m_bitmap != nullptr;
        return m_bitmap != nullptr;
    }
    // m_alpha is still FALSE from the reset above, so this picture is copied or colour-keyed when
    // drawn.
    m_bitmap = static_cast<HBITMAP>(LoadImageW(module, resourceName, IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE));
    return m_bitmap != nullptr;
}

CSize CJQWOffice2007Image::GetExtent() const
{
    BITMAP info {};
    if (!m_bitmap || !::GetObjectW(m_bitmap, sizeof info, &info))
        return CSize(0, 0);
    // A top-down bitmap may report a negative height; callers need the size alone.
    return CSize(info.bmWidth, std::abs(info.bmHeight));
}

// The states lie below one another in equal strips, numbered from 0. With a height of 65 and a
// count of 4 each strip has 16 rows, state 2 covers rows 32 to 48, and the leftover row is
// ignored.
CRect CJQWOffice2007Image::GetSource(int state, int count) const
{
    if (!m_bitmap || count <= 0)
        return CRect(0, 0, 0, 0);
    const CSize extent = GetExtent();
    const int height = extent.cy / count;
    return CRect(0, state * height, extent.cx, state * height + height);
}

// Flips the held pixels themselves, so a second call restores the first orientation. The bitmap
// must not be selected into a DC at this point, because it is deleted; on failure the old one
// stays in use.
void CJQWOffice2007Image::MirrorImage()
{
    if (!m_alpha || !m_bitmap)
        return;
    HBITMAP mirrored = MirrorAlphaBitmap(m_bitmap);
    if (!mirrored)
        return;
    ::DeleteObject(m_bitmap);
    m_bitmap = mirrored;
    m_mirrored = !m_mirrored;
}

// Draws one piece of the picture. Pieces without area are skipped, which lets the nine-part code
// pass empty or negative rectangles for borders or middles that do not exist.
void CJQWOffice2007Image::DrawPart(CDC* target, const CRect& destination, CDC* image, const CRect& source)
{
    if (!HasArea(destination) || !HasArea(source))
        return;
    if (m_alpha) {
        GetImageManager()->AlphaBlit(target->GetSafeHdc(), destination, image->GetSafeHdc(), source);
    } else if (destination.Width() == source.Width() && destination.Height() == source.Height()) {
        target->BitBlt(destination.left, destination.top, destination.Width(), destination.Height(), image,
                       source.left, source.top, SRCCOPY);
    } else {
        target->StretchBlt(destination.left, destination.top, destination.Width(), destination.Height(), image,
                           source.left, source.top, source.Width(), source.Height(), SRCCOPY);
    }
}

// Divides source and destination by the margins into nine pieces: corners normally keep their
// size, edges stretch along one axis and the middle along both. Nothing is drawn until GetImage
// has set m_lock.
void CJQWOffice2007Image::DrawImage(CDC* dc, const CRect& destination, CRect source, CRect margins)
{
    if (!m_bitmap || margins.top + margins.bottom > source.Height() || !m_lock || !HasArea(source))
        return;
    // Held to the end because mirroring swaps m_bitmap, which another thread could be drawing
    // from.
    CJQWCriticalSectionLock lock(*m_lock);

    // At equal width the columns already map one to one, so side borders would only add pieces.
    // The same holds for the rows below.
    if (destination.Width() == source.Width())
        margins.left = margins.right = 0;
    if (destination.Height() == source.Height())
        margins.top = margins.bottom = 0;

    // This mode drops or repeats pixels instead of mixing them. Averaged pixels near the edges
    // would no longer equal the key colour and would show as a fringe.
    dc->SetStretchBltMode(COLORONCOLOR);
    if (destination.left >= destination.right || destination.top >= destination.bottom)
        return;

    // Both sides of the comparison below are 0 or 1, so the bitmap is flipped only when its
    // orientation differs from the DC's. Drawing alternately to both layouts flips it each time.
    const BOOL rtl = (::GetLayout(dc->GetSafeHdc()) & LAYOUT_RTL) != 0;
    if (m_alpha && m_imageMirror && rtl != m_mirrored)
        MirrorImage();

    // Selected only after the possible mirroring, which deletes the earlier bitmap.
    SelectedBitmap image(dc, m_bitmap);
    // SelectedBitmap gave the source DC the target's layout; with layout 0 its x coordinates count
    // from the left edge again.
    if (rtl && !m_alpha && !m_imageMirror)
        ::SetLayout(image.dc.GetSafeHdc(), 0);

    const CRect& d = destination;
    const CRect& s = source;
    const CRect& m = margins;
    if (m.left == 0 && m.top == 0 && m.right == 0 && m.bottom == 0) {
        DrawPart(dc, d, &image.dc, s);
        return;
    }

    // Border sizes in the destination start out equal to those in the source, so they are copied
    // unscaled where there is room.
    int dl = m.left, dt = m.top, dr = m.right, db = m.bottom;
    const int vertical = m.top + m.bottom, horizontal = m.left + m.right;
    // With no room for a middle, or none in the source, the borders share the whole height in
    // proportion. For margins 3 and 5 and a height of 6, dt is 2 and db is 4, which becomes 5 to
    // stay odd; the middle is then -1 high and is skipped.
    if (vertical > 0 && (d.Height() <= vertical || s.Height() == vertical)) {
        dt = RoundedMulDiv(d.Height(), m.top, vertical);
        db = d.Height() - dt;
        // The bottom border keeps the parity of its source rows, overlapping the top by a pixel.
        if (db > 0 && (db % 2) != (m.bottom % 2))
            ++db;
    }
    // The width is shared likewise, but rounded down and without the parity step: margins 3 and 3
    // on a width of 5 give 2 and 3.
    if (horizontal > 0 && (d.Width() <= horizontal || s.Width() == horizontal)) {
        dl = d.Width() * m.left / horizontal;
        dr = d.Width() - dl;
    }

    // The rows go from top to bottom, so where the borders overlap by a pixel the bottom one is
    // drawn last.
    DrawPart(dc, CRect(d.left, d.top, d.left + dl, d.top + dt), &image.dc,
             CRect(s.left, s.top, s.left + m.left, s.top + m.top));
    DrawPart(dc, CRect(d.left + dl, d.top, d.right - dr, d.top + dt), &image.dc,
             CRect(s.left + m.left, s.top, s.right - m.right, s.top + m.top));
    DrawPart(dc, CRect(d.right - dr, d.top, d.right, d.top + dt), &image.dc,
             CRect(s.right - m.right, s.top, s.right, s.top + m.top));
    DrawPart(dc, CRect(d.left, d.top + dt, d.left + dl, d.bottom - db), &image.dc,
             CRect(s.left, s.top + m.top, s.left + m.left, s.bottom - m.bottom));
    DrawPart(dc, CRect(d.left + dl, d.top + dt, d.right - dr, d.bottom - db), &image.dc,
             CRect(s.left + m.left, s.top + m.top, s.right - m.right, s.bottom - m.bottom));
    DrawPart(dc, CRect(d.right - dr, d.top + dt, d.right, d.bottom - db), &image.dc,
             CRect(s.right - m.right, s.top + m.top, s.right, s.bottom - m.bottom));
    DrawPart(dc, CRect(d.left, d.bottom - db, d.left + dl, d.bottom), &image.dc,
             CRect(s.left, s.bottom - m.bottom, s.left + m.left, s.bottom));
    DrawPart(dc, CRect(d.left + dl, d.bottom - db, d.right - dr, d.bottom), &image.dc,
             CRect(s.left + m.left, s.bottom - m.bottom, s.right - m.right, s.bottom));
    DrawPart(dc, CRect(d.right - dr, d.bottom - db, d.right, d.bottom), &image.dc,
             CRect(s.right - m.right, s.bottom - m.bottom, s.right, s.bottom));
}

// Composes the whole picture on a surface filled with the key colour, then copies it without the
// pixels of that colour. Keying once at the end spares each of the nine pieces its own keyed copy.
void CJQWOffice2007Image::DrawImage(CDC* dc, const CRect& destination, CRect source, CRect margins,
                                   COLORREF transparent)
{
    if (!m_bitmap || margins.top + margins.bottom > source.Height())
        return;
    if (transparent == COLORREF(-1) || m_alpha) {
        DrawImage(dc, destination, source, margins);
        return;
    }
    if (!HasArea(destination))
        return;
    const CRect local(0, 0, destination.Width(), destination.Height());
    // Made for the target DC: a bitmap compatible with a fresh memory DC would be monochrome.
    HBITMAP surface = ::CreateCompatibleBitmap(dc->GetSafeHdc(), local.Width(), local.Height());
    if (!surface)
        return;
    {
        SelectedBitmap keyed(dc, surface);
        keyed.dc.FillSolidRect(&local, transparent);
        // The surface has the destination's size, so the borders are divided just as they would be
        // in a direct draw.
        DrawImage(&keyed.dc, local, source, margins);
        GetImageManager()->TransparentBlit(dc->GetSafeHdc(), destination, keyed.dc.GetSafeHdc(), local, transparent);
    }
    ::DeleteObject(surface);
}

// Bit 0 of the flags asks for output with valid alpha, for targets that use the alpha byte. Plain
// GDI copies do not set that byte reliably, so it is worked out here pixel by pixel.
void CJQWOffice2007Image::DrawImage(CDC* dc, const CRect& destination, CRect source, CRect margins,
                                   COLORREF transparent, DWORD flags)
{
    if (!m_bitmap || margins.top + margins.bottom > source.Height())
        return;
    if (!(flags & 1)) {
        DrawImage(dc, destination, source, margins, transparent);
        return;
    }
    // Blending an alpha picture needs no intermediate surface, with or without the flag.
    if (m_alpha) {
        DrawImage(dc, destination, source, margins);
        return;
    }
    if (!HasArea(destination))
        return;
    const CRect local(0, 0, destination.Width(), destination.Height());
    BYTE* bits = nullptr;
    // A 32-bit DIB section gives direct access to the pixels that GDI draws.
    HBITMAP surface = CreateDibSection32(dc->GetSafeHdc(), local.Width(), local.Height(), &bits);
    if (!surface || !bits) {
        if (surface)
            ::DeleteObject(surface);
        return;
    }
    std::memset(bits, 0, std::size_t(local.Width()) * local.Height() * 4);
    {
        SelectedBitmap glass(dc, surface);
        if (transparent != COLORREF(-1))
            glass.dc.FillSolidRect(&local, transparent);
        DrawImage(&glass.dc, local, source, margins);
        ::GdiFlush();
        // GDI may batch its drawing, so the flush must come before this loop reads memory. Bytes
        // lie in the order blue, green, red, alpha. Key-coloured pixels become all zero, as
        // premultiplied transparency requires; the others get alpha 255, where premultiplied and
        // plain colours are the same. Without a key colour the whole surface turns opaque.
        for (std::size_t i = 0, n = std::size_t(local.Width()) * local.Height(); i < n; ++i) {
            BYTE* p = bits + i * 4;
            if (transparent == COLORREF(-1) || RGB(p[2], p[1], p[0]) != transparent)
                p[3] = 255;
            else
                std::memset(p, 0, 4);
        }
        GetImageManager()->AlphaBlit(dc->GetSafeHdc(), destination, glass.dc.GetSafeHdc(), local);
    }
    ::DeleteObject(surface);
}

CJQWOffice2007ImageSet::CJQWOffice2007ImageSet()
{
    m_images.InitHashTable(199);
    // The program's own module is the default source and is not freed by the set.
    SetHandle(AfxGetInstanceHandle(), nullptr, FALSE);
}

CJQWOffice2007ImageSet::~CJQWOffice2007ImageSet()
{
    RemoveAll();
    if (m_module && m_freeOnRelease)
        FreeLibrary(m_module);
}

// Switches to another module and drops the cached images, so pointers from GetImage must not be
// kept across this call. FALSE means that no ini text was found; the module stays set, and images
// can still be loaded under their own names.
BOOL CJQWOffice2007ImageSet::SetHandle(HMODULE module, const WCHAR* iniName, BOOL freeOnRelease)
{
    if (m_module && m_freeOnRelease)
        FreeLibrary(m_module);

    const bool named = iniName && *iniName;
    CString name = named ? CString(iniName) : CString(u"OFFICE2007BLUE_INI");
    // Resource names here carry an underscore for the dot: "Blue.ini" is looked up as "Blue_ini".
    name.Replace(u'.', u'_');

    m_module = module;
    m_freeOnRelease = freeOnRelease;
    // These point into the module just released, so they must not outlive it.
    m_iniStart = m_iniEnd = nullptr;
    RemoveAll();

    HRSRC resource = module ? FindResourceW(module, name, u"TEXTFILE") : nullptr;
    // Only a caller who named no text gets the module's first TEXTFILE resource instead; a missing
    // named one is a failure.
    if (!resource && !named && module) {
        CString first;
        EnumResourceNamesW(
            module, u"TEXTFILE",
            [](HMODULE, LPCWSTR, LPWSTR found, LONG_PTR param) -> BOOL {
                // A numeric id is no string pointer and must not be read as one. It is turned into
                // the "#123" form, which FindResourceW accepts as a name.
                if (IS_INTRESOURCE(found)) {
                    std::u16string number = u"#";
                    for (char c : std::to_string(reinterpret_cast<ULONG_PTR>(found)))
                        number += char16_t(c);
                    *reinterpret_cast<CString*>(param) = CString(number.c_str());
                } else {
                    *reinterpret_cast<CString*>(param) = CString(found);
                }
                // Stops the enumeration at the first resource.
                return FALSE;
            },
            reinterpret_cast<LONG_PTR>(&first));
        if (!first.IsEmpty())
            resource = FindResourceW(module, first, u"TEXTFILE");
    }
    if (!resource)
        return FALSE;
    HGLOBAL data = LoadResource(module, resource);
    const auto* text = static_cast<const char16_t*>(data ? LockResource(data) : nullptr);
    if (!text)
        return FALSE;
    m_iniStart = text;
    // The size is in bytes and a character takes two. The text is used in place and has no
    // guaranteed terminator, so reading is bounded by this end pointer.
    m_iniEnd = text + SizeofResource(module, resource) / 2;
    return TRUE;
}

// Scans the text anew on each call, ignoring case. The line "Text = 10 20 30 ; note" yields "10 20
// 30" for the key "text". Values come back in upper case, since the whole line is converted, and
// an empty value looks the same as a missing key.
CString CJQWOffice2007ImageSet::GetIniString(const WCHAR* sectionName, const WCHAR* keyName) const
{
    if (!m_iniStart || !sectionName || !keyName)
        return CString();
    CString section(sectionName), key(keyName);
    section.MakeUpper();
    key.MakeUpper();

    bool inSection = false;
    const char16_t* pos = m_iniStart;
    while (pos < m_iniEnd) {
        const char16_t* end = pos;
        while (end < m_iniEnd && *end != u'\r')
            ++end;
        // A line counts only when its carriage return lies inside the text.
        if (end >= m_iniEnd)
            break;
        CString line(pos, int(end - pos));
        pos = end + 1;
        if (pos < m_iniEnd && *pos == u'\n')
            ++pos;

        line.TrimLeft();
        if (line.IsEmpty() || line[0] == u';')
            continue;
        const int comment = line.Find(u';');
        if (comment >= 0)
            line = line.Left(comment);
        if (line.IsEmpty())
            continue;
        line.MakeUpper();

        if (line[0] == u'[') {
            // The next section header ends the search, so a later section of the same name is not
            // read.
            if (inSection)
                break;
            // The last character is taken for the closing bracket unseen.
            inSection = line.Mid(1, line.GetLength() - 2) == section;
            continue;
        }
        if (!inSection)
            continue;
        const int equals = line.Find(u'=');
        // Skips lines without an equals sign or with nothing before it.
        if (equals <= 0)
            continue;
        CString entry = line.Left(equals);
        entry.TrimRight();
        if (entry != key)
            continue;
        CString value = line.Mid(equals + 1);
        value.Trim();
        return value;
    }
    return CString();
}

// Returns COLORREF(-1) for a missing entry; RGB leaves the top byte 0, so no real colour can equal
// it.
COLORREF CJQWOffice2007ImageSet::GetImageColor(const WCHAR* section, const WCHAR* key) const
{
    const CString value = GetIniString(section, key);
    if (value.IsEmpty())
        return COLORREF(-1);
    // strtol needs narrow text. A character outside ASCII becomes a question mark, which ends the
    // number before it.
    std::string narrow;
    for (int i = 0; i < value.GetLength(); ++i)
        narrow += value[i] < 0x80 ? char(value[i]) : '?';
    // Three integers as "%i %i %i" reads them; a missing one is 0, each keeps its low byte.
    long parts[3] = { 0, 0, 0 };
    const char* cursor = narrow.c_str();
    for (long& part : parts) {
        char* next = nullptr;
        // Base 0 also accepts hexadecimal with 0x and octal with a leading 0. Only white space may
        // separate the numbers: "21 66 139" gives all three, "21,66,139" stops at the comma and
        // gives 21, 0, 0.
        const long number = std::strtol(cursor, &next, 0);
        if (next == cursor)
            break;
        part = number;
        cursor = next;
    }
    return RGB(BYTE(parts[0] & 0xFF), BYTE(parts[1] & 0xFF), BYTE(parts[2] & 0xFF));
}

// The ini text's Images section can redirect a name; otherwise the name itself is used. Either way
// "Menu\Arrow.bmp" ends as "Menu_Arrow_bmp".
CString CJQWOffice2007ImageSet::GetImageResourceName(const WCHAR* imageName) const
{
    CString name(imageName);
    const CString mapped = GetIniString(u"Images", imageName);
    if (!mapped.IsEmpty())
        name = mapped;
    name.Replace(u'.', u'_');
    name.Replace(u'\\', u'_');
    return name;
}

// Loads without touching the cache. The new object's first reference passes to the caller, and a
// failed one is released rather than deleted because it is reference counted.
CJQWOffice2007Image* CJQWOffice2007ImageSet::LoadImage(const WCHAR* imageName) const
{
    auto* image = new CJQWOffice2007Image;
    if (!image->LoadFromResource(m_module, GetImageResourceName(imageName))) {
        image->InternalRelease();
        return nullptr;
    }
    return image;
}

// Returns a pointer that the set goes on owning; no reference is added for the caller. Failures
// are not cached, so a missing image is searched for again on the next request.
CJQWOffice2007Image* CJQWOffice2007ImageSet::GetImage(const WCHAR* imageName)
{
    CJQWCriticalSectionLock lock(m_lock);
    if (!m_module || !imageName || !*imageName)
        return nullptr;
    CJQWOffice2007Image* image = nullptr;
    if (m_images.Lookup(imageName, image))
        return image;
    image = LoadImage(imageName);
    if (!image)
        return nullptr;
    m_images.SetAt(imageName, image);
    // Without this DrawImage would return at once. The lock is a member of the set, so the image
    // must not be drawn after the set is gone.
    image->m_lock = &m_lock;
    return image;
}

void CJQWOffice2007ImageSet::RemoveAll()
{
    POSITION pos = m_images.GetStartPosition();
    while (pos) {
        CString name;
        CJQWOffice2007Image* image = nullptr;
        m_images.GetNextAssoc(pos, name, image);
        // Gives up the cache's reference; GetNextAssoc has already moved pos on, so the loop does
        // not depend on the image.
        image->InternalRelease();
    }
    m_images.RemoveAll();
}

CJQWOffice2007ImageSet* GetOffice2007ImageSet()
{
    // Naming the program's own style table links it, and its start-up registration, in.
    static const void* volatile linked = &AppOffice2007Style;
    (void)linked;
    // Built on the first call rather than at program start, because its constructor asks for the
    // program's instance handle.
    static CJQWOffice2007ImageSet set;
    return &set;
}
