/*
 * Keeps settings as text entries of a profile file, one section for each exchange, with a child's
 * section named by its parent's path, a backslash and its own name. A value passes through ToText
 * on its way to the file and through FromText on its way back, and the two must agree on every
 * format. The file is chosen by AssignFile or, failing that, created as a temporary one by the
 * first OpenStore; child sections copy its name. Clearing a section before saving removes entries
 * of an earlier save, and a flag records when there are none to remove.
 */
#include "toolkit/controls/persist/PropExchangeIniFile.h"

#include "platform/base/Com.h"
#include "platform/base/File.h"
#include "platform/base/Path.h"
#include "platform/base/Profile.h"
#include "platform/base/Unicode.h"
#include "platform/base/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

IMPLEMENT_DYNAMIC(CJQWPropExchangeIniFile, CJQWPropExchange)

namespace {

// Null counts as empty text.
std::string Utf8(const WCHAR* text) { return Utf16ToUtf8(text ? text : u""); }
CString Wide(const std::string& text) { return CString(Utf8ToUtf16(text).c_str()); }

// Goes through the text once and does not look at inserted text again, so replacing a backslash by
// two ends normally. The searched text must not be empty, or the position would stop advancing.
std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to)
{
    std::u16string result;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::u16string::npos; start = at + from.size())
        result.append(text, start, at - start).append(to);
    result.append(text, start, std::u16string::npos);
    return result;
}

// The value as entry text; false when the kind has none.
bool ToText(WORD type, const void* value, std::string& text)
{
    char buffer[96];
    switch (type) {
    case jqwExchangeShort:
    case jqwExchangeLong:
    case jqwExchangeBool:
    case jqwExchangeByte: {
        // The value's bytes go into the low end of a zeroed 32-bit number, without sign extension.
        // A short of -1 is therefore written as 65535, which FromText accepts and turns back into
        // -1, while a 32-bit -1 is written as -1.
        DWORD stored = 0;
        std::memcpy(&stored, value, std::size_t(GetExchangeValueSize(type)));
        std::snprintf(buffer, sizeof buffer, "%i", int(stored));
        break;
    }
    case jqwExchangeFloat: std::snprintf(buffer, sizeof buffer, "%g", double(*static_cast<const float*>(value))); break;
    case jqwExchangeDouble: std::snprintf(buffer, sizeof buffer, "%g", *static_cast<const double*>(value)); break;
    case jqwExchangeDate:
        text = Utf8(FormatExchangeDate(*static_cast<const COleDateTime*>(value)).GetString());
        return true;
    case jqwExchangeString:
        text = Utf8(TranslateEscapes(*static_cast<const CString*>(value), TRUE).GetString());
        return true;
    case jqwExchangeVariant: {
        // A variant is kept as its value's text; only number and text variants have one.
        const VARIANT& variant = *static_cast<const VARIANT*>(value);
        if (variant.vt == VT_I2)
            std::snprintf(buffer, sizeof buffer, "%i", int(variant.iVal));
        else if (variant.vt == VT_I4)
            std::snprintf(buffer, sizeof buffer, "%i", int(variant.lVal));
        else if (variant.vt == VT_DATE) {
            text = Utf8(FormatExchangeDate(COleDateTime(variant.date)).GetString());
            return true;
        } else if (variant.vt == VT_BSTR) {
            text = variant.bstrVal ? Utf8(variant.bstrVal) : std::string();
            return true;
        } else
            return false;
        break;
    }
    case jqwExchangeRect: {
        const RECT& r = *static_cast<const RECT*>(value);
        // Four numbers of at most 11 characters and three separators of two take 50 characters,
        // well inside the buffer.
        std::snprintf(buffer, sizeof buffer, "%i, %i, %i, %i", int(r.left), int(r.top), int(r.right), int(r.bottom));
        break;
    }
    case jqwExchangeSize: {
        const SIZE& s = *static_cast<const SIZE*>(value);
        std::snprintf(buffer, sizeof buffer, "%i, %i", int(s.cx), int(s.cy));
        break;
    }
    default: return false;
    }
    text = buffer;
    return true;
}

// Up to `count` integers, one separator character between each two (blanks may come before a
// number); how many were read, or -1 when one is outside [low, high].
int ReadNumbers(const char* text, const char* separators, int base, long long low, long long high,
    long long* numbers, int count)
{
    int read = 0;
    for (const char* at = text; read < count;) {
        if (read > 0) {
            // The separator before number n is at index n - 1, so the string needs at least count
            // - 1 characters. In "10, 20" the comma is stepped over here and the blank is skipped
            // by strtoll; a blank ahead of the comma would end the reading.
            if (*at != separators[read - 1])
                break;
            ++at;
        }
        char* end = nullptr;
        errno = 0;
        // Base 0 lets strtoll accept hexadecimal with 0x and treat a leading 0 as octal, so 010
        // reads as 8; callers that want plain decimals pass 10.
        const long long number = std::strtoll(at, &end, base);
        if (end == at)
            break;
        if (errno == ERANGE || number < low || number > high)
            return -1;
        numbers[read++] = number;
        at = end;
    }
    // Text after the last number is not looked at, so callers judge by the count: "12abc" gives
    // one number, 12.
    return read;
}

// Entry text into the value; false when it does not read as the kind.
bool FromText(WORD type, const std::u16string& wide, void* value)
{
    const std::string text = Utf16ToUtf8(wide);
    switch (type) {
    case jqwExchangeShort:
    case jqwExchangeLong:
    case jqwExchangeBool:
    case jqwExchangeByte: {
        // Written as the signed value, or by hand as the unsigned one; anything wider is no value
        // of the kind. Text without a number reads as 0, as it always has.
        const int bits = 8 * GetExchangeValueSize(type);
        long long number = 0;
        // The range joins the signed and unsigned ones of the width: -128 to 255 for a byte,
        // -32768 to 65535 for a short.
        if (ReadNumbers(text.c_str(), "", 10, -(1LL << (bits - 1)), (1LL << bits) - 1, &number, 1) < 0)
            return false;
        // The conversion wraps modulo 2 to the 32nd, and copying the low bytes then gives the same
        // bit pattern for both spellings: -1 and 65535 end up as the same short.
        const DWORD stored = DWORD(number);
        std::memcpy(value, &stored, std::size_t(GetExchangeValueSize(type)));
        return true;
    }
    case jqwExchangeFloat:
    case jqwExchangeDouble: {
        // A number too large for the kind is refused; infinity and NaN written as such stay.
        errno = 0;
        const double number = std::strtod(text.c_str(), nullptr);
        // ERANGE is also reported for numbers too close to zero, which are kept; the test for
        // infinity singles out overflow.
        if (errno == ERANGE && std::isinf(number))
            return false;
        if (type == jqwExchangeDouble) {
            *static_cast<double*>(value) = number;
            return true;
        }
        // A number such as 1e39 fits a double but not a float, and converting it would be
        // undefined, so it is turned away first.
        if (std::isfinite(number) && std::fabs(number) > double(FLT_MAX))
            return false;
        *static_cast<float*>(value) = float(number);
        return true;
    }
    case jqwExchangeDate: return ParseExchangeDate(wide.c_str(), *static_cast<COleDateTime*>(value));
    case jqwExchangeString:
        *static_cast<CString*>(value) = TranslateEscapes(CString(wide.c_str()), FALSE);
        return true;
    case jqwExchangeVariant: {
        // Read back as a text variant, or a date variant when the text is a date.
        VARIANT& variant = *static_cast<VARIANT*>(value);
        // The text is freed while its pointer is still there, as the next line resets the whole
        // variant.
        if (variant.vt == VT_BSTR)
            SysFreeString(variant.bstrVal);
        variant = VARIANT();
        COleDateTime date;
        if (ParseExchangeDate(wide.c_str(), date)) {
            variant.vt = VT_DATE;
            variant.date = DATE(date);
            return true;
        }
        variant.vt = VT_BSTR;
        variant.bstrVal = SysAllocString(wide.c_str());
        return true;
    }
    case jqwExchangeRect: {
        long long n[4] {};
        // All four numbers must be present before the rectangle is touched, so a partial entry
        // leaves the caller's value as it was.
        if (ReadNumbers(text.c_str(), ",,,", 0, INT32_MIN, INT32_MAX, n, 4) != 4)
            return false;
        *static_cast<RECT*>(value) = RECT { LONG(n[0]), LONG(n[1]), LONG(n[2]), LONG(n[3]) };
        return true;
    }
    case jqwExchangeSize: {
        long long n[2] {};
        if (ReadNumbers(text.c_str(), ",", 0, INT32_MIN, INT32_MAX, n, 2) != 2)
            return false;
        *static_cast<SIZE*>(value) = SIZE { LONG(n[0]), LONG(n[1]) };
        return true;
    }
    default: return false;
    }
}

// Each item a count announces (a child section or an entry) needs a line of the file: a count
// beyond them, or one read as negative, is cut to the lines there are.
void CapCount(LONG& count, const CString& fileName)
{
    // A file that cannot be read now gives no items, as its values then read as their defaults;
    // lines counted up to a failed read would cut the count without a word.
    std::string text;
    if (!ReadEntireFile(Utf16ToUtf8(fileName.GetString()), text)) {
        count = 0;
        return;
    }
    // The last line may lack a newline, hence the extra one: a file with 12 newlines allows a
    // count of 13.
    const DWORD lines = 1 + DWORD(std::count(text.begin(), text.end(), '\n'));
    // Seen as unsigned, a negative count becomes huge, -1 being 4294967295, so this one comparison
    // catches it too.
    if (DWORD(count) > lines)
        count = LONG(lines);
}

// Must list the same kinds as ToText and FromText. A kind missing here makes a load return FALSE
// without even applying the default.
bool IsSupported(WORD type)
{
    switch (type) {
    case jqwExchangeShort:
    case jqwExchangeLong:
    case jqwExchangeBool:
    case jqwExchangeByte:
    case jqwExchangeFloat:
    case jqwExchangeDouble:
    case jqwExchangeDate:
    case jqwExchangeString:
    case jqwExchangeVariant:
    case jqwExchangeRect:
    case jqwExchangeSize: return true;
    default: return false;
    }
}

} // namespace

// Picks the shortest form that holds the value: day number 0.5 gives "12:00:00", a whole day
// number gives a date alone, and anything else gives both joined by T. The day stands before the
// month, so 6 May 2024 becomes "2024-06-05"; ParseExchangeDate relies on that order, and the two
// must change together.
CString FormatExchangeDate(const COleDateTime& date)
{
    const double day = DATE(date);
    const double whole = std::trunc(day);
    char buffer[64];
    if (whole == 0)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", date.GetHour(), date.GetMinute(), date.GetSecond());
    else if (day == whole)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.GetYear(), date.GetDay(), date.GetMonth());
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", date.GetYear(), date.GetDay(),
            date.GetMonth(), date.GetHour(), date.GetMinute(), date.GetSecond());
    return Wide(buffer);
}

// Tries a date with optional time first, then a time alone, and leaves the date untouched when
// neither fits.
BOOL ParseExchangeDate(const WCHAR* text, COleDateTime& date)
{
    const std::string narrow = Utf8(text);
    long long f[6] {}; // year, day, month, hour, minute, second
    const int fields = ReadNumbers(narrow.c_str(), "--T::", 10, 0, 0xFFFF, f, 6);
    // Three fields are a date, five add hours and minutes, six add seconds. Four would be an hour
    // without minutes and are not accepted.
    if (fields == 3 || fields == 5 || fields == 6) {
        COleDateTime read;
        // The fields were read as year, day, month, while SetDateTime takes the month before the
        // day, so f[2] comes ahead of f[1].
        if (read.SetDateTime(int(f[0]), int(f[2]), int(f[1]), int(f[3]), int(f[4]), int(f[5])) == 0
            && read.GetStatus() == COleDateTime::valid) {
            date = read;
            return TRUE;
        }
    }
    long long t[3] {}; // hour, minute, second: a time of one day
    const int timeFields = ReadNumbers(narrow.c_str(), "::", 10, 0, 0xFFFF, t, 3);
    if ((timeFields == 2 || timeFields == 3) && t[0] < 24 && t[1] < 60 && t[2] < 60) {
        // A time is a fraction of a day with day number 0: 18:00 is 64800 seconds, and 64800 /
        // 86400 gives 0.75.
        date = COleDateTime(((double(t[0]) * 60 + double(t[1])) * 60 + double(t[2])) / 86400.0);
        return TRUE;
    }
    return FALSE;
}

CString TranslateEscapes(const CString& text, BOOL storing)
{
    std::u16string s = text.GetString();
    if (storing) {
        // Backslashes are doubled first; done later, this would also double the ones that the next
        // steps insert.
        s = ReplaceAll(s, u"\\", u"\\\\");
        s = ReplaceAll(s, u"\n", u"\\n");
        s = ReplaceAll(s, u"\r", u"\\r");
        s = ReplaceAll(s, u"\t", u"\\t");
        return CString(s.c_str());
    }
    if (s.find(u'\\') == std::u16string::npos)
        return text;
    // Doubled backslashes are set aside as a pair of control characters until the other escapes
    // are done. The stored form C:\\new would otherwise have its second backslash and the n taken
    // for a line break instead of reading back as C:\new.
    s = ReplaceAll(s, u"\\\\", u"\x01\x01");
    s = ReplaceAll(s, u"\\n", u"\n");
    s = ReplaceAll(s, u"\\r", u"\r");
    s = ReplaceAll(s, u"\\t", u"\t");
    s = ReplaceAll(s, u"\x01\x01", u"\\");
    return CString(s.c_str());
}

CJQWPropExchangeIniFile::CJQWPropExchangeIniFile(BOOL loading, const WCHAR* parentSectionName,
                                                 const WCHAR* sectionName)
{
    m_bLoading = loading;
    // Until AssignFile names a file there can be no entries from an earlier save, so the section
    // starts out as emptied.
    m_bSectionEmptied = TRUE;
    std::u16string section = sectionName ? sectionName : u"";
    if (parentSectionName)
        section = std::u16string(parentSectionName) + u"\\" + section;
    m_strSectionName = section.c_str();
}

CJQWPropExchangeIniFile::~CJQWPropExchangeIniFile()
{
    // Children carry the same file name and temporary flag, so the deletion is left to the
    // exchange that is not a child section; otherwise the first child released would remove the
    // file from under its parent.
    if (!m_bChildSection && m_bTempFile && !m_strFileName.IsEmpty())
        DeleteFileW(m_strFileName.GetString());
}

// An assigned file is not deleted by the destructor, and it may hold older entries, so the section
// no longer counts as emptied. Null acts as an empty name, for which OpenStore creates a temporary
// file.
void CJQWPropExchangeIniFile::AssignFile(const WCHAR* fileName)
{
    m_strFileName = fileName ? fileName : u"";
    m_bTempFile = FALSE;
    m_bSectionEmptied = FALSE;
}

// May be called repeatedly: once a file name is set, further calls keep it.
BOOL CJQWPropExchangeIniFile::OpenStore()
{
    if (m_strFileName.IsEmpty()) {
        WCHAR folder[260] = {};
        WCHAR name[260] = {};
        // A unique number of 0 makes the system pick an unused name and create the file.
        if (GetTempPathW(260, folder) == 0 || GetTempFileNameW(folder, u"jqw", 0, name) == 0)
            return FALSE;
        m_strFileName = name;
        m_bTempFile = TRUE;
    }
    m_bStoreOpen = TRUE;
    return TRUE;
}

BOOL CJQWPropExchangeIniFile::ExchangeValue(const WCHAR* name, WORD type, void* value, const void* defaultValue)
{
    if (IsLoading()) {
        if (!IsSupported(type))
            return FALSE;
        if (!OpenStore())
            return ApplyDefault(type, value, defaultValue);
        std::vector<WCHAR> buffer(256);
        DWORD length = GetPrivateProfileStringW(m_strSectionName.GetString(), name, u"", buffer.data(), 256,
            m_strFileName.GetString());
        // A result one less than the buffer size means the text was probably cut, so it is read
        // again with a larger buffer. An entry of exactly 255 characters takes this path too, with
        // the same outcome.
        if (length == 255) {
            buffer.assign(16000, 0);
            length = GetPrivateProfileStringW(m_strSectionName.GetString(), name, u"", buffer.data(), 16000,
                m_strFileName.GetString());
        }
        // A missing entry and an empty one both give length 0 and are treated alike.
        if (length == 0)
            return ApplyDefault(type, value, defaultValue);
        if (!FromText(type, std::u16string(buffer.data(), length), value))
            return ApplyDefault(type, value, defaultValue);
        if (type == jqwExchangeLong && std::u16string_view(name ? name : u"") == u"Count")
            CapCount(*static_cast<LONG*>(value), m_strFileName);
        return TRUE;
    }
    if (!OpenStore())
        return FALSE;
    if (CanSkipAsDefault(type, value, defaultValue)) {
        // A null value deletes the entry. Without that, a value that has gone back to its default
        // would leave its older text in the file, to be read on the next load.
        if (!m_bSectionEmptied)
            WritePrivateProfileStringW(m_strSectionName.GetString(), name, nullptr, m_strFileName.GetString());
        return TRUE;
    }
    std::string text;
    if (!ToText(type, value, text))
        return FALSE;
    return WritePrivateProfileStringW(m_strSectionName.GetString(), name, Utf8ToUtf16(text).c_str(),
        m_strFileName.GetString());
}

CJQWPropExchange* CJQWPropExchangeIniFile::OpenChildSection(const WCHAR* name)
{
    // Comes before the child is made so that a temporary file already has its name; a child given
    // an empty name would create a file of its own.
    OpenStore();
    auto* child = new CJQWPropExchangeIniFile(m_bLoading, m_strSectionName.GetString(), name);
    child->InheritSettings(this);
    child->m_strFileName = m_strFileName;
    child->m_bTempFile = m_bTempFile;
    return child;
}

void CJQWPropExchangeIniFile::ClearSection()
{
    if (m_bSectionEmptied || m_strSectionName.IsEmpty())
        return;
    // Set before the work starts, so a second call returns at once and skipped defaults no longer
    // need their entries deleted.
    m_bSectionEmptied = TRUE;
    if (!OpenStore())
        return;
    std::vector<WCHAR> names;
    DWORD size = 8000, length = 0;
    for (;;) {
        names.assign(size, 0);
        length = GetPrivateProfileSectionNamesW(names.data(), size, m_strFileName.GetString());
        // A result of size - 2 is how the system reports a list that did not fit, so the buffer is
        // doubled, from 8000 to 16000 and so on, and the list read again.
        if (length != size - 2)
            break;
        size *= 2;
    }
    const std::u16string own = m_strSectionName.GetString();
    // The trailing backslash limits the match to nested sections: with Form as the own name,
    // Form\Grid is cleared but Form2 is kept.
    const std::u16string prefix = own + u"\\";
    // The names lie one after another, each ended by a null character, and an empty name ends the
    // list.
    for (std::size_t at = 0; at < length && names[at];) {
        const std::u16string section(names.data() + at);
        at += section.size() + 1;
        // A null key removes the whole section together with its entries.
        if (section == own || section.compare(0, prefix.size(), prefix) == 0)
            WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, m_strFileName.GetString());
    }
}
