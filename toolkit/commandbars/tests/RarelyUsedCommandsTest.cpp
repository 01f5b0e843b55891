// Menus that fold their rarely used commands behind the expand button, opened by the manager's
// modal tracking and driven by injected input: expanding by the button, by the keyboard and after
// resting on the button.
#include "toolkit/commandbars/CommandBars.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/IdleScript.h"
#include "platform/user/Input.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"

#include "RecordingTheme.h"

#include <gtest/gtest.h>

namespace {

// Every test queues its steps with Idle().Then and then calls Track, which blocks in the menu's
// modal loop while those steps run in turn. A step usually injects input and leaves the result to
// the next step, because the loop has to handle the input first. The last step of a script sends
// Escape to end tracking, and checks after Track see what the steps stored in captured locals. The
// fixture gives all tests the same four-button menu with two commands marked rarely used;
// individual tests change the options or add a submenu.
constexpr int kOpen = 32772, kSave = 32775, kRun = 32776, kExit = 32786;

class RarelyUsedCommandsTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102);
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Vornalt", WS_POPUP | WS_VISIBLE, CRect(20, 20, 620, 420)));
        m_app.m_pMainWnd = m_frame;
        m_bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
        m_bars->SetSite(m_frame);
        // The theme is global state, so TearDown sets it back to 0 for whatever test runs next.
        SetGlobalPaintTheme(4)->RefreshMetrics();
        CJQWCommandBarsOptions* options = m_bars->GetCommandBarsOptions();
        options->bAlwaysShowFullMenus = FALSE;
        options->animationType = 5;
        // The map is keyed by command id. Marking kSave and kRun leaves kOpen and kExit on show
        // when the menu is folded.
        options->m_mapHiddenCommands.SetAt(kSave, TRUE);
        options->m_mapHiddenCommands.SetAt(kRun, TRUE);
        m_popup = CJQWPopupBar::CreatePopupBar(m_bars);
        // The order matters: kExit must come last, since tests expect the expand button right
        // beneath it and the Up key to land on it.
        for (int id : { kOpen, kSave, kRun, kExit })
            m_popup->GetControls()->Add(JQW_CONTROL_BUTTON, id)->SetCaption(u"Item");
    }
    void TearDown() override
    {
        // Popups are closed while the popup bar, its manager and the frame still exist; the
        // releases below then go from the popup to its manager.
        GetMouseManager()->ClosePopups();
        m_popup->InternalRelease();
        m_bars->InternalRelease();
        m_frame->DestroyWindow();
        m_app.m_pMainWnd = nullptr;
        Pump();
        SetGlobalPaintTheme(0);
        DesktopTest::TearDown();
    }
    // Returns only once tracking has ended, so the whole script must be queued before this call.
    void Track() { CJQWCommandBars::TrackPopupBar(m_popup, 0, 100, 100, m_frame); }
    // Gives null for an id the menu doesn't hold, which one test uses to show that no expand
    // button was added.
    CJQWControl* Find(int id) const { return m_popup->GetControls()->FindControl(id); }
    POINT At(int id) const
    {
        // The control must exist, and its rectangle is read at the moment of the call. Steps
        // therefore call this while the menu is open, not when they are queued.
        const CRect r = Find(id)->GetRect();
        return testkit::ClientPoint(m_popup->GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
    }
    int WindowHeight() const
    {
        CRect r;
        m_popup->GetWindowRect(&r);
        return r.Height();
    }

    CWinApp m_app;
    CFrameWnd* m_frame = nullptr;
    CJQWCommandBars* m_bars = nullptr;
    CJQWPopupBar* m_popup = nullptr;
};

} // namespace

TEST_F(RarelyUsedCommandsTest, HiddenCommandsFoldBehindTheExpandButtonWhichShowsThem)
{
    int folded = 0, expanded = 0;
    Idle().Then([&] {
        ASSERT_TRUE(m_popup->IsTrackingMode());
        EXPECT_TRUE(m_popup->HasRarelyUsed());
        EXPECT_FALSE(m_popup->IsExpanded());
        EXPECT_FALSE(Find(kSave)->IsVisible());
        EXPECT_FALSE(Find(kRun)->IsVisible());
        EXPECT_TRUE(Find(kSave)->IsRarelyUsed());
        EXPECT_TRUE(Find(kExit)->IsVisible());
        // The fixture adds no such control; the popup supplies it itself when it folds something.
        CJQWControl* button = Find(JQW_ID_POPUP_EXPAND);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsVisible());
        EXPECT_EQ(button->GetRect().top, Find(kExit)->GetRect().bottom); // right below the last item
        EXPECT_EQ(button->GetTooltipText(), CString(u"Expand"));
        folded = WindowHeight();
        testkit::Click(At(JQW_ID_POPUP_EXPAND));
    });
    Idle().Then([&] {
        ASSERT_TRUE(m_popup->IsTrackingMode());
        EXPECT_TRUE(m_popup->IsExpanded());
        // HasRarelyUsed tells whether the menu still has something folded away, so it turns false
        // here, while IsRarelyUsed on the control below stays true.
        EXPECT_FALSE(m_popup->HasRarelyUsed());
        EXPECT_TRUE(Find(kSave)->IsVisible());
        EXPECT_TRUE(Find(kRun)->IsVisible());
        EXPECT_TRUE(Find(kSave)->IsRarelyUsed()); // still drawn as rarely used
        // The button is hidden but stays among the controls, so Find still returns it.
        EXPECT_FALSE(Find(JQW_ID_POPUP_EXPAND)->IsVisible());
        EXPECT_TRUE(GetMouseManager()->IsMenusExpanded());
        expanded = WindowHeight();
        testkit::Key(VK_ESCAPE);
    });
    Track();
    EXPECT_GT(expanded, folded);
    EXPECT_FALSE(GetMouseManager()->IsMenusExpanded()); // forgotten when tracking ends
}

TEST_F(RarelyUsedCommandsTest, ExpandingGrowsTheMenuDownwardsThroughTheExpandEffect)
{
    auto* theme = new RecordingTheme;
    // Set before Track, because opening the menu already plays an effect that the theme has to
    // record.
    m_popup->SetPaintManager(theme);
    m_bars->GetCommandBarsOptions()->animationType = 4; // fade
    Idle().Then([&] {
        ASSERT_TRUE(m_popup->HasRarelyUsed());
        EXPECT_EQ(theme->m_popupKinds, std::vector<int> { 4 }) << "a context menu fades in";
        EXPECT_TRUE(theme->m_expands.empty());
        testkit::Click(At(JQW_ID_POPUP_EXPAND));
    });
    Idle().Then([&] {
        EXPECT_TRUE(m_popup->IsExpanded());
        EXPECT_EQ(theme->m_expands, std::vector<BOOL> { TRUE }) << "once, growing downwards";
        EXPECT_TRUE(Find(kSave)->IsVisible());
        testkit::Key(VK_ESCAPE);
    });
    Track();
    // Read before the popup drops the theme. One entry means that expanding went through
    // AnimateExpand and did not play the opening effect again.
    EXPECT_EQ(theme->m_popupKinds.size(), 1u);
    m_popup->SetPaintManager(nullptr);
}

TEST_F(RarelyUsedCommandsTest, NothingFoldsWhenOnlyRarelyUsedCommandsOrFullMenusAreShown)
{
    // Now all four commands are marked. Folding would leave nothing to show, so the menu shows
    // everything and adds no button.
    for (int id : { kOpen, kExit })
        m_bars->GetCommandBarsOptions()->m_mapHiddenCommands.SetAt(UINT(id), TRUE);
    Idle().Then([&] {
        EXPECT_FALSE(m_popup->HasRarelyUsed());
        EXPECT_TRUE(Find(kSave)->IsVisible());
        EXPECT_EQ(Find(JQW_ID_POPUP_EXPAND), nullptr);
        testkit::Key(VK_ESCAPE);
    });
    Track();

    // Unmarking kOpen gives a folded menu something to show again, so only the full-menus option
    // can be what prevents folding in this round.
    m_bars->GetCommandBarsOptions()->m_mapHiddenCommands.RemoveKey(kOpen);
    m_bars->GetCommandBarsOptions()->bAlwaysShowFullMenus = TRUE;
    Idle().Then([&] {
        EXPECT_FALSE(m_popup->HasRarelyUsed());
        EXPECT_TRUE(m_popup->IsExpanded());
        EXPECT_TRUE(Find(kSave)->IsVisible());
        // kSave is still in the map, but with full menus on it doesn't count as rarely used,
        // unlike after an expansion.
        EXPECT_FALSE(Find(kSave)->IsRarelyUsed());
        testkit::Key(VK_ESCAPE);
    });
    Track();

    // A used command is no longer folded.
    m_bars->GetCommandBarsOptions()->bAlwaysShowFullMenus = FALSE;
    // The map is back to kSave and kRun. Using kSave must bring back that command alone, and the
    // hidden kRun proves the menu still folds.
    m_bars->GetCommandBarsOptions()->m_mapHiddenCommands.RemoveKey(kExit);
    m_bars->SetCommandUsed(kSave);
    Idle().Then([&] {
        EXPECT_TRUE(Find(kSave)->IsVisible());
        EXPECT_FALSE(Find(kRun)->IsVisible());
        testkit::Key(VK_ESCAPE);
    });
    Track();
}

TEST_F(RarelyUsedCommandsTest, DownOnTheLastItemExpandsOnceAndCtrlDownAtOnce)
{
    Idle().Then([&] {
        testkit::Key(VK_UP); // the last item
    });
    Idle().Then([&] {
        // With nothing selected, Up goes to the last command and passes over the expand button
        // below it.
        EXPECT_EQ(m_popup->GetSelected(), Find(kExit)->GetIndex());
        EXPECT_FALSE(m_popup->IsExpanded());
        testkit::Key(VK_DOWN);
    });
    Idle().Then([&] {
        EXPECT_TRUE(m_popup->IsExpanded());
        EXPECT_TRUE(Find(kRun)->IsVisible());
        const int height = WindowHeight();
        m_popup->ExpandAll(); // a second expansion does nothing
        EXPECT_EQ(WindowHeight(), height);
        testkit::Key(VK_ESCAPE);
    });
    Track();

    Idle().Then([&] {
        // The same popup opens folded again: an expansion lasts for one tracking only.
        EXPECT_FALSE(m_popup->IsExpanded());
        // Sent with no item selected, so Ctrl+Down needn't start from the last item.
        testkit::Key(VK_DOWN, testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_TRUE(m_popup->IsExpanded());
        testkit::Key(VK_ESCAPE);
    });
    Track();
}

TEST_F(RarelyUsedCommandsTest, RestingOnTheExpandButtonExpandsUnlessTheOptionIsOff)
{
    // The pointer comes from the first item onto the button; the moves arrive a turn later.
    auto hover = [this] {
        Idle().Then([&] { testkit::MoveTo(At(kOpen)); });
        Idle().Then([&] { testkit::MoveTo(At(JQW_ID_POPUP_EXPAND), 3); });
        // An empty step gives the loop one more turn to deliver the moves before the selection is
        // checked.
        Idle().Then([] { });
        Idle().Then([&] { EXPECT_EQ(m_popup->GetSelected(), Find(JQW_ID_POPUP_EXPAND)->GetIndex()); });
    };
    // Both start at the value that fails, so a script that never reaches its steps can't pass.
    bool early = true, expanded = false;
    hover();
    // The clock stands at 850 for the first check and at 950 for the second, so the delay must end
    // between the two. Advancing and checking are separate steps to let the loop act on the new
    // time.
    Idle().Then([&] { Clock().Advance(850); });
    Idle().Then([&] {
        early = m_popup->IsExpanded() != FALSE;
        Clock().Advance(100);
    });
    Idle().Then([&] {
        expanded = m_popup->IsExpanded() != FALSE;
        testkit::Key(VK_ESCAPE);
    });
    Track();
    EXPECT_FALSE(early);
    EXPECT_TRUE(expanded);

    m_bars->GetCommandBarsOptions()->bShowFullAfterDelay = FALSE;
    hover();
    // More than twice the 950 that was enough above, so a menu still folded here is due to the
    // option.
    Idle().Then([&] { Clock().Advance(2000); });
    Idle().Then([&] {
        EXPECT_FALSE(m_popup->IsExpanded());
        testkit::Key(VK_ESCAPE);
    });
    Track();
}

TEST_F(RarelyUsedCommandsTest, ExpandingClosesTheOpenSubmenuAndLaterSubmenusOfTheSameTrackingOpenExpanded)
{
    CJQWPopupBar* sub = CJQWPopupBar::CreatePopupBar(m_bars);
    // This id isn't in the map while kRun is, so the submenu has one command to show and one to
    // fold.
    sub->GetControls()->Add(JQW_CONTROL_BUTTON, kOpen + 1000)->SetCaption(u"Item");
    sub->GetControls()->Add(JQW_CONTROL_BUTTON, kRun)->SetCaption(u"Item");
    // Added after kExit, which makes it the last item and the one openMore reaches with Up.
    auto* more = static_cast<CJQWControlPopup*>(m_popup->GetControls()->Add(JQW_CONTROL_POPUP, 0));
    more->SetCaption(u"More");
    more->SetCommandBar(sub);
    // Drops the creator's reference. The control keeps the submenu alive from here on, and the
    // later uses of sub depend on that.
    sub->InternalRelease();
    auto openMore = [] {
        testkit::Key(VK_UP); // the last item, More
        testkit::Key(VK_RIGHT);
    };

    Idle().Then(openMore);
    Idle().Then([&] {
        ASSERT_TRUE(sub->IsTrackingMode());
        EXPECT_TRUE(sub->HasRarelyUsed()) << "folded while nothing was expanded";
        // A direct call rather than injected input, so its effects can be checked within the same
        // step.
        m_popup->ExpandAll();
        EXPECT_TRUE(m_popup->IsExpanded());
        EXPECT_FALSE(sub->IsTrackingMode()) << "the open submenu closed";
        // With the selection cleared, the Up in openMore lands on the last item again.
        EXPECT_EQ(m_popup->GetSelected(), -1);
        openMore();
    });
    Idle().Then([&] {
        ASSERT_TRUE(sub->IsTrackingMode());
        // Nothing expanded the submenu itself; it opens this way because its parent was expanded
        // during the same tracking.
        EXPECT_TRUE(sub->IsExpanded());
        EXPECT_FALSE(sub->HasRarelyUsed());
        EXPECT_TRUE(sub->GetControls()->FindControl(kRun)->IsVisible());
        // Two menu levels are open, so one Escape is sent for each.
        testkit::Key(VK_ESCAPE);
        testkit::Key(VK_ESCAPE);
    });
    Track();
}
