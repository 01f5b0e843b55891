// Cookies a server sets go back to that server only: two addresses on this machine that share
// their last numbers (127.0.0.1 and 127.7.0.1, both loopback) are two hosts, in a jar of files and
// in the jar kept in memory.

#include "components/net/http/tests/HttpTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using httptest::Fetched;
using httptest::FetchLogged;

// A server on one loopback address: "/set" sets a cookie, any other path answers with the
// Cookie field it was sent ("none" without one). It serves until destroyed.
class CookieServer {
public:
    // Any failed step returns early with the port still 0 and no thread running; the test reads
    // Port() to see whether the server is up.
    explicit CookieServer(const char* address)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        inet_pton(AF_INET, address, &at.sin_addr);
        socklen_t size = sizeof at;
        // The port in the address is 0, so bind picks a free one and getsockname must read it back
        // afterwards.
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(m_listener, 8) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0 || pipe(m_stop) != 0)
            return;
        m_port = ntohs(at.sin_port);
        // Started last, because Serve uses the listener and the pipe at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~CookieServer()
    {
        // A joinable thread means the set-up went through, so the pipe exists too.
        if (m_thread.joinable()) {
            (void)!write(m_stop[1], "x", 1);
            // Serve polls the pipe's read end, so both ends stay open until the thread has gone.
            m_thread.join();
            close(m_stop[0]);
            close(m_stop[1]);
        }
        if (m_listener >= 0)
            close(m_listener);
    }
    int Port() const { return m_port; }

private:
    void Serve()
    {
        for (;;) {
            // poll has no time limit here; the byte the destructor writes to the pipe is what
            // wakes an idle server.
            pollfd fds[2] = { { m_listener, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
            if (poll(fds, 2, -1) < 0 || fds[1].revents != 0)
                return;
            int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[4096];
            // One read may return just part of the request, so reading goes on to the empty line.
            // A GET has no body to wait for behind it.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, std::size_t(got));
            }
            std::string reply;
            if (request.rfind("GET /set ", 0) == 0) {
                reply = "HTTP/1.1 200 OK\r\nSet-Cookie: id=secret; Path=/\r\nContent-Length: 3\r\nConnection: close\r\n\r\nset";
            } else {
                std::string cookie = "none";
                std::size_t field = request.find("\r\nCookie: ");
                if (field != std::string::npos) {
                    // 10 is the length of "\r\nCookie: ", so start is the first character of the
                    // value.
                    std::size_t start = field + 10;
                    cookie = request.substr(start, request.find("\r\n", start) - start);
                }
                reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cookie.size())
                    + "\r\nConnection: close\r\n\r\n" + cookie;
            }
            (void)!write(connection, reply.data(), reply.size());
            // Matches the "Connection: close" in both replies: the next request has to connect
            // again.
            close(connection);
        }
    }

    int m_listener = -1;
    int m_stop[2] = { -1, -1 };
    int m_port = 0;
    std::thread m_thread;
};

TEST(CookieHosts, ACookieGoesBackOnlyToTheAddressThatSetIt)
{
    CookieServer setter("127.0.0.1");
    CookieServer other("127.7.0.1");
    ASSERT_NE(setter.Port(), 0);
    if (other.Port() == 0)
        GTEST_SKIP() << "127.7.0.1 cannot be bound here";
    const std::string setterUrl = "http://127.0.0.1:" + std::to_string(setter.Port());
    const std::string otherUrl = "http://127.7.0.1:" + std::to_string(other.Port());
    httptest::TempFolder folder;
    // The same three requests run against a jar in a folder and against the name "memory", which
    // selects the jar without files.
    for (const std::string& jar : { folder.path + "jar", std::string("memory") }) {
        SCOPED_TRACE(jar);
        HttpControl settings;
        settings.cookieDir = jar;
        Fetched set = FetchLogged(settings, setterUrl + "/set");
        ASSERT_TRUE(set.ok) << set.log;
        // Asking the setter first proves that the cookie was stored. Without this, the "none" from
        // the other server could simply mean that it was lost.
        Fetched back = FetchLogged(settings, setterUrl + "/echo");
        ASSERT_TRUE(back.ok) << back.log;
        EXPECT_EQ(back.body, "id=secret");
        Fetched elsewhere = FetchLogged(settings, otherUrl + "/echo");
        ASSERT_TRUE(elsewhere.ok) << elsewhere.log;
        EXPECT_EQ(elsewhere.body, "none");
    }
}

} // namespace
