#pragma once
// The ribbon bar: a command bar in place of a frame's menu bar. From top to bottom it shows an
// optional caption row (title, quick-access toolbar, context headers), the row with the tab strip
// and free-standing controls, and the groups area of the selected tab. The quick-access toolbar
// may stand below the groups instead; a minimized ribbon hides the groups and opens a tab's groups
// in a popup when the tab is chosen.

#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/ribbon/RibbonFrame.h"
#include "toolkit/ribbon/RibbonGroup.h"
#include "toolkit/ribbon/RibbonPaint.h"

#include <vector>

class CJQWRibbonControlTab;
class CJQWRibbonTab;
class CJQWRibbonTabContextHeader;
class CJQWTabPaintManager;

// Hide-flag bits the ribbon sets on controls of its collection, besides the program's 0x01.
enum : DWORD {
    jqwHideRibbonWrap = 0x02,       // no room, or its row is hidden
    jqwHideRibbonTabsHidden = 0x04, // a control of the tab row while the tabs are hidden
    jqwHideRibbonScroll = 0x08,     // a groups scroll button not needed
    jqwHideRibbonQuickAccess = 0x10,
    jqwHideRibbonTab = 0x80,        // in a group of a tab that is not shown
};

// Ids of the ribbon's own controls and commands.
enum : int {
    JQW_ID_RIBBON_QUICKACCESS_POPUP = 9603,
    JQW_ID_RIBBON_TAB = 9604,
    JQW_ID_RIBBON_QUICKACCESS_MORE = 9611,
    JQW_ID_RIBBON_MINIMIZE = 9612,
};

// Message a frame gets to lay itself out again when the ribbon appears or disappears.
constexpr UINT JQWM_RIBBON_RECALC = 0x363;

// Tab-change notifications to the site.
constexpr int JQW_RIBBON_TCN_SELCHANGING = -552;
constexpr int JQW_RIBBON_TCN_SELCHANGE = -551;
struct JQW_RIBBON_TAB_NOTIFY : JQW_CONTROL_NOTIFY_RECORD {
    CJQWRibbonTab* pTab = nullptr;
};

class CJQWRibbonBar;

// The quick-access toolbar's commands, in display order. Each command is, as the same object, a
// control of the ribbon's collection too (which draws, lays out and routes it); the two collections
// hold one reference each, and removing it from either removes it from both. The saved copy of
// controls is the default list the toolbar's drop-down offers.
class CJQWRibbonQuickAccessControls : public CJQWControls {
    DECLARE_DYNCREATE(CJQWRibbonQuickAccessControls)
public:
    ~CJQWRibbonQuickAccessControls() override { RemoveAll(); }
    BOOL Contains(const CJQWControl* control) const { return Find(control) >= 0; }
    int Find(const CJQWControl* control) const;
    // Takes the caller's reference; the ribbon takes one of its own.
    void Add(CJQWControl* control) { InsertControl(control); }
    void RemoveAll();
    // The first visible command with the control's id and type.
    CJQWControl* FindDuplicate(const CJQWControl* control) const;

    void Remove(CJQWControl* control) override;
    void OnControlAdded(CJQWControl* control) override;
    void OnControlRemoved(CJQWControl* control) override;
    // The commands keep the index, collection and bar the ribbon's collection gives them.
    void RefreshIndexes() override { }
};

// The ribbon's control collection. Removing all controls (a menu loaded into the bar, a full
// removal) keeps what the ribbon itself owns: the tab strip, the quick-access drop-down and more
// buttons, the groups scroll buttons and the groups' popup and option buttons.
class CJQWRibbonControls : public CJQWControls {
    DECLARE_DYNCREATE(CJQWRibbonControls)
public:
    void OnControlRemoved(CJQWControl* control) override;
    BOOL IsControlLocked(CJQWControl* control) const override;
    // The ribbon's own removal of one of its kept controls.
    void RemoveKept(CJQWControl* control);
    void SetRibbon(CJQWRibbonBar* ribbon) { m_pRibbon = ribbon; }

private:
    CJQWRibbonBar* m_pRibbon = nullptr;
    int m_nKeptRemovals = 0;
};

class CJQWRibbonBar : public CJQWMenuBar, public CJQWRibbonScrollableBar {
    DECLARE_DYNCREATE(CJQWRibbonBar)
    DECLARE_MESSAGE_MAP()
public:
    // The drop-down and overflow buttons at the end of the quick-access toolbar.
    class CControlQuickAccessButton : public CJQWControlPopup {
    public:
        explicit CControlQuickAccessButton(BOOL more);
        CSize GetSize(CDC* dc) override;
        void Draw(CDC* dc) override;
        // Each opening makes its popup anew: the toolbar's menu or the overflow popup.
        BOOL SetPopupOpen(BOOL open) override;

    protected:
        BOOL m_bMore;
    };
    // A minimize, maximize, restore or close button of the caption row (RibbonFrame.cpp).
    class CControlCaptionButton;
    class CControlQuickAccessMorePopup;
    class CMorePopupToolBar;
    class CControlQuickAccessCommand;

    CJQWRibbonBar();
    ~CJQWRibbonBar() override;

    // Command-bar operations.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* toolInfo) const override;
    BOOL SetTrackingMode(int mode, BOOL selectFirst = TRUE, BOOL keyboard = FALSE) override;
    CSize GetIconSize() const override;
    CSize GetButtonSize() const override;
    void SetVisible(BOOL visible) override;
    BOOL IsRibbonBar() const override { return TRUE; }
    void DoPropExchange(CJQWPropExchange* exchange) override;
    void DrawCommandBar(CDC* dc, CRect clip) override;
    void EnsureControlVisible(int index) override;
    void CreateKeyboardTips() override;
    void OnKeyboardTipChosen(CJQWCommandBarKeyboardTip* tip) override;
    void Copy(const CJQWCommandBar* other, BOOL recursive) override;
    // A stored layout holds the ribbon once and the popups of its quick-access commands only.
    void CollectBarsForSave(DWORD& counter, CJQWCommandBarList& list, const JQW_COMMANDBARS_EXCHANGE_PARAMS& params) override;
    void ResolvePopupBars(const CJQWCommandBarList& loaded, std::vector<CJQWCommandBar*>& resolving) override;
    void OnRemoved() override;
    CJQWCommandBar* Clone(BOOL recursive) const override;
    CSize CalcDynamicLayout(int length, DWORD mode, int rowThickness = 0) override;
    void MergeSavedControls(CJQWToolBar* loaded, BOOL silent) override;
    void RefreshMdiButtons() override;
    void OnRecalcLayout() override;
    // Access keys come here (Alt alone and Alt with a tab's letter).
    BOOL OnAccessKey(UINT key) override { return OnKeyTipKey(key); }
    BOOL SelectNextTab(BOOL next) override;

    // Ribbon operations.
    virtual void OnControlHot(CJQWControl* control);
    virtual BOOL OnKeyTipKey(UINT key);
    virtual int GetTabStripHeight() const;
    virtual int GetVisibleGroupsHeight() const;
    virtual int GetGroupsHeight() const;
    virtual int NotifyTabChanging(CJQWRibbonTab* tab);
    virtual int NotifyTabChanged(CJQWRibbonTab* tab);

    // Scrolling of the groups area.
    void OnGroupsScroll(BOOL left) override;
    CRect GetGroupsRect() const override { return m_rcGroups; }

    // Tabs.
    CJQWRibbonTab* InsertTab(int index, const CString& caption, int id = 0);
    CJQWRibbonTab* AddTab(const CString& caption, int id = 0) { return InsertTab(GetTabCount(), caption, id); }
    CJQWRibbonTab* GetSelectedTab() const;
    int GetTabCount() const;
    CJQWRibbonTab* GetTab(int index) const;
    CJQWRibbonGroup* FindGroup(int id) const;
    void SelectTab(int index);
    CJQWRibbonControlTab* GetControlTab() const { return m_pControlTab; }

    // State.
    BOOL IsFrameBindingActive() const { return m_pFrameBinding != nullptr; }
    BOOL IsCompositionFrame() const { return FALSE; }
    BOOL IsCaptionRowVisible() const { return IsFrameBindingActive() || m_bShowCaptionAlways; }
    void SetCaptionRowWithoutFrameBinding(BOOL show) { m_bShowCaptionAlways = show; }
    BOOL IsGroupsShown() const;
    BOOL IsGroupsVisible() const { return m_bGroupsVisible; }
    void SetGroupsVisible(BOOL visible) { m_bGroupsVisible = visible; }
    BOOL IsTabsVisible() const { return m_bTabsVisible; }
    void SetTabsVisible(BOOL visible) { m_bTabsVisible = visible; }
    BOOL IsQuickAccessBelow() const { return m_bShowQuickAccessBelow; }
    void SetQuickAccessBelow(BOOL below);
    BOOL IsQuickAccessVisible() const { return m_bShowQuickAccess; }
    void ShowQuickAccess(BOOL show) { m_bShowQuickAccess = show; }
    int GetQuickAccessHeight() const { return m_nQuickAccessHeight; }
    BOOL IsMinimized() const { return m_bMinimized; }
    void SetMinimized(BOOL minimized);
    BOOL IsMinimizeAllowed() const { return m_bAllowMinimize; }
    void AllowMinimize(BOOL allow) { m_bAllowMinimize = allow; }
    BOOL IsShown() const { return m_bRibbonBarVisible; }
    BOOL IsQuickAccessControl(const CJQWControl* control) const;
    int GetCaptionRowHeight() const;
    // The caption row (RibbonFrame.cpp).
    void LayoutCaption(CDC* dc);
    void AddCaptionButton(int command, BOOL visible, BOOL enabled);
    int HitTestCaption(CPoint point) const;
    CString GetLastTitle() const { return m_strCaptionTextCache; }
    void UpdateGroupControlsVisibility(CJQWRibbonTab* tab);
    CJQWTabPaintManager* GetTabPaintManager() const;
    CJQWRibbonPaint* GetRibbonPaint() const;
    void SetGroupsHeight(int height) { m_nGroupsHeight = height; }
    int GetMinimumSize() const { return m_nMinVisibleWidth; }

    // The quick-access toolbar's commands (the control joins the bar's controls too).
    CJQWRibbonQuickAccessControls* GetQuickAccessControls() const { return m_pQuickAccessControls; }
    CJQWControl* AddQuickAccessControl(CJQWControl* control);
    CJQWControl* GetQuickAccessMenuButton() const { return m_pControlQuickAccess; }
    CJQWControl* GetQuickAccessMoreButton() const { return m_pControlQuickAccessMore; }
    CJQWControl* GetSystemButton() const { return m_pControlSystemButton; }
    // Takes the caller's reference; the button joins the bar's controls.
    void SetSystemButton(CJQWControl* button);
    // The system button left the bar's controls.
    void ForgetSystemButton() { m_pControlSystemButton = nullptr; }

    // Quick-access customizing.
    BOOL IsQuickAccessDuplicatesAllowed() const { return m_bAllowQuickAccessDuplicates; }
    void AllowQuickAccessDuplicates(BOOL allow) { m_bAllowQuickAccessDuplicates = allow; }
    BOOL IsQuickAccessCustomizable() const { return m_bAllowQuickAccessCustomization; }
    void AllowQuickAccessCustomization(BOOL allow) { m_bAllowQuickAccessCustomization = allow; }
    BOOL CanAddToQuickAccess(CJQWControl* control) const;
    BOOL IsQuickAccessLayoutSuppressed() const { return m_bSuppressQuickAccessLayout; }
    // The toolbar's menu (for its drop-down button) or the context menu for `control`; one
    // reference for the caller, null when there is nothing to show.
    virtual CJQWPopupBar* CreateContextMenu(CJQWControl* control);
    virtual CJQWPopupBar* CreateMorePopup();
    void ShowContextMenuAt(CPoint point, CJQWControl* control);
    // Puts the toolbar back to its default list (after the user confirms when `ask`).
    BOOL ResetQuickAccessControls(BOOL ask);

    // The frame binding (owned).
    void SetFrameBinding(CJQWRibbonFrameBinding* binding);
    CJQWRibbonFrameBinding* GetFrameBinding() const { return m_pFrameBinding; }

    // Context headers of the last layout.
    const std::vector<CJQWRibbonTabContextHeader*>& GetContextHeaders() const { return m_arrContextHeaders; }
    void LayoutContextHeaders();
    BOOL FitContextHeaders(int left, int right);
    CJQWRibbonTabContextHeader* HitTestContextHeader(CPoint point) const;

    // Groups under the mouse.
    CJQWRibbonGroup* GetHighlightedGroup() const { return m_pHighlightedGroup; }

    // Rectangles of the last layout.
    CRect GetCaptionRect() const { return m_rcCaption; }
    CRect GetTitleRect() const { return m_rcCaptionText; }
    CRect GetCaptionAreaRect() const { return m_rcHeader; }
    CRect GetQuickAccessRect() const { return m_rcQuickAccess; }
    CRect GetTabControlRect() const { return m_rcTabControl; }
    void SetTitleRect(CRect rect) { m_rcCaptionText = rect; }
    void SetCaptionAreaRect(CRect rect) { m_rcHeader = rect; }

    // Lays the bar out for a width and height in client coordinates.
    void Layout(int width, int height);

protected:
    int OnCreate(CREATESTRUCTW* cs);
    void OnSysColorChange();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    void OnShowWindow(BOOL show, UINT status);
    // The caption row's part of the mouse handling; TRUE when it took the message.
    BOOL OnCaptionLButtonDown(CPoint point);
    BOOL OnCaptionLButtonDblClk(CPoint point);
    int OnHookMouseWheel(WPARAM wParam, LPARAM lParam) override;
    BOOL OnHookKeyDown(UINT key, LPARAM data) override;
    int OnSiteMessage(HWND window, UINT message, WPARAM* wParam, LPARAM* lParam, LRESULT* result) override;
    LRESULT OnControlNotify(WPARAM wParam, LPARAM lParam);
    void OnQuickAccessPosition(UINT id);
    void OnContextMenu(CWnd* wnd, CPoint point);

    // Tracks the hot group at a point (null to drop it).
    void HighlightGroup(CJQWRibbonGroup* group);
    int CalcQuickAccessHeight();
    int GetQuickAccessRight() const;
    void ExchangeQuickAccess(CJQWPropExchange* section);

private:
    CRect m_rcCaption;
    CRect m_rcCaptionText;
    CRect m_rcHeader;
    CRect m_rcQuickAccess;
    CRect m_rcTabControl;
    BOOL m_bRibbonBarVisible = TRUE;
    BOOL m_bGroupsVisible = TRUE;
    BOOL m_bTabsVisible = TRUE;
    BOOL m_bShowQuickAccessBelow = FALSE;
    BOOL m_bShowQuickAccess = TRUE;
    BOOL m_bAllowQuickAccessDuplicates = FALSE;
    BOOL m_bAllowQuickAccessCustomization = TRUE;
    BOOL m_bControlsChanged = FALSE;
    int m_nQuickAccessHeight = 0;
    BOOL m_bAllowMinimize = TRUE;
    CJQWRibbonQuickAccessControls* m_pQuickAccessControls = nullptr;
    CJQWRibbonControlTab* m_pControlTab = nullptr;
    CJQWControl* m_pControlQuickAccess = nullptr;
    CJQWControl* m_pControlQuickAccessMore = nullptr;
    CJQWControl* m_pControlSystemButton = nullptr;
    CJQWRibbonGroup* m_pHighlightedGroup = nullptr;
    int m_nMinVisibleWidth = 250;
    CJQWRibbonFrameBinding* m_pFrameBinding = nullptr;
    std::vector<CJQWRibbonTabContextHeader*> m_arrContextHeaders;
    int m_nGroupsHeight = 0;
    BOOL m_bMinimized = FALSE;
    BOOL m_bShowCaptionAlways = TRUE;
    CString m_strCaptionTextCache;
    int m_nLayoutWidth = 0;
    int m_nLayoutHeight = 0;
    // Set while several quick-access changes are made in a row; one layout follows them.
    BOOL m_bSuppressQuickAccessLayout = FALSE;
};
