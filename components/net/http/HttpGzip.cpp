/*
 * Unpacks one gzip member held in memory. It steps over the fixed ten-byte header and the optional
 * fields its flags announce, then inflates what lies before the eight-byte trailer in 64 KB
 * chunks. Every refusal goes through one lambda that empties the output and logs the reason, so a
 * failed call leaves no partial data.
 */
#include "components/net/http/HttpGzip.h"

#include "components/foundation/LogBase.h"

#include <zlib.h>

namespace {

// The top byte is cast before its shift because 0x80 or more, shifted by 24 as an int, would reach
// the sign bit.
std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

} // namespace

bool HttpGunzip(const std::string& packed, std::uint64_t maxOutput, std::string& out, LogBase& log)
{
    out.clear();
    auto fail = [&](const char* text) {
        out.clear();
        log.LogError(text);
        return false;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(packed.data());
    const size_t size = packed.size();
    if (size < 10)
        return fail("Gzip data too small");
    if (p[0] != 0x1F || p[1] != 0x8B)
        return fail("Invalid GZip ID");
    if (p[2] != 8)
        return fail("Invalid GZip compression method");
    const unsigned flags = p[3];
    size_t pos = 10;
    // Each optional field must end before the last byte of the data.
    if (flags & 4) {
        if (size < 13)
            return fail("Buffer would have been overrun");
        // Two length bytes follow the fixed header, low byte first: 5 and 0 give position 17.
        pos = 12 + size_t(p[10] | (p[11] << 8));
        if (pos >= size)
            return fail("Buffer would have been overrun");
    }
    for (unsigned flag : { 8u, 16u }) {
        if (!(flags & flag))
            continue;
        while (pos < size && p[pos])
            ++pos;
        // Also catches a missing terminator, since the scan then stops with pos equal to size.
        if (pos + 1 >= size)
            return fail("Buffer would have been overrun");
        ++pos;
    }
    if (flags & 2) {
        if (pos + 2 >= size)
            return fail("Buffer would have been overrun");
        pos += 2;
    }
    // The checks above keep pos at or below size, so this unsigned subtraction cannot wrap.
    if (size - pos < 8)
        return fail("Not enough data for trailing CRC32 or ISIZE");
    const size_t streamSize = size - pos - 8;
    if (streamSize == 0)
        return true;
    const std::uint32_t crc = Le32(p + size - 8), isize = Le32(p + size - 4);
    log.LogDataInt64("CompressedSize", std::int64_t(streamSize));
    log.LogDataInt64("UncompressedSize", std::int64_t(isize));

    // Raw DEFLATE between the header and the trailer. The output grows as data inflates, never
    // sized from ISIZE (D43); CRC-32 and ISIZE are then checked (D260).
    z_stream zs {};
    // Negative window bits tell zlib to expect raw DEFLATE, without a zlib header or checksum.
    if (inflateInit2(&zs, -15) != Z_OK)
        return fail("Failed to initialise gzip decompression");
    zs.next_in = const_cast<Bytef*>(p + pos);
    zs.avail_in = uInt(streamSize);
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        size_t got = sizeof buf - zs.avail_out;
        // Tested before appending, so out never grows past maxOutput.
        if (out.size() + got > maxOutput) {
            inflateEnd(&zs);
            return fail("Unpacked gzip body is too large");
        }
        out.append(buf, got);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return fail(rc == Z_DATA_ERROR ? "Corrupt gzip body (bad data)" : "Truncated gzip body");
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data());
    if (crc32(0L, bytes, uInt(out.size())) != crc || std::uint32_t(out.size()) != isize)
        return fail("Corrupt gzip body (CRC or length)");
    return true;
}
