/*
 * Drives an FTP client through TLS logins, uploads and listings against two kinds of server:
 * vsftpd, which writes real files that the tests read back, and a scripted peer, which gives set
 * replies and records the commands and data it receives. The vsftpd tests look at whole files and
 * at resumed TLS sessions, the scripted ones at command order and certificate checks. Both servers
 * are reached through shared instances, so a test works in a folder of its own or loads a new
 * script before it connects. Client settings go in through Engine() before Connect, and
 * TrustTestCa runs first because the certificate checks depend on it.
 */
#include "components/net/ftp/ClsFtp2.h"

#include "FtpTestSupport.h"

#include <gtest/gtest.h>


#include <vector>

using namespace ftptest;

namespace {


} // namespace

TEST(FtpTls, ExplicitAndImplicitTlsUploadsWithProtectedData)
{
    ASSERT_TRUE(TrustTestCa());
    std::string local = GetTestPki().folder + "/ftps-upload.bin";
    std::string bytes(200000, '\0');
    // The bytes run 3, 10, 17 and so on, wrapping at 256 (index 36 gives 255, index 37 gives 6).
    // As 7 is odd, the pattern repeats only after 256 bytes, so most lost or shifted blocks change
    // the content.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before PutFile opens it.
    std::ofstream(local, std::ios::binary) << bytes;
    for (auto [implicit, passive] : { std::pair { false, true }, { true, true }, { false, false }, { true, false } }) {
        Vsftpd& server = Vsftpd::Instance(implicit ? Vsftpd::ImplicitTls : Vsftpd::ExplicitTls);
        ASSERT_NE(server.Port(), 0);
        // Passive and active runs on one server get separate folders, so that the listing below
        // can expect exactly one entry.
        std::string folder = server.UploadDir() + (passive ? "/pasv" : "/port");
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0777));
        ClsFtp2 ftp;
        Ftp2& engine = ftp.Engine();
        // The server's certificate is checked against this name, so it has to be the one the
        // certificate carries.
        engine.Hostname = "localhost";
        engine.Port = server.Port();
        engine.Passive = passive;
        engine.IdleTimeoutMs = 10000;
        // Exactly one of the two is on: implicit TLS starts the handshake as soon as the
        // connection opens, explicit TLS starts in plain text and upgrades with AUTH TLS.
        engine.ImplicitSsl = implicit;
        engine.AuthTls = !implicit;
        ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
        // SecureControl tells of an upgrade by AUTH TLS, not of encryption as such: it stays false
        // on an implicit connection, which is encrypted all the same.
        EXPECT_EQ(engine.SecureControl, !implicit);
        ASSERT_TRUE(ftp.ChangeRemoteDir(folder, nullptr, false)) << LogText(ftp);
        ASSERT_TRUE(ftp.PutFile(local, "secure.bin", nullptr, false)) << (implicit ? "implicit " : "explicit ") << passive << "\n"
                                                                       << LogText(ftp);
        EXPECT_EQ(ReadFile(folder + "/secure.bin"), bytes);
        EXPECT_NE(LogText(ftp).find("Resumed the earlier TLS session."), std::string::npos) << LogText(ftp);
        // The listing's data connection resumes the session too.
        EXPECT_EQ(ftp.GetRemoteEntryCount(nullptr), 1) << LogText(ftp);
        // Has to stop the test on a mismatch, since Entry(0) below needs an entry to exist.
        ASSERT_EQ(engine.GetEntryCount(), 1);
        EXPECT_EQ(engine.Entry(0).name, "secure.bin");
        EXPECT_EQ(engine.Entry(0).size, std::int64_t(bytes.size()));
        ftp.Disconnect(nullptr);
    }
}

TEST(FtpTls, ServersThatAskForItGetProtectionBeforeEveryTransfer)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    std::string local = ProcessTempDir() + "/protected.bin";
    WriteFile(local, "protected");
    struct Case {
        const char* syst;
        const char* before; // what precedes each PASV
    } cases[] = {
        { "215 UNIX emulated by FILEZILLA\r\n", "PBSZ 0\nPROT P\n" },
        { "215 UNIX Type: L8\r\n", "" },
    };
    // The SYST reply decides whether protection is asked for again. With FILEZILLA in it, PBSZ and
    // PROT come once after AUTH and then before both PASV commands; with the other reply, only
    // after AUTH.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syst);
        auto& peer = ScriptedFtp::Instance();
        // The script is JSON in raw strings, where \r\n stays as backslash escapes for the JSON
        // reader to decode. The SYST text holds a real CR LF, which JSON strings may not contain,
        // so its last two characters become four: "215 UNIX Type: L8" plus CR LF goes from 19
        // characters to 21.
        peer.Script(std::string(R"({"tls": {"cert": ")") + pki.serverCert + R"(", "key": ")" + pki.serverKey
            + R"("}, "replies": {"AUTH": ["234 go ahead\r\n"], "USER": ["230 in\r\n"], "SYST": [")"
            + std::string(c.syst).replace(std::string(c.syst).size() - 2, 2, "\\r\\n")
            + R"("], "FEAT": ["211 none\r\n"], "PASV": ["227 ok ({pasv})\r\n"], "STOR": ["150 go\r\n"],
            "LIST": ["150 here\r\n"]}, "listing": "-rw-r--r-- 1 o g 9 Jan  5  2020 protected.bin\r\n"})");
        ClsFtp2 ftp;
        Ftp2& engine = ftp.Engine();
        Configure(engine, peer.Port());
        // Set after Configure so that this name stands, whatever Configure put there.
        engine.Hostname = "localhost";
        engine.AuthTls = true;
        engine.Passive = true;
        ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
        EXPECT_TRUE(engine.SecureControl);
        ASSERT_TRUE(ftp.PutFile(local, "protected.bin", nullptr, false)) << LogText(ftp);
        ASSERT_EQ(ftp.GetRemoteEntryCount(nullptr), 1) << LogText(ftp);
        ftp.Disconnect(nullptr);
        std::string p = c.before;
        // The whole record is compared, so an extra, missing or misplaced command fails. The DATA
        // line is the peer's note of the bytes it received, and QUIT comes from Disconnect, which
        // therefore has to run first.
        EXPECT_EQ(peer.Commands(),
            "AUTH TLS\nPBSZ 0\nPROT P\nUSER anonymous\nTYPE I\nSYST\nFEAT\n" + p
                + "PASV\nSTOR protected.bin\nDATA protected\n" + p + "PASV\nLIST\nQUIT\n");
    }
}

TEST(FtpTls, DataConnectionsCheckTheCertificateAsTheControlConnectionDoes)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    std::string local = ProcessTempDir() + "/checked.bin";
    WriteFile(local, "checked");
    auto& peer = ScriptedFtp::Instance();
    // Run before each client, so that each starts from a freshly loaded script on the shared peer.
    auto script = [&] {
        peer.Script(std::string(R"({"tls": {"cert": ")") + pki.wrongNameCert + R"(", "key": ")" + pki.wrongNameKey
            + R"("}, "replies": {"AUTH": ["234 go ahead\r\n"], "USER": ["230 in\r\n"], "PASV": ["227 ok ({pasv})\r\n"],
            "STOR": ["150 go\r\n"], "LIST": ["150 here\r\n"]}, "listing": "-rw-r--r-- 1 o g 7 Jan  5  2020 checked.bin\r\n"})");
    };
    // The certificate names another host: refused unless the caller turns the check off.
    script();
    ClsFtp2 strict;
    Configure(strict.Engine(), peer.Port());
    strict.Engine().Hostname = "localhost";
    strict.Engine().AuthTls = true;
    // Keeps SYST and FEAT out of the login, as this script sets no replies for them.
    strict.Engine().SystAfterLogin = strict.Engine().FeatAfterLogin = false;
    EXPECT_FALSE(strict.Connect(nullptr));
    EXPECT_NE(LogText(strict).find("Failed to connect to FTP server."), std::string::npos) << LogText(strict);

    // In active mode the peer opens the data connection, yet it still presents the certificate, so
    // both directions need the check.
    for (bool passive : { false, true }) {
        SCOPED_TRACE(passive ? "passive" : "active");
        script();
        ClsFtp2 ftp;
        Ftp2& engine = ftp.Engine();
        Configure(engine, peer.Port());
        engine.Hostname = "localhost";
        engine.AuthTls = true;
        engine.Passive = passive;
        engine.SystAfterLogin = engine.FeatAfterLogin = false;
        // The setting is made on the control connection alone. The transfers below succeed only if
        // data connections take it over, since they meet the same wrong-name certificate.
        engine.Control().SetRequireVerifiedServerCert(false);
        ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
        ASSERT_TRUE(ftp.PutFile(local, "checked.bin", nullptr, false)) << LogText(ftp);
        EXPECT_EQ(ftp.GetRemoteEntryCount(nullptr), 1) << LogText(ftp);
        ftp.Disconnect(nullptr);
        // Shows that the peer received the decrypted bytes, which a true result from PutFile alone
        // would not.
        EXPECT_NE(peer.Commands().find("DATA checked\n"), std::string::npos) << peer.Commands();
    }
}

TEST(FtpTls, ALoginWaitsForAuthTlsWhereFeatOffersIt)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    std::string local = ProcessTempDir() + "/offered.bin";
    WriteFile(local, "offered");
    struct Case {
        const char* name;
        std::string cert, key;
        const char* feat;
        // Where false, the login must not happen and the upload part is skipped.
        bool connects;
        const char* commands; // up to the login
    };
    // An offer counts in either form, "AUTH TLS" or "AUTH SSL;TLS", and the client answers both
    // with AUTH TLS. A feature list without it, or a refused FEAT, leads to a plain login.
    const Case cases[] = {
        { "offered", pki.serverCert, pki.serverKey, "211-Features:\r\n AUTH TLS\r\n UTF8\r\n211 End\r\n", true,
            "FEAT\nAUTH TLS\nPBSZ 0\nPROT P\nUSER anonymous\n" },
        { "offered with SSL", pki.serverCert, pki.serverKey, "211-Features:\r\n AUTH SSL;TLS\r\n211 End\r\n", true,
            "FEAT\nAUTH TLS\nPBSZ 0\nPROT P\nUSER anonymous\n" },
        { "not offered", pki.serverCert, pki.serverKey, "211-Features:\r\n MDTM\r\n211 End\r\n", true, "FEAT\nUSER anonymous\n" },
        { "FEAT unknown", pki.serverCert, pki.serverKey, "500 what?\r\n", true, "FEAT\nUSER anonymous\n" },
        // No falling back to a plain login when the certificate cannot be verified.
        { "offered, certificate of another name", pki.wrongNameCert, pki.wrongNameKey,
            "211-Features:\r\n AUTH TLS\r\n211 End\r\n", false, "FEAT\nAUTH TLS\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& peer = ScriptedFtp::Instance();
        std::string feat = c.feat;
        // FEAT replies have several lines, so every CR LF is escaped for the JSON, not just the
        // last. The loop ends because the inserted text holds no real CR LF: "500 what?" with its
        // line end grows from 11 characters to 13.
        for (std::size_t at; (at = feat.find("\r\n")) != std::string::npos;)
            feat.replace(at, 2, "\\r\\n");
        peer.Script(std::string(R"({"tls": {"cert": ")") + c.cert + R"(", "key": ")" + c.key
            + R"("}, "replies": {"AUTH": ["234 go ahead\r\n"], "USER": ["230 in\r\n"], "FEAT": [")" + feat
            + R"("], "PASV": ["227 ok ({pasv})\r\n"], "STOR": ["150 go\r\n"]}})");
        ClsFtp2 ftp;
        Ftp2& engine = ftp.Engine();
        Configure(engine, peer.Port());
        engine.Hostname = "localhost";
        engine.Passive = true;
        // With the usual FEAT after login off, the FEAT expected before USER can only come from
        // AuthTlsWhenOffered.
        engine.SystAfterLogin = engine.FeatAfterLogin = false;
        engine.AuthTlsWhenOffered = true;
        EXPECT_EQ(ftp.Connect(nullptr), c.connects) << LogText(ftp);
        // Only the opening commands are compared, as what follows the login is not at issue here.
        // A record that is too short gives a shorter substring and fails.
        EXPECT_EQ(peer.Commands().substr(0, std::string(c.commands).size()), c.commands) << peer.Commands();
        if (!c.connects) {
            // The prefix check would miss a USER sent after AUTH TLS, so the whole record is
            // searched: no user name may go out once protection has failed.
            EXPECT_EQ(peer.Commands().find("USER"), std::string::npos) << peer.Commands();
            EXPECT_NE(LogText(ftp).find("Failed to protect the connection before the login."), std::string::npos)
                << LogText(ftp);
            continue;
        }
        // The expected value is read from the case's own commands: true for the two offers, false
        // for "not offered" and "FEAT unknown", which never send AUTH.
        EXPECT_EQ(engine.SecureControl, std::string(c.commands).find("AUTH") != std::string::npos);
        ASSERT_TRUE(ftp.PutFile(local, "offered.bin", nullptr, false)) << LogText(ftp);
        EXPECT_NE(peer.Commands().find("DATA offered\n"), std::string::npos) << peer.Commands();
        ftp.Disconnect(nullptr);
    }
}

// A TLS upload stopped part way leaves the session as it was: the next upload's data connection
// still resumes it, which this server insists on. Closed in order for that, the cut file may be
// confirmed by the server; it is named as cut all the same.
TEST(FtpTls, AStoppedUploadKeepsTheSessionForTheNext)
{
    ASSERT_TRUE(TrustTestCa());
    auto& server = Vsftpd::Instance(Vsftpd::ExplicitTls);
    ASSERT_GT(server.Port(), 0);
    ClsFtp2 ftp;
    Ftp2& engine = ftp.Engine();
    Configure(engine, server.Port());
    engine.Hostname = "localhost";
    engine.AuthTls = true;
    engine.Passive = true;
    ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
    const std::string folder = server.UploadDir() + "/stopped";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0777));
    ASSERT_TRUE(ftp.ChangeRemoteDir(folder, nullptr, false)) << LogText(ftp);
    // Asks for a stop at every report from 10 percent on; a report of 9 writes false and lets the
    // upload run.
    struct StopAtTenPercent : public ProgressEvent {
        void OnPercentDone(int percent, bool* abort) override { *abort = percent >= 10; }
    } stop;
    const std::string big = ProcessTempDir() + "/stopped-tls.bin";
    // 20 << 20 is 20,971,520 bytes, so about 18.9 million are still to go when the stop is asked
    // for at ten percent.
    WriteFile(big, Pattern(20 << 20, 9));
    EXPECT_FALSE(ftp.PutFile(big, "big.bin", &stop, false));
    ASSERT_TRUE(ftp.LastIncompleteUpload().has_value());
    EXPECT_EQ(ftp.LastIncompleteUpload()->remoteName, "big.bin");
    EXPECT_EQ(ftp.LastIncompleteUpload()->totalBytes, 20 << 20);
    EXPECT_LT(ftp.LastIncompleteUpload()->bytesSent, 20 << 20);
    // Copied now because a later upload that succeeds clears the record of the incomplete one.
    const long long named = ftp.LastIncompleteUpload()->bytesSent;
    const std::string small = ProcessTempDir() + "/after-tls.bin";
    WriteFile(small, "after");
    ASSERT_TRUE(ftp.PutFile(small, "small.bin", nullptr, false)) << LogText(ftp);
    EXPECT_EQ(ReadFile(folder + "/small.bin"), "after");
    ftp.Disconnect(nullptr);
    // The bytes named are never below what the server holds (D560).
    const long long held = SettledSize(folder + "/big.bin");
    // Shows that the stop came after data had reached the server, not before the transfer began.
    EXPECT_GT(held, 0);
    EXPECT_GE(named, held);
}

// A file vsftpd cannot write past 64 KB (a quota) breaks its data connection part way: it is not
// uploaded, in the server's words, and costs only itself. The files after it arrive whole over TLS too,
// where this server insists that every data connection resumes the control connection's session,
// as over a plain connection.
TEST(FtpTls, AFileBrokenPartWayCostsOnlyItself)
{
    ASSERT_TRUE(TrustTestCa());
    // The plain run sets the behaviour that the TLS run has to match.
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        Vsftpd& server = Vsftpd::Instance(tls ? Vsftpd::SmallFilesTls : Vsftpd::SmallFiles);
        ASSERT_GT(server.Port(), 0);
        const std::string folder = server.UploadDir() + "/broken";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0777));
        ClsFtp2 ftp;
        Ftp2& engine = ftp.Engine();
        Configure(engine, server.Port());
        engine.IdleTimeoutMs = 10000;
        engine.Passive = true;
        if (tls) {
            engine.Hostname = "localhost";
            engine.AuthTls = true;
        }
        ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
        ASSERT_TRUE(ftp.ChangeRemoteDir(folder, nullptr, false)) << LogText(ftp);
        // Only p2.bin is above the 65,536 byte limit. One file before it shows the connection
        // works, and two after it show that it still does.
        const std::vector<std::pair<std::string, std::size_t>> files
            = { { "p1.bin", 10000 }, { "p2.bin", 300000 }, { "p3.bin", 10000 }, { "p4.bin", 12000 } };
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto& [name, size] = files[i];
            SCOPED_TRACE(name);
            // The seed runs from 70 to 73, so p1.bin and p3.bin differ in content though both are
            // 10,000 bytes, and a mix-up between them would show.
            const std::string bytes = Pattern(size, unsigned(70 + i));
            const std::string local = ProcessTempDir() + "/" + (tls ? "tls-" : "plain-") + name;
            WriteFile(local, bytes);
            const bool done = ftp.PutFile(local, name, nullptr, false);
            if (size > 65536) {
                EXPECT_FALSE(done);
                const auto incomplete = ftp.LastIncompleteUpload();
                ASSERT_TRUE(incomplete.has_value()) << LogText(ftp);
                // Cut where fewer bytes left than the file's; else refused after its data where every
                // byte was known to have left before the reset, or not confirmed, the reset named (a
                // busy machine may count the last bytes as gone when the reset fails the send).
                if (incomplete->bytesSent < std::int64_t(size)) {
                    EXPECT_EQ(incomplete->fate, Ftp2::UploadFate::kCut) << LogText(ftp);
                } else if (incomplete->fate != Ftp2::UploadFate::kRefused) {
                    EXPECT_EQ(incomplete->fate, Ftp2::UploadFate::kUnconfirmed) << LogText(ftp);
                    EXPECT_TRUE(incomplete->dataReset) << LogText(ftp);
                }
                EXPECT_GE(incomplete->bytesSent, SettledSize(folder + "/" + name));
                // The server's closing reply has to be read even though the data connection broke;
                // left unread, it would be taken as the answer to the next file's first command.
                EXPECT_NE(LogText(ftp).find("FtpResponse25: 451 Failure writing to local file."), std::string::npos)
                    << LogText(ftp);
                // The next file goes over the same client and login, with no reconnect.
                continue;
            }
            EXPECT_TRUE(done) << LogText(ftp);
            // For p3.bin this also shows that a finished upload clears the record p2.bin left
            // behind.
            EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
            // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of binary bytes.
            EXPECT_TRUE(ReadFile(folder + "/" + name) == bytes);
        }
        ftp.Disconnect(nullptr);
    }
}
