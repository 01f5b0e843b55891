/*
 * Tests the status bar on small popup windows: pane layout, texts, icons, tooltips, command
 * updates and its answers about themes. The fixture makes the test string table current, so that
 * SetIndicators can load pane texts by id. A test creates a window, then a bar on it, sets the
 * panes and calls Place before it measures rectangles or captures pixels. The window is declared
 * before the bar, so the bar's object is destroyed while its parent still exists.
 */
#include "toolkit/controls/StatusBar.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/themes/NativeXPTheme.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "platform/controls/CommonControls.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/user/Resources.h"
#include "platform/framework/AfxMessages.h"

#include "StatusBarTestResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The popup has no border unless extra adds one, so with 0 its client area is the full 400 wide.
// WS_THICKFRAME makes it sizable, which decides whether the bar draws a gripper.
class Frame : public CWnd {
public:
    explicit Frame(DWORD extra)
    {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), u"Status",
                 WS_POPUP | WS_VISIBLE | extra, 10, 10, 400, 120, nullptr, nullptr);
    }
    ~Frame() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
};

// Counts the texts the bar hands to its status window.
class CountingBar : public CJQWStatusBar {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Copies the text before passing the message on, so the log stays valid after the sender's
        // buffer is gone.
        if (message == SB_SETTEXT)
            sent.emplace_back(reinterpret_cast<const WCHAR*>(lParam));
        return CJQWStatusBar::WindowProc(message, wParam, lParam);
    }
    std::vector<std::u16string> sent;
};

class StatusBarTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        // Read before the test module replaces it, so that TearDown can restore it.
        m_previous = AfxGetResourceHandle();
        HMODULE module = platform::modules::Register(u"toolkit_status_test_module", {});
        std::string message;
        ASSERT_TRUE(platform::resources::RegisterModuleTable(module, StatusBarTestResources, &message)) << message;
        AfxSetResourceHandle(module);
    }
    void TearDown() override
    {
        AfxSetResourceHandle(m_previous);
        DesktopTest::TearDown();
    }
    HINSTANCE m_previous = nullptr;
    // Puts the bar along the bottom of the client area, 24 high and as wide as the frame, then
    // pumps messages so that it is laid out and painted. Stretching panes get their width from
    // this.
    static void Place(CJQWStatusBar& bar, CWnd& frame)
    {
        CRect client;
        frame.GetClientRect(&client);
        bar.MoveWindow(0, client.bottom - 24, client.Width(), 24);
        Pump();
    }
};

TEST_F(StatusBarTest, LayoutCases)
{
    Frame frame(0);
    CountingBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    // An id of 0 makes a pane without a string resource; the others are loaded from the test
    // table.
    const UINT ids[] = { 0, 61001, 61002 };
    ASSERT_TRUE(bar.SetIndicators(ids, 3));
    Place(bar, frame);
    // A stretching first pane without borders, then two panes sized to their strings.
    EXPECT_EQ(bar.GetPaneStyle(0), UINT(SBPS_STRETCH | SBPS_NOBORDERS));
    EXPECT_EQ(bar.GetPane(1)->m_strText, CString(u"CAP"));
    EXPECT_GT(bar.GetPane(2)->m_cxText, bar.GetPane(1)->m_cxText);
    CRect first, second, third;
    bar.GetItemRect(0, &first);
    bar.GetItemRect(1, &second);
    bar.GetItemRect(2, &third);
    // A pane is as wide as its text plus three edge widths. With an edge of 2 pixels that is the 6
    // written here, and the next check states the same sum by the system metric.
    EXPECT_EQ(second.Width(), bar.GetPane(1)->m_cxText + 6);
    EXPECT_EQ(third.Width(), bar.GetPane(2)->m_cxText + 3 * ::GetSystemMetrics(SM_CXEDGE));
    EXPECT_GT(first.Width(), 200);

    // Two stretch panes share the free width: the first half, the second the rest.
    const UINT two[] = { 0, 0 };
    // Replaces the three panes from before.
    bar.SetIndicators(two, 2);
    bar.SetPaneInfo(0, 0, SBPS_STRETCH, 10);
    bar.SetPaneInfo(1, 0, SBPS_STRETCH, 10);
    bar.GetItemRect(0, &first);
    bar.GetItemRect(1, &second);
    // The free width need not divide evenly, so a few pixels of difference are accepted.
    EXPECT_LE(std::abs(first.Width() - second.Width()), 3);
    // Both panes asked for a width of 10; the stretch style has to win over it.
    EXPECT_GT(first.Width(), 150);

    // A missing string ends the list with FALSE and keeps what came before.
    const UINT missing[] = { 61001, 61999, 61002 };
    EXPECT_FALSE(bar.SetIndicators(missing, 3));
    // 61001 was added before 61999 failed, and 61002 was not reached, so one pane is left.
    EXPECT_EQ(bar.GetPaneCount(), 1);
    // An index past the end is answered with 0 or FALSE.
    EXPECT_EQ(bar.GetPaneStyle(7), 0u);
    EXPECT_FALSE(bar.SetPaneText(7, u"x"));
}

TEST_F(StatusBarTest, TheSameTextIsSentOnceAndADisabledPaneShowsNone)
{
    Frame frame(0);
    CountingBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = { 0, 61001 };
    bar.SetIndicators(ids, 2);
    Place(bar, frame);
    // Drops the texts sent while the panes were set up, so the log starts with the calls under
    // test.
    bar.sent.clear();
    EXPECT_TRUE(bar.SetPaneText(0, u"Ready"));
    // Setting an unchanged text still succeeds, although nothing goes to the status window.
    EXPECT_TRUE(bar.SetPaneText(0, u"Ready"));
    EXPECT_EQ(bar.sent, std::vector<std::u16string> { u"Ready" });
    bar.SetPaneStyle(1, SBPS_DISABLED);
    // Disabling a pane sends an empty text in place of its string.
    EXPECT_EQ(bar.sent.back(), u"");

    // WM_GETTEXT with a buffer of the text's length gives the text less its last character.
    WCHAR buffer[5] = { u'#', u'#', u'#', u'#', u'#' };
    // "Ready" has five characters. A buffer of five has room for four and the terminator, while
    // the returned length is still 5.
    EXPECT_EQ(bar.SendMessage(WM_GETTEXT, 5, LPARAM(buffer)), 5);
    EXPECT_EQ(std::u16string(buffer), u"Read");
    EXPECT_EQ(bar.SendMessage(WM_SETTEXT, 0, LPARAM(u"Busy")), 0);
    // A text set on the bar as a window goes to pane 0.
    EXPECT_EQ(bar.GetPane(0)->m_strText, CString(u"Busy"));
}

TEST_F(StatusBarTest, ThePaintManagerFillsTheBarAndDrawsTheGripperOfASizableFrameOnly)
{
    CJQWPaintManager* paint = GetGlobalPaintManager();
    ASSERT_NE(paint, nullptr);
    // The expected colours come from the same paint manager that draws the bar, so the test does
    // not depend on the system's colour scheme.
    const COLORREF face = paint->GetColor(15), shadow = paint->GetColor(16), light = paint->GetColor(20);
    struct Case {
        DWORD frameStyle;
        COLORREF ridge, shine;
    } cases[] = { { WS_THICKFRAME, shadow, light }, { 0, face, face } };
    // Without a sizing border, the places where the gripper's lines would be must show the plain
    // face.
    for (const Case& c : cases) {
        Frame frame(c.frameStyle);
        CJQWStatusBar bar;
        ASSERT_TRUE(bar.Create(&frame));
        const UINT ids[] = { 0 };
        bar.SetIndicators(ids, 1);
        Place(bar, frame);
        CRect client;
        bar.GetClientRect(&client);
        const int w = client.Width(), h = client.Height();
        const testkit::Capture capture = testkit::CaptureClient(bar.m_hWnd);
        // On the second row from the bottom, counted from the right: two shadow pixels at w - 3
        // and w - 4, a light one at w - 5, then face again at w - 6.
        EXPECT_EQ(capture.ColorAt(w - 3, h - 2), c.ridge);
        EXPECT_EQ(capture.ColorAt(w - 4, h - 2), c.ridge);
        EXPECT_EQ(capture.ColorAt(w - 5, h - 2), c.shine);
        EXPECT_EQ(capture.ColorAt(w - 6, h - 2), face);
        EXPECT_EQ(capture.ColorAt(w / 2, 1), face);
        if (c.frameStyle)
            testkit::SavePng(capture, testkit::TestOutputFolder() + "/status_gripper.png");
    }
}

// A 16 x 16 icon: a red square inside a magenta edge (the edge is the mask colour).
void RegisterRedIcon(UINT id)
{
    CWindowDC screen(nullptr);
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    // Made compatible with the screen and not with the memory DC, which would give a monochrome
    // bitmap.
    bitmap.CreateCompatibleBitmap(&screen, 16, 16);
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 16, 16, RGB(255, 0, 255));
    // Covers 2 to 13 both ways, so 12 * 12 = 144 red pixels inside an edge two wide.
    dc.FillSolidRect(2, 2, 12, 12, RGB(255, 0, 0));
    // The bitmap has to be out of the DC before others use it, since it can be selected into one
    // DC at a time.
    dc.SelectObject(old);
    ASSERT_TRUE(GetImageManager()->SetIconsFromBitmap(HBITMAP(bitmap.GetSafeHandle()), &id, 1, CSize(16, 16),
        jqwImageNormal, FALSE));
}

TEST_F(StatusBarTest, APaneDrawsItsIconBeforeItsTextAndGreysItWhenDisabled)
{
    constexpr UINT kIcon = 61901;
    RegisterRedIcon(kIcon);
    Frame frame(0);
    CJQWStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = { 0, 61002 };
    ASSERT_TRUE(bar.SetIndicators(ids, 2));
    bar.SetPaneInfo(0, 0, SBPS_STRETCH | SBPS_NOBORDERS, 100);
    CJQWStatusBarPane* pane = bar.GetPane(1);
    // Measured before the icon is set, as the base for the next check: 16 for the icon and 2 for
    // the gap add 18.
    const int textOnly = pane->CalcWidth();
    pane->m_nIconId = int(kIcon);
    EXPECT_EQ(pane->CalcWidth(), textOnly + 16 + 2) << "the icon and two pixels before the text";
    // The icon id was written straight into the pane, so the bar has to be told to compute its
    // widths again.
    bar.RecalcLayout(TRUE, TRUE);
    Place(bar, frame);

    CRect item;
    bar.GetItemRect(1, &item);
    CRect client;
    bar.GetClientRect(&client);
    // The samples below are taken inside this rectangle, so it has to lie within the captured
    // client area.
    ASSERT_LE(item.right, client.right);
    const int iconLeft = item.left + pane->m_rcMargins.left;
    const int middle = item.top + item.Height() / 2;
    // Counts pure red pixels; the comparison adds 1 or 0.
    auto redIn = [](const testkit::Capture& capture, CRect area) {
        int red = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                red += capture.ColorAt(x, y) == RGB(255, 0, 0);
        return red;
    };
    // Both red and blue must be below 96. That counts dark text but not the icon's red, whose red
    // channel is 255.
    auto darkIn = [](const testkit::Capture& capture, CRect area) {
        int dark = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                dark += GetRValue(capture.ColorAt(x, y)) < 96 && GetBValue(capture.ColorAt(x, y)) < 96;
        return dark;
    };
    // A 16 by 16 square centred on the pane's height, where the icon is expected.
    const CRect iconArea(iconLeft, middle - 8, iconLeft + 16, middle + 8);
    // Starts 16 + 2 = 18 after the icon's left edge and stays two pixels off the pane's other
    // sides, so that border lines are not counted as text.
    const CRect textArea(iconLeft + 18, item.top + 2, item.right - 2, item.bottom - 2);
    {
        const testkit::Capture capture = testkit::CaptureClient(bar.m_hWnd);
        testkit::SavePng(capture, testkit::TestOutputFolder() + "/status_pane_icon.png");
        // 140 of the 144 red pixels are enough.
        EXPECT_GE(redIn(capture, iconArea), 12 * 12 - 4);
        // The icon's first column belongs to the magenta edge, so the bar's face must show through
        // there.
        EXPECT_EQ(capture.ColorAt(iconLeft, middle), GetGlobalPaintManager()->GetColor(15)) << "the mask shows the bar";
        EXPECT_GT(darkIn(capture, textArea), 10) << "the text follows the icon";
    }
    // The old style is kept and the flag added, so that nothing else about the pane changes.
    bar.SetPaneStyle(1, bar.GetPaneStyle(1) | SBPS_DISABLED);
    // Paints at once, so the second capture shows the disabled state.
    bar.UpdateWindow();
    {
        const testkit::Capture capture = testkit::CaptureClient(bar.m_hWnd);
        EXPECT_EQ(redIn(capture, iconArea), 0) << "a disabled pane's icon is the greyed one";
        EXPECT_EQ(darkIn(capture, textArea), 0) << "and it shows no text";
    }
}

TEST_F(StatusBarTest, TheThemeQuestionIsAnsweredByThePaintManagersFlag)
{
    Frame frame(0);
    CJQWStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    CJQWCommandBars bars;
    bar.SetCommandBars(&bars);
    auto* native = new JQWPaintThemes::CJQWNativeXPTheme;
    bars.SetPaintManager(native);
    EXPECT_TRUE(native->m_bThemedStatusBar);
    // The question goes from the bar through its command bars to their paint manager, whose flag
    // is the answer.
    EXPECT_EQ(bar.SendMessage(JQWM_STATUSBAR_THEMED, 0, 0), 1);
    // Changing the flag alone changes the next answer, so the bar does not keep a copy of it.
    native->m_bThemedStatusBar = FALSE;
    EXPECT_EQ(bar.SendMessage(JQWM_STATUSBAR_THEMED, 0, 0), 0);
    bar.UsePaintManager(FALSE);
    // The flag is set again so that the 0 below can come only from the bar having no paint
    // manager.
    native->m_bThemedStatusBar = TRUE;
    EXPECT_EQ(bar.SendMessage(JQWM_STATUSBAR_THEMED, 0, 0), 0) << "no paint manager, no themed bar";
}

// A window whose command updates set the status panes.
class UpdatingOwner : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    UpdatingOwner()
    {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), u"Owner",
            WS_POPUP | WS_VISIBLE, 10, 10, 400, 120, nullptr, nullptr);
    }
    ~UpdatingOwner() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    // Runs for pane 61001 during a command update. SetText replaces the pane's string, and
    // Enable(FALSE) shows up as SBPS_DISABLED in its style.
    void OnUpdateCaps(CCmdUI* ui)
    {
        ui->SetText(u"OVR");
        ui->Enable(FALSE);
    }
};

// The one entry covers id 61001, which leaves 61002 and the pane with id 0 without a handler.
BEGIN_MESSAGE_MAP(UpdatingOwner, CWnd)
    ON_UPDATE_COMMAND_UI(61001, &UpdatingOwner::OnUpdateCaps)
END_MESSAGE_MAP()

TEST_F(StatusBarTest, PanesTakeTheirOwnersCommandUpdatesAndShowTheirTooltips)
{
    UpdatingOwner owner;
    CountingBar bar;
    ASSERT_TRUE(bar.Create(&owner));
    const UINT ids[] = { 0, 61001, 61002 };
    ASSERT_TRUE(bar.SetIndicators(ids, 3));
    Place(bar, owner);
    bar.SetPaneText(0, u"Ready");
    // Sent by hand in place of the application's idle processing.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(bar.GetPane(1)->m_strText, CString(u"OVR"));
    EXPECT_TRUE(bar.GetPaneStyle(1) & SBPS_DISABLED);
    // Panes nobody updates keep their text and stay enabled.
    EXPECT_EQ(bar.GetPane(0)->m_strText, CString(u"Ready"));
    EXPECT_EQ(bar.GetPane(2)->m_strText, CString(u"NUM LOCK"));
    EXPECT_FALSE(bar.GetPaneStyle(2) & SBPS_DISABLED);

    bar.GetPane(2)->m_strToolTip = u"Number lock";
    CRect numbers, message;
    bar.GetItemRect(2, &numbers);
    bar.GetItemRect(0, &message);
    TOOLINFO info {};
    info.cbSize = sizeof info;
    // A hit returns the pane's command id, not its index.
    EXPECT_EQ(bar.OnToolHitTest(numbers.CenterPoint(), &info), INT_PTR(61002));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_EQ(std::u16string(info.lpszText), u"Number lock");
    // The tool's rectangle is the whole pane, in the bar's client coordinates.
    EXPECT_EQ(CRect(info.rect), numbers);
    // The text was allocated with new[] for the caller, who has to free it.
    delete[] info.lpszText;
    TOOLINFO none {};
    none.cbSize = sizeof none;
    // The first pane has no tooltip, so the point counts as no hit.
    EXPECT_EQ(bar.OnToolHitTest(message.CenterPoint(), &none), -1);

    // A control shown in a pane is hit before the pane.
    CJQWStatusBarPane* numbersPane = bar.GetPane(2);
    numbersPane->m_pChild = new CWnd;
    // With this flag the pane takes over deleting the window, so the test does not do it.
    numbersPane->m_bAutoDeleteChild = TRUE;
    ASSERT_TRUE(numbersPane->m_pChild->CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, CRect(), &bar, 4321));
    // The control was created with an empty rectangle. The layout has to put it over the pane, or
    // the hit at the pane's centre would miss it.
    bar.RecalcLayout(TRUE, FALSE);
    TOOLINFO control {};
    control.cbSize = sizeof control;
    EXPECT_EQ(bar.OnToolHitTest(numbers.CenterPoint(), &control), INT_PTR(4321));
    EXPECT_TRUE(control.uFlags & TTF_IDISHWND);
    // TTF_IDISHWND means that uId holds a window handle and not a number, hence the cast.
    EXPECT_EQ(HWND(control.uId), numbersPane->m_pChild->m_hWnd);
}

TEST_F(StatusBarTest, ABottomBarLosesItsTopBorderAndAnswersTheThemeQuestion)
{
    Frame frame(0);
    CJQWStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM | CBRS_BORDER_TOP));
    // A top border was asked for at creation, yet no bit within this mask may be left.
    EXPECT_EQ(bar.GetBarStyle() & 0xF80, 0u);
    EXPECT_EQ(bar.GetBarStyle() & 0xF000, 0x8000u) << "still a bottom bar";
    // The plain look does not draw the status bar with the system's visual style; the native
    // and the Office 2007 looks say they do.
    EXPECT_EQ(bar.SendMessage(JQWM_STATUSBAR_THEMED, 0, 0), 0);
    // The look is switched while the bar exists, so its answer must follow the current global
    // theme.
    for (int theme : { 3, 4, 5 }) {
        SetGlobalPaintTheme(theme);
        EXPECT_EQ(bar.SendMessage(JQWM_STATUSBAR_THEMED, 0, 0), theme == 4 ? 0 : 1) << theme;
    }
    // The theme is shared by the whole program, so it is set back for the tests that follow.
    SetGlobalPaintTheme(0);
    // Hit tests other than the sizing corner are the client's.
    CRect window;
    bar.GetWindowRect(&window);
    // Two pixels in from the upper left corner, far from the sizing corner.
    EXPECT_EQ(bar.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(window.left + 2, window.top + 2)), HTCLIENT);
}

} // namespace
