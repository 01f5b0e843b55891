// Moving controls with Alt held, outside the customize sheet, and the insertion marker a drag
// shows on a bar.
#include "toolkit/commandbars/CommandBars.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/DC.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/GdiClasses.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/MessageSpy.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Site : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    // The bars see each message before the frame does. The null check matters during tear-down,
    // when the bars are already gone but messages still pass through here.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        return (m_bars && m_bars->PreTranslateFrameMessage(msg)) || CFrameWnd::PreTranslateMessage(msg);
    }
    void OnCommandRange(UINT id) { m_commands.push_back(id); }
    void OnCustomize() { } // a site that offers customizing makes its bars customizable
    CJQWCommandBars* m_bars = nullptr;
    std::vector<UINT> m_commands;
};

// The range covers the command ids used in these tests (400 to 402, 410, 411 and 450), so a
// command that runs by mistake shows up in m_commands.
BEGIN_MESSAGE_MAP(Site, CFrameWnd)
    ON_COMMAND_RANGE(400, 499, &Site::OnCommandRange)
    ON_COMMAND(35001, &Site::OnCustomize)
END_MESSAGE_MAP()

// A site with one toolbar of three captioned buttons: Run (400), Quiet (401), Stop (402).
class QuickCustomizeTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        RegisterControlClasses();
        GetMouseManager();
        m_site = new Site;
        ASSERT_TRUE(m_site->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW, CRect(50, 50, 650, 450)));
        m_site->ShowWindow(SW_SHOW);
        ::SetActiveWindow(m_site->GetSafeHwnd());
        m_bars = new CJQWCommandBars;
        m_site->m_bars = m_bars;
        m_bars->SetSite(m_site);
        m_bars->CreateDockBars();
        m_bar = m_bars->AddToolBar(u"One", jqwBarTop);
        ASSERT_NE(m_bar, nullptr);
        const WCHAR* captions[] = { u"Run", u"Quiet", u"Stop" };
        for (int i = 0; i < 3; ++i) {
            CJQWControl* control = m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 400 + i);
            control->SetCaption(CString(captions[i]));
            control->SetStyle(JQW_STYLE_CAPTION);
        }
        m_site->RecalcLayout();
        Run();
    }
    void TearDown() override
    {
        ::ReleaseCapture();
        GetMouseManager()->ClosePopups();
        // Cleared before the bars are released, because DestroyWindow and Run below still bring
        // messages to PreTranslateMessage, which would otherwise call into a deleted object.
        m_site->m_bars = nullptr;
        m_bars->InternalRelease();
        m_site->DestroyWindow();
        Run();
        testkit::DesktopTest::TearDown();
    }
    // Empties the queue and returns without waiting. Messages go through WalkPreTranslateTree
    // first, as in the framework's own loop, so the site can pass them to the bars; a plain
    // dispatch would skip that.
    static void Run()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
    }
    // The screen point at the centre of a control, moved sideways by dx. The layout must be up to
    // date, since the rectangle is read at the time of the call.
    POINT At(int index, int dx = 0) const
    {
        const CRect rect = m_bar->GetControl(index)->GetRect();
        return testkit::ClientPoint(m_bar->GetSafeHwnd(), rect.CenterPoint().x + dx, rect.CenterPoint().y);
    }
    // The ids in the order in which they stand on the bar, which is how the tests see where a
    // dragged control has gone.
    std::vector<UINT> Order() const
    {
        std::vector<UINT> ids;
        for (int i = 0; i < m_bar->GetControlCount(); ++i)
            if (m_bar->GetControl(i)->GetID() < 9000) // the bar's own option button left out
                ids.push_back(m_bar->GetControl(i)->GetID());
        return ids;
    }
    // The bar as it paints itself, one COLORREF per pixel.
    std::vector<COLORREF> Paint(const CRect& client)
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        HDC screen = ::GetDC(nullptr);
        // The bitmap is made to match the screen and not the new memory DC, which starts with a
        // monochrome bitmap and would give one without colours.
        bitmap.Attach(::CreateCompatibleBitmap(screen, client.Width(), client.Height()));
        ::ReleaseDC(nullptr, screen);
        CBitmap* old = dc.SelectObject(&bitmap);
        // WM_PRINTCLIENT has the bar draw into this DC, so windows above it and the mouse pointer
        // cannot get into the result.
        m_bar->SendMessage(WM_PRINTCLIENT, WPARAM(dc.GetSafeHdc()), PRF_CLIENT);
        std::vector<COLORREF> pixels;
        // Row by row from the top, so pixel (x, y) is at y * width + x. ExpectUprightIBeam counts
        // on that order.
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x)
                pixels.push_back(dc.GetPixel(x, y));
        // The old bitmap goes back in before the return, since a bitmap cannot be deleted while it
        // is selected into a DC.
        dc.SelectObject(old);
        return pixels;
    }

    // What changes between `plain` and `marked` is exactly the upright I-beam inverted with the
    // face colour inside `marker`: full rows at its top and bottom, the rows next to them inset by
    // one pixel, and a stem 2 pixels wide, 2 pixels in from its left edge.
    static void ExpectUprightIBeam(const std::vector<COLORREF>& plain, const std::vector<COLORREF>& marked,
        const CRect& client, const CRect& marker)
    {
        // For a marker 6 wide and 20 high, rows 0 and 19 are full, rows 1 and 18 hold columns 1 to
        // 4, and rows 2 to 17 hold columns 2 and 3.
        auto inBeam = [&](int x, int y) {
            const int dx = x - marker.left, dy = y - marker.top, h = marker.Height();
            if (x < marker.left || x >= marker.right || y < marker.top || y >= marker.bottom)
                return false;
            if (dy == 0 || dy == h - 1)
                return true;
            if (dy == 1 || dy == h - 2)
                return dx >= 1 && dx <= 4;
            return dx == 2 || dx == 3;
        };
        int changedOutside = 0, missing = 0;
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x) {
                const size_t i = size_t(y) * client.Width() + x;
                const bool changed = plain[i] != marked[i];
                if (inBeam(x, y)) {
                    missing += !changed;
                    if (changed) {
                        // Inverting here means XOR with the face colour, so a pixel that had
                        // exactly that colour turns black: 0xC0C0C0 ^ 0xC0C0C0 = 0. The mask keeps
                        // the three colour bytes.
                        EXPECT_EQ(marked[i], plain[i] ^ (::GetSysColor(COLOR_3DFACE) & 0xFFFFFF)) << x << "," << y;
                    }
                } else {
                    changedOutside += changed;
                }
            }
        EXPECT_EQ(missing, 0) << "every pixel of the figure is inverted";
        EXPECT_EQ(changedOutside, 0) << "nothing around it: no solid block";
    }

    // A menu bar with File (Open 410, its default item, and Save 411).
    CJQWControlPopup* AddFileMenu()
    {
        CJQWCommandBar* menuBar = m_bars->AddMenuBar(u"Menu Bar", 0);
        EXPECT_NE(menuBar, nullptr);
        auto* file = static_cast<CJQWControlPopup*>(menuBar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
        file->SetCaption(CString(u"&File"));
        CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
        CJQWControl* open = menu->GetControls()->Add(JQW_CONTROL_BUTTON, 410);
        open->SetCaption(CString(u"&Open"));
        // The default item is the one a double click on the title would run, which a later test
        // relies on.
        open->SetDefaultItem(TRUE);
        menu->GetControls()->Add(JQW_CONTROL_BUTTON, 411)->SetCaption(CString(u"&Save"));
        file->SetCommandBar(menu);
        // The title holds the menu from here on, so the creation reference is given up and the
        // tests need not release the menu.
        menu->InternalRelease();
        m_site->RecalcLayout();
        Run();
        return file;
    }
    // Goes by the control's own parent, so it serves controls on a bar and entries in an open menu
    // alike. That parent must have a window when this is called.
    static POINT Over(CJQWControl* control, int dy = 0)
    {
        const CRect rect = control->GetRect();
        return testkit::ClientPoint(control->GetParent()->GetSafeHwnd(), rect.CenterPoint().x, rect.CenterPoint().y + dy);
    }

    Site* m_site = nullptr;
    CJQWCommandBars* m_bars = nullptr;
    CJQWToolBar* m_bar = nullptr;
};

} // namespace

TEST_F(QuickCustomizeTest, AltDragMovesAControlOnlyWhenTheOptionsAllowIt)
{
    struct Case {
        const char* name;
        BOOL option;
        int from, to; // controls picked up and dropped on (its right half)
        std::vector<UINT> order;
    };
    // Pressed on different controls: a second press where the first was would be a double click.
    const Case cases[] = {
        { "not allowed: the press is a click", FALSE, 2, 1, { 400, 401, 402 } },
        { "allowed: Run goes behind Stop", TRUE, 0, 2, { 401, 402, 400 } },
    };
    for (const Case& c : cases) {
        m_bars->GetCommandBarsOptions()->bAltDragCustomization = c.option;
        m_site->m_commands.clear();
        const POINT from = At(c.from);
        // The drop lands 2 pixels inside the right edge: with a control 40 wide, 20 - 2 = 18 right
        // of its centre. The right half means behind the control, the left half would mean ahead
        // of it.
        const POINT to = At(c.to, m_bar->GetControl(c.to)->GetRect().Width() / 2 - 2);
        // Alt goes down before the press and comes up only after the drop, each taken in by Run,
        // so it is held for the whole drag.
        testkit::KeyDown(VK_MENU);
        Run();
        testkit::Drag(from, to);
        Run();
        testkit::KeyUp(VK_MENU);
        Run();
        EXPECT_EQ(Order(), c.order) << c.name;
        EXPECT_FALSE(m_bars->IsCustomizeMode()) << c.name;
        EXPECT_FALSE(m_bars->IsQuickCustomizeMode()) << c.name;
        EXPECT_EQ(m_bars->GetCustomizeControl(), nullptr) << c.name << ": nothing stays chosen for the sheet";
        EXPECT_EQ(::GetCapture(), nullptr) << c.name;
        if (c.option) {
            EXPECT_TRUE(m_site->m_commands.empty()) << c.name << ": a drag runs no command";
        }
        Run();
    }
}

TEST_F(QuickCustomizeTest, QuickCustomizeStartsWithNoControlChosen)
{
    m_bars->SetCustomizeMode(TRUE);
    m_bars->SetCustomizeControl(m_bar->GetControl(1));
    m_bars->SetCustomizeMode(FALSE);
    // Chosen again after customizing has ended, which leaves a stale choice behind. Starting quick
    // customizing must drop it, or the drag would begin with a control nobody picked up.
    m_bars->SetCustomizeControl(m_bar->GetControl(1));
    m_bars->SetQuickCustomizeMode(TRUE);
    EXPECT_EQ(m_bars->GetCustomizeControl(), nullptr);
    m_bars->SetCustomizeControl(m_bar->GetControl(2));
    // The second half checks the way out: a control chosen during quick customizing must not stay
    // chosen after it.
    m_bars->SetQuickCustomizeMode(FALSE);
    EXPECT_EQ(m_bars->GetCustomizeControl(), nullptr);
}

// The marker is an I-beam inverted onto the bar: what changes between a paint with it and one
// without is exactly that figure.
TEST_F(QuickCustomizeTest, TheDropMarkerIsAnInvertedIBeam)
{
    // Customizing is on for both paints, so whatever that mode changes in the bar's look is in
    // both and only the marker differs.
    m_bars->SetCustomizeMode(TRUE);
    // The dragged control comes from a collection outside the bar, so the bar's own controls and
    // layout stay as they are while the marker shows.
    CJQWControls pool;
    CJQWControl* dragged = pool.Add(JQW_CONTROL_BUTTON, 450);
    CRect client;
    m_bar->GetClientRect(&client);
    const std::vector<COLORREF> plain = Paint(client);
    const CRect quiet = m_bar->GetControl(1)->GetRect();
    // 2 pixels right of Quiet's left edge is in its left half, so the drop would go ahead of Quiet
    // and the marker stands at that edge, 6 pixels wide.
    ASSERT_TRUE(m_bar->OnCustomizeDragEnter(dragged, CPoint(quiet.left + 2, quiet.CenterPoint().y)));
    const CRect marker = m_bar->GetDropMarker();
    ASSERT_EQ(marker, CRect(quiet.left, quiet.top, quiet.left + 6, quiet.bottom));
    const std::vector<COLORREF> marked = Paint(client);
    m_bar->OnCustomizeDragLeave();
    m_bars->SetCustomizeMode(FALSE);
    ExpectUprightIBeam(plain, marked, client, marker);
}

// With no control to drop beside (none may move), the marker stands along the bar's left edge,
// 2 pixels in, 6 wide, 2 pixels from top and bottom, on a bar docked at the top or at the left:
// the upright figure a strip 6 pixels wide takes.
TEST_F(QuickCustomizeTest, WithNoControlToDropBesideTheMarkerStandsAlongTheLeftEdge)
{
    // The flag is added to those already set, and it goes to the bar's whole list, so no control
    // is left that the marker could stand beside.
    for (int i = 0; i < m_bar->GetControlCount(); ++i)
        m_bar->GetControl(i)->SetFlags(m_bar->GetControl(i)->GetFlags() | jqwFlagNoMovable);
    CJQWControls pool;
    CJQWControl* dragged = pool.Add(JQW_CONTROL_BUTTON, 450);
    for (const int position : { jqwBarTop, jqwBarLeft }) {
        SCOPED_TRACE(position == jqwBarTop ? "docked at the top" : "docked at the left");
        ASSERT_TRUE(m_bar->SetPosition(position));
        m_site->RecalcLayout();
        Run();
        // Customizing starts after the bar has been moved and laid out, and ends with each round,
        // so both positions begin from the same state.
        m_bars->SetCustomizeMode(TRUE);
        CRect client;
        m_bar->GetClientRect(&client);
        ASSERT_GT(client.Height(), 20);
        const std::vector<COLORREF> plain = Paint(client);
        ASSERT_TRUE(m_bar->OnCustomizeDragEnter(dragged, client.CenterPoint()));
        const CRect marker = m_bar->GetDropMarker();
        // The right side is 2 + 6 = 8. In a client area 30 high the marker runs from 2 to 28. The
        // height check above makes sure there is room for the figure.
        EXPECT_EQ(marker, CRect(2, 2, 8, client.bottom - 2));
        const std::vector<COLORREF> marked = Paint(client);
        m_bar->OnCustomizeDragLeave();
        m_bars->SetCustomizeMode(FALSE);
        ExpectUprightIBeam(plain, marked, client, marker);
    }
}

TEST_F(QuickCustomizeTest, DraggingACommandOverAMenuTitleOpensTheMenuToDropInto)
{
    CJQWCommandBar* menuBar = m_bars->AddMenuBar(u"Menu Bar", 0);
    ASSERT_NE(menuBar, nullptr);
    auto* file = static_cast<CJQWControlPopup*>(menuBar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
    file->SetCaption(CString(u"&File"));
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, 410)->SetCaption(CString(u"&Open"));
    file->SetCommandBar(menu);
    menu->InternalRelease();
    m_site->RecalcLayout();
    Run();
    m_bars->SetCustomizeMode(TRUE);
    Run();

    const CRect title = file->GetRect();
    const POINT over = testkit::ClientPoint(menuBar->GetSafeHwnd(), title.CenterPoint().x, title.CenterPoint().y);
    bool opened = false;
    // Starts at the title, so if the menu never opens the queued release still happens there and
    // the drag comes to an end.
    POINT into = over;
    // Both steps are queued before the press because they have to happen in the middle of the
    // drag, while the test itself is still inside its message handling. The first moves into the
    // menu once it is open, the second lets go.
    Idle().Then([&] {
        opened = file->IsPopupOpen() && menu->GetSafeHwnd() && ::IsWindowVisible(menu->GetSafeHwnd());
        if (opened) {
            const CRect item = menu->GetControl(0)->GetRect();
            // 2 pixels above the bottom of Open is in its lower half, so the command is dropped
            // after it.
            into = testkit::ClientPoint(menu->GetSafeHwnd(), item.CenterPoint().x, item.bottom - 2);
            testkit::MoveTo(into, 4);
        }
    });
    Idle().Then([&] { testkit::Release(into); });
    testkit::Press(At(2)); // Stop, picked up while customizing
    testkit::MoveTo(over, 6);
    Run();
    EXPECT_TRUE(opened) << "the menu opened under the drag";
    // Stops the test if nothing was dropped, since control 1 is read next.
    ASSERT_EQ(menu->GetControlCount(), 2);
    EXPECT_EQ(menu->GetControl(1)->GetID(), 402) << "dropped into the menu after Open";
    m_bars->SetCustomizeMode(FALSE);
    GetMouseManager()->ClosePopups();
    Run();
}

TEST_F(QuickCustomizeTest, ADisabledActionsCommandIsPickedUpWhileCustomizing)
{
    CJQWControl* plain = m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 450);
    EXPECT_EQ(plain->GetAction(), nullptr) << "actions are off after construction";
    // This button was made while actions were off and has none, so it is taken out before the two
    // with the same id are added.
    m_bar->GetControls()->Remove(plain);

    m_bars->EnableActions(TRUE);
    CJQWControl* halt = m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 450);
    CJQWControl* twin = m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 450);
    ASSERT_NE(halt->GetAction(), nullptr);
    // Both buttons share one action, so the caption set on it below reaches the twin as well.
    EXPECT_EQ(twin->GetAction(), halt->GetAction()) << "one action per command";
    halt->GetAction()->SetCaption(CString(u"Halt"));
    EXPECT_EQ(twin->GetCaption(), CString(u"Halt"));
    halt->SetStyle(JQW_STYLE_CAPTION);
    halt->GetAction()->SetEnabled(FALSE);
    m_site->RecalcLayout();
    // The idle update follows the change so that the button is seen disabled before customizing
    // starts; without that the later check for an enabled one would prove nothing.
    m_bar->OnIdleUpdate();
    Run();
    ASSERT_FALSE(halt->GetEnabled());

    m_bars->SetCustomizeMode(TRUE);
    Run();
    // A disabled button would take no click, so customizing shows it enabled for as long as the
    // mode lasts.
    EXPECT_TRUE(halt->GetEnabled());
    testkit::Click(At(halt->GetIndex()));
    Run();
    EXPECT_EQ(m_bars->GetCustomizeControl(), halt);
    m_bars->SetCustomizeMode(FALSE);
    // The disabled state is back as soon as the mode ends, with no idle update in between.
    EXPECT_FALSE(halt->GetEnabled());
}

TEST_F(QuickCustomizeTest, NoSeparatorIsDrawnAheadOfTheFirstControlShown)
{
    m_bar->GetControl(0)->SetVisible(FALSE); // Run hidden: Quiet is the first shown
    CJQWControl* quiet = m_bar->GetControl(1);
    // Lays the bar out anew with or without the group mark and returns Quiet's place together with
    // the bar's pixels. Nothing else changes between the two calls, so a difference would come
    // from the separator.
    auto paint = [&](BOOL group) {
        quiet->SetBeginGroup(group);
        m_bar->OnRecalcLayout();
        m_site->RecalcLayout();
        Run();
        CRect client;
        m_bar->GetClientRect(&client);
        return std::make_pair(quiet->GetRect(), Paint(client));
    };
    const auto grouped = paint(TRUE);
    const auto plain = paint(FALSE);
    // The places are compared first, because the pixels can be set against each other only when
    // the layout is the same.
    ASSERT_EQ(grouped.first, plain.first) << "no room is laid out for it";
    // Compared with == so that a failure does not print both whole pixel lists.
    EXPECT_TRUE(grouped.second == plain.second) << "and no line is drawn";
}

TEST_F(QuickCustomizeTest, WhileCustomizingAFixedControlTakesNoClickAndTheSiteHearsOfNoRightRelease)
{
    auto* more = static_cast<CJQWControlPopup*>(m_bar->GetControls()->Add(JQW_CONTROL_BUTTON_POPUP, 0));
    more->SetCaption(CString(u"More"));
    more->SetStyle(JQW_STYLE_CAPTION);
    // Sets the no-move flag in place of the control's flags. It makes this the fixed control that
    // must not react to the click below.
    more->SetFlags(jqwFlagNoMovable);
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, 410)->SetCaption(CString(u"&Open"));
    more->SetCommandBar(menu);
    menu->InternalRelease();
    m_site->RecalcLayout();
    Run();
    m_bars->SetCustomizeMode(TRUE);
    Run();
    // The spy starts after the set-up and notes only the one message, so an empty list speaks for
    // the clicks made below.
    testkit::MessageRecorder spy;
    spy.Only({ JQWM_CONTROL_RBUTTONUP });
    spy.Spy(m_site->GetSafeHwnd(), "site");
    testkit::Click(At(more->GetIndex()));
    Run();
    EXPECT_FALSE(more->IsPopupOpen()) << "a control that cannot move is not clicked while customizing";
    testkit::Click(At(0), testkit::Button::Right);
    Run();
    EXPECT_TRUE(spy.Messages().empty()) << "the right button's release is the bar's own while customizing";
    m_bars->SetCustomizeMode(FALSE);
    GetMouseManager()->ClosePopups();
    Run();
}

TEST_F(QuickCustomizeTest, ClickingTheTitleOfAnOpenMenuWhileCustomizingChoosesTheTitle)
{
    CJQWControlPopup* file = AddFileMenu();
    CJQWCommandBar* menu = file->GetCommandBar();
    m_bars->SetCustomizeMode(TRUE);
    Run();
    // The first click on the title does two things while customizing: it opens the menu and
    // chooses the title.
    testkit::Click(Over(file));
    Run();
    ASSERT_TRUE(file->IsPopupOpen());
    EXPECT_EQ(m_bars->GetCustomizeControl(), file);
    // Moves the choice into the menu, which must stay open. This is the state that matters:
    // closing the menu now would hide the chosen control.
    testkit::Click(Over(menu->GetControl(1)));
    Run();
    ASSERT_EQ(m_bars->GetCustomizeControl(), menu->GetControl(1)) << "Save, inside the menu";
    ASSERT_TRUE(file->IsPopupOpen());

    // Set up only now, so the two earlier selections are not heard and the message seen below must
    // come from the last click.
    testkit::MessageRecorder spy;
    spy.Only({ JQWM_CUSTOMIZE_SELECTION });
    spy.Spy(m_site->GetSafeHwnd(), "site");
    testkit::Click(Over(file));
    Run();
    EXPECT_FALSE(file->IsPopupOpen()) << "the click closes the menu";
    EXPECT_EQ(m_bars->GetCustomizeControl(), file) << "and the sheet edits the title, not a hidden item";
    EXPECT_TRUE(spy.Saw(JQWM_CUSTOMIZE_SELECTION)) << "the selection's owner hears of it";
    m_bars->SetCustomizeMode(FALSE);
    GetMouseManager()->ClosePopups();
    Run();
}

TEST_F(QuickCustomizeTest, WhileCustomizingNeitherAReleaseNorADoubleClickRunsACommand)
{
    CJQWControlPopup* file = AddFileMenu();
    CJQWCommandBar* menu = file->GetCommandBar();
    m_bars->SetCustomizeMode(TRUE);
    Run();

    // A double click on the title: outside customize mode it runs the menu's default item.
    testkit::DoubleClick(Over(file));
    Run();
    EXPECT_TRUE(m_site->m_commands.empty()) << "a double click on File ran Open";
    EXPECT_EQ(m_bars->GetCustomizeControl(), file);

    // A press on the menu's margin, released over Save.
    if (!file->IsPopupOpen()) {
        testkit::Click(Over(file));
        Run();
    }
    ASSERT_TRUE(file->IsPopupOpen());
    CRect client;
    menu->GetClientRect(&client);
    const POINT margin = testkit::ClientPoint(menu->GetSafeHwnd(), 1, 1);
    // Makes sure that the margin point really is over no control; on an entry the press would test
    // something else.
    ASSERT_EQ(menu->GetControls()->HitTest(CPoint(1, 1)), nullptr);
    testkit::Press(margin);
    Run();
    // Moves in steps with the button held, so the menu follows the mouse from its margin to Save
    // before the release.
    testkit::MoveTo(Over(menu->GetControl(1)), 3);
    testkit::Release(Over(menu->GetControl(1)));
    Run();
    EXPECT_TRUE(m_site->m_commands.empty()) << "a release over Save ran it";
    m_bars->SetCustomizeMode(FALSE);
    GetMouseManager()->ClosePopups();
    Run();
}

TEST_F(QuickCustomizeTest, ADisabledActionOfACallersCollectionIsPickedUpWhileCustomizing)
{
    // Actions a caller keeps for a collection of the bars, beside the bars' own (left off).
    auto* own = new CJQWControlActions(m_bars);
    // Given to the bar's collection before Halt is added, because a control gets its action when
    // it is added.
    m_bar->GetControls()->SetActions(own);
    CJQWControl* halt = m_bar->GetControls()->Add(JQW_CONTROL_BUTTON, 450);
    ASSERT_NE(halt->GetAction(), nullptr);
    // Shows that the action comes from the caller's collection, which is the point of this test
    // beside the earlier one with the bars' own actions.
    ASSERT_EQ(halt->GetAction(), own->FindAction(450));
    halt->GetAction()->SetCaption(CString(u"Halt"));
    halt->SetStyle(JQW_STYLE_CAPTION);
    halt->GetAction()->SetEnabled(FALSE);
    m_site->RecalcLayout();
    m_bar->OnIdleUpdate();
    Run();
    ASSERT_FALSE(halt->GetEnabled());

    m_bars->SetCustomizeMode(TRUE);
    Run();
    // Checks the action as well as the control, since it is the disabled action that held the
    // control disabled. Customizing must reach it although it is not among the bars' own actions.
    EXPECT_TRUE(halt->GetAction()->GetEnabled());
    EXPECT_TRUE(halt->GetEnabled());
    testkit::Click(At(halt->GetIndex()));
    Run();
    EXPECT_EQ(m_bars->GetCustomizeControl(), halt);
    m_bars->SetCustomizeMode(FALSE);
    EXPECT_FALSE(halt->GetEnabled());
    // The collection is emptied and taken off the bar before its reference is dropped, so the bar
    // is not left with a pointer to it.
    own->RemoveAll();
    m_bar->GetControls()->SetActions(nullptr);
    own->InternalRelease();
}

TEST_F(QuickCustomizeTest, ChoosingAnItemOfAddOrRemoveButtonsMarksTheLayoutChanged)
{
    m_bar->GetControls()->CreateOriginalControls();
    m_site->RecalcLayout();
    Run();
    CJQWControl* chevron = m_bar->GetControls()->FindControl(JQW_ID_TOOLBAR_EXPAND);
    ASSERT_NE(chevron, nullptr);
    // Cleared after the set-up, which may have marked the layout itself, so the flag checked at
    // the end can only come from the clicks.
    m_bars->GetCommandBarsOptions()->bDirty = FALSE;
    // The options button, Add or Remove Buttons, the toolbar's entry, then Quiet.
    testkit::Click(Over(chevron));
    Run();
    CJQWCommandBar* options = chevron->GetCommandBar();
    ASSERT_NE(options, nullptr);
    CJQWControl* addRemove = options->GetControls()->FindControl(JQW_ID_ADDORREMOVE);
    ASSERT_NE(addRemove, nullptr);
    testkit::Click(Over(addRemove));
    Run();
    ASSERT_TRUE(addRemove->IsPopupOpen());
    CJQWControl* entry = addRemove->GetCommandBar()->GetControl(0);
    ASSERT_EQ(entry->GetCaption(), CString(u"One"));
    testkit::Click(Over(entry));
    Run();
    ASSERT_TRUE(entry->IsPopupOpen());
    CJQWCommandBar* items = entry->GetCommandBar();
    // The entries stand in the bar's order, so index 1 is Quiet here and on the bar itself, where
    // the result is checked.
    ASSERT_EQ(items->GetControl(1)->GetCaption(), CString(u"Quiet"));
    testkit::Click(Over(items->GetControl(1)));
    Run();
    // The hide flags are a set of bits, so only the one for hiding by customizing is tested and
    // others may be set beside it.
    EXPECT_TRUE(m_bar->GetControl(1)->GetHideFlags() & jqwHideCustomize) << "Quiet is hidden";
    EXPECT_TRUE(m_bars->GetCommandBarsOptions()->bDirty) << "and the change is one to save";
    GetMouseManager()->ClosePopups();
    Run();
}
