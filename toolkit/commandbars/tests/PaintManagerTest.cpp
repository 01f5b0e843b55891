#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/DefaultTheme.h"
#include "toolkit/commandbars/themes/WhidbeyTheme.h"

#include <gtest/gtest.h>

namespace {

// Every character is 6 pixels wide; lines are 13 pixels high unless a font says otherwise.
class FixedMeasure : public CJQWTextMeasure {
public:
    int regularHeight = 13;
    int iconTitleHeight = 13;
    CString special; // one text with a width of its own
    int specialWidth = 0;
    // The special text is compared first and uses the regular height whatever the font. The
    // IsEmpty guard keeps an unset special from matching an empty caption. An ampersand counts as
    // a character here, so the expected widths hold only if the manager strips mnemonics before
    // measuring: "&Print" has to arrive as five letters to be 30 wide.
    CSize GetTextExtent(JQWPaintFont font, const CString& text) const override
    {
        if (!special.IsEmpty() && text == special)
            return CSize(specialWidth, regularHeight);
        return CSize(6 * text.GetLength(), font == JQWPaintFont::IconTitle ? iconTitleHeight : regularHeight);
    }
};

} // namespace

TEST(PaintManagerTest, SplitCaptionInTwo)
{
    struct Case { const char16_t* caption; const char16_t* first; const char16_t* second; };
    // The search starts at half the length and moves outwards, right before left: n, n + 1, n - 1,
    // n + 2 and so on. The space nearest the middle therefore wins, and it belongs to neither
    // half. With no usable space the whole caption goes into the first part and the second is
    // empty.
    const Case cases[] = {
        { u"Insert Table Row", u"Insert", u"Table Row" }, // tries 8, 9, 7, 10, then finds 6
        { u"Paste Special", u"Paste", u"Special" },
        { u"Find Next Match", u"Find Next", u"Match" },   // n = 7: 7, 8, 6 hold letters, 9 the space
        { u"A B", u"A B", u"" },                          // shorter than 4
        { u" Leading", u" Leading", u"" },                // begins with a space
        { u"Nospace", u"Nospace", u"" },
        { u"ab cdefghijklmn", u"ab", u"cdefghijklmn" },   // the walk reaches down to index 2
        { u"a bcdefghij", u"a bcdefghij", u"" },          // but not to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.caption).GetString());
        CString first, second;
        SplitCaptionInTwo(c.caption, first, second);
        EXPECT_EQ(first, CString(c.first));
        EXPECT_EQ(second, CString(c.second));
    }
}

TEST(PaintManagerTest, Metrics)
{
    CJQWPaintManager pm;
    struct Case { int base; int fixed; bool autoIcons; int controlHeight; int small; int large; int splitDropDown; };
    // The drop-down width is 2H - 17, where H is max(base + 3, 22): a base of 30 gives H = 33 and
    // 66 - 17 = 49. With a fixed height H is the base alone, so 19 gives 38 - 17 = 21.
    // GetControlHeight is max(base, 22) and takes no notice of the fixed height, hence 22 and not
    // 25 in the last row. Large icons are not simply twice the small ones: a base of 40 gives 32
    // and 72.
    const Case cases[] = {
        { 19, 0, false, 22, 16, 32, 27 }, // max(19 + 3, 22) = 22 -> 27
        { 30, 0, true, 30, 24, 48, 49 },
        { 20, 0, true, 22, 16, 32, 29 },  // control height at least 22; 2 x 23 - 17
        { 40, 0, true, 40, 32, 72, 69 },
        { 8, 0, true, 22, 16, 32, 27 },
        { 19, 25, false, 22, 16, 32, 21 }, // with a fixed height H is the base height itself
    };
    // One manager serves all the rows, so a pass has to set all three fields or it would inherit
    // those of the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        pm.m_baseTextHeight = c.base;
        pm.m_fixedControlHeight = c.fixed;
        pm.m_autoIconSize = c.autoIcons;
        EXPECT_EQ(pm.GetControlHeight(), c.controlHeight);
        EXPECT_EQ(pm.GetAutoIconSize(false), CSize(c.small, c.small));
        EXPECT_EQ(pm.GetAutoIconSize(true), CSize(c.large, c.large));
        EXPECT_EQ(pm.GetSplitDropDownWidth(), c.splitDropDown);
    }
}

TEST(PaintManagerTest, GripperWidthsAndSplitCommandRects)
{
    CJQWPaintManager pm;
    pm.m_baseTextHeight = 19;
    JQW_PAINT_BAR toolbar;
    JQW_PAINT_BAR popup;
    popup.isPopupBar = true;
    popup.position = 5;
    EXPECT_EQ(pm.GetPopupBarGripperWidth(toolbar), 0);
    // The gripper is one icon column of 23 plus 1. With two columns it is 2 x 23 + 1 = 47.
    EXPECT_EQ(pm.GetPopupBarGripperWidth(popup), 24);
    popup.doubleGripper = true;
    EXPECT_EQ(pm.GetPopupBarGripperWidth(popup), 47);
    popup.doubleGripper = false;
    EXPECT_EQ(pm.GetPopupBarIconSize(popup), CSize(23, 22));

    JQW_PAINT_CONTROL split;
    split.type = JQW_CONTROL_SPLIT_BUTTON_POPUP;
    split.rect = CRect(10, 0, 70, 22);
    // The arrow part is cut off the right end: 12 pixels on a toolbar (70 - 12 = 58) and 20 in a
    // popup (70 - 20 = 50).
    EXPECT_EQ(pm.GetSplitButtonCommandRect(toolbar, split), CRect(10, 0, 58, 22));
    EXPECT_EQ(pm.GetSplitButtonCommandRect(popup, split), CRect(10, 0, 50, 22));
    split.style = JQW_STYLE_LARGE;
    split.rect = CRect(0, 0, 42, 66);
    // A large button has its arrow part underneath, as deep as GetSplitDropDownWidth: 27 for a
    // base of 19, so 66 - 27 = 39 is left for the command.
    EXPECT_EQ(pm.GetSplitButtonCommandRect(toolbar, split), CRect(0, 0, 42, 39));
    JQW_PAINT_BAR left;
    left.position = 2;
    // On a side-docked bar the same 27 pixels come off the left edge instead of the bottom.
    EXPECT_EQ(pm.GetSplitButtonCommandRect(left, split), CRect(27, 0, 42, 66));
}

TEST(PaintManagerTest, MenuItemWidth)
{
    CJQWPaintManager pm;
    FixedMeasure text;
    JQW_PAINT_BAR popup;
    popup.isPopupBar = true;
    popup.position = 5;
    pm.m_baseTextHeight = 19; // icon column 23, item 22 high
    // Without this the shortcut would measure 12 x 6 = 72. A width of its own shows that the
    // shortcut is measured as a text apart from the caption.
    text.special = u"Ctrl+Shift+S";
    text.specialWidth = 40;

    struct Case { const char16_t* caption; const char16_t* shortcut; bool doubleGripper; int type; CSize expected; };
    // A width is the icon column, the text indent of 4, the caption, the shortcut and 32. "Save
    // &As To" loses its mnemonic and measures 10 x 6 = 60, while "&&Co" stands for a literal
    // ampersand and counts three characters. A double gripper adds a second column of 23, without
    // the extra pixel that the gripper width has.
    const Case cases[] = {
        // 23 + 4 + 60 + 40 + 32
        { u"Save &As To", u"Ctrl+Shift+S", false, JQW_CONTROL_BUTTON, CSize(159, 22) },
        { u"&&Co", u"", false, JQW_CONTROL_BUTTON, CSize(23 + 4 + 18 + 32, 22) },
        { u"Open", u"", true, JQW_CONTROL_BUTTON, CSize(46 + 4 + 24 + 32, 22) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.caption).GetString());
        JQW_PAINT_CONTROL item;
        item.type = c.type;
        item.caption = c.caption;
        item.shortcutText = c.shortcut;
        popup.doubleGripper = c.doubleGripper;
        EXPECT_EQ(pm.MeasurePopupItem(text, popup, item), c.expected);
    }

    popup.doubleGripper = false;
    JQW_PAINT_CONTROL label;
    label.type = JQW_CONTROL_LABEL;
    label.caption = u"Recent";
    EXPECT_EQ(pm.MeasurePopupItem(text, popup, label).cx, 23 + 4 + 36 + 32);
    // A label that is not indented gives up the icon column but keeps the text indent of 4.
    pm.m_indentLabels = false;
    EXPECT_EQ(pm.MeasurePopupItem(text, popup, label).cx, 4 + 36 + 32);

    JQW_PAINT_CONTROL fixed;
    fixed.caption = u"Wide";
    // A fixed width replaces the whole computed width, columns and margins included. The height is
    // still the measured one.
    fixed.fixedWidth = 300;
    EXPECT_EQ(pm.MeasurePopupItem(text, popup, fixed), CSize(300, 22));
}

TEST(PaintManagerTest, SizeOverrideOnVerticalBarsSwaps)
{
    CJQWPaintManager pm;
    JQW_PAINT_CONTROL c;
    c.fixedWidth = 100;
    CSize s(30, 22);
    // On a vertical bar the fixed width is a length along the bar and lands in cy. The fixed
    // height is still 0 here, which means no override, so cx keeps its 30.
    pm.ApplyControlSizeOverride(s, c, true);
    EXPECT_EQ(s, CSize(30, 100));
    c.fixedHeight = 40;
    // The override edits the size in place, so it has to be reset before the next call.
    s = CSize(30, 22);
    pm.ApplyControlSizeOverride(s, c, false);
    EXPECT_EQ(s, CSize(100, 40));
}

TEST(PaintManagerTest, IconAndCaptionAndArrowCaptions)
{
    CJQWPaintManager pm;
    FixedMeasure text;
    JQW_PAINT_BAR top;
    JQW_PAINT_BAR right;
    right.position = 3;
    const CString caption = u"&Print"; // 30 wide, 13 high

    EXPECT_EQ(pm.MeasureIconAndCaption(text, top, caption, 22, 22, true), CSize(30 + 22 + 3, 22));
    // The last argument says whether an icon is shown. Without one the caption gets 8 pixels of
    // margin, 30 + 8 = 38.
    EXPECT_EQ(pm.MeasureIconAndCaption(text, top, caption, 22, 22, false), CSize(38, 22));
    // The caption needs 13 + 6 = 19 pixels, more than the 18 offered, so the height grows. With 22
    // offered it did not.
    EXPECT_EQ(pm.MeasureIconAndCaption(text, top, caption, 22, 18, false), CSize(38, 19)); // caption + 6
    EXPECT_EQ(pm.MeasureIconAndCaption(text, right, caption, 22, 22, true), CSize(22, 30 + 22 + 3));
    EXPECT_EQ(pm.MeasureIconAndCaption(text, right, caption, 22, 22, false), CSize(22, 38));
    // Compact spacing widens the gap between icon and caption from 3 to 4. It stays on for the
    // first arrow measurement below, where it narrows the arrow's share from 10 to 8.
    pm.m_compactCaptionSpacing = true;
    EXPECT_EQ(pm.MeasureIconAndCaption(text, top, caption, 22, 22, true), CSize(30 + 22 + 4, 22));

    EXPECT_EQ(pm.MeasureCaptionWithArrow(text, caption, false, true), CSize(38, 13));
    pm.m_compactCaptionSpacing = false;
    EXPECT_EQ(pm.MeasureCaptionWithArrow(text, caption, false, true), CSize(40, 13));
    // The third argument swaps the sides for a vertical bar and the fourth adds the arrow.
    EXPECT_EQ(pm.MeasureCaptionWithArrow(text, caption, true, false), CSize(13, 30));
    // An empty caption is measured as one character, so the item keeps a width and the height of a
    // line.
    EXPECT_EQ(pm.MeasureCaptionWithArrow(text, u"", false, false), CSize(6, 13)); // placeholder
}

TEST(PaintManagerTest, TwoLineCaptionsAreAlways24High)
{
    CJQWPaintManager pm;
    FixedMeasure text;
    text.regularHeight = 40; // whatever the font
    struct Case { const char16_t* caption; bool dropDown; bool vertical; CSize expected; };
    // The width is that of the wider of the two lines, and the arrow sits on the second. A caption
    // that can't be split leaves a blank second line: " " is 6, plus 8 for the arrow makes 14,
    // which exceeds the 12 of "Go" but not the 30 of "Paste".
    const Case cases[] = {
        { u"Insert Table Row", false, false, CSize(54, 24) },      // "Table Row"
        { u"Insert Table Row", true, false, CSize(62, 24) },       // + 8 for the arrow
        { u"Paste", true, false, CSize(30, 24) },                  // " " + 8 = 14 < 30
        { u"Go", true, false, CSize(14, 24) },                     // the arrow line wins
        { u"Insert Table Row", false, true, CSize(24, 54) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.caption).GetString());
        // The method takes vertical before dropDown, the reverse of the order in the case table.
        EXPECT_EQ(pm.MeasureLargeButtonCaption(text, c.caption, c.vertical, c.dropDown), c.expected);
    }
    pm.m_twoLineCaptions = false;
    // Unsplit, the caption is 16 x 6 = 96 wide, yet the room for two lines stays, so large buttons
    // keep the same height.
    EXPECT_EQ(pm.MeasureLargeButtonCaption(text, u"Insert Table Row", false, false), CSize(96, 24));
}

TEST(PaintManagerTest, LargeButtons)
{
    CJQWPaintManager pm;
    FixedMeasure text;
    pm.m_baseTextHeight = 19;
    JQW_PAINT_BAR top;
    JQW_PAINT_CONTROL big;
    big.style = JQW_STYLE_LARGE;
    big.caption = u"Go";
    // width max(2 x 22 - 3, 42) = 42; height 32 + 27 + 7
    EXPECT_EQ(pm.MeasureLargeButton(text, top, big), CSize(42, 66));
    big.caption = u"Insert Table Row"; // widest line 54 + 5
    // 54 + 5 = 59 passes the minimum of 42, so the caption sets the width.
    EXPECT_EQ(pm.MeasureLargeButton(text, top, big), CSize(59, 66));
    JQW_PAINT_BAR left;
    left.position = 2;
    // Not a plain swap of the sides: along a vertical bar the button takes 54 + 6 = 60, one more
    // than its width on a horizontal bar.
    EXPECT_EQ(pm.MeasureLargeButton(text, left, big), CSize(66, 60));
    pm.m_fixedControlHeight = 20;
    big.caption = u"Go";
    // The 20 itself does not enter the sum. Having a fixed height makes the arrow part 2 x 19 - 17
    // = 21 instead of 27, so the height is 32 + 21 + 7 = 60. The width would be 2 x 19 - 3 = 35
    // and is raised to 42.
    EXPECT_EQ(pm.MeasureLargeButton(text, top, big), CSize(42, 60));
}

TEST(PaintManagerTest, ComboAndEditFields)
{
    CJQWPaintManager pm;
    FixedMeasure text;
    JQW_PAINT_BAR top;
    JQW_PAINT_CONTROL combo;
    combo.type = JQW_CONTROL_COMBO;
    combo.caption = u"&Font";
    combo.width = 120;

    struct Case { int iconTitle; int fixed; int height; int dropDown; };
    // MulDiv rounds to the nearest whole number, the result is raised to at least 14, and 1 is
    // added. A fixed height of 30 gives 270 / 14 = 19.3, so 19 and then 20. A fixed height also
    // replaces the font's height, which is why the icon title of 12 does not matter in that row.
    const Case cases[] = {
        { 21, 0, 28, 19 }, // 21 + 7 = 28 -> MulDiv(28, 9, 14) = 18 -> 19
        { 12, 0, 22, 15 }, // 20 -> 13 < 14 -> 15; the bar's buttons (22) are taller
        { 13, 0, 22, 15 }, // 20 again, by the other rule
        { 12, 30, 30, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconTitle);
        text.iconTitleHeight = c.iconTitle;
        pm.m_fixedControlHeight = c.fixed;
        CJQWPaintManager::FieldLayout f = pm.MeasureEditOrCombo(text, top, combo);
        EXPECT_EQ(f.size, CSize(120, c.height));
        EXPECT_EQ(f.dropDownWidth, c.dropDown);
        // The label is the caption without its mnemonic, 4 x 6 = 24, and a gap of 5. It lies
        // inside the control's width of 120 and does not add to it.
        EXPECT_EQ(f.labelWidth, 24 + 5);
    }

    pm.m_fixedControlHeight = 0;
    text.iconTitleHeight = 13;
    text.regularHeight = 20; // a visible caption grows the field to 27
    CJQWPaintManager::FieldLayout f = pm.MeasureEditOrCombo(text, top, combo);
    EXPECT_EQ(f.size.cy, 27);
    // Taken from the final height it would be MulDiv(27, 9, 14) = 17, plus 1 makes 18. Moving the
    // step after the growth would change the button's width.
    EXPECT_EQ(f.dropDownWidth, 15); // taken before the caption grew the field

    JQW_PAINT_CONTROL edit;
    edit.type = JQW_CONTROL_EDIT;
    edit.caption = u"Find";
    edit.width = 100;
    edit.iconShown = true;
    text.regularHeight = 13;
    f = pm.MeasureEditOrCombo(text, top, edit);
    EXPECT_EQ(f.size, CSize(100, 22));
    // The icon adds 16 and a gap of 4 before the caption. With the caption hidden those 20 pixels
    // are all that remains of the label.
    EXPECT_EQ(f.labelWidth, 16 + 4 + 24 + 5);
    edit.captionVisible = false;
    EXPECT_EQ(pm.MeasureEditOrCombo(text, top, edit).labelWidth, 20);

    JQW_PAINT_BAR popup;
    popup.isPopupBar = true;
    pm.m_baseTextHeight = 19;
    edit.captionVisible = true;
    f = pm.MeasureEditOrCombo(text, popup, edit);
    // In a popup the gripper width of 24 is added to the control's own width, and the field keeps
    // its natural height of 20, as it is not raised to the height of toolbar buttons.
    EXPECT_EQ(f.size, CSize(24 + 100, 20));
    // Gripper 24, text indent 4, then the caption with its gap, 24 + 5. The icon is still switched
    // on but adds nothing here.
    EXPECT_EQ(f.labelWidth, 24 + 4 + 29);
}

TEST(PaintManagerTest, DownTriangleHalfWidthIsAtLeastTwo)
{
    struct Case { CRect rect; std::array<CPoint, 3> expected; };
    // The tip lies as far below the top edge as the half-width, so the sides slope at 45 degrees,
    // and the triangle is centred in the rectangle. For 20 x 12 the centre is (10, 6) and the
    // half-width 6: the edge runs from 4 to 16 at y = 3 and the tip is at y = 9.
    const Case cases[] = {
        { CRect(0, 0, 9, 9), { CPoint(2, 3), CPoint(6, 3), CPoint(4, 5) } },
        { CRect(0, 0, 20, 12), { CPoint(4, 3), CPoint(16, 3), CPoint(10, 9) } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CJQWPaintManager::DownTrianglePoints(c.rect), c.expected);
}

TEST(PaintManagerTest, ThemeFactoryKeepsTheCodeItWasGiven)
{
    // Numbers without a look of their own, such as 9 and -1, must still give a usable manager and
    // report the number asked for.
    for (int number : { 0, 1, 2, 3, 4, 5, 6, 9, -1 }) {
        SCOPED_TRACE(number);
        CJQWPaintManager* pm = CreatePaintTheme(number);
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(pm->m_themeCode, number);
        EXPECT_NE(dynamic_cast<JQWPaintThemes::CJQWDefaultTheme*>(pm), nullptr);
        pm->InternalRelease();
    }

    CJQWPaintManager* current = SetGlobalPaintTheme(4);
    EXPECT_EQ(GetGlobalPaintManager(), current);
    EXPECT_EQ(current->m_themeCode, 4);

    // Installed directly, a manager keeps its look's code; one of the program's own reports 7.
    CJQWPaintManager* themed = CreatePaintTheme(5);
    // The global manager takes over the reference, so nothing is released here. The look behind
    // current is let go by this call, and that pointer must not be used afterwards.
    SetGlobalPaintManager(themed);
    EXPECT_EQ(themed->m_themeCode, 5);
    // Made directly and not by the factory, so the code 4 has to come from the look itself.
    auto* whidbey = new JQWPaintThemes::CJQWWhidbeyTheme();
    SetGlobalPaintManager(whidbey);
    EXPECT_EQ(whidbey->m_themeCode, 4);
    EXPECT_NE(whidbey->GetColor(COLOR_3DFACE), COLORREF(0)) << "measured when installed";
    CJQWPaintManager* own = new CJQWPaintManager();
    SetGlobalPaintManager(own); // takes over our reference
    EXPECT_EQ(GetGlobalPaintManager(), own);
    EXPECT_EQ(own->m_themeCode, 7);
    // Null is not a way to uninstall. To drop the manager call ReleaseGlobalPaintManager, after
    // which the next request creates a plain look with code 0.
    SetGlobalPaintManager(nullptr); // keeps the current one
    EXPECT_EQ(GetGlobalPaintManager(), own);

    ReleaseGlobalPaintManager();
    CJQWPaintManager* lazy = GetGlobalPaintManager(); // created on first use
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(lazy->m_themeCode, 0);
    ReleaseGlobalPaintManager();
}

TEST(PaintManagerTest, ToolBarItems)
{
    CJQWPaintManager pm;
    FixedMeasure text;
    JQW_PAINT_BAR top;
    JQW_PAINT_BAR left;
    left.position = 2;
    // Fields that are not passed keep their defaults, so no fixed size interferes with the table
    // below.
    auto item = [](int type, int style, const char16_t* caption, bool icon, bool captionVisible) {
        JQW_PAINT_CONTROL c;
        c.type = type;
        c.style = style;
        c.caption = caption;
        c.iconShown = icon;
        c.captionVisible = captionVisible;
        return c;
    };
    struct Case { const char* name; JQW_PAINT_BAR bar; JQW_PAINT_CONTROL control; CSize expected; };
    // A split popup is the matching button plus 11 for its arrow: 22 + 11 = 33 and 49 + 11 = 60.
    // The menu-bar popup is sized by its text, 24 + 10 for the arrow + 6 wide and 13 + 6 high, so
    // it is lower than the 22 of the buttons. In the caption-only row the style wins over an icon
    // that is available. Zero sizes mark types this method does not measure.
    const Case cases[] = {
        { "icon-only button", top, item(1, 2, u"Open", true, false), CSize(22, 22) },
        { "icon and caption", top, item(1, 3, u"&Open", true, true), CSize(24 + 22 + 3, 22) },
        { "caption only", top, item(1, 1, u"Open", true, true), CSize(24 + 8, 22) },
        { "caption on a vertical bar", left, item(1, 1, u"Open", false, true), CSize(22, 24 + 8) },
        { "popup with an image only: a small arrow beside it", top, item(2, 2, u"More", true, false), CSize(29, 22) },
        { "menu-bar popup: caption with an arrow", top, item(2, 0, u"&File", true, true), CSize(24 + 10 + 6, 13 + 6) },
        { "split popup without an image", top, item(4, 1, u"Undo", false, false), CSize(33, 22) },
        { "split popup with caption", top, item(4, 3, u"Undo", true, true), CSize(24 + 22 + 3 + 11, 22) },
        { "edit and combo measure themselves", top, item(6, 0, u"Find", false, true), CSize(0, 0) },
        { "unknown type", top, item(12, 0, u"X", false, true), CSize(0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pm.MeasureToolBarItem(text, c.bar, c.control), c.expected);
    }

    JQW_PAINT_BAR below;
    below.captionsBelowIcons = true;
    // The caption line goes under the icon, 22 + 13 = 35 high, and the width is that of the text,
    // 13 x 6 = 78. "Go" is only 12 wide and is raised to 35, and a split popup adds its 11 on top,
    // 78 + 11 = 89.
    EXPECT_EQ(pm.MeasureToolBarItem(text, below, item(1, 0, u"Print Preview", true, true)), CSize(78, 35));
    EXPECT_EQ(pm.MeasureToolBarItem(text, below, item(1, 0, u"Go", true, true)), CSize(35, 35)); // at least as wide as high
    EXPECT_EQ(pm.MeasureToolBarItem(text, below, item(4, 0, u"Print Preview", true, true)), CSize(89, 35));

    JQW_PAINT_CONTROL fixed = item(1, 3, u"Open", true, true);
    fixed.fixedWidth = 100;
    // The bar is vertical, so the fixed width is found in cy.
    EXPECT_EQ(pm.MeasureToolBarItem(text, left, fixed).cy, 100);
}

// Installing a new look releases the old one, which lives on while command bars keep it as their
// own; bars without one of their own draw with the new look.
TEST(PaintManagerTest, ALookKeptByCommandBarsOutlivesItsReplacement)
{
    struct Watched : JQWPaintThemes::CJQWDefaultTheme {
        explicit Watched(bool* gone) : m_gone(gone) { }
        // The destructor reports through a pointer, so the flag it points to must outlive the
        // look.
        ~Watched() override { *m_gone = true; }
        bool* m_gone;
    };
    bool gone = false;
    auto* first = new Watched(&gone);
    SetGlobalPaintManager(first);
    CJQWCommandBars* bars = new CJQWCommandBars;
    // SetPaintManager takes over a reference as the global setter does, and the first one already
    // belongs to the global manager. Without this extra one the look would be destroyed while one
    // of the two still pointed to it.
    first->InternalAddRef();
    bars->SetPaintManager(first);
    // Two references become one: the global manager drops its own and the command bars keep
    // theirs.
    CJQWPaintManager* second = SetGlobalPaintTheme(2);
    EXPECT_FALSE(gone) << "the command bars still hold it";
    EXPECT_EQ(bars->GetPaintManager(), first);
    EXPECT_EQ(GetGlobalPaintManager(), second);
    // Null takes away the bars' own look and with it the last reference, so first is a dangling
    // pointer from here on.
    bars->SetPaintManager(nullptr);
    EXPECT_TRUE(gone);
    bars->InternalRelease();
    SetGlobalPaintTheme(0);
}
