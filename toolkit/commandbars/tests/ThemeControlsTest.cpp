// Fields, marks and the gradient looks' own controls drawn by the flat and gradient themes into
// small bitmaps: the fill and border of each state where a person would look for them.
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/DefaultTheme.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/themes/NativeXPTheme.h"
#include "toolkit/commandbars/themes/WhidbeyTheme.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "platform/framework/DC.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/tests/PixelTestSupport.h"

using namespace JQWPaintThemes;

namespace {

// An edit or combo control as the bars hold it, with the state a test sets.
class FieldControl : public CJQWControlButton {
public:
    explicit FieldControl(int type) { m_controlType = type; }
    void Set(int selected, int pressed = 0)
    {
        m_nSelected = selected;
        SetPressed(pressed);
    }
};

template <class Theme>
class SchemeTheme : public Theme {
public:
    explicit SchemeTheme(int scheme) : m_scheme(scheme) { }
    int GetSystemColorScheme() const override { return m_scheme; }
    int m_scheme;
};

// A bar of the given type and position, without a window.
struct Bar {
    CJQWToolBar* bar = new CJQWToolBar;
    Bar(int type, int position)
    {
        bar->SetType(type);
        bar->SetBarPosition(position);
    }
    ~Bar() { bar->InternalRelease(); }
};

struct DC {
    gdi_test::Surface surface;
    CDC dc;
    DC(int w, int h, COLORREF background) : surface(w, h, background) { dc.Attach(surface.dc()); }
    ~DC() { dc.Detach(); }
    COLORREF At(int x, int y) const { return surface.At(x, y); }
};

constexpr COLORREF kBack = RGB(1, 2, 3);

} // namespace

TEST(ThemeControlsTest, EditFieldsPerState)
{
    SchemeTheme<CJQWWhidbeyTheme> whidbey(1);
    CJQWOfficeTheme office;
    for (CJQWOfficeTheme* theme : { static_cast<CJQWOfficeTheme*>(&whidbey), &office }) {
        theme->RefreshMetrics();
        SCOPED_TRACE(theme->GetBaseTheme());
        struct Case {
            const char* name;
            int barType, selected;
            bool enabled;
            int inside, border; // -1: the background shows
        };
        const Case cases[] = {
            { "toolbar", 1, 0, true, 5, -1 },     { "toolbar, selected", 1, 1, true, 5, 32 },
            { "menu", 2, 0, true, 5, 53 },        { "disabled", 1, 0, false, 15, 40 },
            { "disabled, keyboard", 1, 2, false, 15, 32 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Bar bar(c.barType, c.barType == 2 ? 5 : 0);
            FieldControl edit(JQW_CONTROL_EDIT);
            edit.SetParentBar(bar.bar);
            edit.SetRect(CRect(0, 0, 60, 20));
            edit.SetEnabled(c.enabled);
            edit.Set(c.selected);
            JQW_PAINT_FIELD field;
            field.labelWidth = 10;
            CRect textRect;
            field.drawText = [&](CDC*, CRect r) { textRect = r; };
            DC dc(60, 20, kBack);
            EXPECT_EQ(theme->DrawControlEdit(&dc.dc, &edit, field, TRUE), CSize(0, 0));
            EXPECT_EQ(dc.At(30, 10), theme->GetColor(c.inside));
            EXPECT_EQ(dc.At(59, 19), c.border == -1 ? kBack : theme->GetColor(c.border));
            EXPECT_EQ(dc.At(5, 10), kBack) << "the label's room";
            EXPECT_EQ(textRect, CRect(13, 1, 59, 19));
        }
    }

    // Spin buttons: the pressed half in the pushed colour, the other in the hot one, split by a
    // line of the hot border.
    SchemeTheme<CJQWWhidbeyTheme> theme(0);
    theme.RefreshMetrics();
    Bar bar(1, 0);
    FieldControl edit(JQW_CONTROL_EDIT);
    edit.SetParentBar(bar.bar);
    edit.SetRect(CRect(0, 0, 60, 20));
    edit.Set(1, 3);
    JQW_PAINT_FIELD field;
    field.spin = true;
    field.spinRect = CRect(44, 0, 60, 20);
    DC dc(60, 20, kBack);
    theme.DrawControlEdit(&dc.dc, &edit, field, TRUE);
    EXPECT_EQ(dc.At(54, 3), theme.GetColor(33));
    EXPECT_EQ(dc.At(54, 17), theme.GetColor(31));
    EXPECT_EQ(dc.At(44, 5), theme.GetColor(32));
    EXPECT_EQ(dc.At(48, 10), theme.GetColor(32));
    EXPECT_EQ(dc.At(52, 5), theme.GetColor(18)) << "the up arrow";
    EXPECT_EQ(dc.At(20, 10), theme.GetColor(5)) << "the field stops before the spin buttons";
}

TEST(ThemeControlsTest, ComboFieldsPerState)
{
    SchemeTheme<CJQWWhidbeyTheme> theme(1);
    theme.RefreshMetrics();
    struct Case {
        const char* name;
        int barType, selected;
        bool dropped;
        int fieldBorder, buttonFill, buttonBorder, arrow;
    };
    const Case cases[] = {
        { "toolbar", 1, 0, false, -1, -1, 5, 46 }, // the button shows the bar inside its frame
        { "menu", 2, 0, false, 53, 53, 5, 44 },
        { "selected", 1, 1, false, 32, 31, 32, 45 },
        { "dropped down", 1, 1, true, 32, 33, 50, 47 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar(c.barType, c.barType == 2 ? 5 : 0);
        FieldControl combo(JQW_CONTROL_COMBO);
        combo.SetParentBar(bar.bar);
        combo.SetRect(CRect(0, 0, 80, 22));
        combo.Set(c.selected);
        JQW_PAINT_FIELD field;
        field.dropDownWidth = 14;
        field.droppedDown = c.dropped;
        DC dc(80, 22, kBack);
        theme.DrawControlComboBox(&dc.dc, &combo, field, TRUE);
        EXPECT_EQ(dc.At(30, 11), theme.GetColor(5)) << "inside the field";
        EXPECT_EQ(dc.At(0, 21), c.fieldBorder == -1 ? kBack : theme.GetColor(c.fieldBorder));
        EXPECT_EQ(dc.At(79, 0), theme.GetColor(c.buttonBorder));
        EXPECT_EQ(dc.At(68, 3), c.buttonFill == -1 ? kBack : theme.GetColor(c.buttonFill));
        // The arrow's tip in the middle of the button.
        if (c.name != std::string("menu")) {
            EXPECT_EQ(dc.At(73, 11), theme.GetColor(c.arrow));
        }
    }
}

TEST(ThemeControlsTest, CheckAndRadioMarks)
{
    SchemeTheme<CJQWWhidbeyTheme> theme(1);
    theme.RefreshMetrics();
    struct Case {
        bool selected;
        int pressed;
        bool enabled;
        int fill, border;
    };
    const Case cases[] = {
        { false, 0, true, 5, 52 }, { true, 0, true, 31, 32 }, { false, 1, true, 31, 32 },
        { true, 1, true, 33, 32 }, { false, 0, false, -1, 35 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.pressed << c.enabled);
        DC box(13, 13, kBack);
        EXPECT_EQ(theme.DrawCheckMark(&box.dc, CRect(0, 0, 13, 13), TRUE, c.selected, c.pressed, 0, c.enabled), CSize(13, 13));
        EXPECT_EQ(box.At(6, 3), c.fill == -1 ? kBack : theme.GetColor(c.fill));
        EXPECT_EQ(box.At(0, 0), theme.GetColor(c.border));
        DC radio(13, 13, kBack);
        theme.DrawRadioMark(&radio.dc, CRect(0, 0, 13, 13), TRUE, c.selected, c.pressed, 0, c.enabled);
        EXPECT_EQ(radio.At(6, 6), theme.GetColor(c.enabled ? c.fill : 51));
        EXPECT_EQ(radio.At(0, 0), kBack) << "round";
    }
    // The tick: button text, grey in the third state; the radio dot likewise.
    for (int checked : { 1, 2 }) {
        const COLORREF ink = theme.GetColor(checked == 1 ? 18 : 35);
        DC box(13, 13, kBack);
        theme.DrawCheckMark(&box.dc, CRect(0, 0, 13, 13), TRUE, false, 0, checked, true);
        // m 6, o 7: the stroke's corner at (m - 1, o).
        EXPECT_EQ(box.At(5, 7), ink);
        EXPECT_EQ(box.At(5, 9), ink);
        DC radio(13, 13, kBack);
        theme.DrawRadioMark(&radio.dc, CRect(0, 0, 13, 13), TRUE, false, 0, checked, true);
        EXPECT_EQ(radio.At(6, 6), ink);
    }
}

TEST(ThemeControlsTest, ToolbarExpandButton)
{
    SchemeTheme<CJQWWhidbeyTheme> theme(1);
    theme.RefreshMetrics();
    Bar bar(1, 0);
    FieldControl expand(JQW_CONTROL_BUTTON);
    expand.SetParentBar(bar.bar);
    // Measuring places the button in a 12-pixel strip at the end of the bar.
    EXPECT_EQ(theme.DrawSpecialControl(nullptr, 0, &expand, bar.bar, FALSE, CSize(200, 26)), CSize(0, 0));
    EXPECT_EQ(expand.GetRect(), CRect(188, 1, 200, 26));
    Bar vertical(1, 2);
    theme.DrawSpecialControl(nullptr, 0, &expand, vertical.bar, FALSE, CSize(26, 200));
    EXPECT_EQ(expand.GetRect(), CRect(0, 188, 26, 200));

    expand.SetRect(CRect(0, 0, 12, 26));
    DC dc(12, 26, kBack);
    theme.DrawSpecialControl(&dc.dc, 0, &expand, bar.bar, TRUE, CSize(12, 26), TRUE);
    // The rounded end: the corner pixels and the left column keep the bar behind.
    EXPECT_EQ(dc.At(11, 0), kBack);
    EXPECT_EQ(dc.At(0, 10), kBack);
    // The chevron gradient from its first colour at the top, the glyph in toolbar text with its
    // highlight one pixel right and below.
    EXPECT_EQ(dc.At(5, 0), COLORREF(theme.m_grcChevron.clrLight));
    const int c = 6;
    EXPECT_EQ(dc.At(c - 2, 26 - 10), theme.GetColor(46));
    EXPECT_EQ(dc.At(c - 1, 26 - 9), theme.GetColor(20));
    EXPECT_EQ(dc.At(c, 26 - 6), theme.GetColor(46)) << "the arrow's tip";
    EXPECT_EQ(dc.At(3, 6), theme.GetColor(46)) << "the double arrow of hidden controls";

    // Selected, without scheme colours: the flat hot colour and the highlighted text colour.
    expand.Set(1);
    DC hot(12, 26, kBack);
    theme.DrawSpecialControl(&hot.dc, 0, &expand, bar.bar, TRUE, CSize(12, 26), FALSE);
    EXPECT_EQ(hot.At(5, 2), theme.GetColor(31));
    EXPECT_EQ(hot.At(c - 2, 26 - 10), theme.GetColor(45));
}

TEST(ThemeControlsTest, GradientLookStrips)
{
    SchemeTheme<CJQWWhidbeyTheme> theme(1);
    theme.RefreshMetrics();
    EXPECT_EQ(theme.GetCommandBarBorders(Bar(1, 0).bar), CRect(4, 2, 2, 2));

    // Tear-off strip: dark dots with light ones below and right; too narrow a strip has none.
    DC wide(120, 10, kBack);
    EXPECT_EQ(theme.DrawTearOffGripper(&wide.dc, CRect(0, 0, 118, 9), FALSE, TRUE), CSize(0, 9));
    EXPECT_EQ(wide.At(1, 1), theme.GetColor(41));
    EXPECT_EQ(wide.At(10, 2), COLORREF(theme.m_clrTearOff));
    // c = 60, d = 58, k = 32: the first dot at x = c - k + 3 = 31.
    EXPECT_EQ(wide.At(28, 4), theme.GetColor(38));
    EXPECT_EQ(wide.At(30, 6), theme.GetColor(20));
    DC narrow(24, 10, kBack);
    theme.DrawTearOffGripper(&narrow.dc, CRect(0, 0, 20, 9), FALSE, TRUE);
    for (int x = 2; x < 20; ++x)
        EXPECT_EQ(narrow.At(x, 4), COLORREF(theme.m_clrTearOff)) << x;

    // Status bar: panes framed in the pane border colour, the size gripper's ridges.
    DC pane(30, 20, kBack);
    theme.DrawStatusBarPaneBorder(&pane.dc, CRect(0, 0, 30, 20), FALSE);
    EXPECT_EQ(pane.At(0, 0), COLORREF(theme.m_clrPaneBorder));
    EXPECT_EQ(pane.At(29, 19), COLORREF(theme.m_clrPaneBorder));
    EXPECT_EQ(pane.At(10, 10), kBack);
    DC grip(20, 20, kBack);
    theme.DrawStatusBarGripper(&grip.dc, CRect(0, 0, 20, 20));
    EXPECT_EQ(grip.At(19, 19), theme.GetColor(16));
    EXPECT_EQ(grip.At(18, 18), theme.GetColor(20));
    EXPECT_EQ(grip.At(2, 2), kBack);
}

namespace {
// A red 16 x 16 icon with id 10 (its top-left pixel is the transparent key).
CJQWImageManager* RedIconManager()
{
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 16, 16, 1, 24, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            SetPixel(dc, x, y, x == 0 && y == 0 ? RGB(255, 0, 255) : RGB(200, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    auto* images = new CJQWImageManager;
    const UINT ids[] = { 10 };
    images->SetIconsFromBitmap(strip, ids, 1, CSize(0, 0), jqwImageNormal, FALSE);
    DeleteObject(strip);
    return images;
}
} // namespace

// The flat look's icons: faded at rest, raised one pixel up and left over a shadow under the
// mouse, in place when pressed, none when pressed elsewhere, tinted or a silhouette when disabled.
TEST(ThemeControlsTest, OfficeIconStates)
{
    CJQWOfficeTheme theme;
    theme.RefreshMetrics();
    Bar bar(1, 0);
    bar.bar->SetImageManager(RedIconManager());
    CJQWControl* icon = bar.bar->GetControls()->Add(JQW_CONTROL_BUTTON, 10);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->GetImage(16), nullptr);
    const COLORREF red = RGB(200, 0, 0), back = RGB(250, 250, 250);
    auto draw = [&](bool selected, int pressed, bool enabled, int checked) {
        auto dc = std::make_unique<DC>(26, 26, back);
        icon->SetChecked(checked);
        JQW_PAINT_STATE s;
        s.selected = selected;
        s.pressed = pressed;
        s.enabled = enabled;
        s.checked = checked != 0;
        theme.DrawImage(&dc->dc, CPoint(5, 5), CSize(16, 16), icon, s);
        return dc;
    };
    auto rest = draw(false, 0, true, 0);
    EXPECT_NE(rest->At(12, 12), red) << "faded";
    EXPECT_NE(rest->At(12, 12), back);

    auto hot = draw(true, 0, true, 0);
    EXPECT_EQ(hot->At(4, 12), red) << "raised one pixel left";
    EXPECT_EQ(hot->At(12, 4), red) << "and up";
    EXPECT_NE(hot->At(20, 20), back) << "its shadow below and right";
    EXPECT_NE(hot->At(20, 20), red);

    auto pressed = draw(true, 1, true, 0);
    EXPECT_EQ(pressed->At(5, 12), red);
    EXPECT_EQ(pressed->At(4, 12), back);

    auto elsewhere = draw(false, 4, true, 0);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 26; ++x)
            ASSERT_EQ(elsewhere->At(x, y), back) << x << "," << y;

    auto disabled = draw(false, 0, false, 0);
    EXPECT_NE(disabled->At(12, 12), red);
    EXPECT_NE(disabled->At(12, 12), back);
    auto third = draw(false, 0, true, 2);
    EXPECT_EQ(third->At(12, 12), disabled->At(12, 12)) << "the third checked state looks disabled";

    theme.GetIconsInfo()->bUseDisabledIcons = FALSE;
    auto silhouette = draw(false, 0, false, 0);
    EXPECT_EQ(silhouette->At(12, 12), theme.GetColor(40));
}

// An entry of the customize dialog's command list: the icon column, the highlight of the selected
// entry, the submenu arrow of popups and the field of edit boxes.
TEST(ThemeControlsTest, CommandListEntries)
{
    SchemeTheme<CJQWWhidbeyTheme> theme(1);
    theme.RefreshMetrics();
    theme.m_baseTextHeight = 19;
    Bar bar(2, 5);
    EXPECT_EQ(theme.DrawListBoxControl(nullptr, nullptr, CRect(), FALSE, FALSE), CSize(23, 22));

    FieldControl popup(JQW_CONTROL_POPUP);
    popup.SetParentBar(bar.bar);
    popup.SetCaption(CString(u"Recent"));
    DC selected(160, 22, kBack);
    EXPECT_EQ(theme.DrawListBoxControl(&selected.dc, &popup, CRect(0, 0, 160, 22), TRUE, TRUE), CSize(23, 22));
    EXPECT_EQ(selected.At(0, 0), theme.GetColor(32));
    EXPECT_EQ(selected.At(100, 3), theme.GetColor(31));
    EXPECT_EQ(selected.At(160 - 9, 11), theme.GetColor(45)) << "the submenu arrow";

    FieldControl edit(JQW_CONTROL_EDIT);
    edit.SetParentBar(bar.bar);
    edit.SetCaption(CString(u"Size"));
    DC plain(160, 22, kBack);
    theme.DrawListBoxControl(&plain.dc, &edit, CRect(0, 0, 160, 22), FALSE, TRUE);
    EXPECT_NE(plain.At(10, 11), theme.GetColor(41)) << "the icon column's gradient";
    EXPECT_EQ(plain.At(150, 11), theme.GetColor(5)) << "inside the field";
    EXPECT_EQ(plain.At(158, 11), theme.GetColor(15)) << "its frame";
    EXPECT_EQ(plain.At(28, 2), theme.GetColor(41)) << "the entry's background";
}

// The classic look's command list (the Customize sheet's): an edit or combo entry shows its
// field white (entry 5) inside a frame of entry 15 when not selected, and a combo its drop button
// (inside inset by 2 in entry 15) with the arrow in button text (entry 18) selected or not.
TEST(ThemeControlsTest, ClassicCommandListFields)
{
    CJQWDefaultTheme theme;
    theme.RefreshMetrics();
    theme.m_baseTextHeight = 19;
    Bar bar(2, 5);
    ASSERT_NE(theme.GetColor(5), theme.GetColor(15));
    for (bool selected : { false, true }) {
        for (int type : { JQW_CONTROL_EDIT, JQW_CONTROL_COMBO }) {
            SCOPED_TRACE(testing::Message() << "selected " << selected << ", type " << type);
            FieldControl field(type);
            field.SetParentBar(bar.bar);
            field.SetCaption(CString(u"Size"));
            DC entry(160, 22, kBack);
            theme.DrawListBoxControl(&entry.dc, &field, CRect(0, 0, 160, 22), selected, TRUE);
            const COLORREF frame = theme.GetColor(selected ? 13 : 15);
            EXPECT_EQ(entry.At(158, 11), frame) << "the field's frame";
            EXPECT_EQ(entry.At(158, 1), frame);
            if (type == JQW_CONTROL_EDIT) {
                EXPECT_EQ(entry.At(150, 11), theme.GetColor(5)) << "inside the field";
                continue;
            }
            EXPECT_EQ(entry.At(120, 11), theme.GetColor(5)) << "inside the field";
            // The drop button: as wide as a space's height + 2, at the field's right end.
            int arrow = 0;
            for (int x = 130; x < 159; ++x)
                for (int y = 2; y < 20; ++y)
                    arrow += entry.At(x, y) == theme.GetColor(18);
            EXPECT_GT(arrow, 3) << "the drop arrow";
            EXPECT_EQ(entry.At(156, 4), theme.GetColor(15)) << "the button's inside";
        }
    }
}

// Separators of the gradient looks: within a row one dark line (and its highlight unless the look
// draws single lines), at a row break always both.
TEST(ThemeControlsTest, GradientSeparators)
{
    SchemeTheme<CJQWWhidbeyTheme> whidbey(1);
    SchemeTheme<CJQWOffice2003Theme> office2003(1);
    office2003.m_schemeSelection = 4;
    for (CJQWOffice2003Theme* theme : { static_cast<CJQWOffice2003Theme*>(&whidbey), static_cast<CJQWOffice2003Theme*>(&office2003) }) {
        theme->RefreshMetrics();
        SCOPED_TRACE(theme->GetBaseTheme());
        Bar bar(1, 0);
        FieldControl control(JQW_CONTROL_BUTTON);
        control.SetParentBar(bar.bar);
        control.SetRowRect(CRect(0, 30, 100, 52));
        control.SetRect(CRect(40, 30, 62, 52));
        DC inRow(100, 60, kBack);
        EXPECT_EQ(theme->DrawCommandBarSeparator(&inRow.dc, bar.bar, &control, TRUE), CSize(0, 0));
        EXPECT_EQ(inRow.At(36, 40), theme->GetColor(39));
        EXPECT_EQ(inRow.At(37, 40), theme->m_singleLineSeparators ? kBack : theme->GetColor(20));
        control.SetWrap(TRUE);
        DC atBreak(100, 60, kBack);
        theme->DrawCommandBarSeparator(&atBreak.dc, bar.bar, &control, TRUE);
        EXPECT_EQ(atBreak.At(50, 26), theme->GetColor(39));
        EXPECT_EQ(atBreak.At(50, 27), theme->GetColor(20));
    }
    EXPECT_TRUE(whidbey.m_singleLineSeparators);
    EXPECT_FALSE(office2003.m_singleLineSeparators);
}

namespace {
// The box around the pixels of `color` in the surface.
CRect Box(const DC& d, int w, int h, COLORREF color)
{
    CRect box(w, h, -1, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (d.At(x, y) == color) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}
} // namespace

TEST(ThemeControlsTest, StatusPanesStatusBarAndWorkspaceOfTheBase)
{
    CJQWDefaultTheme theme;
    theme.RefreshMetrics();
    const CRect r(0, 0, 120, 20);
    auto draw = [&](const JQW_PAINT_STATUS_PANE& pane) {
        auto d = std::make_unique<DC>(120, 20, kBack);
        theme.DrawStatusBarPaneEntry(&d->dc, r, pane);
        return d;
    };
    const COLORREF text = theme.GetColor(COLOR_BTNTEXT);

    // A background colour inside the one-pixel border, or over it without borders.
    JQW_PAINT_STATUS_PANE pane;
    pane.backgroundColor = RGB(0, 128, 0);
    EXPECT_EQ(Box(*draw(pane), 120, 20, RGB(0, 128, 0)), CRect(1, 1, 119, 19));
    pane.style = 0x100;
    EXPECT_EQ(Box(*draw(pane), 120, 20, RGB(0, 128, 0)), r);

    // Text: left after the margin, right-aligned when asked; a disabled pane shows it only when
    // told to, in grey.
    JQW_PAINT_STATUS_PANE words;
    words.text = u"Ready";
    words.margins = CRect(4, 1, 4, 1);
    const CRect left = Box(*draw(words), 120, 20, text);
    ASSERT_FALSE(left.IsRectEmpty());
    EXPECT_GE(left.left, 4);
    EXPECT_LT(left.left, 8);
    words.alignment = 2;
    const CRect right = Box(*draw(words), 120, 20, text);
    EXPECT_GT(right.right, 110);
    EXPECT_LE(right.right, 116);
    words.alignment = 0;
    words.style = 0x04000000;
    EXPECT_TRUE(Box(*draw(words), 120, 20, text).IsRectEmpty());
    EXPECT_TRUE(Box(*draw(words), 120, 20, theme.GetColor(COLOR_GRAYTEXT)).IsRectEmpty());
    words.showTextWhenDisabled = TRUE;
    EXPECT_FALSE(Box(*draw(words), 120, 20, theme.GetColor(COLOR_GRAYTEXT)).IsRectEmpty());
    // The pane's own colour, else the status text colour, else the button text.
    words.style = 0;
    theme.m_clrStatusText = RGB(200, 0, 0);
    EXPECT_FALSE(Box(*draw(words), 120, 20, RGB(200, 0, 0)).IsRectEmpty());
    words.textColor = RGB(0, 0, 200);
    EXPECT_FALSE(Box(*draw(words), 120, 20, RGB(0, 0, 200)).IsRectEmpty());
    EXPECT_TRUE(Box(*draw(words), 120, 20, RGB(200, 0, 0)).IsRectEmpty());

    // The bar in the face colour; the workspace in its own, around the excluded part.
    DC bar(40, 10, kBack);
    theme.FillStatusBar(&bar.dc, nullptr);
    EXPECT_EQ(bar.At(0, 0), theme.GetColor(COLOR_3DFACE));
    EXPECT_EQ(bar.At(39, 9), theme.GetColor(COLOR_3DFACE));
    DC workspace(40, 40, kBack);
    theme.FillWorkspace(&workspace.dc, CRect(0, 0, 40, 40), CRect(10, 10, 20, 20));
    EXPECT_EQ(workspace.At(5, 5), theme.GetColor(COLOR_APPWORKSPACE));
    EXPECT_EQ(workspace.At(15, 15), kBack);
    EXPECT_EQ(workspace.At(25, 25), theme.GetColor(COLOR_APPWORKSPACE));
}

// A menu item's icon is drawn at the column's icon width with its height in proportion, and is
// centred by that height.
TEST(ThemeControlsTest, AWideMenuIconIsCentredByItsScaledHeight)
{
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 32, 16, 1, 24, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, strip);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 16; ++y)
            SetPixel(memory, x, y, x == 0 && y == 0 ? RGB(255, 0, 255) : RGB(200, 0, 0));
    SelectObject(memory, old);
    DeleteDC(memory);
    auto* images = new CJQWImageManager;
    const UINT ids[] = { 10 };
    ASSERT_TRUE(images->SetIconsFromBitmap(strip, ids, 1, CSize(0, 0), jqwImageNormal, FALSE));
    DeleteObject(strip);

    CJQWOfficeTheme theme;
    theme.RefreshMetrics();
    Bar bar(2, 5);
    bar.bar->SetImageManager(images);
    CJQWControl* item = bar.bar->GetControls()->Add(JQW_CONTROL_BUTTON, 10);
    item->SetCaption(CString(u"Wide"));
    ASSERT_NE(item->GetImage(16), nullptr);
    item->SetRect(CRect(0, 0, 120, 30));
    DC dc(120, 30, kBack);
    theme.DrawControlPopupParent(&dc.dc, item, TRUE);
    // The red rows of the icon column: 8 of them (16 wide, so 8 high), centred in 30.
    int top = -1, bottom = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 24; ++x)
            if (GetRValue(dc.At(x, y)) > 150 && GetGValue(dc.At(x, y)) < 80) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0);
    EXPECT_LE(bottom - top + 1, 8);
    EXPECT_NEAR((top + bottom + 1) / 2.0, 15.0, 1.0);
}

// Arrowing onto a disabled menu item shows the selection on it; pointing at one does not.
TEST(ThemeControlsTest, AKeyboardSelectedDisabledMenuItemShowsTheSelection)
{
    SchemeTheme<CJQWWhidbeyTheme> whidbey(1);
    CJQWOfficeTheme office;
    for (CJQWOfficeTheme* theme : { static_cast<CJQWOfficeTheme*>(&whidbey), &office }) {
        theme->RefreshMetrics();
        SCOPED_TRACE(theme->GetBaseTheme());
        struct Case {
            const char* how;
            int selected;
            bool framed;
        };
        const Case cases[] = { { "by the keyboard, down", 2, true }, { "by the keyboard, up", 3, true },
            { "by the mouse", 1, false }, { "not selected", 0, false } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.how);
            Bar bar(2, 5);
            auto* item = new FieldControl(JQW_CONTROL_BUTTON);
            bar.bar->GetControls()->AddControl(item);
            item->SetCaption(CString(u"Paste"));
            item->SetEnabled(FALSE);
            item->SetRect(CRect(0, 0, 120, 22));
            item->Set(c.selected);
            DC dc(120, 22, kBack);
            theme->DrawControlPopupParent(&dc.dc, item, TRUE);
            EXPECT_EQ(dc.At(60, 0) == (theme->GetColor(32) & 0xFFFFFF), c.framed);
        }
    }
}

// The classic look's command list (also the native look's without visual styles): a long
// caption ends 7 pixels from the right, before the submenu arrow, and 20 pixels from the right
// on a split popup, before its split line; a disabled command's icon is drawn disabled (its cell
// is lit as for an enabled one when selected).
TEST(ThemeControlsTest, ClassicCommandListCaptionsEndBeforeTheArrowsAndDisabledIconsShowIt)
{
    CJQWDefaultTheme classic;
    CJQWNativeXPTheme native;
    for (CJQWDefaultTheme* theme : { &classic, static_cast<CJQWDefaultTheme*>(&native) }) {
        SCOPED_TRACE(theme == &classic ? "classic" : "native without visual styles");
        theme->RefreshMetrics();
        theme->m_baseTextHeight = 19;
        Bar bar(2, 5);
        bar.bar->SetImageManager(RedIconManager());
        const COLORREF face = theme->GetColor(15);
        const CString longCaption(u"Recently opened stacks of actions and their files");
        // The pixels other than the face in the columns from `from` to `to` of an entry.
        auto faceOnly = [&](DC& entry, int from, int to) {
            int other = 0;
            for (int y = 0; y < 22; ++y)
                for (int x = from; x < to; ++x)
                    other += entry.At(x, y) != face;
            return other;
        };
        {
            FieldControl popup(JQW_CONTROL_POPUP);
            popup.SetParentBar(bar.bar);
            popup.SetCaption(longCaption);
            DC entry(160, 22, kBack);
            theme->DrawListBoxControl(&entry.dc, &popup, CRect(0, 0, 160, 22), FALSE, TRUE);
            EXPECT_EQ(faceOnly(entry, 160 - 6, 160), 0) << "nothing beyond the arrow";
            EXPECT_EQ(entry.At(160 - 9, 11), theme->GetColor(18)) << "the arrow";
        }
        {
            FieldControl split(JQW_CONTROL_SPLIT_BUTTON_POPUP);
            split.SetParentBar(bar.bar);
            split.SetCaption(longCaption);
            DC entry(160, 22, kBack);
            theme->DrawListBoxControl(&entry.dc, &split, CRect(0, 0, 160, 22), FALSE, TRUE);
            EXPECT_EQ(faceOnly(entry, 160 - 19, 160 - 12), 0) << "nothing between the split line and the arrow";
            EXPECT_EQ(entry.At(160 - 20, 11), theme->GetColor(18)) << "the split line";
        }
        // The icon: reddish where the command is on, nowhere where it is off, selected or not.
        FieldControl command(JQW_CONTROL_BUTTON);
        command.SetID(10);
        command.SetParentBar(bar.bar);
        command.SetCaption(CString(u"Run"));
        ASSERT_NE(command.GetImage(16), nullptr);
        for (const BOOL selected : { FALSE, TRUE })
            for (const BOOL enabled : { TRUE, FALSE }) {
                SCOPED_TRACE(testing::Message() << "selected " << selected << ", enabled " << enabled);
                command.SetEnabled(enabled);
                DC entry(160, 22, kBack);
                const CSize cell = theme->DrawListBoxControl(&entry.dc, &command, CRect(0, 0, 160, 22), selected, TRUE);
                int red = 0;
                for (int y = 0; y < 22; ++y)
                    for (int x = 0; x < cell.cx; ++x) {
                        const COLORREF c = entry.At(x, y);
                        red += GetRValue(c) > GetGValue(c) + 80 && GetRValue(c) > GetBValue(c) + 80;
                    }
                if (enabled) {
                    EXPECT_GT(red, 100);
                } else {
                    EXPECT_EQ(red, 0);
                }
                if (selected) {
                    EXPECT_EQ(entry.At(0, 0), theme->GetColor(20)) << "the cell raised";
                    EXPECT_EQ(entry.At(cell.cx - 1, 21), theme->GetColor(16));
                }
            }
    }
}
