/*
 * Tests a list control's flat header in live windows: its themes and sizes, item images, the
 * column menu with sorting, frozen columns and the fitting of widths. Make builds the usual setup,
 * a popup parent holding a report list whose header is subclassed, and OnItem turns a column into
 * a screen point for injected input. Pump lets the windows handle that input, and steps queued on
 * Idle act while a menu is open. Results are read from widths, pixels, or the records kept by
 * small subclasses: SortingList notes sort requests, Listener header clicks and CountingList width
 * messages.
 */
#include "toolkit/controls/ListCtrl.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/user/Resources.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Cursors.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"

#include "ButtonTestResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Parent : public CWnd {
public:
    Parent()
    {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), u"Headers", WS_POPUP | WS_VISIBLE,
                 10, 10, 520, 260, nullptr, nullptr);
    }
    ~Parent() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
};

class SortingList : public CJQListCtrl {
public:
    // Takes the place of real sorting: it notes column and direction and answers TRUE, so a test
    // can compare the calls in order. An entry of { 1, false } is column 1 descending.
    BOOL SortList(int column, BOOL ascending) override
    {
        sorts.push_back({ column, bool(ascending) });
        return TRUE;
    }
    std::vector<std::pair<int, bool>> sorts;
};

// A window inside the list that counts the header clicks it hears.
class Listener : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The code is read under WM_NOTIFY alone, because for other messages lParam need not point
        // to an NMHDR. The message then goes on to CWnd, so listening doesn't consume it.
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == HDN_ITEMCLICKW)
            clicks.push_back(reinterpret_cast<NMHEADERW*>(lParam)->iItem);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<int> clicks;
};

class HeaderCtrlTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
    }
    std::unique_ptr<SortingList> Make(Parent& parent, int columns = 3, int width = 100, DWORD style = 0)
    {
        auto list = std::make_unique<SortingList>();
        // The columns are added before the header is subclassed, and Pump then lets pending work
        // finish, so a caller gets a list that is ready for clicks and pixel checks. The parent
        // must outlive the returned list, whose window is its child.
        EXPECT_TRUE(list->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | style, { 0, 0, 500, 240 }, &parent, 300));
        for (int column = 0; column < columns; ++column)
            list->AddColumn(u"Col", width);
        EXPECT_TRUE(list->SubclassHeader());
        Pump();
        return list;
    }
    static POINT OnItem(CHeaderCtrl& header, int column, int dx = 0)
    {
        CRect rect;
        header.GetItemRect(column, &rect);
        // A negative dx counts from the column's right edge, zero or more gives the centre. For a
        // column from 0 to 100, dx -1 gives x 99, the last pixel inside the column.
        return testkit::ClientPoint(header.m_hWnd, dx < 0 ? rect.right + dx : rect.CenterPoint().x, rect.CenterPoint().y);
    }
};

TEST_F(HeaderCtrlTest, ThemesDrawTheirBottomEdgeAndTheOffice2003HeaderIsTenPixelsTallerThanItsFont)
{
    Parent parent;
    auto list = Make(parent);
    CJQHeaderCtrl& header = list->GetFlatHeader();
    struct Case {
        CJQHeaderCtrlTheme* style;
        DWORD drawFlags;
        COLORREF bottom; // the frame's bottom row at x 1
    };
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    // Moves each channel from a towards b by the share t and cuts off the fraction: 200 towards
    // 100 by 0.6 gives 140. With t 0 the result is a, with t 1 it is b.
    auto blend = [](COLORREF a, COLORREF b, double t) {
        auto mix = [t](int x, int y) { return int(x - t * (x - y)); };
        return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
    };
    Case cases[] = {
        { new CJQHeaderCtrlTheme, 7, ::GetSysColor(COLOR_3DDKSHADOW) },
        { new CJQHeaderCtrlThemeOfficeXP, 4, shadow },
        { new CJQHeaderCtrlThemeOffice2003, 4, blend(face, shadow, 0.6) },
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.style->GetDrawStyle(), c.drawFlags);
        const bool is2003 = dynamic_cast<CJQHeaderCtrlThemeOffice2003*>(c.style) != nullptr;
        header.SetStyle(c.style);
        Pump();
        CRect client;
        header.GetClientRect(&client);
        EXPECT_EQ(testkit::ClientPixel(header.m_hWnd, 1, client.bottom - 1), c.bottom) << c.drawFlags;
        if (is2003) {
            CClientDC dc(&header);
            // A new DC starts with the system font, so the header's own font is selected first;
            // otherwise tmHeight would describe the wrong one.
            dc.SelectObject(CFont::FromHandle(HFONT(header.SendMessage(WM_GETFONT))));
            TEXTMETRICW metrics {};
            dc.GetTextMetrics(&metrics);
            EXPECT_EQ(client.Height(), metrics.tmHeight + 10);
        }
    }
    testkit::SavePng(testkit::CaptureWindow(header.m_hWnd), testkit::TestOutputFolder() + "/header_2003.png");
}

TEST_F(HeaderCtrlTest, TheFactoryMakesTheStyleOfEachThemeNumber)
{
    CJQHeaderCtrlThemeFactory factory;
    // Number 7 gets the text top and flags of number 0, yet m_nTheme keeps the 7 that was asked
    // for.
    struct Case {
        int theme;
        int textTop;
        DWORD flags;
    } cases[] = { { 0, 0, 7 }, { 1, 0, 4 }, { 2, 2, 4 }, { 7, 0, 7 } };
    for (const Case& c : cases) {
        std::unique_ptr<CJQHeaderCtrlTheme> style(static_cast<CJQHeaderCtrlTheme*>(factory.CreateStyle(c.theme)));
        EXPECT_EQ(style->m_nTheme, c.theme);
        EXPECT_EQ(style->m_nTextTop, c.textTop);
        EXPECT_EQ(style->GetDrawStyle(), c.flags);
    }
}

TEST_F(HeaderCtrlTest, TheMenuSortsDescendingThroughAClickThatReachesTheListAndItsDescendants)
{
    Parent parent;
    auto list = Make(parent);
    // One listener sits in the list and the other inside the first, so the test tells a click
    // passed to direct children from one passed all the way down.
    Listener inner;
    ASSERT_TRUE(inner.Create(nullptr, u"", WS_CHILD, { 0, 0, 1, 1 }, list.get(), 400));
    Listener innermost;
    ASSERT_TRUE(innermost.Create(nullptr, u"", WS_CHILD, { 0, 0, 1, 1 }, &inner, 401));
    CHeaderCtrl& header = list->GetFlatHeader();
    // Sort Ascending, Sort Descending: the second item.
    Idle().Then([] {
        testkit::Key(VK_DOWN);
        testkit::Key(VK_DOWN);
        testkit::Key(VK_RETURN);
    });
    // The menu runs its own input loop, so the keys had to be queued before this click; they are
    // sent once the open menu is idle.
    testkit::Click(OnItem(header, 1), testkit::Button::Right);
    Pump();
    const std::vector<std::pair<int, bool>> expected { { 1, false } };
    EXPECT_EQ(list->sorts, expected);
    EXPECT_EQ(inner.clicks, std::vector<int> { 1 });
    EXPECT_EQ(innermost.clicks, std::vector<int> { 1 });
    // The same direction again does nothing.
    header.SendMessage(WM_COMMAND, JQ_ID_HEADER_SORTDSC);
    EXPECT_EQ(list->sorts.size(), 1u);
    // The command carries no column. The sort is expected on column 1, where the menu was opened
    // earlier.
    header.SendMessage(WM_COMMAND, JQ_ID_HEADER_SORTASC);
    EXPECT_EQ(list->sorts.back(), std::make_pair(1, true));
    // Both listeners go out of scope before the list does, so their windows are closed here, the
    // inner child first.
    innermost.DestroyWindow();
    inner.DestroyWindow();
}

TEST_F(HeaderCtrlTest, TheColumnMenuShowsItsIconsAndTheSortColumnsDirectionChecked)
{
    Parent parent;
    auto list = Make(parent);
    CJQHeaderCtrl& header = list->GetFlatHeader();
    header.SetSortImage(1, FALSE);
    // The icons' triangles and bars: navy for the sort arrows, black for the alignment bars.
    int navy = 0;
    Idle().Then([&] {
        const auto& tracked = GetMouseManager()->GetTrackArray();
        ASSERT_EQ(tracked.size(), 1u);
        CJQWControls* items = tracked.front()->GetControls();
        ASSERT_NE(items->FindControl(JQ_ID_HEADER_SORTDSC), nullptr);
        EXPECT_TRUE(items->FindControl(JQ_ID_HEADER_SORTDSC)->GetChecked());
        EXPECT_FALSE(items->FindControl(JQ_ID_HEADER_SORTASC)->GetChecked());
        // Picks the last visible top-level window other than the parent. One open command bar was
        // checked above, so this is taken to be the menu.
        HWND popup = nullptr;
        for (HWND window : testkit::TopLevelWindows())
            if (window != parent.m_hWnd && ::IsWindowVisible(window))
                popup = window;
        ASSERT_NE(popup, nullptr);
        const testkit::Capture shown = testkit::CaptureWindow(popup);
        testkit::SavePng(shown, testkit::TestOutputFolder() + "/header_menu.png");
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                navy += shown.ColorAt(x, y) == RGB(0, 0, 128);
        // Closes the menu; its loop would otherwise keep waiting for input.
        testkit::Key(VK_ESCAPE);
    });
    testkit::Click(OnItem(header, 1), testkit::Button::Right);
    Pump();
    // Two triangles of some 40 pixels each.
    EXPECT_GT(navy, 40);
}

TEST_F(HeaderCtrlTest, AListWithoutSortHeaderShowsNoMenu)
{
    Parent parent;
    auto list = Make(parent, 3, 100, LVS_NOSORTHEADER);
    testkit::Click(OnItem(list->GetFlatHeader(), 1), testkit::Button::Right);
    Pump(); // a menu would wait for input here and fail the test as a stuck loop
    EXPECT_TRUE(list->sorts.empty());
}

TEST_F(HeaderCtrlTest, AFrozenColumnCannotBeResizedAndItsDividerShowsTheArrow)
{
    struct Case {
        bool frozen;
        // The width expected after dragging the divider 40 pixels right: 100 grows to 140, while
        // the frozen column keeps its 100.
        int width;
    } cases[] = { { false, 140 }, { true, 100 } };
    for (const Case& c : cases) {
        Parent parent;
        auto list = Make(parent);
        CJQHeaderCtrl& header = list->GetFlatHeader();
        if (c.frozen)
            header.FreezeColumn(0);
        const POINT divider = OnItem(header, 0, -1);
        testkit::MoveTo(divider);
        Pump();
        if (c.frozen) {
            EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
        }
        testkit::Drag(divider, POINT { divider.x + 40, divider.y });
        Pump();
        EXPECT_EQ(list->GetColumnWidth(0), c.width) << c.frozen;
    }
}

TEST_F(HeaderCtrlTest, FittingSpreadsTheWidthLeftByFrozenColumnsOverTheOthers)
{
    Parent parent;
    auto list = Make(parent, 5, 60);
    CJQHeaderCtrl& header = list->GetFlatHeader();
    list->SetColumnWidth(2, 100);
    header.FreezeColumn(2);
    // Column 2 is frozen at 100, which leaves 400 of the 500 for four columns, 100 each.
    header.FitColumnsToWidth(500);
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(list->GetColumnWidth(column), 100) << column;
    header.SetMinColWidth(150);
    // The share would now be (440 - 100) / 4 = 85, below the minimum of 150, so the widths of the
    // earlier fit stay.
    header.FitColumnsToWidth(440);
    EXPECT_EQ(list->GetColumnWidth(0), 100); // a share below the minimum changes nothing
}

// A list that counts the column widths it is asked to set.
class CountingList : public SortingList {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Counts requests, not changes: a message that sets the width a column already has still
        // adds one.
        if (message == LVM_SETCOLUMNWIDTH)
            ++widthsSet;
        return SortingList::WindowProc(message, wParam, lParam);
    }
    int widthsSet = 0;
};

TEST_F(HeaderCtrlTest, AnAutoFitHeaderFitsItsColumnsOnceForEachNewWidthOfItsList)
{
    Parent parent;
    CountingList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, { 0, 0, 500, 240 }, &parent, 300));
    for (int column = 0; column < 4; ++column)
        list.AddColumn(u"Col", 60);
    ASSERT_TRUE(list.SubclassHeader());
    CJQHeaderCtrl& header = list.GetFlatHeader();
    header.EnableAutoSize(TRUE);
    Pump();
    struct Case {
        int width;
        int column; // each of the four columns' share
    } cases[] = { { 400, 100 }, { 480, 120 }, { 480, 120 } };
    for (const Case& c : cases) {
        list.widthsSet = 0;
        list.SetWindowPos(nullptr, 0, 0, c.width, 240, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(list.GetColumnWidth(column), c.column) << c.width;
        CRect rect;
        header.GetWindowRect(&rect);
        EXPECT_EQ(rect.Width(), c.width);
        // The second 480 is no change: nothing is fitted again.
        EXPECT_EQ(list.widthsSet, &c == &cases[2] ? 0 : 4) << c.width;
    }
}

// A width fitted once is fitted again when the columns changed since: columns rebuilt while the
// list was narrower share the width once more when the list is widened back.
TEST_F(HeaderCtrlTest, AnAutoFitHeaderFitsColumnsRebuiltSinceAnEarlierFitOfTheSameWidth)
{
    Parent parent;
    CountingList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, { 0, 0, 300, 240 }, &parent, 300));
    for (int column = 0; column < 4; ++column)
        list.AddColumn(u"Col", 60);
    ASSERT_TRUE(list.SubclassHeader());
    CJQHeaderCtrl& header = list.GetFlatHeader();
    header.EnableAutoSize(TRUE);
    Pump();
    list.SetWindowPos(nullptr, 0, 0, 500, 240, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    // The first fit of width 500, 500 / 4 = 125; without it the final check would not be about a
    // width seen before.
    ASSERT_EQ(list.GetColumnWidth(0), 125);
    while (header.GetItemCount() > 0)
        list.SendMessage(LVM_DELETECOLUMN, 0);
    list.SetWindowPos(nullptr, 0, 0, 400, 240, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    for (int column = 0; column < 4; ++column)
        list.AddColumn(u"Col", 50);
    Pump();
    // Back to the width fitted earlier. A header that remembered the width alone would take the
    // new columns for fitted and skip them.
    list.SetWindowPos(nullptr, 0, 0, 500, 240, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(list.GetColumnWidth(column), 125) << column;
}

} // namespace

TEST_F(HeaderCtrlTest, AnItemImageSitsLeftOfTheTitleUntilItIsRemoved)
{
    HMODULE module = platform::modules::Register(u"toolkit_header_test_module", {});
    std::string message;
    ASSERT_TRUE(platform::resources::RegisterModuleTable(module, ButtonTestResources, &message)) << message;
    // Bitmap ids are looked up in the module set here, so IDB_KEYED can be found. The setting
    // reaches beyond this test's own objects and is cleared at the end.
    AfxSetResourceHandle(module);
    Parent parent;
    auto list = Make(parent);
    CJQHeaderCtrl& header = list->GetFlatHeader();
    CJQHeaderCtrlTheme* theme = new CJQHeaderCtrlThemeOfficeXP;
    header.SetStyle(theme);
    EXPECT_FALSE(theme->SetItemBitmap(1, 4711, FALSE, RGB(255, 0, 255), &header)) << "no such bitmap";
    ASSERT_TRUE(theme->SetItemBitmap(1, IDB_KEYED, FALSE, RGB(255, 0, 255), &header));
    HDITEMW record {};
    record.mask = HDI_FORMAT;
    header.GetItem(1, &record);
    EXPECT_EQ(record.fmt, HDF_BITMAP);
    Pump();
    CRect item;
    header.GetItemRect(1, &item);
    const int left = item.left + theme->m_nTextMargin, middle = item.top + item.Height() / 2;
    auto blueAt = [&] { return testkit::ClientPixel(header.m_hWnd, left + 8, middle); };
    EXPECT_EQ(blueAt(), RGB(0, 0, 200)) << "the image's middle";
    EXPECT_NE(testkit::ClientPixel(header.m_hWnd, left, middle), RGB(255, 0, 255)) << "the key colour is clear";
    testkit::SavePng(testkit::CaptureWindow(header.m_hWnd), testkit::TestOutputFolder() + "/header_item_image.png");

    // Id 0 takes the image away. The call returns FALSE here too, so the result alone doesn't tell
    // a removal from a missing bitmap.
    EXPECT_FALSE(theme->SetItemBitmap(1, 0, TRUE, 0, &header));
    header.GetItem(1, &record);
    EXPECT_EQ(record.fmt & HDF_BITMAP, 0);
    Pump();
    EXPECT_NE(blueAt(), RGB(0, 0, 200));
    // An image still set when the header goes is freed with it.
    EXPECT_TRUE(theme->SetItemBitmap(0, IDB_KEYED, FALSE, RGB(255, 0, 255), &header));
    list.reset();
    AfxSetResourceHandle(nullptr);
}
