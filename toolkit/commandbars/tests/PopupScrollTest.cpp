// Menus taller than the screen scroll on the fake clock; a tear-off gripper drags a menu away into
// a floating toolbar.
#include "toolkit/commandbars/PopupBar.h"

#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/MessageSpy.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/DefaultTheme.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/ToolBar.h"

#include "ServicesRestore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The default look with a tear-off gripper 8 pixels high.
class GripperTheme : public JQWPaintThemes::CJQWDefaultTheme {
public:
    // Paints nothing and ignores its arguments, so it also copes with a null device context; the
    // tests need just the size it returns.
    CSize DrawTearOffGripper(CDC*, CRect, BOOL, BOOL) override { return CSize(0, 8); }
};

LRESULT SiteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Builds a site window and a set of command bars for each test. Make fills a popup but leaves it
// closed, so a test can still change options before PopupAt lays it out. Time comes from the fake
// clock, so a test advances Clock() and then calls Pump() to let due timers act.
class PopupScrollTest : public testkit::DesktopTest {
protected:
    // Constructed before SetUp runs and destroyed after TearDown, so it spans the whole life of
    // the bars and the popup.
    ServicesRestore m_services;
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The static runs the registration once per process. A second RegisterClassExW with the
        // same name would fail, so later tests reuse the first result.
        static const bool registered = [] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = SiteProc;
            windowClass.lpszClassName = u"PopupScrollSite";
            return RegisterClassExW(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        HWND site = CreateWindowExW(0, u"PopupScrollSite", u"Site", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
            nullptr, nullptr, nullptr);
        m_site.Attach(site);
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(&m_site);
        m_bars->SetPaintManager(new GripperTheme);
        GetMouseManager();
        Pump();
    }
    void TearDown() override
    {
        // Order matters from here on: popups close first, then the fixture's popup is released,
        // then the bars it was created for, and the site window goes last because both were
        // attached to it.
        GetMouseManager()->ClosePopups();
        // Stays null in a test that never calls Make.
        if (m_popup) {
            m_popup->SetTrackingMode(0);
            m_popup->InternalRelease();
        }
        m_bars->RemoveAllToolBars();
        m_bars->InternalRelease();
        // Detach empties m_site and hands back the raw handle, so the wrapper holds no dead window
        // when the fixture is destroyed.
        DestroyWindow(m_site.Detach());
        Pump();
        DesktopTest::TearDown();
    }
    // Control i gets id 1000 + i, so index 79 of an 80-item menu has id 1079. Call it once per
    // test: TearDown releases the one popup held in m_popup.
    CJQWPopupBar* Make(int items)
    {
        m_popup = CJQWPopupBar::CreatePopupBar(m_bars);
        m_popup->SetSite(&m_site);
        for (int i = 0; i < items; ++i)
            m_popup->GetControls()->Add(JQW_CONTROL_BUTTON, 1000 + i)->SetCaption(CString(u"Item ") + CString(std::to_string(i).c_str()));
        return m_popup;
    }
    // TRUE picks the bottom scroll region, FALSE the top one. An empty region still yields a
    // point, so check that the region exists first, and ask again after a layout change.
    POINT RegionPoint(BOOL bottom) const
    {
        const CRect r = m_popup->GetScrollRegion(bottom);
        return testkit::ClientPoint(m_popup->GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
    }
    // Counts what is visible now, whatever the reason the others are hidden. It equals
    // GetEndVisible() only while the first visible index is 0.
    int ShownCount() const
    {
        int n = 0;
        for (int i = 0; i < m_popup->GetControlCount(); ++i)
            n += m_popup->GetControl(i)->IsVisible() ? 1 : 0;
        return n;
    }

    CWnd m_site;
    CJQWCommandBars* m_bars = nullptr;
    CJQWPopupBar* m_popup = nullptr;
};

} // namespace

TEST_F(PopupScrollTest, RestingOnTheBottomRegionScrollsOneItemEvery80MsUntilTheLastShows)
{
    Make(80);
    ASSERT_TRUE(m_popup->PopupAt(100, 0));
    Pump();
    ASSERT_TRUE(m_popup->IsScrolling());
    CRect window;
    m_popup->GetWindowRect(&window);
    EXPECT_LE(window.Height(), 1024);
    EXPECT_EQ(m_popup->GetFirstVisible(), 0);
    EXPECT_TRUE(m_popup->GetScrollRegion(FALSE).IsRectEmpty()) << "no top region before scrolling down";
    ASSERT_FALSE(m_popup->GetScrollRegion(TRUE).IsRectEmpty());
    // The end index is exclusive: with an end of 40, controls 0 to 39 show and control 40 is the
    // first one hidden by scrolling.
    const int end = m_popup->GetEndVisible();
    // The two bounds keep the rest meaningful: a fair number of items fit, and control(end) exists
    // and is still out of view.
    ASSERT_GT(end, 10);
    ASSERT_LT(end, 80);
    EXPECT_EQ(ShownCount(), end);
    EXPECT_TRUE(m_popup->GetControl(end)->GetHideFlags() & jqwHideScroll);

    testkit::MoveTo(RegionPoint(TRUE));
    Pump();
    EXPECT_TRUE(m_popup->IsScrollTimerRunning(TRUE));
    // 79 ms and then 1 ms more pin the period to exactly 80 ms.
    Clock().Advance(79);
    Pump();
    EXPECT_EQ(m_popup->GetEndVisible(), end) << "not before 80 ms";
    Clock().Advance(1);
    Pump();
    EXPECT_EQ(m_popup->GetEndVisible(), end + 1);
    // Not checked against 1, because the top region appears on this first step and takes room from
    // the items, which pushes the first index further.
    EXPECT_GT(m_popup->GetFirstVisible(), 0);
    EXPECT_FALSE(m_popup->GetScrollRegion(FALSE).IsRectEmpty()) << "the top region shows once scrolled";
    // Each tick brings in one item. As end is at least 11, no more than 68 ticks are needed here;
    // the cap of 200 just keeps a stalled scroll from looping forever.
    for (int tick = 0; tick < 200 && m_popup->GetEndVisible() < 80; ++tick) {
        Clock().Advance(80);
        Pump();
    }
    EXPECT_EQ(m_popup->GetEndVisible(), 80);
    EXPECT_EQ(m_popup->GetEndVisible() - end, 80 - end);
    EXPECT_TRUE(m_popup->GetControl(79)->IsVisible());
    // One more period passes before the check, because the timer may notice that nothing is left
    // only on the tick after the last item appears.
    Clock().Advance(80);
    Pump();
    EXPECT_FALSE(m_popup->IsScrollTimerRunning(TRUE)) << "the last item shows: the timer stops";

    // Back up through the top region, then leave it: its timer stops.
    const int first = m_popup->GetFirstVisible();
    testkit::MoveTo(RegionPoint(FALSE));
    Pump();
    Clock().Advance(80);
    Pump();
    EXPECT_EQ(m_popup->GetFirstVisible(), first - 1);
    // Halfway down the window lies clear of both scroll regions.
    testkit::MoveTo(testkit::ClientPoint(m_popup->GetSafeHwnd(), 20, window.Height() / 2));
    Pump();
    EXPECT_FALSE(m_popup->IsScrollTimerRunning(FALSE));
    // Five periods: a timer still running would have moved the menu by several items.
    Clock().Advance(400);
    Pump();
    EXPECT_EQ(m_popup->GetFirstVisible(), first - 1);
}

TEST_F(PopupScrollTest, LayoutSnapsAFirstVisibleOfOneToTheTopAndSelectingScrollsIntoView)
{
    Make(80);
    ASSERT_TRUE(m_popup->PopupAt(100, 0));
    Pump();
    const int end = m_popup->GetEndVisible();
    // Selecting the control just below the last shown one brings it in at the bottom.
    m_popup->SetSelected(end, 1);
    EXPECT_EQ(m_popup->GetEndVisible(), end + 1);
    EXPECT_TRUE(m_popup->GetControl(end)->IsVisible());
    EXPECT_FALSE(m_popup->GetControl(0)->IsVisible());
    const int first = m_popup->GetFirstVisible();
    // With an end of 40, controls 2 to 40 now show: 39 items instead of 40, the missing one having
    // given its room to the top region.
    ASSERT_EQ(first, 2) << "one more item at the bottom costs the top region and two items";
    // Selecting the first again scrolls back to the top; a first index of 1 would snap to 0.
    m_popup->SetSelected(1, 1);
    // Control 1 was hidden as well, so bringing it just into view would leave a first index of 1,
    // with a top region shown merely to hide control 0. The layout goes to 0 instead and drops
    // that region.
    EXPECT_EQ(m_popup->GetFirstVisible(), 0);
    EXPECT_TRUE(m_popup->GetScrollRegion(FALSE).IsRectEmpty());
    EXPECT_TRUE(m_popup->GetControl(0)->IsVisible());
}

TEST_F(PopupScrollTest, AShortMenuDoesNotScroll)
{
    Make(5);
    ASSERT_TRUE(m_popup->PopupAt(100, 100));
    EXPECT_FALSE(m_popup->IsScrolling());
    EXPECT_EQ(ShownCount(), 5);
}

// Adds a menu with a gripper to the scrolling fixture. Dragging runs a message loop of its own, so
// the steps of a drag are queued with Idle().Then before Press starts it, and they run in order
// while that loop waits for input.
class TearOffTest : public PopupScrollTest {
protected:
    // The tear-off settings go in before PopupAt, since the layout has to reserve the gripper's
    // strip. A barId of 0 matches no toolbar here, so a drag creates one; the id of an existing
    // toolbar makes that one float.
    void OpenTearOff(UINT barId)
    {
        Make(3);
        m_popup->SetTearOffPopup(TRUE);
        m_popup->SetTearOffCaption(CString(u"Colours"));
        m_popup->SetTearOffId(barId);
        m_popup->SetTearOffWidth(90);
        ASSERT_TRUE(m_popup->PopupAt(100, 100));
        Pump();
        ASSERT_FALSE(m_popup->GetTearOffGripper().IsRectEmpty());
        const CRect g = m_popup->GetTearOffGripper();
        m_gripper = testkit::ClientPoint(m_popup->GetSafeHwnd(), g.CenterPoint().x, g.CenterPoint().y);
    }
    // Centre of the gripper, taken once the menu is laid out; the drag targets are offsets from
    // it.
    POINT m_gripper {};
};

TEST_F(TearOffTest, DraggingAwayMakesAFloatingToolbarAndEscapeLeavesItThere)
{
    testkit::AfterLoop after;
    OpenTearOff(0);
    testkit::MessageRecorder spy;
    spy.Only({ JQWM_POPUP_TORN_OFF });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    // A new toolbar is appended, so this count is also the index at which the torn-off bar will be
    // found.
    const int bars = m_bars->GetCount();
    const POINT away { m_gripper.x + 200, m_gripper.y + 150 };
    // The queued steps capture locals by reference, so those locals must outlive the Press and
    // Pump below.
    Idle().Then([&] { testkit::MoveTo(away); });
    Idle().Then([&] {
        ASSERT_EQ(m_bars->GetCount(), bars + 1);
        CJQWToolBar* torn = m_bars->GetToolBar(bars);
        EXPECT_TRUE(torn->IsTearOff());
        EXPECT_EQ(torn->GetTitle(), CString(u"Colours"));
        EXPECT_EQ(torn->GetControlCount() >= 3, true);
        EXPECT_FALSE(::IsWindowVisible(m_popup->GetSafeHwnd())) << "the menu hides while the bar is away";
        // The drag holds one lock on the mouse manager, which must be given back when it ends.
        EXPECT_EQ(GetMouseManager()->GetLockCount(), 1);
        testkit::Key(VK_ESCAPE);
    });
    testkit::Press(m_gripper);
    Pump();
    after.Check();
    // Shows that both steps really ran; otherwise the checks inside them would have been skipped
    // unnoticed.
    EXPECT_EQ(Idle().Pending(), 0u);
    EXPECT_EQ(GetMouseManager()->GetLockCount(), 0);
    ASSERT_EQ(m_bars->GetCount(), bars + 1) << "Escape keeps the toolbar already torn off";
    CJQWToolBar* torn = m_bars->GetToolBar(bars);
    EXPECT_TRUE(torn->IsVisible());
    // The popup object lives on through the fixture's reference; only its window is gone.
    EXPECT_EQ(m_popup->GetSafeHwnd(), nullptr) << "the menus closed";
    EXPECT_EQ(spy.Count(JQWM_POPUP_TORN_OFF), 1u);
}

TEST_F(TearOffTest, MovingBackNearTheGripperRemovesTheNewBarAndShowsTheMenu)
{
    OpenTearOff(0);
    const int bars = m_bars->GetCount();
    Idle().Then([&] { testkit::MoveTo({ m_gripper.x + 200, m_gripper.y + 150 }); });
    Idle().Then([&] {
        EXPECT_EQ(m_bars->GetCount(), bars + 1);
        // Back within 10 pixels of the gripper (its edge counts as near).
        const CRect g = m_popup->GetTearOffGripper();
        // The menu is hidden at this point but its window still exists, so client coordinates can
        // still be converted. The gap of exactly 10 pixels tests the inclusive limit.
        testkit::MoveTo(testkit::ClientPoint(m_popup->GetSafeHwnd(), g.right + 10, g.CenterPoint().y));
    });
    Idle().Then([&] {
        // The bar is already gone while the button is still down; the release that follows only
        // ends the drag.
        EXPECT_EQ(m_bars->GetCount(), bars);
        EXPECT_TRUE(::IsWindowVisible(m_popup->GetSafeHwnd()));
        testkit::Release(m_gripper);
    });
    testkit::AfterLoop after;
    testkit::Press(m_gripper);
    Pump();
    after.Check();
    EXPECT_EQ(m_bars->GetCount(), bars);
    EXPECT_NE(m_popup->GetSafeHwnd(), nullptr) << "no toolbar: the menu stays open";
}

TEST_F(TearOffTest, AnExistingToolbarWithTheTearOffIdFloatsInsteadOfANewOne)
{
    CJQWToolBar* existing = m_bars->CreateCustomToolBar(CString(u"Colours"), 700, TRUE);
    ASSERT_NE(existing, nullptr);
    existing->SetTearOff(FALSE);
    existing->SetVisible(FALSE);
    OpenTearOff(700);
    // Counted after the existing toolbar was created, so an unchanged count means that no second
    // one was made.
    const int bars = m_bars->GetCount();
    Idle().Then([&] { testkit::MoveTo({ m_gripper.x + 200, m_gripper.y + 150 }); });
    Idle().Then([&] { testkit::Release({ m_gripper.x + 200, m_gripper.y + 150 }); });
    testkit::Press(m_gripper);
    Pump();
    EXPECT_EQ(m_bars->GetCount(), bars);
    EXPECT_TRUE(existing->IsVisible());
    EXPECT_TRUE(existing->IsFloating());
}

TEST_F(TearOffTest, QuitPostedDuringTheDragEndsItAndStillReachesTheProgram)
{
    OpenTearOff(0);
    // The drag's own loop takes this message from the queue, so it has to stop and post the quit
    // again with the same code, or the program would never see it.
    Idle().Then([&] { ::PostQuitMessage(7); });
    testkit::AfterLoop after;
    testkit::Press(m_gripper);
    Pump();
    after.Check();
    MSG msg;
    // PM_REMOVE also keeps the quit message from reaching the Pump in TearDown.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(PopupScrollTest, AScrolledMenuWithRarelyUsedCommandsKeepsItsExpandButtonAtTheFoot)
{
    Make(90);
    m_bars->GetCommandBarsOptions()->bAlwaysShowFullMenus = FALSE;
    // Marks the last five commands, indexes 85 to 89, as rarely used, which leaves 0 to 84 as the
    // ordinary ones.
    for (int id = 1085; id < 1090; ++id)
        m_bars->GetCommandBarsOptions()->m_mapHiddenCommands.SetAt(UINT(id), TRUE);
    ASSERT_TRUE(m_popup->PopupAt(100, 0));
    Pump();
    ASSERT_TRUE(m_popup->IsScrolling());
    ASSERT_TRUE(m_popup->HasRarelyUsed());
    CJQWControl* expand = m_popup->GetControls()->FindControl(JQW_ID_POPUP_EXPAND);
    ASSERT_NE(expand, nullptr);
    CRect client;
    m_popup->GetClientRect(&client);
    const CRect borders = m_popup->GetBorders();
    // Reads the button's rectangle afresh on each call but compares it with the client area and
    // borders measured once, so it also proves that scrolling does not move the button.
    auto checkFoot = [&] {
        EXPECT_TRUE(expand->IsVisible());
        const CRect r = expand->GetRect();
        EXPECT_EQ(r.left, borders.left);
        EXPECT_EQ(r.right, client.right - borders.right);
        EXPECT_EQ(r.bottom, client.bottom - borders.bottom) << "just above the bottom border";
        const CRect region = m_popup->GetScrollRegion(TRUE);
        // The bottom region may be empty once the last ordinary command shows, so its position is
        // checked only while it exists.
        if (!region.IsRectEmpty()) {
            EXPECT_EQ(region.bottom, r.top) << "the scroll region sits on it";
        }
        for (int i = 0; i < m_popup->GetControlCount(); ++i) {
            CJQWControl* control = m_popup->GetControl(i);
            if (control != expand && control->IsVisible()) {
                EXPECT_LE(control->GetRect().bottom, r.top) << i;
            }
        }
    };
    checkFoot();
    // Scrolled to the last shown command: the button stays where it was.
    m_popup->SetSelected(84, 1);
    // One past index 84: the rarely used commands from 85 on do not count as shown.
    EXPECT_EQ(m_popup->GetEndVisible(), 85);
    checkFoot();
}

// A bar asked to draw without a device context draws nothing: a docked toolbar, and a menu that
// scrolls and tears off (whose own drawing adds the scroll arrows and the gripper), go on showing
// what they showed.
TEST_F(TearOffTest, DrawingWithoutADeviceContextDrawsNothing)
{
    Make(80);
    m_popup->SetTearOffPopup(TRUE);
    ASSERT_TRUE(m_popup->PopupAt(100, 0));
    Pump();
    ASSERT_TRUE(m_popup->IsScrolling());
    ASSERT_FALSE(m_popup->GetTearOffGripper().IsRectEmpty());
    CJQWToolBar* toolbar = m_bars->AddToolBar(u"Standard", jqwBarFloating);
    ASSERT_NE(toolbar, nullptr);
    toolbar->GetControls()->Add(JQW_CONTROL_BUTTON, 2000)->SetCaption(CString(u"Run"));
    toolbar->OnRecalcLayout();
    Pump();
    // The casts give both pointers one common type, which the braced list needs.
    for (CJQWCommandBar* bar : { static_cast<CJQWCommandBar*>(m_popup), static_cast<CJQWCommandBar*>(toolbar) }) {
        SCOPED_TRACE(bar == m_popup ? "menu" : "toolbar");
        // Taken after the Pump above has let pending painting finish, so a difference could come
        // only from the draw call.
        const testkit::Capture before = testkit::CaptureClient(bar->GetSafeHwnd());
        CRect client;
        bar->GetClientRect(&client);
        bar->DrawCommandBar(nullptr, client);
        EXPECT_TRUE(testkit::SamePixels(testkit::CaptureClient(bar->GetSafeHwnd()), before));
    }
}
