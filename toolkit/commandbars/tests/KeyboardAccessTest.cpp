/*
 * Drives menus, toolbars and key tips with simulated keys and clicks, then checks which bar is
 * tracking, what is selected or open, which commands reach the window and which tips show. A
 * fixture test starts with a new frame window, a menu bar from resource 200 and the toolbars One
 * and Two. Input takes effect in Run, which offers a message to the site, and through it to the
 * command bars, before dispatching it; results are therefore read after Run. Tracking outlasts the
 * key that began it and goes on until Escape, ClosePopups or a choice ends it.
 */
#include "toolkit/commandbars/CommandBars.h"

#include "KeyboardTestResources.h"
#include "platform/base/Modules.h"
#include "platform/base/ResourceTable.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/MdiWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/framework/DC.h"
#include "toolkit/commandbars/PaintManager.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "platform/base/Sound.h"
#include "platform/testkit/MessageSpy.h"

#include "RecordingTheme.h"

#include <gtest/gtest.h>

namespace {

// A site that offers every message to its command bars first, as the program's window does, and
// handles the commands of its bars (the unhandled ones are disabled).
class Site : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // A message the bars take returns TRUE here, so Run neither translates nor dispatches it.
        // With no bars, before SetUp sets them and after TearDown clears them, the frame's own
        // handling is all that is left.
        return (m_bars && m_bars->PreTranslateFrameMessage(msg)) || CFrameWnd::PreTranslateMessage(msg);
    }
    void OnCommandRange(UINT id) { m_commands.push_back(id); }
    // Not owned. TearDown sets it back to null before it releases the bars, since messages can
    // still arrive while the window is being destroyed.
    CJQWCommandBars* m_bars = nullptr;
    // Ids in the order they ran. The site is new for a test, so the list starts empty; a test that
    // runs several commands clears it in between.
    std::vector<UINT> m_commands;
};

// Both ends of the range count. Commands the tests expect to run need an id from 300 to 499, or
// they would neither be enabled nor recorded.
BEGIN_MESSAGE_MAP(Site, CFrameWnd)
    ON_COMMAND_RANGE(300, 499, &Site::OnCommandRange)
END_MESSAGE_MAP()

class KeyboardAccessTest : public testkit::DesktopTest {
protected:
    // The order matters: the module's resources come before the menu bar that loads from them, the
    // window before the bars that take it as their site, and the dock bars before the toolbars
    // placed at the top.
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        RegisterControlClasses();
        m_module = platform::modules::Register(u"keyboard_test_module", {});
        ASSERT_TRUE(platform::resources::RegisterModuleTable(m_module, KeyboardTestResources));
        // Makes the test module the place resource ids are looked up, so that 200 below, and in
        // LoadMenu later, finds the test's menu.
        AfxSetResourceHandle(m_module);
        GetMouseManager();
        m_site = new Site;
        ASSERT_TRUE(m_site->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW, CRect(50, 50, 650, 450)));
        m_site->ShowWindow(SW_SHOW);
        m_bars = new CJQWCommandBars;
        m_site->m_bars = m_bars;
        m_bars->SetSite(m_site);
        m_bars->CreateDockBars();
        // The menus come out as File, Format and Edit at indexes 0, 1 and 2. Many tests count on
        // those numbers, and on File and Format sharing the letter F.
        m_menuBar = m_bars->AddMenuBar(u"Menu Bar", 200);
        ASSERT_NE(m_menuBar, nullptr);
        // Added after the menu bar, so GetToolBar(1) is One and GetToolBar(2) is Two. They hold
        // the same two buttons, Run at index 0 and Quiet at 1, and neither answers to E, F or T.
        for (const WCHAR* title : { u"One", u"Two" }) {
            CJQWToolBar* bar = m_bars->AddToolBar(title, jqwBarTop);
            ASSERT_NE(bar, nullptr);
            bar->GetControls()->Add(JQW_CONTROL_BUTTON, 400)->SetCaption(CString(u"&Run"));
            bar->GetControls()->Add(JQW_CONTROL_BUTTON, 401)->SetCaption(CString(u"&Quiet"));
        }
        // Lays the bars out and empties the queue, so that a test starts with controls in their
        // final places and no message left over from the setup.
        m_site->RecalcLayout();
        Run();
    }
    // Takes things down in reverse: popups and tracking first, while the bars still exist, then
    // the link from the site, the bars, the window, and last the resources they were loaded from.
    void TearDown() override
    {
        GetMouseManager()->ClosePopups();
        m_site->m_bars = nullptr;
        m_bars->InternalRelease();
        // No delete follows, because a frame window deletes itself once its window is destroyed.
        m_site->DestroyWindow();
        AfxSetResourceHandle(nullptr);
        platform::resources::ForgetModule(m_module);
        platform::modules::Remove(u"keyboard_test_module");
        testkit::DesktopTest::TearDown();
    }
    // The program's loop: pre-translation first, then dispatch.
    static void Run()
    {
        // PeekMessage rather than GetMessage, so that Run returns when the queue is empty instead
        // of waiting for more input.
        MSG msg;
        // With a null stop window the walk goes from the message's own window up through all its
        // parents. That is how the site gets to see keys meant for a bar or an edit field inside
        // it.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
    }

    // A menu titled `caption` at the end of the menu bar, holding one item.
    CJQWControlPopup* AddMenu(const char16_t* caption)
    {
        // Goes behind Edit, so the first menu a test adds has index 3, the next 4, and so on.
        auto* title = static_cast<CJQWControlPopup*>(m_menuBar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
        title->SetCaption(CString(caption));
        CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
        popup->GetControls()->Add(JQW_CONTROL_BUTTON, 303)->SetCaption(CString(u"&Item"));
        title->SetCommandBar(popup);
        // Gives up the reference that came with creating the popup. The title keeps its own, taken
        // in SetCommandBar, so the popup stays reachable through GetCommandBar.
        popup->InternalRelease();
        // Without a new layout the title would have no usable rectangle for the tests that click
        // on it.
        m_site->RecalcLayout();
        Run();
        return title;
    }

    HMODULE m_module = nullptr;
    // Created with new and gone with DestroyWindow in TearDown; not to be deleted.
    Site* m_site = nullptr;
    // Counted by reference: TearDown gives up the fixture's reference with InternalRelease, not
    // with delete.
    CJQWCommandBars* m_bars = nullptr;
    // Belongs to m_bars and is not released separately.
    CJQWCommandBar* m_menuBar = nullptr;
};

} // namespace

// A letter that two menus share walks through them instead of opening one: the first Alt+F stops
// at File, index 0, the second at Format, index 1.
TEST_F(KeyboardAccessTest, AnAmbiguousAccessKeySelectsWithoutOpening)
{
    testkit::Key('F', testkit::Alt);
    Run();
    ASSERT_TRUE(m_menuBar->IsTrackingMode());
    EXPECT_EQ(m_menuBar->GetSelected(), 0); // File, not Format
    // -1 means that no popup of this bar is open.
    EXPECT_EQ(m_menuBar->GetPopupIndex(), -1);
    EXPECT_EQ(m_bars->GetKeyboardLevel(), 1);
    testkit::Key('F', testkit::Alt); // the search goes on after the selected one
    Run();
    EXPECT_EQ(m_menuBar->GetSelected(), 1);
    testkit::Key(VK_ESCAPE);
    Run();
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    // Tracking holds the mouse capture; if it were kept after Escape, later clicks would still go
    // to the menu bar.
    EXPECT_EQ(::GetCapture(), nullptr);
}

// Edit alone has the letter E, so one press both selects and opens it.
TEST_F(KeyboardAccessTest, AnUnambiguousAccessKeyOpensItsMenu)
{
    testkit::Key('E', testkit::Alt);
    Run();
    EXPECT_EQ(m_menuBar->GetSelected(), 2);
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 2);
    GetMouseManager()->ClosePopups();
    Run();
    // ClosePopups must also end the tracking of the menu bar itself, not just take the menu away.
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
}

TEST_F(KeyboardAccessTest, ALetterTypedInATrackingToolbarReachesTheMenuBar)
{
    CJQWToolBar* one = m_bars->GetToolBar(1);
    ASSERT_TRUE(m_bars->SetFocusToBar(one, 0));
    Run();
    ASSERT_TRUE(one->IsTrackingMode());
    testkit::Key('E'); // no control of One has it; the menu bar's Edit does
    Run();
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 2);
    // The keyboard moves over completely: One stops tracking when the menu bar takes the letter.
    EXPECT_FALSE(one->IsTrackingMode());
    GetMouseManager()->ClosePopups();
    Run();
}

// Moving along the bar makes the tips out of date, so they go while the bar keeps the keyboard.
// The tips are shown by a direct call, which spares the test the wait for their timer.
TEST_F(KeyboardAccessTest, ArrowsAlongTheBarTakeTheKeyTipsDown)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    for (UINT key : { VK_RIGHT, VK_LEFT }) {
        ASSERT_TRUE(m_bars->SetFocusToBar(m_menuBar, 0));
        Run();
        m_bars->ShowKeyboardTips(m_menuBar, 1);
        ASSERT_FALSE(m_bars->KeyboardTips().empty());
        testkit::Key(int(key));
        Run();
        EXPECT_TRUE(m_bars->KeyboardTips().empty()) << key;
        EXPECT_EQ(m_bars->GetKeyboardTipLevel(m_menuBar), 0) << key;
        EXPECT_TRUE(m_menuBar->IsTrackingMode()) << key;
        // Ends the tracking, so that the second direction starts again from control 0 with no tips
        // up.
        GetMouseManager()->ClosePopups();
        Run();
    }
}

// The theme notes the kind of effect for a menu that opens with one. The list must stay empty
// while keys open menus and gain a single 3 from the mouse click.
TEST_F(KeyboardAccessTest, MenusOpenedFromTheKeyboardDoNotAnimate)
{
    auto* theme = new RecordingTheme;
    m_menuBar->SetPaintManager(theme);
    m_bars->GetCommandBarsOptions()->animationType = 3; // slide
    testkit::Key('E', testkit::Alt);
    Run();
    // An empty list would prove nothing if no menu had opened, so this has to hold first.
    ASSERT_EQ(m_menuBar->GetPopupIndex(), 2);
    testkit::Key(VK_LEFT); // along the menu bar to Format, still from the keyboard
    Run();
    ASSERT_EQ(m_menuBar->GetPopupIndex(), 1);
    EXPECT_TRUE(theme->m_popupKinds.empty()) << "opened by keys: no effect";
    GetMouseManager()->ClosePopups();
    Run();

    // The rectangle is in the menu bar's client coordinates; ClientPoint turns its center into the
    // screen point the click needs.
    const CRect edit = m_menuBar->GetControl(2)->GetRect();
    testkit::Click(testkit::ClientPoint(m_menuBar->GetSafeHwnd(), edit.CenterPoint().x, edit.CenterPoint().y));
    Run();
    ASSERT_EQ(m_menuBar->GetPopupIndex(), 2);
    // The exact list also shows that the two menus opened by keys added nothing late.
    EXPECT_EQ(theme->m_popupKinds, std::vector<int> { 3 }) << "opened by the mouse: it slides";
    GetMouseManager()->ClosePopups();
    Run();
    m_menuBar->SetPaintManager(nullptr);
}

// Sends the timer message straight to a bar, so the outcome depends on which bar is asked and not
// on time passing. With Edit open, the menu bar and the menu are both tracking, and the menu is
// the innermost.
TEST_F(KeyboardAccessTest, TheKeyTipTimerShowsTipsOnlyForTheInnermostTrackedBar)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    testkit::Key('E', testkit::Alt);
    Run();
    auto* popup = dynamic_cast<CJQWPopupBar*>(m_menuBar->GetControl(2)->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->IsTrackingMode());
    // Starts from no tips, so that what shows afterwards can come from nothing but the timer
    // messages.
    m_bars->HideKeyboardTips();
    m_menuBar->SendMessage(WM_TIMER, JQW_TIMER_KEYBOARD_TIPS);
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(m_menuBar), 0) << "the open menu stands over the menu bar";
    EXPECT_TRUE(m_bars->KeyboardTips().empty());
    popup->SendMessage(WM_TIMER, JQW_TIMER_KEYBOARD_TIPS);
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(popup), 1);
    GetMouseManager()->ClosePopups();
    Run();
}

// New items move the places the tips point at. The layout takes the tips down at once, and they
// come back at the same level when the queued messages have run.
TEST_F(KeyboardAccessTest, KeyTipsOfAMenuThatGrowsComeBackAtTheNewItems)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    testkit::Key('E', testkit::Alt);
    Run();
    ASSERT_EQ(m_menuBar->GetPopupIndex(), 2);
    auto* popup = dynamic_cast<CJQWPopupBar*>(m_menuBar->GetControl(2)->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    // The count is taken before the menu grows because the number of items in Edit is up to the
    // resource; the test relies on the difference of one.
    m_bars->ShowKeyboardTips(popup, 1);
    const std::size_t before = m_bars->KeyboardTips().size();
    ASSERT_GT(before, 0u);

    popup->GetControls()->Add(JQW_CONTROL_BUTTON, 450)->SetCaption(CString(u"&Zoom"));
    popup->OnRecalcLayout();
    EXPECT_TRUE(m_bars->KeyboardTips().empty()) << "hidden while the menu moves";
    Run();
    // Level 1 again: the bar remembers which level was showing and restores it.
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(popup), 1);
    ASSERT_EQ(m_bars->KeyboardTips().size(), before + 1);
    CRect last;
    // The last tip is Zoom's, as Add put Zoom at the end and the tips follow the order of the
    // controls.
    m_bars->KeyboardTips().back()->GetWindowRect(&last);
    CRect zoom = popup->GetControls()->GetAt(popup->GetControlCount() - 1)->GetRect();
    popup->ClientToScreen(&zoom);
    // Both sides are screen coordinates; the tip stands 12 pixels to the right of the item's left
    // edge.
    EXPECT_EQ(last.left, zoom.left + 12);
    GetMouseManager()->ClosePopups();
    Run();
}

// Follows the keyboard around the ring of bars: One, Two, back to One, the menu bar, then backward
// again, where Two would be next if it were not hidden.
TEST_F(KeyboardAccessTest, CtrlTabMovesTheKeyboardBetweenToolbars)
{
    CJQWToolBar* one = m_bars->GetToolBar(1);
    CJQWToolBar* two = m_bars->GetToolBar(2);
    ASSERT_TRUE(m_bars->SetFocusToBar(one, 0));
    Run();
    EXPECT_TRUE(one->IsTrackingMode());
    EXPECT_EQ(one->GetSelected(), 0);
    testkit::Key(VK_TAB, testkit::Ctrl);
    Run();
    EXPECT_FALSE(one->IsTrackingMode());
    EXPECT_TRUE(two->IsTrackingMode());
    // The bar that takes over starts at its first control.
    EXPECT_EQ(two->GetSelected(), 0);
    testkit::Key(VK_TAB, testkit::Ctrl | testkit::Shift);
    Run();
    EXPECT_TRUE(one->IsTrackingMode());
    testkit::Key(VK_TAB, testkit::Ctrl | testkit::Shift); // back past the first: the menu bar
    Run();
    EXPECT_TRUE(m_menuBar->IsTrackingMode());
    // Hidden while the menu bar is tracking, so the next step backward has to skip it and land on
    // One.
    two->SetVisible(FALSE);
    testkit::Key(VK_TAB, testkit::Ctrl | testkit::Shift); // a hidden toolbar is passed over
    Run();
    EXPECT_TRUE(one->IsTrackingMode());
    testkit::Key(VK_ESCAPE);
    Run();
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
}

// The key code of number pad 1 is 0x61, while the caption's '1' is 0x31. Even with a button marked
// &1 present, the code must match nothing and start no tracking.
TEST_F(KeyboardAccessTest, NumberPadDigitsAreNoAccessKeys)
{
    m_bars->GetToolBar(1)->GetControls()->Add(JQW_CONTROL_BUTTON, 402)->SetCaption(CString(u"&1 Recent"));
    EXPECT_FALSE(m_bars->ProcessMnemonic(VK_NUMPAD0 + 1));
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
}

TEST_F(KeyboardAccessTest, TheActiveMenuFollowsTheMultipleDocumentChild)
{
    // The fixture's site is a plain frame window, where no child could bring a menu of its own, so
    // the answer is 0.
    EXPECT_EQ(m_bars->GetActiveMenuId(), 0u); // not a multiple-document site
    CWinApp app;
    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->CreateEx(0, nullptr, u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 480, nullptr, ::CreateMenu()));
    // Stands in for the running program, whose main window is the frame.
    app.m_pMainWnd = frame;
    auto* bars = new CJQWCommandBars;
    bars->SetSite(frame);
    bars->CreateDockBars();
    ASSERT_NE(bars->AddMenuBar(u"Menu Bar", 200), nullptr);
    EXPECT_EQ(bars->GetActiveMenuId(), 200u); // no child yet: the bars' menu
    auto* child = new CMDIChildWnd;
    // The id the bars report for an active child: 300 is set here and 300 comes back from
    // GetActiveMenuId, in place of the bars' own 200.
    child->m_nIDHelp = 300;
    ASSERT_TRUE(child->Create(nullptr, u"Doc"));
    Run();
    EXPECT_EQ(bars->GetActiveMenuId(), 300u);
    // The same order as in TearDown: the bars go while their site still exists.
    bars->InternalRelease();
    frame->DestroyWindow();
    // The frame has deleted itself by now, so app must not keep pointing at it when it goes out of
    // scope.
    app.m_pMainWnd = nullptr;
}

// Traces how clashing keys grow. A tip adds the first caption letter that gives a key not yet
// taken: FILE gets FF, FORMAT finds FF taken and gets FO, FIND gets FI. When the letters run out a
// counter follows, so the second X gets X1. Keys that clash with no other, such as R and Q, stay
// one letter long.
TEST(KeyboardTips, EqualKeysGetOneMoreCharacterEach)
{
    struct Case {
        std::vector<const char16_t*> captions;
        // Position i belongs to captions[i]; the order of the tips is not changed.
        std::vector<const char16_t*> keys;
    };
    const Case cases[] = {
        { { u"&FILE", u"&FORMAT" }, { u"FF", u"FO" } },
        { { u"&FILE", u"&FORMAT", u"&FIND" }, { u"FF", u"FO", u"FI" } },
        { { u"&X", u"&X" }, { u"XX", u"X1" } },
        { { u"&RUN", u"&QUIET" }, { u"R", u"Q" } },
        // The eleventh of one key: its letter and the counter's 1 to 9 are spent, so the counter's
        // 10 gives its first digit; the two X1 that makes are then told apart like any pair.
        { std::vector<const char16_t*>(11, u"&X"),
            { u"XX", u"X1X", u"X2", u"X3", u"X4", u"X5", u"X6", u"X7", u"X8", u"X9", u"X11" } },
    };
    for (const Case& c : cases) {
        std::vector<CJQWCommandBarKeyboardTip*> tips;
        for (const char16_t* caption : c.captions) {
            auto* tip = new CJQWCommandBarKeyboardTip(nullptr, nullptr, CString(caption), CPoint(), 0, TRUE);
            const std::u16string text(caption);
            // Gives the tip its one-letter starting key, the character after the '&'. The captions
            // here all have that mark.
            tip->m_strTip = CString(text[text.find(u'&') + 1], 1);
            tips.push_back(tip);
        }
        // Works on the tips through their pointers, so the new keys are read from the same objects
        // below.
        JQWMakeKeyboardTipsUnique(tips);
        for (std::size_t i = 0; i < tips.size(); ++i) {
            EXPECT_EQ(tips[i]->m_strTip, CString(c.keys[i])) << i;
            delete tips[i];
        }
    }
}

// Typing narrows the tips by prefix until one is left, and that one is carried out.
TEST_F(KeyboardAccessTest, KeyTipsAreTypedDownToTheOneChosen)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    ASSERT_TRUE(m_bars->SetFocusToBar(m_menuBar, 0));
    Run();
    m_bars->ShowKeyboardTips(m_menuBar, 1);
    // File, Format, Edit, and the two toolbars One and Two.
    std::vector<CString> keys;
    for (CJQWCommandBarKeyboardTip* tip : m_bars->KeyboardTips())
        keys.push_back(tip->m_strTip);
    // The menu bar's tips name the toolbars too, by the first letters of their titles.
    EXPECT_EQ(keys, (std::vector<CString> { u"FF", u"FO", u"E", u"O", u"T" }));
    EXPECT_TRUE(::IsWindowVisible(m_bars->KeyboardTips()[0]->GetSafeHwnd()));
    testkit::Key('F');
    Run();
    // E, O and T don't begin with the typed F, so they go.
    EXPECT_EQ(m_bars->KeyboardTips().size(), 2u); // FF and FO stay
    // After F this completes FO. As a first letter, O would have named the toolbar One.
    testkit::Key('O');
    Run();
    EXPECT_EQ(m_menuBar->GetPopupIndex(), 1); // Format opens
    GetMouseManager()->ClosePopups();
    Run();
    m_bars->HideKeyboardTips();
    EXPECT_TRUE(m_bars->KeyboardTips().empty());
}

// Sets a 40-pixel bar font, so that a tip measured or drawn in the wrong font stands out in both
// its size and its pixels.
TEST_F(KeyboardAccessTest, KeyTipsAreSizedAndDrawnInTheStatusFontNotTheBarFont)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    CJQWPaintManager* manager = m_bars->GetPaintManager();
    LOGFONTW large {};
    large.lfHeight = -40;
    // 12 characters: the 11 of the name and the closing zero.
    std::copy_n(u"DejaVu Sans", 12, large.lfFaceName);
    manager->SetCommandBarsFontIndirect(&large, FALSE);
    // A destructor puts the font back even when a failed ASSERT leaves the test early; otherwise
    // the huge font would carry over into later tests.
    struct Restore {
        CJQWPaintManager* manager;
        ~Restore()
        {
            manager->SetCommandBarsFontIndirect(nullptr, TRUE);
            manager->RefreshFonts();
        }
    } restore { manager }; // the manager is shared by every bar of the process
    ASSERT_TRUE(m_bars->SetFocusToBar(m_menuBar, 0));
    Run();
    m_bars->ShowKeyboardTips(m_menuBar, 1);
    ASSERT_FALSE(m_bars->KeyboardTips().empty());
    // Third in the order FF, FO, E. The check of its text below guards the index.
    CJQWCommandBarKeyboardTip* tip = m_bars->KeyboardTips()[2]; // E, enabled
    ASSERT_EQ(tip->m_strTip, CString(u"E"));
    CClientDC dc(tip);
    // The expected size is measured in the status font. The old font goes back into the device
    // context before the context is released.
    CFont* old = dc.SelectObject(manager->GetStatusFont());
    const CSize text = dc.GetTextExtent(CString(u"E"));
    dc.SelectObject(old);
    CRect window;
    tip->GetWindowRect(&window);
    // One pixel of border above and below the text, but at least 15 in all: text 12 high gives 15,
    // text 14 high gives 16.
    EXPECT_EQ(window.Height(), std::max<int>(text.cy + 2, 15));
    // Likewise three pixels on either side and at least 16: text 8 wide gives 16, text 12 wide
    // gives 18.
    EXPECT_EQ(window.Width(), std::max<int>(text.cx + 6, 16));
    EXPECT_LT(window.Height(), 30) << "not the 40-pixel bar font";

    // Paints at once, so the capture below doesn't read a tip that is still waiting to be drawn.
    tip->RedrawWindow();
    const testkit::Capture c = testkit::CaptureClient(tip->GetSafeHwnd());
    ASSERT_FALSE(c.Empty());
    // Opposite corners stand for the one-pixel border; (1, 1) is the first pixel inside it and
    // shows the background.
    EXPECT_EQ(c.ColorAt(0, 0), ::GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(c.ColorAt(c.width - 1, c.height - 1), ::GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(c.ColorAt(1, 1), manager->GetColor(COLOR_INFOBK));
    EXPECT_TRUE(testkit::ShowsText(c, u"E", *manager->GetStatusFont(), manager->GetColor(COLOR_INFOTEXT),
        manager->GetColor(COLOR_INFOBK)));
    m_bars->HideKeyboardTips();
}

// TrackMenu comes back when its menu closes, so the keys have to be lined up beforehand and are
// pressed while it waits.
TEST_F(KeyboardAccessTest, TrackMenuWithReturnCommandGivesTheIdAndSendsNothing)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(200));
    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    int chosen = -1;
    // Down selects the first item, Enter chooses it.
    Idle().Then([] { testkit::Key(VK_DOWN); });
    Idle().Then([] { testkit::Key(VK_RETURN); });
    chosen = CJQWCommandBars::TrackMenu(file, TPM_RETURNCMD, 200, 200, m_site, nullptr, m_site, m_bars);
    // The id of File's first item in resource 200, handed back as the return value.
    EXPECT_EQ(chosen, 300);
    MSG msg;
    bool commandSent = false;
    // Takes the remaining messages out without dispatching them, so that a posted WM_COMMAND would
    // be seen here.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        commandSent |= msg.message == WM_COMMAND;
    EXPECT_FALSE(commandSent);
    EXPECT_EQ(::GetCapture(), nullptr);
    Idle().Then([] { testkit::Key(VK_ESCAPE); });
    // Leaving the menu without a choice gives 0, which therefore can't be told from a command with
    // id 0.
    EXPECT_EQ(CJQWCommandBars::TrackMenu(file, TPM_RETURNCMD, 200, 200, m_site, nullptr, m_site, m_bars), 0);
}

TEST_F(KeyboardAccessTest, ALoneAltOrF10GivesTheMenuBarTheKeyboardWithCuesAndKeyTips)
{
    // Underlines as the system shows them (hidden until Alt), key tips on.
    m_bars->GetCommandBarsOptions()->SetKeyboardCuesShow(2);
    ASSERT_FALSE(m_bars->m_bKeyboardCuesShown);
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    // A temporary control ahead of the menus, as a maximized child's system menu stands there.
    m_menuBar->GetControls()->Add(JQW_CONTROL_BUTTON, 9154, CString(), 0, TRUE);
    m_site->RecalcLayout();
    Run();
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*press)();
    };
    const Case cases[] = {
        { "a lone Alt", [] { testkit::TapAlt(); } },
        { "F10", [] { testkit::Key(VK_F10); } },
    };
    for (const Case& c : cases) {
        c.press();
        Run();
        // An ASSERT, because Escape and the checks after it mean nothing unless the bar has the
        // keyboard.
        ASSERT_TRUE(m_menuBar->IsTrackingMode()) << c.name;
        EXPECT_EQ(m_menuBar->GetSelected(), 1) << c.name << ": File, past the temporary control";
        // The keyboard goes to the bar, but no menu drops down until a further key asks for it.
        EXPECT_EQ(m_menuBar->GetPopupIndex(), -1) << c.name;
        EXPECT_TRUE(m_bars->m_bKeyboardCuesShown) << c.name << ": the underlines show";
        EXPECT_EQ(m_bars->GetKeyboardTipLevel(m_menuBar), 1) << c.name << ": the key tips show";
        // Also brings back the starting state, hidden underlines and no tips, which the second
        // case needs.
        testkit::Key(VK_ESCAPE);
        Run();
        EXPECT_FALSE(m_menuBar->IsTrackingMode()) << c.name;
        EXPECT_FALSE(m_bars->m_bKeyboardCuesShown) << c.name << ": hidden again with the bar left";
        EXPECT_TRUE(m_bars->KeyboardTips().empty()) << c.name;
    }
}

// Either letter would find a menu under other settings: E is Edit's marked letter and Z is the
// first letter of Zoom. The options must stop the search before tracking starts.
TEST_F(KeyboardAccessTest, AltAndALetterTheOptionsRefuseOpenNothing)
{
    AddMenu(u"Zoom"); // no marked letter: only its first letter could name it
    struct Case {
        const char* name;
        int cuesUse;
        int key;
    };
    const Case cases[] = {
        { "access keys off", 2, 'E' },
        { "marked letters only", 4 | 1, 'Z' },
    };
    for (const Case& c : cases) {
        m_bars->GetCommandBarsOptions()->keyboardCuesUse = c.cuesUse;
        testkit::Key(c.key, testkit::Alt);
        Run();
        EXPECT_FALSE(m_menuBar->IsTrackingMode()) << c.name;
        EXPECT_EQ(m_menuBar->GetPopupIndex(), -1) << c.name;
        EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty()) << c.name;
        // A failed EXPECT doesn't leave the loop, so a menu opened by mistake is closed before the
        // next case.
        GetMouseManager()->ClosePopups();
        Run();
    }
}

// Picture, at index 5, wins the selection because its P is marked, though Paste and Print stand
// before it. Their first letters still make P ambiguous, so Picture doesn't open.
TEST_F(KeyboardAccessTest, AMarkedLetterBesideTwoFirstLettersOnlySelects)
{
    AddMenu(u"Paste");
    AddMenu(u"Print");
    CJQWControlPopup* picture = AddMenu(u"&Picture");
    testkit::Key('P', testkit::Alt);
    Run();
    ASSERT_TRUE(m_menuBar->IsTrackingMode());
    EXPECT_EQ(m_menuBar->GetSelected(), picture->GetIndex());
    EXPECT_EQ(m_menuBar->GetPopupIndex(), -1) << "ambiguous: selected, not opened";
    testkit::Key(VK_ESCAPE);
    Run();
}

// "&&" is a literal '&', as the drawing shows it: the access key is the letter after the first
// single '&', for a letter typed into an open menu, for Alt and a letter on the menu bar and for
// the key tips; a caption whose only '&' are doubled has none and goes by its first letter.
TEST_F(KeyboardAccessTest, ADoubledAmpersandIsALiteralAmpersandNotTheAccessKey)
{
    CJQWControlPopup* document = AddMenu(u"&Document");
    CJQWControls* items = document->GetCommandBar()->GetControls();
    // Removes the Item that AddMenu put in, so that just these three captions compete for a typed
    // letter.
    items->RemoveAll();
    items->Add(JQW_CONTROL_BUTTON, 330)->SetCaption(CString(u"Find && &Replace"));
    items->Add(JQW_CONTROL_BUTTON, 331)->SetCaption(CString(u"&Close"));
    items->Add(JQW_CONTROL_BUTTON, 332)->SetCaption(CString(u"Print && Send"));
    CJQWControlPopup* zip = AddMenu(u"Save && &Zip");
    CJQWControlPopup* help = AddMenu(u"Window && Help");

    // In the open menu: R runs "Find & Replace", P (its first letter) "Print & Send".
    for (const auto& [key, command] : { std::pair { 'R', 330u }, std::pair { 'P', 332u } }) {
        // Cleared for each key, so the list compared below holds this key's command and not the
        // one before.
        m_site->m_commands.clear();
        testkit::Key('D', testkit::Alt);
        Run();
        ASSERT_TRUE(document->IsPopupOpen());
        testkit::Key(key);
        Run();
        // One command exactly: the letter chooses the item and runs it once.
        EXPECT_EQ(m_site->m_commands, std::vector<UINT> { command }) << char(key);
        GetMouseManager()->ClosePopups();
        Run();
    }

    // On the menu bar: Alt+Z opens "Save & Zip", Alt+W "Window & Help".
    for (CJQWControlPopup* menu : { zip, help }) {
        // Z is the marked letter behind the doubled '&'. W is merely a first letter, as Window &&
        // Help has no mark.
        const int key = menu == zip ? 'Z' : 'W';
        testkit::Key(key, testkit::Alt);
        Run();
        EXPECT_EQ(m_menuBar->GetPopupIndex(), menu->GetIndex()) << char(key);
        GetMouseManager()->ClosePopups();
        Run();
    }

    // The key tips read the same letters.
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    ASSERT_TRUE(m_bars->SetFocusToBar(m_menuBar, 0));
    Run();
    m_bars->ShowKeyboardTips(m_menuBar, 1);
    CString zipTip, helpTip;
    for (CJQWCommandBarKeyboardTip* tip : m_bars->KeyboardTips()) {
        // Tips are matched by the control they belong to, because the other menus and the toolbars
        // have tips in the same list. A menu without a tip leaves its string empty and fails the
        // check.
        if (tip->m_pOwner == zip)
            zipTip = tip->m_strTip;
        if (tip->m_pOwner == help)
            helpTip = tip->m_strTip;
    }
    EXPECT_EQ(zipTip, CString(u"Z"));
    EXPECT_EQ(helpTip, CString(u"W"));
    m_bars->HideKeyboardTips();
    testkit::Key(VK_ESCAPE);
    Run();
}

TEST_F(KeyboardAccessTest, ShowingOrHidingAToolbarMarksTheLayoutChanged)
{
    CJQWCommandBarsOptions* options = m_bars->GetCommandBarsOptions();
    // Hides first and shows second, so both passes change something on a toolbar that starts out
    // visible.
    for (BOOL visible : { FALSE, TRUE }) {
        // Cleared before each change; otherwise the second pass could succeed on the mark left by
        // the first.
        options->bDirty = FALSE;
        m_bars->GetToolBar(1)->SetVisible(visible);
        EXPECT_TRUE(options->bDirty) << visible;
    }
}

TEST_F(KeyboardAccessTest, ADoubleClickOnAShortMenusTitleUnfoldsIt)
{
    CJQWCommandBarsOptions* options = m_bars->GetCommandBarsOptions();
    // With full menus off and no unfolding after a delay, the double click is the one thing left
    // that can unfold the menu.
    options->bAlwaysShowFullMenus = FALSE;
    options->bShowFullAfterDelay = FALSE;
    // Marks 304 as rarely used before the menu opens, so the short menu leaves it out and shows
    // 303.
    options->m_mapHiddenCommands.SetAt(304, TRUE);
    CJQWControlPopup* file = AddMenu(u"&Tools");
    file->GetCommandBar()->GetControls()->Add(JQW_CONTROL_BUTTON, 304)->SetCaption(CString(u"&Rare"));
    const CRect title = file->GetRect();
    testkit::DoubleClick(testkit::ClientPoint(m_menuBar->GetSafeHwnd(), title.CenterPoint().x, title.CenterPoint().y));
    Run();
    auto* popup = dynamic_cast<CJQWPopupBar*>(file->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(file->IsPopupOpen());
    // Checked along with the item below: the popup has to know it is unfolded, and 304 has to be
    // visible.
    EXPECT_TRUE(popup->IsExpanded());
    EXPECT_TRUE(popup->GetControls()->FindControl(304)->IsVisible()) << "the rarely used command shows";
    GetMouseManager()->ClosePopups();
    Run();
}

// Builds three levels: the Grid button on One opens a popup toolbar, and More in that toolbar
// opens a menu. A press on Red, beside More, must close the innermost level and nothing above it.
TEST_F(KeyboardAccessTest, APressInAGridClosesAnotherControlsOpenPopup)
{
    CJQWToolBar* one = m_bars->GetToolBar(1);
    auto* drop = static_cast<CJQWControlPopup*>(one->GetControls()->Add(JQW_CONTROL_BUTTON_POPUP, 0));
    drop->SetCaption(CString(u"Grid"));
    CJQWPopupToolBar* grid = CJQWPopupToolBar::CreatePopupToolBar(m_bars);
    // Index 0 in the grid. Red is added after it and gets index 1, which GetControl(1) relies on.
    auto* more = static_cast<CJQWControlPopup*>(grid->GetControls()->Add(JQW_CONTROL_POPUP, 0));
    more->SetCaption(CString(u"More"));
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, 305)->SetCaption(CString(u"&Other"));
    more->SetCommandBar(menu);
    menu->InternalRelease();
    grid->GetControls()->Add(JQW_CONTROL_BUTTON, 306)->SetCaption(CString(u"Red"));
    drop->SetCommandBar(grid);
    grid->InternalRelease();
    m_site->RecalcLayout();
    Run();
    // Takes the bar as well as the control, since a control's rectangle counts from the client
    // corner of the bar it is on.
    auto at = [](CJQWCommandBar* bar, CJQWControl* control) {
        const CPoint center = control->GetRect().CenterPoint();
        return testkit::ClientPoint(bar->GetSafeHwnd(), center.x, center.y);
    };
    testkit::Click(at(one, drop));
    Run();
    ASSERT_TRUE(drop->IsPopupOpen());
    // Makes sure the case is the intended one: a bar of normal type that is shown in popup
    // position.
    ASSERT_EQ(grid->GetPosition(), jqwBarPopup);
    ASSERT_EQ(grid->GetType(), jqwBarTypeNormal);
    testkit::Click(at(grid, more));
    Run();
    ASSERT_EQ(grid->GetPopupIndex(), more->GetIndex());
    // Pressed but not released, because the menu must close on the press itself, before a click is
    // complete.
    testkit::Press(at(grid, grid->GetControl(1)));
    Run();
    EXPECT_EQ(grid->GetPopupIndex(), -1) << "the press on Red closed More's menu";
    EXPECT_FALSE(more->IsPopupOpen());
    EXPECT_TRUE(drop->IsPopupOpen()) << "the grid itself stays";
    // Lets go of the button, so that no press is left open when the test ends.
    testkit::Release(at(grid, grid->GetControl(1)));
    Run();
    GetMouseManager()->ClosePopups();
    Run();
}

// The captions on One are marked R, Q, S and N, later also K. All of them differ, so one typed
// letter settles each choice.
TEST_F(KeyboardAccessTest, AChosenKeyTipOpensASplitButtonsMenuAndPutsTheTypingInAField)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    CJQWToolBar* one = m_bars->GetToolBar(1);
    auto* split = static_cast<CJQWControlPopup*>(one->GetControls()->Add(JQW_CONTROL_SPLIT_BUTTON_POPUP, 410));
    split->SetCaption(CString(u"&Split"));
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, 411)->SetCaption(CString(u"&Inner"));
    split->SetCommandBar(menu);
    menu->InternalRelease();
    auto* field = static_cast<CJQWControlEdit*>(one->GetControls()->Add(JQW_CONTROL_EDIT, 412));
    field->SetCaption(CString(u"&Name"));
    m_site->RecalcLayout();
    Run();
    // The edit window has to exist before the tip can give it the focus; the layout above brings
    // it about.
    ASSERT_TRUE(field->HasEditWindow());

    ASSERT_TRUE(m_bars->SetFocusToBar(one, 0));
    Run();
    m_bars->ShowKeyboardTips(one, 1);
    ASSERT_FALSE(m_bars->KeyboardTips().empty());
    testkit::Key('S');
    Run();
    EXPECT_EQ(one->GetPopupIndex(), split->GetIndex()) << "the split button's menu opens";
    EXPECT_TRUE(split->IsPopupOpen());
    // The split button has a command of its own, 410, inside the range the site records, so a
    // wrong choice would show up here.
    EXPECT_TRUE(m_site->m_commands.empty()) << "its command does not run";
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(one), 0) << "the toolbar's tips are down";
    GetMouseManager()->ClosePopups();
    Run();

    ASSERT_TRUE(m_bars->SetFocusToBar(one, 0));
    Run();
    m_bars->ShowKeyboardTips(one, 1);
    ASSERT_FALSE(m_bars->KeyboardTips().empty());
    testkit::Key('N');
    Run();
    EXPECT_TRUE(field->IsFocused()) << "the field takes the typing";
    // Compares with the real focus window too, as IsFocused gives just the control's own view.
    EXPECT_EQ(::GetFocus(), field->GetEditCtrl()->GetSafeHwnd());
    EXPECT_TRUE(m_bars->KeyboardTips().empty()) << "and every tip goes";
    EXPECT_TRUE(m_site->m_commands.empty());
    // Takes the keyboard out of the field, so that the toolbar can be tracked again below.
    field->SetFocused(FALSE);
    GetMouseManager()->ClosePopups();
    Run();

    // A combo box is a popup control: its tip opens its list.
    auto* combo = static_cast<CJQWControlComboBox*>(one->GetControls()->Add(JQW_CONTROL_COMBO, 413));
    combo->SetCaption(CString(u"&Kind"));
    combo->SetDropDown(TRUE);
    combo->AddString(CString(u"Small"));
    combo->AddString(CString(u"Large"));
    m_site->RecalcLayout();
    Run();
    ASSERT_TRUE(m_bars->SetFocusToBar(one, 0));
    Run();
    m_bars->ShowKeyboardTips(one, 1);
    testkit::Key('K');
    Run();
    EXPECT_TRUE(combo->IsPopupOpen()) << "the combo box's list opens";
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(one), 0) << "the toolbar's tips are down";
    GetMouseManager()->ClosePopups();
    Run();
}

// Goes through keys that choose no tip: Tab moves on, F7 does nothing, Ctrl with a letter is no
// tip, and Space leads to the system menu. In each case the test checks whether the tips stay or
// go.
TEST_F(KeyboardAccessTest, KeysTheKeyTableOwnsGoThereWhileKeyTipsShow)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    CJQWToolBar* one = m_bars->GetToolBar(1);
    CJQWToolBar* two = m_bars->GetToolBar(2);
    // A failed ASSERT inside the lambda leaves the lambda and not the test. The sounds are reset
    // last, so that what is played afterwards comes from the key under test.
    auto tipsOn = [&](CJQWCommandBar* bar) {
        ASSERT_TRUE(m_bars->SetFocusToBar(bar, 0));
        Run();
        m_bars->ShowKeyboardTips(bar, 1);
        ASSERT_EQ(m_bars->GetKeyboardTipLevel(bar), 1);
        platform::sound::Reset();
    };

    // Tab moves on to the next control and takes the tips down.
    tipsOn(one);
    ASSERT_EQ(one->GetSelected(), 0);
    testkit::Key(VK_TAB);
    Run();
    EXPECT_EQ(one->GetSelected(), 1) << "Tab: on to Quiet";
    EXPECT_TRUE(m_bars->KeyboardTips().empty()) << "Tab";
    EXPECT_TRUE(platform::sound::Played().empty()) << "Tab: no beep";
    GetMouseManager()->ClosePopups();
    Run();

    // A key that gives no character is swallowed without a beep; the tips stay.
    tipsOn(one);
    testkit::Key(VK_F7);
    Run();
    EXPECT_TRUE(platform::sound::Played().empty()) << "F7: no beep";
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(one), 1) << "F7";
    GetMouseManager()->ClosePopups();
    Run();

    // Ctrl+letter picks no tip: T names the toolbar Two, which does not get the keyboard.
    tipsOn(m_menuBar);
    // A plain T would choose the tip of the toolbar Two; held with Ctrl it must leave tips and
    // tracking as they are.
    testkit::Key('T', testkit::Ctrl);
    Run();
    EXPECT_FALSE(two->IsTrackingMode()) << "Ctrl+T";
    EXPECT_TRUE(m_menuBar->IsTrackingMode()) << "Ctrl+T";
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(m_menuBar), 1) << "Ctrl+T";
    GetMouseManager()->ClosePopups();
    Run();

    // Space on the menu bar asks the site for its system menu.
    tipsOn(m_menuBar);
    testkit::MessageRecorder spy;
    // Filtered, so that the count below isn't disturbed by the other messages the site receives.
    spy.Only({ WM_SYSCOMMAND });
    spy.Spy(m_site->GetSafeHwnd(), "site");
    testkit::Key(VK_SPACE);
    Run();
    ASSERT_EQ(spy.Messages().size(), 1u) << "Space";
    // Windows uses the low four bits of this value for itself, so they are masked off before
    // comparing.
    EXPECT_EQ(spy.Messages()[0].wParam & 0xFFF0, WPARAM(SC_KEYMENU));
    // With SC_KEYMENU, lParam carries the character typed, and a space stands for the system menu.
    EXPECT_EQ(spy.Messages()[0].lParam, LPARAM(' '));
    EXPECT_FALSE(m_menuBar->IsTrackingMode()) << "Space";
    EXPECT_TRUE(m_bars->KeyboardTips().empty()) << "Space";
    GetMouseManager()->ClosePopups();
    Run();
}

TEST_F(KeyboardAccessTest, EscapeStepsTheKeyTipsBackALevelBeforeLeavingTheBar)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    ASSERT_TRUE(m_bars->SetFocusToBar(m_menuBar, 0));
    Run();
    // Starts at level 2, so the first Escape has a level to go back to: 2 to 1 with tips still
    // showing, then from 1 out of the bar.
    m_bars->ShowKeyboardTips(m_menuBar, 2);
    testkit::Key(VK_ESCAPE);
    Run();
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(m_menuBar), 1);
    EXPECT_FALSE(m_bars->KeyboardTips().empty());
    EXPECT_TRUE(m_menuBar->IsTrackingMode());
    testkit::Key(VK_ESCAPE);
    Run();
    EXPECT_FALSE(m_menuBar->IsTrackingMode());
    EXPECT_TRUE(m_bars->KeyboardTips().empty());
}

// The rule for ambiguous letters inside an open menu. There an unambiguous letter would run its
// command, so the recorded commands have to be checked as well as the selection.
TEST_F(KeyboardAccessTest, AMarkedLetterBesideTwoFirstLettersInAMenuOnlySelects)
{
    CJQWControlPopup* file = AddMenu(u"&Document");
    CJQWControls* items = file->GetCommandBar()->GetControls();
    // Leaves three items that answer to S: Save by its mark, Sort and Send by their first letters.
    items->RemoveAll();
    items->Add(JQW_CONTROL_BUTTON, 320)->SetCaption(CString(u"&Save"));
    items->Add(JQW_CONTROL_BUTTON, 321)->SetCaption(CString(u"Sort"));
    items->Add(JQW_CONTROL_BUTTON, 322)->SetCaption(CString(u"Send"));
    testkit::Key('D', testkit::Alt);
    Run();
    auto* menu = file->GetCommandBar();
    ASSERT_TRUE(file->IsPopupOpen());
    testkit::Key('S');
    Run();
    EXPECT_TRUE(m_site->m_commands.empty()) << "Save is not run";
    EXPECT_EQ(menu->GetSelected(), 0) << "Save is selected";
    EXPECT_TRUE(menu->IsTrackingMode());
    GetMouseManager()->ClosePopups();
    Run();
}

// The click falls inside the menu's window rectangle but outside its visible shape. A test against
// the rectangle alone would take it for a click in the menu and leave the menu open.
TEST_F(KeyboardAccessTest, AClickInTheCutCornerOfAShapedMenuClosesIt)
{
    CJQWControlPopup* title = AddMenu(u"&Document");
    const CRect rect = title->GetRect();
    testkit::Click(testkit::ClientPoint(m_menuBar->GetSafeHwnd(), rect.CenterPoint().x, rect.CenterPoint().y));
    Run();
    CJQWCommandBar* menu = title->GetCommandBar();
    ASSERT_TRUE(title->IsPopupOpen());
    CRect window;
    menu->GetWindowRect(&window);
    // Its corners cut off, as a look with rounded menus shapes them.
    ::SetWindowRgn(menu->GetSafeHwnd(), ::CreateRectRgn(4, 4, window.Width() - 4, window.Height() - 4), TRUE);
    Run();
    // Two pixels in from the right and bottom, within the four cut off. A window 100 wide and 80
    // high keeps up to (96, 76), while the point is at (98, 78).
    const POINT corner { window.right - 2, window.bottom - 2 };
    ASSERT_NE(::WindowFromPoint(corner), menu->GetSafeHwnd()) << "the corner shows what lies below";
    // The menu bar must not lie there either, as a click on it could close the menu for another
    // reason.
    ASSERT_NE(::WindowFromPoint(corner), m_menuBar->GetSafeHwnd());
    testkit::Click(corner);
    Run();
    EXPECT_FALSE(title->IsPopupOpen());
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
}

// Any bar of the site takes its bars' key tips down, whichever bar shows them; a bar without bars
// has none to take down.
TEST_F(KeyboardAccessTest, ABarTakesDownTheKeyTipsItsBarsShow)
{
    m_bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    ASSERT_TRUE(m_bars->SetFocusToBar(m_menuBar, 0));
    Run();
    m_bars->ShowKeyboardTips(m_menuBar, 1);
    ASSERT_FALSE(m_bars->KeyboardTips().empty());
    // Keeps the handle, not the tip's pointer: the tip goes away with the call below, and IsWindow
    // can still be asked about its handle.
    const HWND tip = m_bars->KeyboardTips().front()->GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(tip));
    // Asked of One, which shows no tips, to take down those shown for the menu bar.
    m_bars->GetToolBar(1)->HideKeyboardTips();
    EXPECT_TRUE(m_bars->KeyboardTips().empty());
    EXPECT_FALSE(::IsWindow(tip));
    EXPECT_EQ(m_bars->GetKeyboardTipLevel(m_menuBar), 0);
    EXPECT_TRUE(m_menuBar->IsTrackingMode()) << "only the tips go";

    // Never added to any command bars, so the call must cope without them; getting past it is the
    // check.
    auto* alone = new CJQWToolBar;
    alone->HideKeyboardTips();
    alone->InternalRelease();
    GetMouseManager()->ClosePopups();
    Run();
}
