// What a site holds besides its bars: a rebar that takes the user's toolbars as bands, and the
// dock bars' reach of 20 pixels around them while a bar is dragged.
#include "toolkit/commandbars/ReBar.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/FrameWnd.h"
#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include "SavedBars.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SiteBarsTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        RegisterControlClasses();
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW, CRect(100, 100, 600, 500)));
        m_frame->ShowWindow(SW_SHOW);
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(m_frame);
        m_bars->CreateDockBars();
    }
    void TearDown() override
    {
        m_bars->InternalRelease();
        m_frame->DestroyWindow();
        m_rebar.reset(); // its window went with the frame; the object is the test's
        testkit::DesktopTest::TearDown();
    }
    CJQWReBar* MakeRebar()
    {
        auto* rebar = static_cast<CJQWReBar*>(RUNTIME_CLASS(CJQWReBar)->CreateObject());
        m_rebar.reset(rebar);
        EXPECT_TRUE(rebar->Create(m_frame));
        m_frame->RecalcLayout();
        return rebar;
    }
    static CRect RectOf(CWnd* window)
    {
        CRect r;
        window->GetWindowRect(&r);
        return r;
    }

    CFrameWnd* m_frame = nullptr;
    CJQWCommandBars* m_bars = nullptr;
    std::unique_ptr<CJQWReBar> m_rebar;
};

} // namespace

TEST_F(SiteBarsTest, AUserToolbarBecomesABandOfTheSitesRebarAndLeavesWithIt)
{
    CJQWReBar* rebar = MakeRebar();
    ASSERT_EQ(m_bars->GetRebar(), rebar);
    CJQWToolBar* custom = m_bars->CreateCustomToolBar(u"Custom 1", 0xE805, FALSE);
    ASSERT_NE(custom, nullptr);
    custom->GetControls()->Add(JQW_CONTROL_BUTTON, 400)->SetCaption(CString(u"Run"));

    ASSERT_EQ(rebar->GetBandCount(), 1);
    EXPECT_EQ(rebar->GetToolBar(0), custom);
    EXPECT_EQ(rebar->FindToolBarBand(custom), 0);
    REBARBANDINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_ID | RBBIM_STYLE;
    ASSERT_TRUE(rebar->SendMessage(RB_GETBANDINFOW, 0, LPARAM(&info)));
    EXPECT_EQ(info.wID, 0xE805u) << "the band carries the bar id";
    EXPECT_EQ(info.fStyle, RBBS_BREAK | RBBS_GRIPPERALWAYS);

    // In a band the bar can no longer be docked or floated and draws no gripper of its own.
    EXPECT_EQ(custom->GetDockBar(), nullptr);
    EXPECT_EQ(custom->GetFlags() & 0x1F, 0u);
    EXPECT_FALSE(custom->HasGripper());
    EXPECT_EQ(::GetParent(custom->GetSafeHwnd()), rebar->GetSafeHwnd());
    EXPECT_EQ(m_bars->GetDockBar(0)->GetCount(), 1) << "only the row end of an empty dock bar is left";

    // The frame gave the rebar the height of its band.
    const CRect bar = RectOf(custom), band = RectOf(rebar);
    EXPECT_GT(band.Height(), 0);
    EXPECT_EQ(band.Height(), bar.Height());

    // A toolbar that never went into the rebar leaves its bands alone.
    CJQWToolBar* plain = m_bars->AddToolBar(u"Plain", jqwBarTop);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(rebar->FindToolBarBand(plain), -1);
    m_bars->RemoveToolBar(plain);
    EXPECT_EQ(rebar->GetBandCount(), 1);

    m_bars->RemoveToolBar(custom);
    EXPECT_EQ(rebar->GetBandCount(), 0);
    EXPECT_EQ(RectOf(rebar).Height(), 0) << "the frame followed the rebar's new height";
}

TEST_F(SiteBarsTest, ASiteWithoutARebarTakesNoBands)
{
    // A rebar of the platform's own class is no toolkit rebar.
    CReBar foreign;
    ASSERT_TRUE(foreign.Create(m_frame));
    EXPECT_EQ(m_bars->GetRebar(), nullptr);
    CJQWToolBar* custom = m_bars->CreateCustomToolBar(u"Custom 1", 0xE805, FALSE);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(foreign.GetBandCount(), 0);
    EXPECT_EQ(custom->GetDockBar(), m_bars->GetDockBar(0));
    m_bars->RemoveToolBar(custom);
}

TEST_F(SiteBarsTest, ADockBarReachesNineteenPixelsAroundItsWindowAndNotTwenty)
{
    m_frame->RecalcLayout();
    CJQWDockBar* top = m_bars->GetDockBar(0);
    const CRect r = RectOf(top);
    const int x = r.CenterPoint().x;
    struct Case {
        CPoint point;
        bool docks;
    };
    const Case cases[] = {
        { CPoint(x, r.top - 19), true },
        { CPoint(x, r.top - 20), false },
        { CPoint(r.left - 19, r.top), true },
        { CPoint(r.left - 20, r.top), false },
        { CPoint(r.right + 19, r.top), true },
        { CPoint(r.right + 20, r.top), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        CJQWDockBar* found = m_bars->CanDock(c.point, nullptr);
        if (c.docks)
            EXPECT_EQ(found, top);
        else
            EXPECT_NE(found, top);
    }
    // The dragged bar's own dock bar is asked first, even where another one reaches too.
    CJQWDockBar* left = m_bars->GetDockBar(2);
    const CRect l = RectOf(left);
    const CPoint corner(l.left, l.top);
    ASSERT_EQ(m_bars->CanDock(corner, nullptr), top) << "the corner lies within reach of both";
    EXPECT_EQ(m_bars->CanDock(corner, left), left);
}

TEST_F(SiteBarsTest, AUserToolbarLoadedFromASavedLayoutBecomesABandAgain)
{
    CJQWReBar* rebar = MakeRebar();
    CJQWToolBar* custom = m_bars->CreateCustomToolBar(u"Custom 1", 0xE805, FALSE);
    ASSERT_NE(custom, nullptr);
    custom->GetControls()->Add(JQW_CONTROL_BUTTON, 400)->SetCaption(CString(u"Run"));
    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    CMemFile file;
    ASSERT_TRUE(barstest::SaveCollectedBars(m_bars, params, file));
    m_bars->RemoveToolBar(custom); // the next start has no such toolbar until the layout brings it
    ASSERT_EQ(rebar->GetBandCount(), 0);

    ASSERT_TRUE(m_bars->LoadFromMemFile(&file, &params));
    CJQWToolBar* loaded = m_bars->FindToolBar(0xE805);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(rebar->GetBandCount(), 1);
    EXPECT_EQ(rebar->GetToolBar(0), loaded);
}
