// Where real popups open: beside or below their control by the side the bar is docked on, to the
// left when the control asks for it, leftwards for every submenu once one had to turn, and over the
// taskbar for a menu opened on it.
#include "toolkit/commandbars/PopupBar.h"

#include "platform/framework/Menu.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ToolBar.h"

#include "ServicesRestore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LRESULT SiteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class PopupDirectionTest : public testkit::DesktopTest {
protected:
    ServicesRestore m_services;
    void SetUp() override
    {
        DesktopTest::SetUp();
        static const bool registered = [] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = SiteProc;
            windowClass.lpszClassName = u"PopupDirectionSite";
            return RegisterClassExW(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        HWND site = CreateWindowExW(0, u"PopupDirectionSite", u"Site", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 994, nullptr,
            nullptr, nullptr, nullptr);
        ASSERT_NE(site, nullptr);
        m_site.Attach(site);
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(&m_site);
        GetMouseManager();
        Pump();
    }
    void TearDown() override
    {
        GetMouseManager()->ClosePopups();
        for (CJQWToolBar* bar : m_toolBars) {
            bar->DestroyWindow();
            bar->InternalRelease();
        }
        for (CJQWPopupBar* popup : m_popups) {
            popup->SetTrackingMode(0);
            popup->InternalRelease();
        }
        m_bars->InternalRelease();
        DestroyWindow(m_site.Detach());
        Pump();
        DesktopTest::TearDown();
    }

    // A popup bar of the bars with `items` short commands.
    CJQWPopupBar* MakePopup(int items)
    {
        CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
        popup->SetSite(&m_site);
        for (int i = 0; i < items; ++i)
            popup->GetControls()->Add(JQW_CONTROL_BUTTON, 700 + i)->SetCaption(CString(u"Item"));
        m_popups.push_back(popup);
        return popup;
    }
    // A toolbar docked at `position`, its window at `at` in the site, holding one popup control
    // that opens a small menu.
    CJQWControlPopup* ToolBarPopup(int position, CPoint at, DWORD controlFlags = 0)
    {
        auto* bar = new CJQWToolBar;
        bar->SetCommandBars(m_bars);
        bar->SetBarPosition(position);
        bar->SetShowExpandButton(FALSE);
        EXPECT_TRUE(bar->CreateToolBarWindow(&m_site, FALSE));
        auto* control = static_cast<CJQWControlPopup*>(bar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
        control->SetCaption(CString(u"Menu"));
        control->SetFlags(controlFlags);
        control->SetCommandBar(MakePopup(3));
        const bool vertical = position == jqwBarLeft || position == jqwBarRight;
        const CSize size = bar->CalcDynamicLayout(400, vertical ? LM_VERTDOCK : LM_HORZ | LM_HORZDOCK | LM_COMMIT);
        bar->MoveWindow(at.x, at.y, size.cx, size.cy);
        m_toolBars.push_back(bar);
        return control;
    }
    static CRect ScreenRectOf(CJQWControl* control)
    {
        CRect rect = control->GetRect();
        control->GetParent()->ClientToScreen(&rect);
        return rect;
    }
    static CRect WindowRectOf(CWnd* window)
    {
        CRect rect;
        window->GetWindowRect(&rect);
        return rect;
    }
    // The popups open now, outermost first.
    static std::vector<CJQWPopupBar*> OpenPopups()
    {
        std::vector<CJQWPopupBar*> out;
        for (CJQWCommandBar* bar : GetMouseManager()->GetTrackArray())
            if (auto* popup = dynamic_cast<CJQWPopupBar*>(bar))
                out.push_back(popup);
        return out;
    }

    CWnd m_site;
    CJQWCommandBars* m_bars = nullptr;
    std::vector<CJQWToolBar*> m_toolBars;
    std::vector<CJQWPopupBar*> m_popups;
};

} // namespace

TEST_F(PopupDirectionTest, TheDockedSideDecidesWhereAToolbarsMenuOpens)
{
    // Each bar sits in the middle of the screen, where a menu fits on every side.
    struct Case {
        const char* name;
        int position;
        DWORD flags;
        int direction;
        // Where the menu lies against the control: 'L' left of it, 'R' right of it, 'B' below
        // and starting at its left, 'A' below and ending at its right.
        char side;
        DWORD barFlags = 0;
        int barType = jqwBarTypeNormal;
    };
    const Case cases[] = {
        { "docked right", jqwBarRight, 0, JQW_POPUP_LEFT, 'L' },
        { "docked left", jqwBarLeft, 0, 0, 'R' },
        { "docked top", jqwBarTop, 0, JQW_POPUP_BELOW, 'B' },
        { "docked top, control opening leftwards", jqwBarTop, jqwFlagLeftPopup, JQW_POPUP_LEFT | JQW_POPUP_BELOW, 'A' },
        { "docked right, control opening leftwards", jqwBarRight, jqwFlagLeftPopup, JQW_POPUP_LEFT, 'L' },
        { "docked left, control opening leftwards", jqwBarLeft, jqwFlagLeftPopup, JQW_POPUP_LEFT, 'L' },
        { "popup bar", jqwBarPopup, 0, 0, 'R' },
        { "grouped popup bar", jqwBarPopup, 0, JQW_POPUP_BELOW, 'B', JQW_FLAGS_GROUPED },
        { "floating toolbar", jqwBarFloating, 0, JQW_POPUP_BELOW, 'B' },
        { "floating popup-type bar: as if docked left", jqwBarFloating, 0, 0, 'R', 0, jqwBarTypePopup },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJQWControlPopup* control = ToolBarPopup(c.position, CPoint(600, 400), c.flags);
        CJQWCommandBar* bar = control->GetParent();
        bar->SetFlags(c.barFlags);
        bar->SetType(c.barType);
        ASSERT_TRUE(bar->OpenControlPopup(control->GetIndex()));
        Pump();
        auto* popup = static_cast<CJQWPopupBar*>(control->GetCommandBar());
        ASSERT_TRUE(popup->IsVisible());
        const CRect item = ScreenRectOf(control);
        const CRect menu = WindowRectOf(popup);
        EXPECT_EQ(popup->GetOpenDirection(), c.direction);
        switch (c.side) {
        case 'L':
            EXPECT_LE(menu.right, item.left + 1);
            EXPECT_GE(menu.right, item.left - 1);
            EXPECT_NEAR(menu.top, item.top, 1);
            break;
        case 'R':
            EXPECT_GE(menu.left, item.right - 1);
            EXPECT_LE(menu.left, item.right + 1);
            EXPECT_NEAR(menu.top, item.top, 1);
            break;
        // The theme may widen the control's rectangle by a pixel before the menu avoids it.
        case 'B':
            EXPECT_NEAR(menu.top, item.bottom, 1);
            EXPECT_NEAR(menu.left, item.left, 1);
            break;
        case 'A':
            EXPECT_NEAR(menu.top, item.bottom, 1);
            EXPECT_NEAR(menu.right, item.right, 1);
            break;
        }
        bar->SetTrackingMode(0);
        Pump();
        EXPECT_FALSE(popup->IsVisible());
    }
}

// In the flat look the menu of a docked toolbar's control, and of a control on a grouped popup
// bar, avoids the control less a pixel at top and bottom.
TEST_F(PopupDirectionTest, TheFlatLookTrimsTheControlARequestedMenuMustNotCover)
{
    CJQWPaintManager* before = GetGlobalPaintManager();
    before->InternalAddRef();
    SetGlobalPaintTheme(1);
    struct Case {
        const char* name;
        int position;
        DWORD barFlags;
        CRect trim; // left, top, right, bottom moved inwards
    };
    const Case cases[] = {
        { "docked top", jqwBarTop, 0, CRect(0, 1, 0, 1) },
        { "grouped popup bar", jqwBarPopup, JQW_FLAGS_GROUPED, CRect(0, 1, 0, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJQWControlPopup* control = ToolBarPopup(c.position, CPoint(600, 400));
        CJQWCommandBar* bar = control->GetParent();
        bar->SetFlags(c.barFlags);
        ASSERT_TRUE(bar->OpenControlPopup(control->GetIndex()));
        Pump();
        auto* popup = static_cast<CJQWPopupBar*>(control->GetCommandBar());
        ASSERT_TRUE(popup->IsVisible());
        const CRect item = ScreenRectOf(control);
        const CRect expected(item.left + c.trim.left, item.top + c.trim.top, item.right - c.trim.right,
            item.bottom - c.trim.bottom);
        EXPECT_EQ(popup->GetExcludeRect(), expected);
        bar->SetTrackingMode(0);
        Pump();
    }
    SetGlobalPaintManager(before);
}

TEST_F(PopupDirectionTest, OnceASubmenuTurnsLeftItsOwnSubmenusKeepGoingLeft)
{
    testkit::AfterLoop after;
    // A wide menu at the right edge, a submenu that has no room on its right, and a narrow
    // third level that would fit on the right of the second.
    CMenu menu, middle, inner;
    inner.CreatePopupMenu();
    inner.AppendMenu(MF_STRING, 601, u"In");
    middle.CreatePopupMenu();
    middle.AppendMenu(MF_POPUP, UINT_PTR(inner.GetSafeHmenu()), u"Deeper");
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_POPUP, UINT_PTR(middle.GetSafeHmenu()), u"A rather long first entry of the menu");
    std::vector<CRect> rects;
    std::vector<int> directions;
    Idle().Then([&] {
        testkit::Key(VK_DOWN);  // the long entry
        testkit::Key(VK_RIGHT); // opens the second level, its first item selected
        testkit::Key(VK_RIGHT); // opens the third
    });
    Idle().Then([&] {
        for (CJQWPopupBar* popup : OpenPopups()) {
            rects.push_back(WindowRectOf(popup));
            directions.push_back(popup->GetOpenDirection());
        }
        testkit::Key(VK_ESCAPE);
        testkit::Key(VK_ESCAPE);
        testkit::Key(VK_ESCAPE);
    });
    JQWTrackMenu(&menu, TPM_RETURNCMD, 1270, 100, &m_site, nullptr, nullptr, nullptr);
    after.Check();
    menu.DestroyMenu();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_LE(rects[0].right, 1280);
    EXPECT_EQ(directions[1] & JQW_POPUP_LEFT, JQW_POPUP_LEFT) << "the second level turned left at the edge";
    // Menus overlap their parent by the few pixels of its border.
    EXPECT_LE(rects[1].right, rects[0].left + 4);
    ASSERT_LT(rects[2].Width(), rects[0].Width()) << "the third level would fit on the right";
    EXPECT_EQ(directions[2], JQW_POPUP_LEFT);
    EXPECT_LE(rects[2].right, rects[1].left + 4) << "and still opens on the left";
}

TEST_F(PopupDirectionTest, AMenuOpenedOnTheTaskbarMayCoverIt)
{
    // A taskbar 124 pixels high: the work area ends at 900, the monitor at 1024.
    ScopedSystemModel model;
    model.Edit().monitors = { { { 0, 0, 1280, 1024 }, { 0, 0, 1280, 900 } } };
    CJQWPopupBar* onTaskbar = MakePopup(1);
    ASSERT_TRUE(onTaskbar->PopupAt(100, 950));
    Pump();
    const CRect covering = WindowRectOf(onTaskbar);
    EXPECT_EQ(covering.top, 950) << "room below the point on the monitor";
    EXPECT_FALSE(onTaskbar->IsScrolling());
    onTaskbar->SetTrackingMode(0);

    // Just above the taskbar the work area holds: the menu goes up from the point.
    CJQWPopupBar* above = MakePopup(1);
    ASSERT_TRUE(above->PopupAt(100, 890));
    Pump();
    const CRect inside = WindowRectOf(above);
    EXPECT_EQ(inside.bottom, 890);
    above->SetTrackingMode(0);
}

TEST_F(PopupDirectionTest, AToolbarMenuWithNoRoomAboveOrBelowScrollsOrTurnsSidewaysWhenRearrangingIsAllowed)
{
    // A bar in the middle of a short screen with a menu taller than either side.
    ScopedSystemModel model;
    model.Edit().monitors = { { { 0, 0, 1280, 300 }, { 0, 0, 1280, 300 } } };
    for (BOOL rearrange : { FALSE, TRUE }) {
        SCOPED_TRACE(rearrange ? "re-arranging on" : "re-arranging off");
        m_bars->GetCommandBarsOptions()->bAlternatePopupPlacement = rearrange;
        CJQWControlPopup* control = ToolBarPopup(jqwBarTop, CPoint(600, 140));
        static_cast<CJQWPopupBar*>(control->GetCommandBar())->GetControls()->RemoveAll();
        auto* popup = static_cast<CJQWPopupBar*>(control->GetCommandBar());
        for (int i = 0; i < 14; ++i)
            popup->GetControls()->Add(JQW_CONTROL_BUTTON, 800 + i)->SetCaption(CString(u"Entry"));
        CJQWCommandBar* bar = control->GetParent();
        ASSERT_TRUE(bar->OpenControlPopup(control->GetIndex()));
        Pump();
        const CRect item = ScreenRectOf(control);
        const CRect menu = WindowRectOf(popup);
        if (!rearrange) {
            EXPECT_TRUE(popup->IsScrolling());
            EXPECT_EQ(popup->GetOpenDirection() & JQW_POPUP_BELOW, JQW_POPUP_BELOW);
            // The larger side of the control: above it (the bar's top is below the middle).
            EXPECT_TRUE(menu.bottom == item.top || menu.top == item.bottom) << menu.top << ".." << menu.bottom;
        } else {
            EXPECT_EQ(popup->GetOpenDirection() & JQW_POPUP_BELOW, 0) << "turned sideways";
            EXPECT_GE(menu.left, item.right - 2) << "beside the control";
        }
        bar->SetTrackingMode(0);
        Pump();
    }
}

TEST_F(PopupDirectionTest, AMenuAtAPointMovesUpOrLeftOrScrollsToStayInsideTheWorkArea)
{
    ScopedSystemModel model;
    // The size of a menu of ten entries where it fits.
    model.Edit().monitors = { { { 0, 0, 1280, 4000 }, { 0, 0, 1280, 4000 } } };
    CJQWPopupBar* probe = MakePopup(10);
    ASSERT_TRUE(probe->PopupAt(100, 100));
    Pump();
    const CSize natural = WindowRectOf(probe).Size();
    probe->SetTrackingMode(0);
    const int h = natural.cy, w = natural.cx;
    ASSERT_GT(h, 100);
    // A screen a little shorter than two such menus; its usable bottom is 5 px above its end.
    const int usable = h * 18 / 10;
    model.Edit().monitors = { { { 0, 0, 1280, usable + 5 }, { 0, 0, 1280, usable + 5 } } };
    struct Case {
        const char* name;
        int items;
        CPoint at;
        CRect expected;
        bool scrolls;
    };
    const Case cases[] = {
        { "upper half: pushed up until its bottom is at the usable bottom", 10, CPoint(100, h * 85 / 100),
            CRect(100, usable - h, 100 + w, usable), false },
        { "lower half: opens upward from the point", 10, CPoint(100, h * 15 / 10),
            CRect(100, h * 15 / 10 - h, 100 + w, h * 15 / 10), false },
        { "past the right edge: moved left to end at it", 10, CPoint(1270, 10), CRect(1280 - w, 10, 1280, 10 + h),
            false },
        { "taller than the work area: cut to it and scrolls", 30, CPoint(100, 100), CRect(100, 0, 100 + w, usable),
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJQWPopupBar* popup = MakePopup(c.items);
        ASSERT_TRUE(popup->PopupAt(c.at.x, c.at.y));
        Pump();
        EXPECT_EQ(WindowRectOf(popup), c.expected) << WindowRectOf(popup).top << ".." << WindowRectOf(popup).bottom;
        EXPECT_EQ(popup->IsScrolling() != FALSE, c.scrolls);
        EXPECT_EQ(popup->GetOpenDirection() & JQW_POPUP_BELOW, 0) << "a menu at a point never opens below a control";
        popup->SetTrackingMode(0);
        Pump();
    }

    // With re-arranging allowed the tall menu breaks into columns instead, once.
    m_bars->GetCommandBarsOptions()->bAlternatePopupPlacement = TRUE;
    CJQWPopupBar* columns = MakePopup(30);
    ASSERT_TRUE(columns->PopupAt(100, 100));
    Pump();
    const CRect wide = WindowRectOf(columns);
    EXPECT_FALSE(columns->IsScrolling());
    EXPECT_TRUE(columns->AreRowsWrapped());
    EXPECT_EQ(wide.top, 0);
    EXPECT_LE(wide.bottom, usable);
    EXPECT_GT(wide.Width(), w * 3 / 2) << "at least two columns";
    columns->SetTrackingMode(0);
    Pump();
}

TEST_F(PopupDirectionTest, AMenuOfABarDockedAtTheBottomOpensAboveItsControlWhenBelowIsNoRoom)
{
    ScopedSystemModel model;
    model.Edit().monitors = { { { 0, 0, 1280, 800 }, { 0, 0, 1280, 800 } } };
    CJQWControlPopup* control = ToolBarPopup(jqwBarBottom, CPoint(600, 770));
    CJQWCommandBar* bar = control->GetParent();
    ASSERT_TRUE(bar->OpenControlPopup(control->GetIndex()));
    Pump();
    auto* popup = static_cast<CJQWPopupBar*>(control->GetCommandBar());
    const CRect item = ScreenRectOf(control);
    const CRect menu = WindowRectOf(popup);
    EXPECT_EQ(popup->GetOpenDirection(), JQW_POPUP_BELOW);
    EXPECT_NEAR(menu.bottom, item.top, 1) << "above the control";
    EXPECT_NEAR(menu.left, item.left, 1);
    EXPECT_FALSE(popup->IsScrolling());
    bar->SetTrackingMode(0);
    Pump();
}

TEST_F(PopupDirectionTest, AComboBoxListDropsBelowItsFieldEvenOnABarDockedAtTheSide)
{
    for (const int position : { jqwBarLeft, jqwBarRight }) {
        SCOPED_TRACE(position);
        auto* bar = new CJQWToolBar;
        bar->SetCommandBars(m_bars);
        bar->SetBarPosition(position);
        bar->SetShowExpandButton(FALSE);
        ASSERT_TRUE(bar->CreateToolBarWindow(&m_site, FALSE));
        auto* combo = static_cast<CJQWControlComboBox*>(bar->GetControls()->Add(JQW_CONTROL_COMBO, 900));
        ASSERT_NE(combo, nullptr);
        for (const char16_t* text : { u"Small", u"Medium", u"Large" })
            combo->AddString(CString(text));
        const CSize size = bar->CalcDynamicLayout(400, LM_VERTDOCK);
        bar->MoveWindow(600, 300, size.cx, size.cy);
        m_toolBars.push_back(bar);
        ASSERT_TRUE(bar->OpenControlPopup(combo->GetIndex()));
        Pump();
        auto* list = static_cast<CJQWPopupBar*>(combo->GetCommandBar());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetOpenDirection() & JQW_POPUP_BELOW, JQW_POPUP_BELOW);
        EXPECT_EQ(list->GetExcludeRect(), ScreenRectOf(combo)) << "the field's own rectangle, not adjusted";
        bar->SetTrackingMode(0);
        Pump();
    }
}
