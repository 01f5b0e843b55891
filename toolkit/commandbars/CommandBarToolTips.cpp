// The bar's side of tooltips: every message goes to the bars' tooltip context first, and the
// context asks the bar for the tool under the cursor.
#include "toolkit/commandbars/CommandBar.h"

#include "toolkit/commandbars/BarResources.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolTipContext.h"

#include "platform/user/Input.h"

LRESULT CJQWCommandBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The tooltip context gets each message before the help-mode branch, which returns without
    // calling the base class for the messages it answers.
    RelayToolTipMessage(message, wParam, lParam);
    // In context-help mode a click anywhere on the bar asks for help on the control under it: the
    // whole window counts as client, except popups without a command, which open as menus do.
    if ((message == WM_NCHITTEST || message == WM_NCLBUTTONDOWN) && m_hWnd && IsSiteInHelpMode()) {
        // Both messages carry screen coordinates, while HitTest and OnLButtonDown work in client
        // coordinates. A non-client press still occurs in help mode over a popup with command id
        // 0, because the hit test below answers HTMENU for it, so it is passed on as an ordinary
        // client press.
        CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        ScreenToClient(&point);
        if (message == WM_NCLBUTTONDOWN) {
            OnLButtonDown(0, point);
            return 0;
        }
        const CJQWControl* control = m_pControls->HitTest(point);
        const int type = control ? control->GetType() : 0;
        return control && type >= JQW_CONTROL_POPUP && type <= JQW_CONTROL_SPLIT_BUTTON_POPUP && control->GetID() == 0
            ? HTMENU
            : HTCLIENT;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CJQWCommandBar::RelayToolTipMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    CJQWCommandBars* bars = GetCommandBars();
    if (bars && bars->GetToolTipContext() && m_hWnd)
        bars->GetToolTipContext()->RelayToolTipMessage(this, message, wParam, lParam);
}

// Answers -1 for "no tool here". The cheap refusals come first: an open popup, tracking in this or
// another bar, a locked mouse, and tips switched off. Only then is the control hit-tested and
// asked for its text.
INT_PTR CJQWCommandBar::OnToolHitTest(CPoint point, TOOLINFO* toolInfo) const
{
    if (m_nPopuped != -1)
        return -1;
    if (m_bTracking == 2 && m_barPosition != jqwBarPopup)
        return -1;
    if (IsMouseLockedForBar())
        return -1;
    JQW_COMMANDBAR_SERVICES& services = JQWCommandBarServices();
    if (services.isTrackingOtherBar && services.isTrackingOtherBar(const_cast<CJQWCommandBar*>(this)))
        return -1;

    CJQWCommandBars* bars = GetCommandBars();
    BOOL withShortcuts = FALSE;
    if (bars) {
        const CJQWCommandBarsOptions* options = bars->GetCommandBarsOptions();
        if (!options->bToolBarScreenTips)
            return -1;
        withShortcuts = options->bToolBarAccelTips;
    }
    CJQWControl* control = m_pControls ? m_pControls->HitTest(point) : nullptr;
    if (!control)
        return -1;
    // A popup bar shows tips only if the option or the control's own flag allows it. Without a
    // CJQWCommandBars object, the flag alone decides.
    if (IsPopupBar() && !(bars && bars->GetCommandBarsOptions()->bShowPopupBarToolTips)
        && !(control->GetFlags() & jqwFlagShowPopupBarTip))
        return -1;

    // The rectangle and id start as those of the whole control and are passed by pointer, so
    // GetTooltipText can replace them for the part under the point. Use them only after that call.
    CRect toolRect = control->GetRect();
    int toolId = control->GetDisplayIconId();
    CString text = control->GetTooltipText(point, &toolRect, &toolId);
    if (text.IsEmpty())
        return -1;
    // The control's own shortcut text wins; the shortcut manager is asked only when that is empty.
    if (withShortcuts) {
        CString shortcut = control->GetOwnShortcutText();
        if (shortcut.IsEmpty() && bars)
            bars->GetShortcutManager()->GetShortcutText(UINT(control->GetID()), shortcut);
        text = JQWToolTipWithShortcut(text, shortcut);
    }
    const INT_PTR id = toolId;
    CJQWToolTipContext::FillToolInfoEx(toolInfo, m_hWnd, toolRect, UINT_PTR(id), text, text,
        control->GetDescription(), GetImageManager());
    // The caller may pass a plain, shorter TOOLINFO. Its lParam is read as the extended record
    // only when cbSize shows that the larger structure was supplied.
    if (toolInfo && toolInfo->cbSize >= JQW_TOOLINFO_SIZE_EX && toolInfo->lParam)
        reinterpret_cast<JQW_TOOLTIP_EXTENDED_INFO*>(toolInfo->lParam)->pControl = control;
    return id == 0 ? -1 : id;
}
