/*
 * Pins the exact results of the text helpers: conversion between UTF-8, UTF-16 and code points,
 * case-blind comparison, and number parsing. Much of it covers malformed or borderline input,
 * where the number of replacement characters or the place where parsing stops is the contract. The
 * tests share no data, but the last one changes the process-wide locale and has to put it back.
 */
#include "platform/base/NumberParse.h"
#include "platform/base/TextCase.h"
#include "platform/base/Unicode.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

TEST(Unicode, RoundTripsBmpAndSurrogatePairs)
{
    std::u16string text = u"a\u00E9\u20AC\U0001F600z"; // a é € 😀 z
    std::string utf8 = Utf16ToUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(Utf8ToUtf16(utf8), text);
    EXPECT_EQ(Utf8ToUtf16(utf8).size(), 6u); // the emoji is a surrogate pair
}

TEST(Unicode, InvalidInputIsReplacedNotFatal)
{
    // The literal is split because a hex escape takes every hex digit after it, so the b would
    // otherwise become part of the escape.
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    // C0 cannot start a sequence, so both bytes are replaced separately, while E0 and F4 below
    // can, and their whole malformed sequence gives one U+FFFD.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD"); // never a valid lead, then a stray byte
    EXPECT_EQ(Utf8ToUtf16("\xE0\x80\xAF"), u"\uFFFD"); // overlong three-byte form
    EXPECT_EQ(Utf8ToUtf16("x\xE2\x82"), u"x\uFFFD"); // truncated at the end
    EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD"); // past U+10FFFF
    EXPECT_EQ(Utf16ToUtf8(u"\xD83D" "x"), "\xEF\xBF\xBDx"); // lone high surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

// A name from the system comes back byte for byte, whatever its bytes, and each byte that is no
// UTF-8 reads "\xNN" for eyes.
TEST(Unicode, SystemNamesGoThroughUtf16Losslessly)
{
    struct Case {
        std::string bytes;
        std::u16string readable;
    };
    const Case cases[] = {
        { "caf\xC3\xA9.jpg", u"caf\u00E9.jpg" },
        { "caf\xE9.jpg", u"caf\\xE9.jpg" },                     // Latin-1
        { "\x93\xFA\x96\x7B.png", u"\\x93\\xFA\\x96{.png" },     // Shift-JIS
        { "\xC0\xAF", u"\\xC0\\xAF" },                             // overlong
        { "\xE0\x80\xAF", u"\\xE0\\x80\\xAF" },
        { "x\xE2\x82", u"x\\xE2\\x82" },                           // cut short
        { "\xED\xA0\xBD\xED\xB8\x80", u"\\xED\\xA0\\xBD\\xED\\xB8\\x80" }, // surrogates written out
        { "\xEF\xBF\xBD\xF0\x9F\x98\x80", u"\uFFFD\U0001F600" },      // real U+FFFD and a pair
        { "\xF0\x9F\x98\x80\xB0", u"\U0001F600\\xB0" },             // a pair, then a stray byte
        { "\xFF", u"\\xFF" },
    };
    for (const Case& c : cases) {
        const std::u16string name = SystemNameToUtf16(c.bytes);
        // The round trip has to keep the written-out surrogates as six bytes: joining them into
        // U+1F600, as Utf8ToUtf16 does, would give back F0 9F 98 80, which names a different file.
        EXPECT_EQ(Utf16ToUtf8(name), c.bytes) << c.bytes;
        EXPECT_EQ(ReadableSystemName(name), c.readable) << c.bytes;
    }
}

TEST(Unicode, AcceptsThreeByteSurrogatePairsOnInput)
{
    // U+1F600 written as two three-byte surrogates (CESU-8).
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\xBD\xED\xB8\x80"), u"\U0001F600");
    // A high half without its low half gives one U+FFFD for its three bytes, and the following
    // letter survives.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\xBD" "a"), u"\uFFFDa");
}

TEST(Unicode, CodePointsJoinPairsAndReplaceLoneSurrogates)
{
    EXPECT_EQ(Utf16ToCodePoints(u"a\U0001F600z"), U"a\U0001F600z");
    EXPECT_EQ(Utf16ToCodePoints(std::u16string { u'x', char16_t(0xD83D), u'y', char16_t(0xDC00) }), U"x\uFFFDy\uFFFD");
    EXPECT_TRUE(Utf16ToCodePoints(u"").empty());
}

TEST(Unicode, EmbeddedNulIsKept)
{
    // The explicit length keeps all three characters; built from the pointer alone, the string
    // would end at the NUL and hold just "a".
    std::string withNul("a\0b", 3);
    EXPECT_EQ(Utf8ToUtf16(withNul), std::u16string(u"a\0b", 3));
}

TEST(TextCase, AsciiOnlyComparisons)
{
    EXPECT_EQ(_stricmp("Hello", "hELLO"), 0);
    // Case is folded before ordering: by raw bytes 'B' (66) would come before 'a' (97).
    EXPECT_LT(_stricmp("apple", "Banana"), 0);
    EXPECT_GT(_stricmp("b", "A"), 0);
    // The first seven characters, "FRAMES/", match without case; the eighth, x against y, differs.
    EXPECT_EQ(_strnicmp("FRAMES/x", "frames/y", 7), 0);
    EXPECT_NE(_strnicmp("FRAMES/x", "frames/y", 8), 0);
    EXPECT_EQ(_wcsicmp(u"Matte", u"mATTE"), 0);
    EXPECT_NE(_wcsicmp(u"\u00C9", u"\u00E9"), 0); // no case mapping outside ASCII
    EXPECT_EQ(_stricmp(nullptr, nullptr), 0);
    EXPECT_LT(_stricmp(nullptr, "a"), 0);
    EXPECT_TRUE(EqualsNoCase(std::u16string_view(u"JPG"), std::u16string_view(u"jpg")));
    EXPECT_EQ(AsciiUpperCopy(std::string_view("a\xC3\xA9z")), "A\xC3\xA9Z");
}

TEST(NumberParse, IntegersLikeTheRuntime)
{
    EXPECT_EQ(WideToLong(u"  12px"), 12);
    EXPECT_EQ(WideToLong(u"abc"), 0);
    EXPECT_EQ(WideToLong(u"45.000000"), 45);
    EXPECT_EQ(WideToLong(u"\t-300"), -300);
    EXPECT_EQ(WideToLong(u"+7"), 7);
    // Values out of range stop at the nearest 32-bit limit instead of wrapping.
    EXPECT_EQ(WideToLong(u"99999999999"), 2147483647);
    EXPECT_EQ(WideToLong(u"-99999999999"), -2147483647 - 1);
    EXPECT_EQ(WideToInt(u"16777215"), 16777215);
    EXPECT_EQ(WideToLong(nullptr), 0);
    EXPECT_EQ(StringToInt64("-9223372036854775808"), std::numeric_limits<LONGLONG>::min());
    EXPECT_EQ(StringToLong("ff", nullptr, 16), 255);
    // Base 0 takes the base from the prefix, so 0x1A is read as 16 + 10.
    EXPECT_EQ(StringToLong("0x1A", nullptr, 0), 26);
    EXPECT_EQ(StringToUnsignedLong("4294967295"), 4294967295u);
    const WCHAR* text = u"  42abc";
    const WCHAR* end = nullptr;
    EXPECT_EQ(WideToLong(text, &end), 42);
    // Two spaces and two digits are consumed, so the end points at the 'a'.
    EXPECT_EQ(end, text + 4);
    const WCHAR* none = u"x";
    WideToLong(none, &end);
    // With no digits the end returns to the start, which tells "no number" from a parsed 0.
    EXPECT_EQ(end, none);
}

TEST(NumberParse, RealsIgnoreTheLocale)
{
    // The new locale owns the facet, so nothing here deletes it.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new std::numpunct<char>()));
    try {
        // A named global locale also sets the C library's, and the German decimal comma would make
        // strtod stop at the point in "45.5".
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (...) {
        // Not installed: the C library locale stays "C"; the test still checks the parser.
    }
    EXPECT_DOUBLE_EQ(WideToDouble(u"45.5"), 45.5);
    EXPECT_DOUBLE_EQ(WideToDouble(u" -1.25e2xyz"), -125.0);
    EXPECT_DOUBLE_EQ(WideToDouble(u"45,5"), 45.0);
    EXPECT_DOUBLE_EQ(WideToDouble(u"abc"), 0.0);
    EXPECT_DOUBLE_EQ(WideToDouble(u".5"), 0.5);
    // An exponent mark without digits is not part of the number.
    EXPECT_DOUBLE_EQ(StringToDouble("3e"), 3.0);
    EXPECT_TRUE(std::isinf(WideToDouble(u"1e999")));
    EXPECT_TRUE(std::isinf(WideToDouble(u"-Infinity")));
    EXPECT_TRUE(std::isnan(StringToDouble("nan")));
    const char* text = "2.5kg";
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(StringToDouble(text, &end), 2.5);
    EXPECT_EQ(end, text + 3);
    std::locale::global(previous);
}
