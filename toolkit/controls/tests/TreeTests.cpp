/*
 * Drives a multi-select tree control with injected mouse and keyboard input and checks the
 * selection, the caret, the notifications, text search and the painted pixels. The fixture builds
 * a popup parent that logs what the tree reports, and a tree with the root items a to f. Tests aim
 * the mouse at rectangles the tree itself reports, pump messages so that the input takes effect,
 * and then read the state back as short strings such as "bcd". Painting tests flush pending paints
 * before they capture the client area, and compare pixels with the colour manager's colours.
 */
#include "toolkit/controls/TreeCtrl.h"

#include "platform/controls/CommonControls.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/drawing/ColorManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Owner window of the tree. It logs notification codes in order of arrival and can refuse a
// selection change, so a test can check both what was asked and what was reported.
class Parent : public CWnd {
public:
    Parent()
    {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), u"Trees", WS_POPUP | WS_VISIBLE,
                 10, 10, 320, 260, nullptr, nullptr);
    }
    ~Parent() override
    {
        // The handle is null if the window has already been destroyed or was never created.
        if (m_hWnd)
            DestroyWindow();
    }
    // A refusal takes both values: TRUE in the result tells the sender not to change the
    // selection, and the TRUE returned marks the notification as handled. Other notifications go
    // on to the base class after logging, so its normal routing still happens.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        codes.push_back(header->code);
        // The cast is confined to these two codes because other notifications come with different
        // structures behind the same header.
        if (header->code == TVN_SELCHANGINGW || header->code == TVN_SELCHANGEDW) {
            const auto* record = reinterpret_cast<const NMTREEVIEWW*>(lParam);
            lastOld = record->itemOld.hItem;
            lastNew = record->itemNew.hItem;
        }
        if (header->code == TVN_SELCHANGINGW && vetoSelection) {
            *result = TRUE;
            return TRUE;
        }
        return CWnd::OnNotify(wParam, lParam, result);
    }
    // Counts since the log was last cleared, so a test interested in one step clears codes first.
    int Count(UINT code) const { return int(std::count(codes.begin(), codes.end(), code)); }
    // Repeats are kept, which lets a test compare the whole sequence and so prove that nothing
    // else was sent.
    std::vector<UINT> codes;
    // Affects the asking notification alone; TVN_SELCHANGEDW is logged and passed on whatever this
    // says.
    bool vetoSelection = false;
    // Written by the asking and the telling notification alike, so it holds the old item of
    // whichever came last. It keeps its value until the next one, or until a test resets it.
    HTREEITEM lastOld = nullptr;
    HTREEITEM lastNew = nullptr;
};

// Fixture with a visible tree inside a visible parent. The tree is a child window of the parent,
// so it is torn down first.
class TreeTest : public testkit::DesktopTest {
protected:
    // The click table calls this again for each of its rows. Handles are appended to items, so a
    // caller that repeats the set-up has to empty that vector beforehand.
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        parent = std::make_unique<Parent>();
        tree = std::make_unique<CJQTreeCtrl>();
        ASSERT_TRUE(tree->Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
            { 0, 0, 300, 240 }, parent.get(), 100));
        // Insertion order ties index to label: items[0] is "a" and items[5] is "f". Tests rely on
        // this when they click by index and compare by letter.
        for (const char16_t* name : { u"a", u"b", u"c", u"d", u"e", u"f" })
            items.push_back(tree->InsertItem(name));
        tree->EnableMultiSelect(TRUE);
        Pump();
    }
    void TearDown() override
    {
        // The tree goes while its parent window still exists; the other way round, destroying the
        // parent would take the child window away beneath the tree object.
        tree.reset();
        parent.reset();
        DesktopTest::TearDown();
    }
    // A point two pixels inside the left edge of the text and halfway down it. Passing TRUE to
    // GetItemRect limits the rectangle to the label, so the click lands on the text and not on the
    // button or the indent.
    POINT OnLabel(HTREEITEM item) const
    {
        CRect label;
        EXPECT_TRUE(tree->GetItemRect(item, &label, TRUE));
        return testkit::ClientPoint(tree->m_hWnd, label.left + 2, label.CenterPoint().y);
    }
    // Modifiers go down before the click and come up after it, in reverse order, so that the tree
    // sees them held for both press and release. It pumps at the end, so callers may check the
    // result at once.
    void ClickWith(HTREEITEM item, unsigned modifiers, testkit::Button button = testkit::Button::Left)
    {
        if (modifiers & testkit::Shift)
            testkit::KeyDown(VK_SHIFT);
        if (modifiers & testkit::Ctrl)
            testkit::KeyDown(VK_CONTROL);
        testkit::Click(OnLabel(item), button);
        if (modifiers & testkit::Ctrl)
            testkit::KeyUp(VK_CONTROL);
        if (modifiers & testkit::Shift)
            testkit::KeyUp(VK_SHIFT);
        Pump();
    }
    // The selected labels in visible order, e.g. "bcd".
    std::string Selected() const
    {
        // Takes the first character of each label, so labels selected together must differ in it
        // to be told apart. The narrowing to char is enough for the ASCII labels used here.
        std::string names;
        for (HTREEITEM item = tree->GetFirstSelectedItem(); item; item = tree->GetNextSelectedItem(item))
            names += char(tree->GetItemText(item)[0]);
        return names;
    }
    // The caret is a separate thing from the selection: after Ctrl has removed "b" from "bde", the
    // selection reads "de" while this still returns "b". With no caret the result is empty.
    std::string CaretName() const
    {
        HTREEITEM caret = tree->GetSelectedItem();
        return caret ? std::string(1, char(tree->GetItemText(caret)[0])) : std::string();
    }

    std::unique_ptr<Parent> parent;
    std::unique_ptr<CJQTreeCtrl> tree;
    std::vector<HTREEITEM> items;
};

// One click: an index into items and a combination of testkit modifier bits, 0 for a plain click.
struct ClickStep {
    int item;
    unsigned modifiers;
};
// A row of the click table: clicks made in order on a fresh tree, then the expected selection and
// caret as Selected and CaretName spell them.
struct ClickCase {
    const char* name;
    std::vector<ClickStep> steps;
    const char* selected;
    const char* caret;
};

TEST_F(TreeTest, ClicksWithShiftAndCtrlBuildTheSelection)
{
    using testkit::Ctrl;
    using testkit::Shift;
    // The Shift rows turn on the anchor. Clicking b and then Shift-clicking d gives "bcd"; a
    // further Shift click on a gives "ab", because the range is rebuilt from b instead of growing.
    // With Ctrl+Shift the range is added: a and e are selected, e is the anchor, so clicking c
    // adds c to e and "acde" results.
    const ClickCase cases[] = {
        { "a plain click selects one item", { { 2, 0 } }, "c", "c" },
        { "Shift extends from the item clicked before", { { 1, 0 }, { 3, Shift } }, "bcd", "d" },
        { "Shift again keeps the first anchor", { { 1, 0 }, { 3, Shift }, { 0, Shift } }, "ab", "a" },
        { "Ctrl adds and removes single items", { { 1, 0 }, { 3, Ctrl }, { 4, Ctrl }, { 1, Ctrl } }, "de", "b" },
        { "Ctrl+Shift adds a range to what is there", { { 0, 0 }, { 4, Ctrl }, { 2, Ctrl | Shift } }, "acde", "c" },
        { "Shift without anchor or caret runs to the last item", { { 2, Shift } }, "cdef", "c" },
        { "the next Shift click takes that item as anchor", { { 2, Shift }, { 4, Shift } }, "cde", "e" },
        { "a plain press and release on a selection reduces it", { { 0, 0 }, { 2, Shift }, { 1, 0 } }, "b", "b" },
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Selection, anchor, caret and notification log would otherwise leak from one row into the
        // next. The old handles die with the tree, so the vector is emptied before SetUp fills it
        // again.
        tree.reset();
        items.clear();
        SetUp();
        for (const ClickStep& step : c.steps)
            ClickWith(items[size_t(step.item)], step.modifiers);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(CaretName(), c.caret);
        EXPECT_GE(parent->Count(NM_CLICK), 1);
    }
}

// Counterpart of the last row in the click table. There, press and release on a selected item
// reduced the selection to it; here the mouse moves in between, so the reduction must not happen.
TEST_F(TreeTest, PressingOnASelectionAndDraggingKeepsItAndStartsADrag)
{
    ClickWith(items[0], 0);
    ClickWith(items[2], testkit::Shift);
    ASSERT_EQ(Selected(), "abc");
    const POINT from = OnLabel(items[1]);
    // The distance is well beyond the few pixels Windows by default tolerates before a press
    // counts as a drag.
    testkit::Drag(from, { from.x + 20, from.y + 30 });
    Pump();
    EXPECT_EQ(Selected(), "abc");
    // The press moves the caret to b although the selection stays as it was.
    EXPECT_EQ(CaretName(), "b");
    EXPECT_EQ(parent->Count(TVN_BEGINDRAGW), 1);
}

// Runs the same call with and without the owner's veto, so the refusal is shown to come from the
// owner and not from the item or the arguments.
TEST_F(TreeTest, ARefusedSelectionChangeLeavesTheItemUnselected)
{
    parent->vetoSelection = true;
    EXPECT_FALSE(tree->SetItemStateEx(items[3], TVIS_SELECTED, TVIS_SELECTED));
    EXPECT_FALSE(tree->IsSelected(items[3]));
    EXPECT_EQ(parent->Count(TVN_SELCHANGEDW), 0);
    parent->vetoSelection = false;
    EXPECT_TRUE(tree->SetItemStateEx(items[3], TVIS_SELECTED, TVIS_SELECTED));
    EXPECT_TRUE(tree->IsSelected(items[3]));
    // The log was not cleared in between, so a count of one also confirms that the refused attempt
    // reported no change.
    EXPECT_EQ(parent->Count(TVN_SELCHANGEDW), 1);
}

TEST_F(TreeTest, TheOwnerIsAskedBeforeAnItemIsDeselectedAndToldAfter)
{
    ASSERT_TRUE(tree->SetItemStateEx(items[3], TVIS_SELECTED, TVIS_SELECTED));
    // Drops the notifications of the preparatory selection, so the comparisons below see the
    // deselection alone.
    parent->codes.clear();
    // Refused: the item stays selected and no change is reported.
    parent->vetoSelection = true;
    // A state of 0 under the mask TVIS_SELECTED asks for the selected bit to be cleared.
    EXPECT_FALSE(tree->SetItemStateEx(items[3], 0, TVIS_SELECTED));
    EXPECT_TRUE(tree->IsSelected(items[3]));
    EXPECT_EQ(parent->codes, std::vector<UINT> { UINT(TVN_SELCHANGINGW) });
    EXPECT_EQ(parent->lastOld, items[3]);
    // A deselection has no item that gains the selection, so the new-item part is null.
    EXPECT_EQ(parent->lastNew, nullptr);
    // Allowed: asked, deselected, told, the item in the old-item part both times.
    parent->vetoSelection = false;
    parent->codes.clear();
    // Without this reset the later check could pass on the value left by the refused attempt.
    parent->lastOld = nullptr;
    EXPECT_TRUE(tree->SetItemStateEx(items[3], 0, TVIS_SELECTED));
    EXPECT_FALSE(tree->IsSelected(items[3]));
    EXPECT_EQ(parent->codes, (std::vector<UINT> { UINT(TVN_SELCHANGINGW), UINT(TVN_SELCHANGEDW) }));
    EXPECT_EQ(parent->lastOld, items[3]);
    EXPECT_EQ(parent->lastNew, nullptr);
}

// The anchor is b throughout the Shift steps. Two steps down put the caret on d and select "bcd",
// one step up brings it back to c and gives "bc", and the plain Down then moves from c to d and
// selects d alone.
TEST_F(TreeTest, ShiftArrowsExtendAndPlainArrowsCollapseTheSelection)
{
    ClickWith(items[1], 0);
    testkit::Key(VK_DOWN, testkit::Shift);
    testkit::Key(VK_DOWN, testkit::Shift);
    Pump();
    EXPECT_EQ(Selected(), "bcd");
    testkit::Key(VK_UP, testkit::Shift);
    Pump();
    EXPECT_EQ(Selected(), "bc");
    testkit::Key(VK_DOWN);
    Pump();
    EXPECT_EQ(Selected(), "d");
    EXPECT_EQ(CaretName(), "d");
}

TEST_F(TreeTest, ARubberBandWithCtrlTogglesWhatItCoversAndRestoresWhatItLeaves)
{
    // Selects a and b beforehand, so that the band meets both selected and unselected items.
    ClickWith(items[0], 0);
    ClickWith(items[1], testkit::Ctrl);
    ASSERT_EQ(Selected(), "ab");
    CRect a, c;
    tree->GetItemRect(items[0], &a, TRUE);
    tree->GetItemRect(items[2], &c, TRUE);
    // From empty space right of the labels, across a..c, then back up to a only.
    const POINT start = testkit::ClientPoint(tree->m_hWnd, 200, a.top + 2);
    // Ctrl is held from before the press until after the release, since it is what makes the band
    // toggle items instead of replacing the selection.
    testkit::KeyDown(VK_CONTROL);
    testkit::Press(start);
    testkit::MoveTo(testkit::ClientPoint(tree->m_hWnd, a.left + 2, c.bottom - 2), 3);
    testkit::Release(testkit::ClientPoint(tree->m_hWnd, a.left + 2, c.bottom - 2));
    testkit::KeyUp(VK_CONTROL);
    Pump();
    // The mouse is released at the bottom of c, so the band covers a, b and c. The first two were
    // selected and go off, c was not and comes on.
    EXPECT_EQ(Selected(), "c");

    // A plain click on empty space clears everything.
    testkit::Click(testkit::ClientPoint(tree->m_hWnd, 200, 200));
    Pump();
    EXPECT_EQ(Selected(), "");
}

TEST_F(TreeTest, CollapsingANodeWhoseChildIsTheCaretMovesTheCaretToIt)
{
    HTREEITEM child = tree->InsertItem(u"x", items[0]);
    tree->Expand(items[0], TVE_EXPAND);
    Pump();
    ClickWith(child, 0);
    ClickWith(items[3], testkit::Ctrl);
    ASSERT_EQ(Selected(), "xd");
    // The Ctrl click left the caret on d. It has to be on the child for the collapse to have a
    // hidden caret to move.
    tree->FocusOrClearCaret(child);
    tree->Expand(items[0], TVE_COLLAPSE);
    Pump();
    EXPECT_FALSE(tree->IsSelected(child));
    EXPECT_EQ(CaretName(), "a");
    // The caret moves to a, but a does not become selected by that; d was outside the collapsed
    // branch and keeps its selection.
    EXPECT_EQ(Selected(), "d");
}

// The Shift click leaves the caret on d, the far end of the range, so d is what survives of "bcd".
TEST_F(TreeTest, SwitchingMultiSelectOffKeepsOnlyTheCaret)
{
    ClickWith(items[1], 0);
    ClickWith(items[3], testkit::Shift);
    ASSERT_EQ(Selected(), "bcd");
    EXPECT_TRUE(tree->EnableMultiSelect(FALSE));
    EXPECT_EQ(Selected(), "d");
}

// One search and the label it should find.
struct FindCase {
    const char16_t* text;
    BOOL matchCase;
    BOOL wholeWord;
    const char16_t* found; // null: nothing
};

// For "act" as a whole word, "action" fails because a letter follows, while "act-1" matches
// because the hyphen ends the word. "2act" matches as well, since a digit counts as a boundary.
TEST_F(TreeTest, SearchFindsWholeWordsWithDigitsAsBoundaries)
{
    // The handles in items are dead from here on; the test works from the root item instead.
    tree->DeleteAllItems();
    for (const char16_t* name : { u"action", u"act-1", u"2act", u"my_act", u"React", u"Act now" })
        tree->InsertItem(name);
    const FindCase cases[] = {
        { u"act", FALSE, TRUE, u"act-1" },
        { u"act", FALSE, FALSE, u"action" },
        { u"ACT", TRUE, TRUE, nullptr },
        { u"Act", TRUE, TRUE, u"Act now" },
        { u"react", FALSE, TRUE, u"React" },
        { u"", FALSE, FALSE, nullptr },
        { u"zzz", FALSE, FALSE, nullptr },
    };
    HTREEITEM root = tree->GetRootItem();
    for (const FindCase& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        // The start item is itself a candidate: searching for "act" as part of a word finds
        // "action", which is the root the search starts from.
        HTREEITEM found = tree->FindItemByText(c.text, c.matchCase, TRUE, c.wholeWord, root);
        if (!c.found) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(tree->GetItemText(found), c.found);
        }
    }
    // Whole words after the start, wrapping round, in both directions.
    HTREEITEM act1 = tree->FindItemByText(u"act", FALSE, TRUE, TRUE, root);
    // Starting at the sibling after the first hit is how a caller moves on; starting at the hit
    // itself would find it again.
    HTREEITEM twoAct = tree->FindItemByText(u"act", FALSE, TRUE, TRUE, tree->GetNextSiblingItem(act1));
    EXPECT_EQ(tree->GetItemText(twoAct), u"2act");
    // Upwards from the root, whose own label does not match as a whole word, the search wraps to
    // the end of the list and meets "Act now" first.
    HTREEITEM up = tree->FindItemByText(u"act", FALSE, FALSE, TRUE, root);
    EXPECT_EQ(tree->GetItemText(up), u"Act now");
}

// "b act" contains the text too, but the item below it is expected, because children are searched
// before the item itself. A null start searches from the top of the tree; starting at c, which has
// no children, finds nothing.
TEST_F(TreeTest, ChildSearchLooksIntoChildrenFirst)
{
    HTREEITEM inner = tree->InsertItem(u"b act", items[1]);
    HTREEITEM deeper = tree->InsertItem(u"act", inner);
    EXPECT_EQ(tree->FindChildItemByText(u"act", FALSE, TRUE, nullptr), deeper);
    EXPECT_EQ(tree->FindChildItemByText(u"act", FALSE, TRUE, items[2]), nullptr);
}

TEST_F(TreeTest, TheLabelHighlightCoversExactlyTheTreesLabelRectangle)
{
    // The highlight colour needs the focus; an unfocused selection is painted in the face colour.
    tree->SetFocus();
    ClickWith(items[1], 0);
    ::UpdateWindow(tree->m_hWnd);
    CRect label;
    ASSERT_TRUE(tree->GetItemRect(items[1], &label, TRUE));
    const testkit::Capture shot = testkit::CaptureClient(tree->m_hWnd);
    const COLORREF highlight = GetColorManager()->GetColor(COLOR_HIGHLIGHT);
    const COLORREF window = GetColorManager()->GetColor(COLOR_WINDOW);
    // Inside the label, one pixel in from each edge (the focus frame lies on the edge itself).
    EXPECT_EQ(shot.ColorAt(label.left + 1, label.top + 1), highlight);
    // Right and bottom are exclusive. For a label from 20 to 40 the last column is 39, so 38 is
    // one pixel in, and 40 is already outside.
    EXPECT_EQ(shot.ColorAt(label.right - 2, label.bottom - 2), highlight);
    // Just outside it, the tree's background.
    EXPECT_EQ(shot.ColorAt(label.right, label.CenterPoint().y), window);
    EXPECT_EQ(shot.ColorAt(label.left - 1, label.CenterPoint().y), window);
    // This pixel belongs to the row of c, which is not selected.
    EXPECT_EQ(shot.ColorAt(label.left + 1, label.bottom), window);
}

// Counts exact matches in a half-open area, so right and bottom are left out and an empty
// rectangle gives 0.
int CountColour(const testkit::Capture& shot, const CRect& area, COLORREF colour)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += shot.ColorAt(x, y) == colour;
    return count;
}

// Red text, anti-aliased over any background without blue.
int CountReddish(const testkit::Capture& shot, const CRect& area)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF c = shot.ColorAt(x, y);
            // The limit on blue excludes a white background, which is just as strong in red. Pure
            // green fails on the red side.
            count += GetRValue(c) > 128 && GetBValue(c) < 64;
        }
    return count;
}

TEST_F(TreeTest, AFocusedTreeFramesItsCaretItemAndNoOtherRow)
{
    const COLORREF window = GetColorManager()->GetColor(COLOR_WINDOW);
    // Pixels of a label's top and left edges that are not the background: the focus frame.
    auto framed = [&](HTREEITEM item) {
        ::UpdateWindow(tree->m_hWnd);
        const testkit::Capture shot = testkit::CaptureClient(tree->m_hWnd);
        CRect label;
        EXPECT_TRUE(tree->GetItemRect(item, &label, TRUE));
        // An edge made up of background alone counts as many window pixels as it is long. On a
        // label 12 wide, a dotted line leaving 6 of them gives 6 < 12, so the item counts as
        // framed.
        return CountColour(shot, CRect(label.left, label.top, label.right, label.top + 1), window) < label.Width()
            || CountColour(shot, CRect(label.left, label.top, label.left + 1, label.bottom), window) < label.Height();
    };
    tree->SetFocus();
    Pump();
    // The case without a caret depends on this: focus alone must not have given the tree one.
    ASSERT_EQ(tree->GetSelectedItem(), nullptr);
    EXPECT_FALSE(framed(items[0])) << "no caret, no focus frame";
    tree->FocusOrClearCaret(items[2]);
    Pump();
    EXPECT_TRUE(framed(items[2]));
    EXPECT_FALSE(framed(items[0]));
}

TEST_F(TreeTest, AnItemsOwnColoursShowOnlyWhileItIsNotHighlighted)
{
    tree->SetItemText(items[2], u"Coloured");
    tree->SetItemColor(items[2], RGB(255, 0, 0));
    tree->SetItemBackColor(items[2], RGB(0, 255, 0));
    EXPECT_EQ(tree->GetItemColor(items[2]), RGB(255, 0, 0));
    // COLORREF(-1) is the answer for an item that has no colour of its own.
    EXPECT_EQ(tree->GetItemColor(items[3]), COLORREF(-1));
    ::UpdateWindow(tree->m_hWnd);
    CRect label;
    tree->GetItemRect(items[2], &label, TRUE);
    // Takes in some of the row to the right of the text, so the check after the click also shows
    // that no green remains beside the highlight.
    label.right += 40;
    testkit::Capture shot = testkit::CaptureClient(tree->m_hWnd);
    // The counts are lower bounds because the number of pure and blended pixels depends on the
    // font and its smoothing.
    EXPECT_GT(CountReddish(shot, label), 5);
    EXPECT_GT(CountColour(shot, label, RGB(0, 255, 0)), 20);

    tree->SetFocus();
    ClickWith(items[2], 0);
    EXPECT_EQ(Selected(), "C");
    ::UpdateWindow(tree->m_hWnd);
    shot = testkit::CaptureClient(tree->m_hWnd);
    CRect inside; // the focus frame on the label's edge is drawn by inverting
    tree->GetItemRect(items[2], &inside, TRUE);
    inside.DeflateRect(1, 1);
    EXPECT_EQ(CountReddish(shot, inside), 0);
    EXPECT_EQ(CountColour(shot, label, RGB(0, 255, 0)), 0);

    // Deleting the item drops its record.
    tree->DeleteItem(items[2]);
    EXPECT_EQ(tree->GetItemColor(items[2]), COLORREF(-1));
}

TEST_F(TreeTest, TheLabelBeingEditedIsPaintedInTheBackgroundOnly)
{
    // The tree view refuses to edit labels without this style, and it needs the focus before it is
    // sent TVM_EDITLABELW.
    tree->ModifyStyle(0, TVS_EDITLABELS);
    tree->SetItemText(items[1], u"Editing");
    tree->SetFocus();
    ClickWith(items[1], 0);
    ASSERT_TRUE(tree->SendMessage(TVM_EDITLABELW, 0, LPARAM(items[1])));
    Pump();
    EXPECT_EQ(tree->GetEditItem(), items[1]);
    HWND edit = tree->GetEditControl();
    ASSERT_NE(edit, nullptr);
    // The tree's own paint under the edit box, drawn into a bitmap of ours.
    CRect client;
    tree->GetClientRect(&client);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.Width(), client.Height());
    // The previous bitmap is kept to be selected back at the end, because a bitmap must not be
    // deleted while a device context holds it.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    CDC dc;
    dc.Attach(memory);
    // Painting into memory leaves out the edit box, a child window that would cover the label in a
    // screen capture. Detaching afterwards leaves the device context to be deleted by hand below.
    tree->OnCustomDraw(&dc);
    dc.Detach();
    CRect label;
    tree->GetItemRect(items[1], &label, TRUE);
    const COLORREF window = GetColorManager()->GetColor(COLOR_WINDOW);
    int other = 0;
    for (int y = label.top; y < label.bottom; ++y)
        for (int x = label.left; x < label.right; ++x)
            other += ::GetPixel(memory, x, y) != window;
    // Not one pixel may differ: any text or highlight painted here could show around the edit box.
    EXPECT_EQ(other, 0);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

TEST_F(TreeTest, ADisabledTreePaintsFaceColourAndGreyText)
{
    tree->SetItemText(items[0], u"Disabled");
    tree->EnableWindow(FALSE);
    ::UpdateWindow(tree->m_hWnd);
    const testkit::Capture shot = testkit::CaptureClient(tree->m_hWnd);
    const COLORREF face = GetColorManager()->GetColor(COLOR_BTNFACE);
    EXPECT_EQ(shot.ColorAt(250, 200), face);
    // The word as drawn here in grey on the face: its glyphs' edges are a renderer's, not ours.
    HFONT font = reinterpret_cast<HFONT>(tree->SendMessage(WM_GETFONT));
    // WM_GETFONT returns null for a control that was never given a font, and the comparison needs
    // a real one to draw with.
    if (!font)
        font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_TRUE(testkit::ShowsText(shot, u"Disabled", font, GetColorManager()->GetColor(COLOR_GRAYTEXT), face));
}

TEST_F(TreeTest, HotTrackingEndsWhenTheMouseLeavesThroughTheFrame)
{
    tree->ModifyStyle(0, TVS_TRACKSELECT);
    testkit::MoveTo(OnLabel(items[2]));
    Pump();
    EXPECT_EQ(tree->GetHotItem(), items[2]);
    // A mouse move over the border means the pointer has left the client area. The message is
    // sent, not posted, so the hot item must be gone when the call returns, without a pump or a
    // timer.
    tree->SendMessage(WM_NCMOUSEMOVE, HTBORDER, 0);
    EXPECT_EQ(tree->GetHotItem(), nullptr);
}

}

namespace {

// As in a dialog: the tree view exists first and the class takes it over.
TEST_F(TreeTest, ASubclassedTreeSelectsWithTheRightButtonAsWell)
{
    HWND raw = ::CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD | WS_VISIBLE | TVS_SHOWSELALWAYS, 0, 0, 300, 240,
        parent->m_hWnd, reinterpret_cast<HMENU>(101), nullptr, nullptr);
    // Destroys the fixture's own tree; the new object takes over the raw window, and TearDown then
    // handles it like the usual one.
    tree.reset();
    tree = std::make_unique<CJQTreeCtrl>();
    ASSERT_TRUE(tree->SubclassWindow(raw));
    // The old handles belonged to the destroyed tree. The new tree has four items, so indices
    // above 3 are not valid in this test.
    items.clear();
    for (const char16_t* name : { u"a", u"b", u"c", u"d" })
        items.push_back(tree->InsertItem(name));
    tree->EnableMultiSelect(TRUE);
    Pump();

    ClickWith(items[0], 0);
    ClickWith(items[2], testkit::Shift);
    ASSERT_EQ(Selected(), "abc");
    // A right click inside the selection keeps it; on another item it selects that one alone.
    ClickWith(items[1], 0, testkit::Button::Right);
    EXPECT_EQ(Selected(), "abc");
    ClickWith(items[3], 0, testkit::Button::Right);
    EXPECT_EQ(Selected(), "d");
    // Off the items, everything goes.
    testkit::Click(testkit::ClientPoint(tree->m_hWnd, 250, 200), testkit::Button::Right);
    Pump();
    EXPECT_EQ(Selected(), "");

    // Deleting an item reaches both the tree (its style record goes) and the parent.
    tree->SetItemColor(items[1], RGB(1, 2, 3));
    tree->DeleteItem(items[1]);
    EXPECT_EQ(tree->GetItemColor(items[1]), COLORREF(-1));
    EXPECT_GE(parent->Count(TVN_DELETEITEMW), 1);
}

}

namespace {

// A loop that gives windows their pre-translation, as the program's loops do.
void PumpWithPreTranslation(HWND top)
{
    MSG msg;
    // The cap ends the loop even if handling a message keeps posting another.
    for (int i = 0; i < 10000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // A message consumed by pre-translation must not be dispatched as well, or the key would
        // be handled twice.
        if (CWnd::WalkPreTranslateTree(top, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

TEST_F(TreeTest, EnterTogglesTheCaretItemsExpansion)
{
    // An item without children has nothing to expand, so b is given one.
    tree->InsertItem(u"x", items[1]);
    ClickWith(items[1], 0);
    ASSERT_FALSE(tree->GetItemState(items[1], TVIS_EXPANDED) & TVIS_EXPANDED);
    testkit::Key(VK_RETURN);
    PumpWithPreTranslation(parent->m_hWnd);
    EXPECT_TRUE(tree->GetItemState(items[1], TVIS_EXPANDED) & TVIS_EXPANDED);
    testkit::Key(VK_RETURN);
    PumpWithPreTranslation(parent->m_hWnd);
    EXPECT_FALSE(tree->GetItemState(items[1], TVIS_EXPANDED) & TVIS_EXPANDED);
}

}

namespace {

TEST_F(TreeTest, HotTrackingEndsOnTheNextTickAfterTheMouseLeftTheTree)
{
    tree->ModifyStyle(0, TVS_TRACKSELECT);
    testkit::MoveTo(OnLabel(items[1]));
    Pump();
    ASSERT_EQ(tree->GetHotItem(), items[1]);
    testkit::MoveTo({ 600, 600 }); // far off the tree, where no window of ours is
    Pump();
    // No mouse message reaches the tree from out there, so it cannot have noticed yet and the item
    // stays hot.
    EXPECT_EQ(tree->GetHotItem(), items[1]);
    // Moves the test clock on far enough for the tree's timer to fall due; the pump then delivers
    // the tick.
    Clock().Advance(60);
    Pump();
    EXPECT_EQ(tree->GetHotItem(), nullptr);
}

// Without the focus the selection shows in the face colour only with TVS_SHOWSELALWAYS. A drop
// target is highlighted focused or not, and while it is, the other selected items look unselected.
TEST_F(TreeTest, AnUnfocusedSelectionAndADropTargetShowInTheirOwnColours)
{
    tree->SetFocus();
    ClickWith(items[1], 0);
    ClickWith(items[2], testkit::Ctrl);
    ASSERT_EQ(Selected(), "bc");
    parent->SetFocus();
    Pump();
    ASSERT_NE(::GetFocus(), tree->m_hWnd);
    const COLORREF highlight = GetColorManager()->GetColor(COLOR_HIGHLIGHT);
    const COLORREF face = GetColorManager()->GetColor(COLOR_BTNFACE);
    const COLORREF window = GetColorManager()->GetColor(COLOR_WINDOW);
    // Forces a full repaint and samples one pixel in from the label's corner, clear of the focus
    // frame on the edge.
    auto labelColour = [&](HTREEITEM item) {
        ::RedrawWindow(tree->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        CRect label;
        EXPECT_TRUE(tree->GetItemRect(item, &label, TRUE));
        return testkit::CaptureClient(tree->m_hWnd).ColorAt(label.left + 1, label.top + 1);
    };
    EXPECT_EQ(labelColour(items[1]), face);
    EXPECT_EQ(labelColour(items[2]), face);

    tree->SelectDropTarget(items[4]);
    EXPECT_EQ(labelColour(items[4]), highlight);
    EXPECT_EQ(labelColour(items[1]), window);
    tree->SelectDropTarget(nullptr);
    EXPECT_EQ(labelColour(items[1]), face);

    tree->ModifyStyle(TVS_SHOWSELALWAYS, 0);
    EXPECT_EQ(labelColour(items[1]), window);
    // Removing the style changes how the selection is shown, not the selection itself.
    EXPECT_EQ(Selected(), "bc");
}

}
