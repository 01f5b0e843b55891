/*
 * Exercises CJQResizeDialog on a test desktop: how children, grip, size limits and stored
 * placement follow a change of size. The fixture registers the dialog templates and creates a
 * CWinApp, whose profile holds the saved placements. A test passes a callback to
 * CTestResizeDialog; Create runs OnInitDialog, which calls it to register anchors or restore a
 * placement. The test then notes child rectangles in the dialog's client coordinates, resizes the
 * dialog and compares. Because positions are taken relative to the client area, moving the dialog
 * itself does not disturb the results.
 */
#include "toolkit/controls/Resize.h"

#include "platform/base/Modules.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Cursors.h"
#include "platform/user/Resources.h"
#include "platform/user/screenshot/ScreenshotPng.h"

#include "ResizeTestResources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Takes the setup of each test as a callback, so that no test needs a subclass of its own. The
// callback runs inside Create, when the child windows exist and can be registered.
class CTestResizeDialog : public CJQResizeDialog {
public:
    CTestResizeDialog(UINT id, std::function<void(CTestResizeDialog&)> init = {}, DWORD flags = 0)
        : CJQResizeDialog(id, nullptr, flags), m_init(std::move(init))
    {
    }
    BOOL OnInitDialog() override
    {
        // The base call comes first and registers the grip. That is why the grip is item 0 and a
        // control anchored by the callback follows at index 1.
        CJQResizeDialog::OnInitDialog();
        // An empty callback is allowed and leaves the dialog with what the base class sets up.
        if (m_init)
            m_init(*this);
        return TRUE;
    }
    RECT Child(int id) const
    {
        RECT r {};
        ::GetWindowRect(::GetDlgItem(m_hWnd, id), &r);
        // Converts both corners from screen to client coordinates, so the result can be compared
        // with GetClientRect.
        ScreenToClient(&r);
        return r;
    }
    // The outer size, borders and caption included, which is what SetWindowPos expects in Grow.
    SIZE Size() const
    {
        RECT r;
        GetWindowRect(&r);
        return { r.right - r.left, r.bottom - r.top };
    }
    // Changes the outer size by dx and dy; negative values shrink it. The borders keep their
    // width, so the client area changes by the same amount, and the children's expected offsets
    // can be read straight from the arguments.
    void Grow(int dx, int dy)
    {
        const SIZE s = Size();
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, s.cx + dx, s.cy + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    std::function<void(CTestResizeDialog&)> m_init;
};

class ResizeTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        m_module = platform::modules::Register(u"toolkit_resize_test_module", {});
        std::string message;
        ASSERT_TRUE(platform::resources::RegisterModuleTable(m_module, ResizeTestResources, &message)) << message;
        // Kept so that TearDown can put back whatever was current before the test.
        m_previousModule = AfxGetResourceHandle();
        AfxSetResourceHandle(m_module);
        // StoredPlacement and the dialogs' own saving go through this object's profile, so it has
        // to exist before a dialog restores or saves a placement.
        m_app = std::make_unique<CWinApp>(u"ResizeTests");
        m_app->SetRegistryKey(u"Vornalt Tests");
    }
    void TearDown() override
    {
        // The application object goes first, while the test module is still the current resource
        // source.
        m_app.reset();
        AfxSetResourceHandle(m_previousModule);
        DesktopTest::TearDown();
    }
    // Returns the raw bytes saved for the section, or an empty vector when there is no entry, so a
    // test can tell the two apart by size.
    std::vector<BYTE> StoredPlacement(LPCWSTR section)
    {
        BYTE* data = nullptr;
        UINT size = 0;
        if (!m_app->GetProfileBinary(section, u"WindowPlacement", &data, &size))
            return {};
        std::vector<BYTE> bytes(data, data + size);
        // GetProfileBinary allocates the buffer with new[] and leaves it to the caller, so it is
        // freed once the bytes are copied.
        delete[] data;
        return bytes;
    }
    HMODULE m_module = nullptr;
    HINSTANCE m_previousModule = nullptr;
    std::unique_ptr<CWinApp> m_app;
};

// Adds a separate amount to each edge. Equal pairs such as (5, -3, 5, -3) describe a move, while
// (0, 0, 25, 15) describes a stretch with the upper left corner fixed.
RECT Offset(RECT r, int l, int t, int rr, int b) { return { r.left + l, r.top + t, r.right + rr, r.bottom + b }; }

// Four separate checks show in the output which edge is wrong, and a failure does not stop the
// test.
void ExpectRect(const RECT& actual, const RECT& expected, const char* what)
{
    EXPECT_EQ(actual.left, expected.left) << what;
    EXPECT_EQ(actual.top, expected.top) << what;
    EXPECT_EQ(actual.right, expected.right) << what;
    EXPECT_EQ(actual.bottom, expected.bottom) << what;
}

// The table shows that fractions are carried from one resize to the next. Half of 3 is 1.5 and
// moves the edge by 1; after a second step of 3 the total is 3.0 and the edge has moved by 3,
// where truncating each step would give 1 + 1 = 2. Five steps of 1 make 2.5 and so 2, where
// truncating each would give 0.
TEST_F(ResizeTest, AnchorsMoveEdgesByTheirFractionAndTruncateOnlyWhenApplied)
{
    struct Case {
        const char* name;
        JQ_RESIZERECT anchor;
        std::vector<SIZE> steps; // growth of the dialog, one resize each
        RECT change;             // of the child's edges after all steps
    };
    const Case cases[] = {
        { "pinned", { 0, 0, 0, 0 }, { { 30, 20 } }, { 0, 0, 0, 0 } },
        { "corner", { 1, 1, 1, 1 }, { { 30, 20 } }, { 30, 20, 30, 20 } },
        { "stretch", { 0, 0, 1, 1 }, { { 30, 20 } }, { 0, 0, 30, 20 } },
        { "bottom across", { 0, 1, 1, 1 }, { { 30, 20 } }, { 0, 20, 30, 20 } },
        { "half, first step", { 0.5f, 0, 0.5f, 0 }, { { 3, 0 } }, { 1, 0, 1, 0 } },
        { "half, two steps", { 0.5f, 0, 0.5f, 0 }, { { 3, 0 }, { 3, 0 } }, { 3, 0, 3, 0 } },
        { "half, five ones", { 0.5f, 0.5f, 0.5f, 0.5f }, { { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 } },
          { 2, 2, 2, 2 } },
        { "half, there and back", { 0.5f, 0, 0.5f, 0 }, { { 7, 0 }, { -7, 0 } }, { 0, 0, 0, 0 } },
        { "third", { 0, 0, 1.0f / 3, 0 }, { { 10, 0 }, { 10, 0 } }, { 0, 0, 6, 0 } },
    };
    // A new dialog for each case starts with no anchors and no carried fraction, which matters
    // because registering the same id again adds to its anchors.
    for (const Case& c : cases) {
        CTestResizeDialog dialog(IDD_SIZABLE, [&](CTestResizeDialog& d) {
            d.SetControlAnchors(IDC_HALF, nullptr, c.anchor);
        }, jqResizeNoMinTrackSize);
        ASSERT_TRUE(dialog.Create(IDD_SIZABLE)) << c.name;
        // Read after Create, so the differences below come from the resizes alone.
        const RECT before = dialog.Child(IDC_HALF);
        for (const SIZE& s : c.steps)
            dialog.Grow(s.cx, s.cy);
        ExpectRect(dialog.Child(IDC_HALF), Offset(before, c.change.left, c.change.top, c.change.right, c.change.bottom),
                   c.name);
    }
}

// The second call changes the existing item instead of adding one: (0, 0, 1, 0) plus (0, 0, 0, 1)
// gives (0, 0, 1, 1), and the list then stretches both ways.
TEST_F(ResizeTest, RegisteringAnIdAgainAddsTheAnchors)
{
    CTestResizeDialog dialog(IDD_SIZABLE, [](CTestResizeDialog& d) {
        EXPECT_TRUE(d.SetControlAnchors(IDC_LIST, nullptr, MakeResizeRect(0, 0, 1, 0)));
        EXPECT_TRUE(d.SetControlAnchors(IDC_LIST, nullptr, MakeResizeRect(0, 0, 0, 1)));
    });
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    // Must be an ASSERT, because the next statement reads index 1.
    ASSERT_EQ(dialog.Items().size(), 2u); // the grip and the list
    const JQ_RESIZERECT a = dialog.Items()[1]->m_rcAnchor;
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.right, 1);
    EXPECT_EQ(a.bottom, 1);
    const RECT before = dialog.Child(IDC_LIST);
    dialog.Grow(25, 15);
    ExpectRect(dialog.Child(IDC_LIST), Offset(before, 0, 0, 25, 15), "list");
}

// An unknown id is refused with FALSE, and the item count stays at one, the grip.
TEST_F(ResizeTest, AnIdNamingNoChildAddsNoItem)
{
    CTestResizeDialog dialog(IDD_SIZABLE, [](CTestResizeDialog& d) {
        EXPECT_FALSE(d.SetControlAnchors(4242, nullptr, MakeResizeRect(1, 1, 1, 1)));
    });
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    EXPECT_EQ(dialog.Items().size(), 1u);
    // No check follows; the resize runs the layout once more after the refused registration.
    dialog.Grow(10, 10);
}

// Positions follow from the dialog's initial size, not from its size at registration. The late
// child misses the growth of 40 by 30, and the next resize of 10 by 0 moves it by 40 + 10 = 50
// across and 30 down, level with the child registered from the start.
TEST_F(ResizeTest, AChildRegisteredLateCatchesUpWithTheWholeChange)
{
    CTestResizeDialog dialog(IDD_SIZABLE, [](CTestResizeDialog& d) {
        d.SetControlAnchors(IDC_HALF, nullptr, MakeResizeRect(1, 1, 1, 1));
    });
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    const RECT late = dialog.Child(IDC_LATE);
    const RECT half = dialog.Child(IDC_HALF);
    dialog.Grow(40, 30);
    // An unregistered child stays where the template put it.
    ExpectRect(dialog.Child(IDC_LATE), late, "late, not registered yet");
    ASSERT_TRUE(dialog.SetControlAnchors(IDC_LATE, nullptr, MakeResizeRect(1, 1, 1, 1)));
    dialog.Grow(10, 0);
    ExpectRect(dialog.Child(IDC_LATE), Offset(late, 50, 30, 50, 30), "late");
    ExpectRect(dialog.Child(IDC_HALF), Offset(half, 50, 30, 50, 30), "half");
}

TEST_F(ResizeTest, TheGripSitsInTheCornerAndFollowsIt)
{
    CTestResizeDialog dialog(IDD_SIZABLE);
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    HWND grip = ::GetDlgItem(dialog.m_hWnd, JQ_IDC_SIZEICON);
    ASSERT_TRUE(::IsWindow(grip));
    // The whole style word is compared, so an extra bit fails the test as surely as a lost one.
    EXPECT_EQ(DWORD(::GetWindowLongPtrW(grip, GWL_STYLE)), 0x50000010u);
    EXPECT_TRUE(dialog.GetStyle() & WS_CLIPCHILDREN);
    EXPECT_TRUE(dialog.m_nFlags & CWnd::WF_TOOLTIPS) << "the dialog's children may have tooltips";
    RECT client;
    dialog.GetClientRect(&client);
    // The grip has the size of a scroll bar corner and stays one pixel off the right and bottom
    // client edges. With a client width of 300 and a scroll bar 17 wide, it would span 300 - 1 -
    // 17 = 282 to 299.
    const RECT expected { client.right - 1 - ::GetSystemMetrics(SM_CXVSCROLL),
                          client.bottom - 1 - ::GetSystemMetrics(SM_CYHSCROLL), client.right - 1, client.bottom - 1 };
    ExpectRect(dialog.Child(JQ_IDC_SIZEICON), expected, "grip");
    dialog.Grow(17, 9);
    // Equal offsets on opposite edges: the grip moves with the corner and keeps its size.
    ExpectRect(dialog.Child(JQ_IDC_SIZEICON), Offset(expected, 17, 9, 17, 9), "grip moved");
}

TEST_F(ResizeTest, ADialogWithoutSizingBorderHasNoGripButItsChildrenFollow)
{
    CTestResizeDialog dialog(IDD_FIXED, [](CTestResizeDialog& d) {
        d.SetControlAnchors(IDC_LIST, nullptr, MakeResizeRect(0, 0, 1, 1));
    });
    ASSERT_TRUE(dialog.Create(IDD_FIXED));
    // The test passes no flags, so the dialog has set this one itself on finding a template
    // without a sizing border.
    EXPECT_TRUE(dialog.GetFlags() & jqResizeNoGrip);
    EXPECT_EQ(::GetDlgItem(dialog.m_hWnd, JQ_IDC_SIZEICON), nullptr);
    const RECT before = dialog.Child(IDC_LIST);
    // The missing border stops the user from dragging, but not a resize by code, and the anchors
    // must still be applied then.
    dialog.Grow(12, 8);
    ExpectRect(dialog.Child(IDC_LIST), Offset(before, 0, 0, 12, 8), "list");
}

TEST_F(ResizeTest, GroupBoxesBecomeTransparentUnlessAskedOtherwise)
{
    for (DWORD flags : { DWORD(0), jqResizeOpaqueGroupBoxes }) {
        CTestResizeDialog dialog(IDD_SIZABLE, [](CTestResizeDialog& d) {
            d.SetControlAnchors(IDC_GROUP, nullptr, MakeResizeRect(1, 0, 1, 1));
            // The button is registered as well, to show that the transparent style is given to the
            // group box and not to whatever gets anchors.
            d.SetControlAnchors(IDC_OK, nullptr, MakeResizeRect(1, 1, 1, 1));
        }, flags);
        ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
        const bool transparent = ::GetWindowLongPtrW(::GetDlgItem(dialog.m_hWnd, IDC_GROUP), GWL_EXSTYLE) & WS_EX_TRANSPARENT;
        EXPECT_EQ(transparent, flags == 0);
        EXPECT_FALSE(::GetWindowLongPtrW(::GetDlgItem(dialog.m_hWnd, IDC_OK), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    }
}

TEST_F(ResizeTest, MinMaxInfoFollowsFlagsAndLimits)
{
    CTestResizeDialog dialog(IDD_SIZABLE, {}, jqResizeFixedWidth);
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    const SIZE s = dialog.Size();
    MINMAXINFO info {};
    // Stands for the defaults the system fills in beforehand. The height limit must come back as
    // 5000, since a fixed width leaves it alone.
    info.ptMaxTrackSize = { 5000, 5000 };
    dialog.GetMinMaxInfo(&info);
    EXPECT_EQ(info.ptMaxTrackSize.x, s.cx);
    EXPECT_EQ(info.ptMaxTrackSize.y, 5000);
    // With a fixed width the minimum and maximum meet at the present width, while the minimum
    // height comes from the dialog's present size.
    EXPECT_EQ(info.ptMinTrackSize.x, s.cx);
    EXPECT_EQ(info.ptMinTrackSize.y, s.cy);
    dialog.m_szMax = { s.cx + 100, 0 };
    // The same structure is passed again, with its maximum width already cut to s.cx. It comes
    // back as s.cx + 100, so m_szMax replaces the value and does not merely lower it.
    dialog.GetMinMaxInfo(&info);
    EXPECT_EQ(info.ptMaxTrackSize.x, s.cx + 100); // the limit wins over the fixed width
}

TEST_F(ResizeTest, DraggingTheBorderResizesTheChildrenAndStopsAtTheInitialSize)
{
    CTestResizeDialog dialog(IDD_SIZABLE, [](CTestResizeDialog& d) {
        d.SetControlAnchors(IDC_LIST, nullptr, MakeResizeRect(0, 0, 1, 1));
        d.SetControlAnchors(IDC_OK, nullptr, MakeResizeRect(1, 1, 1, 1));
        d.SetControlAnchors(IDC_GROUP, nullptr, MakeResizeRect(1, 0, 1, 1));
        d.SetControlAnchors(IDC_HALF, nullptr, MakeResizeRect(1, 0, 1, 0));
        d.SetControlAnchors(IDC_LATE, nullptr, MakeResizeRect(1, 0, 1, 0));
        d.SetControlAnchors(IDC_BAR, nullptr, MakeResizeRect(0, 1, 1, 1));
    });
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const RECT list = dialog.Child(IDC_LIST);
    const RECT ok = dialog.Child(IDC_OK);
    const SIZE initial = dialog.Size();
    RECT w;
    dialog.GetWindowRect(&w);
    // Starts two pixels inside the outer corner, on the sizing border. From right - 2 to right +
    // 38 is 40 across, and from bottom - 2 to bottom + 18 is 20 down.
    testkit::Drag({ w.right - 2, w.bottom - 2 }, { w.right + 38, w.bottom + 18 });
    Pump();
    EXPECT_EQ(dialog.Size().cx, initial.cx + 40);
    EXPECT_EQ(dialog.Size().cy, initial.cy + 20);
    ExpectRect(dialog.Child(IDC_LIST), Offset(list, 0, 0, 40, 20), "list");
    ExpectRect(dialog.Child(IDC_OK), Offset(ok, 40, 20, 40, 20), "ok");
    // The transparent group box shows the dialog's face inside, not what was on the screen before.
    const RECT group = dialog.Child(IDC_GROUP);
    // A point near the client corner gives the plain face colour to compare with.
    const COLORREF face = testkit::ClientPixel(dialog.m_hWnd, 3, 3);
    // Samples every third pixel at half the box's height, four pixels in from either side to stay
    // clear of its frame lines.
    for (int x = group.left + 4; x < group.right - 4; x += 3)
        EXPECT_EQ(testkit::ClientPixel(dialog.m_hWnd, x, (group.top + group.bottom) / 2), face) << x;
    const std::string path = ::testing::TempDir() + "resize_dragged.png";
    dialog.GetWindowRect(&w);
    ::UpdateWindow(dialog.m_hWnd);
    // The picture is for a person to look at; nothing is compared with it.
    SaveScreenshotPng(path, &w);
    std::printf("dragged dialog picture: %s\n", path.c_str());
    dialog.GetWindowRect(&w);
    // Pulls the corner back by 100 and 80, more than the 40 and 20 gained. The dialog would end 60
    // below its first size both ways, so stopping at that size shows the minimum at work.
    testkit::Drag({ w.right - 2, w.bottom - 2 }, { w.right - 102, w.bottom - 82 });
    Pump();
    EXPECT_EQ(dialog.Size().cx, initial.cx);
    EXPECT_EQ(dialog.Size().cy, initial.cy);
    ExpectRect(dialog.Child(IDC_OK), ok, "ok back");
}

TEST_F(ResizeTest, PlacementIsSavedOnDestroyAndRestoredWithChildrenCatchingUp)
{
    SIZE grown {};
    RECT ok {};
    {
        CTestResizeDialog dialog(IDD_SIZABLE, [](CTestResizeDialog& d) {
            // The call fails, yet it still names the section under which the placement is saved on
            // destroy: nothing else in this block mentions it.
            EXPECT_FALSE(d.RestorePlacement(u"Main")); // nothing stored yet
        });
        ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
        ok = dialog.Child(IDC_OK);
        dialog.Grow(60, 40);
        grown = dialog.Size();
    }
    // Read after the block has ended, because the placement is written when the dialog is
    // destroyed.
    const std::vector<BYTE> stored = StoredPlacement(u"Main");
    ASSERT_EQ(stored.size(), 44u);
    // The saved value is a WINDOWPLACEMENT, whose first member is its length: 44 in the lowest
    // byte, then three zero bytes.
    EXPECT_EQ(stored[0], 44);
    EXPECT_EQ(stored[1] | stored[2] | stored[3], 0);

    CTestResizeDialog again(IDD_SIZABLE, [](CTestResizeDialog& d) {
        EXPECT_TRUE(d.RestorePlacement(u"Main"));
        // The restore has already resized the dialog by 60 and 40, so this button has to catch up
        // with growth from before its registration.
        d.SetControlAnchors(IDC_OK, nullptr, MakeResizeRect(1, 1, 1, 1)); // after the restore
    });
    ASSERT_TRUE(again.Create(IDD_SIZABLE));
    EXPECT_EQ(again.Size().cx, grown.cx);
    EXPECT_EQ(again.Size().cy, grown.cy);
    ::SendMessage(again.m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
    // The WM_SIZE just sent runs the layout once more, now with the button among the items.
    ExpectRect(again.Child(IDC_OK), Offset(ok, 60, 40, 60, 40), "ok");
}

TEST_F(ResizeTest, StoredPlacementsOfAnotherSizeAreIgnoredAndTheLengthFieldIsNot)
{
    // This dialog supplies a valid placement to start from; its stored copy is made 50 wider, so
    // an applied placement shows in the width.
    CTestResizeDialog probe(IDD_SIZABLE);
    ASSERT_TRUE(probe.Create(IDD_SIZABLE));
    WINDOWPLACEMENT wp {};
    wp.length = sizeof wp;
    ASSERT_TRUE(::GetWindowPlacement(probe.m_hWnd, &wp));
    const SIZE initial = probe.Size();
    wp.rcNormalPosition.right += 50;
    wp.length = 7; // a wrong length field does not matter
    std::vector<BYTE> bytes(sizeof wp);
    std::memcpy(bytes.data(), &wp, sizeof wp);
    struct Case {
        size_t size;
        bool applied;
    };
    for (Case c : { Case { 43, false }, Case { 45, false }, Case { 44, true } }) {
        std::vector<BYTE> value = bytes;
        // Cutting to 43 drops the last byte and growing to 45 adds a zero. At 44 the bytes stay as
        // they are, with the wrong length field of 7 still in them.
        value.resize(c.size);
        ASSERT_TRUE(m_app->WriteProfileBinary(u"ImageViewer", u"WindowPlacement", value.data(), UINT(value.size())));
        CTestResizeDialog dialog(IDD_SIZABLE);
        ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
        EXPECT_EQ(bool(dialog.LoadPlacement(u"ImageViewer")), c.applied) << c.size;
        // A refused placement must leave the dialog at the template's size.
        EXPECT_EQ(dialog.Size().cx, initial.cx + (c.applied ? 50 : 0)) << c.size;
    }
}

}

namespace {

// The offset becomes part of a child's base position. After moving by (5, -3), growth of 10 by 10
// gives the list's edges 5, -3, 5 + 10 = 15 and -3 + 10 = 7.
TEST_F(ResizeTest, OffsetItemsMovesEveryChildWithoutResizingOrLosingItsAnchor)
{
    CTestResizeDialog dialog(IDD_SIZABLE, [](CTestResizeDialog& d) {
        d.SetControlAnchors(IDC_LIST, nullptr, MakeResizeRect(0, 0, 1, 1));
    });
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    const RECT list = dialog.Child(IDC_LIST);
    const RECT grip = dialog.Child(JQ_IDC_SIZEICON);
    dialog.OffsetItems(5, -3);
    ExpectRect(dialog.Child(IDC_LIST), Offset(list, 5, -3, 5, -3), "list offset");
    // The grip was not anchored by the test, yet it moves too, being an item like the others.
    ExpectRect(dialog.Child(JQ_IDC_SIZEICON), Offset(grip, 5, -3, 5, -3), "grip offset");
    dialog.Grow(10, 10);
    ExpectRect(dialog.Child(IDC_LIST), Offset(list, 5, -3, 15, 7), "list grown after");
}

TEST_F(ResizeTest, TheGripShowsTheDiagonalSizingCursor)
{
    CTestResizeDialog dialog(IDD_SIZABLE);
    ASSERT_TRUE(dialog.Create(IDD_SIZABLE));
    // The cursor is cleared before the message is sent, so a match afterwards must come from the
    // grip's own handling.
    HWND grip = ::GetDlgItem(dialog.m_hWnd, JQ_IDC_SIZEICON);
    ::SetCursor(nullptr);
    // A nonzero answer to WM_SETCURSOR means the cursor has been set and further processing stops.
    EXPECT_TRUE(::SendMessage(grip, WM_SETCURSOR, WPARAM(grip), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_SIZENWSE));
}

}
