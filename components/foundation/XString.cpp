/*
 * Keeps one text in up to three forms, each with a validity flag, and converts between them on
 * demand. A getter returns a valid form directly or builds it from another and caches it. An edit
 * first brings the form it works on up to date, changes it and then marks the others invalid. A
 * separate status records whether the ANSI form lost characters, so that a lossy copy is not taken
 * as the source while an exact form exists.
 */
#include "components/foundation/XString.h"

#include "components/foundation/Charset.h"
#include "components/foundation/EncodingConvert.h"
#include "platform/base/CodePage.h"
#include "platform/base/TextCase.h"

#include <cstring>

namespace {

constexpr int kUtf16LE = 1200;
constexpr int kUtf8 = 65001;

// A valid UTF-16 form ends with these two bytes, and its size counts them: "ab" takes 6 bytes.
// Code that needs the text alone subtracts 2.
const unsigned char kWideTerminator[2] = { 0, 0 };

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

} // namespace

// The UTF-16 flag starts as true, so the buffer needs its terminator before anyone reads it.
XString::XString() { ClearConst(); }

// Const because getters use it to recover when no form is valid. Empty text is the same in all
// three forms, so all become valid at once.
void XString::ClearConst() const
{
    m_utf16.Empty();
    m_utf16.Append(kWideTerminator, 2);
    m_ansi.Clear();
    m_ansi.ShrinkToFit();
    m_utf8.Clear();
    m_utf8.ShrinkToFit();
    m_utf16Valid = m_ansiValid = m_utf8Valid = true;
    m_ansiStatus = AnsiUnknown;
}

void XString::Clear() { ClearConst(); }

// Changes flags only. An invalid buffer may still hold old text, so it must be rebuilt before it
// is read or edited.
void XString::OnlyValid(bool utf16, bool ansi, bool utf8) const
{
    m_utf16Valid = utf16;
    m_ansiValid = ansi;
    m_utf8Valid = utf8;
}

void XString::SetFromAnsi(const char* text)
{
    if (!text || !*text) {
        Clear();
        return;
    }
    m_ansi.SetText(text);
    m_utf8.Clear();
    m_utf16.Empty();
    OnlyValid(false, true, false);
    // The text came in as ANSI, so its ANSI form has nothing to lose.
    m_ansiStatus = AnsiLossless;
}

void XString::SetFromUtf8(const char* text)
{
    if (!text || !*text) {
        Clear();
        return;
    }
    m_utf8.SetText(text);
    m_ansi.Clear();
    m_utf16.Empty();
    OnlyValid(false, false, true);
    m_ansiStatus = AnsiUnknown;
}

// The bytes must not lie in this string's own UTF-8 form, which is emptied before they are copied.
// A zero first byte counts as empty text.
void XString::SetFromUtf8N(const char* bytes, int n)
{
    if (!bytes || n <= 0 || !*bytes) {
        Clear();
        return;
    }
    m_utf8.Clear();
    m_utf8.AppendBytes(bytes, n);
    m_ansi.Clear();
    m_utf16.Empty();
    OnlyValid(false, false, true);
    m_ansiStatus = AnsiUnknown;
}

void XString::SetFromUtf16(const WCHAR* text)
{
    if (!text || !*text) {
        Clear();
        return;
    }
    m_utf16.Empty();
    m_utf16.AppendWideString(text);
    m_ansi.Clear();
    m_utf8.Clear();
    OnlyValid(true, false, false);
    m_ansiStatus = AnsiUnknown;
}

void XString::SetFromUtf8OrAnsi(const char* text, bool isUtf8)
{
    if (isUtf8)
        SetFromUtf8(text);
    else
        SetFromAnsi(text);
}

// Cached forms are copied with their flags, so the copy need not convert again.
void XString::CopyFrom(const XString& other)
{
    // Emptying m_utf16 below would otherwise destroy the source.
    if (&other == this)
        return;
    m_utf16.Empty();
    m_utf16.AppendBuffer(other.m_utf16);
    m_ansi.SetBuffer(other.m_ansi);
    m_utf8.SetBuffer(other.m_utf8);
    m_utf16Valid = other.m_utf16Valid;
    m_ansiValid = other.m_ansiValid;
    m_utf8Valid = other.m_utf8Valid;
    m_ansiStatus = other.m_ansiStatus;
}

const WCHAR* XString::GetUtf16() const
{
    if (NoFormValid())
        ClearConst();
    if (!m_utf16Valid) {
        m_utf16.Empty();
        EncodingConvert converter;
        // UTF-8 goes before ANSI, because an ANSI form beside it may be a lossy copy made from it.
        if (m_utf8Valid)
            converter.Convert(kUtf8, kUtf16LE, Bytes(m_utf8.GetText()), unsigned(m_utf8.GetLength()), m_utf16);
        else
            converter.Convert(int(GetACP()), kUtf16LE, Bytes(m_ansi.GetText()), unsigned(m_ansi.GetLength()), m_utf16);
        m_utf16.Append(kWideTerminator, 2);
        m_utf16Valid = true;
    }
    return reinterpret_cast<const WCHAR*>(m_utf16.GetData());
}

const char* XString::GetAnsi() const
{
    if (NoFormValid())
        ClearConst();
    if (m_ansiValid)
        return m_ansi.GetText();
    EncodingConvert converter;
    bool ok = true;
    // Either source is exact; UTF-8 is taken when both are valid.
    if (m_utf8Valid) {
        DataBuffer converted;
        ok = converter.ConvertToAnsi(kUtf8, Bytes(m_utf8.GetText()), unsigned(m_utf8.GetLength()), converted);
        converted.AppendByte(0);
        m_ansi.TakeOverData(converted);
    } else {
        DataBuffer converted;
        // More than the terminator must be there, which also keeps the unsigned subtraction from
        // wrapping.
        if (m_utf16.GetSize() > 2)
            ok = converter.ConvertToAnsi(kUtf16LE, m_utf16.GetData(), m_utf16.GetSize() - 2, converted);
        m_ansi.Clear();
        m_ansi.AppendData(converted);
        m_ansi.ShrinkToFit();
    }
    // The outcome is kept with the form: GetUtf8, AppendAnsi and Compact later decide by it
    // whether this form may stand for the text.
    m_ansiStatus = ok ? AnsiLossless : AnsiLossy;
    m_ansiValid = true;
    return m_ansi.GetText();
}

const char* XString::GetUtf8() const
{
    if (NoFormValid())
        ClearConst();
    if (m_utf8Valid)
        return m_utf8.GetText();
    EncodingConvert converter;
    // A lossy ANSI form sits beside the exact UTF-16 form it came from; UTF-8 is made from that (D258).
    if (m_ansiValid && !(m_ansiStatus == AnsiLossy && m_utf16Valid)) {
        DataBuffer converted;
        unsigned length = unsigned(m_ansi.GetLength());
        // Room for mostly ASCII text that grows a little: 1,600 bytes reserve 1,704.
        converted.EnsureCapacity(length + length / 16 + 4);
        converter.ConvertFromAnsi(kUtf8, Bytes(m_ansi.GetText()), length, converted);
        converted.AppendByte(0);
        m_utf8.TakeOverData(converted);
    } else {
        DataBuffer converted;
        // The smallest non-empty form is 4 bytes, one unit and the terminator.
        if (m_utf16.GetSize() > 3)
            converter.Convert(kUtf16LE, kUtf8, m_utf16.GetData(), m_utf16.GetSize() - 2, converted);
        m_utf8.Clear();
        m_utf8.AppendData(converted);
        m_utf8.ShrinkToFit();
    }
    m_utf8Valid = true;
    return m_utf8.GetText();
}

int XString::GetAnsiSize() const
{
    GetAnsi();
    return m_ansi.GetLength();
}

int XString::GetUtf8Size() const
{
    GetUtf8();
    return m_utf8.GetLength();
}

// With a valid ANSI form this is its length in bytes; otherwise it is the number of UTF-16 units,
// where a surrogate pair counts as two.
int XString::GetNumChars() const
{
    if (m_ansiValid)
        return m_ansi.GetLength();
    GetUtf16();
    return m_utf16.GetSize() >= 2 ? int((m_utf16.GetSize() - 2) / 2) : 0;
}

// Handing out the buffer leaves the flags alone, so the other forms would go on serving the old
// text after a direct change.
torvane::StringBuffer& XString::GetUtf8Buffer()
{
    GetUtf8();
    return m_utf8;
}

// Answers from the recorded status when there is one. Otherwise it tries the conversion, keeps the
// result if nothing was lost, and records the outcome for the next call.
bool XString::IsAnsiLossless() const
{
    if (m_ansiStatus == AnsiLossless)
        return true;
    if (m_ansiStatus == AnsiLossy)
        return false;
    // ANSI is then the only form there is, with no exact form to differ from.
    if (!m_utf16Valid && !m_utf8Valid)
        return true;
    DataBuffer converted;
    EncodingConvert converter;
    bool ok;
    if (m_utf16Valid) {
        unsigned size = m_utf16.GetSize() >= 2 ? m_utf16.GetSize() - 2 : 0;
        ok = converter.ConvertToAnsi(kUtf16LE, m_utf16.GetData(), size, converted);
    } else {
        ok = converter.ConvertToAnsi(kUtf8, Bytes(m_utf8.GetText()), unsigned(m_utf8.GetLength()), converted);
    }
    m_ansi.Clear();
    if (ok) {
        m_ansi.AppendData(converted);
        m_ansiValid = true;
        m_ansiStatus = AnsiLossless;
        return true;
    }
    // The partial result is discarded; GetAnsi makes a lossy form again if one is asked for.
    m_ansiValid = false;
    m_ansiStatus = AnsiLossy;
    return false;
}

char XString::LastAnsiChar() const
{
    bool madeNow = !m_ansiValid;
    GetAnsi();
    char last = m_ansi.LastChar();
    // A lossy form made just for this look is dropped again, as GetNumChars would otherwise
    // measure it. The status stays, so the loss need not be found out again.
    if (madeNow && m_ansiStatus == AnsiLossy) {
        m_ansi.Clear();
        m_ansiValid = false;
    }
    return last;
}

// Starts from UTF-16 or UTF-8, never directly from ANSI; text held only as ANSI goes through UTF-8
// first.
bool XString::ConvertToCharset(const Charset& charset, DataBuffer& out) const
{
    EncodingConvert converter;
    if (m_utf16Valid) {
        out.Empty();
        if (m_utf16.GetSize() <= 2)
            return true;
        return converter.Convert(kUtf16LE, charset.GetCodePage(), m_utf16.GetData(), m_utf16.GetSize() - 2, out);
    }
    GetUtf8();
    return converter.Convert(kUtf8, charset.GetCodePage(), Bytes(m_utf8.GetText()), unsigned(m_utf8.GetLength()), out);
}

void XString::AppendAnsi(const char* text)
{
    if (!text || !*text)
        return;
    // An ANSI form that already lost characters must not become the working form, or the lost
    // characters would be gone from every form; the text joins the exact UTF-8 form instead (D258).
    if (!IsAnsiLossless()) {
        DataBuffer converted;
        EncodingConvert converter;
        converter.ConvertFromAnsi(kUtf8, Bytes(text), unsigned(std::strlen(text)), converted);
        AppendUtf8Bytes(converted.GetData(), converted.GetSize());
        return;
    }
    // The form may be invalid even when known to be lossless, so it is brought up to date before
    // the text is added.
    GetAnsi();
    m_ansi.Append(text);
    OnlyValid(false, true, false);
    m_ansiStatus = AnsiLossless;
}

// GetUtf8 has to run first: it rebuilds the form from whichever other is valid, and OnlyValid then
// gives those others up.
void XString::AppendUtf8Bytes(const unsigned char* bytes, unsigned n)
{
    GetUtf8();
    m_utf8.AppendBytes(bytes, int(n));
    OnlyValid(false, false, true);
    m_ansiStatus = AnsiUnknown;
}

void XString::AppendUtf8(const char* text)
{
    if (!text)
        return;
    AppendUtf8Bytes(Bytes(text), unsigned(std::strlen(text)));
}

void XString::AppendUtf16(const WCHAR* text)
{
    if (!text)
        return;
    GetUtf16();
    // The old terminator must go, or it would end the text before the new part. AppendWideString
    // is relied on to write a new one: "ab" shrinks from 6 to 4 bytes and is 8 after adding "c".
    if (m_utf16.GetSize() > 1)
        m_utf16.ShortenBy(2);
    m_utf16.AppendWideString(text);
    OnlyValid(true, false, false);
    m_ansiStatus = AnsiUnknown;
}

void XString::AppendXString(const XString& other)
{
    // Appending changes the very buffer that would be read, so a copy serves as the source.
    if (&other == this) {
        XString copy;
        copy.CopyFrom(other);
        AppendXString(copy);
        return;
    }
    // Exact forms come first, and ANSI is used only when it is the sole valid one. The other
    // string is read as it stands, without converting anything in it.
    if (other.m_utf8Valid) {
        AppendUtf8Bytes(Bytes(other.m_utf8.GetText()), unsigned(other.m_utf8.GetLength()));
    } else if (other.m_utf16Valid) {
        AppendUtf16(reinterpret_cast<const WCHAR*>(other.m_utf16.GetData()));
    } else if (other.m_ansiValid) {
        AppendAnsi(other.m_ansi.GetText());
    }
}

// A null charset name means UTF-8. The text ends at its first zero byte. If the conversion fails,
// what it produced is still appended and the result is false.
bool XString::AppendFromCharset(const char* text, const char* charsetName)
{
    if (!text)
        return false;
    torvane::StringBuffer name(charsetName ? charsetName : "utf-8");
    name.Trim();
    if (_stricmp(name.GetText(), "utf-8") == 0) {
        AppendUtf8(text);
        return true;
    }
    if (_stricmp(name.GetText(), "ansi") == 0) {
        AppendAnsi(text);
        return true;
    }
    DataBuffer converted;
    EncodingConvert converter;
    bool ok = converter.ConvertFromNamedCharset(name.GetText(), kUtf8, Bytes(text), unsigned(std::strlen(text)), converted);
    AppendUtf8Bytes(converted.GetData(), converted.GetSize());
    return ok;
}

void XString::Trim()
{
    GetUtf8();
    m_utf8.Trim();
    OnlyValid(false, false, true);
    m_ansiStatus = AnsiUnknown;
}

int XString::ReplaceAll(const char* find, const char* replacement)
{
    GetUtf8();
    int count = m_utf8.ReplaceAll(find, replacement);
    // Without a match the text is unchanged, so the cached forms stay usable.
    if (count > 0) {
        OnlyValid(false, false, true);
        m_ansiStatus = AnsiUnknown;
    }
    return count;
}

bool XString::ReplaceFirst(const char* find, const char* replacement)
{
    GetUtf8();
    bool replaced = m_utf8.ReplaceFirst(find, replacement);
    if (replaced) {
        OnlyValid(false, false, true);
        m_ansiStatus = AnsiUnknown;
    }
    return replaced;
}

// Both characters are read in the process code page and replaced as UTF-16 units: ',' to ';'
// becomes 0x002C to 0x003B.
void XString::ReplaceChar(char fromAnsi, char toAnsi)
{
    auto unitOf = [](char c) -> WORD {
        DataBuffer unit;
        EncodingConvert converter;
        converter.ConvertFromAnsi(kUtf16LE, Bytes(&c), 1, unit);
        return unit.GetSize() >= 2 ? WORD(unit.GetData()[0] | (unit.GetData()[1] << 8)) : 0;
    };
    WORD from = unitOf(fromAnsi);
    WORD to = unitOf(toAnsi);
    GetUtf16();
    // 0 means that a character has no unit. It must not reach the replacement, where it would
    // match the terminator or cut the text short.
    if (from == 0 || to == 0)
        return;
    m_utf16.ReplaceUnit16(from, to);
    OnlyValid(true, false, false);
    m_ansiStatus = AnsiUnknown;
}

// Counts UTF-16 units, not bytes or UTF-8 characters. Removing all of them or more acts as Clear.
void XString::ShortenBy(int n)
{
    if (n <= 0)
        return;
    GetUtf16();
    int units = m_utf16.GetSize() >= 2 ? int((m_utf16.GetSize() - 2) / 2) : 0;
    if (n >= units) {
        Clear();
        return;
    }
    // The terminator is cut off with the units and then put back: "abcd" less 1 goes from 10 bytes
    // to 6 and ends at 8.
    m_utf16.ShortenBy(unsigned(n) * 2 + 2);
    m_utf16.Append(kWideTerminator, 2);
    OnlyValid(true, false, false);
    m_ansiStatus = AnsiUnknown;
}

// Keeps a single form and frees the other two, so pointers obtained to those end here. UTF-8 is
// preferred, then ANSI, then UTF-16. The text does not change, so the ANSI status stays.
void XString::Compact()
{
    if (NoFormValid())
        ClearConst();
    if (m_utf8Valid) {
        m_utf8.ShrinkToFit();
        m_ansi.Clear();
        m_ansi.ShrinkToFit();
        m_utf16.Release();
        OnlyValid(false, false, true);
        return;
    }
    // An ANSI form that lost characters is no copy of the text: the UTF-16 form stays instead (D258).
    if (m_ansiValid && m_ansiStatus != AnsiLossy) {
        m_ansi.ShrinkToFit();
        m_utf8.Clear();
        m_utf8.ShrinkToFit();
        m_utf16.Release();
        OnlyValid(false, true, false);
        return;
    }
    // Only UTF-16 is exact here. It is copied into a buffer of nearly its own size, which replaces
    // the old one.
    DataBuffer kept;
    kept.EnsureCapacity(m_utf16.GetSize() + 4);
    kept.Append(m_utf16.GetData(), m_utf16.GetSize());
    m_utf16.TakeOver(kept);
    m_ansi.Clear();
    m_ansi.ShrinkToFit();
    m_utf8.Clear();
    m_utf8.ShrinkToFit();
    OnlyValid(true, false, false);
}

bool XString::ContainsUtf8(const char* text) const
{
    // Called for its effect: until then m_utf8 may be out of date. The two queries below do the
    // same.
    GetUtf8();
    return m_utf8.Contains(text);
}

bool XString::BeginsWithUtf8(const char* text) const
{
    GetUtf8();
    return m_utf8.BeginsWith(text);
}

// The pattern is matched against the UTF-8 form, so characters beyond ASCII in it must be UTF-8
// too.
bool XString::MatchesWildcard(const char* pattern, bool caseSensitive) const
{
    GetUtf8();
    return m_utf8.MatchesWildcard(pattern, caseSensitive);
}
