// The controls driven the way a user drives them: raw input through the layer's router, the
// controls' own loops, timers on the test clock.

#include "ControlTestSupport.h"

#include "platform/base/ResourceTable.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/FakeClock.h"
#include "platform/testkit/IdleScript.h"
#include "platform/testkit/Inject.h"
#include "platform/user/Dialog.h"
#include "platform/user/ScrollBar.h"

using namespace control_test;

namespace {

// Gives each test a visible parent window whose messages end up in the shared TheRecorder, from
// which Commands and Scrolls pick the codes. The recorder outlives a single test, so it is emptied
// both before and after one. Input goes in through testkit, and Pump must run before its effects
// are checked.
class InjectedTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        ASSERT_TRUE(RegisterTestClasses());
        TheRecorder() = Recorder {};
        m_parent = CreateWindowExW(0, u"ControlTestParent", u"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100,
            100, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_parent);
        // Injected keys go to the foreground window's focus, so the parent has to be in front.
        SetForegroundWindow(m_parent);
        Pump();
    }
    void TearDown() override
    {
        // The window goes first, so that whatever its destruction records is wiped by the reset on
        // the next line.
        DestroyWindow(m_parent);
        TheRecorder() = Recorder {};
        DesktopTest::TearDown();
    }
    HWND Make(const WCHAR* className, const WCHAR* text, DWORD style, int x, int y, int w, int h, int id = 100)
    {
        // For a child window the menu argument carries the control id, which is what comes back in
        // WM_COMMAND.
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_parent,
            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
    }
    // Returns the notification codes of one control in the order they arrived, so a test can
    // compare whole sequences.
    static std::vector<UINT> Commands(int id)
    {
        std::vector<UINT> out;
        for (const Event& e : TheRecorder().events)
            if (e.message == WM_COMMAND && e.id == id)
                out.push_back(e.code);
        return out;
    }
    static std::vector<UINT> Scrolls(UINT message)
    {
        std::vector<UINT> out;
        for (const Event& e : TheRecorder().events)
            if (e.message == message)
                out.push_back(e.code);
        return out;
    }

    HWND m_parent = nullptr;
};

TEST_F(InjectedTest, AButtonClicksOnlyWhenReleasedInside)
{
    HWND button = Make(WC_BUTTONW, u"OK", BS_PUSHBUTTON, 20, 20, 75, 23, 7);
    Pump();
    testkit::Click(testkit::Center(button));
    Pump();
    EXPECT_EQ(Commands(7), std::vector<UINT> { BN_CLICKED });
    EXPECT_EQ(GetFocus(), button);

    // Dropping the earlier click makes the following checks see only the press that is dragged
    // away.
    TheRecorder().events.clear();
    testkit::Press(testkit::Center(button));
    Pump();
    EXPECT_TRUE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The button is 75 wide, so x 200 lies well outside it while the button still holds the
    // capture.
    testkit::MoveTo(testkit::ClientPoint(button, 200, 10), 3);
    Pump();
    EXPECT_FALSE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED) << "pushed only while the pointer is over it";
    testkit::Release(testkit::ClientPoint(button, 200, 10));
    Pump();
    EXPECT_TRUE(Commands(7).empty());
    EXPECT_EQ(GetCapture(), nullptr);

    // Space presses it from the keyboard.
    testkit::Key(VK_SPACE);
    Pump();
    // The focus is still on the button from the first click, and the list was empty after the
    // drag, so the one entry comes from the space key.
    EXPECT_EQ(Commands(7), std::vector<UINT> { BN_CLICKED });
}

TEST_F(InjectedTest, TypingAndShiftSelectionInAnEdit)
{
    HWND edit = Make(WC_EDITW, u"", ES_AUTOHSCROLL, 20, 20, 200, 20, 8);
    Pump();
    testkit::Click(testkit::Center(edit));
    Pump();
    ASSERT_EQ(GetFocus(), edit);
    // Removes what the click and the focus change reported, as the count below is exact.
    TheRecorder().events.clear();
    testkit::TypeText(u"Hello World");
    Pump();
    WCHAR text[64] {};
    GetWindowTextW(edit, text, 64);
    EXPECT_EQ(std::u16string(text), u"Hello World");
    // "Hello World" has 11 characters, and two notifications for each make 22.
    EXPECT_EQ(Commands(8).size(), 22u) << "EN_UPDATE and EN_CHANGE once per character";
    testkit::Key(VK_HOME, testkit::Shift);
    Pump();
    DWORD a = 0;
    DWORD b = 0;
    SendMessage(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    EXPECT_EQ(a, 0u);
    // The caret stood after the last character, so Shift+Home selects from 0 to 11.
    EXPECT_EQ(b, 11u);
    testkit::Key('C', testkit::Ctrl);
    // End drops the selection first. Without it the paste would replace the selected text with
    // itself and the result would look unchanged.
    testkit::Key(VK_END);
    testkit::Key('V', testkit::Ctrl);
    Pump();
    GetWindowTextW(edit, text, 64);
    EXPECT_EQ(std::u16string(text), u"Hello WorldHello World");
}

// Runs a real dialog loop, since Tab, Enter, Esc and the mnemonics are handled by IsDialogMessageW
// and not by the edit alone.
TEST_F(InjectedTest, AMultiLineEditInADialogTakesEveryKeyAndPassesTabEnterAndEscOn)
{
    using platform::resources::kDialogTag;
    using platform::resources::ResDialog;
    using platform::resources::ResDialogControl;
    constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP | WS_BORDER;
    // The order matters: Tab follows it, and the static with the mnemonic stands directly before
    // edit 103, because a static passes its mnemonic on to the next control. The two multi-line
    // edits differ only in ES_WANTRETURN and their place.
    static const ResDialogControl controls[] = {
        { u"Edit", u"", 0, false, 101, kTab | ES_MULTILINE, 0, 7, 7, 100, 30, 0 },
        { u"Edit", u"", 0, false, 102, kTab | ES_MULTILINE | ES_WANTRETURN, 0, 7, 40, 100, 30, 0 },
        { u"Static", u"&Name:", 0, false, 0xFFFF, WS_VISIBLE, 0, 115, 7, 30, 8, 0 },
        { u"Edit", u"", 0, false, 103, kTab, 0, 115, 17, 40, 14, 0 },
        { u"Button", u"OK", 0, false, IDOK, kTab | BS_DEFPUSHBUTTON, 0, 7, 75, 50, 14, 0 },
        { u"Button", u"Cancel", 0, false, IDCANCEL, kTab, 0, 60, 75, 50, 14, 0 },
    };
    static const ResDialog dialog { kDialogTag, WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 0, 20, 20, 170, 95,
        u"Notes", u"", u"", 8, u"MS Shell Dlg", std::size(controls), controls };
    // Static because the dialog procedure is a lambda without captures, as it must convert to a
    // plain function pointer. It is cleared because it keeps its content if the test runs again in
    // the same process.
    static std::vector<int> commands;
    commands.clear();
    HWND d = CreateDialogIndirectParamW(nullptr, &dialog, m_parent, [](HWND, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
            commands.push_back(LOWORD(wp));
            // The command is noted but the dialog is not closed, so the test can go on after OK
            // and Cancel.
            return TRUE;
        }
        return FALSE;
    }, 0);
    ASSERT_TRUE(d);
    HWND notes = GetDlgItem(d, 101);
    HWND wantsReturn = GetDlgItem(d, 102);
    // IsDialogMessageW sees each message first, and only those it leaves alone are translated and
    // dispatched. The fixture's Pump is not given this dialog, so it is not used here.
    auto pump = [d] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageW(d, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
    };
    auto text = [](HWND w) {
        WCHAR buffer[64] {};
        GetWindowTextW(w, buffer, 64);
        return std::u16string(buffer);
    };
    SetFocus(notes);
    pump();
    // The dialog manager asks in the same way, with the pending message in lParam. The edit claims
    // the key even for Tab, and yet Tab moves the focus further down.
    MSG probe { notes, WM_KEYDOWN, WPARAM(VK_TAB), 0, 0, {} };
    EXPECT_TRUE(SendMessage(notes, WM_GETDLGCODE, VK_TAB, LPARAM(&probe)) & DLGC_WANTALLKEYS);

    testkit::TypeText(u"ab");
    testkit::Key(VK_TAB, testkit::Ctrl); // left to the edit: the focus stays
    testkit::Key(VK_RETURN);             // presses the default button and types nothing
    testkit::Key(VK_ESCAPE);
    pump();
    EXPECT_EQ(text(notes), u"ab");
    // Enter in the first edit gives IDOK and Esc gives IDCANCEL, in the order typed.
    EXPECT_EQ(commands, (std::vector<int> { IDOK, IDCANCEL }));
    EXPECT_EQ(GetFocus(), notes);

    // Tab moves on; with ES_WANTRETURN Enter is a new line; Shift+Tab comes back.
    testkit::Key(VK_TAB);
    pump();
    EXPECT_EQ(GetFocus(), wantsReturn);
    testkit::TypeText(u"x");
    testkit::Key(VK_RETURN);
    testkit::TypeText(u"y");
    pump();
    EXPECT_EQ(text(wantsReturn), u"x\r\ny");
    // Still the two commands from before: Enter in the edit with ES_WANTRETURN became a line break
    // and did not press OK.
    EXPECT_EQ(commands.size(), 2u);
    testkit::Key(VK_TAB, testkit::Shift);
    pump();
    EXPECT_EQ(GetFocus(), notes);
    // Alt still reaches the dialog's mnemonics.
    testkit::AltSequence(u"n");
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 103));
    // The n of the Alt sequence was used as a mnemonic and not typed into the edit that had the
    // focus.
    EXPECT_EQ(text(notes), u"ab");
    DestroyWindow(d);
}

TEST_F(InjectedTest, AComboBoxChoiceByTwoClicks)
{
    HWND combo = Make(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_VSCROLL, 20, 20, 150, 150, 30);
    for (const WCHAR* item : { u"Small", u"Medium", u"Large" })
        SendMessage(combo, CB_ADDSTRING, 0, LPARAM(item));
    Pump();
    testkit::Click(testkit::Center(combo));
    Pump();
    // The open list holds the mouse capture, which gives the test its window handle.
    HWND list = GetCapture();
    ASSERT_TRUE(list);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT item {};
    SendMessage(list, LB_GETITEMRECT, 2, LPARAM(&item));
    // The item rectangle is in the list's client coordinates, so a few pixels below its top is a
    // point on item 2.
    testkit::MoveTo(testkit::ClientPoint(list, 10, item.top + 3), 2);
    testkit::Click(testkit::ClientPoint(list, 10, item.top + 3));
    Pump();
    EXPECT_EQ(Commands(30), (std::vector<UINT> { CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP }));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(IsWindowVisible(list));

    // Alt+Down opens, Esc cancels.
    TheRecorder().events.clear();
    testkit::Key(VK_DOWN, testkit::Alt);
    testkit::Key(VK_ESCAPE);
    Pump();
    // The box already has the focus, so there is no CBN_SETFOCUS this time, and a cancelled list
    // reports no CBN_SELCHANGE.
    EXPECT_EQ(Commands(30), (std::vector<UINT> { CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP }));
}

// Measures the repeat of a held arrow to the millisecond, by moving the clock to just before and
// exactly onto each deadline.
TEST_F(InjectedTest, AScrollArrowRepeatsOnTheClockWhileHeld)
{
    HWND bar = Make(WC_SCROLLBARW, u"", SBS_VERT, 20, 20, 17, 200, 40);
    SCROLLINFO info { sizeof(info), SIF_ALL, 0, 100, 10, 0, 0 };
    SetScrollInfo(bar, SB_CTL, &info, FALSE);
    Pump();
    // The bar is 200 high, so y 195 is on the arrow at its lower end.
    const POINT arrow = testkit::ClientPoint(bar, 8, 195);
    const ULONGLONG start = Clock().Now();
    std::vector<std::pair<ULONGLONG, size_t>> counts;
    // Stores the time since the start together with the number of WM_VSCROLL messages so far.
    auto note = [&] { counts.emplace_back(Clock().Now() - start, Scrolls(WM_VSCROLL).size()); };
    // The steps run while the scroll bar's loop waits.
    Idle().SetAutoAdvance(false);
    // The steps have to be queued before the press, because the bar's own loop keeps control until
    // the button is released. The last step is that release; without it the loop would have no
    // end.
    Idle().Then([&] { note(); Clock().Advance(399); });
    Idle().Then([&] { note(); Clock().Advance(1); });
    Idle().Then([&] { note(); Clock().Advance(49); });
    Idle().Then([&] { note(); Clock().Advance(1); });
    Idle().Then([&] { note(); testkit::Release(arrow); });
    testkit::Press(arrow);
    Pump();
    // The first line is scrolled at once, the second after 400 ms and the third 50 ms later. At
    // 399 and 449 the count has not moved yet.
    const std::vector<std::pair<ULONGLONG, size_t>> expected { { 0, 1 }, { 399, 1 }, { 400, 2 }, { 449, 2 }, { 450, 3 } };
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(Scrolls(WM_VSCROLL), (std::vector<UINT> { SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL }));
    EXPECT_EQ(GetCapture(), nullptr);
}

// Here the bar is part of the window's frame and not a control, so its place has to be asked for
// and its painting is checked on the screen itself.
TEST_F(InjectedTest, AClickOnAWindowsOwnScrollBarScrollsItAndItsFramePaintsTheBar)
{
    HWND top = CreateWindowExW(0, u"ControlTestParent", u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 520, 100, 100, 120,
        nullptr, nullptr, nullptr, nullptr);
    SCROLLINFO info { sizeof(info), SIF_ALL, 0, 99, 20, 0, 0 };
    SetScrollInfo(top, SB_VERT, &info, TRUE);
    Pump();
    RECT topRect;
    GetWindowRect(top, &topRect);
    RECT bar;
    ASSERT_TRUE(platform::user::WindowScrollBarRect(top, SB_VERT, &bar));
    // The frame shows the bar: its down arrow is drawn in the face colour, not left in the bar's.
    HDC screen = GetDC(nullptr);
    // The bar's rectangle is relative to the window's corner, while the DC covers the whole
    // screen, hence the sum. Three pixels in from the lower left corner is on the down arrow.
    EXPECT_EQ(GetPixel(screen, topRect.left + bar.left + 3, topRect.top + bar.bottom - 3), GetSysColor(COLOR_3DFACE));
    ReleaseDC(nullptr, screen);
    const POINT downArrow { topRect.left + bar.left + 8, topRect.top + bar.bottom - 8 };
    TheRecorder().events.clear();
    testkit::Click(downArrow);
    Pump();
    // A short click scrolls one line and then ends; no repeat comes in between.
    EXPECT_EQ(Scrolls(WM_VSCROLL), (std::vector<UINT> { SB_LINEDOWN, SB_ENDSCROLL }));
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(top);
}

TEST_F(InjectedTest, ATooltipShowsAfterTheInitialDelayAndPopsAfterFiveSeconds)
{
    HWND button = Make(WC_BUTTONW, u"Go", BS_PUSHBUTTON, 20, 20, 75, 23, 7);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_parent,
        nullptr, nullptr, nullptr);
    TOOLINFOW tool {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages itself, so nothing has to be relayed.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_parent;
    tool.uId = UINT_PTR(button);
    // No text is stored here. The tooltip asks the parent with TTN_GETDISPINFOW, and the handler
    // below supplies it.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOLW, 0, LPARAM(&tool)));
    TheRecorder().handler = [](HWND, UINT m, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
            reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = const_cast<WCHAR*>(u"Starts the batch");
            return 0;
        }
        return std::nullopt;
    };
    Pump();
    testkit::MoveTo(testkit::Center(button), 2);
    Pump();
    // The clock stops one millisecond short of each limit and then reaches it: hidden at 499,
    // shown at 500, still shown 4999 ms later and gone at 5000.
    Clock().Advance(499);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    Clock().Advance(1);
    Pump();
    EXPECT_TRUE(IsWindowVisible(tip));
    Clock().Advance(4999);
    Pump();
    EXPECT_TRUE(IsWindowVisible(tip));
    Clock().Advance(1);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    std::vector<UINT> notes;
    for (const Event& e : TheRecorder().events)
        if (e.message == WM_NOTIFY && e.from == tip)
            notes.push_back(e.code);
    EXPECT_EQ(notes, (std::vector<UINT> { TTN_SHOW, TTN_POP }));
    TheRecorder().handler = nullptr;
    DestroyWindow(tip);
}

TEST_F(InjectedTest, WithoutAlwaysTipOnlyAnActiveWindowsToolsShowTips)
{
    HWND button = Make(WC_BUTTONW, u"Go", BS_PUSHBUTTON, 20, 20, 75, 23, 7);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, m_parent, nullptr,
        nullptr, nullptr);
    TOOLINFOW tool {};
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_parent;
    tool.uId = UINT_PTR(button);
    tool.lpszText = const_cast<WCHAR*>(u"Go on");
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOLW, 0, LPARAM(&tool)));
    // This second window takes the foreground, which leaves the tool's parent inactive.
    HWND other = CreateWindowExW(0, u"ControlTestParent", u"other", WS_POPUP | WS_VISIBLE, 600, 100, 100, 100, nullptr,
        nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    Pump();
    testkit::MoveTo(testkit::Center(button), 2);
    Pump();
    // Twice the delay of 500 ms has passed, so a hidden tip is due to the inactive window and not
    // to the time.
    Clock().Advance(1000);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip)) << "the tool's window is not active";
    SetForegroundWindow(m_parent);
    // The pointer has to move again after the activation, as a move over the tool is what starts
    // the delay.
    testkit::MoveTo(testkit::ClientPoint(button, 5, 5), 1);
    Pump();
    Clock().Advance(500);
    Pump();
    EXPECT_TRUE(IsWindowVisible(tip));
    DestroyWindow(tip);
    DestroyWindow(other);
}

} // namespace
