#include "toolkit/commandbars/KeyboardManager.h"

#include "platform/base/ProcessInfo.h"
#include "platform/user/Hooks.h"
#include "platform/user/Window.h"
#include "toolkit/commandbars/MouseManager.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

thread_local std::unique_ptr<CJQWKeyboardManager> t_keyboardManager;

constexpr LPARAM kAltContext = LPARAM(1) << 29;
constexpr LPARAM kRepeat = LPARAM(1) << 30;
constexpr LPARAM kReleasing = LPARAM(1) << 31;

} // namespace

CJQWKeyboardManager* GetKeyboardManager()
{
    if (!t_keyboardManager)
        t_keyboardManager = std::make_unique<CJQWKeyboardManager>();
    return t_keyboardManager.get();
}

CJQWKeyboardManager::~CJQWKeyboardManager()
{
    Unhook();
}

void CJQWKeyboardManager::Unhook()
{
    if (m_hKeyboardHook)
        UnhookWindowsHookEx(m_hKeyboardHook);
    if (m_hCallWndHook)
        UnhookWindowsHookEx(m_hCallWndHook);
    m_hKeyboardHook = nullptr;
    m_hCallWndHook = nullptr;
}

void CJQWKeyboardManager::HookKeyboard(CJQWHookManagerHookAble* client)
{
    if (!m_hKeyboardHook)
        m_hKeyboardHook = SetWindowsHookExW(WH_KEYBOARD, &KeyboardProc, nullptr, GetCurrentThreadId());
    if (!m_hCallWndHook)
        m_hCallWndHook = SetWindowsHookExW(WH_CALLWNDPROC, &CallWndProc, nullptr, GetCurrentThreadId());
    if (client && std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void CJQWKeyboardManager::UnhookKeyboard(CJQWHookManagerHookAble* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
    if (!m_clients.empty())
        return;
    // The key that closed the last bar (its letter or Enter ran a command, Escape left) is the
    // bars' to its release: the control that has the keyboard now never saw it go down. A command
    // that opens a dialog runs it before the hook returns, and the release may come there.
    if (m_taking >= 0)
        m_spent.set(size_t(m_taking));
    if (m_spent.none())
        Unhook();
}

BOOL CJQWKeyboardManager::ProcessKeyboardHooks(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A client may leave (or make others leave) while it is asked: walk a copy, skip the gone.
    const std::vector<CJQWHookManagerHookAble*> clients = m_clients;
    for (auto c = clients.rbegin(); c != clients.rend(); ++c) {
        if (std::find(m_clients.begin(), m_clients.end(), *c) == m_clients.end())
            continue;
        WPARAM w = wParam;
        LPARAM l = lParam;
        LRESULT result = 0;
        switch ((*c)->OnHookMessage(nullptr, message, &w, &l, &result)) {
        case 1:
            return TRUE;
        case 2:
            return FALSE;
        default:
            break;
        }
    }
    return TRUE;
}

LRESULT CJQWKeyboardManager::KeyboardProc(int code, WPARAM wParam, LPARAM lParam)
{
    CJQWKeyboardManager* manager = t_keyboardManager.get();
    if (code != HC_ACTION || !manager)
        return CallNextHookEx(nullptr, code, wParam, lParam);
    const size_t key = size_t(wParam & 0xFF);
    if (lParam & kReleasing) {
        if (manager->m_spent.test(key)) {
            manager->m_spent.reset(key);
            if (manager->m_clients.empty() && manager->m_spent.none())
                manager->Unhook();
            // A tracking loop the key ended may still wait for the message after it, which the
            // release was: it hears an empty one instead.
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
            return 1;
        }
    } else if (!manager->m_clients.empty()) {
        const bool locked = GetMouseManager()->IsMouseLocked();
        if ((lParam & kAltContext) && wParam == VK_MENU && !locked) {
            if (!(lParam & kRepeat)) {
                GetMouseManager()->ClosePopups();
                return 1;
            }
        } else {
            const bool modifier = wParam == VK_MENU || wParam == VK_SHIFT || wParam == VK_CONTROL;
            const int outer = std::exchange(manager->m_taking, modifier ? -1 : int(key));
            const BOOL taken = manager->ProcessKeyboardHooks(WM_KEYDOWN, wParam, lParam);
            manager->m_taking = outer;
            if (taken)
                return 1;
            // Passed on: its release goes with it.
            manager->m_spent.reset(key);
            if (manager->m_clients.empty() && manager->m_spent.none())
                manager->Unhook();
        }
    } else if (manager->m_spent.test(key)) {
        // Pressed again before its release came: the release goes with the new press.
        manager->m_spent.reset(key);
        if (manager->m_spent.none())
            manager->Unhook();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CJQWKeyboardManager::CallWndProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && lParam) {
        const auto* record = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (record->message == WM_ACTIVATEAPP && !record->wParam)
            GetMouseManager()->ClosePopups();
        // A top-level window told to cancel its modes ends the menus too: it is being disabled
        // for a box or dialog that comes over it, whose keys they would keep (D710).
        if (record->message == WM_CANCELMODE && !(GetWindowLongW(record->hwnd, GWL_STYLE) & WS_CHILD))
            GetMouseManager()->ClosePopups();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
