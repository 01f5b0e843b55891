// The main window's panes at the DPI a start meets: maximised at 96 DPI and closed, then started
// at 192, every pane is as wide as its heading and buttons need there, also where the splitters
// were stored by an older build (with no DPI: they were taken at 96). On a 1280 x 1024 screen,
// bare and under openbox; XTest clicks as a hand would, the screenshots go to the test output.

#include "platform/base/Unicode.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x11desktop::Desktop;
using x11desktop::Geometry;
using x11desktop::GeometryText;

constexpr const char* kMainTitle = "Vornalt - Unsaved Stack";

class PaneDpiJourney : public x11desktop::Journey {
protected:
    PaneDpiJourney() : Journey("vornalt-pane-dpi", "panes_") { }

    struct Start {
        x11desktop::Shot shot;
        int one = 0; // the first splitter's corner the close stored
    };
    // A start at `dpi` with the settings as they stand: its window's settled pixels (kept as
    // `name`, maximised first when `maximise`), and the corner it stored at its close.
    Start Run(int dpi, const std::string& name, bool maximise = false)
    {
        m_desktop.SetDpi(dpi);
        Start start;
        if (!m_desktop.StartVornalt())
            return start;
        const Window main = m_desktop.WaitFor(kMainTitle);
        EXPECT_NE(main, 0u);
        if (!main || !m_desktop.WaitIdle())
            return start;
        if (maximise) {
            const int width = DisplayWidth(m_x, DefaultScreen(m_x));
            m_desktop.ClickCaptionButton(main, Desktop::MaximiseOrRestore);
            EXPECT_TRUE(m_desktop.Await("the maximised window", [&] { return m_desktop.Where(main).width >= width; }, 20s))
                << GeometryText(m_desktop.Where(main));
        }
        start.shot = m_desktop.CaptureSettled(main);
        EXPECT_TRUE(x11desktop::SavePng(start.shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("panes_" + name + Suffix() + ".png")));
        CloseProgram(main);
        CSettingsStore settings;
        start.one = settings.Load() ? settings.GetInt(u"SplitterOnePosition") : 0;
        return start;
    }
    fs::path Config() const { return m_root / "config"; }
    void Keep(const fs::path& to)
    {
        fs::remove_all(to);
        fs::copy(Config(), to, fs::copy_options::recursive);
    }
    // The settings kept in `from`, with `values` besides.
    void Restore(const fs::path& from, const std::vector<std::pair<const char16_t*, int>>& values = {})
    {
        fs::remove_all(Config());
        fs::copy(from, Config(), fs::copy_options::recursive);
        CSettingsStore settings;
        ASSERT_TRUE(settings.Load());
        for (const auto& [name, value] : values)
            settings.SetInt(name, value);
        ASSERT_TRUE(settings.Save());
    }
    // The pixels of the headings', the menu's and the lists' black text.
    static long Black(const x11desktop::Shot& shot)
    {
        return long(std::count(shot.pixels.begin(), shot.pixels.end(), 0ul));
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(WindowManagers, PaneDpiJourney, ::testing::Values(false, true), x11desktop::WindowManagerName);

TEST_P(PaneDpiJourney, PanesMaximisedAt96DpiShowTheirHeadingsWholeAt192)
{
    ASSERT_NO_FATAL_FAILURE(Run(96, "maximised_96dpi", true));
    const fs::path at96 = m_root / "settings-96dpi";
    Keep(at96);
    // The look to meet: the same maximised window at 192 DPI with the panes a first start gives.
    ASSERT_NO_FATAL_FAILURE(Restore(at96, { { u"SplitterOnePosition", 0 }, { u"SplitterTwoPosition", 0 } }));
    const Start fresh = Run(192, "maximised_192dpi_first_start");
    ASSERT_FALSE(fresh.shot.pixels.empty());

    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, int>> values;
    };
    const Case cases[] = {
        { "192dpi_after_maximised_96dpi", {} },
        // An older build stored the corners alone.
        { "192dpi_after_an_older_build_at_96dpi", { { u"SplitterPositionsDpi", 0 }, { u"SplitterPositionsUnits", 0 } } },
    };
    int one = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Restore(at96, c.values));
        const Start start = Run(192, c.name);
        ASSERT_EQ(start.shot.width, fresh.shot.width);
        // Every heading, the tree's rows and the lists' headers whole, as at the first start: a
        // pane narrower than that shows "Actio" under its "+".
        EXPECT_NEAR(double(Black(start.shot)), double(Black(fresh.shot)), 0.01 * double(Black(fresh.shot)))
            << "black pixels: " << Black(start.shot) << ", at a first start " << Black(fresh.shot);
        EXPECT_NE(start.one, fresh.one) << "the stored corners were not read";
        if (one) {
            EXPECT_EQ(start.one, one) << "the older build's corners were not read as taken at 96 DPI";
        }
        one = start.one;
    }
}

// Stored layouts read on the screens users have, a laptop's 1280 x 800 and a 1366 x 768, bare and
// under openbox: the splitters written at 96 and at 192 DPI, by this build (with the DPI) and by
// an older one (without it), each read at 96 and at 192. Once the window is shown, fitted to the
// work area, every pane lies whole inside its client area above the status bar: each list's frame
// closed, its heading and buttons beside it as a first start draws them.

namespace {

// A list's black frame in a window's shot: its outer edges, inclusive.
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left + 1; }
};

std::string FrameText(const Frame& f)
{
    return std::to_string(f.left) + "," + std::to_string(f.top) + " to " + std::to_string(f.right) + ","
        + std::to_string(f.bottom);
}

// The closed black frames of at least 100 x 40 pixels, top to bottom and left to right: the
// lists' borders. A list cut by the window's edge or drawn under another has none.
std::vector<Frame> Frames(const x11desktop::Shot& shot)
{
    auto black = [&](int x, int y) { return shot.At(x, y) == 0; };
    std::vector<Frame> frames;
    for (int y = 0; y + 1 < shot.height; ++y)
        for (int x = 0; x < shot.width;) {
            if (!black(x, y)) {
                ++x;
                continue;
            }
            int right = x;
            while (right + 1 < shot.width && black(right + 1, y))
                ++right;
            int bottom = y;
            while (bottom + 1 < shot.height && black(x, bottom + 1))
                ++bottom;
            bool closed = right - x + 1 >= 100 && bottom - y + 1 >= 40 && black(x, y + 1) && !(y > 0 && black(x, y - 1));
            for (int i = y; closed && i <= bottom; ++i)
                closed = black(right, i);
            for (int i = x; closed && i <= right; ++i)
                closed = black(i, bottom);
            if (closed)
                frames.push_back(Frame { x, y, right, bottom });
            x = right + 1;
        }
    return frames;
}

// The colour most pixels of the rows [top, bottom) and columns [left, right) have.
unsigned long Commonest(const x11desktop::Shot& shot, int left, int top, int right, int bottom)
{
    std::map<unsigned long, int> counts;
    for (int y = std::max(0, top); y < std::min(bottom, shot.height); ++y)
        for (int x = std::max(0, left); x < std::min(right, shot.width); ++x)
            ++counts[shot.At(x, y)];
    unsigned long best = 0;
    int most = -1;
    for (const auto& [color, count] : counts)
        if (count > most)
            best = color, most = count;
    return best;
}

// What a first start at one DPI shows on this screen: the lists' frames, where the status bar
// begins (counted from the window's lower edge) and the colour of its upper edge.
struct Look {
    x11desktop::Shot shot;
    std::vector<Frame> frames;
    int statusFromBottom = 0;
    unsigned long statusEdge = 0;
};

class PaneFitJourney : public x11desktop::ScreenJourneyBase {
protected:
    PaneFitJourney() : ScreenJourneyBase("vornalt-pane-fit") { }

    // A start at `dpi` with the settings as they stand: the window's settled pixels (kept as
    // `name`) once it is shown and idle, the pointer away from it (no tip over the panes).
    // With `drag`, the Stack's splitter is first dragged that far down (up when negative; as
    // `first` shows the panes at this DPI) and the window closed so.
    x11desktop::Shot Run(int dpi, const std::string& name, int drag = 0, const Look* first = nullptr)
    {
        SetDpi(dpi);
        m_desktop.MoveTo(DisplayWidth(m_x, DefaultScreen(m_x)) - 1, DisplayHeight(m_x, DefaultScreen(m_x)) - 1);
        x11desktop::Shot shot;
        if (!m_desktop.StartVornalt())
            return shot;
        const Window main = m_desktop.WaitFor(kMainTitle);
        EXPECT_NE(main, 0u);
        if (!main || !m_desktop.WaitIdle())
            return shot;
        EXPECT_TRUE(Inside(m_desktop.Where(main))) << GeometryText(m_desktop.Where(main));
        if (drag && first && first->frames.size() == 3) {
            // Between the upper lists and the Stack's heading.
            const Geometry g = m_desktop.Where(main);
            const int x = g.x + first->frames[0].left + 50, y = g.y + first->frames[0].bottom + 6;
            m_desktop.Step("dragging the Stack's splitter " + std::to_string(drag) + " pixels down");
            m_desktop.MoveTo(x, y);
            m_desktop.Button(true);
            for (int step = 1; step <= 4; ++step)
                m_desktop.MoveTo(x, y + drag * step / 4);
            m_desktop.Button(false);
            EXPECT_TRUE(m_desktop.WaitIdle());
            m_desktop.MoveTo(DisplayWidth(m_x, DefaultScreen(m_x)) - 1, DisplayHeight(m_x, DefaultScreen(m_x)) - 1);
        }
        shot = m_desktop.CaptureSettled(main);
        EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("panefit_" + name + Suffix() + ".png")));
        EXPECT_TRUE(m_desktop.Activate(main));
        EXPECT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
        return shot;
    }
    fs::path Config() const { return m_root / "config"; }
    void Keep(const fs::path& to)
    {
        fs::remove_all(to);
        fs::copy(Config(), to, fs::copy_options::recursive);
    }
    // The settings kept in `from`; with `older`, as an older build left them: the splitters'
    // corners alone, with no DPI nor dialog units beside them and no place of the window.
    void Restore(const fs::path& from, bool older)
    {
        fs::remove_all(Config());
        fs::copy(from, Config(), fs::copy_options::recursive);
        if (!older)
            return;
        CSettingsStore written;
        ASSERT_TRUE(written.Load());
        const int one = written.GetInt(u"SplitterOnePosition"), two = written.GetInt(u"SplitterTwoPosition");
        ASSERT_TRUE(one != 0 && two != 0);
        fs::remove_all(Config());
        fs::copy(Clean(), Config(), fs::copy_options::recursive);
        CSettingsStore settings;
        ASSERT_TRUE(settings.Load());
        settings.SetInt(u"SplitterOnePosition", one);
        settings.SetInt(u"SplitterTwoPosition", two);
        ASSERT_TRUE(settings.Save());
    }
    // The settings as a first start meets them.
    fs::path Clean() const { return m_root / "settings-clean"; }

    // The look of a first start: three whole lists, the Stack below the other two.
    static Look FirstLook(x11desktop::Shot shot)
    {
        Look look;
        look.frames = Frames(shot);
        EXPECT_EQ(look.frames.size(), 3u) << "a first start does not show its three lists whole";
        if (look.frames.size() != 3)
            return look;
        // The status bar begins where the first row below the Stack list differs from the face.
        const int below = look.frames[2].bottom + 1;
        const unsigned long face = Commonest(shot, 0, below, shot.width, below + 1);
        for (int y = below + 1; y < shot.height; ++y) {
            const unsigned long edge = Commonest(shot, 0, y, shot.width, y + 1);
            if (edge != face) {
                look.statusFromBottom = shot.height - y;
                look.statusEdge = edge;
                break;
            }
        }
        EXPECT_GT(look.statusFromBottom, 0) << "no status bar below the Stack list";
        look.shot = std::move(shot);
        return look;
    }

    // Every pane of `shot` whole: the three lists' frames closed, inside the window above its
    // status bar (whose upper edge shows across the window), the Source Files and Actions lists
    // side by side above the Stack; and above each list its heading and buttons as `first` draws
    // them: the heading's and Run's pixels beside the list's left edge, the buttons' beside its
    // right edge.
    // The lists' frames go to `seen`.
    void ExpectWhole(const x11desktop::Shot& shot, const Look& first, int dpi, std::vector<Frame>* seen = nullptr)
    {
        ASSERT_FALSE(shot.pixels.empty());
        ASSERT_EQ(first.frames.size(), 3u);
        const std::vector<Frame> frames = Frames(shot);
        if (seen)
            *seen = frames;
        ASSERT_EQ(frames.size(), 3u) << "not every list is whole: " << frames.size() << " closed frames";
        const Frame &files = frames[0], &actions = frames[1], &stack = frames[2];
        EXPECT_TRUE(files.top == actions.top && files.right < actions.left && actions.bottom < stack.top)
            << FrameText(files) << "; " << FrameText(actions) << "; " << FrameText(stack);
        const int status = shot.height - first.statusFromBottom;
        EXPECT_LT(stack.bottom, status) << "the Stack list runs over the status bar at " << status;
        int edge = 0;
        for (int x = 0; x < shot.width; ++x)
            edge += shot.At(x, status) == first.statusEdge;
        EXPECT_GE(edge, shot.width * 9 / 10) << "the status bar's upper edge at " << status << " is covered";

        // The band above a list where its heading and buttons stand.
        const int band = 24 * dpi / 96;
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i == 0 ? "Source Files" : i == 1 ? "Actions" : "The Stack");
            const Frame &was = first.frames[i], &is = frames[i];
            ASSERT_GE(is.top - band, 0);
            const unsigned long face = Commonest(first.shot, was.left, was.top - band, was.right + 1, was.top);
            // The columns of the first start's band holding ink: those left of its widest gap
            // go with the list's left edge, the others with its right edge.
            std::vector<bool> ink(size_t(was.Width()), false);
            for (int x = 0; x < was.Width(); ++x)
                for (int y = was.top - band; y < was.top && !ink[size_t(x)]; ++y)
                    ink[size_t(x)] = first.shot.At(was.left + x, y) != face;
            int gapFrom = 0, gapTo = 0;
            for (int x = 0; x < was.Width();) {
                int end = x;
                while (end < was.Width() && !ink[size_t(end)])
                    ++end;
                if (x > 0 && end < was.Width() && end - x > gapTo - gapFrom)
                    gapFrom = x, gapTo = end;
                x = end + 1;
            }
            ASSERT_GT(gapTo, gapFrom) << "no heading and buttons above the list at a first start";
            const int rightPart = was.Width() - gapTo;
            EXPECT_GE(is.Width(), gapFrom + rightPart) << "the heading and the buttons overlap";
            long differing = 0, compared = 0;
            for (int y = -band; y < 0; ++y) {
                for (int x = 0; x < gapFrom; ++x, ++compared)
                    differing += shot.At(is.left + x, is.top + y) != first.shot.At(was.left + x, was.top + y);
                for (int x = 1; x <= rightPart; ++x, ++compared)
                    differing += shot.At(is.right + 1 - x, is.top + y) != first.shot.At(was.right + 1 - x, was.top + y);
            }
            EXPECT_LE(differing, compared / 100) << differing << " of " << compared << " pixels of the heading and buttons differ";
        }
    }

    enum class Stored { FirstStartAt96, FirstStartAt192, StackDraggedAt192 };
    // First starts at 96 and 192 DPI show how the panes look there; then the program starts at
    // either DPI with the settings `stored` left, as written and as an older build had them.
    void StartAgainWithTheSettingsOf(Stored stored)
    {
        Keep(Clean());
        std::map<int, Look> first;
        std::string name;
        const fs::path settings = m_root / "settings-stored";
        for (const int dpi : { 96, 192 }) {
            SCOPED_TRACE(dpi);
            ASSERT_NO_FATAL_FAILURE(Restore(Clean(), false));
            first[dpi] = FirstLook(Run(dpi, "first_start_" + std::to_string(dpi) + "dpi"));
            ASSERT_NO_FATAL_FAILURE(ExpectWhole(first[dpi].shot, first[dpi], dpi));
            if (stored == (dpi == 96 ? Stored::FirstStartAt96 : Stored::FirstStartAt192)) {
                name = std::to_string(dpi) + "dpi";
                Keep(settings);
            }
        }
        // A user who gave the Stack more room at 192 DPI.
        std::vector<Frame> dragged;
        if (stored == Stored::StackDraggedAt192) {
            ASSERT_NO_FATAL_FAILURE(Restore(Clean(), false));
            ASSERT_NO_FATAL_FAILURE(
                ExpectWhole(Run(192, "stack_splitter_dragged_192dpi", -80, &first[192]), first[192], 192, &dragged));
            EXPECT_NEAR(dragged[2].top, first[192].frames[2].top - 80, 2) << "the drag did not move the Stack's splitter";
            name = "192dpi_the_stack_splitter_dragged";
            Keep(settings);
        }

        for (const bool older : { false, true })
            for (const int dpi : { 96, 192 }) {
                const std::string run = std::to_string(dpi) + "dpi_after_" + (older ? "an_older_build_at_" : "") + name;
                SCOPED_TRACE(run);
                ASSERT_NO_FATAL_FAILURE(Restore(settings, older));
                std::vector<Frame> frames;
                EXPECT_NO_FATAL_FAILURE(ExpectWhole(Run(dpi, run), first[dpi], dpi, &frames));
                if (dpi != 192 || frames.size() != 3)
                    continue;
                // A whole layout is kept as it was stored; an older build's from 192 DPI, read as
                // taken at 96, would put the Stack below the window's edge: laid out afresh.
                if (stored == Stored::StackDraggedAt192 && !older) {
                    EXPECT_EQ(frames[2].top, dragged[2].top) << "the stored layout was not kept";
                }
                if (stored == Stored::FirstStartAt192 && older) {
                    EXPECT_EQ(frames[2].top, first[192].frames[2].top) << "not laid out as a first start";
                }
            }
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Screens, PaneFitJourney,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values("1280x800", "1366x768")), x11desktop::ScreenName);

// Each case keeps the settings of one start (a first start at 96 or 192 DPI, or one at 192 where
// the user gave the Stack more room) and starts again at both DPIs with them as they were written
// and as an older build left them: a few starts each, so that a case on a loaded machine stays
// well inside its time limit.
TEST_P(PaneFitJourney, SplittersAFirstStartAt96DpiStoredLeaveEveryPaneWhole)
{
    StartAgainWithTheSettingsOf(Stored::FirstStartAt96);
}

TEST_P(PaneFitJourney, SplittersAFirstStartAt192DpiStoredLeaveEveryPaneWhole)
{
    StartAgainWithTheSettingsOf(Stored::FirstStartAt192);
}

TEST_P(PaneFitJourney, TheStackSplitterDraggedAt192DpiLeavesEveryPaneWhole)
{
    StartAgainWithTheSettingsOf(Stored::StackDraggedAt192);
}
