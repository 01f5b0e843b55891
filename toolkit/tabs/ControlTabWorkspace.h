#pragma once
// The tab workspace as a command-bar control, so the tabs of the MDI children can stand in a
// toolbar or the menu bar, and the drop menu's placeholder that expands into the group commands.

#include "toolkit/tabs/TabClientWnd.h"

#include "toolkit/commandbars/ControlButton.h"

class CJQWControlTabWorkspace : public CJQWControlButton, public CJQWTabClientWnd::CWorkspace {
    DECLARE_DYNCREATE(CJQWControlTabWorkspace)
public:
    CJQWControlTabWorkspace();
    ~CJQWControlTabWorkspace() override;

    CSize GetSize(CDC* dc) override;
    void SetRect(CRect rect) override;
    void Draw(CDC* dc) override;
    void OnMouseMove(CPoint point) override;
    void OnClick(BOOL keyboard, CPoint point) override;
    void OnRemoved() override;
    void Copy(const CJQWControl* other, BOOL deep) override;

    CJQWTabPaintManager* GetPaintManager() const override;
    void RedrawControl(const RECT* rect, BOOL erase) override;
    int GetTabPosition() const override;
    HWND GetHostWindow() const override;
    void RequestRelayout() override;
    void Reposition() override;

    // The tab under `point` (bar coordinates) and its tooltip under the paint manager's rule;
    // the id is the tab's index + 1, -1 without one.
    INT_PTR TabToolHitTest(CPoint point, CRect* rect, CString* text) const;

    BOOL IsDirty() const { return m_bDirty; }

private:
    BOOL m_bDirty = FALSE;
};

class CJQWControlWorkspaceActions : public CJQWControlButton {
    DECLARE_DYNCREATE(CJQWControlWorkspaceActions)
public:
    CJQWControlWorkspaceActions();
    // Expands into 9157, 9158, 9155 and 9156, each only when the client allows it.
    void PrepareLayout(int mode) override;
    // The given workspace, else the one that has taken over the site's MDI client.
    CJQWTabClientWnd* GetTabClientWnd() const;

    CJQWTabClientWnd* m_pTabClientWnd = nullptr;
};
