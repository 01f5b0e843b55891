/*
 * Holds one header field as a name and a decoded value, and turns it from and into header text.
 * Parsing splits a line at its colon, decodes encoded words and removes folding; rendering goes
 * the other way, choosing a charset label, encoding what needs it and folding long lines. An
 * Encoder carries the state of one rendering, and its methods pass the work down from the whole
 * value to parameters and then to single addresses. A separate part splits a cookie value into
 * attributes and pairs.
 */
#include "components/mail/mime/MimeField.h"

#include "components/foundation/Charset.h"
#include "components/foundation/ExtPtrArray.h"
#include "components/mail/ContentCoding.h"
#include "components/mail/mime/MimeText.h"
#include "components/mail/mime/Rfc822Address.h"
#include "components/net/Cookie.h"

#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

using namespace mimetext;

namespace {

// Fields whose values FoldPlain must leave on one line.
bool IsNoFoldName(string_view name)
{
    return EqualsNoCase(name, "user-agent") || EqualsNoCase(name, "accept") || EqualsNoCase(name, "accept-charset");
}

void DecodeWords(string& value)
{
    torvane::StringBuffer buffer;
    AppendTo(buffer, value);
    ContentCoding coding;
    coding.DecodeWordsToUtf8(buffer);
    value = FromBuffer(buffer);
}

// Decodes the words of a parameter field (Content-Type, Content-Disposition) run by run: a word
// in a quoted value may stand for a quote or a backslash, which stay escaped there so that the
// value still ends where it did.
void DecodeParameterWords(string& value)
{
    string out;
    size_t i = 0;
    while (i < value.size()) {
        // Text outside quotes is decoded as a run of its own, up to the next quote or the end.
        size_t open = value.find('"', i);
        string plain = value.substr(i, open == npos ? npos : open - i);
        DecodeWords(plain);
        out += plain;
        if (open == npos)
            break;
        string raw;
        size_t j = open + 1;
        bool closed = false;
        for (; j < value.size(); ++j) {
            if (value[j] == '\\' && j + 1 < value.size()) {
                // The escape is undone, so the decoder sees the plain characters; escapes are put
                // back after decoding.
                raw += value[++j];
                continue;
            }
            if (value[j] == '"') {
                closed = true;
                break;
            }
            raw += value[j];
        }
        if (!closed) {
            // A quote that never closes does not form a quoted string: the rest is decoded as it
            // stands, opening quote included.
            string rest = value.substr(open);
            DecodeWords(rest);
            out += rest;
            break;
        }
        DecodeWords(raw);
        out += '"';
        // A word that decodes to a"b is written back as a\"b, so the quote does not end the value.
        for (char c : raw) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
        i = j + 1;
    }
    value = out;
}

// Removes each line break together with the one blank after it, which exactly undoes the breaks
// FoldPlain inserts: "a;", CRLF, tab, "b" becomes "a;b" again. A break with no blank after it
// stays in the value, and Render turns it into spaces.
void Unfold(string& value)
{
    if (value.find('\n') == npos)
        return;
    ReplaceAll(value, "\r\n\t", "");
    ReplaceAll(value, "\r\n ", "");
}

// The code pages that EncodeValue sends down its base64 path: the listed ones and the range from
// 50001 to 64999. The ISO-2022 range below lies inside it.
bool IsGroupB(int cp)
{
    switch (cp) {
    case 932: case 936: case 949: case 950: case 874: case 1361: case 52936: case 1200: case 1201: case 1256:
    case 28596:
        return true;
    default:
        return cp > 50000 && cp < 65000;
    }
}

bool IsIso2022(int cp) { return cp >= 50220 && cp <= 50230; }

// A charset the bytes of a value that is not UTF-8 are, one character each (D498): Windows-1252
// where it has every byte (its 0x80-0x9F are punctuation where ISO-8859-1 has control
// characters), else ISO-8859-1, which has every byte.
const char* CharsetOfBytes(const string& value)
{
    for (unsigned char c : value)
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
            return "iso-8859-1";
    return "windows-1252";
}

// The state of one rendering: the field's name, the target charset and the no-fold mark.
struct Encoder {
    // Compared without regard to case to choose the rules for subjects, address fields and fields
    // that are copied as they are.
    string name;
    // Zero means that no charset was asked for; EncodeValue then keeps the text as UTF-8.
    int codePage = 0;
    // The label written into the encoded words. EncodeValue may replace it, so that it names what
    // the bytes really are; an Encoder therefore serves one value only.
    string charsetName;
    bool noFold = false;
    // Selects B words instead of Q words; EncodeValue sets it before any word is written.
    bool base64 = false;

    bool SubjectLike() const { return EqualsNoCase(name, "subject") || EqualsNoCase(name, "Thread-Topic"); }

    // Copies a value that needs no encoded words and breaks it after separators. A ';' gets a
    // break once the line is longer than 20 characters. A ',' gets one at any column, but only in
    // values of more than 60 characters that also hold an '@', which is how a long address list is
    // recognised.
    void FoldPlain(string_view value, string& out) const
    {
        // The text already in out, such as the field name, counts towards the first line's length.
        size_t column = out.size();
        bool commaRule = value.size() > 60 && value.find('@') != npos && value.find(',') != npos;
        bool quoted = false;
        for (char c : value) {
            out += c;
            ++column;
            if (c == '"')
                quoted = !quoted;
            // Inside a quoted string ';' and ',' are data, so no break is put there.
            if (noFold || quoted)
                continue;
            if ((c == ';' && column > 20) || (c == ',' && commaRule)) {
                out += "\r\n\t";
                column = 0;
            }
        }
    }

    // Encodes the whole text as words, without looking for addresses or parameters. The bytes must
    // already be in the charset that charsetName names, since nothing is converted here.
    void EncodeAll(string_view text, string& out) const
    {
        torvane::StringBuffer buffer;
        ContentCoding coding;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        if (base64)
            coding.AppendBWords(bytes, unsigned(text.size()), charsetName.c_str(), buffer);
        else
            coding.AppendQWords(bytes, unsigned(text.size()), charsetName.c_str(), buffer);
        out += FromBuffer(buffer);
    }

    // Writes one part of a value, one address for each round. For a bare address followed by a
    // named one, the first round copies the bare address with its comma and blank; the second
    // encodes the name and copies the angle address as it is. Each round takes at least one
    // character off the chunk, so the loop ends.
    void EncodeChunk(string_view chunk, string& out) const
    {
        while (!chunk.empty()) {
            bool addressName = EqualsNoCase(name, "to") || EqualsNoCase(name, "from") || EqualsNoCase(name, "cc");
            // ISO-2022 text consists of 7-bit bytes, so Has8Bit cannot tell that it needs words.
            // It is forced for subjects, and for address fields that have an angle address and a
            // blank.
            bool forced = (codePage == 65000 || IsIso2022(codePage))
                && (SubjectLike() || (addressName && chunk.find('<') != npos && Trim(chunk).find(' ') != npos));
            if (EqualsNoCase(name, "received") || EqualsNoCase(name, "content-location")
                || EqualsNoCase(name, "content-transfer-encoding")) {
                out += chunk;
                return;
            }
            if (!Has8Bit(chunk) && !forced) {
                // Text that still fits within 65 characters, field name included, stays on one
                // line.
                if (out.size() + chunk.size() <= 65)
                    out += chunk;
                else
                    FoldPlain(chunk, out);
                return;
            }
            if (SubjectLike()) {
                EncodeAll(chunk, out);
                return;
            }
            // Address scan: a comma after an '@' ends a bare address, a '<' starts an angle address.
            bool armed = false;
            size_t split = npos;
            bool angle = false;
            for (size_t j = 0; j < chunk.size(); ++j) {
                char c = chunk[j];
                if (c == '@') {
                    armed = true;
                } else if (c == ',' && armed) {
                    split = j;
                    break;
                } else if (c == '<') {
                    // In ISO-2022 text a '<' may be half of a double-byte character. A '(' further
                    // on, as in the escape sequence that returns to ASCII, is taken as a sign of
                    // that, and the '<' is passed over.
                    if (IsIso2022(codePage) && chunk.find('(', j + 1) != npos)
                        continue;
                    split = j;
                    angle = true;
                    break;
                }
            }
            // Without an address to spare, the chunk is plain text and is encoded whole.
            if (split == npos || (angle && split + 1 == chunk.size())) {
                EncodeAll(chunk, out);
                return;
            }
            size_t itemEnd;
            size_t nameEnd = 0;
            if (angle) {
                size_t close = chunk.find('>', split);
                // Angle brackets without an '@' between them hold no address, so they are encoded
                // with the rest.
                if (close == npos || chunk.substr(split, close - split).find('@') == npos) {
                    EncodeAll(chunk, out);
                    return;
                }
                itemEnd = close + 1;
                nameEnd = split;
                // The blank before '<' is left out of the name and copied with the address, so it
                // stays outside the words.
                if (nameEnd > 0 && chunk[nameEnd - 1] == ' ')
                    --nameEnd;
            } else {
                itemEnd = split;
            }
            // The separators after an address go with it, so the next round starts at the next
            // name.
            while (itemEnd < chunk.size() && (chunk[itemEnd] == ' ' || chunk[itemEnd] == ','))
                ++itemEnd;
            string_view display = chunk.substr(0, nameEnd);
            // The quotes only delimit the name; inside encoded words they would become part of it.
            if (display.size() > 2 && display.front() == '"' && display.back() == '"')
                display = display.substr(1, display.size() - 2);
            size_t before = out.size();
            if (!display.empty())
                EncodeAll(display, out);
            // After a long encoded name the address starts on a new line.
            if (out.size() - before > 40)
                out += "\r\n\t";
            out += chunk.substr(nameEnd, itemEnd - nameEnd);
            chunk = chunk.substr(itemEnd);
        }
    }

    // A value that needs encoded words is one text (a file name is no address list): its quoted-string
    // escapes are undone first, and the words carry quotes and backslashes as =22 and =5C, so that
    // nothing inside them can end or escape the quoted string around them.
    void EncodeParamValue(const string& value, string& out) const
    {
        // Values of 7-bit text keep their quoted-string escapes as they are.
        if (!Has8Bit(value)) {
            EncodeChunk(value, out);
            return;
        }
        string raw;
        for (size_t k = 0; k < value.size(); ++k) {
            if (value[k] == '\\' && k + 1 < value.size())
                ++k;
            raw += value[k];
        }
        string words;
        EncodeAll(raw, words);
        // This changes Q words only, where =22 and =5C read back as the two characters; the base64
        // alphabet has neither.
        for (char c : words) {
            if (c == '"')
                out += "=22";
            else if (c == '\\')
                out += "=5C";
            else
                out += c;
        }
    }

    // Works through the parameters after the first ';' and gives each value double quotes.
    // Finished lines go to out and the line being filled stays in line. The last parameter is left
    // in piece, so the caller must still place both of them.
    void EncodeParams(string_view s, string& out, string& line, string& piece) const
    {
        size_t i = 0;
        while (i < s.size()) {
            size_t stop = s.find_first_of("=;", i);
            if (stop == npos) {
                piece += s.substr(i);
                return;
            }
            piece += s.substr(i, stop - i);
            char delimiter = s[stop];
            piece += delimiter;
            i = stop + 1;
            if (delimiter == '=') {
                piece += '"';
                size_t end = i;
                bool quoted = false;
                // A ';' inside a quoted string belongs to the value; only one outside ends it.
                while (end < s.size() && (quoted || s[end] != ';')) {
                    // An escaped quote inside the quoted string does not end it.
                    if (quoted && s[end] == '\\' && end + 1 < s.size())
                        ++end;
                    else if (s[end] == '"')
                        quoted = !quoted;
                    ++end;
                }
                // One quote is taken off at each end, because piece already supplies its own pair.
                string value = Trim(s.substr(i, end - i));
                if (!value.empty() && value.front() == '"')
                    value.erase(0, 1);
                if (!value.empty() && value.back() == '"')
                    value.pop_back();
                if (!value.empty())
                    EncodeParamValue(value, piece);
                piece += '"';
                i = end;
                if (i >= s.size())
                    return;
                piece += ';';
                ++i;
            }
            if (i >= s.size())
                return;
            // The parameter joins the current line while the two stay below 65 characters;
            // otherwise the line is finished and the parameter starts the next one.
            if (line.size() + piece.size() < 65) {
                line += piece;
            } else {
                if (!out.empty())
                    out += "\r\n\t";
                out += line;
                line = piece;
            }
            piece.clear();
        }
    }

    // Trims what is there before the break, so that no finished line ends in a blank. The first
    // line is added without a break.
    static void Commit(string& out, const string& line)
    {
        if (!out.empty()) {
            out = Trim(out);
            out += "\r\n\t";
        }
        out += line;
    }

    // Encodes the part before the first ';' and then the parameters. With "Content-Type: " in out,
    // the value "text/plain; charset=utf-8; name=a.txt" makes a 25-character line up to the first
    // ';'. The charset parameter joins it in EncodeParams and the name is joined at the end,
    // giving one line with "utf-8" and "a.txt" in quotes.
    void EncodeWithParams(string_view s, string& out) const
    {
        // The field name moves from out to line, so that it counts towards the first line's
        // length.
        string line = out;
        out.clear();
        size_t semicolon = s.find(';');
        // Subjects are free text, and in ISO-2022 text with these escape marks a ';' or '=' may be
        // half of a character, so neither is split into parameters.
        bool whole = semicolon == npos || SubjectLike()
            || (IsIso2022(codePage) && (s.find("(B") != npos || s.find("$)") != npos));
        if (whole) {
            EncodeChunk(s, line);
            out += line;
            return;
        }
        if (semicolon > 0)
            EncodeChunk(s.substr(0, semicolon), line);
        line += ';';
        if (semicolon + 1 == s.size()) {
            out += line;
            return;
        }
        // A first part longer than 34 characters gets a line to itself, and the parameters start
        // on the next.
        if (line.size() > 34) {
            out += line;
            line.clear();
        }
        string piece;
        EncodeParams(s.substr(semicolon + 1), out, line, piece);
        if (line.size() + piece.size() < 65) {
            line += piece;
        } else {
            Commit(out, line);
            line = piece;
        }
        if (!line.empty())
            Commit(out, line);
    }

    // Decides three things that must agree: the kind of word, the charset label and the bytes.
    // Whenever the conversion fails or there is no label to use, the bytes stay as they were and
    // the label is changed to fit them. Since it sets base64 and charsetName, the other methods
    // depend on it running first.
    void EncodeValue(const string& value, string& out)
    {
        if (!IsGroupB(codePage)) {
            if (!Has8Bit(value) || codePage == 20127) {
                FoldPlain(value, out);
                return;
            }
            base64 = false;
            bool ok = false;
            if (!IsValidUtf8(value)) {
                // Bytes that are not UTF-8 (a file name from a Latin-1 disk, an undecodable word)
                // would be dropped by any conversion, and words labelled UTF-8 around them would be
                // read with each one replaced: they go as they are, labelled with a charset they
                // are (D498).
                charsetName = CharsetOfBytes(value);
                EncodeWithParams(value, out);
                return;
            }
            string converted = codePage == 0 ? value : Convert(65001, codePage, value, &ok);
            if (codePage == 0 || charsetName.empty()) {
                // Without a charset the UTF-8 text is labelled as what it is.
                charsetName = "utf-8";
                ok = true;
                converted = value;
            }
            if (!ok) {
                // Characters the charset cannot hold travel as UTF-8 words: nothing is lost.
                charsetName = "utf-8";
                converted = value;
            }
            EncodeWithParams(converted, out);
            return;
        }
        // Nothing needs encoding here. Other ISO-2022 pages go on even with 7-bit text, since
        // EncodeChunk may force words for them.
        if (codePage == 50225 && !Has8Bit(value)) {
            out += value;
            return;
        }
        base64 = true;
        string bytes = value;
        if (!IsValidUtf8(value)) {
            charsetName = CharsetOfBytes(value);
        } else if (codePage == 1200 || codePage == 1201) {
            charsetName = "utf-8";
        } else {
            bool ok = false;
            string converted = Convert(65001, codePage, value, &ok);
            // The converted bytes are used only if the conversion succeeded and there is a name to
            // label them with.
            if (ok && !charsetName.empty())
                bytes = converted;
            else
                charsetName = "utf-8";
        }
        EncodeWithParams(bytes, out);
    }
};

} // namespace

// The copy is made with new and belongs to the caller.
MimeField* MimeField::Clone() const
{
    auto* copy = new MimeField();
    copy->m_name.AppendBuffer(m_name);
    copy->m_value.AppendBuffer(m_value);
    return copy;
}

bool MimeField::NameEquals(const char* name) const
{
    return name && EqualsNoCase(FromBuffer(m_name), name);
}

// Stores the text as given, without the decoding and unfolding that SetNameValue does.
void MimeField::SetValue(const char* text)
{
    m_value.Clear();
    m_value.Append(text);
}

void MimeField::SetNameValue(const char* name, const char* value)
{
    m_name.Clear();
    m_name.Append(name);
    string text = Text(value);
    if (ContainsNoCase(text, "?Q?"))
        DecodeWords(text);
    // Checked on the text as the first decoding left it, so a second pass runs only if the mark is
    // still there.
    if (ContainsNoCase(text, "?B?"))
        DecodeWords(text);
    // Unfolding comes last, so the decoder still sees the value with its line breaks.
    Unfold(text);
    SetBuffer(m_value, text);
    m_noFold = IsNoFoldName(Text(name));
}

// Name and value are cleared before the colon is looked for, so a line without one returns false
// and leaves both empty.
bool MimeField::ParseLine(const torvane::StringBuffer& line)
{
    m_name.Clear();
    m_value.Clear();
    string text = FromBuffer(line);
    size_t colon = text.find(':');
    if (colon == npos)
        return false;
    string name = Trim(text.substr(0, colon));
    // Characters that do not belong inside a field name become '-': "My Field" is stored as
    // "My-Field".
    for (char& c : name)
        if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '\'')
            c = '-';
    string value = Trim(text.substr(colon + 1));
    if (ContainsNoCase(value, "?Q?") || ContainsNoCase(value, "?B?")) {
        ContentCoding coding;
        if (EqualsNoCase(name, "to") || EqualsNoCase(name, "cc") || EqualsNoCase(name, "from")) {
            torvane::StringBuffer buffer;
            AppendTo(buffer, value);
            bool marked = false;
            // A comma that comes out of an encoded word belongs to a name and must not split the
            // address list. Such commas are marked, the list is parsed with the marks in place,
            // and the value is then rebuilt with real commas inside quoted names.
            coding.DecodeWordsMarkCommas(buffer, &marked);
            value = FromBuffer(buffer);
            if (marked) {
                ExtPtrArray list;
                Rfc822Address::ParseList(value.c_str(), list, false, nullptr);
                string rebuilt;
                for (int i = 0; i < list.GetCount(); ++i) {
                    auto* address = list.GetAtAs<Rfc822Address>(i);
                    if (i > 0)
                        rebuilt += ',';
                    torvane::StringBuffer decoded;
                    address->GetNameDecoded(decoded);
                    string display = FromBuffer(decoded);
                    ReplaceAll(display, "_COMMA_", ",");
                    if (!display.empty()) {
                        // A name with a comma or a blank is quoted, so that "Sales, North" stays
                        // one name when the value is next read as a list.
                        if (display.find(',') != npos || display.find(' ') != npos)
                            rebuilt += '"' + display + '"';
                        else
                            rebuilt += display;
                    }
                    rebuilt += " <" + FromBuffer(address->Address()) + ">";
                }
                // The loop above uses pointers held in the list, so it is emptied only once the
                // value is rebuilt.
                list.DeleteAll();
                value = rebuilt;
            }
        } else if (EqualsNoCase(name, "content-type") || EqualsNoCase(name, "content-disposition")) {
            DecodeParameterWords(value);
        } else {
            DecodeWords(value);
        }
    }
    Unfold(value);
    SetBuffer(m_name, name);
    SetBuffer(m_value, value);
    // A parsed line gets the mark for user-agent alone, while SetNameValue also sets it for the
    // accept fields.
    m_noFold = EqualsNoCase(name, "user-agent");
    return true;
}

// Appends the field as "name: value", folded and encoded, without a line end. It works on copies,
// so the stored name and value stay as they are and the same field can be rendered for different
// charsets.
void MimeField::Render(torvane::StringBuffer& out, const Charset& charset) const
{
    // Breaks and NULs that are not folding would end the header line early or inject a field.
    string value = FromBuffer(m_value);
    // The length is given because a plain literal would end at the NUL, which would then not be
    // searched for.
    if (value.find_first_of(string_view("\r\n\0", 3)) != npos) {
        // Proper folding goes first, together with its blank; what is left is replaced one for
        // one, so "a", CRLF, "X: b" becomes "a", two spaces and "X: b" on one line.
        ReplaceAll(value, "\r\n\t", "");
        ReplaceAll(value, "\r\n ", "");
        for (char& c : value)
            if (c == '\r' || c == '\n' || c == '\0')
                c = ' ';
    }
    Encoder encoder;
    encoder.name = FromBuffer(m_name);
    // A ':' in the name would end it early for a reader, and a break would end the line.
    for (char& c : encoder.name)
        if (c == '\r' || c == '\n' || c == '\0' || c == ':')
            c = '-';
    encoder.codePage = charset.GetCodePage();
    encoder.charsetName = Text(charset.GetName());
    encoder.noFold = m_noFold;
    // The name is already in the text when the value is encoded, because the line lengths are
    // counted from it.
    string text = encoder.name + ": ";
    encoder.EncodeValue(value, text);
    AppendTo(out, Trim(text));
}

namespace {

// The pieces of a cookie value between ';', double-quoted runs kept whole and a backslash taking
// the next byte with it.
std::vector<std::string> CookiePieces(const char* text, int length)
{
    // Starts with one empty piece, so back() is valid from the first byte and an empty text gives
    // one empty piece.
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < length) {
            // The backslash is kept along with the byte it escapes; nothing is unescaped here. For
            // a="x;y"; b=1 the pieces are a="x;y" and b=1 with its leading blank.
            pieces.back() += c;
            pieces.back() += text[++i];
        } else if (c == '"') {
            quoted = !quoted;
            pieces.back() += c;
        } else if (c == ';' && !quoted) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

std::string TrimmedPiece(const std::string& s)
{
    const char* blanks = " \t\r\n";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // Some character that is not blank was found above, so the backward search cannot fail.
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Attributes that tell a browser how to guard the cookie; stored as pairs they would go back to
// the server as cookies of those names.
bool IsBrowserAttribute(const std::string& name)
{
    for (const char* attribute : { "HttpOnly", "SameSite", "Priority", "Partitioned" })
        if (strcasecmp(name.c_str(), attribute) == 0)
            return true;
    return false;
}

} // namespace

// Fills the cookie from a field value such as "id=5; Path=/; Secure". Known attributes set members
// of the cookie, the ones meant for a browser are ignored, and what is left is stored as pairs, so
// one value may yield several.
void MimeField::ParseSetCookie(Cookie& cookie) const
{
    // The version set by the caller survives the clearing and holds unless the text names another.
    int version = cookie.version;
    cookie.Clear();
    cookie.version = version;
    for (const std::string& raw : CookiePieces(m_value.GetText(), m_value.GetLength())) {
        std::string piece = TrimmedPiece(raw);
        // Empty pieces come from a doubled or trailing ';'.
        if (piece.empty())
            continue;
        size_t eq = piece.find('=');
        if (eq == std::string::npos) {
            if (strcasecmp(piece.c_str(), "secure") == 0)
                cookie.secure = true;
            else if (strcasecmp(piece.c_str(), "discard") == 0)
                cookie.discard = true;
            else if (!IsBrowserAttribute(piece))
                cookie.SetPair(piece, "");
            continue;
        }
        std::string name = TrimmedPiece(piece.substr(0, eq));
        std::string value = TrimmedPiece(piece.substr(eq + 1));
        // A single pair of quotes is taken off; the size test keeps a lone quote from being
        // counted as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const char* n = name.c_str();
        // Attribute names are tested before anything is stored as a pair. The port and comment
        // attributes are matched with an empty branch for that reason: they are dropped instead of
        // becoming pairs.
        if (strcasecmp(n, "domain") == 0) {
            cookie.domain = value;
        } else if (strcasecmp(n, "path") == 0) {
            cookie.path = value;
        } else if (strcasecmp(n, "expires") == 0) {
            cookie.expire = value;
        } else if (strcasecmp(n, "port") == 0 || strcasecmp(n, "comment") == 0 || strcasecmp(n, "commentUrl") == 0) {
        } else if (strcasecmp(n, "version") == 0) {
            // Any value other than these two leaves the version as it was.
            if (value == "0" || value == "1")
                cookie.version = value[0] - '0';
        } else if (strcasecmp(n, "max-age") == 0) {
            // atoi gives 0 for text that is no number, and the flag tells a max-age of 0 from one
            // that was not given.
            cookie.maxAge = std::atoi(value.c_str());
            cookie.maxAgeSet = true;
        } else if (!name.empty() && !IsBrowserAttribute(name)) {
            // A piece such as "=x" has an empty name and is not stored.
            cookie.SetPair(name, value);
        }
    }
}
