// The X11 back end under a window manager of the test's own: the driver holds the root's
// substructure as a manager does, maps and places the windows as they ask, and changes their
// _NET_WM_STATE when the test says so. The order of the manager's steps against the back end's
// reading of them is the test's to choose, as a loaded machine may choose it.

#include "XvfbFixture.h"

#include <gtest/gtest.h>

namespace xvfb_test {
namespace {

// How many maximises the window that takes none was asked for.
int s_maximizesRefused = 0;

class X11ManagedStateTest : public XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        static ATOM atom = [] {
            WNDCLASSEXW c {};
            c.cbSize = sizeof c;
            c.lpfnWndProc = DefWindowProcW;
            c.lpszClassName = u"X11Managed";
            return RegisterClassExW(&c);
        }();
        ASSERT_NE(atom, 0);
        // Announced as a manager announces itself, and holding the root's substructure.
        const Window root = DefaultRootWindow(m_driver);
        m_check = XCreateSimpleWindow(m_driver, root, -10, -10, 1, 1, 0, 0, 0);
        const long check = long(m_check);
        for (Window w : { root, m_check })
            XChangeProperty(m_driver, w, AtomNamed("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&check), 1);
        XSelectInput(m_driver, root, SubstructureRedirectMask);
        XSync(m_driver, False);
    }
    void TearDown() override
    {
        if (m_window && IsWindow(m_window))
            DestroyWindow(m_window);
        XvfbTest::TearDown();
    }

    // The back end and the manager in line: what the back end asked is served, and what the
    // manager did is read, until neither has more to say.
    void Serve()
    {
        for (int round = 0; round < 6; ++round) {
            Settle();
            while (XPending(m_driver)) {
                XEvent e {};
                XNextEvent(m_driver, &e);
                Handle(e);
            }
            XSync(m_driver, False);
        }
    }

    // The manager's own maximised state of the window, as it writes it.
    void SetManagerMaximised(Window w, bool maximised)
    {
        if (!maximised) {
            XDeleteProperty(m_driver, w, AtomNamed("_NET_WM_STATE"));
            return;
        }
        const long states[] = { long(AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT")), long(AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ")) };
        XChangeProperty(m_driver, w, AtomNamed("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(states), 2);
    }

    // What a pager sends the manager: drop (0), add (1) or toggle (2) the window's maximised state.
    void PagerRequest(Window w, long action)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = AtomNamed("_NET_WM_STATE");
        e.xclient.format = 32;
        e.xclient.data.l[0] = action;
        e.xclient.data.l[1] = long(AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT"));
        e.xclient.data.l[2] = long(AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ"));
        e.xclient.data.l[3] = 2; // a pager
        XSendEvent(m_driver, DefaultRootWindow(m_driver), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    HWND m_window = nullptr;
    // The requests of the application (the back end) that the manager let go of its maximise.
    int m_letGoRequests = 0;
    // Whether the manager does what such a request asks when it comes.
    bool m_lettingGo = false;

private:
    void Handle(const XEvent& e)
    {
        switch (e.type) {
        case MapRequest:
            XMapWindow(m_driver, e.xmaprequest.window);
            break;
        case ConfigureRequest: {
            const XConfigureRequestEvent& r = e.xconfigurerequest;
            XWindowChanges c {};
            c.x = r.x;
            c.y = r.y;
            c.width = r.width;
            c.height = r.height;
            c.border_width = r.border_width;
            XConfigureWindow(m_driver, r.window, unsigned(r.value_mask) & (CWX | CWY | CWWidth | CWHeight | CWBorderWidth), &c);
            break;
        }
        case ClientMessage:
            if (e.xclient.message_type == AtomNamed("_NET_WM_STATE") && e.xclient.data.l[0] == 0 && e.xclient.data.l[3] == 1) {
                ++m_letGoRequests;
                if (m_lettingGo)
                    SetManagerMaximised(e.xclient.window, false);
            }
            break;
        default:
            break;
        }
    }

    Window m_check = 0;
};

// The manager maximised the window, which took the maximise over and asked the manager to let
// go. A pager's toggle comes before the back end saw the manager let go: the manager lets go and
// maximises again for the toggle, and by the time the back end reads the state it says maximised
// as before. That maximise is the toggle's: the window asks the manager to let go of it too, and
// the toggle, done, gives the window its place back.
TEST_F(X11ManagedStateTest, APagersToggleWhileTheManagerLetsGoOfAMaximiseRestoresTheWindow)
{
    m_window = CreateWindowExW(0, u"X11Managed", u"Managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400, 300, nullptr,
        nullptr, nullptr, nullptr);
    Serve();
    const Window w = XOf(m_window);
    ASSERT_NE(w, 0u);
    RECT normal {};
    GetWindowRect(m_window, &normal);

    SetManagerMaximised(w, true);
    Serve();
    ASSERT_TRUE(IsZoomed(m_window)) << "the window did not follow the manager's maximise";
    ASSERT_EQ(m_letGoRequests, 1) << "the window did not ask the manager to let go";

    PagerRequest(w, 2);
    SetManagerMaximised(w, false);
    SetManagerMaximised(w, true);
    XSync(m_driver, False);
    m_lettingGo = true;
    Serve();
    EXPECT_EQ(m_letGoRequests, 2) << "the manager's maximise for the toggle was ignored";
    EXPECT_FALSE(IsZoomed(m_window)) << "the toggle left the window maximised";
    RECT now {};
    GetWindowRect(m_window, &now);
    EXPECT_TRUE(now.left == normal.left && now.top == normal.top && now.right == normal.right && now.bottom == normal.bottom)
        << now.left << "," << now.top << " " << now.right - now.left << "x" << now.bottom - now.top;
    EXPECT_TRUE(Property(w, "_NET_WM_STATE").empty()) << "the manager still holds the window maximised";
}

// The manager placed the window once (its own placement, followed by the window); then the window
// was moved away and back by the program. A maximise by the manager now, its state seen before its
// placement, keeps the place the window has as the one to restore to: the manager's old placement
// says nothing of where the window was before this maximise.
TEST_F(X11ManagedStateTest, AMaximiseByTheManagerRestoresToWhereTheWindowWasNotToAnOldPlacement)
{
    m_window = CreateWindowExW(0, u"X11Managed", u"Managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400, 300, nullptr,
        nullptr, nullptr, nullptr);
    Serve();
    const Window w = XOf(m_window);
    ASSERT_NE(w, 0u);
    m_lettingGo = true;

    XMoveResizeWindow(m_driver, w, 300, 200, 400, 300);
    Serve();
    RECT placed {};
    GetWindowRect(m_window, &placed);
    ASSERT_EQ(placed.left, 300) << "the window did not follow the manager's placement";
    SetWindowPos(m_window, nullptr, 500, 400, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    Serve();
    SetWindowPos(m_window, nullptr, 300, 200, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    Serve();

    SetManagerMaximised(w, true);
    Serve();
    ASSERT_TRUE(IsZoomed(m_window)) << "the window did not follow the manager's maximise";
    SendMessageW(m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
    Serve();
    RECT now {};
    GetWindowRect(m_window, &now);
    EXPECT_TRUE(now.left == 300 && now.top == 200 && now.right - now.left == 400 && now.bottom - now.top == 300)
        << now.left << "," << now.top << " " << now.right - now.left << "x" << now.bottom - now.top;
    EXPECT_EQ(Geometry(w).left, 300);
    EXPECT_EQ(Geometry(w).top, 200);
}

// The manager maximised the window: its state is read before its maximised placement, and that
// placement is read before the window has maximised itself as it then asked. The placement is the
// manager's maximise, not a place of the window's own: a pager's toggle afterwards gives the
// window back the place it had before the manager's maximise.
TEST_F(X11ManagedStateTest, AManagersMaximisedPlacementReadBeforeTheWindowMaximisedIsNotWhereItRestoresTo)
{
    m_window = CreateWindowExW(0, u"X11Managed", u"Managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400, 300, nullptr,
        nullptr, nullptr, nullptr);
    Serve();
    const Window w = XOf(m_window);
    ASSERT_NE(w, 0u);
    m_lettingGo = true;

    SetManagerMaximised(w, true);
    XMoveResizeWindow(m_driver, w, 0, 0, 1280, 1024);
    Serve();
    ASSERT_TRUE(IsZoomed(m_window)) << "the window did not follow the manager's maximise";

    PagerRequest(w, 2);
    SetManagerMaximised(w, true);
    Serve();
    EXPECT_FALSE(IsZoomed(m_window)) << "the toggle left the window maximised";
    RECT now {};
    GetWindowRect(m_window, &now);
    EXPECT_TRUE(now.left == 100 && now.top == 80 && now.right - now.left == 400 && now.bottom - now.top == 300)
        << now.left << "," << now.top << " " << now.right - now.left << "x" << now.bottom - now.top;
    const RECT shown = Geometry(w);
    EXPECT_TRUE(shown.left == 100 && shown.top == 80 && shown.right - shown.left == 400 && shown.bottom - shown.top == 300)
        << shown.left << "," << shown.top << " " << shown.right - shown.left << "x" << shown.bottom - shown.top;
    EXPECT_TRUE(Property(w, "_NET_WM_STATE").empty()) << "the manager still holds the window maximised";
}

// A pager had the manager maximise the window and at once asks it to drop or toggle that
// maximise. The back end reads the manager's maximise and then the pager's request before the
// window has maximised as it asked: the request counts against the maximise on its way, and the
// window ends where the last request puts it, back at its place.
TEST_F(X11ManagedStateTest, APagersDropOrToggleReadBeforeTheWindowMaximisedRestoresIt)
{
    m_lettingGo = true;
    for (const long action : { 0L, 2L }) {
        SCOPED_TRACE(action);
        if (m_window)
            DestroyWindow(m_window);
        m_window = CreateWindowExW(0, u"X11Managed", u"Managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400, 300,
            nullptr, nullptr, nullptr, nullptr);
        Serve();
        const Window w = XOf(m_window);
        ASSERT_NE(w, 0u);

        SetManagerMaximised(w, true);
        PagerRequest(w, action);
        Settle();
        // The manager, slower than the window, lets go of its maximise for the request.
        SetManagerMaximised(w, false);
        Serve();
        EXPECT_FALSE(IsZoomed(m_window)) << "the window stayed maximised";
        RECT now {};
        GetWindowRect(m_window, &now);
        EXPECT_TRUE(now.left == 100 && now.top == 80 && now.right - now.left == 400 && now.bottom - now.top == 300)
            << now.left << "," << now.top << " " << now.right - now.left << "x" << now.bottom - now.top;
        EXPECT_TRUE(Property(w, "_NET_WM_STATE").empty()) << "the manager still holds the window maximised";
    }
}

// The manager maximised a window that does not take the maximise the back end then asks of it
// (its procedure keeps it as it is). Once the window has answered, the request is over: the
// manager's later placements are the window's own again and followed, and a maximise by the
// manager after them is asked of the window anew.
TEST_F(X11ManagedStateTest, AMaximiseTheWindowDoesNotTakeLeavesTheManagersLaterPlacementsFollowed)
{
    static ATOM atom = [] {
        WNDCLASSEXW c {};
        c.cbSize = sizeof c;
        c.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MAXIMIZE) {
                ++s_maximizesRefused;
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        };
        c.lpszClassName = u"X11NeverMaximized";
        return RegisterClassExW(&c);
    }();
    ASSERT_NE(atom, 0);
    m_window = CreateWindowExW(0, u"X11NeverMaximized", u"Managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400, 300,
        nullptr, nullptr, nullptr, nullptr);
    Serve();
    const Window w = XOf(m_window);
    ASSERT_NE(w, 0u);
    m_lettingGo = true;
    s_maximizesRefused = 0;

    SetManagerMaximised(w, true);
    Serve();
    ASSERT_EQ(s_maximizesRefused, 1) << "the window was not asked to maximise";
    ASSERT_FALSE(IsZoomed(m_window));

    XMoveResizeWindow(m_driver, w, 300, 200, 500, 350);
    Serve();
    RECT now {};
    GetWindowRect(m_window, &now);
    EXPECT_TRUE(now.left == 300 && now.top == 200 && now.right - now.left == 500 && now.bottom - now.top == 350)
        << "the manager's placement was not followed: " << now.left << "," << now.top << " " << now.right - now.left << "x"
        << now.bottom - now.top;

    SetManagerMaximised(w, true);
    Serve();
    EXPECT_EQ(s_maximizesRefused, 2) << "the manager's next maximise was not asked of the window";
}

} // namespace
} // namespace xvfb_test
