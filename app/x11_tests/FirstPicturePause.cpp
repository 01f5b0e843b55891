// Preloaded into the program by the journeys that look at a window's first picture. The program
// shows its windows by putting their pixels into them; the first put that fills the whole of a
// window on the screen whose title is one of $VORNALT_TEST_PAUSE_TITLES (a line each) is the
// first picture a user sees of it. Right after that put has reached the server the program stops itself (SIGSTOP), so that
// the test reads the screen as it was then, and goes on when the test continues it (SIGCONT).
// Once for each window: the later pictures pass untouched.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>

namespace {

std::mutex g_mutex;
std::set<Window> g_paused;

// Whether a put into `window` of this area is the window's first whole picture on the screen,
// asked before the put: a window not yet on the screen drops what is put into it.
bool FirstWholePicture(Display* display, Drawable window, int x, int y, unsigned width, unsigned height)
{
    const char* titles = std::getenv("VORNALT_TEST_PAUSE_TITLES");
    if (!titles || !*titles || x > 0 || y > 0)
        return false;
    std::lock_guard lock(g_mutex);
    if (g_paused.count(window))
        return false;
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable
        || int(width) < attributes.width || int(height) < attributes.height)
        return false;
    char* name = nullptr;
    bool same = false;
    if (XFetchName(display, window, &name) && name) {
        const std::string_view title(name);
        for (std::string_view rest(titles); !same && !rest.empty();) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            same = rest.substr(0, end) == title;
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    if (name)
        XFree(name);
    if (same)
        g_paused.insert(window);
    return same;
}

void PauseAfter(Display* display)
{
    XSync(display, False);
    raise(SIGSTOP);
}

} // namespace

extern "C" int XPutImage(Display* display, Drawable window, GC gc, XImage* image, int fromX, int fromY, int x, int y,
    unsigned width, unsigned height)
{
    using Real = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XPutImage"));
    const bool first = FirstWholePicture(display, window, x, y, width, height);
    const int result = real(display, window, gc, image, fromX, fromY, x, y, width, height);
    if (first)
        PauseAfter(display);
    return result;
}

extern "C" Bool XShmPutImage(Display* display, Drawable window, GC gc, XImage* image, int fromX, int fromY, int x,
    int y, unsigned width, unsigned height, Bool sendEvent)
{
    using Real = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XShmPutImage"));
    const bool first = FirstWholePicture(display, window, x, y, width, height);
    const Bool result = real(display, window, gc, image, fromX, fromY, x, y, width, height, sendEvent);
    if (first)
        PauseAfter(display);
    return result;
}
