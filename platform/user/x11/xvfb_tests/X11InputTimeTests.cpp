// Input through a real X server timed by the server: two presses are a double click by the
// times the server gave them, however late the program reads them.

#include "XvfbFixture.h"

#include "platform/user/Cursors.h"
#include "platform/user/Input.h"

#include <gtest/gtest.h>

#include <vector>

namespace xvfb_test {
namespace {

std::vector<UINT>& Presses()
{
    static std::vector<UINT> presses;
    return presses;
}

LRESULT ClickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
        Presses().push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

class X11EventTimeTest : public XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        static ATOM atom = [] {
            WNDCLASSEXW c {};
            c.cbSize = sizeof c;
            c.style = CS_DBLCLKS;
            c.lpfnWndProc = ClickProc;
            c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            c.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
            c.lpszClassName = u"X11Clicks";
            return RegisterClassExW(&c);
        }();
        ASSERT_NE(atom, 0);
        m_window = CreateWindowExW(0, u"X11Clicks", u"Clicks", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 240, nullptr,
            nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        SetActiveWindow(m_window);
        Settle();
        POINT p { 60, 60 };
        ClientToScreen(m_window, &p);
        m_at = p;
        MoveTo(int(p.x), int(p.y));
        Settle();
        Presses().clear();
    }
    void TearDown() override
    {
        if (m_window && IsWindow(m_window))
            DestroyWindow(m_window);
        XvfbTest::TearDown();
    }

    // A press and release of the left button, the press `delay` ms after the driver's last
    // request by the server's clock.
    void ServerClick(unsigned long delay = 0)
    {
        XTestFakeButtonEvent(m_driver, 1, True, delay);
        XTestFakeButtonEvent(m_driver, 1, False, 0);
        XSync(m_driver, False);
    }

    HWND m_window = nullptr;
    POINT m_at {};
};

} // namespace

// Two quick clicks the program reads only after a pause (a busy program under load): one
// double click, timed by the server.
TEST_F(X11EventTimeTest, TwoQuickClicksReadLateAreADoubleClick)
{
    ServerClick();
    Settle();
    ASSERT_EQ(Presses(), std::vector<UINT>({ WM_LBUTTONDOWN }));
    ServerClick();
    // The program's clock moves on past the double-click time before it looks again.
    Clock().Advance(GetDoubleClickTime() + 200);
    Settle();
    EXPECT_EQ(Presses(), std::vector<UINT>({ WM_LBUTTONDOWN, WM_LBUTTONDBLCLK }));
}

// Two clicks further apart by the server's clock than the double-click time, read at once:
// two clicks, not a double click.
TEST_F(X11EventTimeTest, TwoSlowClicksReadTogetherAreTwoClicks)
{
    ServerClick();
    ServerClick(GetDoubleClickTime() + 200);
    Settle();
    EXPECT_EQ(Presses(), std::vector<UINT>({ WM_LBUTTONDOWN, WM_LBUTTONDOWN }));
}

} // namespace xvfb_test
