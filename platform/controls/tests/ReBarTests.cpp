// The rebar: bands in rows with their children sized into them, band records read back, and
// RBN_HEIGHTCHANGE exactly when the bar's height changes.

#include "ControlTestSupport.h"

#include "platform/controls/ReBar.h"
#include "platform/testkit/Desktop.h"

using namespace control_test;

namespace {

// A rebar in a borderless popup 400 pixels wide, so 400 is the right edge the tests expect. The
// recorder is shared by all tests and is emptied before the windows are made and again after they
// are destroyed.
class ReBarTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        ASSERT_TRUE(RegisterTestClasses());
        TheRecorder() = Recorder {};
        m_parent = CreateWindowExW(0, u"ControlTestParent", u"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100,
            100, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_parent);
        // Created with no size: the bar lays itself across the parent's top. CCS_NODIVIDER leaves
        // out the line above it, which would otherwise shift the rows down. For a child window the
        // menu argument is its id, the one HeightChanges looks for.
        m_rebar = CreateWindowExW(0, REBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | CCS_NODIVIDER, 0, 0, 0, 0,
            m_parent, reinterpret_cast<HMENU>(0xE804), nullptr, nullptr);
        ASSERT_TRUE(m_rebar);
    }
    void TearDown() override
    {
        // Takes the rebar and the children with it, whether a band adopted them or not.
        DestroyWindow(m_parent);
        TheRecorder() = Recorder {};
        DesktopTest::TearDown();
    }
    // A child of `width` x `height` in the parent, to be taken into a band.
    HWND Child(int width, int height)
    {
        return CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, width, height, m_parent, nullptr,
            nullptr, nullptr);
    }
    // Adds a band whose minimum size is the child's present size, unless cyMinChild gives another
    // height. An index of -1 appends.
    BOOL Insert(HWND child, UINT style, UINT id, int at = -1, UINT cyMinChild = 0)
    {
        REBARBANDINFOW info {};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_ID | RBBIM_CHILDSIZE;
        info.fStyle = style;
        info.hwndChild = child;
        info.wID = id;
        RECT r;
        GetWindowRect(child, &r);
        info.cxMinChild = UINT(r.right - r.left);
        info.cyMinChild = cyMinChild ? cyMinChild : UINT(r.bottom - r.top);
        return BOOL(SendMessageW(m_rebar, RB_INSERTBANDW, WPARAM(at), LPARAM(&info)));
    }
    static RECT RectIn(HWND window, HWND parent)
    {
        RECT r;
        GetWindowRect(window, &r);
        // A count of 2 maps both corners of the rectangle, from the screen to the parent.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // Counts since SetUp, so tests compare running totals. Each comparison adds 1 or 0.
    size_t HeightChanges() const
    {
        size_t n = 0;
        for (const Event& e : TheRecorder().events)
            n += e.message == WM_NOTIFY && e.code == RBN_HEIGHTCHANGE && e.id == 0xE804;
        return n;
    }

    HWND m_parent = nullptr;
    HWND m_rebar = nullptr;
};

} // namespace

TEST_F(ReBarTest, BandsFillRowsAndTheirChildrenAreSizedIntoThem)
{
    HWND first = Child(120, 24), second = Child(80, 30), third = Child(60, 20);
    ASSERT_TRUE(Insert(first, RBBS_GRIPPERALWAYS, 11));
    ASSERT_TRUE(Insert(second, 0, 12));
    // RBBS_BREAK starts a new row, so the bands lie as 0 and 1 above 2.
    ASSERT_TRUE(Insert(third, RBBS_BREAK | RBBS_NOGRIPPER, 13));
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETBANDCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETROWCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETROWHEIGHT, 0, 0), 30) << "the first row is as high as its highest band";
    // Two rows: 30 for the higher of 24 and 30, plus 20 for the third band.
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETBARHEIGHT, 0, 0), 50);
    EXPECT_EQ(GetParent(first), m_rebar) << "a band's child becomes the rebar's";

    // The rebar lies across its parent's top, as high as its rows.
    const RECT bar = RectIn(m_rebar, m_parent);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.right, 400);
    EXPECT_EQ(bar.bottom, 50);

    // Children: after the gripper, centred in their row; the last band of a row takes the rest.
    const RECT one = RectIn(first, m_rebar), two = RectIn(second, m_rebar), three = RectIn(third, m_rebar);
    EXPECT_EQ(one.left, REBAR_GRIPPER_WIDTH);
    EXPECT_EQ(one.right - one.left, 120);
    // Centred: a child 24 high in a row of 30 leaves 6, half of it above.
    EXPECT_EQ(one.top, 3);
    // Band 0 takes its gripper and 120 pixels, then comes band 1's own gripper. Band 1 has one
    // without asking for it, since the bar holds more than one band.
    EXPECT_EQ(two.left, 120 + 2 * REBAR_GRIPPER_WIDTH);
    EXPECT_EQ(two.right, 400);
    EXPECT_EQ(three.left, 0) << "no gripper";
    EXPECT_EQ(three.top, 30);
    EXPECT_EQ(three.right, 400);

    // The band ids, child and rectangle read back.
    EXPECT_EQ(SendMessageW(m_rebar, RB_IDTOINDEX, 12, 0), 1);
    EXPECT_EQ(SendMessageW(m_rebar, RB_IDTOINDEX, 99, 0), -1);
    REBARBANDINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_SIZE | RBBIM_ID;
    ASSERT_TRUE(SendMessageW(m_rebar, RB_GETBANDINFOW, 2, LPARAM(&info)));
    EXPECT_EQ(info.hwndChild, third);
    EXPECT_EQ(info.wID, 13u);
    EXPECT_EQ(info.fStyle, RBBS_BREAK | RBBS_NOGRIPPER);
    // The width read back is the one laid out, the whole row, not the child's 60.
    EXPECT_EQ(info.cx, 400u);
    RECT band {};
    ASSERT_TRUE(SendMessageW(m_rebar, RB_GETRECT, 1, LPARAM(&band)));
    // A band's rectangle begins at its gripper, one gripper width before its child, and spans the
    // full height of the row.
    EXPECT_EQ(band.left, 120 + REBAR_GRIPPER_WIDTH);
    EXPECT_EQ(band.bottom, 30);
}

TEST_F(ReBarTest, TheParentHearsOfEveryHeightChangeAndOfNoOther)
{
    HWND first = Child(100, 24), second = Child(100, 24);
    ASSERT_TRUE(Insert(first, 0, 1));
    EXPECT_EQ(HeightChanges(), 1u) << "0 to 24";
    ASSERT_TRUE(Insert(second, 0, 2));
    EXPECT_EQ(HeightChanges(), 1u) << "the same row: no change";

    REBARBANDINFOW info {};
    info.cbSize = sizeof info;
    // Only the style is marked as valid, so the band keeps its child and id when the record is
    // set.
    info.fMask = RBBIM_STYLE;
    info.fStyle = RBBS_BREAK;
    ASSERT_TRUE(SendMessageW(m_rebar, RB_SETBANDINFOW, 1, LPARAM(&info)));
    EXPECT_EQ(HeightChanges(), 2u) << "a second row";
    // The break puts the second band in a row of its own: 24 + 24. Deleting it below brings the
    // bar back to 24.
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETBARHEIGHT, 0, 0), 48);

    ASSERT_TRUE(SendMessageW(m_rebar, RB_DELETEBAND, 1, 0));
    EXPECT_EQ(HeightChanges(), 3u);
    EXPECT_FALSE(IsWindowVisible(second)) << "a deleted band's child is hidden, not destroyed";
    EXPECT_TRUE(IsWindow(second));
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETBARHEIGHT, 0, 0), 24);

    // Hiding the last band empties the bar.
    info.fStyle = RBBS_HIDDEN;
    // The mask still names the style alone; the hidden band stays in the bar but takes no height.
    ASSERT_TRUE(SendMessageW(m_rebar, RB_SETBANDINFOW, 0, LPARAM(&info)));
    EXPECT_EQ(HeightChanges(), 4u);
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETBARHEIGHT, 0, 0), 0);
}

TEST_F(ReBarTest, BadIndexesAndRecordsAreRefused)
{
    HWND child = Child(50, 20);
    REBARBANDINFOW info {};
    // One byte short of the real size, with everything else in order, so the size alone causes the
    // refusal.
    info.cbSize = sizeof info - 1;
    info.fMask = RBBIM_CHILD;
    info.hwndChild = child;
    EXPECT_FALSE(SendMessageW(m_rebar, RB_INSERTBANDW, WPARAM(-1), LPARAM(&info))) << "a record of another size";
    EXPECT_FALSE(SendMessageW(m_rebar, RB_INSERTBANDW, WPARAM(-1), 0));
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETBANDCOUNT, 0, 0), 0);
    EXPECT_FALSE(SendMessageW(m_rebar, RB_DELETEBAND, 0, 0));
    // Corrected here, so the next two refusals come from the indexes: the bar is still empty and
    // has no band 3 or 0.
    info.cbSize = sizeof info;
    EXPECT_FALSE(SendMessageW(m_rebar, RB_GETBANDINFOW, 3, LPARAM(&info)));
    EXPECT_FALSE(SendMessageW(m_rebar, RB_SETBANDINFOW, 0, LPARAM(&info)));
    ASSERT_TRUE(SendMessageW(m_rebar, RB_INSERTBANDW, 5, LPARAM(&info))) << "past the end appends";
    EXPECT_EQ(SendMessageW(m_rebar, RB_GETBANDCOUNT, 0, 0), 1);
}
