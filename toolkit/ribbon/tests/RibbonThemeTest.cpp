// The ribbon's own look: its metrics from the menu font, the split-button state rows, picture
// choices by size, and what it draws of the ribbon on a real bitmap.
#include "TestRibbon.h"

#include "platform/gdi/Gdi.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/controls/StatusBar.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "toolkit/ribbon/RibbonTheme.h"
#include "toolkit/tabs/TabPaintManager.h"
#include "toolkit/tabs/TabSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A white bitmap to draw on.
class Canvas {
public:
    // The canvas is a memory DC over a bitmap in the screen's format, so the theme draws on it as
    // it would on a window. White is the mark for "nothing drawn here", and the comparisons below
    // rest on that: a picture that paints white pixels cannot be told from one that leaves them
    // alone.
    Canvas(int width, int height)
    {
        m_dc = ::CreateCompatibleDC(nullptr);
        // The bitmap is modelled on the screen DC and not on m_dc: a new memory DC holds a 1 x 1
        // monochrome bitmap, and a bitmap compatible with it would have two colours. The screen DC
        // is needed for this one call and is released right after it.
        m_bitmap = ::CreateCompatibleBitmap(m_screen = ::GetDC(nullptr), width, height);
        ::ReleaseDC(nullptr, m_screen);
        // The DC's first bitmap is kept because GDI does not delete a bitmap that is still
        // selected into a DC; the destructor puts this one back before it deletes m_bitmap and
        // then the DC.
        m_old = ::SelectObject(m_dc, m_bitmap);
        CDC::FromHandle(m_dc)->FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    }
    ~Canvas()
    {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    CDC* DC() const { return CDC::FromHandle(m_dc); }
    // The mask leaves the three colour bytes, so theme colours are compared after the same mask.
    // Outside the bitmap GetPixel returns CLR_INVALID, which the mask turns into white: a point
    // beyond the edge reads as untouched, so a canvas must be large enough for the places a test
    // looks at.
    COLORREF At(int x, int y) const { return ::GetPixel(m_dc, x, y) & 0xFFFFFF; }
    // Pixels of `area` outside `skip` that differ from `other`.
    int Differences(const Canvas& other, const CRect& area, const CRect& skip = CRect()) const
    {
        // Right and bottom are exclusive, as in CRect, so an area of (0, 0, 2, 2) compares four
        // pixels. An empty `skip`, the default, contains no point and leaves out nothing. An empty
        // `area` gives 0, which looks like a match, so a caller has to know that its area is not
        // empty.
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (!skip.PtInRect(CPoint(x, y)))
                    count += At(x, y) != other.At(x, y);
        return count;
    }
    // Stops at the first pixel that is not white. For an empty rectangle the answer is TRUE, so
    // EXPECT_FALSE(Untouched(...)) also fails when the rectangle itself is empty.
    BOOL Untouched(const CRect& r) const
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (At(x, y) != RGB(255, 255, 255))
                    return FALSE;
        return TRUE;
    }

private:
    HDC m_dc = nullptr;
    // Valid only inside the constructor; the DC has been released by the time the constructor
    // returns.
    HDC m_screen = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// Row `row` of `count` of the style's picture `name` over `rect`, as the look draws pictures.
::testing::AssertionResult DrawPictureRow(CJQWRibbonTheme* theme, CDC* dc, const CString& name, CRect rect, int row, int count,
    CRect margins, bool keyed = false)
{
    // A missing picture comes back as a failed assertion with the picture's name, so the caller's
    // EXPECT_TRUE reports it instead of the test running into a null pointer. The name is narrowed
    // because the message is a narrow stream.
    CJQWOffice2007Image* image = theme->GetImage(name.GetString());
    if (!image)
        return ::testing::AssertionFailure() << "no picture " << CStringA(name).GetString();
    // Keyed pictures are drawn with magenta as the colour to leave out: where the picture holds
    // RGB(255, 0, 255) the canvas keeps what it had. The flag has to agree with how the theme
    // draws the same picture, or magenta corners show up as differences.
    if (keyed)
        image->DrawImage(dc, rect, image->GetSource(row, count), margins, RGB(255, 0, 255));
    else
        image->DrawImage(dc, rect, image->GetSource(row, count), margins);
    return ::testing::AssertionSuccess();
}

// Makes a fresh ribbon theme the global paint manager for each test and takes it away afterwards.
// The test ribbon is not created here: a test that needs one calls m_test.Create with its own
// size, after any change to the theme that the layout should see.
class RibbonThemeTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        m_theme = new CJQWRibbonTheme;
        // The theme is installed before its metrics are refreshed and before a test creates a
        // ribbon, because the ribbon takes its paint interface, tab strip manager and heights from
        // the theme it finds.
        SetGlobalPaintManager(m_theme);
        m_theme->RefreshMetrics();
    }
    void TearDown() override
    {
        // The ribbon's windows go first, while the theme they draw with is still the global one;
        // then look 0 takes its place. Tests that never called Create, or that destroyed the
        // ribbon themselves, come through here as well.
        m_test.Destroy();
        SetGlobalPaintTheme(0);
        testkit::DesktopTest::TearDown();
    }
    // Created in SetUp and handed to SetGlobalPaintManager. The fixture does not release it, so a
    // test must not use this pointer once it has set another global look.
    CJQWRibbonTheme* m_theme = nullptr;
    TestRibbon m_test;
};

} // namespace

// Runs CalcMetrics on numbers alone, without a window or an installed theme. The table has two
// sizes of result: font height 11 with rows of 22, and font height 15 with rows of 30. The sign of
// the menu font's height does not matter (12 and -12 agree), and a font of 8 still gives 11, so
// small fonts do not shrink the ribbon below that.
TEST(RibbonThemeRules, MetricsFollowTheMenuFont)
{
    struct Case {
        int menuFont, setting;
        int h, base, row, tab, caption, arrow;
    };
    const Case cases[] = {
        { -12, 0, 11, 22, 22, 23, 17, 12 },
        { 12, 0, 11, 22, 22, 23, 17, 12 },
        { -15, 0, 15, 28, 30, 32, 22, 14 },
        { -8, 0, 11, 22, 22, 23, 17, 12 },
        // A setting above 11 wins over the menu font; one of 11 or less does not.
        { -12, 15, 15, 28, 30, 32, 22, 14 },
        { -15, 11, 15, 28, 30, 32, 22, 14 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.menuFont << "/" << c.setting);
        const JQW_RIBBON_METRICS m = CJQWRibbonTheme::CalcMetrics(c.menuFont, c.setting);
        EXPECT_EQ(m.fontHeight, c.h);
        EXPECT_EQ(m.baseTextHeight, c.base);
        EXPECT_EQ(m.rowHeight, c.row);
        EXPECT_EQ(m.tabHeight, c.tab);
        EXPECT_EQ(m.groupCaptionHeight, c.caption);
        EXPECT_EQ(m.splitArrowWidth, c.arrow);
        // The division is done in whole numbers and cuts off: a height of 11 gives 1320 / 96 = 13,
        // and 15 gives 1800 / 96 = 18. Multiplying first matters, as 120 / 96 on its own would be
        // 1.
        EXPECT_EQ(m.cellHeight, c.h * 120 / 96);
    }
}

TEST(RibbonThemeRules, ContextColourNamesAndPictureSizes)
{
    const char16_t* names[] = { u"", u"BLUE", u"YELLOW", u"GREEN", u"RED", u"PURPLE", u"CYAN", u"ORANGE", u"" };
    // The range takes in both ends on purpose: 0 (no context) and 8 (one past the last colour)
    // must give an empty name and not read outside the names.
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(CJQWRibbonTheme::GetContextColorName(i), CString(names[i])) << i;
    // The colour name is a piece of a picture name, put together at run time, so its spelling has
    // to match the style's pictures. Colour 4 gives CONTEXTTAB + RED.
    CString red = u"CONTEXTTAB";
    red += CJQWRibbonTheme::GetContextColorName(4);
    EXPECT_EQ(red, CString(u"CONTEXTTABRED"));

    // The limits are tested from both sides. A toolbar button 32 pixels high still takes the 22
    // picture and one of 33 takes the 50 picture.
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetToolBarButtonImage(32)), u"TOOLBARBUTTONS22");
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetToolBarButtonImage(33)), u"TOOLBARBUTTONS50");
    // A height of 60 does not make up for a width of 54: the larger picture is taken at 55 x 55.
    // With FALSE as the second argument even that size keeps the plain picture.
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetSystemButtonImage(CSize(54, 60), TRUE)), u"FRAMESYSTEMBUTTON");
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetSystemButtonImage(CSize(55, 55), TRUE)), u"FRAMESYSTEMBUTTON52");
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetSystemButtonImage(CSize(55, 55), FALSE)), u"FRAMESYSTEMBUTTON");
}

// The two halves of a split button choose their picture rows separately from one shared state, and
// the table pins both answers side by side. When one half is under the mouse the other still shows
// that it belongs to a hot button: hot on the arrow gives command row 5 and arrow row 0.
TEST(RibbonThemeRules, SplitButtonRows)
{
    // hot, pressed, enabled, checked, popped up -> command row, arrow row (-1 nothing).
    struct Case {
        const char* name;
        int S, P, E, C, U;
        int command, arrow;
    };
    // Some rows differ in one value only. Hot 1 on a disabled button comes from the mouse and
    // draws nothing, while 2 and 3 give rows 5 and 4. Pressed 1 without hot means that the mouse
    // has left the button, which then looks merely hot (5, 4), or checked (2, 4) if it is checked;
    // pressed 2 comes from the keyboard and needs no hot state.
    const Case cases[] = {
        { "idle", 0, 0, 1, 0, 0, -1, -1 },
        { "disabled", 0, 0, 0, 0, 0, -1, -1 },
        { "disabled, hot by keyboard", 2, 0, 0, 0, 0, 5, 4 },
        { "disabled, hot on the first part", 3, 0, 0, 0, 0, 5, 4 },
        { "disabled, hot with the mouse", 1, 0, 0, 0, 0, -1, -1 },
        { "hot", 1, 0, 1, 0, 0, 5, 4 },
        { "hot on the command part", 3, 0, 1, 0, 0, 0, 4 },
        { "hot on the arrow part", 4, 0, 1, 0, 0, 5, 0 },
        { "hot and pressed", 1, 1, 1, 0, 0, 1, 0 },
        { "pressed by keyboard", 0, 2, 1, 0, 0, 1, 0 },
        { "pressed elsewhere", 0, 1, 1, 0, 0, 5, 4 },
        { "popped up", 1, 0, 1, 0, 1, 5, 2 },
        { "checked", 0, 0, 1, 1, 0, 2, 4 },
        { "checked and hot", 1, 0, 1, 1, 0, 3, 4 },
        { "checked, hot on the arrow", 4, 0, 1, 1, 0, 3, 0 },
        { "checked and pressed", 1, 1, 1, 1, 0, 1, 0 },
        { "checked, pressed elsewhere", 0, 1, 1, 1, 0, 2, 4 },
        // The command part disabled on its own (enabled 4) and the arrow part (enabled 3).
        { "command part off, hot", 1, 0, 4, 0, 0, 4, 4 },
        { "command part off, idle", 0, 0, 4, 0, 0, -1, -1 },
        { "arrow part off, hot", 1, 0, 3, 0, 0, 5, 3 },
        { "arrow part off, idle", 0, 0, 3, 0, 0, -1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions get the same five values in the same order. With the extra TRUE of the
        // joined form the answers move down by one, so the -1 of an idle button becomes row 0 and
        // an idle joined button does get a background, while hot goes from 5 and 4 to 6 and 5.
        EXPECT_EQ(CJQWRibbonTheme::GetSplitCommandRow(c.S, c.P, c.E, c.C, c.U), c.command);
        EXPECT_EQ(CJQWRibbonTheme::GetSplitArrowRow(c.S, c.P, c.E, c.C, c.U), c.arrow);
        // Joined controls have the idle row on top.
        EXPECT_EQ(CJQWRibbonTheme::GetSplitCommandRow(c.S, c.P, c.E, c.C, c.U, TRUE), c.command + 1);
        EXPECT_EQ(CJQWRibbonTheme::GetSplitArrowRow(c.S, c.P, c.E, c.C, c.U, TRUE), c.arrow + 1);
    }
}

TEST(RibbonThemeRules, ToolBarButtonRows)
{
    // Fills the five fields the row depends on here; the rest of the paint state keeps its
    // defaults. The arguments stand in the order selected, pressed, enabled, checked, popup open.
    auto state = [](bool selected, int pressed, bool enabled, bool checked, bool popup) {
        JQW_PAINT_STATE s;
        s.selected = selected;
        s.pressed = pressed;
        s.enabled = enabled;
        s.checked = checked;
        s.popupOpen = popup;
        return s;
    };
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(false, 0, true, false, false), FALSE), -1) << "idle: no background";
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, true, false, false), FALSE), 0);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 1, true, false, false), FALSE), 1);
    // Pressed 2, from the keyboard, shows the pressed row without the button being hot. Pressed 1,
    // from the mouse, does so only while the button is also hot; in the next check the mouse has
    // left it and the row falls back to 0, the hot one.
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(false, 2, true, false, false), FALSE), 1);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(false, 1, true, false, false), FALSE), 0);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(false, 0, true, true, false), FALSE), 2);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, true, true, false), FALSE), 3);
    // A button whose popup is open takes row 2, the same as a checked one, even though it is hot
    // as well.
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, true, false, true), FALSE), 2);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, false, false, false), FALSE), -1);
    // The last argument lets a disabled button that is selected take the hot row. Without it, as
    // in the check before, the same state gives -1 and no background.
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, false, false, false), TRUE), 0);
}

TEST_F(RibbonThemeTest, TheRibbonTakesTheThemesMetricsAndDrawing)
{
    // The theme has the ribbon's paint interface as a base class, which need not start at the same
    // address as the theme itself. The cast makes the expected pointer the one to that base.
    EXPECT_EQ(JQWGetRibbonPaint(m_theme), static_cast<CJQWRibbonPaint*>(m_theme));
    m_test.Create(CRect(0, 0, 900, 400), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CJQWRibbonBar* ribbon = m_test.ribbon;
    EXPECT_EQ(ribbon->GetRibbonPaint(), static_cast<CJQWRibbonPaint*>(m_theme));
    EXPECT_EQ(ribbon->GetTabPaintManager(), m_theme->GetTabPaintManager());
    EXPECT_EQ(ribbon->GetTabStripHeight(), m_theme->GetTabHeight());
    NONCLIENTMETRICSW metrics {};
    // SystemParametersInfo checks the size field, so it is set before the call. The expected
    // metrics are worked out from this machine's own menu font, so the test does not depend on a
    // particular font size.
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const JQW_RIBBON_METRICS expected = CJQWRibbonTheme::CalcMetrics(metrics.lfMenuFont.lfHeight, 0);
    EXPECT_EQ(m_theme->GetTabHeight(), expected.tabHeight);
    EXPECT_EQ(m_theme->GetControlRowHeight(), expected.rowHeight);
    EXPECT_EQ(m_theme->m_baseTextHeight, expected.baseTextHeight);

    // An idle enabled toolbar button draws no background; a hot one does.
    {
        // The canvas is larger than the 40 x 32 button, so an idle button that painted outside its
        // rectangle would be noticed too. A default paint state stands for an enabled button at
        // rest.
        Canvas canvas(60, 40);
        JQW_PAINT_STATE idle;
        m_theme->DrawRectangle(canvas.DC()->GetSafeHdc(), CRect(0, 0, 40, 32), idle);
        EXPECT_TRUE(canvas.Untouched(CRect(0, 0, 60, 40)));
        JQW_PAINT_STATE hot;
        hot.selected = true;
        m_theme->DrawRectangle(canvas.DC()->GetSafeHdc(), CRect(0, 0, 40, 32), hot);
        EXPECT_FALSE(canvas.Untouched(CRect(0, 0, 40, 32)));
    }

    // Context headers stop at the first whose picture is missing (colour 8 has none).
    ribbon->AddTab(u"Second")->SetContext(8, u"Unknown");
    // With the test ribbon's own Format tab this makes three contexts in a row: Format, Second and
    // Third. Third has a colour with a picture, so when its header stays white that can only be
    // because the drawing stopped at Second.
    ribbon->AddTab(u"Third")->SetContext(jqwRibbonContextGreen, u"Green");
    // Headers are made by the layout, not by SetContext, so the bar is laid out again before they
    // are counted.
    ribbon->OnRecalcLayout();
    m_test.Pump();
    ASSERT_EQ(ribbon->GetContextHeaders().size(), 3u);
    {
        CRect client;
        ribbon->GetClientRect(&client);
        Canvas canvas(client.Width(), client.Height());
        m_theme->DrawContextHeaders(canvas.DC(), ribbon);
        const CRect first = ribbon->GetContextHeaders()[0]->m_rcRect;
        const CRect third = ribbon->GetContextHeaders()[2]->m_rcRect;
        EXPECT_FALSE(canvas.Untouched(first));
        EXPECT_TRUE(canvas.Untouched(third));
    }
}

// The edge of a minimized ribbon is two lines at its very bottom, the shadow in the last row but
// one and the highlight in the last. With the quick-access toolbar below the ribbon, the toolbar's
// frame takes that place.
TEST_F(RibbonThemeTest, AMinimizedRibbonDrawsItsEdgeUnlessTheToolbarIsBelow)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = m_test.ribbon;
    // A colour of -1 means that the style did not supply it. Masked to three bytes it would be
    // white, the colour of an empty canvas, and the check below would pass with nothing drawn.
    ASSERT_NE(m_theme->m_clrMinimizedEdgeShadow, COLORREF(-1));
    ribbon->SetMinimized(TRUE);
    m_test.Pump();
    CRect client;
    ribbon->GetClientRect(&client);
    {
        Canvas canvas(client.Width(), client.Height());
        m_theme->FillRibbonBar(canvas.DC(), ribbon);
        EXPECT_EQ(canvas.At(10, client.bottom - 2), m_theme->m_clrMinimizedEdgeShadow & 0xFFFFFF);
        EXPECT_EQ(canvas.At(10, client.bottom - 1), m_theme->m_clrMinimizedEdgeHighlight & 0xFFFFFF);
    }
    ribbon->SetQuickAccessBelow(TRUE);
    m_test.Pump();
    // Moving the toolbar below changes the bar's height, so the client rectangle is read again
    // before a canvas is made from it.
    ribbon->GetClientRect(&client);
    {
        Canvas canvas(client.Width(), client.Height());
        m_theme->FillRibbonBar(canvas.DC(), ribbon);
        // The toolbar's frame stands at the bottom instead; left of it, the face.
        const COLORREF face = m_theme->m_clrRibbonFace & 0xFFFFFF;
        const CRect qat = ribbon->GetQuickAccessRect();
        EXPECT_GE(qat.top, 0);
        // A point just inside the toolbar's place, 8 pixels in and 4 down, shows that something is
        // painted there. Which colour it has is not checked.
        EXPECT_NE(canvas.At(qat.left + 8, qat.top + 4), RGB(255, 255, 255));
        (void)face;
    }
}

// One picture holds ten rows, 0 to 4 for the up button and 5 to 9 for the down button, in the same
// order: at rest, hot as part of the control, hot itself, pressed, disabled. Hot or pressed 3
// means the up part and 4 the down part, so { TRUE, 4, 0 } gives up row 1 and down row 7.
TEST(RibbonThemeRules, SpinButtonRows)
{
    struct Case {
        BOOL enabled;
        int hot, pressed, up, down;
    } const cases[] = {
        { FALSE, 0, 0, 4, 9 }, { FALSE, 3, 3, 4, 9 }, // disabled wins over everything
        { TRUE, 0, 0, 0, 5 },  { TRUE, 1, 0, 1, 6 },  // idle, hot on the whole control
        { TRUE, 3, 0, 2, 6 },  { TRUE, 4, 0, 1, 7 },  // hot on one part only
        { TRUE, 3, 3, 3, 6 },  { TRUE, 4, 4, 1, 8 },  // pressed on the part under the mouse
        { TRUE, 0, 3, 0, 5 },                          // pressed without hot draws the idle rows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CJQWRibbonTheme::GetSpinUpRow(c.enabled, c.hot, c.pressed), c.up) << c.hot << "/" << c.pressed;
        EXPECT_EQ(CJQWRibbonTheme::GetSpinDownRow(c.enabled, c.hot, c.pressed), c.down) << c.hot << "/" << c.pressed;
    }
}

// Position 5 is the popup position. The separator belongs to the control that follows it and
// stands in the two pixels above that control: with the control's top at 20, the darker line is at
// 18 and the lighter at 19.
TEST_F(RibbonThemeTest, PopupSeparatorsAreTwoLinesOrAColumnLine)
{
    CJQWCommandBar bar;
    bar.SetType(jqwBarTypePopup);
    bar.SetBarPosition(5);
    CJQWControlButton control;
    control.SetRect(CRect(0, 20, 100, 40));
    control.SetRowRect(CRect(0, 20, 100, 40));
    Canvas canvas(120, 60);
    // The same call measures with FALSE and draws with TRUE. Both return 2 x 2, the room that the
    // separator takes.
    EXPECT_EQ(m_theme->DrawCommandBarSeparator(canvas.DC(), &bar, &control, FALSE), CSize(2, 2));
    EXPECT_EQ(m_theme->DrawCommandBarSeparator(canvas.DC(), &bar, &control, TRUE), CSize(2, 2));
    EXPECT_EQ(canvas.At(90, 18), RGB(197, 197, 197));
    EXPECT_EQ(canvas.At(90, 19), RGB(245, 245, 245));
    // The control's right edge is exclusive: column 90 carries the lines, column 100 is already
    // past them.
    EXPECT_EQ(canvas.At(100, 18), RGB(255, 255, 255));
    // Inside the icon column nothing is drawn.
    EXPECT_EQ(canvas.At(1, 18), RGB(255, 255, 255));

    // A control that starts a new column gets a vertical line left of it over its row.
    Canvas column(120, 60);
    // The control now starts at 50 while its row still runs from 20 to 40, as set above. The
    // vertical line stands two pixels left of the control, at 48, and reaches past the row at both
    // ends: it is there at 19 and at 40.
    control.SetRect(CRect(50, 20, 100, 40));
    control.SetWrap(TRUE);
    m_theme->DrawCommandBarSeparator(column.DC(), &bar, &control, TRUE);
    EXPECT_EQ(column.At(48, 19), RGB(197, 197, 197));
    EXPECT_EQ(column.At(48, 40), RGB(197, 197, 197));
    // Together the two areas cover the canvas except for column 48, so the line is one pixel wide
    // and nothing else is drawn, the two horizontal lines of a normal separator included.
    EXPECT_TRUE(column.Untouched(CRect(0, 0, 48, 60)));
    EXPECT_TRUE(column.Untouched(CRect(49, 0, 120, 60)));
}

// DrawSpecialControl has two jobs. Called with FALSE it places the button in the given bar size,
// and called with TRUE it draws the button at the rectangle it has. At positions 0 and 1 the
// button takes the last 12 of the width, 88 to 100 of 100; at 2 and 3 the last 12 of the height,
// 12 to 24 of 24.
TEST_F(RibbonThemeTest, TheExpandButtonTakesTheLastTwelvePixelsAndItsPicture)
{
    CJQWCommandBar bar;
    CJQWControlButton control;
    struct Case {
        int position;
        CRect expected;
    } const cases[] = {
        { 0, CRect(88, 0, 100, 24) }, { 1, CRect(88, 0, 100, 24) },
        { 2, CRect(0, 12, 100, 24) }, { 3, CRect(0, 12, 100, 24) },
    };
    for (const Case& c : cases) {
        bar.SetBarPosition(c.position);
        // Placing needs no DC, so none is passed. The result is read back from the control's
        // rectangle and not from the return value.
        m_theme->DrawSpecialControl(nullptr, 0, &control, &bar, FALSE, CSize(100, 24));
        EXPECT_EQ(control.GetRect(), c.expected) << c.position;
    }
    bar.SetBarPosition(0);
    control.SetRect(CRect(10, 2, 22, 26));
    Canvas idle(40, 30), hot(40, 30);
    EXPECT_EQ(m_theme->DrawSpecialControl(idle.DC(), 0, &control, &bar, TRUE, CSize(22, 26)), CSize(0, 0));
    EXPECT_FALSE(idle.Untouched(CRect(10, 2, 22, 26)));
    EXPECT_TRUE(idle.Untouched(CRect(0, 0, 9, 30)));
    // The same control is drawn twice with one change between the drawings, so a difference
    // between the canvases can only come from the hot state.
    control.SetSelected(1);
    m_theme->DrawSpecialControl(hot.DC(), 0, &control, &bar, TRUE, CSize(22, 26));
    // The hot picture row differs from the idle one.
    bool differs = false;
    for (int y = 2; y < 26 && !differs; ++y)
        for (int x = 10; x < 22 && !differs; ++x)
            differs = idle.At(x, y) != hot.At(x, y);
    EXPECT_TRUE(differs);
}

TEST_F(RibbonThemeTest, AStatusBarWithoutPanesIsLightUpToThreePixelsBeforeItsEnd)
{
    // A plain window is enough here: FillStatusBar takes a CWnd, and one that has no panes to ask
    // about is lit along its whole length except for the last 3 pixels.
    CWnd bar;
    ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 200, 22, nullptr, nullptr));
    CJQWOffice2007Image* light = m_theme->GetImage(u"STATUSBARLIGHT");
    ASSERT_NE(light, nullptr);
    Canvas canvas(200, 22), alone(200, 22);
    m_theme->FillStatusBar(canvas.DC(), &bar);
    // The reference is the light picture drawn alone over the expected width, 200 - 3 = 197.
    // Columns 0 and 196 are the first and the last of it, so a picture stretched to another width
    // is likely to show at one of them.
    light->DrawImage(alone.DC(), CRect(0, 0, 197, 22), light->GetSource(0, 1), CRect(0, 0, 0, 0));
    for (int y : { 0, 11, 21 }) {
        EXPECT_EQ(canvas.At(0, y), alone.At(0, y));
        EXPECT_EQ(canvas.At(196, y), alone.At(196, y));
    }
    // Past the light part the divider and the dark part cover the rest.
    EXPECT_FALSE(canvas.Untouched(CRect(197, 0, 200, 22)));
    bar.DestroyWindow();
}

// A status bar with panes: the light picture ends 3 pixels before the first pane's right edge,
// the divider follows at its own width and the dark picture covers the rest.
TEST_F(RibbonThemeTest, AStatusBarWithPanesIsLightUpToItsFirstPane)
{
    // The status bar is a common control, whose window class has to be registered before Create
    // can use it.
    InitCommonControls();
    m_test.Create(CRect(0, 0, 600, 300), FALSE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CJQWStatusBar status;
    ASSERT_TRUE(status.Create(m_test.frame));
    const UINT panes[] = { 0, 0 };
    status.SetIndicators(panes, 2);
    status.SetPaneInfo(0, 0, SBPS_NOBORDERS, 150);
    status.SetPaneInfo(1, 0, SBPS_NOBORDERS, 100);
    // The bar is placed by hand and then laid out, so that the pane rectangle read below is the
    // one the bar is painted with.
    status.SetWindowPos(nullptr, 0, 250, 500, 22, SWP_NOZORDER | SWP_NOACTIVATE);
    status.RecalcLayout();
    status.Invalidate();
    m_test.Pump();
    CRect first;
    status.GetItemRect(0, &first);
    ASSERT_GT(first.right, 20);
    CRect client;
    status.GetClientRect(&client);
    // This leaves room to the right of the first pane for the divider and for the dark samples,
    // one of which lies 40 pixels before the right end.
    ASSERT_GT(client.right, first.right + 40);
    CJQWOffice2007Image* light = m_theme->GetImage(u"STATUSBARLIGHT");
    CJQWOffice2007Image* divider = m_theme->GetImage(u"STATUSBARDEVIDER");
    CJQWOffice2007Image* dark = m_theme->GetImage(u"STATUSBARDARK");
    ASSERT_TRUE(light && divider && dark);
    // `end` is the first column after the light part and `after` the first column of the dark one.
    // If the pane ended at 150, the light picture would end at 147 and the dark one would start at
    // 147 plus the divider's width.
    const int end = first.right - 3, after = end + divider->GetWidth();
    Canvas alone(client.Width(), client.Height());
    light->DrawImage(alone.DC(), CRect(0, 0, end, client.bottom), light->GetSource(0, 1), CRect(0, 0, 0, 0));
    dark->DrawImage(alone.DC(), CRect(after, 0, client.right, client.bottom), dark->GetSource(0, 1), CRect(0, 0, 0, 0));
    // The two pictures have to differ next to the border. If they had the same colour there, the
    // samples below would match wherever the border stood.
    ASSERT_NE(alone.At(end - 1, 1), alone.At(after + 1, 1));

    // What is compared is the window as painted on the desktop, so the path from the status bar's
    // own painting to the theme is tested too. The sampled columns are the two ends of the light
    // part, the first dark column and one further on.
    const testkit::Capture shot = testkit::CaptureClient(status.GetSafeHwnd());
    for (int y : { 1, client.bottom / 2 })
        for (int x : { 1, end - 1, after, client.right - 40 })
            EXPECT_EQ(shot.ColorAt(x, y), alone.At(x, y)) << x << "," << y;
    status.DestroyWindow();
}

TEST_F(RibbonThemeTest, KeyTipsAndPopupsLoseTheirCornerPixels)
{
    CJQWCommandBarKeyboardTip tip(nullptr, nullptr, u"F", CPoint(0, 0), 0, TRUE);
    ASSERT_TRUE(tip.CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), u"F", WS_POPUP, 10, 10, 20, 16, nullptr, nullptr));
    // With TRUE and no DC the call only gives the tip's window its shape; the drawing follows
    // further down with FALSE.
    m_theme->DrawKeyboardTip(nullptr, &tip, TRUE);
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first and
    // used for both windows. It answers ERROR for a window without a region. The copy belongs to
    // the test, which deletes it at the end.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(tip.GetSafeHwnd(), region), ERROR);
    // The tip is 20 x 16, so (0, 0) and (19, 15) are opposite corners. The neighbours (1, 0) and
    // (0, 1) still belong to the window: a single pixel is cut from the corner.
    EXPECT_FALSE(::PtInRegion(region, 0, 0));
    EXPECT_FALSE(::PtInRegion(region, 19, 15));
    EXPECT_TRUE(::PtInRegion(region, 1, 0));
    EXPECT_TRUE(::PtInRegion(region, 0, 1));

    // Drawn: a frame in the border colour around a gradient, the keys in the middle.
    Canvas canvas(20, 16);
    m_theme->DrawKeyboardTip(canvas.DC(), &tip, FALSE);
    EXPECT_EQ(canvas.At(0, 8), canvas.At(19, 8));
    // The frame takes rows 0 and 15 of the 16, so 1 and 14 are the first and the last row of the
    // gradient. Column 1 is used because the keys are drawn in the middle.
    EXPECT_NE(canvas.At(1, 1), canvas.At(1, 14));
    EXPECT_NE(canvas.At(0, 8), canvas.At(1, 8));
    // The frame and the gradient's ends are the style's tooltip colours, light at the top.
    CJQWOffice2007ImageSet* set = m_theme->GetImageSet();
    EXPECT_EQ(canvas.At(0, 8), set->GetImageColor(u"Window", u"TooltipBorder"));
    // The end rows of a gradient may be a step or so away from the end colours, depending on how
    // it is divided into rows, so each channel may be off by 4. The frame is a plain colour and is
    // compared exactly above.
    for (const auto& [y, key] : { std::pair { 1, u"TooltipLight" }, std::pair { 14, u"TooltipDark" } }) {
        const COLORREF style = set->GetImageColor(u"Window", key), drawn = canvas.At(1, y);
        EXPECT_NEAR(GetRValue(drawn), GetRValue(style), 4) << y;
        EXPECT_NEAR(GetGValue(drawn), GetGValue(style), 4) << y;
        EXPECT_NEAR(GetBValue(drawn), GetBValue(style), 4) << y;
    }
    tip.DestroyWindow();

    // Only bars at the popup position are shaped.
    CJQWCommandBar bar;
    ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr));
    bar.SetBarPosition(0);
    m_theme->SetCommandBarRegion(&bar);
    // A bar at position 0 must be left without a region altogether, which is what ERROR stands for
    // here. The same window gets one as soon as its position is 5.
    EXPECT_EQ(::GetWindowRgn(bar.GetSafeHwnd(), region), ERROR);
    bar.SetBarPosition(5);
    m_theme->SetCommandBarRegion(&bar);
    ASSERT_NE(::GetWindowRgn(bar.GetSafeHwnd(), region), ERROR);
    EXPECT_FALSE(::PtInRegion(region, 29, 0));
    ::DeleteObject(region);
    bar.DestroyWindow();
}

// Fields are drawn from a paint description that says how wide the button is, whether there are
// spin buttons and how the text is drawn; the control itself gives the rectangle and the state.
TEST_F(RibbonThemeTest, FieldsTakeTheEditBackgroundAFrameAndTheirButtons)
{
    CJQWControlButton control;
    control.SetRect(CRect(0, 0, 100, 22));
    JQW_PAINT_FIELD field;
    field.dropDownWidth = 14;
    bool textDrawn = false;
    CRect textRect;
    // The theme calls back for the text with the place left for it. The flag and the rectangle are
    // captured by reference, so the checks can see whether the call came and with what.
    field.drawText = [&](CDC*, CRect rect) {
        textDrawn = true;
        textRect = rect;
    };
    const COLORREF frame = m_theme->GetColor(53) & 0xFFFFFF;
    {
        Canvas canvas(100, 22);
        EXPECT_EQ(m_theme->DrawControlComboBox(canvas.DC(), &control, field, TRUE), CSize(0, 0));
        EXPECT_EQ(canvas.At(0, 10), frame);
        EXPECT_EQ(canvas.At(20, 10), m_theme->m_clrEditFieldBack & 0xFFFFFF);
        EXPECT_TRUE(textDrawn);
        // The text starts 3 pixels in, stays 1 pixel off the top and bottom for the frame, and
        // ends where the 14 pixel button begins: 100 - 14 = 86.
        EXPECT_EQ(textRect, CRect(3, 1, 86, 21));
        // The drop-down button's picture stands at the right.
        EXPECT_NE(canvas.At(90, 3), m_theme->m_clrEditFieldBack & 0xFFFFFF);
    }
    control.SetEnabled(FALSE);
    {
        Canvas canvas(100, 22);
        m_theme->DrawControlComboBox(canvas.DC(), &control, field, TRUE);
        EXPECT_EQ(canvas.At(20, 10), m_theme->GetColor(15) & 0xFFFFFF);
    }

    // An edit with spin buttons: the up and the down button come from different picture rows.
    control.SetEnabled(TRUE);
    // Without a text callback the field is still drawn, so the empty function must be accepted.
    // The spin buttons stand inside the frame, one above the other: columns 82 to 99, rows 1 to 11
    // and 11 to 21.
    field.drawText = nullptr;
    field.spin = true;
    {
        Canvas canvas(100, 22);
        EXPECT_EQ(m_theme->DrawControlEdit(canvas.DC(), &control, field, TRUE), CSize(0, 0));
        EXPECT_EQ(canvas.At(20, 10), m_theme->m_clrEditFieldBack & 0xFFFFFF);
        EXPECT_EQ(canvas.At(0, 10), frame);
        EXPECT_FALSE(canvas.Untouched(CRect(82, 1, 99, 11)));
        EXPECT_FALSE(canvas.Untouched(CRect(82, 11, 99, 21)));
    }
}

// A combo box's drop-down button and an edit's spin buttons show the picture row of their state.
TEST_F(RibbonThemeTest, FieldButtonsShowTheRowOfTheirState)
{
    CJQWOffice2007Image* combo = m_theme->GetImage(u"TOOLBARBUTTONSCOMBODROPDOWN");
    CJQWOffice2007Image* spin = m_theme->GetImage(u"TOOLBARBUTTONSPIN");
    ASSERT_TRUE(combo && spin);
    // These places repeat the theme's layout for a field of 100 x 22. The combo button is the last
    // 14 columns at full height; the two spin buttons share the 20 rows inside the frame, 10 each.
    const CRect button(86, 0, 100, 22), up(82, 1, 99, 11), down(82, 11, 99, 21);
    // Every pixel of `area` the picture drawn alone coloured (all of it for an unkeyed one) is
    // the same in the field as drawn; `skip` is left out (the drop-down arrow over the button).
    auto same = [](const Canvas& drawn, const Canvas& alone, CRect area, CRect skip = CRect()) {
        int differing = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (!skip.PtInRect(CPoint(x, y)) && alone.At(x, y) != RGB(255, 255, 255))
                    differing += drawn.At(x, y) != alone.At(x, y);
        return differing;
    };
    struct ComboCase {
        const char* what;
        BOOL enabled;
        int selected;
        bool dropped;
        int row;
    };
    // The combo picture has five rows. A dropped-down field is selected as well, and row 3 must
    // win over the hot row 2.
    for (const ComboCase& c : { ComboCase { "at rest", TRUE, 0, false, 0 }, ComboCase { "hot", TRUE, 1, false, 2 },
             ComboCase { "dropped down", TRUE, 1, true, 3 }, ComboCase { "disabled", FALSE, 0, false, 4 } }) {
        SCOPED_TRACE(c.what);
        CJQWControlButton control;
        control.SetRect(CRect(0, 0, 100, 22));
        control.SetEnabled(c.enabled);
        control.SetSelected(c.selected);
        JQW_PAINT_FIELD field;
        field.dropDownWidth = 14;
        field.droppedDown = c.dropped;
        Canvas drawn(100, 22), alone(100, 22);
        m_theme->DrawControlComboBox(drawn.DC(), &control, field, TRUE);
        // The reference canvas gets the button picture alone, without field or arrow. The 8 x 8
        // square left out in the next check is where the arrow lies over the button, around its
        // centre at (93, 11).
        combo->DrawImage(alone.DC(), button, combo->GetSource(c.row, 5), CRect(2, 2, 2, 2));
        EXPECT_EQ(same(drawn, alone, button, CRect(89, 7, 97, 15)), 0);
        control.SetSelected(0);
    }
    struct SpinCase {
        const char* what;
        BOOL enabled;
        int hot, pressed;
        int upRow, downRow;
    };
    // The rows are those that GetSpinUpRow and GetSpinDownRow give for the same hot and pressed
    // values; here they are checked in the drawn field. Pressing the up part gives up row 3, while
    // the down part shows row 6, its hot row.
    for (const SpinCase& c : { SpinCase { "at rest", TRUE, 0, 0, 0, 5 }, SpinCase { "hot", TRUE, 1, 0, 1, 6 },
             SpinCase { "hot on the up part", TRUE, 3, 0, 2, 6 }, SpinCase { "up part pressed", TRUE, 3, 3, 3, 6 },
             SpinCase { "hot on the down part", TRUE, 4, 0, 1, 7 }, SpinCase { "down part pressed", TRUE, 4, 4, 1, 8 },
             SpinCase { "disabled", FALSE, 0, 0, 4, 9 } }) {
        SCOPED_TRACE(c.what);
        CJQWControlButton control;
        control.SetRect(CRect(0, 0, 100, 22));
        control.SetEnabled(c.enabled);
        control.SetSelected(c.hot);
        control.SetPressed(c.pressed);
        JQW_PAINT_FIELD field;
        field.spin = true;
        Canvas drawn(100, 22), alone(100, 22);
        m_theme->DrawControlEdit(drawn.DC(), &control, field, TRUE);
        spin->DrawImage(alone.DC(), up, spin->GetSource(c.upRow, 10), CRect(0, 0, 0, 0), RGB(255, 0, 255));
        spin->DrawImage(alone.DC(), down, spin->GetSource(c.downRow, 10), CRect(0, 0, 0, 0), RGB(255, 0, 255));
        // The comparison skips pixels that are white on the reference, so a reference with nothing
        // on it would agree with whatever the theme drew.
        ASSERT_FALSE(alone.Untouched(up));
        EXPECT_EQ(same(drawn, alone, up), 0);
        EXPECT_EQ(same(drawn, alone, down), 0);
        control.SetSelected(0);
    }
}

// The colour behind an edit's window follows its state and its bar: hot fields and fields of
// popups are not painted with the toolbar's edit background.
TEST_F(RibbonThemeTest, AnEditWindowsBackgroundFollowsItsStateAndBar)
{
    struct Case {
        const char* what;
        int barType;
        int selected;
        BOOL enabled;
        COLORREF expected;
    };
    // Hot takes entry 5 on either kind of bar, and a disabled field entry 15. The kind of bar
    // counts only for a field at rest: the toolbar's edit colour, or entry 41 on a popup.
    const Case cases[] = {
        { "at rest on a toolbar", jqwBarTypeNormal, 0, TRUE, m_theme->m_clrEditFieldBack },
        { "hot on a toolbar", jqwBarTypeNormal, 1, TRUE, m_theme->GetColor(5) },
        { "at rest on a popup", jqwBarTypePopup, 0, TRUE, m_theme->GetColor(41) },
        { "hot on a popup", jqwBarTypePopup, 1, TRUE, m_theme->GetColor(5) },
        { "disabled", jqwBarTypeNormal, 0, FALSE, m_theme->GetColor(15) },
    };
    // The toolbar's and the popup's resting colours have to differ, or the table could not tell
    // whether the bar was looked at.
    ASSERT_NE(m_theme->m_clrEditFieldBack, m_theme->GetColor(41));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CJQWCommandBar bar;
        bar.SetType(c.barType);
        CJQWControlEdit edit;
        edit.SetParentBar(&bar);
        edit.SetEnabled(c.enabled);
        edit.SetSelected(c.selected);
        CHARFORMAT2W format;
        // The edit reports its background through its character format, the way its window would
        // get it. The top byte is masked off on both sides, as it is not part of the colour.
        edit.GetCharFormat(format);
        EXPECT_EQ(format.crBackColor & 0xFFFFFF, c.expected & 0xFFFFFF);
        edit.SetSelected(0);
        // The edit is detached while both objects are alive, so that neither is destroyed with a
        // link to the other.
        edit.SetParentBar(nullptr);
    }
}

// Captions of bar controls: the menu bar's colour on a resting menu bar; on menus entry 44 or, when
// disabled, 35; elsewhere entry 46 or, disabled, 60. Hot, pressed or checked controls keep them.
TEST_F(RibbonThemeTest, ControlCaptionsTakeTheRibbonsTextColours)
{
    // Each entry gets its own number as the red value, so the resulting colour names the entry it
    // came from: red 46 means entry 46. Entries 45 and 47 are marked as well although no case
    // expects them; a hot or pressed caption that took one of them would be seen.
    for (int index : { 35, 44, 45, 46, 47, 60 })
        m_theme->m_themeColors[index].SetStandardValue(RGB(index, 100, 200));
    const COLORREF menuBar = m_theme->m_clrMenuBarText;
    // A menu bar colour that the style did not supply would be -1, and the resting menu bar case
    // could then match for the wrong reason.
    ASSERT_NE(menuBar, COLORREF(-1));
    struct Case {
        const char* what;
        int barType;
        int selected, pressed, checked;
        BOOL enabled;
        COLORREF expected;
    };
    // The menu bar's own colour holds only at rest; hot, the menu bar falls back to entry 46 like
    // a toolbar, and disabled to 60. On menus the disabled state decides and a selection on top of
    // it changes nothing.
    const Case cases[] = {
        { "menu bar, at rest", jqwBarTypeMenuBar, 0, 0, 0, TRUE, menuBar },
        { "menu bar, hot", jqwBarTypeMenuBar, 1, 0, 0, TRUE, RGB(46, 100, 200) },
        { "menu bar, disabled", jqwBarTypeMenuBar, 0, 0, 0, FALSE, RGB(60, 100, 200) },
        { "menu, at rest", jqwBarTypePopup, 0, 0, 0, TRUE, RGB(44, 100, 200) },
        { "menu, hot", jqwBarTypePopup, 1, 0, 0, TRUE, RGB(44, 100, 200) },
        { "menu, disabled and hot", jqwBarTypePopup, 2, 0, 0, FALSE, RGB(35, 100, 200) },
        { "toolbar, at rest", jqwBarTypeNormal, 0, 0, 0, TRUE, RGB(46, 100, 200) },
        { "toolbar, hot", jqwBarTypeNormal, 1, 0, 0, TRUE, RGB(46, 100, 200) },
        { "toolbar, checked", jqwBarTypeNormal, 0, 0, 1, TRUE, RGB(46, 100, 200) },
        { "toolbar, pressed by keyboard", jqwBarTypeNormal, 2, 2, 0, TRUE, RGB(46, 100, 200) },
        { "toolbar, disabled", jqwBarTypeNormal, 0, 0, 0, FALSE, RGB(60, 100, 200) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CJQWCommandBar bar;
        bar.SetType(c.barType);
        CJQWControlButton button;
        button.SetParentBar(&bar);
        button.SetEnabled(c.enabled);
        button.SetSelected(c.selected);
        button.SetPressed(c.pressed);
        button.SetChecked(c.checked);
        EXPECT_EQ(m_theme->GetControlTextColor(&button), c.expected);
        button.SetSelected(0);
        button.SetParentBar(nullptr);
    }
}

// A menu opened from a bar under the ribbon look keeps clear of the whole control: the look leaves
// the exclude rectangle as the control's rectangle, where the flat look trims a pixel off it.
TEST_F(RibbonThemeTest, AMenuOpenedFromABarExcludesTheWholeControl)
{
    m_test.Create(CRect(0, 0, 900, 600), FALSE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The two positions stand for a horizontal and a vertical bar, whose menus open on different
    // sides of the control.
    for (const int position : { jqwBarTop, jqwBarLeft }) {
        SCOPED_TRACE(position);
        auto* bar = new CJQWToolBar;
        bar->SetCommandBars(m_test.bars);
        bar->SetBarPosition(position);
        // Without the expand button the bar's layout holds nothing but the popup control, and the
        // window is sized from exactly that.
        bar->SetShowExpandButton(FALSE);
        ASSERT_TRUE(bar->CreateToolBarWindow(m_test.frame, FALSE));
        auto* control = static_cast<CJQWControlPopup*>(bar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
        control->SetCaption(CString(u"Menu"));
        CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_test.bars);
        popup->SetSite(m_test.frame);
        popup->GetControls()->Add(JQW_CONTROL_BUTTON, 700)->SetCaption(CString(u"Item"));
        control->SetCommandBar(popup);
        const bool vertical = position == jqwBarLeft;
        // The layout call gives the bar's size and places its control. It has to come before the
        // popup is opened, because the exclude rectangle is taken from the control's place.
        const CSize size = bar->CalcDynamicLayout(400, vertical ? LM_VERTDOCK : LM_HORZ | LM_HORZDOCK | LM_COMMIT);
        bar->MoveWindow(200, 200, size.cx, size.cy);
        m_test.Pump();
        ASSERT_TRUE(bar->OpenControlPopup(control->GetIndex()));
        m_test.Pump();
        ASSERT_TRUE(popup->IsVisible());
        // The exclude rectangle is in screen coordinates and the control's rectangle in those of
        // the bar, so the latter is converted before they are compared.
        CRect item = control->GetRect();
        bar->ClientToScreen(&item);
        EXPECT_EQ(popup->GetExcludeRect(), item);
        // The menu is closed by ending the tracking, and the messages are handled, before the
        // objects go. Then the test gives up the references it holds from CreatePopupBar and from
        // new; the bar's window is destroyed before its reference is given up.
        bar->SetTrackingMode(0);
        m_test.Pump();
        popup->InternalRelease();
        bar->DestroyWindow();
        bar->InternalRelease();
    }
}

// Marks, button and menu backgrounds, the status bar's gripper and the menu glyphs draw the state
// row of their picture that the control's state names, over the place their operation gives.
TEST_F(RibbonThemeTest, ControlPicturesDrawTheRowOfTheirState)
{
    using Draw = std::function<void(CDC*)>;
    // Row `row` of `count` of picture `name`, as the look draws pictures.
    auto row = [this](const WCHAR* name, CRect rect, int row, int count, CRect margins, bool keyed) -> Draw {
        // The drawing runs later, from the table, when this helper has long returned, so name,
        // rectangle and margins are captured by value. The inner EXPECT_TRUE reports a missing
        // picture under the trace of the case that uses it.
        return [=, this](CDC* dc) { EXPECT_TRUE(DrawPictureRow(m_theme, dc, name, rect, row, count, margins, keyed)); };
    };
    // `selected` says that the button is hot and `selection` how it became so; 1 is the mouse. The
    // keyboard's values 2 and 3 matter for disabled items and have tests of their own below.
    auto state = [](bool selected, int pressed, bool enabled, bool checked, int barType, int position) {
        JQW_PAINT_STATE s;
        s.selected = selected;
        s.selection = selected ? 1 : 0;
        s.pressed = pressed;
        s.enabled = enabled;
        s.checked = checked;
        s.barType = barType;
        s.position = position;
        return s;
    };
    auto rectangle = [this](CRect rect, JQW_PAINT_STATE s) -> Draw {
        return [=, this](CDC* dc) { m_theme->DrawRectangle(dc->GetSafeHdc(), rect, s); };
    };
    // The mark's rectangle is the same 13 x 13 square as `mark` below; the two have to be changed
    // together.
    auto check = [this](bool selected, int pressed, int checked, bool enabled) -> Draw {
        return [=, this](CDC* dc) { m_theme->DrawCheckMark(dc, CRect(4, 4, 17, 17), TRUE, selected, pressed, checked, enabled); };
    };
    auto radio = [this](bool selected, int pressed, int checked, bool enabled) -> Draw {
        return [=, this](CDC* dc) { m_theme->DrawRadioMark(dc, CRect(4, 4, 17, 17), TRUE, selected, pressed, checked, enabled); };
    };
    CJQWControlButton item;
    item.SetRect(CRect(0, 0, 120, 22));
    const CRect mark(4, 4, 17, 17), none(0, 0, 0, 0), four(4, 4, 4, 4), eight(8, 8, 8, 8);
    CJQWOffice2007Image* glyph = m_theme->GetImage(u"MENUPOPUPGLYPH");
    CJQWOffice2007Image* gripper = m_theme->GetImage(u"STATUSBARGRIPPER");
    ASSERT_TRUE(glyph && gripper);
    const CSize glyphSize = glyph->GetSource(0, 2).Size(), gripperSize = gripper->GetExtent();
    // The glyph starts 14 pixels before the item's right edge (120 - 14 = 106) and is centred on
    // the item's middle row, 11. One 7 pixels high would stand from row 8 to row 15.
    const CRect glyphAt(106, 11 - glyphSize.cy / 2, 106 + glyphSize.cx, 11 - glyphSize.cy / 2 + glyphSize.cy);
    // Bars without windows fill what the DC shows.
    auto fill = [this](int position) -> Draw {
        // The bar is made at the moment of drawing and needs no window. What it fills is therefore
        // the canvas, and `whole` below has to be the canvas size, 120 x 40.
        return [=, this](CDC* dc) {
            CJQWCommandBar bar;
            bar.SetBarPosition(position);
            m_theme->FillCommandBar(dc, &bar);
        };
    };
    const CRect whole(0, 0, 120, 40);
    // A disabled split button hot by keyboard: command row 5, arrow row 4 and the disabled arrow.
    CJQWControlButton split;
    split.SetRect(CRect(10, 4, 70, 26));
    split.SetEnabled(FALSE);
    split.SetSelected(2);
    // The arrow part's width depends on the menu font and is read from the theme. With 12 the
    // command part runs from 10 to 58 and the arrow part from 58 to 70.
    const int arrowWidth = m_theme->m_toolBarSplitWidth;
    // A hot split button with its caption below the icon: the "50" pictures, the arrow part a band
    // at the bottom, no arrow glyph.
    CJQWControlButton large;
    large.SetRect(CRect(10, 0, 50, 40));
    large.SetStyle(JQW_STYLE_LARGE);
    large.SetSelected(1);
    const int band = m_theme->GetSplitDropDownWidth();
    // The two parts meet at 40 - band without a gap. These expectations capture by reference,
    // which works because the table is used up inside this test.
    auto largeExpected = [&](CDC* dc) {
        row(u"TOOLBARBUTTONSSPLIT50", CRect(10, 0, 50, 40 - band), 5, 6, CRect(2, 2, 2, 2), true)(dc);
        row(u"TOOLBARBUTTONSSPLITDROPDOWN50", CRect(10, 40 - band, 50, 40), 4, 5, CRect(2, 2, 2, 2), true)(dc);
    };
    auto splitExpected = [&](CDC* dc) {
        row(u"TOOLBARBUTTONSSPLIT22", CRect(10, 4, 70 - arrowWidth, 26), 5, 6, CRect(2, 2, 2, 2), true)(dc);
        row(u"TOOLBARBUTTONSSPLITDROPDOWN22", CRect(70 - arrowWidth, 4, 70, 26), 4, 5, CRect(2, 2, 2, 2), true)(dc);
        // The glyph's cell is 5 x 4 around this point. With an arrow part of 12 the point is (70 -
        // 6 - 1, 15) = (63, 15), and the cell runs from 61 to 66 and from 13 to 17.
        const CPoint at(70 - arrowWidth / 2 - 1, 15);
        row(u"TOOLBARBUTTONDROPDOWNGLYPH", CRect(at.x - 2, at.y - 2, at.x + 3, at.y + 2), 3, 4, none, true)(dc);
    };
    struct Case {
        const char* what;
        Draw draw, expected;
    };
    // Marks have four rows for each value, in the order rest, hot, pressed, disabled. The row is 4
    // times the value plus the state: mixed (2) and hot (1) gives 9, checked (1) and disabled (3)
    // gives 7. Radio marks have two values and so 8 rows; a check box has three and 12.
    const Case cases[] = {
        { "check box at rest", check(false, 0, 0, true), row(u"TOOLBARBUTTONCHECKBOX", mark, 0, 12, none, false) },
        { "check box hot", check(true, 0, 0, true), row(u"TOOLBARBUTTONCHECKBOX", mark, 1, 12, none, false) },
        { "check box hot and pressed", check(true, 1, 0, true), row(u"TOOLBARBUTTONCHECKBOX", mark, 2, 12, none, false) },
        { "check box disabled", check(false, 0, 0, false), row(u"TOOLBARBUTTONCHECKBOX", mark, 3, 12, none, false) },
        { "check box checked", check(false, 0, 1, true), row(u"TOOLBARBUTTONCHECKBOX", mark, 4, 12, none, false) },
        { "check box mixed and hot", check(true, 0, 2, true), row(u"TOOLBARBUTTONCHECKBOX", mark, 9, 12, none, false) },
        { "check box checked, disabled", check(false, 0, 1, false), row(u"TOOLBARBUTTONCHECKBOX", mark, 7, 12, none, false) },
        { "radio at rest", radio(false, 0, 0, true), row(u"TOOLBARBUTTONRADIOBUTTON", mark, 0, 8, none, false) },
        { "radio checked and hot", radio(true, 0, 1, true), row(u"TOOLBARBUTTONRADIOBUTTON", mark, 5, 8, none, false) },
        { "radio disabled", radio(false, 0, 0, false), row(u"TOOLBARBUTTONRADIOBUTTON", mark, 3, 8, none, false) },
        { "toolbar button 32 high, hot", rectangle(CRect(0, 0, 40, 32), state(true, 0, true, false, 1, 0)),
            row(u"TOOLBARBUTTONS22", CRect(0, 0, 40, 32), 0, 4, eight, false) },
        { "toolbar button 33 high, hot", rectangle(CRect(0, 0, 40, 33), state(true, 0, true, false, 1, 0)),
            row(u"TOOLBARBUTTONS50", CRect(0, 0, 40, 33), 0, 4, eight, false) },
        { "toolbar button checked", rectangle(CRect(0, 0, 40, 22), state(false, 0, true, true, 1, 0)),
            row(u"TOOLBARBUTTONS22", CRect(0, 0, 40, 22), 2, 4, eight, false) },
        { "menu item checked", rectangle(CRect(0, 0, 100, 22), state(false, 0, true, true, 2, 5)),
            row(u"MENUCHECKEDITEM", CRect(0, 0, 100, 22), 0, 2, four, false) },
        { "menu item checked, disabled", rectangle(CRect(0, 0, 100, 22), state(false, 0, false, true, 2, 5)),
            row(u"MENUCHECKEDITEM", CRect(0, 0, 100, 22), 1, 2, four, false) },
        { "menu item hot", rectangle(CRect(0, 0, 100, 22), state(true, 0, true, false, 2, 5)),
            row(u"MENUSELECTEDITEM22", CRect(0, 0, 100, 22), 0, 1, four, false) },
        { "tall menu item hot", rectangle(CRect(0, 0, 100, 40), state(true, 0, true, false, 2, 5)),
            row(u"MENUSELECTEDITEM54", CRect(0, 0, 100, 40), 0, 1, four, false) },
        { "status bar gripper", [this](CDC* dc) { m_theme->DrawStatusBarGripper(dc, CRect(0, 0, 60, 30)); },
            row(u"STATUSBARGRIPPER", CRect(60 - gripperSize.cx, 26 - gripperSize.cy, 60, 26), 0, 1, none, true) },
        { "menu split arrow at rest", [&](CDC* dc) { m_theme->DrawPopupSplitDropDown(dc, &item); },
            row(u"MENUSPLITDROPDOWN", CRect(94, 0, 120, 22), 0, 3, CRect(2, 2, 2, 2), true) },
        { "submenu glyph", [&](CDC* dc) { m_theme->DrawPopupSubmenuArrow(dc, &item); },
            row(u"MENUPOPUPGLYPH", glyphAt, 0, 2, none, true) },
        { "docked toolbar face", fill(jqwBarTop), row(u"TOOLBARFACEHORIZONTAL", whole, 0, 1, CRect(5, 5, 5, 5), false) },
        { "toolbar face at the left", fill(jqwBarLeft), row(u"TOOLBARFACEVERTICAL", whole, 0, 1, CRect(5, 5, 5, 5), false) },
        { "popup frame", fill(jqwBarPopup), row(u"POPUPBARFRAME", whole, 0, 1, four, false) },
        { "split button disabled, hot by keyboard", [&](CDC* dc) { m_theme->DrawSplitButtonFrame(dc, &split, split.GetRect()); },
            splitExpected },
        { "split button with its caption below, hot", [&](CDC* dc) { m_theme->DrawSplitButtonFrame(dc, &large, large.GetRect()); },
            largeExpected },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas drawn(120, 40), expected(120, 40);
        c.draw(drawn.DC());
        c.expected(expected.DC());
        // An expectation that drew nothing would match a theme that draws nothing, so the
        // reference must show something first.
        ASSERT_FALSE(expected.Untouched(CRect(0, 0, 120, 40)));
        // The whole canvas is compared, not just the picture's place, so a drawing in the right
        // row but at a wrong or larger rectangle fails as well.
        int differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                differing += drawn.At(x, y) != expected.At(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A disabled menu item takes its selected picture when the keyboard selects it, none for the mouse.
TEST_F(RibbonThemeTest, ADisabledMenuItemShowsTheKeyboardSelection)
{
    struct Case {
        const char* how;
        int selection;
        bool drawn;
    };
    // Selection 2 and 3 both come from the keyboard, by the direction of travel, and both must
    // show. A keyboard user has to see where the selection is even on an item that cannot be used,
    // while the mouse pointer shows its own place.
    const Case cases[] = { { "keyboard, down", 2, true }, { "keyboard, up", 3, true }, { "mouse", 1, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        JQW_PAINT_STATE state;
        state.selected = true;
        state.selection = c.selection;
        state.enabled = false;
        state.barType = jqwBarTypePopup;
        state.position = jqwBarPopup;
        Canvas canvas(100, 22);
        m_theme->DrawRectangle(canvas.DC()->GetSafeHdc(), CRect(0, 0, 100, 22), state);
        EXPECT_EQ(!canvas.Untouched(CRect(0, 0, 100, 22)), c.drawn);
        // The picture, not the plain popup fill of the older looks.
        if (c.drawn) {
            // Something drawn is not enough: a plain fill in entry 41 would also change the
            // canvas, so the middle pixel must have another colour.
            EXPECT_NE(canvas.At(50, 11), m_theme->GetColor(41) & 0xFFFFFF);
        }
    }
}

// On a toolbar a disabled button selected from the keyboard takes the hot button's picture.
TEST_F(RibbonThemeTest, ADisabledToolbarButtonShowsTheKeyboardSelection)
{
    const CRect rect(0, 0, 40, 22);
    Canvas hot(40, 22);
    // The reference is an enabled button under the mouse, drawn by the theme itself. The bar type
    // and position stay at their defaults here and in the cases below.
    JQW_PAINT_STATE enabled;
    enabled.selected = true;
    enabled.selection = 1;
    m_theme->DrawRectangle(hot.DC()->GetSafeHdc(), rect, enabled);
    ASSERT_FALSE(hot.Untouched(rect));
    struct Case {
        const char* how;
        int selection;
        bool drawn;
    };
    const Case cases[] = { { "keyboard, down", 2, true }, { "keyboard, up", 3, true }, { "mouse", 1, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        JQW_PAINT_STATE state;
        state.selected = true;
        state.selection = c.selection;
        state.enabled = false;
        Canvas canvas(40, 22);
        m_theme->DrawRectangle(canvas.DC()->GetSafeHdc(), rect, state);
        EXPECT_EQ(!canvas.Untouched(rect), c.drawn);
        if (c.drawn) {
            // One point in the middle and one near each of two opposite corners are compared, so
            // both the face and the edge of the picture have to agree.
            for (const CPoint p : { CPoint(20, 11), CPoint(2, 2), CPoint(37, 19) })
                EXPECT_EQ(canvas.At(p.x, p.y), hot.At(p.x, p.y)) << p.x << "," << p.y;
        }
    }
}

TEST_F(RibbonThemeTest, SplitArrowWidthsAreTheThemesOwn)
{
    EXPECT_EQ(m_theme->m_popupSplitWidth, 26);
    // Half the base text height, but at least 12: a base of 22 would give 11 and is raised to 12,
    // one of 28 gives 14.
    EXPECT_EQ(m_theme->m_toolBarSplitWidth, std::max(m_theme->m_baseTextHeight / 2, 12));
    // The other looks keep theirs.
    CJQWPaintManager* office = CreatePaintTheme(5);
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->m_popupSplitWidth, 20);
    EXPECT_EQ(office->m_toolBarSplitWidth, 11);
    office->InternalRelease();
}

TEST_F(RibbonThemeTest, TheDropDownArrowComesFromItsPictureByState)
{
    ASSERT_NE(m_theme->GetImage(u"TOOLBARBUTTONDROPDOWNGLYPH"), nullptr);
    JQW_PAINT_STATE enabled, disabled;
    disabled.enabled = false;
    Canvas a(12, 12), b(12, 12);
    // Red is passed so that it can be recognised: if the glyph came out red, the theme would have
    // drawn the plain arrow in the given colour and not the picture.
    m_theme->DrawDropDownGlyph(a.DC()->GetSafeHdc(), CPoint(6, 6), false, RGB(255, 0, 0), enabled);
    m_theme->DrawDropDownGlyph(b.DC()->GetSafeHdc(), CPoint(6, 6), false, RGB(255, 0, 0), disabled);
    // Only the 5 x 4 cell around the point is drawn, never in the given colour.
    EXPECT_FALSE(a.Untouched(CRect(4, 4, 9, 8)));
    // The four strips above, below, left and right of the cell from (4, 4) to (9, 8) cover the
    // rest of the canvas.
    EXPECT_TRUE(a.Untouched(CRect(0, 0, 12, 4)));
    EXPECT_TRUE(a.Untouched(CRect(0, 8, 12, 12)));
    EXPECT_TRUE(a.Untouched(CRect(0, 0, 4, 12)));
    EXPECT_TRUE(a.Untouched(CRect(9, 0, 12, 12)));
    bool red = false, differs = false;
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 9; ++x) {
            red = red || a.At(x, y) == RGB(255, 0, 0);
            differs = differs || a.At(x, y) != b.At(x, y);
        }
    EXPECT_FALSE(red);
    EXPECT_TRUE(differs);
    // The left-pointing arrow stays the plain one in the given colour.
    Canvas left(12, 12);
    // With true for the left direction the same colour must be used, and the given point lies
    // inside the arrow.
    m_theme->DrawDropDownGlyph(left.DC()->GetSafeHdc(), CPoint(6, 6), true, RGB(255, 0, 0), enabled);
    EXPECT_EQ(left.At(6, 6), RGB(255, 0, 0));
}

TEST_F(RibbonThemeTest, ThemeSixIsTheRibbonLook)
{
    // This replaces the theme that SetUp installed, so from here on the test works with the
    // returned manager and leaves m_theme alone.
    CJQWPaintManager* manager = SetGlobalPaintTheme(6);
    EXPECT_NE(dynamic_cast<CJQWRibbonTheme*>(manager), nullptr);
    EXPECT_EQ(manager->m_themeCode, 6);
    EXPECT_EQ(GetGlobalPaintManager(), manager);
}

TEST_F(RibbonThemeTest, TheExpandedPopupsGradientAndTheMorePopupsOwnFrame)
{
    // The expanded popup's gripper is one flat colour.
    EXPECT_EQ(COLORREF(m_theme->m_grcRarelyUsed.clrLight), RGB(233, 238, 238));
    EXPECT_EQ(COLORREF(m_theme->m_grcRarelyUsed.clrDark), RGB(233, 238, 238));

    // The more popup is framed by its own picture, where the tab popup is a plain face.
    m_test.Create(CRect(0, 0, 600, 400));
    // The more popup comes without a window. It gets one of 120 x 60, the size of the canvases,
    // because its background is laid out over its client area.
    CJQWCommandBar* more = m_test.ribbon->CreateMorePopup();
    ASSERT_TRUE(more->CreateEx(0, nullptr, u"", WS_POPUP, CRect(0, 0, 120, 60), nullptr, 0));
    Canvas framed(120, 60), plain(120, 60);
    more->DrawBackground(framed.DC());
    m_theme->FillTabPopupToolBar(plain.DC(), more);
    // Both checks look at the left edge halfway down. It must differ from the tab popup's plain
    // face and also from white, which would mean that no frame was drawn at all.
    EXPECT_NE(framed.At(0, 30), plain.At(0, 30)) << "the frame's edge";
    EXPECT_NE(framed.At(0, 30), RGB(255, 255, 255));
    more->DestroyWindow();
    more->InternalRelease();
}

TEST_F(RibbonThemeTest, TabsSqueezedBelowTheirLengthShowASeparator)
{
    m_test.Create(CRect(0, 0, 400, 400));
    CJQWRibbonBar* ribbon = m_test.ribbon;
    // Four more tabs in a window 400 pixels wide leave less room than the captions need, so the
    // strip makes tabs shorter than their content.
    for (const char16_t* caption : { u"Review", u"Mailings", u"References", u"Developer" })
        ribbon->AddTab(caption);
    m_test.Resize(400);
    CJQWRibbonTab* squeezed = nullptr;
    // The search starts at 1 because tab 0 is the selected one, which has a picture of its own. It
    // takes the first visible tab that is shorter than its content.
    for (int i = 1; i < ribbon->GetTabCount() && !squeezed; ++i)
        if (CJQWRibbonTab* tab = ribbon->GetTab(i); tab->IsVisible() && tab->GetLength() < tab->GetContentLength())
            squeezed = tab;
    ASSERT_NE(squeezed, nullptr) << "no tab squeezed at this width";
    CRect client;
    ribbon->GetClientRect(&client);
    // Two columns are added so that the column right of the tab exists even if the tab ends at the
    // client's edge. Beyond the bitmap a pixel reads as white, and the separator would seem to be
    // missing.
    Canvas canvas(client.Width() + 2, client.Height());
    m_theme->DrawRibbonTab(canvas.DC(), squeezed);
    const CRect r = squeezed->GetRect();
    // Neither selected nor hot: the separator alone, in the column right of the tab.
    EXPECT_TRUE(canvas.Untouched(CRect(r.left, r.top, r.right, r.bottom)));
    EXPECT_FALSE(canvas.Untouched(CRect(r.right, r.top, r.right + 1, r.bottom)));
}

TEST_F(RibbonThemeTest, AFlatMenuBarKeepsThePlainFill)
{
    // The menu bar is made through its runtime class, which returns a general object pointer,
    // hence the cast; the reference is released at the end. The bar needs no window to be filled.
    auto* menuBar = static_cast<CJQWCommandBar*>(RUNTIME_CLASS(CJQWMenuBar)->CreateObject());
    ASSERT_EQ(menuBar->GetType(), jqwBarTypeMenuBar);
    menuBar->SetBarPosition(jqwBarTop);
    for (bool flat : { true, false }) {
        SCOPED_TRACE(flat);
        m_theme->m_flatMenuBar = flat;
        Canvas ribbonLook(200, 24), plain(200, 24);
        m_theme->FillCommandBar(ribbonLook.DC(), menuBar);
        // The qualified name calls the base class's fill on the same object and passes by the
        // ribbon theme's override. That gives the plain fill with exactly the same colours and
        // state.
        m_theme->JQWPaintThemes::CJQWOffice2007Theme::FillCommandBar(plain.DC(), menuBar);
        bool same = true;
        // A grid of every 7th column and 3rd row is enough, as both fills cover the whole bar. The
        // loops stop at the first difference.
        for (int x = 0; x < 200 && same; x += 7)
            for (int y = 0; y < 24 && same; y += 3)
                same = ribbonLook.At(x, y) == plain.At(x, y);
        // Not flat, the bar's face picture.
        EXPECT_EQ(same, flat);
    }
    menuBar->InternalRelease();
}

// The ribbon's tab strip keeps ClearType text even where the bars' own option is off.
TEST_F(RibbonThemeTest, TheTabStripsFontIsClearTypeWhateverTheBarsOption)
{
    m_theme->m_bClearTypeTextQuality = FALSE;
    // The option is read when the fonts are made, so changing it has no effect until they are
    // refreshed.
    m_theme->RefreshFonts();
    CJQWTabPaintManager* tabs = m_theme->GetTabPaintManager();
    ASSERT_NE(tabs, nullptr);
    LOGFONTW font {};
    ASSERT_TRUE(tabs->GetFont(FALSE)->GetLogFont(&font));
    EXPECT_EQ(font.lfQuality, CLEARTYPE_QUALITY);
    LOGFONTW ribbon {};
    ASSERT_TRUE(m_theme->m_fontRibbon.GetLogFont(&ribbon));
    // This shows that the option did reach the fonts. Without it the ClearType quality found above
    // could simply mean that the change was ignored.
    EXPECT_NE(ribbon.lfQuality, CLEARTYPE_QUALITY) << "the ribbon's own font follows the option";
}

// The ribbon's own elements draw the picture row of their state: tabs (selected, hot, both; a
// context tab in its colour's picture), a group's client and caption pictures (hot or not), the
// quick-access buttons, a group's option button and the groups' scroll buttons with their glyphs.
TEST_F(RibbonThemeTest, RibbonElementsDrawTheRowOfTheirState)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = m_test.ribbon;
    CJQWRibbonControlTab* strip = ribbon->GetControlTab();
    ASSERT_NE(strip, nullptr);
    CRect client;
    ribbon->GetClientRect(&client);
    using Draw = std::function<void(CDC*)>;
    auto picture = [this](CString name, CRect rect, int row, int count, CRect margins, bool keyed) -> Draw {
        return [=, this](CDC* dc) { EXPECT_TRUE(DrawPictureRow(m_theme, dc, name, rect, row, count, margins, keyed)); };
    };
    // A glyph picture at its own size, centred in `rect`.
    auto glyph = [this](const WCHAR* name, CRect rect, int row) -> Draw {
        // The picture has three rows and its glyph keeps its own size. The ASSERT leaves this
        // lambda, not the test; a missing glyph is reported and the pixel comparison then decides.
        return [=, this](CDC* dc) {
            CJQWOffice2007Image* image = m_theme->GetImage(name);
            ASSERT_NE(image, nullptr) << "picture " << CStringA(name).GetString();
            const CRect source = image->GetSource(row, 3);
            const CPoint c = rect.CenterPoint();
            const CRect at(CPoint(c.x - source.Width() / 2, c.y - source.Height() / 2), source.Size());
            image->DrawImage(dc, at, source, CRect(0, 0, 0, 0), RGB(255, 0, 255));
        };
    };
    // The order matters: the button's face goes down first and the glyph is drawn over it.
    auto both = [](Draw a, Draw b) -> Draw { return [=](CDC* dc) { a(dc); b(dc); }; };

    // Tabs: the strip's selection and its hot tab as the mouse leaves them.
    CJQWRibbonTab* home = ribbon->GetTab(0);
    CJQWRibbonTab* insert = ribbon->GetTab(1);
    CJQWRibbonTab* format = nullptr;
    int formatIndex = -1;
    // Remembers both the tab and its index, since the cases below select it by index and draw it
    // by pointer.
    for (int i = 0; i < ribbon->GetTabCount(); ++i)
        if (ribbon->GetTab(i)->GetContextColor())
            format = ribbon->GetTab(formatIndex = i);
    ASSERT_TRUE(home && insert && format);
    // The cases for tabs at rest count on Home being selected and on the others not being so.
    // Cases that select the context tab put Home back when they are done.
    ASSERT_EQ(ribbon->GetSelectedTab(), home);
    // The real mouse over a point of the ribbon, or away from it.
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    m_test.Pump();
    // Hot states come from real mouse input, so the messages have to be handled before they show.
    // A null pointer moves the mouse to a place 40 pixels below the ribbon, where nothing of it is
    // hot.
    auto mouseAt = [&](const CPoint* at) {
        testkit::MoveTo(at ? m_test.At(*at) : m_test.At(CPoint(client.right - 5, client.bottom + 40)));
        m_test.Pump();
    };
    // Moves to the tab's middle, or away for null, and makes sure that the strip agrees: its hot
    // item must be that tab, or none.
    auto hover = [&](CJQWRibbonTab* tab) {
        const CPoint at = tab ? tab->GetRect().CenterPoint() : CPoint();
        mouseAt(tab ? &at : nullptr);
        ASSERT_EQ(strip->GetHotItem(), tab);
    };
    auto tab = [this](CJQWRibbonTab* item) -> Draw { return [=, this](CDC* dc) { m_theme->DrawRibbonTab(dc, item); }; };
    // Plain tabs use a keyed picture of six rows; a context tab uses its colour's picture, with
    // five rows and no key. The tab's rectangle is read when the table is built, so the layout
    // must not change while the cases run.
    auto tabPicture = [&](CJQWRibbonTab* item, int row) {
        CString name = u"RIBBONTAB";
        int count = 6;
        if (item->GetContextColor()) {
            name = u"CONTEXTTAB" + CJQWRibbonTheme::GetContextColorName(item->GetContextColor());
            count = 5;
        }
        return picture(name, item->GetRect(), row, count, CRect(5, 5, 5, 5), !item->GetContextColor());
    };

    // Buttons without a bar.
    auto button = [](CRect rect, int hot, int pressed) {
        auto b = std::make_unique<CJQWControlButton>();
        b->SetRect(rect);
        b->SetSelected(hot);
        b->SetPressed(pressed);
        return b;
    };
    // A case is put into its state by `arrange`, drawn twice, and taken out of it by `restore`.
    // `area` is the part that is compared; it is narrower than what the theme draws where text or
    // a neighbouring part would get in the way.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Draw draw, expected;
        CRect area;
        std::function<void()> restore;
    };
    // Owns the loose buttons until the cases have run. The lambdas keep plain pointers to them,
    // which stay good when this vector grows because it moves the unique_ptrs and not the buttons.
    std::vector<std::unique_ptr<CJQWControlButton>> buttons;
    auto keep = [&](std::unique_ptr<CJQWControlButton> b) {
        buttons.push_back(std::move(b));
        return buttons.back().get();
    };
    const CRect small(4, 4, 26, 26), option(4, 4, 19, 18), scroll(4, 4, 16, 60);
    auto nothing = [] { };
    // The tab rows used are 1 for hot, 3 for selected and 4 for both, in the plain and in the
    // context picture alike. A tab at rest has an empty expectation: the strip behind it is all
    // there is to see.
    std::vector<Case> cases = {
        { "selected tab", nothing, tab(home), tabPicture(home, 3), home->GetRect(), nothing },
        { "selected and hot tab", [&] { hover(home); }, tab(home), tabPicture(home, 4), home->GetRect(), [&] { hover(nullptr); } },
        { "hot tab", [&] { hover(insert); }, tab(insert), tabPicture(insert, 1), insert->GetRect(), [&] { hover(nullptr); } },
        { "tab at rest", nothing, tab(insert), [](CDC*) { }, insert->GetRect(), nothing },
        { "hot context tab", [&] { hover(format); }, tab(format), tabPicture(format, 1), format->GetRect(), [&] { hover(nullptr); } },
        { "selected context tab", [&] { ribbon->SelectTab(formatIndex); }, tab(format), tabPicture(format, 3), format->GetRect(),
            [&] { ribbon->SelectTab(0); } },
        { "selected and hot context tab", [&] { ribbon->SelectTab(formatIndex); hover(format); }, tab(format), tabPicture(format, 4),
            format->GetRect(), [&] { hover(nullptr); ribbon->SelectTab(0); } },
    };
    for (BOOL more : { FALSE, TRUE })
        for (int hot : { 0, 1 }) {
            CJQWControlButton* b = keep(button(small, hot, 0));
            cases.push_back({ more ? "more button" : "quick-access button", nothing,
                [=, this](CDC* dc) { m_theme->DrawQuickAccessButton(dc, b, more); },
                picture(more ? u"RIBBONQUICKACCESSMORE" : u"RIBBONQUICKACCESSBUTTON", small, hot, 4, CRect(2, 2, 2, 2), true), small,
                nothing });
        }
    // Each triple is hot, pressed and the expected row. The option button and both scroll buttons
    // follow the same rule, so they share the list.
    for (const auto& [hot, pressed, row] : { std::tuple { 0, 0, 0 }, { 1, 0, 1 }, { 1, 1, 2 } }) {
        CJQWControlButton* b = keep(button(option, hot, pressed));
        cases.push_back({ "option button", nothing, [=, this](CDC* dc) { m_theme->DrawGroupOptionButton(b, dc, TRUE); },
            picture(u"RIBBONOPTIONBUTTON", option, row, 4, CRect(3, 2, 2, 2), true), option, nothing });
        for (BOOL left : { TRUE, FALSE }) {
            const WCHAR* face = left ? u"RIBBONGROUPSSCROLLLEFT" : u"RIBBONGROUPSSCROLLRIGHT";
            const WCHAR* arrow = left ? u"RIBBONGROUPSSCROLLLEFTGLYPH" : u"RIBBONGROUPSSCROLLRIGHTGLYPH";
            CJQWControlButton* s = keep(button(scroll, hot, pressed));
            cases.push_back({ left ? "left scroll button" : "right scroll button", nothing,
                [=, this](CDC* dc) { m_theme->DrawGroupsScrollButton(dc, s, left); },
                both(picture(face, scroll, row, 3, CRect(4, 6, 3, 6), true), glyph(arrow, scroll, row)), scroll, nothing });
        }
    }
    // Groups: the client picture above the caption band and the caption picture's edges in it.
    CJQWRibbonGroup* group = home->GetGroups()->GetAt(0);
    ASSERT_NE(group, nullptr);
    const CRect g = group->GetRect();
    const int band = m_theme->GetGroupCaptionHeight();
    // The caption band is cut off the bottom of the group, and enough height has to remain above
    // it for the client picture to be compared.
    ASSERT_GT(g.Height(), band + 10);
    // `hot` is captured by value in the lambdas below because they run after this loop has ended;
    // the group and its rectangle outlive the table and may be captured by reference.
    for (int hot : { 0, 1 }) {
        cases.push_back({ "group client", [&, hot] {
            const CPoint at = g.CenterPoint();
            mouseAt(hot ? &at : nullptr);
            ASSERT_EQ(group->IsHighlighted(), hot != 0);
        },
            [=, this](CDC* dc) { m_theme->DrawGroup(dc, group); },
            picture(u"RIBBONGROUPCLIENT", CRect(g.left, g.top, g.right, g.bottom - band), hot, 2, CRect(5, 5, 5, 5), false),
            CRect(g.left, g.top, g.right, g.bottom - band), [&] { mouseAt(nullptr); } });
        // The caption band's first and last three columns hold no text.
        for (const CRect side : { CRect(g.left, g.bottom - band, g.left + 3, g.bottom), CRect(g.right - 3, g.bottom - band, g.right, g.bottom) })
            cases.push_back({ "group caption", [&, hot] {
            const CPoint at = g.CenterPoint();
            mouseAt(hot ? &at : nullptr);
            ASSERT_EQ(group->IsHighlighted(), hot != 0);
        },
                [=, this](CDC* dc) { m_theme->DrawGroup(dc, group); },
                picture(u"RIBBONGROUPCAPTION", CRect(g.left, g.bottom - band, g.right, g.bottom), hot, 2, CRect(5, 5, 5, 5), false),
                side, [&] { mouseAt(nullptr); } });
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        Canvas drawn(client.Width(), client.Height()), expected(client.Width(), client.Height());
        c.draw(drawn.DC());
        c.expected(expected.DC());
        // The state is put back as soon as both canvases are drawn, so the next case starts from
        // rest with Home selected.
        c.restore();
        EXPECT_EQ(drawn.Differences(expected, c.area), 0) << "over " << c.area.Width() << "x" << c.area.Height();
        // An empty area compares no pixels and would pass the check above without having looked at
        // anything.
        EXPECT_FALSE(c.area.IsRectEmpty());
    }
    // The option button's size.
    CJQWControlButton measured;
    // Measuring needs no DC. The size is that of `option` above, 4 to 19 by 4 to 18.
    EXPECT_EQ(m_theme->DrawGroupOptionButton(&measured, nullptr, FALSE), CSize(15, 14));
}

// The ribbon's fonts from the menu font: the ribbon font in the preferred face, the bars' regular
// and bold fonts in the menu font's face, both a cell height of h x 120 / 96; the caption font from
// the small-caption font and the status font in the preferred face, both with ClearType quality.
TEST_F(RibbonThemeTest, TheRibbonFontTakesThePreferredFaceAndTheBarsKeepTheMenuFace)
{
    // The face has to be installed. GDI quietly puts another one in place of a missing face, and
    // the font would not be what the test asked for.
    ASSERT_TRUE(CJQWDrawHelpers::FontExists(u"DejaVu Serif"));
    m_theme->m_strPreferredFace = u"DejaVu Serif";
    m_theme->m_bPreferredFaceInUse = TRUE;
    m_theme->m_bClearTypeTextQuality = TRUE;
    m_theme->RefreshFonts();
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const CString menuFace = metrics.lfMenuFont.lfFaceName;
    // The menu face has to be a different one, or the table could not show which of the two a font
    // took.
    ASSERT_NE(menuFace.CompareNoCase(u"DejaVu Serif"), 0);
    // This is a positive number, which in a LOGFONT means the height of the character cell and not
    // of the character itself: 13 for a font height of 11, 18 for one of 15.
    const int cell = CJQWRibbonTheme::CalcMetrics(metrics.lfMenuFont.lfHeight, 0).cellHeight;
    struct Case {
        const char* what;
        CFont* font;
        CString face;
        int height, weight, quality;
    };
    const Case cases[] = {
        { "ribbon", &m_theme->m_fontRibbon, u"DejaVu Serif", cell, FW_NORMAL, CLEARTYPE_QUALITY },
        { "regular", m_theme->GetRegularFont(), menuFace, cell, FW_NORMAL, CLEARTYPE_QUALITY },
        { "bold", m_theme->GetBoldFont(), menuFace, cell, FW_BOLD, CLEARTYPE_QUALITY },
        { "caption", &m_theme->m_fontSmallCaption, metrics.lfSmCaptionFont.lfFaceName, metrics.lfSmCaptionFont.lfHeight,
            metrics.lfSmCaptionFont.lfWeight, CLEARTYPE_QUALITY },
        { "status", &m_theme->m_fontStatus, u"DejaVu Serif", metrics.lfStatusFont.lfHeight, metrics.lfStatusFont.lfWeight,
            CLEARTYPE_NATURAL_QUALITY },
    };
    // The fonts are asked for their LOGFONT, which returns the values they were created with. The
    // faces are compared as narrow strings so that a failure prints them readably.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOGFONTW font {};
        ASSERT_TRUE(c.font->GetLogFont(&font));
        EXPECT_EQ(std::string(CStringA(font.lfFaceName).GetString()), std::string(CStringA(c.face).GetString()));
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(font.lfWeight, c.weight);
        EXPECT_EQ(font.lfQuality, c.quality);
    }
    // A refresh leaves every font in place: none is rebuilt again on its next use.
    for (CFont* font : { static_cast<CFont*>(&m_theme->m_fontIconTitle), static_cast<CFont*>(&m_theme->m_fontIconTitleBold) })
        EXPECT_NE(font->GetSafeHandle(), nullptr);
}

// Tab captions on the screen are in the style's tab text colour, however often the bars' fonts are
// asked for while the ribbon paints.
TEST_F(RibbonThemeTest, TabCaptionsShowTheStylesTabTextColour)
{
    // The masked comparison at the end would turn a missing colour into white, so the colour must
    // have been supplied first.
    ASSERT_NE(m_theme->m_clrTabNormalText, COLORREF(-1));
    m_test.Create(CRect(0, 0, 600, 300));
    m_test.ribbon->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_test.Pump();
    CJQWRibbonTab* insert = m_test.ribbon->GetTab(1);
    // The tab looked at must not be the selected one, whose caption has a text colour of its own.
    ASSERT_NE(insert, m_test.ribbon->GetSelectedTab());
    const CRect tab = insert->GetRect();
    const POINT origin = m_test.At(tab.TopLeft());
    // The pixels are taken from the screen and not from a canvas, so they show what the ribbon's
    // own paint cycle left there, with the fonts it had selected at the time.
    const testkit::Capture shot = testkit::CaptureScreenRect(CRect(origin, tab.Size()));
    // The caption's darkest pixel is its ink.
    COLORREF ink = RGB(255, 255, 255);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const COLORREF c = shot.ColorAt(x, y);
            // Smoothed letters shade from the ink towards the background, so the pixel with the
            // smallest sum of its channels is the pure ink. This works because the caption is
            // darker than the tab behind it.
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < GetRValue(ink) + GetGValue(ink) + GetBValue(ink))
                ink = c;
        }
    EXPECT_EQ(ink, m_theme->m_clrTabNormalText & 0xFFFFFF);
}

// After a refresh the ribbon's colour table holds its fixed values and the style's "Ribbon" colours,
// and the tab strip's colour set the style's tab text colours.
TEST_F(RibbonThemeTest, ARefreshTakesTheRibbonsColours)
{
    CJQWOffice2007ImageSet* set = m_theme->GetImageSet();
    ASSERT_NE(set, nullptr);
    // Fails the test when the style has no such key. Otherwise a key missing on both sides would
    // give -1 on both sides, and the comparison would pass.
    auto style = [set](const WCHAR* key) {
        const COLORREF c = set->GetImageColor(u"Ribbon", key);
        EXPECT_NE(c, COLORREF(-1)) << CStringA(key).GetString();
        return c;
    };
    // Entries 35, 41 and 43 have fixed values; 44 to 46 come from the style. Those are the entries
    // that the caption and edit field tests above rely on.
    const struct {
        int entry;
        COLORREF color;
    } entries[] = {
        { 35, RGB(167, 167, 167) }, { 41, RGB(250, 250, 250) }, { 43, RGB(134, 134, 134) },
        { 44, style(u"MenuPopupText") }, { 45, style(u"ControlHighlightText") }, { 46, style(u"GroupClientText") },
    };
    for (const auto& e : entries)
        EXPECT_EQ(m_theme->GetColor(e.entry), e.color) << "entry " << e.entry;
    EXPECT_EQ(m_theme->m_clrRibbonFace, style(u"RibbonFace"));
    EXPECT_EQ(m_theme->m_clrRibbonText, style(u"RibbonText"));
    EXPECT_EQ(m_theme->m_clrGroupCaptionText, style(u"GroupCaptionText"));
    EXPECT_EQ(m_theme->m_clrEditFieldBack, style(u"ControlEditNormal"));
    EXPECT_EQ(m_theme->m_clrMinimizedEdgeHighlight, style(u"MinimizedFrameEdgeHighLight"));
    EXPECT_EQ(m_theme->m_clrMinimizedEdgeShadow, style(u"MinimizedFrameEdgeShadow"));
    CJQWTabPaintManager::CColorSet* colors = m_theme->GetTabPaintManager()->GetColorSet();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(COLORREF(colors->m_clrNormalText), style(u"TabNormalText"));
    // The hot tab's text takes the normal key, so only the selected tab's caption has a different
    // source.
    EXPECT_EQ(COLORREF(colors->m_clrHighlightText), style(u"TabNormalText"));
    EXPECT_EQ(COLORREF(colors->m_clrSelectedText), style(u"TabSelectedText"));
}

// The ribbon's surfaces against their pictures: the groups' area (a context tab's in its colour's
// client picture), a group's popup (light blue under the groups' picture grown by 3), the caption
// row without frame binding (the top centre picture raised by a pixel, the quick-access area from
// 15 pixels left of the toolbar), the bar's face below the caption of a bound frame, and the
// application button's picture by its rectangle and state.
TEST_F(RibbonThemeTest, RibbonSurfacesDrawTheirPictures)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWRibbonBar* ribbon = m_test.ribbon;
    ASSERT_TRUE(ribbon->IsCaptionRowVisible());
    // Without binding to the frame the ribbon paints its caption row inside its own client area;
    // the case of a bound frame comes last in this test.
    ASSERT_FALSE(ribbon->IsFrameBindingActive());
    auto picture = [this](CDC* dc, const WCHAR* name, CRect rect, int row, int count, CRect margins) {
        EXPECT_TRUE(DrawPictureRow(m_theme, dc, name, rect, row, count, margins));
    };
    auto same = [](const Canvas& a, const Canvas& b, CRect area) { return a.Differences(b, area); };
    CJQWRibbonTab* home = ribbon->GetTab(0);
    CJQWRibbonTab* format = nullptr;
    // The tab is looked up by its colour because the expected picture below has ORANGE in its
    // name.
    for (int i = 0; i < ribbon->GetTabCount(); ++i)
        if (ribbon->GetTab(i)->GetContextColor() == jqwRibbonContextOrange)
            format = ribbon->GetTab(i);
    ASSERT_NE(format, nullptr);
    {
        SCOPED_TRACE("groups' area");
        const CRect area(0, 0, 200, 90);
        for (const auto& [tab, name] : { std::pair { home, u"RIBBONGROUPS" }, std::pair { format, u"CONTEXTTABORANGECLIENT" } }) {
            Canvas drawn(200, 90), expected(200, 90);
            m_theme->FillGroups(drawn.DC(), tab, area);
            picture(expected.DC(), name, area, 0, 1, CRect(8, 8, 8, 8));
            EXPECT_EQ(same(drawn, expected, area), 0) << CStringA(name).GetString();
        }
    }
    {
        SCOPED_TRACE("a group's popup");
        // The fill takes the group and the bar as separate arguments, so a more popup can lend its
        // window here. Its 120 x 60 client area is what gets filled.
        CJQWCommandBar* popup = ribbon->CreateMorePopup();
        ASSERT_TRUE(popup->CreateEx(0, nullptr, u"", WS_POPUP, CRect(0, 0, 120, 60), nullptr, 0));
        CJQWRibbonGroup* group = home->GetGroups()->GetAt(0);
        Canvas drawn(120, 60), expected(120, 60);
        m_theme->FillGroupPopupToolBar(drawn.DC(), group, popup);
        expected.DC()->FillSolidRect(0, 0, 120, 60, RGB(191, 219, 255));
        // The picture is drawn 3 pixels larger on each side, from -3 to 123 and from -3 to 63. The
        // canvas cuts off its outer edge, so its border does not show inside the popup.
        picture(expected.DC(), u"RIBBONGROUPS", CRect(-3, -3, 123, 63), 0, 1, CRect(8, 8, 8, 8));
        EXPECT_EQ(same(drawn, expected, CRect(0, 0, 120, 60)), 0);
        popup->DestroyWindow();
        popup->InternalRelease();
    }
    CRect client;
    ribbon->GetClientRect(&client);
    {
        SCOPED_TRACE("caption row");
        const CRect row = ribbon->GetCaptionRect(), qat = ribbon->GetQuickAccessRect();
        ASSERT_GT(row.Height(), 0);
        ASSERT_TRUE(ribbon->IsQuickAccessVisible() && !ribbon->IsQuickAccessBelow());
        Canvas drawn(client.Width(), client.Height()), expected(client.Width(), client.Height());
        m_theme->DrawCaptionRow(drawn.DC(), ribbon);
        // The centre picture starts one pixel above the row, so its first line falls outside and
        // the rest is stretched over one pixel more. A version without that shift would differ
        // over the whole height.
        picture(expected.DC(), u"FRAMETOPCENTER", CRect(row.left, row.top - 1, row.right, row.bottom), 0, 2, CRect(0, 5, 0, 3));
        picture(expected.DC(), u"RIBBONQUICKACCESSAREA", CRect(qat.left - 15, 0, qat.right, ribbon->GetQuickAccessHeight()), 0, 1,
            CRect(16, 3, 16, 3));
        // The test ribbon's context tab has a header that reaches into this row. The theme's own
        // drawing is used for it on both sides, as the headers are compared with their pictures in
        // another test.
        m_theme->DrawContextHeaders(expected.DC(), ribbon);
        EXPECT_EQ(same(drawn, expected, row), 0);
    }
    {
        SCOPED_TRACE("application button");
        AddTestSystemMenu(ribbon);
        CJQWControl* button = ribbon->GetSystemButton();
        m_test.Pump();
        ASSERT_NE(button, nullptr);
        // The limit is the one tested in the rules above: 54 x 60 takes the plain picture and 55 x
        // 55 the 52 one. Hot moves from row 0 to row 1 of three.
        const struct {
            CSize size;
            const WCHAR* name;
            int hot, row;
        } cases[] = {
            { CSize(54, 60), u"FRAMESYSTEMBUTTON", 0, 0 },
            { CSize(55, 55), u"FRAMESYSTEMBUTTON52", 0, 0 },
            { CSize(55, 55), u"FRAMESYSTEMBUTTON52", 1, 1 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(CStringA(c.name).GetString());
            button->SetSelected(c.hot);
            const CRect rect(CPoint(0, 0), c.size);
            Canvas drawn(70, 70), expected(70, 70);
            m_theme->DrawSystemButton(drawn.DC(), button, rect);
            CJQWOffice2007Image* image = m_theme->GetImage(c.name);
            ASSERT_NE(image, nullptr);
            // The picture is as wide as its file and a third of it high, since its three states
            // stand one above the other. It is centred in the button and not stretched to it.
            const CSize extent(image->GetWidth(), image->GetSource(0, 3).Height());
            const CPoint at((rect.Width() - extent.cx) / 2, (rect.Height() - extent.cy) / 2);
            image->DrawImage(expected.DC(), CRect(at, extent), image->GetSource(c.row, 3), CRect(0, 0, 0, 0));
            // Outside the icon in the middle.
            const CPoint centre = rect.CenterPoint();
            // The square left out is 35 x 35 around the middle, where the button's icon lies over
            // the picture. Everything else on the canvas is compared, the surroundings of the
            // button included.
            EXPECT_EQ(drawn.Differences(expected, CRect(0, 0, 70, 70), CRect(centre.x - 17, centre.y - 17, centre.x + 18, centre.y + 18)), 0);
        }
        button->SetSelected(0);
    }
    {
        SCOPED_TRACE("face below a bound frame's caption");
        m_test.Destroy();
        m_test.Create(CRect(0, 0, 700, 400), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        // Destroy and Create have made a new bar. The old pointer, and the tabs found through it,
        // are no longer valid.
        ribbon = m_test.ribbon;
        ASSERT_TRUE(ribbon->IsFrameBindingActive());
        ribbon->GetClientRect(&client);
        Canvas drawn(client.Width(), client.Height());
        m_theme->FillRibbonBar(drawn.DC(), ribbon);
        const int caption = m_theme->GetCaptionHeight();
        const COLORREF face = m_theme->m_clrRibbonFace & 0xFFFFFF;
        // In a bound frame the caption is drawn by another operation, so FillRibbonBar must leave
        // that part alone and begin with the row right below it.
        EXPECT_TRUE(drawn.Untouched(CRect(0, 0, client.Width(), caption)));
        EXPECT_EQ(drawn.At(client.Width() / 2, caption), face);
        EXPECT_EQ(drawn.At(client.Width() / 2, client.bottom - 3), face);
    }
}

// A collapsed group's button: measured three control rows high, at least max(2 x base text height - 3, 42)
// wide and 6 wider than its caption, in the group button picture's row of its state; a small icon
// sits in the icon frame picture, drawn at its own size centred 2 pixels below the top.
TEST_F(RibbonThemeTest, ACollapsedGroupsButtonTakesItsSizeAndPictures)
{
    m_test.Create(CRect(0, 0, 270, 300));
    CJQWRibbonBar* ribbon = m_test.ribbon;
    // The icon is set before the resize, so that the layout it brings already knows the icon. The
    // Editing group keeps none, which gives one case with the icon frame and one without.
    m_test.Group(ID_GROUP_PARAGRAPH)->GetControlGroupPopup()->SetIconId(ID_TEST_BULLETS);
    m_test.Resize(270);
    CJQWOffice2007Image* face = m_theme->GetImage(u"RIBBONGROUPBUTTON");
    CJQWOffice2007Image* frame = m_theme->GetImage(u"RIBBONGROUPBUTTONICON");
    ASSERT_TRUE(face && frame);
    CRect client;
    ribbon->GetClientRect(&client);
    for (const int id : { ID_GROUP_EDITING, ID_GROUP_PARAGRAPH }) {
        CTestRibbonGroup* group = m_test.Group(id);
        SCOPED_TRACE(CStringA(group->GetCaption()).GetString());
        ASSERT_TRUE(group->IsCollapsed());
        CJQWControl* button = group->GetControlGroupPopup();
        const CRect r = button->GetRect();
        // The caption is measured as the theme would do it: in the regular font, on a screen DC,
        // without the mnemonic mark. The DC's own font is put back before the DC is used again.
        CClientDC screen(nullptr);
        CFont* old = screen.SelectObject(m_theme->GetRegularFont());
        const int caption = screen.GetTextExtent(StripMnemonics(group->GetCaption())).cx;
        screen.SelectObject(old);
        // With a base text height of 22 this is max(41, 42) = 42, with 28 it is max(53, 42) = 53.
        const int least = std::max(2 * m_theme->m_baseTextHeight - 3, 42);
        const CSize measured = m_theme->DrawGroupPopupButton(&screen, button, FALSE);
        // The caption needs 3 pixels on each side. With a least width of 42, a caption of 36 still
        // fits and one of 37 makes the button 43 wide. The layout must have used the same width,
        // as the next check says.
        EXPECT_EQ(measured, CSize(caption > least - 6 ? caption + 6 : least, 3 * m_theme->GetControlRowHeight()));
        EXPECT_EQ(r.Width(), measured.cx);
        const bool icon = id == ID_GROUP_PARAGRAPH;
        for (const int hot : { 0, 1 }) {
            button->SetSelected(hot);
            Canvas drawn(client.Width(), client.Height()), expected(client.Width(), client.Height());
            m_theme->DrawGroupPopupButton(drawn.DC(), button, TRUE);
            face->DrawImage(expected.DC(), r, face->GetSource(hot, 3), CRect(5, 5, 5, 5));
            CRect ring;
            if (icon) {
                const CSize extent = frame->GetExtent();
                // The frame picture keeps its own size, centred across the button and starting 2
                // pixels below its top.
                ring = CRect(CPoint(r.CenterPoint().x - extent.cx / 2, r.top + 2), extent);
                frame->DrawImage(expected.DC(), ring, frame->GetSource(0, 1), CRect(0, 0, 0, 0));
            }
            // The picture's left and top edges, and the icon frame around the icon 7 pixels lower.
            int differences = drawn.Differences(expected, CRect(r.left, r.top, r.left + 2, r.bottom))
                + drawn.Differences(expected, CRect(r.left, r.top, r.right, r.top + 2));
            if (icon) {
                // The icon itself, drawn by the paint manager's icon operation, 9 pixels below the top.
                const CSize size = button->GetIconSize();
                // The icon has to be small enough to stand inside its frame; a large one would be
                // drawn another way and make the expected picture wrong.
                ASSERT_LT(size.cx, 20);
                m_theme->DrawImage(expected.DC(), CPoint(r.CenterPoint().x - size.cx / 2, r.top + 9), size, button,
                    button->GetPaintState());
                // The compared strip is as wide as the frame and reaches down to whichever ends
                // lower, the frame or the icon.
                differences += drawn.Differences(expected, CRect(ring.left, ring.top, ring.right, std::max(ring.bottom, r.top + 9 + size.cy)));
            }
            EXPECT_EQ(differences, 0) << "hot " << hot;
        }
        button->SetSelected(0);
    }
}

// The caption a bound frame's ribbon draws: the top's left and right pictures at their own widths
// in the row of the frame's state (0 active, 1 inactive) with the centre picture between them, the
// frame's small icon 10 pixels in without an application button, and the title centred in its place.
TEST_F(RibbonThemeTest, ABoundFramesCaptionTakesItsStatesPicturesIconAndCentredTitle)
{
    m_test.Create(CRect(0, 0, 700, 300), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CJQWRibbonBar* ribbon = m_test.ribbon;
    ASSERT_TRUE(ribbon->IsFrameBindingActive());
    // The frame's small icon is drawn only when there is no application button in its place, so
    // the ribbon must not have one here.
    ASSERT_EQ(ribbon->GetSystemButton(), nullptr);
    CRect client;
    ribbon->GetClientRect(&client);
    const CRect row = ribbon->GetCaptionRect();
    CJQWOffice2007Image* left = m_theme->GetImage(u"FRAMETOPLEFT");
    CJQWOffice2007Image* right = m_theme->GetImage(u"FRAMETOPRIGHT");
    CJQWOffice2007Image* centre = m_theme->GetImage(u"FRAMETOPCENTER");
    ASSERT_TRUE(left && right && centre);
    const int lw = left->GetWidth(), rw = right->GetWidth();
    const CRect margins(0, 5, 0, 3);
    const int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
    // Centred in the row's height: in a row of 30 from the top of the window, an icon 16 high
    // starts at (30 - 16) / 2 = 7.
    const CRect icon(CPoint(row.left + 10, (row.bottom - cy - row.top) / 2), CSize(cx, cy));
    // The expected canvas leaves out the quick-access area, which starts 15 pixels before the
    // toolbar. The compared left part has to end before it.
    ASSERT_LT(icon.right, ribbon->GetQuickAccessRect().left - 15) << "the icon stands clear of the quick-access area";
    for (const BOOL active : { TRUE, FALSE }) {
        SCOPED_TRACE(active ? "active" : "inactive");
        const int state = active ? 0 : 1;
        Canvas drawn(client.Width(), client.Height()), expected(client.Width(), client.Height());
        m_theme->DrawRibbonFrameCaption(drawn.DC(), ribbon, active);
        CDC* dc = expected.DC();
        // Of the three pictures only the left one is keyed here; right and centre are drawn whole.
        // The centre fills exactly what the other two leave, so no column is painted twice.
        left->DrawImage(dc, CRect(row.left, row.top, row.left + lw, row.bottom), left->GetSource(state, 2), margins, RGB(255, 0, 255));
        right->DrawImage(dc, CRect(row.right - rw, row.top, row.right, row.bottom), right->GetSource(state, 2), margins);
        centre->DrawImage(dc, CRect(row.left + lw, row.top, row.right - rw, row.bottom), centre->GetSource(state, 2), margins);
        ::DrawIconEx(dc->GetSafeHdc(), icon.left, icon.top, JQWPaintThemes::CJQWOffice2007Theme::GetFrameIcon(m_test.frame), cx, cy, 0,
            nullptr, DI_NORMAL);
        // The left end through the icon, and the right end with a column of the centre before it.
        EXPECT_EQ(drawn.Differences(expected, CRect(row.left, row.top, icon.right + 2, row.bottom)), 0);
        // One more column than the right picture is wide is compared, so the seam between centre
        // and right is covered as well.
        EXPECT_EQ(drawn.Differences(expected, CRect(row.right - rw - 1, row.top, row.right, row.bottom)), 0);
    }
    // The title: where the caption drawn with it differs from the caption drawn without it.
    auto caption = [&](Canvas& canvas) { m_theme->DrawRibbonFrameCaption(canvas.DC(), ribbon, TRUE); };
    ASSERT_FALSE(ribbon->GetLastTitle().IsEmpty());
    const CRect title = ribbon->GetTitleRect();
    // Subtracting one drawing from the other finds the title's ink without knowing its font or
    // colour. Nothing but the window text may change between the two.
    Canvas with(client.Width(), client.Height()), without(client.Width(), client.Height());
    caption(with);
    m_test.frame->SetWindowText(u"");
    // The ribbon takes its title from the frame during layout, so the window is laid out again
    // before the second drawing. The title's rectangle was read before that, while there was still
    // a title.
    m_test.Resize(700);
    ASSERT_TRUE(ribbon->GetLastTitle().IsEmpty());
    caption(without);
    // The limits start the wrong way round. If no pixel differs they stay so, and the ASSERT_LE
    // below reports that no title was drawn.
    int first = INT_MAX, last = INT_MIN;
    for (int y = row.top; y < row.bottom; ++y)
        for (int x = 0; x < client.Width(); ++x)
            if (with.At(x, y) != without.At(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    ASSERT_LE(first, last) << "no title drawn";
    EXPECT_GE(first, title.left);
    EXPECT_LE(last, title.right);
    // The last column is inclusive, so ink from 100 to 199 has its centre at (100 + 199 + 1) / 2 =
    // 150. Up to 3 pixels are allowed because letters do not fill their cells evenly on both
    // sides.
    EXPECT_NEAR((first + last + 1) / 2.0, title.CenterPoint().x, 3.0);
}

// Context tabs and headers, and group captions: the context separator picture in the column left
// of a header's first tab and right of its last, one pixel short of the tab's height; the header's
// picture with its caption 6 pixels in, in the tab strip's font and normal text colour; a group's
// caption in the style's group caption colour, kept off the option button's place.
TEST_F(RibbonThemeTest, ContextHeadersAndGroupCaptionsTakeTheirPlacesAndColours)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWRibbonBar* ribbon = m_test.ribbon;
    CRect client;
    ribbon->GetClientRect(&client);
    CJQWRibbonTab* format = nullptr;
    for (int i = 0; i < ribbon->GetTabCount(); ++i)
        if (ribbon->GetTab(i)->GetContextColor())
            format = ribbon->GetTab(i);
    ASSERT_NE(format, nullptr);
    CJQWRibbonTabContextHeader* header = format->GetContextHeader();
    // The header spans this one tab, so both separators, the one before the first tab and the one
    // after the last, belong to the same drawing call.
    ASSERT_TRUE(header && header->m_pFirstTab == format && header->m_pLastTab == format);
    auto differing = [](const Canvas& a, const Canvas& b, CRect area) { return a.Differences(b, area); };
    {
        SCOPED_TRACE("context separators");
        const CRect t = format->GetRect();
        CJQWOffice2007Image* separator = m_theme->GetImage(u"CONTEXTTABSEPARATOR");
        ASSERT_NE(separator, nullptr);
        Canvas drawn(client.Width(), client.Height()), expected(client.Width(), client.Height());
        m_theme->DrawRibbonTab(drawn.DC(), format);
        for (const CRect column : { CRect(t.left - 1, t.top, t.left, t.bottom - 1), CRect(t.right, t.top, t.right + 1, t.bottom - 1) })
            separator->DrawImage(expected.DC(), column, separator->GetSource(0, 1), CRect(0, 0, 0, 0));
        // The compared columns go one row further than the separators. In that last row both
        // canvases must be white, which is what keeps the separator a pixel short.
        EXPECT_EQ(differing(drawn, expected, CRect(t.left - 1, t.top, t.left, t.bottom)), 0);
        EXPECT_EQ(differing(drawn, expected, CRect(t.right, t.top, t.right + 1, t.bottom)), 0);
    }
    {
        SCOPED_TRACE("context header");
        const CRect h = header->m_rcRect;
        CString name = u"ContextTab" + CJQWRibbonTheme::GetContextColorName(header->m_color) + u"Header";
        CJQWOffice2007Image* image = m_theme->GetImage(name.GetString());
        ASSERT_NE(image, nullptr);
        Canvas drawn(client.Width(), client.Height()), expected(client.Width(), client.Height());
        m_theme->DrawContextHeaders(drawn.DC(), ribbon);
        CDC* dc = expected.DC();
        image->DrawImage(dc, h, image->GetSource(0, 1), CRect(1, 1, 1, 1));
        CFont* old = dc->SelectObject(m_theme->GetTabPaintManager()->GetFont(FALSE));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_theme->m_clrTabNormalText);
        CRect text = h;
        // The whole rectangle moves, right edge included: the caption starts 6 pixels in and is
        // centred 2 pixels higher than the header's middle. The text flags have to match the
        // theme's too, because they decide where a long caption is cut.
        text.OffsetRect(6, -2);
        dc->DrawText(header->m_strCaption, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc->SelectObject(old);
        EXPECT_EQ(differing(drawn, expected, h), 0);
    }
    {
        SCOPED_TRACE("group caption");
        CTestRibbonGroup* group = m_test.Group(ID_GROUP_CLIPBOARD);
        // The caption is far longer than the group so that it would run under the option button if
        // the theme did not hold it back. A short one would pass without testing that.
        group->SetCaption(u"A caption far too long for its group to show whole");
        group->ShowOptionButton(TRUE);
        m_test.Resize(700);
        ASSERT_TRUE(group->IsOptionButtonVisible());
        const CRect g = group->GetRect();
        const int band = m_theme->GetGroupCaptionHeight();
        Canvas drawn(client.Width(), client.Height()), bare(client.Width(), client.Height());
        m_theme->DrawGroup(drawn.DC(), group);
        CJQWOffice2007Image* caption = m_theme->GetImage(u"RIBBONGROUPCAPTION");
        ASSERT_NE(caption, nullptr);
        caption->DrawImage(bare.DC(), CRect(g.left, g.bottom - band, g.right, g.bottom), caption->GetSource(0, 2), CRect(5, 5, 5, 5));
        // Ink only left of the option button's place, and in the caption colour.
        EXPECT_EQ(differing(drawn, bare, CRect(g.right - band - 1, g.bottom - band, g.right, g.bottom)), 0);
        // One pixel in the exact colour is enough, as smoothed letters have few pixels of pure
        // ink. The search stops where the option button's place begins, band + 1 pixels before the
        // right edge.
        bool inked = false;
        for (int y = g.bottom - band; y < g.bottom; ++y)
            for (int x = g.left; x < g.right - band - 1; ++x)
                inked = inked || drawn.At(x, y) == (m_theme->m_clrGroupCaptionText & 0xFFFFFF);
        EXPECT_TRUE(inked);
    }
}

// The ribbon's tab strip manager as the theme makes it.
TEST_F(RibbonThemeTest, TheTabStripsManagerTakesTheRibbonsSettings)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWTabPaintManager* tabs = m_theme->GetTabPaintManager();
    // The strip must use the theme's manager itself and not a copy, or the settings checked here
    // would say nothing about the ribbon.
    ASSERT_EQ(m_test.ribbon->GetTabPaintManager(), tabs);
    EXPECT_EQ(tabs->GetLayout(), jqwTabLayoutSizeToFit);
    EXPECT_FALSE(tabs->m_bFillBackground);
    EXPECT_TRUE(tabs->m_bHotTracking);
    EXPECT_EQ(tabs->m_clientFrame, 1);
    EXPECT_FALSE(tabs->m_bDrawTextNoPrefix);
    EXPECT_EQ(tabs->m_rcButtonMargin, CRect(0, 2, 0, 2));
    EXPECT_EQ(tabs->m_rcButtonTextPadding, CRect(4, 0, 4, 0));
    EXPECT_EQ(tabs->m_nFixedTabExtraLength, 21);
    EXPECT_FALSE(tabs->m_bDrawTextEndEllipsis);
    EXPECT_FALSE(tabs->m_bDrawFocusRect);
    EXPECT_EQ(tabs->m_toolBehaviour, jqwTabToolTipWhenTruncated);
    EXPECT_TRUE(tabs->m_bClearTypeTextQuality);
    EXPECT_FALSE(tabs->m_bClipHeader);
    EXPECT_NE(dynamic_cast<CJQWTabColorSetOffice2003*>(tabs->GetColorSet()), nullptr);
    CJQWTabPaintManager::CAppearanceSet* appearance = tabs->GetAppearanceSet();
    ASSERT_NE(dynamic_cast<CJQWTabAppearanceSetPropertyPageFlat*>(appearance), nullptr);
    EXPECT_EQ(appearance->GetHeaderMargin(), CRect(0, 1, 0, 0));
    // The row is one pixel higher than the tabs, which the header margin above takes at the top:
    // tabs of 23 give a row of 24.
    EXPECT_EQ(appearance->GetRowHeight(m_test.ribbon->GetControlTab()), m_theme->GetTabHeight() + 1);
}

// An application button whose icon is wider than 32 pixels is that icon alone, centred.
TEST_F(RibbonThemeTest, AnApplicationButtonWithALargeIconIsTheIconAlone)
{
    m_test.Create(CRect(0, 0, 700, 400));
    AddTestSystemMenu(m_test.ribbon);
    m_test.Pump();
    CJQWControl* button = m_test.ribbon->GetSystemButton();
    ASSERT_NE(button, nullptr);
    constexpr UINT kId = 0x7FE3; // no command of the toolkit or the program
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 48;
    // A negative height makes the rows run from the top down. For a picture of one colour this
    // changes nothing, but it is the usual order for icon pixels.
    info.bmiHeader.biHeight = -48;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP source = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(source, nullptr);
    // The pixels are opaque: alpha FF, then red 20, green 40 and blue 60. A DIB pixel and a
    // COLORREF hold red and blue in opposite order, so the checks below build the colour with RGB
    // instead of reusing this number.
    std::fill_n(static_cast<DWORD*>(bits), 48 * 48, DWORD(0xFF204060));
    // The image is registered under an id that nothing else uses, and the button finds it through
    // its parent bar's image manager. The source bitmap is deleted right after, before anything is
    // drawn.
    ASSERT_TRUE(button->GetParent()->GetImageManager()->SetIcon(CJQWIconImageHandle(source), kId));
    ::DeleteObject(source);
    button->SetIconId(int(kId));
    Canvas canvas(70, 70);
    m_theme->DrawSystemButton(canvas.DC(), button, CRect(0, 0, 60, 60));
    // The icon is 48 wide in a button of 60, so it starts at (60 - 48) / 2 = 6 and ends at 54. Its
    // first and last pixels are checked, then that the rest of the canvas is still white.
    const CRect icon(6, 6, 54, 54);
    EXPECT_EQ(canvas.At(30, 30), RGB(0x20, 0x40, 0x60));
    EXPECT_EQ(canvas.At(icon.left, icon.top), RGB(0x20, 0x40, 0x60));
    EXPECT_EQ(canvas.At(icon.right - 1, icon.bottom - 1), RGB(0x20, 0x40, 0x60));
    EXPECT_EQ(canvas.Differences(Canvas(70, 70), CRect(0, 0, 70, 70), icon), 0) << "nothing but the icon";
    button->SetIconId(ID_TEST_NEW);
}

// A font height setting of 15 takes the place of the menu font: base text height 28, row height
// 30, tab height 32, group caption height 22, split arrow width 14, ribbon font 18 pixels (cell).
TEST_F(RibbonThemeTest, AFontHeightSettingSizesTheRibbon)
{
    // The setting is above 11, so it wins over the menu font whatever that is. It takes effect
    // with RefreshFonts, which works out the metrics again as well as the fonts.
    m_theme->m_nFontHeight = 15;
    m_theme->RefreshFonts();
    EXPECT_EQ(m_theme->m_baseTextHeight, 28);
    EXPECT_EQ(m_theme->GetControlRowHeight(), 30);
    EXPECT_EQ(m_theme->GetTabHeight(), 32);
    EXPECT_EQ(m_theme->GetGroupCaptionHeight(), 22);
    EXPECT_EQ(m_theme->m_toolBarSplitWidth, 14);
    LOGFONTW font {};
    ASSERT_TRUE(m_theme->m_fontRibbon.GetLogFont(&font));
    EXPECT_EQ(font.lfHeight, 15 * 120 / 96);
    // The ribbon laid out under it has the taller tab strip.
    m_test.Create(CRect(0, 0, 700, 400));
    // The ribbon is created after the refresh, so its first layout already uses the new heights.
    EXPECT_EQ(m_test.ribbon->GetTabStripHeight(), 32);
}

// A collapsed group's button copied onto the quick-access toolbar is a small toolbar button on
// the quick-access picture for group buttons (at rest its first row, keyed, margins 2) under its
// caption.
TEST_F(RibbonThemeTest, AGroupButtonsCopyOnTheQuickAccessToolbarTakesItsOwnPicture)
{
    m_test.Create(CRect(0, 0, 270, 300));
    CJQWRibbonBar* ribbon = m_test.ribbon;
    m_test.Resize(270);
    CTestRibbonGroup* editing = m_test.Group(ID_GROUP_EDITING);
    ASSERT_TRUE(editing->IsCollapsed());
    CJQWControl* copy = editing->GetControlGroupPopup()->Clone(TRUE);
    // The copy brings along the hide flags and the style of the button it was made from. Both are
    // reset, so that the toolbar shows it and chooses its look.
    copy->SetHideFlags(0);
    copy->SetStyle(JQW_STYLE_AUTOMATIC);
    ribbon->AddQuickAccessControl(copy);
    m_test.Resize(270);
    // This is what sets the copy apart: the same drawing operation serves both buttons, and the
    // copy belongs to no group.
    ASSERT_EQ(copy->GetRibbonGroup(), nullptr);
    const CRect r = copy->GetRect();
    ASSERT_FALSE(r.IsRectEmpty());
    CRect client;
    ribbon->GetClientRect(&client);
    Canvas drawn(client.Width(), client.Height()), expected(client.Width(), client.Height());
    const CSize size = m_theme->DrawGroupPopupButton(drawn.DC(), copy, TRUE);
    ASSERT_TRUE(DrawPictureRow(m_theme, expected.DC(), u"RIBBONGROUPQUICKACCESS", r, 0, 3, CRect(2, 2, 2, 2), true));
    // Its frame's rows above and below the caption, and a toolbar button's size.
    EXPECT_EQ(drawn.Differences(expected, r, CRect(r.left, r.top + 2, r.right, r.bottom - 2)), 0);
    // The button inside a group measures three control rows in height, so anything less shows that
    // the copy was not measured as one.
    EXPECT_LT(size.cy, 3 * m_theme->GetControlRowHeight());
}
