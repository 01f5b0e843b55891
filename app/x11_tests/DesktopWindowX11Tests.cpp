// The real program's main window on a private X server, as a user meets it on a desktop: once
// without a window manager and once under openbox. Minimise and restore, maximise and restore,
// the status bar's size grip, the keyboard focus after a dialog, where dialogs open, and the
// desktop's DPI. Checked in the X windows' state and pixels; the screenshots looked at are kept
// in screenshots/.

#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Desktop.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x11desktop::Desktop;
using x11desktop::DifferingRows;
using x11desktop::Geometry;
using x11desktop::Shot;

// Runs with a window manager or without one (the parameter).
class DesktopWindowOnX11 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-desk"));
        m_root = m_desktop.Home();
        ASSERT_TRUE(m_desktop.Start(GetParam())) << (GetParam() ? "Xvfb or openbox" : "Xvfb") << " did not start";
        m_x = m_desktop.X();
    }

    bool WithWindowManager() const { return GetParam(); }
    std::string Suffix() const { return WithWindowManager() ? "_openbox" : "_bare"; }

    void Save(const Shot& shot, const std::string& name)
    {
        m_desktop.Step("screenshot " + name);
        EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / name)) << name;
    }

    // Starts the program and gives its main window the keyboard with a click on its caption.
    Window StartMainWindow()
    {
        if (!m_desktop.StartVornalt())
            return 0;
        const Window window = m_desktop.WaitFor("Vornalt - Unsaved Stack");
        if (!window || !m_desktop.WaitIdle() || !m_desktop.Activate(window))
            return 0;
        return window;
    }

    Desktop m_desktop;
    fs::path m_root;
    Display* m_x = nullptr;
};

std::string DesktopName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "UnderOpenbox" : "WithoutWindowManager"; }

} // namespace

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWindowOnX11, ::testing::Values(false, true), DesktopName);

TEST_P(DesktopWindowOnX11, MinimiseHidesTheWindowTheWayTheDesktopDoesAndRestoreBringsItBack)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry before = m_desktop.Where(window);
    const Shot normal = m_desktop.CaptureSettled(window);
    m_desktop.ClickCaptionButton(window, Desktop::MinimiseOrRestore);
    if (WithWindowManager()) {
        // Iconified through the window manager: off the screen, nothing of it left behind.
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.WmState(window) == IconicState; })) << m_desktop.WmState(window);
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_FALSE(m_desktop.Viewable(window));
        EXPECT_TRUE(m_desktop.NetState(window, "_NET_WM_STATE_HIDDEN"));
        // The taskbar's way back: ask the window manager to activate it.
        m_desktop.Step("activating through the window manager");
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_x, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // a pager
        XSendEvent(m_x, DefaultRootWindow(m_x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(m_x, False);
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.WmState(window) == NormalState && m_desktop.Viewable(window); }));
    } else {
        // No taskbar to go to: the minimised caption waits at the bottom left of the screen, and
        // its restore button brings the window back.
        m_desktop.Step("waiting for the minimised caption");
        m_desktop.WaitUntil([&] { return m_desktop.Where(window).height < 40; });
        ASSERT_TRUE(m_desktop.WaitIdle());
        const Geometry small = m_desktop.Where(window);
        EXPECT_TRUE(m_desktop.Viewable(window));
        EXPECT_EQ(small.x, 0);
        EXPECT_EQ(small.y + small.height, DisplayHeight(m_x, DefaultScreen(m_x)));
        EXPECT_LT(small.height, 40);
        Save(m_desktop.CaptureSettled(window), "minimised" + Suffix() + ".png");
        m_desktop.ClickCaptionButton(window, Desktop::MinimiseOrRestore);
    }
    m_desktop.Step("waiting for the window where it was");
    m_desktop.WaitUntil([&] { return m_desktop.Where(window) == before; });
    const Shot restored = m_desktop.AwaitPicture(window, "the window painted as before",
        [&](const Shot& shot) { return DifferingRows(normal, shot, 0, normal.height) == 0; });
    const Geometry after = m_desktop.Where(window);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    Save(restored, "restored" + Suffix() + ".png");
    EXPECT_EQ(DifferingRows(normal, restored, 0, normal.height), 0);
}

TEST_P(DesktopWindowOnX11, ADialogOpensInTheMiddleOfItsOwnerAndTheKeyboardComesBackWhenItCloses)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    for (int round = 0; round < 2; ++round) {
        // Help > About, by keys alone.
        ASSERT_TRUE(m_desktop.MenuItem(window, XK_h, XK_a)) << "round " << round;
        const Window about = m_desktop.WaitFor("Vornalt");
        ASSERT_NE(about, 0u) << "no About box in round " << round;
        ASSERT_TRUE(m_desktop.WaitIdle());
        const Geometry owner = m_desktop.Where(window), box = m_desktop.Where(about);
        EXPECT_NEAR(box.x + box.width / 2, owner.x + owner.width / 2, 1);
        EXPECT_NEAR(box.y + box.height / 2, owner.y + owner.height / 2, 1);
        if (round == 0)
            Save(m_desktop.CaptureSettled(about), "about_centred" + Suffix() + ".png");
        ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone("Vornalt")) << "the About box stayed";
        // The keyboard is the main window's again: the next round opens the box by keys.
        m_desktop.Step("waiting for the keyboard to come back");
        m_desktop.WaitUntil([&] { return m_desktop.Focus() == window; });
        EXPECT_EQ(m_desktop.Focus(), window);
    }
}

// Keys typed while a dialog is closing reach the window that is active once it closed, under a
// window manager too: Escape, then Alt+H and A at once close the About box and open it again.
TEST_P(DesktopWindowOnX11, KeysTypedAheadOfADialogClosingGoToItsOwner)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(m_desktop.MenuItem(window, XK_h, XK_a));
    Window about = m_desktop.WaitFor("Vornalt");
    ASSERT_NE(about, 0u);
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(m_desktop.WaitIdle());
        m_desktop.TypeAhead({ { XK_Escape, 0 }, { XK_h, XK_Alt_L }, { XK_a, 0 } });
        ASSERT_TRUE(m_desktop.Await("the About box to close and open again", [&] {
            const Window now = m_desktop.Find("Vornalt");
            return now && now != about;
        })) << "round " << round;
        about = m_desktop.Find("Vornalt");
    }
}

TEST_P(DesktopWindowOnX11, MaximiseThenRestoreShowsTheWindowAsBefore)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry before = m_desktop.Where(window);
    const Shot normal = m_desktop.CaptureSettled(window);
    Save(normal, "before_maximise" + Suffix() + ".png");
    m_desktop.ClickCaptionButton(window, Desktop::MaximiseOrRestore);
    // The whole screen, the sizing border beyond its edges (no panels take a part of it here):
    // the caption's buttons are where they are clicked next only once the window is there.
    const int border = GetSystemMetrics(SM_CXFRAME);
    const Geometry maximised { -border, -border, DisplayWidth(m_x, DefaultScreen(m_x)) + 2 * border,
        DisplayHeight(m_x, DefaultScreen(m_x)) + 2 * border };
    ASSERT_TRUE(m_desktop.Await("the maximised window", [&] { return m_desktop.Where(window) == maximised; }));
    Save(m_desktop.CaptureSettled(window), "maximised" + Suffix() + ".png");
    m_desktop.ClickCaptionButton(window, Desktop::MaximiseOrRestore);
    ASSERT_TRUE(m_desktop.Await("the window as it was", [&] { return m_desktop.Where(window) == before; }));
    const Shot restored = m_desktop.AwaitPicture(window, "the window painted as before",
        [&](const Shot& shot) { return DifferingRows(normal, shot, 0, normal.height) == 0; });
    const Geometry after = m_desktop.Where(window);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.height, before.height);
    Save(restored, "restored_from_maximised" + Suffix() + ".png");
    EXPECT_EQ(DifferingRows(normal, restored, 0, normal.height), 0);
}

TEST_P(DesktopWindowOnX11, DraggingTheStatusBarsGripSizesTheWindow)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry before = m_desktop.Where(window);
    // The grip is the status bar's bottom right corner, inside the window's sizing border.
    const int border = GetSystemMetrics(SM_CXFRAME);
    const int gx = before.x + before.width - border - 4, gy = before.y + before.height - border - 4;
    m_desktop.Step("dragging the grip");
    m_desktop.MoveTo(gx, gy);
    m_desktop.Button(true);
    for (int step = 1; step <= 4; ++step)
        m_desktop.MoveTo(gx + 30 * step, gy + 20 * step);
    m_desktop.Button(false);
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.Where(window).width == before.width + 120; }))
        << m_desktop.Where(window).width;
    ASSERT_TRUE(m_desktop.WaitIdle());
    const Geometry after = m_desktop.Where(window);
    EXPECT_EQ(after.height, before.height + 80);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    Save(m_desktop.CaptureSettled(window), "sized_by_grip" + Suffix() + ".png");
}

TEST_P(DesktopWindowOnX11, FontsAndDialogUnitsFollowTheDesktopsDpi)
{
    auto aboutBox = [&](const char* name) {
        const Window window = StartMainWindow();
        EXPECT_NE(window, 0u);
        // Before the box covers it: the server keeps no pixels of a covered part of a window.
        Save(m_desktop.CaptureSettled(window), std::string("main_") + name + Suffix() + ".png");
        EXPECT_TRUE(m_desktop.MenuItem(window, XK_h, XK_a));
        const Window about = m_desktop.WaitFor("Vornalt");
        EXPECT_NE(about, 0u);
        EXPECT_TRUE(m_desktop.WaitIdle());
        const Geometry g = m_desktop.Where(about);
        Save(m_desktop.CaptureSettled(about), name + Suffix() + ".png");
        m_desktop.EndProgram();
        return g;
    };
    const Geometry normal = aboutBox("about_96dpi");
    // The desktop's settings say 192 pixels per inch, as a desktop at twice the size does.
    const std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(m_x, DefaultRootWindow(m_x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    XSync(m_x, False);
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return m_desktop.Find("Vornalt - Unsaved Stack", false) == 0; }));
    const Geometry large = aboutBox("about_192dpi");
    // Dialog units are twice as many pixels; the frame around them keeps its size.
    EXPECT_NEAR(double(large.width - 6) / double(normal.width - 6), 2.0, 0.1) << normal.width << " " << large.width;
    EXPECT_NEAR(double(large.height - 30) / double(normal.height - 30), 2.0, 0.15) << normal.height << " " << large.height;
}

TEST_P(DesktopWindowOnX11, TheRunnerSaysWhatItRunsAndItsListFollowsTheWork)
{
    // Photographs large enough that each step takes a moment to watch.
    const fs::path photos = m_root / "photos";
    fs::create_directories(photos);
    for (int i = 1; i <= 6; ++i) {
        ImageBitmap picture;
        ASSERT_EQ(CreateBitmap(&picture, 2400, 1800, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT), IMAGING_SUCCESS);
        for (LONG y = 0; y < picture.height; ++y)
            for (LONG x = 0; x < picture.width; ++x) {
                BYTE* p = picture.Row(y) + x * 3;
                p[0] = BYTE(x * 7 + y);
                p[1] = BYTE(y * 3 + x * i);
                p[2] = BYTE((x ^ y) * i);
            }
        ASSERT_EQ(SaveImageFile((photos / ("photo" + std::to_string(i) + ".jpg")).string(), &picture, IMAGE_FORMAT_JPEG, 24, 90),
            IMAGING_SUCCESS);
    }
    const fs::path out = m_root / "out";
    fs::create_directories(out);
    const fs::path stack = m_root / "fit.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>2200</width><aspectedge>width</aspectedge>"
                            "</action><action type=\"builtin__resizeimage\"><width>1600</width><aspectedge>width</aspectedge>"
                            "</action><action type=\"builtin__savefile\"><destfolder>"
                         << out.string() << "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype>"
                            "</action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }, photos));
    const Window window = m_desktop.WaitFor("Vornalt - fit.stack");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(window));
    const Window open = m_desktop.OpenTargetFileDialog(window);
    ASSERT_NE(open, 0u) << "no file dialog";
    ASSERT_TRUE(m_desktop.Type(open, "\"photo1.jpg\" \"photo2.jpg\" \"photo3.jpg\" \"photo4.jpg\" \"photo5.jpg\" \"photo6.jpg\""));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Open"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.MenuItem(window, XK_s, XK_r));
    const Window runner = m_desktop.WaitFor("Stack Runner");
    ASSERT_NE(runner, 0u) << "no progress dialog";
    const auto outputs = [&] {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error))
            count += entry.path().extension() == ".jpg";
        return count;
    };
    // The line above the bar names the action at work: dark text pixels there while it runs.
    const int lineTop = 8, lineBottom = 26;
    const auto lineHasText = [&](const Shot& shot) {
        int dark = 0;
        for (int y = GetSystemMetrics(SM_CYCAPTION) + lineTop; y < GetSystemMetrics(SM_CYCAPTION) + lineBottom && y < shot.height; ++y)
            for (int x = 10; x < shot.width / 2; ++x)
                dark += (shot.At(x, y) & 0xFF) < 0x60 && ((shot.At(x, y) >> 8) & 0xFF) < 0x60;
        return dark > 20;
    };
    m_desktop.Step("watching the run");
    int withText = 0, looks = 0;
    Shot running;
    while (outputs() < 6 && looks < 400) {
        const Shot shot = m_desktop.Capture(runner);
        ++looks;
        if (lineHasText(shot)) {
            ++withText;
            running = shot;
        }
        std::this_thread::sleep_for(40ms);
    }
    m_desktop.Step("waiting for 6 outputs");
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return outputs() == 6; }, 150s)) << outputs() << " of 6 outputs";
    if (!running.pixels.empty())
        Save(running, "runner_running" + Suffix() + ".png");
    const Shot done = m_desktop.CaptureSettled(runner);
    // A quick run may end between two looks: the line then says how it ended.
    if (withText == 0)
        withText = lineHasText(done);
    EXPECT_GT(withText, 0) << "the line stayed blank in " << looks << " looks and after the run";
    Save(done, "runner_done" + Suffix() + ".png");
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Stack Runner"));
}

TEST_P(DesktopWindowOnX11, TheStatusBarLetsGoOfAButtonsTextWhenThePointerLeavesIt)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry g = m_desktop.Where(window);
    const int status = g.height - GetSystemMetrics(SM_CYFRAME) - 10;
    auto statusHasText = [&](const Shot& shot) {
        int dark = 0;
        for (int y = status - 5; y < status + 5; ++y)
            for (int x = 8; x < shot.width / 2; ++x)
                dark += (shot.At(x, y) & 0xFF) < 0x60;
        return dark > 10;
    };
    ASSERT_FALSE(statusHasText(m_desktop.CaptureSettled(window)));
    // The toolbar's first button (Open Stack), under the menu bar.
    const int toolbarY = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + 22 + 12;
    m_desktop.Step("pointer over the toolbar's first button");
    m_desktop.MoveTo(g.x + 26, g.y + toolbarY);
    m_desktop.MoveTo(g.x + 27, g.y + toolbarY);
    const Shot overButton = m_desktop.AwaitPicture(window, "the button's description", statusHasText);
    ASSERT_TRUE(statusHasText(overButton)) << "no description for the button";
    Save(overButton, "status_over_button" + Suffix() + ".png");
    // Over the panes the description goes.
    m_desktop.Step("pointer over the panes");
    m_desktop.MoveTo(g.x + g.width / 2, g.y + g.height / 2);
    m_desktop.MoveTo(g.x + g.width / 2 + 3, g.y + g.height / 2 + 3);
    const Shot overPanes
        = m_desktop.AwaitPicture(window, "a status bar without the button's description", [&](const Shot& shot) { return !statusHasText(shot); });
    EXPECT_FALSE(statusHasText(overPanes)) << "the button's text stayed";
    Save(overPanes, "status_over_panes" + Suffix() + ".png");
}

