/*
 * Feeds small pieces of markup to CRichHtmlDrawer, drawing on in-memory surfaces, and checks the
 * measured sizes, the column grid and the resulting pixels. The tests go through Measure first,
 * because parsing and layout happen there: Tables(), Animations() and DrawMeasuredHtml work on
 * what the last measurement left in the drawer. Expected values are mostly derived from a plainer
 * measurement, such as the bare text, so they do not depend on the font. Measured widths carry one
 * extra pixel that drawn sizes do not, hence the recurring "- 1". The image tests write their own
 * BMP and ICO files into a temporary folder named after the process and remove it at the end.
 */
#include "tooltips/RichHtmlDrawer.h"

#include <gtest/gtest.h>

#include "platform/gdi/tests/PixelTestSupport.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <algorithm>

#include <unistd.h>

using gdi_test::Surface;

namespace {

// The drawer comes from the caller because it keeps the parsed tables and animations, which the
// tests read or draw afterwards. The size starts at zero, so a measurement that sets nothing gives
// 0 by 0.
SIZE Measure(CRichHtmlDrawer& drawer, Surface& surface, const HtmlText& markup)
{
    SIZE size{};
    drawer.MeasureHtml(surface.dc(), markup, &size);
    return size;
}

} // namespace

TEST(HtmlTableTest, OneCellMeasuresItsTextPlusTheMarginsOnBothSides)
{
    Surface surface(200, 100);
    CRichHtmlDrawer plain, table;
    const SIZE x = Measure(plain, surface, u"x");
    const SIZE cell = Measure(table, surface, u"<table><tr><td>x</td></tr></table>");
    // The default cell margin is 2 pixels on each side, so 4 in each direction. The extra measured
    // pixel is in both sizes and cancels out.
    EXPECT_EQ(cell.cx, x.cx + 4);
    EXPECT_EQ(cell.cy, x.cy + 4);
    ASSERT_EQ(table.Tables().size(), 1u);
    EXPECT_EQ(table.Tables()[0].widths.size(), 1u);
}

TEST(HtmlTableTest, CellSpacingCountsBetweenAndAroundTheCells)
{
    Surface surface(300, 100);
    struct Case {
        const char16_t* markup;
        // Two columns have three spacings (left, between, right) plus one pixel between the
        // columns. Spacing 3 gives 3 * 3 + 1 = 10, so columns of 20 and 30 would measure 61,
        // including the extra pixel. Without spacing only the pixel between the columns remains.
        int extra; // over the sum of the column widths
    } cases[] = {
        { u"<table cellspacing=3><tr><td>ab</td><td>cdef</td></tr></table>", 3 * 3 + 1 },
        { u"<table><tr><td>ab</td><td>cdef</td></tr></table>", 1 },
    };
    for (const Case& c : cases) {
        CRichHtmlDrawer drawer;
        const SIZE size = Measure(drawer, surface, c.markup);
        ASSERT_EQ(drawer.Tables().size(), 1u);
        const auto& widths = drawer.Tables()[0].widths;
        ASSERT_EQ(widths.size(), 2u);
        // The failure message reads the first 20 characters of the markup, so a new case must be
        // at least that long.
        EXPECT_EQ(size.cx - 1, widths[0] + widths[1] + c.extra) << std::string(c.markup, c.markup + 20).size();
    }
}

TEST(HtmlTableTest, SpansWidenTheirColumnsAndCoverTheGrid)
{
    Surface surface(400, 200);
    CRichHtmlDrawer drawer;
    Measure(drawer, surface,
        u"<table><tr><td>a</td><td>b</td></tr>"
        u"<tr><td colspan=2>a much wider cell than both</td></tr></table>");
    ASSERT_EQ(drawer.Tables().size(), 1u);
    const HtmlTable& t = drawer.Tables()[0];
    const int total = t.rows[1][0].nTotalWidth;
    const int a = t.rows[0][0].nTotalWidth, b = t.rows[0][1].nTotalWidth;
    // What the spanning cell needs beyond its two columns is shared out by halves, and the odd
    // pixel goes to the last column. With a = 10, b = 10 and total = 45 the difference is 25,
    // giving widths 22 and 23.
    const int difference = total - (a + b);
    // A difference of at least 2 makes both halves nonzero; otherwise the width checks could pass
    // without either column having grown.
    ASSERT_GT(difference, 1);
    EXPECT_EQ(t.widths[0], a + difference / 2);
    EXPECT_EQ(t.widths[1], b + difference / 2 + difference % 2);
    // A span of -1 marks a grid slot covered by another cell's span, here the colspan of the cell
    // to its left.
    EXPECT_EQ(t.rows[1][1].nColSpan, -1);

    CRichHtmlDrawer square;
    Measure(square, surface,
        u"<table><tr><td colspan=2 rowspan=2>big</td><td>1</td></tr><tr><td>2</td></tr></table>");
    const HtmlTable& s = square.Tables()[0];
    ASSERT_EQ(s.rows.size(), 2u);
    // The first row makes three columns: two under the wide cell and one for "1".
    ASSERT_EQ(s.widths.size(), 3u);
    EXPECT_EQ(s.rows[1][0].nColSpan, -1);            // only the first column is covered below
    EXPECT_EQ(s.rows[1][1].nColSpan, 1);             // so the next cell takes the second one
    // The second row has a single cell of its own, so no cell reaches the third slot and its span
    // stays 0.
    EXPECT_EQ(s.rows[1][2].nColSpan, 0);
}

TEST(HtmlTableTest, ATableGrowsToItsRectangleUnlessEveryColumnHasAWidth)
{
    Surface surface(300, 80, RGB(255, 255, 255));
    CRichHtmlDrawer free;
    const SIZE measured = Measure(free, surface, u"<table border=1><tr><td>a</td><td>b</td></tr></table>");
    const SIZE drawn = free.DrawMeasuredHtml(RECT{ 0, 0, 200, measured.cy }, surface.dc());
    // Neither column has a width of its own, so the table stretches to the full 200 pixels of the
    // rectangle.
    EXPECT_EQ(drawn.cx, 200);

    Surface right(300, 80, RGB(255, 255, 255));
    CRichHtmlDrawer fixed;
    const SIZE narrow = Measure(fixed, right,
        u"<table border=1 align=right bordercolor=#ff0000><tr><td width=20>a</td><td width=30>b</td></tr></table>");
    const SIZE placed = fixed.DrawMeasuredHtml(RECT{ 0, 0, 200, narrow.cy }, right.dc());
    // With both widths given the table keeps its measured size. A measured width of 61 is drawn 60
    // wide, so its left border falls at x = 140 and x = 139 stays white.
    EXPECT_EQ(placed.cx, narrow.cx - 1);
    // Against the right edge: its left border is where the width says, nothing left of it.
    const int left = 200 - placed.cx;
    EXPECT_EQ(right.At(left, 5), RGB(255, 0, 0));
    EXPECT_EQ(right.At(left - 1, 5), RGB(255, 255, 255));
}

TEST(HtmlTableTest, BorderStylesAndBackgroundsFromElsewhereDrawNothingMore)
{
    Surface surface(300, 100);
    CRichHtmlDrawer solid, dashed;
    const SIZE a = Measure(solid, surface, u"<table border=2><tr><td>x</td></tr></table>");
    const SIZE b = Measure(dashed, surface, u"<table border=2 borderstyle=dashed><tr><td>x</td></tr></table>");
    // The solid border takes 2 pixels on each side and the dashed one 1, so the two sides together
    // differ by 2.
    EXPECT_EQ(a.cx - b.cx, 2) << "a dashed table border is one pixel wide";

    // Both surfaces have the same size and start white, so their pixel arrays can be compared
    // whole: a background named from a library must leave no trace.
    Surface plain(120, 60, RGB(255, 255, 255)), library(120, 60, RGB(255, 255, 255));
    CRichHtmlDrawer p, l;
    const SIZE ps = Measure(p, plain, u"<table><tr><td>x</td></tr></table>");
    const SIZE ls = Measure(l, library, u"<table background=\"iddll : 101\"><tr><td>x</td></tr></table>");
    p.DrawMeasuredHtml(RECT{ 0, 0, ps.cx, ps.cy }, plain.dc());
    l.DrawMeasuredHtml(RECT{ 0, 0, ls.cx, ls.cy }, library.dc());
    EXPECT_EQ(plain.pixels(), library.pixels());
}

// A background effect may be named or numbered; both draw the same. "transparent" draws none.
TEST(HtmlTableTest, BackgroundEffectsByNameDrawAsTheirNumbers)
{
    // Each call draws on a fresh surface, so nothing of an earlier effect can show through. The
    // cell holds only a space, which leaves the background as the thing being compared.
    auto draw = [](const HtmlText& effect) {
        Surface surface(120, 60, RGB(255, 255, 255));
        CRichHtmlDrawer drawer;
        const HtmlText markup = u"<table bgcolor=#ff0000 bgmidcolor=#00ff00 bgendcolor=#0000ff bgeffect=" + effect +
            u"><tr><td height=40 width=80> </td></tr></table>";
        const SIZE size = Measure(drawer, surface, markup);
        drawer.DrawMeasuredHtml(RECT{ 0, 0, size.cx, size.cy }, surface.dc());
        return surface.pixels();
    };
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        { u"solid", u"0" }, { u"hgradient", u"1" }, { u"vgradient", u"2" }, { u"hcgradient", u"3" },
        { u"vcgradient", u"4" }, { u"3hgradient", u"5" }, { u"3vgradient", u"6" },
    };
    // Comparing name with number alone would pass if all effects drew alike. Collecting the
    // distinct pictures rules that out: two effects with the same look would leave fewer than
    // seven.
    std::set<std::vector<DWORD>> looks;
    for (const auto& [name, number] : cases) {
        const auto named = draw(name);
        EXPECT_EQ(named, draw(number)) << std::u16string(name).size();
        looks.insert(named);
    }
    EXPECT_EQ(looks.size(), std::size(cases)) << "every effect looks different";

    const auto none = draw(u"transparent");
    // The surface is larger than the table, so a painted background would leave at least two
    // colours. All pixels equal to the first one means nothing was drawn.
    EXPECT_EQ(std::count(none.begin(), none.end(), none[0]), std::ptrdiff_t(none.size()));
}

TEST(HtmlTableTest, LyingSpansHugeSizesAndDeepNestingAreBounded)
{
    // The cases cover spans and sizes far beyond the surface, a negative span, a number too large
    // for a signed 32-bit integer, tags left open and closing tags without an opening one.
    Surface surface(100, 100);
    HtmlText deep;
    // None of the 200 nested tables is closed, so the parser has to end them itself when the text
    // runs out.
    for (int i = 0; i < 200; ++i)
        deep += u"<table><tr><td>";
    deep += u"core";
    const HtmlText cases[] = {
        u"<table><tr><td colspan=99999999 rowspan=-5>x</td><td rowspan=4000000000>y</td></tr><tr></tr></table>",
        u"<table cellpadding=99999999 cellspacing=99999999 border=99999><tr><td width=99999999>x</td></tr></table>",
        deep,
        u"<table><tr><td>unclosed <b>bold <table><tr><td>inner",
        u"</table><table><tr><td></td></tr></table></table></td></tr>",
    };
    for (const HtmlText& markup : cases) {
        CRichHtmlDrawer drawer;
        const SIZE size = Measure(drawer, surface, markup);
        EXPECT_LE(drawer.Tables().size(), 512u);
        EXPECT_LE(size.cx, 10'000'000);
        // Nothing is expected of the picture; the call has to return for each of these layouts,
        // even where the measured size exceeds the rectangle.
        drawer.DrawMeasuredHtml(RECT{ 0, 0, 100, 100 }, surface.dc());
    }
}

namespace {

// A 24-bit bottom-up BMP of one colour.
std::string WriteBmp(const std::string& path, int width, int height, COLORREF colour)
{
    // BMP rows are padded to a multiple of 4 bytes. A width of 2 needs 6 bytes and gets 8; a width
    // of 6 needs 18 and gets 20.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t pixels = uint32_t(stride * height);
    std::string file = "BM";
    // BMP fields are little-endian, so the bytes are written lowest first, whatever the byte order
    // of the host.
    auto u32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&file](uint16_t v) {
        file += char(v & 0xFF);
        file += char(v >> 8);
    };
    // The file size: a 14-byte file header and a 40-byte info header, then the pixels. A 2 by 2
    // image has 16 bytes of them, 70 in all. The same 54 serves below as the offset of the pixel
    // data.
    u32(54 + pixels);
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(width));
    // A positive height means that the bottom row comes first.
    u32(uint32_t(height));
    u16(1);
    u16(24);
    u32(0);
    u32(pixels);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels of 24 bits are stored blue, green, red, the reverse of the order in RGB().
            file += char(GetBValue(colour));
            file += char(GetGValue(colour));
            file += char(GetRValue(colour));
        }
        file.append(size_t(stride - width * 3), '\0');
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a drawer opens it.
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

} // namespace

TEST(HtmlImageTest, BitmapFilesDrawAndImagesFromElsewhereAreMissing)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::string folder = std::filesystem::temp_directory_path() / ("vornalt-tipimg-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string red = WriteBmp(folder + "/red.bmp", 2, 2, RGB(220, 0, 0));
    // Widens byte by byte, which is right for ASCII paths only.
    auto u16 = [](const std::string& s) { return HtmlText(s.begin(), s.end()); };

    Surface surface(60, 30, RGB(255, 255, 255));
    CRichHtmlDrawer drawer;
    const SIZE size = Measure(drawer, surface, u"<bmp file=\"" + u16(red) + u"\" width=10 height=8>");
    EXPECT_EQ(size.cx, 11);
    // Only a lower bound, since the line holding the image may be taller than its 8 pixels.
    EXPECT_GE(size.cy, 9);
    drawer.DrawMeasuredHtml(RECT{ 0, 0, size.cx, size.cy }, surface.dc());
    int reds = 0;
    for (DWORD p : surface.pixels())
        reds += p == Surface::Pixel(RGB(220, 0, 0));
    // The 2 by 2 file is stretched to the 10 by 8 of the markup, so 80 pixels are red.
    EXPECT_EQ(reds, 80);

    // Resources this program does not carry, libraries and raw handles named by the text, devices
    // and folders: nothing is drawn and no room is taken.
    const HtmlText missing[] = {
        u"a<bmp idres=101>b",
        u"a<bmp iddll=101 srcdll=\"libc.so.6\">b",
        u"a<bmp handle=4660>b",
        u"a<bmp handle=0x12345678>b",
        u"a<icon idres=1 width=32 height=32>b",
        u"a<ilst file=\"/dev/zero\" cx=4>b",
        u"a<bmp file=\"" + u16(folder) + u"\">b",
        u"a<bmp file=\"" + u16(folder) + u"/none.bmp\">b",
        u"a<string idres=123>b",
    };
    // The bare text is the baseline: an image that took any room between the letters would make
    // the markup wider than "ab".
    CRichHtmlDrawer plain;
    const SIZE ab = Measure(plain, surface, u"ab");
    for (const HtmlText& markup : missing) {
        CRichHtmlDrawer d;
        EXPECT_EQ(Measure(d, surface, markup).cx, ab.cx) << std::string(markup.begin(), markup.end());
    }

    // An image strip: cells of 2 by 2 in a 6 by 2 strip, cell 3 is past the end and takes no room.
    const std::string strip = WriteBmp(folder + "/strip.bmp", 6, 2, RGB(0, 0, 200));
    CRichHtmlDrawer cells;
    EXPECT_EQ(Measure(cells, surface, u"<ilst file=\"" + u16(strip) + u"\" cx=2 index=2>").cx, 3);
    EXPECT_EQ(Measure(cells, surface, u"<ilst file=\"" + u16(strip) + u"\" cx=2 index=3>").cx, 0);
    // Animated: every 5 ticks of 100 ms the next cell, back to the first after the last.
    Measure(cells, surface, u"<ilst file=\"" + u16(strip) + u"\" cx=2 speed=5>");
    // Only the strip measured last has a speed, so it is the one animation in the list.
    ASSERT_EQ(cells.Animations().size(), 1u);
    int changes = 0;
    for (int tick = 0; tick < 15; ++tick)
        changes += cells.StepAnimations() ? 1 : 0;
    // 15 ticks at 5 per cell give three changes: cell 0 to 1, 1 to 2, and 2 back to 0.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(cells.Animations()[0].nCell, 0);
    std::filesystem::remove_all(folder);
}

TEST(HtmlImageTest, IconFilesDrawAtTheirSize)
{
    const std::string folder = std::filesystem::temp_directory_path() / ("vornalt-tipico-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // One 2 by 2 image of 32 bits, opaque green, with an empty AND mask.
    std::string ico;
    // Writes the low bytes of a value, lowest first, so one helper serves the 1, 2 and 4 byte
    // fields of the icon format.
    auto put = [&ico](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            ico += char((v >> (8 * i)) & 0xFF);
    };
    // The icon header: a reserved zero, type 1 for an icon, and one image.
    put(0, 2), put(1, 2), put(1, 2);
    // The directory entry: 2 by 2, no palette, one plane, 32 bits. The image data is 64 bytes,
    // from a 40-byte header, 16 bytes of pixels and 8 of mask, and starts at 22, after the 6-byte
    // header and this 16-byte entry.
    put(2, 1), put(2, 1), put(0, 1), put(0, 1), put(1, 2), put(32, 2), put(40 + 16 + 8, 4), put(22, 4);
    // The height is 4 for a 2 by 2 icon because the format counts the colour rows and the mask
    // rows together.
    put(40, 4), put(2, 4), put(4, 4), put(1, 2), put(32, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    for (int i = 0; i < 4; ++i)
        put(0xFF00C000, 4); // BGRA: blue 0, green 0xC0, red 0, alpha 0xFF
    // The mask has one bit per pixel in rows padded to 4 bytes, so its two rows are two zero
    // words.
    put(0, 4), put(0, 4);
    const std::string path = folder + "/green.ico";
    std::ofstream(path, std::ios::binary) << ico;

    Surface surface(40, 30, RGB(255, 255, 255));
    CRichHtmlDrawer drawer;
    const HtmlText markup = u"<icon file=\"" + HtmlText(path.begin(), path.end()) + u"\" width=8 height=8>";
    const SIZE size = Measure(drawer, surface, markup);
    // The side comes from the measurement, not from the 8 in the markup: the drawn icon must fill
    // exactly the square that was measured for it.
    const int side = size.cx - 1;
    ASSERT_GT(side, 0);
    drawer.DrawMeasuredHtml(RECT{ 0, 0, size.cx, size.cy }, surface.dc());
    int green = 0;
    for (DWORD p : surface.pixels())
        green += p == Surface::Pixel(RGB(0, 0xC0, 0));
    EXPECT_EQ(green, side * side);
    std::filesystem::remove_all(folder);
}

// Cells of a taller row place their content by "valign"; a cell's own border shows the dark colour
// on its top and left edges, the light one on its bottom and right edges.
TEST(HtmlTableTest, CellsAlignTheirContentVerticallyAndFrameThemselvesSunken)
{
    Surface probe(100, 60);
    CRichHtmlDrawer one;
    // The height of a single line is the unit for the bands below.
    const int line = Measure(one, probe, u"x").cy;

    Surface surface(300, 120, RGB(255, 255, 255));
    CRichHtmlDrawer drawer;
    const SIZE size = Measure(drawer, surface,
        u"<table><tr><td>a<br>b<br>c</td><td>x</td><td valign=middle>x</td><td valign=bottom>x</td></tr></table>");
    drawer.DrawMeasuredHtml(RECT{ 0, 0, size.cx, size.cy }, surface.dc());
    ASSERT_EQ(drawer.Tables().size(), 1u);
    const auto& widths = drawer.Tables()[0].widths;
    ASSERT_EQ(widths.size(), 4u);
    const int top = 2; // the default cell margin
    const int expectedBand[] = { 0, 0, 1, 2 }; // which line of the tall first cell each "x" shares
    int left = 0;
    // Scans each column for its first and last row with ink. With lines of 16 pixels, the middle
    // "x" must lie in rows 18 to 33 and the bottom one in rows 34 to 49.
    for (size_t c = 0; c < widths.size(); ++c) {
        int first = -1, last = -1;
        for (int y = 0; y < size.cy; ++y)
            for (int x = left; x < left + widths[c]; ++x)
                if (surface.At(x, y) != RGB(255, 255, 255)) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        // The first cell holds the three lines that set the row's height, so it has no single band
        // to check.
        if (c > 0) {
            const int bandTop = top + expectedBand[c] * line;
            EXPECT_GE(first, bandTop) << "cell " << c;
            EXPECT_LT(last, bandTop + line) << "cell " << c;
        }
        // The next column starts one pixel further on, the gap that lies between columns even
        // without spacing.
        left += widths[c] + 1;
    }

    Surface framed(100, 60, RGB(255, 255, 255));
    CRichHtmlDrawer cell;
    const SIZE box = Measure(cell, framed,
        u"<table><tr><td border=1 bordercolorlight=#00ff00 bordercolordark=#0000ff>x</td></tr></table>");
    // Drawn in its measured width, the lone column widens to fill it.
    cell.DrawMeasuredHtml(RECT{ 0, 0, box.cx, box.cy }, framed.dc());
    // The edges are sampled at their midpoints, away from the corners where the two colours meet.
    const int right = box.cx - 1, bottom = cell.Tables()[0].heights[0] - 1;
    EXPECT_EQ(framed.At(right / 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(framed.At(0, bottom / 2), RGB(0, 0, 255));
    EXPECT_EQ(framed.At(right / 2, bottom), RGB(0, 255, 0));
    EXPECT_EQ(framed.At(right, bottom / 2), RGB(0, 255, 0));
}

// Image effect letters, the shadow's room, the effects of a link under the mouse and the mask colour.
TEST(HtmlImageTest, StyleLettersHotStylesAndMaskColours)
{
    const std::string folder = std::filesystem::temp_directory_path() / ("vornalt-tipfx-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = WriteBmp(folder + "/red.bmp", 2, 2, RGB(220, 0, 0));
    // The tag is left open on purpose: each case adds its attributes and the closing bracket.
    const HtmlText red = u"<bmp file=\"" + HtmlText(path.begin(), path.end()) + u"\" width=10 height=8 ";
    // Scaled colour values are cut, not rounded: 220 × 0.299 is 65.78 and gives 65, while 220 ×
    // 1.25 is 275 and stops at 255.
    struct Case {
        HtmlText attributes;
        COLORREF colour; // of the image's 80 pixels (none when white)
        int width;       // measured, less the extra 1
        int left;        // the image's first column
    } cases[] = {
        { u">", RGB(220, 0, 0), 10, 0 },
        { u"style=g>", RGB(65, 65, 65), 10, 0 }, // 220 × 0.299
        { u"style=d>", RGB(165, 0, 0), 10, 0 },  // × 0.75
        { u"style=l>", RGB(255, 0, 0), 10, 0 },  // × 1.25, at most 255
        { u"style=s>", RGB(220, 0, 0), 14, 0 },  // room for the shadow 4 pixels off
        // Shadowed only while hot: until then the image sits on its shadow's place.
        { u"hotstyle=s>", RGB(220, 0, 0), 14, 4 },
        { u"mask=#DC0000>", RGB(255, 255, 255), 10, 0 }, // its own colour masked: nothing shows
        { u"mask=#FF00FF>", RGB(220, 0, 0), 10, 0 },
    };
    for (const Case& c : cases) {
        const std::string what(c.attributes.begin(), c.attributes.end());
        Surface surface(40, 30, RGB(255, 255, 255));
        CRichHtmlDrawer drawer;
        const SIZE size = Measure(drawer, surface, red + c.attributes);
        EXPECT_EQ(size.cx - 1, c.width) << what;
        drawer.DrawMeasuredHtml(RECT{ 0, 0, size.cx, size.cy }, surface.dc());
        // The leftmost column starts at the surface width, so the first matching pixel replaces
        // it.
        int matching = 0, other = 0, left = 40;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x) {
                const COLORREF p = surface.At(x, y);
                if (p == RGB(255, 255, 255))
                    continue;
                if (p == c.colour) {
                    ++matching;
                    left = std::min(left, x);
                } else {
                    ++other;
                }
            }
        // White pixels were skipped above, so when white is expected nothing can match and any
        // drawn pixel counts as other.
        if (c.colour == RGB(255, 255, 255)) {
            EXPECT_EQ(other, 0) << what;
            continue;
        }
        EXPECT_EQ(matching, 80) << what;
        EXPECT_EQ(left, c.left) << what;
        if (what == "style=s>") {
            EXPECT_GT(other, 0) << "a grey shadow beside and below";
        } else {
            EXPECT_EQ(other, 0) << what;
        }
    }
    // Without a shadow offset "s" asks for nothing.
    Surface surface(40, 30, RGB(255, 255, 255));
    CRichHtmlDrawer flat;
    // Set before measuring, because the room for the shadow is part of the measured width.
    flat.m_imageShadowOffset = SIZE{ 0, 0 };
    EXPECT_EQ(Measure(flat, surface, red + u"style=s>").cx - 1, 10);
    // Inside a link, "hotstyle" replaces "style" while the mouse is over the link.
    CRichHtmlDrawer linked;
    const SIZE size = Measure(linked, surface, u"<a href=\"https://example.org\">" + red + u"style=d hotstyle=g></a>");
    linked.DrawMeasuredHtml(RECT{ 0, 0, size.cx, size.cy }, surface.dc());
    EXPECT_EQ(surface.At(5, 4), RGB(165, 0, 0));
    // The point is inside the 10 by 8 image. The link becomes hot without a new measurement, and
    // the second draw over the same surface shows the change.
    linked.TrackLinkUnderCursor(POINT{ 5, 4 });
    linked.DrawMeasuredHtml(RECT{ 0, 0, size.cx, size.cy }, surface.dc());
    // The hot effect works on the image's own colour: 220 gives 65, while greying the darkened 165
    // would give 49.
    EXPECT_EQ(surface.At(5, 4), RGB(65, 65, 65));
    std::filesystem::remove_all(folder);
}
