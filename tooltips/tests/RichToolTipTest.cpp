/*
 * Drives the rich tooltip through mouse, key, timer and window events and checks its state,
 * capture, placement and pixels. Each test queues steps with Idle().Then and then calls RunLoop,
 * which runs them in order inside the owner's modal loop, so a step sees the effects of the
 * messages posted by the steps before it. The owner passes its loop's messages to whichever
 * tooltip its tip pointer names, and that pointer has to be cleared before that tooltip goes away.
 * Time comes from a test clock that the steps advance, so the 500 ms delay and the 80 ms fade
 * steps are exact. The owner paints one known colour, which the pixel checks use as their
 * backdrop.
 */
#include "tooltips/RichTipLook.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/FrameworkChecks.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A child that takes the capture while its left button is down, as a slider or a drag does.
class CPanel : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Counts moves received during a drag and leaves plain hovering out, so a test can give the
    // exact number of moves it made after a press.
    int movesWhileCaptured = 0;
    int downs = 0;
    // A double click arrives as its own message and does not raise downs, so three quick clicks
    // count as two downs and one double.
    int doubles = 0;
    // Raised for the panel's own release as well as when another window takes the capture. A test
    // therefore expects 0 during an undisturbed drag and 1 after it.
    int captureLosses = 0;
    void OnLButtonDown(UINT, CPoint)
    {
        ++downs;
        SetCapture();
    }
    void OnLButtonDblClk(UINT, CPoint) { ++doubles; }
    void OnLButtonUp(UINT, CPoint)
    {
        // The capture may belong to another window, such as the tip, by the time the button comes
        // up. Releasing without this check would take it away from that window.
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
    void OnMouseMove(UINT, CPoint)
    {
        if (::GetCapture() == m_hWnd)
            ++movesWhileCaptured;
    }
    void OnCaptureChanged(CWnd*) { ++captureLosses; }
};

BEGIN_MESSAGE_MAP(CPanel, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

// The owner feeds every message of its loop to the tooltip, as the application's windows do.
class COwner : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Not owned. The fixture points it at its own tip, and tests that build another tooltip
    // redirect it and set it back to null before that tooltip is destroyed.
    CRichToolTip* tip = nullptr;
    struct Relayed {
        UINT message;
        HWND window;
    };
    // Mouse messages in the order the loop saw them, with the window each was addressed to. During
    // a capture that is the capturing window, whatever lies under the cursor.
    std::vector<Relayed> relayed;
    int notifications = 0;
    // One pair per hot key message: wParam carries the tool's hotKeyValue and lParam its id, so a
    // tool with value 7 and id 3 gives (7, 3).
    std::vector<std::pair<WPARAM, LPARAM>> hotKeys;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == RichTipHotKeyMessage())
            hotKeys.emplace_back(wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (tip) {
            // Recorded before the relay runs, so the list also holds the messages that the tip
            // then swallows.
            if (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST)
                relayed.push_back(Relayed{ msg->message, msg->hwnd });
            // TRUE ends the handling of the message here, so it is not dispatched to its window.
            // This is how the tip can take a message that was meant for a tool.
            if (tip->RelayMessage(msg))
                return TRUE;
        }
        return CWnd::PreTranslateMessage(msg);
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override
    {
        // Counting this one code lets a test see that the owner is told once for each showing;
        // other notifications are answered without being counted.
        if (reinterpret_cast<NMHDR*>(lParam)->code == TIPN_SHOW)
            ++notifications;
        return TRUE;
    }
    void OnPaint()
    {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT r;
        GetClientRect(&r);
        // The tests repeat this colour as RGB(70, 110, 160) and derive shadow and blend values
        // from it, so a change here must be carried into them and into the golden pictures.
        HBRUSH brush = CreateSolidBrush(RGB(70, 110, 160));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ::EndPaint(m_hWnd, &ps);
    }
};

BEGIN_MESSAGE_MAP(COwner, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

const char16_t kResizeTip[] = u"<b>Resize</b>\nMakes every picture fit the given box.";

// Sets up an application object, an owner at (100, 100) of 500 by 400 pixels, a panel of 200 by
// 100 at (20, 20) inside it, and a tip with the standard look. The owner is a popup without a
// frame, so panel point (50, 40) is screen point (170, 160). Steps are queued first and run later,
// so anything they capture by reference has to live until RunLoop returns.
class TipWindowTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The application object comes before the windows and is reset after they are destroyed,
        // so it is there for their whole life.
        app = std::make_unique<CWinApp>(u"TipTests");
        afterLoop = std::make_unique<testkit::FrameworkAfterLoop>();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 100, 100, 500, 400, nullptr, nullptr));
        app->m_pMainWnd = &owner;
        ASSERT_TRUE(panel.CreateEx(0, nullptr, u"panel", WS_CHILD | WS_VISIBLE, CRect(20, 20, 220, 120), &owner, 1));
        ASSERT_TRUE(tip.CreateTipWindow(&owner));
        tip.ApplyStandardLook();
        // Connected once the tip has a window and its look, so the relay does not reach a
        // half-built tip.
        owner.tip = &tip;
        Pump();
    }
    void TearDown() override
    {
        // Cut first, because destroying the windows can still send messages through the owner, and
        // they must not be relayed to a tip that is being taken down.
        owner.tip = nullptr;
        tip.DestroyWindow();
        panel.DestroyWindow();
        owner.DestroyWindow();
        app->m_pMainWnd = nullptr;
        afterLoop.reset();
        app.reset();
        testkit::DestroyLeftoverWindows();
        DesktopTest::TearDown();
    }
    // Runs the owner's loop over the steps queued so far, then ends it.
    void RunLoop()
    {
        // The end of the loop is itself the last step. Steps queued after this call would not run
        // in this loop, so a test queues everything before RunLoop.
        Idle().Then([this] { owner.EndModalLoop(1); });
        // MLF_NOIDLEMSG keeps the modal loop from sending WM_ENTERIDLE to a parent while it idles.
        owner.RunModalLoop(CWnd::MLF_NOIDLEMSG);
        afterLoop->Check();
        // Every test that runs the loop must end with the capture free, so the last steps have to
        // release the button or let the tip go.
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    // The mouse rests on the panel until the tip is shown.
    void RestOnPanel(int x = 50, int y = 40)
    {
        // Move, wait and check are separate steps, so the loop delivers the move and starts the
        // delay before the clock jumps. Done in one step, the 500 ms could pass before the tip has
        // seen the mouse.
        Idle().Then([this, x, y] { testkit::MoveTo(testkit::ClientPoint(panel, x, y)); });
        Idle().Then([this] { Clock().Advance(500); });
        // A failed ASSERT inside a step returns from that step alone. The later steps still run,
        // among them the one that ends the loop, so a failure does not hang the test.
        Idle().Then([this] { ASSERT_EQ(tip.GetState(), CRichToolTip::Shown); });
    }

    // One timer message per step: a clock moved past several periods at once delivers one.
    void Fade()
    {
        // Five periods of 80 ms take the transparency from 0 to 100 in steps of 20, or back again
        // for a fade-in. One advance of 400 ms would deliver a single timer message and leave the
        // fade unfinished.
        for (int step = 0; step < 5; ++step)
            Idle().Then([this] { Clock().Advance(80); });
    }
    void LeaveAndFade()
    {
        // Owner point (480, 380) lies outside the panel, which ends at (220, 120), so the move
        // leaves the tool while the owner's loop still sees it.
        Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(owner, 480, 380)); });
        Fade();
        Idle().Then([this] { EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden); });
    }

    std::unique_ptr<CWinApp> app;
    std::unique_ptr<testkit::FrameworkAfterLoop> afterLoop;
    COwner owner;
    CPanel panel;
    CRichTipLook tip;
};

} // namespace

// Walks one tip through its life with the clock stopped just before each limit: 499 + 1 ms for the
// delay and 59999 + 1 ms for the time it stays. A limit that is off by a millisecond either way
// fails one of the checks.
TEST_F(TipWindowTest, ShowsAfterHalfASecondPopsAfterAMinuteAndFadesOutInFiveSteps)
{
    tip.AddWindowTool(&panel, kResizeTip);
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 50, 40)); });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden);
        Clock().Advance(499);
    });
    Idle().Then([this] {
        EXPECT_FALSE(tip.IsWindowVisible());
        Clock().Advance(1);
    });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        EXPECT_TRUE(tip.IsWindowVisible());
        EXPECT_EQ(::GetCapture(), tip.m_hWnd);
        EXPECT_EQ(owner.notifications, 1); // the owner is told before the tip is built
        Clock().Advance(59999);
    });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        Clock().Advance(1);
    });
    // Six passes for five timer steps: pass 0 looks at the fade just begun at transparency 0,
    // passes 1 to 4 see 20, 40, 60 and 80, and pass 5 sees 100 with the window hidden.
    for (int step = 0; step <= 5; ++step)
        Idle().Then([this, step] {
            if (step < 5) {
                EXPECT_EQ(tip.GetState(), CRichToolTip::Hiding) << step;
                EXPECT_EQ(tip.GetTransparency(), 20 * step) << step;
                EXPECT_TRUE(tip.IsWindowVisible()) << step;
                EXPECT_EQ(::GetCapture(), nullptr) << "the capture goes as the fade starts";
                Clock().Advance(80);
            } else {
                EXPECT_EQ(tip.GetTransparency(), 100);
                EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden);
                EXPECT_FALSE(tip.IsWindowVisible());
            }
        });
    RunLoop();
}

// The delay counts from the last move. The mouse enters at 0 ms and moves at 400 ms, so at 800 ms
// it has rested for 400, and the tip is due after 100 more.
TEST_F(TipWindowTest, EveryMoveBeforeTheTipShowsRestartsTheDelayAndAMoveInsideTheShownToolHidesIt)
{
    tip.AddWindowTool(&panel, kResizeTip);
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 50, 40)); });
    Idle().Then([this] { Clock().Advance(400); });
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 52, 40)); });
    Idle().Then([this] { Clock().Advance(400); });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden) << "800 ms in the tool, but only 400 at rest";
        Clock().Advance(100);
    });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        // Eight pixels further on, still inside the tool: for a tip with the default behaviour a
        // move on its own tool is enough to start the hiding.
        testkit::MoveTo(testkit::ClientPoint(panel, 60, 40));
    });
    Idle().Then([this] { EXPECT_EQ(tip.GetState(), CRichToolTip::Hiding); });
    Fade();
    Idle().Then([this] {
        EXPECT_FALSE(tip.IsWindowVisible());
        // Four times the normal delay with the mouse still on the tool, so a tip that could come
        // back without leaving the tool would have shown by now.
        Clock().Advance(2000);
    });
    Idle().Then([this] { EXPECT_FALSE(tip.IsWindowVisible()) << "the same tool shows again only after leaving it"; });
    RunLoop();
}

// While it is shown, the tip captures the mouse so that it learns of moves outside its tool. The
// first half checks that such a move ends the tip, the second that the tip leaves nothing behind
// that disturbs an ordinary drag.
TEST_F(TipWindowTest, WhileShownTheTipHoldsTheCaptureAndEveryMouseMessagePassesTheRelay)
{
    tip.AddWindowTool(&panel, kResizeTip);
    RestOnPanel();
    Idle().Then([this] {
        ASSERT_EQ(::GetCapture(), tip.m_hWnd);
        // Drops the moves that led up to the tip, so that front() below is the first message after
        // the capture was taken.
        owner.relayed.clear();
        // Far from the tool, over the owner: the captured move still reaches the relay.
        testkit::MoveTo(testkit::ClientPoint(owner, 400, 300));
    });
    Idle().Then([this] {
        ASSERT_FALSE(owner.relayed.empty());
        EXPECT_EQ(owner.relayed.front().message, UINT(WM_MOUSEMOVE));
        EXPECT_EQ(owner.relayed.front().window, tip.m_hWnd);
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hiding);
        EXPECT_EQ(::GetCapture(), nullptr);
    });
    Fade();
    // After the tip, the panel's own capture works as before: it follows a drag out of itself.
    Idle().Then([this] {
        EXPECT_FALSE(tip.IsWindowVisible());
        testkit::Press(testkit::ClientPoint(panel, 10, 10));
    });
    Idle().Then([this] {
        EXPECT_EQ(::GetCapture(), panel.m_hWnd);
        testkit::MoveTo(testkit::ClientPoint(owner, 300, 250));
    });
    // Each move has its own step. Moves waiting together in the queue can be merged into one,
    // which would spoil the exact count below.
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(owner, 400, 300)); });
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(owner, 450, 350)); });
    Idle().Then([this] {
        // The moves to (300, 250), (400, 300) and (450, 350) all lie outside the panel and reach
        // it through its capture; the earlier hovering is not counted.
        EXPECT_EQ(panel.movesWhileCaptured, 3);
        testkit::Release(testkit::ClientPoint(owner, 450, 350));
    });
    Idle().Then([this] {
        EXPECT_EQ(::GetCapture(), nullptr);
        EXPECT_EQ(panel.downs, 1);
    });
    RunLoop();
}

// The press that the tip's capture brings to it is the tool's: the tip goes and the tool takes
// the press and the capture, so the click it begins is whole.
TEST_F(TipWindowTest, APressOnTheToolWhileItsTipHoldsTheCaptureReachesTheTool)
{
    tip.AddWindowTool(&panel, kResizeTip);
    RestOnPanel();
    Idle().Then([this] {
        ASSERT_EQ(::GetCapture(), tip.m_hWnd);
        testkit::Press(testkit::ClientPoint(panel, 50, 40));
    });
    Idle().Then([this] {
        // Hidden and not Hiding: a press ends the tip without a fade, and no clock advance was
        // needed to get here.
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden);
        EXPECT_EQ(panel.downs, 1) << "the press went to the tip";
        EXPECT_EQ(::GetCapture(), panel.m_hWnd);
        testkit::MoveTo(testkit::ClientPoint(owner, 300, 250));
    });
    Idle().Then([this] {
        // The move went far outside the panel, so it is counted only if the panel really got the
        // capture together with the press.
        EXPECT_EQ(panel.movesWhileCaptured, 1);
        testkit::Release(testkit::ClientPoint(owner, 300, 250));
    });
    Idle().Then([] { EXPECT_EQ(::GetCapture(), nullptr); });
    RunLoop();
}

// Three clicks on the tool while its tip holds the capture are what they are without a tip: a
// click, a double click, then a click again, as the second was paired where the router saw none.
TEST_F(TipWindowTest, ATripleClickOnTheToolWithItsTipUpIsOneDoubleClick)
{
    tip.AddWindowTool(&panel, kResizeTip);
    RestOnPanel();
    Idle().Then([this] {
        ASSERT_EQ(::GetCapture(), tip.m_hWnd);
        // All three clicks are queued in one step with no clock advance between them, so they
        // follow each other closely enough to pair.
        for (int i = 0; i < 3; ++i)
            testkit::Click(testkit::ClientPoint(panel, 50, 40));
    });
    Idle().Then([this] {
        // The first click finds the tip up and still has to count as a down. The second pairs with
        // it as the double click, and the third starts anew as the second down.
        EXPECT_EQ(panel.downs, 2);
        EXPECT_EQ(panel.doubles, 1);
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden);
    });
    RunLoop();
}

// A modal dialog or another window of the program that comes while the hand rests on a tool
// keeps the tip from showing when its delay runs out; back in the window, the tool shows it again.
TEST_F(TipWindowTest, NoTipShowsOnceTheOwnersWindowIsDisabledOrNoLongerActive)
{
    tip.AddWindowTool(&panel, kResizeTip);
    // Owned by the owner window and kept until the loop has run, since the steps of both cases
    // activate it.
    HWND other = ::CreateWindowExW(0, AfxWndClassName(), u"dialog", WS_POPUP | WS_VISIBLE, 150, 150, 200, 100,
        owner.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* name;
        bool disable;
    };
    // Both cases are queued before the loop runs once at the end. The steps therefore copy c,
    // because the loop variable is gone by the time they execute.
    for (const Case c : { Case { "a modal dialog", true }, Case { "another window of the program", false } }) {
        Idle().Then([this] { ::SetActiveWindow(owner.m_hWnd); });
        Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 50, 40)); });
        Idle().Then([this, c, other] {
            if (c.disable)
                owner.EnableWindow(FALSE);
            ::SetActiveWindow(other);
        });
        // The delay runs out while the other window is active, and this is the moment at which the
        // tip has to decide against showing.
        Idle().Then([this] { Clock().Advance(500); });
        Idle().Then([this, c] {
            EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden) << c.name;
            EXPECT_FALSE(tip.IsWindowVisible()) << c.name;
            EXPECT_EQ(::GetCapture(), nullptr) << c.name;
            // Needed for the modal case and harmless in the other, where the owner was not
            // disabled.
            owner.EnableWindow(TRUE);
            ::SetActiveWindow(owner.m_hWnd);
        });
        // A point ten pixels away from the first one gives a real move, which starts a new delay
        // in the same tool.
        Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 60, 40)); });
        Idle().Then([this] { Clock().Advance(500); });
        Idle().Then([this, c] { EXPECT_EQ(tip.GetState(), CRichToolTip::Shown) << c.name; });
        LeaveAndFade();
    }
    RunLoop();
    ::DestroyWindow(other);
}

// Covers two ends of the capture rule with two tools side by side in one window: a press gives up
// the tip's own capture, and a tip that shows during a drag leaves the drag's capture alone.
TEST_F(TipWindowTest, AClickHidesTheTipAtOnceAndAButtonHeldElsewhereKeepsItsCapture)
{
    // The rectangles are in the panel's client coordinates and split its 200 pixels in two. The
    // right edge is exclusive, so x = 100 belongs to the second tool.
    const RECT left{ 0, 0, 100, 100 }, right{ 100, 0, 200, 100 };
    tip.AddWindowTool(&panel, kResizeTip, &left);
    tip.AddWindowTool(&panel, u"The other half", &right);
    RestOnPanel();
    // The panel handles the left button alone, so a right press does not make it take the capture.
    // That is why the capture must be null in the next step.
    Idle().Then([this] { testkit::Press(testkit::ClientPoint(panel, 50, 40), testkit::Button::Right); });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden) << "no fade for a click";
        EXPECT_FALSE(tip.IsWindowVisible());
        EXPECT_EQ(::GetCapture(), nullptr);
        testkit::Release(testkit::ClientPoint(panel, 50, 40), testkit::Button::Right);
    });
    // A drag starts in the panel and rests on the other tool: its tip shows, but the drag keeps
    // the capture.
    Idle().Then([this] { testkit::Press(testkit::ClientPoint(panel, 150, 60)); });
    // Ten pixels on, but still in the right half, which starts the delay for the second tool while
    // the button stays down.
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 160, 60)); });
    Idle().Then([this] { Clock().Advance(500); });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        EXPECT_EQ(::GetCapture(), panel.m_hWnd);
        EXPECT_FALSE(tip.HoldsCapture());
        // Zero losses show that the tip did not take the capture even for a moment, which the
        // GetCapture check above could not tell.
        EXPECT_EQ(panel.captureLosses, 0);
        testkit::MoveTo(testkit::ClientPoint(owner, 480, 380));
    });
    Idle().Then([this] {
        // The move inside the panel to (160, 60) and the one out to (480, 380); both came through
        // the drag's capture, and the second one also started the tip's fade.
        EXPECT_EQ(panel.movesWhileCaptured, 2);
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hiding);
        testkit::Release(testkit::ClientPoint(owner, 480, 380));
    });
    Idle().Then([this] {
        EXPECT_EQ(::GetCapture(), nullptr);
        // The single loss is the panel's own release when the button came up.
        EXPECT_EQ(panel.captureLosses, 1);
    });
    Fade();
    RunLoop();
}

// The owner is moved down to y = 250 so that the tip, which opens above the cursor, lies over the
// owner's colour. With the mouse at panel y 95 the cursor is at 250 + 20 + 95 = 365, which leaves
// 115 rows of owner above it.
TEST_F(TipWindowTest, AFadeInStartsFromThePixelsThatWereUnderTheTip)
{
    ::MoveWindow(owner.m_hWnd, 100, 250, 500, 400, TRUE);
    // The same period that Fade advances by, so its five steps bring the transparency from 100
    // down to 0.
    tip.m_fadeInStep = 80;
    tip.AddWindowTool(&panel, kResizeTip);
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 50, 95)); });
    Idle().Then([this] { Clock().Advance(500); });
    Idle().Then([this] {
        // Fully transparent: only the snapshot of what lay under it, and no shadow.
        EXPECT_EQ(tip.GetState(), CRichToolTip::Showing);
        EXPECT_EQ(tip.GetTransparency(), 100);
        const testkit::Capture first = testkit::CaptureWindow(tip.m_hWnd);
        ASSERT_FALSE(first.Empty());
        EXPECT_TRUE(testkit::AllPixels(first, RECT{ 0, 0, first.width, first.height }, RGB(70, 110, 160)));
    });
    Fade();
    Idle().Then([this] {
        EXPECT_EQ(tip.GetTransparency(), 0);
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        const testkit::Capture opaque = testkit::CaptureWindow(tip.m_hWnd);
        // Point (3, 3) is inside the one pixel border and before the text margin, so it shows the
        // plain background of the tip.
        EXPECT_EQ(opaque.ColorAt(3, 3), COLORREF(GetSysColor(COLOR_INFOBK)));
    });
    LeaveAndFade();
    RunLoop();
}

// Keys reach the tip through the owner's relay. The tool's own key is turned into a message to the
// owner and leaves the tip up, while another key hides it at once and sends nothing.
TEST_F(TipWindowTest, TheShownToolsHotKeyGoesToTheOwnerAndOtherKeysHideTheTip)
{
    TipTool tool;
    tool.id = 3;
    tool.text = kResizeTip;
    tool.hotKey = VK_F1;
    tool.hotKeyValue = 7;
    tip.AddTool(panel.m_hWnd, tool);
    RestOnPanel();
    Idle().Then([] { testkit::Key(VK_F1); });
    Idle().Then([this] {
        ASSERT_EQ(owner.hotKeys.size(), 1u);
        // The value 7 comes first and the tool's id 3 second, in the order of wParam and lParam.
        EXPECT_EQ(owner.hotKeys[0], std::make_pair(WPARAM(7), LPARAM(3)));
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        testkit::Key('A');
    });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden);
        EXPECT_EQ(owner.hotKeys.size(), 1u);
    });
    RunLoop();
}

// Such a tip is placed from the control's rectangle and not from the cursor, so the resting point
// (70, 30) does not appear in the expected position.
TEST_F(TipWindowTest, ABelowControlTipHangsUnderTheControlWithRoomForItsTitle)
{
    TipTool tool;
    tool.text = kResizeTip;
    tool.belowControl = true;
    // The mask names the optional fields that count for this tool; without the flag the direction
    // given below would not be asked for.
    tool.mask = TIPF_DIRECTION;
    tool.direction = 0x00;
    tip.AddTool(panel.m_hWnd, tool);
    RestOnPanel(70, 30);
    Idle().Then([this] {
        RECT control, shown;
        ::GetWindowRect(panel.m_hWnd, &control);
        ::GetWindowRect(tip.m_hWnd, &shown);
        EXPECT_EQ(shown.top, control.bottom);
        // The tip's anchor lies 16 pixels in from its left edge and is put one pixel inside the
        // control. With the panel at screen x 120 the tip starts at 120 + 1 - 16 = 105, and its
        // top is the panel's bottom, 220.
        EXPECT_EQ(shown.left, control.left + 1 - 16);
        // The text normally begins 4 pixels down; this kind of tip adds the same margin again,
        // which makes 8.
        EXPECT_EQ(tip.TextRect().top, 2 * 4) << "the text moves down by the margin";
        EXPECT_EQ(tip.Direction(), 0x00);
    });
    LeaveAndFade();
    RunLoop();
}

// The mouse does not move here, so the change of active program alone has to end the tip, and at
// once instead of by a fade.
TEST_F(TipWindowTest, TheTipGoesWhenAnotherProgramIsActivated)
{
    tip.AddWindowTool(&panel, kResizeTip);
    RestOnPanel();
    Idle().Then([] { testkit::AnotherProgramActivated(); });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden);
        EXPECT_FALSE(tip.IsWindowVisible());
    });
    RunLoop();
}

// The window under a shown tip is moved (dragged by its caption under a window manager, the
// pointer never crossing the tool): the tip goes with the next poll.
TEST_F(TipWindowTest, TheTipGoesWhenItsWindowMoves)
{
    tip.AddWindowTool(&panel, kResizeTip);
    RestOnPanel();
    Idle().Then([this] {
        // A window that stays keeps its tip.
        Clock().Advance(100);
    });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        CRect r;
        owner.GetWindowRect(&r);
        // The zero size is ignored because of SWP_NOSIZE. SWP_NOACTIVATE keeps the activation as
        // it was, so the changed position is the one thing the poll can react to.
        owner.SetWindowPos(nullptr, r.left + 40, r.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Clock().Advance(100);
    });
    // Tests for not Shown rather than for one state, since the poll may have started a fade; the
    // five fade steps below then bring it to Hidden.
    Idle().Then([this] { EXPECT_NE(tip.GetState(), CRichToolTip::Shown) << "the tip stayed where its window was"; });
    Fade();
    Idle().Then([this] { EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden); });
    RunLoop();
}

TEST_F(TipWindowTest, WithoutTheSystemsFadeTheTipHidesAtOnce)
{
    ScopedSystemModel model;
    model.Edit().tooltipFade = FALSE;
    // SetUp has already applied the look with the earlier setting, so it is applied again after
    // the edit to pick up the switched-off fade.
    tip.ApplyStandardLook();
    tip.AddWindowTool(&panel, kResizeTip);
    RestOnPanel();
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(owner, 400, 300)); });
    // No clock advance lies between the move and this check, so a tip that still faded would be
    // found in Hiding.
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden);
        EXPECT_FALSE(tip.IsWindowVisible());
    });
    RunLoop();
}

// Puts a small script named xdg-open in front of the PATH, clicks the link and reads what the
// script recorded. The record holds the number of arguments and the first of them, so an address
// that was split or altered on the way is noticed.
TEST_F(TipWindowTest, ALinkInTheTipOpensWithTheDesktopOpenerAsOneArgument)
{
    // mkdtemp replaces the trailing X characters in place, so it needs a writable string; the
    // finished name is copied from pattern afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vornalt-tiplink-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string record = folder + "/opened.txt";
    {
        // The inner block closes the stream before the script is used, so the text is written out
        // and the file is no longer open for writing when it is run.
        std::ofstream opener(folder + "/xdg-open");
        // Writes to a second name and renames it when complete, so the polling loop below sees
        // either no record or a whole one.
        opener << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << record << ".part' && mv '" << record << ".part' '"
               << record << "'\n";
    }
    chmod((folder + "/xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The environment belongs to the whole process, so the changed PATH lasts until it is set
    // again at the end, before the folder is removed.
    setenv("PATH", (folder + ":" + path).c_str(), 1);

    TipTool tool;
    // The space, the semicolon and the $(...) would be split or expanded if a shell read the
    // address. The test expects them back unchanged within a single argument.
    tool.text = u"Read <a href=\"https://example.org/a b?x=1;touch /tmp/no&y=$(id)\">the manual</a> first.";
    tool.mask = TIPF_BEHAVIOUR;
    // Lets the mouse move from the tool onto the tip without hiding it, which is what makes a link
    // inside the tip reachable.
    tool.behaviour = TIPB_KEEP_OVER_TIP;
    tip.AddTool(panel.m_hWnd, tool);
    RestOnPanel();
    Idle().Then([this] {
        ASSERT_EQ(tip.Drawer().LinkAreas().size(), 1u);
        const RECT link = tip.Drawer().LinkAreas()[0].rect;
        RECT window;
        ::GetWindowRect(tip.m_hWnd, &window);
        // Link areas are relative to the tip's window, so its screen origin is added to the middle
        // of the link.
        const POINT at{ window.left + (link.left + link.right) / 2, window.top + (link.top + link.bottom) / 2 };
        testkit::MoveTo(at);
    });
    Idle().Then([this] {
        // The link under the mouse takes the hover look (blue, underlined) while the tip stays.
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        EXPECT_EQ(tip.Drawer().m_nHotLink, 0);
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
        const testkit::Capture hovered = testkit::CaptureWindow(tip.m_hWnd);
        int blue = 0;
        // Adds one for each pixel that is exactly the hover blue. Asking for more than 20 means
        // drawn text and underline are needed, not a few stray pixels.
        for (int y = 0; y < hovered.height; ++y)
            for (int x = 0; x < hovered.width; ++x)
                blue += hovered.ColorAt(x, y) == RGB(0, 0, 255);
        EXPECT_GT(blue, 20);
        POINT at;
        ::GetCursorPos(&at);
        testkit::Click(at);
    });
    Idle().Then([this] { EXPECT_EQ(tip.GetState(), CRichToolTip::Hidden); });
    RunLoop();

    std::string opened;
    // The opener is a separate process, so this wait uses real time and not the test clock: up to
    // 500 tries 10 ms apart, about five seconds.
    for (int i = 0; i < 500 && opened.empty(); ++i) {
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        opened = text.str();
        if (opened.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The leading 1 is the script's argument count; the rest is its first argument.
    EXPECT_EQ(opened, "1|https://example.org/a b?x=1;touch /tmp/no&y=$(id)\n");
    setenv("PATH", path.c_str(), 1);
    std::filesystem::remove_all(folder);
}

TEST_F(TipWindowTest, AHoverLookThatChangesTheTextSizeStillFindsTheCursorByTheLinkUnderIt)
{
    // The hovered link grows: the repaint lays it out in more pieces than the areas the mouse
    // found it in, in a new block of memory. Freed memory is scribbled over meanwhile, so that
    // what is read from the old block shows. The links have no target: neither offers the hand.
    mallopt(M_PERTURB, 0xA5);
    // The 30 pixel hover size forces a new layout as soon as the link becomes hot, in the middle
    // of the handling of that very mouse move.
    tip.Drawer().LoadStyleSheet(u"a:hover {font-size:30px; color:blue}\r\n");
    TipTool tool;
    tool.text = u"<a href=\"\">See the manual</a> for the sizes.";
    tool.mask = TIPF_BEHAVIOUR;
    tool.behaviour = TIPB_KEEP_OVER_TIP;
    tip.AddTool(panel.m_hWnd, tool);
    RestOnPanel();
    size_t before = 0;
    // Captures by reference so that the next step can compare with before. The variable lives
    // until RunLoop has returned.
    Idle().Then([&] {
        before = tip.Drawer().LinkAreas().size();
        ASSERT_GE(before, 1u);
        const RECT link = tip.Drawer().LinkAreas()[0].rect;
        RECT window;
        ::GetWindowRect(tip.m_hWnd, &window);
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        testkit::MoveTo(POINT{ window.left + link.left + 2, window.top + (link.top + link.bottom) / 2 });
    });
    Idle().Then([&] {
        EXPECT_EQ(tip.Drawer().m_nHotLink, 0);
        // Confirms that the hover really split the link into more areas; without that the test
        // would not exercise the change of memory it is about.
        EXPECT_GT(tip.Drawer().LinkAreas().size(), before);
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
    });
    LeaveAndFade();
    RunLoop();
    // The setting holds for the whole process, so the scribbling is switched off again for the
    // tests that follow.
    mallopt(M_PERTURB, 0);
}

// Checks how the tool under the mouse is found. The text of the shown tip identifies the tool that
// won in each case.
TEST_F(TipWindowTest, ToolsAreFoundThroughDisabledWindowsAndDropDownEditsAndReplacedByEqualRectangles)
{
    // The text of the tip that shows, its pieces joined.
    auto shownText = [this] {
        HtmlText text;
        for (const auto& piece : tip.Drawer().MeasuredPieces())
            text += piece.text;
        return text;
    };
    // A second tool with the same rectangle takes the first one's place.
    TipTool first;
    first.text = u"First";
    first.rect = RECT{ 0, 0, 100, 60 };
    tip.AddTool(panel.m_hWnd, first);
    // Copied from the first, so window and rectangle are equal and the text alone differs. If the
    // first tool stayed in the list, the tip could still say First.
    TipTool second = first;
    second.text = u"Second";
    tip.AddTool(panel.m_hWnd, second);
    // A disabled window shows its tip like an enabled one.
    panel.EnableWindow(FALSE);
    // Mouse input over a disabled child goes to its parent, so the tool has to be found from the
    // cursor's position and not from the window that got the message.
    RestOnPanel(20, 20);
    Idle().Then([&] { EXPECT_EQ(shownText(), HtmlText(u"Second")); });
    LeaveAndFade();
    // The edit of a drop-down combo box shows the combo box's tip.
    InitCommonControls();
    // The height of 200 includes the list that drops down; the closed control is much lower, so
    // the mouse is aimed at the edit's own rectangle further down.
    HWND combo = ::CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 250, 20, 120, 200,
        owner.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    // The tool is registered for the combo box, but the mouse will be over this child window, so
    // the search has to go from the edit to its parent.
    HWND edit = ::GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    tip.AddWindowTool(CWnd::FromHandle(combo), u"Combo");
    Idle().Then([&] {
        RECT r {};
        ::GetWindowRect(edit, &r);
        testkit::MoveTo(POINT{ r.left + 5, (r.top + r.bottom) / 2 });
    });
    Idle().Then([this] { Clock().Advance(500); });
    Idle().Then([&] {
        ASSERT_EQ(tip.GetState(), CRichToolTip::Shown);
        EXPECT_EQ(shownText(), HtmlText(u"Combo"));
    });
    LeaveAndFade();
    RunLoop();
    // The panel stays disabled until the loop has run, since the steps queued above depend on it.
    panel.EnableWindow(TRUE);
    ::DestroyWindow(combo);
}

// Calls the placement directly with a screen of 1280 by 1024 and a frame of 100 by 40. No window
// is created, so the table checks pure geometry and does not depend on the real screen.
TEST_F(TipWindowTest, PlacementAtTheScreenEdges)
{
    const RECT screen{ 0, 0, 1280, 1024 };
    const RECT frame{ 0, 0, 100, 40 };
    struct Case {
        const char* what;
        bool pointer; // the base look's pointer triangle (12 wide, 16 deep) instead of none
        POINT at;
        // The high digit picks the side of the point on which the tip opens: 0x0_ below, 0x1_
        // above, 0x2_ right, 0x3_ left. The low digit says how it runs along that side: 0 to the
        // right or downwards, 1 to the left or upwards, 2 centred.
        int direction;
        // Differs from the request when the tip had no room: at x = 1270 a tip running right would
        // span 1254 to 1354, past 1280, so 0x10 becomes 0x11.
        int expectedDirection;
        // In the first row the anchor is 16 pixels in, so x runs from 500 - 16 = 484 to 584 and y
        // from 500 - 40 = 460 to 500. In the corner row the right edge would be 1270 + 16 = 1286
        // and is pushed back to 1280. With a pointer the height is 40 + 16 = 56, which gives a top
        // of 1010 - 56 = 954.
        RECT expectedWindow; // screen coordinates
    } cases[] = {
        { "room everywhere: above, to the right", false, { 500, 500 }, 0x10, 0x10, { 484, 460, 584, 500 } },
        { "bottom-right corner: above, to the left", false, { 1270, 1020 }, 0x10, 0x11, { 1180, 980, 1280, 1020 } },
        { "top edge: below", false, { 500, 5 }, 0x10, 0x00, { 484, 5, 584, 45 } },
        { "left edge, asked to the left: to the right, kept on screen", false, { 3, 500 }, 0x11, 0x10,
            { 0, 460, 100, 500 } },
        { "centred near the left edge moves right", false, { 20, 500 }, 0x12, 0x12, { 0, 460, 100, 500 } },
        { "right edge, asked to open right: opens left", false, { 1250, 500 }, 0x20, 0x30, { 1150, 484, 1250, 524 } },
        { "bottom edge with a pointer: opens above, pointer below", true, { 500, 1010 }, 0x00, 0x10,
            { 484, 954, 584, 1010 } },
        { "top edge, asked upwards on the right: downwards, kept on screen", false, { 500, 10 }, 0x21, 0x20,
            { 500, 0, 600, 40 } },
        { "bottom edge on the right: upwards, kept on screen", false, { 500, 1010 }, 0x20, 0x21,
            { 500, 984, 600, 1024 } },
        { "to the left, centred", false, { 700, 500 }, 0x32, 0x32, { 600, 480, 700, 520 } },
        { "left edge, asked to open left: opens right", false, { 50, 500 }, 0x30, 0x20, { 50, 484, 150, 524 } },
        { "to the right with a pointer: the window grows by its depth", true, { 500, 500 }, 0x22, 0x22,
            { 500, 480, 616, 520 } },
    };
    for (const Case& c : cases) {
        CRichToolTip placed;
        if (!c.pointer) {
            // A pointer of size zero stands for a look without one, so the window is then as large
            // as the frame.
            placed.m_anchorWidth = placed.m_anchorHeight = 0;
        }
        placed.PlaceTip(c.at, c.direction, screen, frame);
        const RECT& w = placed.WindowRect();
        const POINT a = placed.AnchorPoint();
        // The anchor is the requested point in window coordinates, so subtracting it gives the
        // window's place on the screen: (500, 500) less an anchor of (16, 40) is (484, 460).
        const RECT onScreen{ c.at.x - a.x, c.at.y - a.y, c.at.x - a.x + (w.right - w.left),
            c.at.y - a.y + (w.bottom - w.top) };
        EXPECT_EQ(placed.Direction(), c.expectedDirection) << c.what;
        EXPECT_EQ(onScreen.left, c.expectedWindow.left) << c.what;
        EXPECT_EQ(onScreen.top, c.expectedWindow.top) << c.what;
        EXPECT_EQ(onScreen.right, c.expectedWindow.right) << c.what;
        EXPECT_EQ(onScreen.bottom, c.expectedWindow.bottom) << c.what;
    }
}

TEST_F(TipWindowTest, TheApplicationsLookWithATableAndALink)
{
    tip.AddWindowTool(&panel,
        u"<b>Watermark</b>\nPuts a text or a picture over every image."
        u"<table border=1 cellpadding=3 bordercolor=#767676>"
        u"<tr><td bgcolor=#fff0c0><b>Position</b></td><td>bottom right</td></tr>"
        u"<tr><td bgcolor=#fff0c0><b>Opacity</b></td><td>60 %</td></tr>"
        u"</table>"
        u"See <a href=\"https://example.org/watermark\">the manual</a>.");
    // Low enough that the whole tip lies over the owner.
    ::MoveWindow(owner.m_hWnd, 100, 250, 500, 400, TRUE);
    RestOnPanel(60, 95);
    // Filled while the tip is up and examined after the loop, when the tip itself is already
    // hidden.
    testkit::Capture shown;
    Idle().Then([&] { shown = testkit::CaptureWindow(tip.m_hWnd); });
    LeaveAndFade();
    RunLoop();
    // Stops the test here if the capturing step produced nothing; an assertion inside the step
    // could not have stopped it.
    ASSERT_FALSE(shown.Empty());
    // Saved before the comparisons, so the picture is at hand when one of them fails.
    testkit::SavePng(shown, testkit::TestOutputFolder() + "/tip_table_link.png");

    // A plain rectangle (no pointer) with the grey border, the tooltip colour inside, the shadow
    // 5 pixels to the right and below, over the owner's blue.
    const RECT& frame = tip.FrameRect();
    EXPECT_EQ(shown.width, frame.right - frame.left + 5);
    EXPECT_EQ(shown.height, frame.bottom - frame.top + 5);
    // At most 212 pixels of text, the one extra pixel of the measure, and a margin of 6 on each
    // side, together 225.
    EXPECT_LE(frame.right - frame.left, 212 + 1 + 12);
    EXPECT_EQ(shown.ColorAt(frame.right / 2, 0), RGB(118, 118, 118));
    EXPECT_EQ(shown.ColorAt(3, 3), COLORREF(GetSysColor(COLOR_INFOBK)));
    const COLORREF shadow = shown.ColorAt(frame.right + 2, frame.bottom / 2);
    // The owner's blue part is 160, so a smaller value proves a shadow, and the lower limit of 100
    // keeps it a light one.
    EXPECT_LT(GetBValue(shadow), 160);
    EXPECT_GT(GetBValue(shadow), 100);
    EXPECT_EQ(shown.ColorAt(shown.width - 1, 0), RGB(70, 110, 160)) << "outside the region: the owner";
    EXPECT_TRUE(testkit::MatchesGolden(shown, std::string(VORNALT_TEST_DATA_DIR) + "/tip_table_link.png"));
}

// Measures the drawn tip from its pixels and compares it with the window's place, the shadow and
// the line breaks. The expected number of lines is worked out with the tip's own text measure, so
// it follows the fonts in use.
TEST_F(TipWindowTest, TheApplicationsLookWrapsALongDescriptionInItsColumnAboveTheCursor)
{
    const std::u16string description = u"Makes the edges of every picture crisper by raising the contrast "
                                       u"between neighbouring pixels, more where the picture is soft and less "
                                       u"where it is already sharp.";
    tip.AddWindowTool(&panel, u"<b>Sharpen</b>\n" + description);
    POINT cursor {};
    RECT window {};
    testkit::Capture shown;
    // Written out instead of using RestOnPanel, because the screen position of the cursor is
    // needed for the placement checks.
    Idle().Then([&] {
        cursor = testkit::ClientPoint(panel, 50, 60);
        testkit::MoveTo(cursor);
    });
    Idle().Then([this] { Clock().Advance(500); });
    Idle().Then([&] {
        ASSERT_EQ(tip.GetState(), CRichToolTip::Shown);
        EXPECT_EQ(tip.GetTransparency(), 0) << "no fade-in";
        ::GetWindowRect(tip.m_hWnd, &window);
        shown = testkit::CaptureWindow(tip.m_hWnd);
    });
    LeaveAndFade();
    RunLoop();
    ASSERT_FALSE(shown.Empty());
    testkit::SavePng(shown, testkit::TestOutputFolder() + "/tip_long_description.png");

    const COLORREF border = RGB(118, 118, 118), paper = COLORREF(GetSysColor(COLOR_INFOBK));
    // The tip as drawn: the grey border's top row, without the shadow beside it.
    int tipWidth = 0;
    // Walks along the border until its colour ends. The shadow begins beyond it, so the count is
    // the width of the tip without the shadow.
    while (tipWidth < shown.width && shown.ColorAt(tipWidth, 0) == border)
        ++tipWidth;
    int tipHeight = 0;
    while (tipHeight < shown.height && shown.ColorAt(0, tipHeight) == border)
        ++tipHeight;
    // The region reaches one pixel past the frame; the window is the frame and the shadow offset of 5.
    const int frameWidth = tipWidth - 1, frameHeight = tipHeight - 1;
    EXPECT_LE(frameWidth, 212 + 1 + 12);
    EXPECT_EQ(shown.width, frameWidth + 5);
    EXPECT_EQ(shown.height, frameHeight + 5);
    // Above the cursor, reaching to its right from 16 pixels left of it; no pointer.
    EXPECT_EQ(window.left, cursor.x - 16);
    // The last border row lies on the cursor's row, so the tip ends there and extends upwards.
    EXPECT_EQ(window.top + tipHeight - 1, cursor.y);
    // A border one pixel thick.
    EXPECT_EQ(shown.ColorAt(tipWidth / 2, 1), paper);
    EXPECT_EQ(shown.ColorAt(1, tipHeight / 2), paper);
    EXPECT_EQ(shown.ColorAt(tipWidth - 2, tipHeight / 2), paper);
    EXPECT_EQ(shown.ColorAt(tipWidth / 2, tipHeight - 2), paper);

    // A light soft shadow over the owner's blue: 20 percent darker beside the tip, lighter outwards.
    EXPECT_EQ(shown.ColorAt(tipWidth, tipHeight / 2), RGB(56, 88, 128));
    // Starts one column late because each pixel is compared with its left neighbour; equal values
    // are allowed, so the shadow may have flat stretches.
    for (int x = tipWidth + 1; x < shown.width; ++x)
        EXPECT_GE(GetBValue(shown.ColorAt(x, tipHeight / 2)), GetBValue(shown.ColorAt(x - 1, tipHeight / 2))) << x;
    // 128 is the value right beside the tip, so the outermost column must be lighter than that and
    // not merely equal.
    EXPECT_GT(GetBValue(shown.ColorAt(shown.width - 1, tipHeight / 2)), 128);

    // The text inside margins of 6 and 4, and in more lines than its two paragraphs.
    RECT ink { tipWidth, tipHeight, 0, 0 };
    int lines = 0;
    bool inLine = false;
    for (int y = 1; y < tipHeight - 1; ++y) {
        bool any = false;
        for (int x = 1; x < tipWidth - 1; ++x)
            if (shown.ColorAt(x, y) != paper) {
                any = true;
                ink.left = std::min<LONG>(ink.left, x);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.top = std::min<LONG>(ink.top, y);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
        // Adds one when an inked row follows a blank one, so rows of ink, ink, blank, ink count as
        // two lines. This relies on at least one blank row between neighbouring lines of text.
        lines += any && !inLine;
        inLine = any;
    }
    EXPECT_GE(ink.left, 6);
    EXPECT_LE(ink.left, 6 + 2);
    EXPECT_GE(ink.top, 4);
    EXPECT_LE(ink.right, tipWidth - 6);
    EXPECT_LE(ink.bottom, tipHeight - 4);

    // Each line takes every word that still fits in the 212 pixels: as many lines as that gives,
    // counting with the tip's own measure of one unwrapped line.
    tip.Drawer().m_nMaxWidth = 0;
    HDC dc = ::GetDC(tip.m_hWnd);
    auto widthOf = [&](const std::u16string& text) {
        SIZE size {};
        tip.Drawer().MeasureHtml(dc, text, &size);
        // The measure is one pixel wider than what is held against the limit, the same pixel that
        // appears in 212 + 1 + 12.
        return size.cx - 1;
    };
    int expectedLines = 1; // the title
    std::u16string line;
    // Copying each character into a narrow string works because the description is plain ASCII;
    // other letters would be damaged here.
    std::istringstream words(std::string(description.begin(), description.end()));
    for (std::string word; words >> word;) {
        const std::u16string longer = line.empty() ? std::u16string(word.begin(), word.end())
                                                   : line + u" " + std::u16string(word.begin(), word.end());
        // The first word finds an empty line and opens the first line of the description. After
        // that, a word that would push the line past 212 pixels starts the next one.
        if (line.empty() || widthOf(longer) > 212) {
            ++expectedLines;
            line = std::u16string(word.begin(), word.end());
        } else {
            line = longer;
        }
    }
    ::ReleaseDC(tip.m_hWnd, dc);
    tip.Drawer().m_nMaxWidth = 212;
    // Title and at least three lines of description: this makes sure the text wraps at all, so
    // that the comparison below means something.
    EXPECT_GE(expectedLines, 4);
    EXPECT_EQ(lines, expectedLines);
}

// Uses a tooltip without the application's look, which brings the pointer, a gradient and an
// immediate hide. The capture is taken in the same step that checks the position and is examined
// after the loop.
TEST_F(TipWindowTest, TheBaseLookPointsAtTheCursorWithAGradientAndASoftShadow)
{
    CRichToolTip base;
    ASSERT_TRUE(base.CreateTipWindow(&owner));
    // Redirects the owner's relay to the local tooltip; the fixture's own tip then gets no
    // messages during this test.
    owner.tip = &base;
    ::MoveWindow(owner.m_hWnd, 100, 250, 500, 400, TRUE);
    TipTool tool;
    tool.text = u"<h2>Rotate</h2>\n<font color=darkseagreen>Turns</font> every picture <i>by the angle</i>.";
    tool.mask = TIPF_EFFECT | TIPF_COLOURS | TIPF_DIRECTION;
    tool.effect = 2; // vertical gradient
    tool.crBegin = RGB(255, 255, 255);
    tool.crEnd = RGB(255, 230, 160);
    tool.direction = 0x00; // below the cursor, pointer on the top edge
    base.AddTool(panel.m_hWnd, tool);
    testkit::Capture shown;
    POINT cursor{};
    Idle().Then([&] {
        cursor = testkit::ClientPoint(panel, 40, 10);
        testkit::MoveTo(cursor);
    });
    Idle().Then([this] { Clock().Advance(500); });
    Idle().Then([&] {
        ASSERT_EQ(base.GetState(), CRichToolTip::Shown);
        RECT window;
        ::GetWindowRect(base.m_hWnd, &window);
        // The pointer's tip is at the cursor, 16 pixels in from the left edge.
        EXPECT_EQ(window.left, cursor.x - 16);
        EXPECT_EQ(window.top, cursor.y);
        shown = testkit::CaptureWindow(base.m_hWnd);
        testkit::MoveTo(testkit::ClientPoint(owner, 480, 380));
    });
    Idle().Then([&] {
        // Reached without a clock advance after the move away, so a fade would still be in
        // progress here.
        EXPECT_EQ(base.GetState(), CRichToolTip::Hidden) << "the base look does not fade";
        EXPECT_EQ(::GetCapture(), nullptr);
    });
    RunLoop();
    // base is local to the test, so the owner has to let go of it before it is destroyed.
    owner.tip = nullptr;
    base.DestroyWindow();
    ASSERT_FALSE(shown.Empty());
    testkit::SavePng(shown, testkit::TestOutputFolder() + "/tip_base_look.png");
    // Above the frame, beside the pointer: the owner shows through.
    EXPECT_EQ(shown.ColorAt(2, 2), RGB(70, 110, 160));
    EXPECT_TRUE(testkit::MatchesGolden(shown, std::string(VORNALT_TEST_DATA_DIR) + "/tip_base_look.png"));
}

TEST_F(TipWindowTest, NoTipWhenTheCursorLeftWithoutTheOwnerSeeingIt)
{
    tip.AddWindowTool(&panel, kResizeTip);
    Idle().Then([this] { testkit::MoveTo(testkit::ClientPoint(panel, 50, 40)); });
    // Out of the owner onto the bare screen: no message of the owner's reports the move.
    Idle().Then([this] {
        const size_t seen = owner.relayed.size();
        // Screen point (20, 20) is outside the owner, which starts at (100, 100).
        testkit::MoveTo(POINT { 20, 20 });
        // Delivers whatever the move caused before the count is compared, so an unchanged count
        // really means that the owner heard nothing. The tip then has to look at the cursor itself
        // when its delay ends.
        Pump();
        EXPECT_EQ(owner.relayed.size(), seen);
        Clock().Advance(500);
    });
    Idle().Then([this] {
        EXPECT_NE(tip.GetState(), CRichToolTip::Shown) << "the delay ran out with the cursor elsewhere";
        EXPECT_FALSE(tip.IsWindowVisible());
        // Waits well past another delay, in case the tip had merely put off its showing.
        Clock().Advance(2000);
    });
    Idle().Then([this] { EXPECT_FALSE(tip.IsWindowVisible()); });
    RunLoop();
}

// Checks the region of the tip's window at points around the pointer for each of the twelve
// directions. The cursor is at the same panel point in each round, and the tip leaves before the
// next round begins.
TEST_F(TipWindowTest, ThePointerSitsAtTheCursorOnEverySideAndAtEitherEndOrTheMiddle)
{
    CRichToolTip base;
    ASSERT_TRUE(base.CreateTipWindow(&owner));
    base.m_shadowOffset = SIZE{ 0, 0 }; // the window's region is then the tip's own
    owner.tip = &base;
    // Far from the screen's edges: every direction is kept as asked.
    const int directions[] = { 0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x30, 0x31, 0x32 };
    // One cursor per direction that outlives the loop: the steps run after it, from RunLoop.
    POINT cursors[std::size(directions)]{};
    for (size_t i = 0; i < std::size(directions); ++i) {
        const int direction = directions[i];
        POINT* const cursor = &cursors[i];
        // direction and cursor are copied, since both change with each round before a step runs.
        // cursor points into the array above, which outlives the loop.
        Idle().Then([&, direction, cursor] {
            TipTool tool;
            tool.text = u"<b>Rotate</b>\nTurns every picture.";
            tool.mask = TIPF_DIRECTION;
            tool.direction = BYTE(direction);
            // The rounds share one tooltip and one panel, so the tool of the previous direction is
            // taken out first.
            base.RemoveAllTools();
            base.AddTool(panel.m_hWnd, tool);
            *cursor = testkit::ClientPoint(panel, 100, 50);
            testkit::MoveTo(*cursor);
        });
        Idle().Then([this] { Clock().Advance(500); });
        Idle().Then([&, direction, cursor] {
            ASSERT_EQ(base.GetState(), CRichToolTip::Shown) << std::hex << direction;
            EXPECT_EQ(base.Direction(), direction);
            RECT window;
            ::GetWindowRect(base.m_hWnd, &window);
            const POINT apex{ cursor->x - window.left, cursor->y - window.top };
            EXPECT_EQ(apex.x, base.AnchorPoint().x) << std::hex << direction;
            EXPECT_EQ(apex.y, base.AnchorPoint().y) << std::hex << direction;
            // Five pixels in from the apex: inside the pointer on the side its base runs to, outside
            // on the other (the pointer is 12 wide and 16 deep).
            const int side = direction & 0xF0, end = direction & 0x0F;
            // A unit step from the apex into the tip: down for a tip below the cursor, up for one
            // above, then right and left.
            const POINT in = side == 0x00 ? POINT{ 0, 1 } : side == 0x10 ? POINT{ 0, -1 }
                : side == 0x20            ? POINT{ 1, 0 }
                                          : POINT{ -1, 0 };
            // The other axis, pointing right or down, along which the pointer's base spreads.
            const POINT along{ in.y != 0 ? 1 : 0, in.x != 0 ? 1 : 0 };
            // Five pixels deep the pointer is 12 × 5 / 16, nearly 4 pixels wide. With end 0 it
            // spreads in the positive direction and with end 1 in the negative one, so one pixel
            // that way is inside; a centred pointer is tested on its axis.
            const int inward = end == 0 ? 1 : end == 1 ? -1 : 0;
            // Three pixels off on the side away from the base, and four for the centred pointer,
            // which spreads nearly 2 to each side. For direction 0x10 the two test points are (1,
            // -5) and (-3, -5) from the apex.
            const int outward = end == 1 ? 3 : -3 - (end == 2);
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            // GetWindowRgn copies into an existing region, hence the empty one made first. ERROR
            // would mean that the window has no region to test.
            ASSERT_NE(::GetWindowRgn(base.m_hWnd, region), ERROR);
            EXPECT_TRUE(PtInRegion(region, apex.x + 5 * in.x + inward * along.x, apex.y + 5 * in.y + inward * along.y))
                << std::hex << direction;
            EXPECT_FALSE(
                PtInRegion(region, apex.x + 5 * in.x + outward * along.x, apex.y + 5 * in.y + outward * along.y))
                << std::hex << direction;
            // The body lies 16 pixels (the pointer's depth) past the apex, on the side the tip opens.
            EXPECT_TRUE(PtInRegion(region, apex.x + 20 * in.x + inward * along.x, apex.y + 20 * in.y + inward * along.y))
                << std::hex << direction;
            DeleteObject(region);
            testkit::MoveTo(testkit::ClientPoint(owner, 480, 380));
        });
        Idle().Then([&] { EXPECT_EQ(base.GetState(), CRichToolTip::Hidden); });
    }
    RunLoop();
    owner.tip = nullptr;
    base.DestroyWindow();
}

// Shows the same tip at transparency 0, 50 and 100 and works out the expected pixels from the
// first of them. The cases must stay in this order, because the opaque round supplies the
// reference colour for the others.
TEST_F(TipWindowTest, ATranslucentTipBlendsOverThePixelsUnderItAndItsShadowLightens)
{
    const COLORREF under = RGB(70, 110, 160);
    struct Case {
        int transparency;
        // Each part of the backdrop is multiplied by the mask's grey level and divided by 255,
        // rounding down: about half strength, (35, 55, 80), when opaque and (52, 82, 119) at 50
        // percent.
        COLORREF shadow;
    } cases[] = {
        // Grey level of the shadow mask: 128 at 0 percent, 128 + 127 × 50 / 100 = 191 at 50.
        { 0, RGB(70 * 128 / 255, 110 * 128 / 255, 160 * 128 / 255) },
        { 50, RGB(70 * 191 / 255, 110 * 191 / 255, 160 * 191 / 255) },
        { 100, under },
    };
    COLORREF opaque = 0; // the body's colour at transparency 0
    auto blend = [&](int transparency) {
        const double w = (100 - transparency) / 100.0;
        // The result is cut to a whole number, not rounded: at 50 percent, 255 over 70 is 162.5
        // and becomes 162.
        auto mix = [w](int o, int u) { return int(o * w + u * (1.0 - w)); };
        return RGB(mix(GetRValue(opaque), GetRValue(under)), mix(GetGValue(opaque), GetGValue(under)),
            mix(GetBValue(opaque), GetBValue(under)));
    };
    ::MoveWindow(owner.m_hWnd, 100, 250, 500, 400, TRUE);
    // The loop runs once in each round, so here the steps may hold references to the round's own
    // variables.
    for (const Case& c : cases) {
        CRichToolTip base;
        ASSERT_TRUE(base.CreateTipWindow(&owner));
        // Without softening the shadow has one even colour, which can be compared exactly.
        base.m_softShadow = false;
        base.m_fadeIn = false;
        owner.tip = &base;
        TipTool tool;
        tool.text = u"<h2>Rotate</h2>\nTurns every picture <i>by the angle</i>.";
        tool.mask = TIPF_EFFECT | TIPF_COLOURS | TIPF_DIRECTION | TIPF_TRANSPARENCY;
        tool.effect = 2; // a vertical gradient, so that rows differ
        tool.crBegin = RGB(255, 255, 255);
        tool.crEnd = RGB(255, 200, 100);
        tool.direction = 0x00;
        tool.transparency = BYTE(c.transparency);
        base.AddTool(panel.m_hWnd, tool);
        testkit::Capture shown;
        Idle().Then([&] { testkit::MoveTo(testkit::ClientPoint(panel, 40, 10)); });
        Idle().Then([this] { Clock().Advance(500); });
        Idle().Then([&] {
            ASSERT_EQ(base.GetState(), CRichToolTip::Shown);
            shown = testkit::CaptureWindow(base.m_hWnd);
            testkit::MoveTo(testkit::ClientPoint(owner, 480, 380));
        });
        RunLoop();
        owner.tip = nullptr;
        ASSERT_FALSE(shown.Empty());
        const RECT frame = base.FrameRect();
        const int middle = (frame.top + frame.bottom) / 2;
        const COLORREF body = shown.ColorAt(frame.left + 3, frame.top + 2);
        if (c.transparency == 0) {
            opaque = body;
            EXPECT_GE(GetRValue(body), 250) << "near the gradient's white start";
        }
        EXPECT_EQ(body, blend(c.transparency)) << c.transparency;
        EXPECT_EQ(shown.ColorAt(frame.right + 3, middle), c.shadow) << c.transparency;
        // The pointer (16 in, on the top edge) is filled with the frame's first row inside.
        EXPECT_EQ(shown.ColorAt(18, frame.top - 4), shown.ColorAt(18, frame.top + 1)) << c.transparency;
        if (c.transparency == 0) {
            // Makes sure the gradient changes down the tip, so that the match above says
            // something. It is checked for the opaque tip alone, as at 100 percent both rows would
            // show the backdrop.
            EXPECT_NE(shown.ColorAt(18, frame.top + 1), shown.ColorAt(18, frame.bottom - 3));
        }
        base.DestroyWindow();
    }
}

TEST_F(TipWindowTest, AFollowingTipMovesWithTheCursorAndAnEmptyTextShowsNothing)
{
    TipTool tool;
    tool.text = kResizeTip;
    tool.mask = TIPF_BEHAVIOUR;
    tool.behaviour = TIPB_FOLLOW_CURSOR;
    tip.AddTool(panel.m_hWnd, tool);
    RECT before{};
    RestOnPanel(60, 60);
    Idle().Then([&] {
        ::GetWindowRect(tip.m_hWnd, &before);
        // Seven pixels right and three down, still inside the panel. The tip must shift by the
        // same amounts, keep its width and stay shown, where a tip without this behaviour would
        // begin to hide.
        testkit::MoveTo(testkit::ClientPoint(panel, 67, 63));
    });
    Idle().Then([&] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown);
        RECT after;
        ::GetWindowRect(tip.m_hWnd, &after);
        EXPECT_EQ(after.left - before.left, 7);
        EXPECT_EQ(after.top - before.top, 3);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
    });
    LeaveAndFade();
    Idle().Then([this] {
        tip.RemoveAllTools();
        // The mouse is outside the panel at this point, so the move that follows enters a new tool
        // and starts its delay.
        tip.AddWindowTool(&panel, u"");
        testkit::MoveTo(testkit::ClientPoint(panel, 50, 40));
    });
    Idle().Then([this] { Clock().Advance(500); });
    Idle().Then([this] {
        EXPECT_EQ(tip.GetState(), CRichToolTip::Shown) << "the states run as if it were shown";
        EXPECT_FALSE(tip.IsWindowVisible());
        // With nothing visible to guard, the tip must not take the mouse away from the other
        // windows.
        EXPECT_EQ(::GetCapture(), nullptr);
        testkit::MoveTo(testkit::ClientPoint(owner, 480, 380));
    });
    // The invisible tip goes through its hiding as well, so the timer steps are run before the
    // loop ends.
    Fade();
    RunLoop();
}
