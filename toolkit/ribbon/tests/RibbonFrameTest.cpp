// The ribbon's caption row over its frame: caption buttons from the frame's style, the title's
// place, and the frame moved, sized, maximized and minimized through the caption row.
#include "RibbonTest.h"

#include "platform/controls/CommonControls.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/user/Cursors.h"
#include "platform/user/Mdi.h"
#include "platform/user/Menu.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/controls/StatusBar.h"
#include "toolkit/ribbon/RibbonFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

class RibbonFrameTest : public RibbonTest {
protected:
    RibbonFrameTest()
        : RibbonTest(5)
    {
    }
    void Relayout()
    {
        Ribbon()->OnRecalcLayout();
        m_test.Pump();
    }
    void SetStyle(DWORD style, DWORD exStyle = 0)
    {
        ::SetWindowLongW(m_test.frame->GetSafeHwnd(), GWL_STYLE, LONG(style));
        ::SetWindowLongW(m_test.frame->GetSafeHwnd(), GWL_EXSTYLE, LONG(exStyle));
        Relayout();
    }
    // Ids of the caption buttons from right to left.
    std::vector<int> CaptionButtons() const
    {
        std::vector<std::pair<int, int>> found;
        for (int id : { SC_CLOSE, SC_RESTORE, SC_MAXIMIZE, SC_MINIMIZE })
            if (CJQWControl* button = m_test.Control(id); button && button->IsVisible())
                found.emplace_back(-button->GetRect().right, id);
        std::sort(found.begin(), found.end());
        std::vector<int> ids;
        for (auto [right, id] : found)
            ids.push_back(id);
        return ids;
    }
    CRect WindowRect() const
    {
        CRect r;
        m_test.frame->GetWindowRect(&r);
        return r;
    }
    // A caption point that is neither a control nor a header: right of the title.
    CPoint CaptionPoint(int y) const
    {
        return CPoint(Ribbon()->GetTitleRect().right + 4, y);
    }
};

} // namespace

TEST_F(RibbonFrameTest, CaptionButtonsFollowTheFramesStyle)
{
    m_test.Create(CRect(20, 20, 820, 420), TRUE, kFrameStyle);
    struct Case {
        const char* name;
        DWORD style, exStyle;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        { "overlapped", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, { SC_CLOSE, SC_MAXIMIZE, SC_MINIMIZE } },
        { "no system menu", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_VISIBLE, 0, {} },
        { "tool window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_TOOLWINDOW, { SC_CLOSE } },
        { "maximized", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_VISIBLE, 0, { SC_CLOSE, SC_RESTORE, SC_MINIMIZE } },
        { "only a minimize box", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0,
            { SC_CLOSE, SC_MAXIMIZE, SC_MINIMIZE } },
        { "maximized child", WS_CHILD | WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_VISIBLE, WS_EX_MDICHILD, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetStyle(c.style, c.exStyle);
        EXPECT_EQ(CaptionButtons(), c.buttons);
    }

    // Squares of the caption area's height, packed from its right end, and enabled by the boxes.
    SetStyle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
    const CRect area = Ribbon()->GetCaptionAreaRect();
    CJQWControl* close = m_test.Control(SC_CLOSE);
    CJQWControl* maximize = m_test.Control(SC_MAXIMIZE);
    CJQWControl* minimize = m_test.Control(SC_MINIMIZE);
    ASSERT_TRUE(close && maximize && minimize);
    EXPECT_EQ(close->GetRect().Width(), area.Height());
    EXPECT_EQ(close->GetRect().Height(), area.Height());
    EXPECT_EQ(close->GetRect().left, maximize->GetRect().right);
    EXPECT_EQ(maximize->GetRect().left, minimize->GetRect().right);
    EXPECT_EQ(area.right, minimize->GetRect().left) << "the caption area ends before the buttons";
    EXPECT_FALSE(maximize->GetEnabled());
    EXPECT_TRUE(minimize->GetEnabled());
    EXPECT_TRUE(close->GetEnabled());
    // The close button takes its tooltip from the system menu and follows its SC_CLOSE item.
    HMENU menu = ::GetSystemMenu(m_test.frame->GetSafeHwnd(), FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(close->GetTooltipText().IsEmpty());
    EXPECT_EQ(close->GetTooltipText().Find(u'\t'), -1);
    ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    Relayout();
    EXPECT_FALSE(m_test.Control(SC_CLOSE)->GetEnabled());
    ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);

    // Without the frame binding there are no caption buttons.
    SetStyle(kFrameStyle);
    m_test.frame->m_binding = nullptr;
    Ribbon()->SetFrameBinding(nullptr);
    Relayout();
    EXPECT_TRUE(CaptionButtons().empty());
}

TEST_F(RibbonFrameTest, TheTitleIsCentredBesideTheButtonsOrRightOfTheQuickAccessToolbar)
{
    m_test.Create(CRect(20, 20, 820, 420), TRUE, kFrameStyle);
    CJQWRibbonBar* ribbon = Ribbon();
    auto centredIn = [](const CRect& title, int left, int right) {
        return std::abs((title.left - left) - (right - title.right)) <= 1;
    };
    // No context header to move aside for.
    ribbon->GetTab(3)->SetVisible(FALSE);
    // The quick-access toolbar below: centred between 70 px and the caption buttons.
    ribbon->SetQuickAccessBelow(TRUE);
    Relayout();
    const int buttonsLeft = m_test.Control(SC_MINIMIZE)->GetRect().left;
    CRect title = ribbon->GetTitleRect();
    EXPECT_TRUE(centredIn(title, 70, buttonsLeft)) << title.left << " " << title.right;
    EXPECT_EQ(ribbon->GetCaptionAreaRect().left, 70);

    // Above and far from the title: still centred between 70 and the buttons.
    ribbon->SetQuickAccessBelow(FALSE);
    Relayout();
    // (The caption row is as high as the toolbar now: the square buttons are wider.)
    title = ribbon->GetTitleRect();
    EXPECT_TRUE(centredIn(title, 70, m_test.Control(SC_MINIMIZE)->GetRect().left));
    const CRect area = ribbon->GetCaptionAreaRect();
    const CRect qat = ribbon->GetQuickAccessRect();
    EXPECT_EQ(area.left, qat.right + ribbon->GetQuickAccessMenuButton()->GetRect().Width() + 2);

    // A narrow frame makes the centred title meet the toolbar: it moves into the caption area.
    m_test.Resize(330);
    title = ribbon->GetTitleRect();
    const CRect narrowArea = ribbon->GetCaptionAreaRect();
    const int titleRectCentre = (70 + narrowArea.right) / 2;
    EXPECT_LT(titleRectCentre - title.Width() / 2, narrowArea.left) << "centred from 70 it would meet the toolbar";
    EXPECT_GE(title.left, narrowArea.left);
    EXPECT_TRUE(centredIn(title, narrowArea.left, narrowArea.right));

    // A title longer than the area is narrowed to it.
    m_test.frame->SetWindowText(u"A title far too long for the caption area of a frame this narrow, by a wide margin");
    Relayout();
    title = ribbon->GetTitleRect();
    EXPECT_EQ(title.left, ribbon->GetCaptionAreaRect().left);
    EXPECT_EQ(title.right, ribbon->GetCaptionAreaRect().right);
}

TEST_F(RibbonFrameTest, TheCaptionRowMovesSizesAndMaximizesTheFrame)
{
    m_test.Create(CRect(40, 40, 840, 440), TRUE, kFrameStyle);
    CJQWRibbonBar* ribbon = Ribbon();
    const HWND frame = m_test.frame->GetSafeHwnd();
    EXPECT_EQ(ribbon->HitTestCaption(CaptionPoint(2)), jqwRibbonHitTop);
    EXPECT_EQ(ribbon->HitTestCaption(CaptionPoint(10)), jqwRibbonHitCaption);
    EXPECT_EQ(ribbon->HitTestCaption(m_test.Control(SC_CLOSE)->GetRect().CenterPoint()), jqwRibbonHitNone);
    EXPECT_EQ(ribbon->HitTestCaption(CPoint(10, ribbon->GetCaptionRect().bottom + 2)), jqwRibbonHitNone);

    // The top band shows the frame's sizing cursor, the rest of the caption the arrow.
    testkit::MoveTo(m_test.At(CaptionPoint(2)));
    m_test.Pump();
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_SIZENS));
    testkit::MoveTo(m_test.At(CaptionPoint(12)));
    m_test.Pump();
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));

    // A drag on the caption moves the frame.
    const CRect before = WindowRect();
    const POINT grab = m_test.At(CaptionPoint(12));
    testkit::Drag(grab, { grab.x + 30, grab.y + 20 }, 4);
    m_test.Pump();
    EXPECT_EQ(WindowRect().left, before.left + 30);
    EXPECT_EQ(WindowRect().top, before.top + 20);
    EXPECT_EQ(WindowRect().Size(), before.Size());

    // A drag in the top band sizes it from the top.
    const CRect moved = WindowRect();
    const POINT edge = m_test.At(CaptionPoint(2));
    testkit::Drag(edge, { edge.x, edge.y - 25 }, 4);
    m_test.Pump();
    EXPECT_EQ(WindowRect().top, moved.top - 25);
    EXPECT_EQ(WindowRect().bottom, moved.bottom);

    // A double click in that band does not maximize; one below it does, and again restores.
    testkit::DoubleClick(m_test.At(CaptionPoint(2)));
    m_test.Pump();
    EXPECT_FALSE(::IsZoomed(frame));
    testkit::DoubleClick(m_test.At(CaptionPoint(12)));
    m_test.Pump();
    EXPECT_TRUE(::IsZoomed(frame));
    EXPECT_EQ(m_test.Control(SC_RESTORE) != nullptr && m_test.Control(SC_RESTORE)->IsVisible(), TRUE);
    // Maximized, the top band is caption, and a drag does not move the frame.
    EXPECT_EQ(ribbon->HitTestCaption(CaptionPoint(2)), jqwRibbonHitCaption);
    const CRect zoomed = WindowRect();
    const POINT grip = m_test.At(CaptionPoint(12));
    testkit::Drag(grip, { grip.x + 30, grip.y + 30 }, 3);
    m_test.Pump();
    EXPECT_EQ(WindowRect(), zoomed);
    testkit::DoubleClick(m_test.At(CaptionPoint(12)));
    m_test.Pump();
    EXPECT_FALSE(::IsZoomed(frame));

    // A right click on the caption asks the frame for its system menu at the pointer.
    const POINT menuAt = m_test.At(CaptionPoint(12));
    testkit::Click(menuAt, testkit::Button::Right);
    m_test.Pump();
    ASSERT_EQ(m_test.frame->m_systemMenuAt.size(), 1u);
    EXPECT_EQ(m_test.frame->m_systemMenuAt[0], CPoint(menuAt));
    GetMouseManager()->ClosePopups();
    m_test.Pump();

    // The caption buttons run their system commands.
    testkit::Click(m_test.At(m_test.Control(SC_MAXIMIZE)->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_TRUE(::IsZoomed(frame));
    testkit::Click(m_test.At(m_test.Control(SC_RESTORE)->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_FALSE(::IsZoomed(frame));
    testkit::Click(m_test.At(m_test.Control(SC_MINIMIZE)->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_TRUE(::IsIconic(frame));
}

TEST_F(RibbonFrameTest, TheBindingAnswersTheOffice2007Frame)
{
    m_test.Create(CRect(40, 40, 840, 440), TRUE, kFrameStyle);
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWRibbonFrameBinding* binding = ribbon->GetFrameBinding();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->GetSite()->GetSafeHwnd(), m_test.frame->GetSafeHwnd());
    EXPECT_GT(binding->GetFrameBorder(), 0);
    // The ribbon draws the caption: its height is the caption row's.
    EXPECT_FALSE(binding->IsStandardCaption());
    EXPECT_EQ(binding->GetCaptionHeight(), ribbon->GetCaptionRowHeight());
    // A ribbon shown too small to show hands the caption back.
    m_test.Resize(200, 200);
    EXPECT_TRUE(binding->IsStandardCaption());
    EXPECT_NE(binding->GetCaptionHeight(), ribbon->GetCaptionRowHeight());
    EXPECT_GT(m_test.frame->m_recalcs, 0);
    m_test.Resize(800, 400);
    EXPECT_FALSE(binding->IsStandardCaption());

    // The frame region: rounded corners from the look, a plain inset rectangle when maximized.
    binding->UpdateFrameRegionFromWindow();
    const HWND frame = m_test.frame->GetSafeHwnd();
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(frame, region), ERROR);
    EXPECT_FALSE(::PtInRegion(region, 0, 0)) << "the corner pixel is cut";
    EXPECT_TRUE(::PtInRegion(region, 400, 200));
    ::SetWindowLongW(frame, GWL_STYLE, LONG(kFrameStyle | WS_MAXIMIZE));
    binding->UpdateFrameRegion(800, 400, TRUE);
    ASSERT_NE(::GetWindowRgn(frame, region), ERROR);
    const int border = binding->GetFrameBorder();
    EXPECT_FALSE(::PtInRegion(region, border - 1, 200));
    EXPECT_TRUE(::PtInRegion(region, border, border));
    // A maximized MDI child has no region.
    ::SetWindowLongW(frame, GWL_EXSTYLE, LONG(WS_EX_MDICHILD));
    EXPECT_TRUE(binding->IsMdiChildMaximized());
    EXPECT_FALSE(binding->IsStandardCaption());
    binding->UpdateFrameRegion(800, 400, TRUE);
    EXPECT_EQ(::GetWindowRgn(frame, region), ERROR);
    ::DeleteObject(region);
    ::SetWindowLongW(frame, GWL_EXSTYLE, 0);
    ::SetWindowLongW(frame, GWL_STYLE, LONG(kFrameStyle));
}

TEST_F(RibbonFrameTest, TheFramesStatusBarIsReportedUnderTheRibbonLookWhileItShows)
{
    m_test.Create(CRect(40, 40, 840, 440), TRUE, kFrameStyle);
    CJQWRibbonFrameBinding* binding = Ribbon()->GetFrameBinding();
    ASSERT_NE(binding, nullptr);
    InitCommonControls();
    CJQWStatusBar status;
    ASSERT_TRUE(status.Create(m_test.frame));
    status.SetWindowPos(nullptr, 0, 300, 780, 23, SWP_NOZORDER | SWP_NOACTIVATE);
    m_test.Pump();
    // The plain Office 2007 look leaves the frame's lower border alone.
    EXPECT_EQ(binding->GetStatusBarHeight(), 0);
    SetGlobalPaintTheme(6)->RefreshMetrics();
    CRect bar;
    status.GetWindowRect(&bar);
    ASSERT_GT(bar.Height(), 0);
    EXPECT_EQ(binding->GetStatusBarHeight(), bar.Height());
    status.ShowWindow(SW_HIDE);
    EXPECT_EQ(binding->GetStatusBarHeight(), 0);
    status.DestroyWindow();
}
