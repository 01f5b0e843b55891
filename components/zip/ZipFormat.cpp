/*
 * Turns zip records into their fixed little-endian byte layouts and back, builds and finds the
 * extra fields of encrypted entries, and converts entry names. Store and Load place fields at
 * fixed offsets through the integer helpers, so the layout does not depend on the host's byte
 * order. Records carry just the lengths of the name, extra field and comment; those bytes are the
 * caller's to write and read.
 */
#include "components/zip/ZipFormat.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/EncodingConvert.h"
#include "components/foundation/Output.h"
#include "components/foundation/StringBuffer.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kUtf8CodePage = 65001;

} // namespace

WORD ZipRead16(const unsigned char* p) { return WORD(p[0] | (p[1] << 8)); }

DWORD ZipRead32(const unsigned char* p)
{
    // Each byte is widened to DWORD before its shift; as an int, a top byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

void ZipWrite16(unsigned char* p, unsigned value)
{
    p[0] = (unsigned char)(value & 0xFF);
    p[1] = (unsigned char)((value >> 8) & 0xFF);
}

void ZipWrite32(unsigned char* p, DWORD value)
{
    ZipWrite16(p, value & 0xFFFF);
    ZipWrite16(p + 2, value >> 16);
}

bool ZipWriteAll(Output* out, const void* bytes, unsigned n)
{
    if (n == 0) return true;
    return out != nullptr && out->WriteItems(bytes, 1, n) == n;
}

void ZipLocalHeader::Store(unsigned char out[kZipLocalHeaderSize]) const
{
    ZipWrite32(out, kZipLocalSignature);
    ZipWrite16(out + 4, versionNeeded);
    ZipWrite16(out + 6, flags);
    ZipWrite16(out + 8, method);
    ZipWrite16(out + 10, dosTime);
    ZipWrite16(out + 12, dosDate);
    ZipWrite32(out + 14, crc);
    ZipWrite32(out + 18, compressedSize);
    ZipWrite32(out + 22, uncompressedSize);
    ZipWrite16(out + 26, nameLength);
    ZipWrite16(out + 28, extraLength);
}

void ZipLocalHeader::Load(const unsigned char in[kZipLocalHeaderSize])
{
    versionNeeded = ZipRead16(in + 4);
    flags = ZipRead16(in + 6);
    method = ZipRead16(in + 8);
    dosTime = ZipRead16(in + 10);
    dosDate = ZipRead16(in + 12);
    crc = ZipRead32(in + 14);
    compressedSize = ZipRead32(in + 18);
    uncompressedSize = ZipRead32(in + 22);
    nameLength = ZipRead16(in + 26);
    extraLength = ZipRead16(in + 28);
}

void ZipCentralRecord::Store(unsigned char out[kZipCentralRecordSize]) const
{
    ZipWrite32(out, kZipCentralSignature);
    ZipWrite16(out + 4, versionMadeBy);
    ZipWrite16(out + 6, versionNeeded);
    ZipWrite16(out + 8, flags);
    ZipWrite16(out + 10, method);
    ZipWrite16(out + 12, dosTime);
    ZipWrite16(out + 14, dosDate);
    ZipWrite32(out + 16, crc);
    ZipWrite32(out + 20, compressedSize);
    ZipWrite32(out + 24, uncompressedSize);
    ZipWrite16(out + 28, nameLength);
    ZipWrite16(out + 30, extraLength);
    ZipWrite16(out + 32, commentLength);
    ZipWrite16(out + 34, diskStart);
    ZipWrite16(out + 36, internalAttributes);
    ZipWrite32(out + 38, externalAttributes);
    ZipWrite32(out + 42, localHeaderOffset);
}

void ZipCentralRecord::Load(const unsigned char in[kZipCentralRecordSize])
{
    versionMadeBy = ZipRead16(in + 4);
    versionNeeded = ZipRead16(in + 6);
    flags = ZipRead16(in + 8);
    method = ZipRead16(in + 10);
    dosTime = ZipRead16(in + 12);
    dosDate = ZipRead16(in + 14);
    crc = ZipRead32(in + 16);
    compressedSize = ZipRead32(in + 20);
    uncompressedSize = ZipRead32(in + 24);
    nameLength = ZipRead16(in + 28);
    extraLength = ZipRead16(in + 30);
    commentLength = ZipRead16(in + 32);
    diskStart = ZipRead16(in + 34);
    internalAttributes = ZipRead16(in + 36);
    externalAttributes = ZipRead32(in + 38);
    localHeaderOffset = ZipRead32(in + 42);
}

void ZipEndRecord::Store(unsigned char out[kZipEndRecordSize]) const
{
    ZipWrite32(out, kZipEndSignature);
    ZipWrite16(out + 4, thisDisk);
    ZipWrite16(out + 6, directoryDisk);
    ZipWrite16(out + 8, entriesOnDisk);
    ZipWrite16(out + 10, entries);
    ZipWrite32(out + 12, directorySize);
    ZipWrite32(out + 16, directoryOffset);
    ZipWrite16(out + 20, commentLength);
}

// Unlike the other two records, this one keeps the signature it read, so the caller can compare it
// after loading. Store writes the constant whatever the field holds.
void ZipEndRecord::Load(const unsigned char in[kZipEndRecordSize])
{
    signature = ZipRead32(in);
    thisDisk = ZipRead16(in + 4);
    directoryDisk = ZipRead16(in + 6);
    entriesOnDisk = ZipRead16(in + 8);
    entries = ZipRead16(in + 10);
    directorySize = ZipRead32(in + 12);
    directoryOffset = ZipRead32(in + 16);
    commentLength = ZipRead16(in + 20);
}

// An unlisted key length does not survive a round trip: 0 becomes strength 1, which
// ZipAesKeyBitsForStrength reads back as 128.
int ZipAesStrengthForKeyBits(int keyBits)
{
    if (keyBits == 192) return 2;
    if (keyBits == 256) return 3;
    return 1;
}

int ZipAesKeyBitsForStrength(int strength)
{
    if (strength == 2) return 192;
    if (strength == 3) return 256;
    return 128;
}

const unsigned char* ZipFindAesExtra(const unsigned char* extra, unsigned length)
{
    if (extra == nullptr) return nullptr;
    unsigned at = 0;
    // length is tested first because length - 4 would wrap for a field shorter than one block
    // header. Take 19 bytes, a block with 4 data bytes and then the AES block: at goes from 0 to
    // 8, where size 7 equals 19 - 8 - 4 and still fits.
    while (length >= 4 && at <= length - 4) {
        const unsigned id = ZipRead16(extra + at);
        const unsigned size = ZipRead16(extra + at + 2);
        // A block claiming more data than is left ends the search, since no later block boundary
        // can be worked out.
        if (size > length - at - 4) return nullptr;
        // The size test also keeps offsets 6 to 10 inside the field, so the caller may read
        // strength and method from the returned block.
        if (id == 0x9901 && size >= kZipAesExtraSize - 4 && extra[at + 6] == 'A' && extra[at + 7] == 'E')
            return extra + at;
        at += 4 + size;
    }
    return nullptr;
}

void ZipMakeAesExtra(int keyBits, WORD actualMethod, unsigned char out[kZipAesExtraSize])
{
    ZipWrite16(out, 0x9901);
    ZipWrite16(out + 2, 7);
    ZipWrite16(out + 4, 2);
    out[6] = 'A';
    out[7] = 'E';
    out[8] = (unsigned char)ZipAesStrengthForKeyBits(keyBits);
    ZipWrite16(out + 9, actualMethod & 0xFF);
}

// Fills all 20 bytes. Read as ordinary blocks, the marker gives a size of 0xAB39, far beyond the
// 16 bytes left, so ZipFindAesExtra answers null for this field.
void ZipMakeOwnExtra(int encryption, int keyBits, unsigned char out[kZipOwnExtraSize])
{
    ZipWrite32(out, kZipOwnExtraMarker);
    ZipWrite32(out + 4, 0);
    ZipWrite32(out + 8, DWORD(encryption));
    ZipWrite32(out + 12, DWORD(keyBits));
    ZipWrite32(out + 16, 0);
}

bool ZipIsTextName(const char* name)
{
    if (name == nullptr) return false;
    const std::size_t n = std::strlen(name);
    for (const char* ext : {".txt", ".xml", ".html", ".htm"}) {
        const std::size_t m = std::strlen(ext);
        // A name exactly as long as the extension still counts. For "a.TXT", n is 5 and m is 4, so
        // the comparison starts at index 1.
        if (n < m) continue;
        bool same = true;
        for (std::size_t i = 0; i < m && same; ++i)
            same = std::tolower((unsigned char)name[n - m + i]) == ext[i];
        if (same) return true;
    }
    return false;
}

namespace {

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsWellFormedUtf8(const unsigned char* s, unsigned n)
{
    for (unsigned i = 0; i < n;) {
        const unsigned char c = s[i];
        unsigned length = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (length == 0 || i + length > n) return false;
        for (unsigned k = 1; k < length; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        // The second byte's range rules out what the lead byte alone cannot: overlong forms after
        // E0 and F0, surrogates after ED, values past U+10FFFF after F4. ED A0 80, which would be
        // U+D800, fails here.
        if ((c == 0xE0 && s[i + 1] < 0xA0) || (c == 0xED && s[i + 1] > 0x9F) || (c == 0xF0 && s[i + 1] < 0x90)
            || (c == 0xF4 && s[i + 1] > 0x8F))
            return false;
        i += length;
    }
    return true;
}

} // namespace

// A non-empty name is stored as its input bytes unchanged; the checks decide just the flag. C3 A9
// sets it, a lone E9 does not, since E9 announces three bytes.
void ZipEncodeName(const char* utf8, int /*codePage*/, DataBuffer& out, bool* utf8Flag)
{
    out.Empty();
    if (utf8Flag) *utf8Flag = false;
    if (utf8 == nullptr || *utf8 == '\0') return;
    const unsigned n = unsigned(std::strlen(utf8));
    bool ascii = true;
    for (unsigned i = 0; i < n && ascii; ++i) ascii = (unsigned char)utf8[i] < 0x80;
    out.Append(utf8, n);
    // A file name that is not UTF-8 (from another system's code page) goes in as its bytes,
    // without claiming to be UTF-8, so a reader can take it as the bytes it is.
    if (!ascii && utf8Flag) *utf8Flag = IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(utf8), n);
}

void ZipDecodeName(const unsigned char* bytes, unsigned n, bool utf8Flag, int codePage, torvane::StringBuffer& out)
{
    out.Clear();
    if (bytes == nullptr || n == 0) return;
    bool ascii = true;
    // A zero byte counts as not plain, so an unflagged name holding one goes through the
    // conversion.
    for (unsigned i = 0; i < n && ascii; ++i) ascii = bytes[i] < 0x80 && bytes[i] != 0;
    if (ascii || utf8Flag) {
        out.AppendBytes(bytes, int(n));
        return;
    }
    EncodingConvert convert;
    DataBuffer decoded;
    convert.Convert(codePage, kUtf8CodePage, bytes, n, decoded);
    // An empty result is taken as a failed conversion, and a second try is pointless when the page
    // was 437 already. If both give nothing, out stays empty.
    if (decoded.GetSize() == 0 && codePage != 437) convert.Convert(437, kUtf8CodePage, bytes, n, decoded);
    if (decoded.GetSize() > 0) out.AppendBytes(decoded.GetData(), int(decoded.GetSize()));
}
