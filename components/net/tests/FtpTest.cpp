/*
 * Drives an FTP client at three levels, the Ftp2 engine, ClsFtp2 around it and the TvFtp2 wrapper,
 * and checks the outcome from the other side of the connection. The earlier tests give a scripted
 * peer its replies as JSON, run a session and compare the commands the peer received; later ones
 * run real servers and compare the files that land on disk. The peer and the servers are
 * singletons shared between tests, so a script has to be set before the client connects, and
 * setting one starts the peer's record of commands and sessions afresh. Logging in comes before a
 * transfer, and the session is closed before an exact command list is compared, since the QUIT
 * belongs to it.
 */
#include "components/net/ftp/ClsFtp2.h"
#include "components/net/ftp/Ftp2.h"
#include "components/net/ftp/FtpCallback.h"
#include "components/net/ftp/TvFtp2.h"

#include "FtpTestSupport.h"
#include "components/foundation/TvString.h"
#include "components/foundation/DataSource.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <map>
#include <sys/stat.h>

using namespace ftptest;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- reply reader and login

TEST(FtpReplies, MultiLineAndCodeLessRepliesAreReadWhole)
{
    // In the first greeting "230-" opens a multi-line reply that only "230" plus a blank at the
    // start of a line ends, so the indented line is text. In the second, lines without a code are
    // passed over until the 220. In the third, a complete 250 is not accepted as the greeting and
    // the reader goes on to the 220 behind it.
    struct Case {
        const char* greeting;
        int code;
        const char* last;
    } cases[] = {
        { "230-Welcome\r\n230-more\r\n 230 indented does not end it\r\n230 Done\r\n", 230, "230 Done" },
        { "xyz-no code\r\nsome text\r\n220 ready now\r\n", 220, "220 ready now" },
        { "250 hello\r\n220 second greeting\r\n", 220, "220 second greeting" },
    };
    for (const auto& c : cases) {
        // The script is JSON, where a raw CR or LF may not stand inside a string, so the two are
        // written as escapes. The greetings hold no quote or backslash, which would need the same
        // treatment if a new case brought one in.
        ScriptedFtp::Instance().Script(std::string("{\"greeting\": ") + "\"" + [&] {
            std::string s;
            for (const char* p = c.greeting; *p; ++p)
                s += *p == '\r' ? std::string("\\r") : *p == '\n' ? std::string("\\n") : std::string(1, *p);
            return s;
        }() + "\"}");
        Ftp2 engine;
        Configure(engine, ScriptedFtp::Instance().Port());
        CapturingLog log;
        ASSERT_TRUE(engine.ConnectDirect(log, nullptr)) << c.greeting << log.Text();
        EXPECT_TRUE(log.Has("initialStatus", std::to_string(c.code))) << log.Text();
        // Only the closing line is looked for, which leaves open how the earlier lines of a
        // multi-line reply are kept.
        EXPECT_NE(engine.LastReply().find(c.last), std::string::npos);
        engine.Quit(log, nullptr);
    }
}

// The list under "greetings" is used up one entry per session: the first connection gets the 221,
// and ConnectDirect connects again by itself and gets the 220. The retry shows in the session
// count of two, while the caller sees a single successful call.
TEST(FtpReplies, ClosingGreetingIsRetriedOnceAndFailsTheSecondTime)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"greetings": ["221 busy, closing\r\n", "220 ready now\r\n"]})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr)) << log.Text();
    EXPECT_TRUE(log.Has("initialStatus", "220"));
    engine.Quit(log, nullptr);
    EXPECT_EQ(peer.Sessions(), 2u);

    // A server that closes again is not talking to us.
    peer.Script(R"({"greeting": "221 go away\r\n"})");
    // A log of its own keeps the first attempt's text out of the search for this error.
    CapturingLog second;
    EXPECT_FALSE(engine.ConnectDirect(second, nullptr));
    EXPECT_TRUE(second.HasError("Server closed the connection in its greeting (221).")) << second.Text();
    // The count began again with the new script, so two means one attempt and one retry for this
    // call. A client that kept retrying a 221 would show more.
    EXPECT_EQ(peer.Sessions(), 2u);
    EXPECT_FALSE(engine.IsConnected(nullptr));
}

// A 221 is the server closing the connection: to a command other than QUIT it answers nothing,
// and the session ends as at the server's close, whatever the command. The next command finds no
// connection and sends nothing. After an upload's data it confirms nothing; a QUIT's own 221 is
// its answer. Before, it was a yes: a CWD entered, a file confirmed as uploaded.
TEST(FtpReplies, A221ToACommandIsTheServersClose)
{
    // The verb serves twice: as the key under which the script answers 221, and as the place in
    // the peer's record after which nothing further may appear. The call is what makes the engine
    // send that verb, directly or, for PASV, as the first step of an upload.
    struct Case {
        const char* verb;
        std::function<bool(Ftp2&, CapturingLog&)> call;
    } cases[] = {
        { "CWD", [](Ftp2& engine, CapturingLog& log) { return engine.ChangeDirectory("/up", log, nullptr); } },
        { "MKD", [](Ftp2& engine, CapturingLog& log) { return engine.MakeDirectory("/up/new", log, nullptr); } },
        { "NOOP", [](Ftp2& engine, CapturingLog&) { return engine.IsConnected(nullptr); } },
        { "PASV",
            [](Ftp2& engine, CapturingLog& log) {
                // The local file has to exist, or the upload would fail on it before PASV is sent
                // and the case would prove nothing about the 221.
                const std::string local = ProcessTempDir() + "/closed.bin";
                WriteFile(local, "bytes");
                return engine.UploadFile("closed.bin", local, nullptr, log);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        auto& peer = ScriptedFtp::Instance();
        peer.Script(std::string(R"({"replies": {"USER": ["230 in\r\n"], ")") + c.verb
            + R"(": ["221 Goodbye.\r\n{close}"]}})");
        Ftp2 engine;
        CapturingLog log;
        LogIn(engine, log);
        EXPECT_FALSE(c.call(engine, log)) << log.Text();
        // A false result alone could also come from a refusal that leaves the session open. The
        // recorded end and the state of the control connection tell the two apart.
        EXPECT_EQ(engine.LastConnectionEnd(), Ftp2::ConnectionEnd::kClosedByServer) << log.Text();
        EXPECT_FALSE(engine.Control().IsConnected());
        CapturingLog next;
        // The engine has to notice by its own state that the session is over. Had it written to
        // the dead socket, the error would be a different one.
        EXPECT_FALSE(engine.Noop(next, nullptr));
        EXPECT_TRUE(next.HasError("Not connected to the FTP server.")) << next.Text();
        engine.Quit(log, nullptr);
        // The search starts one character past the verb so that the NOOP case does not find its
        // own command. There the record is "USER anonymous\nTYPE I\nNOOP\n", the verb is found at
        // 22 and the search runs from 23, where only a second NOOP could match.
        EXPECT_EQ(peer.Commands().find("NOOP", peer.Commands().find(c.verb) + 1), std::string::npos) << peer.Commands();
    }
    // Said after an upload's data, it confirms nothing: the file may be whole or not.
    {
        auto& peer = ScriptedFtp::Instance();
        // Here the 221 takes the place of the 226 that would confirm the file. The data has gone
        // by then, so the result is split: UploadFile says true, LastUploadFate says kUnconfirmed,
        // and a caller has to ask for the second to learn the difference.
        peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
            "STOR": ["150 go\r\n"]}, "final": "221 Goodbye.\r\n{close}"})");
        Ftp2 engine;
        CapturingLog log;
        LogIn(engine, log);
        const std::string local = ProcessTempDir() + "/closing.bin";
        WriteFile(local, "bytes");
        EXPECT_TRUE(engine.UploadFile("closing.bin", local, nullptr, log)) << log.Text();
        EXPECT_EQ(engine.LastUploadFate(), Ftp2::UploadFate::kUnconfirmed) << log.Text();
        EXPECT_EQ(engine.LastConnectionEnd(), Ftp2::ConnectionEnd::kClosedByServer) << log.Text();
        engine.Quit(log, nullptr);
    }
    // QUIT's 221 is its answer.
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"]}})");
    Ftp2 engine;
    CapturingLog log;
    LogIn(engine, log);
    std::string reply;
    // After a QUIT the 221 is the expected answer, so the command succeeds and the end is not put
    // down to the server: LastConnectionEnd stays at kUnknown.
    EXPECT_TRUE(engine.SendRawCommand("QUIT", reply, log, nullptr)) << log.Text();
    EXPECT_EQ(engine.LastConnectionEnd(), Ftp2::ConnectionEnd::kUnknown);
}

TEST(FtpLogin, UserAnsweredWith230SkipsPassAndAcctFollows332)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in already\r\n"]}})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    ASSERT_TRUE(engine.Login(log, nullptr)) << log.Text();
    engine.Quit(log, nullptr);
    EXPECT_EQ(peer.Commands(), "USER anonymous\nTYPE I\nQUIT\n");

    // The same engine connects a second time after Quit, now with a password and an account, so
    // nothing left from the first session may shorten this login.
    peer.Script(R"({"replies": {"USER": ["331 pass\r\n"], "PASS": ["332 account\r\n"], "ACCT": ["230 ok\r\n"]}})");
    engine.Password = "s3cret";
    engine.Account = "acc";
    engine.SessionLogEnabled = true;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    ASSERT_TRUE(engine.Login(log, nullptr)) << log.Text();
    engine.Quit(log, nullptr);
    EXPECT_EQ(peer.Commands(), "USER anonymous\nPASS s3cret\nACCT acc\nTYPE I\nQUIT\n");
    // The password is never written to the transcript or the log.
    EXPECT_EQ(engine.SessionLog.find("s3cret"), std::string::npos);
    // Finding the masked line shows that the transcript was really recorded. Without it, the
    // search for the password above would also pass on an empty transcript.
    EXPECT_NE(engine.SessionLog.find("PASS ****"), std::string::npos);
    EXPECT_EQ(log.Text().find("s3cret"), std::string::npos);
}

// An empty password still produces the command, "PASS" followed by its blank, once the server has
// asked with 331. This differs from the login at a proxy, where a blank proxy password stops the
// login before PASS.
TEST(FtpLogin, EmptyPasswordIsSentAsItIs)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["331 pass\r\n"], "PASS": ["230 ok\r\n"]}})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    engine.Password = "";
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    ASSERT_TRUE(engine.Login(log, nullptr)) << log.Text();
    engine.Quit(log, nullptr);
    EXPECT_EQ(peer.Commands(), "USER anonymous\nPASS \nTYPE I\nQUIT\n");
}

TEST(FtpLogin, RefusedTypeIIsAskedForAgain)
{
    auto& peer = ScriptedFtp::Instance();
    // The two TYPE replies are given out in order, 500 to the one sent by Login and 200 to the one
    // sent by SetTransferType.
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "TYPE": ["500 no\r\n", "200 ok\r\n"]}})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    EXPECT_FALSE(engine.Login(log, nullptr));
    EXPECT_FALSE(engine.TypeImageInForce);
    // The refusal is named with the server's reply, as a refused MKD or CWD is.
    EXPECT_TRUE(log.HasError("TYPE I failed")) << log.Text();
    EXPECT_NE(log.Text().find(": 500 no\n"), std::string::npos) << log.Text();
    EXPECT_TRUE(engine.SetTransferType(log, nullptr));
    EXPECT_TRUE(engine.TypeImageInForce);
    engine.Quit(log, nullptr);
    EXPECT_EQ(peer.Commands(), "USER anonymous\nTYPE I\nTYPE I\nQUIT\n");
}

// The feature names are matched whatever their case, as the lower-case "utf8" shows, and MLST is
// recognised with its list of facts behind it. FEAT is sent here without a login, since the peer
// does not insist on one.
TEST(FtpLogin, FeatTogglesUtf8AndMlst)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"FEAT": ["211-Features:\r\n utf8\r\n MLST type*;size*;\r\n211 End\r\n", "211 nothing\r\n"]}})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    std::string text;
    ASSERT_TRUE(engine.Feat(text, log, nullptr));
    EXPECT_EQ(engine.CommandCharset, "utf-8");
    EXPECT_TRUE(engine.HasMlst);
    // A second FEAT that lists nothing takes both settings back. They describe the latest answer,
    // so a reconnect to a server with fewer features does not keep UTF-8 names or MLSD from the
    // one before.
    ASSERT_TRUE(engine.Feat(text, log, nullptr));
    EXPECT_EQ(engine.CommandCharset, "ansi");
    EXPECT_FALSE(engine.HasMlst);
}

// ---------------------------------------------------------------- logins through an FTP proxy

TEST(FtpProxy, EachMethodSendsItsOwnSequence)
{
    // One reply per verb is enough even where a sequence logs in twice, at the proxy and then at
    // the server: the single 331 and 230 serve both rounds.
    const char* login = R"("USER": ["331 pass\r\n"], "PASS": ["230 ok\r\n"])";
    struct Case {
        int method;
        int port;
        std::string replies;
        const char* commands;
    } cases[] = {
        { 1, 2121, std::string(login) + R"(, "SITE": ["200 ok\r\n"])",
            "USER puser\nPASS ppass\nSITE ftp.example.test\nUSER bob\nPASS bobpw\nTYPE I\nQUIT\n" },
        { 2, 2121, login, "USER bob@ftp.example.test:2121\nPASS bobpw\nTYPE I\nQUIT\n" },
        { 2, 21, login, "USER bob@ftp.example.test\nPASS bobpw\nTYPE I\nQUIT\n" },
        // A 230 to USER does not skip PASS on this road.
        { 2, 21, R"("USER": ["230 ok\r\n"], "PASS": ["230 ok\r\n"])",
            "USER bob@ftp.example.test\nPASS bobpw\nTYPE I\nQUIT\n" },
        { 3, 2121, login, "USER puser\nPASS ppass\nUSER bob@ftp.example.test\nPASS bobpw\nTYPE I\nQUIT\n" },
        { 4, 2121, R"("USER": ["331 pass\r\n"], "PASS": ["332 account\r\n"], "ACCT": ["230 ok\r\n"])",
            "USER bob@ftp.example.test:2121 puser\nPASS bobpw\nACCT ppass\nTYPE I\nQUIT\n" },
        { 5, 21, std::string(login) + R"(, "OPEN": ["220 ok\r\n"])",
            "USER puser\nPASS ppass\nOPEN ftp.example.test\nUSER bob\nPASS bobpw\nTYPE I\nQUIT\n" },
    };
    auto& peer = ScriptedFtp::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " port " + std::to_string(c.port));
        peer.Script("{\"replies\": {" + c.replies + "}}");
        ClsFtp2 ftp;
        Ftp2& engine = ftp.Engine();
        // Configure comes first because it points the engine at a host of its own; the hostname
        // and the login set below have to replace its values.
        Configure(engine, c.port);
        ftp.SetHostname("ftp.example.test");
        ftp.SetUsername("bob");
        ftp.SetPassword("bobpw");
        // SYST and FEAT after the login are turned off so that the recorded commands are the login
        // sequence and nothing else.
        engine.SystAfterLogin = engine.FeatAfterLogin = false;
        engine.SessionLogEnabled = true;
        ftp.SetProxyMethod(c.method);
        // The scripted peer plays the proxy. The server's name is only ever text inside a command
        // here, so it need not resolve.
        ftp.SetProxyHostname("127.0.0.1");
        ftp.SetProxyPort(peer.Port());
        ftp.SetProxyUsername("puser");
        ftp.SetProxyPassword("ppass");
        ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
        EXPECT_TRUE(engine.TypeImageInForce);
        // Both texts are taken before Disconnect, so what is searched for the passwords is what
        // the login itself wrote.
        std::string transcript = engine.SessionLog;
        std::string log = LogText(ftp);
        ftp.Disconnect(nullptr);
        EXPECT_EQ(peer.Commands(), c.commands);
        // Neither password reaches the log or the transcript, not even as an account.
        for (const char* secret : { "bobpw", "ppass" }) {
            EXPECT_EQ(transcript.find(secret), std::string::npos) << transcript;
            EXPECT_EQ(log.find(secret), std::string::npos) << log;
        }
        EXPECT_NE(transcript.find("PASS ****"), std::string::npos);
    }
}

// Each case stops at a different step, and its command list ends with the step that failed: no
// later command may go out after a refusal. A password of two blanks counts as empty, and an
// unknown method fails before a single login command is sent.
TEST(FtpProxy, FailuresStopTheLogin)
{
    struct Case {
        int method;
        const char* proxyPassword;
        const char* replies;
        const char* error;
        const char* commands;
    } cases[] = {
        // An empty password is refused before it is sent.
        { 1, "  ", R"("USER": ["331 pass\r\n"])", "Password is empty or NULL", "USER puser\nQUIT\n" },
        { 1, "ppass", R"("USER": ["331 pass\r\n"], "PASS": ["230 ok\r\n"], "SITE": ["500 no\r\n"])",
            "SITE command failed", "USER puser\nPASS ppass\nSITE ftp.example.test\nQUIT\n" },
        { 3, "ppass", R"("USER": ["530 no\r\n"])", "USER command failed", "USER puser\nQUIT\n" },
        { 2, "ppass", R"("USER": ["331 pass\r\n"], "PASS": ["530 wrong\r\n"])", "Password failed",
            "USER bob@ftp.example.test\nPASS bobpw\nQUIT\n" },
        { 4, "ppass", R"("USER": ["331 pass\r\n"], "PASS": ["332 acct\r\n"], "ACCT": ["530 no\r\n"])",
            "ACCT failed", "USER bob@ftp.example.test puser\nPASS bobpw\nACCT ppass\nQUIT\n" },
        { 6, "ppass", "", "Unknown proxy method", "QUIT\n" },
    };
    auto& peer = ScriptedFtp::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        peer.Script(std::string("{\"replies\": {") + c.replies + "}}");
        ClsFtp2 ftp;
        // With port 21 the USER text carries no port, which keeps the expected commands for
        // methods 2 and 4 short.
        Configure(ftp.Engine(), 21);
        ftp.SetHostname("ftp.example.test");
        ftp.SetUsername("bob");
        ftp.SetPassword("bobpw");
        ftp.SetProxyMethod(c.method);
        ftp.SetProxyHostname("127.0.0.1");
        ftp.SetProxyPort(peer.Port());
        ftp.SetProxyUsername("puser");
        ftp.SetProxyPassword(c.proxyPassword);
        EXPECT_FALSE(ftp.Connect(nullptr));
        std::string log = LogText(ftp);
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        // A failed login leaves the control connection open.
        EXPECT_TRUE(ftp.IsConnected(nullptr));
        ftp.Disconnect(nullptr);
        // The table leaves out the NOOP that IsConnected sends above, and it is put in here before
        // the closing "QUIT\n", which is 5 characters long. "USER puser\nQUIT\n" has 16
        // characters, so the insertion at 11 gives "USER puser\nNOOP\nQUIT\n".
        EXPECT_EQ(peer.Commands(), std::string(c.commands).insert(std::string(c.commands).size() - 5, "NOOP\n"));
    }
}

TEST(FtpProxy, UnreachableProxyFailsTheConnect)
{
    ClsFtp2 ftp;
    Configure(ftp.Engine(), 21);
    ftp.SetHostname("ftp.example.test");
    ftp.SetProxyMethod(2);
    ftp.SetProxyHostname("127.0.0.1");
    // Nothing listens on this port, so the connect fails at once. The error has to name the proxy,
    // as a plain connection that fails says "FTP server" instead and would send the user looking
    // at the wrong host.
    ftp.SetProxyPort(RefusedLoopbackPort());
    EXPECT_FALSE(ftp.Connect(nullptr));
    EXPECT_NE(LogText(ftp).find("Failed to connect to FTP proxy."), std::string::npos);
    EXPECT_FALSE(ftp.IsConnected(nullptr));
}

TEST(FtpCommands, LineBreaksInPathsAreRefusedBeforeSending)
{
    auto& peer = ScriptedFtp::Instance();
    // DELE is given a success reply on purpose: if a line break slipped through, the second
    // command would be carried out and show up in the peer's record.
    peer.Script(R"({"replies": {"CWD": ["250 ok\r\n"], "DELE": ["250 deleted\r\n"]}})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    EXPECT_FALSE(engine.ChangeDirectory("a\r\nDELE x", log, nullptr));
    // The length is passed because a string built from the literal alone would end at the NUL and
    // become the harmless name "a".
    EXPECT_FALSE(engine.MakeDirectory(std::string("a\0b", 3), log, nullptr));
    std::string reply;
    EXPECT_FALSE(engine.SendRawCommand("NOOP\nDELE x", reply, log, nullptr));
    // Login texts are sent as stored, but never with a line break in them.
    engine.Username = "bob\r\nDELE x";
    EXPECT_FALSE(engine.Login(log, nullptr));
    EXPECT_TRUE(log.HasError("Command contains a line break or NUL; not sent.")) << log.Text();
    // The refusals happen before anything is written, so the session is still in step and the next
    // command gets its own reply. The login was turned away the same way, which is why no USER is
    // in the record below.
    EXPECT_TRUE(engine.ChangeDirectory("fine", log, nullptr));
    engine.Quit(log, nullptr);
    EXPECT_EQ(peer.Commands(), "CWD fine\nQUIT\n");
}

// The last two numbers are the high and low byte of the port: 19 * 256 + 137 = 5001, and 4 * 256 +
// 0 = 1024. The parentheses may be absent, but there must be six numbers and each must fit a byte,
// so 999 spoils the reply.
TEST(FtpData, PasvReplyParsing)
{
    struct Case {
        const char* reply;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        { "227 Entering Passive Mode (192,168,1,2,19,137)", true, "192.168.1.2", 5001 },
        { "227 passive mode 10,0,0,1,4,0", true, "10.0.0.1", 1024 },
        { "227 nothing here", false, "", 0 },
        { "227 (1,2,3)", false, "", 0 },
        { "227 (1,2,3,4,999,1)", false, "", 0 },
    };
    for (const auto& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(Ftp2::ParsePasvReply(c.reply, host, port), c.ok) << c.reply;
        // Host and port are compared on success only; after a refused reply their content is not
        // promised.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    // Extended passive replies carry the port alone, between delimiters the server chooses.
    const struct {
        const char* reply;
        int port;
    } extended[] = {
        { "229 Entering Extended Passive Mode (|||6446|)", 6446 },
        { "229 ok (!!!65535!)", 65535 },
        { "229 (|||0|)", 0 },
        { "229 (|||70000|)", 0 },
        { "229 (||1|6446|)", 0 },
        { "229 (|||6446", 0 },
        { "229 no port", 0 },
    };
    for (const auto& c : extended) {
        int port = 0;
        EXPECT_EQ(Ftp2::ParseEpsvReply(c.reply, port), c.port != 0) << c.reply;
        // Unlike the PASV check, this one also covers refusals: the caller's port must still be 0
        // after them.
        EXPECT_EQ(port, c.port) << c.reply;
    }
}

// Every byte went out, but the server dropped the connection instead of confirming the file: the
// upload counts as done, and the file is named as not confirmed.
TEST(FtpData, UploadWhoseFinalReplyCannotBeReadCountsAsDone)
{
    auto& peer = ScriptedFtp::Instance();
    // Every byte goes out, then the server drops the connection instead of confirming the file.
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
        "STOR": ["150 go\r\n"]}, "final": "CLOSE"})");
    Ftp2 engine;
    CapturingLog log;
    LogIn(engine, log);
    // Should the lost connection go unnoticed, this limits the wait for the final reply to two
    // seconds.
    engine.IdleTimeoutMs = 2000;
    std::string local = ProcessTempDir() + "/lost.bin";
    WriteFile(local, "data");
    EXPECT_TRUE(engine.UploadFile("lost.bin", local, nullptr, log));
    EXPECT_TRUE(log.HasError("Failed to read 2nd STOR reply")) << log.Text();
    EXPECT_EQ(engine.LastUploadFate(), Ftp2::UploadFate::kUnconfirmed);
    // The peer records the file's bytes as a DATA line, so this shows that the content had arrived
    // before the connection was dropped.
    EXPECT_NE(peer.Commands().find("STOR lost.bin\nDATA data\n"), std::string::npos) << peer.Commands();
}

// What an upload the server did not confirm may have left there is named: refused after its
// data, or not confirmed at all (which still counts as done), with the bytes that left. A STOR
// refused by its first reply, and a name refused before anything was sent, leave none; a name
// the server would read as another one is refused with its reason, and no command names it.
TEST(FtpData, AnUploadThatMayHaveLeftACutFileNamesIt)
{
    // A FEAT answer that announces UTF8. Only the case that adds it gets a server that takes names
    // in UTF-8.
    const std::string features = R"("FEAT": ["211-Features:\r\n UTF8\r\n211 End\r\n"])";
    // An error text usually means that PutFile fails; "done" marks the case where the error is
    // logged and the call still succeeds. "cut" says whether a file must be named afterwards, and
    // "fate" counts only then. One name is written as two literals because \xb3 followed by "d"
    // would be read as one longer hex escape; its first letter has no place in ISO 8859-1.
    struct Case {
        const char* what;
        std::string replies;
        const char* final;
        const char* charset; // set after the login, "" to keep what FEAT made of it
        const char* name;
        bool cut;
        const char* error;
        const char* commands; // after the login
        TvFtpFate fate = TvFtpFate::Cut;
        bool done = false; // PutFile's result where the error is not empty
    } cases[] = {
        { "confirmed", "", "226 done", "", "photo.jpg", false, "", "PASV\nSTOR photo.jpg\nDATA bytes\n" },
        { "refused before data", R"(, "STOR": ["553 Could not create file.\r\n"])", "226 done", "", "photo.jpg",
            false, "553 Could not create file.", "PASV\nSTOR photo.jpg\n" },
        { "refused after data", "", "451 Failure writing to local file.", "", "photo.jpg", true,
            "451 Failure writing to local file.", "PASV\nSTOR photo.jpg\nDATA bytes\n", TvFtpFate::Refused },
        { "no final reply", "", "CLOSE", "", "photo.jpg", true, "Failed to read 2nd STOR reply",
            "PASV\nSTOR photo.jpg\nDATA bytes\n", TvFtpFate::Unconfirmed, true },
        { "not UTF-8", ", " + features, "226 done", "", "caf\xe9.jpg", false,
            "The name is not UTF-8, and the server takes names in UTF-8 only.", "" },
        { "no byte for it", "", "226 done", "iso-8859-1", "\xc5\x82\xc3\xb3" "d\xc5\xba.jpg", false,
            "The name has a character the server's character set cannot hold.", "" },
        // The peer logs the byte it read (0xE9) as the Latin-1 letter it is, in UTF-8.
        { "a byte for each", "", "226 done", "iso-8859-1", "caf\xc3\xa9.jpg", false, "",
            "PASV\nSTOR caf\xc3\xa9.jpg\nDATA bytes\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& peer = ScriptedFtp::Instance();
        // A case that brings its own STOR reply puts a second STOR key after the default one, and
        // relies on the peer using the later. CLOSE is passed without a line end because it is an
        // instruction to the peer and not a reply line.
        peer.Script(std::string(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
            "STOR": ["150 go\r\n"])") + c.replies + R"(}, "final": )" + Json(std::string(c.final) + (std::string(c.final) == "CLOSE" ? "" : "\r\n")) + "}");
        TvFtp2 ftp;
        Ftp2& engine = ftp.Impl().Engine();
        Configure(engine, peer.Port());
        engine.IdleTimeoutMs = 2000;
        ftp.SetPassive(true);
        // FEAT stays on, unlike in most scripted tests, because the login's FEAT decides the
        // character set that names are sent in.
        engine.SystAfterLogin = false;
        ASSERT_TRUE(ftp.Connect()) << LogText(ftp.Impl());
        // This has to follow Connect, as the FEAT during the login would overwrite a character set
        // given earlier.
        if (*c.charset)
            engine.CommandCharset = c.charset;
        const std::string local = ProcessTempDir() + "/cut-photo.jpg";
        WriteFile(local, "bytes");
        // True is expected when no error text is given, or when the case says the upload counts as
        // done despite one.
        EXPECT_EQ(ftp.PutFile(local.c_str(), c.name), !*c.error || c.done) << LogText(ftp.Impl());
        const std::string log = LogText(ftp.Impl());
        // For the cases without an error the text searched for is empty, which is found in any
        // log, so the line checks nothing there.
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        const auto cut = ftp.LastIncompleteUpload();
        // Asserted and not just expected, because the fields below are read through the optional.
        ASSERT_EQ(cut.has_value(), c.cut);
        if (c.cut) {
            EXPECT_EQ(cut->remoteName, c.name);
            // "bytes" is 5 bytes long and all of them left before the final reply was due, so sent
            // and total agree.
            EXPECT_EQ(cut->bytesSent, 5);
            EXPECT_EQ(cut->totalBytes, 5);
            EXPECT_EQ(cut->fate, c.fate);
        }
        ftp.Disconnect();
        const std::string commands = peer.Commands();
        const std::string login = "USER anonymous\nTYPE I\nFEAT\n";
        // The prefix is asserted because cutting it off a shorter record would throw in the next
        // line. After a CLOSE there is no connection to send a QUIT on, so that case expects none.
        ASSERT_EQ(commands.rfind(login, 0), 0u) << commands;
        EXPECT_EQ(commands.substr(login.size()), std::string(c.commands) + (std::string(c.final) == "CLOSE" ? "" : "QUIT\n"));
    }
}

// ALLO, the restart and the append each apply to one upload. The four uploads run in one session,
// so a setting that survived its use would show as an extra ALLO, SIZE or REST in a later part of
// the recorded commands.
TEST(FtpData, OneShotAllocateAndRestartAndAppend)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
        "STOR": ["150 go\r\n"], "APPE": ["150 go\r\n"], "ALLO": ["200 ok\r\n"], "SIZE": ["213 4\r\n"],
        "REST": ["350 restarting\r\n"]}})");
    Ftp2 engine;
    CapturingLog log;
    LogIn(engine, log);
    std::string local = ProcessTempDir() + "/digits.bin";
    WriteFile(local, "0123456789");

    // A size other than zero sends ALLO ahead of PASV and is set back to 0 by the upload that used
    // it.
    engine.AllocateSize = 1000;
    ASSERT_TRUE(engine.UploadFile("a.bin", local, nullptr, log)) << log.Text();
    EXPECT_EQ(engine.AllocateSize, 0u);
    // The log shows the last bytes as hex pairs: "0" is 30 and "9" is 39, so the ten digits give
    // the twenty characters here.
    EXPECT_TRUE(log.Has("lastBytesSent", "30313233343536373839"));
    // Resumes after the four bytes the server reports.
    engine.RestartNextUpload = true;
    // The engine asks for SIZE, is told 4, sends REST 4 and skips as many bytes of the local file,
    // so "0123456789" goes out as "456789".
    ASSERT_TRUE(engine.UploadFile("b.bin", local, nullptr, log)) << log.Text();
    EXPECT_FALSE(engine.RestartNextUpload);
    MemoryDataSource tail("tail", 4);
    // The first argument chooses APPE in place of STOR. The source is a block of memory, so no
    // local file is involved.
    ASSERT_TRUE(engine.UploadFromSource(true, "c.bin", tail, nullptr, log)) << log.Text();
    // The one-shot settings are spent: a plain STOR follows.
    ASSERT_TRUE(engine.UploadFile("d.bin", local, nullptr, log)) << log.Text();
    engine.Quit(log, nullptr);
    EXPECT_EQ(peer.Commands(),
        "USER anonymous\nTYPE I\n"
        "ALLO 1000\nPASV\nSTOR a.bin\nDATA 0123456789\n"
        "PASV\nSIZE b.bin\nREST 4\nSTOR b.bin\nDATA 456789\n"
        "PASV\nAPPE c.bin\nDATA tail\n"
        "PASV\nSTOR d.bin\nDATA 0123456789\n"
        "QUIT\n");
}

TEST(FtpReplies, EchoedTransferCommandsAreDiscarded)
{
    auto& peer = ScriptedFtp::Instance();
    // The first line echoes a STOR command; the reply proper follows it.
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "CWD": ["200 STOR x.bin\r\n250 changed\r\n"],
        "NOOP": ["200 RETR x.bin\r\n"]}})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    ASSERT_TRUE(engine.Login(log, nullptr));
    ASSERT_TRUE(engine.ChangeDirectory("/up", log, nullptr)) << log.Text();
    // The echo carries a valid code of its own, 200. Had it been taken as the answer, the real 250
    // would have been left unread and every later command would have received the reply to the one
    // before it.
    EXPECT_EQ(engine.LastReplyCode(), 250);
    EXPECT_TRUE(log.Has("Discarding", "200 STOR x.bin\r\n")) << log.Text();
    // A raw command discards nothing.
    std::string reply;
    // A raw command belongs to the caller, who gets whatever the server said, even when it looks
    // like an echo. The text is handed back without its line end.
    ASSERT_TRUE(engine.SendRawCommand("NOOP", reply, log, nullptr));
    EXPECT_EQ(reply, "200 RETR x.bin");
}

// A plan-only PutTree asks the server for its current folder and writes down what it would do:
// "c," for a folder entered, "d," for one created, and "p," with the local path and the remote
// name for a file.
TEST(FtpTree, LinkBackUpTheTreeIsWalkedOnceAndHeartbeatCanAbortTheSum)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PWD": ["257 \"/site\" is current\r\n"]}})");
    std::string tree = ProcessTempDir() + "/looped";
    WriteFile(tree + "/f1", "1");
    WriteFile(tree + "/a/f2", "2");
    // Followed blindly, this link would give a/up/a/up and so on without end.
    fs::create_directory_symlink(tree, tree + "/a/up");
    ClsFtp2 ftp;
    Configure(ftp.Engine(), peer.Port());
    ftp.Engine().SystAfterLogin = ftp.Engine().FeatAfterLogin = false;
    ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
    std::string plan;
    ASSERT_TRUE(ftp.PutTree(tree, plan, true, 0, nullptr)) << LogText(ftp);
    std::string root = tree + "/";
    // The link leaves no line in the plan: f1 in the root, then folder a, then f2 in it.
    EXPECT_EQ(plan, "c,/site\r\np," + root + "f1,f1\r\nd,/site/a\r\nc,/site/a\r\np," + root + "a/f2,f2\r\n");

    // The callback is asked while the local tree is summed and may stop the call there.
    AbortingEvent event;
    // One millisecond makes the callback due even while a tree as small as this one is being
    // summed.
    ftp.Engine().HeartbeatMs = 1;
    EXPECT_FALSE(ftp.PutTree(tree, plan, true, 0, &event));
    EXPECT_NE(LogText(ftp).find("Aborted by application"), std::string::npos) << LogText(ftp);
    EXPECT_GT(event.heartbeats.load(), 0);
    ftp.Disconnect(nullptr);
    // Nothing after the first PWD reached the server.
    EXPECT_EQ(peer.Commands(), "USER anonymous\nTYPE I\nPWD\nQUIT\n");
}

// A link to a folder outside the tree is not followed; folder names that begin or end with a blank,
// the tree's own included, are walked as they are.
TEST(FtpTree, LinksOutOfTheTreeStayOutAndBlankEdgedNamesAreWalked)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PWD": ["257 \"/site\" is current\r\n"]}})");
    // The blank at the end belongs to the folder's name. Trimming it would look for a folder that
    // does not exist.
    std::string tree = ProcessTempDir() + "/edges ";
    WriteFile(tree + "/a.jpg", "a");
    WriteFile(tree + "/ lead/b.jpg", "b");
    WriteFile(tree + "/Holiday /c.jpg", "c");
    WriteFile(ProcessTempDir() + "/outside/secret.jpg", "not for the server");
    // This link is not a loop; it is left out because its target lies outside the tree. Neither
    // "elsewhere" nor secret.jpg may appear in the plan.
    fs::create_directory_symlink(ProcessTempDir() + "/outside", tree + "/elsewhere");
    ClsFtp2 ftp;
    Configure(ftp.Engine(), peer.Port());
    ftp.Engine().SystAfterLogin = ftp.Engine().FeatAfterLogin = false;
    ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
    std::string plan;
    ASSERT_TRUE(ftp.PutTree(tree, plan, true, 0, nullptr)) << LogText(ftp);
    std::string root = tree + "/";
    // A folder's files come first, then a "d," for each of its subfolders, then each subfolder is
    // entered in turn. Names are in byte order, so " lead" with its blank stands before "Holiday
    // ".
    EXPECT_EQ(plan, "c,/site\r\np," + root + "a.jpg,a.jpg\r\nd,/site/ lead\r\nd,/site/Holiday \r\nc,/site/ lead\r\np," + root
            + " lead/b.jpg,b.jpg\r\nc,/site/Holiday \r\np," + root + "Holiday /c.jpg,c.jpg\r\n");
    ftp.Disconnect(nullptr);
}

// Folders whose second character is ':' are folders here, never drives: each is walked and made on
// the server under its own name.
TEST(FtpTree, FoldersWithAColonInTheirNamesAreWalked)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PWD": ["257 \"/site\" is current\r\n"]}})");
    std::string tree = ProcessTempDir() + "/colons";
    // The folder "1" stands beside "1:1" so that cutting a name at or before the colon would make
    // the two collide. "4:3" repeats the check one level down.
    WriteFile(tree + "/1/one.jpg", "1");
    WriteFile(tree + "/1:1/a.jpg", "a");
    WriteFile(tree + "/A:team/4:3/b.jpg", "b");
    ClsFtp2 ftp;
    Configure(ftp.Engine(), peer.Port());
    ftp.Engine().SystAfterLogin = ftp.Engine().FeatAfterLogin = false;
    ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
    std::string plan;
    ASSERT_TRUE(ftp.PutTree(tree, plan, true, 0, nullptr)) << LogText(ftp);
    std::string root = tree + "/";
    // A nested folder is created only after its parent has been entered, which is why
    // "d,/site/A:team/4:3" follows "c,/site/A:team" and is not listed with the first three.
    EXPECT_EQ(plan, "c,/site\r\nd,/site/1\r\nd,/site/1:1\r\nd,/site/A:team\r\nc,/site/1\r\np," + root
            + "1/one.jpg,one.jpg\r\nc,/site/1:1\r\np," + root + "1:1/a.jpg,a.jpg\r\nc,/site/A:team\r\nd,/site/A:team/4:3\r\n"
            + "c,/site/A:team/4:3\r\np," + root + "A:team/4:3/b.jpg,b.jpg\r\n");
    ftp.Disconnect(nullptr);
}

namespace {

// Records the tree walk's notices and skips what it is told to.
class TreeEvents : public ProgressEvent {
public:
    // A folder is asked about twice, before it is created and before it is entered, and the
    // counter tells the two apart. With { "/site/a", 1 } the first ask is skipped and the second
    // goes ahead. The counts last as long as the object, so a new walk needs a new one.
    void OnBeginRemoteDir(const char* dir, bool* skip) override
    {
        dirs.push_back(dir);
        int asked = ++askedFor[dir];
        if (skipDirs.count(dir) && (skipDirs[dir] == 0 || skipDirs[dir] == asked))
            *skip = true;
    }
    // Just the file name is kept, so expected lists can be written without the remote path.
    void OnBeginUploadFile(const char* path, bool* skip) override
    {
        files.push_back(fs::path(path).filename().string());
        *skip = skipFiles;
    }
    void OnEndUploadFile(const char* path, std::uint32_t bytes) override { ended.emplace_back(path, bytes); }

    // Directory -> which ask to skip (1 creating, 2 entering, 0 both).
    std::map<std::string, int> skipDirs;
    bool skipFiles = false;
    std::map<std::string, int> askedFor;
    std::vector<std::string> dirs, files;
    std::vector<std::pair<std::string, std::uint32_t>> ended;
};

// Sets access and modification time to the same whole second. The value counts seconds since 1970
// in UTC, so the machine's time zone plays no part.
void SetMtimeUtc(const std::string& path, time_t when)
{
    struct timespec times[2] = { { when, 0 }, { when, 0 } };
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

TEST(FtpTree, SkippedDirectoriesAreAskedWhenCreatedAndWhenEntered)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PWD": ["257 \"/site\" is current\r\n"], "CWD": ["250 ok\r\n"],
        "MKD": ["257 made\r\n"], "PASV": ["227 ok ({pasv})\r\n"], "STOR": ["150 go\r\n"]}})");
    std::string tree = ProcessTempDir() + "/skips";
    WriteFile(tree + "/a/x", "1");
    // An empty folder shows that skipping depends on the callback and not on there being files to
    // send.
    fs::create_directories(tree + "/b");
    ClsFtp2 ftp;
    Configure(ftp.Engine(), peer.Port());
    ftp.Engine().Passive = true;
    ftp.Engine().SystAfterLogin = ftp.Engine().FeatAfterLogin = false;
    ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
    // a is not created but still entered; b is left out altogether.
    TreeEvents events;
    events.skipDirs = { { "/site/a", 1 }, { "/site/b", 0 } };
    std::string plan;
    ASSERT_TRUE(ftp.PutTree(tree, plan, false, 0, &events)) << LogText(ftp);
    // The root is only entered, so it is asked about once. Its two subfolders are asked about for
    // creation together, then each again when its turn to be entered comes.
    EXPECT_EQ(events.dirs, (std::vector<std::string> { "/site", "/site/a", "/site/b", "/site/a", "/site/b" }));
    EXPECT_EQ(events.ended, (std::vector<std::pair<std::string, std::uint32_t>> { { "/site/a/x", 1 } }));
    // The plan holds a step before the callback's answer is applied, so the skipped ones are still
    // listed, "c,/site/b" included.
    EXPECT_EQ(plan, "c,/site\r\nd,/site/a\r\nd,/site/b\r\nc,/site/a\r\np," + tree + "/a/x,x\r\nc,/site/b\r\n");

    // Skipping the root ends the walk at once, successfully.
    TreeEvents root;
    // A 0 skips both asks, and the root's single one is its entry. The walk therefore stops after
    // one plan line and reports success, since skipping is the application's wish and not an
    // error.
    root.skipDirs = { { "/site", 0 } };
    ASSERT_TRUE(ftp.PutTree(tree, plan, false, 0, &root)) << LogText(ftp);
    EXPECT_EQ(plan, "c,/site\r\n");
    // A local folder that is not there fails before anything is sent.
    EXPECT_FALSE(ftp.PutTree(tree + "/nowhere", plan, false, 0, &root));
    EXPECT_NE(LogText(ftp).find("Failed to get summed size of directory tree."), std::string::npos) << LogText(ftp);
    EXPECT_NE(LogText(ftp).find("Directory not accessible."), std::string::npos);
    ftp.Disconnect(nullptr);
    // No MKD was sent, as both creations were skipped, and b was not entered. Of the three PutTree
    // calls two sent a PWD: the one for the absent local folder failed while summing the local
    // tree.
    EXPECT_EQ(peer.Commands(),
        "USER anonymous\nTYPE I\nPWD\nCWD /site\nCWD /site/a\nPASV\nSTOR x\nDATA 1\nPWD\nQUIT\n");
}

TEST(FtpTree, UploadModesFromAnMlsdListing)
{
    // 5 January 2024 12:34:56 UTC, as the server lists it and as the local files are stamped.
    const time_t when = 1704458096;
    std::string tree = ProcessTempDir() + "/mlsdmodes";
    for (const char* name : { "same.jpg", "older.jpg", "missing.jpg" })
        WriteFile(tree + "/" + name, name);
    SetMtimeUtc(tree + "/same.jpg", when);
    // 86400 seconds is one day, well beyond any rounding of the listed time.
    SetMtimeUtc(tree + "/older.jpg", when - 86400);
    SetMtimeUtc(tree + "/missing.jpg", when);
    auto& peer = ScriptedFtp::Instance();
    // The listing sets traps: missing.jpg is there but as a folder, so the local file still counts
    // as absent; other.jpg has no local counterpart; and the sizes of 1 differ from the local ones
    // without causing an upload in mode 1.
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PWD": ["257 \"/site\"\r\n"], "CWD": ["250 ok\r\n"],
        "SYST": ["215 UNIX Type: L8\r\n"], "FEAT": ["211-Features:\r\n MLST type*;size*;modify*;\r\n211 End\r\n"],
        "PASV": ["227 ok ({pasv})\r\n"], "MLSD": ["150 here\r\n"]},
        "listing": "type=cdir;modify=20240105123456; .\r\ntype=file;size=1;modify=20240105123456; same.jpg\r\ntype=file;size=1;modify=20240105123456; older.jpg\r\ntype=dir;modify=20240105123456; missing.jpg\r\ntype=file;size=1;modify=20240105123456; other.jpg\r\n"})");
    // Mode 0 takes everything. Mode 1 takes what the server does not have, mode 2 adds what is not
    // older than the server's copy, and mode 3 takes just what the server already has, whatever
    // its age.
    struct Case {
        int mode;
        std::vector<std::string> uploaded;
    } cases[] = {
        { 0, { "missing.jpg", "older.jpg", "same.jpg" } },
        { 1, { "missing.jpg" } },
        // The same time as the server's counts as not older.
        { 2, { "missing.jpg", "same.jpg" } },
        { 3, { "older.jpg", "same.jpg" } },
    };
    ClsFtp2 ftp;
    Configure(ftp.Engine(), peer.Port());
    ftp.Engine().Passive = true;
    ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
    ASSERT_TRUE(ftp.Engine().HasMlst);
    for (const auto& c : cases) {
        TreeEvents events;
        // Files are turned down after the decision has been made, so the test sees which ones were
        // chosen without transferring them.
        events.skipFiles = true;
        std::string plan;
        ASSERT_TRUE(ftp.PutTree(tree, plan, false, c.mode, &events)) << LogText(ftp);
        EXPECT_EQ(events.files, c.uploaded) << "mode " << c.mode << "\n" << LogText(ftp);
    }
    ftp.Disconnect(nullptr);
    // Mode 0 needs no listing; every other mode lists once.
    EXPECT_EQ(Occurrences(peer.Commands(), "\nMLSD\n"), 3u) << peer.Commands();
}

// The script's PASV reply names a host other than the peer. Following it would let a server steer
// the client to a third machine, and it also fails with servers behind address translation, which
// often report an internal address.
TEST(FtpData, PassiveHostOtherThanTheServerIsNotUsed)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasvx})\r\n"],
        "LIST": ["150 here\r\n"]}, "listing": "-rw-r--r-- 1 a b 5 Jan 5 2020 x.jpg\r\n"})");
    Ftp2 engine;
    Configure(engine, peer.Port());
    // The data connection goes to the address the control connection reached, not to a new lookup.
    engine.Hostname = "localhost";
    engine.Passive = true;
    CapturingLog log;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr));
    ASSERT_TRUE(engine.Login(log, nullptr));
    std::string listing;
    ASSERT_TRUE(engine.ListDir("*", true, log, nullptr, listing)) << log.Text();
    EXPECT_TRUE(log.HasInfo("PASV reply names another host; connecting to the control connection's peer."));
    // Asserted because the entry at index 0 is read next.
    ASSERT_EQ(engine.GetEntryCount(), 1);
    EXPECT_EQ(engine.Entry(0).name, "x.jpg");
    EXPECT_EQ(engine.Entry(0).size, 5);
    EXPECT_TRUE(engine.ListingValid());
    EXPECT_TRUE(log.Has("hostname", "127.0.0.1")) << log.Text();
}

// Some servers answer 550 when a folder has nothing to list. Treating it as a failure would stop
// an upload into an empty folder, so the result is an empty listing that is marked valid.
TEST(FtpData, ListAnswered550IsAnEmptyValidListing)
{
    auto& peer = ScriptedFtp::Instance();
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
        "LIST": ["550 no files\r\n"]}})");
    Ftp2 engine;
    CapturingLog log;
    LogIn(engine, log);
    std::string listing;
    EXPECT_TRUE(engine.ListDir("*", true, log, nullptr, listing)) << log.Text();
    EXPECT_EQ(engine.GetEntryCount(), 0);
    EXPECT_TRUE(engine.ListingValid());
}

// ---------------------------------------------------------------- against vsftpd

namespace {

// Notes down what the public callback reports and can ask for a stop or a skip. The flags are
// written only to say yes; otherwise they keep the value the caller gave them.
class Recorder : public TvFtpProgress {
public:
    void PercentDone(int percent, bool* abort) override
    {
        lastPercent = percent;
        if (abortAt >= 0 && percent >= abortAt)
            *abort = true;
    }
    void DataPortInfo(int port) override { dataPorts.push_back(port); }
    void BeginUploadFile(const char* path, bool* skip) override
    {
        begun.push_back(path);
        // A match anywhere in the path is enough, so a bare file name works at any depth.
        if (skipName && std::string(path).find(skipName) != std::string::npos)
            *skip = true;
    }
    void EndUploadFile(const char* path, std::uint32_t bytes) override { ended.emplace_back(path, bytes); }
    void BeginRemoteDir(const char* dir, bool*) override { dirs.push_back(dir); }

    // -1 turns the abort off. A value of 0 would ask for the stop at the first report.
    int abortAt = -1;
    int lastPercent = -1;
    const char* skipName = nullptr;
    std::vector<int> dataPorts;
    std::vector<std::string> begun, dirs;
    std::vector<std::pair<std::string, std::uint32_t>> ended;
};

// The names in a remote folder, hidden ones too.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Copies the text out, because the TvString that holds it ends with this function.
std::string ErrorText(TvFtp2& ftp)
{
    TvString text;
    ftp.GetLastErrorText(text);
    return text.GetUtf8();
}

} // namespace

// A stop asked for while the server has gone silent (it took the bytes and confirms nothing, nor
// answers anything after) ends the wait for its reply, however patient the client was told to
// be; the upload counts as done, the file the server holds unconfirmed is named as such, and
// nothing is sent to tidy it up.
TEST(FtpData, AStopWhileTheServerIsSilentIsNotHeldByTheCleanUp)
{
    auto& peer = ScriptedFtp::Instance();
    // The stop comes once the server has the whole file (the transfer's end is in its log) and
    // confirms nothing: it waits on the answer that never comes.
    class StopAtTheEnd : public TvFtpProgress {
    public:
        explicit StopAtTheEnd(ScriptedFtp& server)
            : peer(server)
        {
        }
        // The client asks this at its heartbeats. Waiting for the peer's own record of the data
        // makes the moment certain: a stop while bytes were still going out would be a failed
        // send, not a file left unconfirmed.
        void AbortCheck(bool* abort) override
        {
            if (peer.Commands().find("DATA newer") != std::string::npos)
                *abort = true;
        }
        ScriptedFtp& peer;
    };
    peer.Script(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
        "STOR": ["150 go\r\n"], "QUIT": [""]}, "final": ""})");
    TvFtp2 ftp;
    StopAtTheEnd stop(peer);
    ftp.SetCallback(&stop);
    Ftp2& engine = ftp.Impl().Engine();
    Configure(engine, peer.Port());
    engine.Passive = true;
    engine.SystAfterLogin = engine.FeatAfterLogin = false;
    // Patient enough that waiting for each answer would hold the test for hours.
    engine.IdleTimeoutMs = 4 * 3600 * 1000;
    // The heartbeat sets how soon the stop is noticed: about 20 ms here, against an idle timeout
    // of 4 * 3600 * 1000 ms, or four hours.
    ftp.SetHeartbeatMs(20);
    ASSERT_TRUE(ftp.Connect()) << ErrorText(ftp);
    const std::string local = ProcessTempDir() + "/silent.jpg";
    WriteFile(local, "newer");
    EXPECT_TRUE(ftp.PutFile(local.c_str(), "silent.jpg"));
    ASSERT_TRUE(ftp.LastIncompleteUpload().has_value());
    EXPECT_EQ(ftp.LastIncompleteUpload()->remoteName, "silent.jpg");
    EXPECT_EQ(ftp.LastIncompleteUpload()->bytesSent, 5);
    EXPECT_EQ(ftp.LastIncompleteUpload()->fate, TvFtpFate::Unconfirmed);
    ftp.Disconnect();
    // The server may not have read the QUIT yet.
    const std::string commands = peer.Commands();
    const std::string sent = "USER anonymous\nTYPE I\nPASV\nSTOR silent.jpg\nDATA newer\n";
    // The peer is read right after Disconnect, so whether the QUIT is already in its record is a
    // matter of timing. Both records are right; anything else, such as a DELE for the file, is
    // not.
    EXPECT_TRUE(commands == sent || commands == sent + "QUIT\n") << commands;
}

// In passive mode the client opens the data connection, in active mode the server connects back to
// it. Each mode gets a folder of its own, because the first upload's file would otherwise block
// the second.
TEST(FtpVsftpd, PutFilePassiveAndActiveAreByteIdentical)
{
    for (bool passive : { true, false }) {
        TvFtp2 ftp;
        Recorder progress;
        ftp.SetCallback(&progress);
        // ConnectToFolder returns the path of the server's folder on this machine, which lets the
        // test read the uploaded file straight from disk. An empty string means that the
        // connection or the folder failed.
        std::string remote =
            ConnectToFolder(ftp, Vsftpd::Plain, passive ? "pasv" : "port", { .passive = passive, .idleTimeoutMs = 10000 });
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        // 300000 bytes take several reads and writes, and each mode has its own seed, so content
        // from one pass cannot stand in for the other.
        std::string bytes = Pattern(300000, passive ? 1 : 2);
        std::string local = ProcessTempDir() + "/file.bin";
        WriteFile(local, bytes);
        ASSERT_TRUE(ftp.PutFile(local.c_str(), "file.bin")) << ErrorText(ftp);
        EXPECT_EQ(ReadFile(remote + "/file.bin"), bytes);
        // A data port is reported only when the client opens one to listen on, which is the active
        // mode.
        EXPECT_EQ(progress.dataPorts.empty(), passive);
        // vsftpd refuses to overwrite for anonymous users: the failure carries the server's reply.
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "file.bin"));
        EXPECT_NE(ErrorText(ftp).find("553"), std::string::npos) << ErrorText(ftp);
        // A refused file is an answer like any other and must not cost the session.
        EXPECT_TRUE(ftp.IsConnected());
        ftp.Disconnect();
    }
}

TEST(FtpVsftpd, NonAsciiNameArrivesIntact)
{
    TvFtp2 ftp;
    std::string remote = ConnectToFolder(ftp, Vsftpd::Plain, "names", { .idleTimeoutMs = 10000 });
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    EXPECT_EQ(ftp.Impl().Engine().CommandCharset, "utf-8");
    std::string local = ProcessTempDir() + "/plain.txt";
    WriteFile(local, "x");
    // Accented Latin letters take two bytes each and the two CJK characters three, and there is a
    // blank in the middle, which a parser of Unix listings could take for the end of a column.
    const char* name = "\xc3\xa9t\xc3\xa9 \xe5\x86\x99\xe7\x9c\x9f.jpg";
    // Paths reach the public class as ANSI; on this system that is UTF-8.
    ASSERT_TRUE(ftp.PutFile(local.c_str(), name)) << ErrorText(ftp);
    EXPECT_TRUE(fs::exists(remote + "/" + name));
    // The wrapper turns the name away by itself, before the engine's own check on commands is
    // reached.
    EXPECT_FALSE(ftp.PutFile(local.c_str(), "bad\r\nDELE plain.txt"));
    EXPECT_NE(ErrorText(ftp).find("Path contains CR, LF or NUL."), std::string::npos) << ErrorText(ftp);

    // The server's own listing (Unix layout) gives the name back intact, beside a folder.
    fs::create_directory(remote + "/folder");
    ClsFtp2& cls = ftp.Impl();
    ASSERT_EQ(cls.GetRemoteEntryCount(nullptr), 2) << LogText(cls);
    Ftp2& engine = cls.Engine();
    // FindFileEntry gives an index for files and -1 otherwise, so the folder below is in the
    // listing and is still not found by it.
    int file = engine.FindFileEntry(name, true);
    ASSERT_GE(file, 0);
    EXPECT_EQ(engine.Entry(file).size, 1);
    EXPECT_FALSE(engine.Entry(file).isDirectory);
    EXPECT_EQ(engine.FindFileEntry("folder", true), -1);
    // With exactly two entries the other one is at 1 - file: 1 for 0, and 0 for 1.
    const FtpEntry& folder = engine.Entry(1 - file);
    EXPECT_EQ(folder.name, "folder");
    EXPECT_TRUE(folder.isDirectory);
    // Listed as a time of day in the current year (or the year before, around New Year).
    SYSTEMTIME listed, now;
    // A Unix listing of a recent file shows month, day and time but no year, so the parser has to
    // choose one. A file listed just after midnight on New Year may get the year before, hence a
    // difference of up to 1.
    ASSERT_TRUE(engine.GetRemoteLastModified(name, listed));
    GetSystemTime(&now);
    EXPECT_LE(now.wYear - listed.wYear, 1);
}

// A remote name is the name it is: blanks at its ends make other files than the name without them.
// A name that is not UTF-8 is refused by a server that announced UTF8, though this one would keep
// its bytes: nothing is sent to find out.
TEST(FtpVsftpd, RemoteNamesKeepTheirBlanksAndOnesThatAreNotUtf8AreRefused)
{
    TvFtp2 ftp;
    std::string remote = ConnectToFolder(ftp, Vsftpd::Plain, "edges", { .idleTimeoutMs = 10000 });
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    // The first three differ in their outer blanks alone. This server does not let an anonymous
    // user overwrite, so if blanks were trimmed the second upload would already be refused. In the
    // last, the byte E9 followed by a dot is not valid UTF-8.
    const char* names[] = { "photo.jpg", "photo.jpg ", " photo.jpg", "caf\xe9.jpg" };
    for (const char* name : names) {
        std::string local = ProcessTempDir() + "/local-" + name;
        // The brackets make the blanks visible in the content, so a file stored under its
        // neighbour's name is noticed.
        WriteFile(local, std::string("bytes of [") + name + "]");
        const bool utf8 = std::string(name) != "caf\xe9.jpg";
        ASSERT_EQ(ftp.PutFile(local.c_str(), name), utf8) << ErrorText(ftp);
        if (!utf8) {
            EXPECT_NE(ErrorText(ftp).find("The name is not UTF-8, and the server takes names in UTF-8 only."),
                std::string::npos) << ErrorText(ftp);
            // Refused before any byte left, so there is no file on the server to name.
            EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
        }
    }
    ftp.Disconnect();
    std::vector<std::string> arrived;
    for (const fs::directory_entry& entry : fs::directory_iterator(remote))
        arrived.push_back(entry.path().filename().string());
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<std::string> { " photo.jpg", "photo.jpg", "photo.jpg " }));
    for (const char* name : { "photo.jpg", "photo.jpg ", " photo.jpg" })
        EXPECT_EQ(ReadFile(remote + "/" + name), std::string("bytes of [") + name + "]");
}

// A server that refuses hidden names (a host guarding its ".htaccess" files) gets every file
// whole under its own name, alone and in a tree, and no other name.
TEST(FtpVsftpd, AServerRefusingHiddenNamesStillGetsTheReplacingFiles)
{
    // Uploading first under a hidden temporary name and renaming afterwards would fail on such a
    // server. The files are therefore sent directly under their final names, over the copies that
    // are already there.
    TvFtp2 ftp;
    const std::string remote = ConnectToFolder(ftp, Vsftpd::NoDotFiles, "nodot", { .idleTimeoutMs = 10000 });
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    WriteFile(remote + "/photo.jpg", "earlier");
    const std::string local = ProcessTempDir() + "/nodot-photo.jpg";
    WriteFile(local, "newer");
    EXPECT_TRUE(ftp.PutFile(local.c_str(), "photo.jpg")) << ErrorText(ftp);
    EXPECT_EQ(ReadFile(remote + "/photo.jpg"), "newer");

    const std::string tree = ProcessTempDir() + "/nodot-tree";
    WriteFile(tree + "/a.jpg", "tree a");
    WriteFile(tree + "/b.jpg", "tree b");
    WriteFile(remote + "/a.jpg", "earlier a");
    EXPECT_TRUE(ftp.PutTree(tree.c_str())) << ErrorText(ftp);
    EXPECT_EQ(ReadFile(remote + "/a.jpg"), "tree a");
    EXPECT_EQ(ReadFile(remote + "/b.jpg"), "tree b");
    ftp.Disconnect();
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(remote))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The exact list also shows that no helper file was left behind.
    EXPECT_EQ(names, (std::vector<std::string> { "a.jpg", "b.jpg", "photo.jpg" }));
}

// A tree whose folder name is not UTF-8 reaches a server that announced UTF8 up to that folder:
// the folder is refused before any command names it, and the tree ends there, though this server
// would keep the bytes.
TEST(FtpVsftpd, ATreeEndsAtAFolderWhoseNameIsNotUtf8)
{
    TvFtp2 ftp;
    const std::string remote = ConnectToFolder(ftp, Vsftpd::Plain, "bytetree", { .idleTimeoutMs = 10000 });
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    const std::string tree = ProcessTempDir() + "/bytetree";
    WriteFile(tree + "/top.jpg", "top");
    // The files of a folder go up before its subfolders are made, so top.jpg has arrived by the
    // time this name is refused.
    WriteFile(tree + "/caf\xe9/inner.jpg", "inner");
    EXPECT_FALSE(ftp.PutTree(tree.c_str()));
    EXPECT_NE(ErrorText(ftp).find("The name is not UTF-8, and the server takes names in UTF-8 only."), std::string::npos)
        << ErrorText(ftp);
    EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
    ftp.Disconnect();
    EXPECT_EQ(ReadFile(remote + "/top.jpg"), "top");
    EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "top.jpg" }));
}

TEST(FtpVsftpd, AbortFromPercentDoneFailsAndKeepsTheSession)
{
    TvFtp2 ftp;
    Recorder progress;
    progress.abortAt = 10;
    ftp.SetCallback(&progress);
    std::string remote = ConnectToFolder(ftp, Vsftpd::Plain, "abort", { .idleTimeoutMs = 10000 });
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    // 20 MiB is more than the buffers between client and server are expected to take in at once,
    // so at 10 percent there is still data to send and the stop falls in the middle of the
    // transfer.
    std::string bytes = Pattern(20 * 1024 * 1024, 3);
    std::string local = ProcessTempDir() + "/big.bin";
    WriteFile(local, bytes);
    EXPECT_FALSE(ftp.PutFile(local.c_str(), "big.bin"));
    EXPECT_NE(ErrorText(ftp).find("Failed to send data."), std::string::npos) << ErrorText(ftp);
    std::string partial = ReadFile(remote + "/big.bin");
    EXPECT_LT(partial.size(), bytes.size());
    // What arrived has to be an unbroken beginning of the file, with no gap or stray bytes. How
    // long it is depends on timing, so the length is only bounded.
    EXPECT_EQ(partial, bytes.substr(0, partial.size()));
    // What arrived stays, named with what the server had acknowledged.
    const auto cut = ftp.LastIncompleteUpload();
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->remoteName, "big.bin");
    EXPECT_EQ(cut->totalBytes, std::int64_t(bytes.size()));
    EXPECT_GT(cut->bytesSent, 0);
    EXPECT_LT(cut->bytesSent, std::int64_t(bytes.size()));
    // The control connection still works for the next upload.
    progress.abortAt = -1;
    // The aborted transfer leaves a reply of its own on the control connection. If it had not been
    // read, this upload would take it for the answer to its first command.
    std::string small = ProcessTempDir() + "/small.bin";
    WriteFile(small, "after");
    EXPECT_TRUE(ftp.PutFile(small.c_str(), "small.bin")) << ErrorText(ftp);
    EXPECT_EQ(ReadFile(remote + "/small.bin"), "after");
}

TEST(FtpVsftpd, PutTreeUploadsEveryFileAndHonoursSkips)
{
    std::string tree = ProcessTempDir() + "/tree";
    // The tree mixes files in the root and two levels down, a file of a single byte and an empty
    // one, for which a data connection is opened and closed with nothing sent.
    std::map<std::string, std::string> files = {
        { "top.jpg", Pattern(5000, 4) }, { "skip.jpg", "skipped" },
        { "a/one.jpg", Pattern(70000, 5) }, { "a/b/two.jpg", Pattern(1, 6) }, { "c/empty.txt", "" },
    };
    for (const auto& [path, bytes] : files)
        WriteFile(tree + "/" + path, bytes);
    for (bool passive : { true, false }) {
        TvFtp2 ftp;
        Recorder progress;
        progress.skipName = "skip.jpg";
        ftp.SetCallback(&progress);
        std::string folder = passive ? "treep" : "treea";
        std::string remote = ConnectToFolder(ftp, Vsftpd::Plain, folder, { .passive = passive, .idleTimeoutMs = 10000 });
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        ASSERT_TRUE(ftp.PutTree(tree.c_str())) << ErrorText(ftp);
        for (const auto& [path, bytes] : files) {
            if (path == "skip.jpg")
                EXPECT_FALSE(fs::exists(remote + "/" + path));
            else
                EXPECT_EQ(ReadFile(remote + "/" + path), bytes) << path;
        }
        // A skipped file is announced but never finished, so five files begin and four end.
        EXPECT_EQ(progress.begun.size(), files.size());
        ASSERT_EQ(progress.ended.size(), files.size() - 1);
        for (const auto& [path, count] : progress.ended) {
            // The callback gives the full remote path. Cutting the folder and its slash off leaves
            // the key used in the map, such as "a/b/two.jpg", and with it the size to expect.
            std::string rel = path.substr((remote + "/").size());
            EXPECT_EQ(count, files[rel].size()) << path;
        }
    }
}

TEST(FtpVsftpd, TreeUploadsToTheEndWithoutCallbackOrWithOneThatOverridesNothing)
{
    std::string tree = ProcessTempDir() + "/plain-tree";
    std::map<std::string, std::string> files = { { "a.jpg", Pattern(9000, 7) }, { "sub/b.jpg", Pattern(10, 8) } };
    for (const auto& [path, bytes] : files)
        WriteFile(tree + "/" + path, bytes);
    // The default callback must behave like no callback at all: a flag left as it was may not be
    // read as a stop or a skip. The mode differs between the two passes, so passive and active are
    // both covered.
    TvFtpProgress nothing;
    for (TvFtpProgress* callback : { static_cast<TvFtpProgress*>(nullptr), &nothing }) {
        TvFtp2 ftp;
        ftp.SetCallback(callback);
        std::string remote = ConnectToFolder(ftp, Vsftpd::Plain, callback ? "plain-default" : "plain-none",
            { .passive = !callback, .idleTimeoutMs = 10000 });
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        ASSERT_TRUE(ftp.PutTree(tree.c_str())) << ErrorText(ftp);
        for (const auto& [path, bytes] : files)
            EXPECT_EQ(ReadFile(remote + "/" + path), bytes) << path;
        EXPECT_TRUE(ftp.Disconnect());
    }
}

TEST(FtpVsftpd, PlanAndUploadModesFromARealListing)
{
    std::string tree = ProcessTempDir() + "/modes";
    WriteFile(tree + "/old.jpg", "old-local");
    WriteFile(tree + "/new.jpg", "new-local");
    WriteFile(tree + "/missing.jpg", "missing-local");
    WriteFile(tree + "/sub/x.jpg", "x");
    ClsFtp2 cls;
    Ftp2& engine = cls.Engine();
    engine.Hostname = "127.0.0.1";
    engine.Port = Vsftpd::Instance().Port();
    engine.Passive = true;
    engine.IdleTimeoutMs = 10000;
    ASSERT_TRUE(cls.Connect(nullptr)) << LogText(cls);
    std::string remote = Vsftpd::Instance().UploadDir() + "/modes";
    fs::create_directories(remote);
    // The server works under another account, which needs write permission in a folder made by the
    // test.
    fs::permissions(remote, fs::perms(0777));
    ASSERT_TRUE(cls.ChangeRemoteDir(remote, nullptr, false));

    std::string plan;
    // Plan only: the subfolder appears in the plan, and the check below confirms that it was not
    // made on the server.
    ASSERT_TRUE(cls.PutTree(tree, plan, true, 0, nullptr));
    std::string root = tree + "/";
    EXPECT_EQ(plan, "c," + remote + "\r\np," + root + "missing.jpg,missing.jpg\r\np," + root + "new.jpg,new.jpg\r\np,"
            + root + "old.jpg,old.jpg\r\nd," + remote + "/sub\r\nc," + remote + "/sub\r\np," + root
            + "sub/x.jpg,x.jpg\r\n");
    EXPECT_FALSE(fs::exists(remote + "/sub"));

    // The server holds old.jpg and new.jpg; the local old.jpg is older than the listed time, new.jpg newer.
    WriteFile(remote + "/old.jpg", "old-remote");
    WriteFile(remote + "/new.jpg", "new-remote");
    // Taken once, so that the times stay the same in each pass. The gaps are wide, 400 days back
    // and 2 days ahead against 10 days back on the server, so neither the minutes of a Unix
    // listing nor a time zone can turn a comparison round.
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(tree + "/old.jpg", now - std::chrono::hours(24 * 400));
    fs::last_write_time(tree + "/new.jpg", now + std::chrono::hours(48));
    fs::last_write_time(remote + "/old.jpg", now - std::chrono::hours(24 * 10));
    fs::last_write_time(remote + "/new.jpg", now - std::chrono::hours(24 * 10));
    // The two texts say whose copy should win and are turned into the list of expected names
    // below.
    struct Case {
        int mode;
        const char* old;
        const char* fresh;
        bool missing;
    } cases[] = {
        { 3, "old-local", "new-local", false },
        { 2, "old-remote", "new-local", true },
        { 1, "old-remote", "new-remote", true },
    };
    // Decide with the listing kept in place: remove nothing and observe which uploads were attempted.
    for (const auto& c : cases) {
        // The callback turns files down but not folders, so a pass can leave "sub" behind. Writing
        // a remote file again also sets its time to now, which is why both times are put back
        // afterwards.
        fs::remove_all(remote + "/sub");
        fs::remove(remote + "/missing.jpg");
        WriteFile(remote + "/old.jpg", "old-remote");
        WriteFile(remote + "/new.jpg", "new-remote");
        fs::last_write_time(remote + "/old.jpg", now - std::chrono::hours(24 * 10));
        fs::last_write_time(remote + "/new.jpg", now - std::chrono::hours(24 * 10));
        class Names : public ProgressEvent {
        public:
            void OnBeginUploadFile(const char* path, bool* skip) override
            {
                names.push_back(fs::path(path).filename().string());
                *skip = true;
            }
            std::vector<std::string> names;
        } names;
        // A walk leaves the session in the last folder it entered, and the next one starts from
        // the server's current folder, so the way back has to be made before each pass.
        ASSERT_TRUE(cls.ChangeRemoteDir(remote, nullptr, false));
        ASSERT_TRUE(cls.PutTree(tree, plan, false, c.mode, &names)) << LogText(cls);
        std::vector<std::string> expected;
        if (c.missing)
            expected.push_back("missing.jpg");
        if (std::string(c.fresh) == "new-local")
            expected.push_back("new.jpg");
        if (std::string(c.old) == "old-local")
            expected.push_back("old.jpg");
        // x.jpg is in "sub", which was removed from the server, so it counts as absent there. Mode
        // 3 passes it over and the others take it, last, because subfolders follow the files of
        // the root.
        if (c.mode != 3)
            expected.push_back("x.jpg");
        EXPECT_EQ(names.names, expected) << "mode " << c.mode << LogText(cls);
    }
}

// ---------------------------------------------------------------- against a real server with MLSD

namespace {

// A connected client in a fresh folder of the MLSD server; "" when that failed.
std::string ConnectToMlsdFolder(ClsFtp2& ftp, const std::string& folder)
{
    // A port of 0 means that the server could not be started. The folder is made on disk under the
    // server's root, and the client then enters it under the path it has inside that root, so
    // "/modes" is Root() + "/modes".
    MlsdFtp& server = MlsdFtp::Instance();
    if (server.Port() == 0)
        return "";
    Ftp2& engine = ftp.Engine();
    Configure(engine, server.Port());
    engine.Passive = true;
    engine.IdleTimeoutMs = 10000;
    if (!ftp.Connect(nullptr))
        return "";
    fs::create_directories(server.Root() + "/" + folder);
    if (!ftp.ChangeRemoteDir("/" + folder, nullptr, false))
        return "";
    return server.Root() + "/" + folder;
}

} // namespace

TEST(FtpMlsdServer, UploadModesFromItsListing)
{
    ClsFtp2 ftp;
    std::string remote = ConnectToMlsdFolder(ftp, "modes");
    ASSERT_FALSE(remote.empty()) << LogText(ftp);
    EXPECT_TRUE(ftp.Engine().HasMlst);
    EXPECT_EQ(ftp.Engine().CommandCharset, "utf-8");
    // Whole seconds: the listing shows no fractions.
    const time_t when = 1704458096;
    std::string tree = ProcessTempDir() + "/mlsd-tree";
    for (const char* name : { "same.jpg", "older.jpg", "newer.jpg", "missing.jpg" })
        WriteFile(tree + "/" + name, std::string("local ") + name);
    SetMtimeUtc(tree + "/same.jpg", when);
    SetMtimeUtc(tree + "/older.jpg", when - 86400);
    SetMtimeUtc(tree + "/newer.jpg", when + 86400);
    // Gives the three files on the server one and the same time, so only the local times differ
    // between them. missing.jpg is removed to be sure of its part.
    auto serverHolds = [&] {
        for (const char* name : { "same.jpg", "older.jpg", "newer.jpg" }) {
            WriteFile(remote + "/" + name, std::string("remote ") + name);
            SetMtimeUtc(remote + "/" + name, when);
        }
        fs::remove(remote + "/missing.jpg");
    };
    serverHolds();
    // Newer and same files are treated alike in modes 2 and 3; the older one separates the two
    // modes, as mode 3 does not look at the time.
    struct Case {
        int mode;
        std::vector<std::string> uploaded;
    } cases[] = {
        { 1, { "missing.jpg" } },
        { 2, { "missing.jpg", "newer.jpg", "same.jpg" } },
        { 3, { "newer.jpg", "older.jpg", "same.jpg" } },
    };
    for (const auto& c : cases) {
        TreeEvents events;
        events.skipFiles = true;
        std::string plan;
        // The previous pass may have left the session elsewhere, and PutTree works from the
        // current folder.
        ASSERT_TRUE(ftp.ChangeRemoteDir("/modes", nullptr, false));
        ASSERT_TRUE(ftp.PutTree(tree, plan, false, c.mode, &events)) << LogText(ftp);
        EXPECT_EQ(events.files, c.uploaded) << "mode " << c.mode << "\n" << LogText(ftp);
    }
    // Mode 2 for real: the server ends up with the local bytes of every file that was not older.
    ASSERT_TRUE(ftp.ChangeRemoteDir("/modes", nullptr, false));
    std::string plan;
    // The listing is read again for this run, and nothing was uploaded before, so the server's
    // copies still carry their original times when the choice is made.
    ASSERT_TRUE(ftp.PutTree(tree, plan, false, 2, nullptr)) << LogText(ftp);
    EXPECT_EQ(ReadFile(remote + "/missing.jpg"), "local missing.jpg");
    EXPECT_EQ(ReadFile(remote + "/newer.jpg"), "local newer.jpg");
    EXPECT_EQ(ReadFile(remote + "/same.jpg"), "local same.jpg");
    EXPECT_EQ(ReadFile(remote + "/older.jpg"), "remote older.jpg");
}

TEST(FtpMlsdServer, ResumeAppendAllocateAndNames)
{
    ClsFtp2 ftp;
    std::string remote = ConnectToMlsdFolder(ftp, "resume");
    ASSERT_FALSE(remote.empty()) << LogText(ftp);
    Ftp2& engine = ftp.Engine();
    CapturingLog log;
    std::string local = ProcessTempDir() + "/resume.bin";
    WriteFile(local, "0123456789");

    // The server holds the first four bytes: only the rest is sent.
    WriteFile(remote + "/resume.bin", "0123");
    engine.RestartNextUpload = true;
    // The counter is set to zero so that it shows this upload alone: 10 bytes less the 4 already
    // there leaves 6.
    engine.BytesSent = 0;
    ASSERT_TRUE(engine.UploadFile("resume.bin", local, nullptr, log)) << log.Text();
    EXPECT_EQ(ReadFile(remote + "/resume.bin"), "0123456789");
    EXPECT_EQ(engine.BytesSent, 6u);
    EXPECT_TRUE(log.Has("size", "4"));
    // Nothing is left to resume.
    engine.RestartNextUpload = true;
    // The server now reports 10 for a file of 10 bytes. This is an error and not an empty success,
    // and the restart request is used up by it all the same, or it would carry over to the next
    // upload.
    EXPECT_FALSE(engine.UploadFile("resume.bin", local, nullptr, log));
    EXPECT_TRUE(log.HasError("Already at end-of-file")) << log.Text();
    EXPECT_FALSE(engine.RestartNextUpload);

    MemoryDataSource tail("tail", 4);
    // Appending adds to the 10 bytes already there without sending them again, so the file ends
    // with "tail".
    ASSERT_TRUE(engine.UploadFromSource(true, "resume.bin", tail, nullptr, log)) << log.Text();
    EXPECT_EQ(ReadFile(remote + "/resume.bin"), "0123456789tail");

    engine.AllocateSize = 1000;
    ASSERT_TRUE(engine.UploadFile("allocated.bin", local, nullptr, log)) << log.Text();
    EXPECT_EQ(engine.AllocateSize, 0u);
    EXPECT_EQ(ReadFile(remote + "/allocated.bin"), "0123456789");

    // A non-ASCII name goes up and comes back through MLSD intact, beside a folder.
    const char* name = "\xc3\xa9t\xc3\xa9 \xe5\x86\x99\xe7\x9c\x9f.jpg";
    ASSERT_TRUE(engine.UploadFile(name, local, nullptr, log)) << log.Text();
    EXPECT_EQ(ReadFile(remote + "/" + name), "0123456789");
    ASSERT_TRUE(engine.MakeDirectory("sub \xc3\xa9", log, nullptr)) << log.Text();
    EXPECT_TRUE(fs::is_directory(remote + "/sub \xc3\xa9"));
    // The four are resume.bin, allocated.bin, the file with the non-ASCII name and the new folder.
    // The listing's own entry for the current folder is not counted.
    ASSERT_EQ(ftp.GetRemoteEntryCount(nullptr), 4) << LogText(ftp);
    int file = engine.FindFileEntry(name, true);
    ASSERT_GE(file, 0);
    EXPECT_EQ(engine.Entry(file).size, 10);
    EXPECT_EQ(engine.FindFileEntry("sub \xc3\xa9", true), -1);
    std::string pwd;
    ASSERT_TRUE(ftp.GetCurrentRemoteDir(pwd, nullptr, false));
    EXPECT_EQ(pwd, "/resume");
}


// The server announced UTF8 and reads every name as UTF-8: names that are not UTF-8 would all
// become one name with U+FFFD. None is sent; a name that is UTF-8 goes up as before.
TEST(FtpMlsdServer, NamesThatAreNotUtf8AreNotSentToAServerThatReadsThemAsOthers)
{
    TvFtp2 ftp;
    std::string remote = ConnectToMlsdFolder(ftp.Impl(), "strict");
    ASSERT_FALSE(remote.empty()) << LogText(ftp.Impl());
    ASSERT_EQ(ftp.Impl().Engine().CommandCharset, "utf-8");
    // The first two are different names whose last letter is a single byte that is not valid
    // UTF-8; the third is the first one's text in proper UTF-8 and shows that accents as such are
    // not refused.
    for (const char* name : { "caf\xe9.jpg", "caf\xe8.jpg", "caf\xc3\xa9.jpg" }) {
        std::string local = ProcessTempDir() + "/strict-" + name;
        WriteFile(local, std::string("bytes of ") + name);
        const bool utf8 = std::string(name) == "caf\xc3\xa9.jpg";
        EXPECT_EQ(ftp.PutFile(local.c_str(), name), utf8) << ErrorText(ftp);
        if (!utf8) {
            EXPECT_NE(ErrorText(ftp).find("The name is not UTF-8, and the server takes names in UTF-8 only."), std::string::npos)
                << ErrorText(ftp);
        }
    }
    EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "caf\xc3\xa9.jpg" }));
    EXPECT_EQ(ReadFile(remote + "/caf\xc3\xa9.jpg"), "bytes of caf\xc3\xa9.jpg");
    ftp.Disconnect();
}

// The same server given a tree whose folder name is not UTF-8: the folder is never made, and the
// tree ends there saying why.
TEST(FtpMlsdServer, AFolderNameThatIsNotUtf8IsNotLeftOnAServerThatReadsItAsAnother)
{
    TvFtp2 ftp;
    std::string remote = ConnectToMlsdFolder(ftp.Impl(), "stricttree");
    ASSERT_FALSE(remote.empty()) << LogText(ftp.Impl());
    const std::string tree = ProcessTempDir() + "/stricttree";
    WriteFile(tree + "/top.jpg", "top");
    // Had the folder been sent, the server would hold it under a replaced name and inner.jpg would
    // be beside the user's expectation for good, so the tree stops before the command is written.
    WriteFile(tree + "/caf\xe9/inner.jpg", "inner");
    EXPECT_FALSE(ftp.PutTree(tree.c_str()));
    EXPECT_NE(ErrorText(ftp).find("The name is not UTF-8, and the server takes names in UTF-8 only."), std::string::npos)
        << ErrorText(ftp);
    ftp.Disconnect();
    EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "top.jpg" }));
}

// Over IPv6 there is no PASV or PORT form: passive and active transfers and a listing still work
// against a real server on "::1".
TEST(FtpMlsdServer, TransfersOverIpv6InBothModes)
{
    MlsdFtp& server = MlsdFtp::Ipv6Instance();
    ASSERT_GT(server.Port(), 0);
    fs::create_directories(server.Root() + "/six");
    std::string local = ProcessTempDir() + "/six.bin";
    WriteFile(local, Pattern(70000, 6));
    for (bool passive : { true, false }) {
        SCOPED_TRACE(passive ? "passive" : "active");
        ClsFtp2 ftp;
        Ftp2& engine = ftp.Engine();
        Configure(engine, server.Port());
        // Set after Configure, which would otherwise leave its own host in place.
        engine.Hostname = "::1";
        engine.Passive = passive;
        ASSERT_TRUE(ftp.Connect(nullptr)) << LogText(ftp);
        ASSERT_TRUE(ftp.ChangeRemoteDir("/six", nullptr, false)) << LogText(ftp);
        std::string name = passive ? "passive.bin" : "active.bin";
        ASSERT_TRUE(ftp.PutFile(local, name, nullptr, false)) << LogText(ftp);
        // The bytes are compared on disk, and the listing is then fetched over a second data
        // connection in the same mode, so both directions of transfer are tested for each.
        EXPECT_EQ(ReadFile(server.Root() + "/six/" + name), ReadFile(local));
        EXPECT_GE(ftp.GetRemoteEntryCount(nullptr), 1) << LogText(ftp);
        EXPECT_GE(engine.FindFileEntry(name.c_str(), true), 0) << LogText(ftp);
        ftp.Disconnect(nullptr);
    }
}

// ---------------------------------------------------------------- public class and callbacks

TEST(FtpPublic, HostnameIsNormalised)
{
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        { "  ftp://Example.COM/ ", "example.com" },
        { "FTP:host.example", "host.example" },
        { "plain.Host", "plain.host" },
    };
    for (const auto& c : cases) {
        TvFtp2 ftp;
        ftp.SetHostname(c.given);
        TvString out;
        ftp.GetHostname(out);
        EXPECT_STREQ(out.GetUtf8(), c.stored) << c.given;
    }
}

// The adapter stands between the engine's callbacks, whose flag pointer may be null, and the
// application's, which may write to the flag without checking it. It passes a flag of its own and
// copies the answer back where there is somewhere to put it.
TEST(FtpPublic, AdapterForwardsWithOwnFlagsAndDropsOtherNumericInfo)
{
    struct App : TvFtpProgress {
        void DataPortInfo(int port) override { ports.push_back(port); }
        void BeginUploadFile(const char*, bool* skip) override
        {
            ASSERT_NE(skip, nullptr);
            *skip = true;
        }
        void AbortCheck(bool*) override { ++abortChecks; }
        std::vector<int> ports;
        int abortChecks = 0;
    } app;
    TvFtpCb cb(&app);
    // The calls go through the base class, which is how the engine makes them.
    ProgressEvent& event = cb;
    // Kind 0 carries the data port and is passed on. The 7 of kind 3 is dropped, or the
    // application would take it for a port.
    event.OnNumericInfo(0, 5001);
    event.OnNumericInfo(3, 7);
    EXPECT_EQ(app.ports, std::vector<int> { 5001 });
    // With a null flag the application still has to be told about the file; its own check fails
    // the test if the null comes through.
    event.OnBeginUploadFile("x", nullptr);
    bool skip = false;
    event.OnBeginUploadFile("x", &skip);
    EXPECT_TRUE(skip);
    // With no flag there is nowhere to put an answer, so the application is not asked. Of the two
    // heartbeats one is counted.
    event.OnHeartbeat(0, nullptr);
    bool abort = false;
    event.OnHeartbeat(0, &abort);
    EXPECT_EQ(app.abortChecks, 1);
    // Without an application behind it the adapter accepts the call and leaves the flag as it was,
    // so nothing is skipped.
    TvFtpCb none(nullptr);
    skip = false;
    static_cast<ProgressEvent&>(none).OnBeginRemoteDir("d", &skip);
    EXPECT_FALSE(skip);
}

TEST(FtpPublic, ErrorTextOfAFailedConnectSurvivesIsConnected)
{
    TvFtp2 ftp;
    ftp.SetHostname("127.0.0.1");
    ftp.SetPort(RefusedLoopbackPort());
    ftp.Impl().Engine().ConnectTimeout = 5;
    EXPECT_FALSE(ftp.Connect());
    TvString before;
    ftp.GetLastErrorText(before);
    std::string text = before.GetUtf8();
    EXPECT_NE(text.find("Connect"), std::string::npos);
    EXPECT_NE(text.find("Failed to connect to FTP server."), std::string::npos) << text;
    // Callers often test the connection before they fetch the error text. This query must
    // therefore not start a new log, and the two texts are compared whole to make sure of it.
    EXPECT_FALSE(ftp.IsConnected());
    TvString after;
    ftp.GetLastErrorText(after);
    EXPECT_EQ(text, after.GetUtf8());
    std::string missing = ProcessTempDir() + "/does-not-exist";
    // A new operation does replace the text. The local file is examined before the connection, so
    // the error is about the file although the client is not connected either.
    EXPECT_FALSE(ftp.PutFile(missing.c_str(), "x"));
    TvString put;
    ftp.GetLastErrorText(put);
    EXPECT_NE(std::string(put.GetUtf8()).find("Failed to get file size."), std::string::npos);
    // Nothing to close is no failure.
    EXPECT_TRUE(ftp.Disconnect());
}
