/*
 * Builds and keeps the ordered list of controls that a command bar shows. Controls come in through
 * `Add`, which binds an action or a bare id and hands over to `InsertControl`, or through
 * `AddMenuItem`, which turns one item of a Windows menu into a control and lets the site window
 * change or supply it. The list owns one reference to each control, and `RefreshIndexes` must run
 * after a change of order because controls store their own position, which `Remove` relies on. A
 * second collection of deep clones can be held as the original state, against which `IsChanged`
 * compares. Temporary controls are left out of copies and comparisons.
 */
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/ControlCustom.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/ControlGallery.h"
#include "toolkit/commandbars/SpecialControls.h"

#include "platform/framework/Menu.h"
#include "platform/framework/Wnd.h"
#include "platform/user/Menu.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/ControlButton.h"

#include <vector>

namespace {

// The window asked to make controls and popup bars: the command bars' site, else the owner site of
// the bar being filled.
CWnd* CreationSite(const CJQWControls* controls)
{
    // A site counts only while it has a window handle, since callers send it messages. A null
    // result is normal, and the callers then create the object themselves.
    if (CJQWCommandBars* bars = controls->GetCommandBars())
        if (CWnd* site = bars->GetSite(); site && site->GetSafeHwnd())
            return site;
    CJQWCommandBar* bar = controls->GetParent();
    CWnd* site = bar ? bar->GetOwnerSite() : nullptr;
    return site && site->GetSafeHwnd() ? site : nullptr;
}

} // namespace

// `Duplicate` makes its copy through the runtime class, so a derived collection needs its own
// entry here, or its copies come out as the base class.
IMPLEMENT_DYNCREATE(CJQWControls, CCmdTarget)
IMPLEMENT_DYNCREATE(CJQWOriginalControls, CJQWControls)

CJQWControls::CJQWControls() = default;

// Overrides in derived classes no longer run at this point, so `RemoveAll` notifies through this
// class's own `OnControlRemoved`.
CJQWControls::~CJQWControls()
{
    RemoveAll();
    SetOriginalControls(nullptr);
}

// The bar's command bars win over the collection's own pointer. The pointer serves collections
// without a bar, such as the ones `CreateOriginalControls` and `Duplicate` make.
CJQWCommandBars* CJQWControls::GetCommandBars() const
{
    if (m_pParent)
        if (CJQWCommandBars* bars = m_pParent->GetCommandBars())
            return bars;
    return m_pCommandBars;
}

// Looks for the nearest action list: this collection's own, then that of the bar and its parent
// bars going outwards, then the command bars' list if actions are enabled. On null, callers give
// the control a plain id instead.
CJQWControlActions* CJQWControls::GetActions() const
{
    if (m_pActions)
        return m_pActions;
    for (CJQWCommandBar* bar = m_pParent; bar; bar = bar->GetParentBar())
        if (CJQWControls* controls = bar->GetControls(); controls && controls != this && controls->m_pActions)
            return controls->m_pActions;
    if (CJQWCommandBars* bars = GetCommandBars(); bars && bars->IsActionsEnabled())
        return bars->GetActions();
    return nullptr;
}

void CJQWControls::SetParent(CJQWCommandBar* bar)
{
    m_pParent = bar;
    // An empty collection skips the refresh, so the new bar gets no `OnControlsChanged` call from
    // here.
    if (!m_arrControls.empty())
        RefreshIndexes();
}

CJQWControl* CJQWControls::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_arrControls[size_t(index)] : nullptr;
}

// Restores the rule that a control's stored index equals its place in the array and that its
// parent bar is this collection's bar. It renumbers the whole list, then tells the bar once.
void CJQWControls::RefreshIndexes()
{
    for (size_t i = 0; i < m_arrControls.size(); ++i) {
        m_arrControls[i]->SetIndexAndCollection(int(i), this);
        m_arrControls[i]->SetParentBar(m_pParent);
    }
    if (m_pParent)
        m_pParent->OnControlsChanged();
}

void CJQWControls::OnControlAdded(CJQWControl*)
{
    RefreshIndexes();
}

void CJQWControls::OnControlRemoved(CJQWControl* control)
{
    // Clearing the collection first makes `GetControls()` differ from this list, so a nested
    // `Remove` of the same control returns at once. The old index is kept, and the parent bar is
    // cleared only after `OnRemoved` has run.
    control->SetIndexAndCollection(control->GetIndex(), nullptr);
    control->OnRemoved();
    control->SetParentBar(nullptr);
    RefreshIndexes();
}

// Takes over the caller's reference: none is added here, and removal releases one. A `before`
// outside the list appends, so with three controls both -1 and 3 append, while 1 moves the last
// two up.
CJQWControl* CJQWControls::InsertControl(CJQWControl* control, int before)
{
    if (!control)
        return nullptr;
    if (before < 0 || before >= GetCount())
        m_arrControls.push_back(control);
    else
        m_arrControls.insert(m_arrControls.begin() + before, control);
    // Index 0 is provisional. It attaches the control to this collection before the notification,
    // and `RefreshIndexes` then sets the real position.
    control->SetIndexAndCollection(0, this);
    OnControlAdded(control);
    return control;
}

CJQWControl* CJQWControls::AddClone(const CJQWControl* control, int before, BOOL deep)
{
    return control ? InsertControl(control->Clone(deep), before) : nullptr;
}

namespace {

// The decimal number at the start of `text` (after optional blanks), 0 when there is none.
int ParseDecimal(const CString& text)
{
    int i = 0;
    const int n = text.GetLength();
    while (i < n && text.GetAt(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.GetAt(i) == u'-' || text.GetAt(i) == u'+'))
        negative = text.GetAt(i++) == u'-';
    long long value = 0;
    for (; i < n && text.GetAt(i) >= u'0' && text.GetAt(i) <= u'9'; ++i) {
        value = value * 10 + (text.GetAt(i) - u'0');
        // Checked after each digit, so the 64-bit value can't overflow however long the text is.
        // Too large a number gives 0, which the caller treats as no number.
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return int(negative ? -value : value);
}

// Limits which ids get a new action on demand. An action that already exists under an excluded id
// is still found and used by `Add`.
bool MayHaveAction(int id)
{
    return id > 0 && id <= 0xFFFFFFE && !(id >= 9100 && id <= 9299) && !(id >= 35000 && id <= 35003);
}

constexpr int kMenuFirstMru = 57616;
constexpr int kMenuFirstOleVerb = 57872;

// A button by its id: the list placeholders have classes of their own. Menus name the recent
// files and the object verbs by the class library's command ids.
CJQWControl* CreateButtonOfId(int id, const CString& text, bool fromMenu)
{
    switch (id) {
    case JQW_ID_WINDOWLIST:
        return new CJQWControlWindowList;
    case JQW_ID_TOOLBARLIST:
        return new CJQWControlToolbars;
    case JQW_ID_WORKSPACE_ACTIONS:
        // The tab workspace lives above the bars; its placeholder is found by class name when the
        // program links it.
        if (const CRuntimeClass* actions = CRuntimeClass::FromName("CJQWControlWorkspaceActions")) {
            // The class is looked up by name, so its type isn't certain. An object that isn't a
            // control is deleted, and a plain button takes its place.
            CObject* object = actions->CreateObject();
            if (auto* control = dynamic_cast<CJQWControl*>(object))
                return control;
            delete object;
        }
        return new CJQWControlButton;
    default:
        break;
    }
    if (id == (fromMenu ? kMenuFirstMru : int(JQW_ID_FILE_MRU)))
        return new CJQWControlRecentFileList;
    // Both the id and the placeholder text must match; an ordinary item that merely has this id
    // becomes a normal button.
    if (fromMenu && id == kMenuFirstOleVerb && text == CString(u"<<OLE VERBS GO HERE>>"))
        return new CJQWControlOleItems;
    return new CJQWControlButton;
}

// The controls of types 5-11 that have a class of their own; null for other types.
CJQWControl* CreateFieldOfType(int type)
{
    switch (type) {
    case JQW_CONTROL_COMBO:
        return new CJQWControlComboBox;
    case JQW_CONTROL_EDIT:
        return new CJQWControlEdit;
    case JQW_CONTROL_LABEL:
        return new CJQWControlLabel;
    case JQW_CONTROL_CHECKBOX:
        return new CJQWControlCheckBox;
    case JQW_CONTROL_GALLERY:
        return new CJQWControlGallery;
    case JQW_CONTROL_RADIO:
        return new CJQWControlRadioButton;
    default:
        return nullptr;
    }
}

} // namespace

// A control that already has an action keeps it, and `id` is then ignored. Otherwise an existing
// action is used or a new one made where `MayHaveAction` allows it. For example, 35003 without an
// existing action only sets the id, while 35004 gets a new action if there is an action list.
CJQWControl* CJQWControls::Add(CJQWControl* control, int id, const CString& parameter, int before, BOOL temporary)
{
    if (!control)
        return nullptr;
    control->SetParameter(parameter);
    control->SetTemporary(temporary);
    if (!control->GetAction()) {
        CJQWControlActions* actions = GetActions();
        CJQWControlAction* action = actions ? actions->FindAction(id) : nullptr;
        if (!action && actions && MayHaveAction(id))
            action = actions->Add(id);
        if (action)
            control->SetAction(action);
        else
            control->SetID(id);
    }
    return InsertControl(control, before);
}

CJQWControl* CJQWControls::AddOfType(int type, int id, const CString& parameter, int before, BOOL temporary)
{
    CJQWControl* control = nullptr;
    switch (type) {
    case JQW_CONTROL_BUTTON:
        control = CreateButtonOfId(id, CString(), false);
        break;
    case JQW_CONTROL_POPUP:
    case JQW_CONTROL_BUTTON_POPUP:
    case JQW_CONTROL_SPLIT_BUTTON_POPUP: {
        CJQWControlPopup* popup = CJQWControlPopup::CreateControlPopup(type);
        CJQWCommandBar* bar = nullptr;
        CMenu menu;
        CString title;
        HMENU submenu = nullptr;
        // The id may name a menu resource: its first submenu fills the popup and that submenu's
        // text becomes the caption. `menu` owns `submenu`, so the bar must be loaded before this
        // block ends.
        if (id > 0 && menu.LoadMenu(UINT(id))) {
            submenu = ::GetSubMenu(menu, 0);
            WCHAR text[256] = {};
            ::GetMenuStringW(menu, 0, text, 255, MF_BYPOSITION);
            title = text;
            popup->SetCaption(title);
        }
        if (id > 0) {
            // The site gets the first chance to supply the bar, and the registered factory is used
            // only if it gives no popup bar. `record.caption` points into `title`, which must stay
            // unchanged during the call.
            if (CWnd* site = CreationSite(this)) {
                JQW_COMMANDBAR_CREATE_RECORD record;
                record.popup = TRUE;
                record.caption = title.GetString();
                record.commandId = UINT(id);
                if (site->SendMessage(JQWM_CREATE_COMMANDBAR, 0, LPARAM(&record)) && record.commandBar
                    && record.commandBar->IsPopupBar())
                    bar = record.commandBar;
            }
        }
        if (!bar && JQWCommandBarServices().createPopupBar)
            bar = JQWCommandBarServices().createPopupBar(GetCommandBars());
        if (bar) {
            if (submenu)
                bar->LoadMenu(CMenu::FromHandle(submenu), TRUE);
            popup->SetCommandBar(bar);
            // Drops the creator's reference, so it must follow `SetCommandBar`.
            bar->InternalRelease();
        }
        control = popup;
        break;
    }
    case JQW_CONTROL_CUSTOM:
        // Keeps the button's type: the factory's number only picks the class.
        control = new CJQWControlCustom;
        break;
    default:
        control = CreateFieldOfType(type);
        if (!control)
            return nullptr;
        break;
    }
    if (type != JQW_CONTROL_CUSTOM)
        control->SetType(type);
    return Add(control, id, parameter, before, temporary);
}

void CJQWControls::Remove(CJQWControl* control)
{
    if (!control || control->GetControls() != this)
        return;
    if (control->GetSelected() && m_pParent)
        m_pParent->SetSelected(-1);
    const int index = control->GetIndex();
    // The stored index is checked against the array before erasing, so a stale index can't remove
    // a neighbour. Locked controls stay in the list.
    if (index < 0 || index >= GetCount() || m_arrControls[size_t(index)] != control || IsControlLocked(control))
        return;
    m_arrControls.erase(m_arrControls.begin() + index);
    OnControlRemoved(control);
    control->SetParentBar(nullptr);
    // This may destroy the control, so it comes last, and callers must not use the pointer
    // afterwards unless they hold a reference of their own.
    control->InternalRelease();
}

void CJQWControls::RemoveAt(int index)
{
    Remove(GetAt(index));
}

void CJQWControls::RemoveAll()
{
    // Runs backwards so that erasing doesn't shift the entries still to be visited. Locked
    // controls survive, so the list may not be empty afterwards.
    for (int i = GetCount() - 1; i >= 0; --i) {
        CJQWControl* control = m_arrControls[size_t(i)];
        if (IsControlLocked(control))
            continue;
        m_arrControls.erase(m_arrControls.begin() + i);
        // Notified as for a single removal: a collection that keeps its controls elsewhere too
        // (the ribbon's groups, its quick-access list) lets go of them there.
        OnControlRemoved(control);
        control->SetParentBar(nullptr);
        control->InternalRelease();
    }
    RefreshIndexes();
}

// Type 0 and id -1 match anything. The search goes depth first: a popup's own controls are tried
// before its next sibling. `visibleOnly` filters matches, not the descent, so a visible control
// inside a hidden popup can still be found.
CJQWControl* CJQWControls::FindControl(int type, int id, BOOL visibleOnly, BOOL recursive) const
{
    for (CJQWControl* control : m_arrControls) {
        if ((type == 0 || control->GetType() == type) && (id == -1 || control->GetID() == id)
            && (!visibleOnly || control->IsVisible()))
            return control;
        if (recursive)
            if (CJQWCommandBar* child = control->GetCommandBar())
                if (CJQWControl* found = child->GetControls()->FindControl(type, id, visibleOnly, TRUE))
                    return found;
    }
    return nullptr;
}

// The first match in list order wins. `PtInRect` leaves out the right and bottom edges, so a point
// on the border of two touching controls belongs to one of them.
CJQWControl* CJQWControls::HitTest(CPoint point) const
{
    for (CJQWControl* control : m_arrControls)
        if (control->IsVisible() && control->GetRect().PtInRect(point))
            return control;
    return nullptr;
}

int CJQWControls::GetVisibleCount(BOOL strict) const
{
    int count = 0;
    for (CJQWControl* control : m_arrControls)
        if (control->IsVisible(strict ? 0u : DWORD(jqwHideWrap)))
            ++count;
    return count;
}

// Steps from `start` and wraps round once. With three eligible controls, start 2 and direction 1
// go to index 3, which wraps to 0. From -1 the search begins at the first or last control and
// doesn't wrap, so it returns -1 if nothing fits.
int CJQWControls::GetNext(int start, int direction, BOOL skipFlagged, BOOL skipTemporary, BOOL strict) const
{
    const int count = GetCount();
    if (count == 0 || direction == 0)
        return -1;
    const DWORD mask = strict ? jqwHideScroll : (jqwHideScroll | jqwHideWrap | jqwHideCustomize);
    const bool fromNone = start == -1;
    int index = (start == -1 && direction == -1) ? count - 1 : start + direction;
    int runOvers = 0;
    // The bound ends the loop even when a `direction` larger than one steps over `start`.
    for (int steps = 0; steps <= 2 * count + 1; ++steps) {
        if (index >= count || index < 0) {
            ++runOvers;
            if (runOvers > 1 || fromNone)
                return -1;
            index = index >= count ? 0 : count - 1;
        }
        // After a full circle `start` is returned without being tested, so the caller may get back
        // a control that is hidden or flagged.
        if (index == start)
            return start;
        const CJQWControl* control = m_arrControls[size_t(index)];
        if (control->IsVisible(mask) && !(skipFlagged && (control->GetFlags() & jqwFlagSkipFocus))
            && !(skipTemporary && control->IsTemporary()))
            return index;
        index += direction;
    }
    return -1;
}

CJQWControl* CJQWControls::SetControlType(CJQWControl* control, int type)
{
    if (!control || control->GetControls() != this)
        return nullptr;
    return SetControlType(control->GetIndex(), type);
}

// Popup types change into one another in place, keeping the object. Other changes build a new
// control, so callers must go on with the returned pointer; the old one is released.
CJQWControl* CJQWControls::SetControlType(int index, int type)
{
    CJQWControl* old = GetAt(index);
    if (!old)
        return nullptr;
    auto isPopup = [](int t) { return t >= JQW_CONTROL_POPUP && t <= JQW_CONTROL_SPLIT_BUTTON_POPUP; };
    if (isPopup(old->GetType()) && isPopup(type)) {
        old->SetType(type);
        return old;
    }
    // The new control goes in right behind the old one and moves into its place when that is
    // removed: replacing index 2 inserts at 3, which then becomes 2.
    CJQWControl* control = Add(type, 0, CString(), index + 1, FALSE);
    if (!control)
        return nullptr;
    control->Copy(old, FALSE);
    // Set again after `Copy`, so that the requested type holds whatever was copied from the old
    // control.
    control->SetType(type);
    Remove(old);
    return control;
}

// Walks both lists in step and skips temporary controls on either side. A, temporary, B equals A,
// B; but A, B against A fails because one list ends first.
BOOL CJQWControls::Compare(const CJQWControls* other) const
{
    if (!other)
        return FALSE;
    int i = 0, j = 0;
    const int n = GetCount(), m = other->GetCount();
    for (;;) {
        while (i < n && m_arrControls[size_t(i)]->IsTemporary())
            ++i;
        while (j < m && other->m_arrControls[size_t(j)]->IsTemporary())
            ++j;
        if (i >= n || j >= m)
            return i >= n && j >= m;
        if (!m_arrControls[size_t(i)]->Compare(other->m_arrControls[size_t(j)]))
            return FALSE;
        ++i;
        ++j;
    }
}

BOOL CJQWControls::IsChanged() const
{
    // Without stored originals the collection counts as changed.
    return !m_pOriginalControls || !Compare(m_pOriginalControls);
}

void CJQWControls::CreateOriginalControls()
{
    auto* original = new CJQWOriginalControls;
    original->SetCommandBars(GetCommandBars());
    for (CJQWControl* control : m_arrControls)
        if (!control->IsTemporary())
            original->AddClone(control, -1, TRUE);
    SetOriginalControls(original);
    // `SetOriginalControls` has taken its own reference, so the one from `new` is given up here.
    original->InternalRelease();
}

void CJQWControls::SetOriginalControls(CJQWOriginalControls* controls)
{
    // The new reference is taken before the old one is dropped, so setting the same collection
    // again can't destroy it.
    if (controls)
        controls->InternalAddRef();
    if (m_pOriginalControls)
        m_pOriginalControls->InternalRelease();
    m_pOriginalControls = controls;
}

// The copy has the same runtime class, no parent bar and no temporary controls, and the caller
// owns its reference. The stored originals are duplicated too, so the copy can be compared with
// them by itself.
CJQWControls* CJQWControls::Duplicate(BOOL deep) const
{
    auto* copy = static_cast<CJQWControls*>(GetRuntimeClass()->CreateObject());
    copy->SetCommandBars(GetCommandBars());
    for (CJQWControl* control : m_arrControls)
        if (!control->IsTemporary())
            copy->AddClone(control, -1, deep);
    if (m_pOriginalControls) {
        auto* original = static_cast<CJQWOriginalControls*>(m_pOriginalControls->Duplicate(deep));
        copy->SetOriginalControls(original);
        original->InternalRelease();
    }
    return copy;
}

CJQWControl* CJQWControls::AddMenuItem(CMenu* menu, int position)
{
    if (!menu || !menu->GetSafeHmenu())
        return nullptr;
    const HMENU handle = menu->GetSafeHmenu();
    HMENU submenu = ::GetSubMenu(handle, position);
    int id = submenu ? 0 : int(::GetMenuItemID(handle, position));
    // The default item is asked for by position, disabled ones included. Without one Windows
    // returns -1, which equals no valid position.
    const BOOL defaultItem = int(::GetMenuDefaultItem(handle, TRUE, GMDI_USEDISABLED)) == position;
    if (!submenu && id == JQW_ID_MDI_WINDOWLIST_ITEM)
        return nullptr;

    WCHAR buffer[512] = {};
    ::GetMenuStringW(handle, UINT(position), buffer, 511, MF_BYPOSITION);
    CString text = buffer;
    if (submenu) {
        // A submenu has no command id of its own, so its text may carry one after a tab:
        // "Shapes\t1234" gives id 1234 and the caption "Shapes". If no number follows the tab, the
        // text stays whole and the id stays 0.
        const int tab = text.Find(u'\t');
        if (tab > 0) {
            const int number = ParseDecimal(text.Mid(tab + 1));
            if (number != 0) {
                id = number;
                text = text.Left(tab);
            }
        }
    }

    int type = submenu ? JQW_CONTROL_POPUP : JQW_CONTROL_BUTTON;
    int style = 0;
    CWnd* site = CreationSite(this);
    JQW_CONTROL_CREATE_RECORD record;
    record.commandId = UINT(id);
    record.index = position;
    record.menu = menu;
    record.commandBar = m_pParent;
    record.caption = text;
    record.controlType = type;
    CJQWControl* control = nullptr;
    // The record works both ways: on a nonzero answer the site's id, caption, type and style
    // replace the menu's. If it also supplies a control, creation is skipped, and type and style
    // aren't applied to that control.
    if (site && site->SendMessage(JQWM_CREATE_CONTROL, 0, LPARAM(&record))) {
        id = int(record.commandId);
        text = record.caption;
        type = record.controlType;
        style = record.buttonStyle;
        control = record.control;
    }
    if (!control) {
        if (type >= JQW_CONTROL_POPUP && type <= JQW_CONTROL_SPLIT_BUTTON_POPUP) {
            CJQWControlPopup* popup = CJQWControlPopup::CreateControlPopup(type);
            CJQWCommandBar* bar = nullptr;
            CString title = StripMnemonics(text);
            if (site) {
                JQW_COMMANDBAR_CREATE_RECORD barRecord;
                barRecord.popup = TRUE;
                barRecord.caption = title.GetString();
                barRecord.commandId = UINT(id);
                if (site->SendMessage(JQWM_CREATE_COMMANDBAR, 0, LPARAM(&barRecord)) && barRecord.commandBar
                    && barRecord.commandBar->IsPopupBar()) {
                    bar = barRecord.commandBar;
                    // A site that gives the bar may rename the item too (D357).
                    if (barRecord.caption && title != CString(barRecord.caption)) {
                        text = barRecord.caption;
                        title = StripMnemonics(text);
                    }
                }
            }
            if (!bar && JQWCommandBarServices().createPopupBar)
                bar = JQWCommandBarServices().createPopupBar(GetCommandBars());
            if (bar) {
                bar->SetTitle(title);
                if (submenu) {
                    bar->LoadMenu(CMenu::FromHandle(submenu), FALSE);
                } else if (id > 0) {
                    // Reached when the item has no submenu but the site made it a popup: its id is
                    // then tried as a menu resource. `loaded` owns the submenu, so the bar is
                    // filled while it is still in scope.
                    CMenu loaded;
                    if (loaded.LoadMenu(UINT(id)))
                        if (HMENU first = ::GetSubMenu(loaded, 0))
                            bar->LoadMenu(CMenu::FromHandle(first), FALSE);
                }
                popup->SetCommandBar(bar);
                bar->InternalRelease();
            }
            control = popup;
        } else if (type == JQW_CONTROL_BUTTON) {
            control = CreateButtonOfId(id, text, true);
        } else if (!(control = CreateFieldOfType(type))) {
            // A type from the site that has no class here ends the call, and nothing is added.
            return nullptr;
        }
        control->SetType(type);
        control->SetStyle(style);
    }
    if (!control->GetAction()) {
        CJQWControlActions* actions = GetActions();
        CJQWControlAction* action = actions ? actions->FindAction(id) : nullptr;
        // Unlike `Add`, this makes actions for the ids that `MayHaveAction` excludes too, 9100 for
        // instance.
        if (!action && actions && id > 0 && id < 0xFFFFFFF)
            action = actions->Add(id);
        if (action) {
            control->SetAction(action);
            // An action can serve several controls, so the menu text only fills in a missing
            // caption and never replaces an existing one.
            if (!action->HasCaption())
                action->SetCaption(text);
        } else {
            control->SetID(id);
            control->SetCaption(text);
        }
    }
    if (defaultItem)
        control->SetDefaultItem(TRUE);
    m_arrControls.push_back(control);
    // The control is appended whatever its menu position: in a list that already holds two
    // controls, menu item 0 gets index 2. `record.index` still names the menu position.
    control->SetIndexAndCollection(GetCount() - 1, this);
    OnControlAdded(control);
    // Sent last, when the control has its action or id, its index and its bar, so the site sees it
    // complete. This happens for controls the site supplied as well.
    if (site) {
        record.control = control;
        site->SendMessage(JQWM_CONTROL_CREATED, 0, LPARAM(&record));
    }
    return control;
}
