/*
 * Checks XString, which offers one text as ANSI, UTF-8 and UTF-16, and TvString, which picks a
 * form by a flag. The main concern is that an ANSI form which lost characters is never used to
 * rebuild the others, whatever the order of getters, edits and Compact. Tests that need such a
 * loss switch the ANSI code page to 1252 before creating their strings; the others run with UTF-8
 * as the ANSI code page, where nothing is lost.
 */
#include "components/foundation/XString.h"

#include "components/foundation/Charset.h"
#include "components/foundation/TvString.h"
#include "TestSupport.h"

#include <string>

namespace {
// Makes a string object so that EXPECT_EQ compares the text and not the pointers.
std::u16string Wide(const WCHAR* text) { return std::u16string(text); }
} // namespace

TEST(XStringTest, NewStringIsEmptyInEveryForm)
{
    XString s;
    EXPECT_STREQ(s.GetAnsi(), "");
    EXPECT_STREQ(s.GetUtf8(), "");
    EXPECT_EQ(Wide(s.GetUtf16()), u"");
    EXPECT_EQ(s.GetNumChars(), 0);
    XString cleared;
    cleared.SetFromUtf8("x");
    cleared.Clear();
    EXPECT_TRUE(cleared.IsAnsiLossless());
    EXPECT_STREQ(cleared.GetAnsi(), "");
}

TEST(XStringTest, EmptySettersClearWithStatusZero)
{
    // The status is 0 for an empty string and 1 after plain ANSI text; setting null clears the
    // string just as "" does.
    XString s;
    s.SetFromAnsi("");
    EXPECT_EQ(s.GetAnsiStatus(), 0);
    s.SetFromAnsi("a");
    EXPECT_EQ(s.GetAnsiStatus(), 1);
    s.SetFromUtf8(nullptr);
    EXPECT_EQ(s.GetAnsiStatus(), 0);
    EXPECT_STREQ(s.GetUtf8(), "");
}

TEST(XStringTest, LossyAnsiKeepsExactUtf8)
{
    AnsiCodePageScope ansi(1252);
    XString s;
    // The literals are split before "d" because a hex escape would otherwise take that letter as
    // another digit.
    s.SetFromUtf8("Z\xC3\xBCrich \xC5\x81\xC3\xB3" "d\xC5\xBA"); // Zürich Łódź
    // Code page 1252 has no byte for U+0141 or U+017A, so both are left out, while U+00FC and
    // U+00F3 become FC and F3.
    EXPECT_STREQ(s.GetAnsi(), "Z\xFCrich \xF3" "d");
    EXPECT_FALSE(s.IsAnsiLossless());
    EXPECT_STREQ(s.GetUtf8(), "Z\xC3\xBCrich \xC5\x81\xC3\xB3" "d\xC5\xBA");
    EXPECT_EQ(Wide(s.GetUtf16()), u"Z\u00FCrich \u0141\u00F3d\u017A");

    // The same text set as UTF-16: the lossy ANSI form made on the way is no source for UTF-8.
    XString wide;
    wide.SetFromUtf16(u"Z\u00FCrich \u0141\u00F3d\u017A");
    EXPECT_STREQ(wide.GetAnsi(), "Z\xFCrich \xF3" "d");
    EXPECT_STREQ(wide.GetUtf8(), "Z\xC3\xBCrich \xC5\x81\xC3\xB3" "d\xC5\xBA");

    XString fine;
    fine.SetFromUtf8("caf\xC3\xA9");
    EXPECT_TRUE(fine.IsAnsiLossless());
    EXPECT_STREQ(fine.GetAnsi(), "caf\xE9");
}

TEST(XStringTest, IsAnsiLosslessDiscardsALossyResult)
{
    AnsiCodePageScope ansi(1252);
    XString s;
    s.SetFromUtf16(u"a\u0141");
    EXPECT_FALSE(s.IsAnsiLossless());
    // Status 2 records that the conversion was tried and found lossy.
    EXPECT_EQ(s.GetAnsiStatus(), 2);
    EXPECT_EQ(Wide(s.GetUtf16()), u"a\u0141");
    EXPECT_STREQ(s.GetUtf8(), "a\xC5\x81");
    EXPECT_EQ(s.LastAnsiChar(), 'a');
}

TEST(XStringTest, EditsAfterALossyConversionLoseNothing)
{
    AnsiCodePageScope ansi(1252);
    XString s;
    s.SetFromUtf8("\xC5\x81");
    EXPECT_STREQ(s.GetAnsi(), "");
    // The byte E9 is read through code page 1252 and joins the exact text as C3 A9. Had the edit
    // worked on the ANSI form, which is empty here, the first character would be gone.
    s.AppendAnsi("\xE9");
    EXPECT_STREQ(s.GetUtf8(), "\xC5\x81\xC3\xA9");

    // After an edit the lossless answer is worked out again, not kept from before.
    XString t;
    t.SetFromAnsi("a");
    EXPECT_TRUE(t.IsAnsiLossless());
    t.AppendUtf8("\xC5\x81");
    EXPECT_FALSE(t.IsAnsiLossless());
}

TEST(XStringTest, CompactKeepsTheExactForm)
{
    AnsiCodePageScope ansi(1252);
    struct Case {
        const char16_t* text;
        const char* utf8;
    };
    for (const Case& c : { Case { u"a\u0141", "a\xC5\x81" }, Case { u"caf\u00E9", "caf\xC3\xA9" } }) {
        XString s;
        s.SetFromUtf16(c.text);
        // Makes the ANSI form exist before Compact runs, once lossy and once exact, so that
        // Compact could keep the wrong one.
        s.GetAnsi();
        s.Compact();
        EXPECT_STREQ(s.GetUtf8(), c.utf8);
        EXPECT_EQ(Wide(s.GetUtf16()), std::u16string(c.text));
    }
}

TEST(XStringTest, CharactersBeyondTheBasicPlaneSurviveEveryForm)
{
    const char utf8[] = "a\xF0\x9F\x98\x80" "b\xF0\x90\x8D\x88";
    XString s;
    s.SetFromUtf8(utf8);
    EXPECT_EQ(Wide(s.GetUtf16()), u"a\U0001F600b\U00010348");
    // The count is in UTF-16 units, and each character beyond the basic plane takes two: 1 + 2 + 1
    // + 2 = 6.
    EXPECT_EQ(s.GetNumChars(), 6);
    XString back;
    back.SetFromUtf16(s.GetUtf16());
    EXPECT_STREQ(back.GetUtf8(), utf8);
    EXPECT_STREQ(back.GetAnsi(), utf8); // the ANSI code page is UTF-8
    EXPECT_TRUE(back.IsAnsiLossless());
    // ShortenBy counts the same units, so 2 removes exactly the last surrogate pair.
    back.ShortenBy(2);
    EXPECT_STREQ(back.GetUtf8(), "a\xF0\x9F\x98\x80" "b");
}

TEST(XStringTest, Edits)
{
    XString s;
    s.SetFromUtf8("abcd");
    s.ShortenBy(2);
    EXPECT_STREQ(s.GetUtf8(), "ab");
    s.SetFromUtf8("abcd");
    s.ShortenBy(4);
    EXPECT_STREQ(s.GetUtf8(), "");
    s.SetFromUtf8("abcd");
    // Shortening by more than the length empties the string.
    s.ShortenBy(9);
    EXPECT_STREQ(s.GetAnsi(), "");

    s.SetFromAnsi("c:/dir/file");
    s.ReplaceChar('/', '\\');
    EXPECT_STREQ(s.GetUtf8(), "c:\\dir\\file");
    EXPECT_STREQ(s.GetAnsi(), "c:\\dir\\file");
    EXPECT_EQ(Wide(s.GetUtf16()), u"c:\\dir\\file");

    s.SetFromUtf8("x");
    // The charset name is accepted in any case and with spaces around it. An unknown name or null
    // text fails, and the unknown name is shown to leave the string unchanged.
    EXPECT_TRUE(s.AppendFromCharset("yz", "  UTF-8 "));
    EXPECT_STREQ(s.GetUtf8(), "xyz");
    EXPECT_FALSE(s.AppendFromCharset("!", "no-such-charset"));
    EXPECT_STREQ(s.GetUtf8(), "xyz");
    EXPECT_FALSE(s.AppendFromCharset(nullptr, "utf-8"));

    s.AppendUtf16(u"\u00E9");
    s.AppendAnsi("!");
    EXPECT_STREQ(s.GetUtf8(), "xyz\xC3\xA9!");
    EXPECT_EQ(s.ReplaceAll("y", "Y"), 1);
    EXPECT_TRUE(s.ReplaceFirst("z", ""));
    EXPECT_EQ(Wide(s.GetUtf16()), u"xY\u00E9!");

    XString other;
    other.SetFromUtf16(u" tail ");
    s.AppendXString(other);
    // Only the space at the end goes; the one before "tail" is now inside the text.
    s.Trim();
    EXPECT_STREQ(s.GetUtf8(), "xY\xC3\xA9! tail");
    EXPECT_TRUE(s.ContainsUtf8("! t"));
    EXPECT_TRUE(s.BeginsWithUtf8("xY"));
    EXPECT_TRUE(s.MatchesWildcard("x*TAIL", false));
    s.Compact();
    EXPECT_STREQ(s.GetUtf8(), "xY\xC3\xA9! tail");
    EXPECT_EQ(Wide(s.GetUtf16()), u"xY\u00E9! tail");

    XString copy;
    copy.CopyFrom(s);
    EXPECT_STREQ(copy.GetUtf8(), s.GetUtf8());
}

TEST(XStringTest, SizesCountsAndNamedCharsets)
{
    AnsiCodePageScope ansi(1252);
    XString s;
    // The limit counts bytes, not characters: 4 covers "ab" and the two bytes of U+00E9, which is
    // 3 characters and 3 ANSI bytes.
    s.SetFromUtf8N("ab\xC3\xA9zz", 4);
    EXPECT_STREQ(s.GetUtf8(), "ab\xC3\xA9");
    EXPECT_EQ(s.GetUtf8Size(), 4);
    EXPECT_EQ(s.GetAnsiSize(), 3);
    EXPECT_EQ(s.GetNumChars(), 3);
    EXPECT_EQ(s.LastAnsiChar(), '\xE9');

    s.SetFromUtf8("x");
    // The name "ANSI" stands for the current ANSI code page, here 1252.
    EXPECT_TRUE(s.AppendFromCharset("\xE9", " ANSI"));
    EXPECT_TRUE(s.AppendFromCharset("\xE8", "iso-8859-1"));
    EXPECT_STREQ(s.GetUtf8(), "x\xC3\xA9\xC3\xA8");

    // From the UTF-8 form the converted text joins what the output already holds.
    Charset latin;
    latin.SetByName("windows-1252");
    DataBuffer out;
    out.Append(reinterpret_cast<const unsigned char*>(">"), 1);
    EXPECT_TRUE(s.ConvertToCharset(latin, out));
    EXPECT_EQ(BytesOf(out), ">x\xE9\xE8");
}

TEST(XStringTest, ConvertToCharset)
{
    XString s;
    s.SetFromUtf16(u"h\u00E9");
    Charset latin;
    latin.SetByName("windows-1252");
    DataBuffer out;
    EXPECT_TRUE(s.ConvertToCharset(latin, out));
    EXPECT_EQ(BytesOf(out), "h\xE9");
    Charset utf16be;
    // Code page 1201 is big-endian UTF-16, so "A" becomes 00 41, with no byte order mark in front.
    utf16be.SetByCodePage(1201);
    XString t;
    t.SetFromUtf8("A");
    DataBuffer wide;
    EXPECT_TRUE(t.ConvertToCharset(utf16be, wide));
    EXPECT_EQ(BytesOf(wide), std::string("\0A", 2));
}

TEST(TvStringTest, GetStringFollowsTheFlag)
{
    AnsiCodePageScope ansi(1252);
    TvString s;
    s.SetUtf8("\xC3\xA9");
    EXPECT_STREQ(s.GetString(), "\xE9");
    // The flag changes only which form GetString returns; the text need not be set again.
    s.SetUtf8Flag(true);
    EXPECT_STREQ(s.GetString(), "\xC3\xA9");
    s.SetUtf16(u"x");
    EXPECT_STREQ(s.GetAnsi(), "x");
    s.Clear();
    EXPECT_STREQ(s.GetUtf8(), "");
}
