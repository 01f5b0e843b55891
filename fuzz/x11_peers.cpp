// The X11 back end against other clients of its display that lie: a private Xvfb, a window of
// ours that accepts files, and a peer client run by the input. Each step is one byte (what to
// do), one byte of length and that many bytes: an owner of the clipboard answering a paste
// (whole, in INCR pieces, stalling, refusing, with forged notices first), a file drop whose list
// is the bytes, root and window properties a window manager would set, forged selection notices
// and client messages, and a requestor of our own clipboard text. Pasted text is what a well-formed
// answer held, dropped paths are absolute, our answers hold our text.
#include "platform/base/Unicode.h"
#include "platform/base/GlobalMemory.h"
#include "platform/shell/Clipboard.h"
#include "platform/user/DisplayBackEnd.h"
#include "platform/user/Window.h"
#include "platform/user/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the input as a list of steps against a window of ours on a private X server, while a second
// connection, g_peer, plays the other client, and aborts when pasted text, dropped paths or our
// clipboard answer break their rule. Prepare fills these globals once per process, and later
// inputs reuse the same server and windows. The steps use Pump to let both sides settle. g_drops
// is the exception: each input clears it, the drop receiver appends to it during any step, and it
// is checked after the last one.
pid_t g_server = -1;
std::string g_name;
Display* g_peer = nullptr;
Window g_source = 0;
HWND g_main = nullptr;
HWND g_accepting = nullptr;
std::vector<std::vector<std::u16string>> g_drops;

// Returns the display name, or an empty string on failure. With -displayfd the server picks a free
// number itself and writes it with a newline once it can be used, so "99\n" becomes ":99". A
// failed fork skips the read loop, and a failed exec closes the pipe; both leave the number empty.
std::string StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t parent = getpid();
    g_server = fork();
    if (g_server == 0) {
        // The exit handler set in Prepare does not run on abort() or a crash, so the kernel is
        // asked to end the server when its parent dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1); // this harness ended before the signal was asked for
        close(fds[0]);
        // The command line names descriptor 3, so the write end has to sit there whatever number
        // pipe() gave it.
        dup2(fds[1], 3);
        // Its notes on display numbers it could not take are no finding.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24", "-noreset",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its own write end. Otherwise the read below would block for good when
    // the child exits without writing a number.
    close(fds[1]);
    std::string number;
    char c;
    while (g_server > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

// Atoms belong to the server, not to a connection, so a value interned here is equally good in
// messages to our window. False creates the name if it does not exist yet.
Atom A(const char* name) { return XInternAtom(g_peer, name, False); }

void Pump()
{
    // One side's message can draw an answer that the other has to handle in turn, so a single pass
    // may not settle things. The cap of 10000 messages keeps a queue that refills itself from
    // holding the loop for ever.
    for (int round = 0; round < 4; ++round) {
        XSync(g_peer, False);
        platform::x11::X11SyncForTesting();
        MSG msg;
        for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // What our side sent the peer (status, finished, answers) is not kept.
    XEvent e;
    // This throws away selection requests too. A step that has to answer one, as Drop does, must
    // take it off the queue before it calls Pump.
    while (XPending(g_peer))
        XNextEvent(g_peer, &e);
}

// The order matters: the server must run before either side connects, and the window class must
// exist before the windows. Failures abort instead of returning, since no step could do anything
// useful without the display.
void Prepare()
{
    g_name = StartXvfb();
    if (g_name.empty()) {
        std::fprintf(stderr, "x11_peers: Xvfb did not start (scripts/setup installs it)\n");
        std::abort();
    }
    // Our display connection is closed before the server is killed, so the back end does not lose
    // its server while still connected. waitpid then reaps the child.
    std::atexit([] {
        platform::x11::StopX11Display();
        if (g_server > 0) {
            kill(g_server, SIGTERM);
            waitpid(g_server, nullptr, 0);
        }
    });
    platform::x11::UseX11Display(g_name);
    g_peer = XOpenDisplay(g_name.c_str());
    if (!g_peer)
        std::abort();
    // This window is not mapped. It only gives the peer an identity as selection owner, drag
    // source and requestor.
    g_source = XCreateSimpleWindow(g_peer, DefaultRootWindow(g_peer), 0, 0, 1, 1, 0, 0, 0);
    WNDCLASSEXW c {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.lpszClassName = u"X11Peers";
    RegisterClassExW(&c);
    g_main = CreateWindowExW(0, u"X11Peers", u"Peers", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
        nullptr, nullptr, nullptr);
    g_accepting = CreateWindowExW(WS_EX_ACCEPTFILES, u"X11Peers", u"", WS_CHILD | WS_VISIBLE, 200, 20, 150, 150, g_main,
        nullptr, nullptr, nullptr);
    SetFileDropReceiver([](HWND, POINT, const std::vector<std::u16string>& paths) { g_drops.push_back(paths); });
    // The X window may appear only after some rounds of events, so up to 50 pumps are allowed. The
    // steps address their events to this window, hence the abort if it is still not there.
    for (int i = 0; i < 50 && !platform::x11::X11WindowForTesting(g_main); ++i)
        Pump();
    if (!platform::x11::X11WindowForTesting(g_main))
        std::abort();
}

// Gives an empty string both when the clipboard cannot be opened and when it offers no text. The
// assignment from a pointer stops at the first NUL, which is why expected texts are cut by
// UpToNul. The handle stays the clipboard's, so it is unlocked but not freed.
std::u16string Paste()
{
    std::u16string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const char16_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void Copy(const std::u16string& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // One unit more than the text, for the terminator: "ours" takes 5 units, 10 bytes. After a
    // successful SetClipboardData the block belongs to the system and must not be freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

// Answers a selection request. Requestor and time come from the request, but selection, target and
// property are passed separately so that a caller can forge them. A property of None is the
// refusal. With an empty event mask the server delivers to the client that created the requestor
// window.
void Notify(Display* d, const XSelectionRequestEvent& r, Atom selection, Atom target, Atom property)
{
    XEvent notify {};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = r.requestor;
    notify.xselection.selection = selection;
    notify.xselection.target = target;
    notify.xselection.time = r.time;
    notify.xselection.property = property;
    XSendEvent(d, r.requestor, False, NoEventMask, &notify);
}

// Text up to its first NUL, as the clipboard's text formats hold it.
std::u16string UpToNul(std::u16string text)
{
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos)
        text.resize(nul);
    return text;
}

// An owner of the clipboard on its own connection and thread answers one paste.
void ClipboardOwner(const uint8_t* p, size_t n)
{
    // Three bytes of header, then the text. The bytes 01 00 02 followed by "abcdefgh" mean mode 1,
    // type UTF8_STRING and pieces of 3 bytes. A missing header byte falls back to mode 0, the
    // first type or a piece size of 4.
    const int mode = n > 0 ? p[0] % 5 : 0; // whole, pieces, pieces then silence, refusal, forged first
    const int typeChoice = n > 1 ? p[1] % 5 : 0;
    const size_t pieceSize = n > 2 ? p[2] % 16 + 1 : 4;
    const std::string text(reinterpret_cast<const char*>(p) + std::min<size_t>(n, 3), n - std::min<size_t>(n, 3));
    std::atomic<bool> owning { false }, stop { false };
    std::thread owner([&] {
        // A separate connection and thread are needed because the answers must go out while the
        // main thread is still inside Paste().
        Display* d = XOpenDisplay(g_name.c_str());
        if (!d) {
            // Raised on failure too, or the main thread would spin for ever waiting for it.
            owning = true;
            return;
        }
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), incr = XInternAtom(d, "INCR", False);
        const Atom types[] = { XInternAtom(d, "UTF8_STRING", False), XA_STRING, incr, XInternAtom(d, "image/png", False), XA_ATOM };
        const Atom type = types[typeChoice];
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        // The round trip makes sure the server has handled the ownership request before the flag
        // lets Paste() start; without it the paste could still find the former owner.
        XSync(d, False);
        owning = true;
        Window requestor = 0;
        Atom property = 0;
        size_t sent = 0;
        bool sending = false;
        while (!stop) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest) {
                    const XSelectionRequestEvent& r = e.xselectionrequest;
                    if (mode == 4) {
                        // Three notices, each wrong in one respect: target, selection, then
                        // property. Mode 4 goes on to the plain answer in the last branch, so the
                        // paste must still come out as the real text.
                        Notify(d, r, clipboard, r.target == XA_STRING ? types[0] : XA_STRING, r.property);
                        Notify(d, r, XA_PRIMARY, r.target, r.property);
                        Notify(d, r, clipboard, r.target, XInternAtom(d, "ELSEWHERE", False));
                    }
                    if (mode == 3) {
                        Notify(d, r, r.selection, r.target, None);
                    } else if (mode == 1 || mode == 2) {
                        // Property changes are selected before the INCR property is written, so
                        // that its deletion, the signal to send the first piece, cannot be missed.
                        // The property holds one number, the total size, passed as a long because
                        // Xlib takes format 32 data as longs whatever their width.
                        XSelectInput(d, r.requestor, PropertyChangeMask);
                        const long size = long(text.size());
                        XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
                        requestor = r.requestor;
                        property = r.property;
                        sent = 0;
                        sending = true;
                        Notify(d, r, r.selection, r.target, r.property);
                    } else {
                        // For format 32 the length counts longs, not bytes: with 8-byte longs, 20
                        // bytes of text go out as 2 items and the last 4 bytes are left off. Other
                        // types are sent as plain bytes.
                        XChangeProperty(d, r.requestor, r.property, type, type == XA_ATOM ? 32 : 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            int(type == XA_ATOM ? text.size() / sizeof(long) : text.size()));
                        Notify(d, r, r.selection, r.target, r.property);
                    }
                } else if (e.type == PropertyNotify && sending && e.xproperty.window == requestor
                    && e.xproperty.atom == property && e.xproperty.state == PropertyDelete) {
                    // Each deletion by the requestor asks for the next piece, and an empty piece
                    // ends the transfer. Eight bytes in pieces of 3 go out as 3, 3, 2 and 0. Mode
                    // 2 holds back that final empty piece, so the paste has to end without it.
                    const size_t piece = std::min(pieceSize, text.size() - sent);
                    if (piece == 0 && mode == 2) {
                        sending = false; // and never a word more
                        continue;
                    }
                    XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data() + sent), int(piece));
                    sent += piece;
                    sending = piece > 0;
                }
                XFlush(d);
            }
            // The short timeout lets the loop look at stop again even when no event arrives;
            // otherwise join() could hang.
            pollfd fd { ConnectionNumber(d), POLLIN, 0 };
            poll(&fd, 1, 5);
        }
        XCloseDisplay(d);
    });
    while (!owning)
        std::this_thread::yield();
    const std::u16string pasted = Paste();
    stop = true;
    owner.join();
    // Only a completed answer of type UTF8_STRING is compared. Mode 2 does not finish and mode 3
    // refuses. The round trip leaves out text whose UTF-16 form does not survive conversion to
    // UTF-8 and back.
    const bool wellFormed = (mode == 0 || mode == 1 || mode == 4) && typeChoice == 0
        && Utf8ToUtf16(Utf16ToUtf8(Utf8ToUtf16(text))) == Utf8ToUtf16(text);
    if (wellFormed && pasted != UpToNul(Utf8ToUtf16(text))) {
        std::fprintf(stderr, "invariant: pasted text differs from the owner's answer\n");
        std::abort();
    }
    if (mode == 3 && !pasted.empty()) {
        std::fprintf(stderr, "invariant: an owner that offered no text had text pasted\n");
        std::abort();
    }
    // The owner is gone with its connection (the server notices soon after).
    for (int i = 0; i < 200 && XGetSelectionOwner(g_peer, A("CLIPBOARD")) != None; ++i)
        Pump();
}

void Drop(const uint8_t* p, size_t n)
{
    RECT child;
    GetWindowRect(g_accepting, &child);
    RECT main;
    GetWindowRect(g_main, &main);
    // The first byte's low bit aims at the accepting child, with the next two bytes as an offset
    // inside its 150 by 150 area. Otherwise the point is on the main window, to the left of the
    // child, where WS_EX_ACCEPTFILES was not set. The fourth byte picks the type of the answer and
    // the rest is the file list.
    const bool onChild = n > 0 && (p[0] & 1);
    const long x = onChild ? child.left + (n > 1 ? p[1] % 150 : 10) : main.left + 20;
    const long y = onChild ? child.top + (n > 2 ? p[2] % 150 : 10) : main.top + 60;
    const Atom types[] = { A("text/uri-list"), XA_STRING, A("INCR"), XA_ATOM };
    const Atom type = types[n > 3 ? p[3] % 4 : 0];
    const std::string list(reinterpret_cast<const char*>(p) + std::min<size_t>(n, 4), n - std::min<size_t>(n, 4));
    const Window target = Window(platform::x11::X11WindowForTesting(g_main));
    XSetSelectionOwner(g_peer, A("XdndSelection"), g_source, CurrentTime);
    auto send = [&](const char* name, long l0, long l1, long l2, long l3, long l4) {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = A(name);
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(g_peer, target, False, NoEventMask, &e);
    };
    // The top byte of the second value carries the XDND protocol version, here 5. Its clear low
    // bit says the offered types fit in the message itself, so no type list has to be read from
    // the source window.
    send("XdndEnter", long(g_source), 5L << 24, long(A("text/uri-list")), 0, 0);
    // The root position is packed with x in the high half: 120, 160 is sent as 0x7800A0.
    send("XdndPosition", long(g_source), 0, (x << 16) | y, CurrentTime, long(A("XdndActionCopy")));
    send("XdndDrop", long(g_source), 0, CurrentTime, 0, 0);
    XSync(g_peer, False);
    // Pump is not used here, as it would discard the request for the file list that the drop
    // brings about. Our side handles the messages first, then the XSync on the peer brings that
    // request into its queue, where only selection requests are picked out and answered.
    platform::x11::X11SyncForTesting();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    XSync(g_peer, False);
    XEvent request;
    while (XCheckTypedEvent(g_peer, SelectionRequest, &request)) {
        const XSelectionRequestEvent& r = request.xselectionrequest;
        XChangeProperty(g_peer, r.requestor, r.property, type, type == XA_ATOM ? 32 : 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(list.data()), int(type == XA_ATOM ? list.size() / sizeof(long) : list.size()));
        Notify(g_peer, r, r.selection, r.target, r.property);
    }
    Pump();
}

void Properties(const uint8_t* p, size_t n, bool root)
{
    const Window ours = Window(platform::x11::X11WindowForTesting(g_main));
    const char* names[] = { "_NET_WORKAREA", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "WM_STATE", "_NET_WM_STATE",
        "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "RESOURCE_MANAGER" };
    const Atom property = A(names[n > 0 ? p[0] % 8 : 0]);
    // The second byte modulo 3 gives format 8, 16 or 32, and it is chosen apart from the type, so
    // the two may contradict each other.
    const int format = n > 1 ? (p[1] % 3 == 0 ? 8 : p[1] % 3 == 1 ? 16 : 32) : 32;
    const Atom types[] = { XA_CARDINAL, XA_WINDOW, XA_ATOM, A("WM_STATE"), XA_STRING };
    const Atom type = types[n > 2 ? p[2] % 5 : 0];
    std::vector<long> longs;
    std::vector<unsigned char> bytes(p + std::min<size_t>(n, 3), p + n);
    // Atoms of the window state, windows of ours and of the peer, and plain numbers.
    const Atom states[] = { A("_NET_WM_STATE_HIDDEN"), A("_NET_WM_STATE_MAXIMIZED_VERT"), A("_NET_WM_STATE_MAXIMIZED_HORZ"),
        A("_NET_WM_STATE_FULLSCREEN"), A("_NET_WM_STATE_ABOVE"), A("_NET_WM_STATE_FOCUSED") };
    // Each pair of bytes makes one item for format 32: the first picks the kind, the second the
    // value, and an odd last byte is left out. As a plain number, 03 05 gives 5 * 1000 + 5 = 5005,
    // and 03 FF gives -1000 + 255 = -745, so negative values occur too.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int kind = bytes[i] % 4;
        longs.push_back(kind == 0 ? long(states[bytes[i + 1] % 6]) : kind == 1 ? long(ours)
                : kind == 2 ? long(g_source) : long(int8_t(bytes[i + 1])) * 1000 + bytes[i + 1]);
    }
    const Window window = root ? DefaultRootWindow(g_peer) : ours;
    // Xlib reads format 32 from an array of longs, so only that format uses the converted items.
    // The others send the raw bytes, where format 16 counts pairs: 5 bytes make 2 items.
    if (format == 32)
        XChangeProperty(g_peer, window, property, type, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(longs.data()), int(longs.size()));
    else
        XChangeProperty(g_peer, window, property, type, format, PropModeReplace, bytes.data(),
            int(format == 16 ? bytes.size() / 2 : bytes.size()));
    Pump();
}

void Forged(const uint8_t* p, size_t n)
{
    // Our side has to own the clipboard first, because the owner window asked for below is the one
    // the forged events are aimed at.
    Copy(u"ours");
    Pump();
    const Window utility = XGetSelectionOwner(g_peer, A("CLIPBOARD"));
    const Window ours = Window(platform::x11::X11WindowForTesting(g_main));
    const Atom selections[] = { A("CLIPBOARD"), A("XdndSelection"), XA_PRIMARY };
    const Atom properties[] = { A("VORNALT_DROP"), A("VORNALT_SELECTION"), None, A("ELSEWHERE") };
    const Atom messages[] = { A("XdndPosition"), A("XdndDrop"), A("XdndLeave"), A("WM_PROTOCOLS"), A("XdndEnter") };
    // Four bytes make one event and a shorter rest is ignored. In the first byte, bit 0 chooses
    // the receiving window, bit 1 a selection notice or a client message, and bit 2 whether a
    // notice names its receiver or the peer's window as requestor.
    for (size_t i = 0; i + 3 < n; i += 4) {
        XEvent e {};
        const Window to = p[i] & 1 ? utility : ours;
        if (p[i] & 2) {
            e.xselection.type = SelectionNotify;
            e.xselection.requestor = p[i] & 4 ? to : g_source;
            e.xselection.selection = selections[p[i + 1] % 3];
            e.xselection.target = p[i + 2] & 1 ? A("text/uri-list") : A("UTF8_STRING");
            e.xselection.property = properties[p[i + 3] % 4];
            // Puts a file list in place before the notice, so the notice points at real data
            // nobody asked for. The %00 in the first path would decode to a NUL, which the check
            // at the end of the input rejects. When the property is None the list goes to
            // VORNALT_DROP instead.
            if (p[i + 3] & 4) {
                static const char list[] = "file:///tmp/forged%00name\r\nfile:///tmp/a\r\n";
                XChangeProperty(g_peer, e.xselection.requestor, e.xselection.property ? e.xselection.property : A("VORNALT_DROP"),
                    A("text/uri-list"), 8, PropModeReplace, reinterpret_cast<const unsigned char*>(list), int(sizeof list - 1));
            }
        } else {
            e.xclient.type = ClientMessage;
            e.xclient.window = to;
            e.xclient.message_type = messages[p[i + 1] % 5];
            e.xclient.format = 32;
            // An odd third byte names the peer's real window as source, an even one a made-up id,
            // such as 0x200000 for 2. The next two values use the layouts Drop sends: a version in
            // the top byte, and x and y packed into one number.
            e.xclient.data.l[0] = p[i + 2] & 1 ? long(g_source) : long(p[i + 2]) << 20;
            e.xclient.data.l[1] = long(p[i + 3]) << 24;
            e.xclient.data.l[2] = (long(p[i + 2]) << 16) | p[i + 3];
            e.xclient.data.l[4] = long(A("XdndActionCopy"));
            if (p[i + 1] % 5 == 3) // a protocol message: ping, delete or another atom
                e.xclient.data.l[0] = long(p[i + 2] % 3 == 0 ? A("_NET_WM_PING") : p[i + 2] % 3 == 1 ? A("TAKE_FOCUS") : A("ELSEWHERE"));
        }
        XSendEvent(g_peer, to, False, NoEventMask, &e);
    }
    Pump();
}

void Requestor(const uint8_t* p, size_t n)
{
    const std::string text(reinterpret_cast<const char*>(p) + std::min<size_t>(n, 2), n - std::min<size_t>(n, 2));
    // When the text is empty, "x" is copied so that there is still something to request, while
    // ours stays empty and turns off the comparison below.
    const std::u16string ours = UpToNul(Utf8ToUtf16(text));
    Copy(ours.empty() ? u"x" : ours);
    Pump();
    const Atom targets[] = { A("UTF8_STRING"), A("TARGETS"), XA_STRING, A("TEXT"), A("image/png") };
    const Atom target = targets[n > 0 ? p[0] % 5 : 0];
    // Bit 0 of the second byte leaves the property out of the request, and bit 1 names a requestor
    // window other than the peer's own.
    const Atom property = n > 1 && (p[1] & 1) ? None : A("PEER_PROPERTY");
    const Window requestor = n > 1 && (p[1] & 2) ? Window(0x1FFFFF) : g_source;
    // An answer left from an earlier step would otherwise be taken for this one.
    XDeleteProperty(g_peer, g_source, A("PEER_PROPERTY"));
    XConvertSelection(g_peer, A("CLIPBOARD"), target, property, requestor, CurrentTime);
    Pump();
    // Only a UTF8_STRING answer on the peer's own window and property can be compared with the
    // text. The other requests just have to be handled without harm.
    if (target != targets[0] || requestor != g_source || property == None || ours.empty())
        return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string got;
    // The length limit is in units of 4 bytes, so up to 4 MiB are read, far more than an input can
    // hold. If no answer came, got stays empty and the comparison below fails, so silence counts
    // as a broken rule too.
    if (XGetWindowProperty(g_peer, g_source, A("PEER_PROPERTY"), 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
            &after, &data) == Success && data) {
        got.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    if (Utf8ToUtf16(got) != ours) {
        std::fprintf(stderr, "invariant: our clipboard answer is not our text\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4000)
        return 0;
    // The comma expression runs Prepare during the static's initialization, so only the first
    // input that gets this far starts the server.
    static const bool prepared = (Prepare(), true);
    (void)prepared;
    // Each input starts from the same desktop: our window shown, no owner of the clipboard, no
    // window manager's properties.
    for (const char* name : { "_NET_WORKAREA", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "RESOURCE_MANAGER",
             "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
        XDeleteProperty(g_peer, DefaultRootWindow(g_peer), A(name));
    ShowWindow(g_main, SW_RESTORE);
    Copy(u"");
    g_drops.clear();
    Pump();

    size_t at = 0;
    // A step needs its two header bytes, which also keeps size - at - 2 from wrapping below zero.
    // A length beyond the input is cut: in 5 bytes with a length byte of 200, the step gets the 3
    // that are left.
    for (int step = 0; step < 12 && at + 1 < size; ++step) {
        const int what = data[at] % 6;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* p = data + at + 2;
        at += 2 + length;
        switch (what) {
        case 0: ClipboardOwner(p, length); break;
        case 1: Drop(p, length); break;
        case 2: Properties(p, length, true); break;
        case 3: Properties(p, length, false); break;
        case 4: Forged(p, length); break;
        case 5: Requestor(p, length); break;
        }
    }
    // Checked after the last step because a forged event may also lead to a drop, not only the
    // Drop step.
    for (const auto& paths : g_drops)
        for (const std::u16string& path : paths)
            if (path.empty() || path[0] != u'/' || path.find(u'\0') != std::u16string::npos) {
                std::fprintf(stderr, "invariant: a dropped path that is not an absolute path\n");
                std::abort();
            }
    return 0;
}
