// Combo boxes on a bar: completion from the list, the list's height and width, its items saved
// and loaded, the notifications of a choice made with the mouse, and a picture of a toolbar with
// fields and an open list.
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "platform/base/Registry.h"
#include "platform/framework/DC.h"
#include "platform/gdi/SystemModel.h"
#include "platform/controls/CommonControls.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/ControlMessages.h"
#include "toolkit/controls/persist/PropExchangeRegistry.h"

#include "FieldSite.h"

#include <gtest/gtest.h>

#include <cstdlib>

using fieldtest::FieldTest;

namespace {

// Puts combo boxes on the toolbar that FieldTest provides. The tests set a box up, call Layout so
// that it has its rectangle and, when editable, its edit window, then act and call Pump before
// they look at the result.
class ControlComboBoxTest : public FieldTest {
protected:
    // Items are added in the order given, so their indexes count from 0, and an empty list makes a
    // box without items. The toolbar holds the control, so the tests do not release the pointer. A
    // second box on the same bar is given an id of its own.
    CJQWControlComboBox* AddCombo(std::initializer_list<const char16_t*> items, int id = 6000)
    {
        auto* combo = dynamic_cast<CJQWControlComboBox*>(m_toolBar->GetControls()->Add(JQW_CONTROL_COMBO, id));
        EXPECT_NE(combo, nullptr);
        for (const char16_t* item : items)
            combo->AddString(item);
        return combo;
    }
};

} // namespace

// "Ap" begins both items, yet Apricot is expected, as the search starts at item 1. The completion
// stands selected behind the two typed letters, so that further typing replaces it. Backspace
// removes just that selection; if it completed again, the user could not get back to "Ap".
TEST_F(ControlComboBoxTest, TypedTextCompletesFromTheSecondItemOnAndBackspaceDoesNot)
{
    CJQWControlComboBox* combo = AddCombo({ u"Apple", u"Apricot" });
    combo->SetDropDown(TRUE);
    combo->SetAutoComplete(TRUE);
    Layout();
    ASSERT_NE(combo->GetEditCtrl(), nullptr);
    ASSERT_TRUE(combo->GetEditCtrl()->GetSafeHwnd());
    // A point near the left end lies in the edit part and gives it the focus; other tests click 6
    // pixels from the right end to hit the arrow.
    testkit::Click(Client(combo, 30, 8));
    Pump();
    ASSERT_TRUE(combo->IsFocused());
    testkit::TypeText(u"Ap");
    Pump();
    EXPECT_EQ(combo->GetEditText(), CString(u"Apricot")) << "the search starts after item 0 and wraps";
    DWORD start = 0, end = 0;
    combo->GetEditCtrl()->SendMessage(EM_GETSEL, WPARAM(&start), LPARAM(&end));
    // Taking the smaller and the larger value makes the check independent of the direction in
    // which the text was selected.
    EXPECT_EQ(std::min(start, end), 2u);
    EXPECT_EQ(std::max(start, end), 7u) << "the completed five letters are selected";

    testkit::Key(VK_BACK);
    Pump();
    EXPECT_EQ(combo->GetEditText(), CString(u"Ap")) << "Backspace does not complete again";
}

// With a single item, a search that starts after item 0 has to wrap round to item 0 again, or the
// box would complete nothing.
TEST_F(ControlComboBoxTest, OnlyItemCompletesToItself)
{
    CJQWControlComboBox* combo = AddCombo({ u"Apple" });
    combo->SetDropDown(TRUE);
    combo->SetAutoComplete(TRUE);
    Layout();
    testkit::Click(Client(combo, 30, 8));
    Pump();
    testkit::TypeText(u"Ap");
    Pump();
    EXPECT_EQ(combo->GetEditText(), CString(u"Apple"));
}

// The height is the number of rows shown times the row height plus 4 pixels of frame, where the
// rows are the items limited by the drop-down count and at least one. With rows of 16 pixels,
// three items give 52, a limit of 2 gives 36 and an empty list gives 20. The width is the
// control's until SetWidth gives the list its own.
TEST_F(ControlComboBoxTest, ListHeightFollowsTheItemsAndWidthTheControl)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    Layout();
    CJQWControlComboBoxList* list = combo->GetListBar();
    ASSERT_NE(list, nullptr);
    // The row height is asked of the list window instead of being written down here, so the
    // expected sizes hold whatever height the rows have.
    const int item = int(::SendMessageW(list->GetListWindow(), LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(item, 0);
    m_toolBar->OpenControlPopup(combo->GetIndex());
    Pump();
    ASSERT_TRUE(list->IsVisible());
    EXPECT_EQ(list->CalcListSize(), CSize(combo->GetRect().Width(), 3 * item + 4)) << "12 allowed, 3 there";
    combo->SetDropDownItemCount(2);
    EXPECT_EQ(list->CalcListSize().cy, 2 * item + 4);
    list->SetWidth(150);
    EXPECT_EQ(list->CalcListSize().cx, 150);
    // An index of -1 opens nothing and closes the list that is open.
    m_toolBar->OpenControlPopup(-1);
    Pump();
    EXPECT_FALSE(list->IsVisible());

    CJQWControlComboBox* empty = AddCombo({}, 6001);
    Layout();
    m_toolBar->OpenControlPopup(empty->GetIndex());
    Pump();
    EXPECT_EQ(empty->GetListBar()->CalcListSize().cy, item + 4) << "an empty list is one row high";
    m_toolBar->OpenControlPopup(-1);
    Pump();
}

TEST_F(ControlComboBoxTest, ItemsRoundTripThroughASavedLayout)
{
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt Tests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                  nullptr),
        ERROR_SUCCESS);
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    {
        // The exchange objects are reference counted: they are made with new and given back with
        // InternalRelease. The saving one is released before a loading one is made on the same
        // key.
        auto* save = new CJQWPropExchangeRegistry(FALSE, root, u"Combo");
        combo->GetListBar()->DoPropExchange(save);
        save->InternalRelease();
    }
    {
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"Combo");
        // Looks at the stored form itself before any list loads it: the strings are in a child
        // section with a count and keys numbered from 0, so Item1 is the second string. The child
        // section is a counted object of its own and is released before its parent.
        CJQWPropExchange* items = load->OpenChildSection(u"Items");
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->LoadCount(), DWORD_PTR(3));
        CString second;
        ExchangeString(items, u"Item1", second, u"");
        EXPECT_EQ(second, CString(u"Green"));
        items->InternalRelease();
        load->InternalRelease();
    }
    // This list belongs to no combo box, so its three items can only come from the registry.
    auto* copy = new CJQWControlComboBoxList;
    {
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"Combo");
        copy->DoPropExchange(load);
        load->InternalRelease();
    }
    // Stops the test if the count is wrong, because the loop below reads items 0 to 2.
    ASSERT_EQ(copy->GetCount(), 3);
    const char16_t* expected[] = { u"Red", u"Green", u"Blue" };
    for (int i = 0; i < 3; ++i) {
        CString text;
        copy->GetLBText(i, text);
        EXPECT_EQ(text, CString(expected[i]));
    }
    copy->InternalRelease();
    RegCloseKey(root);
}

TEST_F(ControlComboBoxTest, MouseChoiceNotifiesInThePlatformsOrder)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    Layout();
    // Cleared after the set-up, so that the codes recorded from here on come from the mouse alone.
    m_frame->m_codes.clear();
    const int locks = GetMouseManager()->GetLockCount();
    testkit::Click(Client(combo, combo->GetRect().Width() - 6, 10));
    Pump();
    CJQWControlComboBoxList* list = combo->GetListBar();
    ASSERT_TRUE(list->IsVisible());
    // An open list holds one lock of the mouse manager, which has to be given back when the list
    // closes; otherwise the count would creep up with each opening.
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks + 1);
    const int item = int(::SendMessageW(list->GetListWindow(), LB_GETITEMHEIGHT, 0, 0));
    // The middle of the second row: with rows of 16 pixels, y is 16 + 8 = 24, well inside Green.
    const POINT green = testkit::ClientPoint(list->GetListWindow(), 10, item + item / 2);
    testkit::MoveTo(green);
    Pump();
    testkit::Click(green);
    Pump();
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(combo->GetListText(), CString(u"Green"));
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);
    std::vector<UINT> codes;
    // Other notifications may arrive in between and are dropped. CBN_SELENDCANCEL is let through
    // although it is not expected, so that a choice reported as both confirmed and cancelled fails
    // the comparison.
    for (UINT code : m_frame->m_codes)
        if (code == CBN_DROPDOWN || code == CBN_SELCHANGE || code == CBN_SELENDOK || code == CBN_CLOSEUP
            || code == CBN_SELENDCANCEL)
            codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<UINT> { CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP }));
}

TEST_F(ControlComboBoxTest, KeysInTheOpenListOfABoxWithoutFocus)
{
    // A click on the arrow opens the list and leaves the box without the focus.
    struct Case {
        const char* name;
        UINT key;
        bool open;
        // The index expected after the key. Each round starts from item 1, so Down gives 2, Up
        // gives 0 and Escape leaves 1.
        int selection;
    };
    const Case cases[] = {
        { "Down moves to the next item", VK_DOWN, true, 2 },
        { "Up moves to the previous item", VK_UP, true, 0 },
        { "Escape closes the list and keeps the choice", VK_ESCAPE, false, 1 },
    };
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    Layout();
    for (const Case& c : cases) {
        combo->SetCurSel(1);
        const int locks = GetMouseManager()->GetLockCount();
        testkit::Click(Client(combo, combo->GetRect().Width() - 6, 10));
        Pump();
        CJQWControlComboBoxList* list = combo->GetListBar();
        ASSERT_TRUE(list->IsVisible()) << c.name;
        // Without the focus on the box, the key has to reach the list by way of the toolbar's
        // tracking and not through an edit window.
        ASSERT_FALSE(combo->IsFocused()) << c.name;
        testkit::Key(int(c.key));
        Pump();
        EXPECT_EQ(list->IsVisible() != FALSE, c.open) << c.name;
        EXPECT_EQ(::IsWindowVisible(list->GetListWindow()) != FALSE, c.open) << c.name;
        EXPECT_EQ(combo->GetCurSel(), c.selection) << c.name;
        // The arrow keys leave the list open and its lock held, so it is closed here before the
        // lock count is compared. Escape has closed it already.
        if (c.open)
            m_toolBar->OpenControlPopup(-1);
        Pump();
        EXPECT_EQ(GetMouseManager()->GetLockCount(), locks) << c.name;
        // Escape steps back one level, as in a submenu: the toolbar keeps the keyboard.
        if (!c.open) {
            EXPECT_TRUE(m_toolBar->IsTrackingMode()) << c.name;
        }
        // Ends the tracking that Escape leaves running on the toolbar, so that the next round
        // begins with an empty track array.
        GetMouseManager()->ClosePopups();
        Pump();
        EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty()) << c.name;
    }
}

TEST_F(ControlComboBoxTest, OpeningTheListSelectsTheItemTheTextBegins)
{
    struct Case {
        const char* name;
        const char16_t* text;
        int selection;
        // The row expected at the top of the list, where -1 means that it is not checked.
        int top;
    };
    const Case cases[] = {
        { "the exact item", u"Blue", 2, -1 },
        { "the first item the text begins, brought to the top", u"Gre", 1, 1 },
        { "none", u"Xyz", -1, -1 },
    };
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue", u"Cyan", u"Magenta", u"Yellow" });
    combo->SetDropDown(TRUE);
    // Six items with three rows to show them leave room to scroll, so Green, item 1, can stand at
    // the top. With the usual limit of 12 rows they would all fit and the top index would stay 0.
    combo->SetDropDownItemCount(3);
    Layout();
    for (const Case& c : cases) {
        combo->SetEditText(c.text);
        m_toolBar->OpenControlPopup(combo->GetIndex());
        Pump();
        const HWND list = combo->GetListBar()->GetListWindow();
        ASSERT_TRUE(::IsWindowVisible(list));
        // The list window answers -1 when no row is selected, which is what the text "Xyz" has to
        // lead to.
        EXPECT_EQ(int(::SendMessageW(list, LB_GETCURSEL, 0, 0)), c.selection) << c.name;
        if (c.top >= 0) {
            EXPECT_EQ(int(::SendMessageW(list, LB_GETTOPINDEX, 0, 0)), c.top) << c.name;
        }
        m_toolBar->OpenControlPopup(-1);
        Pump();
    }
}

TEST_F(ControlComboBoxTest, DestroyingAFocusedBoxGivesTheLockBack)
{
    const int locks = GetMouseManager()->GetLockCount();
    CJQWControlComboBox* combo = AddCombo({ u"Red" });
    combo->SetDropDown(TRUE);
    Layout();
    testkit::Click(Client(combo, 20, 8));
    Pump();
    ASSERT_TRUE(combo->IsFocused());
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks + 1);
    // The window goes away while it still has the focus, without the box being left first. The
    // count is compared with no Pump in between, so the lock has to be given back during the
    // destruction itself.
    combo->GetEditCtrl()->DestroyWindow();
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);
}

// The settings are given values a new box would not have, such as 5 rows in place of 12, so that a
// setting left out of the copy is noticed. The text is read with GetEditTextNoHint, as the box has
// a hint as well and the two must not be confused.
TEST_F(ControlComboBoxTest, ACopyKeepsTheBoxsSettingsTextAndItems)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green" });
    combo->SetDropDown(TRUE);
    combo->SetEditHint(u"Colour");
    combo->SetEditText(u"Teal");
    combo->SetAutoComplete(TRUE);
    combo->SetDropDownItemCount(5);
    combo->SetComboStyle(1);
    combo->EnableShellAutoComplete(0x10000001);
    combo->SetEditIconId(32772);

    CJQWControl* clone = combo->Clone(TRUE);
    auto* copy = dynamic_cast<CJQWControlComboBox*>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDropDown());
    EXPECT_EQ(copy->GetEditHint(), CString(u"Colour"));
    EXPECT_EQ(copy->GetEditTextNoHint(), CString(u"Teal"));
    EXPECT_TRUE(copy->IsAutoComplete());
    EXPECT_EQ(copy->GetDropDownItemCount(), 5);
    EXPECT_EQ(copy->GetComboStyle(), 1);
    EXPECT_EQ(copy->GetShellAutoCompleteFlags(), DWORD(0x10000001));
    EXPECT_EQ(copy->GetEditIconId(), 32772);
    ASSERT_NE(copy->GetListBar(), nullptr);
    // The copy has a list of its own with the items copied into it; with a shared list, a change
    // to one box would alter the other.
    EXPECT_NE(copy->GetListBar(), combo->GetListBar());
    EXPECT_EQ(copy->GetListBar()->GetCount(), 2);
    // The clone was not added to a toolbar, so the reference is the test's to give back.
    clone->InternalRelease();

    // A drop-down list without an edit part stays one.
    CJQWControlComboBox* list = AddCombo({ u"Red" }, 6001);
    CJQWControl* listClone = list->Clone(TRUE);
    EXPECT_FALSE(dynamic_cast<CJQWControlComboBox*>(listClone)->IsDropDown());
    listClone->InternalRelease();
}

TEST_F(ControlComboBoxTest, TheListHasTheThemesFlatFrame)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    Layout();
    m_toolBar->OpenControlPopup(combo->GetIndex());
    Pump();
    const HWND list = combo->GetListBar()->GetListWindow();
    ASSERT_TRUE(::IsWindowVisible(list));
    const testkit::Capture shot = testkit::CaptureWindow(list);
    ASSERT_FALSE(shot.Empty());
    const COLORREF border = GetGlobalPaintManager()->GetColor(43), window = GetGlobalPaintManager()->GetColor(5);
    // Samples the outermost pixel at the top left corner, halfway down the right side and in the
    // middle of the bottom. The next pixel inwards already has the window colour, so the border is
    // one pixel thick.
    for (const POINT& p : { POINT { 0, 0 }, POINT { shot.width - 1, shot.height / 2 }, POINT { shot.width / 2, shot.height - 1 } })
        EXPECT_EQ(shot.ColorAt(p.x, p.y), border) << p.x << "," << p.y;
    EXPECT_EQ(shot.ColorAt(1, 1), window);
    EXPECT_EQ(shot.ColorAt(1, shot.height - 2), window);
    m_toolBar->OpenControlPopup(-1);
    Pump();
}

TEST_F(ControlComboBoxTest, TheListOpensAboveABoxNearTheBottomOfTheWorkArea)
{
    ScopedSystemModel model;
    model.Edit().monitors = { { { 0, 0, 1024, 768 }, { 0, 0, 1024, 768 } } };
    // With the frame's top at 700 on a screen 768 high, at most 68 pixels remain below it, and the
    // box takes part of them. Four rows and the frame do not fit under the box, so the list has to
    // go above.
    m_frame->MoveWindow(20, 700, 600, 300);
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue", u"Cyan" });
    Layout();
    m_toolBar->OpenControlPopup(combo->GetIndex());
    Pump();
    const HWND list = combo->GetListBar()->GetListWindow();
    ASSERT_TRUE(::IsWindowVisible(list));
    CRect box = combo->GetRect();
    // The control's rectangle is in the toolbar's client coordinates and the list's window
    // rectangle in screen coordinates, so the first is converted before they are compared.
    m_toolBar->ClientToScreen(&box);
    CRect opened;
    ::GetWindowRect(list, &opened);
    EXPECT_LE(opened.bottom, box.top);
    EXPECT_LE(opened.bottom, 768);
    EXPECT_EQ(opened.left, box.left);
    m_toolBar->OpenControlPopup(-1);
    Pump();
}

TEST_F(ControlComboBoxTest, TheWheelScrollsAnOpenList)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue", u"Cyan", u"Magenta", u"Yellow" });
    // Two rows for six items, as a list that shows all its items has nothing to scroll.
    combo->SetDropDownItemCount(2);
    Layout();
    m_toolBar->OpenControlPopup(combo->GetIndex());
    Pump();
    const HWND list = combo->GetListBar()->GetListWindow();
    ASSERT_TRUE(::IsWindowVisible(list));
    EXPECT_EQ(::SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    // The pointer has to be over the list for the wheel to be meant for it; a negative step turns
    // the wheel towards the user and scrolls down.
    testkit::MoveTo(testkit::ClientPoint(list, 5, 5));
    testkit::Wheel(-1);
    MSG msg;
    // Empties the queue by hand and offers each message to the pretranslate walk first, as the
    // framework's own message loop does. A message that the walk takes is not dispatched again.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    EXPECT_GT(::SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_TRUE(::IsWindowVisible(list));
    m_toolBar->OpenControlPopup(-1);
    Pump();
}

TEST_F(ControlComboBoxTest, ToolbarWithFieldsAndAnOpenList)
{
    CJQWControlEdit* edit = dynamic_cast<CJQWControlEdit*>(m_toolBar->GetControls()->Add(JQW_CONTROL_EDIT, 5000));
    ASSERT_NE(edit, nullptr);
    edit->SetEditHint(u"Width");
    edit->ShowSpinButtons(TRUE);
    edit->SetWidth(80);
    CJQWControlComboBox* combo = AddCombo({ u"JPEG", u"PNG", u"GIF", u"BMP" });
    combo->SetCurSel(1);
    Layout();
    m_toolBar->OpenControlPopup(combo->GetIndex());
    Pump();
    ASSERT_TRUE(combo->GetListBar()->IsVisible());
    // A point 3 pixels into the third row, so that the picture has the pointer on GIF while PNG is
    // the box's current choice. With rows of 16 pixels, y is 35.
    const POINT gif = testkit::ClientPoint(combo->GetListBar()->GetListWindow(), 10,
        int(::SendMessageW(combo->GetListBar()->GetListWindow(), LB_GETITEMHEIGHT, 0, 0)) * 2 + 3);
    testkit::MoveTo(gif);
    Pump();
    ::UpdateWindow(combo->GetListBar()->GetListWindow());
    Pump();
    RECT area;
    m_frame->GetWindowRect(&area);
    // Only the top 110 pixels of the frame's rectangle are compared with the stored picture.
    area.bottom = area.top + 110;
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(area),
        std::string(VORNALT_TEST_DATA_DIR) + "/toolbar_fields_open_list.png"));
    m_toolBar->OpenControlPopup(-1);
    Pump();
}

// Both rounds read the same stored keys and differ only in the schema set on the loading exchange.
// Under schema 8 the keys for the hint, the completion flags, the icon and the row count are
// present but must be passed over, which leaves the defaults. The width and the drop-down setting
// are read under both.
TEST_F(ControlComboBoxTest, EveryKeyOfTheBoxIsSavedAndOlderLayoutsTakeTheDefaults)
{
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt Tests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                  nullptr),
        ERROR_SUCCESS);
    CJQWControlComboBox* combo = AddCombo({ u"Red" });
    combo->SetDropDown(FALSE);
    combo->SetWidth(160);
    combo->SetEditHint(u"Colour");
    combo->EnableShellAutoComplete(0x10000001);
    combo->SetAutoComplete(TRUE);
    combo->SetEditIconId(32772);
    combo->SetDropDownItemCount(5);
    {
        auto* save = new CJQWPropExchangeRegistry(FALSE, root, u"ComboKeys");
        combo->DoPropExchange(save);
        save->InternalRelease();
    }
    for (UINT schema : { 8u, 9u }) {
        SCOPED_TRACE(schema);
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"ComboKeys");
        // Set before the exchange, because the box decides by this number which keys it asks for.
        load->SetSchema(schema);
        auto* loaded = dynamic_cast<CJQWControlComboBox*>(m_toolBar->GetControls()->Add(JQW_CONTROL_COMBO, 6100 + int(schema)));
        ASSERT_NE(loaded, nullptr);
        loaded->DoPropExchange(load);
        load->InternalRelease();
        const bool newer = schema > 8;
        EXPECT_FALSE(loaded->IsDropDown());
        EXPECT_EQ(loaded->GetWidth(), 160);
        EXPECT_EQ(loaded->GetEditHint(), newer ? CString(u"Colour") : CString());
        EXPECT_EQ(loaded->GetShellAutoCompleteFlags(), newer ? DWORD(0x10000001) : DWORD(0));
        EXPECT_EQ(loaded->IsAutoComplete(), newer ? TRUE : FALSE);
        EXPECT_EQ(loaded->GetEditIconId(), newer ? 32772 : 0);
        EXPECT_EQ(loaded->GetDropDownItemCount(), newer ? 5 : 12);
    }
    RegCloseKey(root);
}

TEST_F(ControlComboBoxTest, TheEditIconStandsInFrontOfTheTextWhichMovesOverForIt)
{
    CJQWControlComboBox* combo = AddCombo({ u"Lime" });
    // Without an edit part there is no edit window, so the toolbar draws the text itself and it
    // can be compared in captures of the toolbar's client area.
    combo->SetDropDown(FALSE);
    combo->SetWidth(140);
    combo->SetCurSel(0);
    Layout();
    const CRect r = combo->GetRect();
    const testkit::Capture plain = testkit::CaptureClient(m_toolBar->GetSafeHwnd());
    combo->SetEditIconId(32772);
    Layout();
    // The columns below are compared at the same coordinates in both captures, which makes sense
    // only if the icon has not changed the control's rectangle.
    ASSERT_EQ(combo->GetRect(), r);
    const testkit::Capture withIcon = testkit::CaptureClient(m_toolBar->GetSafeHwnd());
    CJQWImageManagerIcon* icon = combo->GetEditIcon();
    ASSERT_NE(icon, nullptr);
    // The distance the text has to move, the icon's width and a gap of 2 pixels: 18 for an icon 16
    // wide.
    const int shift = icon->GetWidth() + 2;

    // The first column with text in the plain field: a pixel within 64 of the text's colour in each
    // channel, as anti-aliased glyphs may have none wholly of it.
    const COLORREF text = m_bars->GetPaintManager()->GetColor(COLOR_WINDOWTEXT);
    auto ink = [text](COLORREF c) {
        return std::abs(GetRValue(c) - GetRValue(text)) <= 64 && std::abs(GetGValue(c) - GetGValue(text)) <= 64
            && std::abs(GetBValue(c) - GetBValue(text)) <= 64;
    };
    int first = -1;
    // Goes through the columns from the left and stops at the first one with a text pixel. Three
    // pixels at the top and bottom are left out to keep the frame from being taken for text.
    for (int x = r.left; x < r.right && first < 0; ++x)
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            if (ink(plain.ColorAt(x, y))) {
                first = x;
                break;
            }
    ASSERT_GE(first, 0);
    // The same text, one icon and two pixels further right.
    int same = 0, columns = 0;
    // A column counts only if all its pixels match the column that lies shift further right in the
    // second capture. Twenty columns from the first ink are compared.
    for (int x = first; x < first + 20; ++x, ++columns) {
        bool column = true;
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            column = column && plain.ColorAt(x, y) == withIcon.ColorAt(x + shift, y);
        same += column;
    }
    EXPECT_EQ(same, columns);
    // Where the text began there is now the icon.
    int changed = 0;
    // Matching text further right would also be found if the space before it were left blank, so
    // more than 20 pixels must have changed where the icon belongs.
    for (int x = first; x < first + icon->GetWidth(); ++x)
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            changed += plain.ColorAt(x, y) != withIcon.ColorAt(x, y);
    EXPECT_GT(changed, 20);
}

TEST_F(ControlComboBoxTest, ResizingWhileCustomizingShowsAnInvertedFrameOnTheScreenUntilReleased)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red" });
    combo->SetWidth(120);
    Layout();
    m_bars->SetCustomizeMode(TRUE);
    Pump();
    // What the screen shows under the frame: the bar without the customize selection, as while
    // the edge is dragged.
    const CRect whole(0, 0, 1024, 768);
    // Captured before the control is selected, since these pixels are the reference for both the
    // inverted and the untouched points.
    const testkit::Capture under = testkit::CaptureScreenRect(whole);
    m_bars->SetCustomizeControl(combo);
    Pump();
    const CRect r = combo->GetRect();
    // Two pixels inside the right edge, where a press takes hold of the edge. Dragging it 30
    // pixels to the right turns the width of 120 into 150.
    const POINT edge = Client(combo, r.Width() - 2, r.Height() / 2);
    const POINT to { edge.x + 30, edge.y };
    // The frame is expected as the complement of what lies under it, channel by channel: 240
    // becomes 15. It can therefore be checked without knowing the colours of the bar.
    auto inverted = [](COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); };
    auto screenAt = [&](POINT client) {
        ::MapWindowPoints(m_toolBar->GetSafeHwnd(), nullptr, &client, 1);
        return client;
    };
    bool checked = false;
    // Both steps are queued ahead of the press and run while messages are pumped. The first moves
    // the pointer; the second looks at the screen with the button still down and then releases it,
    // which ends the drag.
    Idle().Then([&] { testkit::MoveTo(to); });
    Idle().Then([&] {
        const testkit::Capture screen = testkit::CaptureScreenRect(whole);
        // Two-pixel bands along the control's top, bottom and left edges and the new right one.
        for (const POINT band : { POINT { r.left + 10, r.top }, POINT { r.left + 10, r.top + 1 },
                 POINT { r.left + 10, r.bottom - 1 }, POINT { r.left + 1, r.top + 5 }, POINT { r.right + 29, r.top + 5 },
                 POINT { r.right + 28, r.top + 5 } }) {
            SCOPED_TRACE(testing::Message() << band.x << "," << band.y);
            const POINT s = screenAt(band);
            EXPECT_EQ(screen.ColorAt(s.x, s.y), inverted(under.ColorAt(s.x, s.y)));
        }
        // Inside the bands, and at the old right edge, the windows show through.
        for (const POINT plain : { POINT { r.left + 10, r.top + 2 }, POINT { r.left + 2, r.top + 5 },
                 POINT { r.right - 1, r.top + 5 } }) {
            SCOPED_TRACE(testing::Message() << plain.x << "," << plain.y);
            const POINT s = screenAt(plain);
            EXPECT_EQ(screen.ColorAt(s.x, s.y), under.ColorAt(s.x, s.y));
        }
        // Shows after the Pump that the step really ran; without it the test could pass with none
        // of the pixels compared.
        checked = true;
        testkit::Release(to);
    });
    testkit::Press(edge);
    Pump();
    EXPECT_TRUE(checked);
    // The drag must let go of the mouse capture along with the button.
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(combo->GetWidth(), 150);
    // The desktop is unlocked again.
    EXPECT_TRUE(::LockWindowUpdate(::GetDesktopWindow()));
    ::LockWindowUpdate(nullptr);
    m_bars->SetCustomizeMode(FALSE);
}

TEST_F(ControlComboBoxTest, AnEntryChosenWithAnArrowInTheOpenListIsReplacedByTyping)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green" });
    combo->SetDropDown(TRUE);
    Layout();
    testkit::Click(Client(combo, 30, 8));
    Pump();
    ASSERT_TRUE(combo->IsFocused());
    // F4 opens the list from the keyboard and so leaves the focus in the edit part, where the
    // letter typed later has to arrive.
    testkit::Key(VK_F4);
    Pump();
    ASSERT_TRUE(combo->GetListBar()->IsVisible());
    testkit::Key(VK_DOWN);
    Pump();
    // Nothing was chosen before, so the first Down lands on item 0 and copies its text into the
    // field.
    ASSERT_EQ(combo->GetEditText(), CString(u"Red"));
    testkit::TypeText(u"x");
    Pump();
    EXPECT_EQ(combo->GetEditText(), CString(u"x")) << "the chosen text stood selected";
    GetMouseManager()->ClosePopups();
    Pump();
}

TEST_F(ControlComboBoxTest, AnEditableBoxsFieldOffersItsMenuAndIsPickedUpWhileCustomizing)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green" });
    combo->SetDropDown(TRUE);
    Layout();
    ASSERT_NE(combo->GetEditCtrl(), nullptr);
    CRect field;
    combo->GetEditCtrl()->GetWindowRect(&field);

    std::vector<int> items;
    // Filled while the field's menu is open. The step is queued before the right click, finds the
    // menu as the last popup being tracked, notes the ids of its entries and closes it with
    // Escape. If no popup is found, the vector stays empty and the comparison fails.
    Idle().Then([&] {
        const auto& tracked = GetMouseManager()->GetTrackArray();
        if (auto* popup = tracked.empty() ? nullptr : dynamic_cast<CJQWPopupBar*>(tracked.back()))
            for (int i = 0; i < popup->GetControlCount(); ++i)
                items.push_back(popup->GetControl(i)->GetID());
        testkit::Key(VK_ESCAPE);
    });
    testkit::Click(field.CenterPoint(), testkit::Button::Right);
    Pump();
    EXPECT_EQ(items, (std::vector<int> { int(ID_EDIT_CUT), int(ID_EDIT_COPY), int(ID_EDIT_PASTE) }))
        << "the right button opens the field's own menu";
    EXPECT_TRUE(combo->IsFocused());
    // The first Escape closed only the menu and the box still has the focus; this one leaves the
    // box before customizing begins.
    testkit::Key(VK_ESCAPE);
    Pump();

    m_bars->SetCustomizeMode(TRUE);
    Pump();
    // The field's position is taken again, in case the change of mode has moved the window.
    combo->GetEditCtrl()->GetWindowRect(&field);
    testkit::Click(field.CenterPoint());
    Pump();
    EXPECT_EQ(m_bars->GetCustomizeControl(), combo) << "a press on the field picks the box up";
    m_bars->SetCustomizeMode(FALSE);
}

TEST_F(ControlComboBoxTest, ARenamedComboMovesItsEditWindowPastTheWiderCaption)
{
    CJQWControlComboBox* combo = AddCombo({ u"Small", u"Large" });
    combo->SetDropDown(TRUE);
    combo->SetStyle(JQW_STYLE_CAPTION);
    combo->SetCaption(CString(u"Size"));
    Layout();
    ASSERT_NE(combo->GetEditCtrl(), nullptr);
    ASSERT_TRUE(combo->GetEditCtrl()->GetSafeHwnd());
    // Measured from the control's own left edge, so that the result reflects only the room taken
    // by the label.
    auto editLeft = [&] {
        CRect window;
        combo->GetEditCtrl()->GetWindowRect(&window);
        m_toolBar->ScreenToClient(&window);
        return window.left - combo->GetRect().left;
    };
    const int before = editLeft();
    // Renamed while customizing: the label widens inside the same field width.
    const CRect rect = combo->GetRect();
    combo->SetCaption(CString(u"Size of the picture"));
    Layout();
    ASSERT_EQ(combo->GetRect(), rect) << "the control keeps its place and width";
    CClientDC dc(m_toolBar);
    // The labels are measured in the font the bar uses, as the device context starts with another
    // one. The old font is selected back before the context goes away.
    CFont* old = dc.SelectObject(GetGlobalPaintManager()->GetRegularFont());
    const int wider = dc.GetTextExtent(CString(u"Size of the picture")).cx - dc.GetTextExtent(CString(u"Size")).cx;
    dc.SelectObject(old);
    // Only the difference of the two labels counts: if they were 24 and 110 pixels wide, the edit
    // window would move by 86 and the margins would cancel out.
    EXPECT_EQ(editLeft(), before + wider) << "the edit window stands after the new label";
}

// The edit window only borrows the font handle. When the paint manager makes new fonts after a
// settings change, the window has to be handed the new handle, or it would go on with one that no
// longer exists.
TEST_F(ControlComboBoxTest, AFieldTakesTheNewBarFontWhenTheSystemsFontsChange)
{
    for (const int type : { JQW_CONTROL_EDIT, JQW_CONTROL_COMBO }) {
        SCOPED_TRACE(type);
        CJQWControl* field = m_toolBar->GetControls()->Add(type, 6000 + type);
        if (auto* combo = dynamic_cast<CJQWControlComboBox*>(field))
            combo->SetDropDown(TRUE);
        Layout();
        HWND edit = nullptr;
        if (auto* combo = dynamic_cast<CJQWControlComboBox*>(field))
            edit = combo->GetEditCtrl()->GetSafeHwnd();
        else
            edit = dynamic_cast<CJQWControlEdit*>(field)->GetEditCtrl()->GetSafeHwnd();
        ASSERT_NE(edit, nullptr);
        {
            // The changed menu font lasts as long as this object, so its effect is checked inside
            // the block.
            ScopedSystemModel model;
            model.Edit().menuFont.lfHeight = -24;
            LRESULT result = 0;
            m_bars->OnFrameMessage(WM_SETTINGCHANGE, 0, 0, &result);
            Pump();
            // Fetched after the change, so this is the new regular font; its height of -24 below
            // shows that it was made from the changed settings.
            const HFONT regular = HFONT(field->GetPaintManager()->GetRegularFont()->m_hObject);
            EXPECT_EQ(HFONT(::SendMessageW(edit, WM_GETFONT, 0, 0)), regular) << "not the font the change deleted";
            LOGFONTW font {};
            ::GetObjectW(regular, sizeof font, &font);
            EXPECT_EQ(font.lfHeight, -24);
        }
        // The model's change has ended, so a second notice makes the bars take up the restored
        // fonts before the next type of field is added.
        m_bars->OnFrameMessage(WM_SETTINGCHANGE, 0, 0, nullptr);
        Pump();
        m_toolBar->GetControls()->Remove(field);
    }
}

TEST_F(ControlComboBoxTest, EscapeWhileFocusedRestoresTheTextAndChoiceOfTheMomentOfFocus)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    combo->SetDropDown(TRUE);
    combo->SetEditHint(u"Colour");
    Layout();
    EXPECT_EQ(combo->GetEditCtrl()->GetText(), CString(u"Colour")) << "an empty field out of focus shows the hint";
    CHARFORMAT2W format {};
    format.cbSize = sizeof format;
    // Asks the rich edit window for its default format, as the hint is told from real text by its
    // grey colour. The size field must be filled in before the message is sent.
    combo->GetEditCtrl()->SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, LPARAM(&format));
    EXPECT_EQ(format.crTextColor, ::GetSysColor(COLOR_GRAYTEXT));
    combo->SetCurSel(1);
    ASSERT_EQ(combo->GetEditText(), CString(u"Green"));

    testkit::Click(Client(combo, 30, 8));
    Pump();
    ASSERT_TRUE(combo->IsFocused());
    // From Green, Down moves the choice to Blue, and typing then replaces the text with "Cy".
    // Choice and text have both left their starting point, so Escape has two things to restore:
    // item 1 and "Green".
    testkit::Key(VK_DOWN);
    Pump();
    ASSERT_EQ(combo->GetCurSel(), 2);
    testkit::TypeText(u"Cy");
    Pump();
    ASSERT_EQ(combo->GetEditText(), CString(u"Cy"));
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(combo->IsFocused());
    EXPECT_EQ(combo->GetEditText(), CString(u"Green"));
    EXPECT_EQ(combo->GetCurSel(), 1);

    // With an empty text the field shows its hint again, which sets up the check that the hint is
    // gone once the user can type.
    combo->SetEditText(CString());
    testkit::Click(Client(combo, 30, 8));
    Pump();
    EXPECT_EQ(combo->GetEditCtrl()->GetText(), CString()) << "focusing empties the hint";
    testkit::Key(VK_ESCAPE);
    Pump();
}

TEST_F(ControlComboBoxTest, AListWithoutAFieldThatLosesTheFocusUnconfirmedTakesItsChoiceBack)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    Layout();
    combo->SetCurSel(0);
    // The box is reached by keyboard: the bar takes the focus, the box is selected on it and
    // Return enters the box. No list is opened on the way.
    ASSERT_TRUE(m_bars->SetFocusToBar(m_toolBar, 0));
    m_toolBar->SetSelected(combo->GetIndex(), TRUE);
    m_frame->m_codes.clear();
    testkit::Key(VK_RETURN);
    Pump();
    ASSERT_TRUE(combo->IsFocused());
    testkit::Key(VK_DOWN);
    Pump();
    // Down changes the choice at once, before anything confirms it, so there is something for
    // Escape to take back.
    ASSERT_EQ(combo->GetCurSel(), 1);
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(combo->IsFocused());
    EXPECT_EQ(combo->GetCurSel(), 0);
    std::vector<UINT> codes;
    for (UINT code : m_frame->m_codes)
        if (code == CBN_SETFOCUS || code == CBN_SELENDOK || code == CBN_SELENDCANCEL || code == CBN_KILLFOCUS)
            codes.push_back(code);
    // The cancel has to be reported before the loss of focus. CBN_SELENDOK passes the filter too,
    // so a confirmation sent by mistake would be seen; the selection change made by Down is
    // filtered out.
    EXPECT_EQ(codes, (std::vector<UINT> { CBN_SETFOCUS, CBN_SELENDCANCEL, CBN_KILLFOCUS }));
    // Escape left the box but not the toolbar's tracking, which is ended here.
    m_toolBar->SetTrackingMode(0, FALSE, FALSE);
    Pump();
}

// A press on another button of the bar while the list is open is no press lost: the list closes
// unchosen and the button runs.
TEST_F(ControlComboBoxTest, APressOnAnotherButtonWhileTheListIsOpenClosesItAndRunsTheButton)
{
    CJQWControlComboBox* combo = AddCombo({ u"Red", u"Green", u"Blue" });
    CJQWControl* go = m_toolBar->GetControls()->Add(JQW_CONTROL_BUTTON, 5200);
    go->SetCaption(CString(u"Go"));
    go->SetStyle(JQW_STYLE_CAPTION);
    go->SetFlags(go->GetFlags() | jqwFlagNoUpdate);
    Layout();
    m_frame->m_codes.clear();
    const int locks = GetMouseManager()->GetLockCount();
    testkit::Click(Client(combo, combo->GetRect().Width() - 6, 10));
    Pump();
    CJQWControlComboBoxList* list = combo->GetListBar();
    ASSERT_TRUE(list->IsVisible());
    // A single click has to do both things: close the open list and run the button under the
    // pointer.
    testkit::Click(Client(go, go->GetRect().Width() / 2, go->GetRect().Height() / 2));
    Pump();
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(GetMouseManager()->GetLockCount(), locks);
    // All recorded codes are compared without a filter, so nothing else may be sent. The cancelled
    // choice and the closing come before the button's command, which therefore runs with the list
    // already gone.
    EXPECT_EQ(m_frame->m_codes, (std::vector<UINT> { CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, UINT(JQW_CN_EXECUTE) }));
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
}
