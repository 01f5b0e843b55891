/*
 * Keeps the toolbars docked along one edge of a frame and lays them out in rows. The rows live in
 * one flat list, m_arrBars, where a null entry is a break: null, A, B, null, C, null means two
 * rows. Docking and removing edit that list and then ask the command bars for a new frame layout.
 * WM_SIZEPARENT brings the layout in: OnSizeParent calls CalcDockLayout, which hands each row to
 * LayoutRow, and that calls LayoutRowOnce until the bars fit, then cuts the space used from the
 * parent's remaining rectangle.
 */
#include "toolkit/commandbars/DockBar.h"

#include "platform/framework/AfxMessages.h"
#include "platform/framework/DC.h"
#include "platform/framework/FrameWnd.h"
#include "platform/user/Cursors.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/DockContext.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ToolBar.h"

#include <algorithm>
#include <utility>

IMPLEMENT_DYNAMIC(CJQWDockBar, CWnd)

BEGIN_MESSAGE_MAP(CJQWDockBar, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_PRINT, &CJQWDockBar::OnPrint)
    ON_WM_RBUTTONDOWN()
    ON_WM_NCHITTEST()
    ON_MESSAGE(WM_SIZEPARENT, &CJQWDockBar::OnSizeParent)
END_MESSAGE_MAP()

namespace {

const WCHAR kDockBarClass[] = u"JQWDockBar";
// Lets BarMode add LM_HIDEWRAP, without which LayoutRowOnce will not squeeze a bar.
constexpr DWORD kBarFlagWrapHidden = 0x20;
constexpr DWORD kBarFlagStretched = 0x40;
// A bar with this bit is widened on commit until it meets its neighbours or the end of the row.
constexpr DWORD kBarFlagFillGap = 0x100000;
// Stands for "as long as possible" in CalcDockLayout; OnSizeParent cuts it to the room really
// left.
constexpr int kUnbounded = 0x7FFF;

void RegisterDockBarClass()
{
    // A window class can be registered under a given name only once, while this runs for each dock
    // bar constructed.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WNDCLASSW cls {};
    cls.lpfnWndProc = AfxWndProc;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kDockBarClass;
    ::RegisterClassW(&cls);
}

// Vertical rows are worked on with x and y exchanged.
CRect Swapped(const CRect& r) { return CRect(r.top, r.left, r.bottom, r.right); }

// Mapping both corners in one call lets the system treat them as a rectangle, which keeps left and
// right in order on a mirrored parent.
CRect WindowRectIn(const CWnd* window, HWND parent)
{
    CRect rect;
    ::GetWindowRect(window->GetSafeHwnd(), &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace

CJQWDockBar::CJQWDockBar(CJQWCommandBars* commandBars)
    : m_pCommandBars(commandBars)
{
    RegisterDockBarClass();
}

CJQWDockBar::~CJQWDockBar()
{
    // Done here while the object is still a CJQWDockBar. The list only points at its bars; they
    // are not deleted with it.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CJQWDockBar::Create(CWnd* parent, DWORD style, UINT id)
{
    // Has to be stored before the window is created, because GetPosition reads it to pick the
    // window name. The names follow GetPosition's numbering.
    m_dwStyle = style & 0x40FFFF;
    static const WCHAR* const names[] = { u"jqwBarTop", u"jqwBarBottom", u"jqwBarLeft", u"jqwBarRight" };
    return CreateEx(0, kDockBarClass, names[GetPosition()], style | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), parent, id);
}

// Gives 0 for top, 1 for bottom, 2 for left and 3 for right. One bit of a mask is enough and the
// order of the tests decides, so a style matching none of them counts as right.
int CJQWDockBar::GetPosition() const
{
    if (m_dwStyle & 0x2800)
        return 0;
    if (m_dwStyle & 0x8200)
        return 1;
    if (m_dwStyle & 0x1400)
        return 2;
    return 3;
}

BOOL CJQWDockBar::IsHorizontal() const
{
    return (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0;
}

CJQWToolBar* CJQWDockBar::GetBarAt(int index) const
{
    // Every walk stays inside the array; anything else is a caller's mistake, answered as a break (D275).
    return index >= 0 && index < GetCount() ? m_arrBars[std::size_t(index)] : nullptr;
}

// skipIndex lets a bar that is briefly listed twice during a re-dock be found at its old place.
// The answer is -1 when there is no match.
int CJQWDockBar::FindBar(const CJQWToolBar* bar, int skipIndex) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (i != skipIndex && m_arrBars[std::size_t(i)] == bar)
            return i;
    return -1;
}

// Holds for null, A, null and for a lone null, the form of an empty dock bar. A list without
// entries, a missing outer break or two breaks side by side fail.
BOOL CJQWDockBar::IsRowListWellFormed() const
{
    if (m_arrBars.empty() || m_arrBars.front() || m_arrBars.back())
        return m_arrBars.size() == 1 && !m_arrBars.front();
    for (std::size_t i = 1; i < m_arrBars.size(); ++i)
        if (!m_arrBars[i] && !m_arrBars[i - 1])
            return FALSE;
    return TRUE;
}

// Rebuilds the list into the form IsRowListWellFormed accepts. A, null, null, B becomes null, A,
// null, B, null: the outer breaks are added and the doubled one is dropped.
void CJQWDockBar::NormalizeRows()
{
    std::vector<CJQWToolBar*> tidy { nullptr };
    for (CJQWToolBar* bar : m_arrBars)
        if (bar || tidy.back())
            tidy.push_back(bar);
    if (tidy.size() > 1 && tidy.back())
        tidy.push_back(nullptr);
    m_arrBars = std::move(tidy);
}

void CJQWDockBar::InsertRowEntry(int index, CJQWToolBar* bar)
{
    index = std::clamp(index, 0, GetCount());
    m_arrBars.insert(m_arrBars.begin() + index, bar);
    // Normalizing can add or drop breaks, so the index passed in need not be where the entry ends
    // up.
    NormalizeRows();
}

// Chooses a row by the drop centre and returns the bar's index. With rows ending at 30 and 60, a
// centre of 45 joins the second row, exactly 30 opens a new row between them, a negative one opens
// a row in front, and 70 adds a row at the end.
int CJQWDockBar::InsertBar(CJQWToolBar* bar, CPoint center)
{
    const BOOL horizontal = IsHorizontal();
    const int along = horizontal ? center.y : center.x;
    CJQWCommandBar* menuBar = m_pCommandBars ? m_pCommandBars->GetMenuBar() : nullptr;
    // A ribbon keeps the first row to itself.
    const BOOL ribbonFirst = menuBar && menuBar->IsRibbonBar() && FindBar(static_cast<CJQWToolBar*>(menuBar)) >= 0;

    int rowFar = 0, previousRowFar = 0, rowStart = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CJQWToolBar* entry = m_arrBars[std::size_t(i)];
        if (entry) {
            // Hidden bars add nothing to the row's far edge, so a row of hidden bars alone does
            // not attract a drop.
            if (entry->IsVisible() && entry->GetSafeHwnd()) {
                const CRect r = WindowRectIn(entry, m_hWnd);
                rowFar = std::max<int>(rowFar, horizontal ? r.bottom : r.right);
            }
            continue;
        }
        // A break closes the row that began at rowStart, and only now is its far edge known.
        if (along < rowFar) {
            if (!(ribbonFirst && rowStart == 0)) {
                if (i == 0 || along == previousRowFar)
                    m_arrBars.insert(m_arrBars.begin() + rowStart + 1, nullptr); // a new row in front
                // The bar goes to the head of the row whatever its place along it; LayoutRowOnce
                // orders the row by the remembered drop position and uses the list index only to
                // settle conflicts.
                m_arrBars.insert(m_arrBars.begin() + rowStart + 1, bar);
                return rowStart + 1;
            }
        }
        previousRowFar = rowFar;
        rowFar = 0;
        rowStart = i;
    }
    m_arrBars.push_back(bar); // a new last row
    m_arrBars.push_back(nullptr);
    return GetCount() - 2;
}

// With a rectangle the bar goes where it was dropped; without one it gets a new last row, unless
// it is already docked here, when nothing happens. Dropping it exactly where it stands changes
// nothing either.
void CJQWDockBar::DockCommandBar(CJQWToolBar* bar, const RECT* screenRect)
{
    const int oldIndex = FindBar(bar);
    if (oldIndex >= 0 && !screenRect)
        return;
    if (oldIndex >= 0 && screenRect && bar->GetSafeHwnd()) {
        CRect window;
        bar->GetWindowRect(&window);
        if (window == CRect(*screenRect))
            return;
    }
    int newIndex = 0;
    CJQWDockContext* context = bar->GetDockContext();
    if (screenRect) {
        // Mapped as a rectangle: on a right-to-left dock bar the mapping itself exchanges left and
        // right, so the rectangle arrives the right way round; a second exchange would invert it.
        CRect rect(*screenRect);
        ScreenToClient(&rect);
        newIndex = InsertBar(bar, rect.CenterPoint());
        // Kept in this dock bar's client coordinates, the ones LayoutRowOnce reads it in.
        if (context)
            context->m_rectMRUDockPos = rect;
    } else {
        m_arrBars.push_back(bar);
        m_arrBars.push_back(nullptr);
        newIndex = GetCount() - 2;
        if (context)
            context->m_rectMRUDockPos.SetRectEmpty();
    }
    if (bar->GetSafeHwnd() && ::GetParent(bar->GetSafeHwnd()) != m_hWnd)
        ::SetParent(bar->GetSafeHwnd(), m_hWnd);
    // The bar is now listed twice. The old entry may have shifted with the insertion, so it is
    // searched for again with the new one skipped.
    if (oldIndex >= 0) {
        RemoveCommandBar(bar, newIndex);
    } else if (CJQWDockBar* other = bar->GetDockBar(); other && other != this) {
        other->RemoveCommandBar(bar);
    }
    // Must follow the removals above, as RemoveCommandBar clears the bar's dock bar pointer.
    bar->SetDockBar(this);
    AdjustStretchedBars();
    NormalizeRows();
    if (m_pCommandBars)
        m_pCommandBars->RecalcFrameLayout(TRUE);
}

int CJQWDockBar::RemoveCommandBar(CJQWToolBar* bar, int skipIndex)
{
    const int index = FindBar(bar, skipIndex);
    if (index >= 0) {
        // Taking A out of null, A, null, B, null leaves two breaks at the front; dropping one
        // gives null, B, null. Taking out the last bar leaves a single null.
        m_arrBars.erase(m_arrBars.begin() + index);
        // Two breaks in a row would leave an empty row: the second goes too.
        if (index > 0 && index < GetCount() && !m_arrBars[std::size_t(index)] && !m_arrBars[std::size_t(index - 1)])
            m_arrBars.erase(m_arrBars.begin() + index);
        bar->SetDockBar(nullptr); // a re-dock records the dock bar again

    }
    if (m_pCommandBars)
        m_pCommandBars->RecalcFrameLayout(TRUE);
    return 0;
}

// Gives each stretched bar a row of its own: with S stretched, null, A, S, B, null becomes null,
// A, null, S, null, B, null.
void CJQWDockBar::AdjustStretchedBars()
{
    for (int i = 0; i < GetCount(); ++i) {
        CJQWToolBar* bar = m_arrBars[std::size_t(i)];
        if (!bar || !(bar->GetFlags() & kBarFlagStretched))
            continue;
        if (i > 0 && m_arrBars[std::size_t(i - 1)]) {
            m_arrBars.insert(m_arrBars.begin() + i, nullptr);
            // Keeps i on the stretched bar, which the inserted break moved up by one.
            ++i;
        }
        if (i + 1 < GetCount() && m_arrBars[std::size_t(i + 1)])
            m_arrBars.insert(m_arrBars.begin() + i + 1, nullptr);
    }
}

// Appends the visible bars of the row around index, which may be any bar of that row. They come in
// their present on-screen order; bars at the same place, and those without a window, which count
// as being at 0, keep list order among themselves.
void CJQWDockBar::GetVisibleBarsInRow(int index, std::vector<CJQWToolBar*>& bars) const
{
    int first = std::clamp(index, 0, GetCount() - 1);
    while (first > 0 && m_arrBars[std::size_t(first - 1)])
        --first;
    std::vector<CJQWToolBar*> row;
    for (int i = first; i < GetCount() && m_arrBars[std::size_t(i)]; ++i)
        if (m_arrBars[std::size_t(i)]->IsVisible())
            row.push_back(m_arrBars[std::size_t(i)]);
    const BOOL horizontal = IsHorizontal();
    std::stable_sort(row.begin(), row.end(), [&](CJQWToolBar* a, CJQWToolBar* b) {
        const CRect ra = a->GetSafeHwnd() ? WindowRectIn(a, m_hWnd) : CRect();
        const CRect rb = b->GetSafeHwnd() ? WindowRectIn(b, m_hWnd) : CRect();
        return horizontal ? ra.left < rb.left : ra.top < rb.top;
    });
    bars.insert(bars.end(), row.begin(), row.end());
}

DWORD CJQWDockBar::BarMode(const CJQWToolBar* bar) const
{
    DWORD mode = IsHorizontal() ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK;
    if (bar->GetFlags() & kBarFlagStretched)
        mode |= LM_STRETCH;
    // In plain customize mode wrapping is withheld, so bars show in full and a crowded row
    // overflows instead of being squeezed.
    const BOOL plainCustomize = m_pCommandBars && m_pCommandBars->IsCustomizeMode() && !m_pCommandBars->IsQuickCustomizeMode();
    if ((bar->GetFlags() & kBarFlagWrapHidden) && !plainCustomize)
        mode |= LM_HIDEWRAP;
    return mode;
}

// Places one row: wanted positions first, then overlaps, then squeezing, then thickness. Returns
// the thickness, or -1 with overflowIndex naming the bar that must go to the next row. Without a
// deferred handle it only measures.
int CJQWDockBar::LayoutRowOnce(std::vector<CJQWToolBar*>& bars, int x, int y, int length, BOOL horizontal,
    HDWP* deferred, int& overflowIndex)
{
    CDockInfoArray infos;
    for (CJQWToolBar* bar : bars) {
        DOCK_INFO info;
        info.pBar = bar;
        info.nIndex = FindBar(bar);
        const CSize size = bar->CalcDynamicLayout(length, BarMode(bar));
        // Where the bar was dropped (empty, so at the start, for a bar docked without a place).
        CJQWDockContext* context = bar->GetDockContext();
        const CRect remembered = context ? context->m_rectMRUDockPos : CRect();
        info.rcBar = horizontal ? CRect(CPoint(remembered.left, y), size) : CRect(CPoint(x, remembered.top), size);
        info.rcMRUPos = info.rcBar;
        // From here on left and right run along the row in both orientations. rcMRUPos was copied
        // before the exchange, which is why the squeeze below reads its top for a vertical row.
        if (!horizontal)
            info.rcBar = Swapped(info.rcBar);
        infos.push_back(info);
    }
    // Sort by the near edge; bars on the same edge keep no defined order.
    std::sort(infos.begin(), infos.end(), [](const DOCK_INFO& a, const DOCK_INFO& b) {
        // Equal edges fall back to list position, so a bar just dropped at the head of its row
        // comes before another on the same edge.
        return a.rcBar.left < b.rcBar.left || (a.rcBar.left == b.rcBar.left && a.nIndex < b.nIndex);
    });
    const int count = int(infos.size());
    // Push right what overlaps the bar before it, unless that one stayed and came later in the list.
    int previousRight = 0;
    bool previousPushed = true;
    int previousIndex = -1;
    for (int i = 0; i < count; ++i) {
        CRect& r = infos[std::size_t(i)].rcBar;
        // Of two overlapping bars, the one earlier in the list keeps its place. With A at 50 to
        // 150 (index 2) and B at 100 to 180 (index 1), B is left alone here and the next pass
        // pulls A back to 0 to 100.
        if (r.left < previousRight && (previousPushed || previousIndex < infos[std::size_t(i)].nIndex)) {
            r.OffsetRect(previousRight - r.left, 0);
            previousPushed = true;
        } else {
            previousPushed = false;
        }
        previousRight = r.right;
        previousIndex = infos[std::size_t(i)].nIndex;
    }
    // Pull back within the length from the right.
    int limit = length;
    // Starting as pulled holds the last bar to the row's length whatever its index.
    bool nextPulled = true;
    int nextIndex = 0x7FFFFFFF;
    for (int i = count - 1; i >= 0; --i) {
        CRect& r = infos[std::size_t(i)].rcBar;
        if (r.right - limit >= 1 && (nextPulled || nextIndex < infos[std::size_t(i)].nIndex)) {
            r.OffsetRect(limit - r.right, 0);
            nextPulled = true;
        } else {
            nextPulled = false;
        }
        limit = r.left;
        nextIndex = infos[std::size_t(i)].nIndex;
    }
    // Clears the overlaps the two passes left, this time without regard to list order. It may push
    // the end past the length, which the squeeze then deals with.
    previousRight = 0;
    for (DOCK_INFO& info : infos) {
        if (info.rcBar.left < previousRight)
            info.rcBar.OffsetRect(previousRight - info.rcBar.left, 0);
        previousRight = info.rcBar.right;
    }
    // Squeeze a row that is still too long.
    if (count > 0 && infos.back().rcBar.right > length) {
        int sum = 0;
        for (DOCK_INFO& info : infos) {
            const DWORD mode = BarMode(info.pBar);
            if (mode & LM_HIDEWRAP) {
                // Asking for a length of 1 yields the narrowest layout the bar can take. A bar
                // that may not wrap counts as needing the whole row, which forces an overflow when
                // it has company.
                const CSize least = info.pBar->CalcDynamicLayout(1, mode);
                info.nMinWidth = horizontal ? least.cx : least.cy;
            } else {
                info.nMinWidth = length;
            }
            // The least room the bars before this one need together.
            info.nTotalMinWidth = sum;
            sum += info.nMinWidth;
        }
        int m = length;
        // Works from the right, with m as the edge still free. For length 300, A at 0 to 200 and B
        // at 200 to 400 but remembered at 150, both with a least width of 50: B becomes 150 to 300
        // and A 0 to 150. The limits in turn stop a bar growing beyond its wanted width, leave the
        // bars before it their least room and keep its own.
        for (int i = count - 1; i >= 0; --i) {
            DOCK_INFO& info = infos[std::size_t(i)];
            CRect& r = info.rcBar;
            const int remembered = horizontal ? info.rcMRUPos.left : info.rcMRUPos.top;
            int d = std::min<int>(remembered, r.left);
            d = std::max<int>(d, r.left + m - r.right);
            d = std::max(d, info.nTotalMinWidth);
            d = std::min(d, m - info.nMinWidth);
            // Even the least widths do not fit, so the row's last bar has to leave. A lone bar has
            // nowhere better to go and is placed anyway.
            if (m - info.nMinWidth < info.nTotalMinWidth && count > 1) {
                overflowIndex = infos.back().nIndex;
                return -1;
            }
            r.left = std::max(d, 0);
            r.right = m;
            m = r.left;
        }
    }
    if (!horizontal)
        for (DOCK_INFO& info : infos)
            info.rcBar = Swapped(info.rcBar);
    int thickness = 0;
    // Measured again because a squeezed bar may wrap and grow thicker. The whole row's thickness
    // must be known before any bar is committed.
    for (DOCK_INFO& info : infos) {
        const int barLength = horizontal ? info.rcBar.Width() : info.rcBar.Height();
        const CSize size = info.pBar->CalcDynamicLayout(barLength, BarMode(info.pBar));
        thickness = std::max<int>(thickness, horizontal ? size.cy : size.cx);
    }
    if (!deferred)
        return thickness;
    for (int i = 0; i < count; ++i) {
        DOCK_INFO& info = infos[std::size_t(i)];
        DWORD mode = BarMode(info.pBar) | LM_COMMIT;
        CRect& r = info.rcBar;
        // Neighbours are read while walking forwards: the one before already has its final
        // rectangle, the one after still its planned one. The near edge can only move back, never
        // forward over the bar.
        if (info.pBar->GetFlags() & kBarFlagFillGap) {
            if (horizontal) {
                r.right = i + 1 < count ? infos[std::size_t(i + 1)].rcBar.left : length;
                r.left = std::min<int>(r.left, i > 0 ? infos[std::size_t(i - 1)].rcBar.right : 0);
            } else {
                r.bottom = i + 1 < count ? infos[std::size_t(i + 1)].rcBar.top : length;
                r.top = std::min<int>(r.top, i > 0 ? infos[std::size_t(i - 1)].rcBar.bottom : 0);
            }
            mode |= LM_STRETCH;
        }
        const CSize size = info.pBar->CalcDynamicLayout(horizontal ? r.Width() : r.Height(), mode, thickness);
        r = CRect(r.TopLeft(), size);
        if (CJQWDockContext* context = info.pBar->GetDockContext())
            context->m_uMRUDockPosition = GetPosition();
        // Bars already in place are neither moved nor repainted; one without a window is only laid
        // out.
        if (info.pBar->GetSafeHwnd() && WindowRectIn(info.pBar, m_hWnd) != r) {
            *deferred = ::DeferWindowPos(*deferred, info.pBar->GetSafeHwnd(), nullptr, r.left, r.top, r.Width(), r.Height(),
                SWP_NOZORDER | SWP_NOACTIVATE);
            info.pBar->Redraw(nullptr, TRUE);
        }
    }
    return thickness;
}

// Returns the thickness of all the rows the given bars end up in. Bars that do not fit wrap to a
// further row on screen only: m_arrBars is left as it is, so they rejoin once there is room.
int CJQWDockBar::LayoutRow(std::vector<CJQWToolBar*> bars, int x, int y, int length, BOOL horizontal, HDWP* deferred)
{
    int total = 0;
    // Each pass either places the row or moves one bar to the next row: it ends.
    while (!bars.empty()) {
        std::vector<CJQWToolBar*> overflow;
        int thickness = -1;
        while (true) {
            int overflowIndex = -1;
            thickness = LayoutRowOnce(bars, x, y, length, horizontal, deferred, overflowIndex);
            if (thickness >= 0)
                break;
            const auto it = std::find_if(bars.begin(), bars.end(),
                [&](CJQWToolBar* bar) { return FindBar(bar) == overflowIndex; });
            if (it == bars.end() || bars.size() == 1)
                break;
            // The last bar leaves first, so inserting at the front keeps the moved bars in their
            // order.
            overflow.insert(overflow.begin(), *it);
            bars.erase(it);
        }
        thickness = std::max(thickness, 0);
        total += thickness;
        if (horizontal)
            y += thickness;
        else
            x += thickness;
        bars = std::move(overflow);
    }
    return total;
}

// Stacks the rows from offset 0 and returns the space they take. Bars are only moved when params
// carries a window position handle; otherwise this is a measurement.
CSize CJQWDockBar::CalcDockLayout(int length, DWORD mode, AFX_SIZEPARENTPARAMS* params)
{
    const BOOL horizontal = IsHorizontal();
    CSize size((mode & LM_STRETCH) && (mode & LM_HORZ) ? kUnbounded : 0,
        (mode & LM_STRETCH) && !(mode & LM_HORZ) ? kUnbounded : 0);
    HDWP deferred = nullptr;
    HDWP* handle = nullptr;
    if (params && params->hDWP) {
        // A batch of its own is needed: the bars are children of this window, and one deferred
        // batch may only hold windows with the same parent.
        deferred = ::BeginDeferWindowPos(GetCount());
        handle = &deferred;
    }
    int offset = 0;
    for (int i = 1; i < GetCount(); ++i) {
        // A row starts at a bar that follows a break. Beginning at 1 relies on entry 0 being a
        // break.
        if (!m_arrBars[std::size_t(i)] || m_arrBars[std::size_t(i - 1)])
            continue;
        std::vector<CJQWToolBar*> row;
        GetVisibleBarsInRow(i, row);
        // A row whose bars are all hidden takes up no space.
        if (row.empty())
            continue;
        offset += LayoutRow(row, horizontal ? 0 : offset, horizontal ? offset : 0, length, horizontal, handle);
        if (horizontal)
            size.cy = std::max<LONG>(size.cy, offset);
        else
            size.cx = std::max<LONG>(size.cx, offset);
    }
    if (handle)
        ::EndDeferWindowPos(deferred);
    return size;
}

LRESULT CJQWDockBar::OnSizeParent(WPARAM, LPARAM lParam)
{
    auto* params = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    // A hidden dock bar takes nothing from the parent's rectangle.
    if (!params || !(GetStyle() & WS_VISIBLE))
        return 0;
    const BOOL horizontal = IsHorizontal();
    DWORD mode = (m_dwStyle & CBRS_SIZE_DYNAMIC) && (m_dwStyle & CBRS_FLOATING) ? 6 : (horizontal ? 10 : 16);
    if (params->bStretch)
        mode |= LM_STRETCH;
    CRect remaining(params->rect);
    CSize size = CalcDockLayout(horizontal ? remaining.Width() : remaining.Height(), mode, params);
    // Brings the unbounded length down to what is left. In an 800 x 600 rectangle, a stretched top
    // dock bar with 50 pixels of rows is placed at 800 x 50, and the next window is offered the
    // rectangle from 50 down.
    size.cx = std::min<LONG>(size.cx, remaining.Width());
    size.cy = std::min<LONG>(size.cy, remaining.Height());
    CRect placed;
    if (horizontal) {
        params->sizeTotal.cy += size.cy;
        params->sizeTotal.cx = std::max<LONG>(params->sizeTotal.cx, size.cx);
        if (GetPosition() == 0) {
            placed = CRect(remaining.left, remaining.top, remaining.left + size.cx, remaining.top + size.cy);
            params->rect.top += size.cy;
        } else {
            placed = CRect(remaining.left, remaining.bottom - size.cy, remaining.left + size.cx, remaining.bottom);
            params->rect.bottom -= size.cy;
        }
    } else {
        params->sizeTotal.cx += size.cx;
        params->sizeTotal.cy = std::max<LONG>(params->sizeTotal.cy, size.cy);
        if (GetPosition() == 2) {
            placed = CRect(remaining.left, remaining.top, remaining.left + size.cx, remaining.top + size.cy);
            params->rect.left += size.cx;
        } else {
            placed = CRect(remaining.right - size.cx, remaining.top, remaining.right, remaining.top + size.cy);
            params->rect.right -= size.cx;
        }
    }
    // DeferWindowPos can return a different handle, so the result has to be stored back for the
    // parent to finish the batch. Without a batch the window moves at once.
    if (params->hDWP)
        params->hDWP = ::DeferWindowPos(params->hDWP, m_hWnd, nullptr, placed.left, placed.top, placed.Width(),
            placed.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(nullptr, placed.left, placed.top, placed.Width(), placed.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(nullptr, FALSE);
    return 0;
}

void CJQWDockBar::OnPaint()
{
    CPaintDC dc(this);
    // A dock bar without command bars falls back on the global paint manager.
    if (CJQWPaintManager* manager = m_pCommandBars ? m_pCommandBars->GetPaintManager() : GetGlobalPaintManager())
        manager->FillDockBar(&dc, this);
}

LRESULT CJQWDockBar::OnPrint(WPARAM wParam, LPARAM lParam)
{
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    if (CJQWPaintManager* manager = m_pCommandBars ? m_pCommandBars->GetPaintManager() : GetGlobalPaintManager())
        manager->FillDockBar(dc, this);
    if (lParam & PRF_CHILDREN) {
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!(::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE))
                continue;
            const CRect r = WindowRectIn(CWnd::FromHandle(child), m_hWnd);
            // Each child draws from its own origin into the shared device context, so the origin
            // is moved for it and put back before the next child.
            const CPoint old = dc->OffsetViewportOrg(r.left, r.top);
            ::SendMessageW(child, WM_PRINT, wParam, lParam);
            dc->SetViewportOrg(old);
        }
    }
    return 0;
}

void CJQWDockBar::OnRButtonDown(UINT, CPoint point)
{
    ClientToScreen(&point);
    if (m_pCommandBars)
        m_pCommandBars->ShowToolbarsContextMenu(nullptr, point);
}

// With a ribbon docked at the top, HTTRANSPARENT makes the system offer the mouse to the window
// underneath instead.
LRESULT CJQWDockBar::OnNcHitTest(CPoint point)
{
    if (GetPosition() == 0 && m_pCommandBars) {
        CJQWCommandBar* menuBar = m_pCommandBars->GetMenuBar();
        if (menuBar && menuBar->IsRibbonBar() && FindBar(static_cast<CJQWToolBar*>(menuBar)) >= 0)
            return HTTRANSPARENT;
    }
    return CWnd::OnNcHitTest(point);
}
