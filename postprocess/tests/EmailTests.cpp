// The e-mail action against a real SMTP server (aiosmtpd on the loopback address).

#include "PostProcessTestSupport.h"

#include "postprocess/ActionEmail.h"
#include "postprocess/PostProcessOutput.h"

#include <algorithm>

using namespace pptest;

namespace {

// Each test gets a fresh action with valid settings for the SMTP peer, which the whole process
// shares. Since the peer's messages and wire log pile up over the tests, a test finds its own
// message by the number Run gives it, and its own part of the log by the size noted beforehand.
class Email : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        m_peers = &GetDeliveryPeers();
        // A fatal failure here keeps the test body from running, so the tests can use the peer
        // without checking it again.
        ASSERT_TRUE(m_peers->Started());
        m_action = RefPtr<CActionEmail>::Adopt(new CActionEmail);
        m_action->SetPropertyString(u"smtp_host", u"127.0.0.1");
        m_action->SetPropertyInt(u"smtp_port", m_peers->smtpPort);
        m_action->SetPropertyString(u"from_address", u"vornalt@example.test");
        m_action->SetPropertyString(u"recipients", u"ann@example.test");
    }

    // Runs the action over the targets (after `before` when given); returns the code and, in
    // `message`, the number of the message it sent (0 when none arrived).
    int Run(const std::vector<RefPtr<CImageFileTarget>>& targets, int& message, CAction* before = nullptr)
    {
        // Messages are numbered by the peer's running count: with 4 before and 5 after, the new
        // one is message 5. An unchanged count gives 0, which is how a test sees that nothing was
        // sent.
        int count = m_peers->MessageCount();
        // Held in a local so that the stack lives until PostProcess has returned.
        auto stack = StackFor(m_action.get(), targets, before);
        int code = m_action->PostProcess();
        int after = m_peers->MessageCount();
        EXPECT_LE(after, count + 1);
        message = after > count ? after : 0;
        return code;
    }

    // The peer's wire-log lines about message n.
    std::string Envelope(int n)
    {
        std::string wire = ReadFile(m_peers->MailFolder() / "wire.log");
        // The blank after the number keeps message 1 from matching "MESSAGE 12 ". What is returned
        // is the rest of that line, sender and recipients, or empty text when the message has no
        // line.
        std::string key = "MESSAGE " + std::to_string(n) + " ";
        std::size_t at = wire.find(key);
        if (at == std::string::npos)
            return std::string();
        return wire.substr(at + key.size(), wire.find('\n', at) - at - key.size());
    }

    // `count` small files of different content in a folder.
    std::vector<RefPtr<CImageFileTarget>> Files(int count)
    {
        std::vector<RefPtr<CImageFileTarget>> targets;
        // Size and fill letter both depend on i, so swapped or cut contents show up: file 1 is
        // "picture 1" and 100 times 'b', file 2 is "picture 2" and 200 times 'c'. Only the output
        // under "out" is written; the source path under "in" is just a name.
        for (int i = 1; i <= count; ++i) {
            fs::path file = Root() / "out" / ("picture-" + std::to_string(i) + ".jpg");
            WriteFile(file, "picture " + std::to_string(i) + std::string(std::size_t(i) * 100, char('a' + i)));
            targets.push_back(MakeTarget(Root() / "in" / file.filename(), file));
        }
        return targets;
    }

    // Points at the peers shared by the process; the fixture does not own them.
    const DeliveryPeers* m_peers = nullptr;
    RefPtr<CActionEmail> m_action;
};

TEST_F(Email, DefaultsAndValidationInOrder)
{
    // The fixture's action is already filled in, so defaults need one that nobody has touched.
    auto fresh = RefPtr<CActionEmail>::Adopt(new CActionEmail);
    EXPECT_EQ(fresh->GetName(), u"E-Mail");
    EXPECT_EQ(fresh->GetTypeKey(), u"builtin_email");
    EXPECT_EQ(fresh->GetOutputPath(), u"");
    int port = 0;
    std::u16string subject, message;
    fresh->GetPropertyInt(u"smtp_port", port);
    fresh->GetPropertyString(u"email_subject", subject);
    fresh->GetPropertyString(u"email_message", message);
    EXPECT_EQ(port, 25);
    EXPECT_EQ(subject, u"Vornalt Has Sent You A Message");
    EXPECT_EQ(message, u"This email was generated using Vornalt");

    // These three settings break what the defaults leave valid, while server, sender and
    // recipients are still empty. Together that gives all six problems, and the comparison fixes
    // their order as well as their wording.
    fresh->SetPropertyInt(u"auth", 1);
    fresh->SetPropertyInt(u"smtp_port", 0);
    fresh->SetPropertyString(u"email_subject", u"");
    std::vector<std::u16string> problems;
    EXPECT_FALSE(fresh->Validate(problems));
    EXPECT_EQ(problems,
        (std::vector<std::u16string> {
            u"You specify that your SMTP server requires authentication but not specify a username or password",
            u"You must specify a valid SMTP port number", u"You must specify an SMTP server", u"You must specify a from address",
            u"You must specify at least one e-mail recipient", u"You must specify a subject for your email" }));
    // Emptied so that the list holds only what the second Validate finds.
    problems.clear();
    EXPECT_TRUE(m_action->Validate(problems));
    EXPECT_TRUE(problems.empty());
}

// Pieces are cut at ';', trimmed of blanks and tabs, and dropped when nothing is left. The second
// text gives four pieces, of which the last two are a single blank each, so two addresses remain.
// A list of separators alone gives no recipient, which the action later refuses with code 21.
TEST_F(Email, RecipientsAreSplitAndTrimmed)
{
    EXPECT_EQ(SplitRecipients(u"a@x.test;;b@y.test;"), (std::vector<std::u16string> { u"a@x.test", u"b@y.test" }));
    EXPECT_EQ(SplitRecipients(u" a@x.test ;\tb@y.test\t; ; "), (std::vector<std::u16string> { u"a@x.test", u"b@y.test" }));
    EXPECT_TRUE(SplitRecipients(u" ; ;;").empty());
}

// The message still goes without a file that cannot be read; the action names it as left out, so
// that the run counts the missing file.
TEST_F(Email, TheCollectedOutputsGoToEveryRecipientAndAnUnreadableOneIsLeftOut)
{
    auto targets = Files(3);
    // Nothing saved the second one: it goes under its source path.
    WriteFile(Root() / "in" / "source-only.png", "png bytes");
    // Placed second on purpose, so that the attachments below also prove the order of the targets
    // is kept.
    targets.insert(targets.begin() + 1, MakeTarget(Root() / "in" / "source-only.png"));
    // Removed only after its target was made: the action still has the path and meets the missing
    // file when it attaches.
    fs::remove(Root() / "out" / "picture-3.jpg");
    m_action->SetPropertyString(u"recipients", u"ann@example.test;; \tbob@example.test ;");
    m_action->SetPropertyString(u"email_subject", u"Holiday pictures");
    m_action->SetPropertyString(u"email_message", u"Here they are.");
    // Without "auth" the login is not used even when it is filled in.
    m_action->SetPropertyString(u"smtp_user", u"mailer");
    // A password the peer would refuse: if the login were tried after all, the run would fail
    // instead of returning 0.
    m_action->SetPropertyString(u"smtp_Pass", u"wrong");

    // The peer serves every test of this process: only what this test sent is read.
    const std::size_t wireBefore = ReadFile(m_peers->MailFolder() / "wire.log").size();
    int message = 0;
    // A file left out does not change the code. The caller learns of it from GetLeftOut and the
    // log line, both checked below.
    ASSERT_EQ(Run(targets, message), 0);
    ASSERT_GT(message, 0);
    EXPECT_EQ(Envelope(message), "FROM:vornalt@example.test TO:ann@example.test,bob@example.test");
    std::string text = m_peers->Message(message);
    EXPECT_NE(text.find("Subject: Holiday pictures"), std::string::npos) << text;
    EXPECT_NE(text.find("Here they are."), std::string::npos);
    EXPECT_EQ(ReadFile(m_peers->MailFolder() / "wire.log").substr(wireBefore).find("AUTH"), std::string::npos);

    // Four targets went in and three attachments come out, each under its bare file name and with
    // its exact bytes.
    auto attachments = MessageAttachments(message, Root());
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(attachments[0], std::make_pair(std::string("picture-1.jpg"), ReadFile(Root() / "out" / "picture-1.jpg")));
    EXPECT_EQ(attachments[1], std::make_pair(std::string("source-only.png"), std::string("png bytes")));
    EXPECT_EQ(attachments[2], std::make_pair(std::string("picture-2.jpg"), ReadFile(Root() / "out" / "picture-2.jpg")));
    const std::string missing = (Root() / "out" / "picture-3.jpg").string();
    ASSERT_EQ(m_action->GetLeftOut().size(), 1u);
    EXPECT_EQ(N(m_action->GetLeftOut()[0].path), missing);
    const std::string why = N(m_action->GetLeftOut()[0].reason);
    EXPECT_FALSE(why.empty());
    // The reason from GetLeftOut is reused here, so the log must give the same words as the action
    // does.
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "ERROR: E-Mail: Unable to attach " + missing
                                    + "; the message is sent without it: " + why }));
}

// With nothing collected and no previous output, the message goes with its text alone.
TEST_F(Email, NothingToAttachSendsTheTextAlone)
{
    m_action->SetPropertyString(u"email_message", u"Nothing came of the run.");
    int message = 0;
    // An empty target list is not an error: the code is 0, nothing counts as left out and nothing
    // is logged.
    ASSERT_EQ(Run({}, message), 0);
    ASSERT_GT(message, 0);
    EXPECT_TRUE(MessageAttachments(message, Root()).empty());
    EXPECT_NE(m_peers->Message(message).find("Nothing came of the run."), std::string::npos);
    EXPECT_TRUE(m_action->GetLeftOut().empty());
    EXPECT_TRUE(ActionLogLines().empty());
}

TEST_F(Email, ALoginIsUsedWhenAskedAndARefusedOneFailsWithTheMailersText)
{
    m_action->SetPropertyInt(u"auth", 1);
    m_action->SetPropertyString(u"smtp_user", u"mailer");
    m_action->SetPropertyString(u"smtp_Pass", u"secret");
    // Everything the wire log holds beyond this size belongs to the run that follows.
    const std::size_t wireBefore = ReadFile(m_peers->MailFolder() / "wire.log").size();
    int message = 0;
    ASSERT_EQ(Run(Files(1), message), 0);
    EXPECT_GT(message, 0);
    EXPECT_EQ(MessageAttachments(message, Root()).size(), 1u);
    std::string wire = ReadFile(m_peers->MailFolder() / "wire.log").substr(wireBefore);
    // The mailer picks the mechanism, so either one counts, as long as the peer accepted it.
    EXPECT_TRUE(wire.find("AUTH PLAIN ok") != std::string::npos || wire.find("AUTH LOGIN ok") != std::string::npos) << wire;

    // The same action runs again with only the password changed, so the refusal can have no other
    // cause.
    m_action->SetPropertyString(u"smtp_Pass", u"guessed");
    EXPECT_EQ(Run(Files(1), message), 23);
    EXPECT_EQ(message, 0);
    std::vector<std::string> lines = ActionLogLines();
    // One line for two runs: the successful one logs nothing.
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 is a test for the start of the line. What follows is the mailer's own
    // text, which is not fixed here.
    EXPECT_EQ(lines[0].rfind("ERROR: E-Mail: Unable to send email: email error information follows: ", 0), 0u) << lines[0];
    EXPECT_EQ(ReadFile(Root() / "vornalt.log").find("guessed"), std::string::npos) << "the password reached the log";
}

TEST_F(Email, LineBreaksInAddressesAndTheSubjectAddNoRecipientOrHeader)
{
    // Only ';' separates recipients, so the second address and its line break stay one entry. That
    // entry is refused as a whole and logged with the break written as \r\n, while ann still gets
    // the message and the code is 0.
    m_action->SetPropertyString(u"recipients", u"ann@example.test;eve@example.test\r\nRCPT TO:<mallory@example.test>");
    m_action->SetPropertyString(u"email_subject", u"Hello\r\nBcc: mallory@example.test");
    int message = 0;
    ASSERT_EQ(Run(Files(1), message), 0);
    ASSERT_GT(message, 0);
    EXPECT_EQ(Envelope(message), "FROM:vornalt@example.test TO:ann@example.test");
    EXPECT_EQ(ReadFile(m_peers->MailFolder() / "wire.log").find("mallory"), std::string::npos);
    // Searched with the line break in front: the words may remain inside the subject, but must not
    // begin a header line.
    EXPECT_EQ(m_peers->Message(message).find("\nBcc:"), std::string::npos) << m_peers->Message(message);
    EXPECT_EQ(ActionLogLines(),
        (std::vector<std::string> { "ERROR: E-Mail: Unable to add the recipient eve@example.test\\r\\nRCPT TO:<mallory@example.test>" }));
}

TEST_F(Email, ThePreviousOutputIsAttachedInsteadOfTheCollectedFiles)
{
    auto targets = Files(2);
    WriteFile(Root() / "delivery" / "gallery.zip", "an archive");
    auto zip = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "delivery" / "gallery.zip")));
    int message = 0;
    // An earlier action with an output takes the place of the collected files: the two pictures
    // are not attached, only the archive.
    ASSERT_EQ(Run(targets, message, zip.get()), 0);
    auto attachments = MessageAttachments(message, Root());
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0], std::make_pair(std::string("gallery.zip"), std::string("an archive")));

    // A folder stands for every file below it.
    WriteFile(Root() / "site" / "index.html", "page");
    WriteFile(Root() / "site" / "thumbs" / "a.jpg", "thumb");
    WriteFile(Root() / "site" / "images" / "deep" / "a.jpg", "image");
    // The path ends in a slash here, and the action must still take it as the folder.
    auto folder = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(U(Root() / "site") + u"/"));
    ASSERT_EQ(Run(targets, message, folder.get()), 0);
    attachments = MessageAttachments(message, Root());
    std::vector<std::string> names;
    for (const auto& a : attachments)
        names.push_back(a.first);
    // The order in which a folder is walked is not fixed, so the names are sorted before
    // comparing. Both files called a.jpg are expected: attachments carry the bare file name, and
    // equal names are neither merged nor renamed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a.jpg", "a.jpg", "index.html" }));
}

TEST_F(Email, LimitsAndFailuresGiveTheirCodesAndSendNothing)
{
    int message = 0;
    // Exactly ten go in one message.
    ASSERT_EQ(Run(Files(10), message), 0);
    EXPECT_EQ(MessageAttachments(message, Root()).size(), 10u);
    EXPECT_TRUE(ActionLogLines().empty());

    // Codes by cause: 21 when no recipient is left, 22 for too many files, 23 when the mailer
    // fails, be it at the connection or at a recipient the server refuses.
    struct Case {
        const char* name;
        std::u16string recipients;
        int files;
        int port; // 0: the peer's
        int code;
        std::string line; // the start of the one log line
    };
    const int closed = RefusedLoopbackPort();
    const Case cases[] = {
        { "eleven files", u"ann@example.test", 11, 0, 22,
            "ERROR: E-Mail: Too many files (11 files to attach, at most 10 go in one message)" },
        { "no recipient", u" ; ;", 1, 0, 21, "ERROR: E-Mail: No email recipients specified" },
        { "closed port", u"ann@example.test", 1, closed, 23,
            "ERROR: E-Mail: Unable to send email: email error information follows: " },
        { "refused recipient", u"refuse@example.test", 1, 0, 23,
            "ERROR: E-Mail: Unable to send email: email error information follows: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is started afresh for each case, so the single line counted below can only come
        // from this one.
        fs::remove(Root() / "vornalt.log");
        // Recipients and port are set in every round because the action is shared and would keep
        // the values of the case before.
        m_action->SetPropertyString(u"recipients", c.recipients);
        m_action->SetPropertyInt(u"smtp_port", c.port ? c.port : m_peers->smtpPort);
        EXPECT_EQ(Run(Files(c.files), message), c.code);
        EXPECT_EQ(message, 0);
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    }
}

TEST_F(Email, APreviewSendsNothing)
{
    auto files = Files(1);
    auto stack = StackFor(m_action.get(), files);
    stack->RunInProcess(true, nullptr, files[0].get());
    int before = m_peers->MessageCount();
    // A preview returns 0 just as a delivery does, so only the peer's message count shows that
    // nothing went out.
    EXPECT_EQ(m_action->PostProcess(), 0);
    EXPECT_EQ(m_peers->MessageCount(), before);
}

}
