/*
 * Checks how windows are measured, moved, stacked, minimised, mirrored and hit-tested, by calling
 * the window functions and reading back rectangles, styles and z-order. Where messages matter, the
 * tests read TheSpy, which records pairs of window name and message in order of arrival and can
 * run a handler for one window. That record keeps growing, so it is cleared just before the call
 * being measured. Expected rectangles are in screen coordinates unless they come from
 * GetClientRect or have been mapped to a parent first.
 */
#include "WindowTestSupport.h"

#include "platform/gdi/DesktopSettings.h"

#include <algorithm>

using namespace window_test;

namespace {

using GeometryTest = WindowTest;

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Prints the four edges when the comparison fails. `actual` is evaluated again for that text, so
// pass a plain variable and not a call.
#define EXPECT_RECT(actual, l, t, r, b) EXPECT_TRUE(Same(actual, RECT { l, t, r, b })) \
    << (actual).left << "," << (actual).top << "," << (actual).right << "," << (actual).bottom

TEST_F(GeometryTest, FramesClientAreasAndCoordinateMapping)
{
    // Sizing frame 4 and caption 19; a child with a client edge of 2.
    HWND top = Make(u"T", WS_OVERLAPPEDWINDOW, 100, 50, 300, 200);
    HWND child = Make(u"C", WS_CHILD, 10, 20, 50, 30, top, WS_EX_CLIENTEDGE);
    RECT r;
    GetClientRect(top, &r);
    // The width loses two frames, 300 - 8 = 292; the height loses two frames and the caption, 200
    // - 8 - 19 = 173.
    EXPECT_RECT(r, 0, 0, 292, 173);
    GetWindowRect(child, &r);
    // The parent's client area starts at 104,73 on the screen, so the child at 10,20 lands on
    // 114,93 and keeps its full 50 by 30.
    EXPECT_RECT(r, 114, 93, 164, 123);
    GetClientRect(child, &r);
    EXPECT_RECT(r, 0, 0, 46, 26);
    POINT p { 0, 0 };
    ClientToScreen(child, &p);
    // The child's client origin lies inside its edge of 2: 114 + 2 and 93 + 2. Taking away the
    // parent's origin 104,73 then gives 12,22.
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 95);
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 22);
    POINT pts[2] = { { 0, 0 }, { 5, 5 } };
    // The return value packs the shift that was applied, x in the low word and y in the high word.
    // The casts to short keep a negative shift negative.
    const int moved = MapWindowPoints(child, top, pts, 2);
    EXPECT_EQ(short(LOWORD(DWORD(moved))), 12);
    EXPECT_EQ(short(HIWORD(DWORD(moved))), 22);
    RECT adjusted { 0, 0, 292, 173 };
    AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
    // The reverse of the first check: a client area of 292 by 173 grows back to an outer size of
    // 300 by 200.
    EXPECT_RECT(adjusted, -4, -23, 296, 177);
}

TEST_F(GeometryTest, SetWindowPosFlagsTable)
{
    HWND top = Make(u"T", WS_POPUP, 0, 0, 400, 400);
    HWND w = Make(u"W", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, top);
    // One call and its outcome. The three flags tell whether WM_MOVE, WM_SIZE and WM_NCCALCSIZE
    // are each expected once or not at all.
    struct Case {
        const char* what;
        int x, y, cx, cy;
        UINT flags;
        RECT expected; // in the parent's client
        bool move, size, calc;
    };
    // The rows act on the same window one after another, so their order matters. "size only"
    // ignores 99,99 and keeps 20,30 from the row before, giving 80,70 as the far corner; "same
    // place" is a no-op only because "both" ran first.
    const Case cases[] = {
        { "move only", 20, 30, 1, 1, SWP_NOSIZE | SWP_NOZORDER, { 20, 30, 120, 80 }, true, false, false },
        { "size only", 99, 99, 60, 40, SWP_NOMOVE | SWP_NOZORDER, { 20, 30, 80, 70 }, false, true, true },
        { "both", 0, 0, 10, 10, SWP_NOZORDER, { 0, 0, 10, 10 }, true, true, true },
        { "same place", 0, 0, 10, 10, SWP_NOZORDER, { 0, 0, 10, 10 }, false, false, false },
        { "frame changed", 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED, { 0, 0, 10, 10 }, false, false, true },
        { "neither", 5, 5, 5, 5, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, { 0, 0, 10, 10 }, false, false, false },
    };
    for (const Case& c : cases) {
        TheSpy().seen.clear();
        EXPECT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags)) << c.what;
        RECT r;
        GetWindowRect(w, &r);
        // A RECT is two points in memory, so both corners are mapped from the screen to the parent
        // in one call.
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(Same(r, c.expected)) << c.what;
        auto count = [&](UINT m) { return std::count_if(TheSpy().seen.begin(), TheSpy().seen.end(), [&](auto& e) { return e.second == m; }); };
        // This pair is sent even when nothing changes, as in "neither"; only the messages below
        // depend on the outcome.
        EXPECT_EQ(count(WM_WINDOWPOSCHANGING), 1) << c.what;
        EXPECT_EQ(count(WM_WINDOWPOSCHANGED), 1) << c.what;
        EXPECT_EQ(count(WM_MOVE), c.move ? 1 : 0) << c.what;
        EXPECT_EQ(count(WM_SIZE), c.size ? 1 : 0) << c.what;
        EXPECT_EQ(count(WM_NCCALCSIZE), c.calc ? 1 : 0) << c.what;
    }
}

TEST_F(GeometryTest, PosChangingMayEditTheRecordUnlessNotSent)
{
    HWND w = Make(u"W", WS_POPUP, 0, 0, 100, 100);
    // The handler changes the record through the pointer and gives no answer of its own, so the
    // edit alone is what affects the size.
    TheSpy().handlers[w] = [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_WINDOWPOSCHANGING)
            reinterpret_cast<WINDOWPOS*>(l)->cx = 77;
        return std::nullopt;
    };
    SetWindowPos(w, nullptr, 0, 0, 200, 50, SWP_NOMOVE | SWP_NOZORDER);
    RECT r;
    GetWindowRect(w, &r);
    // The width asked for was 200 and the handler made it 77; the height it left alone is still
    // 50.
    EXPECT_EQ(r.right - r.left, 77);
    EXPECT_EQ(r.bottom - r.top, 50);
    // Without WM_WINDOWPOSCHANGING the handler gets no chance to edit, so the full 200 goes
    // through.
    SetWindowPos(w, nullptr, 0, 0, 200, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOSENDCHANGING);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 200);
}

TEST_F(GeometryTest, DeferredPositionsApplyInOrderAndMergePerWindow)
{
    HWND top = Make(u"T", WS_POPUP, 0, 0, 400, 400);
    HWND a = Make(u"A", WS_CHILD, 0, 0, 10, 10, top);
    HWND b = Make(u"B", WS_CHILD, 0, 0, 10, 10, top);
    HDWP d = BeginDeferWindowPos(2);
    // The handle is taken from the return value each time, since adding an entry may give back a
    // different one.
    d = DeferWindowPos(d, a, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    d = DeferWindowPos(d, b, nullptr, 50, 60, 70, 80, SWP_NOZORDER);
    // The second entry for `a` sizes without moving, while the first moved without sizing. Merged
    // they give 5,6 with 30 by 40, so the far corner is 35,46.
    d = DeferWindowPos(d, a, nullptr, 0, 0, 30, 40, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_NE(d, nullptr);
    TheSpy().seen.clear();
    EXPECT_TRUE(EndDeferWindowPos(d));
    std::vector<std::string> order;
    for (auto& e : TheSpy().seen)
        if (e.second == WM_WINDOWPOSCHANGED)
            order.push_back(e.first);
    // Three entries give two notifications: `a` is told once, in the place of its first entry.
    EXPECT_EQ(order, (std::vector<std::string> { "A", "B" }));
    RECT r;
    GetWindowRect(a, &r);
    EXPECT_RECT(r, 5, 6, 35, 46);
    GetWindowRect(b, &r);
    EXPECT_RECT(r, 50, 60, 120, 140);
    EXPECT_FALSE(EndDeferWindowPos(d)); // spent
}

// Walks the top-level windows from the top of the z-order to the bottom, hidden ones included.
std::vector<HWND> TopLevels()
{
    std::vector<HWND> out;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        out.push_back(h);
    return out;
}

TEST_F(GeometryTest, ZOrderKeepsTheTopmostBandAndOwnedWindowsAboveTheirOwner)
{
    HWND a = Make(u"A", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    HWND b = Make(u"B", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { b, a }));
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(DWORD(GetWindowLongW(a, GWL_EXSTYLE)) & WS_EX_TOPMOST, WS_EX_TOPMOST);
    HWND c = Make(u"C", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    // A new window goes to the top of the ordinary band, which is still below the topmost `a`.
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { a, c, b }));
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { a, b, c }));
    SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); // "after" a topmost window: stays in its band
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { a, b, c }));
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // On leaving the topmost band `a` goes to the head of the ordinary one, so the order stays as
    // it was and only the style bit changes.
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { a, b, c }));
    EXPECT_EQ(DWORD(GetWindowLongW(a, GWL_EXSTYLE)) & WS_EX_TOPMOST, 0u);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { b, c, a }));

    HWND owned = Make(u"O", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, c);
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { owned, b, c, a }));
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Raising the owner takes its owned window along, so `owned` stays directly above `c` instead
    // of being covered by it.
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { owned, c, b, a }));
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The first call gives a, owned, c, b. Putting `c` after `b` then moves the pair down
    // together, with `owned` still on top of its owner.
    EXPECT_EQ(TopLevels(), (std::vector<HWND> { a, b, owned, c }));
}

TEST_F(GeometryTest, WithoutATaskbarMinimisedWindowsWaitAlongTheBottomOfTheWorkArea)
{
    SetMinimizedWindowsHidden(false);
    HWND a = Make(u"A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300, 200);
    HWND b = Make(u"B", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 60, 300, 200);
    ShowWindow(a, SW_MINIMIZE);
    ShowWindow(b, SW_MINIMIZE);
    // Put back before the checks: `a` and `b` keep the places they were given, and the last part
    // of the test needs the hidden kind.
    SetMinimizedWindowsHidden(true);
    const RECT work = CurrentSystemModel().monitors.front().work;
    // A minimised window is a caption with a frame above and below; with a caption of 19 and a
    // frame of 4 that makes 27.
    const LONG height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    RECT r;
    GetWindowRect(a, &r);
    // Each minimised window takes a slot 160 wide from the left edge, in the order of minimising,
    // so `b` starts where `a` ends.
    EXPECT_RECT(r, work.left, work.bottom - height, work.left + 160, work.bottom);
    GetWindowRect(b, &r);
    EXPECT_RECT(r, work.left + 160, work.bottom - height, work.left + 320, work.bottom);
    ShowWindow(a, SW_RESTORE);
    GetWindowRect(a, &r);
    EXPECT_RECT(r, 40, 30, 340, 230);
    // With a taskbar they go off the screen.
    HWND c = Make(u"C", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    ShowWindow(c, SW_MINIMIZE);
    GetWindowRect(c, &r);
    EXPECT_EQ(r.left, -32000);
    EXPECT_EQ(r.top, -32000);
}

TEST_F(GeometryTest, MaximiseMinimiseRestoreAndPlacementRoundTrip)
{
    HWND w = Make(u"W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300, 200);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    RECT r;
    GetWindowRect(w, &r);
    const RECT work = CurrentSystemModel().monitors.front().work;
    // A maximised window overhangs the work area by its frame of 4 on each side, which puts the
    // client area flush with the edges.
    EXPECT_RECT(r, work.left - 4, work.top - 4, work.right + 4, work.bottom + 4);
    WINDOWPLACEMENT p {};
    p.length = sizeof(p);
    ASSERT_TRUE(GetWindowPlacement(w, &p));
    EXPECT_EQ(p.showCmd, UINT(SW_SHOWMAXIMIZED));
    // The normal position is remembered while maximised: 40 + 300 and 30 + 200.
    EXPECT_RECT(p.rcNormalPosition, 40, 30, 340, 230);
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    GetWindowPlacement(w, &p);
    EXPECT_EQ(p.showCmd, UINT(SW_SHOWMINIMIZED));
    EXPECT_EQ(p.flags & WPF_RESTORETOMAXIMIZED, WPF_RESTORETOMAXIMIZED);
    ShowWindow(w, SW_RESTORE); // back to maximised, as it was before minimising
    EXPECT_TRUE(IsZoomed(w));
    // The first restore only undid the minimising, so a second is needed to reach the normal
    // rectangle.
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_RECT(r, 40, 30, 340, 230);

    WINDOWPLACEMENT stored {};
    stored.length = sizeof(stored);
    stored.showCmd = SW_SHOWNORMAL;
    stored.rcNormalPosition = { 10, 20, 210, 170 };
    EXPECT_TRUE(SetWindowPlacement(w, &stored));
    GetWindowRect(w, &r);
    EXPECT_RECT(r, 10, 20, 210, 170);
    // A length that does not match the structure makes the call fail.
    stored.length = 40;
    EXPECT_FALSE(SetWindowPlacement(w, &stored));
    stored.length = sizeof(stored);
    stored.showCmd = SW_SHOWMAXIMIZED;
    stored.rcNormalPosition = { 1, 2, 201, 152 };
    // Maximises and stores a new normal rectangle at the same time; the restore below brings that
    // rectangle out.
    SetWindowPlacement(w, &stored);
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_RECT(r, 1, 2, 201, 152);
    TheSpy().seen.clear();
    // The return value tells whether the window was visible before the call, so hiding it twice
    // gives true and then false.
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(ShowWindow(w, SW_HIDE));
}

TEST_F(GeometryTest, MirroredParentMeasuresChildrenFromItsRightEdge)
{
    HWND top = Make(u"T", WS_POPUP, 100, 100, 200, 100, nullptr, WS_EX_LAYOUTRTL);
    HWND child = Make(u"C", WS_CHILD, 10, 5, 50, 20, top);
    EXPECT_EQ(DWORD(GetWindowLongW(child, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL); // inherited
    RECT r;
    GetWindowRect(child, &r);
    // The parent's right edge is at 300. The child's x of 10 counts leftwards from there, so it
    // spans 300 - 10 - 50 = 240 to 290.
    EXPECT_RECT(r, 240, 105, 290, 125);
    // Back into the parent's client coordinates: left stays left.
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
    // Mirroring turns 240 into 60 and 290 into 10, which would leave left greater than right;
    // mapping exactly two points swaps them back.
    EXPECT_RECT(r, 10, 5, 60, 25);
    POINT p { 0, 0 };
    ClientToScreen(top, &p);
    // The client origin of a mirrored window is its right edge, 100 + 200.
    EXPECT_EQ(p.x, 300);
    // Resizing the parent keeps the child's distance from the right edge.
    SetWindowPos(top, nullptr, 0, 0, 300, 100, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(child, &r);
    // The right edge is now at 400, so the child follows it to 340 through 390 although it was not
    // moved itself.
    EXPECT_RECT(r, 340, 105, 390, 125);
    POINT hit { 345, 110 };
    // Both windows were made without WS_VISIBLE, and WindowFromPoint passes over hidden windows.
    ShowWindow(top, SW_SHOWNA);
    ShowWindow(child, SW_SHOWNA);
    EXPECT_EQ(WindowFromPoint(hit), child);
    // The point is in the parent's mirrored client coordinates, where the child covers 10 to 60
    // across and 5 to 25 down.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT { 15, 10 }), child);
}

TEST_F(GeometryTest, ToolWindowCaptionIsHitOnlyWhereItIsDrawn)
{
    // Sizing frame 4 and the small caption 15, then a menu bar: its top rows are no caption.
    HWND tool = Make(u"T", WS_OVERLAPPEDWINDOW, 100, 50, 300, 200, nullptr, WS_EX_TOOLWINDOW);
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING, 1, u"File");
    ASSERT_TRUE(SetMenu(tool, bar));
    // Packs a screen point as the message carries it, x in the low word and y in the high word.
    auto hit = [&](int x, int y) { return SendMessageW(tool, WM_NCHITTEST, 0, LPARAM(DWORD(WORD(x)) | (DWORD(WORD(y)) << 16))); };
    EXPECT_EQ(hit(200, 50 + 4 + 5), HTCAPTION);
    // Row 16 below the frame is past the small caption of 15 but would still be inside an ordinary
    // one of 19, so this fails if the wrong caption height is used.
    EXPECT_NE(hit(200, 50 + 4 + 16), HTCAPTION);
}

} // namespace
