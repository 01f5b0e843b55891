// The status window: a row of parts along the bottom of its parent, each with a text (tabs split
// it into left, centred and right runs), an icon and a border style; a simple mode that shows one
// text over the whole width; and a size grip that answers HTBOTTOMRIGHT.

#include "platform/controls/ControlsInternal.h"
#include "platform/controls/StatusBar.h"
#include "platform/gdi/Icon.h"
#include "platform/gdi/SystemModel.h"

#include <algorithm>
#include <vector>

namespace platform::controls {

namespace {

// Runs a status window from a list of parts held in a StatusState. StatusProc attaches the state
// at WM_NCCREATE; later messages find a part through PartOf, change it and invalidate, and Paint
// draws the parts in the rectangles PartRect gives. SB_GETRECT uses PartRect too, so callers see
// the geometry that is drawn. The lists edges and parts keep the same length, at least one, which
// PartRect relies on. FitToParent places the bar on creation and again after size, font or
// minimum-height changes.
constexpr int kMaxParts = 256;
// SB_GETBORDERS: left/right border, top/bottom border, gap between parts.
constexpr int kHorizontalBorder = 0;
constexpr int kVerticalBorder = 2;
constexpr int kGap = 2;

// The type decides which content counts. With SBT_OWNERDRAW it is data, and text is empty;
// otherwise it is text, and data may still hold an older value that is not read.
struct Part {
    std::u16string text;
    UINT type = 0;   // SBT_*
    LPARAM data = 0; // owner-drawn parts keep the caller's value
    HICON icon = nullptr;
    std::u16string tip;
};

// Starts with one part whose edge is -1, meaning "to the client's right edge", so the bar works
// before any SB_SETPARTS. The simple text stands apart from the list, so switching modes loses
// neither.
struct StatusState {
    std::vector<int> edges { -1 };
    std::vector<Part> parts { Part {} };
    Part simple;
    bool simpleMode = false;
    int minHeight = 0;
    HFONT font = nullptr;
    COLORREF background = CLR_DEFAULT;
    // True while FitToParent moves the window, to stop it from entering itself.
    bool sizing = false;
};

// Number 255 gives the simple text however many parts there are; other numbers past the end give
// null. The pointer leads into the vector, so do not hold it across SB_SETPARTS, which may move
// the parts.
Part* PartOf(StatusState& s, UINT index)
{
    if (index == SB_SIMPLEID)
        return &s.simple;
    return index < s.parts.size() ? &s.parts[index] : nullptr;
}

// A font 16 high with 1-pixel system borders gives 16 + 2 * (2 + 1) + 2 = 24. A minimum height of
// 30 gives 30 + 2 = 32, and the larger wins.
int IdealHeight(HWND window, const StatusState& s)
{
    HDC hdc = GetDC(window);
    HGDIOBJ old = SelectObject(hdc, FontOf(s.font));
    TEXTMETRICW tm {};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(window, hdc);
    const int height = tm.tmHeight + 2 * (kVerticalBorder + GetSystemMetrics(SM_CYBORDER)) + 2;
    return std::max(height, s.minHeight + 2 * GetSystemMetrics(SM_CYBORDER));
}

// A maximized top-level window is not sized by its corner, so its bar shows no grip. Painting, hit
// testing and the mouse press all ask here and so agree.
bool HasGrip(HWND window)
{
    if (!(StyleOf(window) & SBARS_SIZEGRIP))
        return false;
    HWND parent = ParentOf(window);
    return !parent || !IsZoomed(GetAncestor(window, GA_ROOT));
}

// Keeps the bar along its parent's bottom (or top) edge at its own height.
void FitToParent(HWND window, StatusState& s)
{
    const DWORD style = StyleOf(window);
    HWND parent = ParentOf(window);
    // SetWindowPos sends WM_SIZE to the bar before it returns, and that handler calls this
    // function again; the sizing flag ends the recursion.
    if (!parent || s.sizing || (style & (CCS_NORESIZE | CCS_NOPARENTALIGN)))
        return;
    RECT area;
    GetClientRect(parent, &area);
    const int height = IdealHeight(window, s);
    // The low two bits form one value: 1 is CCS_TOP, 3 is CCS_BOTTOM. Testing the lowest bit alone
    // would take CCS_BOTTOM for the top.
    const bool top = (style & 3) == CCS_TOP;
    s.sizing = true;
    // A bar 24 high in a parent client of 400 by 300 goes to y = 276 with width 400.
    SetWindowPos(window, nullptr, area.left, top ? 0 : area.bottom - height, area.right - area.left, height,
        SWP_NOZORDER | SWP_NOACTIVATE);
    s.sizing = false;
}

// Edges are right ends in client coordinates, and a part starts kGap after the edge before it.
// Edges 100, 200, -1 in a client 300 wide give 0 to 100, 102 to 200 and 202 to 300. Outside simple
// mode the index must be below the number of parts; it is not checked here.
RECT PartRect(HWND window, const StatusState& s, size_t index)
{
    RECT client;
    GetClientRect(window, &client);
    RECT r { kHorizontalBorder, kVerticalBorder, 0, client.bottom };
    if (s.simpleMode) {
        r.right = client.right - kHorizontalBorder;
        return r;
    }
    if (index > 0)
        r.left = std::max<LONG>(kHorizontalBorder, s.edges[index - 1] < 0 ? client.right : s.edges[index - 1] + kGap);
    const int edge = s.edges[index];
    r.right = edge < 0 ? client.right - kHorizontalBorder : edge;
    // The caller's edges may be out of order. Edges 100, 50 would put the second part's right end
    // at 50, left of its start at 102; it becomes an empty rectangle at 102 instead.
    r.right = std::max(r.right, r.left);
    return r;
}

// A square in the bottom right corner, as wide as a vertical scroll bar but no taller than the
// bar: height 24 and width 17 give 17 by 17. The hit test uses the same square as the drawing.
RECT GripRect(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    const int size = std::min<int>(client.bottom, GetSystemMetrics(SM_CXVSCROLL));
    return RECT { client.right - size, client.bottom - size, client.right, client.bottom };
}

// The runs share one rectangle and differ just in alignment, so long ones can overlap. A text of
// "a", tab, "b" draws a at the left and b in the centre; a leading tab leaves the left run empty.
void DrawPartText(HDC hdc, const Part& part, RECT r)
{
    if (part.text.empty())
        return;
    if (part.type & SBT_NOTABPARSING) {
        DrawTextW(hdc, part.text.c_str(), int(part.text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    // Up to three runs: left, centre, right.
    static constexpr UINT kAlign[] = { DT_LEFT, DT_CENTER, DT_RIGHT };
    size_t start = 0;
    for (int run = 0; run < 3 && start <= part.text.size(); ++run) {
        // The third run takes all that remains, including further tabs.
        size_t end = run < 2 ? part.text.find(u'\t', start) : std::u16string::npos;
        if (end == std::u16string::npos)
            end = part.text.size();
        DrawTextW(hdc, part.text.c_str() + start, int(end - start), &r,
            kAlign[run] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // Steps over the tab. After the last run start is size + 1, which ends the loop; a text
        // that ends in a tab gives start == size and one more, empty run.
        start = end + 1;
    }
}

// The border comes first, for owner-drawn parts too, so the parent draws inside an edge that is
// already there unless SBT_NOBORDERS is set.
void PaintPart(HWND window, StatusState& s, HDC hdc, const Part& part, UINT index, RECT r)
{
    if (!(part.type & SBT_NOBORDERS)) {
        RECT edge = r;
        DrawEdge(hdc, &edge, (part.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    }
    RECT inner = Inflated(r, -2, -1);
    if (part.type & SBT_OWNERDRAW) {
        DRAWITEMSTRUCT item {};
        item.CtlID = UINT(IdOf(window));
        item.itemID = index;
        item.hwndItem = window;
        item.hDC = hdc;
        item.rcItem = inner;
        item.itemData = ULONG_PTR(part.data);
        // The device context still has the bar's font, text colour and transparent mode from
        // Paint. The itemID is the part's index, or 255 for the simple text, so the parent can
        // tell them apart.
        SendMessage(ParentOf(window), WM_DRAWITEM, WPARAM(item.CtlID), LPARAM(&item));
        return;
    }
    if (part.icon) {
        const int size = GetSystemMetrics(SM_CXSMICON);
        DrawIconEx(hdc, inner.left, inner.top + (inner.bottom - inner.top - size) / 2, part.icon, size, size, 0, nullptr,
            DI_NORMAL);
        // The text starts 2 pixels after the icon: a 16-pixel icon moves it right by 18.
        inner.left += size + 2;
    }
    (void)s;
    DrawPartText(hdc, part, inner);
}

// Fills the whole client first, because WM_ERASEBKGND does no erasing. The grip is drawn last
// since it lies over the right end of the parts.
void Paint(HWND window, StatusState& s, HDC hdc, RECT client)
{
    FillSolid(hdc, client, s.background == CLR_DEFAULT ? GetSysColor(COLOR_3DFACE) : s.background);
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(s.font));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    if (s.simpleMode) {
        PaintPart(window, s, hdc, s.simple, SB_SIMPLEID, PartRect(window, s, 0));
    } else {
        for (size_t i = 0; i < s.parts.size(); ++i)
            PaintPart(window, s, hdc, s.parts[i], UINT(i), PartRect(window, s, i));
    }
    if (HasGrip(window)) {
        RECT grip = GripRect(window);
        DrawFrameControl(hdc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    SelectObject(hdc, oldFont);
}

// wParam packs the part in its low byte and the type in the next, and the type bits stay in place
// to match the SBT_ values: 0x1002 is part 2 with SBT_OWNERDRAW. In that case lParam is kept as a
// bare value and not read as a string. Otherwise a null text empties the part.
LRESULT SetText(HWND window, StatusState& s, WPARAM wParam, LPARAM lParam)
{
    Part* part = PartOf(s, UINT(wParam & 0xFF));
    if (!part)
        return FALSE;
    part->type = UINT(wParam & 0xFF00);
    if (part->type & SBT_OWNERDRAW) {
        part->data = lParam;
        part->text.clear();
    } else {
        const auto* text = reinterpret_cast<const WCHAR*>(lParam);
        part->text = text ? text : u"";
    }
    InvalidateRect(window, nullptr, FALSE);
    return TRUE;
}

// SB_GETTEXT and SB_GETTEXTLENGTH: MAKELONG(length, type); an owner-drawn part gives its value.
LRESULT GetText(StatusState& s, WPARAM wParam, WCHAR* out)
{
    Part* part = PartOf(s, UINT(wParam & 0xFF));
    if (!part)
        return 0;
    if (part->type & SBT_OWNERDRAW)
        return part->data;
    // Copies the terminator as well. The message carries no buffer size, so the caller must
    // provide length + 1 characters, with the length from SB_GETTEXTLENGTHW, which comes here with
    // a null out.
    if (out)
        std::copy(part->text.c_str(), part->text.c_str() + part->text.size() + 1, out);
    return MAKELONG(WORD(part->text.size()), WORD(part->type));
}

LRESULT StatusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusState* state = StateOf<StatusState>(window);
    // Past this test the handlers use the state without checking it. WM_NCCREATE is let through
    // because it is the message that creates it.
    if (!state && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        auto* s = AttachState(window, new StatusState);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A window name can be an integer resource id instead of a pointer, and then there is no
        // string to read.
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            s->parts[0].text = cs->lpszName;
        break;
    }
    case WM_CREATE:
        FitToParent(window, *state);
        return 0;
    case WM_NCDESTROY: {
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        DetachState<StatusState>(window);
        return r;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return PaintControl(window, wParam, [&](HDC hdc, RECT client) { Paint(window, *state, hdc, client); });
    case WM_SIZE:
        // The parent passes its own WM_SIZE on: the bar follows the parent's width.
        FitToParent(window, *state);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_NCHITTEST: {
        const POINT screen = PointFromLParam(lParam);
        POINT client = screen;
        ScreenToClient(window, &client);
        // The message gives screen coordinates, while GripRect works in client coordinates, hence
        // the conversion first.
        if (HasGrip(window) && PointIn(GripRect(window), client))
            return HTBOTTOMRIGHT;
        return HTCLIENT;
    }
    // A bar that is itself the top-level window keeps the message, since sending it to the root
    // would come straight back here.
    case WM_NCLBUTTONDOWN:
        // The grip sizes the top-level window the bar sits in.
        if (wParam == WPARAM(HTBOTTOMRIGHT) && HasGrip(window))
            if (HWND root = GetAncestor(window, GA_ROOT); root && root != window)
                return SendMessage(root, WM_NCLBUTTONDOWN, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFONT:
        state->font = reinterpret_cast<HFONT>(wParam);
        // Another font means another ideal height, so the bar is refitted before it is repainted.
        FitToParent(window, *state);
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return LRESULT(state->font);
    case WM_SETTEXT:
        // The window text doubles as part 0: wParam 0 picks that part and resets its type to plain
        // bordered text. The default procedure then stores the text for the window as well.
        SetText(window, *state, 0, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    case SB_SETTEXTW:
        return SetText(window, *state, wParam, lParam);
    case SB_GETTEXTW:
        return GetText(*state, wParam, reinterpret_cast<WCHAR*>(lParam));
    case SB_GETTEXTLENGTHW:
        return GetText(*state, wParam, nullptr);
    case SB_SETPARTS: {
        const int count = int(wParam);
        const auto* edges = reinterpret_cast<const int*>(lParam);
        if (count <= 0 || count > kMaxParts || !edges)
            return FALSE;
        // Both lists change together to keep their lengths equal. Parts that survive keep their
        // text and icon: going from 2 to 3 leaves parts 0 and 1 alone and adds an empty third.
        state->edges.assign(edges, edges + count);
        state->parts.resize(size_t(count));
        InvalidateRect(window, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto* out = reinterpret_cast<int*>(lParam);
        // Returns the full number even when wParam allows fewer to be copied, so a caller can pass
        // null to learn how much room it needs.
        const size_t count = state->edges.size();
        if (out)
            std::copy_n(state->edges.begin(), std::min<size_t>(count, size_t(wParam)), out);
        return LRESULT(count);
    }
    case SB_GETBORDERS: {
        if (auto* out = reinterpret_cast<int*>(lParam)) {
            out[0] = kHorizontalBorder;
            out[1] = kVerticalBorder;
            out[2] = kGap;
        }
        return TRUE;
    }
    case SB_SETMINHEIGHT:
        state->minHeight = int(wParam);
        FitToParent(window, *state);
        return 0;
    case SB_SIMPLE: {
        const bool on = wParam != 0;
        // Asking for the mode already in force sends and repaints nothing. The mode changes before
        // the notification, so a parent that sends SB_ISSIMPLE from its handler gets the new
        // answer.
        if (on != state->simpleMode) {
            state->simpleMode = on;
            NMHDR header {};
            SendNotify(window, &header, SBN_SIMPLEMODECHANGE);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case SB_ISSIMPLE:
        return state->simpleMode;
    case SB_GETRECT: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        const size_t index = size_t(wParam);
        // In simple mode the index is not looked at: any number gets the single full-width
        // rectangle.
        if (!out || (!state->simpleMode && index >= state->parts.size()))
            return FALSE;
        *out = PartRect(window, *state, state->simpleMode ? 0 : index);
        return TRUE;
    }
    case SB_SETICON: {
        Part* part = PartOf(*state, UINT(wParam));
        if (!part)
            return FALSE;
        // The handle is stored and not destroyed here when replaced, and SetText leaves it alone.
        part->icon = reinterpret_cast<HICON>(lParam);
        InvalidateRect(window, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETICON: {
        Part* part = PartOf(*state, UINT(wParam));
        return part ? LRESULT(part->icon) : 0;
    }
    case SB_SETTIPTEXTW: {
        Part* part = PartOf(*state, UINT(wParam));
        if (part)
            part->tip = lParam ? reinterpret_cast<const WCHAR*>(lParam) : u"";
        return 0;
    }
    case SB_GETTIPTEXTW: {
        // Low word: the part; high word: the buffer's size in characters.
        Part* part = PartOf(*state, LOWORD(DWORD(wParam)));
        auto* out = reinterpret_cast<WCHAR*>(lParam);
        const size_t size = HIWORD(DWORD(wParam));
        if (part && out && size > 0) {
            // Leaves room for the terminator: a buffer of 5 takes 4 characters of a longer tip,
            // then the zero.
            const size_t n = std::min(part->tip.size(), size - 1);
            std::copy_n(part->tip.begin(), n, out);
            out[n] = 0;
        }
        return 0;
    }
    case SB_SETBKCOLOR: {
        // Setting CLR_DEFAULT brings back the system face colour, which Paint looks up at drawing
        // time.
        const COLORREF old = state->background;
        state->background = COLORREF(lParam);
        InvalidateRect(window, nullptr, FALSE);
        return LRESULT(old);
    }
    case WM_NOTIFYFORMAT:
        return NFR_UNICODE;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void RegisterStatusBarClass() { RegisterControlClass(STATUSCLASSNAMEW, StatusProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

} // namespace platform::controls
