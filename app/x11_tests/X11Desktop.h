#pragma once
// A private X desktop for driving the real program as a user does: an Xvfb of its own, openbox
// on it when asked, the program copied into a folder of the test's own with its settings seeded,
// XTest keys and clicks, the windows found by their titles anywhere in the tree (a window manager
// reparents them into its frames), their state and pixels read back, screenshots as PNG files.
//
// Every step waits for something it can see (a window there or gone, the keyboard on a window,
// the desktop idle, a file written), never for a fixed time, so the steps hold on a loaded
// machine. Each step is written to standard error as it happens: when a test fails, or is killed
// at its time limit, the last lines say where it stood.

// The program's own headers before the X ones: those define names (None, Status, Bool) as macros.
#include "app/SettingsStore.h"
#include "platform/gdi/SystemModel.h"
#include "platform/imaging/ImageFile.h"
#include "platform/testmain/ProgramCopies.h"

#include "platform/user/x11/xvfb_tests/XvfbServer.h"


#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "platform/user/x11/xvfb_tests/WindowManagerReady.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <condition_variable>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace x11desktop {

// Built with AddressSanitizer (gcc says so by a macro, clang by a feature).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Every step runs several times as slow there: each wait, and the watchdog, give that much more.
inline constexpr int kSlowdown = kSanitizedBuild ? 3 : 1;

using namespace std::chrono_literals;

// The built program and the folder for what the tests write, as the build names them.
#ifdef VORNALT_EXECUTABLE
inline const char* const kVornalt = VORNALT_EXECUTABLE;
#else
inline const char* const kVornalt = "";
#endif
#ifdef VORNALT_TEST_OUTPUT_DIR
inline const char* const kTestOutput = VORNALT_TEST_OUTPUT_DIR;
#else
inline const char* const kTestOutput = "";
#endif
// The library that stops the program at a window's first picture (FirstPicturePause.cpp), for the
// test programs that are given it.
#ifdef VORNALT_FIRST_PICTURE_PAUSE
inline const char* const kFirstPicturePause = VORNALT_FIRST_PICTURE_PAUSE;
#else
inline const char* const kFirstPicturePause = "";
#endif

// A window's place on the screen and its size.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

// A window's pixels, 0xRRGGBB each.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;
    unsigned long At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const Shot&) const = default;
};

// Rows [top, bottom) that differ between two shots of the same size; -1 when the sizes differ.
inline int DifferingRows(const Shot& a, const Shot& b, int top, int bottom)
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

// The shot as a PNG file (its folder made); false when it could not be written. Saved as the
// program saves, to a new file renamed over the old one: a shot a run as root left in the tree
// owner's folder is replaced, as the owner may, where writing into it would be refused.
inline bool SavePng(const Shot& shot, const std::filesystem::path& file)
{
    ImageBitmap bitmap;
    if (shot.pixels.empty()
        || CreateBitmap(&bitmap, shot.width, shot.height, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT)
            != IMAGING_SUCCESS)
        return false;
    for (int y = 0; y < shot.height; ++y) {
        BYTE* row = bitmap.Row(y);
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long p = shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)];
            row[x * 3 + 0] = BYTE(p);
            row[x * 3 + 1] = BYTE(p >> 8);
            row[x * 3 + 2] = BYTE(p >> 16);
        }
    }
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return SaveImageFile(file.string(), &bitmap, IMAGE_FORMAT_PNG, 24, 0) == IMAGING_SUCCESS;
}

class Desktop {
public:
    // The caption buttons the layer draws into its own frame.
    enum CaptionButton { Close = 0, MaximiseOrRestore = 1, MinimiseOrRestore = 2 };

    Desktop() = default;
    // A desktop whose watchdog ends it after `stuckAfter` without a step.
    explicit Desktop(std::chrono::seconds stuckAfter) : m_stuckAfter(stuckAfter) { }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop()
    {
        {
            std::lock_guard lock(m_watch.mutex);
            m_watch.over = true;
        }
        m_watch.done.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
        EndProgram();
        if (m_x)
            XCloseDisplay(m_x);
        for (pid_t* p : { &m_windowManager, &m_server })
            if (*p > 0)
                End(*p);
        if (!m_home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_home, ignored);
        }
    }

    // The server with a screen of `screen` ("WxHxD"), and openbox on it when `windowManager`;
    // false when either did not come up.
    bool Start(bool windowManager, const char* screen = "1280x1024x24")
    {
        m_started = std::chrono::steady_clock::now();
        s_stuck = false;
        Step(std::string(windowManager ? "starting Xvfb and openbox" : "starting Xvfb") + " at " + screen);
        m_watchdog = std::thread([this] { Watch(); });
        m_display = xvfbtest::StartXvfb(m_server, screen, OutputFile("Xvfb").string());
        Watched(m_server);
        if (m_display.empty())
            return Failed("Xvfb did not start");
        m_x = XOpenDisplay(m_display.c_str());
        if (!m_x)
            return Failed("no connection to " + m_display);
        // Windows come and go while the tree is walked: a window gone meanwhile is no error.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Once the server is gone (the watchdog killed it) every call fails, and the steps with
        // it, where Xlib would end the whole test program.
        XSetIOErrorHandler([](Display*) { return 0; });
        XSetIOErrorExitHandler(m_x, [](Display*, void*) { }, nullptr);
        if (!windowManager)
            return true;
        // Its configuration from the test's home when there is one, never the user's.
        std::vector<std::string> environment;
        if (!m_home.empty())
            environment.push_back("HOME=" + m_home.string());
        m_windowManager = Spawn({ "openbox", "--sm-disable" }, {}, environment, OutputFile("openbox"), true);
        Watched(m_windowManager);
        // It announces itself on the root window early in its start-up.
        const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
        if (!WaitUntil([&] { return !Property(DefaultRootWindow(m_x), check, XA_WINDOW).empty(); }))
            return Failed("openbox did not start");
        return WaitManaging();
    }

    // Whether the window manager frames a window mapped now.
    bool WaitManaging()
    {
        Step("waiting for openbox to frame a window");
        return xvfbtest::WaitForWindowManager(m_x) || Failed("openbox never framed a window, or kept its frame");
    }

    Display* X() const { return m_x; }
    const std::string& DisplayName() const { return m_display; }

    // A folder of the test's own under the temp folder ("<name>-XXXXXX"), the program copied into
    // it and its settings as a user has them after the first start's questions: no file-type
    // question, no update check. It goes with the desktop.
    bool MakeHome(const std::string& name)
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return Failed("no temp folder");
        m_home = pattern;
        std::error_code error;
        fs::create_directories(m_home / "program", error);
        testmain::PlaceProgram(kVornalt, m_home / "program" / "vornalt", error);
        if (error)
            return Failed("the program was not placed: " + error.message());
        // The store finds its file through the variable the program is started with below.
        setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
        CSettingsStore settings;
        if (!settings.Load())
            return Failed("no settings path");
        settings.SetInt(u"regfiletype", 2);
        settings.SetNextUpdateCheck(1e6);
        if (!settings.Save())
            return Failed("the settings were not written");
        return true;
    }
    const std::filesystem::path& Home() const { return m_home; }

    // Starts the copied program with `arguments` in `folder` (the home when empty), its
    // configuration, data and home folders in the home.
    bool StartVornalt(const std::vector<std::string>& arguments = {}, const std::filesystem::path& folder = {})
    {
        const std::vector<std::string> args { (m_home / "program" / "vornalt").string() };
        Step("starting vornalt" + (arguments.empty() ? std::string() : " " + arguments.front()));
        std::vector<std::string> environment { "XDG_CONFIG_HOME=" + (m_home / "config").string(),
            "XDG_DATA_HOME=" + (m_home / "data").string(), "HOME=" + m_home.string() };
        if (!m_pauseTitles.empty()) {
            std::string titles;
            for (const std::string& title : m_pauseTitles)
                titles += (titles.empty() ? "" : "\n") + title;
            // A sanitizer's run-time would want to come first; the library only passes calls on.
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            environment.insert(environment.end(), { std::string("LD_PRELOAD=") + kFirstPicturePause,
                "VORNALT_TEST_PAUSE_TITLES=" + titles,
                std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0" });
        }
        StartProgram(args.front(), arguments, folder.empty() ? m_home : folder, environment);
        return m_program > 0 || Failed("vornalt did not start");
    }

    // The desktop's settings say `dpi` pixels per inch to every program started from now on.
    void SetDpi(int dpi)
    {
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(m_x, DefaultRootWindow(m_x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        XSync(m_x, False);
    }

    // The programs started from now on stop at the first whole picture of each window with one
    // of these titles, until FirstPicture() has read it.
    void PauseAtFirstPicture(std::vector<std::string> titles) { m_pauseTitles = std::move(titles); }
    // The first whole picture of the window with this title as the screen showed it, read while
    // the program is stopped after putting it there; the program then goes on. Empty when it
    // did not stop there.
    Shot FirstPicture(const std::string& title, std::chrono::seconds limit = 60s)
    {
        Step("waiting for the first picture of \"" + title + "\"");
        const bool stopped = WaitUntil(
            [&] {
                siginfo_t info {};
                return m_program > 0 && waitid(P_PID, id_t(m_program), &info, WSTOPPED | WNOHANG) == 0 && info.si_pid != 0;
            },
            limit);
        if (!stopped) {
            Failed("vornalt did not stop at the first picture of \"" + title + "\"");
            return {};
        }
        const Window window = Find(title);
        Shot shot = window ? Capture(window) : Shot {};
        kill(m_program, SIGCONT);
        if (!window)
            Failed("vornalt stopped, and no \"" + title + "\" is on the screen");
        return shot;
    }
    // Starts `program` with `arguments` in `folder`, the display and `environment` added; under a
    // window manager once it let go of the windows of the programs that ended.
    void StartProgram(const std::string& program, const std::vector<std::string>& arguments,
        const std::filesystem::path& folder, const std::vector<std::string>& environment)
    {
        if (!ManagerLetGo())
            Await("the window manager to let go of the windows that went", [&] { return ManagerLetGo(); });
        std::vector<std::string> args { program };
        args.insert(args.end(), arguments.begin(), arguments.end());
        m_programName = std::filesystem::path(program).filename().string();
        m_programOutput = OutputFile(m_programName);
        m_program = Spawn(args, folder, environment, m_programOutput);
        Watched(m_program);
    }
    pid_t Program() const { return m_program; }
    pid_t WindowManager() const { return m_windowManager; }
    pid_t Server() const { return m_server; }

    // Whether the window manager manages no window that is gone. A program started before it
    // lets go of one may be given the same window numbers as the one that ended (the server hands
    // a new client the numbers of one that left), and openbox, letting go late, puts the new
    // window back on the root where the old one stood and takes its states off it. It lists the
    // windows it manages last when it lets go of one.
    bool ManagerLetGo()
    {
        if (m_windowManager <= 0 || !m_x)
            return true;
        const Window root = DefaultRootWindow(m_x);
        for (long window : Property(root, XInternAtom(m_x, "_NET_CLIENT_LIST", False), XA_WINDOW)) {
            XWindowAttributes a {};
            if (!XGetWindowAttributes(m_x, Window(window), &a))
                return false;
        }
        return true;
    }

    // What became of the program: "running", "ended with exit status N" or "killed by signal N
    // (name)", "not started"; it is not reaped, so WaitForExit still sees the end.
    std::string ProgramState() const { return State(m_program, m_programExit); }
    // What the program wrote to its standard error so far (it goes to a file of the home and is
    // shown here and when a step fails).
    std::string ProgramErrors() const { return ReadTail(m_programOutput); }

    // The program's exit status once it ended; -1 when it did not end within `limit`.
    int WaitForExit(std::chrono::seconds limit = 60s)
    {
        Step("waiting for vornalt to end");
        int result = -1;
        WaitUntil(
            [&] {
                int status = 0;
                if (m_program <= 0 || waitpid(m_program, &status, WNOHANG) != m_program)
                    return false;
                m_program = 0;
                m_programExit = status;
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            limit);
        if (m_program > 0)
            Failed("vornalt did not end");
        else if (result != 0)
            Step("vornalt " + State(0, m_programExit) + Quoted(ProgramErrors()));
        return result;
    }
    // Still there: not ended, or ended and not yet reaped (a zombie runs no more).
    bool Running() const { return ProgramState() == "running"; }
    void EndProgram()
    {
        if (m_program > 0) {
            kill(m_program, SIGKILL);
            waitpid(m_program, nullptr, 0);
            m_program = 0;
        }
    }

    // Windows.

    // The window with this title anywhere under the root (0 when none); only a viewable one
    // unless `viewable` is false.
    Window Find(const std::string& title, bool viewable = true)
    {
        return FindUnder(DefaultRootWindow(m_x), title, viewable);
    }
    Window WaitFor(const std::string& title, std::chrono::seconds limit = 60s)
    {
        Step("waiting for \"" + title + "\"");
        Window found = 0;
        if (!WaitUntil([&] { return (found = Find(title)) != 0; }, limit))
            Failed("no \"" + title + "\"");
        return found;
    }
    bool WaitGone(const std::string& title, std::chrono::seconds limit = 60s)
    {
        Step("waiting for \"" + title + "\" to go");
        return WaitUntil([&] { return Find(title) == 0; }, limit) || Failed("\"" + title + "\" stayed");
    }

    // Waits until `condition` holds, as a step called "waiting for <what>"; when it does not come
    // within `limit` the failure says what was there instead.
    bool Await(const std::string& what, const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        Step("waiting for " + what);
        return WaitUntil(condition, limit) || Failed("no " + what);
    }

    static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        for (auto until = std::chrono::steady_clock::now() + limit * kSlowdown; !s_stuck && std::chrono::steady_clock::now() < until;) {
            if (condition())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return condition();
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
    // A property's 32-bit values (empty when it is not there).
    std::vector<long> Property(Window window, Atom property, Atom type)
    {
        std::vector<long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_x, window, property, 0, 64, False, type, &actual, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 32)
                values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        return values;
    }
    // The window manager's WM_STATE (1 normal, 3 iconic; 0: none).
    long WmState(Window window)
    {
        const Atom state = XInternAtom(m_x, "WM_STATE", False);
        const std::vector<long> v = Property(window, state, state);
        return v.empty() ? 0 : v[0];
    }
    // Whether _NET_WM_STATE holds the atom `name`.
    bool NetState(Window window, const char* name)
    {
        const std::vector<long> v = Property(window, XInternAtom(m_x, "_NET_WM_STATE", False), XA_ATOM);
        return std::find(v.begin(), v.end(), long(XInternAtom(m_x, name, False))) != v.end();
    }
    // Whether the window manager holds the window maximised in its own view (either way).
    bool ManagerMaximised(Window window)
    {
        return NetState(window, "_NET_WM_STATE_MAXIMIZED_VERT") || NetState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    // The keyboard.

    // The window that has the input focus.
    Window Focus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        return focus;
    }
    // Whether the keys typed now go to `window`: the focus is on it or inside it.
    bool HasFocus(Window window)
    {
        for (Window at = Focus(); at > PointerRoot;) {
            if (at == window)
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_x, at, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            at = parent == root ? 0 : parent;
        }
        return false;
    }
    bool WaitFocus(Window window, std::chrono::seconds limit = 60s)
    {
        return WaitUntil([&] { return HasFocus(window); }, limit)
            || Failed("the keyboard never went to \"" + Title(window) + "\" (it is on \"" + Title(Focus()) + "\")");
    }

    // Keys as a hand types them into `to`, sent once it has the keyboard: `symbol` with
    // `modifier` held, with Shift where the symbol needs it. False when the keyboard never came.
    // An Alt key (a menu's or a control's access key) is followed by a wait until the desktop is
    // idle, as a hand waits for the menu it opened before choosing from it: the program reads
    // a key typed ahead of its menu's opening as one for the window, so under load the choice
    // was lost now and then (and a close that followed asked nothing, there being no change).
    [[nodiscard]] bool Key(Window to, KeySym symbol, KeySym modifier = 0)
    {
        Step(std::string("key ") + (modifier ? Name(modifier) + "+" : "") + Name(symbol) + " to \"" + Title(to) + "\"");
        if (!WaitFocus(to))
            return false;
        Press(symbol, modifier);
        return modifier != XK_Alt_L || symbol == XK_F4 || WaitIdle();
    }
    // A command of the window's menu bar by its keys: Alt and the menu's letter, then the item's
    // once the menu is on the screen, as a hand waits for the menu it opened. The wait for an idle
    // desktop alone let the item's key come ahead of the menu now and then under load; the window
    // then took it for its own and the command was lost.
    [[nodiscard]] bool MenuItem(Window to, KeySym menu, KeySym item)
    {
        const std::vector<Window> before = Menus();
        if (!Key(to, menu, XK_Alt_L))
            return false;
        const bool opened = WaitUntil([&] {
            for (Window w : Menus())
                if (std::find(before.begin(), before.end(), w) == before.end())
                    return true;
            return false;
        });
        if (!opened)
            return Failed("no menu opened for Alt+" + Name(menu) + " in \"" + Title(to) + "\"");
        return WaitIdle() && Key(to, item);
    }
    // The menus on the screen: viewable windows of no window manager's frame (override-redirect)
    // larger than the back end's hidden 1x1 window.
    std::vector<Window> Menus()
    {
        std::vector<Window> menus;
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_x, DefaultRootWindow(m_x), &root, &up, &children, &count))
            return menus;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a {};
            if (XGetWindowAttributes(m_x, children[i], &a) && a.map_state == IsViewable && a.override_redirect
                && a.width > 1 && a.height > 1)
                menus.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return menus;
    }
    // Keys pressed at once, wherever the keyboard is now: a hand typing ahead of the program.
    void TypeAhead(const std::vector<std::pair<KeySym, KeySym>>& keys)
    {
        std::string names;
        for (const auto& [symbol, modifier] : keys)
            names += (names.empty() ? "" : ", ") + (modifier ? Name(modifier) + "+" : "") + Name(symbol);
        Step("typing ahead " + names);
        for (const auto& [symbol, modifier] : keys)
            Press(symbol, modifier);
    }
    [[nodiscard]] bool Type(Window to, const std::string& text)
    {
        Step("typing \"" + text + "\" into \"" + Title(to) + "\"");
        if (!WaitFocus(to))
            return false;
        for (char c : text)
            Press(KeySym(static_cast<unsigned char>(c)), 0);
        return true;
    }

    // The pointer.

    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_x, -1, x, y, 0);
        XSync(m_x, False);
    }
    void Button(bool down)
    {
        XTestFakeButtonEvent(m_x, 1, down, 0);
        XSync(m_x, False);
    }
    // A click at a point of the screen.
    void ClickScreen(int x, int y, int clicks = 1)
    {
        MoveTo(x, y);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(m_x, 1, True, 0);
            XTestFakeButtonEvent(m_x, 1, False, 0);
        }
        XSync(m_x, False);
    }
    // A click at a point of a window's own coordinates.
    void Click(Window window, int wx, int wy, int clicks = 1)
    {
        Step("click at " + std::to_string(wx) + "," + std::to_string(wy) + " in \"" + Title(window) + "\"");
        const Geometry g = Where(window);
        ClickScreen(g.x + wx, g.y + wy, clicks);
    }
    // Where a caption button of the layer-drawn frame is on the screen: the close box stands
    // apart inside the sizing border, the other two side by side to its left.
    POINT CaptionButtonAt(Window window, CaptionButton which)
    {
        const Geometry g = Where(window);
        const int border = GetSystemMetrics(SM_CXFRAME);
        const int size = GetSystemMetrics(SM_CXSIZE);
        int cx = g.x + g.width - border - 2 - (size - 2) / 2;
        if (which >= MaximiseOrRestore)
            cx -= size;
        if (which >= MinimiseOrRestore)
            cx -= size - 2;
        return POINT { cx, g.y + border + GetSystemMetrics(SM_CYCAPTION) / 2 };
    }
    void ClickCaptionButton(Window window, CaptionButton which)
    {
        static const char* const names[] = { "close", "maximise/restore", "minimise/restore" };
        Step(std::string("the ") + names[which] + " button of \"" + Title(window) + "\"");
        const POINT p = CaptionButtonAt(window, which);
        ClickScreen(p.x, p.y);
    }
    // What a window manager's or taskbar's close does: WM_DELETE_WINDOW to the window.
    void CloseRequest(Window window)
    {
        Step("a close request to the window");
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_x, window, False, NoEventMask, &e);
        XSync(m_x, False);
    }
    // A click on the middle of the window's caption, as a user gives a window the keyboard back;
    // true once it has it and the desktop is idle again.
    bool Activate(Window window)
    {
        const Geometry g = Where(window);
        Step("activating \"" + Title(window) + "\"");
        ClickScreen(g.x + g.width / 2, g.y + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
        return WaitFocus(window) && WaitIdle();
    }

    // Targets > Add New Target File... in the program's main window: its file dialog once it is
    // up and the desktop idle (0 when it did not come).
    Window OpenTargetFileDialog(Window main)
    {
        if (!MenuItem(main, XK_t, XK_a))
            return 0;
        const Window open = WaitFor("Open");
        return open && WaitIdle() ? open : 0;
    }

    // Waiting for the program.

    // Waits until the desktop is idle: the program, the server and the window manager used next
    // to no processor time for `quiet` and were seldom ready to run in it, none of them at the
    // last look (the work after an input is done; a blinking caret, which wakes them for a
    // moment twice a blink, is idle). False when they stayed busy for `limit`.
    bool WaitIdle(std::chrono::milliseconds quiet = 300ms, std::chrono::seconds limit = 60s)
    {
        Step("waiting for the desktop to be idle");
        // A caret's blink costs a millisecond or two even on a loaded machine; the reply to an
        // input keeps a thread ready to run or costs more. The sanitizers make every step several
        // times as costly: a command bar under the pointer wakes the program every 50 ms, and
        // each wake's round of updates took up to 23 ms in 300 there on a loaded machine (2 in
        // the plain build).
        constexpr long long kQuietNanoseconds = kSanitizedBuild ? 40'000'000 : 10'000'000;
        struct Look {
            std::chrono::steady_clock::time_point at;
            long long cpu;
            bool ready;
        };
        std::vector<Look> looks;
        for (auto until = std::chrono::steady_clock::now() + limit * kSlowdown; std::chrono::steady_clock::now() < until;) {
            bool ready = false;
            const long long cpu = CpuNanoseconds(ready);
            const auto now = std::chrono::steady_clock::now();
            looks.push_back({ now, cpu, ready });
            // The looks over the last `quiet`: the first of them at least `quiet` old.
            size_t first = looks.size() - 1;
            while (first > 0 && now - looks[first].at < quiet)
                --first;
            if (first > 0)
                looks.erase(looks.begin(), looks.begin() + long(first));
            const auto readyLooks = std::count_if(looks.begin(), looks.end(), [](const Look& l) { return l.ready; });
            if (!ready && now - looks.front().at >= quiet && cpu - looks.front().cpu < kQuietNanoseconds
                && size_t(readyLooks) * 3 <= looks.size())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return Failed("the desktop stayed busy (" + BusyAccount() + ")");
    }

    // Pixels.

    // Where a point of a shot of the window (Capture) is on the screen: a shot holds only the part
    // on the screen, which for a maximised window starts inside its frame.
    POINT ShotPointOnScreen(Window window, int x, int y)
    {
        const Geometry g = Where(window);
        return POINT { std::max(g.x, 0) + x, std::max(g.y, 0) + y };
    }

    // The part of the window on the screen: the server has no pixels for the rest (a maximised
    // window's sizing border lies beyond the screen's edges). Read from the screen, as a user
    // sees it: the window's own contents are undefined where another window (a tip, a popup)
    // covers it, and Xvfb gives black there.
    Shot Capture(Window window)
    {
        if (!Viewable(window))
            return {};
        const Geometry g = Where(window);
        const int left = std::max(0, -g.x), top = std::max(0, -g.y);
        const int right = std::min(g.width, DisplayWidth(m_x, DefaultScreen(m_x)) - g.x);
        const int bottom = std::min(g.height, DisplayHeight(m_x, DefaultScreen(m_x)) - g.y);
        if (right <= left || bottom <= top)
            return {};
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), g.x + left, g.y + top, unsigned(right - left), unsigned(bottom - top),
            AllPlanes, ZPixmap);
        if (!image)
            return {};
        Shot shot { right - left, bottom - top, {} };
        shot.pixels.reserve(size_t(shot.width) * size_t(shot.height));
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                shot.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return shot;
    }
    // The window's pixels once painting is over: the desktop idle and two looks alike.
    Shot CaptureSettled(Window window)
    {
        WaitIdle();
        Shot last = Capture(window);
        for (int look = 0; look < 50; ++look) {
            std::this_thread::sleep_for(20ms);
            Shot next = Capture(window);
            if (next == last)
                return next;
            last = std::move(next);
        }
        return last;
    }
    // The window's pixels once they show what an input brings about (a button lit under the
    // pointer, a press drawn, a key's text, a window painted again): the screen is read until
    // `shows` holds for it, and then the settled pixels are returned for the test to assert on.
    // On a loaded machine the program may paint late, and the desktop may look idle before the
    // program has even read the input: only the time-out fails the step (naming `what`), and the
    // last look is returned then. A picture that must stay as it is needs no wait: it is
    // CaptureSettled, taken once the program is idle.
    Shot AwaitPicture(Window window, const std::string& what, const std::function<bool(const Shot&)>& shows,
        std::chrono::milliseconds limit = 30s)
    {
        Shot shot;
        const bool shown = Await(what, [&] {
            shot = Capture(window);
            return shows(shot);
        }, limit);
        return shown ? CaptureSettled(window) : shot;
    }
    // The settled window as a PNG file; false when it could not be read or written.
    bool Screenshot(Window window, const std::filesystem::path& file)
    {
        Step("screenshot " + file.filename().string());
        return SavePng(CaptureSettled(window), file);
    }

    // The step the test is at, as the last Step() said it.
    std::string CurrentStep() const
    {
        std::lock_guard lock(m_watch.mutex);
        return m_watch.step;
    }
    // The step the test is at, written at once with the seconds since the start.
    void Step(const std::string& text) const
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        std::fprintf(stderr, "[%s %7.2fs] %s\n", m_display.c_str(), seconds, text.c_str());
        std::lock_guard lock(m_watch.mutex);
        m_watch.step = text;
        m_watch.stepAt = std::chrono::steady_clock::now();
    }

private:
    // A step that did not come about: said on standard error, and the whole screen kept in
    // the test output to show what was there instead.
    bool Failed(const std::string& text)
    {
        Step("FAILED: " + text);
        if (!m_programName.empty())
            Step(m_programName + ": " + ProgramState() + Quoted(ProgramErrors()));
        if (m_windowManager > 0)
            Step("openbox: " + State(m_windowManager, -1) + Quoted(ReadTail(OutputFile("openbox")), "output"));
        if (m_server > 0)
            Step("Xvfb: " + State(m_server, -1) + Quoted(xvfbtest::WithoutProbing(ReadTail(OutputFile("Xvfb"))), "output"));
        if (m_x)
            Step("the windows: " + Windows());
        if (m_x && !m_home.empty() && *kTestOutput) {
            const std::filesystem::path file = std::filesystem::path(kTestOutput) / "failures"
                / (m_home.filename().string() + "-" + std::to_string(++m_failures) + ".png");
            if (SavePng(Capture(DefaultRootWindow(m_x)), file))
                Step("the screen then: " + file.string());
        }
        return false;
    }

    // Asks a server or window manager to end, and ends it when it has not within a few seconds:
    // one stuck in a request must not hold the test until its time limit.
    static void End(pid_t process)
    {
        kill(process, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (waitpid(process, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                kill(process, SIGKILL);
                waitpid(process, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    // Its standard error (and standard output too when `both`) appended to `output` when given.
    pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
        const std::vector<std::string>& extra, const std::filesystem::path& output = {}, bool both = false)
    {
        std::vector<std::string> environment { "DISPLAY=" + m_display };
        // A sanitizer build's programs read the same options as its tests (the leak suppressions).
        for (const char* name : { "PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS" })
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        // The caller's own HOME, XDG_... come after and win.
        if (const char* home = std::getenv("HOME"))
            environment.push_back(std::string("HOME=") + home);
        for (const std::string& e : extra) {
            const std::string key = e.substr(0, e.find('=') + 1);
            environment.erase(std::remove_if(environment.begin(), environment.end(),
                                  [&](const std::string& have) { return have.rfind(key, 0) == 0; }),
                environment.end());
            environment.push_back(e);
        }
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (!output.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (both)
                posix_spawn_file_actions_adddup2(&actions, 2, 1);
        }
        pid_t child = 0;
        if (posix_spawnp(&child, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            child = 0;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // The file of the home that takes a started process's output ("<name>.stderr"); none
    // without a home.
    std::filesystem::path OutputFile(const std::string& name) const
    {
        return m_home.empty() ? std::filesystem::path() : m_home / (name + ".stderr");
    }
    // The last lines of a file (at most 4 KiB).
    static std::string ReadTail(const std::filesystem::path& file)
    {
        if (file.empty())
            return {};
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.size() > 4096) {
            const size_t line = text.find('\n', text.size() - 4096);
            text = "..." + text.substr(line == std::string::npos ? text.size() - 4096 : line);
        }
        return text;
    }
    static std::string Quoted(const std::string& text, const std::string& what = "standard error")
    {
        if (text.empty())
            return "; nothing on its " + what;
        std::string lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines += "\n    | " + line;
        return "; its " + what + ":" + lines;
    }
    // A child's state, looked at without reaping it; `ended` is its wait status once reaped.
    static std::string State(pid_t process, int ended)
    {
        int status = ended;
        if (process > 0) {
            siginfo_t info {};
            if (waitid(P_PID, id_t(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
                return "not a child of the test";
            if (info.si_pid == 0)
                return "running";
            status = info.si_code == CLD_EXITED ? (info.si_status & 0xFF) << 8 : info.si_status & 0x7F;
        } else if (ended == -1) {
            return "not started";
        }
        if (WIFEXITED(status))
            return "ended with exit status " + std::to_string(WEXITSTATUS(status));
        const char* name = sigdescr_np(WTERMSIG(status));
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + (name ? name : "?") + ")";
    }
    // The top-level windows (a window manager's frames through to the windows they hold): their
    // titles, whether they are viewable, and which has the keyboard.
    std::string Windows()
    {
        std::string text;
        std::function<void(Window, int)> walk = [&](Window parent, int depth) {
            Window root = 0, up = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_x, parent, &root, &up, &children, &count))
                return;
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a {};
                if (!XGetWindowAttributes(m_x, children[i], &a))
                    continue;
                const std::string title = Title(children[i]);
                if (!title.empty() || a.map_state == IsViewable)
                    text += "\n    " + std::string(size_t(depth) * 2, ' ') + "0x" + Hex(children[i]) + " \"" + title
                        + "\" " + (a.map_state == IsViewable ? "viewable" : a.map_state == IsUnmapped ? "unmapped" : "unviewable")
                        + (a.override_redirect ? " override-redirect" : "") + " " + std::to_string(a.width) + "x"
                        + std::to_string(a.height) + "+" + std::to_string(a.x) + "+" + std::to_string(a.y)
                        + States(children[i]) + (children[i] == Focus() ? " (has the keyboard)" : "");
                if (depth < 3)
                    walk(children[i], depth + 1);
            }
            if (children)
                XFree(children);
        };
        walk(DefaultRootWindow(m_x), 0);
        return text.empty() ? "none" : text;
    }
    // What the window manager says of a window it manages: " [iconic; maximized_vert ...]"
    // from WM_STATE and _NET_WM_STATE; empty when it says nothing.
    std::string States(Window window)
    {
        std::string text;
        if (const long state = WmState(window))
            text = state == IconicState ? "iconic" : state == NormalState ? "normal" : "withdrawn";
        std::string net;
        for (long atom : Property(window, XInternAtom(m_x, "_NET_WM_STATE", False), XA_ATOM)) {
            char* name = XGetAtomName(m_x, Atom(atom));
            if (!name)
                continue;
            std::string n = name;
            XFree(name);
            // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            net += (net.empty() ? "" : " ") + (n.rfind("_NET_WM_STATE_", 0) == 0 ? n.substr(14) : n);
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
        }
        if (!net.empty())
            text += (text.empty() ? "" : "; ") + net;
        return text.empty() ? "" : " [" + text + "]";
    }
    static std::string Hex(unsigned long value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%lx", value);
        return text;
    }

    Window FindUnder(Window parent, const std::string& title, bool viewable)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_x, parent, &root, &up, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(m_x, children[i], &attributes))
                continue;
            if (viewable && attributes.map_state != IsViewable)
                continue;
            if (Title(children[i]) == title)
                found = children[i];
            else
                found = FindUnder(children[i], title, viewable);
        }
        if (children)
            XFree(children);
        return found;
    }

    std::string Title(Window window)
    {
        if (window <= PointerRoot || !m_x)
            return window == PointerRoot ? "(pointer root)" : "(none)";
        char* name = nullptr;
        std::string title;
        if (XFetchName(m_x, window, &name) && name)
            title = name;
        if (name)
            XFree(name);
        return title;
    }
    std::string Name(KeySym symbol)
    {
        const char* name = XKeysymToString(symbol);
        return name ? name : std::to_string(symbol);
    }

    // A key with `modifier` held and Shift when the symbol is not the key's plain one.
    void Press(KeySym symbol, KeySym modifier)
    {
        const KeyCode code = XKeysymToKeycode(m_x, symbol);
        if (code == 0) {
            Failed("no key for " + Name(symbol));
            return;
        }
        const KeyCode extra = modifier ? XKeysymToKeycode(m_x, modifier) : 0;
        const bool shift = XkbKeycodeToKeysym(m_x, code, 0, 0) != symbol;
        const KeyCode shiftCode = shift ? XKeysymToKeycode(m_x, XK_Shift_L) : 0;
        if (extra)
            XTestFakeKeyEvent(m_x, extra, True, 0);
        if (shiftCode)
            XTestFakeKeyEvent(m_x, shiftCode, True, 0);
        XTestFakeKeyEvent(m_x, code, True, 0);
        XTestFakeKeyEvent(m_x, code, False, 0);
        if (shiftCode)
            XTestFakeKeyEvent(m_x, shiftCode, False, 0);
        if (extra)
            XTestFakeKeyEvent(m_x, extra, False, 0);
        XSync(m_x, False);
    }

    // The processor time of every thread of the program, the server and the window manager;
    // `ready` when one of them is ready to run or in an uninterruptible wait.
    long long CpuNanoseconds(bool& ready) const
    {
        long long total = 0;
        for (pid_t process : { m_program, m_server, m_windowManager })
            total += CpuNanoseconds(process, ready);
        return total;
    }
    static long long CpuNanoseconds(pid_t process, bool& ready)
    {
        namespace fs = std::filesystem;
        long long total = 0;
        if (process <= 0)
            return 0;
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
            // A thread that ends between the listing and the read fails the read (the stream
            // library throws on it): it no longer counts.
            try {
                std::ifstream schedstat(task.path() / "schedstat");
                long long ns = 0;
                if (schedstat >> ns)
                    total += ns;
                std::ifstream stat(task.path() / "stat");
                const std::string text((std::istreambuf_iterator<char>(stat)), {});
                const size_t close = text.rfind(')');
                if (close != std::string::npos && close + 2 < text.size()) {
                    const char state = text[close + 2];
                    ready = ready || state == 'R' || state == 'D';
                }
            } catch (const std::ios_base::failure&) {
            }
        }
        return total;
    }
    // Which of them keeps the desktop busy: each one's processor time over a second and how often
    // it was seen ready to run, for a failure's words.
    std::string BusyAccount() const
    {
        const std::pair<pid_t, const char*> processes[] = {
            { m_program, m_programName.empty() ? "the program" : m_programName.c_str() }, { m_server, "Xvfb" },
            { m_windowManager, "openbox" } };
        long long before[3] = {}, after[3] = {};
        int ready[3] = {};
        constexpr int kLooks = 50;
        for (int look = 0; look <= kLooks; ++look) {
            for (int i = 0; i < 3; ++i) {
                bool isReady = false;
                (look == 0 ? before[i] : after[i]) = CpuNanoseconds(processes[i].first, isReady);
                ready[i] += look > 0 && isReady;
            }
            if (look < kLooks)
                std::this_thread::sleep_for(20ms);
        }
        std::string words;
        for (int i = 0; i < 3; ++i) {
            if (processes[i].first <= 0)
                continue;
            words += std::string(words.empty() ? "" : "; ") + processes[i].second + " " + std::to_string((after[i] - before[i]) / 1'000'000)
                + " ms of processor time in a second, ready at " + std::to_string(ready[i]) + " of " + std::to_string(kLooks) + " looks";
        }
        return words;
    }

    // No wait of a step lasts as long as kStuckAfter. A journey with no new step for that long
    // hangs where no wait of its own can end it (a server that answers no more, a process that
    // ignores its end): the watchdog says at which step and in what state each process is, fails
    // the test and kills them, so every wait of the test fails at once instead of the test running
    // into its time limit. A long journey that keeps taking steps on a loaded machine is not stuck.
    static constexpr std::chrono::seconds kStuckAfter = 150s * kSlowdown;
    struct WatchState {
        std::mutex mutex;
        std::condition_variable done;
        bool over = false;
        std::string step;
        std::chrono::steady_clock::time_point stepAt = std::chrono::steady_clock::now();
        std::vector<pid_t> processes;
    };
    void Watched(pid_t process)
    {
        std::lock_guard lock(m_watch.mutex);
        if (process > 0)
            m_watch.processes.push_back(process);
    }
    void Watch()
    {
        std::unique_lock lock(m_watch.mutex);
        while (!m_watch.over && std::chrono::steady_clock::now() < m_watch.stepAt + m_stuckAfter)
            m_watch.done.wait_until(lock, m_watch.stepAt + m_stuckAfter);
        if (m_watch.over)
            return;
        s_stuck = true;
        std::string states;
        for (pid_t process : m_watch.processes) {
            // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            states += " " + ThreadStates(process);
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
        }
        const std::string said = "STUCK for " + std::to_string(m_stuckAfter.count()) + " s at \"" + m_watch.step
            + "\"; threads (state, kernel wait):" + states + "; all are killed now";
        std::fprintf(stderr, "%s\n", said.c_str());
#ifdef ADD_FAILURE
        ADD_FAILURE() << said;
#endif
        for (pid_t process : m_watch.processes)
            kill(process, SIGKILL);
    }
    // "pid:[tid state wchan ...]" from /proc, for a process still there.
    static std::string ThreadStates(pid_t process)
    {
        namespace fs = std::filesystem;
        std::string text = std::to_string(process) + ":[";
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
            std::ifstream stat(task.path() / "stat"), wchan(task.path() / "wchan");
            const std::string line((std::istreambuf_iterator<char>(stat)), {});
            const size_t close = line.rfind(')');
            const std::string name = line.substr(line.find('(') + 1, close == std::string::npos ? 0 : close - line.find('(') - 1);
            std::string wait;
            std::getline(wchan, wait);
            text += " " + task.path().filename().string() + "(" + name + ") "
                + (close != std::string::npos && close + 2 < line.size() ? std::string(1, line[close + 2]) : "?") + " " + wait;
        }
        return text + " ]";
    }

    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::chrono::seconds m_stuckAfter = kStuckAfter;
    mutable WatchState m_watch;
    inline static std::atomic<bool> s_stuck = false;
    std::thread m_watchdog;
    std::filesystem::path m_home;
    std::string m_display;
    Display* m_x = nullptr;
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    pid_t m_program = 0;
    int m_programExit = -1;
    std::vector<std::string> m_pauseTitles;
    std::string m_programName;
    std::filesystem::path m_programOutput;
    int m_failures = 0;
};

} // namespace x11desktop
