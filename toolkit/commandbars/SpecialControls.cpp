/*
 * Implements placeholder controls that grow into lists each time their bar is laid out, some
 * simple control types, and a grid from which a size is picked. The window, recent-file and
 * toolbar lists work alike in PrepareLayout: they remove the entries added behind the placeholder
 * last time, hide the placeholder, and insert new entries directly after it. While the bar is
 * being customized the placeholder stays visible and no entries are added. The grid selector keeps
 * a hovered size that mouse moves change, painting shows, and a button release turns into the
 * result before executing.
 */
#include "toolkit/commandbars/SpecialControls.h"

#include "platform/user/Mdi.h"

#include <algorithm>
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/drawing/ColorManager.h"
#include "toolkit/drawing/ResourceManager.h"
#include "ToolkitCommandBarsResources.h"

#include "platform/framework/DC.h"
#include "platform/user/Input.h"

IMPLEMENT_DYNCREATE(CJQWControlWindowList, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWControlRecentFileList, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWControlToolbars, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWControlOleItems, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWControlLabel, CJQWControl)
IMPLEMENT_DYNCREATE(CJQWControlCheckBox, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWControlRadioButton, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWControlSelector, CJQWControl)

namespace {

constexpr UINT kFirstMdiChild = 0xFF00;
// Stops at nine so that each window gets a single digit as its access key.
constexpr int kWindowsListed = 9;
// The least number of ids cleared behind the recent-file placeholder, even when the present list
// is shorter.
constexpr int kRecentFileIds = 16;
const WCHAR kToolbarEntry[] = u"CJQWControlToolbar";

// Placeholders drop only on popup bars while customizing.
BOOL DropOnPopupsOnly(CJQWCommandBar* bar, int& effect)
{
    // On a popup the proposed drop effect is left as it is; elsewhere it is set to zero, which
    // refuses the drop.
    if (bar && bar->GetType() == jqwBarTypePopup)
        return TRUE;
    effect = 0;
    return FALSE;
}

// Writes the digits from the end of the buffer towards the front: 12 puts down '2', then '1'
// before it. The do loop makes zero come out as "0". The number must not be negative.
CString Number(int n)
{
    WCHAR text[16];
    int i = 15;
    text[i] = 0;
    do {
        text[--i] = WCHAR(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    return CString(text + i);
}

// The prompt of an entry that activates a window: the program's own text when it has one, else
// the bars' table (in the program's module, whatever module the program's resources come from).
constexpr UINT kActivateWindowPrompt = 61215;
CString ActivateWindowPrompt()
{
    // Refers to the resource table's symbol so that the linker keeps it in the program; volatile
    // stops the compiler from dropping the reference.
    static const void* volatile table = &ToolkitCommandBarsResources;
    (void)table;
    CString prompt;
    if (GetResourceManager()->LoadString(prompt, kActivateWindowPrompt))
        return prompt;
    const WCHAR* found = nullptr;
    // With a buffer size of zero LoadStringW stores a pointer to the resource text itself and
    // returns its length. That text need not end in a null, so the length has to go with it.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), kActivateWindowPrompt, reinterpret_cast<WCHAR*>(&found), 0);
    return found ? CString(found, length) : CString();
}

} // namespace

// Doubles each '&' so that it is displayed instead of marking an access key, then puts the number
// in front. "R&D" as entry 3 becomes "&3 R&&D"; entry 10 uses 0 as its key, and later entries have
// a number without one. An n below 1 gives the escaped text alone.
CString JQWEntryCaption(const CString& text, int n)
{
    CString escaped;
    for (int i = 0; i < text.GetLength(); ++i) {
        escaped += text.GetAt(i);
        if (text.GetAt(i) == u'&')
            escaped += u'&';
    }
    if (n >= 1 && n <= 9)
        return CString(u"&") + Number(n) + CString(u" ") + escaped;
    if (n == 10)
        return CString(u"1&0 ") + escaped;
    if (n > 10)
        return Number(n) + CString(u" ") + escaped;
    return escaped;
}

BOOL CJQWControlWindowList::m_bShowRadioButtons = FALSE;

CJQWControlWindowList::CJQWControlWindowList() { m_nId = 35000; }

BOOL CJQWControlWindowList::CanDropOnBar(CJQWCommandBar* bar, CPoint, int& effect)
{
    return DropOnPopupsOnly(bar, effect);
}

HWND CJQWControlWindowList::GetMdiClient() const
{
    // Only a multiple-document frame has a client window of the MDI class.
    CWnd* site = m_pParent ? m_pParent->GetSite() : nullptr;
    if (!site || !site->GetSafeHwnd())
        return nullptr;
    return ::FindWindowExW(site->GetSafeHwnd(), nullptr, u"MDIClient", nullptr);
}

void CJQWControlWindowList::PrepareLayout(int)
{
    // Begins at 0xFF00 and moves to 0x8000 or 1 when the active child's id shows that the windows
    // are numbered from there. The value is kept between calls and shared by all window lists.
    static UINT firstChild = kFirstMdiChild;
    if (!m_pControls || !m_pParent)
        return;
    while (m_nIndex + 1 < m_pControls->GetCount() && UINT(m_pControls->GetAt(m_nIndex + 1)->GetID()) >= firstChild)
        m_pControls->RemoveAt(m_nIndex + 1);
    HWND client = GetMdiClient();
    // Without an MDI client there is nothing to list, so the placeholder shows as an ordinary
    // entry, as it does while customizing.
    if (m_pParent->IsCustomizeMode() || !client) {
        SetHideFlags(0);
        return;
    }
    // The flag is added to those already set, so other reasons for hiding stay in force.
    SetHideFlags(m_dwHideFlags | jqwHideGeneric);
    HWND active = reinterpret_cast<HWND>(::SendMessageW(client, WM_MDIGETACTIVE, 0, 0));
    if (active) {
        const UINT id = UINT(::GetDlgCtrlID(active));
        // An active child with id 0x8003, for example, makes the search below begin at 0x8000.
        if (id >= 0x8000 && id <= 0x8000 + 46)
            firstChild = 0x8000;
        else if (id >= 1 && id <= 46)
            firstChild = 1;
    }
    int listed = 0;
    int at = m_nIndex + 1;
    // Relies on the children having consecutive ids: the first id without a window ends the list.
    // Hidden windows are passed over without using up a number, so if 0xFF01 is hidden, 0xFF00 and
    // 0xFF02 are shown as 1 and 2.
    for (UINT id = firstChild; listed < kWindowsListed; ++id) {
        HWND child = ::GetDlgItem(client, int(id));
        if (!child)
            break;
        if (!::IsWindowVisible(child))
            continue;
        WCHAR title[256] = {};
        ::GetWindowTextW(child, title, 256);
        CJQWControl* entry
            = m_pControls->Add(m_bShowRadioButtons ? JQW_CONTROL_RADIO : JQW_CONTROL_BUTTON, int(id), CString(), at++, TRUE);
        if (!entry)
            break;
        ++listed;
        entry->SetCaption(JQWEntryCaption(CString(title), listed));
        entry->SetBeginGroup(listed == 1);
        entry->SetChecked(child == active ? 1 : 0);
        // The placeholder is hidden, so its row-wrap flag is handed to the first entry, which
        // takes its place in the layout.
        entry->SetFlags(entry->GetFlags() | jqwFlagNoUpdate | (listed == 1 ? (m_dwFlags & jqwFlagWrapRow) : 0));
        entry->SetHelpId(kActivateWindowPrompt);
        entry->SetPrompt(ActivateWindowPrompt());
    }
}

CJQWControlRecentFileList::CJQWControlRecentFileList() { m_nId = 35003; }

BOOL CJQWControlRecentFileList::CanDropOnBar(CJQWCommandBar* bar, CPoint, int& effect)
{
    return DropOnPopupsOnly(bar, effect);
}

// Old entries are removed before anything else is decided, so they also go when customizing starts
// or the list has become empty.
void CJQWControlRecentFileList::PrepareLayout(int)
{
    if (!m_pControls || !m_pParent)
        return;
    const std::vector<CString>* list = GetRecentFileList();
    const int first = GetFirstMruID();
    const int size = list ? int(list->size()) : 0;
    while (m_nIndex + 1 < m_pControls->GetCount()) {
        // The whole id range of the list: entries of a longer list from last time go as well.
        const int id = m_pControls->GetAt(m_nIndex + 1)->GetID();
        // Entries are known by their ids alone. The first control outside the range ends the
        // removal, so whatever follows the list on the bar stays.
        if (id < first || id > first + std::max(size, kRecentFileIds))
            break;
        m_pControls->RemoveAt(m_nIndex + 1);
    }
    if (!list)
        return;
    if (m_pParent->IsCustomizeMode()) {
        SetHideFlags(0);
        SetEnabled(1);
        return;
    }
    // A list whose first name is empty counts as empty. The placeholder then stays visible but
    // disabled, so the user sees that there are no files.
    if (list->empty() || list->front().IsEmpty()) {
        SetHideFlags(0);
        SetEnabled(0);
        return;
    }
    SetHideFlags(m_dwHideFlags | jqwHideGeneric);
    // Names fill the list from the front, so the first empty one ends it.
    for (int i = 0; i < size && !(*list)[size_t(i)].IsEmpty(); ++i) {
        // The id carries the position: the third file has the id first + 2 and the caption number
        // 3.
        CJQWControl* entry = m_pControls->Add(JQW_CONTROL_BUTTON, first + i, CString(), m_nIndex + 1 + i, TRUE);
        if (!entry)
            break;
        entry->SetCaption(JQWEntryCaption((*list)[size_t(i)], i + 1));
        entry->SetFlags(entry->GetFlags() | jqwFlagNoUpdate | (i == 0 ? (m_dwFlags & jqwFlagWrapRow) : 0));
        // No separator is wanted when the list stands at the very start of the bar.
        entry->SetBeginGroup(i == 0 && m_nIndex > 0);
    }
}

CJQWControlToolbars::CJQWControlToolbars() { m_nId = 0xE800; }

void CJQWControlToolbars::CJQWControlToolbar::Execute()
{
    // The control collection is asked first and the parent bar only if that gives no command bars;
    // with neither, the popups still close and nothing is toggled.
    CJQWCommandBars* bars = m_pControls ? m_pControls->GetCommandBars() : nullptr;
    if (!bars && m_pParent)
        bars = m_pParent->GetCommandBars();
    CJQWCommandBars::ClosePopups();
    // The tag is the toolbar's index among the command bars, set by PrepareLayout.
    if (bars)
        bars->ToggleToolBarVisible(int(m_nTag));
}

void CJQWControlToolbars::PrepareLayout(int)
{
    if (!m_pControls || !m_pParent)
        return;
    // The entries share the placeholder's id, so they are told apart by their parameter text.
    while (m_nIndex + 1 < m_pControls->GetCount()
        && m_pControls->GetAt(m_nIndex + 1)->GetParameter() == CString(kToolbarEntry))
        m_pControls->RemoveAt(m_nIndex + 1);
    if (m_pParent->IsCustomizeMode()) {
        // Shown, so that it can be moved or deleted.
        SetHideFlags(0);
        return;
    }
    SetHideFlags(m_dwHideFlags | jqwHideGeneric);
    CJQWCommandBars* bars = m_pParent->GetCommandBars();
    if (!bars)
        return;
    int at = m_nIndex + 1;
    BOOL first = TRUE;
    for (int i = 0; i < bars->GetCount(); ++i) {
        CJQWToolBar* bar = bars->GetToolBar(i);
        // Only toolbars that belong in the context menu and can be closed are offered, since the
        // user could not switch the others off.
        if (!bar || !bar->IsContextMenuPresent() || !bar->IsCloseable())
            continue;
        auto* entry = new CJQWControlToolbar;
        m_pControls->Add(entry, m_nId, CString(kToolbarEntry), at++, TRUE);
        // Stores the index in the full collection, not the place in this list: if toolbar 1 is
        // skipped, the entries carry 0 and 2.
        entry->SetTag(DWORD_PTR(i));
        // The first entry takes over the hidden placeholder's separator.
        entry->SetBeginGroup(first ? m_bBeginGroup : FALSE);
        // Zero leaves out the number but still escapes '&' in the title.
        entry->SetCaption(JQWEntryCaption(bar->GetTitle(), 0));
        entry->SetFlags(entry->GetFlags() | jqwFlagNoUpdate);
        entry->SetChecked(bar->IsVisible() ? 1 : 0);
        first = FALSE;
    }
}

CJQWControlOleItems::CJQWControlOleItems()
{
    m_nId = 57872;
    // Visible only while customizing, because PrepareLayout hides the control at other times.
    m_strCaption = CString(u"<<OLE VERBS GO HERE>>");
}

BOOL CJQWControlOleItems::CanDropOnBar(CJQWCommandBar* bar, CPoint, int& effect)
{
    return DropOnPopupsOnly(bar, effect);
}

void CJQWControlOleItems::PrepareLayout(int)
{
    // Takes away at most one neighbour, recognised by its parameter text, and adds nothing in its
    // place.
    if (m_pControls && m_nIndex + 1 < m_pControls->GetCount()
        && m_pControls->GetAt(m_nIndex + 1)->GetParameter() == CString(u"OLEMENUPOPUP"))
        m_pControls->RemoveAt(m_nIndex + 1);
    if (m_pParent && !m_pParent->IsCustomizeMode())
        SetHideFlags(m_dwHideFlags | jqwHideGeneric);
}

CJQWControlLabel::CJQWControlLabel()
{
    m_controlType = JQW_CONTROL_LABEL;
    m_dwFlags = 0x1A;
}

// A label ignores clicks in normal use; while customizing, the click goes to the customize handler
// if the label can be moved.
void CJQWControlLabel::OnClick(BOOL, CPoint point)
{
    if (m_pParent && m_pParent->IsCustomizeMode() && IsCustomizeMovable())
        OnCustomizeMouseDown(point);
}

CJQWControlCheckBox::CJQWControlCheckBox() { m_controlType = JQW_CONTROL_CHECKBOX; }

CJQWControlRadioButton::CJQWControlRadioButton() { m_controlType = JQW_CONTROL_RADIO; }

CSize CJQWControlSelector::GetSize(CDC*)
{
    // Follows the visible grid, so a grid enlarged by SetSelected gets its room at the next
    // layout.
    return CSize(m_szItemsVisible.cx * m_szItem.cx, m_szItemsVisible.cy * m_szItem.cy);
}

void CJQWControlSelector::Draw(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!dc || !manager)
        return;
    const CJQWColorManager* colors = GetColorManager();
    for (int x = 0; x < m_szItemsVisible.cx; ++x)
        for (int y = 0; y < m_szItemsVisible.cy; ++y) {
            CRect cell(m_rcControl.left + x * m_szItem.cx, m_rcControl.top + y * m_szItem.cy,
                m_rcControl.left + (x + 1) * m_szItem.cx, m_rcControl.top + (y + 1) * m_szItem.cy);
            // Shrinking each cell by one pixel on every side leaves a two-pixel gap between
            // neighbours.
            cell.DeflateRect(1, 1);
            // The highlight is a block from the top left corner: a hovered size of 2 by 3 lights
            // six cells.
            const bool hovered = x < m_szItemsHover.cx && y < m_szItemsHover.cy;
            dc->FillSolidRect(&cell, colors->GetColor(hovered ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            const COLORREF marker = hovered ? colors->GetColor(COLOR_HIGHLIGHTTEXT) : manager->GetColor(46);
            dc->Draw3dRect(&cell, manager->GetColor(43), manager->GetColor(43));
            DrawItem(dc, cell, marker);
        }
}

// Draws nothing here; a derived selector can paint its own mark in each cell with the colour
// passed in.
void CJQWControlSelector::DrawItem(CDC*, CRect, COLORREF) { }

// Losing the selection normally clears the hovered size. If the left button is held and the cursor
// lies beyond the right or bottom edge, the grid grows instead and the hovered size follows the
// cursor.
BOOL CJQWControlSelector::SetSelected(int selected)
{
    if (selected == 0 && m_pParent && m_pParent->GetSafeHwnd()) {
        // Dragging past the grid with the button down grows it towards the cursor.
        bool grown = false;
        if (::GetKeyState(VK_LBUTTON) < 0 && m_szItem.cx > 0 && m_szItem.cy > 0) {
            CPoint point;
            ::GetCursorPos(&point);
            m_pParent->ScreenToClient(&point);
            CSize grid = m_szItemsVisible;
            // Adds enough columns to reach the cursor, up to the maximum. With the left edge at 0,
            // cells 20 wide and 4 columns visible, a cursor at 95 gives 95 / 20 + 1 = 5 columns.
            if (point.x >= m_rcControl.left + grid.cx * m_szItem.cx)
                grid.cx = std::min<int>(m_szItemsMax.cx, (point.x - m_rcControl.left) / m_szItem.cx + 1);
            if (point.y >= m_rcControl.top + grid.cy * m_szItem.cy)
                grid.cy = std::min<int>(m_szItemsMax.cy, (point.y - m_rcControl.top) / m_szItem.cy + 1);
            // Keeps the grid from shrinking when the configured maximum is smaller than what is
            // already visible.
            grid.cx = std::max(grid.cx, m_szItemsVisible.cx);
            grid.cy = std::max(grid.cy, m_szItemsVisible.cy);
            if (grid != m_szItemsVisible) {
                m_szItemsVisible = grid;
                // The new layout can call PrepareLayout, which would set the grid back to its
                // starting size; the lock makes it return at once.
                m_bLockUpdate = TRUE;
                m_pParent->OnRecalcLayout();
                m_bLockUpdate = FALSE;
                // Must follow the layout, so that the hovered size is worked out against the
                // enlarged grid.
                OnMouseMove(point);
                grown = true;
            }
        }
        if (!grown)
            m_szItemsHover = CSize(0, 0);
    }
    return CJQWControl::SetSelected(selected);
}

// Counts the columns and rows whose near edge lies before the point: with the left edge at 0 and
// cells 20 wide, x = 45 passes 0, 20 and 40 and gives 3. A point beyond the grid gives the full
// visible size. Redrawing and notifying happen only when the size changes.
void CJQWControlSelector::OnMouseMove(CPoint point)
{
    CSize hover(0, 0);
    for (int x = 0; x < m_szItemsVisible.cx; ++x)
        if (m_rcControl.left + x * m_szItem.cx < point.x)
            hover.cx = x + 1;
    for (int y = 0; y < m_szItemsVisible.cy; ++y)
        if (m_rcControl.top + y * m_szItem.cy < point.y)
            hover.cy = y + 1;
    if (hover != m_szItemsHover) {
        m_szItemsHover = hover;
        RedrawParent(FALSE);
        NotifySite(0x1006);
    }
}

void CJQWControlSelector::OnLButtonUp(CPoint)
{
    if (m_szItemsHover != CSize(0, 0)) {
        // Stored before Execute so that whoever handles the command can read the chosen size. With
        // nothing hovered the release is ignored.
        m_szResult = m_szItemsHover;
        Execute();
    }
}

void CJQWControlSelector::PrepareLayout(int)
{
    if (m_bLockUpdate)
        return;
    // Each ordinary layout starts afresh: nothing is hovered, and growth from an earlier drag is
    // undone.
    m_szItemsHover = CSize(0, 0);
    m_szItemsVisible = m_szItemsCount;
    NotifySite(0x1006);
}

void CJQWControlSelector::Copy(const CJQWControl* other, BOOL deep)
{
    CJQWControl::Copy(other, deep);
    // Only the configured sizes are copied; the visible size is derived from them in
    // PrepareLayout. A source of another class contributes just the base part.
    if (const auto* selector = dynamic_cast<const CJQWControlSelector*>(other)) {
        m_szItemsCount = selector->m_szItemsCount;
        m_szItemsMax = selector->m_szItemsMax;
        m_szItem = selector->m_szItem;
    }
}
