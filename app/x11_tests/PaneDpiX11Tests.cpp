// The main window's panes at the DPI a start meets: maximised at 96 DPI and closed, then started
// at 192, every pane is as wide as its heading and buttons need there, also where the splitters
// were stored by an older build (with no DPI: they were taken at 96). On a 1280 x 1024 screen,
// bare and under openbox; XTest clicks as a hand would, the screenshots go to the test output.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <string>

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
