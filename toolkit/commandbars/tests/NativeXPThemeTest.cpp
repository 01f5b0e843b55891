/*
 * Checks which parts, states and colours the native theme chooses, first with the theme alone
 * drawing on small memory surfaces, then through toolbars in a real frame window. In the themed
 * tests the theme talks to a fake that logs every requested background and paints nothing, so
 * expectations are exact tuples of class, part, state and rectangle, and pixel checks see only
 * what other drawing code painted. The theme owns the fake while the test keeps a raw pointer to
 * it, usable only as long as the theme holds on to it. The log keeps growing until it is cleared,
 * so the tests that draw repeatedly empty it just before the drawing they judge.
 */
#include "toolkit/commandbars/themes/NativeXPTheme.h"

#include "platform/framework/DC.h"

#include <gtest/gtest.h>

#include "platform/gdi/tests/PixelTestSupport.h"
#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/Controls.h"
#include "platform/testkit/Inject.h"
#include "toolkit/commandbars/ToolBar.h"

#include "BarsSite.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace JQWPaintThemes;

namespace {

// Stands in for the visual styles: chosen classes are themed, every drawn part is recorded.
class RecordingParts : public CJQWNativeThemeParts {
public:
    // One logged background request. The defaulted comparison covers all four fields, which lets
    // whole logs be compared as vectors and single entries be looked up with std::find; a
    // rectangle off by one pixel already counts as a different call.
    struct Call {
        Class c;
        int part, state;
        CRect rect;
        bool operator==(const Call&) const = default;
    };
    // Indexed by Class. The list has five values, so a class added beyond them would start as
    // false, that is unthemed, until a value is added here.
    bool themed[ClassCount] = { true, true, true, true, true };
    bool colorsReadable = true;
    std::vector<Call> calls;
    // Counts openings from construction on. Clearing the call log does not reset it.
    int opens = 0;

    void Open(HWND) override { ++opens; }
    BOOL IsAppThemed(Class c) override { return themed[c]; }
    // Ignores the device context and the clip rectangle, so a wrong clip goes unnoticed by these
    // tests. S_OK tells the theme that the part was drawn although no pixel changed.
    HRESULT DrawBackground(Class c, HDC, int part, int state, const RECT& rect, const RECT*) override
    {
        calls.push_back({ c, part, state, CRect(rect) });
        return S_OK;
    }
    // Makes a colour that tells where it was asked from: red is the class, green is part * 10 +
    // state, blue is the low byte of the property. Part 3, state 0, property 3806 gives green 30
    // and blue 222. On failure the output is left untouched, so the caller has to bring its own
    // fallback.
    HRESULT GetColor(Class c, int part, int state, int property, COLORREF* color) override
    {
        if (!colorsReadable)
            return E_FAIL;
        *color = RGB(c, part * 10 + state, property % 256);
        return S_OK;
    }
    // Answers TRUE for every setting, which is what the flat menu check on the themed theme relies
    // on.
    BOOL GetSysBool(Class, int) override { return TRUE; }
};

// Builds a paint state from the fields these tests vary. The bar type defaults to 1, the toolbar
// case; the tests pass 2 for menu items.
JQW_PAINT_STATE State(bool selected, int pressed, bool enabled, bool checked, bool open, int barType = 1)
{
    JQW_PAINT_STATE s;
    s.selected = selected;
    s.pressed = pressed;
    s.enabled = enabled;
    s.checked = checked;
    s.popupOpen = open;
    s.barType = barType;
    return s;
}

// A theme already wired to the recording parts. The pointer is taken before the move because the
// unique_ptr is empty afterwards. RefreshMetrics runs with all classes themed and colours
// readable, so a test that changes those switches later starts from themed metrics; the log is
// then emptied so that it holds only the test's own drawing.
struct Themed {
    CJQWNativeXPTheme theme;
    RecordingParts* parts;
    Themed()
    {
        auto fake = std::make_unique<RecordingParts>();
        parts = fake.get();
        theme.SetThemeParts(std::move(fake));
        theme.RefreshMetrics();
        parts->calls.clear();
    }
};

} // namespace

// Without visual styles (the desktop here) the native look is the classic one, with menu text in
// the menu-text colour, faded icons at rest and menu highlights in the selection colour.
TEST(NativeXPThemeTest, WithoutVisualStylesDrawsTheClassicLook)
{
    // Both themes keep their default parts here, so this test depends on a desktop without visual
    // styles; the recording parts come in only at the end.
    CJQWNativeXPTheme native;
    CJQWDefaultTheme classic;
    native.RefreshMetrics();
    classic.RefreshMetrics();
    EXPECT_FALSE(native.IsNativeThemed());
    EXPECT_EQ(native.GetBaseTheme(), 3);
    EXPECT_EQ(native.m_popupTextColorIndex, 7);
    EXPECT_TRUE(native.GetIconsInfo()->bUseFadedIcons);
    EXPECT_FALSE(native.GetIconsInfo()->bIconsWithShadow);
    EXPECT_FALSE(native.m_bFlatMenus);
    EXPECT_EQ(native.GetColor(29), native.GetColor(13));
    EXPECT_EQ(native.m_clrEdgeShadow, native.GetColor(16));
    EXPECT_EQ(native.m_clrEdgeHighLight, native.GetColor(20));

    // Covers, in order: selected, selected and pressed, checked, checked but disabled, selected on
    // a menu, and an open popup.
    const JQW_PAINT_STATE states[] = {
        State(true, 0, true, false, false), State(true, 1, true, false, false), State(false, 0, true, true, false),
        State(false, 0, false, true, false), State(true, 0, true, false, false, 2), State(false, 0, true, false, true),
    };
    // Compares every pixel of the two surfaces, including the margin outside the drawn rectangle,
    // so painting beyond its bounds in just one of the themes shows up as well.
    auto same = [](const gdi_test::Surface& a, const gdi_test::Surface& b, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (a.At(x, y) != b.At(x, y))
                    return false;
        return true;
    };
    for (size_t i = 0; i < std::size(states); ++i) {
        gdi_test::Surface a(12, 10), b(12, 10);
        native.DrawRectangle(a.dc(), CRect(1, 1, 11, 9), states[i]);
        classic.DrawRectangle(b.dc(), CRect(1, 1, 11, 9), states[i]);
        EXPECT_TRUE(same(a, b, 12, 10)) << "state " << i;
    }
    {
        gdi_test::Surface a(16, 20), b(16, 20);
        CDC da, db;
        // The wrappers only borrow the surfaces' device contexts. They are detached before the
        // comparison and before they go out of scope, so that no wrapper still holds a handle when
        // it is destroyed.
        da.Attach(a.dc());
        db.Attach(b.dc());
        native.DrawComboDropButton(&da, CRect(0, 0, 16, 20), TRUE, TRUE, FALSE);
        classic.DrawComboDropButton(&db, CRect(0, 0, 16, 20), TRUE, TRUE, FALSE);
        native.DrawEditSpinButtons(&da, CRect(2, 2, 14, 18), TRUE, TRUE, 3);
        classic.DrawEditSpinButtons(&db, CRect(2, 2, 14, 18), TRUE, TRUE, 3);
        da.Detach();
        db.Detach();
        EXPECT_TRUE(same(a, b, 16, 20));
    }
    // Without a device context and with FALSE as the last argument there is nothing to paint on;
    // only the returned sizes are compared.
    EXPECT_EQ(native.DrawDialogBarGripper(nullptr, nullptr, FALSE), classic.DrawDialogBarGripper(nullptr, nullptr, FALSE));
    EXPECT_EQ(native.AdjustExcludeRect(CRect(10, 10, 30, 30), 1, true, false),
        classic.AdjustExcludeRect(CRect(10, 10, 30, 30), 1, true, false));

    // The rebar class alone is not enough.
    Themed half;
    // The switch is turned off after the constructor has refreshed the metrics, so the log stays
    // empty only if the theme asks again when it draws. The toolbar class is still themed, yet its
    // button part must not be requested.
    half.parts->themed[CJQWNativeThemeParts::Rebar] = false;
    gdi_test::Surface s(12, 10);
    half.theme.DrawRectangle(s.dc(), CRect(1, 1, 11, 9), State(true, 0, true, false, false));
    EXPECT_TRUE(half.parts->calls.empty());
}

TEST(NativeXPThemeTest, ButtonStates)
{
    // The rows fix an order of precedence. Disabled wins over everything: 3 if checked, otherwise
    // 4, even when selected and pressed. An open popup gives 3. A press of 1 counts only together
    // with the selection (3 with it, 1 without), while presses of 2 and 3 give 3 even without it.
    // What remains is decided by checked and selected: 6 for both, 5 for checked, 2 for selected,
    // 1 for neither.
    struct Case {
        bool enabled;
        int checked;
        bool selected;
        int pressed;
        bool open;
        int expected;
    };
    const Case cases[] = {
        { false, 1, false, 0, false, 3 }, // a disabled checked button looks pressed
        { false, 0, true, 1, false, 4 },  { true, 0, false, 0, true, 3 },   { true, 1, true, 0, false, 6 },
        { true, 1, false, 0, false, 5 },  { true, 2, false, 0, false, 1 },  // the third state counts as unchecked
        { true, 2, true, 0, false, 2 },   { true, 1, true, 1, false, 3 },   { true, 0, false, 2, false, 3 },
        { true, 0, false, 3, false, 3 },  { true, 0, true, 0, false, 2 },   { true, 0, false, 1, false, 1 },
        { true, 0, false, 0, false, 1 },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(CJQWNativeXPTheme::GetButtonState(c.enabled, c.checked, c.selected, c.pressed, c.open), c.expected) << i;
    }

    // Drawn: toolbar part 1 over the rectangle, in the state of the table.
    Themed t;
    gdi_test::Surface s(20, 20);
    // These two draws repeat the first and fourth rows of the table, disabled and checked for 3,
    // checked and selected for 6, to show that the drawing uses the same mapping and passes the
    // rectangle on unchanged.
    t.theme.DrawRectangle(s.dc(), CRect(2, 3, 18, 17), State(false, 0, false, true, false));
    t.theme.DrawRectangle(s.dc(), CRect(2, 3, 18, 17), State(true, 0, true, true, false));
    using Call = RecordingParts::Call;
    EXPECT_EQ(t.parts->calls, (std::vector<Call> { { CJQWNativeThemeParts::Toolbar, 1, 3, CRect(2, 3, 18, 17) },
                                  { CJQWNativeThemeParts::Toolbar, 1, 6, CRect(2, 3, 18, 17) } }));

    // Menu items are not parts: the menu highlight with a border in the selection colour.
    t.parts->calls.clear();
    // The odd fill colour makes untouched pixels recognisable. The unselected item is drawn after
    // the selected one on the same surface, so the checks below also show that it leaves the
    // highlight and its border in place.
    gdi_test::Surface menu(20, 10, RGB(1, 2, 3));
    t.theme.DrawRectangle(menu.dc(), CRect(0, 0, 20, 10), State(true, 0, true, false, false, 2));
    t.theme.DrawRectangle(menu.dc(), CRect(0, 0, 20, 10), State(false, 0, true, false, false, 2));
    EXPECT_TRUE(t.parts->calls.empty());
    EXPECT_EQ(menu.At(10, 5), t.theme.GetColor(29));
    EXPECT_EQ(menu.At(0, 0), t.theme.GetColor(13));
}

TEST(NativeXPThemeTest, SplitAndSpinStates)
{
    // One input row gives two states, for the command part and for the arrow. They differ in two
    // rows: with an open popup the command is 2 and the arrow 3, and with an enabled value of 3
    // the selected command is 2 while the arrow stays 4. The second row shows that a press beats
    // the check mark.
    struct Split {
        int enabledValue;
        bool selected;
        int pressed;
        bool checked, open;
        int command, dropDown;
    };
    const Split splits[] = {
        { 0, true, 1, false, false, 4, 4 }, { 1, true, 1, true, false, 3, 3 }, { 1, false, 0, true, false, 5, 5 },
        { 1, false, 0, false, true, 2, 3 }, { 1, true, 0, false, false, 2, 2 }, { 1, false, 0, false, false, 1, 1 },
        { 3, true, 0, false, false, 2, 4 }, // the command part only: the arrow is disabled
    };
    for (size_t i = 0; i < std::size(splits); ++i) {
        const Split& c = splits[i];
        // Zero is not an expected state in any row, so an output that the function forgets to
        // write fails the comparison.
        int command = 0, dropDown = 0;
        CJQWNativeXPTheme::GetSplitButtonStates(c.enabledValue, c.selected, c.pressed, c.checked, c.open, command, dropDown);
        EXPECT_EQ(command, c.command) << i;
        EXPECT_EQ(dropDown, c.dropDown) << i;
    }

    // Selected and pressed name a half: 3 is the upper, 4 the lower, 0 none. A pressed half gets
    // state 3, a merely selected one 2 and the other half 1; when disabled, both get 4 whatever
    // else is set.
    struct Spin {
        bool enabled;
        int selected, pressed, upper, lower;
    };
    const Spin spins[] = {
        { false, 3, 3, 4, 4 }, { true, 3, 3, 3, 1 }, { true, 4, 4, 1, 3 },
        { true, 3, 0, 2, 1 },  { true, 4, 0, 1, 2 }, { true, 0, 0, 1, 1 },
    };
    for (size_t i = 0; i < std::size(spins); ++i) {
        const Spin& c = spins[i];
        int upper = 0, lower = 0;
        CJQWNativeXPTheme::GetSpinStates(c.enabled, c.selected, c.pressed, upper, lower);
        EXPECT_EQ(upper, c.upper) << i;
        EXPECT_EQ(lower, c.lower) << i;
    }

    Themed t;
    gdi_test::Surface s(20, 24);
    CDC dc;
    dc.Attach(s.dc());
    // The rectangle is 20 high and starts at 2, so the halves meet at 2 + 10 = 12. With 4 for both
    // values the lower half is the pressed one, hence state 1 above and 3 below.
    t.theme.DrawEditSpinButtons(&dc, CRect(4, 2, 16, 22), TRUE, 4, 4);
    // The combo part does not fill the given rectangle: (4, 2, 16, 22) becomes (2, 3, 15, 21), two
    // pixels further left and one pixel in on the other three sides.
    t.theme.DrawComboDropButton(&dc, CRect(4, 2, 16, 22), TRUE, FALSE, TRUE);
    dc.Detach();
    using Call = RecordingParts::Call;
    EXPECT_EQ(t.parts->calls, (std::vector<Call> { { CJQWNativeThemeParts::Spin, 1, 1, CRect(4, 2, 16, 12) },
                                  { CJQWNativeThemeParts::Spin, 2, 3, CRect(4, 12, 16, 22) },
                                  { CJQWNativeThemeParts::ComboBox, 1, 3, CRect(2, 3, 15, 21) } }));
}

TEST(NativeXPThemeTest, ThemedColoursFramesAndGrippers)
{
    Themed t;
    EXPECT_TRUE(t.theme.IsNativeThemed());
    EXPECT_EQ(t.parts->opens, 1);
    // Band edges and button text from the rebar and toolbar classes; flat menus from the rebar's
    // system setting.
    EXPECT_EQ(t.theme.m_clrEdgeShadow, RGB(CJQWNativeThemeParts::Rebar, 30, 3806 % 256));
    // The expected values follow the fake's colour formula: green 30 stands for part 3 in state 0,
    // and 3805 % 256 gives blue 221, one less than the 222 of the shadow colour, so swapped edges
    // would be noticed.
    EXPECT_EQ(t.theme.m_clrEdgeHighLight, RGB(CJQWNativeThemeParts::Rebar, 30, 3805 % 256));
    EXPECT_EQ(t.theme.GetColor(18), RGB(CJQWNativeThemeParts::Toolbar, 0, 3803 % 256));
    EXPECT_TRUE(t.theme.m_bFlatMenus);

    gdi_test::Surface s(20, 12, RGB(1, 2, 3));
    CDC dc;
    dc.Attach(s.dc());
    // Green 14 in the expected colour fits part 1 in state 4 by the fake's formula. Opposite
    // corners and one inner pixel are probed: the frame reaches the whole outline and leaves the
    // inside as it was.
    t.theme.DrawEditFrame(&dc, CRect(0, 0, 20, 12), FALSE, 0);
    EXPECT_EQ(s.At(0, 0), RGB(CJQWNativeThemeParts::ComboBox, 14, 3801 % 256));
    EXPECT_EQ(s.At(19, 11), RGB(CJQWNativeThemeParts::ComboBox, 14, 3801 % 256));
    EXPECT_EQ(s.At(5, 5), RGB(1, 2, 3));
    // The second frame goes over the first on the same surface, so the corner can only match if
    // the fallback colour really replaced the earlier one.
    t.parts->colorsReadable = false;
    t.theme.DrawEditFrame(&dc, CRect(0, 0, 20, 12), TRUE, 0);
    EXPECT_EQ(s.At(0, 0), t.theme.GetColor(16));

    // The gripper's height follows from the text height: 19 + 4 = 23. Its width is 8, and the part
    // itself starts at (2, 3) within that size.
    t.theme.m_baseTextHeight = 19;
    EXPECT_EQ(t.theme.DrawDialogBarGripper(&dc, nullptr, TRUE), CSize(8, 23));
    dc.Detach();
    using Call = RecordingParts::Call;
    // The log has not been cleared since construction, so this single entry also shows that the
    // edit frames above asked for colours but not for a background part.
    EXPECT_EQ(t.parts->calls, (std::vector<Call> { { CJQWNativeThemeParts::Rebar, 1, 1, CRect(2, 3, 8, 23) } }));

    // On popups, the excluded rectangle is narrower and taller; combo boxes keep theirs.
    EXPECT_EQ(t.theme.AdjustExcludeRect(CRect(10, 10, 30, 30), JQW_CONTROL_BUTTON, true, false), CRect(13, 7, 27, 33));
    // The popup button above loses 3 pixels on the left and right and gains 3 at the top and
    // bottom: 10 to 30 becomes 13 to 27 across and 7 to 33 down.
    EXPECT_EQ(t.theme.AdjustExcludeRect(CRect(10, 10, 30, 30), JQW_CONTROL_COMBO, true, false), CRect(10, 10, 30, 30));
    EXPECT_EQ(t.theme.AdjustExcludeRect(CRect(10, 10, 30, 30), JQW_CONTROL_BUTTON, false, false), CRect(10, 10, 30, 30));

    // Colours that cannot be read leave the classic ones.
    Themed unreadable;
    // The constructor has already stored readable colours, so this second refresh must overwrite
    // them with the classic ones and not just keep the old values.
    unreadable.parts->colorsReadable = false;
    unreadable.theme.RefreshMetrics();
    EXPECT_EQ(unreadable.theme.m_clrEdgeShadow, unreadable.theme.GetColor(16));
    EXPECT_EQ(unreadable.theme.m_clrEdgeHighLight, unreadable.theme.GetColor(20));
}

namespace {

// The program's window in the native look with visual styles stood in for.
class NativeXPBarsTest : public barstest::SiteTest<barstest::CommandSite> {
protected:
    // Must run first in each test. Its fatal assertions only leave this helper, which is why each
    // caller checks HasFatalFailure again before it uses the pointers. The recording parts are put
    // in before the theme is installed, so drawing that follows the installation already reaches
    // them.
    void BuildThemed()
    {
        LoadStringText(102);
        BuildSite(new barstest::CommandSite, CRect(20, 20, 620, 320), 3);
        ASSERT_FALSE(HasFatalFailure());
        m_native = new CJQWNativeXPTheme;
        auto fake = std::make_unique<RecordingParts>();
        m_parts = fake.get();
        m_native->SetThemeParts(std::move(fake));
        SetGlobalPaintManager(m_native);
    }

    CJQWNativeXPTheme* m_native = nullptr;
    RecordingParts* m_parts = nullptr;
};

} // namespace

// With visual styles, the top toolbar shows its part of the one rebar background that spans its
// dock bar, then the band; the band's raised edge is drawn only on a bar that is not flat.
TEST_F(NativeXPBarsTest, ADockedBandHasItsEdgesUnlessTheBarIsFlat)
{
    BuildThemed();
    ASSERT_FALSE(HasFatalFailure());
    CJQWNativeXPTheme* native = m_native;
    RecordingParts* parts = m_parts;
    CJQWToolBar* bar = m_bars->AddToolBar(u"Standard", jqwBarTop);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->LoadToolBar(151));
    m_frame->RecalcLayout();
    Pump();
    ASSERT_EQ(bar->GetPosition(), 0);
    CRect client, dock;
    bar->GetClientRect(&client);
    // The dock bar's window rectangle is converted to the toolbar's client coordinates, since the
    // toolbar paints its slice of the shared background with the full rectangle of its parent,
    // which may start at negative positions.
    bar->GetParent()->GetWindowRect(&dock);
    bar->ScreenToClient(&dock);
    const COLORREF light = native->m_clrEdgeHighLight, dark = native->m_clrEdgeShadow;
    const int y = client.Height() / 2;
    for (bool flat : { false, true }) {
        SCOPED_TRACE(flat);
        native->m_flatToolBar = flat;
        parts->calls.clear();
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = testkit::CaptureClient(bar->GetSafeHwnd());
        testkit::SavePng(picture, testkit::TestOutputFolder() + (flat ? "/native_band_flat.png" : "/native_band.png"));
        using Call = RecordingParts::Call;
        // The repaint and the capture are done by now. No further drawing may come between the
        // searches and the comparison below, because a new log entry could invalidate the
        // iterators.
        const std::vector<Call>& calls = parts->calls;
        const auto background = std::find(calls.begin(), calls.end(), Call { CJQWNativeThemeParts::Rebar, 0, 0, dock });
        const auto band = std::find(calls.begin(), calls.end(), Call { CJQWNativeThemeParts::Rebar, 3, 0, client });
        EXPECT_NE(background, calls.end());
        EXPECT_NE(band, calls.end());
        // Iterator order is drawing order: the background has to come first, or it would cover the
        // band.
        EXPECT_LT(background, band);
        // Each edge is probed at its middle, away from the corners. Comparing with !flat tests
        // both directions: the edge colour must be there on a raised bar and must be absent on a
        // flat one.
        EXPECT_EQ(picture.ColorAt(0, y) == light, !flat);
        EXPECT_EQ(picture.ColorAt(client.right - 1, y) == dark, !flat);
        EXPECT_EQ(picture.ColorAt(client.right / 2, client.bottom - 1) == dark, !flat);
    }
    native->m_flatToolBar = false;
}

// With visual styles, the parts a docked and a floating toolbar are drawn with: the rebar
// gripper, separators between grouped buttons, the top dock bar's rebar background, and on the
// floating bar the toolbar background, the small caption and the small frame's three sides.
TEST_F(NativeXPBarsTest, DockedAndFloatingToolbarsAreDrawnWithTheirParts)
{
    BuildThemed();
    ASSERT_FALSE(HasFatalFailure());
    RecordingParts* parts = m_parts;
    CJQWToolBar* docked = m_bars->AddToolBar(u"Standard", jqwBarTop);
    CJQWToolBar* floating = m_bars->AddToolBar(u"Floating", jqwBarFloating);
    ASSERT_TRUE(docked && floating);
    ASSERT_TRUE(docked->LoadToolBar(151));
    ASSERT_TRUE(floating->LoadToolBar(151));
    floating->SetWindowPos(nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    floating->OnRecalcLayout();
    m_frame->RecalcLayout();
    Pump();
    parts->calls.clear();
    // The frame's redraw takes its child windows along, including the dock bar and the docked
    // toolbar. The floating bar gets a redraw of its own, and both feed the same log.
    m_frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    floating->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    using Call = RecordingParts::Call;
    auto drawn = [&](const Call& call) {
        return std::find(parts->calls.begin(), parts->calls.end(), call) != parts->calls.end();
    };
    CRect dock;
    // Here the client rectangle is used unconverted, because this entry comes from the dock bar
    // painting itself in its own coordinates.
    docked->GetParent()->GetClientRect(&dock);
    EXPECT_TRUE(drawn({ CJQWNativeThemeParts::Rebar, 0, 0, dock })) << "the top dock bar's rebar background";

    CRect r;
    docked->GetClientRect(&r);
    // The gripper is a strip 6 pixels wide, 2 pixels in from the left edge, over the full height
    // of the bar.
    EXPECT_TRUE(drawn({ CJQWNativeThemeParts::Rebar, 1, 1, CRect(r.left + 2, r.top, r.left + 8, r.bottom) }));
    int separators = 0;
    // Starts at 1 because the first control has nothing before it to be separated from. Hidden
    // controls and those that begin a new row are passed over too, as no separator is expected to
    // their left.
    for (int i = 1; i < docked->GetControlCount(); ++i) {
        CJQWControl* control = docked->GetControl(i);
        if (!control->GetBeginGroup() || !control->IsVisible() || control->GetWrap())
            continue;
        // The separator fills the 6 pixels left of the control but takes its height from the row,
        // not from the control: a control starting at 100 has it from 94 to 100.
        const CRect c = control->GetRect(), row = control->GetRowRect();
        EXPECT_TRUE(drawn({ CJQWNativeThemeParts::Toolbar, 5, 0, CRect(c.left - 6, row.top, c.left, row.bottom) })) << i;
        ++separators;
    }
    // Without this the loop could skip every control and the test would pass having checked
    // nothing.
    EXPECT_GT(separators, 0);

    ASSERT_EQ(floating->GetPosition(), 4);
    CRect f;
    floating->GetClientRect(&f);
    EXPECT_TRUE(drawn({ CJQWNativeThemeParts::Toolbar, 0, 0, f }));
    // Each of the three sides is 3 pixels thick. The left and right ones run the full height and
    // the bottom one the full width, so they overlap in the lower corners.
    EXPECT_TRUE(drawn({ CJQWNativeThemeParts::Window, 10, 1, CRect(f.left, f.top, f.left + 3, f.bottom) }));
    EXPECT_TRUE(drawn({ CJQWNativeThemeParts::Window, 11, 1, CRect(f.right - 3, f.top, f.right, f.bottom) }));
    EXPECT_TRUE(drawn({ CJQWNativeThemeParts::Window, 12, 1, CRect(f.left, f.bottom - 3, f.right, f.bottom) }));
    const auto caption = std::find_if(parts->calls.begin(), parts->calls.end(),
        [](const Call& call) { return call.c == CJQWNativeThemeParts::Window && call.part == 2; });
    // Has to be fatal, as the iterator is dereferenced next. The caption is searched by class and
    // part alone because its exact height is not fixed here; only a minimum of 18 is required.
    ASSERT_NE(caption, parts->calls.end());
    EXPECT_EQ(caption->state, 1);
    EXPECT_EQ(caption->rect.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(caption->rect.Width(), f.Width());
    EXPECT_GE(caption->rect.Height(), 18);
}

// With visual styles, the spin half under the mouse is drawn hot (state 2) and the other one at
// rest (state 1): the edit's selection (3 over the upper half, 4 over the lower) reaches the spin
// parts.
TEST_F(NativeXPBarsTest, TheSpinHalfUnderTheMouseIsDrawnHot)
{
    BuildThemed();
    ASSERT_FALSE(HasFatalFailure());
    RecordingParts* parts = m_parts;
    CJQWToolBar* bar = m_bars->AddToolBar(u"Standard", jqwBarTop);
    ASSERT_NE(bar, nullptr);
    auto* edit = dynamic_cast<CJQWControlEdit*>(bar->GetControls()->Add(JQW_CONTROL_EDIT, 6001));
    ASSERT_NE(edit, nullptr);
    edit->SetFlags(edit->GetFlags() | jqwFlagNoUpdate);
    edit->SetWidth(120);
    edit->ShowSpinButtons(TRUE);
    bar->OnControlsChanged();
    m_frame->RecalcLayout();
    Pump();
    const CRect spin = edit->GetSpinButtonsRect();
    ASSERT_FALSE(spin.IsRectEmpty());
    const int m = (spin.top + spin.bottom) / 2;
    const HWND window = bar->GetSafeHwnd();
    using Call = RecordingParts::Call;
    // The second round moves the mouse from the upper half to the lower, so it also shows that the
    // half left behind goes back to state 1.
    for (int part : { 3, 4 }) {
        SCOPED_TRACE(part);
        const int y = part == 3 ? spin.top + 2 : spin.bottom - 3;
        // Goes to the neighbouring pixel first and then to the target, both meant to lie in the
        // same half. Wherever the pointer stood before, at least one of the two moves changes its
        // position.
        testkit::MoveTo(testkit::ClientPoint(window, spin.CenterPoint().x, y + (part == 3 ? 1 : -1)));
        Pump();
        testkit::MoveTo(testkit::ClientPoint(window, spin.CenterPoint().x, y));
        Pump();
        ASSERT_EQ(edit->GetSelected(), part);
        parts->calls.clear();
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const std::vector<Call> expected { { CJQWNativeThemeParts::Spin, 1, part == 3 ? 2 : 1, CRect(spin.left, spin.top, spin.right, m) },
            { CJQWNativeThemeParts::Spin, 2, part == 4 ? 2 : 1, CRect(spin.left, m, spin.right, spin.bottom) } };
        // A redraw of the bar logs other parts as well, so only the spin entries are kept. The
        // exact comparison then demands one entry per half, the upper before the lower.
        std::vector<Call> drawn;
        for (const Call& call : parts->calls)
            if (call.c == CJQWNativeThemeParts::Spin)
                drawn.push_back(call);
        EXPECT_EQ(drawn, expected);
    }
}
