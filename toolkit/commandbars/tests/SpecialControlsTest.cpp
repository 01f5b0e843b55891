// The control factory by type and id, menu placeholders expanding into generated entries, and the
// grid selector: its size, its cells as drawn, and its growth under a drag.
#include "toolkit/commandbars/SpecialControls.h"

#include "BarsSite.h"

#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include "platform/framework/DC.h"
#include "platform/framework/Menu.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"

#include <gtest/gtest.h>

#include "platform/gdi/tests/PixelTestSupport.h"

#include <cstring>

namespace {

class RecentFiles : public CJQWControlRecentFileList {
public:
    // The pointer leads to the member itself, so a test can change m_names and the next
    // PrepareLayout sees the new names.
    const std::vector<CString>* GetRecentFileList() const override { return m_present ? &m_names : nullptr; }
    std::vector<CString> m_names;
    bool m_present = true;
};

std::string Utf8(const CString& text)
{
    // Each character is cut down to one byte, so the text has to be plain ASCII, as the captions
    // in these tests are.
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += char(text.GetAt(i));
    return out;
}

class SpecialControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The menu is made without a command bars object and gets no window; controls can be added
        // and laid out without either.
        m_menu = CJQWPopupBar::CreatePopupBar(nullptr);
        // This entry takes index 0, so a placeholder added by a test stands at index 1 and what it
        // generates starts at index 2.
        m_menu->GetControls()->Add(JQW_CONTROL_BUTTON, 100)->SetCaption(CString(u"Open"));
    }
    void TearDown() override { m_menu->InternalRelease(); }
    std::vector<std::string> Captions() const
    {
        // Invisible controls are left out, so a placeholder that has hidden itself behind its
        // entries does not show up and the indexes differ from those of the controls.
        std::vector<std::string> out;
        for (int i = 0; i < m_menu->GetControlCount(); ++i)
            if (m_menu->GetControl(i)->IsVisible())
                out.push_back(Utf8(m_menu->GetControl(i)->GetCaption()));
        return out;
    }
    CJQWPopupBar* m_menu = nullptr;
};

} // namespace

TEST(EntryCaptionTest, NumbersAndAmpersands)
{
    // The number goes in front with its access key on the digit, and an ampersand in the name is
    // doubled so that it shows as text. Ten puts the key on the 0, eleven has none, and the number
    // 0 adds no prefix at all.
    EXPECT_EQ(Utf8(JQWEntryCaption(CString(u"Salt & Pepper"), 3)), "&3 Salt && Pepper");
    EXPECT_EQ(Utf8(JQWEntryCaption(CString(u"ten"), 10)), "1&0 ten");
    EXPECT_EQ(Utf8(JQWEntryCaption(CString(u"eleven"), 11)), "11 eleven");
    EXPECT_EQ(Utf8(JQWEntryCaption(CString(u"A&B"), 0)), "A&&B");
}

TEST_F(SpecialControlsTest, RecentFileListExpandsEveryTimeAndNumbersTwelveEntries)
{
    auto* recent = new RecentFiles;
    m_menu->GetControls()->Add(recent, 57616);
    for (int i = 1; i <= 12; ++i)
        recent->m_names.push_back(CString(u"f") + CString(std::to_string(i).c_str()) + CString(u".stack"));
    // The second round finds the entries of the first still in the menu. The count stays at 13,
    // "Open" and twelve names, because each PrepareLayout replaces what the last one generated.
    for (int round = 0; round < 2; ++round) {
        recent->PrepareLayout(0);
        const auto captions = Captions();
        ASSERT_EQ(captions.size(), 13u);
        EXPECT_EQ(captions[1], "&1 f1.stack");
        EXPECT_EQ(captions[9], "&9 f9.stack");
        EXPECT_EQ(captions[10], "1&0 f10.stack");
        EXPECT_EQ(captions[12], "12 f12.stack");
        // Control 2 is the first generated entry, the same one as captions[1], since the hidden
        // placeholder sits between it and "Open". It carries the placeholder's own id.
        EXPECT_EQ(m_menu->GetControl(2)->GetID(), 57616);
        EXPECT_TRUE(m_menu->GetControl(2)->GetBeginGroup()) << "the placeholder does not stand first";
        EXPECT_TRUE(m_menu->GetControl(2)->IsTemporary());
    }
    // An empty first entry: the placeholder shows itself, disabled, with nothing generated.
    recent->m_names.assign(1, CString());
    recent->PrepareLayout(0);
    // Only "Open" and the placeholder remain; the twelve entries of the rounds above have been
    // removed.
    EXPECT_EQ(m_menu->GetControlCount(), 2);
    EXPECT_TRUE(recent->IsVisible());
    EXPECT_FALSE(recent->GetEnabled());
}

TEST_F(SpecialControlsTest, WindowListWithoutAnMdiClientNeitherHidesNorAdds)
{
    auto* windows = new CJQWControlWindowList;
    m_menu->GetControls()->Add(windows, 35000);
    windows->PrepareLayout(0);
    EXPECT_EQ(m_menu->GetControlCount(), 2);
    EXPECT_TRUE(windows->IsVisible());
    // The effect starts at a nonzero value, so the 0 checked at the end must have been written by
    // the refusal.
    int effect = 1;
    EXPECT_TRUE(windows->CanDropOnBar(m_menu, CPoint(), effect));
    CJQWToolBar toolbar;
    EXPECT_FALSE(windows->CanDropOnBar(&toolbar, CPoint(), effect));
    EXPECT_EQ(effect, 0);
}

TEST_F(SpecialControlsTest, ListPlaceholdersDropOnMenusOnlyButTheToolbarsList)
{
    struct Case {
        CJQWControl* control;
        BOOL onToolbar;
    };
    CJQWControlRecentFileList recent;
    CJQWControlOleItems verbs;
    CJQWControlToolbars toolbars;
    const Case cases[] = { { &recent, FALSE }, { &verbs, FALSE }, { &toolbars, TRUE } };
    CJQWToolBar toolbar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->GetRuntimeClass()->m_lpszClassName);
        int effect = 1;
        EXPECT_TRUE(c.control->CanDropOnBar(m_menu, CPoint(), effect));
        EXPECT_EQ(c.control->CanDropOnBar(&toolbar, CPoint(), effect), c.onToolbar);
        // A refused drop sets the effect to 0, while an accepted one leaves the caller's value as
        // it was. It starts at 1 for each case, so no case sees the result of the one before.
        EXPECT_EQ(effect, c.onToolbar ? 1 : 0);
    }
}

TEST_F(SpecialControlsTest, TheFactoryGivesEachTypeAndPlaceholderItsOwnClass)
{
    struct Case {
        int type;
        int id;
        const char* className;
    };
    const Case cases[] = {
        { JQW_CONTROL_BUTTON, 100, "CJQWControlButton" },
        { JQW_CONTROL_BUTTON, 35000, "CJQWControlWindowList" },
        { JQW_CONTROL_BUTTON, 35003, "CJQWControlRecentFileList" },
        { JQW_CONTROL_BUTTON, 0xE800, "CJQWControlToolbars" },
        // The tab workspace is not linked here: its placeholder falls back to a plain button.
        { JQW_CONTROL_BUTTON, 35002, "CJQWControlButton" },
        { JQW_CONTROL_EDIT, 101, "CJQWControlEdit" },
        { JQW_CONTROL_COMBO, 102, "CJQWControlComboBox" },
        { JQW_CONTROL_LABEL, 103, "CJQWControlLabel" },
        { JQW_CONTROL_CHECKBOX, 104, "CJQWControlCheckBox" },
        { JQW_CONTROL_GALLERY, 105, "CJQWControlGallery" },
        { JQW_CONTROL_RADIO, 106, "CJQWControlRadioButton" },
    };
    // For a button the id can choose the class: 35000 gives a window list and 100 a plain button.
    // The control still reports the type and id it was asked for, even when its class is a special
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        CJQWControl* control = m_menu->GetControls()->AddOfType(c.type, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(control->GetType(), c.type);
        EXPECT_EQ(control->GetID(), c.id);
    }
    // A type the factory does not make gives null and not some default control, so callers have to
    // check the result.
    EXPECT_EQ(m_menu->GetControls()->AddOfType(12, 107), nullptr);
    EXPECT_EQ(m_menu->GetControls()->AddOfType(0, 107), nullptr);
    // The label is the one added with id 103 in the loop above and is found again by that id.
    EXPECT_EQ(m_menu->GetControls()->FindControl(103)->GetFlags(), 0x1Au) << "a label is skipped and not movable";
}

TEST_F(SpecialControlsTest, AMenuLoadedIntoABarMakesItsPlaceholders)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 35000, u"Windows");
    menu.AppendMenu(MF_STRING, 57616, u"Recent File");
    menu.AppendMenu(MF_STRING, 57872, u"<<OLE VERBS GO HERE>>");
    menu.AppendMenu(MF_STRING, 57872, u"Object");
    menu.AppendMenu(MF_STRING, 0xE800, u"Toolbars");
    menu.AppendMenu(MF_STRING, 35003, u"Not from a menu");
    CJQWControls* controls = m_menu->GetControls();
    // Without the "Open" entry from SetUp the index of a control equals the position of its menu
    // item, which the comparison below relies on.
    controls->RemoveAll();
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        controls->AddMenuItem(&menu, i);
    // The id alone does not decide. The third and fourth items share 57872, but only the one with
    // the OLE verbs text becomes a placeholder. In a menu 57616 stands for the recent files, while
    // 35003, which AddOfType turns into that list, gives a plain button.
    const char* expected[] = { "CJQWControlWindowList", "CJQWControlRecentFileList", "CJQWControlOleItems",
        "CJQWControlButton", "CJQWControlToolbars", "CJQWControlButton" };
    ASSERT_EQ(controls->GetCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(controls->GetAt(i)->GetRuntimeClass()->m_lpszClassName, expected[i]) << i;
    EXPECT_EQ(controls->GetAt(1)->GetID(), 57616);
    menu.DestroyMenu();
}

class ToolbarsPlaceholderTest : public testkit::DesktopTest { };

TEST_F(ToolbarsPlaceholderTest, CustomizingShowsThePlaceholderSoThatItCanBeMovedOrDeleted)
{
    CJQWCommandBars* bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
    // The popup belongs to a bars object here, unlike in the tests above, because the placeholder
    // depends on that object's customize mode.
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(bars);
    CJQWControl* placeholder = menu->GetControls()->AddOfType(JQW_CONTROL_BUTTON, 0xE800);
    ASSERT_NE(placeholder, nullptr);
    placeholder->PrepareLayout(0);
    EXPECT_FALSE(placeholder->IsVisible()) << "outside customizing it stands for its entries";
    bars->SetCustomizeMode(TRUE);
    // Switching the mode does not by itself update the placeholder in this test; its visibility is
    // worked out again when the layout is prepared.
    placeholder->PrepareLayout(0);
    EXPECT_TRUE(placeholder->IsVisible());
    bars->SetCustomizeMode(FALSE);
    menu->InternalRelease();
    bars->InternalRelease();
}

TEST(SelectorTest, FiveByFourCellsOf28PixelsMeasure140By112)
{
    CJQWControlSelector selector;
    // Five columns of 28 pixels make 140 and four rows make 112. The size comes from these fixed
    // numbers alone, so no device context is needed.
    EXPECT_EQ(selector.GetSize(nullptr), CSize(140, 112));
    selector.SetRect(CRect(10, 10, 150, 122));
    // The point is taken relative to the rectangle: (70 - 10) / 28 is 2 and (40 - 10) / 28 is 1.
    // Counted from one, that is the third column and the second row, hence a hover size of 3 x 2.
    selector.OnMouseMove(CPoint(70, 40));
    EXPECT_EQ(selector.m_szItemsHover, CSize(3, 2));
    CJQWControlSelector copy;
    selector.m_szItemsCount = CSize(3, 3);
    copy.Copy(&selector, FALSE);
    EXPECT_EQ(copy.m_szItemsCount, CSize(3, 3));
}

class SelectorDrawTest : public testkit::DesktopTest { };

TEST_F(SelectorDrawTest, HoveredCellsShowInTheSelectionColourAndTheRestInTheWindowColour)
{
    struct CountingSelector : CJQWControlSelector {
        // Replacing the drawing of the cell's content records its rectangle and colour and leaves
        // the middle of each cell in its background colour, which the pixel checks below read.
        void DrawItem(CDC*, CRect rect, COLORREF marker) override { items.push_back({ rect, marker }); }
        std::vector<std::pair<CRect, COLORREF>> items;
    } selector;
    selector.SetRect(CRect(0, 0, 140, 112));
    selector.OnMouseMove(CPoint(70, 40));
    ASSERT_EQ(selector.m_szItemsHover, CSize(3, 2));
    // The surface starts in a colour used only here, so a pixel that the selector did not touch
    // can be recognised.
    gdi_test::Surface surface(140, 112, RGB(1, 2, 3));
    CDC dc;
    dc.Attach(surface.dc());
    selector.Draw(&dc);
    // The device context belongs to the surface. Detaching keeps the wrapper from deleting it when
    // it goes out of scope.
    dc.Detach();
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT), window = ::GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(surface.At(14, 14), highlight) << "cell 1,1 lies inside 3 x 2";
    // The points are the middles of cells: 2 * 28 + 14 is 70 and 28 + 14 is 42, which lies in the
    // third column and second row, the last cell of the hovered block.
    EXPECT_EQ(surface.At(2 * 28 + 14, 28 + 14), highlight) << "cell 3,2";
    EXPECT_EQ(surface.At(3 * 28 + 14, 14), window) << "cell 4,1";
    EXPECT_EQ(surface.At(14, 2 * 28 + 14), window) << "cell 1,3";
    EXPECT_EQ(surface.At(0, 0), RGB(1, 2, 3)) << "cells are inset by a pixel";
    EXPECT_NE(surface.At(1, 14), highlight) << "the frame around the cell";
    ASSERT_EQ(selector.items.size(), 20u);
    // The first cell covers 0 to 28 and loses a pixel on each side, which gives 1 to 27. It is
    // hovered, so its content gets the text colour that goes with the selection.
    EXPECT_EQ(selector.items[0].first, CRect(1, 1, 27, 27));
    EXPECT_EQ(selector.items[0].second, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
}

namespace {

class SelectorSite : public barstest::CommandSite {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The low word of wParam is the command id. It is noted before the base class handles the
        // command, so the list shows what was sent whatever becomes of it.
        commands.push_back(int(LOWORD(wParam)));
        return barstest::CommandSite::OnCommand(wParam, lParam);
    }
    std::vector<int> commands;
};

class SelectorGrowthTest : public barstest::SiteTest<SelectorSite> { };

} // namespace

TEST_F(SelectorGrowthTest, DraggingPastTheGridGrowsItAndReleasingChoosesTheSize)
{
    BuildSite(new SelectorSite, CRect(20, 20, 620, 520), 4);
    // A failed ASSERT inside BuildSite only leaves that function. This check stops the test before
    // it uses a site that was not set up.
    ASSERT_FALSE(HasFatalFailure());
    CJQWToolBar* bar = m_bars->AddToolBar(u"Table", jqwBarTop);
    auto* insert = dynamic_cast<CJQWControlPopup*>(bar->GetControls()->AddOfType(JQW_CONTROL_POPUP, 0));
    ASSERT_NE(insert, nullptr);
    insert->SetCaption(CString(u"Table"));
    auto* selector = new CJQWControlSelector;
    // A popup control from the factory already has a command bar of its own, so the selector can
    // be added to it directly.
    insert->GetCommandBar()->GetControls()->Add(selector, 33001);
    m_frame->RecalcLayout();
    Pump();
    bar->OpenControlPopup(insert->GetIndex());
    Pump();
    CJQWCommandBar* popup = insert->GetCommandBar();
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    ASSERT_EQ(selector->m_szItemsVisible, CSize(5, 4));

    // Pressed on the first cell and dragged into the second column past the grid's right edge.
    const CRect grid = selector->GetRect();
    const POINT first = testkit::ClientPoint(popup->GetSafeHwnd(), grid.left + 10, grid.top + 10);
    testkit::MoveTo(first);
    Pump();
    testkit::Press(first);
    Pump();
    // The point lies 140 + 33 = 173 pixels from the grid's left edge, and 173 / 28 is 6, so the
    // cursor is in what would be the seventh column. It stays in the first row, so the four rows
    // do not grow.
    const POINT beyond = testkit::ClientPoint(popup->GetSafeHwnd(), grid.right + 28 + 5, grid.top + 10);
    testkit::MoveTo(beyond, 6);
    Pump();
    EXPECT_EQ(selector->m_szItemsVisible.cx, 7) << "grown to the cursor's cell";
    EXPECT_EQ(selector->m_szItemsVisible.cy, 4);
    CRect window;
    popup->GetWindowRect(&window);
    EXPECT_GT(window.right, beyond.x) << "the popup grew with it";
    // The rectangle was read before the grid grew, so only its left and top are used here. 6 * 28
    // + 10 falls in column seven and 28 + 10 in row two. That column exists only because of the
    // growth.
    const POINT chosen = testkit::ClientPoint(popup->GetSafeHwnd(), grid.left + 6 * 28 + 10, grid.top + 28 + 10);
    testkit::MoveTo(chosen, 2);
    Pump();
    EXPECT_EQ(selector->m_szItemsHover, CSize(7, 2));
    testkit::Release(chosen);
    Pump();
    EXPECT_EQ(selector->m_szResult, CSize(7, 2));
    // Releasing the button stores the size in the selector and sends its command exactly once; the
    // press and the drag send nothing.
    EXPECT_EQ(m_frame->commands, std::vector<int>({ 33001 }));
}
