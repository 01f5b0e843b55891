/*
 * Builds one HTTP request from the sorted fields and the file list, sends it synchronously and
 * sorts the outcome into reply text or error text. A caller clears the lists, adds fields, sends,
 * and then reads the reply through the element getters, each of which parses the stored reply text
 * afresh. Only a reply with status 200 replaces that text, so after a failed call the getters
 * still answer from the last good one.
 */
#include "postprocess/flickr/RestRequest.h"

#include "components/foundation/TvString.h"
#include "components/foundation/TvXml.h"
#include "components/mail/mime/MimeText.h"
#include "components/net/http/TvHttp.h"
#include "engine/ToTvString.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/base/TextCase.h"

#include <algorithm>
#include <memory>

namespace {

// The reply's first element with the tag, searched breadth-first from the root; null when the
// reply does not parse or has none.
std::unique_ptr<TvXml> findReplyElement(const std::u16string& reply, std::u16string_view tag)
{
    TvXml document;
    if (!document.LoadXml(ToAnsiText(reply).c_str()))
        return nullptr;
    return std::unique_ptr<TvXml>(document.SearchForTag(nullptr, ToAnsiText(tag).c_str()));
}

}

int CompareParamNames(std::u16string_view a, std::u16string_view b)
{
    // Only the shared length is compared by character; a name that is a prefix of the other then
    // sorts first. For "api" and "api_key", n is 3, all three characters match, and the shorter
    // size gives -1.
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = AsciiToLower(a[i]);
        char16_t y = AsciiToLower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void CRestRequest::AddParam(std::u16string_view value, std::u16string_view name)
{
    auto position = m_params.begin();
    // Stepping past equal names as well keeps duplicates in the order they were added. Adding
    // "tags", "api_key" and "Perms" in turn leaves api_key, Perms, tags, because case is ignored.
    while (position != m_params.end() && CompareParamNames(position->name, name) <= 0)
        ++position;
    m_params.insert(position, DataParam { std::u16string(name), std::u16string(value) });
}

void CRestRequest::AddPhotoFile(std::u16string_view path)
{
    m_files.push_back(FileParam { u"photo", std::u16string(path) });
}

void CRestRequest::ClearParams()
{
    // The reply and error texts stay, so a value from the last reply can still be read after the
    // lists are emptied for the next call.
    m_params.clear();
    m_files.clear();
}

int CRestRequest::SendRequest(std::u16string_view host, std::u16string_view path, bool multipart, int port)
{
    TvHttp http;
    TvHttpRequest request;
    request.SetPath(ToAnsiText(path).c_str());
    if (!multipart) {
        request.SelectGet();
    } else if (!m_files.empty()) {
        request.SelectMultipartPost();
        for (const FileParam& file : m_files) {
            if (!request.AddUploadFile(ToAnsiText(file.name).c_str(), ToComponentPath(file.path).c_str())) {
                // Returning here comes before the synchronous call below, so one unreadable file
                // stops the whole upload.
                m_errorText = u"Unable to read the file " + file.path;
                return 1;
            }
        }
    }
    for (const DataParam& param : m_params)
        request.AddFormField(ToAnsiText(param.name).c_str(), ToAnsiText(param.value).c_str());

    std::unique_ptr<TvHttpResponse> response(http.SynchronousRequest(ToAnsiText(host).c_str(), port, false, request));
    if (!response) {
        TvString text;
        http.GetErrorLogText(text);
        m_errorText = FromTvString(text);
        return 1;
    }
    TvString body;
    TvString charset;
    response->GetCharset(charset);
    // The body is cut at its first NUL; without one, find gives npos and substr keeps everything.
    const std::string bytes = response->GetBody().substr(0, response->GetBody().find('\0'));
    // The service sends its UTF-8 XML as "text/xml" without a charset: read as HTTP's default
    // (ISO-8859-1), every non-ASCII name would come back garbled.
    if (!*charset.GetUtf8() && mimetext::IsValidUtf8(bytes))
        body.SetUtf8(bytes.c_str());
    else
        response->GetBodyText(body);
    // Standard output belongs to the command-line runner's user: nothing is printed here.
    if (response->GetStatusCode() == 200) {
        m_replyText = FromTvString(body);
        return 0;
    }
    TvString statusLine;
    response->GetStatusLine(statusLine);
    m_errorText = FromTvString(statusLine) + FromTvString(body);
    m_failedStatusLine = FromTvString(statusLine);
    m_failedBody = FromTvString(body);
    return 6;
}

std::u16string CRestRequest::GetReplyElementText(std::u16string_view tag) const
{
    std::unique_ptr<TvXml> element = findReplyElement(m_replyText, tag);
    if (!element)
        return std::u16string();
    TvString content;
    element->GetContent(content);
    return FromTvString(content);
}

std::u16string CRestRequest::GetReplyUserAttribute(std::u16string_view attribute) const
{
    return GetReplyElementAttribute(u"user", attribute);
}

std::u16string CRestRequest::GetReplyElementAttribute(std::u16string_view tag, std::u16string_view attribute) const
{
    std::unique_ptr<TvXml> element = findReplyElement(m_replyText, tag);
    if (!element)
        return std::u16string();
    TvString value;
    // A missing element, a missing attribute and an empty attribute all give the same empty text,
    // so callers cannot tell them apart.
    if (!element->GetAttrValue(ToAnsiText(attribute).c_str(), value))
        return std::u16string();
    return FromTvString(value);
}
