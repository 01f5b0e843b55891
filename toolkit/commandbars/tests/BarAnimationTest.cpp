// A bar with animation on cross-fades a redrawn rectangle in six frames on the fake clock.
#include "toolkit/commandbars/CommandBarAnimation.h"

#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ToolBar.h"

#include "ServicesRestore.h"

#include <gtest/gtest.h>

namespace {

LRESULT SiteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class BarAnimationTest : public testkit::DesktopTest {
protected:
    ServicesRestore m_services;
    void SetUp() override
    {
        DesktopTest::SetUp();
        // A function-local static registers the window class once per process. The fixture is set
        // up anew for each test, and a second registration of the same name would fail and stop
        // SetUp.
        static const bool registered = [] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = SiteProc;
            windowClass.lpszClassName = u"BarAnimationSite";
            return RegisterClassExW(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        m_site.Attach(CreateWindowExW(0, u"BarAnimationSite", u"Site", WS_POPUP | WS_VISIBLE, 40, 40, 400, 200,
            nullptr, nullptr, nullptr, nullptr));
        m_bar = new CJQWToolBar;
        m_bar->SetBarPosition(jqwBarTop);
        m_bar->SetShowExpandButton(FALSE);
        ASSERT_TRUE(m_bar->CreateToolBarWindow(&m_site, FALSE));
        for (int id : { 201, 202, 203 })
            m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, id)->SetCaption(CString(u"Run"));
        const CSize size = m_bar->CalcDynamicLayout(400, LM_HORZ | LM_HORZDOCK | LM_COMMIT);
        m_bar->MoveWindow(0, 0, size.cx, size.cy);
        m_bar->ShowWindow(SW_SHOWNA);
        // Animation is switched on before the messages are pumped, so the first paint already
        // keeps the picture that the tests start from.
        m_bar->EnableAnimation(TRUE);
        Pump();
    }
    // The window goes before the reference to the bar object is given up. Detaching hands the
    // site's handle out of the CWnd, so the raw DestroyWindow call is the one that ends it.
    void TearDown() override
    {
        m_bar->DestroyWindow();
        m_bar->InternalRelease();
        DestroyWindow(m_site.Detach());
        Pump();
        DesktopTest::TearDown();
    }
    // The bar window's own pixels in `rect`.
    std::vector<COLORREF> Pixels(const CRect& rect) const
    {
        // Pixels are stored row by row, so the same index means the same point in two results
        // taken with the same rectangle. The tests compare frames by index and rely on this.
        std::vector<COLORREF> out;
        HDC dc = ::GetDC(m_bar->GetSafeHwnd());
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                out.push_back(::GetPixel(dc, x, y));
        ::ReleaseDC(m_bar->GetSafeHwnd(), dc);
        return out;
    }

    CWnd m_site;
    CJQWToolBar* m_bar = nullptr;
};

} // namespace

// Nothing about the button changes between the first paint and this redraw. The new picture equals
// the kept one, so asking for animation must create neither a step nor a timer.
TEST_F(BarAnimationTest, IdenticalRedrawStartsNoTimer)
{
    CJQWCommandBarAnimation* animation = m_bar->GetAnimation();
    ASSERT_TRUE(animation->HasCache()) << "the first paint keeps the picture";
    const CRect rect = m_bar->GetControl(1)->GetRect();
    m_bar->Redraw(&rect, TRUE);
    EXPECT_FALSE(animation->IsTimerRunning());
    EXPECT_EQ(animation->GetStepCount(), 0);
}

TEST_F(BarAnimationTest, ChangedButtonCrossFadesInSixFramesFiftyMsApart)
{
    CJQWCommandBarAnimation* animation = m_bar->GetAnimation();
    CJQWControl* control = m_bar->GetControl(1);
    const CRect rect = control->GetRect();
    const std::vector<COLORREF> before = Pixels(rect);
    std::vector<std::vector<COLORREF>> frames;
    control->SetChecked(1); // redraws the control with animation
    ASSERT_TRUE(animation->IsTimerRunning());
    EXPECT_EQ(animation->GetStepCount(), 1);
    frames.push_back(Pixels(rect)); // the first frame is drawn at once
    // One frame is drawn at once and five follow, which makes six frames over 250 ms. Each wait is
    // split into 49 ms and 1 ms to show that a frame comes at 50 ms and not earlier.
    for (int tick = 0; tick < 5; ++tick) {
        Clock().Advance(49);
        Pump();
        EXPECT_EQ(Pixels(rect), frames.back()) << "no frame before 50 ms";
        Clock().Advance(1);
        Pump();
        frames.push_back(Pixels(rect));
    }
    EXPECT_FALSE(animation->IsTimerRunning()) << "the sixth frame ends the step";
    const std::vector<COLORREF>& after = frames.back();
    // Without a visible difference between the two pictures, the loop below would skip every pixel
    // and prove nothing.
    ASSERT_NE(after, before);
    // The weights are k * 255 / 6 rounded down for k from 1 to 5: 255 / 6 = 42.5 gives 42, and 5 *
    // 255 / 6 = 212.5 gives 212. The sixth frame has no weight here, as it is the new picture
    // itself.
    const int weights[] = { 42, 85, 127, 170, 212 };
    for (size_t i = 0; i < before.size(); ++i) {
        // Unchanged pixels are left out because the formula below loses a little by shifting
        // instead of dividing by 255: a steady channel of 200 would give 200 * 255 >> 8 = 199.
        if (before[i] == after[i])
            continue;
        for (int k = 0; k < 5; ++k) {
            auto channel = [&](int shift) {
                const int n = int((after[i] >> shift) & 0xFF), o = int((before[i] >> shift) & 0xFF);
                // Example for the first frame: new value 200 and old value 100 give (200 * 42 +
                // 100 * 213) >> 8 = 29700 >> 8 = 116. The channels are blended apart and then
                // joined again.
                return COLORREF(((n * weights[k] + o * (255 - weights[k])) >> 8) & 0xFF) << shift;
            };
            ASSERT_EQ(frames[size_t(k)][i], channel(0) | channel(8) | channel(16)) << "frame " << k + 1 << " pixel " << i;
        }
    }
}

TEST_F(BarAnimationTest, ASecondAnimatedRedrawOfTheSameRectangleReplacesTheFirst)
{
    CJQWCommandBarAnimation* animation = m_bar->GetAnimation();
    CJQWControl* control = m_bar->GetControl(1);
    control->SetChecked(1);
    ASSERT_EQ(animation->GetStepCount(), 1);
    // The fade from the first change is still running here. The count stays at 1 and does not grow
    // to 2, so steps for the same rectangle do not pile up.
    control->SetChecked(0);
    EXPECT_EQ(animation->GetStepCount(), 1);
    // A plain redraw covering it drops it without waiting.
    CRect all;
    m_bar->GetClientRect(&all);
    m_bar->Redraw(&all, FALSE);
    EXPECT_EQ(animation->GetStepCount(), 0);
}

TEST_F(BarAnimationTest, ResizingTheBarDiscardsTheCacheAtTheNextPaint)
{
    CJQWCommandBarAnimation* animation = m_bar->GetAnimation();
    CRect window;
    m_bar->GetWindowRect(&window);
    m_bar->MoveWindow(0, 0, window.Width() + 20, window.Height());
    m_bar->Invalidate(FALSE);
    Pump();
    ASSERT_TRUE(animation->HasCache());
    // The new cache has the new size: an identical redraw of the new part starts nothing.
    CRect tail(window.Width(), 0, window.Width() + 20, window.Height());
    // This strip lies wholly outside the old width. A cache still of the old size would have no
    // matching pixels for it.
    m_bar->Redraw(&tail, TRUE);
    EXPECT_FALSE(animation->IsTimerRunning());
}

// A plain redraw over part of a running cross-fade shows the new picture there at once, and the
// later frames leave that part alone; the rest of the rectangle goes on fading.
TEST_F(BarAnimationTest, APlainRedrawOverPartOfAFadeKeepsItsPartAndTheFadeGoesOnBeside)
{
    CJQWCommandBarAnimation* animation = m_bar->GetAnimation();
    CJQWControl* control = m_bar->GetControl(1);
    const CRect rect = control->GetRect();
    CRect left = rect, right = rect;
    // Both halves share this column as an exclusive right and an inclusive left edge, so they
    // neither overlap nor leave a gap, even when the width is odd.
    left.right = right.left = rect.left + rect.Width() / 2;
    const std::vector<COLORREF> rightBefore = Pixels(right);
    control->SetChecked(1);
    ASSERT_EQ(animation->GetStepCount(), 1);
    m_bar->Redraw(&left, FALSE);
    EXPECT_EQ(animation->GetStepCount(), 1) << "only partly covered: it goes on";
    const std::vector<COLORREF> plain = Pixels(left);
    Clock().Advance(50);
    Pump();
    EXPECT_EQ(Pixels(left), plain) << "the second frame does not paint over the plain redraw";
    const std::vector<COLORREF> rightFrame = Pixels(right);
    // Four more waits after the one above bring the total to 250 ms, the moment of the sixth and
    // last frame.
    for (int tick = 0; tick < 4; ++tick) {
        Clock().Advance(50);
        Pump();
    }
    EXPECT_FALSE(animation->IsTimerRunning());
    EXPECT_EQ(Pixels(left), plain) << "the plain redraw drew the new picture";
    const std::vector<COLORREF> rightAfter = Pixels(right);
    bool blended = false;
    // A single pixel that differs from both the old and the new picture is enough. Pixels that are
    // equal in the two pictures can't show blending.
    for (size_t i = 0; i < rightFrame.size(); ++i)
        blended |= rightFrame[i] != rightBefore[i] && rightFrame[i] != rightAfter[i];
    EXPECT_TRUE(blended) << "beside it the second frame blends the two pictures";
}

// Without animation and without a kept cache the bar paints straight and keeps no picture; a
// redraw of everything drops the picture until the next paint.
TEST_F(BarAnimationTest, WithoutAnimationTheBarKeepsNoPictureAndRedrawingAllDropsIt)
{
    CJQWCommandBarAnimation* animation = m_bar->GetAnimation();
    ASSERT_TRUE(animation->HasCache());
    m_bar->Redraw(nullptr, TRUE);
    EXPECT_FALSE(animation->HasCache());
    Pump();
    EXPECT_TRUE(animation->HasCache()) << "the next paint takes a new one";

    CJQWPaintManager* manager = m_bar->GetPaintManager();
    // The flag belongs to the paint manager and not to the bar, so it is saved here and put back
    // at the end. The checks in between are EXPECTs, which carry on after a failure, so the
    // restore is still reached.
    const BOOL saved = manager->m_bEnableAnimation;
    manager->m_bEnableAnimation = FALSE;
    m_bar->EnableAnimation(FALSE);
    m_bar->Invalidate(FALSE);
    Pump();
    EXPECT_FALSE(animation->HasCache());
    CJQWControl* control = m_bar->GetControl(1);
    control->SetChecked(1);
    EXPECT_FALSE(animation->IsTimerRunning());
    Pump();
    EXPECT_FALSE(animation->HasCache());
    // A kept cache serves the paint even without animation, but starts no fade.
    animation->SetKeepCache(TRUE);
    m_bar->Invalidate(FALSE);
    Pump();
    EXPECT_TRUE(animation->HasCache());
    control->SetChecked(0);
    EXPECT_FALSE(animation->IsTimerRunning());
    manager->m_bEnableAnimation = saved;
}

TEST_F(BarAnimationTest, DestroyingTheBarEndsItsFadeAndDropsItsPicture)
{
    // The pointer is used again after DestroyWindow. That works because the bar object lives on
    // until TearDown releases it; only its window is gone.
    CJQWCommandBarAnimation* animation = m_bar->GetAnimation();
    m_bar->GetControl(1)->SetChecked(1);
    ASSERT_TRUE(animation->IsTimerRunning());
    m_bar->DestroyWindow();
    EXPECT_FALSE(animation->IsTimerRunning());
    EXPECT_EQ(animation->GetStepCount(), 0);
    EXPECT_FALSE(animation->HasCache());
}
