// Journeys of the built program with a window manager (openbox) and without one: the keyboard
// after the manager took Alt+F4, a second close request while the question is up, the window
// kept on the screen at a high DPI, a maximise by the manager followed, Help when the desktop
// has nothing to open the documentation with, and typing into the properties dialogs.
// XTest types and clicks as a hand would; the screenshots looked at are kept in screenshots/.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x11desktop::Desktop;
using x11desktop::Geometry;

using x11desktop::kBoxTitle;
using x11desktop::ReadText;
using x11desktop::WindowManagerName;

class WindowManagerJourney : public x11desktop::Journey {
public:
    WindowManagerJourney() : Journey("vornalt-wm", "wm_") { }

protected:
    // Alt+F4 as a hand gives it: both keys held until the question is up, then Alt let go
    // first. Under a window manager the manager holds the keyboard until F4 is up, so it takes
    // Alt's release. The question's window (0: none).
    Window AltF4(Window to)
    {
        m_desktop.Step("Alt+F4 held until the question is up");
        if (!m_desktop.WaitFocus(to))
            return 0;
        const KeyCode alt = XKeysymToKeycode(m_x, XK_Alt_L), f4 = XKeysymToKeycode(m_x, XK_F4);
        XTestFakeKeyEvent(m_x, alt, True, 0);
        XTestFakeKeyEvent(m_x, f4, True, 0);
        XSync(m_x, False);
        const Window box = m_desktop.WaitFor(kBoxTitle);
        XTestFakeKeyEvent(m_x, alt, False, 0);
        XTestFakeKeyEvent(m_x, f4, False, 0);
        XSync(m_x, False);
        return box && m_desktop.WaitIdle() ? box : 0;
    }

    // The viewable windows with this title.
    int Count(const std::string& title) { return CountUnder(DefaultRootWindow(m_x), title); }


    // The whole screen, where a window placed beyond it would be cut.
    Geometry Screen() const { return Geometry { 0, 0, DisplayWidth(m_x, DefaultScreen(m_x)), DisplayHeight(m_x, DefaultScreen(m_x)) }; }

private:
    int CountUnder(Window parent, const std::string& title)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_x, parent, &root, &up, &children, &count))
            return 0;
        int found = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(m_x, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            if (XFetchName(m_x, children[i], &name) && name && title == name)
                ++found;
            if (name)
                XFree(name);
            found += CountUnder(children[i], title);
        }
        if (children)
            XFree(children);
        return found;
    }
};

} // namespace

// Alt+F4 with changes: a window manager takes the keys, yet in the question Escape cancels and
// the next keys are plain keys; a close request to the window behind the question brings no
// second question, and No ends the program.
TEST_P(WindowManagerJourney, AfterAltF4TheKeysArePlainAndNoSecondQuestionStacks)
{
    const fs::path stack = WriteStack("holiday.stack");
    const std::string before = ReadText(stack);
    const Window main = Start({ stack.string() }, "Vornalt - holiday.stack");
    ASSERT_NE(main, 0u) << "no main window";
    // Stack > Remove All Actions: a change.
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_a));
    ASSERT_TRUE(m_desktop.WaitIdle());
    Window box = AltF4(main);
    ASSERT_NE(box, 0u) << "no question on screen";
    // Tab moves between the answers and Escape cancels: no Alt held down.
    ASSERT_TRUE(m_desktop.Key(box, XK_Tab));
    ASSERT_TRUE(m_desktop.Key(box, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle)) << "Escape did not cancel: the program holds Alt down";
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_TRUE(m_desktop.Running());
    // A plain "h" is no Alt+H: no Help menu drops down, so the next Alt+F4 asks again.
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.Key(main, XK_h));
    ASSERT_TRUE(m_desktop.WaitIdle());
    box = AltF4(main);
    ASSERT_NE(box, 0u) << "no question the second time";
    // The manager's close of the main window while the question is up.
    m_desktop.CloseRequest(main);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(Count(kBoxTitle), 1) << "a second question stacked on the first";
    box = m_desktop.WaitFor(kBoxTitle);
    ASSERT_NE(box, 0u);
    Shot(box, "one_question");
    ASSERT_TRUE(m_desktop.Key(box, XK_n));
    EXPECT_EQ(m_desktop.WaitForExit(), 0) << "No left the program running";
    EXPECT_EQ(ReadText(stack), before);
}

// At a high DPI the main window and its dialogs lie wholly inside the screen, the status bar
// and the size grip too, even where the window is larger than the screen.
TEST_P(WindowManagerJourney, AtHighDpiEveryWindowStaysOnTheScreen)
{
    for (const int dpi : { 144, 192 }) {
        SCOPED_TRACE(dpi);
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(m_x, DefaultRootWindow(m_x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        XSync(m_x, False);
        const Window main = Start({}, "Vornalt - Unsaved Stack");
        ASSERT_NE(main, 0u);
        const Geometry screen = Screen();
        const auto inside = [&](Window window) {
            const Geometry g = m_desktop.Where(window);
            return g.x >= 0 && g.y >= 0 && g.x + g.width <= screen.width && g.y + g.height <= screen.height;
        };
        m_desktop.Step("waiting for the main window inside the screen");
        m_desktop.WaitUntil([&] { return inside(main); }, 10s);
        const Geometry g = m_desktop.Where(main);
        EXPECT_TRUE(inside(main)) << g.x << "," << g.y << " " << g.width << "x" << g.height;
        Shot(main, "main_" + std::to_string(dpi) + "dpi");
        // Help > About: a dialog placed over it.
        ASSERT_TRUE(m_desktop.MenuItem(main, XK_h, XK_a));
        const Window about = m_desktop.WaitFor("Vornalt");
        ASSERT_NE(about, 0u);
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_TRUE(inside(about));
        ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone("Vornalt"));
        ASSERT_TRUE(m_desktop.Activate(main));
        ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
    }
}

// A maximise asked of the window manager (a pager, its key) is the window's own: the frame
// goes beyond the screen's edges as the program's maximise puts it, the caption's buttons stay
// on the screen, and the program's Restore brings back the window as it was. Without a
// manager, the program's own Maximise does the same.
TEST_P(WindowManagerJourney, AMaximiseByTheWindowManagerIsTheWindowsOwn)
{
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    const Geometry before = m_desktop.Where(main);
    const Geometry screen = Screen();
    if (WithWindowManager()) {
        m_desktop.Step("maximise through the window manager");
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = main;
        e.xclient.message_type = XInternAtom(m_x, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1; // add
        e.xclient.data.l[1] = long(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        e.xclient.data.l[2] = long(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        e.xclient.data.l[3] = 2; // a pager
        XSendEvent(m_x, DefaultRootWindow(m_x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(m_x, False);
    } else {
        m_desktop.ClickCaptionButton(main, Desktop::MaximiseOrRestore);
    }
    // Maximised as the program does it: the sizing border lies beyond every edge.
    const int border = GetSystemMetrics(SM_CXFRAME);
    const Geometry maximised { -border, -border, screen.width + 2 * border, screen.height + 2 * border };
    // Under the manager, once it let go of its own maximise: the caption's buttons are the window's.
    m_desktop.Await("the maximised window",
        [&] { return m_desktop.Where(main) == maximised && !m_desktop.ManagerMaximised(main); });
    ASSERT_TRUE(m_desktop.WaitIdle());
    Geometry g = m_desktop.Where(main);
    EXPECT_EQ(g, maximised) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    const POINT close = m_desktop.CaptionButtonAt(main, Desktop::Close);
    EXPECT_LT(close.x + GetSystemMetrics(SM_CXSIZE) / 2, screen.width) << "the close button is beyond the screen";
    Shot(main, "maximised");
    // The caption's middle button restores now.
    m_desktop.ClickCaptionButton(main, Desktop::MaximiseOrRestore);
    m_desktop.Await("the window as it was", [&] { return m_desktop.Where(main) == before; });
    ASSERT_TRUE(m_desktop.WaitIdle());
    g = m_desktop.Where(main);
    EXPECT_EQ(g, before) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    Shot(main, "restored");
    m_desktop.ClickCaptionButton(main, Desktop::Close);
    EXPECT_EQ(m_desktop.WaitForExit(), 0) << "the close button did not close";
}

// F1 when the desktop has nothing to open the documentation with (its opener says so, exit 3):
// the program says so in a message, as docs/usage.md promises.
TEST_P(WindowManagerJourney, HelpSaysSoWhenTheDesktopCannotOpenTheDocumentation)
{
    // The reference beside the program, and an opener first on the path that finds no program
    // for it.
    fs::create_directories(m_root / "program" / "docs");
    std::ofstream(m_root / "program" / "docs" / "stacks.md") << "# Stack files\n";
    fs::create_directories(m_root / "bin");
    std::ofstream(m_root / "bin" / "xdg-open") << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
    chmod((m_root / "bin" / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((m_root / "bin").string() + ":" + path).c_str(), 1);
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    setenv("PATH", path.c_str(), 1);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.Key(main, XK_F1));
    const Window box = m_desktop.WaitFor(kBoxTitle, 20s);
    ASSERT_NE(box, 0u) << "F1 said nothing";
    Shot(box, "no_help");
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
}

// Typing into a properties dialog replaces the value its field shows, whether the field has
// the focus as the dialog's first or came to it by Tab: 800 wide and 600 high, saved so.
TEST_P(WindowManagerJourney, TypingIntoAPropertiesFieldReplacesItsValue)
{
    const fs::path stack = WriteStack("holiday.stack");
    const Window main = Start({ stack.string() }, "Vornalt - holiday.stack");
    ASSERT_NE(main, 0u);
    // The Resize row of the stack list (above Save File), its properties by a double click.
    m_desktop.Click(main, 60, 386, 2);
    Window properties = m_desktop.WaitFor("Properties: Resize");
    ASSERT_NE(properties, 0u) << "no properties";
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(properties, "resize_first_focus");
    ASSERT_TRUE(m_desktop.Type(properties, "800"));
    // The height opens once the aspect ratio is let go (Tab to its box, Space); Shift+Tab goes
    // back to it.
    ASSERT_TRUE(m_desktop.Key(properties, XK_Tab));
    ASSERT_TRUE(m_desktop.Key(properties, XK_space));
    ASSERT_TRUE(m_desktop.Key(properties, XK_Tab, XK_Shift_L));
    ASSERT_TRUE(m_desktop.Type(properties, "600"));
    Shot(properties, "resize_typed");
    ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Properties: Resize"));
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
    m_desktop.Step("waiting for the saved stack");
    EXPECT_TRUE(m_desktop.WaitUntil([&] { return ReadText(stack).find("<width>800</width>") != std::string::npos; }, 20s))
        << ReadText(stack);
    EXPECT_NE(ReadText(stack).find("<height>600</height>"), std::string::npos) << ReadText(stack);
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(, WindowManagerJourney, ::testing::Values(false, true), WindowManagerName);
