// The tab workspace over a real MDI frame in the application's loop, driven by injected input:
// tabs follow the children, a click activates, Ctrl+F6 moves the selection, a tab dragged near a
// group's bottom or right edge opens a new group, the drop menu and the group commands.

#include "toolkit/tabs/ControlTabWorkspace.h"
#include "toolkit/tabs/TabClientWnd.h"

#include "platform/framework/MdiWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"

#include "platform/gdi/SystemModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs a real frame window with MDI children, puts the tab client over them and checks the tab
// groups against the MDI state. A test creates its children, attaches the client, injects pointer
// or key input and then runs the application's loop, because nothing is dispatched until the loop
// turns. The idle callbacks end that loop or look at a drag that is still in progress. Group and
// tab rectangles are in the coordinates of the window that draws them, so they are mapped to the
// screen before they serve as input points. The frame has to be the application's main window
// before children are made, and the client's pointers to helper objects are cleared before those
// objects are released.
class WorkspaceTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        m_frame = new CMDIFrameWnd;
        ASSERT_TRUE(m_frame->CreateEx(0, nullptr, u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 480, nullptr,
            nullptr));
        // NewDoc passes no parent window, so its children depend on the framework's default
        // parent, which in MFC is the application's main window. This must be set before the first
        // NewDoc.
        m_app.m_pMainWnd = m_frame;
        ::SetActiveWindow(m_frame->m_hWnd);
    }
    void TearDown() override
    {
        // If CreateEx failed in SetUp, m_frame is set but has no window, so both the pointer and
        // the handle are tested. The fixture destroys the window and never deletes the frame
        // object itself.
        if (m_frame && ::IsWindow(m_frame->m_hWnd))
            m_frame->DestroyWindow();
        // m_app is a member and lives on until the fixture is destroyed, after TearDown, so it
        // must not keep pointing at the destroyed frame.
        m_app.m_pMainWnd = nullptr;
        testkit::DesktopTest::TearDown();
    }

    CMDIChildWnd* NewDoc(const char16_t* title)
    {
        auto* doc = new CMDIChildWnd;
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(doc->Create(nullptr, title));
        return doc;
    }
    // Three children and the workspace over them.
    void Attach(BOOL groups)
    {
        // The children exist before the client attaches, so the client has to pick up windows that
        // are already there. The last one made, Gamma, ends up active, and the tests count on that
        // starting state.
        m_docs[0] = NewDoc(u"Alpha");
        m_docs[1] = NewDoc(u"Beta");
        m_docs[2] = NewDoc(u"Gamma");
        ASSERT_TRUE(m_client.Attach(m_frame, groups));
        RunUntilIdle();
    }
    void RunUntilIdle()
    {
        // The quit is posted from an idle step, so messages already waiting are handled before Run
        // returns. Tests that queue their own idle step before calling this rely on that step
        // running ahead of the quit.
        Idle().Then([] { ::PostQuitMessage(0); });
        m_app.Run();
    }
    HWND Client() const { return m_client.m_hWnd; }
    // Asks the MDI client window itself, so comparing the result with a group's selected item
    // checks two separate records of which child is current.
    HWND Active() const { return reinterpret_cast<HWND>(::SendMessageW(Client(), WM_MDIGETACTIVE, 0, 0)); }
    CJQWTabClientWnd::CWorkspace* Group(int index) const { return m_client.GetWorkspace(index); }
    // A point of the client window, on the screen.
    POINT At(CPoint client) const { return testkit::ClientPoint(Client(), client.x, client.y); }
    // The point is computed from the layout at the moment of the call, so it goes stale after a
    // move, split or close. It holds only for groups drawn in the client window; the separate
    // strip used without grouping needs its own mapping.
    POINT TabAt(int group, int tab) const { return At(Group(group)->GetItem(tab)->GetRect().CenterPoint()); }
    // Takes screen points. The whole gesture, release included, is injected before the loop runs,
    // so this suits drags whose result matters but not checks made while the button is still down.
    void DragTo(POINT from, POINT to)
    {
        testkit::Press(from);
        testkit::MoveTo(to, 4);
        testkit::Release(to);
        RunUntilIdle();
    }

    CWinApp m_app;
    CMDIFrameWnd* m_frame = nullptr;
    // Member destructors run after TearDown, so this object outlives the frame window and the
    // client window inside it.
    CJQWTabClientWnd m_client;
    CMDIChildWnd* m_docs[3] {};
};

// Copies the text so that it compares with plain u"" literals. A null item gives "(none)", so a
// missing tab shows up as a readable mismatch instead of a crash.
std::u16string Caption(const CJQWTabManagerItem* item)
{
    return item ? std::u16string(item->GetCaption().GetString()) : std::u16string(u"(none)");
}

} // namespace

TEST_F(WorkspaceTest, TabsFollowTheChildrenAndTheirTitles)
{
    Attach(TRUE);
    ASSERT_EQ(m_client.GetWorkspaceCount(), 1);
    ASSERT_EQ(Group(0)->GetItemCount(), 3);
    EXPECT_EQ(Caption(Group(0)->GetItem(0)), u"Alpha");
    EXPECT_EQ(Caption(Group(0)->GetItem(2)), u"Gamma");
    EXPECT_EQ(Group(0)->GetSelectedItem()->GetHandle(), m_docs[2]->m_hWnd) << "the active child's tab";

    // Each child fills the group's page.
    CRect page = Group(0)->m_rcClient;
    // GetWindowRect answers in screen coordinates while m_rcClient is in the client's. Mapping the
    // rectangle as two points converts both corners, and then the two can be compared directly.
    CRect placed;
    ::GetWindowRect(m_docs[0]->m_hWnd, &placed);
    ::MapWindowPoints(nullptr, Client(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed, page);

    m_docs[1]->SetWindowText(u"Beta renamed");
    // This child is made after Attach, so its tab can only come from the client noticing a new
    // window, not from the first pass over existing children.
    CMDIChildWnd* fourth = NewDoc(u"Delta");
    RunUntilIdle();
    ASSERT_EQ(Group(0)->GetItemCount(), 4);
    EXPECT_EQ(Caption(Group(0)->GetItem(1)), u"Beta renamed");
    EXPECT_EQ(Group(0)->GetSelectedItem()->GetHandle(), fourth->m_hWnd);

    // Destroyed directly, not through the client: the tab still goes.
    fourth->DestroyWindow();
    RunUntilIdle();
    ASSERT_EQ(Group(0)->GetItemCount(), 3);
    EXPECT_EQ(m_client.FindItemByWindow(m_docs[0]->m_hWnd), Group(0)->GetItem(0));
}

TEST_F(WorkspaceTest, ClickActivatesAndCtrlF6MovesTheSelection)
{
    Attach(TRUE);
    testkit::AfterLoop after;
    // Gamma is active after Attach, so clicking the first tab has to change the activation for the
    // checks below to pass.
    testkit::Click(TabAt(0, 0));
    RunUntilIdle();
    EXPECT_EQ(Active(), m_docs[0]->m_hWnd);
    EXPECT_EQ(Group(0)->GetCurSel(), 0);
    EXPECT_EQ(::GetFocus(), m_docs[0]->m_hWnd) << "the focus follows into the child";

    testkit::Key(VK_F6, testkit::Ctrl);
    RunUntilIdle();
    // Which child comes next depends on the MDI stacking order, so the test only requires that
    // Alpha is no longer active and that the selected tab agrees with the new active child.
    EXPECT_NE(Active(), m_docs[0]->m_hWnd);
    EXPECT_EQ(Group(0)->GetSelectedItem()->GetHandle(), Active()) << "the tab follows the MDI activation";
    after.Check();
}

TEST_F(WorkspaceTest, PressOnTheOnlyTabStartsNoDrag)
{
    // The fixture's Attach makes three children, so this test builds its single one by hand.
    m_docs[0] = NewDoc(u"Alone");
    ASSERT_TRUE(m_client.Attach(m_frame, TRUE));
    RunUntilIdle();
    const CRect header = Group(0)->m_rcHeaderRect;
    testkit::Press(TabAt(0, 0));
    // Runs once the press has been handled, which is when a drag loop would hold the mouse
    // capture. The pointer then goes to 10 pixels above the bottom, a spot where a tab from a
    // fuller group would open a new group.
    Idle().Then([&] {
        EXPECT_EQ(::GetCapture(), nullptr) << "no drag loop for a single tab of a single group";
        testkit::MoveTo(At(CPoint(header.CenterPoint().x, Group(0)->m_rcControl.bottom - 10)));
        testkit::Release(At(CPoint(header.CenterPoint().x, Group(0)->m_rcControl.bottom - 10)));
    });
    RunUntilIdle();
    EXPECT_EQ(m_client.GetWorkspaceCount(), 1);
}

TEST_F(WorkspaceTest, DropTenPixelsAboveTheBottomMakesAGroupBelow)
{
    Attach(TRUE);
    const CRect whole = Group(0)->m_rcControl;
    const int splitter = m_client.m_nSplitterSize;
    HWND moved = Group(0)->GetItem(1)->GetHandle();
    // The second of three tabs is dragged, which leaves Alpha and Gamma above and puts Beta alone
    // below.
    DragTo(TabAt(0, 1), At(CPoint(whole.CenterPoint().x, whole.bottom - 10)));

    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    EXPECT_TRUE(m_client.IsHorizSplitting());
    ASSERT_EQ(Group(1)->GetItemCount(), 1);
    EXPECT_EQ(Group(1)->GetItem(0)->GetHandle(), moved);
    EXPECT_EQ(Group(0)->GetItemCount(), 2);
    // Both groups share what the splitter leaves. With a height of 400 and a splitter of 5, 395 /
    // 2 gives 197 in integers while the exact share is 197.5; the tolerances of 0.5 and 1 absorb
    // that difference.
    const int half = (whole.Height() - splitter) / 2;
    EXPECT_NEAR(Group(0)->m_dSize, half, 0.5);
    EXPECT_NEAR(Group(1)->m_dSize, half, 0.5);
    EXPECT_NEAR(Group(0)->m_rcControl.Height(), half, 1);
    EXPECT_EQ(Group(1)->m_rcControl.top, Group(0)->m_rcControl.bottom + splitter);
    EXPECT_EQ(m_client.GetActiveWorkspace(), Group(1));
    EXPECT_EQ(Active(), moved);

    // One above the other: no vertical group, and a horizontal one only from a group of two.
    EXPECT_FALSE(m_client.GetCommandState(JQW_ID_WORKSPACE_NEWVERTICAL, nullptr));
    EXPECT_FALSE(m_client.GetCommandState(JQW_ID_WORKSPACE_NEWHORIZONTAL, nullptr)) << "its group holds one tab";
    // The lower group is active and is the last of two, so there is a previous group to move to
    // but no next one.
    EXPECT_TRUE(m_client.GetCommandState(JQW_ID_WORKSPACE_MOVEPREVIOUS, nullptr));
    EXPECT_FALSE(m_client.GetCommandState(JQW_ID_WORKSPACE_MOVENEXT, nullptr));
    // The command state follows the active group. This click makes the upper group, with its two
    // tabs, the active one, so a further horizontal split becomes possible.
    testkit::Click(TabAt(0, 0));
    RunUntilIdle();
    EXPECT_TRUE(m_client.GetCommandState(JQW_ID_WORKSPACE_NEWHORIZONTAL, nullptr));
    EXPECT_FALSE(m_client.GetCommandState(JQW_ID_WORKSPACE_NEWVERTICAL, nullptr));

    // Back through the command: the emptied group goes and the first one has the whole height.
    ::SendMessageW(Client(), WM_MDIACTIVATE, WPARAM(moved), 0);
    ::SendMessageW(Client(), WM_COMMAND, JQW_ID_WORKSPACE_MOVEPREVIOUS, 0);
    // The click above left the upper group active, so the moved child had to be activated again
    // before the command. Both messages were sent rather than posted, so the move is already done
    // here without running the loop.
    ASSERT_EQ(m_client.GetWorkspaceCount(), 1);
    EXPECT_EQ(Group(0)->GetItemCount(), 3);
    EXPECT_EQ(Group(0)->GetSelectedItem()->GetHandle(), moved);
}

TEST_F(WorkspaceTest, SideBySideGroupsSplitOnlyToTheRight)
{
    Attach(TRUE);
    const CRect whole = Group(0)->m_rcControl;
    // The point is near the right edge but at mid height, so it is clear of the bottom edge and
    // asks for groups side by side.
    DragTo(TabAt(0, 0), At(CPoint(whole.right - 10, whole.CenterPoint().y)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    EXPECT_FALSE(m_client.IsHorizSplitting());
    EXPECT_EQ(Group(1)->m_rcControl.left, Group(0)->m_rcControl.right + m_client.m_nSplitterSize);

    // 10 px above the bottom of the left group: no target there, the menu opens (and is cancelled).
    auto* bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
    bars->SetSite(m_frame);
    SetGlobalPaintTheme(0)->RefreshMetrics();
    m_client.SetCommandBars(bars);
    const CRect left = Group(0)->m_rcControl;
    BOOL menuShown = FALSE;
    std::vector<int> entries;
    std::vector<CString> captions;
    // The release reaches the drag loop first; the menu opens after it.
    std::function<void(int)> look = [&](int tries) {
        // The popup may not exist at the first idle step. Starting from 5, the search looks at
        // most six times, queuing the next look each time, and then goes on without a popup so
        // that the loop still ends.
        HWND popup = testkit::FindByClass(u"JQWPopupBar");
        if (!popup && tries > 0) {
            Idle().Then([&look, tries] { look(tries - 1); });
            return;
        }
        // With no popup this stays false and the test fails at the EXPECT_TRUE after the loop
        // instead of waiting forever.
        menuShown = popup && ::IsWindowVisible(popup);
        if (auto* bar = dynamic_cast<CJQWPopupBar*>(CWnd::FromHandlePermanent(popup)))
            for (int i = 0; i < bar->GetControls()->GetCount(); ++i)
                if (CJQWControl* control = bar->GetControls()->GetAt(i); control->IsVisible()) {
                    entries.push_back(control->GetID());
                    captions.push_back(control->GetCaption());
                }
        // Escape cancels the menu and the quit follows from a later idle step. Both happen whether
        // or not a popup was found, so m_app.Run returns either way.
        testkit::Key(VK_ESCAPE);
        Idle().Then([] { ::PostQuitMessage(0); });
    };
    testkit::Press(TabAt(0, 0));
    testkit::MoveTo(At(CPoint(left.CenterPoint().x, left.bottom - 10)), 4);
    // The drop kind and target have to be read while the button is still held, before the release
    // ends the drag.
    Idle().Then([&] {
        EXPECT_EQ(m_client.GetDropKind(), jqwDropMenu);
        EXPECT_EQ(m_client.GetDropTarget(), nullptr);
        testkit::Release(At(CPoint(left.CenterPoint().x, left.bottom - 10)));
        Idle().Then([&look] { look(5); });
    });
    // Run is called directly because RunUntilIdle would queue its quit before the menu had been
    // looked at. Here the quit comes from look.
    m_app.Run();
    EXPECT_TRUE(menuShown);
    // Side by side, from the first of two groups, with a neighbour of two tabs: right or next.
    EXPECT_EQ(entries, (std::vector<int> { 9158, 9156, 9159 }));
    // The captions pair with the IDs in order: 9158 makes a vertical group, 9156 moves to the next
    // one and 9159 cancels. No horizontal entry appears because the groups stand side by side, and
    // no previous entry because the tab comes from the first group.
    EXPECT_EQ(captions, (std::vector<CString> { u"New &Vertical Tab Group", u"Move to Ne&xt Tab Group", u"C&ancel" }))
        << "every entry shows its caption";
    // The client lets go of the bars before they are released, so it is not left holding a pointer
    // to them.
    m_client.SetCommandBars(nullptr);
    bars->InternalRelease();
    EXPECT_EQ(m_client.GetWorkspaceCount(), 2) << "the cancelled menu changes nothing";
    EXPECT_EQ(Group(0)->GetItemCount(), 2);

    // 10 px left of the left group's right edge: a third group between the two.
    DragTo(TabAt(0, 0), At(CPoint(left.right - 10, left.CenterPoint().y)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 3);
    // The left group had two tabs and gave one away, so the three tabs now stand one to a group,
    // and the former right group has moved from index 1 to index 2.
    EXPECT_EQ(Group(0)->GetItemCount(), 1);
    EXPECT_EQ(Group(1)->GetItemCount(), 1);
    EXPECT_EQ(Group(2)->GetItemCount(), 1);

    // A group of one tab cannot be split by that tab.
    const CRect only = Group(0)->m_rcControl;
    DragTo(TabAt(0, 0), At(CPoint(only.right - 10, only.CenterPoint().y + 40)));
    EXPECT_EQ(m_client.GetWorkspaceCount(), 3);
}

TEST_F(WorkspaceTest, TheStripsTakeNewColoursWhenTheBarsRefresh)
{
    Attach(FALSE);
    auto* bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
    bars->SetSite(m_frame);
    m_client.SetCommandBars(bars);
    const COLORREF before = m_client.GetPaintManager()->GetColorSet()->m_clrControlFace;
    COLORREF after = before;
    {
        // The edited colour holds only inside this block, so the refresh and the reading both
        // happen here, while the result is kept in a variable declared outside.
        ScopedSystemModel model;
        // The XOR flips every bit of the green byte, so the new colour differs from the old one
        // whatever the system uses: 0xC8D0D4 would become 0xC82FD4.
        model.Edit().colors[COLOR_3DFACE] = before ^ 0x00FF00;
        bars->RefreshAllBars();
        after = m_client.GetPaintManager()->GetColorSet()->m_clrControlFace;
    }
    bars->RefreshAllBars(); // the system's own colours back
    m_client.SetCommandBars(nullptr);
    bars->InternalRelease();
    EXPECT_EQ(after, before ^ 0x00FF00);
    EXPECT_EQ(COLORREF(m_client.GetPaintManager()->GetColorSet()->m_clrControlFace), before);
}

TEST_F(WorkspaceTest, DropOutsideTheClientOrOnItsOwnHeaderChangesNothing)
{
    Attach(TRUE);
    testkit::AfterLoop after;
    const CRect whole = Group(0)->m_rcControl;
    const POINT outside = At(CPoint(whole.CenterPoint().x, whole.bottom + 40));
    testkit::Press(TabAt(0, 0));
    testkit::MoveTo(outside, 4);
    // Queued before RunUntilIdle adds its quit, so the checks see the drag in progress and the
    // release is injected from inside the loop.
    Idle().Then([&] {
        EXPECT_EQ(m_client.GetDropKind(), jqwDropNone);
        EXPECT_TRUE(m_client.GetLastDragRect().IsRectEmpty());
        testkit::Release(outside);
    });
    RunUntilIdle();
    EXPECT_EQ(m_client.GetWorkspaceCount(), 1);
    EXPECT_EQ(Group(0)->GetItemCount(), 3);
    EXPECT_EQ(Active(), m_docs[0]->m_hWnd) << "the pressed tab was selected";

    // Over the page, back onto the strip: only the order changes.
    HWND first = Group(0)->GetItem(0)->GetHandle();
    testkit::Press(TabAt(0, 0));
    testkit::MoveTo(At(whole.CenterPoint()), 2);
    // The loop has not run yet, so both TabAt calls below give the third tab's place in the old
    // order, not its place after the reordering.
    testkit::MoveTo(TabAt(0, 2), 2);
    testkit::Release(TabAt(0, 2));
    RunUntilIdle();
    EXPECT_EQ(m_client.GetWorkspaceCount(), 1);
    EXPECT_EQ(Group(0)->GetItem(2)->GetHandle(), first);
    after.Check();
}

TEST_F(WorkspaceTest, DropOnAnotherGroupsHeaderMovesTheTabThere)
{
    Attach(TRUE);
    const CRect whole = Group(0)->m_rcControl;
    DragTo(TabAt(0, 2), At(CPoint(whole.CenterPoint().x, whole.bottom - 10)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    const COLORREF colour = Group(0)->GetItem(0)->GetRawColor();
    HWND moved = Group(0)->GetItem(0)->GetHandle();
    const CRect header = Group(1)->m_rcHeaderRect;
    // The upper group now holds Alpha and Beta, the lower one Gamma. Alpha is dropped near the
    // right end of the lower header, and it lands after Gamma at index 1.
    DragTo(TabAt(0, 0), At(CPoint(header.right - 20, header.CenterPoint().y)));
    ASSERT_EQ(Group(1)->GetItemCount(), 2);
    EXPECT_EQ(Group(1)->GetItem(1)->GetHandle(), moved) << "added at the end";
    EXPECT_EQ(Group(1)->GetItem(1)->GetRawColor(), colour) << "keeping its colour";
    EXPECT_EQ(Group(1)->GetSelectedItem()->GetHandle(), moved);
    EXPECT_EQ(Group(0)->GetItemCount(), 1);
}

TEST_F(WorkspaceTest, AGroupRedrawsItsOwnStripOnly)
{
    Attach(TRUE);
    const CRect whole = Group(0)->m_rcControl;
    DragTo(TabAt(0, 2), At(CPoint(whole.CenterPoint().x, whole.bottom - 10)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    ::ValidateRect(Client(), nullptr);
    // The client was validated just above, so its update region holds only what the next call
    // adds. Both groups draw on that one window, so a redraw sent to the wrong group would show up
    // in the rectangle.
    const CRect tab = Group(1)->GetItem(0)->GetRect();
    Group(1)->RedrawControl(&tab, TRUE);
    CRect dirty;
    ASSERT_TRUE(::GetUpdateRect(Client(), &dirty, FALSE));
    // The request names a single tab, yet the expected update covers the group's whole
    // m_rcControl.
    EXPECT_EQ(dirty, Group(1)->m_rcControl) << "the lower group's strip, not the upper group's";
}

TEST_F(WorkspaceTest, CloseButtonClosesThatChildOnly)
{
    Attach(TRUE);
    // The close button acts on the selected child. Gamma is active after Attach, so Beta is
    // selected first to show that the button follows the selection.
    testkit::Click(TabAt(0, 1));
    RunUntilIdle();
    ASSERT_EQ(Active(), m_docs[1]->m_hWnd);
    CJQWTabManagerNavigateButton* close = Group(0)->FindNavigateButton(jqwNavigateButtonClose);
    ASSERT_NE(close, nullptr);
    // An empty rectangle would mean the button is not laid out, and the click below would land
    // somewhere unrelated.
    ASSERT_FALSE(close->GetRect().IsRectEmpty());
    // The handle is copied while the child exists, because m_docs[1] cannot be counted on once its
    // window has closed.
    HWND closed = m_docs[1]->m_hWnd;
    testkit::Click(At(close->GetRect().CenterPoint()));
    RunUntilIdle();
    EXPECT_FALSE(::IsWindow(closed));
    EXPECT_TRUE(::IsWindow(m_docs[0]->m_hWnd));
    EXPECT_TRUE(::IsWindow(m_docs[2]->m_hWnd));
    ASSERT_EQ(Group(0)->GetItemCount(), 2);
    EXPECT_EQ(m_client.FindItemByWindow(closed), nullptr);
}

TEST_F(WorkspaceTest, WithoutGroupingASmallStripWindowStandsAboveTheClient)
{
    Attach(FALSE);
    HWND strip = m_client.GetSingleHost();
    ASSERT_NE(strip, nullptr);
    CRect stripRect, clientRect;
    ::GetWindowRect(strip, &stripRect);
    ::GetWindowRect(Client(), &clientRect);
    EXPECT_GT(stripRect.Height(), 10);
    EXPECT_EQ(stripRect.bottom, clientRect.top) << "the client gives the strip its top";
    EXPECT_EQ(Group(0)->GetHostWindow(), strip);

    // The children stay free MDI windows; a click in the strip activates.
    CJQWTabManagerItem* first = Group(0)->GetItem(0);
    // Here the item rectangles are relative to the strip window, so the point is mapped through
    // that window. TabAt would map it through the client and miss the tab.
    testkit::Click(testkit::ClientPoint(strip, first->GetRect().CenterPoint().x, first->GetRect().CenterPoint().y));
    RunUntilIdle();
    EXPECT_EQ(Active(), m_docs[0]->m_hWnd);
    EXPECT_FALSE(m_client.GetCommandState(JQW_ID_WORKSPACE_NEWHORIZONTAL, nullptr)) << "no groups, no commands";

    // Dragging out of the strip only reorders: no groups without grouping.
    DragTo(testkit::ClientPoint(strip, first->GetRect().CenterPoint().x, first->GetRect().CenterPoint().y),
        testkit::ClientPoint(strip, first->GetRect().CenterPoint().x, 200));
    EXPECT_EQ(m_client.GetWorkspaceCount(), 1);
}

TEST_F(WorkspaceTest, CommandBarVariantAtTheLeftIsVertical)
{
    Attach(FALSE);
    auto* bar = static_cast<CJQWCommandBar*>(RUNTIME_CLASS(CJQWCommandBar)->CreateObject());
    ASSERT_NE(bar, nullptr);
    bar->SetBarPosition(jqwBarLeft);
    auto* control = new CJQWControlTabWorkspace;
    control->SetParentBar(bar);
    // Handing the control over replaces the client's own group: the separate strip window goes and
    // the three tabs move into the control.
    m_client.SetTabWorkspaceControl(control);
    EXPECT_EQ(m_client.GetSingleHost(), nullptr) << "the control shows the tabs instead";
    ASSERT_EQ(m_client.GetWorkspaceCount(), 1);
    EXPECT_EQ(m_client.GetWorkspace(0), control);
    EXPECT_EQ(control->GetItemCount(), 3) << "every tab went into the control";
    EXPECT_EQ(control->GetTabPosition(), jqwTabPositionLeft);
    // The header's thickness: one row plus the header margins.
    CJQWTabPaintManager::CAppearanceSet* look = m_client.GetPaintManager()->GetAppearanceSet();
    const CRect margin = look->GetHeaderMargin();
    // The top and bottom margins add to the thickness even when the strip stands at the left,
    // where thickness is its width. A row of 20 with margins of 2 and 3 gives 25, so the size is
    // 25 by 220, or 27 wide with the static frame.
    const int header = look->GetRowHeight(control) + margin.top + margin.bottom;
    EXPECT_EQ(control->GetSize(nullptr), CSize(header, 220));
    m_client.GetPaintManager()->m_bStaticFrame = TRUE;
    EXPECT_EQ(control->GetSize(nullptr).cx, header + 2) << "plus the static frame";
    m_client.GetPaintManager()->m_bStaticFrame = FALSE;
    EXPECT_FALSE(control->IsHorizontal());
    EXPECT_EQ(control->GetFlags(), DWORD(0x12));
    bar->SetBarPosition(jqwBarTop);
    EXPECT_EQ(control->GetSize(nullptr).cx, 220);
    // The control leaves its bar first, and then OnRemoved gives the tabs back. Afterwards the
    // control is empty and the client again has a group and strip of its own holding all three
    // tabs.
    control->SetParentBar(nullptr);
    control->OnRemoved();
    EXPECT_EQ(m_client.GetTabWorkspaceControl(), nullptr);
    EXPECT_EQ(control->GetItemCount(), 0);
    ASSERT_EQ(m_client.GetWorkspaceCount(), 1) << "the client's own group again";
    EXPECT_NE(m_client.GetWorkspace(0), control);
    EXPECT_EQ(m_client.GetWorkspace(0)->GetItemCount(), 3);
    EXPECT_NE(m_client.GetSingleHost(), nullptr);
    control->InternalRelease();
    bar->InternalRelease();
}


TEST_F(WorkspaceTest, GoldenGroupsAndStrip)
{
    // Documents with a window-coloured page, as a view would paint it.
    const LPCWSTR documentClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr,
        reinterpret_cast<HBRUSH>(LONG_PTR(COLOR_WINDOW + 1)));
    const char16_t* titles[] = { u"holiday.stack", u"portraits.stack", u"web.stack" };
    for (int i = 0; i < 3; ++i) {
        m_docs[i] = new CMDIChildWnd;
        ASSERT_TRUE(m_docs[i]->Create(documentClass, titles[i], WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
            CFrameWnd::rectDefault, m_frame));
    }
    ASSERT_TRUE(m_client.Attach(m_frame, FALSE));
    RunUntilIdle();
    // The whole frame window is compared with a stored picture, so a change to the captions, the
    // frame's size or the painting of the strip needs a new picture as well.
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(m_frame->m_hWnd),
        std::string(VORNALT_TEST_DATA_DIR) + "/tab_workspace_strip.png"));

    // Grouped: a second group below, the first one's tab closed by its button showing.
    m_client.EnableGroups(TRUE);
    RunUntilIdle();
    const CRect whole = Group(0)->m_rcControl;
    DragTo(TabAt(0, 1), At(CPoint(whole.CenterPoint().x, whole.bottom - 10)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    // The pointer is parked in the corner of the lower page, away from tabs and buttons, so that
    // no hover look can enter the picture.
    testkit::MoveTo(At(CPoint(whole.right - 2, whole.bottom - 2)));
    RunUntilIdle();
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(m_frame->m_hWnd),
        std::string(VORNALT_TEST_DATA_DIR) + "/tab_workspace_groups.png"));
}

TEST_F(WorkspaceTest, AMenuMadeWithTheWorkspaceActionsIdExpandsIntoTheGroupCommands)
{
    Attach(TRUE);
    auto* bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
    bars->SetSite(m_frame);
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(bars);
    menu->GetControls()->AddOfType(JQW_CONTROL_BUTTON, 500)->SetCaption(CString(u"Close"));
    // The caller asks for an ordinary button type, and the ID alone decides that a different class
    // is created.
    CJQWControl* placeholder = menu->GetControls()->AddOfType(JQW_CONTROL_BUTTON, 35002);
    ASSERT_NE(dynamic_cast<CJQWControlWorkspaceActions*>(placeholder), nullptr) << "the factory's class for 35002";
    placeholder->SetBeginGroup(TRUE);
    placeholder->PrepareLayout(0);
    EXPECT_FALSE(placeholder->IsVisible());
    // Three tabs in one group: both new-group commands apply, neither move does.
    ASSERT_EQ(menu->GetControlCount(), 4);
    // Close is at index 0 and the hidden placeholder keeps its place at index 1, so the commands
    // it added start at index 2.
    EXPECT_EQ(menu->GetControl(2)->GetID(), int(JQW_ID_WORKSPACE_NEWHORIZONTAL));
    EXPECT_TRUE(menu->GetControl(2)->GetBeginGroup()) << "the placeholder's group begins with its first entry";
    EXPECT_EQ(menu->GetControl(3)->GetID(), int(JQW_ID_WORKSPACE_NEWVERTICAL));
    EXPECT_FALSE(menu->GetControl(3)->GetBeginGroup());
    menu->InternalRelease();
    bars->InternalRelease();
}

// While a tab is dragged off its strip the outline shows where it would go: the right or lower
// half of a group it would split, the page of a group it would join. Escape or the right button
// ends the drag without a drop.
TEST_F(WorkspaceTest, TheDragOutlineShowsTheDropAndEscapeOrTheRightButtonDropsNothing)
{
    Attach(TRUE);
    const CRect whole = Group(0)->m_rcControl;
    // The outline halves the whole rectangle and ignores the splitter, so it is a little larger
    // than the group a drop would create. For a group from 0 to 600 the right half starts at 300.
    const CRect rightHalf((whole.left + whole.right) / 2, whole.top, whole.right, whole.bottom);
    const CRect lowerHalf(whole.left, (whole.top + whole.bottom) / 2, whole.right, whole.bottom);
    const POINT nearRight = At(CPoint(whole.right - 10, whole.CenterPoint().y));
    const POINT nearBottom = At(CPoint(whole.CenterPoint().x, whole.bottom - 10));
    // Expectations inside a callback that never runs would pass unnoticed. Asserting this count
    // after each loop proves that the callbacks were reached.
    int looked = 0; // the outlines seen while the drag ran
    testkit::Press(TabAt(0, 0));
    testkit::MoveTo(nearRight, 4);
    Idle().Then([&] {
        EXPECT_EQ(m_client.GetDropKind(), jqwDropNewVertical);
        EXPECT_EQ(m_client.GetLastDragRect(), rightHalf);
        testkit::MoveTo(nearBottom, 2);
        // Nested so that the second move is handled before the outline is read again.
        Idle().Then([&] {
            EXPECT_EQ(m_client.GetDropKind(), jqwDropNewHorizontal);
            EXPECT_EQ(m_client.GetLastDragRect(), lowerHalf);
            ++looked;
            // Escape goes in ahead of the release, so the button comes up over a valid drop place
            // when the drag has already ended, and no group may appear.
            testkit::Key(VK_ESCAPE);
            testkit::Release(nearBottom);
            Idle().Then([] { ::PostQuitMessage(0); });
        });
    });
    m_app.Run();
    ASSERT_EQ(looked, 1);
    EXPECT_EQ(m_client.GetWorkspaceCount(), 1) << "Escape ends the drag without a drop";
    EXPECT_EQ(::GetCapture(), nullptr);

    DragTo(TabAt(0, 2), nearBottom);
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    const CRect header = Group(1)->m_rcHeaderRect;
    const POINT onHeader = At(CPoint(header.right - 20, header.CenterPoint().y));
    testkit::Press(TabAt(0, 0));
    testkit::MoveTo(onHeader, 4);
    Idle().Then([&] {
        EXPECT_EQ(m_client.GetDropKind(), jqwDropMove);
        EXPECT_EQ(m_client.GetLastDragRect(), Group(1)->m_rcClient) << "the page of the group it would join";
        ++looked;
        // The right button is pressed while the left one is still down. The left release comes
        // last, over a header that would otherwise take the tab.
        testkit::Press(onHeader, testkit::Button::Right);
        testkit::Release(onHeader, testkit::Button::Right);
        testkit::Release(onHeader);
        Idle().Then([] { ::PostQuitMessage(0); });
    });
    m_app.Run();
    ASSERT_EQ(looked, 2);
    EXPECT_EQ(Group(0)->GetItemCount(), 2) << "the right button ends the drag without a drop";
    EXPECT_EQ(Group(1)->GetItemCount(), 1);
}

// The group a tab leaves selects the tab of its topmost child, not the neighbour of the tab.
TEST_F(WorkspaceTest, TheGroupATabLeavesSelectsItsTopmostChild)
{
    Attach(TRUE);
    HWND alpha = m_docs[0]->m_hWnd;
    // Clicking Alpha and then Beta stacks the children as Beta, Alpha, Gamma. When Beta leaves,
    // Alpha is topmost, while the tab that slides into Beta's old index is Gamma, so the two
    // possible rules give different answers.
    testkit::Click(TabAt(0, 0));
    RunUntilIdle();
    testkit::Click(TabAt(0, 1));
    RunUntilIdle();
    ASSERT_EQ(Active(), m_docs[1]->m_hWnd);
    const CRect whole = Group(0)->m_rcControl;
    DragTo(TabAt(0, 1), At(CPoint(whole.CenterPoint().x, whole.bottom - 10)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    ASSERT_EQ(Group(0)->GetItemCount(), 2);
    EXPECT_EQ(Group(0)->GetSelectedItem()->GetHandle(), alpha) << "Alpha lay above Gamma";
}

// The command-bar variant turns its strip with the side its bar stands on.
TEST_F(WorkspaceTest, CommandBarVariantTurnsWithItsBar)
{
    Attach(FALSE);
    auto* bar = static_cast<CJQWCommandBar*>(RUNTIME_CLASS(CJQWCommandBar)->CreateObject());
    ASSERT_NE(bar, nullptr);
    auto* control = new CJQWControlTabWorkspace;
    control->SetParentBar(bar);
    m_client.SetTabWorkspaceControl(control);
    CJQWTabPaintManager::CAppearanceSet* look = m_client.GetPaintManager()->GetAppearanceSet();
    const CRect margin = look->GetHeaderMargin();
    const int thickness = look->GetRowHeight(control) + margin.top + margin.bottom;
    struct Case { int bar; int position; CSize size; };
    const Case cases[] = {
        { jqwBarTop, jqwTabPositionTop, CSize(220, thickness) },
        { jqwBarBottom, jqwTabPositionBottom, CSize(220, thickness) },
        { jqwBarLeft, jqwTabPositionLeft, CSize(thickness, 220) },
        { jqwBarRight, jqwTabPositionRight, CSize(thickness, 220) },
        { jqwBarFloating, jqwTabPositionTop, CSize(220, thickness) },
    };
    // One control goes through all five positions without being attached again, so its side and
    // size have to follow the bar on every call. Left and right swap thickness and length, and a
    // floating bar counts as top.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        bar->SetBarPosition(c.bar);
        EXPECT_EQ(control->GetTabPosition(), c.position);
        EXPECT_EQ(control->GetSize(nullptr), c.size);
    }
    control->SetParentBar(nullptr);
    control->OnRemoved();
    control->InternalRelease();
    bar->InternalRelease();
}

// A group's tabs show the children's icons only while the paint manager shows icons, and a
// group has no static frame of its own while grouping is on.
TEST_F(WorkspaceTest, GroupsTakeIconsAndTheStaticFrameFromThePaintManager)
{
    Attach(TRUE);
    CJQWTabPaintManager* paint = m_client.GetPaintManager();
    ASSERT_TRUE(paint->m_bShowIcons);
    const int withIcon = Group(0)->GetItem(0)->GetLength();
    paint->m_bShowIcons = FALSE;
    paint->RepositionClients();
    RunUntilIdle();
    // Without icons a tab loses exactly the icon's width: a length of 90 with an icon 16 wide
    // becomes 74.
    EXPECT_EQ(Group(0)->GetItem(0)->GetLength(), withIcon - paint->m_szIcon.cx);
    paint->m_bShowIcons = TRUE;

    paint->m_bStaticFrame = TRUE;
    // This layout request also brings back the icons, whose flag was restored just above without a
    // request of its own.
    paint->RepositionClients();
    RunUntilIdle();
    EXPECT_FALSE(Group(0)->HasStaticFrame()) << "grouped";
    m_client.EnableGroups(FALSE);
    RunUntilIdle();
    EXPECT_TRUE(Group(0)->HasStaticFrame());
    paint->m_bStaticFrame = FALSE;
}

// From the lower of two groups one above the other, holding two tabs: a further group below or
// a move up, each entry with its own caption.
TEST_F(WorkspaceTest, TheLowerGroupsMenuOffersANewGroupBelowAndAMoveUp)
{
    Attach(TRUE);
    const CRect whole = Group(0)->m_rcControl;
    DragTo(TabAt(0, 2), At(CPoint(whole.CenterPoint().x, whole.bottom - 10)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    const CRect header = Group(1)->m_rcHeaderRect;
    // Gamma was moved down first, and Alpha now follows it. The lower group holds Gamma and Alpha,
    // with Alpha active at index 1, and Beta stays alone above.
    DragTo(TabAt(0, 0), At(CPoint(header.right - 20, header.CenterPoint().y)));
    ASSERT_EQ(Group(1)->GetItemCount(), 2);
    ASSERT_EQ(Group(1)->GetItem(1)->GetHandle(), Active());

    auto* bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
    bars->SetSite(m_frame);
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(bars);
    CJQWControl* placeholder = menu->GetControls()->AddOfType(JQW_CONTROL_BUTTON, 35002);
    ASSERT_NE(placeholder, nullptr);
    placeholder->PrepareLayout(0);
    std::vector<int> entries;
    std::vector<CString> captions;
    // The placeholder remains in the list but is hidden after PrepareLayout, so filtering by
    // visibility leaves only the commands it added.
    for (int i = 0; i < menu->GetControlCount(); ++i)
        if (CJQWControl* control = menu->GetControl(i); control->IsVisible()) {
            entries.push_back(control->GetID());
            captions.push_back(control->GetCaption());
        }
    // 9157 is offered because the groups are stacked and this one has two tabs to split; 9155
    // because a group lies above. There is no vertical entry for stacked groups, no next group
    // after the last, and no Cancel, which the drop menu does have.
    EXPECT_EQ(entries, (std::vector<int> { 9157, 9155 }));
    EXPECT_EQ(captions, (std::vector<CString> { u"New Hori&zontal Tab Group", u"Move to P&revious Tab Group" }));
    menu->InternalRelease();
    bars->InternalRelease();
}
