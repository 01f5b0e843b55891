/*
 * Talks to Flickr's web service: it gets a frob, opens the page where the user approves it, trades
 * it for a token and uploads photos. Each of these calls clears the parameter list, fills it,
 * signs it and then sends it or builds a link from it, so the signature has to come last. Signing
 * in needs GetFrob(), OpenAuthorizationPage() and GetToken() in that order, with m_frob carried
 * between them. An upload needs only the token in m_authToken.
 */
#include "postprocess/flickr/FlickrClient.h"

#include "components/crypto/TvCrypt.h"
#include "components/foundation/TvByteData.h"
#include "components/foundation/TvString.h"
#include "engine/LogFile.h"
#include "engine/TextHelpers.h"
#include "postprocess/GalleryPages.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/base/Unicode.h"
#include "platform/shell/ShellExecute.h"

#include <cstdlib>
#include <mutex>

const char16_t kFlickrApiKey[] = u"3b7f90b210983109817fc0279d28d1eb";
const char16_t kFlickrSharedSecret[] = u"8d64d7d1dc09b43c";
const char16_t kFlickrHost[] = u"api.flickr.com";

namespace {
// How much of a failed reply's body reaches the log.
constexpr std::size_t kReplyExcerptLength = 300;

// Guards g_opener, which all clients in the process share.
std::mutex g_openerLock;
AuthorizationPageOpener g_opener;

bool openWithDesktop(const std::u16string& address)
{
    // ShellExecuteW reports success by a value above 32; smaller values are error codes.
    return reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL))
        > 32;
}

// "host:port" with a port in 1-65535; anything else leaves the defaults.
void readEndpointOverride(std::u16string& host, int& port)
{
    const char* value = std::getenv(kFlickrEndpointVariable);
    if (!value)
        return;
    std::string text(value);
    // The last colon splits the text, so "localhost:8080" gives host "localhost" and port 8080. A
    // text with no colon, or with nothing before it, is ignored.
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return;
    char* end = nullptr;
    long number = std::strtol(text.c_str() + colon + 1, &end, 10);
    // Refuses "localhost:" (no digits read) and "localhost:80x" (text left over). A number too
    // large for long comes back as its limit and fails the range test. Host and port are written
    // only after all tests, so an override is never half applied.
    if (*end != '\0' || end == text.c_str() + colon + 1 || number < 1 || number > 65535)
        return;
    host = Utf8ToUtf16(text.substr(0, colon));
    port = int(number);
}

}

AuthorizationPageOpener SetAuthorizationPageOpener(AuthorizationPageOpener opener)
{
    // The caller gets the former opener back and can restore it later. Setting an empty one makes
    // OpenAuthorizationPage() use the desktop's browser again.
    std::lock_guard lock(g_openerLock);
    AuthorizationPageOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

FlickrClient::FlickrClient()
    : m_apiKey(kFlickrApiKey)
    , m_sharedSecret(kFlickrSharedSecret)
    , m_host(kFlickrHost)
    , m_restPath(u"/services/rest/")
    , m_servicesPath(u"/services/")
{
    // Runs after the defaults above are in place, so the environment wins over them; a later
    // SetEndpoint() wins over both.
    readEndpointOverride(m_host, m_port);
}

void FlickrClient::SetEndpoint(std::u16string_view host, int port)
{
    m_host = host;
    m_port = port;
}

std::u16string FlickrClient::SignRequest()
{
    // The signature is the MD5 digest, in hex, of the shared secret followed by every parameter's
    // name and value with nothing between them: api_key with value K adds "api_keyK". The
    // parameters are taken in the order GetParams() gives them, and one added after this call is
    // not covered.
    std::string signedText = ToAnsiText(m_sharedSecret);
    for (const DataParam& param : GetParams()) {
        signedText += ToAnsiText(param.name);
        signedText += ToAnsiText(param.value);
    }
    TvCrypt crypt;
    TvByteData digest;
    crypt.DigestMd5(reinterpret_cast<const unsigned char*>(signedText.data()), int(signedText.size()), digest);
    TvString hex;
    digest.Encode("hex", hex);
    const char* text = hex.GetUtf8();
    m_signature = text ? Utf8ToUtf16(text) : std::u16string();
    return m_signature;
}

int FlickrClient::SendSignedCall()
{
    // The argument is worked out before AddParam() runs, so api_sig is not part of the text it
    // signs.
    AddParam(SignRequest(), u"api_sig");
    return SendRequest(m_host, m_restPath, false, m_port);
}

void FlickrClient::ExplainMissingValue(std::u16string_view expected)
{
    // Meant for a reply that arrived but lacks the wanted value. The service's own error code and
    // message are preferred; without them the whole reply is quoted.
    std::u16string code = GetReplyElementAttribute(u"err", u"code");
    std::u16string message = GetReplyElementAttribute(u"err", u"msg");
    if (!code.empty() || !message.empty()) {
        SetErrorText(u"Flickr answered error " + code + u": " + message);
        return;
    }
    SetErrorText(u"The reply from Flickr holds no " + std::u16string(expected) + u": " + GetReplyText());
}

bool FlickrClient::GetFrob()
{
    ClearParams();
    AddParam(u"flickr.auth.getFrob", u"method");
    AddParam(m_apiKey, u"api_key");
    // A failed request returns without touching m_frob or explaining a missing value, as there is
    // no reply to read one from.
    if (SendSignedCall() != 0)
        return false;
    m_frob = GetReplyElementText(u"frob");
    if (m_frob.empty()) {
        ExplainMissingValue(u"frob");
        return false;
    }
    return true;
}

bool FlickrClient::OpenAuthorizationPage()
{
    ClearParams();
    AddParam(m_apiKey, u"api_key");
    AddParam(u"write", u"perms");
    AddParam(m_frob, u"frob");
    // The link is signed like a call, since BuildAuthorizationUrl() copies whatever parameters are
    // in the list, api_sig included.
    AddParam(SignRequest(), u"api_sig");
    std::u16string address = BuildAuthorizationUrl();
    AuthorizationPageOpener opener;
    {
        // The opener is copied under the lock and called after it is released, so one that itself
        // calls SetAuthorizationPageOpener() does not deadlock.
        std::lock_guard lock(g_openerLock);
        opener = g_opener;
    }
    return opener ? opener(address) : openWithDesktop(address);
}

std::u16string FlickrClient::BuildAuthorizationUrl() const
{
    std::u16string address = u"http://" + m_host;
    if (m_port != kHttpPort)
        address += u":" + IntToString(m_port);
    address += m_servicesPath + u"auth" + u"/";
    // The first parameter follows a '?', the later ones an '&'.
    char16_t separator = u'?';
    for (const DataParam& param : GetParams()) {
        address += separator;
        address += EncodeLinkName(param.name) + u"=" + EncodeLinkName(param.value);
        separator = u'&';
    }
    return address;
}

bool FlickrClient::GetToken()
{
    ClearParams();
    AddParam(u"flickr.auth.getToken", u"method");
    AddParam(m_apiKey, u"api_key");
    AddParam(m_frob, u"frob");
    if (SendSignedCall() != 0)
        return false;
    // All four fields are replaced before the token is tested, so after a false return they may be
    // empty or hold only part of an account.
    m_authToken = GetReplyElementText(u"token");
    m_userId = GetReplyUserAttribute(u"nsid");
    m_userName = GetReplyUserAttribute(u"username");
    m_fullName = GetReplyUserAttribute(u"fullname");
    if (m_authToken.empty()) {
        ExplainMissingValue(u"token");
        return false;
    }
    return true;
}

bool FlickrClient::UploadPhoto(std::u16string_view path, std::u16string_view tags, int isPublic, int isFriend,
    int isFamily, int contentType, int hidden)
{
    // One client uploads many photos; without this the last photo's parameters, its signature
    // among them, would be signed and sent again.
    ClearParams();
    AddParam(tags, u"tags");
    AddParam(IntToString(isPublic), u"is_public");
    AddParam(IntToString(isFriend), u"is_friend");
    AddParam(IntToString(isFamily), u"is_family");
    AddParam(IntToString(contentType), u"content_type");
    AddParam(IntToString(hidden), u"hidden");
    AddPhotoFile(path);
    AddParam(m_apiKey, u"api_key");
    AddParam(m_authToken, u"auth_token");
    AddParam(SignRequest(), u"api_sig");

    // Keeps a reason from an earlier photo from being reported for this one.
    m_uploadFailure.clear();
    const auto fail = [this](std::u16string line) {
        m_uploadFailure = std::move(line);
        LogErrorText(m_uploadFailure);
    };
    int result = SendRequest(m_host, m_servicesPath + u"upload", true, m_port);
    if (result != 0) {
        // For result 6 a second line is logged below and takes this one's place in
        // m_uploadFailure.
        fail(FormatLogText(u"Unable to upload file %s to Flickr due to error #%d", path, result));
        // The number alone does not tell a refused login from a full disk: the reply does.
        if (result == 6) {
            // Blanks and line breaks are folded before the cut, so they do not use up the excerpt:
            // a folded body of 1000 characters is logged as its first 300 and "...".
            std::u16string body = SingleLineText(GetFailedBody());
            if (body.size() > kReplyExcerptLength)
                body = body.substr(0, kReplyExcerptLength) + u"...";
            fail(FormatLogText(u"Flickr Upload: %s: %s", SingleLineText(GetFailedStatusLine()), body));
        }
        return false;
    }
    // The service refuses an upload with status 200 and an error in the reply.
    if (GetReplyElementAttribute(u"rsp", u"stat") != u"ok") {
        std::u16string code = GetReplyElementAttribute(u"err", u"code");
        std::u16string message = GetReplyElementAttribute(u"err", u"msg");
        // With neither a code nor a message the log says that there is no result, instead of
        // naming an error with blank fields.
        if (code.empty() && message.empty())
            fail(FormatLogText(u"Unable to upload file %s to Flickr: the reply holds no result", path));
        else
            fail(FormatLogText(u"Unable to upload file %s to Flickr due to error #%s: %s", path, code, message));
        // fail() has set the upload's own reason; this sets the client's general error text from
        // the same reply.
        ExplainMissingValue(u"result");
        return false;
    }
    LogMessage(u"Uploaded file %s to Flickr", path);
    return true;
}
