// The sign-in dialog against the fake service, on the headless desktop: its button walks the two
// steps through injected clicks; failures are told and keep the step.

#include "FlickrFake.h"

#include "platform/base/Unicode.h"
#include "platform/controls/CommonControls.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "postprocess/flickr/FlickrAuthDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace flickrtest;

namespace {

// Puts the process in the state the dialog needs: the endpoint variable names the fake's host and
// port, and the page opener is replaced by one that records each address. SetUp saves what the
// variable held before, so TearDown can restore the old value, or remove the variable if there was
// none.
class FlickrAuthDlgTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The dialog's buttons and texts are the standard controls, which the program registers.
        InitCommonControls();
        // FakePort gives 0 when the fake did not start. The fatal check leaves SetUp here, before
        // ResetFake would try to reach that port.
        ASSERT_GT(FakePort(), 0);
        ResetFake();
        const char* old = std::getenv(kFlickrEndpointVariable);
        m_hadEndpoint = old != nullptr;
        // Copied into a string because the pointer from getenv may no longer hold once setenv
        // changes the same variable.
        m_oldEndpoint = old ? old : "";
        setenv(kFlickrEndpointVariable, ("127.0.0.1:" + std::to_string(FakePort())).c_str(), 1);
        // With approveInBrowser false the opener still returns true, so to the dialog the page has
        // opened although nobody fetched it and the frob stays unapproved.
        SetAuthorizationPageOpener([this](const std::u16string& address) {
            opened.push_back(Utf16ToUtf8(address));
            return approveInBrowser ? FetchAddress(opened.back()) == 200 : true;
        });
    }
    void TearDown() override
    {
        // The opener holds a pointer to this fixture, so it has to go before the fixture does.
        SetAuthorizationPageOpener(nullptr);
        if (m_hadEndpoint)
            setenv(kFlickrEndpointVariable, m_oldEndpoint.c_str(), 1);
        else
            unsetenv(kFlickrEndpointVariable);
        DesktopTest::TearDown();
    }

    static HWND Dialog() { return testkit::FindTopLevel({ nullptr, u"Dialog" }); }
    // The tests call this before DoModal, so the work is only queued here and runs while the
    // dialog is up. That is why the window is looked up inside the step and not when the step is
    // queued.
    void PressOk()
    {
        Idle().Then([] {
            ASSERT_NE(Dialog(), nullptr);
            testkit::Click(testkit::Center(::GetDlgItem(Dialog(), IDOK)));
        });
    }
    void ExpectButton(const char16_t* text)
    {
        Idle().Then([text] { EXPECT_EQ(testkit::TextOf(::GetDlgItem(Dialog(), IDOK)), text); });
    }

    std::vector<std::string> opened;
    bool approveInBrowser = true;

private:
    bool m_hadEndpoint = false;
    std::string m_oldEndpoint;
};

} // namespace

TEST_F(FlickrAuthDlgTest, TwoPressesSignInAndFillTheAccount)
{
    // The ampersand and angle brackets are markup in XML, so this name comes back whole only if
    // the reply is decoded and the account text is escaped.
    ScriptFake({ { "fullname", "Pel & <Mar>" } });
    CFlickrAuthDlg dialog;
    ExpectButton(u"Authorize...");
    Idle().Then([] {
        // The explanation is in an 11-point bold face.
        LOGFONTW font {};
        HFONT used = reinterpret_cast<HFONT>(::SendMessageW(::GetDlgItem(Dialog(), IDC_FLICKR_AUTH_INTRO), WM_GETFONT, 0, 0));
        ASSERT_NE(used, nullptr);
        ::GetObjectW(used, sizeof(font), &font);
        EXPECT_EQ(font.lfWeight, FW_BOLD);
        // 11 * 96 / 72 is 14.67, rounded to 15; the minus sign asks for character height rather
        // than cell height.
        EXPECT_EQ(font.lfHeight, -15); // 11 points at 96 pixels per inch
    });
    PressOk();
    ExpectButton(u"Complete Authorization...");
    PressOk();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Two presses but one opened page: the second press trades the frob and does not open the page
    // again.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(dialog.m_account.authkey, u"");
    EXPECT_EQ(dialog.m_account.username, u"pelmar");
    EXPECT_EQ(dialog.m_account.fullname, u"Pel & <Mar>");
    EXPECT_EQ(dialog.m_account.nsid, u"12037949754@N01");

    // The account text keeps the names whole.
    CFlickrAccount stored;
    EXPECT_TRUE(stored.FromXml(dialog.m_account.ToXml()));
    EXPECT_EQ(stored.fullname, u"Pel & <Mar>");
    EXPECT_EQ(stored.authkey, dialog.m_account.authkey);
}

TEST_F(FlickrAuthDlgTest, AFailedTokenRequestKeepsTheSecondStepAndTheNextPressAsksAgainWithTheSameFrob)
{
    approveInBrowser = false; // the user has not approved yet
    testkit::MessageBoxRecorder boxes;
    // The failed token request shows one message box, which has to be answered for the queued
    // steps to go on.
    boxes.AnswerNext(IDOK);
    CFlickrAuthDlg dialog;
    PressOk();
    PressOk();
    ExpectButton(u"Complete Authorization...");
    // Queued after the second press, so the approval comes only once the first token request has
    // failed.
    Idle().Then([this] {
        // Now the user approves in the browser and comes back.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(FetchAddress(opened[0]), 200);
    });
    PressOk();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The fixed lead is 74 characters long; the reason that follows it is left out of the
    // comparison.
    EXPECT_EQ(boxes.Boxes()[0].text.substr(0, 74),
        u"There was an error trying to request the authorization token from Flickr: ");
    EXPECT_NE(dialog.m_account.authkey, u"");
    const std::vector<FakeRequest> calls = FakeRequestsTo("/services/rest/");
    int frobRequests = 0;
    std::vector<std::string> tokenFrobs;
    for (const FakeRequest& call : calls) {
        if (call.Param("method") == "flickr.auth.getFrob")
            ++frobRequests;
        if (call.Param("method") == "flickr.auth.getToken")
            tokenFrobs.push_back(call.Param("frob"));
    }
    // One frob for two token requests shows that the failure did not send the dialog back to its
    // first step.
    EXPECT_EQ(frobRequests, 1);
    ASSERT_EQ(tokenFrobs.size(), 2u);
    EXPECT_EQ(tokenFrobs[0], tokenFrobs[1]);
}

TEST_F(FlickrAuthDlgTest, NoServiceIsToldAndCancelEndsWithoutAnAccount)
{
    // Replaces the address SetUp stored, before the dialog makes its first request; TearDown still
    // restores the value from before the test.
    setenv(kFlickrEndpointVariable, ("127.0.0.1:" + std::to_string(RefusedLoopbackPort())).c_str(), 1);
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    CFlickrAuthDlg dialog;
    PressOk();
    ExpectButton(u"Authorize...");
    Idle().Then([] { testkit::Click(testkit::Center(::GetDlgItem(Dialog(), IDCANCEL))); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.substr(0, 56), u"There was an error trying to request a frob from Flickr:");
    EXPECT_EQ(dialog.m_account.authkey, u"");
    // The page address needs a frob, so without one the opener is never reached.
    EXPECT_TRUE(opened.empty());
}
