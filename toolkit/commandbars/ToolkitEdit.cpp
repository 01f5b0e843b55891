/*
 * Wraps one text window, made as a rich edit or, failing that, a plain edit, and remembers which
 * in m_bRichEdit because the text is read differently from each. Cut, Copy and Paste end up in
 * OnCommand, which sends the window the matching clipboard message, and IsCommandEnabled supplies
 * the enabled state both for command updates and for the context menu. Text can be read only once
 * CreateEdit has made the window; before that GetText returns an empty string.
 */
#include "toolkit/commandbars/ToolkitEdit.h"

#include "platform/controls/RichEdit.h"
#include "platform/shell/Clipboard.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupBar.h"

#include <algorithm>

namespace {

// Input-method composition messages (our layer sends none yet; an input method would).
constexpr UINT kImeStartComposition = 0x010D;
constexpr UINT kImeEndComposition = 0x010E;

} // namespace

CJQWEdit::~CJQWEdit()
{
    // Destroying the window here, while the object is still a CJQWEdit, lets its closing messages
    // reach this class's WindowProc; in the base destructor they no longer would.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CJQWEdit::CreateEdit(DWORD style, CWnd* parent)
{
    // The layer's rich-edit and edit classes, registered once (as loading the library would).
    RegisterControlClasses();
    if (CreateEx(0, RICHEDIT_CLASSW, u"", style, CRect(0, 0, 0, 0), parent, 0)) {
        m_bRichEdit = TRUE;
        // A rich edit sends no EN_CHANGE until its event mask asks for it, whereas a plain edit
        // does so unasked.
        SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE);
        // The text mode can be changed only while the control holds no text, so it is set straight
        // after creation.
        SendMessage(EM_SETTEXTMODE, TM_PLAINTEXT | TM_SINGLELEVELUNDO, 0);
        return TRUE;
    }
    m_bRichEdit = FALSE;
    return CreateEx(0, WC_EDIT, u"", style, CRect(0, 0, 0, 0), parent, 0);
}

BOOL CJQWEdit::IsPlacedOn(const CWnd* bar) const
{
    if (!m_hWnd || !bar || !bar->GetSafeHwnd() || ::GetParent(m_hWnd) != bar->GetSafeHwnd())
        return FALSE;
    // A child of a mirrored bar is mirrored too, unless the bar keeps its layout to itself.
    const DWORD barStyle = DWORD(::GetWindowLongW(bar->GetSafeHwnd(), GWL_EXSTYLE));
    const bool inherited = (barStyle & WS_EX_LAYOUTRTL) && !(barStyle & WS_EX_NOINHERITLAYOUT);
    const bool mirrored = (::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    // For example, a mirrored bar that passes its layout on gives inherited = true, so a child
    // without WS_EX_LAYOUTRTL yields FALSE.
    return inherited == mirrored;
}

CString CJQWEdit::GetText() const
{
    if (!m_hWnd)
        return CString();
    if (m_bRichEdit) {
        GETTEXTLENGTHEX length { GTL_DEFAULT, 1200 };
        const LRESULT count = ::SendMessageW(m_hWnd, EM_GETTEXTLENGTHEX, WPARAM(&length), 0);
        if (count <= 0)
            return CString();
        std::u16string buffer(size_t(count) + 1, u'\0');
        GETTEXTEX get {};
        // The size is in bytes and includes the terminator: 5 characters need a buffer of 6 units,
        // so cb is 12.
        get.cb = DWORD(2 * count + 2);
        get.flags = GT_DEFAULT;
        get.codepage = 1200;
        const LRESULT got = ::SendMessageW(m_hWnd, EM_GETTEXTEX, WPARAM(&get), LPARAM(buffer.data()));
        // The count copied may differ from the length asked for earlier, so it is held between 0
        // and count before the terminator is cut off.
        buffer.resize(size_t(std::clamp<LRESULT>(got, 0, count)));
        return CString(buffer.c_str(), int(buffer.size()));
    }
    CString text;
    GetWindowText(text);
    return text;
}

BOOL CJQWEdit::IsCommandEnabled(UINT id) const
{
    if (id == ID_EDIT_COPY || id == ID_EDIT_CUT) {
        DWORD start = 0, end = 0;
        ::SendMessageW(m_hWnd, EM_GETSEL, WPARAM(&start), LPARAM(&end));
        // Equal ends mean a bare caret, which leaves nothing to cut or copy.
        return start != end;
    }
    if (id == ID_EDIT_PASTE)
        return ::IsClipboardFormatAvailable(CF_TEXT);
    return TRUE;
}

BOOL CJQWEdit::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case ID_EDIT_COPY:
        SendMessage(WM_COPY, 0, 0);
        return TRUE;
    case ID_EDIT_CUT:
        SendMessage(WM_CUT, 0, 0);
        return TRUE;
    case ID_EDIT_PASTE:
        SendMessage(WM_PASTE, 0, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CJQWEdit::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (code == CN_UPDATE_COMMAND_UI && extra && (id == ID_EDIT_COPY || id == ID_EDIT_CUT || id == ID_EDIT_PASTE)) {
        static_cast<CCmdUI*>(extra)->Enable(IsCommandEnabled(id));
        return TRUE;
    }
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CJQWEdit::HandleKey(UINT key, LPARAM data)
{
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // The range from VK_PRIOR to VK_DELETE also takes in End, Home, the arrows and Insert.
    const bool editing = key == VK_BACK || (key >= VK_PRIOR && key <= VK_DELETE)
        || (control && (key == 'C' || key == 'V' || key == 'X' || key == 'Z'));
    if (!editing || !m_hWnd)
        return FALSE;
    // As the dialog-message check does for a key that is not a dialog key.
    MSG msg {};
    msg.hwnd = m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    msg.lParam = data;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    return TRUE;
}

LRESULT CJQWEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    switch (message) {
    case kImeStartComposition:
        m_bComposing = TRUE;
        break;
    case kImeEndComposition:
    case WM_KILLFOCUS:
        // Losing the focus clears the flag too, so a composition that never reports its end cannot
        // leave it set.
        m_bComposing = FALSE;
        break;
    default:
        break;
    }
    return result;
}

BOOL CJQWEdit::ShowContextMenu(CJQWControl* control, CPoint point)
{
    WCHAR probe[8];
    CJQWCommandBar* bar = control ? control->GetParent() : nullptr;
    // 57635 is 0xE123, the value of ID_EDIT_CUT. Without a string under that id, or without a bar
    // and its command bars, no menu appears and the mouse lock stays untouched.
    if (::LoadStringW(nullptr, 57635, probe, 8) <= 0 || !bar || !bar->GetCommandBars())
        return FALSE;
    GetMouseManager()->UnlockMouseMove();
    ClientToScreen(&point);
    MSG waiting;
    // A selection change still waiting in the queue would come too late for the enabled states
    // below, so everything is selected now; the waiting message stays queued.
    if (::PeekMessageW(&waiting, m_hWnd, EM_SETSEL, EM_SETSEL, PM_NOREMOVE))
        SendMessage(EM_SETSEL, 0, -1);
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(bar->GetCommandBars());
    for (UINT id : { ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE }) {
        CJQWControl* item = popup->GetControls()->Add(JQW_CONTROL_BUTTON, int(id));
        if (item)
            item->SetEnabled(IsCommandEnabled(id));
    }
    popup->SetHideCaret(FALSE);
    UINT flags = 0x181;
    if (::GetWindowLongW(bar->GetSafeHwnd(), GWL_EXSTYLE) & (WS_EX_LAYOUTRTL | WS_EX_RIGHT))
        flags |= 0x08;
    const int chosen = CJQWCommandBars::TrackPopupBar(popup, flags, point.x, point.y, this, nullptr, this);
    // A result of zero or less runs no command.
    if (chosen > 0)
        OnCommand(WPARAM(chosen), 0);
    GetMouseManager()->LockMouseMove();
    popup->InternalRelease();
    bar->Redraw();
    bar->UpdateWindow();
    return TRUE;
}
