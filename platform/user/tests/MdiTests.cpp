// A frame with an MDI client and document windows, driven by injected input: a press activates
// a child, maximising covers the client, Ctrl+F6 walks the children, closing renumbers them.

#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/user/Input.h"
#include "platform/user/InputMessages.h"
#include "platform/user/Mdi.h"
#include "platform/user/Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The client numbers its children upwards from here, so the frame's own command ids have to stay
// below it.
constexpr UINT kFirstChild = 0xFF00;

// One WM_MDIACTIVATE as received. A switch between two children reaches both, so it leaves one
// record from the child losing activation and one from the child gaining it.
struct Activation {
    HWND window;
    HWND deactivated;
    HWND activated;
};
// Window procedures are plain functions with no fixture object at hand, so the record and the
// client handle are globals.
std::vector<Activation> g_activations;
HWND g_client = nullptr;

// The client is made inside WM_CREATE, so g_client is set by the time the frame's CreateWindowExW
// returns. Messages sent before that reach DefFrameProcW with a null client.
LRESULT FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        // No Window menu is given, so the client has none to list its children in.
        CLIENTCREATESTRUCT ccs { nullptr, kFirstChild };
        // The size can be zero because DefFrameProcW fits the client to the frame on WM_SIZE.
        g_client = CreateWindowExW(WS_EX_CLIENTEDGE, u"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0,
            frame, nullptr, nullptr, &ccs);
        // Returning -1 from WM_CREATE makes the frame's creation fail, which SetUp then reports.
        return g_client ? 0 : -1;
    }
    return DefFrameProcW(frame, g_client, message, wParam, lParam);
}

LRESULT ChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MDIACTIVATE)
        g_activations.push_back({ child, reinterpret_cast<HWND>(wParam), reinterpret_cast<HWND>(lParam) });
    // The notice is passed on after recording, since the default child procedure takes part in
    // activation.
    return DefMDIChildProcW(child, message, wParam, lParam);
}

class MdiTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        g_activations.clear();
        // Once per process, since the classes remain registered between tests. The second
        // registration reuses the structure with another procedure, name and brush.
        static bool registered = [] {
            WNDCLASSEXW c {};
            c.cbSize = sizeof c;
            c.lpfnWndProc = FrameProc;
            c.lpszClassName = u"MdiTestFrame";
            c.hbrBackground = reinterpret_cast<HBRUSH>(LONG_PTR(COLOR_3DFACE + 1));
            RegisterClassExW(&c);
            c.lpfnWndProc = ChildProc;
            c.lpszClassName = u"MdiTestChild";
            c.hbrBackground = reinterpret_cast<HBRUSH>(LONG_PTR(COLOR_WINDOW + 1));
            return RegisterClassExW(&c) != 0;
        }();
        ASSERT_TRUE(registered);
        m_frame = CreateWindowExW(0, u"MdiTestFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 50, 40, 700, 500,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
        ASSERT_NE(g_client, nullptr);
        SetActiveWindow(m_frame);
        // Handles what creation and activation left in the queue, so a test starts from its own
        // input.
        Pump();
    }
    void TearDown() override
    {
        // Destroying the frame takes the client and the document windows with it.
        if (IsWindow(m_frame))
            DestroyWindow(m_frame);
        // The next frame receives messages before its WM_CREATE, and these must not be passed on
        // with the dead client's handle.
        g_client = nullptr;
        DesktopTest::TearDown();
    }

    // The default position and size let the client cascade the child. The structure can live on
    // the stack because SendMessageW returns after the child is made; the result is null if that
    // failed.
    HWND NewChild(const char16_t* title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE)
    {
        MDICREATESTRUCTW mcs { u"MdiTestChild", title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, style, 0 };
        return reinterpret_cast<HWND>(SendMessageW(g_client, WM_MDICREATE, 0, LPARAM(&mcs)));
    }
    // Passing null for maximized asks for the active child alone.
    static HWND Active(BOOL* maximized = nullptr)
    {
        return reinterpret_cast<HWND>(SendMessageW(g_client, WM_MDIGETACTIVE, 0, LPARAM(maximized)));
    }
    static UINT Id(HWND w) { return UINT(GetWindowLongPtrW(w, GWLP_ID)); }
    // The frame's own loop: the MDI keys first.
    static void Loop()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateMDISysAccel(g_client, &msg)) {
                // Reached when the message was no MDI key. A translated Ctrl+F6 must not also
                // arrive at the child as an ordinary key.
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
    }

    HWND m_frame = nullptr;
};

TEST_F(MdiTest, ChildrenCascadeTakeConsecutiveIdsAndTheNewestIsActive)
{
    HWND a = NewChild(u"A");
    HWND b = NewChild(u"B");
    HWND c = NewChild(u"C");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Id(a), kFirstChild);
    EXPECT_EQ(Id(b), kFirstChild + 1);
    EXPECT_EQ(Id(c), kFirstChild + 2);
    EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_MDICHILD);
    // Starts as TRUE so that the check below shows the client wrote the flag.
    BOOL maximized = TRUE;
    EXPECT_EQ(Active(&maximized), c);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(GetWindow(g_client, GW_CHILD), c) << "the active child is on top";
    EXPECT_EQ(GetFocus(), c);
    // Cascaded from the client's corner, one caption apart.
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    // The step is the caption height plus the frame thickness, and it is the same to the right and
    // downwards.
    EXPECT_EQ(rb.left - ra.left, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
    EXPECT_EQ(rb.top - ra.top, rb.left - ra.left);

    // Closing the active one activates the next and closes the gap in the ids.
    g_activations.clear();
    // The close is sent, not posted, so C is gone and B active when the call returns.
    SendMessageW(c, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(Active(), b);
    // C hears first that it loses activation to B, then B that it takes over from C. Further
    // notices may follow, hence at least two.
    ASSERT_GE(g_activations.size(), 2u);
    EXPECT_EQ(g_activations[0].window, c);
    EXPECT_EQ(g_activations[0].activated, b);
    EXPECT_EQ(g_activations[1].window, b);
    EXPECT_EQ(g_activations[1].deactivated, c);
    // A held the first id and B the one after it; with A gone, B moves down from 0xFF01 to 0xFF00.
    SendMessageW(g_client, WM_MDIDESTROY, WPARAM(a), 0);
    EXPECT_EQ(Id(b), kFirstChild);
    DestroyWindow(b); // directly: the client forgets it
    EXPECT_EQ(Active(), nullptr);

    // A child made hidden waits for its creator to show and activate it.
    HWND hidden = NewChild(u"H", WS_OVERLAPPEDWINDOW);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(Active(), nullptr);
    ShowWindow(hidden, SW_SHOW);
    // Showing the child does not by itself count as activating it here, so the creator asks for
    // that explicitly.
    SendMessageW(g_client, WM_MDIACTIVATE, WPARAM(hidden), 0);
    EXPECT_EQ(Active(), hidden);
}

TEST_F(MdiTest, APressInsideAnInactiveChildActivatesIt)
{
    HWND a = NewChild(u"A");
    HWND b = NewChild(u"B");
    // A control inside A: the press lands on it, not on A itself.
    HWND inner = CreateWindowExW(0, u"MdiTestChild", u"", WS_CHILD | WS_VISIBLE, 10, 10, 60, 30, a, nullptr, nullptr, nullptr);
    Pump();
    // B, the newer child, must be active first or the press would have nothing to change.
    ASSERT_EQ(Active(), b);
    // Where A shows from under B: its left edge below the cascade.
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    ASSERT_LT(ra.left, rb.left);
    g_activations.clear();
    POINT innerAt = testkit::ClientPoint(inner, 5, 5);
    // B lies on top, shifted right by one cascade step. The point must be left of B's edge, or the
    // click would hit B and prove nothing.
    ASSERT_LT(innerAt.x, rb.left) << "the inner window shows beside B";
    testkit::Click(innerAt);
    Loop();
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(GetWindow(g_client, GW_CHILD), a);
    // Exactly one switch: B is told it loses activation, then A that it gains it. The inner window
    // shares ChildProc but gets no notice, as it is not a child of the client.
    ASSERT_EQ(g_activations.size(), 2u);
    EXPECT_EQ(g_activations[0].window, b);
    EXPECT_EQ(g_activations[1].window, a);
    EXPECT_EQ(g_activations[1].deactivated, b);
    EXPECT_EQ(GetActiveWindow(), m_frame) << "the frame stays the active window";
    // Another press in the active child activates nothing again.
    g_activations.clear();
    // A is now on top, so a point further in is no longer covered by B. The list was cleared, so
    // it stays empty unless the press activates again.
    testkit::Click(testkit::ClientPoint(a, 100, 100));
    Loop();
    EXPECT_TRUE(g_activations.empty());
}

TEST_F(MdiTest, AMaximisedChildCoversTheClientAndTheNextOneTakesItOver)
{
    HWND a = NewChild(u"A");
    HWND b = NewChild(u"B");
    SendMessageW(g_client, WM_MDIMAXIMIZE, WPARAM(b), 0);
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), b);
    EXPECT_TRUE(maximized);
    // The child's client area is the MDI client's; its frame and caption lie outside it.
    RECT clientArea, childClient, childWindow;
    GetClientRect(g_client, &clientArea);
    GetClientRect(b, &childClient);
    EXPECT_EQ(childClient.right, clientArea.right);
    EXPECT_EQ(childClient.bottom, clientArea.bottom);
    POINT origin { 0, 0 };
    // The two client areas have different parents, so their origins are compared in screen
    // coordinates.
    ClientToScreen(b, &origin);
    POINT clientOrigin { 0, 0 };
    ClientToScreen(g_client, &clientOrigin);
    EXPECT_EQ(origin.x, clientOrigin.x);
    EXPECT_EQ(origin.y, clientOrigin.y);
    GetWindowRect(b, &childWindow);
    // The top edge lies at least one caption height above the client's origin. With an origin at y
    // 100 and a caption of 20, it has to be 80 or less.
    EXPECT_LT(childWindow.top, clientOrigin.y - GetSystemMetrics(SM_CYCAPTION) + 1);

    // Ctrl+F6: A becomes active and maximised, B is restored behind it.
    testkit::Key(VK_F6, testkit::Ctrl);
    Loop();
    // The flag was TRUE before the switch as well, so IsZoomed is checked on both children to show
    // that the state really moved.
    EXPECT_EQ(Active(&maximized), a);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_FALSE(IsZoomed(b));

    // The frame grows: the maximised child follows the client.
    SetWindowPos(m_frame, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(g_client, &clientArea);
    GetClientRect(a, &childClient);
    EXPECT_EQ(childClient.right, clientArea.right);
    EXPECT_EQ(childClient.bottom, clientArea.bottom);

    SendMessageW(g_client, WM_MDIRESTORE, WPARAM(a), 0);
    // Called for the flag alone; the handle it returns is not needed.
    Active(&maximized);
    EXPECT_FALSE(maximized);
    EXPECT_FALSE(IsZoomed(a));
}

TEST_F(MdiTest, CtrlF6WalksEveryChildAndCtrlF4ClosesTheActiveOne)
{
    HWND a = NewChild(u"A");
    HWND b = NewChild(u"B");
    HWND c = NewChild(u"C");
    std::vector<HWND> seen;
    for (int i = 0; i < 3; ++i) {
        testkit::Key(VK_F6, testkit::Ctrl);
        Loop();
        seen.push_back(Active());
    }
    // Each step sends the child being left to the bottom. From top to bottom, C B A becomes B A C,
    // then A C B, then C B A again. Merely raising the next child would swap the same two for
    // ever.
    EXPECT_EQ(seen, (std::vector<HWND> { b, a, c })) << "each child once, back to the first";
    testkit::Key(VK_F6, testkit::Ctrl | testkit::Shift);
    Loop();
    // The order is C B A again at this point, and the reverse step brings up the last of them.
    EXPECT_EQ(Active(), a) << "backwards: the bottom one";
    testkit::Key(VK_F4, testkit::Ctrl);
    Loop();
    EXPECT_FALSE(IsWindow(a));
    EXPECT_NE(Active(), nullptr);
    // A held the first id. After it closes, B goes from 0xFF01 to 0xFF00 and C from 0xFF02 to
    // 0xFF01.
    EXPECT_EQ(Id(b), kFirstChild);
    EXPECT_EQ(Id(c), kFirstChild + 1);
}

TEST_F(MdiTest, SetMenuAnswersTheFramesOldMenuAndAWindowMenuCommandActivatesAChild)
{
    HMENU first = CreateMenu();
    HMENU second = CreateMenu();
    // The frame was created without a menu, so the old one reported is null.
    EXPECT_EQ(SendMessageW(g_client, WM_MDISETMENU, WPARAM(first), 0), 0);
    EXPECT_EQ(GetMenu(m_frame), first);
    EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(g_client, WM_MDISETMENU, WPARAM(second), 0)), first);
    EXPECT_EQ(GetMenu(m_frame), second);
    // A menu attached to a window is destroyed along with it. Detaching the second one first
    // leaves both for the test to destroy, once each.
    SetMenu(m_frame, nullptr);
    DestroyMenu(first);
    DestroyMenu(second);

    HWND a = NewChild(u"A");
    NewChild(u"B");
    // FrameProc hands the command to DefFrameProcW, which takes an id in the children's range as a
    // request to activate that child. A has the first id, while B is active as the newer one.
    SendMessageW(m_frame, WM_COMMAND, kFirstChild, 0);
    EXPECT_EQ(Active(), a);
}

TEST_F(MdiTest, TheFrameGivesItsClientAreaToTheClient)
{
    RECT frameClient, client;
    GetClientRect(m_frame, &frameClient);
    GetWindowRect(g_client, &client);
    // The client's outer rectangle counts, including its sunken edge. It is in screen coordinates,
    // so sizes are compared; the frame's client rectangle starts at 0, which makes its right and
    // bottom the size.
    EXPECT_EQ(client.right - client.left, frameClient.right);
    EXPECT_EQ(client.bottom - client.top, frameClient.bottom);
}

} // namespace

TEST_F(MdiTest, AMaximisedActiveChildShowsItsTitleInTheFramesUntilRestored)
{
    // Reads the title afresh at each call, as the steps below keep changing it.
    auto frameTitle = [&] {
        WCHAR text[128] {};
        GetWindowTextW(m_frame, text, 128);
        return std::u16string(text);
    };
    HWND first = NewChild(u"First");
    HWND second = NewChild(u"Second");
    // Having an active child is not enough: its title is added only once it is maximised.
    EXPECT_EQ(frameTitle(), u"Frame");
    SendMessage(g_client, WM_MDIMAXIMIZE, WPARAM(second), 0);
    EXPECT_EQ(frameTitle(), u"Frame - [Second]");
    // The frame's title follows a rename at once, with no messages pumped in between.
    SetWindowTextW(second, u"Renamed");
    EXPECT_EQ(frameTitle(), u"Frame - [Renamed]");
    // The maximised state and the title move to the next active child.
    SendMessage(g_client, WM_MDIACTIVATE, WPARAM(first), 0);
    EXPECT_EQ(frameTitle(), u"Frame - [First]");
    SendMessage(g_client, WM_MDIRESTORE, WPARAM(first), 0);
    EXPECT_EQ(frameTitle(), u"Frame");
    // Maximised again so that the frame's title carries a child's name when the children are
    // destroyed, and has to lose it with the last one.
    SendMessage(g_client, WM_MDIMAXIMIZE, WPARAM(first), 0);
    SendMessage(g_client, WM_MDIDESTROY, WPARAM(first), 0);
    SendMessage(g_client, WM_MDIDESTROY, WPARAM(second), 0);
    EXPECT_EQ(frameTitle(), u"Frame") << "the last child gone";
}
