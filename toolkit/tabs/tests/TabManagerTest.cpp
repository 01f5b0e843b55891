/*
 * Checks a tab strip's selection, keyboard and mouse handling, layout, scrolling, tooltips and
 * drawing. Each test builds a host on the fixture's paint manager, adds tabs, then calls the host
 * directly or sends input through testkit and lets Pump deal with it. Position, layout and
 * behaviour flags sit on the paint manager, so setting them after a host was built still changes
 * that host. Screen points come from tab and button rectangles, so tabs are added and laid out
 * before any input is aimed. Steps that must fall between a press and its release are registered
 * with Idle().Then before Pump is called.
 */
#include "TabTestHost.h"

#include "platform/testkit/Desktop.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "toolkit/commandbars/ToolTipContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <tuple>

namespace {

// GoogleTest builds a new fixture for every test, so settings changed on the paint manager and its
// running colour counter never carry over from one test to the next.
class TabManagerTest : public testkit::DesktopTest {
protected:
    // As a fixture member it outlives the hosts, which are locals of the test bodies and keep
    // working with the manager whose address they were given.
    CJQWTabPaintManager paint;
};

// Records the order tabs are drawn in.
class RecordingAppearance : public CJQWTabPaintManager::CAppearanceSet {
public:
    // Must be set before the first draw, because DrawTab dereferences it without a check. The
    // vector belongs to the test.
    std::vector<int>* order = nullptr;
    // Replaces the drawing of a tab by noting its index, so one render yields the sequence of draw
    // calls and leaves nothing of the tab itself on the picture.
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override
    {
        (void)dc;
        order->push_back(item->GetIndex());
    }
};

} // namespace

TEST_F(TabManagerTest, EmptyStripAndDeletingTheSelection)
{
    TabTestHost host(&paint);
    // Without tabs the arrow key is reported as not handled; a strip with tabs returns TRUE for
    // the same key.
    EXPECT_FALSE(host.OnKeyNavigate(host.Window(), VK_RIGHT));
    EXPECT_EQ(host.HitTest(CPoint(10, 10)), nullptr);
    // There is no last tab to clamp to here, so the selection stays empty instead of becoming
    // index 0.
    host.SetCurSel(5);
    EXPECT_EQ(host.GetSelectedItem(), nullptr);

    host.Add(u"One");
    host.Add(u"Two");
    host.Add(u"Three");
    host.SetCurSel(7); // clamped to the last
    EXPECT_EQ(host.GetCurSel(), 2);
    // Index 2 is both the selected and the last tab, so the selection has to fall back to index 1.
    EXPECT_TRUE(host.DeleteItem(2));
    EXPECT_EQ(host.GetCurSel(), 1) << "the new last tab";
    // Two tabs are left, so index 5 is out of range. Deleting does not clamp as selecting does: it
    // returns FALSE and removes nothing.
    EXPECT_FALSE(host.DeleteItem(5));
    // "Two" is selected at index 1 when "One" at index 0 goes. The selection stays with the tab,
    // not the number, so "Two" is still selected after moving to index 0.
    host.DeleteItem(0);
    EXPECT_EQ(host.GetSelectedItem()->GetCaption(), CString(u"Two"));
    host.DeleteItem(0);
    EXPECT_EQ(host.GetSelectedItem(), nullptr);
}

TEST_F(TabManagerTest, NinthTabOfOnePaintManagerRepeatsTheFirstColour)
{
    // Two strips share one paint manager. Even values of i go to the first and odd ones to the
    // second, so items[1] is the second strip's first tab and still takes the second colour.
    TabTestHost first(&paint);
    TabTestHost second(&paint);
    std::vector<CJQWTabManagerItem*> items;
    for (int i = 0; i < 9; ++i)
        items.push_back((i % 2 ? second : first).Add(u"Tab"));
    EXPECT_EQ(items[0]->GetColor(), RGB(138, 168, 228));
    EXPECT_EQ(items[1]->GetColor(), RGB(255, 219, 117)) << "the counter belongs to the paint manager";
    EXPECT_EQ(items[7]->GetColor(), RGB(216, 171, 192));
    // Eight colours are handed out before they repeat: the ninth tab, at i = 8, gets the raw
    // colour of the tab at i = 0.
    EXPECT_EQ(items[8]->GetRawColor(), items[0]->GetRawColor());
    // A colour set on the tab replaces the one it was given from the paint manager's sequence.
    items[3]->SetRawColor(RGB(1, 2, 3));
    EXPECT_EQ(items[3]->GetColor(), RGB(1, 2, 3));
}

TEST_F(TabManagerTest, KeyboardFollowsOrientationAndReadingOrder)
{
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"A", u"B", u"C", u"D" })
        host.Add(caption);
    // Puts a disabled tab between indexes 1 and 3, so a step from 1 has to pass over it.
    host.GetItem(2)->SetEnabled(FALSE);
    host.SetCurSel(1);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_RIGHT));
    EXPECT_EQ(host.GetCurSel(), 3) << "the disabled tab is skipped";
    // An arrow key across the strip's direction is consumed but moves nothing, so TRUE here means
    // handled, not that the selection changed.
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_DOWN)) << "handled in the wrong orientation";
    EXPECT_EQ(host.GetCurSel(), 3);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_HOME));
    EXPECT_EQ(host.GetCurSel(), 0);
    // Space is no navigation key for the strip, so it is reported as not handled and the caller
    // can use it otherwise.
    EXPECT_FALSE(host.OnKeyNavigate(host.Window(), VK_SPACE));

    // Turning the strip on its side swaps the roles of the arrow keys: Left is now the key that is
    // consumed without effect, and Down moves from 0 to 1.
    paint.SetPosition(jqwTabPositionLeft);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_LEFT));
    EXPECT_EQ(host.GetCurSel(), 0);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_DOWN));
    EXPECT_EQ(host.GetCurSel(), 1);

    paint.SetPosition(jqwTabPositionTop);
    // The style is or-ed into the existing bits so the window's other extended styles survive. The
    // host follows the reading order on the next key without being told of the change.
    SetWindowLongW(host.Window(), GWL_EXSTYLE, GetWindowLongW(host.Window(), GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    // From index 1, Left means next; index 2 is still disabled, so the selection lands on 3. Had
    // Left meant previous, it would be 0.
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_LEFT));
    EXPECT_EQ(host.GetCurSel(), 3) << "left means next in a right-to-left window";
}

TEST_F(TabManagerTest, HiddenAndDisabledTabsAreNeverHit)
{
    TabTestHost host(&paint);
    host.Add(u"Visible");
    CJQWTabManagerItem* hidden = host.Add(u"Hidden");
    CJQWTabManagerItem* disabled = host.Add(u"Disabled");
    disabled->SetEnabled(FALSE);
    hidden->SetVisible(FALSE);
    EXPECT_EQ(hidden->GetRect().Width(), 0);
    // Read only after the other tab was hidden: a hidden tab shrinks to zero width, which can
    // shift the tabs behind it.
    const CPoint inDisabled = disabled->GetRect().CenterPoint();
    // The disabled tab keeps its rectangle, and the point lies inside it, so the null result comes
    // from its state and not from a miss.
    EXPECT_EQ(host.HitTest(inDisabled), nullptr);
    EXPECT_EQ(host.HitTest(host.GetItem(0)->GetRect().CenterPoint()), host.GetItem(0));
}

TEST_F(TabManagerTest, TooltipWhenTruncatedOnlyForShortenedTabs)
{
    TabTestHost host(&paint);
    CJQWTabManagerItem* item = host.Add(u"Caption");
    // Equal lengths mean the caption is not cut short, the precondition for expecting no tip under
    // the default behaviour.
    EXPECT_EQ(item->GetLength(), item->GetContentLength());
    // The result is the index of the tab under the point, or -1 for no tip. Passing null asks for
    // the index alone, without tip details.
    EXPECT_EQ(host.ToolHitTest(host.Window(), item->GetRect().CenterPoint(), nullptr), -1);
    paint.m_toolBehaviour = jqwTabToolTipAlways;
    EXPECT_EQ(host.ToolHitTest(host.Window(), item->GetRect().CenterPoint(), nullptr), 0);
    item->SetTooltip(u"");
    EXPECT_EQ(host.ToolHitTest(host.Window(), item->GetRect().CenterPoint(), nullptr), -1);
}

TEST_F(TabManagerTest, CloseButtonInAutoModeFollowsTheSelectedTab)
{
    TabTestHost host(&paint);
    host.FindNavigateButton(jqwNavigateButtonClose)->SetDisplayMode(jqwNavigateButtonAuto);
    CJQWTabManagerItem* a = host.Add(u"A");
    CJQWTabManagerItem* b = host.Add(u"B");
    // In auto mode the close button depends on whether the selected tab can be closed. Selecting
    // this tab empties the button's rectangle, which is how the strip marks a button that is not
    // shown.
    b->SetClosable(FALSE);
    host.SetSelectedItem(a);
    EXPECT_FALSE(host.FindNavigateButton(jqwNavigateButtonClose)->GetRect().IsRectEmpty());
    host.SetSelectedItem(b);
    EXPECT_TRUE(host.FindNavigateButton(jqwNavigateButtonClose)->GetRect().IsRectEmpty());
}

// The right arrow stays enabled while the tabs still reach into the 28 pixels before the end of
// the row, so it can bring the last tab out from under the arrows.
TEST_F(TabManagerTest, RightArrowEnabledWithinTwentyEightPixelsOfTheEnd)
{
    // Five tabs of 60 make 300, just more than the header offers, so the arrows appear without a
    // long scroll range behind them.
    paint.m_nFixedTabWidth = 60;
    paint.SetLayout(jqwTabLayoutFixed);
    TabTestHost host(&paint, CRect(0, 0, 300, 100));
    for (int i = 0; i < 5; ++i)
        host.Add(u"T");
    // 300 of tabs; header 299 (the arrows' rule), 271 once the two arrows took their place.
    CJQWTabManagerNavigateButton* left = host.FindNavigateButton(jqwNavigateButtonLeft);
    CJQWTabManagerNavigateButton* right = host.FindNavigateButton(jqwNavigateButtonRight);
    // A button that is not shown has an empty rectangle, and its enabled state would then prove
    // nothing, so the test stops here in that case.
    ASSERT_FALSE(right->GetRect().IsRectEmpty());
    EXPECT_TRUE(right->IsEnabled());
    EXPECT_FALSE(left->IsEnabled());

    // The tabs end at 300 plus the offset, and the limit is 299 - 2 - 6 - 28 = 263. At -36 they
    // end at 264 and the arrow is enabled; at -37 they end at 263 and it is not. That is also the
    // furthest scroll, so -50 comes back as -37.
    struct Case { int offset; int result; BOOL rightEnabled; };
    const Case cases[] = {
        { -30, -30, TRUE },  // 270 > 299 - 2 - 6 - 28
        { -36, -36, TRUE },  // 264 > 263
        { -37, -37, FALSE }, // the last tab ends at the end of the visible part
        { -50, -37, FALSE }, // pulled back
    };
    for (const Case& c : cases) {
        // Offsets are absolute, so each case stands alone although they share one host.
        host.SetScrollOffset(c.offset);
        EXPECT_EQ(host.GetScrollOffset(), c.result) << c.offset;
        EXPECT_EQ(right->IsEnabled(), c.rightEnabled) << c.offset;
        // Any offset below 0 leaves something to scroll back to, so the left arrow is enabled in
        // every case, unlike at the start.
        EXPECT_TRUE(left->IsEnabled());
    }
}

TEST_F(TabManagerTest, ArrowClickShorterThanTwentyMillisecondsDoesNotScroll)
{
    // Six tabs of 80 take 480 in a strip 200 wide, which guarantees a shown and enabled right
    // arrow at offset 0.
    paint.m_nFixedTabWidth = 80;
    paint.SetLayout(jqwTabLayoutFixed);
    TabTestHost host(&paint, CRect(0, 0, 200, 100));
    for (int i = 0; i < 6; ++i)
        host.Add(u"T");
    CJQWTabManagerNavigateButton* right = host.FindNavigateButton(jqwNavigateButtonRight);
    ASSERT_FALSE(right->GetRect().IsRectEmpty());
    ASSERT_TRUE(right->IsEnabled());
    const POINT at = host.ScreenPoint(right->GetRect().CenterPoint());

    // The test clock does not move between this press and release, so the button counts as held
    // for no time at all.
    testkit::Click(at);
    Pump();
    EXPECT_EQ(host.GetScrollOffset(), 0) << "a quick click does not scroll";

    testkit::Press(at);
    // The clock has to advance after the press was handled and before the release, so that the 21
    // ms count as holding time. It is the test's own clock, so nothing really waits.
    Idle().Then([&] {
        Clock().Advance(21);
        testkit::Release(at);
    });
    Pump();
    EXPECT_EQ(host.GetScrollOffset(), -20) << "held past 20 ms: one step";
    // Holding an arrow captures the mouse; a capture left behind would keep taking input meant for
    // other windows.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TabManagerTest, ReorderDragExchangesWithTheTabThatStoodThere)
{
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"First", u"Second", u"Third" })
        host.Add(caption);
    CJQWTabManagerItem* first = host.GetItem(0);
    // Both points are fixed before the drag, because the tabs change places, and with them their
    // rectangles, while it runs.
    const POINT from = host.ScreenPoint(first->GetRect().CenterPoint());
    const POINT to = host.ScreenPoint(host.GetItem(2)->GetRect().CenterPoint());
    testkit::Press(from);
    testkit::MoveTo(to);
    testkit::Release(to);
    Pump();
    EXPECT_EQ(first->GetIndex(), 2);
    // This tells an exchange from a shift. First and Third swap, giving Third, Second, First;
    // moving First to the end would have given Second, Third, First.
    EXPECT_EQ(host.GetItem(0)->GetCaption(), CString(u"Third"));
    EXPECT_EQ(host.GetSelectedItem(), first) << "the dragged tab ends selected";
}

TEST_F(TabManagerTest, SelectedTabIsDrawnLast)
{
    std::vector<int> order;
    // The test hands the object to the paint manager and never deletes it, but keeps the pointer
    // to flip a flag later, so the manager must go on using this very object.
    auto* appearance = new RecordingAppearance;
    // Filled in before the set is installed, so no draw can reach DrawTab with a null pointer.
    appearance->order = &order;
    paint.SetAppearanceSet(appearance);
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"A", u"B", u"C", u"D" })
        host.Add(caption);
    host.SetCurSel(1);
    host.Render();
    // Tabs are drawn from the last to the first, with the selected one, index 1, held back to the
    // end so that it lies on top of its neighbours.
    EXPECT_EQ(order, (std::vector<int> { 3, 2, 0, 1 }));
    // DrawTab only appends, so the first render's indexes must go before the second one is
    // compared.
    order.clear();
    // With the flag set, the tabs before the selected one are drawn first to last and those after
    // it last to first: 0, then 3 and 2, then 1.
    appearance->m_bButtonsReverseZOrder = TRUE;
    host.Render();
    EXPECT_EQ(order, (std::vector<int> { 0, 3, 2, 1 })) << "towards the selected one from both ends";
}

TEST_F(TabManagerTest, SelectOnReleaseOnlyWhenReleasedOverTheTab)
{
    paint.m_bSelectOnButtonDown = FALSE;
    TabTestHost host(&paint);
    // With reordering on, moving from one tab to another with the button down would be a drag,
    // which ends by selecting the dragged tab and would hide what is tested here.
    host.EnableReorder(FALSE);

    for (const char16_t* caption : { u"One", u"Two", u"Three" })
        host.Add(caption);
    host.SetCurSel(0);
    SetActiveWindow(host.Window());
    // Keyboard input goes to the window with the focus, so without this the Escape sent further
    // down would not reach the strip.
    SetFocus(host.Window());
    const POINT two = host.ScreenPoint(host.GetItem(1)->GetRect().CenterPoint());
    const POINT three = host.ScreenPoint(host.GetItem(2)->GetRect().CenterPoint());

    testkit::Press(two);
    // Runs once the press has been handled and while the button is still down, the only time the
    // pressed tab can be observed.
    Idle().Then([&] {
        EXPECT_EQ(host.GetPressedItem(), host.GetItem(1)) << "pressed while the button is held";
        EXPECT_EQ(host.GetCurSel(), 0) << "nothing selected before the release";
        testkit::MoveTo(three);
        testkit::Release(three);
    });
    Pump();
    EXPECT_EQ(host.GetCurSel(), 0) << "released elsewhere: no selection";
    EXPECT_EQ(host.GetPressedItem(), nullptr);

    testkit::Press(two);
    // The release comes over the pressed tab itself, which would normally select it, so only
    // Escape can account for the unchanged selection.
    Idle().Then([&] {
        testkit::Key(VK_ESCAPE);
        testkit::Release(two);
    });
    Pump();
    EXPECT_EQ(host.GetCurSel(), 0) << "Escape aborts the click";

    // A plain click after the two abandoned ones shows that neither left behind a state that
    // blocks selecting.
    testkit::Click(two);
    Pump();
    EXPECT_EQ(host.GetCurSel(), 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TabManagerTest, CompressedLayoutShowsOnlyTheSelectedCaption)
{
    TabTestHost host(&paint, CRect(0, 0, 400, 100));
    for (const char16_t* caption : { u"Short", u"A rather long caption", u"Mid" })
        host.Add(caption);
    host.SetCurSel(2);
    // Lengths are taken under the default layout, before the switch, since the compressed layout
    // shortens every tab but the selected one.
    int widest = 0;
    for (int i = 0; i < 3; ++i)
        widest = std::max(widest, host.GetItem(i)->GetLength());
    paint.SetLayout(jqwTabLayoutCompressed);
    EXPECT_EQ(host.GetItem(2)->GetLength(), widest) << "as long as the widest caption needs";
    // A short and a long caption give the same 24, so the length of an unselected tab no longer
    // depends on its text.
    EXPECT_EQ(host.GetItem(0)->GetLength(), 16 + 8);
    EXPECT_EQ(host.GetItem(1)->GetLength(), 16 + 8);
}

// A drag ended with Escape keeps the places the tabs took and still selects the dragged tab.
TEST_F(TabManagerTest, ReorderDragEndedWithEscapeKeepsTheExchange)
{
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"First", u"Second", u"Third" })
        host.Add(caption);
    // A tab other than the dragged one is selected first, so that finding the dragged one selected
    // at the end is the drag's doing.
    host.SetCurSel(1);
    CJQWTabManagerItem* first = host.GetItem(0);
    const POINT from = host.ScreenPoint(first->GetRect().CenterPoint());
    const POINT to = host.ScreenPoint(host.GetItem(2)->GetRect().CenterPoint());
    testkit::Press(from);
    // The waits are nested so that the move is handled after the press, and Escape only after the
    // move has exchanged the tabs. Sent together, Escape could end the drag before there was an
    // exchange to keep.
    Idle().Then([&] {
        testkit::MoveTo(to);
        Idle().Then([&] {
            testkit::Key(VK_ESCAPE);
            testkit::Release(to);
        });
    });
    Pump();
    EXPECT_EQ(first->GetIndex(), 2);
    EXPECT_EQ(host.GetItem(0)->GetCaption(), CString(u"Third"));
    EXPECT_EQ(host.GetSelectedItem(), first);
    EXPECT_EQ(GetCapture(), nullptr);
}

// Tabs are inserted where asked (an index out of range appends), every tab gets a close button
// of its own in the strip's close mode, and removing all of them leaves no selection.
TEST_F(TabManagerTest, AddingAndRemovingTabsKeepsTheirIndexes)
{
    TabTestHost host(&paint);
    // Set before any tab is added; the last lines of the test show that tabs added in hidden mode
    // get no button.
    host.SetCloseButtonMode(jqwNavigateButtonAlways);
    // The strip grows as B, then A B, then A B D since 99 is past the end, then A B C D. So -1 and
    // a number too large both append, while 0 and 2 insert in front of the tab standing there.
    host.AddItem(-1)->SetCaption(u"B");
    host.AddItem(0)->SetCaption(u"A");
    host.AddItem(99)->SetCaption(u"D");
    host.AddItem(2)->SetCaption(u"C");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(host.GetItem(i)->GetIndex(), i);
        EXPECT_EQ(host.GetItem(i)->GetCaption(), CString(std::u16string(1, char16_t(u'A' + i)).c_str()));
        // Stops the test on a wrong count, because front() on an empty list is undefined.
        ASSERT_EQ(host.GetItem(i)->GetNavigateButtons().size(), 1u);
        CJQWTabManagerNavigateButton* close = host.GetItem(i)->GetNavigateButtons().front();
        EXPECT_EQ(close->GetID(), jqwNavigateButtonClose);
        EXPECT_EQ(close->GetDisplayMode(), jqwNavigateButtonAlways);
        EXPECT_EQ(close->GetItem(), host.GetItem(i));
        EXPECT_EQ(close->GetTooltip(), CString(u"Close"));
    }
    host.Render();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(host.GetItem(i)->GetNavigateButtons().front()->GetRect().IsRectEmpty()) << "on every tab";

    // A tab's own button is found only when the tabs are searched too, by its index on the tab.
    const CPoint onClose = host.GetItem(1)->GetNavigateButtons().front()->GetRect().CenterPoint();
    // Starts at -1, a value the search does not return for a hit, so the 0 expected below must
    // have been written by it.
    int index = -1;
    EXPECT_EQ(host.HitTestNavigateButton(onClose, TRUE), nullptr);
    EXPECT_EQ(host.HitTestNavigateButton(onClose, FALSE, &index), host.GetItem(1)->GetNavigateButtons().front());
    EXPECT_EQ(index, 0);

    // Selects a tab in the middle first, so that there is a selection for the removal to clear.
    host.SetCurSel(2);
    host.DeleteAllItems();
    EXPECT_EQ(host.GetItemCount(), 0);
    EXPECT_EQ(host.GetSelectedItem(), nullptr);
    EXPECT_EQ(host.GetCurSel(), -1);
    EXPECT_EQ(host.GetHotItem(), nullptr);

    host.SetCloseButtonMode(jqwNavigateButtonHidden);
    EXPECT_TRUE(host.Add(u"Plain")->GetNavigateButtons().empty());
}

// The strip ends with scroll left, scroll right and close, each centred across the strip; a
// tooltip names each button, and a button that cannot act is not there for the mouse.
TEST_F(TabManagerTest, NavigateButtonsStandAtTheFarEndWithTheirTooltips)
{
    // One horizontal and one vertical position cover both axes. The paint manager stays the same
    // through the loop while the host is new each time, so scroll offset and recorded commands
    // start afresh.
    for (int position : { jqwTabPositionTop, jqwTabPositionRight }) {
        SCOPED_TRACE(position);
        paint.SetPosition(position);
        const bool horizontal = position == jqwTabPositionTop;
        TabTestHost host(&paint, CRect(0, 0, 200, 200));
        host.FindNavigateButton(jqwNavigateButtonClose)->SetDisplayMode(jqwNavigateButtonAlways);
        host.AddOverflowingTabs();
        const CRect header = paint.GetAppearanceSet()->GetHeaderRect(host.m_rcControl, &host);
        const CSize size = paint.m_szNavigateButton;
        CJQWTabManagerNavigateButton* buttons[3] = { host.FindNavigateButton(jqwNavigateButtonLeft),
            host.FindNavigateButton(jqwNavigateButtonRight), host.FindNavigateButton(jqwNavigateButtonClose) };
        // The expected places are worked out from the far end, one pixel inside the header, and
        // move back by one button each time. The array is in strip order, so the loop runs from
        // close down to the left arrow.
        int end = (horizontal ? header.right : header.bottom) - 1;
        for (int i = 2; i >= 0; --i) {
            CRect want;
            if (horizontal) {
                // The halves are rounded differently on the two axes. With a middle of 10 and a
                // size of 5, a horizontal strip's button spans 7 to 12, while a vertical strip's
                // spans 8 to 13.
                const int bottom = (header.top + header.bottom) / 2 + size.cy / 2;
                want.SetRect(end - size.cx, bottom - size.cy, end, bottom);
                end -= size.cx;
            } else {
                const int left = (header.left + header.right) / 2 - size.cx / 2;
                want.SetRect(left, end - size.cy, left + size.cx, end);
                end -= size.cy;
            }
            EXPECT_EQ(buttons[i]->GetRect(), want) << i;
        }

        struct Tip { int button; INT_PTR id; const char16_t* text; };
        // A button's tip id is its place in the row. At offset 0 the left arrow is disabled and
        // answers -1 like empty space.
        const Tip tips[] = { { 0, -1, nullptr }, { 1, 1, u"Scroll Right" }, { 2, 2, u"Close" } };
        for (const Tip& t : tips) {
            TOOLINFO info {};
            info.cbSize = sizeof info;
            const CRect r = buttons[t.button]->GetRect();
            EXPECT_EQ(host.ToolHitTest(host.Window(), r.CenterPoint(), &info), t.id) << t.button;
            if (t.text) {
                EXPECT_EQ(CString(info.lpszText), CString(t.text));
                EXPECT_EQ(CRect(info.rect), r);
                EXPECT_EQ(info.uId, UINT_PTR(t.id));
                // The tip text is an array allocated for the caller, which has to release it with
                // delete[] after each hit that was given a record to fill.
                delete[] info.lpszText;
            } else {
                EXPECT_EQ(host.HitTestNavigateButton(r.CenterPoint(), TRUE), nullptr) << "the disabled left arrow";
            }
        }
        // One step moves the tabs by 20 and so enables the left arrow, which from now on answers
        // with its own id and tip.
        host.ScrollStep(TRUE);
        EXPECT_EQ(host.GetScrollOffset(), -20);
        TOOLINFO info {};
        info.cbSize = sizeof info;
        EXPECT_EQ(host.ToolHitTest(host.Window(), buttons[0]->GetRect().CenterPoint(), &info), 0);
        EXPECT_EQ(CString(info.lpszText), CString(u"Scroll Left"));
        delete[] info.lpszText;
        // The first step returns from -20 to 0; the second has nowhere to go and must leave 0
        // instead of reaching 20.
        host.ScrollStep(FALSE);
        host.ScrollStep(FALSE);
        EXPECT_EQ(host.GetScrollOffset(), 0) << "never past the start";

        // A click on close reaches the host as the close command; an arrow only scrolls.
        testkit::Click(host.ScreenPoint(buttons[1]->GetRect().CenterPoint()));
        testkit::Click(host.ScreenPoint(buttons[2]->GetRect().CenterPoint()));
        Pump();
        EXPECT_EQ(host.commands, std::vector<int> { jqwNavigateButtonClose });
    }
}

// A tab's tip carries its caption as the title and its tooltip as the description.
TEST_F(TabManagerTest, ATabsTipTakesItsCaptionAsTheTitle)
{
    paint.m_toolBehaviour = jqwTabToolTipAlways;
    TabTestHost host(&paint);
    // A tab in front puts the tested one at index 1, so the ids checked below cannot pass by being
    // zero.
    host.Add(u"Pictures");
    CJQWTabManagerItem* item = host.Add(u"Sizes");
    item->SetTooltip(u"/home/user/sizes.stack");
    TOOLINFO info {};
    // The larger size goes with the extended record passed in lParam; the button test gives the
    // plain structure size and no such record.
    info.cbSize = JQW_TOOLINFO_SIZE_EX;
    JQW_TOOLTIP_EXTENDED_INFO extended;
    info.lParam = reinterpret_cast<LPARAM>(&extended);
    EXPECT_EQ(host.ToolHitTest(host.Window(), item->GetRect().CenterPoint(), &info), 1);
    EXPECT_EQ(CString(info.lpszText), CString(u"/home/user/sizes.stack"));
    EXPECT_EQ(CRect(info.rect), item->GetRect());
    EXPECT_EQ(info.uId, 1u);
    // Checked with an assertion, since the title is turned into a string and then released below.
    ASSERT_NE(extended.pszTitleText, nullptr);
    EXPECT_EQ(CString(extended.pszTitleText), CString(u"Sizes"));
    EXPECT_EQ(CString(extended.pszDescription), CString(u"/home/user/sizes.stack"));
    // Text, title and description are three separate arrays, each released by the caller.
    delete[] info.lpszText;
    delete[] extended.pszTitleText;
    delete[] extended.pszDescription;
}

// Selecting a tab outside the visible part scrolls it in: to the end of the header, or back to
// its start plus the look's leading margin; a size-to-fit strip never scrolls.
TEST_F(TabManagerTest, SelectingATabScrollsItIntoView)
{
    TabTestHost host(&paint, CRect(0, 0, 200, 100));
    host.AddOverflowingTabs();
    host.SetCurSel(5);
    EXPECT_LT(host.GetScrollOffset(), 0);
    EXPECT_EQ(host.GetItem(5)->GetRect().right, host.m_rcHeaderRect.right) << "the last tab ends at the header's end";
    const int margin = paint.GetAppearanceSet()->GetHeaderMargin().left;
    host.SetScrollOffset(host.GetScrollOffset() + 10);
    // Read back instead of computed, because SetScrollOffset may pull a requested value back into
    // its range.
    const int offset = host.GetScrollOffset();
    const int before = host.GetItem(1)->GetRect().left;
    // The tab must begin before the header's start, otherwise selecting it would need no scrolling
    // and the sums below would not apply.
    ASSERT_LT(before, host.m_rcHeaderRect.left);
    host.SetCurSel(1);
    // The offset grows by exactly the hidden distance plus the margin: a tab starting 50 before
    // the header with a margin of 2 would move it by 52.
    EXPECT_EQ(host.GetScrollOffset(), offset + (host.m_rcHeaderRect.left - before) + margin);
    EXPECT_EQ(host.GetItem(1)->GetRect().left, host.m_rcHeaderRect.left + margin);

    paint.SetLayout(jqwTabLayoutSizeToFit);
    // Clears the scroll left from the earlier selections, so that a 0 after selecting the last tab
    // means the strip did not scroll.
    host.SetScrollOffset(0);
    host.SetCurSel(5);
    EXPECT_EQ(host.GetScrollOffset(), 0);
}

// The glyphs stand around the button's centre: the close cross of four lines drawn up to their
// end points, and the arrows' triangles pointing back and forth along the strip.
TEST_F(TabManagerTest, NavigateGlyphsStandAroundTheButtonsCentre)
{
    for (int position : { jqwTabPositionTop, jqwTabPositionLeft }) {
        SCOPED_TRACE(position);
        paint.SetPosition(position);
        const bool horizontal = position == jqwTabPositionTop;
        TabTestHost host(&paint, CRect(0, 0, 200, 200));
        host.FindNavigateButton(jqwNavigateButtonClose)->SetDisplayMode(jqwNavigateButtonAlways);
        host.AddOverflowingTabs();
        host.SetScrollOffset(-20); // both arrows enabled, so both filled
        const testkit::Capture picture = host.Render();
        // Glyph pixels are picked out by an exact match with this colour, so anything else drawn
        // in it within a button's rectangle would count as part of the glyph.
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        // The glyph's pixels, relative to the centre.
        auto glyph = [&](int id) {
            const CRect r = host.FindNavigateButton(id)->GetRect();
            const CPoint c = r.CenterPoint();
            std::set<std::pair<int, int>> pixels;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    if (picture.ColorAt(x, y) == ink)
                        pixels.insert({ x - c.x, y - c.y });
            return pixels;
        };
        // Each diagonal is two lines one pixel apart, over rows -3 to 3. At i = 0 they give x = -4
        // and -3, at i = 6 x = 2 and 3. The set drops the pixels the two diagonals share in the
        // middle row.
        std::set<std::pair<int, int>> cross;
        for (int i = 0; i < 7; ++i)
            for (const auto& p : { std::pair(-4 + i, -3 + i), std::pair(-3 + i, -3 + i), std::pair(-4 + i, 3 - i),
                     std::pair(-3 + i, 3 - i) })
                cross.insert(p);
        EXPECT_EQ(glyph(jqwNavigateButtonClose), cross);

        // Bounding box and apex of each triangle.
        struct Arrow { int id; int left, top, right, bottom; std::pair<int, int> apex; };
        // The edges are inclusive: 5 pixels along the strip and 9 across it. Across, -5 to 3 has
        // its middle at -1, which is why each apex has -1 there and not 0. The vertical boxes are
        // the horizontal ones with x and y exchanged.
        const std::vector<Arrow> arrows = horizontal
            ? std::vector<Arrow> { { jqwNavigateButtonLeft, -2, -5, 2, 3, { -2, -1 } },
                  { jqwNavigateButtonRight, -2, -5, 2, 3, { 2, -1 } } }
            : std::vector<Arrow> { { jqwNavigateButtonLeft, -5, -2, 3, 2, { -1, -2 } },
                  { jqwNavigateButtonRight, -5, -2, 3, 2, { -1, 2 } } };
        for (const Arrow& a : arrows) {
            const auto pixels = glyph(a.id);
            ASSERT_FALSE(pixels.empty()) << a.id;
            // Reversed extremes let the first pixel set all four edges; the assertion above
            // ensures that there is one.
            int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
            for (const auto& [x, y] : pixels)
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            EXPECT_EQ(std::make_tuple(l, t, r, b), std::make_tuple(a.left, a.top, a.right, a.bottom)) << a.id;
            EXPECT_TRUE(pixels.count(a.apex)) << a.id;
            // The apex is the only pixel of the triangle on its side.
            int onApexSide = 0;
            // Counts the pixels in the apex's column, or its row in a vertical strip. A triangle
            // pointing the other way would have its base there and count more than one.
            for (const auto& [x, y] : pixels)
                onApexSide += horizontal ? x == a.apex.first : y == a.apex.second;
            EXPECT_EQ(onApexSide, 1) << a.id;
        }
    }
}

// Under the mouse a tab turns hot: the tab it leaves is redrawn with erase, the one it enters
// without, both over the look's draw rectangle; the strip asks to hear when the mouse leaves.
// While a popup of the host is open nothing is hot and no tab offers a tip.
TEST_F(TabManagerTest, HotTrackingRedrawsTheTabsItLeavesAndEnters)
{
    paint.m_bHotTracking = TRUE;
    paint.m_toolBehaviour = jqwTabToolTipAlways;
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"One", u"Two", u"Three" })
        host.Add(caption);
    SetActiveWindow(host.Window());
    SetForegroundWindow(host.Window());
    // The expected redraw area is the tab's rectangle grown by 2 on every side, so 4 wider and 4
    // higher than the tab.
    auto drawRect = [&](int index) {
        CRect r = host.GetItem(index)->GetRect();
        r.InflateRect(2, 2);
        return r;
    };
    testkit::MoveTo(host.ScreenPoint(host.GetItem(0)->GetRect().CenterPoint()));
    Pump();
    ASSERT_EQ(host.GetHotItem(), host.GetItem(0));
    // The first move only made a tab hot so that the second has one to leave; its own redraws must
    // not be compared.
    host.redraws.clear();
    testkit::MoveTo(host.ScreenPoint(host.GetItem(1)->GetRect().CenterPoint()));
    Pump();
    EXPECT_EQ(host.GetHotItem(), host.GetItem(1));
    // The comparison is by order as well: first the tab that is left, then the one that is
    // entered.
    const std::vector<std::pair<CRect, BOOL>> want = { { drawRect(0), TRUE }, { drawRect(1), FALSE } };
    EXPECT_TRUE(host.redraws == want);

    TRACKMOUSEEVENT track {};
    track.cbSize = sizeof track;
    // TME_QUERY makes the call fill the structure with the tracking in force instead of starting
    // any, so the flags read back are those the strip asked for.
    track.dwFlags = TME_QUERY;
    ASSERT_TRUE(TrackMouseEvent(&track));
    EXPECT_TRUE(track.dwFlags & TME_LEAVE);
    EXPECT_EQ(track.hwndTrack, host.Window());

    const CPoint inTwo = host.GetItem(1)->GetRect().CenterPoint();
    host.redraws.clear();
    host.popupTracking = TRUE;
    // The same point that was hot now ends the hot state: one redraw with erase for the tab that
    // is left, and none for a tab entered.
    host.OnMouseMove(host.Window(), inTwo);
    EXPECT_EQ(host.GetHotItem(), nullptr);
    EXPECT_TRUE(host.redraws == (std::vector<std::pair<CRect, BOOL>> { { drawRect(1), TRUE } }));
    EXPECT_EQ(host.ToolHitTest(host.Window(), inTwo, nullptr), -1);
    // Closing the popup brings the tip back at the same point, so the popup alone had held it
    // back.
    host.popupTracking = FALSE;
    EXPECT_EQ(host.ToolHitTest(host.Window(), inTwo, nullptr), 1);
}

// A host may refuse a tab: a click on it is not handled and the keyboard leaves the selection.
TEST_F(TabManagerTest, ARefusedTabIsNotSelected)
{
    class Refusing : public TabTestHost {
    public:
        using TabTestHost::TabTestHost;
        // Refuses index 2 alone, so the other tabs show that normal selection still works.
        BOOL CanSelectItem(CJQWTabManagerItem* item) const override { return item->GetIndex() != 2; }
    };
    Refusing host(&paint);
    for (const char16_t* caption : { u"One", u"Two", u"Three" })
        host.Add(caption);
    host.SetCurSel(0);
    EXPECT_FALSE(host.OnLButtonDown(host.Window(), host.GetItem(2)->GetRect().CenterPoint()));
    EXPECT_EQ(host.GetCurSel(), 0);
    // End aims at index 2, which is refused. The key still counts as handled, and the selection
    // stays at 0 instead of settling on the nearest tab allowed.
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_END));
    EXPECT_EQ(host.GetCurSel(), 0);
    EXPECT_FALSE(host.SelectItem(host.GetItem(2)));
    EXPECT_TRUE(host.SelectItem(host.GetItem(1)));
    EXPECT_EQ(host.GetCurSel(), 1);
}

// Size to fit leaves room for every button that is shown: the close button when its mode shows
// it, the arrows only when always shown; the arrows never show in size-to-fit or multi-row.
TEST_F(TabManagerTest, SizeToFitLeavesRoomForTheButtonsShown)
{
    paint.SetLayout(jqwTabLayoutSizeToFit);
    // Each call builds its own host, so the modes of one call do not reach the next; only the
    // layout stays on the shared paint manager, and it is set anew first.
    auto total = [&](int closeMode, int arrowMode, int layout) {
        paint.SetLayout(layout);
        TabTestHost host(&paint, CRect(0, 0, 200, 100));
        host.FindNavigateButton(jqwNavigateButtonClose)->SetDisplayMode(closeMode);
        host.FindNavigateButton(jqwNavigateButtonLeft)->SetDisplayMode(arrowMode);
        host.FindNavigateButton(jqwNavigateButtonRight)->SetDisplayMode(arrowMode);
        // One tab longer than the strip takes exactly the room left.
        host.Add(u"A caption far too long for a strip two hundred pixels wide");
        // The close button in auto mode goes by the selected tab, so without a selection the auto
        // case would not measure a shown button.
        host.SetCurSel(0);
        const int length = host.GetItem(0)->GetLength();
        const BOOL arrowsShown = !host.FindNavigateButton(jqwNavigateButtonLeft)->GetRect().IsRectEmpty();
        return std::pair(length, arrowsShown);
    };
    // The reference length: no close button and arrows in auto mode, so none of the three takes
    // any room.
    const auto plain = total(jqwNavigateButtonHidden, jqwNavigateButtonAuto, jqwTabLayoutSizeToFit);
    EXPECT_FALSE(plain.second) << "auto arrows stay hidden in size to fit";
    // One button costs the tab 14; with all three set to always, the loss is 3 * 14 = 42.
    EXPECT_EQ(total(jqwNavigateButtonAuto, jqwNavigateButtonAuto, jqwTabLayoutSizeToFit).first, plain.first - 14);
    EXPECT_EQ(total(jqwNavigateButtonAlways, jqwNavigateButtonAlways, jqwTabLayoutSizeToFit).first, plain.first - 3 * 14);
    EXPECT_FALSE(total(jqwNavigateButtonHidden, jqwNavigateButtonAlways, jqwTabLayoutMultiRow).second)
        << "no arrows among rows";
}
