#pragma once
// Ribbon tabs: items of the tab strip that is itself a control of the ribbon bar. Each tab owns the
// groups shown while it is selected; consecutive tabs with one context colour and caption share a
// context header in the caption row. While the ribbon is minimized a chosen tab opens its groups
// in a popup below the strip.

#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/ribbon/RibbonGroup.h"
#include "toolkit/tabs/TabManager.h"

class CJQWRibbonBar;
class CJQWRibbonTabContextHeader;

class CJQWRibbonTab : public CJQWTabManagerItem {
    DECLARE_DYNCREATE(CJQWRibbonTab)
public:
    CJQWRibbonTab();
    ~CJQWRibbonTab() override;

    // Hiding the selected tab selects the first visible one.
    void SetVisible(BOOL visible) override;
    void OnRemoved() override;
    virtual void Copy(const CJQWRibbonTab* other);

    CJQWRibbonGroups* GetGroups() const { return m_pGroups; }
    // Takes the caller's reference; the group joins this tab's bars.
    CJQWRibbonGroup* AddGroup(CJQWRibbonGroup* group) { return m_pGroups->Add(group); }
    CJQWRibbonBar* GetRibbonBar() const { return m_pRibbonBar; }
    void SetRibbonBar(CJQWRibbonBar* bar) { m_pRibbonBar = bar; }
    CJQWCommandBar* GetDisplayBar() const { return m_pDisplayBar; }
    void SetDisplayBar(CJQWCommandBar* bar) { m_pDisplayBar = bar; }
    DWORD_PTR GetTag() const { return m_nTag; }
    void SetTag(DWORD_PTR tag) { m_nTag = tag; }
    int GetContextColor() const { return m_nContextColor; }
    CString GetContextCaption() const { return m_strContextCaption; }
    void SetContext(int color, const CString& caption)
    {
        m_nContextColor = color;
        m_strContextCaption = caption;
    }
    CJQWRibbonTabContextHeader* GetContextHeader() const { return m_pContextHeader; }
    void SetContextHeader(CJQWRibbonTabContextHeader* header) { m_pContextHeader = header; }

private:
    CJQWRibbonGroups* m_pGroups = nullptr;
    CJQWRibbonBar* m_pRibbonBar = nullptr;
    CJQWCommandBar* m_pDisplayBar = nullptr;
    DWORD_PTR m_nTag = 0;
    int m_nContextColor = 0;
    CString m_strContextCaption;
    CJQWRibbonTabContextHeader* m_pContextHeader = nullptr;
};

class CJQWRibbonTabContextHeader {
public:
    CJQWRibbonTab* m_pFirstTab = nullptr;
    CJQWRibbonTab* m_pLastTab = nullptr;
    CString m_strCaption;
    int m_color = 0;
    CRect m_rcRect;
};

class CJQWRibbonControlTab : public CJQWControlPopup, public CJQWTabManager {
    DECLARE_DYNCREATE(CJQWRibbonControlTab)
public:
    CJQWRibbonControlTab();
    ~CJQWRibbonControlTab() override;

    CJQWRibbonBar* GetRibbonBar() const;

    // Control.
    void SetEnabled(int) override { }
    void SetFocused(BOOL focused) override;
    BOOL IsFocused() const override { return m_bFocused; }
    void Draw(CDC*) override { }
    void Activate() override { SetFocused(TRUE); }
    int OnHookKeyDown(UINT key, LPARAM data) override;
    BOOL SetPopupOpen(BOOL open) override;
    void OnClick(BOOL, CPoint) override { }
    BOOL SetSelected(int selected) override;
    CJQWControl* Clone(BOOL deep) const override;

    // Accessibility: the tabs are the children.
    HRESULT GetAccChildCount(LONG* count) override;
    HRESULT GetAccName(VARIANT child, BSTR* name) override;
    HRESULT GetAccRole(VARIANT child, VARIANT* role) override;
    HRESULT GetAccState(VARIANT child, VARIANT* state) override;
    HRESULT GetAccDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT AccDoDefaultAction(VARIANT child) override;
    HRESULT AccLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override;
    HRESULT AccHitTest(LONG x, LONG y, VARIANT* child) override;

    // Tab manager.
    void Reposition() override;
    CString GetItemTooltip(const CJQWTabManagerItem* item) const override;
    void SetSelectedItem(CJQWTabManagerItem* item) override;
    CJQWTabPaintManager* GetPaintManager() const override;
    void RedrawControl(const RECT* rect, BOOL erase) override;
    BOOL DrawIcon(CDC* dc, int x, int y, CJQWTabManagerItem* item, BOOL draw, CSize& size) const override;
    BOOL IsPopupTracking() const override;
    BOOL HasFocus() const override;

    CJQWRibbonTab* GetRibbonTab(int index) const { return static_cast<CJQWRibbonTab*>(GetItem(index)); }

private:
    void NotifyTabFocus(const CJQWTabManagerItem* tab);

    BOOL m_bFocused = FALSE;
    CJQWTabPaintManager* m_pJoinedPaintManager = nullptr;
};

// The popup of a minimized ribbon: a copy of the selected tab's groups below the tab strip.
class CJQWRibbonTabPopupToolBar : public CJQWPopupToolBar, public CJQWRibbonScrollableBar {
    DECLARE_DYNCREATE(CJQWRibbonTabPopupToolBar)
public:
    CJQWRibbonTabPopupToolBar() = default;
    explicit CJQWRibbonTabPopupToolBar(CJQWRibbonTab* tab);
    ~CJQWRibbonTabPopupToolBar() override;

    CRect UpdatePosition(CSize size) override;
    CSize CalcSize(int length, DWORD mode) override;
    void DrawCommandBar(CDC* dc, CRect clip) override;
    void EnsureControlVisible(int index) override;
    void CreateKeyboardTips() override;
    CSize GetIconSize() const override;
    CSize GetButtonSize() const override;
    CRect GetBorders() const override { return CRect(0, 0, 0, 0); }
    void OnGroupsScroll(BOOL left) override;
    CRect GetGroupsRect() const override { return m_rcGroups; }

    CJQWRibbonTab* GetTab() const { return m_pRibbonTab; }
    CRect GetPopupRect() const { return m_rcPopup; }

private:
    CJQWRibbonTab* m_pRibbonTab = nullptr;
    CJQWRibbonBar* m_pRibbonBar = nullptr;
    CRect m_rcPopup;
};
