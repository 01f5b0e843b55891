// Mouse input through the router: raw events in, messages out of real retrieval calls.

#include "platform/base/Clock.h"
#include "platform/user/tests/InputTestSupport.h"

#include <algorithm>

using namespace input_test;
using testkit::Center;
using testkit::ClientPoint;

namespace {

using RoutingTest = InputTest;

// These frames are visible from creation, so making one can move the activation. Tests that need
// another window active must set that up themselves.
constexpr DWORD kFrame = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

TEST_F(RoutingTest, AClickOnAChildOfAnInactiveWindowHitTestsActivatesSetsTheCursorAndPostsClientCoordinates)
{
    HWND t1 = Make("T1", kFrame, { 100, 100, 500, 400 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 10, 10, 110, 60 }, t1);
    HWND t2 = Make("T2", kFrame, { 600, 100, 900, 400 });
    ASSERT_EQ(GetActiveWindow(), t2);
    POINT messagePos {};
    LONG messageTime = 0;
    Answer(c, [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_LBUTTONDOWN) {
            // GetMessagePos and GetMessageTime describe the message last retrieved, so they are
            // read while the press is being handled. After Pump they would describe a later one.
            const DWORD pos = GetMessagePos();
            messagePos = { GET_X_LPARAM(LPARAM(pos)), GET_Y_LPARAM(LPARAM(pos)) };
            messageTime = GetMessageTime();
        }
        // An empty answer leaves the message to its normal handling, so this handler only
        // observes.
        return std::nullopt;
    });
    Clear();
    const LONG clickTime = LONG(GetTickCount());
    Clock().Advance(5); // the messages carry the time of their event, not of their retrieval
    const POINT at = ClientPoint(c, 20, 15);
    testkit::Click(at);
    Clock().Advance(7);
    Pump();

    std::vector<std::string> onChild;
    // The default procedure passes WM_MOUSEACTIVATE and WM_SETCURSOR up to the parent, so entries
    // of other windows are left out by their name prefix.
    for (auto& s : Seen({ WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP }))
        if (s.rfind("C:", 0) == 0)
            onChild.push_back(s);
    // The click makes three groups: move, press and release. Each starts with a hit test and a
    // cursor message before the mouse message itself, and only the press asks about activation in
    // between.
    const std::vector<std::string> expected { "C:NCHITTEST", "C:SETCURSOR", "C:MOUSEMOVE", "C:NCHITTEST", "C:MOUSEACTIVATE",
        "C:SETCURSOR", "C:LBUTTONDOWN", "C:NCHITTEST", "C:SETCURSOR", "C:LBUTTONUP" };
    EXPECT_EQ(onChild, expected);

    auto down = Last(WM_LBUTTONDOWN);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 20);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 15);
    EXPECT_EQ(messagePos.x, at.x);
    EXPECT_EQ(messagePos.y, at.y);
    // The clock moved 5 before the click and 7 more before retrieval, so a stamp taken at
    // retrieval would read clickTime + 12.
    EXPECT_EQ(messageTime, clickTime + 5);
    auto activate = Last(WM_MOUSEACTIVATE);
    // The message goes to the child but names the top-level window that would be activated.
    EXPECT_EQ(HWND(activate->wParam), t1);
    EXPECT_EQ(LOWORD(DWORD(activate->lParam)), HTCLIENT);
    EXPECT_EQ(HIWORD(DWORD(activate->lParam)), WM_LBUTTONDOWN);
    auto cursor = Last(WM_SETCURSOR);
    EXPECT_EQ(HWND(cursor->wParam), c);
    EXPECT_EQ(LOWORD(DWORD(cursor->lParam)), HTCLIENT);

    // The click moved the activation: the old window heard it first, the new one by click.
    EXPECT_EQ(GetActiveWindow(), t1);
    EXPECT_EQ(GetForegroundWindow(), t1);
    std::vector<std::string> activation = Seen({ WM_NCACTIVATE, WM_ACTIVATE });
    EXPECT_EQ(activation, (std::vector<std::string> { "T2:NCACTIVATE", "T2:ACTIVATE", "T1:NCACTIVATE", "T1:ACTIVATE" }));
    EXPECT_EQ(LOWORD(DWORD(Last(WM_ACTIVATE)->wParam)), WA_CLICKACTIVE);
    EXPECT_EQ(HWND(Last(WM_ACTIVATE)->lParam), t2);
    // The focus goes to the activated frame, not to the clicked child, because the child's handler
    // never asks for it.
    EXPECT_EQ(GetFocus(), t1);
}

TEST_F(RoutingTest, AClickOnTheFrameGivesNonClientMessagesWithTheHitCodeAndScreenPoint)
{
    HWND t = Make("T", kFrame, { 100, 100, 500, 400 });
    Clear();
    // The point lies 5 pixels below the sizing border, since a smaller y could hit the top edge
    // instead of the caption.
    const POINT caption = testkit::WindowPoint(t, 100, GetSystemMetrics(SM_CYFRAME) + 5);
    testkit::Click(caption);
    Pump();
    auto down = Last(WM_NCLBUTTONDOWN);
    ASSERT_TRUE(down);
    EXPECT_EQ(LRESULT(down->wParam), HTCAPTION);
    // Non-client messages carry screen coordinates, so these match the click point without any
    // conversion.
    EXPECT_EQ(GET_X_LPARAM(down->lParam), caption.x);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), caption.y);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 0);
}

TEST_F(RoutingTest, HitTestTransparentPassesTheEventToTheWindowBelow)
{
    HWND t = Make("T", kFrame, { 100, 100, 500, 400 });
    HWND over = Make("Over", WS_CHILD | WS_VISIBLE, { 10, 10, 110, 110 }, t); // first created: on top
    HWND under = Make("Under", WS_CHILD | WS_VISIBLE, { 50, 50, 150, 150 }, t);
    ASSERT_EQ(GetWindow(t, GW_CHILD), over);
    Answer(over, [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_NCHITTEST)
            return HTTRANSPARENT;
        return std::nullopt;
    });
    Clear();
    // The point (80, 80) lies in both children. Under starts at 50, so the press must arrive there
    // with client x 80 - 50 = 30.
    testkit::Click(ClientPoint(t, 80, 80));
    Pump();
    EXPECT_EQ(Count(WM_NCHITTEST, "Over"), 3); // asked for the move, the press and the release
    EXPECT_EQ(Count(WM_LBUTTONDOWN, "Over"), 0);
    EXPECT_EQ(Count(WM_LBUTTONDOWN, "Under"), 1);
    auto down = Last(WM_LBUTTONDOWN);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 30);
    // WindowFromPoint asks the same way (key tips and shadows rely on it).
    EXPECT_EQ(WindowFromPoint(ClientPoint(t, 80, 80)), under);
    // Only Over covers (20, 20). As it calls itself transparent, the parent is the answer.
    EXPECT_EQ(WindowFromPoint(ClientPoint(t, 20, 20)), t);
}

TEST_F(RoutingTest, TheCaptureWindowGetsEveryMouseEventInItsClientCoordinatesWithoutHitTests)
{
    HWND t = Make("T", kFrame, { 100, 100, 500, 400 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 10, 10, 110, 60 }, t);
    Make("Other", kFrame, { 600, 100, 900, 400 });
    // Other was made last, so T is activated first and the press does not have to change the
    // activation.
    SetActiveWindow(t);
    Answer(c, [](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_LBUTTONDOWN)
            SetCapture(w);
        if (m == WM_LBUTTONUP)
            ReleaseCapture();
        return std::nullopt;
    });
    const POINT start = ClientPoint(c, 5, 5);
    testkit::Press(start);
    Pump();
    ASSERT_EQ(GetCapture(), c);
    // The press itself was hit-tested and set the cursor before the capture existed, so its
    // messages are cleared before the counts below.
    Clear();
    const POINT far { 700, 200 }; // over the other window
    testkit::MoveTo(far);
    Pump();
    testkit::Release(far);
    Pump();
    EXPECT_EQ(Count(WM_NCHITTEST), 0);
    EXPECT_EQ(Count(WM_SETCURSOR), 0);
    EXPECT_EQ(Count(WM_MOUSEMOVE, "Other"), 0);
    auto up = Last(WM_LBUTTONUP);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->window, "C");
    // The point is far outside C's 100 by 50 client area. Captured events keep such coordinates
    // and are not clipped to the window.
    POINT client = far;
    ScreenToClient(c, &client);
    EXPECT_EQ(GET_X_LPARAM(up->lParam), client.x);
    EXPECT_EQ(GET_Y_LPARAM(up->lParam), client.y);
    EXPECT_EQ(Seen({ WM_CAPTURECHANGED }), (std::vector<std::string> { "C:CAPTURECHANGED" }));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(RoutingTest, CaptureChangedComesOnReleaseStealAndDestruction)
{
    HWND t = Make("T", kFrame, { 100, 100, 500, 400 });
    HWND a = Make("A", WS_CHILD | WS_VISIBLE, { 0, 0, 10, 10 }, t);
    HWND b = Make("B", WS_CHILD | WS_VISIBLE, { 20, 0, 30, 10 }, t);
    Clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(SetCapture(b), a); // a steal
    ASSERT_EQ(Count(WM_CAPTURECHANGED, "A"), 1);
    // The loser of the capture is told who took it: lParam names the new holder.
    EXPECT_EQ(HWND(Last(WM_CAPTURECHANGED)->lParam), b);
    Clear();
    DestroyWindow(b);
    // The capture is lost before WM_DESTROY, so the window hears of it while it can still answer.
    EXPECT_EQ(Seen({ WM_CAPTURECHANGED, WM_DESTROY }), (std::vector<std::string> { "B:CAPTURECHANGED", "B:DESTROY" }));
    EXPECT_EQ(GetCapture(), nullptr);
    SetCapture(a);
    Clear();
    ReleaseCapture();
    EXPECT_EQ(Seen({ WM_CAPTURECHANGED }), (std::vector<std::string> { "A:CAPTURECHANGED" }));
    // A plain release has no new holder, so lParam is 0.
    EXPECT_EQ(Last(WM_CAPTURECHANGED)->lParam, 0);
}

// One pair of clicks: whether the window class asks for double clicks, the milliseconds between
// the clicks, the sideways shift of the second in pixels, and whether the two should pair.
struct DoubleClickCase {
    bool classAsks;
    ULONGLONG pause;
    LONG dx;
    bool doubleClick;
};

TEST_F(RoutingTest, DoubleClicksNeedTheClassStyleTheTimeAndTheRectangle)
{
    // The limits themselves still count: a pause equal to the double-click time pairs and one
    // millisecond more does not. With a rectangle 4 wide, a shift of 2 pairs and 3 does not.
    const DoubleClickCase cases[] = {
        { true, 100, 0, true },
        { false, 100, 0, false },
        { true, GetDoubleClickTime() + 1, 0, false },
        { true, GetDoubleClickTime(), 0, true },
        { true, 100, GetSystemMetrics(SM_CXDOUBLECLK) / 2, true },
        { true, 100, GetSystemMetrics(SM_CXDOUBLECLK) / 2 + 1, false },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "class " << k.classAsks << " pause " << k.pause << " dx " << k.dx);
        HWND w = Make("W", WS_POPUP | WS_VISIBLE, { 100, 100, 300, 300 }, nullptr, 0, k.classAsks);
        Clock().Advance(10'000); // forget earlier clicks
        Clear();
        testkit::Click(ClientPoint(w, 50, 50));
        Pump();
        Clock().Advance(k.pause);
        testkit::Click(ClientPoint(w, 50 + k.dx, 50));
        Pump();
        EXPECT_EQ(Count(WM_LBUTTONDBLCLK), k.doubleClick ? 1 : 0);
        // A double click replaces the second press message, so the pair gives one WM_LBUTTONDOWN
        // and one WM_LBUTTONDBLCLK, otherwise two WM_LBUTTONDOWN.
        EXPECT_EQ(Count(WM_LBUTTONDOWN), k.doubleClick ? 1 : 2);
        // A third click at once: after a double click it starts over, else it pairs with the second.
        testkit::Click(ClientPoint(w, 50 + k.dx, 50));
        Pump();
        // The total is 1 either way for a class that asks: the pair came from clicks one and two,
        // or from two and three. A third click that paired again after a double click would make
        // it 2.
        EXPECT_EQ(Count(WM_LBUTTONDBLCLK), k.classAsks ? 1 : 0);
        DestroyWindow(w);
    }
}

// The class style governs only double clicks in the client area.
TEST_F(RoutingTest, AFrameDoubleClickNeedsNoClassStyle)
{
    HWND t = Make("T", kFrame, { 100, 100, 500, 400 });
    Clear();
    const POINT caption = testkit::WindowPoint(t, 100, GetSystemMetrics(SM_CYFRAME) + 5);
    testkit::DoubleClick(caption);
    Pump();
    EXPECT_EQ(Count(WM_NCLBUTTONDBLCLK), 1);
}

TEST_F(RoutingTest, MovesNotYetRetrievedCoalesceIntoTheLast)
{
    HWND w = Make("W", WS_POPUP | WS_VISIBLE, { 100, 100, 300, 300 });
    Clear();
    // Nothing is retrieved between the moves, so all three are pending when Pump runs and only the
    // last position, (30, 40), is delivered.
    testkit::MoveTo(ClientPoint(w, 10, 10));
    testkit::MoveTo(ClientPoint(w, 20, 20));
    testkit::MoveTo(ClientPoint(w, 30, 40));
    Pump();
    ASSERT_EQ(Count(WM_MOUSEMOVE), 1);
    EXPECT_EQ(GET_X_LPARAM(Last(WM_MOUSEMOVE)->lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(Last(WM_MOUSEMOVE)->lParam), 40);
    POINT p;
    GetCursorPos(&p);
    // The cursor position is on the screen: the borderless popup starts at 100, plus 30.
    EXPECT_EQ(p.x, 130);
}

TEST_F(RoutingTest, TrackMouseEventPostsOneLeavePerRequestAndAHoverAfterTheRest)
{
    HWND t = Make("T", WS_POPUP | WS_VISIBLE, { 100, 100, 400, 400 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 10, 10, 110, 110 }, t);
    testkit::MoveTo(ClientPoint(c, 50, 50));
    Pump();
    TRACKMOUSEEVENT tme { sizeof(tme), TME_LEAVE | TME_HOVER, c, 300 };
    ASSERT_TRUE(TrackMouseEvent(&tme));
    Clear();
    // A move this small must not restart the hover time, which then runs out at 299 + 1 = 300
    // after the request.
    testkit::MoveTo(ClientPoint(c, 51, 50)); // inside the hover rectangle
    Pump();
    Clock().Advance(299);
    Pump();
    EXPECT_EQ(Count(WM_MOUSEHOVER), 0);
    Clock().Advance(1);
    Pump();
    EXPECT_EQ(Count(WM_MOUSEHOVER), 1);
    Clock().Advance(1000);
    Pump();
    EXPECT_EQ(Count(WM_MOUSEHOVER), 1); // one per request
    EXPECT_EQ(Count(WM_MOUSELEAVE), 0);
    // The hover has used up only its half of the request. The leave half is still pending and
    // fires on this move; the next move outside adds nothing.
    testkit::MoveTo(ClientPoint(t, 200, 200)); // out of the child
    Pump();
    testkit::MoveTo(ClientPoint(t, 210, 200));
    Pump();
    EXPECT_EQ(Count(WM_MOUSELEAVE, "C"), 1);
    // Asked while the pointer is elsewhere: the leave comes at once.
    ASSERT_TRUE(TrackMouseEvent(&tme));
    Pump();
    EXPECT_EQ(Count(WM_MOUSELEAVE, "C"), 2);
}

// The wheel turns the window under the pointer, as the desktops do; off every window of ours, or
// over a disabled (modal-owner) window, the focus window hears it.
TEST_F(RoutingTest, TheWheelGoesToTheWindowUnderThePointerElseToTheFocus)
{
    HWND t = Make("T", kFrame, { 100, 100, 500, 400 });
    HWND a = Make("A", WS_CHILD | WS_VISIBLE, { 0, 0, 100, 100 }, t);
    HWND b = Make("B", WS_CHILD | WS_VISIBLE, { 120, 0, 220, 100 }, t);
    HWND c = Make("C", WS_CHILD | WS_VISIBLE | WS_DISABLED, { 240, 0, 340, 100 }, t);
    HWND d = Make("D", kFrame | WS_DISABLED, { 600, 100, 800, 300 });
    // B holds the focus, so it is the window the two fallback cases must name.
    SetFocus(b);
    struct Case {
        POINT at;
        const char* hears;
        const char* not_;
    };
    const Case cases[] = {
        { Center(a), "A", "B" },
        { POINT { 900, 900 }, "B", "A" },
        // A disabled control is passed through to what holds it; a disabled window is nobody's.
        { Center(c), "T", "C" },
        { Center(d), "B", "D" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hears);
        // The wheel event carries no position of its own here, so the pointer is placed first and
        // the messages of that move are cleared.
        testkit::MoveTo(k.at);
        Pump();
        Clear();
        testkit::Wheel(-1);
        Pump();
        // It hears it first (its default procedure may pass it to the parent).
        auto wheel = std::find_if(TheLog().entries.begin(), TheLog().entries.end(), [](const Entry& e) { return e.message == WM_MOUSEWHEEL; });
        ASSERT_NE(wheel, TheLog().entries.end());
        EXPECT_EQ(wheel->window, k.hears);
        // The delta is the signed high word of wParam; one notch back gives -120.
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -WHEEL_DELTA);
        EXPECT_EQ(Count(WM_MOUSEWHEEL, k.not_), 0);
    }
}

TEST_F(RoutingTest, InputForADisabledWindowIsDropped)
{
    HWND t = Make("T", kFrame, { 100, 100, 500, 400 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 10, 10, 110, 60 }, t);
    // Disabling the top-level window blocks its child too, though C itself is still enabled. The
    // second half swaps this: T is enabled and only C is disabled, so the press lands on T.
    EnableWindow(t, FALSE);
    Clear();
    testkit::Click(Center(c));
    Pump();
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(Count(WM_MOUSEMOVE), 0);
    EnableWindow(t, TRUE);
    EnableWindow(c, FALSE);
    Clear();
    testkit::Click(Center(c));
    Pump();
    EXPECT_EQ(Count(WM_LBUTTONDOWN, "C"), 0);
    EXPECT_EQ(Count(WM_LBUTTONDOWN, "T"), 1); // a disabled child is not there
}

// One answer to WM_MOUSEACTIVATE with its two separate effects: whether the window becomes active
// and whether the press still reaches it.
struct MouseActivateCase {
    LRESULT answer;
    bool activates;
    bool delivered;
};

TEST_F(RoutingTest, MouseActivateAnswersDecideActivationAndDelivery)
{
    const MouseActivateCase cases[] = {
        { MA_ACTIVATE, true, true },
        { MA_ACTIVATEANDEAT, true, false },
        { MA_NOACTIVATE, false, true },
        { MA_NOACTIVATEANDEAT, false, false },
    };
    HWND main = Make("Main", kFrame, { 500, 100, 900, 400 });
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << k.answer);
        // The previous case may have moved the activation, so each one starts again from Main.
        SetActiveWindow(main);
        HWND popup = Make("P", WS_POPUP, { 100, 100, 300, 300 }, main);
        // The popup is created hidden and shown without activation, because the question is asked
        // only when the clicked window is not active yet.
        ShowWindow(popup, SW_SHOWNA);
        ASSERT_EQ(GetActiveWindow(), main);
        // The handler holds k by reference, which is fine only because the popup is destroyed
        // before the loop moves on.
        Answer(popup, [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_MOUSEACTIVATE)
                return k.answer;
            return std::nullopt;
        });
        Clear();
        testkit::Click(Center(popup));
        Pump();
        // Comparing the two booleans checks both directions, so an activation that should not
        // happen fails as well.
        EXPECT_EQ(GetActiveWindow() == popup, k.activates);
        EXPECT_EQ(Count(WM_LBUTTONDOWN, "P"), k.delivered ? 1 : 0);
        DestroyWindow(popup);
    }
}

TEST_F(RoutingTest, SetCursorPosMovesThePointerThroughTheRouter)
{
    HWND w = Make("W", WS_POPUP | WS_VISIBLE, { 100, 100, 300, 300 });
    Clear();
    SetCursorPos(150, 160);
    Pump();
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 160);
    ASSERT_EQ(Count(WM_MOUSEMOVE), 1);
    // The popup has no border, so client x is 150 - 100 = 50.
    EXPECT_EQ(GET_X_LPARAM(Last(WM_MOUSEMOVE)->lParam), 50);
    (void)w;
}

TEST_F(RoutingTest, SendInputRecordsReachTheRouter)
{
    HWND w = Make("W", WS_POPUP | WS_VISIBLE, { 100, 100, 300, 300 });
    INPUT in[3] {};
    in[0].type = INPUT_MOUSE;
    in[0].mi.dx = 120;
    in[0].mi.dy = 130;
    // The press is expected at client x 20, which is screen x 120 less the popup's left edge at
    // 100. A relative move gives that only if the pointer starts at x 0.
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
    in[1].type = INPUT_MOUSE;
    // Without the move flag the zero dx and dy are not used, and the release happens where the
    // press did.
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    in[2].type = INPUT_KEYBOARD;
    in[2].ki.wVk = 'Q';
    ASSERT_EQ(SendInput(3, in, sizeof(INPUT)), 3u);
    // A wrong record size inserts nothing, so the counts below stay at one each.
    EXPECT_EQ(SendInput(1, in, sizeof(INPUT) - 1), 0u);
    // The records are only queued so far, so clearing the log here loses none of their messages.
    Clear();
    Pump();
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(Count(WM_LBUTTONUP), 1);
    EXPECT_EQ(GET_X_LPARAM(Last(WM_LBUTTONDOWN)->lParam), 20);
    EXPECT_EQ(Count(WM_KEYDOWN), 1);
    (void)w;
}

}
