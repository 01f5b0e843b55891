/*
 * Runs a fake Flickr service as a Python child process and gives the tests their means to steer
 * and question it. The process starts when its port is first asked for and then serves the whole
 * test program, so scripted answers and recorded requests outlive a single test, and fixtures call
 * ResetFake first. Steering goes over HTTP to addresses under /_control/, and the record of
 * requests comes back as lines of text that are parsed into FakeRequest values. FetchAddress plays
 * the user's browser, and Sha1OfFile gives a digest to compare with the one the fake reports.
 */
#include "FlickrFake.h"

#include "components/foundation/TvString.h"
#include "components/net/http/TvHttp.h"
#include "platform/base/Unicode.h"
#include "postprocess/flickr/FlickrClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace flickrtest {

namespace {

// Undoes the escaping that keeps each logged value on one line. A backslash before n or r gives
// the line break, before another character that character itself, and a lone backslash at the very
// end is kept.
std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // Moving past the escaped character here means it is not looked at again: two backslashes
        // followed by n give one backslash and an n, not a line break.
        char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// "GET" of a control address; the body, or empty when nothing answered.
std::string control(const char* path, const std::vector<std::pair<std::string, std::string>>& fields = {})
{
    TvHttp http;
    TvHttpRequest request;
    request.SetPath(path);
    request.SelectGet();
    for (const auto& [name, value] : fields)
        request.AddFormField(name.c_str(), value.c_str());
    std::unique_ptr<TvHttpResponse> response(http.SynchronousRequest("127.0.0.1", FakePort(), false, request));
    if (!response) {
        // Marks the running test as failed but does not stop it, so callers carry on with an empty
        // body.
        ADD_FAILURE() << "the fake service does not answer " << path;
        return std::string();
    }
    EXPECT_EQ(response->GetStatusCode(), 200) << path;
    return response->GetBody();
}

}

// Returns the first field of that name. A missing field and an empty one both give an empty
// string; ParamNames tells them apart.
std::string FakeRequest::Param(const std::string& name) const
{
    for (const auto& [n, v] : params)
        if (n == name)
            return v;
    return std::string();
}

std::vector<std::string> FakeRequest::ParamNames() const
{
    std::vector<std::string> names;
    for (const auto& param : params)
        names.push_back(param.first);
    return names;
}

int FakePort()
{
    // Both statics are set up once, on the first call, so a failed start is not tried again and
    // each later call returns 0 as well.
    static PeerProcess fake;
    // The fake gets the same key and secret as the client, so it can work out signatures itself,
    // and a preset token that lets uploads be tested without a sign-in.
    static bool started = fake.Start({ "python3", VORNALT_SOURCE_DIR "/postprocess/flickr/tests/tools/flickr_fake.py",
        "--key", Utf16ToUtf8(kFlickrApiKey), "--secret", Utf16ToUtf8(kFlickrSharedSecret), "--token", kPresetToken });
    return started ? fake.Port() : 0;
}

void ScriptFake(const std::vector<std::pair<std::string, std::string>>& settings)
{
    control("/_control/script", settings);
}

void ResetFake()
{
    control("/_control/reset");
}

// An empty body, as after a failed control call, also counts as 0.
int HeldUploads() { return std::atoi(control("/_control/held").c_str()); }

void ReleaseUploads() { control("/_control/release"); }

// A "request" line opens a new entry, and the target, param and file lines after it add to the
// latest one. So "request", "param", "param", "request" gives two entries, the first with two
// fields.
std::vector<FakeRequest> FakeRequests()
{
    std::vector<FakeRequest> requests;
    std::istringstream lines(control("/_control/requests"));
    for (std::string line; std::getline(lines, line);) {
        std::size_t blank = line.find(' ');
        std::string kind = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (kind == "request") {
            FakeRequest request;
            char verb[16] = {}, path[512] = {}, signature[16] = {};
            // The widths leave room for the closing zero in each buffer. A line that does not
            // match in all four parts still adds an entry, so the details after it are not
            // attached to the request before.
            if (std::sscanf(rest.c_str(), "%15s %511s sig=%15s status=%d", verb, path, signature, &request.status) == 4) {
                request.verb = verb;
                request.path = path;
                request.signature = signature;
            }
            requests.push_back(request);
        } else if (requests.empty()) {
            // Details ahead of the first request have no entry to join, and back() must not be
            // called on an empty vector.
            continue;
        } else if (kind == "target") {
            requests.back().target = unescape(rest);
        } else if (kind == "param") {
            std::size_t split = rest.find(' ');
            // Only the first blank separates name from value, so further blanks stay in the value;
            // a name alone gets an empty value.
            requests.back().params.emplace_back(unescape(rest.substr(0, split)),
                split == std::string::npos ? std::string() : unescape(rest.substr(split + 1)));
        } else if (kind == "file") {
            FakeFile file;
            std::istringstream fields(rest);
            fields >> file.field >> file.size >> file.sha1;
            std::string fileName;
            // The file name comes last and takes the rest of the line, so a name such as "sunset
            // over the bay.jpg" stays whole.
            std::getline(fields >> std::ws, fileName);
            file.fileName = unescape(fileName);
            requests.back().files.push_back(file);
        }
    }
    return requests;
}

std::vector<FakeRequest> FakeRequestsTo(const std::string& path)
{
    std::vector<FakeRequest> selected;
    // The loop keeps the returned vector alive until it ends, so its entries can be moved out
    // instead of copied.
    for (FakeRequest& request : FakeRequests())
        if (request.path == path)
            selected.push_back(std::move(request));
    return selected;
}

// Returns the HTTP status, or 0 for an address that is not plain http or that nobody answers.
int FetchAddress(const std::string& address)
{
    const std::string scheme = "http://";
    if (address.rfind(scheme, 0) != 0)
        return 0;
    std::size_t slash = address.find('/', scheme.size());
    std::string authority = address.substr(scheme.size(), slash - scheme.size());
    std::size_t colon = authority.rfind(':');
    int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    std::string host = authority.substr(0, colon);
    TvHttp http;
    TvHttpRequest request;
    request.SelectGet();
    request.SetPath(slash == std::string::npos ? "/" : address.substr(slash).c_str());
    std::unique_ptr<TvHttpResponse> response(http.SynchronousRequest(host.c_str(), port, false, request));
    return response ? response->GetStatusCode() : 0;
}

std::string Sha1OfFile(const std::string& path)
{
    FILE* pipe = ::popen(("sha1sum '" + path + "'").c_str(), "r");
    if (!pipe)
        return std::string();
    char digest[41] = {};
    // The output starts with the 40 hexadecimal digits, and the file name after them is not read.
    // If sha1sum cannot read the file, fewer characters arrive and the shorter result matches no
    // digest.
    std::size_t got = std::fread(digest, 1, 40, pipe);
    ::pclose(pipe);
    return std::string(digest, got);
}

}
