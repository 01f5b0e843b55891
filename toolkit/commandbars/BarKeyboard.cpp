/*
 * Turns a key press on a tracking command bar into a selection move, a popup opening or closing,
 * or a command. JQWBarHookKeyDown is the entry: it offers the key to the bar's site, then to the
 * selected control, and then either has JQWSelectionCodeForKey name a move for JQWMoveSelection or
 * searches the captions with JQWFindAccelIndex. No state is kept here: selection, open popup and
 * tracking mode live in the bar and are read afresh. The order of the filters matters, because a
 * handler may spend the key or leave the bar released or without a window.
 */
#include "toolkit/commandbars/BarKeyboard.h"

#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ToolBar.h"

#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/drawing/DrawHelpers.h"

#include <cwctype>

namespace {

bool IsGrid(const CJQWCommandBar* bar)
{
    return bar->GetPosition() == jqwBarPopup && bar->GetType() == jqwBarTypeNormal;
}

// A grid counts as horizontal, so Left and Right step through its controls while Up and Down
// change rows. Other popups are not horizontal: there Up and Down do the stepping.
bool IsHorizontal(const CJQWCommandBar* bar)
{
    const int position = bar->GetPosition();
    return position == jqwBarTop || position == jqwBarBottom || position == jqwBarFloating || IsGrid(bar);
}

bool IsPopupControl(const CJQWControl* control)
{
    const int type = control->GetType();
    return type == JQW_CONTROL_POPUP || type == JQW_CONTROL_BUTTON_POPUP || type == JQW_CONTROL_SPLIT_BUTTON_POPUP;
}

// Accepts null. A popup control without a child bar fails the test too, so callers treat it like a
// plain control.
bool IsEnabledPopup(const CJQWControl* control)
{
    return control && IsPopupControl(control) && control->GetEnabled() && control->GetCommandBar();
}

// The open popup belongs to the selected control.
bool SelectedPopupOpen(const CJQWCommandBar* bar)
{
    // The -1 test is needed because with no popup and no selection both indices are -1 and would
    // compare equal.
    return bar->GetPopupIndex() != -1 && bar->GetPopupIndex() == bar->GetSelected();
}

char16_t Upper(char16_t c)
{
    return c < 0x80 ? char16_t(std::towupper(wint_t(c))) : c;
}

// The grid's move to the next or previous row (codes 2 up, 3 down).
BOOL MoveVertically(CJQWCommandBar* bar, int code)
{
    CJQWControls* controls = bar->GetControls();
    const int selected = bar->GetSelected();
    // With nothing selected, Down enters at the first control and Up at the last.
    if (selected == -1) {
        const int pick = code == JQW_MOVE_EXPAND ? controls->GetNext(-1, +1) : controls->GetNext(-1, -1);
        return bar->SetSelected(pick, 2);
    }
    const CJQWControl* current = bar->GetControl(selected);
    const int direction = code == JQW_MOVE_EXPAND ? +1 : -1;
    const int count = controls->GetCount();
    // Rows are told apart only by the row rectangle the layout stored, so controls of one row must
    // carry identical rectangles.
    const CRect currentRow = current->GetRowRect();
    const int left = current->GetRect().left;
    int choice = -1;
    bool inOtherRow = false;
    CRect otherRow;
    int index = selected;
    for (int step = 0; step < count; ++step) {
        // Adding count keeps the index from going negative, so the walk wraps round: from 0
        // leftwards among 5 controls, (0 - 1 + 5) % 5 gives 4.
        index = (index + direction + count) % count;
        if (index == selected)
            break;
        const CJQWControl* control = controls->GetAt(index);
        if (!control->IsVisible() || control->GetRowRect().IsRectEmpty())
            continue;
        if (control->GetRowRect() == currentRow)
            continue;
        if (inOtherRow && control->GetRowRect() != otherRow)
            break; // past the row: the choice stands
        if (!inOtherRow) {
            inOtherRow = true;
            otherRow = control->GetRowRect();
            choice = index; // the row's first control met: first (down) or last (up)
        }
        const int candidate = control->GetRect().left;
        if (direction > 0) {
            // Going down from left edge 40 into a row with edges 0, 30 and 60, the choice moves
            // from 0 to 30 and 60 is refused, so 30 wins.
            if (candidate <= left)
                choice = index; // walking right: the last one not right of us
        } else if (candidate >= left) {
            choice = index; // walking left: the last one met not left of us
        }
    }
    if (choice == -1)
        return FALSE;
    return bar->SetSelected(choice, code == JQW_MOVE_EXPAND ? 2 : 3);
}

} // namespace

// Arrows along the bar give next or previous, arrows across it collapse or expand. Right-to-left
// swaps only the meaning of Left and Right: on a horizontal bar Left is then next (0) instead of
// previous (1).
int JQWSelectionCodeForKey(const CJQWCommandBar* bar, UINT key)
{
    const bool horizontal = IsHorizontal(bar);
    const bool rtl = bar->IsRightToLeft();
    switch (key) {
    case VK_END:
        return JQW_MOVE_LAST;
    case VK_HOME:
        return JQW_MOVE_FIRST;
    case VK_LEFT:
        return horizontal ? (rtl ? 0 : 1) : (rtl ? 3 : 2);
    case VK_UP:
        return horizontal ? 2 : 1;
    case VK_RIGHT:
        return horizontal ? (rtl ? 1 : 0) : (rtl ? 2 : 3);
    case VK_DOWN:
        return horizontal ? 3 : 0;
    default:
        return -1;
    }
}

// The code is first rewritten to suit the bar's state and then carried out. FALSE means the move
// had no use here, which the key hook passes on as 0 so that the bar tracked before may have the
// key.
BOOL JQWMoveSelection(CJQWCommandBar* bar, int code)
{
    // Stepping along the bar leaves the key tips behind: they name the old place.
    if (code == JQW_MOVE_NEXT || code == JQW_MOVE_PREVIOUS)
        if (CJQWCommandBars* bars = bar->GetCommandBars(); bars && bars->GetKeyboardTipLevel(bar) > 0)
            bar->HideKeyboardTips();
    const bool grid = IsGrid(bar);
    CJQWControl* selected = bar->GetControl(bar->GetSelected());
    if (grid && selected && SelectedPopupOpen(bar)) {
        if (code == JQW_MOVE_NEXT)
            return FALSE;
        // While the selected control's popup hangs open from a grid, stepping back closes that
        // popup instead of moving the selection.
        if (code == JQW_MOVE_PREVIOUS)
            code = JQW_MOVE_COLLAPSE;
    } else if (code == JQW_MOVE_COLLAPSE && bar->GetPopupIndex() == -1) {
        // Up opens a closed popup just as Down does, on grids and on bars without a parent. On a
        // plain drop-down the code stays collapse and ends in FALSE, so the key reaches the parent
        // bar.
        if (selected && (grid || !bar->GetParentBar()) && IsEnabledPopup(selected))
            code = JQW_MOVE_EXPAND;
    }
    if ((code == JQW_MOVE_COLLAPSE || code == JQW_MOVE_EXPAND) && bar->GetPopupIndex() == -1
        && (grid || bar->GetPosition() == jqwBarFloating)) {
        // Only a selected control that can open a popup keeps Up and Down for itself; otherwise
        // they travel between the rows.
        if (!selected || !IsEnabledPopup(selected))
            return MoveVertically(bar, code);
    }

    CJQWControls* controls = bar->GetControls();
    switch (code) {
    case JQW_MOVE_NEXT:
        return bar->SetSelected(controls->GetNext(bar->GetSelected(), +1), 2);
    case JQW_MOVE_PREVIOUS:
        return bar->SetSelected(controls->GetNext(bar->GetSelected(), -1), 3);
    case JQW_MOVE_COLLAPSE:
        if (bar->GetPopupIndex() == -1)
            return FALSE;
        bar->OpenControlPopup(-1);
        bar->SetTrackingMode(1, FALSE, TRUE);
        return TRUE;
    case JQW_MOVE_EXPAND:
        if (!selected || SelectedPopupOpen(bar) || !IsEnabledPopup(selected))
            return FALSE;
        return bar->OpenControlPopup(selected->GetIndex(), TRUE);
    case JQW_MOVE_ESCAPE:
        // Escape steps the key tips back a level before it leaves the bar.
        if (CJQWCommandBars* bars = bar->GetCommandBars())
            if (const int level = bars->GetKeyboardTipLevel(bar); level > 1) {
                bars->ShowKeyboardTips(bar, level - 1);
                return TRUE;
            }
        if (CJQWCommandBar* parent = bar->GetParentBar())
            parent->SetTrackingMode(1, FALSE, TRUE);
        // A child bar has by now put its parent into mode 1, so Escape backs out one bar at a
        // time; a bar without a parent just drops to mode 0.
        bar->SetTrackingMode(0, TRUE, FALSE);
        return TRUE;
    case JQW_MOVE_EXECUTE:
        // Enter counts as used even when nothing is selected.
        if (selected)
            selected->OnClick(TRUE, CPoint(0, 0));
        return TRUE;
    case JQW_MOVE_FIRST:
        return bar->SetSelected(controls->GetNext(-1, +1), 2);
    case JQW_MOVE_LAST:
        return bar->SetSelected(controls->GetNext(-1, -1), 3);
    default:
        return FALSE;
    }
}

// Walks once round the bar and prefers a marked access key over a first letter. The result is
// ambiguous when two controls match in the same way, and the caller then selects without
// activating.
int JQWFindAccelIndex(CJQWCommandBar* bar, UINT key, BOOL& ambiguous)
{
    ambiguous = FALSE;
    CJQWControls* controls = bar->GetControls();
    const int count = controls->GetCount();
    if (count == 0)
        return -1;
    // The mapping flags dead keys in the top bit, which the mask drops; zero means the key has no
    // character.
    const char16_t wanted = Upper(char16_t(MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0xFFFF));
    if (!wanted)
        return -1;
    const int start = bar->GetSelected();
    int mnemonic = -1;
    int firstLetter = -1;
    BOOL firstLetterTwice = FALSE;
    for (int step = 1; step <= count; ++step) {
        // The selected control is tried last, so repeating a letter moves on to the next match.
        // With 2 selected of 5 the order is 3, 4, 0, 1, 2; with none selected it is 0 to 4.
        const int index = ((start < 0 ? -1 : start) + step + count) % count;
        CJQWControl* control = controls->GetAt(index);
        if (!control->IsVisible() || !control->GetEnabled())
            continue;
        const CString caption = control->GetCaption();
        if (caption.IsEmpty())
            continue;
        const std::u16string text(caption.GetString());
        // A caption with an access key answers to that key only, never to its first letter.
        if (const WCHAR accessKey = FindAccessKey(caption)) {
            if (Upper(accessKey) == wanted) {
                if (mnemonic != -1) {
                    ambiguous = TRUE;
                    return mnemonic;
                }
                mnemonic = index;
            }
        } else if (Upper(text[0]) == wanted) {
            if (firstLetter != -1)
                firstLetterTwice = TRUE;
            else
                firstLetter = index;
        }
    }
    // Two first letters keep the key ambiguous beside a marked one: it selects, it does not run.
    ambiguous = firstLetterTwice;
    return mnemonic != -1 ? mnemonic : firstLetter;
}

int JQWBarHookKeyDown(CJQWCommandBar* bar, UINT key, LPARAM data)
{
    // Customizing and asking for help leave the keys to the program.
    if (bar->IsCustomizeMode() || bar->IsSiteInHelpMode())
        return 2;
    if (bar->LockCount() > 0)
        return 1;

    if (CWnd* site = bar->GetSite(); site && site->GetSafeHwnd()) {
        JQW_TRACKING_KEY record { key, UINT(data) };
        // The extra reference keeps the bar alive through the site's handler. If releasing it
        // gives 0, the handler dropped the last other one and the bar must not be touched again.
        bar->InternalAddRef();
        site->SendMessage(JQWM_TRACKING_KEYDOWN, WPARAM(&record), LPARAM(bar));
        if (bar->InternalRelease() == 0)
            return 1; // the site removed the bar: the key is spent
    }
    // An edit field or focused control sees the key before the bar does; a nonzero answer is
    // final, 0 lets the bar go on.
    if (CJQWControl* selected = bar->GetControl(bar->GetSelected());
        selected && (selected->HasEditWindow() || selected->IsFocused()))
        if (const int answer = selected->OnHookKeyDown(key, data))
            return answer;
    if (!bar->GetSafeHwnd())
        return 1;

    switch (key) {
    case VK_TAB: {
        const BOOL shift = GetKeyState(VK_SHIFT) < 0;
        // Ctrl+Tab hands the keyboard to the next toolbar.
        CJQWCommandBar* root = bar->GetRootParentBar();
        CJQWCommandBars* bars = root->GetCommandBars();
        if (GetKeyState(VK_CONTROL) < 0 && bars && dynamic_cast<CJQWToolBar*>(root)
            && bars->SetFocusToBar(root, shift ? -1 : 1))
            return 1;
        const int before = bar->GetSelected();
        JQWMoveSelection(bar, shift ? JQW_MOVE_PREVIOUS : JQW_MOVE_NEXT);
        // Tab from field to field: the next field takes the typing, not the access-key search.
        if (CJQWControl* now = bar->GetControl(bar->GetSelected());
            now && now->GetIndex() != before && now->HasEditWindow())
            now->SetFocused(TRUE);
        return 1;
    }
    // Enter, Escape and Tab are dealt with before the focus test below, so they work on the bar
    // even while its edit box has the focus.
    case VK_RETURN:
        return JQWMoveSelection(bar, JQW_MOVE_EXECUTE);
    case VK_ESCAPE:
        return JQWMoveSelection(bar, JQW_MOVE_ESCAPE);
    default:
        break;
    }
    // An edit box of the bar that holds the focus keeps the other keys.
    if (HWND focus = ::GetFocus(); focus && ::IsChild(bar->GetSafeHwnd(), focus))
        return 2;
    if (key == VK_SPACE && bar->GetType() == jqwBarTypeMenuBar) {
        if (JQWCommandBarServices().closePopups)
            JQWCommandBarServices().closePopups();
        // Posted rather than sent, so the window menu opens only after this key has been dealt
        // with.
        if (CWnd* site = bar->GetSite(); site && site->GetSafeHwnd())
            site->PostMessage(WM_SYSCOMMAND, SC_KEYMENU, LPARAM(' '));
        return 1;
    }
    const int code = JQWSelectionCodeForKey(bar, key);
    if (code != -1)
        return JQWMoveSelection(bar, code);

    if (key == 0 || (MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0xFFFF) == 0)
        return 1;
    const BOOL ctrl = GetKeyState(VK_CONTROL) < 0;
    // While key tips are shown, typed characters choose among them; Ctrl+letter is no tip.
    if (CJQWCommandBars* bars = bar->GetCommandBars(); bars && !ctrl && bars->GetKeyboardTipLevel(bar) > 0) {
        bar->ProcessKeyboardTipKey(key);
        return 1;
    }
    // A toolbar's letter may name a control on another toolbar or the menu bar.
    if (CJQWCommandBars* bars = bar->GetCommandBars();
        bars && dynamic_cast<CJQWToolBar*>(bar) && bars->ProcessMnemonic(key))
        return 1;
    if (!ctrl) {
        BOOL ambiguous = FALSE;
        const int index = JQWFindAccelIndex(bar, key, ambiguous);
        if (index != -1) {
            bar->SetSelected(index, 2);
            // An ambiguous letter stops at selecting; pressing it again searches from there and
            // reaches the next match.
            if (!ambiguous)
                if (CJQWControl* control = bar->GetControl(index))
                    control->Activate();
            return 1;
        }
    }
    // Ctrl with a letter that no toolbar claimed ends here as well; the key is reported as taken
    // in spite of the beep.
    if (key != VK_SHIFT && key != VK_CONTROL)
        MessageBeep(0);
    return 1;
}
