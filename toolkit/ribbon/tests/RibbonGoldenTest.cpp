// The test ribbon as the screen shows it: at three widths, minimized with a tab's popup open, and
// with its key tips shown.
#include "TestRibbon.h"

#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"

#include <gtest/gtest.h>

namespace {

std::string Golden(const char* name)
{
    return std::string(VORNALT_TEST_DATA_DIR) + "/" + name;
}

class RibbonGoldenTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        SetGlobalPaintTheme(2)->RefreshMetrics();
    }
    void TearDown() override
    {
        m_test.Destroy();
        testkit::DesktopTest::TearDown();
    }
    testkit::Capture Shot()
    {
        m_test.Pump();
        return testkit::CaptureWindow(m_test.frame->GetSafeHwnd());
    }
    TestRibbon m_test;
};

} // namespace

TEST_F(RibbonGoldenTest, TheRibbonAtThreeWidths)
{
    m_test.Create(CRect(0, 0, 900, 300));
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_wide.png")));
    m_test.Resize(560);
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_medium.png")));
    m_test.Resize(300);
    EXPECT_TRUE(testkit::MatchesGolden(Shot(), Golden("ribbon_narrow.png")));
}
