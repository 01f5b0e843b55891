// Toolbars that float from the start in a right-to-left frame: laid out from the right, as the
// docked ones and the menus of that frame are.
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ToolBar.h"

#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"

#include "BarsSite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ToolBarRightToLeftTest : public barstest::SiteTest<barstest::CommandSite> {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102);
        BuildSite(new barstest::CommandSite, CRect(20, 20, 820, 420), 1);
        ASSERT_FALSE(HasFatalFailure());
        m_frame->ModifyStyleEx(0, WS_EX_LAYOUTRTL);
    }
    // Whether the bar's first button, checked so that the look fills it with entry 36, shows in
    // the right part of the bar on the screen and nowhere in its left part.
    void ExpectFirstButtonAtTheRight(CJQWToolBar* bar, const std::string& name)
    {
        CJQWControl* first = bar->GetControls()->Add(JQW_CONTROL_BUTTON, 32772);
        ASSERT_NE(first, nullptr);
        first->SetFlags(first->GetFlags() | jqwFlagNoUpdate);
        first->SetChecked(1);
        bar->GetControls()->Add(JQW_CONTROL_BUTTON, 32775)->SetFlags(jqwFlagNoUpdate);
        bar->GetControls()->Add(JQW_CONTROL_BUTTON, 32776)->SetFlags(jqwFlagNoUpdate);
        bar->SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        bar->OnRecalcLayout();
        Pump();
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        EXPECT_TRUE(bar->GetExStyle() & WS_EX_LAYOUTRTL);
        const testkit::Capture picture = testkit::CaptureClient(bar->GetSafeHwnd());
        testkit::SavePng(picture, testkit::TestOutputFolder() + "/" + name);
        ASSERT_GT(picture.width, 60);
        const COLORREF checked = GetGlobalPaintManager()->GetColor(36);
        int left = 0, right = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.ColorAt(x, y) == checked)
                    ++(x < picture.width / 2 ? left : right);
        EXPECT_GT(right, 20) << "the first button at the right";
        EXPECT_EQ(left, 0);
    }
};

} // namespace

TEST_F(ToolBarRightToLeftTest, AToolbarAddedFloatingIsLaidOutFromTheRight)
{
    CJQWToolBar* bar = m_bars->AddToolBar(u"Floating", jqwBarFloating);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetPosition(), jqwBarFloating);
    ExpectFirstButtonAtTheRight(bar, "rtl_floating_toolbar.png");
}

TEST_F(ToolBarRightToLeftTest, ACustomToolbarCreatedFloatingIsLaidOutFromTheRight)
{
    CJQWToolBar* bar = m_bars->CreateCustomToolBar(u"Custom", 1001, TRUE);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetPosition(), jqwBarFloating);
    ExpectFirstButtonAtTheRight(bar, "rtl_custom_toolbar.png");
}
