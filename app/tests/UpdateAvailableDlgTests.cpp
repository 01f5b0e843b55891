/*
 * Runs the update notice as a real modal box and presses its buttons through steps queued on the
 * idle script, since DoModal does not return until the box closes. What is checked is the text
 * shown, the fonts, the returned answer and the next check date left in the settings. Both boxes
 * share one settings object, so the second run has to replace the date the first one stored.
 */
#include "app/SettingsStore.h"
#include "app/update/UpdateAvailableDlg.h"

#include "platform/controls/CommonControls.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/user/ControlMessages.h"

#include <gtest/gtest.h>

namespace {

class UpdateAvailableDlgTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
    }
    static HWND Box() { return testkit::FindTopLevel({ nullptr, u"Update Available" }); }
};

} // namespace

TEST_F(UpdateAvailableDlgTest, ShowsTheChangesAsPlainTextAndSkipWithTheBoxWaitsAWeek)
{
    CSettingsStore settings;
    const double today = 46001.5;
    CUpdateAvailableDlg dlg(settings, today);
    dlg.m_strNewVersion = u"1.2.3.5";
    dlg.m_strCurrentVersion = u"1.2.3.4";
    // Blanks at both ends are to be trimmed, the line feed has to become the CR LF an edit control
    // breaks lines at, and the tags must show as typed.
    dlg.m_strChanges = u"  <script>alert(1)</script>\nFaster & <b>safer</b>\n ";
    Idle().Then([] {
        HWND box = Box();
        ASSERT_NE(box, nullptr);
        HWND changes = ::GetDlgItem(box, IDC_UPDATE_CHANGES);
        EXPECT_EQ(testkit::TextOf(changes), u"<script>alert(1)</script>\r\nFaster & <b>safer</b>");
        EXPECT_TRUE(::GetWindowLongPtrW(changes, GWL_STYLE) & ES_READONLY);
        EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, IDC_UPDATE_NEWVERSION)), u"1.2.3.5");
        EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, IDC_UPDATE_CURRENTVERSION)), u"1.2.3.4");
        // The program's icon, and the headline and the two captions in bold.
        EXPECT_NE(::SendMessageW(::GetDlgItem(box, IDC_UPDATE_ICON), STM_GETICON, 0, 0), 0);
        // A weight of 700 is bold. The new version's own text is in the list as the
        // counterexample: it must stay below that.
        for (UINT id : { IDC_UPDATE_HEADLINE, IDC_UPDATE_NEWLABEL, IDC_UPDATE_CURRENTLABEL, IDC_UPDATE_NEWVERSION }) {
            LOGFONTW font {};
            auto handle = reinterpret_cast<HFONT>(::SendMessageW(::GetDlgItem(box, int(id)), WM_GETFONT, 0, 0));
            ASSERT_NE(handle, nullptr) << id;
            ::GetObjectW(handle, sizeof font, &font);
            EXPECT_EQ(font.lfWeight >= 700, id != IDC_UPDATE_NEWVERSION) << id;
        }
        testkit::Click(testkit::Center(::GetDlgItem(box, IDC_UPDATE_NOWEEKLYCHECK)));
    });
    // The button's id is IDCANCEL, yet the box answers IDNO.
    Idle().Then([] { testkit::Click(testkit::Center(::GetDlgItem(Box(), IDCANCEL))); });
    EXPECT_EQ(dlg.DoModal(), IDNO);
    EXPECT_EQ(dlg.m_bNoWeeklyCheck, 1);
    EXPECT_DOUBLE_EQ(settings.GetNextUpdateCheck(), today + 7.0);

    // Download without the box: the next start checks again.
    CUpdateAvailableDlg again(settings, today + 1);
    Idle().Then([] { testkit::Click(testkit::Center(::GetDlgItem(Box(), IDOK))); });
    EXPECT_EQ(again.DoModal(), IDYES);
    // The date a week ahead, today + 7, is replaced by the day passed to this box.
    EXPECT_DOUBLE_EQ(settings.GetNextUpdateCheck(), today + 1);
}
