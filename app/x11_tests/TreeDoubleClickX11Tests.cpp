// Journeys of the built program on a private X server under openbox, on a 1280 x 800 screen at 96
// DPI and a 1366 x 768 one at 192, the main window at its first size and maximised by its caption
// button: the Super group of the Actions tree opened by a click on its box, then double clicks on
// four of its actions down one column, a click and a right click: each is the row's, beside its
// name as on it (D708). XTest clicks as a hand would; screenshots go to the test output folder.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::Desktop;
using x11desktop::GeometryText;
using x11desktop::Shot;

constexpr unsigned long kWhite = 0xFFFFFF;
constexpr unsigned long kChosen = 0x316AC5;

// The DPI (with the screen it is met on), the window maximised by its caption button or not.
using TreeParam = std::tuple<int, bool>;

std::string TreeName(const ::testing::TestParamInfo<TreeParam>& info)
{
    return "UnderOpenbox_" + std::to_string(std::get<0>(info.param)) + "dpi_"
        + (std::get<1>(info.param) ? "Maximised" : "FirstSize");
}

// A band of the tree's rows: the lines of a shot holding anything but white between the tree's
// borders, and how far left and right that reaches.
struct Band {
    int top = 0, bottom = 0, left = 0, right = 0;
    int Middle() const { return (top + bottom) / 2; }
};

class TreeDoubleClickJourney : public ::testing::TestWithParam<TreeParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-tree-clicks"));
        m_root = fs::canonical(m_desktop.Home());
        ASSERT_TRUE(m_desktop.Start(true, Dpi() == 96 ? "1280x800x24" : "1366x768x24")) << "Xvfb or openbox did not start";
        m_x = m_desktop.X();
        m_desktop.SetDpi(Dpi());
    }
    int Dpi() const { return std::get<0>(GetParam()); }
    bool Maximised() const { return std::get<1>(GetParam()); }
    void Keep(const Shot& shot, const std::string& name)
    {
        EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR)
            / ("tree_clicks_" + name + "_" + std::to_string(Dpi()) + (Maximised() ? "_maximised" : "_first_size") + ".png")));
    }

    // The program on a stack of one action, its window maximised by its caption button when the
    // parameter says so.
    Window Start()
    {
        m_stack = m_root / "one.stack";
        std::ofstream(m_stack) << "<stack><action type=\"builtin__resizeimage\"><width>11</width>"
                                  "<aspectedge>width</aspectedge></action></stack>\n";
        if (!m_desktop.StartVornalt({ m_stack.string() }))
            return 0;
        const Window main = m_desktop.WaitFor("Vornalt - one.stack");
        if (!main || !m_desktop.WaitIdle() || !m_desktop.Activate(main))
            return 0;
        if (Maximised()) {
            const int width = DisplayWidth(m_x, DefaultScreen(m_x));
            // The frame's metrics grow with the DPI; this process knows them at 96.
            const auto scaled = [&](int metric) { return GetSystemMetrics(metric) * Dpi() / 96; };
            const x11desktop::Geometry g = m_desktop.Where(main);
            const int border = scaled(SM_CXFRAME), size = scaled(SM_CXSIZE);
            m_desktop.Step("the maximise button");
            m_desktop.ClickScreen(g.x + g.width - border - 2 - (size - 2) / 2 - size, g.y + border + scaled(SM_CYCAPTION) / 2);
            if (!m_desktop.Await("the maximised window", [&] { return m_desktop.Where(main).width >= width; }, 30s)
                || !m_desktop.WaitIdle())
                return 0;
            m_desktop.Step("maximised at " + GeometryText(m_desktop.Where(main)));
        }
        return main;
    }

    // The Actions tree's white inside its border: the first white from the top near the window's
    // right edge, then as far as the white reaches.
    bool FindTree(const Shot& shot)
    {
        const int x = shot.width - 40;
        auto white = [&](int y) {
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 5; ++dx)
                    if (shot.At(x + dx, y + dy) != kWhite)
                        return false;
            return true;
        };
        int y = shot.height / 8;
        while (y < shot.height / 2 && !white(y))
            ++y;
        if (y >= shot.height / 2)
            return false;
        // Left and right along a line below the rows, then up and down along the column just
        // inside the tree's right border, which no row's text reaches.
        m_tree.left = m_tree.right = x;
        while (m_tree.left > 0 && shot.At(m_tree.left - 1, y) == kWhite)
            --m_tree.left;
        while (m_tree.right + 1 < shot.width && shot.At(m_tree.right + 1, y) == kWhite)
            ++m_tree.right;
        m_tree.top = m_tree.bottom = y;
        while (m_tree.bottom + 1 < shot.height && shot.At(m_tree.right - 2, m_tree.bottom + 1) == kWhite)
            ++m_tree.bottom;
        while (m_tree.top > 0 && shot.At(m_tree.right - 2, m_tree.top - 1) == kWhite)
            --m_tree.top;
        return m_tree.bottom - m_tree.top > 40 && m_tree.right - m_tree.left > 100;
    }

    // The tree's rows as bands of non-white lines, from the top.
    std::vector<Band> Rows(const Shot& shot) const
    {
        std::vector<Band> bands;
        bool inside = false;
        for (int y = m_tree.top; y <= m_tree.bottom; ++y) {
            int left = -1, right = -1;
            for (int x = m_tree.left; x <= m_tree.right; ++x)
                if (shot.At(x, y) != kWhite) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            // The tree's dotted lines between the rows are a pixel wide.
            if (left < 0 || right - left < 4) {
                inside = false;
                continue;
            }
            if (!inside)
                bands.push_back(Band { y, y, left, right });
            inside = true;
            Band& band = bands.back();
            band.bottom = y;
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
        }
        std::erase_if(bands, [](const Band& b) { return b.bottom - b.top < 4; });
        return bands;
    }

    // A double click as one send: two presses and releases 90 ms apart, where the pointer is.
    void DoubleClick()
    {
        XTestFakeButtonEvent(m_x, 1, True, 0);
        XTestFakeButtonEvent(m_x, 1, False, 0);
        XTestFakeButtonEvent(m_x, 1, True, 90);
        XTestFakeButtonEvent(m_x, 1, False, 0);
        XSync(m_x, False);
    }

    // The action types of the saved stack, in order.
    std::vector<std::string> SavedTypes() const
    {
        const std::string saved = x11desktop::ReadText(m_stack);
        std::vector<std::string> types;
        const std::string mark = "<action type=\"";
        for (std::size_t at = saved.find(mark); at != std::string::npos; at = saved.find(mark, at + 1)) {
            const std::size_t from = at + mark.size();
            types.push_back(saved.substr(from, saved.find('"', from) - from));
        }
        return types;
    }

    Desktop m_desktop;
    fs::path m_root;
    fs::path m_stack;
    Display* m_x = nullptr;
    Band m_tree;
};

} // namespace

// A one-action stack; the Super group opened by a click on its box; double clicks on Image
// Gallery, Zip, E-Mail and FTP, the hand going up and down one column (the end of Image
// Gallery's name, in the blank right of the shorter names, where each row's tip shows), the
// pointer moved onto the row and both clicks sent at once, or the hand resting there 0.3 s first.
// Each adds its action, in that order; then a click on Zip's row chooses Zip, and a right click
// on FTP's row chooses FTP for the tree's menu. Before, a press right of a name was a press on the
// tree's empty part: it emptied the choice, the double clicks on Zip, E-Mail and FTP added nothing
// and the click chose no row.
TEST_P(TreeDoubleClickJourney, EveryDoubleClickOnAnActionsRowAddsItAndAClickThenChoosesTheRow)
{
    for (const bool rest : { false, true }) {
        SCOPED_TRACE(rest ? "the hand resting on each row first" : "the pointer moved and both clicks sent at once");
        const std::string timing = rest ? "rested" : "at_once";
        const Window main = Start();
        ASSERT_NE(main, 0u) << "no main window";
        const Shot groups = m_desktop.CaptureSettled(main);
        ASSERT_TRUE(FindTree(groups)) << "no Actions tree";
        const std::vector<Band> closed = Rows(groups);
        ASSERT_EQ(closed.size(), 3u) << "not the three groups";

        // The Super group's box: the leftmost of its row, as tall as it is wide.
        const Band super = closed[2];
        int boxTop = super.top;
        while (boxTop < super.bottom && groups.At(super.left, boxTop) == kWhite)
            ++boxTop;
        int boxBottom = boxTop;
        while (boxBottom < super.bottom && groups.At(super.left, boxBottom + 1) != kWhite)
            ++boxBottom;
        const int half = (boxBottom - boxTop) / 2;
        const POINT box = m_desktop.ShotPointOnScreen(main, super.left + half, boxTop + half);
        m_desktop.Step("the Super group's box");
        m_desktop.ClickScreen(box.x, box.y);
        std::vector<Band> rows;
        const Shot open = m_desktop.AwaitPicture(main, "the Super group open", [&](const Shot& s) {
            rows = Rows(s);
            return rows.size() == 8;
        });
        rows = Rows(open);
        ASSERT_EQ(rows.size(), 8u) << "the Super group did not open";
        Keep(open, "super_open_" + timing);

        // Rows 3 to 7: Image Gallery, Zip, FTP, Flickr Upload, E-Mail.
        const int column = rows[3].right - 4;
        auto onRow = [&](int index) { return m_desktop.ShotPointOnScreen(main, column, rows[size_t(index)].Middle()); };
        for (const int index : { 3, 4, 7, 5 }) {
            const POINT p = onRow(index);
            m_desktop.Step("double click on row " + std::to_string(index) + " at " + std::to_string(p.x) + ","
                + std::to_string(p.y));
            m_desktop.MoveTo(p.x, p.y);
            if (rest)
                std::this_thread::sleep_for(300ms);
            DoubleClick();
            ASSERT_TRUE(m_desktop.WaitIdle());
        }

        // A click on Zip's row chooses it; a right click on FTP's row chooses FTP for the menu.
        // The chosen blue on the row's name (a menu may cover part of it).
        auto chosen = [&](const Shot& s, int index) {
            const Band& row = rows[size_t(index)];
            for (int y = row.top; y <= row.bottom; ++y)
                for (int x = row.left; x <= row.right; ++x)
                    if (s.At(x, y) == kChosen)
                        return true;
            return false;
        };
        const POINT zip = onRow(4);
        m_desktop.Step("click on Zip's row");
        m_desktop.ClickScreen(zip.x, zip.y);
        const Shot clicked = m_desktop.AwaitPicture(main, "Zip chosen", [&](const Shot& s) { return chosen(s, 4); }, 20s);
        Keep(clicked, "zip_clicked_" + timing);
        EXPECT_TRUE(chosen(clicked, 4)) << "the click chose no row";
        const std::vector<Window> before = m_desktop.Menus();
        const POINT ftp = onRow(5);
        m_desktop.Step("right click on FTP's row");
        m_desktop.MoveTo(ftp.x, ftp.y);
        XTestFakeButtonEvent(m_x, 3, True, 0);
        XTestFakeButtonEvent(m_x, 3, False, 0);
        XSync(m_x, False);
        Window menu = 0;
        EXPECT_TRUE(m_desktop.Await("the tree's menu", [&] {
            for (Window w : m_desktop.Menus())
                if (std::find(before.begin(), before.end(), w) == before.end())
                    menu = w;
            return menu != 0;
        }, 20s)) << "the right click opened no menu";
        const Shot menuUp = m_desktop.AwaitPicture(main, "FTP chosen", [&](const Shot& s) { return chosen(s, 5); }, 20s);
        Keep(menuUp, "ftp_right_clicked_" + timing);
        EXPECT_TRUE(chosen(menuUp, 5) && !chosen(menuUp, 4)) << "the right click did not choose FTP";
        if (menu) {
            m_desktop.TypeAhead({ { XK_Escape, 0 } });
            ASSERT_TRUE(m_desktop.Await("the menu closed", [&] { return m_desktop.Menus().size() <= before.size(); }, 20s));
        }

        const std::string saved = x11desktop::ReadText(m_stack);
        ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
        m_desktop.Await("the stack saved", [&] { return x11desktop::ReadText(m_stack) != saved; }, 30s);
        EXPECT_EQ(SavedTypes(), (std::vector<std::string> { "builtin__resizeimage", "builtin_imagegallery",
                                    "builtin_zipall", "builtin_email", "builtin_ftp" }))
            << "not every double click added its action";
        m_desktop.EndProgram();
    }
}

INSTANTIATE_TEST_SUITE_P(, TreeDoubleClickJourney, ::testing::Combine(::testing::Values(96, 192), ::testing::Values(false, true)), TreeName);
