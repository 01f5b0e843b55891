/*
 * Checks where the tab strip's looks place their tabs and which colours they paint, mostly by
 * rendering a strip and reading pixels back. A test sets up a CJQWTabPaintManager, gives its
 * address to a TabTestHost, fills the host through AddTabs, and then reads the item rectangles or
 * a rendered Capture. Expected colours usually come from the same manager's colour set, so the
 * checks follow the system theme, while the golden tests join captures with Stack and compare them
 * with a stored PNG. Order matters in the set-up: SetAppearance installs the look's own colour
 * set, so SetColor and changes to single colours have to come after it. The manager is declared
 * before the host that points to it and is therefore destroyed after it.
 */
#include "TabTestHost.h"

#include "toolkit/tabs/TabSets.h"

#include "platform/gdi/tests/PixelTestSupport.h"
#include "platform/testkit/Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace {

class TabSetsTest : public testkit::DesktopTest {
protected:
    // GoogleTest builds a new fixture object for each test, so settings made on this manager do
    // not reach the next test. Tests that need a fresh manager per case declare a local one inside
    // their loop instead.
    CJQWTabPaintManager paint;
};

// The directory is a string macro supplied by the build, so the golden pictures are found whatever
// the working directory is.
std::string Golden(const std::string& name)
{
    return std::string(VORNALT_TEST_DATA_DIR) + "/" + name;
}

// Pictures stacked top to bottom (all of one width) or left to right (all of one height).
testkit::Capture Stack(const std::vector<testkit::Capture>& parts, bool across)
{
    testkit::Capture all;
    for (const testkit::Capture& part : parts) {
        // The sizes add up in the stacking direction, while in the other direction the last part's
        // size is taken. The parts must therefore agree in that direction, because the copy below
        // does not clip. Four 160 x 200 pictures placed across give 640 x 200.
        all.width = across ? all.width + part.width : part.width;
        all.height = across ? part.height : all.height + part.height;
    }
    all.pixels.assign(size_t(all.width * all.height), 0);
    // The second pass can start only now, as the row length of the joined picture has to be final
    // before a pixel's index can be worked out.
    int offset = 0;
    for (const testkit::Capture& part : parts) {
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x) {
                const int tx = across ? offset + x : x;
                const int ty = across ? y : offset + y;
                // Pixels are stored row by row. With strips of 320 x 56 stacked downwards, pixel
                // (5, 0) of the second strip has offset 56 and lands at index 56 * 320 + 5 =
                // 17925.
                all.pixels[size_t(ty * all.width + tx)] = part.At(x, y);
            }
        offset += across ? part.width : part.height;
    }
    return all;
}

// The selected index counts from zero, so 1 selects the second caption.
void AddTabs(TabTestHost& host, std::initializer_list<const char16_t*> captions, int selected)
{
    for (const char16_t* caption : captions)
        host.Add(caption);
    // Selecting comes after the loop because the index refers to a tab that must already exist.
    host.SetCurSel(selected);
}

} // namespace

TEST_F(TabSetsTest, AppearanceInstallsItsColourSet)
{
    struct Case { int appearance; int color; int rowSpacing; };
    // Columns are the look's id, the id of the colour set it should bring along, and its row
    // spacing. Id 4 is the one row with spacing 0. Id 42 belongs to no look and is expected to
    // behave like id 0, with colour set 1 and spacing -2.
    const Case cases[] = {
        { 0, 1, -2 }, { 1, 1, -2 }, { 2, 1, -2 }, { 3, 4, -2 }, { 4, 2, 0 }, { 5, 2, -2 },
        { 6, 2, -2 }, { 7, 2, -2 }, { 8, 1, -2 }, { 9, 4, -2 }, { 10, 32, -2 }, { 42, 1, -2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        // The same manager goes through the whole table, so a call also has to replace what the
        // previous row installed. Going from id 3 to id 4, for instance, the colour id must change
        // from 4 to 2.
        paint.SetAppearance(c.appearance);
        EXPECT_EQ(paint.GetColor(), c.color);
        EXPECT_EQ(paint.GetAppearanceSet()->GetRowSpacing(), c.rowSpacing);
    }
    paint.SetAppearance(3);
    // The ids alone do not show that the right class was created, so the concrete type behind
    // colour ids 4, 2 and 32 is checked as well.
    EXPECT_NE(dynamic_cast<CJQWTabColorSetOffice2003*>(paint.GetColorSet()), nullptr);
    paint.SetAppearance(5);
    EXPECT_NE(dynamic_cast<CJQWTabColorSetVisualStudio*>(paint.GetColorSet()), nullptr);
    paint.SetAppearance(10);
    EXPECT_NE(dynamic_cast<CJQWTabColorSetOffice2007*>(paint.GetColorSet()), nullptr);
    paint.SetAppearance(42);
    EXPECT_NE(dynamic_cast<CJQWTabAppearanceSetPropertyPage*>(paint.GetAppearanceSet()), nullptr);
    // 3 is none of the ids 1, 2, 4, 8, 16 and 32 that the tests below install, yet the manager
    // must still end up with a colour set that is a default one.
    paint.SetColor(3);
    EXPECT_NE(dynamic_cast<CJQWTabColorSetDefault*>(paint.GetColorSet()), nullptr);
    EXPECT_EQ(paint.SetAppearanceSet(nullptr), paint.GetAppearanceSet()) << "a null set changes nothing";
}

// Calls DrawFramePart directly on a small drawing surface, with no host or tabs, because a part
// can do two separate things: change the rectangle it is given and paint. Both are checked for
// parts 0 to 3, with the static frame off and on.
TEST_F(TabSetsTest, FramePartsDrawTheStaticFrameOrTheHeaderColour)
{
    paint.SetAppearance(0);
    CJQWTabPaintManager::CColorSet* colors = paint.GetColorSet();
    // An unusual paper colour marks what was left alone: a pixel that still has it was not
    // painted.
    const COLORREF paper = RGB(1, 2, 3), border = colors->m_clrFrameBorder, header = colors->m_clrHeaderFace.clrLight;
    const COLORREF face = ::GetSysColor(COLOR_3DFACE);
    // With the static frame, part 0 draws a border ring and a face ring directly inside it. If the
    // two colours were equal, the table could not tell one ring from the other.
    ASSERT_NE(border, face);
    // Right and bottom are exclusive, so in the rectangle (10, 10, 50, 40) the last inner pixel is
    // (49, 39), and (50, 40) is already outside. Without the static frame, part 1 grows the
    // rectangle by 2 on all sides and parts 2 and 3 fill it. With the frame, part 1 only moves the
    // top up by 1, part 2 draws the right column and part 3 the bottom row.
    struct Case {
        BOOL staticFrame;
        int part;
        CRect after;                  // the rectangle as the part leaves it
        std::vector<std::pair<CPoint, COLORREF>> pixels; // on a 40 x 30 rectangle at (10, 10)
    } cases[] = {
        { FALSE, 0, CRect(10, 10, 50, 40), { { { 10, 10 }, paper }, { { 30, 25 }, paper } } },
        { FALSE, 1, CRect(8, 8, 52, 42), { { { 10, 10 }, paper } } },
        { FALSE, 2, CRect(10, 10, 50, 40), { { { 10, 10 }, header }, { { 49, 39 }, header }, { { 50, 40 }, paper } } },
        { FALSE, 3, CRect(10, 10, 50, 40), { { { 30, 25 }, header } } },
        { TRUE, 0, CRect(10, 10, 50, 40),
            { { { 10, 10 }, border }, { { 49, 39 }, border }, { { 11, 11 }, face }, { { 48, 11 }, face },
                { { 11, 38 }, face }, { { 12, 12 }, paper }, { { 30, 25 }, paper } } },
        { TRUE, 1, CRect(10, 9, 50, 40), { { { 10, 10 }, paper } } },
        { TRUE, 2, CRect(10, 10, 50, 40), { { { 49, 10 }, border }, { { 49, 39 }, border }, { { 48, 20 }, paper } } },
        { TRUE, 3, CRect(10, 10, 50, 40), { { { 10, 39 }, border }, { { 49, 39 }, border }, { { 20, 38 }, paper } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.staticFrame << " part " << c.part);
        paint.m_bStaticFrame = c.staticFrame;
        // A new surface per case keeps the paint of one part from being counted for the next.
        gdi_test::Surface surface(60, 50, paper);
        CDC* dc = CDC::FromHandle(surface.dc());
        // DrawFramePart changes the rectangle in place, so it has to start from the same values in
        // each round.
        CRect rect(10, 10, 50, 40);
        paint.GetAppearanceSet()->DrawFramePart(dc, rect, c.part);
        EXPECT_EQ(rect, c.after);
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(surface.At(at.x, at.y), colour) << at.x << "," << at.y;
    }
    paint.m_bStaticFrame = FALSE;
}

TEST_F(TabSetsTest, TextHeightIsAtLeastEighteen)
{
    LOGFONTW font {};
    // A negative lfHeight asks for a character height without the internal leading. At 12 units
    // the result is raised to the floor of 18, while at 30 units it must exceed the floor, which
    // shows that 18 is a minimum and not a constant.
    font.lfHeight = -12;
    paint.SetFontIndirect(&font);
    // The metrics are refreshed explicitly before reading, so the height belongs to the font just
    // set.
    paint.GetAppearanceSet()->RefreshMetrics();
    EXPECT_EQ(paint.GetAppearanceSet()->GetTextHeight(), 18);
    font.lfHeight = -30;
    paint.SetFontIndirect(&font);
    paint.GetAppearanceSet()->RefreshMetrics();
    EXPECT_GT(paint.GetAppearanceSet()->GetTextHeight(), 18);
}

TEST_F(TabSetsTest, VisioBarsAfterTheSelectedOneSitAtTheBottom)
{
    paint.SetAppearance(8);
    TabTestHost host(&paint, CRect(0, 0, 200, 300));
    AddTabs(host, { u"Shapes", u"Stencil", u"Layers" }, 0);
    // The row height is asked from the look itself, so the expected positions hold for whatever
    // font is in use. With h = 20 the first bar covers rows 1 to 20, the page 21 to 259, the
    // second bar 260 to 279 and the third 280 to 299.
    const int h = paint.GetAppearanceSet()->GetRowHeight(&host);
    EXPECT_EQ(host.GetItem(0)->GetRect(), CRect(1, 1, 200, 1 + h));
    EXPECT_EQ(host.GetItem(2)->GetRect().bottom, 300) << "the last bar ends at the bottom";
    EXPECT_EQ(host.GetItem(1)->GetRect().top, 300 - 2 * h);
    EXPECT_EQ(host.m_rcClient.top, h + 1) << "the page starts below the first bar";
    EXPECT_EQ(host.m_rcClient.bottom, 300 - 2 * h);
}

TEST_F(TabSetsTest, DefaultColoursTextColoursAndInactiveStrip)
{
    // Hot tracking has to be on for the mouse move further down to make a tab hot.
    paint.m_bHotTracking = TRUE;
    TabTestHost host(&paint);
    AddTabs(host, { u"One", u"Two", u"Three" }, 0);
    const testkit::Capture picture = host.Render();
    const CPoint inTab = host.GetItem(1)->GetRect().CenterPoint();
    // Two pixels in and three down is past the tab's edge lines and still near the corner, away
    // from the caption.
    EXPECT_EQ(picture.ColorAt(host.GetItem(1)->GetRect().left + 2, host.GetItem(1)->GetRect().top + 3),
        GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(picture.ColorAt(150, 150), GetSysColor(COLOR_3DFACE)) << "the page";

    CJQWTabPaintManager::CColorSet* colors = paint.GetColorSet();
    // SetTextColor only stores a colour in the device context, so a memory context with no bitmap
    // of its own is enough to read the choice back.
    HDC hdc = ::CreateCompatibleDC(nullptr);
    CDC dc;
    dc.Attach(hdc);
    // The window is shown and brought to the front before the mouse move is simulated. The ASSERT
    // on the hot item ends the test if the move was not accepted, since the colour check after it
    // would then look at an ordinary tab.
    ShowWindow(host.Window(), SW_SHOW);
    SetActiveWindow(host.Window());
    SetForegroundWindow(host.Window());
    host.OnMouseMove(host.Window(), inTab);
    ASSERT_EQ(host.GetHotItem(), host.GetItem(1));
    colors->SetTextColor(&dc, host.GetItem(1));
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 128)) << "navy under the mouse";
    // An odd value that no other text colour is likely to share. Once the strip is inactive it
    // must win for all three tabs, including the selected one at index 0 and the one at index 1
    // that was just hot.
    colors->m_clrInActiveText.SetCustomValue(RGB(9, 9, 9));
    host.SetActive(FALSE);
    for (int i = 0; i < 3; ++i) {
        colors->SetTextColor(&dc, host.GetItem(i));
        EXPECT_EQ(dc.GetTextColor(), RGB(9, 9, 9)) << i;
    }
    // Detached first so that the handle is deleted once, by DeleteDC, and not a second time by the
    // wrapper's destructor.
    dc.Detach();
    ::DeleteDC(hdc);
}

TEST_F(TabSetsTest, Office2003WithoutLunaAndStateButtonsChecker)
{
    // Set before SetColor so that the colour set is installed with the setting already in force.
    paint.m_bDisableLunaColors = TRUE;
    paint.SetColor(4);
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    // Without the Luna colours both ends of the header gradient come from system colours: the
    // light end is the plain face, the dark end a blend of face and window colour.
    EXPECT_EQ(COLORREF(paint.GetColorSet()->m_clrHeaderFace.clrLight), face);
    EXPECT_EQ(COLORREF(paint.GetColorSet()->m_clrHeaderFace.clrDark),
        CJQWColorManager::BlendColors(face, GetSysColor(COLOR_WINDOW), 205));

    CJQWTabPaintManager buttons;
    buttons.SetAppearance(4);
    // Look 4 brings colour set 2 with it, so the default set has to be chosen afterwards to
    // replace it.
    buttons.SetColor(1);
    TabTestHost host(&buttons);
    AddTabs(host, { u"Alpha", u"Beta" }, 0);
    const testkit::Capture picture = host.Render();
    const CRect r = host.GetItem(0)->GetRect();
    // In a checker pattern the pixel to the right and the pixel below both have the other colour.
    // Here (3, 3) gives a, (4, 3) gives b, and (3, 4) must give b again; vertical stripes would
    // pass the first check but fail the second.
    const COLORREF a = picture.ColorAt(r.left + 3, r.top + 3);
    const COLORREF b = picture.ColorAt(r.left + 4, r.top + 3);
    EXPECT_NE(a, b) << "checker pattern";
    EXPECT_EQ(picture.ColorAt(r.left + 3, r.top + 4), b);
    EXPECT_EQ(picture.ColorAt(r.left, r.top + 5), GetSysColor(COLOR_3DSHADOW)) << "sunken frame";
}

// The slanted tabs stay above the page's edge line, and only the selected tab opens it, whatever
// side the strip is on.
TEST_F(TabSetsTest, SlantedTabsKeepThePageEdgeThatOnlyTheSelectedTabOpens)
{
    for (int position : { jqwTabPositionTop, jqwTabPositionBottom, jqwTabPositionLeft, jqwTabPositionRight }) {
        SCOPED_TRACE(position);
        // Each side of the page gets its own manager, with the look set first and the position
        // after it.
        CJQWTabPaintManager each;
        each.SetAppearance(3);
        each.SetPosition(position);
        TabTestHost host(&each, CRect(0, 0, 240, 240));
        // Selecting the middle tab leaves an unselected one on either side, so both kinds are
        // found in the same picture.
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 1);
        const testkit::Capture picture = host.Render();
        const COLORREF edge = each.GetColorSet()->m_clrTabSelectedBorder;
        // The row of a tab that lies on the page's edge line, walked along the tab.
        auto edgeRow = [&](CJQWTabManagerItem* item) {
            // The lambda collects colours rather than checking them, so the same walk serves the
            // selected tab, which must not show the edge colour, and an unselected one, which must
            // show it throughout.
            const CRect r = item->GetRect();
            const BOOL horizontal = CJQWTabPaintManager::IsHorizontalPosition(position);
            std::vector<COLORREF> row;
            // Two pixels are left out at either end to stay clear of the places where neighbouring
            // tabs meet. A tab 60 pixels long gives 56 samples, at offsets 2 to 57.
            for (int along = 2; along < (horizontal ? r.Width() : r.Height()) - 2; ++along)
                switch (position) {
                // The row wanted is the outermost one facing the page: the top row for a strip at
                // the bottom, the last column for one on the left, the first column for one on the
                // right, and the last row for one at the top. The exclusive right and bottom need
                // the -1.
                case jqwTabPositionBottom: row.push_back(picture.ColorAt(r.left + along, r.top)); break;
                case jqwTabPositionLeft: row.push_back(picture.ColorAt(r.right - 1, r.top + along)); break;
                case jqwTabPositionRight: row.push_back(picture.ColorAt(r.left, r.top + along)); break;
                default: row.push_back(picture.ColorAt(r.left + along, r.bottom - 1)); break;
                }
            return row;
        };
        // The last tab: drawn after its neighbours, nothing else reaches over its own length.
        for (COLORREF c : edgeRow(host.GetItem(2)))
            ASSERT_EQ(c, edge) << "an unselected tab leaves the edge line whole";
        for (COLORREF c : edgeRow(host.GetItem(1)))
            ASSERT_NE(c, edge) << "the selected tab erases the edge line in its own row";
    }
}

// The state-buttons look lays its buttons on the colour set's header, not on the bare host.
TEST_F(TabSetsTest, StateButtonsStandOnTheFilledHeader)
{
    paint.SetAppearance(4);
    // Both ends of the gradient get the same colour, so the samples do not depend on where in the
    // header they lie. It is set after SetAppearance, which would otherwise replace the colour set
    // being changed.
    paint.GetColorSet()->m_clrHeaderFace.SetStandardValue(RGB(10, 200, 30), RGB(10, 200, 30));
    TabTestHost host(&paint);
    AddTabs(host, { u"Alpha", u"Beta" }, 0);
    const testkit::Capture picture = host.Render();
    const CRect last = host.GetItem(1)->GetRect();
    // Ten pixels past the last button lies in the empty part of the header, where nothing but the
    // header's own fill can give this colour.
    EXPECT_EQ(picture.ColorAt(last.right + 10, last.CenterPoint().y), RGB(10, 200, 30));
    EXPECT_EQ(picture.ColorAt(last.left + 4, last.top - 1), RGB(10, 200, 30)) << "above the buttons too";
}

TEST_F(TabSetsTest, GoldenAppearances)
{
    std::vector<testkit::Capture> strips;
    // One strip per look, in id order. Ten strips of 56 rows and one of 130 give a picture of 320
    // x 690. Changing a size, a caption or the order moves everything below it and calls for a new
    // golden picture.
    for (int id = 0; id <= 10; ++id) {
        CJQWTabPaintManager each;
        each.SetAppearance(id);
        // The bars of the full-width look stack down the control.
        TabTestHost host(&each, CRect(0, 0, 320, id == 8 ? 130 : 56));
        AddTabs(host, { u"Pictures", u"Sizes", u"Output", u"Log" }, 1);
        strips.push_back(host.Render());
    }
    EXPECT_TRUE(testkit::MatchesGolden(Stack(strips, false), Golden("tab_appearances.png")));
}

TEST_F(TabSetsTest, GoldenColourSets)
{
    std::vector<testkit::Capture> strips;
    // One strip per colour set, six strips of 56 rows, so the picture is 320 x 336.
    for (int id : { 1, 2, 4, 8, 16, 32 }) {
        CJQWTabPaintManager each;
        // The colours are shown on look 3, except for set 2, which is shown on look 6.
        // SetAppearance runs first because it installs a colour set of its own, which SetColor
        // then replaces.
        each.SetAppearance(id == 2 ? 6 : 3);
        each.SetColor(id);
        TabTestHost host(&each, CRect(0, 0, 320, 56));
        AddTabs(host, { u"Pictures", u"Sizes", u"Output", u"Log" }, 1);
        strips.push_back(host.Render());
    }
    EXPECT_TRUE(testkit::MatchesGolden(Stack(strips, false), Golden("tab_color_sets.png")));
}

TEST_F(TabSetsTest, GoldenPositionsAndLayouts)
{
    std::vector<testkit::Capture> positions;
    for (int position : { jqwTabPositionTop, jqwTabPositionBottom, jqwTabPositionLeft, jqwTabPositionRight }) {
        CJQWTabPaintManager each;
        each.SetPosition(position);
        TabTestHost host(&each, CRect(0, 0, 160, 200));
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 1);
        // The captures are all 160 x 200 and go side by side in the order top, bottom, left,
        // right, which makes a picture of 640 x 200.
        positions.push_back(host.Render());
    }
    EXPECT_TRUE(testkit::MatchesGolden(Stack(positions, true), Golden("tab_positions.png")));

    // Three layouts share one picture. They are all 240 wide, as stacking downwards needs, and
    // their heights of 90, 56 and 56 add up to 202.
    std::vector<testkit::Capture> layouts;
    {
        CJQWTabPaintManager each;
        each.SetLayout(jqwTabLayoutMultiRow);
        TabTestHost host(&each, CRect(0, 0, 240, 90));
        AddTabs(host, { u"Pictures", u"Sizes", u"Output", u"Log", u"Filters", u"Metadata", u"Colour" }, 2);
        layouts.push_back(host.Render());
    }
    {
        CJQWTabPaintManager each;
        each.SetLayout(jqwTabLayoutSizeToFit);
        TabTestHost host(&each, CRect(0, 0, 240, 56));
        AddTabs(host, { u"Pictures", u"Sizes", u"Output folder", u"Log", u"Filters", u"Metadata" }, 0);
        layouts.push_back(host.Render());
    }
    {
        CJQWTabPaintManager each;
        TabTestHost host(&each, CRect(0, 0, 240, 56));
        // This case keeps the manager's initial layout, where the two before it choose one. The
        // close button gets the automatic display mode before the tabs go in, so the mode is
        // already set when they are laid out.
        host.FindNavigateButton(jqwNavigateButtonClose)->SetDisplayMode(jqwNavigateButtonAuto);
        AddTabs(host, { u"Pictures", u"Sizes", u"Output folder", u"Log", u"Filters", u"Metadata" }, 0);
        layouts.push_back(host.Render());
    }
    EXPECT_TRUE(testkit::MatchesGolden(Stack(layouts, false), Golden("tab_layouts.png")));
}

TEST_F(TabSetsTest, GoldenPropertyPage2007TurnsItsSelectedTab)
{
    std::vector<testkit::Capture> positions;
    for (int position : { jqwTabPositionTop, jqwTabPositionBottom, jqwTabPositionLeft, jqwTabPositionRight }) {
        CJQWTabPaintManager each;
        // GoldenAppearances shows this look without choosing a position. Here it is drawn on the
        // four sides, so a selected tab that is not turned along with its strip shows up in the
        // picture.
        each.SetAppearance(10);
        each.SetPosition(position);
        TabTestHost host(&each, CRect(0, 0, 160, 200));
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 1);
        positions.push_back(host.Render());
    }
    EXPECT_TRUE(testkit::MatchesGolden(Stack(positions, true), Golden("tab_page2007_positions.png")));
}

// The classic tab's edges, pixel by pixel, on every side of the page: a raised tab lit from the
// top left, and the selected tab opening the page's frame where it stands on it.
TEST_F(TabSetsTest, PropertyPageTabsShowTheirLitAndShadedEdges)
{
    // The values double as indexes into the shades array built in the loop below, so the two must
    // stay in the same order.
    enum Shade { Highlight, Shadow, Dark, Face };
    // A sample point is a function of the tab's rectangle because the rectangle is known only
    // after layout and depends on the caption and the font.
    struct Pixel { Shade shade; std::function<CPoint(const CRect&)> at; };
    // Middles keep the samples away from the corners, where the edge lines are cut or change
    // colour.
    auto midX = [](const CRect& r) { return (r.left + r.right) / 2; };
    auto midY = [](const CRect& r) { return (r.top + r.bottom) / 2; };
    struct Case { int position; std::vector<Pixel> unselected; std::vector<Pixel> selected; };
    // For a top tab covering (10, 5, 70, 25), the light runs down column 10 and along row 5 from x
    // = 12 to 67, with (11, 6) cutting the corner. Column 69 is dark and column 68 beside it is
    // shadow. For strips at the bottom and on the right the dark line falls on r.bottom or r.right
    // itself, one pixel beyond the exclusive rectangle, and on the selected tab it moves out by
    // two more.
    const Case cases[] = {
        { jqwTabPositionTop,
            { { Highlight, [&](const CRect& r) { return CPoint(r.left, midY(r)); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.left, r.bottom - 1); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.left + 1, r.top + 1); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.left + 2, r.top); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.right - 3, r.top); } },
                { Dark, [&](const CRect& r) { return CPoint(r.right - 2, r.top + 1); } },
                { Dark, [&](const CRect& r) { return CPoint(r.right - 1, midY(r)); } },
                { Shadow, [&](const CRect& r) { return CPoint(r.right - 2, midY(r)); } } },
            // Grown by 2 at its start, top and end; its foot erases the page's lit edge.
            { { Highlight, [&](const CRect& r) { return CPoint(r.left - 2, midY(r)); } },
                { Highlight, [&](const CRect& r) { return CPoint(midX(r), r.top - 2); } },
                { Dark, [&](const CRect& r) { return CPoint(r.right + 1, midY(r)); } },
                { Face, [&](const CRect& r) { return CPoint(midX(r), r.bottom - 1); } } } },
        { jqwTabPositionBottom,
            { { Highlight, [&](const CRect& r) { return CPoint(r.left, midY(r)); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.left + 1, r.bottom - 1); } },
                { Shadow, [&](const CRect& r) { return CPoint(midX(r), r.bottom - 1); } },
                { Shadow, [&](const CRect& r) { return CPoint(r.right - 2, midY(r)); } },
                { Dark, [&](const CRect& r) { return CPoint(midX(r), r.bottom); } },
                { Dark, [&](const CRect& r) { return CPoint(r.right - 1, midY(r)); } },
                { Dark, [&](const CRect& r) { return CPoint(r.right - 2, r.bottom - 1); } } },
            { { Highlight, [&](const CRect& r) { return CPoint(r.left - 2, midY(r)); } },
                { Dark, [&](const CRect& r) { return CPoint(midX(r), r.bottom + 2); } } } },
        { jqwTabPositionLeft,
            { { Highlight, [&](const CRect& r) { return CPoint(midX(r), r.top); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.left, midY(r)); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.left + 1, r.top + 1); } },
                { Shadow, [&](const CRect& r) { return CPoint(midX(r), r.bottom - 2); } },
                { Dark, [&](const CRect& r) { return CPoint(midX(r), r.bottom - 1); } },
                { Dark, [&](const CRect& r) { return CPoint(r.left + 2, r.bottom - 2); } },
                { Shadow, [&](const CRect& r) { return CPoint(r.left + 2, r.bottom - 1); } } },
            { { Highlight, [&](const CRect& r) { return CPoint(r.left - 2, midY(r)); } },
                { Face, [&](const CRect& r) { return CPoint(r.right - 1, midY(r)); } } } },
        { jqwTabPositionRight,
            { { Highlight, [&](const CRect& r) { return CPoint(midX(r), r.top); } },
                { Highlight, [&](const CRect& r) { return CPoint(r.right - 1, r.top + 1); } },
                { Shadow, [&](const CRect& r) { return CPoint(r.right - 1, midY(r)); } },
                { Shadow, [&](const CRect& r) { return CPoint(midX(r), r.bottom - 2); } },
                { Dark, [&](const CRect& r) { return CPoint(r.right, midY(r)); } },
                { Dark, [&](const CRect& r) { return CPoint(midX(r), r.bottom - 1); } },
                { Dark, [&](const CRect& r) { return CPoint(r.right - 1, r.bottom - 2); } } },
            { { Dark, [&](const CRect& r) { return CPoint(r.right + 2, midY(r)); } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        // No appearance is set, as the classic look is the one a new manager starts with.
        CJQWTabPaintManager each;
        each.SetPosition(c.position);
        TabTestHost host(&each, CRect(0, 0, 300, 300));
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 0);
        CJQWTabPaintManager::CColorSet* colors = each.GetColorSet();
        // Listed in the order of the Shade enum, which indexes this array.
        const COLORREF shades[] = { colors->m_clrFrameHighlight, colors->m_clrFrameShadow, colors->m_clrFrameDarkShadow,
            colors->m_clrSelectedFace };
        // If two of these shades were equal in the current theme, a wrongly drawn edge could still
        // match. Face and highlight must differ because a face-coloured foot is the sign that the
        // selected tab has erased the page's lit edge.
        ASSERT_NE(shades[Highlight], shades[Shadow]);
        ASSERT_NE(shades[Shadow], shades[Dark]);
        ASSERT_NE(shades[Face], shades[Highlight]);
        const testkit::Capture picture = host.Render();
        // The last tab: its neighbours end where it starts.
        const CRect last = host.GetItem(2)->GetRect();
        for (const Pixel& p : c.unselected) {
            const CPoint at = p.at(last);
            EXPECT_EQ(picture.ColorAt(at.x, at.y), shades[p.shade]) << "unselected, at " << at.x << "," << at.y;
        }
        // Samples for the selected tab may lie two pixels outside its rectangle, since it is
        // painted larger than it was laid out. A top strip starts its first tab at x = 2, so
        // r.left - 2 is column 0 and still inside the picture.
        const CRect first = host.GetItem(0)->GetRect();
        for (const Pixel& p : c.selected) {
            const CPoint at = p.at(first);
            EXPECT_EQ(picture.ColorAt(at.x, at.y), shades[p.shade]) << "selected, at " << at.x << "," << at.y;
        }
    }
}

// Each look frames the page in its own colours: all round for client frame 0, only along the
// header side for client frame 1.
TEST_F(TabSetsTest, EachLookFramesThePageInItsOwnColours)
{
    // Names for sample points, turned into coordinates by the switch below. The two inner edges
    // lie one pixel inside the bottom and right ones, to catch a frame that is two lines thick.
    enum Edge { Top, Left, Bottom, Right, InnerBottom, InnerRight };
    // These values index the expected array below and must keep its order. Untouched is the
    // control's own face and PageFace the selected tab's face, so the table can tell a side that
    // was left alone from one covered by the page.
    enum Colour { Highlight, Shadow, Dark, Border, SelectedBorder, SelectedText, Untouched, PageFace };
    struct Case { int appearance; int clientFrame; std::vector<std::pair<Edge, Colour>> edges; };
    // The classic look with client frame 0 has a double line at the bottom and right, dark outside
    // and shadow inside. With client frame 1 the bottom shows the control's face for looks such as
    // 0 and 5, but the page's face for looks 2 and 7.
    const Case cases[] = {
        { 0, 0, { { Top, Highlight }, { Left, Highlight }, { Bottom, Dark }, { Right, Dark }, { InnerBottom, Shadow },
                    { InnerRight, Shadow } } },
        { 0, 1, { { Top, Highlight }, { Bottom, Untouched }, { Right, Untouched } } },
        { 2, 0, { { Top, Border }, { Left, Border }, { Bottom, Border }, { Right, Border } } },
        { 2, 1, { { Top, Border }, { Bottom, PageFace } } },
        { 3, 0, { { Top, SelectedBorder }, { Left, SelectedBorder }, { Bottom, SelectedBorder }, { Right, SelectedBorder } } },
        { 3, 1, { { Top, SelectedBorder }, { Left, Untouched } } },
        { 5, 0, { { Top, Highlight }, { Left, Highlight }, { Bottom, SelectedText }, { Right, SelectedText } } },
        { 5, 1, { { Top, Highlight }, { Right, Untouched } } },
        { 6, 0, { { Top, Border }, { Left, Border }, { Bottom, Border }, { Right, Border } } },
        { 7, 1, { { Top, Border }, { Bottom, PageFace } } },
        { 9, 0, { { Top, SelectedBorder }, { Bottom, SelectedBorder } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "appearance " << c.appearance << ", client frame " << c.clientFrame);
        CJQWTabPaintManager each;
        each.SetAppearance(c.appearance);
        // Set before the host exists, so its layout and painting both work with the same client
        // frame.
        each.m_clientFrame = c.clientFrame;
        TabTestHost host(&each, CRect(0, 0, 300, 200));
        AddTabs(host, { u"A", u"B" }, 0);
        CJQWTabPaintManager::CColorSet* colors = each.GetColorSet();
        // The page below the header: the strip's own colours on a face the test sets apart.
        colors->m_clrControlFace.SetStandardValue(RGB(1, 2, 3));
        // Built in the order of the Colour enum. The colours are read from this case's own set, so
        // a look is compared with what it was given and not with fixed values.
        const COLORREF expected[] = { colors->m_clrFrameHighlight, colors->m_clrFrameShadow, colors->m_clrFrameDarkShadow,
            colors->m_clrFrameBorder, colors->m_clrTabSelectedBorder, colors->m_clrSelectedText, RGB(1, 2, 3),
            colors->m_clrSelectedFace };
        const testkit::Capture picture = host.Render();
        // The page's top line lies in the last pixel row of the tabs, so its height is taken from
        // the layout. One-letter captions keep the tabs short, which leaves x = 200 clear of them.
        const int top = host.GetItem(0)->GetRect().bottom - 1;
        for (const auto& [edge, colour] : c.edges) {
            CPoint at;
            // The host is 300 x 200, so column 299 and row 199 are its last ones, and 298 and 198
            // the lines directly inside.
            switch (edge) {
            case Top: at = CPoint(200, top); break;
            case Left: at = CPoint(0, 120); break;
            case Bottom: at = CPoint(200, 199); break;
            case Right: at = CPoint(299, 120); break;
            case InnerBottom: at = CPoint(200, 198); break;
            case InnerRight: at = CPoint(298, 120); break;
            }
            EXPECT_EQ(picture.ColorAt(at.x, at.y), expected[colour]) << "edge " << edge;
        }
    }
}

// The flat, Visual-Studio, sheet and full-width-bar looks draw their tabs' edges where their
// shapes put them.
TEST_F(TabSetsTest, FlatSheetAndBarLooksDrawTheirTabEdges)
{
    using Colours = CJQWTabPaintManager::CColorSet;
    // With equal set to false the colour must not appear at the point, which is how gaps and
    // openings in an edge are checked. Colours are functions because the set they are read from is
    // created only inside the loop.
    struct Pixel { std::function<CPoint(const CRect&)> at; std::function<COLORREF(const Colours&)> colour; bool equal; };
    struct Case { int appearance; int tab; std::vector<Pixel> pixels; };
    auto border = [](const Colours& c) { return COLORREF(c.m_clrFrameBorder); };
    auto midY = [](const CRect& r) { return (r.top + r.bottom) / 2; };
    auto midX = [](const CRect& r) { return (r.left + r.right) / 2; };
    // For a Visual Studio tab from row 5 up to an exclusive bottom of 25, the separator fills rows
    // 7 to 22, so rows 6 and 23 must be free of it. For a bar ending at x = 300, a gripper line
    // covers columns 293 to 295, and column 296 must be clear. Lines lie 4 and 6 rows below the
    // bar's top, with a gap in row 5.
    const Case cases[] = {
        // Flat: framed, one pixel longer at the far end; the selected tab opens the page's edge.
        { 6, 1,
            { { [&](const CRect& r) { return CPoint(r.left, midY(r)); }, border, true },
                { [&](const CRect& r) { return CPoint(r.right, midY(r)); }, border, true },
                { [&](const CRect& r) { return CPoint(midX(r), r.top); }, border, true },
                { [&](const CRect& r) { return CPoint(midX(r), r.bottom - 1); }, border, true } } },
        { 6, 0, { { [&](const CRect& r) { return CPoint(midX(r), r.bottom - 1); }, border, false } } },
        // Visual Studio: an unselected tab is only a separator at its end, 2 pixels short of both edges.
        { 5, 1,
            { { [&](const CRect& r) { return CPoint(r.right - 1, midY(r)); }, border, true },
                { [&](const CRect& r) { return CPoint(r.right - 1, r.top + 2); }, border, true },
                { [&](const CRect& r) { return CPoint(r.right - 1, r.top + 1); }, border, false },
                { [&](const CRect& r) { return CPoint(r.right - 1, r.bottom - 2); }, border, false },
                { [&](const CRect& r) { return CPoint(midX(r), r.top); }, border, false } } },
        { 5, 0,
            { { [&](const CRect& r) { return CPoint(r.left, midY(r)); },
                  [](const Colours& c) { return COLORREF(c.m_clrHighlight); }, true },
                { [&](const CRect& r) { return CPoint(r.right - 1, midY(r)); },
                    [](const Colours& c) { return COLORREF(c.m_clrSelectedText); }, true } } },
        // Sheet tabs: the outer line along the top; this look's colours draw no inner lines.
        { 7, 1,
            { { [&](const CRect& r) { return CPoint(midX(r), r.top); },
                [](const Colours& c) { return COLORREF(c.m_csExcelNormal[0]); }, true } } },
        { 7, 0,
            { { [&](const CRect& r) { return CPoint(midX(r), r.top); },
                  [](const Colours& c) { return COLORREF(c.m_csExcelSelected[0]); }, true },
                { [&](const CRect& r) { return CPoint(midX(r), r.top + 1); },
                    [](const Colours& c) { return COLORREF(c.m_clrSelectedFace); }, true } } },
        // Full-width bars: a gripper of 3-pixel lines every 2 pixels, 7 pixels from the end.
        { 8, 1,
            { { [&](const CRect& r) { return CPoint(r.right - 7, r.top + 4); },
                  [](const Colours&) { return GetColorManager()->GetColor(38); }, true },
                { [&](const CRect& r) { return CPoint(r.right - 5, r.top + 6); },
                    [](const Colours&) { return GetColorManager()->GetColor(38); }, true },
                { [&](const CRect& r) { return CPoint(r.right - 7, r.top + 5); },
                    [](const Colours&) { return GetColorManager()->GetColor(38); }, false },
                { [&](const CRect& r) { return CPoint(r.right - 4, r.top + 4); },
                    [](const Colours&) { return GetColorManager()->GetColor(38); }, false },
                { [&](const CRect& r) { return CPoint(r.left, midY(r)); },
                    [](const Colours& c) { return COLORREF(c.m_clrHighlight); }, true },
                { [&](const CRect& r) { return CPoint(r.right - 1, midY(r)); }, border, true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "appearance " << c.appearance << ", tab " << c.tab);
        CJQWTabPaintManager each;
        each.SetAppearance(c.appearance);
        TabTestHost host(&each, CRect(0, 0, 300, 200));
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 0);
        const testkit::Capture picture = host.Render();
        const CRect r = host.GetItem(c.tab)->GetRect();
        for (const Pixel& p : c.pixels) {
            const CPoint at = p.at(r);
            // Read from the manager that painted the picture, as each case has a colour set of its
            // own.
            const COLORREF want = p.colour(*each.GetColorSet());
            if (p.equal)
                EXPECT_EQ(picture.ColorAt(at.x, at.y), want) << at.x << "," << at.y;
            else
                EXPECT_NE(picture.ColorAt(at.x, at.y), want) << at.x << "," << at.y;
        }
    }
}

// The full-width bars: the page under the last bar stops a pixel short of a framed control, an
// unframed control gives the page its full width and draws only a line along its top.
TEST_F(TabSetsTest, VisioPageAndFrameFollowTheClientFrame)
{
    for (int clientFrame : { 0, 2 }) {
        SCOPED_TRACE(clientFrame);
        CJQWTabPaintManager each;
        each.SetAppearance(8);
        each.m_clientFrame = clientFrame;
        TabTestHost host(&each, CRect(0, 0, 200, 300));
        AddTabs(host, { u"Shapes", u"Stencil", u"Layers" }, 2);
        // With the last bar selected, all three bars stand above the page. With h = 20 the page is
        // (1, 61, 199, 299) for client frame 0 and (0, 61, 200, 300) for client frame 2. The bars
        // follow the inset only on the left and reach the full width of 200 on the right in both
        // cases.
        const int h = each.GetAppearanceSet()->GetRowHeight(&host);
        const int inset = clientFrame == 2 ? 0 : 1;
        EXPECT_EQ(host.GetItem(0)->GetRect(), CRect(inset, 1, 200, 1 + h));
        EXPECT_EQ(host.m_rcClient, CRect(inset, 3 * h + 1, 200 - inset, 300 - inset));
        each.GetColorSet()->m_clrControlFace.SetStandardValue(RGB(1, 2, 3));
        const testkit::Capture picture = host.Render();
        const COLORREF border = each.GetColorSet()->m_clrFrameBorder;
        EXPECT_EQ(picture.ColorAt(100, 0), border) << "along the top";
        // Comparing two truth values covers both cases in one line: the pixel must have the border
        // colour for client frame 0 and must not have it for client frame 2.
        EXPECT_EQ(picture.ColorAt(0, 200) == border, clientFrame == 0) << "down the left";
        EXPECT_EQ(picture.ColorAt(100, 299) == border, clientFrame == 0) << "along the bottom";
    }
}

// With the static frame a strip stands in a one-pixel frame of the border colour, its header
// one pixel lower and its tabs two pixels further in.
TEST_F(TabSetsTest, StaticFrameSurroundsTheStrip)
{
    // Switched on before the host is created, because the setting moves the tabs as well as adding
    // lines, and the tabs are laid out when they are added.
    paint.m_bStaticFrame = TRUE;
    paint.GetColorSet()->m_clrControlFace.SetStandardValue(RGB(1, 2, 3));
    TabTestHost host(&paint, CRect(0, 0, 300, 200));
    AddTabs(host, { u"Pictures", u"Log" }, 1);
    const testkit::Capture picture = host.Render();
    const COLORREF border = paint.GetColorSet()->m_clrFrameBorder;
    // One point near the middle of each side of the 300 x 200 host, away from the corners, where
    // two sides would cover for each other.
    for (const CPoint at : { CPoint(150, 0), CPoint(0, 100), CPoint(299, 100), CPoint(150, 199) })
        EXPECT_EQ(picture.ColorAt(at.x, at.y), border) << at.x << "," << at.y;
    EXPECT_EQ(picture.ColorAt(1, 100), RGB(1, 2, 3)) << "the control's face inside it";
    // Across, the usual margin of 2 before the first tab plus 2 for the frame; down, 1 for the
    // lowered header plus the 3 pixels above the tabs. The first tab therefore starts at (4, 4).
    EXPECT_EQ(host.GetItem(0)->GetRect().TopLeft(), CPoint(2 + 2, 1 + 3));
}

// The slanted and sheet looks leave room before the first tab for its slant: the text height
// (PropertyPage2003) or half of it (VisualStudio2005, and at both ends for Excel).
TEST_F(TabSetsTest, SlantedLooksLeaveRoomForTheFirstTabsSlant)
{
    // Both margins are given as functions of the text height, because that depends on the font and
    // is known only once the look is installed.
    struct Case { int appearance; std::function<int(int)> start; std::function<int(int)> sizeToFitRoom; };
    // With a text height of 18 the first tabs start at 2, 20, 11 and 11. The room for the tabs is
    // then 292, 274, 283 and 278 pixels, so two tabs get 146, 137, 141 and 139 each; the odd pixel
    // of 283 is dropped by the integer division.
    const Case cases[] = {
        { 0, [](int) { return 2; }, [](int) { return 300 - 2 - 6; } },
        { 3, [](int t) { return 2 + t; }, [](int t) { return 300 - 2 - t - 6; } },
        { 9, [](int t) { return 2 + t / 2; }, [](int t) { return 300 - 2 - t / 2 - 6; } },
        { 7, [](int t) { return 2 + t / 2; }, [](int t) { return 300 - 2 * (2 + t / 2); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        CJQWTabPaintManager each;
        each.SetAppearance(c.appearance);
        const int text = each.GetAppearanceSet()->GetTextHeight();
        TabTestHost host(&each, CRect(0, 0, 300, 100));
        AddTabs(host, { u"Pictures", u"Sizes" }, 0);
        EXPECT_EQ(host.GetItem(0)->GetRect().left, c.start(text));
        // Size to fit: two very long tabs share the room between the margins equally.
        each.SetLayout(jqwTabLayoutSizeToFit);
        // A minimum of 1000 pixels is far more than the 300 available, so both tabs have to be
        // shrunk and the lengths of their captions no longer matter.
        each.m_nMinTabWidth = 1000;
        // The minimum width is assigned directly to a member, so the layout is run again before
        // the lengths are read.
        host.Layout();
        EXPECT_EQ(host.GetItem(0)->GetLength(), c.sizeToFitRoom(text) / 2);
        EXPECT_EQ(host.GetItem(1)->GetLength(), c.sizeToFitRoom(text) / 2);
    }
}

// A calling program names the sets as members of the paint manager, installs one it made itself
// and gets that set's own colours with it.
TEST_F(TabSetsTest, TheSetsAnswerToThePaintManagersOwnNames)
{
    using PM = CJQWTabPaintManager;
    // Pairs a look's id with a check for the class it must create. Spelling the classes as members
    // of the paint manager is part of the test: if one of these names went missing, calling
    // programs and this table would both stop compiling.
    const std::vector<std::pair<int, std::function<bool(PM::CAppearanceSet*)>>> appearances = {
        { 0, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetPropertyPage*>(s) != nullptr; } },
        { 1, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetPropertyPageSelected*>(s) != nullptr; } },
        { 2, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetPropertyPageFlat*>(s) != nullptr; } },
        { 3, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetPropertyPage2003*>(s) != nullptr; } },
        { 4, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetStateButtons*>(s) != nullptr; } },
        { 5, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetVisualStudio*>(s) != nullptr; } },
        { 6, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetFlat*>(s) != nullptr; } },
        { 7, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetExcel*>(s) != nullptr; } },
        { 8, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetVisio*>(s) != nullptr; } },
        { 9, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetVisualStudio2005*>(s) != nullptr; } },
        { 10, [](PM::CAppearanceSet* s) { return dynamic_cast<PM::CAppearanceSetPropertyPage2007*>(s) != nullptr; } },
    };
    for (const auto& [id, is] : appearances) {
        paint.SetAppearance(id);
        EXPECT_TRUE(is(paint.GetAppearanceSet())) << id;
    }
    // The colour set ids are single bits and not a running number, which is why they are listed
    // with their classes rather than counted through.
    const std::vector<std::pair<int, std::function<bool(PM::CColorSet*)>>> colours = {
        { 1, [](PM::CColorSet* s) { return dynamic_cast<PM::CColorSetDefault*>(s) != nullptr; } },
        { 2, [](PM::CColorSet* s) { return dynamic_cast<PM::CColorSetVisualStudio*>(s) != nullptr; } },
        { 4, [](PM::CColorSet* s) { return dynamic_cast<PM::CColorSetOffice2003*>(s) != nullptr; } },
        { 8, [](PM::CColorSet* s) { return dynamic_cast<PM::CColorSetWinXP*>(s) != nullptr; } },
        { 16, [](PM::CColorSet* s) { return dynamic_cast<PM::CColorSetWhidbey*>(s) != nullptr; } },
        { 32, [](PM::CColorSet* s) { return dynamic_cast<PM::CColorSetOffice2007*>(s) != nullptr; } },
    };
    for (const auto& [id, is] : colours) {
        paint.SetColor(id);
        EXPECT_TRUE(is(paint.GetColorSet())) << id;
    }

    // At this point the manager still has look 10 and colour set 32 from the ends of the two
    // loops, so the change to bars with colour set 1 below is a real one.
    TabTestHost host(&paint, CRect(0, 0, 200, 300));
    AddTabs(host, { u"Shapes", u"Stencil", u"Layers" }, 0);
    // Remembers the host's counter, so that the comparison below sees only the repositioning that
    // installing the set causes.
    const int repositions = host.repositions;
    // The set is created here but not deleted here: from SetAppearanceSet on, the manager works
    // with this very object, so the caller must not delete it while it is installed.
    PM::CAppearanceSet* bars = new PM::CAppearanceSetVisio;
    EXPECT_EQ(paint.SetAppearanceSet(bars), bars);
    // A set made by the caller starts without a manager. Installing it must connect the two,
    // because the set reads its colours and settings through the manager.
    EXPECT_EQ(bars->GetPaintManager(), &paint);
    EXPECT_EQ(paint.GetColor(), 1) << "the set's own default colours";
    EXPECT_GT(host.repositions, repositions);
    EXPECT_EQ(host.GetItem(2)->GetRect().bottom, 300) << "laid out as bars";
    // A colour set can also be installed on its own, taking the place of the one that came with
    // the bars.
    EXPECT_NE(paint.SetColorSet(new PM::CColorSetOffice2003), nullptr);
    EXPECT_NE(dynamic_cast<PM::CColorSetOffice2003*>(paint.GetColorSet()), nullptr);
}

// The colour sets a program gets back stand in their class tree: every named set is a default
// set, and the Whidbey and 2007 colours are Office 2003 colours.
TEST_F(TabSetsTest, TheColourSetsStandInTheirClassTree)
{
    using PM = CJQWTabPaintManager;
    for (int id : { 1, 2, 4, 8, 16, 32 }) {
        paint.SetColor(id);
        EXPECT_NE(dynamic_cast<PM::CColorSetDefault*>(paint.GetColorSet()), nullptr) << id;
        // Two truth values are compared, so the cast must succeed for 4, 16 and 32 and must fail
        // for 1, 2 and 8.
        EXPECT_EQ(dynamic_cast<PM::CColorSetOffice2003*>(paint.GetColorSet()) != nullptr, id >= 4 && id != 8) << id;
    }
}

// "Fill background" off leaves the control, its header and its page to the host; "invert
// gradients" turns the header's gradient round; "bold normal" makes every font heavy.
TEST_F(TabSetsTest, FillInvertAndBoldSettingsTakeEffect)
{
    // The order of these steps counts. The look installs its own colours, SetColor then installs
    // the set without Luna colours, and only after that are single colours changed, since
    // installing another set would discard them.
    paint.SetAppearance(3);
    paint.m_bDisableLunaColors = TRUE;
    paint.SetColor(4);
    CJQWTabPaintManager::CColorSet* colors = paint.GetColorSet();
    colors->m_clrControlFace.SetStandardValue(RGB(1, 2, 3));
    colors->m_clrHeaderFace.SetStandardValue(RGB(200, 0, 0), RGB(0, 0, 200));
    TabTestHost host(&paint, CRect(0, 0, 300, 100));
    AddTabs(host, { u"A", u"B" }, 0);
    const CRect header = host.m_rcHeaderRect;
    const testkit::Capture plain = host.Render();
    // Five pixels from the right end lies well past the two one-letter tabs, so the sample shows
    // the header's gradient and not a tab. The top row is the gradient's first line.
    EXPECT_EQ(plain.ColorAt(header.right - 5, header.top), RGB(200, 0, 0)) << "the first colour at the outer edge";
    // The setting is read while painting, so rendering again is enough and the header rectangle
    // taken earlier still holds.
    paint.m_bInvertGradient = TRUE;
    const testkit::Capture inverted = host.Render();
    EXPECT_EQ(inverted.ColorAt(header.right - 5, header.top), RGB(0, 0, 200));
    // Restored so that the next picture differs from the plain one in a single setting.
    paint.m_bInvertGradient = FALSE;

    paint.m_bFillBackground = FALSE;
    const testkit::Capture bare = host.Render();
    // One point each in the header, in the page and on the control's left edge. A pixel must
    // differ both from the filled picture and from the control's face, so filling with the wrong
    // colour does not pass for leaving it to the host.
    for (const CPoint at : { CPoint(header.right - 5, header.top), CPoint(150, 70), CPoint(0, 70) }) {
        EXPECT_NE(bare.ColorAt(at.x, at.y), plain.ColorAt(at.x, at.y)) << at.x << "," << at.y;
        EXPECT_NE(bare.ColorAt(at.x, at.y), RGB(1, 2, 3)) << at.x << "," << at.y;
    }

    // Set before SetFontIndirect, which creates the fonts. The weight in the structure stays 0, so
    // a bold result can only come from the setting.
    paint.m_bBoldNormal = TRUE;
    LOGFONTW font {};
    font.lfHeight = -12;
    paint.SetFontIndirect(&font);
    for (BOOL vertical : { FALSE, TRUE }) {
        LOGFONTW normal {};
        paint.GetFont(vertical)->GetLogFont(&normal);
        EXPECT_EQ(normal.lfWeight, FW_BOLD) << vertical;
        // The orientation is in tenths of a degree, so 900 is text turned by 90 degrees, used for
        // strips at the side.
        EXPECT_EQ(normal.lfOrientation, vertical ? 900 : 0);
    }
}

// The flat property-page look's three tab forms, and the slanted look's hot border.
TEST_F(TabSetsTest, FlatPageTabFormsAndTheSlantedHotBorder)
{
    auto midX = [](const CRect& r) { return (r.left + r.right) / 2; };
    auto midY = [](const CRect& r) { return (r.top + r.bottom) / 2; };
    struct Case { BOOL rectangles; BOOL separators; };
    for (const Case c : { Case { TRUE, TRUE }, Case { FALSE, FALSE } }) {
        SCOPED_TRACE(testing::Message() << "flat rectangles " << c.rectangles << ", separators " << c.separators);
        CJQWTabPaintManager each;
        each.SetAppearance(2);
        // The two switches belong to this look's class and not to the base set, so the installed
        // set is cast and changed in place. The manager keeps owning it.
        auto* look = dynamic_cast<CJQWTabPaintManager::CAppearanceSetPropertyPageFlat*>(each.GetAppearanceSet());
        ASSERT_NE(look, nullptr);
        look->m_bFlatRectangles = c.rectangles;
        look->m_bSeparators = c.separators;
        TabTestHost host(&each, CRect(0, 0, 300, 100));
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 0);
        const testkit::Capture picture = host.Render();
        const COLORREF border = each.GetColorSet()->m_clrFrameBorder;
        const CRect middle = host.GetItem(1)->GetRect();
        const CRect last = host.GetItem(2)->GetRect();
        // Separators are drawn in column middle.right, one pixel past the exclusive rectangle. For
        // a tab whose top is row 5 the line starts at row 8, and row 7 must be free of it.
        if (c.separators) {
            // Unselected tabs: only a separator at their end, 3 pixels short of both edges.
            EXPECT_EQ(picture.ColorAt(middle.right, midY(middle)), border);
            EXPECT_EQ(picture.ColorAt(middle.right, middle.top + 3), border);
            EXPECT_NE(picture.ColorAt(middle.right, middle.top + 2), border);
            EXPECT_NE(picture.ColorAt(midX(middle), middle.top), border) << "no frame";
            EXPECT_NE(picture.ColorAt(last.right, midY(last)), border) << "none after the last tab";
        } else {
            // Rounded: framed sides, cut corners, a line on the page side of unselected tabs.
            EXPECT_EQ(picture.ColorAt(middle.left, midY(middle)), border);
            EXPECT_EQ(picture.ColorAt(midX(middle), middle.top), border);
            EXPECT_NE(picture.ColorAt(middle.left, middle.top), border) << "a rounded corner";
            EXPECT_EQ(picture.ColorAt(midX(middle), middle.bottom - 1), border);
            const CRect selected = host.GetItem(0)->GetRect();
            EXPECT_NE(picture.ColorAt(midX(selected), selected.bottom - 1), border) << "open to the page";
        }
    }

    // The second part uses the fixture's manager, which nothing in this test has touched so far.
    paint.SetAppearance(3);
    paint.m_bHotTracking = TRUE;
    auto* slanted = dynamic_cast<CJQWTabPaintManager::CAppearanceSetPropertyPage2003*>(paint.GetAppearanceSet());
    ASSERT_NE(slanted, nullptr);
    CJQWTabPaintManager::CColorSet* colors = paint.GetColorSet();
    // Three strong colours that differ from one another: green for the ordinary tab border, blue
    // and red for the two ends of the hot button border. The result then shows which colour was
    // picked, and which end of the pair.
    colors->m_clrTabBorder.SetStandardValue(RGB(0, 250, 0));
    colors->m_clrButtonBorderHot.SetStandardValue(RGB(0, 0, 250), RGB(250, 0, 0));
    TabTestHost host(&paint, CRect(0, 0, 300, 100));
    AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 0);
    ShowWindow(host.Window(), SW_SHOW);
    SetActiveWindow(host.Window());
    SetForegroundWindow(host.Window());
    const CRect hot = host.GetItem(1)->GetRect();
    host.OnMouseMove(host.Window(), hot.CenterPoint());
    ASSERT_EQ(host.GetHotItem(), host.GetItem(1));
    // The middle of the tab's top row, where the border runs straight and the slant cannot
    // interfere.
    const CPoint onTop(midX(hot), hot.top);
    EXPECT_EQ(host.Render().ColorAt(onTop.x, onTop.y), RGB(0, 250, 0)) << "without the hot border";
    // Only this switch changes between the two pictures. The mouse is not moved again, so the tab
    // is still hot in the second one.
    slanted->m_bDrawHotBorder = TRUE;
    EXPECT_EQ(host.Render().ColorAt(onTop.x, onTop.y), RGB(250, 0, 0)) << "the state-button border's second colour";
}

// A navigate button held down shows a sunken frame, and its glyph sinks one pixel right and down
// with it; the Visual Studio colours frame it in the text and face colours.
TEST_F(TabSetsTest, APressedNavigateButtonSinksItsGlyph)
{
    struct Case { int appearance; COLORREF glyph, topLeft, bottomRight; };
    // A sunken frame is dark at the top left and light at the bottom right, the reverse of a
    // raised one. Look 5 differs in all three colours, while look 7 matches look 0 although its
    // colour set is the Visual Studio one.
    const Case cases[] = {
        { 0, GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT) },
        { 5, GetColorManager()->GetColor(49), GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_3DFACE) },
        // The sheet look keeps the Visual Studio colours' default face.
        { 7, GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        CJQWTabPaintManager each;
        each.SetAppearance(c.appearance);
        TabTestHost host(&each, CRect(0, 0, 200, 100));
        // More tabs than fit are needed, because the right button is enabled only when there is
        // something to scroll to.
        host.AddOverflowingTabs();
        CJQWTabManagerNavigateButton* right = host.FindNavigateButton(jqwNavigateButtonRight);
        ASSERT_TRUE(right->IsEnabled());
        const CRect button = right->GetRect();
        // The bounding box of the glyph's pixels inside the button.
        auto glyph = [&](const testkit::Capture& picture) {
            // Starts inside out, so the first matching pixel sets all four sides. Matches in
            // columns 5 to 8 give left 5 and right 9, as right and bottom are exclusive. With no
            // match the box stays inside out and counts as empty, which the ASSERT below catches.
            CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
            // The outermost pixel on each side is the button's frame and is left out, so a frame
            // in the glyph's colour cannot widen the box.
            for (int y = button.top + 1; y < button.bottom - 1; ++y)
                for (int x = button.left + 1; x < button.right - 1; ++x)
                    if (picture.ColorAt(x, y) == c.glyph)
                        box.SetRect(std::min<int>(box.left, x), std::min<int>(box.top, y),
                            std::max<int>(box.right, x + 1), std::max<int>(box.bottom, y + 1));
            return box;
        };
        const CRect up = glyph(host.Render());
        ASSERT_FALSE(up.IsRectEmpty());

        // The press is sent in screen coordinates, while the button's rectangle is relative to the
        // host's window.
        const POINT at = host.ScreenPoint(button.CenterPoint());
        testkit::Press(at);
        // The held state is checked in a callback that runs while messages are pumped, and the
        // release is sent from its end. What follows Pump can therefore expect the button to be up
        // again.
        Idle().Then([&] {
            ASSERT_TRUE(right->IsPressed());
            const testkit::Capture picture = host.Render();
            CRect down = up;
            down.OffsetRect(1, 1);
            EXPECT_EQ(glyph(picture), down);
            // The samples lie three pixels from the ends of the left and right sides, clear of the
            // corners where light and dark lines meet.
            EXPECT_EQ(picture.ColorAt(button.left, button.top + 3), c.topLeft);
            EXPECT_EQ(picture.ColorAt(button.right - 1, button.bottom - 3), c.bottomRight);
            testkit::Release(at);
        });
        Pump();
        EXPECT_EQ(glyph(host.Render()), up) << "back up after the release";
    }
}

// The sheet look's own colours (Visual Studio) show the selected tab and the page in the window
// colour on a face-coloured header; the default colours turn that round.
TEST_F(TabSetsTest, TheSheetLookShowsTheSelectedTabInTheWindowColour)
{
    struct Case { int color; COLORREF selected, normal; };
    // The second row swaps the two colours of the first, so a look that ignored the chosen colour
    // set would fail in one of them.
    const Case cases[] = {
        { 2, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_3DFACE) },
        { 1, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_WINDOW) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        CJQWTabPaintManager each;
        each.SetAppearance(7);
        // Look 7 brings its own colours with it, so the set under test has to be chosen after the
        // look.
        each.SetColor(c.color);
        TabTestHost host(&each, CRect(0, 0, 300, 200));
        AddTabs(host, { u"Pictures", u"Sizes", u"Log" }, 1);
        const testkit::Capture picture = host.Render();
        const CRect selected = host.GetItem(1)->GetRect();
        const CRect normal = host.GetItem(2)->GetRect();
        EXPECT_EQ(picture.ColorAt(150, 150), c.selected) << "the page";
        // Three rows down is below the lines along the tab's top and still above the caption, so
        // the sample shows the tab's fill.
        EXPECT_EQ(picture.ColorAt(selected.CenterPoint().x, selected.top + 3), c.selected);
        EXPECT_EQ(picture.ColorAt(normal.CenterPoint().x, normal.top + 3), c.normal);
        // The header keeps the face colour with both sets, so it has no column of its own in the
        // table.
        EXPECT_EQ(picture.ColorAt(298, host.m_rcHeaderRect.top + 2), GetSysColor(COLOR_3DFACE)) << "the header";
    }
}
