// What accessibility clients see of a bar: a menu bar, popup menu or toolbar whose children are
// its controls, and the objects WM_GETOBJECT hands out for it.
#include "toolkit/commandbars/CommandBar.h"

#include "platform/framework/Wnd.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PopupBar.h"

namespace {

// These are the MSAA role numbers, which clients compare by value, so they must not be renumbered.
enum : LONG {
    kRoleMenuBar = 2,
    kRoleMenuPopup = 11,
    kRoleMenuItem = 12,
    kRoleToolBar = 22,
};
// MSAA state bits, combined with OR in GetAccState.
enum : LONG {
    kStateSelected = 0x2,
    kStateFocused = 0x4,
    kStateHotTracked = 0x80,
    kStateInvisible = 0x8000,
    kStateFocusable = 0x100000,
    kStateSelectable = 0x200000,
};

// Allocates a new BSTR that passes to the caller, who frees it. The explicit length makes an empty
// title an empty string instead of a null one.
BSTR Text(const CString& text)
{
    return SysAllocStringLen(text.GetString(), UINT(text.GetLength()));
}

} // namespace

// Child id 0 is the bar itself and id n is the control at index n - 1, so id 3 gives
// GetControl(2). A negative id yields null with `self` false, which is how callers tell a bad id
// from the bar.
CJQWControl* CJQWCommandBar::AccessibleChild(const VARIANT& child, bool& self) const
{
    const LONG id = VariantToChildId(&child);
    self = id == 0;
    return id > 0 ? GetControl(int(id - 1)) : nullptr;
}

HRESULT CJQWCommandBar::GetAccParent(IDispatch** parent)
{
    *parent = nullptr;
    // A popup hangs below the control that opened it, so clients can walk from a submenu back up
    // through its opener. Other bars answer with the standard object of their own window.
    if (const auto* popupBar = dynamic_cast<const CJQWPopupBar*>(this)) {
        CJQWControl* opener = popupBar->GetControlPopup();
        if (!opener)
            return S_FALSE;
        IAccessible* object = opener->GetAccessibleInterface();
        // The caller releases what it receives, so each interface handed out needs its own
        // reference.
        object->AddRef();
        *parent = object;
        return S_OK;
    }
    if (!m_hWnd)
        return S_FALSE;
    return CallAccessibleObjectFromWindow(m_hWnd, DWORD(kAccObjectWindow), IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT CJQWCommandBar::GetAccChildCount(LONG* count)
{
    *count = GetControlCount();
    return S_OK;
}

HRESULT CJQWCommandBar::GetAccChild(VARIANT child, IDispatch** object)
{
    *object = nullptr;
    bool self = false;
    CJQWControl* control = AccessibleChild(child, self);
    // Id 0 fails here too: the bar is not its own child.
    if (!control)
        return E_INVALIDARG;
    IAccessible* accessible = control->GetAccessibleInterface();
    accessible->AddRef();
    *object = accessible;
    return S_OK;
}

HRESULT CJQWCommandBar::GetAccName(VARIANT child, BSTR* name)
{
    bool self = false;
    CJQWControl* control = AccessibleChild(child, self);
    if (self) {
        *name = Text(m_strTitle);
        return S_OK;
    }
    if (!control)
        return E_INVALIDARG;
    CString text = StripMnemonics(control->GetCaption());
    // The shortcut follows a tab, as in menu text: caption Save with shortcut Ctrl+S reads as
    // Save, tab, Ctrl+S.
    if (!control->GetShortcutText().IsEmpty()) {
        text += u'\t';
        text += control->GetShortcutText();
    }
    *name = Text(text);
    return S_OK;
}

HRESULT CJQWCommandBar::GetAccRole(VARIANT child, VARIANT* role)
{
    bool self = false;
    CJQWControl* control = AccessibleChild(child, self);
    if (!self && !control)
        return E_INVALIDARG;
    role->vt = VT_I4;
    // Controls report as menu items on toolbars too; only the bar's own role depends on its type.
    if (!self)
        role->lVal = kRoleMenuItem;
    else
        role->lVal = m_barType == jqwBarTypeMenuBar ? kRoleMenuBar : m_barType == jqwBarTypePopup ? kRoleMenuPopup : kRoleToolBar;
    return S_OK;
}

HRESULT CJQWCommandBar::GetAccState(VARIANT child, VARIANT* state)
{
    bool self = false;
    CJQWControl* control = AccessibleChild(child, self);
    // Visibility is taken from the bar, for a control as well.
    LONG bits = IsVisible() ? 0 : kStateInvisible;
    if (control) {
        bits |= kStateFocusable | kStateSelectable;
        // One index, m_nSelected, serves as selection, focus and hot tracking, so the three bits
        // are set together.
        if (control->GetIndex() == m_nSelected)
            bits |= kStateFocused | kStateSelected | kStateHotTracked;
    }
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
}

HRESULT CJQWCommandBar::AccLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child)
{
    *left = *top = *width = *height = 0;
    // Without a window the answer is an empty rectangle and success.
    if (!m_hWnd)
        return S_OK;
    bool self = false;
    CJQWControl* control = AccessibleChild(child, self);
    CRect window;
    GetWindowRect(&window);
    CRect rect = window;
    if (control) {
        rect = control->GetRect();
        // Control rectangles are relative to the bar while clients expect screen coordinates. With
        // the window at (100, 200), a control at (5, 3) is reported at (105, 203).
        rect.OffsetRect(window.TopLeft());
    } else if (!self) {
        return E_INVALIDARG;
    }
    *left = rect.left;
    *top = rect.top;
    *width = rect.Width();
    *height = rect.Height();
    return S_OK;
}

HRESULT CJQWCommandBar::AccHitTest(LONG x, LONG y, VARIANT* child)
{
    if (!m_hWnd)
        return S_FALSE;
    CRect window;
    GetWindowRect(&window);
    if (!window.PtInRect(CPoint(x, y)))
        return S_FALSE;
    CPoint point(x - window.left, y - window.top);
    child->vt = VT_I4;
    // Child id 0, the bar itself, stands when the point lies inside the window but on no control.
    child->lVal = 0;
    if (CJQWControl* control = m_pControls->HitTest(point)) {
        child->vt = VT_DISPATCH;
        IAccessible* accessible = control->GetAccessibleInterface();
        accessible->AddRef();
        child->pdispVal = accessible;
    }
    return S_OK;
}

LRESULT CJQWCommandBar::OnGetObject(WPARAM wParam, LPARAM lParam)
{
    const LONG objectId = LONG(lParam);
    CJQWAccessible* object = nullptr;
    // Ids from 1 up name the control with that command id.
    if (DWORD(objectId) - 1 <= 0xFFFFFD) {
        // The range test admits 1 to 0xFFFFFE: id 0 wraps round to 0xFFFFFFFF, and the negative
        // standard object ids stay large as unsigned numbers, so both fall through to the branches
        // below. When several controls share a command id, the first one answers.
        for (int i = 0; i < GetControlCount(); ++i)
            if (GetControl(i)->GetID() == int(objectId)) {
                object = GetControl(i);
                break;
            }
        if (!object)
            return LRESULT(E_FAIL);
    } else if (objectId == kAccObjectClient || objectId == kAccObjectMenu) {
        object = this;
    } else {
        return Default();
    }
    return CallLresultFromObject(IID_IAccessible, wParam, object->GetAccessibleInterface());
}
