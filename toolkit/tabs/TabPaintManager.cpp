/*
 * Lays out and draws tab strips for clients that share one set of fonts, metrics and colours. An
 * appearance set and a colour set, both owned here, supply measurements and painting, and
 * replacing either asks the clients to reposition. Layout comes first: it stores tab lengths,
 * rectangles, rows, the header and the page rectangle on the manager, and drawing reads those
 * results back. The Default methods give a standard version of each step, built on the appearance
 * set's measurements. Margins are written for a strip along the top and turned for the other
 * sides.
 */
#include "toolkit/tabs/TabPaintManager.h"
#include "toolkit/tabs/TabSets.h"

#include "platform/gdi/SystemModel.h"
#include "toolkit/drawing/DrawHelpers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>

namespace {

// Start and length of a rectangle along the strip's row axis.
int RowStart(const CRect& r, BOOL horizontal) { return horizontal ? r.left : r.top; }
int RowEnd(const CRect& r, BOOL horizontal) { return horizontal ? r.right : r.bottom; }

// A tab placed from `start` along the row, `length` long, across the band [bandStart, bandStart + thickness).
void PlaceTab(CJQWTabManagerItem* item, BOOL horizontal, int start, int length, int bandStart, int thickness)
{
    if (horizontal)
        item->SetRect(start, bandStart, start + length, bandStart + thickness);
    else
        item->SetRect(bandStart, start, bandStart + thickness, start + length);
}

} // namespace

CJQWTabPaintManager::CJQWTabPaintManager()
{
    // Installing the appearance also installs its default colour set, so the sets are created
    // before RefreshMetrics, which passes over a set that is null.
    SetAppearance(0);
    RefreshMetrics();
}

CJQWTabPaintManager::~CJQWTabPaintManager()
{
    // Both sets belong to this object once installed. The strips in m_managers do not, and are
    // left alone.
    delete m_pAppearanceSet;
    delete m_pColorSet;
}

// The list holds bare pointers, so a strip must be removed before it is destroyed. Adding the same
// strip twice keeps a single entry, and so a single request per RepositionClients pass.
void CJQWTabPaintManager::AddClient(CJQWTabManagerAtom* atom)
{
    if (std::find(m_managers.begin(), m_managers.end(), atom) == m_managers.end())
        m_managers.push_back(atom);
}

void CJQWTabPaintManager::RemoveClient(CJQWTabManagerAtom* atom)
{
    // A strip that is not in the list leaves it unchanged.
    m_managers.erase(std::remove(m_managers.begin(), m_managers.end(), atom), m_managers.end());
}

void CJQWTabPaintManager::RepositionClients()
{
    // A strip may leave the list while it repositions.
    const std::vector<CJQWTabManagerAtom*> managers = m_managers;
    for (CJQWTabManagerAtom* atom : managers)
        atom->RequestReposition();
}

void CJQWTabPaintManager::RefreshMetrics()
{
    // The system's icon title font is read again only while the standard font is in use, so a font
    // set with useStandardFont FALSE survives a settings change. If the system call fails, the
    // present fonts stay.
    if (m_bUseStandardFont) {
        LOGFONTW font {};
        if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
            SetFontIndirect(&font, TRUE);
    }
    // The sets refresh after the fonts are rebuilt, so one that measures text meets the new fonts.
    if (m_pColorSet)
        m_pColorSet->RefreshMetrics();
    if (m_pAppearanceSet)
        m_pAppearanceSet->RefreshMetrics();
}

// Builds four fonts from one description: normal and bold for level captions, then the same pair
// for turned ones. The level pair must be created first, because the face, escapement and height
// of the working copy are changed afterwards for the turned pair.
void CJQWTabPaintManager::SetFontIndirect(const LOGFONTW* font, BOOL useStandardFont)
{
    // The flag is stored before the null test, so a call with a null font can still switch between
    // standard and custom without touching the fonts.
    m_bUseStandardFont = useStandardFont;
    if (!font)
        return;
    LOGFONTW lf = *font;
    if (m_bClearTypeTextQuality)
        lf.lfQuality = CLEARTYPE_QUALITY;

    // A CFont has to give up its old handle before it can take a new one.
    m_fntNormal.DeleteObject();
    m_fntBold.DeleteObject();
    m_fntVerticalNormal.DeleteObject();
    m_fntVerticalBold.DeleteObject();

    lf.lfWeight = m_bBoldNormal ? FW_BOLD : FW_NORMAL;
    m_fntNormal.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    m_fntBold.CreateFontIndirect(&lf);

    // The turned fonts take the dialog font's face when there is one. The name is cut to
    // LF_FACESIZE - 1 characters to leave room for the terminating zero.
    CString face;
    CJQWDrawHelpers::GetDialogFontFace(face);
    if (!face.IsEmpty()) {
        const int count = std::min(face.GetLength(), int(LF_FACESIZE) - 1);
        std::copy_n(face.GetString(), count, lf.lfFaceName);
        lf.lfFaceName[count] = 0;
    }
    // Escapement counts tenths of a degree anticlockwise, so 2700 makes the text run from top to
    // bottom.
    lf.lfEscapement = 2700;
    lf.lfOrientation = 900;
    // Turned text below 11 pixels is hard to read.
    if (lf.lfHeight >= -10 && lf.lfHeight <= -1)
        lf.lfHeight = -11;
    lf.lfWeight = m_bBoldNormal ? FW_BOLD : FW_NORMAL;
    m_fntVerticalNormal.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    m_fntVerticalBold.CreateFontIndirect(&lf);
}

CJQWTabPaintManager::CAppearanceSet* CJQWTabPaintManager::SetAppearance(int id)
{
    m_appearanceId = id;
    return SetAppearanceSet(CreateTabAppearanceSet(id));
}

// Takes ownership of the set. It must not be the one already installed, since that one is deleted
// first. A null set keeps the present one but still repositions the clients.
CJQWTabPaintManager::CAppearanceSet* CJQWTabPaintManager::SetAppearanceSet(CAppearanceSet* set)
{
    if (set) {
        delete m_pAppearanceSet;
        m_pAppearanceSet = set;
        // The back pointer is set before RefreshMetrics, so the set can reach its paint manager
        // while it measures.
        set->m_pPaintManager = this;
        set->RefreshMetrics();
        // A new appearance brings its own default colours and replaces the current colour set. A
        // caller that wants other colours must set them after the appearance, not before.
        SetColor(set->GetDefaultColorSet());
    }
    RepositionClients();
    return m_pAppearanceSet;
}

CJQWTabPaintManager::CColorSet* CJQWTabPaintManager::SetColor(int id)
{
    m_colorId = id;
    return SetColorSet(CreateTabColorSet(id));
}

// Follows the same ownership rules as SetAppearanceSet: the old set is deleted, the new one is
// linked back and refreshed, and null changes nothing but still repositions the clients.
CJQWTabPaintManager::CColorSet* CJQWTabPaintManager::SetColorSet(CColorSet* set)
{
    if (set) {
        delete m_pColorSet;
        m_pColorSet = set;
        set->m_pPaintManager = this;
        set->RefreshMetrics();
    }
    RepositionClients();
    return m_pColorSet;
}

void CJQWTabPaintManager::SetLayout(int layout)
{
    m_layout = layout;
    RepositionClients();
}

void CJQWTabPaintManager::SetPosition(int position)
{
    m_position = position;
    RepositionClients();
}

BOOL CJQWTabPaintManager::IsLunaColorsDisabled() const
{
    // Either switch is enough: the one on this paint manager or the one on the shared colour
    // manager.
    return m_bDisableLunaColors || GetColorManager()->IsLunaColorsDisabled();
}

// Adds the button margins first and then applies the limits, so minimum and maximum refer to the
// whole tab. A limit of zero or less is ignored. The maximum is applied last and wins a conflict:
// length 50 with margins 4 and 4 gives 58, a minimum of 60 raises it to 60, and a maximum of 40
// cuts it to 40.
int CJQWTabPaintManager::ClampLength(int length, int minimum, int maximum) const
{
    length += m_rcButtonMargin.left + m_rcButtonMargin.right;
    if (minimum > 0 && length < minimum)
        length = minimum;
    if (maximum > 0 && maximum < length)
        length = maximum;
    return length;
}

// Turns an inset written for a strip along the top: its top value goes to the outer edge of the
// strip and its bottom value to the opposite side. With inset (1, 2, 3, 4) and a strip on the
// left, the left side loses 2, the top 1, the right 4 and the bottom 3.
void CJQWTabPaintManager::DeflateRectEx(CRect& rect, const CRect& inset, int position)
{
    switch (position) {
    case jqwTabPositionBottom:
        rect.DeflateRect(inset.left, inset.bottom, inset.right, inset.top);
        break;
    case jqwTabPositionLeft:
        rect.DeflateRect(inset.top, inset.left, inset.bottom, inset.right);
        break;
    case jqwTabPositionRight:
        rect.DeflateRect(inset.bottom, inset.left, inset.top, inset.right);
        break;
    default:
        rect.DeflateRect(inset.left, inset.top, inset.right, inset.bottom);
        break;
    }
}

BOOL CJQWTabPaintManager::IsVerticalCaption(const CJQWTabManager* manager) const
{
    // Captions normally run along the row, so a strip at the side has vertical ones. The rotated
    // layout stands each tab across the row and reverses that.
    const BOOL horizontal = manager->IsHorizontal();
    return GetLayout() == jqwTabLayoutRotated ? horizontal : !horizontal;
}

// ---------------------------------------------------------------------------------------------
// Layout

void CJQWTabPaintManager::RepositionTabManager(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    // Results of the previous pass are cleared first. The single-row layout does not write
    // m_nItemRow, and DrawRow stops at a tab whose row differs, so a row number left over from a
    // multi-row layout would cut the drawing short.
    manager->m_rcHeaderRect.SetRectEmpty();
    manager->m_rcControl = rect;
    manager->m_rcClient = rect;
    manager->m_pRowIndexer->CreateIndexer(1);
    for (int i = 0; i < manager->GetItemCount(); ++i)
        manager->GetItem(i)->m_nItemRow = 0;
    m_pAppearanceSet->LayoutTabStrip(manager, dc, rect);
    // The page comes after the strip, so that an appearance can work it out from the header and
    // rows just laid out. m_rcClient starts as the full rectangle and is trimmed in place.
    CalcPageRect(manager, manager->m_rcClient);
}

void CJQWTabPaintManager::CalcPageRect(CJQWTabManager* manager, CRect& rect)
{
    // The same inset is used in DefaultLayoutTabStrip and matches the frame that
    // DefaultDrawTabStrip paints; the three must change together.
    if (manager->HasStaticFrame())
        rect.DeflateRect(2, 1, 2, 2);
    // Without tabs the page keeps the whole rectangle, less the static frame.
    if (manager->GetItemCount() > 0)
        m_pAppearanceSet->CalcPageRect(manager, rect);
}

void CJQWTabPaintManager::DefaultCalcPageRect(CJQWTabManager* manager, CRect& rect)
{
    const int position = manager->GetTabPosition();
    // The order matters, as each step works on what the last one left: the control margin, then
    // the part the appearance gives to the client, then the client margin, then the frame.
    DeflateRectEx(rect, m_rcControlMargin, position);
    rect = m_pAppearanceSet->GetClientRect(rect, manager);
    DeflateRectEx(rect, m_pAppearanceSet->GetClientMargin(), position);
    // Frame 0 takes 2 pixels on all four sides. Frame 1 takes 2 pixels only on the side facing the
    // tabs, because the top value of the inset turns with the strip. Other values take nothing.
    if (m_clientFrame == 0)
        rect.DeflateRect(2, 2, 2, 2);
    else if (m_clientFrame == 1)
        DeflateRectEx(rect, CRect(0, 2, 0, 0), position);
}

// Positions the strip's buttons as well as computing the header, so calling it has an effect even
// when the result is dropped. The buttons are handled from last to first, and each is given the
// same header rectangle, which is then returned.
CRect CJQWTabPaintManager::GetHeaderRectWithButtons(CJQWTabManager* manager, CRect rect)
{
    CRect header = m_pAppearanceSet->GetHeaderRect(rect, manager);
    if (manager->IsHorizontal())
        header.right -= 1;
    else
        header.bottom -= 1;
    const auto& buttons = manager->GetNavigateButtons();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        (*it)->Reposition(header);
    return header;
}

// Shortens the longest tabs first and leaves short ones alone as long as possible. Lengths 100, 60
// and 40 with 150 available are 50 too long: 100 drops to 60, leaving 10 to remove, and the two
// tabs of 60 then give up 5 each, for 55, 55 and 40. Lengths that already fit are not changed, and
// none is ever stretched.
void CJQWTabPaintManager::ShrinkToFit(std::vector<int>& lengths, int available)
{
    if (lengths.empty())
        return;
    const int total = std::accumulate(lengths.begin(), lengths.end(), 0);
    if (total <= available)
        return;
    if (lengths.size() == 1) {
        lengths[0] = available;
        return;
    }
    // Sorting indices rather than lengths keeps each result in its tab's own place.
    std::vector<size_t> sorted(lengths.size());
    std::iota(sorted.begin(), sorted.end(), size_t(0));
    std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return lengths[a] > lengths[b]; });
    int excess = total - available;
    size_t group = 1;
    for (;;) {
        // The group is the run of tabs that share the greatest length. It grows each time its
        // members have been lowered to the next length.
        while (group < sorted.size() && lengths[sorted[group]] == lengths[sorted[0]])
            ++group;
        if (group == sorted.size())
            break;
        const int length = lengths[sorted[0]];
        const int next = lengths[sorted[group]];
        const int i = int(group);
        // Lowering the whole group to the next length would remove at least the excess, so the cut
        // ends here and is divided evenly. The division rounds down.
        if (i * (length - next) >= excess) {
            for (size_t k = 0; k < group; ++k)
                lengths[sorted[k]] -= excess / i;
            return;
        }
        for (size_t k = 0; k < group; ++k)
            lengths[sorted[k]] = next;
        excess -= i * (length - next);
    }
    // Reached when the tabs have all come down to one length and still do not fit; each then gets
    // an equal share.
    const int each = available / int(lengths.size());
    for (int& length : lengths)
        length = each;
}

// Lays out a single row, or hands over to LayoutMultiRow. It measures the tabs, shrinks them if
// the layout asks for it, places the buttons, corrects the scroll position and finally sets each
// tab's rectangle.
void CJQWTabPaintManager::DefaultLayoutTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    const int position = manager->GetTabPosition();
    const BOOL horizontal = manager->IsHorizontal();
    if (manager->HasStaticFrame())
        rect.DeflateRect(2, 1, 2, 2);
    DeflateRectEx(rect, m_rcControlMargin, position);

    if (m_layout == jqwTabLayoutMultiRow) {
        LayoutMultiRow(manager, dc, rect);
        return;
    }
    const int count = manager->GetItemCount();
    std::vector<CJQWTabManagerItem*> items;
    for (int i = 0; i < count; ++i) {
        CJQWTabManagerItem* item = manager->GetItem(i);
        if (item->IsVisible()) {
            // The extra length goes into m_nLength only. DrawItemContent compares it with
            // m_nContentLength and centres the content in the difference.
            item->m_nLength = item->m_nContentLength = m_pAppearanceSet->GetItemLength(dc, item);
            item->m_nLength += m_nFixedTabExtraLength;
            items.push_back(item);
        } else {
            // A hidden tab is given zero length, so it takes no room in an unrotated row.
            item->m_nLength = item->m_nContentLength = 0;
        }
    }
    manager->m_rcHeaderRect = m_pAppearanceSet->GetHeaderRect(rect, manager);
    // An empty strip still needs its buttons placed, so the call is made for that effect alone.
    if (count == 0) {
        GetHeaderRectWithButtons(manager, rect);
        return;
    }
    const CRect m = m_pAppearanceSet->GetHeaderMargin();
    const int h = m_pAppearanceSet->GetRowHeight(manager);

    // Band is where the row begins across the strip, with the header's top margin kept at the
    // outer edge. For a strip at the bottom with rect.bottom 100, margin 2 and row height 20 the
    // band starts at 78 and ends at 98.
    int band = 0;
    switch (position) {
    case jqwTabPositionBottom: band = rect.bottom - m.top - h; break;
    case jqwTabPositionLeft: band = rect.left + m.top; break;
    case jqwTabPositionRight: band = rect.right - m.top - h; break;
    default: band = rect.top + m.top; break;
    }

    if (m_layout == jqwTabLayoutSizeToFit) {
        // The buttons adjust the available length before the tabs are shrunk, so the tabs are
        // fitted to what remains beside them.
        int available = manager->GetRowLength(rect) - m.left - m.right;
        const auto& buttons = manager->GetNavigateButtons();
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
            (*it)->AdjustLength(available);
        std::vector<int> lengths;
        for (const CJQWTabManagerItem* item : items)
            lengths.push_back(item->m_nLength);
        ShrinkToFit(lengths, available);
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->m_nLength = lengths[i];
    }

    manager->m_rcHeaderRect = GetHeaderRectWithButtons(manager, rect);

    const int total = manager->GetItemsLength();
    int headerLength = manager->GetRowLength(manager->m_rcHeaderRect) - m.left - m.right;
    // Scrolling is negative, and must not leave a gap after the last tab when there is more to
    // show. With 500 of tabs, a header of 300 and a delta of -250, only 250 would be filled, so
    // the delta becomes -200 and the last tab ends at the header's end. If everything fits, it
    // returns to 0. The buttons are then placed again for the new delta.
    if (manager->m_nScrollDelta < 0 && total + manager->m_nScrollDelta < headerLength) {
        manager->m_nScrollDelta = total <= headerLength ? 0 : headerLength - total;
        manager->m_rcHeaderRect = GetHeaderRectWithButtons(manager, rect);
    }

    int start = RowStart(manager->m_rcHeaderRect, horizontal) + manager->m_nScrollDelta + m.left;
    const CRect& header = manager->m_rcHeaderRect;
    for (int i = 0; i < count; ++i) {
        CJQWTabManagerItem* item = manager->GetItem(i);
        if (m_layout != jqwTabLayoutRotated) {
            PlaceTab(item, horizontal, start, item->m_nLength, band, h);
            start += item->m_nLength;
            continue;
        }
        const int length = item->m_nLength;
        // In the rotated layout a tab takes h along the row and its own length across it. Tabs are
        // anchored at the header edge next to the page, so tabs of different lengths line up there
        // and stick out unevenly on the outer side.
        switch (position) {
        case jqwTabPositionBottom:
            item->SetRect(start, header.top + m.bottom, start + h, header.top + m.bottom + length);
            break;
        case jqwTabPositionLeft:
            item->SetRect(header.right - m.bottom - length, start, header.right - m.bottom, start + h);
            break;
        case jqwTabPositionRight:
            item->SetRect(header.left + m.bottom, start, header.left + m.bottom + length, start + h);
            break;
        default:
            item->SetRect(start, header.bottom - m.bottom - length, start + h, header.bottom - m.bottom);
            break;
        }
        start += h;
    }
}

// Measures the tabs, splits them into rows and returns the row count, leaving the first and last
// tab of each row in the indexer. A plain greedy wrap first finds how many rows to aim for; with
// more than one, a second search chooses the breaks.
int CJQWTabPaintManager::ComputeRows(CJQWTabManager* manager, CDC* dc, int available)
{
    const int count = manager->GetItemCount();
    std::vector<int> lengths(size_t(count), 0);
    int greedyRows = 1;
    int row = 0;
    for (int i = 0; i < count; ++i) {
        CJQWTabManagerItem* item = manager->GetItem(i);
        if (item->IsVisible())
            item->m_nLength = item->m_nContentLength = m_pAppearanceSet->GetItemLength(dc, item);
        else
            item->m_nLength = item->m_nContentLength = 0;
        lengths[size_t(i)] = item->m_nLength;
        if (row > 0 && row + lengths[size_t(i)] > available) {
            ++greedyRows;
            row = lengths[size_t(i)];
        } else {
            row += lengths[size_t(i)];
        }
    }
    if (greedyRows == 1) {
        manager->m_pRowIndexer->CreateIndexer(1);
        return 1;
    }

    // The balanced wrap: each row aims at an equal share of what is left, giving tabs back to
    // the row before when the rest cannot be distributed. A failed (start, rows) pair fails
    // whichever way it is reached, so it is remembered.
    std::vector<int> suffix(size_t(count) + 1, 0);
    for (int i = count - 1; i >= 0; --i)
        suffix[size_t(i)] = suffix[size_t(i) + 1] + lengths[size_t(i)];
    std::vector<std::pair<int, int>> ranges;
    std::map<std::pair<int, int>, bool> failed;
    // Fills ranges with the rows from tab start onwards and returns whether they fit into rowsLeft
    // rows. For four tabs of 40 and 130 available the greedy wrap gives 3 + 1. Here the justified
    // target is min(160 / 2, 130) = 80, which gives 2 + 2.
    std::function<bool(int, int)> place = [&](int start, int rowsLeft) -> bool {
        if (failed.count({ start, rowsLeft }))
            return false;
        const int remaining = suffix[size_t(start)];
        // Without justification the target is the full row, so the search breaks where the greedy
        // wrap does.
        const int target = m_bMultiRowJustified ? std::min(remaining / rowsLeft, available) : available;
        int rowLength = 0;
        for (int i = start; i < count; ++i) {
            const int length = lengths[size_t(i)];
            if (length > 0 && rowLength > 0 && rowLength + length > target) {
                if (rowsLeft > 1) {
                    // The length of ranges is noted so that all rows added by a failed attempt can
                    // be dropped again.
                    const size_t mark = ranges.size();
                    ranges.emplace_back(start, i - 1);
                    if (place(i, rowsLeft - 1))
                        return true;
                    ranges.resize(mark);
                    // The rest did not fit, so this row takes one more tab, beyond its target but
                    // within the available length. With tabs of 50, 50, 50, 50 and 30, 120
                    // available and 3 rows, the second row aims at 90 and would stop at one tab.
                    // That leaves 130 for the last row, so it takes a second tab and the rows
                    // become 50, 100 and 80.
                    if (rowLength + length <= available) {
                        rowLength += length;
                        continue;
                    }
                }
                failed[{ start, rowsLeft }] = true;
                return false;
            }
            rowLength += length;
        }
        ranges.emplace_back(start, count - 1);
        return true;
    };
    if (!place(0, greedyRows)) {
        // Some tab is longer than a row: the greedy wrap, one such tab to a row.
        ranges.clear();
        int first = 0;
        int length = 0;
        for (int i = 0; i < count; ++i) {
            if (length > 0 && length + lengths[size_t(i)] > available) {
                ranges.emplace_back(first, i - 1);
                first = i;
                length = 0;
            }
            length += lengths[size_t(i)];
        }
        ranges.emplace_back(first, count - 1);
    }

    const int rows = int(ranges.size());
    CJQWTabManager::ROW_ITEMS* record = manager->m_pRowIndexer->CreateIndexer(rows);
    for (int r = 0; r < rows; ++r) {
        record[r].nFirstItem = ranges[size_t(r)].first;
        record[r].nLastItem = ranges[size_t(r)].second;
    }
    const CJQWTabManagerItem* selected = manager->GetSelectedItem();
    // Row 0 is the one LayoutMultiRow puts beside the page, so the selected tab's row is swapped
    // into it unless the rows are fixed. Afterwards the records are no longer in tab order, and
    // code must go by nFirstItem and nLastItem.
    if (!m_bMultiRowFixedSelection && selected) {
        for (int r = 1; r < rows; ++r) {
            if (selected->GetIndex() >= record[r].nFirstItem && selected->GetIndex() <= record[r].nLastItem) {
                std::swap(record[0], record[r]);
                break;
            }
        }
    }
    return rows;
}

// Sets the tabs out in the rows that ComputeRows chose. Multi-row strips do not scroll, so the
// delta is reset.
void CJQWTabPaintManager::LayoutMultiRow(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    const int position = manager->GetTabPosition();
    const BOOL horizontal = manager->IsHorizontal();
    manager->m_rcHeaderRect = GetHeaderRectWithButtons(manager, rect);
    manager->m_nScrollDelta = 0;
    const int count = manager->GetItemCount();
    if (count == 0)
        return;
    const CRect m = m_pAppearanceSet->GetHeaderMargin();
    const int h = m_pAppearanceSet->GetRowHeight(manager);
    const int s = m_pAppearanceSet->GetRowSpacing();
    const int available = manager->GetRowLength(manager->m_rcHeaderRect) - m.left - m.right;
    const int rows = ComputeRows(manager, dc, available);
    CJQWTabManager::ROW_ITEMS* record = manager->m_pRowIndexer->GetRowItems();

    for (int r = 0; r < rows; ++r) {
        // Row 0 lies next to the page and higher rows move towards the outer edge. At the top with
        // 3 rows of height 20 and spacing 2, row 0 starts 44 below the margin, row 1 at 22 and row
        // 2 at 0.
        int band = 0;
        switch (position) {
        case jqwTabPositionBottom: band = rect.bottom - m.top - rows * h - (rows - 1) * s + r * (h + s); break;
        case jqwTabPositionLeft: band = rect.left + m.top + (rows - 1 - r) * (h + s); break;
        case jqwTabPositionRight: band = rect.right - m.top - rows * h - (rows - 1) * s + r * (h + s); break;
        default: band = rect.top + m.top + (rows - 1 - r) * (h + s); break;
        }
        const int first = record[r].nFirstItem;
        const int last = record[r].nLastItem;
        if (m_bMultiRowJustified && rows > 1) {
            // Stretches the row to the full length, working out each share from what is still left
            // so that rounding does not add up. Three tabs of 30 in 100 become 33, 33 and 34.
            // m_nContentLength stays as measured, which keeps the content centred.
            int left = available;
            for (int i = first; i <= last; ++i) {
                int lengthsLeft = 0;
                for (int k = i; k <= last; ++k)
                    lengthsLeft += manager->GetItem(k)->m_nLength;
                CJQWTabManagerItem* item = manager->GetItem(i);
                item->m_nLength += (left - lengthsLeft) / (last - i + 1);
                left -= item->m_nLength;
            }
        }
        int start = RowStart(manager->m_rcHeaderRect, horizontal) + m.left;
        for (int i = first; i <= last; ++i) {
            CJQWTabManagerItem* item = manager->GetItem(i);
            PlaceTab(item, horizontal, start, item->m_nLength, band, h);
            item->m_nItemRow = r;
            start += item->m_nLength;
        }
    }
    // The header is asked for again because the rows did not exist when it was first computed.
    manager->m_rcHeaderRect = GetHeaderRectWithButtons(manager, rect);
}

// Scrolls just far enough to bring the tab inside the header. With a header from 0 to 200, a tab
// at 250 to 300 changes the offset by -100. One that starts at -40 changes it by +40 plus the left
// header margin. Nothing happens before layout has set the rectangles, or in the size-to-fit
// layout.
void CJQWTabPaintManager::EnsureVisible(CJQWTabManager* manager, CJQWTabManagerItem* item)
{
    const CRect header = manager->m_rcHeaderRect;
    const CRect rect = item->GetRect();
    if (header.IsRectEmpty() || rect.IsRectEmpty() || m_layout == jqwTabLayoutSizeToFit)
        return;
    const BOOL horizontal = manager->IsHorizontal();
    const int offset = manager->GetScrollOffset();
    if (RowStart(rect, horizontal) < RowStart(header, horizontal))
        manager->SetScrollOffset(
            offset + (RowStart(header, horizontal) - RowStart(rect, horizontal)) + m_pAppearanceSet->GetHeaderMargin().left);
    else if (RowEnd(rect, horizontal) > RowEnd(header, horizontal))
        manager->SetScrollOffset(offset + (RowEnd(header, horizontal) - RowEnd(rect, horizontal)));
}

// ---------------------------------------------------------------------------------------------
// Tab content

int CJQWTabPaintManager::GetTextLength(CDC* dc, const CString& text, UINT format)
{
    // With DT_NOPREFIX an ampersand is drawn as a character and must be measured. Otherwise it
    // only marks a mnemonic and is removed from a copy first.
    if (format & DT_NOPREFIX)
        return dc->GetTextExtent(text).cx;
    CString copy = text;
    StripMnemonics(copy);
    return dc->GetTextExtent(copy).cx;
}

// Lets the callback draw as if the strip were at the top, in a bitmap with its origin at (0, 0),
// and moves the pixels to the real side afterwards. An empty rectangle counts as done. FALSE means
// the bitmaps could not be created and nothing was drawn. The bottom and left forms are mirror
// images, so text drawn by the callback would come out mirrored there.
BOOL CJQWTabPaintManager::DrawTurned(CDC* dc, const CRect& rect, int position,
    const std::function<void(CDC*, const CRect&)>& draw)
{
    const int width = rect.Width();
    const int height = rect.Height();
    if (width <= 0 || height <= 0)
        return TRUE;
    const BOOL horizontal = IsHorizontalPosition(position);
    const int length = horizontal ? width : height;
    const int thickness = horizontal ? height : width;
    auto section = [](int cx, int cy, DWORD** bits) {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = cx;
        // A negative height stores the top row first. With 32 bits per pixel the rows have no
        // padding, so row * width + column finds a pixel.
        info.bmiHeader.biHeight = -cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(bits), nullptr, 0);
    };
    DWORD* screenBits = nullptr;
    DWORD* formBits = nullptr;
    HBITMAP screen = section(width, height, &screenBits);
    HBITMAP form = section(length, thickness, &formBits);
    if (!screen || !form || !screenBits || !formBits) {
        if (screen)
            ::DeleteObject(screen);
        if (form)
            ::DeleteObject(form);
        return FALSE;
    }
    // Where pixel (x along the strip, y from its outer edge) of the top form lies.
    auto at = [&](int x, int y) -> size_t {
        // For a strip on the left 20 wide, form pixel (30, 5) lies in row 30, column 5; on the
        // right it lies in row 30, column 14. The same mapping serves for reading and writing.
        switch (position) {
        case jqwTabPositionBottom: return size_t(height - 1 - y) * size_t(width) + size_t(x);
        case jqwTabPositionLeft: return size_t(x) * size_t(width) + size_t(y);
        case jqwTabPositionRight: return size_t(x) * size_t(width) + size_t(width - 1 - y);
        default: return size_t(y) * size_t(width) + size_t(x);
        }
    };
    HDC memory = ::CreateCompatibleDC(dc->GetSafeHdc());
    HGDIOBJ old = ::SelectObject(memory, screen);
    ::BitBlt(memory, 0, 0, width, height, dc->GetSafeHdc(), rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    // The present background is brought into the top form first, so that pixels the callback
    // leaves alone come back unchanged.
    for (int y = 0; y < thickness; ++y)
        for (int x = 0; x < length; ++x)
            formBits[size_t(y) * size_t(length) + size_t(x)] = screenBits[at(x, y)];
    ::SelectObject(memory, form);
    // The CDC only borrows the handle. Without Detach its destructor would delete the DC, which is
    // still needed below.
    CDC formDc;
    formDc.Attach(memory);
    draw(&formDc, CRect(0, 0, length, thickness));
    formDc.Detach();
    ::GdiFlush();
    for (int y = 0; y < thickness; ++y)
        for (int x = 0; x < length; ++x)
            screenBits[at(x, y)] = formBits[size_t(y) * size_t(length) + size_t(x)];
    ::SelectObject(memory, screen);
    ::BitBlt(dc->GetSafeHdc(), rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(screen);
    ::DeleteObject(form);
    return TRUE;
}

// Shortens text that is too wide by cutting out its middle, keeping the start and the end. Text
// containing a backslash is left to DT_PATH_ELLIPSIS, which favours the part after the last one.
void CJQWTabPaintManager::DrawTextMiddleEllipsis(CDC* dc, const CString& text, CRect rect, UINT format)
{
    if (!text.IsEmpty() && text.Find(u'\\') >= 0) {
        CString copy = text;
        dc->DrawText(copy, &rect, format | DT_PATH_ELLIPSIS);
        return;
    }
    const CString dots = u"...";
    const int dotsWidth = GetTextLength(dc, dots, format);
    const int textWidth = GetTextLength(dc, text, format);
    const int width = rect.Width();
    if (textWidth <= width) {
        dc->DrawText(text, &rect, format);
        return;
    }
    // There is no room for any letters beside the dots, so the dots stand alone.
    if (width <= dotsWidth) {
        dc->DrawText(dots, &rect, format);
        return;
    }
    const int room = width - dotsWidth;
    const int characters = text.GetLength();
    auto parts = [&](int n) {
        // An odd count gives the extra character to the head: 7 splits into 4 and 3.
        n = std::clamp(n, 0, characters);
        return std::pair<CString, CString>(text.Left(n - n / 2), text.Right(n / 2));
    };
    auto partsWidth = [&](int n) {
        const auto [head, tail] = parts(n);
        return GetTextLength(dc, head, format) + GetTextLength(dc, tail, format);
    };
    // The average character width gives a first guess: room 80 for 20 characters 200 wide starts
    // at 8. The loops then step up until the room is filled and back down until the parts fit,
    // which saves measuring from zero.
    int n = textWidth > 0 ? room * characters / textWidth : 0;
    while (n < characters && partsWidth(n) < room)
        ++n;
    while (n > 0 && partsWidth(n) > room)
        --n;
    const auto [head, tail] = parts(n);
    dc->DrawText(head + dots + tail, &rect, format);
}

// One method both measures and draws so that the two agree. With draw FALSE it ignores rect and
// returns the length of the tab; with draw TRUE it paints into rect and returns 0. Both paths put
// back the font they replaced.
int CJQWTabPaintManager::DrawItemContent(CDC* dc, CJQWTabManagerItem* item, CRect rect, BOOL draw)
{
    CJQWTabManager* manager = item->GetTabManager();
    const BOOL vertical = IsVerticalCaption(manager);
    const BOOL selected = manager->GetSelectedItem() == item;
    const int position = manager->GetTabPosition();
    const BOOL bold = m_bBoldSelected && selected && manager->IsActive();
    CFont* font = bold ? GetBoldFont(vertical) : GetFont(vertical);
    CFont* oldFont = font->GetSafeHandle() ? dc->SelectObject(font) : nullptr;

    CSize icon = m_szIcon;
    // With a null DC and the draw flag FALSE this call serves only to learn whether the tab has an
    // icon.
    const BOOL hasIcon = manager->DrawIcon(nullptr, 0, 0, item, FALSE, icon);
    const BOOL showCaption = m_layout != jqwTabLayoutCompressed || selected;
    const CString caption = item->GetCaption();

    std::vector<CJQWTabManagerNavigateButton*> shownButtons;
    int buttonsLength = 0;
    if (showCaption) {
        for (CJQWTabManagerNavigateButton* button : item->GetNavigateButtons()) {
            const int mode = button->GetDisplayMode();
            if (mode == jqwNavigateButtonAlways || (mode == jqwNavigateButtonAuto && selected)) {
                shownButtons.push_back(button);
                const CSize size = button->GetSize();
                buttonsLength += vertical ? size.cy : size.cx;
            }
        }
        // Buttons bring a gap of 3 pixels at the tab's end. The drawing part below takes off the
        // same 3.
        if (buttonsLength)
            buttonsLength += 3;
    }

    if (!draw) {
        int length = 0;
        if (m_layout == jqwTabLayoutFixed) {
            length = ClampLength(m_nFixedTabWidth, m_nMinTabWidth, m_nMaxTabWidth);
        } else if (m_layout == jqwTabLayoutCompressed && !selected) {
            length = ClampLength((vertical ? icon.cy : icon.cx) + 8, m_nMinTabWidth, m_nMaxTabWidth);
        } else {
            int textLength = 0;
            // The selected compressed tab is sized for the longest caption in the strip, not its
            // own, so the caption's share of the length does not change as the selection moves.
            if (m_layout == jqwTabLayoutCompressed) {
                for (int i = 0; i < manager->GetItemCount(); ++i) {
                    CRect measure;
                    const CString text = manager->GetItem(i)->GetCaption();
                    dc->DrawText(text, &measure, DT_CALCRECT | DT_SINGLELINE | (m_bDrawTextNoPrefix ? DT_NOPREFIX : 0));
                    textLength = std::max(textLength, int(measure.Width()));
                }
            } else {
                CRect measure;
                dc->DrawText(caption, &measure,
                    DT_CALCRECT | DT_SINGLELINE | DT_NOCLIP | (m_bDrawTextNoPrefix ? DT_NOPREFIX : 0));
                textLength = measure.Width();
            }
            length = textLength + m_rcButtonTextPadding.left + m_rcButtonTextPadding.right
                + (hasIcon ? (vertical ? icon.cy : icon.cx) : 0) + buttonsLength;
            length = ClampLength(length, m_nMinTabWidth, m_nMaxTabWidth);
        }
        if (oldFont)
            dc->SelectObject(oldFont);
        return length;
    }

    // Kept because rect is trimmed from here on, while the focus rectangle goes around the whole
    // tab.
    const CRect original = rect;
    m_pColorSet->SetTextColor(dc, item);
    if (buttonsLength) {
        if (vertical)
            rect.bottom -= 3;
        else
            rect.right -= 3;
        // Buttons are placed from the tab's end inwards, last one first, and each takes its length
        // off the room left for the caption.
        for (auto it = shownButtons.rbegin(); it != shownButtons.rend(); ++it) {
            CJQWTabManagerNavigateButton* button = *it;
            const CSize size = button->GetSize();
            if (vertical) {
                const int left = (rect.left + rect.right) / 2 - size.cx / 2;
                button->SetRect(left, rect.bottom - size.cy, left + size.cx, rect.bottom);
                rect.bottom -= size.cy;
            } else {
                // The halving is written this way for odd heights: a button 9 high centred on 50
                // starts at 45, while 50 - 9 / 2 would give 46.
                const int top = (rect.top + rect.bottom) / 2 + size.cy / 2 - size.cy;
                button->SetRect(rect.right - size.cx, top, rect.right, top + size.cy);
                rect.right -= size.cx;
            }
            button->Draw(dc);
        }
    }
    if (item->GetLength() > item->GetContentLength()) {
        // A tab longer than its content gives half the difference to each end: length 100 with
        // content 80 moves the content in by 10.
        const int shrink = (item->GetLength() - item->GetContentLength()) / 2;
        if (vertical)
            rect.DeflateRect(0, shrink);
        else
            rect.DeflateRect(shrink, 0);
    }

    if (!vertical) {
        rect.left += m_rcButtonMargin.left + m_rcButtonTextPadding.left;
        // At the bottom the strip is upside down, so the top and bottom margins change places.
        if (position == jqwTabPositionBottom) {
            rect.top += m_rcButtonMargin.bottom;
            rect.bottom -= m_rcButtonMargin.top;
        } else {
            rect.top += m_rcButtonMargin.top;
            rect.bottom -= m_rcButtonMargin.bottom;
        }
        if (hasIcon) {
            if (icon.cx < rect.Width())
                manager->DrawIcon(dc, rect.left - 1, (rect.top + rect.bottom) / 2 - icon.cy / 2, item, TRUE, icon);
            // The icon's room is used up even when the tab was too narrow to draw it.
            rect.left += icon.cx + 2;
        }
        if (showCaption && rect.left < rect.right) {
            // The gap of 2 after the icon was not part of the measured length, so it is given back
            // at the end. The caption then has exactly its measured width in a tab of natural
            // length.
            rect.right += (hasIcon ? 2 : 0) - m_rcButtonTextPadding.right - m_rcButtonMargin.right;
            if (m_bDrawTextPathEllipsis) {
                DrawTextMiddleEllipsis(dc, caption, rect,
                    DT_SINGLELINE | m_nDrawTextFormat | (m_bDrawTextNoPrefix ? DT_NOPREFIX : 0));
            } else {
                CString text = caption;
                if (m_bDrawTextHidePrefix)
                    StripMnemonics(text);
                dc->DrawText(text, &rect,
                    DT_SINGLELINE | m_nDrawTextFormat | (m_bDrawTextEndEllipsis ? DT_END_ELLIPSIS : 0)
                        | (m_bDrawTextNoPrefix || m_bDrawTextHidePrefix ? DT_NOPREFIX : 0));
            }
        }
    } else {
        rect.top += m_rcButtonMargin.left + m_rcButtonTextPadding.left;
        if (position == jqwTabPositionRight) {
            rect.left += m_rcButtonMargin.bottom;
            rect.right -= m_rcButtonMargin.top;
        } else {
            rect.left += m_rcButtonMargin.top;
            rect.right -= m_rcButtonMargin.bottom;
        }
        if (hasIcon) {
            if (rect.Height() > icon.cy)
                manager->DrawIcon(dc, (rect.left + rect.right) / 2 - icon.cx / 2, rect.top - 1, item, TRUE, icon);
            rect.top += icon.cy + 2;
        }
        if (showCaption && rect.top + 8 < rect.bottom) {
            CString text = caption;
            // The text below is drawn with DT_NOPREFIX, so mnemonic marks must be removed first
            // unless ampersands are meant literally.
            if (!m_bDrawTextNoPrefix)
                StripMnemonics(text);
            const CSize extent = dc->GetTextExtent(text);
            CRect draw;
            // Text running downwards extends to the left of its origin, so left holds the
            // right-hand edge of the glyphs. In a rectangle from 0 to 24 with text 14 high this
            // gives 24 - 5 = 19, and the text covers 5 to 19.
            draw.left = rect.right - (rect.Width() - (position == jqwTabPositionRight ? 1 : 0) - extent.cy) / 2;
            // DrawText measures along the text, so the width of its rectangle has to be the height
            // available in the tab.
            draw.right = draw.left + rect.Height();
            draw.top = rect.top;
            draw.bottom = rect.bottom - std::max(int(m_rcButtonTextPadding.right) - 4, 0) - m_rcButtonMargin.right;
            if (m_bDrawTextPathEllipsis)
                DrawTextMiddleEllipsis(dc, text, draw, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
            else
                dc->DrawText(text, &draw,
                    DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | (m_bDrawTextEndEllipsis ? DT_END_ELLIPSIS : 0));
        }
    }
    if (selected && manager->HasFocus())
        DrawFocusRect(dc, item, original);
    if (oldFont)
        dc->SelectObject(oldFont);
    return 0;
}

void CJQWTabPaintManager::DrawFocusRect(CDC* dc, CJQWTabManagerItem* item, CRect rect)
{
    (void)item;
    if (!m_bDrawFocusRect)
        return;
    rect.DeflateRect(3, 3);
    // Black on white gives the focus pattern the same colours whatever the caption left in the DC.
    // The change is made after the caption is drawn and is not undone here.
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(RGB(255, 255, 255));
    dc->DrawFocusRect(&rect);
}

void CJQWTabPaintManager::DrawNavigateButtonGlyph(CDC* dc, CJQWTabManagerNavigateButton* button, CRect rect)
{
    // The face comes first, and the pen and brush read the DC's text colour after it, so a colour
    // set while painting the face carries over to the glyph.
    m_pColorSet->DrawNavigateButtonFace(dc, button, rect);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, dc->GetTextColor());
    CBrush brush;
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = nullptr;
    if (button->IsEnabled()) {
        brush.CreateSolidBrush(dc->GetTextColor());
        oldBrush = dc->SelectObject(&brush);
    } else {
        // A disabled button gets an outline only, as the null brush fills nothing.
        oldBrush = dc->SelectStockObject(NULL_BRUSH);
    }
    button->DrawGlyph(dc, rect);
    // The pen and brush must leave the DC before their objects are destroyed at the end of the
    // method.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CJQWTabPaintManager::DrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    m_pAppearanceSet->DrawTabStrip(manager, dc, rect);
}

void CJQWTabPaintManager::DefaultDrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect)
{
    // The two one-pixel frames and their insets add up to 2, 1, 2 and 2, the amount layout took
    // off.
    if (manager->HasStaticFrame()) {
        dc->Draw3dRect(&rect, m_pColorSet->m_clrFrameBorder, m_pColorSet->m_clrFrameBorder);
        rect.DeflateRect(1, 1, 1, 1);
        dc->Draw3dRect(&rect, m_pColorSet->m_clrControlFace, m_pColorSet->m_clrControlFace);
        rect.DeflateRect(1, 0, 1, 1);
    }
    if (m_bFillBackground)
        dc->FillSolidRect(&rect, m_pColorSet->m_clrControlFace);
    DeflateRectEx(rect, m_rcControlMargin, manager->GetTabPosition());
    dc->SetBkMode(TRANSPARENT);
    if (m_bFillBackground)
        m_pAppearanceSet->FillTabStrip(manager, dc, rect);

    CRect clip;
    dc->GetClipBox(&clip);
    // Without header clipping the clip box serves only to skip tabs outside the area being
    // painted.
    if (m_bClipHeader)
        clip.IntersectRect(&clip, &manager->m_rcHeaderRect);
    if (!clip.IsRectEmpty()) {
        CRgn region;
        if (m_bClipHeader) {
            region.CreateRectRgnIndirect(&clip);
            dc->SelectClipRgn(&region);
            m_pColorSet->ExcludeCorners(dc, clip, manager);
        }
        // Rows are drawn from the outermost inwards, so row 0, beside the page, lies over the
        // others.
        for (int row = manager->m_pRowIndexer->GetRowCount() - 1; row >= 0; --row)
            DrawRow(manager, dc, row, clip);
        // The clip region is removed before the buttons are drawn, since they may lie outside the
        // header.
        if (m_bClipHeader)
            dc->SelectClipRgn(nullptr);
    }
    const auto& buttons = manager->GetNavigateButtons();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        (*it)->Draw(dc);
}

// Draws one row in an order that settles which tab overlaps which. For tabs 0 to 4 with 2
// selected, an appearance that draws towards the selected tab gets 0, 1, 4, 3, 2, so both sides
// overlap in its direction. Otherwise the order is 4, 3, 1, 0, 2, and each earlier tab lies over
// the later one.
void CJQWTabPaintManager::DrawRow(CJQWTabManager* manager, CDC* dc, int row, CRect clip)
{
    const CJQWTabManager::ROW_ITEMS& range = manager->m_pRowIndexer->GetRowItems()[row];
    CJQWTabManagerItem* selected = manager->GetSelectedItem();
    auto drawn = [&](CJQWTabManagerItem* item) {
        if (!item->IsVisible())
            return;
        // The test uses the appearance's paint rectangle, which may differ from the tab's own, so
        // that a tab reaching into the clip area is not skipped.
        CRect paint = m_pAppearanceSet->GetTabPaintRect(item);
        CRect meet;
        if (meet.IntersectRect(&paint, &clip))
            m_pAppearanceSet->DrawTab(dc, item);
    };
    int stop = range.nFirstItem;
    if (m_pAppearanceSet->DrawsTowardsSelected() && selected && selected->GetIndex() >= range.nFirstItem
        && selected->GetIndex() <= range.nLastItem) {
        for (int i = range.nFirstItem; i < selected->GetIndex(); ++i) {
            CJQWTabManagerItem* item = manager->GetItem(i);
            if (item->GetRow() != row)
                return;
            drawn(item);
        }
        // The tabs before the selected one are done, so the backward loop ends at the selected
        // tab.
        stop = selected->GetIndex();
    }
    BOOL holdSelected = FALSE;
    for (int i = range.nLastItem; i >= stop; --i) {
        CJQWTabManagerItem* item = manager->GetItem(i);
        if (!item || item->GetRow() != row)
            break;
        if (item == selected) {
            holdSelected = TRUE;
            continue;
        }
        drawn(item);
    }
    // Drawn last so that it lies over its neighbours.
    if (holdSelected)
        drawn(selected);
}
