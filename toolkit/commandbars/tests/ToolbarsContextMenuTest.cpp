// The toolbars context menu of a right click on the bars, and the access keys of a context menu
// opened from the keyboard: a real site, its manager and two toolbars, driven by injected input.
#include "BarsSite.h"

#include "toolkit/commandbars/CommandBars.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/Menu.h"
#include "platform/framework/WinApp.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/IdleScript.h"
#include "platform/testkit/MessageSpy.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include <gtest/gtest.h>

namespace {

// A frame that handles command 35001, the Customize entry, and WM_CONTEXTMENU. Bars built on it
// report themselves customizable, while those on a plain SiteFrame do not; the tests choose
// between the two for that difference.
class Site : public barstest::SiteFrame {
    DECLARE_MESSAGE_MAP()
public:
    // Empty on purpose: the tests need the command to have a handler, not an effect.
    void OnCustomize() { }
    void OnContextMenu(CWnd*, CPoint point)
    {
        // A menu asked for from the keyboard comes with the point (-1, -1), and each negative
        // coordinate is replaced by 100. The CMenu is local, so it must last until TrackMenu
        // returns.
        CMenu menu;
        if (menu.LoadMenu(135))
            CJQWCommandBars::TrackMenu(menu.GetSubMenu(0), 0, point.x < 0 ? 100 : point.x, point.y < 0 ? 100 : point.y,
                this, nullptr, nullptr, m_bars);
    }
};

BEGIN_MESSAGE_MAP(Site, barstest::SiteFrame)
    ON_COMMAND(35001, &Site::OnCustomize)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

class ToolbarsContextMenuTest : public barstest::SiteTest<barstest::SiteFrame> {
protected:
    // Each test calls this first with the frame it needs. It leaves two toolbars at the top, one
    // button in each; the "&" in the second title is there to test how menus escape it.
    void Build(barstest::SiteFrame* frame)
    {
        LoadStringText(102);
        BuildSite(frame, CRect(20, 20, 620, 320), 4, false);
        // A fatal failure inside BuildSite returns only from BuildSite; without this check the
        // lines below would go on with a site that was not built.
        ASSERT_FALSE(HasFatalFailure());
        m_standard = m_bars->AddToolBar(u"Standard", jqwBarTop);
        m_standard->GetControls()->Add(JQW_CONTROL_BUTTON, 32772);
        m_filters = m_bars->AddToolBar(u"Forms & Filters", jqwBarTop);
        m_filters->GetControls()->Add(JQW_CONTROL_BUTTON, 32775);
        frame->RecalcLayout();
        Pump();
    }
    // The filters bar docked right of the Standard bar, in its row.
    void DockFiltersBesideStandard()
    {
        // Takes the Standard bar's screen rectangle and shifts it by its width and 4 more. A bar
        // from 22 to 122 gives 126 to 226, just right of it at the same height, which puts both
        // bars in one row.
        CRect beside;
        m_standard->GetWindowRect(&beside);
        beside.OffsetRect(beside.Width() + 4, 0);
        m_standard->GetDockBar()->DockCommandBar(m_filters, &beside);
        m_frame->RecalcLayout();
        Pump();
    }
    // Walks the tracked bars from the newest to the oldest, so with nested menus the innermost
    // popup is found. Null means that no popup is open, which the tests also use to check that a
    // menu has closed.
    static CJQWPopupBar* OpenPopup()
    {
        const auto& tracked = GetMouseManager()->GetTrackArray();
        for (auto it = tracked.rbegin(); it != tracked.rend(); ++it)
            if (auto* popup = dynamic_cast<CJQWPopupBar*>(*it))
                return popup;
        return nullptr;
    }
    // Keeps the order of the bar but skips hidden controls, so an index into the result is not an
    // index for GetControl.
    static std::vector<CJQWControl*> Shown(CJQWCommandBar* bar)
    {
        std::vector<CJQWControl*> shown;
        for (int i = 0; i < bar->GetControlCount(); ++i)
            if (bar->GetControl(i)->IsVisible())
                shown.push_back(bar->GetControl(i));
        return shown;
    }
    // A right click on the gripper of `bar`, off its controls.
    static void RightClickGripper(CJQWToolBar* bar) { testkit::Click(testkit::ClientPoint(bar->GetSafeHwnd(), 2, 4), testkit::Button::Right); }

    CJQWToolBar* m_standard = nullptr;
    CJQWToolBar* m_filters = nullptr;
};

} // namespace

TEST_F(ToolbarsContextMenuTest, ARightClickOnAToolbarListsTheToolbarsAndTheCustomizeCommand)
{
    Build(new Site);
    ASSERT_TRUE(m_bars->IsCustomizable());
    testkit::MessageRecorder spy;
    spy.Spy(m_frame->GetSafeHwnd(), "site");
    spy.Only({ JQWM_TOOLBARS_CONTEXT_MENU });

    bool seen = false;
    // Queued before the click, because the menu has come and gone by the time Pump returns. The
    // script therefore has to close the menu itself, here by choosing an entry. An assertion that
    // fails in the lambda leaves only the lambda, and `seen` shows that it ran through.
    Idle().Then([&] {
        CJQWPopupBar* popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        const std::vector<CJQWControl*> shown = Shown(popup);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0]->GetCaption(), CString(u"Standard"));
        // The ampersand is doubled so that the menu draws it instead of taking it as the mark of
        // an access key.
        EXPECT_EQ(shown[1]->GetCaption(), CString(u"Forms && Filters"));
        EXPECT_EQ(shown[0]->GetChecked(), 1);
        EXPECT_EQ(shown[2]->GetID(), 35001);
        EXPECT_EQ(shown[2]->GetCaption(), CString(u"&Customize..."));
        EXPECT_TRUE(shown[2]->GetBeginGroup());
        seen = true;
        // Choosing a toolbar hides it.
        const CRect r = shown[1]->GetRect();
        testkit::Click(testkit::ClientPoint(popup->GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y));
    });
    RightClickGripper(m_standard);
    Pump();
    EXPECT_TRUE(seen);
    EXPECT_EQ(spy.Count(JQWM_TOOLBARS_CONTEXT_MENU), 1u);
    EXPECT_EQ(OpenPopup(), nullptr);
    // Only the chosen bar goes; the one that was right-clicked stays.
    EXPECT_FALSE(m_filters->IsVisible());
    EXPECT_TRUE(m_standard->IsVisible());

    // In customize mode the menu is not offered.
    m_bars->SetCustomizeMode(TRUE);
    RightClickGripper(m_standard);
    Pump();
    // The count still stands at 1 from the first click: in customize mode the site is not even
    // asked.
    EXPECT_EQ(spy.Count(JQWM_TOOLBARS_CONTEXT_MENU), 1u);
    m_bars->SetCustomizeMode(FALSE);
}

TEST_F(ToolbarsContextMenuTest, NothingOffersItselfAndNoCustomizing_NoMenu)
{
    Build(new barstest::SiteFrame);
    ASSERT_FALSE(m_bars->IsCustomizable());
    // The two bars are kept off the list in different ways, one by its own context-menu flag and
    // the other by not being closeable. With no Customize entry either, nothing is left to show.
    m_standard->SetContextMenuPresent(FALSE);
    m_filters->SetCloseable(FALSE);
    testkit::MessageRecorder spy;
    spy.Spy(m_frame->GetSafeHwnd(), "site");
    spy.Only({ JQWM_TOOLBARS_CONTEXT_MENU });
    RightClickGripper(m_standard);
    Pump();
    EXPECT_EQ(spy.Count(JQWM_TOOLBARS_CONTEXT_MENU), 1u); // the site is still asked
    EXPECT_EQ(OpenPopup(), nullptr);
}

TEST_F(ToolbarsContextMenuTest, TheOverflowOfARowAndItsCustomizeMenus)
{
    Build(new Site);
    // Sharing a dock bar does not yet mean sharing a row, which is why the filters bar is docked
    // again below.
    ASSERT_EQ(m_standard->GetDockBar(), m_filters->GetDockBar());
    // Both in one row.
    CJQWDockBar* dock = m_standard->GetDockBar();
    DockFiltersBesideStandard();
    std::vector<CJQWToolBar*> row;
    dock->GetVisibleBarsInRow(dock->FindBar(m_standard), row);
    ASSERT_EQ(row, (std::vector<CJQWToolBar*> { m_standard, m_filters }));
    // What a narrow frame would leave out.
    m_standard->GetControls()->GetAt(0)->SetHideFlags(jqwHideWrap);
    // The row now has four buttons: 32772 and 32776 lack only room, 32775 is not hidden, and 32777
    // also carries jqwHideGeneric. The overflow should take the first two and leave the others.
    m_filters->GetControls()->Add(JQW_CONTROL_BUTTON, 32776)->SetHideFlags(jqwHideWrap);
    m_filters->GetControls()->Add(JQW_CONTROL_BUTTON, 32777)->SetHideFlags(jqwHideWrap | jqwHideGeneric);

    CJQWPopupBar* overflow = CJQWPopupBar::CreatePopupBar(m_bars);
    // Asked for the filters bar, it still gathers from the whole row, so the Standard bar's 32772
    // comes first.
    m_bars->AddOverflowControls(m_filters, overflow);
    ASSERT_EQ(overflow->GetControlCount(), 2); // the row's, only those lacking room
    EXPECT_EQ(overflow->GetControl(0)->GetID(), 32772);
    EXPECT_EQ(overflow->GetControl(1)->GetID(), 32776);
    // The entry does not carry over the hide flag that its button has on the bar.
    EXPECT_EQ(overflow->GetControl(1)->GetHideFlags(), 0u);
    // This popup was never opened; the test gives up the reference it got from CreatePopupBar.
    overflow->InternalRelease();

    CJQWPopupBar* customize = CJQWPopupBar::CreatePopupBar(m_bars);
    // Set before the menus are built, since the entry's enabled state is checked on the finished
    // menu.
    m_filters->SetBuiltIn(FALSE);
    m_bars->AddCustomizeMenus(m_standard, customize);
    // One entry for each of the two bars in the row, then the Customize command.
    ASSERT_EQ(customize->GetControlCount(), 3);
    EXPECT_EQ(customize->GetControl(0)->GetCaption(), CString(u"Standard"));
    EXPECT_TRUE(customize->GetControl(0)->GetEnabled());
    auto* menu = dynamic_cast<CJQWPopupBar*>(customize->GetControl(0)->GetCommandBar());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsDoubleGripper());
    EXPECT_EQ(customize->GetControl(1)->GetCaption(), CString(u"Forms && Filters"));
    EXPECT_FALSE(customize->GetControl(1)->GetEnabled()); // not built in
    ASSERT_NE(customize->GetControl(1)->GetCommandBar(), nullptr);
    // The disabled entry still has a submenu, but an empty one.
    EXPECT_EQ(customize->GetControl(1)->GetCommandBar()->GetControlCount(), 0);
    EXPECT_EQ(customize->GetControl(2)->GetID(), 35001);
    EXPECT_TRUE(customize->GetControl(2)->GetBeginGroup());
    customize->InternalRelease();
}

TEST_F(ToolbarsContextMenuTest, AContextMenuFromTheKeyboardShowsTheAccessKeys)
{
    ScopedSystemModel model;
    // Cues are off in the system model before the site is built, so that the access keys start
    // hidden and only the keyboard menu can bring them out.
    model.Edit().keyboardCues = FALSE;
    Build(new Site);
    m_bars->GetCommandBarsOptions()->SetKeyboardCuesShow(2);
    // Without this starting point the check at the end would prove nothing.
    ASSERT_FALSE(m_bars->m_bKeyboardCuesShown);
    bool shown = false, open = false;
    // SendMessage below returns only after the menu has closed, so the state is read from here
    // while it is open, and Escape then ends it.
    Idle().Then([&] {
        open = OpenPopup() != nullptr;
        shown = m_bars->m_bKeyboardCuesShown != FALSE;
        testkit::Key(VK_ESCAPE);
    });
    // An LPARAM of -1 is how Windows marks a context menu asked for from the keyboard;
    // Site::OnContextMenu then opens it at (100, 100).
    m_frame->SendMessage(WM_CONTEXTMENU, WPARAM(m_frame->GetSafeHwnd()), LPARAM(-1));
    EXPECT_TRUE(open);
    EXPECT_TRUE(shown);
}

TEST_F(ToolbarsContextMenuTest, TheOptionsButtonsAddOrRemoveButtonsHoldsTheRowsCustomizeMenus)
{
    Build(new Site);
    DockFiltersBesideStandard();
    m_filters->SetBuiltIn(FALSE); // a bar of the user's own: listed, not open to changes

    // The options button can be found even though this bar is not checked for being too narrow;
    // the popup is opened by a call, not by a click.
    auto* options = dynamic_cast<CJQWControlPopup*>(m_standard->GetControls()->FindControl(JQW_ID_TOOLBAR_EXPAND));
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->SetPopupOpen(TRUE));
    Pump();
    CJQWCommandBar* popup = options->GetCommandBar();
    ASSERT_NE(popup, nullptr);
    CJQWControl* addRemove = popup->GetControls()->FindControl(JQW_ID_ADDORREMOVE);
    ASSERT_NE(addRemove, nullptr);
    EXPECT_EQ(addRemove->GetCaption(), CString(u"&Add or Remove Buttons"));
    CJQWCommandBar* menus = addRemove->GetCommandBar();
    ASSERT_NE(menus, nullptr);
    // The same three entries that AddCustomizeMenus makes for the row, reached here through the
    // options button.
    ASSERT_EQ(menus->GetControlCount(), 3);
    EXPECT_EQ(menus->GetControl(0)->GetCaption(), CString(u"Standard"));
    EXPECT_TRUE(menus->GetControl(0)->GetEnabled());
    EXPECT_EQ(menus->GetControl(1)->GetCaption(), CString(u"Forms && Filters"));
    EXPECT_FALSE(menus->GetControl(1)->GetEnabled());
    EXPECT_EQ(menus->GetControl(2)->GetID(), 35001);
    // The Standard entry holds the bar's check items.
    CJQWCommandBar* items = menus->GetControl(0)->GetCommandBar();
    ASSERT_NE(items, nullptr);
    ASSERT_GE(items->GetControlCount(), 1);
    // Checked because the button it stands for is on the bar.
    EXPECT_EQ(items->GetControl(0)->GetChecked(), 1);
    EXPECT_FALSE(items->IsCustomizable());
    // Unlike the context menus above, this popup stays open after Pump, so the test closes it
    // itself.
    GetMouseManager()->ClosePopups();
    Pump();
}

// A toolbar too narrow for its buttons: a click on its overflow arrow opens the buttons that
// did not fit, then "Add or Remove Buttons".
TEST_F(ToolbarsContextMenuTest, AClickOnTheOverflowArrowOpensTheHiddenButtons)
{
    Build(new Site);
    // With the button from Build this makes eight, more than a frame 140 pixels wide can hold.
    for (UINT id : { 32773u, 32774u, 32776u, 32777u, 32778u, 32779u, 32780u })
        m_standard->GetControls()->Add(JQW_CONTROL_BUTTON, int(id));
    m_frame->SetWindowPos(nullptr, 0, 0, 140, 300, SWP_NOMOVE | SWP_NOZORDER);
    m_frame->RecalcLayout();
    Pump();
    std::vector<int> hidden;
    // Compared for equality, not tested as a bit, so a button that is also hidden for another
    // reason does not count as one lacking room.
    for (int i = 0; i < m_standard->GetControlCount(); ++i)
        if (m_standard->GetControl(i)->GetHideFlags() == jqwHideWrap)
            hidden.push_back(m_standard->GetControl(i)->GetID());
    // Makes sure that the narrow frame really left buttons out; otherwise the comparison below
    // would have nothing to compare.
    ASSERT_FALSE(hidden.empty());
    CJQWControl* arrow = m_standard->GetControls()->FindControl(JQW_ID_TOOLBAR_EXPAND);
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(arrow->IsVisible());
    const CRect r = arrow->GetRect();
    testkit::Click(testkit::ClientPoint(m_standard->GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y));
    Pump();
    CJQWPopupBar* popup = OpenPopup();
    ASSERT_NE(popup, nullptr) << "the arrow opened nothing";
    EXPECT_TRUE(popup->IsWindowVisible());
    std::vector<int> shown;
    for (CJQWControl* control : Shown(popup))
        shown.push_back(control->GetID());
    // One more than the hidden buttons, for the "Add or Remove Buttons" entry at the end. The
    // entries before it must match the hidden buttons in order as well as in number.
    ASSERT_EQ(shown.size(), hidden.size() + 1);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.end() - 1), hidden);
    EXPECT_EQ(shown.back(), int(JQW_ID_ADDORREMOVE));
    GetMouseManager()->ClosePopups();
    Pump();
}

// The empty part of a dock bar offers the same menu, for no particular toolbar.
TEST_F(ToolbarsContextMenuTest, ARightClickOnADockBarBesideTheToolbarsListsThem)
{
    Build(new Site);
    CJQWDockBar* dock = m_standard->GetDockBar();
    CRect bar, client;
    m_standard->GetWindowRect(&bar);
    // GetWindowRect gives screen coordinates; the click point and the client rectangle are in
    // those of the dock bar.
    dock->ScreenToClient(&bar);
    dock->GetClientRect(&client);
    // The click goes 10 pixels inside the right end of the dock bar. With more than 20 pixels
    // free, that point lies more than 10 pixels clear of the Standard bar.
    ASSERT_LT(bar.right + 20, client.right);
    std::vector<CString> captions;
    // Collects the captions while the menu is open and closes it without choosing. If no menu
    // appears, the list stays empty and the comparison at the end fails.
    Idle().Then([&] {
        CJQWPopupBar* popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        for (CJQWControl* control : Shown(popup))
            captions.push_back(control->GetCaption());
        GetMouseManager()->ClosePopups();
    });
    testkit::Click(testkit::ClientPoint(dock->GetSafeHwnd(), client.right - 10, bar.top + 4), testkit::Button::Right);
    Pump();
    EXPECT_EQ(captions, (std::vector<CString> { CString(u"Standard"), CString(u"Forms && Filters"), CString(u"&Customize...") }));
}
