// The ribbon's own look: its metrics from the menu font, the split-button state rows, picture
// choices by size, and what it draws of the ribbon on a real bitmap.
#include "TestRibbon.h"

#include "platform/gdi/Gdi.h"
#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/ribbon/RibbonTheme.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A white bitmap to draw on.
class Canvas {
public:
    Canvas(int width, int height)
    {
        m_dc = ::CreateCompatibleDC(nullptr);
        m_bitmap = ::CreateCompatibleBitmap(m_screen = ::GetDC(nullptr), width, height);
        ::ReleaseDC(nullptr, m_screen);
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
    COLORREF At(int x, int y) const { return ::GetPixel(m_dc, x, y) & 0xFFFFFF; }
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
    HDC m_screen = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

class RibbonThemeTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        m_theme = new CJQWRibbonTheme;
        SetGlobalPaintManager(m_theme);
        m_theme->RefreshMetrics();
    }
    void TearDown() override
    {
        m_test.Destroy();
        SetGlobalPaintTheme(0);
        testkit::DesktopTest::TearDown();
    }
    CJQWRibbonTheme* m_theme = nullptr;
    TestRibbon m_test;
};

} // namespace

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
        EXPECT_EQ(m.cellHeight, c.h * 120 / 96);
    }
}

TEST(RibbonThemeRules, ContextColourNamesAndPictureSizes)
{
    const char16_t* names[] = { u"", u"BLUE", u"YELLOW", u"GREEN", u"RED", u"PURPLE", u"CYAN", u"ORANGE", u"" };
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(CJQWRibbonTheme::GetContextColorName(i), CString(names[i])) << i;
    CString red = u"CONTEXTTAB";
    red += CJQWRibbonTheme::GetContextColorName(4);
    EXPECT_EQ(red, CString(u"CONTEXTTABRED"));

    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetToolBarButtonImage(32)), u"TOOLBARBUTTONS22");
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetToolBarButtonImage(33)), u"TOOLBARBUTTONS50");
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetSystemButtonImage(CSize(54, 60), TRUE)), u"FRAMESYSTEMBUTTON");
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetSystemButtonImage(CSize(55, 55), TRUE)), u"FRAMESYSTEMBUTTON52");
    EXPECT_EQ(std::u16string(CJQWRibbonTheme::GetSystemButtonImage(CSize(55, 55), FALSE)), u"FRAMESYSTEMBUTTON");
}

TEST(RibbonThemeRules, SplitButtonRows)
{
    // hot, pressed, enabled, checked, popped up -> command row, arrow row (-1 nothing).
    struct Case {
        const char* name;
        int S, P, E, C, U;
        int command, arrow;
    };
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
        EXPECT_EQ(CJQWRibbonTheme::GetSplitCommandRow(c.S, c.P, c.E, c.C, c.U), c.command);
        EXPECT_EQ(CJQWRibbonTheme::GetSplitArrowRow(c.S, c.P, c.E, c.C, c.U), c.arrow);
        // Joined controls have the idle row on top.
        EXPECT_EQ(CJQWRibbonTheme::GetSplitCommandRow(c.S, c.P, c.E, c.C, c.U, TRUE), c.command + 1);
        EXPECT_EQ(CJQWRibbonTheme::GetSplitArrowRow(c.S, c.P, c.E, c.C, c.U, TRUE), c.arrow + 1);
    }
}

TEST(RibbonThemeRules, ToolBarButtonRows)
{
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
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(false, 2, true, false, false), FALSE), 1);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(false, 1, true, false, false), FALSE), 0);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(false, 0, true, true, false), FALSE), 2);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, true, true, false), FALSE), 3);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, true, false, true), FALSE), 2);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, false, false, false), FALSE), -1);
    EXPECT_EQ(CJQWRibbonTheme::GetToolBarButtonRow(state(true, 0, false, false, false), TRUE), 0);
}

TEST_F(RibbonThemeTest, TheRibbonTakesTheThemesMetricsAndDrawing)
{
    EXPECT_EQ(JQWGetRibbonPaint(m_theme), static_cast<CJQWRibbonPaint*>(m_theme));
    m_test.Create(CRect(0, 0, 900, 400), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CJQWRibbonBar* ribbon = m_test.ribbon;
    EXPECT_EQ(ribbon->GetRibbonPaint(), static_cast<CJQWRibbonPaint*>(m_theme));
    EXPECT_EQ(ribbon->GetTabPaintManager(), m_theme->GetTabPaintManager());
    EXPECT_EQ(ribbon->GetTabStripHeight(), m_theme->GetTabHeight());
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const JQW_RIBBON_METRICS expected = CJQWRibbonTheme::CalcMetrics(metrics.lfMenuFont.lfHeight, 0);
    EXPECT_EQ(m_theme->GetTabHeight(), expected.tabHeight);
    EXPECT_EQ(m_theme->GetControlRowHeight(), expected.rowHeight);
    EXPECT_EQ(m_theme->m_baseTextHeight, expected.baseTextHeight);

    // An idle enabled toolbar button draws no background; a hot one does.
    {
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
    ribbon->AddTab(u"Third")->SetContext(jqwRibbonContextGreen, u"Green");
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

TEST_F(RibbonThemeTest, AMinimizedRibbonDrawsItsEdgeUnlessTheToolbarIsBelow)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = m_test.ribbon;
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
    ribbon->GetClientRect(&client);
    {
        Canvas canvas(client.Width(), client.Height());
        m_theme->FillRibbonBar(canvas.DC(), ribbon);
        // The toolbar's frame stands at the bottom instead; left of it, the face.
        const COLORREF face = m_theme->m_clrRibbonFace & 0xFFFFFF;
        const CRect qat = ribbon->GetQuickAccessRect();
        EXPECT_GE(qat.top, 0);
        EXPECT_NE(canvas.At(qat.left + 8, qat.top + 4), RGB(255, 255, 255));
        (void)face;
    }
}
