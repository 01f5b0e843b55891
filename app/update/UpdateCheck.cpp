#include "app/update/UpdateCheck.h"

#include "components/foundation/Logger.h"
#include "components/foundation/ProgressEvent.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/net/http/HttpClient.h"
#include "components/net/http/HttpControl.h"
#include "components/net/http/HttpRequest.h"
#include "engine/UpdateInfo.h"
#include "platform/base/Unicode.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

// 1.0.0.0 until the build stamps another one.
std::uint32_t g_versionMs = 0x00010000;
std::uint32_t g_versionLs = 0x00000000;

std::mutex g_serverLock;
std::string g_host = "update.vornalt.example";
int g_port = 80;

const char* const kUpdatePath = "/vornalt/update.php";

unsigned long Field(const UpdateInfo& info, const char* key)
{
    auto it = info.find(key);
    if (it == info.end())
        return 0;
    return std::strtoul(it->second.c_str(), nullptr, 10);
}

bool AllDigits(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

const char* const kAcceptHeader = "audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, "
                                  "image/gif, image/jpg, image/png, image/mng, image/bmp, text/plain, text/html, text/htm";
const char* const kUserAgent = "Vornalt/1.0";

// The observer's texts and byte counts from the client's progress events.
class DownloadEvents : public ProgressEvent {
public:
    explicit DownloadEvents(DownloadObserver* observer) : m_observer(observer) { }
    // The client connects before it sends, so the first send says the connection stands.
    void OnBeginSendRequest() override
    {
        if (!m_connected) {
            m_connected = true;
            State("Connected to socket address");
        }
        State("Sending request");
    }
    void OnEndSendRequest(bool success) override
    {
        if (success)
            State("Request sent");
    }
    void OnEndReceiveResponse(bool success) override
    {
        if (success)
            State("Response received");
    }
    void OnPercentDone(int, bool*) override
    {
        if (m_observer && m_monitor && m_receiving)
            m_observer->OnBytes(std::uint64_t(m_monitor->GetDone()), std::uint64_t(m_monitor->GetTotal()));
    }
    void OnBeginReceiveResponse() override { m_receiving = true; }
    void State(const std::string& text)
    {
        if (m_observer)
            m_observer->OnState(text);
    }
    ProgressMonitor* m_monitor = nullptr;

private:
    DownloadObserver* m_observer;
    bool m_receiving = false;
    bool m_connected = false;
};

struct Answer {
    bool ok = false;    // a status line came
    bool whole = false; // and the body with it, all the server said it holds
    int status = 0;
    std::string location;
    std::string body;
    std::uint64_t length = 0;
    bool lengthNoNumber = false; // a Content-Length field came that is no plain number
};

// A Content-Length that is a number: plain digits, blanks around them.
bool IsPlainLength(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return false;
    for (std::size_t i = first; i <= last; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// One GET on the server; the body goes to `bodyPath` when given, else into the answer.
Answer Request(const std::string& host, int port, bool tls, const std::string& path, const std::string& bodyPath,
    bool userAgent, DownloadObserver* observer)
{
    HttpConnPool pool;
    HttpControl settings;
    settings.connectTimeoutSeconds = 30;
    Logger log;
    HttpRequest request;
    request.SelectGet();
    request.SetPath(path.c_str());
    request.SetHeaderField("Accept", kAcceptHeader);
    if (userAgent)
        request.SetHeaderField("User-Agent", kUserAgent);
    if (!bodyPath.empty())
        request.SetBodyPath(bodyPath.c_str());
    DownloadEvents events(observer);
    ProgressMonitor monitor(&events, 0);
    events.m_monitor = &monitor;
    events.State("Resolving name " + host);
    events.State("Connecting to socket address");
    HttpResult result;
    Answer answer;
    answer.whole = pool.Request(settings, host.c_str(), port, tls, request, result, answer.body, log, &monitor);
    answer.status = result.responseHeader.GetStatusCode();
    answer.ok = answer.whole || answer.status != 0;
    answer.length = std::uint64_t(std::max<std::int64_t>(0, result.responseHeader.GetContentLength()));
    if (result.responseHeader.HasContentLength()) {
        std::string lengthText;
        result.responseHeader.GetField("Content-Length", lengthText);
        answer.lengthNoNumber = !IsPlainLength(lengthText);
    }
    result.responseHeader.GetField("Location", answer.location);
    events.State("Closing the connection to the server");
    pool.CloseAll(log);
    events.State("Connection to the server closed");
    return answer;
}

// http://host[:port]/path or https://...; false for anything else.
bool SplitUrl(const std::string& url, std::string& host, int& port, bool& tls, std::string& path)
{
    std::string lower = url;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::size_t start;
    if (lower.rfind("http://", 0) == 0) {
        tls = false;
        start = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        tls = true;
        start = 8;
    } else {
        return false;
    }
    const std::size_t slash = url.find('/', start);
    std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    path = slash == std::string::npos ? "/" : url.substr(slash);
    port = tls ? 443 : 80;
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::atoi(digits.c_str());
        if (port <= 0 || port > 65535)
            return false;
        authority.resize(colon);
    }
    host = authority;
    if (host.empty() || host.find_first_of(" \t\r\n@") != std::string::npos)
        return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) <= ' ')
            return false;
    return true;
}

// A GET of `path` on the update server that follows one redirection (to http or https only);
// returns the final status, 0 when nothing usable came.
int Fetch(const std::string& path, const std::string& bodyPath, std::string* body, DownloadObserver* observer)
{
    std::string host;
    int port;
    {
        std::lock_guard<std::mutex> lock(g_serverLock);
        host = g_host;
        port = g_port;
    }
    Answer answer = Request(host, port, false, path, bodyPath, true, observer);
    if (!answer.ok)
        return 0;
    if (answer.status == 301 || answer.status == 302 || answer.status == 303) {
        // The location ends at its line; a CR or blanks around it are no part of it.
        std::string url = answer.location;
        const std::size_t first = url.find_first_not_of(" \t\r\n");
        const std::size_t last = url.find_last_not_of(" \t\r\n");
        url = first == std::string::npos ? std::string() : url.substr(first, last - first + 1);
        bool tls = false;
        std::string nextPath;
        if (url.empty() || !SplitUrl(url, host, port, tls, nextPath))
            return 0;
        if (observer)
            observer->OnState("Being redirected");
        answer = Request(host, port, tls, nextPath, bodyPath, false, observer);
        if (!answer.ok)
            return 0;
    }
    if (answer.status != 200)
        return answer.status;
    // What came is shown, also of a body that is no answer: the client counts a failed body as
    // all there once it gives it up.
    if (observer) {
        std::uint64_t size = answer.body.size();
        if (!bodyPath.empty()) {
            std::error_code ec;
            size = std::filesystem::file_size(bodyPath, ec);
            if (ec)
                size = 0;
        }
        observer->OnBytes(size, answer.length ? answer.length : size);
    }
    // A body cut short (the connection dropped, a write of its file failed) is no answer: the
    // part in hand is neither an installer nor the update information. Nor is a body whose length
    // is no number ("abc", "-1"), which the client reads as empty (D732).
    if (!answer.whole || answer.lengthNoNumber)
        return 0;
    if (body)
        *body = std::move(answer.body);
    return answer.status;
}

} // namespace

bool GetProgramVersion(std::uint32_t& ms, std::uint32_t& ls)
{
    ms = g_versionMs;
    ls = g_versionLs;
    return true;
}

std::string GetProgramVersionText()
{
    std::uint32_t ms, ls;
    if (!GetProgramVersion(ms, ls))
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
    return text;
}

void SetProgramVersionForTesting(std::uint32_t ms, std::uint32_t ls)
{
    g_versionMs = ms;
    g_versionLs = ls;
}

void SetUpdateServer(const std::string& host, int port)
{
    std::lock_guard<std::mutex> lock(g_serverLock);
    g_host = host;
    g_port = port;
}

std::uint16_t CompareWithRunningVersion(const UpdateInfo& info, std::uint32_t ms, std::uint32_t ls)
{
    const unsigned long running[4] = { ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF };
    const unsigned long offered[4] = { Field(info, "major") & 0xFFFF, Field(info, "minor") & 0xFFFF,
        Field(info, "bugfix") & 0xFFFF, Field(info, "build") };
    for (int i = 0; i < 4; ++i) {
        if (running[i] < offered[i])
            return std::uint16_t(UPDATE_NEWER_MAJOR + i);
        if (running[i] > offered[i])
            return UPDATE_CURRENT;
    }
    return UPDATE_CURRENT;
}

bool ParseUpdateInfo(const std::string& xml, UpdateInfo& info)
{
    // The engine's reader: the first "updateinfo" element at any depth, read as UTF-8 (D262).
    UpdateInfoMap found;
    ParseUpdateInfo(Utf8ToUtf16(xml), found);
    for (const auto& [name, value] : found)
        info[Utf16ToUtf8(name)] = Utf16ToUtf8(value);
    return !found.empty();
}

std::uint16_t CheckForUpdate(UpdateInfo& info)
{
    std::string body;
    if (Fetch(kUpdatePath, std::string(), &body, nullptr) != 200)
        return UPDATE_NO_SERVER;
    if (body.find_first_not_of(" \t\r\n") == std::string::npos)
        return UPDATE_CURRENT;
    ParseUpdateInfo(body, info);
    std::uint32_t ms, ls;
    GetProgramVersion(ms, ls);
    return CompareWithRunningVersion(info, ms, ls);
}

bool UpdateCheckDue(double nextCheck, double now)
{
    return !(nextCheck > 0 && now < nextCheck);
}

unsigned UpdateCheckThread(HWND target)
{
    UpdateInfo info;
    const std::uint16_t result = CheckForUpdate(info);
    if (result != UPDATE_CURRENT && result != UPDATE_NO_SERVER && target)
        ::SendMessageW(target, WM_VORNALT_UPDATEAVAILABLE, WPARAM(&info), 0);
    return 0;
}

std::thread StartUpdateCheck(double nextCheck, double now, HWND target)
{
    if (!UpdateCheckDue(nextCheck, now))
        return std::thread();
    return std::thread([target] { UpdateCheckThread(target); });
}

int DownloadUpdate(const UpdateInfo& info, std::string& path, DownloadObserver* observer)
{
    path.clear();
    auto value = [&](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    const std::string source = value("download");
    // Only a path on the update server itself.
    if (source.empty() || source[0] != '/')
        return 0;
    const std::string parts[4] = { value("major"), value("minor"), value("bugfix"), value("build") };
    for (const std::string& p : parts)
        if (!AllDigits(p))
            return 0;
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vornalt-update-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data()))
        return 0;
    const std::string file = pattern + "/VornaltSetup_" + parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
    // The body streams into the file as it arrives.
    const int status = Fetch(source, file, nullptr, observer);
    if (status != 200 || !std::filesystem::is_regular_file(file, ec)) {
        std::filesystem::remove_all(pattern, ec);
        return status == 200 ? 0 : status;
    }
    // Plain data: never marked runnable.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    path = file;
    return status;
}
