/*
 * Builds the ribbon's system menu: the button that opens it, the menu popup, the pages that open
 * from its entries, and the controls placed inside. The menu overlaps the button, so the menu
 * redraws the button over its own background and lets mouse hits there fall through to it. Sizing
 * runs in two steps: the base popup lays out the ordinary controls, then the bottom buttons are
 * set into the lower border. The recent-file list is a caption that recreates the entries
 * following it at each layout, from one source function shared by all such lists.
 */
#include "toolkit/ribbon/RibbonSystemButton.h"

#include "platform/framework/DC.h"
#include "platform/gdi/Icon.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/SpecialControls.h"
#include "toolkit/drawing/images/Office2007Images.h"

#include <algorithm>

// The Clone methods create their copies through the runtime class, so each class needs its entry
// here with its direct base. A class without one would report its base's runtime class and be
// cloned as that base.
IMPLEMENT_DYNCREATE(CJQWRibbonControlSystemButton, CJQWControlPopup)
IMPLEMENT_DYNCREATE(CJQWRibbonSystemPopupBar, CJQWPopupBar)
IMPLEMENT_DYNCREATE(CJQWRibbonSystemPopupBarPage, CJQWPopupBar)
IMPLEMENT_DYNCREATE(CJQWRibbonControlSystemPopupBarButton, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWRibbonControlSystemPopupBarListItem, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWRibbonControlSystemPopupBarListCaption, CJQWControl)
IMPLEMENT_DYNCREATE(CJQWRibbonControlSystemRecentFileList, CJQWRibbonControlSystemPopupBarListCaption)

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);
// The menu covers this much of the button's bottom.
constexpr int kMenuOverlap = 18;

// Creates the copy from the object's runtime class rather than from T, so a class derived from T
// that has its own runtime class keeps its type. Copy then fills in the state, with deep passed on
// unchanged.
template <class T>
T* CloneAs(const T* control, BOOL deep)
{
    auto* clone = static_cast<T*>(control->GetRuntimeClass()->CreateObject());
    clone->Copy(control, deep);
    return clone;
}

// Gives the fallback both when no valid image set is loaded and when the set lacks the key.
// COLORREF(-1) can mark a missing key because its top byte is set, which no RGB() value has.
COLORREF RibbonColor(const WCHAR* key, COLORREF fallback)
{
    CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    if (!set->IsValid())
        return fallback;
    const COLORREF color = set->GetImageColor(u"Ribbon", key);
    return color == COLORREF(-1) ? fallback : color;
}

// One function pointer for the whole process, null until SetRecentFileSource is called. The vector
// it returns is only read here, never kept or freed.
const std::vector<CString>* (*g_recentFiles)() = nullptr;
// The ids the recent-file entries may take.
constexpr int kRecentFileIdRange = 16;

} // namespace

// ---- The button ---------------------------------------------------------------------------------

CJQWRibbonControlSystemButton::CJQWRibbonControlSystemButton()
{
    m_dwFlags = jqwFlagNoUpdate | jqwFlagNoMovable;
}

void CJQWRibbonControlSystemButton::Draw(CDC* dc)
{
    JQWGetRibbonPaint(GetPaintManager())->DrawSystemButton(dc, this, m_rcControl);
}

// Shortens the area the popup must keep clear, so the menu may slide up over the button. With a
// button bottom at 42 the excluded area ends at 24, and the menu can cover the last 18 pixels.
// Other popups, or a ribbon without its caption row or tabs, get the usual rectangle.
void CJQWRibbonControlSystemButton::AdjustExcludeRect(CRect& rect, BOOL vertical)
{
    auto* ribbon = dynamic_cast<CJQWRibbonBar*>(m_pParent);
    if (ribbon && ribbon->IsCaptionRowVisible() && ribbon->IsTabsVisible()
        && dynamic_cast<CJQWRibbonSystemPopupBar*>(m_pCommandBar)) {
        rect.bottom -= kMenuOverlap;
        return;
    }
    CJQWControlPopup::AdjustExcludeRect(rect, vertical);
}

BOOL CJQWRibbonControlSystemButton::OnLButtonDblClk(CPoint)
{
    // The popups are closed first, while the window still exists. SendMessage returns only after
    // the command was handled, which may have destroyed the window, so no member is touched after
    // it.
    GetMouseManager()->ClosePopups();
    if (m_pParent)
        if (CWnd* site = m_pParent->GetSite(); site && site->GetSafeHwnd())
            site->SendMessage(WM_SYSCOMMAND, JQW_SC_CLOSE_BY_DOUBLE_CLICK, 0);
    return TRUE;
}

CJQWControl* CJQWRibbonControlSystemButton::Clone(BOOL deep) const
{
    return CloneAs(this, deep);
}

// ---- The menu -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJQWRibbonSystemPopupBar, CJQWPopupBar)
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CJQWRibbonSystemPopupBar::CJQWRibbonSystemPopupBar()
{
    m_dwStyle &= ~DWORD(0x00400000);
}

CJQWRibbonControlSystemButton* CJQWRibbonSystemPopupBar::GetSystemButton() const
{
    // Null when the menu was opened by some other kind of control; callers must check for it.
    return dynamic_cast<CJQWRibbonControlSystemButton*>(GetControlPopup());
}

// Sizes the menu without its bottom buttons, then places those by hand in the lower border. They
// do not add to the returned size, so the borders must leave room for them.
CSize CJQWRibbonSystemPopupBar::CalcSize(int length, DWORD mode)
{
    std::vector<CJQWControl*> buttons;
    CJQWControls* controls = GetControls();
    for (int i = 0; i < controls->GetCount(); ++i)
        if (CJQWControl* control = controls->GetAt(i); dynamic_cast<CJQWRibbonControlSystemPopupBarButton*>(control)) {
            // Hidden during the base layout so the button takes no row of its own; the flag is
            // cleared again below, before the button is measured and placed.
            control->SetHideFlags(control->GetHideFlags() | jqwHideDockingVertical);
            buttons.push_back(control);
        }
    const CSize size = CJQWPopupBar::CalcSize(length, mode);
    if (buttons.empty())
        return size;
    // The size can be asked for before the window is created; the screen's DC then serves for
    // measuring.
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetCommandBarFont(this)) : nullptr;
    int x = size.cx - m_rcSystemBorders.right + 1;
    // Walks backwards so the last button ends up rightmost and the order on screen matches the
    // order in the list. With a width of 400 and a right border of 6, x starts at 395; an 80 pixel
    // button spans 315 to 395 and the next one ends at 309.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        CJQWControl* button = *it;
        button->SetHideFlags(button->GetHideFlags() & ~jqwHideDockingVertical);
        const CSize s = button->GetSize(&dc);
        button->SetRect(CRect(x - s.cx, size.cy - m_rcSystemBorders.bottom + 4, x, size.cy - 3));
        x = x - s.cx - 6;
    }
    if (old)
        dc.SelectObject(old);
    return size;
}

// Paints in layers: the stretched frame, then the system button where it overlaps, then the fill
// behind the recent-file row. A later layer covers an earlier one, so the order matters.
void CJQWRibbonSystemPopupBar::DrawBackground(CDC* dc)
{
    CJQWOffice2007Image* image = GetOffice2007ImageSet()->IsValid() ? GetOffice2007ImageSet()->GetImage(u"RIBBONSYSTEMMENU") : nullptr;
    if (!image) {
        // Without the style's frame the menu is filled as any popup, never left unpainted.
        CJQWPopupBar::DrawBackground(dc);
        return;
    }
    CRect client;
    GetClientRect(&client);
    // Sizing margins larger than the picture itself would leave no middle to stretch: they are
    // held inside it.
    const CRect source = image->GetSource(0, 1);
    CRect margins = m_rcSystemBorders;
    // For a picture 10 wide and margins of 6 and 6, each margin becomes 4, which leaves 2 columns
    // to stretch.
    if (margins.left + margins.right >= source.Width())
        margins.left = margins.right = std::max(0, (source.Width() - 1) / 2);
    if (margins.top + margins.bottom >= source.Height())
        margins.top = margins.bottom = std::max(0, (source.Height() - 1) / 2);
    image->DrawImage(dc, client, source, margins);
    CJQWRibbonControlSystemButton* button = GetSystemButton();
    auto* ribbon = button ? dynamic_cast<CJQWRibbonBar*>(button->GetParent()) : nullptr;
    if (ribbon && ribbon->GetSafeHwnd() && ribbon->IsCaptionRowVisible()) {
        // The button shows through on top of the menu.
        CRect inMenu = button->GetRect();
        // The button's rectangle is in the ribbon's client coordinates and has to pass through
        // screen coordinates to reach the menu's. The button is drawn only if the result meets the
        // client area.
        ribbon->ClientToScreen(&inMenu);
        ScreenToClient(&inMenu);
        CRect meet;
        if (meet.IntersectRect(&inMenu, &client))
            JQWGetRibbonPaint(ribbon->GetPaintManager())->DrawSystemButton(dc, button, inMenu);
    }
    CJQWControls* controls = GetControls();
    // Only the first visible control that starts a new row has its row filled; the loop stops
    // there.
    for (int i = 0; i < controls->GetCount(); ++i)
        if (CJQWControl* control = controls->GetAt(i); control->IsVisible() && (control->GetFlags() & jqwFlagWrapRow)) {
            const CRect row = control->GetRowRect();
            dc->FillSolidRect(&row, RibbonColor(u"RecentFileListBackground", RGB(233, 234, 238)));
            break;
        }
}

// The point comes in screen coordinates, so the button's rectangle is converted to match.
// HTTRANSPARENT makes Windows try the window underneath, which lets a double click on the
// overlapped part still reach the button.
LRESULT CJQWRibbonSystemPopupBar::OnNcHitTest(CPoint point)
{
    if (CJQWRibbonControlSystemButton* button = GetSystemButton())
        if (CJQWCommandBar* bar = button->GetParent(); bar && bar->GetSafeHwnd()) {
            CRect r = button->GetRect();
            bar->ClientToScreen(&r);
            // The button beneath gets the mouse.
            if (r.PtInRect(point))
                return HTTRANSPARENT;
        }
    return Default();
}

CJQWCommandBar* CJQWRibbonSystemPopupBar::Clone(BOOL recursive) const
{
    // The class is fixed here, unlike in the controls' clones: a derived menu must override Clone
    // to keep its own type.
    auto* bar = static_cast<CJQWRibbonSystemPopupBar*>(RUNTIME_CLASS(CJQWRibbonSystemPopupBar)->CreateObject());
    bar->SetCommandBars(GetCommandBars());
    bar->Copy(this, recursive);
    return bar;
}

// ---- Pages --------------------------------------------------------------------------------------

CJQWRibbonSystemPopupBar* CJQWRibbonSystemPopupBarPage::GetSystemMenu() const
{
    // A page finds the menu through the control that opened it. The result is null when that
    // control sits on another kind of bar, and the page then behaves as an ordinary popup.
    CJQWControlPopup* opener = GetControlPopup();
    return opener ? dynamic_cast<CJQWRibbonSystemPopupBar*>(opener->GetParent()) : nullptr;
}

CSize CJQWRibbonSystemPopupBarPage::CalcSize(int length, DWORD mode)
{
    CSize size = CJQWPopupBar::CalcSize(length, mode);
    if (CJQWRibbonSystemPopupBar* menu = GetSystemMenu(); menu && menu->GetSafeHwnd()) {
        CRect client;
        menu->GetClientRect(&client);
        const CRect borders = menu->GetBorders();
        // Raises a short page to the menu's inner height and leaves a taller one alone. A client
        // height of 400 with borders of 20 and 30 gives at least 348.
        size.cy = std::max<int>(size.cy, client.Height() - borders.top - borders.bottom - 2);
    }
    return size;
}

void CJQWRibbonSystemPopupBarPage::AdjustExcludeRect(CRect& rect, BOOL sideways)
{
    CJQWRibbonSystemPopupBar* menu = GetSystemMenu();
    if (!menu || !menu->GetSafeHwnd()) {
        CJQWPopupBar::AdjustExcludeRect(rect, sideways);
        return;
    }
    // In the menu's client coordinates, as the opening control's rectangle.
    rect.right += 1;
    // The top is moved from the opening control's row to just under the menu's upper border, so
    // the page's position does not depend on which entry opened it.
    rect.top = menu->GetBorders().top + 1;
}

CJQWCommandBar* CJQWRibbonSystemPopupBarPage::Clone(BOOL recursive) const
{
    auto* bar = static_cast<CJQWRibbonSystemPopupBarPage*>(RUNTIME_CLASS(CJQWRibbonSystemPopupBarPage)->CreateObject());
    bar->SetCommandBars(GetCommandBars());
    bar->Copy(this, recursive);
    return bar;
}

// ---- Bottom buttons, list items, caption --------------------------------------------------------

CSize CJQWRibbonControlSystemPopupBarButton::GetSize(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    // The same call measures with FALSE and paints with TRUE in Draw, which keeps the size in step
    // with what is drawn.
    return manager ? manager->DrawControlToolBarParent(dc, this, FALSE) : CSize(0, 0);
}

void CJQWRibbonControlSystemPopupBarButton::Draw(CDC* dc)
{
    // The picture holds two states, 0 for normal and 1 for selected. Without a picture only the
    // button's content is drawn.
    if (CJQWOffice2007Image* image = GetOffice2007ImageSet()->IsValid() ? GetOffice2007ImageSet()->GetImage(u"RIBBONSYSTEMMENUBUTTON") : nullptr)
        image->DrawImage(dc, m_rcControl, image->GetSource(GetSelected() ? 1 : 0, 2), CRect(2, 2, 2, 2), kTransparent);
    if (CJQWPaintManager* manager = GetPaintManager())
        manager->DrawControlToolBarParent(dc, this, TRUE);
}

CJQWControl* CJQWRibbonControlSystemPopupBarButton::Clone(BOOL deep) const
{
    return CloneAs(this, deep);
}

CJQWRibbonControlSystemPopupBarListItem::CJQWRibbonControlSystemPopupBarListItem()
{
    m_nWidth = 300;
    m_nHeight = 21;
}

void CJQWRibbonControlSystemPopupBarListItem::Draw(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return;
    manager->DrawRectangle(dc->GetSafeHdc(), m_rcControl, GetPaintState());
    dc->SetTextColor(manager->GetControlTextColor(this));
    dc->SetBkMode(TRANSPARENT);
    CRect text(m_rcControl.left + 7, m_rcControl.top, m_rcControl.right, m_rcControl.bottom);
    // DT_NOPREFIX is not given, so an ampersand in the caption underlines the character after it
    // instead of being shown.
    dc->DrawText(GetCaption(), &text, DT_SINGLELINE | DT_VCENTER);
}

CJQWControl* CJQWRibbonControlSystemPopupBarListItem::Clone(BOOL deep) const
{
    return CloneAs(this, deep);
}

CJQWRibbonControlSystemPopupBarListCaption::CJQWRibbonControlSystemPopupBarListCaption()
{
    m_dwFlags = 0x9A;
    m_nWidth = 300;
    m_nHeight = 27;
}

void CJQWRibbonControlSystemPopupBarListCaption::Draw(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return;
    CFont* old = dc->SelectObject(manager->GetCommandBarFont(m_pParent, TRUE));
    dc->SetTextColor(manager->GetControlTextColor(this));
    dc->SetBkMode(TRANSPARENT);
    const CRect r = m_rcControl;
    CRect text(r.left + 7, r.top + 4, r.right, r.bottom - 5);
    dc->DrawText(GetCaption(), &text, DT_SINGLELINE);
    dc->SelectObject(old);
    // Two one-pixel lines, the second directly under the first, form an etched edge below the
    // text. At the default height of 27 they fall on rows 21 and 22 of the control.
    dc->FillSolidRect(r.left, r.bottom - 6, r.Width(), 1, RibbonColor(u"RecentFileListEdgeShadow", RGB(197, 197, 197)));
    dc->FillSolidRect(r.left, r.bottom - 5, r.Width(), 1, RibbonColor(u"RecentFileListEdgeHighLight", RGB(245, 245, 245)));
}

CJQWControl* CJQWRibbonControlSystemPopupBarListCaption::Clone(BOOL deep) const
{
    return CloneAs(this, deep);
}

// ---- Recent files -------------------------------------------------------------------------------

void CJQWRibbonControlSystemRecentFileList::SetRecentFileSource(const std::vector<CString>* (*source)())
{
    // Replaces the source for every list at once; null switches the lists off, and PrepareLayout
    // then leaves the existing entries as they are.
    g_recentFiles = source;
}

const std::vector<CString>* CJQWRibbonControlSystemRecentFileList::GetRecentFileList() const
{
    return g_recentFiles ? g_recentFiles() : nullptr;
}

// Replaces the entries directly behind this caption with fresh ones from the source. It relies on
// m_nIndex being the caption's current position in m_pControls.
void CJQWRibbonControlSystemRecentFileList::PrepareLayout(int)
{
    const std::vector<CString>* list = GetRecentFileList();
    if (!list || !m_pControls || !m_pParent)
        return;
    const int first = JQW_ID_RIBBON_FIRST_RECENT_FILE;
    const int count = int(list->size());
    // Entries of a longer list from last time go as well, so no stale file is offered.
    while (m_nIndex + 1 < m_pControls->GetCount()) {
        const int id = m_pControls->GetAt(m_nIndex + 1)->GetID();
        // The first control with an id outside the range ends the removal, so the menu's other
        // items stay. If there were 9 entries last time and there are 4 files now, the limit is
        // still first + 16 and all 9 go. Removing always at the same index works because the
        // following controls move up.
        if (id < first || id > first + std::max(count, kRecentFileIdRange))
            break;
        m_pControls->RemoveAt(m_nIndex + 1);
    }
    // While customizing, the caption stands alone, shown and enabled so it can be handled, and no
    // file entries are added.
    if (m_pParent->IsCustomizeMode()) {
        SetHideFlags(0);
        SetEnabled(TRUE);
        return;
    }
    int at = m_nIndex + 1;
    for (int i = 0; i < count; ++i) {
        const CString& path = (*list)[size_t(i)];
        if (path.IsEmpty())
            continue;
        auto* item = new CJQWRibbonControlSystemPopupBarListItem;
        // The id follows the index in the list, while the position advances only for entries
        // really added. For a list of "a", an empty string and "c", the two items stand side by
        // side with ids first and first + 2, so id minus first still finds the path.
        m_pControls->Add(item, first + i, CString(), at++, TRUE);
        item->SetCaption(JQWEntryCaption(path.Left(260), i + 1));
        item->SetFlags(0x48);
        // The tooltip carries the whole path, since the caption is made from at most 260
        // characters of it.
        item->SetTooltip(path);
        item->SetDescription(CString());
    }
}

// The list may only be dropped on a popup; for other bars, or none, the drop effect is cleared as
// well as refused.
BOOL CJQWRibbonControlSystemRecentFileList::CanDropOnBar(CJQWCommandBar* bar, CPoint, int& effect)
{
    if (bar && bar->IsPopupBar())
        return TRUE;
    effect = 0;
    return FALSE;
}

CJQWControl* CJQWRibbonControlSystemRecentFileList::Clone(BOOL deep) const
{
    return CloneAs(this, deep);
}
