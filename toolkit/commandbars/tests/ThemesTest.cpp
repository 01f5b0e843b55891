#include "toolkit/commandbars/themes/WhidbeyTheme.h"

#include "platform/framework/DC.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/IdleScript.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/DialogBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/ToolBarOptions.h"

#include "BarsSite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/gdi/tests/PixelTestSupport.h"

using namespace JQWPaintThemes;

namespace {

JQW_PAINT_STATE State(bool selected, int pressed, bool enabled, bool checked, bool open, int position = 0)
{
    JQW_PAINT_STATE s;
    s.selected = selected;
    s.pressed = pressed;
    s.enabled = enabled;
    s.checked = checked;
    s.popupOpen = open;
    s.position = position;
    return s;
}

// A theme whose desktop colour scheme is chosen by the test.
template <class Theme>
class SchemeTheme : public Theme {
public:
    explicit SchemeTheme(int scheme) : m_scheme(scheme) { }
    int GetSystemColorScheme() const override { return m_scheme; }
    int m_scheme;
};

} // namespace

TEST(ThemesTest, OfficeStateColorTable)
{
    struct Case {
        int selected, pressed;
        bool enabled;
        int checked;
        bool open;
        int position;
        JQW_STATE_COLORS expected;
    };
    const Case cases[] = {
        { 0, 0, true, 0, true, 0, { 30, 43 } },
        { 1, 1, true, 1, true, 0, { 30, 43 } },
        { 0, 0, true, 2, false, 0, { 51, 37 } },
        { 0, 0, true, 1, false, 0, { 36, 37 } },
        { 0, 0, true, 5, false, 0, { 36, 37 } },
        { 1, 0, true, 1, false, 0, { 33, 50 } },
        { 0, 2, true, 0, false, 0, { 33, 50 } },
        { 0, 3, true, 1, false, 0, { 33, 50 } },
        { 1, 1, true, 0, false, 0, { 33, 50 } },
        { 1, 4, true, 0, false, 0, { 33, 50 } },
        { 1, 0, true, 0, false, 0, { 31, 32 } },
        { 0, 1, true, 0, false, 0, { 31, 32 } },
        { 0, 4, true, 0, false, 0, { 31, 32 } },
        { 0, 0, true, 0, false, 0, { -1, -1 } },
        // Disabled: only keyboard selection and the checked state show.
        { 2, 0, false, 0, false, 5, { 41, 32 } },
        { 3, 0, false, 1, false, 0, { 33, 32 } },
        { 2, 0, false, 0, false, 0, { 31, 32 } },
        { 1, 0, false, 1, false, 0, { 36, 58 } },
        { 0, 0, false, 1, false, 5, { -1, 58 } },
        { 1, 1, false, 0, false, 0, { -1, -1 } },
        { 0, 0, false, 0, true, 0, { -1, -1 } },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(CJQWOfficeTheme::GetStateColors(c.selected, c.pressed, c.enabled, c.checked, c.open, c.position), c.expected);
    }
}

TEST(ThemesTest, OfficeTextColours)
{
    struct Case {
        JQW_PAINT_STATE state;
        int barType, checked, expected;
    };
    const Case cases[] = {
        { State(false, 0, false, false, false), 2, 0, 35 },
        { State(true, 0, true, false, false), 2, 0, 45 },
        { State(false, 0, true, false, false), 2, 0, 44 },
        { State(true, 0, false, false, false), 1, 0, 60 },
        { State(true, 1, true, false, true), 1, 0, 46 },
        { State(false, 0, true, true, false), 1, 1, 45 },
        { State(false, 2, true, false, false), 1, 0, 47 },
        { State(true, 1, true, false, false), 1, 0, 47 },
        { State(true, 0, true, true, false), 1, 1, 47 },
        { State(true, 0, true, false, false), 1, 0, 45 },
        { State(false, 4, true, false, false), 1, 0, 45 },
        { State(false, 0, true, false, false), 1, 0, 46 },
        { State(false, 0, true, false, false, 5), 1, 0, 44 },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        JQW_PAINT_STATE s = cases[i].state;
        s.barType = cases[i].barType;
        EXPECT_EQ(CJQWOfficeTheme::GetStateTextColor(s, cases[i].checked), cases[i].expected);
    }
}

// One 8 x 6 button per state drawn by each theme: the fill at its centre, the border at its corner.
// The Office look fills flat; the Office 2003 look under a desktop scheme fills with its orange
// gradients (vertical on a top bar); every gradient look draws an open popup's control with the
// open gradient.
TEST(ThemesTest, StatePixelsPerTheme)
{
    enum Fill { None = -1, Open = 100, HotGradient, PushedGradient, CheckedGradient };
    struct Row {
        const char* name;
        JQW_PAINT_STATE state;
        int flatFill, flatBorder;       // Office, and the gradient looks without scheme colours
        int schemeFill, schemeBorder;   // Office 2003 with scheme colours
    };
    const Row rows[] = {
        { "normal", State(false, 0, true, false, false), None, None, None, None },
        { "hot", State(true, 0, true, false, false), 31, 32, HotGradient, 32 },
        { "pushed", State(true, 1, true, false, false), 33, 50, PushedGradient, 50 },
        { "pressed from the keyboard", State(false, 2, true, false, false), 33, 50, PushedGradient, 50 },
        { "pressed elsewhere", State(false, 4, true, false, false), 31, 32, HotGradient, 32 },
        { "checked", State(false, 0, true, true, false), 36, 37, CheckedGradient, 37 },
        { "hot checked", State(true, 0, true, true, false), 33, 50, PushedGradient, 50 },
        { "open", State(false, 0, true, false, true), 30, 43, Open, 43 },
        { "disabled checked", State(false, 0, false, true, false), 36, 58, CheckedGradient, 58 },
        { "disabled", State(true, 0, false, false, false), None, None, None, None },
    };
    // The centre row of a vertical gradient over 6 rows, as the theme paints it.
    auto centre = [](const CJQWPaintManagerColorGradient& g) {
        auto mix = [](int p, int q) { return p + (q - p) * 3 / 5; };
        return RGB(mix(GetRValue(g.clrLight), GetRValue(g.clrDark)), mix(GetGValue(g.clrLight), GetGValue(g.clrDark)),
            mix(GetBValue(g.clrLight), GetBValue(g.clrDark)));
    };
    const COLORREF background = RGB(1, 2, 3);
    for (int scheme = 0; scheme <= 3; ++scheme) {
        CJQWOfficeTheme office;
        SchemeTheme<CJQWOffice2003Theme> office2003(scheme);
        office2003.m_schemeSelection = 4;
        SchemeTheme<CJQWWhidbeyTheme> whidbey(scheme);
        for (CJQWPaintManager* theme : std::initializer_list<CJQWPaintManager*> { &office, &office2003, &whidbey }) {
            theme->RefreshMetrics();
            auto* gradients = dynamic_cast<CJQWOffice2003Theme*>(theme);
            const bool schemeColors = gradients && gradients->m_schemeColorsActive;
            EXPECT_EQ(schemeColors, theme == &office2003 && scheme != 0);
            for (const Row& row : rows) {
                SCOPED_TRACE(testing::Message() << "scheme " << scheme << " theme " << theme->GetBaseTheme() << " " << row.name);
                int fill = schemeColors ? row.schemeFill : row.flatFill;
                const int border = schemeColors ? row.schemeBorder : row.flatBorder;
                if (gradients && fill == 30 && border == 43)
                    fill = Open;
                COLORREF expected = background;
                switch (fill) {
                case None: break;
                case Open: expected = centre(gradients->m_grcOpen); break;
                case HotGradient: expected = centre(gradients->m_grcHot); break;
                case PushedGradient: expected = centre(gradients->m_grcPushed); break;
                case CheckedGradient: expected = centre(gradients->m_grcChecked); break;
                default: expected = theme->GetColor(fill); break;
                }
                gdi_test::Surface surface(8, 6, background);
                theme->DrawRectangle(surface.dc(), CRect(0, 0, 8, 6), row.state);
                EXPECT_EQ(surface.At(4, 3), expected);
                EXPECT_EQ(surface.At(0, 0), border == None ? background : theme->GetColor(border));
                EXPECT_EQ(surface.At(7, 5), border == None ? background : theme->GetColor(border));
            }
        }
    }
}

// The orange table's rows that the flat test above cannot reach (the third checked state and
// keyboard selection of disabled items).
TEST(ThemesTest, Office2003GradientStateTable)
{
    using G = CJQWOffice2003Theme::GradientState;
    struct Case {
        int selected, pressed;
        bool enabled;
        int checked;
        G expected;
    };
    const Case cases[] = {
        { 0, 0, true, 2, { 1, 50 } }, { 0, 0, true, 1, { 2, 37 } }, { 1, 0, true, 1, { 3, 50 } },
        { 0, 3, true, 0, { 3, 50 } }, { 1, 4, true, 0, { 3, 50 } }, { 1, 0, true, 0, { 4, 32 } },
        { 0, 1, true, 0, { 4, 32 } }, { 0, 0, true, 0, { 0, -1 } }, { 2, 0, false, 1, { 3, 50 } },
        { 3, 0, false, 0, { 4, 50 } }, { 1, 0, false, 1, { 2, 58 } }, { 1, 0, false, 0, { 0, -1 } },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(CJQWOffice2003Theme::GetGradientState(c.selected, c.pressed, c.enabled, c.checked), c.expected) << i;
    }
}

TEST(ThemesTest, Office2003SchemeColours)
{
    // Without a scheme the blended system colours stay and no orange gradient is switched on.
    SchemeTheme<CJQWOffice2003Theme> none(0);
    none.m_schemeSelection = 4;
    none.RefreshMetrics();
    EXPECT_FALSE(none.m_schemeColorsActive);
    EXPECT_EQ(none.GetColor(31), GetColorManager()->GetColor(31));
    EXPECT_EQ(COLORREF(none.m_clrShadowLine), GetColorManager()->GetColor(30));

    struct Case {
        int scheme;
        COLORREF dockFirst, bandSecond;
        float bandFactor;
        COLORREF e30, e32, e41, e12, caption;
    };
    const Case cases[] = {
        { 1, RGB(158, 190, 245), RGB(129, 169, 226), 0.75f, RGB(196, 219, 249), RGB(0, 0, 128), RGB(246, 246, 246),
            RGB(144, 153, 174), RGB(42, 102, 201) },
        { 2, RGB(217, 217, 167), RGB(183, 198, 145), 0.3f, RGB(209, 222, 173), RGB(63, 93, 56), RGB(244, 244, 238),
            RGB(151, 160, 123), RGB(116, 134, 94) },
        { 3, RGB(215, 215, 229), RGB(156, 155, 183), 0.75f, RGB(219, 218, 228), RGB(75, 75, 111), RGB(253, 250, 255),
            RGB(155, 154, 179), RGB(122, 121, 153) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        SchemeTheme<CJQWOffice2003Theme> theme(c.scheme);
        theme.m_schemeSelection = 4;
        theme.RefreshMetrics();
        EXPECT_TRUE(theme.m_schemeColorsActive);
        EXPECT_EQ(COLORREF(theme.m_grcDock.clrLight), c.dockFirst);
        EXPECT_EQ(COLORREF(theme.m_grcBand.clrDark), c.bandSecond);
        EXPECT_FLOAT_EQ(theme.m_grcBand.fGradientFactor, c.bandFactor);
        EXPECT_EQ(theme.GetColor(30), c.e30);
        for (int index : { 32, 37, 50 })
            EXPECT_EQ(theme.GetColor(index), c.e32);
        EXPECT_EQ(theme.GetColor(41), c.e41);
        EXPECT_EQ(theme.GetColor(12), c.e12);
        EXPECT_EQ(theme.GetColor(31), RGB(255, 238, 194));
        EXPECT_EQ(theme.GetColor(47), RGB(0, 0, 0));
        for (int index : { 58, 60, 35 })
            EXPECT_EQ(theme.GetColor(index), RGB(141, 141, 141));
        EXPECT_EQ(theme.GetColor(61), c.caption);
        EXPECT_EQ(COLORREF(theme.m_clrCaptionBack), c.caption);
    }

    // A custom value of an entry still wins over the scheme.
    SchemeTheme<CJQWOffice2003Theme> custom(1);
    custom.m_schemeSelection = 4;
    custom.m_themeColors[30].SetCustomValue(RGB(9, 9, 9));
    custom.RefreshMetrics();
    EXPECT_EQ(custom.GetColor(30), RGB(9, 9, 9));
}

TEST(ThemesTest, Office2003SchemeTableRowByRow)
{
    // Every row of the scheme table, blue, olive green and silver, as first colour, second colour.
    struct Row {
        const char* name;
        std::function<std::pair<COLORREF, COLORREF>(const CJQWOffice2003Theme&)> read;
        COLORREF values[3][2];
    };
    auto gradient = [](CJQWPaintManagerColorGradient CJQWOffice2003Theme::*member) {
        return [member](const CJQWOffice2003Theme& t) {
            return std::make_pair(COLORREF((t.*member).clrLight), COLORREF((t.*member).clrDark));
        };
    };
    auto single = [](auto read) {
        return [read](const CJQWOffice2003Theme& t) { return std::make_pair(read(t), COLORREF(0)); };
    };
    auto entry = [&](int index) { return single([index](const CJQWOffice2003Theme& t) { return t.GetColor(index); }); };
    const Row rows[] = {
        { "dock", gradient(&CJQWOffice2003Theme::m_grcDock),
            { { RGB(158, 190, 245), RGB(196, 218, 250) }, { RGB(217, 217, 167), RGB(242, 241, 228) }, { RGB(215, 215, 229), RGB(243, 243, 247) } } },
        { "band", gradient(&CJQWOffice2003Theme::m_grcBand),
            { { RGB(221, 236, 254), RGB(129, 169, 226) }, { RGB(244, 247, 222), RGB(183, 198, 145) }, { RGB(249, 249, 255), RGB(156, 155, 183) } } },
        { "open", gradient(&CJQWOffice2003Theme::m_grcOpen),
            { { RGB(227, 239, 255), RGB(147, 181, 231) }, { RGB(236, 240, 213), RGB(194, 206, 159) }, { RGB(233, 231, 241), RGB(186, 185, 205) } } },
        { "chevron", gradient(&CJQWOffice2003Theme::m_grcChevron),
            { { RGB(117, 166, 241), RGB(0, 53, 145) }, { RGB(176, 194, 140), RGB(96, 119, 107) }, { RGB(179, 178, 200), RGB(118, 116, 146) } } },
        { "rarely used", gradient(&CJQWOffice2003Theme::m_grcRarelyUsed),
            { { RGB(203, 221, 246), RGB(121, 161, 220) }, { RGB(230, 230, 209), RGB(164, 180, 120) }, { RGB(215, 215, 226), RGB(133, 131, 162) } } },
        { "glyph", gradient(&CJQWOffice2003Theme::m_grcGlyph),
            { { RGB(227, 239, 254), RGB(129, 169, 226) }, { RGB(236, 240, 213), RGB(184, 198, 147) }, { RGB(232, 232, 241), RGB(176, 174, 197) } } },
        { "face", gradient(&CJQWOfficeTheme::m_grcFace),
            { { RGB(233, 236, 242), RGB(97, 122, 172) }, { RGB(243, 244, 240), RGB(131, 144, 113) }, { RGB(247, 245, 249), RGB(122, 121, 153) } } },
        { "shadow line", single([](const CJQWOffice2003Theme& t) { return COLORREF(t.m_clrShadowLine); }),
            { { RGB(59, 97, 156), 0 }, { RGB(96, 128, 88), 0 }, { RGB(124, 124, 148), 0 } } },
        { "caption", single([](const CJQWOffice2003Theme& t) { return COLORREF(t.m_clrCaptionBack); }),
            { { RGB(42, 102, 201), 0 }, { RGB(116, 134, 94), 0 }, { RGB(122, 121, 153), 0 } } },
        { "popup shadow", single([](const CJQWOffice2003Theme& t) { return static_cast<const CJQWPaintManager&>(t).m_clrShadow; }),
            { { RGB(22, 30, 54), 0 }, { RGB(31, 34, 25), 0 }, { RGB(36, 32, 41), 0 } } },
        { "pane border", single([](const CJQWOffice2003Theme& t) { return COLORREF(t.m_clrPaneBorder); }),
            { { RGB(211, 211, 211), 0 }, { RGB(211, 211, 211), 0 }, { RGB(236, 234, 218), 0 } } },
        { "tear-off", single([](const CJQWOffice2003Theme& t) { return COLORREF(t.m_clrTearOff); }),
            { { RGB(169, 199, 240), 0 }, { RGB(197, 212, 159), 0 }, { RGB(192, 192, 211), 0 } } },
        { "53", entry(53), { { RGB(203, 225, 252), 0 }, { RGB(216, 227, 182), 0 }, { RGB(214, 211, 231), 0 } } },
        { "51", entry(51), { { RGB(216, 231, 252), 0 }, { RGB(226, 231, 191), 0 }, { RGB(223, 223, 234), 0 } } },
        { "52", entry(52), { { RGB(158, 190, 245), 0 }, { RGB(171, 192, 138), 0 }, { RGB(177, 176, 195), 0 } } },
        { "56", entry(56), { { RGB(189, 211, 247), 0 }, { RGB(222, 227, 189), 0 }, { RGB(214, 215, 231), 0 } } },
        { "38", entry(38), { { RGB(39, 65, 118), 0 }, { RGB(81, 94, 51), 0 }, { RGB(84, 84, 117), 0 } } },
        { "39", entry(39), { { RGB(106, 140, 203), 0 }, { RGB(96, 128, 88), 0 }, { RGB(110, 109, 143), 0 } } },
        { "40", entry(40), { { RGB(109, 150, 208), 0 }, { RGB(159, 174, 122), 0 }, { RGB(168, 167, 190), 0 } } },
        { "43", entry(43), { { RGB(0, 45, 150), 0 }, { RGB(117, 141, 94), 0 }, { RGB(124, 124, 148), 0 } } },
        { "33", entry(33), { { RGB(254, 128, 62), 0 }, { RGB(254, 128, 62), 0 }, { RGB(254, 128, 62), 0 } } },
        { "36", entry(36), { { RGB(255, 192, 111), 0 }, { RGB(255, 192, 111), 0 }, { RGB(255, 192, 111), 0 } } },
    };
    for (int scheme = 1; scheme <= 3; ++scheme) {
        SchemeTheme<CJQWOffice2003Theme> theme(scheme);
        theme.m_schemeSelection = 4;
        theme.RefreshMetrics();
        for (const Row& row : rows) {
            const auto [first, second] = row.read(theme);
            EXPECT_EQ(first, row.values[scheme - 1][0]) << row.name << ", scheme " << scheme;
            EXPECT_EQ(second, row.values[scheme - 1][1]) << row.name << ", scheme " << scheme;
        }
    }
}

TEST(ThemesTest, WhidbeyRefreshPerScheme)
{
    const CJQWColorManager* colors = GetColorManager();
    struct Case {
        int scheme;
        COLORREF bandFirst, bandSecond, chevronSecond, dockFirst, shadowLine, rarely, e31, e33, e36, e47, e32, e30, e61;
    };
    // U marks "the colour manager's entry".
    constexpr COLORREF U = JQW_COLOR_UNSET;
    const Case cases[] = {
        { 1, RGB(250, 249, 245), RGB(192, 192, 168), RGB(152, 152, 126), RGB(229, 229, 215), RGB(163, 163, 124),
            RGB(204, 199, 186), U, U, U, U, U, U, U },
        { 2, RGB(250, 249, 245), RGB(192, 192, 168), RGB(176, 172, 158), RGB(229, 229, 215), RGB(163, 163, 124),
            RGB(204, 199, 186), RGB(182, 198, 141), RGB(147, 160, 112), RGB(182, 198, 141), RGB(255, 255, 255), U, U, U },
        { 3, RGB(243, 244, 250), RGB(153, 151, 181), RGB(118, 116, 146), RGB(215, 215, 229), RGB(124, 124, 148),
            RGB(215, 215, 226), RGB(255, 238, 194), RGB(254, 128, 62), RGB(255, 192, 111), RGB(0, 0, 0), RGB(75, 75, 111),
            RGB(219, 218, 228), RGB(122, 121, 153) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        SchemeTheme<CJQWWhidbeyTheme> theme(c.scheme);
        theme.RefreshMetrics();
        EXPECT_FALSE(theme.m_schemeColorsActive) << "the orange scheme states are never used";
        EXPECT_TRUE(theme.m_singleLineSeparators);
        EXPECT_EQ(COLORREF(theme.m_grcBand.clrLight), c.bandFirst);
        EXPECT_EQ(COLORREF(theme.m_grcBand.clrDark), c.bandSecond);
        EXPECT_FLOAT_EQ(theme.m_grcBand.fGradientFactor, 0.75f);
        EXPECT_EQ(COLORREF(theme.m_grcChevron.clrDark), c.chevronSecond);
        EXPECT_EQ(COLORREF(theme.m_grcDock.clrLight), c.dockFirst);
        EXPECT_EQ(COLORREF(theme.m_clrShadowLine), c.shadowLine);
        EXPECT_EQ(COLORREF(theme.m_grcRarelyUsed.clrLight), c.rarely);
        auto expect = [&](int index, COLORREF value) {
            EXPECT_EQ(theme.GetColor(index), value != U ? value : colors->GetColor(index)) << "entry " << index;
        };
        expect(31, c.e31);
        expect(33, c.e33);
        expect(36, c.e36);
        expect(47, c.e47);
        expect(32, c.e32);
        expect(30, c.e30);
        expect(61, c.e61);
        // The blue scheme's band, not the Office blue one; the glyph follows the chosen gradient.
        if (c.scheme != 3) {
            EXPECT_EQ(COLORREF(theme.m_grcGlyph.clrLight), c.bandFirst);
            EXPECT_EQ(theme.GetExpandGlyph()[13 + 12 * 16], c.bandSecond);
        }
    }

    // The classic look: everything system-derived; the chevron runs from the window-face blend to
    // the 3D shadow.
    SchemeTheme<CJQWWhidbeyTheme> classic(0);
    classic.RefreshMetrics();
    EXPECT_EQ(COLORREF(classic.m_grcChevron.clrLight),
        CJQWColorManager::BlendColors(colors->GetColor(5), colors->GetColor(15), 550));
    EXPECT_EQ(COLORREF(classic.m_grcChevron.clrDark), colors->GetColor(16));
    EXPECT_EQ(COLORREF(classic.m_grcBand.clrLight), CJQWColorManager::BlendColors(colors->GetColor(15), colors->GetColor(5), 205));
    for (int index : { 30, 31, 32, 33, 36, 47 })
        EXPECT_EQ(classic.GetColor(index), colors->GetColor(index)) << index;
}

TEST(ThemesTest, ExpandGlyphPixels)
{
    SchemeTheme<CJQWOffice2003Theme> theme(1);
    theme.m_schemeSelection = 4;
    theme.RefreshMetrics();
    const COLORREF a = RGB(227, 239, 254), b = RGB(129, 169, 226);
    auto shade = [&](int v) {
        auto ch = [v](int p, int q) { return q - (q - p) * v / 255; };
        return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
    };
    const auto& glyph = theme.GetExpandGlyph();
    // (x, y, intensity): rows run top to bottom, columns left to right.
    struct Pixel {
        int x, y, v;
    };
    const Pixel pixels[] = {
        { 0, 0, 255 }, { 4, 0, 234 }, { 7, 0, 198 }, { 11, 0, 252 }, { 0, 4, 252 }, { 0, 11, 252 }, { 13, 12, 0 },
        { 14, 12, 108 }, { 12, 12, 18 }, { 15, 7, 72 }, { 8, 15, 0 }, { 10, 15, 54 }, { 4, 15, 234 }, { 2, 13, 144 },
        { 13, 2, 180 }, { 15, 15, 255 },
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(glyph[size_t(p.y * 16 + p.x)], p.v == 255 ? RGB(0, 255, 0) : shade(p.v));
    }
    EXPECT_EQ(shade(0), b);

    // Drawn, the transparent pixels keep the background.
    gdi_test::Surface surface(18, 18, RGB(10, 20, 30));
    theme.DrawExpandGlyph(surface.dc(), CPoint(1, 1));
    EXPECT_EQ(surface.At(1, 1), RGB(10, 20, 30));
    EXPECT_EQ(surface.At(14, 13), b);
    EXPECT_EQ(surface.At(5, 1), shade(234));
}

TEST(ThemesTest, FactoryCreatesThemesByNumber)
{
    struct Case {
        int number, base;
    };
    for (const Case& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 }, Case { 4, 4 }, Case { 9, 0 } }) {
        CJQWPaintManager* theme = CreatePaintTheme(c.number);
        ASSERT_NE(theme, nullptr);
        EXPECT_EQ(theme->GetBaseTheme(), c.base) << c.number;
        EXPECT_EQ(theme->m_themeCode, c.number);
        theme->InternalRelease();
    }
}

TEST(ThemesTest, PopupExpandButtonIsTheGlyphWithDoubleArrows)
{
    SchemeTheme<CJQWWhidbeyTheme> theme(1);
    theme.RefreshMetrics();
    EXPECT_EQ(theme.DrawSpecialControl(nullptr, 1, nullptr, nullptr, FALSE, CSize(100, 200)), CSize(0, 18));
    const COLORREF background = RGB(250, 250, 250);
    gdi_test::Surface surface(40, 18, background);
    theme.DrawPopupExpandButton(surface.dc(), CRect(0, 0, 40, 18));
    const int c = 20;
    // Glyph at (c - 7, 1): its transparent corner keeps the background, its darkest pixel is the
    // gradient's second colour.
    EXPECT_EQ(surface.At(c - 7, 1), background);
    EXPECT_EQ(surface.At(c - 7 + 13, 1 + 12), COLORREF(theme.m_grcGlyph.clrDark));
    // The arrows: the point of each double arrow in black.
    for (int y : { 7, 8, 11, 12 })
        EXPECT_EQ(surface.At(c, y), RGB(0, 0, 0)) << y;
    EXPECT_EQ(surface.At(c - 2, 5), RGB(0, 0, 0));
}

namespace {

constexpr int kShown = 32772, kHidden = 32775;

// A menu whose rarely used command folds behind the expand button, on the program's window, in
// the look the test installs.
class ThemesOnScreenTest : public barstest::SiteTest<barstest::CommandSite> {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102);
        BuildSite(new barstest::CommandSite, CRect(20, 20, 620, 420), 0);
        ASSERT_FALSE(HasFatalFailure());
        CJQWCommandBarsOptions* options = m_bars->GetCommandBarsOptions();
        options->bAlwaysShowFullMenus = FALSE;
        options->animationType = 5;
        options->m_mapHiddenCommands.SetAt(kHidden, TRUE);
        m_popup = CJQWPopupBar::CreatePopupBar(m_bars);
        for (int id : { kShown, kHidden })
            m_popup->GetControls()->Add(JQW_CONTROL_BUTTON, id)->SetCaption(u"Item");
    }
    void TearDown() override
    {
        GetMouseManager()->ClosePopups();
        if (m_popup)
            m_popup->InternalRelease();
        SiteTest::TearDown();
    }

    CJQWPopupBar* m_popup = nullptr;
};

} // namespace

// The program's look under the blue scheme takes the band's colours, as they are in effect, for
// the round glyph of a short menu's expand button: each pixel lies between them by its intensity.
TEST_F(ThemesOnScreenTest, TheProgramLooksExpandGlyphIsShadedBetweenTheBandsColoursInEffect)
{
    auto* look = new SchemeTheme<CJQWWhidbeyTheme>(1);
    const COLORREF a = RGB(240, 200, 160), b = RGB(192, 192, 168);
    look->m_grcBand.clrLight.SetCustomValue(a);
    SetGlobalPaintManager(look);
    ASSERT_FLOAT_EQ(look->m_grcGlyph.fGradientFactor, 0.75f);
    auto shade = [&](int v) {
        auto ch = [v](int p, int q) { return q - (q - p) * v / 255; };
        return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
    };
    Idle().Then([&] {
        CJQWControl* button = m_popup->GetControls()->FindControl(JQW_ID_POPUP_EXPAND);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsVisible());
        const testkit::Capture picture = testkit::CaptureClient(m_popup->GetSafeHwnd());
        testkit::SavePng(picture, testkit::TestOutputFolder() + "/program_look_expand_glyph.png");
        const CRect r = button->GetRect();
        const int left = (r.left + r.right) / 2 - 7, top = r.top + 1;
        struct Pixel {
            int x, y, v;
        };
        for (const Pixel& p : { Pixel { 13, 12, 0 }, Pixel { 4, 0, 234 }, Pixel { 7, 0, 198 }, Pixel { 14, 12, 108 },
                 Pixel { 15, 7, 72 }, Pixel { 2, 13, 144 }, Pixel { 8, 8, 126 } }) {
            EXPECT_EQ(picture.ColorAt(left + p.x, top + p.y), shade(p.v)) << p.x << "," << p.y;
        }
        testkit::Key(VK_ESCAPE);
    });
    CJQWCommandBars::TrackPopupBar(m_popup, 0, 100, 100, m_frame);
}

namespace {

// The gradient look (look 2) with the blue scheme in effect.
class BlueOffice2003Theme : public CJQWOffice2003Theme {
public:
    int GetSystemColorScheme() const override { return 1; }
};

class GradientLookBarsTest : public barstest::SiteTest<barstest::CommandSite> {
protected:
    // The program's window in look `theme`; with `blue`, look 2 under the blue scheme instead.
    void BuildWindow(int theme, BlueOffice2003Theme** blue = nullptr)
    {
        LoadStringText(102);
        BuildSite(new barstest::CommandSite, CRect(20, 20, 820, 420), theme);
        ASSERT_FALSE(HasFatalFailure());
        if (blue) {
            *blue = new BlueOffice2003Theme;
            SetGlobalPaintManager(*blue);
        }
    }
};

bool Within(COLORREF a, COLORREF b, int steps)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= steps && std::abs(GetGValue(a) - GetGValue(b)) <= steps
        && std::abs(GetBValue(a) - GetBValue(b)) <= steps;
}

// Equal within one step per channel: a gradient's neighbouring pixels.
bool Near(COLORREF a, COLORREF b)
{
    return Within(a, b, 1);
}

} // namespace

// Under the blue scheme: the top toolbar sits on the one dock gradient that spans the frame, as a
// band with rounded corners, dotted gripper and a shadow line; a toolbar on the right dock bar sits
// on the gradient's second colour; a control whose menu is open takes the open gradient.
TEST_F(GradientLookBarsTest, DockedToolbarsAreRoundedBandsOnTheFramesOneDockGradient)
{
    BlueOffice2003Theme* look = nullptr;
    BuildWindow(2, &look);
    ASSERT_FALSE(HasFatalFailure());
    CJQWToolBar* top = m_bars->AddToolBar(u"Standard", jqwBarTop);
    CJQWToolBar* side = m_bars->AddToolBar(u"Side", jqwBarRight);
    ASSERT_TRUE(top && side);
    ASSERT_TRUE(top->LoadToolBar(151));
    ASSERT_TRUE(side->LoadToolBar(151));
    m_frame->RecalcLayout();
    Pump();
    m_frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    ASSERT_EQ(top->GetPosition(), 0);
    ASSERT_EQ(side->GetPosition(), 3);
    const COLORREF shadowLine = RGB(59, 97, 156), bandFirst = RGB(221, 236, 254), dockSecond = RGB(196, 218, 250);

    // The top row: captured with its dock bar so the bar's pixels meet the dock bar's.
    CWnd* topDock = top->GetParent();
    CRect dockRect, barRect, r;
    topDock->GetWindowRect(&dockRect);
    top->GetWindowRect(&barRect);
    top->GetClientRect(&r);
    testkit::Capture row = testkit::CaptureScreenRect(dockRect);
    testkit::SavePng(row, testkit::TestOutputFolder() + "/gradient_look_top_row.png");
    const int ox = barRect.left - dockRect.left, oy = barRect.top - dockRect.top;
    auto at = [&](int x, int y) { return row.ColorAt(ox + x, oy + y); };
    ASSERT_LT(ox + r.right, row.width) << "the dock bar shows right of the toolbar";
    // Above the band and left of it the bar shows the dock gradient, continuing the dock bar's.
    EXPECT_TRUE(Near(at(r.right - 1, 0), at(r.right, 0)));
    for (int x : { 0, 1, 2 }) {
        EXPECT_EQ(at(x, r.Height() / 2), at(x, 0)) << x;
        EXPECT_NE(at(x, r.Height() / 2), bandFirst) << x;
    }
    // The band's first row, its corner rounded off.
    EXPECT_EQ(at(4, 1), bandFirst);
    EXPECT_NE(at(3, 1), bandFirst);
    // The gripper: a dark dot with a light one below and right of it.
    EXPECT_EQ(at(6, 5), look->GetColor(38));
    EXPECT_EQ(at(8, 7), look->GetColor(5));
    // The shadow line under the band from x = 5 (its right end lies under the expand button).
    EXPECT_EQ(at(5, r.bottom - 1), shadowLine);
    EXPECT_EQ(at(r.right - 13, r.bottom - 1), shadowLine);
    EXPECT_NE(at(4, r.bottom - 1), shadowLine);
    // The dock gradient ends in its second colour at the frame's right.
    EXPECT_TRUE(Near(row.ColorAt(row.width - 1, 0), dockSecond));

    // The right dock bar and the bar on it: the dock gradient's second colour, the band across
    // below the three top rows, the shadow line down its right edge from y = 5.
    CWnd* rightDock = side->GetParent();
    CRect sideDock, sideRect, s;
    rightDock->GetWindowRect(&sideDock);
    side->GetWindowRect(&sideRect);
    side->GetClientRect(&s);
    testkit::Capture column = testkit::CaptureScreenRect(sideDock);
    testkit::SavePng(column, testkit::TestOutputFolder() + "/gradient_look_right_column.png");
    const int sx = sideRect.left - sideDock.left, sy = sideRect.top - sideDock.top;
    auto side_at = [&](int x, int y) { return column.ColorAt(sx + x, sy + y); };
    ASSERT_LT(sy + s.bottom, column.height) << "the dock bar shows below the toolbar";
    EXPECT_EQ(column.ColorAt(column.width / 2, column.height - 2), dockSecond);
    for (int y : { 0, 1, 2 })
        EXPECT_EQ(side_at(s.Width() / 2, y), dockSecond) << y;
    EXPECT_EQ(side_at(1, 4), bandFirst);
    EXPECT_EQ(side_at(s.right - 1, 5), shadowLine);
    EXPECT_NE(side_at(s.right - 1, 4), shadowLine);
    // Separators across the vertical bar: a line of entry 39 four pixels above the control and
    // its highlight of entry 20 under it.
    int separators = 0;
    for (int i = 1; i < side->GetControlCount(); ++i) {
        CJQWControl* control = side->GetControl(i);
        if (!control->GetBeginGroup() || !control->IsVisible() || control->GetWrap())
            continue;
        const CRect c = control->GetRect(), rr = control->GetRowRect();
        EXPECT_EQ(side_at(rr.left + 4, c.top - 4), look->GetColor(39)) << i;
        EXPECT_EQ(side_at(rr.right - 5, c.top - 4), look->GetColor(39)) << i;
        EXPECT_NE(side_at(rr.right - 4, c.top - 4), look->GetColor(39)) << i;
        EXPECT_EQ(side_at(rr.left + 5, c.top - 3), look->GetColor(20)) << i;
        EXPECT_EQ(side_at(rr.right - 4, c.top - 3), look->GetColor(20)) << i;
        ++separators;
    }
    EXPECT_GT(separators, 0);
    // The expand button at the bar's foot: its chevron on end, the bar of the arrow five pixels
    // left of the tip.
    CJQWControl* expand = side->GetControls()->FindControl(JQW_ID_TOOLBAR_EXPAND);
    ASSERT_NE(expand, nullptr);
    ASSERT_TRUE(expand->IsVisible());
    const CRect e = expand->GetRect();
    const int x0 = e.right - 5, y0 = (e.top + e.bottom) / 2;
    EXPECT_EQ(e.bottom, s.bottom);
    EXPECT_EQ(e.Height(), 12);
    for (int y = y0 - 2; y < y0 + 3; ++y)
        EXPECT_EQ(side_at(x0 - 5, y), look->GetColor(46)) << y;
    EXPECT_EQ(side_at(x0, y0), look->GetColor(46)) << "the tip";

    // A control whose menu is open: the open gradient framed in entry 43.
    CJQWControl* view = top->GetControls()->AddOfType(JQW_CONTROL_POPUP, 0);
    view->SetCaption(CString(u"&View"));
    view->SetFlags(view->GetFlags() | jqwFlagNoUpdate);
    auto* menu = dynamic_cast<CJQWPopupBar*>(view->GetCommandBar());
    ASSERT_NE(menu, nullptr);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, 32772)->SetCaption(u"Item");
    top->OnControlsChanged();
    m_frame->RecalcLayout();
    Pump();
    top->OpenControlPopup(view->GetIndex());
    Pump();
    ASSERT_TRUE(view->IsPopupOpen());
    top->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    const testkit::Capture open = testkit::CaptureClient(top->GetSafeHwnd());
    testkit::SavePng(open, testkit::TestOutputFolder() + "/gradient_look_open_control.png");
    const CRect v = view->GetRect();
    EXPECT_EQ(open.ColorAt(v.left, v.CenterPoint().y), look->GetColor(43));
    // Top to bottom from (227, 239, 255) to (147, 181, 231).
    EXPECT_TRUE(Within(open.ColorAt(v.left + 2, v.top + 1), RGB(227, 239, 255), 6));
    EXPECT_TRUE(Within(open.ColorAt(v.left + 2, v.bottom - 2), RGB(147, 181, 231), 6));
    GetMouseManager()->ClosePopups();
    Pump();
}

// Floating, a toolbar that may dock keeps the look's rows of band on a frame of entry 61 with
// rounded inner corners.
TEST_F(GradientLookBarsTest, AFloatingToolbarShowsBandRowsInARoundedFrame)
{
    BlueOffice2003Theme* look = nullptr;
    BuildWindow(2, &look);
    ASSERT_FALSE(HasFatalFailure());
    CJQWToolBar* floating = m_bars->AddToolBar(u"Standard", jqwBarFloating);
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(floating->LoadToolBar(151));
    floating->SetWindowPos(nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    floating->OnRecalcLayout();
    Pump();
    floating->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    ASSERT_TRUE(look->HasFloatingToolbarLook(floating));
    const testkit::Capture picture = testkit::CaptureClient(floating->GetSafeHwnd());
    testkit::SavePng(picture, testkit::TestOutputFolder() + "/gradient_look_floating.png");
    CRect r;
    floating->GetClientRect(&r);
    const COLORREF frame = look->GetColor(61);
    for (CPoint p : { CPoint(0, 0), CPoint(1, 1), CPoint(2, 2), CPoint(r.right - 3, 2), CPoint(2, r.bottom - 3),
             CPoint(r.right - 3, r.bottom - 3), CPoint(r.right - 1, r.bottom / 2), CPoint(r.right / 2, r.bottom - 2) })
        EXPECT_EQ(picture.ColorAt(p.x, p.y), frame) << p.x << "," << p.y;
    // The last band runs to two pixels above the frame, inset two pixels from its sides.
    const int y = r.bottom - 4;
    EXPECT_EQ(picture.ColorAt(2, y), look->GetColor(30));
    EXPECT_TRUE(Near(picture.ColorAt(3, y), RGB(129, 169, 226)));
    EXPECT_EQ(picture.ColorAt(3, r.bottom - 3), look->GetColor(30));
}

// The program's look never uses the orange scheme gradients: under every scheme a hot toolbar
// button is a flat fill of entry 31 in a one-pixel frame of entry 32.
TEST_F(GradientLookBarsTest, TheProgramLooksHotButtonIsFlatUnderEveryScheme)
{
    BuildWindow(4);
    ASSERT_FALSE(HasFatalFailure());
    CJQWToolBar* bar = m_bars->AddToolBar(u"Standard", jqwBarTop);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->LoadToolBar(151));
    CJQWControl* button = bar->GetControls()->FindControl(32772);
    ASSERT_NE(button, nullptr);
    for (int scheme : { 0, 1, 2, 3 }) {
        SCOPED_TRACE(scheme);
        auto* look = new SchemeTheme<CJQWWhidbeyTheme>(scheme);
        SetGlobalPaintManager(look);
        m_bars->RefreshAllBars();
        m_frame->RecalcLayout();
        Pump();
        bar->SetSelected(-1);
        bar->SetSelected(button->GetIndex());
        ASSERT_TRUE(button->GetSelected());
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = testkit::CaptureClient(bar->GetSafeHwnd());
        testkit::SavePng(picture, testkit::TestOutputFolder() + "/program_look_hot_" + std::to_string(scheme) + ".png");
        const CRect r = button->GetRect();
        EXPECT_EQ(picture.ColorAt(r.left, r.CenterPoint().y), look->GetColor(32));
        EXPECT_EQ(picture.ColorAt(r.CenterPoint().x, r.bottom - 1), look->GetColor(32));
        for (int y : { r.top + 1, r.CenterPoint().y, r.bottom - 2 })
            EXPECT_EQ(picture.ColorAt(r.left + 1, y), look->GetColor(31)) << y;
        bar->SetSelected(-1);
    }
}

// The gradient look's dialog-bar caption: inside a three-pixel margin, the band gradient while the
// bar is inactive and the checked gradient while the focus is in it, with a column of dots.
TEST_F(GradientLookBarsTest, ADialogBarsCaptionTakesTheCheckedGradientWhileItHasTheFocus)
{
    BlueOffice2003Theme* look = nullptr;
    BuildWindow(2, &look);
    ASSERT_FALSE(HasFatalFailure());
    auto* bar = new CJQWDialogBar;
    bar->SetTitle(u"Preview");
    ASSERT_TRUE(m_bars->AttachToolBar(bar, jqwBarLeft));
    m_frame->RecalcLayout();
    Pump();
    ::SetFocus(m_frame->GetSafeHwnd());
    for (bool active : { false, true }) {
        SCOPED_TRACE(active);
        if (active)
            bar->SetFocus();
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = testkit::CaptureClient(bar->GetSafeHwnd());
        testkit::SavePng(picture, testkit::TestOutputFolder() + (active ? "/gradient_dialog_bar_active.png" : "/gradient_dialog_bar.png"));
        EXPECT_EQ(picture.ColorAt(3, 3), active ? RGB(255, 213, 140) : RGB(221, 236, 254));
        EXPECT_NE(picture.ColorAt(2, 3), picture.ColorAt(3, 3));
        // The first dot pair at y = top + 4: dark at x 5-6, light below and right of it.
        EXPECT_EQ(picture.ColorAt(5, 7), look->GetColor(38));
        EXPECT_EQ(picture.ColorAt(7, 9), look->GetColor(5));
    }
}
