// The customize sheet run the way a user opens it: a frame with command bars handles the
// customize command (35001), the sheet's loop runs, and idle steps act in it with injected input.
#include "toolkit/controls/customize/CustomizeSheet.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/StdControls.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/CommonDialog.h"
#include "platform/testkit/CommonDialogs.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Accelerators.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/CustomizeDropSource.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/controls/customize/CustomizeCommandsPage.h"
#include "toolkit/controls/customize/CustomizeKeyboardPage.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/controls/customize/CustomizeToolbarsPage.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "platform/user/Cursors.h"
#include "platform/framework/Menu.h"
#include "platform/framework/DC.h"
#include "platform/framework/GdiClasses.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "platform/testkit/Inject.h"
#include "platform/shell/Clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// WithSheet sends this id to the frame. Site::OnCmdMsg answers it by running the modal sheet, so
// the send returns only when the sheet has closed. Whatever a test wants done inside the sheet has
// to be queued as an idle step before that.
constexpr UINT kCustomize = 35001;
// The three ids below stand on the Standard toolbar in the order Open, Save, Run, and Site counts
// how often each one runs. A test can so tell a click that only selected a button in the sheet
// from one that ran its command.
constexpr UINT kSave = 32775;
constexpr UINT kOpen = 32772;
constexpr UINT kRun = 32776;
constexpr int kPlainButton = 501;
// A command of the frame that opens a file dialog.
constexpr UINT kBrowse = 702;
// The toolbars' own expand button at their end.
constexpr int kExpandButton = 9148;

// The site: a frame whose customize command runs the sheet, with one ordinary child button that
// counts its clicks.
class Site : public CFrameWnd {
public:
    // The bars see a message before the frame does, which is how a shortcut typed into the frame
    // reaches their shortcut manager. The null check matters at both ends of a test: the frame
    // exists before the bars do in SetUp, and TearDown clears the pointer before it destroys the
    // frame.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        return (m_bars && m_bars->PreTranslateFrameMessage(msg)) || CFrameWnd::PreTranslateMessage(msg);
    }
    // A call with `info` set only asks whether the command has a handler; a call with null `info`
    // runs it. Both return TRUE, but the sheet, the counters and the file dialog are touched only
    // in the second case, so a question never counts as a run. Ids not named here go on to
    // CFrameWnd.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        if (id == kCustomize && code == CN_COMMAND) {
            if (!extra && info)
                return TRUE; // asked whether the command is handled
            // A mere question must not get here: it would start a modal loop inside the query and
            // leave the caller waiting until the sheet closes.
            if (!info)
                Customize();
            return TRUE;
        }
        if ((id == kOpen || id == kSave || id == kRun) && code == CN_COMMAND) {
            // operator[] makes a missing entry with 0, so tests can read the count of a command
            // that has not run.
            if (!info)
                ++m_ran[id];
            return TRUE;
        }
        // For this code `extra` is the CCmdUI to set, so the cast has to come after the check of
        // `code`. 700 and 701 are the Export and Import commands the commands-page tests add. They
        // are enabled here but have no command branch above.
        if ((id == kOpen || id == kSave || id == kRun || id == 700 || id == 701) && code == CN_UPDATE_COMMAND_UI) {
            static_cast<CCmdUI*>(extra)->Enable(TRUE);
            return TRUE;
        }
        if (id == kBrowse && code == CN_COMMAND) {
            if (!info) {
                // The dialog is owned by this frame and runs its own loop inside the command.
                // m_browseResult is written when that loop has ended, so a test must read it in a
                // later step than the one that clicks Cancel.
                CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_EXPLORER, nullptr, this);
                m_browseResult = dialog.DoModal();
            }
            return TRUE;
        }
        if (id == kPlainButton && code == int(BN_CLICKED)) {
            ++m_plainClicks;
            return TRUE;
        }
        return CFrameWnd::OnCmdMsg(id, code, extra, info);
    }
    // The sheet is a local and is gone when this returns. Pages that m_prepare made with new are
    // not deleted here; the test that made them deletes them after the run, when the sheet no
    // longer refers to them.
    void Customize()
    {
        CJQWCustomizeSheet sheet(m_bars);
        if (m_prepare)
            m_prepare(sheet);
        // The result and the run count are set after the loop has ended. A step inside the sheet
        // therefore still sees the values of the run before.
        m_sheetResult = sheet.DoModal();
        ++m_sheetRuns;
    }
    // Not owned: the fixture holds the reference and releases it in TearDown.
    CJQWCommandBars* m_bars = nullptr;
    // Called on each run, before the sheet is shown, to add categories, commands and pages. It may
    // stay empty, and then the sheet runs with the pages it brings itself.
    std::function<void(CJQWCustomizeSheet&)> m_prepare;
    int m_plainClicks = 0;
    // How often each command ran.
    std::map<UINT, int> m_ran;
    int m_sheetRuns = 0;
    INT_PTR m_sheetResult = 0;
    INT_PTR m_browseResult = 0;
};

// The fixture builds a frame with two docked toolbars: Standard with Open, Save and Run, and
// Second with Run. Most tests address these controls by index, so the order in which SetUp adds
// them is part of what the tests rely on. Input goes to real screen positions, so the layout must
// be up to date before a test asks for a control's rectangle.
class CustomizeSheetTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        // TearDown ends the frame with DestroyWindow and has no delete, because a CFrameWnd
        // deletes itself once its window is gone.
        m_frame = new Site;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Vornalt", WS_POPUP | WS_VISIBLE, CRect(20, 20, 520, 320)));
        m_app.m_pMainWnd = m_frame;
        ASSERT_TRUE(m_plain.Create(u"Plain", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(300, 200, 380, 230), m_frame, kPlainButton));

        // CreateObject hands over a reference, which TearDown gives back with InternalRelease.
        m_bars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
        m_frame->m_bars = m_bars;
        // The site comes before the dock bars and toolbars, since those are made for the frame
        // window the bars belong to.
        m_bars->SetSite(m_frame);
        // A precondition of the whole suite, checked here so that a failure shows at once and not
        // as a sheet that does not open in each test.
        ASSERT_TRUE(m_bars->IsCustomizable());
        m_bars->CreateDockBars();
        // The paint theme is global. Setting it here gives each test the same button sizes, on
        // which the click positions and the golden pictures depend.
        SetGlobalPaintTheme(0)->RefreshMetrics();
        m_standard = m_bars->AddToolBar(u"Standard", jqwBarTop);
        // This order gives Open index 0, Save index 1 and Run index 2.
        for (UINT id : { kOpen, kSave, kRun })
            m_standard->GetControls()->Add(JQW_CONTROL_BUTTON, int(id))->SetCaption(id == kOpen ? u"&Open" : id == kSave ? u"&Save" : u"&Run");
        m_standard->GetControls()->CreateOriginalControls();
        m_second = m_bars->AddToolBar(u"Second", jqwBarTop);
        m_second->GetControls()->Add(JQW_CONTROL_BUTTON, int(kRun))->SetCaption(u"&Run");
        // The layout gives the bars their places and Run then dispatches what that posted. Without
        // both, GetRect and the screen points made from it could be stale when the test starts to
        // click.
        m_frame->RecalcLayout();
        Run();
    }
    // Open popups are closed while the bars still live. The frame then loses its pointer before
    // the bars are released, so messages that arrive while its window is destroyed cannot be
    // passed to an object already released. The final Pump lets the destruction finish before the
    // desktop is taken down.
    void TearDown() override
    {
        GetMouseManager()->ClosePopups();
        m_frame->m_bars = nullptr;
        m_bars->InternalRelease();
        m_frame->DestroyWindow();
        m_app.m_pMainWnd = nullptr;
        Pump();
        DesktopTest::TearDown();
    }
    // Empties the message queue and returns without waiting for more. Each message goes through
    // the pre-translation of the windows first, since shortcuts are handled there: a plain
    // dispatch loop would deliver Ctrl+S as an ordinary key and no command would run.
    static void Run()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
    }
    // Opens the sheet with the customize command, runs `steps` inside it and closes it with its
    // Close button.
    void WithSheet(const std::vector<std::function<void(CJQWCustomizeSheet&)>>& steps)
    {
        // The sheet stands beside the frame, so the bars are in reach.
        Idle().Then([] { CJQWCustomizeSheet::GetActiveSheet()->SetWindowPos(nullptr, 560, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
        // Each step gets an idle of its own, so input injected by one step has been handled when
        // the next one looks at the outcome. The sheet is looked up when the step runs, because at
        // this point it does not exist yet.
        for (const auto& step : steps)
            Idle().Then([step] { step(*CJQWCustomizeSheet::GetActiveSheet()); });
        // Queued after the test's steps. A failed ASSERT in a step returns from that step's lambda
        // alone, so this click still comes and the send below can return.
        Idle().Then([] {
            CJQWCustomizeSheet* sheet = CJQWCustomizeSheet::GetActiveSheet();
            testkit::Click(testkit::Center(::GetDlgItem(sheet->m_hWnd, IDCANCEL)));
        });
        // This blocks for as long as the sheet runs, and the queued steps act from inside its
        // loop. When it returns, the sheet object is destroyed, so no reference to it may be kept
        // past this line.
        m_frame->SendMessage(WM_COMMAND, kCustomize);
    }
    // Turns the centre of a control's client rectangle into a screen point. The value holds only
    // until the next layout: after a move or a drop the indexes and rectangles differ, so steps
    // call this at the moment they click. The index counts the bar's expand button too, unlike the
    // lists from Ids.
    static POINT ControlCenter(CJQWCommandBar* bar, int index)
    {
        const CRect rect = bar->GetControl(index)->GetRect();
        return testkit::ClientPoint(bar->m_hWnd, rect.CenterPoint().x, rect.CenterPoint().y);
    }
    // The next sheet gets a keyboard page (`page`) with Save and Run in its File category;
    // Choose(n) selects its n-th command as a click in the list would.
    void AddKeyboardPage()
    {
        // The page is made anew when the sheet opens, so m_keyboard is valid from the first step
        // on. The test deletes it after the sheet has closed. It becomes page 2, behind the
        // toolbars and the commands page.
        m_frame->m_prepare = [this](CJQWCustomizeSheet& sheet) {
            m_keyboard = new CJQWCustomizeKeyboardPage(&sheet);
            CJQWControls* file = m_keyboard->GetCategoryControls(u"File");
            // Save becomes entry 0 and Run entry 1 of the command list, the numbers Choose takes.
            file->Add(JQW_CONTROL_BUTTON, int(kSave))->SetCaption(u"&Save");
            file->Add(JQW_CONTROL_BUTTON, int(kRun))->SetCaption(u"&Run");
            sheet.AddPage(m_keyboard);
        };
    }
    void Choose(int command)
    {
        ::SendDlgItemMessageW(m_keyboard->m_hWnd, 102, LB_SETCURSEL, WPARAM(command), 0);
        // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the page has to be told by hand.
        // Without this call the key list and the buttons would still show the command chosen
        // before.
        m_keyboard->OnCommandChange();
    }
    // The keys of the shortcut manager's current table, of one command or (0) of all.
    std::vector<WORD> Keys(UINT command = 0) const
    {
        // Fetched on each call, because an assignment made in the sheet may have put another table
        // in place of the earlier one.
        HACCEL current = m_bars->GetShortcutManager()->GetCurrentTable();
        // With a null buffer CopyAcceleratorTable returns the number of entries, which sizes the
        // vector for the second call. The keys come back in table order, and the removal test
        // relies on that.
        std::vector<ACCEL> entries(std::size_t(::CopyAcceleratorTableW(current, nullptr, 0)));
        ::CopyAcceleratorTableW(current, entries.data(), int(entries.size()));
        std::vector<WORD> keys;
        for (const ACCEL& entry : entries)
            if (command == 0 || entry.cmd == command)
                keys.push_back(entry.key);
        return keys;
    }
    // Lists the command ids of a bar from left to right, leaving out the expand button. The
    // expected lists thus name just the controls a user placed.
    static std::vector<int> Ids(CJQWCommandBar* bar)
    {
        std::vector<int> ids;
        for (int i = 0; i < bar->GetControlCount(); ++i)
            if (bar->GetControl(i)->GetID() != kExpandButton)
                ids.push_back(bar->GetControl(i)->GetID());
        return ids;
    }

    CWinApp m_app;
    Site* m_frame = nullptr;
    // Lies on the frame outside the bars. It stands for the application's own windows, whose
    // clicks the sheet is to swallow.
    CButton m_plain;
    CJQWCommandBars* m_bars = nullptr;
    CJQWToolBar* m_standard = nullptr;
    // Belongs to the bars, as m_standard does. A test that deletes this toolbar through the sheet
    // must not use the pointer afterwards.
    CJQWToolBar* m_second = nullptr;
    // Null until a sheet prepared by AddKeyboardPage opens.
    CJQWCustomizeKeyboardPage* m_keyboard = nullptr;
};

} // namespace

// Looks at the state three times: inside the sheet, then after it, and through a second sheet
// started while the first runs. Customize mode, the drop source's sheet pointer, the active sheet,
// the hooks and the capture must all be back to normal once it has closed.
TEST_F(CustomizeSheetTest, TheCustomizeCommandRunsTheSheetInCustomizeModeAndCloseEndsIt)
{
    // Set inside the step and checked at the end. Were the step never run, the expectations in it
    // would be skipped without a failure.
    bool seen = false;
    size_t hooksInside = 0;
    WithSheet({ [&](CJQWCustomizeSheet& sheet) {
        seen = true;
        // Counted while the sheet's hooks are in place and compared with the count after it has
        // closed. The difference is used, not the bare number, since the thread may have hooks
        // that are not the sheet's.
        hooksInside = ThreadHookCountForTesting();
        EXPECT_TRUE(sheet.IsWindowVisible());
        EXPECT_TRUE(m_bars->IsCustomizeMode());
        EXPECT_EQ(m_bars->GetDropSource()->GetSheet(), &sheet);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet.m_hWnd, IDOK)));
        CString close;
        ::GetDlgItem(sheet.m_hWnd, IDCANCEL) ? CWnd::FromHandle(::GetDlgItem(sheet.m_hWnd, IDCANCEL))->GetWindowText(close) : void();
        EXPECT_EQ(close, CString(u"Close"));
        CString caption;
        sheet.GetWindowText(caption);
        EXPECT_EQ(caption, CString(u"Customize"));
        // A second sheet while this one runs answers 2 at once.
        CJQWCustomizeSheet second(m_bars);
        EXPECT_EQ(second.DoModal(), IDCANCEL);
    } });
    EXPECT_TRUE(seen);
    EXPECT_EQ(m_frame->m_sheetRuns, 1);
    EXPECT_FALSE(m_bars->IsCustomizeMode());
    EXPECT_EQ(m_bars->GetDropSource()->GetSheet(), nullptr);
    EXPECT_EQ(CJQWCustomizeSheet::GetActiveSheet(), nullptr);
    // Its three hooks are gone (the bars' tooltip may keep one of its own), and the capture is free.
    EXPECT_EQ(hooksInside - ThreadHookCountForTesting(), 3u);
    EXPECT_EQ(::GetCapture(), nullptr);
}

// Each key is injected at the end of a step and its effect read at the start of the next: page 0
// to 1 by Alt+C, then back to 0 by Alt+B. The last part takes the focus away to the frame and
// checks that the sheet gets it back.
TEST_F(CustomizeSheetTest, AltAndAPagesLetterSelectsItAndActivatingTheFrameHandsTheKeysBack)
{
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) {
            ASSERT_EQ(sheet.GetActiveIndex(), 0);
            testkit::Key('C', testkit::Alt); // "&Commands"
        },
        [&](CJQWCustomizeSheet& sheet) {
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
            testkit::Key('B', testkit::Alt); // "Tool&bars"
        },
        [&](CJQWCustomizeSheet& sheet) {
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            // The application window is activated: the keys come back to the sheet.
            ::SetFocus(m_frame->m_hWnd);
            // Sent by hand so that the frame reports its activation whatever the real foreground
            // window is. The focus has been put on the frame first, so finding it in the sheet
            // afterwards shows that the sheet fetched it.
            m_frame->SendMessage(WM_NCACTIVATE, TRUE);
        },
        [&](CJQWCustomizeSheet& sheet) {
            // The focus may rest on the sheet itself or on one of its controls. IsChild is false
            // for the window itself, hence the two comparisons.
            const HWND focus = ::GetFocus();
            EXPECT_TRUE(focus == sheet.m_hWnd || ::IsChild(sheet.m_hWnd, focus));
        },
    });
}

// A page title's "&&" is a literal '&': Alt and the letter after the single '&' choose the page.
TEST_F(CustomizeSheetTest, APageTitlesDoubledAmpersandIsNoAccessKey)
{
    // Changes the title in the tab control while the sheet is open, so the sheet has to work out
    // the access key from the current text. The message takes a pointer to writable text, so the
    // literal is copied into a string that lives until the send returns.
    auto retitle = [](CJQWCustomizeSheet& sheet, int page, const char16_t* title) {
        std::u16string text(title);
        TCITEMW item {};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        sheet.GetTabControl()->SendMessage(TCM_SETITEMW, WPARAM(page), LPARAM(&item));
    };
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) {
            retitle(sheet, 1, u"&Import && Export");
            ASSERT_EQ(sheet.GetActiveIndex(), 0);
            testkit::Key('I', testkit::Alt);
        },
        [&](CJQWCustomizeSheet& sheet) { EXPECT_EQ(sheet.GetActiveIndex(), 1) << "Alt+I"; },
    });
}

// A bar's menu opened while customizing closes on Escape; the sheet stays for the next change.
TEST_F(CustomizeSheetTest, EscapeWithAMenuOpenClosesTheMenuNotTheSheet)
{
    // Added after the layout of SetUp, so it stands behind the bar's expand button. The first step
    // finds it as the last control and not by a fixed index.
    CJQWControl* popup = m_second->GetControls()->Add(JQW_CONTROL_POPUP, 0);
    popup->SetCaption(u"&File");
    popup->GetCommandBar()->GetControls()->Add(JQW_CONTROL_BUTTON, int(kOpen))->SetCaption(u"&Open");
    m_frame->RecalcLayout();
    Run();
    // Becomes true only in the last step, with the menu gone and the same sheet still active and
    // visible. If Escape had closed the sheet, that step could not set it.
    bool stayed = false;
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Click(ControlCenter(m_second, m_second->GetControlCount() - 1)); },
        [&](CJQWCustomizeSheet&) {
            // Must hold before the key is sent: with no menu open Escape would go to the sheet and
            // close it, and the test would then blame the wrong part.
            ASSERT_TRUE(GetMouseManager()->IsTracked(popup->GetCommandBar())) << "the menu did not open";
            testkit::Key(VK_ESCAPE);
        },
        [&](CJQWCustomizeSheet& sheet) {
            EXPECT_FALSE(GetMouseManager()->IsTracked(popup->GetCommandBar())) << "the menu stayed open";
            stayed = CJQWCustomizeSheet::GetActiveSheet() == &sheet && sheet.IsWindowVisible();
        },
    });
    EXPECT_TRUE(stayed) << "Escape closed the sheet";
    EXPECT_EQ(m_frame->m_sheetRuns, 1);
}

// The same click on the plain button is made without the sheet and with it. The first must count,
// which proves that the position is right, so an unchanged count in the second means the click was
// swallowed. Clicks on a toolbar button and on the sheet's tabs must still arrive.
TEST_F(CustomizeSheetTest, ClicksOutsideTheBarsAreSwallowedWhileTheSheetAndTheBarsGetTheirOwn)
{
    const std::vector<int> before = Ids(m_standard);
    // Without the sheet the button takes the click.
    testkit::Click(testkit::Center(m_plain.m_hWnd));
    Run();
    ASSERT_EQ(m_frame->m_plainClicks, 1);
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Click(testkit::Center(m_plain.m_hWnd)); },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(m_frame->m_plainClicks, 1) << "a click into the application was not swallowed";
            // A click on a toolbar control selects it and, without moving, deletes nothing.
            testkit::Click(ControlCenter(m_standard, 1));
        },
        [&](CJQWCustomizeSheet& sheet) {
            ASSERT_NE(m_bars->GetCustomizeControl(), nullptr);
            EXPECT_EQ(m_bars->GetCustomizeControl()->GetID(), int(kSave));
            EXPECT_EQ(Ids(m_standard), before);
            // The sheet's own tabs work: the second tab is the commands page.
            HWND tabs = sheet.GetTabControl()->m_hWnd;
            RECT item {};
            ::SendMessageW(tabs, TCM_GETITEMRECT, 1, LPARAM(&item));
            // The tab is clicked at its real place, taken from its item rectangle. Setting the
            // page by code would not show that mouse input gets through to the sheet.
            testkit::Click(testkit::ClientPoint(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2));
        },
        [&](CJQWCustomizeSheet& sheet) { EXPECT_EQ(sheet.GetActiveIndex(), 1); },
    });
    EXPECT_EQ(Ids(m_standard), before);
}

// A file dialog the frame opens while the sheet runs is modal over the frame: its own buttons end
// it, and the sheet stays where it is until then.
TEST_F(CustomizeSheetTest, AFileDialogOpenedOverTheSheetClosesByItsCancelButton)
{
    // The browse command is posted and not sent. A sent one would run the file dialog's modal loop
    // inside the idle step, while the next steps are to act on the open dialog from outside it.
    HWND file = nullptr;
    WithSheet({
        [&](CJQWCustomizeSheet&) { m_frame->PostMessage(WM_COMMAND, kBrowse); },
        [&](CJQWCustomizeSheet& sheet) {
            file = testkit::FileDialogOnScreen();
            ASSERT_NE(file, nullptr);
            // The dialog must be in front of the sheet, or the click on Cancel could land on
            // another window.
            EXPECT_EQ(::GetForegroundWindow(), file);
            HWND cancel = ::GetDlgItem(file, IDCANCEL);
            ASSERT_NE(cancel, nullptr);
            testkit::Click(testkit::Center(cancel));
            EXPECT_NE(::GetForegroundWindow(), sheet.m_hWnd) << "the sheet took the activation from the dialog";
        },
        [&](CJQWCustomizeSheet& sheet) {
            EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr) << "Cancel did not close the file dialog";
            // Shows that the dialog ended by its Cancel button and that its DoModal has returned
            // to the frame's command.
            EXPECT_EQ(m_frame->m_browseResult, INT_PTR(IDCANCEL));
            // Back with the sheet: it takes the keyboard again.
            EXPECT_TRUE(sheet.IsWindowEnabled());
        },
    });
    EXPECT_EQ(m_frame->m_sheetRuns, 1);
}

// One sheet run carries the bars through a chain of drags, each step checking the one before.
// Standard goes from Open, Save, Run to Open, Run and then to Open alone; Second goes from Run to
// Save, Run. Two cancelled drags change nothing, and the Ctrl copy ends with Save, Open, Run. A
// new step in between shifts the indexes used by those after it.
TEST_F(CustomizeSheetTest, ToolbarControlsMoveCopyOrStayByHowTheyAreDragged)
{
    WithSheet({
        // Press and release on the spot: nothing moves and nothing is deleted.
        [&](CJQWCustomizeSheet&) {
            const POINT at = ControlCenter(m_standard, 0);
            testkit::Press(at);
            testkit::Release(at);
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen), int(kSave), int(kRun) }));
            // Dragged onto the second toolbar: it moves there.
            testkit::Drag(ControlCenter(m_standard, 1), ControlCenter(m_second, 0), 6);
        },
        [&](CJQWCustomizeSheet&) {
            // Save was index 1 of Standard and was dropped on the centre of Run, index 0 of
            // Second, so it now stands ahead of Run there.
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen), int(kRun) }));
            EXPECT_EQ(Ids(m_second), (std::vector<int> { int(kSave), int(kRun) }));
            // Dragged off every bar: removed.
            testkit::Drag(ControlCenter(m_standard, 1), testkit::ClientPoint(m_frame->m_hWnd, 150, 250), 6);
        },
        [&](CJQWCustomizeSheet&) {
            // Run was dropped at client point 150, 250 of the frame, below both docked bars, which
            // takes it off Standard.
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen) }));
            // Escape during a drag cancels it.
            const POINT from = ControlCenter(m_standard, 0);
            testkit::Press(from);
            testkit::MoveTo(ControlCenter(m_second, 1), 4);
            // Escape comes while the left button is still down over a bar that would accept the
            // drop. The release that follows must then find no drag and drop nothing.
            testkit::Key(VK_ESCAPE);
            testkit::Release(ControlCenter(m_second, 1));
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen) }));
            EXPECT_EQ(Ids(m_second), (std::vector<int> { int(kSave), int(kRun) }));
            // The marker must go with the cancelled drag, or the bar would go on showing a drop
            // place.
            EXPECT_TRUE(m_second->GetDropMarker().IsRectEmpty());
            // So does the right button.
            const POINT from = ControlCenter(m_second, 0);
            testkit::Press(from);
            testkit::MoveTo(ControlCenter(m_standard, 0), 4);
            // The right button goes down while the left one still holds the drag. Its release
            // comes first and the left one's last, so both are seen after the cancel.
            testkit::Press(ControlCenter(m_standard, 0), testkit::Button::Right);
            testkit::Release(ControlCenter(m_standard, 0), testkit::Button::Right);
            testkit::Release(ControlCenter(m_standard, 0));
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen) }));
            EXPECT_EQ(Ids(m_second), (std::vector<int> { int(kSave), int(kRun) }));
            EXPECT_TRUE(m_standard->GetDropMarker().IsRectEmpty());
            // With Ctrl held the drop is a copy: the source keeps its control.
            testkit::KeyDown(VK_CONTROL);
            // Ctrl has to be down until the button is let go, since the drop decides then between
            // move and copy. Run stands at index 1 of Second, so the copy of Open lands between
            // Save and Run.
            testkit::Drag(ControlCenter(m_standard, 0), ControlCenter(m_second, 1), 6);
            // Injected keys stay down until released. A Ctrl left down would go along with the
            // later clicks.
            testkit::KeyUp(VK_CONTROL);
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen) }));
            EXPECT_EQ(Ids(m_second), (std::vector<int> { int(kSave), int(kOpen), int(kRun) }));
        },
    });
}

// The drop point is chosen to lie in two bars at once, the docked Standard and the floating Third,
// which was made after it. Run is dragged there from Second. Standard must be unchanged and Third
// must hold Run, at whatever place.
TEST_F(CustomizeSheetTest, WhereBarsOverlapTheOneMadeLastTakesTheDrop)
{
    CJQWToolBar* third = m_bars->AddToolBar(u"Third", jqwBarFloating);
    third->GetControls()->Add(JQW_CONTROL_BUTTON, int(kOpen))->SetCaption(u"&Open");
    m_bars->FloatCommandBar(third);
    third->OnRecalcLayout();
    m_frame->RecalcLayout();
    Run();
    // The floating bar lies over the end of Standard.
    CRect standard;
    m_standard->GetWindowRect(&standard);
    // The floating bar starts 40 pixels before the right end of Standard and at the same height,
    // so the two share an area.
    third->SetWindowPos(nullptr, standard.right - 40, standard.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Run();
    CRect over;
    third->GetWindowRect(&over);
    // `over` is narrowed from the floating bar's rectangle to the shared part, so its centre is
    // certain to be inside both bars. An empty intersection would make the test pointless, so it
    // stops here.
    ASSERT_TRUE(over.IntersectRect(&over, &standard));
    const POINT drop { over.CenterPoint().x, over.CenterPoint().y };
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Drag(ControlCenter(m_second, 0), drop, 6); },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen), int(kSave), int(kRun) }));
            std::vector<int> onThird = Ids(third);
            EXPECT_NE(std::find(onThird.begin(), onThird.end(), int(kRun)), onThird.end()) << "the bar made last";
        },
    });
}

// One drag is held open over several steps: pressed on Save in the first and released in the
// fifth. The cursor is read in the step after each change, once the sheet's loop has had time to
// set it.
TEST_F(CustomizeSheetTest, TheDragCursorSaysMoveCopyOrNoDrop)
{
    // The cursors by what sets them apart: copy differs from move, no-drop has its spot in the
    // middle (move and copy at the arrow's tip).
    auto spot = [](HCURSOR cursor) {
        // GetIconInfo makes new bitmaps for the caller, which have to be deleted here. A
        // monochrome cursor has no colour bitmap, so each handle is checked first.
        ICONINFO info {};
        EXPECT_TRUE(::GetIconInfo(cursor, &info));
        if (info.hbmColor)
            ::DeleteObject(info.hbmColor);
        if (info.hbmMask)
            ::DeleteObject(info.hbmMask);
        return CPoint(int(info.xHotspot), int(info.yHotspot));
    };
    HCURSOR move = nullptr, copy = nullptr;
    WithSheet({
        [&](CJQWCustomizeSheet&) {
            testkit::Press(ControlCenter(m_standard, 1));
            testkit::MoveTo(ControlCenter(m_second, 0), 4);
        },
        [&](CJQWCustomizeSheet&) {
            move = ::GetCursor();
            EXPECT_EQ(spot(move), CPoint(0, 0));
            // Ctrl is pressed without moving the mouse, so the cursor has to follow the key itself
            // and not wait for the next move.
            testkit::KeyDown(VK_CONTROL);
        },
        [&](CJQWCustomizeSheet&) {
            copy = ::GetCursor();
            EXPECT_NE(copy, move) << "Ctrl held: copy";
            EXPECT_EQ(spot(copy), CPoint(0, 0));
            testkit::KeyUp(VK_CONTROL);
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(::GetCursor(), move) << "Ctrl let go: move again";
            testkit::MoveTo(testkit::ClientPoint(m_frame->m_hWnd, 150, 250), 4);
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(spot(::GetCursor()), CPoint(15, 15)) << "over no bar: no drop";
            // The order matters: a release over no bar would remove Save from Standard. Escape
            // ends the drag first, and the last step checks that all three buttons are still
            // there.
            testkit::Key(VK_ESCAPE);
            testkit::Release(testkit::ClientPoint(m_frame->m_hWnd, 150, 250));
        },
        [&](CJQWCustomizeSheet&) { EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen), int(kSave), int(kRun) })); },
    });
}

// The page is selected in one step and its list used in the next, when the list is on the screen
// and has item rectangles. Import, entry 1 of the File category, is dragged to the right end of
// Run.
TEST_F(CustomizeSheetTest, ACommandDraggedFromTheCommandsPageLandsOnTheToolbar)
{
    m_frame->m_prepare = [](CJQWCustomizeSheet& sheet) {
        CJQWControls* file = sheet.GetCommandsPage()->GetCategoryControls(u"File");
        file->Add(JQW_CONTROL_BUTTON, 700)->SetCaption(u"&Export");
        file->Add(JQW_CONTROL_BUTTON, 701)->SetCaption(u"&Import");
        sheet.GetCommandsPage()->InsertNewMenu(9162);
    };
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) { sheet.SetActivePage(1); },
        [&](CJQWCustomizeSheet& sheet) {
            HWND list = sheet.GetCommandsPage()->m_commandsList.m_hWnd;
            ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
            RECT item {};
            ::SendMessageW(list, LB_GETITEMRECT, 1, LPARAM(&item));
            // Two pixels inside the right edge of Run lie in its right half, so the command is
            // inserted after it and becomes the fourth button. The centre would leave the side
            // open.
            const CRect last = m_standard->GetControl(2)->GetRect();
            testkit::Drag(testkit::ClientPoint(list, 20, (item.top + item.bottom) / 2),
                testkit::ClientPoint(m_standard->m_hWnd, last.right - 2, last.CenterPoint().y), 8);
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen), int(kSave), int(kRun), 701 }));
            ASSERT_NE(m_bars->GetCustomizeControl(), nullptr);
            // The control just dropped becomes the sheet's selection, so the next change applies
            // to it.
            EXPECT_EQ(m_bars->GetCustomizeControl()->GetID(), 701);
        },
    });
}

// On a toolbar none of whose controls may move the marker stands along the bar's start, and the
// command dropped there lands there, ahead of the fixed control.
TEST_F(CustomizeSheetTest, ACommandDroppedBesideNoMovableControlLandsWhereTheMarkerStood)
{
    CJQWControl* fixed = m_second->GetControls()->FindControl(int(kRun));
    ASSERT_NE(fixed, nullptr);
    // The flag is added to those already set. Run was the one button on Second, so the bar now has
    // no movable control to place the marker beside.
    fixed->SetFlags(fixed->GetFlags() | jqwFlagNoMovable);
    m_frame->m_prepare = [](CJQWCustomizeSheet& sheet) {
        sheet.GetCommandsPage()->GetCategoryControls(u"File")->Add(JQW_CONTROL_BUTTON, 701)->SetCaption(u"&Import");
    };
    POINT over {};
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) { sheet.SetActivePage(1); },
        [&](CJQWCustomizeSheet& sheet) {
            HWND list = sheet.GetCommandsPage()->m_commandsList.m_hWnd;
            RECT item {};
            ::SendMessageW(list, LB_GETITEMRECT, 0, LPARAM(&item));
            const CRect target = fixed->GetRect();
            over = testkit::ClientPoint(m_second->m_hWnd, target.CenterPoint().x, target.CenterPoint().y);
            // The button is pressed here and released two steps of work later, so the marker can
            // be read while the drag still hovers over the bar.
            testkit::Press(testkit::ClientPoint(list, 20, (item.top + item.bottom) / 2));
            testkit::MoveTo(over, 8);
        },
        [&](CJQWCustomizeSheet&) {
            CRect client;
            m_second->GetClientRect(&client);
            // The marker is 6 pixels wide, from 2 to 8, and leaves 2 pixels free above and below.
            // Its height follows the bar's client area, which is therefore read and not written as
            // a number.
            EXPECT_EQ(m_second->GetDropMarker(), CRect(2, 2, 8, client.bottom - 2)) << "along the bar's start";
            testkit::Release(over);
        },
        [&](CJQWCustomizeSheet&) { EXPECT_EQ(Ids(m_second), (std::vector<int> { 701, int(kRun) })); },
    });
}

TEST_F(CustomizeSheetTest, AllCommandsListsEachCategorysCommandsAndEveryNewMenuGetsItsOwnPopup)
{
    m_frame->m_prepare = [](CJQWCustomizeSheet& sheet) {
        CJQWCustomizeCommandsPage* page = sheet.GetCommandsPage();
        page->GetCategoryControls(u"File")->Add(JQW_CONTROL_BUTTON, int(kOpen))->SetCaption(u"&Open");
        page->GetCategoryControls(u"File")->Add(JQW_CONTROL_BUTTON, int(kSave))->SetCaption(u"&Save");
        page->GetCategoryControls(u"Edit")->Add(JQW_CONTROL_BUTTON, int(kSave))->SetCaption(u"&Save");
        page->InsertAllCommands(9169);
        page->InsertNewMenu(9162);
    };
    // Counts down with each drag: the first goes beside Save at index 1, the second beside Open at
    // index 0. The popup that lands behind Save does not move either of them, so both indexes
    // still fit.
    int onto = 1;
    auto dragNewMenu = [&](CJQWCustomizeSheet& sheet) {
        // Entry 3 is the New Menu category, as File, Edit and All Commands take the other three
        // places. The selection is set by message, so the change notification has to be sent as
        // well or the commands list would keep its old content.
        HWND categories = ::GetDlgItem(sheet.GetCommandsPage()->m_hWnd, 100);
        ::SendMessageW(categories, LB_SETCURSEL, 3, 0);
        ::SendMessageW(sheet.GetCommandsPage()->m_hWnd, WM_COMMAND, MAKEWPARAM(100, LBN_SELCHANGE), LPARAM(categories));
        HWND list = sheet.GetCommandsPage()->m_commandsList.m_hWnd;
        ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
        RECT item {};
        ::SendMessageW(list, LB_GETITEMRECT, 0, LPARAM(&item));
        // Onto the right half of Save, then of Open: beside the buttons, not into a menu.
        const CRect target = m_standard->GetControl(onto--)->GetRect();
        testkit::Drag(testkit::ClientPoint(list, 20, (item.top + item.bottom) / 2),
            testkit::ClientPoint(m_standard->m_hWnd, target.right - 2, target.CenterPoint().y), 8);
    };
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) {
            sheet.SetActivePage(1);
            // Save stands in two categories, so twice.
            std::vector<int> ids;
            CJQWControls* all = sheet.GetCommandsPage()->GetCategoryControls(u"All Commands");
            for (int i = 0; i < all->GetCount(); ++i)
                ids.push_back(all->GetAt(i)->GetID());
            // The entries are gathered category by category: Open and Save from File, then Save
            // from Edit. An id found twice is not merged.
            EXPECT_EQ(ids, (std::vector<int> { int(kOpen), int(kSave), int(kSave) }));
        },
        dragNewMenu,
        [&](CJQWCustomizeSheet&) { Clock().Advance(1000); }, // two presses, not a double click
        dragNewMenu,
        [&](CJQWCustomizeSheet&) {
            std::vector<CJQWCommandBar*> popups;
            for (int i = 0; i < m_standard->GetControlCount(); ++i)
                if (m_standard->GetControl(i)->GetType() == JQW_CONTROL_POPUP)
                    popups.push_back(m_standard->GetControl(i)->GetCommandBar());
            // Both drags started from the same entry of the list, so a shared popup would show as
            // two equal pointers. A menu filled later would then change its twin too. The null
            // check comes first because two null pointers would also be equal.
            ASSERT_EQ(popups.size(), 2u);
            EXPECT_NE(popups[0], nullptr);
            EXPECT_NE(popups[0], popups[1]) << "each New Menu has a popup of its own";
        },
    });
}

// The commands list takes the wheel under the pointer without the focus, and a press that only
// wavers inside the drag rectangle selects and focuses without dragging.
TEST_F(CustomizeSheetTest, TheCommandsListScrollsUnderThePointerAndAClickDoesNotDrag)
{
    m_frame->m_prepare = [](CJQWCustomizeSheet& sheet) {
        // Forty commands are more than the list can show, so there is something to scroll.
        CJQWControls* file = sheet.GetCommandsPage()->GetCategoryControls(u"File");
        for (int i = 0; i < 40; ++i)
            file->Add(JQW_CONTROL_BUTTON, 800 + i)->SetCaption(CString(u"Command ") + CString(std::to_string(i).c_str()));
    };
    HWND list = nullptr;
    POINT item {};
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) { sheet.SetActivePage(1); },
        [&](CJQWCustomizeSheet& sheet) {
            list = sheet.GetCommandsPage()->m_commandsList.m_hWnd;
            HWND categories = ::GetDlgItem(sheet.GetCommandsPage()->m_hWnd, 100);
            ::SetFocus(categories);
            // The focus is on the categories list and the commands list is at its top. Windows may
            // send the wheel to the focused window, so a top index above 0 afterwards shows that
            // the pointer decided.
            ASSERT_EQ(::SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
            testkit::MoveTo(testkit::Center(list));
            testkit::Wheel(-1);
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_GT(::SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0) << "the wheel did not reach the list under the pointer";
            EXPECT_NE(::GetFocus(), list);
            RECT r {};
            // The row is chosen after the scroll, one below the first visible, so that it is in
            // view and its rectangle can be clicked. The last step expects just this row to be
            // selected.
            const int top = int(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
            ::SendMessageW(list, LB_GETITEMRECT, WPARAM(top + 1), LPARAM(&r));
            item = testkit::ClientPoint(list, 30, (r.top + r.bottom) / 2);
            testkit::Press(item);
            // One pixel each way stays within the drag rectangle of the system. The button is
            // still down when the next step asks whether a drag began, since a release would end
            // one and hide it.
            testkit::MoveTo(POINT { item.x + 1, item.y + 1 });
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_FALSE(m_bars->GetDropSource()->IsDragging()) << "a press that barely moved started a drag";
            testkit::Release(POINT { item.x + 1, item.y + 1 });
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(::GetFocus(), list);
            EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), ::SendMessageW(list, LB_GETTOPINDEX, 0, 0) + 1);
            EXPECT_EQ(::GetCapture(), nullptr);
        },
    });
}

// Ctrl+S belongs to Save and is typed for Run twice, answered No the first time and Yes the
// second. After No the table must be as before; after Yes the same entry names Run. At the end the
// key is typed into the frame to show that the new table is in use.
TEST_F(CustomizeSheetTest, AssigningAKeyThatBelongsToAnotherCommandAsksBeforeMovingIt)
{
    const ACCEL table[] = { { FVIRTKEY | FCONTROL, 'S', WORD(kSave) }, { FVIRTKEY | FCONTROL, 'O', WORD(kOpen) } };
    m_bars->GetShortcutManager()->SetCurrentTable(table, 2);
    CJQWCustomizeKeyboardPage* keyboard = nullptr;
    m_frame->m_prepare = [&](CJQWCustomizeSheet& sheet) {
        keyboard = new CJQWCustomizeKeyboardPage(&sheet);
        CJQWControls* file = keyboard->GetCategoryControls(u"File");
        file->Add(JQW_CONTROL_BUTTON, int(kSave))->SetCaption(u"&Save");
        file->Add(JQW_CONTROL_BUTTON, int(kRun))->SetCaption(u"&Run");
        file->Add(JQW_CONTROL_POPUP, 0)->SetCaption(u"Recent");
        // Of the four controls added, the page lists two. Run is therefore entry 1 of the command
        // list, the entry selected below.
        file->Add(JQW_CONTROL_BUTTON, 0xE110)->SetCaption(u"1 file");
        sheet.AddPage(keyboard);
    };
    auto entries = [&] {
        HACCEL current = m_bars->GetShortcutManager()->GetCurrentTable();
        std::vector<ACCEL> out(std::size_t(::CopyAcceleratorTableW(current, nullptr, 0)));
        ::CopyAcceleratorTableW(current, out.data(), int(out.size()));
        return out;
    };
    testkit::MessageBoxRecorder boxes;
    // Makes a step that types the key into the shortcut box. `answer` is captured by value,
    // because the parameter is gone when the step runs; the other captures live in the test body.
    // The answer is set before the question can appear, which happens in the next step when Assign
    // is clicked.
    auto assignCtrlS = [&](int answer) {
        return [&, answer](CJQWCustomizeSheet&) {
            boxes.AnswerNext(answer);
            HWND edit = ::GetDlgItem(keyboard->m_hWnd, 106);
            testkit::Click(testkit::Center(edit));
            testkit::Key('S', testkit::Ctrl);
        };
    };
    auto pressAssign = [&](CJQWCustomizeSheet&) { testkit::Click(testkit::Center(::GetDlgItem(keyboard->m_hWnd, 107))); };
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) { sheet.SetActivePage(2); },
        [&](CJQWCustomizeSheet&) {
            // Popups and recent-file commands are no commands here.
            EXPECT_EQ(::SendDlgItemMessageW(keyboard->m_hWnd, 102, LB_GETCOUNT, 0, 0), 2);
            ::SendDlgItemMessageW(keyboard->m_hWnd, 102, LB_SETCURSEL, 1, 0);
            keyboard->OnCommandChange();
        },
        assignCtrlS(IDNO),
        pressAssign,
        [&](CJQWCustomizeSheet&) {
            // The shortcut box must take the key for itself. If the bars saw it first, Ctrl+S
            // would run the command it still belongs to.
            EXPECT_EQ(m_frame->m_ran[kSave], 0) << "the key typed into the field ran Save";
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, std::u16string(u"This shortcut is currently assigned.\nDo you want to re-assign this shortcut?"));
            const auto now = entries();
            ASSERT_EQ(now.size(), 2u);
            EXPECT_EQ(now[0].cmd, WORD(kSave));
        },
        assignCtrlS(IDYES),
        pressAssign,
        [&](CJQWCustomizeSheet&) {
            const auto now = entries();
            // Still two entries: the key was moved from Save to Run and not added a second time,
            // which would leave two commands on one key.
            ASSERT_EQ(now.size(), 2u);
            EXPECT_EQ(now[0].cmd, WORD(kRun)) << "Ctrl+S moved to Run";
            EXPECT_EQ(now[0].key, WORD('S'));
            EXPECT_EQ(::SendDlgItemMessageW(keyboard->m_hWnd, 104, LB_GETCOUNT, 0, 0), 1);
            EXPECT_EQ(m_frame->m_ran[kSave], 0);
            EXPECT_EQ(m_frame->m_ran[kRun], 0);
        },
    });
    // Only after WithSheet has returned, as the sheet uses the page until then.
    delete keyboard;
    // The moved key runs its new command, through the frame's pre-translation.
    Run();
    ::SetFocus(m_frame->m_hWnd);
    testkit::Key('S', testkit::Ctrl);
    Run();
    EXPECT_EQ(m_frame->m_ran[kSave], 0);
    EXPECT_EQ(m_frame->m_ran[kRun], 1);
}

TEST_F(CustomizeSheetTest, AKeyDifferingOnlyInNoInvertIsTheSameKeyAndRemovingMovesTheLastEntryUp)
{
    // Save has three keys, Ctrl+S among them written with FNOINVERT.
    const ACCEL table[] = { { FVIRTKEY | FCONTROL | FNOINVERT, 'S', WORD(kSave) }, { FVIRTKEY | FCONTROL, 'O', WORD(kSave) },
        { FVIRTKEY | FCONTROL, 'R', WORD(kSave) } };
    m_bars->GetShortcutManager()->SetCurrentTable(table, 3);
    AddKeyboardPage();
    // A reference to the member, not a copy. The page does not exist yet here, and a copied
    // pointer would stay null in the steps.
    CJQWCustomizeKeyboardPage*& keyboard = m_keyboard;
    auto keys = [&] { return Keys(); };
    auto choose = [&](int command) { Choose(command); };
    testkit::MessageBoxRecorder boxes;
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) { sheet.SetActivePage(2); },
        [&](CJQWCustomizeSheet&) {
            choose(1); // Run
            boxes.AnswerNext(IDNO);
            testkit::Click(testkit::Center(::GetDlgItem(keyboard->m_hWnd, 106)));
            testkit::Key('S', testkit::Ctrl);
        },
        [&](CJQWCustomizeSheet&) { testkit::Click(testkit::Center(::GetDlgItem(keyboard->m_hWnd, 107))); },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(boxes.Boxes().size(), 1u) << "Ctrl+S is taken, FNOINVERT or not";
            // The answer was No, so the table is as it was. If the extra flag had counted as a
            // difference, no question would have come and a fourth key would be in the table.
            EXPECT_EQ(keys(), (std::vector<WORD> { 'S', 'O', 'R' }));
            choose(0); // Save
            ASSERT_EQ(::SendDlgItemMessageW(keyboard->m_hWnd, 104, LB_GETCOUNT, 0, 0), 3);
            ::SendDlgItemMessageW(keyboard->m_hWnd, 104, LB_SETCURSEL, 0, 0);
            ::SendMessageW(keyboard->m_hWnd, WM_COMMAND, MAKEWPARAM(104, LBN_SELCHANGE), LPARAM(::GetDlgItem(keyboard->m_hWnd, 104)));
            // Removes the first key of Save. From S, O, R the last entry R moves into place 0 and
            // the table shrinks by one, which leaves R, O. Code that keeps an index into the table
            // cannot rely on it after a removal.
            testkit::Click(testkit::Center(::GetDlgItem(keyboard->m_hWnd, 108)));
        },
        [&](CJQWCustomizeSheet&) { EXPECT_EQ(keys(), (std::vector<WORD> { 'R', 'O' })) << "the last entry takes the removed one's place"; },
    });
    delete keyboard;
}

// Keyboard only: a shortcut typed, Tab to Assign, Space. The button has nothing left to assign,
// so the shortcut box takes the keyboard back and the next key typed reaches it; Remove of a
// command's last key leaves the keyboard with the sheet itself (Space there presses nothing, Tab
// goes on to the next control), and Escape still closes the sheet.
TEST_F(CustomizeSheetTest, AButtonThatLosesItsUseWhileItHasTheFocusLeavesTheKeyboardInTheSheet)
{
    const ACCEL table[] = { { FVIRTKEY | FCONTROL, 'O', WORD(kSave) } };
    m_bars->GetShortcutManager()->SetCurrentTable(table, 1);
    AddKeyboardPage();
    auto item = [&](int id) { return ::GetDlgItem(m_keyboard->m_hWnd, id); };
    // The steps are queued by hand and not through WithSheet, because here Escape is to close the
    // sheet and no click on Close may follow.
    Idle().Then([] { CJQWCustomizeSheet::GetActiveSheet()->SetActivePage(2); });
    Idle().Then([&] {
        Choose(1); // Run
        testkit::Click(testkit::Center(item(106)));
        testkit::Key('R', testkit::Ctrl);
        testkit::Key(VK_TAB);
    });
    Idle().Then([&] {
        // The Tab of the step before must have reached Assign, which it can do only while the
        // button is enabled by the typed key. Otherwise Space would press something else.
        ASSERT_EQ(::GetFocus(), item(107)) << "Tab from the shortcut box reaches Assign";
        testkit::Key(VK_SPACE);
    });
    Idle().Then([&] {
        EXPECT_EQ(Keys(kRun), std::vector<WORD> { 'R' });
        EXPECT_FALSE(::IsWindowEnabled(item(107)));
        // Assigning disables the button that has the focus. A disabled window gets no keys, so the
        // focus must have been moved on, here to the shortcut box.
        EXPECT_EQ(::GetFocus(), item(106)) << "the keyboard is not left with the disabled Assign";
        testkit::Key('T', testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_TRUE(::IsWindowEnabled(item(107))) << "the next key reached the shortcut box";
        Choose(0); // Save, with its one key
        RECT row {};
        ::SendMessageW(item(104), LB_GETITEMRECT, 0, LPARAM(&row));
        // Save's one key is selected by a real click on its row, so the focus is in the key list
        // and Remove has an entry to act on before the next step presses it.
        testkit::Click(testkit::ClientPoint(item(104), 10, (row.top + row.bottom) / 2));
    });
    Idle().Then([&] { testkit::Click(testkit::Center(item(108))); });
    Idle().Then([&] {
        EXPECT_TRUE(Keys(kSave).empty());
        EXPECT_FALSE(::IsWindowEnabled(item(108)));
        // The root window of the page is the sheet. With the focus there, the Space sent next has
        // no button to press, and Tab must still find its way from where Remove stood.
        EXPECT_EQ(::GetFocus(), ::GetAncestor(m_keyboard->m_hWnd, GA_ROOT))
            << "Remove greyed leaves the keyboard with the sheet itself, not with a button the next key presses";
        testkit::Key(VK_SPACE);
        testkit::Key(VK_TAB);
    });
    Idle().Then([&] {
        EXPECT_EQ(::GetFocus(), item(109)) << "Tab goes on from Remove to the next control, Reset All";
        testkit::Key(VK_ESCAPE);
    });
    m_frame->SendMessage(WM_COMMAND, kCustomize);
    EXPECT_EQ(m_frame->m_sheetRuns, 1);
    EXPECT_EQ(m_frame->m_sheetResult, IDCANCEL) << "Escape closed the sheet";
    delete m_keyboard;
}

// Delete, pressed with the mouse, asks first: answered Cancel, the keyboard is back on Delete;
// answered OK, the toolbar goes and with it Delete's use, and the keyboard stays with the sheet
// itself. Escape then closes the sheet.
TEST_F(CustomizeSheetTest, DeletingAToolbarLeavesTheKeyboardInTheSheet)
{
    // A toolbar made by the user: not built in and closeable. That is what makes Delete available
    // for it on the page.
    m_second->SetBuiltIn(FALSE);
    m_second->SetCloseable(TRUE);
    m_second->SetTitle(u"Custom 1");
    testkit::MessageBoxRecorder boxes;
    CJQWCustomizeToolbarsPage* page = nullptr;
    auto item = [&](int id) { return ::GetDlgItem(page->m_hWnd, id); };
    Idle().Then([&] {
        page = CJQWCustomizeSheet::GetActiveSheet()->GetToolbarsPage();
        ::SendMessageW(item(100), LB_SETCURSEL, 1, 0);
        ::SendMessageW(page->m_hWnd, WM_COMMAND, MAKEWPARAM(100, LBN_SELCHANGE), LPARAM(item(100)));
        // The answer is set before the click, since the question opens and ends inside the
        // handling of Delete.
        boxes.AnswerNext(IDCANCEL);
        testkit::Click(testkit::Center(item(103)));
    });
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_bars->GetCount(), 2);
        // Space is sent next and presses whatever has the focus, so Delete must have got it back
        // when the question closed. The second question is reached in this way without the mouse.
        EXPECT_EQ(::GetFocus(), item(103)) << "the question took the keyboard and did not give it back";
        boxes.AnswerNext(IDOK);
        testkit::Key(VK_SPACE);
    });
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        // Second is gone, and m_second with it; the remaining checks do not use it.
        EXPECT_EQ(m_bars->GetCount(), 1) << "the toolbar was deleted";
        EXPECT_FALSE(::IsWindowEnabled(item(103)));
        EXPECT_EQ(::GetFocus(), CJQWCustomizeSheet::GetActiveSheet()->m_hWnd)
            << "the keyboard is not left with the sheet itself once Delete greyed";
        testkit::Key(VK_ESCAPE);
    });
    m_frame->SendMessage(WM_COMMAND, kCustomize);
    EXPECT_EQ(m_frame->m_sheetRuns, 1);
    EXPECT_EQ(m_frame->m_sheetResult, IDCANCEL) << "Escape closed the sheet";
}

// First the proposals are asked for directly with gaps in the names and ids, then the dialog is
// used to show that it takes the same ones. The ids are left so that the free one lies between two
// used ones.
TEST_F(CustomizeSheetTest, NewToolbarsAreNamedCustomNWithTheFirstFreeNameAndId)
{
    m_standard->SetTitle(u"Custom 3");
    m_second->SetTitle(u"Custom 1");
    // Custom 1 and Custom 3 are taken, so the gap is filled with Custom 2. The search does not go
    // on from the highest number.
    EXPECT_EQ(CJQWNewToolbarDlg::ProposeName(m_bars), CString(u"Custom 2"));
    m_second->SetBarID(0xE800);
    m_standard->SetBarID(0xE801);
    EXPECT_EQ(CJQWNewToolbarDlg::ChooseId(m_bars), 0xE802u);
    m_standard->SetBarID(0xE802);
    // 0xE800 and 0xE802 are now in use and 0xE801 is free again, so it is chosen ahead of 0xE803.
    EXPECT_EQ(CJQWNewToolbarDlg::ChooseId(m_bars), 0xE801u);

    // Through the page: "New..." and OK make the toolbar with the proposed name and id.
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) { testkit::Click(testkit::Center(::GetDlgItem(sheet.GetToolbarsPage()->m_hWnd, 101))); },
        [](CJQWCustomizeSheet&) { }, // the dialog shows on its loop's first idle
        [&](CJQWCustomizeSheet&) {
            HWND dialog = testkit::FindByText(u"New Toolbar");
            ASSERT_NE(dialog, nullptr);
            CString name;
            CWnd::FromHandle(::GetDlgItem(dialog, 100))->GetWindowText(name);
            EXPECT_EQ(name, CString(u"Custom 2"));
            testkit::Click(testkit::Center(::GetDlgItem(dialog, IDOK)));
        },
    });
    ASSERT_EQ(m_bars->GetCount(), 3);
    EXPECT_EQ(m_bars->GetToolBar(2)->GetTitle(), CString(u"Custom 2"));
    // The gap left above is filled, which shows that the dialog asks for the id when it makes the
    // toolbar.
    EXPECT_EQ(m_bars->GetToolBar(2)->GetBarID(), 0xE801u);
}

// The list has Standard as entry 0 and Second as entry 1. The buttons are 102 for rename, 103 for
// delete and 104 for reset. Three renames follow: to the bar's own title, to one that is taken,
// and to the same word in another case; only the taken one is refused.
TEST_F(CustomizeSheetTest, TheToolbarsPageOffersRenameOnlyForOwnBarsAndKeepsBarsThatCannotClose)
{
    // Standard is built in and cannot be closed; Second is the user's own and can.
    m_standard->SetCloseable(FALSE);
    m_second->SetBuiltIn(FALSE);
    m_second->SetCloseable(TRUE);
    m_second->SetTitle(u"Custom 1");
    testkit::MessageBoxRecorder boxes;
    CJQWCustomizeToolbarsPage* page = nullptr;
    auto list = [&] { return ::GetDlgItem(page->m_hWnd, 100); };
    auto enabled = [&](int id) { return ::IsWindowEnabled(::GetDlgItem(page->m_hWnd, id)) != FALSE; };
    auto select = [&](int item) {
        ::SendMessageW(list(), LB_SETCURSEL, WPARAM(item), 0);
        ::SendMessageW(page->m_hWnd, WM_COMMAND, MAKEWPARAM(100, LBN_SELCHANGE), LPARAM(list()));
    };
    // Clicks 7 pixels from the left edge of the row, where the check box is. A click further right
    // would select the toolbar without showing or hiding it.
    auto clickCheck = [&](int item) {
        RECT rect {};
        ::SendMessageW(list(), LB_GETITEMRECT, WPARAM(item), LPARAM(&rect));
        testkit::Click(testkit::ClientPoint(list(), rect.left + 7, (rect.top + rect.bottom) / 2));
    };
    auto renameTo = [&](const char16_t* name) {
        return [&, name](CJQWCustomizeSheet&) {
            HWND dialog = testkit::FindByText(u"Rename Toolbar");
            ASSERT_NE(dialog, nullptr);
            // Set for all three names, though only the taken one opens a box. An unexpected box
            // then shows up in the count of boxes.
            boxes.AnswerNext(IDOK);
            ::SetWindowTextW(::GetDlgItem(dialog, 100), name);
            testkit::Click(testkit::Center(::GetDlgItem(dialog, IDOK)));
        };
    };
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) {
            page = sheet.GetToolbarsPage();
            ASSERT_EQ(::SendMessageW(list(), LB_GETCOUNT, 0, 0), 2);
            select(0);
            EXPECT_TRUE(enabled(104));
            EXPECT_FALSE(enabled(102) || enabled(103)) << "a built-in bar is reset, not renamed or deleted";
            select(1);
            EXPECT_FALSE(enabled(104));
            EXPECT_TRUE(enabled(102) && enabled(103));
            clickCheck(0);
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_TRUE(m_standard->IsVisible()) << "a bar that cannot close stays";
            EXPECT_EQ(::SendMessageW(list(), LB_GETCOUNT, 0, 0), 2);
            clickCheck(1);
        },
        [&](CJQWCustomizeSheet&) {
            // Second could be closed, so the same click that left Standard visible hides it. It
            // stays in the list and can still be renamed while hidden.
            EXPECT_FALSE(m_second->IsVisible());
            select(1);
            testkit::Click(testkit::Center(::GetDlgItem(page->m_hWnd, 102)));
        },
        [](CJQWCustomizeSheet&) { }, // the dialog shows on its loop's first idle
        renameTo(u"Custom 1"), // its own title
        [&](CJQWCustomizeSheet&) {
            // The bar's own title is no clash, so the comparison has to leave out the bar being
            // renamed.
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(testkit::FindByText(u"Rename Toolbar"), nullptr);
            select(1);
            testkit::Click(testkit::Center(::GetDlgItem(page->m_hWnd, 102)));
        },
        [](CJQWCustomizeSheet&) { },
        renameTo(u"Standard"), // another bar's title
        [&](CJQWCustomizeSheet&) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, std::u16string(u"A toolbar named 'Standard' already exists. Type another name."));
            EXPECT_NE(testkit::FindByText(u"Rename Toolbar"), nullptr) << "the dialog stays open";
        },
        renameTo(u"standard"), // another case is another name
        [&](CJQWCustomizeSheet&) {
            // Still one box, the one from the refused name, and the dialog that stayed open has
            // now closed. Titles are compared with regard to case.
            EXPECT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(testkit::FindByText(u"Rename Toolbar"), nullptr);
        },
    });
    EXPECT_EQ(m_second->GetTitle(), CString(u"standard"));
    EXPECT_EQ(m_standard->GetTitle(), CString(u"Standard"));
}

TEST_F(CustomizeSheetTest, WithEveryCustomToolbarIdTakenNewSaysSoAndMakesNothing)
{
    // 0xE800 to 0xE8FE: 255 toolbars of the user's.
    for (UINT id = 0xE800; id < 0xE8FF; ++id)
        m_bars->AddToolBar(u"Mine", jqwBarFloating)->SetBarID(id);
    // The two toolbars of SetUp and the 255 made here. The same number must be left at the end.
    const int count = m_bars->GetCount();
    // 0 stands for no free id, so the caller has to check for it before making a toolbar.
    EXPECT_EQ(CJQWNewToolbarDlg::ChooseId(m_bars), 0u);
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    WithSheet({
        [&](CJQWCustomizeSheet& sheet) { testkit::Click(testkit::Center(::GetDlgItem(sheet.GetToolbarsPage()->m_hWnd, 101))); },
        [](CJQWCustomizeSheet&) { },
        [&](CJQWCustomizeSheet&) {
            HWND dialog = testkit::FindByText(u"New Toolbar");
            ASSERT_NE(dialog, nullptr);
            testkit::Click(testkit::Center(::GetDlgItem(dialog, IDOK)));
        },
        [&](CJQWCustomizeSheet&) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, std::u16string(u"Sorry you have reached your limit."));
            EXPECT_EQ(testkit::FindByText(u"New Toolbar"), nullptr) << "the dialog has closed";
        },
    });
    EXPECT_EQ(m_bars->GetCount(), count);
}

TEST(CustomizePalette, WidthIsTheFlooredRootOfTheCountTimes23Plus6)
{
    // For example 42 has the root 6.48, floored to 6, and 6 * 23 + 6 gives 144. With 3 the root is
    // floored to 1, which gives 29, the same as for 1; 49 is a full square of 7 and gives 167.
    struct Case {
        int count;
        int width;
    };
    for (const Case c : { Case { 0, 6 }, Case { 1, 29 }, Case { 3, 29 }, Case { 4, 52 }, Case { 42, 144 }, Case { 49, 167 } })
        EXPECT_EQ(JQWCustomizePaletteWidth(c.count), c.width) << c.count;
}

TEST_F(CustomizeSheetTest, ThePaletteFillsOnceWithTheFortyTwoStockImagesInRowsOfSix)
{
    // The sheet is not run here: its context menu and stock images can be had without a window.
    CJQWCustomizeSheet sheet(m_bars);
    CJQWPopupBar* menu = sheet.GetContextMenu();
    ASSERT_NE(menu, nullptr);
    CJQWControl* change = menu->GetControls()->FindControl(JQW_ID_CUSTOMIZE_CHANGEIMAGE);
    ASSERT_NE(change, nullptr);
    CJQWCommandBar* palette = change->GetCommandBar();
    ASSERT_NE(palette, nullptr);
    sheet.FillImagePalette(palette);
    ASSERT_EQ(palette->GetControlCount(), 42);
    // The floored root of 42 is 6, so the palette is 6 images of 23 pixels wide plus 6, that is
    // 144, and needs 7 rows.
    EXPECT_EQ(palette->GetMRUWidth(), 6 * 23 + 6);
    // Image ids start at 1 while control indexes start at 0, so index 41 shows image 42.
    EXPECT_EQ(palette->GetControl(41)->GetDisplayIconId(), 42);
    EXPECT_TRUE(palette->GetControl(0)->GetFlags() & jqwFlagNoUpdate);
    // The palette may be opened more than once for the same menu. A second fill must find it
    // filled and add nothing, or it would hold 84 images.
    sheet.FillImagePalette(palette);
    EXPECT_EQ(palette->GetControlCount(), 42);
    EXPECT_NE(sheet.GetStockImages()->GetImage(42, 16), nullptr);
    // The menu's items in order, groups where the separators were.
    const std::vector<int> expected { 9123, 9124, 9125, 9126, 9127, 9128, 9129, 9130, 9131, 9133, 9132, 9134 };
    // The order on the menu is not the order of the ids: 9133 stands ahead of 9132. The group
    // checks below go by position, so they belong to 9126, 9131 and 9134.
    ASSERT_EQ(Ids(menu), expected);
    EXPECT_TRUE(menu->GetControl(3)->GetBeginGroup());
    EXPECT_TRUE(menu->GetControl(8)->GetBeginGroup());
    EXPECT_TRUE(menu->GetControl(11)->GetBeginGroup());
}

TEST_F(CustomizeSheetTest, GoldensOfTheFourPages)
{
    // Open and Save have pictures (their commands show them), Run has none.
    CJQWImageManager* images = m_standard->GetImageManager();
    ASSERT_NE(images, nullptr);
    for (const auto& [id, colour] : { std::pair { kOpen, RGB(0, 128, 0) }, std::pair { kSave, RGB(200, 0, 0) } }) {
        CClientDC screen(m_frame);
        CBitmap picture;
        picture.CreateCompatibleBitmap(&screen, 16, 16);
        CDC memory;
        memory.CreateCompatibleDC(&screen);
        CBitmap* old = memory.SelectObject(&picture);
        // The whole picture gets the button face colour first, since a new bitmap has no defined
        // content. The coloured square then leaves a border of 3 pixels on each side.
        memory.FillSolidRect(0, 0, 16, 16, ::GetSysColor(COLOR_BTNFACE));
        memory.FillSolidRect(3, 3, 10, 10, colour);
        // The picture has to be out of the memory DC before its handle is passed on, as a bitmap
        // can be selected into only one DC at a time.
        memory.SelectObject(old);
        const UINT ids[] = { id };
        ASSERT_TRUE(images->SetIconsFromBitmap(HBITMAP(picture.GetSafeHandle()), ids, 1, CSize(16, 16), jqwImageNormal, FALSE));
    }
    const ACCEL table[] = { { FVIRTKEY | FCONTROL, 'S', WORD(kSave) } };
    m_bars->GetShortcutManager()->SetCurrentTable(table, 1);
    CJQWCustomizeKeyboardPage* keyboard = nullptr;
    CJQWCustomizeOptionsPage* options = nullptr;
    m_frame->m_prepare = [&](CJQWCustomizeSheet& sheet) {
        CJQWControls* file = sheet.GetCommandsPage()->GetCategoryControls(u"File");
        file->Add(JQW_CONTROL_BUTTON, int(kOpen))->SetCaption(u"&Open Stack...");
        file->Add(JQW_CONTROL_BUTTON, int(kSave))->SetCaption(u"&Save Stack");
        file->Add(JQW_CONTROL_BUTTON, int(kRun))->SetCaption(u"&Run");
        // Asked for but given no commands, so the category list in the picture has a second entry.
        sheet.GetCommandsPage()->GetCategoryControls(u"Edit");
        sheet.GetCommandsPage()->InsertNewMenu(9162);
        keyboard = new CJQWCustomizeKeyboardPage(&sheet);
        CJQWControls* keys = keyboard->GetCategoryControls(u"File");
        keys->Add(JQW_CONTROL_BUTTON, int(kSave))->SetCaption(u"&Save Stack");
        keys->GetAt(0)->SetDescription(u"Saves the stack");
        options = new CJQWCustomizeOptionsPage(&sheet);
        // The order of these two calls makes the keyboard page 2 and the options page 3, which
        // must match the order of the file names below.
        sheet.AddPage(keyboard);
        sheet.AddPage(options);
    };
    const char* names[] = { "customize_toolbars.png", "customize_commands.png", "customize_keyboard.png", "customize_options.png" };
    std::vector<std::function<void(CJQWCustomizeSheet&)>> steps;
    // Two steps for each page: one selects it, the next takes the picture after the page has been
    // painted. Captured in the same step, the picture could still show the page before.
    for (int page = 0; page < 4; ++page) {
        steps.push_back([page](CJQWCustomizeSheet& sheet) { sheet.SetActivePage(page); });
        // `page` is copied because the loop goes on before the step runs. `names` is taken by
        // reference and lives until WithSheet has returned.
        steps.push_back([page, &names](CJQWCustomizeSheet& sheet) {
            EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(sheet.m_hWnd),
                std::string(VORNALT_SOURCE_DIR "/toolkit/controls/customize/tests/goldens/") + names[page]));
        });
    }
    WithSheet(steps);
    delete keyboard;
    delete options;
}

// The options are read while the sheet is still open, so a page that wrote them on closing would
// fail. The starting values are set here, so each check sees a real change.
TEST_F(CustomizeSheetTest, TheOptionsPageWritesEachChangeAtOnce)
{
    CJQWCommandBarsOptions* options = m_bars->GetCommandBarsOptions();
    options->bToolBarScreenTips = TRUE;
    options->bToolBarAccelTips = TRUE;
    options->animationType = 0;
    CJQWCustomizeOptionsPage* page = nullptr;
    m_frame->m_prepare = [&](CJQWCustomizeSheet& sheet) {
        page = new CJQWCustomizeOptionsPage(&sheet);
        sheet.AddPage(page);
    };
    WithSheet({
        [](CJQWCustomizeSheet& sheet) { sheet.SetActivePage(2); },
        [&](CJQWCustomizeSheet&) {
            ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, 105)));
            // Clears the box for screen tips. The box with id 105 depends on it, which is why it
            // had to be enabled before.
            testkit::Click(testkit::Center(::GetDlgItem(page->m_hWnd, 104)));
        },
        [&](CJQWCustomizeSheet&) {
            // Before the dialog closes: the option is written and the shortcut-key box follows.
            EXPECT_FALSE(options->bToolBarScreenTips);
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, 105)));
            // "None", the last of the animations.
            HWND list = ::GetDlgItem(page->m_hWnd, 106);
            ::SetFocus(list);
            // End moves the selection to the last entry by keyboard, which makes the list notify
            // the page itself. The type goes from 0 to 5.
            testkit::Key(VK_END);
        },
        [&](CJQWCustomizeSheet&) { EXPECT_EQ(options->animationType, 5); },
    });
    delete page;
}

TEST_F(CustomizeSheetTest, TheNameFieldOfTheContextMenuRenamesTheControl)
{
    CJQWControl* save = m_standard->GetControl(1);
    ASSERT_EQ(save->GetID(), int(kSave));
    CJQWControlEdit* name = nullptr;
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Click(ControlCenter(m_standard, 1)); },
        // The menu a right click on the control opens, away from the pointer.
        [&](CJQWCustomizeSheet& sheet) {
            ASSERT_EQ(m_bars->GetCustomizeControl(), save);
            const POINT at = ControlCenter(m_standard, 1);
            sheet.ShowContextMenu(at.x, at.y + 60);
        },
        [&](CJQWCustomizeSheet& sheet) {
            // The cast tells an edit control from a plain button with the same id and gives null
            // for the latter, which the next line catches.
            name = dynamic_cast<CJQWControlEdit*>(sheet.GetContextMenu()->GetControls()->FindControl(9125));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(sheet.GetContextMenu()->IsWindowVisible());
            EXPECT_EQ(name->GetEditText(), CString(u"&Save")) << "the field starts with the control's caption";
            const CRect field = name->GetRect();
            // Near the right edge lies the text field, while the left part of the control holds
            // its label. A click there has to give the field the keyboard.
            testkit::Click(testkit::ClientPoint(sheet.GetContextMenu()->m_hWnd, field.right - 6, field.CenterPoint().y));
        },
        [&](CJQWCustomizeSheet&) {
            ASSERT_TRUE(name->IsFocused());
            testkit::Key(VK_END);
            // "&Save" has five characters. End puts the caret behind the last and five Backspaces
            // empty the field, so the new text is not joined to the old.
            for (int i = 0; i < 5; ++i)
                testkit::Key(VK_BACK);
            testkit::TypeText(u"&Keep");
            testkit::Key(VK_RETURN);
        },
        [&](CJQWCustomizeSheet& sheet) {
            EXPECT_EQ(save->GetCustomCaption(), CString(u"&Keep"));
            EXPECT_FALSE(sheet.GetContextMenu()->IsWindowVisible()) << "Enter closes the menu";
        },
    });
    // The new name must also be what the toolbar shows as the caption, after the sheet has closed.
    EXPECT_EQ(m_standard->GetControl(1)->GetCaption(), CString(u"&Keep"));
}

TEST_F(CustomizeSheetTest, TheContextMenuFollowsTheControlAndASecondSheetReturnsAtOnce)
{
    // A control without any image: no image, no action and id 0, shown by its caption.
    CJQWControl* blank = m_second->GetControls()->Add(JQW_CONTROL_BUTTON, 0);
    blank->SetCaption(u"Blank");
    blank->SetStyle(JQW_STYLE_CAPTION);
    m_second->OnRecalcLayout();
    m_frame->RecalcLayout();
    Run();
    // One row for each control to open the menu on, with the state its items must have. A row is
    // read by reference in the steps, so the array must outlive the run of the sheet.
    struct Case {
        CJQWToolBar* bar;
        int index;
        bool groupEnabled;  // "Begin a Group": not for the first control of a bar
        bool styleEnabled;  // "Default Style": checked and disabled without an image
        bool styleChecked;
    };
    const Case cases[] = {
        { m_standard, 0, false, true, true },
        { m_standard, 1, true, true, true },
        { m_second, 2, true, false, true }, // after the bar's expand button
    };
    std::vector<std::function<void(CJQWCustomizeSheet&)>> steps;
    steps.push_back([&](CJQWCustomizeSheet&) {
        // Another sheet while this one runs: 2 at once, nothing shown.
        CJQWCustomizeSheet second(m_bars);
        EXPECT_EQ(second.DoModal(), 2);
        EXPECT_EQ(second.GetSafeHwnd(), nullptr);
    });
    // Three steps for each control: select it with a click, open the menu for it, and compare the
    // items. The menu is one object used for all of them, so a state left over from the control
    // before would show here.
    for (const Case& c : cases) {
        steps.push_back([&c](CJQWCustomizeSheet&) { testkit::Click(ControlCenter(c.bar, c.index)); });
        steps.push_back([&c](CJQWCustomizeSheet& sheet) {
            const POINT at = ControlCenter(c.bar, c.index);
            sheet.ShowContextMenu(at.x, at.y + 60);
        });
        steps.push_back([this, &c](CJQWCustomizeSheet& sheet) {
            SCOPED_TRACE(testing::Message() << (c.bar == m_standard ? "Standard " : "Second ") << c.index);
            CJQWControls* items = sheet.GetContextMenu()->GetControls();
            ASSERT_NE(items->FindControl(9134), nullptr);
            EXPECT_EQ(items->FindControl(9134)->GetEnabled() != FALSE, c.groupEnabled);
            EXPECT_EQ(items->FindControl(9131)->GetEnabled() != FALSE, c.styleEnabled);
            EXPECT_EQ(items->FindControl(9131)->GetChecked() != FALSE, c.styleChecked);
            // Closes the menu and leaves the sheet open, so that the next control can be clicked.
            // Without it the click would first have to deal with the open menu.
            testkit::Key(VK_ESCAPE);
        });
    }
    WithSheet(steps);
    EXPECT_EQ(m_frame->m_sheetRuns, 1);
}

// Goes through the menu as a user does: select Save, open the menu, open the palette from item
// 9130, click an image. The result is a custom image with an id of its own, so the button no
// longer depends on the stock image it was taken from.
TEST_F(CustomizeSheetTest, AStockImageChosenFromThePaletteBecomesANewCustomImage)
{
    CJQWControl* save = m_standard->GetControl(1);
    CJQWCommandBar* palette = nullptr;
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Click(ControlCenter(m_standard, 1)); },
        [&](CJQWCustomizeSheet& sheet) {
            const POINT at = ControlCenter(m_standard, 1);
            sheet.ShowContextMenu(at.x, at.y + 60);
        },
        [&](CJQWCustomizeSheet& sheet) {
            CJQWControl* change = sheet.GetContextMenu()->GetControls()->FindControl(9130);
            ASSERT_NE(change, nullptr);
            const CPoint c = change->GetRect().CenterPoint();
            testkit::Click(testkit::ClientPoint(sheet.GetContextMenu()->m_hWnd, c.x, c.y));
        },
        [&](CJQWCustomizeSheet& sheet) {
            palette = sheet.GetContextMenu()->GetControls()->FindControl(9130)->GetCommandBar();
            ASSERT_NE(palette, nullptr);
            ASSERT_TRUE(palette->GetSafeHwnd() && palette->IsWindowVisible());
            ASSERT_EQ(palette->GetControlCount(), 42);
            const CPoint c = palette->GetControl(4)->GetRect().CenterPoint(); // stock image 5
            testkit::Click(testkit::ClientPoint(palette->m_hWnd, c.x, c.y));
        },
        [&](CJQWCustomizeSheet& sheet) {
            // The stock images have the ids 1 to 42. A greater id shows that the image was stored
            // anew and not merely pointed to.
            const int custom = save->GetCustomIconId();
            EXPECT_GT(custom, 42) << "a custom image of its own, not the stock id";
            EXPECT_NE(m_standard->GetImageManager()->GetImage(UINT(custom), 16), nullptr);
            EXPECT_NE(sheet.GetStockImages()->GetImage(5, 16), m_standard->GetImageManager()->GetImage(UINT(custom), 16));
        },
    });
}

TEST_F(CustomizeSheetTest, AButtonImageCopiedToTheClipboardPastesOntoAnotherButton)
{
    // A picture for Save: a red square on the button face.
    CJQWImageManager* images = m_standard->GetImageManager();
    ASSERT_NE(images, nullptr);
    CClientDC screen(m_frame);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&screen, 16, 16);
    {
        CDC memory;
        memory.CreateCompatibleDC(&screen);
        CBitmap* old = memory.SelectObject(&picture);
        memory.FillSolidRect(0, 0, 16, 16, ::GetSysColor(COLOR_BTNFACE));
        memory.FillSolidRect(4, 4, 8, 8, RGB(200, 0, 0));
        // The old bitmap goes back before the DC is destroyed at the end of this block, which
        // leaves the picture free for the image manager.
        memory.SelectObject(old);
    }
    const UINT ids[] = { kSave };
    ASSERT_TRUE(images->SetIconsFromBitmap(HBITMAP(picture.GetSafeHandle()), ids, 1, CSize(16, 16), jqwImageNormal, FALSE));
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Click(ControlCenter(m_standard, 1)); },
        [&](CJQWCustomizeSheet& sheet) {
            ASSERT_EQ(m_bars->GetCustomizeControl(), m_standard->GetControl(1));
            ::SendMessageW(sheet.m_hWnd, WM_COMMAND, 9126, 0);
            // The command was sent, not posted, so the copy is complete when the send returns and
            // the clipboard can be asked in the same step.
            EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
            testkit::Click(ControlCenter(m_standard, 0));
        },
        [&](CJQWCustomizeSheet& sheet) {
            CJQWControl* open = m_standard->GetControl(0);
            ASSERT_EQ(m_bars->GetCustomizeControl(), open);
            // 0 means that Open has no custom image yet, so an id above 0 after the paste comes
            // from the paste.
            EXPECT_EQ(open->GetCustomIconId(), 0);
            ::SendMessageW(sheet.m_hWnd, WM_COMMAND, 9127, 0);
            ASSERT_GT(open->GetCustomIconId(), 0);
            CJQWImageManagerIcon* pasted = images->GetImage(UINT(open->GetCustomIconId()), 16);
            ASSERT_NE(pasted, nullptr);
            // The pasted picture draws as the copied one did.
            CDC memory;
            memory.CreateCompatibleDC(&screen);
            CBitmap target;
            target.CreateCompatibleBitmap(&screen, 16, 16);
            CBitmap* old = memory.SelectObject(&target);
            // Blue occurs nowhere in the copied picture. The red read at 8, 8, inside the square
            // from 4 to 11, must therefore have been drawn by the pasted image.
            memory.FillSolidRect(0, 0, 16, 16, RGB(0, 0, 255));
            pasted->Draw(memory.GetSafeHdc(), 0, 0, const_cast<CJQWIconImageHandle&>(pasted->GetNormalImage()));
            EXPECT_EQ(memory.GetPixel(8, 8), RGB(200, 0, 0));
            // A bitmap cannot be deleted while it is selected, and `target` is destroyed at the
            // end of the step, before `memory`.
            memory.SelectObject(old);
        },
    });
}

TEST_F(CustomizeSheetTest, TheApplicationsModelessWindowsAreDisabledWhileTheSheetRuns)
{
    // A popup window owned by the frame, not a child of it. Disabling the frame alone would not
    // reach it, so the sheet has to go through the thread's other windows.
    HWND tool = ::CreateWindowExW(0, u"Static", u"Viewer", WS_POPUP | WS_VISIBLE, 600, 40, 100, 80, m_frame->m_hWnd,
        nullptr, nullptr, nullptr);
    ASSERT_NE(tool, nullptr);
    // Starts as true, so the test fails if the step does not run.
    bool during = true;
    WithSheet({ [&](CJQWCustomizeSheet&) { during = ::IsWindowEnabled(tool) != 0; } });
    EXPECT_FALSE(during);
    EXPECT_TRUE(::IsWindowEnabled(tool));
    ::DestroyWindow(tool);
}

// With the sheet open, a click on the title of an open menu closes the menu and makes the title
// the sheet's selection, framed black on the menu bar, not an item of the menu no longer shown.
TEST_F(CustomizeSheetTest, AClickOnTheTitleOfAnOpenMenuSelectsTheTitleAndClosesTheMenu)
{
    CJQWCommandBar* menuBar = m_bars->AddMenuBar(u"Menu Bar", 0);
    ASSERT_NE(menuBar, nullptr);
    auto* file = static_cast<CJQWControlPopup*>(menuBar->GetControls()->Add(JQW_CONTROL_POPUP, 0));
    file->SetCaption(CString(u"&File"));
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, int(kOpen))->SetCaption(CString(u"&Open"));
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, int(kSave))->SetCaption(CString(u"&Save"));
    file->SetCommandBar(menu);
    // SetCommandBar keeps a reference of its own, so the one from CreatePopupBar is given back
    // here. From now on the menu lives as long as its title does, and it is read back from there.
    menu->InternalRelease();
    m_frame->RecalcLayout();
    Run();
    CJQWCommandBar* items = file->GetCommandBar();
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Click(ControlCenter(menuBar, file->GetIndex())); },
        [&](CJQWCustomizeSheet&) {
            ASSERT_TRUE(file->IsPopupOpen());
            testkit::Click(ControlCenter(items, 1));
        },
        [&](CJQWCustomizeSheet&) {
            // The selection is inside the menu now. This is the state the next click has to
            // replace, since closing the menu alone would leave the selection on an item nobody
            // sees.
            ASSERT_EQ(m_bars->GetCustomizeControl(), items->GetControl(1)) << "Save, inside the menu";
            testkit::Click(ControlCenter(menuBar, file->GetIndex()));
        },
        [&](CJQWCustomizeSheet&) {
            EXPECT_FALSE(file->IsPopupOpen()) << "the click closes the menu";
            EXPECT_EQ(m_bars->GetCustomizeControl(), file);
            // Repaints the bar at once. The capture reads what is on the window, and an invalid
            // area waiting for its paint message would still show the old frame.
            menuBar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            const testkit::Capture picture = testkit::CaptureClient(menuBar->m_hWnd);
            const CRect title = file->GetRect();
            const int y = title.CenterPoint().y;
            // Two columns at each side, at half height. The right edge of a rectangle is not part
            // of it, so the last column is right - 1. A frame one pixel wide would fail on the
            // inner columns.
            for (int x : { title.left, title.left + 1, title.right - 2, title.right - 1 })
                EXPECT_EQ(picture.ColorAt(x, y), RGB(0, 0, 0)) << "the title's black frame at " << x;
        },
    });
}

// A drag that starts where a click has just been (its press the second of a double click) still
// moves the control (D358).
TEST_F(CustomizeSheetTest, ADragStartedWhereAClickHasJustBeenMovesTheControl)
{
    // The click and the start of the drag are at the same point with no time advanced between
    // them, so the press of the drag can arrive as a double click. The bar must begin a drag on
    // that message too.
    WithSheet({
        [&](CJQWCustomizeSheet&) { testkit::Click(ControlCenter(m_standard, 1)); },
        [&](CJQWCustomizeSheet&) { testkit::Drag(ControlCenter(m_standard, 1), ControlCenter(m_second, 0), 6); },
        [&](CJQWCustomizeSheet&) {
            EXPECT_EQ(Ids(m_standard), (std::vector<int> { int(kOpen), int(kRun) }));
            EXPECT_EQ(Ids(m_second), (std::vector<int> { int(kSave), int(kRun) }));
            // The double press must not have run the command of the button either.
            EXPECT_EQ(m_frame->m_ran[kSave], 0);
        },
    });
}
