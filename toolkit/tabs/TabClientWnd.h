#pragma once
// The MDI tab workspace: the child windows of an MDI frame shown as tabs. The tab client window
// takes over the frame's MDI client and keeps one or more tab groups. With grouping the groups
// share the client's area and each shows its selected child in its page; without grouping a
// small strip window above the client holds the single group and the children stay free MDI
// windows. Tabs follow the children: one per child with its title, gone with the child.

#include "toolkit/tabs/TabPaintManager.h"

#include "platform/framework/Wnd.h"

#include <vector>

class CMDIFrameWnd;
class CJQWControlTabWorkspace;
class CJQWCommandBars;

// The drop menu's commands (texts in the command bars' string table).
constexpr UINT JQW_ID_WORKSPACE_MOVEPREVIOUS = 9155;
constexpr UINT JQW_ID_WORKSPACE_MOVENEXT = 9156;
constexpr UINT JQW_ID_WORKSPACE_NEWHORIZONTAL = 9157;
constexpr UINT JQW_ID_WORKSPACE_NEWVERTICAL = 9158;
constexpr UINT JQW_ID_WORKSPACE_CANCEL = 9159;

enum JQWWorkspaceDropKind {
    jqwDropNone = 0,          // outside the client area
    jqwDropMenu = 1,          // inside it but on no target: the menu decides
    jqwDropMove = 2,          // into another group
    jqwDropNewHorizontal = 3, // a new group below
    jqwDropNewVertical = 4,   // a new group to the right
};

class CJQWTabClientWnd : public CWnd {
public:
    class CWorkspace : public CJQWTabManager {
    public:
        CWorkspace() = default;
        ~CWorkspace() override;

        // The window the strip lies in.
        virtual HWND GetHostWindow() const;
        virtual void RequestRelayout() { }

        void Reposition() override;
        COLORREF GetItemColor(const CJQWTabManagerItem* item) const override;
        CString GetItemTooltip(const CJQWTabManagerItem* item) const override;
        CJQWTabPaintManager* GetPaintManager() const override;
        void RedrawControl(const RECT* rect, BOOL erase) override;
        BOOL IsReorderEnabled() const override;
        void EnableReorder(BOOL allow) override;
        BOOL HasStaticFrame() const override;
        BOOL DrawIcon(CDC* dc, int x, int y, CJQWTabManagerItem* item, BOOL draw, CSize& size) const override;
        BOOL CanSelectItem(CJQWTabManagerItem* item) const override;
        void OnSelectItem(CJQWTabManagerItem* item) override;
        void OnItemMouseDown(HWND window, CPoint point, CJQWTabManagerItem* item) override;
        void OnNavigateButtonClick(CJQWTabManagerNavigateButton* button) override;
        BOOL IsPopupTracking() const override;

        // The child's icon (the image index of the base stays an index).
        HICON GetItemIcon(const CJQWTabManagerItem* item) const;

        CJQWTabClientWnd* m_pTabClientWnd = nullptr;
        double m_dSize = 100.0;
    };

    CJQWTabClientWnd();
    ~CJQWTabClientWnd() override;

    // Takes over the frame's MDI client; tabs for the children it already has.
    BOOL Attach(CMDIFrameWnd* frame, BOOL enableGroups = FALSE);
    // Gives the client back as it was (children keep their places).
    void Detach();
    // Switches grouping; turning it off gathers every tab into one group.
    void EnableGroups(BOOL enable);
    BOOL IsGroupsEnabled() const { return m_bEnableGroups; }
    BOOL IsHorizSplitting() const { return m_bHorizSplitting; }

    CJQWTabPaintManager* GetPaintManager() const { return m_pPaintManager; }
    CMDIFrameWnd* GetFrame() const { return m_pFrame; }
    // The small strip window while grouping is off.
    HWND GetSingleHost() const { return m_hWndSingle; }

    // Tabs follow the children: new ones get a tab in the active group, gone ones lose theirs,
    // titles are read again and the active child's tab is selected.
    void UpdateContents();
    // Lays every group out (or marks it pending while locked).
    void Reposition();

    // Operations the groups call.
    void SetActiveWorkspace(CWorkspace* workspace);
    void ActivateChild(HWND child);
    void ShowWorkspaceMenu(CPoint point);
    CJQWTabManagerItem* FindItemByWindow(HWND window) const;
    int IndexOfWorkspace(const CWorkspace* workspace) const;
    CWorkspace* GetWorkspace(int index) const { return m_arrWorkspace[size_t(index)]; }
    int GetWorkspaceCount() const { return int(m_arrWorkspace.size()); }
    CWorkspace* GetActiveWorkspace() const { return m_pActiveWorkspace; }
    void RecalcGroupSizes();
    void UpdateDropTarget(CPoint point, CJQWTabManagerItem* item);
    void BeginDrag();
    void EndDrag();
    void DrawDragRect(BOOL erase);
    void MoveItemToGroup(CJQWTabManagerItem* item, CWorkspace* target, int kind);
    BOOL GetCommandState(UINT command, CJQWTabManagerItem** item);
    void RefreshAfterLayout(BOOL recalcFrame);
    // Runs 9155-9158 on the active child's tab; FALSE for other commands or when not allowed.
    BOOL ExecuteCommand(UINT command);

    // What the groups ask of the children; a program may override them.
    virtual HICON GetItemIcon(const CJQWTabManagerItem* item) const;
    virtual COLORREF GetItemColor(const CJQWTabManagerItem* item) const;
    virtual CString GetItemTooltip(const CJQWTabManagerItem* item) const;
    virtual BOOL CanSelectItem(const CJQWTabManagerItem* item) const;
    virtual CJQWCommandBars* GetCommandBars() const;
    void SetCommandBars(CJQWCommandBars* bars) { m_pCommandBars = bars; }
    // A new group at `index` (the client holds it).
    virtual CWorkspace* CreateWorkspace(int index);

    BOOL IsLocked() const { return m_bLockUpdate; }
    int GetDropKind() const { return m_nDragKind; }
    CWorkspace* GetDropTarget() const { return m_pDropTarget; }
    CRect GetLastDragRect() const { return m_rcLastDrag; }

    // The command-bar workspace control that shows the tabs instead of the client's groups.
    void SetTabWorkspaceControl(CJQWControlTabWorkspace* control);
    CJQWControlTabWorkspace* GetTabWorkspaceControl() const { return m_pTabWorkspace; }

    int m_nSplitterSize = 4;
    BOOL m_bAllowReorder = TRUE;
    // Read by the client's own message handling after a press on the command-bar variant.
    BOOL m_bIgnoreFlickersOnActivate = FALSE;
    BOOL m_bForceToRecalc = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CWorkspace;
    class CSingleHost;

    void LayoutGroups();
    // The strip's thickness for the host window while grouping is off.
    int SingleStripThickness(CRect rect) const;
    void PlaceSingleHost(WINDOWPOS* pos);
    void RemoveWorkspace(CWorkspace* workspace);
    CWorkspace* WorkspaceOf(const CJQWTabManagerItem* item) const;
    void AddTab(HWND child, CWorkspace* into);
    std::vector<HWND> MdiChildren() const;
    void PaintGroups(CDC* dc);
    void ForwardMouse(UINT message, CPoint point);
    void Lock() { m_bLockUpdate = TRUE; }
    void Unlock();

    CMDIFrameWnd* m_pFrame = nullptr;
    std::vector<CWorkspace*> m_arrWorkspace;
    CWorkspace* m_pActiveWorkspace = nullptr;
    CJQWTabPaintManager* m_pPaintManager = nullptr;
    BOOL m_bEnableGroups = FALSE;
    BOOL m_bHorizSplitting = TRUE;
    BOOL m_bLockUpdate = FALSE;
    BOOL m_bDelayLock = FALSE;
    BOOL m_bRefreshed = FALSE;
    BOOL m_bInLayout = FALSE;
    CJQWControlTabWorkspace* m_pTabWorkspace = nullptr;
    CWorkspace* m_pDropTarget = nullptr;
    int m_nDragKind = jqwDropNone;
    CRect m_rcLastDrag;
    CSize m_szLastDrag;
    CRect m_rcDrawnDrag;
    CSize m_szDrawnDrag;
    HDC m_hDesktopDC = nullptr;
    BOOL m_bDesktopLocked = FALSE;
    HCURSOR m_hCursorDrag = nullptr;
    HCURSOR m_hCursorNoDrop = nullptr;
    HWND m_hWndSingle = nullptr;
    CJQWCommandBars* m_pCommandBars = nullptr;
};
