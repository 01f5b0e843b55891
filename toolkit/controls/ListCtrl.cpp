/*
 * Runs a report list: header clicks become sort requests, column widths go to and from the
 * registry, and painting is collected in a bitmap before it reaches the screen. CJQListBase does
 * the work through m_pList, while CJQListCtrlBase is the window and hands its messages over.
 * Header notifications enter through OnNotify and end in SortList; the list's own custom draw is
 * reflected through OnChildNotify to OnCustomDraw; WM_PAINT goes to OnPaint, which has the control
 * draw into a CJQMemDC. Clicks, autosizing and shading share m_nSortColumn. Columns must exist
 * before SetColumnWidthProfile, because it applies the saved widths at once.
 */
#include "toolkit/controls/ListCtrl.h"

#include "toolkit/controls/AuxData.h"
#include "platform/user/ScrollBar.h"
#include "toolkit/controls/persist/RegistryManager.h"
#include "toolkit/drawing/DrawHelpers.h"

#include <algorithm>

// ---- CJQMemDC ----

CJQMemDC::CJQMemDC(CDC* target, const RECT& rect, COLORREF gradientFrom, COLORREF gradientTo, BOOL horizontal)
    : m_pTarget(target)
    , m_rect(rect)
{
    // Each early return leaves m_bValid FALSE, and the destructor then copies nothing to the
    // target.
    if (!target)
        return;
    // An empty rectangle stands for whatever part of the target is being drawn, taken from its
    // clip box.
    if (m_rect.IsRectEmpty())
        target->GetClipBox(&m_rect);
    if (!CreateCompatibleDC(target))
        return;
    // The bitmap is made compatible with the target, not with this DC: a fresh memory DC holds a
    // monochrome bitmap and would give a monochrome copy. The clip box can be empty too, so both
    // sides are at least 1.
    if (!m_bitmap.CreateCompatibleBitmap(target, std::max<int>(m_rect.Width(), 1), std::max<int>(m_rect.Height(), 1)))
        return;
    m_pOldBitmap = SelectObject(&m_bitmap);
    m_bValid = TRUE;
    // A fill needs gradientTo; gradientFrom on its own is ignored. With gradientTo alone, or with
    // two equal colours, the fill is solid. Without a fill the bitmap's contents are undefined
    // until the caller paints them.
    if (gradientTo != CLR_NONE) {
        const COLORREF from = gradientFrom == CLR_NONE ? gradientTo : gradientFrom;
        CRect whole(0, 0, m_rect.Width(), m_rect.Height());
        if (from == gradientTo)
            FillSolidRect(&whole, from);
        else
            CJQWDrawHelpers().GradientFill(m_hDC, &whole, from, gradientTo, horizontal);
    }
}

CJQMemDC::~CJQMemDC()
{
    // The pixels go out here, so the target must still be alive, and the object's scope decides
    // when the drawing becomes visible.
    if (m_bValid)
        m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, 0, 0, SRCCOPY);
    // The bitmap has to leave the DC first: m_bitmap is destroyed before the CDC base, and GDI
    // does not delete a bitmap that is still selected.
    if (m_pOldBitmap)
        SelectObject(m_pOldBitmap);
}

// ---- CJQListBase ----

CJQListBase::CJQListBase()
    : m_strSection(u"Settings")
    , m_strEntry(u"Column Info")
{
    RefreshMetrics();
}

// CLR_NONE as a custom colour falls back to the system colour, so a caller can set the text colour
// alone. The system colour is asked for at every call and follows a theme change by itself.
COLORREF CJQListBase::ListBack() const
{
    return m_bCustomColors && m_crCustomBack != CLR_NONE ? m_crCustomBack : ::GetSysColor(COLOR_WINDOW);
}

COLORREF CJQListBase::ListText() const
{
    return m_bCustomColors && m_crCustomText != CLR_NONE ? m_crCustomText : ::GetSysColor(COLOR_WINDOWTEXT);
}

// Derives the cached values from the present screen and colours. It has to run again whenever
// either changes, which SetListColors and WM_SETTINGCHANGE see to. It also overwrites a maximum
// column width set by a caller.
void CJQListBase::RefreshMetrics()
{
    m_nMaxColWidth = ::GetSystemMetrics(SM_CXFULLSCREEN);
    const COLORREF back = ListBack();
    // The sort column is a shade darker than the list: white (255, 255, 255) gives (247, 247,
    // 247). A channel below 8 stops at 0 instead of wrapping round.
    auto less8 = [](int channel) { return std::max(channel - 8, 0); };
    m_crSortBack = RGB(less8(GetRValue(back)), less8(GetGValue(back)), less8(GetBValue(back)));
    m_crSortText = ListText();
}

void CJQListBase::SetListColors(COLORREF text, COLORREF back)
{
    m_bCustomColors = 1;
    m_crCustomText = text;
    m_crCustomBack = back;
    RefreshMetrics();
}

BOOL CJQListBase::IsReportWithHeader() const
{
    return m_pList && m_pList->GetSafeHwnd() && (m_pList->GetStyle() & LVS_TYPEMASK) == LVS_REPORT
        && m_pList->SendMessage(LVM_GETHEADER);
}

// Looks in the permanent handle map only, so the result is null for a plain system header that no
// toolkit object is attached to. Callers use that to skip the arrows and click sorting.
CJQHeaderCtrl* CJQListBase::ToolkitHeader() const
{
    if (!m_pList || !m_pList->GetSafeHwnd())
        return nullptr;
    HWND header = HWND(m_pList->SendMessage(LVM_GETHEADER));
    CWnd* wnd = header ? CWnd::FromHandlePermanent(header) : nullptr;
    return wnd && wnd->IsKindOf(RUNTIME_CLASS(CJQHeaderCtrl)) ? static_cast<CJQHeaderCtrl*>(wnd) : nullptr;
}

// Records the sort state and moves the arrow, but does not call SortList; the rows stay as they
// are. With a toolkit header the result is what SetSortImage returns, otherwise the previous sort
// column.
int CJQListBase::SetSortColumn(int column, BOOL ascending)
{
    const int previous = m_nSortColumn;
    m_nSortColumn = column;
    // Only the value 1 counts as ascending here; another non-zero value is stored as descending.
    m_bAscending = BYTE(ascending == 1);
    if (CJQHeaderCtrl* header = ToolkitHeader())
        return header->SetSortImage(column, m_bAscending);
    return previous;
}

// Picks the field at index `column` from a comma-separated list. In "80,120,60," column 1 starts
// at 3, ends at the comma at 6, and gives 120. An empty field, or an index past the end, gives 0.
int CJQListBase::GetSavedColumnWidth(int column)
{
    CJQRegistryManager registry(HKEY_CURRENT_USER);
    const CString value = registry.ReadString(m_strSection, m_strEntry, m_strDefault);
    int index = 0;
    int start = 0;
    const int length = value.GetLength();
    while (start <= length) {
        int end = value.Find(u',', start);
        if (end < 0)
            end = length;
        if (index == column) {
            if (end == start)
                return 0;
            const CString token = value.Mid(start, end - start);
            int width = 0;
            // Reading stops at the first character that is not a digit, so "12a" gives 12 and "-5"
            // gives 0. The cap at 0xFFFF is applied after each digit, which keeps a long run of
            // digits from overflowing the int.
            for (int i = 0; i < token.GetLength() && token[i] >= u'0' && token[i] <= u'9'; ++i)
                width = std::min(width * 10 + (token[i] - u'0'), 0xFFFF);
            return width;
        }
        if (end == length)
            break;
        ++index;
        start = end + 1;
    }
    return 0;
}

// A column without a saved width is set to 0, so the default string given to SetColumnWidthProfile
// should cover all the columns.
void CJQListBase::RestoreColumnWidth(int column)
{
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->SetColumnWidth(column, GetSavedColumnWidth(column) & 0xFFFF);
}

// Widths are kept by column index, both ways, so a user's reordering of the columns does not
// hand one column's width to another.
void CJQListBase::RestoreColumnWidths()
{
    if (!IsReportWithHeader())
        return;
    const int count = GetColumnCount();
    for (int column = 0; column < count; ++column)
        RestoreColumnWidth(column);
}

void CJQListBase::SaveColumnWidths()
{
    if (!IsReportWithHeader())
        return;
    // In column order, as restoring reads them, so moved columns keep their own widths (D248).
    CString value;
    const int count = GetColumnCount();
    for (int column = 0; column < count; ++column) {
        CString token;
        // The comma after the last width is harmless: the reader sees an empty field there, which
        // counts as 0.
        token.Format(u"%d,", m_pList->GetColumnWidth(column));
        value += token;
    }
    CJQRegistryManager registry(HKEY_CURRENT_USER);
    registry.WriteString(m_strSection, m_strEntry, value);
}

// Turns on saving at WM_DESTROY and restores right away. A null or empty name selects the standard
// one, while a null default keeps the earlier default. If the columns are added afterwards,
// nothing has been restored to them.
void CJQListBase::SetColumnWidthProfile(const WCHAR* section, const WCHAR* entry, const WCHAR* defaultValue)
{
    m_bSaveWidths = 1;
    m_strSection = section && *section ? section : u"Settings";
    m_strEntry = entry && *entry ? entry : u"Column Info";
    if (defaultValue)
        m_strDefault = defaultValue;
    RestoreColumnWidths();
}

// Gives a column the larger of its content width and its title width, within the limits. A
// negative argument takes all columns; a position past the last one leaves the loop without a
// turn.
void CJQListBase::AutoSizeColumn(int column)
{
    if (!IsReportWithHeader())
        return;
    const int count = GetColumnCount();
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? count - 1 : std::min(column, count - 1);
    // Each column is set twice, first to the automatic width and then to the final one. Redrawing
    // stays off until both are done, so the steps are not seen.
    m_pList->SendMessage(WM_SETREDRAW, FALSE);
    CJQHeaderCtrl* toolkitHeader = ToolkitHeader();
    HWND header = HWND(m_pList->SendMessage(LVM_GETHEADER));
    // Positions are display positions: after the user reorders, each one sizes the column shown there.
    for (int position = first; position <= last; ++position) {
        const int index = int(::SendMessageW(header, HDM_ORDERTOINDEX, WPARAM(position), 0));
        m_pList->SetColumnWidth(index, LVSCW_AUTOSIZE);
        int width = m_pList->GetColumnWidth(index);
        WCHAR text[257] = {};
        LVCOLUMNW info {};
        info.mask = LVCF_TEXT;
        info.pszText = text;
        info.cchTextMax = 256;
        m_pList->GetColumn(index, &info);
        HDC screen = ::GetDC(nullptr);
        // The title is measured in the header's own font, which can differ from the list's, for
        // example when SubclassHeader made it bold.
        HGDIOBJ old = ::SelectObject(screen, HGDIOBJ(::SendMessageW(header, WM_GETFONT, 0, 0)));
        SIZE size {};
        ::GetTextExtentPoint32W(screen, text, int(std::char_traits<char16_t>::length(text)), &size);
        ::SelectObject(screen, old);
        ::ReleaseDC(nullptr, screen);
        // The title needs room for its margins and, in the sort column, for the arrow. A title of
        // 70 pixels asks for 82, or 106 with the arrow; content of 90 pixels would win over the
        // first but not over the second.
        int titleWidth = size.cx + 12;
        if (toolkitHeader && toolkitHeader->HasSortArrows() && index == m_nSortColumn)
            titleWidth += 24;
        // std::clamp requires the lower limit not to exceed the upper, hence the inner max. When
        // the two limits conflict, the minimum wins.
        width = std::clamp(std::max(width, titleWidth), m_nMinColWidth, std::max(m_nMinColWidth, m_nMaxColWidth));
        m_pList->SetColumnWidth(index, width);
    }
    m_pList->SendMessage(WM_SETREDRAW, TRUE);
    m_pList->InvalidateRect(nullptr, TRUE);
}

// Puts the toolkit's header object on the list's existing header. It works once: with m_flatHeader
// already attached it returns FALSE and leaves the font alone.
BOOL CJQListBase::SubclassHeader(BOOL bold)
{
    if (!IsReportWithHeader() || m_flatHeader.GetSafeHwnd())
        return FALSE;
    HWND header = ::GetDlgItem(m_pList->GetSafeHwnd(), 0);
    if (!header)
        header = HWND(m_pList->SendMessage(LVM_GETHEADER));
    if (!header || !m_flatHeader.SubclassWindow(header))
        return FALSE;
    m_flatHeader.SetFontBold(bold);
    return TRUE;
}

// The default leaves the rows in place and reports success; OnNotify calls it after the new sort
// state is stored, so an override can read that state as well.
BOOL CJQListBase::SortList(int, BOOL)
{
    return TRUE;
}

void CJQListBase::AddExtendedStyle(DWORD styles)
{
    // A zero mask makes the message replace the whole set of extended styles, so the present ones
    // have to be sent along.
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(GetExtendedStyle() | styles));
}

DWORD CJQListBase::GetExtendedStyle()
{
    return m_pList && m_pList->GetSafeHwnd() ? DWORD(m_pList->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)) : 0;
}

// A bit in both arguments ends up set, because removal comes first: 0x21 with 0x01 removed and
// 0x02 added gives 0x22. FALSE also means that nothing had to change.
BOOL CJQListBase::ModifyExtendedStyle(DWORD remove, DWORD add)
{
    const DWORD present = GetExtendedStyle();
    const DWORD wanted = (present & ~remove) | add;
    if (wanted == present || !m_pList || !m_pList->GetSafeHwnd())
        return FALSE;
    m_pList->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(wanted));
    return TRUE;
}

// Returns the row, or -1. In report view `column` receives a display position, not a column index,
// and -1 when the row is hit outside its columns. It is 0 in the other views and when no row is
// hit.
int CJQListBase::HitTestCell(POINT point, int* column)
{
    if (column)
        *column = 0;
    if (!m_pList || !m_pList->GetSafeHwnd())
        return -1;
    if ((m_pList->GetStyle() & LVS_TYPEMASK) != LVS_REPORT) {
        LVHITTESTINFO hit {};
        hit.pt = point;
        return m_pList->HitTest(&hit);
    }
    // The rows are tested by their bounds because the control's own hit test can miss a point
    // beside the text of the first column.
    const int top = m_pList->GetTopIndex();
    const int last = std::min(top + m_pList->GetCountPerPage(), m_pList->GetItemCount());
    CHeaderCtrl* header = m_pList->GetHeaderCtrl();
    for (int row = top; row < last; ++row) {
        CRect bounds;
        if (!m_pList->GetItemRect(row, &bounds, LVIR_BOUNDS) || !bounds.PtInRect(point))
            continue;
        if (column && header) {
            *column = -1;
            // The row's left edge already includes horizontal scrolling, so the columns are laid
            // out from there in display order. Both ends count as inside: with widths 100 and 50
            // from 0, x = 100 belongs to position 0 and x = 101 to position 1.
            int left = bounds.left;
            const int count = header->GetItemCount();
            for (int order = 0; order < count; ++order) {
                const int width = m_pList->GetColumnWidth(header->OrderToIndex(order));
                if (point.x >= left && point.x <= left + width) {
                    *column = order;
                    break;
                }
                left += width;
            }
        }
        return row;
    }
    return -1;
}

// Appends a column and returns its index, or -1 outside report view. The width -1 repeats the
// width of the column with the highest index; on an empty header it becomes 0.
int CJQListBase::AddColumn(const WCHAR* text, int width, int format)
{
    if (!IsReportWithHeader())
        return -1;
    CHeaderCtrl* header = m_pList->GetHeaderCtrl();
    const int count = header->GetItemCount();
    if (width == -1) {
        HDITEMW item {};
        item.mask = HDI_WIDTH;
        width = count > 0 && header->GetItem(count - 1, &item) ? item.cxy : 0;
    }
    LVCOLUMNW column {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = const_cast<WCHAR*>(text ? text : u"");
    // The subitem number equals the column index, which CopyRow relies on when it copies cells by
    // number.
    column.iSubItem = count;
    return m_pList->InsertColumn(count, &column);
}

// Stops at the first failure and leaves the columns added so far in the list. Both arrays need at
// least `count` entries.
BOOL CJQListBase::AddColumns(int count, const int* widths, const WCHAR* const* texts)
{
    for (int i = 0; i < count; ++i)
        if (AddColumn(texts[i], widths[i], LVCFMT_LEFT) < 0)
            return FALSE;
    return TRUE;
}

BOOL CJQListBase::AddColumnsFromResources(int count, const int* widths, const UINT* stringIds)
{
    for (int i = 0; i < count; ++i) {
        CString text;
        // A string that cannot be loaded gives a column with an empty title, so the later columns
        // keep their indexes.
        if (!text.LoadString(stringIds[i]))
            text.Empty();
        if (AddColumn(text, widths[i], LVCFMT_LEFT) < 0)
            return FALSE;
    }
    return TRUE;
}

// The -1 outside report view also ends the callers' loops before their first turn.
int CJQListBase::GetColumnCount()
{
    if (!IsReportWithHeader())
        return -1;
    return m_pList->GetHeaderCtrl()->GetItemCount();
}

// Inserts a copy of row `from` before row `to` and returns where the original is now, not where
// the copy went. Text, image and item data are copied, but not the selection state.
int CJQListBase::CopyRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || !m_pList || !m_pList->GetSafeHwnd())
        return -1;
    WCHAR text[257] = {};
    LVITEMW item {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = from;
    item.pszText = text;
    // The first cell's text is cut to what fits this buffer, 255 characters and the terminator.
    // The other cells go through a CString.
    item.cchTextMax = 256;
    if (!m_pList->GetItem(&item))
        return -1;
    item.iItem = to;
    const int inserted = m_pList->InsertItem(&item);
    if (inserted < 0)
        return -1;
    // The insertion pushes the original down when the copy lands at or above it. From 5 to 2, the
    // copy is row 2 and the original becomes 6; from 2 to 5, the original stays 2. The index
    // returned by the control is used because it may differ from `to`, for example past the end.
    const int source = inserted <= from ? from + 1 : from;
    const int columns = GetColumnCount();
    for (int sub = 1; sub < columns; ++sub) {
        const CString cell = m_pList->GetItemText(source, sub);
        if (!cell.IsEmpty())
            m_pList->SetItemText(inserted, sub, cell);
    }
    return source;
}

// Copies first and deletes the original afterwards, so a failed copy loses nothing. Moving down,
// the deletion shifts the copy up by one: from 2 to 5, the row ends at index 4.
BOOL CJQListBase::MoveRow(int from, int to)
{
    const int source = CopyRow(from, to);
    return source >= 0 && m_pList->DeleteItem(source);
}

// Keeps one record per row: a second call for the same row overwrites the colours. They show only
// while EnableRowColors is on.
void CJQListBase::SetRowColors(int row, COLORREF text, COLORREF back, BOOL redraw)
{
    auto found = std::find_if(m_rowColors.begin(), m_rowColors.end(), [row](const ROWCOLOR& r) { return r.iRow == row; });
    if (found != m_rowColors.end()) {
        found->crText = text;
        found->crBack = back;
    } else {
        // The record holds the background before the text, the reverse of the parameters.
        m_rowColors.insert(m_rowColors.begin(), ROWCOLOR { row, back, text });
    }
    if (redraw && m_pList && m_pList->GetSafeHwnd()) {
        const int top = m_pList->GetTopIndex();
        // A row outside the visible page needs no repaint. The upper bound includes one more row,
        // which may be partly visible below the page.
        if (row >= top && row <= top + m_pList->GetCountPerPage())
            m_pList->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

const ROWCOLOR* CJQListBase::FindRowColors(int row) const
{
    for (const ROWCOLOR& record : m_rowColors)
        if (record.iRow == row)
            return &record;
    return nullptr;
}

BOOL CJQListBase::InitControl()
{
    if (!m_pList || !m_pList->GetSafeHwnd())
        return FALSE;
    if (m_bDefaultFont)
        m_pList->SendMessage(WM_SETFONT, WPARAM(HFONT(GetGlobalAuxData().font.GetSafeHandle())), TRUE);
    return TRUE;
}

// Handles what the header sends to the list. TRUE stops the notification here; FALSE lets
// CListCtrl have it as well. The structure is read as a header notification, so fields beyond
// `hdr` may be touched only under the header codes.
BOOL CJQListBase::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* notify = reinterpret_cast<NMHEADERW*>(lParam);
    switch (notify->hdr.code) {
    case HDN_ITEMCHANGINGW:
    case HDN_ITEMCHANGINGA:
    case HDN_ENDTRACKW:
        // pitem can be null, and cxy has a meaning only when the mask names the width.
        if (notify->pitem && (notify->pitem->mask & HDI_WIDTH) && notify->pitem->cxy < m_nMinColWidth)
            notify->pitem->cxy = m_nMinColWidth;
        break;
    case HDN_BEGINTRACKW:
    case HDN_BEGINTRACKA:
    case HDN_DIVIDERDBLCLICKW:
    case HDN_DIVIDERDBLCLICKA:
        // A result of 1 refuses the drag. A double click on a divider is kept from CListCtrl too.
        if (m_bLockWidths) {
            if (result)
                *result = 1;
            return TRUE;
        }
        break;
    case HDN_ITEMCLICKW:
    case HDN_ITEMCLICKA:
        // Without a toolkit header a click changes nothing, and SortList is not called.
        if (CJQHeaderCtrl* header = ToolkitHeader()) {
            BOOL ascending = m_bAscending;
            if (notify->iButton == 0) {
                // A left click on a new column starts ascending, and one on the sort column
                // reverses it. With column 2 ascending, a click on 2 gives descending, and a click
                // on 0 then gives 0 ascending.
                ascending = notify->iItem != m_nSortColumn ? TRUE : !m_bAscending;
            } else if (notify->iButton == 1) {
                // A right click sorts by the clicked column in the direction that the header
                // reports.
                header->GetSortColumn(&ascending);
            } else {
                break;
            }
            m_nSortColumn = notify->iItem;
            m_bAscending = BYTE(ascending ? 1 : 0);
            header->SetSortImage(m_nSortColumn, ascending);
            SortList(m_nSortColumn, ascending);
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// The control asks in stages: the answer to the first requests a call per row, and the answer to
// that a call per cell. The cell stage sets just the colours and returns 0, so the control does
// the drawing.
LRESULT CJQListBase::OnCustomDraw(NMHDR* notify)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(notify);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        if (!m_pList->IsWindowEnabled()) {
            draw->clrText = ::GetSysColor(COLOR_WINDOWTEXT);
            draw->clrTextBk = ::GetSysColor(COLOR_BTNFACE);
            return 0;
        }
        const int row = int(draw->nmcd.dwItemSpec);
        const ROWCOLOR* colors = m_bRowColors ? FindRowColors(row) : nullptr;
        // A selected row gives up its own colours, so that the selection stays recognisable.
        if (colors && (m_pList->GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
            colors = nullptr;
        if (m_bSortHighlight && draw->iSubItem == m_nSortColumn) {
            if (colors) {
                draw->clrText = colors->crText;
                // In the sort column a coloured row is mixed with the shade, so both remain
                // visible.
                draw->clrTextBk = CJQWDrawHelpers::BlendColors(colors->crBack, m_crSortBack, 0.5f);
            } else {
                draw->clrText = m_crSortText;
                draw->clrTextBk = m_crSortBack;
            }
        } else if (colors) {
            draw->clrText = colors->crText;
            draw->clrTextBk = colors->crBack;
        } else {
            draw->clrText = ListText();
            draw->clrTextBk = ListBack();
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Paints background, shaded column and rows into a bitmap, then refreshes the header. The
// background has to be filled here because WM_ERASEBKGND is answered without erasing.
void CJQListBase::OnPaint()
{
    CPaintDC paint(m_pList);
    CRect client;
    m_pList->GetClientRect(&client);
    const bool report = (m_pList->GetStyle() & LVS_TYPEMASK) == LVS_REPORT;
    CHeaderCtrl* header = report ? m_pList->GetHeaderCtrl() : nullptr;
    if (header && header->IsWindowVisible()) {
        CRect headerRect;
        header->GetWindowRect(&headerRect);
        m_pList->ScreenToClient(&headerRect);
        // The bitmap covers the whole client area, header included, so the header is cut out of
        // the target or the copy would paint over it.
        paint.ExcludeClipRect(headerRect.left, headerRect.top, headerRect.right, headerRect.bottom);
    }
    {
        // The block ends the bitmap's life, and so copies it to the screen, before the header is
        // repainted below.
        CJQMemDC memory(&paint, client);
        memory.FillSolidRect(CRect(0, 0, client.Width(), client.Height()),
                             m_pList->IsWindowEnabled() ? ListBack() : ::GetSysColor(COLOR_BTNFACE));
        if (m_bSortHighlight && header && m_nSortColumn >= 0) {
            CRect span;
            if (header->GetItemRect(m_nSortColumn, &span)) {
                // Header rectangles do not include the list's scrolling. A column at 200 to 300
                // with the list scrolled by 50 is shaded from 150 to 250.
                const int scroll = ::GetScrollPos(m_pList->GetSafeHwnd(), SB_HORZ);
                memory.FillSolidRect(CRect(span.left - scroll, 0, span.right - scroll, client.Height()), m_crSortBack);
            }
        }
        // Calls the control's original procedure directly, with the bitmap's DC in place of a
        // paint DC; the rows then arrive in OnCustomDraw.
        m_pList->DefWindowProc(WM_PAINT, WPARAM(memory.GetSafeHdc()), 0);
    }
    if (header) {
        header->Invalidate(FALSE);
        header->UpdateWindow();
    }
}

// ---- the list control classes ----

IMPLEMENT_DYNAMIC(CJQListCtrlBase, CListCtrl)
IMPLEMENT_DYNCREATE(CJQListCtrl, CJQListCtrlBase)

CJQListCtrlBase::CJQListCtrlBase()
{
    // The pointer is only stored here; no window exists yet, which is why the base checks the
    // handle before use.
    Bind(this);
}

CJQListCtrl::CJQListCtrl() = default;

// Runs only for a window created through this object, and so tells creation from subclassing.
// PreSubclassWindow is called in both cases, but during creation the control is not ready before
// WM_CREATE has been handled.
BOOL CJQListCtrlBase::PreCreateWindow(CREATESTRUCTW& cs)
{
    m_bSubclassed = FALSE;
    return CListCtrl::PreCreateWindow(cs);
}

void CJQListCtrlBase::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    if (m_bSubclassed)
        InitControl();
}

BOOL CJQListCtrlBase::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (CJQListBase::OnNotify(wParam, lParam, result))
        return TRUE;
    return CListCtrl::OnNotify(wParam, lParam, result);
}

// The list's own notifications come back here from its parent, while the header's custom draw goes
// to OnNotify instead. The two must not be mixed, as their structures differ.
BOOL CJQListCtrlBase::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
        const LRESULT answer = OnCustomDraw(reinterpret_cast<NMHDR*>(lParam));
        if (result)
            *result = answer;
        return TRUE;
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CJQListCtrlBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        // The control must have handled WM_CREATE first; -1 means that creation failed.
        if (result != -1)
            InitControl();
        return result;
    }
    case WM_PAINT:
        // A non-zero wParam carries a caller's DC, and the control paints straight into it.
        if (wParam)
            break;
        CJQListBase::OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_DESTROY:
        // The header is still there at this point, since child windows are destroyed after their
        // parent receives WM_DESTROY.
        if (m_bSaveWidths)
            SaveColumnWidths();
        break;
    case WM_SETTINGCHANGE: {
        const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        RefreshMetrics();
        return result;
    }
    default:
        break;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}
