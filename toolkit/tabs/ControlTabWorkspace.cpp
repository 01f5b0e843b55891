/*
 * Lets the tabs of an MDI client stand in a command bar, and expands a menu placeholder into the
 * client's group commands. The first control takes its rectangle from the bar, has the paint
 * manager place the tabs in it, and passes mouse input on with the bar's window, having none of
 * its own. A dirty flag links a relayout request to the next SetRect. Client and control point at
 * each other, so the link is cut when the control is removed or destroyed. Without a client the
 * control falls back to a plain button.
 */
#include "toolkit/tabs/ControlTabWorkspace.h"

#include "platform/framework/MdiWnd.h"
#include "platform/framework/Wnd.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/SpecialControls.h"

IMPLEMENT_DYNCREATE(CJQWControlTabWorkspace, CJQWControlButton)
IMPLEMENT_DYNCREATE(CJQWControlWorkspaceActions, CJQWControlButton)

CJQWControlTabWorkspace::CJQWControlTabWorkspace()
{
    m_nWidth = 220;
    m_dwFlags = jqwFlagSkipFocus | jqwFlagNoMovable;
}

CJQWControlTabWorkspace::~CJQWControlTabWorkspace()
{
    // The client is cleared only while it still names this control; another control may have taken
    // the place since.
    if (m_pTabClientWnd && m_pTabClientWnd->GetTabWorkspaceControl() == this)
        m_pTabClientWnd->SetTabWorkspaceControl(nullptr);
}

CSize CJQWControlTabWorkspace::GetSize(CDC* dc)
{
    CJQWTabPaintManager* paint = GetPaintManager();
    if (!paint)
        return CJQWControlButton::GetSize(dc);
    // Only the row's thickness is wanted, so a dummy rectangle of 1000 by 1000 is measured. A
    // header 24 high gives 24, or 26 with a static frame.
    const CRect header = paint->GetAppearanceSet()->GetHeaderRect(CRect(0, 0, 1000, 1000), this);
    const int thickness = (IsHorizontal() ? header.Height() : header.Width()) + (HasStaticFrame() ? 2 : 0);
    const int position = m_pParent ? m_pParent->GetPosition() : 0;
    if (position == jqwBarLeft || position == jqwBarRight || position == 5)
        return CSize(thickness, 220);
    return CSize(220, thickness);
}

void CJQWControlTabWorkspace::SetRect(CRect rect)
{
    // An unchanged rectangle is laid out again only after RequestRelayout has set the dirty flag.
    if (rect == CJQWControl::m_rcControl && !m_bDirty)
        return;
    CJQWControl::m_rcControl = rect;
    m_bDirty = FALSE;
    CJQWTabPaintManager* paint = GetPaintManager();
    if (!paint || !m_pParent || !m_pParent->GetSafeHwnd())
        return;
    CClientDC dc(m_pParent);
    paint->RepositionTabManager(this, &dc, rect);
}

void CJQWControlTabWorkspace::Draw(CDC* dc)
{
    if (CJQWTabPaintManager* paint = GetPaintManager())
        paint->DrawTabStrip(this, dc, CJQWControl::m_rcControl);
    else
        CJQWControlButton::Draw(dc);
}

void CJQWControlTabWorkspace::OnMouseMove(CPoint point)
{
    if (m_pTabClientWnd && m_pParent)
        CJQWTabClientWnd::CWorkspace::OnMouseMove(m_pParent->GetSafeHwnd(), point);
}

void CJQWControlTabWorkspace::OnClick(BOOL keyboard, CPoint point)
{
    if (!m_pTabClientWnd || !m_pParent) {
        CJQWControlButton::OnClick(keyboard, point);
        return;
    }
    // A tab is picked by the point, so a click from the keyboard is dropped.
    if (keyboard)
        return;
    // Both flags must be set before the press is passed on, so that they hold during any
    // activation it causes.
    m_pTabClientWnd->m_bIgnoreFlickersOnActivate = TRUE;
    m_pTabClientWnd->m_bForceToRecalc = TRUE;
    OnLButtonDown(m_pParent->GetSafeHwnd(), point, FALSE);
}

void CJQWControlTabWorkspace::OnRemoved()
{
    // The tabs are deleted only if the client still uses this control.
    if (m_pTabClientWnd && m_pTabClientWnd->GetTabWorkspaceControl() == this) {
        m_pTabClientWnd->SetTabWorkspaceControl(nullptr);
        DeleteAllItems();
    }
    CJQWControlButton::OnRemoved();
}

void CJQWControlTabWorkspace::Copy(const CJQWControl* other, BOOL deep)
{
    CJQWControlButton::Copy(other, deep);
}

CJQWTabPaintManager* CJQWControlTabWorkspace::GetPaintManager() const
{
    // Null without a client; callers test for it before painting or measuring.
    return m_pTabClientWnd ? m_pTabClientWnd->GetPaintManager() : nullptr;
}

void CJQWControlTabWorkspace::RedrawControl(const RECT* rect, BOOL erase)
{
    (void)erase;
    if (!m_pParent)
        return;
    const CRect area = rect ? CRect(*rect) : CJQWControl::m_rcControl;
    m_pParent->Redraw(&area);
}

int CJQWControlTabWorkspace::GetTabPosition() const
{
    // No parent gives -1, which falls to the default and counts as a strip at the top.
    switch (m_pParent ? m_pParent->GetPosition() : -1) {
    case jqwBarBottom: return jqwTabPositionBottom;
    case jqwBarLeft: return jqwTabPositionLeft;
    case jqwBarRight: return jqwTabPositionRight;
    default: return jqwTabPositionTop;
    }
}

HWND CJQWControlTabWorkspace::GetHostWindow() const
{
    return m_pParent ? m_pParent->GetSafeHwnd() : nullptr;
}

void CJQWControlTabWorkspace::RequestRelayout()
{
    // Must come before the recalculation: SetRect would otherwise return early when the bar hands
    // back the same rectangle.
    m_bDirty = TRUE;
    if (!m_pParent)
        return;
    m_pParent->DelayLayout();
    m_pParent->OnRecalcLayout();
    const CRect area = CJQWControl::m_rcControl;
    m_pParent->Redraw(&area);
}

void CJQWControlTabWorkspace::Reposition()
{
    // Its place comes from the bar's layout, not from the client's groups.
    RequestRelayout();
}

INT_PTR CJQWControlTabWorkspace::TabToolHitTest(CPoint point, CRect* rect, CString* text) const
{
    if (!m_pTabClientWnd)
        return -1;
    CJQWTabManagerItem* item = CJQWTabManager::HitTest(point);
    CJQWTabPaintManager* paint = GetPaintManager();
    if (!item || !paint || paint->m_toolBehaviour == jqwTabToolTipNever)
        return -1;
    // A tab with content 120 long in a length of 100 gets a tip; one with 80 does not.
    if (paint->m_toolBehaviour == jqwTabToolTipWhenTruncated && item->GetContentLength() <= item->GetLength())
        return -1;
    // Either output may be null when the caller needs only the id.
    if (rect)
        *rect = item->GetRect();
    if (text)
        *text = GetItemTooltip(item);
    return item->GetIndex() + 1;
}

// ---------------------------------------------------------------------------------------------

CJQWControlWorkspaceActions::CJQWControlWorkspaceActions()
{
    m_nId = JQW_ID_WORKSPACE_ACTIONS;
}

CJQWTabClientWnd* CJQWControlWorkspaceActions::GetTabClientWnd() const
{
    if (m_pTabClientWnd)
        return m_pTabClientWnd;
    // Placed in a menu: the site's MDI client, when a tab workspace has taken it over.
    auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pParent ? m_pParent->GetSite() : nullptr);
    if (!frame || !frame->m_hWndMDIClient)
        return nullptr;
    // Looks up existing window objects only; the cast gives null for an MDI client of another
    // class.
    return dynamic_cast<CJQWTabClientWnd*>(CWnd::FromHandlePermanent(frame->m_hWndMDIClient));
}

void CJQWControlWorkspaceActions::PrepareLayout(int)
{
    if (!m_pControls || !m_pParent)
        return;
    // Entries of the previous expansion follow the placeholder directly. They are removed until an
    // id outside the command range turns up, so repeated layouts don't pile up duplicates.
    while (m_nIndex + 1 < m_pControls->GetCount()) {
        const int id = m_pControls->GetAt(m_nIndex + 1)->GetID();
        if (id < int(JQW_ID_WORKSPACE_MOVEPREVIOUS) || id > int(JQW_ID_WORKSPACE_NEWVERTICAL))
            break;
        m_pControls->RemoveAt(m_nIndex + 1);
    }
    CJQWTabClientWnd* client = GetTabClientWnd();
    // While customizing, or with no client to ask, the placeholder itself stays visible.
    if (m_pParent->IsCustomizeMode() || !client) {
        SetHideFlags(0);
        return;
    }
    SetHideFlags(m_dwHideFlags | jqwHideGeneric);
    static const UINT order[] = { JQW_ID_WORKSPACE_NEWHORIZONTAL, JQW_ID_WORKSPACE_NEWVERTICAL,
        JQW_ID_WORKSPACE_MOVEPREVIOUS, JQW_ID_WORKSPACE_MOVENEXT };
    int at = m_nIndex + 1;
    for (const UINT command : order) {
        if (!client->GetCommandState(command, nullptr))
            continue;
        CJQWControl* entry = m_pControls->Add(JQW_CONTROL_BUTTON, int(command), CString(), at, TRUE);
        if (!entry)
            continue;
        entry->SetFlags(entry->GetFlags() | jqwFlagNoUpdate);
        // The first entry added inherits the placeholder's separator. The position advances only
        // on success, so skipped commands leave no gap.
        entry->SetBeginGroup(at == m_nIndex + 1 ? m_bBeginGroup : FALSE);
        ++at;
    }
}
