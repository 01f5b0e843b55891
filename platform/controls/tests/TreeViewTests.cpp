// The tree view driven through injected input and real loops: selection and its veto and action
// codes, expanding with the parent's consent, label editing, hit codes and custom draw.

#include "CommonControlTestSupport.h"

#include "platform/user/Screen.h"
#include "platform/user/ScrollBar.h"

using namespace control_test;

namespace {

// With TVS_EDITLABELS a second click on the selected label starts an edit, so tests that click a
// label twice have to allow for that or leave the style out.
constexpr DWORD kTreeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS;

// Holds one tree and the handles of its items. MakeTree may be called again in the same test; it
// overwrites the handles, so the old tree should be destroyed first.
class TreeViewTest : public CommonControlTest {
protected:
    // Image actions (Resize, Sharpen), File action (Save file), Post-process (Upload (Retry)),
    // all collapsed, at (10, 10), 250x200.
    void MakeTree(DWORD style = kTreeStyle)
    {
        m_tree = Make(WC_TREEVIEWW, style, 10, 10, 250, 200, 60);
        // The data of an item extends that of its parent: 1 has 11 and 12, and 3 has 31, which has
        // 311. A test can tell from the number alone which item a notification is about.
        m_a = Insert(TVI_ROOT, u"Image actions", 1);
        m_a1 = Insert(m_a, u"Resize", 11);
        m_a2 = Insert(m_a, u"Sharpen", 12);
        m_b = Insert(TVI_ROOT, u"File action", 2);
        m_b1 = Insert(m_b, u"Save file", 21);
        m_c = Insert(TVI_ROOT, u"Post-process", 3);
        m_c1 = Insert(m_c, u"Upload", 31);
        m_c1a = Insert(m_c1, u"Retry", 311);
        Pump();
        // Tests count notifications exactly, so those from building the tree are dropped.
        m_notes.clear();
    }
    HTREEITEM Insert(HTREEITEM parent, const WCHAR* text, LPARAM data)
    {
        TVINSERTSTRUCTW insert {};
        insert.hParent = parent;
        // Siblings are appended, so they stand in the order of the calls.
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<WCHAR*>(text);
        insert.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(SendMessage(m_tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
    }
    RECT Rect(HTREEITEM item, bool textOnly = true) const
    {
        RECT r {};
        // TVM_GETITEMRECT reads the item's handle out of the same buffer it then fills with the
        // rectangle, so the handle has to go in first. It fails for an item inside a collapsed
        // branch, which the expectation reports.
        TreeItemIntoRect(&r, item);
        EXPECT_TRUE(SendMessage(m_tree, TVM_GETITEMRECT, textOnly, LPARAM(&r)));
        return r;
    }
    POINT LabelPoint(HTREEITEM item) const
    {
        const RECT r = Rect(item);
        // A few pixels inside the text and halfway down the row, in client coordinates. The item
        // must be visible, as Rect needs it to be.
        return POINT { r.left + 4, (r.top + r.bottom) / 2 };
    }
    void ClickLabel(HTREEITEM item, unsigned modifiers = testkit::None)
    {
        const POINT p = LabelPoint(item);
        ClickAt(m_tree, p.x, p.y, modifiers);
    }
    HTREEITEM Caret() const { return reinterpret_cast<HTREEITEM>(SendMessage(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0)); }
    UINT State(HTREEITEM item, UINT mask) const { return UINT(SendMessage(m_tree, TVM_GETITEMSTATE, WPARAM(item), mask)); }
    std::u16string TextOf(HTREEITEM item) const
    {
        WCHAR buffer[64] {};
        TVITEMW tv {};
        tv.mask = TVIF_TEXT | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = buffer;
        // The limit includes the terminator, so labels of up to 63 characters come back whole.
        tv.cchTextMax = 64;
        SendMessage(m_tree, TVM_GETITEMW, 0, LPARAM(&tv));
        return buffer;
    }
    void Expand(HTREEITEM item, UINT code = TVE_EXPAND) { SendMessage(m_tree, TVM_EXPAND, code, LPARAM(item)); }

    HWND m_tree = nullptr;
    HTREEITEM m_a = nullptr, m_a1 = nullptr, m_a2 = nullptr, m_b = nullptr, m_b1 = nullptr, m_c = nullptr, m_c1 = nullptr,
              m_c1a = nullptr;
};

TEST_F(TreeViewTest, SelectionCarriesItsActionCodeAndTheParentCanRefuseIt)
{
    MakeTree();
    ClickLabel(m_a);
    EXPECT_EQ(Caret(), m_a);
    EXPECT_TRUE(State(m_a, TVIS_SELECTED));
    EXPECT_EQ(GetFocus(), m_tree);
    // With the branch open, Down goes to its first child; closed, it would go to the next root
    // item.
    Expand(m_a);
    testkit::Key(VK_DOWN);
    Pump();
    SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_b));
    const std::vector<Note> changed = NotesOf(TVN_SELCHANGEDW);
    ASSERT_EQ(changed.size(), 3u);
    struct Expected {
        UINT action;
        HTREEITEM from;
        HTREEITEM to;
    };
    // Each row starts from the item the row before ended on. Click, key and message give the three
    // action codes in turn.
    const Expected expected[] = { { TVC_BYMOUSE, nullptr, m_a }, { TVC_BYKEYBOARD, m_a, m_a1 }, { TVC_UNKNOWN, m_a1, m_b } };
    for (size_t i = 0; i < changed.size(); ++i) {
        const auto& info = changed[i].As<NMTREEVIEWW>();
        EXPECT_EQ(info.action, expected[i].action) << i;
        EXPECT_EQ(info.itemOld.hItem, expected[i].from) << i;
        EXPECT_EQ(info.itemNew.hItem, expected[i].to) << i;
        EXPECT_TRUE(info.itemNew.state & TVIS_SELECTED) << "the record shows the new caret selected";
    }
    // The record carries the program's data too, so the parent needs no further message to learn
    // what was chosen.
    EXPECT_EQ(changed[1].As<NMTREEVIEWW>().itemNew.lParam, 11);
    // Moving the caret moves the selection with it.
    EXPECT_FALSE(State(m_a, TVIS_SELECTED));
    EXPECT_FALSE(State(m_a1, TVIS_SELECTED));
    EXPECT_TRUE(State(m_b, TVIS_SELECTED));
    EXPECT_EQ(NotesOf(TVN_SELCHANGINGW).size(), 3u);

    // The parent refuses the post-process group.
    m_answer = [this](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code != TVN_SELCHANGINGW)
            return std::nullopt;
        // A result other than zero refuses the change; here that happens for one item, and the
        // others stay free to be chosen.
        return reinterpret_cast<NMTREEVIEWW*>(header)->itemNew.hItem == m_c ? 1 : 0;
    };
    m_notes.clear();
    ClickLabel(m_c);
    EXPECT_EQ(Caret(), m_b);
    EXPECT_FALSE(State(m_c, TVIS_SELECTED));
    EXPECT_TRUE(State(m_b, TVIS_SELECTED));
    // Post-process is collapsed, so its root is the last visible row and End aims at the item that
    // is refused.
    testkit::Key(VK_END);
    Pump();
    EXPECT_EQ(Caret(), m_b);
    EXPECT_FALSE(SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_c)));
    // Mouse, key and message each asked once, and none of them went on to TVN_SELCHANGEDW. A
    // program's own TVM_SELECTITEM can be refused as well, and then returns FALSE.
    EXPECT_EQ(NotesOf(TVN_SELCHANGINGW).size(), 3u);
    EXPECT_TRUE(NotesOf(TVN_SELCHANGEDW).empty());
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, FocusWithNothingSelectedShowsTheCueOnTheTopRowAndSelectsNothing)
{
    MakeTree();
    RECT top = Rect(m_a);
    // The pixels are read from the screen, so the rectangle is turned into screen coordinates. A
    // RECT is passed as its two corner points.
    MapWindowPoints(m_tree, nullptr, reinterpret_cast<POINT*>(&top), 2);
    auto shown = [&] {
        std::vector<DWORD> pixels;
        CaptureScreen(top, pixels);
        return pixels;
    };
    const std::vector<DWORD> before = shown();
    SetFocus(m_tree);
    Pump();
    // No item is selected, so a difference between the pictures can come only from the focus.
    EXPECT_NE(shown(), before) << "no focus cue";
    EXPECT_EQ(Caret(), nullptr);
    EXPECT_TRUE(NotesOf(TVN_SELCHANGEDW).empty());
    SetFocus(m_parent);
    Pump();
    // The row has to return to exactly the same pixels, so no trace of the cue is left.
    EXPECT_EQ(shown(), before);
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, ExpandingAndCollapsingAskTheParentFirst)
{
    MakeTree();
    // The whole row, not the text alone, although both have the same middle. The button lies to
    // the left of the text.
    const RECT row = Rect(m_a, false);
    const int middle = (row.top + row.bottom) / 2;
    // The first column is 19 pixels wide, so x 9 is its middle.
    ClickAt(m_tree, 9, middle); // the button
    EXPECT_TRUE(State(m_a, TVIS_EXPANDED));
    EXPECT_EQ(CodesAmong({ TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW }),
        (std::vector<UINT> { TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW }));
    EXPECT_EQ(NotesOf(TVN_ITEMEXPANDINGW)[0].As<NMTREEVIEWW>().action, TVE_EXPAND);
    EXPECT_EQ(NotesOf(TVN_ITEMEXPANDINGW)[0].As<NMTREEVIEWW>().itemNew.hItem, m_a);
    EXPECT_EQ(SendMessage(m_tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, LPARAM(m_a)), LRESULT(m_a1));
    EXPECT_EQ(Caret(), nullptr) << "the button does not select";

    // A refused collapse leaves it open.
    m_answer = [](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code != TVN_ITEMEXPANDINGW)
            return std::nullopt;
        return reinterpret_cast<NMTREEVIEWW*>(header)->action == TVE_COLLAPSE ? 1 : 0;
    };
    m_notes.clear();
    // The opened item is the first row and its children appear below it, so the button is still at
    // the same point.
    ClickAt(m_tree, 9, middle);
    EXPECT_TRUE(State(m_a, TVIS_EXPANDED));
    // The question was asked and refused, so the announcement that would follow it is absent.
    EXPECT_EQ(CodesAmong({ TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW }), (std::vector<UINT> { TVN_ITEMEXPANDINGW }));
    EXPECT_FALSE(SendMessage(m_tree, TVM_EXPAND, TVE_COLLAPSE, LPARAM(m_a)));
    m_answer = nullptr;

    // Keys: Left goes to the parent, then collapses it; Right expands, then goes to the child.
    SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_a2));
    SetFocus(m_tree);
    // Sharpen has no children to hide, so Left climbs to its parent. The second Left finds an open
    // branch and closes it.
    testkit::Key(VK_LEFT);
    Pump();
    EXPECT_EQ(Caret(), m_a);
    testkit::Key(VK_LEFT);
    Pump();
    EXPECT_FALSE(State(m_a, TVIS_EXPANDED));
    // The first Right opens the branch and keeps the caret; the second steps down to the first
    // child.
    testkit::Key(VK_RIGHT);
    testkit::Key(VK_RIGHT);
    Pump();
    EXPECT_TRUE(State(m_a, TVIS_EXPANDED));
    EXPECT_EQ(Caret(), m_a1);

    // Collapsing over the caret brings the caret up to the collapsed item.
    Expand(m_a, TVE_COLLAPSE);
    // The caret was on Resize, which the collapse hides. It may not stay on a hidden row.
    EXPECT_EQ(Caret(), m_a);
    EXPECT_TRUE(State(m_a, TVIS_SELECTED));
    // An item without children does not expand and says nothing.
    m_notes.clear();
    EXPECT_FALSE(SendMessage(m_tree, TVM_EXPAND, TVE_EXPAND, LPARAM(m_b1)));
    EXPECT_TRUE(NotesOf(TVN_ITEMEXPANDINGW).empty());
    // Selecting a hidden item opens its parents.
    SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_c1a));
    // The item lies two levels down, so both ancestors have to open for it to be seen.
    EXPECT_TRUE(State(m_c, TVIS_EXPANDED));
    EXPECT_TRUE(State(m_c1, TVIS_EXPANDED));
    // A double click on a label toggles it.
    const POINT p = LabelPoint(m_b);
    testkit::DoubleClick(testkit::ClientPoint(m_tree, p.x, p.y));
    Pump();
    EXPECT_TRUE(State(m_b, TVIS_EXPANDED));
    EXPECT_EQ(NotesOf(NM_DBLCLK).size(), 1u);
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, LabelEditEndsWithEnterOrEsc)
{
    // The key that ends the edit, the parent's answer to the new text and the label that must
    // result. A new label needs both Enter and the parent's consent.
    struct Case {
        int key;
        bool parentKeeps;
        std::u16string expected;
    };
    const Case cases[] = {
        { VK_RETURN, true, u"Scale" },
        { VK_RETURN, false, u"Resize" },
        { VK_ESCAPE, true, u"Resize" },
    };
    for (const Case& c : cases) {
        // An accepted edit changes the label, so each case starts from a new tree.
        MakeTree();
        Expand(m_a);
        m_answer = [&](NMHDR* header) -> std::optional<LRESULT> {
            return header->code == TVN_ENDLABELEDITW ? std::optional<LRESULT>(c.parentKeeps) : std::nullopt;
        };
        HWND edit = reinterpret_cast<HWND>(SendMessage(m_tree, TVM_EDITLABELW, 0, LPARAM(m_a1)));
        ASSERT_TRUE(edit);
        Pump();
        EXPECT_EQ(GetFocus(), edit);
        EXPECT_EQ(SendMessage(m_tree, TVM_GETEDITCONTROL, 0, 0), LRESULT(edit));
        EXPECT_EQ(WindowText(edit), u"Resize");
        // The box opens with its text selected, so typing replaces it. Otherwise the result would
        // be a mixture of Resize and Scale.
        testkit::TypeText(u"Scale");
        testkit::Key(c.key);
        Pump();
        EXPECT_FALSE(IsWindow(edit)) << "the edit box goes";
        EXPECT_EQ(SendMessage(m_tree, TVM_GETEDITCONTROL, 0, 0), 0);
        EXPECT_EQ(GetFocus(), m_tree);
        EXPECT_EQ(TextOf(m_a1), c.expected);
        const std::vector<Note> ends = NotesOf(TVN_ENDLABELEDITW);
        // The focus leaves the box as it closes, and leaving can end an edit too, so exactly one
        // note shows that the edit does not end twice.
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].As<NMTVDISPINFOW>().item.hItem, m_a1);
        if (c.key == VK_ESCAPE)
            EXPECT_FALSE(ends[0].text.has_value()) << "a cancelled edit gives no text";
        else
            EXPECT_EQ(ends[0].text.value_or(u"?"), u"Scale");
        EXPECT_EQ(NotesOf(TVN_BEGINLABELEDITW).size(), 1u);
        // The answer refers to locals of this round, so it is dropped before the round ends.
        m_answer = nullptr;
        DestroyWindow(m_tree);
        m_notes.clear();
    }
}

TEST_F(TreeViewTest, LabelEditStartsOnASecondClickAndTheParentMayRefuseIt)
{
    MakeTree();
    ClickLabel(m_b);
    ASSERT_EQ(Caret(), m_b);
    const POINT p = LabelPoint(m_b);
    // The item already has the caret, so this click begins the wait for an edit. The click before
    // it did no more than select.
    testkit::Click(testkit::ClientPoint(m_tree, p.x, p.y));
    Pump();
    EXPECT_EQ(SendMessage(m_tree, TVM_GETEDITCONTROL, 0, 0), 0) << "not before the double-click time";
    // A second click within this time would have been a double click, so the tree has to wait it
    // out. The clock moves first, and Pump then lets the timer arrive.
    Clock().Advance(GetDoubleClickTime());
    Pump();
    HWND edit = reinterpret_cast<HWND>(SendMessage(m_tree, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    // Leaving the box keeps what it holds (when the parent agrees).
    m_answer = [](NMHDR* header) -> std::optional<LRESULT> {
        return header->code == TVN_ENDLABELEDITW ? std::optional<LRESULT>(TRUE) : std::nullopt;
    };
    EXPECT_EQ(GetFocus(), edit);
    testkit::TypeText(u"Export");
    Pump();
    EXPECT_EQ(WindowText(edit), u"Export");
    // Losing the focus ends the edit like Enter does, and the parent is asked about the text in
    // the same way.
    SetFocus(m_parent);
    Pump();
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(TextOf(m_b), u"Export");

    // The two answers run opposite ways: TRUE to TVN_BEGINLABELEDITW refuses the edit, while TRUE
    // to TVN_ENDLABELEDITW accepts the text.
    m_answer = [](NMHDR* header) -> std::optional<LRESULT> {
        return header->code == TVN_BEGINLABELEDITW ? std::optional<LRESULT>(TRUE) : std::nullopt;
    };
    EXPECT_EQ(SendMessage(m_tree, TVM_EDITLABELW, 0, LPARAM(m_c)), 0);
    EXPECT_EQ(SendMessage(m_tree, TVM_GETEDITCONTROL, 0, 0), 0);
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, HitTestsNameThePartUnderThePoint)
{
    MakeTree();
    HIMAGELIST images = SquareImages({ RGB(200, 0, 0) });
    SendMessage(m_tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images));
    Expand(m_a);
    // The points in the table are counted in columns of this width, so the test stops here if it
    // differs.
    ASSERT_EQ(SendMessage(m_tree, TVM_GETINDENT, 0, 0), 19);
    const RECT a = Rect(m_a, false);
    const int row0 = (a.top + a.bottom) / 2;
    // The branch is open, so the next row is its first child, Resize.
    const int row1 = row0 + (a.bottom - a.top);
    const RECT label = Rect(m_a);
    EXPECT_EQ(label.left, 19 + 16 + 3) << "after the indent of the root column, the icon and a gap";
    struct Case {
        POINT pt;
        UINT flags;
        HTREEITEM item;
    };
    // A root row has its button in 0 to 18, its icon from 19 and its label from 38. One level down
    // everything moves right by 19, so the icon starts at 38 and the label at 57, which puts x 45
    // on the icon and 60 on the label. The last five points lie below the rows or outside the
    // window.
    const Case cases[] = {
        { { 9, row0 }, TVHT_ONITEMBUTTON, m_a },
        { { 25, row0 }, TVHT_ONITEMICON, m_a },
        { { label.left + 3, row0 }, TVHT_ONITEMLABEL, m_a },
        { { 240, row0 }, TVHT_ONITEMRIGHT, m_a },
        { { 5, row1 }, TVHT_ONITEMINDENT, m_a1 },
        { { 28, row1 }, TVHT_ONITEMINDENT, m_a1 }, // no children: no button
        { { 45, row1 }, TVHT_ONITEMICON, m_a1 },
        { { 60, row1 }, TVHT_ONITEMLABEL, m_a1 },
        { { 60, 190 }, TVHT_NOWHERE, nullptr },
        { { 60, -3 }, TVHT_ABOVE, nullptr },
        { { 60, 400 }, TVHT_BELOW, nullptr },
        { { -2, row0 }, TVHT_TOLEFT, nullptr },
        { { 300, row0 }, TVHT_TORIGHT, nullptr },
    };
    for (const Case& c : cases) {
        TVHITTESTINFO info {};
        info.pt = c.pt;
        EXPECT_EQ(SendMessage(m_tree, TVM_HITTEST, 0, LPARAM(&info)), LRESULT(c.item)) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(info.flags, c.flags) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(info.hItem, c.item);
    }
    DestroyWindow(m_tree);
    // The tree draws from this list, so the list goes after it.
    ImageList_Destroy(images);
}

TEST_F(TreeViewTest, CustomDrawColoursArePainted)
{
    MakeTree();
    Expand(m_a);
    // One of the two recoloured items is also the selected one, so the parent's colours have to
    // win over those of the selection.
    SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_a2));
    m_keepCustomDraw = true;
    const COLORREF green = RGB(0, 128, 0);
    m_answer = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code != NM_CUSTOMDRAW)
            return std::nullopt;
        auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
        // The later stages come only when asked for: one flag brings the call for each item, the
        // other the closing call for the whole tree.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            if (draw->nmcd.dwItemSpec == DWORD_PTR(m_b) || draw->nmcd.dwItemSpec == DWORD_PTR(m_a2)) {
                draw->clrText = RGB(255, 255, 255);
                draw->clrTextBk = green;
            }
            // Asked for separately for each item; without it the list of stages would hold no
            // CDDS_ITEMPOSTPAINT.
            return CDRF_NOTIFYPOSTPAINT;
        }
        return CDRF_DODEFAULT;
    };
    gdi_test::Surface surface(250, 200);
    PrintTree(m_tree, surface);
    std::vector<DWORD> stages;
    for (const Note& n : NotesOf(NM_CUSTOMDRAW))
        stages.push_back(n.As<NMTVCUSTOMDRAW>().nmcd.dwDrawStage);
    std::vector<DWORD> expected { CDDS_PREPAINT };
    // Five rows are visible: three roots and the two children of the open branch. Items inside
    // closed branches are not drawn and send nothing.
    for (int i = 0; i < 5; ++i) {
        expected.push_back(CDDS_ITEMPREPAINT);
        expected.push_back(CDDS_ITEMPOSTPAINT);
    }
    expected.push_back(CDDS_POSTPAINT);
    EXPECT_EQ(stages, expected);
    const std::vector<Note> notes = NotesOf(NM_CUSTOMDRAW);
    // Note 0 is the start of the tree, and each row then gives two. Row n begins at note 1 + 2n,
    // so Resize, row 1, is note 3 and Sharpen, row 2, is note 5.
    EXPECT_EQ(notes[3].As<NMTVCUSTOMDRAW>().iLevel, 1) << "Resize is one level down";
    EXPECT_EQ(notes[5].As<NMTVCUSTOMDRAW>().nmcd.uItemState & CDIS_SELECTED, CDIS_SELECTED) << "Sharpen is the caret";
    for (HTREEITEM item : { m_b, m_a2 }) {
        const RECT r = Rect(item);
        // Two opposite corners of the label, where the letters are unlikely to reach, show that
        // the background fills the whole rectangle.
        EXPECT_EQ(surface.At(r.right - 1, r.top + 1), green);
        EXPECT_EQ(surface.At(r.left, r.bottom - 1), green);
    }
    const RECT plain = Rect(m_c);
    EXPECT_EQ(surface.At(plain.right - 1, plain.top + 1), GetSysColor(COLOR_WINDOW));
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, BeginDragPastTheDragDistanceLeavesTheSelection)
{
    for (const DWORD style : { kTreeStyle, kTreeStyle | TVS_DISABLEDRAGDROP }) {
        MakeTree(style);
        const POINT p = LabelPoint(m_b);
        const int drag = GetSystemMetrics(SM_CYDRAG);
        testkit::Press(testkit::ClientPoint(m_tree, p.x, p.y));
        // A move of exactly the drag distance still counts as an unsteady click. One pixel more
        // starts the drag.
        testkit::MoveTo(testkit::ClientPoint(m_tree, p.x, p.y + drag));
        Pump();
        EXPECT_TRUE(NotesOf(TVN_BEGINDRAGW).empty());
        testkit::MoveTo(testkit::ClientPoint(m_tree, p.x, p.y + drag + 1));
        testkit::Release(testkit::ClientPoint(m_tree, p.x, p.y + drag + 1));
        Pump();
        const std::vector<Note> drags = NotesOf(TVN_BEGINDRAGW);
        if (style & TVS_DISABLEDRAGDROP) {
            EXPECT_TRUE(drags.empty());
        } else {
            ASSERT_EQ(drags.size(), 1u);
            EXPECT_EQ(drags[0].As<NMTREEVIEWW>().itemNew.hItem, m_b);
            EXPECT_EQ(drags[0].As<NMTREEVIEWW>().itemNew.lParam, 2);
            // The point reported is where the button went down, not where the pointer was when the
            // drag was recognised.
            EXPECT_EQ(drags[0].As<NMTREEVIEWW>().ptDrag, p);
        }
        EXPECT_EQ(Caret(), nullptr) << "a drag does not select";
        // The press went on to become a drag, so its release is not a click. With dragging
        // disabled, a pointer that moved this far does not click either.
        EXPECT_TRUE(NotesOf(NM_CLICK).empty());
        DestroyWindow(m_tree);
        m_notes.clear();
        // Time moves on between the rounds, so the next press at the same point comes well after
        // this one.
        Clock().Advance(1000);
    }
}

TEST_F(TreeViewTest, DeletingAnnouncesChildrenFirstAndMovesTheCaret)
{
    MakeTree();
    SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_c));
    m_notes.clear();
    ASSERT_TRUE(SendMessage(m_tree, TVM_DELETEITEM, 0, LPARAM(m_c)));
    std::vector<LPARAM> gone;
    for (const Note& n : NotesOf(TVN_DELETEITEMW))
        gone.push_back(n.As<NMTREEVIEWW>().itemOld.lParam);
    // The deepest item comes first, so the parent can free an item's data while the data of the
    // items above it is still there.
    EXPECT_EQ(gone, (std::vector<LPARAM> { 311, 31, 3 }));
    // The deleted item was the last root and has no next sibling, so the caret goes to the one
    // before.
    EXPECT_EQ(Caret(), m_b) << "the previous sibling takes the caret";
    // Eight items were inserted, and the branch took three of them away.
    EXPECT_EQ(SendMessage(m_tree, TVM_GETCOUNT, 0, 0), 5);
    // A deleted handle is refused, not followed.
    EXPECT_FALSE(SendMessage(m_tree, TVM_DELETEITEM, 0, LPARAM(m_c1a)));
    EXPECT_EQ(SendMessage(m_tree, TVM_GETITEMSTATE, WPARAM(m_c), TVIS_SELECTED), 0);
    // A caret deep inside a deleted branch moves once, to the branch's neighbour.
    SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_a2));
    m_notes.clear();
    ASSERT_TRUE(SendMessage(m_tree, TVM_DELETEITEM, 0, LPARAM(m_a)));
    const std::vector<Note> moves = NotesOf(TVN_SELCHANGEDW);
    // The caret's item and its parent both go, but the caret must not stop at the parent on the
    // way. It goes straight to the next root.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].As<NMTREEVIEWW>().itemNew.hItem, m_b);
    EXPECT_EQ(moves[0].As<NMTREEVIEWW>().action, TVC_UNKNOWN);
    // TVI_ROOT stands for the whole tree, so this empties it.
    ASSERT_TRUE(SendMessage(m_tree, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)));
    EXPECT_EQ(SendMessage(m_tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Caret(), nullptr);
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, SingleExpandKeepsOneBranchOpen)
{
    // TVS_EDITLABELS is left out, so the second click on the same label below toggles the branch
    // and starts no edit.
    MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SINGLEEXPAND);
    ClickLabel(m_a);
    EXPECT_TRUE(State(m_a, TVIS_EXPANDED));
    ClickLabel(m_a1);
    EXPECT_TRUE(State(m_a, TVIS_EXPANDED)) << "the new caret lies inside the open branch";
    ClickLabel(m_c);
    EXPECT_TRUE(State(m_c, TVIS_EXPANDED));
    // This item lies inside the branch opened just before, so opening it must not close its
    // parent.
    ClickLabel(m_c1);
    EXPECT_TRUE(State(m_c1, TVIS_EXPANDED));
    ClickLabel(m_b);
    EXPECT_TRUE(State(m_b, TVIS_EXPANDED));
    EXPECT_FALSE(State(m_c1, TVIS_EXPANDED)) << "the branch chosen before closes";
    ClickLabel(m_b);
    EXPECT_FALSE(State(m_b, TVIS_EXPANDED)) << "chosen again, it toggles";
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, CheckBoxesToggleByClickAndSpace)
{
    MakeTree(kTreeStyle | TVS_CHECKBOXES);
    // Bits 12 to 15 of the state hold the number of the state image: 1 is the empty box and 2 the
    // ticked one. Compare the masked value with the number shifted by 12, not with the number
    // itself.
    EXPECT_EQ(State(m_a, TVIS_STATEIMAGEMASK), 1u << 12) << "items start with an empty box";
    const RECT label = Rect(m_b);
    const int middle = (label.top + label.bottom) / 2;
    // No image list is set, so the box stands directly left of the label, and 8 pixels back is
    // about its middle.
    ClickAt(m_tree, label.left - 8, middle);
    EXPECT_EQ(State(m_b, TVIS_STATEIMAGEMASK), 2u << 12);
    TVHITTESTINFO info {};
    info.pt = POINT { label.left - 8, middle };
    SendMessage(m_tree, TVM_HITTEST, 0, LPARAM(&info));
    EXPECT_EQ(info.flags, TVHT_ONITEMSTATEICON);
    // Space works on the item with the caret, so the caret is put there first.
    SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(m_b));
    SetFocus(m_tree);
    testkit::Key(VK_SPACE);
    Pump();
    EXPECT_EQ(State(m_b, TVIS_STATEIMAGEMASK), 1u << 12);
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, TypingFindsTheNextVisibleItemByItsFirstLetters)
{
    MakeTree();
    Expand(m_a);
    SetFocus(m_tree);
    // What is typed, how far the clock moves afterwards and where the caret must be. A pause of 0
    // lets the next letters join the same search.
    struct Step {
        std::u16string typed;
        ULONGLONG pauseAfter;
        HTREEITEM caret;
    };
    const Step steps[] = {
        { u"s", 0, m_a2 },       // Sharpen, the first visible item starting with s
        { u"s", 0, m_a2 },       // Save file is hidden, so the same letter comes round to Sharpen
        { u"", 2000, m_a2 },
        { u"po", 2000, m_c },
        { u"r", 0, m_a1 },
    };
    for (const Step& step : steps) {
        if (!step.typed.empty())
            testkit::TypeText(step.typed);
        Pump();
        EXPECT_EQ(Caret(), step.caret) << std::string(step.typed.begin(), step.typed.end());
        // Two seconds end the running search. Without them the "r" that follows would be added to
        // "po" and find nothing.
        Clock().Advance(step.pauseAfter);
    }
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, ALabelWiderThanTheTreeScrollsSideways)
{
    MakeTree();
    // Both levels are opened, because an item inside a closed branch has no rectangle and is not
    // counted in the width.
    Expand(m_c);
    Expand(m_c1);
    TVITEMW tv {};
    tv.mask = TVIF_HANDLE | TVIF_TEXT;
    tv.hItem = m_c1a;
    tv.pszText = const_cast<WCHAR*>(u"Retry the upload three times, waiting a minute between the attempts");
    SendMessage(m_tree, TVM_SETITEMW, 0, LPARAM(&tv));
    const RECT before = Rect(m_c1a);
    // The tree is 250 wide, so the checks below mean something only if the label ends beyond that.
    ASSERT_GT(before.right, 250);
    SCROLLINFO info { sizeof(info), SIF_ALL, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(GetScrollInfo(m_tree, SB_HORZ, &info));
    // The scroll range counts pixels from 0, so its last value is one less than the exclusive
    // right edge of the widest label.
    EXPECT_EQ(info.nMax, before.right - 1);
    RECT client;
    GetClientRect(m_tree, &client);
    EXPECT_EQ(info.nPage, UINT(client.right));
    SendMessage(m_tree, WM_HSCROLL, SB_RIGHT, 0);
    const RECT after = Rect(m_c1a);
    EXPECT_EQ(after.right, client.right) << "scrolled to the end of the widest label";
    // The row moves left by just what did not fit. If the label ended at 400 in a client area of
    // 250, everything would shift by 150.
    EXPECT_EQ(after.left, before.left - (before.right - client.right));
    TVHITTESTINFO hit {};
    hit.pt = POINT { 5, (after.top + after.bottom) / 2 }; // the label begins left of the tree now
    EXPECT_EQ(SendMessage(m_tree, TVM_HITTEST, 0, LPARAM(&hit)), LRESULT(m_c1a));
    EXPECT_EQ(hit.flags, TVHT_ONITEMLABEL);
    // Shortening the label takes the scrolling back.
    tv.pszText = const_cast<WCHAR*>(u"Retry");
    SendMessage(m_tree, TVM_SETITEMW, 0, LPARAM(&tv));
    // Nothing is too wide any more, so the position returns to 0 and the label stands where it
    // began.
    EXPECT_EQ(Rect(m_c1a).left, before.left);
    DestroyWindow(m_tree);
}

TEST_F(TreeViewTest, GoldenTreeView)
{
    MakeTree();
    HIMAGELIST images = SquareImages({ RGB(220, 160, 40), RGB(40, 130, 60), RGB(40, 90, 200) });
    SendMessage(m_tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images));
    for (HTREEITEM item : { m_a1, m_a2, m_b1, m_c1, m_c1a }) {
        TVITEMW tv {};
        tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.hItem = item;
        // The three roots are not in this loop and keep image 0. Save file gets 1 and the others
        // 2, with the same image selected or not.
        tv.iImage = tv.iSelectedImage = item == m_b1 ? 1 : 2;
        SendMessage(m_tree, TVM_SETITEMW, 0, LPARAM(&tv));
    }
    TVITEMW bold {};
    bold.mask = TVIF_HANDLE | TVIF_STATE;
    bold.hItem = m_c;
    bold.state = TVIS_BOLD;
    // The mask limits the change to the bold bit, so the other state of the item is left as it
    // was.
    bold.stateMask = TVIS_BOLD;
    SendMessage(m_tree, TVM_SETITEMW, 0, LPARAM(&bold));
    Expand(m_a);
    Expand(m_c);
    Expand(m_c1);
    // A real click gives the tree the focus as well, so the picture shows the selection of a
    // focused tree.
    ClickLabel(m_a2);
    gdi_test::Surface surface(250, 200);
    PrintTree(m_tree, surface);
    KeepPicture(surface, "tree_view");
    EXPECT_TRUE(gdi_test::MatchesGolden(surface, "tree_view"));
    DestroyWindow(m_tree);
    ImageList_Destroy(images);
}

} // namespace
