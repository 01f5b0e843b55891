// Menus driven the way a user drives them: injected keys and clicks through real loops, with a spy
// on the site window.
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/Menu.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/MessageSpy.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ShadowsManager.h"

#include "ServicesRestore.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The ids of items in menu 135: 32772 and 32775 are the first two items of its first menu, 32774
// is the first item of its second. They are literals, so a renumbered resource has to be followed
// here.
constexpr UINT ID_OPEN_STACK = 32772;
constexpr UINT ID_SAVE_STACK = 32775;
constexpr UINT ID_ADD_TARGET = 32774;

// SiteProc is a free function and can't see the fixture, so a test tells it through these globals
// how to answer. SetUp puts g_notifyAnswer back to 0 but leaves g_rightButtonUpAnswer alone: a
// test that changes that one resets it itself.
LRESULT g_notifyAnswer = 0;
LRESULT g_rightButtonUpAnswer = 0;
std::vector<POINT> g_rightButtonUps; // the points the site was given

// A box the site shows late: on this message, or when this timer fires.
constexpr UINT WM_LATE_BOX = WM_APP + 5;
constexpr UINT_PTR kLateBoxTimer = 77;
// Holds a lambda that captures a test's locals by reference, so the test must empty it before
// those locals go out of scope.
std::function<void()> g_lateBox;

// Serves the site and also the child windows that some tests create from the same window class.
LRESULT SiteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The timer id is compared so that another timer's WM_TIMER still reaches DefWindowProcW.
    if (message == WM_LATE_BOX || (message == WM_TIMER && wParam == kLateBoxTimer)) {
        // Stopped before the callback runs: the callback opens a modal box whose loop dispatches
        // messages, and a timer still running would fire again there and open a second box. For
        // the posted message there is no timer to stop and the call does nothing.
        KillTimer(window, kLateBoxTimer);
        if (g_lateBox)
            g_lateBox();
        return 0;
    }
    if (message == JQWM_CONTROL_NOTIFY)
        return g_notifyAnswer;
    if (message == JQWM_CONTROL_RBUTTONUP) {
        // The point is copied because wParam is a pointer to the sender's POINT, which need not
        // live longer than this message.
        g_rightButtonUps.push_back(*reinterpret_cast<const POINT*>(wParam));
        return g_rightButtonUpAnswer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a visible site window with a laid out menu bar of three menus. Tests inject
// input, call Pump so that the bars handle it, and then read the state of the bar, the mouse
// manager or a spy on the site. Nothing can be expected to have changed between the injection and
// the Pump.
class MenuTrackingTest : public testkit::DesktopTest {
protected:
    ServicesRestore m_services; // destroyed last: after the bars that use them
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102); // links the program's resources
        g_notifyAnswer = 0;
        // A window class name can be registered once per process, and SetUp runs for each test.
        // The static keeps the first result, so later tests reuse the class and still fail here if
        // the registration failed.
        static const bool registered = [] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = SiteProc;
            windowClass.lpszClassName = u"MenuTrackingSite";
            return RegisterClassExW(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        // A plain WS_POPUP window has no caption or border, so its client area is the full 500 x
        // 300 and the client points in the tests can be read straight off these numbers.
        HWND site = CreateWindowExW(0, u"MenuTrackingSite", u"Site", WS_POPUP | WS_VISIBLE, 50, 50, 500, 300, nullptr,
            nullptr, nullptr, nullptr);
        ASSERT_NE(site, nullptr);
        m_site.Attach(site);
        // The click makes the site the active window, so that injected keys go to it. It lands
        // near the lower right corner and happens before there is a bar to hit.
        testkit::Click(testkit::ClientPoint(site, 400, 250));
        Pump();
        GetMouseManager(); // its hook lives as long as the thread: made before the loops are counted
        // As in the program, the site is the main window: bars without a route of their own send there.
        m_app.m_pMainWnd = &m_site;

        // The bar is reference counted: TearDown gives up this object with InternalRelease, not
        // delete. If an ASSERT below ends SetUp early, TearDown still runs, which is why it copes
        // with a bar that has no menus or was never made.
        m_menuBar = static_cast<CJQWMenuBar*>(RUNTIME_CLASS(CJQWMenuBar)->CreateObject());
        m_menuBar->SetSite(&m_site);
        m_menuBar->SetTitle(CString(u"Menu Bar"));
        ASSERT_TRUE(m_menuBar->CreateToolBarWindow(&m_site, FALSE));
        m_menuBar->SetBarPosition(jqwBarTop);
        ASSERT_TRUE(m_menuBar->LoadMenuBar(135));
        // The layout gives the titles their rectangles, which ControlPoint reads, so it comes
        // after the menus are loaded and before a test clicks. 500 is the width of the site's
        // client area.
        const CSize size = m_menuBar->CalcDynamicLayout(500, LM_HORZ | LM_HORZDOCK | LM_STRETCH | LM_COMMIT);
        m_menuBar->MoveWindow(0, 0, size.cx, size.cy);
        Pump();
    }

    void TearDown() override
    {
        // Menus go first, since a failed ASSERT can leave one open. The bar's window is destroyed
        // before its object is released, and both happen while the site that the bar points to
        // still exists.
        GetMouseManager()->ClosePopups();
        if (m_menuBar) {
            m_menuBar->DestroyWindow();
            m_menuBar->InternalRelease();
        }
        m_app.m_pMainWnd = nullptr;
        // Detached before it is destroyed, so that m_site holds no dead handle when its own
        // destructor runs.
        HWND site = m_site.Detach();
        DestroyWindow(site);
        Pump();
        DesktopTest::TearDown();
    }

    // Searches from the end because the newest bar is tracked last: with a menu and its submenu
    // open this returns the submenu. Tracked bars that aren't popups are passed over, so a menu
    // bar with a lit title and no open menu gives null.
    CJQWPopupBar* OpenPopup() const
    {
        const auto& tracked = GetMouseManager()->GetTrackArray();
        for (auto it = tracked.rbegin(); it != tracked.rend(); ++it)
            if (auto* popup = dynamic_cast<CJQWPopupBar*>(*it))
                return popup;
        return nullptr;
    }
    // The screen point at the middle of control `index` of `bar`.
    static POINT ControlPoint(CJQWCommandBar* bar, int index)
    {
        // The rectangle is in the bar's client coordinates, while injected mouse input needs
        // screen coordinates. The bar must have its window and layout at the time of the call, so
        // points in a menu are worked out after it has opened.
        const CRect rect = bar->GetControl(index)->GetRect();
        return testkit::ClientPoint(bar->GetSafeHwnd(), rect.CenterPoint().x, rect.CenterPoint().y);
    }
    // The low word of WM_COMMAND's wParam is the id; the high word is left out of the comparison.
    // Tests pair this with spy.Count(WM_COMMAND): 1 here and 1 there means that the right command
    // came and no other came with it.
    size_t Commands(const testkit::MessageRecorder& spy, UINT id) const
    {
        size_t n = 0;
        for (const auto& m : spy.Messages())
            if (m.message == WM_COMMAND && LOWORD(m.wParam) == id)
                ++n;
        return n;
    }

    CWinApp m_app;
    CWnd m_site;
    // Null until SetUp has created the bar; TearDown tests it for that reason.
    CJQWMenuBar* m_menuBar = nullptr;
};

} // namespace

TEST_F(MenuTrackingTest, MenuBarHoldsTheThreeMenusAndTookTheSiteMenu)
{
    // Asserted, not merely expected, because the lines below dereference controls 0 to 2. The
    // captions keep their ampersands: the letter after one is the access key, so "&Targets" is the
    // menu that Alt+T opens.
    ASSERT_EQ(m_menuBar->GetControlCount(), 3);
    EXPECT_EQ(m_menuBar->GetControl(0)->GetCaption(), CString(u"&Stack"));
    EXPECT_EQ(m_menuBar->GetControl(1)->GetCaption(), CString(u"&Targets"));
    EXPECT_EQ(m_menuBar->GetControl(2)->GetCaption(), CString(u"&Help"));
    EXPECT_EQ(m_menuBar->GetControl(0)->GetType(), JQW_CONTROL_POPUP);
    EXPECT_EQ(::GetMenu(m_site.GetSafeHwnd()), nullptr);
}

TEST_F(MenuTrackingTest, AltPressAndReleaseSelectsTheFirstMenu)
{
    testkit::AfterLoop after;
    testkit::TapAlt();
    Pump();
    // Tracking, selection and open menu are three separate states. After a lone Alt the bar tracks
    // with title 0 selected, while the popup index is -1 because nothing has dropped down.
    EXPECT_TRUE(m_menuBar->IsTrackingMode());
    EXPECT_EQ(m_menuBar->GetSelected(), 0);
    EXPECT_EQ(m_menuBar->GetPopupIndex(), -1) << "selected, not opened";
    EXPECT_EQ(OpenPopup(), nullptr);

    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    after.Check();
}

TEST_F(MenuTrackingTest, AltPressWithShiftDoesNotTakeTheMenuBar)
{
    // Shift goes down before Alt and comes up after it, so it is held at both the press and the
    // release of Alt.
    testkit::KeyDown(VK_SHIFT);
    testkit::TapAlt();
    testkit::KeyUp(VK_SHIFT);
    Pump();
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
}

TEST_F(MenuTrackingTest, AltLetterOpensTheMenuWithThatAccessKey)
{
    testkit::AfterLoop after;
    testkit::AltSequence(u"t");
    Pump();
    EXPECT_TRUE(m_menuBar->IsTrackingMode());
    // The letter t belongs to "&Targets", the second title, hence index 1.
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 1);
    CJQWPopupBar* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(::IsWindowVisible(popup->GetSafeHwnd()));
    EXPECT_EQ(popup->GetSelected(), 0) << "opened from the keyboard: the first item is selected";
    EXPECT_EQ(popup->GetControl(0)->GetID(), int(ID_ADD_TARGET));

    GetMouseManager()->ClosePopups();
    Pump();
    after.Check();
}

TEST_F(MenuTrackingTest, EnterChoosesAndSendsExactlyOneCommand)
{
    testkit::AfterLoop after;
    testkit::MessageRecorder spy;
    // The filter keeps the recording to the two messages that are counted, so the second
    // expectation on WM_COMMAND covers all commands that reached the site.
    spy.Only({ WM_COMMAND, JQWM_POPUP_CLOSED });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    testkit::AltSequence(u"s");
    Pump();
    // One Down is enough: a menu opened from the keyboard already has item 0 selected, so this
    // moves to item 1, ID_SAVE_STACK.
    testkit::Key(VK_DOWN); // from "&Open Stack..." to "&Save Stack..."
    testkit::Key(VK_RETURN);
    Pump();
    EXPECT_EQ(Commands(spy, ID_SAVE_STACK), 1u);
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    EXPECT_EQ(spy.Count(JQWM_POPUP_CLOSED), 1u);
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    EXPECT_EQ(m_menuBar->GetSelected(), -1) << "no menu title stays lit after a choice made by keys";
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
    after.Check();
}

TEST_F(MenuTrackingTest, OwnerThatAnswersTheNotificationGetsNoCommand)
{
    // A nonzero answer to JQWM_CONTROL_NOTIFY tells the bar that the owner has dealt with the
    // choice. The notification must still arrive exactly once, or a count of zero commands could
    // just mean that Enter chose nothing.
    g_notifyAnswer = 1;
    testkit::MessageRecorder spy;
    spy.Only({ WM_COMMAND, JQWM_CONTROL_NOTIFY });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    testkit::AltSequence(u"s");
    Pump();
    testkit::Key(VK_RETURN);
    Pump();
    EXPECT_EQ(spy.Count(JQWM_CONTROL_NOTIFY), 1u);
    EXPECT_EQ(spy.Count(WM_COMMAND), 0u);
}

TEST_F(MenuTrackingTest, EscapeBacksOutOneLevelAtATime)
{
    testkit::AfterLoop after;
    testkit::MessageRecorder spy;
    spy.Only({ JQWM_POPUP_CLOSED });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    testkit::AltSequence(u"s");
    Pump();
    ASSERT_NE(OpenPopup(), nullptr);

    // The first Escape closes the menu and sends the one JQWM_POPUP_CLOSED; the title stays
    // selected. The second ends the bar's own tracking, and the count stays at 1 because no popup
    // was open to close.
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(spy.Count(JQWM_POPUP_CLOSED), 1u);
    EXPECT_TRUE(m_menuBar->IsTrackingMode()) << "the menu bar keeps tracking";
    EXPECT_EQ(m_menuBar->GetSelected(), 0);
    EXPECT_EQ(m_menuBar->GetPopupIndex(), -1);

    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    EXPECT_EQ(spy.Count(JQWM_POPUP_CLOSED), 1u);
    after.Check();
}

TEST_F(MenuTrackingTest, ArrowsMoveAlongTheMenuBarWithTheMenusOpen)
{
    testkit::AltSequence(u"s");
    Pump();
    // Right on an item without a submenu is the menu bar's: the next menu opens.
    testkit::Key(VK_RIGHT);
    Pump();
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 1);
    ASSERT_NE(OpenPopup(), nullptr);
    // The popup is compared with its title as well, since the index alone would not show that the
    // menu on screen belongs to title 1.
    EXPECT_EQ(OpenPopup()->GetControlPopup(), m_menuBar->GetControl(1));
    // From title 1, the first Left goes to 0 and the second wraps to 2, the last of three. Both
    // keys are queued before one Pump, so the second reaches a bar that has just switched menus.
    testkit::Key(VK_LEFT);
    testkit::Key(VK_LEFT);
    Pump();
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 2) << "wraps around from the first menu to the last";
    GetMouseManager()->ClosePopups();
}

TEST_F(MenuTrackingTest, ContextMenuOpeningClickDoesNotChooseAndAChoiceIsReturned)
{
    testkit::AfterLoop after;
    testkit::MessageRecorder spy;
    spy.Only({ WM_COMMAND });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(135));
    // The submenu belongs to the loaded menu, so the tests destroy just the outer menu, and not
    // before tracking has ended.
    CMenu* stack = menu.GetSubMenu(0);
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 100, 100);
    // A press with no release: the menu opens with the button still down, as it does when a
    // program opens one on the button's press.
    testkit::Press(at);
    Pump();

    // JQWTrackMenu doesn't return until its menu is gone, so what happens meanwhile is queued
    // beforehand as steps that run in turn inside its loop. They may capture locals by reference,
    // since they run before the call returns.
    bool releasedWhileOpen = false;
    Idle().Then([&] {
        // The release of the button that opened the menu lands on the first item: it is ignored.
        CJQWPopupBar* popup = OpenPopup();
        // In a lambda a failed ASSERT leaves that step alone; the test goes on to the expectations
        // after the loop.
        ASSERT_NE(popup, nullptr);
        testkit::Release(ControlPoint(popup, 0));
    });
    Idle().Then([&] {
        // Read at the start of the second step, after the release has been handled and before the
        // click that closes the menu.
        releasedWhileOpen = OpenPopup() != nullptr;
        CJQWPopupBar* popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        testkit::Click(ControlPoint(popup, 1));
    });
    const int chosen = JQWTrackMenu(stack, TPM_RETURNCMD, at.x, at.y, &m_site, nullptr, nullptr,
        nullptr);
    EXPECT_TRUE(releasedWhileOpen);
    EXPECT_EQ(chosen, int(ID_SAVE_STACK));
    Pump();
    EXPECT_EQ(spy.Count(WM_COMMAND), 0u) << "under return-command nothing is sent";
    // A menu loop captures the mouse while it runs; capture left behind would take later clicks
    // away from the other windows.
    EXPECT_EQ(GetCapture(), nullptr);
    after.Check();
    menu.DestroyMenu();
}

TEST_F(MenuTrackingTest, ContextMenuChoiceSendsOneCommandAndEscapeReturnsZero)
{
    testkit::AfterLoop after;
    testkit::MessageRecorder spy;
    spy.Only({ WM_COMMAND, JQWM_POPUP_CLOSED });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(135));
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 120, 80);

    Idle().Then([&] { testkit::Click(ControlPoint(OpenPopup(), 0)); });
    // Without TPM_RETURNCMD the result just says that it worked, and the choice goes to the site
    // as WM_COMMAND. Pump comes before the counts so that a posted command is counted as well.
    EXPECT_EQ(JQWTrackMenu(menu.GetSubMenu(0), 0, at.x, at.y, &m_site, nullptr, nullptr, nullptr), TRUE);
    Pump();
    EXPECT_EQ(Commands(spy, ID_OPEN_STACK), 1u);
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    EXPECT_EQ(spy.Count(JQWM_POPUP_CLOSED), 1u);

    Idle().Then([] { testkit::Key(VK_ESCAPE); });
    // With TPM_RETURNCMD the result is the chosen id, and 0 stands for no choice. The spy is still
    // the one from above, so its command count must stay at 1.
    EXPECT_EQ(JQWTrackMenu(menu.GetSubMenu(0), TPM_RETURNCMD, at.x, at.y, &m_site, nullptr, nullptr, nullptr), 0);
    Pump();
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    after.Check();
    menu.DestroyMenu();
}

TEST_F(MenuTrackingTest, RightButtonContextMenuChoosesInASubmenuOnTheRightButtonsRelease)
{
    // The third item of the Targets menu, the one at index 2 that is clicked below.
    constexpr UINT ID_PREVIEW_TARGET = 32778;
    testkit::AfterLoop after;
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(135)); // Stack, Targets and Help, each a submenu
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 100, 60);
    Idle().Then([] {
        // This menu opens with nothing selected, unlike one opened by Alt and a letter: the first
        // Down selects Stack, the second Targets.
        testkit::Key(VK_DOWN);
        testkit::Key(VK_DOWN);
        testkit::Key(VK_RIGHT); // Targets opens
    });
    Idle().Then([&] {
        CJQWPopupBar* submenu = OpenPopup();
        ASSERT_NE(submenu, nullptr);
        // A popup with a parent bar is a submenu. Without this check, a Right key that opened
        // nothing would leave the top menu here, and the click would go to its item 2, Help.
        ASSERT_NE(submenu->GetParentBar(), nullptr) << "the submenu is open";
        testkit::MoveTo(ControlPoint(submenu, 2));
        testkit::Click(ControlPoint(submenu, 2), testkit::Button::Right);
    });
    const int chosen = JQWTrackMenu(&menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, &m_site, nullptr, nullptr,
        nullptr);
    EXPECT_EQ(chosen, int(ID_PREVIEW_TARGET));
    Pump();
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
    after.Check();
    menu.DestroyMenu();
}

TEST_F(MenuTrackingTest, AThemeThatAsksForItGivesTheOpeningTitleAShadowBesideTheMenu)
{
    CJQWPaintManager* manager = m_menuBar->GetPaintManager();
    // Kept so that the options can be put back at the end, after the last menu has closed.
    const DWORD saved = manager->m_dwShadowOptions;
    manager->m_dwShadowOptions = 3; // shadows always, cut at the title, and the title's own
    struct Case {
        const char* name;
        int title; // another title each time: a second click on one would be a double click
        BOOL titleShadow;
        size_t shadows;
    };
    const Case cases[] = {
        { "the menu's two and the title's two", 0, TRUE, 4u },
        { "the title's shadow switched off: the menu's only", 1, FALSE, 2u },
    };
    for (const Case& c : cases) {
        auto* title = dynamic_cast<CJQWControlPopup*>(m_menuBar->GetControl(c.title));
        ASSERT_NE(title, nullptr);
        // Set before the click, so that the menu opens with the choice already made.
        title->SetShadow(c.titleShadow);
        testkit::Click(ControlPoint(m_menuBar, c.title));
        Pump();
        CJQWPopupBar* popup = OpenPopup();
        ASSERT_NE(popup, nullptr) << c.name;
        size_t owned = 0;
        // The title's shadows are owned by the popup too, so one count covers both kinds: 2 + 2 =
        // 4 in the first case and 2 + 0 = 2 in the second. The comparison adds 1 for a match and 0
        // otherwise.
        for (auto* shadow : CJQWShadowsManager::GetShadowsManager()->GetShadows())
            owned += shadow->GetOwner() == popup;
        EXPECT_EQ(owned, c.shadows) << c.name;
        GetMouseManager()->ClosePopups();
        Pump();
    }
    manager->m_dwShadowOptions = saved;
    // With the menus closed no shadow may remain on the list, neither a menu's nor a title's.
    EXPECT_TRUE(CJQWShadowsManager::GetShadowsManager()->GetShadows().empty());
}

TEST_F(MenuTrackingTest, QuitPostedInsideTheLoopStillEndsTheProgram)
{
    testkit::AfterLoop after;
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(135));
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 120, 80);
    // The menu's loop takes WM_QUIT off the queue and has to end on it, yet the program's outer
    // loop needs it as well. So the loop must post it again with the same exit code, here 7.
    Idle().Then([] { PostQuitMessage(7); });
    EXPECT_EQ(JQWTrackMenu(menu.GetSubMenu(1), TPM_RETURNCMD, at.x, at.y, &m_site, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(OpenPopup(), nullptr);
    MSG msg {};
    // Looked for before any Pump, which could take the message first. Removing it also keeps it
    // from the loops that TearDown and later tests run.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(7));
    after.Check();
    menu.DestroyMenu();
}

TEST_F(MenuTrackingTest, RecursivePopupOverAnOpenMenuLeavesItOpenAndUnlocksAfter)
{
    testkit::AfterLoop after;
    testkit::AltSequence(u"s");
    Pump();
    CJQWPopupBar* outer = OpenPopup();
    ASSERT_NE(outer, nullptr);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(135));
    // Starts at -1, a count no lock has, so the test also fails if the step never runs.
    int outerLockInside = -1;
    Idle().Then([&] {
        outerLockInside = outer->LockCount();
        testkit::Key(VK_ESCAPE);
    });
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 300, 200);
    // TPM_RECURSE allows a menu on top of one that is already tracking. The outer menu is locked
    // meanwhile, its count going 0, 1, 0, so the Escape sent inside closes the nested menu and not
    // the outer one.
    EXPECT_EQ(JQWTrackMenu(menu.GetSubMenu(2), TPM_RECURSE | TPM_RETURNCMD, at.x, at.y, &m_site, nullptr, nullptr,
                  nullptr),
        0);
    EXPECT_EQ(outerLockInside, 1);
    EXPECT_EQ(OpenPopup(), outer) << "the menu under the nested popup is still open";
    EXPECT_EQ(outer->LockCount(), 0);
    // The menu bar under the outer popup must be unlocked as well, or it would stay deaf to input
    // after the nested menu.
    EXPECT_EQ(m_menuBar->LockCount(), 0);
    // It reacts to keys again.
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_EQ(OpenPopup(), nullptr);
    GetMouseManager()->ClosePopups();
    Pump();
    after.Check();
    menu.DestroyMenu();
}

TEST_F(MenuTrackingTest, AltWhileAMenuIsOpenClosesItOnceAndItsRepeatDoesNot)
{
    testkit::AfterLoop after;
    testkit::AltSequence(u"s");
    Pump();
    ASSERT_NE(OpenPopup(), nullptr);
    // Alt alone, with no letter and no release yet: the press itself must close the menu and end
    // tracking.
    testkit::KeyDown(VK_MENU);
    Pump();
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    // A second press with no release between is how a held key repeats. Taken for a fresh Alt, it
    // could bring the menu bar back to life right after the first press left it.
    testkit::KeyDown(VK_MENU); // held: auto-repeat
    Pump();
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    testkit::KeyUp(VK_MENU);
    Pump();
    GetMouseManager()->ClosePopups();
    Pump();
    after.Check();
}

TEST_F(MenuTrackingTest, ClickElsewhereClosesTheMenusButNotInATrustedWindow)
{
    testkit::AltSequence(u"s");
    Pump();
    ASSERT_NE(OpenPopup(), nullptr);
    // A child of the site, well away from the open menu. The same spot is clicked twice, so the
    // difference in outcome comes from the registration alone.
    HWND trusted = CreateWindowExW(0, u"MenuTrackingSite", u"", WS_CHILD | WS_VISIBLE, 300, 150, 100, 60,
        m_site.GetSafeHwnd(), nullptr, nullptr, nullptr);
    GetMouseManager()->AddTrustedWindow(trusted);
    testkit::Click(testkit::Center(trusted));
    Pump();
    EXPECT_NE(OpenPopup(), nullptr) << "a click in a trusted window leaves the menu open";

    // Taken off the list before the window is destroyed, so the mouse manager keeps no dead
    // handle, which Windows could give to another window later.
    GetMouseManager()->RemoveTrustedWindow(trusted);
    testkit::Click(testkit::Center(trusted));
    Pump();
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    DestroyWindow(trusted);
}

TEST_F(MenuTrackingTest, SwitchingToAnotherProgramClosesEveryPopup)
{
    testkit::AltSequence(u"s");
    Pump();
    // Moves from the first menu to the second beforehand, so the switch comes after one popup has
    // already replaced another.
    testkit::Key(VK_RIGHT);
    Pump();
    ASSERT_NE(OpenPopup(), nullptr);
    testkit::AnotherProgramActivated();
    Pump();
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
}

// A box that comes while a menu is open (from a message posted to the window or from a timer, over
// the window or over a box already up) ends the menu and has the keyboard: the menu's letter
// chooses nothing and Enter closes the box. The menu kept the keys: its letter chose its item.
TEST_F(MenuTrackingTest, ABoxThatComesWhileAMenuIsOpenEndsItAndHasTheKeyboard)
{
    enum class Form { MenuBarByAPostedMessage, ContextMenuByATimer, ContextMenuOverABoxByAPostedMessage };
    testkit::MessageBoxRecorder boxes;
    testkit::MessageRecorder spy;
    spy.Only({ WM_COMMAND });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(135));
    const HWND site = m_site.GetSafeHwnd();
    const POINT at = testkit::ClientPoint(site, 120, 80);
    struct Case {
        const char* name;
        Form form;
    };
    for (const Case c : { Case { "the menu bar's, a posted message", Form::MenuBarByAPostedMessage },
             Case { "a context menu, a timer", Form::ContextMenuByATimer },
             Case { "a context menu over a box, a posted message", Form::ContextMenuOverABoxByAPostedMessage } }) {
        SCOPED_TRACE(c.name);
        testkit::AfterLoop after;
        // One spy serves all three rounds, so each compares with the count at its own start.
        const size_t commands = spy.Count(WM_COMMAND);
        // These start with the values that fail: if the late box never comes, the step that sets
        // them never runs and the expectations below report it.
        bool menuUnderTheBox = true;
        bool boxActive = false;
        int answer = 0;
        g_lateBox = [&] {
            // Queued before MessageBoxW because that call blocks: the step runs in the box's own
            // loop. S is the access key of "&Save Stack...", so a menu that still had the keyboard
            // would send a command; Enter should then close the box with IDOK.
            Idle().Then([&] {
                menuUnderTheBox = !GetMouseManager()->GetTrackArray().empty();
                boxActive = GetActiveWindow() == boxes.Open();
                testkit::Key('S');
                testkit::Key(VK_RETURN);
            });
            // The owner is the window active at that moment: the site, or the first box when one
            // is already up.
            answer = MessageBoxW(GetActiveWindow(), u"The opener failed.", u"Late", MB_OK);
        };
        switch (c.form) {
        case Form::MenuBarByAPostedMessage:
            testkit::AltSequence(u"s");
            Pump();
            ASSERT_NE(OpenPopup(), nullptr);
            // Posted with the menu already open, so the Pump below delivers it to SiteProc and
            // doesn't come back until the late box has been closed.
            PostMessageW(site, WM_LATE_BOX, 0, 0);
            Pump();
            break;
        case Form::ContextMenuByATimer:
            // Started before JQWTrackMenu, which blocks. The half second lets the menu open first,
            // and SiteProc stops the timer when it fires.
            SetTimer(site, kLateBoxTimer, 500, nullptr);
            JQWTrackMenu(menu.GetSubMenu(0), 0, at.x, at.y, &m_site, nullptr, nullptr, nullptr);
            break;
        case Form::ContextMenuOverABoxByAPostedMessage:
            Idle().Then([&] {
                CWnd* outer = CWnd::FromHandle(boxes.Open());
                // Posted before tracking starts, so the menu's own loop finds it waiting. Here the
                // first box takes the place the site has in the other calls, and the site is
                // passed as a later argument.
                PostMessageW(site, WM_LATE_BOX, 0, 0);
                JQWTrackMenu(menu.GetSubMenu(0), 0, at.x, at.y, outer, nullptr, &m_site, nullptr);
                // This Enter is for the first box, once the late box and the menu are gone; it
                // ends the MessageBoxW call below with IDOK.
                testkit::Key(VK_RETURN);
            });
            EXPECT_EQ(MessageBoxW(site, u"The first box.", u"First", MB_OK), IDOK);
            break;
        }
        Pump();
        EXPECT_FALSE(menuUnderTheBox) << "the menu stayed open under the box";
        EXPECT_TRUE(boxActive);
        EXPECT_EQ(answer, IDOK) << "Enter did not close the box";
        EXPECT_EQ(spy.Count(WM_COMMAND), commands) << "the menu's letter chose its item";
        EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
        after.Check();
    }
    // Drops the last lambda, whose captured locals are gone by now.
    g_lateBox = nullptr;
    menu.DestroyMenu();
}

TEST_F(MenuTrackingTest, ReleaseOutsideDuringALockKeepsTheMenuOpen)
{
    testkit::AltSequence(u"s");
    Pump();
    ASSERT_NE(OpenPopup(), nullptr);
    const POINT outside = testkit::ClientPoint(m_site.GetSafeHwnd(), 450, 250);
    // The same release is sent twice to an empty part of the site, with and without the lock. The
    // lock must be undone here: the mouse manager lasts beyond this test, and so would its lock.
    GetMouseManager()->LockMouseMove();
    testkit::Release(outside);
    Pump();
    EXPECT_NE(OpenPopup(), nullptr);
    GetMouseManager()->UnlockMouseMove();
    testkit::Release(outside);
    Pump();
    EXPECT_EQ(OpenPopup(), nullptr) << "without the lock a release outside closes the menus";
}

TEST_F(MenuTrackingTest, PointerMovingToAnotherMenuTitleOpensItsMenu)
{
    testkit::Click(ControlPoint(m_menuBar, 0));
    Pump();
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 0);
    // No button is pressed on the way: once one menu is open, the pointer reaching title 2 is
    // enough to swap menus.
    testkit::MoveTo(ControlPoint(m_menuBar, 2), 3);
    Pump();
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 2);
    ASSERT_NE(OpenPopup(), nullptr);
    // Shows that the popup itself was replaced, not just the index in the bar.
    EXPECT_EQ(OpenPopup()->GetControlPopup(), m_menuBar->GetControl(2));
    // Clicking the open title again closes it.
    testkit::Click(ControlPoint(m_menuBar, 2));
    Pump();
    EXPECT_EQ(OpenPopup(), nullptr);
}

TEST_F(MenuTrackingTest, MouseChoiceSendsOneCommandAndClosesEverything)
{
    testkit::AfterLoop after;
    testkit::MessageRecorder spy;
    spy.Only({ WM_COMMAND });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    testkit::Click(ControlPoint(m_menuBar, 0));
    Pump();
    CJQWPopupBar* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    testkit::MoveTo(ControlPoint(popup, 0), 2);
    testkit::Click(ControlPoint(popup, 0));
    Pump();
    EXPECT_EQ(Commands(spy, ID_OPEN_STACK), 1u);
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    // Checked apart from tracking mode: a bar could stop tracking and still hold the mouse.
    EXPECT_EQ(GetCapture(), nullptr);
    after.Check();
}

TEST_F(MenuTrackingTest, UpOnTheMenuBarOpensTheSelectedMenu)
{
    testkit::TapAlt();
    Pump();
    ASSERT_EQ(m_menuBar->GetSelected(), 0);
    // With no menu open, Right moves the selection from title 0 to 1 without dropping anything
    // down; Up then opens the menu of title 1.
    testkit::Key(VK_RIGHT);
    testkit::Key(VK_UP);
    Pump();
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 1);
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(OpenPopup()->GetControlPopup(), m_menuBar->GetControl(1));
    GetMouseManager()->ClosePopups();
}

namespace {

// "One", a submenu "More" with "Inner", "Last".
void BuildNestedMenu(CMenu& menu, CMenu& inner)
{
    // Built first, because the item "More" needs its handle: with MF_POPUP the id argument carries
    // a submenu instead. From then on the outer menu owns it, and destroying the outer one
    // destroys both.
    inner.CreatePopupMenu();
    inner.AppendMenu(MF_STRING, 501, u"Inner");
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 500, u"One");
    menu.AppendMenu(MF_POPUP, UINT_PTR(inner.GetSafeHmenu()), u"More");
    menu.AppendMenu(MF_STRING, 502, u"Last");
}

} // namespace

TEST_F(MenuTrackingTest, RightOpensASubmenuLeftToRightAndClosesItRightToLeft)
{
    for (bool rtl : { false, true }) {
        SCOPED_TRACE(rtl ? "right-to-left" : "left-to-right");
        testkit::AfterLoop after;
        // Under a mirrored layout client x runs from the right edge, so the style is set before
        // the menu's point is worked out.
        if (rtl)
            m_site.ModifyStyleEx(0, WS_EX_LAYOUTRTL);
        CMenu menu, inner;
        BuildNestedMenu(menu, inner);
        const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 200, 100);
        // Depth is the number of tracked bars. The menu bar isn't tracking here, so 2 is the menu
        // with its submenu and 1 is the menu alone.
        size_t depthOpened = 0, depthAfterBack = 0;
        Idle().Then([&] {
            testkit::Key(VK_DOWN); // "One"
            testkit::Key(VK_DOWN); // "More"
            // The arrow that points towards the submenu's side opens it and the opposite one goes
            // back, so the two keys change places when the layout is mirrored.
            testkit::Key(rtl ? VK_LEFT : VK_RIGHT);
        });
        Idle().Then([&] {
            depthOpened = GetMouseManager()->GetTrackArray().size();
            testkit::Key(rtl ? VK_RIGHT : VK_LEFT);
        });
        Idle().Then([&] {
            depthAfterBack = GetMouseManager()->GetTrackArray().size();
            testkit::Key(VK_ESCAPE);
        });
        EXPECT_EQ(JQWTrackMenu(&menu, TPM_RETURNCMD, at.x, at.y, &m_site, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(depthOpened, 2u) << "the submenu opened";
        EXPECT_EQ(depthAfterBack, 1u) << "and closed again";
        after.Check();
        menu.DestroyMenu();
        if (rtl)
            m_site.ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
    }
}

TEST_F(MenuTrackingTest, EscapeInASubmenuReturnsToItsMenuWhichKeepsTracking)
{
    CMenu menu, inner;
    BuildNestedMenu(menu, inner);
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 200, 100);
    size_t afterEscape = 0;
    Idle().Then([&] {
        testkit::Key(VK_DOWN);
        testkit::Key(VK_DOWN);
        testkit::Key(VK_RIGHT);
        // Goes to the submenu that Right has just opened and must close that one alone, leaving
        // one tracked bar.
        testkit::Key(VK_ESCAPE);
    });
    Idle().Then([&] {
        afterEscape = GetMouseManager()->GetTrackArray().size();
        // The selection is still on "More", so Down reaches "Last" and Enter returns 502. Had
        // Escape dropped the selection, Down would start again at "One" and the result would be
        // 500.
        testkit::Key(VK_DOWN); // "Last"
        testkit::Key(VK_RETURN);
    });
    EXPECT_EQ(JQWTrackMenu(&menu, TPM_RETURNCMD, at.x, at.y, &m_site, nullptr, nullptr, nullptr), 502);
    EXPECT_EQ(afterEscape, 1u);
    menu.DestroyMenu();
}

TEST_F(MenuTrackingTest, ToolbarDrivenFromTheKeyboardMovesChoosesAndLeaves)
{
    testkit::AfterLoop after;
    // Made like the menu bar in SetUp, but the fixture knows nothing of it, so the test destroys
    // and releases it itself.
    auto* toolbar = static_cast<CJQWToolBar*>(RUNTIME_CLASS(CJQWToolBar)->CreateObject());
    toolbar->SetSite(&m_site);
    ASSERT_TRUE(toolbar->CreateToolBarWindow(&m_site, FALSE));
    toolbar->SetBarPosition(jqwBarTop);
    ASSERT_TRUE(toolbar->LoadToolBar(151, FALSE));
    const CSize size = toolbar->CalcDynamicLayout(500, LM_HORZ | LM_HORZDOCK | LM_COMMIT);
    toolbar->MoveWindow(0, 30, size.cx, size.cy);
    testkit::MessageRecorder spy;
    spy.Only({ WM_COMMAND });
    spy.Spy(m_site.GetSafeHwnd(), "site");

    // Puts the toolbar into tracking directly, without Alt, and its first button is selected at
    // once.
    toolbar->SetTrackingMode(1, TRUE, TRUE);
    EXPECT_EQ(toolbar->GetSelected(), 0);
    // The selection goes 0, 1, 2 with the two Rights and back to 1 with the Left. Button 1 carries
    // ID_SAVE_STACK, the command Enter has to send.
    testkit::Key(VK_RIGHT);
    testkit::Key(VK_RIGHT);
    Pump();
    EXPECT_EQ(toolbar->GetSelected(), 2);
    testkit::Key(VK_LEFT);
    Pump();
    EXPECT_EQ(toolbar->GetSelected(), 1);
    testkit::Key(VK_RETURN);
    Pump();
    EXPECT_EQ(Commands(spy, ID_SAVE_STACK), 1u);
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    // Whether a toolbar goes on tracking after a choice is left open; Escape must end it if it
    // does.
    if (toolbar->IsTrackingMode()) {
        testkit::Key(VK_ESCAPE);
        Pump();
    }
    EXPECT_FALSE(toolbar->IsTrackingMode());
    toolbar->DestroyWindow();
    toolbar->InternalRelease();
    after.Check();
}

TEST_F(MenuTrackingTest, WindowsHostedInAPopupOutliveItHiddenOnTheSite)
{
    // The caller holds a reference and gives it up at the end. That is why closing the popup takes
    // away the window and not the object.
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(nullptr);
    popup->SetSite(&m_site);
    popup->GetControls()->Add(JQW_CONTROL_BUTTON, ID_OPEN_STACK)->SetCaption(CString(u"Open"));
    testkit::MessageRecorder spy;
    spy.Only({ JQWM_POPUP_CLOSED });
    spy.Spy(m_site.GetSafeHwnd(), "site");
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 100, 100);
    ASSERT_TRUE(popup->PopupAt(at.x, at.y));
    EXPECT_TRUE(::IsWindowVisible(popup->GetSafeHwnd()));
    EXPECT_EQ(::GetWindowLongW(popup->GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    // A click in the menu must not activate it, or the site would lose activation and the keyboard
    // with it.
    EXPECT_EQ(popup->SendMessage(WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    HWND hosted = CreateWindowExW(0, u"MenuTrackingSite", u"", WS_CHILD | WS_VISIBLE, 2, 2, 20, 10,
        popup->GetSafeHwnd(), nullptr, nullptr, nullptr);
    // Mode 0 closes the popup. Windows destroys child windows along with their parent, so the bar
    // has to hide the hosted window and hand it to the site before its own window goes.
    popup->SetTrackingMode(0);
    EXPECT_EQ(popup->GetSafeHwnd(), nullptr);
    ASSERT_TRUE(::IsWindow(hosted));
    EXPECT_FALSE(::IsWindowVisible(hosted));
    EXPECT_EQ(::GetParent(hosted), m_site.GetSafeHwnd());
    EXPECT_EQ(spy.Count(JQWM_POPUP_CLOSED), 1u);
    EXPECT_EQ(spy.Messages()[0].lParam, LPARAM(popup));
    // The object outlives its window and opens again.
    ASSERT_TRUE(popup->PopupAt(at.x, at.y));
    popup->SetTrackingMode(0);
    // By now a child of the site, not of the popup, so closing the popup again has not removed it.
    DestroyWindow(hosted);
    popup->InternalRelease();
}

TEST_F(MenuTrackingTest, TheSiteGetsARightButtonReleaseAtTheBarsPointAndOnlyItsOneStopsTheChoice)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(135));
    const POINT at = testkit::ClientPoint(m_site.GetSafeHwnd(), 100, 60);
    struct Case {
        LRESULT answer;
        int chosen;
    };
    // An answer of 1 means that the site has used the release, so nothing is chosen and the result
    // is 0. The 2 shows that not just any nonzero answer counts: the choice goes ahead and returns
    // 32775.
    const Case cases[] = { { 1, 0 }, { 2, int(ID_SAVE_STACK) } };
    for (const Case& c : cases) {
        g_rightButtonUpAnswer = c.answer;
        g_rightButtonUps.clear();
        CPoint item;
        Idle().Then([&] {
            CJQWPopupBar* popup = OpenPopup();
            ASSERT_NE(popup, nullptr);
            // Kept in the menu's client coordinates while the menu is open, because its controls
            // can't be asked after tracking ends. The click beside it uses the same point in
            // screen coordinates.
            item = popup->GetControl(1)->GetRect().CenterPoint();
            testkit::MoveTo(ControlPoint(popup, 1));
            testkit::Click(ControlPoint(popup, 1), testkit::Button::Right);
        });
        // A menu still open after the release (the site took it) is left with Escape.
        Idle().Then([&] {
            if (OpenPopup())
                testkit::Key(VK_ESCAPE);
        });
        const int chosen = JQWTrackMenu(menu.GetSubMenu(0), TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, &m_site,
            nullptr, nullptr, nullptr);
        EXPECT_EQ(chosen, c.chosen) << c.answer;
        ASSERT_EQ(g_rightButtonUps.size(), 1u) << c.answer;
        EXPECT_EQ(CPoint(g_rightButtonUps[0]), item) << "in the menu's client coordinates";
        Pump();
    }
    // SetUp doesn't reset this answer, so a 2 left here would carry over into the next test.
    g_rightButtonUpAnswer = 0;
    menu.DestroyMenu();
}
