// Tab icons turned for vertical strips, and the looks that read the Office 2007 style set.

#include "TabTestHost.h"

#include "toolkit/tabs/TabSets.h"

#include "platform/testkit/Desktop.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "toolkit/drawing/images/Office2007Images.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fixture of its own, so a look set on `paint` in one test does not reach the
// next. The hosts are locals of the test bodies and go before `paint`, which they are built on.
class TabImagesTest : public testkit::DesktopTest {
protected:
    CJQWTabPaintManager paint;
};

// Written as 0xAARRGGBB, the layout of a 32-bit DIB, with the alpha byte full. The captures carry
// no alpha, so kBlue is expected there as 0x0000FF.
constexpr DWORD kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// A 16 x 16 opaque bitmap in `fill`, its top-left 8 x 4 corner red: shows which way it turned.
HBITMAP MarkedBitmap(DWORD fill)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 16;
    // A negative height makes the DIB top-down, so bits[0] is the top-left pixel. With +16 the
    // rows would run upwards and the red mark would end up at the bottom left.
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    DWORD* bits = nullptr;
    // The pixels belong to the bitmap and go with it. The caller owns the returned handle and has
    // to delete it.
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            bits[y * 16 + x] = x < 8 && y < 4 ? kRed : fill;
    return bitmap;
}

// The item's image drawn into a white 16 x 16 bitmap.
testkit::Capture DrawnImage(CJQWTabManagerItem* item, CJQWImageManagerIcon* icon)
{
    HDC screen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and one
    // compatible with it would lose the colours.
    HBITMAP target = ::CreateCompatibleBitmap(screen, 16, 16);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(hdc, target);
    CDC dc;
    dc.Attach(hdc);
    const CRect box(0, 0, 16, 16);
    dc.FillSolidRect(&box, RGB(255, 255, 255));
    item->DrawImage(&dc, box, icon);
    testkit::Capture out;
    out.width = out.height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            // A COLORREF keeps red in its lowest byte, so the channels are put back in the order
            // 0xRRGGBB: RGB(255, 0, 0) is 0x0000FF as a COLORREF and becomes 0xFF0000 here.
            out.pixels.push_back(DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c));
        }
    // Detached first so that the CDC no longer holds the context when DeleteDC frees it. The old
    // bitmap is selected back before the target is deleted, as GDI does not delete a bitmap that
    // is still selected.
    dc.Detach();
    ::SelectObject(hdc, old);
    ::DeleteObject(target);
    ::DeleteDC(hdc);
    return out;
}

} // namespace

TEST_F(TabImagesTest, SquareIconsTurnAQuarterClockwiseOnlyInVerticalStripsWithRotation)
{
    // Both bitmaps are deleted at the end of the test, after the last drawing that uses the icon.
    HBITMAP normal = MarkedBitmap(kBlue);
    HBITMAP hot = MarkedBitmap(kGreen);
    CJQWImageManagerIcon icon(1, 16, 16);
    icon.SetNormalImage(CJQWIconImageHandle(normal));
    icon.SetHotImage(CJQWIconImageHandle(hot));

    struct Case {
        int position;
        BOOL rotate;
        bool turned;
    };
    // The first two cases each meet one of the two conditions for turning, a vertical strip and
    // the rotate setting; the last two meet both.
    const Case cases[] = {
        { jqwTabPositionTop, TRUE, false },
        { jqwTabPositionLeft, FALSE, false },
        { jqwTabPositionLeft, TRUE, true },
        { jqwTabPositionRight, TRUE, true },
    };
    for (const Case& c : cases) {
        paint.SetPosition(c.position);
        paint.m_bRotateImageOnVerticalDraw = c.rotate;
        TabTestHost host(&paint);
        CJQWTabManagerItem* item = host.Add(u"Pictures");
        const testkit::Capture drawn = DrawnImage(item, &icon);
        SCOPED_TRACE(testing::Message() << "position " << c.position << " rotate " << c.rotate);
        // Turned clockwise the red corner stands at the top right, four wide and eight high.
        EXPECT_EQ(drawn.At(1, 1), c.turned ? 0x0000FFu : 0xFF0000u);
        // A clockwise turn takes (x, y) to (15 - y, x), so the red 8 x 4 block moves to columns 12
        // to 15 and rows 0 to 7, which holds (14, 6). Turned the other way it would fill columns 0
        // to 3 and rows 8 to 15, and this pixel would be blue.
        EXPECT_EQ(drawn.At(14, 6), c.turned ? 0xFF0000u : 0x0000FFu);
        EXPECT_EQ(drawn.At(6, 2), c.turned ? 0x0000FFu : 0xFF0000u);
    }

    // The hot tab shows the hot image, turned the same way.
    paint.SetPosition(jqwTabPositionLeft);
    paint.m_bRotateImageOnVerticalDraw = TRUE;
    TabTestHost host(&paint);
    CJQWTabManagerItem* item = host.Add(u"Pictures");
    host.Add(u"Sizes");
    paint.m_bHotTracking = TRUE;
    SetActiveWindow(host.Window());
    host.OnMouseMove(host.Window(), item->GetRect().CenterPoint());
    // Stops here if the move did not make the tab hot, since the pixels below tell the hot image
    // from the normal one only for a hot tab.
    ASSERT_EQ(host.GetHotItem(), item);
    const testkit::Capture drawn = DrawnImage(item, &icon);
    // (1, 10) lies outside the red block in either position, so its green can come only from the
    // hot image. (14, 2) is red only after the turn.
    EXPECT_EQ(drawn.At(1, 10), 0x00FF00u);
    EXPECT_EQ(drawn.At(14, 2), 0xFF0000u);
    ::DeleteObject(normal);
    ::DeleteObject(hot);
}

TEST_F(TabImagesTest, Office2007ColoursComeFromTheStyleSet)
{
    CJQWOffice2007ImageSet* images = GetOffice2007ImageSet();
    ASSERT_TRUE(images->IsValid()) << "the program's own style set is linked in";
    paint.SetColor(32);
    CJQWTabPaintManager::CColorSet* colors = paint.GetColorSet();
    // Expected colours are looked up by section and name instead of being written as numbers, so
    // the test holds for whatever colours the linked style set contains.
    EXPECT_EQ(COLORREF(colors->m_clrSelectedFace), images->GetImageColor(u"Window", u"HighlightChecked"));
    EXPECT_EQ(COLORREF(colors->m_clrHighlightFace), images->GetImageColor(u"Window", u"HighlightSelected"));
    EXPECT_EQ(COLORREF(colors->m_clrNormalFace), images->GetImageColor(u"Window", u"ButtonFace"));
    EXPECT_EQ(COLORREF(colors->m_clrFrameBorder), images->GetImageColor(u"TabManager", u"FrameBorder"));
    EXPECT_EQ(COLORREF(colors->m_clrTabSelectedBorder), COLORREF(colors->m_clrFrameBorder));
    EXPECT_EQ(COLORREF(colors->m_clrTabBorder), images->GetImageColor(u"TabManager", u"DarkShadow"));
    const COLORREF ribbon = images->GetImageColor(u"Ribbon", u"RibbonFace");
    // The header face is a pair of colours for a gradient; with both ends equal it comes out as
    // one flat colour.
    EXPECT_EQ(COLORREF(colors->m_clrHeaderFace.clrLight), ribbon);
    EXPECT_EQ(COLORREF(colors->m_clrHeaderFace.clrDark), ribbon);
    EXPECT_EQ(COLORREF(colors->m_clrAutoHideFace.clrLight), ribbon);
    EXPECT_EQ(COLORREF(colors->m_clrNormalText), images->GetImageColor(u"Ribbon", u"TabNormalText"));
    EXPECT_EQ(COLORREF(colors->m_clrHighlightText), COLORREF(colors->m_clrNormalText));
    EXPECT_EQ(COLORREF(colors->m_clrSelectedText), images->GetImageColor(u"Ribbon", u"TabSelectedText"));
    EXPECT_EQ(COLORREF(colors->m_clrTabInnerTop), RGB(255, 255, 255));
}

TEST_F(TabImagesTest, PropertyPage2007FillsTheHeaderInTheRibbonFace)
{
    paint.SetAppearance(10);
    TabTestHost host(&paint, CRect(0, 0, 300, 80));
    host.Add(u"Pictures");
    host.Add(u"Sizes");
    // Selecting the second tab leaves the first as the unselected one for the comparison at the
    // end.
    host.SetCurSel(1);
    const testkit::Capture strip = host.Render();
    const COLORREF ribbon = GetOffice2007ImageSet()->GetImageColor(u"Ribbon", u"RibbonFace");
    const CRect header = host.m_rcHeaderRect;
    // The points below are offsets from the header's edges and would mean nothing with an empty
    // rectangle.
    ASSERT_FALSE(header.IsRectEmpty());
    EXPECT_EQ(strip.ColorAt(header.right - 3, header.top + 3), ribbon) << "beyond the last tab";
    EXPECT_NE(strip.ColorAt(header.right - 3, header.bottom + 10), ribbon) << "the page is drawn apart";
    // The selected tab stands out from the header; the other one shows only its caption.
    const CRect selected = host.GetItem(1)->GetRect();
    const CRect other = host.GetItem(0)->GetRect();
    EXPECT_NE(strip.ColorAt(selected.left + 3, selected.CenterPoint().y), ribbon);
    EXPECT_EQ(strip.ColorAt(other.left + 2, other.top + 3), ribbon);
}

// Without the style set the 2007 look has nothing to draw its header, page and tabs with: only
// the tabs' captions stand on the control's face.
TEST_F(TabImagesTest, PropertyPage2007WithoutTheStyleSetDrawsOnlyTheCaptions)
{
    CJQWOffice2007ImageSet* images = GetOffice2007ImageSet();
    // The style set is shared with the other tests, so its module handle is kept here and put back
    // right after the render, ahead of the checks on the picture.
    const HMODULE module = images->GetHandle();
    images->SetHandle(nullptr);
    ASSERT_FALSE(images->IsValid());
    paint.SetAppearance(10);
    // RGB(1, 2, 3) serves as a marker: a pixel that still has it was not painted over after the
    // control's face was filled.
    paint.GetColorSet()->m_clrControlFace.SetStandardValue(RGB(1, 2, 3));
    TabTestHost host(&paint, CRect(0, 0, 300, 80));
    host.Add(u"Pictures");
    host.Add(u"Sizes");
    host.SetCurSel(1);
    const testkit::Capture strip = host.Render();
    images->SetHandle(module);
    ASSERT_TRUE(images->IsValid());

    const CRect selected = host.GetItem(1)->GetRect();
    const CRect header = host.m_rcHeaderRect;
    // The points cover the header beyond the tabs, the page, and the selected tab's corner and
    // both side edges, where a frame or a fill would show.
    for (const CPoint at : { CPoint(header.right - 3, header.top + 3), CPoint(150, 60), CPoint(selected.left + 1, selected.top + 1),
             CPoint(selected.left, selected.CenterPoint().y), CPoint(selected.right - 1, selected.CenterPoint().y) })
        EXPECT_EQ(strip.ColorAt(at.x, at.y), RGB(1, 2, 3)) << at.x << "," << at.y;
    bool caption = false;
    // Scans the tab's middle row, whose two end pixels were just checked to be bare face, so a
    // different pixel comes from within the tab.
    for (int x = selected.left; x < selected.right; ++x)
        caption = caption || strip.ColorAt(x, selected.CenterPoint().y) != RGB(1, 2, 3);
    EXPECT_TRUE(caption) << "the selected tab's caption is drawn";
}
