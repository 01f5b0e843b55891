// The upload action: settings, result codes, what reaches the fake service, progress and cancel.

#include "FlickrFake.h"

#include "engine/ActionRegistry.h"
#include "engine/ResultCodes.h"
#include "postprocess/PostProcessActions.h"
#include "postprocess/PostProcessDialogs.h"
#include "postprocess/flickr/ActionFlickr.h"
#include "postprocess/flickr/FlickrClient.h"
#include "postprocess/tests/PostProcessTestSupport.h"
#include "resources/MessageBox.h"

#include <cstdlib>
#include <functional>

using namespace flickrtest;
using namespace pptest;

namespace {

// Points the action at the fake service on the local machine and gives it a preset token, so a
// test can call PostProcess at once and then inspect the requests the fake received and the log
// lines written under the scratch root.
class ActionFlickrTest : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // The port goes into the endpoint text below, so setup stops here when the fake has none.
        ASSERT_GT(FakePort(), 0);
        ResetFake();
        std::string endpoint = "127.0.0.1:" + std::to_string(FakePort());
        // The last argument makes setenv replace a value already present, so a setting from the
        // outer environment cannot send the uploads elsewhere.
        setenv(kFlickrEndpointVariable, endpoint.c_str(), 1);
        m_action = RefPtr<CActionFlickr>::Adopt(new CActionFlickr);
        m_action->SetPropertyString(u"flickr_authkey", U(std::string(kPresetToken)));
    }
    void TearDown() override
    {
        // The variable belongs to the whole process; left in place, it would redirect clients made
        // by later tests that do not use this fixture.
        unsetenv(kFlickrEndpointVariable);
        ScratchTest::TearDown();
    }

    // Writes a 32 by 24 image for each name and returns the targets in the order of the names,
    // which the tests rely on when they compare the order of uploads and log lines.
    std::vector<RefPtr<CImageFileTarget>> Photos(const std::vector<std::string>& names)
    {
        std::vector<RefPtr<CImageFileTarget>> targets;
        for (const std::string& name : names) {
            WriteImage(Root() / name, 32, 24);
            targets.push_back(MakeTarget(Root() / name));
        }
        return targets;
    }

    // Runs the stack's post-process pass with a progress window on this thread that records the
    // progress reports and answers them with `reply` (1 when not set).
    int RunWithProgress(CActionStack& stack, std::function<LRESULT(const ProgressReport&)> reply = nullptr)
    {
        ProgressWindow window;
        window.reply = std::move(reply);
        int result = stack.RunPostProcess(window.Handle());
        // The window and its reports end with this function, so they are copied to the fixture
        // first; each run replaces the reports of the one before.
        progress = window.reports;
        return result;
    }

    RefPtr<CActionFlickr> m_action;
    std::vector<ProgressReport> progress;
};

// Stands in for the property dialog: it keeps what the action passed in and writes its answer back
// even when the result is IDCANCEL, so a cancelled run shows whether the action ignores changed
// values.
class RecordingDialog : public PostProcessPropertyDialogs {
public:
    int RunFlickrDialog(FlickrDialogValues& values) override
    {
        seen = values;
        values = answer;
        return result;
    }
    FlickrDialogValues seen;
    FlickrDialogValues answer;
    int result = IDOK;
};

}

TEST_F(ActionFlickrTest, SettingsDefaultsValidationAndTheDialogRoundTrip)
{
    RegisterPostProcessActions();
    auto created = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin_flickr"));
    ASSERT_TRUE(dynamic_cast<CActionFlickr*>(created.get()));
    EXPECT_EQ(created->GetName(), u"Flickr Upload");
    std::vector<std::u16string> problems;
    // A newly created action has no account key, and that must be its only problem; the fixture's
    // action, which has one, validates further down.
    EXPECT_FALSE(created->Validate(problems));
    EXPECT_EQ(problems, (std::vector<std::u16string> { u"No Flickr account to upload into has been setup" }));
    std::u16string text;
    // Starting at -1, a value no setting defaults to, shows that each call really wrote the 1 it
    // is checked for.
    int number = -1;
    ASSERT_TRUE(created->GetPropertyString(u"flickr_tags", text));
    EXPECT_EQ(text, u"");
    for (const char16_t* name : { u"flickr_contenttype", u"flickr_globalsearch", u"flickr_viewpublic",
             u"flickr_viewfriends", u"flickr_viewfamily" }) {
        ASSERT_TRUE(created->GetPropertyInt(name, number));
        EXPECT_EQ(number, 1);
    }
    problems.clear();
    EXPECT_TRUE(m_action->Validate(problems));
    EXPECT_TRUE(problems.empty());

    RecordingDialog dialog;
    // The members are filled in declaration order: content type 3, global search 0, public 0,
    // friends 1, family 0.
    dialog.answer = FlickrDialogValues { u"other-key", u"a b", 3, 0, 0, 1, 0 };
    // The installed dialog is a local of this test, so the previous one is put back at the end,
    // before the local goes away.
    PostProcessPropertyDialogs* previous = SetPostProcessPropertyDialogs(&dialog);
    EXPECT_TRUE(m_action->ShowPropertyDialog(TARGET_TYPE_IMAGE_FILE, nullptr));
    EXPECT_EQ(dialog.seen.authKey, U(std::string(kPresetToken)));
    EXPECT_EQ(dialog.seen.contentType, 1);
    m_action->GetPropertyString(u"flickr_authkey", text);
    EXPECT_EQ(text, u"other-key");
    m_action->GetPropertyInt(u"flickr_contenttype", number);
    EXPECT_EQ(number, 3);
    m_action->GetPropertyInt(u"flickr_globalsearch", number);
    EXPECT_EQ(number, 0);
    // The second run offers another key but cancels, so the key accepted in the first run must
    // survive.
    dialog.result = IDCANCEL;
    dialog.answer.authKey = u"ignored";
    EXPECT_FALSE(m_action->ShowPropertyDialog(TARGET_TYPE_IMAGE_FILE, nullptr));
    m_action->GetPropertyString(u"flickr_authkey", text);
    EXPECT_EQ(text, u"other-key");
    SetPostProcessPropertyDialogs(previous);
}

// Checks that a refused photo neither stops the photos after it nor disappears from the result:
// all three are sent, and the action still returns 19.
TEST_F(ActionFlickrTest, ThreeUploadsWithTheSecondRefusedTryEveryFileAndGive19)
{
    struct Case {
        const char* refusal;
        std::string line; // after the file name
        std::vector<std::string> reply; // the lines about the reply
    };
    // The 500 answer reaches the log as error #6, the code SendRequest returns for a status other
    // than 200, followed by a second line with the status line and body. The "refuse" answer is
    // error #5, with the reason in the same line and no further line.
    for (const Case& c : { Case { "500", " to Flickr due to error #6",
                               { "ERROR: Flickr Upload: HTTP/1.1 500 Internal Server Error: scripted server error" } },
             Case { "refuse", " to Flickr due to error #5: Filetype was not recognised", {} } }) {
        // Both the fake's requests and the log are emptied for each case; otherwise the second
        // pass would count six uploads and read the first pass's lines too.
        ResetFake();
        fs::remove(Root() / "vornalt.log");
        // The script holds one answer per upload in order, so "ok,500,ok" fails only two.jpg.
        ScriptFake({ { "upload", std::string("ok,") + c.refusal + ",ok" } });
        auto targets = Photos({ "one.jpg", "two.jpg", "three.jpg" });
        auto stack = StackFor(m_action.get(), targets);
        EXPECT_EQ(m_action->PostProcess(), 19) << c.refusal;
        std::vector<FakeRequest> uploads = FakeRequestsTo("/services/upload");
        ASSERT_EQ(uploads.size(), 3u);
        std::vector<std::string> sent;
        for (const FakeRequest& upload : uploads) {
            EXPECT_EQ(upload.signature, "ok");
            ASSERT_EQ(upload.files.size(), 1u);
            sent.push_back(upload.files[0].fileName);
        }
        EXPECT_EQ(sent, (std::vector<std::string> { "one.jpg", "two.jpg", "three.jpg" }));
        std::string root = Root().string();
        // The log must follow the order of the files, with the lines about the reply directly
        // after the failed file's line: four lines for the 500 case, three for the refusal.
        std::vector<std::string> expected { "MESSAGE: Uploaded file " + root + "/one.jpg to Flickr",
            "ERROR: Unable to upload file " + root + "/two.jpg" + c.line };
        expected.insert(expected.end(), c.reply.begin(), c.reply.end());
        expected.push_back("MESSAGE: Uploaded file " + root + "/three.jpg to Flickr");
        EXPECT_EQ(LogLines(), expected);
    }
}

TEST_F(ActionFlickrTest, SettingsBecomeTheUploadFieldsAndGlobalSearchOffHidesThePhoto)
{
    // The quotes and blanks in the tags must arrive unchanged, since they are compared with the
    // same text below.
    m_action->SetPropertyString(u"flickr_tags", u"holiday \"sea side\" 2026");
    m_action->SetPropertyInt(u"flickr_contenttype", 3);
    m_action->SetPropertyInt(u"flickr_viewpublic", 0);
    m_action->SetPropertyInt(u"flickr_viewfriends", 1);
    m_action->SetPropertyInt(u"flickr_viewfamily", 0);
    for (int globalSearch : { 0, 1 }) {
        ResetFake();
        m_action->SetPropertyInt(u"flickr_globalsearch", globalSearch);
        auto targets = Photos({ "p.jpg" });
        auto stack = StackFor(m_action.get(), targets);
        ASSERT_EQ(m_action->PostProcess(), 0);
        std::vector<FakeRequest> uploads = FakeRequestsTo("/services/upload");
        ASSERT_EQ(uploads.size(), 1u);
        // The field is the inverse of the setting: global search 0 sends hidden "1", and 1 sends
        // "0".
        EXPECT_EQ(uploads[0].Param("hidden"), globalSearch == 0 ? "1" : "0");
        EXPECT_EQ(uploads[0].Param("tags"), "holiday \"sea side\" 2026");
        EXPECT_EQ(uploads[0].Param("content_type"), "3");
        EXPECT_EQ(uploads[0].Param("is_public"), "0");
        EXPECT_EQ(uploads[0].Param("is_friend"), "1");
        EXPECT_EQ(uploads[0].Param("is_family"), "0");
        EXPECT_EQ(uploads[0].Param("auth_token"), kPresetToken);
    }
}

TEST_F(ActionFlickrTest, NothingIsSentWithoutAKeyWithoutTargetsOrInAPreview)
{
    auto targets = Photos({ "a.jpg" });
    // An empty key gives its own result, 20, although a photo is waiting; having no targets, by
    // contrast, counts as success below.
    m_action->SetPropertyString(u"flickr_authkey", u"");
    auto stack = StackFor(m_action.get(), targets);
    EXPECT_EQ(m_action->PostProcess(), 20);

    m_action->SetPropertyString(u"flickr_authkey", U(std::string(kPresetToken)));
    // Nothing collected: no request at all, and nothing failed.
    auto empty = StackFor(m_action.get(), {});
    EXPECT_EQ(m_action->PostProcess(), 0);

    auto preview = RefPtr<CActionStack>::Adopt(new CActionStack);
    preview->InsertAction(m_action.get(), -1);
    m_action->PrepareForBatch();
    preview->RunInProcess(true, nullptr, targets[0].get());
    // The preview run did collect its target, so the 0 on the next line comes from the preview and
    // not from an empty collection.
    ASSERT_EQ(m_action->GetCollected().size(), 1u);
    EXPECT_EQ(m_action->PostProcess(), 0);

    // The fake was last reset in the fixture's setup, so this one check covers the missing key,
    // the empty run and the preview together.
    EXPECT_TRUE(FakeRequests().empty());
    EXPECT_EQ(ActionLogLines(), std::vector<std::string> {});
}

// A cancel is not heard while the uploads go on: every photo goes, and the run stops once the
// action has returned.
TEST_F(ActionFlickrTest, ProgressCountsTheFilesAndACancelDoesNotStopTheUploads)
{
    // The files are written once and serve both passes; only the fake and the log start afresh in
    // each.
    auto targets = Photos({ "first.jpg", "second.jpg", "third.jpg" });
    const std::string root = Root().string();
    for (const bool cancelled : { false, true }) {
        SCOPED_TRACE(cancelled ? "cancelled at the second report" : "not cancelled");
        ResetFake();
        fs::remove(Root() / "vornalt.log");
        auto stack = StackFor(m_action.get(), targets);
        // In the cancelled pass the reports with done 1, 2 and 3 are answered 1, 0 and 0, and the
        // run must still return 0 with all three photos sent.
        EXPECT_EQ(RunWithProgress(*stack, [&](const ProgressReport& p) { return cancelled && p.done >= 2 ? 0 : 1; }), 0);
        ASSERT_EQ(progress.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // A file's report already counts that file: "Uploading first.jpg" comes with done 1 of
            // 3, not 0.
            EXPECT_EQ(progress[i].done, i + 1);
            EXPECT_EQ(progress[i].total, 3);
        }
        EXPECT_EQ(progress[0].text, "Uploading first.jpg");
        EXPECT_EQ(progress[2].text, "Uploading third.jpg");
        EXPECT_EQ(FakeRequestsTo("/services/upload").size(), 3u);
        EXPECT_EQ(LogLines(), (std::vector<std::string> { "MESSAGE: Uploaded file " + root + "/first.jpg to Flickr",
                                  "MESSAGE: Uploaded file " + root + "/second.jpg to Flickr",
                                  "MESSAGE: Uploaded file " + root + "/third.jpg to Flickr" }));
    }
}
