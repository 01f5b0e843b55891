/*
 * Checks where tabs, rows, the page and the buttons lie for each strip position, and how captions,
 * arrows and the focus frame are drawn. A test sets up a paint manager, builds a TabTestHost on
 * it, adds tabs, and then reads back lengths and rectangles or compares rendered pixels. Settings
 * that are plain fields of the manager take effect on a strip's measures at its next layout, so
 * tests that change one on a living host lay it out again before measuring. Expected values that
 * depend on the font are worked out from a row height or text width measured in the same run.
 */
#include "TabTestHost.h"

#include "platform/testkit/Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Tests that loop over cases mostly build a manager of their own in each round instead of using
// `paint`, so that one case's settings do not reach the next.
class TabLayoutTest : public testkit::DesktopTest {
protected:
    CJQWTabPaintManager paint;
};

// Gives the lengths in item order, so that one comparison covers a whole strip and a failure
// prints every length.
std::vector<int> Lengths(const CJQWTabManager& manager)
{
    std::vector<int> lengths;
    for (int i = 0; i < manager.GetItemCount(); ++i)
        lengths.push_back(manager.GetItem(i)->GetLength());
    return lengths;
}

} // namespace

TEST(TabShrinkToFit, TakesFromTheLongestFirst)
{
    struct Case { std::vector<int> lengths; int available; std::vector<int> expected; };
    // In the first case 240 has to come down to 200: the 100 drops to 80, then both 80s drop to
    // 70, and the 60 is never reached. Lengths that fit already are not stretched to fill the
    // space. For 61 the two tabs get 30 each, and the odd pixel stays unused. The last case shows
    // that the tabs keep their order while the longest are cut.
    const Case cases[] = {
        { { 100, 80, 60 }, 200, { 70, 70, 60 } },
        { { 100, 80, 60 }, 300, { 100, 80, 60 } },
        { { 100 }, 40, { 40 } },
        { { 100, 80, 60 }, 120, { 40, 40, 40 } },
        { { 50, 50 }, 61, { 30, 30 } },
        { { 60, 100, 80 }, 200, { 60, 70, 70 } },
    };
    for (const Case& c : cases) {
        // Works on a copy, as ShrinkToFit changes the list it is given.
        std::vector<int> lengths = c.lengths;
        CJQWTabPaintManager::ShrinkToFit(lengths, c.available);
        EXPECT_EQ(lengths, c.expected) << c.available;
    }
}

TEST_F(TabLayoutTest, FixedMinimumAndSizeToFitLengths)
{
    paint.m_nFixedTabWidth = 70;
    paint.m_rcButtonMargin.SetRect(3, 0, 4, 0);
    paint.SetLayout(jqwTabLayoutFixed);
    TabTestHost host(&paint, CRect(0, 0, 400, 100));
    host.Add(u"A");
    host.Add(u"A much longer caption");
    // 70 fixed plus the side margins 3 + 4 makes 77, whatever the caption.
    EXPECT_EQ(Lengths(host), (std::vector<int> { 77, 77 }));

    paint.SetLayout(jqwTabLayoutNatural);
    paint.m_nMinTabWidth = 100;
    host.Layout();
    // The side margins are still set here, so the minimum applies to the whole length with the
    // margins in it; otherwise this would be 107.
    EXPECT_EQ(host.GetItem(0)->GetLength(), 100);

    paint.m_rcButtonMargin.SetRectEmpty();
    paint.m_nMinTabWidth = 0;
    paint.m_nMinTabWidth = 100;
    // Equal minimum and maximum make every tab ask for 100 whatever its caption and font, which
    // keeps the sums below exact.
    paint.m_nMaxTabWidth = 100;
    paint.SetLayout(jqwTabLayoutSizeToFit);
    TabTestHost narrow(&paint, CRect(0, 0, 240, 100));
    narrow.Add(u"X");
    narrow.Add(u"Y");
    narrow.Add(u"Z");
    // 240 - 1 (far end) - 2 - 6 = 231 for three tabs of 100.
    EXPECT_EQ(Lengths(narrow), (std::vector<int> { 77, 77, 77 }));
    // The shrunk tabs all fit, so there is nothing to scroll and both arrows are left with empty
    // rectangles.
    EXPECT_TRUE(narrow.FindNavigateButton(jqwNavigateButtonLeft)->GetRect().IsRectEmpty());
    EXPECT_TRUE(narrow.FindNavigateButton(jqwNavigateButtonRight)->GetRect().IsRectEmpty());
}

TEST_F(TabLayoutTest, WideningAScrolledStripBringsTheOffsetBack)
{
    paint.m_nFixedTabWidth = 80;
    paint.SetLayout(jqwTabLayoutFixed);
    TabTestHost host(&paint, CRect(0, 0, 200, 100));
    for (int i = 0; i < 4; ++i)
        host.Add(u"T");
    // Offsets run from 0 downwards, a negative one moving the tabs towards the start. Four tabs of
    // 80 need 320 in a strip of 200, so -60 is within reach and is kept.
    host.SetScrollOffset(-60);
    EXPECT_EQ(host.GetScrollOffset(), -60);
    // At 500 wide the 320 pixels of tabs fit, and an offset of -60 would hide the first tab for no
    // reason; the layout has to bring it back to 0.
    SetWindowPos(host.Window(), nullptr, 0, 0, 500, 100, SWP_NOZORDER | SWP_NOMOVE);
    host.Layout();
    EXPECT_EQ(host.GetScrollOffset(), 0);
    EXPECT_TRUE(host.FindNavigateButton(jqwNavigateButtonRight)->GetRect().IsRectEmpty());
    host.SetScrollOffset(25);
    EXPECT_EQ(host.GetScrollOffset(), 0) << "never positive";
}

TEST_F(TabLayoutTest, MultiRowBalancesRowsAndBringsTheSelectedRowToThePage)
{
    paint.m_nMinTabWidth = 100;
    paint.m_nMaxTabWidth = 100;
    paint.SetLayout(jqwTabLayoutMultiRow);
    // 409 - 1 - 2 - 6 = 400 for the rows: a greedy wrap would put four tabs in the first row.
    TabTestHost host(&paint, CRect(0, 0, 409, 200));
    for (int i = 0; i < 5; ++i)
        host.Add(u"T");
    // Five tabs of 100 need 500, so two rows are enough for 400. The rows are balanced to two and
    // three tabs instead of four and one.
    ASSERT_EQ(host.m_pRowIndexer->GetRowCount(), 2);
    // nFirstItem and nLastItem are both inclusive: 0 to 1 is a row of two tabs, 2 to 4 one of
    // three.
    const auto* rows = host.m_pRowIndexer->GetRowItems();
    EXPECT_EQ(rows[0].nFirstItem, 0);
    EXPECT_EQ(rows[0].nLastItem, 1);
    EXPECT_EQ(rows[1].nFirstItem, 2);
    EXPECT_EQ(rows[1].nLastItem, 4);
    // Justified: both rows stretched to 400.
    EXPECT_EQ(host.GetItem(0)->GetLength() + host.GetItem(1)->GetLength(), 400);
    // Only the sum is checked, because 400 does not divide evenly by three and some tab has to
    // take the extra pixel.
    EXPECT_EQ(host.GetItem(2)->GetLength() + host.GetItem(3)->GetLength() + host.GetItem(4)->GetLength(), 400);

    host.SetCurSel(3);
    EXPECT_EQ(host.GetItem(3)->GetRow(), 0) << "the selected tab's row lies next to the page";
    // The strip is at the top, so the page is below it and the row next to the page has the larger
    // top.
    EXPECT_GT(host.GetItem(3)->GetRect().top, host.GetItem(0)->GetRect().top);
    // With a fixed selection the rows stay where they were laid out, so tab 3 returns to row 1
    // although it is still selected.
    paint.m_bMultiRowFixedSelection = TRUE;
    host.Layout();
    EXPECT_EQ(host.GetItem(3)->GetRow(), 1);
}

TEST_F(TabLayoutTest, VerticalFontsAreAtLeastElevenPixels)
{
    struct Case { LONG height; LONG vertical; };
    // Negative heights give the size of the characters, so the minimum works on the magnitude: -8
    // becomes -11 while -12 stays. Zero asks Windows for its default height and must pass through
    // unchanged.
    for (const Case c : { Case { -8, -11 }, Case { -1, -11 }, Case { -10, -11 }, Case { -12, -12 }, Case { 0, 0 } }) {
        LOGFONTW font {};
        font.lfHeight = c.height;
        paint.SetFontIndirect(&font);
        LOGFONTW normal {}, vertical {};
        paint.GetFont(FALSE)->GetLogFont(&normal);
        paint.GetFont(TRUE)->GetLogFont(&vertical);
        // The minimum is for the vertical font alone; the horizontal one keeps the height it was
        // given.
        EXPECT_EQ(normal.lfHeight, c.height);
        EXPECT_EQ(vertical.lfHeight, c.vertical) << c.height;
        // Escapement counts tenths of a degree anticlockwise, so 2700 makes the text run
        // downwards.
        EXPECT_EQ(vertical.lfEscapement, 2700);
    }
}

// Insets are written for a strip at the top: "top" is the header's outer side.
TEST(TabInsets, TurnWithThePosition)
{
    // Four different insets, so that a side that ends up in the wrong place shows. At the left,
    // the outer 2 moves the left edge to 102, the inner 4 moves the right edge to 196, and the 1
    // and 3 along the strip go to the top and the bottom.
    const CRect inset(1, 2, 3, 4);
    struct Case { int position; CRect expected; };
    const Case cases[] = {
        { jqwTabPositionTop, CRect(101, 102, 197, 196) },
        { jqwTabPositionBottom, CRect(101, 104, 197, 198) },
        { jqwTabPositionLeft, CRect(102, 101, 196, 197) },
        { jqwTabPositionRight, CRect(104, 101, 198, 197) },
    };
    for (const Case& c : cases) {
        CRect rect(100, 100, 200, 200);
        CJQWTabPaintManager::DeflateRectEx(rect, inset, c.position);
        EXPECT_EQ(rect, c.expected) << c.position;
    }
}

TEST_F(TabLayoutTest, PathCaptionsUseThePathEllipsis)
{
    HDC screen = GetDC(nullptr);
    // Draws into a fresh white bitmap 80 wide but hands out a rectangle of only 60, so the last 20
    // columns show anything that spills over. The screen DC has to stay until the last call, as
    // each call makes its context and bitmap from it.
    auto draw = [&](auto paintText) {
        HDC hdc = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 80, 20);
        HGDIOBJ old = ::SelectObject(hdc, bitmap);
        CDC dc;
        dc.Attach(hdc);
        CRect all(0, 0, 80, 20);
        dc.FillSolidRect(&all, RGB(255, 255, 255));
        paintText(dc, CRect(0, 0, 60, 20));
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x)
                pixels.push_back(dc.GetPixel(x, y));
        dc.Detach();
        ::SelectObject(hdc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(hdc);
        return pixels;
    };
    const CString path = u"C:\\Pictures\\Holidays\\Beach.png";
    const auto middle = draw([&](CDC& dc, CRect r) {
        CJQWTabPaintManager::DrawTextMiddleEllipsis(&dc, path, r, DT_SINGLELINE | DT_NOPREFIX);
    });
    const auto system = draw([&](CDC& dc, CRect r) {
        CString copy = path;
        dc.DrawText(copy, &r, DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    });
    // Both pictures use the same default font of a new memory DC, so equal pixels mean that the
    // path was shortened in the same way.
    EXPECT_EQ(middle, system);
    // This caption has no backslashes, so it is not shortened as a path; here only the limit of
    // the rectangle is checked.
    const auto shortened = draw([&](CDC& dc, CRect r) {
        CJQWTabPaintManager::DrawTextMiddleEllipsis(&dc, u"Holidays at the beach in June", r, DT_SINGLELINE | DT_NOPREFIX);
    });
    // Nothing drawn beyond the rectangle.
    for (int y = 0; y < 20; ++y)
        for (int x = 60; x < 80; ++x)
            EXPECT_EQ(shortened[size_t(y * 80 + x)], RGB(255, 255, 255));
    ReleaseDC(nullptr, screen);
}

// The page is what is left of the control once the header, the frames and the margins are
// taken, each on its own side for the strip's position; a strip without tabs gives it all.
TEST_F(TabLayoutTest, ThePageLiesInsideTheFramesAndMarginsOfEachSide)
{
    struct Case {
        int position;
        int clientFrame;
        BOOL staticFrame;
        CRect controlMargin;
        CRect clientMargin;
        bool tabs;
        std::function<CRect(int)> page; // from the row height h
    };
    const CRect none;
    // Client frame 0 takes 2 pixels on the three free sides, while 1 and 2 take nothing there. On
    // the strip's side the page starts 4 pixels past the row height for 0 and 1, and 2 pixels past
    // it for 2. The static frame adds 2 at the left, right and bottom but 1 at the top. The client
    // margin goes on top: 6 makes h + 4 into h + 10. The control margin turns with the strip: at
    // the right its 4 is on the left side and its 2 beyond the header.
    const Case cases[] = {
        { jqwTabPositionTop, 0, FALSE, none, none, true, [](int h) { return CRect(2, h + 4, 298, 198); } },
        { jqwTabPositionTop, 1, FALSE, none, none, true, [](int h) { return CRect(0, h + 4, 300, 200); } },
        { jqwTabPositionTop, 2, FALSE, none, none, true, [](int h) { return CRect(0, h + 2, 300, 200); } },
        { jqwTabPositionTop, 1, FALSE, none, CRect(5, 6, 7, 8), true, [](int h) { return CRect(5, h + 10, 293, 192); } },
        { jqwTabPositionTop, 0, TRUE, none, none, true, [](int h) { return CRect(4, h + 5, 296, 196); } },
        { jqwTabPositionTop, 2, FALSE, CRect(1, 2, 3, 4), none, true, [](int h) { return CRect(1, h + 4, 297, 196); } },
        { jqwTabPositionBottom, 1, FALSE, none, none, true, [](int h) { return CRect(0, 0, 300, 196 - h); } },
        { jqwTabPositionLeft, 0, FALSE, none, none, true, [](int h) { return CRect(h + 4, 2, 298, 198); } },
        { jqwTabPositionRight, 2, FALSE, CRect(1, 2, 3, 4), none, true, [](int h) { return CRect(4, 1, 296 - h, 197); } },
        { jqwTabPositionTop, 0, FALSE, none, none, false, [](int) { return CRect(0, 0, 300, 200); } },
        { jqwTabPositionLeft, 1, TRUE, none, none, false, [](int) { return CRect(2, 1, 298, 198); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", client frame " << c.clientFrame
                                        << ", static frame " << c.staticFrame << ", tabs " << c.tabs);
        CJQWTabPaintManager each;
        each.m_clientFrame = c.clientFrame;
        each.m_bStaticFrame = c.staticFrame;
        each.m_rcControlMargin = c.controlMargin;
        each.m_rcClientMargin = c.clientMargin;
        each.SetPosition(c.position);
        TabTestHost host(&each, CRect(0, 0, 300, 200));
        if (c.tabs) {
            host.Add(u"Pictures");
            host.Add(u"Log");
        } else {
            // No tab is added in this case, so the layout is asked for directly before the page is
            // read.
            host.Layout();
        }
        const CRect tab = c.tabs ? host.GetItem(0)->GetRect() : CRect();
        // The row height is the tab's size across the strip, which is its width when the strip is
        // vertical. Without tabs it is 0, and the page functions of those cases ignore it.
        const int h = CJQWTabPaintManager::IsHorizontalPosition(c.position) ? tab.Height() : tab.Width();
        EXPECT_EQ(host.m_rcClient, c.page(h));
    }
}

// Rotated tabs stand across the strip, one row height apart, their feet on the page's side of
// the header, which is as thick as the longest tab.
TEST_F(TabLayoutTest, RotatedTabsStandOnThePageSideOfAHeaderAsThickAsTheLongest)
{
    for (int position : { jqwTabPositionTop, jqwTabPositionBottom, jqwTabPositionLeft, jqwTabPositionRight }) {
        SCOPED_TRACE(testing::Message() << "position " << position);
        CJQWTabPaintManager each;
        each.SetLayout(jqwTabLayoutRotated);
        each.SetPosition(position);
        TabTestHost host(&each, CRect(0, 0, 300, 300));
        for (const char16_t* caption : { u"Log", u"A much longer caption", u"Sizes" })
            host.Add(caption);
        const BOOL horizontal = CJQWTabPaintManager::IsHorizontalPosition(position);
        // A rotated tab is one row height wide along the strip, so h is the step from one tab to
        // the next.
        const int h = each.GetAppearanceSet()->GetRowHeight(&host);
        int longest = 0;
        for (int i = 0; i < 3; ++i)
            longest = std::max(longest, host.GetItem(i)->GetLength());
        ASSERT_GT(host.GetItem(1)->GetLength(), host.GetItem(0)->GetLength()) << "measured along the turned caption";
        // The header does not get thinner than a strip of one ordinary row, 3 + h, even if all the
        // captions are short.
        const int thickness = std::max(3 + h, longest);
        for (int i = 0; i < 3; ++i) {
            const CRect r = host.GetItem(i)->GetRect();
            const int length = host.GetItem(i)->GetLength();
            // The first tab starts 2 pixels in and the others follow without a gap: with h = 20
            // they start at 2, 22 and 42.
            const int start = 2 + i * h;
            CRect expected;
            // Each tab keeps its own length and touches the header's page side, so a short tab
            // leaves its gap on the outer side. At the top, with a thickness of 120 and a length
            // of 40, it runs from 80 to 120. At the bottom and the right the page comes before the
            // header, so the tab starts at 300 - thickness.
            switch (position) {
            case jqwTabPositionBottom: expected.SetRect(start, 300 - thickness, start + h, 300 - thickness + length); break;
            case jqwTabPositionLeft: expected.SetRect(thickness - length, start, thickness, start + h); break;
            case jqwTabPositionRight: expected.SetRect(300 - thickness, start, 300 - thickness + length, start + h); break;
            default: expected.SetRect(start, thickness - length, start + h, thickness); break;
            }
            EXPECT_EQ(r, expected) << "tab " << i << (horizontal ? " (horizontal strip)" : " (vertical strip)");
        }
    }
}

// Rows overlap by two pixels, except in the state-buttons look; row 0 lies next to the page.
TEST_F(TabLayoutTest, RowsStepOutwardsFromThePageByTheRowSpacing)
{
    struct Case { int appearance; int position; std::function<int(int)> row0, row1; };
    // With h = 20 at the top, row 1 starts at 3 and ends at 23 while row 0 starts at 21, which is
    // the overlap of two. At the bottom row 0 runs from 209 to 229 and row 1 starts at 227. In
    // appearance 4 row 1 starts at 2 and row 0 at 2 + h, where row 1 ends, so they only touch.
    const Case cases[] = {
        { 0, jqwTabPositionTop, [](int h) { return 3 + h - 2; }, [](int) { return 3; } },
        { 0, jqwTabPositionBottom, [](int h) { return 250 - 3 - 2 * h + 2; }, [](int h) { return 250 - 3 - h; } },
        { 4, jqwTabPositionTop, [](int h) { return 2 + h; }, [](int) { return 2; } },
        { 0, jqwTabPositionLeft, [](int h) { return 3 + h - 2; }, [](int) { return 3; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "appearance " << c.appearance << ", position " << c.position);
        CJQWTabPaintManager each;
        each.SetAppearance(c.appearance);
        each.SetPosition(c.position);
        each.m_nMinTabWidth = each.m_nMaxTabWidth = 100;
        each.SetLayout(jqwTabLayoutMultiRow);
        // 241 pixels for the rows: the first tab alone, then the other two.
        TabTestHost host(&each, CRect(0, 0, 250, 250));
        for (int i = 0; i < 3; ++i)
            host.Add(u"T");
        // Selecting the first tab puts its row next to the page, which is what makes it row 0 in
        // the checks below.
        host.SetCurSel(0);
        ASSERT_EQ(host.m_pRowIndexer->GetRowCount(), 2);
        const BOOL horizontal = CJQWTabPaintManager::IsHorizontalPosition(c.position);
        const CRect first = host.GetItem(0)->GetRect();
        const CRect last = host.GetItem(2)->GetRect();
        const int h = horizontal ? first.Height() : first.Width();
        ASSERT_EQ(host.GetItem(0)->GetRow(), 0);
        ASSERT_EQ(host.GetItem(2)->GetRow(), 1);
        EXPECT_EQ(horizontal ? first.top : first.left, c.row0(h));
        EXPECT_EQ(horizontal ? last.top : last.left, c.row1(h));
        EXPECT_TRUE(host.FindNavigateButton(jqwNavigateButtonRight)->GetRect().IsRectEmpty()) << "no arrows over rows";
    }
}

namespace {

// Answers the focus question from a flag, so that a test can switch focus on and off without
// moving the real keyboard focus.
class FocusableHost : public TabTestHost {
public:
    using TabTestHost::TabTestHost;
    BOOL HasFocus() const override { return focused; }
    BOOL focused = FALSE;
};

// The first column, within the tab's inner area, that holds the caption's ink: a pixel within 64
// of its colour in each channel, as anti-aliased glyphs may have none wholly of it.
int FirstInkColumn(const testkit::Capture& picture, const CRect& tab)
{
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    auto near = [](int a, int b) { return std::abs(a - b) <= 64; };
    // Columns are the outer loop, so the first hit is the leftmost ink. The 3 pixels left out on
    // each side keep the tab's border from being taken for text. The result counts from the tab's
    // left edge, which lets it be compared after the tab has moved or grown; -1 means that no ink
    // was found.
    for (int x = tab.left + 3; x < tab.right - 3; ++x)
        for (int y = tab.top + 3; y < tab.bottom - 3; ++y) {
            const COLORREF c = picture.ColorAt(x, y);
            if (near(GetRValue(c), GetRValue(text)) && near(GetGValue(c), GetGValue(text))
                && near(GetBValue(c), GetBValue(text)))
                return x - tab.left;
        }
    return -1;
}

} // namespace

// The selected tab of an active strip takes the bold font, a focused strip frames it 3 pixels
// inside its rectangle, and a tab longer than its content centres the content.
TEST_F(TabLayoutTest, SelectedTabIsBoldWhenActiveFramedWhenFocusedAndContentIsCentred)
{
    FocusableHost host(&paint, CRect(0, 0, 400, 100));
    for (const char16_t* caption : { u"Pictures", u"Sizes" })
        host.Add(caption);
    host.SetCurSel(0);
    // Lengths in the normal font, taken before bold is switched on, as the measure for the checks
    // that follow.
    const int normal = host.GetItem(0)->GetLength();
    const int other = host.GetItem(1)->GetLength();
    paint.m_bBoldSelected = TRUE;
    host.Layout();
    EXPECT_GT(host.GetItem(0)->GetLength(), normal) << "bold";
    EXPECT_EQ(host.GetItem(1)->GetLength(), other) << "not selected";
    host.SetActive(FALSE);
    host.Layout();
    EXPECT_EQ(host.GetItem(0)->GetLength(), normal) << "an inactive strip draws no bold tab";
    // Puts activity and font back and lays out again, so that the two pictures below differ only
    // in the focus flag.
    host.SetActive(TRUE);
    paint.m_bBoldSelected = FALSE;
    host.Layout();

    const testkit::Capture plain = host.Render();
    host.focused = TRUE;
    const testkit::Capture focused = host.Render();
    CRect frame = host.GetItem(0)->GetRect();
    frame.DeflateRect(3, 3);
    int changed = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            // Every pixel that differs between the two pictures has to lie on the one-pixel
            // outline. The reverse is not asked for, as a dotted focus rectangle leaves some of
            // the outline's pixels unchanged; one changed pixel is enough to show that it was
            // drawn.
            if (plain.At(x, y) == focused.At(x, y))
                continue;
            ++changed;
            const bool onFrame = frame.PtInRect(CPoint(x, y))
                && (x == frame.left || x == frame.right - 1 || y == frame.top || y == frame.bottom - 1);
            EXPECT_TRUE(onFrame) << x << "," << y;
        }
    EXPECT_GT(changed, 0) << "a focus rectangle is drawn";
    paint.m_bDrawFocusRect = FALSE;
    // Focus is still on here, so the match with the unfocused picture is due to the setting. It
    // affects drawing only, and no new layout is needed.
    EXPECT_EQ(host.Render().pixels, plain.pixels) << "no focus rectangle when it is switched off";

    // Measured on the unselected tab, which has no focus frame that could be taken for ink.
    const int start = FirstInkColumn(plain, host.GetItem(1)->GetRect());
    ASSERT_GT(start, 0);
    paint.m_nFixedTabExtraLength = 20;
    host.Layout();
    EXPECT_EQ(host.GetItem(1)->GetLength(), other + 20);
    // Half of the 20 extra pixels go before the content, so the caption starts 10 further in.
    EXPECT_EQ(FirstInkColumn(host.Render(), host.GetItem(1)->GetRect()), start + 10);
}

// An ampersand is a character with "no prefix" on; with it off a horizontal caption underlines
// the next letter, a turned caption and a caption with mnemonics stripped lose the ampersand.
TEST_F(TabLayoutTest, AmpersandsInCaptionsFollowTheNoPrefixAndStripSettings)
{
    struct Case {
        int position;
        BOOL noPrefix;
        BOOL strip;
        bool asPlain; // drawn as "AB" with no prefix handling
        bool sameLength;
    };
    // The ampersand counts in the length only when it is drawn as a character, in the two cases
    // with no prefix on. In the second case the length is that of the plain caption, but the
    // underline makes the pixels differ.
    const Case cases[] = {
        { jqwTabPositionTop, TRUE, FALSE, false, false },
        { jqwTabPositionTop, FALSE, FALSE, false, true },
        { jqwTabPositionTop, FALSE, TRUE, true, true },
        { jqwTabPositionLeft, FALSE, FALSE, true, true },
        { jqwTabPositionLeft, TRUE, FALSE, false, false },
    };
    auto render = [](int position, BOOL noPrefix, BOOL strip, const CString& caption, int* length) {
        CJQWTabPaintManager each;
        each.SetPosition(position);
        each.m_bDrawTextNoPrefix = noPrefix;
        each.m_bDrawTextHidePrefix = strip;
        TabTestHost host(&each, CRect(0, 0, 200, 200));
        host.Add(caption);
        host.Add(u"Log");
        // The second tab is selected, so the caption under test is drawn and measured on an
        // unselected tab.
        host.SetCurSel(1);
        *length = host.GetItem(0)->GetLength();
        return host.Render().pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", no prefix " << c.noPrefix << ", strip "
                                        << c.strip);
        int length = 0, plainLength = 0;
        const auto pixels = render(c.position, c.noPrefix, c.strip, u"Pic&tures", &length);
        // The reference is the same caption without an ampersand at the same position, drawn with
        // prefix handling off.
        const auto plain = render(c.position, TRUE, FALSE, u"Pictures", &plainLength);
        EXPECT_EQ(length == plainLength, c.sameLength) << length << " against " << plainLength;
        EXPECT_EQ(pixels == plain, c.asPlain);
    }
}

// A caption too long for its tab keeps its start and its end around "...", as much of both as
// fits; a rectangle narrower than "..." shows only the dots.
TEST_F(TabLayoutTest, MiddleEllipsisKeepsTheStartAndTheEndAroundTheDots)
{
    HDC screen = GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 200, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = ::SelectObject(hdc, bitmap);
    CDC dc;
    dc.Attach(hdc);
    // The paint manager's font is selected before anything is measured, so that text widths and
    // drawings on this context agree. The old font goes back before the context is deleted.
    CFont* oldFont = dc.SelectObject(paint.GetFont(FALSE));
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    auto pixels = [&](auto drawText) {
        CRect all(0, 0, 200, 20);
        dc.FillSolidRect(&all, RGB(255, 255, 255));
        drawText();
        std::vector<COLORREF> seen;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 200; ++x)
                seen.push_back(dc.GetPixel(x, y));
        return seen;
    };
    const CString text = u"Holidays at the beach in June";
    const int characters = text.GetLength();
    const int dots = dc.GetTextExtent(CString(u"...")).cx;
    for (int width : { 60, 90, 120 }) {
        SCOPED_TRACE(width);
        const CRect rect(0, 0, width, 20);
        const auto drawn = pixels([&] { CJQWTabPaintManager::DrawTextMiddleEllipsis(&dc, text, rect, format); });
        // Keeps n characters in all, the start getting the odd one: for n = 7 that is 4 from the
        // start and 3 from the end.
        auto candidate = [&](int n) { return std::pair<CString, CString>(text.Left(n - n / 2), text.Right(n / 2)); };
        int found = -1;
        // Finds how many characters were kept from the outside, by drawing each shortened caption
        // in turn until one gives the same pixels. The rectangle is copied each time because
        // DrawText may change the one it gets.
        for (int n = 0; n <= characters && found < 0; ++n) {
            const auto parts = candidate(n);
            const CString shortened = parts.first + u"..." + parts.second;
            CRect r = rect;
            if (pixels([&] { dc.DrawText(shortened, &r, format); }) == drawn)
                found = n;
        }
        // Below 2 the end part would be empty, as n / 2 is 0 for n = 1.
        ASSERT_GE(found, 2) << "drawn as a start, the dots and an end";
        auto partsWidth = [&](int n) {
            const auto [head, tail] = candidate(n);
            return dc.GetTextExtent(head).cx + dc.GetTextExtent(tail).cx;
        };
        EXPECT_LE(partsWidth(found), width - dots);
        // Together with the line above this pins the count: the parts found fit beside the dots,
        // and one more character would not.
        EXPECT_GT(partsWidth(found + 1), width - dots) << "as much as fits";
    }
    // One pixel narrower than the dots, so no character can be kept and the dots themselves are
    // cut at the rectangle's edge.
    CRect narrow(0, 0, dots - 1, 20);
    const auto onlyDots = pixels([&] { CJQWTabPaintManager::DrawTextMiddleEllipsis(&dc, text, narrow, format); });
    CRect r = narrow;
    EXPECT_EQ(onlyDots, pixels([&] { dc.DrawText(CString(u"..."), &r, format); }));
    dc.SelectObject(oldFont);
    dc.Detach();
    ::SelectObject(hdc, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(hdc);
}

// A tab's own close button (shown on the selected tab in auto mode) makes that tab longer by
// its size and 3 pixels, and stands 3 pixels from the tab's far end, centred across it.
TEST_F(TabLayoutTest, ATabsOwnCloseButtonStandsAtItsFarEnd)
{
    for (int position : { jqwTabPositionTop, jqwTabPositionLeft }) {
        SCOPED_TRACE(position);
        const BOOL horizontal = CJQWTabPaintManager::IsHorizontalPosition(position);
        CJQWTabPaintManager each;
        each.SetPosition(position);
        // Both hosts share one paint manager and get the same tabs; only the close button mode
        // differs, so a difference in length comes from the button.
        TabTestHost plain(&each, CRect(0, 0, 300, 300));
        TabTestHost host(&each, CRect(0, 0, 300, 300));
        host.SetCloseButtonMode(jqwNavigateButtonAuto);
        for (TabTestHost* h : { &plain, &host }) {
            h->Add(u"Pictures");
            h->Add(u"Log");
            h->SetCurSel(0);
        }
        const CSize size = each.m_szNavigateButton;
        // The button takes its size along the strip: its width in a horizontal strip, its height
        // in a vertical one.
        EXPECT_EQ(host.GetItem(0)->GetLength(), plain.GetItem(0)->GetLength() + (horizontal ? size.cx : size.cy) + 3);
        EXPECT_EQ(host.GetItem(1)->GetLength(), plain.GetItem(1)->GetLength()) << "not on an unselected tab";
        host.Render();
        const CRect tab = host.GetItem(0)->GetRect();
        ASSERT_EQ(host.GetItem(0)->GetNavigateButtons().size(), 1u);
        CJQWTabManagerNavigateButton* close = host.GetItem(0)->GetNavigateButtons().front();
        CRect expected;
        if (horizontal) {
            // Centring rounds differently in the two directions when the size is odd. With the
            // middle at 20 and a size of 15, the top here is 20 + 7 - 15 = 12, while the left in
            // the vertical case is 20 - 7 = 13.
            const int top = (tab.top + tab.bottom) / 2 + size.cy / 2 - size.cy;
            expected.SetRect(tab.right - 3 - size.cx, top, tab.right - 3, top + size.cy);
        } else {
            const int left = (tab.left + tab.right) / 2 - size.cx / 2;
            expected.SetRect(left, tab.bottom - 3 - size.cy, left + size.cx, tab.bottom - 3);
        }
        EXPECT_EQ(close->GetRect(), expected);
    }
}

// A navigate arrow is drawn in the text colour its face sets: filled while it can scroll,
// only outlined while it cannot.
TEST_F(TabLayoutTest, ArrowsAreFilledWhenEnabledAndOutlinedWhenNot)
{
    paint.m_nFixedTabWidth = 80;
    paint.SetLayout(jqwTabLayoutFixed);
    TabTestHost host(&paint, CRect(0, 0, 200, 100));
    // Six tabs of 80 need 480 in a strip of 200, so both arrows are shown. The offset is still 0,
    // so only the right one can scroll.
    for (int i = 0; i < 6; ++i)
        host.Add(u"T");
    const testkit::Capture picture = host.Render();
    CJQWTabManagerNavigateButton* left = host.FindNavigateButton(jqwNavigateButtonLeft);
    CJQWTabManagerNavigateButton* right = host.FindNavigateButton(jqwNavigateButtonRight);
    ASSERT_FALSE(left->GetRect().IsRectEmpty());
    ASSERT_FALSE(left->IsEnabled()) << "nothing to the left";
    ASSERT_TRUE(right->IsEnabled());
    // The arrows' tips (outline) and a pixel inside each triangle.
    const CPoint l = left->GetRect().CenterPoint();
    const CPoint r = right->GetRect().CenterPoint();
    // The two arrows mirror each other, and so do the points: one pixel inside the triangle and
    // one on its tip, on the same row. Different colours mean hollow and equal ones filled. The
    // last check takes a point outside the triangle, to rule out that two equal pixels are just
    // the background.
    EXPECT_NE(picture.ColorAt(l.x + 1, l.y - 1), picture.ColorAt(l.x - 2, l.y - 1)) << "the disabled arrow is hollow";
    EXPECT_EQ(picture.ColorAt(r.x - 1, r.y - 1), picture.ColorAt(r.x + 2, r.y - 1)) << "the enabled arrow is filled";
    EXPECT_NE(picture.ColorAt(r.x - 1, r.y - 1), picture.ColorAt(r.x + 5, r.y - 1)) << "in a colour of its own";
}

// Every change of look or layout lays all strips of the paint manager out again; refreshing the
// metrics takes the system's icon-title font only while the standard font is in use.
TEST_F(TabLayoutTest, ChangesLayTheStripsOutAgainAndTheStandardFontFollowsTheSystem)
{
    // Two strips on one manager, so that a change reaching only one of them is caught.
    TabTestHost one(&paint), two(&paint);
    struct Step { const char* name; std::function<void()> change; };
    // The steps run one after the other on the same manager, each from the state the last one
    // left. The last two take the sets away, which has to cause a new layout too.
    const Step steps[] = {
        { "appearance", [&] { paint.SetAppearance(6); } },
        { "colour set", [&] { paint.SetColor(4); } },
        { "layout", [&] { paint.SetLayout(jqwTabLayoutFixed); } },
        { "no appearance set", [&] { paint.SetAppearanceSet(nullptr); } },
        { "no colour set", [&] { paint.SetColorSet(nullptr); } },
    };
    for (const Step& step : steps) {
        // Counted afresh before each step, and only an increase is asked for, so a change may lay
        // a strip out more than once.
        const int before[] = { one.repositions, two.repositions };
        step.change();
        EXPECT_GT(one.repositions, before[0]) << step.name;
        EXPECT_GT(two.repositions, before[1]) << step.name;
    }

    LOGFONTW system {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof system, &system, 0));
    LOGFONTW own {};
    // Any height other than the system's will do, so that the two fonts can be told apart: -12
    // would give -21.
    own.lfHeight = system.lfHeight - 9;
    auto height = [&] {
        LOGFONTW font {};
        paint.GetFont(FALSE)->GetLogFont(&font);
        return font.lfHeight;
    };
    paint.SetFontIndirect(&own, FALSE);
    paint.RefreshMetrics();
    EXPECT_EQ(height(), own.lfHeight) << "a font of the program's own stays";
    // The same font again, but now marked as the standard one. That flag alone makes
    // RefreshMetrics replace it with the system's font.
    paint.SetFontIndirect(&own, TRUE);
    paint.RefreshMetrics();
    EXPECT_EQ(height(), system.lfHeight) << "the standard font is read again";
}
