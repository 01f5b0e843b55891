// Fonts: face choice, sizes, metrics, styles (real and synthesised) and the object calls.

#include "platform/base/LastError.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/tests/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace gdi_test;

TEST(Fonts, FaceNamesMapToInstalledFaces)
{
    struct Case {
        const char16_t* requested;
        std::set<std::u16string> expected;
    };
    // Where two faces are listed, either one passes. The two spellings of MS Shell Dlg show that
    // case does not matter, and the empty name has a default of its own.
    const Case cases[] = {
        { u"Verdana", { u"DejaVu Sans" } },
        { u"Tahoma", { u"Liberation Sans" } },
        { u"MS Shell Dlg", { u"Liberation Sans" } },
        { u"ms shell dlg", { u"Liberation Sans" } },
        { u"Marlett", { u"Marlett" } },
        { u"Segoe UI", { u"DejaVu Sans" } },
        { u"Arial", { u"Liberation Sans", u"DejaVu Sans" } },
        { u"", { u"DejaVu Sans" } },
        { u"Courier", { u"Liberation Mono", u"DejaVu Sans Mono" } },
        { u"Courier New", { u"Liberation Mono", u"DejaVu Sans Mono" } },
    };
    for (const Case& c : cases) {
        Font font({ c.requested, -12 });
        ASSERT_NE(font.get(), nullptr);
        Canvas canvas(10, 10);
        SelectObject(canvas.dc(), font.get());
        // The name is read back from the context, so it is the face actually chosen and not the
        // one requested.
        const std::u16string face = FaceOf(canvas.dc());
        EXPECT_TRUE(c.expected.count(face)) << std::string(face.begin(), face.end());
    }
}

TEST(Fonts, UnknownFaceNamesStillGiveAWorkingFont)
{
    // The last name has 31 characters, the longest that fits LOGFONTW's 32-character array with
    // its terminator.
    for (const char16_t* name : { u"NoSuchFaceAnywhere", u"\u65E5\u672C\u8A9E", u"1234567890123456789012345678901" }) {
        Font font({ name, -14 });
        ASSERT_NE(font.get(), nullptr);
        Canvas canvas(60, 30, GdiPixelFormat::Bgra32, RGB(0, 0, 0));
        SelectObject(canvas.dc(), font.get());
        EXPECT_FALSE(FaceOf(canvas.dc()).empty());
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(255, 255, 255));
        Draw(canvas.dc(), 2, 2, u"Hi");
        // A face name alone could belong to a font without usable glyphs, so the test also wants
        // ink on the black canvas.
        EXPECT_NE(canvas.InkBox(RGB(0, 0, 0)).right, 0);
    }
}

TEST(Fonts, CourierIsMonospaced)
{
    Font font({ u"Courier", -14 });
    Canvas canvas(10, 10);
    SelectObject(canvas.dc(), font.get());
    // The narrowest and the widest letters take the same room only when every cell is equal.
    EXPECT_EQ(Extent(canvas.dc(), u"iiii").cx, Extent(canvas.dc(), u"WWWW").cx);
    TEXTMETRICW tm {};
    GetTextMetricsW(canvas.dc(), &tm);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0); // clear means fixed pitch
    // The high four bits hold the family, the low ones the pitch flags, so the mask leaves the
    // family alone.
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_MODERN);

    Font proportional({ u"Verdana", -14 });
    SelectObject(canvas.dc(), proportional.get());
    EXPECT_LT(Extent(canvas.dc(), u"iiii").cx, Extent(canvas.dc(), u"WWWW").cx);
    GetTextMetricsW(canvas.dc(), &tm);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);
}

// Asks for each size twice, with a negative and a positive height, and checks which part of the
// metrics the number ends up in.
TEST(Fonts, HeightSignPicksCharacterOrCellHeight)
{
    struct Case {
        const char16_t* face;
        LONG height;
    };
    for (Case c : { Case { u"Verdana", 12 }, Case { u"Verdana", 16 }, Case { u"Verdana", 40 },
             Case { u"Arial", 13 }, Case { u"Courier", 20 }, Case { u"Times New Roman", 30 } }) {
        SCOPED_TRACE(std::to_string(c.height));
        Canvas canvas(10, 10);
        Font character({ c.face, -c.height });
        SelectObject(canvas.dc(), character.get());
        TEXTMETRICW tm {};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        // Negative: the em is exactly that many pixels; the cell adds the internal leading.
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.height);
        EXPECT_GT(tm.tmHeight, c.height);

        Font cell({ c.face, c.height });
        SelectObject(canvas.dc(), cell.get());
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        // A positive height asks for the whole cell, leading included; the result may be one pixel
        // off.
        EXPECT_NEAR(tm.tmHeight, c.height, 1);
        // The extent's height is that of the cell, not of the ink: a low letter like x still gives
        // tmHeight.
        EXPECT_EQ(Extent(canvas.dc(), u"x").cy, tm.tmHeight);
    }
}

TEST(Fonts, WatermarkSizeOfTwelvePointsIsSixteenPixels)
{
    // The watermark asks for -(points x LOGPIXELSY / 72).
    Canvas canvas(10, 10);
    // Adding 36, half of 72, rounds to the nearest pixel before the division truncates towards
    // zero: 12 x 96 + 36 = 1188, and -1188 / 72 gives -16.
    const int pixels = -(12 * GetDeviceCaps(canvas.dc(), LOGPIXELSY) + 36) / 72;
    EXPECT_EQ(pixels, -16);
    Font font({ u"Verdana", pixels });
    SelectObject(canvas.dc(), font.get());
    TEXTMETRICW tm {};
    GetTextMetricsW(canvas.dc(), &tm);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
    // DejaVu Sans's cell is 1.16 em.
    EXPECT_EQ(tm.tmHeight, 19);
}

TEST(Fonts, MetricsAreConsistent)
{
    // Height 0 leaves the size to the font mapper, so the checks below compare the metrics with
    // each other and not with a requested size.
    const FontSpec specs[] = { { u"Verdana", -8 }, { u"Verdana", -16, FW_BOLD }, { u"Arial", -30, FW_NORMAL, true },
        { u"Courier", -12 }, { u"Tahoma", 0 } };
    for (const FontSpec& spec : specs) {
        Font font(spec);
        Canvas canvas(10, 10);
        SelectObject(canvas.dc(), font.get());
        TEXTMETRICW tm {};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GT(tm.tmAscent, tm.tmDescent);
        EXPECT_GE(tm.tmInternalLeading, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        EXPECT_EQ(tm.tmWeight, spec.weight);
        EXPECT_EQ(tm.tmItalic != 0, spec.italic);
        EXPECT_EQ(tm.tmDigitizedAspectY, 96);
        EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
        // The average width is close to that of lower-case text.
        const SIZE sample = Extent(canvas.dc(), u"abcdefghijklmnopqrstuvwxyz");
        // The tolerance is half the average width plus a pixel: a reported average of 8 may be 5
        // pixels away from the alphabet's mean.
        EXPECT_NEAR(double(tm.tmAveCharWidth), sample.cx / 26.0, tm.tmAveCharWidth * 0.5 + 1);
    }
}

TEST(Fonts, BoldIsWiderThanRegular)
{
    // In these proportional faces bold must be strictly wider, at small sizes too, where rounding
    // could hide the gain.
    for (const char16_t* face : { u"Verdana", u"Arial", u"Tahoma", u"Segoe UI", u"MS Shell Dlg" }) {
        for (LONG height : { -11, -16, -32 }) {
            Font regular({ face, height });
            Font bold({ face, height, FW_BOLD });
            Canvas canvas(10, 10);
            SelectObject(canvas.dc(), regular.get());
            const LONG regularWidth = Extent(canvas.dc(), u"Hello").cx;
            SelectObject(canvas.dc(), bold.get());
            EXPECT_GT(Extent(canvas.dc(), u"Hello").cx, regularWidth) << height;
        }
    }
    // Monospaced bold keeps the cell width; the serif face's bold H, e, l and o are as wide as
    // its regular ones.
    for (const char16_t* face : { u"Courier", u"Times New Roman" }) {
        Font regular({ face, -16 });
        Font bold({ face, -16, FW_BOLD });
        Canvas canvas(10, 10);
        SelectObject(canvas.dc(), regular.get());
        const LONG regularWidth = Extent(canvas.dc(), u"Hello").cx;
        SelectObject(canvas.dc(), bold.get());
        EXPECT_GE(Extent(canvas.dc(), u"Hello").cx, regularWidth);
    }
}

TEST(Fonts, InstalledStyledFacesAreUsedWhenPresent)
{
    // fonts-dejavu-core carries DejaVu Sans Bold; fonts-liberation carries every style.
    struct Case {
        const char16_t* face;
        LONG weight;
        bool italic;
    };
    for (Case c : { Case { u"Verdana", FW_BOLD, false }, Case { u"Arial", FW_BOLD, false },
             Case { u"Arial", FW_NORMAL, true }, Case { u"Arial", FW_BOLD, true } }) {
        // ResolveFont is asked directly because the flags telling a real style from a synthesised
        // one are on the font instance, not in the GDI metrics.
        const LOGFONTW lf = MakeLogFont({ c.face, -16, c.weight, c.italic });
        auto instance = gdi_detail::ResolveFont(lf);
        ASSERT_NE(instance, nullptr);
        // The Styled flags mean that the font file itself has the style. With one installed for
        // each case, nothing may be synthesised on top.
        EXPECT_EQ(instance->StyledBold(), c.weight >= FW_SEMIBOLD);
        EXPECT_FALSE(instance->SyntheticBold());
        EXPECT_EQ(instance->StyledItalic(), c.italic);
        EXPECT_FALSE(instance->SyntheticItalic());
    }
}

TEST(Fonts, SynthesisedBoldAndItalicFromTheRegularFace)
{
    const char32_t text[] = { U'H', U'e', U'l', U'l', U'o' };
    // Fetches the five glyphs in text order, so that the same index compares the same letter
    // across styles. The const_cast lets the helper take its font by const reference.
    auto glyphsOf = [&](const gdi_detail::FontInstance& f) {
        std::vector<std::shared_ptr<const gdi_detail::Glyph>> glyphs;
        const_cast<gdi_detail::FontInstance&>(f).Glyphs(text, 5, glyphs);
        return glyphs;
    };
    // Adds up the coverage bytes, so both a wider and a darker glyph count as more ink.
    auto ink = [](const gdi_detail::Glyph& g) {
        long sum = 0;
        for (BYTE c : g.coverage)
            sum += c;
        return sum;
    };
    // With this option off, Verdana's installed bold and italic files are passed over, though the
    // default options pick them for the same requests. That makes the synthesis testable with a
    // family that has real styles.
    const gdi_detail::ResolveOptions synthesise { false };
    for (LONG height : { -12, -16, -48 }) {
        SCOPED_TRACE(height);
        auto regular = gdi_detail::ResolveFont(MakeLogFont({ u"Verdana", height }), synthesise);
        auto bold = gdi_detail::ResolveFont(MakeLogFont({ u"Verdana", height, FW_BOLD }), synthesise);
        auto italic = gdi_detail::ResolveFont(MakeLogFont({ u"Verdana", height, FW_NORMAL, true }), synthesise);
        ASSERT_TRUE(regular && bold && italic);
        EXPECT_TRUE(bold->SyntheticBold());
        EXPECT_FALSE(bold->StyledBold());
        EXPECT_TRUE(italic->SyntheticItalic());
        EXPECT_FALSE(italic->StyledItalic());

        const auto r = glyphsOf(*regular);
        const auto b = glyphsOf(*bold);
        const auto i = glyphsOf(*italic);
        // Each letter is checked by itself, so a gain in one cannot make up for a loss in another.
        for (size_t k = 0; k < 5; ++k) {
            // Bold grows the advance by whole pixels and inks more; the ink stays left of the pen.
            EXPECT_GT(b[k]->advance, r[k]->advance);
            EXPECT_GT(ink(*b[k]), ink(*r[k]));
            // The ink's right edge may pass the advance by one pixel at most, which keeps
            // thickened letters from running into the next one.
            EXPECT_LE(b[k]->left + b[k]->width, b[k]->advance + 1);
            // Italic keeps the advance and leans: its top row starts right of the regular one.
            EXPECT_EQ(i[k]->advance, r[k]->advance);
        }
        // The H's top-left ink leans right of its bottom-left ink.
        const gdi_detail::Glyph& h = *i[0];
        // Finds the first pixel in a row that is more than about half covered, which skips the
        // faint edges of antialiasing. It gives -1 for a row without one. The coverage rows lie
        // packed, width bytes each, with row 0 at the top.
        auto firstInk = [&](int row) {
            for (int x = 0; x < h.width; ++x)
                if (h.coverage[size_t(row) * h.width + x] > 128)
                    return x;
            return -1;
        };
        EXPECT_GT(firstInk(0), firstInk(h.rows - 1));
    }
}

TEST(Fonts, AFamilyWithoutStyledFilesLeansAndThickensItsOnlyFace)
{
    // DejaVu Sans Light (fonts-dejavu-extra) has one upright, light file; fontconfig hands it back
    // marked slanted or bold for a styled request, and only synthesis makes the text look styled.
    // DejaVu Sans (Verdana) has real oblique and bold files, which must not be styled twice.
    struct Case {
        const char16_t* face;
        LONG weight;
        bool italic;
        bool syntheticBold;
        bool syntheticItalic;
    };
    // The last two columns say which styles must be synthesised. The Light face needs each one
    // asked for, both at once for bold italic; Verdana needs none.
    const Case cases[] = {
        { u"DejaVu Sans Light", FW_NORMAL, true, false, true },
        { u"DejaVu Sans Light", FW_BOLD, false, true, false },
        { u"DejaVu Sans Light", FW_BOLD, true, true, true },
        { u"Verdana", FW_NORMAL, true, false, false },
        { u"Verdana", FW_BOLD, true, false, false },
    };
    // Left edge of the ink of a tall upright stroke ("l") in a row of the canvas.
    auto leftInk = [](const Canvas& canvas, int y) {
        for (int x = 0; x < canvas.width(); ++x)
            if (GetRValue(canvas.At(x, y)) > 128)
                return x;
        return -1;
    };
    // The text is white on black, so the red channel alone tells how much of a pixel is covered.
    auto inkOf = [](const Canvas& canvas) {
        long sum = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                sum += GetRValue(canvas.At(x, y));
        return sum;
    };
    // Draws one "l" and hands back the canvas. It lives on the heap because it outlasts the font,
    // which is destroyed on return.
    auto draw = [](const FontSpec& spec) {
        Font font(spec);
        auto canvas = std::make_unique<Canvas>(80, 80, GdiPixelFormat::Bgra32, RGB(0, 0, 0));
        SelectObject(canvas->dc(), font.get());
        SetBkMode(canvas->dc(), TRANSPARENT);
        SetTextColor(canvas->dc(), RGB(255, 255, 255));
        Draw(canvas->dc(), 20, 4, u"l");
        // The stock font replaces the local one so that the returned canvas does not keep a font
        // about to be destroyed.
        SelectObject(canvas->dc(), GetStockObject(SYSTEM_FONT));
        return canvas;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face))
            + (c.weight >= FW_BOLD ? " bold" : "") + (c.italic ? " italic" : ""));
        // The flags show what the resolver decided; the drawing further down shows that the
        // decision reaches the pixels.
        auto instance = gdi_detail::ResolveFont(MakeLogFont({ c.face, -64, c.weight, c.italic }));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->SyntheticBold(), c.syntheticBold);
        // A bold request must be met in exactly one way. For Light in bold the synthetic flag is
        // true, so the styled one must be false; for Verdana it is the reverse. Italic follows the
        // same rule below.
        EXPECT_EQ(instance->StyledBold(), c.weight >= FW_BOLD && !c.syntheticBold);
        EXPECT_EQ(instance->SyntheticItalic(), c.syntheticItalic);
        EXPECT_EQ(instance->StyledItalic(), c.italic && !c.syntheticItalic);

        const auto upright = draw({ c.face, -64 });
        const auto styled = draw({ c.face, -64, c.weight, c.italic });
        const RECT box = styled->InkBox(RGB(0, 0, 0));
        // The slant is measured between two rows just inside the ends of the stroke. A box of 21
        // rows puts them at 2 and 18, far enough apart for a lean to show; a shorter one ends the
        // test.
        ASSERT_GT(box.bottom - box.top, 20);
        const int top = leftInk(*styled, box.top + 2);
        const int bottom = leftInk(*styled, box.bottom - 3);
        if (c.italic) {
            // A lean of more than 4 pixels cannot come from edge smoothing, whereas the upright
            // stroke below may waver by one.
            EXPECT_GT(top, bottom + 4) << "the stroke leans right";
        } else {
            EXPECT_NEAR(top, bottom, 1) << "the stroke stands upright";
        }
        if (c.weight >= FW_BOLD) {
            // Bold must add over a quarter more ink: 1000 for the upright stroke asks for more
            // than 1250. Multiplying first keeps the integer division from dropping the fraction.
            EXPECT_GT(inkOf(*styled), inkOf(*upright) * 5 / 4) << "the stroke is heavier";
        }
    }
}

// Sized faces are shared by the file and size a request resolves to, not by the name asked for.
// All three pointers are held during the comparison, so an address cannot have been reused.
TEST(Fonts, EqualRequestsShareOneSizedFace)
{
    auto a = gdi_detail::ResolveFont(MakeLogFont({ u"Verdana", -16 }));
    auto b = gdi_detail::ResolveFont(MakeLogFont({ u"Segoe UI", -16 }));
    auto c = gdi_detail::ResolveFont(MakeLogFont({ u"Verdana", -17 }));
    EXPECT_EQ(a.get(), b.get()); // both are DejaVu Sans at 16 pixels
    EXPECT_NE(a.get(), c.get());
}

TEST(Fonts, AbsurdHeightsAreClampedNotFatal)
{
    // INT_MIN is the hardest one: its positive counterpart does not fit in 32 bits, so plain
    // negation would overflow. The small heights check the other end, where the cell must still be
    // at least a pixel high.
    for (LONG height : { LONG(INT_MIN), LONG(INT_MAX), -1, 1, -100000 }) {
        Font font({ u"Verdana", height });
        ASSERT_NE(font.get(), nullptr) << height;
        Canvas canvas(30, 30);
        SelectObject(canvas.dc(), font.get());
        TEXTMETRICW tm {};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_GT(tm.tmHeight, 0);
        // The em, which is the cell less its internal leading, stops at 2048 pixels however large
        // the request is.
        EXPECT_LE(tm.tmHeight - tm.tmInternalLeading, 2048);
        EXPECT_TRUE(Draw(canvas.dc(), 0, 0, u"W"));
    }
}

TEST(Fonts, GetObjectReturnsTheLogicalFont)
{
    const LOGFONTW lf = MakeLogFont({ u"Verdana", -13, FW_BOLD, true, true, false, NONANTIALIASED_QUALITY });
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    // Size 0 with no buffer is a query: it returns the bytes needed and writes nothing.
    EXPECT_EQ(GetObjectW(font, 0, nullptr), int(sizeof(LOGFONTW)));
    LOGFONTW back {};
    EXPECT_EQ(GetObjectW(font, sizeof(back), &back), int(sizeof(LOGFONTW)));
    // A byte-by-byte comparison takes in the whole face name array, including what follows the
    // terminator, so the structure must come back unchanged.
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof(lf)), 0);
    EXPECT_TRUE(DeleteObject(font));
}

TEST(Fonts, ObjectCallsRejectDeadOrForeignHandles)
{
    int notAnObject = 0;
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The address of a local int was never given out as a handle, so each call has to notice that:
    // the error is set here, and the type below is 0.
    EXPECT_FALSE(DeleteObject(&notAnObject));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(GetObjectType(&notAnObject), 0u);

    Canvas canvas(10, 10);
    // Null means that nothing was selected; the context itself is valid, so the refusal is due to
    // the object.
    EXPECT_EQ(SelectObject(canvas.dc(), &notAnObject), nullptr);
    EXPECT_FALSE(DeleteObject(canvas.dc())); // contexts go through DeleteDC

    const LOGFONTW lf = MakeLogFont({ u"Verdana", -13 });
    HFONT font = CreateFontIndirectW(&lf);
    EXPECT_TRUE(DeleteObject(font));
    // The first deletion ends the handle's life, so repeating it must fail rather than free the
    // font twice.
    EXPECT_FALSE(DeleteObject(font));
}

TEST(Fonts, SelectReturnsThePreviousFontAndDeletedFontsKeepDrawing)
{
    Canvas canvas(120, 40, GdiPixelFormat::Bgra32, RGB(0, 0, 0));
    Canvas reference(120, 40, GdiPixelFormat::Bgra32, RGB(0, 0, 0));
    HGDIOBJ initial = GetCurrentObject(canvas.dc(), OBJ_FONT);
    EXPECT_EQ(initial, GetStockObject(DEFAULT_GUI_FONT));

    const LOGFONTW lf = MakeLogFont({ u"Verdana", -20, FW_BOLD });
    HFONT font = CreateFontIndirectW(&lf);
    // A second font from the same request stays alive and draws the reference picture.
    Font same({ u"Verdana", -20, FW_BOLD });
    EXPECT_EQ(SelectObject(canvas.dc(), font), initial);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), font);
    SelectObject(reference.dc(), same.get());

    // The font is deleted while selected. The context must keep what it needs for drawing, or the
    // text below would differ from the reference.
    EXPECT_TRUE(DeleteObject(font));
    Draw(canvas.dc(), 3, 3, u"Hello");
    Draw(reference.dc(), 3, 3, u"Hello");
    EXPECT_TRUE(canvas.SamePixels(reference));
    EXPECT_EQ(SelectObject(canvas.dc(), initial), font); // the stale handle comes back, harmless
    EXPECT_EQ(SelectObject(canvas.dc(), font), nullptr); // but cannot be selected again
}

TEST(Fonts, StockFontsSurviveDeletion)
{
    for (int index : { DEFAULT_GUI_FONT, SYSTEM_FONT, ANSI_FIXED_FONT }) {
        HGDIOBJ stock = GetStockObject(index);
        ASSERT_NE(stock, nullptr) << index;
        EXPECT_EQ(GetStockObject(index), stock);
        // Deleting a stock object reports success but has no effect: the handle is still a font
        // afterwards. Stock handles are shared by all callers, so one of them must not be able to
        // take a font away from the rest.
        EXPECT_TRUE(DeleteObject(stock));
        EXPECT_EQ(GetObjectType(stock), OBJ_FONT);
    }
    // An index that names no stock object gives null instead of some default font.
    EXPECT_EQ(GetStockObject(12345), nullptr);
}
