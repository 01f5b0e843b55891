// The application button and its menu: the bottom buttons' row, the numbered recent files, the
// button showing through the menu, pages beside the commands, and the double click that closes.
#include "RibbonTest.h"

#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/Office2007Images.h"
#include "toolkit/ribbon/RibbonSystemButton.h"

#include <gtest/gtest.h>

namespace {

// Each test calls Create itself rather than relying on SetUp, so it can fill the shared
// recent-file list or change options first. Open and the tests then reach the menu through
// m_button.
class RibbonSystemMenuTest : public RibbonTest {
protected:
    void SetUp() override
    {
        // The recent-file list is shared between tests, so it is cleared here and again in
        // TearDown. A test that adds no entries starts with an empty one.
        RibbonTest::SetUp();
        TestRecentFiles().clear();
    }
    void TearDown() override
    {
        m_test.Destroy();
        TestRecentFiles().clear();
        RibbonTest::TearDown();
    }
    // Builds an 800 by 400 frame with the application button on its ribbon. The layout pass comes
    // before any test reads the button's rectangle, because clicks are aimed at its centre.
    void Create()
    {
        m_test.Create(CRect(0, 0, 800, 400));
        m_button = AddTestSystemMenu(m_test.ribbon);
        m_test.frame->RecalcLayout();
        ::SetActiveWindow(m_test.frame->GetSafeHwnd());
        m_test.Pump();
    }
    // Opens the menu with a real click on the button, so Create must have run. The check is an
    // EXPECT because googletest's fatal assertions need a void function; after a failure the
    // caller still gets the pointer and carries on.
    CJQWRibbonSystemPopupBar* Open()
    {
        testkit::Click(m_test.At(m_button->GetRect().CenterPoint()));
        m_test.Pump();
        auto* menu = static_cast<CJQWRibbonSystemPopupBar*>(m_button->GetCommandBar());
        EXPECT_TRUE(menu->GetSafeHwnd() && menu->IsWindowVisible());
        return menu;
    }
    // The control's rectangle is relative to its bar, so the centre is converted through the bar's
    // own window, which must exist by then.
    POINT On(CJQWCommandBar* bar, CJQWControl* control) const
    {
        const CPoint c = control->GetRect().CenterPoint();
        return testkit::ClientPoint(bar->GetSafeHwnd(), c.x, c.y);
    }
    CJQWRibbonControlSystemButton* m_button = nullptr;
};

// A bottom button of a fixed width.
class WideButton : public CJQWRibbonControlSystemPopupBarButton {
public:
    // The device context is ignored, so the width doesn't depend on fonts or captions and the
    // expected positions are plain arithmetic.
    CSize GetSize(CDC*) override { return CSize(60, 22); }
};

} // namespace

TEST_F(RibbonSystemMenuTest, BottomButtonsStandRightAlignedFromTheLast)
{
    Create();
    // This menu is created directly and never opened; the test holds it until InternalRelease at
    // the end.
    auto* menu = static_cast<CJQWRibbonSystemPopupBar*>(RUNTIME_CLASS(CJQWRibbonSystemPopupBar)->CreateObject());
    menu->SetCommandBars(m_test.bars);
    EXPECT_EQ(menu->GetBorders(), CRect(6, 18, 6, 29));
    EXPECT_FALSE(menu->HasGripper());
    // An entry that makes the menu 400 wide, and three buttons of 60.
    auto* filler = new CJQWRibbonControlSystemPopupBarListItem;
    menu->GetControls()->Add(filler, 1);
    // 388 plus the left and right borders of 6 gives the 400 checked below.
    filler->SetWidth(388);
    WideButton* buttons[3];
    for (int i = 0; i < 3; ++i)
        menu->GetControls()->Add(buttons[i] = new WideButton, 2 + i);
    // CalcSize places the controls as well as measuring them, which is why the rectangles can be
    // read without a window.
    const CSize size = menu->CalcSize(0, 0);
    ASSERT_EQ(size.cx, 400);
    // Positions run from the right edge: 400 - 5 = 395 and 395 - 60 = 335. A gap of 6 puts the
    // next button's right side at 329, and the first button ends up at 203 to 263.
    EXPECT_EQ(buttons[2]->GetRect().left, 335);
    EXPECT_EQ(buttons[2]->GetRect().right, 395);
    EXPECT_EQ(buttons[1]->GetRect().left, 269);
    EXPECT_EQ(buttons[1]->GetRect().right, 329);
    EXPECT_EQ(buttons[0]->GetRect().left, 203);
    EXPECT_EQ(buttons[0]->GetRect().right, 263);
    for (WideButton* button : buttons) {
        EXPECT_TRUE(button->IsVisible());
        // The row lies inside the 29 pixel bottom border: 4 below its top and 3 above the menu's
        // edge leave 22, the button's height.
        EXPECT_EQ(button->GetRect().top, size.cy - 29 + 4);
        EXPECT_EQ(button->GetRect().bottom, size.cy - 3);
    }
    menu->InternalRelease();
}

TEST_F(RibbonSystemMenuTest, RecentFilesAreNumberedAndRunTheirCommand)
{
    for (int i = 1; i <= 12; ++i)
        TestRecentFiles().push_back(CString(u"/photos/holiday ") + CString(std::to_string(i).c_str()) + CString(u".jpg"));
    // An ampersand in a file name has to be doubled in the caption, or it would mark an access
    // key. The tooltip keeps the plain path.
    TestRecentFiles()[2] = u"/photos/Tom & Ann.jpg";
    Create();
    testkit::AfterLoop after;
    CJQWRibbonSystemPopupBar* menu = Open();
    CJQWControls* items = menu->GetControls();
    CJQWControl* list = items->FindControl(JQW_ID_FILE_MRU);
    ASSERT_NE(list, nullptr);
    // The first nine entries use their digit as access key and the tenth uses its 0. From the
    // eleventh on there is no access key.
    const char16_t* expected[] = { u"&1 /photos/holiday 1.jpg", u"&2 /photos/holiday 2.jpg", u"&3 /photos/Tom && Ann.jpg",
        u"&4 /photos/holiday 4.jpg", u"&5 /photos/holiday 5.jpg", u"&6 /photos/holiday 6.jpg", u"&7 /photos/holiday 7.jpg",
        u"&8 /photos/holiday 8.jpg", u"&9 /photos/holiday 9.jpg", u"1&0 /photos/holiday 10.jpg", u"11 /photos/holiday 11.jpg",
        u"12 /photos/holiday 12.jpg" };
    for (int i = 0; i < 12; ++i) {
        // The entries directly follow the list control, so entry i is at the list's index + 1 + i.
        CJQWControl* item = items->GetAt(list->GetIndex() + 1 + i);
        ASSERT_NE(dynamic_cast<CJQWRibbonControlSystemPopupBarListItem*>(item), nullptr);
        EXPECT_EQ(item->GetID(), JQW_ID_RIBBON_FIRST_RECENT_FILE + i);
        EXPECT_EQ(item->GetCaption(), CString(expected[i]));
        EXPECT_EQ(item->GetTooltipText(), TestRecentFiles()[size_t(i)]);
        EXPECT_TRUE(item->IsTemporary());
        EXPECT_TRUE(item->IsVisible());
        EXPECT_EQ(item->GetRect().Width(), list->GetRect().Width());
    }
    // The list stands in a column of its own, right of the commands.
    EXPECT_GE(list->GetRect().left, items->FindControl(ID_TEST_NEW)->GetRect().right);
    // Index + 3 is the third entry, i = 2, so the command expected is the first recent-file ID +
    // 2, sent exactly once.
    testkit::Click(On(menu, items->GetAt(list->GetIndex() + 3)));
    m_test.Pump();
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ JQW_ID_RIBBON_FIRST_RECENT_FILE + 2 }));
    EXPECT_FALSE(menu->IsWindowVisible());

    // A shorter list next time: no entry of the longer one is left behind.
    TestRecentFiles().resize(2);
    menu = Open();
    items = menu->GetControls();
    int entries = 0;
    // Counting by ID over the whole menu finds a leftover entry wherever it stands.
    for (int i = 0; i < items->GetCount(); ++i)
        if (items->GetAt(i)->GetID() >= JQW_ID_RIBBON_FIRST_RECENT_FILE && items->GetAt(i)->GetID() < JQW_ID_RIBBON_FIRST_RECENT_FILE + 16)
            ++entries;
    EXPECT_EQ(entries, 2);
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    after.Check();
}

TEST_F(RibbonSystemMenuTest, TheMenuCoversTheButtonsLowerPartWhichStillGetsTheMouse)
{
    Create();
    CJQWRibbonSystemPopupBar* menu = Open();
    CRect button = m_button->GetRect();
    m_test.ribbon->ClientToScreen(&button);
    CRect window;
    menu->GetWindowRect(&window);
    // The overlap of 18 equals the menu's top border. The point tested below, 5 above the button's
    // bottom, is therefore 13 pixels into the menu window.
    EXPECT_EQ(window.top, button.bottom - 18);
    // Over the covered part the menu lets the mouse through to the button beneath.
    const CPoint covered(button.CenterPoint().x, button.bottom - 5);
    ASSERT_TRUE(window.PtInRect(covered));
    // WM_NCHITTEST takes screen coordinates. HTTRANSPARENT makes Windows go on to the window
    // beneath in the same thread, so WindowFromPoint reports the ribbon.
    EXPECT_EQ(menu->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(covered.x, covered.y)), LRESULT(HTTRANSPARENT));
    EXPECT_EQ(::WindowFromPoint(covered), m_test.ribbon->GetSafeHwnd());
    // 40 up from the bottom clears the 29 pixel bottom border, so this point belongs to the menu
    // itself.
    const CPoint inside(window.left + 40, window.bottom - 40);
    EXPECT_EQ(::WindowFromPoint(inside), menu->GetSafeHwnd());

    // A page opens beside the commands, from the menu's top border down.
    CJQWControl* saveAs = menu->GetControls()->FindControl(ID_TEST_SAVEAS);
    CRect r = saveAs->GetRect();
    // The pointer goes to the right end of the entry, 4 pixels from its edge, not to its centre.
    testkit::MoveTo(testkit::ClientPoint(menu->GetSafeHwnd(), r.right - 4, r.CenterPoint().y));
    testkit::Click(testkit::ClientPoint(menu->GetSafeHwnd(), r.right - 4, r.CenterPoint().y));
    m_test.Pump();
    auto* page = static_cast<CJQWRibbonSystemPopupBarPage*>(saveAs->GetCommandBar());
    ASSERT_TRUE(page->GetSafeHwnd() && page->IsWindowVisible());
    EXPECT_EQ(page->GetSystemMenu(), menu);
    CRect pageWindow, menuClient;
    page->GetWindowRect(&pageWindow);
    menu->GetClientRect(&menuClient);
    EXPECT_EQ(pageWindow.top, window.top + 18 + 1);
    // The page fills the height between the top and bottom borders, give or take 2 pixels: a
    // client height of 300 requires at least 251.
    EXPECT_GE(pageWindow.Height(), menuClient.Height() - 18 - 29 - 2);
    GetMouseManager()->ClosePopups();
    m_test.Pump();
}

TEST_F(RibbonSystemMenuTest, DoubleClickingTheButtonClosesTheFrame)
{
    Create();
    // The handle is saved first because the frame object is gone after the double click, while
    // IsWindow can still be asked about a handle.
    const HWND frame = m_test.frame->GetSafeHwnd();
    testkit::DoubleClick(m_test.At(m_button->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_FALSE(::IsWindow(frame));
    // The frame deleted itself; what the ribbon keeps is released without it.
    m_test.frame = nullptr;
}

TEST_F(RibbonSystemMenuTest, KeyTipsOpenTheMenuAndANumberOpensARecentFile)
{
    // The list is filled before the menu is first opened, so both entries are there when the key
    // is typed.
    TestRecentFiles() = { CString(u"/photos/first.jpg"), CString(u"/photos/second.jpg") };
    Create();
    m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    testkit::AfterLoop after;
    // Keyboard route: tapping Alt puts the ribbon in tracking mode, F then opens the menu, and a
    // digit picks an entry. Messages are pumped after each step so that the next key meets the new
    // state.
    testkit::TapAlt();
    m_test.Pump();
    ASSERT_TRUE(m_test.ribbon->IsTrackingMode());
    testkit::Key('F');
    m_test.Pump();
    auto* menu = static_cast<CJQWRibbonSystemPopupBar*>(m_button->GetCommandBar());
    ASSERT_TRUE(menu->GetSafeHwnd() && menu->IsWindowVisible());
    // The entries' access keys are their numbers.
    testkit::Key('2');
    m_test.Pump();
    // The key 2 matches the caption's "&2", the entry at i = 1, hence + 1. Running it also closes
    // the menu and ends tracking mode.
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ JQW_ID_RIBBON_FIRST_RECENT_FILE + 1 }));
    EXPECT_FALSE(menu->IsWindowVisible());
    EXPECT_FALSE(m_test.ribbon->IsTrackingMode());
    after.Check();
}
