/*
 * Turns the verb, path, header fields and form items a caller has set into the bytes of an HTTP
 * request. BuildRequestPieces picks the body by verb and body kind, fixes the content headers to
 * match, and only then renders the fields. Multipart posts take their own path through
 * BuildMultipartPieces, which splits the body into text and file pieces so that files need not be
 * loaded to compute the length. The text-building methods run the same code and join the pieces
 * into one string. Rendering is not read-only: it edits the stored fields or the last boundary.
 */
#include "components/net/http/HttpRequest.h"

#include "components/foundation/CharsetNames.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/EncodingConvert.h"
#include "components/foundation/LogBase.h"
#include "components/mail/mime/MimeMessage2.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <iterator>
#include <strings.h>

namespace {

const char kCrlf[] = "\r\n";

// Drops each CR and writes each LF as CR LF, so "a\nb" and "a\r\nb" give the same result and a CR
// on its own disappears. Null gives an empty string.
std::string NormaliseLineEnds(const char* value)
{
    std::string out;
    for (const char* p = value; p && *p; ++p) {
        if (*p == '\r')
            continue;
        if (*p == '\n')
            out += "\r\n";
        else
            out += *p;
    }
    return out;
}

constexpr int kUtf8CodePage = 65001;

std::string RandomBoundary()
{
    // One generator per thread, seeded on first use, so concurrent requests share no generator
    // state and need no lock.
    static thread_local std::mt19937_64 rng(std::random_device{}());
    char buf[64];
    std::snprintf(buf, sizeof buf, "----------vornalt%016llx%08llx",
        static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng() & 0xFFFFFFFFu));
    return buf;
}

// A field name is copied into a quoted string; keep it from breaking out of it.
std::string SafeQuoted(const std::string& s)
{
    // For example, a"b becomes a\"b, while a line break inside the name is dropped rather than
    // escaped.
    std::string out;
    for (char c : s) {
        if (c == '\r' || c == '\n' || c == '\0')
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string HttpSafeUploadName(const std::string& path)
{
    // Both separators count on every platform: C:\docs\a.txt and /docs/a.txt both give a.txt.
    size_t slash = path.find_last_of("/\\");
    return SafeQuoted(slash == std::string::npos ? path : path.substr(slash + 1));
}

void HttpRequestData::SetField(const std::string& name, const std::string& value)
{
    // Names are compared exactly, case included, and only the first match is updated. A new name
    // goes to the end, which fixes its place in the rendered form.
    for (auto& item : m_items)
        if (item.name == name) {
            item.value = value;
            // For a file item this makes SendsFile false, so the value is sent instead of the
            // file. The item keeps its fileName, so a multipart part still carries the filename
            // and the type derived from it.
            item.valueReplacesFile = !item.isParam;
            return;
        }
    HttpRequestItem item;
    item.name = name;
    item.value = value;
    m_items.push_back(std::move(item));
}

std::string HttpRequestData::BuildFormEncoded(const char* charset, bool* filesRead) const
{
    // UTF-8 unless the charset names another code page the converter knows.
    int codePage = charset && strcasecmp(charset, "utf-8") != 0 ? CodePageFromCharsetName(charset) : 0;
    auto encoded = [codePage](const std::string& text) {
        // Code page 0 marks a null or "utf-8" charset; the stored text is UTF-8 already and needs
        // no conversion.
        if (codePage == 0 || codePage == kUtf8CodePage || text.empty())
            return text;
        DataBuffer converted;
        EncodingConvert().Convert(kUtf8CodePage, codePage, reinterpret_cast<const unsigned char*>(text.data()),
            unsigned(text.size()), converted);
        return std::string(reinterpret_cast<const char*>(converted.GetData()), converted.GetSize());
    };
    // Names too: a name holding '&', '=' or '%' would otherwise split or change the form (D347).
    auto percentEncoded = [](const std::string& bytes, std::string& out) {
        // The bytes are read as unsigned so that values above 0x7F print as two hex digits: 0xE9
        // gives %E9. A negative char would be widened to a negative int and print as eight digits.
        for (unsigned char c : bytes) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                out += static_cast<char>(c);
            else if (c == ' ')
                out += '+';
            else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
    };
    if (filesRead)
        *filesRead = true;
    std::string out;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const HttpRequestItem& item = m_items[i];
        if (i)
            out += '&';
        percentEncoded(encoded(item.name), out);
        out += '=';
        if (!item.SendsFile()) {
            percentEncoded(encoded(item.value), out);
            continue;
        }
        // A file's bytes go as they are, in no code page.
        HttpBodyPiece file;
        file.path = item.fileName;
        file.size = item.fileSize;
        std::string bytes;
        // A failed read does not stop the loop, and a later success does not set the flag back to
        // true. The caller has to test it before using the form.
        if (!HttpReadBodyFile(file, bytes) && filesRead)
            *filesRead = false;
        percentEncoded(bytes, out);
    }
    return out;
}

void HttpRequestData::BuildMultipartPieces(const std::string& boundary, std::vector<HttpBodyPiece>& pieces,
    bool placeholders) const
{
    pieces.clear();
    // The list starts with a text piece, and each file adds itself plus a new text piece, so
    // back() is text whenever a part begins. One parameter followed by one file gives three
    // pieces: text, file, text.
    pieces.emplace_back();
    for (const auto& item : m_items) {
        std::string& text = pieces.back().text;
        text += "--" + boundary + kCrlf;
        text += "Content-Disposition: form-data; name=\"" + SafeQuoted(item.name) + "\"";
        const char* type = "application/octet-stream";
        if (!item.fileName.empty()) {
            text += "; filename=\"" + HttpSafeUploadName(item.fileName) + "\"";
            size_t dot = item.fileName.rfind('.');
            if (dot != std::string::npos)
                type = MimeMessage2::GetMimeTypeForExtension(item.fileName.c_str() + dot + 1);
        }
        text += kCrlf;
        text += std::string("Content-Type: ") + type + kCrlf + kCrlf;
        if (placeholders) {
            text += "FILE_DATA_HERE";
        } else if (!item.SendsFile()) {
            // Text parameters go as UTF-8: the services we post to expect it and nothing is lost.
            text += item.value;
        } else {
            HttpBodyPiece file;
            file.path = item.fileName;
            file.size = item.fileSize;
            pieces.push_back(std::move(file));
            pieces.emplace_back();
        }
        // Uses back() again because adding the file piece may have reallocated the vector and left
        // the reference text dangling; after a file, this line end belongs in the new piece
        // anyway.
        pieces.back().text += kCrlf;
    }
    pieces.back().text += "--" + boundary + "--" + kCrlf;
    // Text sizes are set last, once no more text is appended. File pieces keep the size recorded
    // when the file was added.
    for (auto& piece : pieces)
        if (piece.path.empty())
            piece.size = piece.text.size();
}

bool HttpReadBodyFile(const HttpBodyPiece& piece, std::string& out)
{
    std::ifstream in(piece.path, std::ios::binary);
    if (!in)
        return false;
    out.resize(size_t(piece.size));
    in.read(out.data(), std::streamsize(out.size()));
    // Accepts the file only if it has exactly the announced size: with size 100, a file of 99
    // bytes fails the count and one of 101 fails the end test. The count must be read first,
    // because peek resets it.
    return std::uint64_t(in.gcount()) == piece.size && in.peek() == std::char_traits<char>::eof();
}

void HttpRequest::SelectGet()
{
    // Items already set are kept; a GET sends them in the query string.
    m_verb = HttpVerb::Get;
    m_fields.Remove("Content-Type");
    m_fields.Remove("content-length");
}

void HttpRequest::SelectFormPost()
{
    m_verb = HttpVerb::Post;
    m_fields.Replace("Content-Type", "application/x-www-form-urlencoded");
    m_bodyKind = FormBodyKind::UrlEncoded;
}

void HttpRequest::SelectMultipartPost()
{
    m_verb = HttpVerb::Post;
    // The multipart header writes its own type and length lines after the stored fields, so stored
    // ones would appear twice.
    m_fields.Remove("Content-Type");
    m_fields.Remove("content-length");
    m_bodyKind = FormBodyKind::Multipart;
}

void HttpRequest::SetFormField(const char* name, const char* value)
{
    std::string cleaned;
    // Removes blanks inside the name as well as around it: " first name " becomes "firstname".
    for (char c : HttpTrim(name ? name : ""))
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            cleaned += c;
    m_items.SetField(cleaned, NormaliseLineEnds(value));
}

bool HttpRequest::AddUploadFile(const char* name, const char* path, LogBase* log)
{
    // Only the size is taken now: the bytes go from the file to the connection when sending.
    std::ifstream in(path ? path : "", std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so the position is the file size; -1 marks a failed open.
    std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (!in.is_open() || size < 0) {
        if (log) {
            log->LogError("Failed to read the upload file");
            log->LogData("path", path ? path : "");
        }
        return false;
    }
    HttpRequestItem item;
    item.name = name ? name : "";
    // Path cannot be null here: null was opened as an empty name, which fails and returns above.
    item.fileName = path;
    item.fileSize = std::uint64_t(size);
    item.isParam = false;
    m_items.AddItem(std::move(item));
    return true;
}

std::string HttpRequest::RenderedFields(const char* extraLines) const
{
    // The result should carry no line end of its own, because the caller puts CR LF before it and
    // the blank line after it. The second trim also removes the leading CR LF left when there are
    // extra lines but no stored fields.
    std::string header = HttpTrim(m_fields.Render());
    if (extraLines && *extraLines)
        header = HttpTrim(header + kCrlf + extraLines);
    return header;
}

void HttpRequest::BuildRequestText(std::string& out, std::string& headerCopy, const char* extraLines,
    const char* urlPrefix)
{
    std::vector<HttpBodyPiece> pieces;
    const std::string* held = nullptr;
    BuildRequestPieces(out, headerCopy, extraLines, urlPrefix, pieces, held);
    if (held)
        out += *held;
    for (const auto& piece : pieces) {
        std::string bytes;
        if (piece.path.empty())
            out += piece.text;
        else if (HttpReadBodyFile(piece, bytes))
            out += bytes;
    }
}

bool HttpRequest::BuildRequestPieces(std::string& head, std::string& headerCopy, const char* extraLines,
    const char* urlPrefix, std::vector<HttpBodyPiece>& body, const std::string*& heldBody)
{
    head.clear();
    body.clear();
    heldBody = nullptr;
    // This rendering uses placeholders for host and file data, leaves out the extra lines and
    // opens no upload file.
    if (IsMultipartPost()) {
        BuildMultipartPieces("HOSTNAME", "", urlPrefix, nullptr, head, headerCopy, body, true);
        return true;
    }
    bool filesRead = true;
    std::string prefix = urlPrefix ? urlPrefix : "";
    switch (m_verb) {
    case HttpVerb::Get:
    case HttpVerb::Head:
        head = (m_verb == HttpVerb::Get ? "GET " : "HEAD ") + prefix + m_path;
        if (m_verb == HttpVerb::Get && !m_items.Empty()) {
            // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            // Items a=1 and b="x y" give "?a=1&b=x+y". A HEAD request gets no query from its
            // items.
            head += "?" + m_items.BuildFormEncoded(m_charset.c_str(), &filesRead);
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
        }
        // This changes the stored fields, not just the output: a Content-Type set earlier is gone
        // after a GET has been rendered.
        m_fields.Remove("Content-Type");
        m_fields.Remove("content-length");
        break;
    case HttpVerb::Post:
    case HttpVerb::Put: {
        head = (m_verb == HttpVerb::Post ? "POST " : "PUT ") + prefix + m_path;
        std::uint64_t length = 0;
        if (m_bodyKind == FormBodyKind::UrlEncoded) {
            // The temporary string behind c_str() lives until the end of this statement, long
            // enough for Replace to copy it.
            m_fields.Replace("Content-Type", m_sendCharset
                    ? ("application/x-www-form-urlencoded; charset=" + m_charset).c_str()
                    : "application/x-www-form-urlencoded");
            HttpBodyPiece form;
            form.text = m_items.BuildFormEncoded(m_charset.c_str(), &filesRead);
            form.size = length = form.text.size();
            body.push_back(std::move(form));
        } else if (m_bodyKind != FormBodyKind::Multipart) {
            m_fields.Replace("Content-Type", m_bodyKind == FormBodyKind::TextXml ? "text/xml" : "application/xml");
            // Only a pointer is handed out, so calling SetXmlBody before the body is sent would
            // change the bytes after their length was put in the header.
            heldBody = &m_xmlBody;
            length = m_xmlBody.size();
        }
        // Has to come after the body is built and before RenderedFields reads the fields, or the
        // header would carry an old length.
        m_fields.Replace("content-length", std::to_string(length).c_str());
        break;
    }
    default:
        head = "DELETE " + prefix + m_path;
        m_fields.Remove("Content-Type");
        m_fields.Remove("content-length");
        break;
    }
    head += " HTTP/" + m_httpVersion;
    std::string fields = RenderedFields(extraLines);
    if (!fields.empty())
        head += kCrlf + fields;
    headerCopy = head;
    head += "\r\n\r\n";
    return filesRead;
}

// Joins the header and pieces in order, reading each upload file into memory as its turn comes.
void HttpRequest::BuildMultipartRequest(const char* host, const char* authorization, const char* urlPrefix,
    const char* extraLines, std::string& out, std::string& headerCopy)
{
    std::vector<HttpBodyPiece> pieces;
    BuildMultipartPieces(host, authorization, urlPrefix, extraLines, out, headerCopy, pieces);
    for (const auto& piece : pieces) {
        std::string bytes;
        if (piece.path.empty())
            out += piece.text;
        else if (HttpReadBodyFile(piece, bytes))
            out += bytes;
    }
}

void HttpRequest::BuildMultipartPieces(const char* host, const char* authorization, const char* urlPrefix,
    const char* extraLines, std::string& head, std::string& headerCopy, std::vector<HttpBodyPiece>& body,
    bool placeholders)
{
    std::string header = "POST " + std::string(urlPrefix ? urlPrefix : "") + m_path + " HTTP/" + m_httpVersion + kCrlf;
    // A host field set by the caller takes precedence over the host argument.
    if (!m_fields.Has("host"))
        header += std::string("Host: ") + (host ? host : "") + kCrlf;
    if (authorization && *authorization)
        header += std::string("Authorization: ") + authorization + kCrlf;
    std::string fields = HttpTrim(m_fields.Render());
    if (!fields.empty())
        header += fields + kCrlf;
    if (extraLines && *extraLines) {
        header += extraLines;
        // Without this line end, the Content-Type line added below would run on from the last
        // extra line.
        if (header.size() < 2 || header.compare(header.size() - 2, 2, kCrlf) != 0)
            header += kCrlf;
    }

    // A boundary that occurs inside a part would cut it short: draw again. Files are not read
    // for this: the boundary holds 96 random bits, which no file can know beforehand.
    std::string boundary;
    // The cap keeps the loop finite; if all hundred draws clash, the last one is used.
    for (int attempt = 0; attempt < 100; ++attempt) {
        boundary = RandomBoundary();
        bool clash = false;
        for (const auto& item : m_items.Items())
            if (item.value.find(boundary) != std::string::npos)
                clash = true;
        if (!clash)
            break;
    }
    m_lastBoundary = boundary;
    // The body is laid out before the header is finished because Content-Length is the sum of the
    // piece sizes. Files count with the size recorded when they were added, so one that changes
    // afterwards no longer matches the header.
    m_items.BuildMultipartPieces(boundary, body, placeholders);
    std::uint64_t length = 0;
    for (const auto& piece : body)
        length += piece.size;
    header += "Content-Type: multipart/form-data; boundary=" + boundary + kCrlf;
    header += "Content-Length: " + std::to_string(length);
    headerCopy = header;
    head = header + "\r\n\r\n";
}
