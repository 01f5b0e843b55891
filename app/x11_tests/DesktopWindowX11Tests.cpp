// The real program's main window on a private X server, as a user meets it on a desktop: once
// without a window manager and once under openbox. Minimise and restore, maximise and restore,
// the status bar's size grip, the keyboard focus after a dialog, where dialogs open, and the
// desktop's DPI. Checked in the X windows' state and pixels; the screenshots looked at are kept
// in screenshots/.

#include "app/SettingsStore.h"
#include "platform/gdi/SystemModel.h"
#include "platform/imaging/ImageFile.h"
#include "platform/user/x11/xvfb_tests/XvfbServer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;
    unsigned long At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Runs with a window manager or without one (the parameter).
class DesktopWindowOnX11 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vornalt-desk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "program");
        fs::copy_file(VORNALT_EXECUTABLE, m_root / "program" / "vornalt");
        m_display = xvfbtest::StartXvfb(m_server);
        ASSERT_FALSE(m_display.empty()) << "Xvfb did not start";
        m_x = XOpenDisplay(m_display.c_str());
        ASSERT_NE(m_x, nullptr);
        // A window off the screen or gone cannot be read: the check fails, the test goes on.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (GetParam())
            StartWindowManager();
        SeedSettings();
    }
    void TearDown() override
    {
        StopProgram();
        if (m_x)
            XCloseDisplay(m_x);
        m_x = nullptr;
        for (pid_t* p : { &m_wm, &m_server })
            if (*p > 0) {
                kill(*p, SIGTERM);
                waitpid(*p, nullptr, 0);
                *p = 0;
            }
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    bool WithWindowManager() const { return GetParam(); }

    void StartWindowManager()
    {
        m_wm = fork();
        ASSERT_GE(m_wm, 0);
        if (m_wm == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setenv("DISPLAY", m_display.c_str(), 1);
            setenv("HOME", m_root.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(WaitUntil([&] { return !ReadProperty(DefaultRootWindow(m_x), check, XA_WINDOW).empty(); }))
            << "openbox did not start";
    }

    void SeedSettings()
    {
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        CSettingsStore settings;
        ASSERT_TRUE(settings.Load());
        settings.SetInt(u"regfiletype", 2);
        settings.SetNextUpdateCheck(1e6);
        ASSERT_TRUE(settings.Save());
    }

    void StartProgram(const std::vector<std::string>& arguments = {}, const fs::path& folder = {})
    {
        std::vector<std::string> environment { "DISPLAY=" + m_display, "XDG_CONFIG_HOME=" + (m_root / "config").string(),
            "XDG_DATA_HOME=" + (m_root / "data").string(), "HOME=" + m_root.string() };
        if (const char* path = std::getenv("PATH"))
            environment.push_back(std::string("PATH=") + path);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = (m_root / "program" / "vornalt").string();
        std::vector<std::string> args { program };
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        const int started = posix_spawn(&m_child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(started, 0);
    }
    void StopProgram()
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
            m_child = 0;
        }
    }

    std::vector<long> ReadProperty(Window window, Atom property, Atom type)
    {
        std::vector<long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_x, window, property, 0, 64, False, type, &actual, &format, &count, &after, &data) == Success
            && data) {
            if (format == 32)
                values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        return values;
    }

    // The program's X window with this title, wherever a window manager put it (0: none).
    Window FindWindow(const std::string& title, bool viewable = true)
    {
        std::function<Window(Window, int)> search = [&](Window at, int depth) -> Window {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (!XQueryTree(m_x, at, &root, &parent, &children, &count))
                return 0;
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes {};
                if (XFetchName(m_x, children[i], &name) && name && title == name
                    && XGetWindowAttributes(m_x, children[i], &attributes)
                    && (!viewable || attributes.map_state == IsViewable))
                    found = children[i];
                if (name)
                    XFree(name);
                if (!found && depth < 2)
                    found = search(children[i], depth + 1);
            }
            if (children)
                XFree(children);
            return found;
        };
        return search(DefaultRootWindow(m_x), 0);
    }
    Window WaitForWindow(const std::string& title)
    {
        Window w = 0;
        WaitUntil([&] { return (w = FindWindow(title)) != 0; });
        return w;
    }

    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
    {
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
            if (condition())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Where the window is on the screen.
    Geometry Where(Window window)
    {
        XWindowAttributes a {};
        XGetWindowAttributes(m_x, window, &a);
        Geometry g { 0, 0, a.width, a.height };
        Window child = 0;
        XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &g.x, &g.y, &child);
        return g;
    }
    bool Viewable(Window window)
    {
        XWindowAttributes a {};
        return XGetWindowAttributes(m_x, window, &a) && a.map_state == IsViewable;
    }
    // ICCCM's WM_STATE (1 normal, 3 iconic; 0: none).
    long WmState(Window window)
    {
        const Atom state = XInternAtom(m_x, "WM_STATE", False);
        const std::vector<long> v = ReadProperty(window, state, state);
        return v.empty() ? 0 : v[0];
    }
    bool NetState(Window window, const char* name)
    {
        const std::vector<long> v = ReadProperty(window, XInternAtom(m_x, "_NET_WM_STATE", False), XA_ATOM);
        return std::find(v.begin(), v.end(), long(XInternAtom(m_x, name, False))) != v.end();
    }
    Window Focus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        return focus;
    }

    Shot Capture(Window window)
    {
        XWindowAttributes a {};
        XGetWindowAttributes(m_x, window, &a);
        Shot shot { a.width, a.height, {} };
        XImage* image = XGetImage(m_x, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return {};
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                shot.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return shot;
    }
    void Save(const Shot& shot, const std::string& name)
    {
        std::vector<unsigned char> rgb;
        for (unsigned long p : shot.pixels) {
            rgb.push_back((p >> 16) & 0xFF);
            rgb.push_back((p >> 8) & 0xFF);
            rgb.push_back(p & 0xFF);
        }
        fs::create_directories(VORNALT_TEST_OUTPUT_DIR);
        png_image png {};
        png.version = PNG_IMAGE_VERSION;
        png.width = png_uint_32(shot.width);
        png.height = png_uint_32(shot.height);
        png.format = PNG_FORMAT_RGB;
        png_image_write_to_file(&png, (std::string(VORNALT_TEST_OUTPUT_DIR) + "/" + name).c_str(), 0, rgb.data(), 0, nullptr);
    }
    std::string Suffix() const { return WithWindowManager() ? "_openbox" : "_bare"; }
    // Rows [top, bottom) that differ between two shots of the same size.
    static int DifferingRows(const Shot& a, const Shot& b, int top, int bottom)
    {
        if (a.width != b.width || a.height != b.height)
            return -1;
        int rows = 0;
        for (int y = top; y < std::min(bottom, a.height); ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.At(x, y) != b.At(x, y)) {
                    ++rows;
                    break;
                }
        return rows;
    }

    void Settle() { std::this_thread::sleep_for(600ms); }

    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_x, 0, x, y, 0);
        XSync(m_x, False);
        std::this_thread::sleep_for(60ms);
    }
    void Button(bool down)
    {
        XTestFakeButtonEvent(m_x, 1, down, 0);
        XSync(m_x, False);
        std::this_thread::sleep_for(100ms);
    }
    void ClickScreen(int x, int y)
    {
        MoveTo(x, y);
        Button(true);
        Button(false);
        std::this_thread::sleep_for(200ms);
    }
    // The caption buttons the layer draws: 0 close, 1 maximise/restore, 2 minimise/restore.
    POINT CaptionButton(Window window, int which)
    {
        const Geometry g = Where(window);
        const int border = GetSystemMetrics(SM_CXFRAME);
        const int size = GetSystemMetrics(SM_CXSIZE);
        int cx = g.x + g.width - border - 2 - (size - 2) / 2;
        if (which >= 1)
            cx -= size; // close stands apart
        if (which >= 2)
            cx -= size - 2;
        return POINT { cx, g.y + border + GetSystemMetrics(SM_CYCAPTION) / 2 };
    }
    void ClickCaptionButton(Window window, int which)
    {
        const POINT p = CaptionButton(window, which);
        ClickScreen(p.x, p.y);
    }
    void Key(KeySym symbol, KeySym modifier = 0)
    {
        const KeyCode code = XKeysymToKeycode(m_x, symbol);
        ASSERT_NE(code, 0) << symbol;
        const KeyCode extra = modifier ? XKeysymToKeycode(m_x, modifier) : 0;
        if (extra)
            XTestFakeKeyEvent(m_x, extra, True, 0);
        XTestFakeKeyEvent(m_x, code, True, 0);
        XTestFakeKeyEvent(m_x, code, False, 0);
        if (extra)
            XTestFakeKeyEvent(m_x, extra, False, 0);
        XSync(m_x, False);
        std::this_thread::sleep_for(60ms);
    }

    // Text as a hand types it, with Shift where the symbol needs it.
    void Type(const std::string& text)
    {
        for (char c : text) {
            const KeySym symbol = KeySym(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(m_x, symbol);
            ASSERT_NE(code, 0) << c;
            Key(symbol, XkbKeycodeToKeysym(m_x, code, 0, 0) != symbol ? XK_Shift_L : 0);
        }
    }

    // Starts the program and gives its main window the focus with a click on its caption.
    Window StartMainWindow()
    {
        StartProgram();
        const Window window = WaitForWindow("Vornalt - Unsaved Stack");
        if (!window)
            return 0;
        Settle();
        const Geometry g = Where(window);
        ClickScreen(g.x + g.width / 2, g.y + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
        Settle();
        return window;
    }

    fs::path m_root;
    std::string m_display;
    Display* m_x = nullptr;
    pid_t m_server = 0;
    pid_t m_wm = 0;
    pid_t m_child = 0;
};

std::string DesktopName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "UnderOpenbox" : "WithoutWindowManager"; }

} // namespace

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWindowOnX11, ::testing::Values(false, true), DesktopName);

TEST_P(DesktopWindowOnX11, MinimiseHidesTheWindowTheWayTheDesktopDoesAndRestoreBringsItBack)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry before = Where(window);
    const Shot normal = Capture(window);
    ClickCaptionButton(window, 2);
    Settle();
    if (WithWindowManager()) {
        // Iconified through the window manager: off the screen, nothing of it left behind.
        ASSERT_TRUE(WaitUntil([&] { return WmState(window) == IconicState; })) << WmState(window);
        EXPECT_FALSE(Viewable(window));
        EXPECT_TRUE(NetState(window, "_NET_WM_STATE_HIDDEN"));
        // The taskbar's way back: ask the window manager to activate it.
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_x, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // a pager
        XSendEvent(m_x, DefaultRootWindow(m_x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(m_x, False);
        ASSERT_TRUE(WaitUntil([&] { return WmState(window) == NormalState && Viewable(window); }));
    } else {
        // No taskbar to go to: the minimised caption waits at the bottom left of the screen, and
        // its restore button brings the window back.
        const Geometry small = Where(window);
        EXPECT_TRUE(Viewable(window));
        EXPECT_EQ(small.x, 0);
        EXPECT_EQ(small.y + small.height, DisplayHeight(m_x, DefaultScreen(m_x)));
        EXPECT_LT(small.height, 40);
        Save(Capture(window), "minimised" + Suffix() + ".png");
        ClickCaptionButton(window, 2);
    }
    Settle();
    const Geometry after = Where(window);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    const Shot restored = Capture(window);
    Save(restored, "restored" + Suffix() + ".png");
    EXPECT_EQ(DifferingRows(normal, restored, 0, normal.height), 0);
}

TEST_P(DesktopWindowOnX11, ADialogOpensInTheMiddleOfItsOwnerAndTheKeyboardComesBackWhenItCloses)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    for (int round = 0; round < 2; ++round) {
        // Help > About, by keys alone.
        Key(XK_h, XK_Alt_L);
        Key(XK_a);
        const Window about = WaitForWindow("Vornalt");
        ASSERT_NE(about, 0u) << "no About box in round " << round;
        Settle();
        const Geometry owner = Where(window), box = Where(about);
        EXPECT_NEAR(box.x + box.width / 2, owner.x + owner.width / 2, 1);
        EXPECT_NEAR(box.y + box.height / 2, owner.y + owner.height / 2, 1);
        if (round == 0)
            Save(Capture(about), "about_centred" + Suffix() + ".png");
        Key(XK_Escape);
        ASSERT_TRUE(WaitUntil([&] { return FindWindow("Vornalt") == 0; })) << "the About box stayed";
        Settle();
        // The keyboard is the main window's again: the next round opens the box by keys.
        EXPECT_EQ(Focus(), window);
    }
}

TEST_P(DesktopWindowOnX11, MaximiseThenRestoreShowsTheWindowAsBefore)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry before = Where(window);
    const Shot normal = Capture(window);
    Save(normal, "before_maximise" + Suffix() + ".png");
    ClickCaptionButton(window, 1);
    ASSERT_TRUE(WaitUntil([&] { return Where(window).width > before.width; }));
    Settle();
    Save(Capture(window), "maximised" + Suffix() + ".png");
    ClickCaptionButton(window, 1);
    ASSERT_TRUE(WaitUntil([&] { return Where(window).width == before.width; }));
    Settle();
    const Geometry after = Where(window);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.height, before.height);
    const Shot restored = Capture(window);
    Save(restored, "restored_from_maximised" + Suffix() + ".png");
    EXPECT_EQ(DifferingRows(normal, restored, 0, normal.height), 0);
}

TEST_P(DesktopWindowOnX11, DraggingTheStatusBarsGripSizesTheWindow)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry before = Where(window);
    // The grip is the status bar's bottom right corner, inside the window's sizing border.
    const int border = GetSystemMetrics(SM_CXFRAME);
    const int gx = before.x + before.width - border - 4, gy = before.y + before.height - border - 4;
    MoveTo(gx, gy);
    Button(true);
    for (int step = 1; step <= 4; ++step)
        MoveTo(gx + 30 * step, gy + 20 * step);
    Button(false);
    ASSERT_TRUE(WaitUntil([&] { return Where(window).width == before.width + 120; }, 5s)) << Where(window).width;
    const Geometry after = Where(window);
    EXPECT_EQ(after.height, before.height + 80);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    Settle();
    Save(Capture(window), "sized_by_grip" + Suffix() + ".png");
}

TEST_P(DesktopWindowOnX11, FontsAndDialogUnitsFollowTheDesktopsDpi)
{
    auto aboutBox = [&](const char* name) {
        const Window window = StartMainWindow();
        EXPECT_NE(window, 0u);
        Key(XK_h, XK_Alt_L);
        Key(XK_a);
        const Window about = WaitForWindow("Vornalt");
        EXPECT_NE(about, 0u);
        Settle();
        const Geometry g = Where(about);
        Save(Capture(about), name + Suffix() + ".png");
        Save(Capture(window), std::string("main_") + name + Suffix() + ".png");
        StopProgram();
        return g;
    };
    const Geometry normal = aboutBox("about_96dpi");
    // The desktop's settings say 192 pixels per inch, as a desktop at twice the size does.
    const std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(m_x, DefaultRootWindow(m_x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    XSync(m_x, False);
    ASSERT_TRUE(WaitUntil([&] { return FindWindow("Vornalt - Unsaved Stack", false) == 0; }));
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
    StartProgram({ stack.string() }, photos);
    const Window window = WaitForWindow("Vornalt - fit.stack");
    ASSERT_NE(window, 0u);
    Settle();
    const Geometry g = Where(window);
    ClickScreen(g.x + g.width / 2, g.y + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
    Key(XK_t, XK_Alt_L);
    Key(XK_a);
    ASSERT_TRUE(WaitUntil([&] { return FindWindow("Open") != 0; })) << "no file dialog";
    Settle();
    Type("\"photo1.jpg\" \"photo2.jpg\" \"photo3.jpg\" \"photo4.jpg\" \"photo5.jpg\" \"photo6.jpg\"");
    Key(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return FindWindow("Open") == 0; }));
    Settle();
    Key(XK_s, XK_Alt_L);
    Key(XK_r);
    Window runner = 0;
    ASSERT_TRUE(WaitUntil([&] { return (runner = FindWindow("Stack Runner")) != 0; })) << "no progress dialog";
    const auto outputs = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(out))
            count += entry.path().extension() == ".jpg";
        return count;
    };
    // The line above the bar names the action at work: dark text pixels there while it runs.
    const int lineTop = 8, lineBottom = 26;
    int withText = 0, looks = 0;
    Shot running;
    while (outputs() < 6 && looks < 400) {
        const Shot shot = Capture(runner);
        ++looks;
        int dark = 0;
        for (int y = GetSystemMetrics(SM_CYCAPTION) + lineTop; y < GetSystemMetrics(SM_CYCAPTION) + lineBottom && y < shot.height; ++y)
            for (int x = 10; x < shot.width / 2; ++x)
                dark += (shot.At(x, y) & 0xFF) < 0x60 && ((shot.At(x, y) >> 8) & 0xFF) < 0x60;
        if (dark > 20) {
            ++withText;
            running = shot;
        }
        std::this_thread::sleep_for(40ms);
    }
    ASSERT_TRUE(WaitUntil([&] { return outputs() == 6; }));
    if (!running.pixels.empty())
        Save(running, "runner_running" + Suffix() + ".png");
    Settle();
    const Shot done = Capture(runner);
    // A quick run may end between two looks: the line then says how it ended.
    if (withText == 0) {
        int dark = 0;
        for (int y = GetSystemMetrics(SM_CYCAPTION) + lineTop; y < GetSystemMetrics(SM_CYCAPTION) + lineBottom && y < done.height; ++y)
            for (int x = 10; x < done.width / 2; ++x)
                dark += (done.At(x, y) & 0xFF) < 0x60 && ((done.At(x, y) >> 8) & 0xFF) < 0x60;
        withText = dark > 20;
    }
    EXPECT_GT(withText, 0) << "the line stayed blank in " << looks << " looks and after the run";
    Save(done, "runner_done" + Suffix() + ".png");
    Key(XK_Escape);
    ASSERT_TRUE(WaitUntil([&] { return FindWindow("Stack Runner") == 0; }));
}

TEST_P(DesktopWindowOnX11, TheStatusBarLetsGoOfAButtonsTextWhenThePointerLeavesIt)
{
    const Window window = StartMainWindow();
    ASSERT_NE(window, 0u);
    const Geometry g = Where(window);
    const int status = g.height - GetSystemMetrics(SM_CYFRAME) - 10;
    auto statusHasText = [&] {
        const Shot shot = Capture(window);
        int dark = 0;
        for (int y = status - 5; y < status + 5; ++y)
            for (int x = 8; x < shot.width / 2; ++x)
                dark += (shot.At(x, y) & 0xFF) < 0x60;
        return dark > 10;
    };
    const Shot empty = Capture(window);
    ASSERT_FALSE(statusHasText());
    // The toolbar's first button (Open Stack), under the menu bar.
    const int toolbarY = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + 22 + 12;
    MoveTo(g.x + 26, g.y + toolbarY);
    MoveTo(g.x + 27, g.y + toolbarY);
    ASSERT_TRUE(WaitUntil([&] { return statusHasText(); }, 5s)) << "no description for the button";
    Save(Capture(window), "status_over_button" + Suffix() + ".png");
    // Over the panes the description goes.
    MoveTo(g.x + g.width / 2, g.y + g.height / 2);
    MoveTo(g.x + g.width / 2 + 3, g.y + g.height / 2 + 3);
    EXPECT_TRUE(WaitUntil([&] { return !statusHasText(); }, 5s)) << "the button's text stayed";
    Save(Capture(window), "status_over_panes" + Suffix() + ".png");
}
