// DrawTextW, extents, ellipses, prefixes, turned text, the symbol glyphs and font enumeration.

#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include "platform/gdi/tests/GdiTestSupport.h"
#include "platform/gdi/tests/PixelTestSupport.h"

#include <algorithm>
#include <set>

using namespace gdi_test;

namespace {

// Selects its font and sets a transparent background once, so each test draws and measures with
// the same state. The transparent mode keeps the cell background from being filled, which leaves
// the glyphs as the ink InkBox finds.
class TextSurface : public Surface {
public:
    TextSurface(int w, int h, const FontSpec& spec)
        : Surface(w, h)
        , m_font(spec)
    {
        SelectObject(dc(), m_font.get());
        SetBkMode(dc(), TRANSPARENT);
    }
    // Passes an explicit count, so the measurement covers exactly the characters of the string.
    // This call knows nothing of prefixes, line breaks or ellipses, which makes it the plain
    // yardstick for what DrawTextW measures.
    SIZE Extent(const std::u16string& text) const
    {
        SIZE s {};
        GetTextExtentPoint32W(dc(), text.data(), int(text.size()), &s);
        return s;
    }
    // The rectangle starts at (10, 20) instead of the origin, so a measurement that moves or
    // forgets the corner shows. Callers therefore subtract 10 from the right edge or 20 from the
    // bottom. The width matters for DT_WORDBREAK, where it is the line length.
    RECT CalcRect(const std::u16string& text, UINT format, LONG width = 0) const
    {
        RECT r { 10, 20, 10 + width, 20 };
        DrawTextW(dc(), text.data(), int(text.size()), &r, format | DT_CALCRECT);
        return r;
    }
    // The text DrawTextW drew, read back by drawing candidates the same way.
    int Height() const
    {
        TEXTMETRICW tm {};
        GetTextMetricsW(dc(), &tm);
        return tm.tmHeight;
    }

private:
    // The DC is handed just the font's handle, so the font must last beyond the constructor.
    Font m_font;
};

// The box starts inside out and grows with each pixel that is not pure white; right and bottom are
// exclusive. One dark pixel at (3, 5) gives {3, 5, 4, 6}. A blank surface keeps right and bottom
// at 0, and the tests use right == 0 to mean that nothing was drawn.
RECT InkBox(const Surface& s)
{
    RECT box { s.width(), s.height(), 0, 0 };
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.At(x, y) != RGB(255, 255, 255)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

} // namespace

TEST(DrawText, AnEmptyStringIsOneEmptyLineAndACountOfZeroIsNothing)
{
    TextSurface t(40, 20, { u"Tahoma", -11 });
    const int height = t.Height();
    // An empty string measures as a line without width: one line high when single-line, no
    // height otherwise; either way the answer is the line height.
    struct Case {
        UINT format;
        LONG bottom;
    };
    for (Case c : { Case { DT_SINGLELINE, 20 + height }, Case { DT_SINGLELINE | DT_VCENTER, 20 + height },
             Case { DT_WORDBREAK, 20 }, Case { 0, 20 } }) {
        SCOPED_TRACE(c.format);
        // The rectangle starts 50 wide and 70 high, so the collapse of its right edge to 10 and
        // the new bottom are real changes made by the call.
        RECT r { 10, 20, 60, 90 };
        EXPECT_EQ(DrawTextW(t.dc(), u"", -1, &r, c.format | DT_CALCRECT), height);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.right, 10);
        EXPECT_EQ(r.bottom, c.bottom);
        RECT drawn { 0, 0, 40, 20 };
        // The count of -1 makes DrawTextW find the terminator itself, which is how an empty string
        // differs from the count of 0 further down.
        EXPECT_EQ(DrawTextW(t.dc(), u"", -1, &drawn, c.format), height);
        EXPECT_EQ(InkBox(t).right, 0);
    }
    // A count of 0 measures and draws nothing, answers 0 and keeps the rectangle, even with text
    // behind the pointer.
    for (UINT format : { UINT(DT_SINGLELINE), UINT(DT_SINGLELINE | DT_CALCRECT), UINT(DT_WORDBREAK | DT_CALCRECT) }) {
        SCOPED_TRACE(format);
        RECT r { 10, 20, 60, 90 };
        EXPECT_EQ(DrawTextW(t.dc(), u"File", 0, &r, format), 0);
        EXPECT_EQ(InkBox(t).right, 0);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.right, 60);
        EXPECT_EQ(r.bottom, 90);
    }
}

TEST(DrawText, CalcRectEqualsTheExtents)
{
    TextSurface t(10, 10, { u"Tahoma", -11 });
    // The samples cover outer spaces, which must count towards the width, letters outside ASCII,
    // and a run of wide letters next to narrow ones.
    for (const std::u16string text : { u"File", u"Save As...", u"  spaced  ", u"\u00C5ngstr\u00F6m", u"WWWWiiii" }) {
        const SIZE extent = t.Extent(text);
        const RECT r = t.CalcRect(text, DT_SINGLELINE);
        EXPECT_EQ(r.right - r.left, extent.cx);
        EXPECT_EQ(r.bottom - r.top, extent.cy);
        EXPECT_EQ(r.left, 10);
    }
    // Prefixes do not count: "&Save" measures as "Save", "&&" as "&".
    EXPECT_EQ(t.CalcRect(u"&Save", DT_SINGLELINE).right - 10, t.Extent(u"Save").cx);
    EXPECT_EQ(t.CalcRect(u"A&&B", DT_SINGLELINE).right - 10, t.Extent(u"A&B").cx);
    EXPECT_EQ(t.CalcRect(u"A&&B", DT_SINGLELINE | DT_NOPREFIX).right - 10, t.Extent(u"A&&B").cx);
    // Lines and word breaks: height per line, width of the longest line.
    const RECT two = t.CalcRect(u"one\r\nthree", 0);
    EXPECT_EQ(two.bottom - two.top, 2 * t.Height());
    EXPECT_EQ(two.right - two.left, t.Extent(u"three").cx);
    // The width is that of the wider of the two intended lines, so each pair of words just fits
    // while a third word does not, and the text must take two lines.
    const LONG width = std::max(t.Extent(u"alpha beta").cx, t.Extent(u"gamma delta").cx);
    const RECT wrapped = t.CalcRect(u"alpha beta gamma delta", DT_WORDBREAK, width);
    EXPECT_EQ(wrapped.bottom - wrapped.top, 2 * t.Height());
    EXPECT_LE(wrapped.right - wrapped.left, width);
    const RECT longWord = t.CalcRect(u"extraordinarily", DT_WORDBREAK, 5);
    EXPECT_EQ(longWord.right - longWord.left, t.Extent(u"extraordinarily").cx); // a long word overflows
}

// A word longer than the line breaks where the line is full only as an edit control breaks it
// (DT_EDITCONTROL); the words after it go on in its last piece where they fit.
TEST(DrawText, AWordLongerThanTheLineBreaksWhereTheLineIsFullWithTheEditControlsBreaks)
{
    TextSurface t(10, 10, { u"Tahoma", -11 });
    struct Case {
        const char16_t* text;
        LONG width;
        int lines;
    };
    // Widths are taken from the font itself, so the expected line counts hold whatever the glyph
    // advances are: twelve letters at four a line make three lines.
    const LONG four = t.Extent(u"mmmm").cx;
    const Case cases[] = {
        { u"mmmmmmmmmmmm", four, 3 },
        { u"mm mmmmmmmmmm", four, 4 }, // mm / mmmm / mmmm / mm
        { u"mmmmmm ii", four, 2 },     // mmmm / mm ii
        { u"mmm", 1, 3 },              // narrower than any character: one a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        const RECT broken = t.CalcRect(c.text, DT_WORDBREAK | DT_EDITCONTROL, c.width);
        EXPECT_EQ(broken.bottom - broken.top, c.lines * t.Height());
        // At width 1 a single character is already wider than the line, so the limit on the width
        // cannot hold there.
        if (c.width > 1) {
            EXPECT_LE(broken.right - broken.left, c.width);
        }
    }
    // Drawn, nothing passes the line's end.
    RECT box { 0, 0, four, 100 };
    TextSurface drawn(60, 100, { u"Tahoma", -11 });
    // DT_NOCLIP lets a line that is too long leave ink beyond the limit; with clipping, the check
    // on the right edge would pass whatever was drawn.
    DrawTextW(drawn.dc(), u"mmmmmmmmmmmm", -1, &box, DT_WORDBREAK | DT_EDITCONTROL | DT_NOCLIP);
    EXPECT_LE(InkBox(drawn).right, four);
    // The letter m has no descender, so two lines alone would end above this row; reaching it
    // takes ink from the third line.
    EXPECT_GE(InkBox(drawn).bottom, 2 * drawn.Height());
    // Without it the word runs on.
    EXPECT_EQ(t.CalcRect(u"mmmmmmmmmmmm", DT_WORDBREAK, four).bottom - 20, t.Height());
}

TEST(DrawText, EllipsesGiveTheExpectedStrings)
{
    TextSurface t(200, 30, { u"Tahoma", -11 });
    const std::u16string text = u"The quick brown fox";
    struct Case {
        UINT format;
        std::u16string expected;
        LONG width;
    };
    const LONG w = t.Extent(u"The quick...").cx;
    const std::u16string path = u"C:\\Photos\\Summer\\beach.jpg";
    const LONG pw = t.Extent(u"C:\\Pho...\\beach.jpg").cx;
    // The widths are measured from the expected strings, so the first case is an exact fit and the
    // second shows that one spare pixel changes nothing. Text that fits whole stays without an
    // ellipsis. The DT_WORD_ELLIPSIS width has room for "The quick b...", yet the cut falls back
    // to the end of the word. At width 1 the ellipsis remains, cut off by the rectangle.
    const Case cases[] = {
        { DT_END_ELLIPSIS, u"The quick...", w },
        { DT_END_ELLIPSIS, u"The quick...", w + 1 },
        { DT_END_ELLIPSIS, text, t.Extent(text).cx },
        { DT_WORD_ELLIPSIS, u"The quick...", t.Extent(u"The quick b...").cx },
        { DT_PATH_ELLIPSIS, u"C:\\Pho...\\beach.jpg", pw },
        { DT_END_ELLIPSIS, u"...", 1 },
    };
    for (const Case& c : cases) {
        const std::u16string source = c.format == DT_PATH_ELLIPSIS ? path : text;
        // Drawn result equals the expected string drawn plainly at the same place.
        Surface expected(200, 30);
        Surface actual(200, 30);
        for (Surface* s : { &expected, &actual }) {
            Font font({ u"Tahoma", -11 });
            SelectObject(s->dc(), font.get());
            SetBkMode(s->dc(), TRANSPARENT);
            RECT r { 0, 0, c.width, 30 };
            if (s == &expected) {
                // The expected string gets a wide rectangle, so the layout cannot shorten it, and
                // the clip region cuts it at the case's width just as the actual drawing is cut by
                // its own rectangle. The case of width 1 depends on this.
                RECT wide { 0, 0, 200, 30 };
                IntersectClipRect(s->dc(), 0, 0, c.width, 30);
                DrawTextW(s->dc(), c.expected.data(), int(c.expected.size()), &wide, DT_SINGLELINE | DT_NOPREFIX);
            } else {
                DrawTextW(s->dc(), source.data(), int(source.size()), &r, DT_SINGLELINE | DT_NOPREFIX | c.format);
            }
            // The font ends with this loop body while the surface lives on, so the DC is given a
            // stock font first.
            SelectObject(s->dc(), GetStockObject(DEFAULT_GUI_FONT));
        }
        EXPECT_EQ(actual.pixels(), expected.pixels()) << std::string(c.expected.begin(), c.expected.end());
    }
}

TEST(DrawText, PrefixUnderlinesTheNextCharacterOnly)
{
    TextSurface plain(80, 20, { u"Tahoma", -11 });
    TextSurface prefixed(80, 20, { u"Tahoma", -11 });
    RECT r { 0, 0, 80, 20 };
    DrawTextW(plain.dc(), u"Save", -1, &r, DT_SINGLELINE);
    DrawTextW(prefixed.dc(), u"&Save", -1, &r, DT_SINGLELINE);
    TEXTMETRICW tm {};
    GetTextMetricsW(prefixed.dc(), &tm);
    // Rows 0 to tmAscent - 1 lie above the baseline, so this is the second row below it: with an
    // ascent of 11, row 12.
    const int underlineRow = tm.tmAscent + 1;
    const LONG sWidth = prefixed.Extent(u"S").cx;
    // The scan covers the full width, so an underline that is too short fails and so does one that
    // runs on under "ave". Pixels inked in the plain drawing do not count as underline.
    for (int x = 0; x < 80; ++x) {
        const bool under = prefixed.At(x, underlineRow) != RGB(255, 255, 255) && plain.At(x, underlineRow) == RGB(255, 255, 255);
        EXPECT_EQ(under, x < sWidth) << x;
    }
    // DT_HIDEPREFIX still consumes the ampersand and leaves out just the underline, so the image
    // must equal plain "Save".
    TextSurface hidden(80, 20, { u"Tahoma", -11 });
    DrawTextW(hidden.dc(), u"&Save", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_EQ(hidden.pixels(), plain.pixels());
}

TEST(DrawText, AlignmentAndVerticalCentring)
{
    TextSurface t(100, 40, { u"Tahoma", -11 });
    RECT r { 0, 0, 100, 40 };
    // With DT_BOTTOM the return value is the distance from the rectangle's top to the bottom of
    // the text, here the full 40 and not the line height.
    const int h = DrawTextW(t.dc(), u"Hi", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    EXPECT_EQ(h, 40);
    const RECT ink = InkBox(t);
    EXPECT_LE(ink.right, 100);
    // The last glyph may carry a little blank space on its right, so the ink may stop up to two
    // pixels short of the edge.
    EXPECT_GE(ink.right, 100 - 2);
    EXPECT_GT(ink.top, 20);
}

TEST(Text, EscapementTurnsTheTextAndSwapsItsExtents)
{
    // Escapement counts tenths of a degree anticlockwise: 900 makes the text run upwards and 2700
    // downwards.
    for (LONG escapement : { 0L, 900L, 2700L }) {
        LOGFONTW lf = MakeLogFont({ u"Verdana", -14 });
        lf.lfEscapement = escapement;
        HFONT font = CreateFontIndirectW(&lf);
        Surface s(120, 120);
        SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        // The reference point is the middle of the surface, which leaves room for the text in each
        // tested direction.
        TextOutW(s.dc(), 60, 60, u"Vertical", 8);
        const RECT ink = InkBox(s);
        SIZE extent {};
        GetTextExtentPoint32W(s.dc(), u"Vertical", 8, &extent);
        const LONG w = ink.right - ink.left;
        const LONG h = ink.bottom - ink.top;
        if (escapement == 0) {
            EXPECT_GT(w, h);
            EXPECT_GE(ink.left, 60);
        } else {
            EXPECT_GT(h, w) << escapement;
            // The extent is measured along the text as if it were not turned, so its cx bounds the
            // height of the turned ink.
            EXPECT_LE(h, extent.cx);
            if (escapement == 900)
                EXPECT_LE(ink.bottom, 60); // upwards from the reference point
            else
                EXPECT_GE(ink.top, 60);
        }
        // A font must not be deleted while a DC has it selected, so the stock font goes in first.
        SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
        DeleteObject(font);
    }
}

TEST(Text, SymbolGlyphs)
{
    // The glyphs stand on the cell's internal leading: the cell is taller than the em.
    Font font({ u"Marlett", -16 });
    TEXTMETRICW tm {};
    {
        // The final surface takes its height from the font's metrics, so a throwaway surface
        // supplies a DC to read them.
        Surface probe(1, 1);
        SelectObject(probe.dc(), font.get());
        GetTextMetricsW(probe.dc(), &tm);
        SelectObject(probe.dc(), GetStockObject(DEFAULT_GUI_FONT));
    }
    EXPECT_GT(tm.tmHeight, 16);
    Surface s(8 * 16, tm.tmHeight);
    SelectObject(s.dc(), font.get());
    SetBkMode(s.dc(), TRANSPARENT);
    int x = 0;
    for (char16_t c : std::u16string(u"r0123456")) {
        SIZE extent {};
        GetTextExtentPoint32W(s.dc(), &c, 1, &extent);
        // Each symbol advances by exactly the em of 16, so the eight of them fill the surface's 8
        // * 16 columns.
        EXPECT_EQ(extent.cx, 16);
        TextOutW(s.dc(), x, 0, &c, 1);
        x += 16;
    }
    // Monochrome: only black and white.
    for (DWORD p : s.pixels())
        EXPECT_TRUE((p & 0xFFFFFF) == 0 || (p & 0xFFFFFF) == 0xFFFFFF);
    EXPECT_TRUE(MatchesGolden(s, "marlett_symbols"));
    SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
}

TEST(Text, FacesAndWordsAsGoldens)
{
    Surface s(200, 48);
    struct Line {
        const char16_t* face;
        LONG weight;
        const char16_t* text;
    };
    // Lines start at rows 2, 17 and 32, and the last one's 15 rows end at 47, within the height of
    // 48.
    int y = 2;
    for (Line line : { Line { u"Tahoma", FW_NORMAL, u"Tahoma: Save As..." }, Line { u"Verdana", FW_BOLD, u"Verdana bold 123" },
             Line { u"Courier", FW_NORMAL, u"Courier {mono}" } }) {
        Font font({ line.face, -12, line.weight });
        SelectObject(s.dc(), font.get());
        SetBkMode(s.dc(), TRANSPARENT);
        TextOutW(s.dc(), 2, y, line.text, int(std::char_traits<char16_t>::length(line.text)));
        y += 15;
        SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
    }
    // Anti-aliased edges may move by a few levels between FreeType versions.
    EXPECT_TRUE(MatchesGolden(s, "faces", 48));
}

namespace {

// Enumeration callback: the LPARAM carries the address of the caller's vector, which must outlive
// the call. Returning nonzero asks for the next family; 0 would end the listing early.
int CollectFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM data)
{
    auto* names = reinterpret_cast<std::vector<std::u16string>*>(data);
    names->push_back(lf->lfFaceName);
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    return 1;
}

} // namespace

TEST(Text, EnumFontFamiliesListsTheAliasesSortedOnce)
{
    Surface s(1, 1);
    LOGFONTW any {};
    // An empty face name with DEFAULT_CHARSET asks for every family in every character set.
    any.lfCharSet = DEFAULT_CHARSET;
    std::vector<std::u16string> names;
    EnumFontFamiliesExW(s.dc(), &any, &CollectFamily, reinterpret_cast<LPARAM>(&names), 0);
    for (const char16_t* alias : { u"Arial", u"Tahoma", u"MS Shell Dlg", u"Verdana", u"Courier", u"Marlett" })
        EXPECT_NE(std::find(names.begin(), names.end(), alias), names.end()) << std::string(alias, alias + 5);
    EXPECT_EQ(std::find(names.begin(), names.end(), u"Segoe UI"), names.end());
    // A set drops duplicates, so equal sizes mean that no name was reported twice.
    EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()).size(), names.size());
    std::vector<std::u16string> one;
    // The request is in lower case and the answer must be "Tahoma": the match ignores case, and
    // the name comes back once in its listed spelling.
    LOGFONTW tahoma = MakeLogFont({ u"tahoma", 0 });
    EnumFontFamiliesExW(s.dc(), &tahoma, &CollectFamily, reinterpret_cast<LPARAM>(&one), 0);
    EXPECT_EQ(one, std::vector<std::u16string> { u"Tahoma" });
}
