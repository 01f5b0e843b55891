// The tab workspace on a private X server: a frame with three MDI children under tabs, driven by
// the server's own pointer and keyboard (XTest).

#include "platform/user/x11/xvfb_tests/XvfbFixture.h"

#include "platform/framework/MdiWnd.h"
#include "toolkit/tabs/TabClientWnd.h"

namespace xvfb_test {
namespace {

class TabWorkspaceX11Test : public XvfbTest {
protected:
    void TearDown() override
    {
        if (m_frame && ::IsWindow(m_frame->m_hWnd))
            m_frame->DestroyWindow();
        XvfbTest::TearDown();
    }

    // The frame's loop with the MDI keys, until the server and the queue are quiet.
    void Loop()
    {
        for (int i = 0; i < 6; ++i) {
            XSync(m_driver, False);
            platform::x11::X11SyncForTesting();
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                if (!TranslateMDISysAccel(m_frame->m_hWndMDIClient, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
        }
    }
    HWND Active() const
    {
        return reinterpret_cast<HWND>(SendMessageW(m_frame->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0));
    }
    // A point of the client window in screen coordinates.
    POINT OnScreen(CPoint point) const
    {
        POINT p = point;
        ClientToScreen(m_client.m_hWnd, &p);
        return p;
    }
    POINT TabCentre(int group, int tab) const
    {
        return OnScreen(m_client.GetWorkspace(group)->GetItem(tab)->GetRect().CenterPoint());
    }
    void Drag(POINT from, POINT to)
    {
        MoveTo(from.x, from.y);
        Button(1, true);
        for (int step = 1; step <= 4; ++step)
            MoveTo(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
        Button(1, false);
        Loop();
    }

    CMDIFrameWnd* m_frame = nullptr;
    CJQWTabClientWnd m_client;
};

TEST_F(TabWorkspaceX11Test, AcceptanceClickKeysDragAndCloseOnTheServer)
{
    m_frame = new CMDIFrameWnd;
    ASSERT_TRUE(m_frame->CreateEx(0, nullptr, u"Vornalt - documents", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 60, 640,
        460, nullptr, nullptr));
    SetActiveWindow(m_frame->m_hWnd);
    std::vector<HWND> docs;
    // Documents with a window-coloured page, as a view would paint it.
    const LPCWSTR documentClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr,
        reinterpret_cast<HBRUSH>(LONG_PTR(COLOR_WINDOW + 1)));
    for (const char16_t* title : { u"holiday.stack", u"portraits.stack", u"web.stack" }) {
        auto* doc = new CMDIChildWnd;
        ASSERT_TRUE(doc->Create(documentClass, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, m_frame));
        docs.push_back(doc->m_hWnd);
    }
    ASSERT_TRUE(m_client.Attach(m_frame, TRUE));
    Settle();
    Loop();
    ASSERT_EQ(m_client.GetWorkspaceCount(), 1);
    ASSERT_EQ(m_client.GetWorkspace(0)->GetItemCount(), 3);
    ASSERT_EQ(Active(), docs[2]);

    // The strip is on the server: the header beyond the tabs is plain, each tab shows its caption.
    const Image start = Capture(XOf(m_frame->m_hWnd));
    WritePng("tab_workspace_start.png", start);
    RECT frameRect;
    GetWindowRect(m_frame->m_hWnd, &frameRect);
    const CJQWTabClientWnd::CWorkspace* group = m_client.GetWorkspace(0);
    auto inked = [&](const CRect& client, DWORD plain) {
        int count = 0;
        for (int y = client.top; y < client.bottom; ++y)
            for (int x = client.left; x < client.right; ++x) {
                const POINT p = OnScreen(CPoint(x, y));
                count += start.At(p.x - frameRect.left, p.y - frameRect.top) != plain ? 1 : 0;
            }
        return count;
    };
    const CRect header = group->m_rcHeaderRect;
    const POINT corner = OnScreen(CPoint(header.right - 40, header.CenterPoint().y));
    const DWORD plain = start.At(corner.x - frameRect.left, corner.y - frameRect.top);
    EXPECT_EQ(inked(CRect(header.right - 40, header.top + 4, header.right - 30, header.bottom - 4), plain), 0);
    for (int i = 0; i < group->GetItemCount(); ++i) {
        CRect tab = group->GetItem(i)->GetRect();
        tab.DeflateRect(4, 4);
        EXPECT_GT(inked(tab, plain), 20) << "tab " << i;
    }

    // A click on the first tab activates its child.
    POINT first = TabCentre(0, 0);
    Click(first.x, first.y);
    Loop();
    EXPECT_EQ(Active(), docs[0]);
    EXPECT_EQ(m_client.GetWorkspace(0)->GetCurSel(), 0);

    // Ctrl+F6 moves the selection with the activation.
    const unsigned control = XKeysymToKeycode(m_driver, XK_Control_L), f6 = XKeysymToKeycode(m_driver, XK_F6);
    Key(control, true);
    Tap(f6);
    Key(control, false);
    Loop();
    EXPECT_NE(Active(), docs[0]);
    ASSERT_NE(m_client.GetWorkspace(0)->GetSelectedItem(), nullptr);
    EXPECT_EQ(m_client.GetWorkspace(0)->GetSelectedItem()->GetHandle(), Active());

    // A tab dropped 10 px above the group's bottom makes a second group below.
    const CRect whole = m_client.GetWorkspace(0)->m_rcControl;
    HWND moved = m_client.GetWorkspace(0)->GetItem(1)->GetHandle();
    Drag(TabCentre(0, 1), OnScreen(CPoint(whole.CenterPoint().x, whole.bottom - 10)));
    ASSERT_EQ(m_client.GetWorkspaceCount(), 2);
    EXPECT_TRUE(m_client.IsHorizSplitting());
    ASSERT_EQ(m_client.GetWorkspace(1)->GetItemCount(), 1);
    EXPECT_EQ(m_client.GetWorkspace(1)->GetItem(0)->GetHandle(), moved);
    EXPECT_EQ(Active(), moved);
    RECT placed;
    GetWindowRect(moved, &placed);
    const CRect lower = m_client.GetWorkspace(1)->m_rcClient;
    EXPECT_EQ(CPoint(placed.left, placed.top), CPoint(OnScreen(lower.TopLeft()))) << "the child fills the new group's page";
    WritePng("tab_workspace_groups.png", Capture(XOf(m_frame->m_hWnd)));

    // The close button of the upper group closes its selected child only.
    CJQWTabClientWnd::CWorkspace* upper = m_client.GetWorkspace(0);
    HWND doomed = upper->GetSelectedItem()->GetHandle();
    const CRect closeRect = upper->FindNavigateButton(jqwNavigateButtonClose)->GetRect();
    ASSERT_FALSE(closeRect.IsRectEmpty());
    const POINT close = OnScreen(closeRect.CenterPoint());
    Click(close.x, close.y);
    Loop();
    EXPECT_FALSE(IsWindow(doomed));
    int alive = 0;
    for (HWND doc : docs)
        alive += IsWindow(doc) ? 1 : 0;
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(m_client.FindItemByWindow(doomed), nullptr);
    EXPECT_EQ(m_client.GetWorkspace(0)->GetItemCount() + (m_client.GetWorkspaceCount() > 1 ? m_client.GetWorkspace(1)->GetItemCount() : 0), 2);
}

} // namespace
} // namespace xvfb_test
