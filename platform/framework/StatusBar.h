#pragma once
// The class library's status bar: a control bar over the status window whose panes have a command
// id, a width and a style; the first pane of id ID_SEPARATOR stretches. Panes follow their
// commands' update handlers at idle time (enabled shows the text, checked pops the pane out,
// the text is set).

#include "platform/controls/StatusBar.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/String.h"
#include "platform/framework/ToolBar.h" // ID_SEPARATOR

#include <vector>

constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = SBT_NOBORDERS;
constexpr UINT SBPS_POPOUT = SBT_POPOUT;
constexpr UINT SBPS_OWNERDRAW = SBT_OWNERDRAW;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

// A pane's command update over a status bar of type `Bar` (GetPaneStyle, SetPaneStyle and
// SetPaneText by index): enabled shows the text, checked pops the pane out, the text is set.
template <class Bar>
class CStatusBarCmdUI : public CCmdUI {
public:
    explicit CStatusBarCmdUI(Bar* bar) : m_pBar(bar) { }
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        m_bEnabled = on;
        const UINT style = m_pBar->GetPaneStyle(int(m_nIndex));
        m_pBar->SetPaneStyle(int(m_nIndex), on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
    }
    void SetCheck(int check) override
    {
        m_nCheck = check;
        const UINT style = m_pBar->GetPaneStyle(int(m_nIndex));
        m_pBar->SetPaneStyle(int(m_nIndex), check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT));
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(const WCHAR* text) override { m_pBar->SetPaneText(int(m_nIndex), text); }

private:
    Bar* m_pBar;
};

class CStatusBar : public CControlBar {
    // Private: callers create this window with its own Create, never the base's.
    using CControlBar::Create;
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CWnd* parent, DWORD controlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
        UINT id = AFX_IDW_STATUS_BAR);

    // One pane per id: an id's text is its string (the pane is as wide as it); ID_SEPARATOR
    // panes are a quarter of the screen wide, and the first of them stretches without borders.
    // FALSE when a string is missing (the panes so far stay).
    BOOL SetIndicators(const UINT* ids, int count);

    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;
    int GetCount() const { return int(m_panes.size()); }
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    CString GetPaneText(int index) const;
    BOOL SetPaneText(int index, LPCWSTR text, BOOL update = TRUE);

    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        CString text;
    };
    void Layout();
    void SendText(int index);
    int TextWidth(const CString& text) const;
    std::vector<Pane> m_panes;
};
