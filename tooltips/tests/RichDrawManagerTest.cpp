/*
 * Checks the tooltips' drawing helpers by painting on small in-memory surfaces and reading single
 * pixels back, so that rounding and rectangle edges are pinned down. The colour functions are
 * plain arithmetic called without an object; the drawing calls go through a manager that is handed
 * a target device context. A typical test fills a surface with a background, draws, and probes
 * pixels on both sides of an edge. Bitmaps made by the two helpers here belong to the test, which
 * deletes them.
 */
#include "tooltips/RichDrawManager.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/gdi/tests/PixelTestSupport.h"

using gdi_test::Surface;

TEST(RichDrawManagerTest, ColourArithmetic)
{
    // The values are 0xAARRGGBB, not a COLORREF with red in the low byte: 0x80FF8040 is weighed as
    // red 255, green 128, blue 64. Fractions are cut off, so 158.677 becomes 0x9E, and grey and
    // invert pass the alpha byte through. Darken multiplies by the factor (50 × 0.75 = 37.5,
    // stored as 0x25); lighten multiplies by 1 plus it (200 becomes 250) and stops at 255.
    struct Case {
        const char* what;
        DWORD got, expected;
    } cases[] = {
        { "grey", CRichDrawManager::GrayColor(0x80FF8040), 0x809E9E9E }, // 76.245 + 75.136 + 7.296 = 158.677
        { "grey of white", CRichDrawManager::GrayColor(0x00FFFFFF), 0x00FFFFFF },
        { "invert", CRichDrawManager::InvertColor(0xFF102030), 0xFFEFDFCF },
        { "darken", CRichDrawManager::DarkenColor(0x00C86432, 0.75), 0x00964B25 },
        { "darken by 1 is no change", CRichDrawManager::DarkenColor(0x00C86432, 1.0), 0x00C86432 },
        { "lighten", CRichDrawManager::LightenColor(0x00C86432, 0.25), 0x00FA7D3E },
        { "lighten caps", CRichDrawManager::LightenColor(0x00F0F0F0, 0.25), 0x00FFFFFF },
        { "lighten above 1 is no change", CRichDrawManager::LightenColor(0x00102030, 1.5), 0x00102030 },
        { "mix", CRichDrawManager::MixColors(0x00000000, 0x00FF8040, 0.5, 0.5), 0x007F4020 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what << std::hex << " got " << c.got;
}

TEST(RichDrawManagerTest, GradientHas64Bands)
{
    // 128 columns over 64 bands make 2 pixels a band: columns 0 and 1 share the begin colour, and
    // column 2 opens band 1, which is (3, 2, 1) after integer division.
    Surface surface(128, 4);
    CRichDrawManager manager;
    manager.FillGradient(surface.dc(), RECT{ 0, 0, 128, 4 }, RGB(0, 0, 0), RGB(255, 128, 64), true);
    EXPECT_EQ(surface.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(surface.At(1, 3), RGB(0, 0, 0));
    EXPECT_EQ(surface.At(2, 0), RGB(255 / 64, 128 / 64, 64 / 64));
    // Band i lies i/64 of the way to the end colour and the last band is 63, which gives (251,
    // 126, 63).
    EXPECT_EQ(surface.At(127, 0), RGB(255 * 63 / 64, 128 * 63 / 64, 64 * 63 / 64)); // never quite the end colour
    // Narrower than 64 pixels: empty bands are skipped, every column is still painted.
    Surface narrow(10, 1, RGB(1, 2, 3));
    // A gradient from white to black has three equal channels in each band, so a pixel still
    // reading (1, 2, 3) was left unpainted.
    manager.FillGradient(narrow.dc(), RECT{ 0, 0, 10, 1 }, RGB(255, 255, 255), RGB(0, 0, 0), true);
    for (int x = 0; x < 10; ++x)
        EXPECT_NE(narrow.At(x, 0), RGB(1, 2, 3)) << x;
}

TEST(RichDrawManagerTest, PaletteBitmapBlendsAndDraws)
{
    CRichDib dib;
    EXPECT_EQ(dib.Create(0, 5), nullptr);
    EXPECT_EQ(dib.Create(100000, 100000), nullptr);
    BYTE* bits = dib.Create(5, 3);
    ASSERT_NE(bits, nullptr);
    // One byte a pixel, with each row padded to a multiple of 4 bytes: 5 becomes 8, and 3 rows
    // make 24.
    EXPECT_EQ(dib.Stride(), 8);
    EXPECT_EQ(dib.Header().biSizeImage, 24u);
    dib.Palette()[1] = RGBQUAD{ 200, 100, 0, 0 }; // blue, green, red
    dib.BlendPalette(150, RGB(0, 0, 0));             // capped at 100 percent: all black
    EXPECT_EQ(dib.Palette()[1].rgbBlue, 0);
    dib.Palette()[1] = RGBQUAD{ 200, 100, 0, 0 };
    // The percentage is the weight of the passed colour and the rest stays with the entry: blue
    // (6375 + 15000) / 100 = 213, red 6375 / 100 = 63.
    dib.BlendPalette(25, RGB(255, 255, 255));
    EXPECT_EQ(dib.Palette()[1].rgbBlue, (255 * 25 + 200 * 75) / 100);
    EXPECT_EQ(dib.Palette()[1].rgbRed, (255 * 25) / 100);
    const RGBQUAD one = dib.Palette()[1];
    const RGBQUAD zero = dib.Palette()[0];
    bits[0] = 1; // bottom row, left pixel
    Surface surface(7, 5, RGB(9, 9, 9));
    // The bitmap lands on columns 1 to 5 and rows 1 to 3. Its rows are stored bottom first, so the
    // first byte shows at (1, 3); columns 0 and 6 are just outside.
    dib.Draw(surface.dc(), 1, 1);
    EXPECT_EQ(surface.At(1, 3), RGB(one.rgbRed, one.rgbGreen, one.rgbBlue));
    EXPECT_EQ(surface.At(1, 1), RGB(zero.rgbRed, zero.rgbGreen, zero.rgbBlue));
    EXPECT_EQ(surface.At(0, 0), RGB(9, 9, 9));
    EXPECT_EQ(surface.At(6, 1), RGB(9, 9, 9));
}

TEST(RichDrawManagerTest, ConstantAlphaBlend)
{
    Surface source(4, 4, RGB(200, 100, 0));
    Surface destination(6, 6, RGB(0, 100, 250));
    CRichDrawManager manager;
    // The last argument is the source's weight in percent: red 200 × 0.25 = 50, while green is 100
    // on both sides and does not move. The block covers 1 to 4 in both directions, so (0, 0) and
    // (5, 5) are its nearest outside neighbours.
    manager.AlphaBlend(source.dc(), destination.dc(), 1, 1, 4, 4, 25);
    EXPECT_EQ(destination.At(1, 1), RGB(50, 100, 187)); // 250 × 0.75 = 187.5, truncated
    EXPECT_EQ(destination.At(4, 4), RGB(50, 100, 187));
    EXPECT_EQ(destination.At(0, 0), RGB(0, 100, 250));
    EXPECT_EQ(destination.At(5, 5), RGB(0, 100, 250));
    manager.AlphaBlend(source.dc(), destination.dc(), 1, 1, 4, 4, 100);
    EXPECT_EQ(destination.At(2, 2), RGB(200, 100, 0));
}

namespace {

// A 32-bit bitmap of one colour with one pixel of another.
HBITMAP MakeBitmap(HDC like, int width, int height, COLORREF fill, COLORREF dot)
{
    // Made from the caller's device context: a fresh memory context holds a monochrome bitmap, and
    // one compatible with that would be monochrome too. The caller owns the result and frees it
    // with DeleteObject.
    HBITMAP bitmap = CreateCompatibleBitmap(like, width, height);
    HDC dc = CreateCompatibleDC(like);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{ 0, 0, width, height };
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetPixel(dc, 0, 0, dot);
    // A bitmap can be selected into only one device context at a time and cannot be deleted while
    // selected, so it is taken out before it is handed back.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

} // namespace

TEST(RichDrawManagerTest, EffectsOutsideTheKnownOnesFillSolidAndPatternsStayInTheirColours)
{
    CRichDrawManager manager;
    for (int effect : { 0, -1, 16, 1000 }) {
        Surface surface(20, 10, RGB(1, 2, 3));
        manager.FillEffect(surface.dc(), RECT{ 2, 2, 12, 8 }, effect, RGB(10, 20, 30), RGB(0, 0, 0), RGB(0, 0, 0), 0, 0);
        EXPECT_EQ(surface.At(2, 2), RGB(10, 20, 30)) << effect;
        // Right and bottom edges are exclusive: the rectangle 2, 2, 12, 8 ends at pixel (11, 7),
        // and (12, 8) keeps the background.
        EXPECT_EQ(surface.At(11, 7), RGB(10, 20, 30)) << effect;
        EXPECT_EQ(surface.At(12, 8), RGB(1, 2, 3)) << effect;
    }
    // Every pattern lands inside its rectangle, in colours between the end (black) and the begin
    // (pure red) colour, and uses more than one of them.
    for (int effect = 7; effect <= 15; ++effect) {
        // Neither red nor black has any green or blue, so a blue background exposes both a pixel
        // missed inside the rectangle and one painted outside it.
        Surface surface(40, 30, RGB(0, 0, 255));
        manager.FillEffect(surface.dc(), RECT{ 5, 5, 35, 25 }, effect, RGB(255, 0, 0), RGB(128, 0, 0), RGB(0, 0, 0), 10, 0);
        int blue = 0;
        std::set<COLORREF> colours;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const COLORREF c = surface.At(x, y);
                const bool inside = x >= 5 && x < 35 && y >= 5 && y < 25;
                if (!inside) {
                    blue += c == RGB(0, 0, 255);
                    continue;
                }
                EXPECT_EQ(GetGValue(c), 0) << effect;
                EXPECT_EQ(GetBValue(c), 0) << effect;
                colours.insert(c);
            }
        EXPECT_EQ(blue, 40 * 30 - 30 * 20) << effect;
        EXPECT_GT(colours.size(), 3u) << effect;
    }
    // Split gradients: the halves meet at the end colour.
    Surface split(128, 1);
    // Each half has 64 columns, one a band: column 63 is 255 × 63 / 64 = 251, and column 64 starts
    // the way back at exactly the end colour.
    manager.FillEffect(split.dc(), RECT{ 0, 0, 128, 1 }, 3, RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255), 0, 0);
    EXPECT_EQ(split.At(0, 0), RGB(0, 0, 0));
    EXPECT_GT(GetRValue(split.At(63, 0)), 240);
    EXPECT_EQ(split.At(64, 0), RGB(255, 255, 255));
}

TEST(RichDrawManagerTest, ShadowsDarkenThroughTheirMask)
{
    Surface surface(30, 20, RGB(200, 100, 50));
    CRichDrawManager manager;
    // A hard mask: black left half (full shadow), grey quarter, white rest (none).
    HBITMAP mask = MakeBitmap(surface.dc(), 20, 10, RGB(255, 255, 255), RGB(255, 255, 255));
    {
        HDC dc = CreateCompatibleDC(surface.dc());
        HGDIOBJ old = SelectObject(dc, mask);
        RECT black{ 0, 0, 10, 10 }, grey{ 10, 0, 15, 10 };
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 0)), g = CreateSolidBrush(RGB(128, 128, 128));
        FillRect(dc, &black, b);
        FillRect(dc, &grey, g);
        DeleteObject(b);
        DeleteObject(g);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    // Mask column m lands on surface column 5 + m: 5 is in the black part, 16 is mask column 11 in
    // the grey part, 22 is column 17 in the white part, and 4 lies before the mask.
    manager.DrawShadow(surface.dc(), 5, 5, 20, 10, mask, false, 0, 0);
    EXPECT_EQ(surface.At(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(surface.At(16, 8), RGB(100, 50, 25)); // × 128/255, truncated
    EXPECT_EQ(surface.At(22, 8), RGB(200, 100, 50));
    EXPECT_EQ(surface.At(4, 5), RGB(200, 100, 50));

    // Soft: the edge of the shadow is a ramp, the middle of a large black area is black.
    Surface soft(60, 40, RGB(200, 200, 200));
    HBITMAP black = MakeBitmap(soft.dc(), 40, 30, RGB(0, 0, 0), RGB(0, 0, 0));
    manager.DrawShadow(soft.dc(), 10, 5, 40, 30, black, true, 6, 6); // even blur counts as 7
    // 20 columns and 15 rows inside the shadow, further than a blur of 7 reaches, so fully black.
    // Column 10 lies on the ramp, and the ramp stays within the rectangle: column 9 is untouched.
    EXPECT_EQ(soft.At(30, 20), RGB(0, 0, 0));
    const int edge = GetRValue(soft.At(10, 20));
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 200);
    EXPECT_EQ(soft.At(9, 20), RGB(200, 200, 200));
    DeleteObject(mask);
    DeleteObject(black);
}

TEST(RichDrawManagerTest, BitmapsDrawOpaqueUnlessTheMaskColourOccursAndEffectsApply)
{
    CRichDrawManager manager;
    Surface surface(20, 10, RGB(0, 0, 255));
    HBITMAP bitmap = MakeBitmap(surface.dc(), 4, 4, RGB(200, 100, 0), RGB(255, 0, 255));
    manager.DrawBitmap(surface.dc(), 1, 1, 4, 4, bitmap, true, RGB(255, 0, 255), 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(surface.At(1, 1), RGB(0, 0, 255)) << "the mask colour stays transparent";
    EXPECT_EQ(surface.At(2, 2), RGB(200, 100, 0));
    // A mask colour that does not occur: fully opaque; grey effect; stretched to 8 by 8.
    manager.DrawBitmap(surface.dc(), 10, 1, 8, 8, bitmap, true, RGB(1, 2, 3), 1, false, 0, 0, 0, 0, 0);
    // The 4 × 4 image doubles to 8 × 8 from (10, 1), so this is its magenta corner, now an
    // ordinary colour, and (17, 8) is the far corner in the fill colour. Effect 1 turns both grey.
    EXPECT_EQ(surface.At(10, 1), RGB(105, 105, 105)); // grey of magenta: 76.2 + 29.1
    EXPECT_EQ(surface.At(17, 8), RGB(118, 118, 118)); // 59.8 + 58.7
    DeleteObject(bitmap);
}

TEST(RichDrawManagerTest, BorderRectanglesAndStyledLines)
{
    CRichDrawManager manager;
    Surface surface(20, 20);
    // The four numbers are edges, not a position and a size: with right = 12 the right line is
    // drawn at column 11. The first colour goes to the left and top, the second to the right and
    // bottom.
    manager.DrawBorderRectangle(surface.dc(), 2, 2, 12, 12, RGB(255, 0, 0), RGB(0, 0, 255), 1, 1);
    EXPECT_EQ(surface.At(2, 6), RGB(255, 0, 0));  // left
    EXPECT_EQ(surface.At(6, 2), RGB(255, 0, 0));  // top
    EXPECT_EQ(surface.At(11, 6), RGB(0, 0, 255)); // right
    EXPECT_EQ(surface.At(6, 11), RGB(0, 0, 255)); // bottom
    EXPECT_EQ(surface.At(6, 6), RGB(255, 255, 255));
    manager.DrawBorderRectangle(surface.dc(), 0, 0, 20, 20, RGB(0, 0, 0), RGB(0, 0, 0), 1, 0); // width 0: nothing
    EXPECT_EQ(surface.At(0, 5), RGB(255, 255, 255));
    manager.DrawStyledLine(surface.dc(), 1, 0, 15, 20, 15, RGB(0, 128, 0), 6);
    EXPECT_EQ(surface.At(5, 15), RGB(0, 128, 0));
    EXPECT_EQ(surface.At(5, 17), RGB(0, 128, 0)) << "double: a second line 2 pixels below";
    EXPECT_EQ(surface.At(5, 16), RGB(255, 255, 255));
}

namespace {

// A 32-bit top-down bitmap whose every pixel is `raw` (0xAARRGGBB).
HBITMAP MakeRawBitmap(int width, int height, DWORD raw)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap and goes with it when the caller deletes it.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Written straight to memory because a COLORREF has no alpha for a GDI fill to set. 32-bit
    // rows need no padding, so the pixels form one run.
    std::fill_n(static_cast<DWORD*>(bits), size_t(width) * size_t(height), raw);
    return bitmap;
}

} // namespace

TEST(RichDrawManagerTest, ImageEffectsShadowsAndTheShadowsRoom)
{
    // The effect is a set of bits, such as 1 for grey and 2 for darken, so 3 is both: grey of
    // (200, 100, 40) is 123.06, cut to 123, and × 0.75 gives 92. The image lies on 4 to 11 and its
    // shifted place on 6 to 13, so (12, 12) is in the shifted place only, (10, 10) in both and (5,
    // 12) in neither.
    struct Case {
        const char* what;
        DWORD effect;
        bool shadowRoom;
        COLORREF shadow;
        POINT probe;
        COLORREF expected;
    } cases[] = {
        { "plain", 0, false, 0, { 5, 5 }, RGB(200, 100, 40) },
        { "darken", 2, false, 0, { 5, 5 }, RGB(150, 75, 30) },
        { "lighten", 4, false, 0, { 5, 5 }, RGB(250, 125, 50) },
        { "grey, then darkened", 3, false, 0, { 5, 5 }, RGB(92, 92, 92) }, // 123 × 0.75
        { "monochrome in the shadow colour", 8, false, RGB(0, 128, 0), { 5, 5 }, RGB(0, 128, 0) },
        { "invert", 0x8000, false, 0, { 5, 5 }, RGB(55, 155, 215) },
        // No shadow in the effect: the image itself sits on the shadow's place.
        { "lifted: moved", 0, true, 0, { 12, 12 }, RGB(200, 100, 40) },
        { "lifted: left its place", 0, true, 0, { 4, 4 }, RGB(0, 0, 255) },
        // A hard shadow: the offset area darkened through the shadow colour, the image on top.
        { "hard shadow", 0x100, true, RGB(0, 0, 0), { 12, 12 }, RGB(0, 0, 0) },
        { "hard shadow, grey", 0x100, true, RGB(128, 128, 128), { 12, 12 }, RGB(0, 0, 128) },
        { "hard shadow: image stays", 0x100, true, RGB(0, 0, 0), { 10, 10 }, RGB(200, 100, 40) },
        { "hard shadow: beside it", 0x100, true, RGB(0, 0, 0), { 5, 12 }, RGB(0, 0, 255) },
        { "shadow without room", 0x100, false, RGB(0, 0, 0), { 12, 12 }, RGB(0, 0, 255) },
    };
    CRichDrawManager manager;
    for (const Case& c : cases) {
        Surface surface(20, 20, RGB(0, 0, 255));
        HBITMAP bitmap = MakeBitmap(surface.dc(), 8, 8, RGB(200, 100, 40), RGB(200, 100, 40));
        // The shadow colour scales the background instead of covering it: grey 128 turns blue 255
        // into 128, black turns it into 0. The offset of 2, 2 has no effect unless the shadow's
        // room is asked for.
        manager.DrawBitmap(surface.dc(), 4, 4, 8, 8, bitmap, false, 0, c.effect, c.shadowRoom, 2, 2, 0, 0, c.shadow);
        EXPECT_EQ(surface.At(c.probe.x, c.probe.y), c.expected) << c.what;
        DeleteObject(bitmap);
    }

    // Pixels with alpha are blended by it, not masked.
    Surface surface(10, 10, RGB(0, 0, 255));
    // Half alpha over a red that is not scaled down by it. The draw has to weigh the colour
    // itself; taken as premultiplied, red would stay 255.
    HBITMAP half = MakeRawBitmap(4, 4, 0x80FF0000);
    manager.DrawBitmap(surface.dc(), 2, 2, 4, 4, half, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_TRUE(manager.m_bHasAlpha);
    EXPECT_EQ(surface.At(3, 3), RGB(128, 0, 127)); // 255 × 128/255 and 255 × 127/255
    EXPECT_EQ(surface.At(1, 1), RGB(0, 0, 255));
    DeleteObject(half);
}

TEST(RichDrawManagerTest, StripCellsTilesAndPerPixelBlending)
{
    CRichDrawManager manager;
    Surface surface(40, 20, RGB(0, 0, 255));
    // A strip of 3 × 2 cells of 4 by 4, cell n in red n × 30.
    HBITMAP strip = MakeBitmap(surface.dc(), 12, 8, 0, 0);
    {
        HDC dc = CreateCompatibleDC(surface.dc());
        HGDIOBJ old = SelectObject(dc, strip);
        for (int n = 0; n < 6; ++n) {
            // Cells are numbered along the row first: 4 is column 4 % 3 = 1, row 4 / 3 = 1, in red
            // 4 × 30 + 10 = 130.
            RECT cell{ (n % 3) * 4, (n / 3) * 4, (n % 3) * 4 + 4, (n / 3) * 4 + 4 };
            HBRUSH brush = CreateSolidBrush(RGB(n * 30 + 10, 0, 0));
            FillRect(dc, &cell, brush);
            DeleteObject(brush);
        }
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    manager.DrawImageListCell(surface.dc(), 0, 0, 8, 8, strip, 4, 4, 4, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(surface.At(0, 0), RGB(130, 0, 0)) << "cell 4: second column, second row";
    EXPECT_EQ(surface.At(7, 7), RGB(130, 0, 0)) << "drawn at 8 by 8";
    manager.DrawImageListCell(surface.dc(), 10, 0, 4, 4, strip, 4, 4, 6, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(surface.At(11, 1), RGB(0, 0, 255)) << "past the last cell: nothing";
    DeleteObject(strip);

    // Tiles repeat from the tile's corner and the last row and column are cut.
    Surface tile(3, 2, RGB(9, 9, 9));
    tile.Set(0, 0, 0x00FF0000);
    Surface area(12, 8, RGB(0, 0, 255));
    // Tiles of 3 × 2 start at columns 1, 4, 7 and rows 1, 3, 5. The area ends at column 7 and row
    // 5, so the last tiles are cut to one pixel in each direction.
    manager.TileBitmap(area.dc(), 1, 1, 7, 5, tile.dc(), 0, 0, 3, 2);
    EXPECT_EQ(area.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(area.At(4, 3), RGB(255, 0, 0));
    EXPECT_EQ(area.At(7, 5), RGB(255, 0, 0)); // the cut last tile still starts with its corner
    EXPECT_EQ(area.At(7, 1), RGB(255, 0, 0));
    EXPECT_EQ(area.At(2, 1), RGB(9, 9, 9));
    EXPECT_EQ(area.At(8, 1), RGB(0, 0, 255));
    EXPECT_EQ(area.At(1, 6), RGB(0, 0, 255));

    // Per pixel: each source pixel's own alpha is its weight.
    Surface source(2, 1);
    source.Set(0, 0, 0xFFFF0000);
    source.Set(1, 0, 0x00FF0000);
    Surface destination(4, 1, RGB(0, 0, 200));
    manager.AlphaBlendPerPixel(source.dc(), destination.dc(), 1, 0, 2, 1);
    EXPECT_EQ(destination.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(destination.At(2, 0), RGB(0, 0, 200));
}

TEST(RichDrawManagerTest, SplitGradientsDoubleAndDashedBordersAndStretchedIcons)
{
    CRichDrawManager manager;
    const COLORREF black = RGB(0, 0, 0), grey = RGB(128, 128, 128), white = RGB(255, 255, 255);
    // Each half runs through 64 bands in 64 pixels, so pixel 64 is the exact first colour of the
    // second half and pixel 127 is one band short of its last: 255 × 1 / 64 = 3 on the way back to
    // black, (128 + 255 × 63) / 64 = 253 on the way to white.
    struct Case {
        int effect;
        bool horizontal;
        COLORREF first, middle, last; // at 0, 64 and 127 along the gradient
    } cases[] = {
        { 4, false, black, white, RGB(3, 3, 3) },                 // top half to the end, bottom half back
        { 5, true, black, grey, RGB(253, 253, 253) },              // begin, middle, end
        { 6, false, black, grey, RGB(253, 253, 253) },
    };
    for (const Case& c : cases) {
        Surface surface(c.horizontal ? 128 : 1, c.horizontal ? 1 : 128);
        manager.FillEffect(surface.dc(), RECT{ 0, 0, surface.width(), surface.height() }, c.effect, black, grey, white,
            0, 0);
        auto at = [&](int i) { return c.horizontal ? surface.At(i, 0) : surface.At(0, i); };
        EXPECT_EQ(at(0), c.first) << c.effect;
        EXPECT_EQ(at(64), c.middle) << c.effect;
        EXPECT_EQ(at(127), c.last) << c.effect;
    }

    // Double: a second line of each colour 2 × width further in.
    Surface framed(20, 20);
    manager.DrawBorderRectangle(framed.dc(), 0, 0, 20, 20, RGB(255, 0, 0), RGB(0, 0, 255), 6, 1);
    EXPECT_EQ(framed.At(0, 10), RGB(255, 0, 0));
    EXPECT_EQ(framed.At(1, 10), white);
    EXPECT_EQ(framed.At(2, 10), RGB(255, 0, 0));
    EXPECT_EQ(framed.At(10, 2), RGB(255, 0, 0));
    EXPECT_EQ(framed.At(19, 10), RGB(0, 0, 255));
    EXPECT_EQ(framed.At(17, 10), RGB(0, 0, 255));
    EXPECT_EQ(framed.At(10, 17), RGB(0, 0, 255));
    manager.DrawStyledLine(framed.dc(), 1, 6, 4, 6, 16, RGB(0, 128, 0), 6);
    EXPECT_EQ(framed.At(6, 10), RGB(0, 128, 0));
    EXPECT_EQ(framed.At(8, 10), RGB(0, 128, 0)) << "double: a vertical line's second is to its right";
    EXPECT_EQ(framed.At(7, 10), white);
    // Dashed: the line has gaps.
    Surface dashed(40, 40);
    manager.DrawBorderRectangle(dashed.dc(), 0, 0, 40, 40, RGB(255, 0, 0), RGB(0, 0, 255), 2, 1);
    int red = 0;
    // The loose bounds accept whatever dash length the pen has, but neither an empty nor a solid
    // line.
    for (int y = 0; y < 40; ++y)
        red += dashed.At(0, y) == RGB(255, 0, 0);
    EXPECT_GT(red, 5);
    EXPECT_LT(red, 38);

    // A stretched icon is an icon of the asked size.
    Surface screen(4, 4);
    HBITMAP colour = MakeBitmap(screen.dc(), 16, 16, RGB(200, 0, 0), RGB(200, 0, 0));
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    // CreateIconIndirect copies both bitmaps, so the test still owns them and deletes them at the
    // end.
    ICONINFO info{ TRUE, 0, 0, mask, colour };
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(CRichDrawManager::GetIconSize(icon).cx, 16);
    // Gives back a new icon: the first one stays valid and is drawn below, and both are destroyed
    // separately.
    HICON bigger = manager.StretchIcon(icon, 24, 20);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(CRichDrawManager::GetIconSize(bigger).cx, 24);
    EXPECT_EQ(CRichDrawManager::GetIconSize(bigger).cy, 20);
    // Monochrome draws the icon's shape in white; no effect draws its colours.
    Surface canvas(50, 30, RGB(0, 0, 255));
    manager.DrawIcon(canvas.dc(), 0, 0, 16, 16, icon, 8, false, 0, 0, 0, 0, 0);
    manager.DrawIcon(canvas.dc(), 20, 0, 24, 20, icon, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(canvas.At(8, 8), white);
    EXPECT_EQ(canvas.At(43, 19), RGB(200, 0, 0));
    EXPECT_EQ(canvas.At(45, 8), RGB(0, 0, 255));
    DestroyIcon(icon);
    DestroyIcon(bigger);
    DeleteObject(colour);
    DeleteObject(mask);
}

TEST(RichDrawManagerTest, PatternedEffectsFollowTheirFormulasWithRowsCountedFromTheBottom)
{
    // Begin white, middle grey 128, end black: palette index i is grey level i. Granularity 0
    // leaves a noise of 0 (1 at most, rarely).
    const int width = 64, height = 32;
    // Bends a ramp so that it is flat around the middle and steep towards the ends: 64 gives 16,
    // 127 gives 125 and 128 gives 128.
    auto cubic = [](int v) { return v * v * v / 16384; };
    auto clampSoft = [](int v) { return std::min(std::max(v, 0), 255); };
    // Lambdas without captures turn into plain function pointers, so the two helpers are handed in
    // as arguments. k is the row from the bottom, j the column, and the result is a palette index.
    struct Case {
        int effect;
        int (*index)(int k, int j, int w, int h, int (*cubic)(int), int (*clampSoft)(int));
    } cases[] = {
        { 7, [](int, int, int, int, int (*)(int), int (*)(int)) { return 128; } },
        { 8, [](int k, int j, int w, int h, int (*)(int), int (*)(int)) { return k * 127 / h + (w - j) * 127 / w; } },
        { 9, [](int k, int, int, int h, int (*)(int), int (*)(int)) { return k * 255 / h; } },
        { 10, [](int, int j, int w, int, int (*)(int), int (*)(int)) { return (w - j) * 255 / w; } },
        { 11, [](int k, int, int, int h, int (*c)(int), int (*)(int)) { return 128 + c(k * 255 / h - 127); } },
        { 12, [](int, int j, int w, int, int (*c)(int), int (*)(int)) { return 128 + c((w - j) * 255 / w - 127); } },
        { 13, [](int k, int j, int w, int h, int (*c)(int), int (*s)(int)) {
             return s(128 + c(k * 255 / h - 127) + c((w - j) * 255 / w - 127));
         } },
        { 14, [](int k, int j, int w, int h, int (*c)(int), int (*)(int)) {
             int v = 128 + c(k * 255 / h - 127) * 64 * 2 / 128;
             // Sets a margin on both sides, curved with the height. At 64 × 32, bump is 10. At
             // mid-height a is 0 and edge 22, so the margins are widest; on the bottom row a is
             // −16 and edge 32, so they vanish.
             const int bump = std::min(w / 6, 16), a = k - h / 2;
             const int edge = bump * a * a / (h * h / 4) + w / 2 - bump;
             if (j - w / 2 > edge)
                 v = (w - j) * 128 / bump;
             else if (j - w / 2 < -edge)
                 v = 255 - j * 128 / bump;
             return v;
         } },
    };
    CRichDrawManager manager;
    for (const Case& c : cases) {
        Surface surface(width, height);
        manager.FillEffect(surface.dc(), RECT{ 0, 0, width, height }, c.effect, RGB(255, 255, 255), RGB(128, 128, 128),
            RGB(0, 0, 0), 0, 0);
        // Only the first three wrong pixels are reported one by one; a broken formula could
        // otherwise fail up to 64 × 32 = 2048 times.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int k = height - 1 - y; // rows from the bottom
                // Indexes wrap like a byte. Effect 12 at column 0 shows it: 255 − 127 = 128, the
                // cubic keeps 128, and 128 + 128 = 256 becomes 0.
                const int expected = c.index(k, x, width, height, +cubic, +clampSoft) & 0xFF;
                const int got = GetRValue(surface.At(x, y));
                // The index or one of the two above it is accepted, wrapped in the same way, so
                // 255 may also show up as 0 or 1.
                if (got != expected && got != ((expected + 1) & 0xFF) && got != ((expected + 2) & 0xFF))
                    if (wrong++ < 3)
                        ADD_FAILURE() << "effect " << c.effect << " at " << x << "," << y << ": " << got
                                      << " for index " << expected;
            }
        EXPECT_EQ(wrong, 0) << c.effect;
    }
    // The blend percent pulls the whole palette toward the begin colour.
    Surface blended(width, height);
    // Effect 9 rises with the row, so the bottom row has index 0, the black end colour, and shows
    // the blend alone.
    manager.FillEffect(blended.dc(), RECT{ 0, 0, width, height }, 9, RGB(255, 255, 255), RGB(128, 128, 128),
        RGB(0, 0, 0), 0, 50);
    EXPECT_EQ(GetRValue(blended.At(0, height - 1)), 127); // index 0: (255 × 50 + 0 × 50) / 100
}
