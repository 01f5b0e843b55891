// Ribbon tabs: context headers, hiding the selected tab, the tab strip's keys, tab changes the
// site may refuse, and the popup of a minimized ribbon.
#include "RibbonTest.h"

#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "toolkit/commandbars/MouseManager.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/testkit/WinEvents.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/tabs/TabPaintManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

class RibbonTabsTest : public RibbonTest {
protected:
    CJQWRibbonTab* AddContextTab(const WCHAR* caption, int color, const WCHAR* context)
    {
        CJQWRibbonTab* tab = Ribbon()->AddTab(CString(caption));
        tab->SetContext(color, CString(context));
        return tab;
    }
    void Relayout()
    {
        Ribbon()->OnRecalcLayout();
        m_test.Pump();
    }
};

} // namespace

TEST_F(RibbonTabsTest, RunsOfTabsWithOneContextShareAHeader)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    // The Format tab (index 3) is "Picture Tools" in orange; a second one joins it, also across a
    // hidden tab.
    CJQWRibbonTab* hidden = ribbon->AddTab(u"Hidden");
    hidden->SetVisible(FALSE);
    CJQWRibbonTab* crop = AddContextTab(u"Crop", jqwRibbonContextOrange, u"Picture Tools");
    Relayout();
    ASSERT_EQ(ribbon->GetContextHeaders().size(), 1u);
    const CJQWRibbonTabContextHeader* header = ribbon->GetContextHeaders()[0];
    EXPECT_EQ(header->m_pFirstTab, ribbon->GetTab(3));
    EXPECT_EQ(header->m_pLastTab, crop);
    EXPECT_EQ(header->m_rcRect.left, ribbon->GetTab(3)->GetRect().left);
    EXPECT_EQ(header->m_rcRect.right, crop->GetRect().right);
    EXPECT_EQ(header->m_rcRect.top, ribbon->GetCaptionRect().top + 4);
    EXPECT_EQ(crop->GetContextHeader(), header);

    // A visible tab without context between them splits the run.
    hidden->SetVisible(TRUE);
    Relayout();
    EXPECT_EQ(ribbon->GetContextHeaders().size(), 2u);
    // So does the same caption in another colour.
    hidden->SetVisible(FALSE);
    crop->SetContext(jqwRibbonContextBlue, u"Picture Tools");
    Relayout();
    ASSERT_EQ(ribbon->GetContextHeaders().size(), 2u);
    EXPECT_EQ(ribbon->GetContextHeaders()[1]->m_color, jqwRibbonContextBlue);
    // A click on a header selects its first tab.
    const CRect second = ribbon->GetContextHeaders()[1]->m_rcRect;
    testkit::Click(m_test.At(second.CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), crop);
}

TEST_F(RibbonTabsTest, FittingWidensNarrowHeadersAndGivesUpWhenThereIsNoRoom)
{
    m_test.Create(CRect(0, 0, 900, 400), TRUE);
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonTab* x = AddContextTab(u"X", jqwRibbonContextGreen, u"G");
    ribbon->GetTab(3)->SetVisible(FALSE);
    Relayout();
    ASSERT_EQ(ribbon->GetContextHeaders().size(), 1u);
    CJQWRibbonTabContextHeader* narrow = ribbon->GetContextHeaders()[0];
    ASSERT_LT(narrow->m_rcRect.Width(), 40) << "the X tab should be narrower than a header";
    const int left = narrow->m_rcRect.left;
    // Moved by the left limit, it is widened to 40.
    EXPECT_TRUE(ribbon->FitContextHeaders(left + 3, 900));
    EXPECT_EQ(narrow->m_rcRect.left, left + 3);
    EXPECT_EQ(narrow->m_rcRect.Width(), 40);
    // Squeezed from the right below the left limit: no fit.
    EXPECT_FALSE(ribbon->FitContextHeaders(left + 3, left + 30));
    ribbon->GetTab(3)->SetVisible(TRUE);

    // Through the layout: a title too wide to stand beside the headers removes them all and the
    // title keeps its place.
    m_test.frame->SetWindowText(u"A title long enough to fill the whole caption row of this frame window, "
                                u"and longer still so that nothing else fits beside it in the caption row at all");
    Relayout();
    EXPECT_TRUE(ribbon->GetContextHeaders().empty());
    EXPECT_EQ(x->GetContextHeader(), nullptr);
    // Meeting the quick-access toolbar, it is centred in the caption area right of it.
    const CRect title = ribbon->GetTitleRect(), area = ribbon->GetCaptionAreaRect();
    EXPECT_GE(title.left, area.left);
    EXPECT_LE(title.right, area.right);
    EXPECT_LE(std::abs((title.left - area.left) - (area.right - title.right)), 1);
    EXPECT_GT(ribbon->GetTitleRect().Width(), 600);
    // A short title moves aside for the headers.
    m_test.frame->SetWindowText(u"Short");
    Relayout();
    ASSERT_EQ(ribbon->GetContextHeaders().size(), 2u);
    CRect meet;
    const CRect shortTitle = ribbon->GetTitleRect();
    for (const CJQWRibbonTabContextHeader* header : ribbon->GetContextHeaders())
        EXPECT_FALSE(meet.IntersectRect(&header->m_rcRect, &shortTitle));
}

TEST_F(RibbonTabsTest, HidingTheSelectedTabSelectsTheFirstVisibleOne)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SelectTab(2);
    ribbon->GetTab(2)->SetVisible(FALSE);
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    ribbon->GetTab(0)->SetVisible(FALSE);
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    // Hiding a tab that is not selected changes nothing.
    ribbon->GetTab(3)->SetVisible(FALSE);
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
}

TEST_F(RibbonTabsTest, TheSiteMayRefuseATabChange)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    m_test.frame->m_tabNotifications.clear();
    m_test.frame->m_vetoTab = 2;
    testkit::Click(m_test.At(ribbon->GetTab(2)->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    EXPECT_EQ(m_test.frame->m_tabNotifications, std::vector<int>({ JQW_RIBBON_TCN_SELCHANGING }));
    testkit::Click(m_test.At(ribbon->GetTab(1)->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    EXPECT_EQ(m_test.frame->m_tabNotifications,
        std::vector<int>({ JQW_RIBBON_TCN_SELCHANGING, JQW_RIBBON_TCN_SELCHANGING, JQW_RIBBON_TCN_SELCHANGE }));
    EXPECT_TRUE(m_test.Group(ID_GROUP_PICTURES)->IsVisible());
    EXPECT_FALSE(m_test.Group(ID_GROUP_CLIPBOARD)->IsVisible());
}

TEST_F(RibbonTabsTest, ArrowKeysOnTheFocusedTabStrip)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonControlTab* strip = ribbon->GetControlTab();
    // Not focused: nothing.
    EXPECT_EQ(strip->OnHookKeyDown(VK_RIGHT, 0), 0);
    ribbon->SetTrackingMode(1, FALSE, TRUE);
    ribbon->SetSelected(strip->GetIndex(), 2);
    ASSERT_TRUE(strip->IsFocused());
    // Left on the first visible tab does nothing.
    EXPECT_EQ(strip->OnHookKeyDown(VK_LEFT, 0), 0);
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    EXPECT_EQ(strip->OnHookKeyDown(VK_RIGHT, 0), 1);
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    // Down: the next selectable control after the tab strip in the bar's collection.
    const int next = ribbon->GetControls()->GetNext(strip->GetIndex(), +1);
    ASSERT_GT(next, strip->GetIndex());
    EXPECT_EQ(strip->OnHookKeyDown(VK_DOWN, 0), 1);
    EXPECT_EQ(ribbon->GetSelected(), next);
    EXPECT_EQ(ribbon->GetControl(next)->GetRibbonGroup()->GetTab(), ribbon->GetTab(1));
    // Up from the strip: the bar's first selectable control.
    ribbon->SetSelected(strip->GetIndex(), 2);
    EXPECT_EQ(strip->OnHookKeyDown(VK_UP, 0), 1);
    EXPECT_EQ(ribbon->GetSelected(), ribbon->GetControls()->GetNext(-1, +1));
    EXPECT_FALSE(strip->IsFocused());
    ribbon->StopTracking();
}

TEST_F(RibbonTabsTest, AMinimizedRibbonOpensATabInAPopupAtItsWidth)
{
    m_test.Create(CRect(-40, 0, 700, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SetMinimized(TRUE);
    m_test.Pump();
    testkit::Click(m_test.At(ribbon->GetTab(1)->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    auto* popup = dynamic_cast<CJQWRibbonTabPopupToolBar*>(ribbon->GetControlTab()->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    CRect window;
    popup->GetWindowRect(&window);
    CRect strip = ribbon->GetTabControlRect();
    ribbon->ClientToScreen(&strip);
    // The ribbon starts left of the screen: the popup starts at the work area and is narrower.
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.right, 700);
    // Below the opening strip (its exclusion rectangle).
    EXPECT_EQ(window.top, popup->GetExcludeRect().bottom);
    EXPECT_LE(std::abs(window.top - strip.bottom), 1);
    EXPECT_EQ(window.Height(), ribbon->GetGroupsHeight());
    // A copy of the tab's groups, with their own controls in the popup.
    ASSERT_EQ(popup->GetTab()->GetGroups()->GetCount(), ribbon->GetTab(1)->GetGroups()->GetCount());
    CJQWRibbonGroup* copy = popup->GetTab()->GetGroups()->GetAt(0);
    EXPECT_NE(copy, ribbon->GetTab(1)->GetGroups()->GetAt(0));
    EXPECT_EQ(copy->GetDisplayBar(), popup);
    EXPECT_NE(popup->GetControls()->FindControl(ID_TEST_PICTURE), nullptr);
    // Closing removes the tab selection again.
    GetMouseManager()->ClosePopups();
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), nullptr);
    EXPECT_TRUE(ribbon->IsMinimized());
}

TEST_F(RibbonTabsTest, TheTabPopupNearTheBottomOpensAboveTheStrip)
{
    const int screen = ::GetSystemMetrics(SM_CYSCREEN);
    // The frame reaches below the screen: no room for the popup under the strip.
    m_test.Create(CRect(0, screen - 120, 700, screen + 180));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SetMinimized(TRUE);
    m_test.Pump();
    testkit::Click(m_test.At(ribbon->GetTab(0)->GetRect().CenterPoint()));
    m_test.Pump();
    auto* popup = dynamic_cast<CJQWRibbonTabPopupToolBar*>(ribbon->GetControlTab()->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetSafeHwnd());
    CRect window;
    popup->GetWindowRect(&window);
    CRect strip = ribbon->GetTabControlRect();
    ribbon->ClientToScreen(&strip);
    EXPECT_EQ(window.bottom, popup->GetExcludeRect().top);
    EXPECT_LE(std::abs(window.bottom - strip.top), 1);
}

TEST_F(RibbonTabsTest, TheTabPopupScrollsItsOwnGroups)
{
    m_test.Create(CRect(0, 0, 260, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SetMinimized(TRUE);
    m_test.Pump();
    testkit::Click(m_test.At(ribbon->GetTab(2)->GetRect().CenterPoint()));
    m_test.Pump();
    auto* popup = dynamic_cast<CJQWRibbonTabPopupToolBar*>(ribbon->GetControlTab()->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    CJQWRibbonScrollableBar::CControlGroupsScroll* right = popup->GetScrollButton(FALSE);
    ASSERT_TRUE(right->IsVisible());
    EXPECT_FALSE(popup->GetScrollButton(TRUE)->IsVisible());
    // The ribbon's own buttons stay hidden: the scrolling is the popup's.
    EXPECT_FALSE(ribbon->GetScrollButton(FALSE)->IsVisible());
    CJQWRibbonGroups* groups = popup->GetTab()->GetGroups();
    const int before = groups->GetAt(0)->GetRect().left;
    testkit::Click(testkit::ClientPoint(popup->GetSafeHwnd(), right->GetRect().CenterPoint().x, right->GetRect().CenterPoint().y));
    m_test.Pump();
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    EXPECT_EQ(groups->GetScrollOffset(), JQW_RIBBON_SCROLL_STEP);
    EXPECT_EQ(groups->GetAt(0)->GetRect().left, before - JQW_RIBBON_SCROLL_STEP);
    EXPECT_TRUE(popup->GetScrollButton(TRUE)->IsVisible());
    EXPECT_EQ(ribbon->GetGroupsScrollPos(), 0);
    GetMouseManager()->ClosePopups();
    m_test.Pump();
}

TEST_F(RibbonTabsTest, AccessibilityClientsSeeTheTabsAsPageTabsOfAPageTabList)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonControlTab* strip = ribbon->GetControlTab();
    ribbon->SelectTab(0);
    CJQWRibbonTab* hidden = ribbon->AddTab(u"Hi&dden");
    hidden->SetVisible(FALSE);
    Relayout();
    const LONG count = LONG(ribbon->GetTabCount());
    auto child = [](LONG id) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    };

    LONG children = -1;
    ASSERT_EQ(strip->GetAccChildCount(&children), S_OK);
    EXPECT_EQ(children, count);

    VARIANT value;
    ASSERT_EQ(strip->GetAccRole(child(0), &value), S_OK);
    EXPECT_EQ(value.lVal, 60);
    ASSERT_EQ(strip->GetAccRole(child(2), &value), S_OK);
    EXPECT_EQ(value.lVal, 37);

    // Selected, other and hidden tab; then the strip itself, shown.
    const struct {
        LONG id;
        LONG state;
    } states[] = { { 1, 0x300006 }, { 2, 0x300000 }, { count, 0x308000 }, { 0, 0x100000 } };
    for (const auto& expected : states) {
        ASSERT_EQ(strip->GetAccState(child(expected.id), &value), S_OK) << expected.id;
        EXPECT_EQ(value.lVal, expected.state) << expected.id;
    }

    BSTR text = nullptr;
    ASSERT_EQ(strip->GetAccName(child(2), &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"Insert");
    SysFreeString(text);
    ASSERT_EQ(strip->GetAccDefaultAction(child(2), &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"Switch");
    SysFreeString(text);

    // Where the second tab stands on the screen, and what a point on it hits.
    CRect tab = ribbon->GetTab(1)->GetRect();
    ribbon->ClientToScreen(&tab);
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(strip->AccLocation(&left, &top, &width, &height, child(2)), S_OK);
    EXPECT_EQ(CRect(left, top, left + width, top + height), tab);
    VARIANT hit;
    ASSERT_EQ(strip->AccHitTest(tab.CenterPoint().x, tab.CenterPoint().y, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    EXPECT_EQ(hit.lVal, 2);
    CRect control = strip->CJQWControl::GetRect();
    ribbon->ClientToScreen(&control);
    ASSERT_EQ(strip->AccHitTest(control.right - 2, control.CenterPoint().y, &hit), S_OK);
    EXPECT_EQ(hit.lVal, 0);

    // The default action switches to the tab; ids past the tabs are refused.
    ASSERT_EQ(strip->AccDoDefaultAction(child(2)), S_OK);
    m_test.Pump();
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    EXPECT_EQ(strip->GetAccName(child(count + 1), &text), E_INVALIDARG);
    EXPECT_EQ(strip->GetAccState(child(count + 1), &value), E_INVALIDARG);
    EXPECT_EQ(strip->AccDoDefaultAction(child(count + 1)), E_INVALIDARG);
}

TEST_F(RibbonTabsTest, AccessibilityClientsHearWhichTabHasTheFocus)
{
    // A system with accessibility events: the ribbon made now binds them.
    testkit::WinEventRecorder events;
    m_test.Create(CRect(0, 0, 900, 400));
    events.StopOffering();
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonControlTab* strip = ribbon->GetControlTab();
    const HWND window = ribbon->GetSafeHwnd();
    const LONG id = LONG(strip->GetID());
    constexpr DWORD kFocus = 0x8005;

    events.Clear();
    ribbon->SelectTab(1);
    EXPECT_EQ(events.Events(), (std::vector<testkit::WinEvent> { { kFocus, window, id, 2 } })) << "a tab chosen by the program";

    events.Clear();
    ribbon->SetTrackingMode(1, FALSE, TRUE);
    ribbon->SetSelected(strip->GetIndex(), 2);
    EXPECT_EQ(events.Events(), (std::vector<testkit::WinEvent> { { kFocus, window, id, 2 }, { kFocus, window, -3, strip->GetIndex() + 1 } }))
        << "the strip selected from the keyboard names its tab, then the bar its control";

    events.Clear();
    EXPECT_EQ(strip->OnHookKeyDown(VK_RIGHT, 0), 1);
    EXPECT_EQ(events.Events(), (std::vector<testkit::WinEvent> { { kFocus, window, id, 3 } })) << "the next tab by the arrow key";
    ribbon->StopTracking();
}

TEST_F(RibbonTabsTest, ATabWithAnImageShowsItsIconWhenTheTabLookShowsIcons)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonTab* insert = ribbon->GetTab(1);
    insert->SetImageIndex(ID_TEST_SAVE);
    ribbon->GetTab(2)->SetImageIndex(-1);
    // The test pictures' first one is filled with this colour.
    const COLORREF fill = RGB(60, 90, 120);
    auto iconPixels = [&](CJQWRibbonTab* tab) {
        Relayout();
        ribbon->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const testkit::Capture shot = testkit::CaptureWindow(ribbon->GetSafeHwnd());
        const CRect r = tab->GetRect();
        int count = 0;
        for (int y = std::max(0, int(r.top)); y < std::min(shot.height, int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(shot.width, int(r.right)); ++x)
                count += shot.ColorAt(x, y) == fill;
        return count;
    };
    // The ribbon look shows captions only.
    const int narrow = insert->GetRect().Width();
    EXPECT_EQ(iconPixels(insert), 0);

    CJQWTabPaintManager* look = ribbon->GetTabPaintManager();
    look->m_bShowIcons = TRUE;
    const int pixels = iconPixels(insert);
    EXPECT_GE(pixels, 12 * 12 - 16);
    EXPECT_GE(insert->GetRect().Width(), narrow + 16);
    testkit::SavePng(testkit::CaptureWindow(ribbon->GetSafeHwnd()), testkit::TestOutputFolder() + "/ribbon_tab_icon.png");
    // A tab without an image, and one whose image the bar does not have, keep to their captions.
    const int viewWidth = ribbon->GetTab(2)->GetRect().Width();
    look->m_bShowIcons = FALSE;
    Relayout();
    EXPECT_EQ(ribbon->GetTab(2)->GetRect().Width(), viewWidth);
    look->m_bShowIcons = TRUE;
    insert->SetImageIndex(ID_TEST_LAST + 50);
    EXPECT_EQ(iconPixels(insert), 0);
    EXPECT_EQ(insert->GetRect().Width(), narrow);
    look->m_bShowIcons = FALSE;
}
