/*
 * Manages the quick-access toolbar: which commands are on it, the menus that change it, the popup
 * for commands that do not fit, and the stored list. A command sits in two collections at once,
 * the quick-access one and the ribbon's own, and adding to the first or removing from either
 * carries over to the other. Menu items only remember the control they concern; the change itself
 * happens when the execute notification reaches the ribbon. Changes in bulk suppress the layout
 * while they add and lay out once at the end. Functions that create a popup hand its reference to
 * the caller.
 */
#include "toolkit/ribbon/RibbonQuickAccess.h"

#include "ToolkitCustomizeResources.h"
#include "ToolkitRibbonResources.h"

#include "platform/framework/DC.h"
#include "platform/user/Dialog.h"
#include "platform/user/MessageBox.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/SpecialControls.h"
#include "toolkit/controls/persist/PropExchange.h"
#include "toolkit/drawing/ResourceManager.h"
#include "toolkit/ribbon/RibbonTab.h"

#include <algorithm>
#include <utility>
#include <vector>

IMPLEMENT_DYNCREATE(CJQWRibbonQuickAccessControls, CJQWControls)
IMPLEMENT_DYNCREATE(CJQWRibbonBarControlQuickAccessPopup, CJQWControlPopup)

namespace {

// Names the ribbon's table of menus and texts, so that every program using the ribbon links it.
void LinkRibbonResources()
{
    // The volatile pointers keep the compiler from dropping the references to the tables, which
    // nothing else in this function uses.
    static const void* volatile table = &ToolkitRibbonResources;
    static const void* volatile customize = &ToolkitCustomizeResources; // "Customize"
    (void)table;
    (void)customize;
}

// Climbs to the root bar, so it also finds the ribbon from a nested popup. Gives null for no bar
// or for a root of another kind.
CJQWRibbonBar* RibbonOf(const CJQWCommandBar* bar)
{
    return bar ? dynamic_cast<CJQWRibbonBar*>(bar->GetRootParentBar()) : nullptr;
}

} // namespace

// ---- The two collections ------------------------------------------------------------------------

int CJQWRibbonQuickAccessControls::Find(const CJQWControl* control) const
{
    // Compares addresses, not ids: a clone of a command on the toolbar is not found here.
    // FindDuplicate is the search for an equal command.
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i) == control)
            return i;
    return -1;
}

CJQWControl* CJQWRibbonQuickAccessControls::FindDuplicate(const CJQWControl* control) const
{
    if (!control)
        return nullptr;
    // Hidden by the program counts; a command pushed into the overflow is still on the toolbar.
    for (int i = 0; i < GetCount(); ++i) {
        // Equal means the same id and the same type, so a button and a popup with one id can both
        // be present. Commands carrying jqwHideGeneric are passed over; other hide flags make no
        // difference.
        CJQWControl* command = GetAt(i);
        if (command->GetID() == control->GetID() && (command->GetHideFlags() & jqwHideGeneric) == 0
            && command->GetType() == control->GetType())
            return command;
    }
    return nullptr;
}

void CJQWRibbonQuickAccessControls::Remove(CJQWControl* control)
{
    // A control that is not here is ignored, which ends the round trip when the ribbon's
    // collection passes a removal back after the control has already left.
    const int index = Find(control);
    if (index < 0)
        return;
    // Keeps the control alive until the end of the function, as both collections may let go of it
    // during the removal.
    control->InternalAddRef();
    // The base removal finds the control through its index in this collection.
    control->SetIndexAndCollection(index, this);
    CJQWControls::Remove(control);
    control->InternalRelease();
}

void CJQWRibbonQuickAccessControls::RemoveAll()
{
    // Works from the end, so the remaining commands keep their indexes, and reads the count afresh
    // because each removal also runs the ribbon's side.
    while (GetCount() > 0)
        Remove(GetAt(GetCount() - 1));
}

// Mirrors a new command into the ribbon's own controls, where it is laid out and drawn with the
// rest. Without a ribbon as parent the command stays in this collection alone.
void CJQWRibbonQuickAccessControls::OnControlAdded(CJQWControl* control)
{
    auto* ribbon = dynamic_cast<CJQWRibbonBar*>(GetParent());
    if (!ribbon)
        return;
    // In order at the front of the ribbon's controls, after the system button.
    const int index = ribbon->GetSystemButton() ? GetCount() : GetCount() - 1;
    // The second collection needs a reference of its own, since each one lets go of the control
    // separately.
    control->InternalAddRef();
    ribbon->GetControls()->InsertControl(control, index);
    // During a bulk change the caller runs the layout itself once all commands are in.
    if (ribbon->IsQuickAccessLayoutSuppressed())
        return;
    ribbon->OnIdleUpdate();
    ribbon->OnRecalcLayout();
}

// The other half of the mirroring: takes the command out of the ribbon's controls too. The search
// is by address, and finding nothing is normal when the removal started on that side.
void CJQWRibbonQuickAccessControls::OnControlRemoved(CJQWControl* control)
{
    CJQWRibbonBar* ribbon = dynamic_cast<CJQWRibbonBar*>(GetParent());
    CJQWControls* controls = ribbon ? ribbon->GetControls() : nullptr;
    // Still in the ribbon's controls unless the removal began there.
    for (int i = 0; controls && i < controls->GetCount(); ++i)
        if (controls->GetAt(i) == control) {
            // A control stores one index and one collection although it is in two, so it must be
            // pointed at the ribbon's collection before that one can remove it.
            control->SetIndexAndCollection(i, controls);
            controls->Remove(control);
            break;
        }
    // Cuts the link to the collection but leaves the index alone, so a control that outlives the
    // removal does not refer to a list it has left.
    control->SetIndexAndCollection(control->GetIndex(), nullptr);
    if (ribbon)
        ribbon->OnRecalcLayout();
}

BOOL CJQWRibbonControls::IsControlLocked(CJQWControl* control) const
{
    // Locked controls are those the ribbon and its groups keep pointers to: the group's popup and
    // option buttons, the tab control, the quick-access menu and more buttons, and both scroll
    // buttons. While RemoveKept is at work nothing is locked, so the ribbon can take out its own
    // parts.
    if (!m_pRibbon || !control || m_nKeptRemovals > 0)
        return FALSE;
    if (CJQWRibbonGroup* group = control->GetRibbonGroup())
        if (control == static_cast<CJQWControl*>(group->GetControlGroupPopup()) || control == group->GetControlGroupOption())
            return TRUE;
    return control == static_cast<CJQWControl*>(m_pRibbon->GetControlTab()) || control == m_pRibbon->GetQuickAccessMenuButton()
        || control == m_pRibbon->GetQuickAccessMoreButton() || control == m_pRibbon->GetScrollButton(TRUE)
        || control == m_pRibbon->GetScrollButton(FALSE);
}

void CJQWRibbonControls::RemoveKept(CJQWControl* control)
{
    // A counter instead of a flag, so that a nested call does not bring the lock back before the
    // outer one is done.
    ++m_nKeptRemovals;
    Remove(control);
    --m_nKeptRemovals;
}

void CJQWRibbonControls::OnControlRemoved(CJQWControl* control)
{
    // Clears every other place that still refers to the control, namely its group, the ribbon's
    // system button and the quick-access collection, before the base class finishes the removal.
    control->SetIndexAndCollection(control->GetIndex(), nullptr);
    if (auto* ribbon = dynamic_cast<CJQWRibbonBar*>(GetParent())) {
        if (CJQWRibbonGroup* group = control->GetRibbonGroup())
            group->RemoveControl(control);
        if (control == ribbon->GetSystemButton())
            ribbon->ForgetSystemButton();
        // The test for membership stops the two collections from calling each other for ever when
        // the removal began on the quick-access side.
        if (CJQWRibbonQuickAccessControls* quick = ribbon->GetQuickAccessControls(); quick && quick->Contains(control))
            quick->Remove(control);
    }
    CJQWControls::OnControlRemoved(control);
}

// ---- Buttons and popups -------------------------------------------------------------------------

CJQWControl* CJQWRibbonBarControlQuickAccessPopup::Clone(BOOL deep) const
{
    auto* clone = new CJQWRibbonBarControlQuickAccessPopup;
    clone->Copy(this, deep);
    return clone;
}

BOOL CJQWRibbonBar::CControlQuickAccessButton::SetPopupOpen(BOOL open)
{
    // Builds the popup anew at each opening, so it reflects the current commands and settings.
    // Closing goes straight to the base class.
    if (open) {
        CJQWRibbonBar* ribbon = RibbonOf(GetParent());
        if (!ribbon)
            return FALSE;
        CJQWPopupBar* popup = m_bMore ? ribbon->CreateMorePopup() : ribbon->CreateContextMenu(this);
        SetCommandBar(popup);
        // Drops the reference that came with the new popup; from here on the control's command bar
        // link is what holds it.
        if (popup)
            popup->InternalRelease();
        // Reached after SetCommandBar(nullptr), so a failed creation leaves no popup from an
        // earlier opening behind.
        if (!popup)
            return FALSE;
    }
    return CJQWControlPopup::SetPopupOpen(open);
}

CJQWRibbonBar::CMorePopupToolBar::CMorePopupToolBar(CJQWRibbonBar* ribbon)
    : m_pRibbonBar(ribbon)
{
    SetCommandBars(ribbon->GetCommandBars());
}

void CJQWRibbonBar::CMorePopupToolBar::DrawBackground(CDC* dc)
{
    // Asks for the paint at every drawing instead of keeping it, as the plain paint is shared and
    // bound to a manager on each request.
    JQWGetRibbonPaint(GetPaintManager())->FillMorePopupToolBar(dc, this);
}

namespace {

// The toolbar's own drawing of a control: the quick-access buttons and a collapsed group's copy
// draw themselves; every other control as the toolbar's button, not as a menu item.
CSize MeasureOrDrawAsOnToolbar(CJQWPaintManager* manager, CDC* dc, CJQWControl* control, BOOL draw)
{
    // Without a paint manager every control falls back to its own measuring and drawing. The same
    // choice serves both passes, so a control is drawn by the code that measured it.
    if (dynamic_cast<CJQWRibbonBar::CControlQuickAccessButton*>(control) || dynamic_cast<CJQWRibbonGroupControlPopup*>(control)
        || !manager) {
        if (!draw)
            return control->GetSize(dc);
        control->Draw(dc);
        return control->GetRect().Size();
    }
    return manager->DrawControlToolBarParent(dc, control, draw);
}

} // namespace

// Flows the visible controls from left to right and breaks into a new row at the width limit. It
// stores each rectangle in its control, and DrawCommandBar depends on these, so it has to run
// before the first drawing. Both parameters are ignored; the limit comes from the width set in
// CreateMorePopup.
CSize CJQWRibbonBar::CMorePopupToolBar::CalcSize(int, DWORD)
{
    // Before the popup has a window the measuring uses the screen's DC.
    CClientDC dc(m_hWnd ? this : nullptr);
    CJQWPaintManager* manager = GetPaintManager();
    CFont* old = manager ? dc.SelectObject(manager->GetCommandBarFont(this)) : nullptr;
    UpdateShortcutTexts();
    const CRect borders = GetBorders();
    // The x position no control should pass, not a width: with 300 set and a right border of 3 it
    // is 297.
    const int limit = std::max(GetMRUWidth(), 1) - borders.right;
    int x = borders.left, y = borders.top, row = 0, right = borders.left;
    std::vector<std::pair<CJQWControl*, CSize>> line;
    // A row's controls share its height and are centred in it.
    auto finishRow = [&] {
        // Positions are final only when the row is complete, because its height is that of its
        // tallest control. In a row of 22 a control 16 high moves down by 3.
        for (auto& [control, size] : line) {
            const CRect rect = control->GetRect();
            control->SetRect(CRect(CPoint(rect.left, y + (row - size.cy) / 2), size));
            control->SetRowRect(CRect(borders.left, y, limit, y + row));
        }
        line.clear();
    };
    for (int i = 0; i < m_pControls->GetCount(); ++i) {
        CJQWControl* control = m_pControls->GetAt(i);
        if (!control->IsVisible())
            continue;
        const CSize size = MeasureOrDrawAsOnToolbar(manager, &dc, control, FALSE);
        // The first control of a row never wraps, so one wider than the limit gets a row to itself
        // instead of leaving an empty one. At a limit of 297, a control 23 wide at x = 280 would
        // end at 303 and moves down.
        const BOOL wrap = x > borders.left && x + size.cx > limit;
        if (wrap) {
            // Must run before y and row change, since the lambda reads both by reference to place
            // the row just ended.
            finishRow();
            y += row;
            x = borders.left;
            row = 0;
        }
        control->SetWrap(wrap);
        control->SetRect(CRect(CPoint(x, y), size));
        line.emplace_back(control, size);
        x += size.cx;
        row = std::max<int>(row, size.cy);
        // Remembers the widest row, so the popup shrinks to its contents when they need less than
        // the limit.
        right = std::max(right, x);
    }
    // The last row has no wrap after it and is finished here. With no visible control this does
    // nothing and the size is just the borders.
    finishRow();
    if (old)
        dc.SelectObject(old);
    return CSize(right + borders.right, y + row + borders.bottom);
}

void CJQWRibbonBar::CMorePopupToolBar::DrawCommandBar(CDC* dc, CRect clip)
{
    if (!dc)
        return;
    DrawBackground(dc);
    CJQWPaintManager* manager = GetPaintManager();
    // The same font as in CalcSize, or the texts would not match the measured rectangles.
    CFont* old = manager ? dc->SelectObject(manager->GetCommandBarFont(this)) : nullptr;
    for (int i = 0; i < m_pControls->GetCount(); ++i) {
        CJQWControl* control = m_pControls->GetAt(i);
        CRect meet;
        const CRect rect = control->GetRect();
        // Hidden controls got no place in CalcSize and are skipped, as are those wholly outside
        // the clip rectangle.
        if (control->IsVisible() && meet.IntersectRect(&rect, &clip))
            MeasureOrDrawAsOnToolbar(manager, dc, control, TRUE);
    }
    if (old)
        dc->SelectObject(old);
}

// Icon and button sizes are the ribbon's, so commands look the same here as on the toolbar they
// overflowed from.
CSize CJQWRibbonBar::CMorePopupToolBar::GetIconSize() const
{
    return m_pRibbonBar->GetIconSize();
}

CSize CJQWRibbonBar::CMorePopupToolBar::GetButtonSize() const
{
    return m_pRibbonBar->GetButtonSize();
}

CJQWRibbonBar::CControlQuickAccessCommand::CControlQuickAccessCommand(
    CJQWRibbonQuickAccessControls* controls, CJQWControl* defaultControl)
    : m_pQuickAccessControls(controls)
    , m_pDefaultControl(defaultControl)
{
    // Holds both objects for the life of the menu item, which has to reach them when it is
    // executed.
    m_pQuickAccessControls->InternalAddRef();
    m_pDefaultControl->InternalAddRef();
}

CJQWRibbonBar::CControlQuickAccessCommand::~CControlQuickAccessCommand()
{
    if (m_pMatch)
        m_pMatch->InternalRelease();
    m_pDefaultControl->InternalRelease();
    m_pQuickAccessControls->InternalRelease();
}

// Stores the toolbar command this item stands for and ties the check mark to it: checked means
// there is one. Null clears both.
void CJQWRibbonBar::CControlQuickAccessCommand::SetMatch(CJQWControl* command)
{
    // Adding the new reference before releasing the old one keeps the command alive when both are
    // the same object.
    if (command)
        command->InternalAddRef();
    if (m_pMatch)
        m_pMatch->InternalRelease();
    m_pMatch = command;
    if (GetChecked() != (command != nullptr)) {
        SetChecked(command != nullptr);
        RedrawParent();
    }
}

void CJQWRibbonBar::CControlQuickAccessCommand::Execute()
{
    // Holds the item until the function ends, because the base call may set off the closing of the
    // menu that contains it while members are still needed below.
    InternalAddRef();
    CJQWControlButton::Execute();
    if (!m_pMatch) {
        // Adds a copy, so the default stays as it was for later menus and for a reset.
        // jqwHideCustomize is cleared on the copy alone.
        CJQWControl* clone = m_pDefaultControl->Clone(TRUE);
        clone->SetHideFlags(clone->GetHideFlags() & ~jqwHideCustomize);
        m_pQuickAccessControls->Add(clone);
    } else {
        // The item's own reference keeps the match alive through the removal; SetMatch then drops
        // it and clears the check mark.
        m_pQuickAccessControls->Remove(m_pMatch);
        SetMatch(nullptr);
    }
    InternalRelease();
}

// ---- The ribbon's side --------------------------------------------------------------------------

BOOL CJQWRibbonBar::CanAddToQuickAccess(CJQWControl* control) const
{
    if (!control)
        return FALSE;
    // Duplicates are judged by id and type, so a clone already on the toolbar blocks its original
    // on the ribbon.
    if (!m_bAllowQuickAccessDuplicates && m_pQuickAccessControls->FindDuplicate(control))
        return FALSE;
    // The button of a collapsed group is judged by its id alone, before the jqwFlagNoMovable test
    // that decides for other controls.
    if (dynamic_cast<CJQWRibbonGroupControlPopup*>(control))
        return control->GetID() > 0;
    return (control->GetFlags() & jqwFlagNoMovable) == 0;
}

// Builds the menu for a right-clicked control or for the toolbar's drop-down button, and sets each
// item from the ribbon's state. Returns null without command bars, without a control for the
// quick-access menu, or when the menu resource does not load; otherwise the caller releases the
// popup.
CJQWPopupBar* CJQWRibbonBar::CreateContextMenu(CJQWControl* control)
{
    CWnd* site = GetSite();
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return nullptr;
    // With the quick-access toolbar hidden, the general toolbars menu is used, and no control is
    // needed for it.
    if (!m_bShowQuickAccess) {
        CJQWPopupBar* popup = bars->CreateToolbarsContextMenu();
        // Sent before the popup is shown, so the site can still change its contents. The
        // quick-access menu below does the same at its end.
        if (site && site->GetSafeHwnd())
            site->SendMessage(JQWM_TOOLBARS_CONTEXT_MENU, WPARAM(this), LPARAM(popup));
        return popup;
    }
    if (!control)
        return nullptr;
    // The drop-down button has its own menu resource, with the toolbar list in front; in the other
    // menu the list goes in at index 2.
    const BOOL dropDown = control->GetID() == JQW_ID_RIBBON_QUICKACCESS_POPUP;
    LinkRibbonResources();
    CMenu menu;
    if (!GetResourceManager()->LoadMenu(&menu, dropDown ? JQW_IDR_RIBBON_QUICKACCESS_MENU : JQW_IDR_RIBBON_CONTEXT_MENU))
        return nullptr;
    CMenu* items = menu.GetSubMenu(0);
    if (!items)
        return nullptr;
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(bars);
    popup->SetSite(site);
    popup->SetOwner(this);
    popup->LoadMenu(items, FALSE);
    CJQWControls* controls = popup->GetControls();
    if (CJQWControl* list = controls->Add(new CJQWControlToolbars, JQW_ID_TOOLBARLIST, CString(), dropDown ? 0 : 2))
        list->SetBeginGroup(TRUE);

    // In turn: the control is already on the toolbar, it may be added, it is fixed in place, and
    // the user may customize. The item states below are combinations of these four.
    const BOOL q = IsQuickAccessControl(control);
    const BOOL a = CanAddToQuickAccess(control);
    const BOOL f = (control->GetFlags() & jqwFlagNoMovable) != 0;
    const BOOL c = m_bAllowQuickAccessCustomization;
    CJQWOriginalControls* defaults = m_pQuickAccessControls->GetOriginalControls();
    const BOOL hasDefaults = defaults && defaults->GetCount() > 0;
    CJQWControl* placeholder = nullptr;
    for (int i = 0; i < controls->GetCount(); ++i) {
        CJQWControl* item = controls->GetAt(i);
        item->SetFlags(item->GetFlags() | jqwFlagNoUpdate);
        switch (item->GetID()) {
        case JQW_ID_RIBBON_QUICKACCESS_REMOVE:
            item->SetVisible(q && !f && c);
            // The tag carries the control's address to OnControlNotify. It holds no reference, so
            // the control has to stay alive until the command has run.
            item->SetTag(DWORD_PTR(control));
            break;
        case JQW_ID_RIBBON_QUICKACCESS_ADD:
            item->SetVisible(!q && !f && c);
            // A command that cannot be added, such as a duplicate, still shows the item, but
            // greyed.
            item->SetEnabled(a);
            item->SetTag(DWORD_PTR(control));
            break;
        case JQW_ID_RIBBON_QUICKACCESS_CUSTOMIZE:
            // Where commands cannot be customized the item takes another caption; if that text
            // does not load, the menu's own stays.
            if (!c) {
                CString text;
                if (GetResourceManager()->LoadString(text, JQW_IDS_RIBBON_CUSTOMIZE))
                    item->SetCaption(text);
            }
            break;
        case JQW_ID_RIBBON_QUICKACCESS_BELOW:
            // This item and the next are counterparts: the current position hides its own entry,
            // so at most one of them shows.
            item->SetVisible((q || f) && !m_bShowQuickAccessBelow);
            break;
        case JQW_ID_RIBBON_QUICKACCESS_ABOVE:
            item->SetVisible((q || f) && m_bShowQuickAccessBelow);
            break;
        case JQW_ID_RIBBON_MINIMIZE:
            item->SetVisible(m_bAllowMinimize);
            item->SetChecked(m_bMinimized);
            break;
        case JQW_ID_RIBBON_QUICKACCESS_COMMANDS:
            // Stays hidden and serves to mark the place where the default commands go in. They are
            // inserted after this loop, so the switch never sees them.
            item->SetVisible(FALSE);
            placeholder = item;
            break;
        case JQW_ID_RIBBON_QUICKACCESS_TITLE:
            item->SetVisible(c && hasDefaults);
            // Changing the type gives back the control to go on with, so the variable is replaced
            // before the next setting.
            item = controls->SetControlType(item, JQW_CONTROL_LABEL);
            item->SetDefaultItem(TRUE);
            break;
        default:
            break;
        }
    }
    if (placeholder && c && hasDefaults) {
        for (int i = 0; i < defaults->GetCount(); ++i) {
            CJQWControl* defaultControl = defaults->GetAt(i);
            auto* command = new CControlQuickAccessCommand(m_pQuickAccessControls, defaultControl);
            // Inserting at the placeholder's index pushes it down, and reading the index again
            // each time keeps the defaults in order: with the placeholder at 3, the first goes to
            // 3 and the second to 4.
            controls->Add(command, 0, CString(), placeholder->GetIndex(), TRUE);
            command->SetCaption(defaultControl->GetCaption());
            command->SetFlags(command->GetFlags() | jqwFlagNoUpdate);
            // Sets the check mark from what is on the toolbar now, and gives Execute the command
            // to remove.
            command->SetMatch(m_pQuickAccessControls->FindDuplicate(defaultControl));
        }
    }
    if (site && site->GetSafeHwnd())
        site->SendMessage(JQWM_TOOLBARS_CONTEXT_MENU, WPARAM(this), LPARAM(popup));
    return popup;
}

// Fills the popup with copies of the commands the layout pushed off the toolbar, marked
// jqwHideRibbonWrap; the originals stay in their collection.
CJQWPopupBar* CJQWRibbonBar::CreateMorePopup()
{
    auto* popup = new CMorePopupToolBar(this);
    popup->SetSite(GetSite());
    for (int i = 0; i < m_pQuickAccessControls->GetCount(); ++i) {
        CJQWControl* command = m_pQuickAccessControls->GetAt(i);
        if (command->GetHideFlags() & jqwHideRibbonWrap) {
            CJQWControl* clone = popup->GetControls()->AddClone(command, -1, FALSE);
            // The copy inherits the flag that hides the original and would stay invisible with it.
            clone->SetHideFlags(clone->GetHideFlags() & ~jqwHideRibbonWrap);
        }
    }
    // The menu button comes last, so customizing remains within reach from the overflow popup.
    CJQWControl* menu = popup->GetControls()->AddClone(m_pControlQuickAccess, -1, FALSE);
    menu->SetHideFlags(menu->GetHideFlags() & ~jqwHideRibbonWrap);
    // CalcSize reads this as the width at which rows wrap.
    popup->SetMRUWidth(300);
    return popup;
}

// Takes the point in client coordinates and converts it for tracking, so callers must not convert
// it themselves. Releases the popup whether or not it was shown.
void CJQWRibbonBar::ShowContextMenuAt(CPoint point, CJQWControl* control)
{
    if (!GetSafeHwnd())
        return;
    ClientToScreen(&point);
    CJQWPopupBar* popup = CreateContextMenu(control);
    if (!popup)
        return;
    if (popup->GetControls()->GetVisibleCount() > 0) {
        // The ribbon owns its quick-access menu, so that menu's commands come back to
        // OnControlNotify; the general toolbars menu belongs to the owner site.
        CWnd* owner = m_bShowQuickAccess ? static_cast<CWnd*>(this) : GetOwnerSite();
        CJQWCommandBars::TrackPopupBar(popup, TPM_RIGHTBUTTON, point.x, point.y, nullptr, nullptr, owner);
    }
    popup->InternalRelease();
}

void CJQWRibbonBar::OnContextMenu(CWnd*, CPoint point)
{
    // From the keyboard: the selected control, else the ribbon's top-left corner.
    CJQWControl* control = GetControls()->GetAt(GetSelected());
    CPoint client(0, 0);
    // A selected control takes precedence over the mouse position, and the menu opens at its lower
    // right corner.
    if (control)
        client = control->GetRect().BottomRight();
    else if (point.x != -1 || point.y != -1) {
        // The message brings screen coordinates, while hit testing and ShowContextMenuAt work in
        // client ones. Both values at -1 mean the keyboard, where there is no position to test.
        client = point;
        ScreenToClient(&client);
        control = GetControls()->HitTest(client);
    }
    if (control)
        ShowContextMenuAt(client, control);
}

// Carries out the menu's commands. Returns 1 for those handled here and 0 for the rest, including
// notifications other than execute.
LRESULT CJQWRibbonBar::OnControlNotify(WPARAM wParam, LPARAM lParam)
{
    auto* record = reinterpret_cast<JQW_CONTROL_NOTIFY_RECORD*>(lParam);
    if (!record || record->code != JQW_CN_EXECUTE)
        return 0;
    CJQWControl* item = record->control;
    auto* control = item ? reinterpret_cast<CJQWControl*>(item->GetTag()) : nullptr;
    switch (int(wParam)) {
    case JQW_ID_RIBBON_QUICKACCESS_REMOVE:
        if (control)
            m_pQuickAccessControls->Remove(control);
        return 1;
    case JQW_ID_RIBBON_QUICKACCESS_ADD: {
        if (!control)
            return 1;
        // Stops the layout that adding would start, as it is run once below, after the copy is
        // complete.
        m_bSuppressQuickAccessLayout = TRUE;
        CJQWControl* clone = control->Clone(TRUE);
        clone->SetBeginGroup(FALSE);
        // Clears all hide flags, so the copy does not inherit a hidden state from its place on the
        // ribbon.
        clone->SetHideFlags(0);
        const int style = control->GetType() == JQW_CONTROL_GALLERY ? 2 : 0;
        // Galleries take style 2 and everything else 0, whatever the original had; the setter is
        // skipped when nothing changes.
        if (clone->GetStyle() != style)
            clone->SetStyle(style);
        m_pQuickAccessControls->Add(clone);
        m_bSuppressQuickAccessLayout = FALSE;
        OnRecalcLayout();
        return 1;
    }
    case JQW_ID_RIBBON_QUICKACCESS_CUSTOMIZE:
        // The program supplies the dialog: the site gets the notification first, and a plain
        // WM_COMMAND follows if it answers 0. The test against this keeps the ribbon from sending
        // the message to itself.
        if (CWnd* site = GetOwnerSite(); site && site->GetSafeHwnd() && site != this)
            if (site->SendMessage(JQWM_CONTROL_NOTIFY, wParam, lParam) == 0)
                site->SendMessage(WM_COMMAND, wParam, 0);
        return 1;
    case JQW_ID_RIBBON_MINIMIZE:
        SetMinimized(!m_bMinimized);
        return 1;
    default:
        return 0;
    }
}

void CJQWRibbonBar::OnQuickAccessPosition(UINT id)
{
    // One handler for both position commands: any id other than the "below" one moves the toolbar
    // above.
    SetQuickAccessBelow(id == JQW_ID_RIBBON_QUICKACCESS_BELOW);
}

BOOL CJQWRibbonBar::ResetQuickAccessControls(BOOL ask)
{
    // Without a stored set of defaults nothing is asked or removed. The result is TRUE only when
    // the commands were really replaced, so a declined question gives FALSE too.
    CJQWOriginalControls* defaults = m_pQuickAccessControls->GetOriginalControls();
    if (!defaults)
        return FALSE;
    if (ask && GetResourceManager()->ShowMessage(JQW_IDS_RIBBON_QUICKACCESS_RESET, MB_YESNO | MB_ICONWARNING) != IDYES)
        return FALSE;
    m_bSuppressQuickAccessLayout = TRUE;
    m_pQuickAccessControls->RemoveAll();
    // Adds clones, which leaves the defaults untouched for the next reset.
    for (int i = 0; i < defaults->GetCount(); ++i)
        m_pQuickAccessControls->Add(defaults->GetAt(i)->Clone(TRUE));
    m_bSuppressQuickAccessLayout = FALSE;
    OnRecalcLayout();
    return TRUE;
}

// Reads or writes the command list. Loading replaces the current commands, so they are cleared
// first; saving leaves them in place.
void CJQWRibbonBar::ExchangeQuickAccess(CJQWPropExchange* section)
{
    m_bSuppressQuickAccessLayout = section->IsLoading();
    if (section->IsLoading())
        m_pQuickAccessControls->RemoveAll();
    try {
        // Names the base class so that its version runs, whatever the collection itself overrides.
        m_pQuickAccessControls->CJQWControls::DoPropExchange(section);
    } catch (...) {
        // The flag must be cleared before the error travels on, or later additions would go on
        // skipping their layout.
        m_bSuppressQuickAccessLayout = FALSE;
        throw;
    }
    // A stored list is data from outside: no more commands than a toolbar could ever hold.
    while (m_pQuickAccessControls->GetCount() > JQW_RIBBON_MAX_QUICKACCESS)
        m_pQuickAccessControls->Remove(m_pQuickAccessControls->GetAt(m_pQuickAccessControls->GetCount() - 1));
    // Cleared after the trimming; the update and layout then run once for the finished list.
    m_bSuppressQuickAccessLayout = FALSE;
    OnIdleUpdate();
    OnRecalcLayout();
}
