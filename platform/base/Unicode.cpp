/*
 * Converts text between UTF-8 and UTF-16 and carries undecodable bytes of system names through
 * UTF-16 unchanged. decodeOne reads one sequence and moves the position on; its callers decide
 * what a surrogate or a failure means. AppendUtf8AsUtf16 joins surrogate pairs and replaces the
 * rest, while SystemNameToUtf16 escapes the bytes one by one. AppendUtf16AsUtf8 turns those
 * escapes back into bytes.
 */
#include "platform/base/Unicode.h"

namespace {
constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at `pos`; advances `pos` past it (by one byte for a malformed lead, or
// past the valid prefix of a truncated sequence) and returns the code point or U+FFFD. Surrogate
// code points encoded in three bytes are returned as they stand; the caller pairs them.
char32_t decodeOne(std::string_view text, size_t& pos)
{
    // The caller must make sure that `pos` is inside the text.
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length;
    char32_t value;
    char32_t minimum;
    // C0 and C1 could only begin overlong forms, and F5 and up only values past U+10FFFF, so they
    // end in the last branch together with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return ReplacementCharacter;
    }
    size_t next = pos + 1;
    for (int i = 1; i < length; ++i, ++next) {
        // The byte that breaks the sequence is not consumed: E2 82 41 gives one U+FFFD and then
        // "A".
        if (next >= text.size() || !isContinuation(static_cast<unsigned char>(text[next]))) {
            pos = next;
            return ReplacementCharacter;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        value = (value << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
    }
    pos = next;
    // A value below the minimum was written with too many bytes: E0 80 AF would give 0x2F. Lead F4
    // can still reach past U+10FFFF.
    if (value < minimum || value > 0x10FFFF)
        return ReplacementCharacter;
    return value;
}
}

void AppendCodePointAsUtf8(char32_t cp, std::string& out)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = ReplacementCharacter;
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void AppendCodePointAsUtf16(char32_t cp, std::u16string& out)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = ReplacementCharacter;
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
        return;
    }
    // The 20 bits left are split in two halves: U+1F600 leaves 0xF600, which gives D83D and DE00.
    cp -= 0x10000;
    out.push_back(char16_t(0xD800 + (cp >> 10)));
    out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
}

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out)
{
    // Enough for the whole input, since no sequence gives more UTF-16 units than it has bytes.
    out.reserve(out.size() + utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = decodeOne(utf8, pos);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // CESU-8 style high surrogate: keep it only when a low surrogate follows.
            size_t after = pos;
            if (after < utf8.size()) {
                // Looks ahead on a copy of the position, so that whatever follows a lone high
                // surrogate is decoded again on its own.
                char32_t low = decodeOne(utf8, after);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Appended directly, because AppendCodePointAsUtf16 would replace each half.
                    // ED A0 BD ED B8 80 becomes D83D DE00.
                    out.push_back(char16_t(cp));
                    out.push_back(char16_t(low));
                    pos = after;
                    continue;
                }
            }
            out.push_back(char16_t(ReplacementCharacter));
            continue;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            out.push_back(char16_t(ReplacementCharacter));
            continue;
        }
        AppendCodePointAsUtf16(cp, out);
    }
}

void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out)
{
    out.reserve(out.size() + utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t unit = utf16[i];
        // Pairs are tested before escaped bytes, because a pair's low half can lie in the same
        // range: U+1F480 is D83D DC80.
        if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            AppendCodePointAsUtf8(CombineSurrogates(unit, utf16[i + 1]), out);
            ++i;
            continue;
        }
        if (IsEscapedByte(unit)) {
            out.push_back(char(unit - 0xDC00));
            continue;
        }
        AppendCodePointAsUtf8(unit, out); // an unpaired surrogate becomes U+FFFD there
    }
}

std::u16string SystemNameToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        const char32_t cp = decodeOne(bytes, pos);
        // Valid only when it decoded to a character other than a surrogate, and, for U+FFFD,
        // when the bytes really were its encoding.
        const bool valid = (cp < 0xD800 || cp > 0xDFFF)
            && (cp != ReplacementCharacter || bytes.substr(start, pos - start) == "\xEF\xBF\xBD");
        if (valid) {
            AppendCodePointAsUtf16(cp, out);
            continue;
        }
        // Every byte of what did not decode is kept on its own; decoding starts again after the first.
        pos = start + 1;
        // Bytes below 0x80 always decode, so a byte that gets here is 0x80 or more and its escape
        // lies in U+DC80..U+DCFF. C3 41 becomes DCC3 and then "A", as only the first byte is
        // consumed.
        out.push_back(char16_t(0xDC00 + static_cast<unsigned char>(bytes[start])));
    }
    return out;
}

std::u16string ReadableSystemName(std::u16string_view name)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // The loop goes unit by unit, so a low half must look back for its high half, or it would
        // be written as an escaped byte.
        const bool paired = (IsHighSurrogate(unit) && i + 1 < name.size() && IsLowSurrogate(name[i + 1]))
            || (IsLowSurrogate(unit) && i > 0 && IsHighSurrogate(name[i - 1]));
        if (!IsEscapedByte(unit) || paired) {
            out.push_back(unit);
            continue;
        }
        // U+DCE9 stands for byte E9 and is written as \xE9.
        const unsigned byte = unit - 0xDC00;
        out += u"\\x";
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    AppendUtf8AsUtf16(utf8, out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    AppendUtf16AsUtf8(utf16, out);
    return out;
}

std::u32string Utf16ToCodePoints(std::u16string_view utf16)
{
    std::u32string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t unit = utf16[i];
        if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            out.push_back(CombineSurrogates(unit, utf16[i + 1]));
            ++i;
            continue;
        }
        // Escaped bytes are not restored here: they are unpaired low surrogates and become U+FFFD
        // like the others.
        out.push_back(IsHighSurrogate(unit) || IsLowSurrogate(unit) ? ReplacementCharacter : char32_t(unit));
    }
    return out;
}
