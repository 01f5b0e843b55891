/*
 * Hosts toolbars as bands of a rebar control. Adding one lays it out, takes it off its dock bar,
 * appends a band and stamps the band with the bar id. Lookups go from band to child window to
 * toolbar object, and removal builds on that search.
 */
#include "toolkit/commandbars/ReBar.h"

#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/ToolBar.h"

IMPLEMENT_DYNCREATE(CJQWReBar, CReBar)

BOOL CJQWReBar::AddToolBar(CJQWToolBar* bar, DWORD bandStyle)
{
    if (!m_hWnd || !bar || !bar->GetSafeHwnd())
        return FALSE;
    // The very large width keeps the buttons in one row, and that size is applied before the band
    // is made.
    const CSize size = bar->CalcDynamicLayout(32000, LM_HORZ | LM_HORZDOCK | LM_COMMIT);
    bar->MoveWindow(0, 0, size.cx, size.cy, TRUE);
    if (CJQWDockBar* dock = bar->GetDockBar()) {
        dock->RemoveCommandBar(bar);
        // Docking and floating belong to the dock bars; in a band the bar stays where it is.
        bar->SetFlags(0, 0x1F);
        bar->ShowGripper(FALSE);
    }
    if (!AddBar(bar, nullptr, bandStyle))
        return FALSE;
    REBARBANDINFOW info {};
    info.cbSize = sizeof info;
    // Only the id is written. The new band is taken to be the last one, hence the count less one.
    info.fMask = RBBIM_ID;
    info.wID = bar->GetBarID();
    ::SendMessage(m_hWnd, RB_SETBANDINFOW, WPARAM(GetBandCount() - 1), LPARAM(&info));
    return TRUE;
}

CJQWToolBar* CJQWReBar::GetToolBar(int index) const
{
    if (!m_hWnd)
        return nullptr;
    REBARBANDINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_SIZE;
    if (!::SendMessage(m_hWnd, RB_GETBANDINFOW, WPARAM(index), LPARAM(&info)))
        return nullptr;
    // A child window with no permanent object, or one that is not a toolbar, gives null.
    return dynamic_cast<CJQWToolBar*>(CWnd::FromHandlePermanent(info.hwndChild));
}

int CJQWReBar::FindToolBarBand(const CJQWToolBar* bar) const
{
    for (int i = GetBandCount() - 1; i >= 0; --i)
        if (GetToolBar(i) == bar)
            return i;
    return -1;
}

int CJQWReBar::RemoveToolBarBand(const CJQWToolBar* bar)
{
    const int index = FindToolBarBand(bar);
    if (index < 0)
        return -1;
    // Bands after this one move down by one, so indexes found earlier no longer hold.
    return int(::SendMessage(m_hWnd, RB_DELETEBAND, WPARAM(index), 0));
}
