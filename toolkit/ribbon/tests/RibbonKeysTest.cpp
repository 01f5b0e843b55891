// The ribbon's keys and key tips: Alt and access keys, numbered quick-access tips, tab and group
// tips chosen by typing, the wheel over the tabs, and a held groups scroll button.
#include "RibbonTest.h"

#include "platform/gdi/SystemModel.h"
#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/IdleScript.h"
#include "platform/testkit/Inject.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"

#include <gtest/gtest.h>

namespace {

class RibbonKeysTest : public RibbonTest {
protected:
    void Create(const CRect& rect)
    {
        m_test.Create(rect);
        m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
        ::SetActiveWindow(m_test.frame->GetSafeHwnd());
        m_test.Pump();
    }
    CJQWCommandBarKeyboardTip* TipOf(CCmdTarget* owner) const
    {
        for (CJQWCommandBarKeyboardTip* tip : m_test.bars->KeyboardTips())
            if (tip->m_pOwner == owner)
                return tip;
        return nullptr;
    }
    void Type(const CString& keys)
    {
        for (int i = 0; i < keys.GetLength(); ++i)
            testkit::Key(int(keys[i]));
        m_test.Pump();
    }
};

} // namespace

TEST_F(RibbonKeysTest, QuickAccessTipsAreNumberedOneToNineThenZeroOneToZeroNine)
{
    Create(CRect(0, 0, 1000, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SetQuickAccessBelow(TRUE);
    for (int i = 3; i < 20; ++i) {
        auto* control = static_cast<CJQWControl*>(RUNTIME_CLASS(CJQWControlButton)->CreateObject());
        control->SetID(ID_TEST_SAVE + i % 3);
        control->SetStyle(JQW_STYLE_ICON);
        m_test.quickAccess.push_back(ribbon->AddQuickAccessControl(control));
    }
    m_test.Resize(1000);
    // One hidden command is not counted.
    m_test.quickAccess[4]->SetVisible(FALSE);
    m_test.Resize(1001);
    ASSERT_EQ(m_test.quickAccess.size(), 20u);
    m_test.bars->ShowKeyboardTips(ribbon, 1);
    std::vector<CString> tips;
    for (CJQWControl* control : m_test.quickAccess) {
        ASSERT_TRUE(control->IsVisible() || control == m_test.quickAccess[4]);
        CJQWCommandBarKeyboardTip* tip = TipOf(control);
        tips.push_back(tip ? tip->m_strTip : CString(u"-"));
    }
    const std::vector<CString> expected { u"1", u"2", u"3", u"4", u"-", u"5", u"6", u"7", u"8", u"9", u"01", u"02",
        u"03", u"04", u"05", u"06", u"07", u"08", u"09", u"-" };
    EXPECT_EQ(tips, expected);
    // The tip stands at the control's centre, 11 px above its bottom, centred across.
    CJQWCommandBarKeyboardTip* first = TipOf(m_test.quickAccess[0]);
    const CRect r = m_test.quickAccess[0]->GetRect();
    EXPECT_EQ(first->m_pt, CPoint(r.CenterPoint().x, r.bottom - 11));
    EXPECT_EQ(first->m_nAlign, DWORD(1));
    // The tabs follow with their access letters.
    ASSERT_NE(TipOf(ribbon->GetTab(0)), nullptr);
    EXPECT_EQ(TipOf(ribbon->GetTab(0))->m_strTip, CString(u"H"));
    EXPECT_EQ(TipOf(ribbon->GetTab(3))->m_strTip, CString(u"O"));
    m_test.bars->HideKeyboardTips();
}

TEST_F(RibbonKeysTest, AccessKeysOfTabs)
{
    Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonTab* tools = ribbon->AddTab(u"Tools&");
    (void)tools;
    // An ampersand as the last character never matches: neither the character before it nor any.
    EXPECT_FALSE(ribbon->OnKeyTipKey('S'));
    EXPECT_FALSE(ribbon->OnKeyTipKey('T'));
    EXPECT_FALSE(ribbon->IsTrackingMode());
    // Not with Ctrl down either.
    testkit::KeyDown(VK_CONTROL);
    m_test.Pump();
    EXPECT_FALSE(ribbon->OnKeyTipKey('V'));
    testkit::KeyUp(VK_CONTROL);
    m_test.Pump();
    // A tab's letter selects it, the strip takes the keyboard and the tab's group tips show.
    EXPECT_TRUE(ribbon->OnKeyTipKey('V'));
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(2));
    EXPECT_TRUE(ribbon->IsTrackingMode());
    EXPECT_EQ(ribbon->GetSelected(), ribbon->GetControlTab()->GetIndex());
    EXPECT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 2);
    EXPECT_NE(TipOf(m_test.Control(ID_TEST_ZOOM)), nullptr);
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    ribbon->StopTracking();
    m_test.Pump();

    // Typed by the user: Alt with a tab's letter through the frame's own handling.
    testkit::Key('I', testkit::Alt);
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    EXPECT_TRUE(ribbon->IsTrackingMode());
    EXPECT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 2);
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    ribbon->StopTracking();
}

// "&&" in a tab's caption is a literal '&': the letter after the single '&' is its access key,
// typed with Alt and shown on its key tip.
TEST_F(RibbonKeysTest, ADoubledAmpersandInATabsCaptionIsNoAccessKey)
{
    Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonTab* zip = ribbon->AddTab(u"Save && &Zip");
    m_test.Pump();
    testkit::Key('Z', testkit::Alt);
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), zip);
    EXPECT_TRUE(ribbon->IsTrackingMode());
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    ribbon->StopTracking();
    m_test.Pump();
    m_test.bars->ShowKeyboardTips(ribbon, 1);
    ASSERT_NE(TipOf(zip), nullptr);
    EXPECT_EQ(TipOf(zip)->m_strTip, CString(u"Z"));
    m_test.bars->HideKeyboardTips();
}

TEST_F(RibbonKeysTest, AltShowsTipsALetterOpensATabAndAnotherRunsACommand)
{
    Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    testkit::AfterLoop after;
    testkit::TapAlt();
    m_test.Pump();
    ASSERT_TRUE(ribbon->IsTrackingMode());
    EXPECT_EQ(ribbon->GetSelected(), ribbon->GetControlTab()->GetIndex());
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 1);
    CJQWCommandBarKeyboardTip* insert = TipOf(ribbon->GetTab(1));
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->m_strTip, CString(u"I"));
    // The numbered quick-access tips come first.
    ASSERT_NE(TipOf(m_test.quickAccess[0]), nullptr);
    EXPECT_EQ(TipOf(m_test.quickAccess[0])->m_strTip, CString(u"1"));
    Type(u"I");
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 2);
    CJQWCommandBarKeyboardTip* clipArt = TipOf(m_test.Control(ID_TEST_CLIPART));
    ASSERT_NE(clipArt, nullptr);
    // A large button's tip stands at its centre on the group's caption line, centred both ways.
    EXPECT_EQ(clipArt->m_nAlign, DWORD(5));
    Type(clipArt->m_strTip);
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ ID_TEST_CLIPART }));
    EXPECT_FALSE(ribbon->IsTrackingMode());
    EXPECT_TRUE(m_test.bars->KeyboardTips().empty());
    after.Check();
}

TEST_F(RibbonKeysTest, AHeldScrollButtonScrollsAtOnceThenAfterFourFifthsThenEveryTenth)
{
    Create(CRect(0, 0, 250, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SelectTab(2);
    m_test.Pump();
    CJQWRibbonScrollableBar::CControlGroupsScroll* right = ribbon->GetScrollButton(FALSE);
    ASSERT_TRUE(right->IsVisible());
    const POINT at = m_test.At(right->GetRect().CenterPoint());
    const ULONGLONG doubleClick = ::GetDoubleClickTime();
    Idle().Then([&] {
        EXPECT_EQ(ribbon->GetGroupsScrollPos(), 40);
        Clock().Advance(doubleClick * 4 / 5 - 1);
    });
    Idle().Then([&] {
        EXPECT_EQ(ribbon->GetGroupsScrollPos(), 40);
        Clock().Advance(1);
    });
    Idle().Then([&] {
        EXPECT_EQ(ribbon->GetGroupsScrollPos(), 80);
        Clock().Advance(doubleClick / 10 - 1);
    });
    Idle().Then([&] {
        EXPECT_EQ(ribbon->GetGroupsScrollPos(), 80);
        Clock().Advance(1);
    });
    testkit::AfterLoop after;
    testkit::Press(at);
    m_test.Pump();
    // The third step reached the end: the button went away and its loop ended with it.
    EXPECT_EQ(Idle().Pending(), 0u);
    EXPECT_EQ(ribbon->GetGroupsScrollPos(), 120);
    EXPECT_FALSE(right->IsVisible());
    EXPECT_EQ(right->GetPressed(), 0);
    testkit::Release(at);
    m_test.Pump();
    after.Check();
}

TEST_F(RibbonKeysTest, TheWheelMovesTheTabSelectionWhileTheRibbonTracks)
{
    Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    testkit::TapAlt();
    m_test.Pump();
    ASSERT_TRUE(ribbon->IsTrackingMode());
    testkit::MoveTo(m_test.At(100, 60));
    testkit::Wheel(-1); // towards the user: as the right arrow
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    testkit::Wheel(1);
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    ribbon->StopTracking();
}

TEST_F(RibbonKeysTest, TheWheelOverARibbonThatDoesNotTrackTurnsItsTabsToo)
{
    Create(CRect(0, 0, 900, 400));
    // A ribbon that is the manager's menu bar, as a program showing one has it.
    m_test.bars->CreateDockBars();
    auto* ribbon = dynamic_cast<CJQWRibbonBar*>(
        m_test.bars->AddToolBar(u"Ribbon", jqwBarBottom, RUNTIME_CLASS(CJQWRibbonBar)));
    ASSERT_NE(ribbon, nullptr);
    ASSERT_EQ(m_test.bars->GetMenuBar(), ribbon);
    ribbon->AddTab(u"&Home");
    ribbon->AddTab(u"&Insert");
    m_test.frame->RecalcLayout();
    m_test.Pump();
    CRect window;
    ribbon->GetWindowRect(&window);
    ASSERT_FALSE(window.IsRectEmpty());
    ASSERT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    testkit::MoveTo(window.CenterPoint());
    testkit::Wheel(-1); // towards the user: the next tab
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    testkit::Wheel(1);
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    EXPECT_FALSE(ribbon->IsTrackingMode());
}

TEST_F(RibbonKeysTest, TheContextMenuKeyAndShiftF10OfferTheSelectedControlWhileTheRibbonTracks)
{
    Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    struct Case {
        const char* name;
        int key;
        unsigned modifiers;
    };
    for (const Case& c : { Case { "context-menu key", VK_APPS, testkit::None }, Case { "Shift+F10", VK_F10, testkit::Shift } }) {
        SCOPED_TRACE(c.name);
        testkit::TapAlt();
        m_test.Pump();
        ASSERT_TRUE(ribbon->IsTrackingMode());
        CJQWControl* bold = m_test.Control(ID_TEST_BOLD);
        ribbon->SetSelected(bold->GetIndex(), 2);
        const size_t before = m_test.frame->m_contextMenus.size();
        bool offered = false;
        CPoint shownAt;
        testkit::IdleScript idle;
        idle.Then([&] {
            ASSERT_EQ(m_test.frame->m_contextMenus.size(), before + 1);
            CJQWPopupBar* popup = m_test.frame->m_contextMenus.back().second;
            CJQWControl* add = popup->GetControls()->FindControl(9606);
            offered = add && add->IsVisible() && add->GetTag() == DWORD_PTR(bold);
            CRect window;
            popup->GetWindowRect(&window);
            shownAt = window.TopLeft();
            GetMouseManager()->ClosePopups();
        });
        testkit::Key(c.key, c.modifiers);
        m_test.Pump();
        EXPECT_EQ(idle.Pending(), 0u);
        EXPECT_TRUE(offered);
        // At the control's top-left corner.
        CPoint corner = bold->GetRect().TopLeft();
        ribbon->ClientToScreen(&corner);
        EXPECT_EQ(shownAt, corner);
        ribbon->StopTracking();
        m_test.Pump();
    }
}
