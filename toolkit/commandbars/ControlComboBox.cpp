/*
 * Implements a combo box on a command bar from an optional edit field and a drop-down bar wrapped
 * around a platform list box. Typed text searches the list and a list choice is written into the
 * field; flags such as m_bSelChanging and m_bSuppressCompletion keep one direction from setting
 * off the other. The field's text is cached, so it outlives the edit window, which SetRect creates
 * again when needed. Gaining focus or opening the list saves the selection, Execute confirms it,
 * and leaving unconfirmed can bring the saved one back. The site follows these steps through CBN_
 * notifications.
 */
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/BarKeyboard.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "platform/controls/CommonControls.h"
#include "platform/controls/RichEdit.h"
#include "platform/framework/DC.h"
#include "platform/user/ControlMessages.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/controls/persist/PropExchange.h"

#include <algorithm>
#include <map>

IMPLEMENT_DYNCREATE(CJQWControlComboBoxPopupBar, CJQWPopupBar)
IMPLEMENT_DYNCREATE(CJQWControlComboBoxList, CJQWControlComboBoxPopupBar)
IMPLEMENT_DYNCREATE(CJQWControlComboBox, CJQWControlPopup)

namespace {

// Stored item counts and texts come from saved layouts: bounded.
constexpr DWORD_PTR kMaxStoredItems = 10000;

// The procedure the list box had before it was subclassed, and the bar its messages are passed to.
struct ListWindowEntry {
    WNDPROC previous = nullptr;
    CJQWControlComboBoxList* bar = nullptr;
};
// A window's messages arrive on the thread that created it, so a map per thread needs no lock.
thread_local std::map<HWND, ListWindowEntry> t_listWindows;

LRESULT ListWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = t_listWindows.find(window);
    if (it == t_listWindows.end())
        return ::DefWindowProcW(window, message, wParam, lParam);
    // A copy, because WM_NCDESTROY erases the map entry and the previous procedure is still called
    // afterwards.
    const ListWindowEntry entry = it->second;
    switch (message) {
    case WM_MOUSEACTIVATE:
        // A click must not activate the list, or the edit field would lose the focus and end the
        // input.
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
        if (entry.bar)
            entry.bar->OnListMouseMove(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONDOWN:
        // Swallowed, since the platform's list box would take focus and capture on a press. The
        // choice is made on release.
        return 0;
    case WM_LBUTTONUP:
        if (entry.bar)
            entry.bar->OnListButtonUp();
        return 0;
    case WM_NCPAINT: {
        // The theme's flat frame over the platform's sunken edge.
        const LRESULT result = ::CallWindowProcW(entry.previous, window, message, wParam, lParam);
        if (entry.bar)
            entry.bar->DrawListFrame();
        return result;
    }
    case WM_NCDESTROY:
        // This is the last message of the window. The handle may be reused later, so the entry
        // must not stay behind.
        t_listWindows.erase(window);
        break;
    default:
        break;
    }
    return ::CallWindowProcW(entry.previous, window, message, wParam, lParam);
}

void SendKey(HWND window, UINT key, LPARAM data)
{
    ::SendMessageW(window, WM_KEYDOWN, key, data);
}

bool AltHeld()
{
    // The high bit means the key is down, as of the message being handled.
    return (::GetKeyState(VK_MENU) & 0x8000) != 0;
}

} // namespace

// ---- The drop-down bars ------------------------------------------------------------------------

namespace {

// An entry chosen from the keyboard: its text stands selected in the field, so typing replaces it.
void JQWTakeListChoice(CJQWControlComboBox* control)
{
    control->OnSelectionChanged();
    if (CJQWControlComboBoxEditCtrl* edit = control->GetEditCtrl(); edit && edit->GetSafeHwnd()) {
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(EM_SCROLLCARET, 0, 0);
    }
}

} // namespace

// FALSE means the key was not taken. With an edit field the bar takes just Page Up, Page Down, Up
// and Down, so letters, Home and End remain with the field. Without a field it takes everything
// except Alt+Up, Alt+Down and F4, which open or close the list. A choice is recognised by
// comparing the selection before and after the key.
BOOL CJQWControlComboBoxPopupBar::OnKeyInput(CJQWControlComboBox* control, UINT key, LPARAM data)
{
    const int before = GetCurSel();
    if (control->IsDropDown()) {
        if (AltHeld())
            return FALSE;
        if (key != VK_PRIOR && key != VK_NEXT && key != VK_UP && key != VK_DOWN)
            return FALSE;
    } else {
        if ((key == VK_UP || key == VK_DOWN) && AltHeld())
            return FALSE;
        if (key == VK_F4 && !AltHeld())
            return FALSE;
    }
    CJQWCommandBar::OnHookKeyDown(key, data);
    if (GetCurSel() != before)
        JQWTakeListChoice(control);
    return TRUE;
}

BOOL CJQWControlComboBoxPopupBar::OnHookKeyDown(UINT key, LPARAM data)
{
    CJQWControlComboBox* control = m_pControlCombo;
    if (!control)
        return CJQWCommandBar::OnHookKeyDown(key, data);
    if (key == VK_ESCAPE) {
        // A focused control handles Escape in its own OnHookKeyDown, where the saved selection and
        // text are restored.
        if (control->IsFocused())
            return FALSE;
        // The list is a window of its own and this bar has none, which the base's key handling
        // answers by swallowing the key: its Escape is made here.
        return JQWMoveSelection(this, JQW_MOVE_ESCAPE);
    }
    if (key == VK_TAB)
        return FALSE;
    // Enter confirms the highlighted entry of a list directly. Other kinds of drop-down bar
    // receive the key through OnKeyInput.
    if (key == VK_RETURN && dynamic_cast<CJQWControlComboBoxList*>(this)) {
        control->Execute();
        return TRUE;
    }
    return OnKeyInput(control, key, data);
}

CJQWControlComboBoxList::CJQWControlComboBoxList()
{
    m_barPosition = jqwBarListBox;
    m_bHideCaret = FALSE;
}

CJQWControlComboBoxList::~CJQWControlComboBoxList()
{
    // Destroying the window also removes its map entry, through WM_NCDESTROY. The IsWindow test
    // covers a window that is already gone.
    if (m_hwndList && ::IsWindow(m_hwndList))
        ::DestroyWindow(m_hwndList);
}

BOOL CJQWControlComboBoxList::CreateListWindow()
{
    // May be called repeatedly. Filling, loading, copying and opening all call it first, so a list
    // can hold entries long before it is shown.
    if (m_hwndList && ::IsWindow(m_hwndList))
        return TRUE;
    RegisterControlClasses();
    const DWORD style = (m_dwStyle & ~DWORD(0x400000)) | WS_POPUP | WS_VSCROLL | WS_CLIPCHILDREN;
    // Created without a size; Popup places the window and makes it as large as its rows need.
    m_hwndList = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE, u"LISTBOX", nullptr, style, 0, 0, 0, 0, nullptr,
        nullptr, nullptr, nullptr);
    if (!m_hwndList)
        return FALSE;
    ListWindowEntry entry;
    entry.bar = this;
    entry.previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hwndList, GWLP_WNDPROC));
    // The entry must exist before the procedure is swapped, because ListWindowProc looks up the
    // previous procedure there for each message.
    t_listWindows[m_hwndList] = entry;
    ::SetWindowLongPtrW(m_hwndList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListWindowProc));
    return TRUE;
}

// Without a window the answer is -1, the same value the list box gives for no selection.
int CJQWControlComboBoxList::GetCurSel() const
{
    return m_hwndList ? int(::SendMessageW(m_hwndList, LB_GETCURSEL, 0, 0)) : -1;
}

// Finds an entry that begins with the text. The search starts behind `start` and wraps round, so
// `start` itself is tried last: with "Arial" at 0 and "Arial Black" at 1, searching "Ar" from 0
// gives 1.
int CJQWControlComboBoxList::FindString(int start, const CString& text) const
{
    return m_hwndList ? int(::SendMessageW(m_hwndList, LB_FINDSTRING, WPARAM(start), LPARAM(text.GetString()))) : -1;
}

int CJQWControlComboBoxList::FindStringExact(int start, const CString& text) const
{
    return m_hwndList ? int(::SendMessageW(m_hwndList, LB_FINDSTRINGEXACT, WPARAM(start), LPARAM(text.GetString()))) : -1;
}

void CJQWControlComboBoxList::SetTopIndex(int index)
{
    if (m_hwndList)
        ::SendMessageW(m_hwndList, LB_SETTOPINDEX, WPARAM(index), 0);
}

void CJQWControlComboBoxList::SetCurSel(int index)
{
    if (m_hwndList)
        ::SendMessageW(m_hwndList, LB_SETCURSEL, WPARAM(index), 0);
}

void CJQWControlComboBoxList::GetLBText(int index, CString& text) const
{
    text.Empty();
    if (!m_hwndList)
        return;
    // The length excludes the terminator, hence the extra element in the buffer. An error and an
    // empty entry both leave the text empty.
    const LRESULT length = ::SendMessageW(m_hwndList, LB_GETTEXTLEN, WPARAM(index), 0);
    if (length <= 0)
        return;
    std::u16string buffer(size_t(length) + 1, u'\0');
    ::SendMessageW(m_hwndList, LB_GETTEXT, WPARAM(index), LPARAM(buffer.data()));
    text = CString(buffer.c_str(), int(length));
}

int CJQWControlComboBoxList::AddString(const CString& text)
{
    if (!CreateListWindow())
        return -1;
    return int(::SendMessageW(m_hwndList, LB_ADDSTRING, 0, LPARAM(text.GetString())));
}

int CJQWControlComboBoxList::GetCount() const
{
    return m_hwndList ? int(::SendMessageW(m_hwndList, LB_GETCOUNT, 0, 0)) : 0;
}

void CJQWControlComboBoxList::ResetContent()
{
    if (m_hwndList)
        ::SendMessageW(m_hwndList, LB_RESETCONTENT, 0, 0);
}

// Follows the same key rules as the base version, but the list box itself moves the selection in
// answer to the forwarded key.
BOOL CJQWControlComboBoxList::OnKeyInput(CJQWControlComboBox* control, UINT key, LPARAM data)
{
    const int before = GetCurSel();
    if (control->IsDropDown()) {
        if (AltHeld() || (key != VK_PRIOR && key != VK_NEXT && key != VK_UP && key != VK_DOWN))
            return FALSE;
    } else {
        if ((key == VK_UP || key == VK_DOWN) && AltHeld())
            return FALSE;
        if (key == VK_F4 && !AltHeld())
            return FALSE;
    }
    if (m_hwndList)
        SendKey(m_hwndList, key, data);
    if (GetCurSel() != before)
        JQWTakeListChoice(control);
    return TRUE;
}

CSize CJQWControlComboBoxList::CalcListSize() const
{
    const int count = GetCount();
    const int dropDown = m_pControlCombo ? m_pControlCombo->GetDropDownItemCount() : 12;
    // Shows as many rows as there are entries, up to the control's limit and at least one. The 4
    // extra pixels are for the frame: 30 entries of height 16 with a limit of 12 give 12 * 16 + 4
    // = 196, and an empty list gives 20.
    const int rows = std::max(dropDown < count ? dropDown : count, 1);
    const int itemHeight = m_hwndList ? int(::SendMessageW(m_hwndList, LB_GETITEMHEIGHT, 0, 0)) : 16;
    // A width set on the list wins over the width of the control.
    const int width = m_nListWidth > 0 ? m_nListWidth : m_pControlCombo ? m_pControlCombo->GetRect().Width() : 0;
    return CSize(width, itemHeight * rows + 4);
}

BOOL CJQWControlComboBoxList::Popup(CJQWControlPopup* control, BOOL)
{
    auto* combo = dynamic_cast<CJQWControlComboBox*>(control);
    CJQWCommandBar* parent = control ? control->GetParent() : nullptr;
    if (!combo || !parent || !parent->GetSafeHwnd() || !CreateListWindow())
        return FALSE;
    // Set before tracking starts, because SetTrackingMode uses it to match the selection to the
    // text and to notify the site. It is cleared again if tracking is refused.
    m_pControlCombo = combo;
    m_pControlPopup = control;
    if (CJQWPaintManager* manager = GetPaintManager())
        ::SendMessageW(m_hwndList, WM_SETFONT, WPARAM(HFONT(*manager->GetRegularFont())), TRUE);
    // Sent before the size is calculated, so entries the site adds in response are counted.
    if (CWnd* owner = GetOwnerSite(); owner && owner->GetSafeHwnd())
        owner->SendMessage(JQWM_CUSTOMIZE_POPUP_SHOWN, 0, LPARAM(this));
    DWORD exStyle = DWORD(::GetWindowLongW(m_hwndList, GWL_EXSTYLE));
    CJQWCommandBars* bars = GetCommandBars();
    // The window is not mirrored for right-to-left layouts. Right alignment, reading order and a
    // left scroll bar are switched on one by one instead, and switched off again for other
    // layouts.
    if (bars && bars->IsLayoutRTL())
        exStyle = (exStyle & ~DWORD(WS_EX_LAYOUTRTL)) | WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR;
    else
        exStyle &= ~DWORD(WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR);
    ::SetWindowLongW(m_hwndList, GWL_EXSTYLE, LONG(exStyle));
    if (!SetTrackingMode(1, FALSE, FALSE)) {
        m_pControlCombo = nullptr;
        return FALSE;
    }
    // The direction is settled before the position is calculated. Showing without activation
    // leaves the focus where it was.
    UpdateOpenDirection();
    const CRect rect = UpdatePosition(CalcListSize());
    ::SetWindowPos(m_hwndList, HWND_TOPMOST, rect.left, rect.top, rect.Width(), rect.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ::EnableWindow(m_hwndList, TRUE);
    return TRUE;
}

BOOL CJQWControlComboBoxList::SetTrackingMode(int mode, BOOL selectFirst, BOOL keyboard)
{
    if (!CJQWCommandBar::SetTrackingMode(mode, selectFirst, keyboard))
        return FALSE;
    CJQWControlComboBox* control = m_pControlCombo;
    if (mode) {
        // The lock and the window registration made here are undone by the closing branch below,
        // so the two must stay in balance.
        GetMouseManager()->LockMouseMove();
        GetMouseManager()->AddTrustedWindow(m_hwndList);
        if (control) {
            // The entry matching the text is selected before the site hears of the drop-down, so a
            // handler already sees the right selection.
            control->UpdateListSelection();
            control->NotifySite(CBN_DROPDOWN);
        }
        return TRUE;
    }
    if (control)
        control->NotifySite(CBN_CLOSEUP);
    GetMouseManager()->UnlockMouseMove();
    GetMouseManager()->RemoveTrustedWindow(m_hwndList);
    if (m_hwndList)
        ::ShowWindow(m_hwndList, SW_HIDE);
    if (control && control->GetParent())
        control->GetParent()->OpenControlPopup(-1);
    // Cleared last, so code that runs during the closing still finds the control this list belongs
    // to.
    m_pControlCombo = nullptr;
    return TRUE;
}

void CJQWControlComboBoxList::DrawListFrame()
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!m_hwndList || !manager)
        return;
    // The frame lies outside the client area, so it needs the window's DC. Two nested one-pixel
    // rectangles cover the platform's edge.
    HDC dc = ::GetWindowDC(m_hwndList);
    if (!dc)
        return;
    CRect window;
    ::GetWindowRect(m_hwndList, &window);
    CRect frame(0, 0, window.Width(), window.Height());
    auto box = [dc](const CRect& r, COLORREF color) {
        HBRUSH brush = ::CreateSolidBrush(color);
        ::FrameRect(dc, &r, brush);
        ::DeleteObject(brush);
    };
    box(frame, manager->GetColor(43));
    frame.DeflateRect(1, 1);
    box(frame, manager->GetColor(5));
    ::ReleaseDC(m_hwndList, dc);
}

int CJQWControlComboBoxList::OnHookMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // A result of 1 means the wheel was passed to the list box, 0 that there is no list window.
    if (!m_hwndList)
        return 0;
    ::SendMessageW(m_hwndList, WM_MOUSEWHEEL, wParam, lParam);
    return 1;
}

// The bar has no window of its own, so visibility and hit testing ask the list box's window.
BOOL CJQWControlComboBoxList::IsVisible() const
{
    return m_hwndList && ::IsWindowVisible(m_hwndList);
}

int CJQWControlComboBoxList::IsPointInBar(CPoint screenPoint) const
{
    CRect rect;
    return m_hwndList && ::GetWindowRect(m_hwndList, &rect) && rect.PtInRect(screenPoint) ? 1 : 0;
}

void CJQWControlComboBoxList::OnListMouseMove(CPoint point)
{
    // The high word is non-zero outside the client area, where the low word merely names the
    // nearest entry. The selection follows the mouse but is set only when it differs, which avoids
    // needless repainting.
    const LRESULT hit = ::SendMessageW(m_hwndList, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    if (HIWORD(hit) == 0 && int(LOWORD(hit)) != GetCurSel())
        SetCurSel(int(LOWORD(hit)));
}

void CJQWControlComboBoxList::OnListButtonUp()
{
    CJQWControlComboBox* control = m_pControlCombo;
    if (!control)
        return;
    // Both calls can run handlers of the site that remove the control, so a reference keeps it
    // alive to the end. The text is taken over before the command executes, so the command finds
    // the new choice.
    control->InternalAddRef();
    control->OnSelectionChanged();
    control->Execute();
    control->InternalRelease();
}

void CJQWControlComboBoxList::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWPopupBar::DoPropExchange(exchange);
    CJQWPropExchange* items = exchange->OpenChildSection(u"Items");
    if (!items)
        return;
    if (items->IsStoring()) {
        const int count = GetCount();
        items->StoreCount(DWORD_PTR(count));
        for (int i = 0; i < count; ++i) {
            CString text;
            GetLBText(i, text);
            CString name;
            name.Format(u"Item%i", i);
            ExchangeString(items, name, text, u"");
        }
    } else {
        CreateListWindow();
        // The stored count is capped at kMaxStoredItems before the loop, so a damaged layout
        // cannot ask for an endless number of entries. Loaded entries are added behind those
        // already present.
        const DWORD_PTR count = std::min(items->LoadCount(), kMaxStoredItems);
        for (DWORD_PTR i = 0; i < count; ++i) {
            CString text;
            CString name;
            name.Format(u"Item%i", int(i));
            ExchangeString(items, name, text, u"");
            AddString(text);
        }
    }
    items->InternalRelease();
}

void CJQWControlComboBoxList::Copy(const CJQWCommandBar* other, BOOL recursive)
{
    CJQWPopupBar::Copy(other, recursive);
    // The window must exist first, since the list box is where entries are kept. Copied entries
    // are added behind existing ones.
    CreateListWindow();
    if (const auto* list = dynamic_cast<const CJQWControlComboBoxList*>(other)) {
        m_nListWidth = list->m_nListWidth;
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetLBText(i, text);
            AddString(text);
        }
    }
}

// ---- The edit part -----------------------------------------------------------------------------

LRESULT CJQWControlComboBoxEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CJQWControlComboBox* control = m_pControl;
    CJQWCommandBar* bar = control ? control->GetParent() : nullptr;
    if (bar)
        bar->RelayToolTipMessage(message, wParam, lParam);
    const BOOL customize = bar && bar->IsCustomizeMode();
    switch (message) {
    case WM_SETFOCUS: {
        // While customizing, the field does not take part in focus handling: the control is not
        // told and no caret is set up.
        if (customize)
            return 0;
        // The control goes first, so a displayed hint is gone before the edit sets up its caret.
        control->OnSetFocus(HWND(wParam));
        const LRESULT result = CJQWEdit::WindowProc(message, wParam, lParam);
        SendMessage(EM_SETSEL, WPARAM(-1), 0);
        SendMessage(EM_SCROLLCARET, 0, 0);
        // Posted rather than sent, so selecting everything happens after the click that brought
        // the focus has placed its caret.
        PostMessage(EM_SETSEL, 0, -1);
        return result;
    }
    case WM_KILLFOCUS: {
        // The edit finishes its own handling before the control reacts, which may put the hint
        // back into the field.
        const LRESULT result = CJQWEdit::WindowProc(message, wParam, lParam);
        if (control)
            control->OnKillFocus();
        return result;
    }
    case WM_LBUTTONDOWN:
        // While customizing, the field is a handle of the box: the press picks it up.
        if (customize && control && control->IsCustomizeMovable()) {
            POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            ::MapWindowPoints(m_hWnd, bar->GetSafeHwnd(), &point, 1);
            control->OnCustomizeMouseDown(CPoint(point));
            return 0;
        }
        break;
    case WM_RBUTTONDOWN:
        if (customize) {
            // The point is relative to the field, but the bar expects its own client coordinates.
            POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            ::MapWindowPoints(m_hWnd, bar->GetSafeHwnd(), &point, 1);
            bar->SendMessage(message, wParam, MAKELPARAM(point.x, point.y));
            return 0;
        }
        if (control) {
            // The open list is closed and the control focused before the menu appears, so its
            // commands meet an active field.
            if (control->IsPopupOpen() && bar)
                bar->OpenControlPopup(-1);
            control->SetFocused(TRUE);
            if (ShowContextMenu(control, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))))
                return 0;
        }
        break;
    case WM_DESTROY:
        // The window still exists at this point, so the control can save its text.
        if (control)
            control->OnWindowDestroyed();
        break;
    case JQWM_TOOLTIP_PASS_TO_PARENT:
        return 1;
    case JQWM_COMBO_AUTOCOMPLETE:
        // The completion's own list and the drop-down should not be open together.
        if (control && control->IsPopupOpen() && bar)
            bar->OpenControlPopup(-1);
        return 0;
    default:
        break;
    }
    return CJQWEdit::WindowProc(message, wParam, lParam);
}

BOOL CJQWControlComboBoxEditCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && m_pControl) {
        m_pControl->OnWindowTextChanged();
        return TRUE;
    }
    return CJQWEdit::OnChildNotify(message, wParam, lParam, result);
}

// ---- The control -------------------------------------------------------------------------------

CJQWControlComboBox::CJQWControlComboBox()
{
    m_controlType = JQW_CONTROL_COMBO;
    m_nWidth = 100;
    // SetCommandBar takes its own reference, so the one from the creation is released and the
    // control alone keeps the list alive.
    auto* list = new CJQWControlComboBoxList;
    list->CreateListWindow();
    SetCommandBar(list);
    list->InternalRelease();
}

CJQWControlComboBox::~CJQWControlComboBox()
{
    DestroyEditWindow();
    // Destroying a focused edit window may already have released the lock through
    // OnWindowDestroyed, which clears the flag.
    if (m_bLocked)
        GetMouseManager()->UnlockMouseMove();
}

CJQWControlComboBoxList* CJQWControlComboBox::GetListBar() const
{
    return dynamic_cast<CJQWControlComboBoxList*>(m_pCommandBar);
}

CJQWControlComboBoxPopupBar* CJQWControlComboBox::GetPopupList() const
{
    return dynamic_cast<CJQWControlComboBoxPopupBar*>(m_pCommandBar);
}

int CJQWControlComboBox::AddString(const CString& text)
{
    CJQWControlComboBoxList* list = GetListBar();
    return list ? list->AddString(text) : -1;
}

void CJQWControlComboBox::DestroyEditWindow()
{
    if (!m_pEdit)
        return;
    CJQWControlComboBoxEditCtrl* edit = m_pEdit;
    // The window goes while control and edit still point to each other, because WM_DESTROY calls
    // OnWindowDestroyed to save the text. Only then are they unlinked and the object deleted.
    if (edit->GetSafeHwnd())
        edit->DestroyWindow();
    edit->m_pControl = nullptr;
    m_pEdit = nullptr;
    delete edit;
}

void CJQWControlComboBox::SetDropDown(BOOL editable)
{
    // Having an edit object is what makes the combo editable. Repeating the current state changes
    // nothing.
    if (editable && !m_pEdit)
        m_pEdit = CreateEditWindow();
    else if (!editable)
        DestroyEditWindow();
}

CString CJQWControlComboBox::GetListText() const
{
    CJQWControlComboBoxPopupBar* list = GetPopupList();
    const int index = GetCurSel();
    CString text;
    if (list && index >= 0)
        list->GetLBText(index, text);
    return text;
}

int CJQWControlComboBox::GetCurSel() const
{
    CJQWControlComboBoxPopupBar* list = GetPopupList();
    // The drop-down bar's selection counts when there is one; m_nSelection stands in for a missing
    // bar.
    return list ? list->GetCurSel() : m_nSelection;
}

void CJQWControlComboBox::SetCurSel(int index)
{
    CJQWControlComboBoxPopupBar* list = GetPopupList();
    if (list && list->GetCurSel() == index && m_nSelection == index)
        return;
    m_nSelection = index;
    if (list)
        list->SetCurSel(index);
    // The flag makes OnSelectionChanged copy the entry into the field even when the list is not
    // bound to this control, and keeps UpdateListSelection from replacing the index by a text
    // search.
    m_bSelChanging = TRUE;
    OnSelectionChanged();
    m_bSelChanging = FALSE;
}

CString CJQWControlComboBox::GetEditText() const
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd())
        return m_strEditText;
    // The window is read only after a change was reported; otherwise the cached text answers. The
    // cache also serves while no window exists.
    if (m_bTextStale) {
        m_strEditText = m_pEdit->GetText();
        m_bTextStale = FALSE;
    }
    return m_strEditText;
}

void CJQWControlComboBox::SetEditText(const CString& text)
{
    if (m_pEdit && m_pEdit->GetSafeHwnd() && m_pEdit->GetText() != text) {
        // Two steps: the emptying is not a change anybody hears of.
        m_pEdit->SetSettingText(TRUE);
        m_pEdit->SetWindowText(u"");
        m_pEdit->SetSettingText(FALSE);
        // Text set by the program is not typing: with the flag set, it is neither completed nor
        // reported as CBN_EDITCHANGE.
        m_bSuppressCompletion = TRUE;
        m_pEdit->SetWindowText(text);
        m_bSuppressCompletion = FALSE;
    }
    // Stored after the window calls, because their change notifications mark the cache as stale.
    m_strEditText = text;
    m_bTextStale = FALSE;
}

CString CJQWControlComboBox::GetEditTextNoHint() const
{
    const CString text = GetEditText();
    // Text equal to the hint counts as empty, also when the user typed it: with the hint "Find",
    // the entry "Find" comes back as an empty string.
    return !text.IsEmpty() && text == m_strEditHint ? CString() : text;
}

void CJQWControlComboBox::SetEditTextOrHint(const CString& text)
{
    SetEditText(text.IsEmpty() ? m_strEditHint : text);
    // Must follow SetEditText, since the colours depend on comparing the cached text with the
    // hint.
    ApplyCharFormat();
}

void CJQWControlComboBox::SetEditHint(const CString& hint)
{
    // A displayed old hint is removed first; once the hint changes it would pass for real text.
    if (!m_strEditHint.IsEmpty() && GetEditText() == m_strEditHint)
        SetEditText(CString());
    m_strEditHint = hint;
    if (!m_bFocused && GetEditText().IsEmpty())
        SetEditTextOrHint(CString());
}

void CJQWControlComboBox::OnSelectionChanged()
{
    // The entry is copied to the field if the program set the selection or the list is bound to
    // this control. The notification goes out in either case.
    if (m_bSelChanging || (GetPopupList() && GetPopupList()->GetComboControl() == this) || !m_pEdit)
        if (m_pEdit)
            SetEditText(GetListText());
    RedrawParent(FALSE);
    NotifySite(CBN_SELCHANGE);
}

void CJQWControlComboBox::UpdateListSelection()
{
    CJQWControlComboBoxPopupBar* list = GetPopupList();
    // Without a field there is no text to search for, and the list keeps its selection.
    if (m_bSelChanging || !m_pEdit || !list)
        return;
    const CString text = GetEditTextNoHint();
    // A full match is preferred, then an entry beginning with the text. If neither exists the
    // selection is cleared, so an old entry is not taken for the typed text.
    const int exact = list->FindStringExact(0, text);
    if (exact >= 0) {
        list->SetCurSel(exact);
        return;
    }
    const int prefix = text.IsEmpty() ? -1 : list->FindString(0, text);
    if (prefix >= 0) {
        // The item the text begins stays chosen: Enter and the arrows go on from it (D140).
        list->SetTopIndex(prefix);
        list->SetCurSel(prefix);
        return;
    }
    list->SetCurSel(-1);
}

void CJQWControlComboBox::OnEditChanged()
{
    CJQWControlComboBoxPopupBar* list = GetPopupList();
    // m_bEraseTyped blocks completion after Delete and Backspace, which would otherwise bring back
    // what was just erased. It is also set once a change has been handled here, until the next key
    // resets it.
    if (!m_bSelChanging && m_bAutoComplete && !m_bEraseTyped && list && m_pEdit) {
        const CString text = GetEditText();
        DWORD start = 0, end = 0;
        m_pEdit->SendMessage(EM_GETSEL, WPARAM(&start), LPARAM(&end));
        // Completes only with the caret at the end and nothing selected, so typing in the middle
        // of a text leaves the rest alone.
        if (!text.IsEmpty() && start == end && int(end) == text.GetLength()) {
            // Search from index 0: the platform starts after it and wraps round.
            const int found = list->FindString(0, text);
            if (found >= 0) {
                CString item;
                list->GetLBText(found, item);
                SetEditText(item);
                // Selects the added part backwards: typed "Ar" completed to "Arial" selects from 5
                // to 2, so "ial" is marked and the next letter replaces it.
                m_pEdit->SendMessage(EM_SETSEL, WPARAM(item.GetLength()), LPARAM(text.GetLength()));
                m_pEdit->SendMessage(EM_SCROLLCARET, 0, 0);
            }
        }
        m_bEraseTyped = TRUE;
    }
    UpdateListSelection();
    NotifySite(CBN_EDITCHANGE);
}

void CJQWControlComboBox::OnWindowTextChanged()
{
    m_bTextStale = TRUE;
    // Changes count as input only while the field has the focus and the program is not setting the
    // text itself.
    if (m_pEdit && ::GetFocus() == m_pEdit->GetSafeHwnd() && !m_pEdit->IsSettingText() && !m_bSuppressCompletion)
        OnEditChanged();
    if (m_pEdit) {
        m_pEdit->SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        ApplyCharFormat();
    }
}

void CJQWControlComboBox::OnWindowDestroyed()
{
    if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        // Keeps the text for a window that SetRect may create later.
        m_strEditText = m_pEdit->GetText();
        m_bTextStale = FALSE;
    }
    // The focus ends with the window. The flag is cleared before the site is told, and the mouse
    // lock is released just once.
    if (m_bFocused) {
        m_bFocused = FALSE;
        if (m_bLocked) {
            GetMouseManager()->UnlockMouseMove();
            m_bLocked = FALSE;
        }
        NotifySite(CBN_KILLFOCUS);
    }
}

void CJQWControlComboBox::ApplyCharFormat()
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd())
        return;
    CHARFORMAT2W format {};
    // The size tells the edit which version of the structure it receives; a rich edit gets the
    // larger one.
    format.cbSize = m_pEdit->IsRichEdit() ? sizeof(CHARFORMAT2W) : sizeof(CHARFORMATW);
    format.dwMask = CFM_COLOR | 0x04000000; // colour and background colour
    // The hint is grey like disabled text, but only without focus. The cached text is compared, so
    // it has to be current.
    const BOOL showingHint = !m_bFocused && !m_strEditHint.IsEmpty() && m_strEditText == m_strEditHint;
    format.crTextColor = ::GetSysColor(GetEnabled() && !showingHint ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    CJQWPaintManager* manager = GetPaintManager();
    format.crBackColor = manager ? manager->GetControlEditBackColor(this) : ::GetSysColor(COLOR_WINDOW);
    m_pEdit->SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, LPARAM(&format));
    m_pEdit->SendMessage(EM_SETBKGNDCOLOR, 0, LPARAM(format.crBackColor));
}

void CJQWControlComboBox::SetFocused(BOOL focused)
{
    if (focused == m_bFocused)
        return;
    // Set before the focus moves, because SetFocus calls back through OnSetFocus into this method,
    // and the test above then ends the nested call.
    m_bFocused = focused;
    CJQWCommandBar* bar = m_pParent;
    if (focused) {
        // The index to return to if the user leaves without confirming.
        m_nSavedSel = GetCurSel();
        m_bExecuted = FALSE;
        if (m_pEdit && m_pEdit->GetSafeHwnd() && ::GetFocus() != m_pEdit->GetSafeHwnd())
            m_pEdit->SetFocus();
        if (bar) {
            if (!bar->IsTrackingMode())
                bar->SetTrackingMode(1, FALSE, FALSE);
            bar->SetSelected(m_nIndex);
        }
        if (!m_bLocked) {
            GetMouseManager()->LockMouseMove();
            m_bLocked = TRUE;
        }
        NotifySite(CBN_SETFOCUS);
    } else {
        // A focused combo without a field previews entries by selecting them; leaving unconfirmed
        // puts the old one back. While its list is open, SetPopupOpen reports the cancel instead.
        if (!m_bExecuted && !m_bPopup && !m_pEdit) {
            SetCurSel(m_nSavedSel);
            NotifySite(CBN_SELENDCANCEL);
        }
        if (m_pEdit && m_pEdit->GetSafeHwnd() && ::GetFocus() == m_pEdit->GetSafeHwnd() && bar) {
            // The focus goes back to where it was before the bar took it. The stored handle is
            // cleared first, because SetFocus sends messages at once.
            HWND back = bar->GetFocusReturnWindow();
            bar->SetFocusReturnWindow(nullptr);
            ::SetFocus(back && ::IsWindow(back) ? back : nullptr);
        }
        if (m_bLocked) {
            GetMouseManager()->UnlockMouseMove();
            m_bLocked = FALSE;
        }
        NotifySite(CBN_KILLFOCUS);
    }
    RedrawParent(FALSE);
}

void CJQWControlComboBox::OnSetFocus(HWND previous)
{
    if (!m_strEditHint.IsEmpty() && GetEditText() == m_strEditHint)
        SetEditText(CString());
    // Kept for Escape, which restores the text the user started with.
    m_strTextAtFocus = GetEditTextNoHint();
    m_bEraseTyped = TRUE;
    UpdateListSelection();
    if (m_pParent) {
        // Remembered only if nothing is stored yet, so moving from field to field on one bar still
        // returns to the window outside it.
        if (!m_pParent->GetFocusReturnWindow()) {
            CWnd* site = m_pParent->GetSite();
            m_pParent->SetFocusReturnWindow(previous ? previous : site ? site->GetSafeHwnd() : nullptr);
        }
        if (m_pParent->GetPopupIndex() == -1)
            m_pParent->SetSelected(-1);
    }
    SetFocused(TRUE);
    ApplyCharFormat();
}

void CJQWControlComboBox::OnKillFocus()
{
    if (GetEditText().IsEmpty())
        SetEditTextOrHint(CString());
    SetFocused(FALSE);
    if (m_bPopup && m_pParent)
        m_pParent->SetSelected(-1);
    // Run again here because the hint was inserted while the control still counted as focused,
    // which gives it the normal text colour.
    ApplyCharFormat();
}

void CJQWControlComboBox::SetEnabled(int enabled)
{
    CJQWControlPopup::SetEnabled(enabled);
    if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        m_pEdit->EnableWindow(GetEnabled());
        ApplyCharFormat();
    }
}

BOOL CJQWControlComboBox::IsCaptionVisible() const
{
    return JQWIsFieldCaptionVisible(this, m_nComboStyle == 1);
}

void CJQWControlComboBox::Execute()
{
    // The site learns that the choice is final before the command runs. This applies to an open
    // list or a focused combo without a field, and only if an entry is selected.
    if (GetCurSel() != -1 && (m_bPopup || (!m_pEdit && m_bFocused)))
        NotifySite(CBN_SELENDOK);
    // Marks the choice as confirmed, so closing the list or leaving the control neither restores
    // the old entry nor reports a cancel. The saved index moves along with it.
    m_bExecuted = TRUE;
    m_nSavedSel = GetCurSel();
    CJQWControl::Execute();
}

BOOL CJQWControlComboBox::SetPopupOpen(BOOL open)
{
    if (open) {
        // Each opening starts unconfirmed, with the present selection as the one to return to.
        m_bExecuted = FALSE;
        m_nSavedSel = GetCurSel();
        if (m_pEdit && m_pEdit->GetSafeHwnd() && ::GetFocus() != m_pEdit->GetSafeHwnd())
            m_pEdit->SetFocus();
    } else if (m_bPopup) {
        // A focused control keeps its preview for now; Escape or the loss of focus decides about
        // it later.
        if (!m_bExecuted && !m_bFocused && !m_pEdit)
            SetCurSel(m_nSavedSel);
        if (!m_bExecuted)
            NotifySite(CBN_SELENDCANCEL);
    }
    return CJQWControlPopup::SetPopupOpen(open);
}

void CJQWControlComboBox::OnClick(BOOL keyboard, CPoint point)
{
    // A click must not interrupt text still being composed by an input method.
    if (m_pEdit && m_pEdit->IsComposing())
        return;
    CJQWCommandBar* bar = m_pParent;
    if (bar && bar->IsCustomizeMode()) {
        bar->OpenControlPopup(-1);
        bar->SetSelected(-1);
        OnCustomizeMouseDown(point);
        return;
    }
    if (keyboard && GetEnabled()) {
        // The first keyboard activation moves the focus here, the next one confirms.
        if (m_bFocused)
            Execute();
        else
            SetFocused(TRUE);
        return;
    }
    if (m_bPopup && m_bFocused && bar) {
        bar->OpenControlPopup(-1);
        return;
    }
    CJQWControlPopup::OnClick(keyboard, point);
}

int CJQWControlComboBox::OnMouseWheel(short delta, CPoint)
{
    CJQWControlComboBoxPopupBar* list = GetPopupList();
    if (!m_bFocused || m_bPopup || !list)
        return 0;
    // One wheel event moves the selection by one entry whatever its size: a delta of 120 or 240
    // steps up once, and -120 steps down once. An open list handles the wheel itself.
    list->OnKeyInput(this, delta <= 0 ? VK_DOWN : VK_UP, 0);
    return 1;
}

int CJQWControlComboBox::OnHookKeyDown(UINT key, LPARAM data)
{
    if (!m_bFocused)
        return 0;
    // Remembered for OnEditChanged, which runs later when the key has changed the text.
    m_bEraseTyped = key == VK_DELETE || key == VK_BACK;
    if (m_pEdit && m_pEdit->IsComposing())
        return 2;
    CJQWControlComboBoxList* list = GetListBar();
    switch (key) {
    case VK_RETURN:
    case VK_TAB:
        return 0;
    case VK_ESCAPE: {
        if (list && list->IsTrackingMode())
            list->StopTracking();
        // The order matters: SetCurSel writes the restored entry into the field, so the original
        // text has to be put back after it.
        SetCurSel(m_nSavedSel);
        if (m_pEdit)
            SetEditText(m_strTextAtFocus);
        const BOOL popup = m_pParent && m_pParent->IsPopupBar();
        SetFocused(FALSE); // unconfirmed: a list without a field reports the cancel
        return popup ? 1 : 0;
    }
    default:
        break;
    }
    const bool alt = AltHeld();
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // Ctrl with Alt is left out because AltGr arrives that way and types characters on many
    // keyboards.
    if (m_pEdit && alt && !control) {
        CJQWCommandBars* bars = m_pParent ? m_pParent->GetCommandBars() : nullptr;
        if (bars && bars->ProcessMnemonic(key))
            return 1;
    }
    if (((key == VK_UP || key == VK_DOWN) && alt) || (key == VK_F4 && !alt)) {
        if (m_pParent)
            m_pParent->OpenControlPopup(m_bPopup ? -1 : m_nIndex);
        return 1;
    }
    if (list) {
        const bool listKey = key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN;
        // Without a field the list receives every remaining key; with one it receives the four
        // movement keys, and the field gets the others.
        if (!m_pEdit || (listKey && !alt)) {
            list->OnKeyInput(this, key, data);
            if (m_pEdit)
                m_pEdit->SendMessage(EM_SETSEL, 0, -1);
            return 1;
        }
    }
    if (m_pEdit)
        return m_pEdit->HandleKey(key, data) ? 1 : 2;
    return 2;
}

void CJQWControlComboBox::PrepareLayout(int mode)
{
    // Evaluated anew at each call, so the flag is cleared as well as set.
    if (mode & 0x10)
        m_dwHideFlags |= jqwHideDockingVertical;
    else
        m_dwHideFlags &= ~DWORD(jqwHideDockingVertical);
}

void CJQWControlComboBox::SetParentBar(CJQWCommandBar* bar)
{
    if (!bar) {
        // Done while m_pParent is still the old bar, which knows the window the focus returns to.
        // The edit window is a child of that bar and goes too; the edit object stays, and SetRect
        // gives it a new window later.
        if (m_bFocused)
            SetFocused(FALSE);
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->DestroyWindow();
    }
    CJQWControlPopup::SetParentBar(bar);
}

void CJQWControlComboBox::OnRemoved()
{
    if (m_bFocused)
        SetFocused(FALSE);
    CJQWControlPopup::OnRemoved();
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->ShowWindow(SW_HIDE);
}

void CJQWControlComboBox::SetRect(CRect rect)
{
    CJQWCommandBar* bar = m_pParent;
    // As the edit box's: only a new bar or a new direction makes the window again (D410).
    if (m_pEdit && m_pEdit->GetSafeHwnd() && !m_pEdit->IsPlacedOn(bar))
        m_pEdit->DestroyWindow();
    const BOOL missing = m_pEdit && !m_pEdit->GetSafeHwnd();
    // An unchanged rectangle is skipped unless the window is missing or GetSize found new label or
    // button widths.
    if (rect == m_rcControl && !missing && !m_bRefresh)
        return;
    m_rcControl = rect;
    m_bRefresh = FALSE;
    if (!m_pEdit)
        return;
    if (missing && bar && bar->GetSafeHwnd()) {
        m_pEdit->CreateEdit(m_dwEditStyle | WS_CHILD | ES_AUTOHSCROLL, bar);
        if (!GetEnabled())
            m_pEdit->EnableWindow(FALSE);
    }
    if (!m_pEdit->GetSafeHwnd())
        return;
    if (CJQWPaintManager* manager = GetPaintManager())
        m_pEdit->SetFont(manager->GetRegularFont(), FALSE);
    m_pEdit->SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    ApplyCharFormat();
    // An unfocused field gets its text, or the hint, back after the window was made again. A
    // focused one is left alone so that typing is not disturbed.
    if (::GetFocus() != m_pEdit->GetSafeHwnd())
        SetEditTextOrHint(GetEditTextNoHint());
    CJQWImageManagerIcon* icon = GetEditIcon();
    // Leaves room for the label, icon and drop button. For a rectangle from 0 to 150 with a label
    // of 40, an icon of 16 and a button of 12, the field runs from 0 + 40 + 4 + 18 = 62 to 150 -
    // 12 - 3 = 135.
    const CRect window(rect.left + m_nLabelWidth + 4 + (icon ? icon->GetWidth() + 2 : 0), rect.top + 3,
        rect.right - m_nDropButtonWidth - 3, rect.bottom - 3);
    m_pEdit->MoveWindow(&window, FALSE);
    const BOOL show = bar && bar->GetSafeHwnd() && IsVisible();
    m_pEdit->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

CSize CJQWControlComboBox::GetSize(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return CSize(0, 0);
    const JQW_PAINT_BAR bar = m_pParent ? m_pParent->GetPaintBar() : JQW_PAINT_BAR();
    const CJQWPaintManager::FieldLayout layout = manager->MeasureEditOrCombo(dc, bar, GetPaintControl());
    // The label or button can change width while the outer size stays the same, so SetRect is told
    // to place the field anyway.
    if (layout.labelWidth != m_nLabelWidth || layout.dropDownWidth != m_nDropButtonWidth)
        m_bRefresh = TRUE;
    m_nLabelWidth = layout.labelWidth;
    m_nDropButtonWidth = layout.dropDownWidth;
    return layout.size;
}

void CJQWControlComboBox::Draw(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return;
    CJQWPaintManager::JQW_FIELD_PAINT field;
    field.rect = m_rcControl;
    field.labelWidth = m_nLabelWidth;
    field.label = IsCaptionVisible() ? GetCaption() : CString();
    field.label.Remove(u'&');
    // A visible edit window paints its own text. Otherwise the text is drawn here, or the hint if
    // it is empty and the control has no focus.
    if (!m_pEdit || !m_pEdit->GetSafeHwnd() || !m_pEdit->IsWindowVisible()) {
        field.text = m_pEdit ? GetEditText() : GetListText();
        if (field.text.IsEmpty() && !m_bFocused && !m_strEditHint.IsEmpty()) {
            field.text = m_strEditHint;
            field.textIsHint = TRUE;
        }
    }
    field.control = this;
    field.enabled = GetEnabled();
    field.selected = m_nSelected != 0;
    field.focused = m_bFocused;
    field.dropButtonWidth = m_nDropButtonWidth;
    field.dropped = m_bPopup;
    field.highlightFocused = m_pEdit == nullptr;
    field.icon = GetEditIcon();
    // A theme draws the field its own way; the paint manager's plain look is the fallback.
    JQW_PAINT_FIELD themed = manager->MakeThemedField(field);
    themed.dropDownWidth = m_nDropButtonWidth;
    themed.droppedDown = m_bPopup != FALSE;
    manager->DrawControlComboBox(dc, this, themed, TRUE);
}

void CJQWControlComboBox::Copy(const CJQWControl* other, BOOL deep)
{
    if (const auto* combo = dynamic_cast<const CJQWControlComboBox*>(other)) {
        m_dwEditStyle = combo->m_dwEditStyle;
        m_nComboStyle = combo->m_nComboStyle;
        const CString text = combo->GetEditTextNoHint();
        SetDropDown(combo->IsDropDown());
        // The hint is set before the text, because an empty text is replaced by the hint on
        // display.
        SetEditHint(combo->m_strEditHint);
        SetEditTextOrHint(text);
        m_bAutoComplete = combo->m_bAutoComplete;
        m_dwShellAutoCompleteFlags = combo->m_dwShellAutoCompleteFlags;
        m_nEditIconId = combo->m_nEditIconId;
        m_nDropDownItemCount = combo->m_nDropDownItemCount;
    }
    CJQWControlPopup::Copy(other, deep);
}

void CJQWControlComboBox::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWControlPopup::DoPropExchange(exchange);
    const UINT schema = exchange->GetSchema();
    BOOL dropDown = m_pEdit != nullptr;
    ExchangeBool(exchange, u"DropDown", dropDown, TRUE);
    ExchangeWidth(exchange);
    LONG comboStyle = m_nComboStyle;
    ExchangeLong(exchange, u"ComboStyle", comboStyle, 0);
    LONG shellFlags = LONG(m_dwShellAutoCompleteFlags);
    LONG iconId = m_nEditIconId;
    LONG items = m_nDropDownItemCount;
    // Older layouts lack these values; the locals then keep what the control has now. The edit
    // style follows the same rule with its own schema limit.
    if (schema > 8) {
        ExchangeString(exchange, u"EditHint", m_strEditHint, u"");
        ExchangeLong(exchange, u"ShellAutoCompleteFlags", shellFlags, 0);
        ExchangeBool(exchange, u"AutoComplete", m_bAutoComplete, FALSE);
        ExchangeLong(exchange, u"EditIconId", iconId, 0);
        ExchangeLong(exchange, u"DropDownItemCount", items, 12);
    }
    LONG style = LONG(m_dwEditStyle);
    if (schema > 16)
        ExchangeLong(exchange, u"EditStyle", style, 0);
    if (exchange->IsLoading()) {
        SetDropDown(dropDown);
        m_nComboStyle = int(comboStyle);
        // Loaded numbers are forced into range: an item count of 0 becomes 1, 500 becomes 100, and
        // a negative icon id becomes 0, which means no icon.
        m_nDropDownItemCount = std::clamp(int(items), 1, 100);
        m_dwEditStyle = DWORD(style);
        m_nEditIconId = std::max(0, int(iconId));
        EnableShellAutoComplete(DWORD(shellFlags));
    }
}

void CJQWControlComboBox::SetEditIconId(int id)
{
    m_nEditIconId = std::max(0, id);
    // The edit window moves over to make room for the icon.
    const CRect rect = m_rcControl;
    // Emptied so that SetRect sees a change and moves the field. A control not yet placed just
    // gets its rectangle back.
    m_rcControl.SetRectEmpty();
    if (!rect.IsRectEmpty())
        SetRect(rect);
    else
        m_rcControl = rect;
    RedrawParent();
}

CJQWImageManagerIcon* CJQWControlComboBox::GetEditIcon() const
{
    // The result can be null, for want of an icon id, a parent or an image manager; SetRect then
    // reserves no room.
    if (m_nEditIconId <= 0 || !m_pParent)
        return nullptr;
    CJQWImageManager* images = m_pParent->GetImageManager();
    return images ? images->GetImage(UINT(m_nEditIconId), GetIconSize().cx) : nullptr;
}
