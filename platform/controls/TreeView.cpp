// The tree view: items under items, expanded and collapsed with the parent's consent
// (TVN_ITEMEXPANDING), one caret item that is also selected, selection changes the parent can
// refuse (TVN_SELCHANGING), labels edited in place through an edit control, and custom draw.

#include "platform/base/Clock.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/LabelEdit.h"
#include "platform/gdi/ImageList.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/ScrollBar.h"
#include "platform/user/Timers.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <unordered_set>
#include <vector>

namespace platform::controls {

namespace {

// Implements the tree-view window class: TreeProc hands messages to helpers that work on one
// TreeState per window. Items are heap nodes linked under a hidden root, and an HTREEITEM is a
// node's address, checked against the live set by NodeOf. Rows are not stored: Visible walks the
// expanded branches on request, and a node's index there, with top and ItemHeight, gives its place
// for painting, hit testing and scrolling. Structural changes end in Changed. Notifications run
// the parent's code synchronously, which may delete items or the tree, so Expand, SelectCaret and
// others fetch the state again and recheck live afterwards.
constexpr UINT_PTR kEditTimer = 1;
constexpr int kIconGap = 3; // between an item's icon and its label
// Milliseconds without a key after which typing starts a new prefix.
constexpr DWORD kTypeAheadTimeout = 1000;
constexpr COLORREF kDefaultColor = 0xFFFFFFFF; // TVM_GET*COLOR answers it while no colour is set

// One item. Link and Unlink keep the sibling chain and the parent's first and last in step, so
// these pointers should be changed through them.
struct Node {
    Node* parent = nullptr;
    Node* first = nullptr;
    Node* last = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
    std::u16string text;
    // The parent supplies the text on request through TextOf. text stays empty then, and the width
    // is measured anew each time instead of being kept.
    bool textCallback = false;
    int image = 0;
    int selectedImage = 0;
    int children = 0;          // cChildren as given (1, or I_CHILDRENCALLBACK)
    bool childrenGiven = false; // TVIF_CHILDREN was given: it decides over the real children
    // TVIS_ bits. The state image number sits in the bits of TVIS_STATEIMAGEMASK, from bit 12 up,
    // with 0 meaning none.
    UINT state = 0;
    LPARAM param = 0;
    int textWidth = -1; // measured label text, -1 until measured (text, boldness and font reset it)
};

// The button whose press is still being followed. It returns to None on release, when a drag
// starts, or when capture is lost.
enum class Press { None, Left, Right };

struct TreeState {
    // Hidden parent of the top-level items. It is not in live, so NodeOf does not accept it and
    // code that may meet it compares with its address.
    Node root;
    // The nodes that exist now. Membership is tested by address without reading the node, so a
    // handle or pointer can be checked after its item may have been deleted.
    std::unordered_set<Node*> live;
    // This and the other Node pointers in this struct are null or point to a live item. DeleteNode
    // clears them one by one, so a new pointer field needs its own line there.
    Node* caret = nullptr;
    Node* dropHilite = nullptr;
    Node* hot = nullptr;
    Node* insertMark = nullptr;
    bool insertAfter = false;
    int top = 0; // index of the first visible row
    int scrollX = 0;
    // Set while the bars are updated. Showing or hiding a bar changes the client size, and the
    // resulting WM_SIZE would lead back into UpdateScrollBar.
    bool inScrollUpdate = false;
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    HIMAGELIST stateImages = nullptr;
    int indent = 19;
    int itemHeight = 0; // 0: from the font and images
    mutable int measuredHeight = 0; // that height, once measured; the font and image lists reset it
    COLORREF background = kDefaultColor;
    COLORREF text = kDefaultColor;
    HWND tooltips = nullptr;
    bool hasFocus = false;
    WORD uiState = 0;
    // Label editing.
    HWND edit = nullptr;
    Node* editing = nullptr;
    // Set while EndEdit runs, because its notification, focus change and window destruction can
    // call it again.
    bool ending = false;
    // The mouse.
    Press press = Press::None;
    POINT pressedAt {};
    Node* pressedNode = nullptr;
    // The press landed on the label of the item that was already the caret. The release then moves
    // the item to editPending, and the timer starts the edit.
    bool editArmed = false;
    Node* editPending = nullptr;
    // Type-ahead.
    std::u16string typed;
    // Tick count of the last typed character, compared with kTypeAheadTimeout in OnChar.
    DWORD typedAt = 0;
};

TreeState* TreeOf(HWND w) { return StateOf<TreeState>(w); }

// Gives null for a null handle, TVI_ROOT and handles of deleted items. Messages that accept the
// root test for it before calling this.
Node* NodeOf(const TreeState& s, HTREEITEM item)
{
    Node* node = reinterpret_cast<Node*>(item);
    return node && s.live.count(node) ? node : nullptr;
}

HTREEITEM HandleOf(Node* node) { return reinterpret_cast<HTREEITEM>(node); }

RECT Client(HWND w)
{
    RECT r;
    GetClientRect(w, &r);
    return r;
}

SIZE IconSize(HIMAGELIST list)
{
    int cx = 0;
    int cy = 0;
    if (list)
        ImageList_GetIconSize(list, &cx, &cy);
    return SIZE { cx, cy };
}

// A state image list decides the width; without one, check boxes get 16 pixels, enough for the
// 13-pixel box DrawCheckBox draws.
int StateWidth(HWND w, const TreeState& s)
{
    if (s.stateImages)
        return IconSize(s.stateImages).cx;
    return (StyleOf(w) & TVS_CHECKBOXES) ? 16 : 0;
}

// A height set by the owner wins, then the cached one, else it is measured: text height plus 3, at
// least as tall as the icons, and rounded up to even unless TVS_NONEVENHEIGHT is set. A 14-pixel
// font without images gives 17, then 18.
int ItemHeight(HWND w, const TreeState& s)
{
    if (s.itemHeight > 0)
        return s.itemHeight;
    if (s.measuredHeight > 0)
        return s.measuredHeight;
    HDC hdc = GetDC(w);
    HGDIOBJ old = SelectObject(hdc, FontOf(s.font));
    TEXTMETRICW tm {};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(w, hdc);
    int height = std::max<int>(tm.tmHeight + 3, IconSize(s.images).cy);
    height = std::max<int>(height, IconSize(s.stateImages).cy);
    if (!(StyleOf(w) & TVS_NONEVENHEIGHT))
        height += height & 1;
    s.measuredHeight = height;
    return height;
}

// Top-level items are level 0, as the hidden root is not counted.
int Level(const Node* node)
{
    int level = 0;
    for (const Node* p = node->parent; p && p->parent; p = p->parent)
        ++level;
    return level;
}

// A node is not its own descendant, and a null node is nobody's, so callers may pass an empty
// caret.
bool IsDescendant(const Node* node, const Node* ancestor)
{
    for (const Node* p = node ? node->parent : nullptr; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// Depth first, parents before children, which is the order of the rows on screen. A collapsed item
// is listed but what lies under it is not.
void CollectVisible(Node* parent, std::vector<Node*>& out)
{
    for (Node* n = parent->first; n; n = n->next) {
        out.push_back(n);
        if ((n->state & TVIS_EXPANDED) && n->first)
            CollectVisible(n, out);
    }
}

// Visible here means under no collapsed ancestor, whether scrolled into the window or not. The
// list is built afresh on each call, and its indexes go stale after expanding, collapsing,
// inserting, sorting or deleting.
std::vector<Node*> Visible(TreeState& s)
{
    std::vector<Node*> out;
    CollectVisible(&s.root, out);
    return out;
}

// Gives -1 for a null node or one hidden under a collapsed ancestor.
int VisibleIndex(TreeState& s, const Node* node)
{
    const std::vector<Node*> visible = Visible(s);
    auto it = std::find(visible.begin(), visible.end(), node);
    return it == visible.end() ? -1 : int(it - visible.begin());
}

// Counts whole rows: 100 pixels with rows of 18 give 5. A window shorter than one row gives 0, so
// callers that page or divide raise it to 1.
int FullRows(HWND w, const TreeState& s) { return std::max(0, int(Client(w).bottom) / std::max(1, ItemHeight(w, s))); }

// For a callback item this calls the parent, so it can be costly and can run foreign code.
std::u16string TextOf(HWND w, Node* node)
{
    if (!node->textCallback)
        return node->text;
    // Zeroed, so that a parent that does not answer leaves an empty string.
    WCHAR buffer[260] {};
    NMTVDISPINFOW info {};
    info.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM;
    info.item.hItem = HandleOf(node);
    info.item.lParam = node->param;
    info.item.pszText = buffer;
    info.item.cchTextMax = 260;
    SendNotify(w, &info.hdr, TVN_GETDISPINFOW);
    // Read through pszText and not buffer, because the parent may point it at a string of its own.
    return info.item.pszText ? std::u16string(info.item.pszText) : std::u16string();
}

// A count given by the owner overrides the real children. An item given 1 with nothing under it
// still shows a button, and its children can be inserted during TVN_ITEMEXPANDING.
bool HasChildren(HWND w, Node* node)
{
    if (!node->childrenGiven)
        return node->first != nullptr;
    if (node->children != I_CHILDRENCALLBACK)
        return node->children != 0;
    NMTVDISPINFOW info {};
    info.item.mask = TVIF_CHILDREN | TVIF_HANDLE | TVIF_PARAM;
    info.item.hItem = HandleOf(node);
    info.item.lParam = node->param;
    SendNotify(w, &info.hdr, TVN_GETDISPINFOW);
    return info.item.cChildren != 0;
}

// Bold text is measured with a bold copy of the font, as it is drawn. old holds the DC's first
// object, so restoring it also releases the bold font for deletion.
int TextWidth(HWND w, const TreeState& s, const std::u16string& text, bool bold)
{
    HDC hdc = GetDC(w);
    HFONT boldFont = nullptr;
    HGDIOBJ old = SelectObject(hdc, FontOf(s.font));
    if (bold) {
        LOGFONTW lf {};
        GetObjectW(FontOf(s.font), sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        boldFont = CreateFontIndirectW(&lf);
        SelectObject(hdc, boldFont);
    }
    SIZE size {};
    GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
    SelectObject(hdc, old);
    if (boldFont)
        DeleteObject(boldFont);
    ReleaseDC(w, hdc);
    return size.cx;
}

// The places of one row in client coordinates, from left to right. The state and icon parts have
// no width when the tree has none of them.
struct Parts {
    RECT row;
    int start; // where the item begins: its button cell lies just left of it
    RECT state;
    RECT icon;
    RECT label;
};

// With TVS_LINESATROOT the top-level items move one indent to the right, which makes room for
// their lines and buttons.
bool RootColumn(HWND w) { return (StyleOf(w) & TVS_LINESATROOT) != 0; }

// visibleIndex must come from the current Visible list. With indent 19, a root column, rows of 18,
// 16-pixel icons and top 1, a level 1 item at index 3 has y 36, start 38, icon to 54 and label
// from 57; text 40 wide ends the label at 101.
Parts PartsOf(HWND w, TreeState& s, Node* node, int visibleIndex)
{
    const int height = ItemHeight(w, s);
    const int y = (visibleIndex - s.top) * height;
    Parts p {};
    p.row = RECT { 0, y, Client(w).right, y + height };
    int x = (Level(node) + (RootColumn(w) ? 1 : 0)) * s.indent - s.scrollX;
    p.start = x;
    const int stateWidth = StateWidth(w, s);
    p.state = RECT { x, y, x + stateWidth, y + height };
    x += stateWidth;
    const int iconWidth = IconSize(s.images).cx;
    p.icon = RECT { x, y, x + iconWidth, y + height };
    x += iconWidth + (iconWidth ? kIconGap : 0);
    int textWidth = node->textWidth;
    // Measured on first need. Callback text may change without notice, so its width is not kept.
    if (textWidth < 0) {
        textWidth = TextWidth(w, s, TextOf(w, node), (node->state & TVIS_BOLD) != 0);
        if (!node->textCallback)
            node->textWidth = textWidth;
    }
    // The 4 extra pixels are padding; Paint starts the text 2 pixels in.
    p.label = RECT { x, y, x + textWidth + 4, y + height };
    return p;
}

// Outside the client area the flags can combine a vertical and a horizontal direction, and no node
// is returned. Inside, exactly one flag is set.
Node* HitTest(HWND w, TreeState& s, POINT pt, UINT& flags)
{
    const RECT client = Client(w);
    flags = 0;
    if (pt.y < 0)
        flags |= TVHT_ABOVE;
    else if (pt.y >= client.bottom)
        flags |= TVHT_BELOW;
    if (pt.x < 0)
        flags |= TVHT_TOLEFT;
    else if (pt.x >= client.right)
        flags |= TVHT_TORIGHT;
    if (flags)
        return nullptr;
    const std::vector<Node*> visible = Visible(s);
    // The row under the point: with top 1 and rows of 18, y 40 gives 1 + 2 = 3.
    const int index = s.top + pt.y / std::max(1, ItemHeight(w, s));
    if (index < 0 || index >= int(visible.size())) {
        flags = TVHT_NOWHERE;
        return nullptr;
    }
    Node* node = visible[size_t(index)];
    const Parts p = PartsOf(w, s, node, index);
    // The button cell is the indent just left of the item. Top-level items have it only with the
    // root column. HasChildren comes last because it may have to ask the parent.
    const bool buttonCell = (StyleOf(w) & TVS_HASBUTTONS) && (node->parent != &s.root || RootColumn(w))
        && pt.x >= p.start - s.indent && pt.x < p.start && HasChildren(w, node);
    // The tests go from left to right and compare with right edges, so the small gap between icon
    // and label counts as label.
    if (buttonCell)
        flags = TVHT_ONITEMBUTTON;
    else if (pt.x < p.start)
        flags = TVHT_ONITEMINDENT;
    else if (pt.x < p.state.right && p.state.right > p.state.left)
        flags = TVHT_ONITEMSTATEICON;
    else if (pt.x < p.icon.right && p.icon.right > p.icon.left)
        flags = TVHT_ONITEMICON;
    else if (pt.x < p.label.right)
        flags = TVHT_ONITEMLABEL;
    else
        flags = TVHT_ONITEMRIGHT;
    return node;
}

// A null node gives an empty item with mask 0, used for the side of a notification that has no
// item.
TVITEMW Describe(Node* node)
{
    TVITEMW item {};
    if (!node)
        return item;
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = HandleOf(node);
    item.state = node->state;
    item.stateMask = 0xFFFF;
    item.lParam = node->param;
    return item;
}

// Returns the parent's answer, where nonzero refuses a change that is only being announced. The
// parent may have altered the tree by then, so callers that go on recheck their state and nodes.
LRESULT NotifyTree(HWND w, UINT code, UINT action, Node* oldNode, Node* newNode, POINT at = {})
{
    NMTREEVIEWW info {};
    info.action = action;
    info.itemOld = Describe(oldNode);
    info.itemNew = Describe(newNode);
    info.ptDrag = at;
    return SendNotify(w, &info.hdr, code);
}

void UpdateScrollBar(HWND w, TreeState& s);

// The last allowed top puts the final row at the bottom: 20 items with 5 full rows stop at 15. The
// scroll bar is refreshed even when top stays, since the item count or window size may have
// changed.
void SetTop(HWND w, TreeState& s, int top)
{
    const int count = int(Visible(s).size());
    top = std::clamp(top, 0, std::max(0, count - std::max(1, FullRows(w, s))));
    if (top != s.top) {
        s.top = top;
        InvalidateRect(w, nullptr, TRUE);
    }
    UpdateScrollBar(w, s);
}

// The width of the widest visible row, from the left edge of the content.
int ContentWidth(HWND w, TreeState& s)
{
    const int iconWidth = IconSize(s.images).cx;
    // The same sum as the label's right edge in PartsOf, apart from the text width and scrolling.
    // The two must be changed together, or the horizontal range no longer fits the rows.
    const int before = StateWidth(w, s) + iconWidth + (iconWidth ? kIconGap : 0) + 4;
    const int root = RootColumn(w) ? 1 : 0;
    int widest = 0;
    for (Node* node : Visible(s)) {
        if (node->textWidth < 0) {
            const int measured = TextWidth(w, s, TextOf(w, node), (node->state & TVIS_BOLD) != 0);
            if (node->textCallback) {
                widest = std::max(widest, (Level(node) + root) * s.indent + before + measured);
                continue;
            }
            node->textWidth = measured;
        }
        widest = std::max(widest, (Level(node) + root) * s.indent + before + node->textWidth);
    }
    return widest;
}

// The vertical bar counts rows, the horizontal one pixels. Range ends are inclusive, hence count -
// 1: with 20 rows and a page of 5 the bar stops at 19 - 5 + 1 = 15, the limit SetTop uses.
void UpdateScrollBar(HWND w, TreeState& s)
{
    if ((StyleOf(w) & TVS_NOSCROLL) || s.inScrollUpdate)
        return;
    s.inScrollUpdate = true;
    const int count = int(Visible(s).size());
    SCROLLINFO info { sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1),
        UINT(std::max(1, FullRows(w, s))), s.top, 0 };
    SetScrollInfo(w, SB_VERT, &info, TRUE);
    if (!(StyleOf(w) & TVS_NOHSCROLL)) {
        const int width = ContentWidth(w, s);
        const int page = std::max<int>(1, Client(w).right);
        // Collapsing or deleting can make the content narrower, so the offset is pulled back
        // before it is reported.
        const int scrollX = std::clamp(s.scrollX, 0, std::max(0, width - page));
        if (scrollX != s.scrollX) {
            s.scrollX = scrollX;
            InvalidateRect(w, nullptr, TRUE);
        }
        SCROLLINFO h { sizeof(h), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, width - 1), UINT(page), s.scrollX, 0 };
        SetScrollInfo(w, SB_HORZ, &h, TRUE);
    }
    s.inScrollUpdate = false;
}

// Clamps the offset, so callers can pass positions beyond either end.
void SetScrollX(HWND w, TreeState& s, int x)
{
    const int last = std::max(0, ContentWidth(w, s) - int(Client(w).right));
    x = std::clamp(x, 0, last);
    if (x == s.scrollX)
        return;
    s.scrollX = x;
    InvalidateRect(w, nullptr, TRUE);
    UpdateScrollBar(w, s);
}

// To be called after anything that changes the rows, their height or the window size. Setting top
// to itself clamps it again and refreshes the bars; the repaint is separate because SetTop skips
// it when top stays the same.
void Changed(HWND w, TreeState& s)
{
    SetTop(w, s, s.top);
    InvalidateRect(w, nullptr, TRUE);
}

bool Expand(HWND w, Node* node, UINT code);

// Scrolls as little as possible: an item above becomes the top row, one below the last full row.
// Index 12 with 5 rows gives top 8. A hidden item is ignored.
void ScrollIntoView(HWND w, TreeState& s, Node* node)
{
    const int index = VisibleIndex(s, node);
    if (index < 0)
        return;
    const int rows = std::max(1, FullRows(w, s));
    if (index < s.top)
        SetTop(w, s, index);
    else if (index >= s.top + rows)
        SetTop(w, s, index - rows + 1);
}

// Expands every collapsed ancestor (each with the parent's consent), then scrolls to the item.
void EnsureVisible(HWND w, Node* node)
{
    // Collected before anything expands, because Expand notifies the parent, which may delete
    // items while the chain is being followed.
    std::vector<Node*> ancestors;
    TreeState* s = TreeOf(w);
    for (Node* p = node->parent; p && p != &s->root; p = p->parent)
        ancestors.push_back(p);
    // From the outermost ancestor inwards. One that was deleted meanwhile is skipped.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        s = TreeOf(w);
        if (s && s->live.count(*it) && !((*it)->state & TVIS_EXPANDED))
            Expand(w, *it, TVE_EXPAND);
    }
    s = TreeOf(w);
    if (s && s->live.count(node))
        ScrollIntoView(w, *s, node);
}

// Moves the caret: the parent may refuse first; the caret item is the selected item.
bool SelectCaret(HWND w, Node* node, UINT action)
{
    TreeState* s = TreeOf(w);
    Node* old = s->caret;
    // Selecting the caret again sends no notification; it only brings the item into view.
    if (node == old) {
        if (node)
            EnsureVisible(w, node);
        return true;
    }
    if (NotifyTree(w, TVN_SELCHANGINGW, action, old, node))
        return false;
    s = TreeOf(w);
    // The parent may have deleted the tree or the new item while it was asked.
    if (!s || (node && !s->live.count(node)))
        return false;
    // Read again, as the handler may have moved the caret or deleted its item.
    old = s->caret;
    if (old) {
        old->state &= ~TVIS_SELECTED;
    }
    s->caret = node;
    if (node)
        node->state |= TVIS_SELECTED;
    InvalidateRect(w, nullptr, TRUE);
    if (node)
        EnsureVisible(w, node);
    s = TreeOf(w);
    if (!s)
        return true;
    // EnsureVisible may have expanded ancestors and so run the parent's code: the old item is
    // reported only if it still exists, and the new one is whatever the caret is now.
    NotifyTree(w, TVN_SELCHANGEDW, action, old && s->live.count(old) ? old : nullptr, s->caret);
    return true;
}

void DeleteChildren(HWND w, Node* parent);

// Returns true when the item already is in the wanted state or gets there, false when it has no
// children to show or the parent refuses. TVE_COLLAPSERESET in code also deletes the children on
// collapse.
bool Expand(HWND w, Node* node, UINT code)
{
    TreeState* s = TreeOf(w);
    if (!node || node == &s->root)
        return false;
    const bool expanded = (node->state & TVIS_EXPANDED) != 0;
    // TVE_TOGGLE is the collapse and expand bits together, so it serves as the mask that strips
    // the extra flags.
    UINT what = code & TVE_TOGGLE;
    if (what == TVE_TOGGLE)
        what = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    if (what == TVE_EXPAND && expanded)
        return true;
    // An item that is already collapsed can still hold children, which a reset removes.
    if (what == TVE_COLLAPSE && !expanded) {
        if ((code & TVE_COLLAPSERESET) && node->first)
            DeleteChildren(w, node);
        return true;
    }
    if (what == TVE_EXPAND && !HasChildren(w, node))
        return false;
    // Asked before the state changes. The parent can use this moment to insert the children.
    if (NotifyTree(w, TVN_ITEMEXPANDINGW, what, nullptr, node))
        return false;
    s = TreeOf(w);
    if (!s || !s->live.count(node))
        return false;
    if (what == TVE_EXPAND)
        node->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        node->state &= ~TVIS_EXPANDED;
    // The caret must not stay on a row that is about to vanish, so it moves to the collapsed item.
    // The parent can refuse this as it can any selection change.
    if (what == TVE_COLLAPSE && IsDescendant(s->caret, node))
        SelectCaret(w, node, TVC_UNKNOWN);
    s = TreeOf(w);
    if (!s || !s->live.count(node))
        return true;
    // After the caret has moved out, since deleting its item would leave the tree without a caret.
    if (what == TVE_COLLAPSE && (code & TVE_COLLAPSERESET))
        DeleteChildren(w, node);
    Changed(w, *s);
    NotifyTree(w, TVN_ITEMEXPANDEDW, what, nullptr, node);
    return true;
}

// ---- Inserting and deleting ------------------------------------------------------------------

void Link(Node* parent, Node* node, Node* after)
{
    // Puts node behind after, or first when after is null. after must be a child of the same
    // parent, and node must not be linked anywhere.
    node->parent = parent;
    if (!after) {
        node->next = parent->first;
        node->prev = nullptr;
        if (parent->first)
            parent->first->prev = node;
        else
            parent->last = node;
        parent->first = node;
        return;
    }
    node->prev = after;
    node->next = after->next;
    if (after->next)
        after->next->prev = node;
    else
        parent->last = node;
    after->next = node;
}

// Closes the gap in the sibling chain. The node keeps its parent pointer and its own children.
void Unlink(Node* node)
{
    Node* parent = node->parent;
    if (node->prev)
        node->prev->next = node->next;
    else
        parent->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        parent->last = node->prev;
    node->prev = node->next = nullptr;
}

// Ignores case, comparing one code unit at a time. A text that is a prefix of the other comes
// first, and 0 means equal apart from case.
int CompareText(const std::u16string& a, const std::u16string& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const auto x = std::towlower(wint_t(a[i]));
        const auto y = std::towlower(wint_t(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Takes over only the fields named in the mask, for new items and for TVM_SETITEMW alike. The
// caller repaints.
void ApplyItem(Node* node, const TVITEMW& item)
{
    // Boldness is part of the state, so a state change can alter the width as well.
    if (item.mask & (TVIF_TEXT | TVIF_STATE))
        node->textWidth = -1;
    if (item.mask & TVIF_TEXT) {
        // LPSTR_TEXTCALLBACKW is a marker and not a string, so it must be recognised before the
        // pointer is read.
        node->textCallback = item.pszText == LPSTR_TEXTCALLBACKW;
        node->text = item.pszText && !node->textCallback ? std::u16string(item.pszText) : std::u16string();
    }
    if (item.mask & TVIF_IMAGE)
        node->image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE)
        node->selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_PARAM)
        node->param = item.lParam;
    // Bits outside stateMask keep their value: mask 0xF000 with state 0x2000 sets state image 2
    // and leaves expansion and selection alone.
    if (item.mask & TVIF_STATE)
        node->state = (node->state & ~item.stateMask) | (item.state & item.stateMask);
    if (item.mask & TVIF_CHILDREN) {
        node->children = item.cChildren;
        node->childrenGiven = true;
    }
}

// Gives null for a missing struct or an unknown parent handle. The parent window is not asked or
// told about the new item here.
HTREEITEM Insert(HWND w, TreeState& s, const TVINSERTSTRUCTW* insert)
{
    if (!insert)
        return nullptr;
    Node* parent = (!insert->hParent || insert->hParent == TVI_ROOT) ? &s.root : NodeOf(s, insert->hParent);
    if (!parent)
        return nullptr;
    auto* node = new Node;
    ApplyItem(node, insert->item);
    // Selection belongs to the caret, which SelectCaret moves; a new item must not appear selected
    // beside it.
    node->state &= ~UINT(TVIS_SELECTED);
    if ((StyleOf(w) & TVS_CHECKBOXES) && !s.stateImages && !(node->state & TVIS_STATEIMAGEMASK))
        node->state |= 1u << 12; // an empty check box
    // The end of the list is the default. It also serves a null position and a sibling that is not
    // under this parent.
    Node* after = parent->last;
    if (insert->hInsertAfter == TVI_FIRST) {
        after = nullptr;
    } else if (insert->hInsertAfter == TVI_SORT) {
        // Assumes the siblings are in order already and stops at the first greater one, so equal
        // texts keep the order of insertion. Among a and c, b goes behind a.
        after = nullptr;
        for (Node* n = parent->first; n && CompareText(n->text, node->text) <= 0; n = n->next)
            after = n;
    } else if (insert->hInsertAfter && insert->hInsertAfter != TVI_LAST) {
        Node* sibling = NodeOf(s, insert->hInsertAfter);
        if (sibling && sibling->parent == parent)
            after = sibling;
    }
    Link(parent, node, after);
    s.live.insert(node);
    Changed(w, s);
    return HandleOf(node);
}

void DeleteNode(HWND w, Node* node);

// Works from the last child until none is left. Each deletion calls the parent, so the state is
// fetched again on every pass. The root needs its own test because it is not in live.
void DeleteChildren(HWND w, Node* parent)
{
    while (true) {
        TreeState* s = TreeOf(w);
        if (!s || !parent->first || (parent != &s->root && !s->live.count(parent)))
            return;
        DeleteNode(w, parent->last);
    }
}

// Children first, each announced (TVN_DELETEITEM) before it goes.
void DeleteNode(HWND w, Node* node)
{
    DeleteChildren(w, node);
    TreeState* s = TreeOf(w);
    if (!s || !s->live.count(node))
        return;
    // Sent while the item is still linked and live, so the parent can query it and free what param
    // refers to.
    NotifyTree(w, TVN_DELETEITEMW, 0, node, nullptr);
    s = TreeOf(w);
    if (!s || !s->live.count(node))
        return;
    if (s->editing == node) {
        s->editing = nullptr;
        if (s->edit) {
            HWND edit = s->edit;
            // Cleared before the window goes, so that an EndEdit caused by the destruction finds
            // no edit and returns at once.
            s->edit = nullptr;
            DestroyWindow(edit);
        }
    }
    // No new caret is chosen here, because whole branches and the entire tree pass through this
    // method; DeleteBranch does that once at the end.
    if (s->caret == node)
        s->caret = nullptr;
    if (s->dropHilite == node)
        s->dropHilite = nullptr;
    if (s->hot == node)
        s->hot = nullptr;
    if (s->insertMark == node)
        s->insertMark = nullptr;
    if (s->pressedNode == node)
        s->pressedNode = nullptr;
    if (s->editPending == node)
        s->editPending = nullptr;
    // Unlinking needs the node's own pointers, so it comes before the delete.
    Unlink(node);
    s->live.erase(node);
    delete node;
    Changed(w, *s);
}

// Deletes an item with everything under it; when the caret goes with them, the item's next
// sibling (else the previous one, else its parent) becomes the caret.
void DeleteBranch(HWND w, Node* node)
{
    TreeState* s = TreeOf(w);
    Node* replacement = nullptr;
    // Chosen beforehand, because the links are gone after the deletion. The only top-level item
    // has no replacement, and the caret then stays empty.
    if (s->caret && (s->caret == node || IsDescendant(s->caret, node)))
        replacement = node->next ? node->next : (node->prev ? node->prev : (node->parent != &s->root ? node->parent : nullptr));
    DeleteNode(w, node);
    s = TreeOf(w);
    // The parent may have deleted the replacement or set a caret of its own during the
    // notifications; the latter is respected.
    if (s && replacement && s->live.count(replacement) && !s->caret)
        SelectCaret(w, replacement, TVC_UNKNOWN);
}

// Reorders the links only, so handles and the caret stay valid. Items that compare equal keep
// their order. A given compare function sees the items' params, not their handles or texts.
void SortChildren(HWND w, TreeState& s, Node* parent, bool recurse, PFNTVCOMPARE compare, LPARAM data)
{
    std::vector<Node*> children;
    for (Node* n = parent->first; n; n = n->next)
        children.push_back(n);
    std::stable_sort(children.begin(), children.end(), [&](Node* a, Node* b) {
        if (compare)
            return compare(a->param, b->param, data) < 0;
        return CompareText(TextOf(w, a), TextOf(w, b)) < 0;
    });
    // The chain is rebuilt from empty; Link overwrites the old sibling pointers of every child.
    parent->first = parent->last = nullptr;
    Node* after = nullptr;
    for (Node* n : children) {
        Link(parent, n, after);
        after = n;
    }
    if (recurse)
        for (Node* n : children)
            SortChildren(w, s, n, true, compare, data);
}

// ---- Label editing ---------------------------------------------------------------------------

bool EndEdit(HWND w, bool cancel)
{
    TreeState* s = TreeOf(w);
    // No edit is open, or a call further up the stack is already closing it.
    if (!s || !s->edit || s->ending)
        return false;
    s->ending = true;
    HWND edit = s->edit;
    Node* node = s->editing;
    // Read now, since the edit control is destroyed at the end.
    std::u16string text = WindowText(edit);
    NMTVDISPINFOW info {};
    info.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM;
    info.item.hItem = HandleOf(node);
    info.item.lParam = node ? node->param : 0;
    // A null text tells the parent that the edit was cancelled.
    info.item.pszText = cancel ? nullptr : text.data();
    info.item.cchTextMax = int(text.size()) + 1;
    const LRESULT keep = SendNotify(w, &info.hdr, TVN_ENDLABELEDITW);
    s = TreeOf(w);
    if (!s)
        return true;
    // The text is kept only if the parent agrees with a nonzero answer, the opposite of
    // TVN_BEGINLABELEDIT, where nonzero refuses. The parent may have put another string into
    // pszText.
    if (!cancel && keep && node && s->live.count(node) && info.item.pszText) {
        node->text = info.item.pszText;
        // From here on the item holds its own text, even if it was a callback item before.
        node->textCallback = false;
        node->textWidth = -1;
    }
    s->edit = nullptr;
    s->editing = nullptr;
    // Focus returns to the tree only if the edit had it, and before the window is destroyed, so
    // that it does not get lost.
    if (GetFocus() == edit)
        SetFocus(w);
    DestroyWindow(edit);
    if ((s = TreeOf(w))) {
        s->ending = false;
        InvalidateRect(w, nullptr, TRUE);
    }
    return true;
}

// An edit already open is closed first with its text offered to the parent. Gives null when the
// item is gone, the parent refuses, or the row cannot be shown.
HWND EditLabel(HWND w, Node* node)
{
    TreeState* s = TreeOf(w);
    if (s->edit)
        EndEdit(w, false);
    s = TreeOf(w);
    if (!s || !node || !s->live.count(node))
        return nullptr;
    NMTVDISPINFOW info {};
    std::u16string text = TextOf(w, node);
    info.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    info.item.hItem = HandleOf(node);
    info.item.state = node->state;
    info.item.lParam = node->param;
    info.item.pszText = text.data();
    info.item.cchTextMax = int(text.size()) + 1;
    if (SendNotify(w, &info.hdr, TVN_BEGINLABELEDITW))
        return nullptr;
    s = TreeOf(w);
    if (!s || !s->live.count(node))
        return nullptr;
    // Must precede PartsOf, because expanding and scrolling move the row.
    EnsureVisible(w, node);
    const int index = VisibleIndex(*s, node);
    if (index < 0)
        return nullptr;
    const Parts p = PartsOf(w, *s, node, index);
    // Leaves 16 pixels to type in, is at least 48 wide and is cut at the client edge. A label 44
    // wide from 57 in a 200-pixel client gives a box from 56 to 116.
    const int width = std::max<int>(p.label.right - p.label.left + 16, 48);
    const RECT at { p.label.left - 1, p.label.top, p.label.left - 1 + std::min<int>(width, Client(w).right - p.label.left + 1),
        p.label.bottom };
    // The callback captures the window and not the state, so EndEdit looks the state up again when
    // it runs.
    HWND edit = BeginLabelEdit(w, at, text, s->font, [w](bool cancel) { EndEdit(w, cancel); });
    if (!edit)
        return nullptr;
    if (!(s = TreeOf(w)))
        return edit;
    s->edit = edit;
    s->editing = node;
    InvalidateRect(w, nullptr, TRUE);
    return edit;
}

// ---- Painting --------------------------------------------------------------------------------

void DottedVertical(HDC hdc, int x, int top, int bottom, COLORREF color)
{
    // Starts on an even pixel, so the dots of neighbouring rows join into one regular pattern:
    // from top 17 they fall on 18, 20, 22.
    for (int y = top + ((top & 1) ? 1 : 0); y < bottom; y += 2)
        SetPixel(hdc, x, y, color);
}

void DottedHorizontal(HDC hdc, int left, int right, int y, COLORREF color)
{
    for (int x = left + ((left & 1) ? 1 : 0); x < right; x += 2)
        SetPixel(hdc, x, y, color);
}

// A box of 9 by 9 pixels around the centre. The horizontal bar alone is the minus; a collapsed
// item gets the vertical bar too, which makes it a plus.
void DrawButton(HDC hdc, int cx, int cy, bool expanded)
{
    RECT box { cx - 4, cy - 4, cx + 5, cy + 5 };
    FillSolid(hdc, box, GetSysColor(COLOR_WINDOW));
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_GRAYTEXT));
    FrameRect(hdc, &box, frame);
    DeleteObject(frame);
    const COLORREF sign = GetSysColor(COLOR_WINDOWTEXT);
    FillSolid(hdc, RECT { cx - 2, cy, cx + 3, cy + 1 }, sign);
    if (!expanded)
        FillSolid(hdc, RECT { cx, cy - 2, cx + 1, cy + 3 }, sign);
}

// A box of 13 by 13 centred in the state cell: in a cell 16 wide and 18 high it starts 1 pixel in
// and 2 down.
void DrawCheckBox(HDC hdc, RECT r, bool checked)
{
    RECT box { r.left + (r.right - r.left - 13) / 2, r.top + (r.bottom - r.top - 13) / 2, 0, 0 };
    box.right = box.left + 13;
    box.bottom = box.top + 13;
    DrawFrameControl(hdc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));
}

// The default is resolved when painting, so a tree without its own colour follows changes of the
// system colours.
COLORREF TreeBack(const TreeState& s) { return s.background == kDefaultColor ? GetSysColor(COLOR_WINDOW) : s.background; }
COLORREF TreeText(const TreeState& s) { return s.text == kDefaultColor ? GetSysColor(COLOR_WINDOWTEXT) : s.text; }

void DrawLinesAndButton(HWND w, HDC hdc, TreeState& s, Node* node, const Parts& p)
{
    const DWORD style = StyleOf(w);
    const int half = s.indent / 2;
    const int mid = (p.row.top + p.row.bottom) / 2;
    const bool rootColumn = RootColumn(w);
    const bool ownCell = node->parent != &s.root || rootColumn;
    const COLORREF lineColor = GetSysColor(COLOR_GRAYTEXT);
    if (style & TVS_HASLINES) {
        // Lines of the ancestors that have more siblings below.
        for (Node* a = node->parent; a && a != &s.root; a = a->parent) {
            // An ancestor that is the last of its siblings has nothing further down to connect to.
            // One at the top level has no column without TVS_LINESATROOT.
            if (!a->next || (a->parent == &s.root && !rootColumn))
                continue;
            // The middle of that ancestor's button cell. With indent 19 and a root column, a level
            // 0 ancestor gives 19 - 9 = 10.
            const int x = (Level(a) + (rootColumn ? 1 : 0)) * s.indent - half - s.scrollX;
            DottedVertical(hdc, x, p.row.top, p.row.bottom, lineColor);
        }
        if (ownCell) {
            const int x = p.start - half;
            const bool first = !node->prev && node->parent == &s.root;
            // The very first row starts at its middle, having nothing above. The last sibling
            // stops there and forms the corner; the others run on to the next row.
            DottedVertical(hdc, x, first ? mid : p.row.top, node->next ? p.row.bottom : mid + 1, lineColor);
            DottedHorizontal(hdc, x, p.start, mid, lineColor);
        }
    }
    // Drawn after the lines, so that the box covers their crossing.
    if ((style & TVS_HASBUTTONS) && ownCell && HasChildren(w, node))
        DrawButton(hdc, p.start - half, mid, (node->state & TVIS_EXPANDED) != 0);
}

// draw goes by reference, so colours the parent changes are there for the caller afterwards. The
// answer is a set of CDRF_ flags.
LRESULT CustomDraw(HWND w, NMTVCUSTOMDRAW& draw, DWORD stage)
{
    draw.nmcd.dwDrawStage = stage;
    return SendNotify(w, &draw.nmcd.hdr, NM_CUSTOMDRAW);
}

void Paint(HWND w, HDC hdc, RECT client)
{
    TreeState* s = TreeOf(w);
    // A disabled tree without a colour of its own shows the face colour.
    FillSolid(hdc, client, s->background == kDefaultColor && !IsWindowEnabled(w) ? GetSysColor(COLOR_3DFACE) : TreeBack(*s));
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(s->font));
    NMTVCUSTOMDRAW draw {};
    draw.nmcd.hdc = hdc;
    draw.nmcd.rc = client;
    draw.clrText = TreeText(*s);
    draw.clrTextBk = TreeBack(*s);
    // This answer decides for the whole pass: skip everything, ask again for each item, or report
    // once more at the end.
    const LRESULT whole = CustomDraw(w, draw, CDDS_PREPAINT);
    s = TreeOf(w);
    if (!s || (whole & CDRF_SKIPDEFAULT)) {
        SelectObject(hdc, oldFont);
        return;
    }
    const DWORD style = StyleOf(w);
    // Taken once for the whole pass. The parent's draw handlers may delete items meanwhile, so
    // each node is looked up in live before it is read.
    const std::vector<Node*> visible = Visible(*s);
    // Focused with nothing selected, the cue sits on the top row, where the arrow keys start.
    const Node* cue = s->caret ? s->caret : s->top < int(visible.size()) ? visible[size_t(s->top)] : nullptr;
    for (int index = s->top; index < int(visible.size()); ++index) {
        s = TreeOf(w);
        if (!s)
            return;
        Node* node = visible[size_t(index)];
        if (!s->live.count(node))
            continue;
        const Parts p = PartsOf(w, *s, node, index);
        if (p.row.top >= client.bottom)
            break;
        // The highlight comes from TVGN_DROPHILITE or from the state bit set on the item itself.
        const bool dropTarget = node == s->dropHilite || (node->state & TVIS_DROPHILITED);
        // While something is drop-highlighted, that is the only highlighted item.
        const bool selected = (node->state & TVIS_SELECTED) && !(s->dropHilite && node != s->dropHilite);
        const bool showSelection = s->hasFocus || (style & TVS_SHOWSELALWAYS);
        UINT itemState = 0;
        if (node->state & TVIS_SELECTED)
            itemState |= CDIS_SELECTED;
        if (node == cue && s->hasFocus)
            itemState |= CDIS_FOCUS;
        if (node == s->hot)
            itemState |= CDIS_HOT;
        COLORREF text = TreeText(*s);
        COLORREF back = TreeBack(*s);
        // The first match decides: drop target or focused selection, then a selection shown
        // without focus, then the hot item, which changes its text colour only.
        if (dropTarget || (selected && s->hasFocus)) {
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
            back = GetSysColor(COLOR_HIGHLIGHT);
        } else if (selected && showSelection) {
            text = GetSysColor(COLOR_WINDOWTEXT);
            back = GetSysColor(COLOR_3DFACE);
        } else if (node == s->hot && (style & TVS_TRACKSELECT)) {
            text = GetSysColor(COLOR_HOTLIGHT);
        }
        // Text and background alike, so the old label does not show around the edit control lying
        // over it.
        if (node == s->editing) {
            text = TreeBack(*s);
            back = TreeBack(*s);
        }
        draw.nmcd.rc = p.row;
        draw.nmcd.dwItemSpec = DWORD_PTR(HandleOf(node));
        draw.nmcd.uItemState = itemState;
        draw.nmcd.lItemlParam = node->param;
        // Set before the parent is asked and read back after it, so its colours replace these.
        draw.clrText = text;
        draw.clrTextBk = back;
        draw.iLevel = Level(node);
        LRESULT answer = 0;
        if (whole & CDRF_NOTIFYITEMDRAW) {
            answer = CustomDraw(w, draw, CDDS_ITEMPREPAINT);
            s = TreeOf(w);
            if (!s || !s->live.count(node))
                continue;
        }
        if (!(answer & CDRF_SKIPDEFAULT)) {
            DrawLinesAndButton(w, hdc, *s, node, p);
            // Image numbers start at 1: state 0x2000 gives 2, which is image 1 of the list or,
            // without a list, a checked box.
            const UINT stateImage = (node->state & TVIS_STATEIMAGEMASK) >> 12;
            if (stateImage > 0) {
                if (s->stateImages)
                    ImageList_Draw(s->stateImages, int(stateImage) - 1, hdc, p.state.left,
                        p.state.top + (p.state.bottom - p.state.top - IconSize(s->stateImages).cy) / 2, ILD_TRANSPARENT);
                else if (style & TVS_CHECKBOXES)
                    DrawCheckBox(hdc, p.state, stateImage == 2);
            }
            if (s->images) {
                const int image = (node->state & TVIS_SELECTED) ? node->selectedImage : node->image;
                // A negative index draws no icon, though its space stays reserved.
                if (image >= 0)
                    ImageList_Draw(s->images, image, hdc, p.icon.left,
                        p.icon.top + (p.icon.bottom - p.icon.top - IconSize(s->images).cy) / 2, ILD_TRANSPARENT);
            }
            RECT label = p.label;
            // The fill and the focus rectangle both use label and so reach the client edge; the
            // text keeps its own rectangle.
            if (style & TVS_FULLROWSELECT)
                label.right = client.right;
            FillSolid(hdc, label, draw.clrTextBk);
            HFONT bold = nullptr;
            if (node->state & TVIS_BOLD) {
                LOGFONTW lf {};
                // Taken from the DC and not from the state, so a font the parent selected for this
                // item is the one made bold.
                GetObjectW(GetCurrentObject(hdc, OBJ_FONT), sizeof(lf), &lf);
                lf.lfWeight = FW_BOLD;
                bold = CreateFontIndirectW(&lf);
            }
            HGDIOBJ before = bold ? SelectObject(hdc, bold) : nullptr;
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, draw.clrText);
            const std::u16string t = TextOf(w, node);
            RECT textRect { p.label.left + 2, p.label.top, p.label.right, p.label.bottom };
            DrawTextW(hdc, t.c_str(), int(t.size()), &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (bold) {
                SelectObject(hdc, before);
                DeleteObject(bold);
            }
            if (node == cue && s->hasFocus && !s->edit && !(s->uiState & UISF_HIDEFOCUS)) {
                SetTextColor(hdc, TreeText(*s));
                SetBkColor(hdc, TreeBack(*s));
                DrawFocusRect(hdc, &label);
            }
            if (node == s->insertMark) {
                // A line one pixel high on the top edge of the row, or on its last pixel line when
                // the mark stands after the item.
                const int y = s->insertAfter ? p.row.bottom - 1 : p.row.top;
                FillSolid(hdc, RECT { p.start, y, client.right, y + 1 }, TreeText(*s));
            }
        }
        // Outside the block above, so a parent that drew the item itself can still ask for this
        // stage.
        if (answer & CDRF_NOTIFYPOSTPAINT) {
            CustomDraw(w, draw, CDDS_ITEMPOSTPAINT);
        }
    }
    if (whole & CDRF_NOTIFYPOSTPAINT) {
        draw.nmcd.rc = client;
        draw.nmcd.dwItemSpec = 0;
        draw.nmcd.uItemState = 0;
        CustomDraw(w, draw, CDDS_POSTPAINT);
    }
    SelectObject(hdc, oldFont);
}

// ---- Mouse and keyboard ----------------------------------------------------------------------

void ToggleCheck(HWND w, Node* node)
{
    // 2 is checked and 1 is empty. An item without a state image becomes checked on the first
    // toggle.
    const UINT image = (node->state & TVIS_STATEIMAGEMASK) >> 12;
    node->state = (node->state & ~TVIS_STATEIMAGEMASK) | ((image == 2 ? 1u : 2u) << 12);
    InvalidateRect(w, nullptr, TRUE);
}

// Prepares a gesture: it records what was hit, while selecting, label editing and dragging are
// decided by the later move or release. Buttons and check boxes act at once.
void OnButtonDown(HWND w, bool left, POINT pt)
{
    TreeState* s = TreeOf(w);
    if (s->edit)
        EndEdit(w, false);
    if (GetFocus() != w)
        SetFocus(w);
    // Closing the edit and taking focus both call out, so the state is fetched again.
    s = TreeOf(w);
    if (!s)
        return;
    // A new press cancels a label edit that was still waiting for the double-click time to pass.
    KillTimer(w, kEditTimer);
    s->editPending = nullptr;
    UINT flags = 0;
    Node* node = HitTest(w, *s, pt, flags);
    s->press = left ? Press::Left : Press::Right;
    s->pressedAt = pt;
    s->pressedNode = nullptr;
    s->editArmed = false;
    SetCapture(w);
    if (!node)
        return;
    if (left && (flags & TVHT_ONITEMBUTTON)) {
        // With the press forgotten, the coming release does nothing: no selection and no NM_CLICK.
        s->press = Press::None;
        ReleaseCapture();
        Expand(w, node, TVE_TOGGLE);
        return;
    }
    // pressedNode stays null, so the release reports a click but does not select the item.
    if (left && (flags & TVHT_ONITEMSTATEICON) && (StyleOf(w) & TVS_CHECKBOXES)) {
        ToggleCheck(w, node);
        return;
    }
    // With full-row selection the space beside the label and the indent belong to the item too.
    const UINT onItem = TVHT_ONITEM | ((StyleOf(w) & TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT : 0);
    if (!(flags & onItem))
        return;
    // The caret moves on release, so an item can be dragged without being selected first.
    s->pressedNode = node;
    s->editArmed = left && (StyleOf(w) & TVS_EDITLABELS) && node == s->caret && (flags & TVHT_ONITEMLABEL);
}

// Without a button it tracks the hot item; with one it waits until the pointer has left the drag
// distance and then turns the press into a drag.
void OnMouseMove(HWND w, POINT pt)
{
    TreeState* s = TreeOf(w);
    if ((StyleOf(w) & TVS_TRACKSELECT) && s->press == Press::None) {
        UINT flags = 0;
        Node* hot = HitTest(w, *s, pt, flags);
        if (!(flags & TVHT_ONITEM))
            hot = nullptr;
        if (hot != s->hot) {
            s->hot = hot;
            InvalidateRect(w, nullptr, TRUE);
        }
    }
    if (s->press == Press::None || !s->pressedNode)
        return;
    const bool far = std::abs(int(pt.x - s->pressedAt.x)) > GetSystemMetrics(SM_CXDRAG)
        || std::abs(int(pt.y - s->pressedAt.y)) > GetSystemMetrics(SM_CYDRAG);
    if (!far)
        return;
    const bool left = s->press == Press::Left;
    // Copied first, because ReleaseCapture sends WM_CAPTURECHANGED, which clears the pressed node.
    Node* node = s->pressedNode;
    const POINT at = s->pressedAt;
    s->press = Press::None;
    s->pressedNode = nullptr;
    s->editArmed = false;
    if (GetCapture() == w)
        ReleaseCapture();
    if (!(StyleOf(w) & TVS_DISABLEDRAGDROP))
        NotifyTree(w, left ? TVN_BEGINDRAGW : TVN_BEGINRDRAGW, TVC_UNKNOWN, nullptr, node, at);
}

void OnButtonUp(HWND w, bool left)
{
    TreeState* s = TreeOf(w);
    // The press was used up by a button click or a drag, was lost with the capture, or belongs to
    // the other button.
    if (s->press != (left ? Press::Left : Press::Right))
        return;
    Node* node = s->pressedNode;
    const bool armed = s->editArmed;
    s->press = Press::None;
    s->pressedNode = nullptr;
    s->editArmed = false;
    if (GetCapture() == w)
        ReleaseCapture();
    NMHDR header {};
    if (!left) {
        // The right button reports its click without moving the caret.
        SendNotify(w, &header, NM_RCLICK);
        return;
    }
    if (node && armed) {
        // A second click on the caret's label edits it, unless it turns out to be a double click.
        s->editPending = node;
        // A double click arrives within this time and kills the timer in WM_LBUTTONDBLCLK.
        SetTimer(w, kEditTimer, GetDoubleClickTime(), nullptr);
    } else if (node) {
        Node* before = s->caret;
        if (SelectCaret(w, node, TVC_BYMOUSE) && (StyleOf(w) & TVS_SINGLEEXPAND) && (s = TreeOf(w)) && s->live.count(node)) {
            // One branch open at a time: the chosen item opens (or, chosen again, toggles) and
            // the one chosen before closes unless it holds the new one.
            if (before == node) {
                Expand(w, node, TVE_TOGGLE);
            } else {
                if (before && s->live.count(before) && !IsDescendant(node, before) && (before->state & TVIS_EXPANDED))
                    Expand(w, before, TVE_COLLAPSE);
                if ((s = TreeOf(w)) && s->live.count(node))
                    Expand(w, node, TVE_EXPAND);
            }
        }
    }
    // The parent's handlers may have destroyed the tree during the selection.
    if (TreeOf(w))
        SendNotify(w, &header, NM_CLICK);
}

// Moves by rows and stops at both ends: from index 8 of 10, a step of 4 gives 9. An item that is
// not visible counts as row 0.
Node* Step(TreeState& s, Node* from, int delta)
{
    const std::vector<Node*> visible = Visible(s);
    if (visible.empty())
        return nullptr;
    auto it = std::find(visible.begin(), visible.end(), from);
    const int index = it == visible.end() ? 0 : int(it - visible.begin());
    return visible[size_t(std::clamp(index + delta, 0, int(visible.size()) - 1))];
}

void OnKeyDown(HWND w, WPARAM key, LPARAM lParam)
{
    NMTVKEYDOWN info {};
    info.wVKey = WORD(key);
    info.flags = UINT(HIWORD(DWORD(lParam)));
    // The parent hears of the key first and may change the tree, so the state and the caret are
    // read only afterwards.
    SendNotify(w, &info.hdr, TVN_KEYDOWN);
    TreeState* s = TreeOf(w);
    if (!s)
        return;
    Node* caret = s->caret;
    // Focused with nothing selected, the keys act on the row that shows the focus cue.
    if (!caret) {
        const std::vector<Node*> visible = Visible(*s);
        // Up and Down are left out: without a caret they select the first item of the tree.
        if (s->top < int(visible.size()) && key != VK_UP && key != VK_DOWN)
            caret = visible[size_t(s->top)];
    }
    const int page = std::max(1, FullRows(w, *s));
    auto select = [&](Node* node) {
        if (node)
            SelectCaret(w, node, TVC_BYKEYBOARD);
    };
    switch (int(key)) {
    case VK_UP:
        select(caret ? Step(*s, caret, -1) : s->root.first);
        break;
    case VK_DOWN:
        select(caret ? Step(*s, caret, 1) : s->root.first);
        break;
    case VK_PRIOR:
        // One row less than a page, so a row of the old view stays in sight: with 5 full rows it
        // moves by 4.
        select(Step(*s, caret, -(page - 1)));
        break;
    case VK_NEXT:
        select(Step(*s, caret, page - 1));
        break;
    case VK_HOME:
        select(s->root.first);
        break;
    case VK_END: {
        const std::vector<Node*> visible = Visible(*s);
        select(visible.empty() ? nullptr : visible.back());
        break;
    }
    case VK_LEFT:
        // The first press closes an open branch; on a closed item or a leaf it climbs to the
        // parent, but not to the hidden root.
        if (caret && (caret->state & TVIS_EXPANDED) && caret->first)
            Expand(w, caret, TVE_COLLAPSE);
        else if (caret && caret->parent != &s->root)
            select(caret->parent);
        break;
    case VK_RIGHT:
        // The mirror of VK_LEFT: opens a closed item, or steps into its first child when it is
        // open.
        if (caret && !(caret->state & TVIS_EXPANDED))
            Expand(w, caret, TVE_EXPAND);
        else if (caret && caret->first)
            select(caret->first);
        break;
    case VK_ADD:
        if (caret)
            Expand(w, caret, TVE_EXPAND);
        break;
    case VK_SUBTRACT:
        if (caret)
            Expand(w, caret, TVE_COLLAPSE);
        break;
    case VK_SPACE:
        if (caret && (StyleOf(w) & TVS_CHECKBOXES))
            ToggleCheck(w, caret);
        break;
    case VK_F2:
        if (caret && (StyleOf(w) & TVS_EDITLABELS))
            EditLabel(w, caret);
        break;
    case VK_RETURN: {
        NMHDR header {};
        SendNotify(w, &header, NM_RETURN);
        break;
    }
    default:
        break;
    }
}

// Type-ahead: the typed prefix finds the next visible item starting with it (the same letter
// again steps through the items starting with it).
void OnChar(HWND w, WCHAR c)
{
    TreeState* s = TreeOf(w);
    // Control characters such as Enter and Backspace come as WM_CHAR as well and must not enter
    // the prefix.
    if (c < 0x20)
        return;
    const DWORD now = GetTickCount();
    // Unsigned subtraction, so the wrap of the tick count does no harm.
    if (now - s->typedAt > kTypeAheadTimeout)
        s->typed.clear();
    s->typedAt = now;
    // Typing the same letter again keeps the prefix at one letter, which makes the search step on
    // instead of looking for a doubled letter.
    if (!(s->typed.size() == 1 && s->typed[0] == c))
        s->typed.push_back(c);
    const std::vector<Node*> visible = Visible(*s);
    if (visible.empty())
        return;
    auto it = std::find(visible.begin(), visible.end(), s->caret);
    const int caret = it == visible.end() ? -1 : int(it - visible.begin());
    // One letter searches from behind the caret, a longer prefix from the caret itself, which may
    // still match. With bat and bee, b finds bat and a following e moves on to bee.
    const int start = s->typed.size() == 1 ? caret + 1 : std::max(caret, 0);
    const int count = int(visible.size());
    for (int n = 0; n < count; ++n) {
        // Wraps past the last row, so the items before the caret are searched as well.
        Node* node = visible[size_t((start + n) % count)];
        const std::u16string text = TextOf(w, node);
        if (text.size() >= s->typed.size() && CompareText(text.substr(0, s->typed.size()), s->typed) == 0) {
            SelectCaret(w, node, TVC_BYKEYBOARD);
            return;
        }
    }
}

// Fills only the fields asked for in the mask. Callback text is reported by its marker, without
// asking the parent.
BOOL GetItem(TreeState& s, TVITEMW* item)
{
    Node* node = item ? NodeOf(s, item->hItem) : nullptr;
    if (!node)
        return FALSE;
    if (item->mask & TVIF_TEXT) {
        if (node->textCallback) {
            item->pszText = LPSTR_TEXTCALLBACKW;
        } else if (item->pszText && item->cchTextMax > 0) {
            // Keeps one place for the terminator: a buffer of 4 receives Fol from Folder.
            const size_t n = std::min<size_t>(node->text.size(), size_t(item->cchTextMax - 1));
            std::copy_n(node->text.begin(), n, item->pszText);
            item->pszText[n] = 0;
        }
    }
    if (item->mask & TVIF_IMAGE)
        item->iImage = node->image;
    if (item->mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage = node->selectedImage;
    if (item->mask & TVIF_PARAM)
        item->lParam = node->param;
    if (item->mask & TVIF_STATE)
        item->state = node->state & item->stateMask;
    if (item->mask & TVIF_CHILDREN)
        item->cChildren = node->childrenGiven ? node->children : (node->first ? 1 : 0);
    return TRUE;
}

// Steps that start from an item give null when the handle is null or dead.
HTREEITEM NextItem(TreeState& s, UINT code, HTREEITEM from)
{
    Node* node = NodeOf(s, from);
    switch (code) {
    case TVGN_ROOT:
        return HandleOf(s.root.first);
    case TVGN_NEXT:
        return node ? HandleOf(node->next) : nullptr;
    case TVGN_PREVIOUS:
        return node ? HandleOf(node->prev) : nullptr;
    case TVGN_PARENT:
        // The hidden root is not given out; a top-level item has no parent.
        return node && node->parent != &s.root ? HandleOf(node->parent) : nullptr;
    case TVGN_CHILD:
        return (!from || from == TVI_ROOT) ? HandleOf(s.root.first) : (node ? HandleOf(node->first) : nullptr);
    case TVGN_FIRSTVISIBLE: {
        const std::vector<Node*> visible = Visible(s);
        return s.top < int(visible.size()) ? HandleOf(visible[size_t(s.top)]) : nullptr;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        const std::vector<Node*> visible = Visible(s);
        auto it = std::find(visible.begin(), visible.end(), node);
        if (!node || it == visible.end())
            return nullptr;
        // Neighbouring rows in the expanded tree, whether or not they are scrolled into the
        // window.
        const int index = int(it - visible.begin()) + (code == TVGN_NEXTVISIBLE ? 1 : -1);
        return index >= 0 && index < int(visible.size()) ? HandleOf(visible[size_t(index)]) : nullptr;
    }
    case TVGN_LASTVISIBLE: {
        const std::vector<Node*> visible = Visible(s);
        return visible.empty() ? nullptr : HandleOf(visible.back());
    }
    case TVGN_DROPHILITE:
        return HandleOf(s.dropHilite);
    case TVGN_CARET:
        return HandleOf(s.caret);
    default:
        return nullptr;
    }
}

LRESULT TreeProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeState* s = TreeOf(w);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(w, message, wParam, lParam);
    TrackModifierKeys(message, wParam);
    switch (message) {
    case WM_NCCREATE:
        AttachState(w, new TreeState);
        return DefWindowProcW(w, message, wParam, lParam);
    case WM_CREATE:
        s->uiState = InitialUiState(w);
        s->root.state = TVIS_EXPANDED;
        UpdateScrollBar(w, *s);
        return 0;
    case WM_DESTROY:
        KillTimer(w, kEditTimer);
        // Done here and not in WM_NCDESTROY, so the parent gets TVN_DELETEITEM for the items while
        // the tree window and its state still exist.
        DeleteChildren(w, &s->root);
        return 0;
    case WM_NCDESTROY:
        DetachState<TreeState>(w);
        return DefWindowProcW(w, message, wParam, lParam);
    case WM_NOTIFYFORMAT:
        return NFR_UNICODE;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        // The row height and the label widths were all measured with the old font.
        s->measuredHeight = 0;
        for (Node* node : s->live)
            node->textWidth = -1;
        Changed(w, *s);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_SIZE:
        Changed(w, *s);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return PaintControl(w, wParam, [&](HDC hdc, RECT client) { Paint(w, hdc, client); });
    case WM_SETFOCUS: {
        s->hasFocus = true;
        InvalidateRect(w, nullptr, TRUE);
        NMHDR header {};
        SendNotify(w, &header, NM_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        s->hasFocus = false;
        InvalidateRect(w, nullptr, TRUE);
        NMHDR header {};
        SendNotify(w, &header, NM_KILLFOCUS);
        return 0;
    }
    case WM_UPDATEUISTATE:
        s->uiState = ApplyUiState(s->uiState, wParam);
        InvalidateRect(w, nullptr, TRUE);
        return DefWindowProcW(w, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        OnButtonDown(w, message == WM_LBUTTONDOWN, PointFromLParam(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(w, PointFromLParam(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(w, true);
        return 0;
    case WM_RBUTTONUP:
        OnButtonUp(w, false);
        // The default handling of this message produces WM_CONTEXTMENU, so it must still run.
        return DefWindowProcW(w, message, wParam, lParam);
    case WM_LBUTTONDBLCLK: {
        // The first click of the pair may have scheduled a label edit, which must not open now.
        KillTimer(w, kEditTimer);
        s->editPending = nullptr;
        UINT flags = 0;
        Node* node = HitTest(w, *s, PointFromLParam(lParam), flags);
        // A quick second click on the button arrives here and not as a press, so it has to toggle
        // as well.
        if (node && (flags & TVHT_ONITEMBUTTON)) {
            Expand(w, node, TVE_TOGGLE);
            return 0;
        }
        NMHDR header {};
        // A nonzero answer from the parent suppresses the toggle. The item is checked again
        // because the handler may have deleted it.
        if (!SendNotify(w, &header, NM_DBLCLK) && node && (flags & TVHT_ONITEM) && (s = TreeOf(w)) && s->live.count(node))
            Expand(w, node, TVE_TOGGLE);
        return 0;
    }
    case WM_RBUTTONDBLCLK: {
        NMHDR header {};
        SendNotify(w, &header, NM_RDBLCLK);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (HWND(lParam) != w) {
            s->press = Press::None;
            s->pressedNode = nullptr;
        }
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) {
            KillTimer(w, kEditTimer);
            Node* node = s->editPending;
            s->editPending = nullptr;
            // The caret may have moved during the wait, and then the edit is dropped.
            if (node && node == s->caret)
                EditLabel(w, node);
            return 0;
        }
        return DefWindowProcW(w, message, wParam, lParam);
    case WM_KEYDOWN:
        OnKeyDown(w, wParam, lParam);
        return 0;
    case WM_CHAR:
        OnChar(w, WCHAR(wParam));
        return 0;
    case WM_VSCROLL: {
        const int rows = std::max(1, FullRows(w, *s));
        switch (LOWORD(DWORD(wParam))) {
        case SB_LINEUP:
            SetTop(w, *s, s->top - 1);
            break;
        case SB_LINEDOWN:
            SetTop(w, *s, s->top + 1);
            break;
        case SB_PAGEUP:
            SetTop(w, *s, s->top - rows);
            break;
        case SB_PAGEDOWN:
            SetTop(w, *s, s->top + rows);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info { sizeof(info), SIF_TRACKPOS, 0, 0, 0, 0, 0 };
            GetScrollInfo(w, SB_VERT, &info);
            // wParam carries only 16 bits of the thumb position; nTrackPos gives the full value.
            SetTop(w, *s, info.nTrackPos);
            break;
        }
        case SB_TOP:
            SetTop(w, *s, 0);
            break;
        case SB_BOTTOM:
            // Far beyond any real row; SetTop clamps it to the last allowed top.
            SetTop(w, *s, 1 << 30);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Three rows per wheel notch. Multiplying first keeps finer movement: a delta of 40 gives
        // 120 / 120 = 1 row.
        SetTop(w, *s, s->top - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_HSCROLL: {
        const int page = std::max<int>(1, Client(w).right);
        switch (LOWORD(DWORD(wParam))) {
        case SB_LINELEFT:
            SetScrollX(w, *s, s->scrollX - 8);
            break;
        case SB_LINERIGHT:
            SetScrollX(w, *s, s->scrollX + 8);
            break;
        case SB_PAGELEFT:
            SetScrollX(w, *s, s->scrollX - page);
            break;
        case SB_PAGERIGHT:
            SetScrollX(w, *s, s->scrollX + page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info { sizeof(info), SIF_TRACKPOS, 0, 0, 0, 0, 0 };
            GetScrollInfo(w, SB_HORZ, &info);
            SetScrollX(w, *s, info.nTrackPos);
            break;
        }
        case SB_LEFT:
            SetScrollX(w, *s, 0);
            break;
        case SB_RIGHT:
            SetScrollX(w, *s, 1 << 30);
            break;
        default:
            break;
        }
        return 0;
    }
    case TVM_INSERTITEMW:
        return reinterpret_cast<LRESULT>(Insert(w, *s, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: {
        auto item = reinterpret_cast<HTREEITEM>(lParam);
        // A null handle means the whole tree here, as TVI_ROOT does, and not an error.
        if (!item || item == TVI_ROOT) {
            DeleteChildren(w, &s->root);
            return TRUE;
        }
        Node* node = NodeOf(*s, item);
        if (!node)
            return FALSE;
        DeleteBranch(w, node);
        return TRUE;
    }
    case TVM_EXPAND: {
        Node* node = NodeOf(*s, reinterpret_cast<HTREEITEM>(lParam));
        return node && Expand(w, node, UINT(wParam)) ? TRUE : FALSE;
    }
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        // The caller passes the item handle in the first bytes of the rectangle, so it has to be
        // read before the result overwrites it.
        Node* node = NodeOf(*s, *reinterpret_cast<HTREEITEM*>(r));
        const int index = node ? VisibleIndex(*s, node) : -1;
        // Fails for an item under a collapsed ancestor. One that is merely scrolled away gets a
        // rectangle outside the client area.
        if (index < 0)
            return FALSE;
        const Parts p = PartsOf(w, *s, node, index);
        *r = wParam ? p.label : p.row;
        return TRUE;
    }
    case TVM_GETCOUNT:
        return LRESULT(s->live.size());
    case TVM_GETINDENT:
        return s->indent;
    case TVM_SETINDENT:
        s->indent = std::max(int(wParam), 5);
        Changed(w, *s);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(int(wParam) == TVSIL_STATE ? s->stateImages : s->images);
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = int(wParam) == TVSIL_STATE ? s->stateImages : s->images;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        s->measuredHeight = 0;
        Changed(w, *s);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(NextItem(*s, UINT(wParam), reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM: {
        auto item = reinterpret_cast<HTREEITEM>(lParam);
        Node* node = NodeOf(*s, item);
        // A null handle is valid and clears the caret or the drop highlight; a handle that is no
        // longer live fails.
        if (item && !node)
            return FALSE;
        switch (UINT(wParam)) {
        case TVGN_CARET:
            return SelectCaret(w, node, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
            s->dropHilite = node;
            InvalidateRect(w, nullptr, TRUE);
            return TRUE;
        case TVGN_FIRSTVISIBLE:
            if (node) {
                // Opens the ancestors first so that the item has a row. SetTop may clamp, so an
                // item near the end does not reach the top.
                EnsureVisible(w, node);
                if ((s = TreeOf(w)))
                    SetTop(w, *s, VisibleIndex(*s, node));
            }
            return TRUE;
        default:
            return FALSE;
        }
    }
    case TVM_GETITEMW:
        return GetItem(*s, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: {
        const auto* item = reinterpret_cast<const TVITEMW*>(lParam);
        Node* node = item ? NodeOf(*s, item->hItem) : nullptr;
        if (!node)
            return FALSE;
        ApplyItem(node, *item);
        Changed(w, *s);
        return TRUE;
    }
    case TVM_GETITEMSTATE: {
        Node* node = NodeOf(*s, reinterpret_cast<HTREEITEM>(wParam));
        return node ? LRESULT(node->state & UINT(lParam)) : 0;
    }
    case TVM_EDITLABELW:
        return reinterpret_cast<LRESULT>(EditLabel(w, NodeOf(*s, reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(s->edit);
    case TVM_ENDEDITLABELNOW:
        return EndEdit(w, wParam != 0) ? TRUE : FALSE;
    case TVM_GETVISIBLECOUNT:
        return FullRows(w, *s);
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info)
            return 0;
        info->hItem = HandleOf(HitTest(w, *s, info->pt, info->flags));
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
        Node* node = NodeOf(*s, reinterpret_cast<HTREEITEM>(lParam));
        if (!node)
            return FALSE;
        EnsureVisible(w, node);
        return TRUE;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
        HTREEITEM parentItem = nullptr;
        PFNTVCOMPARE compare = nullptr;
        LPARAM data = 0;
        if (message == TVM_SORTCHILDRENCB) {
            const auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
            if (!sort)
                return FALSE;
            parentItem = sort->hParent;
            compare = sort->lpfnCompare;
            data = sort->lParam;
        } else {
            parentItem = reinterpret_cast<HTREEITEM>(lParam);
        }
        Node* parent = (!parentItem || parentItem == TVI_ROOT) ? &s->root : NodeOf(*s, parentItem);
        if (!parent)
            return FALSE;
        // Only the plain sort can include the deeper levels; with a compare function just the
        // direct children are sorted.
        SortChildren(w, *s, parent, message == TVM_SORTCHILDREN && wParam, compare, data);
        Changed(w, *s);
        return TRUE;
    }
    case TVM_SETTOOLTIPS: {
        HWND old = s->tooltips;
        s->tooltips = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(s->tooltips);
    case TVM_SETINSERTMARK:
        // A null or unknown handle removes the mark.
        s->insertMark = NodeOf(*s, reinterpret_cast<HTREEITEM>(lParam));
        s->insertAfter = wParam != 0;
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    case TVM_GETITEMHEIGHT:
        return ItemHeight(w, *s);
    case TVM_SETITEMHEIGHT: {
        const int old = ItemHeight(w, *s);
        // The low word is read as signed, so -1 or 0 returns to the height measured from font and
        // images.
        s->itemHeight = int(short(LOWORD(DWORD(wParam)))) <= 0 ? 0 : int(wParam);
        Changed(w, *s);
        return old;
    }
    case TVM_SETBKCOLOR: {
        const COLORREF old = s->background;
        // kDefaultColor, which is -1 as a signed value, brings back the system colour.
        s->background = COLORREF(lParam);
        InvalidateRect(w, nullptr, TRUE);
        return LRESULT(old);
    }
    case TVM_GETBKCOLOR:
        return LRESULT(s->background);
    case TVM_SETTEXTCOLOR: {
        const COLORREF old = s->text;
        s->text = COLORREF(lParam);
        InvalidateRect(w, nullptr, TRUE);
        return LRESULT(old);
    }
    case TVM_GETTEXTCOLOR:
        return LRESULT(s->text);
    default:
        return DefWindowProcW(w, message, wParam, lParam);
    }
}

} // namespace

// Without CS_DBLCLKS the window would receive no double-click messages, and the second click would
// arrive as a plain press.
void RegisterTreeViewClass() { RegisterControlClass(WC_TREEVIEWW, TreeProc, CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW)); }

} // namespace platform::controls
