/*
 * Checks how windows live and relate: creation and destruction order, procedure and hook chains,
 * class registration, parents and owners, focus and capture, and the system menu. A typical test
 * builds a small tree with Make, clears the spy when only later messages matter, acts, and
 * compares the messages Ordered keeps with an exact list. Hook and subclass callbacks are plain
 * function pointers without captures, so they pass what they saw to the test through statics or
 * namespace variables.
 */
#include "WindowTestSupport.h"

#include "platform/base/LastError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace window_test;

namespace {

using Seen = std::vector<std::pair<std::string, UINT>>;

// The spy's entries for the messages that tell the order.
Seen Ordered(std::initializer_list<UINT> keep)
{
    Seen out;
    // Arrival order and repeats are kept, so a message sent twice or too early makes an exact
    // comparison fail, while unrelated messages do not disturb it.
    for (auto& e : TheSpy().seen)
        if (std::find(keep.begin(), keep.end(), e.second) != keep.end())
            out.push_back(e);
    return out;
}

const std::initializer_list<UINT> kLifeMessages = { kCbt, WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
    WM_SIZE, WM_MOVE, WM_PARENTNOTIFY, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_DESTROY,
    WM_NCDESTROY };

using TreeTest = WindowTest;

TEST_F(TreeTest, SpyRecordsTheCreationAndDestructionOrderOfATopLevelWindowWithTwoChildren)
{
    HWND top = Make(u"P", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    ASSERT_NE(top, nullptr);
    HWND a = Make(u"A", WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, top, 0, 1);
    HWND b = Make(u"B", WS_CHILD, 60, 5, 50, 50, top, 0, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The top-level window gets WM_SIZE and WM_MOVE only after it is shown, whereas a child gets
    // them right after WM_CREATE and before its parent is notified. B lacks WS_VISIBLE, so its
    // part ends with that notification, while A goes on to the show messages. Only P is asked for
    // WM_GETMINMAXINFO.
    const Seen creation {
        { "P", kCbt }, { "P", WM_GETMINMAXINFO }, { "P", WM_NCCREATE }, { "P", WM_NCCALCSIZE }, { "P", WM_CREATE },
        { "P", WM_SHOWWINDOW }, { "P", WM_WINDOWPOSCHANGING }, { "P", WM_WINDOWPOSCHANGED }, { "P", WM_SIZE },
        { "P", WM_MOVE },
        { "A", kCbt }, { "A", WM_NCCREATE }, { "A", WM_NCCALCSIZE }, { "A", WM_CREATE }, { "A", WM_SIZE },
        { "A", WM_MOVE }, { "P", WM_PARENTNOTIFY }, { "A", WM_SHOWWINDOW }, { "A", WM_WINDOWPOSCHANGING },
        { "A", WM_WINDOWPOSCHANGED },
        { "B", kCbt }, { "B", WM_NCCREATE }, { "B", WM_NCCALCSIZE }, { "B", WM_CREATE }, { "B", WM_SIZE },
        { "B", WM_MOVE }, { "P", WM_PARENTNOTIFY },
    };
    EXPECT_EQ(Ordered(kLifeMessages), creation);

    TheSpy().seen.clear();
    // WM_DESTROY runs from the parent down to the children, while WM_NCDESTROY reaches the
    // children first and P last. A parent can therefore still find its children during its own
    // WM_DESTROY.
    ASSERT_TRUE(DestroyWindow(top));
    // A was created first, so it is the top child and comes first among the children.
    const Seen destruction {
        { "P", WM_WINDOWPOSCHANGING }, { "P", WM_WINDOWPOSCHANGED },
        { "P", WM_DESTROY }, { "A", WM_DESTROY }, { "B", WM_DESTROY },
        { "A", WM_NCDESTROY }, { "B", WM_NCDESTROY }, { "P", WM_NCDESTROY },
    };
    EXPECT_EQ(Ordered(kLifeMessages), destruction);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
}

std::vector<UINT> g_subclassSeen;
// The procedure SubclassProc forwards to. It comes from the return value of SetWindowLongPtrW, so
// it is usable only once that call has returned.
WNDPROC g_previous = nullptr;

LRESULT SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before forwarding, so messages that the previous procedure sends in turn come after
    // the one that caused them.
    g_subclassSeen.push_back(message);
    return CallWindowProcW(g_previous, window, message, wParam, lParam);
}

TEST_F(TreeTest, SubclassChainedWithCallWindowProcSeesNcDestroyLast)
{
    HWND top = Make(u"P", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = Make(u"C", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
    g_subclassSeen.clear();
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(child, GWLP_WNDPROC, LONG_PTR(SubclassProc)));
    ASSERT_EQ(g_previous, TestProc);
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_WNDPROC), LONG_PTR(SubclassProc));
    SetWindowTextW(child, u"text"); // reaches the class procedure through the chain
    WCHAR buffer[8];
    // The length of "text" shows that the default handling behind the chain stored and returned
    // the caption.
    EXPECT_EQ(GetWindowTextW(child, buffer, 8), 4);
    // A posted message left in the queue is dropped with the window, never delivered.
    PostMessage(child, WM_USER + 5, 0, 0);
    // The child goes with its parent. PumpPaint then dispatches whatever is left in the queue, so
    // a surviving WM_USER + 5 would reach SubclassProc and show up in the count below.
    DestroyWindow(top);
    PumpPaint();
    ASSERT_FALSE(g_subclassSeen.empty());
    EXPECT_EQ(g_subclassSeen.back(), UINT(WM_NCDESTROY));
    EXPECT_EQ(std::count(g_subclassSeen.begin(), g_subclassSeen.end(), WM_USER + 5), 0);
    // Sending to the dead handle answers 0 without running the procedure, so WM_NCDESTROY stays
    // the last entry.
    EXPECT_EQ(SendMessage(child, WM_USER, 0, 0), 0);
    EXPECT_EQ(g_subclassSeen.back(), UINT(WM_NCDESTROY));
}

TEST_F(TreeTest, MessageTargetProceduresCanBeSubclassedThroughTheProcedureValue)
{
    HWND target = CreateMessageWindow([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_USER ? 41 : 0; });
    // Static because the replacement procedure below is a lambda without captures, which can reach
    // only variables that are not automatic.
    static WNDPROC previous;
    previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target, GWLP_WNDPROC));
    ASSERT_NE(previous, nullptr);
    // The unary plus turns the lambda into a plain function pointer, which can then be cast to
    // LONG_PTR.
    SetWindowLongPtrW(target, GWLP_WNDPROC, LONG_PTR(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        return CallWindowProcW(previous, w, m, wp, lp) + 1;
    }));
    // 41 from the original procedure plus 1 from the subclass: the sum is right only if both ran.
    EXPECT_EQ(SendMessage(target, WM_USER, 0, 0), 42);
    EXPECT_FALSE(IsWindowVisible(target));
    EXPECT_EQ(GetParent(target), nullptr);
    DestroyWindow(target);
}

TEST_F(TreeTest, CreationHookCanRefuseAndSeesTheHandleBeforeAnyMessage)
{
    static HWND hooked;
    hooked = nullptr;
    HHOOK refuse = SetWindowsHookExW(WH_CBT, [](int code, WPARAM wParam, LPARAM) -> LRESULT {
        if (code == HCBT_CREATEWND) {
            hooked = reinterpret_cast<HWND>(wParam);
            EXPECT_TRUE(IsWindow(hooked));
            // A nonzero answer refuses the window: CreateWindowExW returns null, and the handle
            // that was valid inside the hook is dead afterwards.
            return 1;
        }
        return 0;
    }, nullptr, 0);
    TheSpy().seen.clear();
    EXPECT_EQ(Make(u"X", WS_POPUP, 0, 0, 10, 10), nullptr);
    EXPECT_NE(hooked, nullptr);
    EXPECT_FALSE(IsWindow(hooked));
    EXPECT_TRUE(TheSpy().seen.empty()); // the newest hook refused before the label hook ran
    UnhookWindowsHookEx(refuse);
    // With the refusing hook removed, the same kind of window can be created again; TearDown
    // destroys it.
    HWND ok = Make(u"Y", WS_POPUP, 0, 0, 10, 10);
    EXPECT_NE(ok, nullptr);
}

TEST_F(TreeTest, CreateFailsForUnknownClassAndChildWithoutParentAndWhenCreateAnswersMinusOne)
{
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_EQ(Make(u"C", WS_CHILD, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

    static HWND refused;
    HWND top = Make(u"P", WS_POPUP, 0, 0, 10, 10);
    TheSpy().seen.clear();
    // Installed after P exists, so it acts only on the creation of Q.
    HHOOK hook = SetWindowsHookExW(WH_CBT, [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (code == HCBT_CREATEWND) {
            refused = reinterpret_cast<HWND>(wParam);
            // The hook is the earliest point where the new handle is known, so the handler is in
            // place before WM_CREATE arrives. Passing the call on afterwards lets LabelHook name
            // the window Q.
            TheSpy().handlers[refused] = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (m == WM_CREATE)
                    return -1;
                return std::nullopt;
            };
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }, nullptr, 0);
    EXPECT_EQ(Make(u"Q", WS_CHILD, 0, 0, 1, 1, top), nullptr);
    UnhookWindowsHookEx(hook);
    EXPECT_FALSE(IsWindow(refused));
    // Only the end matters here: once WM_CREATE answers -1, Q still gets WM_DESTROY and
    // WM_NCDESTROY, so a window that fails this late can release what it set up earlier.
    Seen tail(TheSpy().seen.end() - 4, TheSpy().seen.end());
    EXPECT_EQ(tail, (Seen { { "Q", WM_CREATE }, { "P", WM_PARENTNOTIFY }, { "Q", WM_DESTROY }, { "Q", WM_NCDESTROY } }));
}

TEST_F(TreeTest, ClassesCompareWithoutCaseAndCannotBeRegisteredTwiceOrDroppedWhileInUse)
{
    WNDCLASSEXW info {};
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"vornalttestwindow", &info));
    EXPECT_EQ(info.lpfnWndProc, TestProc);
    WNDCLASSEXW again {};
    again.cbSize = sizeof(again);
    // A different procedure makes no difference: the name alone, compared without case, decides
    // that the class already exists.
    again.lpfnWndProc = DefWindowProcW;
    again.lpszClassName = u"VORNALTTESTWINDOW";
    EXPECT_EQ(RegisterClassExW(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    again.lpszClassName = u"Short lived";
    const ATOM atom = RegisterClassExW(&again);
    // Atoms for strings start at 0xC000; smaller values are integer atoms. MAKEINTATOM then lets
    // the atom stand in for the class name.
    ASSERT_GE(atom, 0xC000);
    HWND w = CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    WCHAR name[32];
    // The count leaves out the terminator: "Short lived" has 11 characters. The name comes back in
    // the case it was registered with.
    EXPECT_EQ(GetClassNameW(w, name, 32), 11);
    EXPECT_EQ(std::u16string(name), u"Short lived");
    // Refused while w exists. The same call succeeds once w is destroyed, which also keeps this
    // class from staying registered for later tests.
    EXPECT_FALSE(UnregisterClassW(u"short LIVED", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"short LIVED", nullptr));
}

TEST_F(TreeTest, ParentsOwnersAndSiblingsAnswerTheirQueries)
{
    HWND main = Make(u"M", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200);
    HWND c1 = Make(u"C1", WS_CHILD, 0, 0, 10, 10, main, 0, 101);
    HWND c2 = Make(u"C2", WS_CHILD, 0, 0, 10, 10, main, 0, 102);
    HWND grand = Make(u"G", WS_CHILD, 0, 0, 5, 5, c1, 0, 103);
    HWND popup = Make(u"Pop", WS_POPUP, 0, 0, 10, 10, grand); // owned by the top-level ancestor
    EXPECT_EQ(GetParent(c1), main);
    EXPECT_EQ(GetParent(main), nullptr);
    // For a popup GetParent answers the owner. For main, which has neither parent nor owner, it
    // answers null, although GA_PARENT names the desktop window.
    EXPECT_EQ(GetParent(popup), main);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), main);
    EXPECT_EQ(GetAncestor(grand, GA_PARENT), c1);
    EXPECT_EQ(GetAncestor(grand, GA_ROOT), main);
    EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), main);
    EXPECT_EQ(GetAncestor(main, GA_PARENT), GetDesktopWindow());
    // A new child goes under its siblings: GW_CHILD is the first created, tab order follows creation.
    EXPECT_EQ(GetWindow(main, GW_CHILD), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
    EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetTopWindow(main), c1);
    // IsChild follows parent links to any depth, so the grandchild counts. Ownership is no such
    // link, so the popup does not.
    EXPECT_TRUE(IsChild(main, grand));
    EXPECT_FALSE(IsChild(main, popup));
    EXPECT_EQ(GetDlgItem(main, 102), c2);
    EXPECT_EQ(GetDlgCtrlID(grand), 103);
    EXPECT_EQ(FindWindowExW(main, nullptr, u"vornaltTESTwindow", u"C1"), c1);
    // The owner's destruction takes its owned windows first.
    TheSpy().seen.clear();
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(Ordered({ WM_DESTROY }).front(), (std::pair<std::string, UINT> { "Pop", WM_DESTROY }));
}

TEST_F(TreeTest, PropertiesTextAndLongValues)
{
    HWND w = Make(u"Caption", WS_POPUP, 0, 0, 10, 10);
    WCHAR buffer[8];
    EXPECT_EQ(GetWindowTextLengthW(w), 7);
    // A buffer of 5 holds four characters and the terminator, so "Caption" is cut to "Capt" and
    // the count is 4, not the full length of 7.
    EXPECT_EQ(GetWindowTextW(w, buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"Capt");
    EXPECT_TRUE(SetWindowTextW(w, u"New"));
    EXPECT_EQ(GetWindowTextW(w, buffer, 8), 3);

    int a = 1;
    int b = 2;
    EXPECT_TRUE(SetPropW(w, u"Vornalt.Prop", &a));
    // An atom works as a property key next to string names, and the two entries do not disturb
    // each other.
    EXPECT_TRUE(SetPropW(w, MAKEINTATOM(0xC123), &b));
    EXPECT_EQ(GetPropW(w, u"VORNALT.prop"), &a); // names compare without case
    EXPECT_EQ(GetPropW(w, MAKEINTATOM(0xC123)), &b);
    // Removal hands back the stored pointer without freeing anything; here it points to a local of
    // the test.
    EXPECT_EQ(RemovePropW(w, u"vornalt.prop"), &a);
    EXPECT_EQ(GetPropW(w, u"Vornalt.Prop"), nullptr);

    // The call returns the previous value, which is 0 because extra bytes start zeroed. Offset 8
    // is the second of the two slots.
    EXPECT_EQ(SetWindowLongPtrW(w, 8, 0x1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), 0x1234);
    EXPECT_EQ(GetWindowLongPtrW(w, 16), 0); // past the 16 extra bytes
    // WS_POPUP is the top bit and GetWindowLongW returns a signed LONG, so both sides are cast to
    // compare as the same type.
    EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & LONG(WS_POPUP), LONG(WS_POPUP));
    TheSpy().seen.clear();
    SetWindowLongW(w, GWL_EXSTYLE, LONG(WS_EX_TOOLWINDOW));
    EXPECT_EQ(Ordered({ WM_STYLECHANGING, WM_STYLECHANGED }).size(), 2u);
    EXPECT_EQ(DWORD(GetWindowLongW(w, GWL_EXSTYLE)), WS_EX_TOOLWINDOW);
}

TEST_F(TreeTest, PendingCrossThreadSendToADestroyedWindowIsAnsweredZero)
{
    HWND w = Make(u"W", WS_POPUP, 0, 0, 10, 10);
    // Tells that the other thread is about to send. The message may reach the queue before or
    // after the window goes, and both cases must answer 0.
    std::atomic<bool> sending { false };
    auto reply = std::async(std::launch::async, [&] {
        sending = true;
        return SendMessage(w, WM_USER + 1, 0, 0);
    });
    while (!sending)
        std::this_thread::yield();
    // This thread pumps no messages between the send and the destruction, so the sender has to be
    // answered without the window procedure ever seeing WM_USER + 1.
    DestroyWindow(w);
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reply.get(), 0);
    EXPECT_EQ(Ordered({ WM_USER + 1 }).size(), 0u);
}

TEST_F(TreeTest, WindowsOfAnEndedThreadLeaveTheTree)
{
    HWND orphan = nullptr;
    // The thread ends without destroying its window. After join the handle can be read here, and
    // the thread's clean-up must already be done.
    std::thread([&] { orphan = Make(u"T", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10); }).join();
    EXPECT_FALSE(IsWindow(orphan));
    // Expects no top-level window at all, which also relies on earlier tests having destroyed
    // theirs in TearDown.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), nullptr);
}

} // namespace

namespace {

TEST_F(TreeTest, FocusLeavesAndCaptureIsReleasedBeforeTheWindowIsDestroyed)
{
    HWND top = Make(u"P", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND a = Make(u"A", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
    HWND b = Make(u"B", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top);
    EXPECT_EQ(SetFocus(a), top); // showing the popup activated it and gave it the focus
    TheSpy().seen.clear();
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(Ordered({ WM_KILLFOCUS, WM_SETFOCUS }), (Seen { { "A", WM_KILLFOCUS }, { "B", WM_SETFOCUS } }));
    EXPECT_EQ(GetFocus(), b);
    // SetCapture returns the previous holder. The last of the three calls leaves B with both focus
    // and capture, which is what its destruction must undo.
    EXPECT_EQ(SetCapture(b), nullptr);
    EXPECT_EQ(SetCapture(a), b);
    EXPECT_EQ(SetCapture(b), a);
    TheSpy().seen.clear();
    DestroyWindow(b);
    // The focus goes to the parent P, not to the sibling A, and both focus and capture are gone
    // before WM_DESTROY, so B's handler for it no longer holds either.
    const Seen expected { { "B", WM_KILLFOCUS }, { "P", WM_SETFOCUS }, { "B", WM_CAPTURECHANGED }, { "B", WM_DESTROY },
        { "B", WM_NCDESTROY } };
    EXPECT_EQ(Ordered({ WM_KILLFOCUS, WM_SETFOCUS, WM_CAPTURECHANGED, WM_DESTROY, WM_NCDESTROY }), expected);
    EXPECT_EQ(GetFocus(), top);
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(top);
    EXPECT_EQ(GetFocus(), nullptr);
}

} // namespace

namespace {

TEST_F(TreeTest, SystemMenuIsAPerWindowCopyWithItemsForItsState)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200);
    HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(w, FALSE), menu);
    EXPECT_EQ(GetMenuItemCount(menu), 7);
    // Positions count from 0, so the last of the seven entries is at 6.
    EXPECT_EQ(GetMenuItemID(menu, 6), SC_CLOSE);
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), SC_CLOSE);
    // In its normal state the window has nothing to restore, so Restore is grey and Maximise is
    // available; maximising swaps the two and greys Size as well.
    EXPECT_EQ(GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    // Asked for again after the state changed, so the checks below read the items as a fresh
    // request leaves them. The handle stays the same, so the result is not needed.
    GetSystemMenu(w, FALSE);
    EXPECT_EQ(GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // TRUE drops the window's copy and answers null, so the old handle is dead. The next request
    // makes a new copy, which goes with the window.
    EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(menu));
    menu = GetSystemMenu(w, FALSE);
    DestroyWindow(w);
    EXPECT_FALSE(IsMenu(menu));
}

TEST_F(TreeTest, RefusedCreationFreesTheSystemMenuItTook)
{
    static HMENU taken;
    taken = nullptr;
    HHOOK hook = SetWindowsHookExW(WH_CBT, [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (code == HCBT_CREATEWND)
            TheSpy().handlers[reinterpret_cast<HWND>(wParam)] = [](HWND hwnd, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (m != WM_NCCREATE)
                    return std::nullopt;
                // Asking for the menu during WM_NCCREATE makes the window own a copy before its
                // creation has finished. Answering FALSE then refuses the window, and the failed
                // creation has to free that copy.
                taken = GetSystemMenu(hwnd, FALSE);
                return FALSE;
            };
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }, nullptr, 0);
    EXPECT_EQ(Make(u"W", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200), nullptr);
    UnhookWindowsHookEx(hook);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(IsMenu(taken));
}

} // namespace
