// Bars with windows on the headless desktop: command-state updates through the site's handlers,
// commands sent by clicks, the press-and-hold loop, selection, timers, help hit tests and the
// toolbar's visibility message.

#include "platform/framework/AfxMessages.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/Menu.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/MessageSpy.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include "BarsSite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The five ids lie between 300 and 399, so the site's command range takes a click on each of them.
// 304 is the one without an update handler, which keeps "the command can be run" apart from "the
// site updates its state".
constexpr int kDisabled = 301, kChecked = 302, kEnabled = 303, kNoHandler = 304, kCheckThenDisable = 305;
// No handler and no command range of the site takes this one.
constexpr int kOrphan = 450;
// A split button's command: the site runs it and updates nothing about it.
constexpr int kSplit = 306;

// Stands in for an application frame and records what the bars tell it. Each vector is filled in
// order of arrival, so a test can compare a whole vector and catch a missing, an extra and a
// misplaced call at once.
class CSite : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    void OnDisable(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnCheck(CCmdUI* ui) { ui->SetCheck(1); }
    void OnEnable(CCmdUI* ui) { ui->Enable(TRUE); }
    // Checks before it disables, inside one update. The order matters: disabling clears an older
    // check but must keep one set in the same update, and this handler makes that second case.
    void OnCheckThenDisable(CCmdUI* ui)
    {
        ui->SetCheck(1);
        ui->Enable(FALSE);
    }
    void OnCommandRange(UINT id) { commands.push_back(int(id)); }
    // Every code is recorded first, whether or not it is answered. Only code 100, the execute
    // notification, can be answered with 1, and the bar then sends no WM_COMMAND; with
    // answerExecute left false the command follows as usual.
    LRESULT OnControlNotify(WPARAM, LPARAM lParam)
    {
        const auto* record = reinterpret_cast<JQW_CONTROL_NOTIFY_RECORD*>(lParam);
        notified.push_back(int(record->code));
        return answerExecute && record->code == 100 ? 1 : 0;
    }
    // wParam carries the toolbar and lParam its new visibility, so one entry tells both which bar
    // changed and which way.
    LRESULT OnToolBarVisible(WPARAM wParam, LPARAM lParam)
    {
        visibility.push_back({ reinterpret_cast<CJQWToolBar*>(wParam), lParam != 0 });
        return 0;
    }
    std::vector<int> commands;
    std::vector<int> notified;
    std::vector<std::pair<CJQWToolBar*, bool>> visibility;
    bool answerExecute = false;
};

// The update entries name single ids while the command entry spans 300 to 399. Ids 304 and 306 can
// therefore be run without being updated, and 450 matches no entry at all.
BEGIN_MESSAGE_MAP(CSite, CFrameWnd)
    ON_UPDATE_COMMAND_UI(kDisabled, &CSite::OnDisable)
    ON_UPDATE_COMMAND_UI(kChecked, &CSite::OnCheck)
    ON_UPDATE_COMMAND_UI(kEnabled, &CSite::OnEnable)
    ON_UPDATE_COMMAND_UI(kCheckThenDisable, &CSite::OnCheckThenDisable)
    ON_COMMAND_RANGE(300, 399, &CSite::OnCommandRange)
    ON_MESSAGE(JQWM_CONTROL_NOTIFY, &CSite::OnControlNotify)
    ON_MESSAGE(JQWM_TOOLBAR_VISIBLE, &CSite::OnToolBarVisible)
END_MESSAGE_MAP()

// Counts hover delays instead of acting on them.
class CHoverCounter : public CJQWControlButton {
public:
    void OnHoverDelay() override { ++hovers; }
    int hovers = 0;
};

// Gives each test a visible frame and a toolbar docked along its top, with no controls yet. A test
// adds its controls, calls Layout, and only then uses At for the mouse, since At reads the
// rectangles that Layout commits.
class CommandBarWindowTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        site = new CSite;
        ASSERT_TRUE(site->Create(nullptr, u"site", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 640, 440)));
        bar = new CJQWToolBar;
        bar->SetBarPosition(jqwBarTop);
        // The expand button would be one more control on the bar. It is off here, and the test
        // about it turns it on again before laying out.
        bar->SetShowExpandButton(FALSE);
        ASSERT_TRUE(bar->CreateToolBarWindow(site, FALSE));
    }
    // The bar's window goes before the frame, because destroying a parent window destroys its
    // children too. InternalRelease then drops the reference that came with new; the frame gets no
    // delete, as a frame window deletes itself once its window is gone.
    void TearDown() override
    {
        bar->DestroyWindow();
        bar->InternalRelease();
        site->DestroyWindow();
        testkit::DesktopTest::TearDown();
    }
    // Controls are appended, so the first one added has index 0, the number SetSelected and
    // GetControl take. The returned pointer belongs to the bar's collection and is not released by
    // the caller.
    CJQWControl* AddButton(int id, const char16_t* caption = u"Button")
    {
        CJQWControl* control = bar->GetControls()->Add(JQW_CONTROL_BUTTON, id);
        control->SetCaption(CString(caption));
        return control;
    }
    // Lays the bar out along the top of the site and shows it at that size.
    void Layout()
    {
        // LM_COMMIT makes the layout stick: the controls keep the rectangles computed for a width
        // of 600. The returned size is then given to the window, so that the rectangles and the
        // window agree.
        const CSize size = bar->CalcDynamicLayout(600, LM_HORZ | LM_HORZDOCK | LM_COMMIT);
        bar->MoveWindow(0, 0, size.cx, size.cy);
    }
    // Gives the centre of the control as a point for the mouse helpers. It is worked out from the
    // rectangle at the time of the call, so a point taken before Layout or kept over a new layout
    // would miss the control.
    POINT At(CJQWControl* control)
    {
        const CPoint c = control->GetRect().CenterPoint();
        return testkit::ClientPoint(bar->m_hWnd, c.x, c.y);
    }
    CSite* site = nullptr;
    CJQWToolBar* bar = nullptr;
};

} // namespace

TEST_F(CommandBarWindowTest, IdleUpdateEnablesDisablesAndChecksThroughTheSiteHandlers)
{
    CJQWControl* disabled = AddButton(kDisabled);
    // Starts checked so that the update has something to clear; an unchecked button would pass
    // without proving anything. For the same reason the button with the enabling handler starts
    // disabled.
    disabled->SetChecked(1);
    CJQWControl* checked = AddButton(kChecked);
    CJQWControl* enabled = AddButton(kEnabled);
    enabled->SetEnabled(0);
    CJQWControl* unhandled = AddButton(kNoHandler);
    CJQWControl* checkThenDisable = AddButton(kCheckThenDisable);
    CJQWControl* left = AddButton(kDisabled);
    // Has the same id as the first button, whose handler disables it. Staying enabled can only
    // come from the flag, and for the next button only from being hidden.
    left->SetFlags(jqwFlagNoUpdate);
    CJQWControl* hidden = AddButton(kDisabled);
    hidden->SetVisible(FALSE);

    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);

    EXPECT_FALSE(disabled->GetEnabled());
    EXPECT_EQ(disabled->GetChecked(), 0); // disabling clears a check not set in the same update
    EXPECT_TRUE(checked->GetEnabled());
    EXPECT_EQ(checked->GetChecked(), 1);
    EXPECT_TRUE(enabled->GetEnabled());
    EXPECT_TRUE(unhandled->GetEnabled());
    EXPECT_FALSE(checkThenDisable->GetEnabled());
    EXPECT_EQ(checkThenDisable->GetChecked(), 1);
    EXPECT_TRUE(left->GetEnabled());
    EXPECT_TRUE(hidden->GetEnabled());

    // A hidden bar window is not updated.
    enabled->SetEnabled(0);
    bar->ShowWindow(SW_HIDE);
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    // The handler for this id would enable the button again, as it did in the first pass. A button
    // still disabled shows that the hidden bar skipped the update.
    EXPECT_FALSE(enabled->GetEnabled());
}

TEST_F(CommandBarWindowTest, UnderAManagerACommandNobodyHandlesIsDisabledAsTheOptionsSay)
{
    CJQWCommandBars* bars = new CJQWCommandBars;
    bars->SetSite(site);
    bar->SetCommandBars(bars);
    CJQWCommandBarsOptions* options = bars->GetCommandBarsOptions();
    EXPECT_TRUE(options->bDisableCommandIfNoHandler);
    // Id 450 has neither an update handler nor a command entry, while 304 lacks just the update
    // handler. The pair shows that a command that can be run keeps its button enabled.
    CJQWControl* orphan = AddButton(kOrphan);
    CJQWControl* ranged = AddButton(kNoHandler); // its command runs through the site's range
    CJQWControl* enabled = AddButton(kEnabled);

    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_FALSE(orphan->GetEnabled());
    EXPECT_TRUE(ranged->GetEnabled());
    EXPECT_TRUE(enabled->GetEnabled());

    options->bDisableCommandIfNoHandler = FALSE;
    // The first pass left this button disabled and no handler exists to enable it, so it is
    // enabled by hand. The second pass then has to leave it alone.
    orphan->SetEnabled(1);
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(orphan->GetEnabled());

    // The bar lives on into TearDown while the manager does not, so the bar is detached before the
    // test gives up its reference to the manager.
    bar->SetCommandBars(nullptr);
    bars->InternalRelease();
}

TEST_F(CommandBarWindowTest, SelectingAControlShowsItsDescriptionUnlessStatusTextsAreOff)
{
    CJQWCommandBars* bars = new CJQWCommandBars;
    bars->SetSite(site);
    bar->SetCommandBars(bars);
    CJQWControl* first = AddButton(kEnabled);
    first->SetDescription(u"Adds a photograph");
    CJQWControl* second = AddButton(kChecked);
    second->SetDescription(u"Checks it");
    Layout();
    testkit::MessageRecorder spy;
    spy.Spy(site->m_hWnd, "site");
    // Everything else the frame receives is filtered out, so the counts below depend only on the
    // two status text messages.
    spy.Only({ WM_SETMESSAGESTRING, WM_POPMESSAGESTRING });

    bar->SetSelected(0);
    bar->SetSelected(-1);
    EXPECT_EQ(spy.Count(WM_SETMESSAGESTRING), 1u);
    EXPECT_EQ(spy.Count(WM_POPMESSAGESTRING), 1u); // the description leaves with the selection

    bars->GetCommandBarsOptions()->bShowStatusText = FALSE;
    bar->SetSelected(1);
    bar->SetSelected(-1);
    // The recorder is not reset, so a count still at 1 means that the second round of selecting
    // and deselecting sent neither message.
    EXPECT_EQ(spy.Count(WM_SETMESSAGESTRING), 1u);
    EXPECT_EQ(spy.Count(WM_POPMESSAGESTRING), 1u);

    bar->SetCommandBars(nullptr);
    bars->InternalRelease();
}

TEST_F(CommandBarWindowTest, HidingAToolbarTellsTheSiteOnce)
{
    AddButton(kEnabled);
    Layout();
    testkit::MessageRecorder spy;
    spy.Spy(site->m_hWnd, "site");
    spy.Only({ JQWM_TOOLBAR_VISIBLE });
    bar->SetVisible(FALSE);
    // The repeated call changes nothing and so must send nothing; the count of 1 below covers both
    // calls.
    bar->SetVisible(FALSE);
    EXPECT_FALSE(::IsWindowVisible(bar->m_hWnd));
    ASSERT_EQ(spy.Count(JQWM_TOOLBAR_VISIBLE), 1u);
    // Stops the test here if nothing was recorded, because the next lines read entry 0.
    ASSERT_EQ(site->visibility.size(), 1u);
    EXPECT_EQ(site->visibility[0].first, bar);
    EXPECT_FALSE(site->visibility[0].second);
    bar->SetVisible(TRUE);
    EXPECT_TRUE(::IsWindowVisible(bar->m_hWnd));
    ASSERT_EQ(site->visibility.size(), 2u);
    EXPECT_TRUE(site->visibility[1].second);
}

TEST_F(CommandBarWindowTest, AClickSendsExactlyOneCommand)
{
    CJQWControl* button = AddButton(kEnabled);
    CJQWControl* disabled = AddButton(kNoHandler);
    // Disabled by hand on an id without an update handler, so no handler of the site can switch it
    // back on while messages are pumped.
    disabled->SetEnabled(0);
    Layout();
    testkit::MessageRecorder spy;
    spy.Spy(site->m_hWnd, "site");
    spy.Only({ WM_COMMAND });

    testkit::Click(At(button));
    Pump();
    EXPECT_EQ(site->commands, std::vector<int>({ kEnabled }));
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    // The owner is notified with code 100 as well as sent the command. Its answer to that
    // notification decides whether the command goes out, as the last part of the test shows.
    EXPECT_EQ(site->notified, std::vector<int>({ 100 }));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(button->GetPressed(), 0);

    testkit::Click(At(disabled));
    Pump();
    // A double click reaches the window as a different message from a second press, so a disabled
    // button has to ignore it separately.
    testkit::DoubleClick(At(disabled));
    Pump();
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    EXPECT_EQ(::GetCapture(), nullptr);

    // An owner that answers the execute notification gets no command.
    site->answerExecute = true;
    testkit::Click(At(button));
    Pump();
    EXPECT_EQ(spy.Count(WM_COMMAND), 1u);
    // The second notification did arrive: two notifications against one command shows that the
    // answer held the command back, not that the click missed.
    EXPECT_EQ(site->notified.size(), 2u);
}

TEST_F(CommandBarWindowTest, ALabelMadeByTypeRunsNothingWhenClicked)
{
    // The label deliberately takes an id the site handles. With an id nobody handles, an empty
    // command list would not show whether the label had sent anything.
    CJQWControl* label = bar->GetControls()->AddOfType(JQW_CONTROL_LABEL, kEnabled);
    ASSERT_NE(label, nullptr);
    label->SetCaption(CString(u"Zoom:"));
    EXPECT_EQ(label->GetFlags(), 0x1Au);
    Layout();
    // An empty rectangle would put the click beside the label, and the test would then pass
    // without touching it.
    ASSERT_FALSE(label->GetRect().IsRectEmpty());
    testkit::Click(At(label));
    Pump();
    testkit::DoubleClick(At(label));
    Pump();
    EXPECT_TRUE(site->commands.empty()) << "its id has a handler, yet a label is no command";
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(CommandBarWindowTest, ReleasingOutsideTheButtonDoesNotExecute)
{
    CJQWControl* button = AddButton(kEnabled);
    Layout();
    testkit::Press(At(button));
    // The steps given to Idle run one by one at idle moments once Pump has delivered the press.
    // The first finds the button still held down, with the mouse captured by the bar; the second
    // releases only after the move has been taken in.
    Idle().Then([&] {
        EXPECT_EQ(button->GetPressed(), 1);
        EXPECT_EQ(::GetCapture(), bar->m_hWnd);
        testkit::MoveTo(testkit::ClientPoint(site->m_hWnd, 300, 300));
    });
    Idle().Then([&] { testkit::Release(testkit::ClientPoint(site->m_hWnd, 300, 300)); });
    Pump();
    EXPECT_TRUE(site->commands.empty());
    EXPECT_EQ(::GetCapture(), nullptr);
}

// A press slid off its button onto an empty spot of the bar and released there runs nothing; the
// button then lights under the pointer again (its picture, its selection, what accessibility
// reports) and each of the next two clicks runs it. The same for a split button's command half.
TEST_F(CommandBarWindowTest, APressReleasedOffTheButtonOnItsBarLeavesTheButtonAlive)
{
    CJQWControl* plain = AddButton(kEnabled, u"Open Stack");
    CJQWControl* split = bar->GetControls()->Add(JQW_CONTROL_SPLIT_BUTTON_POPUP, kSplit);
    split->SetCaption(CString(u"Save Stack"));
    auto* menu = new CJQWCommandBar;
    static_cast<CJQWControlPopup*>(split)->SetCommandBar(menu);
    // The popup control keeps the bar it was given, so the test drops its own reference at once.
    // Keeping it would leave the menu bar alive after the control is gone.
    menu->InternalRelease();
    split->SetBeginGroup(TRUE);
    Layout();
    ::SetActiveWindow(site->m_hWnd);
    // The spot the press is let go of at: the bar's gripper, or the first room no control covers.
    const CPoint empty = barstest::FreeSpotOf(bar);
    ASSERT_GE(empty.x, 0) << "no room of the bar is free of controls";
    const POINT off = testkit::ClientPoint(bar->m_hWnd, empty.x, empty.y);
    // The centre of the whole split button could fall on its popup half, so the paint manager is
    // asked for the command half and the click goes to the centre of that. The rectangle is valid
    // only after Layout.
    const CRect commandHalf = split->GetPaintManager()->GetSplitButtonCommandRect(bar->GetPaintBar(), split->GetPaintControl());
    ASSERT_FALSE(commandHalf.IsRectEmpty());
    IAccessible* accessible = bar->GetAccessibleInterface();
    ASSERT_NE(accessible, nullptr);
    // Asks accessibility whether the control is hot-tracked, which is state bit 0x80. Child ids
    // count from 1 because 0 means the bar itself, so the control at index 0 is child 1.
    auto hot = [&](CJQWControl* control) {
        VARIANT child {};
        child.vt = VT_I4;
        child.lVal = control->GetIndex() + 1;
        VARIANT state {};
        EXPECT_EQ(accessible->get_accState(child, &state), S_OK);
        return (state.lVal & 0x80) != 0;
    };
    // Repaints the bar, captures its client area and copies out the control's rectangle row by
    // row. The pointer is not moved, so the picture shows the state the pointer has left; two
    // pictures of one control have the same size and can be compared pixel by pixel.
    auto picture = [&](CJQWControl* control) {
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture all = testkit::CaptureClient(bar->m_hWnd);
        const CRect r = control->GetRect();
        testkit::Capture part;
        part.width = r.Width();
        part.height = r.Height();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                part.pixels.push_back(all.At(x, y));
        return part;
    };
    struct Case {
        const char* name;
        CJQWControl* control;
        POINT at;
        int command;
    };
    const Case cases[] = {
        { "a button", plain, At(plain), kEnabled },
        { "a split button's command half", split,
            testkit::ClientPoint(bar->m_hWnd, commandHalf.CenterPoint().x, commandHalf.CenterPoint().y), kSplit },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one site. Without this the split button would start with the two
        // commands the plain button sent.
        site->commands.clear();
        // The pointer is first parked on the empty spot, so that the "dark" picture is taken with
        // no control under it.
        testkit::MoveTo(off);
        Pump();
        const testkit::Capture dark = picture(c.control);
        testkit::MoveTo(c.at);
        Pump();
        ASSERT_NE(c.control->GetSelected(), 0);
        const testkit::Capture lit = picture(c.control);
        // If hovering did not change the picture, the later comparisons with "dark" and "lit"
        // could not tell the two states apart, so the test stops here.
        ASSERT_FALSE(testkit::SamePixels(lit, dark)) << "the look shows no hover";

        testkit::Press(c.at);
        Idle().Then([&] { testkit::MoveTo(off, 3); });
        Idle().Then([&] { testkit::Release(off); });
        Pump();
        EXPECT_TRUE(site->commands.empty()) << "released off the button";
        EXPECT_EQ(::GetCapture(), nullptr);
        // The bar's selection, the control's accessible state and its picture are checked one
        // after another because each could go stale alone. A bar still holding the index would
        // treat the next move over the button as no change and leave it dark.
        EXPECT_EQ(bar->GetSelected(), -1) << "the bar holds a selection it does not show";
        EXPECT_FALSE(hot(c.control));
        EXPECT_TRUE(testkit::SamePixels(picture(c.control), dark));

        // Straight back over it, as a quick hand does: no move over the empty spot between.
        testkit::MoveTo(c.at);
        Pump();
        EXPECT_EQ(bar->GetSelected(), c.control->GetIndex());
        EXPECT_NE(c.control->GetSelected(), 0);
        EXPECT_TRUE(hot(c.control));
        EXPECT_TRUE(testkit::SamePixels(picture(c.control), lit)) << "not lit under the pointer";

        testkit::Click(c.at);
        Pump();
        // Exactly one entry: the abandoned press added nothing and this click added one. After
        // leaving and clicking again the list holds the same id twice, for example 303 and 303 for
        // the plain button.
        EXPECT_EQ(site->commands, std::vector<int>({ c.command }));
        testkit::MoveTo(off);
        Pump();
        testkit::Click(c.at);
        Pump();
        EXPECT_EQ(site->commands, std::vector<int>({ c.command, c.command }));
    }
}

// A control that lets go of its selection while its bar still holds it (the calling program
// resets its look) is lit again when the pointer moves on it, and the bar then holds no more.
TEST_F(CommandBarWindowTest, AControlLetGoOfWhileItsBarHoldsItIsLitAgainUnderThePointer)
{
    CJQWControl* button = AddButton(kEnabled);
    Layout();
    ::SetActiveWindow(site->m_hWnd);
    testkit::MoveTo(At(button));
    Pump();
    ASSERT_EQ(button->GetSelected(), 1);
    // Changes the control only and does not tell the bar, so the two now disagree about the
    // selection.
    button->SetSelected(0);
    // 0 is the index of the first control here, not "nothing"; no selection would be -1. The bar
    // still counts the button as selected although the button no longer shows it.
    ASSERT_EQ(bar->GetSelected(), 0);
    POINT next = At(button);
    // One pixel further is still inside the button but a different position, so that a real mouse
    // move takes place.
    ++next.x;
    testkit::MoveTo(next);
    Pump();
    EXPECT_EQ(button->GetSelected(), 1);
    // SetSelected returns TRUE only when it changes something. FALSE for index 0 therefore shows
    // that the bar and the control agree again.
    EXPECT_FALSE(bar->SetSelected(0)) << "shown now: nothing to make again";
    testkit::Click(next);
    Pump();
    EXPECT_EQ(site->commands, std::vector<int>({ kEnabled }));
}

TEST_F(CommandBarWindowTest, ExecuteOnPressRepeatsWhileHeldAndNotOnRelease)
{
    CJQWControl* button = AddButton(kEnabled);
    button->SetExecuteOnPressInterval(100);
    Layout();
    testkit::Press(At(button));
    // Stops the test clock from moving on by itself, so that repeats come only from the steps
    // below. Each one advances the clock by exactly the interval of 100.
    Idle().SetAutoAdvance(false);
    Idle().Then([&] {
        EXPECT_EQ(site->commands.size(), 1u); // sent at once on the press
        Clock().Advance(100);
    });
    Idle().Then([&] {
        EXPECT_EQ(site->commands.size(), 2u);
        Clock().Advance(100);
    });
    Idle().Then([&] {
        EXPECT_EQ(site->commands.size(), 3u);
        testkit::Release(At(button));
    });
    Pump();
    // One command at the press, one at 100 and one at 200 make three. A fourth would mean that the
    // release had also run the button, as it does for an ordinary one.
    EXPECT_EQ(site->commands, std::vector<int>({ kEnabled, kEnabled, kEnabled }));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(button->GetPressed(), 0);
}

TEST_F(CommandBarWindowTest, AWaitingCallerReceivesTheCommandInsteadOfTheSite)
{
    CJQWControl* button = AddButton(kEnabled);
    Layout();
    int chosen = 0;
    // The bar keeps this address and writes the chosen id through it. It points to a local
    // variable, so it is cleared at the end of the test, before the variable goes away and
    // TearDown uses the bar.
    bar->SetReturnCommand(&chosen);
    testkit::Click(At(button));
    Pump();
    EXPECT_EQ(chosen, kEnabled);
    EXPECT_TRUE(site->commands.empty());
    // The click goes to the waiting caller alone: the site misses the execute notification as well
    // as the command.
    EXPECT_TRUE(site->notified.empty());
    bar->SetReturnCommand(nullptr);
}

TEST_F(CommandBarWindowTest, SelectionEdgeCases)
{
    AddButton(kEnabled);
    CJQWControl* popup = bar->GetControls()->Add(JQW_CONTROL_POPUP, 0);
    auto* child = new CJQWCommandBar;
    static_cast<CJQWControlPopup*>(popup)->SetCommandBar(child);
    child->InternalRelease();
    Layout();

    // The return value says whether anything changed, so repeating the call with the same index
    // and the same second argument gives FALSE. That argument, 2, is what the control then reports
    // as its selected value.
    EXPECT_TRUE(bar->SetSelected(0, 2));
    EXPECT_FALSE(bar->SetSelected(0, 2));
    EXPECT_EQ(bar->GetControl(0)->GetSelected(), 2);
    EXPECT_TRUE(bar->SetSelected(-1));
    EXPECT_EQ(bar->GetControl(0)->GetSelected(), 0);

    popup->SetEnabled(0);
    // Index 1 is the popup, which has a child bar to open but is disabled. The refusal must leave
    // no trace: no popup index and no tracking mode.
    EXPECT_FALSE(bar->OpenControlPopup(1));
    EXPECT_EQ(bar->GetPopupIndex(), -1);
    EXPECT_FALSE(bar->IsTrackingMode());
}

TEST_F(CommandBarWindowTest, ALockedBarIgnoresTheHoverTimer)
{
    // The test's own control object is handed to the collection instead of being made by id, so
    // that OnHoverDelay reaches the counter. The collection owns it from then on.
    auto* counter = new CHoverCounter;
    bar->GetControls()->Add(counter, kEnabled);
    counter->SetCaption(CString(u"Hover"));
    Layout();
    bar->LockCount() = 1;
    bar->SetSelected(0, 0); // from the mouse: the hover timer starts
    Clock().Advance(JQW_HOVER_DELAY);
    Pump();
    EXPECT_EQ(counter->hovers, 0);
    // The delay that ran out during the lock was ignored but not used up. The selection is not
    // made again, yet one more delay now brings the count from 0 to 1.
    bar->LockCount() = 0;
    Clock().Advance(JQW_HOVER_DELAY);
    Pump();
    EXPECT_EQ(counter->hovers, 1);
    Clock().Advance(JQW_HOVER_DELAY);
    Pump();
    EXPECT_EQ(counter->hovers, 1); // the timer fires once
    bar->SetSelected(-1);
}

TEST_F(CommandBarWindowTest, RedrawDuringALockWaitsForTheIdleUpdate)
{
    AddButton(kEnabled);
    Layout();
    // Paints whatever Layout left invalid. Only with an empty update region does the later check
    // say something about Redraw itself.
    bar->UpdateWindow();
    ASSERT_FALSE(::GetUpdateRect(bar->m_hWnd, nullptr, FALSE));
    bar->LockRedraw();
    bar->Redraw();
    EXPECT_FALSE(::GetUpdateRect(bar->m_hWnd, nullptr, FALSE));
    // Under the lock Redraw only sets bit 2 of the dirty flags. The idle update after the unlock
    // clears the bit and invalidates the window, which is why the test checks both the flag and
    // the update region.
    EXPECT_TRUE(bar->GetDirty() & 2);
    bar->UnlockRedraw();
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_FALSE(bar->GetDirty() & 2);
    EXPECT_TRUE(::GetUpdateRect(bar->m_hWnd, nullptr, FALSE));
}

TEST_F(CommandBarWindowTest, HelpHitTest)
{
    CJQWControl* button = AddButton(kEnabled);
    CJQWControl* helped = AddButton(kChecked);
    helped->SetHelpId(77);
    Layout();
    const CPoint inButton = button->GetRect().CenterPoint();
    const CPoint inHelped = helped->GetRect().CenterPoint();
    CRect client;
    bar->GetClientRect(&client);
    // The result is a base plus an id: 0x10000 plus the command id for a control without a help
    // id, here 0x10000 + 303. The next button has help id 77, which takes the place of its command
    // id and gives 0x10000 + 77.
    EXPECT_EQ(bar->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(inButton.x, inButton.y)), 0x10000 + kEnabled);
    EXPECT_EQ(bar->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(inHelped.x, inHelped.y)), 0x10000 + 77);
    // The pixel at the right edge lies on no control, so the bar answers for itself: 0 at first,
    // and 0x50000 plus its window id once it has been given one below.
    EXPECT_EQ(bar->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(client.right - 1, 1)), 0);
    bar->SetDlgCtrlID(0xE81B);
    EXPECT_EQ(bar->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(client.right - 1, 1)), 0x50000 + 0xE81B);
}

TEST_F(CommandBarWindowTest, APopupWithoutAChildBarActsAsAButton)
{
    CJQWControl* popup = bar->GetControls()->Add(JQW_CONTROL_POPUP, kEnabled);
    // Once the popup bars' services are installed every popup gets a bar: take it away.
    static_cast<CJQWControlPopup*>(popup)->SetCommandBar(nullptr);
    popup->SetCaption(CString(u"Lonely"));
    Layout();
    testkit::Click(At(popup));
    Pump();
    EXPECT_EQ(site->commands, std::vector<int>({ kEnabled }));
    EXPECT_FALSE(bar->IsTrackingMode());
    EXPECT_EQ(bar->GetPopupIndex(), -1);
    // Disabled by hand, after which neither a click nor a double click may run it. The one command
    // counted at the end is the click made while it was enabled.
    popup->SetEnabled(0);
    testkit::Click(At(popup));
    Pump();
    testkit::DoubleClick(At(popup));
    Pump();
    EXPECT_EQ(site->commands.size(), 1u);
}

TEST_F(CommandBarWindowTest, QuitPostedWhilePressingStillEndsTheProgram)
{
    CJQWControl* button = AddButton(kEnabled);
    Layout();
    testkit::Press(At(button));
    // The quit message arrives while the button is held, so the code waiting for the release is
    // the first to see it. It must end the press and pass the quit on, or the outer loop below
    // would never learn of it.
    Idle().Then([] { ::PostQuitMessage(5); });
    MSG msg {};
    // Ends the loop after 1000 messages, so a quit that keeps arriving behind other messages
    // cannot turn into an endless run.
    int guard = 0;
    while (::GetMessageW(&msg, nullptr, 0, 0) && ++guard < 1000)
        ::DispatchMessageW(&msg);
    // GetMessageW returns 0 for WM_QUIT but still fills in the message, so the exit code 5 can be
    // read after the loop.
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(5));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_TRUE(site->commands.empty());
    EXPECT_EQ(button->GetPressed(), 0);
    // The mouse button is still down for the test desktop. Letting it go now, after the press was
    // given up, must not run the command late.
    testkit::Release(At(button));
    Pump();
    EXPECT_TRUE(site->commands.empty());
}

namespace {

struct ServiceLog {
    std::vector<std::string> calls;
    std::vector<CJQWCommandBar*> tracked;
};
// The service functions below capture nothing, so they reach the log through this pointer. It is
// set only while a ServicesScope lives, and two scopes must not overlap, because the end of either
// one clears it.
ServiceLog* g_services = nullptr;

// Replaces some of the toolkit's global services with functions that log their calls, for as long
// as the object lives. Services it does not replace keep working as before.
class ServicesScope {
public:
    ServicesScope()
    {
        g_services = &log;
        JQW_COMMANDBAR_SERVICES& s = JQWCommandBarServices();
        // Copied before the first change: s refers to the global table itself, so the assignments
        // below take effect at once.
        saved = s;
        s.trackingStarted = [](CJQWCommandBar* bar) {
            g_services->calls.push_back("start");
            g_services->tracked.push_back(bar);
        };
        s.trackingEnded = [](CJQWCommandBar* bar) {
            g_services->calls.push_back("end");
            std::erase(g_services->tracked, bar);
        };
        // Answers from the list that the start and end functions keep, so the toolkit sees a bar
        // as tracked exactly between those two calls.
        s.anyBarTracked = [] { return BOOL(!g_services->tracked.empty()); };
        s.clearMenusExpanded = [] { g_services->calls.push_back("collapse"); };
        s.setSelectedBar = [](CJQWCommandBar*) { g_services->calls.push_back("selected"); };
    }
    ~ServicesScope()
    {
        // The old table goes back before the pointer is cleared, so no logging function stays
        // installed with a null pointer behind it.
        JQWCommandBarServices() = saved;
        g_services = nullptr;
    }
    ServiceLog log;
    JQW_COMMANDBAR_SERVICES saved;
};

} // namespace

TEST_F(CommandBarWindowTest, TrackingModeJoinsAndLeavesTheManagers)
{
    ServicesScope services;
    CJQWControl* hidden = AddButton(kDisabled);
    // The hidden control holds index 0, so tracking that selects the first usable control has to
    // skip it and arrive at index 1.
    hidden->SetVisible(FALSE);
    CJQWControl* first = AddButton(kEnabled);
    AddButton(kChecked);
    Layout();
    bar->SetType(jqwBarTypeMenuBar);
    testkit::MessageRecorder spy;
    spy.Spy(site->m_hWnd, "site");
    spy.Only({ JQWM_MENUBAR_TRACKING });

    EXPECT_TRUE(bar->SetTrackingMode(1, TRUE, TRUE));
    EXPECT_EQ(spy.Count(JQWM_MENUBAR_TRACKING), 1u);
    EXPECT_EQ(bar->GetSelected(), 1);
    // Selection made for the keyboard gives the control the value 2, where the hover tests get 1
    // from the mouse.
    EXPECT_EQ(first->GetSelected(), 2);
    EXPECT_EQ(bar->GetKeyboardSelection(), 2);
    EXPECT_FALSE(bar->IsMouseStarted());
    // Switching between the two tracking modes only stores the mode.
    EXPECT_FALSE(bar->SetTrackingMode(2));
    EXPECT_EQ(bar->GetTrackingMode(), 2);
    EXPECT_EQ(spy.Count(JQWM_MENUBAR_TRACKING), 1u);

    // Set by hand to show that leaving tracking mode brings the lock count back to 0 whatever it
    // was, and not just down by one.
    bar->LockCount() = 2;
    EXPECT_TRUE(bar->SetTrackingMode(0));
    EXPECT_EQ(bar->GetSelected(), -1);
    EXPECT_EQ(first->GetSelected(), 0);
    EXPECT_EQ(bar->LockCount(), 0);
    // The order is part of the check. There is one "start" although the mode was set twice,
    // because going from 1 to 2 does not join again, and the menus collapse only after the end has
    // been reported.
    EXPECT_EQ(services.log.calls, std::vector<std::string>({ "start", "selected", "end", "collapse" }));
    EXPECT_FALSE(bar->SetTrackingMode(0));
}

TEST_F(CommandBarWindowTest, SelectionTellsTheSiteAndShowsTheDescription)
{
    CJQWControl* button = AddButton(kEnabled);
    button->SetDescription(CString(u"Runs the stack"));
    Layout();
    testkit::MessageRecorder spy;
    spy.Spy(site->m_hWnd, "site");
    spy.Only({ JQWM_CONTROL_SELECTED, WM_SETMESSAGESTRING, WM_POPMESSAGESTRING });
    bar->SetSelected(0, 0);
    bar->SetSelected(-1);
    const auto messages = spy.Messages();
    // Deselecting the control whose text is up takes the text down again.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].message, UINT(JQWM_CONTROL_SELECTED));
    EXPECT_EQ(messages[0].wParam, WPARAM(button));
    EXPECT_EQ(messages[1].message, UINT(WM_SETMESSAGESTRING));
    EXPECT_EQ(messages[2].message, UINT(JQWM_CONTROL_SELECTED));
    EXPECT_EQ(messages[2].wParam, WPARAM(0));
    EXPECT_EQ(messages[3].message, UINT(WM_POPMESSAGESTRING));
    EXPECT_EQ(bar->GetStatusIndex(), -1);
    // A later selection shows the text again.
    bar->SetSelected(0, 0);
    EXPECT_EQ(spy.Count(WM_SETMESSAGESTRING), 2u);
    bar->SetSelected(-1);
}

// A manager whose active menu the test sets.
class CMenuIdBars : public CJQWCommandBars {
public:
    UINT GetActiveMenuId() const override { return menuId; }
    UINT menuId = 0;
};

TEST_F(CommandBarWindowTest, DocumentTemplateControlsFollowTheActiveMenu)
{
    auto* bars = new CMenuIdBars;
    bar->SetCommandBars(bars);
    CJQWControl* images = AddButton(kEnabled);
    // The sets are keyed by menu id and belong to the control; writing through the returned
    // reference changes them in place. Assigned means "show for these menus" and excluded means
    // "hide for these".
    images->GetDocTemplatesAssigned()[200] = TRUE;
    CJQWControl* notText = AddButton(kChecked);
    notText->GetDocTemplatesExcluded()[300] = TRUE;
    CJQWControl* both = AddButton(kNoHandler);
    both->GetDocTemplatesAssigned()[200] = TRUE;
    both->GetDocTemplatesExcluded()[200] = TRUE;
    Layout();
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(images->IsVisible()); // no active menu: nothing changes

    // With menu 300 the first control is hidden because it is assigned to 200 only, and the second
    // because 300 is excluded. The third is excluded for 200 alone and so shows, although 300 is
    // not among its assigned menus.
    bars->menuId = 300;
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_FALSE(images->IsVisible());
    EXPECT_FALSE(notText->IsVisible());
    EXPECT_TRUE(both->IsVisible());

    // Menu 200 turns all three around. This also shows that a control hidden by an earlier update
    // is still looked at, or the first two could not come back.
    bars->menuId = 200;
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(images->IsVisible());
    EXPECT_TRUE(notText->IsVisible());
    EXPECT_FALSE(both->IsVisible()); // the excluded set decides
    bar->SetCommandBars(nullptr);
    bars->InternalRelease();
}

TEST_F(CommandBarWindowTest, MovingOverAControlSelectsItAndLeavingClearsIt)
{
    CJQWControl* button = AddButton(kEnabled);
    Layout();
    ::SetActiveWindow(site->m_hWnd);
    testkit::MoveTo(At(button));
    Pump();
    EXPECT_EQ(bar->GetSelected(), 0);
    EXPECT_EQ(button->GetSelected(), 1);
    // The leave message is sent directly and the pointer stays where it is, so the cleared
    // selection comes from this message and not from a move.
    bar->SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(bar->GetSelected(), -1);
    EXPECT_EQ(button->GetSelected(), 0);
}

TEST_F(CommandBarWindowTest, ExpandButtonRoomIsKeptOnlyWhenNeeded)
{
    bar->SetShowExpandButton(TRUE);
    for (int i = 0; i < 4; ++i)
        AddButton(kEnabled + i, u"Wide button");
    const DWORD dock = LM_HORZ | LM_HORZDOCK;
    // Measuring with several visible controls: at least the narrowest layout plus the room.
    const CSize measured = bar->CalcDynamicLayout(2000, dock);
    CJQWControl* expand = bar->GetControls()->FindControl(JQW_ID_TOOLBAR_EXPAND);
    ASSERT_NE(expand, nullptr);
    EXPECT_TRUE(expand->IsTemporary());
    const CSize committed = bar->CalcDynamicLayout(2000, dock | LM_COMMIT);
    EXPECT_FALSE(expand->IsVisible()); // nothing wrapped away: no expand button
    EXPECT_EQ(measured, committed);

    // Too short: wrapped controls hidden, the expand button shown in the 11 pixels at the end.
    bar->SetFlags(0x20);
    // The same bar now gets 120 instead of 2000. LM_HIDEWRAP lets it hide the controls that do not
    // fit, and the expand button appears because something is hidden.
    const CSize narrow = bar->CalcDynamicLayout(120, dock | LM_HIDEWRAP | LM_COMMIT);
    EXPECT_TRUE(expand->IsVisible());
    const CRect r = expand->GetRect();
    // The button ends 2 before the bar's right edge and is 11 wide, so it begins at the width
    // minus 13. For a bar 120 wide that is 107 to 118, and every other visible control must end at
    // 107 or earlier.
    EXPECT_EQ(r.right, narrow.cx - 2);
    EXPECT_EQ(r.Width(), 11);
    for (int i = 0; i < bar->GetControlCount(); ++i) {
        CJQWControl* control = bar->GetControl(i);
        if (control != expand && control->IsVisible()) {
            EXPECT_LE(control->GetRect().right, r.left) << i;
        }
    }
}

TEST_F(CommandBarWindowTest, ResetControlsOnlyForBuiltInCustomizableBarsWithAnId)
{
    AddButton(kEnabled);
    AddButton(kChecked);
    // Stores the present two controls as the state to return to. Removing one then makes the bar
    // differ from it, so a reset shows as the count going from 1 back to 2.
    bar->GetControls()->CreateOriginalControls();
    bar->GetControls()->RemoveAt(0);
    bar->SetBarID(0);
    bar->ResetControls(FALSE);
    EXPECT_EQ(bar->GetControlCount(), 1);
    // Each attempt leaves one condition unmet: first the id is 0, then the bar is not
    // customizable, then it is not built in. The count stays at 1 until all three hold.
    bar->SetBarID(151);
    bar->SetCustomizable(FALSE);
    bar->ResetControls(FALSE);
    EXPECT_EQ(bar->GetControlCount(), 1);
    bar->SetCustomizable(TRUE);
    bar->SetBuiltIn(FALSE);
    bar->ResetControls(FALSE);
    EXPECT_EQ(bar->GetControlCount(), 1);
    EXPECT_TRUE(bar->HasCustomizedControls());

    testkit::MessageRecorder spy;
    spy.Spy(site->m_hWnd, "site");
    spy.Only({ JQWM_TOOLBAR_RESET });
    // The last missing condition. The recorder was started just before this, so the single reset
    // message belongs to the reset that really happened.
    bar->SetBuiltIn(TRUE);
    bar->ResetControls(FALSE);
    ASSERT_EQ(bar->GetControlCount(), 2);
    EXPECT_EQ(bar->GetControl(0)->GetID(), kEnabled);
    EXPECT_FALSE(bar->HasCustomizedControls());
    EXPECT_EQ(spy.Count(JQWM_TOOLBAR_RESET), 1u);
}

TEST_F(CommandBarWindowTest, FloatingBarsPutTheHideButtonInTheCaption)
{
    auto* floating = new CJQWToolBar;
    floating->SetTitle(CString(u"Standard"));
    ASSERT_TRUE(floating->CreateToolBarWindow(site, TRUE));
    EXPECT_EQ(floating->GetPosition(), jqwBarFloating);
    EXPECT_TRUE(floating->GetStyle() & WS_POPUP);
    floating->GetControls()->Add(JQW_CONTROL_BUTTON, kEnabled)->SetCaption(CString(u"Run"));
    const CSize size = floating->CalcSize(-1, LM_HORZ | LM_COMMIT);
    // The test adds only the "Run" button; the bar makes the hide button itself while computing
    // its size, so it can be looked up only afterwards.
    CJQWControl* hide = floating->GetControls()->FindControl(JQW_ID_TOOLBAR_HIDE);
    ASSERT_NE(hide, nullptr);
    EXPECT_TRUE(hide->IsVisible());
    const CRect r = hide->GetRect();
    // The button sits 3 in from the right edge and 3 down from the top, and is square. The right
    // edge is measured against the size CalcSize returned, not against the window.
    EXPECT_EQ(r.right, size.cx - 3);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.Width(), r.Height());
    // Without command bars there is no options button.
    EXPECT_EQ(floating->GetControls()->FindControl(JQW_ID_TOOLBAR_EXPAND), nullptr);
    // The fixture knows nothing of this second bar, so the test destroys its window and drops its
    // reference before TearDown destroys the frame it was created for.
    floating->DestroyWindow();
    floating->InternalRelease();
}

namespace {

// A site that answers the creation messages as a test tells it.
class CCreatingSite : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    // The record works both ways: the toolkit fills it in, the handler may change it, and
    // returning 1 says that the changes count. The id is noted before any change, so 602 is
    // recorded as 602 although its control ends up as 700.
    LRESULT OnCreateControl(WPARAM, LPARAM lParam)
    {
        auto* record = reinterpret_cast<JQW_CONTROL_CREATE_RECORD*>(lParam);
        seen.push_back(record->commandId);
        if (record->commandId == 601) {
            record->controlType = JQW_CONTROL_POPUP; // a popup without a control: the default popup
            record->caption = u"Made";
            return 1;
        }
        if (record->commandId == 602) {
            record->commandId = 700; // answered, control left null: the default control of the type
            return 1;
        }
        return 0;
    }
    LRESULT OnControlCreated(WPARAM, LPARAM lParam)
    {
        created.push_back(reinterpret_cast<JQW_CONTROL_CREATE_RECORD*>(lParam)->control);
        return 0;
    }
    // Counts every request, even one it does not answer. The caption is replaced only together
    // with a bar, and with answerBar null the handler returns 0, which leaves the making of the
    // bar to the toolkit.
    LRESULT OnCreateCommandBar(WPARAM, LPARAM lParam)
    {
        auto* record = reinterpret_cast<JQW_COMMANDBAR_CREATE_RECORD*>(lParam);
        ++barRequests;
        record->commandBar = answerBar;
        if (answerBar && renameTo)
            record->caption = renameTo;
        return answerBar ? 1 : 0;
    }
    const WCHAR* renameTo = nullptr;
    std::vector<UINT> seen;
    std::vector<CJQWControl*> created;
    CJQWCommandBar* answerBar = nullptr;
    int barRequests = 0;
};

BEGIN_MESSAGE_MAP(CCreatingSite, CFrameWnd)
    ON_MESSAGE(JQWM_CREATE_CONTROL, &CCreatingSite::OnCreateControl)
    ON_MESSAGE(JQWM_CONTROL_CREATED, &CCreatingSite::OnControlCreated)
    ON_MESSAGE(JQWM_CREATE_COMMANDBAR, &CCreatingSite::OnCreateCommandBar)
END_MESSAGE_MAP()

class CFakePopupBar : public CJQWCommandBar {
public:
    BOOL IsPopupBar() const override { return TRUE; }
};
// A global because the function installed as the service captures nothing and can only count here.
// The test sets it to 0 before use.
int g_madePopupBars = 0;

} // namespace

TEST_F(CommandBarWindowTest, MenuImportAsksTheSiteForControlsAndPopupBars)
{
    // Made with new because a frame window deletes itself when its window is destroyed.
    // DestroyWindow at the end is therefore the whole clean-up.
    auto& creating = *new CCreatingSite;
    ASSERT_TRUE(creating.Create(nullptr, u"creating", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100)));
    // The services are global to the program, so the table is copied here and put back at the end;
    // otherwise later tests would get fake popup bars.
    const auto saved = JQWCommandBarServices();
    g_madePopupBars = 0;
    JQWCommandBarServices().createPopupBar = [](CJQWCommandBars*) -> CJQWCommandBar* {
        ++g_madePopupBars;
        return new CFakePopupBar;
    };

    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 600, u"Plain");
    menu.AppendMenu(MF_STRING, 601, u"Asked");
    menu.AppendMenu(MF_STRING, 602, u"Renumbered");
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, 603, u"Inner");
    // Detach hands the submenu's handle to the parent menu, which destroys it along with itself.
    // Without it the CMenu object would destroy the same handle a second time.
    menu.AppendMenu(MF_POPUP, UINT_PTR(sub.Detach()), u"&Sub");

    auto* target = new CJQWCommandBar;
    target->SetOwner(&creating);
    // A site bar that is not a popup bar is not taken: the toolkit makes its own.
    auto* notPopup = new CJQWCommandBar;
    creating.answerBar = notPopup;
    ASSERT_TRUE(target->LoadMenu(&menu));
    CJQWControls* controls = target->GetControls();
    ASSERT_EQ(controls->GetCount(), 4);
    EXPECT_EQ(controls->GetAt(0)->GetType(), JQW_CONTROL_BUTTON);
    CJQWControl* asked = controls->GetAt(1);
    EXPECT_EQ(asked->GetType(), JQW_CONTROL_POPUP);
    EXPECT_EQ(asked->GetID(), 601);
    EXPECT_EQ(CString(u"Made"), asked->GetCaption());
    EXPECT_EQ(controls->GetAt(2)->GetID(), 700);
    CJQWControl* sub2 = controls->GetAt(3);
    ASSERT_NE(sub2->GetCommandBar(), nullptr);
    EXPECT_TRUE(sub2->GetCommandBar()->IsPopupBar());
    EXPECT_NE(sub2->GetCommandBar(), notPopup);
    // The title drops the ampersand that marks the access key in the item's text, so "&Sub"
    // becomes "Sub".
    EXPECT_EQ(CString(u"Sub"), sub2->GetCommandBar()->GetTitle());
    EXPECT_EQ(sub2->GetCommandBar()->GetControlCount(), 1);
    // One bar is for item 601, which the site turned into a popup, and one for the submenu. The
    // site's answer is not a popup bar, so both had to come from the service.
    EXPECT_EQ(g_madePopupBars, 2);
    EXPECT_EQ(creating.created.size(), 4u);
    EXPECT_EQ(creating.created[3], sub2);

    // A popup bar from the site is used as it is.
    auto* given = new CFakePopupBar;
    creating.answerBar = given;
    CMenu again;
    ASSERT_TRUE(again.CreatePopupMenu());
    CMenu inner;
    ASSERT_TRUE(inner.CreatePopupMenu());
    again.AppendMenu(MF_POPUP, UINT_PTR(inner.Detach()), u"Given");
    ASSERT_TRUE(target->LoadMenu(&again));
    // Index 0 now holds the item of the second menu, so loading a menu replaces the controls of
    // the first one instead of adding to them.
    EXPECT_EQ(target->GetControl(0)->GetCommandBar(), given);

    target->InternalRelease();
    // The refused bar was never taken over and so is still the test's to release. The bar named
    // "given" went to a control and is not released here.
    notPopup->InternalRelease();
    JQWCommandBarServices() = saved;
    creating.DestroyWindow();
}

TEST_F(CommandBarWindowTest, MenuImportAndTheFactoryAskTheBarsSiteBeforeTheOwnerAndTakeBackTheCaption)
{
    // Hides the fixture's member of the same name: inside this test "site" is the answering frame,
    // while TearDown still destroys the fixture's own.
    auto& site = *new CCreatingSite;
    ASSERT_TRUE(site.Create(nullptr, u"bars' site", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100)));
    auto& owner = *new CCreatingSite;
    ASSERT_TRUE(owner.Create(nullptr, u"owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100)));
    auto* bars = new CJQWCommandBars;
    bars->SetSite(&site);
    auto* target = new CJQWCommandBar;
    target->SetCommandBars(bars);
    // The target has both a manager with a site and an owner, and the two frames record
    // separately. Whichever one was asked can then be read from their lists.
    target->SetOwner(&owner);

    // The site gives the submenu's bar and renames the item.
    CJQWPopupBar* given = CJQWPopupBar::CreatePopupBar(bars);
    site.answerBar = given;
    site.renameTo = u"&Renamed";
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 600, u"Plain");
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, 603, u"Inner");
    menu.AppendMenu(MF_POPUP, UINT_PTR(sub.Detach()), u"&Sub");
    ASSERT_TRUE(target->LoadMenu(&menu));
    // The submenu is asked about with id 0, since an item that opens a submenu carries no command.
    // Its inner item 603 follows while the given bar is being filled.
    EXPECT_EQ(site.seen, (std::vector<UINT> { 600, 0, 603 })) << "the submenu's item too, filling the given bar";
    EXPECT_EQ(site.barRequests, 1);
    EXPECT_TRUE(owner.seen.empty()) << "the owner is asked only when the bars have no site";
    ASSERT_EQ(target->GetControlCount(), 2);
    CJQWControl* renamed = target->GetControl(1);
    EXPECT_EQ(renamed->GetCommandBar(), given);
    // The new text goes two ways: the control's caption keeps the ampersand for the access key,
    // and the bar's title loses it.
    EXPECT_EQ(renamed->GetCaption(), CString(u"&Renamed"));
    EXPECT_EQ(given->GetTitle(), CString(u"Renamed"));
    EXPECT_EQ(given->GetControlCount(), 1);

    // The factory's popup asks the same window.
    site.answerBar = nullptr;
    ASSERT_NE(target->GetControls()->Add(JQW_CONTROL_POPUP, 650), nullptr);
    EXPECT_EQ(site.barRequests, 2);
    EXPECT_EQ(owner.barRequests, 0);

    target->InternalRelease();
    bars->InternalRelease();
    site.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(CommandBarWindowTest, FocusPutsABarWithoutADockContextIntoKeyboardTracking)
{
    // Hidden and first in line, so that keyboard tracking has to pass over index 0 and select
    // index 1.
    AddButton(kEnabled)->SetVisible(FALSE);
    CJQWControl* first = AddButton(kChecked);
    Layout();
    bar->RemoveDockContext();
    ::SetFocus(bar->m_hWnd);
    EXPECT_TRUE(bar->IsTrackingMode());
    EXPECT_EQ(bar->GetSelected(), 1);
    EXPECT_EQ(first->GetSelected(), 2);
    // Ends the tracking that taking the focus began, so the bar is back in its normal state before
    // TearDown destroys it.
    bar->StopTracking();
    EXPECT_FALSE(bar->IsTrackingMode());
}

TEST_F(CommandBarWindowTest, FloatingBarsFollowTheirFramesActivation)
{
    auto* floating = new CJQWToolBar;
    ASSERT_TRUE(floating->CreateToolBarWindow(site, TRUE));
    floating->GetControls()->Add(JQW_CONTROL_BUTTON, kEnabled)->SetCaption(CString(u"Run"));
    floating->OnRecalcLayout();
    ASSERT_TRUE(::IsWindowVisible(floating->m_hWnd));
    EXPECT_EQ(floating->SendMessage(WM_FLOATSTATUS, FS_SYNCACTIVE), 1);

    ::SetActiveWindow(site->m_hWnd);
    floating->SendMessage(WM_FLOATSTATUS, FS_DEACTIVATE);
    EXPECT_TRUE(::IsWindowVisible(floating->m_hWnd)); // the frame is still active

    // A deactivation alone does not hide the bar. The same message kept it visible while its own
    // frame was active, and hides it now that the active window belongs to another program.
    testkit::AnotherProgramActivated();
    floating->SendMessage(WM_FLOATSTATUS, FS_DEACTIVATE);
    EXPECT_FALSE(::IsWindowVisible(floating->m_hWnd));

    ::SetActiveWindow(site->m_hWnd);
    ::SetForegroundWindow(site->m_hWnd);
    floating->SendMessage(WM_FLOATSTATUS, FS_ACTIVATE);
    EXPECT_TRUE(::IsWindowVisible(floating->m_hWnd));

    floating->SendMessage(WM_FLOATSTATUS, FS_DISABLE);
    EXPECT_FALSE(::IsWindowEnabled(floating->m_hWnd));
    floating->SendMessage(WM_FLOATSTATUS, FS_ENABLE);
    EXPECT_TRUE(::IsWindowEnabled(floating->m_hWnd));
    floating->DestroyWindow();
    floating->InternalRelease();
}

// A bar of the caller's own kind (not a toolbar), walked from the keyboard: a press on its empty
// part, beside its controls, leaves it as it was, still tracking with its selection.
TEST_F(CommandBarWindowTest, APressBesideTheControlsOfATrackingBarLeavesItTracking)
{
    auto* own = new CJQWCommandBar;
    own->SetBarPosition(jqwBarTop);
    ASSERT_TRUE(own->CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, CRect(0, 60, 300, 82), site, 0));
    for (int i = 0; i < 2; ++i) {
        CJQWControl* control = own->GetControls()->Add(JQW_CONTROL_BUTTON, kEnabled + i);
        // Adds the flag to those the control already has. It keeps idle updates from changing the
        // buttons' state while the test runs.
        control->SetFlags(control->GetFlags() | jqwFlagNoUpdate);
        // No layout is run on this bar, so the rectangles are set by hand: 0 to 22 for the first
        // button and 22 to 44 for the second.
        control->SetRect(CRect(i * 22, 0, i * 22 + 22, 22));
    }
    ASSERT_TRUE(own->SetTrackingMode(1, TRUE, TRUE));
    ASSERT_EQ(own->GetSelected(), 0);
    // 200 is well to the right of 44, where the second button ends, yet inside the bar's width of
    // 300; 11 is half of its height of 22. The click lands on the bar but on no control.
    testkit::Click(testkit::ClientPoint(own->m_hWnd, 200, 11));
    Pump();
    EXPECT_TRUE(own->IsTrackingMode());
    EXPECT_EQ(own->GetSelected(), 0);
    EXPECT_TRUE(site->commands.empty());
    // Tracking is ended by hand because the click was not supposed to end it, and the bar should
    // not be destroyed while still tracking.
    own->SetTrackingMode(0);
    own->DestroyWindow();
    own->InternalRelease();
}
