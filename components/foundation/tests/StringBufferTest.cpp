/*
 * Tests StringBuffer, a growing byte string that keeps a length, a capacity, a growth step and an
 * encoding tag. Much of the file pins down exact capacities and steps, since they show which path
 * a constructor, an append or a takeover went through. The rest covers editing in place, splitting
 * into an ExtPtrArray, and loading files with conversion to UTF-8. The file tests work in a
 * temporary folder, and two of them lower a static allocation limit and set it back to 0 before
 * they check results.
 */
#include "components/foundation/StringBuffer.h"

#include "components/foundation/ExtPtrArray.h"
#include "components/foundation/Logger.h"
#include "components/foundation/XString.h"
#include "TestSupport.h"

#include <cstdlib>
#include <functional>
#include <unistd.h>

using torvane::StringBuffer;

namespace {
// Goes by the length rather than the NUL, so a zero byte inside the text would show in a
// comparison.
std::string TextOf(const StringBuffer& s) { return std::string(s.GetText(), size_t(s.GetLength())); }

// Copies the texts out before DeleteAll empties the array, so a test can use the same array for
// its next split.
std::vector<std::string> Pieces(ExtPtrArray& array)
{
    std::vector<std::string> pieces;
    for (int i = 0; i < array.GetCount(); ++i)
        pieces.push_back(TextOf(*array.GetAtAs<StringBuffer>(i)));
    array.DeleteAll();
    return pieces;
}
} // namespace

TEST(StringBufferTest, ConstructorsSetCapacityAndStep)
{
    StringBuffer empty;
    EXPECT_EQ(empty.GetCapacity(), 202);
    EXPECT_EQ(empty.GetGrowthStep(), 202);
    StringBuffer text("abc");
    // Three bytes and the NUL. A constructor given text allocates just what it needs, while the
    // default one starts with 202.
    EXPECT_EQ(text.GetCapacity(), 4);
    EXPECT_EQ(text.GetGrowthStep(), 200);
    // The cast selects the constructor that takes text. Null still gets a capacity of 4.
    StringBuffer null(static_cast<const char*>(nullptr));
    EXPECT_EQ(null.GetCapacity(), 4);
    // A capacity of 0 is replaced by 200.
    StringBuffer sized = StringBuffer::ConstructWithCapacity(0);
    EXPECT_EQ(sized.GetCapacity(), 200);
    EXPECT_EQ(sized.GetGrowthStep(), 200);
    text.SetEncodingTag(2);
    StringBuffer copy(text);
    EXPECT_EQ(copy.GetEncodingTag(), 2);
    EXPECT_EQ(copy.GetCapacity(), 4);
    text.SetEncodingTag(7);
    // 7 is not accepted as a tag and becomes 0, whereas 2 was kept and copied above.
    EXPECT_EQ(text.GetEncodingTag(), 0);
    StringBuffer bytes = StringBuffer::ConstructFromBytes("a\0b", 3, 0);
    EXPECT_EQ(bytes.GetLength(), 3);
    EXPECT_EQ(bytes.GetCapacity(), 4);
    // A step of 0 asks for the default of 200. A positive one, such as the 5 used further down, is
    // kept.
    EXPECT_EQ(bytes.GetGrowthStep(), 200);
}

TEST(StringBufferTest, ByteByByteGrowthFollowsTheStepRule)
{
    StringBuffer s;
    std::vector<std::pair<int, int>> growths; // (capacity, step) after each reallocation
    int capacity = s.GetCapacity();
    for (int i = 0; i < 2000; ++i) {
        s.AppendChar('x');
        if (s.GetCapacity() != capacity) {
            capacity = s.GetCapacity();
            growths.emplace_back(capacity, s.GetGrowthStep());
        }
    }
    ASSERT_GE(growths.size(), 3u);
    // Each growth adds the current step, then sets the step to half the new capacity, rounded
    // down. So 202 + 202 = 404 with step 202, 404 + 202 = 606 with step 303, and 606 + 303 = 909
    // with step 454.
    EXPECT_EQ(growths[0], std::make_pair(404, 202));
    EXPECT_EQ(growths[1], std::make_pair(606, 303));
    EXPECT_EQ(growths[2], std::make_pair(909, 454));
    EXPECT_EQ(s.GetLength(), 2000);
}

TEST(StringBufferTest, AppendBytesGrowthAndLargeSteps)
{
    StringBuffer exact = StringBuffer::ConstructFromBytes("123456789", 9, 5);
    exact.Clear();
    ASSERT_EQ(exact.GetCapacity(), 10);
    // Ten bytes and the NUL need 11, one more than there is. The capacity goes up by the step of 5
    // to 15, and half of that gives the new step, 7.
    exact.AppendBytes("0123456789", 10);
    EXPECT_EQ(exact.GetCapacity(), 15);
    EXPECT_EQ(exact.GetGrowthStep(), 7);

    StringBuffer big = StringBuffer::ConstructWithCapacity(600000);
    std::string chunk(700000, 'a');
    big.Append(chunk.c_str());
    // The append had to grow the array, but a step this large is left as it is instead of
    // following the half rule.
    EXPECT_EQ(big.GetGrowthStep(), 600000);
    big.Append(chunk.c_str());
    EXPECT_EQ(big.GetGrowthStep(), 600000);
    EXPECT_EQ(big.GetLength(), 1400000);
}

TEST(StringBufferTest, AppendingToItselfIsSafe)
{
    StringBuffer s("abc");
    // The source lies in the buffer's own memory. Four bytes of capacity can't hold the result, so
    // the array grows while it is also being read, and the old bytes must stay readable until they
    // are copied. The three appends double the length from 3 to 6, 12 and 24.
    s.Append(s.GetText());
    s.AppendBytes(s.GetText(), s.GetLength());
    s.AppendBuffer(s);
    EXPECT_EQ(TextOf(s), "abcabcabcabcabcabcabcabc");
    s.Append("");
    EXPECT_EQ(s.GetLength(), 24);
}

TEST(StringBufferTest, ComparisonsWithNullAndEmpty)
{
    StringBuffer empty;
    StringBuffer text("Hello");
    // For Equals, null is the same as empty. The prefix, suffix and search tests below answer
    // false for null, although an empty string counts as a prefix and a suffix.
    EXPECT_TRUE(empty.Equals(nullptr));
    EXPECT_FALSE(text.Equals(nullptr));
    EXPECT_TRUE(text.EqualsNoCase("hELLO"));
    EXPECT_TRUE(text.BeginsWith(""));
    EXPECT_TRUE(text.EndsWith(""));
    EXPECT_FALSE(text.BeginsWith(nullptr));
    EXPECT_FALSE(text.EndsWith(nullptr));
    // The suffix is longer than the text, so there is no valid place to start comparing.
    EXPECT_FALSE(text.EndsWith("xHello"));
    EXPECT_TRUE(text.EndsWith("llo"));
    EXPECT_FALSE(text.Contains(nullptr));
    EXPECT_TRUE(text.ContainsNoCase("LL"));
    EXPECT_EQ(text.Compare("Hellp"), -1);
    // The shorter text sorts first when it is a prefix of the other.
    EXPECT_EQ(text.Compare("Hell"), 1);
    EXPECT_EQ(StringBuffer("\xE9").Compare("a"), 1); // unsigned comparison
}

TEST(StringBufferTest, EditsInPlace)
{
    struct Case {
        const char* input;
        // May hold checks of its own for the value that the edit returns.
        std::function<void(StringBuffer&)> edit;
        const char* expected;
    };
    // RemoveRange(2, 5) would reach index 7 of six bytes and changes nothing, while (2, 4) fits
    // exactly. ToCrlf drops a lone CR but completes a lone LF. ReplaceAll goes on behind each
    // match, so "aaa" holds "aa" once. Null as the replacement deletes in ReplaceAll, but in
    // ReplaceFirst it only reports the match. The flag of TruncateAtLastChar and RemoveBeforeChar
    // tells whether the character itself goes too. RemoveCharFrom starts at its index, so the dot
    // at 1 survives.
    const Case cases[] = {
        { "abcdef", [](StringBuffer& s) { s.RemoveRange(2, 5); }, "abcdef" },
        { "abcdef", [](StringBuffer& s) { s.RemoveRange(2, 4); }, "ab" },
        { "\t x \r\n", [](StringBuffer& s) { s.Trim(); }, "x" },
        { " x\r\n", [](StringBuffer& s) { s.TrimSpacesTabs(); }, "x\r\n" },
        { " \t\r\n ", [](StringBuffer& s) { s.Trim(); }, "" },
        { " \t ", [](StringBuffer& s) { s.TrimSpacesTabs(); }, "" },
        { "a\r\nb\rc\n", [](StringBuffer& s) { s.ToCrlf(); }, "a\r\nbc\r\n" },
        { "a\r\nb\r\n", [](StringBuffer& s) { s.CrlfToLf(); }, "a\nb\n" },
        { "a\xE9\xC9\xB5", [](StringBuffer& s) { s.ToUpper(); }, "A\xC9\xC9\xB5" },
        { "A\xC9\xD7\xDF\xE9", [](StringBuffer& s) { s.ToLower(); }, "a\xE9\xF7\xFF\xE9" },
        { "aaaa", [](StringBuffer& s) { EXPECT_EQ(s.ReplaceAll("aa", "b"), 2); }, "bb" },
        { "aaa", [](StringBuffer& s) { EXPECT_EQ(s.ReplaceAll("aa", "b"), 1); }, "ba" },
        { "a-b-c", [](StringBuffer& s) { EXPECT_EQ(s.ReplaceAll("-", nullptr), 2); }, "abc" },
        { "abc", [](StringBuffer& s) { EXPECT_TRUE(s.ReplaceFirst("b", nullptr)); }, "abc" },
        { "abcb", [](StringBuffer& s) { EXPECT_TRUE(s.ReplaceFirst("b", "XY")); }, "aXYcb" },
        { "abc", [](StringBuffer& s) { EXPECT_FALSE(s.ReplaceFirst("", "x")); }, "abc" },
        { "<a & \"b\">", [](StringBuffer& s) { s.EscapeEntities(); }, "&lt;a &amp; &quot;b&quot;&gt;" },
        { "a\tb\r\n  c", [](StringBuffer& s) { s.CollapseWhitespace(); }, "a b c" },
        { "C:/dir\\sub/file.txt", [](StringBuffer& s) { s.KeepFileName(); }, "file.txt" },
        { "name", [](StringBuffer& s) { s.KeepFileName(); }, "name" },
        { "key=value;x", [](StringBuffer& s) { EXPECT_EQ(s.TruncateAtChar(';'), 9); }, "key=value" },
        { "a/b/c", [](StringBuffer& s) { s.TruncateAtLastChar('/', false); }, "a/b/" },
        { "a/b/c", [](StringBuffer& s) { s.TruncateAtLastChar('/', true); }, "a/b" },
        { "a:b:c", [](StringBuffer& s) { s.RemoveBeforeChar(':', true); }, "b:c" },
        { "a:b:c", [](StringBuffer& s) { s.RemoveBeforeChar(':', false); }, ":b:c" },
        { "a.b.c.d", [](StringBuffer& s) { s.RemoveCharFrom('.', 2); }, "a.bcd" },
        { "abc", [](StringBuffer& s) { s.ShortenBy(9); }, "" },
        { "a b<c>", [](StringBuffer& s) { s.ReplaceAnyOfFive(" <>\"'-", '_'); }, "a_b_c_" },
        { "x", [](StringBuffer& s) { s.Prepend("ab"); }, "abx" },
    };
    for (const Case& c : cases) {
        StringBuffer s(c.input);
        c.edit(s);
        EXPECT_EQ(TextOf(s), c.expected) << "input: " << c.input;
        // Whatever the edit did, a NUL must follow the last byte, since GetText is also read as a
        // C string.
        EXPECT_EQ(s.GetText()[s.GetLength()], 0);
    }
}

TEST(StringBufferTest, HexDumpAndNumbers)
{
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i)
        bytes[i] = (unsigned char)i;
    StringBuffer dump;
    dump.AppendHexDump(bytes, 16);
    // Bytes are grouped in pairs with a blank after each pair, the last one included, and 16 bytes
    // fill a line.
    EXPECT_EQ(TextOf(dump), "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F \n");
    StringBuffer number("  -42abc");
    // Leading blanks are skipped and reading ends at the first byte that isn't a digit. Text that
    // doesn't start with a number gives 0.
    EXPECT_EQ(number.IntValue(), -42);
    EXPECT_EQ(StringBuffer("x1").IntValue(), 0);
    EXPECT_STREQ(StringBuffer::IntToStaticText(-7), "-7");
    EXPECT_TRUE(StringBuffer("abc").Is7Bit());
    EXPECT_FALSE(StringBuffer("a\x80").Is7Bit());
    // Reading beyond the end gives 0, as does asking an empty text for its last character.
    EXPECT_EQ(StringBuffer("abc").CharAt(5), 0);
    EXPECT_EQ(StringBuffer("").LastChar(), 0);
}

TEST(StringBufferTest, ParametersAndNameValue)
{
    StringBuffer header("charset=utf-8; x=1");
    // Starts with text in it to show that a found value replaces the old content.
    StringBuffer out("old");
    // Blanks around the given name are ignored.
    EXPECT_TRUE(header.GetParamValue(" charset ", out));
    EXPECT_EQ(TextOf(out), "utf-8");
    EXPECT_TRUE(header.GetKeyedValue("x", out));
    EXPECT_EQ(TextOf(out), "1");
    EXPECT_FALSE(header.GetParamValue("y", out));
    // A missing name clears the output, so a value from an earlier call can't be mistaken for a
    // result.
    EXPECT_EQ(out.GetLength(), 0);

    StringBuffer name, value;
    // Blanks and line breaks around both parts go, and so do the quotes around the value.
    StringBuffer(" \r\n title = \"Hello World\" ").SplitNameValue(name, value);
    EXPECT_EQ(TextOf(name), "title");
    EXPECT_EQ(TextOf(value), "Hello World");
    // A blank text clears both outputs, which still hold the title pair.
    StringBuffer("   ").SplitNameValue(name, value);
    EXPECT_EQ(name.GetLength(), 0);
    EXPECT_EQ(value.GetLength(), 0);
}

TEST(StringBufferTest, SplitOnCharKeepsEmptyPiecesAndQuotes)
{
    ExtPtrArray out;
    // Neighbouring separators and one at the end each produce an empty piece, four pieces in all.
    StringBuffer("a,,b,").SplitOnChar(',', out, false, false);
    EXPECT_EQ(Pieces(out), (std::vector<std::string> { "a", "", "b", "" }));
    // The first flag makes quotes protect a separator. The quotes stay in the piece.
    StringBuffer("x,\"y,z\",w").SplitOnChar(',', out, true, false);
    EXPECT_EQ(Pieces(out), (std::vector<std::string> { "x", "\"y,z\"", "w" }));
    // The second flag makes a backslash protect the next byte: the comma doesn't split, and the
    // quote doesn't open a quoted part that would swallow the next comma. The backslashes stay in
    // the pieces.
    StringBuffer("a\\,b,c\\\"d,e").SplitOnChar(',', out, true, true);
    EXPECT_EQ(Pieces(out), (std::vector<std::string> { "a\\,b", "c\\\"d", "e" }));
    StringBuffer("").SplitOnChar(',', out, false, false);
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(StringBufferTest, SplitOnStringDropsEmptyPiecesAndHonoursMaximum)
{
    ExtPtrArray out;
    // A maximum of 0 means no limit.
    StringBuffer("a,,b").SplitOnString(",", out, 0);
    EXPECT_EQ(Pieces(out), (std::vector<std::string> { "a", "b" }));
    // At most two pieces are made. The rest, "c", is dropped, not joined to the second piece.
    StringBuffer("a,b,c").SplitOnString(",", out, 2);
    EXPECT_EQ(Pieces(out), (std::vector<std::string> { "a", "b" }));
    StringBuffer("--a----b--").SplitOnString("--", out, 0);
    EXPECT_EQ(Pieces(out), (std::vector<std::string> { "a", "b" }));
    // An empty separator matches without moving forward, so it must not be searched for in a loop.
    // The whole text comes back as one piece.
    StringBuffer("abc").SplitOnString("", out, 0); // must end
    EXPECT_EQ(Pieces(out), (std::vector<std::string> { "abc" }));
}

TEST(StringBufferTest, DetachAndTakeOver)
{
    StringBuffer s("hello");
    int length = 0;
    char* text = s.DetachText(&length);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(length, 5);
    // The detached memory belongs to the caller, who releases it with free. The buffer goes on
    // with a new array of 200.
    std::free(text);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetCapacity(), 200);

    DataBuffer data;
    data.Append("xyz", 4); // with its NUL
    s.TakeOverData(data);
    EXPECT_EQ(TextOf(s), "xyz");
    // Memory that is taken over brings a step of 1024, and the DataBuffer is left without data.
    EXPECT_EQ(s.GetGrowthStep(), 1024);
    EXPECT_EQ(data.GetData(), nullptr);

    // Borrowed memory is copied, never adopted.
    char borrowed[] = "pq";
    DataBuffer view;
    // The count of 3 takes in the NUL that ends the array.
    view.Borrow(borrowed, 3);
    s.TakeOverData(view);
    EXPECT_EQ(TextOf(s), "pq");
    // Had the buffer kept the borrowed array, this would write over its NUL.
    s.AppendChar('r');
    EXPECT_STREQ(borrowed, "pq");
}

TEST(StringBufferTest, LoadFileHandlesByteOrderMarks)
{
    TempFolder folder;
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // A UTF-8 mark is dropped when text follows it, but a file holding nothing else keeps it as
    // text. FF FE and FE FF mark the two byte orders of UTF-16, and both become UTF-8. The pair
    // D83D DE00 is one character, U+1F600, which takes four bytes. The explicit lengths keep the
    // zero bytes, and "A" is a literal of its own because the hex escape before it would otherwise
    // take it in.
    const Case cases[] = {
        { "\xEF\xBB\xBF", "\xEF\xBB\xBF" },
        { "\xEF\xBB\xBF" "A", "A" },
        { std::string("\xFF\xFE" "A\0", 4), "A" },
        { std::string("\xFE\xFF\0" "A", 4), "A" },
        { std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80" },
        { "plain", "plain" },
    };
    int index = 0;
    for (const Case& c : cases) {
        XString path;
        path.SetFromUtf8(folder.WriteFile("f" + std::to_string(index++), c.bytes).c_str());
        StringBuffer s;
        EXPECT_TRUE(s.LoadFile(path, nullptr));
        EXPECT_EQ(TextOf(s), c.expected) << Hex(c.bytes);
    }

    XString empty;
    empty.SetFromUtf8(folder.WriteFile("empty", "").c_str());
    StringBuffer keep("kept");
    // An empty file loads successfully and leaves the text as it was.
    EXPECT_TRUE(keep.LoadFile(empty, nullptr));
    EXPECT_EQ(TextOf(keep), "kept");
}

TEST(StringBufferTest, LoadFileFailureIsLoggedAndLeavesTheText)
{
    TempFolder folder;
    XString missing;
    missing.SetFromUtf8(folder.PathOf("missing.txt").c_str());
    Logger log;
    StringBuffer s("before");
    EXPECT_FALSE(s.LoadFile(missing, &log));
    EXPECT_EQ(TextOf(s), "before");
    StringBuffer text;
    log.RenderText(text);
    EXPECT_TRUE(text.Contains("Failed to open file"));
    // Without a file there is no object: the result is null, not an empty buffer.
    EXPECT_EQ(StringBuffer::CreateFromFile(missing, &log), nullptr);
}

TEST(StringBufferTest, LoadFileThatCannotGetItsRoomFailsAndLeavesTheText)
{
    TempFolder folder;
    XString path;
    path.SetFromUtf8(folder.WriteFile("big.txt", std::string(300000, 'b')).c_str());
    Logger log;
    StringBuffer s("before");
    // The limit is static and holds for other buffers too. It is lifted right after the load,
    // before the log is rendered into a buffer of its own.
    StringBuffer::SetAllocationLimitForTesting(100000);
    bool loaded = s.LoadFile(path, &log);
    StringBuffer::SetAllocationLimitForTesting(0);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(TextOf(s), "before");
    StringBuffer text;
    log.RenderText(text);
    EXPECT_TRUE(text.Contains("File too large to hold in memory"));
    EXPECT_TRUE(s.LoadFile(path, nullptr));
    // A load appends: the 6 bytes of "before" and 300000 from the file.
    EXPECT_EQ(s.GetLength(), 300006);
}

TEST(StringBufferTest, EnsureRoomForFallsBackToTheExactRoom)
{
    StringBuffer s = StringBuffer::ConstructWithCapacity(50000);
    s.Append("abc");
    // With the step of 50000 added the array would pass the limit; the exact room still fits.
    StringBuffer::SetAllocationLimitForTesting(80000);
    // With the step the array would need 3 + 60000 + 50000 bytes, above the limit of 80000.
    // Without it, 60004 are enough.
    bool exact = s.EnsureRoomFor(60000);
    int capacity = s.GetCapacity();
    // Even the exact room is beyond the limit now. The call returns false and the text stays.
    bool refused = s.EnsureRoomFor(90000);
    StringBuffer::SetAllocationLimitForTesting(0);
    EXPECT_TRUE(exact);
    EXPECT_EQ(capacity, 3 + 60000 + 1);
    EXPECT_FALSE(refused);
    EXPECT_EQ(TextOf(s), "abc");
}

TEST(StringBufferTest, CreateFromFileReadsFileUrls)
{
    TempFolder folder;
    // The URL names drive C, and the '|' in it is read as ':'. Here "C:" is an ordinary folder
    // name and the path is relative, so the test makes such a folder and then works from its
    // parent.
    std::filesystem::create_directory(folder.PathOf("C:"));
    folder.WriteFile("C:/t.txt", "url content");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    XString url;
    url.SetFromUtf8("file:///C|/t.txt");
    StringBuffer* loaded = StringBuffer::CreateFromFile(url, nullptr);
    // Goes back before the checks that can leave the test early. Otherwise later tests would run
    // inside the temporary folder.
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(TextOf(*loaded), "url content");
    // The step is the 11 bytes loaded plus 200.
    EXPECT_EQ(loaded->GetGrowthStep(), 11 + 200);
    delete loaded;
}

TEST(StringBufferTest, InPlaceConversions)
{
    // The results below depend on the ANSI code page, so it is set to 1252 for this test.
    AnsiCodePageScope ansi(1252);
    StringBuffer s("caf\xC3\xA9 \xC5\x81");
    s.SetEncodingTag(2);
    // False reports that something was lost, but the conversion is still carried out. The
    // character without a counterpart is left out, and converting back doesn't restore it.
    EXPECT_FALSE(s.Utf8ToAnsi()); // U+0141 has no byte in 1252
    EXPECT_EQ(TextOf(s), "caf\xE9 ");
    // The tag stays as the caller set it, although the bytes are no longer UTF-8.
    EXPECT_EQ(s.GetEncodingTag(), 2);
    EXPECT_TRUE(s.AnsiToUtf8());
    EXPECT_EQ(TextOf(s), "caf\xC3\xA9 ");
    EXPECT_EQ(s.GetGrowthStep(), 1024);

    const WCHAR wide[] = u"h\u00E9";
    StringBuffer fromBstr = StringBuffer::ConstructFromBstr(wide, 2);
    EXPECT_EQ(TextOf(fromBstr), "h\xE9");
    EXPECT_EQ(fromBstr.GetEncodingTag(), 1);
    // Two characters became two bytes, and the array holds five more than that.
    EXPECT_EQ(fromBstr.GetCapacity(), 2 + 5);
}

TEST(StringBufferTest, WildcardsAndSystemErrorText)
{
    // False makes the match ignore case.
    EXPECT_TRUE(StringBuffer("report.txt").MatchesWildcard("*.TXT", false));
    EXPECT_FALSE(StringBuffer("report.txt").MatchesWildcard(nullptr, false));
    StringBuffer s;
    s.AppendSystemErrorText(2);
    // The system's message for error 2, with a full stop added.
    EXPECT_EQ(TextOf(s), "No such file or directory.");
    StringBuffer none("x");
    // A code without a known message adds nothing, not even the full stop.
    none.AppendSystemErrorText(0xFFFF1234);
    EXPECT_EQ(TextOf(none), "x");
}
