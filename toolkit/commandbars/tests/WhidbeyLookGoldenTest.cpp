// The program's look (the theme the main window selects) on a site built in start-up order: the
// Standard toolbar with a button under the mouse, the Stack menu with checked, disabled and rarely
// used items, a narrow window whose toolbar keeps its last buttons behind the expand button, and
// check boxes, radio buttons and a menu with a double gripper.
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBarOptions.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "BarsSite.h"
#include "ProgramBars.h"

#include <gtest/gtest.h>

namespace {
using WhidbeyLookGoldenTest = barstest::ProgramBarsTest;
} // namespace

TEST_F(WhidbeyLookGoldenTest, HotToolbarButtonAndMenuWithRarelyUsedItems)
{
    CheckHotButton(4, "whidbey_toolbar_hot.png");
    ASSERT_FALSE(HasFatalFailure());

    CJQWPopupBar* popup = OpenStackMenu();
    ASSERT_NE(popup, nullptr);
    // The expanded menu shows its rarely used items beside the darker column.
    int rare = 0;
    for (int i = 0; i < popup->GetControlCount(); ++i)
        if (popup->GetControl(i)->GetCaption().Find(CString(u"Move Action")) >= 0) {
            popup->GetControl(i)->SetRarelyUsed(TRUE);
            ++rare;
        }
    EXPECT_EQ(rare, 2);
    popup->RedrawWindow();
    Pump();
    EXPECT_TRUE(WindowCornerMatches(260, 250, "whidbey_menu_rarely_used.png"));
}

TEST_F(WhidbeyLookGoldenTest, ExpandButtonAndItsPopupInANarrowWindow)
{
    LoadStringText(102);
    auto* frame = new barstest::CommandSite;
    ASSERT_TRUE(frame->Create(nullptr, u"Vornalt", WS_POPUP | WS_VISIBLE, CRect(20, 20, 250, 260)));
    m_app.m_pMainWnd = frame;
    ::SetActiveWindow(frame->GetSafeHwnd());
    auto* bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
    frame->m_bars = bars;
    bars->SetSite(frame);
    bars->CreateDockBars();
    SetGlobalPaintTheme(4)->RefreshMetrics();
    CJQWToolBar* toolBar = bars->AddToolBar(u"Standard", jqwBarTop);
    ASSERT_NE(toolBar, nullptr);
    ASSERT_TRUE(toolBar->LoadToolBar(151));
    frame->RecalcLayout();
    Pump();

    auto* expand = dynamic_cast<CJQWToolBar::CControlButtonExpand*>(toolBar->GetControls()->FindControl(JQW_ID_TOOLBAR_EXPAND));
    ASSERT_NE(expand, nullptr);
    ASSERT_TRUE(expand->IsVisible());
    EXPECT_TRUE(expand->HasWrappedControls());
    toolBar->OpenControlPopup(expand->GetIndex());
    Pump();
    EXPECT_TRUE(expand->IsPopupOpen());
    Pump();

    RECT area;
    frame->GetWindowRect(&area);
    // The popup opens beside the window's edge.
    area.right = area.left + 440;
    area.bottom = area.top + 200;
    EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(area), Golden("whidbey_expand_popup.png")));

    GetMouseManager()->ClosePopups();
    frame->m_bars = nullptr;
    bars->InternalRelease();
    frame->DestroyWindow();
    m_app.m_pMainWnd = nullptr;
    Pump();
}

TEST_F(WhidbeyLookGoldenTest, CheckAndRadioControlsAndAMenuWithADoubleGripper)
{
    CreateBars(CRect(20, 20, 420, 320), 4);
    ASSERT_FALSE(HasFatalFailure());
    // Fixed states: the frame's command updates leave these controls alone.
    auto add = [](CJQWControls* to, int type, int id, const char16_t* caption, int checked, BOOL enabled) {
        CJQWControl* control = to->AddOfType(type, id);
        control->SetCaption(CString(caption));
        control->SetFlags(control->GetFlags() | jqwFlagNoUpdate);
        control->SetChecked(checked);
        control->SetEnabled(enabled);
        return control;
    };
    CJQWControls* bar = m_toolBar->GetControls();
    while (bar->GetCount() > 3)
        bar->RemoveAt(3);
    add(bar, JQW_CONTROL_CHECKBOX, 901, u"Grid", 1, TRUE)->SetBeginGroup(TRUE);
    add(bar, JQW_CONTROL_RADIO, 902, u"Fit", 1, TRUE);
    add(bar, JQW_CONTROL_RADIO, 903, u"Fill", 0, FALSE);
    auto* view = dynamic_cast<CJQWControlPopup*>(add(bar, JQW_CONTROL_POPUP, 0, u"&View", 0, TRUE));
    ASSERT_NE(view, nullptr);
    auto* menu = dynamic_cast<CJQWPopupBar*>(view->GetCommandBar());
    ASSERT_NE(menu, nullptr);
    menu->SetDoubleGripper(TRUE);
    // As the Add or Remove Buttons menus list a toolbar: ticks in the first column, icons in the second.
    CJQWControls* items = menu->GetControls();
    add(items, JQW_CONTROL_BUTTON, 32772, u"&Open Stack", 1, TRUE);
    add(items, JQW_CONTROL_BUTTON, 32775, u"&Save Stack", 0, TRUE);
    add(items, JQW_CONTROL_BUTTON, 32776, u"&Run", 1, FALSE);
    add(items, JQW_CONTROL_RADIO, 910, u"&Large Icons", 1, TRUE)->SetBeginGroup(TRUE);
    add(items, JQW_CONTROL_CHECKBOX, 911, u"Show &Tips", 1, TRUE);
    LayOutBars(0);
    Pump();
    m_toolBar->OpenControlPopup(view->GetIndex());
    Pump();
    ASSERT_TRUE(view->IsPopupOpen());
    ASSERT_TRUE(menu->GetSafeHwnd() && menu->IsWindowVisible());
    // The captions stand right of both columns, where measuring put them.
    EXPECT_TRUE(WindowCornerMatches(400, 200, "whidbey_check_radio_double_gripper.png"));
}
