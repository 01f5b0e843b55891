// What an upload that ended without the server's confirmation says of itself: the bytes it names
// are never below what the server holds, on every path that ends it (a stop, the server ending
// the transfer, the server killed, TLS), and a file is called cut, refused or not confirmed only
// as far as this side knows. Against the scripted peer (which counts what reached it), pyftpdlib and vsftpd. Also the
// reasons a failed call ends with, and the deadline of a reply that never ends.

#include "components/foundation/TvString.h"
#include "components/net/ftp/TvFtp2.h"
#include "FtpTestSupport.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/FailingReadsShim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace ftptest;

namespace {

std::string ErrorText(TvFtp2& ftp)
{
    TvString text;
    ftp.GetLastErrorText(text);
    return text.GetUtf8();
}

// The last line of the component's error text, trimmed, past a closing line `past` (the call's
// bare "Failed." when given).
std::string LastLine(TvFtp2& ftp, const std::string& past = "")
{
    std::string text = ErrorText(ftp);
    for (;;) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        const std::size_t at = text.find_last_of('\n');
        std::string line = at == std::string::npos ? text : text.substr(at + 1);
        line.erase(0, line.find_first_not_of(' '));
        if (past.empty() || line != past || at == std::string::npos)
            return line;
        text.erase(at);
    }
}

// Answers the client's progress: `stop` decides on each report and each abort check.
class Progress : public TvFtpProgress {
public:
    void PercentDone(int percent, bool* abort) override
    {
        last = percent;
        if (onPercent)
            onPercent(percent);
        if (stop && stop())
            *abort = true;
    }
    void AbortCheck(bool* abort) override
    {
        if (stop && stop())
            *abort = true;
    }
    std::function<bool()> stop;
    std::function<void(int)> onPercent;
    int last = 0;
};

std::string PeerScript(const std::string& rest)
{
    return R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
        "STOR": ["150 go\r\n"], "FEAT": ["211 none\r\n"]})" + rest + "}";
}

// A public client logged in to the scripted peer, passive; TLS on the control and data
// connections when the script offers it.
bool ConnectToPeer(TvFtp2& ftp, ScriptedFtp& peer, bool tls, int idleTimeoutMs = 10000)
{
    Ftp2& engine = ftp.Impl().Engine();
    Configure(engine, peer.Port());
    // Before the connection: a TLS one waits by its socket's time-out, set as it starts.
    engine.IdleTimeoutMs = idleTimeoutMs;
    engine.SystAfterLogin = false;
    ftp.SetPassive(true);
    ftp.SetHeartbeatMs(20);
    if (tls) {
        if (!TrustTestCa())
            return false;
        engine.Hostname = "localhost";
        engine.AuthTls = true;
    }
    return ftp.Connect();
}

// The peer's certificate and key, as a script's last member.
std::string TlsKeys()
{
    const TestPki& pki = GetTestPki();
    return R"(, "tls": {"cert": )" + Json(pki.serverCert) + R"(, "key": )" + Json(pki.serverKey) + "}";
}

std::string TlsScript()
{
    return R"(, "replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
        "STOR": ["150 go\r\n"], "FEAT": ["211 none\r\n"], "AUTH": ["234 go\r\n"]})" + TlsKeys();
}

} // namespace

// The peer ends the transfer itself after taking its bytes (a full disk: it resets the data
// connection and answers 426), stops reading and is stopped by the user, or is killed; over a plain
// and a TLS data connection. Each time the file is named as cut, and the bytes named are at least
// what reached the peer.
TEST(FtpCut, TheBytesNamedAreNeverBelowWhatTheServerHolds)
{
    struct Case {
        const char* what;
        bool tls;
        long long take;
        const char* cut; // how the peer ends it
        bool stop; // the user stops the upload at its first percent
        bool ownPeer; // the peer dies: one of its own
        std::size_t size;
    } cases[] = {
        // More than the sockets of both ends buffer on loopback, so the client is still sending.
        { "426 after 300,000 bytes", false, 300000, "reset", false, false, 24 << 20 },
        { "426 after 32,000 bytes over TLS", true, 32000, "reset", false, false, 24 << 20 },
        { "a stop while the server reads nothing", false, 300000, "stall", true, false, 24 << 20 },
        // Stopped in the first records of the file.
        { "a stop while the server reads nothing, over TLS", true, 32000, "stall", true, false, 3000000 },
        { "the server killed after 300,000 bytes", false, 300000, "kill", false, true, 24 << 20 },
        { "the server killed after 32,000 bytes over TLS", true, 32000, "kill", false, true, 24 << 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Pattern(c.size, 61);
        const std::string local = ProcessTempDir() + "/cut-big.bin";
        WriteFile(local, bytes);
        std::unique_ptr<ScriptedFtp> own;
        if (c.ownPeer)
            own = std::make_unique<ScriptedFtp>(std::string("killed-") + (c.tls ? "tls" : "plain"));
        ScriptedFtp& peer = own ? *own : ScriptedFtp::Instance();
        const std::string cut = std::string(R"(, "take": )") + std::to_string(c.take) + R"(, "cut": ")" + c.cut
            + R"(", "final": "426 Transfer aborted.\r\n")";
        peer.Script(c.tls ? "{" + cut.substr(2) + TlsScript() + "}" : PeerScript(cut));
        TvFtp2 ftp;
        Progress progress;
        // Once the transfer has begun, the client waits on a peer that reads nothing.
        progress.stop = [&] { return c.stop && progress.last > 0; };
        ftp.SetCallback(&progress);
        ASSERT_TRUE(ConnectToPeer(ftp, peer, c.tls)) << ErrorText(ftp);
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "big.bin"));
        const auto incomplete = ftp.LastIncompleteUpload();
        ASSERT_TRUE(incomplete.has_value()) << ErrorText(ftp);
        ftp.Disconnect();
        const long long held = peer.AwaitHeld();
        // A stop may come before the peer read all it would take.
        ASSERT_GE(held, c.stop ? 1 : c.take) << peer.Commands();
        EXPECT_EQ(incomplete->fate, TvFtpFate::Cut);
        EXPECT_EQ(incomplete->totalBytes, std::int64_t(bytes.size()));
        EXPECT_GE(incomplete->bytesSent, held) << "the peer held " << held;
        EXPECT_LT(incomplete->bytesSent, std::int64_t(bytes.size()));
    }
}

// Each file the server did not confirm is told as far as this side knows, plain and TLS alike:
// cut (fewer bytes than the file's can have left), refused after its data (every byte is known to
// have left and the server said no), or not confirmed (every byte may be there, nobody said so:
// the upload counts as done unless its data could not all be sent). The peer reads nothing
// through a small window,
// so a small file's last bytes wait in this side's socket when the stop or the peer's death
// comes; the stop comes once every byte was handed over.
TEST(FtpCut, EachFileIsToldAsFarAsItIsKnown)
{
    // kRefusedOrReset: refused where every byte was known to have left before the reset came, else
    // not confirmed, its data connection reset.
    enum class Told { kUploaded, kCut, kRefused, kUnconfirmed, kRefusedOrReset };
    enum class Stop { kNone, kHandedOver, kPeerHasTheEnd };
    struct Case {
        const char* what;
        const char* rest; // of the peer's script
        Stop stop; // every byte handed to the socket, or the data connection ended on the peer
        bool ownPeer; // the peer dies
        bool done; // PutFile's result
        Told told;
        const char* said = ""; // the server's refusal
        bool reset = false; // the peer resets the data connection before it took every byte
    } cases[] = {
        { "confirmed", R"("final": "226 done\r\n")", Stop::kNone, false, true, Told::kUploaded },
        { "a 451 after every byte", R"("final": "451 Failure writing to local file.\r\n")", Stop::kNone, false, false,
            Told::kRefused, "451 Failure writing to local file." },
        { "a 552 after every byte", R"("final": "552 Quota exceeded.\r\n")", Stop::kNone, false, false,
            Told::kRefused, "552 Quota exceeded." },
        { "the control connection lost before the reply", R"("final": "CLOSE")", Stop::kNone, false, true,
            Told::kUnconfirmed },
        { "a stop while the server holds its reply", R"("final": "")", Stop::kPeerHasTheEnd, false, true,
            Told::kUnconfirmed },
        // Its first segments all handed over and counted as gone: none is known to be there.
        { "a stop while the last bytes wait in this side's socket",
            R"("rcvbuf": 4096, "take": 0, "cut": "stall", "final": "226 done\r\n")", Stop::kHandedOver, false, false,
            Told::kUnconfirmed },
        { "a reader that takes nothing and dies", R"("rcvbuf": 4096, "take": 1, "cut": "kill")", Stop::kNone, true,
            false, Told::kCut },
        // A full disk: the server resets the data connection as the file's bytes come, then says
        // no. Where every byte is known to have left, a refusal; where every byte may have, not
        // confirmed; where fewer did, cut; the no named each time.
        { "a reset, then 451", R"("take": 1, "cut": "reset", "final": "451 Failure writing to local file.\r\n")",
            Stop::kNone, false, false, Told::kRefusedOrReset, "451 Failure writing to local file.", true },
        { "a reset, then 552", R"("take": 1, "cut": "reset", "final": "552 Quota exceeded.\r\n")", Stop::kNone,
            false, false, Told::kRefusedOrReset, "552 Quota exceeded.", true },
        { "a reset as the last bytes wait in this side's socket, then 451",
            R"("rcvbuf": 4096, "take": 1, "cut": "reset", "final": "451 Failure writing to local file.\r\n")",
            Stop::kNone, false, false, Told::kCut, "451 Failure writing to local file.", true },
        // A no that would say the data connection never came about (425, 522) says nothing of the
        // bytes that left on it: the same facts hold.
        { "every byte, then 425", R"("final": "425 Data connection lost.\r\n")", Stop::kNone, false, false,
            Told::kRefused, "425 Data connection lost." },
        { "a reset, then 425", R"("take": 1, "cut": "reset", "final": "425 Data connection lost.\r\n")", Stop::kNone,
            false, false, Told::kRefusedOrReset, "425 Data connection lost.", true },
        { "a reset as the last bytes wait in this side's socket, then 425",
            R"("rcvbuf": 4096, "take": 1, "cut": "reset", "final": "425 Data connection lost.\r\n")", Stop::kNone,
            false, false, Told::kCut, "425 Data connection lost.", true },
        { "a reset as the last bytes wait in this side's socket, then 522",
            R"("rcvbuf": 4096, "take": 1, "cut": "reset", "final": "522 SSL connection failed.\r\n")", Stop::kNone,
            false, false, Told::kCut, "522 SSL connection failed.", true },
    };
    const std::string bytes = Pattern(40000, 62);
    const std::string local = ProcessTempDir() + "/told.bin";
    WriteFile(local, bytes);
    for (const bool tls : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tls ? ", TLS" : ""));
            std::unique_ptr<ScriptedFtp> own;
            if (c.ownPeer)
                own = std::make_unique<ScriptedFtp>(std::string("dies-") + (tls ? "tls" : "plain"));
            ScriptedFtp& peer = own ? *own : ScriptedFtp::Instance();
            // "take" beyond the file makes the peer say what it held.
            const std::string rest = std::string(R"(, "take": 1000000000, )") + c.rest;
            peer.Script(tls ? "{" + rest.substr(2) + TlsScript() + "}" : PeerScript(rest));
            TvFtp2 ftp;
            Progress progress;
            ftp.SetCallback(&progress);
            ASSERT_TRUE(ConnectToPeer(ftp, peer, tls)) << ErrorText(ftp);
            const Ftp2& engine = ftp.Impl().Engine();
            progress.stop = [&] {
                return (c.stop == Stop::kHandedOver && engine.BytesSent >= bytes.size())
                    || (c.stop == Stop::kPeerHasTheEnd && peer.Held() >= 0);
            };
            EXPECT_EQ(ftp.PutFile(local.c_str(), "told.bin"), c.done) << ErrorText(ftp);
            const std::string error = ErrorText(ftp);
            const auto incomplete = ftp.LastIncompleteUpload();
            ftp.Disconnect();
            const long long held = peer.AwaitHeld();
            ASSERT_EQ(incomplete.has_value(), c.told != Told::kUploaded) << ErrorText(ftp);
            if (!incomplete)
                continue;
            EXPECT_EQ(incomplete->totalBytes, std::int64_t(bytes.size()));
            EXPECT_GE(incomplete->bytesSent, held);
            EXPECT_NE(progress.last, 100);
            // The server's no, in its words.
            if (*c.said) {
                EXPECT_NE(error.find(std::string("FtpResponse25: ") + c.said), std::string::npos) << error;
            }
            switch (c.told) {
            case Told::kCut:
                EXPECT_EQ(incomplete->fate, TvFtpFate::Cut) << ErrorText(ftp);
                EXPECT_LT(incomplete->bytesSent, std::int64_t(bytes.size()));
                break;
            case Told::kRefused: {
                EXPECT_EQ(incomplete->fate, TvFtpFate::Refused) << ErrorText(ftp);
                EXPECT_EQ(incomplete->bytesSent, std::int64_t(bytes.size()));
                if (!c.reset) {
                    EXPECT_EQ(held, (long long)(bytes.size()));
                }
                break;
            }
            case Told::kRefusedOrReset:
                EXPECT_EQ(incomplete->bytesSent, std::int64_t(bytes.size()));
                if (incomplete->fate != TvFtpFate::Refused) {
                    EXPECT_EQ(incomplete->fate, TvFtpFate::Unconfirmed) << ErrorText(ftp);
                    EXPECT_TRUE(incomplete->dataReset);
                }
                break;
            default:
                EXPECT_EQ(incomplete->fate, TvFtpFate::Unconfirmed) << ErrorText(ftp);
                EXPECT_EQ(incomplete->bytesSent, std::int64_t(bytes.size()));
                break;
            }
        }
}

// A data connection's end is known before the final reply is read, plain and TLS alike, and the
// file is told by what happened: a 226 after a reset (the server read 1,000 of 16,000 bytes)
// confirms nothing and says so (a reset that comes while the last bytes are under way fails the
// send: cut where fewer than every byte left); a no after this side's own reset (the server read
// nothing until the idle time-out) is no refusal after the data; a no that refuses the data
// connection as it opens (425, or 522 before or after its TLS handshake) leaves the file not
// uploaded (or cut, where bytes left before the reset), in the server's words, and is not taken
// for the next command's reply. Each time the next file on the same connection arrives whole.
// (Over TLS the close-notify of a transfer cut by the idle time-out waits behind the bytes the
// peer does not read: it hears no end.)
TEST(FtpCut, ADataConnectionsEndAndItsReplyAreToldAsTheyHappened)
{
    enum class Told { kNotUploaded, kResetUnconfirmed, kNoRefusal };
    struct Case {
        const char* what;
        std::string rest; // of the peer's script; its second upload is read whole and confirmed
        std::size_t size;
        int idleTimeoutMs;
        bool done; // PutFile's result
        Told told;
        std::string said; // the server's words in the error text
        bool plainOnly = false;
    };
    for (const bool tls : { false, true }) {
        // vsftpd refuses a data connection that does not resume the session with 522.
        const std::string refusal
            = tls ? "522 SSL connection failed: session reuse required" : "425 Can't open data connection.";
        const Case cases[] = {
            { "a reset after 1,000 bytes, then 226", R"("take": [1000, null], "final": "226 done\r\n")", 16000,
                10000, true, Told::kResetUnconfirmed, "" },
            { "nothing read until this side's idle time-out, then 426",
                R"("rcvbuf": 4096, "take": [0, null], "cut": "stall",
                    "final": ["426 Connection closed; transfer aborted.\r\n", "226 done\r\n"])",
                40000, 1000, false, Told::kNoRefusal, "426 Connection closed; transfer aborted.", true },
            { "the data connection refused as it opens",
                R"("refuse": [")" + refusal + R"(\r\n", null], "final": "226 done\r\n")", 40000, 10000, false,
                Told::kNotUploaded, refusal },
            // Over a plain connection the same as the case before.
            { "the data connection refused before its TLS handshake",
                R"("refuse": [")" + refusal + R"(\r\n", null], "refuse_early": true, "final": "226 done\r\n")",
                40000, 10000, false, Told::kNotUploaded, refusal },
        };
        for (const Case& c : cases) {
            if (tls && c.plainOnly)
                continue;
            SCOPED_TRACE(std::string(c.what) + (tls ? ", TLS" : ""));
            const std::string rest = ", " + c.rest;
            ScriptedFtp& peer = ScriptedFtp::Instance();
            peer.Script(tls ? "{" + rest.substr(2) + TlsScript() + "}" : PeerScript(rest));
            const std::string bytes = Pattern(c.size, 66);
            const std::string local = ProcessTempDir() + "/end.bin";
            WriteFile(local, bytes);
            TvFtp2 ftp;
            ASSERT_TRUE(ConnectToPeer(ftp, peer, tls)) << ErrorText(ftp);
            ftp.Impl().Engine().IdleTimeoutMs = c.idleTimeoutMs;
            const bool done = ftp.PutFile(local.c_str(), "p2.bin");
            // A reset that comes while the last bytes are still under way fails the send.
            if (c.told != Told::kResetUnconfirmed || done) {
                EXPECT_EQ(done, c.done) << ErrorText(ftp);
            }
            const std::string error = ErrorText(ftp);
            const auto incomplete = ftp.LastIncompleteUpload();
            if (!c.said.empty()) {
                EXPECT_NE(error.find("FtpResponse25: " + c.said), std::string::npos) << error;
            }
            switch (c.told) {
            case Told::kNotUploaded:
                // The client sends once the 150 came: bytes that left before the reset make the
                // no one after data, told by the rule: cut (at most what left), or, every byte
                // gone, refused or maybe incomplete as far as their leaving is known.
                if (incomplete.has_value()) {
                    EXPECT_GT(incomplete->bytesSent, 0) << error;
                    if (incomplete->bytesSent < std::int64_t(c.size)) {
                        EXPECT_EQ(incomplete->fate, TvFtpFate::Cut) << error;
                    } else {
                        EXPECT_NE(incomplete->fate, TvFtpFate::Cut) << error;
                    }
                }
                break;
            case Told::kResetUnconfirmed:
                ASSERT_TRUE(incomplete.has_value()) << error;
                if (!done && incomplete->bytesSent < std::int64_t(c.size)) {
                    EXPECT_EQ(incomplete->fate, TvFtpFate::Cut) << error;
                    break;
                }
                EXPECT_EQ(incomplete->fate, TvFtpFate::Unconfirmed) << error;
                EXPECT_TRUE(incomplete->dataReset);
                EXPECT_EQ(incomplete->bytesSent, std::int64_t(c.size));
                break;
            case Told::kNoRefusal:
                ASSERT_TRUE(incomplete.has_value()) << error;
                EXPECT_FALSE(incomplete->dataReset);
                EXPECT_EQ(incomplete->fate,
                    incomplete->bytesSent < std::int64_t(c.size) ? TvFtpFate::Cut : TvFtpFate::Unconfirmed)
                    << error;
                break;
            }
            // The next file on the same connection.
            ftp.Impl().Engine().IdleTimeoutMs = 10000;
            const std::string next = ProcessTempDir() + "/next.bin";
            WriteFile(next, "the next file");
            EXPECT_TRUE(ftp.PutFile(next.c_str(), "next.bin")) << ErrorText(ftp);
            EXPECT_FALSE(ftp.LastIncompleteUpload().has_value()) << ErrorText(ftp);
            ftp.Disconnect();
            const std::string commands = peer.Commands();
            EXPECT_NE(commands.find("STOR next.bin\nDATA the next file\n"), std::string::npos) << commands;
        }
    }
}

// A source file whose reads fail part way is no file that ended: the upload fails with the file's
// own reason, its data connection is reset (over TLS too, where a close-notify would end the file
// as if it were whole), and it is named as cut, never above what the server holds, whatever the
// server answers. The next file arrives whole. Against the scripted peer (which answers 226 to a
// reset) and vsftpd, plain and TLS. The test runs again in a child of the test program into which
// a shim is preloaded that fails the reads of p2.jpg from 4,096 bytes on.
TEST(FtpCut, ASourceFileWhoseReadsFailIsNotSentAsWhole)
{
    if (!std::getenv("EIO_NAME")) {
        const std::string shim = testmain::BuildFailingReadsShim(ProcessTempDir());
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { "EIO_NAME=p2.jpg", "EIO_AFTER=4096" }));
        return;
    }
    ASSERT_TRUE(TrustTestCa());
    const std::string bytes = Pattern(300000, 67);
    const std::string folder = ProcessTempDir() + "/failing";
    const std::string bad = folder + "/p2.jpg";
    const std::string next = folder + "/p3.jpg";
    WriteFile(bad, bytes);
    WriteFile(next, "the next file");
    const std::string reason = "cannot read " + bad + ": Input/output error.";
    for (const bool vsftpd : { false, true })
        for (const bool tls : { false, true }) {
            SCOPED_TRACE(std::string(vsftpd ? "vsftpd" : "the scripted peer") + (tls ? ", TLS" : ""));
            ScriptedFtp& peer = ScriptedFtp::Instance();
            TvFtp2 ftp;
            std::string remote;
            if (vsftpd) {
                const Vsftpd::Kind kind = tls ? Vsftpd::ExplicitTls : Vsftpd::Replacing;
                ASSERT_GT(Vsftpd::Instance(kind).Port(), 0);
                remote = ConnectToFolder(ftp, kind, tls ? "failing-tls" : "failing", { .tls = tls });
                ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
            } else {
                // "take" beyond the file makes the peer say what it held.
                const std::string rest = R"(, "take": [1000000000, null], "final": "226 done\r\n")";
                peer.Script(tls ? "{" + rest.substr(2) + TlsScript() + "}" : PeerScript(rest));
                ASSERT_TRUE(ConnectToPeer(ftp, peer, tls)) << ErrorText(ftp);
            }
            EXPECT_FALSE(ftp.PutFile(bad.c_str(), "p2.jpg"));
            EXPECT_EQ(LastLine(ftp, "Failed."), reason) << ErrorText(ftp);
            const auto incomplete = ftp.LastIncompleteUpload();
            ASSERT_TRUE(incomplete.has_value()) << ErrorText(ftp);
            EXPECT_EQ(incomplete->fate, TvFtpFate::Cut) << ErrorText(ftp);
            EXPECT_LT(incomplete->bytesSent, std::int64_t(bytes.size()));
            EXPECT_TRUE(ftp.PutFile(next.c_str(), "p3.jpg")) << ErrorText(ftp);
            EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
            ftp.Disconnect();
            if (vsftpd) {
                const long long held = SettledSize(remote + "/p2.jpg");
                EXPECT_LT(held, (long long)bytes.size());
                EXPECT_GE(incomplete->bytesSent, held);
                EXPECT_EQ(ReadFile(remote + "/p3.jpg"), "the next file");
            } else {
                const long long held = peer.AwaitHeld();
                EXPECT_LT(held, (long long)bytes.size());
                EXPECT_GE(incomplete->bytesSent, held);
                const std::string commands = peer.Commands();
                EXPECT_NE(commands.find("STOR p3.jpg\nDATA the next file\n"), std::string::npos) << commands;
            }
        }
}

// A file written while it is sent is judged by what it is when its reads end: saved over in place
// or grown, it is named as changed while it was sent, cut at the bytes that left, never below what
// the server holds, and with no size (the one it began with describes none of what left);
// replaced by a rename, the file the upload holds open is whole as it was and is confirmed. The
// file is changed from the client's own progress report, as its first percent left. Against
// vsftpd, plain and TLS.
TEST(FtpCut, AFileWrittenWhileItIsSentIsJudgedByWhatItIsWhenItsReadsEnd)
{
    ASSERT_TRUE(TrustTestCa());
    constexpr std::size_t kSize = 20000000;
    const std::string folder = ProcessTempDir() + "/written";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool whole;
    };
    const Case cases[] = {
        { "saved over in place",
            [](const std::string& path) {
                std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
                out << std::string(kSize, 'x');
            },
            false },
        { "grown", [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }, false },
        { "replaced by a rename",
            [](const std::string& path) {
                WriteFile(path + ".new", std::string(kSize, 'y'));
                fs::rename(path + ".new", path);
            },
            true },
    };
    for (const bool tls : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tls ? ", TLS" : ""));
            const std::string path = folder + "/p2.jpg";
            const std::string bytes = Pattern(kSize, 71);
            WriteFile(path, bytes);
            // Written long before: a change now has another last write on any file system's clock.
            fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
            const Vsftpd::Kind kind = tls ? Vsftpd::ExplicitTls : Vsftpd::Replacing;
            ASSERT_GT(Vsftpd::Instance(kind).Port(), 0);
            TvFtp2 ftp;
            const std::string remote =
                ConnectToFolder(ftp, kind, "written-" + std::to_string(&c - cases), { .tls = tls });
            ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
            Progress progress;
            bool changed = false;
            progress.onPercent = [&](int) {
                if (!changed)
                    c.change(path);
                changed = true;
            };
            ftp.SetCallback(&progress);
            const bool done = ftp.PutFile(path.c_str(), "p2.jpg");
            ftp.SetCallback(nullptr);
            ftp.Disconnect();
            EXPECT_TRUE(changed);
            const long long held = SettledSize(remote + "/p2.jpg");
            if (c.whole) {
                EXPECT_TRUE(done) << ErrorText(ftp);
                EXPECT_FALSE(ftp.LastIncompleteUpload().has_value()) << ErrorText(ftp);
                EXPECT_TRUE(ReadFile(remote + "/p2.jpg") == bytes) << held;
                continue;
            }
            EXPECT_FALSE(done);
            const auto incomplete = ftp.LastIncompleteUpload();
            EXPECT_TRUE(incomplete.has_value()) << ErrorText(ftp);
            if (!incomplete)
                continue;
            EXPECT_EQ(incomplete->fate, TvFtpFate::Cut) << ErrorText(ftp);
            EXPECT_EQ(incomplete->sourceFailure, path + " changed while it was sent");
            EXPECT_EQ(incomplete->totalBytes, -1);
            EXPECT_GE(incomplete->bytesSent, held);
            // Not the file the upload began with (a grown one may be there whole as it now is).
            EXPECT_FALSE(ReadFile(remote + "/p2.jpg") == bytes);
        }
}

// A final reply that comes after the idle time-out and the owed wait after it (1 s each here) is
// never taken for a later command's reply: the
// first file is named as not confirmed, and the connection ends with it, so a tree fails at its next
// file and a next PutFile at once, neither sending anything more.
TEST(FtpCut, ALateFinalReplyIsNotTakenForTheNextCommands)
{
    const std::string tree = ProcessTempDir() + "/late-tree";
    WriteFile(tree + "/a.jpg", "first");
    WriteFile(tree + "/b.jpg", "second");
    for (const bool asTree : { true, false }) {
        SCOPED_TRACE(asTree ? "a tree" : "files one by one");
        ScriptedFtp& peer = ScriptedFtp::Instance();
        peer.Script(PeerScript(R"(, "late": 3.5, "replies": {"USER": ["230 in\r\n"],
            "PASV": ["227 Entering Passive Mode ({pasv})\r\n"], "STOR": ["150 go\r\n"], "FEAT": ["211 none\r\n"],
            "PWD": ["257 \"/site\"\r\n"], "CWD": ["250 ok\r\n"]})"));
        TvFtp2 ftp;
        ASSERT_TRUE(ConnectToPeer(ftp, peer, false)) << ErrorText(ftp);
        ftp.Impl().Engine().IdleTimeoutMs = 1000;
        std::vector<TvFtpIncompleteUpload> unconfirmed;
        if (asTree) {
            EXPECT_FALSE(ftp.PutTree(tree.c_str())) << ErrorText(ftp);
            unconfirmed = ftp.IncompleteUploads();
        } else {
            EXPECT_TRUE(ftp.PutFile((tree + "/a.jpg").c_str(), "a.jpg")) << ErrorText(ftp);
            unconfirmed = ftp.IncompleteUploads();
            EXPECT_FALSE(ftp.PutFile((tree + "/b.jpg").c_str(), "b.jpg")) << ErrorText(ftp);
            EXPECT_TRUE(ftp.IncompleteUploads().empty());
        }
        EXPECT_NE(ErrorText(ftp).find("Not connected to the FTP server."), std::string::npos) << ErrorText(ftp);
        ftp.Disconnect();
        const std::string commands = peer.Commands();
        EXPECT_EQ(commands.find("b.jpg"), std::string::npos) << commands;
        ASSERT_EQ(unconfirmed.size(), 1u);
        EXPECT_NE(unconfirmed[0].remoteName.find("a.jpg"), std::string::npos) << unconfirmed[0].remoteName;
        EXPECT_EQ(unconfirmed[0].fate, TvFtpFate::Unconfirmed);
    }
}

// A reply given up on its way (the final one after the idle time-out and the owed wait after it,
// the answer owed to a cut transfer after its wait of at most 5 s, a PASV reply that never ends at
// its deadline) may still come: the control connection is closed without a QUIT, and the next file
// finds no working connection at once, sends nothing and is not counted as sent. Plain and TLS,
// whose owed wait keeps its 5 s. Before, the late 226 was read as the next command's reply, and the
// next file's "150" as its final one: it counted as uploaded while the server refused it after its
// data. A final reply that comes within the owed wait after the idle time-out is the file's answer:
// the session is in step, and the next file goes and gets its own (before, the connection ended at
// the idle time-out, and the next file was not sent).
TEST(FtpCut, AReplyGivenUpEndsTheConnectionAndTheNextFileFindsNone)
{
    struct Case {
        const char* what;
        const char* rest; // of the peer's script
        bool passive;
        int idleTimeoutMs;
        bool firstDone; // PutFile's result for the first file
        bool firstSent; // its STOR went, and the server did not confirm it
        bool inStep = false; // the reply came in its owed wait: the connection holds
    } cases[] = {
        // The 226 comes 6 s late: after the final reply's wait of 4 s, within the owed one's (at
        // most 5 s, never longer than the idle time-out).
        { "a final reply that comes within the owed wait",
            R"("late": 6, "finals": ["226 done\r\n", "451 Failure writing.\r\n"])", false, 4000, true, false, true },
        // The 226 comes after the final reply's wait and the owed one's (2 s each), while the next
        // command waits for its own reply.
        { "a final reply that comes late", R"("late": 7, "finals": ["226 done\r\n", "451 Failure writing.\r\n"])",
            false, 2000, true, true },
        // The server ends the transfer and says why 7 s later, past the owed wait's 5 s.
        { "the answer to a cut transfer that comes late",
            R"("rcvbuf": 4096, "take": 1, "cut": "reset", "late": 7, "final": "451 Failure writing to local file.\r\n")",
            true, 10000,
            false, true },
        { "a PASV reply that never ends",
            R"("drip": {"after": "PASV", "line": "227-still\r\n", "every": 0.2, "count": 100})", true, 1000, false,
            false },
    };
    const std::string first = ProcessTempDir() + "/given-up-1.bin";
    const std::string second = ProcessTempDir() + "/given-up-2.bin";
    WriteFile(first, Pattern(40000, 66));
    WriteFile(second, "second");
    for (const bool tls : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tls ? ", TLS" : ""));
            ScriptedFtp& peer = ScriptedFtp::Instance();
            const std::string pasv = std::strstr(c.what, "PASV") ? R"(227-wait\r\n)" : R"(227 Entering Passive Mode ({pasv})\r\n)";
            const std::string replies = R"("replies": {"USER": ["230 in\r\n"], "PASV": [")" + pasv
                + R"("], "STOR": ["150 go\r\n"], "FEAT": ["211 none\r\n"], "AUTH": ["234 go\r\n"]}, )";
            std::string script = "{" + replies + c.rest;
            if (tls)
                script += TlsKeys();
            peer.Script(script + "}");
            TvFtp2 ftp;
            Progress progress;
            ftp.SetCallback(&progress);
            ASSERT_TRUE(ConnectToPeer(ftp, peer, tls, c.idleTimeoutMs)) << ErrorText(ftp);
            ftp.SetPassive(c.passive);
            EXPECT_EQ(ftp.PutFile(first.c_str(), "p1.bin"), c.firstDone) << ErrorText(ftp);
            const std::vector<TvFtpIncompleteUpload> told = ftp.IncompleteUploads();
            ASSERT_EQ(told.size(), c.firstSent ? 1u : 0u) << ErrorText(ftp);
            if (c.inStep) {
                // The next file goes, and its own answer (a no after its data) is read as its.
                EXPECT_TRUE(ftp.IsConnected());
                EXPECT_FALSE(ftp.PutFile(second.c_str(), "p2.bin"));
                const auto refused = ftp.LastIncompleteUpload();
                ASSERT_TRUE(refused.has_value()) << ErrorText(ftp);
                EXPECT_EQ(refused->fate, TvFtpFate::Refused) << ErrorText(ftp);
                EXPECT_NE(ErrorText(ftp).find("451 Failure writing."), std::string::npos) << ErrorText(ftp);
                ftp.Disconnect();
                const std::string commands = peer.Commands();
                EXPECT_NE(commands.find("STOR p2.bin"), std::string::npos) << commands;
                EXPECT_NE(commands.find("QUIT"), std::string::npos) << commands;
                continue;
            }
            if (c.firstSent) {
                EXPECT_EQ(told[0].fate, c.firstDone ? TvFtpFate::Unconfirmed : TvFtpFate::Cut) << ErrorText(ftp);
                // The late no was not heard: it came after the wait.
                EXPECT_EQ(ErrorText(ftp).find("FtpResponse25"), std::string::npos) << ErrorText(ftp);
            }
            // Nothing more is read or sent on the connection.
            EXPECT_FALSE(ftp.Impl().Engine().Control().IsConnected());
            EXPECT_FALSE(ftp.IsConnected());
            EXPECT_FALSE(ftp.PutFile(second.c_str(), "p2.bin"));
            EXPECT_NE(ErrorText(ftp).find("Not connected to the FTP server."), std::string::npos) << ErrorText(ftp);
            EXPECT_TRUE(ftp.IncompleteUploads().empty());
            ftp.Disconnect();
            const std::string commands = peer.Commands();
            EXPECT_EQ(commands.find("NOOP"), std::string::npos) << commands;
            EXPECT_EQ(commands.find("p2.bin"), std::string::npos) << commands;
            EXPECT_EQ(commands.find("QUIT"), std::string::npos) << commands;
        }
}

// The check before each file (NOOP, as the upload action asks it) left unanswered hears a stop, plain
// and TLS, with the idle time-out of a minute the program gives: it ends with no connection, and
// nothing more is sent. Before, it passed no monitor and waited that minute.
TEST(FtpCut, TheCheckBeforeAFileHearsAStop)
{
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        ScriptedFtp& peer = ScriptedFtp::Instance();
        const std::string unanswered = R"("replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"],
            "AUTH": ["234 go\r\n"], "NOOP": [""]})";
        std::string script = "{" + unanswered;
        if (tls)
            script += TlsKeys();
        peer.Script(script + "}");
        TvFtp2 ftp;
        Progress progress;
        std::atomic<bool> stopping { false };
        progress.stop = [&] { return stopping.load(); };
        ftp.SetCallback(&progress);
        ASSERT_TRUE(ConnectToPeer(ftp, peer, tls, 60000)) << ErrorText(ftp);
        const auto start = std::chrono::steady_clock::now();
        std::thread stop([&] {
            while (peer.Commands().find("NOOP") == std::string::npos
                && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stopping = true;
        });
        EXPECT_FALSE(ftp.IsConnected());
        const auto took = std::chrono::steady_clock::now() - start;
        stop.join();
        EXPECT_LT(took, std::chrono::seconds(30)) << "waited for the idle time-out";
        ftp.Disconnect();
        EXPECT_EQ(peer.Commands().find("STOR"), std::string::npos) << peer.Commands();
    }
}

// Where a reply's connection ends, the client knows why: the server's reset, its close, a reply
// over 4 MB that came at once, a reply that did not come in time (given up here); plain and TLS.
// The upload action words each (DeliveryRules.AConnectionLostIsToldByWhatEndedIt). Before, a reset
// and a reply too long read as a reply given up.
TEST(FtpCut, WhatEndedAConnectionIsKnown)
{
    const std::string flood = R"(, "drip": {"after": "PASV", "line": ")" + std::string(1000, 'x')
        + R"(\r\n", "every": 0, "count": 5000})";
    struct Case {
        const char* what;
        std::string pasv; // PASV's reply
        std::string rest; // of the script
        TvFtpConnectionEnd end;
    } cases[] = {
        { "reset", "RESET", "", TvFtpConnectionEnd::ResetByServer },
        { "closed", "CLOSE", "", TvFtpConnectionEnd::ClosedByServer },
        { "too long", "227-wait\\r\\n", flood, TvFtpConnectionEnd::ReplyTooLong },
        { "not in time", "", "", TvFtpConnectionEnd::ReplyGivenUp },
    };
    const std::string local = ProcessTempDir() + "/ended.bin";
    WriteFile(local, "bytes");
    for (const bool tls : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tls ? ", TLS" : ""));
            ScriptedFtp& peer = ScriptedFtp::Instance();
            std::string script = R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"],
                "AUTH": ["234 go\r\n"], "PASV": [")" + c.pasv + R"("]})" + c.rest;
            if (tls)
                script += TlsKeys();
            peer.Script(script + "}");
            TvFtp2 ftp;
            // The flood must pass 4 MB before the reply's deadline (twice the idle time-out) on a
            // loaded machine too; the reply that does not come is given up after a short one.
            const int idle = c.end == TvFtpConnectionEnd::ReplyTooLong ? 15000 : 1000;
            ASSERT_TRUE(ConnectToPeer(ftp, peer, tls, idle)) << ErrorText(ftp);
            EXPECT_EQ(ftp.ConnectionEnd(), TvFtpConnectionEnd::Unknown);
            EXPECT_FALSE(ftp.PutFile(local.c_str(), "ended.bin"));
            EXPECT_EQ(ftp.ConnectionEnd(), c.end) << ErrorText(ftp);
            // The call failed for that end: no file of its own is to blame.
            EXPECT_TRUE(ftp.FailedForTheConnection());
            EXPECT_TRUE(ftp.IncompleteUploads().empty());
            EXPECT_FALSE(ftp.Impl().Engine().Control().IsConnected());
            ftp.Disconnect();
        }
}

// The owed wait after a final reply not begun within the idle time-out reads through the call's
// log, as any read does: where it gives up too, the log says a reply was given up; where the reply
// it reads is over its limit, it says "FTP reply too long." and nothing of a reply given up. Plain
// and TLS. Before, that wait read through a log that kept nothing, and neither line was there.
TEST(FtpCut, TheOwedWaitsEndIsLoggedAsAnyReadsIs)
{
    // The owed wait gives a reply 10 s from its first byte: long lines pass 4 MB well within it on
    // a loaded sanitizer's build, where 5,000 lines of 1,000 bytes did not.
    const std::string flood = R"(, "drip": {"after": "STOR", "line": ")" + std::string(8000, 'x')
        + R"(\r\n", "every": 0, "count": 600})";
    struct Case {
        const char* what;
        std::string rest; // of the script
        int idleTimeoutMs;
        TvFtpConnectionEnd end;
        const char* logged;
    } cases[] = {
        // Far past the final reply's wait and the owed one's (1 s each), as a loaded machine needs.
        { "not in time", R"(, "late": 10)", 1000, TvFtpConnectionEnd::ReplyGivenUp,
            "A reply was given up: the connection is closed, as the next command would take it for its own." },
        // Begun in the owed wait (after 6 s of the final reply's), then over 4 MB within 10 s.
        { "too long", R"(, "late": 8, "finals": ["226-wait\r\n"])" + flood, 6000, TvFtpConnectionEnd::ReplyTooLong,
            "FTP reply too long." },
    };
    const std::string local = ProcessTempDir() + "/owed.bin";
    WriteFile(local, "bytes");
    for (const bool tls : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tls ? ", TLS" : ""));
            ScriptedFtp& peer = ScriptedFtp::Instance();
            std::string script = R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"],
                "AUTH": ["234 go\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"], "STOR": ["150 go\r\n"]})"
                + c.rest;
            if (tls)
                script += TlsKeys();
            peer.Script(script + "}");
            TvFtp2 ftp;
            ASSERT_TRUE(ConnectToPeer(ftp, peer, tls, c.idleTimeoutMs)) << ErrorText(ftp);
            // Every byte left: only the server's word is missing.
            EXPECT_TRUE(ftp.PutFile(local.c_str(), "owed.bin")) << ErrorText(ftp);
            const auto unconfirmed = ftp.LastIncompleteUpload();
            ASSERT_TRUE(unconfirmed.has_value());
            EXPECT_EQ(unconfirmed->fate, TvFtpFate::Unconfirmed);
            EXPECT_EQ(ftp.ConnectionEnd(), c.end) << ErrorText(ftp);
            const std::string log = ErrorText(ftp);
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            if (c.end != TvFtpConnectionEnd::ReplyGivenUp) {
                EXPECT_EQ(log.find("given up"), std::string::npos) << log;
            }
            ftp.Disconnect();
        }
}

namespace {
// A socket whose send was refused for want of room refuses every later one too, the TLS alert of a
// few bytes as well, as a kernel does whose queue is full to its last segment (loopback's takes a
// few bytes more). It keeps to the program it is preloaded into.
constexpr char kFullSocketShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
static char full[65536];
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
ssize_t send(int fd, const void* data, size_t size, int flags) {
    ssize_t (*real)(int, const void*, size_t, int) = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
    if (fd >= 0 && fd < 65536 && full[fd]) {
        errno = EAGAIN;
        return -1;
    }
    ssize_t sent = real(fd, data, size, flags);
    if (sent < 0 && errno == EAGAIN && fd >= 0 && fd < 65536)
        full[fd] = 1;
    return sent;
}
int close(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd >= 0 && fd < 65536)
        full[fd] = 0;
    return real(fd);
}
)";
} // namespace

// A stop during an upload to a server that reads nothing ends the call and the session at once, over
// TLS as over a plain connection, with the idle time-out of a minute the program gives: the TLS
// data connection's close-notify, which cannot go on a full socket, waited that minute. The stop
// comes once the sockets are full; the file is named as cut. The test runs again in a child of the
// test program into which a shim is preloaded that keeps a full socket full for the alert too.
TEST(FtpCut, AStopEndsAnUploadToAServerThatReadsNothingAtOnce)
{
    if (!std::getenv("FULL_SOCKET_SHIM")) {
        EXPECT_TRUE(testmain::PassesInChild(
            testmain::BuildShim(ProcessTempDir(), "full", kFullSocketShim), { "FULL_SOCKET_SHIM=1" }));
        return;
    }
    const std::string local = ProcessTempDir() + "/unread.bin";
    WriteFile(local, Pattern(24 << 20, 67));
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        ScriptedFtp& peer = ScriptedFtp::Instance();
        const std::string reads = R"("rcvbuf": 65536, "take": 0, "cut": "stall")";
        peer.Script(tls ? "{" + reads + TlsScript() + "}" : PeerScript(", " + reads));
        TvFtp2 ftp;
        Progress progress;
        auto start = std::chrono::steady_clock::now();
        std::atomic<bool> connected { false };
        // The stop is for the upload: a connection slow to come (TLS on a loaded machine) is no cue.
        progress.stop = [&] { return connected && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500); };
        ftp.SetCallback(&progress);
        ASSERT_TRUE(ConnectToPeer(ftp, peer, tls, 60000)) << ErrorText(ftp);
        start = std::chrono::steady_clock::now();
        connected = true;
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "unread.bin"));
        const auto incomplete = ftp.LastIncompleteUpload();
        ftp.Disconnect();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(30)) << "waited for the idle time-out";
        ASSERT_TRUE(incomplete.has_value()) << ErrorText(ftp);
        EXPECT_EQ(incomplete->fate, TvFtpFate::Cut);
        EXPECT_GE(incomplete->bytesSent, peer.AwaitHeld());
    }
}

// pyftpdlib and vsftpd (plain and TLS), stopped during a transfer at several points and killed
// during one: what the server wrote is never more than the bytes named, and a file named as cut
// is short of them. pyftpdlib holding its reads while the client waits for the 226 of a file it
// took whole: the upload counts as done, the file is named as not confirmed, and the connection
// ends with the reply given up; the server, which then drops the transfer, keeps a beginning of it.
TEST(FtpCut, RealServersStoppedOrKilledHoldNoMoreThanTheBytesNamed)
{
    const std::string bytes = Pattern(8 << 20, 63);
    const std::string local = ProcessTempDir() + "/real-cut.bin";
    WriteFile(local, bytes);
    struct Case {
        const char* what;
        bool pyftpd;
        int stopAt; // percent; -1 kills the server at 40 %
        bool tls = false;
    } cases[] = {
        { "pyftpdlib stopped at 1 %", true, 1 },
        { "pyftpdlib stopped at 60 %", true, 60 },
        { "vsftpd stopped at 1 %", false, 1 },
        { "vsftpd stopped at 60 %", false, 60 },
        { "vsftpd killed at 40 %", false, -1 },
        { "pyftpdlib killed at 40 %", true, -1 },
        { "vsftpd over TLS stopped at 1 %", false, 1, true },
        { "vsftpd over TLS stopped at 60 %", false, 60, true },
        { "vsftpd over TLS killed at 40 %", false, -1, true },
    };
    ASSERT_TRUE(TrustTestCa());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool doomed = c.pyftpd && c.stopAt < 0;
        MlsdFtp& py = doomed ? MlsdFtp::DoomedInstance() : MlsdFtp::Instance();
        Vsftpd& vs = Vsftpd::Instance(c.tls ? Vsftpd::ExplicitTls : Vsftpd::Replacing);
        const std::string folder = "realcut" + std::to_string(++n);
        const std::string dir = c.pyftpd ? py.Root() + "/" + folder : vs.UploadDir() + "/" + folder;
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms(0777));
        if (doomed)
            WriteFile(py.Root() + ".doom", std::to_string(bytes.size() * 4 / 10));
        TvFtp2 ftp;
        Progress progress;
        progress.onPercent = [&](int percent) {
            if (c.stopAt < 0 && !c.pyftpd && percent >= 40)
                vs.KillSessions();
        };
        progress.stop = [&] { return c.stopAt > 0 && progress.last >= c.stopAt; };
        ftp.SetCallback(&progress);
        ftp.SetHostname("127.0.0.1");
        ftp.SetPort(c.pyftpd ? py.Port() : vs.Port());
        ftp.SetUsername(doomed ? "doomed" : "anonymous");
        ftp.SetPassword(doomed ? "secret" : "");
        ftp.SetPassive(true);
        ftp.SetHeartbeatMs(20);
        ftp.Impl().Engine().IdleTimeoutMs = 10000;
        if (c.tls) {
            ftp.SetHostname("localhost");
            ftp.Impl().Engine().AuthTls = true;
        }
        ASSERT_TRUE(ftp.Connect()) << ErrorText(ftp);
        ASSERT_TRUE(ftp.ChangeRemoteDir((c.pyftpd ? "/" + folder : dir).c_str())) << ErrorText(ftp);
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "cut.bin"));
        const auto incomplete = ftp.LastIncompleteUpload();
        ASSERT_TRUE(incomplete.has_value()) << ErrorText(ftp);
        ftp.Disconnect();
        const long long held = SettledSize(dir + "/cut.bin");
        EXPECT_GE(incomplete->bytesSent, held);
        // Cut short of the bytes named, or every byte may be there: then it is not called cut.
        EXPECT_NE(incomplete->fate, TvFtpFate::Refused);
        EXPECT_EQ(incomplete->bytesSent < std::int64_t(bytes.size()), incomplete->fate == TvFtpFate::Cut)
            << incomplete->bytesSent;
        const std::string arrived = ReadFile(dir + "/cut.bin");
        EXPECT_TRUE(arrived == bytes.substr(0, arrived.size()));
        if (doomed)
            py.Restart();
    }

    // Taken whole by the server's kernel (it fits its buffer), not yet read: the 226 waits on the
    // server.
    MlsdFtp& py = MlsdFtp::Instance();
    const std::string dir = py.Root() + "/heldwhole";
    fs::create_directories(dir);
    const std::string small = ProcessTempDir() + "/held-whole.bin";
    const std::string smallBytes = Pattern(64000, 64);
    WriteFile(small, smallBytes);
    TvFtp2 ftp;
    Progress progress;
    ftp.SetCallback(&progress);
    ftp.SetHostname("127.0.0.1");
    ftp.SetPort(py.Port());
    ftp.SetUsername("held");
    ftp.SetPassword("secret");
    ftp.SetPassive(true);
    ftp.SetHeartbeatMs(20);
    ASSERT_TRUE(ftp.Connect()) << ErrorText(ftp);
    ASSERT_TRUE(ftp.ChangeRemoteDir("/heldwhole")) << ErrorText(ftp);
    WriteFile(py.Root() + ".hold", "");
    // The reply does not come within the idle time-out.
    ftp.Impl().Engine().IdleTimeoutMs = 2000;
    EXPECT_TRUE(ftp.PutFile(small.c_str(), "whole.bin"));
    fs::remove(py.Root() + ".hold");
    const auto incomplete = ftp.LastIncompleteUpload();
    ASSERT_TRUE(incomplete.has_value()) << ErrorText(ftp);
    EXPECT_EQ(incomplete->fate, TvFtpFate::Unconfirmed) << ErrorText(ftp);
    EXPECT_NE(progress.last, 100);
    EXPECT_EQ(incomplete->bytesSent, std::int64_t(smallBytes.size()));
    EXPECT_FALSE(ftp.IsConnected());
    ftp.Disconnect();
    EXPECT_LE(SettledSize(dir + "/whole.bin"), (long long)(smallBytes.size()));
    const std::string kept = ReadFile(dir + "/whole.bin");
    EXPECT_TRUE(kept == smallBytes.substr(0, kept.size()));
}

// A stopping thread held up for seconds (a busy machine) just after it read what left, while the
// server reads on: what the pace lets out meanwhile is still among the bytes named. The scripted
// peer reads 1 MB a second, so the stop comes long after the first ten segments. The test runs
// again in a child of the test program into which a shim is preloaded that holds the thread there.
TEST(FtpCut, AStopHeldUpAfterReadingWhatLeftStillNamesWhatTheServerHolds)
{
    if (!std::getenv("STALL_AFTER_QUEUE_MS")) {
        EXPECT_TRUE(testmain::PassesInChild(
            testmain::BuildShim(ProcessTempDir(), "stall", kStallShim), { "STALL_AFTER_QUEUE_MS=3000" }));
        return;
    }
    const std::string bytes = Pattern(24 << 20, 65);
    const std::string local = ProcessTempDir() + "/held-up.bin";
    WriteFile(local, bytes);
    ScriptedFtp& peer = ScriptedFtp::Instance();
    // "take" beyond the file only makes the peer say what it held.
    peer.Script(PeerScript(R"(, "take": 1000000000, "pace": 1000000, "final": "426 Transfer aborted.\r\n")"));
    TvFtp2 ftp;
    Progress progress;
    progress.stop = [&] { return progress.last >= 1; };
    ftp.SetCallback(&progress);
    ASSERT_TRUE(ConnectToPeer(ftp, peer, false)) << ErrorText(ftp);
    EXPECT_FALSE(ftp.PutFile(local.c_str(), "held-up.bin"));
    const auto incomplete = ftp.LastIncompleteUpload();
    ASSERT_TRUE(incomplete.has_value()) << ErrorText(ftp);
    ftp.Disconnect();
    const long long held = peer.AwaitHeld();
    ASSERT_GT(held, 0) << peer.Commands();
    EXPECT_GE(incomplete->bytesSent, held);
}

// A reply that never ends is given twice the idle time-out from its first byte, and the reason
// says so: the greeting of an FTP server that sends one more line every 200 ms, or whose one line
// never ends, a byte every second.
TEST(FtpReplies, AReplyThatNeverEndsIsGivenUpWithItsReason)
{
    struct Case {
        const char* name;
        const char* script;
        int idleTimeoutMs;
        const char* reason;
    } cases[] = {
        { "a line every 200 ms",
            R"({"greeting": "220-hello\r\n", "drip": {"line": "220-still here\r\n", "every": 0.2, "count": 100}})", 1000,
            "SocketError: the server's reply did not end within 2 seconds of its first byte (twice the idle "
            "time-out)" },
        { "a byte a second, no line end", R"({"greeting": "220 ", "drip": {"line": ".", "every": 1, "count": 30}})",
            1500,
            "SocketError: the server's reply did not end within 3 seconds of its first byte (twice the idle "
            "time-out)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtp& peer = ScriptedFtp::Instance();
        peer.Script(c.script);
        TvFtp2 ftp;
        Ftp2& engine = ftp.Impl().Engine();
        Configure(engine, peer.Port());
        engine.IdleTimeoutMs = c.idleTimeoutMs;
        EXPECT_FALSE(ftp.Connect());
        const std::string log = ErrorText(ftp);
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_FALSE(ftp.IsConnected());
    }
}

// The reason a failed call ends with is the one that ended it: a local file gone since the caller
// looked gives its own reason, alone or in a tree (where nothing is sent for it, and the file is
// named with it as not sent); a folder of a
// tree the server refuses is named with the server's words.
TEST(FtpReasons, AFailedCallEndsWithItsOwnReason)
{
    // A file that is not there.
    {
        ScriptedFtp& peer = ScriptedFtp::Instance();
        peer.Script(PeerScript(""));
        TvFtp2 ftp;
        ASSERT_TRUE(ConnectToPeer(ftp, peer, false)) << ErrorText(ftp);
        EXPECT_FALSE(ftp.PutFile((ProcessTempDir() + "/gone.jpg").c_str(), "gone.jpg"));
        EXPECT_EQ(LastLine(ftp), "No such file or directory.") << ErrorText(ftp);
        EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
        ftp.Disconnect();
        EXPECT_EQ(peer.Commands().find("STOR"), std::string::npos) << peer.Commands();
    }
    // A file of a tree that vanishes as its upload begins.
    {
        class Vanish : public TvFtpProgress {
        public:
            void BeginUploadFile(const char* path, bool*) override
            {
                if (std::string(path).find("b.jpg") != std::string::npos)
                    fs::remove(file);
            }
            std::string file;
        } vanish;
        ScriptedFtp& peer = ScriptedFtp::Instance();
        peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
            "STOR": ["150 go\r\n"], "FEAT": ["211 none\r\n"], "PWD": ["257 \"/site\"\r\n"], "CWD": ["250 ok\r\n"]}})");
        const std::string tree = ProcessTempDir() + "/vanishing";
        WriteFile(tree + "/a.jpg", "a");
        WriteFile(tree + "/b.jpg", "b");
        vanish.file = tree + "/b.jpg";
        TvFtp2 ftp;
        ftp.SetCallback(&vanish);
        ASSERT_TRUE(ConnectToPeer(ftp, peer, false)) << ErrorText(ftp);
        EXPECT_FALSE(ftp.PutTree(tree.c_str()));
        const std::string cause = "cannot open " + tree + "/b.jpg: No such file or directory";
        EXPECT_EQ(LastLine(ftp), cause + ".") << ErrorText(ftp);
        const auto unread = ftp.LastIncompleteUpload();
        ASSERT_TRUE(unread.has_value());
        EXPECT_EQ(unread->fate, TvFtpFate::Unread);
        EXPECT_EQ(unread->sourceFailure, cause);
        ftp.Disconnect();
        const std::string commands = peer.Commands();
        EXPECT_NE(commands.find("STOR a.jpg"), std::string::npos) << commands;
        EXPECT_EQ(commands.find("STOR b.jpg"), std::string::npos) << commands;
    }
    // A folder vsftpd refuses (deny_file={.*}): made and entered both refused.
    {
        const std::string tree = ProcessTempDir() + "/dottree";
        WriteFile(tree + "/top.jpg", "top");
        WriteFile(tree + "/.private/inner.jpg", "inner");
        TvFtp2 ftp;
        const std::string remote = ConnectToFolder(ftp, Vsftpd::NoDotFiles, "dottree");
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        EXPECT_FALSE(ftp.PutTree(tree.c_str()));
        EXPECT_EQ(LastLine(ftp),
            "The folder " + remote + "/.private could not be made nor entered: 550 Permission denied.")
            << ErrorText(ftp);
        ftp.Disconnect();
        EXPECT_EQ(ReadFile(remote + "/top.jpg"), "top");
    }
}

// A tree ends at its first failed step. Where that step found the connection ended, or ended it
// (the last file's reply given up, so that no MKD went; the server's close at the first MKD; its
// reset at a file's PASV), the call failed for the connection and says which folder it could not
// make nor enter in the engine's words for a lost connection, whatever each step met first. Where
// a file or a folder of its own failed it (a file gone as its upload begins, a folder the server
// refuses), it did not. Either way the files it did not send are counted: the one it stopped at
// where none of it went, and every one after it in its walk.
TEST(FtpReasons, ATreeThatStopsSaysWhyAndCountsTheFilesItDidNotSend)
{
    const std::string tree = ProcessTempDir() + "/stopping";
    for (const char* name : { "a.jpg", "b.jpg", "sub/c.jpg", "sub/deeper/d.jpg" })
        WriteFile(tree + "/" + name, name);
    const std::string pasv = R"(227 Entering Passive Mode ({pasv})\r\n)";
    const std::string lost = "The folder /site/sub could not be made nor entered: Not connected to the FTP server.";
    struct Case {
        const char* what;
        std::string replies; // the script's beyond USER, FEAT, PWD and STOR
        std::string rest;
        const char* vanishing; // a file removed as its upload begins
        std::optional<TvFtpConnectionEnd> end; // the call failed for the connection, which ended so
        int notSent;
        std::string said; // a line of the call's log
        int mkd; // MKD commands sent
    } cases[] = {
        { "the last file's reply given up", R"("PASV": [")" + pasv + R"("], "CWD": ["250 ok\r\n"], "MKD": ["257 made\r\n"])",
            R"(, "late": 3, "late_upload": 2)", nullptr, TvFtpConnectionEnd::ReplyGivenUp, 2, lost, 0 },
        { "a close at the first MKD", R"("PASV": [")" + pasv + R"("], "CWD": ["250 ok\r\n"], "MKD": ["CLOSE"])", "",
            nullptr, TvFtpConnectionEnd::ClosedByServer, 2, lost, 1 },
        { "a reset at a file's PASV", R"("PASV": [")" + pasv + R"(", "RESET"], "CWD": ["250 ok\r\n"])", "", nullptr,
            TvFtpConnectionEnd::ResetByServer, 3, "Failed to get response to PASV command", 0 },
        { "a file gone as its upload begins", R"("PASV": [")" + pasv + R"("], "CWD": ["250 ok\r\n"], "MKD": ["257 made\r\n"])",
            "", "b.jpg",
            std::nullopt, 3, "cannot open " + tree + "/b.jpg: No such file or directory.", 1 },
        { "a folder the server refuses",
            R"("PASV": [")" + pasv + R"("], "CWD": ["250 ok\r\n", "550 No such folder.\r\n"], "MKD": ["257 made\r\n"])", "",
            nullptr, std::nullopt, 2, "The folder /site/sub could not be entered: 550 No such folder.", 1 },
    };
    class Vanish : public TvFtpProgress {
    public:
        void BeginUploadFile(const char* path, bool*) override
        {
            if (name && std::string(path).ends_with(std::string("/") + name))
                fs::remove(folder + "/" + name);
        }
        std::string folder;
        const char* name = nullptr;
    } vanish;
    vanish.folder = tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fs::exists(tree + "/b.jpg"))
            WriteFile(tree + "/b.jpg", "b.jpg");
        ScriptedFtp& peer = ScriptedFtp::Instance();
        peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"], "PWD": ["257 \"/site\"\r\n"],
            "STOR": ["150 go\r\n"], )" + c.replies + "}" + c.rest + "}");
        TvFtp2 ftp;
        vanish.name = c.vanishing;
        ftp.SetCallback(&vanish);
        ASSERT_TRUE(ConnectToPeer(ftp, peer, false, 1000)) << ErrorText(ftp);
        EXPECT_FALSE(ftp.PutTree(tree.c_str()));
        EXPECT_EQ(ftp.FailedForTheConnection(), c.end.has_value()) << ErrorText(ftp);
        EXPECT_EQ(ftp.ConnectionEnd(), c.end.value_or(TvFtpConnectionEnd::Unknown)) << ErrorText(ftp);
        EXPECT_EQ(ftp.TreeFilesNotSent(), c.notSent) << ErrorText(ftp);
        EXPECT_NE(ErrorText(ftp).find(c.said), std::string::npos) << ErrorText(ftp);
        ftp.Disconnect();
        const std::string commands = peer.Commands();
        EXPECT_EQ(int(Occurrences(commands, "MKD ")), c.mkd) << commands;
    }
}
