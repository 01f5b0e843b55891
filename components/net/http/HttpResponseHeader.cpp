/*
 * Turns the raw text of a response head into a status code, reason, body length and field list,
 * and answers lookups from them. A reader first finds the end of the head with HttpHeadLength and
 * gives its lines CR LF ends with HttpHeadWithCrLf, because ParseText takes the first '\r' as the
 * end of the status line and stops after the code when there is none. ParseText clears the old
 * state, reads the status line and the length, then hands the remaining lines to ParseFieldBlock.
 * Parameter and cookie lookups copy the stored fields into a MimeHeader and let its parser split
 * the values.
 */
#include "components/net/http/HttpResponseHeader.h"

#include "components/mail/mime/MimeField.h"
#include "components/mail/mime/MimeHeader.h"
#include "components/net/Cookie.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>

namespace {

// Header lines of one block; a line starting with white space continues the one before.
void ParseFieldBlock(const char* p, HttpFields& fields)
{
    // The field being collected. It is added once the next line proves not to continue it, or
    // after the loop.
    std::string name, value;
    bool open = false;
    while (*p) {
        const char* end = std::strstr(p, "\r\n");
        const char* lf = std::strchr(p, '\n');
        size_t len;
        size_t skip;
        // The nearer line end wins. In "A: 1\nB: 2\r\n" the bare LF is at 4 and the CR LF at 9, so
        // the first line is 4 long and 1 is skipped.
        if (end && (!lf || end <= lf)) {
            len = size_t(end - p);
            skip = 2;
        } else if (lf) {
            len = size_t(lf - p);
            skip = 1;
        } else {
            len = std::strlen(p);
            skip = 0;
        }
        std::string line(p, len);
        p += len + skip;
        // A CR can be left over from "\r\r\n", or from a last line that has no LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The empty line ends the fields, so body text behind it is not read as fields.
        if (line.empty())
            break;
        // With no open field there is nothing to continue, so an indented line is then parsed as a
        // field of its own.
        if ((line[0] == ' ' || line[0] == '\t') && open) {
            // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            value += " " + HttpTrim(line);
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
            continue;
        }
        if (open)
            fields.Add(name, HttpTrim(value));
        size_t colon = line.find(':');
        // A line with no colon, or with nothing before it, is dropped, and an indented line after
        // it is not joined to the earlier field.
        open = colon != std::string::npos && colon > 0;
        if (open) {
            name = HttpTrim(line.substr(0, colon));
            value = line.substr(colon + 1);
        }
        if (skip == 0)
            break;
    }
    // The last field has no following line to trigger its Add.
    if (open)
        fields.Add(name, HttpTrim(value));
}

} // namespace

void HttpResponseHeader::Reset()
{
    m_fields.Clear();
    m_reasonText.clear();
    m_statusLine.clear();
    m_statusCode = 0;
    m_contentLength = 0;
    m_hasContentLength = false;
}

void HttpResponseHeader::ResetToBare200()
{
    m_statusCode = 200;
    m_reasonText.clear();
    m_fields.Clear();
    m_contentLength = 0;
    m_hasContentLength = false;
}

void HttpResponseHeader::CopyFrom(const HttpResponseHeader& other)
{
    m_statusCode = other.m_statusCode;
    m_reasonText = other.m_reasonText;
    m_contentLength = other.m_contentLength;
    m_fields = other.m_fields;
}

void HttpResponseHeader::ParseText(const char* text)
{
    // Clearing comes before the null check, so a null text leaves an empty header, not the
    // previous response.
    Reset();
    if (!text)
        return;
    const char* cr = std::strchr(text, '\r');
    if (cr)
        m_statusLine.assign(text, size_t(cr - text));
    if (std::strncmp(text, "HTTP", 4) != 0)
        return;
    const char* space = std::strchr(text, ' ');
    // A space behind the first CR belongs to a later line, as in "HTTP/1.1\r\nA: b", and must not
    // introduce the code.
    if (!space || (cr && space > cr))
        return;
    const char* p = space + 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return;
    long long code = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Growth stops at six digits, so the value fits an int: "1234567" gives 123456. The
        // remaining digits are still stepped over, so p ends behind the number.
        if (code < 100000)
            code = code * 10 + (*p - '0');
        ++p;
    }
    m_statusCode = static_cast<int>(negative ? -code : code);
    if (!cr)
        return;
    // A line that ends after its code ("HTTP/1.1 200") still heads the fields: without them, a
    // body with a length was waited for as one without, to the read time-out.
    if (*p == ' ')
        m_reasonText = HttpTrim(std::string(p + 1, size_t(cr - (p + 1) > 0 ? cr - (p + 1) : 0)));
    else if (p != cr)
        return;

    // The length is taken from the raw text, not from m_fields. The first matching line wins, in
    // any letter case, and 17 skips the CR LF and the 15 characters of the name with its colon.
    const char* cl = nullptr;
    for (const char* q = std::strstr(text, "\r\n"); q; q = std::strstr(q + 2, "\r\n"))
        if (strncasecmp(q + 2, "Content-Length:", 15) == 0) {
            cl = q + 17;
            break;
        }
    if (cl) {
        // Set even when no digit follows, so a length of 0 can be told from an absent one.
        m_hasContentLength = true;
        while (*cl == ' ' || *cl == '\t')
            ++cl;
        bool neg = *cl == '-';
        if (*cl == '-' || *cl == '+')
            ++cl;
        std::int64_t v = 0;
        while (std::isdigit(static_cast<unsigned char>(*cl))) {
            int d = *cl - '0';
            // Tests before multiplying, since signed overflow is undefined. With v at
            // 922337203685477580, a digit 7 still fits and an 8 does not.
            if (v > (INT64_MAX - d) / 10) {
                v = INT64_MAX;  // far beyond any body we accept; the reader refuses it
                break;
            }
            v = v * 10 + d;
            ++cl;
        }
        m_contentLength = neg ? -v : v;
    }

    // Step past the status line's CR LF; ParseFieldBlock would take it for the empty line and stop
    // before the first field.
    const char* f = cr;
    while (*f == '\r' || *f == '\n' || *f == ' ' || *f == '\t')
        ++f;
    ParseFieldBlock(f, m_fields);
}

bool HttpResponseHeader::GetFieldParam(const char* fieldName, const char* paramName, std::string& out) const
{
    out.clear();
    std::string value;
    if (!fieldName || !paramName || !m_fields.Get(fieldName, value))
        return false;
    // The MIME header's reader, which keeps quoted ';' and '=' inside their value.
    MimeHeader header;
    auto* field = new MimeField();
    field->SetNameValue(fieldName, "");
    field->SetValue(value.c_str());
    header.AddField(field);
    torvane::StringBuffer found;
    if (!header.GetFieldParam(fieldName, paramName, found))
        return false;
    out.assign(found.GetText(), size_t(found.GetLength()));
    return true;
}

void HttpResponseHeader::GetCharset(std::string& out) const
{
    // The result can be ignored: GetFieldParam empties out before it looks, so a missing parameter
    // gives an empty charset.
    GetFieldParam("Content-Type", "charset", out);
}

void HttpResult::Reset()
{
    redirected = redirectFromCacheFailed = fromCache = sendFailed = false;
    cacheStatus = 0;
    finalUrl.clear();
    responseHeader.Reset();
}

void HttpResponseHeader::GetCookies(std::vector<std::unique_ptr<Cookie>>& out, const char* defaultDomain) const
{
    MimeHeader cookies;
    for (const auto& field : m_fields.All()) {
        // The whole name must match, so a field such as "Set-CookieX" is passed over.
        if (strcasecmp(field.first.c_str(), "Set-Cookie") != 0 && strcasecmp(field.first.c_str(), "Set-Cookie2") != 0)
            continue;
        // The value as it came: a cookie value is no encoded word.
        auto* copy = new MimeField();
        copy->SetNameValue(field.first.c_str(), "");
        copy->SetValue(field.second.c_str());
        cookies.AddField(copy);
    }
    cookies.CollectCookies(out, defaultDomain);
}

size_t HttpHeadLength(const std::string& bytes)
{
    // An empty line is a line end directly followed by another. "A\n\nB" gives 3 and "A\r\n\r\nB"
    // gives 5. Bytes that stop after "\n\r" give npos, so the caller can read on and ask again.
    for (size_t lineEnd = bytes.find('\n'); lineEnd != std::string::npos; lineEnd = bytes.find('\n', lineEnd + 1)) {
        size_t next = lineEnd + 1;
        if (next < bytes.size() && bytes[next] == '\n')
            return next + 1;
        if (next + 1 < bytes.size() && bytes[next] == '\r' && bytes[next + 1] == '\n')
            return next + 2;
    }
    return std::string::npos;
}

std::string HttpHeadWithCrLf(const std::string& bytes, size_t length)
{
    std::string head;
    head.reserve(length + 16);
    for (size_t i = 0; i < length && i < bytes.size(); ++i) {
        // A CR goes in only where the LF has none: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            head += '\r';
        head += bytes[i];
    }
    return head;
}
