// Text and files exchanged with other programs: the clipboard with a second client (ours, and
// xclip), and a file drop through the drag-and-drop protocol of the desktop.

#include "XvfbFixture.h"

#include "platform/base/GlobalMemory.h"
#include "platform/base/Unicode.h"
#include "platform/shell/Clipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <poll.h>
#include <unistd.h>
#include <thread>

namespace xvfb_test {
namespace {

// Fixture for the exchange tests. Each test gets a fresh main window without file drops and a
// child that accepts them. The test thread plays two parts: through the Win32 calls it is the
// program under test, and through m_driver it is a second X client. Requests sent on m_driver are
// therefore answered only while this thread runs Settle, which is why the tests alternate XSync
// and Settle and put blocking peers on other threads.
class X11ExchangeTest : public XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // SetUp runs before each test, but a window class name can be registered once per process,
        // so a static holds the result of the first registration.
        static ATOM atom = [] {
            WNDCLASSEXW c {};
            c.cbSize = sizeof c;
            c.lpfnWndProc = DefWindowProcW;
            c.lpszClassName = u"X11Exchange";
            return RegisterClassExW(&c);
        }();
        // A failure here skips the test body but not TearDown, so m_main may still be null there.
        ASSERT_NE(atom, 0);
        m_main = CreateWindowExW(0, u"X11Exchange", u"Exchange", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
            nullptr, nullptr, nullptr, nullptr);
        // The child carries WS_EX_ACCEPTFILES and its parent does not. The drop test relies on
        // this contrast to get a refusal and an acceptance inside the same top-level window.
        m_accepting = CreateWindowExW(WS_EX_ACCEPTFILES, u"X11Exchange", u"", WS_CHILD | WS_VISIBLE, 200, 20, 150, 150,
            m_main, nullptr, nullptr, nullptr);
        SetActiveWindow(m_main);
        Settle();
    }
    void TearDown() override
    {
        // The drop test installs a receiver that refers to a local vector of its own. It must be
        // removed before anything else can call it, since that vector is gone by now.
        SetFileDropReceiver(nullptr);
        // Destroying the main window destroys the accepting child with it, so the child needs no
        // call of its own.
        if (IsWindow(m_main))
            DestroyWindow(m_main);
        XvfbTest::TearDown();
    }

    // Puts text on the clipboard through the Win32 calls. The assertion returns from this helper
    // only, so a caller goes on after a failure and fails at its own checks.
    static void PutText(const std::u16string& text)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The extra unit is the terminating null that CF_UNICODETEXT requires: "ours" takes 5
        // units, 10 bytes.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
        std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
        GlobalUnlock(block);
        // A successful call hands the block to the clipboard, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
    }
    // Returns the clipboard's text, or an empty string both when the clipboard can't be opened and
    // when it holds no text. With a foreign owner the call lasts until the transfer ends or is
    // given up, so that owner must run on another thread or in another process.
    static std::u16string GetText()
    {
        std::u16string text;
        if (!OpenClipboard(nullptr))
            return text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            // The handle still belongs to the clipboard, so the text is copied up to its null
            // while the block is locked, and the handle is not freed.
            text = static_cast<const char16_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }

    // The second client asks for the clipboard as UTF8_STRING and reads the answer.
    std::string RequestClipboard(Window requestor)
    {
        const Atom property = AtomNamed("DRIVER_PROPERTY");
        XSelectInput(m_driver, requestor, PropertyChangeMask);
        XConvertSelection(m_driver, AtomNamed("CLIPBOARD"), AtomNamed("UTF8_STRING"), property, requestor, CurrentTime);
        // The request has to reach the server before Settle, because the owner that must answer it
        // is this same thread.
        XSync(m_driver, False);
        Settle();
        XEvent reply {};
        // The check does not block: no event means no answer came during Settle. A reply whose
        // property is None is the owner's refusal, and both cases give the same marker string.
        if (!XCheckTypedWindowEvent(m_driver, requestor, SelectionNotify, &reply) || reply.xselection.property == None)
            return "(no answer)";
        // The property's bytes come back one to a long, so building the string narrows each
        // element to one UTF-8 byte.
        std::vector<long> bytes = Property(requestor, "DRIVER_PROPERTY");
        return std::string(bytes.begin(), bytes.end());
    }

    // Sends a client message from the driver. With format 32 Xlib takes the data as five longs,
    // whatever the size of a long, and an event sent with an empty mask goes to the client that
    // created the window.
    void SendClient(Window to, const char* type, long l0, long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = AtomNamed(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(m_driver, to, False, NoEventMask, &e);
        XSync(m_driver, False);
    }

    HWND m_main = nullptr;
    HWND m_accepting = nullptr;
};

TEST_F(X11ExchangeTest, OurTextReachesAnotherProgram)
{
    Window other = Foreign({ 900, 700, 950, 750 });
    PutText(u"Größe 640 × 480");
    Settle();
    EXPECT_EQ(RequestClipboard(other), "Größe 640 × 480");
    // A second copy shows that a request gets the current text and not what was served before.
    PutText(u"second");
    Settle();
    EXPECT_EQ(RequestClipboard(other), "second");
}

TEST_F(X11ExchangeTest, AnotherProgramsTextReachesUs)
{
    // We own the clipboard first, so that the change of owner after xclip starts can be recognised
    // by comparing windows.
    PutText(u"ours");
    Settle();
    const Window ours = XGetSelectionOwner(m_driver, AtomNamed("CLIPBOARD"));
    ASSERT_NE(ours, Window(None));
    const std::string command = "printf 'Grüße aus xclip' | xclip -display " + m_displayName + " -selection clipboard -i";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // xclip takes the clipboard in the background, after the command returned.
    while (XGetSelectionOwner(m_driver, AtomNamed("CLIPBOARD")) == ours)
        Settle();
    EXPECT_EQ(GetText(), u"Grüße aus xclip");
    // Ours again once we copy.
    PutText(u"mine again");
    Settle();
    EXPECT_EQ(GetText(), u"mine again");
    // xclip reads it while this thread, the GUI thread, keeps answering.
    std::atomic<bool> done { false };
    // Written by the reader thread alone and read here after the join, so it needs no lock.
    std::string read;
    // xclip waits for our answer, and this thread has to give it. Reading the pipe here would
    // leave both sides waiting for each other.
    std::thread reader([&] {
        if (FILE* out = popen(("xclip -display " + m_displayName + " -selection clipboard -o -t UTF8_STRING").c_str(), "r")) {
            char buffer[256];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
                read.append(buffer, n);
            pclose(out);
        }
        // Set even when popen fails, so that the loop below ends; the comparison then fails on an
        // empty string.
        done = true;
    });
    while (!done) {
        Settle();
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(read, "mine again");
}

// About 1.3 MB of UTF-8 text with characters of two and three bytes, so that pieces split them.
std::string LargeText()
{
    std::string text;
    // Stops at the first line that reaches 1,331,200 bytes. The number in each line makes lines
    // differ, so a lost, repeated or swapped piece shows up in a comparison.
    for (int i = 0; text.size() < 1300 * 1024; ++i)
        text += "Zeile " + std::to_string(i) + ": Größe 640 × 480 – fertig\n";
    return text;
}

TEST_F(X11ExchangeTest, LargeTextReachesAnotherProgramInPieces)
{
    const std::string text = LargeText();
    PutText(Utf8ToUtf16(text));
    Settle();
    // Asked for it, we announce the pieces (INCR with the size).
    Window other = Foreign({ 900, 700, 950, 750 });
    XConvertSelection(m_driver, AtomNamed("CLIPBOARD"), AtomNamed("UTF8_STRING"), AtomNamed("DRIVER_PROPERTY"), other, CurrentTime);
    XSync(m_driver, False);
    Settle();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads one 32-bit unit and passes False for delete. Deleting the property would tell the
    // owner to send the first piece, so this transfer stays at its announcement while xclip starts
    // another one below.
    ASSERT_EQ(XGetWindowProperty(m_driver, other, AtomNamed("DRIVER_PROPERTY"), 0, 1, False, AnyPropertyType, &type, &format, &count,
                  &after, &data),
        Success);
    EXPECT_EQ(type, AtomNamed("INCR"));
    ASSERT_NE(data, nullptr);
    // Xlib returns format 32 data as an array of long, and the announced size counts UTF-8 bytes,
    // not UTF-16 units.
    EXPECT_EQ(*reinterpret_cast<long*>(data), long(text.size()));
    XFree(data);
    // xclip reads the whole text piece by piece while this thread answers.
    std::atomic<bool> done { false };
    std::string read;
    // As in the smaller test, the read must be off this thread; here each piece needs another
    // answer from it.
    std::thread reader([&] {
        if (FILE* out = popen(("xclip -display " + m_displayName + " -selection clipboard -o -t UTF8_STRING").c_str(), "r")) {
            char buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
                read.append(buffer, n);
            pclose(out);
        }
        done = true;
    });
    while (!done) {
        Settle();
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(read.size(), text.size());
    // Compared as a bool so that a failure does not print two texts of 1.3 MB; the sizes above
    // give the useful hint.
    EXPECT_TRUE(read == text);
}

TEST_F(X11ExchangeTest, AnotherProgramsLargeTextArrivesInPieces)
{
    const std::string text = LargeText();
    std::atomic<bool> owning { false }, finished { false };
    std::atomic<int> pieces { 0 };
    // Another program on its own connection and thread: it owns the clipboard and sends its
    // text only in pieces of 50,000 bytes, each once the last one was taken.
    std::thread owner([&] {
        Display* d = XOpenDisplay(m_displayName.c_str());
        if (!d)
            return;
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
                   incr = XInternAtom(d, "INCR", False);
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        XSync(d, False);
        owning = true;
        Window requestor = 0;
        Atom property = 0;
        size_t sent = 0;
        // Bounds the owner's life in case the transfer stalls and nobody sets finished.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!finished && std::chrono::steady_clock::now() < end) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest) {
                    const XSelectionRequestEvent& r = e.xselectionrequest;
                    XEvent notify {};
                    notify.xselection.type = SelectionNotify;
                    notify.xselection.requestor = r.requestor;
                    notify.xselection.selection = r.selection;
                    notify.xselection.target = r.target;
                    notify.xselection.time = r.time;
                    // None refuses the request. It stays so for each target other than
                    // UTF8_STRING.
                    notify.xselection.property = None;
                    if (r.target == utf8) {
                        // Property events of another client's window arrive only once selected.
                        // This comes before the announcement is written, or the deletion that asks
                        // for the first piece could be missed.
                        XSelectInput(d, r.requestor, PropertyChangeMask);
                        const long size = long(text.size());
                        XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                        notify.xselection.property = r.property;
                        requestor = r.requestor;
                        property = r.property;
                        sent = 0;
                    }
                    XSendEvent(d, r.requestor, False, NoEventMask, &notify);
                } else if (e.type == PropertyNotify && e.xproperty.window == requestor && e.xproperty.atom == property
                    && e.xproperty.state == PropertyDelete) {
                    // After 26 full pieces 1,300,000 bytes are sent, so the 27th carries the
                    // remaining 31,200 or so. The next deletion finds nothing left and writes a
                    // piece of zero bytes, which marks the end of an INCR transfer.
                    const size_t piece = std::min<size_t>(50000, text.size() - sent);
                    XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data() + sent), int(piece));
                    sent += piece;
                    ++pieces;
                    finished = piece == 0;
                }
                XFlush(d);
            }
            pollfd fd { ConnectionNumber(d), POLLIN, 0 };
            // The timeout lets the loop look at finished and the deadline even when no event
            // arrives.
            poll(&fd, 1, 20);
        }
        XCloseDisplay(d);
    });
    // Asking before the other program owns the clipboard would miss it.
    while (!owning)
        std::this_thread::yield();
    const std::u16string got = GetText();
    // Ends the owner's loop also when the transfer broke off before the empty piece; otherwise the
    // join would wait for the deadline.
    finished = true;
    owner.join();
    EXPECT_EQ(got.size(), Utf8ToUtf16(text).size());
    EXPECT_TRUE(got == Utf8ToUtf16(text));
    EXPECT_GE(pieces.load(), 27) << "1.3 MB in pieces of 50,000 bytes, and the empty last one";
}

// Another program on its own connection and thread that owns the clipboard. The handler sees
// every event, and a null event about every 20 ms; Stop closes the connection, so the clipboard
// then has no owner.
class ClipboardPeer {
public:
    using Handler = std::function<void(Display*, const XEvent*)>;
    // Joins before the members go: destroying a joinable std::thread ends the program. It also
    // means that locals declared before the peer outlive a handler that refers to them.
    ~ClipboardPeer() { Stop(); }
    // Returns once the peer has claimed the clipboard. The handler runs on the peer's thread, so
    // what it shares with the test must be atomic or left alone until Stop. An object serves one
    // Start, since neither flag is ever reset.
    void Start(const std::string& display, Handler handler)
    {
        m_thread = std::thread([this, display, handler] {
            Display* d = XOpenDisplay(display.c_str());
            if (!d) {
                // Releases the wait in Start although nothing is owned; the test then fails at its
                // own checks instead of hanging.
                m_owning = true;
                return;
            }
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
            // The server has processed the claim when this returns, so the flag below is not
            // raised too early.
            XSync(d, False);
            m_owning = true;
            while (!m_stop) {
                while (XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    handler(d, &e);
                }
                // The null event gives the handler a chance to do timed work when the other side
                // is silent.
                handler(d, nullptr);
                XFlush(d);
                pollfd fd { ConnectionNumber(d), POLLIN, 0 };
                poll(&fd, 1, 20);
            }
            XCloseDisplay(d);
        });
        while (!m_owning)
            std::this_thread::yield();
    }
    // May be called more than once: the second call, such as the destructor's, finds nothing to
    // join. After it returns the handler no longer runs.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Tells the requestor that its answer is ready in the given property, or with None that the
    // target is refused. The property must be written before this is sent, because the requestor
    // may read it at once.
    static void Notify(Display* d, const XSelectionRequestEvent& r, Atom property)
    {
        XEvent notify {};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = r.requestor;
        notify.xselection.selection = r.selection;
        notify.xselection.target = r.target;
        notify.xselection.time = r.time;
        notify.xselection.property = property;
        XSendEvent(d, r.requestor, False, NoEventMask, &notify);
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_owning { false }, m_stop { false };
};

TEST_F(X11ExchangeTest, AnOwnerSendingPiecesWithoutEndIsGivenUp)
{
    // One-byte pieces, each a second after the last was taken: well within the wait for one
    // piece, and 40 seconds for the whole text.
    constexpr int kPieces = 40;
    // The test reads these two while the peer runs, so they are atomic. The plain variables below
    // are used by the handler alone, on the peer's thread.
    std::atomic<int> sent { 0 };
    std::atomic<bool> complete { false };
    Window requestor = 0;
    Atom property = 0;
    bool due = false;
    std::chrono::steady_clock::time_point dueAt;
    ClipboardPeer slow;
    slow.Start(m_displayName, [&](Display* d, const XEvent* e) {
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        if (e && e->type == SelectionRequest) {
            const XSelectionRequestEvent& r = e->xselectionrequest;
            Atom answered = None;
            if (r.target == utf8) {
                XSelectInput(d, r.requestor, PropertyChangeMask);
                const long size = kPieces;
                XChangeProperty(d, r.requestor, r.property, XInternAtom(d, "INCR", False), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
                requestor = r.requestor;
                property = r.property;
                answered = r.property;
            }
            ClipboardPeer::Notify(d, r, answered);
        } else if (e && e->type == PropertyNotify && e->xproperty.window == requestor && e->xproperty.atom == property
            && e->xproperty.state == PropertyDelete) {
            // The piece is only scheduled here. Sleeping in the handler would hold up the peer's
            // other events, so a later null event writes it once the second has passed.
            due = true;
            dueAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        } else if (!e && due && std::chrono::steady_clock::now() >= dueAt) {
            due = false;
            // After 40 pieces of one byte, the 41st write is empty and ends the transfer properly.
            // An endlessly patient receiver would get there after about 41 seconds.
            const bool last = sent == kPieces;
            XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("x"),
                last ? 0 : 1);
            if (last)
                complete = true;
            else
                ++sent;
        }
    });
    const std::u16string got = GetText();
    // Both values are taken before Stop, so they show the state at the moment GetText returned.
    const bool completeWhenGivenUp = complete;
    const int piecesWhenGivenUp = sent;
    slow.Stop();
    EXPECT_FALSE(completeWhenGivenUp) << "the window waited for the whole slow text";
    EXPECT_LT(piecesWhenGivenUp, kPieces);
    EXPECT_EQ(Utf16ToUtf8(got), "") << "a transfer given up pastes nothing";

    // The next owner's text arrives as ever.
    const std::string command = "printf 'after the slow one' | xclip -display " + m_displayName + " -selection clipboard -i";
    ASSERT_EQ(std::system(command.c_str()), 0);
    while (XGetSelectionOwner(m_driver, AtomNamed("CLIPBOARD")) == None)
        Settle();
    EXPECT_EQ(GetText(), u"after the slow one");
}

TEST_F(X11ExchangeTest, AnOwnerOfferingNoTextPastesNothing)
{
    const std::string command = "printf 'from the editor' | xclip -display " + m_displayName + " -selection clipboard -i";
    ASSERT_EQ(std::system(command.c_str()), 0);
    while (XGetSelectionOwner(m_driver, AtomNamed("CLIPBOARD")) == None)
        Settle();
    EXPECT_EQ(GetText(), u"from the editor");

    // A program that copied a picture offers the picture only.
    const ClipboardPeer::Handler pictureOnly = [](Display* d, const XEvent* e) {
        if (!e || e->type != SelectionRequest)
            return;
        const XSelectionRequestEvent& r = e->xselectionrequest;
        const Atom png = XInternAtom(d, "image/png", False), targets = XInternAtom(d, "TARGETS", False);
        Atom answered = None;
        // TARGETS asks which formats are on offer. The answer lists the two atoms with format 32,
        // which matches Atom being as wide as a long.
        if (r.target == targets) {
            const Atom list[] = { targets, png };
            XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(list), 2);
            answered = r.property;
        } else if (r.target == png) {
            XChangeProperty(d, r.requestor, r.property, png, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("\x89PNG"), 4);
            answered = r.property;
        }
        ClipboardPeer::Notify(d, r, answered);
    };
    ClipboardPeer picture;
    picture.Start(m_displayName, pictureOnly);
    // The text pasted a moment ago must not come back: an owner without text gives an empty paste,
    // not the last known one.
    EXPECT_EQ(Utf16ToUtf8(GetText()), "") << "the earlier owner's text";
    // The program ended: nobody offers anything.
    picture.Stop();
    // The server drops the ownership when it notices the closed connection, which can be after
    // Stop has returned.
    while (XGetSelectionOwner(m_driver, AtomNamed("CLIPBOARD")) != None)
        Settle();
    EXPECT_EQ(Utf16ToUtf8(GetText()), "");

    // What we copy ourselves pastes, text or not, over an owner that was there before.
    ClipboardPeer another;
    another.Start(m_displayName, pictureOnly);
    const UINT format = RegisterClipboardFormatW(u"X11ExchangeTestPointer");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    // The content does not matter, as the checks below ask whether the format is there. What
    // counts is that our copy contains no text.
    std::memset(GlobalLock(block), 7, 8);
    GlobalUnlock(block);
    SetClipboardData(format, block);
    CloseClipboard();
    Settle();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_NE(GetClipboardData(format), nullptr);
    // Our copy replaced the peer's offer as a whole, so asking for text finds none, although the
    // format beside it is there.
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    CloseClipboard();
    another.Stop();
    PutText(u"ours");
    EXPECT_EQ(GetText(), u"ours");
}

TEST_F(X11ExchangeTest, FilesDroppedOnAWindowThatAcceptsThemArrive)
{
    struct Drop {
        HWND window;
        POINT at;
        std::vector<std::u16string> paths;
    };
    std::vector<Drop> drops;
    // Records each drop, so that a missing or a repeated delivery shows in the count.
    SetFileDropReceiver([&](HWND w, POINT at, const std::vector<std::u16string>& paths) { drops.push_back({ w, at, paths }); });
    Window source = Foreign({ 900, 700, 950, 750 });
    // The dropped data travels as a selection, so the source must own XdndSelection before the
    // target asks for it.
    XSetSelectionOwner(m_driver, AtomNamed("XdndSelection"), source, CurrentTime);
    const Window target = XOf(m_main);
    RECT child;
    GetWindowRect(m_accepting, &child);
    // Drag positions are in screen coordinates, as GetWindowRect gives them; this point lies 10
    // pixels inside the child.
    const long x = child.left + 10, y = child.top + 10;

    // Over the window's own area (it does not accept files): refused.
    SendClient(target, "XdndEnter", long(source), 5L << 24, long(AtomNamed("text/uri-list")));
    RECT main;
    GetWindowRect(m_main, &main);
    // The position packs x into the upper 16 bits and y into the lower: the point 120, 160 becomes
    // 7864480. The message goes to the top-level window both times, so the coordinates alone
    // decide which window is meant.
    SendClient(target, "XdndPosition", long(source), 0, ((main.left + 20) << 16) | (main.top + 60), CurrentTime, long(AtomNamed("XdndActionCopy")));
    Settle();
    XEvent status {};
    ASSERT_TRUE(XCheckTypedWindowEvent(m_driver, source, ClientMessage, &status));
    EXPECT_EQ(status.xclient.message_type, AtomNamed("XdndStatus"));
    // Bit 0 of the status says whether a drop would be accepted at this point.
    EXPECT_EQ(status.xclient.data.l[1] & 1, 0);

    // Over the child that accepts files: accepted, then dropped.
    SendClient(target, "XdndPosition", long(source), 0, (x << 16) | y, CurrentTime, long(AtomNamed("XdndActionCopy")));
    Settle();
    // The check removes the event from the queue, so this one is the answer to the second
    // position, not the earlier refusal.
    ASSERT_TRUE(XCheckTypedWindowEvent(m_driver, source, ClientMessage, &status));
    EXPECT_EQ(status.xclient.data.l[1] & 1, 1);
    EXPECT_EQ(Atom(status.xclient.data.l[4]), AtomNamed("XdndActionCopy"));
    SendClient(target, "XdndDrop", long(source), 0, CurrentTime);
    Settle();

    // We ask the source for the list; the source answers.
    XEvent request {};
    // The request reaches the driver because its window owns the selection. Nothing answers it by
    // itself, so the test has to play the source from here on.
    ASSERT_TRUE(XCheckTypedEvent(m_driver, SelectionRequest, &request));
    EXPECT_EQ(request.xselectionrequest.target, AtomNamed("text/uri-list"));
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even when it
    // is cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Another machine's file is not ours, whatever its path.
    const std::string list = "# three files\r\nfile:///tmp/holiday%20photos/a%C3%A9.jpg\r\nfile://localhost/tmp/b.png\r\n"
                             "http://example.invalid/c.png\r\nfile://elsewhere.invalid/tmp/d.png\r\nfile://"
        + std::string(host) + "/tmp/e.png\r\n";
    // The list is stored before the notification goes out, as the target reads the property when
    // it hears of it.
    XChangeProperty(m_driver, request.xselectionrequest.requestor, request.xselectionrequest.property, AtomNamed("text/uri-list"), 8,
        PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
    XEvent notify {};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = request.xselectionrequest.requestor;
    notify.xselection.selection = request.xselectionrequest.selection;
    notify.xselection.target = request.xselectionrequest.target;
    notify.xselection.property = request.xselectionrequest.property;
    notify.xselection.time = request.xselectionrequest.time;
    XSendEvent(m_driver, request.xselectionrequest.requestor, False, NoEventMask, &notify);
    XSync(m_driver, False);
    Settle();

    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].window, m_accepting);
    EXPECT_EQ(drops[0].at.x, x);
    EXPECT_EQ(drops[0].at.y, y);
    // Of the six lines three remain: the one without a host, localhost and this machine's own
    // name. The comment, the http address and the other host's file drop out. Escapes are decoded
    // as UTF-8 bytes, so %20 becomes a space and %C3%A9 becomes é, and the order of the list is
    // kept.
    EXPECT_EQ(drops[0].paths, (std::vector<std::u16string> { u"/tmp/holiday photos/aé.jpg", u"/tmp/b.png", u"/tmp/e.png" }));
    XEvent finished {};
    ASSERT_TRUE(XCheckTypedWindowEvent(m_driver, source, ClientMessage, &finished));
    EXPECT_EQ(finished.xclient.message_type, AtomNamed("XdndFinished"));
    // Bit 0 tells the source that the drop was accepted; the source may let go of its data after
    // this message.
    EXPECT_EQ(finished.xclient.data.l[1], 1);
}

} // namespace
} // namespace xvfb_test
