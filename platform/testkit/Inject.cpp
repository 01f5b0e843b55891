/*
 * Turns a user's gestures into sequences of raw input events. The larger gestures are built from
 * the smaller ones: Drag is a Press, a MoveTo and a button-up, and Key wraps a key press in its
 * modifiers. The functions only post events, so a test sees their effect after a loop has
 * retrieved the messages.
 */
#include "platform/testkit/Inject.h"

#include "platform/user/Input.h"
#include "platform/user/ScrollBar.h"

namespace testkit {

namespace {
RawMouseButton Raw(Button b)
{
    return b == Button::Left ? RawMouseButton::Left : b == Button::Right ? RawMouseButton::Right : RawMouseButton::Middle;
}

void Mouse(RawInputKind kind, POINT at, Button button = Button::Left)
{
    RawInputEvent e;
    e.kind = kind;
    e.point = at;
    e.button = Raw(button);
    PostRawInput(e);
}

void HoldModifiers(unsigned modifiers, bool down)
{
    const int keys[] = { VK_SHIFT, VK_CONTROL, VK_MENU };
    for (int i = 0; i < 3; ++i) {
        // Index k is both the place in `keys` and the bit of the modifier (Shift 1, Ctrl 2, Alt
        // 4). Keys go down as Shift, Ctrl, Alt and come up in reverse, so the holds are nested.
        const int k = down ? i : 2 - i;
        if (modifiers & (1u << k))
            down ? KeyDown(keys[k]) : KeyUp(keys[k]);
    }
}
}

POINT ClientPoint(HWND window, int x, int y)
{
    POINT p { x, y };
    ClientToScreen(window, &p);
    return p;
}

POINT WindowPoint(HWND window, int x, int y)
{
    RECT r {};
    GetWindowRect(window, &r);
    return { r.left + x, r.top + y };
}

POINT Center(HWND window)
{
    RECT r {};
    GetClientRect(window, &r);
    return ClientPoint(window, r.right / 2, r.bottom / 2);
}

void MoveTo(POINT to, int steps)
{
    POINT from;
    GetCursorPos(&from);
    // A count below 1 becomes 1, which also keeps the division below from dividing by zero.
    // Multiplying first makes the last point exactly `to`: from 0 to 50 in 4 steps gives 12, 25,
    // 37, 50.
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i)
        Mouse(RawInputKind::MouseMove,
            POINT { from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps });
}

void Press(POINT at, Button button)
{
    MoveTo(at);
    Mouse(RawInputKind::ButtonDown, at, button);
}

void Release(POINT at, Button button)
{
    MoveTo(at);
    Mouse(RawInputKind::ButtonUp, at, button);
}

void Click(POINT at, Button button)
{
    Press(at, button);
    // The pointer is already at the point after Press, so the button-up is posted without the
    // extra move that Release makes.
    Mouse(RawInputKind::ButtonUp, at, button);
}

void DoubleClick(POINT at, Button button)
{
    Click(at, button);
    Click(at, button);
}

void Drag(POINT from, POINT to, int steps, Button button)
{
    Press(from, button);
    MoveTo(to, steps);
    Mouse(RawInputKind::ButtonUp, to, button);
}

bool DragThumb(HWND window, int bar, double at, int steps)
{
    const bool vertical = bar == SB_VERT;
    RECT rect {};
    if (!platform::user::WindowScrollBarRect(window, bar, &rect))
        return false;
    const platform::user::ScrollBarLayout layout = platform::user::LayoutScrollBar(window, bar, rect, vertical);
    const RECT& thumb = layout.thumb;
    // An empty thumb rectangle means there is nothing to grab, so no event is posted.
    if (thumb.right <= thumb.left || thumb.bottom <= thumb.top)
        return false;
    const POINT centre { (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2 };
    // The thumb's centre travels from the track's start plus half the thumb to its end less half.
    const LONG trackStart = vertical ? layout.lineUp.bottom : layout.lineUp.right;
    const LONG trackEnd = vertical ? layout.lineDown.top : layout.lineDown.left;
    const LONG length = vertical ? thumb.bottom - thumb.top : thumb.right - thumb.left;
    // The thumb can travel the track's length less its own. With a track from 17 to 117 and a
    // thumb of 20, `at` 0 puts the centre at 27, 0.5 at 67 and 1 at 107.
    const LONG target = trackStart + length / 2 + LONG(at * double(trackEnd - trackStart - length) + 0.5);
    const POINT to = vertical ? POINT { centre.x, target } : POINT { target, centre.y };
    Drag(WindowPoint(window, centre.x, centre.y), WindowPoint(window, to.x, to.y), steps);
    return true;
}

void Wheel(int notches)
{
    RawInputEvent e;
    e.kind = RawInputKind::Wheel;
    GetCursorPos(&e.point);
    e.wheelDelta = notches * WHEEL_DELTA;
    PostRawInput(e);
}

void KeyDown(int virtualKey, bool extended)
{
    RawInputEvent e;
    e.kind = RawInputKind::KeyDown;
    e.virtualKey = virtualKey;
    e.extended = extended;
    PostRawInput(e);
}

void KeyUp(int virtualKey, bool extended)
{
    RawInputEvent e;
    e.kind = RawInputKind::KeyUp;
    e.virtualKey = virtualKey;
    e.extended = extended;
    PostRawInput(e);
}

void Key(int virtualKey, unsigned modifiers)
{
    HoldModifiers(modifiers, true);
    KeyDown(virtualKey);
    KeyUp(virtualKey);
    HoldModifiers(modifiers, false);
}

void TypeText(const std::u16string& text)
{
    for (char16_t c : text) {
        // The low byte is the virtual key and the high byte holds the modifiers: 'A' gives 0x141,
        // which is Shift with key 0x41. A character with no key gives -1 and is skipped.
        const SHORT scan = VkKeyScanW(c);
        if (scan == -1)
            continue;
        unsigned modifiers = None;
        if (scan & 0x100)
            modifiers |= Shift;
        if (scan & 0x200)
            modifiers |= Ctrl;
        if (scan & 0x400)
            modifiers |= Alt;
        Key(scan & 0xFF, modifiers);
    }
}

void AltSequence(const std::u16string& keys)
{
    KeyDown(VK_MENU);
    for (char16_t c : keys) {
        const SHORT scan = VkKeyScanW(c);
        if (scan != -1) {
            // Only the virtual key is used here; the modifiers the character would need are not
            // pressed, so 'F' and 'f' send the same key while Alt stays down.
            KeyDown(scan & 0xFF);
            KeyUp(scan & 0xFF);
        }
    }
    KeyUp(VK_MENU);
}

void TapAlt()
{
    KeyDown(VK_MENU);
    KeyUp(VK_MENU);
}

void AnotherProgramActivated() { ActivateOtherProgram(); }

}
