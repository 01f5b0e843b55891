// The marks of chosen menu items: the radio dot's pixels, and the double gripper's two columns as
// a popup bar reports them to the paint manager.
#include "toolkit/commandbars/PaintManager.h"

#include <gtest/gtest.h>

#include "platform/gdi/tests/PixelTestSupport.h"
#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/PopupBar.h"

using gdi_test::Surface;

TEST(MenuMarksTest, TheRadioDotIsASmoothedDiscSixPixelsAcross)
{
    CJQWPaintManager pm;
    Surface s(20, 20);
    pm.DrawMenuRadioDot(s.dc(), CRect(0, 0, 20, 20), RGB(0, 0, 0));
    // The 6 x 6 square at (7, 7): solid within 2.25 of its centre, fading out to 3.25, corners untouched.
    auto red = [&](int x, int y) { return int(GetRValue(s.At(x, y))); };
    for (int y = 8; y <= 11; ++y)
        for (int x = 8; x <= 11; ++x)
            EXPECT_EQ(red(x, y), 0) << x << "," << y;
    EXPECT_EQ(red(7, 9), 76) << "d = 2.55: 0.30 of the white under it";
    EXPECT_EQ(red(7, 8), 169) << "d = 2.92: 0.67 of the white under it";
    EXPECT_EQ(red(7, 7), 255) << "d = 3.54: left alone";
    EXPECT_EQ(red(6, 9), 255) << "outside the square";
    EXPECT_EQ(red(12, 10), 76) << "symmetric";
}

class DoubleGripperTest : public testkit::DesktopTest { };

TEST_F(DoubleGripperTest, APopupWithADoubleGripperReportsTwoColumns)
{
    CJQWPaintManager pm;
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(nullptr);
    const int single = pm.GetPopupBarGripperWidth(popup->GetPaintBar());
    popup->SetDoubleGripper(TRUE);
    const int twice = pm.GetPopupBarGripperWidth(popup->GetPaintBar());
    EXPECT_GT(single, 1);
    EXPECT_EQ(twice - 1, 2 * (single - 1));
    popup->InternalRelease();
}
