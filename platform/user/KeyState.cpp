// A thread's key state, which follows the key messages it retrieves, and the translation of key
// messages into characters.

#include "platform/user/Input.h"

#include "platform/user/DefaultProcedure.h"
#include "platform/user/InputInternals.h"
#include "platform/user/MessageQueue.h"

#include <array>

using namespace user_detail;

namespace {
// Keeps a separate keyboard and mouse button state for each thread, changed as input messages are
// retrieved and not when the input occurs. NoteRetrievedInput updates the key bytes and remembers
// the last key down with its text. GetKeyState and GetKeyboardState read those bytes, and
// TranslateMessage uses the remembered text, or else the keyboard layout, to post character
// messages. In each byte 0x80 means down and bit 0 is the toggle.
thread_local std::array<BYTE, 256> t_keys {};
// The text the back end gave with the key down retrieved last, for TranslateMessage.
thread_local MSG t_lastKeyDown {};
thread_local std::u16string t_lastKeyText;
// The input message that set each key last: a key taken by a hook that ran a loop of its own is
// noted after the messages that loop took, and a release of the key among them stands.
thread_local std::array<ULONGLONG, 256> t_setBy {};

// The toggle flips only when an up key goes down, so auto-repeat leaves it alone: from 0x00 a
// press gives 0x81, a repeat keeps 0x81, the release gives 0x01 and the next press 0x80.
void Set(int vk, bool down)
{
    BYTE& k = t_keys[size_t(vk & 0xFF)];
    if (down) {
        if (!(k & 0x80))
            k ^= 1;
        k |= 0x80;
    } else {
        k &= BYTE(~0x80);
    }
}
}

// The first switch only finds the key, so the order check can run before anything changes; the
// second applies the message. A message handled in one must be listed in both.
void user_detail::NoteRetrievedInput(const InputMessage& message)
{
    const MSG& m = message.msg;
    int key = -1;
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: key = int(m.wParam & 0xFF); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: key = VK_LBUTTON; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: key = VK_RBUTTON; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: key = VK_MBUTTON; break;
    default: return;
    }
    // A message older than the last one noted for its key is ignored: after a release with serial
    // 7, a key down with serial 5 changes nothing. Serial 0 skips the check.
    if (message.serial != 0) {
        if (message.serial < t_setBy[size_t(key)])
            return;
        t_setBy[size_t(key)] = message.serial;
    }
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Set(int(m.wParam), true);
        t_lastKeyDown = m;
        t_lastKeyText = message.text;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP: Set(int(m.wParam), false); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        Set(VK_LBUTTON, true);
        ForgetLoneAlt();
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: Set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
        Set(VK_RBUTTON, true);
        ForgetLoneAlt();
        break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: Set(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
        Set(VK_MBUTTON, true);
        ForgetLoneAlt();
        break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: Set(VK_MBUTTON, false); break;
    default: break;
    }
}

SHORT GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    const BYTE k = t_keys[size_t(virtualKey)];
    // The down bit moves to the sign bit, so a held key reads as negative: 0x81 becomes 0x8001.
    return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

BOOL GetKeyboardState(BYTE* state)
{
    if (!state)
        return FALSE;
    // The caller's buffer must have room for all 256 bytes.
    std::copy(t_keys.begin(), t_keys.end(), state);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    const UINT m = msg->message;
    if (m == WM_KEYUP || m == WM_SYSKEYUP)
        return TRUE;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN)
        return FALSE;
    std::u16string text;
    // The stored text is used only if window, key, lParam and time all match; any other key down
    // goes through the layout.
    if (t_lastKeyDown.hwnd == msg->hwnd && t_lastKeyDown.lParam == msg->lParam && t_lastKeyDown.time == msg->time
        && t_lastKeyDown.wParam == msg->wParam && !t_lastKeyText.empty()) {
        text = t_lastKeyText;
    } else {
        WCHAR buffer[4] {};
        // A copy, so that dropping Alt below does not touch the thread's own state.
        std::array<BYTE, 256> state = t_keys;
        if (m == WM_SYSKEYDOWN)
            state[VK_MENU] = 0; // Alt+key types the key's own character
        // Bits 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E. A negative result, as
        // for a dead key, posts no characters.
        const int n = ToUnicodeEx(UINT(msg->wParam), (DWORD(msg->lParam) >> 16) & 0xFF, state.data(), buffer, 4, 0, nullptr);
        text.assign(buffer, size_t(n > 0 ? n : 0));
    }
    // One message goes out per UTF-16 unit, so a character outside the basic plane arrives as two.
    for (char16_t c : text)
        PostMessage(msg->hwnd, m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, WPARAM(c), msg->lParam);
    return TRUE;
}

void user_detail::ResetThreadKeyState()
{
    t_keys.fill(0);
    // If the old serials stayed, messages with lower numbers would be ignored after the reset.
    t_setBy.fill(0);
    t_lastKeyDown = MSG {};
    t_lastKeyText.clear();
}

// Only the down bit is cleared; toggles such as Caps Lock keep their value.
void user_detail::ReleaseThreadKeys(const std::array<bool, 256>& released)
{
    for (size_t vk = 0; vk < released.size(); ++vk)
        if (released[vk])
            t_keys[vk] &= BYTE(~0x80);
}
