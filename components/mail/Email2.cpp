// The e-mail node: structure, header fields, encoded words, senders and recipients.
#include "components/mail/Email2.h"

#include "components/crypto/Certificate.h"
#include "components/foundation/DateParser.h"
#include "components/foundation/TorvaneRand.h"
#include "components/mail/ContentCoding.h"
#include "components/mail/mime/MimeField.h"
#include "components/mail/mime/MimeText.h"
#include "components/mail/mime/Rfc822Address.h"
#include "platform/base/Clock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

using namespace mimetext;

namespace {

const char kDefaultMailer[] = "vornalt mail";

string LocalHostName()
{
    // The zeroed buffer and the size less one guarantee a closing NUL even when a long name is
    // cut. The fallback "unknown" keeps the part after '@' in a Message-ID from being empty.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "unknown";
    return name;
}

void EncodeWord(const unsigned char* text, unsigned length, const char* charsetName, bool base64,
    torvane::StringBuffer& out)
{
    if (!text || length == 0)
        return;
    string name = Text(charsetName);
    // A B word without a charset name is not written, while a Q word falls back to utf-8.
    if (base64 && name.empty())
        return;
    if (name.empty())
        name = "utf-8";
    // A byte order mark at the front of UTF-8 text is no part of the words to show and is skipped.
    // Text consisting of the mark alone gives no word.
    if (EqualsNoCase(name, "utf-8") && length >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
        text += 3;
        length -= 3;
        if (length == 0)
            return;
    }
    ContentCoding coding;
    torvane::StringBuffer word;
    if (base64) {
        coding.EncodeBase64NoBreaks(text, length, word);
        AppendTo(out, "=?" + name + "?B?" + FromBuffer(word) + "?=");
        return;
    }
    unsigned count = 0;
    char* q = coding.EncodeQ(text, length, &count);
    string encoded = q ? string(q, count) : string();
    std::free(q);
    AppendTo(out, "=?" + name + "?Q?" + encoded + "?=");
}

// Pieces of at most 39 bytes, each ending after the last blank of its window when there is one.
void EncodeText(const string& text, const string& charsetName, bool base64, torvane::StringBuffer& out)
{
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        // With 50 bytes left and the last blank of the window at offset 30, the piece takes 31
        // bytes and the next one gets 19. The blank stays inside the word because mail readers
        // drop white space between neighbouring encoded words.
        size_t size = std::min<size_t>(39, text.size() - pos);
        if (pos + size < text.size()) {
            size_t blank = text.find_last_of(" \t\r\n", pos + size - 1);
            if (blank != npos && blank >= pos)
                size = blank - pos + 1;
            // Never cut a UTF-8 sequence in two.
            while (size > 1 && (static_cast<unsigned char>(text[pos + size]) & 0xC0) == 0x80)
                --size;
        }
        if (!first)
            out.Append("\r\n ");
        first = false;
        EncodeWord(reinterpret_cast<const unsigned char*>(text.data() + pos), unsigned(size), charsetName.c_str(),
            base64, out);
        pos += size;
    }
}

} // namespace

// Chooses between base64 and the quoted forms by code page number, for bodies in
// SetTransferEncodingForCodePage and for names in EncodePhrase. It is true for 932 and 50220 and
// false for 1252 and 65001, which is taken out of the range from 50000 up.
bool IsBase64CodePage(int cp)
{
    return (cp >= 50000 && cp != 65001) || cp == 874 || (cp >= 901 && cp <= 999) || (cp >= 20833 && cp <= 21999) || cp == 1200
        || cp == 1201 || cp == 1361 || cp == 10001 || cp == 10002 || cp == 10003 || cp == 10021;
}

void EncodeWordB(const unsigned char* text, unsigned length, const char* charsetName, torvane::StringBuffer& out)
{
    if (!charsetName)
        return;
    EncodeWord(text, length, charsetName, true, out);
}

void EncodeWordQ(const unsigned char* text, unsigned length, const char* charsetName, torvane::StringBuffer& out)
{
    EncodeWord(text, length, charsetName, false, out);
}

// Decides by charset name, without regard to case, where IsBase64CodePage decides by number. A
// name that is not in the table, such as utf-8, gets a Q word.
void EncodeWordByCharset(const unsigned char* text, unsigned length, const char* charsetName,
    torvane::StringBuffer& out)
{
    static const char* const kBase64Names[] = { "shift_jis", "shift-jis", "iso-2022-jp", "euc-jp", "euc-kr",
        "iso-2022-kr", "gb2312", "hz-gb-2312", "euc-cn", "cp-936", "euc-tw", "big5", "cp-950", "cp-932", "tis-620",
        "windows-874", "iso-8859-9", "windows-1254", "iso-8859-6", "windows-1256", "cp-1256" };
    string name = Text(charsetName);
    for (const char* b : kBase64Names)
        if (EqualsNoCase(name, b)) {
            EncodeWordB(text, length, charsetName, out);
            return;
        }
    EncodeWordQ(text, length, charsetName, out);
}

// Sets the cached date alone; no header field is written, so a node made this way starts with
// whatever fields its user adds.
Email2::Email2()
{
    GetSystemTime(&m_date);
}

// Builds on the plain constructor and then writes the fields of a new message. The setters are
// used instead of direct header writes where a cached member has to agree with the field, as for
// the date, the content type and the transfer encoding.
Email2::Email2(NewMail)
    : Email2()
{
    ReplaceHeader("MIME-Version", "1.0");
    torvane::StringBuffer now;
    GetCurrentDateRfc822(now);
    SetDate(now.GetText());
    SetDefaultMailer();
    GenerateMessageId();
    Charset none;
    SetContentType("text/plain", nullptr, nullptr, nullptr, none, nullptr, nullptr, nullptr);
    SetTransferEncoding("7bit");
    SetDefaultMailer();
    ReplaceHeader("X-Priority", "3 (Normal)");
    ShrinkStrings();
}

// The node owns its parts, its address objects and its certificates. A pointer placed in one of
// these lists must therefore not be held by a second node, or it would be deleted twice.
Email2::~Email2()
{
    m_parts.DeleteAll();
    m_to.DeleteAll();
    m_cc.DeleteAll();
    m_bcc.DeleteAll();
    delete m_fromAddress;
    delete m_signingCert;
    delete m_encryptionCert;
    m_signerCerts.DeleteAll();
    m_encryptionCerts.DeleteAll();
}

Email2* Email2::CreateNewEmail()
{
    // Gives null instead of throwing when there is no memory for the node itself, so the caller
    // has to test the result; it also has to delete the node.
    return new (std::nothrow) Email2(NewMail::Yes);
}

void Email2::ReplaceHeader(const char* name, const string& value)
{
    m_header.ReplaceField(name, value.c_str());
}

// Rewrites the whole Content-Type field and the members that mirror it. A parameter that is not
// passed is dropped from both, so a caller who wants to change one thing goes through
// SetContentTypeFromCache or RebuildContentType. An empty type keeps the current one, or
// text/plain if there is none.
void Email2::SetContentType(const char* typeArg, const char* name, const char* protocol, const char* micalg,
    const Charset& charset, const char* boundary, const char* smimeType, const char* typeParam)
{
    string type = Text(typeArg);
    if (type.empty())
        type = m_contentType.empty() ? "text/plain" : m_contentType;
    // The arguments may be this node's own caches.
    string nameValue = Text(name), protocolValue = Text(protocol), micalgValue = Text(micalg),
           boundaryValue = Text(boundary), smimeValue = Text(smimeType), typeValue = Text(typeParam);
    Charset charsetValue;
    charsetValue.CopyFrom(charset);
    m_contentType = type;
    m_name.clear();
    m_protocol.clear();
    m_micalg.clear();
    m_boundary.clear();
    m_smimeType.clear();
    m_typeParam.clear();
    string value = type;
    // The charset belongs to text and message types, to multipart/signed, and to containers whose
    // type parameter names a text type. For other types neither the field nor m_charset is touched
    // by the charset argument.
    bool charsetPossible = BeginsNoCase(type, "text") || BeginsNoCase(typeValue, "text")
        || type.find("multipart/signed") != npos || BeginsNoCase(type, "message");
    if (charsetPossible) {
        if (charsetValue.GetCodePage() != 0)
            value += "; charset=\"" + Text(charsetValue.GetName()) + "\";";
        m_charset.CopyFrom(charsetValue);
    } else {
        value += ";";
    }
    // The value may or may not end in a semicolon at this point, depending on whether a charset
    // was written, so each parameter checks before it adds its own.
    auto ensureSemicolon = [&] {
        if (value.empty() || value.back() != ';')
            value += ';';
    };
    if (!typeValue.empty()) {
        ensureSemicolon();
        value += " type=" + QuoteParameter(typeValue) + ";";
        m_typeParam = typeValue;
    }
    if (!boundaryValue.empty()) {
        ensureSemicolon();
        value += "\r\n\tboundary=" + QuoteParameter(boundaryValue) + ";";
        m_boundary = boundaryValue;
    }
    if (!nameValue.empty()) {
        ensureSemicolon();
        value += "\r\n\tname=" + QuoteParameter(nameValue) + ";";
        m_name = nameValue;
    }
    if (!protocolValue.empty()) {
        ensureSemicolon();
        value += "\r\n\tprotocol=" + QuoteParameter(protocolValue) + ";";
        m_protocol = protocolValue;
    }
    if (!micalgValue.empty()) {
        ensureSemicolon();
        value += "\r\n\tmicalg=" + micalgValue + ";";
        m_micalg = micalgValue;
    }
    if (!smimeValue.empty()) {
        ensureSemicolon();
        value += "\r\n\tsmime-type=" + smimeValue + ";";
        m_smimeType = smimeValue;
    }
    if (m_formatFlowed && EqualsNoCase(type, "text/plain")) {
        ensureSemicolon();
        value += "\r\n\tformat=flowed;";
    }
    value = Trim(value);
    // Each parameter was written with a semicolon behind it, and the last one must not stay. For
    // text/plain in utf-8 the value is `text/plain; charset="utf-8";` before this step and loses
    // its final character here.
    if (!value.empty() && value.back() == ';') {
        value.pop_back();
        value = Trim(value);
    }
    ReplaceHeader("Content-Type", value);
}

void Email2::SetContentDisposition(const char* disposition, const char* filename)
{
    m_disposition = Text(disposition);
    m_filename = Text(filename);
    string value = m_disposition;
    // The pointer decides, not the text: a null filename leaves the parameter out, while an empty
    // string still writes one.
    if (filename)
        value += "; filename=" + QuoteParameter(m_filename);
    ReplaceHeader("Content-Disposition", value);
}

void Email2::SetTransferEncoding(const char* encoding)
{
    // The cached value is trimmed so that it can be compared directly; the header field gets the
    // text as passed.
    m_transferEncoding = Trim(Text(encoding));
    ReplaceHeader("Content-Transfer-Encoding", Text(encoding));
}

void Email2::SetContentId(const char* text)
{
    m_contentId = Text(text);
    ReplaceHeader("Content-ID", m_contentId);
}

void Email2::SetTransferEncodingForCodePage(int codePage)
{
    // Code page 20127 is US-ASCII and needs no coding. By the same chain 932 gives base64 and 1252
    // gives quoted-printable.
    if (codePage == 20127)
        SetTransferEncoding("7bit");
    else if (IsBase64CodePage(codePage))
        SetTransferEncoding("base64");
    else
        SetTransferEncoding("quoted-printable");
}

void Email2::GetContentType(torvane::StringBuffer& out) const
{
    AppendTo(out, m_contentType);
}

bool Email2::IsMultipart() const
{
    return BeginsNoCase(m_contentType, "multipart");
}

// Changes the type and charset and feeds the remaining cached parameters back in, since
// SetContentType clears those it does not receive.
void Email2::SetContentTypeFromCache(const char* type, const Charset& charset)
{
    string name = m_name, protocol = m_protocol, micalg = m_micalg, boundary = m_boundary, smime = m_smimeType,
           typeParam = m_typeParam;
    SetContentType(type, name.c_str(), protocol.c_str(), micalg.c_str(), charset, boundary.c_str(), smime.c_str(),
        typeParam.c_str());
}

void Email2::RebuildContentType()
{
    Charset charset;
    charset.CopyFrom(m_charset);
    SetContentTypeFromCache(m_contentType.c_str(), charset);
}

void Email2::SetTypeParameter(const char* value)
{
    // The cache has to be set first, because the rebuild takes the parameter from there.
    m_typeParam = Text(value);
    RebuildContentType();
}

void Email2::SetCharset(const Charset& charset)
{
    Charset copy;
    copy.CopyFrom(charset);
    // Stored here as well because SetContentType records a charset just for types that can carry
    // one. A multipart/mixed node thus remembers its charset for encoding names although its field
    // does not show it.
    m_charset.CopyFrom(copy);
    SetContentTypeFromCache(m_contentType.c_str(), copy);
}

void Email2::SetCharsetByName(const char* name)
{
    Charset charset;
    charset.SetByName(name);
    SetCharset(charset);
}

void Email2::SetDate(const char* text)
{
    SYSTEMTIME parsed {};
    // Text that can't be parsed leaves m_date at its former value but is still written to the
    // header field as it stands.
    if (text && DateParser::ParseDate(text, &parsed))
        m_date = parsed;
    ReplaceHeader("Date", Text(text));
}

void Email2::GenerateMessageId()
{
    static std::once_flag seeded;
    // Seeding happens once per process, even when several threads create their first message
    // together.
    std::call_once(seeded, [] { TorvaneRand::Seed(GetTickCount()); });
    unsigned char bytes[16];
    {
        static std::mutex generator;
        // The generator is shared by all messages, so the lock covers the four draws that make up
        // one id. The bytes of a draw are taken low first: 0x01020304 is stored as 04 03 02 01.
        std::lock_guard<std::mutex> lock(generator);
        for (int i = 0; i < 4; ++i) {
            std::uint32_t value = TorvaneRand::NextRandom();
            for (int k = 0; k < 4; ++k)
                bytes[i * 4 + k] = static_cast<unsigned char>(value >> (8 * k));
        }
    }
    string hex;
    char digits[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
        // Hyphens after bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 3 || i == 5 || i == 7 || i == 9)
            hex += '-';
    }
    ReplaceHeader("Message-ID", "<TORVANE-MID-" + hex + "@" + LocalHostName() + ">");
}

void Email2::SetDefaultMailer()
{
    SetHeaderField("X-Mailer", kDefaultMailer);
}

bool Email2::GetHeaderField(const char* name, torvane::StringBuffer& out) const
{
    return m_header.GetFieldValue(name, out);
}

void Email2::SetHeaderField(const char* name, const char* valueArg)
{
    if (!name || !*name)
        return;
    string value;
    // Line breaks are removed so that a value can't start a header line of its own: "a\r\nBcc: b"
    // is stored as "aBcc: b".
    for (char c : Text(valueArg))
        if (c != '\r' && c != '\n')
            value += c;
    string fieldName = name;
    // These fields have setters that do more than store text, such as updating a cached member or
    // encoding a display name. Writing them with ReplaceHeader would bypass that work.
    if (EqualsNoCase(fieldName, "Content-Transfer-Encoding"))
        SetTransferEncoding(value.c_str());
    else if (EqualsNoCase(fieldName, "Content-ID"))
        SetContentId(value.c_str());
    else if (EqualsNoCase(fieldName, "Date"))
        SetDate(value.c_str());
    else if (EqualsNoCase(fieldName, "From"))
        SetFromFull(value.c_str());
    else if (EqualsNoCase(fieldName, "Reply-To"))
        SetReplyTo(value.c_str());
    else
        ReplaceHeader(fieldName.c_str(), value);
}

void Email2::RemoveHeaderField(const char* name)
{
    if (!name)
        return;
    string fieldName = name;
    m_header.RemoveField(fieldName.c_str());
    // The members that mirror a field go with it. If the entries of m_to stayed, the next AddTo
    // would write them all back into the header.
    if (EqualsNoCase(fieldName, "to")) {
        m_to.DeleteAll();
    } else if (EqualsNoCase(fieldName, "cc")) {
        m_cc.DeleteAll();
    } else if (EqualsNoCase(fieldName, "content-type")) {
        m_contentType.clear();
        m_name.clear();
        m_protocol.clear();
        m_micalg.clear();
        m_boundary.clear();
        m_smimeType.clear();
        m_charset.Clear();
        m_formatFlowed = false;
    } else if (EqualsNoCase(fieldName, "Content-Disposition")) {
        m_disposition.clear();
        m_filename.clear();
    } else if (EqualsNoCase(fieldName, "Content-Transfer-Encoding")) {
        m_transferEncoding.clear();
    } else if (EqualsNoCase(fieldName, "Content-ID")) {
        m_contentId.clear();
    } else if (EqualsNoCase(fieldName, "From")) {
        m_fromText.clear();
        delete m_fromAddress;
        // Must be null after the delete, since the destructor deletes the pointer again and
        // SetFromAddress tests it to choose between changing and creating the address.
        m_fromAddress = nullptr;
    }
}

void Email2::GetTermValue(const char* name, torvane::StringBuffer& out)
{
    // The name "body" is a pseudo field that yields the body data; other names are looked up in
    // the header.
    if (name && EqualsNoCase(name, "body")) {
        DataBuffer body;
        GetBodyData(body);
        out.AppendData(body);
        return;
    }
    GetHeaderField(name, out);
}

unsigned Email2::EstimateSize() const
{
    // Works down the tree: each part adds its own header, body and children, and applies its own
    // signing and encryption flags before its total is added here.
    unsigned total = m_header.EstimateSize() + m_body.Get().GetSize();
    for (int i = 0; i < m_parts.GetCount(); ++i)
        total += m_parts.GetAtAs<Email2>(i)->EstimateSize();
    // The allowance for a signature is added ahead of the encryption step, because a message that
    // is signed and encrypted has its signature encrypted too.
    if (m_signOnSend)
        total += 2000;
    if (m_encryptOnSend)
        total = total * 100u / 80u;
    return total;
}

void Email2::ShrinkStrings()
{
    for (string* s : { &m_fromText, &m_contentType, &m_disposition, &m_transferEncoding, &m_contentId, &m_name,
             &m_protocol, &m_micalg, &m_boundary, &m_smimeType, &m_filename, &m_typeParam })
        s->shrink_to_fit();
}

void Email2::EncodeTextQ(const char* text, torvane::StringBuffer& out) const
{
    string value = Text(text);
    if (value.empty())
        return;
    // Text with a Q word in it is taken as encoded already and appended whole, with no folding.
    if (value.find("?Q?") != npos || value.find("?q?") != npos) {
        AppendTo(out, value);
        return;
    }
    // Code page 0 means that no charset is set, and the words are then labelled us-ascii.
    string name = m_charset.GetCodePage() != 0 ? Text(m_charset.GetName()) : string("us-ascii");
    if (m_charset.GetCodePage() != 0 && name.empty())
        name = "utf-8";
    EncodeText(value, name, false, out);
}

void Email2::EncodeTextB(const char* text, torvane::StringBuffer& out) const
{
    string value = Text(text);
    if (value.empty())
        return;
    if (value.find("?B?") != npos || value.find("?b?") != npos) {
        AppendTo(out, value);
        return;
    }
    string name = m_charset.GetCodePage() != 0 ? Text(m_charset.GetName()) : string("us-ascii");
    EncodeText(value, name, true, out);
}

void Email2::EncodePhrase(const char* text, torvane::StringBuffer& out) const
{
    if (!text)
        return;
    string value = text;
    // Both codings are looked for before one is chosen. EncodeTextB recognises B words alone and
    // EncodeTextQ recognises Q words alone, so either would encode the other's output a second
    // time.
    if (value.find("?Q?") != npos || value.find("?B?") != npos || value.find("?q?") != npos
        || value.find("?b?") != npos) {
        AppendTo(out, value);
        return;
    }
    if (IsBase64CodePage(m_charset.GetCodePage()))
        EncodeTextB(text, out);
    else
        EncodeTextQ(text, out);
}

// Senders and recipients.

namespace {

bool AddressAt(const ExtPtrArray& list, int index, torvane::StringBuffer& out)
{
    // An index outside the list returns false and leaves out unchanged.
    if (index < 0 || index >= list.GetCount())
        return false;
    list.GetAtAs<Rfc822Address>(index)->GetAddress(out);
    return true;
}

string WithoutAngles(string text)
{
    string out;
    for (char c : text)
        if (c != '<' && c != '>')
            out += c;
    return Trim(out);
}

} // namespace

bool Email2::GetToAddress(int index, torvane::StringBuffer& out) const { return AddressAt(m_to, index, out); }
bool Email2::GetCcAddress(int index, torvane::StringBuffer& out) const { return AddressAt(m_cc, index, out); }
bool Email2::GetBccAddress(int index, torvane::StringBuffer& out) const { return AddressAt(m_bcc, index, out); }

void Email2::GetFromAddress(torvane::StringBuffer& out) const
{
    if (m_fromAddress)
        m_fromAddress->GetAddress(out);
}

void Email2::FormatList(const ExtPtrArray& list, torvane::StringBuffer& out, bool decoded)
{
    string text;
    for (int i = 0; i < list.GetCount(); ++i) {
        auto* address = list.GetAtAs<Rfc822Address>(i);
        torvane::StringBuffer one;
        if (decoded)
            address->FormatDecoded(one);
        else
            address->FormatRaw(one);
        // Entries that format to nothing are left out together with their separator, so the list
        // never shows two commas in a row. The text is appended to out, which the caller clears if
        // needed.
        if (one.GetLength() == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += FromBuffer(one);
    }
    AppendTo(out, text);
}

void Email2::FormatToList(torvane::StringBuffer& out, bool decoded) const { FormatList(m_to, out, decoded); }
void Email2::FormatCcList(torvane::StringBuffer& out, bool decoded) const { FormatList(m_cc, out, decoded); }

void Email2::FormatBccList(torvane::StringBuffer& out) const
{
    string text;
    for (int i = 0; i < m_bcc.GetCount(); ++i) {
        // Writes bare addresses without display names, joined by a comma with no blank, unlike
        // FormatList.
        if (i > 0)
            text += ',';
        text += m_bcc.GetAtAs<Rfc822Address>(i)->GetAddressText();
    }
    AppendTo(out, text);
}

void Email2::FormatListEncoded(const ExtPtrArray& list, torvane::StringBuffer& out) const
{
    for (int i = 0; i < list.GetCount(); ++i) {
        if (i > 0)
            out.Append(",\r\n ");
        FormatAddressForHeader(*list.GetAtAs<Rfc822Address>(i), out);
    }
}

void Email2::FormatToListEncoded(torvane::StringBuffer& out) const { FormatListEncoded(m_to, out); }
void Email2::FormatCcListEncoded(torvane::StringBuffer& out) const { FormatListEncoded(m_cc, out); }

bool Email2::AddTo(const char* name, const char* address)
{
    // A line break would let the text after it be read as another recipient.
    if (!address || !*address || std::strpbrk(address, "\r\n"))
        return false;
    // The list takes ownership of the new address. The To field is then written anew from the
    // complete list, so m_to is the source and the field follows it.
    m_to.Append(new Rfc822Address(name, address));
    torvane::StringBuffer list;
    FormatToList(list, false);
    ReplaceHeader("To", FromBuffer(list));
    return true;
}

int Email2::AddList(ExtPtrArray& list, const char* text)
{
    if (!text)
        return 0;
    torvane::StringBuffer value;
    value.Append(text);
    if (value.ContainsNoCase("?Q?") || value.ContainsNoCase("?B?"))
        ContentCoding().DecodeWordsToUtf8(value);
    return Rfc822Address::ParseList(value.GetText(), list, true, nullptr);
}

int Email2::AddToList(const char* text, LogBase*)
{
    // Recipients are added to those already present; a caller who wants to replace them calls
    // ClearTo first.
    int count = AddList(m_to, text);
    torvane::StringBuffer list;
    FormatToList(list, false);
    ReplaceHeader("To", FromBuffer(list));
    return count;
}

int Email2::AddCcList(const char* text, LogBase*)
{
    int count = AddList(m_cc, text);
    torvane::StringBuffer list;
    FormatCcList(list, false);
    ReplaceHeader("Cc", FromBuffer(list));
    return count;
}

int Email2::AddBccList(const char* text, LogBase*)
{
    // No header field is written, in contrast to To and Cc, so that the blind recipients are not
    // shown to the others. For the same reason ClearBcc has just the list to empty.
    return AddList(m_bcc, text);
}

void Email2::ClearTo()
{
    m_to.DeleteAll();
    m_header.RemoveField("To");
}

void Email2::ClearCc()
{
    m_cc.DeleteAll();
    m_header.RemoveField("Cc");
}

void Email2::ClearBcc()
{
    m_bcc.DeleteAll();
}

void Email2::SetFromAddress(const char* text)
{
    // Text without '@' is ignored and the present sender stays.
    if (!text || !std::char_traits<char>::find(text, std::char_traits<char>::length(text), '@'))
        return;
    // An existing sender keeps its display name and gets a new address. Without one, the cached
    // From text, if there is any, supplies the name.
    if (m_fromAddress)
        m_fromAddress->SetAddress(text);
    else
        m_fromAddress = new Rfc822Address(m_fromText.empty() ? nullptr : m_fromText.c_str(), text);
    torvane::StringBuffer raw;
    m_fromAddress->FormatRaw(raw);
    ReplaceHeader("From", FromBuffer(raw));
    // A Return-Path that is already there is kept, so the envelope sender may differ from the From
    // address; GetReversePath looks at that field first.
    if (!m_header.HasField("return-path"))
        ReplaceHeader("Return-Path", m_fromAddress->GetAddressText());
}

namespace {

// The address of a From or Reply-To text with its display name as one UTF-8 Q word.
Rfc822Address* ParseWithEncodedName(const char* text)
{
    if (!text)
        return nullptr;
    torvane::StringBuffer buffer;
    buffer.Append(text);
    Rfc822Address* address = Rfc822Address::ParseOne(buffer, nullptr);
    if (!address)
        return nullptr;
    torvane::StringBuffer decoded;
    // The name is decoded before it is encoded, so one that arrives as an encoded word is not
    // wrapped twice. As utf-8 is not among the base64 charsets, a name "Ann" becomes
    // "=?utf-8?Q?Ann?=". The caller owns the returned address.
    address->GetNameDecoded(decoded);
    torvane::StringBuffer encoded;
    if (decoded.GetLength() > 0)
        EncodeWordByCharset(reinterpret_cast<const unsigned char*>(decoded.GetText()), unsigned(decoded.GetLength()),
            "utf-8", encoded);
    address->SetName(encoded.GetText());
    return address;
}

} // namespace

void Email2::SetFromFull(const char* text)
{
    Rfc822Address* address = ParseWithEncodedName(text);
    // Parsing comes before the delete, so text that gives no address leaves the old sender and its
    // field in place.
    if (!address)
        return;
    delete m_fromAddress;
    m_fromAddress = address;
    torvane::StringBuffer raw;
    address->FormatRaw(raw);
    ReplaceHeader("From", FromBuffer(raw));
    if (!m_header.HasField("return-path"))
        ReplaceHeader("Return-Path", address->GetAddressText());
}

void Email2::SetReplyTo(const char* text)
{
    Rfc822Address* address = ParseWithEncodedName(text);
    if (!address)
        return;
    torvane::StringBuffer raw;
    address->FormatRaw(raw);
    ReplaceHeader("Reply-To", FromBuffer(raw));
    // Reply-To has no address member; the object served to format the field and is released here.
    delete address;
}

// Finds the envelope sender by trying Return-Path, the sender object, the From field and finally
// Reply-To, and stops at the first that gives a non-empty address. The angles are stripped:
// "<a@b>" gives "a@b", and a Return-Path of "<>" counts as empty, so the search goes on. When all
// four fail, out ends up empty.
void Email2::GetReversePath(torvane::StringBuffer& out) const
{
    out.Clear();
    torvane::StringBuffer value;
    if (m_header.GetFieldValue("return-path", value)) {
        string path = WithoutAngles(FromBuffer(value));
        if (!path.empty()) {
            AppendTo(out, path);
            return;
        }
    }
    string path = m_fromAddress ? WithoutAngles(m_fromAddress->GetAddressText()) : string();
    value.Clear();
    if (path.empty() && m_header.GetFieldValue("from", value)) {
        Rfc822Address* address = Rfc822Address::ParseOne(value, nullptr);
        if (address) {
            path = WithoutAngles(address->GetAddressText());
            delete address;
        }
    }
    value.Clear();
    // Reply-To is written with its display name; the reverse path is the address alone.
    if (path.empty() && m_header.GetFieldValue("reply-to", value)) {
        Rfc822Address* address = Rfc822Address::ParseOne(value, nullptr);
        // A Reply-To that can't be parsed is used as plain text without its angles.
        path = WithoutAngles(address ? address->GetAddressText() : FromBuffer(value));
        delete address;
    }
    AppendTo(out, path);
}

void Email2::CopyRecipients(const Email2& other)
{
    torvane::StringBuffer to, cc, bcc;
    // The lists are copied by formatting and parsing them again, which creates new address
    // objects. Copying the pointers would have both nodes delete the same ones. The recipients are
    // added to those this node already has.
    FormatList(other.m_to, to, false);
    FormatList(other.m_cc, cc, false);
    FormatList(other.m_bcc, bcc, false);
    AddToList(to.GetText(), nullptr);
    AddCcList(cc.GetText(), nullptr);
    AddBccList(bcc.GetText(), nullptr);
}

void Email2::FormatAddressForHeader(const Rfc822Address& address, torvane::StringBuffer& out) const
{
    torvane::StringBuffer raw;
    address.FormatRaw(raw);
    // The raw form is good enough when there is no name to encode, no charset to encode it in, or
    // no byte above 7 bits.
    if (address.HasNoName() || m_charset.GetCodePage() == 0 || EqualsNoCase(Text(m_charset.GetName()), "us-ascii")
        || raw.Is7Bit()) {
        out.AppendBuffer(raw);
        return;
    }
    EncodeAddressText(raw.GetText(), out);
}

void Email2::EncodeAddressText(const char* textArg, torvane::StringBuffer& out) const
{
    string copy;
    for (const char* p = textArg ? textArg : ""; *p && copy.size() < 399; ++p)
        if (*p != '"')
            copy += *p;
    // The address is located by its last '@', because a display name may contain one too. The loop
    // below then walks back to the '<' or blank where the address starts.
    size_t at = copy.rfind('@');
    if (at == npos || at == 0) {
        AppendTo(out, copy);
        return;
    }
    size_t split = npos;
    for (size_t i = at; i-- > 0;) {
        if (copy[i] == '<') {
            split = i;
            break;
        }
        if (copy[i] == ' ' || copy[i] == '\t') {
            split = i;
            break;
        }
    }
    if (split == npos) {
        AppendTo(out, copy);
        return;
    }
    // The blanks between name and address are left to the second part. In "Zoë <z@x>" the '<' is
    // at byte 5 and split moves to 4, so the name is "Zoë" and the rest is " <z@x>".
    while (split > 0 && (copy[split - 1] == ' ' || copy[split - 1] == '\t'))
        --split;
    // Nothing stands before the address, so there is no name to encode and the text is written as
    // it is.
    if (split == 0) {
        AppendTo(out, copy);
        return;
    }
    string name = copy.substr(0, split);
    EncodePhrase(name.c_str(), out);
    string rest = copy.substr(split);
    // An encoded word must be set apart from what follows it. "Zoë<z@x>" has no blank of its own
    // and gets one here.
    if (rest.empty() || rest[0] != ' ')
        out.Append(" ");
    AppendTo(out, rest);
}
