/*
 * Ties window handles to CWnd objects and routes window messages through them. Creation installs a
 * thread-local hook that attaches the object before the window gets its first message; subclassing
 * attaches it to an existing window. From then on AfxWndProc finds the object in the thread's
 * handle map, AfxCallWndProc records the message, and WindowProc tries reflection to the child and
 * the message map before the earlier procedure. Handle map, look-up cache, current message and
 * tooltip are all per thread, so an object has to be used on the thread that attached it.
 * WM_NCDESTROY ends the tie: default processing, detach, then PostNcDestroy, after which the
 * object may be gone.
 */
#include "platform/framework/Wnd.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/HandleMap.h"

#include "platform/controls/CommonControls.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

// What one UI thread of the class library keeps about its windows.
struct WindowThreadState {
    CHandleMap<HWND, CWnd> maps;
    CWnd* creating = nullptr;    // the object waiting for its window in CreateEx
    HHOOK createHook = nullptr;
    // Message-map look-ups of window messages: (map, message) -> entry or null.
    struct Key {
        // The map pointer stands for the class, so objects that share a message map also share
        // their cached look-ups.
        const AFX_MSGMAP* map;
        UINT message;
        bool operator==(const Key& o) const { return map == o.map && message == o.message; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<const void*>()(k.map) ^ (size_t(k.message) * 0x9E3779B97F4A7C15ull); }
    };
    // Null results are stored too, so a message without a handler costs one search per map and
    // thread, not one per arrival.
    std::unordered_map<Key, const AFX_MSGMAP_ENTRY*, KeyHash> entries;

    // The temporary wrappers of a thread that ends let go of their windows first.
    ~WindowThreadState() { maps.DeleteTemporary([](CWnd& wnd) { wnd.m_hWnd = nullptr; }); }
};

WindowThreadState& State()
{
    // The instance is built on a thread's first call and destroyed when that thread ends, which is
    // when the destructor above runs.
    thread_local WindowThreadState state;
    return state;
}

bool IsAfxWndProc(const WindowProcedure& procedure)
{
    // target() gives null when the procedure holds something other than a plain function pointer;
    // that counts as not ours.
    auto* plain = procedure.target<WNDPROC>();
    return plain && *plain == &AfxWndProc;
}

LRESULT CALLBACK_CreateHook(int code, WPARAM wParam, LPARAM lParam)
{
    WindowThreadState& state = State();
    // HCBT_CREATEWND arrives before the new window receives any message, so attaching here lets
    // the object see WM_NCCREATE and whatever comes before it.
    if (code == HCBT_CREATEWND && state.creating) {
        // The pending object is taken out first: windows created while this one is being set up
        // must not be attached to the same object.
        CWnd* wnd = std::exchange(state.creating, nullptr);
        // Attach has to come before HookProcedure, because AfxWndProc looks the object up in the
        // map. PreSubclassWindow runs between them, when m_hWnd is valid but messages still go to
        // the old procedure.
        wnd->Attach(reinterpret_cast<HWND>(wParam));
        wnd->PreSubclassWindow();
        wnd->HookProcedure();
    }
    return CallNextHookEx(state.createHook, code, wParam, lParam);
}

void HookWindowCreate(CWnd* wnd)
{
    WindowThreadState& state = State();
    // A hook that is still installed is reused. When a handler creates a child during its parent's
    // creation, the inner call finds the outer hook here, and the inner UnhookWindowCreate removes
    // it; by then the outer object is already attached.
    if (!state.createHook)
        state.createHook = SetWindowsHookExW(WH_CBT, &CALLBACK_CreateHook, nullptr, GetCurrentThreadId());
    state.creating = wnd;
}

void UnhookWindowCreate()
{
    WindowThreadState& state = State();
    // Clears an object that was not picked up, as when creation fails before the hook is called;
    // otherwise the next window created under a hook could be attached to it.
    state.creating = nullptr;
    if (state.createHook) {
        UnhookWindowsHookEx(state.createHook);
        state.createHook = nullptr;
    }
}

// The child a message to its parent is about, for the messages reflected to it.
HWND ReflectedChild(HWND parent, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND and WM_NOTIFY are absent because OnCommand and OnNotify do their own reflection.
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        return reinterpret_cast<HWND>(lParam); // null for the window's own scroll bars
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
        return wParam ? ::GetDlgItem(parent, int(wParam)) : nullptr; // 0: a menu's item
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            return reinterpret_cast<HWND>(lParam);
        return nullptr;
    }
}

BOOL ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Permanent objects are the ones asked: a temporary wrapper is a plain CWnd with no handlers
    // of its own, so a child without an object leaves the message to the parent.
    CWnd* wnd = CWnd::FromHandlePermanent(child);
    if (!wnd)
        return FALSE;
    return wnd->OnChildNotify(message, wParam, lParam, result);
}

} // namespace

// ---- Maps ------------------------------------------------------------------------------------

CWnd* CWnd::FromHandle(HWND window)
{
    return State().maps.FromHandle(window, [window] { return std::make_unique<CWnd>(window); });
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    if (!window)
        return nullptr;
    return State().maps.Permanent(window);
}

void CWnd::DeleteTempMap()
{
    State().maps.DeleteTemporary([](CWnd& wnd) { wnd.m_hWnd = nullptr; });
}

size_t CWnd::TemporaryCount() { return State().maps.TemporaryCount(); }

BOOL CWnd::Attach(HWND window)
{
    // A null handle is refused and leaves the object as it was. Otherwise the object is entered in
    // the calling thread's map, which is the one AfxWndProc searches when the window gets a
    // message.
    if (!window)
        return FALSE;
    m_hWnd = window;
    State().maps.SetPermanent(window, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    // m_hWnd is cleared before the map entry goes. The window itself lives on and its handle is
    // returned; a second call returns null.
    HWND window = std::exchange(m_hWnd, nullptr);
    if (window)
        State().maps.RemovePermanent(window, this);
    return window;
}

CWnd::~CWnd()
{
    // Temporary wrappers and stack probes hold a handle without being in the permanent map, so
    // they fail this test and leave the window alone. So does an object destroyed on a thread
    // other than the one that attached it.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        // The derived parts are already destroyed here, so virtual calls made while the window
        // goes down reach CWnd's own versions. PostNcDestroy is then the empty one and cannot
        // delete the object a second time.
        if (::IsWindow(m_hWnd))
            ::DestroyWindow(m_hWnd); // detaches through WM_NCDESTROY
        Detach();
    }
}

// ---- Creation and subclassing ----------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = AfxWndClassName();
    return TRUE;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*)
{
    // WS_CHILD is added whatever the caller passes. The last argument is not handed on: the
    // window's creation parameter is null.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, nullptr);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
    UINT id, void* param)
{
    // Turns edges into a size: a rect of (10, 20, 110, 70) becomes x 10, y 20, width 100, height
    // 50. The id travels in the menu parameter, which Windows reads as the control id for a child
    // window.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, AfxSafeHwnd(parent), reinterpret_cast<HMENU>(UINT_PTR(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU idOrMenu, void* param)
{
    CREATESTRUCTW cs {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = LONG(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = GetModuleHandleW(nullptr);
    cs.lpCreateParams = param;
    // A refusal still calls PostNcDestroy, so an object that deletes itself there is freed
    // although no window existed. The caller must not assume such an object survives a FALSE
    // result.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    HookWindowCreate(this);
    HWND window = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
        cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Taken down right after the call, whether or not it succeeded, so that windows made later by
    // other code are not caught.
    UnhookWindowCreate();
    return window != nullptr;
}

void CWnd::HookProcedure()
{
    WindowProcedure previous = SetWindowProcedure(m_hWnd, &AfxWndProc);
    // When the window already ran AfxWndProc, m_superProc is left alone. Storing it would make
    // DefWindowProc call AfxWndProc, which would come back to the same object without end.
    if (!IsAfxWndProc(previous))
        m_superProc = std::move(previous);
}

BOOL CWnd::SubclassWindow(HWND window)
{
    // A window that already has an object on this thread is refused, so two objects do not compete
    // for one map entry.
    if (!window || !::IsWindow(window) || FromHandlePermanent(window))
        return FALSE;
    Attach(window);
    PreSubclassWindow();
    HookProcedure();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND control = ::GetDlgItem(AfxSafeHwnd(parent), int(id));
    return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd)
        return nullptr;
    // The earlier procedure goes back in before the object lets go; with none recorded, the system
    // default takes its place. The window stays alive and its handle is returned.
    SetWindowProcedure(m_hWnd, m_superProc ? m_superProc : WindowProcedure(&::DefWindowProcW));
    m_superProc = nullptr;
    return Detach();
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::OnNcDestroy()
{
    // Default processing comes first because it needs both m_hWnd and m_superProc, which the steps
    // below clear.
    Default();
    HWND window = m_hWnd;
    if (window && FromHandlePermanent(window) == this) {
        // The window keeps our procedure; nothing reaches it any more.
        Detach();
    }
    m_superProc = nullptr;
    // Must stay last: an override may delete the object, so no member can be touched afterwards.
    PostNcDestroy();
}

// ---- Message handling ------------------------------------------------------------------------

AFX_THREAD_STATE* AfxGetThreadState()
{
    thread_local AFX_THREAD_STATE state;
    return &state;
}

LRESULT AfxCallWndProc(CWnd* wnd, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handlers often send further messages, and each nested call overwrites this record. Saving
    // and restoring it lets a handler call Default() after such a send and still pass on its own
    // message.
    MSG& current = AfxGetThreadState()->m_lastSentMsg;
    const MSG saved = current;
    current.hwnd = window;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // A class whose map leaves WM_NCDESTROY out still lets go of the window.
    if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(window) == wnd) {
        wnd->Detach();
        wnd->m_superProc = nullptr;
        wnd->PostNcDestroy();
    }
    current = saved;
    return result;
}

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    // Covers messages that reach the procedure while no object is attached, such as those after a
    // Detach.
    if (!wnd)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return AfxCallWndProc(wnd, window, message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage() { return &AfxGetThreadState()->m_lastSentMsg; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // A handled message returns without touching the object again, which matters when the handler
    // was OnNcDestroy and the object deleted itself.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superProc)
        return m_superProc(m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Uses the recorded message, so parameters a handler changed in its own copies are not passed
    // on. It makes sense only while a message is being handled.
    const MSG& current = AfxGetThreadState()->m_lastSentMsg;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT answer = 0;
    if (message == WM_COMMAND) {
        // FALSE sends the command on to DefWindowProc through WindowProc. A handled command
        // answers 1, whatever its handler did.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || !OnNotify(wParam, lParam, &answer))
            return FALSE;
        *result = answer;
        return TRUE;
    }
    // The child gets the first look. If it has no object or declines, the search goes on in this
    // window's own map.
    if (HWND child = ReflectedChild(m_hWnd, message, wParam, lParam)) {
        if (ReflectToChild(child, message, wParam, lParam, &answer)) {
            *result = answer;
            return TRUE;
        }
    }
    // The WM_CTLCOLOR* messages share one map entry, so they are looked up, and cached, under the
    // single number WM_CTLCOLOR.
    const UINT lookup = (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ? WM_CTLCOLOR : message;
    const AFX_MSGMAP* map = GetMessageMap();
    auto& cache = State().entries;
    const WindowThreadState::Key key { map, lookup };
    const AFX_MSGMAP_ENTRY* entry;
    if (auto it = cache.find(key); it != cache.end()) {
        entry = it->second;
    } else {
        entry = FindMessageEntry(map, lookup, 0, 0);
        cache.emplace(key, entry);
    }
    if (!entry)
        return FALSE;
    AFX_MSGCALL call;
    // Holds the original message, not the folded one: the colour thunk subtracts WM_CTLCOLORMSGBOX
    // from it to get the kind. WM_CTLCOLORSTATIC gives 0x138 - 0x132 = 6, which is
    // CTLCOLOR_STATIC.
    call.nID = message;
    call.wParam = wParam;
    call.lParam = lParam;
    // A thunk may decline by returning FALSE; the message then gets default processing and the
    // caller's result is left untouched.
    if (!entry->pfn(this, call))
        return FALSE;
    *result = call.result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(DWORD(wParam));
    const HWND control = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(DWORD(wParam));
    // A null control handle marks a menu item or accelerator. The high word then tells those two
    // apart and is no notification code, so it is replaced by CN_COMMAND below.
    if (!control) {
        if (id == 0)
            return FALSE;
        // A menu item or an accelerator: a command its update handler disables does not run
        // (the menu may be older than the last update).
        CCmdUI state;
        state.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // TRUE counts the disabled command as handled, so it does not reach the default procedure
        // either.
        if (!state.m_bEnabled)
            return TRUE;
        code = CN_COMMAND;
    } else {
        LRESULT reflected = 0;
        // The control's own ON_CONTROL_REFLECT handlers run first; a handled notification stops
        // here and the parent's map is not searched.
        if (ReflectToChild(control, WM_COMMAND, wParam, lParam, &reflected))
            return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The header is dereferenced without a test, so lParam must not be null; OnWndMsg checks that
    // before calling.
    if (header->hwndFrom && ReflectToChild(header->hwndFrom, WM_NOTIFY, wParam, lParam, result))
        return TRUE;
    AFX_NOTIFY notify { result, header };
    // Message and notification code are packed into one int, each cut to 16 bits. NM_CLICK (-2)
    // becomes 0xFFFE, and with WM_NOTIFY (0x4E) above it the value is 0x004EFFFE. The map macros
    // cut their codes with WORD in the same way, so negative codes still match.
    return OnCmdMsg(UINT(header->idFrom), int(MAKELONG(WORD(header->code), WORD(WM_NOTIFY))), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Takes the parent's message under its original number and adds WM_REFLECT_BASE itself;
    // callers must not add it beforehand.
    switch (message) {
    case WM_COMMAND: {
        const int code = HIWORD(DWORD(wParam));
        // Id 0 is what the reflect macros store as their range: in its own map a control answers
        // for itself, whatever its id.
        if (!OnCmdMsg(0, int(MAKELONG(WORD(code), WORD(WM_REFLECT_BASE + WM_COMMAND))), nullptr, nullptr))
            return FALSE;
        if (result)
            *result = 1;
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        LRESULT local = 0;
        // Handlers write through pResult without testing it, so a local stands in when the caller
        // wants no result.
        AFX_NOTIFY notify { result ? result : &local, header };
        return OnCmdMsg(0, int(MAKELONG(WORD(header->code), WORD(WM_REFLECT_BASE + WM_NOTIFY))), &notify, nullptr);
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM: {
        LRESULT local = 0;
        // The shifted number matches none of the cases in ReflectedChild, so this goes to the
        // control's own map and is not reflected again.
        return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result ? result : &local);
    }
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            // Looked up here and not through OnWndMsg, which would put the shifted number in nID.
            // The thunk needs the original WM_CTLCOLOR* message there to work out the kind.
            const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
            if (!entry)
                return FALSE;
            AFX_MSGCALL call;
            call.nID = message;
            call.wParam = wParam;
            call.lParam = lParam;
            // A null brush from the control makes the thunk return FALSE, and the parent then
            // chooses the colours.
            if (!entry->pfn(this, call))
                return FALSE;
            if (result)
                *result = call.result;
            return TRUE;
        }
        return FALSE;
    }
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result)
{
    const MSG& current = AfxGetThreadState()->m_lastSentMsg;
    LRESULT local = 0;
    return ReflectToChild(child, current.message, current.wParam, current.lParam, result ? result : &local);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// ---- Tooltips of windows that enabled them: one tooltip window per thread ----------------------

namespace {

// The tip is created for one owner at a time and rebuilt when another window's messages need it.
// `last` remembers which tool is registered, so that it can be compared and removed.
struct ThreadToolTip {
    HWND tip = nullptr;
    HWND owner = nullptr;
    TOOLINFOW last {}; // cbSize 0: no tool registered
};

ThreadToolTip& GetThreadToolTip()
{
    thread_local ThreadToolTip state;
    return state;
}

void FreeToolText(TOOLINFOW& info)
{
    // Three kinds of text are not on the heap: none, the callback marker, and a string resource,
    // where hinst is set and the pointer is really an id.
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW && !info.hinst)
        delete[] info.lpszText;
    info.lpszText = nullptr;
}

void DropThreadToolTip(HWND owner)
{
    ThreadToolTip& state = GetThreadToolTip();
    // A null owner drops the tip whichever window it serves; otherwise a tip that serves another
    // window is left in place.
    if (!state.tip || (owner && state.owner != owner))
        return;
    // Windows destroys an owned popup along with its owner, so the handle may already be dead.
    if (::IsWindow(state.tip))
        ::DestroyWindow(state.tip);
    state = ThreadToolTip {};
}

bool IsToolTipMouseMessage(UINT message)
{
    return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP
        || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_MBUTTONDOWN
        || message == WM_MBUTTONUP;
}

void FilterToolTipMessage(CWnd* owner, const MSG* msg)
{
    if (!IsToolTipMouseMessage(msg->message))
        return;
    ThreadToolTip& state = GetThreadToolTip();
    // Catches both a change of owner and a tip that went away with its window; the block below
    // then makes a new one.
    if (state.tip && (state.owner != owner->m_hWnd || !::IsWindow(state.tip)))
        DropThreadToolTip(nullptr);
    if (!state.tip) {
        InitCommonControls();
        state.tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner->m_hWnd,
            nullptr, nullptr, nullptr);
        if (!state.tip)
            return;
        state.owner = owner->m_hWnd;
    }
    // The coordinates are signed: with the mouse captured, a point left of the window has a low
    // word such as 0xFFFB, which must read as -5 and not 65531.
    POINT point { short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam)) };
    ::MapWindowPoints(msg->hwnd, owner->m_hWnd, &point, 1);
    TOOLINFOW info {};
    info.cbSize = sizeof info;
    const INT_PTR hit = owner->OnToolHitTest(CPoint(point), &info);
    // Moving within one tool keeps the registration. The rectangle is compared too, so a tool that
    // moved or changed size under the same id is registered afresh.
    const bool same = hit != -1 && state.last.cbSize && info.hwnd == state.last.hwnd && info.uId == state.last.uId
        && CRect(info.rect) == CRect(state.last.rect);
    if (!same) {
        if (state.last.cbSize)
            ::SendMessageW(state.tip, TTM_DELTOOLW, 0, LPARAM(&state.last));
        state.last = TOOLINFOW {};
        if (hit != -1) {
            ::SendMessageW(state.tip, TTM_ADDTOOLW, 0, LPARAM(&info));
            // Kept for the later comparison and TTM_DELTOOLW. Its text pointer is cleared because
            // FreeToolText releases that memory just below.
            state.last = info;
            state.last.lpszText = nullptr;
        }
        ::SendMessageW(state.tip, TTM_ACTIVATE, hit != -1, 0);
    }
    FreeToolText(info);
    // The tip takes the message as its tool window saw it.
    MSG relayed = *msg;
    // With TTF_IDISHWND the child is itself the tool and the message already names it. An area
    // tool belongs to the parent, so a child's message is rewritten: a point (5, 6) in a child at
    // (40, 30) is relayed as (45, 36).
    if (hit != -1 && !(state.last.uFlags & TTF_IDISHWND) && msg->hwnd != state.last.hwnd) {
        relayed.hwnd = state.last.hwnd;
        relayed.lParam = MAKELPARAM(point.x, point.y);
    }
    ::SendMessageW(state.tip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
}

} // namespace

void CWnd::EnableToolTips(BOOL enable)
{
    if (enable) {
        m_nFlags |= WF_TOOLTIPS;
        return;
    }
    m_nFlags &= ~UINT(WF_TOOLTIPS);
    DropThreadToolTip(m_hWnd);
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    HWND child = m_hWnd ? ::ChildWindowFromPoint(m_hWnd, point) : nullptr;
    // ChildWindowFromPoint returns the parent itself where no child lies, and it also returns
    // hidden children; both count as no tool.
    if (!child || child == m_hWnd || !(::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE))
        return -1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = UINT_PTR(child);
        info->uFlags |= TTF_IDISHWND;
        info->lpszText = LPSTR_TEXTCALLBACKW;
    }
    return INT_PTR(::GetDlgCtrlID(child));
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg)
{
    for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
        CWnd* wnd = FromHandlePermanent(window);
        // The tip sees the message before pre-translation, since a TRUE from PreTranslateMessage
        // ends the walk.
        if (wnd && (wnd->m_nFlags & WF_TOOLTIPS))
            FilterToolTipMessage(wnd, msg);
        if (wnd && wnd->PreTranslateMessage(msg))
            return TRUE;
        // `stop` has itself been asked by now. The style test is needed because GetParent returns
        // the owner of a popup, and without it the walk would go on into the owner's windows.
        if (window == stop || !(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
            break; // the top-level window was the last one asked
    }
    return FALSE;
}

// ---- Command-UI updates of children, descendants and bars ------------------------------------

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler)
{
    CCmdUI state;
    // One stack object is pointed at each child in turn, which avoids a temporary map entry per
    // control. It only borrows the handles and is emptied after the loop.
    CWnd probe;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        probe.m_hWnd = child;
        state.m_pOther = &probe;
        state.m_nID = UINT(::GetDlgCtrlID(child));
        // A control with its own object may answer the update itself (reflected first).
        if (CWnd* own = FromHandlePermanent(child))
            if (own->OnCmdMsg(0, int(MAKELONG(WORD(CN_UPDATE_COMMAND_UI), WORD(WM_COMMAND + WM_REFLECT_BASE))), &state, nullptr))
                continue;
        // Only push buttons are disabled for want of a handler; other controls have no command.
        BOOL disable = disableIfNoHandler;
        if (disable) {
            // The control is asked what it is: push buttons report one of the two flags below,
            // depending on whether they are the default button.
            const UINT code = UINT(::SendMessage(child, WM_GETDLGCODE, 0, 0));
            constexpr UINT DLGC_UNDEFPUSHBUTTON_ = 0x0020;
            constexpr UINT DLGC_DEFPUSHBUTTON_ = 0x0010;
            disable = (code & (DLGC_UNDEFPUSHBUTTON_ | DLGC_DEFPUSHBUTTON_)) != 0;
        }
        state.DoUpdate(target, disable);
    }
    probe.m_hWnd = nullptr;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent)
{
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!onlyPermanent) {
            ::SendMessage(child, message, wParam, lParam);
        } else if (CWnd* wnd = FromHandlePermanent(child)) {
            // Calls the object directly, past whatever procedure is installed on the window, and
            // with the message recorded so that Default() works.
            AfxCallWndProc(wnd, child, message, wParam, lParam);
        }
        // The handler may have destroyed the child, so it is tested again before its own children
        // are visited.
        if (deep && ::IsWindow(child) && ::GetWindow(child, GW_CHILD)) {
            CWnd probe(child);
            probe.SendMessageToDescendants(message, wParam, lParam, deep, onlyPermanent);
            probe.m_hWnd = nullptr;
        }
    }
}

void CWnd::RepositionBars(UINT first, UINT last, UINT idLeftOver, UINT flags, RECT* rectParam, const RECT* rectClient,
    BOOL stretch)
{
    AFX_SIZEPARENTPARAMS layout {};
    layout.bStretch = stretch;
    // A null handle tells the bars to measure without moving. Otherwise the moves are collected
    // and applied together at the end; 8 is an initial size that Windows enlarges as needed.
    layout.hDWP = (flags & reposQuery) ? nullptr : ::BeginDeferWindowPos(8);
    if (rectClient)
        layout.rect = *rectClient;
    else
        ::GetClientRect(m_hWnd, &layout.rect);
    HWND leftOver = nullptr;
    // The bars are asked in z-order, and each takes its strip from what the earlier ones left, so
    // the order of the children decides the layout.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const UINT id = UINT(::GetDlgCtrlID(child));
        if (id == idLeftOver)
            leftOver = child;
        else if (id >= first && id <= last)
            ::SendMessage(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    if (flags & reposQuery) {
        if (rectParam) {
            // With stretch the caller gets the remaining rectangle; without it, a rectangle at the
            // origin as large as the bars together need.
            if (stretch) {
                *rectParam = layout.rect; // what is left for the rest
            } else {
                rectParam->left = rectParam->top = 0;
                rectParam->right = layout.sizeTotal.cx;
                rectParam->bottom = layout.sizeTotal.cy;
            }
        }
        return;
    }
    if (idLeftOver != 0 && leftOver) {
        RECT rest = layout.rect;
        // Here rectParam holds four margins, not a rectangle. If the bars leave (0, 30, 400, 300)
        // and each margin is 2, the left-over window gets (2, 32, 398, 298).
        if ((flags & reposExtra) && rectParam) {
            rest.left += rectParam->left;
            rest.top += rectParam->top;
            rest.right -= rectParam->right;
            rest.bottom -= rectParam->bottom;
        }
        if (!(flags & reposNoPosLeftOver))
            layout.hDWP = ::DeferWindowPos(layout.hDWP, leftOver, nullptr, rest.left, rest.top, rest.right - rest.left,
                rest.bottom - rest.top, SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // The handle is null if collecting the moves failed, and there is then nothing to apply.
    if (layout.hDWP)
        ::EndDeferWindowPos(layout.hDWP);
}

// ---- Tree, styles, geometry ------------------------------------------------------------------

CWnd* CWnd::GetOwner() const
{
    // An owner set through SetOwner takes precedence over the window's parent.
    if (m_hWndOwner)
        return FromHandle(m_hWndOwner);
    return GetParent();
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND window = m_hWnd;
    if (!window)
        return nullptr;
    // GA_ROOT follows the chain of parents but not owners, so a popup is its own top level.
    return FromHandle(::GetAncestor(window, GA_ROOT));
}

CFrameWnd* CWnd::GetParentFrame() const
{
    if (!m_hWnd)
        return nullptr;
    // The search starts at the parent, so a frame does not find itself. Windows without an object
    // are passed over, and the first window that is not a child is the last one examined.
    for (HWND window = ::GetParent(m_hWnd); window; window = ::GetParent(window)) {
        if (CWnd* wnd = FromHandlePermanent(window))
            if (wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
                return static_cast<CFrameWnd*>(wnd);
        if (!(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

namespace {

BOOL ModifyLong(HWND window, int index, DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD style = DWORD(::GetWindowLongPtrW(window, index));
    // Removal comes before addition, so a bit named in both ends up set: style 0x6 with remove 0x2
    // and add 0x1 gives 0x5.
    const DWORD changed = (style & ~remove) | add;
    // FALSE means that nothing changed, not that the call failed; no repositioning takes place
    // either.
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtrW(window, index, LONG(changed));
    // Windows keeps frame measurements cached, so a caller changing borders passes
    // SWP_FRAMECHANGED here. Size, position, z-order and activation stay as they are.
    if (swpFlags)
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(HWND window, DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyLong(window, GWL_STYLE, remove, add, swpFlags);
}

BOOL CWnd::ModifyStyleEx(HWND window, DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyLong(window, GWL_EXSTYLE, remove, add, swpFlags);
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), redraw);
}

void CWnd::GetWindowText(CString& text) const
{
    const int length = ::GetWindowTextLengthW(m_hWnd);
    // One extra unit holds the terminator: a text of 5 needs a buffer of 6. The string is built
    // from the count really copied, as the text may have become shorter since it was measured.
    std::u16string buffer(size_t(length) + 1, u'\0');
    const int copied = ::GetWindowTextW(m_hWnd, buffer.data(), length + 1);
    text = CString(buffer.data(), copied);
}

// A RECT is laid out as two POINTs, top-left and bottom-right, so both corners are mapped in one
// call.
void CWnd::ClientToScreen(RECT* rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::ScreenToClient(RECT* rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::MapWindowPoints(CWnd* to, RECT* rect) const
{
    ::MapWindowPoints(m_hWnd, AfxSafeHwnd(to), reinterpret_cast<POINT*>(rect), 2);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags)
{
    // A null insertAfter becomes HWND_TOP, which raises the window unless flags contains
    // SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, width, height, flags);
}

// The caller has to hand this DC, and the one from GetWindowDC, back through ReleaseDC.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc)
{
    if (!dc)
        return 0;
    return ::ReleaseDC(m_hWnd, dc->GetSafeHdc());
}

// ---- Classes ---------------------------------------------------------------------------------

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    struct Key {
        UINT style;
        const void* cursor;
        const void* background;
        const void* icon;
        bool operator<(const Key& o) const
        {
            // The cursor, brush and icon are compared by handle value, so equal-looking but
            // separately created ones give separate classes.
            return std::tie(style, cursor, background, icon) < std::tie(o.style, o.cursor, o.background, o.icon);
        }
    };
    static std::mutex mutex;
    // Allocated and not deleted, so the names handed out stay valid even while static objects are
    // being destroyed at exit.
    static auto* names = new std::map<Key, std::u16string>;
    std::lock_guard lock(mutex);
    const Key key { classStyle, cursor, background, icon };
    auto it = names->find(key);
    if (it != names->end())
        return it->second.c_str();
    // A name per distinct set.
    char text[96];
    // The name spells out the key, so different keys give different names; style 0x8 starts with
    // "Afx:8:".
    std::snprintf(text, sizeof text, "Afx:%x:%p:%p:%p", classStyle, static_cast<const void*>(cursor),
        static_cast<const void*>(background), static_cast<const void*>(icon));
    std::u16string name;
    for (const char* c = text; *c; ++c)
        name += char16_t(*c);
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    wc.style = classStyle;
    // The class itself uses the default procedure. A CWnd puts AfxWndProc in front of it during
    // creation, through HookProcedure.
    wc.lpfnWndProc = &::DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    // The name is stored before registration so that callers get a pointer into the map's own
    // copy; map nodes do not move when others are added.
    auto& stored = (*names)[key] = name;
    wc.lpszClassName = stored.c_str();
    ::RegisterClassExW(&wc);
    return stored.c_str();
}

// CS_DBLCLKS is needed for windows of this class to receive double-click messages.
LPCWSTR AfxWndClassName() { return AfxRegisterWndClass(CS_DBLCLKS); }

// ---- Window DCs ------------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* wnd)
    : m_hWnd(AfxSafeHwnd(wnd))
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    // A failed BeginPaint leaves a null DC and skips EndPaint. Otherwise EndPaint needs the same
    // m_ps that BeginPaint filled, and the detach then leaves the base class without the handle.
    if (m_hDC) {
        ::EndPaint(m_hWnd, &m_ps);
        Detach();
    }
}

CClientDC::CClientDC(CWnd* wnd)
    : m_hWnd(AfxSafeHwnd(wnd))
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    // Detach hands over the DC and empties the object in one step, so the base destructor no
    // longer holds a released handle.
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd)
    : m_hWnd(AfxSafeHwnd(wnd))
{
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    // GetWindowDC is paired with ReleaseDC just as GetDC is, and on the same window handle, which
    // is why the constructor keeps it.
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}
