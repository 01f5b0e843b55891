// Placing the controls of one bar: rows (columns on vertical bars), compact shapes for floating
// bars, centring within rows, far alignment, stretching, and the column layout of popup menus.
// The searches work on a temporary item array; only a committing layout touches the controls.

#include "platform/framework/DC.h"
#include "platform/user/Window.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>

namespace {

using Items = std::vector<CJQWControls::LayoutItem>;

// Gives the length along a row, which on a vertical bar is the height; passing the opposite flag
// gives the thickness.
int AxisSize(const CSize& size, bool vertical)
{
    return vertical ? size.cy : size.cx;
}

// A ceiling for the bisections, which normally end by themselves: halving a range of 0x7FFF down
// to one takes about 15 steps.
constexpr int kMaxSearchSteps = 64;

} // namespace

// A measuring function set on the collection takes precedence over the control's own size, and the
// layouts here take their control sizes through this method.
CSize CJQWControls::MeasureControl(CJQWControl* control, CDC* dc) const
{
    if (m_measure)
        return m_measure(control, dc);
    return control->GetSize(dc);
}

CSize CJQWControls::GetSeparatorSize(CDC* dc) const
{
    CJQWPaintManager* manager = m_pParent ? m_pParent->GetPaintManager() : GetGlobalPaintManager();
    if (!manager)
        return CSize(6, 6);
    return manager->DrawCommandBarSeparator(dc, m_pParent, nullptr, FALSE);
}

// Decides where rows start without placing anything, and returns the number of rows, at least 1.
// Wrap and hide marks are reset as the walk goes, so the searches can call it again on the same
// items with another length. It adds LM_STRETCH to `mode` when controls overflow, which is why
// trial runs pass a copy.
int CJQWControls::WrapRows(Items& items, int length, DWORD& mode, CSize separator)
{
    const bool vertical = (mode & LM_VERTDOCK) != 0;
    const int groupGap = vertical ? separator.cy : separator.cx;
    int position = 0;
    int rows = 0;
    bool first = true;
    int rowStart = -1;
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        auto& item = items[size_t(i)];
        item.bWrap = FALSE;
        item.bHidden = FALSE;
        if (!item.bVisible)
            continue;
        const int size = AxisSize(item.szControl, vertical);
        const int extent = size + (item.bBeginGroup && !first ? groupGap : 0);
        // In a popup a new group counts as overflow whatever room is left, so each group after the
        // first starts its own row.
        const bool overflow = position + extent > length || ((mode & LM_POPUP) && item.bBeginGroup && !first);
        const bool forcedWrap = item.pControl && (item.pControl->GetFlags() & jqwFlagWrapRow);
        // A control flagged to wrap starts a row even if it would fit, and this does not set
        // LM_STRETCH. The new row begins with the bare size, without the group gap.
        if (forcedWrap && !first) {
            item.bWrap = TRUE;
            ++rows;
            position = size;
            rowStart = i;
        } else if (overflow && !first && (mode & LM_HIDEWRAP)) {
            // With LM_HIDEWRAP the overflowing control and those after it are hidden instead of
            // wrapped, up to the next control flagged to start a row, where showing resumes.
            int next = i;
            for (; next < count; ++next) {
                auto& hidden = items[size_t(next)];
                if (next > i && hidden.pControl && (hidden.pControl->GetFlags() & jqwFlagWrapRow))
                    break;
                hidden.bWrap = FALSE;
                // Controls that were invisible anyway are not marked, so a commit does not add
                // jqwHideWrap to them.
                hidden.bHidden = hidden.bVisible;
            }
            mode |= LM_STRETCH;
            if (next >= count)
                break;
            i = next - 1; // the wrapping control starts a row on the next turn
            continue;
        } else if (overflow && !first) {
            // The break moves back to the nearest group start in this row so that a group stays
            // together. With length 100, gap 6 and controls A, B, C, D of 30, where C begins a
            // group, D would end at 126; the row breaks at C and D follows it. Stopping short of
            // rowStart matters: breaking at the row's own first control would make no progress.
            int wrapPoint = i;
            for (int j = i; j > rowStart; --j) {
                const auto& candidate = items[size_t(j)];
                if (candidate.bWrap)
                    break;
                if (candidate.bVisible && candidate.bBeginGroup) {
                    wrapPoint = j;
                    break;
                }
            }
            auto& point = items[size_t(wrapPoint)];
            point.bWrap = TRUE;
            ++rows;
            position = AxisSize(point.szControl, vertical);
            rowStart = wrapPoint;
            if (!(mode & LM_HIDEWRAP))
                mode |= LM_STRETCH;
            // Resuming at the break adds the controls that moved down with it to the new row's
            // length.
            i = wrapPoint;
        } else {
            position += extent;
            if (first)
                rowStart = i;
        }
        first = false;
    }
    return rows + 1;
}

// Turns the wrap marks into rectangles, starting at 0,0 without borders, and returns the space
// they cover. On vertical bars the rows are columns that grow to the left into negative x: two
// touching columns of 20 lie at -20 to 0 and -40 to -20, and the width is 40. AlignRows later
// shifts them into the bar.
CSize CJQWControls::PlaceRows(Items& items, CSize separator, BOOL vertical)
{
    int x = 0, y = 0, thickness = 0;
    CSize size(0, 0);
    bool first = true;
    for (auto& item : items) {
        if (!item.bVisible || item.bHidden)
            continue;
        const int cx = item.szControl.cx, cy = item.szControl.cy;
        if (!vertical) {
            if (item.bWrap && !first) {
                // Rows touch unless the control that starts the new one also begins a group.
                y += thickness + (item.bBeginGroup ? separator.cy : 0);
                x = 0;
                thickness = 0;
            } else if (item.bBeginGroup && !first) {
                x += separator.cx;
            }
            item.rcControl = CRect(x, y, x + cx, y + cy);
            x += cx;
            thickness = std::max(thickness, cy);
            size.cx = std::max(size.cx, item.rcControl.right);
            size.cy = std::max(size.cy, item.rcControl.bottom);
        } else {
            if (item.bWrap && !first) {
                x -= thickness + (item.bBeginGroup ? separator.cy : 0);
                y = 0;
                thickness = 0;
            } else if (item.bBeginGroup && !first) {
                y += separator.cx;
            }
            item.rcControl = CRect(x - cx, y, x, y + cy);
            y += cy;
            thickness = std::max(thickness, cx);
            size.cx = std::max(size.cx, cx - x);
            size.cy = std::max(size.cy, item.rcControl.bottom);
        }
        first = false;
    }
    return size;
}

// Bisects for a width at which the wrapped controls come out about as wide as they are high. The
// limits are the narrowest layout and the one with no length limit; a shape that is too tall
// raises the lower limit, one that is too wide reduces the upper.
CSize CJQWControls::FindShape(Items& items, DWORD& mode, CSize separator)
{
    DWORD probe = mode;
    WrapRows(items, 0, probe, separator);
    int low = PlaceRows(items, separator, FALSE).cx;
    probe = mode;
    WrapRows(items, 0x7FFF, probe, separator);
    int high = PlaceRows(items, separator, FALSE).cx;
    CSize size(-1, -1);
    for (int step = 0; step < kMaxSearchSteps && low < high; ++step) {
        const int middle = (low + high) / 2;
        probe = mode;
        WrapRows(items, middle, probe, separator);
        const CSize found = PlaceRows(items, separator, FALSE);
        if (found.cx == found.cy)
            break;
        if (found.cy > found.cx) {
            // The limits move to the width a trial really used, not to the middle. A trial that
            // repeats the last shape or does not pass the limit shows that no further progress is
            // possible.
            if (found == size || found.cx <= low)
                break;
            low = found.cx;
        } else {
            if (found.cx >= high)
                break;
            high = found.cx;
        }
        size = found;
    }
    // The last trial's width is taken, and the controls are wrapped once more with the caller's
    // mode; the trials worked on a copy, so only this wrap can report LM_STRETCH.
    const int width = PlaceRows(items, separator, FALSE).cx;
    WrapRows(items, width, mode, separator);
    return PlaceRows(items, separator, FALSE);
}

// Shapes a floating bar to a given height or width. For a height it looks for a narrow width whose
// rows do not rise above it; for a width it keeps the number of rows that width gives and trims
// the bar to the least width with the same number.
CSize CJQWControls::FitLength(Items& items, int length, DWORD& mode, CSize separator, BOOL lengthIsHeight)
{
    DWORD probe = mode;
    if (lengthIsHeight) {
        WrapRows(items, 0, probe, separator);
        int low = PlaceRows(items, separator, FALSE).cx;
        probe = mode;
        WrapRows(items, 0x7FFF, probe, separator);
        int high = PlaceRows(items, separator, FALSE).cx;
        for (int step = 0; step < kMaxSearchSteps && low < high; ++step) {
            const int middle = (low + high) / 2;
            // Between neighbouring limits there is nothing left to try: (40 + 41) / 2 is 40 again.
            if (middle == low || middle == high)
                break;
            probe = mode;
            WrapRows(items, middle, probe, separator);
            const CSize found = PlaceRows(items, separator, FALSE);
            if (found.cy <= length) {
                if (found.cy == length) {
                    high = middle;
                    break;
                }
                high = middle;
            } else {
                if (found.cx <= low)
                    break;
                low = found.cx;
            }
        }
        // The upper limit is either a width that met the height or, if no trial did, the width of
        // the layout without a length limit.
        WrapRows(items, high, mode, separator);
        return PlaceRows(items, separator, FALSE);
    }

    const int rows = WrapRows(items, length, probe, separator);
    probe = mode;
    const int rowsAtZero = WrapRows(items, 0, probe, separator);
    int width = length;
    // If length 0 gives the same number of rows, narrowing cannot change it and the search is
    // skipped; the width in use still trims the bar below.
    if (rowsAtZero != rows && length > 0) {
        int low = 0, high = length;
        // The upper limit keeps the wanted row count and the lower one does not. Three controls of
        // 40 at length 100 make 2 rows; the search closes in on 79 and 80 and takes 80, where two
        // controls just fit.
        for (int step = 0; step < kMaxSearchSteps; ++step) {
            const int middle = (low + high) / 2;
            if (middle == low)
                break;
            probe = mode;
            if (WrapRows(items, middle, probe, separator) == rows)
                high = middle;
            else
                low = middle;
        }
        width = high;
    }
    probe = mode;
    WrapRows(items, width, probe, separator);
    const CSize used = PlaceRows(items, separator, FALSE);
    WrapRows(items, used.cx, mode, separator);
    return PlaceRows(items, separator, FALSE);
}

// Moves the placed controls inside the borders, gives them their row rectangles and centres them
// across the row. It needs the final size, after minimum thickness and stretching, because rows
// span that size.
void CJQWControls::AlignRows(Items& items, CSize size, const CRect& borders, BOOL vertical, BOOL grouped)
{
    bool anyWrap = false;
    for (const auto& item : items)
        if (item.bVisible && !item.bHidden && item.bWrap)
            anyWrap = true;

    std::vector<size_t> row;
    auto alignRow = [&](int thickness) {
        for (size_t index : row) {
            auto& item = items[index];
            if (!vertical) {
                // The row rectangle is taken before centring, while the controls of a row still
                // share one top edge. Outside grouped layouts this makes it identical for the
                // whole row, which keyboard row moves depend on.
                item.rcRow = CRect(borders.left, item.rcControl.top, borders.left + size.cx, item.rcControl.top + thickness);
                // A control 22 high in a row of 30 moves down by (30 - 22) / 2 = 4. Grouped
                // controls are stacked within columns and keep their places.
                if (!grouped)
                    item.rcControl.OffsetRect(0, (item.rcControl.top + thickness - item.rcControl.bottom) / 2);
            } else {
                item.rcRow = CRect(item.rcControl.right - thickness, borders.top, item.rcControl.right, borders.top + size.cy);
                if (!grouped)
                    item.rcControl.OffsetRect(-((thickness - item.rcControl.Width()) / 2), 0);
            }
        }
        row.clear();
    };
    int thickness = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        auto& item = items[i];
        if (!item.bVisible || item.bHidden)
            continue;
        // Vertical columns were placed to the left of 0, so the full width is added to bring them
        // into the bar.
        item.rcControl.OffsetRect(borders.left + (vertical ? size.cx : 0), borders.top);
        if (item.bWrap && !row.empty()) {
            alignRow(anyWrap ? thickness : AxisSize(size, !vertical));
            thickness = 0;
        }
        row.push_back(i);
        thickness = std::max(thickness, vertical ? item.rcControl.Width() : item.rcControl.Height());
    }
    // A single row takes the whole thickness of the bar, so its controls are centred even when a
    // minimum thickness enlarged it. With several rows each keeps the thickness of its own largest
    // control.
    if (!row.empty())
        alignRow(anyWrap ? thickness : (vertical ? size.cx : size.cy));
}

// Works in two passes whose order matters: first the far-aligned controls closing the last row are
// pushed to the far edge, then stretched controls take the free length, which in that row ends
// where the pushed ones now begin.
void CJQWControls::AlignFar(Items& items, CSize barSize, const CRect& borders, BOOL vertical)
{
    const int farEdge = vertical ? barSize.cy - borders.bottom : barSize.cx - borders.right;
    const int nearBorder = vertical ? borders.top : borders.left;
    auto nearSide = [&](const CRect& r) { return vertical ? r.top : r.left; };
    auto farSide = [&](const CRect& r) { return vertical ? r.bottom : r.right; };
    auto shift = [&](CRect& r, int by) { vertical ? r.OffsetRect(0, by) : r.OffsetRect(by, 0); };

    std::vector<size_t> shown;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].bVisible && !items[i].bHidden)
            shown.push_back(i);
    if (shown.empty())
        return;
    // The first shown control counts as a row start even without a wrap mark, which also ends the
    // backward search for a row's beginning.
    auto startsRow = [&](size_t k) { return k == 0 || items[shown[k]].bWrap; };

    // Far-aligned controls at the end of the last row.
    int far = farEdge;
    // Walks back from the end, so only an unbroken run of far-aligned controls moves. With the
    // edge at 200, a last control of 40 goes to 160 to 200 and one of 30 before it to 130 to 160.
    for (size_t k = shown.size(); k-- > 0;) {
        auto& item = items[shown[k]];
        if (!item.pControl || !(item.pControl->GetFlags() & jqwFlagRightAlign))
            break;
        const int length = farSide(item.rcControl) - nearSide(item.rcControl);
        // When the next control would cross the near border, it and those before it stay where
        // they were placed.
        if (far - length < nearBorder)
            break;
        shift(item.rcControl, far - length - nearSide(item.rcControl));
        far = far - length;
        if (startsRow(k))
            break;
    }

    // Stretched controls share the free length of their row.
    size_t rowEnd = shown.size();
    bool lastRow = true;
    while (rowEnd > 0) {
        size_t rowBegin = rowEnd - 1;
        while (!startsRow(rowBegin))
            --rowBegin;
        size_t rangeEnd = rowEnd;
        int rowFar = farEdge;
        if (lastRow) {
            for (size_t k = rowEnd; k-- > rowBegin;) {
                const DWORD flags = items[shown[k]].pControl ? items[shown[k]].pControl->GetFlags() : 0;
                if (flags & jqwFlagRightAlign) {
                    rangeEnd = k;
                    rowFar = nearSide(items[shown[k]].rcControl);
                    continue;
                }
                break;
            }
        }
        if (rangeEnd > rowBegin) {
            int stretched = 0;
            for (size_t k = rowBegin; k < rangeEnd; ++k)
                if (items[shown[k]].pControl && (items[shown[k]].pControl->GetFlags() & jqwFlagControlStretched))
                    ++stretched;
            int free = rowFar - farSide(items[shown[rangeEnd - 1]].rcControl);
            if (stretched > 0 && free >= 1) {
                int gained = 0;
                for (size_t k = rowBegin; k < rangeEnd; ++k) {
                    auto& item = items[shown[k]];
                    // Controls after a stretched one move along by the length gained so far, so
                    // nothing overlaps.
                    shift(item.rcControl, gained);
                    if (item.pControl && (item.pControl->GetFlags() & jqwFlagControlStretched)) {
                        // Dividing what is left by the controls still to come spends the rounding
                        // remainder: 10 pixels over three controls give 3, 3 and 4.
                        const int grow = free / stretched;
                        free -= grow;
                        --stretched;
                        if (vertical)
                            item.rcControl.bottom += grow;
                        else
                            item.rcControl.right += grow;
                        gained += grow;
                    }
                }
            }
        }
        lastRow = false;
        rowEnd = rowBegin;
    }
}

// Lays controls out in columns, starting with large ones and shrinking runs of three until the
// length fits. Styles are set on the controls themselves, with or without LM_COMMIT, because a
// size can only be measured in the style the control currently has.
CSize CJQWControls::CalcGroupedSize(CDC* dc, Items& items, int length, DWORD& mode, BOOL vertical)
{
    const JQW_PAINT_BAR paintBar = m_pParent ? m_pParent->GetPaintBar() : JQW_PAINT_BAR();
    CJQWPaintManager* manager = m_pParent ? m_pParent->GetPaintManager() : GetGlobalPaintManager();
    CJQWImageManager* images = m_pParent ? m_pParent->GetImageManager() : nullptr;
    // With large icons 32 high and no paint manager, a column is 23 + 32 + 7 = 62 high.
    const int columnHeight = (manager ? manager->GetSplitDropDownWidth() : 23) + paintBar.largeIconSize.cy + 7;

    // Every visible control starts large when a large icon exists for it, else icon and caption.
    for (auto& item : items) {
        item.bWrap = FALSE;
        item.bHidden = FALSE;
        if (!item.bVisible)
            continue;
        const int id = item.pControl->GetDisplayIconId();
        const bool large = id >= 1 && images && images->HasIcon(UINT(id), paintBar.largeIconSize.cx);
        item.pControl->SetStyle(large ? JQW_STYLE_LARGE : JQW_STYLE_ICON_AND_CAPTION);
    }

    // Columns are computed as for a horizontal bar and, for a vertical one, turned by a quarter
    // into negative x, the same convention PlaceRows uses, so AlignRows can shift both.
    auto place = [&]() {
        int x = 0, columnWidth = 0, stack = 0, right = 0, tallest = 0;
        bool first = true;
        for (auto& item : items) {
            if (!item.bVisible || item.bHidden)
                continue;
            CJQWControl* control = item.pControl;
            // Measuring is repeated only for a control whose style changed since its stored size
            // was taken.
            if (item.nStyle != control->GetStyle()) {
                item.szControl = MeasureControl(control, dc);
                item.nStyle = control->GetStyle();
            }
            const int along = vertical ? item.szControl.cy : item.szControl.cx;
            const int across = vertical ? item.szControl.cx : item.szControl.cy;
            const bool group = item.bBeginGroup && !first;
            // Smaller controls stack while the column height allows: at 62, three of 20 reach 60
            // and a fourth starts a new column. A large control starts a column of its own, though
            // smaller ones may still go below it if there is room.
            const bool newColumn = first || group || item.nStyle == JQW_STYLE_LARGE || stack + across > columnHeight;
            CRect r;
            if (newColumn) {
                if (!first)
                    x += columnWidth + (group ? 6 : 0);
                r = CRect(x, 0, x + along, across);
                columnWidth = along;
                // Only a control at the top of a column can exceed the column height, since
                // stacked ones were checked against it.
                tallest = std::max(tallest, across);
            } else {
                r = CRect(x, stack, x + along, stack + across);
                columnWidth = std::max(columnWidth, along);
            }
            stack = r.bottom;
            right = std::max(right, x + columnWidth);
            item.rcControl = vertical ? CRect(-r.bottom, r.left, -r.top, r.right) : r;
            first = false;
        }
        const int height = std::max(columnHeight, tallest);
        return vertical ? CSize(height, right) : CSize(right, height);
    };
    auto extent = [&](CSize size) { return vertical ? size.cy : size.cx; };
    auto farEdge = [&](const CRect& r) { return vertical ? r.bottom : r.right; };

    // Visible controls before `index`, nearest first.
    auto previousVisible = [&](int index) {
        for (int i = index - 1; i >= 0; --i)
            if (items[size_t(i)].bVisible && !items[size_t(i)].bHidden)
                return i;
        return -1;
    };
    // A run of three ending at `start`: only its first control may begin a group.
    auto runAt = [&](int start, int run[3]) {
        const auto& s = items[size_t(start)];
        if (!s.bVisible || s.bHidden || s.bBeginGroup)
            return false;
        run[2] = start;
        run[1] = previousVisible(start);
        if (run[1] < 0 || items[size_t(run[1])].bBeginGroup)
            return false;
        run[0] = previousVisible(run[1]);
        return run[0] >= 0;
    };
    auto styleOf = [&](int i) { return items[size_t(i)].pControl->GetStyle(); };
    auto setStyle = [&](const int run[3], int style) {
        for (int k = 0; k < 3; ++k)
            items[size_t(run[k])].pControl->SetStyle(style);
    };
    // Makes one shrinking step and reports whether it found any; the caller places the controls
    // again after each. Searching from the end, it first turns a run entirely in style 4 into icon
    // and caption, then a run that contains style 4, and last a run in style 3 into icons alone.
    auto reduce = [&]() {
        const int last = int(items.size()) - 1;
        int run[3];
        for (int start = last; start >= 0; --start)
            if (runAt(start, run) && styleOf(run[0]) == 4 && styleOf(run[1]) == 4 && styleOf(run[2]) == 4) {
                setStyle(run, JQW_STYLE_ICON_AND_CAPTION);
                return true;
            }
        for (int start = last; start >= 0;) {
            if (!runAt(start, run)) {
                --start;
                continue;
            }
            if (styleOf(run[0]) == 4 || styleOf(run[1]) == 4 || styleOf(run[2]) == 4) {
                setStyle(run, JQW_STYLE_ICON_AND_CAPTION);
                return true;
            }
            // This pass jumps over a whole run that has nothing to shrink, while the other two try
            // each position as the end of a run.
            start = run[0] - 1;
        }
        for (int start = last; start >= 0; --start)
            if (runAt(start, run) && styleOf(run[0]) == 3 && styleOf(run[1]) == 3 && styleOf(run[2]) == 3) {
                const CRect a = items[size_t(run[0])].rcControl, b = items[size_t(run[1])].rcControl,
                            c = items[size_t(run[2])].rcControl;
                // A column is as wide as its widest control, so captions are dropped only from
                // three controls that share a column. This reads the rectangles of the latest
                // placing.
                const bool sameColumn = vertical ? (a.top == b.top && b.top == c.top) : (a.left == b.left && b.left == c.left);
                if (sameColumn) {
                    setStyle(run, JQW_STYLE_ICON);
                    return true;
                }
            }
        return false;
    };

    CSize size = place();
    bool reduced = false;
    for (int step = 0; step < 3 * int(items.size()) + 3 && extent(size) > length; ++step) {
        if (!reduce()) {
            // Hiding is the last resort, once no run can shrink further. The first visible control
            // always stays, so the bar does not end up empty, and placing again gives the size of
            // what remains.
            if (mode & LM_HIDEWRAP) {
                bool first = true;
                for (auto& item : items) {
                    if (!item.bVisible)
                        continue;
                    if (!first && farEdge(item.rcControl) > length) {
                        item.pControl->SetStyle(JQW_STYLE_ICON);
                        item.bHidden = TRUE;
                    }
                    first = false;
                }
                size = place();
                reduced = true;
            }
            break;
        }
        reduced = true;
        size = place();
    }
    // Shrinking or hiding is reported to the caller through the same bit that wrapping sets.
    if (reduced)
        mode |= LM_STRETCH;
    return size;
}

// Prepares and measures the controls, picks the layout the mode asks for, applies minimum
// thickness and stretching, and on LM_COMMIT writes the result back. `length`, `minThickness` and
// the returned size include the borders, while the layouts work without them. `mode` is also an
// output, since wrapping may add LM_STRETCH.
CSize CJQWControls::CalcDynamicSize(CDC* dc, int length, DWORD& mode, const CRect& borders, int minThickness)
{
    // Runs before visibility, style and size are read below.
    for (int i = GetCount() - 1; i >= 0; --i)
        m_arrControls[size_t(i)]->PrepareLayout(int(mode));

    const int borderX = borders.left + borders.right;
    const int borderY = borders.top + borders.bottom;
    // A bar without visible controls still gets an area of 23 by 22 plus borders, and returns
    // before any rectangles are written, even on a commit.
    if (GetVisibleCount(FALSE) == 0) {
        CSize size(borderX + 23, borderY + 22);
        if (mode & LM_HORZDOCK)
            size.cy = std::max(size.cy, minThickness);
        else
            size.cx = std::max(size.cx, minThickness);
        return size;
    }

    Items items(m_arrControls.size());
    for (size_t i = 0; i < m_arrControls.size(); ++i) {
        CJQWControl* control = m_arrControls[i];
        auto& item = items[i];
        item.pControl = control;
        item.bVisible = control->IsVisible(jqwHideWrap);
        item.bBeginGroup = control->GetBeginGroup();
        item.nStyle = control->GetStyle();
        if (item.bVisible)
            item.szControl = MeasureControl(control, dc);
    }
    if ((mode & LM_MRUWIDTH) && m_pParent)
        length = m_pParent->GetMRUWidth();

    const BOOL vertical = (mode & LM_VERTDOCK) != 0;
    // Stretching is what the caller asked for; the bit set by wrapping only reports it.
    const BOOL stretch = (mode & LM_STRETCH) != 0;
    const CSize separator = GetSeparatorSize(dc);
    const BOOL grouped = m_pParent && (m_pParent->GetFlags() & JQW_FLAGS_GROUPED);
    CSize size;
    if (grouped) {
        size = CalcGroupedSize(dc, items, length - (vertical ? borderY : borderX), mode, vertical);
    } else if (mode & LM_POPUP) {
        const int mru = m_pParent ? m_pParent->GetMRUWidth() : 0;
        WrapRows(items, mru, mode, separator);
        size = PlaceRows(items, separator, FALSE);
        // Only a popup without an MRU width is reshaped, and only if it is more than three times
        // as high as wide: 30 by 120 qualifies, since 90 is less than 120.
        if (size.cx * 3 < size.cy && mru <= 0) {
            size = FindShape(items, mode, separator);
        } else {
            // Wrapping again at the width in use fills the rows up to the widest one: after a
            // control of 100, two neighbours of 40 can share a row.
            WrapRows(items, size.cx, mode, separator);
            size = PlaceRows(items, separator, FALSE);
        }
    } else if (mode & LM_HORZDOCK) {
        WrapRows(items, length - borderX, mode, separator);
        size = PlaceRows(items, separator, FALSE);
    } else if (mode & LM_VERTDOCK) {
        WrapRows(items, length - borderY, mode, separator);
        size = PlaceRows(items, separator, TRUE);
    } else {
        const BOOL lengthIsHeight = (mode & LM_LENGTHY) != 0;
        size = FitLength(items, length - (lengthIsHeight ? borderY : borderX), mode, separator, lengthIsHeight);
    }

    // The borders are taken off the minimum first, because the size here covers only the inside.
    if (minThickness > 0) {
        if (mode & LM_HORZDOCK)
            size.cy = std::max(size.cy, minThickness - borderY);
        else
            size.cx = std::max(size.cx, minThickness - borderX);
    }
    if (stretch) {
        if (mode & LM_VERTDOCK)
            size.cy = std::max(size.cy, length - borderY);
        else
            size.cx = std::max(size.cx, length - borderX);
    }

    if (mode & LM_COMMIT)
        AlignRows(items, size, borders, vertical, grouped);
    const CSize barSize(size.cx + borderX, size.cy + borderY);

    if (mode & LM_COMMIT) {
        if (!grouped)
            AlignFar(items, barSize, borders, vertical);
        for (auto& item : items) {
            CJQWControl* control = item.pControl;
            // Only the wrap flag changes: it is set on controls that found no room and cleared
            // once they fit, while hide flags set for other reasons survive.
            const DWORD hide = item.bHidden ? (control->GetHideFlags() | jqwHideWrap) : (control->GetHideFlags() & ~jqwHideWrap);
            if (hide != control->GetHideFlags())
                control->SetHideFlags(hide);
            control->SetRowRect(item.rcRow);
            // A control hidden for lack of room keeps its earlier rectangle.
            if (!item.bHidden)
                control->SetRect(item.rcControl);
            control->SetWrap(item.bWrap);
        }
    }
    return barSize;
}

// Stacks menu items downwards and starts a new column at a wrap flag or when `maxHeight` is
// reached; zero or less means no limit. Unlike the bar layouts it writes to the controls directly,
// so calling it merely for the size also moves them.
CSize CJQWControls::CalcPopupSize(CDC* dc, int maxHeight, const CRect& borders)
{
    if (m_pParent)
        m_pParent->SetRowsWrapped(FALSE);
    const CSize separator = GetSeparatorSize(dc);
    RECT work {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // An item may be at most a third as wide as the work area's right edge. If the system call
    // fails, the zeroed rectangle leaves the limit at 0x7FFF.
    const int widthLimit = work.right > 0 ? work.right / 3 : 0x7FFF;

    int x = borders.left, y = borders.top;
    int columnWidth = 0;
    int tallest = borders.top;
    bool first = true;
    std::vector<CJQWControl*> column;
    std::vector<CJQWControl*> placed;
    // Items are widened to the widest one in their column, which is known only once the column is
    // complete.
    auto finishColumn = [&] {
        for (CJQWControl* control : column) {
            CRect r = control->GetRect();
            r.right = r.left + columnWidth;
            control->SetRect(r);
        }
        column.clear();
    };
    for (CJQWControl* control : m_arrControls) {
        if (control->GetParent() != m_pParent)
            continue;
        // Cleared before the visibility test, so items scrolled out of view count towards the full
        // size again.
        if (control->GetHideFlags() & jqwHideScroll)
            control->SetHideFlags(control->GetHideFlags() & ~jqwHideScroll);
        // The menu places its expand button itself, below the items.
        if (!control->IsVisible() || control->GetID() == 9150)
            continue;
        CSize size = MeasureControl(control, dc);
        size.cx = std::min<int>(size.cx, widthLimit);
        // With a height of 200, a lower border of 2 and y at 190, an item of 20 would end at 210,
        // past 198, and starts a new column. The very first item stays put even if it is too high.
        const bool newColumn = !first
            && ((control->GetFlags() & jqwFlagWrapRow) || (maxHeight > 0 && maxHeight - borders.bottom < y + size.cy));
        if (newColumn) {
            // The finished column must be widened and stepped over before its width is reset. A
            // group that starts here gets its gap beside the column instead of above the item.
            finishColumn();
            x += columnWidth + (control->GetBeginGroup() ? separator.cx : 0);
            y = borders.top;
            columnWidth = 0;
            control->SetWrap(TRUE);
            if (m_pParent)
                m_pParent->SetRowsWrapped(TRUE);
        } else {
            control->SetWrap(FALSE);
            if (control->GetBeginGroup() && !first)
                y += separator.cy;
        }
        control->SetRect(CRect(x, y, x + size.cx, y + size.cy));
        y += size.cy;
        columnWidth = std::max<int>(columnWidth, size.cx);
        tallest = std::max(tallest, y);
        column.push_back(control);
        placed.push_back(control);
        first = false;
    }
    finishColumn();
    // Runs after the last column is widened, since the row rectangles copy those widths. They
    // reach down to the tallest column, so the items of one column share one rectangle.
    for (CJQWControl* control : placed) {
        const CRect r = control->GetRect();
        control->SetRowRect(CRect(r.left, borders.top, r.right, tallest));
    }
    // x already contains the left border, which is taken off here and added back with the right
    // one. Touching columns of 100 and 80 with side borders of 2 give 102 + 80 - 2 = 180, and a
    // menu 184 wide.
    const int totalWidth = placed.empty() ? 0 : x + columnWidth - borders.left;
    const int width = std::max(borders.left + borders.right + totalWidth, 24);
    const int height = placed.empty() ? 22 : borders.top + borders.bottom + (tallest - borders.top);
    return CSize(width, height);
}
