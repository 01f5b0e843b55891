/*
 * Creates dialog windows from templates, runs them modal or modeless, and starts the data exchange
 * with their controls. Both ways lead to CreateFromTemplate, where a one-shot creation hook ties
 * the C++ object to its window before WM_INITDIALOG arrives, so that OnInitDialog can already run
 * on the object. DoModal disables the owner, runs the message loop until EndDialog, and then must
 * enable the owner before it destroys the dialog. The hook state is kept per thread, with one
 * waiting object at a time.
 */
#include "platform/framework/Dialog.h"

#include "platform/framework/DataExchange.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/framework/WinApp.h"
#include "platform/user/Resources.h"

#include "FrameworkStrings.h"

#include <algorithm>
#include <utility>

using platform::resources::kDialogTag;
using platform::resources::ResDialog;

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

// The object waiting for its dialog window: the creation hook hands it the next window made on
// the thread, then removes itself.
thread_local CWnd* t_creating = nullptr;
thread_local HHOOK t_hook = nullptr;

LRESULT DialogCreateHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Kept because t_hook may be cleared below, while CallNextHookEx still gets the handle.
    HHOOK self = t_hook;
    if (code == HCBT_CREATEWND && t_creating) {
        // Cleared before the calls below, so that a window created while they run is not taken for
        // the dialog. The dialog's child controls come later and find no waiting object.
        CWnd* wnd = std::exchange(t_creating, nullptr);
        // For HCBT_CREATEWND, wParam is the handle of the window being created.
        wnd->Attach(reinterpret_cast<HWND>(wParam));
        wnd->PreSubclassWindow();
        wnd->HookProcedure();
        UnhookWindowsHookEx(std::exchange(t_hook, nullptr));
    }
    return CallNextHookEx(self, code, wParam, lParam);
}

// Ties the hook to a scope, so it is also removed when creation fails before any window is made,
// or when an exception passes through.
struct CreationHook {
    explicit CreationHook(CWnd* wnd) { AfxHookDialogCreate(wnd); }
    ~CreationHook() { AfxUnhookDialogCreate(); }
};

} // namespace

void AfxHookDialogCreate(CWnd* wnd)
{
    // Drops any hook still waiting on this thread, whose handle would otherwise be overwritten and
    // lost.
    AfxUnhookDialogCreate();
    t_creating = wnd;
    t_hook = SetWindowsHookExW(WH_CBT, &DialogCreateHook, nullptr, GetCurrentThreadId());
}

void AfxUnhookDialogCreate()
{
    t_creating = nullptr;
    // Null when the hook has already fired and removed itself.
    if (t_hook)
        UnhookWindowsHookEx(std::exchange(t_hook, nullptr));
}

HWND AfxGetModalOwner(CWnd* parent)
{
    // Without a usable parent, the main window is the candidate owner.
    HWND owner = AfxSafeHwnd(parent);
    if (!owner)
        if (CWnd* main = AfxGetMainWnd())
            owner = main->m_hWnd;
    return platform::user::ModalOwner(owner);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent)
{
    // The id travels inside the pointer value, so there is no string to keep alive.
    m_lpszTemplateName = TemplateNameOf(templateId);
    m_nIDHelp = templateId;
}

CDialog::CDialog(LPCWSTR templateName, CWnd* parent) : m_pParentWnd(parent)
{
    if (IS_INTRESOURCE(templateName)) {
        m_lpszTemplateName = templateName;
    } else {
        // A real name is copied, so the caller's buffer need not outlive the constructor; an
        // integer id has no characters to copy.
        m_templateName = templateName;
        m_lpszTemplateName = m_templateName.c_str();
    }
}

CDialog::~CDialog()
{
    // Destroys the window only while it is still mapped to this object. The derived part is
    // already gone here, so virtual calls made during the destruction reach CDialog's versions.
    if (m_hWnd && ::IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this)
        ::DestroyWindow(m_hWnd);
}

LPCWSTR CDialog::TemplateNameOf(UINT id) { return MAKEINTRESOURCEW(id); }

const void* CDialog::FindTemplate() const
{
    // A template given through InitModalIndirect wins over the template name.
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    if (!m_lpszTemplateName)
        return nullptr;
    HINSTANCE module = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    HRSRC found = FindResourceW(module, m_lpszTemplateName, RT_DIALOG);
    if (!found)
        return nullptr;
    return LockResource(LoadResource(module, found));
}

BOOL CDialog::CreateFromTemplate(const void* dialogTemplate, HWND owner, bool hidden, bool* visible)
{
    const auto* t = static_cast<const ResDialog*>(dialogTemplate);
    // The memory is about to be read as a ResDialog, so the tag must match before its other fields
    // are used.
    if (!t || t->tag != kDialogTag)
        return FALSE;
    CREATESTRUCTW cs {};
    cs.style = LONG(t->style);
    cs.dwExStyle = t->exStyle;
    cs.hwndParent = owner;
    cs.lpszName = t->caption;
    // "#32770" is the system's standard dialog class.
    cs.lpszClass = t->className && t->className[0] ? t->className : u"#32770";
    cs.hInstance = AfxGetResourceHandle();
    cs.x = t->x;
    cs.y = t->y;
    cs.cx = t->cx;
    cs.cy = t->cy;
    // PreCreateWindow may change the styles or refuse the window by returning FALSE.
    if (!PreCreateWindow(cs))
        return FALSE;
    // The styles are altered in a copy, leaving the shared template as it was. HandleInitDialog
    // later reads position and style from this copy.
    m_template = *t;
    m_template.style = DWORD(cs.style);
    m_template.exStyle = cs.dwExStyle;
    // Reported before the bit is cleared, so that DoModal knows whether to show the window later.
    if (visible)
        *visible = (m_template.style & WS_VISIBLE) != 0;
    if (hidden)
        m_template.style &= ~WS_VISIBLE;
    HWND window;
    {
        CreationHook hook(this);
        window = ::CreateDialogIndirectParamW(AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG), &m_template, owner,
            nullptr, 0);
    }
    if (!window) {
        // The hook may have attached a window that was destroyed before creation finished; the
        // object must let go of that dead handle.
        if (m_hWnd && !::IsWindow(m_hWnd))
            Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_lpszTemplateName = TemplateNameOf(templateId);
    if (!m_nIDHelp)
        m_nIDHelp = templateId;
    // Passing the stored pointer makes the comparison in the other overload equal, so the name is
    // not set twice.
    return Create(m_lpszTemplateName, parent);
}

BOOL CDialog::Create(LPCWSTR templateName, CWnd* parent)
{
    // Compares addresses, not characters. It keeps m_templateName from being assigned from its own
    // buffer.
    if (templateName != m_lpszTemplateName) {
        if (IS_INTRESOURCE(templateName)) {
            m_lpszTemplateName = templateName;
        } else {
            m_templateName = templateName;
            m_lpszTemplateName = m_templateName.c_str();
        }
    }
    m_pParentWnd = parent;
    // When no template is found, the null pointer is turned down in CreateFromTemplate and the
    // result is FALSE.
    return CreateIndirect(FindTemplate(), parent);
}

BOOL CDialog::CreateIndirect(const void* dialogTemplate, CWnd* parent)
{
    if (!parent)
        parent = AfxGetMainWnd();
    m_pParentWnd = parent;
    return CreateFromTemplate(dialogTemplate, AfxSafeHwnd(parent), false, nullptr);
}

BOOL CDialog::InitModalIndirect(const void* dialogTemplate, CWnd* parent)
{
    // Only the pointer is stored, so the template must stay alive until DoModal has used it.
    m_lpDialogTemplate = dialogTemplate;
    m_pParentWnd = parent;
    return dialogTemplate != nullptr;
}

INT_PTR CDialog::DoModal()
{
    const void* dialogTemplate = FindTemplate();
    if (!dialogTemplate)
        return -1;
    HWND owner = AfxGetModalOwner(m_pParentWnd);
    // An owner that was already disabled, perhaps by another modal dialog, is not enabled again at
    // the end.
    const bool enableOwner = owner && ::IsWindowEnabled(owner);
    if (enableOwner)
        ::EnableWindow(owner, FALSE);

    bool visible = false;
    // Also the result when the window cannot be created.
    m_nModalResult = -1;
    // Set before creation, because OnInitDialog may already call EndDialog, which then goes
    // through EndModalLoop. If the flag is clear once the window exists, the loop is skipped.
    m_nFlags |= WF_CONTINUEMODAL;
    if (CreateFromTemplate(dialogTemplate, owner, true, &visible)) {
        if (m_nFlags & WF_CONTINUEMODAL) {
            // The window was created hidden; this flag has the loop show it once the queue is
            // idle, after its initialisation.
            DWORD flags = visible ? DWORD(MLF_SHOWONIDLE) : 0;
            if (GetStyle() & DS_NOIDLEMSG)
                flags |= MLF_NOIDLEMSG;
            RunModalLoop(flags);
        }
        if (m_hWnd)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    m_nFlags &= ~UINT(WF_CONTINUEMODAL);
    // The owner is enabled while the dialog still exists. A disabled window cannot take the
    // activation, so destroying the dialog first could hand it to another program's window.
    if (enableOwner && ::IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    if (owner && ::IsWindow(owner) && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(owner);
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    return m_nModalResult;
}

void CDialog::EndDialog(int result)
{
    // Within DoModal the loop has to be ended; otherwise the result is only recorded.
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL))
        EndModalLoop(result);
    else
        m_nModalResult = result;
    if (m_hWnd)
        ::EndDialog(m_hWnd, result);
}

namespace {

// A dialog whose template leaves its place to the system (at 0,0, not absolute, not centred by
// the dialog manager), modal or modeless, opens in the middle of its owner, or of the work area
// when the owner is hidden or minimised, kept inside that work area (D73, D390). One that
// placed itself while it initialised (a stored placement) stays where it went.
void CentreOverOwner(HWND dialog, const ResDialog& t, const RECT& before)
{
    if (t.x != 0 || t.y != 0 || (t.style & (DS_ABSALIGN | DS_CENTER | WS_CHILD)))
        return;
    const DWORD style = DWORD(::GetWindowLongPtrW(dialog, GWL_STYLE));
    if (style & (WS_VISIBLE | WS_CHILD))
        return;
    RECT now {};
    ::GetWindowRect(dialog, &now);
    // Any move during initialisation counts as a chosen place.
    if (now.left != before.left || now.top != before.top)
        return;
    HWND owner = ::GetWindow(dialog, GW_OWNER);
    // The owner's monitor decides; without an owner, the dialog's own.
    MONITORINFO monitor { sizeof(MONITORINFO), {}, {}, 0 };
    ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    RECT over = work;
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &over);
    const LONG width = now.right - now.left, height = now.bottom - now.top;
    LONG x = over.left + (over.right - over.left - width) / 2;
    LONG y = over.top + (over.bottom - over.top - height) / 2;
    // With a work area 0 to 1920, an owner at 1500 that is 400 wide and a dialog of 600, x is 1400
    // and is pulled back to 1320. The max comes last, so a dialog wider than the work area starts
    // at its left edge.
    x = std::max(work.left, std::min(x, work.right - width));
    y = std::max(work.top, std::min(y, work.bottom - height));
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    RECT before {};
    ::GetWindowRect(m_hWnd, &before);
    // OnInitDialog may destroy the window, so the handle is kept to test it afterwards.
    HWND window = m_hWnd;
    const LRESULT result = OnInitDialog();
    if (::IsWindow(window) && m_template.tag == kDialogTag)
        CentreOverOwner(window, m_template, before);
    return result;
}

BOOL CDialog::OnInitDialog()
{
    // A refused value at start is the program's fault, not the user's; the dialog opens anyway.
    UpdateData(FALSE);
    // TRUE lets the system give the focus to the first suitable control.
    return TRUE;
}

void CDialog::OnOK()
{
    // A refused value leaves the dialog open, with the focus already back on the control.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Leaves alone messages for windows outside this dialog.
    if (!m_hWnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)))
        return FALSE;
    const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
    if (!key && !mouse)
        return FALSE;
    // Handles Tab, arrows, Enter and Esc; a nonzero result means the message has been dealt with
    // and must not be dispatched again.
    return ::IsDialogMessageW(m_hWnd, msg);
}

// Derived dialogs override this with their DDX calls; the base has nothing to exchange.
void CDialog::DoDataExchange(CDataExchange*) { }

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        // The exception is thrown as a pointer, so the catcher has to release it. Exceptions of
        // other types pass through to the caller.
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// ---- Message boxes ---------------------------------------------------------------------------

int AfxMessageBox(LPCWSTR text, UINT type, UINT)
{
    // An icon is added only if the caller chose none; button sets not listed here stay without
    // one.
    if ((type & MB_ICONMASK) == 0) {
        switch (type & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
            type |= MB_ICONEXCLAMATION;
            break;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            type |= MB_ICONQUESTION;
            break;
        default:
            break;
        }
    }
    LPCWSTR caption = nullptr;
    if (CWinApp* app = AfxGetApp())
        caption = app->m_pszAppName;
    CWnd* main = AfxGetMainWnd();
    HWND active = ::GetActiveWindow();
    // The active window is preferred, so a message raised from a modal dialog belongs to that
    // dialog and not to the main window behind it.
    HWND owner = active ? active : AfxSafeHwnd(main);
    return ::MessageBoxW(owner, text, caption ? caption : u"", type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
    WCHAR text[512] {};
    // Reading the table links it (and its start-up registration) into every program that shows
    // the class library's messages.
    if (FrameworkStrings.count == 0)
        return 0;
    // The program's own resources come first, so a program can replace a library message by
    // defining the same id.
    if (!::LoadStringW(AfxGetResourceHandle(), promptId, text, 512))
        ::LoadStringW(nullptr, promptId, text, 512);
    return AfxMessageBox(text, type, helpId == UINT(-1) ? promptId : helpId);
}
