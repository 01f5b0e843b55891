#include "PostProcessTestSupport.h"

#include "postprocess/ActionEmail.h"
#include "postprocess/ActionFtp.h"
#include "postprocess/ActionImageGallery.h"
#include "postprocess/ActionZipAll.h"
#include "postprocess/PostProcessActions.h"
#include "postprocess/PostProcessDialogs.h"
#include "postprocess/PostProcessOutput.h"
#include "engine/ActionRegistry.h"
#include "resources/MessageBox.h"

#include <algorithm>

using namespace pptest;

namespace {

class OutputSelection : public ScratchTest { };

TEST_F(OutputSelection, FolderWalksListEveryFileOfEveryLevel)
{
    WriteFile(Root() / "tree" / "a.txt", "a");
    WriteFile(Root() / "tree" / "one" / "b.txt", "b");
    WriteFile(Root() / "tree" / "one" / "two" / "three" / "c.txt", "c");
    fs::create_directories(Root() / "tree" / "empty");
    // The link leads back to the top of the tree. Following it would list the same files again
    // under one/loop, so the exact list below also proves that it isn't followed.
    fs::create_directory_symlink(Root() / "tree", Root() / "tree" / "one" / "loop");
    // The list starts with an entry to show that the walk appends and doesn't clear.
    std::vector<std::u16string> files { u"kept" };
    // Three files are added here although the result is 4, so don't use the result as the number
    // of files added.
    EXPECT_EQ(CollectFolderFiles(U(Root() / "tree"), files), 4);
    std::string base = (Root() / "tree").string();
    std::vector<std::u16string> expected { u"kept", U(base + "/a.txt"), U(base + "/one/b.txt"), U(base + "/one/two/three/c.txt") };
    EXPECT_EQ(files, expected);
    std::vector<std::u16string> none;
    // An empty folder and a missing one look the same to the caller: 0, and no error.
    EXPECT_EQ(CollectFolderFiles(U(Root() / "tree" / "empty"), none), 0);
    EXPECT_EQ(CollectFolderFiles(U(Root() / "missing"), none), 0);
}

TEST_F(OutputSelection, ThePreviousOutputOnDiskWinsElseTheCollectedOutputs)
{
    WriteFile(Root() / "archive.zip", "zip");
    fs::create_directories(Root() / "gallery");
    // One target has a recorded output and the other has none, which separates the two sources of
    // a collected path. Neither image exists on disk; only the paths matter.
    auto saved = MakeTarget(Root() / "in" / "a.jpg", Root() / "out" / "a.jpg");
    auto unsaved = MakeTarget(Root() / "in" / "b.jpg");
    struct Case {
        const char* name;
        std::u16string previous;
        PostProcessOutput::Kind kind;
    };
    // The first two paths exist and are told apart as folder and file. The third names something
    // that isn't there, and that counts as no previous output, just like the empty string.
    const Case cases[] = {
        { "folder", U(Root() / "gallery") + u"/", PostProcessOutput::PREVIOUS_FOLDER },
        { "file", U(Root() / "archive.zip"), PostProcessOutput::PREVIOUS_FILE },
        { "gone", U(Root() / "gone.zip"), PostProcessOutput::COLLECTED_FILES },
        { "empty", u"", PostProcessOutput::COLLECTED_FILES },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = RefPtr<FixedOutputAction>::Adopt(new FixedOutputAction(c.previous));
        auto action = RefPtr<CActionZipAll>::Adopt(new CActionZipAll);
        // The stack puts the fixed-output action ahead of the one under test and feeds it both
        // targets. It is held in a variable so that it is still alive when the selection looks for
        // the previous output.
        auto stack = StackFor(action.get(), { saved, unsaved }, before.get());
        PostProcessOutput output = SelectPostProcessOutput(*action);
        EXPECT_EQ(output.kind, c.kind);
        if (c.kind == PostProcessOutput::COLLECTED_FILES) {
            // The saved target contributes its output path, the unsaved one falls back to its
            // source path, and the order is that in which they were processed.
            EXPECT_EQ(output.files, (std::vector<std::u16string> { U(Root() / "out" / "a.jpg"), U(Root() / "in" / "b.jpg") }));
        } else {
            // The path comes back exactly as the earlier action gave it, including the folder's
            // trailing slash, and the collected files are not mixed in.
            EXPECT_EQ(output.path, c.previous);
            EXPECT_TRUE(output.files.empty());
        }
    }
    // The first action of a stack has no previous output.
    auto first = RefPtr<CActionZipAll>::Adopt(new CActionZipAll);
    auto stack = StackFor(first.get(), { saved });
    EXPECT_EQ(SelectPostProcessOutput(*first).kind, PostProcessOutput::COLLECTED_FILES);
}

// Plays the user in the property dialogs. Each method first copies the values it was handed, so a
// test can see what the action offered, then overwrites them and returns the chosen answer. The
// overwriting happens even when the answer is IDCANCEL, which is what makes the cancel checks
// meaningful: an action that took the values without looking at the answer would be caught.
class AcceptingDialogs : public PostProcessPropertyDialogs {
public:
    int RunZipAllDialog(ZipAllDialogValues& values) override
    {
        seenZip = values;
        values.zipPath = u"/new.zip";
        values.passwordProtect = 1;
        values.password = u"pw";
        return answer;
    }
    int RunGalleryDialog(GalleryDialogValues& values) override
    {
        seenGallery = values;
        values.theme = u"midnight";
        values.thumbsPerPage = 12;
        return answer;
    }
    int RunEmailDialog(EmailDialogValues& values) override
    {
        seenEmail = values;
        values.smtpHost = u"mail.example.test";
        values.smtpPort = 587;
        values.smtpUser = u"me";
        values.smtpPassword = u"pw";
        values.auth = 1;
        values.fromAddress = u"me@example.test";
        values.recipients = u"you@example.test";
        values.subject = u"Pictures";
        values.message = u"Here";
        return answer;
    }
    int RunFtpDialog(FtpDialogValues& values) override
    {
        seenFtp = values;
        values.password = u"pw";
        values.username = u"me";
        values.destinationDir = u"/www";
        values.host = u"ftp.example.test";
        values.port = 2121;
        values.passive = 1;
        return answer;
    }
    // Set by the test before it opens a dialog; it holds for every later dialog until changed.
    int answer = IDOK;
    ZipAllDialogValues seenZip;
    GalleryDialogValues seenGallery;
    EmailDialogValues seenEmail;
    FtpDialogValues seenFtp;
};

// Every property of the action as "name=value" lines, in name order.
std::string Properties(CAction& action, const std::vector<std::u16string>& names)
{
    std::string text;
    for (const std::u16string& name : names) {
        // Declared inside the loop so that a property that sets nothing shows as empty instead of
        // repeating the previous value.
        std::u16string value;
        action.GetPropertyString(name, value);
        text += N(name) + "=" + N(value) + "\n";
    }
    return text;
}

TEST_F(OutputSelection, PropertyDialogsExchangeEveryPropertyAndACancelChangesNothing)
{
    AcceptingDialogs dialogs;
    // The setter keeps the address of a local object, so it has to be reset to null before this
    // test returns.
    SetPostProcessPropertyDialogs(&dialogs);
    auto zip = RefPtr<CActionZipAll>::Adopt(new CActionZipAll);
    auto gallery = RefPtr<CActionImageGallery>::Adopt(new CActionImageGallery);
    zip->SetPropertyString(u"zippath", u"/old.zip");
    gallery->SetPropertyString(u"destinationdir", u"/web");

    dialogs.answer = IDCANCEL;
    // Setting the properties above may already have marked the actions as changed. Clearing the
    // flag makes the later check speak for the dialog alone.
    zip->SetDirty(false);
    gallery->SetDirty(false);
    EXPECT_FALSE(zip->ShowPropertyDialog(0, nullptr));
    EXPECT_FALSE(gallery->ShowPropertyDialog(0, nullptr));
    EXPECT_FALSE(zip->IsDirty());
    EXPECT_FALSE(gallery->IsDirty());
    std::u16string text;
    zip->GetPropertyString(u"zippath", text);
    EXPECT_EQ(text, u"/old.zip");
    // The dialog was offered the property set above, while the thumbnail count and title below
    // were never set and so show the defaults.
    EXPECT_EQ(dialogs.seenZip.zipPath, u"/old.zip");
    EXPECT_EQ(dialogs.seenGallery.destinationDir, u"/web");
    EXPECT_EQ(dialogs.seenGallery.thumbsPerPage, 20);
    EXPECT_EQ(dialogs.seenGallery.title, u"Vornalt Gallery");

    dialogs.answer = IDOK;
    EXPECT_TRUE(zip->ShowPropertyDialog(0, nullptr));
    EXPECT_TRUE(gallery->ShowPropertyDialog(0, nullptr));
    EXPECT_TRUE(zip->IsDirty());
    int number = 0;
    zip->GetPropertyString(u"zippath", text);
    EXPECT_EQ(text, u"/new.zip");
    zip->GetPropertyInt(u"password_protect", number);
    EXPECT_EQ(number, 1);
    gallery->GetPropertyString(u"theme", text);
    EXPECT_EQ(text, u"midnight");
    gallery->GetPropertyInt(u"thumbsperpage", number);
    EXPECT_EQ(number, 12);
    SetPostProcessPropertyDialogs(nullptr);

    // Without installed dialogs (command-line runs) every dialog is cancelled.
    EXPECT_FALSE(zip->ShowPropertyDialog(0, nullptr));
}

TEST_F(OutputSelection, TheDeliveryDialogsExchangeEveryProperty)
{
    AcceptingDialogs dialogs;
    SetPostProcessPropertyDialogs(&dialogs);
    auto email = RefPtr<CActionEmail>::Adopt(new CActionEmail);
    auto ftp = RefPtr<CActionFtp>::Adopt(new CActionFtp);
    // These strings are the keys under which the actions store their values, so smtp_Pass and
    // kPropPassword must keep their spelling. The expected texts further down follow the order of
    // these lists.
    const std::vector<std::u16string> emailNames { u"smtp_host", u"smtp_port", u"smtp_user", u"smtp_Pass", u"auth",
        u"email_subject", u"email_message", u"from_address", u"recipients" };
    const std::vector<std::u16string> ftpNames { u"kPropPassword", u"username", u"destinationdir", u"ftphost", u"ftpport",
        u"passiveftp" };
    // A snapshot of all properties as text, compared again after the cancel, shows a change in any
    // of them without a check for each.
    std::string emailBefore = Properties(*email, emailNames);
    std::string ftpBefore = Properties(*ftp, ftpNames);

    dialogs.answer = IDCANCEL;
    email->SetDirty(false);
    ftp->SetDirty(false);
    EXPECT_FALSE(email->ShowPropertyDialog(0, nullptr));
    EXPECT_FALSE(ftp->ShowPropertyDialog(0, nullptr));
    EXPECT_FALSE(email->IsDirty());
    EXPECT_FALSE(ftp->IsDirty());
    EXPECT_EQ(Properties(*email, emailNames), emailBefore);
    EXPECT_EQ(Properties(*ftp, ftpNames), ftpBefore);
    EXPECT_EQ(dialogs.seenEmail.smtpPort, 25);
    EXPECT_EQ(dialogs.seenEmail.subject, u"Vornalt Has Sent You A Message");
    EXPECT_EQ(dialogs.seenFtp.port, 21);

    dialogs.answer = IDOK;
    EXPECT_TRUE(email->ShowPropertyDialog(0, nullptr));
    EXPECT_TRUE(ftp->ShowPropertyDialog(0, nullptr));
    EXPECT_TRUE(email->IsDirty());
    EXPECT_TRUE(ftp->IsDirty());
    // Numeric properties are read through the string getter too, so the port given as 587 comes
    // back as its decimal text.
    EXPECT_EQ(Properties(*email, emailNames),
        "smtp_host=mail.example.test\nsmtp_port=587\nsmtp_user=me\nsmtp_Pass=pw\nauth=1\nemail_subject=Pictures\n"
        "email_message=Here\nfrom_address=me@example.test\nrecipients=you@example.test\n");
    EXPECT_EQ(Properties(*ftp, ftpNames),
        "kPropPassword=pw\nusername=me\ndestinationdir=/www\nftphost=ftp.example.test\nftpport=2121\npassiveftp=1\n");
    SetPostProcessPropertyDialogs(nullptr);
}

TEST_F(OutputSelection, TheRegistryCreatesTheBuiltActions)
{
    RegisterPostProcessActions();
    // Registering a second time is deliberate: the lookups below must still work after a repeat.
    RegisterPostProcessActions();
    // The type is written in capitals here and in small letters for the others; both find their
    // action, so the lookup ignores case.
    auto zip = RefPtr<CAction>::Adopt(CreateActionByType(u"BUILTIN_ZIPALL"));
    auto gallery = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin_imagegallery"));
    ASSERT_TRUE(zip);
    ASSERT_TRUE(gallery);
    EXPECT_NE(dynamic_cast<CActionZipAll*>(zip.get()), nullptr);
    EXPECT_NE(dynamic_cast<CActionImageGallery*>(gallery.get()), nullptr);
    EXPECT_EQ(zip->GetDescription(),
        u"Zips up the output of the main actions or, if the previous super action has output zip up the output from that");
    // Adopt takes over the reference that creation handed out without adding one. A count of 1
    // shows that nobody else, the registry included, holds on to the new action.
    EXPECT_EQ(gallery->ReferenceCount(), 1);
    auto email = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin_email"));
    auto ftp = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin_ftp"));
    EXPECT_NE(dynamic_cast<CActionEmail*>(email.get()), nullptr);
    EXPECT_NE(dynamic_cast<CActionFtp*>(ftp.get()), nullptr);
    EXPECT_EQ(email->GetDescription(), u"Attaches the output files from the main actions to one or more recipients.  Mix with "
                                       u"other Super Actions to send other output.");
    EXPECT_EQ(ftp->GetName(), u"FTP");
}

// Beside the runs against real servers: which line of a component's log (as the component renders
// it, contexts indented) names a failure. A reply quoted in a transcript of several lines is no
// refusal; a socket error after the last refusal ended the call; a reply of several lines is
// named by its last line; a number alone is no reply.
TEST_F(OutputSelection, AFailureIsNamedByWhatEndedTheCall)
{
    // Every case starts with these lines, as a real log does. The date holds numbers that must not
    // be taken for a reply.
    const std::u16string head = u"TorvaneLog:\r\n  SendEmail:\r\n    DllDate: Sep 21 2007\r\n";
    struct Case {
        const char* name;
        std::u16string body;
        std::u16string reason;
    };
    // In the first case the 502 stands in an unindented transcript, so the socket error is named.
    // In the second the socket errors come after the 550, so the first of them wins and the
    // refused address is added in brackets. In the third the order is reversed and the 550 wins,
    // without its tag. The 587 of smtp_port is no reply, so the closing line is used, whereas 554
    // counts even without text because its tag marks it as a response code.
    const Case cases[] = {
        { "a refusal quoted in the transcript", u"    SocketError: connection reset by the other end\r\n    Failed when sending end-of-body\r\n"
              u"    220 peer\r\nEHLO vm\r\n502 5.5.1 EHLO not implemented here\r\nHELO vm\r\n250 peer\r\n    Send failed.\r\n",
            u"connection reset by the other end" },
        { "a refusal gone past, then a reset", u"    550 5.1.1 Mailbox unavailable\r\n    bad_address: refuse@example.test\r\n"
              u"    SocketError: connection reset by the other end\r\n    SocketError: connection aborted\r\n",
            u"connection reset by the other end (not sent to refuse@example.test)" },
        { "a reset, then the refusal that ended the call", u"    SocketError: connection timed out\r\n    FtpResponse: 550 No such file\r\n    Failed.\r\n",
            u"550 No such file" },
        { "a reply of several lines", u"    FtpResponse: 550-The name was refused\r\n550 the name is taken\r\n    Failed.\r\n", u"550 the name is taken" },
        { "a reply of several lines whose first ends in a colon",
            u"    StorResponse: 550-Upload refused:\r\n the folder is closed for uploads.\r\n550 Contact the web master.\r\n    STOR failed\r\n",
            u"550 Contact the web master." },
        { "a number alone", u"    Connecting to 127.0.0.1\r\n    smtp_port: 587\r\n    Failed to connect\r\n", u"Failed to connect" },
        { "a code under a code's tag", u"    GotResponseCode: 554\r\n    Failed when sending DATA command\r\n", u"554" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(N(ComponentFailureReason(head + c.body)), N(c.reason));
    }
}

}
