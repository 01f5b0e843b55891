/*
 * Drives the real About box on a test desktop and checks its text, layout, update check and
 * keyboard defaults. DoModal blocks until the box closes, so each test queues its steps with
 * Idle().Then beforehand, and the last step or key press ends the dialog. The update tests point
 * the check at a local port and set another server again at the end.
 */
#include "app/update/UpdateCheck.h"
#include "app/windows/AboutDlg.h"

#include "platform/controls/CommonControls.h"
#include "platform/gdi/DesktopSettings.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Finds the box by its title alone, so the steps need no handle from the dialog object.
class AboutDlgTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
    }
    static HWND Box() { return testkit::FindTopLevel({ nullptr, u"Vornalt" }); }
    static std::string Golden(const char* name)
    {
        return std::string(VORNALT_SOURCE_DIR) + "/app/tests/goldens/" + name;
    }
};

} // namespace

TEST_F(AboutDlgTest, ShowsTheVersionLineAndTheLinkAndLooksRight)
{
    CAboutDlg dlg;
    // Queued before DoModal, since the box exists only while that call is running.
    Idle().Then([&] {
        HWND box = Box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, IDC_ABOUT_VERSION)), u"Vornalt 1.0.0.0 (Built 02/29/2008)");
        EXPECT_EQ(std::u16string(dlg.m_link.GetUrl().GetString()), kVornaltWebPage);
        EXPECT_EQ(dlg.m_link.m_hWnd, ::GetDlgItem(box, IDC_ABOUT_LINK));
        EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(box), Golden("about_box.png")));
        testkit::Click(testkit::Center(::GetDlgItem(box, IDOK)));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// The band across the top spans the box's width at every DPI, as it does at 96.
TEST_F(AboutDlgTest, TheBannerSpansTheTopAtEveryDpi)
{
    for (const int dpi : { 96, 144, 192 }) {
        SCOPED_TRACE(dpi);
        SetDesktopDpi(dpi);
        CAboutDlg dlg;
        Idle().Then([&] {
            HWND box = Box();
            ASSERT_NE(box, nullptr);
            // In dialog units; MapDialogRect turns them into pixels for the box's font, which
            // gives the expected size at each DPI.
            RECT band { 0, 0, 233, 34 };
            ::MapDialogRect(box, &band);
            RECT picture {};
            ::GetClientRect(::GetDlgItem(box, IDC_ABOUT_BANNER), &picture);
            // One pixel of slack allows for rounding when units are scaled.
            EXPECT_NEAR(picture.right, band.right, 1);
            EXPECT_NEAR(picture.bottom, band.bottom, 1);
            // Its pixels reach the right edge of the box: no face colour beside the band.
            RECT client {};
            ::GetClientRect(box, &client);
            const testkit::Capture shot = testkit::CaptureWindow(box);
            // Three pixels inside the right edge, halfway down the band. The capture is indexed
            // from the window's corner, frame included, so the client point goes to screen
            // coordinates and then has the window's origin subtracted.
            POINT at { client.right - 3, band.bottom / 2 };
            ::ClientToScreen(box, &at);
            RECT window {};
            ::GetWindowRect(box, &window);
            EXPECT_NE(shot.ColorAt(at.x - window.left, at.y - window.top), ::GetSysColor(COLOR_3DFACE));
            ::SendMessageW(box, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // Each pass sets its own DPI; after the 192 pass this leaves the desktop at 96.
        SetDesktopDpi(96);
    }
}

TEST_F(AboutDlgTest, CheckWithNoServerReportsIt)
{
    SetUpdateServer("127.0.0.1", 9); // discard port: nothing listens
    testkit::MessageBoxRecorder boxes;
    // The answer has to be waiting before the click, because the message box would otherwise hold
    // up the steps queued after it.
    boxes.AnswerNext(IDOK);
    CAboutDlg dlg;
    Idle().Then([] { testkit::Click(testkit::Center(::GetDlgItem(Box(), IDC_ABOUT_CHECKUPDATES))); });
    Idle().Then([] {
        // The About box is still open after the message.
        ASSERT_NE(Box(), nullptr);
        ::SendMessageW(Box(), WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // An assertion rather than an expectation, as the next check indexes the first box.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"The update server could not be contacted.  Make sure you have a connection to "
                                     u"the internet and try again.");
    SetUpdateServer("update.vornalt.example", 80);
}

// Enter as the box opens means "Done": the focus and the default are on it, so no network check
// starts by accident.
TEST_F(AboutDlgTest, EnterAtOpeningClosesItWithoutACheck)
{
    SetUpdateServer("127.0.0.1", 9);
    testkit::MessageBoxRecorder boxes;
    CAboutDlg dlg;
    Idle().Then([] {
        HWND box = Box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(box, IDOK));
        // The low four bits of a button's style hold its type, so the mask drops the other style
        // flags before comparing.
        EXPECT_EQ(::GetWindowLongW(::GetDlgItem(box, IDOK), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
        EXPECT_EQ(::GetWindowLongW(::GetDlgItem(box, IDC_ABOUT_CHECKUPDATES), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
        testkit::Key(VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // No answer was queued, and an empty record shows that Enter reached the Done button and not
    // the update check.
    EXPECT_TRUE(boxes.Boxes().empty()) << "a check ran";
    SetUpdateServer("update.vornalt.example", 80);
}
