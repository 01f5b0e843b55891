// The quick-access toolbar: its commands in two collections at once, the context menu and the
// drop-down with their items, the commands they carry, the overflow popup and the saved list.
#include "RibbonTest.h"

#include "platform/framework/Archive.h"
#include "platform/framework/DC.h"
#include "platform/framework/GdiClasses.h"
#include "platform/framework/File.h"
#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/IdleScript.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ToolTipContext.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/ribbon/RibbonPaint.h"
#include "toolkit/ribbon/RibbonQuickAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>

namespace {

// Drives the quick-access toolbar through a live frame and compares two views of its commands: the
// toolbar's own collection and the front of the ribbon's control collection, which must hold the
// same objects in the same order. Commands are added, removed, overflowed, saved and loaded,
// mostly by injected clicks on rectangles that the last layout produced, so messages must be
// pumped or the frame resized before a rectangle is read. A context menu runs a loop of its own,
// so what happens inside it is queued before the click. The frame's records of menus and commands
// show what reached the program.
class RibbonQuickAccessTest : public RibbonTest {
protected:
    void Create(int width = 1000)
    {
        m_test.Create(CRect(0, 0, width, 400));
        ::SetActiveWindow(m_test.frame->GetSafeHwnd());
        m_test.Pump();
    }
    CJQWRibbonQuickAccessControls* Commands() const { return m_test.ribbon->GetQuickAccessControls(); }

    // Item id -> (visible, enabled) of a popup's items with an id of the ribbon's menus.
    static std::map<int, std::pair<bool, bool>> Items(CJQWPopupBar* popup)
    {
        std::map<int, std::pair<bool, bool>> items;
        for (int i = 0; i < popup->GetControls()->GetCount(); ++i) {
            CJQWControl* item = popup->GetControls()->GetAt(i);
            // An id that occurred twice would keep the state of the later item, since the map
            // entry is overwritten.
            if (item->GetID() >= 9605 && item->GetID() <= 9614)
                items[item->GetID()] = { item->IsVisible() != FALSE, item->GetEnabled() != FALSE };
        }
        return items;
    }
    // An item the popup does not have reads as hidden, because operator[] inserts a pair of two
    // false values for it. Where absence itself matters, use FindControl instead.
    static bool Shown(CJQWPopupBar* popup, int id) { return Items(popup)[id].first; }

    // Right-clicks `control` on the ribbon and, inside the menu's loop, clicks the item `id`.
    void ChooseFromContextMenu(CJQWControl* control, int id)
    {
        // The step is queued before the right click, because the click starts the menu's loop and
        // the step has to run inside it. A fatal assertion in the lambda leaves the lambda and not
        // the test.
        testkit::IdleScript idle;
        const size_t before = m_test.frame->m_contextMenus.size();
        idle.Then([&] {
            ASSERT_EQ(m_test.frame->m_contextMenus.size(), before + 1);
            CJQWPopupBar* popup = m_test.frame->m_contextMenus.back().second;
            CJQWControl* item = popup->GetControls()->FindControl(id);
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(item->IsVisible());
            const CPoint c = item->GetRect().CenterPoint();
            // The item's rectangle is relative to the popup's window, so the point is converted
            // with that window and not with the ribbon's, as the right click below does it.
            testkit::Click(testkit::ClientPoint(popup->GetSafeHwnd(), c.x, c.y));
        });
        testkit::Click(m_test.At(control->GetRect().CenterPoint()), testkit::Button::Right);
        m_test.Pump();
        // A step still pending would mean that no menu loop ran, and that the checks inside the
        // step were skipped without a failure.
        EXPECT_EQ(idle.Pending(), 0u);
    }
    // As many of the ribbon's first controls as the toolbar has commands.
    std::vector<CJQWControl*> Front() const
    {
        // Counts from index 0, so the result matches QuickAccess() as long as the ribbon has no
        // system button. With one, the commands begin at index 1.
        std::vector<CJQWControl*> front;
        CJQWControls* controls = Ribbon()->GetControls();
        for (int i = 0; i < Commands()->GetCount(); ++i)
            front.push_back(controls->GetAt(i));
        return front;
    }
    std::vector<CJQWControl*> QuickAccess() const
    {
        std::vector<CJQWControl*> list;
        for (int i = 0; i < Commands()->GetCount(); ++i)
            list.push_back(Commands()->GetAt(i));
        return list;
    }
    // Four more commands, and the ribbon narrowed until the more button shows (the drop-down then
    // goes into its popup). Returns the more button.
    CJQWControl* OverflowIntoTheMoreButton()
    {
        // With the three commands the fixture starts with, the toolbar then has seven.
        for (int id : { ID_TEST_CUT, ID_TEST_COPY, ID_TEST_PASTE, ID_TEST_FIND })
            Commands()->Add(NewButton(id, u"Command"));
        CJQWControl* more = Ribbon()->GetQuickAccessMoreButton();
        // Tries 1000, 996 and so on down to 252. The lower bound ends the search even if the
        // button never shows, so callers check its visibility themselves.
        for (int width = 1000; width > 250 && !more->IsVisible(); width -= 4)
            m_test.Resize(width);
        return more;
    }
    // The caller gets the object with the reference from its creation. A collection it is added to
    // takes that reference over; a button that joins none has to be released by the test.
    CJQWControl* NewButton(int id, const CString& caption) const
    {
        auto* control = static_cast<CJQWControl*>(RUNTIME_CLASS(CJQWControlButton)->CreateObject());
        control->SetID(id);
        control->SetCaption(caption);
        control->SetStyle(JQW_STYLE_ICON);
        return control;
    }

};

} // namespace

TEST_F(RibbonQuickAccessTest, ACommandStandsInBothCollectionsAndLeavesBothFromEither)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    // In order at the front of the ribbon's controls, as the same objects.
    EXPECT_EQ(Front(), QuickAccess());
    for (CJQWControl* command : QuickAccess()) {
        // The command names the ribbon's collection as its own, although the toolbar's collection
        // lists it as well.
        EXPECT_EQ(command->GetControls(), ribbon->GetControls());
        EXPECT_EQ(command->GetParent(), ribbon);
        EXPECT_TRUE(ribbon->IsQuickAccessControl(command));
    }
    // A group's control is never a quick-access one.
    EXPECT_FALSE(ribbon->IsQuickAccessControl(m_test.Control(ID_TEST_BOLD)));

    // Removed through the ribbon's collection: gone from the toolbar too.
    CJQWControl* undo = m_test.quickAccess[1];
    // This extra reference keeps the object alive through the removal, so that its cleared
    // collection can still be read afterwards.
    undo->InternalAddRef();
    ribbon->GetControls()->Remove(undo);
    EXPECT_EQ(QuickAccess(), std::vector<CJQWControl*>({ m_test.quickAccess[0], m_test.quickAccess[2] }));
    EXPECT_EQ(undo->GetControls(), nullptr);
    undo->InternalRelease();

    // Removed through the toolbar's collection: gone from the ribbon's.
    CJQWControl* redo = m_test.quickAccess[2];
    // No extra reference is taken here, so the removed command is looked up by its id and the
    // pointer is not used again.
    Commands()->Remove(redo);
    EXPECT_EQ(ribbon->GetControls()->FindControl(ID_TEST_REDO), nullptr);
    EXPECT_EQ(Front(), QuickAccess());

    // With a system button the commands follow it.
    CJQWControl* system = NewButton(0, u"File");
    system->SetFlags(jqwFlagNoMovable);
    ribbon->SetSystemButton(system);
    Commands()->Add(NewButton(ID_TEST_CUT, u"Cut"));
    // Save is left of the first three commands, and Cut makes two.
    ASSERT_EQ(Commands()->GetCount(), 2);
    EXPECT_EQ(ribbon->GetControls()->GetAt(0), system);
    EXPECT_EQ(ribbon->GetControls()->GetAt(1), Commands()->GetAt(0));
    EXPECT_EQ(ribbon->GetControls()->GetAt(2), Commands()->GetAt(1));
    // Removing the system button makes the ribbon forget it.
    ribbon->GetControls()->Remove(system);
    EXPECT_EQ(ribbon->GetSystemButton(), nullptr);
}

// Menus are created here without being shown, so the items can be examined directly and no loop
// has to be served. Three kinds of control run through a table first; duplicates, customization
// switched off and a hidden toolbar follow, each changing the ribbon's state for the steps after
// it.
TEST_F(RibbonQuickAccessTest, TheContextMenuItemsFollowTheControlAndTheSiteSeesThePopup)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWControl* bold = m_test.Control(ID_TEST_BOLD);
    CJQWControl* fixed = NewButton(ID_TEST_ITALIC, u"Fixed");
    fixed->SetFlags(jqwFlagNoMovable);
    // The fixed button is a command on the toolbar, so the missing remove item comes from its flag
    // and not from its place.
    Commands()->Add(fixed);

    struct Case {
        const char* name;
        CJQWControl* control;
        bool remove, add, addEnabled, below, above;
    };
    // The toolbar starts above the ribbon, so where position items are offered it is the one for
    // moving it below.
    const Case cases[] = {
        // A quick-access command: remove, and the place it is not in.
        { "command", m_test.quickAccess[0], true, false, false, true, false },
        // A group's control: add, no position items.
        { "group control", bold, false, true, true, false, false },
        // Flag 0x10: neither add nor remove, but the position items.
        { "fixed", fixed, false, false, false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the single entry expected below belongs to this case's
        // menu.
        m_test.frame->m_contextMenus.clear();
        CJQWPopupBar* popup = ribbon->CreateContextMenu(c.control);
        ASSERT_NE(popup, nullptr);
        // The site is told with the ribbon and the popup.
        ASSERT_EQ(m_test.frame->m_contextMenus.size(), 1u);
        EXPECT_EQ(m_test.frame->m_contextMenus[0], std::make_pair(static_cast<CJQWCommandBar*>(ribbon), popup));
        auto items = Items(popup);
        EXPECT_EQ(items[9605].first, c.remove);
        EXPECT_EQ(items[9606].first, c.add);
        // The enabled state is compared just where the item is expected to show; for a hidden or
        // absent item it says nothing.
        if (c.add) {
            EXPECT_EQ(items[9606].second, c.addEnabled);
        }
        EXPECT_EQ(items[9608].first, c.below);
        EXPECT_EQ(items[9610].first, c.above);
        EXPECT_TRUE(items[9607].first);
        EXPECT_TRUE(items[9612].first);
        // The toolbars list stands third and begins a group.
        EXPECT_EQ(popup->GetControls()->GetAt(2)->GetID(), JQW_ID_TOOLBARLIST);
        // The menu comes with a reference that the caller gives back. The pointer recorded by the
        // frame is not used after this, as the list is cleared before it is read again.
        popup->InternalRelease();
    }

    // Adding a command already on the toolbar: disabled unless duplicates are allowed.
    CJQWControl* save = NewButton(ID_TEST_SAVE, u"Save");
    // The button is a new object in no collection and shares just its id with the first command on
    // the toolbar, so it is the id that makes it a duplicate.
    CJQWPopupBar* popup = ribbon->CreateContextMenu(save);
    EXPECT_EQ(Items(popup)[9606], std::make_pair(true, false));
    popup->InternalRelease();
    ribbon->AllowQuickAccessDuplicates(TRUE);
    popup = ribbon->CreateContextMenu(save);
    EXPECT_EQ(Items(popup)[9606], std::make_pair(true, true));
    popup->InternalRelease();
    // The button never joined a collection, so its first reference is still the test's to release.
    save->InternalRelease();

    // Not customizable: no add or remove, and "Customize" instead of the long text.
    ribbon->AllowQuickAccessCustomization(FALSE);
    popup = ribbon->CreateContextMenu(bold);
    EXPECT_FALSE(Shown(popup, 9606));
    EXPECT_EQ(popup->GetControls()->FindControl(9607)->GetCaption(), CString(u"Customize"));
    popup->InternalRelease();

    // A hidden toolbar: the command bars' toolbars menu, told to the site all the same.
    ribbon->ShowQuickAccess(FALSE);
    m_test.frame->m_contextMenus.clear();
    popup = ribbon->CreateContextMenu(bold);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(m_test.frame->m_contextMenus.size(), 1u);
    EXPECT_EQ(m_test.frame->m_contextMenus[0].second, popup);
    // The item is absent from this menu altogether, which Shown() could not tell from a hidden
    // one.
    EXPECT_EQ(popup->GetControls()->FindControl(9606), nullptr);
    popup->InternalRelease();
}

// One session of successive right clicks, in which each menu choice changes the state the next one
// starts from. The order matters: the copy made first is the control clicked for the toolbar's
// items, and the last choice takes it off again.
TEST_F(RibbonQuickAccessTest, RightClicksAddAControlMoveTheToolbarAndMinimize)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    testkit::AfterLoop after;
    CJQWControl* bold = m_test.Control(ID_TEST_BOLD);
    ChooseFromContextMenu(bold, 9606);
    ASSERT_EQ(Commands()->GetCount(), 4);
    CJQWControl* copy = Commands()->GetAt(3);
    // The group keeps its own button and the toolbar gets a second object with the same id.
    EXPECT_NE(copy, bold);
    EXPECT_EQ(copy->GetID(), ID_TEST_BOLD);
    EXPECT_EQ(copy->GetRibbonGroup(), nullptr);
    EXPECT_TRUE(copy->IsVisible());
    // Without this the next check would prove nothing, since a copy that had simply kept the style
    // of the original could pass too.
    ASSERT_NE(bold->GetStyle(), 0);
    EXPECT_EQ(copy->GetStyle(), 0) << "a button joins in the toolbar's own style";
    EXPECT_EQ(Front(), QuickAccess());
    // The next right click aims at the centre of this rectangle, so the copy must already have
    // been laid out.
    EXPECT_FALSE(copy->GetRect().IsRectEmpty());

    // On the toolbar now: "Show below", then "Show above" from below.
    ChooseFromContextMenu(copy, 9608);
    EXPECT_TRUE(ribbon->IsQuickAccessBelow());
    // The move has to be laid out before the copy's rectangle is read, both for the check below
    // and for the next right click.
    m_test.Pump();
    EXPECT_GE(copy->GetRect().top, ribbon->GetGroupsRect().bottom);
    ChooseFromContextMenu(copy, 9610);
    EXPECT_FALSE(ribbon->IsQuickAccessBelow());

    // "Minimize the Ribbon" toggles.
    ChooseFromContextMenu(bold, 9612);
    EXPECT_TRUE(ribbon->IsMinimized());
    m_test.Pump();
    // The second toggle starts from the copy, because the toolbar can still be clicked while the
    // ribbon is minimized.
    ChooseFromContextMenu(copy, 9612);
    EXPECT_FALSE(ribbon->IsMinimized());

    // "Customize" goes to the program as its command.
    ChooseFromContextMenu(copy, 9607);
    // The list holds this one command although five items were chosen before it: adding, moving
    // and minimizing are done by the ribbon itself and do not reach the program as commands.
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ 9607 }));

    // And off again.
    m_test.Pump();
    ChooseFromContextMenu(copy, 9605);
    EXPECT_EQ(Commands()->GetCount(), 3);
    // With the copy gone, a search by id finds the group's own button.
    EXPECT_EQ(ribbon->GetControls()->FindControl(0, ID_TEST_BOLD, FALSE, FALSE), bold);
    after.Check();
}

// The default list is Save, Undo and Find, while the toolbar starts with Save, Undo and Redo. That
// gives two defaults that are switched on, one that is off, and one command on the toolbar that
// the menu does not list.
TEST_F(RibbonQuickAccessTest, TheDropDownSwitchesDefaultCommandsOnAndOff)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    auto* defaults = new CJQWOriginalControls;
    for (auto [id, caption] : { std::pair { ID_TEST_SAVE, u"Save" }, std::pair { ID_TEST_UNDO, u"Undo" }, std::pair { ID_TEST_FIND, u"Find" } })
        defaults->AddControl(NewButton(id, CString(caption)));
    Commands()->SetOriginalControls(defaults);
    // The toolbar keeps the list, which is read again below through GetOriginalControls(), so the
    // test gives up the reference from its creation.
    defaults->InternalRelease();

    CJQWControl* dropDown = ribbon->GetQuickAccessMenuButton();
    auto open = [&] {
        testkit::Click(m_test.At(dropDown->GetRect().CenterPoint()));
        m_test.Pump();
        auto* popup = dynamic_cast<CJQWPopupBar*>(dropDown->GetCommandBar());
        // A lambda that returns a value cannot use the ASSERT macros, so the failure is only noted
        // here and each caller stops on null.
        EXPECT_TRUE(popup && popup->GetSafeHwnd() && popup->IsTrackingMode());
        return popup;
    };
    auto checks = [](CJQWPopupBar* popup) {
        std::vector<std::pair<CString, int>> list;
        // Entries are picked by their class, so the title and the other menu items are left out
        // and the order of the rest is kept.
        for (int i = 0; i < popup->GetControls()->GetCount(); ++i)
            if (auto* item = dynamic_cast<CJQWRibbonBar::CControlQuickAccessCommand*>(popup->GetControls()->GetAt(i)))
                list.emplace_back(item->GetCaption(), item->GetChecked());
        return list;
    };
    CJQWPopupBar* popup = open();
    ASSERT_NE(popup, nullptr);
    // The drop-down tells the site too; the title is a bold label, the commands follow it.
    EXPECT_EQ(m_test.frame->m_contextMenus.back().second, popup);
    CJQWControl* title = popup->GetControls()->FindControl(9614);
    EXPECT_EQ(title->GetType(), JQW_CONTROL_LABEL);
    EXPECT_TRUE(title->IsVisible());
    // Redo is missing because the menu lists the defaults, not what the toolbar holds.
    EXPECT_EQ(checks(popup), (std::vector<std::pair<CString, int>> { { u"Save", 1 }, { u"Undo", 1 }, { u"Find", 0 } }));

    // Switching Undo off removes the command from both collections.
    auto click = [&](CJQWPopupBar* bar, int index) {
        const CPoint c = bar->GetControls()->GetAt(index)->GetRect().CenterPoint();
        testkit::Click(testkit::ClientPoint(bar->GetSafeHwnd(), c.x, c.y));
        m_test.Pump();
    };
    // The commands stand right after the title in the order of the defaults: one further is Save,
    // two is Undo, three is Find.
    click(popup, title->GetIndex() + 2);
    // Redo stays, although it is no default: switching one entry off leaves the other commands
    // alone.
    EXPECT_EQ(QuickAccess(), std::vector<CJQWControl*>({ m_test.quickAccess[0], m_test.quickAccess[2] }));
    EXPECT_EQ(ribbon->GetControls()->FindControl(ID_TEST_UNDO), nullptr);

    // Switching Find on appends a copy at the end.
    popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(checks(popup), (std::vector<std::pair<CString, int>> { { u"Save", 1 }, { u"Undo", 0 }, { u"Find", 0 } }));
    // The title is looked up again in the popup just opened, so no index is carried over from the
    // earlier one.
    click(popup, popup->GetControls()->FindControl(9614)->GetIndex() + 3);
    ASSERT_EQ(Commands()->GetCount(), 3);
    EXPECT_EQ(Commands()->GetAt(2)->GetID(), ID_TEST_FIND);
    // The toolbar holds a copy, and the default list keeps its own object for the next time the
    // command is switched on.
    EXPECT_NE(Commands()->GetAt(2), Commands()->GetOriginalControls()->GetAt(2));
    EXPECT_EQ(Front(), QuickAccess());

    // Back to the defaults.
    EXPECT_TRUE(ribbon->ResetQuickAccessControls(FALSE));
    // The count was three before the reset as well, so it is the id that shows the change: index 1
    // held Redo and now holds Undo again.
    ASSERT_EQ(Commands()->GetCount(), 3);
    EXPECT_EQ(Commands()->GetAt(1)->GetID(), ID_TEST_UNDO);
    EXPECT_EQ(Front(), QuickAccess());
}

TEST_F(RibbonQuickAccessTest, AGalleryJoinsTheToolbarAsAPopupButton)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    // The gallery lives in a collection of its own, outside the ribbon, and is offered to the menu
    // from there.
    auto* scratch = new CJQWControls;
    CJQWControl* gallery = scratch->Add(JQW_CONTROL_GALLERY, ID_TEST_SHAPES);
    ASSERT_NE(gallery, nullptr);
    CJQWPopupBar* popup = ribbon->CreateContextMenu(gallery);
    CJQWControl* add = popup->GetControls()->FindControl(9606);
    ASSERT_TRUE(add->IsVisible() && add->GetEnabled());
    // The menu was created but not shown, so its item is executed directly instead of being
    // clicked.
    add->Execute();
    ASSERT_EQ(Commands()->GetCount(), 4);
    EXPECT_EQ(Commands()->GetAt(3)->GetType(), JQW_CONTROL_GALLERY);
    // The copy is still a gallery but takes style 2, whereas a plain button joins with style 0.
    EXPECT_EQ(Commands()->GetAt(3)->GetStyle(), 2);
    // The menu goes first, as its add item refers to the gallery that the collection still owns.
    popup->InternalRelease();
    scratch->InternalRelease();
}

// Records the sizes of all seven commands while they fit, narrows the frame until three drop out,
// then compares the popup's row with those records. The captions make the commands wider than
// icons alone, so a popup that fell back to icons would fail the size check.
TEST_F(RibbonQuickAccessTest, TheMorePopupHoldsTheOverflowThenTheDropDown)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    for (int id : { ID_TEST_CUT, ID_TEST_COPY, ID_TEST_PASTE, ID_TEST_FIND }) {
        CJQWControl* command = NewButton(id, u"Command");
        command->SetStyle(JQW_STYLE_ICON_AND_CAPTION);
        Commands()->Add(command);
    }
    m_test.Pump();
    // Each command's size on the toolbar while all of them fit.
    std::map<int, CSize> onToolbar;
    // Taken now, because three of these commands will be hidden by the time the popup is measured.
    // The ids are all different, so they can serve as keys.
    for (CJQWControl* command : QuickAccess())
        onToolbar[command->GetID()] = command->GetRect().Size();
    // Narrower until exactly three of the seven do not fit.
    auto overflow = [&] {
        std::vector<int> ids;
        // A command that does not fit is marked with this hide flag, which makes the overflow
        // readable without measuring.
        for (CJQWControl* command : QuickAccess())
            if (command->GetHideFlags() & jqwHideRibbonWrap)
                ids.push_back(command->GetID());
        return ids;
    };
    int width = 1000;
    // Small steps let the commands drop out one by one; a coarse step could go from two hidden
    // commands straight to four and miss the case wanted here.
    for (; width > 250 && overflow().size() < 3; width -= 2)
        m_test.Resize(width);
    const std::vector<int> hidden = overflow();
    ASSERT_EQ(hidden.size(), 3u);
    // The toolbar gives up its commands from the end: of the seven, the first four, up to Cut,
    // still fit.
    EXPECT_EQ(hidden, std::vector<int>({ ID_TEST_COPY, ID_TEST_PASTE, ID_TEST_FIND }));
    CJQWControl* more = ribbon->GetQuickAccessMoreButton();
    ASSERT_TRUE(more->IsVisible());

    testkit::Click(m_test.At(more->GetRect().CenterPoint()));
    m_test.Pump();
    CJQWCommandBar* popup = more->GetCommandBar();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetSafeHwnd());
    // Three hidden commands and the drop-down button make four.
    ASSERT_EQ(popup->GetControls()->GetCount(), 4);
    for (int i = 0; i < 3; ++i) {
        CJQWControl* clone = popup->GetControls()->GetAt(i);
        EXPECT_EQ(clone->GetID(), hidden[size_t(i)]);
        EXPECT_TRUE(clone->IsVisible());
        EXPECT_FALSE(clone->GetRect().IsRectEmpty());
    }
    EXPECT_EQ(popup->GetControls()->GetAt(3)->GetID(), JQW_ID_RIBBON_QUICKACCESS_POPUP);
    EXPECT_EQ(popup->GetMRUWidth(), 300);
    // The toolbar's own buttons, in one row, the drop-down last.
    const CRect first = popup->GetControls()->GetAt(0)->GetRect();
    for (int i = 0; i < 4; ++i) {
        const CRect rect = popup->GetControls()->GetAt(i)->GetRect();
        // The drop-down at index 3 is left out, since no size was recorded for it.
        if (i < 3) {
            EXPECT_EQ(rect.Size(), onToolbar[hidden[size_t(i)]]) << i;
        }
        // Centres are compared rather than top edges, so that the drop-down may differ in height
        // from the commands.
        EXPECT_EQ(rect.CenterPoint().y, first.CenterPoint().y) << i;
        if (i > 0) {
            // Each item starts exactly where the one before it ends, with no gap between them.
            EXPECT_EQ(rect.left, popup->GetControls()->GetAt(i - 1)->GetRect().right) << i;
        }
    }
    // Three pixels of border on every side of the row.
    int top = INT_MAX, bottom = 0;
    // The items need not be equally high, so the row's extent is the smallest top and the largest
    // bottom of the four.
    for (int i = 0; i < 4; ++i) {
        top = std::min(top, int(popup->GetControls()->GetAt(i)->GetRect().top));
        bottom = std::max(bottom, int(popup->GetControls()->GetAt(i)->GetRect().bottom));
    }
    EXPECT_EQ(first.left, 3);
    EXPECT_EQ(top, 3);
    CRect client;
    popup->GetClientRect(&client);
    // The client area is measured from its own corner: if the last item ended at 200 and the
    // lowest bottom were 25, it would have to be 203 by 28.
    EXPECT_EQ(client.Size(), CSize(popup->GetControls()->GetAt(3)->GetRect().right + 3, bottom + 3));
    // Written for people to look at; no check compares this picture.
    testkit::SavePng(testkit::CaptureWindow(popup->GetSafeHwnd()), testkit::TestOutputFolder() + "/ribbon_more_popup.png");
    // A command run from there reaches the program.
    const CPoint c = popup->GetControls()->GetAt(0)->GetRect().CenterPoint();
    testkit::Click(testkit::ClientPoint(popup->GetSafeHwnd(), c.x, c.y));
    m_test.Pump();
    // Copy was the first command to overflow, so it is the first item of the popup.
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ ID_TEST_COPY }));
}

TEST_F(RibbonQuickAccessTest, TheDropDownAndMoreButtonsTakeTheThemesRowHeightWhateverTheButtonSize)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    // A button size of its own that the two small buttons must not follow; the resize then lays
    // the toolbar out with it.
    ribbon->SetButtonSize(CSize(30, 30));
    m_test.Resize(1000);
    const int h = JQWGetRibbonPaint(ribbon->GetPaintManager())->GetControlRowHeight();
    ASSERT_TRUE(ribbon->GetQuickAccessMenuButton()->IsVisible());
    // The width is a whole-number share of the height, rounded down: a row of 22 gives 13, and one
    // of 24 gives 312 / 22 = 14.
    EXPECT_EQ(ribbon->GetQuickAccessMenuButton()->GetRect().Size(), CSize(h * 13 / 22, h));
    CJQWControl* more = OverflowIntoTheMoreButton();
    ASSERT_TRUE(more->IsVisible());
    EXPECT_EQ(more->GetRect().Size(), CSize(h * 13 / 22, h));
}

TEST_F(RibbonQuickAccessTest, TheSavedListIsReadBackIntoBothCollections)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    Commands()->Add(NewButton(ID_TEST_FIND, u"Find"));
    CMemFile memory;
    {
        // The archive ends with this block, and closing it flushes its buffer into the memory
        // file. Otherwise the loads below could find the list incomplete.
        CArchive archive(&memory, CArchive::store);
        CJQWPropExchangeArchive exchange(archive);
        // DoPropExchange is called directly here, so the schema is set by hand and has to be the
        // same number for storing and loading.
        exchange.SetSchema(23);
        ribbon->DoPropExchange(&exchange);
    }
    // Into the live ribbon after changing it, and into a new one.
    Commands()->RemoveAll();
    Commands()->Add(NewButton(650, u"Gone"));
    // The second ribbon has no frame and starts without the saved commands, so what it holds
    // afterwards must come from the file.
    auto* other = static_cast<CJQWRibbonBar*>(RUNTIME_CLASS(CJQWRibbonBar)->CreateObject());
    for (CJQWRibbonBar* target : { ribbon, other }) {
        // Each round reads the same bytes from the start; the previous store or load has moved the
        // position.
        memory.SeekToBegin();
        CArchive archive(&memory, CArchive::load);
        CJQWPropExchangeArchive exchange(archive);
        exchange.SetSchema(23);
        target->DoPropExchange(&exchange);
        CJQWRibbonQuickAccessControls* commands = target->GetQuickAccessControls();
        ASSERT_EQ(commands->GetCount(), 4);
        const int ids[] = { ID_TEST_SAVE, ID_TEST_UNDO, ID_TEST_REDO, ID_TEST_FIND };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(commands->GetAt(i)->GetID(), ids[i]);
            // Equal indexes are right here because neither ribbon has a system button in front of
            // its commands.
            EXPECT_EQ(target->GetControls()->GetAt(i), commands->GetAt(i));
        }
        // The command added after saving is gone, so loading replaces the list and does not append
        // to it.
        EXPECT_EQ(target->GetControls()->FindControl(650), nullptr);
    }
    other->InternalRelease();
}

// Follows one copy of a collapsed group's button through its whole life: added by the menu, kept
// across a change of tab, saved, removed, loaded as part of a separate ribbon, merged back and
// opened. The narrow frame is needed at the start, so that the group collapses and has a button to
// click.
TEST_F(RibbonQuickAccessTest, ACollapsedGroupJoinsTheToolbarAsASmallButtonThatFindsItsGroupAfterALoad)
{
    Create(250);
    CJQWRibbonBar* ribbon = Ribbon();
    CTestRibbonGroup* editing = m_test.Group(ID_GROUP_EDITING);
    ASSERT_TRUE(editing->IsCollapsed());
    // Three heights are noted before the button joins, because a group's button that came in at
    // its full size would make the toolbar, and the rows around it, higher.
    const int quickAccessHeight = ribbon->GetQuickAccessHeight();
    const int captionHeight = ribbon->GetCaptionRowHeight();
    const int height = ribbon->CalcDynamicLayout(250, LM_HORZ).cy;
    ChooseFromContextMenu(editing->GetControlGroupPopup(), 9606);
    ASSERT_EQ(Commands()->GetCount(), 4);
    CJQWControl* copy = Commands()->GetAt(3);
    ASSERT_NE(dynamic_cast<CJQWRibbonGroupControlPopup*>(copy), nullptr);
    // The copy carries the id of the group and not that of a command, and it has no pointer to the
    // group, so the id is what can still name the group after a load.
    EXPECT_EQ(copy->GetID(), ID_GROUP_EDITING);
    // A small button of no group: the toolbar, the caption row and the ribbon keep their heights.
    EXPECT_EQ(copy->GetRibbonGroup(), nullptr);
    EXPECT_TRUE(ribbon->IsQuickAccessControl(copy));
    EXPECT_EQ(ribbon->GetQuickAccessHeight(), quickAccessHeight);
    EXPECT_EQ(quickAccessHeight, 26);
    EXPECT_EQ(ribbon->GetCaptionRowHeight(), captionHeight);
    EXPECT_EQ(ribbon->CalcDynamicLayout(250, LM_HORZ).cy, height);
    EXPECT_LE(copy->GetRect().Height(), ribbon->GetButtonSize().cy);
    // It stays when another tab is chosen.
    ribbon->SelectTab(1);
    m_test.Pump();
    // The flag that marks commands which do not fit is passed here, since at a width of 250 the
    // copy may be one of them.
    EXPECT_TRUE(copy->IsVisible(jqwHideRibbonWrap));

    // Saved with the ribbon (which alone is collected) and loaded back into the live ribbon.
    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    params.pCommandBars = m_test.bars;
    CJQWCommandBarList list(m_test.bars);
    DWORD counter = 1;
    ribbon->CollectBarsForSave(counter, list, params);
    EXPECT_EQ(list.GetCount(), 1);
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive save(archive);
        // The exchange needs the parameters as its owner before the schema and the bars go through
        // it, and loading sets them in the same way.
        save.m_pOwner = &params;
        // The schema stands in front of the bars in the archive, so the load has to exchange it at
        // the same point to stay in step.
        save.ExchangeSchema();
        ASSERT_TRUE(m_test.bars->SaveBars(&save, list));
    }
    // Emptied so that the four commands found later can only have come from the file.
    Commands()->RemoveAll();
    file.SeekToBegin();
    CJQWCommandBarList loaded(m_test.bars);
    {
        CArchive archive(&file, CArchive::load);
        CJQWPropExchangeArchive load(archive);
        load.m_pOwner = &params;
        load.ExchangeSchema();
        ASSERT_TRUE(m_test.bars->LoadBars(&load, loaded));
    }
    ASSERT_EQ(loaded.GetCount(), 1);
    auto* stored = dynamic_cast<CJQWRibbonBar*>(loaded.GetAt(0));
    ASSERT_NE(stored, nullptr);
    std::vector<CJQWCommandBar*> resolving;
    // The load produced a ribbon object separate from the live one. Its popups are resolved
    // against the loaded list first, and then its controls are merged into the ribbon on the
    // screen.
    stored->ResolvePopupBars(loaded, resolving);
    ribbon->MergeSavedControls(stored, TRUE);
    ribbon->SetQuickAccessBelow(TRUE);
    // The full width gives the toolbar room, so that the copy is visible and can be clicked.
    m_test.Resize(1000);
    ASSERT_EQ(Commands()->GetCount(), 4);
    // Fetched again, because the earlier pointer named the object that RemoveAll took off the
    // toolbar.
    copy = Commands()->GetAt(3);
    ASSERT_TRUE(copy->IsVisible());

    // Opened, it shows the group's controls.
    testkit::AfterLoop after;
    testkit::Click(m_test.At(copy->GetRect().CenterPoint()));
    m_test.Pump();
    auto* popup = dynamic_cast<CJQWRibbonGroupPopupToolBar*>(copy->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    ASSERT_NE(popup->GetGroup(), nullptr);
    // The popup shows a group of its own to compare with, so the number of controls is checked,
    // and then one known command by its id.
    EXPECT_EQ(popup->GetGroup()->GetControlCount(), editing->GetControlCount());
    EXPECT_NE(popup->GetControls()->FindControl(ID_TEST_FIND), nullptr);
    GetMouseManager()->ClosePopups();
    m_test.Pump();
    after.Check();
}

TEST_F(RibbonQuickAccessTest, RightClicksInGroupsAndOnEmptyPlaces)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    const CRect font = m_test.Group(ID_GROUP_FONT)->GetRect();
    const int caption = JQWGetRibbonPaint(ribbon->GetPaintManager())->GetGroupCaptionHeight();
    const CRect groups = ribbon->GetGroupsRect();
    struct Case {
        const char* where;
        CPoint at;
        BOOL toolbarShown;
        bool asked;       // the ribbon asked for a menu (the site saw it)
        bool offersGroup; // with "Add to Quick Access Toolbar" for the group
    };
    // The first point lies in the middle of the caption strip: with a strip 17 high it is 8 above
    // the group's bottom edge. The last two lie on the free area to the right of the groups.
    const Case cases[] = {
        { "the group's caption strip", CPoint(font.CenterPoint().x, font.bottom - caption / 2), TRUE, true, true },
        { "the group above its caption strip", CPoint(font.right - 2, font.top + 4), TRUE, false, false },
        { "an empty place, the toolbar shown", CPoint(groups.right - 20, groups.CenterPoint().y), TRUE, false, false },
        { "an empty place, the toolbar hidden", CPoint(groups.right - 120, groups.CenterPoint().y), FALSE, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ribbon->ShowQuickAccess(c.toolbarShown);
        // The resize lays the ribbon out again, so that showing or hiding the toolbar has taken
        // effect before the point is tested.
        m_test.Resize(1000);
        // No control may lie under the point, or its own context menu would be tested instead.
        ASSERT_EQ(ribbon->GetControls()->HitTest(c.at), nullptr);
        const size_t before = m_test.frame->m_contextMenus.size();
        bool offered = false;
        testkit::IdleScript idle;
        idle.Then([&] {
            // The step may also run when no menu was opened, and the last recorded menu would then
            // belong to an earlier case.
            if (m_test.frame->m_contextMenus.size() > before)
                offered = Shown(m_test.frame->m_contextMenus.back().second, 9606);
            GetMouseManager()->ClosePopups();
        });
        testkit::Click(m_test.At(c.at), testkit::Button::Right);
        m_test.Pump();
        EXPECT_EQ(m_test.frame->m_contextMenus.size() > before, c.asked);
        // The step must have run just where the ribbon opened its own menu. In the other cases it
        // may still be pending, and whether the group is offered is not judged.
        if (c.asked && c.toolbarShown) {
            EXPECT_EQ(idle.Pending(), 0u);
            EXPECT_EQ(offered, c.offersGroup);
        }
        // Closes a menu that the step did not get to, so that the next case starts with none open.
        GetMouseManager()->ClosePopups();
        m_test.Pump();
    }
}

// Paints the ribbon twice into memory, before and during a drag, and sorts the pixels that differ
// by whether they lie in the marker's rectangle.
TEST_F(RibbonQuickAccessTest, ADragOverTheToolbarShowsTheInvertedDropMarker)
{
    Create();
    CJQWControl* first = m_test.quickAccess.at(0);
    ASSERT_TRUE(first->IsVisible());
    CJQWControls pool;
    // The dragged button belongs to a collection of the test's own, so the drag does not begin
    // with a command of the ribbon.
    CJQWControl* dragged = pool.Add(JQW_CONTROL_BUTTON, ID_TEST_CUT);
    CRect client;
    m_test.ribbon->GetClientRect(&client);
    auto paint = [&] {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        HDC screen = ::GetDC(nullptr);
        // The bitmap is made to match the screen, because one made to match a fresh memory DC
        // would be monochrome and lose the colours to compare.
        bitmap.Attach(::CreateCompatibleBitmap(screen, client.Width(), client.Height()));
        ::ReleaseDC(nullptr, screen);
        CBitmap* old = dc.SelectObject(&bitmap);
        // The ribbon draws its client area into the bitmap on request, so windows lying over it on
        // the screen cannot disturb the result.
        m_test.ribbon->SendMessage(WM_PRINTCLIENT, WPARAM(dc.GetSafeHdc()), PRF_CLIENT);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x)
                pixels.push_back(dc.GetPixel(x, y));
        // The bitmap must be deselected before it is destroyed, as GDI does not delete one that is
        // still selected into a DC.
        dc.SelectObject(old);
        return pixels;
    };
    m_test.ribbon->SetCustomizable(TRUE); // a program that lets its ribbon be customized
    m_test.bars->SetCustomizeMode(TRUE);
    // Taken with customize mode already on, so that changes made by the mode itself do not count
    // as part of the marker.
    const std::vector<COLORREF> plain = paint();
    const CRect rect = first->GetRect();
    ASSERT_TRUE(m_test.ribbon->OnCustomizeDragEnter(dragged, CPoint(rect.left + 1, rect.CenterPoint().y)));
    // The marker and the second picture are both taken before the drag leaves, while the ribbon
    // still has a drop place to show.
    const CRect marker = m_test.ribbon->GetDropMarker();
    ASSERT_FALSE(marker.IsRectEmpty());
    const std::vector<COLORREF> marked = paint();
    m_test.ribbon->OnCustomizeDragLeave();
    m_test.bars->SetCustomizeMode(FALSE);
    int inside = 0, outside = 0;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x) {
            // The pixels were stored row by row: in an area 1000 wide, x = 5 and y = 2 give index
            // 2005.
            const size_t i = size_t(y) * client.Width() + x;
            if (plain[i] == marked[i])
                continue;
            (marker.PtInRect(CPoint(x, y)) ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 0) << "the ribbon draws the marker";
    // A filled rectangle would change every pixel in it, so fewer changes than its area means that
    // parts were left as they were.
    EXPECT_LT(inside, marker.Width() * marker.Height()) << "an I-beam, not a block";
    EXPECT_EQ(outside, 0);
}

TEST_F(RibbonQuickAccessTest, TheDropDownAndMoreButtonsTipsAreTheRibbonsTexts)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    auto tip = [&](CJQWControl* button) {
        TOOLINFO info {};
        // The structure's size is filled in by the caller before the call, as is usual for this
        // structure.
        info.cbSize = JQW_TOOLINFO_SIZE;
        const INT_PTR id = ribbon->OnToolHitTest(button->GetRect().CenterPoint(), &info);
        EXPECT_EQ(id, INT_PTR(button->GetID()));
        // The text is copied before its buffer is freed. The buffer comes from the hit test and
        // belongs to the caller, and deleting a null pointer does nothing.
        const CString text = info.lpszText ? CString(info.lpszText) : CString();
        delete[] info.lpszText;
        return text;
    };
    CJQWControl* dropDown = ribbon->GetQuickAccessMenuButton();
    ASSERT_TRUE(dropDown->IsVisible());
    EXPECT_EQ(tip(dropDown), CString(u"Customize Quick Access Toolbar"));
    CJQWControl* more = OverflowIntoTheMoreButton();
    ASSERT_TRUE(more->IsVisible());
    EXPECT_EQ(tip(more), CString(u"More controls"));
}

TEST_F(RibbonQuickAccessTest, RestoringTheDefaultListAsksFirst)
{
    Create();
    CJQWRibbonBar* ribbon = Ribbon();
    auto* defaults = new CJQWOriginalControls;
    // The only default is Find, while the toolbar starts with Save, so the first command alone
    // tells whether the list was restored.
    defaults->AddControl(NewButton(ID_TEST_FIND, u"Find"));
    Commands()->SetOriginalControls(defaults);
    defaults->InternalRelease();
    testkit::MessageBoxRecorder boxes;
    const struct {
        int answer;
        BOOL restored;
        int first;
    } cases[] = { { IDNO, FALSE, ID_TEST_SAVE }, { IDYES, TRUE, ID_TEST_FIND } };
    for (const auto& c : cases) {
        // The answer is laid ready before the call, since the call does not return until the
        // question has been answered.
        boxes.AnswerNext(c.answer);
        EXPECT_EQ(ribbon->ResetQuickAccessControls(TRUE), c.restored);
        ASSERT_GT(Commands()->GetCount(), 0);
        EXPECT_EQ(Commands()->GetAt(0)->GetID(), c.first);
    }
    // One question for each of the two calls, the refused one included.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"Are you sure you want to restore the Quick Access Toolbar to its default contents?");
    // The low four bits of a message box's type hold its set of buttons; the rest, such as the
    // icon, is not compared.
    EXPECT_EQ(boxes.Boxes()[0].type & 0xF, UINT(MB_YESNO));
    EXPECT_EQ(Commands()->GetCount(), 1);
}

TEST_F(RibbonQuickAccessTest, TheDropDownInTheMorePopupOpensTheToolbarsMenu)
{
    Create();
    CJQWControl* more = OverflowIntoTheMoreButton();
    ASSERT_TRUE(more->IsVisible());
    testkit::Click(m_test.At(more->GetRect().CenterPoint()));
    m_test.Pump();
    CJQWCommandBar* popup = more->GetCommandBar();
    ASSERT_TRUE(popup && popup->GetSafeHwnd() && popup->IsWindowVisible());
    // The drop-down is the last item of the popup, after the commands that did not fit, however
    // many there are.
    CJQWControl* dropDown = popup->GetControls()->GetAt(popup->GetControls()->GetCount() - 1);
    ASSERT_EQ(dropDown->GetID(), JQW_ID_RIBBON_QUICKACCESS_POPUP);
    const CPoint c = dropDown->GetRect().CenterPoint();
    // The button now lies in the popup's window, so the click is worked out from there and not
    // from the ribbon.
    testkit::Click(testkit::ClientPoint(popup->GetSafeHwnd(), c.x, c.y));
    m_test.Pump();
    auto* menu = dynamic_cast<CJQWPopupBar*>(dropDown->GetCommandBar());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->GetSafeHwnd() && menu->IsWindowVisible());
    ASSERT_NE(menu->GetControls()->FindControl(JQW_ID_RIBBON_QUICKACCESS_BELOW), nullptr) << "menu 9601";
    EXPECT_TRUE(menu->GetControls()->FindControl(JQW_ID_RIBBON_QUICKACCESS_BELOW)->IsVisible());
    // Two levels are open, the menu and the popup under it, hence two Escapes; ClosePopups then
    // clears whatever is left.
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    GetMouseManager()->ClosePopups();
    m_test.Pump();
}
