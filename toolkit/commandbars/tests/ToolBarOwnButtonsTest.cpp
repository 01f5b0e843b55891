// The buttons a toolbar carries of its own and a person's handling of a floating toolbar on the
// program's window: the options button shown by default (docked and floating), the hide button in
// the caption of every look, resizing by an edge, closing a torn-off bar, the gripper's cursor and
// where a new floating window opens.
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/DockContext.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/ToolBarOptions.h"

#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Cursors.h"
#include "resources/StringTable.h"

#include "BarsSite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts real toolbars on a desktop window, drives them with injected mouse input and reads back
// rectangles, pixels and cursors. SetUp leaves the window unbuilt, since each test picks its own
// look and position, mostly through Standard(). Settle() has to follow a change of options or look
// before anything is measured or captured.
class ToolBarOwnButtonsTest : public barstest::SiteTest<barstest::CommandSite> {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102);
    }
    // The window 800 x 300 in `theme` with the program's Standard toolbar at `position`.
    CJQWToolBar* Standard(int theme, int position)
    {
        BuildSite(new barstest::CommandSite, CRect(20, 20, 820, 320), theme);
        // A fatal failure inside BuildSite only leaves that function, so it is checked here before
        // m_bars is used. Callers get null and have to assert on it.
        if (HasFatalFailure())
            return nullptr;
        CJQWToolBar* bar = m_bars->AddToolBar(u"Standard", position);
        if (!bar || !bar->LoadToolBar(151))
            return nullptr;
        Settle(bar);
        return bar;
    }
    // Lays out the frame first and the bar second, lets the posted messages run, then forces an
    // immediate repaint. A capture taken afterwards shows the final layout and not a half-updated
    // one.
    void Settle(CJQWToolBar* bar)
    {
        m_frame->RecalcLayout();
        bar->OnRecalcLayout();
        Pump();
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
    }
    static CJQWControl* Find(CJQWToolBar* bar, int id) { return bar->GetControls()->FindControl(id); }
    // The result is in screen coordinates, while the rectangles of the controls are in the bar's
    // client coordinates.
    static CRect Window(CJQWToolBar* bar)
    {
        CRect r;
        bar->GetWindowRect(&r);
        return r;
    }
    static int Wrapped(CJQWToolBar* bar)
    {
        int n = 0;
        for (int i = 0; i < bar->GetControlCount(); ++i)
            if (bar->GetControl(i)->GetHideFlags() & jqwHideWrap)
                ++n;
        return n;
    }
    // The bar's client area as the screen shows it, kept for a person to look at.
    testkit::Capture Picture(CJQWToolBar* bar, const std::string& name) const
    {
        const testkit::Capture capture = testkit::CaptureClient(bar->GetSafeHwnd());
        testkit::SavePng(capture, testkit::TestOutputFolder() + "/" + name);
        return capture;
    }
};

} // namespace

TEST_F(ToolBarOwnButtonsTest, TheDockedStandardToolbarShowsItsOptionsButtonUnlessTheOptionIsOff)
{
    CJQWToolBar* bar = Standard(4, jqwBarTop);
    ASSERT_NE(bar, nullptr);
    // With nothing wrapped, the option alone can account for the visible button below.
    ASSERT_EQ(Wrapped(bar), 0) << "the window is wide enough for every button";
    CJQWControl* expand = Find(bar, JQW_ID_TOOLBAR_EXPAND);
    ASSERT_NE(expand, nullptr);
    EXPECT_TRUE(expand->IsVisible()) << "shown by default although nothing wrapped away";
    CRect client;
    bar->GetClientRect(&client);
    // The button is 12 px wide and touches the right and bottom edges. In a client area 600 wide
    // it spans 588 to 600.
    EXPECT_EQ(expand->GetRect(), CRect(client.right - 12, 1, client.right, client.bottom));
    for (int i = 0; i < bar->GetControlCount(); ++i) {
        if (bar->GetControl(i) != expand && bar->GetControl(i)->IsVisible()) {
            // Controls end at least 13 px before the right edge: at 587 or less for a width of
            // 600, so one pixel stays free before the button at 588.
            EXPECT_LE(bar->GetControl(i)->GetRect().right, client.right - 11 - 2) << i;
        }
    }

    m_bars->GetCommandBarsOptions()->bShowExpandButtonAlways = FALSE;
    // The option takes effect with the next layout, so the bar is settled again before the button
    // is looked at.
    Settle(bar);
    EXPECT_FALSE(expand->IsVisible()) << "with the option off only wrapped buttons bring it";
}

TEST_F(ToolBarOwnButtonsTest, AFloatingToolbarShowsItsOptionsButtonInTheCaptionInTheFloatingStyle)
{
    CJQWToolBar* bar = Standard(4, jqwBarFloating);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsFloating());
    CJQWControl* hide = Find(bar, JQW_ID_TOOLBAR_HIDE);
    CJQWControl* expand = Find(bar, JQW_ID_TOOLBAR_EXPAND);
    ASSERT_NE(hide, nullptr);
    ASSERT_NE(expand, nullptr);
    CRect client;
    bar->GetClientRect(&client);
    const int h = hide->GetRect().Height();
    const int x = client.right - 3;
    // Both caption buttons are squares of side h, 3 px from the top, with the hide button
    // outermost. For a client width of 200 and h = 14, x is 197, the hide button spans 183 to 197
    // and the options button 169 to 183.
    EXPECT_EQ(hide->GetRect(), CRect(x - h, 3, x, 3 + h));
    ASSERT_TRUE(expand->IsVisible());
    EXPECT_EQ(expand->GetRect(), CRect(x - 2 * h, 3, x - h, 3 + h));

    // The floating style: a down triangle at the button's centre in the caption text colour.
    const testkit::Capture picture = Picture(bar, "floating_options_button.png");
    CJQWPaintManager* look = GetGlobalPaintManager();
    const CPoint c = expand->GetRect().CenterPoint();
    const COLORREF text = look->m_clrCaptionText;
    // Two points at the ends of the upper edge and one near the tip must be ink, and the point
    // below the tip must be caption again. For a button centred at (176, 10) these are (173, 8),
    // (179, 8), (176, 11) and (176, 13).
    EXPECT_EQ(picture.ColorAt(c.x - 3, c.y - 2), text);
    EXPECT_EQ(picture.ColorAt(c.x + 3, c.y - 2), text);
    EXPECT_EQ(picture.ColorAt(c.x, c.y + 1), text);
    EXPECT_EQ(picture.ColorAt(c.x, c.y + 3), COLORREF(look->m_clrCaptionBack));

    // Off, the floating bar keeps only its hide button.
    m_bars->GetCommandBarsOptions()->bShowExpandButtonAlways = FALSE;
    Settle(bar);
    EXPECT_FALSE(expand->IsVisible());
    EXPECT_TRUE(hide->IsVisible());
}

TEST_F(ToolBarOwnButtonsTest, TheHideButtonShowsItsCrossInEveryLook)
{
    CJQWToolBar* bar = Standard(0, jqwBarFloating);
    ASSERT_NE(bar, nullptr);
    for (int theme : { 0, 1, 2, 3, 4 }) {
        SCOPED_TRACE(theme);
        // The look changes under a living bar. Metrics are refreshed first and the bars after
        // them, so the layout and repaint in Settle() already work with the new look.
        CJQWPaintManager* look = SetGlobalPaintTheme(theme);
        look->RefreshMetrics();
        m_bars->RefreshAllBars();
        Settle(bar);
        CJQWControl* hide = Find(bar, JQW_ID_TOOLBAR_HIDE);
        ASSERT_NE(hide, nullptr);
        ASSERT_TRUE(hide->IsVisible());
        const testkit::Capture picture = Picture(bar, "floating_hide_button_look" + std::to_string(theme) + ".png");
        const CRect r = hide->GetRect();
        const COLORREF text = look->m_clrCaptionText;
        const COLORREF back = look->m_clrCaptionBack;
        // If both colours were equal, the pixel checks below could not tell the cross from the
        // caption.
        ASSERT_NE(text, back);
        // The cross of the symbol font: its middle and the ends of both strokes, on the caption.
        const CPoint c = r.CenterPoint();
        // Counts only pixels of exactly the text colour, so blended edge pixels do not add to it.
        int ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                ink += picture.ColorAt(x, y) == text;
        EXPECT_GE(ink, 12) << "the cross is drawn";
        EXPECT_EQ(picture.ColorAt(c.x, c.y), text);
        // Two opposite corners, one pixel inside, must stay caption. That tells a cross from a
        // button filled with the text colour.
        EXPECT_EQ(picture.ColorAt(r.left + 1, r.top + 1), back);
        EXPECT_EQ(picture.ColorAt(r.right - 2, r.bottom - 2), back);
    }
}

TEST_F(ToolBarOwnButtonsTest, DraggingTheRightEdgeOfAFloatingToolbarNarrowsItAndWrapsItsButtons)
{
    CJQWToolBar* bar = Standard(4, jqwBarFloating);
    ASSERT_NE(bar, nullptr);
    // Moves the bar below the program's window, which ends at y = 320, so the two do not overlap
    // during the drag.
    bar->SetWindowPos(nullptr, 100, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const CRect before = Window(bar);
    // The right side of a rectangle is exclusive, so right - 1 is the last column that belongs to
    // the window. Half the height keeps the point away from the corners.
    const POINT edge { before.right - 1, before.top + before.Height() / 2 };
    testkit::Drag(edge, { edge.x - before.Width() / 2, edge.y }, 6);
    Pump();
    const CRect after = Window(bar);
    EXPECT_EQ(after.TopLeft(), before.TopLeft()) << "the left edge stays";
    // The drag asks for about half the width, and the check leaves some slack for how the buttons
    // wrap: a bar 600 wide has to end below 400.
    EXPECT_LT(after.Width(), before.Width() * 2 / 3);
    EXPECT_GT(after.Height(), before.Height()) << "the buttons went to more rows";
    // The remembered width is that of the whole window, not of its client area. The second layout
    // at the end has to arrive at the same size.
    EXPECT_EQ(bar->GetMRUWidth(), after.Width());
    CRect client;
    bar->GetClientRect(&client);
    for (int i = 0; i < bar->GetControlCount(); ++i) {
        CJQWControl* control = bar->GetControl(i);
        if (control->IsVisible()) {
            EXPECT_LE(control->GetRect().right, client.right) << i;
        }
    }
    // The drag must have given the mouse capture back, or later input would still go to the bar.
    EXPECT_EQ(::GetCapture(), nullptr);
    // Laid out again later it keeps the width it was given.
    bar->OnRecalcLayout();
    EXPECT_EQ(Window(bar).Size(), after.Size());
}

TEST_F(ToolBarOwnButtonsTest, ClosingATornOffToolbarWithItsHideButtonRemovesItFromTheBars)
{
    CJQWToolBar* standard = Standard(4, jqwBarTop);
    ASSERT_NE(standard, nullptr);
    const int count = m_bars->GetCount();
    CJQWToolBar* torn = m_bars->CreateCustomToolBar(u"Torn", 0, TRUE);
    ASSERT_NE(torn, nullptr);
    ASSERT_TRUE(torn->IsTearOff());
    torn->GetControls()->Add(JQW_CONTROL_BUTTON, 32772)->SetCaption(CString(u"Open"));
    torn->SetVisible(TRUE);
    torn->SetWindowPos(nullptr, 300, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Settle(torn);
    ASSERT_EQ(m_bars->GetCount(), count + 1);
    // Cleared only after the bar is created and settled, so a TRUE further down comes from the
    // closing.
    m_bars->GetCommandBarsOptions()->bDirty = FALSE;

    CJQWControl* hide = Find(torn, JQW_ID_TOOLBAR_HIDE);
    ASSERT_NE(hide, nullptr);
    const CPoint c = hide->GetRect().CenterPoint();
    // The hide button's centre is in client coordinates and has to be turned into a screen point
    // for the injected click.
    testkit::Click(testkit::ClientPoint(torn->GetSafeHwnd(), c.x, c.y));
    Pump();
    // From here on the test uses `torn` only as a value to search for and calls nothing on it,
    // since closing has taken the bar out of the collection.
    EXPECT_EQ(m_bars->FindToolBarIndex(torn), -1);
    EXPECT_EQ(m_bars->GetCount(), count);
    EXPECT_TRUE(m_bars->GetCommandBarsOptions()->bDirty) << "the layout changed";
    // The toolbars menu no longer lists it.
    CJQWPopupBar* menu = m_bars->CreateToolbarsContextMenu();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < menu->GetControlCount(); ++i)
        EXPECT_NE(menu->GetControl(i)->GetCaption(), CString(u"Torn"));
    // The caller holds the reference to the menu it asked for and has to release it.
    menu->InternalRelease();
    m_bars->IdleUpdateBars();

    // A program's own toolbar hidden the same way stays, only hidden.
    m_bars->FloatCommandBar(standard);
    standard->SetVisible(TRUE);
    Settle(standard);
    // The bar was docked until now, so its hide button is looked up only after it floats and has
    // been laid out.
    CJQWControl* standardHide = Find(standard, JQW_ID_TOOLBAR_HIDE);
    ASSERT_NE(standardHide, nullptr);
    const CPoint s = standardHide->GetRect().CenterPoint();
    testkit::Click(testkit::ClientPoint(standard->GetSafeHwnd(), s.x, s.y));
    Pump();
    EXPECT_FALSE(standard->IsVisible());
    EXPECT_EQ(m_bars->GetCount(), count);
}

TEST_F(ToolBarOwnButtonsTest, TheGripperOfADockedToolbarShowsTheMoveCursor)
{
    CJQWToolBar* bar = Standard(0, jqwBarTop);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->HasGripper());
    CRect client;
    bar->GetClientRect(&client);
    // Four pixels in from the left, at half the height, is on the gripper of a horizontal bar.
    testkit::MoveTo(testkit::ClientPoint(bar->GetSafeHwnd(), 4, client.Height() / 2));
    Pump();
    // System cursors loaded with a null instance are shared, so comparing handles is enough to
    // recognise one.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_SIZEALL));
    // Over a button the cursor is the arrow again.
    const CRect first = bar->GetControl(0)->GetRect();
    testkit::MoveTo(testkit::ClientPoint(bar->GetSafeHwnd(), first.CenterPoint().x, first.CenterPoint().y));
    Pump();
    EXPECT_NE(::GetCursor(), ::LoadCursorW(nullptr, IDC_SIZEALL));
}

TEST_F(ToolBarOwnButtonsTest, ANewFloatingWindowOpensWhereTheBarFloatedLast)
{
    BuildSite(new barstest::CommandSite, CRect(20, 20, 820, 320), 0);
    ASSERT_FALSE(HasFatalFailure());
    auto* bar = new CJQWToolBar;
    // The position has to be set before the window is created, because creation is where it is
    // read.
    bar->GetDockContext()->m_ptMRUFloatPos = CPoint(250, 180);
    ASSERT_TRUE(bar->CreateToolBarWindow(m_frame, TRUE));
    EXPECT_EQ(Window(bar).TopLeft(), CPoint(250, 180));
    // This bar was made with new and never added to m_bars, so the test destroys the window and
    // drops the reference itself.
    bar->DestroyWindow();
    bar->InternalRelease();
}

TEST_F(ToolBarOwnButtonsTest, WhileAToolbarIsDraggedTheMouseManagerIsLocked)
{
    CJQWToolBar* bar = Standard(0, jqwBarTop);
    ASSERT_NE(bar, nullptr);
    CRect client;
    bar->GetClientRect(&client);
    const POINT gripper = testkit::ClientPoint(bar->GetSafeHwnd(), 4, client.Height() / 2);
    bool lockedDuring = false;
    // Both steps are queued before the press, because they have to run while the drag is still in
    // progress inside Pump(). The first reads the lock and moves the mouse by 5 and 2 pixels, the
    // second lets go at the same point and so ends the drag.
    Idle().Then([&] {
        lockedDuring = GetMouseManager()->IsMouseLocked() != FALSE;
        testkit::MoveTo({ gripper.x + 5, gripper.y + 2 });
    });
    Idle().Then([&] { testkit::Release({ gripper.x + 5, gripper.y + 2 }); });
    testkit::Press(gripper);
    Pump();
    EXPECT_TRUE(lockedDuring) << "popups and hovering stay quiet while the bar moves";
    // Checked after Pump() returns, when the drag is over: a lock left behind would keep popups
    // and hovering quiet for good.
    EXPECT_FALSE(GetMouseManager()->IsMouseLocked()) << "and wake again after";
    EXPECT_EQ(::GetCapture(), nullptr);
}
