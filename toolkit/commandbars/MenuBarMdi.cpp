// The menu bar in a multiple-document frame: one set of controls per menu, switched as children
// become active, and a maximized child's system menu and window buttons on the bar.
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/MouseManager.h"

#include "platform/framework/DC.h"
#include "platform/framework/MdiWnd.h"
#include "platform/framework/Menu.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/gdi/Icon.h"
#include "platform/user/Resources.h"
#include "platform/user/Mdi.h"
#include "platform/user/Menu.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PaintManager.h"

#include <algorithm>

// ---- Per-menu controls --------------------------------------------------------------------------

CJQWMenuBarMDIMenuInfo::CJQWMenuBarMDIMenuInfo(CJQWCommandBars* bars, UINT menuId)
    : m_nMenuID(menuId)
{
    // The reference from new belongs to this object, and the destructor gives it back. Code that
    // puts another set in its place must release this one first, as SwitchMdiMenu does.
    m_pControls = new CJQWControls;
    m_pControls->SetCommandBars(bars);
    // The icon is looked up under the menu's own id and stays null when there is none. LoadIconW
    // hands out a shared icon, so the destructor does not destroy it.
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(menuId));
}

CJQWMenuBarMDIMenuInfo::~CJQWMenuBarMDIMenuInfo()
{
    // Drops this object's reference and no more: a bar showing the same controls holds its own,
    // and they live on there.
    if (m_pControls)
        m_pControls->InternalRelease();
}

CJQWMenuBarMDIMenus::~CJQWMenuBarMDIMenus()
{
    for (auto& [id, info] : m_map)
        info->InternalRelease();
}

CJQWMenuBarMDIMenuInfo* CJQWMenuBarMDIMenus::Lookup(UINT id) const
{
    // Uses find, not operator[], so asking for an unknown id does not insert a null entry that the
    // loops over the map would dereference.
    const auto it = m_map.find(id);
    return it == m_map.end() ? nullptr : it->second;
}

void CJQWMenuBarMDIMenus::SetAt(UINT id, CJQWMenuBarMDIMenuInfo* info)
{
    // For a new id operator[] creates a null slot, which is why the slot is tested before the
    // release.
    CJQWMenuBarMDIMenuInfo*& slot = m_map[id];
    if (slot && slot != info)
        slot->InternalRelease();
    slot = info;
}

void CJQWMenuBarMDIMenus::RemoveKey(UINT id)
{
    const auto it = m_map.find(id);
    if (it == m_map.end())
        return;
    // The release has to precede the erase, which invalidates the iterator.
    it->second->InternalRelease();
    m_map.erase(it);
}

// ---- Window buttons and the system menu ---------------------------------------------------------

CJQWMenuBar::CControlMDIButton::CControlMDIButton()
{
    m_dwFlags |= 0x1B;
}

void CJQWMenuBar::CControlMDIButton::Draw(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return;
    CFont marlett;
    // CreatePointFont takes tenths of a point, so the size shrinks as the resolution grows and the
    // glyph keeps its pixel height inside the fixed 16x16 button. At 96 dpi this gives (7680 + 48)
    // / 96 = 80, or 8 points; at 192 dpi (7680 + 96) / 192 = 40, or 4 points. Both are a little
    // under 11 pixels. The lower bound of 1 rules out a division by zero.
    const int dpi = std::max(dc->GetDeviceCaps(LOGPIXELSX), 1);
    marlett.CreatePointFont((80 * 96 + dpi / 2) / dpi, u"Marlett", dc);
    manager->DrawControlEntry(dc, this);
    CFont* old = dc->SelectObject(&marlett);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(manager->GetControlTextColor(this));
    CRect rect = GetRect();
    dc->DrawText(GetParameter(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old font must go back before marlett is destroyed at the end of the scope, since a font
    // still selected into a device context cannot be deleted properly.
    dc->SelectObject(old);
}

void CJQWMenuBar::CControlMDIButton::Execute()
{
    // The child is looked up at the click, not remembered, so one button serves whichever child is
    // active. The command is posted so that Execute has returned before the child acts; a close
    // leads to RefreshMdiButtons, which can remove this very button.
    auto* bar = dynamic_cast<CJQWMenuBar*>(GetParent());
    if (CWnd* child = bar ? bar->GetActiveMdiChild() : nullptr)
        child->PostMessage(WM_SYSCOMMAND, m_nSystemCommand, 0);
}

CJQWMenuBar::CControlMDISysMenuPopup::CControlMDISysMenuPopup(CJQWCommandBars* bars, HWND child, HMENU menu)
{
    m_dwFlags |= 0x18;
    m_nId = JQW_ID_MDI_SYSMENU;
    m_controlType = JQW_CONTROL_POPUP;
    m_strCaption = u"-";
    auto* popup = new CJQWSysMenuPopupBar;
    popup->SetCommandBars(bars);
    popup->SetCustomizable(FALSE);
    SetCommandBar(popup);
    // Drops the reference from new, leaving the popup to this control. SetChild comes last because
    // it fills that popup through GetCommandBar.
    popup->InternalRelease();
    SetChild(child, menu);
}

CJQWMenuBar::CControlMDISysMenuPopup::~CControlMDISysMenuPopup()
{
    // The icon is the private copy made in SetChild. The menu handle is left alone, because a
    // system menu belongs to its window.
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

// Points the popup at a child and rebuilds its items from the menu. It runs from the constructor
// and again from RefreshMdiButtons when another child's system menu has to be shown, so it must
// clear whatever the previous call left.
void CJQWMenuBar::CControlMDISysMenuPopup::SetChild(HWND child, HMENU menu)
{
    // The child's own icon, else its class's.
    auto icon = HICON(::SendMessage(child, JQWM_GET_MDI_ICON, 0, 0));
    if (!icon)
        icon = HICON(::SendMessage(child, WM_GETICON, ICON_SMALL, 0));
    if (!icon)
        icon = HICON(::SendMessage(child, WM_GETICON, ICON_BIG, 0));
    if (!icon)
        icon = HICON(::GetClassLongPtrW(child, GCLP_HICONSM));
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
    // The handle found above belongs to the child or its window class. The copy can be destroyed
    // here without harming them, and it stays valid if the child goes away. With no icon at all
    // the member is null and Draw paints nothing.
    m_hIcon = icon ? HICON(::CopyImage(icon, IMAGE_ICON, 16, 16, 0)) : nullptr;
    m_hMenu = menu;

    CJQWCommandBar* popup = GetCommandBar();
    if (auto* sysPopup = dynamic_cast<CJQWSysMenuPopupBar*>(popup))
        sysPopup->m_hChild = child;
    CJQWControls* controls = popup->GetControls();
    controls->RemoveAll();
    CMenu* wrapper = CMenu::FromHandle(menu);
    BOOL beginGroup = FALSE;
    const int count = ::GetMenuItemCount(menu);
    // This is a command id, not a position, and -1 when the menu has no default. GMDI_USEDISABLED
    // lets a disabled item count too.
    const int defaultItem = int(::GetMenuDefaultItem(menu, FALSE, GMDI_USEDISABLED));
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(menu, i);
        // A separator reports id 0. It gets no control but marks the next real item as the start
        // of a group, so several separators in a row act as one and a trailing one has no effect.
        if (id == 0) {
            beginGroup = TRUE;
            continue;
        }
        CJQWControl* control = nullptr;
        // Ids from 0xF000 to 0xF1EF are treated as window commands and sent to the child by
        // CControlSysCommand. Other items become ordinary menu controls, including submenus, whose
        // id reads as 0xFFFFFFFF.
        if (id < 0xF000 || id > 0xF1EF) {
            control = controls->AddMenuItem(wrapper, i);
        } else {
            WCHAR text[256] = {};
            ::GetMenuStringW(menu, UINT(i), text, 255, MF_BYPOSITION);
            control = controls->Add(new CControlSysCommand, int(id));
            control->SetFlags(control->GetFlags() | jqwFlagNoUpdate);
            control->SetCaption(CString(text));
            CString prompt;
            // Window commands are 16 apart while their prompt strings are numbered consecutively
            // from 0xEF00. SC_CLOSE, 0xF060, gives 0x60 >> 4 = 6 and so string 0xEF06; SC_RESTORE,
            // 0xF120, gives 0xEF12.
            prompt.LoadString(0xEF00 + ((id - 0xF000) >> 4));
            control->SetDescription(prompt);
            if (int(id) == defaultItem)
                control->SetDefaultItem(TRUE);
            if (::GetMenuState(menu, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))
                control->SetEnabled(FALSE);
        }
        if (control && beginGroup)
            control->SetBeginGroup(TRUE);
        beginGroup = FALSE;
    }
}

void CJQWMenuBar::CControlMDISysMenuPopup::CControlSysCommand::Execute()
{
    auto* popup = dynamic_cast<CJQWSysMenuPopupBar*>(GetParent());
    // Child and command are copied into locals first, so nothing has to be read from the popup or
    // this control once the popups are closed.
    const HWND child = popup ? popup->m_hChild : nullptr;
    const UINT command = UINT(GetID());
    GetMouseManager()->ClosePopups();
    // Posted, so that the child acts once the menus are gone.
    if (child && ::IsWindow(child))
        ::PostMessageW(child, WM_SYSCOMMAND, command, 0);
}

void CJQWMenuBar::CControlMDISysMenuPopup::Draw(CDC* dc)
{
    if (m_hIcon)
        ::DrawIconEx(dc->GetSafeHdc(), GetRect().left, GetRect().top, m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
}

void CJQWMenuBar::CControlMDISysMenuPopup::AdjustExcludeRect(CRect& rect, BOOL)
{
    rect.InflateRect(1, 1);
}

// ---- Following the active child ----------------------------------------------------------------

CWnd* CJQWMenuBar::GetActiveMdiChild(BOOL* maximized) const
{
    // Set before the early return, so a caller gets a defined answer even without a
    // multiple-document frame.
    if (maximized)
        *maximized = FALSE;
    if (!m_pMDIFrame || !m_pMDIFrame->m_hWndMDIClient)
        return nullptr;
    BOOL zoomed = FALSE;
    // The client returns the active child and writes its maximized state through lParam.
    HWND child = HWND(::SendMessage(m_pMDIFrame->m_hWndMDIClient, WM_MDIGETACTIVE, 0, LPARAM(&zoomed)));
    if (maximized)
        *maximized = zoomed;
    return child ? CWnd::FromHandle(child) : nullptr;
}

// Gets what OnSiteMessage passes on in a multiple-document frame, which is everything but
// WM_SYSCOMMAND. It returns 1 with *result filled when the message is answered here, and 0
// otherwise.
int CJQWMenuBar::OnMdiMessage(HWND window, UINT message, WPARAM* wParam, LPARAM*, LRESULT* result)
{
    switch (message) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        // Maximizing or restoring the active child shows up as a size or position change. The same
        // hook also sits on the frame and the client, hence the window test. The update is posted
        // so that it runs after the current message, when the client can report the new state.
        if (window == m_hwndHookedChild && m_hWnd)
            PostMessage(WM_TIMER, JQW_TIMER_MDI_CHANGED, 0);
        return 0;
    case WM_MDICREATE:
    case WM_MDIDESTROY:
    case WM_MDIACTIVATE:
        if (window == m_hWatchedClient && m_hWnd)
            PostMessage(WM_TIMER, JQW_TIMER_MDI_CHANGED, 0);
        return 0;
    case WM_MDISETMENU: {
        if (window != m_hWatchedClient)
            return 0;
        HWND frame = m_pMDIFrame->GetSafeHwnd();
        if (IsVisible()) {
            // A null wParam means no new frame menu, so the bar falls back to the menu taken from
            // the frame. Customize mode and the no-follow flag stop the switch, but the frame is
            // still kept without a native menu below.
            if (!IsCustomizeMode() && !(m_dwFlags & JQW_MENUBAR_NO_FOLLOW_MDI))
                OnMdiSetMenu(*wParam ? HMENU(*wParam) : m_hFrameMenu);
            ::SetMenu(frame, nullptr);
            OnMdiChange();
            *wParam = 0;
            *result = 0;
            return 1;
        }
        // The bar is hidden here. A frame without a menu is kept that way by answering the
        // message; a frame that has one lets the message through.
        if (!::GetMenu(frame)) {
            *result = 0;
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT CJQWMenuBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message is posted by OnMdiMessage and no timer stands behind it, so there is none to
    // stop. Other timers go on to the toolbar.
    if (message == WM_TIMER && wParam == JQW_TIMER_MDI_CHANGED) {
        OnMdiChange();
        return 0;
    }
    return CJQWToolBar::WindowProc(message, wParam, lParam);
}

void CJQWMenuBar::OnMdiChange()
{
    CWnd* child = GetActiveMdiChild();
    HWND active = child ? child->GetSafeHwnd() : nullptr;
    // Moves the hook from the old child to the new one. Repeated notifications for the same child
    // change nothing, so it does no harm that one activation can post several.
    if (active != m_hwndHookedChild) {
        // The old child may be destroyed by the time the posted message arrives.
        if (m_hwndHookedChild && ::IsWindow(m_hwndHookedChild))
            GetHookManager()->RemoveHook(m_hwndHookedChild, &m_siteHook);
        m_hwndHookedChild = active;
        if (active)
            GetHookManager()->SetHook(active, &m_siteHook);
    }
    // A hidden bar still follows the active child but leaves its controls alone.
    if (IsVisible())
        RefreshMdiButtons();
}

void CJQWMenuBar::OnMdiSetMenu(HMENU menu)
{
    CJQWCommandBars* bars = GetCommandBars();
    UINT id = bars ? bars->GetActiveMenuId() : 0;
    // The frame's own menu stands for the default menu whatever id the bars report for the active
    // child.
    if (menu && menu == m_hFrameMenu)
        id = m_nResourceId;
    // Without a loaded menu there is nothing to switch from, and an empty menu would leave the bar
    // bare.
    if (!id || !m_nCurrentMenu || id == m_nCurrentMenu || !menu || ::GetMenuItemCount(menu) <= 0)
        return;
    SwitchMdiMenu(id, CMenu::FromHandle(menu));
}

// There are three ways to switch. A menu with an entry gets its stored controls back; a new menu
// on customizable bars gets an entry and a set of its own; otherwise the menu is loaded over the
// controls in place. `menu` may be null when an entry exists, which RestoreDefaultMenu relies on.
void CJQWMenuBar::SwitchMdiMenu(UINT id, CMenu* menu)
{
    if (!id || !m_nCurrentMenu || id == m_nCurrentMenu)
        return;
    CJQWCommandBars* bars = GetCommandBars();
    CJQWMenuBarMDIMenuInfo* entry = m_pMDIMenus->Lookup(id);
    if ((bars && bars->IsCustomizable()) || entry) {
        if (!menu && !entry)
            return;
        // The menu shown now keeps its controls for when it comes back.
        if (!m_pMDIMenus->Lookup(m_nCurrentMenu)) {
            auto* current = new CJQWMenuBarMDIMenuInfo(bars, m_nCurrentMenu);
            // The entry was built with an empty set of its own. That set is released and the bar's
            // live controls take its place, with a reference added for the entry.
            m_pControls->InternalAddRef();
            current->m_pControls->InternalRelease();
            current->m_pControls = m_pControls;
            m_pMDIMenus->SetAt(m_nCurrentMenu, current);
        }
        if (entry) {
            CJQWControls* controls = entry->m_pControls;
            // Stored controls may lack the original state that ResetControls looks for. A fresh
            // set is put on the bar for a moment, because LoadMenu fills the bar's current
            // controls; its snapshot is then handed to the stored set, which replaces the fresh
            // one below.
            if (!controls->GetOriginalControls() && menu) {
                // The built-in state of these controls is the menu as it stands.
                auto* fresh = new CJQWControls;
                fresh->SetCommandBars(bars);
                SetControls(fresh);
                LoadMenu(menu, TRUE);
                fresh->CreateOriginalControls();
                controls->SetOriginalControls(fresh->GetOriginalControls());
            }
            // The added reference goes with the bar. It must exist before RemoveKey, which can
            // free the entry and drop the entry's own reference.
            controls->InternalAddRef();
            SetControls(controls);
            // The default menu's controls belong to the bar again.
            if (id == m_nResourceId)
                m_pMDIMenus->RemoveKey(id);
        } else {
            entry = new CJQWMenuBarMDIMenuInfo(bars, id);
            entry->m_pControls->InternalAddRef();
            // The new set has to be on the bar before LoadMenu runs, or the menu would be loaded
            // over the controls just stored for the previous one. The snapshot follows at once,
            // before anything can be customized.
            SetControls(entry->m_pControls);
            if (menu) {
                LoadMenu(menu, TRUE);
                m_pControls->CreateOriginalControls();
            }
            m_pMDIMenus->SetAt(id, entry);
        }
    } else if (menu) {
        LoadMenu(menu, TRUE);
    }
    // Changed this late because the code above files the outgoing controls under the old id. The
    // window buttons are refreshed next, since they live in the control set and the incoming one
    // may lack them or hold outdated ones.
    m_nCurrentMenu = id;
    RefreshMdiButtons();
    OnRecalcLayout();
    if (bars)
        bars->RecalcFrameLayout(TRUE);
}

// Compares the window controls on the bar with what the active child calls for and changes just
// the differences, so it can be called after every notification.
void CJQWMenuBar::RefreshMdiButtons()
{
    BOOL maximized = FALSE;
    CWnd* child = GetActiveMdiChild(&maximized);
    HWND window = child ? child->GetSafeHwnd() : nullptr;
    BOOL changed = FALSE;

    HMENU systemMenu = window && maximized ? ::GetSystemMenu(window, FALSE) : nullptr;
    auto* sysMenu = dynamic_cast<CControlMDISysMenuPopup*>(m_pControls->FindControl(JQW_ID_MDI_SYSMENU));
    if (maximized && (m_dwFlags & JQW_MENUBAR_SYSTEM_MENU) && systemMenu && ::IsMenu(systemMenu)) {
        if (sysMenu) {
            // The same handle means the popup already shows this child's menu. Another one is
            // refilled in place; the control keeps its 16x16 size, so a redraw is enough and no
            // new layout is needed.
            if (sysMenu->GetMenu() != systemMenu) {
                sysMenu->SetChild(window, systemMenu);
                DelayRedraw();
            }
        } else {
            m_pControls->Add(new CControlMDISysMenuPopup(GetCommandBars(), window, systemMenu), JQW_ID_MDI_SYSMENU,
                CString(), 0, TRUE);
            changed = TRUE;
        }
    } else if (sysMenu) {
        m_pControls->Remove(sysMenu);
        changed = TRUE;
    }

    struct Button {
        int id;
        const char16_t* glyph;
        UINT command;
        // Window style the child must have for the button to be added; 0 asks for nothing, so
        // Close does not depend on the style.
        DWORD style;
        // Flag of the bar that keeps the button from being added.
        DWORD hiddenBy;
    };
    static const Button buttons[] = {
        { JQW_ID_MDI_MINIMIZE, u"0", SC_MINIMIZE, WS_MINIMIZEBOX, JQW_MENUBAR_NO_MINIMIZE },
        { JQW_ID_MDI_RESTORE, u"2", SC_RESTORE, WS_MAXIMIZEBOX, JQW_MENUBAR_NO_RESTORE },
        { JQW_ID_MDI_CLOSE, u"r", SC_CLOSE, 0, JQW_MENUBAR_NO_CLOSE },
    };
    const DWORD childStyle = window ? DWORD(::GetWindowLongW(window, GWL_STYLE)) : 0;
    for (const Button& b : buttons) {
        CJQWControl* existing = m_pControls->FindControl(b.id);
        if (existing && !maximized) {
            m_pControls->Remove(existing);
            changed = TRUE;
        } else if (!existing && maximized && (childStyle & b.style) == b.style && !(m_dwFlags & b.hiddenBy)) {
            auto* button = new CControlMDIButton;
            button->m_nSystemCommand = b.command;
            m_pControls->Add(button, b.id, CString(b.glyph), -1, TRUE);
            changed = TRUE;
        }
    }
    // A new layout may resize the child, which posts another update. That pass finds nothing to
    // change and ends here, so the two do not chase each other.
    if (changed) {
        OnRecalcLayout();
        if (CJQWCommandBars* bars = GetCommandBars())
            bars->RecalcFrameLayout(TRUE);
    }
}

BOOL CJQWMenuBar::RestoreDefaultMenu()
{
    if (m_pMDIMenus->GetCount() > 0) {
        // Leaving the default menu stored its controls, so no menu handle is needed to bring them
        // back. If it is already showing, the call returns at once.
        SwitchMdiMenu(m_nResourceId, nullptr);
        m_bRestoredForSaving = TRUE;
    }
    BOOL any = FALSE;
    // The loop visits every stored menu without stopping at the first hit, because each changed
    // one needs its own mark. HasCustomizedControls reads these marks later.
    for (const auto& [id, info] : m_pMDIMenus->GetMap()) {
        if (info->m_pControls->IsChanged())
            info->m_bChanged = TRUE;
        any = any || info->m_bChanged;
    }
    return any;
}

BOOL CJQWMenuBar::HasCustomizedControls() const
{
    if (!m_bCustomizable)
        return FALSE;
    for (const auto& [id, info] : m_pMDIMenus->GetMap())
        if (info->m_bChanged)
            return TRUE;
    // The stored menus are judged by their marks, but the set now on the bar is asked directly, as
    // it may have no entry in the map.
    return m_pControls->IsChanged();
}
