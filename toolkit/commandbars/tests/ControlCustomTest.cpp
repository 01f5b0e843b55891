// A window hosted on a bar: its size with borders, its place, its life beyond the control, and a
// saved layout that may not pull an undeclared child of the site into a bar.
#include "toolkit/commandbars/ControlCustom.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/HookManager.h"

#include "platform/base/Registry.h"
#include "toolkit/controls/persist/PropExchangeRegistry.h"

#include "FieldSite.h"

#include <gtest/gtest.h>

using fieldtest::FieldTest;

namespace {

// Drives a bar control that hosts a foreign window, using real windows and simulated mouse moves.
// The tests add controls to the shared m_toolBar, hand them a plain STATIC window, run a layout
// and compare the control's rectangle with the window's real parent, place and visibility. The
// windows belong to the fixture, not to the control, so a test can still ask about one after its
// control is gone. The layout test sends one control's state through a registry key and reads it
// back into another.
class ControlCustomTest : public FieldTest {
protected:
    HWND MakeChildOfSite(int id)
    {
        HWND window = ::CreateWindowExW(0, u"STATIC", u"hosted", WS_POPUP, 0, 0, 10, 10, m_frame->GetSafeHwnd(), nullptr,
            nullptr, nullptr);
        // Id 0 leaves a popup owned by the frame, so SetControl has to turn it into a child
        // itself. Any other id makes a true child that can be found by that id. The order matters
        // to Windows: the child style goes on before SetParent, and GWLP_ID can be set only once
        // the window is no longer top-level.
        if (id) {
            ::SetWindowLongW(window, GWL_STYLE, WS_CHILD | WS_VISIBLE);
            ::SetParent(window, m_frame->GetSafeHwnd());
            ::SetWindowLongPtrW(window, GWLP_ID, id);
        }
        DestroyAtEnd(window);
        return window;
    }
};

} // namespace

TEST_F(ControlCustomTest, WindowSitsInsideTheBordersAndOutlivesTheControl)
{
    RegisterControlClasses();
    auto* custom = dynamic_cast<CJQWControlCustom*>(m_toolBar->GetControls()->Add(JQW_CONTROL_CUSTOM, 7000));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetType(), JQW_CONTROL_BUTTON) << "the factory's type only picks the class";
    // Measured before a window is attached; the last check compares a second, windowless control
    // with this size.
    const CSize buttonSize = custom->GetSize(nullptr);

    HWND window = MakeChildOfSite(0);
    custom->SetControl(window);
    custom->SetSize(CSize(100, 20));
    custom->SetBorders(CRect(2, 2, 2, 2));
    // The borders are added around the window's size: 100 + 2 + 2 = 104 wide and 20 + 2 + 2 = 24
    // high.
    EXPECT_EQ(custom->GetSize(nullptr), CSize(104, 24));
    Layout();
    const CRect rect = custom->GetRect();
    EXPECT_EQ(rect.Size(), CSize(104, 24));
    // The window came in as a popup of the frame, so this and the two style checks show that it
    // was moved to the bar and its style converted.
    EXPECT_EQ(::GetParent(window), m_toolBar->GetSafeHwnd());
    EXPECT_TRUE(::GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(::GetWindowLongW(window, GWL_STYLE) & WS_POPUP);
    CRect placed;
    ::GetWindowRect(window, &placed);
    // GetWindowRect answers in screen coordinates while the control's rectangle is in the bar's
    // client area, so one must be converted before they can be compared.
    m_toolBar->ScreenToClient(&placed);
    // The left and top borders shift the window by 2, and its own 100 by 20 then ends at left +
    // 102 and top + 22.
    EXPECT_EQ(placed, CRect(rect.left + 2, rect.top + 2, rect.left + 102, rect.top + 22));
    EXPECT_TRUE(::IsWindowVisible(window));

    m_toolBar->GetControls()->Remove(custom);
    Pump();
    EXPECT_TRUE(::IsWindow(window)) << "the control never destroys the window";
    EXPECT_FALSE(::IsWindowVisible(window));

    auto* plain = dynamic_cast<CJQWControlCustom*>(m_toolBar->GetControls()->Add(JQW_CONTROL_CUSTOM, 7001));
    EXPECT_EQ(plain->GetSize(nullptr), buttonSize) << "without a window it is a button";
}

TEST_F(ControlCustomTest, ASavedLayoutAdoptsOnlyDeclaredWindows)
{
    RegisterControlClasses();
    // A real child of the frame with id 4711, which the stored layout will name although no
    // control has claimed it yet.
    HWND pane = MakeChildOfSite(4711);
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt Tests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                  nullptr),
        ERROR_SUCCESS);
    auto* saved = dynamic_cast<CJQWControlCustom*>(m_toolBar->GetControls()->Add(JQW_CONTROL_CUSTOM, 7000));
    saved->SetSize(CSize(50, 20));
    {
        // A foreign layout naming a pane of the site.
        auto* store = new CJQWPropExchangeRegistry(FALSE, root, u"Custom");
        // Written after the control's own exchange into the same section, so 4711 is the value
        // that stands under ControlId.
        LONG id = 4711;
        saved->DoPropExchange(store);
        ExchangeLong(store, u"ControlId", id, 0);
        // The exchange object is reference counted, so the creator gives up its reference here
        // instead of deleting it.
        store->InternalRelease();
    }
    auto* loaded = dynamic_cast<CJQWControlCustom*>(m_toolBar->GetControls()->Add(JQW_CONTROL_CUSTOM, 7001));
    {
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"Custom");
        loaded->DoPropExchange(load);
        load->InternalRelease();
    }
    // The id is taken from the layout even though the window behind it is refused.
    EXPECT_EQ(loaded->GetControlId(), 4711u);
    EXPECT_EQ(loaded->GetControl(), nullptr) << "no custom control of the program declared 4711";

    // Now a control of the program itself names 4711. The stored layout and the loading control
    // are the same as before, so this declaration alone accounts for the different result below.
    saved->SetControlId(4711);
    {
        auto* load = new CJQWPropExchangeRegistry(TRUE, root, u"Custom");
        loaded->DoPropExchange(load);
        load->InternalRelease();
    }
    EXPECT_EQ(loaded->GetControl(), pane);
    RegCloseKey(root);
}

TEST_F(ControlCustomTest, ALeftDockedToolbarHidesTheWindowOrShowsTheButtonInItsPlace)
{
    RegisterControlClasses();
    // With 0 the whole control disappears on a vertical bar; with 2 it stays and is drawn as a
    // button. The option also goes into the id, giving 7000 and 7002.
    for (const int options : { 0, 2 }) {
        SCOPED_TRACE(options);
        // The second round needs the same start as the first, a bar docked at the top.
        m_bars->DockCommandBar(m_toolBar, jqwBarTop);
        auto* custom = dynamic_cast<CJQWControlCustom*>(m_toolBar->GetControls()->Add(JQW_CONTROL_CUSTOM, 7000 + options, CString(), 0));
        ASSERT_NE(custom, nullptr);
        custom->SetCaption(CString(u"Zoom"));
        HWND window = MakeChildOfSite(0);
        custom->SetControl(window);
        custom->SetSize(CSize(100, 20));
        custom->SetVerticalOptions(options);
        Layout();
        // Without this, the later check that the window is hidden would also pass for one that was
        // never shown.
        ASSERT_TRUE(::IsWindowVisible(window));

        m_bars->DockCommandBar(m_toolBar, jqwBarLeft);
        Layout();
        EXPECT_FALSE(::IsWindowVisible(window)) << "the window never stands on a vertical bar";
        if (options == 0) {
            EXPECT_FALSE(custom->IsVisible());
        } else {
            EXPECT_TRUE(custom->IsVisible());
            EXPECT_NE(custom->GetRect().Size(), CSize(100, 20)) << "drawn as a button";
        }

        m_bars->DockCommandBar(m_toolBar, jqwBarTop);
        Layout();
        EXPECT_TRUE(custom->IsVisible());
        EXPECT_TRUE(::IsWindowVisible(window)) << "back on a horizontal bar";
        // Takes the control off so that the next round's layout does not include it.
        m_toolBar->GetControls()->Remove(custom);
    }
}

TEST_F(ControlCustomTest, TheBarFollowsTheMouseOverTheHostedWindowWhenHooked)
{
    RegisterControlClasses();
    auto* custom = dynamic_cast<CJQWControlCustom*>(m_toolBar->GetControls()->Add(JQW_CONTROL_CUSTOM, 7000));
    HWND window = MakeChildOfSite(0);
    custom->SetControl(window);
    custom->SetSize(CSize(100, 20));
    Layout();
    ASSERT_TRUE(::IsWindowVisible(window));
    // Ties the window to the control: the pointer will be over the hosted window and not over the
    // bar, so the bar has to learn of the hover through this hook.
    GetHookManager()->SetHook(window, custom);
    testkit::MoveTo(testkit::ClientPoint(window, 10, 10));
    Pump();
    EXPECT_EQ(m_toolBar->GetSelected(), custom->GetIndex()) << "hover reaches the bar through the window";
    // Takes the pointer off the window before the hook is removed.
    testkit::MoveTo({ 5, 5 });
    Pump();
    // Removes the hooks registered for this control while it still exists.
    GetHookManager()->RemoveAll(custom);
}
