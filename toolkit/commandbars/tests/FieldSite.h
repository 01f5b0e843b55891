/*
 * Puts a test on a live toolbar: the fixture builds the frame with its command bars, adds the
 * toolbar and loads its accelerators. A test that changes controls calls Layout before it measures
 * or clicks, and Client turns a control's place into a point for the mouse. Notifications reach
 * the test through the callback in Site.
 */
#pragma once
// A site with the program's Standard toolbar (toolbar 151, accelerators 135) in the Whidbey look,
// for tests of the fields placed on it. The site records the control notifications it gets and
// may answer them.
#include "BarsSite.h"

#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "resources/StringTable.h"

#include <functional>
#include <vector>

namespace fieldtest {

class Site : public barstest::NotifySite {
public:
    // An empty std::function throws when called, so without an answer the notification returns 0.
    LRESULT OnControlNotify(JQW_CONTROL_NOTIFY_RECORD* record) override { return m_answer ? m_answer(record) : 0; }
    std::function<LRESULT(JQW_CONTROL_NOTIFY_RECORD*)> m_answer;
};

class FieldTest : public barstest::SiteTest<Site> {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102);
        BuildSite(new Site, CRect(20, 20, 620, 320), 4);
        // A fatal assertion inside BuildSite leaves that function alone; this check stops SetUp
        // before m_bars is used.
        ASSERT_FALSE(HasFatalFailure());
        m_toolBar = m_bars->AddToolBar(u"Standard", jqwBarTop);
        ASSERT_NE(m_toolBar, nullptr);
        ASSERT_TRUE(m_toolBar->LoadToolBar(151));
        m_bars->GetShortcutManager()->LoadAcceleratorResource(135);
    }
    void Layout()
    {
        m_toolBar->OnControlsChanged();
        m_frame->RecalcLayout();
        Pump();
        m_toolBar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
    }
    // The offsets count from the control's top left: with a rect starting at (30, 2), dx 5 and dy
    // 4 give client point (35, 6).
    POINT Client(const CJQWControl* control, int dx, int dy) const
    {
        const CRect rect = control->GetRect();
        return testkit::ClientPoint(m_toolBar->GetSafeHwnd(), rect.left + dx, rect.top + dy);
    }

    CJQWToolBar* m_toolBar = nullptr;
};

} // namespace fieldtest
