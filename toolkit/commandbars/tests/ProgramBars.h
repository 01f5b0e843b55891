#pragma once
// The program's menu bar (menu 135) and Standard toolbar (toolbar 151) placed on its window in
// start-up order, for pictures of a look.
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"

#include "ServicesRestore.h"

#include <gtest/gtest.h>

#include <string>

namespace barstest {

// The main window's command-state rules for a fresh, empty stack; the checked item stands in for
// a command whose state is on, so that every look of a menu item is on the picture.
class ProgramFrame : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
    BOOL OnEraseBkgnd(CDC* dc);
};

class ProgramBarsTest : public testkit::DesktopTest {
protected:
    void TearDown() override;
    // The window at `rect` as the main window in the look `theme`, with both bars loaded.
    void CreateBars(const CRect& rect, int theme);
    // Both bars across the window, the menu bar above the toolbar (laid out with `toolBarLayout`
    // besides the horizontal docked modes), updated and drawn.
    void LayOutBars(DWORD toolBarLayout);
    // The mouse over the toolbar's first button, the button drawn.
    void HoverFirstButton();
    // The Stack menu opened with its access key; null when no popup opened.
    static CJQWPopupBar* OpenStackMenu();
    static std::string Golden(const std::string& name);
    // The top left `width` x `height` of the window, as on the screen, against the golden `name`.
    ::testing::AssertionResult WindowCornerMatches(int width, int height, const std::string& name) const;
    // The bars in the look `theme` on a window of 400 x 300, the mouse over the first toolbar
    // button, against the golden `name`; the mouse is moved off the bars after.
    void CheckHotButton(int theme, const std::string& name);

    ServicesRestore m_services; // destroyed last: after the bars that use them
    CWinApp m_app;
    ProgramFrame* m_frame = nullptr;
    CJQWMenuBar* m_menuBar = nullptr;
    CJQWToolBar* m_toolBar = nullptr;
};

} // namespace barstest
