/*
 * Drives Socket2 over loopback and checks what it reads, sends, counts and reports. Socket tests
 * mostly begin with ConnectToPeer, which connects to a scripted peer and sends one command line
 * telling it how to behave; the test then reads with ReadUntil or pushes data. For COUNT uploads
 * the peer answers with the byte count and an MD5 digest, which the test compares with its own.
 * Progress tests attach a ProgressMonitor, which turns byte counts into percentages for a
 * ProgressEvent and remembers a stop. The last two tests need no socket: one runs on a substituted
 * clock, the other calls the event handlers directly.
 */
#include "components/net/Socket2.h"

#include "NetTestSupport.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/ProgressEvent.h"
#include <algorithm>
#include <vector>
#include "components/foundation/XString.h"
#include "components/net/PerformanceMon.h"
#include "components/foundation/DataSource.h"
#include "platform/base/Clock.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

// Writes two lowercase digits per byte, high half first, so "\r\n" becomes "0d0a". The loop
// variable is unsigned because a plain char of 0x80 or more could be negative, and its shifted
// value would index before the digit table.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Builds a command such as "SEND 6279650d0a\n": a verb, then each segment in hex after a space.
// Hex keeps spaces and line ends inside a segment from being taken for the command's own
// separators. A failed ASSERT here returns only from this helper, so the calling test still runs
// on.
void ConnectToPeer(Socket2& connection, const std::string& verb, const std::vector<std::string>& segments = {})
{
    CapturingLog log;
    int reason = -1;
    ASSERT_TRUE(connection.Connect("127.0.0.1", ScriptedPeerPort(), false, 0, 10000, log, nullptr, nullptr, &reason,
        nullptr)) << log.Text();
    EXPECT_EQ(reason, 0);
    std::string command = verb;
    for (const auto& s : segments)
        command += " " + Hex(s);
    command += "\n";
    ASSERT_TRUE(connection.SendString(command.c_str(), 0, 10000, log, nullptr));
}

// Reads with a wait limit of 2000, so a reply that never matches fails the test instead of hanging
// it. Pass closed or timedOut to learn why a read ended without its match.
bool ReadUntil(Socket2& connection, const char* match, torvane::StringBuffer& text, CapturingLog& log,
    bool* closed = nullptr, bool* timedOut = nullptr)
{
    return connection.ReceiveUntilMatch(match, text, 0, 2000, log, nullptr, timedOut, nullptr, nullptr, closed);
}

} // namespace

TEST(Socket2, TwoRepliesInOneSegmentSecondFromPending)
{
    Socket2 connection;
    ConnectToPeer(connection, "SEND", { "220 one\r\n220 two\r\n" });
    CapturingLog log;
    torvane::StringBuffer reply;
    ASSERT_TRUE(ReadUntil(connection, "\r\n", reply, log));
    EXPECT_STREQ(reply.GetText(), "220 one\r\n");
    // The peer sends nothing more, so this line can come only from bytes the first read took in
    // beyond its match. The buffer is reused, and the exact comparison requires its old text to be
    // replaced, not added to.
    ASSERT_TRUE(ReadUntil(connection, "\r\n", reply, log));
    EXPECT_STREQ(reply.GetText(), "220 two\r\n");
}

// Bytes read past a reply (or a reply a stop kept for the next read) belong to their connection: a
// new one, after a close or straight over the old, reads its own peer's words first.
TEST(Socket2, ANewConnectionReadsNothingAnEarlierOneLeftUnread)
{
    for (const bool closedFirst : { true, false }) {
        SCOPED_TRACE(closedFirst ? "closed first" : "connected over it");
        Socket2 connection;
        ConnectToPeer(connection, "SEND", { "220 one\r\n220 two\r\n" });
        CapturingLog log;
        torvane::StringBuffer reply;
        ASSERT_TRUE(ReadUntil(connection, "\r\n", reply, log));
        // Confirms the setup: "220 two\r\n" must still be held, or the reconnect below would have
        // nothing stale to drop.
        ASSERT_TRUE(connection.HasUnreadInput());
        if (closedFirst) {
            connection.Close(0, 2000, log, nullptr);
            EXPECT_FALSE(connection.HasUnreadInput());
        }
        // In the second pass this connects the same object again with no Close before it, so
        // connecting must itself discard the held bytes.
        ConnectToPeer(connection, "SEND", { "220 fresh\r\n" });
        ASSERT_TRUE(ReadUntil(connection, "\r\n", reply, log));
        EXPECT_STREQ(reply.GetText(), "220 fresh\r\n");
    }
}

TEST(Socket2, CloseOrTimeOutBeforeTheMatchFails)
{
    {
        Socket2 connection;
        // No line end is ever sent, so the match cannot succeed. The text received before the
        // close must still be handed back.
        ConnectToPeer(connection, "SENDCLOSE", { "220 no end" });
        CapturingLog log;
        torvane::StringBuffer reply;
        bool closed = false;
        EXPECT_FALSE(ReadUntil(connection, "\r\n", reply, log, &closed));
        EXPECT_STREQ(reply.GetText(), "220 no end");
        EXPECT_TRUE(closed);
    }
    {
        Socket2 connection;
        ConnectToPeer(connection, "SEND", { "220 no end" });
        CapturingLog log;
        torvane::StringBuffer reply;
        bool timedOut = false;
        // The peer keeps the connection open here, so only the wait limit of 300 ends the read. A
        // timeout must leave the connection up.
        EXPECT_FALSE(connection.ReceiveUntilMatch("\r\n", reply, 0, 300, log, nullptr, &timedOut, nullptr, nullptr,
            nullptr));
        EXPECT_TRUE(timedOut);
        EXPECT_TRUE(connection.IsConnected());
    }
}

TEST(Socket2, CharsetDecodedOverWholeReply)
{
    // "Grüße" in ISO-8859-1, its ü split from the rest by a segment boundary.
    Socket2 connection;
    // The literal is broken before the "e" because a hex escape takes every hex digit that
    // follows, and "\xdfe" would be read as one escape.
    ConnectToPeer(connection, "SEND", { "250 Gr\xfc", "\xdf" "e\r\n" });
    CapturingLog log;
    XString match, text;
    match.SetFromUtf8("\r\n");
    // The spaces around the charset name must not prevent its recognition. Byte FC becomes C3 BC
    // and DF becomes C3 9F in UTF-8.
    ASSERT_TRUE(connection.ReceiveUntilMatchText(match, text, " ISO-8859-1 ", 0, 2000, log, nullptr, nullptr, nullptr,
        nullptr, nullptr)) << log.Text();
    EXPECT_STREQ(text.GetUtf8(), "250 Gr\xc3\xbc\xc3\x9f" "e\r\n");
}

TEST(Socket2, SendFromSourceArrivesWhole)
{
    std::string data(200000, '\0');
    // The pattern repeats every 251 bytes, which does not divide a 4096-byte block: each block
    // starts 80 further into the pattern (4096 % 251), so a swapped or repeated block changes the
    // digest.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    Socket2 connection;
    ConnectToPeer(connection, "COUNT " + std::to_string(data.size()));
    MemoryDataSource source(data.data(), DWORD(data.size()));
    CapturingLog log;
    DWORD rate = 0;
    std::uint64_t total = 0;
    DataBuffer tail;
    ASSERT_TRUE(connection.SendFromSource(source, 0, 10000, log, nullptr, &rate, &total, &tail)) << log.Text();
    EXPECT_EQ(total, data.size());
    // The tail buffer must hold exactly the last 16 bytes sent, offsets 199984 to 199999.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail.GetData()), tail.GetSize()), data.substr(data.size() - 16));

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // MD5 fills 16 bytes and sets length to 16, so the reply carries 32 hex digits after the
    // count.
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    torvane::StringBuffer reply;
    ASSERT_TRUE(ReadUntil(connection, "\r\n", reply, log));
    EXPECT_EQ(std::string(reply.GetText()),
        "got 200000 " + Hex(std::string(reinterpret_cast<char*>(digest), length)) + "\r\n");
}

// A stop said before the send, where nothing heeded it (a read's progress asked the monitor), holds:
// no byte of the file leaves, though the heartbeat's interval has not passed.
TEST(Socket2, SendFromSourceSendsNothingAfterAStopAlreadySaid)
{
    std::string data(1000000, 's');
    Socket2 connection;
    ConnectToPeer(connection, "COUNT " + std::to_string(data.size()));
    struct StopAtFirstPercent : ProgressEvent {
        void OnPercentDone(int, bool* abort) override { *abort = true; }
    } event;
    ProgressMonitor monitor(&event, 100);
    bool stop = false;
    // With a total of 100, one unit is already 1 percent, enough to make the monitor ask the
    // event, which answers stop.
    monitor.ConsumeProgress(1, &stop);
    ASSERT_TRUE(monitor.IsAborted());
    MemoryDataSource source(data.data(), DWORD(data.size()));
    CapturingLog log;
    std::uint64_t total = 0;
    EXPECT_FALSE(connection.SendFromSource(source, 20, 10000, log, &monitor, nullptr, &total, nullptr));
    EXPECT_EQ(total, 0u);
    // ConnectToPeer has already sent a command line on this connection, and those bytes must not
    // show in this count.
    EXPECT_EQ(connection.SentSoFar(), 0u);
}

// A stop said once, at a read's own count, holds past the counts after it (a command's bytes, whose
// question the callback would answer "go on"): no byte of the data leaves.
TEST(Socket2, AStopSaidOnceAtAReadsCountHoldsPastTheCountsAfterIt)
{
    Socket2 connection;
    ConnectToPeer(connection, "SEND", { "150 go on\r\n" });
    struct StopOnce : ProgressEvent {
        int asked = 0;
        // True for the first question only: asked becomes 1 and the answer is stop; a second
        // question would make it 2 and answer go on.
        void OnPercentDone(int, bool* abort) override { *abort = ++asked == 1; }
    } event;
    ProgressMonitor monitor(&event, 100);
    CapturingLog log;
    torvane::StringBuffer reply;
    // The 11 bytes of the reply are 11 percent of the monitor's total, which triggers the one
    // question. The read still succeeds, since its match has arrived.
    ASSERT_TRUE(connection.ReceiveUntilMatch("\n", reply, 0, 2000, log, &monitor, nullptr, nullptr, nullptr, nullptr))
        << log.Text();
    EXPECT_STREQ(reply.GetText(), "150 go on\r\n");
    ASSERT_EQ(event.asked, 1) << "the read's count did not ask";
    // Either result is accepted here; what matters is that counting these bytes does not clear the
    // stop.
    connection.SendString("STOR x\r\n", 0, 10000, log, &monitor);
    const std::string data(1000000, 's');
    MemoryDataSource source(data.data(), DWORD(data.size()));
    std::uint64_t total = 0;
    EXPECT_FALSE(connection.SendFromSource(source, 20, 10000, log, &monitor, nullptr, &total, nullptr));
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(connection.SentSoFar(), 0u);
    EXPECT_EQ(event.asked, 1) << "asked again after the stop";
}

// However many bytes each send call takes, progress moves in the blocks read from the source.
TEST(Socket2, SendFromSourceCountsProgressInBlocks)
{
    std::string data(200000, 'b');
    Socket2 connection;
    ConnectToPeer(connection, "TRICKLE " + std::to_string(data.size()));
    MemoryDataSource source(data.data(), DWORD(data.size()));
    struct Percents : ProgressEvent {
        std::vector<int> seen;
        void OnPercentDone(int percent, bool* abort) override
        {
            seen.push_back(percent);
            *abort = false;
        }
    } event;
    ProgressMonitor monitor(&event, data.size());
    CapturingLog log;
    DWORD rate = 0;
    std::uint64_t total = 0;
    ASSERT_TRUE(connection.SendFromSource(source, 0, 10000, log, &monitor, &rate, &total, nullptr)) << log.Text();
    // Models one progress step per 4096-byte block: 4096 of 200000 gives 2, 8192 gives 4, and
    // after 48 full blocks (98) the last 3392 bytes give 100. That makes 49 values, whatever sizes
    // the socket accepted.
    std::vector<int> expected;
    for (std::uint64_t done = 0; done < data.size();) {
        done += std::min<std::uint64_t>(4096, data.size() - done);
        int percent = int(done * 100 / data.size());
        if (expected.empty() || percent > expected.back())
            expected.push_back(percent);
    }
    EXPECT_EQ(event.seen, expected);
    torvane::StringBuffer reply;
    ASSERT_TRUE(ReadUntil(connection, "\r\n", reply, log));
}

// A counted send goes out with as few calls as the socket takes, yet progress moves in its steps
// and the bytes arrive whole.
TEST(Socket2, SendCountedArrivesWholeAndCountsItsSteps)
{
    std::string data(1000000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 % 251);
    Socket2 connection;
    ConnectToPeer(connection, "COUNT " + std::to_string(data.size()));
    struct Percents : ProgressEvent {
        std::vector<int> seen;
        void OnPercentDone(int percent, bool* abort) override
        {
            seen.push_back(percent);
            *abort = false;
        }
    } event;
    ProgressMonitor monitor(&event, data.size());
    CapturingLog log;
    ASSERT_TRUE(connection.SendCounted(data.data(), unsigned(data.size()), 7800, 0, 10000, log, &monitor)) << log.Text();
    // The monitor reports a percentage when it grows past the last one (starting at 0).
    std::vector<int> expected;
    // Steps of 7800 are 0.78 percent each: the first gives 0 and is not reported, the second
    // (15600) gives 1. The 129th step carries the remaining 1600 bytes and reaches 100.
    for (std::uint64_t done = 0; done < data.size();) {
        done += std::min<std::uint64_t>(7800, data.size() - done);
        int percent = int(done * 100 / data.size());
        if (percent > (expected.empty() ? 0 : expected.back()))
            expected.push_back(percent);
    }
    EXPECT_EQ(event.seen, expected);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    torvane::StringBuffer reply;
    ASSERT_TRUE(ReadUntil(connection, "\r\n", reply, log));
    EXPECT_EQ(std::string(reply.GetText()),
        "got 1000000 " + Hex(std::string(reinterpret_cast<char*>(digest), length)) + "\r\n");
}

TEST(Socket2, AcceptNextGivesAPlainConnection)
{
    Socket2 listener;
    listener.SetListenAddress("127.0.0.1");
    CapturingLog log;
    ASSERT_TRUE(listener.ListenAnyPort(log));
    torvane::StringBuffer address;
    int port = 0;
    // The system picks the port, so it has to be read back before the client can connect.
    ASSERT_TRUE(listener.GetLocalAddress(address, port));
    Socket2 client;
    // Connecting before AcceptNext works on a single thread because the system completes the
    // connection in the listener's queue.
    ASSERT_TRUE(client.Connect("127.0.0.1", port, false, 0, 5000, log, nullptr, nullptr, nullptr, nullptr));
    // The accepted socket is the caller's to delete, hence the unique_ptr.
    std::unique_ptr<Socket2> accepted(listener.AcceptNext(0, 5000, log, nullptr, nullptr));
    ASSERT_TRUE(accepted);
    EXPECT_FALSE(accepted->IsTls());
    ASSERT_TRUE(client.SendString("hello\r\n", 0, 5000, log, nullptr));
    torvane::StringBuffer line;
    ASSERT_TRUE(accepted->ReceiveUntilMatch("\r\n", line, 0, 5000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(line.GetText(), "hello\r\n");
}

TEST(Socket2, SendToAClosedPeerFailsWithoutKillingTheProcess)
{
    Socket2 connection;
    ConnectToPeer(connection, "SENDCLOSE", { "bye" });
    CapturingLog log;
    torvane::StringBuffer reply;
    bool closed = false;
    // "bye" has no line end, so this read goes on until the peer's close is seen, and the sends
    // start after it. Its result is not needed.
    ReadUntil(connection, "\r\n", reply, log, &closed);
    std::string data(1 << 20, 'q');
    bool ok = true;
    // The first sends may succeed, because the system can buffer data before it learns that the
    // peer is gone. Up to 8 MiB is offered so that the failure surfaces. On POSIX systems such a
    // write can raise SIGPIPE, which by default ends the process.
    for (int i = 0; i < 8 && ok; ++i)
        ok = connection.SendBytes(data.data(), unsigned(data.size()), 65536, 0, 5000, log, nullptr);
    EXPECT_FALSE(ok);
}

TEST(Socket2, ProxyThatRefusesTheTunnel)
{
    SChannel channel;
    channel.SetServerName("localhost");
    channel.SetPort(443);
    // The scripted peer plays the proxy. Its refusal must surface both as the tunnel failure
    // reason and as the logged status line.
    channel.SetProxy("127.0.0.1", ScriptedPeerPort());
    channel.SetIdleTimeoutSeconds(10);
    CapturingLog log;
    EXPECT_FALSE(channel.EstablishChannel(log, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(channel.GetFailReason(), SChannel::kProxyTunnelFailed);
    EXPECT_TRUE(log.Has("proxyStatus", "HTTP/1.0 407 Proxy Authentication Required")) << log.Text();
}

TEST(PerformanceMon, RatesAtMostEvery300Ms)
{
    ULONGLONG now = 1000;
    // The lambda holds a reference to the local now, so the source has to be reset before this
    // test returns.
    SetTickSourceForTesting([&] { return now; });
    AbortingEvent event;
    event.abortOnHeartbeat = false;
    ProgressMonitor monitor(&event, 100);
    PerformanceMon send(1);
    send.Reset();
    now += 100;
    send.AddBytes(1000, &monitor); // first after a reset: reported at once
    now += 100;
    send.AddBytes(1000, &monitor); // within 300 ms: not reported
    now += 300;
    // The clock is at 1500, 400 after the report made at 1100, so this one is reported. The
    // expected 3000 is the sum of all three additions, including the unreported one; it is not
    // scaled up for the 500 ms elapsed.
    send.AddBytes(1000, &monitor);
    PerformanceMon receive(2);
    receive.Reset();
    now += 50;
    // Reported although the send side reported only 50 ms earlier: each PerformanceMon keeps its
    // own interval.
    receive.AddBytes(500, &monitor);
    SetTickSourceForTesting({});
    EXPECT_EQ(event.sendRates, (std::vector<std::uint32_t> { 1000, 3000 }));
    EXPECT_EQ(event.receiveRates, (std::vector<std::uint32_t> { 500 }));
}

TEST(ProgressEvent, DefaultsAnswerContinue)
{
    ProgressEvent event;
    // Starting from true shows that the default handler writes false itself and does not merely
    // leave the flag alone.
    bool flag = true;
    event.OnPercentDone(50, &flag);
    EXPECT_FALSE(flag);
    flag = false;
    event.OnAbortCheck(&flag);
    EXPECT_FALSE(flag);
    flag = true;
    event.OnHeartbeat(0, &flag);
    EXPECT_FALSE(flag);
    flag = true;
    event.OnBeginUploadFile("a", &flag);
    EXPECT_FALSE(flag);
    flag = true;
    event.OnRedirect("a", "b", &flag);
    EXPECT_FALSE(flag);

    // A heartbeat that answers continue takes back no stop asked for by an earlier question.
    class Flipping : public ProgressEvent {
    public:
        void OnPercentDone(int, bool* abort) override { *abort = true; }
    } flipping;
    ProgressMonitor monitor(&flipping, 100);
    bool abort = false;
    monitor.ConsumeProgress(10, &abort);
    EXPECT_TRUE(monitor.IsAborted());
    // Waits longer than the interval of 50 so that the heartbeat is due. Flipping inherits the
    // default OnHeartbeat, which answers continue, yet CheckHeartbeat must still report the
    // earlier stop.
    Sleep(60);
    EXPECT_TRUE(monitor.CheckHeartbeat(50));
    EXPECT_TRUE(monitor.IsAborted());
}
