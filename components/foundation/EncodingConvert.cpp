/*
 * Converts a block of text from one code page to another and appends the result to the caller's
 * buffer. Convert first undoes source forms that need a pass of their own,
 * ConvertAfterSourcePasses picks an intermediate target for encodings that are written in a second
 * step, and ConvertCore does the conversion between them. ConvertCore brings the source to
 * UTF-16LE or UTF-8 where it can and uses the code page tables for the rest, with UTF-16LE as the
 * meeting point. The entry points taking charset names or the ANSI code page only work out the
 * numbers and call Convert.
 */
#include "components/foundation/EncodingConvert.h"

#include "components/foundation/CharsetNames.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/EncodingBase.h"
#include "components/foundation/Japanese.h"
#include "components/foundation/Korean.h"
#include "components/foundation/TableCodePages.h"
#include "components/foundation/Utf32Convert.h"
#include "components/foundation/Utf7.h"
#include "platform/base/CodePage.h"

#include <cstdint>

namespace {

constexpr int kUtf16LE = 1200;
constexpr int kUtf16BE = 1201;
constexpr int kUtf7 = 65000;
constexpr int kUtf8 = 65001;
constexpr int kUtf32LE = 65005;
constexpr int kUtf32BE = 65006;

// Besides being code pages in their own right, 932 and 949 are the halfway forms for ISO-2022-JP
// and ISO-2022-KR, in both directions.
constexpr int kShiftJis = 932;
constexpr int kKoreanUnified = 949;
constexpr int kMacArabic = 10004;

bool IsIso2022Jp(int codePage) { return codePage == 50220 || codePage == 50221 || codePage == 50222; }
bool IsIso2022Kr(int codePage) { return codePage == 50225; }

// Appends the bytes with the two bytes of every pair exchanged; an odd last byte is dropped.
void AppendSwappedPairs(const unsigned char* data, unsigned length, DataBuffer& out)
{
    out.EnsureCapacity(out.GetSize() + length);
    // Written as `i + 1 < length` because `length - 1` would wrap around for an empty block.
    for (unsigned i = 0; i + 1 < length; i += 2) {
        unsigned char pair[2] = { data[i + 1], data[i] };
        out.Append(pair, 2);
    }
}

// Only a reservation: the sum is formed in 64 bits so that it cannot wrap, and a total that does
// not fit the 32-bit size is skipped while the conversion goes on.
void ReserveFor(DataBuffer& out, unsigned long long extra)
{
    unsigned long long wanted = (unsigned long long)out.GetSize() + extra;
    if (wanted < 0xFFFFFFFFull)
        out.EnsureCapacity(unsigned(wanted));
}

} // namespace

bool EncodingConvert::Convert(int fromCodePage, int toCodePage, const unsigned char* data, unsigned length,
    DataBuffer& out)
{
    // A target of 0 means "leave as it is". Equal pages are copied byte for byte too, so a byte
    // order mark stays in the output here, unlike in ConvertCore.
    if (toCodePage == 0 || toCodePage == fromCodePage) {
        out.Append(data, length);
        return true;
    }
    if (fromCodePage == kMacArabic && data && length > 0) {
        // The pass rewrites the bytes in place, so it gets a private copy and the caller's data
        // stays unchanged.
        DataBuffer rewritten;
        rewritten.Append(data, length);
        TableCodePages::MacArabicSourcePass(rewritten.GetData(), rewritten.GetSize());
        return ConvertAfterSourcePasses(fromCodePage, toCodePage, rewritten.GetData(), rewritten.GetSize(), out);
    }
    if (IsIso2022Jp(fromCodePage) || IsIso2022Kr(fromCodePage)) {
        DataBuffer decoded;
        if (IsIso2022Jp(fromCodePage))
            Japanese().Iso2022JpToShiftJis(data, length, decoded);
        else
            Korean().Iso2022KrToEucKr(data, length, decoded);
        if (decoded.GetSize() == 0)
            return true;
        // The second round cannot come back to this branch, since 932 and 949 are not ISO-2022
        // pages. If the target is that very page, the decoded bytes are simply copied.
        return Convert(IsIso2022Jp(fromCodePage) ? kShiftJis : kKoreanUnified, toCodePage, decoded.GetData(),
            decoded.GetSize(), out);
    }
    return ConvertAfterSourcePasses(fromCodePage, toCodePage, data, length, out);
}

bool EncodingConvert::ConvertAfterSourcePasses(int fromCodePage, int toCodePage, const unsigned char* data,
    unsigned length, DataBuffer& out)
{
    if (IsIso2022Jp(toCodePage) || IsIso2022Kr(toCodePage)) {
        bool japanese = IsIso2022Jp(toCodePage);
        DataBuffer legacy;
        // A failure here does not stop the work: whatever reached the legacy page is still written
        // in its ISO-2022 form, and `ok` carries the failure to the caller.
        bool ok = ConvertCore(fromCodePage, japanese ? kShiftJis : kKoreanUnified, data, length, legacy);
        if (legacy.GetSize() == 0)
            return ok;
        if (japanese)
            Japanese().ShiftJisToIso2022Jp(legacy.GetData(), legacy.GetSize(), out);
        else
            Korean().EucKrToIso2022Kr(legacy.GetData(), legacy.GetSize(), out);
        return ok;
    }
    switch (toCodePage) {
    case kUtf16BE: {
        // Losses on the way are reported here too (D255).
        DataBuffer littleEndian;
        bool ok = ConvertCore(fromCodePage, kUtf16LE, data, length, littleEndian);
        AppendSwappedPairs(littleEndian.GetData(), littleEndian.GetSize(), out);
        return ok;
    }
    case kUtf7: {
        DataBuffer utf16;
        // Unlike the big-endian case, a failed first step ends the conversion with nothing added
        // to `out`, because the partial text is only in the local buffer. The UTF-32 targets below
        // behave the same way.
        if (!ConvertCore(fromCodePage, kUtf16LE, data, length, utf16))
            return false;
        return Utf16ToUtf7(utf16, out);
    }
    case kUtf32LE:
    case kUtf32BE: {
        DataBuffer utf8;
        if (!ConvertCore(fromCodePage, kUtf8, data, length, utf8))
            return false;
        return toCodePage == kUtf32LE ? Utf8ToUtf32LE(utf8, out) : Utf8ToUtf32BE(utf8, out);
    }
    default:
        return ConvertCore(fromCodePage, toCodePage, data, length, out);
    }
}

bool EncodingConvert::ConvertFromAnsi(int toCodePage, const unsigned char* data, unsigned length, DataBuffer& out)
{
    // GetACP gives the ANSI code page in force for the process, so the same bytes can convert
    // differently on differently configured systems.
    return Convert(int(GetACP()), toCodePage, data, length, out);
}

bool EncodingConvert::ConvertToAnsi(int fromCodePage, const unsigned char* data, unsigned length, DataBuffer& out)
{
    return Convert(fromCodePage, int(GetACP()), data, length, out);
}

bool EncodingConvert::ConvertByName(const char* fromCharset, const char* toCharset, const unsigned char* data,
    unsigned length, DataBuffer& out)
{
    int from = CodePageFromCharsetName(fromCharset);
    int to = CodePageFromCharsetName(toCharset);
    // An unresolved name has to stop here: Convert would take a target of 0 as a request to copy
    // the input unchanged.
    if (from == 0 || to == 0)
        return false;
    return Convert(from, to, data, length, out);
}

bool EncodingConvert::ConvertFromNamedCharset(const char* fromCharset, int toCodePage, const unsigned char* data,
    unsigned length, DataBuffer& out)
{
    int from = CodePageFromCharsetName(fromCharset);
    if (from == 0)
        return false;
    return Convert(from, toCodePage, data, length, out);
}

bool EncodingConvert::ConvertToNamedCharset(int fromCodePage, const char* toCharset, const unsigned char* data,
    unsigned length, DataBuffer& out)
{
    int to = CodePageFromCharsetName(toCharset);
    if (to == 0)
        return false;
    return Convert(fromCodePage, to, data, length, out);
}

bool EncodingConvert::ConvertCore(int fromCodePage, int toCodePage, const unsigned char* data, unsigned length,
    DataBuffer& out)
{
    // Tested before the page numbers are looked at, so empty input succeeds for any pair of pages.
    if (!data || length == 0)
        return true;

    bool bigEndianUtf16 = fromCodePage == kUtf16BE;
    // A leading byte order mark is removed so that it does not turn up as a character in the
    // output. For UTF-16 it also sets the byte order used when the source is normalised below, so
    // data declared as 1201 but starting with FF FE is not swapped.
    if ((fromCodePage == kUtf16LE || fromCodePage == kUtf16BE) && length >= 2) {
        if (data[0] == 0xFE && data[1] == 0xFF) {
            bigEndianUtf16 = true;
            data += 2;
            length -= 2;
        } else if (data[0] == 0xFF && data[1] == 0xFE) {
            bigEndianUtf16 = false;
            data += 2;
            length -= 2;
        }
        if (length == 0)
            return true;
    } else if (fromCodePage == kUtf8 && length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        length -= 3;
        if (length == 0)
            return true;
    }

    // Convert has already dealt with equal pages, but ConvertAfterSourcePasses substitutes targets
    // of its own: UTF-16LE to UTF-16BE arrives here as 1200 to 1200, and Shift-JIS to ISO-2022-JP
    // as 932 to 932.
    if (fromCodePage == toCodePage) {
        out.Append(data, length);
        return true;
    }

    // Bring the source to UTF-16LE or UTF-8.
    DataBuffer normalised;
    // `normalised` is declared outside the branches because `data` points into it for the rest of
    // the method once this flag is still true after them.
    bool useNormalised = true;
    int source = fromCodePage;
    if (fromCodePage == kUtf7) {
        DataBuffer utf7;
        utf7.Borrow(data, length);
        Utf7ToUtf16(utf7, normalised);
        source = kUtf16LE;
    } else if (fromCodePage == kUtf32LE) {
        DataBuffer utf32;
        utf32.Borrow(data, length);
        Utf32LEToUtf8(utf32, normalised);
        source = kUtf8;
    } else if ((fromCodePage == kUtf16LE || fromCodePage == kUtf16BE) && bigEndianUtf16) {
        if (length < 2)
            return true;
        AppendSwappedPairs(data, length, normalised);
        source = kUtf16LE;
    } else if (fromCodePage == kUtf32BE) {
        if (length < 4)
            return true;
        DataBuffer littleEndian;
        littleEndian.EnsureCapacity(length);
        // Reverses each 4-byte unit, so U+1F600 stored as 00 01 F6 00 becomes 00 F6 01 00. One to
        // three bytes left over at the end are dropped.
        for (unsigned i = 0; i + 4 <= length; i += 4) {
            unsigned char unit[4] = { data[i + 3], data[i + 2], data[i + 1], data[i] };
            littleEndian.Append(unit, 4);
        }
        Utf32LEToUtf8(littleEndian, normalised);
        source = kUtf8;
    } else {
        // UTF-16 declared big-endian but marked little-endian is already in the working order.
        if (fromCodePage == kUtf16BE)
            source = kUtf16LE;
        useNormalised = false;
    }
    if (useNormalised) {
        data = normalised.GetData();
        length = normalised.GetSize();
    }
    // Tested again because normalising may have produced nothing.
    if (!data || length == 0)
        return true;

    if (source == kUtf16LE) {
        if (toCodePage == kUtf16LE) {
            out.Append(data, length);
            return true;
        }
        if (toCodePage == kUtf8)
            return Utf16ToUtf8(data, length, out);
        return EncodeTableCodePage(toCodePage, data, length, out);
    }
    if (source == kUtf8) {
        if (toCodePage == kUtf16LE)
            return Utf8ToUtf16(data, length, out);
        // Reached for UTF-32 sources, which were turned into UTF-8 above; plain UTF-8 to UTF-8 has
        // already returned.
        if (toCodePage == kUtf8)
            return RecodeUtf8(data, length, out);
        DataBuffer utf16;
        ReserveFor(utf16, (unsigned long long)length * 2 + 4);
        bool first = Utf8ToUtf16(data, length, utf16);
        bool second = EncodeTableCodePage(toCodePage, utf16.GetData(), utf16.GetSize(), out);
        return first && second;
    }
    // What is left is a source that only the tables can read. The second step below runs even if
    // the first reports a failure, so the part that was decoded still reaches `out`.
    if (toCodePage == kUtf16LE)
        return DecodeTableCodePage(source, data, length, out);
    DataBuffer utf16;
    ReserveFor(utf16, (unsigned long long)length * 2 + 4);
    bool first = DecodeTableCodePage(source, data, length, utf16);
    bool second = toCodePage == kUtf8 ? Utf16ToUtf8(utf16.GetData(), utf16.GetSize(), out)
                                      : EncodeTableCodePage(toCodePage, utf16.GetData(), utf16.GetSize(), out);
    return first && second;
}

bool EncodingConvert::Utf16ToUtf8(const unsigned char* data, unsigned length, DataBuffer& out)
{
    if (!data || length == 0)
        return true;
    if (length == 1)
        return false;
    // Room for one byte per unit, which fits ASCII text; other text makes the buffer grow.
    ReserveFor(out, length / 2 + 4);
    const EncodingUtf8& codec = EncodingUtf8::Instance();
    ConvertState state;
    for (unsigned i = 0; i + 1 < length; i += 2)
        codec.EncodeUnit(state, std::uint16_t(data[i] | (data[i + 1] << 8)), out);
    // Without this, a high surrogate in the last unit would be lost.
    codec.Flush(state, out);
    // An odd length gives false, although the complete units before the last byte have been
    // written.
    return length % 2 == 0;
}

bool EncodingConvert::Utf8ToUtf16(const unsigned char* data, unsigned length, DataBuffer& out)
{
    if (!data || length == 0)
        return true;
    // Two output bytes per input byte is the upper limit: one byte gives at most one unit, and a
    // 4-byte sequence gives two.
    ReserveFor(out, (unsigned long long)length * 2);
    const EncodingUtf8& codec = EncodingUtf8::Instance();
    ConvertState state;
    unsigned position = 0;
    // The state is part of the condition because a 4-byte sequence at the very end moves
    // `position` to `length` while its low surrogate still waits. For F0 9F 98 80 the first turn
    // writes D83D and uses 4 bytes; the second writes DE00 and uses none.
    while (position < length || state.m_value != 0) {
        std::uint16_t unit = 0;
        int used = codec.DecodeChar(state, data + position, int(length - position), unit);
        if (used < 0) {
            ++position; // invalid and cut-off sequences are skipped byte by byte
            continue;
        }
        unsigned char bytes[2] = { (unsigned char)(unit & 0xFF), (unsigned char)(unit >> 8) };
        out.Append(bytes, 2);
        position += unsigned(used);
    }
    return true;
}

// Going through UTF-16 drops invalid bytes and joins a surrogate pair spelled as two 3-byte
// sequences: ED A0 BD ED B8 80 comes out as F0 9F 98 80.
bool EncodingConvert::RecodeUtf8(const unsigned char* data, unsigned length, DataBuffer& out)
{
    DataBuffer utf16;
    Utf8ToUtf16(data, length, utf16);
    Utf16ToUtf8(utf16.GetData(), utf16.GetSize(), out);
    return true;
}

bool EncodingConvert::DecodeTableCodePage(int codePage, const unsigned char* data, unsigned length, DataBuffer& out)
{
    if (!data || length == 0)
        return true;
    ReserveFor(out, (unsigned long long)length * 2);
    return TableCodePages::Decode(codePage, data, length, out);
}

bool EncodingConvert::EncodeTableCodePage(int codePage, const unsigned char* utf16le, unsigned length,
    DataBuffer& out)
{
    if (!utf16le || length == 0)
        return true;
    // A target without a table is refused before anything is reserved or written.
    if (!TableCodePages::HasTable(codePage))
        return false;
    ReserveFor(out, length / 2 + 4);
    return TableCodePages::Encode(codePage, utf16le, length, out);
}
