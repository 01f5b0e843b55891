// The paint manager's fonts, colours and switches as the system and the themes set them: the bar
// fonts from the menu font, the fonts kept over refreshes, the colour refresh on a colour change,
// the caption and shadow colours of the themes, and the switches every bar reads.
#include "toolkit/commandbars/CommandBars.h"

#include "platform/framework/FrameWnd.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/CommandBarAnimation.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/themes/Office2003Theme.h"
#include "toolkit/commandbars/themes/OfficeTheme.h"

#include <gtest/gtest.h>

using namespace JQWPaintThemes;

namespace {

// A null font records a failure and hands back a zeroed LOGFONTW, so the caller's comparisons
// still run without touching the pointer. It has to be EXPECT_NE with an if, because the ASSERT
// macros need a function returning void.
LOGFONTW LogFontOf(CFont* font)
{
    LOGFONTW logFont {};
    EXPECT_NE(font, nullptr);
    if (font)
        font->GetLogFont(&logFont);
    return logFont;
}

// A theme whose desktop colour scheme is chosen by the test.
class SchemeOffice2003 : public CJQWOffice2003Theme {
public:
    // The scheme override can't be reached while the base constructor runs, so the chosen scheme
    // takes effect through the RefreshMetrics call made after construction. A test that leaves out
    // that call checks the constructor's values.
    explicit SchemeOffice2003(int scheme) : m_scheme(scheme) { m_schemeSelection = 4; }
    int GetSystemColorScheme() const override { return m_scheme; }
    int m_scheme;
};

class PaintManagerMetricsTest : public testkit::DesktopTest {
protected:
    // The scoped system models of the test body are gone by now. The colours are reread before the
    // plain look is installed, since installing a look measures it and stale colours would pass
    // into the next test. The desktop itself goes last.
    void TearDown() override
    {
        RefreshColorManager(); // the colours of the restored system
        SetGlobalPaintTheme(0);
        DesktopTest::TearDown();
    }
};

} // namespace

TEST_F(PaintManagerMetricsTest, BarFontsAreNeverSmallerThanElevenPixels)
{
    struct Case {
        LONG menu, bar;
    };
    // The minimum applies to the size without its sign: -10 becomes -11, while -12 is large enough
    // and passes through. A negative lfHeight asks for a character height and a positive one for a
    // cell height, so 14 must keep its sign.
    for (const Case& c : { Case { -9, -11 }, Case { -1, -11 }, Case { -10, -11 }, Case { -12, -12 }, Case { 14, 14 } }) {
        ScopedSystemModel model;
        model.Edit().menuFont.lfHeight = c.menu;
        // The menu font is edited before the manager is refreshed, as the bar fonts are made from
        // the system's values at that moment. Being declared after the model, the manager is also
        // destroyed before the model is restored.
        CJQWPaintManager manager;
        manager.RefreshMetrics();
        EXPECT_EQ(LogFontOf(manager.GetRegularFont()).lfHeight, c.bar) << c.menu;
        EXPECT_EQ(LogFontOf(manager.GetBoldFont()).lfHeight, c.bar) << c.menu;
        EXPECT_EQ(LogFontOf(manager.GetBoldFont()).lfWeight, FW_BOLD);
    }
}

TEST_F(PaintManagerMetricsTest, SideDockedBarsWriteDownwardsInTheVerticalFonts)
{
    CJQWPaintManager manager;
    manager.RefreshMetrics();
    CJQWToolBar bar;
    for (int position : { 0, 1, 2, 3, 4, 5 }) {
        bar.SetBarPosition(position);
        const LOGFONTW regular = LogFontOf(manager.GetCommandBarFont(&bar));
        const LOGFONTW bold = LogFontOf(manager.GetCommandBarFont(&bar, TRUE));
        // Positions 2 and 3 are the side-docked ones. The others, floating and popup included,
        // take the horizontal fonts.
        const bool vertical = position == 2 || position == 3;
        // Both fields are in tenths of a degree, counted counter-clockwise: an escapement of 2700
        // turns the line by 270 degrees, so the text runs downwards. The orientation is a separate
        // field that holds 900, so don't expect the two to be equal.
        EXPECT_EQ(regular.lfEscapement, vertical ? 2700 : 0) << position;
        EXPECT_EQ(regular.lfOrientation, vertical ? 900 : 0) << position;
        EXPECT_EQ(bold.lfWeight, FW_BOLD) << position;
        EXPECT_EQ(bold.lfEscapement, vertical ? 2700 : 0) << position;
    }
}

TEST_F(PaintManagerMetricsTest, AFontOfTheBarsOwnOutlivesRefreshesAndStandardFontsFollowTheSystem)
{
    ScopedSystemModel model;
    CJQWPaintManager manager;
    manager.RefreshMetrics();
    EXPECT_EQ(LogFontOf(manager.GetStatusFont()).lfHeight, model.Edit().statusFont.lfHeight);
    EXPECT_EQ(LogFontOf(manager.GetIconBoldFont()).lfWeight, FW_BOLD);
    EXPECT_EQ(LogFontOf(manager.GetIconBoldFont()).lfHeight, model.Edit().iconTitleFont.lfHeight);

    LOGFONTW own = LogFontOf(manager.GetRegularFont());
    own.lfHeight = -20;
    manager.SetCommandBarsFontIndirect(&own, FALSE);
    // Taken after the program's font is in place, so the comparison after the refresh shows that
    // the text height was not measured again from the menu font.
    const int ownHeight = manager.m_baseTextHeight;
    EXPECT_EQ(LogFontOf(manager.GetRegularFont()).lfHeight, -20);

    // The three heights differ from one another and from -20, so a wrong result tells which system
    // font it came from.
    model.Edit().menuFont.lfHeight = -15;
    model.Edit().statusFont.lfHeight = -17;
    model.Edit().smallCaptionFont.lfHeight = -16;
    // This flag belongs to a single font, whereas the bar fonts are governed by the manager's
    // m_bUseSystemFont. A refresh has to respect both.
    manager.m_fontSmallCaption.m_bStandardFont = FALSE; // a font the program chose keeps
    manager.RefreshFonts();
    EXPECT_EQ(LogFontOf(manager.GetRegularFont()).lfHeight, -20);
    EXPECT_EQ(manager.m_baseTextHeight, ownHeight);
    EXPECT_EQ(LogFontOf(manager.GetStatusFont()).lfHeight, -17);
    EXPECT_NE(LogFontOf(manager.GetSmallCaptionFont()).lfHeight, -16);

    // Back to the system's menu font.
    manager.m_bUseSystemFont = TRUE;
    // The menu font of -15 was already in the model at the previous refresh. What lets it through
    // this time is the flag, which ends the hold of the -20 font.
    manager.RefreshFonts();
    EXPECT_EQ(LogFontOf(manager.GetRegularFont()).lfHeight, -15);
}

TEST_F(PaintManagerMetricsTest, AColourChangeReachesTheBarsColours)
{
    // A CFrameWnd deletes itself once its window is destroyed, so it is made with new and has no
    // delete at the end.
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, u"Site", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200)));
    CJQWCommandBars* bars = new CJQWCommandBars;
    bars->SetSite(frame);
    CJQWPaintManager* manager = SetGlobalPaintTheme(1);
    // Measures with the unedited colours, so that the values below can be told apart from the
    // edited ones.
    manager->RefreshMetrics();
    {
        ScopedSystemModel model;
        model.Edit().colors[COLOR_3DFACE] = RGB(10, 20, 30);
        model.Edit().colors[COLOR_3DSHADOW] = RGB(40, 50, 60);
        // Editing the system's colours is not enough: the manager answers from what it measured
        // until the colour change message arrives.
        EXPECT_NE(manager->GetColor(15), RGB(10, 20, 30));
        LRESULT result = 0;
        bars->OnFrameMessage(WM_SYSCOLORCHANGE, 0, 0, &result);
        EXPECT_EQ(manager->GetColor(15), RGB(10, 20, 30));
        // Look 1 takes its caption background from COLOR_3DSHADOW, so this checks that the theme's
        // derived colours were recomputed along with the plain system ones.
        EXPECT_EQ(COLORREF(manager->m_clrCaptionBack), RGB(40, 50, 60));
    }
    // The command bars go first, while the frame they are sited on still exists.
    bars->InternalRelease();
    frame->DestroyWindow();
}

TEST_F(PaintManagerMetricsTest, FloatingCaptionColoursOfTheLooks)
{
    struct Case {
        int theme;
        int back, text; // system colour indexes
    };
    for (const Case& c : { Case { 0, COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT }, Case { 1, COLOR_3DSHADOW, COLOR_3DHILIGHT } }) {
        CJQWPaintManager* manager = CreatePaintTheme(c.theme);
        manager->RefreshMetrics();
        EXPECT_EQ(COLORREF(manager->m_clrCaptionBack), ::GetSysColor(c.back)) << c.theme;
        EXPECT_EQ(COLORREF(manager->m_clrCaptionText), ::GetSysColor(c.text)) << c.theme;
        // A refresh rewrites the standard value of the colour. The custom value has to stay in
        // front of it, or a program's choice would be lost at the next system colour change.
        manager->m_clrCaptionBack.SetCustomValue(RGB(1, 2, 3));
        manager->RefreshMetrics();
        EXPECT_EQ(COLORREF(manager->m_clrCaptionBack), RGB(1, 2, 3)) << "a custom value wins";
        // CreatePaintTheme does not install the look, so the reference is ours to release.
        manager->InternalRelease();
    }
}

TEST_F(PaintManagerMetricsTest, OfficeLooksHandTheirShadowsAndIndentToTheSharedFields)
{
    CJQWOfficeTheme office;
    office.RefreshMetrics();
    // The fields are read through the base type because shared drawing code sees them that way. A
    // theme that declared a field of the same name would pass when read through its own type and
    // still leave the shared one unset.
    const CJQWPaintManager& base = office;
    EXPECT_EQ(base.m_dwShadowOptions, 3u);
    EXPECT_EQ(base.m_popupTextIndent, 8);
    EXPECT_EQ(base.m_clrShadow, 0u);
    // This manager is not refreshed: 4 and 0 are the values its constructor leaves, against the 8
    // and 3 of the Office look.
    CJQWPaintManager plain;
    EXPECT_EQ(plain.m_popupTextIndent, 4);
    EXPECT_EQ(plain.m_dwShadowOptions, 0u);

    struct Case {
        int scheme;
        COLORREF shadow;
    };
    // Schemes 1 to 3 have a shadow colour of their own; scheme 0 falls back to 0, which is black.
    // The shadow options stay at 3 in all four cases, so a zero colour does not mean that shadows
    // are off.
    for (const Case& c : { Case { 1, RGB(22, 30, 54) }, Case { 2, RGB(31, 34, 25) }, Case { 3, RGB(36, 32, 41) }, Case { 0, 0 } }) {
        SchemeOffice2003 theme(c.scheme);
        theme.RefreshMetrics();
        const CJQWPaintManager& shared = theme;
        EXPECT_EQ(shared.m_clrShadow, c.shadow) << c.scheme;
        EXPECT_EQ(shared.m_dwShadowOptions, 3u);
    }
}

TEST_F(PaintManagerMetricsTest, TheAnimateBarsSwitchAndTheKeyboardCueOverrideReachEveryBar)
{
    CJQWPaintManager* manager = SetGlobalPaintTheme(0);
    CJQWToolBar bar;
    ASSERT_NE(bar.GetAnimation(), nullptr);
    EXPECT_FALSE(bar.GetAnimation()->IsAnimationOn());
    // The bar exists already and nothing is refreshed in between, so the animation must look up
    // the switch in the current manager when asked and not keep a copy.
    manager->m_bEnableAnimation = TRUE;
    EXPECT_TRUE(bar.GetAnimation()->IsAnimationOn());
    manager->m_bEnableAnimation = FALSE;

    EXPECT_TRUE(bar.GetPaintBar().keyboardCues);
    // GetPaintBar picks up the override at the time of the call: 0 turns the cues off and 1 turns
    // them on, whatever they were before.
    manager->m_nKeyboardCuesOverride = 0;
    EXPECT_FALSE(bar.GetPaintBar().keyboardCues);
    manager->m_nKeyboardCuesOverride = 1;
    EXPECT_TRUE(bar.GetPaintBar().keyboardCues);
    manager->m_nKeyboardCuesOverride = -1;
}
