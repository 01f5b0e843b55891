#pragma once
// A private X desktop for driving the real program as a user does: an Xvfb of its own, openbox
// on it when asked, the program started in a folder of the caller's choice, XTest keys and
// clicks, the windows found by their titles anywhere in the tree (a window manager reparents
// them into its frames), and screenshots as PNG files.

#include "platform/user/x11/xvfb_tests/XvfbServer.h"

#include <png.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace x11desktop {

using namespace std::chrono_literals;

class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop()
    {
        EndProgram();
        if (m_x)
            XCloseDisplay(m_x);
        for (pid_t* p : { &m_windowManager, &m_server })
            if (*p > 0) {
                kill(*p, SIGTERM);
                waitpid(*p, nullptr, 0);
            }
    }

    // The server, and openbox on it when `windowManager`; false when either did not come up.
    bool Start(bool windowManager)
    {
        m_display = xvfbtest::StartXvfb(m_server);
        if (m_display.empty())
            return false;
        m_x = XOpenDisplay(m_display.c_str());
        if (!m_x)
            return false;
        // Windows come and go while the tree is walked: a window gone meanwhile is no error.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!windowManager)
            return true;
        std::vector<std::string> args { "openbox", "--sm-disable" };
        m_windowManager = Spawn(args, {}, {}, true);
        // Up once it announces itself on the root window.
        const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
        return WaitUntil([&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool there = XGetWindowProperty(m_x, DefaultRootWindow(m_x), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data)
                    == Success
                && count == 1;
            if (data)
                XFree(data);
            return there;
        });
    }

    Display* X() const { return m_x; }
    const std::string& DisplayName() const { return m_display; }

    // Starts `program` with `arguments` in `folder`, the display and `environment` added to PATH.
    void StartProgram(const std::string& program, const std::vector<std::string>& arguments,
        const std::filesystem::path& folder, const std::vector<std::string>& environment)
    {
        std::vector<std::string> args { program };
        args.insert(args.end(), arguments.begin(), arguments.end());
        m_program = Spawn(args, folder, environment);
    }
    pid_t Program() const { return m_program; }

    // The program's exit status once it ended; -1 when it did not end within `limit`.
    int WaitForExit(std::chrono::seconds limit = 30s)
    {
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
            int status = 0;
            if (m_program > 0 && waitpid(m_program, &status, WNOHANG) == m_program) {
                m_program = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    bool Running() const { return m_program > 0 && kill(m_program, 0) == 0; }
    void EndProgram()
    {
        if (m_program > 0) {
            kill(m_program, SIGKILL);
            waitpid(m_program, nullptr, 0);
            m_program = 0;
        }
    }

    // The viewable window with this title anywhere under the root (0 when none).
    Window Find(const std::string& title) { return FindUnder(DefaultRootWindow(m_x), title); }
    Window WaitFor(const std::string& title, std::chrono::seconds limit = 30s)
    {
        Window found = 0;
        WaitUntil([&] { return (found = Find(title)) != 0; }, limit);
        return found;
    }
    bool WaitGone(const std::string& title, std::chrono::seconds limit = 30s)
    {
        return WaitUntil([&] { return Find(title) == 0; }, limit);
    }

    static bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 30s)
    {
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
            if (condition())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return condition();
    }

    // Waits until the program has used no processor time for `quiet` (its work after an input
    // is done); false when it stayed busy for `limit`.
    bool WaitIdle(std::chrono::milliseconds quiet = 300ms, std::chrono::seconds limit = 60s)
    {
        long long last = CpuTicks();
        auto since = std::chrono::steady_clock::now();
        for (auto until = since + limit; std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(50ms);
            const long long now = CpuTicks();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= quiet) {
                return true;
            }
        }
        return false;
    }

    // A key as a hand types it: with `modifier` held, with Shift when the symbol needs it.
    void Key(KeySym symbol, KeySym modifier = 0)
    {
        const KeyCode code = XKeysymToKeycode(m_x, symbol);
        if (code == 0)
            return;
        KeyCode extra = modifier ? XKeysymToKeycode(m_x, modifier) : 0;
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
        std::this_thread::sleep_for(30ms);
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            Key(KeySym(static_cast<unsigned char>(c)));
    }
    // A click at a point of a window's own coordinates.
    void Click(Window window, int wx, int wy, int clicks = 1)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), wx, wy, &x, &y, &child);
        XTestFakeMotionEvent(m_x, -1, x, y, 0);
        XSync(m_x, False);
        std::this_thread::sleep_for(50ms);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(m_x, 1, True, 0);
            XTestFakeButtonEvent(m_x, 1, False, 0);
        }
        XSync(m_x, False);
        std::this_thread::sleep_for(200ms);
    }
    void Size(Window window, int& width, int& height)
    {
        XWindowAttributes a {};
        XGetWindowAttributes(m_x, window, &a);
        width = a.width;
        height = a.height;
    }

    // The window's pixels as a PNG file; false when they could not be read.
    bool Screenshot(Window window, const std::filesystem::path& file)
    {
        XWindowAttributes a {};
        if (!XGetWindowAttributes(m_x, window, &a))
            return false;
        XImage* image = XGetImage(m_x, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return false;
        std::vector<unsigned char> rgb;
        rgb.reserve(size_t(a.width) * size_t(a.height) * 3);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                rgb.push_back((p >> 16) & 0xFF);
                rgb.push_back((p >> 8) & 0xFF);
                rgb.push_back(p & 0xFF);
            }
        XDestroyImage(image);
        std::filesystem::create_directories(file.parent_path());
        png_image png {};
        png.version = PNG_IMAGE_VERSION;
        png.width = png_uint_32(a.width);
        png.height = png_uint_32(a.height);
        png.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&png, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    }

private:
    // `quiet`: its standard error goes nowhere (openbox's notes about menus it has not).
    pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
        const std::vector<std::string>& extra, bool quiet = false)
    {
        std::vector<std::string> environment { "DISPLAY=" + m_display };
        if (const char* path = std::getenv("PATH"))
            environment.push_back(std::string("PATH=") + path);
        if (const char* home = std::getenv("HOME"))
            environment.push_back(std::string("HOME=") + home);
        environment.insert(environment.end(), extra.begin(), extra.end());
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
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        if (posix_spawnp(&child, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            child = 0;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    Window FindUnder(Window parent, const std::string& title)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_x, parent, &root, &up, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(m_x, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            if (XFetchName(m_x, children[i], &name) && name && title == name)
                found = children[i];
            if (name)
                XFree(name);
            if (!found)
                found = FindUnder(children[i], title);
        }
        if (children)
            XFree(children);
        return found;
    }

    long long CpuTicks() const
    {
        std::ifstream in("/proc/" + std::to_string(m_program) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                user = std::atoll(field.c_str());
            if (i == 15)
                system = std::atoll(field.c_str());
        }
        return user + system;
    }

    std::string m_display;
    Display* m_x = nullptr;
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    pid_t m_program = 0;
};

} // namespace x11desktop
