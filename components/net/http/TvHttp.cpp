/*
 * Runs a request for the public classes and decodes the response text. The Tv classes own a Cls
 * object each and forward to it; TvHttp wraps the application's callback in an adapter, ClsHttp
 * passes the request to its connection pool, and the pool fills the result and body of a new
 * response. A failed request yields null, and its log stays readable until the next request clears
 * it.
 */
#include "components/net/http/TvHttp.h"

#include "components/foundation/CharsetNames.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/EncodingConvert.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/StringBuffer.h"

std::string ClsHttpResponse::GetCharset() const
{
    std::string charset;
    m_result.responseHeader.GetFieldParam("content-type", "charset", charset);
    return HttpTrim(charset);
}

std::string ClsHttpResponse::GetBodyText() const
{
    std::string charset = GetCharset();
    if (charset.empty())
        charset = "iso-8859-1";
    // Without a zero byte find gives npos, and substr then keeps the whole body.
    std::string bytes = m_body.substr(0, m_body.find('\0'));
    int codePage = CodePageFromCharsetName(charset.c_str());
    // UTF-8 is handed back as it came, without a check that it is well formed.
    if (codePage == 65001)
        return bytes;
    if (codePage <= 0)
        codePage = 28591;  // an unknown name reads as ISO-8859-1
    DataBuffer out;
    EncodingConvert convert;
    if (!convert.Convert(codePage, 65001, reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()),
            out))
        return bytes;
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

ClsHttp::ClsHttp()
{
    m_settings.cacheControl.updateCache = false;
    m_settings.cacheControl.fetchFromCache = false;
}

// The pool is closed here, while m_log still exists to take its messages.
ClsHttp::~ClsHttp() { m_pool.CloseAll(m_log); }

int ClsHttp::ConnectCount() const { return m_pool.ConnectCount(); }

ClsHttpResponse* ClsHttp::SynchronousRequest(const char* host, int port, bool useTls, ClsHttpRequest& request,
    ProgressEvent* event)
{
    m_log.ClearLog();
    LogContextScope scope(m_log, "SynchronousRequest");
    m_log.LogData("DllDate", "Sep 14 2007");
    std::string cleaned = HttpCleanHost(host);
    // Held by the unique_ptr until success is known, so a failed request frees it.
    auto response = std::make_unique<ClsHttpResponse>();
    response->SetDomain(cleaned);

    std::unique_ptr<ProgressMonitor> monitor;
    if (event)
        monitor = std::make_unique<ProgressMonitor>(event, 100);
    const bool ok = m_pool.Request(m_settings, cleaned.c_str(), port, useTls, request.Request(), response->Result(),
        response->Body(), m_log, monitor.get());
    // A failed request leaves the header of the last successful one in m_result.
    if (ok)
        m_result.requestHeader = response->Result().requestHeader;
    if (monitor)
        monitor->Complete();
    return ok ? response.release() : nullptr;
}

TvHttpResponse::TvHttpResponse() : m_impl(new ClsHttpResponse) { }
TvHttpResponse::~TvHttpResponse() { delete m_impl; }
TvHttpRequest::TvHttpRequest() : m_impl(new ClsHttpRequest) { }
TvHttpRequest::~TvHttpRequest() { delete m_impl; }
TvHttp::TvHttp() : m_impl(new ClsHttp) { }
TvHttp::~TvHttp() { delete m_impl; }

TvHttpResponse* TvHttp::SynchronousRequest(const char* host, int port, bool useTls, TvHttpRequest& request)
{
    // The adapter lives on the stack, which is enough because the request finishes before this
    // method returns.
    TvHttpCb adapter(m_callback);
    ClsHttpResponse* response = m_impl->SynchronousRequest(host, port, useTls, request.Impl(), &adapter);
    // The new wrapper takes over the response and deletes it in its destructor.
    return response ? new TvHttpResponse(response) : nullptr;
}

void TvHttp::GetErrorLogText(TvString& out)
{
    torvane::StringBuffer text;
    m_impl->Log().RenderText(text);
    out.SetUtf8(text.GetText());
}
