// The keyboard front door of the command bars: Alt shows the underlines, Alt+letter finds a
// control by its access key, Ctrl+Tab moves between toolbars, and accelerators go through the
// shortcut manager.

#include "toolkit/commandbars/CommandBars.h"

#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/KeyboardManager.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/drawing/DrawHelpers.h"

namespace {

// Bit 29 of a key message's lParam is set while Alt is down. F10 alone also arrives as
// WM_SYSKEYDOWN but without the bit, so it does not enter the Alt handling.
constexpr LPARAM kContextBit = LPARAM(1) << 29;

BOOL IsShown(const CJQWCommandBar* bar)
{
    return bar && bar->GetSafeHwnd() && bar->IsVisible() && ::IsWindowVisible(bar->GetSafeHwnd());
}

} // namespace

BOOL CJQWCommandBars::PreTranslateFrameMessage(MSG* msg)
{
    CJQWMouseManager* mouse = GetMouseManager();
    const BOOL tracked = !mouse->GetTrackArray().empty();
    if (msg->message == WM_SYSKEYDOWN && (msg->lParam & kContextBit) && !mouse->IsMouseLocked() && !tracked
        && m_pSite && m_pSite->GetSafeHwnd() && ::GetActiveWindow() == ::GetAncestor(m_pSite->GetSafeHwnd(), GA_ROOT)) {
        if (msg->wParam == VK_MENU) {
            ShowKeyboardCues(TRUE);
            return FALSE;
        }
        // With m_bAltShiftPasses set, Alt+Shift+key skips the access keys and falls through to the
        // shortcut manager, as does a key that ProcessMnemonic refuses.
        if (!(m_bAltShiftPasses && ::GetKeyState(VK_SHIFT) < 0) && msg->wParam != 0 && ProcessMnemonic(UINT(msg->wParam)))
            return TRUE;
    }
    if ((msg->message == WM_SYSKEYUP || msg->message == WM_KEYUP) && m_bKeyboardCuesUntilAlt && m_bKeyboardCuesShown
        && !tracked)
        ShowKeyboardCues(FALSE);
    // While something tracks, a released Alt key reaches the hooks as WM_CONTEXTMENU. Both
    // messages are eaten whatever the hooks answer, since DefWindowProc would otherwise take the
    // release of Alt as a call for the window's own menu.
    if ((msg->message == WM_CONTEXTMENU || msg->message == WM_SYSKEYUP) && tracked) {
        GetKeyboardManager()->ProcessKeyboardHooks(WM_CONTEXTMENU, msg->wParam, msg->lParam);
        return TRUE;
    }
    if (msg->message == WM_MOUSEWHEEL) {
        if (!GetKeyboardManager()->GetClients().empty())
            return GetKeyboardManager()->ProcessKeyboardHooks(msg->message, msg->wParam, msg->lParam);
        // Over a ribbon that does not track, the wheel turns its tabs.
        CJQWCommandBar* menuBar = GetMenuBar();
        POINT cursor {};
        if (menuBar && menuBar->GetType() == jqwBarTypeRibbon && menuBar->GetSafeHwnd() && ::GetCursorPos(&cursor)) {
            CRect window;
            menuBar->GetWindowRect(&window);
            if (window.PtInRect(cursor)) {
                // The high word is a signed delta: a notch toward the user is 0xFF88, read as
                // -120, and passes TRUE; a notch away is 120 and passes FALSE. Without the cast to
                // short the first would read as 65416.
                menuBar->SelectNextTab(short(HIWORD(msg->wParam)) <= 0);
                return TRUE;
            }
        }
    }
    if (msg->message >= WM_KEYDOWN && msg->message <= 0x108 && m_pSite && m_pSite->GetSafeHwnd())
        return m_pShortcutManager->TranslateAccelerator(m_pSite->GetSafeHwnd(), msg);
    return FALSE;
}

// Picks one bar to start from, lets that bar try the key itself, then searches the captions. A
// keyboardCuesUse of exactly 2 turns access keys off; otherwise bit 1 opens them to every toolbar
// and bit 4 demands a marked letter.
BOOL CJQWCommandBars::ProcessMnemonic(UINT key)
{
    const CJQWCommandBarsOptions& options = *m_pOptions;
    if (options.keyboardCuesUse == 2)
        return FALSE;
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9 && !options.bUseNumPadAccessKeys)
        return FALSE;
    if (MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0)
        return FALSE;
    CJQWCommandBar* bar = nullptr;
    // A bar that already has the keyboard wins over the menu bar. Failing both, the first shown
    // toolbar in creation order is the start, and only with bit 1 set.
    for (CJQWToolBar* each : m_arrBars)
        if (each->IsTrackingMode()) {
            bar = each;
            break;
        }
    if (!bar && IsShown(GetMenuBar()))
        bar = GetMenuBar();
    if (!bar && (options.keyboardCuesUse & 1))
        for (CJQWToolBar* each : m_arrBars)
            if (IsShown(each)) {
                bar = each;
                break;
            }
    if (!IsShown(bar))
        return FALSE;
    if (bar->OnAccessKey(key))
        return TRUE;
    BOOL ambiguous = FALSE;
    CJQWControl* control = FindAccelControl(bar, key, ambiguous);
    if (!control)
        return FALSE;
    CJQWCommandBar* parent = control->GetParent();
    if (!parent->IsTrackingMode())
        GetMouseManager()->ClosePopups();
    ShowKeyboardCues(TRUE);
    // Raised after ClosePopups, because OnKeyboardStateChanged puts the level back to 0 when
    // tracking ends and nothing is tracked.
    m_nKeyboardLevel = 1;
    parent->SetTrackingMode(1, FALSE, TRUE);
    parent->SetSelected(control->GetIndex(), TRUE);
    if (!ambiguous)
        control->Activate();
    return TRUE;
}

CJQWControl* CJQWCommandBars::GetNextAccelControl(CJQWControls*& controls, int index)
{
    const int next = controls->GetNext(index, +1, FALSE);
    // From index 4 a result of 1, or 4 again when no other control is visible, means the end of
    // the bar was passed; from -1 a result of 0 does not.
    const bool wrapped = next == -1 || next <= index;
    if (!(m_pOptions->keyboardCuesUse & 1) || !wrapped)
        return next == -1 ? nullptr : controls->GetAt(next);
    // Access keys reach every toolbar: go on with the first visible control of the next one.
    auto* start = dynamic_cast<CJQWToolBar*>(controls->GetParent());
    const int startIndex = FindToolBarIndex(start);
    for (int i = GetNextVisibleToolBar(startIndex, +1), guard = 0; i != -1 && guard <= GetCount(); ++guard) {
        CJQWControls* candidate = GetToolBar(i)->GetControls();
        const int first = candidate->GetNext(-1, +1, FALSE);
        // Bars without a visible control are skipped, but coming back to the starting bar ends the
        // search even then. `controls` moves only together with a result, so the returned
        // control's index belongs to it.
        if (first != -1 || i == startIndex) {
            if (first == -1)
                return nullptr;
            controls = candidate;
            return candidate->GetAt(first);
        }
        const int following = GetNextVisibleToolBar(i, +1);
        if (following == i)
            break;
        i = following;
    }
    return next == -1 ? nullptr : controls->GetAt(next);
}

// The walk starts after the selected control, which therefore comes last. With matching marks at 1
// and 4 and the selection on 1 it returns 4 as ambiguous; called again from 4 it returns 1, so
// repeated calls step through the matches.
CJQWControl* CJQWCommandBars::FindAccelControl(CJQWCommandBar* bar, UINT key, BOOL& ambiguous)
{
    ambiguous = FALSE;
    CJQWControls* controls = bar->GetControls();
    if (!controls || controls->GetCount() == 0)
        return nullptr;
    const int onlyMarked = m_pOptions->keyboardCuesUse & 4;
    CJQWControl* marked = nullptr;
    CJQWControl* firstLetter = nullptr;
    CJQWControls* at = controls;
    int index = bar->GetSelected();
    CJQWControl* start = nullptr;
    // Every control of every reachable bar once: the walk stops where it began.
    for (int guard = 0; guard < 100000; ++guard) {
        CJQWControl* control = GetNextAccelControl(at, index);
        if (!control || control == start)
            break;
        // Noted before the control is tested: the first one may be disabled or show no caption,
        // and with no start recorded the walk would circle until the guard ran out.
        if (!start)
            start = control;
        index = control->GetIndex();
        if (!control->IsCaptionVisible() || !control->GetEnabled())
            continue;
        const std::u16string caption(control->GetCaption().GetString());
        if (caption.empty())
            continue;
        if (const WCHAR accessKey = FindAccessKey(control->GetCaption())) {
            if (CJQWShortcutManager::KeyMatchesChar(accessKey, key)) {
                if (marked) {
                    ambiguous = TRUE;
                    return marked;
                }
                marked = control;
            }
            // A control with a marked letter answers to that letter alone, not to the first one of
            // its caption.
            continue;
        }
        CJQWCommandBar* parent = control->GetParent();
        if (!onlyMarked && parent && (parent->GetType() == jqwBarTypeMenuBar || parent->IsTrackingMode())
            && CJQWShortcutManager::KeyMatchesChar(caption[0], key)) {
            if (firstLetter)
                ambiguous = TRUE;
            else
                firstLetter = control;
        }
    }
    // Two first letters keep the key ambiguous beside a marked one: it selects, it does not run.
    return marked ? marked : firstLetter;
}

// Step 0 takes `bar` itself; any other step needs a second shown toolbar. A bar with nothing to
// select still gets the keyboard, and the result is TRUE.
BOOL CJQWCommandBars::SetFocusToBar(CJQWCommandBar* bar, int step)
{
    CJQWCommandBar* target = bar;
    if (step != 0) {
        if (GetCount() < 2)
            return FALSE;
        const int index = FindToolBarIndex(dynamic_cast<CJQWToolBar*>(bar));
        const int next = GetNextVisibleToolBar(index, step);
        if (next == -1 || next == index)
            return FALSE;
        target = GetToolBar(next);
    }
    if (!target)
        return FALSE;
    GetMouseManager()->ClosePopups();
    ShowKeyboardCues(TRUE);
    m_nKeyboardLevel = 1;
    target->SetTrackingMode(1, FALSE, TRUE);
    const BOOL menuBar = target->GetType() == jqwBarTypeMenuBar;
    const int first = target->GetControls()->GetNext(-1, +1, TRUE, menuBar);
    if (first != -1)
        target->SetSelected(first, 2);
    return TRUE;
}

void CJQWCommandBars::OnKeyboardStateChanged(CJQWCommandBar*, BOOL tracking)
{
    const CJQWMouseManager::CTrackArray& tracked = GetMouseManager()->GetTrackArray();
    if (!tracking && m_bKeyboardCuesUntilAlt && tracked.empty())
        ShowKeyboardCues(FALSE);
    if (m_nKeyboardLevel > 0 && m_pOptions->bKeyTipsEnabled) {
        HideKeyboardTips();
        // The message is posted, so the new tips come up only after the current message has been
        // dealt with, on the last bar in the track array.
        if (!tracked.empty() && tracked.back()->GetKeyboardSelection() && tracked.back()->GetSafeHwnd())
            tracked.back()->PostMessage(WM_TIMER, JQW_TIMER_KEYBOARD_TIPS, 0);
    }
    // Must stay last: the tips block tests the old level, and with 0 already set the tips would
    // not be hidden when tracking ends.
    if (!tracking && tracked.empty())
        m_nKeyboardLevel = 0;
}
