#pragma once
// The menu bar: the toolbar that stands in for the site's menu. It loads a menu resource into popup
// controls, takes the menu away from the site, and turns the lone Alt (and F10) into keyboard access
// to itself, watching the site's messages through the hook manager.
//
// In a multiple-document frame it follows the active child: each child's menu (by the child's
// resource id) gets controls of its own, and a maximized child's system menu and its minimize,
// restore and close buttons sit on the bar.

#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/HookManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include <map>

class CMDIFrameWnd;
class CJQWMenuBar;

// Message the menu bar posts itself (as WM_TIMER) to catch up with the active child.
constexpr UINT_PTR JQW_TIMER_MDI_CHANGED = 12223;

// Controls of the menu bar's window buttons and system menu.
enum : int { JQW_ID_MDI_CLOSE = 9151, JQW_ID_MDI_RESTORE = 9152, JQW_ID_MDI_MINIMIZE = 9153, JQW_ID_MDI_SYSMENU = 9154 };

// The controls one menu shows on the menu bar.
class CJQWMenuBarMDIMenuInfo : public CCmdTarget {
public:
    CJQWMenuBarMDIMenuInfo(CJQWCommandBars* bars, UINT menuId);
    ~CJQWMenuBarMDIMenuInfo() override;
    CJQWControls* m_pControls = nullptr; // counted
    CString m_strDocName;
    CString m_strFileType;
    HICON m_hIcon = nullptr;
    UINT m_nMenuID = 0;
    BOOL m_bChanged = FALSE;
};

// Menu id -> its controls; one reference per entry.
class CJQWMenuBarMDIMenus : public CCmdTarget {
public:
    explicit CJQWMenuBarMDIMenus(CJQWMenuBar* bar) : m_pMenuBar(bar) { }
    ~CJQWMenuBarMDIMenus() override;
    CJQWMenuBarMDIMenuInfo* Lookup(UINT id) const;
    // Takes the caller's reference; an entry it replaces is released.
    void SetAt(UINT id, CJQWMenuBarMDIMenuInfo* info);
    void RemoveKey(UINT id);
    int GetCount() const { return int(m_map.size()); }
    const std::map<UINT, CJQWMenuBarMDIMenuInfo*>& GetMap() const { return m_map; }
    CJQWMenuBar* GetMenuBar() const { return m_pMenuBar; }

private:
    CJQWMenuBar* m_pMenuBar;
    std::map<UINT, CJQWMenuBarMDIMenuInfo*> m_map;
};

// Flags of the menu bar (besides the toolbar's docking bits).
enum : DWORD {
    JQW_MENUBAR_NO_MINIMIZE = 0x100,
    JQW_MENUBAR_NO_RESTORE = 0x200,
    JQW_MENUBAR_NO_FOLLOW_MDI = 0x400,
    JQW_MENUBAR_NO_CLOSE = 0x1000,
    JQW_MENUBAR_SYSTEM_MENU = 0x2000,
};

class CJQWMenuBar : public CJQWToolBar {
    DECLARE_DYNCREATE(CJQWMenuBar)
public:
    CJQWMenuBar();
    ~CJQWMenuBar() override;

    // Loads menu `id` (0: none) into the bar, starts watching the site and takes the site's own
    // menu away (it is kept and destroyed with the bar). FALSE, the bar unchanged, when the menu
    // resource is missing.
    virtual BOOL LoadMenuBar(UINT id);
    // The maximized child's system menu and window buttons on the bar, or none.
    virtual void RefreshMdiButtons();

    // A window button of a maximized child: its glyph is the parameter text in the symbol font.
    class CControlMDIButton : public CJQWControlButton {
    public:
        CControlMDIButton();
        void SetBeginGroup(BOOL) override { }
        CSize GetSize(CDC*) override { return CSize(16, 16); }
        void Draw(CDC* dc) override;
        // Posts the button's system command to the active child.
        void Execute() override;
        UINT m_nSystemCommand = 0;
    };

    // The child's icon, opening its system menu.
    class CControlMDISysMenuPopup : public CJQWControlPopup {
    public:
        class CJQWSysMenuPopupBar : public CJQWPopupBar {
        public:
            void UpdateShortcutTexts() override { }
            HWND m_hChild = nullptr; // whose system menu it shows
        };
        // A window command of the child's system menu: choosing it sends the command to the child.
        class CControlSysCommand : public CJQWControlButton {
        public:
            void Execute() override;
        };
        CControlMDISysMenuPopup(CJQWCommandBars* bars, HWND child, HMENU menu);
        ~CControlMDISysMenuPopup() override;
        CSize GetSize(CDC*) override { return CSize(16, 16); }
        void Draw(CDC* dc) override;
        void AdjustExcludeRect(CRect& rect, BOOL vertical) override;
        BOOL IsCustomizeMovable() const override { return FALSE; }
        void SetChild(HWND child, HMENU menu);
        HMENU GetMenu() const { return m_hMenu; }

    private:
        HICON m_hIcon = nullptr;
        HMENU m_hMenu = nullptr;
    };

    // Switches the bar to menu `id`, with its own controls (made from `menu` the first time) when
    // the bars are customizable.
    void SwitchMdiMenu(UINT id, CMenu* menu);
    // The frame was given `menu`: the bar shows the active child's menu instead.
    void OnMdiSetMenu(HMENU menu);
    // Follows a new active child: watches it and refreshes the window buttons.
    void OnMdiChange();
    CWnd* GetActiveMdiChild(BOOL* maximized = nullptr) const;
    // Back to the frame's default menu before saving; TRUE when some menu was customized.
    BOOL RestoreDefaultMenu();
    BOOL HasCustomizedControls() const override;
    CJQWMenuBarMDIMenus* GetMDIMenus() const { return m_pMDIMenus; }
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }

    BOOL OnHookKeyDown(UINT key, LPARAM data) override;
    void ResetControls(BOOL ask = TRUE) override;
    void Copy(const CJQWCommandBar* other, BOOL recursive) override;
    void OnRemoved() override;
    // Saving and loading reach the submenus of every document type's menu too.
    void CollectBarsForSave(DWORD& counter, CJQWCommandBarList& list, const JQW_COMMANDBARS_EXCHANGE_PARAMS& params) override;
    void ResolvePopupBars(const CJQWCommandBarList& loaded, std::vector<CJQWCommandBar*>& resolving) override;
    void DoPropExchange(CJQWPropExchange* exchange) override;

    UINT GetResourceId() const { return m_nResourceId; }
    UINT GetCurrentMenuId() const { return m_nCurrentMenu; }
    HMENU GetFrameMenu() const { return m_hFrameMenu; }
    // Window exists, the bar is visible, its window is shown and not empty.
    BOOL IsBarShown() const;

    // What the site's messages do to the bar; public for the hook object.
    virtual int OnSiteMessage(HWND window, UINT message, WPARAM* wParam, LPARAM* lParam, LRESULT* result);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The hooked messages of a multiple-document frame, its client and its active child.
    int OnMdiMessage(HWND window, UINT message, WPARAM* wParam, LPARAM* lParam, LRESULT* result);
    void WatchSite();
    void UnwatchSite();
    // Alt+letter: the popup with that access key opens, as the desktop's own menus do.
    BOOL OpenByAccessKey(UINT character);

    class SiteHook : public CJQWHookManagerHookAble {
    public:
        explicit SiteHook(CJQWMenuBar* bar)
            : m_bar(bar)
        {
        }
        int OnHookMessage(HWND window, UINT message, WPARAM* wParam, LPARAM* lParam, LRESULT* result) override
        {
            return m_bar->OnSiteMessage(window, message, wParam, lParam, result);
        }

    private:
        CJQWMenuBar* m_bar;
    };

    SiteHook m_siteHook { this };
    HWND m_hWatchedSite = nullptr;
    HMENU m_hFrameMenu = nullptr;
    UINT m_nResourceId = 0;
    UINT m_nCurrentMenu = 0;
    CMDIFrameWnd* m_pMDIFrame = nullptr;
    HWND m_hWatchedClient = nullptr;
    HWND m_hwndHookedChild = nullptr;
    CJQWMenuBarMDIMenus* m_pMDIMenus = nullptr;
    BOOL m_bRestoredForSaving = FALSE;
};
