/*
 * Tests the HTTP client over real loopback connections, mostly against Python peer scripts that
 * answer well, badly, slowly or not at all. Requests take one of two roads: TvHttp with a
 * TvHttpRequest, mostly through Get, or a URL fetch by HttpClient, mostly through FetchPath;
 * several tests send the same case down both and expect the same end. Results are judged by
 * status, body, log text and the number of connections opened, since a body left unread on a kept
 * connection would spoil the next answer. Most tests share the one peer behind PeerPort, so they
 * check that port first and its state lasts from test to test. Host cleaning, redirect resolution
 * and the chunk decoder are called directly, without a server.
 */
#include "components/foundation/DataBuffer.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/ProgressEvent.h"
#include "components/net/http/HttpChunked.h"
#include "components/net/http/TvHttp.h"
#include "components/net/http/tests/HttpTestSupport.h"
#include "platform/net/HostLookup.h"
#include "platform/crypto/tests/TestPki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// HttpNginxTest.cpp: the test CA in this process's "ROOT" store.
bool TrustTestCa();

namespace {

// The static local starts the peer on the first call and keeps its port for the rest of the
// process, so the tests that use it talk to one server. Tests assert that the port is above 0
// before anything else, which turns a peer that did not start into one clear failure.
int PeerPort()
{
    static int port = httptest::StartPythonPeer("http_peer.py");
    return port;
}

// The outcome of one request. The response pointer is null when the request failed; the log is
// filled either way, so a test can print it as the reason.
struct Reply {
    std::unique_ptr<TvHttpResponse> response;
    std::string log;
};

// Sends a plain request for the path over the caller's TvHttp, so its kept connection and settings
// carry over from one call to the next. The path goes in unchecked, which lets tests pass
// malformed ones. The caller owns the raw pointer that SynchronousRequest returns, hence the reset
// into a unique_ptr.
Reply Get(TvHttp& http, const char* path)
{
    TvHttpRequest request;
    request.SetPath(path);
    Reply r;
    r.response.reset(http.SynchronousRequest("127.0.0.1", PeerPort(), false, request));
    TvString text;
    http.GetErrorLogText(text);
    r.log = text.GetUtf8();
    return r;
}

// Lower-case hex, two digits a byte, for comparing binary data inside the peer's text answers: the
// bytes FF D8 become "ffd8".
std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[3];
    // The loop variable must be unsigned. Where char is signed, D8 would widen to ffffffd8, and
    // the three-byte buffer would keep only its first two digits, "ff".
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Gives an empty string for a failed request instead of dereferencing null. A failure and an empty
// body therefore look alike here, so tests check the response itself before they rely on an empty
// result.
std::string Body(const Reply& r) { return r.response ? r.response->GetBody() : std::string(); }

} // namespace

// Sends text fields and a binary file as multipart and compares what an independent parser made of
// them, byte for byte, with what was put in.
TEST(HttpClient, MultipartUploadParsedByPythonIsIdentical)
{
    ASSERT_GT(PeerPort(), 0);
    // mkdtemp writes the unique name over the six X characters in place, so the template has to be
    // a string that can be modified.
    std::string dir = (std::filesystem::temp_directory_path() / "httpupXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The length is given because the literal holds NUL bytes: without it the string would end
    // after its first four bytes. The 22 counts the 21 written bytes and the literal's closing
    // NUL. The line breaks and dashes inside look like the start of a multipart delimiter and must
    // still pass as data.
    std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\r\n--\r\n\r\n\xFF\xD9", 22);
    // As 7 is odd, i * 7 taken modulo 256 runs through all 256 byte values, and 3000 rounds repeat
    // that cycle more than eleven times.
    for (int i = 0; i < 3000; ++i)
        jpeg += char(i * 7);
    // The quotes in the file name would end the quoted filename parameter early if they were sent
    // unescaped.
    std::string path = std::string(dir) + "/sun \"set\".jpg";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is added to the request.
    std::ofstream(path, std::ios::binary) << jpeg;

    TvHttp http;
    TvHttpRequest request;
    request.SetPath("/upload");
    request.SelectMultipartPost();
    request.AddFormField("title", "Sonnenuntergang \xC3\xBC\xE2\x82\xAC");
    request.AddFormField("tags", "a b");
    ASSERT_TRUE(request.AddUploadFile("photo", path.c_str()));
    std::unique_ptr<TvHttpResponse> response(http.SynchronousRequest("127.0.0.1", PeerPort(), false, request));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->GetStatusCode(), 200);
    TvString text;
    response->GetStatusText(text);
    EXPECT_STREQ(text.GetUtf8(), "OK");
    std::string body = response->GetBody();
    // The peer answers in JSON with non-ASCII characters left as UTF-8, so the bytes of the title
    // can be searched for directly. The quotes of the file name below come back with JSON's
    // backslashes.
    EXPECT_NE(body.find("\"title\": \"Sonnenuntergang \xC3\xBC\xE2\x82\xAC\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"tags\": \"a b\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"filename\": \"sun \\\"set\\\".jpg\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"hex\": \"" + Hex(jpeg) + "\""), std::string::npos);
    EXPECT_NE(body.find("\"type\": \"image/jpeg\""), std::string::npos);
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// A form sends every item: a file's bytes in a url-encoded body, a value set under a file item's
// name in place of the file, and names that hold the form's own delimiters.
TEST(HttpClient, FormItemsArriveWithTheirBytesAndNames)
{
    ASSERT_GT(PeerPort(), 0);
    std::string dir = (std::filesystem::temp_directory_path() / "httpformXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // These nine bytes include the characters with a meaning of their own in a url-encoded body
    // (space, &, =, + and %) and a NUL, which again makes the explicit length necessary.
    const std::string bytes("\xFF\xD8 &=+%\0\x01", 9);
    const std::string path = dir + "/a.jpg";
    std::ofstream(path, std::ios::binary) << bytes;

    TvHttp http;
    TvHttpRequest form;
    form.SetPath("/form");
    form.SelectFormPost();
    form.AddFormField("a&b=c%", "1");
    ASSERT_TRUE(form.AddUploadFile("photo", path.c_str()));
    std::unique_ptr<TvHttpResponse> posted(http.SynchronousRequest("127.0.0.1", PeerPort(), false, form));
    ASSERT_TRUE(posted);
    // The peer lists each item as a pair of its decoded name and its value in hex, in the order
    // they were added: the value "1" comes back as "31". A name sent without encoding would have
    // been split at its & and =.
    EXPECT_NE(posted->GetBody().find("\"form\": [[\"a&b=c%\", \"31\"], [\"photo\", \"" + Hex(bytes) + "\"]]"),
        std::string::npos) << posted->GetBody();

    TvHttpRequest multipart;
    multipart.SetPath("/upload");
    multipart.SelectMultipartPost();
    ASSERT_TRUE(multipart.AddUploadFile("photo", path.c_str()));
    // The order matters: the file is added first, then a value under the same name. The part keeps
    // the file name a.jpg, but its content is now the eight bytes of "replaced".
    multipart.AddFormField("photo", "replaced");
    std::unique_ptr<TvHttpResponse> uploaded(http.SynchronousRequest("127.0.0.1", PeerPort(), false, multipart));
    ASSERT_TRUE(uploaded);
    EXPECT_NE(uploaded->GetBody().find("\"filename\": \"a.jpg\", \"hex\": \"" + Hex("replaced") + "\""),
        std::string::npos) << uploaded->GetBody();
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// Two requests in a row share one connection, and a reply that closes it makes the next request
// open a second.
TEST(HttpClient, KeepAliveReuseAndConnectionClose)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    Reply a = Get(http, "/echo?a=1");
    Reply b = Get(http, "/echo?b=2");
    ASSERT_TRUE(a.response && b.response) << b.log;
    EXPECT_EQ(http.Impl().ConnectCount(), 1);
    // Cuts 14 characters from the "peer" key on, which covers the key and the start of its value.
    // Equal pieces show that the server, too, saw both requests come from the same client end. If
    // the key were absent, substr would throw and the test would fail.
    std::string peerA = Body(a).substr(Body(a).find("\"peer\""), 14);
    EXPECT_EQ(peerA, Body(b).substr(Body(b).find("\"peer\""), 14));
    EXPECT_NE(Body(a).find("\"Host\": \"127.0.0.1\""), std::string::npos) << Body(a);

    // The reply is still delivered whole although the server ends the connection; only the request
    // after it pays for a new connect, which takes the count from 1 to 2.
    Reply c = Get(http, "/close");
    ASSERT_TRUE(c.response);
    EXPECT_EQ(Body(c), "bye");
    Reply d = Get(http, "/echo");
    ASSERT_TRUE(d.response);
    EXPECT_EQ(http.Impl().ConnectCount(), 2);
}

// Takes bodies through each way of marking their end, on one TvHttp, so that a body read too short
// or too far would show up in the request that follows it.
TEST(HttpClient, BodiesByLengthChunkedAndClose)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    Reply chunked = Get(http, "/chunked");
    ASSERT_TRUE(chunked.response) << chunked.log;
    EXPECT_EQ(Body(chunked), "hello world");
    // The trailer was consumed: the connection serves the next request.
    Reply next = Get(http, "/echo");
    ASSERT_TRUE(next.response) << next.log;
    EXPECT_EQ(next.response->GetStatusCode(), 200);
    EXPECT_EQ(http.Impl().ConnectCount(), 1);

    Reply toClose = Get(http, "/toclose");
    ASSERT_TRUE(toClose.response);
    EXPECT_EQ(Body(toClose), "until the end");

    Reply notFound = Get(http, "/404len");
    ASSERT_TRUE(notFound.response);
    EXPECT_EQ(notFound.response->GetStatusCode(), 404);
    EXPECT_EQ(Body(notFound), "not here!");
    // The body of an error reply is also written to the log, where a caller who only keeps the log
    // can find the server's explanation.
    EXPECT_NE(notFound.log.find("not here!"), std::string::npos);
    // An error status whose body has no announced length fails the request, whereas the 404 above,
    // with its length, comes back as a response.
    EXPECT_FALSE(Get(http, "/404nolen").response);

    Reply cont = Get(http, "/continue");
    ASSERT_TRUE(cont.response) << cont.log;
    EXPECT_EQ(cont.response->GetStatusCode(), 200);
    EXPECT_EQ(Body(cont), "ok");
}

// A body with neither a length nor chunks ends only with the server's close (over TLS its
// close-notify): a silence of the read time-out, a reset, or a TLS connection gone without its
// close-notify cut it where the bytes stopped and fail the request, on the request's road and the
// URL fetch's. A slow server is waited for: a pause shorter than the read time-out (here 4 s) is no
// end, in clear as over TLS.
TEST(HttpClient, ABodyWithoutALengthIsWholeOnlyWhenTheServerEndsIt)
{
    const vornalt::testpki::Pki& pki = vornalt::testpki::Pki::Get();
    // The test CA has to be in the store before the first TLS connection, so that the peer's
    // certificate can be verified.
    ASSERT_TRUE(TrustTestCa());
    const int plainPort = httptest::StartPythonPeer("cut_body_peer.py");
    // The same script serves both ways: given a certificate and key it speaks TLS, without them
    // clear text.
    const int tlsPort = httptest::StartPythonPeer("cut_body_peer.py", { pki.Path("leaf.pem"), pki.Path("leaf.key") });
    ASSERT_GT(plainPort, 0);
    ASSERT_GT(tlsPort, 0);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is (1792 + 1) & 0xFF = 1. A block that was lost, doubled or moved therefore changes the
    // comparison. The peer has to send this same sequence.
    std::string whole(100000, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = char((i * 7 + i / 251) & 0xFF);
    // Each path names how the peer ends the body. "/fin" is tried over TLS only: in clear, a
    // closed connection is the regular end of such a body, while over TLS it counts as a cut
    // without the close-notify before it.
    const struct {
        bool tls;
        const char* path;
        bool ok;
    } cases[] = {
        { false, "/close", true },
        { false, "/pause", true },
        { false, "/silence", false },
        { false, "/reset", false },
        { false, "/pause-reset", false },
        { true, "/close", true },
        { true, "/pause", true },
        { true, "/silence", false },
        { true, "/reset", false },
        { true, "/pause-reset", false },
        { true, "/fin", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tls ? "https " : "http ") + c.path);
        // A new client for each case, so that no connection or log text from an earlier cut can
        // reach this one.
        TvHttp http;
        http.Impl().Settings().readTimeoutSeconds = 4;
        TvHttpRequest request;
        request.SetPath(c.path);
        std::unique_ptr<TvHttpResponse> response(
            http.SynchronousRequest("localhost", c.tls ? tlsPort : plainPort, c.tls, request));
        TvString text;
        http.GetErrorLogText(text);
        const std::string log = text.GetUtf8();
        EXPECT_EQ(response != nullptr, c.ok) << log;
        if (c.ok && response) {
            EXPECT_EQ(response->GetStatusCode(), 200);
            // Compares inside EXPECT_TRUE and prints only the size, because EXPECT_EQ would dump
            // 100000 bytes of binary data on a mismatch.
            EXPECT_TRUE(response->GetBody() == whole) << response->GetBody().size() << " bytes";
        } else if (!c.ok) {
            EXPECT_NE(log.find("Failed to get response data"), std::string::npos) << log;
        }

        // Runs the same case once more through the URL fetch, with the same time-out, and expects
        // the same verdict and the same reason in the log.
        HttpControl settings;
        settings.readTimeoutSeconds = 4;
        httptest::Fetched fetched = httptest::FetchLogged(settings,
            std::string(c.tls ? "https" : "http") + "://localhost:" + std::to_string(c.tls ? tlsPort : plainPort)
                + c.path);
        EXPECT_EQ(fetched.ok, c.ok) << fetched.log;
        if (c.ok) {
            EXPECT_EQ(fetched.result.responseHeader.GetStatusCode(), 200);
            EXPECT_TRUE(fetched.body == whole) << fetched.body.size() << " bytes";
        } else {
            EXPECT_NE(fetched.log.find("Failed to get response data"), std::string::npos) << fetched.log;
        }
    }
}

// A response head that never ends (a status or header line sent a byte a second) is given up at
// twice the read time-out from its first byte, and interim replies sent for ever (paced or at
// once) after the hundredth, with that reason, on the photo-sharing upload's road (a multipart
// POST), in clear and over TLS. Nothing more is sent on that connection; the next request gets a
// new one. Each interim reply is a head of its own: a server that says "102 Processing" every
// second while it works, for longer than that deadline, is waited for. A body is not bounded as a
// whole: one that comes a byte a second, each byte within the read time-out, is read to its end.
TEST(HttpClient, AResponseHeadThatNeverEndsIsGivenUpAtItsDeadline)
{
    const vornalt::testpki::Pki& pki = vornalt::testpki::Pki::Get();
    ASSERT_TRUE(TrustTestCa());
    httptest::TempFolder dir;
    // Each peer writes a log of its own, so that the lines of the clear and the TLS connections
    // cannot be mixed up when they are read back below.
    const std::string plainLog = dir.path + "plain.log", tlsLog = dir.path + "tls.log";
    const int plainPort = httptest::StartPythonPeer("slow_head_peer.py", { plainLog });
    const int tlsPort =
        httptest::StartPythonPeer("slow_head_peer.py", { tlsLog, pki.Path("leaf.pem"), pki.Path("leaf.key") });
    ASSERT_GT(plainPort, 0);
    ASSERT_GT(tlsPort, 0);
    const std::string photo = dir.path + "photo.jpg";
    std::ofstream(photo, std::ios::binary) << std::string(5000, 'p');
    // The 4 seconds in this text are twice the read time-out of 2 set below; changing that setting
    // means changing this text as well.
    const std::string deadline =
        "SocketError: the server's reply did not end within 4 seconds of its first byte (twice the read time-out)";
    const std::string tooMany = "SocketError: the server sent more than 100 interim replies and no final one";
    // For a failing row the last column is the reason expected in the log; for a succeeding row it
    // is the expected body.
    const struct {
        const char* path;
        bool ok;
        std::string reasonOrBody;
    } cases[] = {
        { "/drip-status", false, deadline },
        { "/drip-header", false, deadline },
        { "/continue", false, tooMany },
        { "/continue-flood", false, tooMany },
        { "/processing", true, "done" },
        { "/slow-body", true, "slowly" },
    };
    for (bool tls : { false, true }) {
        // One TvHttp serves all cases of a scheme, so each failure is followed by further requests
        // on the same object, which have to work.
        TvHttp http;
        http.Impl().Settings().readTimeoutSeconds = 2;
        const std::string& peerLog = tls ? tlsLog : plainLog;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tls ? "https " : "http ") + c.path);
            TvHttpRequest request;
            request.SetPath(c.path);
            request.SelectMultipartPost();
            request.AddFormField("title", "sunset");
            ASSERT_TRUE(request.AddUploadFile("photo", photo.c_str()));
            // Taken before the request, so that the check after the follow-up request can tell
            // that the count has grown since.
            const int connects = http.Impl().ConnectCount();
            const auto start = std::chrono::steady_clock::now();
            std::unique_ptr<TvHttpResponse> response(
                http.SynchronousRequest("localhost", tls ? tlsPort : plainPort, tls, request));
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            TvString text;
            http.GetErrorLogText(text);
            const std::string log = text.GetUtf8();
            if (c.ok) {
                EXPECT_TRUE(response) << log;
                if (response) {
                    EXPECT_EQ(response->GetStatusCode(), 200);
                    EXPECT_EQ(response->GetBody(), c.reasonOrBody);
                }
                continue;
            }
            // The log has to hold both the exact reason and the general message that the header
            // could not be read.
            EXPECT_FALSE(response);
            EXPECT_NE(log.find(c.reasonOrBody), std::string::npos) << log;
            EXPECT_NE(log.find("Failed to get response header"), std::string::npos) << log;
            // Before, the head was read for as long as the peer sent: 20 s.
            EXPECT_LT(seconds, 12);
            // The peer heard the one request on that connection, then its close.
            const std::string posted = std::string(" POST ") + c.path + " HTTP/1.1";
            std::vector<std::string> heard;
            std::string connection;
            // The peer writes its log on its own time, so the file is polled up to 30 times at 100
            // ms, about 3 seconds, until something follows the request. Each round reads the file
            // from its start, which is why both results are cleared first.
            for (int i = 0; i < 30; ++i) {
                std::istringstream lines(httptest::ReadFile(peerLog));
                heard.clear();
                connection.clear();
                for (std::string line; std::getline(lines, line);) {
                    // A line that ends in the request names the connection to watch; later lines
                    // count only if they begin with that name and a space, so connection "3" does
                    // not pick up lines of "31". For "3 (closed)" the text kept is "(closed)".
                    if (line.size() > posted.size()
                        && line.compare(line.size() - posted.size(), posted.size(), posted) == 0)
                        connection = line.substr(0, line.find(' '));
                    else if (!connection.empty() && line.rfind(connection + " ", 0) == 0)
                        heard.push_back(line.substr(connection.size() + 1));
                }
                if (!heard.empty())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_FALSE(connection.empty()) << httptest::ReadFile(peerLog);
            // Exactly one entry is allowed: any further request sent on the abandoned connection
            // would be listed before its close.
            EXPECT_EQ(heard, std::vector<std::string> { "(closed)" }) << httptest::ReadFile(peerLog);
            // The next request finds a working connection of its own.
            TvHttpRequest next;
            next.SetPath("/ok");
            std::unique_ptr<TvHttpResponse> answer(
                http.SynchronousRequest("localhost", tls ? tlsPort : plainPort, tls, next));
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->GetBody(), "ok");
            EXPECT_GT(http.Impl().ConnectCount(), connects);
        }
        // The URL fetch reads its heads the same way.
        SCOPED_TRACE(std::string(tls ? "https" : "http") + " fetch");
        HttpControl settings;
        settings.readTimeoutSeconds = 2;
        // The bound of 12 seconds leaves room above the 4-second deadline for a slow machine, yet
        // is well below the time the peer would go on sending.
        const auto start = std::chrono::steady_clock::now();
        httptest::Fetched fetched = httptest::FetchLogged(settings,
            std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(tls ? tlsPort : plainPort)
                + "/drip-header");
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(),
            12);
        EXPECT_FALSE(fetched.ok);
        EXPECT_NE(fetched.log.find(deadline), std::string::npos) << fetched.log;
        // Interim replies that each arrive in time do not use up the deadline of the final head,
        // so this fetch has to succeed with the same settings that stopped the one above.
        const httptest::Fetched waited = httptest::FetchLogged(settings,
            std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(tls ? tlsPort : plainPort)
                + "/continue-slowly");
        EXPECT_TRUE(waited.ok) << waited.log;
        EXPECT_EQ(waited.result.responseHeader.GetStatusCode(), 200);
        EXPECT_EQ(waited.body, "done");
    }
}

// openssl's test server sends each body without a length (HTTP/1.0) and ends it by its close; a relay
// in front of it resets the connection at one point after another: at once, once the client has
// read all it relayed and waits, or held back past the read time-out (a stalled proxy). However the
// records fall (small ones, none for session tickets, TLS 1.2 and 1.3), a body cut by a reset fails
// and an uncut one is whole, also when its close-notify comes with its head, round after round.
TEST(HttpClient, AnHttpsBodyCutByAResetIsNeverTakenForWhole)
{
    const vornalt::testpki::Pki& pki = vornalt::testpki::Pki::Get();
    ASSERT_TRUE(TrustTestCa());
    httptest::TempFolder dir;
    // The same non-repeating pattern as in the test of bodies without a length, here for a size
    // given by the caller.
    const auto bodyOf = [](std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xFF);
        return bytes;
    };
    const std::string small = bodyOf(16384), large = bodyOf(3 * 1024 * 1024);
    std::ofstream(dir.path + "small.bin", std::ios::binary) << small;
    std::ofstream(dir.path + "large.bin", std::ios::binary) << large;
    // One request a connection, in the relay's order: "whole" relays all, "N" resets after the
    // server's first N bytes (handshake included), "N+pause" 300 ms after them.
    const struct {
        const char* file;
        const char* relay;
    } plan[] = {
        { "/small.bin", "whole" },
        { "/small.bin", "4500" },
        { "/small.bin", "4500+pause" },
        { "/small.bin", "9000" },
        { "/small.bin", "9000+pause" },
        { "/small.bin", "13333" },
        { "/small.bin", "13333+pause" },
        { "/small.bin", "17000" },
        { "/small.bin", "17000+pause" },
        { "/small.bin", "9000+late" },
        { "/large.bin", "whole" },
        { "/large.bin", "1000000" },
        { "/large.bin", "1000000+pause" },
        { "/large.bin", "3000000" },
        { "/large.bin", "3000000+pause" },
        { "/large.bin", "1500000+late" },
    };
    // Joins the steps into one argument, "whole,4500,4500+pause,...", which the relay works
    // through connection by connection. The requests below must therefore follow the order of the
    // table exactly.
    std::string relayPlan;
    for (const auto& step : plan)
        relayPlan += std::string(relayPlan.empty() ? "" : ",") + step.relay;
    // The options change how the stream is cut into records and what precedes the body, which
    // moves the fixed byte offsets of the plan to other places in the TLS exchange.
    const struct {
        const char* name;
        std::vector<std::string> options;
    } servers[] = {
        { "small records", { "-max_send_frag", "512" } },
        { "no session tickets", { "-no_ticket" } },
        { "small records, no session tickets, TLS 1.2", { "-max_send_frag", "512", "-no_ticket", "-tls1_2" } },
    };
    for (const auto& server : servers) {
        // The script takes the folder to serve, the certificate and the key by position; the
        // options for openssl come after them.
        std::vector<std::string> args = { dir.path, pki.Path("leaf.pem"), pki.Path("leaf.key") };
        args.insert(args.end(), server.options.begin(), server.options.end());
        const int serverPort = httptest::StartPythonPeer("www_server.py", args);
        ASSERT_GT(serverPort, 0) << server.name;
        const int relayPort = httptest::StartPythonPeer("reset_proxy.py", { std::to_string(serverPort), relayPlan });
        ASSERT_GT(relayPort, 0) << server.name;
        // The relay is started once for three rounds and given the plan once, so it has to begin
        // again after the sixteenth step. That makes 48 connections for each server.
        for (int round = 0; round < 3; ++round) {
            for (const auto& step : plan) {
                SCOPED_TRACE(std::string(server.name) + ", round " + std::to_string(round) + ": " + step.file + " "
                    + step.relay);
                // A new client for each step gives each request its own connection. A reused
                // connection would leave the relay's plan one step behind the test's.
                TvHttp http;
                http.Impl().Settings().readTimeoutSeconds = 2;
                TvHttpRequest request;
                request.SetPath(step.file);
                std::unique_ptr<TvHttpResponse> response(
                    http.SynchronousRequest("localhost", relayPort, true, request));
                TvString text;
                http.GetErrorLogText(text);
                const std::string log = text.GetUtf8();
                const std::string& whole = std::strcmp(step.file, "/small.bin") == 0 ? small : large;
                if (std::strcmp(step.relay, "whole") == 0) {
                    EXPECT_TRUE(response) << log;
                    if (!response)
                        continue;
                    EXPECT_EQ(response->GetStatusCode(), 200);
                    EXPECT_TRUE(response->GetBody() == whole) << response->GetBody().size() << " bytes";
                    continue;
                }
                // The text after the check is evaluated only when the check fails, which is when a
                // response exists, so the pointer is not null when it is used here.
                EXPECT_FALSE(response) << response->GetStatusCode() << " with " << response->GetBody().size()
                                       << " of " << whole.size() << " bytes\n" << log;
                // A reset may also come before the head could be read whole.
                if (log.find("Failed to get response header") == std::string::npos) {
                    // Once the head was read, the log has to name both the missing TLS end and the
                    // failed body.
                    EXPECT_NE(log.find("Failed to get complete HTTPS response"), std::string::npos) << log;
                    EXPECT_NE(log.find("Failed to get response data"), std::string::npos) << log;
                }
            }
        }
    }
}

// Heads whose lines end in a bare LF, or mix both ends, are read as any other.
// The head's fields are read whatever ends its lines, and after a status line that ends with its
// code; each body is taken by its length or chunks on a connection the server keeps open, by the
// request and by the URL fetch.
TEST(HttpClient, HeadFieldsAreReadAfterABareLineFeedOrAStatusWithoutReason)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    // Keeps a failure short: if a length or chunk field were missed, the client would wait for a
    // close that the server does not send, and would stop after 5 seconds.
    http.Impl().Settings().readTimeoutSeconds = 5;
    const struct {
        const char* path;
        const char* charset;
    } cases[] = { { "/bare-lf", "utf-8" }, { "/bare-lf-chunked", "iso-8859-1" }, { "/no-reason", "utf-8" },
        { "/no-reason-lf", "utf-8" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Reply r = Get(http, c.path);
        ASSERT_TRUE(r.response) << r.log;
        EXPECT_EQ(r.response->GetStatusCode(), 200);
        EXPECT_EQ(Body(r), "hello");
        TvString charset;
        r.response->GetCharset(charset);
        EXPECT_STREQ(charset.GetUtf8(), c.charset);
        // The body was read to its end: the connection serves the next request.
        Reply next = Get(http, "/echo");
        ASSERT_TRUE(next.response) << next.log;
        EXPECT_EQ(next.response->GetStatusCode(), 200);

        // The fetch has its own settings and does not go through the TvHttp above, so it leaves
        // the connection count checked at the end alone.
        HttpControl settings;
        settings.readTimeoutSeconds = 5;
        httptest::Fetched fetched = httptest::FetchLogged(settings, "http://127.0.0.1:" + std::to_string(PeerPort()) + c.path);
        ASSERT_TRUE(fetched.ok) << fetched.log;
        EXPECT_EQ(fetched.body, "hello");
        std::string fetchedCharset;
        fetched.result.responseHeader.GetCharset(fetchedCharset);
        EXPECT_EQ(fetchedCharset, c.charset);
    }
    // Four cases with two requests each went over one connection, so none of the eight replies
    // left bytes behind or made the client reconnect.
    EXPECT_EQ(http.Impl().ConnectCount(), 1);
}

// Replies with status 204 and 304 have no body by the rules of HTTP, even without a length field.
// A client that waited for one would hang on a connection that stays open.
TEST(HttpClient, RepliesWithoutBodySucceedAndKeepTheConnection)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    struct Case {
        const char* path;
        int status;
        const char* body;
    } cases[] = { { "/nocontent", 204, "" }, { "/notmodified", 304, "" }, { "/hints", 200, "final" } };
    for (const auto& c : cases) {
        Reply r = Get(http, c.path);
        ASSERT_TRUE(r.response) << c.path << "\n" << r.log;
        EXPECT_EQ(r.response->GetStatusCode(), c.status) << c.path;
        EXPECT_EQ(Body(r), c.body) << c.path;
        // Nothing was awaited after the header: the same connection serves the next request.
        Reply next = Get(http, "/echo");
        ASSERT_TRUE(next.response) << c.path << "\n" << next.log;
        EXPECT_EQ(http.Impl().ConnectCount(), 1) << c.path;
    }
}

// With a body path set, the received bytes go to that file and the response's own body stays
// empty, whether the end is marked by length, chunks or close.
TEST(HttpClient, BodyGoesToTheFileTheRequestNames)
{
    ASSERT_GT(PeerPort(), 0);
    std::string dir = (std::filesystem::temp_directory_path() / "httpbodyXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string path = std::string(dir) + "/body.bin";
    TvHttp http;
    struct Case {
        const char* url;
        std::string expected;
    } cases[] = { { "/big", std::string(5000, 'x') }, { "/chunked", "hello world" }, { "/toclose", "until the end" } };
    // All cases write to the same path, with the longest body first. The 11 bytes of "hello world"
    // would be followed by leftover x characters if the file were not emptied before each
    // response.
    for (const auto& c : cases) {
        TvHttpRequest request;
        request.SetPath(c.url);
        request.Impl().Request().SetBodyPath(path.c_str());
        std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("127.0.0.1", PeerPort(), false, request));
        ASSERT_TRUE(r) << c.url;
        EXPECT_EQ(r->GetBody(), "") << c.url;
        EXPECT_EQ(httptest::ReadFile(path), c.expected) << c.url;
    }

    // A length over the default limit is refused before anything is read; a caller who raises
    // the limit gets the bytes that come, and a failure when the rest never does.
    TvHttpRequest request;
    request.SetPath("/oversize");
    request.Impl().Request().SetBodyPath(path.c_str());
    std::unique_ptr<TvHttpResponse> refused(http.SynchronousRequest("127.0.0.1", PeerPort(), false, request));
    EXPECT_FALSE(refused);
    TvString log;
    http.GetErrorLogText(log);
    EXPECT_NE(std::string(log.GetUtf8()).find("Content length more than the maximum allowed."), std::string::npos);
    // The new limit is above 4294967295, so it also needs a length that is kept in 64 bits.
    http.Impl().Settings().maxContentLength = 6000000000ull;
    std::unique_ptr<TvHttpResponse> cut(http.SynchronousRequest("127.0.0.1", PeerPort(), false, request));
    EXPECT_FALSE(cut);
    http.GetErrorLogText(log);
    EXPECT_NE(std::string(log.GetUtf8()).find("Failed to get response data"), std::string::npos) << log.GetUtf8();
    // The part that did arrive stays in the file after the failure. A caller has to go by the null
    // response and not by the file being there.
    EXPECT_EQ(httptest::ReadFile(path), "short");
    std::filesystem::remove_all(dir);
}

// The file is added to the request at 100000 bytes and then replaced by 4. The announced size can
// no longer be met, so the request has to fail with that reason instead of sending something else.
TEST(HttpClient, UploadFileThatShrankBeforeSendingFails)
{
    ASSERT_GT(PeerPort(), 0);
    std::string dir = (std::filesystem::temp_directory_path() / "httpshrinkXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string path = std::string(dir) + "/photo.jpg";
    std::ofstream(path, std::ios::binary) << std::string(100000, 'p');
    TvHttp http;
    TvHttpRequest request;
    request.SetPath("/upload");
    request.SelectMultipartPost();
    ASSERT_TRUE(request.AddUploadFile("photo", path.c_str()));
    // Has to come after AddUploadFile and before the request is sent; otherwise the size would be
    // consistent and nothing would fail.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "tiny";
    std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("127.0.0.1", PeerPort(), false, request));
    EXPECT_FALSE(r);
    TvString log;
    http.GetErrorLogText(log);
    EXPECT_NE(std::string(log.GetUtf8()).find("The upload file changed while it was sent"), std::string::npos)
        << log.GetUtf8();
    std::filesystem::remove_all(dir);
}

// GetBodyText converts the body to Unicode by the charset of the reply. The Latin-1 and the UTF-8
// reply have to give the same text, in which the é is the two bytes C3 A9. The text object is
// reused, so each call has to replace what it held.
TEST(HttpClient, BodyTextCharsets)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    TvString text;
    Reply latin = Get(http, "/latin1");
    ASSERT_TRUE(latin.response);
    latin.response->GetBodyText(text);
    EXPECT_STREQ(text.GetUtf8(), "caf\xC3\xA9");
    Reply utf8 = Get(http, "/utf8");
    ASSERT_TRUE(utf8.response);
    utf8.response->GetBodyText(text);
    EXPECT_STREQ(text.GetUtf8(), "caf\xC3\xA9");
    Reply cyrillic = Get(http, "/cp1251");
    ASSERT_TRUE(cyrillic.response);
    cyrillic.response->GetBodyText(text);
    EXPECT_STREQ(text.GetUtf8(), "привет");
}

// Replies that break the protocol or never end have to fail within a size or time limit and with
// their own reason, and the same TvHttp has to stay usable after each.
TEST(HttpClient, HostileServersFailWithinBounds)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    http.Impl().Settings().readTimeoutSeconds = 5;
    // 1 MiB, low enough for the endless replies to reach the limit quickly.
    http.Impl().Settings().maxContentLength = 1 << 20;
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        { "/lying", "Failed to get response data" },
        { "/endless-chunked", "Chunked response is too large." },
        { "/huge-chunk", "Chunk size out of range" },
        { "/huge-chunk2", "Chunked response is too large." },
        { "/nostatus", "Received unexpected HTTP response" },
        { "/endless-header", "Response header too large" },
    };
    for (const Case& c : cases) {
        Reply r = Get(http, c.path);
        EXPECT_FALSE(r.response) << c.path;
        EXPECT_NE(r.log.find(c.error), std::string::npos) << c.path << "\n" << r.log;
        // Whatever was left unread is gone with the connection: the next answer is clean.
        Reply after = Get(http, "/echo?after");
        ASSERT_TRUE(after.response) << c.path << "\n" << after.log;
        EXPECT_NE(Body(after).find("/echo?after"), std::string::npos) << c.path;
    }

    // The /big body is 5000 bytes, so a limit of 10 refuses it by its announced length.
    http.Impl().Settings().maxContentLength = 10;
    Reply big = Get(http, "/big");
    EXPECT_FALSE(big.response);
    EXPECT_NE(big.log.find("Content length more than the maximum allowed."), std::string::npos);
    // A limit of 0 does not mean that nothing is allowed: the same 5000 bytes now come through.
    http.Impl().Settings().maxContentLength = 0;
    Reply again = Get(http, "/big");
    ASSERT_TRUE(again.response) << again.log;
    EXPECT_EQ(Body(again), std::string(5000, 'x'));
}

// A body that is announced as gzip and proves sound is unpacked, here to 14 * 1000 = 14000 bytes.
// In the other cases the request still succeeds and hands over the body as it was received.
TEST(HttpClient, GzipBodies)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    http.Impl().Settings().maxContentLength = 1 << 20;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "unpacked text ";
    Reply good = Get(http, "/gzip");
    ASSERT_TRUE(good.response) << good.log;
    EXPECT_EQ(Body(good), text);
    // Without the field, and when the member is corrupt or too big, the packed bytes stay.
    for (const char* path : { "/gzip-plain", "/gzip-badcrc", "/gzip-isize", "/gzip-bomb" }) {
        Reply r = Get(http, path);
        ASSERT_TRUE(r.response) << path << r.log;
        ASSERT_GT(Body(r).size(), 10u) << path;
        // 1F is the first byte of the gzip magic number, so it shows that the data is still
        // packed. The cast keeps the comparison with a positive number right where char is signed.
        EXPECT_EQ((unsigned char)Body(r)[0], 0x1F) << path;
        // A body that had been unpacked in spite of its excessive size would be over this bound.
        EXPECT_LT(Body(r).size(), 100000u) << path;
    }
    // A gzip member that is not unpacked is no failure of the connection: all five replies came
    // over the same one.
    EXPECT_EQ(http.Impl().ConnectCount(), 1);
}

// Covers the optional parts of a gzip header and the ways a member can be malformed. Each row also
// names a text the log must contain, so a refusal for the wrong reason does not pass.
TEST(HttpClient, GzipMemberHeadersAreWalkedAndRefusedWithTheirReasons)
{
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "unpacked text ";
    // A refused member leaves the body as it came, starting with the magic bytes.
    const struct {
        // The body column is compared only for rows that unpack; for the others it is left empty
        // and only the first byte and a minimum size are checked.
        const char* path;
        bool unpacks;
        std::string body;
        const char* logged;
    } cases[] = {
        { "/gzip-empty", true, "", "CompressedSize" },
        { "/gzip-name", true, text, "UncompressedSize" },
        { "/gzip-fields", true, text, "CompressedSize" },
        { "/gzip-method", false, "", "Invalid GZip compression method" },
        { "/gzip-short", false, "", "Gzip data too small" },
        { "/gzip-extra", false, "", "Buffer would have been overrun" },
        { "/gzip-notrailer", false, "", "Not enough data for trailing CRC32 or ISIZE" },
    };
    for (const auto& c : cases) {
        Reply r = Get(http, c.path);
        ASSERT_TRUE(r.response) << c.path << r.log;
        if (c.unpacks) {
            EXPECT_EQ(Body(r), c.body) << c.path;
        } else {
            ASSERT_GE(Body(r).size(), 9u) << c.path;
            EXPECT_EQ((unsigned char)Body(r)[0], 0x1F) << c.path;
        }
        EXPECT_NE(r.log.find(c.logged), std::string::npos) << c.path << "\n" << r.log;
    }
}

// The host is cleaned before use: the scheme is dropped, letters are made lower case and slashes
// are taken out.
TEST(HttpClient, HostCleaningAndPathChecks)
{
    EXPECT_EQ(HttpCleanHost("HTTP://Example.Org/"), "example.org");
    // The slashes are removed one by one and the text behind them stays, so "a.b/c/d" becomes
    // "a.bcd" and not "a.b".
    EXPECT_EQ(HttpCleanHost("a.b/c/d"), "a.bcd");
    ASSERT_GT(PeerPort(), 0);
    TvHttp http;
    Reply r = Get(http, "HTTP://127.0.0.1/x");
    EXPECT_FALSE(r.response);
    EXPECT_NE(r.log.find("Path should not contain http://domain"), std::string::npos);
    // A line break in the path would end the request line early and turn the rest into a header
    // field, so the request has to fail. The plain request after it shows that the client still
    // works.
    Reply split = Get(http, "/echo\r\nX-Evil: 1");
    EXPECT_FALSE(split.response);
    Reply ok = Get(http, "/echo");
    EXPECT_TRUE(ok.response) << ok.log;
}

// Runs the decoder without a network. The result must not depend on how the input is split, and
// bytes behind the message must be left for the caller.
TEST(HttpChunkedDecoder, SplitFeedsAndLimits)
{
    // Holds a chunk extension (";ext=1"), two chunks, a trailer field and then the start of
    // whatever follows on the connection.
    const std::string wire = "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX: y\r\n\r\nNEXT";
    // Tries each piece size from one byte to the whole input, so that a piece ends at each
    // possible place, also between a CR and its LF.
    for (size_t step = 1; step <= wire.size(); ++step) {
        HttpChunkedDecoder d(1000);
        size_t pos = 0;
        HttpChunkedDecoder::Status s = HttpChunkedDecoder::NeedMore;
        while (s == HttpChunkedDecoder::NeedMore && pos < wire.size()) {
            size_t used = 0;
            s = d.Feed(wire.data() + pos, std::min(step, wire.size() - pos), &used);
            // Feed reports how many bytes it took. At the end of the message that can be fewer
            // than were offered, and only this count lets the remaining "NEXT" be found at the
            // right place.
            pos += used;
        }
        ASSERT_EQ(s, HttpChunkedDecoder::Done) << step;
        EXPECT_EQ(d.Body(), "hello world");
        EXPECT_EQ(wire.substr(pos), "NEXT");
    }
    // In order: a size that is not hex, chunk data without its line end, a size of 17 hex digits
    // (2 to the power of 64, one more than 64 bits can hold), and b, which is 11 and so just over
    // the limit of 10 set below.
    const char* bad[] = { "zz\r\n", "5\r\nhelloXX\r\n", "10000000000000000\r\n", "b\r\n" };
    for (const char* b : bad) {
        HttpChunkedDecoder d(10);
        size_t used;
        EXPECT_EQ(d.Feed(b, std::char_traits<char>::length(b), &used), HttpChunkedDecoder::Failed) << b;
    }
}

namespace {

using httptest::Fetched;
using httptest::TempFolder;

// Accepts a path on the shared peer or a complete URL; text that starts with "http" or "about" is
// passed on as it is. A client handed in keeps its connection between calls, and the settings are
// passed by reference, so the caches in them last as well.
Fetched FetchPath(HttpControl& settings, const std::string& path, HttpClient* client = nullptr)
{
    std::string url = path.rfind("http", 0) == 0 || path.rfind("about", 0) == 0
        ? path
        : "http://127.0.0.1:" + std::to_string(PeerPort()) + path;
    return httptest::FetchLogged(settings, url, client);
}

} // namespace

// Each browser profile writes its fields in its own order, and the server receives them.
TEST(HttpFetch, HeaderProfiles)
{
    ASSERT_GT(PeerPort(), 0);
    struct Case {
        bool msie, firefox;
        std::vector<std::string> names;
        const char* seen;
    };
    // The first two rows expect fields such as Accept and Accept-Language although the settings
    // below are cleared, so a profile brings its own values. The MSIE row also expects the
    // profile's user agent in place of "custom/1"; only the last row sends the caller's.
    const Case cases[] = {
        { true, false, { "Accept", "Referer", "Accept-Language", "Accept-Encoding", "User-Agent", "Connection", "Host" },
            "\"User-Agent\": \"Mozilla/4.0 (compatible; MSIE 6.0;" },
        { false, true,
            { "Host", "User-Agent", "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Keep-Alive",
                "Connection", "Referer" },
            "\"Keep-Alive\": \"300\"" },
        { false, false, { "Accept-Encoding", "Referer", "User-Agent", "Host" }, "\"User-Agent\": \"custom/1\"" },
    };
    for (const Case& c : cases) {
        HttpControl settings;
        settings.msieProfile = c.msie;
        settings.firefoxProfile = c.firefox;
        settings.referer = "http://from.test/";
        settings.userAgent = "custom/1";
        settings.accept.clear();
        settings.acceptCharset.clear();
        settings.acceptLanguage.clear();
        settings.connection.clear();
        settings.sendHost = true;
        Fetched f = FetchPath(settings, "/echo?profile");
        ASSERT_TRUE(f.ok) << f.log;
        std::vector<std::string> names;
        std::istringstream lines(f.result.requestHeader);
        std::string line;
        // Skips the request line, which is not a field. The blank line at the end has no colon and
        // is dropped by the loop.
        std::getline(lines, line);
        while (std::getline(lines, line))
            if (line.find(':') != std::string::npos)
                names.push_back(line.substr(0, line.find(':')));
        EXPECT_EQ(names, c.names) << f.result.requestHeader;
        EXPECT_NE(f.body.find(c.seen), std::string::npos) << f.body;
    }
}

// A URL with no path after its host names the host's root, whatever its query, fragment or user
// information hold.
TEST(HttpFetch, AUrlWithoutAPathGoesToTheRootOfItsHost)
{
    ASSERT_GT(PeerPort(), 0);
    const std::string origin = "127.0.0.1:" + std::to_string(PeerPort());
    // The slash in the first two URLs comes after the ? or #, so taking the first slash behind the
    // host as the start of the path would wrongly request /404len. A fragment is not sent to the
    // server, and user information is not part of the request line.
    const std::pair<std::string, std::string> cases[] = {
        { "http://" + origin + "?next=/404len", "GET /?next=/404len HTTP/1.1" },
        { "http://" + origin + "#/404len", "GET / HTTP/1.1" },
        { "http://someone:secret@" + origin, "GET / HTTP/1.1" },
    };
    for (const auto& [url, requestLine] : cases) {
        HttpControl settings;
        Fetched f = FetchPath(settings, url);
        ASSERT_TRUE(f.ok) << url << "\n" << f.log;
        EXPECT_EQ(f.result.requestHeader.substr(0, f.result.requestHeader.find("\r\n")), requestLine) << url;
        EXPECT_EQ(f.body, "root") << url;
    }
}

// A host written as a bracketed IPv6 literal is reached at its address and port.
TEST(HttpFetch, ABracketedIpv6HostIsReachedAtItsPort)
{
    // Starts a separate peer, because the shared one is reached at an IPv4 address.
    const int port = httptest::StartPythonPeer("http_peer.py", { "--ipv6" });
    ASSERT_GT(port, 0);
    HttpControl settings;
    // The brackets keep the colons of the address apart from the colon before the port.
    Fetched f = FetchPath(settings, "http://[::1]:" + std::to_string(port) + "/");
    ASSERT_TRUE(f.ok) << f.log;
    EXPECT_EQ(f.body, "root");
}

// An error status is read when its length is known; one that would only end with the connection
// fails, while a 304 never has a body to wait for.
TEST(HttpFetch, ErrorStatusWithoutALengthFails)
{
    ASSERT_GT(PeerPort(), 0);
    HttpControl settings;
    Fetched withLength = FetchPath(settings, "/404len");
    ASSERT_TRUE(withLength.ok) << withLength.log;
    EXPECT_EQ(withLength.result.responseHeader.GetStatusCode(), 404);
    EXPECT_EQ(withLength.body, "not here!");
    // The same error without a length: the log has to say both that there was no body to fetch and
    // that the fetch failed.
    Fetched without = FetchPath(settings, "/404nolen");
    EXPECT_FALSE(without.ok);
    EXPECT_NE(without.log.find("No response body to fetch..."), std::string::npos) << without.log;
    EXPECT_NE(without.log.find("Failed to fetch response data."), std::string::npos) << without.log;
}

// Pure text work on the current URL and the Location value; no server is needed. An absolute
// location is taken as it stands, whatever the case of its scheme.
TEST(HttpFetch, RedirectLocationsResolve)
{
    struct Case {
        const char* current;
        const char* location;
        const char* expected;
    } cases[] = {
        { "http://site.test", "/next", "http://site.test/next" },
        { "http://site.test:8080/a/b?q=1", "/next", "http://site.test:8080/next" },
        { "http://site.test/a/b", "HTTPS://x/y", "HTTPS://x/y" },
        { "http://site.test/a/b", "page.html", "http://site.test/a/page.html" },
        { "no-scheme", "/next", "" },
    };
    for (const Case& c : cases) {
        std::string out;
        HttpClient::ResolveRedirectUrl(c.current, c.location, out);
        EXPECT_EQ(out, c.expected) << c.current << " + " << c.location;
    }
}

// Covers URLs settled without a normal exchange, then the fetch's own limits and reasons, which
// differ in places from those of the request road.
TEST(HttpFetch, ShortcutsAndFailuresWithinBounds)
{
    ASSERT_GT(PeerPort(), 0);
    HttpControl settings;
    settings.readTimeoutSeconds = 5;
    settings.maxContentLength = 1 << 20;
    Fetched blank = FetchPath(settings, "about:blank");
    EXPECT_TRUE(blank.ok);
    EXPECT_EQ(blank.body, "");
    Fetched longUrl = FetchPath(settings, "/echo?" + std::string(2001, 'a'));
    EXPECT_FALSE(longUrl.ok);
    EXPECT_NE(longUrl.log.find("URL is longer than the maximum allowed length."), std::string::npos);

    // An HTML page without a status line is a 200 with that page as its body.
    Fetched page = FetchPath(settings, "/nostatus");
    // The request road refuses this same reply as an unexpected response; only the fetch takes it
    // as a page.
    ASSERT_TRUE(page.ok) << page.log;
    EXPECT_EQ(page.result.responseHeader.GetStatusCode(), 200);
    EXPECT_NE(page.body.find("no status line"), std::string::npos);

    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        { "/lying", "Failed to fetch response data." },
        { "/endless-chunked", "Chunked response is too large." },
        { "/huge-chunk", "Chunk size out of range" },
        { "/endless-header", "Response header too large" },
        { "/garbage", "Invalid response header received" },
    };
    // Shared by the whole loop, so that a bad reply and the request after it go through the same
    // client and its kept connection.
    HttpClient client;
    for (const Case& c : cases) {
        Fetched f = FetchPath(settings, c.path, &client);
        EXPECT_FALSE(f.ok) << c.path;
        EXPECT_NE(f.log.find(c.error), std::string::npos) << c.path << "\n" << f.log;
        // The kept connection is not reused after a body left unread.
        Fetched after = FetchPath(settings, "/echo?after", &client);
        ASSERT_TRUE(after.ok) << c.path << "\n" << after.log;
        EXPECT_NE(after.body.find("/echo?after"), std::string::npos) << c.path;
    }
    // Garbage is asked for again a bounded number of times.
    Fetched garbage = FetchPath(settings, "/garbage");
    // Counts the attempts by the message each one leaves in the log. The p++ steps past the start
    // of the last match, without which find would return it again for ever.
    size_t tries = 0;
    for (size_t p = 0; (p = garbage.log.find("Invalid response header received", p)) != std::string::npos; ++p)
        ++tries;
    EXPECT_EQ(tries, 6u);

    // A gzip member that lies about its size or its CRC stays packed.
    for (const char* path : { "/gzip-isize", "/gzip-badcrc" }) {
        Fetched f = FetchPath(settings, path);
        ASSERT_TRUE(f.ok) << path << f.log;
        EXPECT_EQ((unsigned char)f.body[0], 0x1F) << path;
    }
    Fetched gz = FetchPath(settings, "/gzip");
    ASSERT_TRUE(gz.ok);
    EXPECT_EQ(gz.body.substr(0, 14), "unpacked text ");

    settings.maxContentLength = 10;
    Fetched big = FetchPath(settings, "/big");
    EXPECT_FALSE(big.ok);
}

// The peer's /count answers differently each time it is asked, so an equal body shows that the
// second fetch did not get a new answer. This is tried with each of the two caches and then for
// redirects and no-cache replies.
TEST(HttpFetch, CacheHitsSkipTheServerAndNoCacheIsHonoured)
{
    ASSERT_GT(PeerPort(), 0);
    TempFolder dir;
    for (bool caf : { false, true }) {
        HttpControl settings;
        settings.useHttpCache = caf;
        if (caf)
            settings.httpCache.AddRoot(dir.path.c_str());
        else
            settings.clsCache.AddRoot(dir.path.c_str());
        // Each cache gets a URL of its own, because both keep their files under the same folder.
        std::string path = caf ? "/count?caf" : "/count?dat";
        Fetched first = FetchPath(settings, path);
        ASSERT_TRUE(first.ok) << first.log;
        EXPECT_FALSE(first.result.fromCache);
        Fetched second = FetchPath(settings, path);
        ASSERT_TRUE(second.ok) << second.log;
        EXPECT_EQ(second.body, first.body) << caf;
        EXPECT_EQ(second.result.cacheStatus, 1) << caf;
        if (!caf) {
            EXPECT_TRUE(second.result.fromCache);
        }
        // Switched off, the cache is not asked.
        settings.cacheControl.fetchFromCache = false;
        Fetched third = FetchPath(settings, path);
        ASSERT_TRUE(third.ok);
        EXPECT_NE(third.body, first.body);
    }
    // A redirect kept in the disk cache is followed from it.
    HttpControl caf;
    caf.useHttpCache = true;
    caf.httpCache.AddRoot(dir.path.c_str());
    Fetched hop = FetchPath(caf, "/to-same");
    ASSERT_TRUE(hop.ok) << hop.log;
    Fetched cachedHop = FetchPath(caf, "/to-same");
    ASSERT_TRUE(cachedHop.ok) << cachedHop.log;
    EXPECT_TRUE(cachedHop.result.fromCache);
    EXPECT_TRUE(cachedHop.result.redirected);
    EXPECT_EQ(cachedHop.result.finalUrl, "http://127.0.0.1:" + std::to_string(PeerPort()) + "/echo?same");
    EXPECT_EQ(cachedHop.body, hop.body);

    HttpControl settings;
    settings.clsCache.AddRoot(dir.path.c_str());
    Fetched nocache = FetchPath(settings, "/nocache");
    ASSERT_TRUE(nocache.ok);
    EXPECT_NE(nocache.log.find("Not updating cache because of cache-control directive"), std::string::npos);
    // Asks the cache itself as well, since the log message alone does not show that nothing was
    // stored.
    EXPECT_FALSE(settings.clsCache.IsCached("http://127.0.0.1:" + std::to_string(PeerPort()) + "/nocache"));
}

// A cache file that can no longer be read must count as a miss, and the fetch that follows has to
// write a good entry over it.
TEST(HttpFetch, DamagedDiskCacheEntryIsReplacedByTheNextFetch)
{
    ASSERT_GT(PeerPort(), 0);
    TempFolder dir;
    HttpControl settings;
    settings.useHttpCache = true;
    settings.httpCache.AddRoot(dir.path.c_str());
    ASSERT_TRUE(FetchPath(settings, "/count?damaged").ok);
    // The entry's header length now runs past the end: the URL is still found, the entry no longer reads.
    std::string file;
    settings.httpCache.GetCacheFilePath("http://127.0.0.1:" + std::to_string(PeerPort()) + "/count?damaged", file);
    {
        // Opening for both reading and writing keeps the rest of the file; output mode alone would
        // empty it. The inner block closes the stream, so the damage is on disk before the next
        // fetch.
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(88 + 24);
        f.write("\xF0\xFF\xFF\xFF", 4);
    }
    Fetched refetched = FetchPath(settings, "/count?damaged");
    ASSERT_TRUE(refetched.ok) << refetched.log;
    // Status 0 shows that the damaged entry was not used, and status 1 on the next fetch that its
    // replacement was.
    EXPECT_EQ(refetched.result.cacheStatus, 0);
    Fetched cached = FetchPath(settings, "/count?damaged");
    ASSERT_TRUE(cached.ok) << cached.log;
    EXPECT_EQ(cached.result.cacheStatus, 1);
    EXPECT_EQ(cached.body, refetched.body);
}

// Credentials are sent again after a redirect on the same host but not after one that leads to
// another host, where they would be given to a server they were not meant for.
TEST(HttpFetch, AuthorizationStaysWithTheHostItWasGivenFor)
{
    ASSERT_GT(PeerPort(), 0);
    HttpControl settings;
    settings.login = "user";
    settings.password = "secret";
    Fetched same = FetchPath(settings, "/to-same");
    ASSERT_TRUE(same.ok) << same.log;
    // The peer echoes the fields it received, so the credentials can be looked for in the body in
    // the form they were sent in.
    EXPECT_NE(same.body.find("Basic " + HttpBasicCredentials("user", "secret")), std::string::npos) << same.body;
    Fetched other = FetchPath(settings, "/to-other");
    ASSERT_TRUE(other.ok) << other.log;
    EXPECT_NE(other.body.find("/echo?other"), std::string::npos);
    EXPECT_EQ(other.body.find("Authorization"), std::string::npos) << other.body;
    // The request road sends them to the host it is given, and the log never shows them.
    TvHttp http;
    http.Impl().Settings().login = "user";
    http.Impl().Settings().password = "secret";
    Reply r = Get(http, "/echo");
    ASSERT_TRUE(r.response);
    EXPECT_NE(Body(r).find("Basic "), std::string::npos);
    EXPECT_EQ(r.log.find(HttpBasicCredentials("user", "secret")), std::string::npos);
}

// The legs of a token exchange have to use the same connection, because NTLM authenticates the
// connection and not the single request.
TEST(HttpFetch, TokenExchangeLegsRideOneConnection)
{
    ASSERT_GT(PeerPort(), 0);
    HttpClient client;
    DataBuffer in, out;
    in.Append("first", 5);
    Logger log;
    // Without a context there is nothing to exchange with.
    EXPECT_FALSE(client.exchangePackage(out, in, log));
    EXPECT_FALSE(client.sendFinal(in, log));

    std::string url = "http://127.0.0.1:" + std::to_string(PeerPort()) + "/ntlm";
    HttpControl settings;
    settings.useNtlm = true;
    settings.login = "user";
    settings.password = "secret";
    std::string output;
    HttpResult result;
    // The client gets pointers and later writes the result and the final body through them, so
    // these objects have to stay alive until both legs are done.
    client.SetExchangeContext(&url, &settings, &output, &result);
    ASSERT_TRUE(client.exchangePackage(out, in, log));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), "challenge for first");
    // "Zmlyc3Q=" is "first" in Base64: the token goes out encoded, while the server's challenge
    // arrives in out already decoded. Although a login and password are set, no Basic field may be
    // sent beside it.
    EXPECT_NE(result.requestHeader.find("Authorization: NTLM Zmlyc3Q=\r\n"), std::string::npos) << result.requestHeader;
    EXPECT_EQ(result.requestHeader.find("Basic"), std::string::npos);
    // The token was for this one leg; left in the settings it would be sent again with a later
    // request.
    EXPECT_TRUE(settings.ntlmToken.empty());
    DataBuffer last;
    last.Append("final", 5);
    ASSERT_TRUE(client.sendFinal(last, log));
    EXPECT_EQ(result.responseHeader.GetStatusCode(), 200);
    EXPECT_EQ(output, "welcome");
    EXPECT_EQ(client.ConnectCount(), 1);
}

// A failed lookup is remembered in the cache, so that later fetches of the same host fail at once,
// until a successful lookup clears the mark.
TEST(HttpFetch, HostsWhoseLookupFailsAreMarkedInTheCache)
{
    ASSERT_GT(PeerPort(), 0);
    TempFolder dir;
    std::atomic<int> lookups { 0 };
    std::atomic<bool> known { false };
    // The replacement applies to the whole process and holds references to local variables. It
    // therefore answers only for gone.test, passes other names to the system, and must be taken
    // out before the test ends.
    SetHostLookupFunction([&](const std::string& name, HostLookupResult& result) {
        if (name.find("gone.test") == std::string::npos)
            return SystemHostLookup(name, result);
        ++lookups;
        if (!known)
            return false;
        NetAddress a;
        NetAddress::ParseLiteral("127.0.0.1", a);
        result.addresses.push_back(a);
        return true;
    });
    HttpControl settings;
    settings.useHttpCache = true;
    settings.httpCache.AddRoot(dir.path.c_str());
    std::string url = "http://gone.test:" + std::to_string(PeerPort()) + "/echo";
    Fetched first = FetchPath(settings, url);
    EXPECT_FALSE(first.ok);
    EXPECT_NE(first.log.find("Domain name lookup failed."), std::string::npos) << first.log;
    bool marked = false;
    // The mark was set for "gone.test" and is found under "GONE.test", so host names are compared
    // without regard to case.
    EXPECT_TRUE(settings.httpCache.IsHostMarked("GONE.test", &marked));
    EXPECT_TRUE(marked);

    // A marked host is refused without asking the name service again.
    int before = lookups;
    Fetched second = FetchPath(settings, url);
    EXPECT_FALSE(second.ok);
    EXPECT_NE(second.log.find("Domain name is marked as invalid in the cache."), std::string::npos);
    EXPECT_EQ(lookups, before);

    // Asked anyway once it resolves, the mark is cleared.
    known = true;
    settings.cacheControl.honourNegativeDns = false;
    Fetched third = FetchPath(settings, url);
    EXPECT_TRUE(third.ok) << third.log;
    // The return value says that the cache knows the host, and the flag whether it is marked as
    // bad. After the successful fetch the entry is still known, but the flag is off.
    EXPECT_TRUE(settings.httpCache.IsHostMarked("gone.test", &marked));
    EXPECT_FALSE(marked);
    // Puts the system lookup back while the captured variables still exist. The checks since the
    // replacement are all EXPECTs, which do not leave the test early, so this line is reached.
    SetHostLookupFunction({});
}

// The application sees each phase of a request in order, and the percentages of an upload climb
// to 100 over what is sent.
TEST(HttpClient, PhaseEventsAndUploadPercentages)
{
    ASSERT_GT(PeerPort(), 0);
    std::string dir = (std::filesystem::temp_directory_path() / "httpphaseXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string path = std::string(dir) + "/ten.bin";
    // 10 MiB is large enough to go out in many pieces, so that the percentages have steps to
    // climb.
    std::ofstream(path, std::ios::binary) << std::string(10 * 1024 * 1024, 'x');
    struct Seen : ProgressEvent {
        std::vector<std::string> phases;
        std::vector<int> percents;
        void OnPercentDone(int percent, bool* abort) override
        {
            // Exactly one phase has been seen only between the start and the end of sending, so
            // the percentages of the response are left out of the list.
            if (phases.size() == 1)
                percents.push_back(percent);
            *abort = false;
        }
        void OnBeginSendRequest() override { phases.push_back("begin-send"); }
        void OnEndSendRequest(bool ok) override { phases.push_back(ok ? "end-send" : "end-send-failed"); }
        void OnBeginReceiveResponse() override { phases.push_back("begin-receive"); }
        void OnEndReceiveResponse(bool ok) override { phases.push_back(ok ? "end-receive" : "end-receive-failed"); }
    } seen;
    ProgressMonitor monitor(&seen, 0);
    HttpControl settings;
    HttpClient client;
    Logger log;
    // The connection is opened separately here and PerformRequest then runs on it; both get the
    // same monitor.
    ASSERT_TRUE(client.OpenConnection(settings, "127.0.0.1", PeerPort(), false, log, &monitor));
    HttpRequest request;
    request.SetPath("/sink");
    request.SelectMultipartPost();
    ASSERT_TRUE(request.AddUploadFile("photo", path.c_str(), &log));
    HttpResult result;
    std::string body;
    ASSERT_TRUE(client.PerformRequest(settings, request, result, body, log, &monitor));
    EXPECT_EQ(seen.phases, (std::vector<std::string> { "begin-send", "end-send", "begin-receive", "end-receive" }));
    // The total was what went out: the file and the multipart framing around it.
    EXPECT_GT(std::stoll(body), 10ll * 1024 * 1024);
    ASSERT_FALSE(seen.percents.empty());
    EXPECT_TRUE(std::is_sorted(seen.percents.begin(), seen.percents.end()));
    EXPECT_EQ(seen.percents.back(), 100);
    EXPECT_GE(seen.percents.size(), 10u);
    EXPECT_LE(seen.percents.front(), 10);
    // A response with a length sets the monitor's total to it.
    EXPECT_EQ(monitor.GetTotal(), std::int64_t(body.size()));
    std::filesystem::remove_all(dir);
}

// The application hears of a redirect before it is followed and can refuse it, which ends the
// whole fetch with a failure and not with the redirect reply as its result.
TEST(HttpFetch, ApplicationCanStopARedirect)
{
    ASSERT_GT(PeerPort(), 0);
    struct Stop : ProgressEvent {
        std::string seen;
        void OnRedirect(const char* current, const char* next, bool* abort) override
        {
            seen = std::string(current) + " -> " + next;
            *abort = true;
        }
    } stop;
    ProgressMonitor monitor(&stop, 0);
    HttpControl settings;
    HttpClient client;
    Logger log;
    std::string body;
    HttpResult result;
    std::string base = "http://127.0.0.1:" + std::to_string(PeerPort());
    EXPECT_FALSE(client.FetchUrl(base + "/to-same", 0, false, settings, body, result, log, &monitor));
    // Both URLs are handed over complete: the location has already been resolved against the
    // current URL when the callback runs.
    EXPECT_EQ(stop.seen, base + "/to-same -> " + base + "/echo?same");
    torvane::StringBuffer text;
    log.RenderText(text);
    EXPECT_NE(std::string(text.GetText()).find("Aborted by application."), std::string::npos);
}

// An application watches the requests of TvHttp through its own TvHttpProgress and can stop one:
// here an endless chunked body, stopped once it has begun.
TEST(HttpClient, TheApplicationsCallbackSeesEachPhaseAndCanStopARequest)
{
    ASSERT_GT(PeerPort(), 0);
    // Stop is asked from both PercentDone and AbortCheck, so a request can also be ended at
    // moments when there is no percentage to report.
    struct Watch : TvHttpProgress {
        std::vector<std::string> phases;
        int lastPercent = -1;
        bool stopWhenChunked = false;
        void PercentDone(int percent, bool* abort) override
        {
            lastPercent = percent;
            *abort = Stop();
        }
        void AbortCheck(bool* abort) override { *abort = Stop(); }
        void ReadingChunkedResponse() override { phases.push_back("chunked"); }
        void BeginSendRequest() override { phases.push_back("begin-send"); }
        void EndSendRequest(bool ok) override { phases.push_back(ok ? "end-send" : "end-send-failed"); }
        void BeginReceiveResponse() override { phases.push_back("begin-receive"); }
        void EndReceiveResponse(bool ok) override { phases.push_back(ok ? "end-receive" : "end-receive-failed"); }
        bool Stop() const
        {
            // Needs both the switch and a recorded "chunked" phase, so the request is let run
            // until its chunked body has begun.
            return stopWhenChunked && std::find(phases.begin(), phases.end(), "chunked") != phases.end();
        }
    } watch;
    TvHttp http;
    // The client gets a plain pointer. As watch is declared first, it is destroyed after http and
    // outlives it.
    http.SetCallback(&watch);

    Reply plain = Get(http, "/big");
    ASSERT_TRUE(plain.response) << plain.log;
    EXPECT_EQ(watch.phases, (std::vector<std::string> { "begin-send", "end-send", "begin-receive", "end-receive" }));
    EXPECT_EQ(watch.lastPercent, 100);

    watch.phases.clear();
    Reply chunked = Get(http, "/chunked");
    ASSERT_TRUE(chunked.response) << chunked.log;
    EXPECT_EQ(Body(chunked), "hello world");
    EXPECT_NE(std::find(watch.phases.begin(), watch.phases.end(), "chunked"), watch.phases.end());

    // The phases must be cleared before the switch is set: the "chunked" left from the last
    // request would otherwise stop this one at its first check.
    watch.phases.clear();
    watch.stopWhenChunked = true;
    Reply stopped = Get(http, "/endless-chunked");
    EXPECT_FALSE(stopped.response);
    // Leaves out the first letter so that both "Abort" and "abort" match.
    EXPECT_NE(stopped.log.find("bort"), std::string::npos) << stopped.log;
    // The end of receiving is reported for a stopped request too, with a false result, so an
    // application can rely on each begin having its end.
    EXPECT_EQ(watch.phases.back(), "end-receive-failed");

    // Without a callback nothing is told and requests run as before.
    http.SetCallback(nullptr);
    watch.phases.clear();
    EXPECT_TRUE(Get(http, "/big").response);
    EXPECT_TRUE(watch.phases.empty());
}
