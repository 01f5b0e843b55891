/*
 * Runs the HTTP client classes against a real nginx on loopback and checks what comes back:
 * bodies, status codes, connection counts, cache state, cookies, credentials and proxy traffic.
 * The first call of Server() writes a configuration, starts nginx and waits until its ports accept
 * connections; later calls return the same record, so the tests in one process share one server,
 * one web folder and one access log. NEED_NGINX() has to come before a test uses a port or the
 * folder. Expected values come from the files written under the web root, from nginx's own log or
 * from a header that nginx echoes back.
 */
#include "components/net/http/TvHttp.h"
#include "components/net/http/tests/HttpTestSupport.h"

#include "components/foundation/StringBuffer.h"
#include "platform/base/Registry.h"
#include "platform/crypto/CertStore.h"
#include "platform/crypto/tests/TestPki.h"
#include "platform/crypto/tests/TestTrust.h"
#include "platform/testkit/MadeFolder.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the tests know of the running server. A port of 0 means that listener does not exist: all
// three are 0 when nginx did not start, and tlsPort alone is 0 when the test certificate's key
// file is missing. installed separates a machine without nginx, where tests skip, from a failed
// start, where they fail.
struct Nginx {
    pid_t pid = 0;
    int port = 0;       // keep-alive on
    int closePort = 0;  // keepalive_timeout 0
    int tlsPort = 0;    // HTTPS with a certificate of the test CA
    std::string dir;
    bool installed = false;
};

// Copies for StopNginx, which as an atexit handler takes no arguments. It can't ask Server()
// instead: that static finishes construction after the handler is registered, so it is destroyed
// before the handler runs. These globals are constructed before main and outlive it.
pid_t g_nginxPid = 0;
std::string g_nginxDir;

// The server goes, and its folder (configuration, keys, logs) with it.
void StopNginx()
{
    testmain::EndTied(g_nginxPid);
    // The error_code overload does not throw, so a folder that can't be removed doesn't upset the
    // exit of the test program.
    std::error_code ec;
    std::filesystem::remove_all(g_nginxDir, ec);
}

int FreePort()
{
    return testmain::ServerLoopbackPort();
}

// Tells whether something listens on the loopback port by connecting and closing at once, without
// sending a request. It can't tell who listens; the start loop in Server() looks for bind errors
// first for that reason.
bool Accepts(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

using httptest::ReadFile;

const Nginx& Server()
{
    // The lambda runs once per process, under the language's guard for local statics, and each way
    // out of it returns a filled or partly filled record that is then kept. A failed start is
    // therefore not tried again by the next test.
    static Nginx n = [] {
        Nginx n;
        // Leaves before a folder is made or an exit handler registered, so a machine without nginx
        // has nothing to tidy up.
        if (access("/usr/sbin/nginx", X_OK) != 0)
            return n;
        n.installed = true;
        // Without its folder each test fails, saying why: the static is made again at each call.
        n.dir = g_nginxDir = testkit::MadeFolder((std::filesystem::temp_directory_path() / "httpnginxXXXXXX").string());
        // Registered once the folder exists and before the first start, so the folder goes at exit
        // even if no attempt succeeds.
        std::atexit(StopNginx);
        mkdir((n.dir + "/www").c_str(), 0755);
        mkdir((n.dir + "/www/gz").c_str(), 0755);
        mkdir((n.dir + "/body").c_str(), 0755);
        std::ofstream(n.dir + "/www/index.txt") << "hello from nginx\n";
        std::string big;
        // Each line is 31 bytes with its digit and newline, so the file holds 124000 bytes. The
        // text repeats nearly unchanged, which makes the packed body far smaller than the plain
        // one and a body left packed easy to tell.
        for (int i = 0; i < 4000; ++i)
            big += "line of text that packs well " + std::to_string(i % 10) + "\n";
        std::ofstream(n.dir + "/www/gz/big.txt") << big;
        const vornalt::testpki::Pki& pki = vornalt::testpki::Pki::Get();
        // Without the key the HTTPS server block is left out and nginx still starts, so the plain
        // HTTP tests can run. Tests that need TLS assert on tlsPort themselves.
        const bool tls = std::filesystem::exists(pki.Path("leaf.key"));
        // A port picked free can be taken by another test process before nginx binds it: then
        // nginx says so in its log, and it starts again on other ports.
        for (int attempt = 0; attempt < 5; ++attempt) {
            n.port = FreePort();
            n.closePort = FreePort();
            n.tlsPort = tls ? FreePort() : 0;
            // The wait below searches this log for a bind error. A line left by the attempt before
            // would make a good start look failed.
            std::remove((n.dir + "/error.log").c_str());
            std::ofstream conf(n.dir + "/nginx.conf");
            // With no daemon and no master process, the process forked below is the one that
            // serves. Its pid can then be watched with waitpid and ended directly.
            conf << "daemon off; master_process off; worker_processes 1;\n"
                 << "pid " << n.dir << "/nginx.pid; error_log " << n.dir << "/error.log;\n"
                 << "events { worker_connections 64; }\n"
                 << "http {\n"
                 << "  log_format conn '$connection $request';\n"
                 << "  access_log " << n.dir << "/access.log conn;\n"
                 // Every temp folder in the test's own: the packaged ones under /var/lib/nginx are
                 // made by an nginx run as root, and a plain user may make none there.
                 << "  client_body_temp_path " << n.dir << "/body; proxy_temp_path " << n.dir << "/proxy;\n"
                 << "  fastcgi_temp_path " << n.dir << "/fastcgi; uwsgi_temp_path " << n.dir << "/uwsgi; scgi_temp_path "
                 << n.dir << "/scgi;\n"
                 << "  types { text/plain txt; }\n"
                 << "  server { listen 127.0.0.1:" << n.port << "; root " << n.dir << "/www;\n"
                 << "    location /gz/ { gzip on; gzip_types text/plain; gzip_min_length 1; }\n"
                 << "    location /upload { client_max_body_size 1k; }\n"
                 << "    location = /cookie.txt { add_header Set-Cookie \"seen=1; Path=/\"; add_header Cache-Control max-age=3600; }\n"
                 << "    location = /auth { return 200 \"auth=[$http_authorization]\"; }\n"
                 << "    location = /r0 { return 200 \"landed\"; }\n";
            // A chain of redirects: /r9 -> /r8 -> ... -> /r0 (301 and 302 in turn).
            for (int i = 1; i <= 9; ++i)
                conf << "    location = /r" << i << " { return " << (i % 2 ? 302 : 301) << " /r" << (i - 1) << "; }\n";
            // Ends the first server block and adds a second one over the same web folder. Its
            // keepalive_timeout of 0 makes nginx close the connection after each answer.
            conf << "  }\n"
                 << "  server { listen 127.0.0.1:" << n.closePort << "; keepalive_timeout 0; root " << n.dir << "/www; }\n"
                 ;
            if (n.tlsPort)
                conf << "  server { listen 127.0.0.1:" << n.tlsPort << " ssl; root " << n.dir << "/www;\n"
                     << "    ssl_certificate " << pki.Path("leaf.pem") << "; ssl_certificate_key " << pki.Path("leaf.key")
                     << ";\n"
                     << "    location = /down { return 302 http://127.0.0.1:" << n.port << "/auth; }\n"
                     << "    location = /same { return 302 /auth; }\n"
                     << "    location = /auth { return 200 \"auth=[$http_authorization]\"; }\n"
                     << "    location /gz/ { gzip on; gzip_types text/plain; gzip_min_length 1; }\n"
                     << "  }\n";
            conf << "}\n";
            // Flushes the configuration to disk before the fork, so that nginx reads a whole file
            // and the child inherits no unwritten buffer.
            conf.close();
            // Taken before the fork, since getpid() in the child would give the child's own pid.
            const pid_t parent = getpid();
            pid_t pid = fork();
            if (pid == 0) {
                testmain::TieToTest(parent);
                execl("/usr/sbin/nginx", "nginx", "-p", n.dir.c_str(), "-c", (n.dir + "/nginx.conf").c_str(),
                    static_cast<char*>(nullptr));
                // Reached when execl fails. _exit skips the atexit handlers the child inherited;
                // with exit, StopNginx would run in the child and delete the folder the parent
                // still uses.
                _exit(127);
            }
            bool bound = false, failed = false, ended = false;
            // Up to 500 rounds of 10 ms, so about five seconds for each attempt, cut short as soon
            // as the start has succeeded or failed.
            for (int i = 0; i < 500 && !bound && !failed; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // WNOHANG returns at once, with 0 while the child runs. When it returns the pid,
                // the child has also been reaped, which is why ended is remembered past the loop.
                ended = waitpid(pid, nullptr, WNOHANG) == pid;
                // Two signs of failure: the process is gone, or its log reports a taken port. The
                // second ends the wait even while nginx is still running and trying to bind.
                failed = ended || ReadFile(n.dir + "/error.log").find("Address already in use") != std::string::npos;
                // A port held by another process accepts connections too, so the ports are tried
                // only when no failure was seen. Every configured listener must answer before the
                // server counts as up.
                bound = !failed && Accepts(n.port) && Accepts(n.closePort) && (!n.tlsPort || Accepts(n.tlsPort));
            }
            if (bound) {
                g_nginxPid = n.pid = pid;
                return n;
            }
            // A reaped child's pid may already belong to another process, so only a child that has
            // not ended is ended here.
            if (!ended)
                testmain::EndTied(pid);
        }
        // Five failed attempts leave installed true and the ports 0, the pair that makes
        // NEED_NGINX() fail the test instead of skipping it.
        n.port = n.closePort = n.tlsPort = 0;
        return n;
    }();
    return n;
}

} // namespace

// A macro and not a function, because GTEST_SKIP and ASSERT_NE work by returning from the function
// they stand in. It therefore fits only functions that return void, such as test bodies and the
// lambda below. Its first use in a process starts nginx.
#define NEED_NGINX() \
    if (!Server().installed) \
        GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)"; \
    ASSERT_NE(Server().port, 0) << "nginx did not start"

namespace {

// Each entry holds a name, the action to run and the failure text expected from it. The XXXXXX in
// the text is still the unfilled template, since the folder was never made.
const std::vector<testkit::FolderUse> kNginxUses = {
    { "Nginx", [] { NEED_NGINX(); }, "cannot make /tmp/read-only/httpnginxXXXXXX: Read-only file system" },
};

} // namespace

// A test of nginx whose folder cannot be made fails, saying why, where it said only that nginx did
// not start (StandInTmp.h).
TEST(TestFolderChild, NginxFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kNginxUses); }

TEST(TestFolder, AnNginxTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    // Looks for the program directly, because NEED_NGINX() would call Server() and start nginx in
    // this process, while the use under test runs in a child.
    if (access("/usr/sbin/nginx", X_OK) != 0)
        GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.NginxFailsSayingWhy", kNginxUses);
}

TEST(HttpNginx, KeepAliveReuseAndForcedClose)
{
    NEED_NGINX();
    TvHttp http;
    TvHttpRequest request;
    // The query strings do not change which file nginx serves. They mark the two groups of
    // requests so that they can be told apart in the shared access log.
    request.SetPath("/index.txt?keepalive");
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("127.0.0.1", Server().port, false, request));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetBody(), "hello from nginx\n");
    }
    // Two requests on one connection: the first answer was read to its end and its socket kept.
    // Against closePort below the same client code has to connect twice.
    EXPECT_EQ(http.Impl().ConnectCount(), 1);

    TvHttp closing;
    request.SetPath("/index.txt?closing");
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TvHttpResponse> r(closing.SynchronousRequest("127.0.0.1", Server().closePort, false, request));
        ASSERT_TRUE(r);
    }
    EXPECT_EQ(closing.Impl().ConnectCount(), 2);

    // nginx's own record: the two keep-alive requests share one connection number. nginx logs a
    // request after its answer went out, so the lines may come a moment later.
    std::string log;
    std::vector<std::string> kept, closed;
    // Waits up to about five seconds, with no sleep before the first look. Each round reads the
    // whole log again, so both lists are emptied first; otherwise a line seen twice would count as
    // two requests.
    for (int wait = 0; wait < 500 && (kept.size() < 2 || closed.size() < 2); ++wait) {
        if (wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = ReadFile(Server().dir + "/access.log");
        std::istringstream lines(log);
        std::string line;
        kept.clear();
        closed.clear();
        while (std::getline(lines, line)) {
            // The log format puts the connection number first, so "12 GET /index.txt?keepalive
            // HTTP/1.1" gives "12".
            std::string conn = line.substr(0, line.find(' '));
            if (line.find("?keepalive") != std::string::npos)
                kept.push_back(conn);
            if (line.find("?closing") != std::string::npos)
                closed.push_back(conn);
        }
    }
    ASSERT_EQ(kept.size(), 2u) << log;
    EXPECT_EQ(kept[0], kept[1]);
    ASSERT_EQ(closed.size(), 2u) << log;
    EXPECT_NE(closed[0], closed[1]);
}

TEST(HttpNginx, GzipChunkedBodyArrivesUnpacked)
{
    NEED_NGINX();
    TvHttp http;
    TvHttpRequest request;
    request.SetPath("/gz/big.txt");
    // Asks for gzip, which nginx applies under /gz/. The comparison with the file on disk then
    // holds only if the client unpacked the body.
    request.Impl().Request().SetHeaderField("Accept-Encoding", "gzip");
    std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("127.0.0.1", Server().port, false, request));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetBody(), ReadFile(Server().dir + "/www/gz/big.txt"));
}

// Over TLS a body arrives byte for byte, however the records fall: one of a length into memory
// and into a file, and a chunked one that arrives gzip-packed.
TEST(HttpNginx, HttpsBodiesArriveWholeInMemoryAndInAFile)
{
    NEED_NGINX();
    ASSERT_NE(Server().tlsPort, 0);
    // 3145735 bytes: large enough to span many TLS records, whose plaintext is at most 16384
    // bytes, and no multiple of that size, so the last record is a short one.
    std::string bulk(3u * 1024 * 1024 + 7, '\0');
    // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts the pattern. Byte 0 is 0
    // while byte 256 is (1792 + 1) & 0xFF = 1, so a block that is lost, doubled or swapped is
    // likely to show in the comparison.
    for (std::size_t i = 0; i < bulk.size(); ++i)
        bulk[i] = char((i * 7 + i / 251) & 0xFF);
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before it is requested.
    std::ofstream(Server().dir + "/www/bulk.bin", std::ios::binary) << bulk;
    httptest::TempFolder dir;
    TvHttp http;
    // This test is about body framing and does not put the test CA into the trusted store, so the
    // certificate check is turned off.
    http.Impl().Settings().verifyServerCert = false;
    TvHttpRequest request;
    request.SetPath("/bulk.bin");
    std::unique_ptr<TvHttpResponse> inMemory(http.SynchronousRequest("localhost", Server().tlsPort, true, request));
    ASSERT_TRUE(inMemory);
    // Compares inside EXPECT_TRUE so that a failure prints the received size and not two strings
    // of three megabytes.
    EXPECT_TRUE(inMemory->GetBody() == bulk) << inMemory->GetBody().size();

    const std::string path = dir.path + "bulk.bin";
    // From here on the same request object sends its answer's body to the file, which is why the
    // gzip request below uses a new object.
    request.Impl().Request().SetBodyPath(path.c_str());
    std::unique_ptr<TvHttpResponse> inFile(http.SynchronousRequest("localhost", Server().tlsPort, true, request));
    ASSERT_TRUE(inFile);
    EXPECT_TRUE(ReadFile(path) == bulk) << ReadFile(path).size();

    TvHttpRequest packed;
    packed.SetPath("/gz/big.txt");
    packed.Impl().Request().SetHeaderField("Accept-Encoding", "gzip");
    std::unique_ptr<TvHttpResponse> unpacked(http.SynchronousRequest("localhost", Server().tlsPort, true, packed));
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->GetBody(), ReadFile(Server().dir + "/www/gz/big.txt"));
    // All three requests shared one TLS connection. That works only if each body was read exactly
    // to its end, with nothing left over to be taken for the next answer's header.
    EXPECT_EQ(http.Impl().ConnectCount(), 1);
}

// The test CA goes into the user's "ROOT" store of a configuration folder of the running test's
// own, trusted until the test ends.
bool TrustTestCa()
{
    return vornalt::testpki::TrustForThisTest(vornalt::testpki::Pki::Get().Der("ca"));
}

TEST(HttpNginx, HttpsWithTheTestCaVerifiedByDefault)
{
    NEED_NGINX();
    ASSERT_NE(Server().tlsPort, 0);
    TvHttpRequest request;
    request.SetPath("/index.txt");
    {
        // Before the CA is trusted the server's certificate is refused.
        TvHttp http;
        // Verification is left at its default here. A refused certificate gives a null response,
        // not a response with an error status.
        std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("localhost", Server().tlsPort, true, request));
        EXPECT_FALSE(r);
    }
    ASSERT_TRUE(TrustTestCa());
    // A new client, so that nothing from the refused attempt takes part in the trusted one.
    TvHttp http;
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("localhost", Server().tlsPort, true, request));
        TvString log;
        // Read before the assertion so that a failed handshake shows its reason in the test
        // output.
        http.GetErrorLogText(log);
        ASSERT_TRUE(r) << log.GetUtf8();
        EXPECT_EQ(r->GetBody(), "hello from nginx\n");
    }
    EXPECT_EQ(http.Impl().ConnectCount(), 1);
}

TEST(HttpNginx, OversizedUploadGets413)
{
    NEED_NGINX();
    httptest::TempFolder dir;
    std::string path = dir.path + "big.jpg";
    // 2 << 20 is 2097152 bytes, far over the 1k limit of /upload, so nginx can refuse while the
    // client is still sending.
    std::ofstream(path, std::ios::binary) << std::string(2 << 20, 'j');
    TvHttp http;
    TvHttpRequest request;
    request.SetPath("/upload");
    request.SelectMultipartPost();
    ASSERT_TRUE(request.AddUploadFile("photo", path.c_str()));
    std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("127.0.0.1", Server().port, false, request));
    TvString log;
    http.GetErrorLogText(log);
    ASSERT_TRUE(r) << log.GetUtf8();
    // The refusal must reach the caller as an ordinary response with its status, even if the
    // upload was cut off before all of it was sent.
    EXPECT_EQ(r->GetStatusCode(), 413);
    // The connection was closed after the refusal; the next request still works.
    TvHttpRequest get;
    get.SetPath("/index.txt");
    // Uses the same client as the refused upload, so a dead connection kept by mistake would show
    // up here.
    std::unique_ptr<TvHttpResponse> next(http.SynchronousRequest("127.0.0.1", Server().port, false, get));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetStatusCode(), 200);
}

namespace {

using httptest::Fetched;
using CacheDir = httptest::TempFolder;

using httptest::FetchLogged;

} // namespace

TEST(HttpNginx, FetchFollowsEightRedirectsAndRefusesTheNinth)
{
    NEED_NGINX();
    HttpControl settings;
    std::string base = "http://127.0.0.1:" + std::to_string(Server().port);
    HttpClient client;
    // /r8 needs eight hops to reach /r0, so nine requests in all. The client is passed in so that
    // its connection count can be read afterwards.
    Fetched eight = FetchLogged(settings, base + "/r8", &client);
    ASSERT_TRUE(eight.ok) << eight.log;
    EXPECT_EQ(eight.body, "landed");
    EXPECT_TRUE(eight.result.redirected);
    EXPECT_EQ(eight.result.finalUrl, base + "/r0");
    // Every redirect to the same host ran on the one kept connection.
    EXPECT_EQ(client.ConnectCount(), 1);

    // /r9 needs nine hops, one more than is followed, so the fetch fails although /r0 exists.
    Fetched nine = FetchLogged(settings, base + "/r9");
    EXPECT_FALSE(nine.ok);
    EXPECT_NE(nine.log.find("Aborted to avoid infinite redirects."), std::string::npos) << nine.log;

    // Not following reports the first hop.
    settings.followRedirects = false;
    // 3 is odd, so /r3 answers 302 and points to /r2. finalUrl is then the target that was not
    // fetched, and the status is that of the redirect itself.
    Fetched one = FetchLogged(settings, base + "/r3");
    ASSERT_TRUE(one.ok) << one.log;
    EXPECT_TRUE(one.result.redirected);
    EXPECT_EQ(one.result.finalUrl, base + "/r2");
    EXPECT_EQ(one.result.responseHeader.GetStatusCode(), 302);
}

TEST(HttpNginx, ExpiredEntryRevalidatedBy304ServesTheCachedBody)
{
    NEED_NGINX();
    CacheDir dir;
    HttpControl settings;
    settings.clsCache.AddRoot(dir.path.c_str());
    // Without the Last-Modified rule an entry stays fresh for the least freshness, ten minutes.
    settings.cacheControl.freshnessMode = 0;
    settings.cacheControl.defaultFreshnessMinutes = 0;
    std::string url = "http://127.0.0.1:" + std::to_string(Server().port) + "/index.txt";
    Fetched first = FetchLogged(settings, url);
    ASSERT_TRUE(first.ok) << first.log;
    EXPECT_FALSE(first.result.fromCache);
    EXPECT_NE(first.log.find("Cache updated."), std::string::npos) << first.log;
    ASSERT_TRUE(settings.clsCache.IsCached(url));

    // Expire it now.
    SYSTEMTIME past {};
    past.wYear = 2001;
    past.wMonth = 1;
    past.wDay = 1;
    Logger log;
    // Moves only the expiry time into the past. The cached body has to stay, since the 304 that
    // follows brings none.
    ASSERT_TRUE(settings.clsCache.UpdateExpiration(url, past, log));
    std::string before = ReadFile(Server().dir + "/access.log");
    Fetched second = FetchLogged(settings, url);
    ASSERT_TRUE(second.ok) << second.log;
    // nginx sends an ETag with a static file. The client must have stored it with the entry and
    // now offers it back, which lets the server answer 304 without a body.
    EXPECT_NE(second.result.requestHeader.find("If-None-Match: \""), std::string::npos) << second.result.requestHeader;
    EXPECT_NE(second.log.find("Updating cache entry with new expiration."), std::string::npos) << second.log;
    EXPECT_TRUE(second.result.fromCache);
    // The caller sees the 200 of the stored answer; the 304 stays between the client and the
    // server.
    EXPECT_EQ(second.result.responseHeader.GetStatusCode(), 200);
    EXPECT_EQ(second.body, "hello from nginx\n");

    // Now fresh again: answered from the cache without a request.
    Fetched third = FetchLogged(settings, url);
    ASSERT_TRUE(third.ok) << third.log;
    EXPECT_TRUE(third.result.fromCache);
    EXPECT_EQ(third.body, "hello from nginx\n");
}

TEST(HttpNginx, ResponsesThatSetCookiesAreNotCached)
{
    NEED_NGINX();
    CacheDir dir;
    // The location block for this path only adds headers; the body comes from this file. Its
    // max-age of 3600 would allow caching, which leaves Set-Cookie as the reason the page is kept
    // out.
    std::ofstream(Server().dir + "/www/cookie.txt") << "cookie page\n";
    std::string url = "http://127.0.0.1:" + std::to_string(Server().port) + "/cookie.txt";
    // Both passes use the same cache folder and differ in whether a cookie folder is set, so the
    // page must stay uncached whether or not its cookie is stored.
    for (bool withJar : { false, true }) {
        HttpControl settings;
        settings.clsCache.AddRoot(dir.path.c_str());
        if (withJar)
            settings.cookieDir = dir.path + "jar";
        Fetched f = FetchLogged(settings, url);
        ASSERT_TRUE(f.ok) << f.log;
        EXPECT_EQ(f.body, "cookie page\n");
        EXPECT_FALSE(settings.clsCache.IsCached(url)) << withJar;
        if (withJar) {
            // The cookie went to the jar and comes back on the next request.
            Fetched again = FetchLogged(settings, "http://127.0.0.1:" + std::to_string(Server().port) + "/index.txt");
            ASSERT_TRUE(again.ok);
            EXPECT_NE(again.result.requestHeader.find("Cookie: seen=1\r\n"), std::string::npos)
                << again.result.requestHeader;
        }
    }
    // The same page without the cookie is cached.
    HttpControl settings;
    settings.clsCache.AddRoot(dir.path.c_str());
    std::string plain = "http://127.0.0.1:" + std::to_string(Server().port) + "/index.txt";
    ASSERT_TRUE(FetchLogged(settings, plain).ok);
    EXPECT_TRUE(settings.clsCache.IsCached(plain));
}

TEST(HttpNginx, CredentialsStayOffRedirectsToOtherHostsAndDowngrades)
{
    NEED_NGINX();
    ASSERT_NE(Server().tlsPort, 0);
    ASSERT_TRUE(TrustTestCa());
    HttpControl settings;
    settings.login = "user";
    settings.password = "secret";
    std::string tls = "https://localhost:" + std::to_string(Server().tlsPort);
    // The exact text /auth returns when the Basic credentials arrive. Without an Authorization
    // header the same location returns "auth=[]", as the downgrade case below expects.
    std::string sent = "auth=[Basic " + HttpBasicCredentials("user", "secret") + "]";
    Fetched direct = FetchLogged(settings, tls + "/auth");
    ASSERT_TRUE(direct.ok) << direct.log;
    EXPECT_EQ(direct.body, sent);
    // The TLS body reader says what framing it found.
    for (const char* text : { "No transfer-encoding header field.", "sslContentLength", "extraLen" })
        EXPECT_NE(direct.log.find(text), std::string::npos) << text << "\n" << direct.log;
    // The redirect names only a path, so scheme, host and port stay the same and the credentials
    // are sent again.
    Fetched same = FetchLogged(settings, tls + "/same");
    ASSERT_TRUE(same.ok) << same.log;
    EXPECT_EQ(same.body, sent);
    // https -> http on another host: no credentials.
    Fetched down = FetchLogged(settings, tls + "/down");
    ASSERT_TRUE(down.ok) << down.log;
    EXPECT_EQ(down.result.finalUrl, "http://127.0.0.1:" + std::to_string(Server().port) + "/auth");
    EXPECT_EQ(down.body, "auth=[]");

    // With NTLM chosen the password is never sent in Basic form.
    settings.useNtlm = true;
    Fetched ntlm = FetchLogged(settings, "http://127.0.0.1:" + std::to_string(Server().port) + "/auth");
    ASSERT_TRUE(ntlm.ok) << ntlm.log;
    // /auth answers 200 whatever it is sent and issues no challenge, so the check is only that no
    // Basic header was echoed.
    EXPECT_EQ(ntlm.body.find("Basic"), std::string::npos) << ntlm.body;
}

namespace {

struct Proxy {
    int port = 0;
    std::string log;
};

// Starts the proxy script once per process and keeps its port and log path. The log lies in
// nginx's folder, so Server() must have made that folder first, and StopNginx removes the log with
// it.
const Proxy& TestProxy()
{
    static Proxy p = [] {
        Proxy p;
        p.log = Server().dir + "/proxy.log";
        p.port = httptest::StartPythonPeer("connect_proxy.py", { p.log });
        return p;
    }();
    return p;
}

} // namespace

TEST(HttpNginx, ProxyTunnelsHttpsWithConnectAndGetsPlainUrlsWhole)
{
    NEED_NGINX();
    ASSERT_NE(Server().tlsPort, 0);
    // Comes after NEED_NGINX() because TestProxy() takes its log folder from Server(). A port of 0
    // or less counts as a proxy that did not start.
    ASSERT_GT(TestProxy().port, 0);
    ASSERT_TRUE(TrustTestCa());
    HttpControl settings;
    settings.proxyDomain = "127.0.0.1";
    settings.proxyPort = TestProxy().port;
    std::string tls = "https://localhost:" + std::to_string(Server().tlsPort) + "/index.txt";
    Fetched secure = FetchLogged(settings, tls);
    ASSERT_TRUE(secure.ok) << secure.log;
    EXPECT_EQ(secure.body, "hello from nginx\n");
    std::string plain = "http://127.0.0.1:" + std::to_string(Server().port) + "/index.txt";
    Fetched clear = FetchLogged(settings, plain);
    ASSERT_TRUE(clear.ok) << clear.log;
    EXPECT_EQ(clear.body, "hello from nginx\n");

    // The public classes take the same roads.
    TvHttp http;
    // TvHttp is given the proxy through its inner settings, so its HTTPS request should open a
    // second tunnel, which the log check below looks for.
    http.Impl().Settings().proxyDomain = "127.0.0.1";
    http.Impl().Settings().proxyPort = TestProxy().port;
    TvHttpRequest request;
    request.SetPath("/index.txt");
    std::unique_ptr<TvHttpResponse> r(http.SynchronousRequest("localhost", Server().tlsPort, true, request));
    TvString text;
    http.GetErrorLogText(text);
    ASSERT_TRUE(r) << text.GetUtf8();
    EXPECT_EQ(r->GetBody(), "hello from nginx\n");

    std::string seen = ReadFile(TestProxy().log);
    std::string connect = "CONNECT localhost:" + std::to_string(Server().tlsPort) + " HTTP/1.";
    // Offset 0 means the tunnel request was the first thing the proxy logged. The search from
    // offset 1 then finds the second CONNECT, the one made through TvHttp.
    EXPECT_EQ(seen.find(connect), 0u) << seen;
    EXPECT_NE(seen.find(connect, 1), std::string::npos) << seen;
    EXPECT_NE(seen.find("GET " + plain + " HTTP/1.1"), std::string::npos) << seen;
    // The proxy never saw a request for the TLS site in clear.
    EXPECT_EQ(seen.find("GET https:"), std::string::npos) << seen;
    // A bare path in the request line would mean either that a tunnelled request leaked out in
    // clear or that a plain one was sent as if straight to the server.
    EXPECT_EQ(seen.find("GET /"), std::string::npos) << seen;
}
