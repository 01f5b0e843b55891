// The window a popup opens in: its class follows the save-bits option, it goes topmost when it
// first shows, and it answers the frame's floating-status query without hiding itself.
#include "toolkit/commandbars/PopupBar.h"

#include "platform/framework/AfxMessages.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageSpy.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/testkit/WinEvents.h"
#include "platform/user/Hooks.h"
#include "platform/user/Window.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/ToolBar.h"

#include "BarsSite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PopupWindowTest : public barstest::SiteTest<barstest::CommandSite> {
protected:
    // Starts from DesktopTest's set-up, not the direct base's, and then builds the site itself, so
    // the frame gets the rectangle given here.
    void SetUp() override
    {
        DesktopTest::SetUp();
        BuildSite(new barstest::CommandSite, CRect(20, 20, 420, 320), 1);
    }
    // The popup comes back with its creation reference still held, so each caller ends with
    // SetTrackingMode(0), InternalRelease and a Pump. A failed PopupAt is only recorded here and
    // does not stop the test, so a caller that needs the window checks the handle itself.
    CJQWPopupBar* Open()
    {
        CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
        popup->GetControls()->Add(JQW_CONTROL_BUTTON, 300)->SetCaption(u"&Open");
        EXPECT_TRUE(popup->PopupAt(60, 60));
        return popup;
    }
    // A menu of forty entries on a screen 300 pixels high: it scrolls.
    CJQWPopupBar* OpenTall(ScopedSystemModel& model, BOOL tearOff)
    {
        // The monitor has to shrink before PopupAt, which is when the menu is fitted to the
        // screen. Forty entries in 300 pixels would leave 7.5 pixels each, too little for a line
        // of text. The caller owns the model, so the small screen outlasts this method.
        model.Edit().monitors = { { { 0, 0, 800, 300 }, { 0, 0, 800, 300 } } };
        CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
        popup->SetTearOffPopup(tearOff);
        for (int i = 0; i < 40; ++i)
            popup->GetControls()->Add(JQW_CONTROL_BUTTON, 300 + i)->SetCaption(u"Entry");
        EXPECT_TRUE(popup->PopupAt(60, 20));
        Pump();
        return popup;
    }
};

} // namespace

TEST_F(PopupWindowTest, TheWindowClassSavesTheBitsUnderItOnlyWhenTheOptionsSaySo)
{
    for (BOOL saveBits : { TRUE, FALSE }) {
        // The option is set before the window is made, and each round makes a new popup, because
        // the bit under test belongs to the window class and not to the one window.
        m_bars->GetCommandBarsOptions()->bSaveBitsUnderPopups = saveBits;
        CJQWPopupBar* popup = Open();
        ASSERT_TRUE(popup->GetSafeHwnd());
        const ULONG_PTR style = ::GetClassLongPtrW(popup->GetSafeHwnd(), GCL_STYLE);
        EXPECT_EQ((style & CS_SAVEBITS) != 0, saveBits != FALSE) << saveBits;
        EXPECT_NE(style & CS_DBLCLKS, 0u) << saveBits;
        // Tracking ends before the reference is dropped, and the Pump clears what closing has
        // posted before the next round opens its popup.
        popup->SetTrackingMode(0);
        popup->InternalRelease();
        Pump();
    }
}

TEST_F(PopupWindowTest, APopupIsTopmostFromItsFirstShowAndOnlyAnswersTheSyncQuery)
{
    CJQWPopupBar* popup = Open();
    const HWND window = popup->GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(window));
    EXPECT_NE(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    // FS_SYNCACTIVE asks whether the window wants to follow its frame's activation. It changes no
    // state, and it is the one request here that a popup answers with TRUE.
    EXPECT_EQ(::SendMessageW(window, WM_FLOATSTATUS, FS_SYNCACTIVE, 0), TRUE);
    // These requests would make an ordinary floating window look inactive, hide or stop taking
    // input. The popup has to answer FALSE and also stay visible and enabled, so the state is
    // checked again after each one.
    for (WPARAM status : { FS_DEACTIVATE, FS_HIDE, FS_DISABLE }) {
        EXPECT_EQ(::SendMessageW(window, WM_FLOATSTATUS, status, 0), FALSE) << status;
        EXPECT_TRUE(::IsWindowVisible(window)) << status << ": a popup never hides for its frame";
        EXPECT_TRUE(::IsWindowEnabled(window)) << status;
    }
    popup->SetTrackingMode(0);
    popup->InternalRelease();
    Pump();
}

// Sends a floating toolbar the same message as the popup test above, but here the answer depends
// on bSyncFloatingBars: the bar stays up with the option off and hides with it on.
TEST_F(PopupWindowTest, FloatingToolbarsFollowTheFramesActivationOnlyWhenTheOptionsSaySo)
{
    CJQWToolBar* bar = m_bars->AddToolBar(u"Floating", jqwBarFloating);
    ASSERT_NE(bar, nullptr);
    bar->GetControls()->Add(JQW_CONTROL_BUTTON, 300)->SetCaption(u"Run");
    bar->OnRecalcLayout();
    Pump();
    ASSERT_TRUE(::IsWindowVisible(bar->GetSafeHwnd()));
    testkit::AnotherProgramActivated();
    // FALSE has to come first. The round with TRUE hides the bar and nothing shows it again, so in
    // the other order the check for a visible bar would fail.
    for (BOOL sync : { FALSE, TRUE }) {
        m_bars->GetCommandBarsOptions()->bSyncFloatingBars = sync;
        bar->SendMessage(WM_FLOATSTATUS, FS_DEACTIVATE);
        EXPECT_EQ(::IsWindowVisible(bar->GetSafeHwnd()) != FALSE, sync == FALSE) << sync;
    }
}

namespace {
// The floating-status requests a window gets while it is being made, by the window they went to.
std::vector<std::pair<HWND, WPARAM>> g_floatStatus;
// A WH_CALLWNDPROC hook sees a sent message before the window's own procedure does, so it catches
// requests that arrive while a window is still being created and no test code could reach it. A
// hook procedure carries no context pointer, hence the global list.
LRESULT RecordFloatStatus(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // FS_SYNCACTIVE is left out because it is a question and not a state. Counting it would add
    // entries to lists that are compared as a whole.
    if (code == HC_ACTION && sent->message == WM_FLOATSTATUS && sent->wParam != FS_SYNCACTIVE)
        g_floatStatus.push_back({ sent->hwnd, sent->wParam });
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

TEST_F(PopupWindowTest, ANewToolbarOrPopupStartsOutAsItsFrameIsActiveOrNot)
{
    // The hook is tied to this thread, which is the one that creates the windows, so no separate
    // module has to be named for it.
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, RecordFloatStatus, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // The active round runs first because nothing here gives the frame its activation back once
    // another program has taken it.
    for (const bool frameActive : { true, false }) {
        SCOPED_TRACE(frameActive ? "frame active" : "another program active");
        if (!frameActive)
            testkit::AnotherProgramActivated();
        const WPARAM expected = frameActive ? FS_ACTIVATE : FS_DEACTIVATE;
        g_floatStatus.clear();
        CJQWToolBar* bar = m_bars->AddToolBar(frameActive ? u"Floating one" : u"Floating two", jqwBarFloating);
        ASSERT_NE(bar, nullptr);
        // The whole list is compared, so exactly one request may have gone out, and to the new
        // window. In the second round the bar "Floating one" still exists, and a request sent to
        // it as well would fail here.
        EXPECT_EQ(g_floatStatus, (std::vector<std::pair<HWND, WPARAM>> { { bar->GetSafeHwnd(), expected } }));
        // Drops the toolbar's entry so that the popup's request is judged alone.
        g_floatStatus.clear();
        CJQWPopupBar* popup = Open();
        EXPECT_EQ(g_floatStatus, (std::vector<std::pair<HWND, WPARAM>> { { popup->GetSafeHwnd(), expected } }));
        popup->SetTrackingMode(0);
        popup->InternalRelease();
        Pump();
    }
    ::UnhookWindowsHookEx(hook);
}

TEST_F(PopupWindowTest, APopupsWindowCarriesTheBarsTitle)
{
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    // The title is set while there is no window yet, so the text read back below must have been
    // handed on when PopupAt made the window.
    popup->SetTitle(u"Zoom");
    popup->GetControls()->Add(JQW_CONTROL_BUTTON, 300)->SetCaption(u"&Open");
    EXPECT_TRUE(popup->PopupAt(60, 60));
    ASSERT_NE(popup->GetSafeHwnd(), nullptr);
    WCHAR text[32] {};
    ::GetWindowTextW(popup->GetSafeHwnd(), text, 32);
    EXPECT_EQ(std::u16string(text), u"Zoom");
    popup->SetTrackingMode(0);
    popup->InternalRelease();
    Pump();
}

TEST_F(PopupWindowTest, OpeningSelectingInAndClosingAMenuTellAccessibilityClients)
{
    // A system with accessibility events: a popup made now binds them.
    testkit::WinEventRecorder events;
    // The popup has to be created between the recorder's construction and StopOffering. It binds
    // the events at creation and goes on reporting through them afterwards, as the checks below
    // show.
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    events.StopOffering();
    popup->GetControls()->Add(JQW_CONTROL_BUTTON, 300)->SetCaption(u"&Open");
    popup->GetControls()->Add(JQW_CONTROL_BUTTON, 301)->SetCaption(u"&Save");
    EXPECT_TRUE(popup->PopupAt(60, 60));
    const HWND window = popup->GetSafeHwnd();
    ASSERT_NE(window, nullptr);
    const testkit::WinEvent start { 6, window, -3, 0 }; // a menu popup starts, on the window's menu object
    // The recorder is never cleared, so each later check repeats the earlier events and adds the
    // new ones. That also proves that nothing else was reported in between.
    EXPECT_EQ(events.Events(), std::vector<testkit::WinEvent> { start });
    // Nothing is selected when the menu opens, so the first Down lands on the first entry and the
    // next one on the second.
    testkit::Key(VK_DOWN);
    Pump();
    testkit::Key(VK_DOWN);
    Pump();
    // The last field is the child's number and counts from 1, so control 0 is reported as 1 and
    // control 1 as 2.
    const testkit::WinEvent first { 0x8005, window, -3, 1 }, second { 0x8005, window, -3, 2 };
    EXPECT_EQ(events.Events(), (std::vector<testkit::WinEvent> { start, first, second })) << "the focus follows the selection";
    popup->SetTrackingMode(0);
    // There is no Pump before this check: the end event must have been raised by the time
    // SetTrackingMode returns.
    EXPECT_EQ(events.Events(), (std::vector<testkit::WinEvent> { start, first, second, { 7, window, -3, 0 } }));
    popup->InternalRelease();
    Pump();
}

TEST_F(PopupWindowTest, APopupToolbarWrapsItsButtonsAtItsRememberedWidthInsideItsOwnBorders)
{
    CJQWPopupToolBar* grid = CJQWPopupToolBar::CreatePopupToolBar(m_bars);
    for (int i = 0; i < 6; ++i)
        grid->GetControls()->Add(JQW_CONTROL_BUTTON, 300 + i)->SetCaption(u"Tone");
    // The rectangle holds four margins, not a position: 2 at the left, 4 at the top, 2 at the
    // right and 4 at the bottom. The positions below are counted from these.
    EXPECT_EQ(grid->GetBorders(), CRect(2, 4, 2, 4));
    // One row where it may be wide enough.
    grid->SetMRUWidth(1000);
    ASSERT_TRUE(grid->PopupAt(60, 60));
    Pump();
    const CRect first = grid->GetControl(0)->GetRect();
    EXPECT_EQ(first.TopLeft(), CPoint(2, 4));
    // The last button shares the top of the first, 4, so all six stand in one row.
    EXPECT_EQ(grid->GetControl(5)->GetRect().top, 4);
    // The width is measured and not assumed, since it depends on the font. The six captions are
    // equal, so one button stands for the rest.
    const int button = first.Width();
    // Only the window closes here. The reference is kept, because the same bar opens again with
    // another width.
    grid->SetTrackingMode(0);
    Pump();
    // Room for three: two rows of three.
    grid->SetMRUWidth(2 + 3 * button + 2 + button / 2);
    ASSERT_TRUE(grid->PopupAt(60, 60));
    Pump();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const CRect r = grid->GetControl(i)->GetRect();
        // Button 4, for example, is in column 4 % 3 = 1, so it starts at 2 + button, and since 4
        // is not below 3 its top must differ from the first row's 4.
        EXPECT_EQ(r.left, 2 + (i % 3) * button);
        EXPECT_EQ(r.top == 4, i < 3);
    }
    CRect window;
    grid->GetWindowRect(&window);
    EXPECT_EQ(window.Height(), grid->GetControl(5)->GetRect().bottom + 4) << "the bottom border is 4";
    grid->SetTrackingMode(0);
    grid->InternalRelease();
    Pump();
}

TEST_F(PopupWindowTest, AMenuWhoseBarHasNoWindowAnyMoreDoesNotOpen)
{
    CJQWToolBar* bar = m_bars->AddToolBar(u"Gone", jqwBarTop);
    ASSERT_NE(bar, nullptr);
    auto* control = static_cast<CJQWControlPopup*>(bar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
    control->SetCaption(u"Menu");
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    popup->GetControls()->Add(JQW_CONTROL_BUTTON, 300)->SetCaption(u"&Open");
    control->SetCommandBar(popup);
    // Only the window goes. The control on the bar is still used below as the place to open from,
    // which is the case under test.
    bar->DestroyWindow();
    Pump();
    // The refusal must leave nothing half open: no window and no tracking. That is why this test
    // ends with the release alone and does not call SetTrackingMode(0).
    EXPECT_FALSE(popup->Popup(control, FALSE));
    EXPECT_EQ(popup->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(popup->IsTrackingMode());
    popup->InternalRelease();
}

TEST_F(PopupWindowTest, TheSiteHearsOfEachMenuAsItOpensAndAfterItsWindowIsGone)
{
    testkit::MessageRecorder spy;
    spy.Spy(m_frame->GetSafeHwnd(), "site");
    spy.Only({ JQWM_CUSTOMIZE_POPUP_SHOWN, JQWM_POPUP_CLOSED });
    CJQWPopupBar* popup = Open();
    HWND window = popup->GetSafeHwnd();
    popup->SetTrackingMode(0);
    // Read without a Pump, so both messages must have reached the site before SetTrackingMode
    // returned. The size is asserted next because the entries are then indexed.
    const std::vector<testkit::RecordedMessage> messages = spy.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, UINT(JQWM_CUSTOMIZE_POPUP_SHOWN));
    // lParam carries the popup itself, so the popup must still be alive when the site hears of the
    // closing. The test drops its reference only after these checks.
    EXPECT_EQ(messages[0].lParam, LPARAM(popup));
    EXPECT_EQ(messages[1].message, UINT(JQWM_POPUP_CLOSED));
    EXPECT_EQ(messages[1].lParam, LPARAM(popup));
    EXPECT_FALSE(::IsWindow(window));
    popup->InternalRelease();
    Pump();
}

TEST_F(PopupWindowTest, AScrollingMenuMarksItsScrollRegionsWithTrianglesInTheButtonTextColour)
{
    ScopedSystemModel model;
    CJQWPopupBar* popup = OpenTall(model, FALSE);
    ASSERT_TRUE(popup->IsScrolling());
    // RDW_UPDATENOW paints before the call returns, so the capture below does not show an
    // unpainted menu.
    popup->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const COLORREF ink = ::GetSysColor(COLOR_BTNTEXT);
    const testkit::Capture capture = testkit::CaptureClient(popup->GetSafeHwnd());
    // Counts the pixels of the text colour in row y, from left up to but not including right.
    auto inkedWidth = [&](int y, int left, int right) {
        int count = 0;
        for (int x = left; x < right; ++x)
            count += capture.ColorAt(x, y) == ink;
        return count;
    };
    // At first only the foot scrolls: a triangle pointing down at the centre of its region.
    EXPECT_TRUE(popup->GetScrollRegion(FALSE).IsRectEmpty());
    const CRect down = popup->GetScrollRegion(TRUE);
    ASSERT_FALSE(down.IsRectEmpty());
    const CPoint c = down.CenterPoint();
    EXPECT_EQ(capture.ColorAt(c.x, c.y), ink);
    // A triangle pointing down narrows towards its tip, so the row above the centre must hold more
    // ink than the row below it.
    EXPECT_GT(inkedWidth(c.y - 1, down.left, down.right), inkedWidth(c.y + 1, down.left, down.right));
    // No ink three rows below or above the centre limits the figure to five rows, from c.y - 2 to
    // c.y + 2.
    EXPECT_EQ(inkedWidth(c.y + 3, down.left, down.right), 0);
    EXPECT_EQ(inkedWidth(c.y - 3, down.left, down.right), 0);
    popup->SetTrackingMode(0);
    popup->InternalRelease();
    Pump();
}

TEST_F(PopupWindowTest, WhileTheMouseIsLockedAMenuNeitherScrollsNorLightsItsTearOffGripper)
{
    ScopedSystemModel model;
    CJQWPopupBar* popup = OpenTall(model, TRUE);
    ASSERT_TRUE(popup->IsScrolling());
    const HWND window = popup->GetSafeHwnd();
    auto over = [&](const CRect& r) { return testkit::ClientPoint(window, r.CenterPoint().x, r.CenterPoint().y); };
    const CRect first = popup->GetControl(0)->GetRect();
    // A control running a popup of its own (a combo box's list) holds the lock.
    for (const bool locked : { true, false }) {
        SCOPED_TRACE(locked ? "locked" : "free");
        // Each round starts from the first entry, so the move to the scroll region is a real entry
        // into it and not a move within it.
        testkit::MoveTo(over(first));
        Pump();
        if (locked)
            GetMouseManager()->LockMouseMove();
        testkit::MoveTo(over(popup->GetScrollRegion(TRUE)));
        Pump();
        // Checked before the clock is advanced, so this asks whether the timer was started and not
        // whether the menu has scrolled.
        EXPECT_EQ(popup->IsScrollTimerRunning(TRUE) != FALSE, !locked);
        testkit::MoveTo(over(popup->GetTearOffGripper()));
        Pump();
        Clock().Advance(100);
        Pump();
        EXPECT_EQ(popup->IsGripperHot() != FALSE, !locked);
        // The lock is taken and given back within one round, so the second round runs free and
        // shows that the same moves do work without it.
        if (locked)
            GetMouseManager()->UnlockMouseMove();
    }
    popup->SetTrackingMode(0);
    popup->InternalRelease();
    Pump();
}
