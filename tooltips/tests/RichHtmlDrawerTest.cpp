/*
 * Checks the tooltips' small HTML dialect from three sides: the styles that markup produces, the
 * layout into pieces and lines, and the drawn pixels. MeasureHtml parses and lays out the markup
 * and leaves pieces and lines in the drawer, where the markup and layout tests read them.
 * DrawMeasuredHtml paints that stored layout, so it has to follow a measurement on the same
 * drawer. A loaded style sheet and the maximum width are kept in the drawer too and have to be set
 * before measuring. Expected pixel sizes such as the body's 13 assume 96 dots per inch.
 */
#include "tooltips/RichHtmlDrawer.h"

#include <gtest/gtest.h>

#include "platform/gdi/tests/PixelTestSupport.h"
#include "platform/testkit/PixelChecks.h"

#include <algorithm>
#include <string>

using gdi_test::Surface;

namespace {

std::string Narrow(const HtmlText& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Measures `markup` and returns the pieces it was laid out in.
std::vector<CRichHtmlDrawer::Piece> Pieces(const HtmlText& markup, CRichHtmlDrawer* drawer = nullptr)
{
    Surface surface(8, 8);
    CRichHtmlDrawer local;
    // A drawer passed in brings its style sheet and maximum width along; without one, a new drawer
    // gives the defaults.
    CRichHtmlDrawer& d = drawer ? *drawer : local;
    SIZE size;
    d.MeasureHtml(surface.dc(), markup, &size);
    return d.MeasuredPieces();
}

// Finds the first piece whose whole text equals `text`, or null. A repeated text would hide the
// later pieces, so markups that look at several pieces give each its own letter. The pointer goes
// into the vector, which must outlive it.
const HtmlStyle* PieceStyle(const std::vector<CRichHtmlDrawer::Piece>& pieces, const HtmlText& text)
{
    for (const auto& p : pieces)
        if (p.text == text)
            return &p.style;
    return nullptr;
}
// The style lives in the vector: a temporary one would be gone before the style is read.
const HtmlStyle* PieceStyle(std::vector<CRichHtmlDrawer::Piece>&&, const HtmlText&) = delete;

} // namespace

TEST(HtmlMarkupTest, PrepareTextReplacesEntitiesInAscendingOrder)
{
    // "&lt;" turns into a doubled bracket, the dialect's way of writing the character itself,
    // while "&gt;" becomes a plain ">", which needs no escape outside a tag. Entity names are
    // matched by case and unknown ones stay as typed. Line ends and tabs become tags here, before
    // any parsing.
    struct Case {
        HtmlText in, out;
    } cases[] = {
        { u"&lt;b&gt;", u"<<b>" },
        { u"&amp;lt;", u"<<" }, // "&amp;" goes first, then the "&lt;" it made
        { u"&amp;gt;", u">" },
        { u"&AMP; &Lt;", u"&AMP; &Lt;" },
        { u"&foo; &", u"&foo; &" },
        { u"&copy;&reg;&para;&pound;&iquest;&quot;&nbsp;", u"\u00A9\u00AE\u00B6\u00A3\u00BF\" " },
        { u"&bull;&euro;&trade;", u"\u2022\u20AC\u2122" },
        { u"a\r\nb\tc", u"a<br>b<t>c" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRichHtmlDrawer::PrepareText(c.in), c.out) << Narrow(c.in);
}

TEST(HtmlMarkupTest, AttributesAreReadInOrderWithQuotes)
{
    // Repeated equals signs count as one, and a bare word is an attribute with an empty value. The
    // list keeps order and duplicates, here both sizes, so a tag can act on a name that occurs
    // twice.
    auto attrs = CRichHtmlDrawer::ParseAttributes(u"face='Times New Roman' size = = 3 bold color=\"red\" size=4");
    ASSERT_EQ(attrs.size(), 5u);
    EXPECT_EQ(attrs[0].first, u"face");
    EXPECT_EQ(attrs[0].second, u"Times New Roman");
    EXPECT_EQ(attrs[1].second, u"3");
    EXPECT_EQ(attrs[2].first, u"bold");
    EXPECT_EQ(attrs[2].second, u"");
    EXPECT_EQ(attrs[3].second, u"red");
    EXPECT_EQ(attrs[4].second, u"4");
}

TEST(HtmlMarkupTest, TextAndStyleOfPieces)
{
    // A closing tag of another kind than the innermost open one does nothing. In
    // "<b><i>A</b>B</i>C" the "</b>" meets the italic scope, so B stays bold and italic, and
    // "</i>" then leaves C bold. "em" and "i" count as one kind. Bold is 800 from the tag but 700
    // from a font style letter or a heading.
    struct Case {
        HtmlText markup;
        HtmlText piece; // the piece looked at
        int weight;
        bool italic;
    } cases[] = {
        { u"&lt;b&gt;x", u"<b>x", 400, false },
        { u"<B>x", u"x", 400, false },
        { u"<b><i>A</b>B</i>C", u"A", 800, true },
        { u"<b><i>A</b>B</i>C", u"B", 800, true },
        { u"<b><i>A</b>B</i>C", u"C", 800, false },
        { u"<i>A</em>B", u"B", 400, false },
        { u"<i>A</u>B", u"B", 400, true },
        { u"a<b", u"ab", 400, false },
        { u"x<", u"x<", 400, false },
        { u"a<<b>c", u"a<b>c", 400, false },
        { u"<font style=b-i><i>x", u"x", 700, true },
        { u"<font weight=bolder>x", u"x", 900, false },
        { u"<h1>x", u"x", 700, false },
    };
    for (const Case& c : cases) {
        const auto pieces = Pieces(c.markup);
        const HtmlStyle* st = PieceStyle(pieces, c.piece);
        ASSERT_NE(st, nullptr) << Narrow(c.markup) << " piece " << Narrow(c.piece) << " of " << pieces.size();
        EXPECT_EQ(st->nWeight, c.weight) << Narrow(c.markup) << " piece " << Narrow(c.piece);
        EXPECT_EQ(st->bItalic, c.italic) << Narrow(c.markup) << " piece " << Narrow(c.piece);
    }
}

TEST(HtmlMarkupTest, ALoneOpeningBracketIsDroppedAndTheTextAroundItStays)
{
    // The spaces on both sides of a dropped bracket are kept, so "a < b" comes out with two in a
    // row.
    struct Case {
        HtmlText markup, text;
    } cases[] = {
        { u"a < b", u"a  b" },
        { u"<b>x</b> < y", u"  y" }, // the piece after the bold one
        { u"a << b", u"a < b" },    // a doubled one is the character itself
    };
    for (const Case& c : cases) {
        const auto pieces = Pieces(c.markup);
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.back().text, c.text) << Narrow(c.markup);
    }
}

TEST(HtmlMarkupTest, ClosingTagsMatchByScopeName)
{
    // "</vcenter>" ends "<bottom>" because those two share a scope name, which puts B back on 3,
    // the body's value. "</baseline>" does not end "<top>", so D stays at 0.
    const auto pieces = Pieces(u"<bottom>A</vcenter>B<top>C</baseline>D");
    EXPECT_EQ(PieceStyle(pieces, u"A")->nVertAlign, 2);
    EXPECT_EQ(PieceStyle(pieces, u"B")->nVertAlign, 3);
    EXPECT_EQ(PieceStyle(pieces, u"D")->nVertAlign, 0);
}

TEST(HtmlMarkupTest, LengthsCountWholeUnitsOnly)
{
    // Each font tag is closed before the next one opens, so relative sizes count from the body and
    // do not build on each other.
    const auto pieces = Pieces(u"A<font size=1em>B</font><font size=1.2em>C</font><font size=2em>D</font>"
                               u"<font size=3>E</font><font size=20px>F</font><font size=50%>G</font>"
                               u"<font size=12pt>H</font>");
    const int body = PieceStyle(pieces, u"A")->nSize;
    EXPECT_EQ(body, 13); // 10 points at 96 dots per inch
    const int em = PieceStyle(pieces, u"B")->nSize;
    EXPECT_GT(em, 0);
    // The digits after the point are ignored: 1.2em is read as 1em.
    EXPECT_EQ(PieceStyle(pieces, u"C")->nSize, em);
    EXPECT_EQ(PieceStyle(pieces, u"D")->nSize, 2 * em);
    EXPECT_EQ(PieceStyle(pieces, u"E")->nSize, 12);
    EXPECT_EQ(PieceStyle(pieces, u"F")->nSize, 20);
    // 50% of 13 is 6.5 and comes out as 7; 12pt below is 12 × 96 / 72 = 16.
    EXPECT_EQ(PieceStyle(pieces, u"G")->nSize, 7);
    EXPECT_EQ(PieceStyle(pieces, u"H")->nSize, 16);
}

TEST(HtmlMarkupTest, ColourValues)
{
    // Names must match in case and spelling, so "RED", "lightgray" and "darkgrey" give black, as
    // does a "#" value of five digits. A "#" value lists red, green, blue, but a plain number is
    // taken as a COLORREF, whose low byte is red: 0xff and 255 are both pure red. The last value
    // is whatever the running system uses, so it is asked for instead of written down.
    struct Case {
        HtmlText value;
        COLORREF expected;
    } cases[] = {
        { u"red", RGB(255, 0, 0) },
        { u"RED", RGB(0, 0, 0) },
        { u"#00ff0", RGB(0, 0, 0) },
        { u"#00ff00", RGB(0, 255, 0) },
        { u"#0000FF", RGB(0, 0, 255) },
        { u"0xff", RGB(255, 0, 0) },
        { u"255", RGB(255, 0, 0) },
        { u"darkseagreen", RGB(0x8F, 0xBC, 0x8B) },
        { u"lightgrey", RGB(0xD3, 0xD3, 0xD3) },
        { u"lightgray", RGB(0, 0, 0) },
        { u"darkgrey", RGB(0, 0, 0) },
        { u"infotext", COLORREF(GetSysColor(COLOR_INFOTEXT)) },
    };
    for (const Case& c : cases) {
        const auto pieces = Pieces(u"<font color=" + c.value + u">x");
        EXPECT_EQ(PieceStyle(pieces, u"x")->crText, c.expected) << Narrow(c.value);
    }
}

TEST(HtmlMarkupTest, BackgroundGoesBackToTransparent)
{
    // The second tag is nested in the first, so B would inherit the yellow background if
    // "transparent" did not switch the mode back.
    const auto pieces = Pieces(u"<font bkgnd=yellow>A<font bkgnd=transparent>B");
    EXPECT_EQ(PieceStyle(pieces, u"A")->nBkMode, OPAQUE);
    EXPECT_EQ(PieceStyle(pieces, u"A")->crBkgnd, RGB(255, 255, 0));
    EXPECT_EQ(PieceStyle(pieces, u"B")->nBkMode, TRANSPARENT);
}

TEST(HtmlMarkupTest, StyleSheetRules)
{
    CRichHtmlDrawer drawer;
    // The selector list is not split at its comma: "h1," is stored with the comma, and the red
    // does not reach h2. Selectors are stored in lower case, so "H3" applies to "<h3>".
    drawer.LoadStyleSheet(u"h1, h2 {color:red}\r\n.note {font-size: 10pt ; color: #00FF00}\r\nH3 {font-weight:300}");
    EXPECT_TRUE(drawer.StyleSheet().count(u"h1,"));
    EXPECT_TRUE(drawer.StyleSheet().count(u"h3"));
    const auto pieces = Pieces(u"<h2>A</h2><span class=note>B</span><h3>C", &drawer);
    EXPECT_EQ(PieceStyle(pieces, u"A")->crText, RGB(0xFF, 0x99, 0x00)); // the default rule, untouched
    // The blank before the semicolon stays in the value, so the unit is not recognised and the
    // bare 10 counts as pixels; a real 10pt would be 13.
    EXPECT_EQ(PieceStyle(pieces, u"B")->nSize, 10);                    // "10pt " has no unit
    EXPECT_EQ(PieceStyle(pieces, u"B")->crText, RGB(0, 255, 0));
    EXPECT_EQ(PieceStyle(pieces, u"C")->nWeight, 300);
}

TEST(HtmlLayoutTest, BreakCountsAndClosingBreak)
{
    Surface surface(8, 8);
    CRichHtmlDrawer drawer;
    // The measured height has one pixel more than its lines; taking it off lets heights be
    // compared as whole multiples of one line.
    auto lines = [&](const HtmlText& markup) {
        SIZE size;
        drawer.MeasureHtml(surface.dc(), markup, &size);
        return size.cy - 1;
    };
    const int one = lines(u"a");
    EXPECT_GT(one, 0);
    // "=2" means two breaks: the first ends the line of "a", the second adds an empty line, and
    // "b" is on the third. "<br 2>" breaks only once.
    EXPECT_EQ(lines(u"a<br=2>b"), 3 * one);
    EXPECT_EQ(lines(u"a<br 2>b"), 2 * one);
    EXPECT_EQ(lines(u"a</br>b"), 2 * one);
    EXPECT_EQ(lines(u"a\nb"), 2 * one);
    // One tag gives at most 64 breaks, which makes 65 lines with the first.
    EXPECT_EQ(lines(u"a<br=999999>b"), 65 * one); // bounded
    SIZE empty;
    drawer.MeasureHtml(surface.dc(), u"", &empty);
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, 0);
}

TEST(HtmlLayoutTest, WrapsAt212Pixels)
{
    Surface surface(8, 8);
    CRichHtmlDrawer drawer;
    const HtmlText sentence = u"Resize every picture in the folder, then save the copies next to the originals.";
    SIZE unwrapped;
    drawer.MeasureHtml(surface.dc(), sentence, &unwrapped);
    // No maximum width is set yet, so the sentence stays on one line longer than 212 pixels; the
    // wrapping below therefore comes from the limit.
    EXPECT_EQ(drawer.Lines().size(), 1u);
    EXPECT_GT(unwrapped.cx, 212);

    drawer.m_nMaxWidth = 212;
    SIZE wrapped;
    drawer.MeasureHtml(surface.dc(), sentence, &wrapped);
    ASSERT_GE(drawer.Lines().size(), 2u);
    // The measured width, like the height, has one pixel added: 213 for lines of at most 212.
    EXPECT_LE(wrapped.cx, 213);
    for (const HtmlLine& line : drawer.Lines())
        EXPECT_LE(line.nWidth, 212);
    // bWrapped marks a line that was ended by the limit, so the last line does not have it.
    EXPECT_TRUE(drawer.Lines()[0].bWrapped);
    EXPECT_FALSE(drawer.Lines().back().bWrapped);
    // The pieces put together are the sentence; each wrapped piece ends at a break character.
    HtmlText joined;
    for (const auto& p : drawer.MeasuredPieces()) {
        // The space at a wrap belongs to neither piece, so one is put back between them.
        if (!joined.empty())
            joined += u' ';
        joined += p.text;
    }
    EXPECT_EQ(joined, sentence);
    const HtmlText first = drawer.MeasuredPieces()[0].text;
    EXPECT_NE(HtmlText(u" -.,!:;)}]?").find(first.back()), HtmlText::npos) << Narrow(first);
}

TEST(HtmlLayoutTest, LongWordsAreCutOnlyAtTheLineStart)
{
    Surface surface(8, 8);
    CRichHtmlDrawer drawer;
    drawer.m_nMaxWidth = 60;
    const HtmlText word = u"Supercalifragilistic";
    SIZE size;
    drawer.MeasureHtml(surface.dc(), word, &size);
    ASSERT_GE(drawer.MeasuredPieces().size(), 2u);
    // A cut leaves at least two letters on either side: of 20 letters no piece may have more than
    // 18.
    for (const auto& p : drawer.MeasuredPieces())
        EXPECT_LE(p.text.size(), word.size() - 2);
    EXPECT_EQ(drawer.MeasuredPieces()[0].text.substr(0, 2), u"Su");

    // Text stands before the word on this line, so the word first moves down whole and is cut only
    // where it starts a line.
    drawer.MeasureHtml(surface.dc(), u"ab " + word, &size);
    EXPECT_EQ(drawer.MeasuredPieces()[0].text, u"ab");
    EXPECT_EQ(drawer.MeasuredPieces()[1].text[0], u'S'); // the word starts a line of its own

    // An indented line: the word is cut after the indent instead of moving down forever.
    drawer.MeasureHtml(surface.dc(), u"<indent size=20px>" + word, &size);
    HtmlText joined;
    for (const auto& p : drawer.MeasuredPieces())
        joined += p.text;
    EXPECT_EQ(joined, word);
    EXPECT_LT(drawer.Lines().size(), 20u);
}

TEST(HtmlLayoutTest, RulesMeasureTwoAndDrawThree)
{
    Surface surface(100, 60);
    CRichHtmlDrawer drawer;
    SIZE measured;
    // With no break between them both rules share one line, where their widths add up to 100 + 100
    // = 200 percent.
    drawer.MeasureHtml(surface.dc(), u"<hr><hr>", &measured);
    ASSERT_EQ(drawer.Lines().size(), 1u);
    EXPECT_EQ(drawer.Lines()[0].nPercent, 200);
    const SIZE drawn = drawer.DrawMeasuredHtml(RECT{ 0, 0, measured.cx, measured.cy }, surface.dc());
    // Measuring counts 2 pixels of height for each rule and drawing moves down 3, so two rules end
    // 2 pixels lower. The − 1 removes the extra pixel of the measured height.
    EXPECT_EQ(drawn.cy - (measured.cy - 1), 2);
}

TEST(HtmlDrawTest, DrawsTextAndRulesIntoPixels)
{
    // The paper is not pure white, so that the white line under the rule can be told apart from
    // it.
    Surface surface(220, 70, RGB(255, 255, 225));
    CRichHtmlDrawer drawer;
    drawer.m_nMaxWidth = 212;
    const HtmlText tip = u"<h2>Resize</h2><br><font color=red>Red</font> and <b>bold</b>, <i>italic</i>"
                         u"<br><hr size=2 color=blue>Rest";
    SIZE size;
    // This call lays out what DrawMeasuredHtml paints below, and its size gives the rectangle to
    // paint into.
    drawer.MeasureHtml(surface.dc(), tip, &size);
    ASSERT_GT(size.cx, 1);
    drawer.DrawMeasuredHtml(RECT{ 4, 4, 4 + size.cx, 4 + size.cy }, surface.dc());
    gdi_test::WritePng(testkit::TestOutputFolder() + "/tooltips_sample.png", surface.pixels(),
        surface.width(), surface.height());

    // The heading's orange, the red word and the blue rule all landed on the surface.
    int orange = 0, red = 0, blue = 0, white = 0;
    // Rows are scanned downwards, so this ends as the lowest row with blue in it, right above the
    // white line.
    int blueRow = -1;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) {
            const COLORREF c = surface.At(x, y);
            // The ranges are loose because smoothed letter edges blend with the paper; the
            // heading's own colour is (255, 153, 0). The rule is matched by its exact blue.
            if (GetRValue(c) > 200 && GetGValue(c) > 100 && GetGValue(c) < 180 && GetBValue(c) < 80)
                ++orange;
            if (GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60)
                ++red;
            if (c == RGB(0, 0, 255)) {
                ++blue;
                blueRow = y;
            }
        }
    EXPECT_GT(orange, 10);
    EXPECT_GT(red, 10);
    EXPECT_GE(blue, 200);
    ASSERT_GT(blueRow, 0);
    int blueInRow = 0;
    for (int x = 0; x < surface.width(); ++x)
        if (surface.At(x, blueRow) == RGB(0, 0, 255)) {
            ++blueInRow;
            if (surface.At(x, blueRow + 1) == RGB(255, 255, 255))
                ++white;
        }
    EXPECT_GT(blueInRow, 100);
    EXPECT_GE(white, blueInRow - 4); // the white line under the rule (the thick pen reaches past its ends)
}

TEST(HtmlDrawTest, AJustifiedParagraphReachesTheRightEdgeOnItsWrappedLinesOnly)
{
    const COLORREF paper = RGB(255, 255, 225);
    Surface surface(240, 160, paper);
    CRichHtmlDrawer drawer;
    drawer.m_nMaxWidth = 212;
    const HtmlText tip = u"<justify>Resize every picture in the folder, then save the copies next to the "
                         u"originals. Done.</justify>";
    SIZE size;
    drawer.MeasureHtml(surface.dc(), tip, &size);
    ASSERT_GE(drawer.Lines().size(), 3u);
    const RECT rect{ 4, 4, 4 + size.cx, 4 + size.cy };
    drawer.DrawMeasuredHtml(rect, surface.dc());
    gdi_test::WritePng(testkit::TestOutputFolder() + "/tooltips_justified.png", surface.pixels(), surface.width(),
        surface.height());
    // The ink of each line: its leftmost and rightmost columns.
    int top = rect.top;
    // Lines are stacked without gaps, so adding up their heights gives the band of rows in which
    // to look for each line's ink.
    for (const HtmlLine& line : drawer.Lines()) {
        int left = surface.width(), right = -1;
        for (int y = top; y < top + line.nHeight; ++y)
            for (int x = 0; x < surface.width(); ++x)
                if (surface.At(x, y) != paper) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0);
        EXPECT_LE(left, rect.left + 1);
        if (line.bWrapped) {
            EXPECT_GE(right, rect.right - 3) << "a wrapped line is spread to the right edge";
        } else {
            // Makes sure the last line falls more than 20 pixels short of the edge; on a fuller
            // line, spread and left-aligned text would look much the same to the next check.
            ASSERT_LT(line.nWidth, rect.right - rect.left - 20);
            EXPECT_LE(right, rect.left + line.nWidth) << "the last line stays left-aligned";
        }
        top += line.nHeight;
    }
}

TEST(HtmlMarkupTest, LengthUnitsSignsAndNumberBases)
{
    // Font sizes at 96 dots per inch ("font" size, the font flag set), and the same values as a
    // style sheet margin (no font flag) where they differ. The body's size is 13, its margin 2.
    struct Case {
        // Lengths with a unit lose their fraction: 2cm is 75.59 and becomes 75. A percentage
        // refers to the property's current value, so 200% is 26 for the font and 4 for the margin,
        // and an empty value leaves both alone. In a font tag a bare 3 or −3 is an HTML size,
        // hence 12, but it stays a plain number as a margin; 8 lies past the HTML sizes and is
        // itself in both.
        HtmlText value;
        int font, margin;
    } cases[] = {
        { u"1in", 96, 96 },
        { u"2cm", 75, 75 },   // 2 × 96 / 2.54
        { u"10mm", 37, 37 },  // 10 × 96 / 25.4
        { u"1pc", 16, 16 },   // 96 / 6
        { u"+20px", 20, 20 },
        { u"-20px", 20, 20 }, // a sign counts only without a unit
        { u"-20", -20, -20 },
        { u"0x14", 20, 20 },
        { u"024", 20, 20 },   // octal
        { u"3", 12, 3 },      // an HTML font size only with the font flag
        { u"7", 36, 7 },
        { u"-3", 12, -3 },
        { u"8", 8, 8 },
        { u"200%", 26, 4 },
        { u"", 13, 2 },
    };
    for (const Case& c : cases) {
        CRichHtmlDrawer drawer;
        drawer.LoadStyleSheet(u".m {margin:" + c.value + u"}");
        const auto pieces = Pieces(u"<font size=" + c.value + u">x</font><span class=m>y", &drawer);
        ASSERT_NE(PieceStyle(pieces, u"x"), nullptr) << Narrow(c.value);
        EXPECT_EQ(PieceStyle(pieces, u"x")->nSize, c.font) << Narrow(c.value);
        EXPECT_EQ(PieceStyle(pieces, u"y")->nMargin, c.margin) << Narrow(c.value);
    }
    // "ex" is the height of an "x" in the current font, "em" the font's height.
    const auto pieces = Pieces(u"<font size=2ex>a</font><font size=1ex>b</font>");
    // No fixed number is expected, as the height of an "x" depends on the font. The first tag is
    // closed before the second, so both sizes start from the body's font and one is exactly twice
    // the other.
    EXPECT_GT(PieceStyle(pieces, u"b")->nSize, 0);
    EXPECT_EQ(PieceStyle(pieces, u"a")->nSize, 2 * PieceStyle(pieces, u"b")->nSize);
}

TEST(HtmlMarkupTest, StyleSheetPropertiesTakeEffect)
{
    // Declarations apply in order and a later one wins, an unknown keyword leaves the value as it
    // was, and an empty value goes back to a default, such as 400 for the weight or verdana for
    // the family. Where a case has two declarations of one property, the first sets what the
    // second must change or keep.
    struct Case {
        const char* what;
        HtmlText declarations;
        // Tests the resulting style. The border cases show that width and style are kept in step:
        // a width above 0 turns on style 1, a width of 0 turns the style off, and a style without
        // a width gets 1.
        bool (*holds)(const HtmlStyle&);
    } cases[] = {
        { "italic", u"font-style:italic", [](const HtmlStyle& s) { return s.bItalic; } },
        { "oblique", u"font-style:oblique", [](const HtmlStyle& s) { return s.bItalic; } },
        { "normal after italic", u"font-style:italic; font-style:normal", [](const HtmlStyle& s) { return !s.bItalic; } },
        { "unknown style unchanged", u"font-style:italic; font-style:slanted", [](const HtmlStyle& s) { return s.bItalic; } },
        { "bold", u"font-weight:bold", [](const HtmlStyle& s) { return s.nWeight == 700; } },
        { "lighter", u"font-weight:lighter", [](const HtmlStyle& s) { return s.nWeight == 100; } },
        { "empty weight", u"font-weight:bold; font-weight:", [](const HtmlStyle& s) { return s.nWeight == 400; } },
        { "number weight", u"font-weight:600", [](const HtmlStyle& s) { return s.nWeight == 600; } },
        { "family", u"font-family:Arial", [](const HtmlStyle& s) { return s.strFace == u"arial"; } },
        { "empty family", u"font-family:", [](const HtmlStyle& s) { return s.strFace == u"verdana"; } },
        { "center", u"text-align:center", [](const HtmlStyle& s) { return s.nHorzAlign == 1; } },
        { "right", u"text-align:right", [](const HtmlStyle& s) { return s.nHorzAlign == 2; } },
        { "justify only by the tag", u"text-align:right; text-align:justify",
            [](const HtmlStyle& s) { return s.nHorzAlign == 2; } },
        { "uppercase", u"text-transform:uppercase", [](const HtmlStyle& s) { return s.nTextTransform == 1; } },
        { "lowercase", u"text-transform:lowercase", [](const HtmlStyle& s) { return s.nTextTransform == 2; } },
        { "capitalize", u"text-transform:capitalize", [](const HtmlStyle& s) { return s.nTextTransform == 3; } },
        { "background", u"background-color:#FF0000",
            [](const HtmlStyle& s) { return s.nBkMode == OPAQUE && s.crBkgnd == RGB(255, 0, 0); } },
        { "background transparent", u"background-color:red; background-color:transparent",
            [](const HtmlStyle& s) { return s.nBkMode == TRANSPARENT; } },
        { "decorations in order", u"text-decoration:underline line-through,overline",
            [](const HtmlStyle& s) { return s.bUnderline && s.bStrikeOut && s.bOverline; } },
        { "none clears", u"text-decoration:underline overline; text-decoration:none",
            [](const HtmlStyle& s) { return !s.bUnderline && !s.bStrikeOut && !s.bOverline; } },
        { "empty decoration is none", u"text-decoration:underline; text-decoration:",
            [](const HtmlStyle& s) { return !s.bUnderline; } },
        { "vertical middle", u"vertical-align:middle", [](const HtmlStyle& s) { return s.nVertAlign == 1; } },
        { "vertical vcenter", u"vertical-align:vcenter", [](const HtmlStyle& s) { return s.nVertAlign == 1; } },
        { "vertical top", u"vertical-align:top", [](const HtmlStyle& s) { return s.nVertAlign == 0; } },
        { "vertical bottom", u"vertical-align:bottom", [](const HtmlStyle& s) { return s.nVertAlign == 2; } },
        { "vertical empty", u"vertical-align:top; vertical-align:", [](const HtmlStyle& s) { return s.nVertAlign == 3; } },
        { "vertical unknown", u"vertical-align:top; vertical-align:sub", [](const HtmlStyle& s) { return s.nVertAlign == 0; } },
        { "border colour", u"border-color:blue",
            [](const HtmlStyle& s) { return s.crBorderLight == RGB(0, 0, 255) && s.crBorderDark == RGB(0, 0, 255); } },
        { "border width sets solid", u"border-width:3px",
            [](const HtmlStyle& s) { return s.nBorderWidth == 3 && s.nBorderStyle == 1; } },
        { "size is border width", u"size:2", [](const HtmlStyle& s) { return s.nBorderWidth == 2 && s.nBorderStyle == 1; } },
        { "width 0 is no border", u"border-style:dashed; border-width:0",
            [](const HtmlStyle& s) { return s.nBorderWidth == 0 && s.nBorderStyle == 0; } },
        { "thin", u"border-width:4; border-width:thin", [](const HtmlStyle& s) { return s.nBorderWidth == 3; } },
        { "thick", u"border-width:4; border-width:thick", [](const HtmlStyle& s) { return s.nBorderWidth == 5; } },
        { "medium", u"border-width:4; border-width:medium", [](const HtmlStyle& s) { return s.nBorderWidth == 4; } },
        { "a style without width gets 1", u"border-style:dashed",
            [](const HtmlStyle& s) { return s.nBorderStyle == 2 && s.nBorderWidth == 1; } },
        { "dotted", u"border-style:dotted", [](const HtmlStyle& s) { return s.nBorderStyle == 3; } },
        { "double", u"border-style:double", [](const HtmlStyle& s) { return s.nBorderStyle == 6; } },
        { "style none", u"border-style:solid; border-style:none", [](const HtmlStyle& s) { return s.nBorderStyle == 0; } },
        { "style unknown", u"border-style:solid; border-style:groove", [](const HtmlStyle& s) { return s.nBorderStyle == 1; } },
        { "padding", u"padding:5px", [](const HtmlStyle& s) { return s.nPadding == 5; } },
        { "quoted value", u"font-family:\"Times New Roman\"", [](const HtmlStyle& s) { return s.strFace == u"times new roman"; } },
        { "unknown property", u"colour:red; color:lime", [](const HtmlStyle& s) { return s.crText == RGB(0, 255, 0); } },
    };
    for (const Case& c : cases) {
        CRichHtmlDrawer drawer;
        drawer.LoadStyleSheet(u".k {" + c.declarations + u"}");
        // The class rule is the one thing that differs from the defaults, so a change in the style
        // comes from the case's own declarations.
        const auto pieces = Pieces(u"<span class=k>x", &drawer);
        ASSERT_EQ(pieces.size(), 1u) << c.what;
        EXPECT_TRUE(c.holds(pieces[0].style)) << c.what;
    }
}

TEST(HtmlMarkupTest, TheDefaultStyleSheetAndTheTagsThatUseIt)
{
    // Vertical 0 is top, 2 bottom and 3 baseline, so "sub" sits at the bottom and "sup" at the
    // top. 65 percent of 13 is 8.45, which gives 8. The last case uses a class that the default
    // sheet itself defines.
    struct Case {
        HtmlText tag;
        int size, weight;
        COLORREF colour;
        const char16_t* face;
        bool italic;
        int vertical;
    } cases[] = {
        { u"h1", 18, 700, RGB(0, 0, 0), u"verdana", false, 3 },
        { u"h2", 17, 700, RGB(0xFF, 0x99, 0x00), u"verdana", false, 3 },
        { u"h3", 16, 700, RGB(0xFF, 0x99, 0x00), u"arial", false, 3 },
        { u"h4", 13, 700, RGB(0, 0, 0), u"verdana", false, 3 },
        { u"h5", 12, 700, RGB(0xFF, 0x99, 0x00), u"verdana", false, 3 },
        { u"h6", 8, 400, RGB(0x62, 0x62, 0x62), u"verdana", false, 3 }, // 65 % of 13
        { u"pre", 12, 400, RGB(0, 0, 0), u"courier", false, 3 },
        { u"code", 13, 400, RGB(0x99, 0, 0), u"arial", false, 3 },
        { u"sub", 8, 400, RGB(0, 0, 0), u"verdana", false, 2 },
        { u"sup", 8, 400, RGB(0, 0, 0), u"verdana", false, 0 },
        { u"big", 16, 400, RGB(0, 0, 0), u"verdana", false, 3 },
        { u"small", 10, 400, RGB(0, 0, 0), u"verdana", false, 3 },
        { u"span class=cpp-comment", 13, 400, RGB(0, 128, 0), u"verdana", true, 3 },
    };
    for (const Case& c : cases) {
        // No drawer is passed, so each case sees the built-in sheet alone.
        const auto pieces = Pieces(u"<" + c.tag + u">x");
        const HtmlStyle* st = PieceStyle(pieces, u"x");
        ASSERT_NE(st, nullptr) << Narrow(c.tag);
        EXPECT_EQ(st->nSize, c.size) << Narrow(c.tag);
        EXPECT_EQ(st->nWeight, c.weight) << Narrow(c.tag);
        EXPECT_EQ(st->crText, c.colour) << Narrow(c.tag);
        EXPECT_EQ(st->strFace, c.face) << Narrow(c.tag); // the sheet is read in lower case
        EXPECT_EQ(st->bItalic, c.italic) << Narrow(c.tag);
        EXPECT_EQ(st->nVertAlign, c.vertical) << Narrow(c.tag);
    }
    // Kept in a named variable because the style pointer below goes into it.
    const auto prePieces = Pieces(u"<pre>x");
    const HtmlStyle* pre = PieceStyle(prePieces, u"x");
    EXPECT_EQ(pre->nBkMode, OPAQUE);
    EXPECT_EQ(pre->crBkgnd, RGB(0xFB, 0xED, 0xBB));
    // The body: black Verdana of 10 points, transparent.
    const auto bodyPieces = Pieces(u"x");
    const HtmlStyle* body = PieceStyle(bodyPieces, u"x");
    EXPECT_EQ(body->nSize, 13);
    EXPECT_EQ(body->crText, RGB(0, 0, 0));
    EXPECT_EQ(Narrow(body->strFace), "verdana");
    EXPECT_EQ(body->nBkMode, TRANSPARENT);
    EXPECT_EQ(body->nMargin, 2);
    EXPECT_EQ(body->nVertAlign, 3);
}

TEST(HtmlMarkupTest, FontStyleLettersAlignmentIndentSpansAndLinks)
{
    CRichHtmlDrawer drawer;
    drawer.LoadStyleSheet(u".big {font-size:30px} .red {color:red} a:link {color:lime}");
    // In a font style a minus takes away the letter after it and a plus adds it: "-u+s-o" inside
    // "usob" leaves the strike-out but neither the underline nor the overline.
    const auto pieces = Pieces(u"<font style=usob>A</font><font style=usob><font style=-u+s-o>B</font></font>"
                               u"<font face=''>C</font><font face=Arial>D</font>"
                               u"<center>E</center><right>F</right><justify>G</justify><left>H</left>"
                               u"<middle>I</vcenter><top>J</top><baseline>K</baseline>"
                               u"<indent>L</indent><indent size=5px>M</indent><indent size=3>N</indent>"
                               u"<span class=big class=red>O</span>"
                               u"<a href=\"https://example.org\">P</a><a msg=note>Q</a><a>R</a>",
        &drawer);
    // Returns a copy. A missing piece is recorded as a failure and yields a default style, so the
    // remaining checks can still run.
    auto st = [&](const char16_t* text) {
        const HtmlStyle* s = PieceStyle(pieces, text);
        EXPECT_NE(s, nullptr) << Narrow(text);
        static const HtmlStyle none;
        return s ? *s : none;
    };
    EXPECT_TRUE(st(u"A").bUnderline && st(u"A").bStrikeOut && st(u"A").bOverline);
    EXPECT_EQ(st(u"A").nWeight, 700);
    EXPECT_TRUE(!st(u"B").bUnderline && st(u"B").bStrikeOut && !st(u"B").bOverline);
    // An empty face keeps the body's font. A face from an attribute keeps its capitals, unlike one
    // from a style sheet, which comes out in lower case.
    EXPECT_EQ(Narrow(st(u"C").strFace), "verdana");
    EXPECT_EQ(Narrow(st(u"D").strFace), "Arial");
    EXPECT_EQ(st(u"E").nHorzAlign, 1);
    EXPECT_EQ(st(u"F").nHorzAlign, 2);
    EXPECT_EQ(st(u"G").nHorzAlign, 3);
    EXPECT_EQ(st(u"H").nHorzAlign, 0);
    EXPECT_EQ(st(u"I").nVertAlign, 1);
    EXPECT_EQ(st(u"J").nVertAlign, 0);
    EXPECT_EQ(st(u"K").nVertAlign, 3);
    EXPECT_EQ(st(u"L").nIndent, 10);
    EXPECT_EQ(st(u"M").nIndent, 5);
    EXPECT_EQ(st(u"N").nIndent, 12); // a font length: HTML size 3
    // Both classes of the span apply, each setting the property that the other leaves alone.
    EXPECT_EQ(st(u"O").nSize, 30);
    EXPECT_EQ(st(u"O").crText, RGB(255, 0, 0));
    // Kind 1 comes from an href and kind 2 from a msg; an "a" with neither is kind 2 as well, with
    // an empty link.
    EXPECT_EQ(st(u"P").nLinkKind, 1);
    EXPECT_EQ(Narrow(st(u"P").strLink), "https://example.org");
    EXPECT_EQ(st(u"P").crText, RGB(0, 255, 0)) << "a:link applies to a link not under the mouse";
    EXPECT_EQ(st(u"Q").nLinkKind, 2);
    EXPECT_EQ(Narrow(st(u"Q").strLink), "note");
    EXPECT_EQ(st(u"R").nLinkKind, 2);
    EXPECT_TRUE(st(u"R").strLink.empty());
}

TEST(HtmlLayoutTest, TabCountsMoveThePenByWholeStops)
{
    Surface surface(8, 8);
    CRichHtmlDrawer drawer;
    // The width includes the one extra pixel, but so does x, so it cancels out in the comparisons
    // below.
    auto width = [&](const HtmlText& markup) {
        SIZE size;
        drawer.MeasureHtml(surface.dc(), markup, &size);
        return int(size.cx);
    };
    const int x = width(u"x");
    const int tab = drawer.m_nTabWidth;
    EXPECT_EQ(width(u"<t>x"), tab + x);
    EXPECT_EQ(width(u"<t=3>x"), 3 * tab + x);
    EXPECT_EQ(width(u"<t 3>x"), tab + x); // the count after a space loses its first digit
    // A count of 0 acts as 1. A negative one moves the pen back: in the next check 3 − 2 leaves
    // one stop.
    EXPECT_EQ(width(u"<t=0>x"), tab + x);
    EXPECT_EQ(width(u"<t=3><t=-2>x"), tab + x);
    // The pen goes on to the next stop, not by a full tab width from where it is: the first "x"
    // lies within the first stop, so the total is tab + x and not tab + 2x.
    EXPECT_EQ(width(u"x</t>x"), tab + x); // a closing tab tag moves on like an opening one
}

TEST(HtmlDrawTest, RulesTakeTheirThicknessAndColourFromTheHrRuleAndTheirWidthFromTheirAttribute)
{
    // Attributes of the tag win over the hr rule in the sheet: lime over red in the last case. A
    // colour given in neither is the current text colour, as in the blue case. A width of 50% is
    // half of the 200 pixel drawing rectangle, a bare 30 is pixels, and without a width the rule
    // spans the rectangle.
    struct Case {
        HtmlText sheet, markup;
        int width, thickness;
        COLORREF colour;
    } cases[] = {
        { u"", u"<hr>", 200, 1, RGB(0, 0, 0) },
        { u"hr {border-width:3px; color:red}", u"<hr>", 200, 3, RGB(255, 0, 0) },
        { u"hr {size:2}", u"<font color=blue><hr width=50%>", 100, 2, RGB(0, 0, 255) },
        { u"hr {color:red}", u"<hr width=30 size=4 color=lime>", 30, 4, RGB(0, 255, 0) },
    };
    for (const Case& c : cases) {
        Surface surface(220, 40, RGB(255, 255, 225));
        CRichHtmlDrawer drawer;
        drawer.LoadStyleSheet(c.sheet);
        SIZE size;
        drawer.MeasureHtml(surface.dc(), c.markup, &size);
        drawer.DrawMeasuredHtml(RECT{ 0, 0, 200, size.cy }, surface.dc());
        int rows = 0, widest = 0;
        for (int y = 0; y < surface.height(); ++y) {
            int inRow = 0;
            for (int x = 0; x < surface.width(); ++x)
                inRow += surface.At(x, y) == c.colour;
            // A row counts as soon as it has one pixel in the colour, so the count is the
            // thickness, and the fullest row gives the width.
            rows += inRow > 0;
            widest = std::max(widest, inRow);
        }
        EXPECT_EQ(rows, c.thickness) << Narrow(c.sheet) << Narrow(c.markup);
        EXPECT_GE(widest, c.width) << Narrow(c.sheet) << Narrow(c.markup);
        EXPECT_LE(widest, c.width + c.thickness) << Narrow(c.sheet) << Narrow(c.markup); // a thick pen's round ends
    }
}
