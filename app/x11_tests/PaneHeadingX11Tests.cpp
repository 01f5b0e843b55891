// The Source Files pane's heading and its buttons when the settings were written at one DPI and
// are read at another (96 and 192), bare and under openbox: the Add button's "+" is drawn whole,
// as at a first start at that DPI, not half covered by the heading beside it. The screenshots go
// to the test output folder.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMainTitle = "Vornalt - Unsaved Stack";

class PaneHeadingJourney : public x11desktop::Journey {
protected:
    PaneHeadingJourney() : Journey("vornalt-pane-heading", "heading_") { }

    // A start at `dpi` with the settings as they stand, closed again: its window's settled pixels,
    // kept as `name`, the pointer away from the window.
    x11desktop::Shot Run(int dpi, const std::string& name)
    {
        m_desktop.SetDpi(dpi);
        m_desktop.MoveTo(DisplayWidth(m_x, DefaultScreen(m_x)) - 1, DisplayHeight(m_x, DefaultScreen(m_x)) - 1);
        const Window main = Start({}, kMainTitle);
        EXPECT_NE(main, 0u);
        if (!main)
            return {};
        const x11desktop::Shot shot = m_desktop.CaptureSettled(main);
        EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("heading_" + name + Suffix() + ".png")));
        CloseProgram(main);
        return shot;
    }
    // The stored splitter between the Source Files and Actions panes moved `dx` pixels.
    static void MoveStoredSplitter(int dx)
    {
        CSettingsStore settings;
        ASSERT_TRUE(settings.Load());
        const DWORD one = DWORD(settings.GetInt(u"SplitterOnePosition"));
        ASSERT_NE(one, 0u) << "no splitter stored";
        settings.SetInt(u"SplitterOnePosition", int((one & 0xFFFF0000u) | (DWORD(int(short(LOWORD(one))) + dx) & 0xFFFF)));
        ASSERT_TRUE(settings.Save());
    }
    fs::path Config() const { return m_root / "config"; }
    void Keep(const fs::path& to)
    {
        fs::remove_all(to);
        fs::copy(Config(), to, fs::copy_options::recursive);
    }
    void Restore(const fs::path& from)
    {
        fs::remove_all(Config());
        fs::copy(from, Config(), fs::copy_options::recursive);
    }
};

// The Source Files pane's heading row, in the window's left half above the list's black frame:
// the pixels of its Add button's green "+" (the Actions pane's stands at the right edge) and of
// the heading's black text before it.
struct Heading {
    long plus = 0, text = 0;
};

Heading FilesHeading(const x11desktop::Shot& shot)
{
    const int half = shot.width / 2;
    int list = -1;
    for (int y = 0; y < shot.height && list < 0; ++y) {
        int black = 0;
        for (int x = 0; x < half; ++x)
            black += shot.At(x, y) == 0;
        if (black > half / 3)
            list = y;
    }
    auto green = [](unsigned long p) { return p == 0x28963C || p == 0x146428; };
    Heading heading;
    int plusLeft = half;
    for (int y = list * 3 / 5; y < list; ++y)
        for (int x = 0; x < half; ++x)
            if (green(shot.At(x, y))) {
                ++heading.plus;
                plusLeft = std::min(plusLeft, x);
            }
    // The text left of the +, the other buttons after it coming into the half or not.
    for (int y = list * 3 / 5; y < list; ++y)
        for (int x = 0; x < plusLeft; ++x)
            heading.text += shot.At(x, y) == 0;
    return heading;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(WindowManagers, PaneHeadingJourney, ::testing::Values(false, true), x11desktop::WindowManagerName);

TEST_P(PaneHeadingJourney, TheAddButtonIsWholeWhenSettingsFromAnotherDpiAreRead)
{
    const fs::path first = m_root / "settings-first";
    Keep(first);
    // A first start at each DPI, the + as it is drawn there; the settings it wrote, with the Source
    // Files pane made as narrow as it goes (a splitter stored further left is kept where the pane
    // still holds its heading and buttons).
    const x11desktop::Shot fresh96 = Run(96, "first_start_96dpi");
    ASSERT_GT(FilesHeading(fresh96).plus, 0) << "no green + in the Source Files pane";
    ASSERT_GT(FilesHeading(fresh96).text, 0) << "no heading";
    ASSERT_NO_FATAL_FAILURE(MoveStoredSplitter(-200));
    Keep(m_root / "settings-96dpi");
    Restore(first);
    const x11desktop::Shot fresh192 = Run(192, "first_start_192dpi");
    ASSERT_NO_FATAL_FAILURE(MoveStoredSplitter(-400));
    Keep(m_root / "settings-192dpi");

    struct Case {
        const char* written;
        int dpi;
        const x11desktop::Shot* fresh;
    };
    for (const Case c : { Case { "96dpi", 192, &fresh192 }, Case { "192dpi", 96, &fresh96 }, Case { "96dpi", 96, &fresh96 },
             Case { "192dpi", 192, &fresh192 } }) {
        SCOPED_TRACE(std::string(c.written) + " read at " + std::to_string(c.dpi));
        Restore(m_root / ("settings-" + std::string(c.written)));
        const x11desktop::Shot shot = Run(c.dpi, std::to_string(c.dpi) + "dpi_after_" + c.written);
        const Heading heading = FilesHeading(shot), fresh = FilesHeading(*c.fresh);
        EXPECT_EQ(heading.plus, fresh.plus) << "the Add button's + is not drawn whole";
        EXPECT_EQ(heading.text, fresh.text) << "the heading is not drawn whole";
    }
}
