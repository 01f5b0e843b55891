// Activation, focus and the window-core rules around them.

#include "platform/user/tests/InputTestSupport.h"

using namespace input_test;

namespace {

using ActivationTest = InputTest;

// WS_VISIBLE makes creation show the window as well, and showing it activates it. Tests below
// count on the frame created last being the active one.
constexpr DWORD kFrame = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

// The first window brings the whole program to the front, so WM_ACTIVATEAPP comes before the rest.
// The second one moves the activation within the program, and no WM_ACTIVATEAPP is expected.
TEST_F(ActivationTest, ShowingAWindowActivatesItAndTheProgramInTheOrderOfThePlatform)
{
    Clear();
    HWND a = Make("A", kFrame, { 0, 0, 200, 200 });
    EXPECT_EQ(Seen({ WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS }),
        (std::vector<std::string> { "A:ACTIVATEAPP", "A:NCACTIVATE", "A:ACTIVATE", "A:SETFOCUS" }));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    Clear();
    HWND b = Make("B", kFrame, { 50, 50, 250, 250 });
    EXPECT_EQ(Seen({ WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS }),
        (std::vector<std::string> { "A:NCACTIVATE", "A:ACTIVATE", "A:KILLFOCUS", "B:NCACTIVATE", "B:ACTIVATE", "B:SETFOCUS" }));
    EXPECT_EQ(TheLog().entries.size() > 0, true);
    // The last WM_NCACTIVATE is the one B got, so it must say active.
    EXPECT_EQ(Last(WM_NCACTIVATE)->wParam, WPARAM(TRUE));
    // The first child of the desktop is the top of the z-order: activation has also raised B.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), b);
    // Hiding the active window activates the next one.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(ActivationTest, TheWindowLeftBehindIsDeactivatedAndLosesTheFocusBeforeTheNewOneHearsAnything)
{
    HWND a = Make("A", kFrame, { 0, 0, 200, 200 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, a);
    HWND b = Make("B", kFrame, { 300, 0, 500, 200 });
    // B became active when it was created, so A and its child have to get the activation and the
    // focus back before the switch can be watched.
    SetActiveWindow(a);
    SetFocus(c);
    Clear();
    SetActiveWindow(b);
    // The focus is taken from the child C, not from A itself, and the new window B gets it
    // directly.
    EXPECT_EQ(Seen({ WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS }),
        (std::vector<std::string> { "A:NCACTIVATE", "A:ACTIVATE", "C:KILLFOCUS", "B:NCACTIVATE", "B:ACTIVATE",
            "B:SETFOCUS" }));
    EXPECT_EQ(First(WM_ACTIVATE)->wParam, WPARAM(WA_INACTIVE));
    EXPECT_EQ(First(WM_KILLFOCUS)->wParam, WPARAM(0)); // nobody has the focus in between
    EXPECT_EQ(GetFocus(), b);
}

// Covers three ways to stay inactive: SW_SHOWNA, SWP_NOACTIVATE and the WS_EX_NOACTIVATE style,
// the last one also under a click.
TEST_F(ActivationTest, PopupsShownWithoutActivationNeverBecomeActive)
{
    HWND main = Make("Main", kFrame, { 0, 0, 300, 300 });
    HWND tip = Make("Tip", WS_POPUP, { 10, 10, 50, 30 }, main);
    Clear();
    ShowWindow(tip, SW_SHOWNA);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(Count(WM_ACTIVATE), 0);
    HWND menu = Make("Menu", WS_POPUP, { 10, 10, 50, 30 }, main);
    // Raising the window to topmost and showing it in one call must not activate it either.
    SetWindowPos(menu, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    EXPECT_EQ(GetActiveWindow(), main);
    HWND noActivate = Make("NoAct", WS_POPUP | WS_VISIBLE, { 100, 100, 150, 130 }, main, WS_EX_NOACTIVATE);
    EXPECT_EQ(GetActiveWindow(), main);
    // The click still arrives as a button message, as the count below proves; only the activation
    // is held back.
    testkit::Click(testkit::Center(noActivate));
    Pump();
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(Count(WM_LBUTTONDOWN, "NoAct"), 1);
}

// Checks the full way out of the program and back in, starting with a child that has both the
// focus and the capture.
TEST_F(ActivationTest, AnotherProgramActivatedCancelsTheCaptureAndDeactivates)
{
    HWND a = Make("A", kFrame, { 0, 0, 200, 200 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, a);
    SetFocus(c);
    SetCapture(c);
    Clear();
    testkit::AnotherProgramActivated();
    // The capture is given up first, while the focus is still in place. The frame is deactivated
    // next, and the child loses the focus last.
    EXPECT_EQ(Seen({ WM_CANCELMODE, WM_CAPTURECHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS }),
        (std::vector<std::string> { "C:CANCELMODE", "C:CAPTURECHANGED", "A:NCACTIVATE", "A:ACTIVATE", "A:ACTIVATEAPP",
            "C:KILLFOCUS" }));
    EXPECT_EQ(Last(WM_ACTIVATEAPP)->wParam, WPARAM(FALSE));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    // Keys go nowhere now; a click brings the program back.
    Clear();
    testkit::Key('A');
    Pump();
    EXPECT_EQ(Count(WM_KEYDOWN), 0);
    // The click lands on the child C, but it is the top-level window A that becomes active.
    testkit::Click(testkit::Center(c));
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(Count(WM_ACTIVATEAPP, "A"), 1);
    EXPECT_EQ(Last(WM_ACTIVATEAPP)->wParam, WPARAM(TRUE));
}

TEST_F(ActivationTest, FocusingAWindowOfAnInactiveTopLevelWindowActivatesIt)
{
    HWND a = Make("A", kFrame, { 0, 0, 200, 200 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, a);
    HWND b = Make("B", kFrame, { 300, 0, 500, 200 });
    // If B were not active here, the SetFocus below would have no activation to cause and the test
    // would prove nothing.
    ASSERT_EQ(GetActiveWindow(), b);
    Clear();
    SetFocus(c);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), c);
    // The activation gives the top-level window the focus on the way.
    EXPECT_EQ(Seen({ WM_KILLFOCUS, WM_SETFOCUS }),
        (std::vector<std::string> { "B:KILLFOCUS", "A:SETFOCUS", "A:KILLFOCUS", "C:SETFOCUS" }));
    // A owns no popup, so it is its own last active one.
    EXPECT_EQ(GetLastActivePopup(a), a);
}

TEST_F(ActivationTest, TheLastActivePopupOfAnOwnerIsRemembered)
{
    HWND main = Make("Main", kFrame, { 0, 0, 300, 300 });
    HWND dialog = Make("Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, { 50, 50, 200, 200 }, main);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(GetLastActivePopup(main), dialog);
    // The owner active again is the last active one itself; the dialog is remembered once more
    // when it is activated.
    SetActiveWindow(main);
    EXPECT_EQ(GetLastActivePopup(main), main);
    SetActiveWindow(dialog);
    EXPECT_EQ(GetLastActivePopup(main), dialog);
    // A destroyed popup must not be handed out any more, so the answer falls back to the owner.
    DestroyWindow(dialog);
    EXPECT_EQ(GetLastActivePopup(main), main);
}

TEST_F(ActivationTest, DestroyingTheActiveOwnedWindowActivatesItsOwner)
{
    HWND main = Make("Main", kFrame, { 0, 0, 300, 300 });
    // This window was active right before the dialog. Going back to the previously active window,
    // instead of to the owner, would pick it and fail the test.
    Make("Other", kFrame, { 400, 0, 600, 300 });
    HWND dialog = Make("Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, { 50, 50, 200, 200 }, main);
    ASSERT_EQ(GetActiveWindow(), dialog);
    DestroyWindow(dialog);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
}

TEST_F(ActivationTest, AModalDialogHiddenWithoutActivationHandsItToItsOwnerOnceEnabled)
{
    // The way a modal dialog ends: hidden without activation while its owner is still
    // disabled; the owner, enabled again, takes the activation and the focus back.
    HWND main = Make("Main", kFrame, { 0, 0, 300, 300 });
    HWND dialog = Make("Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, { 50, 50, 200, 200 }, main);
    EnableWindow(main, FALSE);
    ASSERT_EQ(GetActiveWindow(), dialog);
    // With SWP_NOACTIVATE hiding leaves the activation alone, so the hidden dialog is still the
    // active window until it is destroyed.
    SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    EXPECT_EQ(GetActiveWindow(), dialog);
    // The owner has to be enabled before the dialog is destroyed, so that it can take the
    // activation.
    EnableWindow(main, TRUE);
    DestroyWindow(dialog);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(GetFocus(), main);
}

// ---- The window core's rules around focus and showing ----

TEST_F(ActivationTest, HidingTheFocusedChildWithShowWindowMovesTheFocusToItsParentAndSetWindowPosLeavesIt)
{
    HWND t = Make("T", kFrame, { 0, 0, 300, 300 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, t);
    SetFocus(c);
    Clear();
    // SetWindowPos only changes the visibility: the hidden child keeps the focus and hears no
    // WM_KILLFOCUS.
    SetWindowPos(c, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(IsWindowVisible(c));
    EXPECT_EQ(GetFocus(), c);
    EXPECT_EQ(Count(WM_KILLFOCUS), 0);
    // Visible again, so that the hide through ShowWindow below really changes something.
    ShowWindow(c, SW_SHOW);
    Clear();
    ShowWindow(c, SW_HIDE);
    EXPECT_EQ(GetFocus(), t);
    // The child is already hidden when the focus leaves it for its parent.
    EXPECT_EQ(Seen({ WM_WINDOWPOSCHANGED, WM_KILLFOCUS, WM_SETFOCUS }),
        (std::vector<std::string> { "C:POSCHANGED", "C:KILLFOCUS", "T:SETFOCUS" }));
}

TEST_F(ActivationTest, DisablingTheFocusWindowCancelsItsModeAndTakesTheFocus)
{
    HWND t = Make("T", kFrame, { 0, 0, 300, 300 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, t);
    SetFocus(c);
    SetCapture(c);
    Clear();
    EnableWindow(c, FALSE);
    // The mode and the capture end first, then the focus goes, and WM_ENABLE comes last. Unlike
    // after hiding, the parent does not inherit the focus: nobody has it.
    EXPECT_EQ(Seen({ WM_CANCELMODE, WM_CAPTURECHANGED, WM_KILLFOCUS, WM_ENABLE }),
        (std::vector<std::string> { "C:CANCELMODE", "C:CAPTURECHANGED", "C:KILLFOCUS", "C:ENABLE" }));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ActivationTest, DisablingAParentKeepsTheFocusOfItsChildButReleasesItsCapture)
{
    HWND t = Make("T", kFrame, { 0, 0, 300, 300 });
    HWND p = Make("P", WS_CHILD | WS_VISIBLE, { 0, 0, 200, 200 }, t);
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, p);
    SetFocus(c);
    SetCapture(c);
    Clear();
    // The focus is taken only from the window that is itself disabled, while the capture is lost
    // when any window above its holder is disabled.
    EnableWindow(p, FALSE);
    EXPECT_EQ(GetFocus(), c);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Count(WM_KILLFOCUS), 0);
    // The same holds two levels up, for the top-level window.
    EnableWindow(t, FALSE);
    EXPECT_EQ(GetFocus(), c);
}

TEST_F(ActivationTest, SizeAndMoveComeAfterCreateForChildrenAndPopupsAndWithTheFirstShowForOverlappedWindows)
{
    // The messages to pick from the log; others that arrive in between are left out of the
    // comparison.
    const std::initializer_list<UINT> life = { WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW };
    Clear();
    HWND popup = Make("P", WS_POPUP, { 0, 0, 50, 50 });
    EXPECT_EQ(Seen(life), (std::vector<std::string> { "P:CREATE", "P:SIZE", "P:MOVE" }));
    Clear();
    HWND child = Make("C", WS_CHILD, { 0, 0, 10, 10 }, popup);
    EXPECT_EQ(Seen(life), (std::vector<std::string> { "C:CREATE", "C:SIZE", "C:MOVE" }));
    Clear();
    // Not visible at creation, so an overlapped window gets WM_CREATE alone; its size and move
    // messages wait for the first show.
    HWND top = Make("T", WS_OVERLAPPEDWINDOW, { 0, 0, 200, 200 });
    EXPECT_EQ(Seen(life), (std::vector<std::string> { "T:CREATE" }));
    Clear();
    ShowWindow(top, SW_SHOW);
    EXPECT_EQ(Seen(life), (std::vector<std::string> { "T:SHOWWINDOW", "T:SIZE", "T:MOVE" }));
    Clear();
    // The waiting messages are sent once: a second show of the same window brings no WM_SIZE.
    ShowWindow(top, SW_HIDE);
    ShowWindow(top, SW_SHOW);
    EXPECT_EQ(Count(WM_SIZE), 0);
    (void)child;
}

TEST_F(ActivationTest, ARepeatedShowOfAVisibleWindowSendsNothing)
{
    HWND t = Make("T", kFrame, { 0, 0, 300, 300 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, t);
    Clear();
    // ShowWindow returns whether the window was visible before, so TRUE means there was nothing to
    // do.
    EXPECT_TRUE(ShowWindow(c, SW_SHOW));
    EXPECT_TRUE(ShowWindow(t, SW_SHOW));
    EXPECT_TRUE(ShowWindow(t, SW_SHOWNORMAL));
    // Asked without a filter, the log must be empty altogether.
    EXPECT_EQ(Seen(), std::vector<std::string> {});
}

TEST_F(ActivationTest, DestroyingAVisibleFocusedChildTellsTheParentThenHidesItThenMovesTheFocus)
{
    // This list only selects messages. The result keeps the order of arrival, which is why
    // WM_PARENTNOTIFY comes first below though it stands fourth here.
    const std::initializer_list<UINT> order = { WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
        WM_PARENTNOTIFY, WM_KILLFOCUS, WM_SETFOCUS, WM_DESTROY, WM_NCDESTROY };
    HWND t = Make("T", kFrame, { 0, 0, 300, 300 });
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, t);
    SetFocus(c);
    Clear();
    DestroyWindow(c);
    EXPECT_EQ(Seen(order),
        (std::vector<std::string> { "T:PARENTNOTIFY", "C:SHOWWINDOW", "C:POSCHANGING", "C:POSCHANGED", "C:KILLFOCUS",
            "T:SETFOCUS", "C:DESTROY", "C:NCDESTROY" }));
    // The low word names the event and the high word is the id of the child, 0 for C.
    EXPECT_EQ(First(WM_PARENTNOTIFY)->wParam, WPARAM(MAKELONG(WM_DESTROY, 0)));
    EXPECT_EQ(First(WM_SHOWWINDOW)->wParam, WPARAM(FALSE));
    EXPECT_EQ(GetFocus(), t);
    // Without the focus nothing moves it.
    HWND d = Make("D", WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, t);
    Clear();
    // D never had the focus, so the same sequence runs without the two focus messages.
    DestroyWindow(d);
    EXPECT_EQ(Seen(order),
        (std::vector<std::string> { "T:PARENTNOTIFY", "D:SHOWWINDOW", "D:POSCHANGING", "D:POSCHANGED", "D:DESTROY",
            "D:NCDESTROY" }));
}

TEST_F(ActivationTest, ANewChildGoesUnderItsSiblingsSoDialogItemsKeepCreationOrder)
{
    HWND t = Make("T", WS_POPUP, { 0, 0, 300, 300 });
    // Both children get the id 5, so the lookup at the end has to choose between them.
    HWND first = Make("1", WS_CHILD, { 0, 0, 10, 10 }, t, 0, false, 5);
    HWND second = Make("2", WS_CHILD, { 0, 0, 10, 10 }, t, 0, false, 5);
    EXPECT_EQ(GetWindow(t, GW_CHILD), first);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
    EXPECT_EQ(GetTopWindow(t), first);
    EXPECT_EQ(GetDlgItem(t, 5), first); // a repeated id finds the first
}

}
