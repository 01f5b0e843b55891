// The rebar: bands laid out in rows across the control, each band's child moved and sized into
// it, and the parent told whenever the bar's height changes.

#include "platform/controls/ReBar.h"

#include "platform/controls/ControlsInternal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform::controls {

namespace {

// One band as its callers described it, plus where the last layout put it. The fields up to
// cxHeader come from Apply; rect and row are results of Layout and are overwritten by it. A row of
// -1 means the band is hidden or not laid out yet, and rect must not be used then.
struct Band {
    UINT style = 0;
    HWND child = nullptr;
    UINT cxMinChild = 0;
    UINT cyMinChild = 0;
    UINT cx = 0;
    UINT id = 0;
    UINT cyChild = 0;
    LPARAM lParam = 0;
    std::u16string text;
    bool ownHeader = false;
    UINT cxHeader = 0;
    RECT rect {};
    int row = -1;
};

// The state of one rebar window. Layout rebuilds rowHeights and height together, so height is the
// sum of rowHeights and each band's row is an index into rowHeights.
struct ReBarState {
    std::vector<Band> bands;
    std::vector<int> rowHeights;
    int height = 0;
    bool inLayout = false;
};

bool Hidden(const Band& band) { return (band.style & RBBS_HIDDEN) != 0; }

// Space kept to the left of the child. A header size set by the caller wins over the styles, even
// when it is 0. Otherwise a plain band gets a gripper only when another band is visible: one band
// gives 0, two give 10 each.
int HeaderWidth(const Band& band, int shownBands)
{
    if (band.ownHeader)
        return int(band.cxHeader);
    const bool gripper = (band.style & RBBS_GRIPPERALWAYS)
        || (!(band.style & (RBBS_NOGRIPPER | RBBS_FIXEDSIZE)) && shownBands > 1);
    return gripper ? REBAR_GRIPPER_WIDTH : 0;
}

// The height a band asks of its row. Without a minimum height the child's present window height
// counts. RBBS_CHILDEDGE adds a pixel above and one below, so a minimum of 22 gives 24.
int BandHeight(const Band& band)
{
    int h = int(band.cyMinChild);
    if (h == 0 && band.child) {
        RECT r;
        GetWindowRect(band.child, &r);
        h = r.bottom - r.top;
    }
    return h + ((band.style & RBBS_CHILDEDGE) ? 2 : 0);
}

// Rows from the breaks, band rectangles across the width (the last band of a row takes what is
// left), children moved into their bands; the parent hears of a new height.
void Layout(HWND window, ReBarState& s)
{
    // Resizing the bar further down sends it WM_SIZE, which leads back here; the flag ends that
    // nested call at once.
    if (s.inLayout)
        return;
    s.inLayout = true;
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    // Counted over all rows, so a band alone in its row still gets a gripper when another row has
    // a visible band.
    const int shown = int(std::count_if(s.bands.begin(), s.bands.end(), [](const Band& b) { return !Hidden(b); }));
    s.rowHeights.clear();
    // These pointers lead into s.bands, so no band may be inserted or erased while they are in
    // use.
    std::vector<std::vector<Band*>> rows;
    for (Band& band : s.bands) {
        band.row = -1;
        if (Hidden(band))
            continue;
        // The first visible band opens a row with or without RBBS_BREAK. Hidden bands were skipped
        // above, so a break on a hidden band starts no row.
        if (rows.empty() || (band.style & RBBS_BREAK))
            rows.emplace_back();
        rows.back().push_back(&band);
    }
    int top = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        int rowHeight = 0;
        for (Band* band : rows[r])
            rowHeight = std::max(rowHeight, BandHeight(*band));
        int left = 0;
        for (size_t i = 0; i < rows[r].size(); ++i) {
            Band& band = *rows[r][i];
            const int header = HeaderWidth(band, shown);
            // A band is never narrower than its header and minimum child width: cx 50 with header
            // 10 and minimum 60 gives 70. Bands that overrun the bar's width are neither shrunk
            // nor wrapped.
            int bandWidth = std::max(int(band.cx), header + int(band.cxMinChild));
            // In a bar 400 wide with 150 already used, the last band grows to at least 250.
            if (i + 1 == rows[r].size())
                bandWidth = std::max(bandWidth, width - left);
            band.rect = RECT { left, top, left + bandWidth, top + rowHeight };
            band.row = int(r);
            if (band.child) {
                const int edge = (band.style & RBBS_CHILDEDGE) ? 1 : 0;
                // A child with a minimum height keeps it and is centred: 22 in a row of 30 starts
                // 4 below the row's top. With no minimum, or with RBBS_VARIABLEHEIGHT, it fills
                // the row less its edges.
                int childHeight = band.cyMinChild ? int(band.cyMinChild) : rowHeight - 2 * edge;
                if (band.style & RBBS_VARIABLEHEIGHT)
                    childHeight = rowHeight - 2 * edge;
                const int childTop = top + (rowHeight - childHeight) / 2;
                SetWindowPos(band.child, nullptr, left + header, childTop, std::max(bandWidth - header, 0), childHeight,
                    SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            }
            left += bandWidth;
        }
        s.rowHeights.push_back(rowHeight);
        top += rowHeight;
    }
    // Compared before the new height is stored. A layout that only changes widths therefore
    // neither resizes the bar nor notifies the parent.
    const bool changed = top != s.height;
    s.height = top;
    const DWORD style = StyleOf(window);
    if (changed && !(style & CCS_NORESIZE)) {
        // Aligned with the parent's top or bottom edge across its width unless told otherwise.
        RECT own;
        // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
        // parent's client coordinates, hence the mapping.
        GetWindowRect(window, &own);
        HWND parent = GetParent(window);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&own), 2);
        // With CCS_NOPARENTALIGN this rectangle stands, so the bar keeps its place and width and
        // only its height changes.
        RECT area = own;
        if (parent && !(style & CCS_NOPARENTALIGN)) {
            GetClientRect(parent, &area);
            // CCS_BOTTOM shares bits with other alignment styles, so all its bits are compared. In
            // a parent 300 high, a bar of 40 goes to 260.
            if ((style & CCS_BOTTOM) == CCS_BOTTOM)
                area.top = area.bottom - top;
        }
        SetWindowPos(window, nullptr, area.left, (style & CCS_NOPARENTALIGN) ? own.top : area.top, area.right - area.left,
            top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Lowered before the parent is told, so a handler of RBN_HEIGHTCHANGE that changes bands gets
    // a full layout.
    s.inLayout = false;
    InvalidateRect(window, nullptr, TRUE);
    if (changed) {
        NMHDR header {};
        SendNotify(window, &header, RBN_HEIGHTCHANGE);
    }
}

// Copies into the band only the fields named in fMask, leaving the others as they were. The
// callers check the record with ValidRecord first and run Layout afterwards, since nothing is
// placed here.
bool Apply(HWND window, Band& band, const REBARBANDINFOW& info)
{
    const UINT mask = info.fMask;
    if (mask & RBBIM_STYLE)
        band.style = info.fStyle;
    if (mask & RBBIM_TEXT)
        band.text = info.lpText ? std::u16string(info.lpText) : std::u16string();
    if (mask & RBBIM_CHILD) {
        // The replaced child is hidden, not destroyed. IsWindow covers a child that was destroyed
        // while its band still named it.
        if (band.child && band.child != info.hwndChild && IsWindow(band.child))
            ShowWindow(band.child, SW_HIDE);
        band.child = info.hwndChild;
        // The band's child becomes the rebar's own child.
        if (band.child && GetParent(band.child) != window)
            SetParent(band.child, window);
    }
    if (mask & RBBIM_CHILDSIZE) {
        band.cxMinChild = info.cxMinChild;
        band.cyMinChild = info.cyMinChild;
        band.cyChild = info.cyChild;
    }
    if (mask & RBBIM_SIZE)
        band.cx = info.cx;
    if (mask & RBBIM_ID)
        band.id = info.wID;
    if (mask & RBBIM_LPARAM)
        band.lParam = info.lParam;
    // Nothing clears ownHeader again, so from here on the gripper styles no longer decide this
    // band's header width.
    if (mask & RBBIM_HEADERSIZE) {
        band.ownHeader = true;
        band.cxHeader = info.cxHeader;
    }
    return true;
}

void Read(const Band& band, REBARBANDINFOW& info)
{
    const UINT mask = info.fMask;
    if (mask & RBBIM_STYLE)
        info.fStyle = band.style;
    // cch counts the terminator, so 5 allows four characters of text. The test for 0 also keeps
    // the unsigned cch - 1 from wrapping round.
    if ((mask & RBBIM_TEXT) && info.lpText && info.cch > 0) {
        const size_t n = std::min<size_t>(band.text.size(), info.cch - 1);
        std::copy_n(band.text.data(), n, info.lpText);
        info.lpText[n] = 0;
    }
    if (mask & RBBIM_CHILD)
        info.hwndChild = band.child;
    if (mask & RBBIM_CHILDSIZE) {
        info.cxMinChild = band.cxMinChild;
        info.cyMinChild = band.cyMinChild;
        info.cyChild = band.cyChild;
    }
    // Reports the width from the last layout, not the cx that was asked for: a lone band set to
    // 100 in a bar 400 wide reads back as 400.
    if (mask & RBBIM_SIZE)
        info.cx = UINT(band.rect.right - band.rect.left);
    if (mask & RBBIM_ID)
        info.wID = band.id;
    if (mask & RBBIM_LPARAM)
        info.lParam = band.lParam;
    if (mask & RBBIM_HEADERSIZE)
        info.cxHeader = band.cxHeader;
}

// Only the exact record size passes; a null pointer or any other size makes the band messages
// return FALSE.
bool ValidRecord(LPARAM lParam)
{
    const auto* info = reinterpret_cast<const REBARBANDINFOW*>(lParam);
    return info && info->cbSize == sizeof(REBARBANDINFOW);
}

void Paint(const ReBarState& s, HDC hdc, RECT client)
{
    FillSolid(hdc, client, GetSysColor(COLOR_BTNFACE));
    const int shown = int(std::count_if(s.bands.begin(), s.bands.end(), [](const Band& b) { return !Hidden(b); }));
    for (const Band& band : s.bands) {
        // A header narrower than the gripper width, such as a caller's own of 4, has no room for
        // the grip and gets none.
        if (Hidden(band) || band.row < 0 || HeaderWidth(band, shown) < REBAR_GRIPPER_WIDTH)
            continue;
        // A bar 3 pixels wide, inset by 2: a band from 0,0 with bottom 24 has its grip from 2,2 to
        // 5,22.
        RECT gripper { band.rect.left + 2, band.rect.top + 2, band.rect.left + 5, band.rect.bottom - 2 };
        DrawEdge(hdc, &gripper, BDR_RAISEDINNER, BF_RECT);
    }
}

LRESULT ReBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ReBarState* state = StateOf<ReBarState>(window);
    if (!state && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    // Null for an index past the end, which includes a negative one turned into WPARAM. The
    // pointer holds only until bands are inserted or erased.
    auto bandAt = [&](WPARAM index) -> Band* {
        return index < state->bands.size() ? &state->bands[index] : nullptr;
    };
    switch (message) {
    case WM_NCCREATE:
        AttachState(window, new ReBarState);
        // Goes on to DefWindowProcW, whose result lets the window's creation continue.
        break;
    case WM_NCDESTROY: {
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        DetachState<ReBarState>(window);
        return r;
    }
    case WM_SIZE:
        Layout(window, *state);
        return 0;
    // Claims the background as erased, because Paint fills the whole client area itself.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return PaintControl(window, wParam, [&](HDC hdc, RECT client) { Paint(*state, hdc, client); });
    case WM_NOTIFY:
    case WM_COMMAND:
        // The bands' children talk to the window that owns the rebar.
        if (HWND parent = GetParent(window))
            return SendMessageW(parent, message, wParam, lParam);
        return 0;
    case RB_INSERTBANDW: {
        if (!ValidRecord(lParam))
            return FALSE;
        // The cast restores the sign, so -1 appends. With three bands, both -1 and 7 insert at
        // position 3.
        const int index = int(LONG_PTR(wParam));
        const size_t at = index < 0 || size_t(index) > state->bands.size() ? state->bands.size() : size_t(index);
        Band band;
        Apply(window, band, *reinterpret_cast<const REBARBANDINFOW*>(lParam));
        state->bands.insert(state->bands.begin() + std::ptrdiff_t(at), band);
        Layout(window, *state);
        return TRUE;
    }
    case RB_DELETEBAND: {
        Band* band = bandAt(wParam);
        if (!band)
            return FALSE;
        // The child window stays alive, hidden, and is left to its owner.
        if (band->child && IsWindow(band->child))
            ShowWindow(band->child, SW_HIDE);
        state->bands.erase(state->bands.begin() + std::ptrdiff_t(wParam));
        Layout(window, *state);
        return TRUE;
    }
    case RB_SETBANDINFOW: {
        Band* band = bandAt(wParam);
        if (!band || !ValidRecord(lParam))
            return FALSE;
        Apply(window, *band, *reinterpret_cast<const REBARBANDINFOW*>(lParam));
        Layout(window, *state);
        return TRUE;
    }
    case RB_GETBANDINFOW: {
        const Band* band = bandAt(wParam);
        if (!band || !ValidRecord(lParam))
            return FALSE;
        Read(*band, *reinterpret_cast<REBARBANDINFOW*>(lParam));
        return TRUE;
    }
    case RB_GETBANDCOUNT:
        return LRESULT(state->bands.size());
    case RB_GETROWCOUNT:
        return LRESULT(state->rowHeights.size());
    // wParam is a band's index, not a row's; the answer is the height of the row holding that
    // band, or 0 for a hidden band.
    case RB_GETROWHEIGHT: {
        const Band* band = bandAt(wParam);
        return band && band->row >= 0 ? state->rowHeights[size_t(band->row)] : 0;
    }
    case RB_GETBARHEIGHT:
        return state->height;
    case RB_IDTOINDEX:
        // With duplicate ids the lowest index wins.
        for (size_t i = 0; i < state->bands.size(); ++i)
            if (state->bands[i].id == UINT(wParam))
                return LRESULT(i);
        return -1;
    case RB_GETRECT: {
        const Band* band = bandAt(wParam);
        // A hidden band may still carry the rectangle of an earlier layout, so row decides whether
        // there is one to report.
        if (!band || band->row < 0 || !lParam)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = band->rect;
        return TRUE;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void RegisterReBarClass() { RegisterControlClass(REBARCLASSNAMEW, ReBarProc, CS_HREDRAW | CS_VREDRAW); }

} // namespace platform::controls
