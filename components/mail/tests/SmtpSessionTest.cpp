/*
 * Sends mail through three layers of the client, TvMailMan, ClsMailMan and SmtpConnImpl, and
 * checks what reached the other end. That end is a scripted peer, aiosmtpd, or a thread or
 * prepared bytes on one half of a socket pair. A test compares the return value, the log text and
 * the peer's own record: Wire() for the commands, Message(n) for the n-th message counted from 1.
 * Asking for a scripted peer by the same name gives the same record again, so checks on message
 * numbers and on absent text depend on what was sent to that peer before.
 */
#include "components/foundation/XString.h"
#include "components/mail/ClsEmail.h"
#include "components/mail/ClsMailMan.h"
#include "components/mail/DistributionList.h"
#include "components/mail/Email2.h"
#include "components/mail/SmtpConnImpl.h"
#include "components/mail/TvMailMan.h"
#include "components/mail/tests/SmtpTestSupport.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/ProgressEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <fstream>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

using namespace smtptest;

namespace {

// Marks errors and infos with a prefix, so a test can ask for the kind as well as the text, as in
// "error: Reply exceeds the size limit". Numbers are logged as "tag: value" too, which gives lines
// such as "TimedOut: 0".
class TextLog : public LogBase {
public:
    bool LogError(const char* t) override { return Add("error: ", t); }
    bool LogInfo(const char* t) override { return Add("info: ", t); }
    bool LogData(const char* tag, const char* t) override { return Add((std::string(tag) + ": ").c_str(), t); }
    bool LogDataInt(const char* tag, int v) override
    {
        return Add((std::string(tag) + ": ").c_str(), std::to_string(v).c_str());
    }
    std::string text;

private:
    bool Add(const char* prefix, const char* t)
    {
        text += std::string(prefix) + (t ? t : "") + "\n";
        return true;
    }
};

// Returns a std::string, which copies the characters before the local XString that holds them goes
// away.
std::string ErrorText(ClsMailMan& man)
{
    XString text;
    man.GetErrorLogText(text, false);
    return text.GetUtf8();
}

// Must return void, because ASSERT_GT leaves a function with a bare return. It leaves only this
// helper: the calling test is marked as failed but goes on. The name client.test set here is the
// one that later checks look for in "EHLO client.test" and "HELO client.test".
void Configure(ClsMailMan& man, const Peer& peer)
{
    ASSERT_GT(peer.port, 0) << "SMTP peer did not start";
    man.SetSmtpHost("127.0.0.1");
    man.SetSmtpPort(peer.port);
    man.SetHeloHostName("client.test");
}

// The caller owns the result, and the tests put it in a unique_ptr. The sender address given here
// is the one that appears in MAIL FROM when a ClsMailMan sends the message without a Return-Path
// header.
ClsEmail* NewEmail(const std::vector<std::string>& to, const std::string& body = "Hello.\r\n")
{
    auto* email = new ClsEmail;
    XString x;
    x.SetFromUtf8("Sender <sender@example.test>");
    email->SetFrom(x);
    x.SetFromUtf8("Test subject");
    email->SetSubject(x);
    x.SetFromUtf8(body.c_str());
    email->SetBody(x);
    for (const auto& a : to)
        email->AddTo("", a.c_str());
    return email;
}

} // namespace

TEST(SmtpSession, PublicClassesSendThroughAiosmtpdAndReuseTheConnection)
{
    const Peer& peer = AiosmtpdPeer();
    if (peer.port == 0)
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    std::string folder = TempFolder();
    std::string attachment = folder + "/photo.jpg";
    std::string bytes;
    // 7 and 256 have no common factor, so each run of 256 steps goes through all byte values,
    // among them null, CR, LF and the dot. An attachment damaged by text handling would differ.
    for (int i = 0; i < 5000; ++i)
        bytes += char(i * 7 % 256);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is attached.
    std::ofstream(attachment, std::ios::binary) << bytes;

    // One manager serves both rounds. It has to live outside the loop, since the open connection
    // that the second message reuses belongs to it.
    TvMailMan man;
    man.SetSmtpHost("127.0.0.1");
    man.SetSmtpPort(peer.port);
    man.SetSmtpUsername("user");
    man.SetSmtpPassword("secret");
    for (int round = 0; round < 2; ++round) {
        TvEmail email;
        email.SetBody("First line\r\nsecond line\r\n");
        ASSERT_TRUE(email.AddTo("", "rcpt@example.test"));
        const char* type = email.AddFileAttachment(attachment.c_str());
        ASSERT_NE(type, nullptr);
        // The content is no JPEG data (its first bytes are 0, 7, 14), so the type has to follow
        // from the file name.
        EXPECT_STREQ(type, "image/jpeg");
        email.SetFrom("sender@example.test");
        email.SetSubject("Pictures");
        bool sent = man.SendEmail(&email);
        TvString error;
        man.GetLastErrorText(error);
        ASSERT_TRUE(sent) << error.GetUtf8();
        // The log is searched for the password after a send that succeeded, not only after
        // failures.
        EXPECT_EQ(std::string(error.GetUtf8()).find("secret"), std::string::npos);
    }
    std::string wire = peer.Wire();
    EXPECT_NE(wire.find("AUTH LOGIN ok"), std::string::npos) << wire;
    // The second message went over the same connection after a reset, without a second login.
    EXPECT_NE(wire.find("RSET"), std::string::npos) << wire;
    // The first and the last occurrence are the same one, so there was exactly one login; the
    // check above has already ruled out that there was none.
    EXPECT_EQ(wire.find("AUTH LOGIN ok"), wire.rfind("AUTH LOGIN ok")) << wire;

    std::string message = peer.Message(2);
    EXPECT_EQ(message.find("TVX-"), std::string::npos);
    // Python's reader takes the first part that has a file name, decodes it and compares it with
    // the source file. It exits with 0 when they are equal, and std::system passes that on as 0.
    // Message 2 is used because it went over the reused connection.
    std::string check = "python3 -c \"import email,sys;m=email.message_from_binary_file(open(sys.argv[1],'rb'));"
                        "p=[x for x in m.walk() if x.get_filename()][0];"
                        "sys.exit(0 if p.get_payload(decode=True)==open(sys.argv[2],'rb').read() else 1)\" '"
        + peer.folder + "/msg-2.eml' '" + attachment + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << "attachment differs from the source file";

    TvMailMan other;
    // A null e-mail has to give a plain false, even on a manager with nothing set up.
    EXPECT_FALSE(other.SendEmail(nullptr));
}

TEST(SmtpSession, DotStuffingOnTheWire)
{
    const Peer& peer = ScriptedPeer("normal");
    SmtpConnImpl session;
    TextLog log;
    ASSERT_TRUE(session.smtpConnect("127.0.0.1", peer.port, "", "", "", "", 10, 10000, log, nullptr, nullptr, nullptr));
    // Gives only the recipient here. The message text comes from the string passed to sendEmail,
    // so the body that NewEmail sets is not sent.
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
    // Texts with and without a final line end; the terminator must stand on its own line.
    // A long one goes out in several pieces, with lines to stuff on both sides of their seams.
    std::string longText = "Subject: z\r\n\r\n", longExpected = longText;
    // Gives 55 lines, each starting with a dot, so the expected text is 55 bytes longer. The
    // lengths grow by one byte per line, which keeps line starts from falling at the same place in
    // pieces of a fixed size.
    for (int i = 0; longText.size() < 1100000; ++i) {
        std::string line = std::string(size_t(20000 + i % 97), 'w') + "\r\n";
        longText += "." + line;
        longExpected += ".." + line;
    }
    // The second text has no final line end: ".last" must arrive as "..last\r\n", with the CR LF
    // added. In the first, a line that is a lone dot becomes "..", since a bare dot would end the
    // message early.
    const std::string texts[] = {"Subject: x\r\n\r\n.first\r\nmid\r\n.\r\n..x\r\n", "Subject: y\r\n\r\n.last",
        longText};
    const std::string expected[] = {"Subject: x\r\n\r\n..first\r\nmid\r\n..\r\n...x\r\n", "Subject: y\r\n\r\n..last\r\n",
        longExpected};
    for (int i = 0; i < 3; ++i) {
        DistributionList bad;
        int ok = 0, total = 0;
        bool hard = false;
        EXPECT_TRUE(session.sendEmail(email->GetEmail2(), "s@example.test", &texts[i], "", log, nullptr, &ok, &total,
            &hard, bad, true, false, nullptr, nullptr))
            << log.text;
        // Compared inside EXPECT_TRUE with only the size printed, because EXPECT_EQ would print
        // more than a megabyte on a mismatch.
        EXPECT_TRUE(peer.Message(i + 1) == expected[i]) << i << ": " << peer.Message(i + 1).size() << " bytes";
    }
}

namespace {

// The reference for dot-stuffing, written apart from the client's own code. A dot is doubled only
// at the start of the text or right after an LF: "a.b\r\n.c" becomes "a.b\r\n..c", and "..x" at a
// line start becomes "...x".
std::string Stuffed(const std::string& text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Leaves the abort flag alone, so recording the progress never stops a send.
struct PercentRecorder : ProgressEvent {
    void OnPercentDone(int percent, bool*) override { percents.push_back(percent); }
    std::vector<int> percents;
};

} // namespace

// A message rendered as it is sent reaches the server as its rendered text, dot-stuffed, and the
// sends report the same progress as the sending of that text in one string.
TEST(SmtpSession, StreamedMessageIsTheRenderedTextOnTheWire)
{
    const Peer& peer = ScriptedPeer("streamed");
    std::string folder = TempFolder();
    // Text with lines to stuff all through it, longer than two sends; binary bytes for several
    // base64 slices.
    std::string dotted, binary;
    // Two of every three lines start with a dot, and the line lengths run from 40 to 100 letters.
    // Lines with and without stuffing thus fall at many different offsets of the pieces sent.
    for (int i = 0; dotted.size() < 1100000; ++i)
        dotted += (i % 3 ? "." : "") + std::string(size_t(40 + i % 61), char('a' + i % 26)) + "\r\n";
    for (int i = 0; i < 300000; ++i)
        binary += char(i * 131 % 256);
    std::ofstream(folder + "/notes.txt", std::ios::binary) << ".first line\r\n" << dotted;
    std::ofstream(folder + "/binary.bin", std::ios::binary) << binary;
    // In the first text the literal is split before the final "e" because a hex escape takes in
    // all hex digits that follow: "\x9Fe" would be read as one escape. The second text ends
    // without a line end, which tests the CR LF added before the terminating dot.
    const std::string head = "From: s@example.test\r\nTo: a@example.test\r\nMIME-Version: 1.0\r\n";
    // Messages loaded from text keep 7bit and 8bit bodies as they are, so their dots reach the wire.
    const std::string texts[] = {
        head + "Subject: =?utf-8?B?R3LDvMOfZSwg0J/RgNC40LLQtdGC?=\r\nContent-Type: text/plain; charset=utf-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n\r\n.first\r\nmid\r\n.\r\n..x\r\nGr\xC3\xBC\xC3\x9F" "e\r\n",
        head + "Subject: no end\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n.one\r\n.no end",
        head + "Subject: parts\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
               "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + dotted + "\r\n--b1\r\n"
               "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\nContent-Disposition: attachment; filename=\"d.txt\"\r\n\r\n"
               ".attached\r\n" + dotted.substr(0, 300000) + ".last\r\n--b1--\r\n",
    };
    std::vector<std::unique_ptr<Email2>> messages;
    for (const std::string& text : texts)
        messages.emplace_back(Email2::LoadFromMimeText(torvane::StringBuffer(text.c_str()), false, false, nullptr, nullptr));
    // Built through the e-mail class instead of loaded from text, so its two attachments are read
    // from files and encoded by the program itself.
    std::unique_ptr<ClsEmail> built(NewEmail({"a@example.test"}, ".Body\r\n"));
    for (const char* file : {"/notes.txt", "/binary.bin"}) {
        XString type;
        ASSERT_TRUE(built->AddFileAttachmentX((folder + file).c_str(), type)) << file;
    }
    SmtpConnImpl session;
    TextLog log;
    ASSERT_TRUE(session.smtpConnect("127.0.0.1", peer.port, "", "", "", "", 10, 30000, log, nullptr, nullptr, nullptr));
    int message = 0;
    // Runs one step past the loaded messages, and the last step takes the built one. With two
    // passes for each of the 4 messages, the peer receives 8, and the counter below has to follow
    // that number.
    for (size_t i = 0; i <= messages.size(); ++i) {
        Email2* mail = i < messages.size() ? messages[i].get() : built->GetEmail2();
        torvane::StringBuffer rendered;
        // The reference text is rendered before the sends, with the same "TVX-" argument that
        // RenderForSending in the MIME helpers uses. Pass 1 sends this very string.
        mail->Render(mail, rendered, "TVX-", nullptr, 0, false);
        std::string text(rendered.GetText(), size_t(rendered.GetLength()));
        // The server's copy ends with the line break that the terminating dot needs.
        std::string expected = Stuffed(text);
        // Added only when the text does not already end with CR LF; a second one would show up as
        // an extra empty line.
        if (expected.size() < 2 || expected.compare(expected.size() - 2, 2, "\r\n") != 0)
            expected += "\r\n";
        if (i < messages.size()) {
            // Makes sure that the message has a line to stuff; otherwise the comparison could
            // succeed without testing the stuffing. The built message is left out, since nothing
            // here fixes how its bodies are encoded.
            EXPECT_NE(expected.find("\r\n.."), std::string::npos) << i;
        }
        std::vector<int> percents[2];
        // Pass 0 gives no text, so the session has to render the message itself while sending.
        // Pass 1 hands over the finished string. Both must put the same bytes on the wire.
        for (int pass = 0; pass < 2; ++pass) {
            PercentRecorder recorder;
            // Both passes use the same total, as otherwise their percentages could not be
            // compared. The widening to 64 bits comes before the multiplication, so a large
            // estimate cannot overflow an int. An estimate of 1,000,000 gives 1,500,200.
            ProgressMonitor monitor(&recorder, std::int64_t(mail->EstimateSize()) * 3 / 2 + 200);
            DistributionList bad;
            int ok = 0, total = 0;
            bool hard = false;
            EXPECT_TRUE(session.sendEmail(mail, "s@example.test", pass == 0 ? nullptr : &text, "", log, &monitor, &ok,
                &total, &hard, bad, false, false, nullptr, nullptr))
                << log.text;
            std::string got = peer.Message(++message);
            EXPECT_TRUE(got == expected) << i << " pass " << pass << ": " << got.size() << " bytes, " << expected.size()
                                         << " expected";
            percents[pass] = recorder.percents;
        }
        EXPECT_EQ(percents[0], percents[1]) << i;
        // Two empty lists would count as equal above, so at least one report is required.
        EXPECT_FALSE(percents[0].empty()) << i;
    }
}

TEST(SmtpSession, RecipientOutcomes)
{
    struct Case {
        std::vector<std::string> to;
        bool ok;
        std::string text;
    };
    // One refused address is enough to make SendEmail return false, even though the others were
    // accepted. The entries need at least two recipients, because the failure message below prints
    // the second one.
    const Case cases[] = {
        {{"a@example.test", "refuse@example.test", "b@example.test"}, false, "Partial send failure."},
        {{"refuse1@example.test", "refuse2@example.test", "refuse3@example.test"}, false, "NumSuccess: 0"},
        // Only the exact code 250 accepts a recipient.
        {{"a@example.test", "odd@example.test"}, false, "Partial send failure."},
        {{"a@example.test", "b@example.test"}, true, "Mail sent to 2 recipients"},
    };
    // The same outcomes from the scripted server and from aiosmtpd.
    for (const Peer* peer : {&ScriptedPeer("normal"), &AiosmtpdPeer()}) {
        for (const Case& c : cases) {
            // A new manager for each case keeps the log and the connection of one case out of the
            // next.
            ClsMailMan man;
            Configure(man, *peer);
            std::unique_ptr<ClsEmail> email(NewEmail(c.to));
            EXPECT_EQ(man.SendEmail(email.get(), nullptr), c.ok) << c.to[1];
            std::string log = ErrorText(man);
            EXPECT_NE(log.find(c.text), std::string::npos) << log;
            // True only for the case in which all three recipients are refused. It must report 0
            // of 3 as a failed send, not as a partial one.
            if (!c.ok && c.text.find("NumSuccess") != std::string::npos) {
                EXPECT_NE(log.find("NumTotal: 3"), std::string::npos) << log;
                EXPECT_NE(log.find("Send failed."), std::string::npos) << log;
            }
        }
    }
}

TEST(SmtpSession, LoginMethodsChosenAndForced)
{
    struct Case {
        const char* scenario;
        const char* forced;
        const char* wireCommand;
        const char* logged;
    };
    // An empty forced name leaves the choice to the session: LOGIN with the "normal" peer, PLAIN
    // where the peer offers just that. A forced name is accepted in lower case and with a blank
    // after it, as "cram-md5" and "plain " show.
    const Case cases[] = {
        {"normal", "", "AUTH LOGIN", "login_method: LOGIN"},
        {"normal", "cram-md5", "AUTH CRAM-MD5", "login_method: CRAM_MD5"},
        {"normal", "plain ", "AUTH PLAIN ", "login_method: PLAIN"},
        {"plainonly", "", "AUTH PLAIN ", "login_method: PLAIN"},
        {"split", "", "AUTH LOGIN", "login_method: LOGIN"},
    };
    for (const Case& c : cases) {
        const Peer& peer = ScriptedPeer(c.scenario);
        SmtpConnImpl session;
        session.setHeloHostName("client.test");
        // The wrong password goes first on the same session, so the second attempt also shows that
        // a refused login does not spoil the next one.
        for (const char* password : {"wrong-pass", "secret"}) {
            TextLog log;
            bool ok = session.smtpConnect("127.0.0.1", peer.port, "user", password, "", c.forced, 10, 10000, log,
                nullptr, nullptr, nullptr);
            EXPECT_EQ(ok, std::string(password) == "secret") << c.scenario << " " << c.forced << "\n" << log.text;
            EXPECT_NE(log.text.find(c.logged), std::string::npos) << log.text;
            // Neither the password nor any AUTH payload reaches the log.
            EXPECT_EQ(log.text.find(password), std::string::npos) << log.text;
            EXPECT_EQ(log.text.find("dXNlcg"), std::string::npos) << log.text;
            EXPECT_EQ(session.transcript().find("AUTH PLAIN A"), std::string::npos);
        }
        // The wire is read once after both attempts, which is enough to show that the expected
        // command was used.
        EXPECT_NE(peer.Wire().find(c.wireCommand), std::string::npos) << peer.Wire();
    }
}

TEST(SmtpSession, LongPlainCredentialsAreSentWhole)
{
    const Peer& peer = ScriptedPeer("plainonly");
    std::string user(400, 'u');
    // The name is now 413 bytes long, and the password is its reverse with the same length. A
    // PLAIN message holds both and two null bytes, at least 828 bytes or 1104 base64 characters,
    // well beyond the 512 bytes that SMTP sets for an ordinary command line. Reversing makes the
    // two differ, so swapping them would not go unnoticed.
    user += "@example.test";
    std::string password(user.rbegin(), user.rend());
    SmtpConnImpl session;
    TextLog log;
    EXPECT_TRUE(session.smtpConnect("127.0.0.1", peer.port, user.c_str(), password.c_str(), "", "", 10, 10000, log,
        nullptr, nullptr, nullptr))
        << log.text;
}

TEST(SmtpSession, UnusableAuthAnnouncements)
{
    // "AUTH=" is the old form and announces nothing; DIGEST-MD5 alone is recognised but not spoken.
    for (const char* scenario : {"authequals", "digest"}) {
        const Peer& peer = ScriptedPeer(scenario);
        SmtpConnImpl session;
        TextLog log;
        // Connecting counts as a success even though no login took place. Whether the server
        // accepts mail without one shows only at MAIL FROM.
        EXPECT_TRUE(session.smtpConnect("127.0.0.1", peer.port, "user", "secret", "", "", 10, 10000, log, nullptr,
            nullptr, nullptr))
            << log.text;
        if (std::string(scenario) == "digest")
            EXPECT_NE(log.text.find("DIGEST-MD5 login method not supported"), std::string::npos) << log.text;
        else
            EXPECT_NE(log.text.find("login_method: NONE or already authenticated"), std::string::npos) << log.text;
        // The log could be right while a command still went out, so the peer's record is checked
        // as well.
        EXPECT_EQ(peer.Wire().find("AUTH"), std::string::npos) << peer.Wire();
    }
}

// One session goes to two servers in turn. The first announces LOGIN in a usable form, the second
// only in the "AUTH=" form. If the list were kept from the first EHLO, the session would try a
// LOGIN that the second server never offered.
TEST(SmtpSession, CapabilitiesOfOneServerDoNotLeakIntoTheNext)
{
    const Peer& first = ScriptedPeer("normal");
    const Peer& second = ScriptedPeer("authequals");
    SmtpConnImpl session;
    TextLog log;
    ASSERT_TRUE(session.smtpConnect("127.0.0.1", first.port, "user", "secret", "", "", 10, 10000, log, nullptr,
        nullptr, nullptr));
    // A log of its own, so that the search below cannot find lines from the first connection.
    TextLog log2;
    ASSERT_TRUE(session.smtpConnect("127.0.0.1", second.port, "user", "secret", "", "", 10, 10000, log2, nullptr,
        nullptr, nullptr))
        << log2.text;
    EXPECT_NE(log2.text.find("login_method: NONE or already authenticated"), std::string::npos) << log2.text;
    EXPECT_EQ(second.Wire().find("AUTH LOGIN"), std::string::npos);
}

TEST(SmtpSession, ReuseNeedsTheSameTlsSwitches)
{
    const Peer& peer = ScriptedPeer("normal");
    SmtpConnImpl session;
    TextLog log;
    ASSERT_TRUE(session.smtpConnect("127.0.0.1", peer.port, "user", "secret", "", "", 10, 10000, log, nullptr,
        nullptr, nullptr));
    TextLog again;
    // The same host, port, user and switches as before, so the open connection has to be used
    // again.
    ASSERT_TRUE(session.smtpConnect("127.0.0.1", peer.port, "user", "secret", "", "", 10, 10000, again, nullptr,
        nullptr, nullptr));
    EXPECT_NE(again.text.find("Using existing/open SMTP connection"), std::string::npos) << again.text;
    // Asking for TLS must not be served by the plain connection already open.
    session.setStartTls(true);
    TextLog tls;
    // The result is left unchecked, because the point is only that the open connection was not
    // taken; whether TLS can be set up with this peer does not matter.
    session.smtpConnect("127.0.0.1", peer.port, "user", "secret", "", "", 10, 10000, tls, nullptr, nullptr, nullptr);
    EXPECT_EQ(tls.text.find("Using existing/open SMTP connection"), std::string::npos) << tls.text;
}

TEST(SmtpSession, OverlongAddressIsRefusedNotCut)
{
    const Peer& peer = ScriptedPeer("normal");
    ClsMailMan man;
    Configure(man, peer);
    // 2113 characters in all. The address has to be refused before anything is sent, because a
    // shortened one could be a valid address of somebody else.
    std::string longAddress = std::string(2100, 'x') + "@example.test";
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
    // Added next to a normal recipient, and one address that does not fit must make the whole send
    // fail.
    email->GetEmail2()->AddTo("", longAddress.c_str());
    EXPECT_FALSE(man.SendEmail(email.get(), nullptr));
    EXPECT_NE(ErrorText(man).find("SMTP command too long"), std::string::npos) << ErrorText(man);
    std::string wire = peer.Wire();
    // Looks for a run of 16 letters, which finds the address however much of it was left.
    EXPECT_EQ(wire.find("xxxxxxxxxxxxxxxx"), std::string::npos) << "a cut address went out";
}

// The address carries a CR LF and the start of a second command. Put into MAIL FROM as it is, it
// would reach the server as two lines, the second adding a recipient that the message does not
// have. The session must refuse it before writing.
TEST(SmtpSession, ReversePathWithALineBreakNeverReachesTheWire)
{
    const Peer& peer = ScriptedPeer("injection");
    SmtpConnImpl session;
    TextLog log;
    ASSERT_TRUE(session.smtpConnect("127.0.0.1", peer.port, "", "", "", "", 10, 10000, log, nullptr, nullptr, nullptr));
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
    DistributionList bad;
    int ok = 0, total = 0;
    bool hard = false;
    EXPECT_FALSE(session.sendEmail(email->GetEmail2(), "s@example.test>\r\nRCPT TO:<injected@example.test", nullptr,
        "", log, nullptr, &ok, &total, &hard, bad, true, false, nullptr, nullptr));
    EXPECT_TRUE(hard);
    EXPECT_NE(log.text.find("Reverse path holds a line break"), std::string::npos) << log.text;
    // The peer's record is what counts: a failed call alone would not show that the line stayed
    // unsent.
    EXPECT_EQ(peer.Wire().find("injected"), std::string::npos) << peer.Wire();
}

TEST(SmtpSession, RefusalAtEachStepOfASendIsAHardFailureOnALiveConnection)
{
    struct Case {
        const char* scenario;
        const char* failure;
    };
    // Each scenario refuses a different step: the sender, the DATA command, or the finished
    // message. The logged text has to name the step that failed.
    const Case cases[] = {
        {"digest", "Failed when sending MAIL FROM:<s@example.test>"},
        {"refusedata", "Failed when sending DATA command"},
        {"refusebody", "Failed when sending end-of-body"},
    };
    for (const Case& c : cases) {
        const Peer& peer = ScriptedPeer(c.scenario);
        SmtpConnImpl session;
        TextLog log;
        ASSERT_TRUE(session.smtpConnect("127.0.0.1", peer.port, "", "", "", "", 10, 10000, log, nullptr, nullptr,
            nullptr));
        std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test", "b@example.test"}));
        DistributionList bad;
        // Starts at -1, so the check for 0 proves that sendEmail set the count itself. In the last
        // two scenarios recipients may have been accepted, but none of them got the message.
        int ok = -1, total = -1;
        bool hard = false;
        EXPECT_FALSE(session.sendEmail(email->GetEmail2(), "s@example.test", nullptr, "", log, nullptr, &ok, &total,
            &hard, bad, true, false, nullptr, nullptr)) << c.scenario;
        EXPECT_TRUE(hard) << c.scenario;
        EXPECT_EQ(ok, 0) << c.scenario;
        EXPECT_NE(log.text.find(c.failure), std::string::npos) << c.scenario << "\n" << log.text;
        // A refusal is an answer: the connection stays for the next message.
        EXPECT_TRUE(session.isConnected()) << c.scenario;
        // Codes from 500 up are permanent refusals in SMTP, and the code of the refusal must still
        // be there after the send has ended.
        EXPECT_GE(session.lastReplyCode(), 500) << c.scenario;
    }
}

TEST(SmtpSession, ServerSilentMidDataFails)
{
    const Peer& peer = ScriptedPeer("hangdata");
    ClsMailMan man;
    Configure(man, peer);
    // Keeps the test short: the peer stops answering, and the read gives up after about a second.
    man.SetReadTimeoutSeconds(1);
    man.SetSmtpUsername("user");
    man.SetSmtpPassword("secret");
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
    EXPECT_FALSE(man.SendEmail(email.get(), nullptr));
    std::string log = ErrorText(man);
    // The missing answer must be reported for the step that waited for it, the end of the body,
    // and not as a failed connection.
    EXPECT_NE(log.find("Failed when sending end-of-body"), std::string::npos) << log;
    // The transcript is in the log, without the credentials.
    EXPECT_NE(log.find("MAIL FROM:<sender@example.test>"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("c2VjcmV0"), std::string::npos) << log;
}

TEST(SmtpSession, HeloFallbackWhenEhloIsRefused)
{
    // The second scenario refuses HELO with our name too and takes it with its own.
    for (const char* scenario : {"noehlo", "nohelo"}) {
        const Peer& peer = ScriptedPeer(scenario);
        ClsMailMan man;
        Configure(man, peer);
        std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
        EXPECT_TRUE(man.SendEmail(email.get(), nullptr)) << scenario << "\n" << ErrorText(man);
        std::string wire = peer.Wire();
        // "EHLO" does not contain "HELO", so this finds only the fallback command.
        EXPECT_NE(wire.find("HELO client.test"), std::string::npos) << wire;
        // Tests both directions at once: the second HELO must appear for "nohelo" and must not
        // appear for "noehlo", where the first one was already accepted.
        EXPECT_EQ(wire.find("HELO 127.0.0.1") != std::string::npos, std::string(scenario) == "nohelo") << wire;
        EXPECT_NE(peer.Message(1).find("Hello."), std::string::npos) << scenario;
    }
}

TEST(SmtpSession, DistributionListSends)
{
    const Peer& peer = ScriptedPeer("normal");
    std::string folder = TempFolder();
    struct Case {
        std::string lines;
        bool ok;
    };
    // A list where every address was refused sent nothing and must say so.
    const Case cases[] = {
        {"one@example.test\r\n\r\n\r\nnot-an-address\r\n  two@example.test  \r\n", true},
        {"refuse1@example.test\nrefuse2@example.test\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string file = folder + "/list" + std::to_string(n++) + ".txt";
        std::ofstream(file, std::ios::binary) << c.lines;
        ClsMailMan man;
        Configure(man, peer);
        std::unique_ptr<ClsEmail> email(NewEmail({"ignored@example.test"}));
        email->GetEmail2()->SetHeaderField("TVX-FileDistList", file.c_str());
        EXPECT_EQ(man.SendEmail(email.get(), nullptr), c.ok) << ErrorText(man);
    }
    std::string wire = peer.Wire();
    EXPECT_EQ(wire.find("ignored@"), std::string::npos);
    EXPECT_NE(wire.find("RCPT TO:<one@example.test>"), std::string::npos) << wire;
    EXPECT_NE(wire.find("RCPT TO:<two@example.test>"), std::string::npos) << wire;
    // The header that selects the list is an instruction to the program and must not go out with
    // the message.
    EXPECT_EQ(peer.Message(1).find("TVX-"), std::string::npos);
}

// aiosmtpd, as any real server, keeps a transaction open after a refused RCPT until RSET: the list
// goes on past a refused address and every other address gets its message.
TEST(SmtpSession, DistributionListGoesOnPastARefusedAddressOnARealServer)
{
    const Peer& peer = AiosmtpdPeer();
    if (peer.port == 0)
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    std::string file = TempFolder() + "/refusing-list.txt";
    // The refused address stands in the middle, so the last one is reached only if the sending
    // goes on after the refusal.
    std::ofstream(file, std::ios::binary) << "list-first@example.test\nrefuse-list@example.test\nlist-last@example.test\n";
    ClsMailMan man;
    Configure(man, peer);
    std::unique_ptr<ClsEmail> email(NewEmail({ "ignored@example.test" }));
    email->GetEmail2()->SetHeaderField("TVX-FileDistList", file.c_str());
    // One refused address does not make a list send fail, unlike the list in the test above where
    // no address was accepted.
    EXPECT_TRUE(man.SendEmail(email.get(), nullptr)) << ErrorText(man);
    std::string wire = peer.Wire();
    EXPECT_NE(wire.find("RCPT:list-first@example.test"), std::string::npos) << wire;
    EXPECT_NE(wire.find("RCPT:list-last@example.test"), std::string::npos) << wire << ErrorText(man);
    // aiosmtpd answers a MAIL command inside an open transaction with an error that holds the word
    // "nested". Its absence shows that the transaction was reset before the next address.
    EXPECT_EQ(ErrorText(man).find("nested"), std::string::npos) << ErrorText(man);
}

TEST(SmtpSession, DistributionListFile)
{
    std::string file = TempFolder() + "/list.txt";
    std::ofstream(file, std::ios::binary) << "\r\n a@x.test \r\n\r\nnope\r\nB@x.test\r\n";
    DistributionList list;
    LogNull log;
    // Three of the five lines drop out: two are empty and one has no "@". The result is the number
    // of addresses kept.
    ASSERT_EQ(list.LoadFile(file.c_str(), log), 2);
    EXPECT_STREQ(list.GetAt(0), "a@x.test");
    EXPECT_STREQ(list.GetAt(1), "B@x.test");
    EXPECT_FALSE(list.AddAddress("no at sign"));
    // The domain and name differ from an entry only in case, so the address counts as already
    // present. The call still returns true, and the count stays at 2; false is for text that is
    // not an address.
    EXPECT_TRUE(list.AddAddress("b@X.TEST"));
    EXPECT_EQ(list.Count(), 2);
    // A missing file gives -1, which cannot be mistaken for a number of addresses.
    EXPECT_EQ(list.LoadFile((file + ".missing").c_str(), log), -1);
}

// A host may be given as a web address: the scheme goes, slashes are removed wherever they stand,
// and letters become lower case. Blanks are kept, so " host/with/path " becomes " hostwithpath ".
// Without a setting the host is "localhost".
TEST(SmtpSession, HostNormalisation)
{
    ClsMailMan man;
    EXPECT_EQ(man.GetSmtpHost(), "localhost");
    man.SetSmtpHost("HTTP://Mail.Example.TEST/");
    EXPECT_EQ(man.GetSmtpHost(), "mail.example.test");
    man.SetSmtpHost(" host/with/path ");
    EXPECT_EQ(man.GetSmtpHost(), " hostwithpath ");
}

TEST(SmtpSession, EhloCapabilities)
{
    struct Case {
        const char* reply;
        std::vector<const char*> on;
        std::vector<const char*> off;
    };
    // Names are matched as whole words and without regard to case, so "cram-md5" in a reply counts
    // as CRAM-MD5. The off lists matter as much as the on lists, since a name found wrongly would
    // make the client try a login that the server does not speak.
    const Case cases[] = {
        {"250-peer\r\n250-AUTH LOGIN PLAIN\r\n250 DSN\r\n", {"LOGIN", "PLAIN", "DSN"}, {"CRAM-MD5", "NTLM"}},
        {"250-peer\r\n250 AUTH=LOGIN PLAIN\r\n", {}, {"LOGIN", "PLAIN", "DSN"}},
        {"250-peer\r\n250-auth cram-md5 digest-md5\r\n250 SIZE\r\n", {"CRAM-MD5", "DIGEST-MD5"}, {"LOGIN"}},
        // A method name inside a longer word announces nothing.
        {"250-peer\r\n250 AUTH XLOGIN PLAINX\r\n", {}, {"LOGIN", "PLAIN"}},
        // The last name ends the line; names may be parted by a tab.
        {"250-peer\r\n250 AUTH PLAIN\r\n", {"PLAIN"}, {"LOGIN"}},
        {"250-peer\r\n250 AUTH LOGIN\tCRAM-MD5\r\n", {"LOGIN", "CRAM-MD5"}, {"PLAIN"}},
    };
    for (const Case& c : cases) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // The whole reply is written before the session reads. It is small enough for the socket's
        // buffer, so no second thread is needed.
        ASSERT_EQ(write(pair[1], c.reply, strlen(c.reply)), ssize_t(strlen(c.reply)));
        SmtpConnImpl session;
        // Hands the session one half of the pair as if it had connected, so no greeting or login
        // comes before the reply under test.
        session.attachConnectedHandle(pair[0], 2000);
        TextLog log;
        std::string lines;
        EXPECT_TRUE(session.readHelloReply(lines, log, nullptr)) << c.reply;
        for (const char* m : c.on)
            EXPECT_TRUE(session.announced(m)) << c.reply << m;
        for (const char* m : c.off)
            EXPECT_FALSE(session.announced(m)) << c.reply << m;
        session.closeSmtpConnection(log);
        // Closes just the test's own half; the other one was handed to the session.
        close(pair[1]);
    }
}

// A server whose reply never ends costs the client a bounded amount, and the read fails.
TEST(SmtpSession, EndlessRepliesAreCutOff)
{
    // Both ways of reading a reply must keep to the limit: the plain one and the one that collects
    // the EHLO capabilities.
    for (bool hello : {false, true}) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        int serverEnd = pair[1];
        std::thread server([serverEnd] {
            std::string lines;
            // Every line starts with "250-", which in SMTP says that more lines follow, so no line
            // ever ends the reply. One block is 108,000 bytes.
            for (int i = 0; i < 2000; ++i)
                lines += "250-an endless reply line that goes on and on and on\r\n";
            // Goes on until the client's end is gone. MSG_NOSIGNAL turns that into a failed send;
            // without it SIGPIPE would end the test program.
            while (send(serverEnd, lines.data(), lines.size(), MSG_NOSIGNAL) > 0) {
            }
        });
        SmtpConnImpl session;
        // Roomy enough that the size limit, not the whole reply's deadline (twice this), ends the
        // read even on a loaded machine under the sanitizers.
        session.attachConnectedHandle(pair[0], 60000);
        TextLog log;
        std::string lines;
        int code = 0;
        bool ok = hello ? session.readHelloReply(lines, log, nullptr)
                        : session.readResponse(250, &code, &lines, log, nullptr);
        EXPECT_FALSE(ok);
        EXPECT_NE(log.text.find("error: Reply exceeds the size limit"), std::string::npos) << hello;
        // The transcript may go a little beyond the limit, by 200 bytes here, while the lines
        // handed back may not.
        EXPECT_LE(session.transcript().size(), Socket2::kMaxReplyBytes + 200);
        EXPECT_LE(lines.size(), Socket2::kMaxReplyBytes);
        session.closeSmtpConnection(log);
        // The order matters. The shutdown wakes the thread if it is blocked in send, the join
        // waits until it has left the socket, and only then is the descriptor closed, so the
        // thread cannot write to a reused number.
        shutdown(serverEnd, SHUT_RDWR);
        server.join();
        close(serverEnd);
    }
}

// A reply that never ends (one more line every 100 ms, each within the idle time-out) is given
// twice the idle time-out from its first byte, and the reason says so (D563).
TEST(SmtpSession, AReplyThatNeverEndsIsGivenUpWithItsReason)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int serverEnd = pair[1];
    std::thread server([serverEnd] {
        // Both lines have the "-" after the code that announces a further line, so the reply stays
        // open however many arrive.
        const std::string first = "220-mail.example.test\r\n", more = "220-still here\r\n";
        send(serverEnd, first.data(), first.size(), MSG_NOSIGNAL);
        // Ends after 30 s, or once the client went away.
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (send(serverEnd, more.data(), more.size(), MSG_NOSIGNAL) <= 0)
                break;
        }
    });
    SmtpConnImpl session;
    // The idle time-out is 1000 ms and a line comes every 100 ms, so it never runs out between
    // lines. Only the limit for the whole reply, 2 × 1 second, can end the read, and that is the
    // figure the log must show.
    session.attachConnectedHandle(pair[0], 1000);
    TextLog log;
    std::string lines;
    EXPECT_FALSE(session.readHelloReply(lines, log, nullptr));
    EXPECT_NE(log.text.find("SocketError: the server's reply did not end within 2 seconds of its first byte (twice "
                            "the idle time-out)"),
        std::string::npos)
        << log.text;
    session.closeSmtpConnection(log);
    shutdown(serverEnd, SHUT_RDWR);
    server.join();
    close(serverEnd);
}

// A reply whose last line never ends, one byte a second (each within the idle time-out), is given
// up at the whole reply's deadline all the same, in clear and over TLS.
TEST(SmtpSession, AReplyLineThatNeverEndsIsGivenUpAtTheReplysDeadline)
{
    ASSERT_TRUE(TrustTestCa());
    struct Case {
        const char* name;
        const Peer& peer;
        bool startTls;
    };
    // The first peer drips its greeting, before any command. The second does so after the change
    // to TLS, where the bytes come through the TLS layer instead of straight from the socket.
    const Case cases[] = {
        {"the greeting, in clear", ScriptedPeer("drip"), false},
        {"the EHLO reply after STARTTLS", ScriptedTlsPeer("dripehlo"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClsMailMan man;
        Configure(man, c.peer);
        man.SetStartTls(c.startTls);
        // Twice this value is the 4 seconds that the expected message names.
        man.SetReadTimeoutSeconds(2);
        std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
        EXPECT_FALSE(man.SendEmail(email.get(), nullptr));
        const std::string log = ErrorText(man);
        EXPECT_NE(log.find("SocketError: the server's reply did not end within 4 seconds of its first byte (twice "
                           "the idle time-out)"),
            std::string::npos)
            << log;
        // Compares the peer's "(TLS)" mark with the switch, so the second case cannot pass by
        // failing before TLS was in use.
        EXPECT_EQ(c.peer.Wire().find("(TLS)") != std::string::npos, c.startTls) << c.peer.Wire();
    }
}

// A reply given up ends the session: nothing more goes out on its connection (no HELO read against
// the unended EHLO bytes, no QUIT from the manager's end), and the send fails at once with the
// deadline's reason, in clear and over TLS.
TEST(SmtpSession, AReplyGivenUpEndsTheSessionWithNothingMoreSent)
{
    ASSERT_TRUE(TrustTestCa());
    struct Case {
        const char* name;
        const Peer& peer;
        bool startTls;
    };
    const Case cases[] = {
        {"in clear", ScriptedPeer("hangehlo"), false},
        {"after STARTTLS", ScriptedTlsPeer("hangehlo"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        std::string log;
        {
            // The manager lives in an inner block, so it is destroyed before the time is taken and
            // before the wire is read. A QUIT sent at its end would show up in both.
            ClsMailMan man;
            Configure(man, c.peer);
            man.SetStartTls(c.startTls);
            man.SetReadTimeoutSeconds(2);
            std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
            EXPECT_FALSE(man.SendEmail(email.get(), nullptr));
            log = ErrorText(man);
        }
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(log.find("SocketError: the server's reply did not end within 4 seconds of its first byte (twice "
                           "the idle time-out)"),
            std::string::npos)
            << log;
        // The log holds the transcript, so a HELO tried after the lost EHLO reply would be seen
        // here too.
        EXPECT_EQ(log.find("HELO"), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to connect to SMTP server."), std::string::npos) << log;
        // Before, HELO twice and QUIT each waited out a deadline of their own: 16 s here.
        EXPECT_LT(seconds, 10);
        // The peer notes the close a second at most after it.
        std::string wire;
        // Waits up to 3 seconds (30 × 100 ms) for the peer's "(closed)" note, since the record is
        // written by another process and may lag behind the client.
        for (int i = 0; i < 30 && (wire = c.peer.Wire()).find("(closed)") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t ehlo = wire.rfind("EHLO client.test");
        ASSERT_NE(ehlo, std::string::npos) << wire;
        // Finds the start of the line that holds the last EHLO. If it is the first line, rfind
        // gives npos, and adding 1 turns that into 0.
        const std::size_t connection = wire.rfind('\n', ehlo) + 1;
        // The text between the line start and "EHLO" is the peer's label for the connection.
        // Everything after the command must be that label with "(closed)", so a further command or
        // a second connection would break the match.
        EXPECT_EQ(wire.substr(ehlo), "EHLO client.test\n" + wire.substr(connection, ehlo - connection) + "(closed)\n")
            << wire;
        EXPECT_EQ(wire.find("HELO client.test"), std::string::npos) << wire;
        EXPECT_EQ(wire.find("QUIT"), std::string::npos) << wire;
    }
}

// The application stops the wait for the server's answer to the message: the send ends as an
// abort, and the log says whether time ran out or the application stopped it.
TEST(SmtpSession, AbortWhileWaitingForTheReplyIsAnAbort)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Set by the server thread and read by the progress callbacks, hence atomic.
    std::atomic<bool> messageIn {false};
    int serverEnd = pair[1];
    std::thread server([serverEnd, &messageIn] {
        std::string got;
        char c;
        auto answer = [&](const char* text) { return send(serverEnd, text, strlen(text), MSG_NOSIGNAL) > 0; };
        int replies = 0;
        while (read(serverEnd, &c, 1) == 1) {
            got += c;
            // A line is complete at CR LF, and the buffer is emptied after each one. So ".\r\n"
            // matches only a line that is a lone dot, which is the end of the message.
            if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0) {
                if (got == ".\r\n") {
                    // Silent from here on; the client is surely waiting once this is set.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    messageIn = true;
                } else if (replies < 3) {
                    // The first three lines are the commands MAIL, RCPT and DATA, answered with
                    // 250, 250 and 354. The lines of the message that follow get no answer.
                    answer(++replies == 3 ? "354 go on\r\n" : "250 ok\r\n");
                }
                got.clear();
            }
        }
    });
    struct Stopper : ProgressEvent {
        std::atomic<bool>* when;
        void OnPercentDone(int, bool* abort) override { *abort = *when; }
        // Keeps an abort that was already asked for, and adds its own once the message has
        // arrived.
        void OnAbortCheck(bool* abort) override { *abort = *abort || *when; }
    } stopper;
    stopper.when = &messageIn;
    ProgressMonitor monitor(&stopper, 1000000);
    SmtpConnImpl session;
    // With 20 seconds of idle time, the wait can end early only through the abort.
    session.attachConnectedHandle(pair[0], 20000);
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
    std::string text = "Subject: x\r\n\r\nbody\r\n";
    TextLog log;
    DistributionList bad;
    int ok = 0, total = 0;
    // The two flags start with the opposite of the expected values, so the checks below prove that
    // sendEmail set both.
    bool hard = false, timedOut = true, aborted = false;
    EXPECT_FALSE(session.sendEmail(email->GetEmail2(), "s@example.test", &text, "", log, &monitor, &ok, &total, &hard,
        bad, false, false, &timedOut, &aborted));
    EXPECT_TRUE(aborted) << log.text;
    EXPECT_FALSE(timedOut);
    EXPECT_NE(log.text.find("Failed when sending end-of-body"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("TimedOut: 0"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("Aborted: 1"), std::string::npos) << log.text;
    session.closeSmtpConnection(log);
    shutdown(serverEnd, SHUT_RDWR);
    server.join();
    close(serverEnd);
}

// A RCPT TO that cannot be sent at all was never refused by the server: the connection is gone,
// so the send fails as a whole and no address is taken for a bad one.
TEST(SmtpSession, ARecipientCommandThatCannotBeSentEndsTheSendWithoutABadAddress)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int serverEnd = pair[1];
    std::thread server([serverEnd] {
        std::string got;
        char c;
        int lines = 0;
        while (read(serverEnd, &c, 1) == 1) {
            got += c;
            if (got.size() < 2 || got.compare(got.size() - 2, 2, "\r\n") != 0)
                continue;
            got.clear();
            // After the first recipient the server takes nothing more: the next command cannot go out.
            if (++lines == 2)
                shutdown(serverEnd, SHUT_RD);
            send(serverEnd, "250 ok\r\n", 8, MSG_NOSIGNAL);
            if (lines == 2)
                break;
        }
    });
    SmtpConnImpl session;
    session.attachConnectedHandle(pair[0], 5000);
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test", "b@example.test"}));
    std::string text = "Subject: x\r\n\r\nbody\r\n";
    TextLog log;
    DistributionList bad;
    int ok = -1, total = 0;
    bool hard = false;
    EXPECT_FALSE(session.sendEmail(email->GetEmail2(), "s@example.test", &text, "", log, nullptr, &ok, &total, &hard,
        bad, false, false, nullptr, nullptr));
    EXPECT_EQ(bad.Count(), 0) << log.text;
    EXPECT_EQ(log.text.find("bad_address"), std::string::npos) << log.text;
    // The first recipient was accepted, but with no message delivered the count must still be 0.
    EXPECT_EQ(ok, 0);
    EXPECT_FALSE(session.isConnected());
    // Needs no shutdown first, because the thread leaves its loop by itself after the second line.
    server.join();
    close(serverEnd);
}

TEST(SmtpSession, StartTlsRetriedAfter503)
{
    ASSERT_TRUE(TrustTestCa());
    const Peer& peer = ScriptedTlsPeer("starttls503");
    ClsMailMan man;
    Configure(man, peer);
    man.SetStartTls(true);
    man.SetSmtpUsername("user");
    man.SetSmtpPassword("secret");
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}, "Over TLS.\r\n"));
    ASSERT_TRUE(man.SendEmail(email.get(), nullptr)) << ErrorText(man);
    std::string log = ErrorText(man);
    EXPECT_NE(log.find("Received 503 SMTP Status..."), std::string::npos) << log;
    EXPECT_NE(log.find("TLS connection established."), std::string::npos) << log;
    std::string wire = peer.Wire();
    size_t first = wire.find("STARTTLS"), second = wire.find("STARTTLS", first + 1);
    // STARTTLS must be on the wire twice: once answered with 503, once accepted.
    ASSERT_NE(second, std::string::npos) << wire;
    // EHLO came between the two, and the login came after TLS.
    EXPECT_NE(wire.substr(first, second - first).find("EHLO client.test"), std::string::npos) << wire;
    // The login has to come after the peer's "(TLS)" mark, or the password would have gone over
    // the plain connection.
    EXPECT_GT(wire.find("AUTH LOGIN"), wire.find("(TLS)")) << wire;
    EXPECT_NE(peer.Message(1).find("Over TLS."), std::string::npos);
}

TEST(SmtpSession, ALoginNeverCrossesAPlainConnectionTheServerOffersToProtect)
{
    ASSERT_TRUE(TrustTestCa());
    const TestPki& pki = GetTestPki();
    struct Case {
        const char* name;
        std::string cert, key;
        bool sent;
        const char* reason;
    };
    // The last two certificates fail for different reasons: one is not signed by the test CA, the
    // other is for a different name. In both cases the send must fail rather than go on without
    // TLS.
    const Case cases[] = {
        {"verified", pki.serverCert, pki.serverKey, true, "TLS connection established."},
        {"self-signed", pki.selfSignedCert, pki.selfSignedKey, false, "Failed to establish TLS connection."},
        {"another name", pki.wrongNameCert, pki.wrongNameKey, false, "Failed to establish TLS connection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Peer& peer = ScriptedTlsPeer("default", c.cert, c.key);
        ClsMailMan man;
        Configure(man, peer);
        // SetStartTls is not called here. Having a login to send is enough to make the client use
        // the STARTTLS that the server offers.
        man.SetSmtpUsername("user");
        man.SetSmtpPassword("secret");
        std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}, "Protected.\r\n"));
        EXPECT_EQ(man.SendEmail(email.get(), nullptr), c.sent) << ErrorText(man);
        EXPECT_NE(ErrorText(man).find(c.reason), std::string::npos) << ErrorText(man);
        std::string wire = peer.Wire();
        // Shows that TLS was attempted in each case, so a missing AUTH below means that the client
        // held the login back.
        ASSERT_NE(wire.find("STARTTLS"), std::string::npos) << wire;
        if (c.sent)
            EXPECT_GT(wire.find("AUTH "), wire.find("(TLS)")) << wire;
        else
            EXPECT_EQ(wire.find("AUTH "), std::string::npos) << wire;
    }

    // Without a login the connection stays as the server offers it.
    const Peer& peer = ScriptedTlsPeer("plainsend", pki.selfSignedCert, pki.selfSignedKey);
    ClsMailMan man;
    Configure(man, peer);
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}, "Plain.\r\n"));
    // No user name is set, so there is no password to protect, and the self-signed certificate is
    // never looked at.
    EXPECT_TRUE(man.SendEmail(email.get(), nullptr)) << ErrorText(man);
    EXPECT_EQ(peer.Wire().find("STARTTLS"), std::string::npos) << peer.Wire();
}

TEST(SmtpSession, NtlmLoginCheckedByAnIndependentVerifier)
{
    struct Case {
        const char* scenario;
        const char* forced;
        const char* domain;
        const char* user;
        const char* password;
        bool ok;
        const char* expected;
    };
    // The second and third cases change one value each, the password and the domain, so each of
    // them has to be part of what the verifier checks.
    const Case cases[] = {
        {"ntlm", "", "Domain", "user", "Password", true, "login_method: NTLM"},
        {"ntlm", "", "Domain", "user", "Wrong-Password", false, "Failed to login using NTLM method"},
        {"ntlm", "", "Other", "user", "Password", false, "Logon denied.  Check username, password, and domain"},
        // No MSN package here: LOGIN is spoken instead.
        {"msn", "", "", "user", "secret", true, "alt_login_method: LOGIN"},
    };
    for (const Case& c : cases) {
        const Peer& peer = ScriptedPeer(c.scenario);
        // A new session for each case, so a login that succeeded cannot be reused by the next one.
        SmtpConnImpl session;
        session.setHeloHostName("client.test");
        TextLog log;
        EXPECT_EQ(session.smtpConnect("127.0.0.1", peer.port, c.user, c.password, c.domain, c.forced, 10, 10000, log,
                      nullptr, nullptr, nullptr),
            c.ok)
            << c.scenario << " " << c.password << "\n" << log.text;
        EXPECT_NE(log.text.find(c.expected), std::string::npos) << log.text;
        EXPECT_EQ(log.text.find(c.password), std::string::npos) << log.text;
        // No client token (NTLMSSP messages 1 and 3 in base64) in the transcript either.
        EXPECT_EQ(session.transcript().find("TlRMTVNTUAABAAAA"), std::string::npos) << session.transcript();
        EXPECT_EQ(session.transcript().find("TlRMTVNTUAADAAAA"), std::string::npos) << session.transcript();
    }
    // Asks for the peer by name again and gets the one used in the loop, with its record.
    EXPECT_NE(ScriptedPeer("ntlm").Wire().find("AUTH NTLM"), std::string::npos);
}

TEST(SmtpSession, DistributionListAsBccBatchesOfAHundred)
{
    const Peer& peer = ScriptedPeer("bcc");
    std::string file = TempFolder() + "/list.txt";
    {
        // The inner block closes the file, so all 250 lines are on disk before the list is read.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 250; ++i)
            out << "member" << i << "@example.test\r\n";
    }
    ClsMailMan man;
    Configure(man, peer);
    // Turns off one message per address, so the addresses of the list share messages and are named
    // only in RCPT TO.
    man.SetOneMessagePerAddress(false);
    std::unique_ptr<ClsEmail> email(NewEmail({"ignored@example.test"}));
    email->GetEmail2()->SetHeaderField("TVX-FileDistList", file.c_str());
    ASSERT_TRUE(man.SendEmail(email.get(), nullptr)) << ErrorText(man);
    std::vector<int> batches;
    std::istringstream wire(peer.Wire());
    for (std::string line; std::getline(wire, line);) {
        // Each MAIL FROM opens a new batch, and each RCPT TO adds to the last one. The check for
        // an empty list keeps back() from being called before the first batch. 250 addresses must
        // give 100, 100 and 50.
        if (line.find(" MAIL FROM:") != std::string::npos)
            batches.push_back(0);
        else if (line.find(" RCPT TO:") != std::string::npos && !batches.empty())
            ++batches.back();
    }
    EXPECT_EQ(batches, (std::vector<int> {100, 100, 50}));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(peer.Message(n).find("member"), std::string::npos) << "list addresses leaked into the header";
        EXPECT_EQ(peer.Message(n).find("ignored@"), std::string::npos);
    }
}

TEST(SmtpSession, RefusedMailFromLogsTheTranscriptWithoutSecrets)
{
    // DIGEST-MD5 alone is not spoken, so the server refuses the unauthenticated MAIL FROM.
    const Peer& peer = ScriptedPeer("digest");
    ClsMailMan man;
    Configure(man, peer);
    man.SetSmtpUsername("user");
    man.SetSmtpPassword("s3cret-Pa55");
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
    // The login is skipped and not failed, so the refusal comes only at MAIL FROM. Both reasons
    // must be in the log, or the user would see a refused sender without the cause.
    EXPECT_FALSE(man.SendEmail(email.get(), nullptr));
    std::string log = ErrorText(man);
    EXPECT_NE(log.find("DIGEST-MD5 login method not supported"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed when sending MAIL FROM:<sender@example.test>"), std::string::npos) << log;
    // The transcript follows, with the server's refusal in it.
    EXPECT_NE(log.find("530 authentication required"), std::string::npos) << log;
    EXPECT_NE(log.find("EHLO client.test"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret-Pa55"), std::string::npos) << log;
}

TEST(SmtpSession, PreparedCopyAndSentMailFile)
{
    const Peer& peer = ScriptedPeer("prepare");
    ClsMailMan man;
    Configure(man, peer);
    std::string sentFile = TempFolder() + "/sent.txt";
    man.SetSentMailFile(sentFile.c_str());
    std::unique_ptr<ClsEmail> email(NewEmail({"a@example.test"}));
    Email2* mail = email->GetEmail2();
    // These headers are instructions for the sending. The receipt request becomes a
    // Disposition-Notification-To header, the Bcc address becomes a further RCPT TO, and
    // Return-Path replaces the sender in MAIL FROM. None of the three may be in the message
    // itself.
    mail->SetHeaderField("TVX-ReturnReceipt", "YES");
    mail->SetHeaderField("TVX-Bcc", "hidden@example.test");
    mail->SetHeaderField("Return-Path", "<bounce@example.test>");
    ASSERT_TRUE(man.SendEmail(email.get(), nullptr)) << ErrorText(man);
    std::string wire = peer.Wire(), message = peer.Message(1);
    EXPECT_NE(wire.find("MAIL FROM:<bounce@example.test>"), std::string::npos) << wire;
    EXPECT_NE(wire.find("RCPT TO:<hidden@example.test>"), std::string::npos) << wire;
    EXPECT_NE(message.find("Disposition-Notification-To: <sender@example.test>"), std::string::npos) << message;
    EXPECT_EQ(message.find("TVX-"), std::string::npos) << message;
    EXPECT_EQ(message.find("Return-Path"), std::string::npos) << message;
    EXPECT_EQ(message.find("hidden@"), std::string::npos) << message;
    // The caller's e-mail is left as it was.
    torvane::StringBuffer value;
    // The changes are made on a copy. If they were made on the caller's e-mail, a second send of
    // it would lose the receipt and the Bcc recipient.
    EXPECT_TRUE(mail->GetHeaderField("TVX-ReturnReceipt", value));
    // The file holds what went out.
    std::string sent = ReadFile(sentFile);
    // Compared with what the server received, so the file must hold the message exactly as sent,
    // between the two marker lines.
    EXPECT_EQ(sent, "--BEGIN SENT TORVANE EMAIL--\n" + message + "\n--END SENT TORVANE EMAIL--\n");
}
