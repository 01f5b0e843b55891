// The X11 back end against a real X server: windows mapped as X windows, pixels matching the
// headless render, input through the server reaching the layer's loops.

#include "XvfbFixture.h"

#include "platform/user/x11/X11Cursor.h"

#include "platform/base/Modules.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Icon.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Caret.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"

#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace xvfb_test {
namespace {

// Shows windows of a single test class on an X server and holds three views of them against each
// other: the messages their procedure received, the surface or headless render, and what the
// server reports through m_driver. A typical test builds the scene, acts on the server or through
// the window calls, calls Settle, and then reads the results. SceneProc writes to a log shared by
// the whole process, so the fixture empties it before a test, and tests that count messages empty
// it again just before the step they measure. The last two tests run without the fixture, since
// they need a display that cannot be opened.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window procedure is a plain function with no way to the fixture object, so the log is one
// function-local static that outlives each test. Pointers into it stay valid only until the next
// message is logged or the log is cleared.
std::vector<Seen>& Log()
{
    static std::vector<Seen> log;
    return log;
}

// A null `window` counts the message for every window; a handle narrows the count to that one.
int Count(UINT message, HWND window = nullptr)
{
    return int(std::count_if(Log().begin(), Log().end(), [&](const Seen& s) {
        return s.message == message && (!window || s.window == window);
    }));
}

// Searches from the newest entry back and gives null when the message never came. The pointer goes
// into the log's own storage, so settle first and read it before anything else is logged.
const Seen* Last(UINT message)
{
    for (auto it = Log().rbegin(); it != Log().rend(); ++it)
        if (it->message == message)
            return &*it;
    return nullptr;
}

// Paints its client area in the colour kept in its user data, with a ring and a line of text.
LRESULT SceneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATEAPP:
    case WM_CLOSE:
    case WM_CANCELMODE:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_CAPTURECHANGED:
        // Recording does not swallow the message: the break leads on to DefWindowProcW, so a
        // logged WM_CLOSE still destroys the window and a logged WM_KEYDOWN is still handled as
        // usual.
        Log().push_back({ window, message, wParam, lParam });
        break;
    // WS_CAPTION is made of two bits, one of which is WS_BORDER, so the test compares with the
    // whole mask. The scene's popup has WS_BORDER alone and still counts as captionless; a
    // WS_POPUP | WS_CAPTION dialog falls through to the default answer and can be activated.
    case WM_MOUSEACTIVATE:
        // Drop-downs never take the activation, as the toolkit's popups.
        if ((GetWindowLongW(window, GWL_STYLE) & WS_POPUP) && (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) != WS_CAPTION)
            return MA_NOACTIVATE;
        break;
    case WM_PAINT: {
        // Paints are logged so that a test can prove none happened, as when an exposed area is
        // restored from the surface.
        Log().push_back({ window, message, wParam, lParam });
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        // The colour is read afresh at each paint, so whatever Make stored last is what shows;
        // before that the user data is 0, which is black.
        HBRUSH fill = CreateSolidBrush(COLORREF(GetWindowLongPtrW(window, GWLP_USERDATA)));
        FillRect(dc, &client, fill);
        DeleteObject(fill);
        // The ring ends at 90 or 8 pixels short of the client edge, whichever is less: a client
        // 128 high gives min(120, 90) = 90, one 60 high gives 52.
        Ellipse(dc, 8, 8, std::min<LONG>(client.right - 8, 90), std::min<LONG>(client.bottom - 8, 90));
        SetBkMode(dc, TRANSPARENT);
        RECT text = client;
        text.left += 10;
        text.top = client.bottom - 30;
        DrawTextW(dc, u"Vornalt on X", -1, &text, DT_LEFT | DT_SINGLELINE);
        // BeginPaint and EndPaint clear the update region; without them WM_PAINT would keep
        // coming. The case returns here because the painting is complete and the default procedure
        // has nothing left to do.
        EndPaint(window, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Supplies the window class, a scene of three windows and the pixel comparison. Tests that do not
// call MakeScene make and destroy their own windows.
class X11DisplayTest : public XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        Log().clear();
        // The static initialiser registers the class once per process, because a second
        // registration under the same name would fail and give 0. The redraw styles matter since
        // the text hangs from the bottom edge: a resize must repaint the whole client area.
        static ATOM atom = [] {
            WNDCLASSEXW c {};
            c.cbSize = sizeof c;
            c.style = CS_HREDRAW | CS_VREDRAW;
            c.lpfnWndProc = SceneProc;
            c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            c.lpszClassName = u"X11Scene";
            return RegisterClassExW(&c);
        }();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its window class.
        ASSERT_NE(atom, 0);
    }

    // `r` holds edges, in screen coordinates for a top-level window and in the parent's client
    // coordinates for a child, and is turned into a size: { 100, 80, 500, 380 } becomes 400 x 300
    // at (100, 80).
    HWND Make(DWORD style, RECT r, COLORREF colour, HWND parent = nullptr, DWORD exStyle = 0, const char16_t* title = u"Scene")
    {
        HWND w = CreateWindowExW(exStyle, u"X11Scene", title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
            parent, nullptr, nullptr, nullptr);
        // The colour can only be stored once the handle exists, so a window created visible could
        // have been painted without it. The invalidation that follows makes sure a paint with the
        // right colour comes.
        SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(colour));
        InvalidateRect(w, nullptr, TRUE);
        return w;
    }

    // A framed main window with a child, and a popup (a drop-down) over its lower edge.
    void MakeScene()
    {
        // WS_CLIPCHILDREN keeps the main window's own painting off the child's area, so the order
        // in which the two paint does not change the picture.
        m_main = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, { 100, 80, 500, 380 }, RGB(250, 250, 240), nullptr, 0,
            u"Main window");
        m_child = Make(WS_CHILD | WS_VISIBLE | WS_BORDER, { 150, 20, 370, 150 }, RGB(90, 140, 220), m_main);
        // Rows 300 to 380 of the popup lie over the main window and rows 380 to 420 hang below it.
        // It is created hidden, so that the main window can be made active first and the popup
        // then shown without taking that away.
        m_popup = Make(WS_POPUP | WS_BORDER, { 180, 300, 380, 420 }, RGB(255, 230, 160), m_main, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        SetActiveWindow(m_main);
        ShowWindow(m_popup, SW_SHOWNOACTIVATE);
        Settle();
    }
    void TearDown() override
    {
        // The popup goes before the window that owns it. The IsWindow check covers tests in which
        // the window has already gone, as after WM_CLOSE, and the null check covers those that
        // never made the scene. The child needs no entry because it is destroyed with its parent.
        for (HWND w : { m_popup, m_main })
            if (w && IsWindow(w))
                DestroyWindow(w);
        XvfbTest::TearDown();
    }

    // The X windows against the headless render of the same scene, each written as PNG files.
    void ExpectTheHeadlessRender(const char* tag)
    {
        // Tolerance: none. The X windows show the surfaces' bytes, so any difference is a fault.
        const Image shownMain = Capture(XOf(m_main));
        const Image surfaceMain = Surface(m_main);
        // The images are written before the comparisons, so a failing run leaves both sides to
        // look at. The tag keeps the runs with and without shared memory from overwriting each
        // other.
        WritePng(std::string(tag) + "main_x11.png", shownMain);
        WritePng(std::string(tag) + "main_headless.png", surfaceMain);
        RECT popupRect;
        GetWindowRect(m_popup, &popupRect);
        RECT mainRect;
        GetWindowRect(m_main, &mainRect);
        // The popup covers part of the main window; compare above it.
        const int clear = int(popupRect.top - mainRect.top);
        Image a = shownMain, b = surfaceMain;
        // Pixels are stored row by row from the top, so cutting the height and the vector keeps
        // exactly the uncovered rows. In this scene that is 300 - 80 = 220 of the main window's
        // 300 rows.
        a.height = b.height = clear;
        a.pixels.resize(size_t(a.width) * size_t(clear));
        b.pixels.resize(size_t(b.width) * size_t(clear));
        EXPECT_EQ(DifferingPixels(a, b, 0), 0);
        EXPECT_EQ(DifferingPixels(Capture(XOf(m_popup)), Surface(m_popup), 0), 0);

        // The whole screen as a person sees it, against the composed headless screen, where our
        // windows are (the root shows black where the headless desktop shows its colour).
        const RECT area { 80, 60, 540, 460 };
        // The area leaves a margin of 20 pixels to the left and top of the scene and 40 to the
        // right and bottom. Here the overlap counts too, so a popup stacked below the main window
        // would show up as differing pixels.
        Image root = Capture(DefaultRootWindow(m_driver), int(area.left), int(area.top), int(area.right - area.left),
            int(area.bottom - area.top));
        Image headless = Headless(area);
        WritePng(std::string(tag) + "scene_x11.png", root);
        WritePng(std::string(tag) + "scene_headless.png", headless);
        int differing = 0;
        for (int y = 0; y < root.height; ++y)
            for (int x = 0; x < root.width; ++x) {
                // Image coordinates become screen coordinates by adding the area's origin: pixel
                // (0, 0) is screen point (80, 60), which lies outside both windows and is skipped.
                const POINT p { area.left + x, area.top + y };
                RECT m, q;
                GetWindowRect(m_main, &m);
                GetWindowRect(m_popup, &q);
                auto in = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
                if (!in(m) && !in(q))
                    continue;
                differing += root.At(x, y) != headless.At(x, y);
            }
        EXPECT_EQ(differing, 0);
    }

    // All three stay null until MakeScene runs, and TearDown relies on that.
    HWND m_main = nullptr;
    HWND m_child = nullptr;
    HWND m_popup = nullptr;
};

TEST_F(X11DisplayTest, TheConnectionOpensWhenTheFirstTopLevelWindowShows)
{
    // Made without WS_VISIBLE, so that creating the window and showing it can be told apart: only
    // the second may open the connection.
    HWND hidden = Make(WS_OVERLAPPEDWINDOW, { 10, 10, 200, 200 }, RGB(0, 0, 0));
    Settle();
    EXPECT_FALSE(platform::x11::X11ConnectedForTesting()) << "a hidden window needs no display";
    ShowWindow(hidden, SW_SHOW);
    Settle();
    EXPECT_TRUE(platform::x11::X11ConnectedForTesting());
    XWindowAttributes a {};
    // Asking the server about window 0 would be an X error, so the test stops here if no X window
    // was made.
    ASSERT_NE(XOf(hidden), 0u);
    XGetWindowAttributes(m_driver, XOf(hidden), &a);
    EXPECT_EQ(a.map_state, IsViewable);
    DestroyWindow(hidden);
    Settle();
    // Destroying the window must also remove its entry in the back end, so that the old handle no
    // longer leads to an X window.
    EXPECT_EQ(XOf(hidden), 0u);
}

TEST_F(X11DisplayTest, EveryTopLevelWindowIsAnXWindowOfItsOwnWithTheLayersFrame)
{
    MakeScene();
    HWND dialog = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, { 600, 100, 800, 250 }, RGB(200, 200, 200), m_main,
        WS_EX_DLGMODALFRAME, u"Properties: Resize");
    Settle();
    ASSERT_NE(XOf(m_main), 0u);
    ASSERT_NE(XOf(m_popup), 0u);
    EXPECT_EQ(XOf(m_child), 0u) << "children draw into their top-level window";

    RECT r;
    GetWindowRect(m_main, &r);
    // All four edges must agree with the layer's own rectangle. A border or title bar added from
    // outside would show here as an offset or a different size.
    const RECT g = Geometry(XOf(m_main));
    EXPECT_EQ(g.left, r.left);
    EXPECT_EQ(g.top, r.top);
    EXPECT_EQ(g.right, r.right);
    EXPECT_EQ(g.bottom, r.bottom);

    XWindowAttributes a {};
    XGetWindowAttributes(m_driver, XOf(m_main), &a);
    EXPECT_FALSE(a.override_redirect);
    XGetWindowAttributes(m_driver, XOf(m_popup), &a);
    EXPECT_TRUE(a.override_redirect) << "a captionless popup is placed by us";
    // No host decorations: the frame is ours.
    const std::vector<long> motif = Property(XOf(m_main), "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    // In these hints bit 2 of the first value says that the third one, the decorations, is to be
    // used; a 0 there without the bit would ask for nothing. Both are needed to switch the host's
    // frame off.
    EXPECT_EQ(motif[0] & 2, 2);
    EXPECT_EQ(motif[2], 0);
    // The dialog is transient for its owner and typed as a dialog; the title is UTF-8.
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(m_driver, XOf(dialog), &transientFor));
    EXPECT_EQ(transientFor, XOf(m_main));
    EXPECT_EQ(Property(XOf(dialog), "_NET_WM_WINDOW_TYPE"), std::vector<long> { long(AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG")) });
    std::vector<long> name = Property(XOf(dialog), "_NET_WM_NAME");
    // The text property arrives with one byte in each element, so narrowing the elements to char
    // gives back the UTF-8 string.
    EXPECT_EQ(std::string(name.begin(), name.end()), "Properties: Resize");
    XSizeHints hints {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(m_driver, XOf(m_main), &hints, &supplied));
    // The minimum size counts only when its flag is set, so the flag is checked before the value.
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_GT(hints.min_width, 1);
    DestroyWindow(dialog);
}

TEST_F(X11DisplayTest, EachXWindowShowsExactlyTheHeadlessRender)
{
    MakeScene();
    EXPECT_TRUE(platform::x11::X11SharedMemoryForTesting()) << "a local server offers shared memory";
    ExpectTheHeadlessRender("");
}

TEST_F(X11DisplayTest, WithoutSharedMemoryPlainRequestsShowTheSamePixels)
{
    // The switch affects only connections opened after it, so it must come before MakeScene, which
    // shows the first window and so opens one.
    platform::x11::X11AllowSharedMemoryForTesting(false);
    MakeScene();
    EXPECT_FALSE(platform::x11::X11SharedMemoryForTesting());
    ExpectTheHeadlessRender("plain_");
    // The setting outlasts the test, so it is put back for the later ones. The checks above are
    // EXPECTs, which let the body reach this line even when they fail.
    platform::x11::X11AllowSharedMemoryForTesting(true);
}

TEST_F(X11DisplayTest, ExposedAreasComeBackFromTheSurfaceWithoutRepainting)
{
    MakeScene();
    // The scene's first paints are already in the log; clearing it here leaves only what covering
    // and uncovering cause.
    Log().clear();
    Window cover = Foreign({ 120, 100, 300, 200 });
    Settle();
    XUnmapWindow(m_driver, cover);
    XSync(m_driver, False);
    Settle();
    EXPECT_EQ(Count(WM_PAINT), 0);
    // The captured part lies wholly under the cover: window point (20, 20) is screen point (120,
    // 100), the cover's corner, and 150 x 80 fits within its 180 x 100.
    const Image shown = Capture(XOf(m_main), 20, 20, 150, 80);
    Image expected;
    expected.width = 150;
    expected.height = 80;
    const Image whole = Surface(m_main);
    for (int y = 20; y < 100; ++y)
        for (int x = 20; x < 170; ++x)
            expected.pixels.push_back(whole.At(x, y));
    EXPECT_EQ(DifferingPixels(shown, expected, 0), 0);
}

TEST_F(X11DisplayTest, AClickOnAnotherProgramsWindowEndsACaptureLoop)
{
    MakeScene();
    Foreign({ 900, 600, 1100, 800 });
    Settle();
    SetCapture(m_popup);
    Settle();
    POINT pressed { -1, -1 };
    // The click is queued to be made from inside the message loop below, as it would reach a
    // running drop-down. The sync after it makes the next pump read the click, which the server
    // has sent by then.
    Idle().Then([&] {
        Click(1000, 700);
        platform::x11::X11SyncForTesting();
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        // Only the press delivered to the capturing popup ends the loop, and it is taken before
        // dispatch. Other messages are dispatched as usual so that the windows keep working
        // meanwhile.
        if (msg.message == WM_LBUTTONDOWN && msg.hwnd == m_popup) {
            pressed = { GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam) };
            break;
        }
        DispatchMessageW(&msg);
    }
    ReleaseCapture();
    RECT r;
    GetWindowRect(m_popup, &r);
    // Client coordinates of the popup, far outside it.
    EXPECT_EQ(pressed.x + r.left + 1, 1000);
    EXPECT_EQ(pressed.y + r.top + 1, 700);
    Settle();
}

TEST_F(X11DisplayTest, FocusOnAnotherProgramDeactivatesAndTheCaptureEnds)
{
    MakeScene();
    SetCapture(m_main);
    Settle();
    Window foreign = Foreign({ 900, 600, 1100, 800 });
    // Cleared after the foreign window is up and before the focus moves, so the counts below
    // belong to the focus change alone.
    Log().clear();
    XSetInputFocus(m_driver, foreign, RevertToParent, CurrentTime);
    Settle();
    const Seen* app = Last(WM_ACTIVATEAPP);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->wParam, WPARAM(FALSE));
    // Exactly one cancel is expected: a second would mean that the loss of focus was handled
    // twice.
    EXPECT_EQ(Count(WM_CANCELMODE, m_main), 1);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    // Back to our window: the program is active again.
    Log().clear();
    XSetInputFocus(m_driver, XOf(m_main), RevertToParent, CurrentTime);
    Settle();
    app = Last(WM_ACTIVATEAPP);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->wParam, WPARAM(TRUE));
    EXPECT_EQ(GetForegroundWindow(), m_main);
}

TEST_F(X11DisplayTest, ButtonsAndTheWheelReachTheWindowUnderThePointer)
{
    MakeScene();
    RECT child;
    GetWindowRect(m_child, &child);
    Log().clear();
    Click(child.left + 30, child.top + 40);
    Click(child.left + 31, child.top + 41, 3);
    // Button 3 is the right one, and the wheel arrives in X as presses of buttons 4 and 5. One
    // press of button 5 must become one negative WHEEL_DELTA.
    Click(child.left + 31, child.top + 41, 5); // a notch towards the user
    Settle();
    const Seen* down = Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->window, m_child);
    POINT client { child.left + 30, child.top + 40 };
    // The expected position comes from the layer's own conversion, which takes off the child's
    // one-pixel border: 30 and 40 pixels into the window are client point (29, 39).
    ScreenToClient(m_child, &client);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), client.x);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), client.y);
    ASSERT_NE(Last(WM_RBUTTONUP), nullptr);
    EXPECT_EQ(Last(WM_RBUTTONUP)->window, m_child);
    const Seen* wheel = Last(WM_MOUSEWHEEL);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -WHEEL_DELTA);
}

TEST_F(X11DisplayTest, ThePopupNeverTakesTheFocus)
{
    MakeScene();
    // The main window must be in front to begin with, or finding it there after the click would
    // prove nothing.
    ASSERT_EQ(GetForegroundWindow(), m_main);
    Click(250, 350); // on the popup
    Settle();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_driver, &focus, &revert);
    // The focus is checked on the server and in the layer, because either one could move without
    // the other.
    EXPECT_EQ(focus, XOf(m_main));
    EXPECT_EQ(GetForegroundWindow(), m_main);
}

TEST_F(X11DisplayTest, WmDeleteWindowReachesWmClose)
{
    MakeScene();
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = XOf(m_main);
    e.xclient.message_type = AtomNamed("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(AtomNamed("WM_DELETE_WINDOW"));
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is how a close request gets to the back end.
    XSendEvent(m_driver, XOf(m_main), False, NoEventMask, &e);
    Settle();
    EXPECT_EQ(Count(WM_CLOSE, m_main), 1);
    // SceneProc logs WM_CLOSE and passes it on, and DefWindowProcW then destroys the window.
    // TearDown finds the handle dead and skips it.
    EXPECT_FALSE(IsWindow(m_main)) << "the default procedure destroys it";
    Settle();
}

TEST_F(X11DisplayTest, PingIsAnsweredToTheRoot)
{
    MakeScene();
    // The answer is sent to the root window, so this client has to select for it there before the
    // ping goes out; a later selection would miss it.
    XSelectInput(m_driver, DefaultRootWindow(m_driver), SubstructureNotifyMask);
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = XOf(m_main);
    e.xclient.message_type = AtomNamed("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(AtomNamed("_NET_WM_PING"));
    // The answer carries the ping's data back, so this number tells it apart from other client
    // messages. The loop below goes through every waiting one instead of judging by the first.
    e.xclient.data.l[1] = 1234;
    e.xclient.data.l[2] = long(XOf(m_main));
    XSendEvent(m_driver, XOf(m_main), False, NoEventMask, &e);
    Settle();
    XEvent reply {};
    bool answered = false;
    while (XCheckTypedEvent(m_driver, ClientMessage, &reply))
        answered = answered || (reply.xclient.window == DefaultRootWindow(m_driver) && reply.xclient.data.l[1] == 1234);
    EXPECT_TRUE(answered);
}

TEST_F(X11DisplayTest, ACaptionDragMovesTheWindowOnTheServer)
{
    MakeScene();
    ShowWindow(m_popup, SW_HIDE);
    Settle();
    RECT before;
    GetWindowRect(m_main, &before);
    const int x = before.left + 60, y = before.top + 12; // on the caption
    MoveTo(x, y);
    Button(1, true);
    MoveTo(x + 40, y + 20);
    // Both moves are measured from the starting point, so the drag totals (80, 50) and not the sum
    // of the steps: the window goes from (100, 80) to (180, 130).
    MoveTo(x + 80, y + 50);
    Button(1, false);
    Settle();
    RECT after;
    GetWindowRect(m_main, &after);
    EXPECT_EQ(after.left, before.left + 80);
    EXPECT_EQ(after.top, before.top + 50);
    const RECT g = Geometry(XOf(m_main));
    EXPECT_EQ(g.left, after.left);
    EXPECT_EQ(g.top, after.top);
}

TEST_F(X11DisplayTest, KeysFollowTheLayoutSetWithSetxkbmap)
{
    MakeScene();
    // The layout is changed by a separate program, as a user would do it. Settling afterwards lets
    // the back end take in the new keyboard description before the next key is pressed.
    auto layout = [&](const char* name) {
        const std::string command = "setxkbmap -display " + m_displayName + " " + name;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Settle();
    };
    // Returns the character and the virtual key of a single tap, with 0 for one that did not come.
    // The log is cleared first so that an earlier key cannot answer for this one.
    auto typed = [&](unsigned keycode) {
        Log().clear();
        Tap(keycode);
        Settle();
        const Seen* c = Last(WM_CHAR);
        const Seen* k = Last(WM_KEYDOWN);
        return std::make_pair(c ? char16_t(c->wParam) : u'\0', k ? int(k->wParam) : 0);
    };
    layout("us");
    EXPECT_EQ(typed(29), std::make_pair(u'y', int('Y')));
    layout("de");
    EXPECT_EQ(typed(29), std::make_pair(u'z', int('Z'))) << "the German layout swaps Y and Z";
    // Key code 47 is key number 39, the semicolon's place on a US keyboard. The German symbol
    // there has no virtual key of its own in the translation, which falls back to the position,
    // while the text still follows the layout.
    EXPECT_EQ(typed(47).first, u'\u00F6');
    layout("us");
    EXPECT_EQ(typed(47).first, u';');
}

TEST_F(X11DisplayTest, WithoutACompositingManagerLayeredWindowsFallBack)
{
    HMODULE user = GetModuleHandleW(u"USER32.DLL");
    // Looked up before any window shows, so there is no connection yet and the export is present.
    // The same lookup after MakeScene has to fail, so the answer depends on when the caller asks.
    ASSERT_NE(GetProcAddress(user, "UpdateLayeredWindow"), nullptr) << "headless, layered windows blend";
    MakeScene();
    EXPECT_FALSE(platform::x11::X11PerPixelAlphaForTesting());
    user = GetModuleHandleW(u"USER32.DLL");
    EXPECT_EQ(GetProcAddress(user, "UpdateLayeredWindow"), nullptr) << "callers see it missing and draw solid shadows";
    EXPECT_NE(GetProcAddress(user, "SetLayeredWindowAttributes"), nullptr);
}

TEST_F(X11DisplayTest, CursorsBecomeArgbCursorsWithTheirHotSpots)
{
    // The arrow: a black body ringed white, clear around, its tip the hot spot.
    const platform::x11::CursorImage arrow = platform::x11::CursorToArgb(LoadCursorW(nullptr, IDC_ARROW));
    ASSERT_EQ(arrow.pixels.size(), size_t(arrow.width) * size_t(arrow.height));
    int opaqueBlack = 0, opaqueWhite = 0, clear = 0, other = 0;
    for (unsigned p : arrow.pixels) {
        // Pixels are 0xAARRGGBB, so these two values are fully opaque black and white, and 0 is
        // fully transparent.
        if (p == 0xFF000000u)
            ++opaqueBlack;
        else if (p == 0xFFFFFFFFu)
            ++opaqueWhite;
        else if (p == 0)
            ++clear;
        else
            ++other;
    }
    EXPECT_GT(opaqueBlack, 0);
    EXPECT_GT(opaqueWhite, 0);
    EXPECT_GT(clear, opaqueBlack + opaqueWhite);
    EXPECT_EQ(other, 0) << "a two-colour cursor has no partial pixels";
    EXPECT_EQ(arrow.pixels[size_t(arrow.hot.y) * size_t(arrow.width) + size_t(arrow.hot.x)] >> 24, 0xFFu) << "the hot spot is on the shape";
    // Shown over our windows, the server takes every system cursor.
    MakeScene();
    for (LPCWSTR id : { IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_SIZEALL, IDC_HAND, IDC_NO }) {
        SetCursor(LoadCursorW(nullptr, id));
        Settle();
        // Builds the cursor a second time on the test's own connection, because the value returned
        // there shows directly whether an X cursor could be made for this shape.
        EXPECT_NE(platform::x11::MakeXCursor(m_driver, LoadCursorW(nullptr, id)), Cursor(None));
    }
}

TEST_F(X11DisplayTest, AWindowRegionShapesTheXWindow)
{
    MakeScene();
    // An L: the full width for 60 rows, then only the left half.
    HRGN shape = CreateRectRgn(0, 0, 200, 60);
    HRGN foot = CreateRectRgn(0, 60, 100, 120);
    CombineRgn(shape, shape, foot, RGN_OR);
    DeleteObject(foot);
    // The window takes ownership of the region, so `shape` is not deleted here. `foot` was only
    // copied from by CombineRgn and had to be deleted.
    SetWindowRgn(m_popup, shape, TRUE);
    Settle();
    // Asks the server for the window's bounding shape as a list of rectangles and tests the point
    // against each, right and bottom edges excluded. In the L, (150, 30) lies in the wide part,
    // (50, 90) in the foot, and (150, 90) in neither.
    auto shaped = [&](int x, int y) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(m_driver, XOf(m_popup), ShapeBounding, &count, &ordering);
        bool in = false;
        for (int i = 0; i < count; ++i)
            in = in || (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y && y < rects[i].y + rects[i].height);
        XFree(rects);
        return in;
    };
    EXPECT_TRUE(shaped(150, 30));
    EXPECT_TRUE(shaped(50, 90));
    EXPECT_FALSE(shaped(150, 90)) << "cut away";
    // Where the region cuts the popup, the main window shows through, as in the headless render.
    RECT r;
    GetWindowRect(m_popup, &r);
    // The lower edge is cut at 380, where the main window ends: below it the popup has only the
    // root behind it, and that is black on the server but coloured in the headless render.
    const RECT area { r.left, r.top, r.left + 200, std::min<LONG>(r.top + 120, 380) };
    const Image root = Capture(DefaultRootWindow(m_driver), int(area.left), int(area.top), int(area.right - area.left),
        int(area.bottom - area.top));
    const Image headless = Headless(area);
    WritePng("shaped_x11.png", root);
    EXPECT_EQ(DifferingPixels(root, headless, 0), 0);

    SetWindowRgn(m_popup, nullptr, TRUE);
    Settle();
    EXPECT_TRUE(shaped(150, 90)) << "no region: the whole rectangle again";
}

TEST_F(X11DisplayTest, TheWindowsIconsBecomeItsNetWmIcon)
{
    MakeScene();
    auto makeIcon = [](int size, DWORD top, DWORD bottom) {
        std::vector<DWORD> bits(size_t(size) * size_t(size));
        // Alpha is set to opaque in every pixel and the halves differ in colour, so a picture
        // turned upside down or with swapped channels would be noticed.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                bits[size_t(y) * size_t(size) + size_t(x)] = 0xFF000000u | (y < size / 2 ? top : bottom);
        std::vector<BYTE> mask(size_t(size) * size_t(size) / 8, 0);
        ICONINFO info {};
        info.fIcon = TRUE;
        info.hbmColor = CreateBitmap(size, size, 1, 32, bits.data());
        info.hbmMask = CreateBitmap(size, size, 1, 1, mask.data());
        HICON icon = CreateIconIndirect(&info);
        // CreateIconIndirect makes its own copies of the bitmaps, so these are the caller's to
        // delete.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        return icon;
    };
    HICON big = makeIcon(32, 0xFF0000, 0x0000FF);
    HICON small = makeIcon(16, 0x00FF00, 0xFFFF00);
    SendMessageW(m_main, WM_SETICON, ICON_BIG, LPARAM(big));
    SendMessageW(m_main, WM_SETICON, ICON_SMALL, LPARAM(small));
    Settle();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(m_driver, XOf(m_main), AtomNamed("_NET_WM_ICON"), 0, 1 << 16, False, XA_CARDINAL, &type,
                  &format, &count, &after, &data),
        Success);
    ASSERT_NE(data, nullptr);
    // Xlib returns 32-bit property data as an array of C longs, even where a long has 64 bits, so
    // the data is read as longs and the colours are masked to 32 bits below.
    const std::vector<long> values(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
    // Each icon is its width, its height and then its pixels: 2 + 1024 for the big one and 2 + 256
    // for the small one, 1284 values in all.
    ASSERT_EQ(values.size(), size_t(2 + 32 * 32 + 2 + 16 * 16));
    EXPECT_EQ(values[0], 32);
    EXPECT_EQ(values[1], 32);
    EXPECT_EQ(values[2] & 0xFFFFFFFF, 0xFFFF0000) << "opaque red at the top";
    // Index 2 + 31 * 32 = 994 is the first pixel of the last row, past the two size values.
    EXPECT_EQ(values[2 + 31 * 32] & 0xFFFFFFFF, 0xFF0000FF) << "opaque blue at the bottom";
    const size_t second = 2 + 32 * 32;
    EXPECT_EQ(values[second], 16);
    EXPECT_EQ(values[second + 2] & 0xFFFFFFFF, 0xFF00FF00);

    // Without icons of its own, the property goes.
    SendMessageW(m_main, WM_SETICON, ICON_BIG, 0);
    // Both icons have to be taken away before the property can go, and only after that are they
    // destroyed, so the window never holds a dead handle.
    SendMessageW(m_main, WM_SETICON, ICON_SMALL, 0);
    Settle();
    EXPECT_TRUE(Property(XOf(m_main), "_NET_WM_ICON").empty());
    DestroyIcon(big);
    DestroyIcon(small);
}

TEST_F(X11DisplayTest, MonitorsComeFromTheXScreen)
{
    // Two monitors side by side on the server, the right one primary. The left one takes the
    // server's output, so the output's own monitor gives way to the two.
    Window root = DefaultRootWindow(m_driver);
    XRRScreenResources* resources = XRRGetScreenResources(m_driver, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GT(resources->noutput, 0);
    RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    // Defines a 640 x 1024 monitor on the server with its left edge at `x`. The name is an atom,
    // and only the monitor that is not primary is given the output.
    auto monitor = [&](const char* name, int x, bool primary) {
        XRRMonitorInfo info {};
        if (!primary) {
            info.noutput = 1;
            info.outputs = &output;
        }
        info.name = AtomNamed(name);
        info.primary = primary ? True : False;
        info.x = x;
        info.y = 0;
        info.width = 640;
        info.height = 1024;
        info.mwidth = 170;
        info.mheight = 270;
        XRRSetMonitor(m_driver, root, &info);
    };
    monitor("LEFT", 0, false);
    monitor("RIGHT", 640, true);
    XSync(m_driver, False);
    // The monitors were added after the back end had read the screen, and no connection is open to
    // tell it of them. Showing the scene opens one, and the count becomes 2.
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1) << "as the screen was when the back end came";
    MakeScene();
    ASSERT_TRUE(platform::x11::X11ConnectedForTesting());
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640) << "the primary monitor's width";
    MONITORINFO info {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT { 100, 500 }, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcMonitor.left, 0);
    EXPECT_EQ(info.rcMonitor.right, 640);
    EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, 0u);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT { 1000, 500 }, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcMonitor.left, 640);
    EXPECT_EQ(info.rcWork.right, 1280);
    EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, MONITORINFOF_PRIMARY);
    // A window manager's work area leaves its panel out.
    const long work[4] = { 0, 0, 1280, 990 };
    // Replaces the root's work area while the program runs, so Settle must bring the change in.
    // The lower 34 of 1024 rows are taken off the work area; the monitor itself keeps its full
    // height.
    XChangeProperty(m_driver, root, AtomNamed("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(work), 4);
    Settle();
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT { 1000, 500 }, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcWork.bottom, 990);
    EXPECT_EQ(info.rcMonitor.bottom, 1024);
}

namespace {

// A laptop's screen, no window manager.
class X11LaptopScreenTest : public X11DisplayTest {
public:
    // Set in the constructor because that runs before SetUp, so the size is in place when the
    // fixture starts up.
    X11LaptopScreenTest() { m_screen = "1366x768x24"; }
};

} // namespace

// Windows are laid out and placed before the first one shows, which opens the connection:
// they see the screen they will show on, not a default one.
TEST_F(X11LaptopScreenTest, TheScreenIsKnownBeforeTheFirstWindowShows)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    RECT work {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1366);
    EXPECT_EQ(work.bottom, 768);
    // Shown minimised first, with no window manager to take it: it waits as a caption along the
    // bottom of this screen.
    HWND window = Make(WS_OVERLAPPEDWINDOW, { 100, 100, 500, 400 }, RGB(250, 250, 240));
    ASSERT_NE(window, nullptr);
    // Creating the window placed it by the screen read earlier, without a connection; only showing
    // it opens one.
    EXPECT_FALSE(platform::x11::X11ConnectedForTesting());
    ShowWindow(window, SW_SHOWMINNOACTIVE);
    Settle();
    ASSERT_TRUE(platform::x11::X11ConnectedForTesting());
    RECT r {};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 768);
    // The layer and the server must agree on the place, so a caption moved only in the layer's own
    // records would fail here.
    const RECT onServer = Geometry(XOf(window));
    EXPECT_EQ(onServer.left, 0);
    EXPECT_EQ(onServer.bottom, 768);
    DestroyWindow(window);
    Settle();
}

TEST_F(X11DisplayTest, TheCaretBlinksOnTheServerAsInTheHeadlessRender)
{
    MakeScene();
    ASSERT_TRUE(CreateCaret(m_child, nullptr, 2, 16));
    SetCaretPos(20, 30);
    ShowCaret(m_child);
    Settle();
    POINT at { 20, 30 };
    ClientToScreen(m_child, &at);
    // The area starts 6 pixels left of the caret and 4 above it, so the caret's corner is at image
    // point (6, 4), and at (26, 4) once it has moved 20 to the right.
    const RECT area { at.x - 6, at.y - 4, at.x + 40, at.y + 20 };
    auto shown = [&] {
        return Capture(DefaultRootWindow(m_driver), int(area.left), int(area.top), int(area.right - area.left),
            int(area.bottom - area.top));
    };
    // The headless screen with the caret drawn in. Headless(area) leaves the caret out, so
    // comparing with both shows that the caret is there and that nothing else differs.
    auto withCaret = [&] {
        Image out;
        out.width = int(area.right - area.left);
        out.height = int(area.bottom - area.top);
        CaptureScreen(area, out.pixels, true);
        return out;
    };
    // Visible first: inverted pixels where the caret is, exactly as the headless screen has them.
    Image now = shown();
    WritePng("caret_on_x11.png", now);
    EXPECT_EQ(DifferingPixels(now, withCaret(), 0), 0);
    EXPECT_EQ(DifferingPixels(now, Headless(area), 0), 2 * 16) << "the caret's 2 x 16 pixels";

    // Half a period on, dark; then back.
    Clock().Advance(GetCaretBlinkTime());
    Settle();
    now = shown();
    EXPECT_EQ(DifferingPixels(now, Headless(area), 0), 0) << "the dark half shows the window's own pixels";
    Clock().Advance(GetCaretBlinkTime());
    Settle();
    EXPECT_EQ(DifferingPixels(shown(), withCaret(), 0), 0);
    EXPECT_EQ(DifferingPixels(shown(), Headless(area), 0), 2 * 16);

    // Moved: the old place shows clean, the new one the caret.
    SetCaretPos(40, 30);
    Settle();
    now = shown();
    EXPECT_EQ(DifferingPixels(now, withCaret(), 0), 0);
    // Checks one pixel at the old place and one at the new: the first must be the window's own
    // again, the second must still be inverted.
    EXPECT_EQ(now.At(6, 4), Headless(area).At(6, 4));
    EXPECT_NE(now.At(26, 4), Headless(area).At(26, 4));
    DestroyCaret();
    Settle();
    EXPECT_EQ(DifferingPixels(shown(), Headless(area), 0), 0);
}

TEST(X11DisplayStart, AWindowedStartWithoutADisplaySaysSoAndFails)
{
    // The block runs in a child process, so the changed DISPLAY and the installed back end do not
    // reach the other tests. Getting past the ShowWindow pump would end with status 0, not 2, and
    // fail the test.
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", ":9876", 1);
            platform::x11::UseX11Display();
            WNDCLASSEXW c {};
            c.cbSize = sizeof c;
            c.lpfnWndProc = DefWindowProcW;
            c.lpszClassName = u"NoDisplay";
            RegisterClassExW(&c);
            HWND w = CreateWindowExW(0, u"NoDisplay", u"x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); // no window shown: no display needed
            ShowWindow(w, SW_SHOW);
            PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
            std::exit(0);
        },
        ::testing::ExitedWithCode(platform::x11::kNoDisplayExitCode), "cannot open the X display \":9876\"");
}

TEST(X11DisplayStart, WithoutAShownWindowNoDisplayIsNeeded)
{
    // The exit status carries the answer out of the child process: 1 if pumping messages opened a
    // connection, 0 if it did not.
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", ":9876", 1);
            platform::x11::UseX11Display();
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
            std::exit(platform::x11::X11ConnectedForTesting() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace xvfb_test
