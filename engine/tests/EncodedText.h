#pragma once
// A stack file's text as it is on disk in one of the encodings a stack file may have, with stray or
// lost bytes of UTF-16 where the text asks for them (for the engine's tests and the window's).

#include "platform/base/Unicode.h"

#include <string>

namespace enginetest {

enum Encoding { Utf8, Utf8Mark, Utf16LE, Utf16BE };
inline const char* const kEncodingNames[] = { "UTF-8", "UTF-8 with its mark", "UTF-16LE", "UTF-16BE" };
// In the text handed to `encoded`, one stray byte of UTF-16: 0, 0x7F or 0x20; or, before a
// character, the loss of its low byte or of its high byte.
inline constexpr char kStrayNul = '\x01';
inline constexpr char kStray = '\x02';
inline constexpr char kLowByteLost = '\x03';
inline constexpr char kHighByteLost = '\x04';
inline constexpr char kStrayBlank = '\x05';

inline std::string encoded(Encoding encoding, const std::string& text)
{
    if (encoding == Utf8 || encoding == Utf8Mark)
        return (encoding == Utf8Mark ? std::string("\xEF\xBB\xBF") : std::string()) + text;
    std::string bytes = encoding == Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
    char16_t lost = 0;
    for (char16_t unit : Utf8ToUtf16(text)) {
        if (unit == kStrayNul || unit == kStray || unit == kStrayBlank) {
            bytes += unit == kStray ? '\x7F' : unit == kStrayBlank ? ' ' : '\0';
            continue;
        }
        if (unit == kLowByteLost || unit == kHighByteLost) {
            lost = unit;
            continue;
        }
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        if (lost)
            bytes += lost == kLowByteLost ? high : low;
        else
            bytes += encoding == Utf16LE ? std::string { low, high } : std::string { high, low };
        lost = 0;
    }
    return bytes;
}

} // namespace enginetest
