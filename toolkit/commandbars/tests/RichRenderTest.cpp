// The rich-text tip body: an RTF subset read into runs, plain text kept whole, the narrowest
// width that keeps the height found at the maximum width, paragraph alignment and font faces.
#include "toolkit/commandbars/RichRender.h"

#include "platform/framework/DC.h"
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Checks JQWParseRichText by the runs it returns, and CJQWRichRender by what it measures and
// draws. The parser tests need no device, while the others attach a surface DC to a vector of
// white pixels. That vector backs the DC, so it has to outlive it, and ink can be looked up in it
// directly after drawing. Markup goes through the parser into runs with style, face and alignment;
// text without markup is refused by the parser but kept by the renderer as a single run.
TEST(RichRender, ReadsStylesColoursEscapesAndParagraphs)
{
    std::vector<JQW_RICH_RUN> runs;
    ASSERT_TRUE(JQWParseRichText(u"{\\rtf1{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red255\\green0\\blue0;}"
                                 u"Plain \\b bold\\b0 \\cf1 red\\cf0\\par \\u8364?\\'e9\\{x\\}}",
        runs));
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, u"Plain ");
    EXPECT_EQ(runs[1].text, u"bold");
    EXPECT_TRUE(runs[1].bBold);
    EXPECT_EQ(runs[2].text, u"red");
    EXPECT_EQ(runs[2].crColor, RGB(255, 0, 0));
    EXPECT_TRUE(runs[2].bBreakAfter);
    EXPECT_EQ(runs[3].text, u"\u20AC\u00E9{x}") << "the ? after \\u is its stand-in and skipped";

    EXPECT_FALSE(JQWParseRichText(u"no markup", runs));
    EXPECT_TRUE(runs.empty());
}

TEST(RichRender, HostileMarkupStaysBounded)
{
    std::u16string deep = u"{\\rtf1 ";
    // Opens 10000 groups and closes none, each adding one x, so the text far exceeds the limit of
    // 100 passed below.
    for (int i = 0; i < 10000; ++i)
        deep += u"{\\b x";
    // Numbers too large for an int, a skip count at the int maximum, a hex escape without hex
    // digits and a lone backslash at the very end.
    deep += u"\\fs99999999999999999999 \\uc2147483647 \\u-99999999999 \\'zz\\";
    std::vector<JQW_RICH_RUN> runs;
    ASSERT_TRUE(JQWParseRichText(deep, runs, 100));
    // The limit covers the text of all runs together, not each run.
    size_t characters = 0;
    for (const JQW_RICH_RUN& run : runs)
        characters += run.text.size();
    EXPECT_LE(characters, 100u);
}

TEST(RichRender, PlainTextKeepsEveryCharacterAndNarrowsToItsWidth)
{
    CJQWRichRender render;
    // The result counts UTF-16 units: five letters, a space and one ideograph make 7.
    EXPECT_EQ(render.SetText(u"Ωmega \u4E2D"), 7) << "plain text stays UTF-16, nothing turns into '?'";
    ASSERT_EQ(render.GetRuns().size(), 1u);
    EXPECT_EQ(render.GetRuns()[0].text, u"Ωmega \u4E2D");

    std::vector<uint32_t> pixels(400 * 200, 0xFFFFFF);
    // The view borrows the vector's memory. A row takes 400 * 4 bytes because each pixel is one
    // 32-bit value.
    GdiPixelBuffer view { reinterpret_cast<BYTE*>(pixels.data()), 400, 200, 400 * 4, GdiPixelFormat::Bgra32 };
    CDC dc;
    dc.Attach(CreateSurfaceDC(view));
    render.SetText(u"Word");
    const CSize word = render.GetTextExtent(&dc, 300);
    EXPECT_GT(word.cx, 0);
    EXPECT_LT(word.cx, 300) << "a short word measures narrower than the maximum";
    render.SetText(u"A long paragraph of plain words that cannot fit on one line of a narrow tip at all.");
    const CSize paragraph = render.GetTextExtent(&dc, 150);
    EXPECT_LE(paragraph.cx, 150);
    EXPECT_GT(paragraph.cy, word.cy);
    // Empty text also replaces the previous paragraph, so the extent falls to zero in both
    // directions.
    EXPECT_EQ(render.SetText(u""), 0);
    EXPECT_EQ(render.GetTextExtent(&dc, 150), CSize(0, 0));
    // Detach takes the handle from the CDC first, so its destructor doesn't delete it a second
    // time.
    DeleteDC(dc.Detach());
}

namespace {

// The columns of `pixels` (width x height) that hold ink in rows [top, bottom).
std::pair<int, int> InkColumns(const std::vector<uint32_t>& pixels, int width, int top, int bottom)
{
    // These starting values mean no ink: blank rows return { width, -1 }, so callers can test
    // second for being at least 0.
    int first = width, last = -1;
    // A pixel counts as ink when its colour isn't pure white; the mask drops the top byte. Both
    // returned columns are inclusive.
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[size_t(y * width + x)] & 0xFFFFFF) != 0xFFFFFF) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return { first, last };
}

} // namespace

TEST(RichRender, ParagraphsKeepTheirAlignmentAndRunsTheirFontFaces)
{
    std::vector<JQW_RICH_RUN> runs;
    ASSERT_TRUE(JQWParseRichText(u"{\\rtf1\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\fmodern{\\*\\panose 0}"
                                 u"DejaVu Sans Mono;}}left\\par\\pard\\qc\\f1 centre\\par\\pard\\qr\\f0 right}",
        runs));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].face, u"DejaVu Sans") << "the document's default font";
    EXPECT_EQ(runs[0].nAlign, PFA_LEFT);
    EXPECT_EQ(runs[1].text, u"centre");
    // The nested panose group sits before the name in the font table and must neither end up in
    // the name nor cut it off.
    EXPECT_EQ(runs[1].face, u"DejaVu Sans Mono");
    EXPECT_EQ(runs[1].nAlign, PFA_CENTER);
    EXPECT_EQ(runs[2].nAlign, PFA_RIGHT) << "the alignment in force where the paragraph ends";

    // Drawn: each line where its paragraph puts it, the monospaced face wider than the other.
    constexpr int kWidth = 300, kHeight = 120;
    std::vector<uint32_t> pixels(size_t(kWidth * kHeight), 0xFFFFFF);
    GdiPixelBuffer view { reinterpret_cast<BYTE*>(pixels.data()), kWidth, kHeight, kWidth * 4, GdiPixelFormat::Bgra32 };
    CDC dc;
    dc.Attach(CreateSurfaceDC(view));
    CJQWRichRender render;
    render.SetText(u"{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Sans Mono;}}\\f0 iiiii\\par\\qc\\f0 iiiii\\par"
                   u"\\pard\\qr\\f1 iiiii\\par\\pard\\f1 iiiii}");
    const CSize extent = render.GetTextExtent(&dc, kWidth);
    ASSERT_GT(extent.cy, 0);
    render.Draw(&dc, CRect(0, 0, kWidth, kHeight));
    // Four paragraphs of one line each, so a quarter of the height is one line. A height of 60
    // would give the bands 0 to 15, 15 to 30, and so on.
    const int line = extent.cy / 4;
    const auto left = InkColumns(pixels, kWidth, 0, line);
    const auto centre = InkColumns(pixels, kWidth, line, 2 * line);
    const auto right = InkColumns(pixels, kWidth, 2 * line, 3 * line);
    const auto mono = InkColumns(pixels, kWidth, 3 * line, 4 * line);
    ASSERT_GE(left.second, 0);
    EXPECT_LT(left.first, 5);
    // The middle of the ink must lie within 4 pixels of column 150.
    EXPECT_NEAR((centre.first + centre.second) / 2, kWidth / 2, 4);
    EXPECT_GT(right.second, kWidth - 5);
    EXPECT_LT(mono.first, 5);
    // The letter i is narrow in a proportional face but fills a whole cell in a monospaced one, so
    // five of them show clearly which face was used.
    EXPECT_GT(mono.second - mono.first, left.second - left.first + 5) << "the monospaced face is wider";
    DeleteDC(dc.Detach());
}
