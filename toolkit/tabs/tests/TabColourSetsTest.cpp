#include "TabTestHost.h"

#include "toolkit/drawing/images/Office2007Images.h"
#include "toolkit/drawing/tests/FakeThemeModule.h"
#include "toolkit/tabs/TabSets.h"

#include "platform/framework/ResourceHandle.h"
#include "platform/testkit/Desktop.h"
#include "platform/user/Input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using Colours = CJQWTabPaintManager::CColorSet;

class TabColourSetsTest : public testkit::DesktopTest {
protected:
    void TearDown() override
    {
        // Back to the inactive visual styles the desktop has. The reset gives the program's own
        // module a new handle, so the style set is pointed at it again, as at its start.
        platform::modules::Reset();
        GetOffice2007ImageSet()->SetHandle(AfxGetInstanceHandle(), nullptr, FALSE);
        RefreshColorManager();
        testkit::DesktopTest::TearDown();
    }
    // The colour manager under a Luna-style scheme ("NormalColor", "HomeStead", "Metallic"), or
    // under no visual style at all with an empty name.
    void UseScheme(const std::u16string& name)
    {
        theme.active = !name.empty();
        theme.colorName = name;
        theme.Install();
        RefreshColorManager();
    }

    FakeThemeModule theme;
};

COLORREF Indexed(int index)
{
    return GetColorManager()->GetColor(index);
}

void AddTabs(TabTestHost& host, std::initializer_list<const char16_t*> captions, int selected)
{
    for (const char16_t* caption : captions)
        host.Add(caption);
    host.SetCurSel(selected);
}

struct Member {
    const char* name;
    std::function<COLORREF(const Colours&)> get;
    COLORREF want;
};

void ExpectMembers(const Colours& colours, const std::vector<Member>& members)
{
    for (const Member& m : members)
        EXPECT_EQ(m.get(colours), m.want) << m.name;
}

// Within `tolerance` in every channel: gradients step towards their second colour from the first row.
bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance
        && std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

#define MEMBER(field) #field, [](const Colours& c) { return COLORREF(c.field); }
#define FIRST(field) #field ".first", [](const Colours& c) { return COLORREF(c.field.clrLight); }
#define SECOND(field) #field ".second", [](const Colours& c) { return COLORREF(c.field.clrDark); }

// The Office 2003 colours follow the scheme in force, and the Whidbey colours take all of them
// while the Luna colours are on; the Whidbey tabs stay solid where the Office 2003 tabs shade.
TEST_F(TabColourSetsTest, TheOliveSchemeGivesTheOffice2003FamilyItsColumn)
{
    UseScheme(u"HomeStead");
    ASSERT_EQ(GetColorManager()->GetCurrentSystemTheme(), 2);
    const std::vector<Member> olive = {
        { MEMBER(m_clrFrameBorder), RGB(96, 128, 88) },
        { MEMBER(m_clrTabSelectedBorder), RGB(96, 128, 88) },
        { MEMBER(m_clrFrameDarkShadow), RGB(96, 119, 107) },
        { MEMBER(m_clrTabBorder), RGB(96, 119, 107) },
        { MEMBER(m_clrFrameShadow), RGB(176, 194, 140) },
        { MEMBER(m_clrTabInnerRight), RGB(176, 194, 140) },
        { MEMBER(m_clrTabInnerTop), RGB(255, 255, 255) },
        { FIRST(m_clrButtonSelected), RGB(255, 192, 111) },
        { SECOND(m_clrButtonSelected), RGB(255, 192, 111) },
        { FIRST(m_clrButtonBorderHot), RGB(63, 93, 56) },
        { SECOND(m_clrButtonBorderHot), RGB(63, 93, 56) },
        { FIRST(m_clrHeaderFace), RGB(242, 241, 228) },
        { SECOND(m_clrHeaderFace), RGB(252, 254, 254) },
        { FIRST(m_clrAutoHideFace), RGB(217, 217, 167) },
        { SECOND(m_clrAutoHideFace), RGB(242, 241, 228) },
        { MEMBER(m_clrNormalFace), RGB(208, 222, 170) },
        { MEMBER(m_clrSelectedFace), RGB(255, 194, 115) },
        { MEMBER(m_clrHighlightFace), RGB(255, 240, 199) },
        { MEMBER(m_clrHighlightText), GetSysColor(COLOR_BTNTEXT) },
        { MEMBER(m_csExcelSelected[0]), RGB(96, 128, 88) },
        { MEMBER(m_csExcelSelected[2]), RGB(96, 128, 88) },
        { MEMBER(m_csExcelSelected[3]), JQW_COLOR_UNSET },
        { MEMBER(m_csExcelNormal[1]), RGB(96, 128, 88) },
        { MEMBER(m_csExcelNormal[4]), JQW_COLOR_UNSET },
    };
    struct Case { int color; COLORREF pressed; bool tinted; };
    const Case cases[] = { { 4, RGB(254, 142, 75), true }, { 16, RGB(254, 142, 75), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        CJQWTabPaintManager each;
        each.SetAppearance(6);
        each.SetColor(c.color);
        const auto* family = dynamic_cast<CJQWTabColorSetOffice2003*>(each.GetColorSet());
        ASSERT_NE(family, nullptr);
        ExpectMembers(*family, olive);
        EXPECT_EQ(COLORREF(family->m_clrPressedFace), c.pressed);
        EXPECT_EQ(COLORREF(family->m_clrNavigateButtonBorder), RGB(63, 93, 56)) << "the window frame";
        EXPECT_TRUE(family->m_bLunaTheme);

        TabTestHost host(&each, CRect(0, 0, 300, 120));
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 0);
        const testkit::Capture picture = host.Render();
        EXPECT_EQ(picture.ColorAt(150, 90), RGB(255, 194, 115)) << "the page in the selected face";
        EXPECT_EQ(picture.ColorAt(298, host.m_rcHeaderRect.top), RGB(242, 241, 228)) << "the header's outer edge";
        const CRect tab = host.GetItem(2)->GetRect();
        const COLORREF outer = picture.ColorAt(tab.CenterPoint().x, tab.top + 2);
        if (c.tinted)
            EXPECT_NE(outer, RGB(208, 222, 170)) << "lighter towards the outer edge";
        else
            EXPECT_EQ(outer, RGB(208, 222, 170)) << "solid";
    }
}

// Without scheme colours (none in force, or the Luna colours switched off) the Office 2003 colours
// take the toolkit's hot and pressed entries; only the absence of a scheme gives the selected
// face the hot-button entry. A value the program set survives every refresh.
TEST_F(TabColourSetsTest, Office2003WithoutSchemeColoursTakesTheToolkitEntries)
{
    struct Case { std::u16string scheme; BOOL disable; COLORREF selected; };
    for (const Case& c : { Case { u"", FALSE, 0 }, Case { u"NormalColor", TRUE, 0 } }) {
        SCOPED_TRACE(std::string(c.scheme.begin(), c.scheme.end()));
        UseScheme(c.scheme);
        CJQWTabPaintManager each;
        each.m_bDisableLunaColors = c.disable;
        each.SetColor(4);
        const auto* office = dynamic_cast<CJQWTabColorSetOffice2003*>(each.GetColorSet());
        ASSERT_NE(office, nullptr);
        const COLORREF face = GetSysColor(COLOR_3DFACE);
        const COLORREF mix = CJQWColorManager::BlendColors(face, GetSysColor(COLOR_WINDOW), 205);
        ExpectMembers(*office, {
            { FIRST(m_clrHeaderFace), face },
            { SECOND(m_clrHeaderFace), mix },
            { FIRST(m_clrAutoHideFace), face },
            { SECOND(m_clrAutoHideFace), mix },
            { FIRST(m_clrButtonSelected), Indexed(36) },
            { SECOND(m_clrButtonBorderHot), Indexed(37) },
            { MEMBER(m_clrHighlightFace), Indexed(36) },
            { MEMBER(m_clrPressedFace), Indexed(33) },
            { MEMBER(m_clrHighlightText), GetSysColor(COLOR_BTNTEXT) },
            { MEMBER(m_clrSelectedFace), c.disable ? face : Indexed(36) },
            { MEMBER(m_csExcelSelected[1]), GetSysColor(COLOR_3DSHADOW) },
        });
        EXPECT_FALSE(office->m_bLunaTheme);

        each.GetColorSet()->m_clrNormalFace.SetCustomValue(RGB(1, 2, 3));
        each.RefreshMetrics();
        EXPECT_EQ(COLORREF(each.GetColorSet()->m_clrNormalFace), RGB(1, 2, 3)) << "custom values survive";
    }
}

// With the Luna colours off the Whidbey set keeps its own: a grey header, white selected face,
// and for the silver scheme shaded tabs on a lighter normal face.
TEST_F(TabColourSetsTest, WhidbeyWithoutLunaColoursKeepsItsOwn)
{
    struct Case { std::u16string scheme; COLORREF header, normal; bool gradient; };
    const Case cases[] = {
        { u"NormalColor", RGB(228, 226, 213), GetSysColor(COLOR_3DFACE), true },
        { u"Metallic", RGB(238, 238, 238), RGB(245, 245, 248), true },
        { u"", GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme.begin(), c.scheme.end()));
        UseScheme(c.scheme);
        CJQWTabPaintManager each;
        each.m_bDisableLunaColors = TRUE;
        each.SetAppearance(6);
        each.SetColor(16);
        const auto* whidbey = dynamic_cast<CJQWTabColorSetWhidbey*>(each.GetColorSet());
        ASSERT_NE(whidbey, nullptr);
        ExpectMembers(*whidbey, {
            { FIRST(m_clrHeaderFace), c.header },
            { SECOND(m_clrHeaderFace), c.header },
            { MEMBER(m_clrNormalFace), c.normal },
            { MEMBER(m_clrSelectedFace), GetSysColor(COLOR_WINDOW) },
            { MEMBER(m_clrSelectedText), GetSysColor(COLOR_WINDOWTEXT) },
            { MEMBER(m_clrHighlightFace), Indexed(36) },
            { MEMBER(m_clrPressedFace), Indexed(33) },
            { MEMBER(m_clrFrameBorder), Indexed(57) },
            { MEMBER(m_clrTabSelectedBorder), Indexed(57) },
        });
        EXPECT_EQ(whidbey->m_bGradientButton, c.gradient ? TRUE : FALSE);
        EXPECT_FALSE(whidbey->m_bLunaTheme);
    }
}

// Without the style set the 2007 colours are the fixed blue ones of the Office 2003 look.
TEST_F(TabColourSetsTest, Office2007WithoutTheStyleSetTakesTheBlueColours)
{
    CJQWOffice2007ImageSet* images = GetOffice2007ImageSet();
    const HMODULE module = images->GetHandle();
    images->SetHandle(nullptr);
    CJQWTabPaintManager each;
    each.SetColor(32);
    images->SetHandle(module);
    const auto* office = dynamic_cast<CJQWTabColorSetOffice2007*>(each.GetColorSet());
    ASSERT_NE(office, nullptr);
    ExpectMembers(*office, {
        { MEMBER(m_clrFrameBorder), RGB(59, 97, 156) },
        { MEMBER(m_clrFrameDarkShadow), RGB(0, 53, 154) },
        { MEMBER(m_clrTabBorder), RGB(0, 53, 154) },
        { MEMBER(m_clrFrameShadow), RGB(117, 166, 241) },
        { MEMBER(m_clrTabInnerRight), RGB(117, 166, 241) },
        { FIRST(m_clrHeaderFace), RGB(196, 218, 250) },
        { SECOND(m_clrHeaderFace), RGB(252, 253, 254) },
        { FIRST(m_clrAutoHideFace), RGB(158, 190, 245) },
        { SECOND(m_clrAutoHideFace), RGB(196, 218, 250) },
        { MEMBER(m_clrNormalFace), RGB(162, 192, 246) },
        { MEMBER(m_clrSelectedFace), RGB(255, 194, 115) },
        { MEMBER(m_clrHighlightFace), RGB(255, 240, 201) },
        { FIRST(m_clrButtonSelected), RGB(255, 192, 111) },
        { FIRST(m_clrButtonBorderHot), RGB(0, 0, 128) },
        { MEMBER(m_clrPressedFace), Indexed(33) },
        { MEMBER(m_clrHighlightText), GetSysColor(COLOR_BTNTEXT) },
    });
    EXPECT_EQ(COLORREF(office->m_clrNavigateButtonBorder), RGB(0, 0, 128));
    EXPECT_TRUE(office->m_bLunaTheme);
}

// The Visual Studio colours: a shadow-coloured header under their own looks, light captions
// under the Visual Studio look, the plain face under the sheet and state-button looks.
TEST_F(TabColourSetsTest, VisualStudioColoursFollowTheLook)
{
    struct Case { int appearance; COLORREF header, text; };
    const Case cases[] = {
        { 5, Indexed(48), Indexed(49) },
        { 6, Indexed(48), GetSysColor(COLOR_BTNTEXT) },
        { 7, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_BTNTEXT) },
        { 4, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_BTNTEXT) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        CJQWTabPaintManager each;
        each.SetAppearance(c.appearance);
        each.SetColor(2);
        ExpectMembers(*each.GetColorSet(), {
            { FIRST(m_clrHeaderFace), c.header },
            { SECOND(m_clrHeaderFace), c.header },
            { FIRST(m_clrAutoHideFace), c.header },
            { SECOND(m_clrAutoHideFace), c.header },
            { MEMBER(m_clrNormalText), c.text },
            { MEMBER(m_clrInActiveText), c.text },
        });
        TabTestHost host(&each, CRect(0, 0, 300, 120));
        AddTabs(host, { u"Pictures", u"Sizes" }, 0);
        EXPECT_EQ(host.Render().ColorAt(297, host.m_rcHeaderRect.top + 1), c.header);
    }
}

// The header's first colour lies along its outer edge and the second along the page, on every
// side; inverted gradients turn that round.
TEST_F(TabColourSetsTest, TheHeaderShadesFromItsOuterEdgeOnEverySide)
{
    for (int position : { jqwTabPositionTop, jqwTabPositionBottom, jqwTabPositionLeft, jqwTabPositionRight }) {
        for (BOOL invert : { FALSE, TRUE }) {
            SCOPED_TRACE(testing::Message() << "position " << position << ", inverted " << invert);
            CJQWTabPaintManager each;
            each.SetPosition(position);
            each.m_bInvertGradient = invert;
            each.GetColorSet()->m_clrHeaderFace.clrLight.SetCustomValue(RGB(200, 0, 0));
            each.GetColorSet()->m_clrHeaderFace.clrDark.SetCustomValue(RGB(0, 0, 200));
            TabTestHost host(&each, CRect(0, 0, 240, 240));
            AddTabs(host, { u"A", u"B" }, 0);
            const testkit::Capture picture = host.Render();
            const CRect h = host.m_rcHeaderRect;
            CPoint outer, inner;
            switch (position) {
            case jqwTabPositionBottom: outer = CPoint(h.right - 4, h.bottom - 1), inner = CPoint(h.right - 4, h.top + 1); break;
            case jqwTabPositionLeft: outer = CPoint(h.left, h.bottom - 4), inner = CPoint(h.right - 2, h.bottom - 4); break;
            case jqwTabPositionRight: outer = CPoint(h.right - 1, h.bottom - 4), inner = CPoint(h.left + 1, h.bottom - 4); break;
            default: outer = CPoint(h.right - 4, h.top), inner = CPoint(h.right - 4, h.bottom - 2); break;
            }
            const COLORREF first = invert ? RGB(0, 0, 200) : RGB(200, 0, 0);
            const COLORREF second = invert ? RGB(200, 0, 0) : RGB(0, 0, 200);
            EXPECT_TRUE(Near(picture.ColorAt(outer.x, outer.y), first, 12)) << picture.ColorAt(outer.x, outer.y);
            EXPECT_TRUE(Near(picture.ColorAt(inner.x, inner.y), second, 25)) << picture.ColorAt(inner.x, inner.y);
        }
    }
}

// A host that paints its parent's background into the header.
class HostWithBackground : public TabTestHost {
public:
    using TabTestHost::TabTestHost;
    BOOL PaintHostBackground(CDC* dc, CRect rect) override
    {
        ++asked;
        if (paints)
            dc->FillSolidRect(&rect, RGB(1, 2, 3));
        return paints;
    }
    BOOL paints = TRUE;
    int asked = 0;
};

// Only a header in the plain face is left to the host, and only when the host paints it.
TEST_F(TabColourSetsTest, AHostMayPaintAPlainHeaderItself)
{
    struct Case { int color; BOOL paints; bool asked; COLORREF header; };
    const Case cases[] = {
        { 1, TRUE, true, RGB(1, 2, 3) },
        { 1, FALSE, true, GetSysColor(COLOR_3DFACE) },
        { 4, TRUE, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color << " " << c.paints);
        CJQWTabPaintManager each;
        each.m_bDisableLunaColors = TRUE;
        each.SetColor(c.color);
        HostWithBackground host(&each);
        host.paints = c.paints;
        AddTabs(host, { u"A", u"B" }, 0);
        const testkit::Capture picture = host.Render();
        EXPECT_EQ(host.asked > 0, c.asked);
        if (c.asked)
            EXPECT_EQ(picture.ColorAt(297, host.m_rcHeaderRect.top), c.header);
        else
            EXPECT_EQ(picture.ColorAt(297, host.m_rcHeaderRect.top), GetSysColor(COLOR_3DFACE)) << "its own gradient";
    }
}

// With item colours every tab shows its own colour and the page the selected tab's; a state
// button stands in its colour too, and the others are parted by a short sunken line.
TEST_F(TabColourSetsTest, ItemColoursAndStateButtonSeparators)
{
    for (int appearance : { 6, 4 }) {
        SCOPED_TRACE(appearance);
        CJQWTabPaintManager each;
        each.SetAppearance(appearance);
        each.SetColor(1);
        each.m_bOneNoteColors = TRUE;
        TabTestHost host(&each, CRect(0, 0, 300, 120));
        AddTabs(host, { u"A", u"B", u"C" }, 0);
        const testkit::Capture picture = host.Render();
        const CRect first = host.GetItem(0)->GetRect();
        EXPECT_EQ(picture.ColorAt(first.left + 3, first.CenterPoint().y), host.GetItem(0)->GetColor()) << "the selected tab";
        if (appearance == 6) {
            const CRect last = host.GetItem(2)->GetRect();
            EXPECT_EQ(picture.ColorAt(last.left + 3, last.CenterPoint().y), host.GetItem(2)->GetColor());
            EXPECT_EQ(picture.ColorAt(150, 100), host.GetItem(0)->GetColor()) << "the page";
        }
    }
    for (int position : { jqwTabPositionTop, jqwTabPositionLeft }) {
        SCOPED_TRACE(position);
        CJQWTabPaintManager each;
        each.SetAppearance(4);
        each.SetColor(1);
        each.SetPosition(position);
        TabTestHost host(&each, CRect(0, 0, 300, 300));
        AddTabs(host, { u"A", u"B", u"C" }, 0);
        const testkit::Capture picture = host.Render();
        const CRect r = host.GetItem(2)->GetRect();
        const bool horizontal = position == jqwTabPositionTop;
        const CPoint at = horizontal ? CPoint(r.right, r.top + 2) : CPoint(r.left + 2, r.bottom);
        const CPoint next = horizontal ? CPoint(r.right + 1, r.top + 2) : CPoint(r.left + 2, r.bottom + 1);
        const CPoint beyond = horizontal ? CPoint(r.right, r.top + 1) : CPoint(r.left + 1, r.bottom);
        EXPECT_EQ(picture.ColorAt(at.x, at.y), GetSysColor(COLOR_3DSHADOW));
        EXPECT_EQ(picture.ColorAt(next.x, next.y), GetSysColor(COLOR_3DHIGHLIGHT));
        EXPECT_NE(picture.ColorAt(beyond.x, beyond.y), GetSysColor(COLOR_3DSHADOW)) << "2 short of the edge";
    }
}

// The Office 2003 family's navigate buttons light up under the mouse: a gradient framed in the
// window frame colour with the Luna colours, the toolkit's hot colours without them.
TEST_F(TabColourSetsTest, Office2003NavigateButtonsLightUpUnderTheMouse)
{
    for (const std::u16string scheme : { u"NormalColor", u"" }) {
        SCOPED_TRACE(std::string(scheme.begin(), scheme.end()));
        UseScheme(scheme);
        // The toolkit's own entries are read once the scheme is in force.
        const COLORREF frame = scheme.empty() ? Indexed(31) : RGB(0, 0, 128);
        const COLORREF fill = scheme.empty() ? Indexed(32) : RGB(255, 242, 200);
        const COLORREF foot = scheme.empty() ? Indexed(32) : RGB(255, 212, 151);
        CJQWTabPaintManager each;
        each.SetColor(4);
        TabTestHost host(&each, CRect(0, 0, 200, 100));
        host.AddOverflowingTabs();
        SetActiveWindow(host.Window());
        SetForegroundWindow(host.Window());
        const CRect button = host.FindNavigateButton(jqwNavigateButtonRight)->GetRect();
        testkit::MoveTo(host.ScreenPoint(button.CenterPoint()));
        Pump();
        ASSERT_EQ(host.GetHotNavigateButton(), host.FindNavigateButton(jqwNavigateButtonRight));
        const testkit::Capture picture = host.Render();
        EXPECT_EQ(picture.ColorAt(button.left, button.top + 4), frame);
        EXPECT_EQ(picture.ColorAt(button.right - 1, button.top + 4), frame);
        EXPECT_TRUE(Near(picture.ColorAt(button.left + 1, button.top + 1), fill, 4)) << "from the top";
        EXPECT_TRUE(Near(picture.ColorAt(button.left + 1, button.bottom - 2), foot, 8)) << "towards the bottom";
    }
}

// With the style set the 2007 colours draw a hot navigate button with the toolbar button image,
// another state of it while pressed, and the glyph in the tabs' normal text colour.
TEST_F(TabColourSetsTest, Office2007NavigateButtonsWearTheToolbarButtonImage)
{
    ASSERT_TRUE(GetOffice2007ImageSet()->IsValid());
    CJQWTabPaintManager each;
    each.SetColor(32);
    TabTestHost host(&each, CRect(0, 0, 200, 100));
    host.AddOverflowingTabs();
    SetActiveWindow(host.Window());
    SetForegroundWindow(host.Window());
    CJQWTabManagerNavigateButton* right = host.FindNavigateButton(jqwNavigateButtonRight);
    const CRect button = right->GetRect();
    const testkit::Capture plain = host.Render();
    const POINT at = host.ScreenPoint(button.CenterPoint());
    testkit::MoveTo(at);
    Pump();
    ASSERT_EQ(host.GetHotNavigateButton(), right);
    const testkit::Capture hot = host.Render();
    testkit::Capture pressed;
    testkit::Press(at);
    Idle().Then([&] {
        pressed = host.Render();
        testkit::Release(at);
    });
    Pump();
    const CPoint corner(button.left + 2, button.top + 2);
    EXPECT_NE(hot.ColorAt(corner.x, corner.y), plain.ColorAt(corner.x, corner.y)) << "the image under the mouse";
    EXPECT_NE(pressed.ColorAt(corner.x, corner.y), hot.ColorAt(corner.x, corner.y)) << "its pressed state";
    const COLORREF ink = each.GetColorSet()->m_clrNormalText;
    int glyph = 0;
    for (int y = button.top; y < button.bottom; ++y)
        for (int x = button.left; x < button.right; ++x)
            glyph += hot.ColorAt(x, y) == ink;
    EXPECT_GT(glyph, 10) << "the arrow in the normal text colour";
}

// Under an active "TAB" visual style the Windows XP colours drop their 3-D frame colours and
// keep the captions of hot tabs in the normal text colour; without one they are the default set.
TEST_F(TabColourSetsTest, WindowsXPColoursFollowTheTabStyle)
{
    for (bool styled : { false, true }) {
        SCOPED_TRACE(styled);
        theme.openSucceeds = styled;
        UseScheme(styled ? u"NormalColor" : u"");
        CJQWTabPaintManager each;
        each.SetColor(8);
        const Colours& c = *each.GetColorSet();
        EXPECT_EQ(c.IsAppThemed(), styled ? TRUE : FALSE);
        ExpectMembers(c, {
            { MEMBER(m_clrFrameHighlight), styled ? JQW_COLOR_UNSET : GetSysColor(COLOR_3DHIGHLIGHT) },
            { MEMBER(m_clrFrameShadow), styled ? JQW_COLOR_UNSET : GetSysColor(COLOR_3DSHADOW) },
            { MEMBER(m_clrFrameDarkShadow), styled ? JQW_COLOR_UNSET : GetSysColor(COLOR_3DDKSHADOW) },
            { MEMBER(m_clrHighlightText), styled ? GetSysColor(COLOR_BTNTEXT) : RGB(0, 0, 128) },
            { FIRST(m_clrButtonSelected), COLORREF(-2) },
        });
    }
}

// A tab held down (selected on release) shows the Office 2003 pressed face; the Whidbey colours
// have no pressed face of their own and keep the tab's normal face.
TEST_F(TabColourSetsTest, AHeldTabShowsThePressedFaceOfOffice2003Only)
{
    UseScheme(u"NormalColor");
    struct Case { int color; COLORREF face; int tolerance; };
    const Case cases[] = { { 4, RGB(254, 142, 75), 16 }, { 16, RGB(162, 192, 246), 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        CJQWTabPaintManager each;
        each.SetAppearance(6);
        each.SetColor(c.color);
        each.m_bSelectOnButtonDown = FALSE;
        TabTestHost host(&each, CRect(0, 0, 300, 120));
        host.EnableReorder(FALSE);
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 0);
        const CRect tab = host.GetItem(2)->GetRect();
        const POINT at = host.ScreenPoint(tab.CenterPoint());
        testkit::Press(at);
        Idle().Then([&] {
            ASSERT_EQ(host.GetPressedItem(), host.GetItem(2));
            const testkit::Capture picture = host.Render();
            const COLORREF pageSide = picture.ColorAt(tab.CenterPoint().x, tab.bottom - 2);
            EXPECT_TRUE(Near(pageSide, c.face, c.tolerance)) << std::hex << pageSide;
            testkit::Release(at);
        });
        Pump();
        EXPECT_EQ(host.GetCurSel(), 2);
    }
}

} // namespace
