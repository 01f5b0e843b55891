// The program's bars built by the manager in start-up order: dock bars, a theme, the menu bar
// "Menu Bar" from menu 135, the toolbar "Standard" from toolbar 151, keyboard cues as the system
// has them, and the shortcuts of table 135, drawn by the default theme.
#include "BarsSite.h"

#include "toolkit/commandbars/CommandBars.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"

#include <gtest/gtest.h>

namespace {

using barstest::CommandSite;

class CommandBarSiteTest : public barstest::SiteTest<CommandSite> {
protected:
    // Empties the message queue and returns. Each message is offered to the PreTranslateMessage
    // chain before dispatch, and the frame passes it to its command bars there; with a plain
    // dispatch loop Alt+S would not reach them that way.
    static void Run()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
    }
};

} // namespace

TEST_F(CommandBarSiteTest, TheManagerBuildsTheProgramsBarsInStartUpOrder)
{
    LoadStringText(102);
    BuildSite(new CommandSite, CRect(20, 20, 520, 320), 0, false);
    // The ASSERTs in BuildSite end only BuildSite itself, so a failure there has to be caught here
    // before m_bars is used.
    ASSERT_FALSE(HasFatalFailure());
    CJQWCommandBar* menuBar = m_bars->AddMenuBar(u"Menu Bar", 135);
    ASSERT_NE(menuBar, nullptr);
    CJQWToolBar* standard = m_bars->AddToolBar(u"Standard", jqwBarTop);
    ASSERT_NE(standard, nullptr);
    ASSERT_TRUE(standard->LoadToolBar(151));
    m_bars->GetCommandBarsOptions()->SetKeyboardCuesShow(2);
    // Loaded before the menu is opened, because the Open item's shortcut text is expected to come
    // from this table.
    m_bars->GetShortcutManager()->LoadAcceleratorResource(135);
    // Docked bars get their places from the frame's layout; the position and row checks below need
    // it done.
    m_frame->RecalcLayout();
    Run();

    // Both bars in the top dock bar, one row each; the menu bar fills its row.
    CJQWDockBar* top = m_bars->GetDockBar(0);
    EXPECT_TRUE(top->IsRowListWellFormed());
    EXPECT_EQ(menuBar->GetPosition(), jqwBarTop);
    EXPECT_EQ(standard->GetDockBar(), top);
    EXPECT_EQ(m_bars->GetMenuBar(), menuBar);
    EXPECT_EQ(m_bars->FindToolBar(1), menuBar);

    // The Stack menu opens with Alt+S and shows its shortcuts from table 135.
    testkit::Key('S', testkit::Alt);
    Run();
    CJQWPopupBar* popup = nullptr;
    // The tracked bars need not be popups, so the cast picks out those that are, and the last one
    // found is kept.
    for (CJQWCommandBar* bar : GetMouseManager()->GetTrackArray())
        if (auto* p = dynamic_cast<CJQWPopupBar*>(bar))
            popup = p;
    ASSERT_NE(popup, nullptr);
    CJQWControl* open = popup->GetControl(0);
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->GetShortcutText().IsEmpty());
    // The picture is taken from the screen, so the popup has to be painted before it.
    popup->UpdateWindow();
    Run();

    RECT area;
    // Only the top left 300 x 250 of the 500 x 300 frame is compared, in screen coordinates so
    // that the menu's separate window is part of the picture.
    m_frame->GetWindowRect(&area);
    area.right = area.left + 300;
    area.bottom = area.top + 250;
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(area),
        std::string(VORNALT_TEST_DATA_DIR) + "/command_bar_manager_site.png"));
}

TEST_F(CommandBarSiteTest, AMenuLeftOpenShowsItsRarelyUsedCommandsAfterTheDelay)
{
    LoadStringText(102);
    BuildSite(new CommandSite, CRect(20, 20, 520, 320), 0, false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(m_bars->AddMenuBar(u"Menu Bar", 135), nullptr);
    CJQWCommandBarsOptions* options = m_bars->GetCommandBarsOptions();
    // All three settings matter: full menus off, the delayed expansion on, and one command marked
    // as rarely used so that the menu has something to hold back.
    options->bAlwaysShowFullMenus = FALSE;
    options->bShowFullAfterDelay = TRUE;
    options->m_mapHiddenCommands.SetAt(32775, TRUE); // Save Stack
    m_frame->RecalcLayout();
    Run();

    testkit::Key('S', testkit::Alt);
    Run();
    CJQWPopupBar* popup = nullptr;
    for (CJQWCommandBar* bar : GetMouseManager()->GetTrackArray())
        if (auto* p = dynamic_cast<CJQWPopupBar*>(bar))
            popup = p;
    ASSERT_NE(popup, nullptr);
    // Without a held-back command the expansion checks below would say nothing about the delay.
    EXPECT_TRUE(popup->HasRarelyUsed());
    // The test clock brackets the delay: still collapsed after 4900, expanded by 4900 + 200 =
    // 5100. Run follows each step so that messages now due are handled before the check.
    Clock().Advance(4900);
    Run();
    EXPECT_FALSE(popup->IsExpanded());
    Clock().Advance(200);
    Run();
    EXPECT_TRUE(popup->IsExpanded());
    // Expansion must also bring back the command itself, not just set the popup's flag.
    EXPECT_TRUE(popup->GetControls()->FindControl(32775)->IsVisible());
}
