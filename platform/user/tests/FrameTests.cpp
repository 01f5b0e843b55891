// The classic frame and what the default procedure does with it: metrics, hit codes, the move
// and size loop, the caption buttons, the system commands and the menu keys.

#include "WindowTestSupport.h"

#include "platform/gdi/SystemModel.h"
#include "platform/user/Cursors.h"
#include "platform/user/Menu.h"
#include "platform/user/MessageQueue.h"

using namespace window_test;

namespace {

using FrameTest = WindowTest;

// The WORD casts keep the low 16 bits, so a negative coordinate survives as a signed short: -11
// travels as 0xFFF5. Caption points need this, since in client coordinates they lie above row 0.
LPARAM ScreenParam(POINT p) { return LPARAM(MAKELONG(WORD(p.x), WORD(p.y))); }

// A mouse message of `window` at a screen point, posted the way a captured pointer delivers it.
void PostMouse(HWND window, UINT message, POINT screen)
{
    // The conversion uses the window's position at the time of posting. After a move that shifts
    // the window, a second queued point would no longer stand for the same screen point, so each
    // drag below queues a single move.
    ScreenToClient(window, &screen);
    PostMessage(window, message, 0, ScreenParam(screen));
}

POINT Corner(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return { r.left, r.top };
}

RECT WindowRect(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

LRESULT HitAt(HWND w, int x, int y)
{
    // WM_NCHITTEST takes screen coordinates, so the offset is added to the window's corner; the
    // tables can then use positions relative to the frame.
    const POINT c = Corner(w);
    return SendMessage(w, WM_NCHITTEST, 0, ScreenParam({ c.x + x, c.y + y }));
}

// What the window's WM_SYSCOMMAND, WM_CONTEXTMENU or other watched message carried.
struct Seen {
    UINT message;
    WPARAM wParam;
    // Kept as a raw value. For WM_MOVING it points at a rectangle that is good only while the
    // message is handled, so the tests read no more than the message number there.
    LPARAM lParam;
};

void Watch(HWND w, std::vector<Seen>& seen, std::set<UINT> messages)
{
    // This replaces any handler the window had. `seen` is captured by reference and has to be
    // alive whenever a watched message arrives; `messages` is copied. Returning nullopt lets the
    // default procedure act on what was recorded.
    TheSpy().handlers[w] = [&seen, messages](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (messages.count(m))
            seen.push_back({ m, wp, lp });
        return std::nullopt;
    };
}

TEST_F(FrameTest, WindowMinusClientIsTheFrameMetrics)
{
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const int fixed = GetSystemMetrics(SM_CXFIXEDFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const int small = GetSystemMetrics(SM_CYSMCAPTION);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    struct Case {
        const char* what;
        DWORD style, exStyle;
        RECT insets; // left, top, right, bottom
    };
    // WS_THICKFRAME selects the sizing border, and a caption without it the fixed one, with or
    // without WS_EX_DLGMODALFRAME. A tool window swaps in the small caption, and a client edge
    // adds to the thin border instead of replacing it.
    const Case cases[] = {
        { "sizing", WS_OVERLAPPEDWINDOW, 0, { frame, frame + caption, frame, frame } },
        { "dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, { fixed, fixed + caption, fixed, fixed } },
        { "modal frame", WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, { fixed, fixed + caption, fixed, fixed } },
        { "tool", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW, { frame, frame + small, frame, frame } },
        { "thin border", WS_POPUP | WS_BORDER, 0, { 1, 1, 1, 1 } },
        { "client edge", WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, { 1 + edge, 1 + edge, 1 + edge, 1 + edge } },
        { "bare popup", WS_POPUP, 0, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Make(u"W", c.style, 50, 60, 300, 200, nullptr, c.exStyle);
        RECT window = WindowRect(w);
        RECT client;
        GetClientRect(w, &client);
        POINT origin { 0, 0 };
        ClientToScreen(w, &origin);
        // The client rectangle starts at (0, 0), so its right and bottom are a width and a height.
        // Adding them to the client origin on screen gives the far edges to compare with the
        // window's.
        EXPECT_EQ(origin.x - window.left, c.insets.left);
        EXPECT_EQ(origin.y - window.top, c.insets.top);
        EXPECT_EQ(window.right - (origin.x + client.right), c.insets.right);
        EXPECT_EQ(window.bottom - (origin.y + client.bottom), c.insets.bottom);
        DestroyWindow(w);
    }
}

TEST_F(FrameTest, HitCodesAtEveryBorderCornerCaptionAndButton)
{
    // 300 x 200: border 4, caption bar rows 4-21, buttons 16 x 14 from row 6: close at 278-293,
    // maximise 260-275, minimise 244-259; the small icon 6-21 x 5-20.
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    struct Case {
        int x, y;
        LRESULT hit;
    };
    // A corner's grip reaches 22 pixels along both of its edges: column 21 of the top border is
    // still HTTOPLEFT and 22 is HTTOP, while on the far sides 300 - 22 = 278 begins HTTOPRIGHT and
    // 200 - 22 = 178 begins HTBOTTOMLEFT. Row 22, just under the caption bar, still answers
    // HTCAPTION, and the client area starts at row 23. Columns -1 and 300 are the first ones
    // outside the window.
    const Case cases[] = {
        { 0, 0, HTTOPLEFT }, { 150, 0, HTTOP }, { 299, 0, HTTOPRIGHT }, { 150, 3, HTTOP },
        { 21, 0, HTTOPLEFT }, { 22, 0, HTTOP }, { 278, 0, HTTOPRIGHT }, { 277, 0, HTTOP },
        { 0, 21, HTTOPLEFT }, { 0, 22, HTLEFT }, { 0, 100, HTLEFT }, { 3, 100, HTLEFT },
        { 299, 21, HTTOPRIGHT }, { 299, 100, HTRIGHT }, { 296, 100, HTRIGHT },
        { 0, 199, HTBOTTOMLEFT }, { 0, 178, HTBOTTOMLEFT }, { 0, 177, HTLEFT }, { 150, 199, HTBOTTOM },
        { 150, 196, HTBOTTOM }, { 299, 199, HTBOTTOMRIGHT }, { 299, 178, HTBOTTOMRIGHT },
        { 150, 12, HTCAPTION }, { 4, 4, HTCAPTION }, { 150, 22, HTCAPTION }, { 277, 12, HTCAPTION },
        { 7, 12, HTSYSMENU }, { 21, 20, HTSYSMENU }, { 21, 21, HTCAPTION }, { 22, 12, HTCAPTION },
        { 278, 6, HTCLOSE }, { 293, 19, HTCLOSE }, { 294, 12, HTCAPTION }, { 285, 5, HTCAPTION },
        { 260, 12, HTMAXBUTTON }, { 275, 12, HTMAXBUTTON }, { 244, 12, HTMINBUTTON }, { 259, 19, HTMINBUTTON },
        { 150, 23, HTCLIENT }, { 4, 195, HTCLIENT }, { 150, 100, HTCLIENT },
        { -1, 50, HTNOWHERE }, { 300, 50, HTNOWHERE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitAt(w, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(FrameTest, HitCodesOfFixedFramesToolWindowsMenusAndScrollBars)
{
    // A dialog frame does not size: its border is HTBORDER; without min and max boxes only close.
    HWND dialog = Make(u"D", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100);
    EXPECT_EQ(HitAt(dialog, 0, 0), HTBORDER);
    EXPECT_EQ(HitAt(dialog, 100, 99), HTBORDER);
    EXPECT_EQ(HitAt(dialog, 190, 10), HTCLOSE); // close at 179-194
    // On a frame with the boxes the maximise button sits 18 columns left of the close button,
    // which would be 161-176 here. Without them that spot is plain caption.
    EXPECT_EQ(HitAt(dialog, 170, 10), HTCAPTION);
    // A tool window: the small caption (14 rows from 4) with a 10 x 10 close button, no icon.
    HWND tool = Make(u"T", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 200, 100, nullptr, WS_EX_TOOLWINDOW);
    EXPECT_EQ(HitAt(tool, 8, 10), HTCAPTION);
    EXPECT_EQ(HitAt(tool, 190, 10), HTCLOSE); // 184-193 x 6-15
    EXPECT_EQ(HitAt(tool, 190, 16), HTCAPTION);
    // The bar ends at row 17, but row 18 still counts as caption, as row 22 does under the large
    // one; the client area begins at 19.
    EXPECT_EQ(HitAt(tool, 100, 18), HTCAPTION);
    EXPECT_EQ(HitAt(tool, 100, 19), HTCLIENT);
    // The menu bar under the caption, and the scroll bars beside the client area.
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 1, u"&File");
    // Created directly instead of through Make, because the menu is handed over at creation.
    HWND withMenu = CreateWindowExW(0, TestClass(), u"M", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0, 300, 200,
        nullptr, menu, nullptr, nullptr);
    EXPECT_EQ(HitAt(withMenu, 100, 30), HTMENU); // rows 23-41
    EXPECT_EQ(HitAt(withMenu, 100, 42), HTCLIENT);
    // The right border begins at column 296 and the bottom border at row 196, so both bars lie
    // just inside the frame. The square where they meet belongs to neither and answers HTSIZE.
    EXPECT_EQ(HitAt(withMenu, 290, 100), HTVSCROLL);
    EXPECT_EQ(HitAt(withMenu, 100, 190), HTHSCROLL);
    EXPECT_EQ(HitAt(withMenu, 290, 190), HTSIZE);
}

TEST_F(FrameTest, ACaptionDragMovesTheWindowThroughOneCaptureLoop)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    std::vector<Seen> seen;
    Watch(w, seen, { WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE, WM_CAPTURECHANGED });
    const POINT grab { 250, 110 };
    PostMouse(w, WM_MOUSEMOVE, { 270, 150 });
    // Move and release are posted before the press is sent: WM_NCLBUTTONDOWN returns only when the
    // loop has ended, so the loop has to find all its input in the queue already.
    PostMessage(w, WM_LBUTTONUP, 0, 0);
    SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, ScreenParam(grab));
    // From (250, 110) to (270, 150) is 20 right and 40 down, which takes the corner from (100,
    // 100) to (120, 140). The release carried the client point (0, 0) and did not shift the
    // window.
    EXPECT_EQ(Corner(w).x, 120);
    EXPECT_EQ(Corner(w).y, 140);
    // One posted move gives one WM_MOVING. The capture is given up before WM_EXITSIZEMOVE, so a
    // window told that the loop is over no longer holds the mouse.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, WM_ENTERSIZEMOVE);
    EXPECT_EQ(seen[1].message, WM_MOVING);
    EXPECT_EQ(seen[2].message, WM_CAPTURECHANGED);
    EXPECT_EQ(seen[3].message, WM_EXITSIZEMOVE);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FrameTest, WmMovingMayEditTheRectangleAndEscPutsTheWindowBack)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    // The window snaps to a 50-pixel grid while it moves.
    TheSpy().handlers[w] = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (m != WM_MOVING)
            return std::nullopt;
        auto* r = reinterpret_cast<RECT*>(lp);
        // Rounds to the nearest multiple of 50 for the positive values used here: a left of 120
        // gives 145 / 50 = 2, so 100, while 125 would give 150.
        const LONG x = (r->left + 25) / 50 * 50;
        // The right edge shifts by the same amount, which keeps the width. This has to happen
        // before left is overwritten, or the difference would be zero.
        r->right += x - r->left;
        r->left = x;
        return TRUE;
    };
    PostMouse(w, WM_MOUSEMOVE, { 170, 130 });
    PostMessage(w, WM_LBUTTONUP, 0, 0);
    SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, ScreenParam({ 150, 110 }));
    EXPECT_EQ(Corner(w).x, 100 + 0); // 120 snaps back to 100
    // The pointer moved 20 down as well, and the handler edits only the horizontal edges, so the
    // top goes from 100 to 120 without snapping.
    EXPECT_EQ(Corner(w).y, 120);

    PostMouse(w, WM_MOUSEMOVE, { 400, 400 });
    // Esc takes the place of the release as the input that ends the loop. The move alone is 250
    // right and 270 down and would leave the window at (350, 390); the rectangle from the start of
    // the drag, at (100, 120), has to come back.
    PostMessage(w, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, ScreenParam({ 150, 130 }));
    EXPECT_EQ(Corner(w).x, 100);
    EXPECT_EQ(Corner(w).y, 120);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FrameTest, ABorderDragRespectsTheMinMaxInfoLimits)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    std::vector<Seen> sizing;
    TheSpy().handlers[w] = [&sizing](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        // The limits are answered in the same handler that records WM_SIZING, as a window has one
        // handler here; it stays in force for all three drags below.
        if (m == WM_GETMINMAXINFO) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            info->ptMinTrackSize = { 200, 150 };
            info->ptMaxTrackSize = { 500, 320 };
            return 0;
        }
        // Only wParam, the edge being dragged, is kept; lParam points at the loop's rectangle, so
        // zero is stored instead.
        if (m == WM_SIZING)
            sizing.push_back({ m, wp, 0 });
        return std::nullopt;
    };
    // The left edge dragged far right stops at the minimum width; the right edge stays put.
    PostMouse(w, WM_MOUSEMOVE, { 390, 150 });
    PostMessage(w, WM_LBUTTONUP, 0, 0);
    SendMessage(w, WM_NCLBUTTONDOWN, HTLEFT, ScreenParam({ 101, 150 }));
    RECT r = WindowRect(w);
    // The pointer travels from 101 to 390, so left would reach 389 and the width shrink to 11. The
    // minimum width of 200 stops it at 400 - 200 = 200.
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.bottom, 300);
    ASSERT_FALSE(sizing.empty());
    EXPECT_EQ(sizing[0].wParam, WMSZ_LEFT);
    // The bottom-right corner dragged far out stops at the maximum size.
    sizing.clear();
    PostMouse(w, WM_MOUSEMOVE, { 1000, 900 });
    PostMessage(w, WM_LBUTTONUP, 0, 0);
    SendMessage(w, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, ScreenParam({ 399, 299 }));
    r = WindowRect(w);
    // The window was 200 x 200 at (200, 100). The pointer travels 601 both ways, far past the
    // maximum of 500 x 320, so right stops at 200 + 500 = 700 and bottom at 100 + 320 = 420.
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 700);
    EXPECT_EQ(r.bottom, 420);
    ASSERT_FALSE(sizing.empty());
    EXPECT_EQ(sizing[0].wParam, WMSZ_BOTTOMRIGHT);
    // The top edge: only the height changes, within the limits.
    PostMouse(w, WM_MOUSEMOVE, { 300, 140 });
    PostMessage(w, WM_LBUTTONUP, 0, 0);
    SendMessage(w, WM_NCLBUTTONDOWN, HTTOP, ScreenParam({ 300, 100 }));
    r = WindowRect(w);
    // The top edge follows the pointer 40 down and the height drops from 320 to 280, still above
    // the minimum of 150, so no limit applies.
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right, 700);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.bottom, 420);
}

TEST_F(FrameTest, TheCloseButtonEndsInWmCloseOnlyWhenReleasedOverIt)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    std::vector<Seen> seen;
    Watch(w, seen, { WM_SYSCOMMAND, WM_CLOSE });
    const POINT button { 100 + 285, 100 + 12 };
    // Pressed, dragged off and released outside: nothing.
    PostMouse(w, WM_MOUSEMOVE, { 150, 112 });
    PostMouse(w, WM_LBUTTONUP, { 150, 112 });
    SendMessage(w, WM_NCLBUTTONDOWN, HTCLOSE, ScreenParam(button));
    // The press alone must send nothing: the command waits for the release, and that came at
    // offset (50, 12), on the caption.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(IsWindow(w));
    // Released over it: SC_CLOSE, then WM_CLOSE, and the default procedure destroys the window.
    PostMouse(w, WM_MOUSEMOVE, { 150, 112 });
    // The pointer leaves the button and comes back before the release, so having been outside once
    // does not cancel the press.
    PostMouse(w, WM_MOUSEMOVE, button);
    PostMouse(w, WM_LBUTTONUP, button);
    SendMessage(w, WM_NCLBUTTONDOWN, HTCLOSE, ScreenParam(button));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_SYSCOMMAND);
    // The low four bits are reserved for the system, so the command is compared without them.
    EXPECT_EQ(seen[0].wParam & 0xFFF0, SC_CLOSE);
    EXPECT_EQ(seen[1].message, WM_CLOSE);
    // The watcher returned nullopt for WM_CLOSE, which is why the default procedure went on to
    // destroy the window.
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(FrameTest, MaximiseFillsTheWorkAreaAndRestoreComesBack)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int frame = GetSystemMetrics(SM_CXFRAME);
    // The maximise button, released over it.
    const POINT button { 100 + 268, 100 + 12 };
    // Offset 268 lies in the maximise button's columns, 260-275. No move is needed, as the press
    // and the release share the point.
    PostMouse(w, WM_LBUTTONUP, button);
    SendMessage(w, WM_NCLBUTTONDOWN, HTMAXBUTTON, ScreenParam(button));
    EXPECT_TRUE(IsZoomed(w));
    RECT client;
    GetClientRect(w, &client);
    POINT origin { 0, 0 };
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, work.left);
    EXPECT_EQ(origin.y, work.top + GetSystemMetrics(SM_CYCAPTION));
    EXPECT_EQ(origin.x + client.right, work.right);
    EXPECT_EQ(origin.y + client.bottom, work.bottom);
    // The sizing border is pushed outside the work area by its own width, which is why the client
    // area checked above reaches the edges exactly.
    EXPECT_EQ(WindowRect(w).left, work.left - frame);
    // A maximised window neither moves nor sizes; its caption's double click restores it.
    PostMouse(w, WM_MOUSEMOVE, { 400, 400 });
    // HTCAPTION in the low bits marks a move begun with the mouse. The command returns without
    // entering the loop, which would otherwise wait for a release that was never posted; the
    // queued move stays behind and is drained at the end.
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, ScreenParam({ 100, 10 }));
    EXPECT_EQ(WindowRect(w).left, work.left - frame);
    SendMessage(w, WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenParam({ 100, 10 }));
    EXPECT_FALSE(IsZoomed(w));
    const RECT back = WindowRect(w);
    // The edges from before maximising come back, so the normal rectangle was kept while the
    // window was zoomed.
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.right, 400);
    // And a double click on the caption maximises it again.
    SendMessage(w, WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenParam({ 200, 110 }));
    EXPECT_TRUE(IsZoomed(w));
    MSG msg;
    // Empties the queue, which still holds the mouse move that no loop took, so that it is not
    // left waiting after the test.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

TEST_F(FrameTest, SystemCommandsMinimiseRestoreAndClose)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(w));
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(w));
    // The window returns to its normal place, so minimising did not overwrite the remembered
    // position.
    EXPECT_EQ(WindowRect(w).left, 100);
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(FrameTest, TheKeyboardsMoveAndSizeCommandsFollowTheArrows)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    PostMessage(w, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessage(w, WM_KEYDOWN, VK_DOWN, 0);
    PostMessage(w, WM_KEYDOWN, VK_RETURN, 0);
    // Without a hit code in the low bits the command runs from the keyboard. As with the mouse,
    // the keys are posted first because the call returns only after Return has ended the loop.
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE, 0);
    // An arrow press is worth 8 pixels: one to the right and one down take (100, 100) to (108,
    // 108).
    EXPECT_EQ(Corner(w).x, 108);
    EXPECT_EQ(Corner(w).y, 108);
    PostMessage(w, WM_KEYDOWN, VK_LEFT, 0);
    PostMessage(w, WM_KEYDOWN, VK_RETURN, 0);
    SendMessage(w, WM_SYSCOMMAND, SC_SIZE, 0);
    // After the move the right edge stood at 408. One left arrow pulls that edge in by 8, so the
    // width goes from 300 to 292 and right ends at 400.
    EXPECT_EQ(WindowRect(w).right, 108 + 292);
}

// The lParam bits of a key message: Alt held (29) and the key already down (30).
LPARAM Key(bool alt, bool wasDown = false) { return LPARAM(1) | (alt ? LPARAM(1) << 29 : 0) | (wasDown ? LPARAM(1) << 30 : 0); }

TEST_F(FrameTest, MenuKeysGiveKeyMenuAndAltF4Closes)
{
    HWND top = Make(u"T", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND child = Make(u"C", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
    std::vector<Seen> seen;
    Watch(top, seen, { WM_SYSCOMMAND, WM_CONTEXTMENU, WM_CLOSE });
    auto keymenus = [&] {
        std::vector<LPARAM> out;
        for (const Seen& s : seen)
            if (s.message == WM_SYSCOMMAND && (s.wParam & 0xFFF0) == SC_KEYMENU)
                out.push_back(s.lParam);
        // Emptying the record lets each block below compare only its own commands, and a stray
        // extra one shows up in the block that caused it.
        seen.clear();
        return out;
    };
    // A lone Alt, also held long enough to repeat; from the child it reaches the top-level window.
    SendMessage(child, WM_SYSKEYDOWN, VK_MENU, Key(true));
    // Bit 30 marks this as a repeat of the held key; it must neither cancel the lone Alt nor add a
    // second command.
    SendMessage(child, WM_SYSKEYDOWN, VK_MENU, Key(true, true));
    SendMessage(child, WM_SYSKEYUP, VK_MENU, Key(false, true));
    // The keys went to the child but the watcher sits on the top-level window, so the single entry
    // shows that the command was sent there.
    EXPECT_EQ(keymenus(), std::vector<LPARAM> { 0 });
    // F10 alone.
    SendMessage(top, WM_SYSKEYDOWN, VK_F10, Key(false));
    // F10 arrives as a system key even without Alt, hence bit 29 is clear in both messages.
    SendMessage(top, WM_SYSKEYUP, VK_F10, Key(false, true));
    EXPECT_EQ(keymenus(), std::vector<LPARAM> { 0 });
    // Alt+F: the character, not a lone Alt.
    SendMessage(top, WM_SYSKEYDOWN, VK_MENU, Key(true));
    // Another key going down while Alt is held means that Alt is no longer alone.
    SendMessage(top, WM_SYSKEYDOWN, 'F', Key(true));
    SendMessage(top, WM_SYSCHAR, 'f', Key(true));
    SendMessage(top, WM_SYSKEYUP, 'F', Key(true, true));
    // Alt's release is sent as WM_KEYUP here and as WM_SYSKEYUP in the Alt+Space block. Neither
    // may append a zero entry after the character.
    SendMessage(top, WM_KEYUP, VK_MENU, Key(false, true));
    EXPECT_EQ(keymenus(), std::vector<LPARAM> { 'f' });
    // Alt+Space.
    SendMessage(top, WM_SYSKEYDOWN, VK_MENU, Key(true));
    SendMessage(top, WM_SYSKEYDOWN, VK_SPACE, Key(true));
    SendMessage(top, WM_SYSCHAR, ' ', Key(true));
    SendMessage(top, WM_SYSKEYUP, VK_MENU, Key(false, true));
    EXPECT_EQ(keymenus(), std::vector<LPARAM> { ' ' });
    // The menu key: a context menu for the keyboard (lParam -1), no key menu.
    SendMessage(child, WM_KEYDOWN, VK_APPS, Key(false));
    SendMessage(child, WM_KEYUP, VK_APPS, Key(false, true));
    // Only the top-level window is watched, so the one entry is the request after the child passed
    // it up.
    ASSERT_EQ(seen.size(), 1u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.message, WM_CONTEXTMENU);
        // Passing the message up leaves wParam alone: it still names the child for which the menu
        // was asked.
        EXPECT_EQ(reinterpret_cast<HWND>(s.wParam), child);
        EXPECT_EQ(s.lParam, -1);
    }
    seen.clear();
    // Alt+F4 from the child closes the top-level window.
    SendMessage(child, WM_SYSKEYDOWN, VK_MENU, Key(true));
    SendMessage(child, WM_SYSKEYDOWN, VK_F4, Key(true));
    ASSERT_EQ(seen.size(), 2u);
    // Both messages were recorded at the top-level window although the key went to the child:
    // first the command, then the WM_CLOSE it leads to.
    EXPECT_EQ(seen[0].wParam & 0xFFF0, SC_CLOSE);
    EXPECT_EQ(seen[1].message, WM_CLOSE);
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(FrameTest, ChildrenAskTheirParentsAboutCursorActivationContextMenuAndWheel)
{
    HWND top = Make(u"T", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND child = Make(u"C", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
    HCURSOR beam = LoadCursorW(nullptr, IDC_IBEAM);
    // The cursor belongs to the window class, not to this one window, so it applies to all windows
    // of the child's class.
    SetClassLongPtrW(child, GCLP_HCURSOR, LONG_PTR(beam));
    // The handler reads this flag by reference, so clearing it later changes the parent's answer
    // without installing a new handler.
    bool parentTakesCursor = true;
    std::vector<Seen> seen;
    TheSpy().handlers[top] = [&](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (m == WM_SETCURSOR && parentTakesCursor)
            return TRUE;
        if (m == WM_MOUSEACTIVATE)
            return MA_NOACTIVATE;
        if (m == WM_CONTEXTMENU || m == WM_MOUSEWHEEL)
            seen.push_back({ m, wp, lp });
        return std::nullopt;
    };
    // Starting from no cursor makes the next check meaningful: it stays null only if nobody sets
    // one.
    SetCursor(nullptr);
    // The low word is the hit code and the high word the mouse message that caused the question.
    const LPARAM clientMove = MAKELONG(WORD(HTCLIENT), WORD(WM_MOUSEMOVE));
    // The parent is asked first, and its TRUE ends the matter: the child reports TRUE and leaves
    // the cursor alone.
    EXPECT_EQ(SendMessage(child, WM_SETCURSOR, WPARAM(child), clientMove), TRUE);
    EXPECT_EQ(GetCursor(), nullptr);
    parentTakesCursor = false;
    SendMessage(child, WM_SETCURSOR, WPARAM(child), clientMove);
    // Once the parent declines, the beam of the child's class is used.
    EXPECT_EQ(GetCursor(), beam);
    // Sent to the child, which has no handler of its own, so MA_NOACTIVATE can only have come from
    // the parent.
    EXPECT_EQ(SendMessage(child, WM_MOUSEACTIVATE, WPARAM(top), MAKELONG(WORD(HTCLIENT), WORD(WM_LBUTTONDOWN))), MA_NOACTIVATE);
    EXPECT_EQ(SendMessage(top, WM_MOUSEACTIVATE, WPARAM(top), MAKELONG(WORD(HTCLIENT), WORD(WM_LBUTTONDOWN))), MA_NOACTIVATE);
    // The right button's release: a context menu at the screen point, passed up by the child.
    SendMessage(child, WM_RBUTTONUP, 0, MAKELONG(5, 6));
    // The wheel's distance is the signed high word of wParam: -120 is stored as 0xFF88, and the
    // cast back to short below recovers the sign.
    SendMessage(child, WM_MOUSEWHEEL, MAKELONG(0, WORD(short(-120))), MAKELONG(150, 150));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_CONTEXTMENU);
    EXPECT_EQ(reinterpret_cast<HWND>(seen[0].wParam), child);
    POINT at { 5, 6 };
    ClientToScreen(child, &at);
    // The release carried the client point (5, 6), while the context menu request has to carry the
    // same point in screen coordinates.
    EXPECT_EQ(seen[0].lParam, ScreenParam(at));
    EXPECT_EQ(seen[1].message, WM_MOUSEWHEEL);
    EXPECT_EQ(short(HIWORD(DWORD(seen[1].wParam))), -120);
}

TEST_F(FrameTest, SizingBordersSetTheSizingCursors)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    struct Case {
        LRESULT hit;
        LPCWSTR cursor;
    };
    // Opposite edges share a cursor, and so do opposite corners: top-left with bottom-right,
    // top-right with bottom-left. The caption and the close button do not size, so they get the
    // arrow.
    const Case cases[] = { { HTLEFT, IDC_SIZEWE }, { HTRIGHT, IDC_SIZEWE }, { HTTOP, IDC_SIZENS }, { HTBOTTOM, IDC_SIZENS },
        { HTTOPLEFT, IDC_SIZENWSE }, { HTBOTTOMRIGHT, IDC_SIZENWSE }, { HTTOPRIGHT, IDC_SIZENESW },
        { HTBOTTOMLEFT, IDC_SIZENESW }, { HTCAPTION, IDC_ARROW }, { HTCLOSE, IDC_ARROW } };
    for (const Case& c : cases) {
        // Cleared for each case, since neighbouring cases expect the same cursor and one left over
        // from the case before would hide a failure to set it.
        SetCursor(nullptr);
        EXPECT_TRUE(SendMessage(w, WM_SETCURSOR, WPARAM(w), MAKELONG(WORD(c.hit), WORD(WM_MOUSEMOVE))));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.cursor)) << c.hit;
    }
}

} // namespace
