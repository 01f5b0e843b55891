#include "toolkit/commandbars/MenuBar.h"

#include "platform/framework/MdiWnd.h"
#include "platform/framework/Menu.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"
#include "toolkit/commandbars/BarKeyboard.h"
#include "toolkit/commandbars/BarResources.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/TrackingServices.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "ToolkitCommandBarsResources.h"

namespace {

// The icons of the window commands a maximized child's system menu offers, from the bars' own
// pictures (in the program's module whatever module the program's resources come from).
void LoadSystemCommandIcons(CJQWImageManager* images)
{
    static const void* volatile table = &ToolkitCommandBarsResources;
    (void)table;
    BOOL alpha = FALSE;
    HBITMAP bitmap = LoadBitmapFromModule(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(9102), &alpha);
    if (!bitmap)
        return;
    const UINT ids[] = { SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE };
    images->SetIconsFromBitmap(bitmap, ids, 4, CSize(16, 16), jqwImageNormal, alpha);
    ::DeleteObject(bitmap);
}

} // namespace

IMPLEMENT_DYNCREATE(CJQWMenuBar, CJQWToolBar)

CJQWMenuBar::CJQWMenuBar()
{
    JQWInstallTrackingServices();
    m_barType = jqwBarTypeMenuBar;
    m_nBarID = 1;
    m_dwFlags = 0x5F;
    m_bCloseable = FALSE;
    m_bShowExpandButton = FALSE;
    m_pMDIMenus = new CJQWMenuBarMDIMenus(this);
}

CJQWMenuBar::~CJQWMenuBar()
{
    UnwatchSite();
    m_pMDIMenus->InternalRelease();
    if (m_hFrameMenu)
        ::DestroyMenu(m_hFrameMenu);
}

BOOL CJQWMenuBar::LoadMenuBar(UINT id)
{
    if (id) {
        CMenu menu;
        if (!menu.LoadMenu(id))
            return FALSE;
        if (!LoadMenu(&menu, TRUE)) {
            menu.DestroyMenu();
            return FALSE;
        }
        menu.DestroyMenu();
        m_nResourceId = id;
        m_nCurrentMenu = id;
    }
    WatchSite();
    if (GetCommandBars())
        if (CJQWImageManager* images = GetImageManager())
            LoadSystemCommandIcons(images);
    if (CWnd* site = GetSite(); site && site->GetSafeHwnd()) {
        if (HMENU current = ::GetMenu(site->GetSafeHwnd())) {
            // A second load keeps the menu taken the first time; a different one is not leaked.
            if (m_hFrameMenu && m_hFrameMenu != current)
                ::DestroyMenu(m_hFrameMenu);
            m_hFrameMenu = current;
            ::SetMenu(site->GetSafeHwnd(), nullptr);
        }
    }
    return TRUE;
}

void CJQWMenuBar::WatchSite()
{
    CWnd* site = GetSite();
    HWND window = site ? site->GetSafeHwnd() : nullptr;
    if (window == m_hWatchedSite)
        return;
    UnwatchSite();
    if (window) {
        GetHookManager()->SetHook(window, &m_siteHook);
        m_hWatchedSite = window;
    }
    // A multiple-document frame: its client tells of children coming, going and being activated.
    m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(site);
    if (m_pMDIFrame && m_pMDIFrame->m_hWndMDIClient) {
        m_hWatchedClient = m_pMDIFrame->m_hWndMDIClient;
        GetHookManager()->SetHook(m_hWatchedClient, &m_siteHook);
    }
}

void CJQWMenuBar::UnwatchSite()
{
    if (m_hWatchedSite)
        GetHookManager()->RemoveHook(m_hWatchedSite, &m_siteHook);
    if (m_hWatchedClient && ::IsWindow(m_hWatchedClient))
        GetHookManager()->RemoveHook(m_hWatchedClient, &m_siteHook);
    if (m_hwndHookedChild && ::IsWindow(m_hwndHookedChild))
        GetHookManager()->RemoveHook(m_hwndHookedChild, &m_siteHook);
    m_hWatchedSite = m_hWatchedClient = m_hwndHookedChild = nullptr;
    m_pMDIFrame = nullptr;
}

void CJQWMenuBar::OnRemoved()
{
    UnwatchSite();
    CJQWToolBar::OnRemoved();
}

BOOL CJQWMenuBar::IsBarShown() const
{
    return JQWIsBarShown(this);
}

BOOL CJQWMenuBar::OnHookKeyDown(UINT key, LPARAM data)
{
    return JQWBarHookKeyDown(this, key, data);
}

BOOL CJQWMenuBar::OpenByAccessKey(UINT character)
{
    const UINT key = UINT(::VkKeyScanW(WCHAR(character)) & 0xFF);
    BOOL ambiguous = FALSE;
    const int saved = m_nSelected;
    m_nSelected = -1; // search from the first control
    const int index = JQWFindAccelIndex(this, key, ambiguous);
    m_nSelected = saved;
    if (index == -1)
        return FALSE;
    GetMouseManager()->ClosePopups();
    SetTrackingMode(1, FALSE, TRUE);
    SetSelected(index, 2);
    if (!ambiguous)
        if (CJQWControl* control = GetControl(index))
            control->Activate();
    return TRUE;
}

int CJQWMenuBar::OnSiteMessage(HWND window, UINT message, WPARAM* wParam, LPARAM* lParam, LRESULT* result)
{
    if (m_pMDIFrame && message != WM_SYSCOMMAND)
        return OnMdiMessage(window, message, wParam, lParam, result);
    if (window != m_hWatchedSite)
        return 0;
    if (message != WM_SYSCOMMAND || (*wParam & 0xFFF0) != SC_KEYMENU)
        return 0;
    if (!IsBarShown() || GetMouseManager()->IsMouseLocked() || GetKeyState(VK_SHIFT) < 0 || IsCustomizeMode())
        return 0;
    *result = 0;
    CJQWCommandBars* bars = GetCommandBars();
    if (*lParam == 0) {
        if (OnAccessKey(VK_MENU))
            return 1;
        // Through the bars a lone Alt or F10 shows the cues, counts as keyboard access and passes
        // over the temporary controls (a maximized child's system menu) like any keyboard entry.
        if (!bars || !bars->SetFocusToBar(this, 0)) {
            GetMouseManager()->ClosePopups();
            SetTrackingMode(1, TRUE, TRUE);
        }
        return 1;
    }
    if (*lParam == ' ')
        return 0;
    // A ribbon answers Alt and a letter with its tabs' access keys, unless access keys are off.
    if (IsRibbonBar()) {
        if (bars && bars->GetCommandBarsOptions()->keyboardCuesUse == 2)
            return 0;
        return OnAccessKey(UINT(::VkKeyScanW(WCHAR(*lParam)) & 0xFF)) ? 1 : 0;
    }
    // With bars, Alt and a letter went through their access-key search already; a letter it
    // refused (access keys off, only marked letters) stays refused.
    if (bars)
        return 0;
    return OpenByAccessKey(UINT(*lParam)) ? 1 : 0;
}

void CJQWMenuBar::ResetControls(BOOL ask)
{
    if (GetControls() && GetControls()->GetOriginalControls()) {
        CJQWToolBar::ResetControls(ask);
        RefreshMdiButtons();
        return;
    }
    if (!m_nCurrentMenu || (ask && !ConfirmReset()))
        return;
    CMenu menu;
    if (!menu.LoadMenu(m_nCurrentMenu))
        return;
    LoadMenu(&menu, TRUE);
    if (CWnd* site = GetSite(); site && ::IsWindow(site->GetSafeHwnd()))
        site->SendMessage(JQWM_TOOLBAR_RESET, 0, LPARAM(this));
    menu.DestroyMenu();
    RefreshMdiButtons();
    OnUpdateCmdUI();
    OnRecalcLayout();
}

void CJQWMenuBar::Copy(const CJQWCommandBar* other, BOOL recursive)
{
    CJQWToolBar::Copy(other, recursive);
    if (const auto* menuBar = dynamic_cast<const CJQWMenuBar*>(other)) {
        m_nResourceId = menuBar->m_nResourceId;
        // Per-menu controls are shared, not copied.
        for (const auto& [id, info] : menuBar->m_pMDIMenus->GetMap()) {
            if (CJQWMenuBarMDIMenuInfo* mine = m_pMDIMenus->Lookup(id)) {
                info->m_pControls->InternalAddRef();
                mine->m_pControls->InternalRelease();
                mine->m_pControls = info->m_pControls;
            } else {
                info->InternalAddRef();
                m_pMDIMenus->SetAt(id, info);
            }
        }
    }
}
