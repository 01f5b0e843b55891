#pragma once
// Waiting until a window manager started on a test's server frames the windows mapped there.
//
// openbox announces itself on the root window before its start-up is over, and a window mapped in
// that time may wait unmanaged, never shown, until some later event wakes openbox. So a window of
// the test's own is mapped and waited for until it has its frame (WM_STATE), while the root gets a
// property change now and then, which openbox always reads; then it goes, and its frame with it.
//
// Include it after the program's own headers: the X ones define names (None, Status, Bool) as
// macros.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace xvfbtest {

// Whether the manager framed the test's window and let go of it again within `limit`.
inline bool WaitForWindowManager(Display* x, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    auto waitUntil = [&](auto condition) {
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    auto topLevels = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> windows;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) && children) {
            windows.assign(children, children + count);
            XFree(children);
        }
        return windows;
    };

    // The manager may drop its frame while it is walked: that must fail the wait, not end the test.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    struct Restore {
        XErrorHandler handler;
        ~Restore() { XSetErrorHandler(handler); }
    } restore { previous };

    const Window root = DefaultRootWindow(x);
    const Atom nudge = XInternAtom(x, "VORNALT_TEST_NUDGE", False);
    const Atom wmState = XInternAtom(x, "WM_STATE", False);
    const Window probe = XCreateSimpleWindow(x, root, 0, 0, 16, 16, 0, 0, 0);
    XStoreName(x, probe, "vornalt test: is the window manager ready");
    XMapWindow(x, probe);
    XSync(x, False);
    long nudges = 0;
    const bool framed = waitUntil([&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool stated = XGetWindowProperty(x, probe, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data)
                == Success
            && count > 0;
        if (data)
            XFree(data);
        if (stated)
            return true;
        ++nudges;
        XChangeProperty(x, root, nudge, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&nudges), 1);
        XSync(x, False);
        return false;
    });
    // The frame: the probe's ancestor among the root's children.
    Window frame = probe;
    for (;;) {
        Window top = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, frame, &top, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    XDestroyWindow(x, probe);
    XDeleteProperty(x, root, nudge);
    XSync(x, False);
    if (!framed)
        return false;
    return waitUntil([&] {
        const std::vector<Window> windows = topLevels();
        return std::find(windows.begin(), windows.end(), frame) == windows.end();
    });
}

} // namespace xvfbtest
