// The gallery on a toolbar: its item layout and scrolling limits, the keys, the mouse and the wheel
// through injected input with the preview notifications they cause, the search of the combo-box
// list operations, its saved settings, and the combo box whose drop-down is a gallery.
#include "GallerySite.h"

#include "platform/base/Registry.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/WinEvents.h"
#include "platform/user/ControlMessages.h"
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ToolTipContext.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/controls/persist/PropExchangeRegistry.h"
#include "platform/framework/File.h"


#include <gtest/gtest.h>

#include <algorithm>

using gallerytest::GalleryTest;

namespace {

using Codes = std::vector<UINT>;

// All three pointers are borrowed. The toolbar keeps the combo box, the combo box's reference
// keeps the popup bar, and the gallery lives among that bar's controls, so a test must not release
// any of them.
struct GalleryCombo {
    CJQWControlComboBox* combo = nullptr;
    CJQWControlComboBoxGalleryPopupBar* popup = nullptr;
    CJQWControlGallery* gallery = nullptr;
};

// A combo box (6000) on `toolBar` whose drop-down is a 160 x 80 gallery (7001) of `items`; the
// gallery stays null when either control cannot be made.
GalleryCombo AddGalleryCombo(CJQWToolBar* toolBar, CJQWCommandBars* bars, CJQWGalleryItemCollection* items)
{
    GalleryCombo added;
    added.combo = dynamic_cast<CJQWControlComboBox*>(toolBar->GetControls()->Add(JQW_CONTROL_COMBO, 6000));
    // On this path the popup and gallery stay null too, which is why callers need to test only
    // `gallery` before using the rest.
    if (!added.combo)
        return added;
    // The new object arrives with a reference that belongs to this function; it is given up below,
    // once the combo box has the bar.
    added.popup = static_cast<CJQWControlComboBoxGalleryPopupBar*>(
        RUNTIME_CLASS(CJQWControlComboBoxGalleryPopupBar)->CreateObject());
    added.popup->SetCommandBars(bars);
    auto* gallery = dynamic_cast<CJQWControlGallery*>(added.popup->GetControls()->Add(JQW_CONTROL_GALLERY, 7001));
    // The cast gives null both when Add fails and when it returns another control type. The popup
    // is still attached in that case, and only the null `gallery` tells the caller.
    if (gallery) {
        gallery->SetItems(items);
        // Nothing handles command 7001 here; the bar's command update would disable it.
        gallery->SetFlags(gallery->GetFlags() | jqwFlagNoUpdate);
        gallery->SetWidth(160);
        gallery->SetHeight(80);
    }
    added.combo->SetCommandBar(added.popup);
    // This must follow SetCommandBar. From here on the combo box's own reference is what keeps the
    // popup alive, and `added.popup` is a plain pointer to it.
    added.popup->InternalRelease();
    added.gallery = gallery;
    return added;
}

// Child ids count from 1, so item index i is child i + 1, while 0 means the accessible object
// itself.
VARIANT Child(LONG id)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Takes ownership of the string: the text is copied before SysFreeString frees it, so a caller
// must not use or free `text` afterwards. Null gives an empty string, and freeing null does
// nothing.
CString Take(BSTR text)
{
    CString result(text ? text : u"");
    SysFreeString(text);
    return result;
}

} // namespace

// The records run parallel to the item collection, labels included: label 0, items 1 to 3, label
// 4, item 5. Hiding the labels empties their rectangles but keeps their indexes.
TEST_F(GalleryTest, LabelsTakeAFullRowAndHiddenLabelsTakeNoRoom)
{
    m_items->AddLabel(u"Shapes");
    AddItems(3);
    m_items->AddLabel(u"Lines");
    AddItems(1, 3);
    Layout(120, 120);
    const CRect r = m_gallery->GetItemsRect();
    ASSERT_EQ(r.Width(), 120 - ::GetSystemMetrics(SM_CXVSCROLL)) << "two 40-pixel items fit a row";
    // A reference, not a copy: the checks after Reposition read the new layout through the same
    // name.
    const auto& records = m_gallery->GetItemPositions();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].rcItem, CRect(r.left, r.top, r.right, r.top + 19));
    EXPECT_TRUE(records[0].bBeginRow);
    EXPECT_EQ(records[1].rcItem, CRect(r.left, r.top + 20, r.left + 40, r.top + 40)) << "a 1-pixel gap after the label";
    EXPECT_EQ(records[2].rcItem, CRect(r.left + 40, r.top + 20, r.left + 80, r.top + 40));
    EXPECT_EQ(records[3].rcItem, CRect(r.left, r.top + 40, r.left + 40, r.top + 60));
    EXPECT_EQ(records[4].rcItem, CRect(r.left, r.top + 60, r.right, r.top + 79)) << "the open row closes first";
    EXPECT_EQ(records[5].rcItem.top, r.top + 80);
    // Five rows of 20: label with its gap 0-20, items 20-40 and 40-60, label with its gap 60-80,
    // last item 80-100.
    EXPECT_EQ(m_gallery->GetItemsHeight(), 100);
    EXPECT_EQ(m_gallery->HitTestItem(CPoint(r.left + 5, r.top + 5)), -1) << "a label is never hit";

    m_gallery->ShowLabels(FALSE);
    m_gallery->Reposition();
    EXPECT_TRUE(records[0].rcItem.IsRectEmpty());
    EXPECT_TRUE(records[4].rcItem.IsRectEmpty());
    EXPECT_EQ(records[1].rcItem.top, r.top);
    // Items 1 and 2 fill the first row, so 3 and 5 share the second one. Two rows of 20 give the
    // height of 40 checked below.
    EXPECT_EQ(records[5].rcItem, CRect(r.left + 40, r.top + 20, r.left + 80, r.top + 40))
        << "a hidden label does not break the row";
    EXPECT_EQ(m_gallery->GetItemsHeight(), 40);

    FocusGallery();
    // Index 0 is still the hidden label, so the first item the keys can reach is 1 and the last is
    // 5.
    EXPECT_EQ(m_gallery->GetHotItem(), 1) << "the first item that is not a label";
    testkit::Key(VK_END);
    Pump();
    EXPECT_EQ(m_gallery->GetHotItem(), 5);
}

// A width of 0 means the rest of a fresh row, and an item too wide for a row is neither shrunk nor
// moved again. The records hold these unclipped rectangles in content coordinates; GetItemRect is
// the one that applies scrolling and clipping.
TEST_F(GalleryTest, ZeroWidthItemsTakeTheRowAndWideItemsStartOne)
{
    AddItems(5);
    m_items->GetItem(1)->SetSize(CSize(0, 20));
    m_items->GetItem(3)->SetSize(CSize(90, 20));
    m_items->GetItem(4)->SetSize(CSize(200, 20));
    Layout(120, 60);
    const CRect r = m_gallery->GetItemsRect();
    const auto& records = m_gallery->GetItemPositions();
    struct Case {
        int index;
        CRect rect;
        BOOL beginsRow;
    } cases[] = {
        { 0, CRect(r.left, r.top, r.left + 40, r.top + 20), TRUE },
        { 1, CRect(r.left, r.top + 20, r.right, r.top + 40), TRUE },          // width 0: the whole row
        { 2, CRect(r.left, r.top + 40, r.left + 40, r.top + 60), TRUE },      // nothing fits after it
        { 3, CRect(r.left, r.top + 60, r.left + 90, r.top + 80), TRUE },      // wider than what is left
        { 4, CRect(r.left, r.top + 80, r.left + 200, r.top + 100), TRUE },    // wider than the row: stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(records[size_t(c.index)].rcItem, c.rect) << "item " << c.index;
        EXPECT_EQ(records[size_t(c.index)].bBeginRow, c.beginsRow) << "item " << c.index;
    }
    // Five rows of 20 make 100 pixels in a 60-pixel view, so 40 is the largest position. Item 4
    // moves from 80 to 40, and its 200-pixel width is cut at the right edge of the items.
    m_gallery->SetScrollPos(40);
    EXPECT_EQ(m_gallery->GetItemRect(4), CRect(r.left, r.top + 40, r.right, r.top + 60))
        << "the visible rectangle is scrolled and clipped to the items";
}

// Twenty items, two to a row, make ten rows of 20 pixels. The limit is the content less the view,
// 200 - 60 = 140. Position 35 is kept as asked, so positions are not rounded to whole rows.
TEST_F(GalleryTest, ScrollPositionStaysBetweenZeroAndTheLastPage)
{
    AddItems(20);
    Layout(120, 60);
    ASSERT_EQ(m_gallery->GetItemsRect().Height(), 60);
    ASSERT_EQ(m_gallery->GetItemsHeight(), 200);
    const struct {
        int asked, expected;
    } cases[] = { { -10, 0 }, { 35, 35 }, { 1000, 140 }, { 140, 140 }, { 0, 0 } };
    for (const auto& c : cases) {
        m_gallery->SetScrollPos(c.asked);
        EXPECT_EQ(m_gallery->GetScrollPos(), c.expected) << "asked " << c.asked;
    }
    // The gallery is left scrolled to 100 before its content shrinks to a single 20-pixel row, so
    // the position has to come back to 0 from a value the new content cannot hold.
    m_gallery->SetScrollPos(100);
    m_items->RemoveAll();
    AddItems(2);
    m_gallery->Reposition();
    m_gallery->SetScrollPos(30);
    EXPECT_EQ(m_gallery->GetScrollPos(), 0) << "items lower than the view never scroll";
    // Two items give records 0 and 1, so both 2 and -1 lie outside. A refused index returns -1,
    // while a successful call returns 0.
    EXPECT_EQ(m_gallery->SetTopIndex(2), -1) << "one past the last record";
    EXPECT_EQ(m_gallery->SetTopIndex(-1), -1);
}

TEST_F(GalleryTest, KeysMoveTheHotItemAndScrollItIntoView)
{
    AddItems(20);
    Layout(120, 60);
    FocusGallery();
    EXPECT_EQ(m_gallery->GetHotItem(), 0);
    // Getting the focus makes item 0 hot and starts the preview, with no mouse over the items.
    EXPECT_EQ(m_frame->PreviewCodes(), (Codes { JQW_GN_PREVIEWSTART, JQW_GN_PREVIEWCHANGE }));

    // The steps build on each other: each row starts at the hot item and scroll position the row
    // before it left, so a step cannot be moved or dropped alone. For Page Down from item 0, rows
    // start at 0, 20 and 40 within the 60-pixel view, and the last item of the row at 40 is 5. End
    // reaches row 180-200, and 200 - 60 gives the scroll of 140.
    const struct {
        int key;
        int hot;
        int scroll;
        const char* what;
    } steps[] = {
        { VK_RIGHT, 1, 0, "Right" },
        { VK_RIGHT, 0, 0, "Right at the row's end wraps to its first item" },
        { VK_DOWN, 2, 0, "Down keeps the column" },
        { VK_END, 19, 140, "End: the last item, scrolled to the bottom" },
        { VK_HOME, 0, 0, "Home" },
        { VK_NEXT, 5, 0, "Page Down: the farthest item less than a view below" },
        { VK_PRIOR, 0, 0, "Page Up" },
        { VK_LEFT, 1, 0, "Left at the row's start wraps to its last item" },
    };
    for (const auto& step : steps) {
        testkit::Key(step.key);
        Pump();
        EXPECT_EQ(m_gallery->GetHotItem(), step.hot) << step.what;
        EXPECT_EQ(m_gallery->GetScrollPos(), step.scroll) << step.what;
    }

    m_gallery->SetHotItem(0);
    // The hook is called directly from here on because its result matters: 1 means the gallery
    // used the key, 0 leaves it to the bar. Item 0 has no row above it, so the hot item stays.
    EXPECT_EQ(m_gallery->OnHookKeyDown(VK_UP, 0), 0) << "Up at the top row leaves the key to the bar";
    EXPECT_EQ(m_gallery->GetHotItem(), 0);
    // Item 18 opens the last row, so Tab still has one item to go to before it runs out at 19.
    m_gallery->SetHotItem(18);
    EXPECT_EQ(m_gallery->OnHookKeyDown(VK_TAB, 0), 1);
    EXPECT_EQ(m_gallery->GetHotItem(), 19);
    EXPECT_EQ(m_gallery->OnHookKeyDown(VK_TAB, 0), 0) << "Tab on the last item does not wrap";
    EXPECT_EQ(m_gallery->GetHotItem(), 19);
}

// The hot item follows the mouse at once, but the preview waits for the hover delay. Once a
// preview runs, another item is reported without a new wait, and a click ends it by applying.
TEST_F(GalleryTest, HoverStartsThePreviewAndExecutingEndsIt)
{
    AddItems(20);
    Layout(120, 60);
    testkit::MoveTo(ItemPoint(0));
    Pump();
    EXPECT_EQ(m_gallery->GetHotItem(), 0);
    testkit::MoveTo(ItemPoint(1));
    Pump();
    EXPECT_EQ(m_gallery->GetHotItem(), 1);
    // Advancing by 199 and then by 1 pins the delay at exactly 200: nothing may be sent before
    // that, and both notifications must come when it is reached.
    Clock().Advance(199);
    Pump();
    EXPECT_TRUE(m_frame->PreviewCodes().empty()) << "no preview before the hover delay";
    Clock().Advance(1);
    Pump();
    EXPECT_EQ(m_frame->PreviewCodes(), (Codes { JQW_GN_PREVIEWSTART, JQW_GN_PREVIEWCHANGE }));

    testkit::MoveTo(ItemPoint(2));
    Pump();
    EXPECT_EQ(m_gallery->GetHotItem(), 2);
    EXPECT_EQ(m_frame->PreviewCodes(), (Codes { JQW_GN_PREVIEWSTART, JQW_GN_PREVIEWCHANGE, JQW_GN_PREVIEWCHANGE }))
        << "moving within a preview only reports the change";

    // The click lands on the item already being previewed, so no further change is reported; the
    // one new code is the apply.
    testkit::Click(ItemPoint(2));
    Pump();
    EXPECT_EQ(m_frame->PreviewCodes(),
        (Codes { JQW_GN_PREVIEWSTART, JQW_GN_PREVIEWCHANGE, JQW_GN_PREVIEWCHANGE, JQW_GN_PREVIEWAPPLY }))
        << "executing ends the preview without a cancel";
    EXPECT_EQ(m_frame->m_executed, (std::vector<int> { 2 }));
    EXPECT_FALSE(m_gallery->IsPreviewActive());
}

TEST_F(GalleryTest, LeavingTheItemsCancelsThePreview)
{
    AddItems(20);
    Layout(120, 60);
    const CRect items = m_gallery->GetItemsRect();
    // Two 40-pixel items use 80 pixels of the row, and what remains before the scroll bar belongs
    // to the gallery but to no item. The second exit leaves the bar altogether, and the two differ
    // in what becomes of the hot item.
    ASSERT_EQ(m_gallery->HitTestItem(CPoint(items.right - 3, items.top + 5), nullptr), -1) << "room beside a row";
    const struct {
        const char* where;
        POINT point;
        bool hidden; // leaving the bar keeps the hot item without drawing it
    } exits[] = {
        { "onto the gallery beside the items", Screen(CPoint(items.right - 3, items.top + 5)), false },
        { "off the bar", testkit::ClientPoint(m_frame->GetSafeHwnd(), 200, 250), true },
    };
    for (const auto& exit : exits) {
        SCOPED_TRACE(exit.where);
        // Each pass starts its own preview on item 2; advancing by 300 is more than the hover
        // delay of 200.
        testkit::MoveTo(ItemPoint(2));
        Pump();
        Clock().Advance(300);
        Pump();
        ASSERT_TRUE(m_gallery->IsPreviewActive());
        // The frame's codes pile up over both passes, so only those added after this count belong
        // to the exit under test.
        const size_t before = m_frame->PreviewCodes().size();
        testkit::MoveTo(exit.point);
        Pump();
        Clock().Advance(100);
        Pump();
        EXPECT_FALSE(m_gallery->IsPreviewActive());
        const Codes codes = m_frame->PreviewCodes();
        EXPECT_EQ(Codes(codes.begin() + std::ptrdiff_t(before), codes.end()),
            (Codes { JQW_GN_PREVIEWCHANGE, JQW_GN_PREVIEWCANCEL }))
            << "the change to no item, then the end of the preview";
        if (exit.hidden) {
            EXPECT_TRUE(m_gallery->IsHotItemHidden()) << "the hot item is kept but not drawn";
            EXPECT_EQ(m_gallery->GetHotItem(), 2);
        } else {
            EXPECT_EQ(m_gallery->GetHotItem(), -1);
        }
    }
}

// Three item heights of 20 give 60, well within the limit of 140, so the result is the wheel step
// itself and not a clamped position. The opposite notch then has exactly that distance to undo.
TEST_F(GalleryTest, AWheelNotchTowardsTheUserScrollsDownThreeItemHeights)
{
    AddItems(20);
    Layout(120, 60);
    FocusGallery();
    // The pointer rests on an item before the wheel turns, so the notch happens over the gallery.
    testkit::MoveTo(ItemPoint(0));
    Pump();
    testkit::Wheel(-1);
    PumpThroughFrame();
    EXPECT_EQ(m_gallery->GetScrollPos(), 60);
    testkit::Wheel(1);
    PumpThroughFrame();
    EXPECT_EQ(m_gallery->GetScrollPos(), 0);
}

// FindItem begins after the given index, wraps past the end and also tries the start again last.
// From 2, for example, it tries 0 (`A`, too short) and then 1 (`Apple`). The last argument asks
// for the whole caption instead of a prefix, and case is ignored either way.
TEST_F(GalleryTest, PrefixSearchIgnoresCaseAndNeedsTheWholePrefix)
{
    m_items->AddItem(1, u"A");
    m_items->AddItem(2, u"Apple");
    m_items->AddItem(3, u"apricot");
    Layout(120, 60);
    EXPECT_EQ(m_gallery->FindItem(-1, u"ap", FALSE), 1) << "a one-letter caption is too short";
    EXPECT_EQ(m_gallery->FindItem(1, u"AP", FALSE), 2) << "the search starts after the start";
    EXPECT_EQ(m_gallery->FindItem(2, u"ap", FALSE), 1) << "and goes once round";
    EXPECT_EQ(m_gallery->FindItem(-1, u"APPLE", TRUE), 1);
    EXPECT_EQ(m_gallery->FindItem(-1, u"App", TRUE), -1);
    // Empty text would be a prefix of every caption, yet it finds nothing.
    EXPECT_EQ(m_gallery->FindItem(-1, u"", FALSE), -1);
}

// A new gallery has no borders, but loading without the key turns them on. The two defaults
// differ, so a borderless gallery must write its key or it would come back with borders.
TEST_F(GalleryTest, ALayoutWithoutTheBordersKeyLoadsAGalleryWithBorders)
{
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt Tests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &root, nullptr),
        ERROR_SUCCESS);
    EXPECT_FALSE(m_gallery->IsShowBorders()) << "a new gallery has no borders";
    m_gallery->SetMargins(CRect(1, 2, 3, 4));
    {
        // FALSE makes the exchange object save and TRUE makes it load; DoPropExchange serves both
        // directions, so one list of settings defines what is stored.
        auto* save = new CJQWPropExchangeRegistry(FALSE, root, u"Gallery");
        m_gallery->DoPropExchange(save);
        save->InternalRelease();
    }
    // The copy is borderless to begin with, but that alone would not pass the check: a load that
    // found no key would switch the borders on, as `fresh` shows below.
    auto* copy = new CJQWControlGallery;
    {
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"Gallery");
        copy->DoPropExchange(load);
        load->InternalRelease();
    }
    EXPECT_FALSE(copy->IsShowBorders()) << "the borderless gallery wrote its key";
    EXPECT_EQ(copy->GetMargins(), CRect(1, 2, 3, 4));
    copy->InternalRelease();

    auto* fresh = new CJQWControlGallery;
    {
        // Nothing was saved under this section name, so every setting falls back to its load
        // default. `fresh` starts borderless, which means the TRUE below comes from the load.
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"Elsewhere");
        fresh->DoPropExchange(load);
        load->InternalRelease();
    }
    EXPECT_TRUE(fresh->IsShowBorders());
    EXPECT_TRUE(fresh->IsShowLabels());
    EXPECT_TRUE(fresh->IsShowScrollBar());

    {
        auto* hostile = new CJQWPropExchangeRegistry(FALSE, root, u"Hostile");
        RECT margins { 2, 2, 2, 1 << 30 };
        // Writes the rectangle directly under the name that DoPropExchange reads, bypassing a
        // gallery. Only the bottom side is out of range, but the load discards all four sides,
        // including the three usable values of 2.
        ExchangeRect(hostile, u"GalleryMargin", margins, RECT { 0, 0, 0, 0 });
        hostile->InternalRelease();
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"Hostile");
        fresh->DoPropExchange(load);
        load->InternalRelease();
    }
    EXPECT_EQ(fresh->GetMargins(), CRect(0, 0, 0, 0)) << "a margin no gallery could show reads as none";
    fresh->InternalRelease();
    RegCloseKey(root);
}

// A clone points at the same item collection and does not duplicate it, so a change to the items
// shows in both galleries. The settings are copied at the time of the call.
TEST_F(GalleryTest, CopiesShareTheItemsAndTheSettings)
{
    AddItems(3);
    m_gallery->ShowBorders(TRUE);
    m_gallery->ShowLabels(FALSE);
    CJQWControl* clone = m_gallery->Clone(FALSE);
    auto* copy = dynamic_cast<CJQWControlGallery*>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetItems(), m_gallery->GetItems());
    EXPECT_TRUE(copy->IsShowBorders());
    EXPECT_FALSE(copy->IsShowLabels());
    EXPECT_EQ(copy->GetType(), JQW_CONTROL_GALLERY);
    // The clone was never added to a bar, so the reference Clone returned is the test's to
    // release.
    clone->InternalRelease();
}

// The drop-down's gallery uses the same collection as the toolbar's gallery, so items added after
// AddGalleryCombo appear in it too. Hovering already moves the popup's selection; the click then
// puts the item's caption in the combo box and closes the popup.
TEST_F(GalleryTest, AComboBoxWithAGalleryDropDownTakesTheClickedItem)
{
    const GalleryCombo added = AddGalleryCombo(m_toolBar, m_bars, m_items);
    ASSERT_NE(added.gallery, nullptr);
    CJQWControlComboBox* combo = added.combo;
    CJQWControlComboBoxGalleryPopupBar* popup = added.popup;
    CJQWControlGallery* gallery = added.gallery;
    AddItems(12);
    Layout();
    // Drops what making and laying out the controls may have sent, so the codes searched at the
    // end come from the clicks and moves below.
    m_frame->m_codes.clear();

    const CRect comboRect = combo->GetRect();
    // Four pixels in from the right edge is where the drop-down part of the combo box lies.
    testkit::Click(Screen(CPoint(comboRect.right - 4, comboRect.CenterPoint().y)));
    Pump();
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible()) << "the drop-down opened";
    EXPECT_EQ(popup->GetSelected(), gallery->GetIndex()) << "the gallery is the selected control";
    // The item rectangle is in the popup window's client coordinates, not the toolbar's, so it has
    // to be mapped through the popup's own window.
    const CPoint item = gallery->GetItemRect(4).CenterPoint();
    const POINT at = testkit::ClientPoint(popup->GetSafeHwnd(), item.x, item.y);
    testkit::MoveTo(at);
    Pump();
    EXPECT_EQ(popup->GetCurSel(), 4);
    CString text;
    popup->GetLBText(4, text);
    EXPECT_EQ(text, CString(u"Item 4"));
    testkit::Click(at);
    Pump();
    EXPECT_FALSE(popup->IsWindowVisible()) << "executing closed it";
    EXPECT_EQ(combo->GetText(), CString(u"Item 4"));
    const Codes& codes = m_frame->m_codes;
    // Gives codes.size() for a code that never came. Each code is therefore first asserted to be
    // present; otherwise a missing CBN_SELCHANGE would satisfy the order check below.
    const auto position = [&](UINT code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    ASSERT_LT(size_t(position(CBN_DROPDOWN)), codes.size());
    ASSERT_LT(size_t(position(CBN_SELCHANGE)), codes.size());
    ASSERT_LT(size_t(position(CBN_CLOSEUP)), codes.size());
    EXPECT_LT(position(CBN_DROPDOWN), position(CBN_SELCHANGE));
}

// The hit test answers for the item under the point and not for the whole gallery, with that
// item's rectangle and text. Item 1 has no tooltip and falls back to its caption, while item 2
// shows its own text.
TEST_F(GalleryTest, EachItemIsATipOfItsOwn)
{
    AddItems(4);
    m_items->GetItem(2)->SetToolTip(u"The third");
    Layout(120, 60);
    const struct {
        int index;
        const char16_t* text;
    } cases[] = { { 1, u"Item 1" }, { 2, u"The third" } };
    for (const auto& c : cases) {
        TOOLINFO info {};
        // The size has to be filled in before the call, as for any TOOLINFO.
        info.cbSize = JQW_TOOLINFO_SIZE;
        const CRect item = m_gallery->GetItemRect(c.index);
        const INT_PTR id = m_toolBar->OnToolHitTest(item.CenterPoint(), &info);
        // The items made by AddItems have ids from 100 up, so index 1 is id 101 and is reported as
        // 102.
        EXPECT_EQ(id, INT_PTR(100 + c.index + 1)) << "the item id plus one";
        EXPECT_EQ(CRect(info.rect), item);
        ASSERT_NE(info.lpszText, nullptr);
        EXPECT_EQ(CString(info.lpszText), CString(c.text));
        // The hit test allocates the text as an array and hands it to the caller.
        delete[] info.lpszText;
    }
    const CRect r = m_gallery->GetItemsRect();
    TOOLINFO info {};
    info.cbSize = JQW_TOOLINFO_SIZE;
    // Four items fill two rows, 40 of the 60 pixels, so a point 5 above the bottom edge is inside
    // the gallery but under no item.
    EXPECT_EQ(m_toolBar->OnToolHitTest(CPoint(r.left + 5, r.bottom - 5), &info), -1) << "below the items: no tip";
}

// A gallery can be made from its class name alone, with no constructor arguments, so the size and
// flags below are what it has before any saved value is read.
TEST_F(GalleryTest, SavedLayoutsFindTheGalleryByItsClassName)
{
    const CRuntimeClass* found = CRuntimeClass::FromName("CJQWControlGallery");
    ASSERT_EQ(found, RUNTIME_CLASS(CJQWControlGallery));
    CObject* object = found->CreateObject();
    auto* gallery = dynamic_cast<CJQWControlGallery*>(object);
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->GetType(), JQW_CONTROL_GALLERY);
    EXPECT_EQ(gallery->GetWidth(), 120);
    EXPECT_EQ(gallery->GetHeight(), 60);
    EXPECT_EQ(gallery->GetFlags(), DWORD(jqwFlagShowPopupBarTip));
    // Controls are reference counted, so even an object from CreateObject is released and not
    // deleted.
    gallery->InternalRelease();
}

// The trip goes through plain bytes into a separate CJQWCommandBars, so nothing can pass between
// the two except what was written. A missing borders key also loads as TRUE, which makes the
// scroll bar setting and the margins the stronger evidence.
TEST_F(GalleryTest, AToolbarWithAGalleryComesBackFromASavedLayout)
{
    m_gallery->ShowBorders(TRUE);
    m_gallery->ShowScrollBar(FALSE);
    m_gallery->SetMargins(CRect(4, 3, 2, 1));
    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    params.pCommandBars = m_bars;
    params.bSaveOnlyCustomized = FALSE;
    CJQWCommandBarList list(m_bars);
    m_bars->CollectBarsForSave(list, params);
    ASSERT_TRUE(list.Contains(m_toolBar));
    CMemFile file;
    {
        // The block closes the archive before the file is measured: CArchive buffers its output
        // and flushes it when destroyed, so taking the length earlier could miss the end of the
        // data.
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive save(archive);
        save.m_pOwner = &params;
        // The schema comes first on both sides. The data is read in the order it was written, so
        // saving and loading must make the same calls in the same sequence.
        save.ExchangeSchema();
        ASSERT_TRUE(m_bars->SaveBars(&save, list));
    }
    std::vector<BYTE> bytes(std::size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));

    auto* bars = new CJQWCommandBars;
    CJQWControlGallery* loaded = nullptr;
    {
        // The file, the archive and the exchange object each use the one declared before, and they
        // are destroyed in the reverse order.
        CMemFile in(bytes.data(), UINT(bytes.size()));
        CArchive archive(&in, CArchive::load);
        CJQWPropExchangeArchive load(archive);
        JQW_COMMANDBARS_EXCHANGE_PARAMS loadParams;
        loadParams.pCommandBars = bars;
        load.m_pOwner = &loadParams;
        CJQWCommandBarList bars_(bars);
        load.ExchangeSchema();
        ASSERT_TRUE(bars->LoadBars(&load, bars_));
        ASSERT_EQ(bars_.GetCount(), 1);
        CJQWCommandBar* bar = bars_.GetAt(0);
        for (int i = 0; i < bar->GetControlCount() && !loaded; ++i)
            loaded = dynamic_cast<CJQWControlGallery*>(bar->GetControl(i));
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->IsShowBorders());
        EXPECT_FALSE(loaded->IsShowScrollBar());
        EXPECT_EQ(loaded->GetMargins(), CRect(4, 3, 2, 1));
        EXPECT_EQ(loaded->GetID(), 7000);
    }
    bars->InternalRelease();
}

// Giving the gallery a command bar of its own swaps the scroll bar for three buttons: up, down and
// one that opens the popup. Opening it also ends a running preview with a cancel.
TEST_F(GalleryTest, TheButtonColumnScrollsAndOpensTheGallerysOwnPopup)
{
    AddItems(20);
    CJQWPopupBar* drop = CJQWPopupBar::CreatePopupBar(m_bars);
    drop->GetControls()->Add(JQW_CONTROL_BUTTON, 7100)->SetCaption(u"More");
    m_gallery->SetCommandBar(drop);
    // The gallery now holds its own reference, which keeps `drop` usable for the rest of the test.
    drop->InternalRelease();
    Layout(120, 60);
    // The column takes 16 of the 120 pixels and leaves 104, still two items to a row, so the
    // content is 200 pixels high and can scroll.
    const JQW_SCROLLBAR_INFO& column = m_gallery->GetScrollBarInfo();
    EXPECT_EQ(column.rect.Width(), 16) << "the button column replaces the scroll bar";
    EXPECT_EQ(m_gallery->GetItemsRect().Width(), 104);
    const int x = column.rect.CenterPoint().x;

    testkit::Click(Screen(CPoint(x, column.start + 5)));
    Pump();
    EXPECT_EQ(m_gallery->GetScrollPos(), 0) << "up cannot scroll at the top";
    // The button boundaries are offsets along the column; 5 pixels past firstArrowEnd is inside
    // the down button. One line is one 20-pixel item row.
    testkit::Click(Screen(CPoint(x, column.firstArrowEnd + 5)));
    Pump();
    EXPECT_EQ(m_gallery->GetScrollPos(), 20) << "down scrolls a line";
    EXPECT_EQ(::GetCapture(), nullptr);

    // A preview has to be running first, or the cancel expected after opening the popup would have
    // nothing to end.
    testkit::MoveTo(ItemPoint(2));
    Pump();
    Clock().Advance(300);
    Pump();
    ASSERT_TRUE(m_gallery->IsPreviewActive());
    testkit::Click(Screen(CPoint(x, column.dropDownStart + 5)));
    Pump();
    EXPECT_TRUE(m_gallery->IsPopupOpen());
    EXPECT_TRUE(drop->GetSafeHwnd() && drop->IsWindowVisible());
    // The drop-down covers the gallery, from one pixel left of it.
    CRect dropped, gallery = m_gallery->GetRect();
    drop->GetWindowRect(&dropped);
    // GetRect is in the toolbar's client coordinates and the window rectangle is in screen
    // coordinates, so one must be converted before they can be compared.
    m_toolBar->ClientToScreen(&gallery);
    EXPECT_EQ(dropped.TopLeft(), CPoint(gallery.left - 1, gallery.top));
    EXPECT_FALSE(m_gallery->IsPreviewActive());
    EXPECT_EQ(m_frame->PreviewCodes().back(), UINT(JQW_GN_PREVIEWCANCEL));
    testkit::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(m_gallery->IsPopupOpen());
}

// Any item-related path must allow for this mode: with a button style there are no item records,
// no hits, no hot item and no preview, although the collection still holds six items.
TEST_F(GalleryTest, AGalleryWithAButtonStyleBehavesAsAPopupButton)
{
    AddItems(6);
    m_gallery->SetCaption(u"Shapes");
    m_gallery->SetStyle(JQW_STYLE_CAPTION);
    Layout(120, 60);
    EXPECT_FALSE(m_gallery->IsInline());
    EXPECT_NE(m_gallery->GetRect().Height(), 60) << "measured as a button, not by its width and height";
    EXPECT_TRUE(m_gallery->GetItemPositions().empty());
    EXPECT_EQ(m_gallery->HitTestItem(m_gallery->GetRect().CenterPoint()), -1);
    FocusGallery();
    EXPECT_FALSE(m_gallery->IsFocused()) << "the keys stay the bar's";
    EXPECT_EQ(m_gallery->GetHotItem(), -1);
    EXPECT_TRUE(m_frame->PreviewCodes().empty());
}

// Each key commits a selection to the combo box while the popup stays open, and Enter only closes
// it with the last choice. The 160-pixel gallery holds three items to a row, so Down takes 1 to 4.
TEST_F(GalleryTest, KeysInAGalleryDropDownChooseForTheComboBox)
{
    const GalleryCombo added = AddGalleryCombo(m_toolBar, m_bars, m_items);
    ASSERT_NE(added.gallery, nullptr);
    CJQWControlComboBox* combo = added.combo;
    CJQWControlComboBoxGalleryPopupBar* popup = added.popup;
    AddItems(12);
    Layout();

    const CRect comboRect = combo->GetRect();
    testkit::Click(Screen(CPoint(comboRect.right - 4, comboRect.CenterPoint().y)));
    Pump();
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    // Cleared after opening, so the count of CBN_SELCHANGE below is exactly one for each of the
    // four keys. The first Right starts with nothing chosen and picks item 0.
    m_frame->m_codes.clear();
    const struct {
        int key;
        int chosen;
    } steps[] = { { VK_RIGHT, 0 }, { VK_RIGHT, 1 }, { VK_DOWN, 4 }, { VK_END, 11 } };
    for (const auto& step : steps) {
        testkit::Key(step.key);
        Pump();
        EXPECT_EQ(combo->GetCurSel(), step.chosen);
    }
    EXPECT_EQ(std::count(m_frame->m_codes.begin(), m_frame->m_codes.end(), UINT(CBN_SELCHANGE)), 4);
    testkit::Key(VK_RETURN);
    Pump();
    EXPECT_FALSE(popup->IsWindowVisible()) << "Enter executes the combo box";
    EXPECT_EQ(combo->GetText(), CString(u"Item 11"));
}

TEST_F(GalleryTest, AccessibilityClientsSeeTheItemsAsAListAndHearOfTheHotItem)
{
    // A system with accessibility events: a gallery made now binds them.
    testkit::WinEventRecorder events;
    // Without this extra reference, removing the old gallery would destroy the collection that the
    // new one is about to use. It is given back once SetItems has run.
    m_items->InternalAddRef(); // the old gallery held the only reference
    m_toolBar->GetControls()->Remove(m_gallery);
    // The fixture's pointer is replaced so that later steps work on the new gallery and not on the
    // one just removed.
    m_gallery = dynamic_cast<CJQWControlGallery*>(m_toolBar->GetControls()->Add(JQW_CONTROL_GALLERY, 7002));
    events.StopOffering();
    ASSERT_NE(m_gallery, nullptr);
    m_gallery->SetItems(m_items);
    m_items->InternalRelease();
    m_items->AddItem(100, u"&Red");
    m_items->AddLabel(u"Shades");
    m_items->AddItem(101, u"Green");
    m_items->AddItem(102, u"")->SetToolTip(u"Blue");
    // Takes the item's id, not its index: 101 is `Green`, at index 2 and therefore child 3.
    m_gallery->SetCheckedItem(101);
    Layout(120, 60);
    IAccessible* client = m_gallery->GetAccessibleInterface();

    LONG count = 0;
    EXPECT_EQ(client->get_accChildCount(&count), S_OK);
    // The label counts as a child, which keeps child ids equal to index + 1. The loop below leaves
    // out child 2 for that reason.
    EXPECT_EQ(count, 4);
    VARIANT role {};
    EXPECT_EQ(client->get_accRole(Child(0), &role), S_OK);
    EXPECT_EQ(role.lVal, 33) << "a list";
    const struct {
        LONG child;
        const char16_t* name;
        LONG state;
    } children[] = {
        { 1, u"Red", 0x300000 },   // the access-key ampersand dropped
        { 3, u"Green", 0x300002 }, // the checked id: selected
        { 4, u"Blue", 0x300000 },  // no caption: the tooltip
    };
    for (const auto& c : children) {
        SCOPED_TRACE(c.child);
        EXPECT_EQ(client->get_accRole(Child(c.child), &role), S_OK);
        EXPECT_EQ(role.lVal, 34);
        BSTR text = nullptr;
        EXPECT_EQ(client->get_accName(Child(c.child), &text), S_OK);
        EXPECT_EQ(Take(text), CString(c.name));
        VARIANT state {};
        EXPECT_EQ(client->get_accState(Child(c.child), &state), S_OK);
        EXPECT_EQ(state.lVal, c.state);
        EXPECT_EQ(client->get_accDefaultAction(Child(c.child), &text), S_OK);
        EXPECT_EQ(Take(text), CString(u"Click"));
        // The expected rectangle goes from child id back to index and then to screen coordinates,
        // which accLocation reports and accHitTest accepts. The hit test at its centre must lead
        // back to the same child.
        CRect item = m_gallery->GetItemRect(int(c.child) - 1);
        m_toolBar->ClientToScreen(&item);
        LONG left = 0, top = 0, width = 0, height = 0;
        EXPECT_EQ(client->accLocation(&left, &top, &width, &height, Child(c.child)), S_OK);
        EXPECT_EQ(CRect(left, top, left + width, top + height), item);
        VARIANT hit {};
        EXPECT_EQ(client->accHitTest(item.CenterPoint().x, item.CenterPoint().y, &hit), S_OK);
        EXPECT_EQ(hit.lVal, c.child);
    }

    // Selecting a child makes it the hot item, focused, and tells the system which one.
    const HWND bar = m_toolBar->GetSafeHwnd();
    EXPECT_EQ(client->accSelect(1, Child(4)), S_OK);
    EXPECT_EQ(m_gallery->GetHotItem(), 3);
    VARIANT state {};
    client->get_accState(Child(4), &state);
    EXPECT_EQ(state.lVal, 0x300004);
    EXPECT_EQ(client->accDoDefaultAction(Child(3)), S_OK);
    EXPECT_EQ(m_gallery->GetHotItem(), 2);
    // There are four children, so 9 is refused. The exact list of two events on the next line also
    // shows that the refused call raised none.
    EXPECT_EQ(client->accDoDefaultAction(Child(9)), E_INVALIDARG);
    EXPECT_EQ(events.Events(), (std::vector<testkit::WinEvent> { { 0x8005, bar, 7002, 4 }, { 0x8005, bar, 7002, 3 } }));
    // The keys choose the same way; no hot item raises nothing.
    FocusGallery();
    testkit::Key(VK_HOME);
    Pump();
    ASSERT_FALSE(events.Events().empty());
    EXPECT_EQ(events.Events().back(), (testkit::WinEvent { 0x8005, bar, 7002, 1 }));
    const size_t raised = events.Events().size();
    m_gallery->SetHotItem(-1);
    EXPECT_EQ(events.Events().size(), raised);
    // Ends the tracking begun by FocusGallery while the event recorder still exists.
    m_toolBar->SetTrackingMode(0);
    Pump();
}

// When the hot item lies above the view, the gallery scrolls up to the nearest label before it,
// provided that label and the item fit in the view together. An item below the view gets no such
// treatment.
TEST_F(GalleryTest, AnItemScrolledIntoViewFromBelowBringsItsLabelWhenBothFit)
{
    m_items->AddLabel(u"Warm");
    AddItems(6);
    m_items->AddLabel(u"Cold");
    AddItems(8, 6);
    Layout(120, 60);
    // Label rows at 0 and 80, item rows of two at 20, 40, 60 and 100, 120, 140, 160.
    ASSERT_EQ(m_gallery->GetItemsHeight(), 180);
    // With a 60-pixel view, item 5 at 60-80 and its label at 0 span 80 and do not fit, so the
    // scroll is 60. Item 8 at 100-120 and its label at 80 span 40, so it is 80. Item 12 ends at
    // 160, and 160 - 60 gives 100. Each case sets its own starting position, so their order does
    // not matter.
    const struct {
        int from, item, scroll;
        const char* what;
    } cases[] = {
        { 120, 2, 0, "the label 20 px above shows with the item" },
        { 120, 5, 60, "the label 60 px above does not fit with it: the item's top" },
        { 120, 8, 80, "the nearest label, not the first" },
        { 120, 14, 120, "in view: nothing moves" },
        { 0, 12, 100, "below: its bottom meets the bottom" },
    };
    for (const auto& c : cases) {
        m_gallery->SetScrollPos(c.from);
        m_gallery->SetHotItem(c.item);
        EXPECT_EQ(m_gallery->GetScrollPos(), c.scroll) << c.what;
    }
    // Record 7 is the second label, whose row starts at 80. SetTopIndex accepts a label, although
    // a label can never be hot.
    EXPECT_EQ(m_gallery->SetTopIndex(7), 0);
    EXPECT_EQ(m_gallery->GetScrollPos(), 80) << "the record's top at the top";
}
