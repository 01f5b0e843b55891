// What the bars do when the system's colours change under them.
#include "toolkit/commandbars/CommandBars.h"

#include "platform/gdi/SystemModel.h"
#include "toolkit/drawing/ColorManager.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "BarsSite.h"

#include <gtest/gtest.h>

namespace {

using SystemChangesTest = barstest::SiteTest<barstest::SiteFrame>;

// Returns the pixel as the 32-bit DIB holds it, with red in the high byte, whereas a COLORREF has
// red in the low one. Compare results with each other, not with RGB() values.
COLORREF FirstPixel(HBITMAP bitmap)
{
    DWORD pixel = 0;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::GetDIBits(dc, bitmap, 0, 1, &pixel, &info, DIB_RGB_COLORS);
    ::DeleteDC(dc);
    // The top byte of a 32-bit pixel is no part of the colour.
    return pixel & 0xFFFFFF;
}

} // namespace

TEST_F(SystemChangesTest, AColourChangeRemakesTheShadowIconsFromTheNewColours)
{
    BuildSite(new barstest::SiteFrame, CRect(20, 20, 420, 220), 1);
    // A failed ASSERT inside a helper leaves only the helper, so the test has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    constexpr UINT kId = 0x7FE1; // no command of the toolkit or the program
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP source = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(source, nullptr);
    // Two 32-bit pixels fill a row without padding, so the four lie in one run.
    for (int i = 0; i < 4; ++i)
        static_cast<DWORD*>(bits)[i] = 0xFF204060;
    ASSERT_TRUE(GetImageManager()->SetIcon(CJQWIconImageHandle(source), kId));
    ::DeleteObject(source);
    CJQWImageManagerIcon* icon = GetImageManager()->GetImage(kId, 2);
    ASSERT_NE(icon, nullptr);

    COLORREF before = 0, after = 0, fresh = 0;
    {
        ScopedSystemModel model;
        // The shadow takes colour entry 31, 30 % highlight over the window colour: both set alike.
        auto paint = [&](COLORREF color) {
            // With both alike the mix has no influence: 0.3 * 200 + 0.7 * 200 is 200 again.
            model.Edit().colors[COLOR_HIGHLIGHT] = color;
            model.Edit().colors[COLOR_WINDOW] = color;
        };
        paint(RGB(10, 20, 200));
        RefreshColorManager();
        // Drops images generated under earlier colours, so that `before` comes from the blue just
        // painted.
        icon->ClearGeneratedImages();
        before = FirstPixel(icon->GetShadowImage().GetBitmap());

        paint(RGB(200, 20, 10));
        LRESULT result = 0;
        // Nothing else is refreshed or cleared by hand between the repaint and `after`, so the
        // message alone must bring the new shadow.
        m_bars->OnFrameMessage(WM_SYSCOLORCHANGE, 0, 0, &result);
        after = FirstPixel(icon->GetShadowImage().GetBitmap());
        // Forces a shadow made from scratch under the same colours, as the reference for `after`.
        icon->ClearGeneratedImages();
        fresh = FirstPixel(icon->GetShadowImage().GetBitmap());
    }
    // The system's own colours back for the tests that follow.
    m_bars->OnFrameMessage(WM_SYSCOLORCHANGE, 0, 0, nullptr);
    EXPECT_NE(after, before) << "the shadow made from the old colours is gone";
    EXPECT_EQ(after, fresh) << "and the new one is what a fresh one is";
}
