/*
 * Builds the program's window with its menu bar and toolbar and compares parts of the screen with
 * stored pictures. CreateBars has to come first, since the other steps use the frame and bars it
 * makes; LayOutBars then sizes, updates and draws them, and HoverFirstButton or OpenStackMenu
 * brings on the state to be pictured. CheckHotButton runs the whole sequence for one look.
 * TearDown undoes it and also copes with a CreateBars that stopped half way.
 */
#include "ProgramBars.h"

#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <gtest/gtest.h>

namespace barstest {

BEGIN_MESSAGE_MAP(ProgramFrame, CFrameWnd)
    ON_WM_ERASEBKGND()
    ON_UPDATE_COMMAND_UI(32775, &ProgramFrame::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(32776, &ProgramFrame::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(32784, &ProgramFrame::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(32785, &ProgramFrame::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(32806, &ProgramFrame::OnUpdateChecked)
END_MESSAGE_MAP()

BOOL ProgramFrame::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // Fills the background with one known colour, so the pictures do not depend on the window
    // class's brush. Returning TRUE tells Windows that the erasing is done.
    dc->FillSolidRect(&client, GetSysColor(COLOR_3DFACE));
    return TRUE;
}

void ProgramBarsTest::TearDown()
{
    // Open menus go before the bars they were opened from, and the bars before the frame that is
    // their parent and site.
    GetMouseManager()->ClosePopups();
    for (CJQWToolBar* bar : { static_cast<CJQWToolBar*>(m_menuBar), m_toolBar })
        if (bar) {
            bar->DestroyWindow();
            bar->InternalRelease();
        }
    if (m_frame)
        m_frame->DestroyWindow();
    m_app.m_pMainWnd = nullptr;
    Pump();
    // The look is global, so it is put back for the tests that follow.
    SetGlobalPaintTheme(0);
    DesktopTest::TearDown();
}

void ProgramBarsTest::CreateBars(const CRect& rect, int theme)
{
    LoadStringText(102);
    GetMouseManager();
    m_frame = new ProgramFrame;
    ASSERT_TRUE(m_frame->Create(nullptr, u"Vornalt", WS_POPUP | WS_VISIBLE, rect));
    m_app.m_pMainWnd = m_frame;
    SetGlobalPaintTheme(theme);

    auto place = [&](CJQWToolBar* bar, const WCHAR* title) {
        bar->SetSite(m_frame);
        bar->SetTitle(CString(title));
        CJQWImageManager* images = GetImageManager();
        // Both bars share one image manager, so a reference is added for each before it is handed
        // over.
        images->InternalAddRef();
        bar->SetImageManager(images);
        EXPECT_TRUE(bar->CreateToolBarWindow(m_frame, FALSE));
        bar->SetBarPosition(jqwBarTop);
    };
    m_menuBar = static_cast<CJQWMenuBar*>(RUNTIME_CLASS(CJQWMenuBar)->CreateObject());
    place(m_menuBar, u"Menu Bar");
    ASSERT_TRUE(m_menuBar->LoadMenuBar(135));
    m_toolBar = static_cast<CJQWToolBar*>(RUNTIME_CLASS(CJQWToolBar)->CreateObject());
    place(m_toolBar, u"Standard");
    ASSERT_TRUE(m_toolBar->LoadToolBar(151));
}

void ProgramBarsTest::LayOutBars(DWORD toolBarLayout)
{
    CRect client;
    m_frame->GetClientRect(&client);
    const CSize menuSize = m_menuBar->CalcDynamicLayout(client.Width(), LM_HORZ | LM_HORZDOCK | LM_STRETCH | LM_COMMIT);
    m_menuBar->MoveWindow(0, 0, menuSize.cx, menuSize.cy);
    const CSize toolSize = m_toolBar->CalcDynamicLayout(client.Width(), LM_HORZ | LM_HORZDOCK | toolBarLayout | LM_COMMIT);
    // The toolbar starts where the menu bar ends: a menu bar 20 high puts it at y = 20.
    m_toolBar->MoveWindow(0, menuSize.cy, toolSize.cx, toolSize.cy);
    // Command states are brought up to date before the redraw; otherwise the picture would miss
    // the disabled and checked looks.
    m_menuBar->OnIdleUpdate();
    m_toolBar->OnIdleUpdate();
    m_frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
}

void ProgramBarsTest::HoverFirstButton()
{
    const CRect first = m_toolBar->GetControl(0)->GetRect();
    testkit::MoveTo(testkit::ClientPoint(m_toolBar->GetSafeHwnd(), first.CenterPoint().x, first.CenterPoint().y), 2);
    Pump();
    UpdateWindow(m_toolBar->GetSafeHwnd());
    Pump();
}

CJQWPopupBar* ProgramBarsTest::OpenStackMenu()
{
    testkit::AltSequence(u"s");
    Pump();
    CJQWPopupBar* popup = nullptr;
    // The loop does not stop at the first match, so the last popup in the tracking array is
    // returned.
    for (CJQWCommandBar* bar : GetMouseManager()->GetTrackArray())
        if (auto* p = dynamic_cast<CJQWPopupBar*>(bar))
            popup = p;
    return popup;
}

std::string ProgramBarsTest::Golden(const std::string& name)
{
    return std::string(VORNALT_TEST_DATA_DIR) + "/" + name;
}

::testing::AssertionResult ProgramBarsTest::WindowCornerMatches(int width, int height, const std::string& name) const
{
    RECT area;
    m_frame->GetWindowRect(&area);
    area.right = area.left + width;
    area.bottom = area.top + height;
    return testkit::MatchesGolden(testkit::CaptureScreenRect(area), Golden(name));
}

void ProgramBarsTest::CheckHotButton(int theme, const std::string& name)
{
    CreateBars(CRect(20, 20, 420, 320), theme);
    // An ASSERT inside CreateBars leaves only that method, so its failure has to be asked for here
    // before the bars are used.
    ASSERT_FALSE(HasFatalFailure());
    LayOutBars(LM_HIDEWRAP);
    HoverFirstButton();
    EXPECT_TRUE(WindowCornerMatches(400, 60, name));
    testkit::MoveTo(testkit::ClientPoint(m_frame->GetSafeHwnd(), 380, 280), 1);
    Pump();
}

} // namespace barstest
