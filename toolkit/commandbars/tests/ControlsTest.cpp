// Controls, actions and the controls collection without windows.

#include "platform/framework/Menu.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"

#include <gtest/gtest.h>

namespace {

// Keeps just the low byte of each character, which is enough for the ASCII captions here and lets
// a failed comparison print readable text. Other characters would be mangled.
std::string Narrow(const CString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += char(text.GetAt(i));
    return out;
}

// Counts what its action tells it.
class CountingControl : public CJQWControlButton {
public:
    // Replaces the base handler without calling it, so this control records notifications but does
    // not react to them. The codes stay in order of arrival.
    void OnActionChanged(int what) override { changed.push_back(what); }
    void OnActionChanging(int) override { ++changing; }
    std::vector<int> changed;
    int changing = 0;
};

// Its minimum of 30 is above the source's width of 10 in the copy test, so the effect of the
// minimum shows.
class WideControl : public CJQWControlButton {
public:
    int GetCustomizeMinWidth() const override { return 30; }
};

// Owns the one reference a new bar starts with and gives it up at the end of the scope. Controls
// obtained through `controls()` belong to the bar and must not be used after that.
struct Bar {
    CJQWCommandBar* bar = new CJQWCommandBar;
    ~Bar() { bar->InternalRelease(); }
    CJQWControls* controls() const { return bar->GetControls(); }
};

} // namespace

// A prompt is split at its line breaks: the first part is the description, the second the tooltip,
// and a third, if present, the caption. With fewer parts the missing texts fall back to an earlier
// one, and a caption set directly is kept.
TEST(ControlTest, PromptsAndCaptions)
{
    CJQWControlButton control;
    control.SetPrompt(CString(u"Open a stack\nOpen"));
    EXPECT_EQ(Narrow(control.GetDescription()), "Open a stack");
    EXPECT_EQ(Narrow(control.GetTooltipText()), "Open");
    EXPECT_EQ(Narrow(control.GetCaption()), "Open");

    CJQWControlButton plain;
    plain.SetPrompt(CString(u"Run it"));
    EXPECT_EQ(Narrow(plain.GetDescription()), "Run it");
    EXPECT_EQ(Narrow(plain.GetTooltipText()), "Run it");

    CJQWControlButton three;
    three.SetPrompt(CString(u"Customize application appearance, toolbars, and menus\n&Customize...\nC&ustom"));
    EXPECT_EQ(Narrow(three.GetCaption()), "C&ustom");

    CJQWControlButton kept;
    kept.SetCaption(CString(u"&Mine"));
    kept.SetPrompt(CString(u"d\nt"));
    EXPECT_EQ(Narrow(kept.GetCaption()), "&Mine");
    // An empty prompt changes nothing; the tooltip from the prompt before it remains.
    kept.SetPrompt(CString());
    EXPECT_EQ(Narrow(kept.GetTooltipText()), "t");

    CJQWControlButton tabbed;
    // A tab separates the caption from the shortcut text. Setting a caption without a tab leaves
    // the earlier shortcut in place, so it has to be changed through SetShortcutText.
    tabbed.SetCaption(CString(u"&Save\tCtrl+S"));
    EXPECT_EQ(Narrow(tabbed.GetCaption()), "&Save");
    EXPECT_EQ(Narrow(tabbed.GetShortcutText()), "Ctrl+S");
    tabbed.SetCaption(CString(u"&Store"));
    EXPECT_EQ(Narrow(tabbed.GetShortcutText()), "Ctrl+S");
    tabbed.SetShortcutText(CString(u"F2"));
    EXPECT_EQ(Narrow(tabbed.GetShortcutText()), "F2");
}

// GetStyle takes the first style that is set, in this order: custom, the control's own, the
// kind's, and last the bar's default button style. Unset is -1 for the custom style but 0 for the
// others.
TEST(ControlTest, StyleFallbacks)
{
    Bar b;
    CJQWControl* control = b.controls()->Add(JQW_CONTROL_BUTTON, 0);
    EXPECT_EQ(control->GetStyle(), 0);
    control->SetCustomStyle(-1);
    control->SetStyle(JQW_STYLE_ICON);
    EXPECT_EQ(control->GetStyle(), JQW_STYLE_ICON);
    control->SetCustomStyle(JQW_STYLE_CAPTION);
    EXPECT_EQ(control->GetStyle(), JQW_STYLE_CAPTION);
    // The two stronger styles must be cleared first, or they would hide the kind style set next.
    control->SetCustomStyle(-1);
    control->SetStyle(0);
    control->SetKindStyle(JQW_STYLE_ICON_AND_CAPTION);
    EXPECT_EQ(control->GetStyle(), JQW_STYLE_ICON_AND_CAPTION);
    control->SetKindStyle(0);
    b.bar->SetDefaultButtonStyle(JQW_STYLE_LARGE);
    EXPECT_EQ(control->GetStyle(), JQW_STYLE_LARGE);
}

// Copy takes the settings, including the checked and temporary states, but not the layout
// rectangle. The width is raised to the target's own minimum, 10 to 30 here, and so the copy no
// longer compares equal to its source.
TEST(ControlTest, CopyTakesAtLeastTheMinimumWidthAndSkipsState)
{
    CJQWControlButton source;
    source.SetWidth(10);
    source.SetCaption(CString(u"A"));
    source.SetChecked(1);
    source.SetRect(CRect(1, 2, 3, 4));
    source.SetTemporary(TRUE);
    WideControl target;
    target.Copy(&source, FALSE);
    EXPECT_EQ(target.GetWidth(), 30);
    EXPECT_EQ(Narrow(target.GetCaption()), "A");
    EXPECT_EQ(target.GetChecked(), 1);
    EXPECT_TRUE(target.IsTemporary());
    EXPECT_EQ(target.GetRect(), CRect());
    EXPECT_TRUE(target.Compare(&source) == FALSE); // widths differ
    // A target without that larger minimum keeps the width of 10, and the two compare equal
    // although their rectangles differ.
    CJQWControlButton same;
    same.Copy(&source, FALSE);
    EXPECT_TRUE(same.Compare(&source));
}

// The argument of IsVisible is a mask of hide flags to disregard. It has no effect on the action:
// an invisible action hides the control even with a mask of 0xFF.
TEST(ControlTest, VisibilityMasksAndActionVisibility)
{
    CJQWControlButton control;
    control.SetHideFlags(jqwHideWrap);
    EXPECT_FALSE(control.IsVisible());
    EXPECT_TRUE(control.IsVisible(jqwHideWrap));
    control.SetHideFlags(0);
    CJQWControlActions actions;
    CJQWControlAction* action = actions.Add(500);
    control.SetAction(action);
    action->SetVisible(FALSE);
    EXPECT_FALSE(control.IsVisible(0xFF));
    // Detaching brings back the control's own visibility. It also matters for cleanup, since
    // `actions` is declared after `control` and is destroyed first.
    control.SetAction(nullptr);
    EXPECT_TRUE(control.IsVisible());
}

TEST(ControlActionTest, Cases)
{
    CJQWControlActions actions;
    for (int id : { 0, -5, 0xFFFFFFF })
        EXPECT_EQ(actions.FindAction(id), nullptr) << id;
    // The ids are added out of order on purpose: the collection keeps itself sorted by id, so 30,
    // 10, 20 come back as 10, 20, 30.
    CJQWControlAction* thirty = actions.Add(30);
    actions.Add(10);
    actions.Add(20);
    ASSERT_EQ(actions.GetCount(), 3);
    EXPECT_EQ(actions.GetAt(0)->GetID(), 10);
    EXPECT_EQ(actions.GetAt(1)->GetID(), 20);
    EXPECT_EQ(actions.GetAt(2)->GetID(), 30);
    EXPECT_EQ(actions.GetAt(3), nullptr);
    // Adding an id that exists returns the action already there, so one id never has two actions.
    EXPECT_EQ(actions.Add(20), actions.GetAt(1));
    EXPECT_EQ(actions.FindAction(30), thirty);

    CountingControl control;
    control.SetCaption(CString(u"own"));
    control.SetAction(thirty);
    // While an action is attached the control's own enabled value is -1 and the action decides.
    // RemoveAll below detaches the control and sets the value back to 1.
    EXPECT_EQ(control.GetEnabledValue(), -1);
    EXPECT_EQ(control.GetID(), 30);
    thirty->SetCaption(CString(u"&Run\tF5"));
    // The first call already cut the caption to `&Run` at the tab, so this one changes nothing and
    // sends no notification. That is why both counts below are 1.
    thirty->SetCaption(CString(u"&Run"));
    EXPECT_EQ(Narrow(control.GetCaption()), "&Run");
    EXPECT_EQ(control.changed, std::vector<int>({ jqwActionCaption }));
    EXPECT_EQ(control.changing, 1);

    thirty->SetEnabled(FALSE);
    EXPECT_FALSE(control.GetEnabled());
    // Enabled while customizing: QuickCustomizeTest, with the command bars that decide it.

    actions.RemoveAll();
    EXPECT_EQ(control.GetAction(), nullptr);
    EXPECT_EQ(control.GetEnabledValue(), 1);
    EXPECT_EQ(control.GetChecked(), 0);
}

// The search starts beside the given index, wraps once and tries the starting control last, so
// from 3 with nothing else visible it returns 3. The optional arguments, in order, skip controls
// flagged jqwFlagSkipFocus (on by default), skip temporary ones, and apply the strict rule for
// hidden controls.
TEST(ControlsTest, GetNextCases)
{
    Bar b;
    for (int i = 0; i < 5; ++i)
        b.controls()->Add(JQW_CONTROL_BUTTON, 100 + i)->SetVisible(i == 3);
    EXPECT_EQ(b.controls()->GetNext(-1, +1), 3);
    EXPECT_EQ(b.controls()->GetNext(-1, -1), 3);
    EXPECT_EQ(b.controls()->GetNext(3, +1), 3);
    EXPECT_EQ(b.controls()->GetNext(3, -1), 3);
    b.controls()->GetAt(1)->SetVisible(TRUE);
    // From 3 it passes 4 and 0, both invisible, and stops at 1. The backward search from 1 passes
    // 0 and 4 and stops at 3.
    EXPECT_EQ(b.controls()->GetNext(3, +1), 1); // runs over the end once
    EXPECT_EQ(b.controls()->GetNext(1, -1), 3);
    b.controls()->GetAt(1)->SetFlags(jqwFlagSkipFocus);
    EXPECT_EQ(b.controls()->GetNext(3, +1), 3);
    EXPECT_EQ(b.controls()->GetNext(3, +1, FALSE), 1);
    b.controls()->GetAt(1)->SetFlags(0);
    b.controls()->GetAt(1)->SetTemporary(TRUE);
    EXPECT_EQ(b.controls()->GetNext(3, +1, TRUE, TRUE), 3);
    // Hidden for lack of room counts unless strict.
    b.controls()->GetAt(1)->SetTemporary(FALSE);
    b.controls()->GetAt(1)->SetHideFlags(jqwHideWrap);
    EXPECT_EQ(b.controls()->GetNext(3, +1, TRUE, FALSE, TRUE), 3);
    EXPECT_EQ(b.controls()->GetNext(3, +1, TRUE, FALSE, FALSE), 1);

    Bar empty;
    // With no controls both directions give -1, even from an index that does not exist.
    EXPECT_EQ(empty.controls()->GetNext(-1, +1), -1);
    EXPECT_EQ(empty.controls()->GetNext(0, -1), -1);
}

// A control added with one of these ids still gets the id, but no action is made for it. An
// ordinary id such as 700 gets one action, shared by all the controls that carry it.
TEST(ControlsTest, ActionsAreNeverMadeForToolkitIds)
{
    Bar b;
    CJQWControlActions actions;
    b.controls()->SetActions(&actions);
    for (int id : { 9150, 35001, 35000, 0 }) {
        CJQWControl* control = b.controls()->Add(JQW_CONTROL_BUTTON, id);
        EXPECT_EQ(control->GetAction(), nullptr) << id;
        EXPECT_EQ(control->GetID(), id);
    }
    EXPECT_EQ(actions.GetCount(), 0);
    CJQWControl* first = b.controls()->Add(JQW_CONTROL_BUTTON, 700);
    CJQWControl* second = b.controls()->Add(JQW_CONTROL_BUTTON, 700);
    ASSERT_NE(first->GetAction(), nullptr);
    EXPECT_EQ(first->GetAction(), second->GetAction());
    EXPECT_EQ(actions.GetCount(), 1);
    // `actions` is declared after the bar and is destroyed before it, so the controls and the
    // collection must let go of it here.
    b.controls()->RemoveAll();
    b.controls()->SetActions(nullptr);
}

TEST(ControlsTest, FactoryIndexesAndRemoval)
{
    Bar b;
    // An unknown control type gives null and adds nothing, so the next control still gets index 0.
    EXPECT_EQ(b.controls()->Add(0, 1), nullptr);
    EXPECT_EQ(b.controls()->Add(12, 1), nullptr);
    CJQWControl* a = b.controls()->Add(JQW_CONTROL_BUTTON, 1);
    CJQWControl* c = b.controls()->Add(JQW_CONTROL_POPUP, 0);
    // Inserting at 1 pushes the popup from 1 to 2. The stored indexes are renumbered on insertion
    // and again on removal, as `between` dropping to 0 shows.
    CJQWControl* between = b.controls()->Add(JQW_CONTROL_LABEL, 3, CString(), 1);
    EXPECT_EQ(between->GetIndex(), 1);
    EXPECT_EQ(c->GetIndex(), 2);
    EXPECT_EQ(a->GetParent(), b.bar);
    EXPECT_EQ(c->GetType(), JQW_CONTROL_POPUP);
    EXPECT_EQ(b.controls()->FindControl(3), between);
    EXPECT_EQ(b.controls()->FindControl(JQW_CONTROL_POPUP, -1, FALSE, FALSE), c);
    // Remove gives up the collection's reference. This extra one keeps `a` valid for the checks
    // that follow and for the second Remove.
    a->InternalAddRef();
    b.controls()->Remove(a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetControls(), nullptr);
    EXPECT_EQ(between->GetIndex(), 0);
    b.controls()->Remove(a); // no longer ours: nothing happens
    a->InternalRelease();
    EXPECT_EQ(b.controls()->GetCount(), 2);
}

// Changing a popup to a split popup keeps the object and only switches its type. Changing a button
// to an edit needs a different class, so a new control takes over the position and the caption,
// and callers must go on with the returned pointer.
TEST(ControlsTest, SetControlTypeKeepsOrReplaces)
{
    Bar b;
    b.controls()->Add(JQW_CONTROL_BUTTON, 1);
    CJQWControl* popup = b.controls()->Add(JQW_CONTROL_POPUP, 0);
    popup->SetCaption(CString(u"Pop"));
    EXPECT_EQ(b.controls()->SetControlType(popup, JQW_CONTROL_SPLIT_BUTTON_POPUP), popup);
    EXPECT_EQ(popup->GetType(), JQW_CONTROL_SPLIT_BUTTON_POPUP);

    CJQWControl* button = b.controls()->GetAt(0);
    button->SetCaption(CString(u"Btn"));
    CJQWControl* edit = b.controls()->SetControlType(0, JQW_CONTROL_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit, button);
    EXPECT_EQ(edit->GetIndex(), 0);
    EXPECT_EQ(edit->GetType(), JQW_CONTROL_EDIT);
    EXPECT_EQ(Narrow(edit->GetCaption()), "Btn");
    EXPECT_EQ(b.controls()->GetCount(), 2);
    // Only two controls exist, so index 7 is refused with null.
    EXPECT_EQ(b.controls()->SetControlType(7, JQW_CONTROL_EDIT), nullptr);
}

TEST(ControlsTest, CompareIgnoresTemporaryControlsAndSnapshots)
{
    Bar one, two;
    for (Bar* b : { &one, &two }) {
        b->controls()->Add(JQW_CONTROL_BUTTON, 1)->SetCaption(CString(u"One"));
        b->controls()->Add(JQW_CONTROL_BUTTON, 2)->SetBeginGroup(TRUE);
    }
    // The temporary controls have different ids and sit at opposite ends, so a comparison by plain
    // index would fail. From here index 1 in `one` is the control with id 1, while in `two` it is
    // the one with id 2.
    one.controls()->Add(JQW_CONTROL_BUTTON, 9148, CString(), 0, TRUE);
    two.controls()->Add(JQW_CONTROL_BUTTON, 9149, CString(), -1, TRUE);
    EXPECT_TRUE(one.controls()->Compare(two.controls()));
    two.controls()->GetAt(1)->SetBeginGroup(FALSE);
    EXPECT_FALSE(one.controls()->Compare(two.controls()));

    // Without a snapshot the collection counts as changed. CreateOriginalControls makes the
    // reference that later calls compare with, and it leaves out the temporary control, hence a
    // count of 2.
    EXPECT_TRUE(one.controls()->IsChanged());
    one.controls()->CreateOriginalControls();
    EXPECT_FALSE(one.controls()->IsChanged());
    EXPECT_EQ(one.controls()->GetOriginalControls()->GetCount(), 2);
    one.controls()->GetAt(1)->SetHideFlags(jqwHideCustomize);
    EXPECT_TRUE(one.controls()->IsChanged());

    // Duplicate skips the temporary control as well, and with TRUE the copy also gets a snapshot.
    CJQWControls* copy = one.controls()->Duplicate(TRUE);
    EXPECT_EQ(copy->GetCount(), 2);
    EXPECT_NE(copy->GetOriginalControls(), nullptr);
    copy->InternalRelease();
}

TEST(ControlPopupTest, CopiesShareOrCloneTheChildBar)
{
    CJQWControlPopup* popup = CJQWControlPopup::CreateControlPopup(JQW_CONTROL_POPUP);
    auto* child = new CJQWCommandBar;
    child->GetControls()->Add(JQW_CONTROL_BUTTON, 5);
    popup->SetCommandBar(child);
    child->InternalRelease();

    // Reads the count from what InternalAddRef returns, less the reference just added, and then
    // takes that reference back, so the count ends as it began.
    auto references = [](CJQWCommandBar* bar) {
        const DWORD count = bar->InternalAddRef() - 1;
        bar->InternalRelease();
        return count;
    };
    const DWORD before = references(child);
    // Clone(FALSE) points at the same child bar and adds one reference. Clone(TRUE) makes a bar of
    // its own, so adding a button to it leaves the original with one control. Compare looks into
    // the child bars, which is why that button makes the two popups differ.
    CJQWControl* shallow = popup->Clone(FALSE);
    EXPECT_EQ(shallow->GetCommandBar(), child);
    EXPECT_EQ(references(child), before + 1);
    CJQWControl* deep = popup->Clone(TRUE);
    ASSERT_NE(deep->GetCommandBar(), nullptr);
    EXPECT_NE(deep->GetCommandBar(), child);
    EXPECT_EQ(deep->GetCommandBar()->GetControlCount(), 1);
    EXPECT_TRUE(deep->Compare(popup));
    deep->GetCommandBar()->GetControls()->Add(JQW_CONTROL_BUTTON, 6);
    EXPECT_FALSE(deep->Compare(popup));
    EXPECT_EQ(child->GetControlCount(), 1);

    // The shallow copy holds its own reference: the child outlives the original.
    popup->InternalRelease();
    EXPECT_EQ(shallow->GetCommandBar()->GetControlCount(), 1);
    shallow->InternalRelease();
    deep->InternalRelease();
}

TEST(ControlPopupTest, SplitPopupWithCommandPartOnlyDoesNotOpen)
{
    CJQWControlPopup* popup = CJQWControlPopup::CreateControlPopup(JQW_CONTROL_SPLIT_BUTTON_POPUP);
    auto* child = new CJQWCommandBar;
    popup->SetCommandBar(child);
    child->InternalRelease();
    // The value 3 enables only the command part of the split button, so opening is refused
    // although a child bar is attached.
    popup->SetEnabled(3);
    EXPECT_FALSE(popup->SetPopupOpen(TRUE));
    EXPECT_FALSE(popup->IsPopupOpen());
    popup->InternalRelease();
}

// Six menu entries give four controls: a separator becomes the begin-group mark of the entry after
// it, even when it comes first in the menu.
TEST(CommandBarTest, LoadMenuGroupsChecksAndSubmenuIds)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_CHECKED, 101, u"&First\tCtrl+F");
    menu.AppendMenu(MF_STRING | MF_GRAYED, 102, u"&Second");
    menu.AppendMenu(MF_SEPARATOR);
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, 201, u"Inner");
    // Detach hands the submenu to `menu`, which destroys it along with itself; otherwise both
    // CMenu objects would destroy the same handle. The number after the tab becomes the popup's
    // id, while for an ordinary entry the text there is the shortcut.
    menu.AppendMenu(MF_POPUP, UINT_PTR(sub.Detach()), u"Word\t4711");
    menu.AppendMenu(MF_STRING | MF_MENUBARBREAK, 103, u"Third");

    Bar b;
    ASSERT_TRUE(b.bar->LoadMenu(&menu));
    CJQWControls* controls = b.controls();
    ASSERT_EQ(controls->GetCount(), 4);
    CJQWControl* first = controls->GetAt(0);
    EXPECT_TRUE(first->GetBeginGroup());
    EXPECT_EQ(first->GetChecked(), 1);
    EXPECT_EQ(Narrow(first->GetCaption()), "&First");
    EXPECT_EQ(Narrow(first->GetShortcutText()), "Ctrl+F");
    EXPECT_FALSE(controls->GetAt(1)->GetEnabled());
    CJQWControl* word = controls->GetAt(2);
    EXPECT_EQ(word->GetType(), JQW_CONTROL_POPUP);
    EXPECT_EQ(word->GetID(), 4711);
    EXPECT_EQ(Narrow(word->GetCaption()), "Word");
    EXPECT_TRUE(word->GetBeginGroup());
    CJQWControl* third = controls->GetAt(3);
    // A menu bar break has two effects: the control starts a new row and also begins a group.
    EXPECT_TRUE(third->GetFlags() & jqwFlagWrapRow);
    EXPECT_TRUE(third->GetBeginGroup());

    // This CMenu has no menu attached, so LoadMenu has nothing to read and reports failure.
    CMenu notMenu;
    EXPECT_FALSE(b.bar->LoadMenu(&notMenu));
}

// For a rectangle from 10 to 40 the left edge takes x = 10 to 12 and the right edge x = 38 and 39;
// 40 is already outside. The point must also lie within the height: x = 10 counts at y = 5 but not
// at y = 25.
TEST(ControlTest, CustomizeResizeEdge)
{
    CJQWControlButton control;
    control.SetRect(CRect(10, 0, 40, 20));
    const struct {
        int x;
        bool edge;
    } cases[] = { { 9, false }, { 10, true }, { 11, true }, { 12, true }, { 13, false }, { 25, false }, { 37, false },
        { 38, true }, { 39, true }, { 40, false } };
    for (const auto& c : cases)
        EXPECT_EQ(control.IsCustomizeResizeEdge(CPoint(c.x, 5)) != FALSE, c.edge) << c.x;
    EXPECT_FALSE(control.IsCustomizeResizeEdge(CPoint(10, 25)));
}

TEST(ControlTest, AccessibleNameRoleAndState)
{
    Bar toolbar;
    CJQWControl* button = toolbar.controls()->Add(JQW_CONTROL_BUTTON, 0);
    button->SetCaption(CString(u"&Save\tCtrl+S"));
    button->SetDescription(CString(u"Saves the stack"));
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = 0;
    VARIANT other = self;
    other.lVal = 3;

    // The name loses its ampersand but keeps the tab and the shortcut, unlike GetCaption. Without
    // a caption the tooltip is used.
    BSTR name = nullptr;
    ASSERT_EQ(button->GetAccName(self, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Save\tCtrl+S");
    SysFreeString(name);
    // The button has no child elements, so only id 0, the control itself, is accepted.
    EXPECT_EQ(button->GetAccName(other, &name), E_INVALIDARG);

    CJQWControl* tipOnly = toolbar.controls()->Add(JQW_CONTROL_BUTTON, 0);
    tipOnly->SetTooltip(CString(u"Tip"));
    ASSERT_EQ(tipOnly->GetAccName(self, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Tip");
    SysFreeString(name);

    VARIANT role;
    ASSERT_EQ(button->GetAccRole(self, &role), S_OK);
    EXPECT_EQ(role.lVal, 43);
    CJQWControl* popup = toolbar.controls()->Add(JQW_CONTROL_POPUP, 0);
    auto* child = new CJQWCommandBar;
    static_cast<CJQWControlPopup*>(popup)->SetCommandBar(child);
    child->InternalRelease();
    popup->GetAccRole(self, &role);
    EXPECT_EQ(role.lVal, 57);
    Bar menu;
    // The role depends on the bar as well as on the control: the same button type reports 43 on a
    // toolbar and 12 on a popup bar.
    menu.bar->SetType(jqwBarTypePopup);
    CJQWControl* item = menu.controls()->Add(JQW_CONTROL_BUTTON, 0);
    item->GetAccRole(self, &role);
    EXPECT_EQ(role.lVal, 12);

    VARIANT state;
    button->SetChecked(1);
    button->SetEnabled(0);
    ASSERT_EQ(button->GetAccState(self, &state), S_OK);
    // Focusable, unavailable, checked, and invisible: the bar has no window shown.
    EXPECT_EQ(state.lVal, 0x100000 | 0x1 | 0x10 | 0x8000);
    popup->GetAccState(self, &state);
    EXPECT_EQ(state.lVal & 0x40000000, 0x40000000);

    LONG children = -1;
    popup->GetAccChildCount(&children);
    // The attached bar counts as one child even though it has no controls; a plain button has
    // none.
    EXPECT_EQ(children, 1);
    button->GetAccChildCount(&children);
    EXPECT_EQ(children, 0);
    // The values start at 1 so that the zero sum proves they were written. Without a window the
    // call still succeeds and gives an empty location.
    LONG l = 1, t = 1, w = 1, h = 1;
    EXPECT_EQ(button->AccLocation(&l, &t, &w, &h, self), S_OK);
    EXPECT_EQ(l + t + w + h, 0);
}
