/*
 * Decides when a button's command runs and when a popup control opens its child bar. A popup
 * control holds a reference to that bar; without one it falls back to the plain button's handling
 * of clicks. Clicks, hovering and selection changes do not show the bar themselves but ask the
 * parent bar through OpenControlPopup, while SetPopupOpen does the actual showing and closing and
 * keeps m_bPopup in step. In customize mode a click edits the control instead of executing it. For
 * split buttons m_nEnabled carries two special values: 3 blocks the opening and 4 blocks the
 * command part.
 */
#include "toolkit/commandbars/ControlButton.h"

#include "platform/framework/Wnd.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ShadowsManager.h"

IMPLEMENT_DYNCREATE(CJQWControlButton, CJQWControl)
IMPLEMENT_DYNCREATE(CJQWControlPopup, CJQWControlButton)

CJQWControlButton::CJQWControlButton()
{
    m_controlType = JQW_CONTROL_BUTTON;
}

// Handles the press. The keyboard executes at once, and a mouse press on an ordinary bar is
// tracked by TrackPress. On a popup bar a mouse press does nothing here, because menu items run on
// release in OnLButtonUp.
void CJQWControlButton::OnClick(BOOL keyboard, CPoint point)
{
    if (!GetEnabled())
        return;
    CJQWCommandBar* bar = m_pParent;
    if (bar && bar->IsCustomizeMode()) {
        // An index of -1 closes whatever popup is open, so no menu stays up while the control is
        // being edited.
        bar->OpenControlPopup(-1);
        bar->SetSelected(-1);
        OnCustomizeMouseDown(point);
        return;
    }
    if (keyboard)
        Execute();
    else if (bar && !bar->IsPopupBar())
        TrackPress();
}

void CJQWControlButton::OnLButtonUp(CPoint)
{
    if (!m_pParent)
        return;
    if ((m_pParent->GetType() == jqwBarTypePopup || m_pParent->GetPosition() == jqwBarPopup) && GetEnabled())
        Execute();
}

CJQWControl* CJQWControlButton::Clone(BOOL deep) const
{
    return CJQWControl::Clone(deep);
}

CJQWControlPopup::CJQWControlPopup()
{
    m_controlType = JQW_CONTROL_POPUP;
}

CJQWControlPopup::~CJQWControlPopup()
{
    SetCommandBar(nullptr);
}

CJQWControlPopup* CJQWControlPopup::CreateControlPopup(int type)
{
    auto* popup = new CJQWControlPopup;
    popup->m_controlType = type;
    return popup;
}

// The new bar is referenced before the old one is released, so it survives even if the old bar
// held the last reference to it. The caller keeps its own reference and must release it if it no
// longer needs it, as Copy does with a clone.
void CJQWControlPopup::SetCommandBar(CJQWCommandBar* bar)
{
    if (bar == m_pCommandBar)
        return;
    if (bar)
        bar->InternalAddRef();
    if (m_pCommandBar)
        m_pCommandBar->InternalRelease();
    m_pCommandBar = bar;
}

void CJQWControlPopup::Activate()
{
    if (m_pCommandBar && m_pParent)
        m_pParent->OpenControlPopup(m_nIndex, TRUE);
    else
        Execute();
}

BOOL CJQWControlPopup::SetPopupOpen(BOOL open)
{
    if (!m_pCommandBar || (m_controlType == JQW_CONTROL_SPLIT_BUTTON_POPUP && m_nEnabled == 3))
        return FALSE;
    if (!m_pParent || !m_pParent->GetSafeHwnd())
        return FALSE;
    // Set before the redraw so that the parent paints the control as open; it is taken back if
    // Popup fails.
    m_bPopup = open;
    if (!open) {
        m_pCommandBar->SetTrackingMode(0, TRUE, FALSE);
        RedrawParent();
        return TRUE;
    }
    RedrawParent(FALSE);
    // UpdateWindow paints at once what is still pending, so the site and the bar are up to date
    // before the popup covers part of them.
    if (CWnd* site = m_pParent->GetSite(); site && site->GetSafeHwnd())
        site->UpdateWindow();
    m_pParent->UpdateWindow();
    // A child bar that is already tracking counts as a success and is not shown a second time.
    if (m_pCommandBar->IsTrackingMode())
        return TRUE;
    if (!m_pCommandBar->Popup(this, m_nSelected == 2 || m_nSelected == 3)) {
        m_bPopup = FALSE;
        return FALSE;
    }
    OnPopupShown();
    return TRUE;
}

void CJQWControlPopup::OnPopupShown()
{
    CJQWCommandBar* bar = m_pParent;
    // The range test depends on the popup types being consecutive constants. Controls on an open
    // menu or on a floating popup bar are left out, so a submenu gives its parent item no shadow.
    if (m_controlType < JQW_CONTROL_POPUP || m_controlType > JQW_CONTROL_SPLIT_BUTTON_POPUP || !bar || !m_bShadow)
        return;
    if (bar->GetPosition() == jqwBarPopup
        || (bar->GetPosition() == jqwBarFloating && bar->GetType() == jqwBarTypePopup))
        return;
    // Themes that ask for it (both shadow option bits) let the opening control cast one too.
    if (auto* popup = dynamic_cast<CJQWPopupBar*>(m_pCommandBar); popup && popup->IsShowShadow())
        CJQWShadowsManager::GetShadowsManager()->SetControlShadow(this, popup);
}

BOOL CJQWControlPopup::SetSelected(int selected)
{
    // Read before the base call, so the tests below see the state from before the selection
    // changed.
    const BOOL wasOpen = m_bPopup;
    if (!CJQWControl::SetSelected(selected))
        return FALSE;
    CJQWCommandBar* bar = m_pParent;
    if (!m_pCommandBar || !bar)
        return TRUE;
    const BOOL onPopupBar = bar->GetType() == jqwBarTypePopup;
    // Mode 2 lets the selection carry the open menu along a bar: selecting the next title opens
    // it, and deselecting an open one closes it. Selection 1 passes FALSE as the second argument,
    // 2 and higher pass TRUE.
    const BOOL trackingByPopup = bar->GetTrackingMode() == 2 && bar->GetPosition() != jqwBarPopup;
    if (m_controlType == JQW_CONTROL_POPUP || onPopupBar) {
        if (selected && GetEnabled() && trackingByPopup)
            bar->OpenControlPopup(m_nIndex, selected >= 2);
        else if (!selected && wasOpen && trackingByPopup)
            bar->OpenControlPopup(-1);
    } else if (selected >= 2 && GetEnabled() && bar->GetTrackingMode() == 2) {
        // Button and split popups on ordinary bars open for a selection of 2 or more; a selection
        // of 1 only highlights them.
        bar->OpenControlPopup(m_nIndex, TRUE);
    }
    return TRUE;
}

void CJQWControlPopup::OnHoverDelay()
{
    CJQWCommandBar* bar = m_pParent;
    if (bar && GetEnabled() && m_pCommandBar && (bar->GetTrackingMode() == 2 || bar->GetPosition() == jqwBarPopup))
        bar->OpenControlPopup(m_nIndex);
    else
        CJQWControl::OnHoverDelay();
}

void CJQWControlPopup::OnClick(BOOL keyboard, CPoint point)
{
    if (!m_pCommandBar) {
        CJQWControlButton::OnClick(keyboard, point);
        return;
    }
    if (!GetEnabled() || !m_pParent)
        return;
    CJQWCommandBar* bar = m_pParent;
    const BOOL customize = bar->IsCustomizeMode();
    // The sheet edits the clicked title, also when the click only closes its menu: its selection
    // must not stay on an item of a menu no longer shown.
    if (customize)
        if (CJQWCommandBars* bars = bar->GetCommandBars())
            bars->SetCustomizeControl(this);
    // A second click on an open title closes its menu. On a popup bar an open submenu stays and
    // the click goes on below.
    if (m_bPopup && bar->GetPosition() != jqwBarPopup) {
        bar->SetTrackingMode(0, TRUE, FALSE);
        return;
    }
    if (!customize && m_controlType == JQW_CONTROL_SPLIT_BUTTON_POPUP) {
        // The keyboard has no point to tell command and arrow apart, so it runs the command, or
        // opens the popup when the command part is blocked.
        if (keyboard) {
            if (m_nEnabled == 4)
                bar->OpenControlPopup(m_nIndex, TRUE);
            else
                Execute();
            return;
        }
        JQW_PAINT_BAR paintBar = bar->GetPaintBar();
        // The paint manager decides where the command part ends. A press there is tracked on that
        // part alone; on a popup bar it stops the hover timer instead, and OnLButtonUp executes
        // later. A press elsewhere opens the popup.
        const CRect command = GetPaintManager()->GetSplitButtonCommandRect(paintBar, GetPaintControl());
        if (command.PtInRect(point)) {
            if (bar->IsPopupBar())
                bar->KillTimer(JQW_TIMER_HOVER);
            else if (m_nEnabled != 4)
                TrackPress(command);
        } else if (m_nEnabled != 3) {
            bar->OpenControlPopup(m_nIndex, keyboard);
        }
        return;
    }
    // While customizing, a child bar opens only if its contents may be edited too, and the same
    // press then goes to the customize handling.
    if (!customize || (m_pCommandBar && m_pCommandBar->IsCustomizable()))
        bar->OpenControlPopup(m_nIndex, keyboard);
    if (customize)
        OnCustomizeMouseDown(point);
}

void CJQWControlPopup::OnLButtonUp(CPoint point)
{
    if (!m_pCommandBar) {
        CJQWControlButton::OnLButtonUp(point);
        return;
    }
    // On a menu the arrow column has the paint manager's width, or 20 without one. With a right
    // edge of 200 and a width of 20, releases left of x 180 execute.
    if (m_controlType == JQW_CONTROL_SPLIT_BUTTON_POPUP && GetEnabled() && m_pParent && m_pParent->IsPopupBar()
        && m_nEnabled != 4 && point.x < m_rcControl.right - (GetPaintManager() ? GetPaintManager()->m_popupSplitWidth : 20))
        Execute();
}

BOOL CJQWControlPopup::OnLButtonDblClk(CPoint point)
{
    if (!GetEnabled())
        return FALSE;
    if ((m_controlType == JQW_CONTROL_POPUP || m_controlType == JQW_CONTROL_BUTTON_POPUP) && m_pCommandBar
        && m_pCommandBar->IsPopupBar()) {
        // If the menu is closed at this moment it is opened again first. m_bPopup then tells
        // whether the opening worked, since OpenControlPopup's result is not used.
        if (!m_bPopup && m_pParent) {
            m_pParent->OpenControlPopup(m_nIndex);
            if (!m_bPopup)
                return FALSE;
        }
        CJQWControls* children = m_pCommandBar->GetControls();
        for (int i = 0; children && i < children->GetCount(); ++i) {
            // The first visible default item wins and ends the search.
            CJQWControl* child = children->GetAt(i);
            if (child->IsVisible() && child->IsDefaultItem()) {
                child->Execute();
                return TRUE;
            }
        }
        // A short menu unfolds its rarely used commands on a double click of its title.
        auto* popup = dynamic_cast<CJQWPopupBar*>(m_pCommandBar);
        if (popup && popup->HasRarelyUsed() && !popup->IsExpanded()) {
            popup->ExpandAll();
            return TRUE;
        }
        return FALSE;
    }
    return CJQWControl::OnLButtonDblClk(point);
}

namespace {

// `bar` or a submenu below it holds `control` (a guard against bars that hold each other).
bool HoldsControl(const CJQWCommandBar* bar, const CJQWControl* control, int depth = 0)
{
    // The depth limit ends the recursion when bars contain each other in a circle.
    if (!bar || depth > 32)
        return false;
    const CJQWControls* controls = bar->GetControls();
    for (int i = 0; controls && i < controls->GetCount(); ++i) {
        const CJQWControl* each = controls->GetAt(i);
        if (each == control || HoldsControl(each->GetCommandBar(), control, depth + 1))
            return true;
    }
    return false;
}

} // namespace

void CJQWControlPopup::OnCustomizeDragOver(CJQWControl* dragged, CPoint point, int& effect)
{
    if (!m_pCommandBar) {
        CJQWControlButton::OnCustomizeDragOver(dragged, point, effect);
        return;
    }
    if (!m_pCommandBar->IsCustomizable() || !m_pParent)
        return;
    // A menu dragged over its own items closes; any other drag opens the menu so that it can be
    // dropped inside.
    if (dragged && HoldsControl(dragged->GetCommandBar(), this)) {
        m_pParent->OpenControlPopup(-1);
        m_pParent->SetSelected(-1);
        return;
    }
    if (!m_bPopup)
        m_pParent->OpenControlPopup(m_nIndex);
}

void CJQWControlPopup::OnMouseMove(CPoint point)
{
    if (m_controlType != JQW_CONTROL_SPLIT_BUTTON_POPUP || !GetEnabled() || !m_pParent || m_pParent->IsPopupBar()
        || m_nSelected == 0)
        return;
    const CRect command = GetPaintManager()->GetSplitButtonCommandRect(m_pParent->GetPaintBar(), GetPaintControl());
    // 3 marks the command part and 4 the arrow. The value is written directly rather than through
    // SetSelected, so moving between the two parts repaints but neither opens nor closes a popup.
    const int selected = command.PtInRect(point) ? 3 : 4;
    if (selected != m_nSelected) {
        m_nSelected = selected;
        RedrawParent();
    }
}

BOOL CJQWControlPopup::Compare(const CJQWControl* other) const
{
    if (!CJQWControl::Compare(other))
        return FALSE;
    const auto* popup = dynamic_cast<const CJQWControlPopup*>(other);
    if (!popup)
        return FALSE;
    // Contents are compared when both sides have a child bar; otherwise the base comparison
    // decides.
    if (m_pCommandBar && popup->m_pCommandBar)
        return m_pCommandBar->GetControls()->Compare(popup->m_pCommandBar->GetControls());
    return TRUE;
}

void CJQWControlPopup::Copy(const CJQWControl* other, BOOL deep)
{
    CJQWControlButton::Copy(other, deep);
    const auto* popup = dynamic_cast<const CJQWControlPopup*>(other);
    if (!popup)
        return;
    m_nCommandBarId = popup->m_nCommandBarId;
    m_bShadow = popup->m_bShadow;
    if (!popup->m_pCommandBar) {
        SetCommandBar(nullptr);
    } else if (deep) {
        // A deep copy gets its own bar. The clone arrives with one reference and SetCommandBar
        // adds another, so the first is released. A shallow copy shares the bar with the original.
        CJQWCommandBar* bar = popup->m_pCommandBar->Clone(TRUE);
        SetCommandBar(bar);
        if (bar)
            bar->InternalRelease();
    } else {
        SetCommandBar(popup->m_pCommandBar);
    }
}

CJQWControl* CJQWControlPopup::Clone(BOOL deep) const
{
    return CJQWControl::Clone(deep);
}

void CJQWControlPopup::OnRemoved()
{
    // An open menu is closed before the base removes the control, so it does not outlive its
    // title.
    if (m_bPopup && m_pCommandBar)
        m_pCommandBar->SetTrackingMode(0, TRUE, FALSE);
    m_bPopup = FALSE;
    CJQWControlButton::OnRemoved();
}

void CJQWControlPopup::AdjustExcludeRect(CRect& rect, BOOL vertical)
{
    // Without a paint manager the rectangle stays as it came in.
    if (CJQWPaintManager* manager = GetPaintManager())
        rect = manager->AdjustExcludeRect(rect, m_controlType, m_pParent && m_pParent->IsPopupBar(), vertical != FALSE,
            m_pParent);
}
