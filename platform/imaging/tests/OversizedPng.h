#pragma once
// A PNG file of a header alone that says the picture is larger than the program loads (30000 x
// 30000 pixels of RGB): it is taken for a picture, and its load fails in the engine.

#include <cstdint>
#include <string>

namespace imaging_test {

inline std::string OversizedPngBytes()
{
    auto bigEndian = [](std::uint32_t value) {
        return std::string { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    };
    const std::string header = "IHDR" + bigEndian(30000) + bigEndian(30000) + std::string("\x08\x02\x00\x00\x00", 5);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : header) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(~crc);
}

} // namespace imaging_test
