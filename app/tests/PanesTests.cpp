// The three panes of the main window hosted in a plain frame, driven by injected input with the
// real engine: a stack built by dragging actions from the tree, reordered and cut down; source
// files added by file drops.

#include "app/panes/ActionDragFormats.h"
#include "app/panes/ActionStackWnd.h"
#include "app/panes/AvailableActionsTreeWnd.h"
#include "app/panes/TargetFilesWnd.h"
#include "app/tests/AppTestSupport.h"

#include "engine/Action.h"
#include "engine/ActionDialogs.h"
#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/ActionTargetBatch.h"
#include "engine/LogFile.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/ListView.h"
#include "platform/controls/tests/PermissionPowers.h"
#include "platform/controls/TreeView.h"
#include "platform/framework/OleDataObject.h"
#include "platform/framework/WinApp.h"
#include "platform/shell/FileDrop.h"
#include "platform/user/ControlMessages.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/DisplayBackEnd.h"
#include "app/properties/WindowedActionDialogs.h"
#include "postprocess/PostProcessActions.h"

#include "platform/base/ResourceTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The property dialogs' table (its generated header repeats a platform constant).
extern const platform::resources::ResourceTable AppPropertyResources;

namespace {

using apptest::N;
using apptest::U;
namespace fs = std::filesystem;

// The main window's part the panes talk to: the two Delete-key messages, answered as it does.
class PaneFrame : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // The frame window comes first because each pane is created with it as parent, and the Init
    // calls come after all three panes exist as windows. The rectangles are left, top, right,
    // bottom in client coordinates: the tree at 416, 8, 712, 308 is 296 wide and 300 high.
    PaneFrame()
    {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), u"Panes",
            WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 720, 560, nullptr, nullptr);
        // The main window's control ids.
        files.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS,
            { 8, 8, 408, 228 }, this, 1007);
        tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT
                | TVS_SHOWSELALWAYS,
            { 416, 8, 712, 308 }, this, 1003);
        stack.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS
                | LVS_NOSORTHEADER,
            { 8, 316, 712, 552 }, this, 1004);
        // The main window's order.
        files.Init();
        tree.Init();
        stack.Init();
        // Ctrl+click adding a second item to the selection depends on this; the two-item drag in
        // the first test needs it.
        tree.EnableMultiSelect(TRUE);
    }
    ~PaneFrame() override
    {
        // The destructor's body runs before the pane members are destroyed, so the child windows
        // go down while their C++ objects are still alive. The check covers a frame whose window
        // is already gone.
        if (m_hWnd)
            DestroyWindow();
    }

    LRESULT OnRemoveAction(WPARAM, LPARAM)
    {
        // Counted before anything is removed, so a Delete with no row selected counts too. The
        // Delete-key test relies on that for its total.
        ++removeActionMessages;
        stack.RemoveSelectedAction();
        return 1;
    }
    LRESULT OnRemoveTargets(WPARAM, LPARAM)
    {
        ++removeTargetMessages;
        // A reply of 0 stands for a main window that declines: the rows stay, and the message has
        // still been counted.
        if (!removeTargetsReply)
            return 0;
        // Goes from the last row to the first because deleting a row moves the later ones up.
        // Going forward, deleting row 1 would bring the old row 2 to index 1 and the loop would
        // step over it.
        for (int row = files.GetItemCount() - 1; row >= 0; --row)
            if (files.GetItemState(row, LVIS_SELECTED))
                files.DeleteItem(row);
        return 1;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        // The low word of wParam is the command id. The command is recorded and reported as
        // handled without going to the base class, so a menu choice has no effect here beyond this
        // list.
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }

    CTargetFilesWnd files;
    CAvailableActionsTreeWnd tree;
    CActionStackWnd stack;
    int removeActionMessages = 0;
    int removeTargetMessages = 0;
    // What OnRemoveTargets answers; a test sets it to false to play a main window that keeps the
    // files.
    bool removeTargetsReply = true;
    std::vector<UINT> commands;
};

BEGIN_MESSAGE_MAP(PaneFrame, CWnd)
    ON_MESSAGE(WM_VORNALT_REMOVE_SELECTED_ACTION, &PaneFrame::OnRemoveAction)
    ON_MESSAGE(WM_VORNALT_REMOVE_SELECTED_TARGETS, &PaneFrame::OnRemoveTargets)
END_MESSAGE_MAP()

// A property dialog the way the property-dialog helper's would answer: the user typed a new size
// and pressed OK, or pressed Cancel.
class ScriptedDialogs : public ActionPropertyDialogs {
public:
    // The values are written just on the OK path, so after a Cancel the caller still holds what it
    // passed in. The count goes up either way, which lets a test tell a cancelled dialog from one
    // that never opened.
    int RunResizeDialog(ResizeDialogValues& values) override
    {
        ++opened;
        if (!accept)
            return IDCANCEL;
        values.width = 640;
        values.height = 480;
        return IDOK;
    }
    bool accept = true;
    int opened = 0;
};

class PanesTest : public testkit::DesktopTest {
protected:
    // The order matters: the common controls, the post-process actions, the drag formats and file
    // drops are all set up before the frame, whose constructor creates and initialises the panes.
    // The tree tests expect Zip and FTP to be there from the start.
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        RegisterPostProcessActions();
        RegisterActionDragFormats();
        platform::shell::EnableFileDrops();
        frame = std::make_unique<PaneFrame>();
        // Opens each top-level group, so that the action items have rows of their own which can be
        // scrolled to and clicked.
        for (HTREEITEM group = frame->tree.GetRootItem(); group; group = frame->tree.GetNextSiblingItem(group))
            frame->tree.Expand(group, TVE_EXPAND);
        // An empty list of steps still runs the loop until it is idle, which lets pending creation
        // and paint messages through before a test injects input.
        Run({});
    }
    void TearDown() override
    {
        // The windows go before the base class takes its desktop down, so they are destroyed while
        // it still exists.
        frame.reset();
        DesktopTest::TearDown();
    }

    // Runs the steps one by one, each when the thread's loop (whichever it is: this one, the
    // tree's click tracking, a drag) has nothing left to do; messages go through the frame's
    // pre-translation as in the main window's loop.
    void Run(const std::vector<std::function<void()>>& steps)
    {
        // The steps are queued up front and not called here. That is what lets a later step run
        // inside a modal loop which an earlier one started, such as a drag, a menu or a dialog.
        for (const auto& step : steps)
            Idle().Then(step);
        // Queued last, so the quit message is posted after all the steps have run; GetMessageW
        // then returns 0 and the loop below ends.
        Idle().Then([] { ::PostQuitMessage(0); });
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0)) {
            // A message taken by the pre-translation must not be dispatched as well, or a key
            // would be handled twice.
            if (CWnd::WalkPreTranslateTree(frame->m_hWnd, &msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    // A hand's drag: press, a few small moves out of the drag distance, moves to the target,
    // release there.
    void DragTo(POINT from, POINT to)
    {
        // Builds the whole gesture as one list and runs it in a single Run call, because the press
        // may start a modal loop that has to receive the moves and the release itself.
        std::vector<std::function<void()>> steps;
        steps.push_back([from] { testkit::MoveTo(from); });
        steps.push_back([from] { testkit::Press(from); });
        // The last of these points, 24 right and 12 down from the start, is where the moves of the
        // next loop begin.
        for (int d : { 4, 12, 24 })
            steps.push_back([from, d] { testkit::MoveTo({ from.x + d, from.y + d / 2 }); });
        for (int i = 1; i <= 4; ++i)
            steps.push_back([from, to, i] {
                // Goes in quarters from the offset point to the target. From (100, 100) to (300,
                // 200) the start is (124, 112), the first move goes to (168, 134) and the fourth
                // exactly to (300, 200), since the division by 4 then leaves no remainder.
                testkit::MoveTo({ from.x + 24 + (to.x - from.x - 24) * i / 4, from.y + 12 + (to.y - from.y - 12) * i / 4 });
            });
        steps.push_back([to] { testkit::Release(to); });
        Run(steps);
        Clock().Advance(1000); // never a double click with the next press
    }

    // Looks through the children of the top-level groups, not the groups themselves, and returns
    // the first match. A missing name is recorded as a failure and gives null, but the calling
    // test goes on.
    HTREEITEM TreeItem(const std::u16string& name)
    {
        CAvailableActionsTreeWnd& tree = frame->tree;
        for (HTREEITEM group = tree.GetRootItem(); group; group = tree.GetNextSiblingItem(group))
            for (HTREEITEM item = tree.GetChildItem(group); item; item = tree.GetNextSiblingItem(item))
                if (std::u16string(tree.GetItemText(item).GetString()) == name)
                    return item;
        ADD_FAILURE() << "no tree item " << N(name);
        return nullptr;
    }
    POINT TreePoint(const std::u16string& name)
    {
        // The user scrolls the item into view first.
        HTREEITEM item = TreeItem(name);
        // Scrolling moves the items, so the rectangle is read after this and after the loop has
        // settled. For the same reason the returned point holds just until the tree scrolls again.
        frame->tree.EnsureVisible(item);
        Run({});
        RECT r {};
        // TRUE asks for the rectangle of the text alone, so the middle of it lies on the caption
        // and not on the button or the lines beside it.
        frame->tree.GetItemRect(item, &r, TRUE);
        return testkit::ClientPoint(frame->tree.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The point lies at a fixed 60 pixels from the left and halfway down the row. It is computed
    // from the current layout, so it must be taken again after rows have moved, unless the
    // position is what the test wants and not the action.
    POINT RowPoint(int row)
    {
        RECT r {};
        frame->stack.GetItemRect(row, &r, LVIR_BOUNDS);
        return testkit::ClientPoint(frame->stack.m_hWnd, 60, (r.top + r.bottom) / 2);
    }
    POINT BelowRows()
    {
        RECT client {};
        frame->stack.GetClientRect(&client);
        // Ten pixels above the lower edge of the client area. This is empty space just as long as
        // the rows are few enough not to reach it, which holds for the short stacks used here.
        return testkit::ClientPoint(frame->stack.m_hWnd, 60, client.bottom - 10);
    }
    // A click first, so that only this item is selected and dragged.
    void DragFromTree(const std::u16string& name, POINT to)
    {
        // The point is taken once and used for both the click and the drag, so both hit the same
        // item.
        const POINT at = TreePoint(name);
        Run({ [at] { testkit::Click(at); } });
        // Moves the clock on, so that the press which starts the drag is not taken with this click
        // as a double click.
        Clock().Advance(1000);
        DragTo(at, to);
    }

    // The rows as the user reads them: group captions in brackets, action names as they are.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        CActionStackWnd& stack = frame->stack;
        for (int row = 0; row < stack.GetItemCount(); ++row) {
            // A group row has no action, so a null here leads to the row kind, which tells the two
            // captions apart.
            if (CAction* action = stack.GetRowAction(row))
                rows.push_back(N(action->GetName()));
            else
                rows.push_back(stack.GetRowKind(row) == StackRowData::KIND_MAIN_GROUP ? "[Main Actions]" : "[Super Actions]");
        }
        return rows;
    }
    std::string Text(CListCtrl& list, int row, int column) { return N(list.GetItemText(row, column).GetString()); }
    // The key goes to whichever window has the focus, so a test first clicks in the pane or sets
    // the focus to it. The call inside needs its namespace, since the plain name would mean this
    // method.
    void Key(int key)
    {
        Run({ [key] { testkit::Key(key); } });
    }
    // Clicks where the row is now and then moves the clock on, so that two calls for the same row
    // stay two single clicks.
    void ClickRow(int row)
    {
        const POINT at = RowPoint(row);
        Run({ [at] { testkit::Click(at); } });
        Clock().Advance(1000);
    }

    std::unique_ptr<PaneFrame> frame;

    // Full path of a reference picture in the source tree, so the result does not depend on the
    // working directory.
    static std::string Golden(const char* name)
    {
        return std::string(VORNALT_SOURCE_DIR) + "/app/tests/goldens/" + name;
    }
};

using Names = std::vector<std::string>;

TEST_F(PanesTest, ActionsDraggedFromTheTreeLandInTheirGroups)
{
    // The list is still empty, so this one drop has to make both the group row and the action row
    // below it.
    DragFromTree(u"Resize", BelowRows());
    ASSERT_EQ(Rows(), (Names { "[Main Actions]", "Resize" }));
    EXPECT_EQ(Text(frame->stack, 1, 0), "Resize");
    EXPECT_EQ(Text(frame->stack, 1, 1), "Single Image File");
    EXPECT_NE(Text(frame->stack, 1, 2).find("width="), std::string::npos) << Text(frame->stack, 1, 2);
    EXPECT_EQ(frame->stack.m_bModified, 1);

    // Two items selected: the plural payload, both at the end of the main group.
    const POINT brightness = TreePoint(u"Brightness");
    const POINT sepia = TreePoint(u"Sepia");
    Run({ [brightness] { testkit::Click(brightness); } });
    Clock().Advance(1000);
    // Ctrl is held just around the click, which adds Sepia to the selection instead of replacing
    // Brightness. It is up again before the drag, so the drag is a plain one.
    Run({ [] { testkit::KeyDown(VK_CONTROL); }, [sepia] { testkit::Click(sepia); }, [] { testkit::KeyUp(VK_CONTROL); } });
    Clock().Advance(1000);
    std::vector<CAction*> selected;
    // The call hands over a reference for each prototype it lists, and the loop below gives them
    // back.
    ASSERT_EQ(frame->tree.GetSelectedPrototypes(selected), 2);
    for (CAction* prototype : selected)
        prototype->Release();
    // DragTo is used directly because DragFromTree would click first and cut the selection down to
    // one item. Row 0 is the main group's own row.
    DragTo(sepia, RowPoint(0));
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia" }));

    // The first post-process action opens "Super Actions" at the end.
    DragFromTree(u"Zip", RowPoint(1));
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "[Super Actions]", "Zip" }));
    // The rows are counted with the group rows: the main group is 0, its three actions are 1 to 3,
    // "Super Actions" is 4 and Zip is 5.
    EXPECT_EQ(Text(frame->stack, 5, 1), "Post Process");

    // An in-process action dropped on "Super Actions" goes to the end of the main group; a
    // post-process action dropped on a main action goes right below "Super Actions".
    DragFromTree(u"Crop", RowPoint(4));
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "Crop", "[Super Actions]", "Zip" }));
    DragFromTree(u"FTP", RowPoint(1));
    EXPECT_EQ(Rows(),
        (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "Crop", "[Super Actions]", "FTP", "Zip" }));

    // Save File is neither an image nor a post-process action.
    DragFromTree(u"Save File", RowPoint(5));
    // Row 5 was "Super Actions" when the drop was made. Save File took that place as the last row
    // of the main group and pushed the post-process group down to row 6.
    EXPECT_EQ(Text(frame->stack, 5, 1), "Single Target");
    EXPECT_TRUE(frame->stack.HasActionOfType(u"builtin__savefile"));
}

TEST_F(PanesTest, TheSamePrototypeDroppedTwiceMakesTwoActionsWithDefaultsAndTheirOwnIds)
{
    CAction* prototype = frame->tree.GetPrototype(TreeItem(u"Resize"));
    ASSERT_TRUE(prototype);
    // A value that is not the default marks the prototype, so that a row made by copying its
    // properties would show 1234.
    prototype->SetPropertyInt(u"width", 1234);
    DragFromTree(u"Resize", BelowRows());
    DragFromTree(u"Resize", BelowRows());
    ASSERT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Resize" }));
    CAction* first = frame->stack.GetRowAction(1);
    CAction* second = frame->stack.GetRowAction(2);
    EXPECT_NE(first, prototype);
    // Two drops of one prototype have to be told apart later, so equal ids would be as wrong as
    // equal objects.
    EXPECT_NE(first->GetId(), second->GetId());
    int width = 0;
    first->GetPropertyInt(u"width", width);
    EXPECT_NE(width, 1234) << "the prototype's properties are not copied";
    int prototypeWidth = 0;
    // The other direction: making rows from the prototype must not reset the prototype itself.
    prototype->GetPropertyInt(u"width", prototypeWidth);
    EXPECT_EQ(prototypeWidth, 1234);
}

class StackReorderTest : public PanesTest {
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        // Three main actions followed by two post-process ones, a stack with both groups in it.
        // The tests derived from this fixture use plain row numbers that count on this list and
        // its order.
        for (const char16_t* type : { u"builtin__resizeimage", u"builtin__brightenimage", u"builtin__sepia",
                 u"builtin_zipall", u"builtin_ftp" }) {
            CAction* action = CreateActionByType(type);
            // An index of -1 puts the action at the end of its own group. The row keeps the action
            // alive, so the reference from CreateActionByType can be released straight away.
            frame->stack.InsertActionRow(action, -1);
            action->Release();
        }
        // Cleared after the fixture's own insertions, so that a 1 seen later comes from what the
        // test did.
        frame->stack.m_bModified = 0;
        Run({});
        ASSERT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "[Super Actions]", "Zip", "FTP" }));
    }
};

TEST_F(StackReorderTest, DraggingRowsMovesThemInsideTheirGroup)
{
    // Onto the row just below: nothing changes.
    DragTo(RowPoint(1), RowPoint(2));
    // A drop puts the row before the one under the pointer. Resize dropped on Brightness would go
    // before Brightness, which is where it already is.
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "[Super Actions]", "Zip", "FTP" }));

    // Sepia onto Resize: it goes before Resize.
    DragTo(RowPoint(3), RowPoint(1));
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Sepia", "Resize", "Brightness", "[Super Actions]", "Zip", "FTP" }));
    EXPECT_EQ(frame->stack.m_bModified, 1);
    // The selection goes along with the moved row, from row 3 to row 1, and does not stay at the
    // old index.
    EXPECT_EQ(N(frame->stack.GetSelectedAction()->GetName()), "Sepia");

    // A main action onto "Super Actions": the end of the main group.
    DragTo(RowPoint(1), RowPoint(4));
    // Row 1 is Sepia after the previous move, so this drag brings the main group back to its first
    // order.
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "[Super Actions]", "Zip", "FTP" }));

    // A post-process action to the empty space below the rows: the end of the list.
    DragTo(RowPoint(5), BelowRows());
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "[Super Actions]", "FTP", "Zip" }));

    // A main action from above onto a post-process row stays in its own group, at its end.
    DragTo(RowPoint(1), RowPoint(6));
    // Resize is dropped on Zip at row 6. The target's group does not count: a main action dragged
    // past the end of its group stops at that end.
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Brightness", "Sepia", "Resize", "[Super Actions]", "FTP", "Zip" }));
    // The empty space below the rows is treated in the same way as a row of the other group, so
    // Brightness goes to the end of the main actions and not to the end of the list.
    DragTo(RowPoint(1), BelowRows());
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Sepia", "Resize", "Brightness", "[Super Actions]", "FTP", "Zip" }));

    // The stack runs the rows' order, main actions first.
    CActionStack* built = frame->stack.BuildStack();
    // The names are copied out as strings first, because the built stack is the caller's to
    // release and is gone by the time they are compared.
    std::vector<std::string> names;
    for (int i = 0; i < built->GetActionCount(); ++i)
        names.push_back(N(built->GetAction(i)->GetName()));
    built->Release();
    EXPECT_EQ(names, (Names { "Sepia", "Resize", "Brightness", "FTP", "Zip" }));
}

TEST_F(StackReorderTest, TheDeleteKeyRemovesTheSelectedActionThroughTheFrameAndEmptyGroupsGo)
{
    // No selection: the frame is asked, nothing changes.
    frame->stack.SetFocus();
    // The focus set above is what brings the key to the stack pane. The frame counts this message
    // too, although no row goes.
    Key(VK_DELETE);
    EXPECT_EQ(Rows().size(), 7u);

    // A group row cannot be selected by a click.
    ClickRow(4);
    EXPECT_EQ(frame->stack.GetSelectedAction(), nullptr);
    // Both group rows are looked at, so that a click on the second does not end in a selection on
    // the first either.
    EXPECT_EQ(frame->stack.GetItemState(4, LVIS_SELECTED), 0u);
    EXPECT_EQ(frame->stack.GetItemState(0, LVIS_SELECTED), 0u);

    // Row 5 is Zip. Once it is gone FTP moves up to row 5, so the second round clicks the same row
    // number again, and removing FTP takes the empty "Super Actions" row with it.
    ClickRow(5);
    Key(VK_DELETE);
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "[Super Actions]", "FTP" }));
    EXPECT_EQ(frame->stack.m_bModified, 1);
    ClickRow(5);
    Key(VK_DELETE);
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia" }));
    // The main actions move up in turn, so row 1 is the next one each time. The third deletion
    // empties the group and its row goes as well, which leaves a list without rows.
    for (int i = 0; i < 3; ++i) {
        ClickRow(1);
        Key(VK_DELETE);
    }
    EXPECT_EQ(Rows(), Names {});
    // One message for the Delete without a selection, two for Zip and FTP and three for the main
    // actions.
    EXPECT_EQ(frame->removeActionMessages, 6);
}

TEST_F(StackReorderTest, KeysMoveTheSelectionPastGroupRowsWithoutSelectingThem)
{
    ClickRow(3);
    Key(VK_DOWN);
    EXPECT_EQ(frame->stack.GetItemState(4, LVIS_SELECTED), 0u) << "the group row refuses the selection";
    ClickRow(1);
    Key(VK_UP);
    EXPECT_EQ(frame->stack.GetItemState(0, LVIS_SELECTED), 0u);

    // The keyboard goes on from a group row as from any row: the focus stays on it.
    struct Path {
        // A row from 0 up is clicked before the keys are sent.
        int clicked; // -1: the list only focused
        std::vector<int> keys;
        int selected;
    };
    // In the first path the click selects row 3, the first Down moves the focus to group row 4
    // where nothing can be selected, and the second selects row 5. The last path crosses the same
    // row upwards, from 5 over 4 to 3. The second turns round on group row 0 and comes back to row
    // 1.
    const Path paths[] = {
        { 3, { VK_DOWN, VK_DOWN }, 5 },
        { 1, { VK_UP, VK_DOWN }, 1 },
        { -1, { VK_DOWN, VK_DOWN }, 1 },
        { 5, { VK_UP, VK_UP }, 3 },
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.clicked);
        if (path.clicked >= 0) {
            ClickRow(path.clicked);
        } else {
            // The earlier paths leave a selected and focused row behind. Both states are cleared
            // on all rows, so that the keys start from a list which merely has the focus.
            for (int row = 0; row < frame->stack.GetItemCount(); ++row)
                frame->stack.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
            frame->stack.SetFocus();
        }
        for (int key : path.keys)
            Key(key);
        EXPECT_EQ(frame->stack.GetItemState(path.selected, LVIS_SELECTED), UINT(LVIS_SELECTED));
        // A search from -1 returns the first selected row in the list, so a group row left
        // selected above the expected one would be found here.
        EXPECT_EQ(int(frame->stack.SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)), path.selected);
    }
}

TEST_F(StackReorderTest, ADoubleClickOpensThePropertyDialogAndAnAcceptedOneUpdatesTheRow)
{
    ScriptedDialogs dialogs;
    // The setter returns the dialogs that were installed before. They are put back at the end,
    // because the scripted ones are a local object that does not outlive the test.
    ActionPropertyDialogs* previous = SetActionPropertyDialogs(&dialogs);
    const std::string before = Text(frame->stack, 1, 2);

    dialogs.accept = false;
    const POINT resize = RowPoint(1);
    Run({ [resize] { testkit::DoubleClick(resize); } });
    Clock().Advance(1000);
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(Text(frame->stack, 1, 2), before);
    // The fixture cleared the flag, so a 0 here means that neither opening nor cancelling the
    // dialog marked the stack as changed.
    EXPECT_EQ(frame->stack.m_bModified, 0) << "a cancelled dialog changes nothing";

    dialogs.accept = true;
    Run({ [resize] { testkit::DoubleClick(resize); } });
    Clock().Advance(1000);
    EXPECT_EQ(dialogs.opened, 2);
    const std::string after = Text(frame->stack, 1, 2);
    // The scripted dialog answers 640 by 480, so finding these numbers in the row shows the whole
    // way from the dialog through the action's properties to the column's text.
    EXPECT_NE(after.find("width=640"), std::string::npos) << after;
    EXPECT_NE(after.find("height=480"), std::string::npos) << after;
    EXPECT_EQ(frame->stack.m_bModified, 1);

    // A group row has no dialog.
    frame->stack.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_FALSE(frame->stack.EditSelectedProperties());
    SetActionPropertyDialogs(previous);
}

TEST_F(StackReorderTest, ThePropertiesColumnCutsLongValuesAndNeverShowsSecrets)
{
    CAction* zip = frame->stack.GetRowAction(5);
    zip->SetPropertyString(u"kPropPassword", u"hunter2-secret");
    // Eighty characters, well past the column's limit of fifty for one value. The checks below
    // look for a run of 50 and for the absence of a run of 51, which together pin the cut to
    // exactly 50.
    zip->SetPropertyString(u"zippath", std::u16string(80, u'z'));
    // The properties were set on the action itself and not through the pane, so the row's text has
    // to be rebuilt by an explicit call.
    frame->stack.UpdatePropertiesText(5);
    const std::string zipText = Text(frame->stack, 5, 2);
    EXPECT_EQ(zipText.find("hunter2"), std::string::npos) << zipText;
    EXPECT_NE(zipText.find("kPropPassword=****"), std::string::npos) << zipText;
    EXPECT_NE(zipText.find("zippath=" + std::string(50, 'z')), std::string::npos) << zipText;
    EXPECT_EQ(zipText.find(std::string(51, 'z')), std::string::npos);
    EXPECT_NE(zipText.find("password_protect="), std::string::npos) << "a flag is no secret: " << zipText;

    CAction* ftp = frame->stack.GetRowAction(6);
    ftp->SetPropertyString(u"kPropPassword", u"letmein");
    frame->stack.UpdatePropertiesText(6);
    EXPECT_EQ(Text(frame->stack, 6, 2).find("letmein"), std::string::npos);

    CAction* email = CreateActionByType(u"builtin_email");
    // Here the property is set before the action goes into the list, so it is the text made on
    // insertion that must hide the value, without a separate update. The name has another form as
    // well, with "Pass" at its end.
    email->SetPropertyString(u"smtp_Pass", u"mailpass1");
    frame->stack.InsertActionRow(email, -1);
    const int row = frame->stack.FindActionRow(email);
    email->Release();
    const std::string emailText = Text(frame->stack, row, 2);
    EXPECT_EQ(emailText.find("mailpass1"), std::string::npos) << emailText;
    EXPECT_NE(emailText.find("smtp_Pass=****"), std::string::npos) << emailText;

    // Names and values joined by "," without spaces, in the property order.
    std::vector<std::u16string> names, values;
    frame->stack.GetRowAction(1)->EnumerateProperties(names, values);
    std::u16string expected;
    // The first pair has no comma before it: width 640 and height 480 give "width=640,height=480".
    // The cut to 50 characters matches the column's. The values are taken as they are, so this
    // comparison suits an action without hidden properties.
    for (size_t i = 0; i < names.size(); ++i)
        expected += (i ? u"," : u"") + names[i] + u"=" + values[i].substr(0, 50);
    EXPECT_EQ(Text(frame->stack, 1, 2), N(expected));
}

TEST_F(StackReorderTest, LoadingAStackReplacesTheRowsAndFindsItsGroups)
{
    CActionStack* stack = new CActionStack;
    // The post-process action is put in first on purpose: the rows must still come out with the
    // main actions on top, and Flip and Save File must keep their order.
    for (const char16_t* type : { u"builtin_email", u"builtin__flip", u"builtin__savefile" }) {
        CAction* action = CreateActionByType(type);
        stack->InsertAction(action, -1);
        action->Release();
    }
    frame->stack.LoadActions(stack);
    // The test gives up its reference before it looks at the rows, so they have to hold on to the
    // actions themselves.
    stack->Release();
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Flip", "Save File", "[Super Actions]", "E-Mail" }));
    // With two main actions in rows 1 and 2 the second group row is row 3. The two counts leave
    // the group rows out.
    EXPECT_EQ(frame->stack.FindMainGroupRow(), 0);
    EXPECT_EQ(frame->stack.FindPostProcessGroupRow(), 3);
    EXPECT_EQ(frame->stack.CountMainActions(), 2);
    EXPECT_EQ(frame->stack.CountPostProcessActions(), 1);
}

TEST_F(PanesTest, DropsFromAnotherProcessOrOfTheWrongSizeAreRefused)
{
    CAction* prototype = frame->tree.GetPrototype(TreeItem(u"Resize"));
    // Calls the drop target directly with a hand-made data object, since a real drag from the tree
    // could not carry a malformed payload. The result is what OnDrop says about taking the block.
    auto dropOf = [&](HGLOBAL block) {
        DataObject source;
        source.SetData(GetActionObjectFormat(), block);
        COleDataObject data;
        data.AttachDragData(&source);
        CActionStackDropTarget target;
        return target.OnDrop(&frame->stack, &data, DROPEFFECT_COPY, CPoint(10, 40));
    };
    // The old four-byte form: no address can be read from it.
    HGLOBAL small = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 4);
    // The block holds just four bytes, so the size has to be checked before anything in it is read
    // as a full payload.
    EXPECT_FALSE(dropOf(small));
    // Our form with another process's tag.
    HGLOBAL foreign = MakeActionObjectPayload(prototype);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(foreign));
    // Flipping all the bits of the first byte is certain to change it, whatever the tag was, while
    // the size and the rest stay as in a good payload.
    bytes[0] ^= 0xFF;
    GlobalUnlock(foreign);
    EXPECT_FALSE(dropOf(foreign));
    EXPECT_EQ(frame->stack.GetItemCount(), 0);
    // Ours.
    EXPECT_TRUE(dropOf(MakeActionObjectPayload(prototype)));
    // The same helper with an unchanged payload succeeds, which shows that the two refusals came
    // from the blocks and not from the way the drop was made.
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize" }));
}

TEST_F(PanesTest, TheTreeHoldsEveryActionUnderItsGroupWithItsTooltip)
{
    CAvailableActionsTreeWnd& tree = frame->tree;
    std::vector<std::string> groups;
    std::vector<int> counts;
    for (HTREEITEM group = tree.GetRootItem(); group; group = tree.GetNextSiblingItem(group)) {
        groups.push_back(N(tree.GetItemText(group).GetString()));
        // A group item carries no prototype. This is how code that goes through the tree can tell
        // a group from an action.
        EXPECT_EQ(tree.GetPrototype(group), nullptr);
        int count = 0;
        for (HTREEITEM item = tree.GetChildItem(group); item; item = tree.GetNextSiblingItem(item))
            ++count;
        counts.push_back(count);
    }
    EXPECT_EQ(groups, (Names { "Image Actions", "File Actions", "Super Actions" }));
    // One count for each group in the order above, 21 actions in all. An action added to or taken
    // from the tree changes these numbers.
    EXPECT_EQ(counts, (std::vector<int> { 15, 1, 5 }));
    CAction* flip = tree.GetPrototype(TreeItem(u"Flip"));
    ASSERT_TRUE(flip);
    EXPECT_EQ(N(CAvailableActionsTreeWnd::GetTooltipText(flip)),
        "<font size=\"1.2em\"><b>Flip</b></font><br>" + N(flip->GetDescription()));
    // The index can be asked for by action or by type name, and a type that is not known gives -1.
    EXPECT_EQ(GetActionIconIndex(flip), 19);
    EXPECT_EQ(GetActionIconIndex(u"builtin__frame"), 24);
    EXPECT_EQ(GetActionIconIndex(u"no such action"), -1);
}

TEST_F(StackReorderTest, ADragShowsTheInsertionMarkOverTheRowAndClearsItOnTheDrop)
{
    const POINT from = RowPoint(1);
    const POINT over = RowPoint(3);
    RECT row3 {};
    // Measured before the drag begins, so that the pixel checks made during it know where the
    // row's upper edge is.
    frame->stack.GetItemRect(3, &row3, LVIR_BOUNDS);
    // Filled in by a step that runs while the button is still down and compared after the run,
    // since the mark is gone once the drop is done.
    int markDuringDrag = 0;
    COLORREF topEdge = 0;
    COLORREF belowEdge = 0;
    Run({ [from] { testkit::MoveTo(from); }, [from] { testkit::Press(from); },
        [from] { testkit::MoveTo({ from.x + 4, from.y + 2 }); }, [from] { testkit::MoveTo({ from.x + 20, from.y + 10 }); },
        [over] { testkit::MoveTo({ over.x, over.y - 3 }); }, [over] { testkit::MoveTo(over); },
        [&] {
            markDuringDrag = frame->stack.m_nInsertRow;
            topEdge = testkit::ClientPixel(frame->stack.m_hWnd, 300, row3.top);
            // Three pixels below the edge the row must have another colour, so the mark is a thin
            // line on the edge and not a highlighted row.
            belowEdge = testkit::ClientPixel(frame->stack.m_hWnd, 300, row3.top + 3);
        },
        [over] { testkit::Release(over); } });
    EXPECT_EQ(markDuringDrag, 3);
    EXPECT_EQ(topEdge, ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_NE(belowEdge, ::GetSysColor(COLOR_HIGHLIGHT));
    // After the drop the field holds -2, a value that is no row index, so no row is marked any
    // more.
    EXPECT_EQ(frame->stack.m_nInsertRow, -2);
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Brightness", "Resize", "Sepia", "[Super Actions]", "Zip", "FTP" }));
}

TEST_F(StackReorderTest, NothingIsDroppedOnTheTreeAndAGroupItemAloneAddsNothing)
{
    // The drag starts on a real action row, so it is the tree that turns the drop down, and the
    // stack must keep both the row and its place.
    DragTo(RowPoint(1), TreePoint(u"Crop"));
    EXPECT_EQ(Rows(), (Names { "[Main Actions]", "Resize", "Brightness", "Sepia", "[Super Actions]", "Zip", "FTP" }));

    // The first root item is a group. The drag from it is a complete one with click, press, moves
    // and release, but there is no prototype behind it to add.
    HTREEITEM group = frame->tree.GetRootItem();
    RECT r {};
    frame->tree.GetItemRect(group, &r, TRUE);
    const POINT at = testkit::ClientPoint(frame->tree.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Run({ [at] { testkit::Click(at); } });
    Clock().Advance(1000);
    DragTo(at, RowPoint(2));
    EXPECT_EQ(Rows().size(), 7u);
}

TEST_F(StackReorderTest, ValidationListsEveryProblemOfEveryActionInOneBox)
{
    std::vector<std::string> lines;
    std::string header;
    // Queued before ValidateActions is called, because that call does not return until its box is
    // closed. The step runs inside the box's own loop, reads the texts while the window exists and
    // then presses Enter to end it.
    Idle().Then([&] {
        HWND box = testkit::FindTopLevel({ .text = u"Run Stack", .visibleOnly = true });
        ASSERT_TRUE(box);
        // Control 1054 holds the line above the list and control 1053 the list with the problems.
        header = N(testkit::TextOf(::GetDlgItem(box, 1054)));
        HWND list = ::GetDlgItem(box, 1053);
        const int count = int(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            WCHAR text[512] {};
            LVITEMW item {};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = 512;
            ::SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
            lines.push_back(N(text));
        }
        testkit::Key(VK_RETURN);
    });
    EXPECT_FALSE(frame->stack.ValidateActions());
    EXPECT_EQ(header, "There are some actions that have invalid properties:");
    ASSERT_EQ(lines.size(), 4u) << "one line for the zip file, three for the FTP server";
    // An rfind that starts at position 0 can match there alone, so this asks whether the line
    // begins with the action's name.
    EXPECT_EQ(lines[0].rfind("Zip: ", 0), 0u) << lines[0];
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("FTP: ", 0), 0u) << lines[i];

    // Once they are set, nothing is shown.
    CAction* zip = frame->stack.GetRowAction(5);
    // One property for Zip and three for FTP, the same numbers as the lines listed above.
    zip->SetPropertyString(u"zippath", u"/tmp/out.zip");
    CAction* ftp = frame->stack.GetRowAction(6);
    ftp->SetPropertyString(u"username", u"me");
    ftp->SetPropertyString(u"destinationdir", u"/up");
    ftp->SetPropertyString(u"ftphost", u"localhost");
    // No step is queued to close a box this time, so the call has to return without showing one.
    EXPECT_TRUE(frame->stack.ValidateActions());
}

TEST_F(PanesTest, HoveringAnActionShowsItsNameAndDescription)
{
    const POINT flip = TreePoint(u"Flip");
    int state = -1;
    testkit::Capture tip;
    // The pointer rests on the item while the test clock moves on by a second, enough for the
    // tooltip's delay to run out. The state and the picture are taken in the same run, while the
    // tooltip is up.
    Run({ [flip] { testkit::MoveTo(flip); }, [this] { Clock().Advance(1000); },
        [&] {
            state = frame->tree.GetToolTip().GetState();
            tip = testkit::CaptureWindow(frame->tree.GetToolTip().m_hWnd);
        } });
    EXPECT_EQ(state, CRichToolTip::Shown);
    EXPECT_TRUE(testkit::MatchesGolden(tip, Golden("panes_tree_tooltip.png"), { 8, 40 }));
}

TEST_F(StackReorderTest, EachPanesContextMenuSendsItsCommandsToTheMainWindow)
{
    // Right button on a pane, Down to the first item, Enter: the command reaches the frame,
    // which stands for the main window here.
    auto chooseFirst = [this](POINT at) {
        // The right click opens a menu that runs its own loop, so Down and Enter are steps of the
        // same run and are delivered while the menu is open.
        Run({ [at] { testkit::Click(at, testkit::Button::Right); }, [] { testkit::Key(VK_DOWN); },
            [] { testkit::Key(VK_RETURN); } });
        Clock().Advance(1000);
    };
    chooseFirst(RowPoint(2));
    chooseFirst(TreePoint(u"Crop"));
    chooseFirst(testkit::ClientPoint(frame->files.m_hWnd, 100, 100));
    // One command for each pane in the order of the calls above: stack, tree, files. A menu with
    // another first item changes its number here.
    EXPECT_EQ(frame->commands, (std::vector<UINT> { 32781, 32806, 32774 }));
}

TEST_F(StackReorderTest, TheRealResizeDialogOpensOnADoubleClickAndItsOkUpdatesTheRow)
{
    // Nothing in the property dialogs' code refers to their table yet, so the test keeps it linked.
    static const void* volatile propertyTable = &AppPropertyResources;
    (void)propertyTable;
    InstallWindowedActionDialogs();
    const POINT resize = RowPoint(1);
    // Set by the step that works in the dialog. The ASSERT there leaves just the lambda, so this
    // flag tells the test itself whether the dialog was found.
    bool seen = false;
    Run({ [resize] { testkit::DoubleClick(resize); },
        [&] {
            HWND dialog = testkit::FindTopLevel({ .text = u"Properties: Resize", .visibleOnly = true });
            ASSERT_TRUE(dialog);
            seen = true;
            // Control 1042 is the width field. Its whole text is selected first, so that the typed
            // 777 replaces the old number instead of being added to it.
            HWND width = ::GetDlgItem(dialog, 1042);
            ::SetFocus(width);
            ::SendMessageW(width, EM_SETSEL, 0, -1);
        },
        [] { testkit::TypeText(u"777"); }, [] { testkit::Key(VK_RETURN); } });
    // Taken out again before the checks, so that the real dialogs are not left installed for the
    // tests that follow.
    UninstallWindowedActionDialogs();
    EXPECT_TRUE(seen);
    const std::string text = Text(frame->stack, 1, 2);
    EXPECT_NE(text.find("width=777"), std::string::npos) << text;
    EXPECT_EQ(frame->stack.m_bModified, 1);
}

// ---- Source files

class SourceFilesTest : public PanesTest {
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        // A folder of its own inside the test's scratch folder, made after the base set-up has
        // run.
        root = fs::path(Folder()) / "files";
        fs::create_directories(root);
    }
    void DropFiles(const std::vector<fs::path>& paths)
    {
        std::vector<std::u16string> names;
        for (const fs::path& path : paths)
            names.push_back(U(path));
        const POINT at = testkit::ClientPoint(frame->files.m_hWnd, 100, 100);
        // Makes sure that a drop at this point would reach the files pane and not the frame or
        // another pane. Without it a wrong point would look like files being refused.
        ASSERT_EQ(FileDropTarget(at), frame->files.m_hWnd);
        // The drop is delivered from inside the message loop. A message box it brings up is
        // answered by the recorder, which the caller must have prepared beforehand.
        Run({ [at, names] { DeliverFileDrop(FileDropTarget(at), at, names); } });
    }
    std::vector<std::string> FileRows()
    {
        std::vector<std::string> rows;
        // One string for each row, with the file name and the picture's details joined by a bar,
        // so that a whole list can be compared at once.
        for (int row = 0; row < frame->files.GetItemCount(); ++row)
            rows.push_back(Text(frame->files, row, 0) + " | " + Text(frame->files, row, 1));
        return rows;
    }
    fs::path root;
};

TEST_F(SourceFilesTest, DroppedImagesAreAddedAndTheOthersCountedInOneMessage)
{
    apptest::WriteImage(root / "a.png", 40, 30, IMAGE_FORMAT_PNG);
    apptest::WriteImage(root / "b.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    apptest::ScratchFolderTest::WriteFile(root / "notes.txt", "not a picture");
    // Named like a picture, holding text.
    apptest::ScratchFolderTest::WriteFile(root / "holiday.jpg", "not a picture either");
    testkit::MessageBoxRecorder boxes;
    // The answer is given in advance because the box comes up in the middle of the drop, when the
    // test has no chance to act.
    boxes.AnswerNext(IDOK);
    DropFiles({ root / "a.png", root / "notes.txt", root / "b.jpg", root / "holiday.jpg" });
    // The accepted files keep the order in which they were dropped, with the refused ones left out
    // between them.
    EXPECT_EQ(FileRows(), (Names { "a.png | 24 bpp, 40 x 30", "b.jpg | 24 bpp, 64 x 48" }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The refused files are named, as the file dialog's way names them, each with why; the box
    // is the program's, over its window.
    const std::string why = ": not a picture this program reads (JPEG, PNG, GIF or BMP)";
    EXPECT_EQ(N(boxes.Boxes()[0].text), "2 of the files could not be added to the list\n\n" + (root / "notes.txt").string()
            + why + "\n" + (root / "holiday.jpg").string() + why);
    EXPECT_EQ(boxes.Boxes()[0].caption, u"Vornalt");
    EXPECT_EQ(boxes.Boxes()[0].owner, frame->m_hWnd);
    // The mask keeps the bits of the type that choose the icon and drops those for buttons and
    // default button.
    EXPECT_EQ(boxes.Boxes()[0].type & 0xF0, MB_ICONEXCLAMATION);
    ASSERT_TRUE(frame->files.GetRowRecord(1));
    // The row shows the bare name, but its record keeps the full path, and the records must line
    // up with the rows after refused files were skipped.
    EXPECT_EQ(frame->files.GetRowRecord(1)->path, U(root / "b.jpg"));

    // A folder of twelve: the first ten named, then how many more.
    fs::create_directories(root / "texts");
    // Ends with one line break, and each entry added below starts with another. Together they make
    // the blank line between the count and the names.
    std::string expected = "12 of the files could not be added to the list\n";
    std::vector<fs::path> texts;
    for (int i = 0; i < 12; ++i) {
        texts.push_back(root / "texts" / ("note" + std::to_string(i) + ".txt"));
        apptest::ScratchFolderTest::WriteFile(texts.back(), "not a picture");
    }
    boxes.AnswerNext(IDOK);
    DropFiles(texts);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (int i = 0; i < 10; ++i)
        expected += "\n" + texts[size_t(i)].string() + why;
    // Twelve refused files less the ten that are named leave two for the last line.
    EXPECT_EQ(N(boxes.Boxes()[1].text), expected + "\n(and 2 more)");
}

// A folder that cannot be searched (a user's `chmod -R 644`: its names read, its files not) holds
// files not known: the box counts it as a folder, on a line of its own below string 103's count of
// files, and names it with why, as it names a file. A picture inside it, given alone (as the file
// dialog hands one on), is a file refused with why. The other pictures are added.
TEST_F(SourceFilesTest, AFolderThatCannotBeSearchedIsCountedAsAFolder)
{
    const fs::path trip = root / "trip";
    for (const char* day : { "day1", "day2", "day3" })
        fs::create_directories(trip / day);
    apptest::WriteImage(trip / "day1" / "a.png", 10, 10, IMAGE_FORMAT_PNG);
    apptest::WriteImage(trip / "day2" / "b.jpg", 10, 10, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(trip / "day2" / "c.jpg", 10, 10, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(trip / "day3" / "d.jpg", 10, 10, IMAGE_FORMAT_JPEG);
    apptest::ScratchFolderTest::WriteFile(trip / "notes.txt", "not a picture");
    // Gives the folders their search permission back when the test ends, also when it ends early
    // through a skip or a failed ASSERT. Otherwise the scratch folder could not be emptied. It is
    // declared before the object that drops the permission powers, so it is destroyed after it.
    struct Searchable {
        std::vector<fs::path> folders;
        ~Searchable()
        {
            for (const fs::path& folder : folders)
                fs::permissions(folder, fs::perms(0755));
        }
    } restore { { trip / "day2", trip / "day3" } };
    // Mode 0644 takes the search bit away and leaves the read bit: the names in the folder can be
    // listed, but the files behind them cannot be looked up. The pictures were written before this
    // for that reason.
    for (const fs::path& folder : restore.folders)
        fs::permissions(folder, fs::perms(0644));
    // Permission bits do not stop root, so the powers are put aside for the rest of the test.
    // Where that is not possible the test is skipped, because nothing would be refused.
    permission_powers::WithoutPermissionPowers asTheUser;
    if (!asTheUser.Problem().empty())
        GTEST_SKIP() << "root keeps its power over permissions here (" << asTheUser.Problem() << ")";
    const std::string denied = ": Permission denied.";
    const std::string day2 = (trip / "day2").string();
    const std::string day3 = (trip / "day3").string();
    struct Case {
        const char* name;
        std::vector<fs::path> dropped;
        std::string box;
        int added;
    };
    // In the third case the dropped folder yields one picture from day1, two folders that cannot
    // be searched and one text file. The count of files comes before the count of folders, but
    // among the names the folders come first. A folder's reason ends with a full stop and that of
    // a picture does not.
    const Case cases[] = {
        { "a folder alone", { trip / "day2" }, "1 folder could not be added to the list\n\n" + day2 + denied, 0 },
        { "two folders", { trip / "day2", trip / "day3" },
            "2 folders could not be added to the list\n\n" + day2 + denied + "\n" + day3 + denied, 0 },
        { "folders and a file in the folder dropped", { trip },
            "1 of the files could not be added to the list\n2 folders could not be added to the list\n\n" + day2 + denied
                + "\n" + day3 + denied + "\n" + (trip / "notes.txt").string()
                + ": not a picture this program reads (JPEG, PNG, GIF or BMP)",
            1 },
        { "a picture in the folder", { trip / "day2" / "b.jpg" },
            "1 of the files could not be added to the list\n\n" + (trip / "day2" / "b.jpg").string() + ": cannot open "
                + (trip / "day2" / "b.jpg").string() + ": Permission denied",
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one list that is not emptied between them, so the rows added are found
        // as a difference.
        const int before = frame->files.GetItemCount();
        // A new recorder for each case, so the number of boxes starts from none and exactly one is
        // expected.
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDOK);
        DropFiles(c.dropped);
        EXPECT_EQ(frame->files.GetItemCount() - before, c.added);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(N(boxes.Boxes()[0].text), c.box);
    }
    // The third case adds the one picture of the whole table, so it is in row 0.
    ASSERT_TRUE(frame->files.GetRowRecord(0));
    EXPECT_EQ(frame->files.GetRowRecord(0)->path, U(trip / "day1" / "a.png"));
}

TEST_F(SourceFilesTest, AFolderIsSearchedRecursivelyAndTheSameFileMayComeTwice)
{
    fs::create_directories(root / "album" / "deeper");
    apptest::WriteImage(root / "album" / "one.png", 10, 10, IMAGE_FORMAT_PNG);
    apptest::WriteImage(root / "album" / "deeper" / "two.jpg", 20, 10, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(root / "album" / "three.png", 30, 10, IMAGE_FORMAT_PNG);
    testkit::MessageBoxRecorder boxes;
    DropFiles({ root / "album" });
    // The rows do not follow the order in which the files were written: the one from the subfolder
    // "deeper" comes before "one" and "three".
    EXPECT_EQ(FileRows(), (Names { "two.jpg | 24 bpp, 20 x 10", "one.png | 24 bpp, 10 x 10", "three.png | 24 bpp, 30 x 10" }));
    EXPECT_TRUE(boxes.Boxes().empty());
    DropFiles({ root / "album" / "one.png" });
    // Three rows from the folder and one more for a path already listed: adding does not look for
    // duplicates.
    EXPECT_EQ(frame->files.GetItemCount(), 4);

    // A run takes every row whose file is still there, the same file twice included.
    fs::remove(root / "album" / "three.png");
    CActionTargetBatch* batch = frame->files.BuildBatch();
    // Of the four rows the one for three.png no longer has a file and is left out. Both rows for
    // one.png stay in.
    EXPECT_EQ(batch->GetTargetCount(), 3);
    batch->Release();
    // Row 2 is the deleted three.png, so there is no target for it. A row number of -1, as from a
    // search without a result, gives null as well.
    EXPECT_EQ(frame->files.CreateTargetForRow(2), nullptr);
    EXPECT_EQ(frame->files.CreateTargetForRow(-1), nullptr);
    CImageFileTarget* target = frame->files.CreateTargetForRow(3);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetSourcePath(), U(root / "album" / "one.png"));
    target->Release();
}

// A listed picture whose folder can no longer be searched (a user's `chmod -R 644` after adding
// it) may be there: the run takes it, and its load says why it cannot be read. Before, it was left
// out of the run as one gone since it was listed, and the run said nothing of it.
TEST_F(SourceFilesTest, APictureWhoseFolderCannotBeSearchedIsRunNotTakenForGone)
{
    const fs::path day2 = root / "trip" / "day2";
    fs::create_directories(day2);
    apptest::WriteImage(day2 / "b.jpg", 10, 10, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(day2 / "gone.jpg", 10, 10, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(root / "a.png", 10, 10, IMAGE_FORMAT_PNG);
    testkit::MessageBoxRecorder boxes;
    DropFiles({ root / "a.png", day2 / "b.jpg", day2 / "gone.jpg" });
    ASSERT_EQ(frame->files.GetItemCount(), 3);
    // Deleted while the folder can still be searched, since deleting a file in it needs that
    // permission too.
    fs::remove(day2 / "gone.jpg");
    fs::permissions(day2, fs::perms(0644));
    struct Searchable {
        fs::path folder;
        ~Searchable() { fs::permissions(folder, fs::perms(0755)); }
    } restore { day2 };
    permission_powers::WithoutPermissionPowers asTheUser;
    if (!asTheUser.Problem().empty())
        GTEST_SKIP() << "root keeps its power over permissions here (" << asTheUser.Problem() << ")";
    CActionTargetBatch* batch = frame->files.BuildBatch();
    // The count includes gone.jpg, although it has been deleted. With its folder closed the lookup
    // fails for lack of permission and not because the name is missing, so it cannot be told apart
    // from b.jpg.
    EXPECT_EQ(batch->GetTargetCount(), 3) << "a name that cannot be looked at is not one gone";
    batch->Release();
    CImageFileTarget* target = frame->files.CreateTargetForRow(1);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetSourcePath(), U(day2 / "b.jpg"));
    // Clears any reason left from earlier calls, so that the one taken below belongs to this load.
    ForgetFailureReason();
    // Making the target succeeded although the file cannot be read. The failure shows when the
    // bitmap is asked for, as a null with the reason kept aside.
    EXPECT_EQ(target->GetBitmap(), nullptr);
    EXPECT_EQ(N(TakeFailureReason()), "cannot open " + (day2 / "b.jpg").string() + ": Permission denied");
    target->Release();
}

TEST_F(SourceFilesTest, APathLongerThanTheOldBufferArrivesWhole)
{
    fs::path deep = root;
    // Four nested folders with names of 80 characters: each name is within the usual limit for one
    // path component, while the four and their separators already make 324 characters.
    for (int i = 0; i < 4; ++i)
        deep /= std::string(80, char('a' + i));
    fs::create_directories(deep);
    const fs::path file = deep / "long.png";
    ASSERT_GT(file.string().size(), 300u);
    apptest::WriteImage(file, 12, 12, IMAGE_FORMAT_PNG);
    testkit::MessageBoxRecorder boxes;
    DropFiles({ file });
    ASSERT_EQ(frame->files.GetItemCount(), 1);
    // The record is compared as a whole, so a path cut off at some buffer's length would show up
    // here.
    EXPECT_EQ(frame->files.GetRowRecord(0)->path, U(file));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SourceFilesTest, TheDeleteKeyAsksTheFrameToRemoveTheSelectedRows)
{
    for (const char* name : { "a.png", "b.png", "c.png" })
        apptest::WriteImage(root / name, 8, 8, IMAGE_FORMAT_PNG);
    DropFiles({ root / "a.png", root / "b.png", root / "c.png" });
    RECT r {};
    frame->files.GetItemRect(1, &r, LVIR_BOUNDS);
    // The point lies in the first column, on the name of the second file, and is clicked to give
    // the pane both the focus and a selected row.
    const POINT second = testkit::ClientPoint(frame->files.m_hWnd, 30, (r.top + r.bottom) / 2);
    Run({ [second] { testkit::Click(second); } });
    Key(VK_DELETE);
    EXPECT_EQ(frame->removeTargetMessages, 1);
    EXPECT_EQ(FileRows(), (Names { "a.png | 24 bpp, 8 x 8", "c.png | 24 bpp, 8 x 8" }));
    // From here on the frame declines. The key must still reach it, so the message count goes to
    // 2, but the number of rows stays as it was.
    frame->removeTargetsReply = false;
    Key(VK_DELETE);
    EXPECT_EQ(frame->removeTargetMessages, 2);
    EXPECT_EQ(frame->files.GetItemCount(), 2);
}

// ---- Pictures

TEST_F(PanesTest, EmptyPanesShowTheirPicturesOnWhite)
{
    Run({});
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(frame->m_hWnd), Golden("panes_empty.png"), { 8, 40 }));
    // The empty stack list is white around its centred picture.
    RECT client {};
    frame->stack.GetClientRect(&client);
    // A point near the lower left corner, away from the picture in the middle, so the colour read
    // is that of the background.
    EXPECT_EQ(testkit::ClientPixel(frame->stack.m_hWnd, 10, client.bottom - 5), RGB(255, 255, 255));
}

TEST_F(SourceFilesTest, PanesWithAFewActionsAndFiles)
{
    apptest::WriteImage(root / "beach.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(root / "logo.png", 32, 32, IMAGE_FORMAT_PNG);
    DropFiles({ root / "beach.jpg", root / "logo.png" });
    // Gives the rows main group, Resize, Sharpen, Save File, "Super Actions" and Zip, numbered 0
    // to 5. The calls below use 5 for Zip and 2 for Sharpen.
    for (const char16_t* type : { u"builtin__resizeimage", u"builtin__sharpen", u"builtin__savefile", u"builtin_zipall" }) {
        CAction* action = CreateActionByType(type);
        frame->stack.InsertActionRow(action, -1);
        action->Release();
    }
    // The reference picture then also covers the masked form of this value in the properties
    // column.
    frame->stack.GetRowAction(5)->SetPropertyString(u"kPropPassword", u"hunter2");
    frame->stack.UpdatePropertiesText(5);
    ClickRow(2);
    Run({});
    const testkit::Capture shot = testkit::CaptureWindow(frame->m_hWnd);
    EXPECT_TRUE(testkit::MatchesGolden(shot, Golden("panes_actions_and_files.png"), { 8, 80 }));
    // The group row's line along its bottom pixel row.
    RECT group {};
    frame->stack.GetItemRect(0, &group, LVIR_BOUNDS);
    // The rectangle's bottom lies just outside the row, so the last pixel row is bottom - 1. At
    // 300 pixels from the left the point is meant to lie on the line and not on the caption.
    EXPECT_EQ(testkit::ClientPixel(frame->stack.m_hWnd, 300, group.bottom - 1), RGB(100, 100, 100));
}

} // namespace
