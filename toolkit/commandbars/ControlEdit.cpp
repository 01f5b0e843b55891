/*
 * Runs a text field on a bar: a label, a child edit window and optional spin buttons. SetRect
 * creates and places the edit window, whose messages come back through OnSetFocus, OnKillFocus,
 * OnWindowTextChanged and OnWindowDestroyed. The text lives in the window and is cached in
 * m_strEditText, with m_bTextChanged marking the cache as stale. A hint is shown as real text in
 * the field, so it has to be taken out before editing starts or the hint changes. SetFocused keeps
 * the bar's selection, the mouse lock and the site's focus notifications in step with m_bFocused.
 */
#include "toolkit/commandbars/ControlEdit.h"

#include "platform/base/Clock.h"
#include "platform/controls/RichEdit.h"
#include "platform/framework/DC.h"
#include "platform/user/ControlMessages.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/controls/persist/PropExchange.h"

#include <algorithm>
#include <climits>

IMPLEMENT_DYNCREATE(CJQWControlEdit, CJQWControl)

namespace {

// A decimal integer at the start of `text` (blanks and a sign allowed), 0 when there is none;
// saturated far beyond the 32-bit range so that the caller's clamp decides.
long long ParseInteger(const CString& text)
{
    // For example "  -12abc" gives -12, while "abc" and an empty text give 0.
    const WCHAR* p = text.GetString();
    while (*p == u' ' || *p == u'\t')
        ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+')
        negative = *p++ == u'-';
    long long value = 0;
    // Capping at every digit keeps the next multiplication by ten well inside 64 bits, however
    // long the digit string is.
    for (; *p >= u'0' && *p <= u'9'; ++p)
        value = std::min(value * 10 + (*p - u'0'), 100LL * INT_MAX);
    return negative ? -value : value;
}

} // namespace

BOOL JQWIsFieldCaptionVisible(const CJQWControl* control, BOOL labelAsked)
{
    // On a popup bar the answer is yes even for an empty caption; elsewhere an empty caption rules
    // the label out before the style is looked at.
    const CJQWCommandBar* bar = control->GetParent();
    if (bar && (bar->IsPopupBar() || bar->GetType() == jqwBarTypePopup))
        return TRUE;
    if (control->GetCaption().IsEmpty())
        return FALSE;
    switch (control->GetStyle()) {
    case JQW_STYLE_CAPTION:
    case JQW_STYLE_ICON_AND_CAPTION:
    case JQW_STYLE_LARGE:
        return TRUE;
    default:
        return labelAsked;
    }
}

// ---- The edit window ---------------------------------------------------------------------------

LRESULT CJQWControlEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CJQWControlEdit* control = m_pControl;
    CJQWCommandBar* bar = control ? control->GetParent() : nullptr;
    const BOOL customize = bar && bar->IsCustomizeMode();
    switch (message) {
    case WM_SETFOCUS: {
        // While customizing, the field must not start an edit, so neither the control nor the edit
        // class hears of the focus.
        if (customize)
            return 0;
        // The control goes first because it removes a shown hint and remembers the starting text
        // before the edit class reacts.
        control->OnSetFocus(HWND(wParam));
        const LRESULT result = CJQWEdit::WindowProc(message, wParam, lParam);
        SendMessage(EM_SETSEL, WPARAM(-1), 0);
        SendMessage(EM_SCROLLCARET, 0, 0);
        // Posted, not sent: it runs after the message in progress, so the caret a mouse click sets
        // does not undo the selection of the whole text.
        PostMessage(EM_SETSEL, 0, -1);
        return result;
    }
    case WM_KILLFOCUS: {
        const LRESULT result = CJQWEdit::WindowProc(message, wParam, lParam);
        if (control)
            control->OnKillFocus();
        return result;
    }
    case WM_MOUSEMOVE: {
        const LRESULT result = CJQWEdit::WindowProc(message, wParam, lParam);
        // The edit window covers part of the control, so the bar would miss moves over it; they
        // are passed on in the bar's own coordinates.
        if (bar && bar->GetSafeHwnd()) {
            POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            ::MapWindowPoints(m_hWnd, bar->GetSafeHwnd(), &point, 1);
            bar->SendMessage(WM_MOUSEMOVE, wParam, MAKELPARAM(point.x, point.y));
        }
        return result;
    }
    case WM_LBUTTONDOWN:
        // While customizing, the field is a handle like the box's frame: the press picks it up.
        if (customize && bar && control->IsCustomizeMovable()) {
            POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            ::MapWindowPoints(m_hWnd, bar->GetSafeHwnd(), &point, 1);
            control->OnCustomizeMouseDown(CPoint(point));
            return 0;
        }
        break;
    case WM_RBUTTONDOWN:
        if (customize && bar) {
            POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            ::MapWindowPoints(m_hWnd, bar->GetSafeHwnd(), &point, 1);
            bar->SendMessage(message, wParam, MAKELPARAM(point.x, point.y));
            return 0;
        }
        // The field takes the focus before its menu opens, so commands of the menu act on a
        // focused field. The edit class gets the press only when ShowContextMenu returns false.
        control->SetFocused(TRUE);
        if (!ShowContextMenu(control, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))))
            return CJQWEdit::WindowProc(message, wParam, lParam);
        return 0;
    // The right button press has dealt with the menu already; letting this message through could
    // open a second one.
    case WM_CONTEXTMENU:
        return 0;
    case WM_DESTROY:
        // The control is told while the window still exists, which is its last chance to read the
        // text.
        if (control)
            control->OnWindowDestroyed();
        break;
    case JQWM_TOOLTIP_PASS_TO_PARENT:
        return 1;
    default:
        break;
    }
    return CJQWEdit::WindowProc(message, wParam, lParam);
}

BOOL CJQWControlEditCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The edit's change notification is consumed here; other notifications go on to the edit
    // class.
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && m_pControl) {
        m_pControl->OnWindowTextChanged();
        return TRUE;
    }
    return CJQWEdit::OnChildNotify(message, wParam, lParam, result);
}

// ---- The control -------------------------------------------------------------------------------

CJQWControlEdit::CJQWControlEdit()
{
    m_controlType = JQW_CONTROL_EDIT;
    m_nWidth = 100;
}

CJQWControlEdit::~CJQWControlEdit()
{
    // Destroying a focused window already gives the lock back through OnWindowDestroyed. The check
    // below covers a box that was focused without having a window.
    DestroyEditWindow();
    if (m_bLocked) {
        GetMouseManager()->UnlockMouseMove();
        m_bLocked = FALSE;
    }
}

void CJQWControlEdit::DestroyEditWindow()
{
    if (!m_pEdit)
        return;
    CJQWControlEditCtrl* edit = m_pEdit;
    // m_pEdit and the back pointer stay set during DestroyWindow because its WM_DESTROY calls
    // OnWindowDestroyed, which reads the text through them. They are cleared afterwards, before
    // the object is deleted.
    if (edit->GetSafeHwnd())
        edit->DestroyWindow();
    edit->m_pControl = nullptr;
    m_pEdit = nullptr;
    delete edit;
}

void CJQWControlEdit::OnWindowDestroyed()
{
    if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        // The text moves into the cache whether or not it was marked stale, so a later window can
        // be filled from it.
        m_strEditText = m_pEdit->GetText();
        m_bTextChanged = FALSE;
    }
    // A focused box whose window goes away gives its lock back: hover popups must not stay dead.
    if (m_bFocused) {
        m_bFocused = FALSE;
        if (m_bLocked) {
            GetMouseManager()->UnlockMouseMove();
            m_bLocked = FALSE;
        }
        NotifySite(JQW_CN_KILLFOCUS);
    }
}

BOOL CJQWControlEdit::HasEditWindow() const
{
    return m_pEdit && m_pEdit->GetSafeHwnd();
}

BOOL CJQWControlEdit::IsCaptionVisible() const
{
    return JQWIsFieldCaptionVisible(this, m_bLabel);
}

BOOL CJQWControlEdit::Compare(const CJQWControl* other) const
{
    return CJQWControl::Compare(other) && dynamic_cast<const CJQWControlEdit*>(other) != nullptr;
}

void CJQWControlEdit::Copy(const CJQWControl* other, BOOL deep)
{
    if (const auto* edit = dynamic_cast<const CJQWControlEdit*>(other)) {
        m_dwEditStyle = edit->m_dwEditStyle;
        // The source's hint is left out so that it does not arrive here as typed text. An empty
        // result shows this control's present hint, which SetEditHint below then swaps for the
        // copied one.
        ShowEditText(edit->GetEditTextNoHint());
        m_bLabel = edit->m_bLabel;
        SetReadOnly(edit->m_bReadOnly);
        SetEditHint(edit->m_strEditHint);
        EnableShellAutoComplete(edit->m_dwShellAutoCompleteFlags);
        m_bSpinButtons = edit->m_bSpinButtons;
    }
    CJQWControl::Copy(other, deep);
}

void CJQWControlEdit::UpdateWindowVisibility()
{
    if (!HasEditWindow())
        return;
    const BOOL show = m_pParent && m_pParent->GetSafeHwnd() && IsVisible();
    m_pEdit->SetWindowPos(nullptr, 0, 0, 0, 0,
        (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CJQWControlEdit::SetEnabled(int enabled)
{
    CJQWControl::SetEnabled(enabled);
    if (HasEditWindow()) {
        m_pEdit->EnableWindow(GetEnabled());
        ApplyCharFormat();
    }
}

void CJQWControlEdit::SetHideFlags(DWORD flags)
{
    CJQWControl::SetHideFlags(flags);
    UpdateWindowVisibility();
}

void CJQWControlEdit::OnRemoved()
{
    // The focus is given up first, while the bar is still at hand to say which window gets it
    // back.
    if (m_bFocused)
        SetFocused(FALSE);
    CJQWControl::OnRemoved();
    UpdateWindowVisibility();
}

void CJQWControlEdit::SetParentBar(CJQWCommandBar* bar)
{
    // Leaving a bar ends the focus while m_pParent still names the old bar, which holds the window
    // to return to. The edit window is a child of that bar and goes with it, but its text survives
    // in the cache.
    if (!bar) {
        if (m_bFocused)
            SetFocused(FALSE);
        DestroyEditWindow();
    }
    CJQWControl::SetParentBar(bar);
}

void CJQWControlEdit::OnActionChanged(int what)
{
    // Code 0 passes the enabled state on to the window, 2 its visibility, and 4 shows the new hint
    // when the field is empty. OnActionChanging has emptied a field that showed the old hint.
    if (what == 0 && HasEditWindow()) {
        m_pEdit->EnableWindow(GetEnabled());
        ApplyCharFormat();
    } else if (what == 2) {
        UpdateWindowVisibility();
    } else if (what == 4 && GetEditText().IsEmpty()) {
        ShowEditText(CString());
    }
}

void CJQWControlEdit::OnActionChanging(int what)
{
    // The old hint must go while it can still be recognized; after the change it would no longer
    // match and would pass for typed text.
    if (what == 4 && !GetEditHint().IsEmpty() && GetEditText() == GetEditHint())
        SetEditText(CString());
}

void CJQWControlEdit::PrepareLayout(int mode)
{
    // Bit 0x10 marks a vertical layout, in which the field is hidden; a horizontal one removes
    // just this flag and leaves other reasons to hide in place.
    if (mode & 0x10)
        m_dwHideFlags |= jqwHideDockingVertical;
    else
        m_dwHideFlags &= ~DWORD(jqwHideDockingVertical);
}

void CJQWControlEdit::Activate()
{
    if (CJQWCommandBars* bars = m_pParent ? m_pParent->GetCommandBars() : nullptr)
        bars->HideKeyboardTips();
    SetFocused(TRUE);
}

CString CJQWControlEdit::GetEditText() const
{
    // The window is read only after a change, and the result serves until the next one.
    if (m_bTextChanged && HasEditWindow()) {
        m_strEditText = m_pEdit->GetText();
        m_bTextChanged = FALSE;
    }
    return m_strEditText;
}

void CJQWControlEdit::SetEditText(const CString& text)
{
    // An equal text is not set again, which spares the caret and a needless change notification.
    // The setting flag keeps OnWindowTextChanged from reporting the program's own text as typing.
    if (HasEditWindow() && m_pEdit->GetText() != text) {
        m_pEdit->SetSettingText(TRUE);
        m_pEdit->SetWindowText(text);
        m_pEdit->SetSettingText(FALSE);
    }
    // The cache is written last because setting the window text marks it stale through the change
    // notification.
    m_strEditText = text;
    m_bTextChanged = FALSE;
}

CString CJQWControlEdit::GetEditTextNoHint() const
{
    const CString text = GetEditText();
    // A text equal to the hint counts as no text, since the field holds both in the same place.
    return !text.IsEmpty() && text == GetEditHint() ? CString() : text;
}

void CJQWControlEdit::ShowEditText(const CString& text)
{
    SetEditText(text.IsEmpty() ? GetEditHint() : text);
    ApplyCharFormat();
}

CString CJQWControlEdit::GetEditHint() const
{
    // The control's own hint wins; the action's is used only when the control has none.
    if (!m_strEditHint.IsEmpty() || !m_pAction)
        return m_strEditHint;
    return m_pAction->GetEditHint();
}

void CJQWControlEdit::SetEditHint(const CString& hint)
{
    // Whether the hint is showing must be settled before m_strEditHint changes, because the test
    // compares the text with the current hint. A focused field stays empty and gets the new hint
    // when the focus leaves.
    const BOOL showingHint = !GetEditHint().IsEmpty() && GetEditText() == GetEditHint();
    if (showingHint)
        SetEditText(CString());
    m_strEditHint = hint;
    if (!m_bFocused && GetEditText().IsEmpty())
        ShowEditText(CString());
}

void CJQWControlEdit::SetReadOnly(BOOL readOnly)
{
    m_bReadOnly = readOnly;
    if (HasEditWindow())
        m_pEdit->SendMessage(EM_SETREADONLY, readOnly, 0);
}

void CJQWControlEdit::GetCharFormat(CHARFORMAT2W& format) const
{
    format = CHARFORMAT2W {};
    format.cbSize = sizeof(CHARFORMAT2W);
    format.dwMask = CFM_COLOR | 0x04000000; // colour and background colour
    const CString hint = GetEditHint();
    // The hint is grey only without the focus, so the text in a focused field keeps the normal
    // colour.
    const BOOL showingHint = !m_bFocused && !hint.IsEmpty() && m_strEditText == hint;
    format.crTextColor = ::GetSysColor(GetEnabled() && !showingHint ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    CJQWPaintManager* manager = GetPaintManager();
    format.crBackColor = manager ? manager->GetControlEditBackColor(const_cast<CJQWControlEdit*>(this)) : ::GetSysColor(COLOR_WINDOW);
}

void CJQWControlEdit::ApplyCharFormat()
{
    if (!HasEditWindow())
        return;
    CHARFORMAT2W format;
    GetCharFormat(format);
    if (!m_pEdit->IsRichEdit())
        format.cbSize = sizeof(CHARFORMATW);
    m_pEdit->SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, LPARAM(&format));
    m_pEdit->SendMessage(EM_SETBKGNDCOLOR, 0, LPARAM(format.crBackColor));
}

void CJQWControlEdit::OnWindowTextChanged()
{
    m_bTextChanged = TRUE;
    // OnEditChanged is kept for typing: the window must have the focus and the change must not
    // come from SetEditText.
    if (::GetFocus() == m_pEdit->GetSafeHwnd() && !m_pEdit->IsSettingText())
        OnEditChanged();
    m_pEdit->SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    ApplyCharFormat();
}

void CJQWControlEdit::SetFocused(BOOL focused)
{
    // This early return also stops recursion. Moving the focus sends WM_SETFOCUS or WM_KILLFOCUS
    // to the edit window, whose handlers call back here; m_bFocused already has its new value by
    // then, so they find nothing left to do.
    if (focused == m_bFocused)
        return;
    m_bFocused = focused;
    CJQWCommandBar* bar = m_pParent;
    if (focused) {
        if (HasEditWindow() && ::GetFocus() != m_pEdit->GetSafeHwnd())
            m_pEdit->SetFocus();
        if (bar) {
            if (!bar->IsTrackingMode())
                bar->SetTrackingMode(1, FALSE, FALSE);
            bar->SetSelected(m_nIndex);
        }
        // m_bLocked records that this control holds one mouse lock, so each lock is matched by a
        // single unlock on whichever path ends the focus.
        if (!m_bLocked) {
            GetMouseManager()->LockMouseMove();
            m_bLocked = TRUE;
        }
        NotifySite(JQW_CN_SETFOCUS);
    } else {
        if (HasEditWindow() && ::GetFocus() == m_pEdit->GetSafeHwnd() && bar) {
            // The focus goes back only if the edit window still has it; when the user moved
            // elsewhere, that choice stands. The stored window is forgotten before use so that the
            // next focus records a new one, and a window destroyed meanwhile leaves no window
            // focused.
            HWND back = bar->GetFocusReturnWindow();
            bar->SetFocusReturnWindow(nullptr);
            ::SetFocus(back && ::IsWindow(back) ? back : nullptr);
        }
        if (m_bLocked) {
            GetMouseManager()->UnlockMouseMove();
            m_bLocked = FALSE;
        }
        NotifySite(JQW_CN_KILLFOCUS);
    }
    RedrawParent(FALSE);
}

void CJQWControlEdit::OnSetFocus(HWND previous)
{
    if (!GetEditHint().IsEmpty() && GetEditText() == GetEditHint())
        SetEditText(CString());
    // Kept for Escape. It is read after the hint is removed, so cancelling an empty field brings
    // back an empty text and not the hint.
    m_strTextAtFocus = GetEditText();
    if (m_pParent) {
        // A window recorded earlier is kept; otherwise the one that lost the focus is stored, or
        // the site when there was none.
        if (!m_pParent->GetFocusReturnWindow()) {
            CWnd* site = m_pParent->GetSite();
            m_pParent->SetFocusReturnWindow(previous ? previous : site ? site->GetSafeHwnd() : nullptr);
        }
        m_pParent->OpenControlPopup(-1);
    }
    SetFocused(TRUE);
    ApplyCharFormat();
}

void CJQWControlEdit::OnKillFocus()
{
    if (GetEditText().IsEmpty())
        ShowEditText(CString());
    SetFocused(FALSE);
    ApplyCharFormat();
}

BOOL CJQWControlEdit::SetSelected(int selected)
{
    const BOOL changed = CJQWControl::SetSelected(selected);
    // Losing the bar's selection ends the editing too, because a focused field is expected to be
    // the selected one.
    if (!selected && m_bFocused)
        SetFocused(FALSE);
    ApplyCharFormat();
    return changed;
}

void CJQWControlEdit::OnHoverDelay()
{
    // Only a field that holds the focus keeps the menus still; another lock (a dragged toolbar,
    // a scrolling menu) does not stop the hover.
    if (GetMouseManager()->IsMouseLocked() && dynamic_cast<CJQWEdit*>(CWnd::FromHandlePermanent(::GetFocus())))
        return;
    CJQWControl::OnHoverDelay();
}

CRect CJQWControlEdit::GetSpinButtonsRect() const
{
    if (!m_bSpinButtons)
        return CRect();
    // A control with right edge 200, top 10 and bottom 32 has its buttons from 182 to 199 and from
    // 11 to 31. The middle is 21, so CurrentSpinPart gives 3 (up) for y 20 and 4 (down) for y 21.
    return CRect(m_rcControl.right - 18, m_rcControl.top + 1, m_rcControl.right - 1, m_rcControl.bottom - 1);
}

int CJQWControlEdit::CurrentSpinPart(CPoint point) const
{
    const CRect spin = GetSpinButtonsRect();
    if (spin.IsRectEmpty() || !spin.PtInRect(point))
        return 0;
    return point.y < (spin.top + spin.bottom) / 2 ? 3 : 4;
}

void CJQWControlEdit::OnMouseMove(CPoint point)
{
    if (!m_nSelected || !GetEnabled() || !m_bSpinButtons)
        return;
    const int part = CurrentSpinPart(point);
    // m_nSelected doubles as the hot part: 1 is the field as a whole, 3 and 4 are the spin
    // buttons. An unselected control ignores the move.
    const int selected = part ? part : 1;
    if (selected != m_nSelected) {
        m_nSelected = selected;
        RedrawParent(FALSE);
    }
}

void CJQWControlEdit::OnClick(BOOL keyboard, CPoint point)
{
    CJQWCommandBar* bar = m_pParent;
    if (bar && bar->IsCustomizeMode()) {
        // While customizing, a click closes an open popup, drops the selection and starts handling
        // the control as an object; it neither focuses nor spins.
        bar->OpenControlPopup(-1);
        bar->SetSelected(-1);
        OnCustomizeMouseDown(point);
        return;
    }
    if (keyboard) {
        // The first keyboard activation moves the focus into the field; a second one, with the
        // focus there, executes the control.
        if (m_bFocused)
            Execute();
        else
            SetFocused(TRUE);
        return;
    }
    if (const int part = CurrentSpinPart(point)) {
        SpinLoop(part == 3 ? 1 : -1);
        return;
    }
    SetFocused(TRUE);
}

void CJQWControlEdit::SpinLoop(int direction)
{
    CJQWCommandBar* bar = m_pParent;
    if (!bar || !bar->GetSafeHwnd())
        return;
    const int part = direction > 0 ? 3 : 4;
    // A fresh selection for the press; a focused box is selected already, and clearing its
    // selection would take the typing from it (D359).
    if (!m_bFocused) {
        bar->SetSelected(-1);
        bar->SetSelected(m_nIndex);
    }
    m_nPressed = part;
    m_nSelected = part;
    RedrawParent(FALSE);
    // The first step comes at once, before the timer starts, so a short click counts as exactly
    // one step.
    OnSpin(1, direction);

    // Notifications and messages handled in the loop may drop other references to this control;
    // this one keeps its members valid until the InternalRelease at the end.
    InternalAddRef();
    const HWND window = bar->GetSafeHwnd();
    ::SetCapture(window);
    ::SetTimer(window, JQW_TIMER_SPIN, 530, nullptr);
    DWORD start = ::GetTickCount();
    BOOL firstTick = TRUE;
    const CRect spin = GetSpinButtonsRect();
    const int middle = (spin.top + spin.bottom) / 2;
    const CRect half = direction > 0 ? CRect(spin.left, spin.top, spin.right, middle) : CRect(spin.left, middle, spin.right, spin.bottom);
    MSG msg;
    // The loop also ends when another window takes the capture, not just when the button is
    // released.
    while (::GetCapture() == window && ::GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_LBUTTONUP)
            break;
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == window) {
            const BOOL inside = half.PtInRect(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
            // Off the button a focused box stays selected: it still has the typing (D514).
            const int selected = inside ? part : m_bFocused ? 1 : 0;
            if (selected != m_nSelected) {
                m_nSelected = selected;
                // Leaving or re-entering the button restarts the clock, so the repeat falls back
                // to single steps.
                start = ::GetTickCount();
                RedrawParent(FALSE);
            }
            continue;
        }
        if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == JQW_TIMER_SPIN) {
            if (m_nSelected == part) {
                // Time is counted in units of 1024 ms. Holding for 2500 ms gives 2 and steps of 5;
                // from 5 units on, 5120 ms, the step is 20. Off the button the timer runs on
                // without stepping.
                const DWORD elapsed = (::GetTickCount() - start) / 1024;
                OnSpin(elapsed >= 5 ? 20 : elapsed >= 2 ? 5 : 1, direction);
            }
            if (firstTick) {
                ::SetTimer(window, JQW_TIMER_SPIN, 100, nullptr);
                firstTick = FALSE;
            }
            continue;
        }
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    ::KillTimer(window, JQW_TIMER_SPIN);
    m_nPressed = 0;
    if (::GetCapture() == window)
        ::ReleaseCapture();
    // A box released off its button shows no selection: its bar holds none either (D510).
    if (m_pParent == bar && m_nSelected == 0 && bar->GetSelected() == m_nIndex)
        bar->SetSelected(-1);
    RedrawParent(FALSE);
    // A focused box keeps the bar tracking: its Enter and Escape reach it through the bar (D356).
    if (m_pParent && !m_pParent->IsPopupBar() && !m_bFocused)
        m_pParent->SetTrackingMode(0);
    InternalRelease();
}

void CJQWControlEdit::OnSpin(int step, int direction)
{
    if (step <= 0 || direction == 0)
        return;
    JQW_SPIN_NOTIFY_RECORD record;
    record.delta = step * direction;
    // A nonzero answer means the site dealt with the step: the text stays as it is and no execute
    // notification follows.
    if (NotifySiteEx(direction > 0 ? JQW_EN_SPINUP : JQW_EN_SPINDOWN, &record))
        return;
    // With "12" and a step of 5, up gives 17 and then rounds on to 20; down gives 7 and then 5. A
    // field without a number counts from 0, so one step up shows 1.
    long long value = ParseInteger(GetEditTextNoHint()) + record.delta;
    // Further by one unit in the direction until a multiple of the step (at most step - 1 units).
    for (int guard = 0; value % step != 0 && guard < step; ++guard)
        value += direction > 0 ? 1 : -1;
    // A number at the edge of the 32-bit range stays there instead of wrapping round.
    value = std::clamp(value, (long long)INT_MIN, (long long)INT_MAX);
    CString text;
    text.Format(u"%i", int(value));
    SetEditText(text);
    ApplyCharFormat();
    NotifySite(JQW_CN_EXECUTE);
}

int CJQWControlEdit::OnHookKeyDown(UINT key, LPARAM data)
{
    if (!m_bFocused || !HasEditWindow())
        return 0;
    // Checked before the keys below, so that Escape or an arrow pressed during text composition
    // neither restores the old text nor spins.
    if (m_pEdit->IsComposing())
        return 2;
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
        return 0;
    case VK_ESCAPE: {
        const BOOL popup = m_pParent && m_pParent->IsPopupBar();
        // The old text is back before the focus leaves, so OnKillFocus sees it and shows the hint
        // if it is empty.
        SetEditText(m_strTextAtFocus);
        SetFocused(FALSE);
        return popup ? 1 : 0;
    }
    default:
        break;
    }
    const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // AltGr arrives as Control and Alt together; leaving that pair out lets its characters be
    // typed instead of being tried as mnemonics.
    if (alt && !control) {
        CJQWCommandBars* bars = m_pParent ? m_pParent->GetCommandBars() : nullptr;
        if (bars && bars->ProcessMnemonic(key))
            return 1;
    }
    if ((key == VK_UP || key == VK_DOWN) && m_bSpinButtons) {
        OnSpin(1, key == VK_UP ? 1 : -1);
        // The notifications sent by OnSpin may have ended the focus or destroyed the window, so
        // both are tested again before the new number is selected.
        if (m_bFocused && HasEditWindow())
            m_pEdit->SendMessage(EM_SETSEL, 0, -1);
        return 1;
    }
    return m_pEdit->HandleKey(key, data) ? 1 : 2;
}

CSize CJQWControlEdit::GetSize(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return CSize(0, 0);
    const JQW_PAINT_BAR bar = m_pParent ? m_pParent->GetPaintBar() : JQW_PAINT_BAR();
    const CJQWPaintManager::FieldLayout layout = manager->MeasureEditOrCombo(dc, bar, GetPaintControl());
    // The edit window starts after the label, so a new label width must move it even when the
    // control's rectangle stays the same. The flag makes SetRect do that.
    if (layout.labelWidth != m_nLabelWidth)
        m_bRefresh = TRUE;
    m_nLabelWidth = layout.labelWidth;
    return layout.size;
}

void CJQWControlEdit::Draw(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return;
    CJQWPaintManager::JQW_FIELD_PAINT field;
    field.rect = m_rcControl;
    field.labelWidth = m_nLabelWidth;
    field.label = IsCaptionVisible() ? GetCaption() : CString();
    field.label.Remove(u'&');
    // A visible edit window shows the text itself; it is painted here only when no such window
    // covers the field.
    if (!HasEditWindow() || !m_pEdit->IsWindowVisible()) {
        field.text = GetEditText();
        field.textIsHint = !field.text.IsEmpty() && field.text == GetEditHint();
    }
    field.control = this;
    field.enabled = GetEnabled();
    field.selected = m_nSelected != 0;
    field.focused = m_bFocused;
    field.spinButtons = m_bSpinButtons;
    field.spinPart = m_nSelected == 3 || m_nSelected == 4 ? m_nSelected : 0;
    field.spinPressed = m_nPressed != 0;
    // A theme draws the field its own way; the paint manager's plain look is the fallback.
    JQW_PAINT_FIELD themed = manager->MakeThemedField(field);
    themed.spin = m_bSpinButtons != FALSE;
    themed.spinRect = GetSpinButtonsRect();
    manager->DrawControlEdit(dc, this, themed, TRUE);
}

void CJQWControlEdit::SetRect(CRect rect)
{
    CJQWCommandBar* bar = m_pParent;
    // The edit object is made once and kept, while its window may come and go. Without a window on
    // the bar none is created, and the next call tries again because it is still missing.
    if (!m_pEdit)
        m_pEdit = CreateEditWindow();
    // Made again only when its bar or its bar's direction changed: every layout of a mirrored
    // bar would otherwise take the typing away (D410).
    if (m_pEdit->GetSafeHwnd() && (m_bRecreate || !m_pEdit->IsPlacedOn(bar))) {
        // Destroying the window saves its text through OnWindowDestroyed, and ShowEditText below
        // fills the new one from it. A focused field loses its focus state here.
        m_pEdit->DestroyWindow();
        m_bRecreate = FALSE;
    }
    const BOOL missing = !m_pEdit->GetSafeHwnd();
    if (rect != m_rcControl || missing || m_bRefresh) {
        m_rcControl = rect;
        if (missing && bar && bar->GetSafeHwnd()) {
            m_pEdit->CreateEdit(m_dwEditStyle | WS_CHILD | ES_AUTOHSCROLL, bar);
            if (!GetEnabled())
                m_pEdit->EnableWindow(FALSE);
        }
        if (HasEditWindow()) {
            if (CJQWPaintManager* manager = GetPaintManager())
                m_pEdit->SetFont(manager->GetRegularFont(), FALSE);
            m_pEdit->SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
            // A focused field keeps its text untouched, so a new layout does not disturb the
            // typing.
            if (!m_bFocused)
                ShowEditText(GetEditTextNoHint());
            ApplyCharFormat();
            // A new window knows nothing of the read-only state, nor of one loaded from a layout,
            // so it is sent here.
            m_pEdit->SendMessage(EM_SETREADONLY, m_bReadOnly, 0);
            // In a 200 by 22 control at the origin with a label of 40, the window spans 44 to 197
            // across and 3 to 19 down; spin buttons move its right edge to 180.
            const CRect window(rect.left + m_nLabelWidth + 4, rect.top + 3, rect.right - (m_bSpinButtons ? 20 : 3),
                rect.bottom - 3);
            m_pEdit->MoveWindow(&window, FALSE);
            UpdateWindowVisibility();
        }
    }
    m_bRefresh = FALSE;
}

void CJQWControlEdit::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWControl::DoPropExchange(exchange);
    const UINT schema = exchange->GetSchema();
    // Each property is exchanged only from the schema that introduced it, so an older layout is
    // not asked for values it lacks and the control keeps its present ones. The field's text is
    // not exchanged here.
    if (schema > 5) {
        ExchangeBool(exchange, u"HasLabel", m_bLabel, FALSE);
        ExchangeWidth(exchange);
    }
    if (schema > 7)
        ExchangeBool(exchange, u"ReadOnly", m_bReadOnly, FALSE);
    LONG flags = LONG(m_dwShellAutoCompleteFlags);
    if (schema > 8) {
        ExchangeString(exchange, u"EditHint", m_strEditHint, u"");
        ExchangeLong(exchange, u"ShellAutoCompleteFlags", flags, 0);
    }
    LONG style = LONG(m_dwEditStyle);
    if (schema > 16)
        ExchangeLong(exchange, u"EditStyle", style, 0);
    if (schema > 18)
        ExchangeBool(exchange, u"ShowSpinButtons", m_bSpinButtons, FALSE);
    if (exchange->IsLoading()) {
        EnableShellAutoComplete(DWORD(flags));
        // A loaded style takes effect when the edit window is next created.
        m_dwEditStyle = DWORD(style);
    }
}
