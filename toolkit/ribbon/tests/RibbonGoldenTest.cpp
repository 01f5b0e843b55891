// The test ribbon as the screen shows it: at three widths, minimized with a tab's popup open (in a
// frame whose caption the ribbon draws), and with its key tips shown.
#include "RibbonTest.h"

#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/testkit/Inject.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/ribbon/RibbonTheme.h"

#include <gtest/gtest.h>

namespace {

std::string Golden(const char* name)
{
    return std::string(VORNALT_TEST_DATA_DIR) + "/" + name;
}

class RibbonGoldenTest : public RibbonTest {
protected:
    testkit::Capture Shot()
    {
        m_test.Pump();
        return testkit::CaptureWindow(m_test.frame->GetSafeHwnd());
    }
};

} // namespace

TEST_F(RibbonGoldenTest, TheRibbonAtThreeWidths)
{
    m_test.Create(CRect(0, 0, 900, 300));
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_wide.png")));
    m_test.Resize(560);
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_medium.png")));
    m_test.Resize(250); // the two right groups collapsed into their buttons
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_narrow.png")));
}

TEST_F(RibbonGoldenTest, MinimizedWithATabPopupOpen)
{
    m_test.Create(CRect(0, 0, 640, 300), TRUE);
    CJQWRibbonBar* ribbon = m_test.ribbon;
    ribbon->SetMinimized(TRUE);
    m_test.Pump();
    testkit::Click(m_test.At(ribbon->GetTab(1)->GetRect().CenterPoint()));
    m_test.Pump();
    ASSERT_NE(ribbon->GetControlTab()->GetCommandBar(), nullptr);
    ASSERT_TRUE(ribbon->GetControlTab()->GetCommandBar()->IsWindowVisible());
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(CRect(0, 0, 640, 200)), Golden("ribbon_minimized_popup.png")));
}

TEST_F(RibbonGoldenTest, KeyTipsShown)
{
    m_test.Create(CRect(0, 0, 640, 300));
    m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    testkit::TapAlt();
    m_test.Pump();
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(m_test.ribbon), 1);
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(CRect(0, 0, 640, 180)), Golden("ribbon_keytips_tabs.png")));
    testkit::Key('H');
    m_test.Pump();
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(m_test.ribbon), 2);
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(CRect(0, 0, 640, 180)), Golden("ribbon_keytips_groups.png")));
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    m_test.ribbon->StopTracking();
}

// The test ribbon in its own frame under the ribbon look: the caption row with the title and the
// caption buttons, the frame's borders drawn by the look, at two widths, with key tips shown.
TEST_F(RibbonGoldenTest, InItsFrameUnderTheRibbonLook)
{
    auto* theme = new CJQWRibbonTheme;
    SetGlobalPaintManager(theme);
    theme->RefreshMetrics();
    m_test.Create(CRect(0, 0, 760, 330), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_theme_frame_wide.png")));

    testkit::TapAlt();
    m_test.Pump();
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(m_test.ribbon), 1);
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(CRect(0, 0, 760, 200)), Golden("ribbon_theme_frame_keytips.png")));
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    m_test.ribbon->StopTracking();
    m_test.Pump();

    m_test.Resize(420);
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_theme_frame_narrow.png")));
}

// Under the ribbon look in a narrow frame: the application button with the program's icon, the
// collapsed groups' buttons with their icons, and the quick-access toolbar holding a copy of a
// group's button, above the ribbon and below it.
TEST_F(RibbonGoldenTest, GroupButtonsTheApplicationButtonAndTheQuickAccessToolbarUnderTheRibbonLook)
{
    auto* theme = new CJQWRibbonTheme;
    SetGlobalPaintManager(theme);
    theme->RefreshMetrics();
    m_test.Create(CRect(0, 0, 270, 300), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CJQWRibbonBar* ribbon = m_test.ribbon;
    AddTestSystemMenu(ribbon);
    for (auto [group, icon] : { std::pair { ID_GROUP_PARAGRAPH, ID_TEST_BULLETS }, std::pair { ID_GROUP_EDITING, ID_TEST_FIND } })
        m_test.Group(group)->GetControlGroupPopup()->SetIconId(icon);
    m_test.Resize(270);
    CTestRibbonGroup* editing = m_test.Group(ID_GROUP_EDITING);
    ASSERT_TRUE(editing->IsCollapsed());
    CJQWControl* copy = editing->GetControlGroupPopup()->Clone(TRUE);
    copy->SetHideFlags(0);
    copy->SetStyle(JQW_STYLE_AUTOMATIC);
    ribbon->AddQuickAccessControl(copy);
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    m_test.Resize(270);
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_theme_group_buttons.png")));
    ribbon->SetQuickAccessBelow(TRUE);
    m_test.Resize(270);
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_theme_quickaccess_below.png")));
}
