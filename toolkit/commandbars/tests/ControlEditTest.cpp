// Edit boxes on a bar: spin arithmetic, the hint, focus by a click, Escape, and the mouse
// manager's lock count when the focused box goes away.
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/Controls.h"

#include "platform/shell/Clipboard.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolkitEdit.h"

#include "FieldSite.h"

#include "platform/testkit/PixelChecks.h"

#include <gtest/gtest.h>

using fieldtest::FieldTest;

namespace {

// Drives edit boxes on a bar with simulated clicks and keys and checks what the user and the owner
// would notice. A test adds a box to the shared m_toolBar and runs Layout to give it its place;
// input is then posted through testkit and delivered by Pump. Most checks read the text, the focus
// and the bar's tracking mode. A focused box also holds a lock in the global mouse manager, so
// several tests note the count first and expect it back at the end. The frame stands for the
// owner: it records notification codes and can answer them through m_answer.
class ControlEditTest : public FieldTest {
protected:
    CJQWControlEdit* AddEdit(int id = 5000)
    {
        auto* edit = dynamic_cast<CJQWControlEdit*>(m_toolBar->GetControls()->Add(JQW_CONTROL_EDIT, id));
        // EXPECT and not ASSERT, because gtest's fatal checks work only in functions that return
        // void. A failed cast is therefore reported and null still goes back to the caller.
        EXPECT_NE(edit, nullptr);
        return edit;
    }
};

} // namespace

TEST_F(ControlEditTest, SpinStepsToMultiplesOfTheStepAndStopsAtTheLimits)
{
    CJQWControlEdit* edit = AddEdit();
    Layout();
    // A spin adds the step and then moves on, in the same direction, to a multiple of it: 7 + 5 =
    // 12 goes up to 15, 7 - 5 = 2 goes down to 0, and -7 - 5 = -12 goes down to -15. Empty or
    // non-numeric text counts as 0. Results stop at the int limits even where these are no
    // multiple of the step, and a number too long for an int ends at the limit too.
    struct Case {
        const char16_t* text;
        int step;
        int direction;
        const char16_t* expected;
    } cases[] = {
        { u"7", 5, +1, u"15" },
        { u"7", 5, -1, u"0" },
        { u"", 1, +1, u"1" },
        { u"abc", 1, -1, u"-1" },
        { u"-7", 5, -1, u"-15" },
        { u"2147483647", 1, +1, u"2147483647" },
        { u"2147483646", 20, +1, u"2147483647" },
        { u"-2147483648", 20, -1, u"-2147483648" },
        { u"99999999999999999999", 5, +1, u"2147483647" },
    };
    for (const Case& c : cases) {
        // One box serves all the cases, as setting the text replaces the previous result.
        edit->SetEditText(c.text);
        edit->OnSpin(c.step, c.direction);
        EXPECT_EQ(edit->GetEditText(), CString(c.expected)) << CStringA(CString(c.text)).GetString() << " step " << c.step;
    }
    // The hint counts as an empty box.
    edit->SetEditHint(u"Count");
    edit->SetEditText(CString());
    edit->ShowEditText(CString());
    // GetEditText hands back the hint while it is on show; GetEditTextNoHint is the call that
    // tells an empty box from one with text.
    EXPECT_EQ(edit->GetEditText(), CString(u"Count"));
    edit->OnSpin(1, +1);
    // Counted from 0, not from the word on show: 0 + 1 = 1.
    EXPECT_EQ(edit->GetEditText(), CString(u"1"));
}

TEST_F(ControlEditTest, AnOwnerThatTakesTheSpinLeavesTheTextAlone)
{
    CJQWControlEdit* edit = AddEdit();
    Layout();
    edit->SetEditText(u"7");
    // A nonzero answer to the spin notification means the owner has dealt with it, so the box
    // keeps its 7.
    m_frame->m_answer = [](JQW_CONTROL_NOTIFY_RECORD* record) { return record->code == JQW_EN_SPINUP ? LRESULT(1) : 0; };
    edit->OnSpin(5, +1);
    EXPECT_EQ(edit->GetEditText(), CString(u"7"));
    // An owner may change the step instead: 7 + 2 = 9, then on to the next multiple of 5.
    m_frame->m_answer = [](JQW_CONTROL_NOTIFY_RECORD* record) {
        // Only the spin notifications carry a step; the execute notice after them does not.
        if (record->code == JQW_EN_SPINUP || record->code == JQW_EN_SPINDOWN)
            static_cast<JQW_SPIN_NOTIFY_RECORD*>(record)->delta = 2;
        // Zero lets the box carry on, now with the changed delta. Without the change, 7 + 5 = 12
        // would have ended at 15, so the 10 below proves that the owner's value was used while
        // rounding still follows the original step.
        return LRESULT(0);
    };
    edit->OnSpin(5, +1);
    EXPECT_EQ(edit->GetEditText(), CString(u"10"));
}

TEST_F(ControlEditTest, HintWhileEmptyFocusByClickAndEscapeRestores)
{
    CJQWControlEdit* edit = AddEdit();
    edit->SetEditHint(u"Search");
    Layout();
    ASSERT_TRUE(edit->HasEditWindow());
    EXPECT_EQ(edit->GetEditCtrl()->GetText(), CString(u"Search")) << "an empty, unfocused box shows its hint";
    EXPECT_EQ(edit->GetEditTextNoHint(), CString());
    CHARFORMAT2W format;
    edit->GetCharFormat(format);
    // The hint is told from real text by its colour, grey here and the normal window text colour
    // once the box has the focus.
    EXPECT_EQ(format.crTextColor, ::GetSysColor(COLOR_GRAYTEXT));

    // Taken before the click, as the count is global and need not start at zero.
    const int locks = GetMouseManager()->GetLockCount();
    testkit::Click(Client(edit, 30, 8));
    Pump();
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks + 1);
    EXPECT_EQ(edit->GetEditCtrl()->GetText(), CString()) << "focusing shows an empty box";
    edit->GetCharFormat(format);
    EXPECT_EQ(format.crTextColor, ::GetSysColor(COLOR_WINDOWTEXT));

    testkit::TypeText(u"abc");
    Pump();
    EXPECT_EQ(edit->GetEditText(), CString(u"abc"));
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(edit->IsFocused());
    // The box was empty when it got the focus, so the typed text is dropped, not committed.
    EXPECT_EQ(edit->GetEditTextNoHint(), CString()) << "Escape restores the text the box had at focus";
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);
    // One change notice for each of the three typed letters and none for the restoring by Escape,
    // which shows up just as the loss of focus.
    std::vector<UINT> expected { JQW_CN_SETFOCUS, JQW_CN_TEXTCHANGED, JQW_CN_TEXTCHANGED, JQW_CN_TEXTCHANGED, JQW_CN_KILLFOCUS };
    EXPECT_EQ(m_frame->m_codes, expected);
}

TEST_F(ControlEditTest, RemovingOrDestroyingAFocusedBoxGivesTheLockBack)
{
    // The one baseline for three ways of losing a focused box: its control removed, its edit
    // window destroyed, and the whole bar destroyed. A lock left behind by one would also upset
    // the counts after it.
    const int locks = GetMouseManager()->GetLockCount();
    CJQWControlEdit* edit = AddEdit();
    Layout();
    edit->SetFocused(TRUE);
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks + 1);
    m_toolBar->GetControls()->Remove(edit);
    Pump();
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);

    CJQWControlEdit* second = AddEdit(5001);
    Layout();
    second->SetFocused(TRUE);
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks + 1);
    // No Pump follows, so the lock and the focus flag must be given up while the window is being
    // destroyed, not by a later message.
    second->GetEditCtrl()->DestroyWindow();
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);
    EXPECT_FALSE(second->IsFocused());

    CJQWControlEdit* third = AddEdit(5002);
    Layout();
    third->SetFocused(TRUE);
    // Comes last because the bar cannot take another box once its window is gone.
    m_toolBar->DestroyWindow();
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks) << "the bar's window went with the box focused";
}

TEST_F(ControlEditTest, CaptionShowsAsALabelByStyleOrFlag)
{
    CJQWControlEdit* edit = AddEdit();
    edit->SetCaption(u"Size");
    // A caption alone is not enough; the label flag or one of the styles below has to ask for it.
    EXPECT_FALSE(edit->IsCaptionVisible());
    edit->ShowLabel(TRUE);
    EXPECT_TRUE(edit->IsCaptionVisible());
    // The flag is cleared so that the styles in the loop have to bring the label out by
    // themselves.
    edit->ShowLabel(FALSE);
    for (int style : { JQW_STYLE_CAPTION, JQW_STYLE_ICON_AND_CAPTION, JQW_STYLE_LARGE }) {
        edit->SetStyle(style);
        EXPECT_TRUE(edit->IsCaptionVisible()) << style;
    }
    edit->SetStyle(JQW_STYLE_ICON);
    EXPECT_FALSE(edit->IsCaptionVisible());
    edit->SetCaption(u"");
    // The flag is set again, so the empty caption is the one thing left that can keep the label
    // hidden.
    edit->ShowLabel(TRUE);
    EXPECT_FALSE(edit->IsCaptionVisible()) << "nothing to show";
}

TEST_F(ControlEditTest, TabFromAFocusedFieldGivesTheNextFieldTheTyping)
{
    CJQWControlEdit* first = AddEdit();
    CJQWControlEdit* second = AddEdit(5001);
    Layout();
    testkit::Click(Client(first, 30, 8));
    Pump();
    ASSERT_TRUE(first->IsFocused());
    // The bar must be tracking for it to see the Tab key and pass the focus on.
    ASSERT_TRUE(m_toolBar->IsTrackingMode());
    testkit::Key(VK_TAB);
    Pump();
    EXPECT_FALSE(first->IsFocused());
    EXPECT_TRUE(second->IsFocused());
    // Checks the real Windows focus as well as the control's flag, as typed letters go to the
    // window that has it.
    EXPECT_EQ(::GetFocus(), second->GetEditCtrl()->GetSafeHwnd());
    testkit::TypeText(u"x");
    Pump();
    EXPECT_EQ(second->GetEditText(), CString(u"x")) << "typed into the field, not searched as an access key";
    testkit::Key(VK_ESCAPE);
    Pump();
}

TEST_F(ControlEditTest, WhileCustomizingAPressOnTheFieldPicksTheBoxUp)
{
    CJQWControlEdit* edit = AddEdit();
    Layout();
    m_bars->SetCustomizeMode(TRUE);
    Pump();
    ASSERT_TRUE(edit->HasEditWindow());
    CRect field;
    // The click is aimed at the edit window itself and not at the control's edge. That child
    // window gets the press first and has to give it to customizing instead of taking the focus.
    edit->GetEditCtrl()->GetWindowRect(&field);
    testkit::Click(field.CenterPoint());
    Pump();
    EXPECT_EQ(m_bars->GetCustomizeControl(), edit);
    EXPECT_FALSE(edit->IsFocused());
    m_bars->SetCustomizeMode(FALSE);
}

TEST_F(ControlEditTest, TheFieldsOwnMenuOffersCutCopyAndPasteAndAnswersTheirUpdates)
{
    CJQWControlEdit* edit = AddEdit();
    Layout();
    testkit::Click(Client(edit, 30, 8));
    Pump();
    testkit::TypeText(u"Red");
    Pump();
    ASSERT_EQ(edit->GetEditText(), CString(u"Red"));
    CJQWEdit* field = edit->GetEditCtrl();
    // Puts the caret behind the three letters with nothing selected.
    field->SendMessage(EM_SETSEL, 3, 3);

    // Command updates: Cut and Copy follow the selection, Paste the clipboard.
    struct Probe : CCmdUI {
        void Enable(BOOL on) override { enabled = on; }
        int enabled = -1;
    };
    // The clipboard belongs to the machine, so the expected state of Paste is read from it rather
    // than assumed.
    const BOOL paste = ::IsClipboardFormatAvailable(CF_TEXT);
    for (const BOOL selected : { FALSE, TRUE }) {
        // 0 to 3 selects all of "Red"; 3 to 3 is a bare caret, for which Cut and Copy must be
        // disabled.
        field->SendMessage(EM_SETSEL, selected ? 0 : 3, 3);
        for (UINT id : { ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE }) {
            Probe ui;
            ui.m_nID = id;
            EXPECT_TRUE(field->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
            EXPECT_EQ(ui.enabled, id == ID_EDIT_PASTE ? paste : selected) << id << " selected " << selected;
        }
    }

    // The right button opens the field's menu of the three, enabled the same way.
    field->SendMessage(EM_SETSEL, 3, 3);
    std::vector<std::pair<int, BOOL>> items;
    std::vector<CString> captions;
    // Queued before the right click so that it runs while the menu is up: it copies the items out
    // and closes the menu with Escape. The comparisons wait until Pump has returned.
    Idle().Then([&] {
        const auto& tracked = GetMouseManager()->GetTrackArray();
        // back() must not be called on an empty array. If no popup bar is on top, both lists stay
        // empty and the comparisons below fail.
        if (auto* popup = tracked.empty() ? nullptr : dynamic_cast<CJQWPopupBar*>(tracked.back()))
            for (int i = 0; i < popup->GetControlCount(); ++i) {
                items.emplace_back(popup->GetControl(i)->GetID(), popup->GetControl(i)->GetEnabled());
                captions.push_back(popup->GetControl(i)->GetCaption());
            }
        testkit::Key(VK_ESCAPE);
    });
    testkit::Click(Client(edit, 30, 8), testkit::Button::Right);
    Pump();
    const std::vector<std::pair<int, BOOL>> expected {
        { int(ID_EDIT_CUT), FALSE }, { int(ID_EDIT_COPY), FALSE }, { int(ID_EDIT_PASTE), paste } };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(captions, (std::vector<CString> { u"Cut", u"Copy", u"Paste" }));
    // The toolbar may still be tracked for the focused box, so the test asks just that the last
    // entry is no popup.
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty() || !dynamic_cast<CJQWPopupBar*>(
        GetMouseManager()->GetTrackArray().back()));
    // The first Escape closed the menu; this one takes the focus from the box.
    testkit::Key(VK_ESCAPE);
    Pump();
}

TEST_F(ControlEditTest, TheHoverDelayGivesWayOnlyToAFocusedFieldsLock)
{
    auto* drop = static_cast<CJQWControlPopup*>(m_toolBar->GetControls()->Add(JQW_CONTROL_BUTTON_POPUP, 0));
    drop->SetCaption(CString(u"Drop"));
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, 5100)->SetCaption(CString(u"&Item"));
    drop->SetCommandBar(menu);
    // The drop-down has the menu by now, so the creating reference is given up.
    menu->InternalRelease();
    CJQWControlEdit* edit = AddEdit();
    Layout();
    ASSERT_TRUE(m_toolBar->OpenControlPopup(drop->GetIndex()));
    ASSERT_TRUE(drop->IsPopupOpen());
    // Selects the box while the neighbour's menu is still open, the state in which the hover delay
    // has to decide.
    ASSERT_TRUE(m_toolBar->SetSelected(edit->GetIndex(), 0));
    ASSERT_TRUE(drop->IsPopupOpen());
    // The mouse held still by something else, as a dragged toolbar or a scrolling menu holds it.
    GetMouseManager()->LockMouseMove();
    // The timer message is sent directly, so the delay's end is tested without waiting for it. No
    // field has the focus, so the lock just taken must not hold the closing back.
    m_toolBar->SendMessage(WM_TIMER, JQW_TIMER_HOVER);
    GetMouseManager()->UnlockMouseMove();
    EXPECT_FALSE(drop->IsPopupOpen()) << "resting on the box closes the drop-down's menu";
    EXPECT_FALSE(m_toolBar->IsTrackingMode());
    GetMouseManager()->ClosePopups();
    Pump();
}

// Holding a spin button of a box that has no focus tracks the bar only for the press: the bar
// is given back when the button comes up. (A focused box keeps it, D356.)
TEST_F(ControlEditTest, ClickingASpinButtonStepsOnceAndGivesTheBarBack)
{
    CJQWControlEdit* edit = AddEdit();
    edit->ShowSpinButtons(TRUE);
    Layout();
    // Read after Layout, in the bar's client coordinates, which is why the click is converted
    // through the bar's window.
    const CRect spin = edit->GetSpinButtonsRect();
    edit->SetEditText(u"1");
    // Two pixels below the top edge lies the upper button, which counts up: 1 becomes 2.
    testkit::Click(testkit::ClientPoint(m_toolBar->GetSafeHwnd(), spin.CenterPoint().x, spin.top + 2));
    Pump();
    EXPECT_EQ(edit->GetEditText(), CString(u"2"));
    EXPECT_FALSE(m_toolBar->IsTrackingMode());
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(::GetCapture(), nullptr);
}

// A focused field holds the mouse still for hovering only: a button of its own bar, on a toolbar
// or in a menu, still takes a click, runs its command and leaves the field.
TEST_F(ControlEditTest, AButtonOfTheFocusedFieldsOwnBarStillTakesAClick)
{
    // Collects the ids of executed commands in order, so a command that ran twice or not at all
    // shows up in the comparison.
    std::vector<UINT> ran;
    m_frame->m_answer = [&](JQW_CONTROL_NOTIFY_RECORD* record) {
        if (record->code == JQW_CN_EXECUTE && record->control)
            ran.push_back(UINT(record->control->GetID()));
        return LRESULT(0);
    };
    const int locks = GetMouseManager()->GetLockCount();

    // On the toolbar.
    CJQWControlEdit* edit = AddEdit();
    CJQWControl* go = m_toolBar->GetControls()->Add(JQW_CONTROL_BUTTON, 5200);
    go->SetCaption(CString(u"Go"));
    go->SetStyle(JQW_STYLE_CAPTION);
    go->SetFlags(go->GetFlags() | jqwFlagNoUpdate);
    Layout();
    testkit::Click(Client(edit, 30, 8));
    Pump();
    ASSERT_TRUE(edit->IsFocused());
    testkit::TypeText(u"12");
    Pump();
    // The point is relative to the control; half its width and height is its middle.
    testkit::Click(Client(go, go->GetRect().Width() / 2, go->GetRect().Height() / 2));
    Pump();
    EXPECT_EQ(ran, std::vector<UINT> { 5200 }) << "Go ran";
    EXPECT_FALSE(edit->IsFocused()) << "the field let go";
    // Losing the focus to a click keeps the typed text, unlike Escape.
    EXPECT_EQ(edit->GetEditText(), CString(u"12"));
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);

    // In a menu.
    ran.clear();
    auto* drop = static_cast<CJQWControlPopup*>(m_toolBar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
    drop->SetCaption(CString(u"Drop"));
    drop->SetStyle(JQW_STYLE_CAPTION);
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    auto* inMenu = static_cast<CJQWControlEdit*>(menu->GetControls()->Add(JQW_CONTROL_EDIT, 5101));
    inMenu->SetCaption(CString(u"Width"));
    CJQWControl* apply = menu->GetControls()->Add(JQW_CONTROL_BUTTON, 5201);
    apply->SetCaption(CString(u"Apply"));
    apply->SetFlags(apply->GetFlags() | jqwFlagNoUpdate);
    drop->SetCommandBar(menu);
    menu->InternalRelease();
    Layout();
    testkit::Click(Client(drop, drop->GetRect().Width() / 2, drop->GetRect().Height() / 2));
    Pump();
    ASSERT_TRUE(drop->IsPopupOpen());
    // The box in the menu is checked for its edit window after the popup has opened, since the
    // click below needs that window's place on screen.
    ASSERT_TRUE(inMenu->HasEditWindow());
    CRect field;
    inMenu->GetEditCtrl()->GetWindowRect(&field);
    testkit::Click(field.CenterPoint());
    Pump();
    ASSERT_TRUE(inMenu->IsFocused());
    const CRect a = apply->GetRect();
    // The button's rectangle is relative to the popup, so the menu's window and not the toolbar's
    // converts it.
    testkit::Click(testkit::ClientPoint(menu->GetSafeHwnd(), a.CenterPoint().x, a.CenterPoint().y));
    Pump();
    EXPECT_EQ(ran, std::vector<UINT> { 5201 }) << "Apply ran";
    EXPECT_FALSE(drop->IsPopupOpen());
    // Compared with the count from the start of the test, so both focused fields must have given
    // their locks back.
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);
    GetMouseManager()->ClosePopups();
    Pump();
}

// The spin buttons of a focused box step it too (the box's lock stills hovering only), and the box
// keeps the focus and the bar its tracking, so the typing and Escape still reach the box (D356,
// D359).
TEST_F(ControlEditTest, TheSpinButtonsOfAFocusedBoxStepItAndTheBoxKeepsTheTyping)
{
    CJQWControlEdit* edit = AddEdit();
    edit->ShowSpinButtons(TRUE);
    Layout();
    const int locks = GetMouseManager()->GetLockCount();
    testkit::Click(Client(edit, 20, 8));
    Pump();
    ASSERT_TRUE(edit->IsFocused());
    testkit::TypeText(u"4");
    Pump();
    const CRect spin = edit->GetSpinButtonsRect();
    // Near the top edge the click steps up, 4 to 5; the later one near the bottom edge steps down,
    // 5 to 4.
    testkit::Click(testkit::ClientPoint(m_toolBar->GetSafeHwnd(), spin.CenterPoint().x, spin.top + 2));
    Pump();
    EXPECT_EQ(edit->GetEditText(), CString(u"5"));
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_TRUE(m_toolBar->IsTrackingMode());
    // The click landed on the bar's window, yet the keyboard must still belong to the edit window.
    EXPECT_EQ(::GetFocus(), edit->GetEditCtrl()->GetSafeHwnd());
    testkit::Click(testkit::ClientPoint(m_toolBar->GetSafeHwnd(), spin.CenterPoint().x, spin.bottom - 3));
    Pump();
    EXPECT_EQ(edit->GetEditText(), CString(u"4"));
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(edit->IsFocused());
    // The box was empty when it was focused, so Escape undoes the typing and both spin steps
    // together.
    EXPECT_EQ(edit->GetEditTextNoHint(), CString()) << "Escape restores the text of the moment of focus";
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);
}

// A press on a spin button of the focused box, slid off the bar and released there: the box keeps
// the typing and is drawn as the focused box it is, and the button repeats nothing while the
// pointer is off it.
TEST_F(ControlEditTest, AFocusedBoxWhoseSpinButtonWasDraggedOffStaysDrawnSelected)
{
    CJQWControlEdit* edit = AddEdit();
    edit->ShowSpinButtons(TRUE);
    Layout();
    // A point in the frame's client area, away from the bar.
    const POINT away = testkit::ClientPoint(m_frame->GetSafeHwnd(), 300, 200);
    // The box as drawn, without its typing window (the caret blinks there).
    auto look = [&] {
        m_toolBar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        const testkit::Capture all = testkit::CaptureClient(m_toolBar->GetSafeHwnd());
        CRect typing;
        if (edit->GetEditCtrl() && edit->GetEditCtrl()->GetSafeHwnd()) {
            edit->GetEditCtrl()->GetWindowRect(&typing);
            // The capture covers the bar's client area, so the edit window's screen rectangle is
            // brought into the same coordinates before its pixels are left out.
            m_toolBar->ScreenToClient(&typing);
        }
        const CRect r = edit->GetRect();
        std::vector<DWORD> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (!typing.PtInRect(CPoint(x, y)))
                    pixels.push_back(all.At(x, y));
        return pixels;
    };
    // The pointer leaves the bar before each picture, so that hover highlighting cannot account
    // for a difference between them.
    testkit::MoveTo(away);
    Pump();
    const std::vector<DWORD> plain = look();
    testkit::Click(Client(edit, 20, 8));
    Pump();
    ASSERT_TRUE(edit->IsFocused());
    testkit::TypeText(u"4");
    testkit::MoveTo(away);
    Pump();
    const std::vector<DWORD> focused = look();
    // If a focused box looked like a plain one, the final comparison of pictures could not show a
    // lost highlight.
    ASSERT_NE(focused, plain) << "the look shows no focused box";

    const CRect spin = edit->GetSpinButtonsRect();
    // The test moves the clock itself in the second queued step, so the button's repeat comes due
    // at a known moment.
    Idle().SetAutoAdvance(false);
    testkit::Press(testkit::ClientPoint(m_toolBar->GetSafeHwnd(), spin.CenterPoint().x, spin.top + 2));
    // The queued steps run in order during Pump: slide off, look and let time pass, then release.
    Idle().Then([&] { testkit::MoveTo(away, 3); });
    Idle().Then([&] {
        EXPECT_NE(edit->GetSelected(), 0) << "drawn unselected while the pointer is off";
        Clock().Advance(2000); // the button's repeat is due, but the pointer is off it
    });
    Idle().Then([&] { testkit::Release(away); });
    Pump();
    EXPECT_EQ(::GetCapture(), nullptr);
    // 4 + 1 = 5 from the press. A repeat during the advanced time would have left a larger number.
    EXPECT_EQ(edit->GetEditText(), CString(u"5")) << "one step at the press, none off the button";
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(::GetFocus(), edit->GetEditCtrl()->GetSafeHwnd());
    EXPECT_NE(edit->GetSelected(), 0);
    // Covers the drawing itself, since the selected state could be right while the bar still shows
    // an old picture.
    EXPECT_EQ(look(), focused) << "the focused box is drawn unselected";
    testkit::Key(VK_ESCAPE);
    Pump();
}

// A press on a spin button of a box without the focus, slid off onto the bar and released there:
// the bar holds no selection it does not show, and the box lights again under the pointer.
TEST_F(ControlEditTest, ASpinPressReleasedOffTheBoxLeavesTheBarWithoutAHiddenSelection)
{
    CJQWControlEdit* edit = AddEdit();
    edit->ShowSpinButtons(TRUE);
    Layout();
    ::SetActiveWindow(m_frame->GetSafeHwnd());
    const CPoint empty = barstest::FreeSpotOf(m_toolBar);
    // A negative x means the bar has no free spot, and the rest of the test would have nowhere to
    // release.
    ASSERT_GE(empty.x, 0);
    // This point is off the box but still on the bar, so the bar itself sees the release.
    const POINT off = testkit::ClientPoint(m_toolBar->GetSafeHwnd(), empty.x, empty.y);
    edit->SetEditText(u"1");
    const CRect spin = edit->GetSpinButtonsRect();
    const POINT up = testkit::ClientPoint(m_toolBar->GetSafeHwnd(), spin.CenterPoint().x, spin.top + 2);
    testkit::Press(up);
    Idle().Then([&] { testkit::MoveTo(off, 3); });
    Idle().Then([&] { testkit::Release(off); });
    Pump();
    // The press alone has stepped, 1 to 2; the release elsewhere neither adds to it nor takes it
    // back.
    EXPECT_EQ(edit->GetEditText(), CString(u"2"));
    EXPECT_FALSE(edit->IsFocused());
    // -1 stands for no selected control. If the bar still held the box's index here, moving back
    // onto the box would look like no change and it would stay unlit.
    EXPECT_EQ(m_toolBar->GetSelected(), -1);
    testkit::MoveTo(Client(edit, 20, 8));
    Pump();
    EXPECT_EQ(m_toolBar->GetSelected(), edit->GetIndex());
    EXPECT_NE(edit->GetSelected(), 0) << "not lit under the pointer";
}
