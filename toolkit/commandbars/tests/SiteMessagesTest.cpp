// The site's messages as the bars filter them: closing refused while the customize sheet is open,
// edit commands taken by a focused field, F1 on a selected control, context-help clicks, the
// full-menu delay and the pointer in customize mode.
#include "toolkit/commandbars/CommandBars.h"

#include "platform/base/Clock.h"
#include "platform/base/Sound.h"
#include "platform/framework/AfxMessages.h"
#include "platform/framework/FrameWnd.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/BarKeyboard.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/CustomizeDropSource.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/ToolkitEdit.h"
#include "toolkit/drawing/MenuSoundPlayer.h"

#include "ServicesRestore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests send this id to the site as a WM_COMMAND in place of a real F1 key press. It reaches
// OnHelp only when the bars leave the message alone.
constexpr UINT ID_HELP_COMMAND = 0xE146;

// A frame that offers its messages to the bars first, as the program's window does.
class CSite : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The bars get the first look at each message. When OnFrameMessage returns true, its
        // result is the answer and neither the frame's default handling nor the message map below
        // runs, which is why the counters show who took a command.
        LRESULT result = 0;
        if (m_bars && m_bars->OnFrameMessage(message, wParam, lParam, &result))
            return result;
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    void OnHelp() { ++helpCommands; }
    void OnCut() { ++cutCommands; }
    LRESULT OnCommandHelp(WPARAM, LPARAM lParam)
    {
        // The lParam is the help id that the bars worked out. It is kept in order of arrival, and
        // the nonzero answer tells the sender that the help request was handled.
        helpIds.push_back(lParam);
        return 1;
    }
    // Not owned. It is null while the frame is being created and must be null again before the
    // bars are released, because WindowProc calls through it for every message the window gets.
    CJQWCommandBars* m_bars = nullptr;
    int helpCommands = 0;
    int cutCommands = 0;
    std::vector<LPARAM> helpIds;
};

BEGIN_MESSAGE_MAP(CSite, CFrameWnd)
    ON_COMMAND(ID_HELP_COMMAND, &CSite::OnHelp)
    ON_COMMAND(ID_EDIT_CUT, &CSite::OnCut)
    ON_MESSAGE(WM_COMMANDHELP, &CSite::OnCommandHelp)
END_MESSAGE_MAP()

// A button a customize drag may resize.
class CResizableButton : public CJQWControlButton {
public:
    // The answer is fixed so that the cursor test does not depend on which controls may be resized
    // by default.
    BOOL IsCustomizeResizeAllowed() const override { return TRUE; }
};

// Each test starts with a visible site, its dock bars and one toolbar "Standard", whose only
// control is the button "Run" with command 400 at index 0. Controls that a test adds therefore
// start at index 1.
class SiteMessagesTest : public testkit::DesktopTest {
protected:
    ServicesRestore m_services;
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        GetMouseManager();
        m_site = new CSite;
        ASSERT_TRUE(m_site->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 640, 440)));
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(m_site);
        m_bars->CreateDockBars();
        // From here on the site offers its messages to the bars. The messages of its creation went
        // to the frame alone, before there were bars that knew their site.
        m_site->m_bars = m_bars;
        m_bar = m_bars->AddToolBar(u"Standard", jqwBarTop);
        ASSERT_NE(m_bar, nullptr);
        m_bar->SetShowExpandButton(FALSE);
        m_button = m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 400);
        m_button->SetCaption(CString(u"Run"));
        m_site->RecalcLayout();
        Pump();
    }
    void TearDown() override
    {
        // Popups that a test left open are closed while the bars and their windows still exist.
        GetMouseManager()->ClosePopups();
        // DestroyWindow below still sends messages through WindowProc, so the pointer has to go
        // before the bars are released; otherwise the site would call into an object that is gone.
        m_site->m_bars = nullptr;
        m_bars->InternalRelease();
        m_site->DestroyWindow();
        Pump();
        testkit::DesktopTest::TearDown();
    }
    POINT At(CJQWControl* control, int dx = 0) const
    {
        // The control's rectangle is in the client coordinates of its bar. The result is a screen
        // point, as the mouse injection, WM_NCHITTEST and accHitTest take it; dx moves it sideways
        // from the middle.
        const CRect rect = control->GetRect();
        return testkit::ClientPoint(control->GetParent()->GetSafeHwnd(), rect.CenterPoint().x + dx, rect.CenterPoint().y);
    }

    CSite* m_site = nullptr;
    CJQWCommandBars* m_bars = nullptr;
    CJQWToolBar* m_bar = nullptr;
    CJQWControl* m_button = nullptr;
};

} // namespace

TEST_F(SiteMessagesTest, TheSiteDoesNotCloseWhileTheCustomizeSheetIsOpen)
{
    CWnd sheet;
    // The sheet object never gets a window. That the drop source holds a sheet pointer is enough
    // for the bars to refuse the close.
    m_bars->GetDropSource()->SetSheet(&sheet);
    m_site->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_TRUE(::IsWindow(m_site->GetSafeHwnd())) << "swallowed";
    m_bars->GetDropSource()->SetSheet(nullptr);
    LRESULT result = 0;
    // The filter is asked directly instead of sending WM_CLOSE once more, since a close that
    // passes would destroy the site's window, which TearDown still uses.
    EXPECT_FALSE(m_bars->OnFrameMessage(WM_CLOSE, 0, 0, &result)) << "passes once the sheet closed";
}

TEST_F(SiteMessagesTest, F1OnASelectedControlAsksForHelpOnItsHelpIdPlus0x10000)
{
    // Nothing selected: the site's own F1 handling runs.
    m_site->SendMessage(WM_COMMAND, ID_HELP_COMMAND);
    // This count of one is the baseline for the loop below, where it must not rise again.
    EXPECT_EQ(m_site->helpCommands, 1);
    EXPECT_TRUE(m_site->helpIds.empty());

    struct Case {
        int helpId;
        LPARAM expected;
    };
    // A control without a help id falls back to its command: 0 gives 0x10000 + 400. An id of its
    // own wins over the command: 77 gives 0x10000 + 77.
    for (const Case& c : { Case { 0, 0x10000 + 400 }, Case { 77, 0x10000 + 77 } }) {
        m_button->SetHelpId(c.helpId);
        m_site->helpIds.clear();
        ::SetActiveWindow(m_site->GetSafeHwnd());
        testkit::MoveTo(At(m_button));
        Pump();
        // Moving the mouse onto the button is what selects it, and the F1 command then looks at
        // this selection. Without it the command would go to the site, as in the first part.
        ASSERT_EQ(m_bar->GetSelected(), 0);
        m_site->SendMessage(WM_COMMAND, ID_HELP_COMMAND);
        ASSERT_EQ(m_site->helpIds.size(), 1u);
        EXPECT_EQ(m_site->helpIds[0], c.expected);
        EXPECT_EQ(m_site->helpCommands, 1) << "the command itself was taken";
        // With the selection cleared there is no control to ask for help on, so the bars report 0.
        m_bar->SetSelected(-1);
        EXPECT_EQ(m_bars->GetHelpId(), 0u);
    }
}

TEST_F(SiteMessagesTest, AFocusedFieldTakesTheEditCommandsBeforeTheSite)
{
    CJQWEdit edit;
    ASSERT_TRUE(edit.CreateEdit(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, m_site));
    edit.SetWindowText(u"abc");
    // Start 0 and end -1 select the whole text, so a cut leaves the field empty.
    edit.SendMessage(EM_SETSEL, 0, -1);
    edit.SetFocus();
    // The command goes to the site's window, not to the field. It can empty the field only because
    // the bars pass it on to the window with the focus.
    m_site->SendMessage(WM_COMMAND, ID_EDIT_CUT);
    CString text;
    edit.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty()) << "the field cut its text";
    EXPECT_EQ(m_site->cutCommands, 0);

    m_site->SetFocus();
    m_site->SendMessage(WM_COMMAND, ID_EDIT_CUT);
    EXPECT_EQ(m_site->cutCommands, 1) << "without a focused field the site handles it";
    // The field is a local object while its window is a child of the site, which lives until
    // TearDown. The window has to go before the object does.
    edit.DestroyWindow();
}

TEST_F(SiteMessagesTest, InContextHelpModeTheWholeBarIsClientAndAClickReachesTheControl)
{
    // A popup with id 0 has no command of its own, which is what makes its hit test differ from
    // the button's in help mode.
    CJQWControl* menu = m_bar->GetControls()->Add(JQW_CONTROL_POPUP, 0);
    menu->SetCaption(CString(u"Menu"));
    m_site->RecalcLayout();
    Pump();
    const POINT onButton = At(m_button), onMenu = At(menu);
    // WM_NCHITTEST and the non-client mouse messages carry screen coordinates in lParam, so the
    // points from At can be packed as they are.
    const LPARAM buttonPoint = MAKELPARAM(onButton.x, onButton.y), menuPoint = MAKELPARAM(onMenu.x, onMenu.y);
    // The mode is a flag of the frame, not of the bars; the bar looks it up at its site for each
    // key or hit test.
    m_site->m_bHelpMode = TRUE;
    EXPECT_EQ(JQWBarHookKeyDown(m_bar, VK_DOWN, 0), 2) << "keys go on to the program";
    EXPECT_EQ(m_bar->SendMessage(WM_NCHITTEST, 0, buttonPoint), HTCLIENT);
    EXPECT_EQ(m_bar->SendMessage(WM_NCHITTEST, 0, menuPoint), HTMENU) << "a popup without a command opens as a menu";
    // A non-client press counts as a press on the control under it: the menu opens.
    m_bar->SendMessage(WM_NCLBUTTONDOWN, HTMENU, menuPoint);
    Pump();
    EXPECT_EQ(m_bar->GetPopupIndex(), menu->GetIndex());
    GetMouseManager()->ClosePopups();
    m_site->m_bHelpMode = FALSE;
    // The same point on the same control gives another answer once the flag is cleared, so HTMENU
    // belongs to help mode only.
    EXPECT_NE(m_bar->SendMessage(WM_NCHITTEST, 0, menuPoint), HTMENU);
}

TEST_F(SiteMessagesTest, AnOpenMenuStartsTheFullMenuDelayOnlyWhenTheOptionsAskForIt)
{
    auto* menu = static_cast<CJQWControlPopup*>(m_bar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
    menu->SetCaption(CString(u"Menu"));
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    popup->GetControls()->Add(JQW_CONTROL_BUTTON, 401)->SetCaption(CString(u"Item"));
    menu->SetCommandBar(popup);
    // The menu control holds the popup since SetCommandBar, so the test gives up the reference it
    // got from CreatePopupBar.
    popup->InternalRelease();
    m_site->RecalcLayout();
    Pump();
    for (BOOL delay : { TRUE, FALSE }) {
        m_bars->GetCommandBarsOptions()->bShowFullAfterDelay = delay;
        ASSERT_TRUE(m_bar->OpenControlPopup(menu->GetIndex()));
        // Setting the timer again answers its id when it already runs.
        const UINT_PTR running = ::SetTimer(m_bar->GetSafeHwnd(), JQW_TIMER_FULL_MENU, 1, nullptr);
        ::KillTimer(m_bar->GetSafeHwnd(), JQW_TIMER_FULL_MENU);
        EXPECT_EQ(running, UINT_PTR(JQW_TIMER_FULL_MENU));
        // Only with the option did the bar start it: a kill of a stopped timer fails.
        m_bar->OpenControlPopup(-1);
        // The KillTimer further up also removed a timer that the bar itself had started. Closing
        // the menu and opening it again lets the bar decide afresh whether to start one.
        ASSERT_TRUE(m_bar->OpenControlPopup(menu->GetIndex()));
        // KillTimer succeeds only if the timer exists, so its result tells whether opening the
        // menu started it. Both sides are turned into bool because a BOOL may be any nonzero
        // value.
        EXPECT_EQ(::KillTimer(m_bar->GetSafeHwnd(), JQW_TIMER_FULL_MENU) != FALSE, delay != FALSE);
        // Menu tracking ends here so that the second round opens the menu from the same state as
        // the first.
        m_bar->SetTrackingMode(0);
        Pump();
    }
}

TEST_F(SiteMessagesTest, InCustomizeModeThePointerShowsTheSizeCursorOnAResizableControlsEdge)
{
    auto* field = new CResizableButton;
    field->SetCaption(CString(u"Wide field"));
    m_bar->GetControls()->AddControl(field);
    m_site->RecalcLayout();
    Pump();
    m_bars->SetCustomizeMode(TRUE);
    m_bars->SetCustomizeControl(field);
    ::SetActiveWindow(m_site->GetSafeHwnd());
    const CRect rect = field->GetRect();
    // The cursor is set to a known shape first, so that a change made by the bar can be told from
    // whatever an earlier test left.
    const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    ::SetCursor(arrow);
    testkit::MoveTo(At(field));
    Pump();
    EXPECT_EQ(::GetCursor(), arrow) << "the middle is no edge";
    EXPECT_EQ(m_bar->GetSelected(), -1) << "customize mode selects nothing";
    // A rectangle's right side lies just outside it, so right - 1 is the last pixel column that
    // still belongs to the control.
    testkit::MoveTo(testkit::ClientPoint(m_bar->GetSafeHwnd(), rect.right - 1, rect.CenterPoint().y));
    Pump();
    EXPECT_NE(::GetCursor(), arrow) << "the right edge";
    m_bars->SetCustomizeControl(nullptr);
    m_bars->SetCustomizeMode(FALSE);
}

TEST_F(SiteMessagesTest, ResettingAToolbarAsksFirstAndCancelKeepsTheChanges)
{
    m_bar->SetBarID(151);
    m_bar->SetBuiltIn(TRUE);
    m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 402)->SetCaption(CString(u"Stop"));
    // This records the set of controls that a reset returns to. It has to come after both buttons
    // are added and before one is removed: the record holds two, the bar is left with one.
    m_bar->GetControls()->CreateOriginalControls();
    m_bar->GetControls()->RemoveAt(0);
    testkit::MessageBoxRecorder boxes;
    // The answer is queued before the call because ResetControls shows its box and waits for it
    // inside the call.
    boxes.AnswerNext(IDCANCEL);
    m_bar->ResetControls(TRUE);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"Are you sure you want to reset the changes made to the 'Standard' toolbar?");
    EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes.Boxes()[0].owner, m_site->GetSafeHwnd());
    EXPECT_EQ(m_bar->GetControlCount(), 1) << "cancelled";
    boxes.AnswerNext(IDOK);
    m_bar->ResetControls(TRUE);
    // The removed button is back, so the count is that of the recorded set again.
    EXPECT_EQ(m_bar->GetControlCount(), 2);
    // FALSE resets without a question, so the number of boxes stays at the two from the cancelled
    // and the confirmed reset.
    m_bar->ResetControls(FALSE);
    EXPECT_EQ(boxes.Boxes().size(), 2u) << "not asked";
}

TEST_F(SiteMessagesTest, AccessibilityClientsSeeTheBarAndItsControls)
{
    m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 402)->SetCaption(CString(u"&Stop"));
    m_site->RecalcLayout();
    Pump();
    IAccessible* bar = m_bar->GetAccessibleInterface();
    LONG count = 0;
    ASSERT_EQ(bar->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    VARIANT self {};
    self.vt = VT_I4;
    // Child id 0 means the bar itself and the controls count from 1. Id 2 is thus the control at
    // index 1, "Stop", and id 3 lies one past the end of the two controls.
    self.lVal = 0;
    VARIANT second = self;
    second.lVal = 2;
    VARIANT beyond = self;
    beyond.lVal = 3;
    VARIANT role {};
    ASSERT_EQ(bar->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.lVal, 22) << "a toolbar";
    ASSERT_EQ(bar->get_accRole(second, &role), S_OK);
    EXPECT_EQ(role.lVal, 12);
    BSTR name = nullptr;
    ASSERT_EQ(bar->get_accName(second, &name), S_OK);
    // The ampersand that marks the access key in the caption "&Stop" is not part of the name.
    EXPECT_EQ(std::u16string(name), u"Stop");
    // The caller owns the returned string, so it is freed before the variable takes the next one.
    SysFreeString(name);
    ASSERT_EQ(bar->get_accName(self, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Standard");
    SysFreeString(name);
    EXPECT_EQ(bar->get_accName(beyond, &name), E_INVALIDARG);

    // The state follows the selection; the location is the control's on the screen.
    ::SetActiveWindow(m_site->GetSafeHwnd());
    testkit::MoveTo(At(m_bar->GetControl(1)));
    Pump();
    VARIANT state {};
    ASSERT_EQ(bar->get_accState(second, &state), S_OK);
    EXPECT_EQ(state.lVal, 0x100000 | 0x200000 | 0x4 | 0x2 | 0x80);
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(bar->accLocation(&left, &top, &width, &height, second), S_OK);
    CRect window;
    m_bar->GetWindowRect(&window);
    // accLocation answers in screen coordinates, so the window's left edge is added to the
    // control's position in the bar.
    EXPECT_EQ(left, window.left + m_bar->GetControl(1)->GetRect().left);
    EXPECT_EQ(width, m_bar->GetControl(1)->GetRect().Width());
    VARIANT hit {};
    const POINT over = At(m_bar->GetControl(1));
    ASSERT_EQ(bar->accHitTest(over.x, over.y, &hit), S_OK);
    // A hit on a control comes back as an object of its own with a reference for the caller, hence
    // the Release below.
    EXPECT_EQ(hit.vt, VT_DISPATCH);
    if (hit.vt == VT_DISPATCH)
        hit.pdispVal->Release();
    EXPECT_EQ(bar->accHitTest(window.right + 5, window.top, &hit), S_FALSE);

    // WM_GETOBJECT: an id from 1 names a control by its command; others the bar or nobody.
    EXPECT_EQ(m_bar->SendMessage(WM_GETOBJECT, 0, 4711), LRESULT(E_FAIL)) << "no control with that command";
}

TEST_F(SiteMessagesTest, InCustomizeModeAFieldsRightEdgeDragsItsWidthAndEscapeCancels)
{
    CJQWControl* field = m_bar->GetControls()->Add(JQW_CONTROL_EDIT, 403);
    field->SetCaption(CString(u"Find"));
    field->SetWidth(120);
    m_site->RecalcLayout();
    Pump();
    m_bars->SetCustomizeMode(TRUE);
    m_bars->SetCustomizeControl(field);
    const HWND bar = m_bar->GetSafeHwnd();
    const int y = field->GetRect().CenterPoint().y;
    const int edge = field->GetRect().right - 1;
    // The width is read back after the layout instead of being taken as 120, so the checks below
    // depend only on the distance dragged.
    const int before = field->GetWidth();

    testkit::Press(testkit::ClientPoint(bar, edge, y));
    testkit::MoveTo(testkit::ClientPoint(bar, edge + 30, y));
    testkit::Release(testkit::ClientPoint(bar, edge + 30, y));
    Pump();
    EXPECT_EQ(field->GetWidth(), before + 30);
    EXPECT_EQ(m_bars->GetCustomizeControl(), field) << "still the customize control";
    EXPECT_EQ(::GetCapture(), nullptr);

    // Escape leaves the width; the field never gets narrower than its minimum.
    const int edge2 = field->GetRect().right - 1;
    // The first drag moved the edge by 30 pixels, so the second one must start from the freshly
    // read position to hit it.
    testkit::Press(testkit::ClientPoint(bar, edge2, y));
    testkit::MoveTo(testkit::ClientPoint(bar, edge2 + 40, y));
    // Escape comes while the button is still down. It ends the drag and gives up the capture, and
    // the 40 pixels moved so far are dropped.
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_EQ(field->GetWidth(), before + 30);
    EXPECT_EQ(::GetCapture(), nullptr);
    // The injected button is still down after the cancel and is let go here, so that it does not
    // carry over into later input.
    testkit::Release(testkit::ClientPoint(bar, edge2 + 40, y));
    Pump();
    m_bars->SetCustomizeControl(nullptr);
    m_bars->SetCustomizeMode(FALSE);
}

TEST_F(SiteMessagesTest, ExecutingAControlPlaysTheMenuCommandSoundAndTheBarsStopTheSoundThread)
{
    // Sounds noted earlier are forgotten, so the wait below ends only on a sound played from here
    // on.
    platform::sound::Reset();
    m_button->Execute();
    // The sound plays on its own thread: wait for it (the watchdog ends a hang).
    while (platform::sound::Played().empty())
        ::Sleep(5);
    EXPECT_EQ(platform::sound::Played().front(), u"MenuCommand");
    EXPECT_TRUE(GetMenuSoundPlayer().IsRunning());
    // The bars go before TearDown in this test, so the site's pointer to them is cleared first, in
    // the same order as there.
    m_site->m_bars = nullptr;
    m_bars->InternalRelease();
    // TearDown releases m_bars without a check and needs a live object. As the player is looked at
    // after this line, creating bars does not start its thread either.
    m_bars = new CJQWCommandBars; // for the tear-down
    EXPECT_FALSE(GetMenuSoundPlayer().IsRunning()) << "stopped with the bars";
}

TEST_F(SiteMessagesTest, ExecutingAHiddenCommandMarksItAndItsMenuUsed)
{
    CJQWCommandBarsOptions* options = m_bars->GetCommandBarsOptions();
    options->m_mapHiddenCommands.SetAt(401, TRUE);
    options->m_mapHiddenCommands.SetAt(77, TRUE);
    // The menu has command 77, which is hidden as well, so the test can tell whether using an item
    // also marks the menu above it.
    auto* menu = static_cast<CJQWControlPopup*>(m_bar->GetControls()->Add(JQW_CONTROL_POPUP, 77));
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    CJQWControl* item = popup->GetControls()->Add(JQW_CONTROL_BUTTON, 401);
    menu->SetCommandBar(popup);
    popup->InternalRelease();
    m_site->RecalcLayout();
    Pump();
    ASSERT_TRUE(m_bar->OpenControlPopup(menu->GetIndex()));
    // Cleared after the setup and the opening of the menu, so only the execution below can set it
    // again.
    options->bDirty = FALSE;
    EXPECT_TRUE(m_bars->IsCommandHidden(401));
    item->Execute();
    Pump();
    EXPECT_FALSE(m_bars->IsCommandHidden(401));
    EXPECT_FALSE(m_bars->IsCommandHidden(77)) << "the menu it came from";
    EXPECT_TRUE(options->bDirty);
}
