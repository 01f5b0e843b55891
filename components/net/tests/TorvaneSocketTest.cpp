/*
 * Drives TorvaneSocket over real loopback connections through connecting, listening, reading,
 * sending and resetting. Many tests connect with ConnectToPeer, which sends the scripted peer one
 * command line saying how to behave, and then check three things: the bytes received, the logged
 * text and whether the socket is still open. Other tests bring their own listener, because they
 * need a full queue, an address of their own or a small window. Timeouts are set short where a
 * wait should run out, and very long where something else must end it.
 */
#include "components/net/TorvaneSocket.h"

#include "NetTestSupport.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/Output.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/TV_Registry.h"
#include "platform/base/Clock.h"
#include "platform/testmain/ChildRuns.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes two lower-case digits for each byte, so a CR becomes "0d". The loop variable is unsigned
// because a negative char would index before the start of the table.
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

// Connects to the scripted peer and tells it what to do; segments are sent separately.
void ConnectToPeer(TorvaneSocket& socket, const std::string& verb, const std::vector<std::string>& segments = {})
{
    int port = ScriptedPeerPort();
    // A failed ASSERT returns from this helper only; the calling test carries on with its own
    // checks.
    ASSERT_GT(port, 0);
    CapturingLog log;
    ASSERT_TRUE(socket.Connect("127.0.0.1", port, 0, log, nullptr, nullptr)) << log.Text();
    // The command is one line: the verb, then each segment in hex after a space. SEND with "12"
    // and "\r" becomes "SEND 3132 0d" and a line feed. Hex keeps spaces and line ends inside a
    // segment from breaking up the command.
    std::string command = verb;
    for (const auto& s : segments)
        command += " " + Hex(s);
    command += "\n";
    ASSERT_TRUE(socket.SendBytes(command.data(), unsigned(command.size()), 2048, 0, log, nullptr));
}

// Appends what it is given to a buffer the test can inspect. It holds a reference, so the buffer
// must outlive it, and it reports the count of items written, not of bytes.
class OutputDataBufferForTest : public Output {
public:
    explicit OutputDataBufferForTest(DataBuffer& target)
        : m_target(target)
    {
    }
    DWORD Write(const void* buffer, DWORD itemSize, DWORD count, ProgressMonitor*) override
    {
        m_target.Append(buffer, itemSize * count);
        return count;
    }

private:
    DataBuffer& m_target;
};

std::string AsString(const DataBuffer& data)
{
    // Built with an explicit length, so zero bytes in the data do not cut the text short.
    return std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
}

// A listener with backlog 1 that never accepts, filled until further connection attempts hang.
class FullBacklogListener {
public:
    FullBacklogListener()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at zero, so the kernel picks a free one; getsockname then fills in the
        // number for the connections below.
        bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listener, 1);
        socklen_t n = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        // Each non-blocking connect that completes takes a place in the queue, since nothing
        // accepts it. The first one not writable within 300 ms shows that the queue is full. The
        // descriptors stay open until the destructor, because closing them early could free places
        // again. Sixteen attempts bound the loop.
        for (int i = 0; i < 16; ++i) {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(s);
            if (WaitSocketWritable(s, 300) == 0)
                break; // this one hangs: the queue is full
        }
    }
    ~FullBacklogListener()
    {
        for (int s : m_fillers)
            close(s);
        close(m_listener);
    }
    int Port() const { return m_port; }

private:
    int m_listener;
    int m_port;
    std::vector<int> m_fillers;
};

} // namespace

// An idle timeout of 0 and one above the limit both become 5,000,000 ms, so no setting means
// waiting forever. A missing host name and one of blanks give the same failure reason but
// different log texts.
TEST(TorvaneSocketSettings, IdleTimeoutBoundsAndHostChecks)
{
    TorvaneSocket socket;
    socket.SetIdleTimeoutMs(0);
    EXPECT_EQ(socket.GetIdleTimeoutMs(), 5000000u);
    socket.SetIdleTimeoutMs(9000000);
    EXPECT_EQ(socket.GetIdleTimeoutMs(), 5000000u);
    socket.SetIdleTimeoutMs(1234);
    EXPECT_EQ(socket.GetIdleTimeoutMs(), 1234u);

    CapturingLog log;
    EXPECT_FALSE(socket.Connect(nullptr, 80, 0, log, nullptr, nullptr));
    EXPECT_EQ(socket.GetConnectFailReason(), TorvaneSocket::kHostNameEmpty);
    EXPECT_TRUE(log.HasError("Cannot connect, hostname is NULL"));
    EXPECT_FALSE(socket.Connect("  \t", 80, 0, log, nullptr, nullptr));
    EXPECT_EQ(socket.GetConnectFailReason(), TorvaneSocket::kHostNameEmpty);
    EXPECT_TRUE(log.HasError("Cannot connect, hostname is zero length"));
}

TEST(TorvaneSocketConnect, LocalhostInCapitalsConnectsToLoopback)
{
    TorvaneSocket socket;
    CapturingLog log;
    ASSERT_TRUE(socket.Connect("LOCALHOST", ScriptedPeerPort(), 0, log, nullptr, nullptr)) << log.Text();
    // The remote host is reported as the address connected to, not as the name that was passed in.
    EXPECT_STREQ(socket.GetRemoteHost(), "127.0.0.1");
    EXPECT_TRUE(socket.IsConnected());
}

TEST(TorvaneSocketConnect, RefusedPortIsAFailureWithTheRefusedText)
{
    int port = RefusedLoopbackPort();
    // Runs once without a monitor and heartbeat and once with both, since a refusal must be
    // reported alike in either case.
    for (bool monitored : { false, true }) {
        TorvaneSocket socket;
        CapturingLog log;
        AbortingEvent event;
        // The event would otherwise abort at its first heartbeat, and the reason could be an abort
        // instead of the refusal.
        event.abortOnHeartbeat = false;
        ProgressMonitor monitor(&event, 100);
        bool ok = socket.Connect("127.0.0.1", port, monitored ? 100 : 0, log, nullptr, monitored ? &monitor : nullptr);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(socket.IsConnected());
        EXPECT_EQ(socket.GetConnectFailReason(), TorvaneSocket::kConnectFailed) << log.Text();
        // In this system's words, as the run window says it.
        EXPECT_TRUE(log.Has("SocketError", "connection refused")) << log.Text();
        EXPECT_EQ(log.Text().find("WSA"), std::string::npos) << log.Text();
    }
}

TEST(TorvaneSocketConnect, ListenerThatNeverAcceptsTimesOut)
{
    FullBacklogListener listener;
    TorvaneSocket socket;
    // Short enough for the test to wait out; the full queue leaves the connection attempt
    // unanswered, so the timeout is what ends it.
    socket.SetConnectTimeoutMs(1500);
    CapturingLog log;
    EXPECT_FALSE(socket.Connect("127.0.0.1", listener.Port(), 0, log, nullptr, nullptr));
    EXPECT_EQ(socket.GetConnectFailReason(), TorvaneSocket::kConnectTimedOut) << log.Text();
}

TEST(TorvaneSocketConnect, AbortFromHeartbeatEndsConnectWait)
{
    FullBacklogListener listener;
    TorvaneSocket socket;
    // Ten minutes, so that only the abort from the heartbeat, asked for every 50 ms, can end the
    // wait in reasonable time.
    socket.SetConnectTimeoutSeconds(600);
    CapturingLog log;
    AbortingEvent event;
    ProgressMonitor monitor(&event, 100);
    EXPECT_FALSE(socket.Connect("127.0.0.1", listener.Port(), 50, log, nullptr, &monitor));
    EXPECT_EQ(socket.GetConnectFailReason(), TorvaneSocket::kAborted) << log.Text();
    EXPECT_TRUE(log.HasError("socket operation aborted by application callback"));
    EXPECT_GE(event.heartbeats.load(), 1);
}

TEST(TorvaneSocketConnect, Ipv6Loopback)
{
    TorvaneSocket listener;
    listener.SetListenAddress("::1");
    CapturingLog log;
    // A machine without IPv6 cannot listen on ::1; that skips the test rather than failing it.
    if (!listener.ListenAnyPort(log))
        GTEST_SKIP() << "no IPv6 loopback here";
    torvane::StringBuffer address;
    int port = 0;
    ASSERT_TRUE(listener.GetLocalAddress(address, port));
    EXPECT_STREQ(address.GetText(), "::1");

    TorvaneSocket client;
    // The connect succeeds before Accept is called, because the kernel finishes the handshake and
    // queues the connection. That lets one thread play both sides.
    ASSERT_TRUE(client.Connect("::1", port, 0, log, nullptr, nullptr)) << log.Text();
    TorvaneSocket accepted;
    ASSERT_TRUE(listener.Accept(accepted, 0, 5000, nullptr, log, nullptr));
    ASSERT_TRUE(client.SendBytes("hi\r\n", 4, 2048, 0, log, nullptr));
    DataBuffer line;
    ASSERT_TRUE(accepted.ReceiveCrlfLine(line, 0, log, nullptr));
    EXPECT_EQ(AsString(line), "hi\r\n");
}

TEST(TorvaneSocketListen, RangeWithEveryPortTakenFailsAfterOnePass)
{
    CapturingLog log;
    TorvaneSocket a, b, c;
    a.SetListenAddress("127.0.0.1");
    ASSERT_TRUE(a.ListenAnyPort(log));
    torvane::StringBuffer text;
    int first = 0;
    ASSERT_TRUE(a.GetLocalAddress(text, first));
    // Occupy the next two ports when they are free; otherwise something else holds them already.
    b.SetListenAddress("127.0.0.1");
    c.SetListenAddress("127.0.0.1");
    // The results are ignored on purpose: whether these calls or some other program hold the two
    // ports, they are taken, and that is all the range test needs.
    b.ListenOnPort(first + 1, log);
    c.ListenOnPort(first + 2, log);

    TorvaneSocket ranged;
    ranged.SetListenAddress("127.0.0.1");
    CapturingLog rangeLog;
    EXPECT_FALSE(ranged.ListenInRange(first, first + 2, rangeLog));
    EXPECT_TRUE(rangeLog.HasError("Failed to find usable port in range"));
    EXPECT_TRUE(rangeLog.Has("startingPort", std::to_string(first)));

    // With its first port free again the same range succeeds at that port, which shows that the
    // earlier failure came from the ports being taken and not from the range itself.
    a.Close(log);
    EXPECT_TRUE(ranged.ListenInRange(first, first + 2, rangeLog)) << rangeLog.Text();
    EXPECT_TRUE(rangeLog.Has("port", std::to_string(first)));
}

TEST(TorvaneSocketReceive, ReadersOverSplitSegments)
{
    // Each reader meets its terminator split across segments, then the rest of the stream.
    TorvaneSocket socket;
    // The bare line feed in "12\nab" must not end the line; only CR LF does. The third segment
    // carries both the end of that line and the start of the header, so each reader has to leave
    // the bytes after its terminator for the next one. The body is 4 + 10 = 14 bytes over two
    // segments.
    ConnectToPeer(socket, "SEND", { "12\nab", "\r", "\nHTTP/1.1 200 OK\r", "\nA: b\r\n\r", "\nBODY", "1234567890" });
    CapturingLog log;
    DataBuffer line;
    ASSERT_TRUE(socket.ReceiveCrlfLine(line, 0, log, nullptr)) << log.Text();
    EXPECT_EQ(AsString(line), "12\nab\r\n");

    DataBuffer header;
    ASSERT_TRUE(socket.ReceiveHeaderBlock(header, 0, log, nullptr));
    EXPECT_EQ(AsString(header), "HTTP/1.1 200 OK\r\nA: b\r\n\r\n");

    DataBuffer counted;
    ASSERT_TRUE(socket.ReceiveCountToBuffer(14, counted, 0, log, nullptr));
    EXPECT_EQ(AsString(counted), "BODY1234567890");
}

TEST(TorvaneSocketReceive, IdleAndOutputReadersCollectEverySegment)
{
    {
        TorvaneSocket socket;
        ConnectToPeer(socket, "SEND", { "first ", "second ", "third" });
        // Silence ends this reader and counts as success, so the limit only has to be longer than
        // the pauses between the segments.
        socket.SetIdleTimeoutMs(500);
        CapturingLog log;
        DataBuffer data;
        bool timedOut = false, closed = false;
        EXPECT_TRUE(socket.ReceiveUntilIdle(data, log, nullptr, &timedOut, &closed));
        EXPECT_EQ(AsString(data), "first second third");
        EXPECT_TRUE(timedOut);
        EXPECT_TRUE(socket.IsConnected());
    }
    {
        TorvaneSocket socket;
        ConnectToPeer(socket, "SENDCLOSE", { "one\r\ntwo\r\n", "three" });
        CapturingLog log;
        torvane::StringBuffer line;
        // Takes "one\r\n" and leaves the five bytes "two\r\n", which arrived in the same segment.
        ASSERT_TRUE(socket.ReceiveUntilMatch(line, "\r\n", 0, false, 0, log, nullptr));
        // The rest of the first segment waits in the buffer and comes out first.
        DataBuffer sink;
        OutputDataBufferForTest output(sink);
        bool timedOut, aborted, error, closed;
        EXPECT_TRUE(socket.ReceiveToOutput(4, output, 0, log, nullptr, &timedOut, &aborted, &error, &closed));
        EXPECT_EQ(AsString(sink), "two\r\nthree");
        // The peer's close ends this read as a success, and the flag tells it apart from the other
        // ways of ending.
        EXPECT_TRUE(closed);
    }
}

TEST(TorvaneSocketReceive, TwoRepliesInOneSegmentThenLineReaderSeesTheRest)
{
    TorvaneSocket socket;
    // All three lines arrive together, so the first read already has more than it returns and must
    // keep the remainder for the calls after it.
    ConnectToPeer(socket, "SEND", { "250 one\r\n250 two\r\nnext line\r\n" });
    CapturingLog log;
    torvane::StringBuffer reply;
    ASSERT_TRUE(socket.ReceiveUntilMatch(reply, "\r\n", 0, false, 0, log, nullptr));
    EXPECT_STREQ(reply.GetText(), "250 one\r\n");
    ASSERT_TRUE(socket.ReceiveUntilMatch(reply, "\r\n", 0, false, 0, log, nullptr));
    EXPECT_STREQ(reply.GetText(), "250 two\r\n");
    // The bytes that came with the replies are not lost to the byte-wise reader.
    DataBuffer line;
    ASSERT_TRUE(socket.ReceiveCrlfLine(line, 0, log, nullptr));
    EXPECT_EQ(AsString(line), "next line\r\n");
}

TEST(TorvaneSocketReceive, MatchSplitAcrossSegmentsAndMatchAtEnd)
{
    TorvaneSocket socket;
    // The cut falls between CR and LF, so the text after the first segment does not yet end in CR
    // LF. Without the match-at-end flag the read would stop after "220-first\r\n".
    ConnectToPeer(socket, "SEND", { "220-first\r", "\n220 last\r\n" });
    CapturingLog log;
    torvane::StringBuffer reply;
    // Matching at the end only: the CR LF inside the buffered data does not end the read.
    ASSERT_TRUE(socket.ReceiveUntilMatch(reply, "\r\n", 10, true, 0, log, nullptr));
    EXPECT_STREQ(reply.GetText(), "220-first\r\n220 last\r\n");
}

TEST(TorvaneSocketReceive, TimeOutBeforeTheMatchIsAFailure)
{
    TorvaneSocket socket;
    ConnectToPeer(socket, "SEND", { "250 partial" });
    socket.SetIdleTimeoutMs(400);
    CapturingLog log;
    torvane::StringBuffer reply;
    EXPECT_FALSE(socket.ReceiveUntilMatch(reply, "\r\n", 0, false, 0, log, nullptr));
    // What arrived before the timeout is still handed to the caller, although the call reports
    // failure.
    EXPECT_STREQ(reply.GetText(), "250 partial");
    EXPECT_TRUE(socket.IsConnected());

    DataBuffer line;
    // The partial text was already taken by the previous read, so this reader finds nothing and
    // times out in its turn.
    EXPECT_FALSE(socket.ReceiveCrlfLine(line, 0, log, nullptr));
    EXPECT_TRUE(log.HasError("Timeout waiting to read socket or accept connection"));
}

TEST(TorvaneSocketReceive, PeerCloseBeforeTerminator)
{
    TorvaneSocket socket;
    ConnectToPeer(socket, "SENDCLOSE", { "no end" });
    CapturingLog log;
    DataBuffer line;
    EXPECT_FALSE(socket.ReceiveCrlfLine(line, 0, log, nullptr));
    EXPECT_TRUE(log.HasError("Connection closed by server."));
    EXPECT_FALSE(socket.IsConnected());

    TorvaneSocket other;
    ConnectToPeer(other, "SENDCLOSE", { "short" });
    DataBuffer counted;
    EXPECT_FALSE(other.ReceiveCountToBuffer(100, counted, 0, log, nullptr));
    // A counted read is all or nothing for the caller: the 5 bytes that did come are not put in
    // the buffer when 100 were asked for.
    EXPECT_EQ(counted.GetSize(), 0u);
}

// A peer that sends without end or terminator must not grow memory without limit. Each of the
// three readers stops at a limit and names it in its own words.
TEST(TorvaneSocketReceive, EndlessSenderIsBounded)
{
    {
        TorvaneSocket socket;
        ConnectToPeer(socket, "ENDLESS");
        CapturingLog log;
        DataBuffer line;
        EXPECT_FALSE(socket.ReceiveCrlfLine(line, 0, log, nullptr));
        EXPECT_TRUE(log.HasError("Line exceeds the size limit"));
        // One byte over the limit is allowed, since a reader may take that byte before it sees
        // that the line is too long.
        EXPECT_LE(line.GetSize(), TorvaneSocket::kMaxLineBytes + 1);
    }
    {
        TorvaneSocket socket;
        ConnectToPeer(socket, "ENDLESS");
        CapturingLog log;
        torvane::StringBuffer reply;
        EXPECT_FALSE(socket.ReceiveUntilMatch(reply, "\r\n", 0, false, 0, log, nullptr));
        EXPECT_TRUE(log.HasError("Reply exceeds the size limit"));
    }
    {
        TorvaneSocket socket;
        ConnectToPeer(socket, "ENDLESS");
        CapturingLog log;
        DataBuffer data;
        EXPECT_FALSE(socket.ReceiveUntilIdle(data, log, nullptr));
        EXPECT_TRUE(log.HasError("Data exceeds the size limit"));
    }
}

TEST(TorvaneSocketReceive, AbortFromHeartbeatEndsReceiveAndKeepsSocket)
{
    TorvaneSocket socket;
    ConnectToPeer(socket, "SILENT");
    // Ten minutes of allowed silence, so the abort and not the timeout ends both waits below.
    socket.SetIdleTimeoutMs(600000);
    CapturingLog log;
    AbortingEvent event;
    ProgressMonitor monitor(&event, 100);
    char buffer[16];
    unsigned size = sizeof buffer;
    bool timedOut, aborted, error, closed;
    EXPECT_FALSE(socket.ReceiveBytes(buffer, size, 50, log, &monitor, &timedOut, &aborted, &error, &closed));
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(socket.IsConnected());
    EXPECT_TRUE(log.HasError("socket operation aborted by application callback"));

    torvane::StringBuffer reply;
    CapturingLog matchLog;
    // Waits again on the same socket through another reader, which must also end by the abort and
    // leave the connection open.
    EXPECT_FALSE(socket.ReceiveUntilMatch(reply, "\r\n", 0, false, 50, matchLog, &monitor));
    EXPECT_TRUE(socket.IsConnected());
}

TEST(TorvaneSocketSend, BytesArriveWhole)
{
    const unsigned size = 3 * 1024 * 1024;
    std::string data(size, '\0');
    // The product alone repeats every 256 bytes; the shifted part adds one for every 512, so bytes
    // 0 and 256 are both 0 but byte 512 is 1. A lost or swapped block therefore changes the
    // digest.
    for (unsigned i = 0; i < size; ++i)
        data[i] = char(i * 7 + (i >> 9));
    TorvaneSocket socket;
    ConnectToPeer(socket, "COUNT " + std::to_string(size));
    socket.SetPerformanceEnabled(true);
    CapturingLog log;
    AbortingEvent event;
    // The monitor is there to be fed with progress; an abort at a heartbeat would cut the transfer
    // short.
    event.abortOnHeartbeat = false;
    ProgressMonitor monitor(&event, size);
    ASSERT_TRUE(socket.SendBytes(data.data(), size, 8192, 100, log, &monitor)) << log.Text();

    DataBuffer line;
    ASSERT_TRUE(socket.ReceiveCrlfLine(line, 0, log, nullptr));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    EVP_Digest(data.data(), data.size(), digest, &digestLength, EVP_md5(), nullptr);
    // The peer answers with the count and the MD5 of what it read, here "got 3145728 " and 32 hex
    // digits, so both length and content are checked from the far side.
    std::string expected = "got " + std::to_string(size) + " "
        + Hex(std::string(reinterpret_cast<char*>(digest), digestLength)) + "\r\n";
    EXPECT_EQ(AsString(line), expected);
}

TEST(TorvaneSocketSend, EarlyAnswerIsCollectedWhileSending)
{
    TorvaneSocket socket;
    ConnectToPeer(socket, "EARLY");
    // Gives the peer time to answer first, so that its reply is already waiting when the sending
    // begins.
    Sleep(300);
    std::string data(4 * 1024 * 1024, 'u');
    CapturingLog log;
    DataBuffer received;
    ASSERT_TRUE(socket.SendBytesCollecting(data.data(), unsigned(data.size()), 800, 1, 7800, 0, log, nullptr, received))
        << log.Text();
    EXPECT_EQ(AsString(received), "HTTP/1.1 413 Too Large\r\n\r\n");
}

TEST(TorvaneSocketSettings, SystemProxyFromTheRegistry)
{
    std::string folder = (std::filesystem::temp_directory_path() / "vornalt-registry-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, which is why it gets the
    // string's own storage and the same variable is used afterwards.
    ASSERT_TRUE(mkdtemp(folder.data()));
    SetRegistryFolderForTesting(folder);
    torvane::StringBuffer proxy;
    bool enabled = true;
    EXPECT_FALSE(TorvaneSocket::GetSystemProxy("http", proxy, enabled));

    TV_Registry registry;
    HKEY key = registry.CreateKeyPath(HKEY_CURRENT_USER, "/Software/Microsoft/Windows/CurrentVersion/Internet Settings",
        nullptr);
    ASSERT_TRUE(key);
    // One value can list a proxy for each protocol, separated by semicolons. The checks below pick
    // "https" and " http " out of it, the latter with its blanks ignored.
    registry.SetStringValue(key, "ProxyServer", "http=proxy.example:8080;https=secure.example:8443");
    registry.SetStringValue(key, "ProxyEnable", "1");
    registry.CloseKey(key);
    EXPECT_TRUE(TorvaneSocket::GetSystemProxy("https", proxy, enabled));
    EXPECT_STREQ(proxy.GetText(), "secure.example:8443");
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(TorvaneSocket::GetSystemProxy(" http ", proxy, enabled));
    EXPECT_STREQ(proxy.GetText(), "proxy.example:8080");
    // A protocol missing from the list is still a successful lookup, with an empty proxy; only
    // missing settings, as at the start, return false.
    EXPECT_TRUE(TorvaneSocket::GetSystemProxy("ftp", proxy, enabled));
    EXPECT_STREQ(proxy.GetText(), "");
    // The setting is replaced before the folder is deleted, so that no later test is left with a
    // registry folder that is gone.
    SetRegistryFolderForTesting({});
    std::filesystem::remove_all(folder);
}

TEST(TorvaneSocketSend, StalledPeerGivesIdleTimeOutAndSocketStaysOpen)
{
    TorvaneSocket socket;
    ConnectToPeer(socket, "STALL");
    socket.SetIdleTimeoutMs(500);
    // 64 MiB, meant to be far more than the socket buffers on both sides hold, so the send must
    // stall once the peer stops reading.
    std::string data(64 * 1024 * 1024, 'z');
    CapturingLog log;
    EXPECT_FALSE(socket.SendBytes(data.data(), unsigned(data.size()), 65536, 0, log, nullptr));
    EXPECT_TRUE(log.HasError("Socket send idle timeout")) << log.Text();
    EXPECT_TRUE(socket.IsConnected());
}

TEST(TorvaneSocketAccept, AcceptWithTimeOutAndTakeOver)
{
    TorvaneSocket listener;
    listener.SetListenAddress("127.0.0.1");
    CapturingLog log;
    ASSERT_TRUE(listener.ListenAnyPort(log));
    torvane::StringBuffer address;
    int port = 0;
    ASSERT_TRUE(listener.GetLocalAddress(address, port));

    TorvaneSocket nobody;
    // Nobody has connected yet, so this runs into its 200 ms limit; the listener must still work
    // for the real connection below.
    EXPECT_FALSE(listener.Accept(nobody, 50, 200, nullptr, log, nullptr));

    TorvaneSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, 0, log, nullptr, nullptr));
    TorvaneSocket accepted;
    ASSERT_TRUE(listener.Accept(accepted, 0, 5000, nullptr, log, nullptr));
    EXPECT_TRUE(accepted.IsConnected());
    EXPECT_STREQ(accepted.GetRemoteHost(), "127.0.0.1");

    TorvaneSocket moved;
    // The connection moves to the new object and the old one no longer counts as connected. The
    // line sent afterwards shows that the stream survived the move.
    moved.TakeOver(accepted);
    EXPECT_FALSE(accepted.IsConnected());
    ASSERT_TRUE(client.SendBytes("x\r\n", 3, 2048, 0, log, nullptr));
    DataBuffer line;
    ASSERT_TRUE(moved.ReceiveCrlfLine(line, 0, log, nullptr));
    EXPECT_EQ(AsString(line), "x\r\n");
}

TEST(TorvaneSocketErrors, SocketErrorTexts)
{
    CapturingLog log;
    // 10035 is WSAEWOULDBLOCK, which is put into words as a timeout. The second code, 0x2799, has
    // no words of its own and appears as its hex digits.
    TorvaneSocket::LogSocketError(10035, log);
    EXPECT_TRUE(log.Has("SocketError", "connection timed out"));
    EXPECT_TRUE(log.HasError("Check to make sure the port is not blocked by a firewall."));
    TorvaneSocket::LogSocketError(0x2799, log);
    EXPECT_TRUE(log.Has("SocketError", "error 2799"));
    EXPECT_TRUE(log.HasError("Check to make sure the connection is not blocked by a firewall or anti-virus port "
                             "filtering."));
}

TEST(TorvaneSocketSend, NoWaitSendLeavesTheSocketBlocking)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string block(65536, 'b');
    int sent = 0, last = 0;
    // Nobody reads the other end, so its buffer fills and a send fails at last. The failing result
    // is kept in `last` and not added to `sent`; the 10,000 rounds only bound the loop.
    for (int i = 0; i < 10000 && (last = SendSocketNoWait(pair[0], block.data(), int(block.size()))) > 0; ++i)
        sent += last;
    EXPECT_GT(sent, 0);
    EXPECT_EQ(last, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Not waiting must be a matter of the single call: a flag left on the descriptor would change
    // every later send and read.
    EXPECT_EQ(fcntl(pair[0], F_GETFL, 0) & O_NONBLOCK, 0);
    close(pair[0]);
    close(pair[1]);
}

// A connection stopped in its first segments, the peer's window full, its reset held up for a
// second just after the queue was read (a busy machine) while the peer reads on: the segments
// the kernel sends unpaced as the window opens, and what the pace lets out after them, are still
// counted as sent. The test runs again in a child of the test program into which a shim is
// preloaded that holds the thread there; the peer begins to read as the hold begins.
TEST(TorvaneSocketReset, WhatLeavesWhileTheResetIsHeldUpIsCountedAsSent)
{
    // Without the variable this is the first run: it builds the shim, starts the same test in a
    // child with the variables set, and takes the child's result as its own. The child skips this
    // branch and does the real work.
    if (!std::getenv("STALL_AFTER_QUEUE_MS")) {
        const std::string folder = std::filesystem::temp_directory_path().string();
        EXPECT_TRUE(testmain::PassesInChild(testmain::BuildShim(folder, "stall", kStallShim),
            { "STALL_AFTER_QUEUE_MS=1000", "STALL_MARK=" + folder + "/held" }));
        return;
    }
    const std::string mark = std::getenv("STALL_MARK");
    // A small receive buffer: the window closes after a few segments.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int buffer = 65536;
    // Set on the listener before listen, because accepted sockets inherit it and the window scale
    // is agreed in the handshake.
    ASSERT_EQ(::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer), 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    TorvaneSocket socket;
    CapturingLog log;
    ASSERT_TRUE(socket.Connect("127.0.0.1", ntohs(address.sin_port), 0, log, nullptr, nullptr)) << log.Text();
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(peer, 0);
    // The peer reads nothing yet: most of what is handed stays queued.
    socket.SetIdleTimeoutMs(300);
    const std::string data(3 << 20, 'r');
    // The result is not checked: with a peer that reads nothing, the call is expected to give up
    // at the idle limit with part of the data still unsent.
    socket.SendBytes(data.data(), unsigned(data.size()), unsigned(data.size()), 0, log, nullptr);
    std::uint64_t read = 0;
    std::thread reader([&] {
        // Bounded, so that a shim that never holds fails the test rather than hangs it.
        for (int i = 0; i < 30000 && !std::filesystem::exists(mark); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        char chunk[65536];
        // Ends when recv returns 0 for a close or -1 for a reset, whichever the peer sees.
        for (ssize_t n; (n = ::recv(peer, chunk, sizeof chunk, 0)) > 0;)
            read += std::uint64_t(n);
    });
    socket.Reset(log);
    // The reader thread writes the count without a lock, so it may be looked at only after the
    // join.
    reader.join();
    ::close(peer);
    EXPECT_GT(read, 0u);
    // The count may exceed what the peer read, since bytes can be lost in the reset, but it must
    // not be lower. Being below the full size shows that the transfer really was cut off midway.
    EXPECT_GE(socket.SentSoFar(), read);
    EXPECT_LT(socket.SentSoFar(), data.size());
}
