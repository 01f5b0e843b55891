/*
 * Turns a logical font into a sized face, and characters into coverage bitmaps. ResolveFont finds
 * and opens a face file, settles the pixel size and what must be synthesised, and returns an
 * instance shared between equal results; Glyphs then renders each character on first use. One
 * process-wide Engine holds the matches, the open faces and weak references to the instances, and
 * its lock covers the work on them. Instances of different sizes share an FT_Face, so each owns an
 * FT_Size that has to be activated before the face is sized or loads a glyph.
 */
#include "platform/gdi/FontEngine.h"

#include "platform/base/TextCase.h"
#include "platform/base/Unicode.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/Symbols.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace gdi_detail {

namespace {

constexpr int kDefaultPpem = 16; // lfHeight 0: 12 points at 96 pixels per inch
constexpr int kMaxPpem = 2048;   // one glyph bitmap stays within a few megabytes
constexpr FT_Fixed kObliqueShear = 0x0366A; // about 12 degrees

struct FaceMatch {
    std::string file;
    int index = 0;
    std::string family;
    bool bold = false;
    bool italic = false;
    bool monospace = false;
};

using MatchKey = std::tuple<std::string, int, bool>;
using InstanceKey = std::tuple<std::string, int, int, int, bool, bool, bool>;

// The mutex is recursive because ResolveFont can drop a half-built FontInstance while holding it,
// and that destructor locks again. instances holds weak references, so a font dies with its last
// user, while matches and faces keep their entries.
struct Engine {
    std::recursive_mutex lock;
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    std::map<MatchKey, FaceMatch> matches;
    std::map<std::pair<std::string, int>, FT_Face> faces;
    std::map<InstanceKey, std::weak_ptr<FontInstance>> instances;
};

// Never destroyed: fonts may still be released by other static objects at exit.
Engine& GetEngine()
{
    static Engine* engine = new Engine();
    return *engine;
}

// The face names callers use, mapped to the faces this system installs; a generic family
// follows as a fallback when the first choice is missing.
std::vector<std::string> FamiliesFor(const std::string& faceName)
{
    // Keys are lower case because the lookup lowers the name first; an unlisted name goes to
    // fontconfig as it is.
    static const std::map<std::string, std::vector<std::string>> kMap = {
        { "", { "DejaVu Sans", "sans-serif" } },
        { "verdana", { "DejaVu Sans", "sans-serif" } },
        { "tahoma", { "Liberation Sans", "DejaVu Sans", "sans-serif" } },
        { "ms shell dlg", { "Liberation Sans", "DejaVu Sans", "sans-serif" } },
        { "ms shell dlg 2", { "Liberation Sans", "DejaVu Sans", "sans-serif" } },
        { "segoe ui", { "DejaVu Sans", "sans-serif" } },
        { "arial", { "Liberation Sans", "DejaVu Sans", "sans-serif" } },
        // The symbol face borrows its metrics; its glyphs are ours.
        { "marlett", { "DejaVu Sans", "sans-serif" } },
        { "times new roman", { "Liberation Serif", "DejaVu Serif", "serif" } },
        { "courier", { "Liberation Mono", "DejaVu Sans Mono", "monospace" } },
        { "courier new", { "Liberation Mono", "DejaVu Sans Mono", "monospace" } },
    };
    auto found = kMap.find(AsciiLowerCopy(faceName));
    if (found != kMap.end())
        return found->second;
    return { faceName };
}

// Finds a file for a name, weight and slant; the caller holds the engine lock. Failures are not
// cached, so a later call asks fontconfig again.
bool MatchFace(Engine& engine, const std::string& faceName, int weight, bool italic, FaceMatch& out)
{
    MatchKey key { AsciiLowerCopy(faceName), weight, italic };
    auto cached = engine.matches.find(key);
    if (cached != engine.matches.end()) {
        out = cached->second;
        return true;
    }
    if (!engine.fontconfigReady) {
        if (!FcInit())
            return false;
        engine.fontconfigReady = true;
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    for (const std::string& family : FamiliesFor(faceName))
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig has its own weight scale: 400 becomes 80 (regular) and 700 becomes 200 (bold).
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch: the first applies the configuration's rules,
    // the second fills in what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    FaceMatch found;
    FcChar8* text = nullptr;
    // The strings belong to match, so they are copied before it is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
        found.file = reinterpret_cast<const char*>(text);
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
        found.family = reinterpret_cast<const char*>(text);
    int value = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &value) == FcResultMatch)
        found.index = value;
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &value) == FcResultMatch)
        found.bold = value >= FC_WEIGHT_DEMIBOLD;
    if (FcPatternGetInteger(match, FC_SLANT, 0, &value) == FcResultMatch)
        found.italic = value != FC_SLANT_ROMAN;
    if (FcPatternGetInteger(match, FC_SPACING, 0, &value) == FcResultMatch)
        found.monospace = value >= FC_MONO;
    FcPatternDestroy(match);
    if (found.file.empty())
        return false;
    engine.matches.emplace(key, found);
    out = found;
    return true;
}

// Opens a face once per file and index and keeps it in engine.faces, so the returned pointer is
// borrowed and shared by fonts of different sizes. Null on failure, which is not remembered.
FT_Face OpenFace(Engine& engine, const std::string& file, int index)
{
    auto key = std::make_pair(file, index);
    auto cached = engine.faces.find(key);
    if (cached != engine.faces.end())
        return cached->second;
    if (!engine.library && FT_Init_FreeType(&engine.library) != 0) {
        engine.library = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(engine.library, file.c_str(), index, &face) != 0)
        return nullptr;
    // The em size is a divisor in Scale and ResolveFont, so a face where it is 0 is refused here.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    // RenderLocked looks glyphs up by code point, which needs the Unicode map.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    engine.faces.emplace(key, face);
    return face;
}

// Null when the face has no OS/2 table (FreeType marks a missing one with version 0xFFFF).
const TT_OS2* Os2TableOf(FT_Face face)
{
    auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    return os2 && os2->version != 0xFFFF ? os2 : nullptr;
}

// The cell the platform measures: the OS/2 "win" extents when the face has them.
void CellUnits(FT_Face face, int& ascent, int& descent)
{
    const TT_OS2* os2 = Os2TableOf(face);
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        // FreeType's descender is negative below the baseline; callers expect a positive depth.
        descent = -face->descender;
    }
}

bool FaceFileIsBold(FT_Face face)
{
    if (const TT_OS2* os2 = Os2TableOf(face); os2 && os2->usWeightClass > 0)
        return os2->usWeightClass >= FW_SEMIBOLD;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

// Font units to the nearest whole pixel: 1901 units at 16 ppem and 2048 units per em give 14.85,
// so 15.
int Scale(long units, int ppem, int unitsPerEm)
{
    return int(std::lround(double(units) * ppem / unitsPerEm));
}

FontMetrics ComputeMetrics(FT_Face face, int ppem, int boldPixels, bool monospace)
{
    FontMetrics m;
    const int upem = face->units_per_EM;
    int ascentUnits = 0;
    int descentUnits = 0;
    CellUnits(face, ascentUnits, descentUnits);
    m.ppem = ppem;
    m.ascent = std::max(1, Scale(ascentUnits, ppem, upem));
    m.descent = std::max(0, Scale(descentUnits, ppem, upem));
    // Taken from the rounded values so the parts add up: ascent 15 and descent 4 at 16 ppem leave
    // 3.
    m.internalLeading = std::max(0, m.ascent + m.descent - ppem);
    m.externalLeading = std::max(0, Scale(face->height - (ascentUnits + descentUnits), ppem, upem));

    const TT_OS2* os2 = Os2TableOf(face);
    // A face without a usable average gets half an em. boldPixels is added because RenderLocked
    // widens the advances of synthetic bold by the same amount.
    m.aveCharWidth = os2 && os2->xAvgCharWidth > 0
        ? Scale(os2->xAvgCharWidth, ppem, upem)
        : Scale(upem / 2, ppem, upem);
    m.aveCharWidth = std::max(1, m.aveCharWidth + boldPixels);
    m.maxCharWidth = std::max(m.aveCharWidth, Scale(face->max_advance_width, ppem, upem) + boldPixels);

    // Lines stay inside the cell, so they never reach past what GetTextExtentPoint32W measured.
    int thickness = std::max(1, Scale(face->underline_thickness, ppem, upem));
    // underline_position is the middle of the line, hence the half thickness. A line passing the
    // descent moves up: position 3, thickness 3 and descent 4 give 3 - 1 = 2, and as 2 + 3 > 4 the
    // top becomes 1.
    int top = std::max(1, Scale(-face->underline_position, ppem, upem) - thickness / 2);
    thickness = std::min(thickness, std::max(1, m.descent));
    if (top + thickness > m.descent)
        top = std::max(0, m.descent - thickness);
    m.underlineTop = top;
    m.underlineThickness = thickness;

    int strikePosition = 0;
    int strikeSize = 0;
    if (os2 && os2->yStrikeoutSize > 0) {
        strikePosition = Scale(os2->yStrikeoutPosition, ppem, upem);
        strikeSize = Scale(os2->yStrikeoutSize, ppem, upem);
    } else {
        strikeSize = Scale(face->underline_thickness, ppem, upem);
        // Without strikeout data the line sits a quarter em up: at 16 ppem and a thickness of 1,
        // its top is 4 + 1 = 5 rows above the baseline.
        strikePosition = Scale(upem / 4, ppem, upem) + strikeSize;
    }
    // The thickness is clamped first because it is the lower bound of the next clamp and must not
    // exceed the ascent there. The line then stays between the baseline and the top of the cell.
    m.strikeoutThickness = std::clamp(strikeSize, 1, m.ascent);
    m.strikeoutTop = std::clamp(strikePosition, m.strikeoutThickness, m.ascent);

    m.fixedPitch = monospace || FT_IS_FIXED_WIDTH(face);
    m.family = m.fixedPitch ? FF_MODERN : FF_SWISS;
    return m;
}

} // namespace

// face is borrowed from Engine::faces, while size belongs to the instance. glyphs is read and
// filled under the engine lock.
struct FontInstance::Impl {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    std::unordered_map<char32_t, std::shared_ptr<const Glyph>> glyphs;
};

FontInstance::~FontInstance()
{
    // There is no size to free when the instance was never set up or FT_New_Size failed. The lock
    // is needed because the size is taken off a face that other instances may be using.
    if (m_impl && m_impl->size) {
        std::lock_guard guard(GetEngine().lock);
        FT_Done_Size(m_impl->size);
    }
}

std::shared_ptr<FontInstance> ResolveFont(const LOGFONTW& logFont, ResolveOptions options)
{
    size_t faceLength = 0;
    // A name that fills the array may have no terminator, so the scan is bounded.
    while (faceLength < size_t(LF_FACESIZE) && logFont.lfFaceName[faceLength] != 0)
        ++faceLength;
    const std::string faceName = Utf16ToUtf8(std::u16string_view(logFont.lfFaceName, faceLength));

    const int weight = logFont.lfWeight <= 0 ? int(FW_NORMAL) : std::min<int>(logFont.lfWeight, 1000);
    const bool wantBold = weight >= FW_SEMIBOLD;
    const bool wantItalic = logFont.lfItalic != 0;
    const bool monochrome = logFont.lfQuality == NONANTIALIASED_QUALITY;

    Engine& engine = GetEngine();
    std::lock_guard guard(engine.lock);
    FaceMatch match;
    if (!MatchFace(engine, faceName, options.useStyledFaces ? weight : int(FW_NORMAL),
            options.useStyledFaces && wantItalic, match))
        return nullptr;
    FT_Face ftFace = OpenFace(engine, match.file, match.index);
    if (!ftFace)
        return nullptr;

    int ppem = kDefaultPpem;
    // Negative heights give the em size, positive ones the cell height. With 2048 units per em and
    // a cell of 1901 + 483 units, 16 gives 16 * 2048 / 2384 = 13.7, so 14 ppem, while -16 gives
    // 16. The smallest LONG can't be negated and goes straight to the maximum.
    if (logFont.lfHeight < 0) {
        ppem = logFont.lfHeight == std::numeric_limits<LONG>::min() ? kMaxPpem : -logFont.lfHeight;
    } else if (logFont.lfHeight > 0) {
        int ascentUnits = 0;
        int descentUnits = 0;
        CellUnits(ftFace, ascentUnits, descentUnits);
        ppem = int(std::lround(double(logFont.lfHeight) * ftFace->units_per_EM
            / std::max(1, ascentUnits + descentUnits)));
    }
    ppem = std::clamp(ppem, 1, kMaxPpem);

    // A family without the styled file gets its regular face back marked as slanted or bold (the
    // renderer is expected to synthesise), so only the face file itself tells what it carries.
    const bool faceItalic = match.italic && (ftFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    const bool faceBold = match.bold && FaceFileIsBold(ftFace);
    const bool oblique = wantItalic && !faceItalic;
    // A twenty-fourth of the em, at least one pixel: 1 at 16 ppem, 2 at 48.
    const int boldPixels = wantBold && !faceBold ? std::max(1, int(std::lround(ppem / 24.0))) : 0;

    const bool symbol = AsciiLowerCopy(faceName) == "marlett";
    // The key describes the result, not the request, so two names leading to the same file, size
    // and synthesis share an instance. symbol is part of it because "marlett" borrows a text face,
    // and letters and symbols would otherwise mix in one glyph cache.
    InstanceKey key { match.file, match.index, ppem, boldPixels, oblique, monochrome || symbol, symbol };
    auto existing = engine.instances.find(key);
    if (existing != engine.instances.end()) {
        if (auto alive = existing->second.lock())
            return alive;
    }

    auto instance = std::make_shared<FontInstance>();
    instance->m_impl = std::make_unique<FontInstance::Impl>();
    instance->m_impl->face = ftFace;
    if (FT_New_Size(ftFace, &instance->m_impl->size) != 0) {
        instance->m_impl->size = nullptr;
        return nullptr;
    }
    // FT_Set_Pixel_Sizes changes the face's active size, so without this call it would resize
    // another instance sharing the face.
    FT_Activate_Size(instance->m_impl->size);
    if (FT_Set_Pixel_Sizes(ftFace, 0, FT_UInt(ppem)) != 0)
        return nullptr;
    instance->m_metrics = ComputeMetrics(ftFace, ppem, boldPixels, match.monospace);
    instance->m_family = Utf8ToUtf16(match.family);
    instance->m_boldPixels = boldPixels;
    instance->m_oblique = oblique;
    instance->m_monochrome = monochrome || symbol;
    instance->m_symbol = symbol;
    if (symbol)
        instance->m_family = u"Marlett";
    instance->m_styledBold = faceBold;
    instance->m_styledItalic = faceItalic;

    // Sweeping dead entries whenever an instance is built keeps the map from growing with fonts no
    // longer in use.
    for (auto it = engine.instances.begin(); it != engine.instances.end();)
        it = it->second.expired() ? engine.instances.erase(it) : std::next(it);
    engine.instances[key] = instance;
    return instance;
}

// Fills out with one glyph per code point, in order; repeats share one Glyph. RenderLocked doesn't
// touch the map, so the slot reference stays valid across the call, and since it returns a glyph
// even on failure, a character that can't be rendered isn't tried again.
void FontInstance::Glyphs(const char32_t* codePoints, size_t count,
    std::vector<std::shared_ptr<const Glyph>>& out)
{
    out.clear();
    out.reserve(count);
    std::lock_guard guard(GetEngine().lock);
    for (size_t i = 0; i < count; ++i) {
        auto& slot = m_impl->glyphs[codePoints[i]];
        if (!slot)
            slot = RenderLocked(codePoints[i]);
        out.push_back(slot);
    }
}

// Renders one character; the caller holds the engine lock. A failure yields a glyph with an
// advance and no pixels, so the text after it keeps its place.
std::shared_ptr<const Glyph> FontInstance::RenderLocked(char32_t codePoint)
{
    auto glyph = std::make_shared<Glyph>();
    if (m_symbol) {
        // An em square standing on the cell's internal leading; characters without a symbol
        // advance and draw nothing.
        const int size = m_metrics.ppem;
        glyph->advance = size;
        if (RenderSymbol(codePoint, size, glyph->coverage)) {
            glyph->width = size;
            glyph->rows = size;
            // Rests the square on the cell's bottom: ascent 15 less internal leading 3 puts 12 of
            // 16 rows above the baseline and leaves 4 for a descent of 4.
            glyph->top = m_metrics.ascent - m_metrics.internalLeading;
        } else {
            glyph->coverage.clear();
        }
        return glyph;
    }
    FT_Face face = m_impl->face;
    FT_Activate_Size(m_impl->size);
    const FT_Int32 target = m_monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(codePoint));
    // Outlines first, so synthesis applies; faces that only carry bitmaps still draw.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | target) != 0
        && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | target) != 0
        && (index == 0 || FT_Load_Glyph(face, 0, FT_LOAD_DEFAULT | target) != 0)) {
        glyph->advance = m_metrics.aveCharWidth;
        return glyph;
    }
    FT_GlyphSlot slot = face->glyph;
    // Advances are in 64ths of a pixel; adding 32 before the shift rounds, so 608 (9.5 pixels)
    // becomes 10.
    glyph->advance = int((slot->advance.x + 32) >> 6) + m_boldPixels;

    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (m_oblique) {
            FT_Matrix shear { 0x10000, kObliqueShear, 0, 0x10000 };
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (m_boldPixels > 0) {
            // Grow to the right only: the extra width is exactly what the advance gained.
            FT_Pos strength = FT_Pos(m_boldPixels) * 64;
            FT_Outline_EmboldenXY(&slot->outline, strength, 0);
            FT_Outline_Translate(&slot->outline, strength / 2, 0);
        }
    }
    // A glyph loaded as a bitmap needs no rasterising.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP
        && FT_Render_Glyph(slot, m_monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return glyph;

    const FT_Bitmap& bitmap = slot->bitmap;
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    glyph->width = int(bitmap.width);
    glyph->rows = int(bitmap.rows);
    glyph->coverage.assign(size_t(glyph->width) * size_t(glyph->rows), 0);
    const int pitch = bitmap.pitch;
    for (int y = 0; y < glyph->rows; ++y) {
        // A negative pitch means rows are stored bottom up; reading them from the far end makes
        // coverage run top down.
        const unsigned char* row = pitch >= 0
            ? bitmap.buffer + size_t(y) * size_t(pitch)
            : bitmap.buffer + size_t(glyph->rows - 1 - y) * size_t(-pitch);
        BYTE* dst = glyph->coverage.data() + size_t(y) * size_t(glyph->width);
        for (int x = 0; x < glyph->width; ++x) {
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                // Eight pixels to a byte, leftmost in the high bit: x = 10 tests 0x20 of byte 1.
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                break;
            case FT_PIXEL_MODE_GRAY:
                // Other grey scales are stretched to 0..255: with 17 levels, 8 becomes 8 * 255 /
                // 16 = 127.
                dst[x] = bitmap.num_grays == 256 ? row[x]
                    : BYTE(row[x] * 255 / std::max<int>(1, bitmap.num_grays - 1));
                break;
            case FT_PIXEL_MODE_BGRA:
                dst[x] = row[x * 4 + 3];
                break;
            default:
                dst[x] = row[x] ? 255 : 0;
                break;
            }
        }
    }
    // The bitmap fallback can bring grey values into a monochrome font, so they are cut at 128 to
    // leave just 0 and 255.
    if (m_monochrome)
        for (BYTE& c : glyph->coverage)
            c = c >= 128 ? 255 : 0;
    return glyph;
}

std::vector<std::u16string> InstalledFamilies()
{
    Engine& engine = GetEngine();
    std::lock_guard guard(engine.lock);
    std::vector<std::u16string> out;
    if (!engine.fontconfigReady) {
        if (!FcInit())
            return out;
        engine.fontconfigReady = true;
    }
    // An empty pattern matches any font; the object set limits the result to the two properties
    // read below.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            FcBool scalable = FcFalse;
            // Only an explicit false drops a font; one without the property is kept.
            if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
                continue;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                out.push_back(Utf8ToUtf16(reinterpret_cast<const char*>(family)));
        }
        FcFontSetDestroy(set);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return out;
}

} // namespace gdi_detail
