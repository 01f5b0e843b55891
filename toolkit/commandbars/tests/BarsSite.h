#pragma once
// The program's main window as tests of its bars build it: a frame that hands every message to
// its command bars first, with a manager, its dock bars and a look, torn down in the order the
// program closes.
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"

#include <gtest/gtest.h>

#include <vector>

namespace barstest {

// The first point of the bar's middle row, from its reading start, that no control covers (in
// client coordinates; x is -1 when the controls cover the whole row): a spot of the bar itself,
// such as its gripper.
inline CPoint FreeSpotOf(CJQWCommandBar* bar)
{
    CRect client;
    bar->GetClientRect(&client);
    CPoint spot(-1, client.CenterPoint().y);
    for (int x = client.left; x < client.right && spot.x < 0; ++x)
        if (!bar->GetControls()->HitTest(CPoint(x, spot.y)))
            spot.x = x;
    return spot;
}

class SiteFrame : public CFrameWnd {
public:
    BOOL PreTranslateMessage(MSG* msg) override
    {
        return (m_bars && m_bars->PreTranslateFrameMessage(msg)) || CFrameWnd::PreTranslateMessage(msg);
    }
    CJQWCommandBars* m_bars = nullptr;
};

// The program's window: it handles the commands of its bars (those nobody handles are disabled).
class CommandSite : public SiteFrame {
    DECLARE_MESSAGE_MAP()
public:
    void OnCommandRange(UINT) { }
};

// A site that records the control notifications it gets and paints its client area in the face
// colour.
class NotifySite : public SiteFrame {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == JQWM_CONTROL_NOTIFY) {
            auto* record = reinterpret_cast<JQW_CONTROL_NOTIFY_RECORD*>(lParam);
            m_codes.push_back(record->code);
            return OnControlNotify(record);
        }
        if (message == WM_ERASEBKGND) {
            CRect client;
            GetClientRect(&client);
            ::FillRect(HDC(wParam), &client, ::GetSysColorBrush(COLOR_3DFACE));
            return TRUE;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    virtual LRESULT OnControlNotify(JQW_CONTROL_NOTIFY_RECORD*) { return 0; }
    std::vector<UINT> m_codes;
};

template <class Frame>
class SiteTest : public testkit::DesktopTest {
protected:
    // `frame` at `rect` as the main window (made active when `activate`), with a manager, its dock
    // bars and the look `theme`.
    void BuildSite(Frame* frame, const CRect& rect, int theme, bool activate = true)
    {
        m_frame = frame;
        ASSERT_TRUE(frame->Create(nullptr, u"Vornalt", WS_POPUP | WS_VISIBLE, rect));
        m_app.m_pMainWnd = frame;
        if (activate)
            ::SetActiveWindow(frame->GetSafeHwnd());
        m_bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
        frame->m_bars = m_bars;
        m_bars->SetSite(frame);
        m_bars->CreateDockBars();
        SetGlobalPaintTheme(theme)->RefreshMetrics();
    }
    void TearDown() override
    {
        GetMouseManager()->ClosePopups();
        if (m_frame)
            m_frame->m_bars = nullptr;
        if (m_bars)
            m_bars->InternalRelease();
        if (m_frame)
            m_frame->DestroyWindow();
        m_app.m_pMainWnd = nullptr;
        Pump();
        SetGlobalPaintTheme(0);
        DesktopTest::TearDown();
    }
    CWinApp m_app;
    Frame* m_frame = nullptr;
    CJQWCommandBars* m_bars = nullptr;
};

} // namespace barstest
