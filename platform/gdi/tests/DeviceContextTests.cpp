// Device contexts over pixel buffers: creation, capabilities, state and its stack.

#include "platform/base/LastError.h"
#include "platform/gdi/DesktopSettings.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SystemModel.h"
#include "platform/gdi/tests/GdiTestSupport.h"

#include <gtest/gtest.h>

using namespace gdi_test;

// Checks the rule for buffers: sizes may not be negative, bits may be null only when there is
// nothing to hold, and the pitch, whatever its sign, must cover a row.
TEST(DeviceContext, CreationChecksTheBuffer)
{
    BYTE pixels[64] {};
    struct Case {
        const char* name;
        GdiPixelBuffer buffer;
        bool ok;
    };
    // A Bgra32 row of 4 pixels needs 16 bytes, so pitch 15 fails, while the Gray8 row needs 4 and
    // passes with -8. The bottom-up case points at the last row in memory: 48 less three rows of
    // 16 is offset 0. The huge width times 4 is 2 to the power 32, which would wrap to 0 in 32-bit
    // arithmetic and seem to fit the pitch.
    const Case cases[] = {
        { "4x4 colour", { pixels, 4, 4, 16, GdiPixelFormat::Bgra32 }, true },
        { "8x8 grey", { pixels, 8, 8, 8, GdiPixelFormat::Gray8 }, true },
        { "bottom-up", { pixels + 48, 4, 4, -16, GdiPixelFormat::Bgra32 }, true },
        { "empty without bits", { nullptr, 0, 0, 0, GdiPixelFormat::Bgra32 }, true },
        { "null bits", { nullptr, 4, 4, 16, GdiPixelFormat::Bgra32 }, false },
        { "negative width", { pixels, -4, 4, 16, GdiPixelFormat::Bgra32 }, false },
        { "negative height", { pixels, 4, -1, 16, GdiPixelFormat::Bgra32 }, false },
        { "pitch too small", { pixels, 4, 4, 15, GdiPixelFormat::Bgra32 }, false },
        { "negative pitch too small", { pixels, 4, 4, -8, GdiPixelFormat::Gray8 }, true },
        { "huge width", { pixels, 0x40000000, 1, 16, GdiPixelFormat::Bgra32 }, false },
    };
    for (const Case& c : cases) {
        // Clearing the error first proves that the code read below comes from this case and not
        // from an earlier one.
        SetLastError(0);
        HDC dc = CreatePixelBufferDC(c.buffer);
        EXPECT_EQ(dc != nullptr, c.ok) << c.name;
        if (dc)
            EXPECT_TRUE(DeleteDC(dc));
        else
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.name;
    }
}

TEST(DeviceContext, DefaultsAndCapabilities)
{
    Canvas colour(30, 20);
    Canvas grey(7, 5, GdiPixelFormat::Gray8);
    EXPECT_EQ(GetTextColor(colour.dc()), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(colour.dc()), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(colour.dc()), OPAQUE);
    struct Case {
        HDC dc;
        int index;
        int value;
    };
    for (Case c : { Case { colour.dc(), LOGPIXELSX, 96 }, Case { colour.dc(), LOGPIXELSY, 96 },
             Case { colour.dc(), HORZRES, 30 }, Case { colour.dc(), VERTRES, 20 }, Case { colour.dc(), BITSPIXEL, 32 },
             Case { grey.dc(), BITSPIXEL, 8 }, Case { grey.dc(), HORZRES, 7 }, Case { grey.dc(), PLANES, 1 } })
        EXPECT_EQ(GetDeviceCaps(c.dc, c.index), c.value) << c.index;
    // With no clipping set, the clip box is the whole buffer.
    RECT box {};
    EXPECT_EQ(GetClipBox(colour.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 20);
}

TEST(DeviceContext, TheDesktopsDpiScalesScreenContextsFontsAndTextMetricsButNotPixelBuffers)
{
    Canvas buffer(8, 8);
    // The desktop DPI is shared by the whole process, so it has to be back at 96 before the test
    // ends. The checks in between are EXPECTs, which do not leave the test when they fail, so the
    // reset is still reached.
    SetDesktopDpi(144);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 144);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSX), 144);
    // What the imaging engine draws into never depends on the desktop.
    EXPECT_EQ(GetDeviceCaps(buffer.dc(), LOGPIXELSY), 96);
    // The font height is -11 at 96 DPI; times 1.5 that is -16.5, which rounds away from zero to
    // -17.
    EXPECT_EQ(CurrentSystemModel().captionFont.lfHeight, -17);
    EXPECT_EQ(CurrentSystemModel().menuFont.lfHeight, -17);
    // The caption is 19 pixels at 96 DPI, and 28.5 rounds up to 29.
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 29);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 29);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 26);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4) << "borders keep their pixels";
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    SetDesktopDpi(96);
    // The same context now answers 96, so it reads the desktop's DPI on each query rather than
    // keeping the one it was created under.
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 96);
    EXPECT_EQ(CurrentSystemModel().captionFont.lfHeight, -11);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    DeleteDC(memory);
}

TEST(DeviceContext, SettersReturnThePreviousValue)
{
    Canvas canvas(4, 4);
    HDC dc = canvas.dc();
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(dc, RGB(7, 8, 9)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(dc), RGB(7, 8, 9));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // An unknown mode returns 0, sets the error and leaves the old mode in force, as the last
    // check shows.
    EXPECT_EQ(SetBkMode(dc, 77), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
}

TEST(DeviceContext, SaveAndRestoreTheStateStack)
{
    Canvas canvas(50, 50);
    HDC dc = canvas.dc();
    Font font({ u"Arial", -20 });
    // SaveDC returns the new depth of the stack, which is also the level that RestoreDC takes as a
    // positive number.
    EXPECT_EQ(SaveDC(dc), 1);
    SetTextColor(dc, RGB(9, 9, 9));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ stock = SelectObject(dc, font.get());
    // The clip is set while the origin is still 0, so it covers device pixels 10 to 20; the origin
    // moved next does not shift it.
    IntersectClipRect(dc, 10, 10, 20, 20);
    SetViewportOrgEx(dc, 3, 4, nullptr);
    EXPECT_EQ(SaveDC(dc), 2);
    SetTextColor(dc, RGB(1, 1, 1));
    // In device pixels this rectangle starts at 103, 104, clear of the 10 to 20 clip, so nothing
    // is left of the region.
    IntersectClipRect(dc, 100, 100, 200, 200);
    RECT box {};
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);

    // A negative level counts back from the top: -1 undoes the second save only, and the first
    // stays on the stack.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(9, 9, 9));
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 7); // device 10 less the origin 3
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font.get());

    // A positive level is absolute: 1 brings back the state of the first save, before the colour,
    // mode, font, clip and origin were changed.
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), stock);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 50);
    POINT origin {};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0);

    // Nothing is left to restore; levels out of range fail.
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, 0));
    // Getting 1 again shows that the stack was really empty and that the failed restores did not
    // disturb it.
    EXPECT_EQ(SaveDC(dc), 1);
    // Level 2 lies above the only saved one; the failure must keep level 1, which the next line
    // restores.
    EXPECT_FALSE(RestoreDC(dc, 2));
    EXPECT_TRUE(RestoreDC(dc, 1));
}

// A deleted handle must be recognised by every call here, each failing with its own value: FALSE,
// CLR_INVALID, 0 or ERROR.
TEST(DeviceContext, DeadContextsAreRejected)
{
    BYTE pixels[16] {};
    HDC dc = CreatePixelBufferDC({ pixels, 2, 2, 8, GdiPixelFormat::Bgra32 });
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_FALSE(TextOutW(dc, 0, 0, u"x", 1));
    SIZE size {};
    EXPECT_FALSE(GetTextExtentPoint32W(dc, u"x", 1, &size));
    EXPECT_EQ(SaveDC(dc), 0);
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 1, 1), ERROR);

    // This context is alive, so these calls fail because of their arguments alone: null text with
    // a count, a negative count, and no place for the size.
    Canvas canvas(2, 2);
    EXPECT_FALSE(TextOutW(canvas.dc(), 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutW(canvas.dc(), 0, 0, u"x", -1));
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), u"x", 1, nullptr));
}

// A buffer of 0 by 0 is a valid target, not an error: drawing reports success and the clip box is
// empty.
TEST(DeviceContext, EmptyBuffersTakeDrawingWithoutEffect)
{
    HDC dc = CreatePixelBufferDC({ nullptr, 0, 0, 0, GdiPixelFormat::Bgra32 });
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(TextOutW(dc, 0, 0, u"Hello", 5));
    RECT box {};
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
    DeleteDC(dc);
}
