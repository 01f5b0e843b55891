// The first picture a window of the program shows is the one it settles on, bare and under
// openbox: its commands greyed or not as they stand, never drawn usable for a moment before an
// update greys them. The program is stopped right after it has put a window's first whole picture
// on the screen (FirstPicturePause.cpp); the screen is read then, and again once the window has
// settled. The pictures that differ are kept in the test output folder.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::WindowManagerName;

constexpr const char* kMainTitle = "Vornalt - Unsaved Stack";

class FirstPictureJourney : public x11desktop::Journey {
public:
    FirstPictureJourney() : Journey("vornalt-first-picture", "first_picture_") { }

protected:
    // The rows of the window's own pixels below the caption the layer draws at `dpi`: whether
    // the window has the keyboard yet shows there only.
    static int BelowCaption(int dpi = 96)
    {
        return (GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION)) * dpi / 96;
    }

    // The first picture against the settled one, row by row from `top`; both kept when they differ.
    void ExpectSettledAsFirst(const x11desktop::Shot& first, const x11desktop::Shot& settled, const std::string& name,
        int top = 0)
    {
        ASSERT_FALSE(first.pixels.empty()) << "no first picture";
        ASSERT_FALSE(settled.pixels.empty()) << "no settled picture";
        const int rows = x11desktop::DifferingRows(first, settled, top, first.height);
        EXPECT_EQ(rows, 0) << "rows that differ between the first picture and the settled one";
        if (rows != 0) {
            const fs::path folder = fs::path(VORNALT_TEST_OUTPUT_DIR) / "failures";
            x11desktop::SavePng(first, folder / ("first_picture_" + name + Suffix() + "_first.png"));
            x11desktop::SavePng(settled, folder / ("first_picture_" + name + Suffix() + "_settled.png"));
        }
    }

    // Where a top-level window lies on the screen with the window manager's frame and the
    // borders around it.
    x11desktop::Geometry Framed(Window window)
    {
        const Window rootWindow = DefaultRootWindow(m_x);
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_x, window, &root, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (parent == rootWindow || parent == 0)
                break;
            window = parent;
        }
        constexpr int kBorders = 8;
        const x11desktop::Geometry g = m_desktop.Where(window);
        return x11desktop::Geometry { g.x - kBorders, g.y - kBorders, g.width + 2 * kBorders, g.height + 2 * kBorders };
    }

    // The pixels of `shot` (of `window`) that `cover` lies over, taken from `from`: what another
    // window hides is not the window's to show.
    void Uncover(x11desktop::Shot& shot, const x11desktop::Shot& from, Window window, const x11desktop::Geometry& cover)
    {
        const x11desktop::Geometry w = m_desktop.Where(window);
        if (shot.width != from.width || shot.height != from.height)
            return;
        for (int y = std::max(0, cover.y - w.y); y < std::min(shot.height, cover.y + cover.height - w.y); ++y)
            for (int x = std::max(0, cover.x - w.x); x < std::min(shot.width, cover.x + cover.width - w.x); ++x)
                shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] = from.At(x, y);
    }

    // Starts the program with `arguments`, stopped at the first picture of its window `title`:
    // that picture, and the window.
    x11desktop::Shot StartStopped(const std::vector<std::string>& arguments, const std::string& title, Window& window)
    {
        m_desktop.PauseAtFirstPicture({ title });
        window = 0;
        if (!m_desktop.StartVornalt(arguments))
            return {};
        x11desktop::Shot first = m_desktop.FirstPicture(title);
        window = m_desktop.WaitFor(title);
        return first;
    }
};

} // namespace

// The main window on an empty stack at the first start, and again where the last one left it:
// its toolbar and its panes' buttons greyed in the first picture as they stay. With a stack
// given on the command line the commands that need an action chosen are greyed, Run is not.
TEST_P(FirstPictureJourney, TheMainWindowFirstShowsItsCommandsAsTheyAre)
{
    struct Case {
        const char* name;
        bool withStack;
        int dpi;
    };
    for (const Case c : { Case { "first_start", false, 96 }, Case { "started_again", false, 96 },
             Case { "with_a_stack", true, 96 }, Case { "started_again_192dpi", false, 192 } }) {
        SCOPED_TRACE(c.name);
        m_desktop.SetDpi(c.dpi);
        std::vector<std::string> arguments;
        std::string title = kMainTitle;
        if (c.withStack) {
            // A fit to 40 pixels and a save as JPEG: two actions, none chosen.
            arguments.push_back(WriteStack("two.stack").string());
            title = "Vornalt - two.stack";
        }
        Window main = 0;
        const x11desktop::Shot first = StartStopped(arguments, title, main);
        ASSERT_NE(main, 0u);
        const x11desktop::Shot settled = m_desktop.CaptureSettled(main);
        ExpectSettledAsFirst(first, settled, c.name, BelowCaption(c.dpi));
        Shot(main, c.name);
        // Closed, it stores its place: the next start shows it while it initialises.
        ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
    }
}

// A stack named on the command line that cannot be opened is reported in a message box over the
// main window as it starts, and so is one opened with a step it cannot read: the window under the
// box shows its commands greyed or not as they stay from its first picture on, not only once the
// box is gone.
TEST_P(FirstPictureJourney, UnderAMessageBoxAtTheStartTheMainWindowShowsItsCommandsAsTheyAre)
{
    // Where the last start left it: the window shows while it initialises, before the box.
    Window main = Start({}, kMainTitle);
    ASSERT_NE(main, 0u);
    // Active already: a second click on its caption so soon would be a double click.
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    ASSERT_EQ(m_desktop.WaitForExit(), 0);

    struct Case {
        const char* name;
        const char* file;
        const char* markup;
        const char* title;
    };
    for (const Case c : { Case { "open_failed_at_start", "broken.stack", "this is no stack\n", kMainTitle },
             // Opened with a step it cannot read, reported in a box of its own.
             Case { "load_problems_at_start", "unread.stack",
                 "<stack><action type=\"builtin__resizeimage\"><width>40</width></action>"
                 "<action type=\"builtin__sharpenimage\"><amount>3</amount></action></stack>\n",
                 "Vornalt - unread.stack" } }) {
        SCOPED_TRACE(c.name);
        const fs::path stack = m_root / c.file;
        std::ofstream(stack) << c.markup;
        x11desktop::Shot first = StartStopped({ stack.string() }, c.title, main);
        ASSERT_NE(main, 0u);
        const Window box = Box(c.name);
        ASSERT_NE(box, 0u) << "what could not be read was not reported";
        const x11desktop::Geometry boxPlace = Framed(box);
        ASSERT_TRUE(m_desktop.Key(box, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone(x11desktop::kBoxTitle));
        Activate(main);
        const x11desktop::Shot settled = m_desktop.CaptureSettled(main);
        // The box may be on the screen already, its own first picture yet to come.
        Uncover(first, settled, main, boxPlace);
        ExpectSettledAsFirst(first, settled, std::string("under_a_box_") + c.name, BelowCaption());
        // Closed, it stores its place again for the next case.
        ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
    }
}

// The property dialogs whose fields are enabled by a choice (another folder, the aspect kept,
// a crop by size, a picture or words, a server that asks for a password) show them greyed or
// not in their first picture as they stay.
TEST_P(FirstPictureJourney, APropertyDialogFirstShowsItsFieldsAsTheyAre)
{
    struct Case {
        const char* type;
        const char* caption;
    };
    for (const Case c : { Case { "builtin__savefile", "Properties: Save File" }, Case { "builtin__resizeimage", "Properties: Resize" },
             Case { "builtin__cropimage", "Properties: Crop" }, Case { "builtin__watermark", "Properties: Watermark" },
             Case { "builtin_email", "Properties: Email" } }) {
        SCOPED_TRACE(c.caption);
        const fs::path stack = m_root / (std::string(c.type) + ".stack");
        std::ofstream(stack) << "<stack><action type=\"" << c.type << "\"></action></stack>\n";
        m_desktop.PauseAtFirstPicture({ c.caption });
        const Window main = Start({ stack.string() }, "Vornalt - " + stack.filename().string());
        ASSERT_NE(main, 0u);
        // The action's row, the only one under its heading.
        m_desktop.Click(main, 60, 385, 2);
        const x11desktop::Shot first = m_desktop.FirstPicture(c.caption);
        const Window properties = m_desktop.WaitFor(c.caption);
        ASSERT_NE(properties, 0u);
        const x11desktop::Shot settled = m_desktop.CaptureSettled(properties);
        ExpectSettledAsFirst(first, settled, std::string("properties_") + c.type, BelowCaption());
        ASSERT_TRUE(m_desktop.Key(properties, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone(c.caption));
        ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
    }
}

// The Customize sheet, shown as it is made, before its loop runs: its first picture is the
// sheet painted, as it settles.
TEST_P(FirstPictureJourney, TheCustomizeSheetFirstShowsItselfPainted)
{
    m_desktop.PauseAtFirstPicture({ "Customize" });
    const Window main = Start({}, kMainTitle);
    ASSERT_NE(main, 0u);
    // The bars' context menu, from the free end of the menu bar; Customize is its last item.
    const x11desktop::Geometry g = m_desktop.Where(main);
    m_desktop.Step("the bars' context menu");
    m_desktop.MoveTo(g.x + g.width - 60, g.y + BelowCaption() + GetSystemMetrics(SM_CYMENU) / 2 + 3);
    XTestFakeButtonEvent(m_x, 3, True, 0);
    XTestFakeButtonEvent(m_x, 3, False, 0);
    XSync(m_x, False);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_Up));
    ASSERT_TRUE(m_desktop.Key(main, XK_Return));
    const x11desktop::Shot first = m_desktop.FirstPicture("Customize");
    const Window customize = m_desktop.WaitFor("Customize", 20s);
    ASSERT_NE(customize, 0u);
    const x11desktop::Shot settled = m_desktop.CaptureSettled(customize);
    ExpectSettledAsFirst(first, settled, "customize", BelowCaption());
    ASSERT_TRUE(m_desktop.Key(customize, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Customize"));
    ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
}

INSTANTIATE_TEST_SUITE_P(, FirstPictureJourney, ::testing::Values(false, true), WindowManagerName);
