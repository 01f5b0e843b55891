// The application menu open with its recent files, and the quick-access toolbar below the ribbon,
// as the screen shows them.
#include "RibbonTest.h"

#include "platform/framework/ResourceHandle.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/Office2007Images.h"
#include "toolkit/ribbon/RibbonSystemButton.h"

#include <gtest/gtest.h>

namespace {

// Compares two rendered scenes with stored pictures: the opened application menu, and a ribbon
// whose quick-access toolbar lies below it. The fixture empties the shared list of recent files
// and remembers the style module before a test, then puts both back afterwards. A test builds the
// frame, lets its messages run, captures pixels and passes them with a picture's path to the
// matcher.
std::string Golden(const char* name)
{
    return std::string(VORNALT_TEST_DATA_DIR) + "/" + name;
}

class RibbonMenuGoldenTest : public RibbonTest {
protected:
    void SetUp() override
    {
        RibbonTest::SetUp();
        TestRecentFiles().clear();
        m_styleModule = GetOffice2007ImageSet()->GetHandle();
    }
    void TearDown() override
    {
        // The frame goes first, so that no live window sees the list emptied or the style module
        // switched back.
        m_test.Destroy();
        TestRecentFiles().clear();
        // The style set is the process's: later tests find it as it was.
        GetOffice2007ImageSet()->SetHandle(m_styleModule);
        RibbonTest::TearDown();
    }
    HMODULE m_styleModule = nullptr;
};

} // namespace

TEST_F(RibbonMenuGoldenTest, TheApplicationMenuWithRecentFiles)
{
    ASSERT_TRUE(GetOffice2007ImageSet()->SetHandle(AfxGetInstanceHandle()));
    // One name holds a bare ampersand, which menu text commonly takes as an access-key mark, so
    // the picture also fixes how such a name is drawn.
    for (const char16_t* path : { u"/photos/harbour.jpg", u"/photos/Tom & Ann.png", u"/scans/receipt 2026-03.tif", u"/photos/snow.jpg" })
        TestRecentFiles().push_back(CString(path));
    m_test.Create(CRect(0, 0, 700, 420));
    CJQWRibbonControlSystemButton* button = AddTestSystemMenu(m_test.ribbon);
    // The button joined after the frame was created, so the layout runs again before its rectangle
    // is used for the click.
    m_test.frame->RecalcLayout();
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    m_test.Pump();
    testkit::Click(m_test.At(button->GetRect().CenterPoint()));
    m_test.Pump();
    ASSERT_TRUE(button->GetCommandBar()->IsWindowVisible());
    // Captured from the screen, because the menu is a window of its own.
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(CRect(0, 0, 700, 420)), Golden("ribbon_application_menu.png")));
    GetMouseManager()->ClosePopups();
}

TEST_F(RibbonMenuGoldenTest, TheQuickAccessToolbarBelowTheRibbon)
{
    m_test.Create(CRect(0, 0, 640, 260));
    m_test.ribbon->SetQuickAccessBelow(TRUE);
    m_test.frame->RecalcLayout();
    m_test.Pump();
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(m_test.frame->GetSafeHwnd()), Golden("ribbon_quickaccess_below.png")));
}
