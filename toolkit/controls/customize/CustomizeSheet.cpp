/*
 * Runs the modal customize sheet, during which the user edits the controls of the application's
 * command bars. DoModal switches the bars to customize mode, disables the other windows, installs
 * thread hooks and runs the modal loop, then undoes all of this. The hooks find the running sheet
 * through g_activeHooks and ask its filter methods which input may pass. A context menu built in
 * the constructor acts on the control selected in the command bars: its items notify the sheet,
 * which handles names and palette images in OnControlNotify and the rest through its command
 * handlers. The images of that palette come from a stock image manager which the sheet owns.
 */
#include "toolkit/controls/customize/CustomizeSheet.h"

#include "toolkit/controls/customize/ImageEditor.h"

#include "platform/framework/GdiClasses.h"
#include "platform/framework/Menu.h"
#include "platform/framework/WinApp.h"
#include "platform/user/Hooks.h"
#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/CustomizeDropSource.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "platform/shell/Clipboard.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/controls/customize/CustomizeCommandsPage.h"
#include "toolkit/controls/customize/CustomizeToolbarsPage.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/ResourceManager.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "platform/framework/DC.h"
#include "platform/framework/OleDataObject.h"
#include "platform/gdi/ImageList.h"
#include "platform/base/ProcessInfo.h"

#include "ToolkitCustomizeResources.h"

#include <algorithm>
#include <cmath>
#include <vector>

IMPLEMENT_DYNAMIC(CJQWCustomizeSheet, CPropertySheet)

namespace {

// The application's modeless windows: the thread's visible, enabled top-level windows owned by
// the site's top-level window (the site itself is left alone). They are disabled while the
// sheet runs and enabled again afterwards.
std::vector<HWND> DisableModelessWindows(CWnd* site)
{
    struct Search {
        HWND top;
        std::vector<HWND> found;
    } search { site && site->GetSafeHwnd() ? ::GetAncestor(site->GetSafeHwnd(), GA_ROOT) : nullptr, {} };
    // Without a site window there is nothing to own the others, so none is disabled.
    if (!search.top)
        return {};
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        // Windows that are already disabled stay out of the list; otherwise EnableModelessWindows
        // would later enable a window that something else had disabled. This also lets the calls
        // nest, as ShowMessage does inside DoModal.
        if (window == s->top || !::IsWindowVisible(window) || !::IsWindowEnabled(window))
            return TRUE;
        // Follows the whole owner chain, so a dialog owned by a palette that the site owns is
        // found too.
        for (HWND owner = ::GetWindow(window, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER))
            if (owner == s->top) {
                s->found.push_back(window);
                break;
            }
        return TRUE;
    }, LPARAM(&search));
    for (HWND window : search.found)
        ::EnableWindow(window, FALSE);
    return search.found;
}

// Takes the list that DisableModelessWindows returned. A window may have been destroyed since,
// hence the check on each handle.
void EnableModelessWindows(const std::vector<HWND>& windows)
{
    for (HWND window : windows)
        if (::IsWindow(window))
            ::EnableWindow(window, TRUE);
}

} // namespace

namespace {

// A checked cast by the framework's run-time class information: null for a null object or one of
// another class.
template <class T>
T* JQWDowncast(CObject* object)
{
    return object && object->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(object) : nullptr;
}

// OnEditImage calls this function and does nothing when it is null.
JQW_EDIT_BUTTON_IMAGE g_editor = &JQWEditButtonImage;

// The hooks of the running sheet; at most one sheet runs at a time.
struct CJQWCustomizeHooks {
    HHOOK mouse = nullptr;
    HHOOK keyboard = nullptr;
    HHOOK callWndProc = nullptr;
    CJQWCustomizeSheet* sheet = nullptr;

    void Install();
    void Remove();
};
// Points to a local variable of DoModal, so it holds only while that call runs. Being set is also
// what makes a second DoModal return at once.
CJQWCustomizeHooks* g_activeHooks = nullptr;

// Returning 1 from a mouse hook discards the message. A negative code must be passed on without
// being looked at.
LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    CJQWCustomizeHooks* hooks = g_activeHooks;
    if (code < 0 || !hooks)
        return ::CallNextHookEx(hooks ? hooks->mouse : nullptr, code, wParam, lParam);
    if (!hooks->sheet->FilterMouse(UINT(wParam), reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)))
        return 1;
    return ::CallNextHookEx(hooks->mouse, code, wParam, lParam);
}

// Works like MouseHook: a key that FilterKeyboard refuses is discarded.
LRESULT KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    CJQWCustomizeHooks* hooks = g_activeHooks;
    if (code < 0 || !hooks)
        return ::CallNextHookEx(hooks ? hooks->keyboard : nullptr, code, wParam, lParam);
    if (!hooks->sheet->FilterKeyboard(wParam, lParam))
        return 1;
    return ::CallNextHookEx(hooks->keyboard, code, wParam, lParam);
}

// Sees messages sent to windows of the thread before their window procedures do. FilterCallWndProc
// returns TRUE in every case, so the chain goes on.
LRESULT CallWndProcHook(int code, WPARAM wParam, LPARAM lParam)
{
    CJQWCustomizeHooks* hooks = g_activeHooks;
    if (code < 0 || !hooks)
        return ::CallNextHookEx(hooks ? hooks->callWndProc : nullptr, code, wParam, lParam);
    if (!hooks->sheet->FilterCallWndProc(reinterpret_cast<const CWPSTRUCT*>(lParam)))
        return 1;
    return ::CallNextHookEx(hooks->callWndProc, code, wParam, lParam);
}

// The hooks cover the calling thread only, so other threads and programs keep their input.
// g_activeHooks must be set beforehand, as the hook procedures pass everything on while it is
// null.
void CJQWCustomizeHooks::Install()
{
    const DWORD thread = ::GetCurrentThreadId();
    mouse = ::SetWindowsHookExW(WH_MOUSE, MouseHook, nullptr, thread);
    keyboard = ::SetWindowsHookExW(WH_KEYBOARD, KeyboardHook, nullptr, thread);
    callWndProc = ::SetWindowsHookExW(WH_CALLWNDPROC, CallWndProcHook, nullptr, thread);
}

// May be called twice, as DoModal does: a removed hook's handle is set to null and skipped the
// next time.
void CJQWCustomizeHooks::Remove()
{
    for (HHOOK* hook : { &mouse, &keyboard, &callWndProc }) {
        if (*hook)
            ::UnhookWindowsHookEx(*hook);
        *hook = nullptr;
    }
}

CString LoadToolkitString(UINT id)
{
    CString text;
    GetResourceManager()->LoadString(text, id);
    return text;
}

// A window is `ancestor` itself or lies inside it.
bool IsSelfOrInside(HWND ancestor, HWND window)
{
    return ancestor && window && (ancestor == window || ::IsChild(ancestor, window));
}

// A top-level window that `owner` owns, directly or through other owned windows.
bool IsOwnedBy(HWND owner, HWND window)
{
    if (!owner || !window)
        return false;
    // The walk starts at the window's own top-level window, so a child of a dialog counts, and so
    // does `owner` itself or a window inside it.
    for (HWND top = ::GetAncestor(window, GA_ROOT); top; top = ::GetWindow(top, GW_OWNER))
        if (top == owner)
            return true;
    return false;
}

// The command bar behind a window: the window itself or its parent.
CJQWCommandBar* BarOf(HWND window)
{
    // The parent is tried for the sake of child windows such as an edit field inside a bar.
    // FromHandlePermanent gives null for a window that has no lasting C++ object.
    for (HWND candidate : { window, window ? ::GetParent(window) : nullptr }) {
        if (!candidate)
            continue;
        if (auto* bar = JQWDowncast<CJQWCommandBar>(CWnd::FromHandlePermanent(candidate)))
            return bar;
    }
    return nullptr;
}

} // namespace

void JQWSetButtonImageEditor(JQW_EDIT_BUTTON_IMAGE editor)
{
    g_editor = editor;
}

JQW_EDIT_BUTTON_IMAGE JQWGetButtonImageEditor()
{
    return g_editor;
}

// Uses the whole part of the square root as the number of columns, 23 pixels each, plus 6. For 42
// images the root is 6.48, so 6 columns give 6 * 23 + 6 = 144.
int JQWCustomizePaletteWidth(int count)
{
    return int(std::floor(std::sqrt(double(count)))) * 23 + 6;
}

BEGIN_MESSAGE_MAP(CJQWCustomizeSheet, CPropertySheet)
    ON_MESSAGE(JQWM_CONTROL_NOTIFY, &CJQWCustomizeSheet::OnControlNotify)
    ON_MESSAGE(JQWM_CUSTOMIZE_POPUP_SHOWN, &CJQWCustomizeSheet::OnPopupShown)
    ON_MESSAGE(JQWM_CUSTOMIZE_SELECTION, &CJQWCustomizeSheet::OnCustomizeSelection)
    ON_MESSAGE(JQWM_CUSTOMIZE_TAKE_FOCUS, &CJQWCustomizeSheet::OnTakeFocus)
    ON_COMMAND(JQW_ID_CUSTOMIZE_RESET, &CJQWCustomizeSheet::OnReset)
    ON_COMMAND(JQW_ID_CUSTOMIZE_DELETE, &CJQWCustomizeSheet::OnDelete)
    ON_COMMAND(JQW_ID_CUSTOMIZE_COPYIMAGE, &CJQWCustomizeSheet::OnCopyImage)
    ON_COMMAND(JQW_ID_CUSTOMIZE_PASTEIMAGE, &CJQWCustomizeSheet::OnPasteImage)
    ON_COMMAND(JQW_ID_CUSTOMIZE_RESETIMAGE, &CJQWCustomizeSheet::OnResetImage)
    ON_COMMAND(JQW_ID_CUSTOMIZE_EDITIMAGE, &CJQWCustomizeSheet::OnEditImage)
    ON_COMMAND_RANGE(JQW_ID_CUSTOMIZE_DEFAULTSTYLE, JQW_ID_CUSTOMIZE_TEXTONLY, &CJQWCustomizeSheet::OnStyle)
    ON_COMMAND(JQW_ID_CUSTOMIZE_BEGINAGROUP, &CJQWCustomizeSheet::OnBeginGroup)
    ON_UPDATE_COMMAND_UI_RANGE(JQW_ID_CUSTOMIZE_RESET, JQW_ID_CUSTOMIZE_BEGINAGROUP, &CJQWCustomizeSheet::OnUpdateItem)
END_MESSAGE_MAP()

CJQWCustomizeSheet::CJQWCustomizeSheet(CJQWCommandBars* commandBars, UINT selectPage)
    : CPropertySheet(LoadToolkitString(JQW_IDS_CUSTOMIZE).GetString(), commandBars->GetSite(), selectPage)
    , m_pCommandBars(commandBars)
    , m_pSite(commandBars->GetSite())
{
    // Links the toolkit's customize resources into every program that has the sheet.
    static const void* volatile table = &ToolkitCustomizeResources;
    (void)table;
    // The pages are allocated here and deleted in the destructor; AddPage does not take them over.
    m_pToolbarsPage = new CJQWCustomizeToolbarsPage(this);
    m_pCommandsPage = new CJQWCustomizeCommandsPage(this);
    AddPage(m_pToolbarsPage);
    AddPage(m_pCommandsPage);

    m_pStockImages = new CJQWImageManager;
    CBitmap bitmap;
    if (GetResourceManager()->LoadBitmap(&bitmap, JQW_IDB_CUSTOMIZE_IMAGES)) {
        BITMAP info {};
        bitmap.GetBitmap(&info);
        std::vector<UINT> ids;
        // One icon for every 16 pixels of the strip, numbered from 1: a strip 320 wide gives ids 1
        // to 20. Id 0 is left out because HasImage reads it as having no icon.
        for (int i = 0; i < info.bmWidth / 16; ++i)
            ids.push_back(UINT(i + 1));
        m_pStockImages->SetIconsFromBitmap(HBITMAP(bitmap.GetSafeHandle()), ids.data(), int(ids.size()), CSize(16, 16),
            jqwImageNormal, FALSE);
    }
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    // Has to come after the stock image manager is made, because the menu and its palette take
    // references to it.
    BuildContextMenu();
}

// The pages are plain objects and are deleted; the menu and the image manager are counted, so only
// the sheet's own reference is given up.
CJQWCustomizeSheet::~CJQWCustomizeSheet()
{
    delete m_pToolbarsPage;
    delete m_pCommandsPage;
    if (m_pContextMenu)
        m_pContextMenu->InternalRelease();
    if (m_pStockImages)
        m_pStockImages->InternalRelease();
}

// Null unless DoModal is running.
CJQWCustomizeSheet* CJQWCustomizeSheet::GetActiveSheet()
{
    return g_activeHooks ? g_activeHooks->sheet : nullptr;
}

// Replaces a template named by a resource id with the one the resource manager loads, so the page
// is created from memory. If none is loaded, the page keeps its id and is added unchanged.
void CJQWCustomizeSheet::AddPage(CPropertyPage* page)
{
    if (!(page->m_psp.dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(page->m_psp.pszTemplate)) {
        const UINT id = UINT(reinterpret_cast<UINT_PTR>(page->m_psp.pszTemplate));
        if (const void* dialogTemplate = GetResourceManager()->LoadDialogTemplate(id)) {
            page->m_psp.dwFlags |= PSP_DLGINDIRECT;
            page->m_psp.pResource = dialogTemplate;
        }
    }
    CPropertySheet::AddPage(page);
}

// Turns the menu resource into a popup bar of the toolkit. If the resource or its first submenu is
// missing, m_pContextMenu stays unset and ShowContextMenu does nothing.
void CJQWCustomizeSheet::BuildContextMenu()
{
    CMenu menu;
    if (!GetResourceManager()->LoadMenu(&menu, JQW_IDR_CUSTOMIZE_MENU))
        return;
    CMenu* items = menu.GetSubMenu(0);
    if (!items)
        return;
    m_pContextMenu = CJQWPopupBar::CreatePopupBar(nullptr);
    m_pContextMenu->SetSite(m_pSite);
    m_pContextMenu->SetOwner(this);
    // The bars take over one reference of each manager.
    if (CJQWPaintManager* paint = m_pCommandBars->GetPaintManager()) {
        paint->InternalAddRef();
        m_pContextMenu->SetPaintManager(paint);
    }
    m_pStockImages->InternalAddRef();
    m_pContextMenu->SetImageManager(m_pStockImages);
    BOOL beginGroup = FALSE;
    const int count = items->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const UINT id = items->GetMenuItemID(i);
        // A separator has id 0. It adds no control of its own; instead, the next control added
        // begins a group.
        if (id == 0) {
            beginGroup = TRUE;
            continue;
        }
        CString text;
        items->GetMenuString(UINT(i), text, MF_BYPOSITION);
        CJQWControls* controls = m_pContextMenu->GetControls();
        CJQWControl* control = nullptr;
        // GetMenuItemID gives -1 for an item that opens a submenu. Such an item becomes the image
        // popup with an empty palette, which FillImagePalette fills when it is shown.
        if (id == UINT(-1) || id == JQW_ID_CUSTOMIZE_CHANGEIMAGE) {
            auto* popup = CJQWControlPopup::CreateControlPopup(JQW_CONTROL_POPUP);
            CJQWPopupToolBar* palette = CJQWPopupToolBar::CreatePopupToolBar(nullptr);
            palette->SetBarID(JQW_ID_CUSTOMIZE_CHANGEIMAGE);
            palette->SetSite(m_pSite);
            palette->SetOwner(this);
            m_pStockImages->InternalAddRef();
            palette->SetImageManager(m_pStockImages);
            popup->SetCommandBar(palette);
            // Gives up the reference from creation, leaving the palette to the popup.
            palette->InternalRelease();
            control = controls->Add(popup, int(JQW_ID_CUSTOMIZE_CHANGEIMAGE));
        } else if (id == JQW_ID_CUSTOMIZE_NAME) {
            control = controls->Add(new CCustomizeEdit, int(id));
        } else {
            control = controls->Add(new CCustomizeButton, int(id));
        }
        // beginGroup is not cleared on this way out, so a separator still counts for the next
        // control that is added.
        if (!control)
            continue;
        control->SetCaption(text);
        if (beginGroup)
            control->SetBeginGroup(TRUE);
        beginGroup = FALSE;
    }
}

// Sets up the customizing state, runs the sheet and takes the state down again, also when the
// window could not be created. It gives IDCANCEL without touching anything if a sheet is already
// running.
INT_PTR CJQWCustomizeSheet::DoModal()
{
    if (g_activeHooks)
        return IDCANCEL;
    CJQWCustomizeDropSource* source = m_pCommandBars->GetDropSource();
    m_pCommandBars->SetCustomizeMode(TRUE);
    source->SetSheet(this);
    // The function holds a bare pointer to this sheet, so it has to be cleared before DoModal
    // returns.
    source->m_showContextMenu = [this](CPoint point) { ShowContextMenu(point.x, point.y); };

    const std::vector<HWND> modeless = DisableModelessWindows(m_pSite);
    CJQWCustomizeHooks hooks;
    hooks.sheet = this;
    // Set before Install, because the hook procedures read it from their first call on.
    g_activeHooks = &hooks;
    if (m_pSite)
        hooks.Install();
    // Ends whatever holds the mouse, such as a drag or an open menu; otherwise it would go on
    // taking the clicks meant for the sheet.
    if (HWND capture = ::GetCapture())
        ::SendMessageW(capture, WM_CANCELMODE, 0, 0);

    INT_PTR result = IDCANCEL;
    const DWORD exStyle = m_pCommandBars->IsLayoutRTL() ? (WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT) : 0;
    m_nModalResult = -1;
    // The sheet is created as a modeless window and the loop is run here, which lets the site stay
    // enabled so that its bars can be clicked and dragged.
    if (Create(m_pSite, DWORD(-1), exStyle)) {
        // Changes take effect as they are made, so there is nothing to confirm: OK is hidden and
        // Cancel gets the text for closing.
        if (CWnd* ok = GetDlgItem(IDOK))
            ok->ShowWindow(SW_HIDE);
        if (CWnd* cancel = GetDlgItem(IDCANCEL))
            cancel->SetWindowText(LoadToolkitString(JQW_IDS_CUSTOMIZE_CLOSE));
        RunModalLoop(0);
        const LRESULT sheetResult = ::SendMessageW(m_hWnd, PSM_GETRESULT, 0, 0);
        // The loop's own result counts only if one was set and the sheet reports -1. Otherwise a
        // positive sheet result gives IDOK, and 0 or less gives IDCANCEL.
        result = (m_nModalResult != -1 && sheetResult == -1) ? m_nModalResult : (sheetResult > 0 ? IDOK : IDCANCEL);
        // Read before the sheet is hidden, since hiding moves the activation elsewhere.
        const BOOL wasActive = ::GetActiveWindow() == m_hWnd;
        ShowWindow(SW_HIDE);
        // The hooks go before the window does, so the filters do not run for a sheet that is being
        // destroyed.
        hooks.Remove();
        DestroyWindow();
        if (wasActive && m_pSite && m_pSite->GetSafeHwnd())
            ::SetActiveWindow(m_pSite->GetSafeHwnd());
    }
    // Needed when Create failed; after a normal run the handles are already null and this does
    // nothing.
    hooks.Remove();

    EnableModelessWindows(modeless);
    m_pCommandBars->SetCustomizeMode(FALSE);
    source->SetSheet(nullptr);
    source->m_showContextMenu = nullptr;
    CJQWCommandBars::ClosePopups();
    g_activeHooks = nullptr;
    return result;
}

// Decides whether a mouse message reaches its window: TRUE lets it through, FALSE makes MouseHook
// discard it. The effect is that clicks on the site work on its command bars but not on the rest
// of its contents while another window is in front.
BOOL CJQWCustomizeSheet::FilterMouse(UINT message, const MOUSEHOOKSTRUCT* data)
{
    if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE)
        return TRUE;
    HWND target = data ? data->hwnd : nullptr;
    CJQWMouseManager* mouse = GetMouseManager();
    // While popups are open, the mouse manager is told of the event. A bar that belongs to no
    // command bars is spared this and gets its message directly.
    if (!mouse->GetTrackArray().empty()) {
        CJQWCommandBar* bar = BarOf(target);
        if (bar && !bar->GetCommandBars())
            return TRUE;
        if (data)
            mouse->OnMouseEvent(message, data->pt.x, data->pt.y);
    }
    HWND site = m_pSite ? m_pSite->GetSafeHwnd() : nullptr;
    HWND foreground = ::GetForegroundWindow();
    // A dialog over the site or over the sheet (a message box, a file dialog, the new-toolbar
    // dialog) keeps the focus: it is modal there and ends by its own buttons.
    if (site && (::GetWindowLongPtrW(site, GWL_STYLE) & WS_POPUP) && !IsSelfOrInside(site, foreground)
        && !IsSelfOrInside(m_hWnd, foreground) && !IsOwnedBy(site, foreground) && !IsOwnedBy(m_hWnd, foreground)
        && ::IsWindowEnabled(m_hWnd))
        OnTakeFocus(0, 0);
    // Windows outside the site, and those of the sheet itself, are not restricted.
    if (!IsSelfOrInside(site, target) || IsSelfOrInside(m_hWnd, target))
        return TRUE;
    if (IsSelfOrInside(foreground, target))
        return TRUE;
    // What is left is a click inside the site while the site is not in front. It passes only on a
    // bar of the command bars being customized.
    CJQWCommandBar* bar = BarOf(target);
    return bar && bar->GetCommandBars() == m_pCommandBars;
}

// Lets a key through when the focus is in the sheet or in a direct child of a command bar, such as
// an edit field. Otherwise the focus must lie in the foreground window, or some window must hold
// the mouse capture, as during a drag.
BOOL CJQWCustomizeSheet::FilterKeyboard(WPARAM, LPARAM)
{
    HWND focus = ::GetFocus();
    if (IsSelfOrInside(m_hWnd, focus))
        return TRUE;
    if (focus && ::GetParent(focus) && JQWDowncast<CJQWCommandBar>(CWnd::FromHandlePermanent(::GetParent(focus))))
        return TRUE;
    HWND foreground = ::GetForegroundWindow();
    if (!foreground)
        return ::GetCapture() != nullptr;
    return (focus && IsSelfOrInside(foreground, focus)) || ::GetCapture() != nullptr;
}

// WM_NCACTIVATE with a nonzero wParam means that the site is becoming active. The request to take
// the focus back is posted, not sent, so that the activation finishes first.
BOOL CJQWCustomizeSheet::FilterCallWndProc(const CWPSTRUCT* data)
{
    if (data && m_pSite && data->hwnd == m_pSite->GetSafeHwnd() && data->message == WM_NCACTIVATE && data->wParam)
        PostMessage(JQWM_CUSTOMIZE_TAKE_FOCUS);
    return TRUE;
}

// Reached by the posted message and also called directly by FilterMouse, so it checks that the
// window still exists.
LRESULT CJQWCustomizeSheet::OnTakeFocus(WPARAM, LPARAM)
{
    if (m_hWnd)
        SetFocus();
    return 0;
}

// The sheet keeps the customize commands and its own OK, Cancel and Help. All other ids go to the
// site, so the application's handlers decide on its commands as usual; without a site they count
// as unhandled.
BOOL CJQWCustomizeSheet::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (id >= JQW_ID_CUSTOMIZE_RESET && id <= JQW_ID_CUSTOMIZE_BEGINAGROUP)
        return CPropertySheet::OnCmdMsg(id, code, extra, handlerInfo);
    if (code == CN_COMMAND && (id == IDOK || id == IDCANCEL || id == IDHELP))
        return CPropertySheet::OnCmdMsg(id, code, extra, handlerInfo);
    return m_pSite ? m_pSite->OnCmdMsg(id, code, extra, handlerInfo) : FALSE;
}

BOOL CJQWCustomizeSheet::PreTranslateMessage(MSG* msg)
{
    // Escape with a bar's menu open while customizing closes that menu, not the sheet.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        const CJQWMouseManager::CTrackArray& tracked = GetMouseManager()->GetTrackArray();
        if (!tracked.empty()) {
            // Closes the innermost popup only, so with nested menus each press of Escape goes back
            // one level.
            tracked.back()->SetTrackingMode(0, FALSE, FALSE);
            return TRUE;
        }
    }
    // The wheel turns the commands list under the pointer, whatever has the focus.
    if (msg->message == WM_MOUSEWHEEL && m_pCommandsPage) {
        const HWND list = m_pCommandsPage->m_commandsList.GetSafeHwnd();
        // The message carries screen coordinates, which are negative on a monitor left of or above
        // the main one. The cast to short keeps the sign: 0xFF9C becomes -100, not 65436.
        const POINT at { short(LOWORD(DWORD(msg->lParam))), short(HIWORD(DWORD(msg->lParam))) };
        // Messages already meant for the list are left alone and take the normal path.
        if (list && msg->hwnd != list && ::IsWindowVisible(list) && ::WindowFromPoint(at) == list) {
            ::SendMessageW(list, WM_MOUSEWHEEL, msg->wParam, msg->lParam);
            return TRUE;
        }
    }
    // Alt with the marked letter of a tab switches to that page. The first tab that matches wins,
    // and the key goes no further.
    if (msg->message == WM_SYSKEYDOWN) {
        CWnd* tabs = GetTabControl();
        const int count = tabs ? int(tabs->SendMessage(TCM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            WCHAR text[257] {};
            TCITEMW item {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            // One less than the buffer, so the zeroed last character still ends a text of full
            // length.
            item.cchTextMax = 256;
            tabs->SendMessage(TCM_GETITEMW, WPARAM(i), LPARAM(&item));
            const WCHAR mark = FindAccessKey(CString(text));
            if (mark && CJQWShortcutManager::KeyMatchesChar(mark, UINT(msg->wParam))) {
                SetActivePage(i);
                return TRUE;
            }
        }
    }
    return CPropertySheet::PreTranslateMessage(msg);
}

// Shows the menu for the control selected in the command bars, at a point in screen coordinates.
// The sheet is passed along to receive the commands.
void CJQWCustomizeSheet::ShowContextMenu(int x, int y)
{
    if (!m_pContextMenu)
        return;
    // The name field starts with the control's caption.
    if (CJQWControl* selected = Selected())
        if (auto* name = dynamic_cast<CJQWControlEdit*>(m_pContextMenu->GetControls()->FindControl(int(JQW_ID_CUSTOMIZE_NAME))))
            name->SetEditText(selected->GetCaption());
    UINT flags = TPM_RECURSE;
    if (m_pCommandBars->IsLayoutRTL())
        flags |= TPM_RIGHTALIGN;
    // Held while it shows: a command chosen in it may end the sheet.
    CJQWPopupBar* menu = m_pContextMenu;
    menu->InternalAddRef();
    CJQWCommandBars::TrackPopupBar(menu, flags, x, y, m_pSite, nullptr, this);
    menu->InternalRelease();
}

// Shows a message box that blocks the whole application. DoModal leaves the site enabled, so it
// has to be disabled here for as long as the box is up.
int CJQWCustomizeSheet::ShowMessage(const CString& text, UINT type)
{
    // Remembered so that a site which was already disabled is not enabled afterwards.
    const BOOL siteEnabled = m_pSite && m_pSite->GetSafeHwnd() && m_pSite->IsWindowEnabled();
    const HWND focus = ::GetFocus();
    const bool focusInside = focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
    // The sheet can be among these windows, as the site owns it; it is enabled again below either
    // way.
    const std::vector<HWND> modeless = DisableModelessWindows(m_pSite);
    EnableWindow(FALSE);
    if (siteEnabled)
        m_pSite->EnableWindow(FALSE);
    CString title = AfxGetApp() ? CString(AfxGetApp()->m_pszAppName) : CString();
    const int result = ::MessageBoxW(m_hWnd, text.GetString(), title.GetString(), type);
    EnableWindow(TRUE);
    if (siteEnabled)
        m_pSite->EnableWindow(TRUE);
    EnableModelessWindows(modeless);
    // The box ended while the sheet was disabled, so the sheet did not take the focus back (D512).
    if (focusInside && ::IsWindow(focus) && ::GetFocus() != focus && ::IsWindowVisible(focus) && ::IsWindowEnabled(focus))
        SendMessage(WM_NEXTDLGCTL, WPARAM(focus), TRUE);
    return result;
}

// The selection lives in the command bars, not in the sheet. It may be null, so the handlers below
// test it before use.
CJQWControl* CJQWCustomizeSheet::Selected() const
{
    return m_pCommandBars->GetCustomizeControl();
}

// Call this after changing anything that affects a control's size or look. A control that is on no
// bar is ignored.
void CJQWCustomizeSheet::Relayout(CJQWControl* control)
{
    if (CJQWCommandBar* bar = control->GetParent()) {
        bar->OnRecalcLayout();
        bar->Redraw();
    }
}

// A nonzero command id is enough, even when no icon turns up for it.
BOOL CJQWCustomizeSheet::HasImage(const CJQWControl* control) const
{
    return control->GetDisplayIconId() != 0 || control->GetID() != 0;
}

// Closes the menu first, then offers the click to the sheet as a notification. OnControlNotify
// answers 1 for a palette image, which ends it there, and 0 for an item such as Reset, which is
// then sent as WM_COMMAND to its handler.
void CJQWCustomizeSheet::CCustomizeButton::Execute()
{
    if (CJQWCommandBar* bar = GetParent())
        if (CJQWCommandBar* root = bar->GetRootParentBar())
            root->StopTracking();
    CWnd* sheet = GetParent() ? GetParent()->GetOwnerSite() : nullptr;
    if (!sheet || !sheet->GetSafeHwnd())
        return;
    JQW_CONTROL_NOTIFY_RECORD record;
    record.hwndFrom = GetParent()->GetSafeHwnd();
    record.idFrom = UINT_PTR(GetID());
    record.code = JQW_CN_EXECUTE;
    record.control = this;
    // Keeps the button alive during the two sends, since a handler may drop the menu that holds
    // it.
    InternalAddRef();
    if (!sheet->SendMessage(JQWM_CONTROL_NOTIFY, WPARAM(GetID()), LPARAM(&record)))
        sheet->SendMessage(WM_COMMAND, WPARAM(GetID()), 0);
    InternalRelease();
}

// Sends the notification without a WM_COMMAND to follow. OnControlNotify reads the new caption
// from the field passed in the record.
void CJQWCustomizeSheet::CCustomizeEdit::NotifySheet()
{
    CWnd* sheet = GetParent() ? GetParent()->GetOwnerSite() : nullptr;
    if (!sheet || !sheet->GetSafeHwnd())
        return;
    JQW_CONTROL_NOTIFY_RECORD record;
    record.hwndFrom = GetParent()->GetSafeHwnd();
    record.idFrom = UINT_PTR(GetID());
    record.code = JQW_CN_EXECUTE;
    record.control = this;
    InternalAddRef();
    sheet->SendMessage(JQWM_CONTROL_NOTIFY, WPARAM(GetID()), LPARAM(&record));
    InternalRelease();
}

void CJQWCustomizeSheet::CCustomizeEdit::Execute()
{
    if (CJQWCommandBar* bar = GetParent())
        if (CJQWCommandBar* root = bar->GetRootParentBar())
            root->StopTracking();
    NotifySheet();
}

BOOL CJQWCustomizeSheet::CCustomizeEdit::SetSelected(int selected)
{
    // Moving away while typing keeps what was typed.
    const BOOL typing = !selected && GetEditCtrl() && GetEditCtrl()->GetSafeHwnd()
        && ::GetFocus() == GetEditCtrl()->GetSafeHwnd();
    // Done before the base class hears of the change, while the field still has the focus and its
    // text.
    if (typing)
        NotifySheet();
    return CJQWControlEdit::SetSelected(selected);
}

// A result of 1 means handled; 0 tells the sender to go on with WM_COMMAND.
LRESULT CJQWCustomizeSheet::OnControlNotify(WPARAM wParam, LPARAM lParam)
{
    auto* record = reinterpret_cast<JQW_CONTROL_NOTIFY_RECORD*>(lParam);
    if (!record || record->code != JQW_CN_EXECUTE)
        return 0;
    const UINT id = UINT(wParam);
    if (id == JQW_ID_CUSTOMIZE_NAME) {
        CJQWControl* selected = Selected();
        auto* field = dynamic_cast<CJQWControlEdit*>(record->control);
        if (selected && field) {
            selected->SetCustomCaption(field->GetEditText());
            Relayout(selected);
        }
        return 1;
    }
    if (id == JQW_ID_CUSTOMIZE_CHANGEIMAGE) {
        CJQWControl* selected = Selected();
        CJQWControl* chosen = record->control;
        if (!selected || !chosen)
            return 1;
        // The palette button's icon id is the id of a stock image, set by FillImagePalette. Sets
        // with more than one icon are refused.
        CJQWImageManagerIconSet* set = m_pStockImages->FindIconSet(UINT(chosen->GetDisplayIconId()));
        if (!set || set->GetIcons().GetCount() != 1)
            return 1;
        CJQWImageManagerIcon* icon = set->GetIcon(0);
        CJQWImageManager* target = selected->GetParent() ? selected->GetParent()->GetImageManager() : nullptr;
        if (!icon || !target)
            return 1;
        // The picture is copied into the image manager of the control's own bar, because the
        // control looks up its custom icon there and not among the stock images.
        if (const UINT custom = target->AddCustomIcon(icon->GetNormalImage())) {
            selected->SetCustomIconId(int(custom));
            Relayout(selected);
        }
        return 1;
    }
    // The remaining customize items have command handlers of their own, so they are left to
    // WM_COMMAND.
    if (id >= JQW_ID_CUSTOMIZE_RESET && id <= JQW_ID_CUSTOMIZE_BEGINAGROUP)
        return 0;
    // Any other id belongs to the application: the open menu is closed, and the site gets the
    // notification, then WM_COMMAND if it did not handle it.
    if (record->control && record->control->GetParent())
        record->control->GetParent()->StopTracking();
    if (m_pSite && m_pSite->GetSafeHwnd() && !m_pSite->SendMessage(JQWM_CONTROL_NOTIFY, wParam, lParam))
        m_pSite->SendMessage(WM_COMMAND, wParam, 0);
    return 1;
}

// Fills the palette when it is first shown. Later calls find controls in it and return, as they do
// for popups with another bar id.
void CJQWCustomizeSheet::FillImagePalette(CJQWCommandBar* popup)
{
    if (!popup || popup->GetBarID() != JQW_ID_CUSTOMIZE_CHANGEIMAGE || popup->GetControlCount() != 0)
        return;
    std::vector<UINT> ids;
    const auto& sets = m_pStockImages->GetIconSets();
    for (POSITION position = sets.GetStartPosition(); position;) {
        UINT id = 0;
        CJQWImageManagerIconSet* set = nullptr;
        sets.GetNextAssoc(position, id, set);
        ids.push_back(id);
    }
    // The map returns its entries in no fixed order; sorting puts the images in the order of the
    // strip.
    std::sort(ids.begin(), ids.end());
    for (UINT imageId : ids) {
        // The buttons share one command id, so the icon id is what tells OnControlNotify which
        // image was picked.
        CJQWControl* button = popup->GetControls()->Add(new CCustomizeButton, int(JQW_ID_CUSTOMIZE_CHANGEIMAGE));
        button->SetIconId(int(imageId));
        button->SetFlags(button->GetFlags() | jqwFlagNoUpdate);
    }
    popup->SetMRUWidth(JQWCustomizePaletteWidth(int(ids.size())));
}

LRESULT CJQWCustomizeSheet::OnPopupShown(WPARAM, LPARAM lParam)
{
    FillImagePalette(reinterpret_cast<CJQWCommandBar*>(lParam));
    return 0;
}

// Another control was selected, so the buttons of the active page are enabled or disabled to suit
// it.
LRESULT CJQWCustomizeSheet::OnCustomizeSelection(WPARAM, LPARAM)
{
    if (CPropertyPage* page = GetActivePage())
        if (page->GetSafeHwnd())
            page->UpdateDialogControls(this, FALSE);
    return 0;
}

void CJQWCustomizeSheet::OnReset()
{
    if (CJQWControl* control = Selected())
        control->ResetCustomization();
}

void CJQWCustomizeSheet::OnDelete()
{
    CJQWControl* control = Selected();
    if (!control || !control->GetControls())
        return;
    // Removing the control may drop its last other reference, so one is held to the end. The
    // selection is cleared first, so that the command bars do not point to a removed control, and
    // the bar is read while the control is still on it.
    control->InternalAddRef();
    m_pCommandBars->SetCustomizeControl(nullptr);
    CJQWCommandBar* bar = control->GetParent();
    control->GetControls()->Remove(control);
    if (bar) {
        bar->OnRecalcLayout();
        bar->Redraw();
    }
    control->InternalRelease();
}

// Puts the control's 16-pixel image on the clipboard in up to three forms: a bitmap, a marker
// saying that it has alpha, and the toolkit's own icon format.
void CJQWCustomizeSheet::OnCopyImage()
{
    CJQWControl* control = Selected();
    CJQWImageManager* images = control && control->GetParent() ? control->GetParent()->GetImageManager() : nullptr;
    if (!images)
        return;
    const UINT id = UINT(control->GetDisplayIconId());
    CJQWImageManagerIcon* icon = images->GetImage(id, 16);
    if (!icon)
        return;
    CJQWIconImageHandle& image = const_cast<CJQWIconImageHandle&>(icon->GetNormalImage());
    const BOOL alpha = image.IsAlpha();
    HBITMAP bitmap = nullptr;
    if (alpha) {
        bitmap = CopyAlphaBitmap(image.GetBitmap());
    } else {
        // The picture on the button face, as other programs expect a plain bitmap.
        const CSize size = icon->GetExtent();
        CClientDC screen(this);
        bitmap = ::CreateCompatibleBitmap(screen.GetSafeHdc(), size.cx, size.cy);
        if (bitmap) {
            HDC memory = ::CreateCompatibleDC(screen.GetSafeHdc());
            HGDIOBJ old = ::SelectObject(memory, bitmap);
            const RECT all { 0, 0, size.cx, size.cy };
            HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
            ::FillRect(memory, &all, face);
            ::DeleteObject(face);
            // Drawn over the face colour, which OnPasteImage turns back into transparency.
            icon->Draw(memory, 0, 0, image);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
        }
    }
    if (!bitmap)
        return;
    // Until SetClipboardData takes the bitmap over, it belongs to this method and has to be
    // deleted when the clipboard does not open.
    if (!::OpenClipboard(m_hWnd)) {
        ::DeleteObject(bitmap);
        return;
    }
    ::EmptyClipboard();
    ::SetClipboardData(CF_BITMAP, bitmap);
    // Only the presence of this format matters, not its one byte: OnPasteImage checks for it to
    // choose between the two ways of reading the bitmap.
    if (alpha)
        if (HGLOBAL marker = ::GlobalAlloc(GMEM_MOVEABLE, 1))
            ::SetClipboardData(::RegisterClipboardFormatW(u"Alpha Bitmap Image"), marker);
    // Has to follow EmptyClipboard, which would throw this format away again.
    if (images->FindIconSet(id))
        images->CopyIconToClipboard(id);
    ::CloseClipboard();
}

// Tries the toolkit's own format first, as it carries the icon itself, and falls back on a plain
// bitmap if that gives no icon. The control is changed only when one of the two produced a custom
// icon.
void CJQWCustomizeSheet::OnPasteImage()
{
    CJQWControl* control = Selected();
    CJQWImageManager* images = control && control->GetParent() ? control->GetParent()->GetImageManager() : nullptr;
    if (!images)
        return;
    UINT custom = 0;
    COleDataObject data;
    if (::IsClipboardFormatAvailable(CJQWImageManager::m_nClipboardFormat) && data.AttachClipboard())
        custom = images->PasteIconFromClipboard(&data);
    if (!custom && ::IsClipboardFormatAvailable(CF_BITMAP) && ::OpenClipboard(m_hWnd)) {
        CJQWIconImageHandle image;
        if (HBITMAP bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP))) {
            if (::IsClipboardFormatAvailable(::RegisterClipboardFormatW(u"Alpha Bitmap Image"))) {
                image.SetBitmapCopy(bitmap);
            } else {
                // The button face is the transparent colour of a plain picture.
                BITMAP info {};
                ::GetObjectW(bitmap, sizeof info, &info);
                // The list takes the bitmap's own size, so the whole picture becomes a single
                // image. An empty bitmap makes no list and leaves `image` empty.
                if (HIMAGELIST list = info.bmWidth > 0 && info.bmHeight > 0
                        ? ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 0)
                        : nullptr) {
                    ImageList_AddMasked(list, bitmap, ::GetSysColor(COLOR_BTNFACE));
                    if (ImageList_GetImageCount(list) == 1)
                        if (HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL))
                            image.SetIcon(icon);
                    ImageList_Destroy(list);
                }
            }
        }
        ::CloseClipboard();
        if (!image.IsEmpty())
            custom = images->AddCustomIcon(image);
    }
    if (!custom)
        return;
    control->SetCustomIconId(int(custom));
    Relayout(control);
}

// A custom id of 0 means that there is none, so the control shows its own icon again.
void CJQWCustomizeSheet::OnResetImage()
{
    if (CJQWControl* control = Selected()) {
        control->SetCustomIconId(0);
        Relayout(control);
    }
}

void CJQWCustomizeSheet::OnEditImage()
{
    CJQWControl* control = Selected();
    if (!control || !HasImage(control) || !g_editor)
        return;
    const CSize size = control->GetIconSize();
    CJQWIconImageHandle image;
    CJQWImageManager* images = control->GetParent() ? control->GetParent()->GetImageManager() : nullptr;
    if (!images)
        return;
    // The editor starts with the picture now shown, or with an empty one if no icon is found at
    // that size.
    if (CJQWImageManagerIcon* icon = images->GetImage(UINT(control->GetDisplayIconId()), size.cx))
        image.CopyFrom(icon->GetNormalImage());
    // A cancelled edit or an emptied picture leaves the control as it was.
    if (!g_editor(this, image, size) || image.IsEmpty())
        return;
    // The first edit adds a new custom icon, so the original, which other controls with the same
    // id may show, is not changed. Later edits replace the picture of that custom icon.
    if (control->GetCustomIconId() == 0) {
        if (const UINT custom = images->AddCustomIcon(image))
            control->SetCustomIconId(int(custom));
    } else if (CJQWImageManagerIcon* icon = images->GetImage(UINT(control->GetCustomIconId()), size.cx)) {
        icon->SetNormalImage(image);
    }
    Relayout(control);
}

void CJQWCustomizeSheet::OnStyle(UINT id)
{
    CJQWControl* control = Selected();
    if (!control)
        return;
    // Maps the three menu items to style numbers: the default style to 0, text only to 1, image
    // and text to 3. OnUpdateItem reads the same numbers to set the check marks.
    control->SetCustomStyle(id == JQW_ID_CUSTOMIZE_DEFAULTSTYLE ? 0 : id == JQW_ID_CUSTOMIZE_TEXTONLY ? 1 : 3);
    Relayout(control);
}

void CJQWCustomizeSheet::OnBeginGroup()
{
    if (CJQWControl* control = Selected()) {
        control->SetBeginGroup(!control->GetBeginGroup());
        Relayout(control);
    }
}

// Sets the state of each customize item for the selected control; with nothing selected, the items
// are disabled.
void CJQWCustomizeSheet::OnUpdateItem(CCmdUI* cmdUI)
{
    CJQWControl* control = Selected();
    if (!control) {
        cmdUI->Enable(FALSE);
        return;
    }
    const int type = control->GetType();
    const BOOL button = type >= JQW_CONTROL_BUTTON && type <= JQW_CONTROL_SPLIT_BUTTON_POPUP;
    const BOOL image = HasImage(control);
    const int style = control->GetStyle();
    switch (cmdUI->m_nID) {
    case JQW_ID_CUSTOMIZE_RESET:
        // Available as soon as the icon, the style or the caption has been customized. A custom
        // style of -1 means none is set, so choosing the default style, which sets 0, counts as a
        // change too.
        cmdUI->Enable(control->GetCustomIconId() > 0 || control->GetCustomStyle() != -1 || !control->GetCustomCaption().IsEmpty());
        break;
    case JQW_ID_CUSTOMIZE_DELETE:
    case JQW_ID_CUSTOMIZE_NAME:
        cmdUI->Enable(TRUE);
        break;
    case JQW_ID_CUSTOMIZE_COPYIMAGE:
    case JQW_ID_CUSTOMIZE_EDITIMAGE:
    case JQW_ID_CUSTOMIZE_CHANGEIMAGE:
        cmdUI->Enable(button && image);
        break;
    case JQW_ID_CUSTOMIZE_PASTEIMAGE:
        // Testing for a bitmap is enough, since OnCopyImage puts one beside the toolkit's own
        // format.
        cmdUI->Enable(button && ::IsClipboardFormatAvailable(CF_BITMAP));
        break;
    case JQW_ID_CUSTOMIZE_RESETIMAGE:
        cmdUI->Enable(control->GetCustomIconId() > 0);
        break;
    case JQW_ID_CUSTOMIZE_DEFAULTSTYLE:
        cmdUI->Enable(image);
        // Styles 0 and 2 both show as the default. A control without an image has its three style
        // items disabled, with this one checked.
        cmdUI->SetCheck(!image || style == 0 || style == 2);
        break;
    case JQW_ID_CUSTOMIZE_IMAGEANDTEXT:
        cmdUI->Enable(image);
        cmdUI->SetCheck(image && style == 3);
        break;
    case JQW_ID_CUSTOMIZE_TEXTONLY:
        cmdUI->Enable(image);
        cmdUI->SetCheck(image && style == 1);
        break;
    case JQW_ID_CUSTOMIZE_BEGINAGROUP:
        // The first control on a bar has nothing before it to be separated from.
        cmdUI->Enable(control->GetIndex() > 0);
        cmdUI->SetCheck(control->GetBeginGroup());
        break;
    default:
        break;
    }
}
