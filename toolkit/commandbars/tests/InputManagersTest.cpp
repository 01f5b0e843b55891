/*
 * Feeds simulated keys and pointer moves to the keyboard and mouse managers and counts, with a
 * recorder on the target window, which messages still arrive. Input is delivered by Pump, and the
 * hover timer fires only when the test clock is advanced first, so the steps act, pump and then
 * check. The keyboard tests vary what a client answers; the mouse tests vary where the pointer is
 * and which window is active or watched.
 */
#include "toolkit/commandbars/KeyboardManager.h"
#include "toolkit/commandbars/MouseManager.h"

#include "platform/testkit/Desktop.h"
#include "platform/testkit/MessageSpy.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"

#include "ServicesRestore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeyClient : CJQWHookManagerHookAble {
    explicit KeyClient(int answer)
        : answer(answer)
    {
    }
    int OnHookMessage(HWND, UINT message, WPARAM* wParam, LPARAM*, LRESULT*) override
    {
        // Only WM_KEYDOWN is recorded: Alt comes as WM_SYSKEYDOWN and leaves the list empty.
        if (message == WM_KEYDOWN)
            keys.push_back(UINT(*wParam));
        return answer;
    }
    int answer;
    std::vector<UINT> keys;
};

class InputManagersTest : public testkit::DesktopTest {
protected:
    ServicesRestore m_services; // destroyed last: after the bars that use them
    void SetUp() override
    {
        DesktopTest::SetUp();
        static const bool registered = [] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.lpszClassName = u"InputManagersTest";
            return RegisterClassExW(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
    }
    HWND Make(DWORD style, int x, int y, int width, int height, HWND parent = nullptr)
    {
        HWND window = CreateWindowExW(0, u"InputManagersTest", u"", style | WS_VISIBLE, x, y, width, height, parent,
            nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }
};

} // namespace

TEST_F(InputManagersTest, KeysGoToClientsNewestFirstAndUnclaimedKeysAreSwallowed)
{
    HWND frame = Make(WS_POPUP, 0, 0, 200, 100);
    // The click gives the frame the focus; keys go to the focused window, so without it the
    // recorder would count nothing.
    testkit::Click(testkit::Center(frame));
    Pump();
    ASSERT_EQ(GetFocus(), frame);
    testkit::MessageRecorder spy;
    spy.Only({ WM_KEYDOWN });
    spy.Spy(frame, "frame");

    KeyClient older(0), newer(0);
    CJQWKeyboardManager* manager = GetKeyboardManager();
    manager->HookKeyboard(&older);
    manager->HookKeyboard(&newer);
    manager->HookKeyboard(&older); // once only
    EXPECT_EQ(manager->GetClients().size(), 2u);

    // Both clients answer 0. In the window hook manager that would let the message reach the
    // window; here the key ends with the clients.
    testkit::Key('A');
    Pump();
    EXPECT_EQ(newer.keys, std::vector<UINT> { 'A' });
    EXPECT_EQ(older.keys, std::vector<UINT> { 'A' });
    EXPECT_EQ(spy.Count(WM_KEYDOWN), 0u) << "nobody claimed the key: it is swallowed";

    // 2 lets the key go on to the application without asking the older client.
    newer.answer = 2;
    testkit::Key('B');
    Pump();
    // Still only 'A'. This also shows that hooking the older client a second time did not move it
    // in front: asked first, it would have recorded 'B'.
    EXPECT_EQ(older.keys.size(), 1u);
    EXPECT_EQ(spy.Count(WM_KEYDOWN), 1u);

    // 1 takes it.
    newer.answer = 1;
    testkit::Key('C');
    Pump();
    EXPECT_EQ(older.keys.size(), 1u);
    EXPECT_EQ(spy.Count(WM_KEYDOWN), 1u);

    manager->UnhookKeyboard(&newer);
    EXPECT_TRUE(manager->IsHooked());
    manager->UnhookKeyboard(&older);
    EXPECT_FALSE(manager->IsHooked());
    testkit::Key('D');
    Pump();
    EXPECT_EQ(spy.Count(WM_KEYDOWN), 2u);
    DestroyWindow(frame);
}

// A client that takes the key it is asked about and leaves then: a menu whose item a letter chose.
struct LeavingClient : CJQWHookManagerHookAble {
    int OnHookMessage(HWND, UINT message, WPARAM* wParam, LPARAM*, LRESULT*) override
    {
        // Leaves from inside the manager's own call, so the last client is already off when the
        // answer 1 comes back.
        if (message == WM_KEYDOWN && *wParam == 'A')
            GetKeyboardManager()->UnhookKeyboard(this);
        return 1;
    }
};

// The letter that chose a menu item closes the menu: its release, which comes after, is the
// menu's too, and the control that has the keyboard then sees no part of the key. A key that only
// moves in the menu leaves its release to the window, as before.
TEST_F(InputManagersTest, TheReleaseOfTheKeyThatClosedTheLastClientIsSwallowed)
{
    HWND frame = Make(WS_POPUP, 0, 0, 200, 100);
    testkit::Click(testkit::Center(frame));
    Pump();
    testkit::MessageRecorder spy;
    spy.Only({ WM_KEYDOWN, WM_KEYUP, WM_CHAR });
    spy.Spy(frame, "frame");
    LeavingClient client;
    CJQWKeyboardManager* manager = GetKeyboardManager();
    manager->HookKeyboard(&client);

    // The client takes the press and stays, so the release reaches the frame: the one WM_KEYUP
    // that the later counts start from.
    testkit::Key(VK_DOWN);
    Pump();
    EXPECT_EQ(spy.Count(WM_KEYDOWN), 0u);
    EXPECT_EQ(spy.Count(WM_KEYUP), 1u);
    // Press and release are sent apart to look between them: the client has gone, but the manager
    // stays hooked until it has swallowed the release of 'A'.
    testkit::KeyDown('A');
    Pump();
    EXPECT_TRUE(manager->IsHooked()) << "the release is still to come";
    testkit::KeyUp('A');
    Pump();
    EXPECT_EQ(spy.Count(WM_KEYDOWN), 0u);
    EXPECT_EQ(spy.Count(WM_KEYUP), 1u);
    EXPECT_EQ(spy.Count(WM_CHAR), 0u);
    EXPECT_FALSE(manager->IsHooked());
    // The sign bit of GetKeyState is set while a key is down; a swallowed release must not leave
    // the key looking held.
    EXPECT_GE(GetKeyState('A'), 0);

    // A key the bars never took goes on whole.
    testkit::Key('B');
    Pump();
    EXPECT_EQ(spy.Count(WM_KEYDOWN), 1u);
    EXPECT_EQ(spy.Count(WM_KEYUP), 2u);
    DestroyWindow(frame);
}

TEST_F(InputManagersTest, AltPressIsSwallowedOnceAndItsRepeatPassesOn)
{
    HWND frame = Make(WS_POPUP, 0, 0, 200, 100);
    testkit::Click(testkit::Center(frame));
    Pump();
    testkit::MessageRecorder spy;
    spy.Only({ WM_SYSKEYDOWN });
    spy.Spy(frame, "frame");
    KeyClient client(0);
    GetKeyboardManager()->HookKeyboard(&client);

    testkit::KeyDown(VK_MENU);
    Pump();
    EXPECT_EQ(spy.Count(WM_SYSKEYDOWN), 0u);
    // A second press with no release between them reaches the frame, taking the count from 0 to 1.
    testkit::KeyDown(VK_MENU); // auto-repeat
    Pump();
    EXPECT_EQ(spy.Count(WM_SYSKEYDOWN), 1u);
    EXPECT_TRUE(client.keys.empty());
    testkit::KeyUp(VK_MENU);
    Pump();

    GetKeyboardManager()->UnhookKeyboard(&client);
    DestroyWindow(frame);
}

TEST_F(InputManagersTest, PointerLeavingAWindowPostsOneMouseLeave)
{
    CJQWMouseManager* manager = GetMouseManager();
    HWND bar = Make(WS_POPUP, 100, 100, 80, 30);
    testkit::MoveTo(testkit::Center(bar));
    Pump();
    testkit::MessageRecorder spy;
    spy.Only({ WM_MOUSELEAVE });
    spy.Spy(bar, "bar");

    manager->TrackMouseLeave(bar);
    // Watching the same window again must not lead to a second leave.
    manager->TrackMouseLeave(bar);
    Clock().Advance(50);
    Pump();
    EXPECT_EQ(spy.Count(WM_MOUSELEAVE), 0u) << "the pointer is still on the bar";

    testkit::MoveTo(POINT { 400, 400 });
    Pump();
    // The move alone reports nothing; the manager notices it at its next tick, which the clock
    // step of 50 brings.
    EXPECT_EQ(spy.Count(WM_MOUSELEAVE), 0u);
    Clock().Advance(50);
    Pump();
    EXPECT_EQ(spy.Count(WM_MOUSELEAVE), 1u);
    EXPECT_EQ(manager->GetHoverWindow(), nullptr);
    Clock().Advance(500);
    Pump();
    EXPECT_EQ(spy.Count(WM_MOUSELEAVE), 1u) << "the timer is gone after the first leave";
    DestroyWindow(bar);
}

TEST_F(InputManagersTest, ChildOfAnInactiveWindowGetsMouseLeaveAtTheNextTickUnderThePointer)
{
    CJQWMouseManager* manager = GetMouseManager();
    HWND frame = Make(WS_POPUP, 0, 0, 300, 200);
    HWND toolbar = Make(WS_CHILD, 10, 10, 100, 30, frame);
    HWND other = Make(WS_POPUP, 500, 0, 100, 100);
    // Makes the other window active, so the toolbar's frame is inactive. The leave then comes at
    // the first tick although the pointer rests on the toolbar, where the bar in the test before
    // got none.
    testkit::Click(testkit::Center(other));
    Pump();
    ASSERT_EQ(GetActiveWindow(), other);
    testkit::MoveTo(testkit::Center(toolbar));
    Pump();
    testkit::MessageRecorder spy;
    spy.Only({ WM_MOUSELEAVE });
    spy.Spy(toolbar, "toolbar");

    manager->TrackMouseLeave(toolbar);
    Clock().Advance(50);
    Pump();
    EXPECT_EQ(spy.Count(WM_MOUSELEAVE), 1u);
    DestroyWindow(frame);
    DestroyWindow(other);
}

TEST_F(InputManagersTest, WatchingAnotherWindowSendsTheFirstItsLeaveAtOnce)
{
    CJQWMouseManager* manager = GetMouseManager();
    HWND first = Make(WS_POPUP, 0, 0, 50, 50);
    HWND second = Make(WS_POPUP, 100, 0, 50, 50);
    testkit::MessageRecorder spy;
    spy.Only({ WM_MOUSELEAVE });
    spy.Spy(first, "first");
    manager->TrackMouseLeave(first);
    manager->TrackMouseLeave(second);
    // No Pump and no clock step come before this check, so the leave has to be delivered inside
    // the second TrackMouseLeave call.
    EXPECT_EQ(spy.Count(WM_MOUSELEAVE, first), 1u);
    EXPECT_EQ(manager->GetHoverWindow(), second);
    DestroyWindow(second);
    DestroyWindow(first);
}
