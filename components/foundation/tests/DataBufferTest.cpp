/*
 * Checks a growable byte buffer: how it reserves memory, when it owns that memory, and how it
 * pads, reorders, encodes and loads bytes. Expected contents with zero bytes are built with an
 * explicit length, since a plain literal would end at the first zero. The file tests write their
 * input into a temporary folder and read failure messages back from a Logger rendered to text.
 */
#include "components/foundation/DataBuffer.h"

#include "components/foundation/Logger.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TvByteData.h"
#include "components/foundation/TvString.h"
#include "ReadableLog.h"
#include "TestSupport.h"

#include <cstdlib>
#include <cstring>

using torvane::StringBuffer;

TEST(DataBufferTest, GrowthReservesSlackForSmallAppends)
{
    DataBuffer small;
    small.AppendByte(1);
    EXPECT_EQ(small.GetCapacity(), 20000u);

    DataBuffer large;
    std::string block(30000, 'x');
    large.Append(block.data(), 30000);
    EXPECT_EQ(large.GetCapacity(), 30000u);
    // The buffer is full at 30000, so ten more bytes raise the capacity by 20000. The large append
    // before it got no slack.
    large.Append("0123456789", 10);
    EXPECT_EQ(large.GetCapacity(), 50000u);

    DataBuffer exact;
    exact.AppendExact("abc", 3);
    EXPECT_EQ(exact.GetCapacity(), 3u);
    EXPECT_TRUE(exact.Append(nullptr, 5));
    EXPECT_EQ(exact.GetSize(), 3u);
}

TEST(DataBufferTest, BorrowedMemoryIsCopiedOnGrowthAndNeverFreed)
{
    unsigned char* owned = static_cast<unsigned char*>(std::malloc(4));
    std::memcpy(owned, "abcd", 4);
    {
        DataBuffer buffer;
        buffer.Borrow(owned, 4);
        EXPECT_TRUE(buffer.IsBorrowed());
        // The four borrowed bytes are full, so the fifth makes the buffer copy them into memory of
        // its own. The caller's block must stay unchanged and is still the caller's to free; a
        // buffer that freed it too would cause a double free.
        buffer.AppendByte('e');
        EXPECT_FALSE(buffer.IsBorrowed());
        EXPECT_NE(buffer.GetData(), owned);
        EXPECT_EQ(BytesOf(buffer), "abcde");
    }
    EXPECT_EQ(std::memcmp(owned, "abcd", 4), 0);
    std::free(owned);
}

TEST(DataBufferTest, OwnershipTransfers)
{
    DataBuffer a;
    a.Append("hello", 5);
    DataBuffer b;
    b.TakeOver(a);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(BytesOf(b), "hello");
    DataBuffer c;
    c.CopyFrom(b);
    EXPECT_TRUE(c.Equals(b));
    c.TakeOverOrEmpty(nullptr);
    EXPECT_EQ(c.GetSize(), 0u);
    c.RemoveFront(2);
    b.RemoveFront(2);
    EXPECT_EQ(BytesOf(b), "llo");
    EXPECT_EQ(b.ShortenBy(1), 2u);
    EXPECT_EQ(b.PointerAt(2), nullptr);
    EXPECT_NE(b.FindBytes("l", 1), nullptr);
    EXPECT_EQ(b.FindBytes("lll", 3), nullptr);
    DataBuffer none;
    EXPECT_NE(none.GetDataOrAllocate(), nullptr);
    EXPECT_EQ(none.GetCapacity(), 4u);
}

TEST(DataBufferTest, Padding)
{
    struct Case {
        unsigned size;
        int scheme;
        int block;
        unsigned appended;
        int lastByte;
    };
    // Scheme 0 adds a whole block when the size already fits: 16 bytes get 16 more, while 13 get 3
    // and end in 3. Scheme 3 adds zeros only when needed, so 8 bytes get none. Scheme 4 fills with
    // spaces up to 16 although the block says 99: 5 + 11. The unknown scheme 9 adds nothing. A
    // lastByte of -1 is not checked.
    const Case cases[] = {
        { 16, 0, 16, 16, 16 },
        { 13, 0, 16, 3, 3 },
        { 8, 3, 8, 0, -1 },
        { 5, 3, 8, 3, 0 },
        { 5, 4, 99, 11, 0x20 },
        { 0, 1, 8, 8, 8 },
        { 7, 2, 8, 1, -1 },
        { 7, 9, 8, 0, -1 },
    };
    for (const Case& c : cases) {
        DataBuffer data;
        for (unsigned i = 0; i < c.size; ++i)
            data.AppendByte(0xAB);
        data.AppendPadding(c.scheme, c.block);
        EXPECT_EQ(data.GetSize() - c.size, c.appended) << "scheme " << c.scheme << " size " << c.size;
        if (c.lastByte >= 0 && c.appended > 0) {
            EXPECT_EQ(data.GetData()[data.GetSize() - 1], c.lastByte);
        }
    }

    DataBuffer padded;
    padded.Append("abc", 3);
    padded.AppendPadding(0, 16);
    padded.RemovePadding(0);
    EXPECT_EQ(BytesOf(padded), "abc");
    // A last byte of 0 or 17 is no valid count for scheme 0, so nothing is removed. Scheme 1
    // further down accepts 40 with a single byte present and empties the buffer.
    for (unsigned char last : { 0, 17 }) {
        DataBuffer data;
        data.Append("xy", 2);
        data.AppendByte(last);
        data.RemovePadding(0);
        EXPECT_EQ(data.GetSize(), 3u);
    }
    DataBuffer all;
    all.AppendByte(40);
    all.RemovePadding(1);
    EXPECT_EQ(all.GetSize(), 0u);
}

TEST(DataBufferTest, ByteOrderAndUnits)
{
    DataBuffer data;
    data.Append("\x01\x02\x03\x04\x05\x06\x07", 7);
    data.ReverseByteOrder32();
    EXPECT_EQ(BytesOf(data), "\x04\x03\x02\x01\x07\x06\x05");

    DataBuffer wide;
    wide.AppendWideString(u"a/b");
    EXPECT_EQ(wide.GetSize(), 8u);
    wide.ReplaceUnit16(u'/', u'\\');
    EXPECT_EQ(BytesOf(wide), std::string("a\0\\\0b\0\0\0", 8));
    DataBuffer terminator;
    terminator.AppendWideString(nullptr);
    EXPECT_EQ(terminator.GetSize(), 2u);

    StringBuffer utf8("old");
    // Replaces the old text instead of appending. The terminator added by AppendWideString is
    // converted too, so the result has four bytes and the last is zero.
    wide.Utf16ToUtf8(utf8);
    EXPECT_EQ(std::string(utf8.GetText(), size_t(utf8.GetLength())), std::string("a\\b\0", 4));
}

TEST(DataBufferTest, EncodingsByName)
{
    DataBuffer data;
    data.Append("a b/c", 5);
    struct Case {
        const char* name;
        const char* expected;
    };
    // Names match regardless of case and surrounding blanks. A known name appends after the
    // prefix, while the unknown base32 leaves the output empty, prefix included. TvByteData
    // differs further down: there an unknown name leaves the text as it was.
    const Case cases[] = {
        { " HEX ", "6120622F63" },
        { "hexidecimal", "6120622F63" },
        { "url", "a+b%2Fc" },
        { "Base64", "YSBiL2M=" },
        { "base-64", "YSBiL2M=" },
        { "qp", "a b/c" },
        { "base32", "" },
    };
    for (const Case& c : cases) {
        StringBuffer out("prefix:");
        data.EncodeTo(c.name, out);
        std::string expected = std::strcmp(c.name, "base32") == 0 ? "" : std::string("prefix:") + c.expected;
        EXPECT_EQ(std::string(out.GetText()), expected) << c.name;
    }

    DataBuffer accented;
    accented.Append("\xE9", 1);
    StringBuffer url;
    accented.EncodeTo("url", url);
    EXPECT_STREQ(url.GetText(), "%E9");

    TvByteData bytes;
    bytes.Data().Append("\x01\xAB", 2);
    TvString text;
    text.SetUtf8("hex:");
    bytes.Encode("hex", text);
    EXPECT_STREQ(text.GetUtf8(), "hex:01AB");
    bytes.Encode("nothing", text);
    EXPECT_STREQ(text.GetUtf8(), "hex:01AB");
}

TEST(DataBufferTest, LoadFile)
{
    TempFolder folder;
    DataBuffer data;
    EXPECT_TRUE(data.LoadFile(folder.WriteFile("a.bin", std::string("\0\1\2", 3)).c_str(), nullptr));
    EXPECT_EQ(BytesOf(data), std::string("\0\1\2", 3));
    EXPECT_TRUE(data.LoadFile(folder.WriteFile("empty.bin", "").c_str(), nullptr));
    EXPECT_EQ(data.GetSize(), 0u);

    Logger log;
    EXPECT_FALSE(data.ReadWholeFile(folder.PathOf("missing").c_str(), &log));
    StringBuffer text;
    log.RenderText(text);
    EXPECT_TRUE(text.Contains("Failed to open file (2)"));
    EXPECT_NE(ReadableLog(std::string(text.GetText(), size_t(text.GetLength()))).find(folder.PathOf("missing")),
        std::string::npos);
}

TEST(DataBufferTest, LoadFileNamedOutsideTheAnsiCodePage)
{
    AnsiCodePageScope ansi(1252);
    TempFolder folder;
    // The name is UTF-8 for two characters that code page 1252 lacks, so a path converted through
    // the ANSI page would not find the file.
    std::string path = folder.WriteFile("\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon");
    DataBuffer data;
    EXPECT_TRUE(data.LoadFile(path.c_str(), nullptr));
    EXPECT_EQ(BytesOf(data), "nihon");
}

TEST(DataBufferTest, LoadFileWithHeader)
{
    TempFolder folder;
    // The first four bytes are a little-endian length that counts itself: 8 covers the field and
    // HDRS, and the body follows. A length of 4 leaves no header and is refused, and so is 8 when
    // the limit is 7.
    std::string file = std::string("\x08\0\0\0", 4) + "HDRS" + "body";
    DataBuffer header;
    DataBuffer body;
    EXPECT_TRUE(body.LoadFileWithHeader(folder.WriteFile("ok", file).c_str(), header, 100, nullptr));
    EXPECT_EQ(BytesOf(header), "HDRS");
    EXPECT_EQ(BytesOf(body), "body");

    Logger log;
    std::string invalid = std::string("\x04\0\0\0", 4) + "rest";
    EXPECT_FALSE(body.LoadFileWithHeader(folder.WriteFile("bad", invalid).c_str(), header, 100, &log));
    StringBuffer text;
    log.RenderText(text);
    EXPECT_TRUE(text.Contains("Invalid header size"));
    EXPECT_FALSE(body.LoadFileWithHeader(folder.WriteFile("big", file).c_str(), header, 7, nullptr));

    DataBuffer untouched;
    untouched.Append("keep", 4);
    // Three bytes cannot hold the length field. That counts as success with an empty body, and the
    // header buffer keeps its old content.
    EXPECT_TRUE(body.LoadFileWithHeader(folder.WriteFile("tiny", "abc").c_str(), untouched, 100, nullptr));
    EXPECT_EQ(body.GetSize(), 0u);
    EXPECT_EQ(BytesOf(untouched), "keep");

    // 0x40 announces 64 bytes, so 60 must follow the field, but only two do.
    std::string shortHeader = std::string("\x40\0\0\0", 4) + "xx";
    EXPECT_FALSE(body.LoadFileWithHeader(folder.WriteFile("short", shortHeader).c_str(), header, 100, &log));
    log.RenderText(text);
    EXPECT_TRUE(text.Contains("Failed to read the entire header"));
}
