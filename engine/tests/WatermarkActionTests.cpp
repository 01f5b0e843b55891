// The watermark action: placement of text and image copies, opacity, tiling, and clean glyph
// edges.

#include "ImageActionTestSupport.h"

#include "engine/actions/ActionImageWatermark.h"
#include "platform/gdi/Gdi.h"
#include "platform/imaging/ImagingMemory.h"

#include <cmath>
#include <set>

using namespace enginetest;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kRed = RGB(255, 0, 0);

// The extent the action's font gives `text` (points at 96 pixels per inch).
SIZE measure(const std::u16string& text, int points, const char16_t* face = u"Verdana", bool bold = false)
{
    LOGFONTW logFont {};
    // A negative height asks for the character height without internal leading. Adding 36, half of
    // 72, rounds to the nearest pixel: 14 points give (1344 + 36) / 72 = 19, where plain division
    // would give 18.
    logFont.lfHeight = -(points * 96 + 36) / 72;
    logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    std::u16string name(face);
    // lfFaceName holds 32 characters with its terminator, so the name must be shorter than that.
    // The zeroed structure supplies the terminator.
    std::copy(name.begin(), name.end(), logFont.lfFaceName);
    HFONT font = CreateFontIndirectW(&logFont);
    BYTE pixel[4] = {};
    // Nothing is drawn, so a single grey pixel is surface enough for a device context that can
    // measure text.
    HDC dc = CreatePixelBufferDC(GdiPixelBuffer { pixel, 1, 1, 4, GdiPixelFormat::Gray8 });
    SelectObject(dc, font);
    SIZE size { 0, 0 };
    GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
    // The context goes first, because a font should not be deleted while it is still selected into
    // one.
    DeleteDC(dc);
    DeleteObject(font);
    return size;
}

class WatermarkActionTest : public ScratchTest {
protected:
    // Sets only what the tests vary. Face, margin and opacity keep the action's defaults, so
    // expected extents come from measure() with its default Verdana.
    RefPtr<CActionImageWatermark> TextMark(const std::u16string& text, int position, COLORREF color, int points = 12)
    {
        auto action = Adopt(new CActionImageWatermark);
        action->SetPropertyString(u"text", text);
        action->SetPropertyInt(u"position", position);
        action->SetPropertyInt(u"fontcolor", int(color));
        action->SetPropertyInt(u"fontsize", points);
        return action;
    }
    // Content type 1 selects an image in place of text. The margin matters when position 1 tiles
    // the copies; fixed positions keep their own distance from the edges.
    RefPtr<CActionImageWatermark> ImageMark(const fs::path& path, int position, int opacity = 255, int margin = 50)
    {
        auto action = Adopt(new CActionImageWatermark);
        action->SetPropertyInt(u"contenttype", 1);
        action->SetPropertyString(u"filepath", U(path));
        action->SetPropertyInt(u"position", position);
        action->SetPropertyInt(u"opacity", opacity);
        action->SetPropertyInt(u"margin", margin);
        return action;
    }
    // A blue picture with a red top-left pixel, saved as PNG.
    fs::path MarkedPicture(int width, int height)
    {
        auto bitmap = MakeBitmap(width, height, kBlue);
        // The single red pixel marks the copy's origin, so a shift by one pixel is noticed even
        // where blue would still cover the spot.
        SetPixel(*bitmap, 0, 0, kRed);
        // The size is part of the name, which keeps marks of different sizes apart within one
        // test.
        fs::path path = Root() / ("mark-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        SavePng(path, *bitmap);
        return path;
    }
};

// On a 640 x 480 picture a 60 x 14 copy at position 5 starts at 640 - 60 - 5 = 575 and 480 - 14 -
// 5 = 461. Centring halves each size first: 101 x 51 gives 320 - 50 = 270 and 240 - 25 = 215.
// Copies larger than the picture get negative origins, such as 320 - 350 = -30, and are not
// clamped. Positions 1 and 7 give 0, 0.
TEST(WatermarkPlacement, CopiesKeepFivePixelsFromTheirEdgesOrSitCentred)
{
    const struct {
        int position, copyWidth, copyHeight;
        LONG x, y;
    } cases[] = {
        { 2, 60, 14, 5, 5 },       { 3, 60, 14, 575, 5 },     { 4, 60, 14, 5, 461 },
        { 5, 60, 14, 575, 461 },   { 6, 101, 51, 270, 215 },  { 6, 60, 14, 290, 233 },
        { 7, 60, 14, 0, 0 },       { 1, 60, 14, 0, 0 },       { 6, 700, 500, -30, -10 },
        { 5, 700, 500, -65, -25 },
    };
    for (const auto& c : cases) {
        POINT p = WatermarkOrigin(640, 480, c.copyWidth, c.copyHeight, c.position);
        EXPECT_EQ(p.x, c.x) << c.position << " " << c.copyWidth;
        EXPECT_EQ(p.y, c.y) << c.position << " " << c.copyWidth;
    }
}

// With no property set, the action must tile the text "Mine" in 12 point grey. The first copy
// starts at 25, half the margin of 50, and the copies repeat at the text's extent plus 50.
TEST_F(WatermarkActionTest, DefaultsTileGreyMineFromTwentyFiveWithFiftyBetween)
{
    auto action = Adopt(new CActionImageWatermark);
    auto target = TargetWith(MakeBitmap(640, 480, kWhite));
    ASSERT_EQ(action->Process(target.get()), RESULT_SUCCESS);
    const ImageBitmap& out = *target->GetBitmap();
    SIZE cell = measure(u"Mine", 12);
    // Makes sure the measurement gave a real width, since every check below is derived from it.
    ASSERT_GT(cell.cx, 20);
    const int stepX = cell.cx + 50;
    const int stepY = cell.cy + 50;
    int changed = 0;
    int darkest = 255;
    std::set<std::pair<int, int>> copies;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            COLORREF c = PixelAt(out, x, y);
            if (c == kWhite)
                continue;
            ++changed;
            // These two checks come first because the remainders below would be negative, and pass
            // wrongly, for a pixel left of or above the first copy.
            ASSERT_GE(x, 25) << y;
            ASSERT_GE(y, 25) << x;
            // The distance from the first copy, taken modulo the step, must fall inside a text
            // cell and not in the gap. With a cell 30 wide the step is 80: x = 110 leaves 5 and is
            // fine, while x = 60 leaves 35 and fails.
            ASSERT_LT((x - 25) % stepX, cell.cx) << x << "," << y;
            ASSERT_LT((y - 25) % stepY, cell.cy) << x << "," << y;
            ASSERT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)) << x << "," << y;
            darkest = std::min<int>(darkest, GetRValue(c));
            // Records the column and row of the copy this pixel belongs to.
            copies.insert({ (x - 25) / stepX, (y - 25) / stepY });
        }
    }
    EXPECT_GT(changed, 0);
    // Grey 125 has to be reached exactly; text blended at less than full opacity would stay
    // lighter.
    EXPECT_EQ(darkest, 0x7D) << "fully opaque grey text";
    // Rounds up to count the steps that begin within the width.
    int columns = (640 + stepX - 1) / stepX;
    int rows = (480 + stepY - 1) / stepY;
    EXPECT_TRUE(copies.count({ 0, 0 }));
    // The offset of 25 can push the last column off the picture: with a step of 90 there are 8
    // columns, and the last would start at 25 + 7 x 90 = 655. The column before it is therefore
    // accepted too.
    EXPECT_TRUE(copies.count({ columns - 1, rows - 1 }) || copies.count({ columns - 2, rows - 1 }));
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(WatermarkActionTest, ASingleTextCopyStartsAtItsPosition)
{
    SIZE cell = measure(u"Mine", 12);
    // Position 7 has no placement of its own and draws a single copy at 0, 0; position 1 is left
    // out because it tiles.
    for (int position : { 2, 3, 4, 5, 6, 7 }) {
        SCOPED_TRACE(position);
        auto target = TargetWith(MakeBitmap(640, 480, kWhite));
        auto before = CopyOf(*target->GetBitmap());
        ASSERT_EQ(TextMark(u"Mine", position, 0)->Process(target.get()), RESULT_SUCCESS);
        // The bounding box of all changed pixels must lie within the cell that WatermarkOrigin and
        // the measured extent predict.
        RECT changed = ChangedArea(*before, *target->GetBitmap());
        POINT origin = WatermarkOrigin(640, 480, cell.cx, cell.cy, position);
        EXPECT_GE(changed.left, origin.x);
        EXPECT_GE(changed.top, origin.y);
        EXPECT_LE(changed.right, origin.x + cell.cx);
        EXPECT_LE(changed.bottom, origin.y + cell.cy);
        // The glyphs fill their cell: "M" starts within two pixels, "e" ends within three.
        EXPECT_LE(changed.left, origin.x + 2);
        EXPECT_GE(changed.right, origin.x + cell.cx - 3);
    }
    // Only the low 16 bits of the position count: 65541 is 5.
    auto five = TargetWith(MakeBitmap(640, 480, kWhite));
    auto wrapped = TargetWith(MakeBitmap(640, 480, kWhite));
    ASSERT_EQ(TextMark(u"Mine", 5, 0)->Process(five.get()), RESULT_SUCCESS);
    // 65541 is 65536 + 5, so its low 16 bits hold 5.
    ASSERT_EQ(TextMark(u"Mine", 65541, 0)->Process(wrapped.get()), RESULT_SUCCESS);
    EXPECT_TRUE(SamePixels(*five->GetBitmap(), *wrapped->GetBitmap()));
}

// Every pixel must lie on the straight line between the background and the text colour. A trace of
// any third colour at a smoothed edge would pull one channel off that line. Pure green appears
// once as the text and once as the background, so both roles are covered.
TEST_F(WatermarkActionTest, GlyphEdgesMixOnlyTextAndPictureWithNoKeyColourFringe)
{
    const struct {
        const char* label;
        COLORREF background, text;
    } cases[] = {
        { "red on white", kWhite, kRed },
        { "blue on grey", RGB(128, 128, 128), kBlue },
        { "the key colour itself on white", kWhite, RGB(0, 255, 0) },
        { "black on green", RGB(0, 255, 0), RGB(0, 0, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Large bold letters provide solid interiors as well as long smoothed edges.
        auto action = TextMark(u"Wag", 6, c.text, 40);
        action->SetPropertyInt(u"fontbold", 1);
        auto target = TargetWith(MakeBitmap(300, 120, c.background));
        ASSERT_EQ(action->Process(target.get()), RESULT_SUCCESS);
        const ImageBitmap& out = *target->GetBitmap();
        int full = 0;
        int edge = 0;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                COLORREF p = PixelAt(out, x, y);
                // p must be background + t x (text - background) for one t in 0..1 on every
                // channel; find t on the channel that changes most and check the others.
                double best = 0;
                int channel = 0;
                for (int k = 0; k < 3; ++k) {
                    // The shifts 0, 8 and 16 pick red, green and blue out of a COLORREF.
                    int span = int((c.text >> (8 * k)) & 255) - int((c.background >> (8 * k)) & 255);
                    // The widest span gives the most precise t. It cannot stay 0, as text and
                    // background differ in every case, so the division below is sound.
                    if (std::abs(span) > std::abs(best)) {
                        best = span;
                        channel = k;
                    }
                }
                // For red on white the spans are 0, -255 and -255, so green is used. A green value
                // of 102 gives t = (102 - 255) / -255 = 0.6, and blue must then be about 102 and
                // red 255.
                double t = (int((p >> (8 * channel)) & 255) - int((c.background >> (8 * channel)) & 255)) / best;
                ASSERT_GE(t, -0.001) << x << "," << y;
                ASSERT_LE(t, 1.001) << x << "," << y;
                for (int k = 0; k < 3; ++k) {
                    double from = (c.background >> (8 * k)) & 255;
                    double to = (c.text >> (8 * k)) & 255;
                    // A tolerance just over 1 allows for each channel being rounded to a whole
                    // number on its own.
                    ASSERT_NEAR((p >> (8 * k)) & 255, from + t * (to - from), 1.01)
                        << "channel " << k << " at " << x << "," << y;
                }
                if (p == c.text)
                    ++full;
                else if (p != c.background)
                    ++edge;
            }
        }
        // An untouched picture would pass the line check with t = 0 everywhere. These two counts
        // prove that solid text and partly covered edge pixels were really drawn.
        EXPECT_GT(full, 50) << "solid glyph interiors";
        EXPECT_GT(edge, 20) << "smoothed glyph edges";
    }
}

TEST_F(WatermarkActionTest, OpacityScalesTheTextAndZeroLeavesThePicture)
{
    // A negative opacity behaves like 0: the action succeeds and changes no pixel.
    for (int opacity : { 0, -5 }) {
        auto action = TextMark(u"Mine", 1, 0);
        action->SetPropertyInt(u"opacity", opacity);
        auto target = TargetWith(Gradient(200, 100));
        auto before = CopyOf(*target->GetBitmap());
        ASSERT_EQ(action->Process(target.get()), RESULT_SUCCESS);
        EXPECT_TRUE(SamePixels(*target->GetBitmap(), *before)) << opacity;
    }
    // Black at opacity 128 over white leaves 255 - 128 = 127 where a glyph covers a pixel fully.
    // The 30 point size makes sure such pixels exist.
    auto half = TextMark(u"Mine", 2, 0, 30);
    half->SetPropertyInt(u"opacity", 128);
    auto target = TargetWith(MakeBitmap(200, 100, kWhite));
    ASSERT_EQ(half->Process(target.get()), RESULT_SUCCESS);
    int darkest = 255;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            darkest = std::min<int>(darkest, GetRValue(PixelAt(*target->GetBitmap(), x, y)));
    EXPECT_NEAR(darkest, 127, 1);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(WatermarkActionTest, FontStylesCountWithTheirLowByteAndLongFaceNamesAreCut)
{
    // Draws the same word with one property changed, so two results can differ by that property
    // alone. It hands back a copy because the target is released on return. The result check is an
    // EXPECT since ASSERT macros need a function returning void.
    auto render = [&](const char16_t* property, int value, const std::u16string& face = u"Verdana") {
        auto action = TextMark(u"Mine", 2, 0, 20);
        action->SetPropertyInt(property, value);
        action->SetPropertyString(u"fontname", face);
        auto target = TargetWith(MakeBitmap(160, 60, kWhite));
        EXPECT_EQ(action->Process(target.get()), RESULT_SUCCESS);
        return CopyOf(*target->GetBitmap());
    };
    auto plain = render(u"fontunderline", 0);
    EXPECT_FALSE(SamePixels(*render(u"fontunderline", 1), *plain));
    // 256 and, below, 512 have a low byte of 0, so these two styles count as off although the
    // values are not zero.
    EXPECT_TRUE(SamePixels(*render(u"fontunderline", 256), *plain));
    EXPECT_FALSE(SamePixels(*render(u"fontstrikeout", 1), *plain));
    EXPECT_TRUE(SamePixels(*render(u"fontstrikeout", 512), *plain));
    EXPECT_FALSE(SamePixels(*render(u"fontbold", 256), *plain)) << "bold counts with any non-zero value";
    // 45 characters do not fit the 32 of a LOGFONTW face name, so the name has to be cut before it
    // is stored.
    std::u16string longFace(45, u'Q');
    auto longName = render(u"fontbold", 0, longFace);
    EXPECT_FALSE(SamePixels(*longName, *MakeBitmap(160, 60, kWhite))) << "still draws with a substitute face";
}

TEST_F(WatermarkActionTest, TilingStepsOfZeroOrLessDrawOneCopy)
{
    // An image copy of 100 x 100: margin -100 makes both steps 0, -150 makes them negative.
    fs::path mark = MarkedPicture(100, 100);
    // The single copy starts at half the margin and is 100 wide. Margin -100 starts it at -50 and
    // leaves 50 pixels visible, -150 starts it at -75 and leaves 25, and -250 puts it at -125,
    // wholly outside the picture.
    const struct {
        int margin;
        int reach; // the single copy covers [0, reach) in both directions
    } cases[] = { { -100, 50 }, { -150, 25 }, { -250, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margin);
        auto target = TargetWith(MakeBitmap(300, 300, kWhite));
        ASSERT_EQ(ImageMark(mark, 1, 255, c.margin)->Process(target.get()), RESULT_SUCCESS);
        const ImageBitmap& out = *target->GetBitmap();
        // Sampling every fifth pixel is enough, as the expected edges at 25 and 50 fall on the
        // grid. Red is not expected, because the copy's origin lies outside the picture.
        for (int y = 0; y < 300; y += 5)
            for (int x = 0; x < 300; x += 5)
                ASSERT_EQ(PixelAt(out, x, y), x < c.reach && y < c.reach ? kBlue : kWhite) << x << "," << y;
    }
    // Text: an empty text with margin 0, and a margin that cancels the text's width.
    SIZE cell = measure(u"Mine", 12);
    // A margin of minus the text's width brings the horizontal step to 0, and -1000 makes it
    // strongly negative. Process has to return in both cases and not loop over copies that never
    // advance.
    for (auto [text, margin] : { std::pair<std::u16string, int> { u"", 0 }, { u"Mine", -int(cell.cx) },
                                 { u"Mine", -1000 } }) {
        auto action = TextMark(text, 1, 0);
        action->SetPropertyInt(u"margin", margin);
        auto target = TargetWith(MakeBitmap(200, 100, kWhite));
        auto before = CopyOf(*target->GetBitmap());
        ASSERT_EQ(action->Process(target.get()), RESULT_SUCCESS);
        RECT changed = ChangedArea(*before, *target->GetBitmap());
        // One copy can reach no further than its start at half the margin plus its width. A 30
        // pixel wide text with margin -30 ends at 15 at most, and -1000 leaves nothing, hence the
        // floor of 0.
        EXPECT_LE(changed.right, std::max(0, int(cell.cx) + margin / 2)) << margin;
    }
}

TEST_F(WatermarkActionTest, ImageCopiesLandWhereTheirPositionSays)
{
    fs::path mark = MarkedPicture(101, 51);
    auto target = TargetWith(MakeBitmap(640, 480, kWhite));
    auto before = CopyOf(*target->GetBitmap());
    ASSERT_EQ(ImageMark(mark, 6)->Process(target.get()), RESULT_SUCCESS);
    RECT changed = ChangedArea(*before, *target->GetBitmap());
    // (640, 480) with a 101 x 51 mark gives the origin 270, 215. Right and bottom are exclusive:
    // 270 + 101 = 371 and 215 + 51 = 266.
    EXPECT_EQ(changed.left, 270);
    EXPECT_EQ(changed.top, 215);
    EXPECT_EQ(changed.right, 371);
    EXPECT_EQ(changed.bottom, 266);
    // The corner pixels show that the mark is drawn upright and whole: red at its origin and blue
    // at its last pixel.
    EXPECT_EQ(PixelAt(*target->GetBitmap(), 270, 215), kRed);
    EXPECT_EQ(PixelAt(*target->GetBitmap(), 370, 265), kBlue);

    // "contenttype" counts with its low 16 bits: 65537 is an image.
    auto wrapped = ImageMark(mark, 2);
    // 65537 is 65536 + 1, so the low 16 bits hold 1.
    wrapped->SetPropertyInt(u"contenttype", 65537);
    auto other = TargetWith(MakeBitmap(200, 100, kWhite));
    ASSERT_EQ(wrapped->Process(other.get()), RESULT_SUCCESS);
    EXPECT_EQ(PixelAt(*other->GetBitmap(), 5, 5), kRed);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(WatermarkActionTest, TiledImageCopiesAreClippedAtTheEdges)
{
    fs::path mark = MarkedPicture(100, 100);
    const struct {
        int margin;
        // The first copy starts at half the margin and the step is 100 plus the margin. Margin 0
        // gives 0, 100 and 200; margin 50 gives 25 and 175, the next being 325. In both cases the
        // last copy runs past 250 and is cut off there.
        std::vector<int> starts; // copy origins along each axis
    } cases[] = { { 0, { 0, 100, 200 } }, { 50, { 25, 175 } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margin);
        auto target = TargetWith(MakeBitmap(250, 250, kWhite));
        ASSERT_EQ(ImageMark(mark, 1, 255, c.margin)->Process(target.get()), RESULT_SUCCESS);
        const ImageBitmap& out = *target->GetBitmap();
        for (int y = 0; y < 250; ++y) {
            for (int x = 0; x < 250; ++x) {
                // Builds the expected picture pixel by pixel. The copies do not overlap, so at
                // most one of them claims a pixel, and the rest stays white.
                COLORREF expected = kWhite;
                for (int top : c.starts)
                    for (int left : c.starts)
                        if (x >= left && x < left + 100 && y >= top && y < top + 100)
                            expected = (x == left && y == top) ? kRed : kBlue;
                ASSERT_EQ(PixelAt(out, x, y), expected) << x << "," << y;
            }
        }
    }
}

// The opacity property replaces full alpha but does not scale partial alpha. The soft half blends
// with its own alpha of 100 at each opacity tried, even at 0, where the opaque half disappears.
TEST_F(WatermarkActionTest, OpacityTakesOnlyTheFullyOpaquePartOfAnImage)
{
    // Left half opaque, right half alpha 100, all red.
    auto picture = MakeBitmap(20, 10, kRed, 32);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            picture->Row(y)[x * 4 + 3] = 100;
    fs::path path = Root() / "soft.png";
    SavePng(path, *picture);

    // Red over white keeps red at 255 and lets green and blue fall to the white that shines
    // through; 127 rounds to nearest. Alpha 100 gives 155 and alpha 128 gives 127.
    auto mix = [](int alpha) { return RGB(255, (255 * (255 - alpha) + 127) / 255, (255 * (255 - alpha) + 127) / 255); };
    const struct {
        int opacity;
        COLORREF opaquePart, softPart;
    } cases[] = {
        { 255, kRed, mix(100) },
        { 0, kWhite, mix(100) },
        { 128, mix(128), mix(100) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        auto target = TargetWith(MakeBitmap(40, 30, kWhite));
        ASSERT_EQ(ImageMark(path, 2, c.opacity)->Process(target.get()), RESULT_SUCCESS);
        // Position 2 places the 20 x 10 mark at 5, 5, so it covers x from 5 to 24 and y from 5 to
        // 14, and its halves meet at x = 15. The probes take opposite corners of each half, and
        // 25, 15 is the first pixel beyond the mark.
        EXPECT_EQ(PixelAt(*target->GetBitmap(), 5, 5), c.opaquePart);
        EXPECT_EQ(PixelAt(*target->GetBitmap(), 14, 14), c.opaquePart);
        EXPECT_EQ(PixelAt(*target->GetBitmap(), 15, 5), c.softPart);
        EXPECT_EQ(PixelAt(*target->GetBitmap(), 24, 14), c.softPart);
        EXPECT_EQ(PixelAt(*target->GetBitmap(), 25, 15), kWhite);
    }
}

TEST_F(WatermarkActionTest, AnImageWatermarkLowersA32BitTargetTo24Bits)
{
    fs::path mark = MarkedPicture(10, 10);
    auto target = TargetWith(MakeBitmap(40, 30, kWhite, 32));
    ASSERT_EQ(ImageMark(mark, 4)->Process(target.get()), RESULT_SUCCESS);
    EXPECT_EQ(target->GetBitmap()->bitsPerPixel, 24);
    // Position 4 is the bottom left corner: y = 30 - 10 - 5 = 15. The depth change must not cost
    // the drawing.
    EXPECT_EQ(PixelAt(*target->GetBitmap(), 5, 15), kRed);

    auto text = TargetWith(MakeBitmap(40, 30, kWhite, 32));
    ASSERT_EQ(TextMark(u"Mine", 2, 0)->Process(text.get()), RESULT_SUCCESS);
    EXPECT_EQ(text->GetBitmap()->bitsPerPixel, 32) << "text keeps the depth";
}

TEST_F(WatermarkActionTest, AMissingOrBrokenImageFailsWithItsLine)
{
    WriteText(Root() / "broken.png", "no picture");
    // A directory with a picture's name exists on disk, yet must be reported as not found.
    fs::create_directories(Root() / "folder.png");
    const struct {
        fs::path path;
        std::string line;
    } cases[] = {
        { Root() / "missing.png", "ERROR: Watermark: Failed to find watermark image " + (Root() / "missing.png").string() },
        { "", "ERROR: Watermark: Failed to find watermark image " },
        { Root() / "folder.png", "ERROR: Watermark: Failed to find watermark image " + (Root() / "folder.png").string() },
        { Root() / "broken.png", "ERROR: Watermark: Failed to load watermark image " + (Root() / "broken.png").string() + ": -7" },
    };
    // The missing and the unreadable image share one result code, so the log line is what tells
    // them apart. It names the path, and for a failed load also the imaging code -7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::size_t before = LogLines().size();
        auto target = TargetWith(Gradient(30, 20, 32));
        auto original = CopyOf(*target->GetBitmap());
        EXPECT_EQ(ImageMark(c.path, 6)->Process(target.get()), RESULT_IMAGE_OPERATION_FAILED);
        std::vector<std::string> lines = LogLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + std::ptrdiff_t(before), lines.end()),
                  std::vector<std::string> { c.line });
        // The unchanged picture is demanded for the paths that count as not found. The image that
        // exists but fails to load is left out of this check.
        if (c.path != Root() / "broken.png") {
            EXPECT_TRUE(SamePixels(*target->GetBitmap(), *original));
        }
    }
}

// Goes the whole way from a JPEG on disk through the action to a saved PNG, where the other tests
// here read the target's bitmap in memory.
TEST_F(WatermarkActionTest, WorksThroughAFileTargetAndSavesTheResult)
{
    fs::path photo = Root() / "photo.jpg";
    WriteImage(photo, 320, 240, RGB(30, 60, 90), IMAGE_FORMAT_JPEG);
    auto target = Adopt(new CImageFileTarget(U(photo)));
    auto action = TextMark(u"(c) Vornalt", 5, kWhite, 14);
    ASSERT_EQ(action->Process(target.get()), RESULT_SUCCESS);
    // Saving as PNG keeps the white of the text exact, so it can be compared for equality after
    // reloading.
    ASSERT_EQ(target->SaveAs(U(Root() / "marked.png"), IMAGE_TYPE_PNG, 0), RESULT_SUCCESS);
    ImageBitmap saved;
    ASSERT_EQ(LoadImageFile((Root() / "marked.png").string(), &saved), IMAGING_SUCCESS);
    SIZE cell = measure(u"(c) Vornalt", 14);
    int bright = 0;
    // Scans the cell of the text at the bottom right, five pixels from both edges: x ends at 314
    // and y at 234.
    for (int y = 240 - cell.cy - 5; y < 235; ++y)
        for (int x = 320 - cell.cx - 5; x < 315; ++x)
            bright += PixelAt(saved, x, y) == kWhite;
    EXPECT_GT(bright, 20);
    // The far corner is merely required not to be white, because JPEG does not preserve its colour
    // exactly.
    EXPECT_NE(PixelAt(saved, 10, 10), kWhite);
}

}

// A text bitmap that cannot be made fails the action with no line of its own.
TEST_F(WatermarkActionTest, ATextBitmapThatCannotBeMadeFailsWithoutALogLine)
{
    auto action = TextMark(u"Mine", 1, 0);
    // The target's bitmap is made before the budget shrinks, so the shortage hits the action and
    // not the setup.
    auto target = TargetWith(MakeBitmap(200, 100, kWhite));
    const long long budget = GetImagingMemoryBudget();
    SetImagingMemoryBudget(16);
    const int result = action->Process(target.get());
    // The budget is shared with the rest of the program, so it is restored before any check.
    // Nothing between the two calls may leave the test early.
    SetImagingMemoryBudget(budget);
    EXPECT_EQ(result, RESULT_IMAGE_OPERATION_FAILED);
    // The message after << is evaluated when the check fails, that is, when there is a line for
    // front() to return.
    EXPECT_TRUE(LogLines().empty()) << LogLines().front();
}
