// The window-less scroll bar: its geometry, hit codes and thumb positions, the arrow glyph we draw,
// and its mouse loop driven through a gallery with injected input: auto-repeat on a held arrow,
// a thumb dragged off to the side, Shift on a page area, and a thumb that fills the track.
#include "toolkit/commandbars/GalleryPaintManager.h"
#include "toolkit/commandbars/ScrollBase.h"

#include "GallerySite.h"

#include "platform/framework/DC.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/PixelChecks.h"

#include <gtest/gtest.h>

namespace {

// The fields follow the Windows scroll bar convention: both limits are inclusive and the last
// reachable position is nMax - nPage + 1. Range(0, 999, 100, 450) therefore covers 1000 units with
// positions 0 to 900, and 450 is exactly halfway.
SCROLLINFO Range(int minimum, int maximum, int page, int position)
{
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.nMin = minimum;
    info.nMax = maximum;
    info.nPage = UINT(page);
    info.nPos = position;
    return info;
}

// Leaves info.vertical at its default, so every test built on this helper relies on that default
// meaning a vertical bar. The rectangle starts at 0, which makes the resulting offsets plain
// distances from the top.
JQW_SCROLLBAR_INFO Vertical(int length, const SCROLLINFO& range, int arrow = 17)
{
    JQW_SCROLLBAR_INFO info;
    CJQWScrollBase::CalcStandardGeometry(CRect(0, 0, 17, length), &info, range, arrow);
    return info;
}

// A bar with fixed geometry, for hit tests.
class FixedBar : public gallerytest::LoneScrollBar {
public:
    // Puts the finished geometry straight into m_info, so HitTest works on exactly the numbers the
    // test has already checked and no owner has to supply a range.
    explicit FixedBar(const JQW_SCROLLBAR_INFO& info) { m_info = info; }
};

} // namespace

TEST(ScrollBaseGeometry, MulDivRoundsHalfAwayFromZero)
{
    // The rows cover both signs of a half (3.5 gives 4, -3.5 gives -4), a fraction below a half
    // (33.3 gives 33) and a zero divisor, which yields -1 as in the Windows MulDiv. The last row
    // is a thumb size used further down: 166 * 100 / 1000 = 16.6, rounded to 17.
    const struct {
        int a, b, c, expected;
    } cases[] = { { 7, 1, 2, 4 }, { -7, 1, 2, -4 }, { 10, 10, 3, 33 }, { 5, 3, 0, -1 }, { 166, 100, 1000, 17 } };
    for (const auto& c : cases)
        EXPECT_EQ(JQWMulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(ScrollBaseGeometry, AShortBarSharesItsLengthBetweenTheArrows)
{
    // Two arrows of 17 need 34 pixels and the bar has 30, so each gets 15 and they meet in the
    // middle. The thumb's minimum still comes from the requested 17, not the shortened 15: 17 / 2
    // = 8.
    const JQW_SCROLLBAR_INFO info = Vertical(30, Range(0, 99, 10, 0));
    EXPECT_EQ(info.firstArrowEnd, 15);
    EXPECT_EQ(info.secondArrowStart, 15);
    EXPECT_EQ(info.trackStart, 15) << "no track between the arrows";
    EXPECT_EQ(info.thumbSize, 8) << "at least half the requested arrow size";
}

TEST(ScrollBaseGeometry, AWholePageFillsTheTrackFromOnePixelBeforeIt)
{
    // The track runs from 17 to 83, which is 66 pixels, and a page of 100 over 100 units takes all
    // of it. No position is left to scroll to, and the thumb is placed at 16 to 82, one pixel
    // ahead of the track.
    const JQW_SCROLLBAR_INFO info = Vertical(100, Range(0, 99, 100, 0));
    EXPECT_EQ(info.thumbSize, 66);
    EXPECT_EQ(info.thumbStart, info.trackStart - 1);
    EXPECT_EQ(info.thumbEnd, info.trackStart + 65);
}

TEST(ScrollBaseGeometry, ThumbAndHitCodesAlongTheBar)
{
    // Traced: the track is 17 to 183, 166 pixels. The thumb is 166 * 100 / 1000, rounded to 17,
    // which leaves 149 pixels to move in. Position 450 of 900 lies 74.5 pixels along, rounded to
    // 75, so the thumb starts at 17 + 75 = 92 and ends at 109.
    const JQW_SCROLLBAR_INFO info = Vertical(200, Range(0, 999, 100, 450));
    EXPECT_EQ(info.thumbSize, 17);
    EXPECT_EQ(info.movableLength, 149);
    EXPECT_EQ(info.thumbStart, 92);
    EXPECT_EQ(info.thumbEnd, 109);
    const FixedBar bar(info);
    // Each part includes its start pixel and excludes its end, so the points come in pairs on both
    // sides of every border: 91 is still the page area and 92 the thumb, 108 the thumb and 109 the
    // page area. The last two rows lie one pixel outside the bar, across it and along it.
    const struct {
        int x, y, code;
    } cases[] = {
        { 5, 0, jqwScrollHitFirstArrow },
        { 5, 16, jqwScrollHitFirstArrow },
        { 5, 17, jqwScrollHitPageBefore },
        { 5, 91, jqwScrollHitPageBefore },
        { 5, 92, jqwScrollHitThumb },
        { 5, 108, jqwScrollHitThumb },
        { 5, 109, jqwScrollHitPageAfter },
        { 5, 182, jqwScrollHitPageAfter },
        { 5, 183, jqwScrollHitSecondArrow },
        { 5, 199, jqwScrollHitSecondArrow },
        { 17, 50, jqwScrollHitNone },
        { 5, 200, jqwScrollHitNone },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar.HitTest(CPoint(c.x, c.y)), c.code) << c.x << "," << c.y;

    // The inverse of the thumb placement: (pixel - 17) * 900 / 149, rounded. Pixel 91 gives 74 *
    // 900 / 149 = 446.98, so 447. Pixels before the track or past the last thumb start are clamped
    // to 0 and 900, as 10 and 190 show.
    const struct {
        int pixel, position;
    } positions[] = { { 10, 0 }, { 17, 0 }, { 17 + 74, 447 }, { 17 + 149, 900 }, { 190, 900 } };
    for (const auto& p : positions)
        EXPECT_EQ(CJQWScrollBase::PositionFromThumbPixel(info, p.pixel), p.position) << "pixel " << p.pixel;
}

TEST(ScrollBaseGeometry, AHorizontalBarRunsAlongItsWidth)
{
    JQW_SCROLLBAR_INFO info;
    // The direction is an input that CalcStandardGeometry takes from the structure, so it has to
    // be set before the call. The rectangle is offset in both directions to show that results are
    // in its coordinates and not relative to its corner.
    info.vertical = FALSE;
    CJQWScrollBase::CalcStandardGeometry(CRect(10, 40, 110, 57), &info, Range(0, 9, 5, 5), 17);
    EXPECT_EQ(info.start, 10);
    EXPECT_EQ(info.end, 110);
    EXPECT_EQ(info.crossStart, 40);
    EXPECT_EQ(info.crossEnd, 57);
    EXPECT_EQ(info.firstArrowEnd, 27);
    EXPECT_EQ(info.secondArrowStart, 93);
    const FixedBar bar(info);
    // With half the range on a page the thumb is 33 of the 66 track pixels, and position 5 is the
    // last one, so it occupies 60 to 93. That puts x = 30 in the page area before it and x = 100
    // in the arrow that starts at 93.
    EXPECT_EQ(bar.HitTest(CPoint(100, 45)), jqwScrollHitSecondArrow);
    EXPECT_EQ(bar.HitTest(CPoint(30, 45)), jqwScrollHitPageBefore);
}

TEST(ScrollBaseGlyph, DrawnTrianglesPointOutwardAndSmallRectanglesStayEmpty)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    {
        // The bitmap is made compatible with the screen and not with dc, because a new memory DC
        // holds a monochrome bitmap and a bitmap made from it would lose the shadow colour checked
        // below.
        CDC* screen = CDC::FromHandle(::GetDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 40, 40));
        ::ReleaseDC(nullptr, screen->GetSafeHdc());
    }
    CBitmap* old = dc.SelectObject(&bitmap);
    const COLORREF white = RGB(255, 255, 255);
    // Returns the number of ink pixels in each row that has any, from top to bottom. Empty rows
    // are dropped, so the checks describe the glyph's shape and not its exact place in the
    // rectangle.
    const auto rows = [&](const CRect& rect, COLORREF ink) {
        std::vector<int> counts;
        for (int y = rect.top; y < rect.bottom; ++y) {
            int n = 0;
            for (int x = rect.left; x < rect.right; ++x)
                n += dc.GetPixel(x, y) == ink;
            if (n)
                counts.push_back(n);
        }
        return counts;
    };

    dc.FillSolidRect(0, 0, 40, 40, white);
    CJQWControlGalleryPaintManager::DrawArrowGlyph(&dc, CRect(0, 0, 5, 30), FALSE, TRUE, TRUE);
    EXPECT_TRUE(rows(CRect(0, 0, 40, 40), RGB(0, 0, 0)).empty()) << "a side under 6 pixels draws nothing";

    CJQWControlGalleryPaintManager::DrawArrowGlyph(&dc, CRect(0, 0, 17, 17), FALSE, TRUE, TRUE);
    EXPECT_EQ(rows(CRect(0, 0, 17, 17), RGB(0, 0, 0)), (std::vector<int> { 1, 3, 5, 7 })) << "up: the tip on top";
    dc.FillSolidRect(0, 0, 40, 40, white);
    CJQWControlGalleryPaintManager::DrawArrowGlyph(&dc, CRect(0, 0, 17, 17), FALSE, FALSE, FALSE);
    EXPECT_EQ(rows(CRect(0, 0, 17, 17), ::GetSysColor(COLOR_BTNSHADOW)), (std::vector<int> { 7, 5, 3, 1 }))
        << "down, inactive: in the shadow colour";
    dc.FillSolidRect(0, 0, 40, 40, white);
    // A sideways triangle is seven rows tall and four pixels deep, so its row counts rise to 4 and
    // fall again, where the upright ones change by two per row.
    CJQWControlGalleryPaintManager::DrawArrowGlyph(&dc, CRect(0, 0, 17, 17), TRUE, TRUE, TRUE);
    EXPECT_EQ(rows(CRect(0, 0, 17, 17), RGB(0, 0, 0)), (std::vector<int> { 1, 2, 3, 4, 3, 2, 1 })) << "left";
    // The bitmap is declared after dc and so is destroyed first. GDI does not delete a bitmap that
    // is still selected, hence the old one goes back in here.
    dc.SelectObject(old);
}

namespace {

class ScrollTrackingTest : public gallerytest::GalleryTest {
protected:
    // Twenty items in a 120 by 60 layout are more than fit, which gives the bar a range to scroll.
    // The tests below start from position 0.
    void SetUp() override
    {
        GalleryTest::SetUp();
        AddItems(20);
        Layout(120, 60);
    }
    // Returns the gallery's live structure by reference, so its numbers change as the gallery
    // scrolls. Values that describe the state before a drag have to be copied or computed before
    // the press.
    const JQW_SCROLLBAR_INFO& Bar() const { return m_gallery->GetScrollBarInfo(); }
    // A point of the bar at `along` pixels from its top, `across` from its left.
    POINT BarPoint(int along, int across = 8) const
    {
        return Screen(CPoint(Bar().crossStart + across, Bar().start + along));
    }
};

} // namespace

// The press enters a loop that returns only after the release, so the script is queued first. Each
// Idle().Then step runs when the loop has nothing left to do: it checks the effect of the step
// before and then supplies the next input or time. The Pending check after the loop proves that
// all steps ran.
TEST_F(ScrollTrackingTest, AHeldArrowRepeatsAfterADelayAndStopsOutsideIt)
{
    const int delay = int(::GetDoubleClickTime());
    const POINT arrow = BarPoint(Bar().end - Bar().start - 5);
    testkit::MoveTo(arrow);
    Pump();
    // With automatic advance off, time moves only through Clock().Advance, which lets the steps
    // stop one millisecond short of the first repeat and then cross it.
    Idle().SetAutoAdvance(false);
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), 20) << "one line at the press";
        EXPECT_EQ(m_gallery->GetPressedPart(), jqwScrollHitSecondArrow);
        // For a double-click time of 500 this advances 399 ms, and the next step adds the missing
        // one to reach 400. Later repeats come every 50 ms.
        Clock().Advance(delay * 4 / 5 - 1);
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), 20);
        Clock().Advance(1);
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), 40) << "after 4/5 of the double-click time";
        Clock().Advance(delay / 10);
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), 60) << "then every tenth of it";
        // Above the bar and to its left, so the mouse has left the arrow in both directions while
        // the button stays down.
        testkit::MoveTo(BarPoint(-20, -40));
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetPressedPart(), jqwScrollHitNone) << "outside the arrow it is not pressed";
        Clock().Advance(delay);
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), 60) << "no repeat while outside";
        testkit::MoveTo(arrow);
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), 80) << "re-entering scrolls at once";
        testkit::Release(arrow);
    });
    testkit::Press(arrow);
    Pump();
    EXPECT_EQ(Idle().Pending(), 0u);
    EXPECT_EQ(m_gallery->GetTracking(), nullptr);
    EXPECT_EQ(m_gallery->GetScrollPos(), 80);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(ScrollTrackingTest, AThumbDraggedFarToTheSideSnapsBackUntilItReturns)
{
    const int width = Bar().crossEnd - Bar().crossStart;
    // The drag grips the thumb two pixels below its top. That offset is kept while dragging, so
    // moving the mouse nine pixels puts the thumb's top at thumbStart + 9, the pixel that expected
    // is computed from.
    const int grip = Bar().thumbStart - Bar().start + 2;
    const int moved = grip + 9;
    const int expected = CJQWScrollBase::PositionFromThumbPixel(Bar(), Bar().thumbStart + 9);
    ASSERT_GT(expected, 0);
    Idle().Then([&] { testkit::MoveTo(BarPoint(moved)); });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), expected);
        // Same distance along the bar as before, changing only the sideways distance, so the
        // return to 0 can come from nothing else. Coming back to two widths is near enough to
        // resume, without having to be over the bar.
        testkit::MoveTo(BarPoint(moved, 9 * width + 8));
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), 0) << "nine widths to the side: back where the drag began";
        EXPECT_EQ(Bar().thumbStart, Bar().thumbStartAtDrag);
        testkit::MoveTo(BarPoint(moved, 2 * width));
    });
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), expected) << "closer again, tracking resumes";
        testkit::Release(BarPoint(moved, 2 * width));
    });
    testkit::Press(BarPoint(grip));
    Pump();
    EXPECT_EQ(Idle().Pending(), 0u);
    EXPECT_EQ(m_gallery->GetScrollPos(), expected);
}

TEST_F(ScrollTrackingTest, ShiftOnThePageAreaDragsTheThumbCentredOnTheMouse)
{
    const int along = Bar().thumbEnd - Bar().start + 5;
    ASSERT_LT(Bar().start + along, Bar().secondArrowStart) << "the point lies in the page area below the thumb";
    // The thumb's top when its middle is under the mouse. It is worked out from the geometry
    // before the press, since Bar() shows the moved thumb afterwards.
    const int pixel = Bar().start + along - Bar().thumbSize / 2;
    const int expected = CJQWScrollBase::PositionFromThumbPixel(Bar(), pixel);
    // Shift must be down and its message handled before the press, because it decides whether the
    // page area pages or drags. It is released after the loop so that no later input sees it held.
    testkit::KeyDown(VK_SHIFT);
    Pump();
    Idle().Then([&] {
        EXPECT_EQ(m_gallery->GetScrollPos(), expected);
        EXPECT_EQ(Bar().thumbStart, pixel) << "the thumb's middle under the mouse";
        testkit::Release(BarPoint(along));
    });
    testkit::Press(BarPoint(along));
    Pump();
    testkit::KeyUp(VK_SHIFT);
    Pump();
    EXPECT_EQ(Idle().Pending(), 0u);
    EXPECT_EQ(m_gallery->GetScrollPos(), expected);
}

namespace {

// A list that loads more rows whenever it is scrolled to its end, up to 400.
class GrowingBar : public gallerytest::LoneScrollBar {
public:
    // Calling UpdateScrollBar here reaches this class's own overrides, and m_range is already set
    // because member initializers run before the constructor body.
    GrowingBar() { UpdateScrollBar(); }
    CRect GetScrollBarRect() override { return CRect(300, 70, 317, 270); }
    void GetScrollInfo(SCROLLINFO* info) override { *info = m_range; }
    void DoScroll(int code, int position) override
    {
        if (code != SB_THUMBTRACK)
            return;
        tracked.push_back(position);
        m_range.nPos = position;
        // The last position of the first range is 99 - 10 + 1 = 90. Reaching it raises nMax to
        // 199, which moves the end to 190, and so on until nMax is 399 and the end is 390. That
        // limit is what lets the sequence finish.
        if (position == m_range.nMax - int(m_range.nPage) + 1 && m_range.nMax < 399) {
            m_range.nMax += 100;
            UpdateScrollBar();
        }
    }
    std::vector<int> tracked;

private:
    SCROLLINFO m_range = Range(0, 99, 10, 0);
};

} // namespace

TEST_F(ScrollTrackingTest, AThumbAtTheTrackEndFollowsTheEndWhileTheRangeGrows)
{
    GrowingBar bar;
    const HWND window = m_frame->GetSafeHwnd();
    // A reference, so thumbEnd at the end of the test is the value after the range has grown,
    // whereas grip and end are copies from before the drag.
    const JQW_SCROLLBAR_INFO& info = bar.GetScrollBarInfo();
    const CPoint grip(info.crossStart + 8, info.thumbStart + 2);
    const CPoint end(info.crossStart + 8, info.end - 1);
    // The press reaches the frame first, as for any owner that starts the loop from its button-down.
    testkit::Press(testkit::ClientPoint(window, grip.x, grip.y));
    Pump();
    Idle().Then([&] { testkit::MoveTo(testkit::ClientPoint(window, end.x, end.y)); });
    Idle().Then([&] { testkit::Release(testkit::ClientPoint(window, end.x, end.y)); });
    bar.TrackScrollBar(m_frame, grip, nullptr, FALSE);
    EXPECT_EQ(Idle().Pending(), 0u);
    // The first 0 is sent for the press itself, at the unchanged position. The single mouse move
    // then yields all four ends.
    EXPECT_EQ(bar.tracked, (std::vector<int> { 0, 90, 190, 290, 390 }))
        << "each grown range's end is sent until it stops changing";
    EXPECT_EQ(info.thumbEnd, info.secondArrowStart) << "the thumb stays at the end";
}

TEST_F(ScrollTrackingTest, AThumbFillingTheTrackDoesNotDrag)
{
    m_items->RemoveAll();
    AddItems(6);
    m_gallery->Reposition();
    // Six items fill the area exactly, so there is a bar but nothing to scroll; this is the
    // whole-page case from the geometry tests, with the thumb one pixel before the track.
    ASSERT_EQ(m_gallery->GetItemsHeight(), m_gallery->GetItemsRect().Height());
    EXPECT_EQ(Bar().thumbStart, Bar().trackStart - 1);
    EXPECT_EQ(Bar().thumbSize, Bar().secondArrowStart - Bar().firstArrowEnd);
    testkit::Press(BarPoint(Bar().thumbStart - Bar().start + 5));
    Pump();
    EXPECT_EQ(m_gallery->GetTracking(), nullptr) << "no loop ran";
    EXPECT_EQ(::GetCapture(), nullptr);
    testkit::Release(BarPoint(Bar().thumbStart - Bar().start + 25));
    Pump();
    EXPECT_EQ(m_gallery->GetScrollPos(), 0);
}

namespace {

// A bar over rows 0-99 in pages of 10 that notes every request it hears, in order.
class RecordingBar : public gallerytest::LoneScrollBar {
public:
    RecordingBar() { UpdateScrollBar(); }
    CRect GetScrollBarRect() override { return CRect(300, 70, 317, 270); }
    void GetScrollInfo(SCROLLINFO* info) override { *info = m_range; }
    void DoScroll(int code, int position) override
    {
        // A position is recorded for the two thumb codes and replaced by 0 for the others, so the
        // expected lists do not depend on what is passed along with a line, page or end request.
        heard.emplace_back(code, code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? position : 0);
        // Only tracking moves the range. Line and page requests are noted without effect, which
        // keeps the geometry fixed in those cases.
        if (code == SB_THUMBTRACK) {
            m_range.nPos = position;
            UpdateScrollBar();
        }
    }
    std::vector<std::pair<int, int>> heard;

private:
    SCROLLINFO m_range = Range(0, 99, 10, 0);
};

} // namespace

TEST_F(ScrollTrackingTest, TheOwnerHearsEachStepAndThenTheEndOfScrolling)
{
    const HWND window = m_frame->GetSafeHwnd();
    using Heard = std::vector<std::pair<int, int>>;
    // Supplies the geometry for all cases and is never tracked itself, so its numbers stay those
    // of position 0 while the other bars are dragged.
    RecordingBar probe;
    const JQW_SCROLLBAR_INFO& geometry = probe.GetScrollBarInfo();
    const int x = geometry.crossStart + 8;
    // The mouse grips two pixels into the thumb and moves 30 further, so the thumb's top ends at
    // thumbStart + 30, the pixel used for dragged.
    const int drop = geometry.thumbStart + 2 + 30;
    const int dragged = CJQWScrollBase::PositionFromThumbPixel(geometry, geometry.thumbStart + 30);
    const struct {
        const char* what;
        int along;
        bool drag;
        Heard heard;
    } cases[] = {
        { "the down arrow", geometry.end - 3, false, { { SB_LINEDOWN, 0 }, { SB_ENDSCROLL, 0 } } },
        { "below the thumb", geometry.secondArrowStart - 3, false, { { SB_PAGEDOWN, 0 }, { SB_ENDSCROLL, 0 } } },
        { "the thumb", geometry.thumbStart + 2, true,
            { { SB_THUMBTRACK, 0 }, { SB_THUMBTRACK, dragged }, { SB_THUMBPOSITION, dragged }, { SB_ENDSCROLL, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh bar per case starts with an empty list at position 0. The queued lambdas may
        // refer to it and to the loop's locals because they run inside TrackScrollBar, before the
        // iteration ends.
        RecordingBar bar;
        const CPoint press(x, c.along);
        testkit::Press(testkit::ClientPoint(window, press.x, press.y));
        Pump();
        if (c.drag)
            Idle().Then([&] { testkit::MoveTo(testkit::ClientPoint(window, x, drop)); });
        Idle().Then([&] { testkit::Release(testkit::ClientPoint(window, x, c.drag ? drop : c.along)); });
        bar.TrackScrollBar(m_frame, press, nullptr, FALSE);
        EXPECT_EQ(Idle().Pending(), 0u);
        EXPECT_EQ(bar.heard, c.heard);
        EXPECT_EQ(::GetCapture(), nullptr);
    }

    // A quit request during the loop ends it and stays for the program's own loop.
    RecordingBar bar;
    const CPoint press(x, geometry.end - 3);
    testkit::Press(testkit::ClientPoint(window, press.x, press.y));
    Pump();
    Idle().Then([] { ::PostQuitMessage(7); });
    bar.TrackScrollBar(m_frame, press, nullptr, FALSE);
    EXPECT_EQ(Idle().Pending(), 0u);
    EXPECT_EQ(bar.GetTracking(), nullptr);
    MSG quit {};
    // Finds the quit message with its exit code and takes it off the queue, so that the Pump below
    // and later tests do not meet it.
    EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, WPARAM(7));
    // The quit ended the loop with the button still down; this lets it go.
    testkit::Release(testkit::ClientPoint(window, press.x, press.y));
    Pump();
}
