/*
 * Tests TLS at two levels: SChannel directly, for the handshake, certificate checks and reads, and
 * Socket2 on top of it, for record handling, upgrades of plain connections and session resumption.
 * The peers are openssl s_server, which sends each line back reversed, and Python scripts that act
 * on a command line such as "SPLIT" or "CLOSE". They are started on first use and shared by later
 * tests in the process, so a test must leave its server able to take the next connection. Most
 * tests follow one path: trust the test CA, connect, exchange a line, then check the data and the
 * log.
 */
#include "components/net/SChannel.h"

#include "NetTestSupport.h"
#include "TestPki.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/net/Socket2.h"
#include "platform/net/TlsClientSession.h"
#include "platform/net/TlsVerify.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// openssl s_server echoing each line reversed, one per distinct argument list in this process.
int ReversingServer(const std::string& cert, const std::string& key, const std::vector<std::string>& extra = {})
{
    // Being static, the map keeps its servers for later tests and stops them when the process
    // ends. The certificate, the key and the extra options together form the key, so "-tls1_2" and
    // "-tls1_3" get a server each.
    static std::map<std::vector<std::string>, std::unique_ptr<PeerProcess>> servers;
    std::vector<std::string> args = { cert, key };
    args.insert(args.end(), extra.begin(), extra.end());
    // A new key gives an empty pointer, which the loop fills; a slot that already has a port skips
    // the loop.
    auto& slot = servers[args];
    // A port picked free can be taken by another program before s_server binds it: then it tries
    // another.
    for (int attempt = 0; attempt < 5 && (!slot || slot->Port() == 0); ++attempt) {
        // Replacing the pointer destroys the peer of a failed attempt, and its destructor stops
        // that process.
        slot = std::make_unique<PeerProcess>();
        std::vector<std::string> argv = { "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key,
            "-rev" };
        argv.insert(argv.end(), extra.begin(), extra.end());
        slot->Start(argv);
    }
    // Still 0 when all five attempts failed, which callers can check before they connect.
    return slot->Port();
}

int TlsPeer(bool requestClientCertificate)
{
    // Two peers are needed because a PeerProcess that is running ignores a new argument list: with
    // one, the first caller would decide for the whole process whether a client certificate is
    // asked for.
    static PeerProcess plain, withClientCa;
    const TestPki& pki = GetTestPki();
    PeerProcess& peer = requestClientCertificate ? withClientCa : plain;
    std::vector<std::string> argv = { "python3", VORNALT_SOURCE_DIR "/components/net/tests/tls_peer.py",
        pki.serverCert, pki.serverKey };
    // The CA file as an extra argument is what makes the script ask for a client certificate.
    if (requestClientCertificate)
        argv.push_back(pki.caCert);
    peer.Start(argv);
    return peer.Port();
}

// tls_record_peer.py: answers with the plain size of each record that carried the client's bytes.
int RecordPeer()
{
    static PeerProcess peer;
    const TestPki& pki = GetTestPki();
    peer.Start({ "python3", VORNALT_SOURCE_DIR "/components/net/tests/tls_record_peer.py", pki.serverCert,
        pki.serverKey });
    return peer.Port();
}

std::string AsString(const DataBuffer& data)
{
    // The size is passed along, so zero bytes in the data do not cut the string short.
    return std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
}

} // namespace

TEST(SChannel, HandshakeAndDataBothWaysOverTls12And13)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    // Each option limits s_server to one version, so the protocol name in the log shows that the
    // client can speak both.
    for (const char* version : { "-tls1_2", "-tls1_3" }) {
        int port = ReversingServer(pki.serverCert, pki.serverKey, { version });
        ASSERT_GT(port, 0);
        SChannel channel;
        channel.SetIdleTimeoutSeconds(20);
        CapturingLog log;
        ASSERT_TRUE(channel.ConnectAndEstablish("localhost", port, 10000, 0, log, nullptr, nullptr, nullptr))
            << version << "\n" << log.Text();
        EXPECT_TRUE(channel.IsServerCertVerified());
        EXPECT_TRUE(log.HasInfo("SSL Server Certificate verified"));
        EXPECT_TRUE(log.HasInfo("Secure Channel Established."));
        EXPECT_TRUE(log.Has("protocolName", std::string(version) == "-tls1_2" ? "TLSv1.2" : "TLSv1.3"));

        // The 12 bytes include the newline. The server reverses the text before it and puts the
        // newline back at the end, so the reply can be read up to "\n".
        ASSERT_TRUE(channel.SendBytes("hello world\n", 12, 0, 0, log, nullptr));
        torvane::StringBuffer reply;
        bool ended = false;
        ASSERT_TRUE(channel.ReceiveUntilMatch(reply, "\n", false, 0, 0, log, nullptr, &ended)) << log.Text();
        EXPECT_STREQ(reply.GetText(), "dlrow olleh\n");

        EXPECT_TRUE(channel.ShutdownChannel(0, 0, log, nullptr));
        EXPECT_TRUE(log.HasInfo("Secure Channel Shutdown."));
        // The shutdown alone ends the connected state, before CloseSocket is called.
        EXPECT_FALSE(channel.IsConnected());
        channel.CloseSocket(log);
    }
}

TEST(SChannel, BadServerCertificatesFailByDefaultAndPassWhenCheckIsOff)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    // One bad certificate, with the fail reason and the log entry that the strict connection must
    // give for it.
    struct Case {
        const char* what;
        std::string cert, key;
        int reason;
        const char* trustError; // null: no WinVerifyTrustError entry
    };
    // A wrong name has a fail reason of its own, while an expired and an untrusted certificate
    // share one. The expired certificate is told from the untrusted one by the trust error in the
    // log, which the untrusted one does not get.
    const Case cases[] = {
        { "expired", pki.expiredCert, pki.expiredKey, SChannel::kCertificateNotVerified, "CERT_E_EXPIRED" },
        { "untrusted", pki.selfSignedCert, pki.selfSignedKey, SChannel::kCertificateNotVerified, nullptr },
        { "wrong name", pki.wrongNameCert, pki.wrongNameKey, SChannel::kCertificateNameMismatch,
            "CERT_E_CN_NO_MATCH" },
    };
    for (const auto& c : cases) {
        int port = ReversingServer(c.cert, c.key);
        // No setting is changed here, so this also shows that the check is on by default.
        SChannel strict;
        CapturingLog log;
        EXPECT_FALSE(strict.ConnectAndEstablish("localhost", port, 10000, 0, log, nullptr, nullptr, nullptr)) << c.what;
        EXPECT_EQ(strict.GetFailReason(), c.reason) << c.what << "\n" << log.Text();
        EXPECT_FALSE(strict.GetSocket().IsConnected());
        EXPECT_TRUE(log.HasInfo("SSL Server Certificate not verified")) << c.what;
        if (c.trustError)
            EXPECT_TRUE(log.Has("WinVerifyTrustError", c.trustError)) << c.what << "\n" << log.Text();
        else
            EXPECT_FALSE(log.HasTag("WinVerifyTrustError")) << c.what;

        SChannel lenient;
        // The same server is used again, so the setting is the one thing that differs from the
        // strict attempt.
        lenient.SetRequireVerifiedServerCert(false);
        CapturingLog lenientLog;
        ASSERT_TRUE(lenient.ConnectAndEstablish("localhost", port, 10000, 0, lenientLog, nullptr, nullptr, nullptr))
            << c.what << "\n" << lenientLog.Text();
        // Turning the check off lets the connection through but does not mark the certificate as
        // verified.
        EXPECT_FALSE(lenient.IsServerCertVerified());
        EXPECT_TRUE(lenientLog.HasInfo("SSL Server Certificate not verified"));
        // A round trip shows that the accepted channel carries data, not just that the handshake
        // returned true.
        ASSERT_TRUE(lenient.SendBytes("abc\n", 4, 0, 0, lenientLog, nullptr));
        torvane::StringBuffer reply;
        ASSERT_TRUE(lenient.ReceiveUntilMatch(reply, "\n", false, 0, 0, lenientLog, nullptr, nullptr));
        EXPECT_STREQ(reply.GetText(), "cba\n");
    }
}

TEST(SChannel, NameRequirementIsExact)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    int port = ReversingServer(pki.serverCert, pki.serverKey);
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    };
    // The field name is trimmed and its case ignored, so " SubjectCN " works, while the value is
    // compared with case, so "LOCALHOST" fails against "localhost". The issuer's CN passes under
    // issuercn but is not enough under issuerdn, which needs the whole distinguished name.
    const Case cases[] = {
        { " SubjectCN ", "localhost", true },
        { "subjectcn", "LOCALHOST", false },
        { "issuercn", "Vornalt Test Root CA", true },
        { "subjectdn", "O=Vornalt Tests, CN=localhost", true },
        { "issuerdn", "CN=Vornalt Test Root CA", false },
    };
    for (const auto& c : cases) {
        SChannel channel;
        channel.SetServerCertRequirement(c.name, c.value);
        CapturingLog log;
        EXPECT_EQ(channel.ConnectAndEstablish("localhost", port, 10000, 0, log, nullptr, nullptr, nullptr), c.ok)
            << c.name << " " << c.value << "\n" << log.Text();
        if (!c.ok) {
            // An unmet requirement gives the same fail reason as a certificate for another host;
            // the error text in the log tells them apart.
            EXPECT_EQ(channel.GetFailReason(), SChannel::kCertificateNameMismatch);
            EXPECT_TRUE(log.HasError("SSL server certificate fails to match requirement"));
        }
    }
}

// A distinguished-name requirement is compared with the one rendering certificates show: short keys
// such as "S=" and "E=", a value holding a comma in double quotes.
TEST(SChannel, DistinguishedNameRequirementUsesTheLibrarysRendering)
{
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("schdn" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string cert = (dir / "c.pem").string(), key = (dir / "k.pem").string();
    // In -subj the slash separates the parts, so the comma in "Acme, Inc." is plain text. That
    // value is here to bring out the quoting.
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout '" + key + "' -out '" + cert
        + "' -subj '/C=DE/ST=Bayern/O=Acme, Inc./emailAddress=ops@acme.test/CN=localhost' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int port = ReversingServer(cert, key);
    // The parts stand in the order in which -subj gave them. The certificate is self-signed, so
    // subject and issuer are the same and this one string serves for both.
    const std::string own = "C=DE, S=Bayern, O=\"Acme, Inc.\", E=ops@acme.test, CN=localhost";
    struct Case {
        const char* name;
        std::string value;
        bool ok;
    };
    // The last row writes the same name with "ST", "emailAddress" and a backslash before the
    // comma. It fails because the renderings are compared as text, not as parsed names.
    const Case cases[] = {
        { "subjectdn", own, true },
        { "issuerdn", own, true },
        { "subjectdn", "C=DE, ST=Bayern, O=Acme\\, Inc., emailAddress=ops@acme.test, CN=localhost", false },
    };
    for (const auto& c : cases) {
        SChannel channel;
        // A self-signed certificate would fail the trust check first; with that off, the name
        // requirement alone decides the result.
        channel.SetRequireVerifiedServerCert(false);
        channel.SetServerCertRequirement(c.name, c.value.c_str());
        CapturingLog log;
        EXPECT_EQ(channel.ConnectAndEstablish("localhost", port, 10000, 0, log, nullptr, nullptr, nullptr), c.ok)
            << c.name << " " << c.value << "\n" << log.Text();
    }
    // The server goes on running, but it read both files when it started and no longer needs them.
    std::filesystem::remove_all(dir);
}

TEST(SChannel, ClientCertificateIsSentWhenAsked)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    int port = TlsPeer(true);
    ASSERT_GT(port, 0);
    // The certificate is handed to the connect by pointer, so it is declared before the channel
    // and outlives it.
    TlsClientCertificate certificate;
    std::string error;
    ASSERT_TRUE(certificate.LoadPemFiles(pki.clientCert, pki.clientKey, &error)) << error;

    SChannel channel;
    channel.SetIdleTimeoutSeconds(20);
    CapturingLog log;
    ASSERT_TRUE(channel.ConnectAndEstablish("127.0.0.1", port, 10000, 0, log, nullptr, nullptr, &certificate))
        << log.Text();
    EXPECT_TRUE(log.HasTag("ClientCertDN"));
    // The peer answers "WHO" with the name from the client certificate it received. The reply thus
    // proves that the certificate arrived, where the log entry shows just the client's side.
    ASSERT_TRUE(channel.SendBytes("WHO\n", 4, 0, 0, log, nullptr));
    torvane::StringBuffer reply;
    ASSERT_TRUE(channel.ReceiveUntilMatch(reply, "\r\n", false, 0, 0, log, nullptr, nullptr)) << log.Text();
    EXPECT_STREQ(reply.GetText(), "vornalt client\r\n");

    // Without one the server refuses the session: no reply ever arrives.
    SChannel anonymous;
    anonymous.SetIdleTimeoutSeconds(20);
    CapturingLog anonymousLog;
    bool established = anonymous.ConnectAndEstablish("127.0.0.1", port, 10000, 0, anonymousLog, nullptr, nullptr,
        nullptr);
    // Both outcomes are right. In TLS 1.3 the client finishes its handshake before the server has
    // judged the missing certificate, so the refusal shows up at the read; in TLS 1.2 the connect
    // itself fails.
    if (established) {
        // The result is not checked, because the send may succeed before the refusal reaches the
        // client.
        anonymous.SendBytes("WHO\n", 4, 0, 0, anonymousLog, nullptr);
        EXPECT_FALSE(anonymous.ReceiveUntilMatch(reply, "\r\n", false, 0, 0, anonymousLog, nullptr, nullptr));
    }
}

TEST(SChannel, SessionTicketsDoNotEndAReadEmpty)
{
    ASSERT_TRUE(TrustTestCa());
    int port = TlsPeer(false);
    SChannel channel;
    channel.SetIdleTimeoutSeconds(20);
    CapturingLog log;
    ASSERT_TRUE(channel.ConnectAndEstablish("localhost", port, 10000, 0, log, nullptr, nullptr, nullptr)) << log.Text();
    // The server's tickets arrive on their own before the answer: the read goes on to the data.
    ASSERT_TRUE(channel.SendBytes("LATE\n", 5, 0, 0, log, nullptr));
    DataBuffer data;
    bool timedOut, aborted, error, ended, closed;
    // A single call has to bring the data: were it to return after records that hold no
    // application data, the text below would be empty.
    ASSERT_TRUE(channel.ReceiveBytes(data, 0, 0, log, nullptr, &timedOut, &aborted, &error, &ended, &closed))
        << log.Text();
    EXPECT_EQ(AsString(data), "late\r\n");
}

// Text that came before the peer closed the connection is the answer, match or not.
TEST(SChannel, ReadUntilAMatchKeepsTextBufferedWhenThePeerCloses)
{
    ASSERT_TRUE(TrustTestCa());
    int port = TlsPeer(false);
    SChannel channel;
    channel.SetIdleTimeoutSeconds(20);
    CapturingLog log;
    ASSERT_TRUE(channel.ConnectAndEstablish("localhost", port, 10000, 0, log, nullptr, nullptr, nullptr)) << log.Text();
    // The peer answers with "tail" and no line end, then closes, so the "\r\n" that the read looks
    // for never comes.
    ASSERT_TRUE(channel.SendBytes("TAIL\n", 5, 0, 0, log, nullptr));
    torvane::StringBuffer text;
    bool ended = false;
    EXPECT_TRUE(channel.ReceiveUntilMatch(text, "\r\n", false, 0, 0, log, nullptr, &ended)) << log.Text();
    EXPECT_STREQ(text.GetText(), "tail");
}

TEST(SChannel, AbortDuringReceiveKeepsTheChannel)
{
    ASSERT_TRUE(TrustTestCa());
    int port = TlsPeer(false);
    SChannel channel;
    // With 600 seconds of idle time allowed, the abort is what ends the read.
    channel.SetIdleTimeoutSeconds(600);
    CapturingLog log;
    ASSERT_TRUE(channel.ConnectAndEstablish("localhost", port, 10000, 0, log, nullptr, nullptr, nullptr));
    // "ECHO" by itself brings no answer: the peer sends back the line that follows it, and none is
    // sent, so the read has to wait.
    ASSERT_TRUE(channel.SendBytes("ECHO\n", 5, 0, 0, log, nullptr));
    // Armed by default, the event asks for the abort at the first heartbeat or abort check of the
    // waiting read.
    AbortingEvent event;
    ProgressMonitor monitor(&event, 100);
    DataBuffer data;
    bool timedOut = false, aborted = false, error = false, ended = false, closed = false;
    EXPECT_FALSE(channel.ReceiveBytes(data, 50, 0, log, &monitor, &timedOut, &aborted, &error, &ended, &closed));
    EXPECT_TRUE(aborted);
    // An abort ends this one read; the connection stays up, unlike after a failed certificate
    // check.
    EXPECT_TRUE(channel.IsConnected());
}

TEST(Socket2Tls, HeaderSplitAcrossRecordsIsReadWhole)
{
    ASSERT_TRUE(TrustTestCa());
    Socket2 connection;
    CapturingLog log;
    // Starts at -1, so the 0 checked below must have been written by Connect.
    int reason = -1;
    ASSERT_TRUE(connection.Connect("localhost", TlsPeer(false), true, 0, 10000, log, nullptr, nullptr, &reason,
        nullptr)) << log.Text();
    EXPECT_EQ(reason, 0);
    // The peer spreads the header over several TLS records, so the blank line that ends it need
    // not lie within one of them.
    ASSERT_TRUE(connection.SendString("SPLIT\n", 0, 20000, log, nullptr));
    torvane::StringBuffer header;
    ASSERT_TRUE(connection.ReceiveUntilMatch("\r\n\r\n", header, 0, 20000, log, nullptr, nullptr, nullptr, nullptr,
        nullptr)) << log.Text();
    EXPECT_STREQ(header.GetText(), "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-A: b\r\n\r\n");
    torvane::StringBuffer body;
    // The first read stops at its match, so body bytes that came along with the header are still
    // there for this one.
    ASSERT_TRUE(connection.ReceiveUntilMatch("body", body, 0, 20000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(body.GetText(), "body");
    // A connection that is in use for TLS refuses to become a listener.
    EXPECT_FALSE(connection.ListenAnyPort(log));
}

// The peer's end is told by the read that meets it, whether it comes after the last line or
// with it, in one read.
TEST(Socket2Tls, PeerCloseNotifyEndsTheSession)
{
    ASSERT_TRUE(TrustTestCa());
    // Without a pause the read may start before the close-notify has come; after 500 ms the line
    // and the close-notify are likely to be waiting together. Both orders must give the line
    // first.
    for (const int waitMs : { 0, 500 }) {
        SCOPED_TRACE(waitMs);
        Socket2 connection;
        CapturingLog log;
        ASSERT_TRUE(connection.Connect("localhost", TlsPeer(false), true, 0, 10000, log, nullptr, nullptr, nullptr,
            nullptr));
        ASSERT_TRUE(connection.SendString("CLOSE\n", 0, 20000, log, nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        torvane::StringBuffer line;
        ASSERT_TRUE(
            connection.ReceiveUntilMatch("\r\n", line, 0, 20000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_STREQ(line.GetText(), "bye\r\n");
        bool closed = false;
        // No second line exists, so this read fails, and the flag tells that the peer's close was
        // the cause and not a timeout.
        EXPECT_FALSE(connection.ReceiveUntilMatch("\r\n", line, 0, 20000, log, nullptr, nullptr, nullptr, nullptr,
            &closed));
        EXPECT_TRUE(closed);
        EXPECT_TRUE(log.HasInfo("End of session has been signalled.")) << log.Text();
        // Our own close-notify went back and the session is over.
        EXPECT_FALSE(connection.IsConnected());
    }
}

// The records are decrypted straight into the reader's buffer, whatever its size: a buffer
// smaller than a record leaves the rest of that record for the next read, a large one takes
// every whole record that came, and bytes read past a match come first.
TEST(Socket2Tls, ReadsOfEverySizeGiveTheBytesThatWereSent)
{
    ASSERT_TRUE(TrustTestCa());
    // A TLS record holds at most 16384 plain bytes, so the sizes are one byte, less than a record,
    // exactly one, one byte more, and 1 MiB, which is more than the whole answer.
    const unsigned rooms[] = { 1, 4095, 16384, 16385, 1u << 20 };
    for (unsigned room : rooms) {
        SCOPED_TRACE(room);
        Socket2 connection;
        CapturingLog log;
        ASSERT_TRUE(connection.Connect("localhost", TlsPeer(false), true, 0, 10000, log, nullptr, nullptr, nullptr,
            nullptr)) << log.Text();
        ASSERT_TRUE(connection.SendString("BULK\n", 0, 20000, log, nullptr));
        torvane::StringBuffer head;
        ASSERT_TRUE(connection.ReceiveUntilMatch("\r\n", head, 0, 20000, log, nullptr, nullptr, nullptr, nullptr,
            nullptr)) << log.Text();
        ASSERT_STREQ(head.GetText(), "size 300007\r\n");
        std::string expected(300007, '\0');
        // The peer sends the same pattern. Byte 1 is 7, and byte 251 is (1757 + 1) & 0xFF = 222.
        // Without i / 251 the pattern would repeat after 256 bytes, and a block lost or doubled at
        // that distance would go unseen.
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = char((i * 7 + i / 251) & 0xFF);
        std::string got;
        std::vector<char> buffer(room);
        bool closed = false;
        // The loop goes on when the sizes are equal, because the close may be met by a read after
        // the last byte. It stops once more than the expected bytes have come, so a fault cannot
        // keep it running.
        while (!closed && got.size() <= expected.size()) {
            // `size` goes in as the room in the buffer and comes back as the count of bytes
            // written, so it is set anew for each read.
            unsigned size = room;
            if (!connection.ReceiveInto(buffer.data(), size, 0, 20000, log, nullptr, &closed))
                break;
            ASSERT_GT(size, 0u);
            ASSERT_LE(size, room);
            got.append(buffer.data(), size);
        }
        // Compared inside EXPECT_TRUE, so a mismatch prints the length and the log and not 300,007
        // bytes of data.
        EXPECT_TRUE(got == expected) << got.size() << " bytes\n" << log.Text();
        // The server's close-notify ended the reads, and nothing failed on the way.
        EXPECT_TRUE(closed);
        EXPECT_TRUE(log.HasInfo("End of session has been signalled.")) << log.Text();
        EXPECT_FALSE(log.HasError("Error in DecryptMessage (2)")) << log.Text();
    }
}

// A send over TLS goes out in records of at most 16,000 plain bytes, the last one what is left,
// also where one call hands several records to the socket.
TEST(Socket2Tls, ASendIsCutIntoRecordsOfAtMost16000Bytes)
{
    ASSERT_TRUE(TrustTestCa());
    // Four full records. Three of these strings stand for twelve, or 192,000 bytes, which leaves
    // 8000 of the 200,000.
    const std::string sixteen = "16000 16000 16000 16000 ";
    // 16000 fits one record exactly and must not be followed by an empty one; 16001 leaves a last
    // record of a single byte.
    const struct {
        unsigned length;
        std::string records;
    } cases[] = {
        { 40000, "16000 16000 8000" },
        { 16000, "16000" },
        { 16001, "16000 1" },
        { 200000, sixteen + sixteen + sixteen + "8000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Socket2 connection;
        CapturingLog log;
        ASSERT_TRUE(connection.Connect("localhost", RecordPeer(), true, 0, 10000, log, nullptr, nullptr, nullptr,
            nullptr)) << log.Text();
        // This line tells the peer how many bytes follow. It is a send of its own, so it does not
        // share a record with the data that is measured.
        ASSERT_TRUE(connection.SendString((std::to_string(c.length) + "\n").c_str(), 0, 20000, log, nullptr));
        const std::string data(c.length, 'r');
        // The 8192 passed here does not set the record size: 40000 bytes still go out as 16000,
        // 16000 and 8000.
        ASSERT_TRUE(connection.SendBytes(data.data(), c.length, 8192, 0, 20000, log, nullptr)) << log.Text();
        torvane::StringBuffer sizes;
        ASSERT_TRUE(connection.ReceiveUntilMatch("\r\n", sizes, 0, 20000, log, nullptr, nullptr, nullptr, nullptr,
            nullptr)) << log.Text();
        EXPECT_EQ(std::string(sizes.GetText()), c.records + "\r\n");
    }
}

// Before a close, what the server sent unasked is taken in: TLS 1.3 tickets are read (the session
// can be resumed after), and nothing waits for application data that no one asked for. Each
// server below would answer only a line of ours, so a wait for data would last the whole
// (long) wait given; after it, the connection carries on as before.
TEST(Socket2Tls, UnreadTicketsAreTakenInWithoutWaitingForData)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    // `say` is sent after the unread data was taken in, and `answer` is the one line that must
    // come back.
    struct Case {
        const char* name;
        int port;
        const char* say;
        const char* answer;
    } cases[] = {
        { "TLS 1.3, tickets", TlsPeer(false), "ECHO\nhello\n", "hello\n" },
        { "TLS 1.2, nothing after the handshake", ReversingServer(pki.serverCert, pki.serverKey, { "-tls1_2" }),
            "hello\n", "olleh\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Socket2 connection;
        CapturingLog log;
        ASSERT_TRUE(connection.Connect("localhost", c.port, true, 0, 10000, log, nullptr, nullptr, nullptr, nullptr))
            << log.Text();
        // Taken from the name of the case, so a TLS 1.3 case has to keep "1.3" in its name.
        const bool tls13 = std::string(c.name).find("1.3") != std::string::npos;
        // Over TLS 1.3 nothing can be resumed before the tickets are read.
        EXPECT_EQ(connection.Channel().GetResumption() == nullptr, tls13);
        // The limit is 600,000 ms, ten minutes, so a call that waited for application data would
        // stand out as a test that hangs.
        connection.TakeInUnread(600000);
        EXPECT_NE(connection.Channel().GetResumption(), nullptr);
        ASSERT_TRUE(connection.IsConnected());
        // "ECHO" and "hello" go out in one send and the peer returns the second line; s_server
        // reverses its line instead. Either answer shows that no bytes were lost to the call
        // before.
        ASSERT_TRUE(connection.SendString(c.say, 0, 20000, log, nullptr));
        torvane::StringBuffer reply;
        ASSERT_TRUE(connection.ReceiveUntilMatch("\n", reply, 0, 20000, log, nullptr, nullptr, nullptr, nullptr,
            nullptr)) << log.Text();
        EXPECT_STREQ(reply.GetText(), c.answer);
        EXPECT_TRUE(connection.Close(0, 20000, log, nullptr));
    }
}

TEST(Socket2Tls, StartTlsOverAPlainConnection)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    // This server speaks TLS from the first byte and has no command to switch to it. The plain
    // connect therefore sends nothing, and StartTls begins the handshake on the open connection.
    int port = ReversingServer(pki.serverCert, pki.serverKey);
    Socket2 connection;
    CapturingLog log;
    ASSERT_TRUE(connection.Connect("localhost", port, false, 0, 10000, log, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(connection.StartTls(0, 20000, log, nullptr, nullptr)) << log.Text();
    EXPECT_TRUE(connection.IsTls());
    // HasInfo compares whole texts, so the full stop counts: the test of ConnectAndEstablish looks
    // for the same words without it.
    EXPECT_TRUE(log.HasInfo("SSL Server Certificate verified."));
    ASSERT_TRUE(connection.SendString("upgrade\n", 0, 20000, log, nullptr));
    torvane::StringBuffer reply;
    ASSERT_TRUE(connection.ReceiveUntilMatch("\n", reply, 0, 20000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(reply.GetText(), "edargpu\n");
    EXPECT_TRUE(connection.Close(0, 20000, log, nullptr));
}

TEST(Socket2Tls, SecondConnectionResumesTheFirstSession)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    for (const char* version : { "-tls1_2", "-tls1_3" }) {
        // Each version has its own way of resuming: TLS 1.2 can do it from the handshake alone,
        // while TLS 1.3 needs a ticket that comes later.
        int port = ReversingServer(pki.serverCert, pki.serverKey, { version });
        ASSERT_GT(port, 0);
        Socket2 first;
        CapturingLog log;
        ASSERT_TRUE(first.Connect("localhost", port, true, 0, 10000, log, nullptr, nullptr, nullptr, nullptr));
        // One exchange: TLS 1.3 tickets come after the handshake and are taken in by a read.
        ASSERT_TRUE(first.SendString("one\n", 0, 20000, log, nullptr));
        torvane::StringBuffer reply;
        ASSERT_TRUE(first.ReceiveUntilMatch("\n", reply, 0, 20000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(first.IsSessionResumed());

        // Over a plain connection upgraded later, the way a data connection is.
        Socket2 second;
        // The server is still busy with the first connection. The system completes this TCP
        // connect anyway, while a TLS handshake would get no answer until the first one is closed.
        ASSERT_TRUE(second.Connect("localhost", port, false, 0, 10000, log, nullptr, nullptr, nullptr, nullptr));
        // Has to come before StartTls, because the client offers the earlier session in the first
        // message of its handshake.
        second.ResumeSessionOf(first);
        // The server serves one connection at a time; the session outlives the first one.
        first.Close(0, 20000, log, nullptr);
        ASSERT_TRUE(second.StartTls(0, 20000, log, nullptr, nullptr)) << log.Text();
        EXPECT_TRUE(second.IsSessionResumed()) << version << "\n" << log.Text();
        EXPECT_TRUE(log.HasInfo("Resumed the earlier TLS session."));
        // The resumed session still knows and checked the server's certificate.
        EXPECT_TRUE(second.Channel().IsServerCertVerified());
        // The resumed session must also carry data, in both directions and with its new keys.
        ASSERT_TRUE(second.SendString("two\n", 0, 20000, log, nullptr));
        ASSERT_TRUE(second.ReceiveUntilMatch("\n", reply, 0, 20000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_STREQ(reply.GetText(), "owt\n");
        second.Close(0, 20000, log, nullptr);
    }
}

TEST(Socket2Tls, ResumptionRefusedByTheServerFallsBackToAFullHandshake)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    // No session cache and no tickets: the server has nothing to resume from.
    int port = ReversingServer(pki.serverCert, pki.serverKey, { "-tls1_2", "-no_cache", "-no_ticket" });
    ASSERT_GT(port, 0);
    Socket2 first, second, plain;
    CapturingLog log;
    // This full handshake gives the client a session to hand on, though the server keeps nothing
    // that could resume it.
    ASSERT_TRUE(first.Connect("localhost", port, true, 0, 10000, log, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(first.SendString("one\n", 0, 20000, log, nullptr));
    torvane::StringBuffer reply;
    ASSERT_TRUE(first.ReceiveUntilMatch("\n", reply, 0, 20000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(second.Connect("localhost", port, false, 0, 10000, log, nullptr, nullptr, nullptr, nullptr));
    // The client still makes its offer; the server, which does not know the session, answers with
    // a full handshake.
    second.ResumeSessionOf(first);
    first.Close(0, 20000, log, nullptr);
    // A refused resumption is no error: StartTls succeeds, and IsSessionResumed is what shows the
    // difference.
    ASSERT_TRUE(second.StartTls(0, 20000, log, nullptr, nullptr)) << log.Text();
    EXPECT_FALSE(second.IsSessionResumed());
    ASSERT_TRUE(second.SendString("two\n", 0, 20000, log, nullptr));
    ASSERT_TRUE(second.ReceiveUntilMatch("\n", reply, 0, 20000, log, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(reply.GetText(), "owt\n");
    // A plain connection has no session to hand on.
    plain.ResumeSessionOf(second);
    EXPECT_FALSE(plain.IsSessionResumed());
}

TEST(SChannelSettings, ProtocolNames)
{
    SChannel channel;
    // Case, outer spaces and doubled inner spaces do not matter, so "  TLS  1.0 " is recognised.
    // One channel serves for all rows, so "default" after "pct 1.0" also shows that the mask goes
    // back to 0; "tls 1.1" gives 0 as well.
    const std::pair<const char*, std::uint32_t> cases[] = {
        { "  TLS  1.0 ", 0xC0 }, { "ssl 3.0", 0x30 }, { "SSL 2.0", 0x0C }, { "pct 1.0", 0x03 },
        { "default", 0 }, { "tls 1.1", 0 },
    };
    for (const auto& c : cases) {
        channel.SetProtocol(c.first);
        EXPECT_EQ(channel.GetProtocolMask(), c.second) << c.first;
    }
    torvane::StringBuffer name, value;
    // The name is stored trimmed and in lower case, so the getter gives "subjectcn" and not the
    // text passed in.
    channel.SetServerCertRequirement(" SubjectCN ", "x");
    channel.GetServerCertRequirement(name, value);
    EXPECT_STREQ(name.GetText(), "subjectcn");
    // A null name clears the requirement, even though a value is given with it.
    channel.SetServerCertRequirement(nullptr, "x");
    channel.GetServerCertRequirement(name, value);
    EXPECT_EQ(name.GetLength(), 0);
    // None of the calls above touched this setting, so the channel still has its default of
    // requiring a verified certificate.
    EXPECT_TRUE(channel.GetRequireVerifiedServerCert());
}
