#include "TabTestHost.h"

#include "platform/testkit/Desktop.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class TabManagerTest : public testkit::DesktopTest {
protected:
    CJQWTabPaintManager paint;
};

// Records the order tabs are drawn in.
class RecordingAppearance : public CJQWTabPaintManager::CAppearanceSet {
public:
    std::vector<int>* order = nullptr;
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
    EXPECT_FALSE(host.OnKeyNavigate(host.Window(), VK_RIGHT));
    EXPECT_EQ(host.HitTest(CPoint(10, 10)), nullptr);
    host.SetCurSel(5);
    EXPECT_EQ(host.GetSelectedItem(), nullptr);

    host.Add(u"One");
    host.Add(u"Two");
    host.Add(u"Three");
    host.SetCurSel(7); // clamped to the last
    EXPECT_EQ(host.GetCurSel(), 2);
    EXPECT_TRUE(host.DeleteItem(2));
    EXPECT_EQ(host.GetCurSel(), 1) << "the new last tab";
    EXPECT_FALSE(host.DeleteItem(5));
    host.DeleteItem(0);
    EXPECT_EQ(host.GetSelectedItem()->GetCaption(), CString(u"Two"));
    host.DeleteItem(0);
    EXPECT_EQ(host.GetSelectedItem(), nullptr);
}

TEST_F(TabManagerTest, NinthTabOfOnePaintManagerRepeatsTheFirstColour)
{
    TabTestHost first(&paint);
    TabTestHost second(&paint);
    std::vector<CJQWTabManagerItem*> items;
    for (int i = 0; i < 9; ++i)
        items.push_back((i % 2 ? second : first).Add(u"Tab"));
    EXPECT_EQ(items[0]->GetColor(), RGB(138, 168, 228));
    EXPECT_EQ(items[1]->GetColor(), RGB(255, 219, 117)) << "the counter belongs to the paint manager";
    EXPECT_EQ(items[7]->GetColor(), RGB(216, 171, 192));
    EXPECT_EQ(items[8]->GetRawColor(), items[0]->GetRawColor());
    items[3]->SetRawColor(RGB(1, 2, 3));
    EXPECT_EQ(items[3]->GetColor(), RGB(1, 2, 3));
}

TEST_F(TabManagerTest, KeyboardFollowsOrientationAndReadingOrder)
{
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"A", u"B", u"C", u"D" })
        host.Add(caption);
    host.GetItem(2)->SetEnabled(FALSE);
    host.SetCurSel(1);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_RIGHT));
    EXPECT_EQ(host.GetCurSel(), 3) << "the disabled tab is skipped";
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_DOWN)) << "handled in the wrong orientation";
    EXPECT_EQ(host.GetCurSel(), 3);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_HOME));
    EXPECT_EQ(host.GetCurSel(), 0);
    EXPECT_FALSE(host.OnKeyNavigate(host.Window(), VK_SPACE));

    paint.SetPosition(jqwTabPositionLeft);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_LEFT));
    EXPECT_EQ(host.GetCurSel(), 0);
    EXPECT_TRUE(host.OnKeyNavigate(host.Window(), VK_DOWN));
    EXPECT_EQ(host.GetCurSel(), 1);

    paint.SetPosition(jqwTabPositionTop);
    SetWindowLongW(host.Window(), GWL_EXSTYLE, GetWindowLongW(host.Window(), GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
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
    const CPoint inDisabled = disabled->GetRect().CenterPoint();
    EXPECT_EQ(host.HitTest(inDisabled), nullptr);
    EXPECT_EQ(host.HitTest(host.GetItem(0)->GetRect().CenterPoint()), host.GetItem(0));
}

TEST_F(TabManagerTest, TooltipWhenTruncatedOnlyForShortenedTabs)
{
    TabTestHost host(&paint);
    CJQWTabManagerItem* item = host.Add(u"Caption");
    EXPECT_EQ(item->GetLength(), item->GetContentLength());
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
    paint.m_nFixedTabWidth = 60;
    paint.SetLayout(jqwTabLayoutFixed);
    TabTestHost host(&paint, CRect(0, 0, 300, 100));
    for (int i = 0; i < 5; ++i)
        host.Add(u"T");
    // 300 of tabs; header 299 (the arrows' rule), 271 once the two arrows took their place.
    CJQWTabManagerNavigateButton* left = host.FindNavigateButton(jqwNavigateButtonLeft);
    CJQWTabManagerNavigateButton* right = host.FindNavigateButton(jqwNavigateButtonRight);
    ASSERT_FALSE(right->GetRect().IsRectEmpty());
    EXPECT_TRUE(right->IsEnabled());
    EXPECT_FALSE(left->IsEnabled());

    struct Case { int offset; int result; BOOL rightEnabled; };
    const Case cases[] = {
        { -30, -30, TRUE },  // 270 > 299 - 2 - 6 - 28
        { -36, -36, TRUE },  // 264 > 263
        { -37, -37, FALSE }, // the last tab ends at the end of the visible part
        { -50, -37, FALSE }, // pulled back
    };
    for (const Case& c : cases) {
        host.SetScrollOffset(c.offset);
        EXPECT_EQ(host.GetScrollOffset(), c.result) << c.offset;
        EXPECT_EQ(right->IsEnabled(), c.rightEnabled) << c.offset;
        EXPECT_TRUE(left->IsEnabled());
    }
}

TEST_F(TabManagerTest, ArrowClickShorterThanTwentyMillisecondsDoesNotScroll)
{
    paint.m_nFixedTabWidth = 80;
    paint.SetLayout(jqwTabLayoutFixed);
    TabTestHost host(&paint, CRect(0, 0, 200, 100));
    for (int i = 0; i < 6; ++i)
        host.Add(u"T");
    CJQWTabManagerNavigateButton* right = host.FindNavigateButton(jqwNavigateButtonRight);
    ASSERT_FALSE(right->GetRect().IsRectEmpty());
    ASSERT_TRUE(right->IsEnabled());
    const POINT at = host.ScreenPoint(right->GetRect().CenterPoint());

    testkit::Click(at);
    Pump();
    EXPECT_EQ(host.GetScrollOffset(), 0) << "a quick click does not scroll";

    testkit::Press(at);
    Idle().Then([&] {
        Clock().Advance(21);
        testkit::Release(at);
    });
    Pump();
    EXPECT_EQ(host.GetScrollOffset(), -20) << "held past 20 ms: one step";
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TabManagerTest, ReorderDragExchangesWithTheTabThatStoodThere)
{
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"First", u"Second", u"Third" })
        host.Add(caption);
    CJQWTabManagerItem* first = host.GetItem(0);
    const POINT from = host.ScreenPoint(first->GetRect().CenterPoint());
    const POINT to = host.ScreenPoint(host.GetItem(2)->GetRect().CenterPoint());
    testkit::Press(from);
    testkit::MoveTo(to);
    testkit::Release(to);
    Pump();
    EXPECT_EQ(first->GetIndex(), 2);
    EXPECT_EQ(host.GetItem(0)->GetCaption(), CString(u"Third"));
    EXPECT_EQ(host.GetSelectedItem(), first) << "the dragged tab ends selected";
}

TEST_F(TabManagerTest, SelectedTabIsDrawnLast)
{
    std::vector<int> order;
    auto* appearance = new RecordingAppearance;
    appearance->order = &order;
    paint.SetAppearanceSet(appearance);
    TabTestHost host(&paint);
    for (const char16_t* caption : { u"A", u"B", u"C", u"D" })
        host.Add(caption);
    host.SetCurSel(1);
    host.Render();
    EXPECT_EQ(order, (std::vector<int> { 3, 2, 0, 1 }));
    order.clear();
    appearance->m_bButtonsReverseZOrder = TRUE;
    host.Render();
    EXPECT_EQ(order, (std::vector<int> { 0, 3, 2, 1 })) << "towards the selected one from both ends";
}

TEST_F(TabManagerTest, SelectOnReleaseOnlyWhenReleasedOverTheTab)
{
    paint.m_bSelectOnButtonDown = FALSE;
    TabTestHost host(&paint);
    host.EnableReorder(FALSE);

    for (const char16_t* caption : { u"One", u"Two", u"Three" })
        host.Add(caption);
    host.SetCurSel(0);
    SetActiveWindow(host.Window());
    SetFocus(host.Window());
    const POINT two = host.ScreenPoint(host.GetItem(1)->GetRect().CenterPoint());
    const POINT three = host.ScreenPoint(host.GetItem(2)->GetRect().CenterPoint());

    testkit::Press(two);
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
    Idle().Then([&] {
        testkit::Key(VK_ESCAPE);
        testkit::Release(two);
    });
    Pump();
    EXPECT_EQ(host.GetCurSel(), 0) << "Escape aborts the click";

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
    int widest = 0;
    for (int i = 0; i < 3; ++i)
        widest = std::max(widest, host.GetItem(i)->GetLength());
    paint.SetLayout(jqwTabLayoutCompressed);
    EXPECT_EQ(host.GetItem(2)->GetLength(), widest) << "as long as the widest caption needs";
    EXPECT_EQ(host.GetItem(0)->GetLength(), 16 + 8);
    EXPECT_EQ(host.GetItem(1)->GetLength(), 16 + 8);
}
