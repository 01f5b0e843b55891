/*
 * Checks the default theme in three ways. State and size functions are called with plain values
 * and compared with known results; drawing functions paint on small surfaces whose pixels are then
 * read back; popup animation is watched through the sleep hook, which sees the screen between
 * steps. Most expected colours are looked up through the theme's own GetColor, so the pixel checks
 * are not tied to fixed colour values, while distinct backgrounds show which pixels were left
 * alone.
 */
#include "toolkit/commandbars/DefaultTheme.h"

#include "platform/base/Clock.h"
#include "platform/framework/DC.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/tests/PixelTestSupport.h"

using JQWPaintThemes::CJQWDefaultTheme;

TEST(DefaultThemeTest, StateFrames)
{
    struct Case { JQW_PAINT_STATE state; JQWStateFrame expected; };
    // The arguments follow the order of the fields set below, and selection is not among them; the
    // row that needs selection 2 patches a finished state in a small lambda.
    auto st = [](bool selected, int pressed, bool enabled, bool checked, bool open, int barType) {
        JQW_PAINT_STATE s;
        s.selected = selected;
        s.pressed = pressed;
        s.enabled = enabled;
        s.checked = checked;
        s.popupOpen = open;
        s.barType = barType;
        return s;
    };
    // For barType 1, pressed is a code and not a flag: on an unselected control 1 and 4 give
    // Raised but 2 gives Sunken, while selected together with 1 gives Sunken. With barType 2 a
    // selected control gets Highlight where barType 1 has Raised.
    const Case cases[] = {
        { st(false, 0, true, false, false, 1), JQWStateFrame::None },
        { st(true, 0, true, false, false, 1), JQWStateFrame::Raised },
        { st(true, 1, true, false, false, 1), JQWStateFrame::Sunken },
        { st(false, 1, true, false, false, 1), JQWStateFrame::Raised },
        { st(false, 4, true, false, false, 1), JQWStateFrame::Raised },
        { st(false, 2, true, false, false, 1), JQWStateFrame::Sunken },
        { st(false, 0, true, false, true, 1), JQWStateFrame::Sunken },
        // Checked: dithered inside a sunken edge, only the edge under the mouse.
        { st(false, 0, true, true, false, 1), JQWStateFrame::DitheredSunken },
        { st(true, 0, true, true, false, 1), JQWStateFrame::Sunken },
        { st(false, 0, false, true, false, 1), JQWStateFrame::Sunken },
        // Disabled, selected from the keyboard: sunken; pressed alone says nothing of that.
        { [&] { auto s = st(true, 0, false, false, false, 1); s.selection = 2; return s; }(), JQWStateFrame::Sunken },
        { st(true, 2, false, false, false, 1), JQWStateFrame::None },
        { st(true, 1, false, false, false, 1), JQWStateFrame::None },
        { st(true, 0, true, false, false, 2), JQWStateFrame::Highlight },
        { st(false, 0, true, false, false, 2), JQWStateFrame::None },
        { st(false, 0, true, true, false, 2), JQWStateFrame::DitheredSunken },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CJQWDefaultTheme::GetStateFrame(cases[i].state), cases[i].expected);
    }
}

TEST(DefaultThemeTest, SizesAndColours)
{
    CJQWDefaultTheme theme;
    theme.m_baseTextHeight = 19;
    JQW_PAINT_BAR popup;
    popup.isPopupBar = true;
    EXPECT_EQ(theme.GetPopupBarIconSize(popup), CSize(20, 20));
    EXPECT_EQ(theme.GetPopupBarGripperWidth(popup), 21); // through the theme's icon size
    EXPECT_EQ(CJQWDefaultTheme::GetCommandBarGripperSize(0), CSize(6, 0));
    EXPECT_EQ(CJQWDefaultTheme::GetCommandBarGripperSize(3), CSize(0, 8));
    EXPECT_EQ(CJQWDefaultTheme::GetCommandBarGripperSize(5), CSize(0, 0));
    EXPECT_EQ(theme.GetDialogBarGripperSize(), CSize(6, 23));
    // The gripper follows the current text height, though not one for one: going from 19 to 17
    // takes it from 23 to 22.
    theme.m_baseTextHeight = 17;
    EXPECT_EQ(theme.GetDialogBarGripperSize(), CSize(6, 22));
    EXPECT_EQ(CJQWDefaultTheme::GetSeparatorSize(true), CSize(8, 8));
    EXPECT_EQ(CJQWDefaultTheme::GetTearOffGripperSize(), CSize(0, 8));
    EXPECT_EQ(CJQWDefaultTheme::GetCommandBarBorders(true, CRect(2, 2, 2, 2)), CRect(3, 3, 3, 3));

    const CRect r(10, 10, 40, 30);
    // A combo leaves the rectangle alone; a popup moves two opposite sides by one pixel. The flags
    // pick which: true, true pulls left and right in (10 to 11, 40 to 39), false, true pushes top
    // and bottom out (10 to 9, 30 to 31), and false, false pushes left and right out.
    EXPECT_EQ(theme.AdjustExcludeRect(r, JQW_CONTROL_COMBO, false, false), r);
    EXPECT_EQ(theme.AdjustExcludeRect(r, JQW_CONTROL_POPUP, true, true), CRect(11, 10, 39, 30));
    EXPECT_EQ(theme.AdjustExcludeRect(r, JQW_CONTROL_POPUP, false, true), CRect(10, 9, 40, 31));
    EXPECT_EQ(theme.AdjustExcludeRect(r, JQW_CONTROL_POPUP, false, false), CRect(9, 10, 41, 30));

    EXPECT_EQ(theme.GetRectangleTextColor(true, false, 2, 5), 17);
    EXPECT_EQ(theme.GetRectangleTextColor(true, true, 2, 5), 14);
    EXPECT_EQ(theme.GetRectangleTextColor(false, true, 2, 5), 18);
    EXPECT_EQ(theme.GetRectangleTextColor(false, true, 1, 5), 18);
    EXPECT_EQ(theme.GetRectangleTextColor(false, true, 1, 0), 18);
    // Index 7 replaces 18 when the third argument is 2, or when it is 1 and the last is not zero;
    // with 1 and 0 the answer stays 18. The same three calls above gave 18 before the index was
    // set.
    theme.m_popupTextColorIndex = 7;
    EXPECT_EQ(theme.GetRectangleTextColor(false, true, 2, 5), 7);
    EXPECT_EQ(theme.GetRectangleTextColor(false, true, 1, 5), 7);
    EXPECT_EQ(theme.GetRectangleTextColor(false, true, 1, 0), 18);
}

TEST(DefaultThemeTest, RaisedSunkenAndCheckedPixels)
{
    CJQWDefaultTheme theme;
    // Raised and sunken edges differ in where light and shadow lie, so with equal colours the
    // checks below could not tell them apart.
    ASSERT_NE(theme.GetColor(20), theme.GetColor(16));
    gdi_test::Surface s(20, 6, RGB(1, 2, 3));
    JQW_PAINT_STATE raised;
    raised.selected = true;
    theme.DrawRectangle(s.dc(), CRect(0, 0, 6, 6), raised);
    JQW_PAINT_STATE checked;
    checked.checked = true;
    theme.DrawRectangle(s.dc(), CRect(7, 0, 13, 6), checked);

    // Raised: light at the top and left, shadow at the bottom and right (the corners included).
    EXPECT_EQ(s.At(0, 0), theme.GetColor(20));
    EXPECT_EQ(s.At(4, 0), theme.GetColor(20));
    EXPECT_EQ(s.At(0, 4), theme.GetColor(20));
    EXPECT_EQ(s.At(5, 0), theme.GetColor(16));
    EXPECT_EQ(s.At(0, 5), theme.GetColor(16));
    EXPECT_EQ(s.At(5, 5), theme.GetColor(16));
    EXPECT_EQ(s.At(2, 2), RGB(1, 2, 3));
    // Checked: sunken edge around a checkerboard of light and face.
    EXPECT_EQ(s.At(7, 0), theme.GetColor(16));
    EXPECT_EQ(s.At(12, 5), theme.GetColor(20));
    // Light falls where x + y is even: (8, 2) sums to 10, while (9, 2) and (8, 3) sum to 11 and
    // are face.
    EXPECT_EQ(s.At(8, 2), theme.GetColor(20));
    EXPECT_EQ(s.At(9, 2), theme.GetColor(15));
    EXPECT_EQ(s.At(8, 3), theme.GetColor(15));
    EXPECT_EQ(s.At(16, 3), RGB(1, 2, 3));
}

namespace {

// Every pixel on the rectangle's outline has `color` (a one-pixel frame).
bool Framed(const gdi_test::Surface& s, const CRect& r, COLORREF color)
{
    // The rectangle excludes its right and bottom, so (1, 1, 19, 11) is checked on columns 1 and
    // 18 and rows 1 and 10. The inside is not looked at.
    for (int x = r.left; x < r.right; ++x)
        if (s.At(x, r.top) != color || s.At(x, r.bottom - 1) != color)
            return false;
    for (int y = r.top; y < r.bottom; ++y)
        if (s.At(r.left, y) != color || s.At(r.right - 1, y) != color)
            return false;
    return true;
}

} // namespace

TEST(DefaultThemeTest, FieldFramesTearOffAndDropButtons)
{
    CJQWDefaultTheme theme;
    const COLORREF light = theme.GetColor(20), shadow = theme.GetColor(16), face = theme.GetColor(15);
    {
        gdi_test::Surface s(20, 12, RGB(255, 255, 255));
        CDC* dc = CDC::FromHandle(s.dc());
        theme.DrawEditFrame(dc, CRect(0, 0, 20, 12), FALSE, 0);
        // A disabled field frame is drawn in 3D highlight, one pixel in.
        EXPECT_TRUE(Framed(s, CRect(1, 1, 19, 11), light));
        EXPECT_EQ(s.At(0, 0), RGB(255, 255, 255));
        theme.DrawEditFrame(dc, CRect(0, 0, 20, 12), FALSE, 2);
        EXPECT_TRUE(Framed(s, CRect(1, 1, 19, 11), shadow));
        theme.DrawEditFrame(dc, CRect(0, 0, 20, 12), TRUE, 1);
        EXPECT_EQ(s.At(0, 0), shadow); // sunken when selected
        EXPECT_EQ(s.At(19, 11), light);
        EXPECT_TRUE(Framed(s, CRect(1, 1, 19, 11), face));
    }
    {
        gdi_test::Surface s(30, 10, RGB(255, 255, 255));
        CDC* dc = CDC::FromHandle(s.dc());
        EXPECT_EQ(theme.DrawTearOffGripper(dc, CRect(0, 0, 30, 8), TRUE, TRUE), CSize(0, 8));
        EXPECT_EQ(s.At(5, 6), theme.GetColor(2));
        EXPECT_EQ(s.At(5, 7), RGB(255, 255, 255)); // the strip stops one pixel short
        theme.DrawTearOffGripper(dc, CRect(0, 0, 30, 8), FALSE, TRUE);
        EXPECT_EQ(s.At(5, 6), theme.GetColor(3));
    }
    {
        gdi_test::Surface s(16, 20, RGB(255, 255, 255));
        CDC* dc = CDC::FromHandle(s.dc());
        theme.DrawComboDropButton(dc, CRect(0, 0, 16, 20), TRUE, FALSE, TRUE);
        // Dropped down: sunken inside (1, 2, 14, 18), the face line left of it.
        EXPECT_EQ(s.At(1, 2), shadow);
        EXPECT_EQ(s.At(13, 17), light);
        EXPECT_EQ(s.At(0, 5), face);
        // The arrow in button text somewhere in the middle.
        int arrow = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 16; ++x)
                arrow += s.At(x, y) == theme.GetColor(18);
        // A lower bound and not an exact count, so the test does not tie the arrow to one shape or
        // place.
        EXPECT_GE(arrow, 5);
    }
    {
        gdi_test::Surface s(12, 20, RGB(255, 255, 255));
        CDC* dc = CDC::FromHandle(s.dc());
        theme.DrawEditSpinButtons(dc, CRect(0, 0, 12, 20), TRUE, TRUE, 3);
        // Upper half pressed: its top-left in shadow, the lower half raised from the window colour.
        EXPECT_EQ(s.At(1, 1), shadow);
        // A height of 20 splits at y = 10, so this is the first row of the lower button; (10, 18)
        // is its far corner, one pixel in from the last column and row.
        EXPECT_EQ(s.At(1, 10), theme.GetColor(5));
        EXPECT_EQ(s.At(10, 18), shadow);
    }
}

TEST(DefaultThemeTest, PopupAnimationsEndWithThePopupsPicture)
{
    CJQWDefaultTheme theme;
    theme.m_animationDuration = 0;
    for (int kind : { 2, 3, 4 }) {
        SCOPED_TRACE(kind);
        gdi_test::Surface popup(24, 16, RGB(10, 200, 30));
        // A diagonal of blue, wrapping to row 0 at column 16, makes the picture uneven, so a
        // shifted or mirrored copy would not compare equal.
        for (int x = 0; x < 24; ++x)
            popup.Set(x, x % 16, gdi_test::Surface::Pixel(RGB(0, 0, 255)));
        gdi_test::Surface screen(24, 16, RGB(255, 255, 255));
        theme.AnimatePopup(CDC::FromHandle(screen.dc()), CDC::FromHandle(popup.dc()), CRect(0, 0, 24, 16), kind);
        EXPECT_EQ(screen.pixels(), popup.pixels());
    }
    gdi_test::Surface popup(8, 8, RGB(0, 0, 0));
    gdi_test::Surface screen(8, 8, RGB(255, 255, 255));
    theme.AnimatePopup(CDC::FromHandle(screen.dc()), CDC::FromHandle(popup.dc()), CRect(0, 0, 8, 8), 1);
    EXPECT_EQ(screen.At(3, 3), RGB(255, 255, 255)); // no animation of that kind: nothing drawn
    // Kind 2 drew the popup in the loop above, so an untouched screen here is due to the step
    // count: with no steps not even the final picture is copied.
    theme.m_animationSteps = 0;
    theme.AnimatePopup(CDC::FromHandle(screen.dc()), CDC::FromHandle(popup.dc()), CRect(0, 0, 8, 8), 2);
    EXPECT_EQ(screen.At(3, 3), RGB(255, 255, 255));
}

// Unfolding in 10 steps over 100 ms: step k shows the popup's bottom-right k/10 x k/10 block at
// the top-left corner, the rest still the screen; a 7 x 3 popup starts with empty blocks.
TEST(DefaultThemeTest, UnfoldGrowsTheBottomRightBlockFromTheTopLeftCorner)
{
    CJQWDefaultTheme theme;
    // The frame arithmetic and the sleep times below are written for these defaults.
    ASSERT_EQ(theme.m_animationSteps, 10);
    ASSERT_EQ(theme.m_animationDuration, 100);
    const int w = 7, h = 3;
    gdi_test::Surface popup(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            popup.Set(x, y, gdi_test::Surface::Pixel(RGB(30 * x, 60 * y, 100)));
    gdi_test::Surface screen(w, h, RGB(255, 255, 255));
    std::vector<std::vector<DWORD>> frames;
    std::vector<DWORD> sleeps;
    // The hook runs during AnimatePopup at each sleep and copies the screen as that step left it.
    // It captures locals by reference, so it must be taken out before the test returns.
    SetSleepHookForTesting([&](DWORD ms) {
        sleeps.push_back(ms);
        frames.push_back(screen.pixels());
    });
    theme.AnimatePopup(CDC::FromHandle(screen.dc()), CDC::FromHandle(popup.dc()), CRect(0, 0, w, h), 2);
    SetSleepHookForTesting({});
    // 100 ms over 10 steps is 10 ms each. The last step sleeps too, which is what makes the
    // finished picture frame 10.
    EXPECT_EQ(sleeps, std::vector<DWORD>(10, 10));
    ASSERT_EQ(frames.size(), 10u);
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        // Integer division rounds down: step 1 gives 0 x 0, step 4 is the first with a row (28 /
        // 10 = 2 by 12 / 10 = 1), and step 10 has the full 7 x 3.
        const int cx = k * w / 10, cy = k * h / 10;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // At step 5 the block is 3 x 1, so screen (0, 0) must hold popup pixel (4, 2).
                const DWORD want = x < cx && y < cy ? popup.Raw(w - cx + x, h - cy + y)
                                                    : gdi_test::Surface::Pixel(RGB(255, 255, 255));
                ASSERT_EQ(frames[size_t(k - 1)][size_t(y * w + x)], want) << x << "," << y;
            }
    }
}
