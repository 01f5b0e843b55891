#pragma once
// Exact conversion between UTF-8 and UTF-16 (characters beyond U+FFFF as surrogate pairs), used at
// every boundary where the application's UTF-16 text meets 8-bit text (files, the kernel, logs).
// Invalid input never fails and never crashes: each malformed UTF-8 sequence and each unpaired
// surrogate becomes U+FFFD (but see SystemNameToUtf16 for the bytes of names). Three-byte encodings of surrogates (CESU-8) are accepted on input and
// combined when they form a pair.

#include "platform/base/Types.h"

#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view utf8);
// An unpaired U+DC80..U+DCFF stands for the byte 0x80..0xFF it escapes (SystemNameToUtf16) and
// becomes that byte again; every other unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Names the system hands out (file names, folders, arguments) are bytes, mostly UTF-8. Each byte
// that is not part of a valid UTF-8 sequence becomes an unpaired U+DC80..U+DCFF (the byte plus
// 0xDC00), so that Utf16ToUtf8 gives back exactly the bytes the system gave and such a name can
// be opened again (D181). Strict: surrogates encoded in UTF-8 are bytes to escape too.
std::u16string SystemNameToUtf16(std::string_view bytes);
// Whether `unit` is such an escaped byte.
constexpr bool IsEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }
// The name for eyes: each escaped byte written as "\xNN".
std::u16string ReadableSystemName(std::u16string_view name);
// One element per character: a surrogate pair becomes one code point.
std::u32string Utf16ToCodePoints(std::u16string_view utf16);

// Appending forms, for callers that build one buffer from pieces.
void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);
void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out);

// Encodes one code point (U+FFFD for values past U+10FFFF or surrogates).
void AppendCodePointAsUtf8(char32_t codePoint, std::string& out);
void AppendCodePointAsUtf16(char32_t codePoint, std::u16string& out);

constexpr bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr char32_t CombineSurrogates(char16_t high, char16_t low)
{
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}
constexpr char32_t ReplacementCharacter = 0xFFFD;
