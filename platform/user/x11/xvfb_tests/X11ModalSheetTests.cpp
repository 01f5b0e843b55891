// A property sheet run modally by its own loop, shown by the X11 back end bare and under openbox:
// the window manager reads from _NET_WM_STATE that the sheet is a modal dialog while its loop runs.

#include "XvfbFixture.h"

#include "platform/controls/CommonControls.h"
#include "platform/controls/PropertySheet.h"
#include "platform/testkit/Finders.h"
#include "platform/user/x11/xvfb_tests/WindowManagerReady.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <thread>

namespace xvfb_test {
namespace {

using platform::resources::kDialogTag;
using platform::resources::ResDialog;
using platform::resources::ResDialogControl;

const ResDialogControl kPageControls[] = {
    { u"Button", u"&Keep ratio", 0, false, 102, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 7, 80, 10, 0 },
};
// The control count of 1 has to match kPageControls. The page header keeps only a pointer to this
// template, so it lives at namespace scope.
const ResDialog kPage { kDialogTag, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 180, 90, u"&General", u"", u"", 8,
    u"MS Shell Dlg", 1, kPageControls };

// TRUE for WM_INITDIALOG leaves the first focus to the dialog manager; 0 for the rest gives them
// default handling.
INT_PTR PageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The parameter: under openbox (true) or bare.
class X11ModalSheetTest : public XvfbTest, public ::testing::WithParamInterface<bool> {
protected:
    void BeforeBackEnd() override
    {
        if (!GetParam())
            return;
        // Read before the fork, so the child has its own copy of the name and the parent's pid to
        // compare with.
        const std::string display = m_displayName;
        const pid_t parent = getpid();
        m_manager = fork();
        ASSERT_GE(m_manager, 0);
        if (m_manager == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers only a parent that dies after prctl. If it died between fork
            // and that call, getppid already differs and the child leaves by itself.
            if (getppid() != parent)
                _exit(1);
            setenv("DISPLAY", display.c_str(), 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process.
            _exit(127);
        }
        // Passes false so that the wait does not call Settle, as the back end is not up at this
        // point.
        ASSERT_TRUE(WaitFor([&] { return !Property(DefaultRootWindow(m_driver), "_NET_SUPPORTING_WM_CHECK").empty(); }, false))
            << "openbox did not start";
        ASSERT_TRUE(xvfbtest::WaitForWindowManager(m_driver)) << "openbox never framed a window, or kept its frame";
    }
    void TearDown() override
    {
        XvfbTest::TearDown();
        // Stays -1 in the bare run, and kill with -1 would signal every process it may reach.
        // waitpid then reaps the child.
        if (m_manager > 0) {
            kill(m_manager, SIGTERM);
            int status = 0;
            waitpid(m_manager, &status, 0);
        }
    }

    // Polls `condition` with the server and the back end in line; false if it never held.
    template <typename Condition> bool WaitFor(Condition condition, bool backEnd = true)
    {
        // The condition is tested before the deadline, so one that already holds returns true
        // without a sleep.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            XSync(m_driver, False);
            if (backEnd)
                Settle();
        }
        return true;
    }

    bool SaysModal(HWND window)
    {
        // A window without an X window counts as not modal.
        const Window x = XOf(window);
        const std::vector<long> states = x ? Property(x, "_NET_WM_STATE") : std::vector<long> {};
        return std::find(states.begin(), states.end(), long(AtomNamed("_NET_WM_STATE_MODAL"))) != states.end();
    }

    pid_t m_manager = -1;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Managers, X11ModalSheetTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "openbox" : "bare"; });

TEST_P(X11ModalSheetTest, AModalSheetSaysItIsModalWhileItsLoopRuns)
{
    InitCommonControls();
    // Static because the test body runs once per parameter in one process, and registering the
    // same class name again would fail.
    static ATOM atom = [] {
        WNDCLASSEXW c {};
        c.cbSize = sizeof c;
        c.lpfnWndProc = DefWindowProcW;
        c.lpszClassName = u"X11SheetOwner";
        return RegisterClassExW(&c);
    }();
    ASSERT_NE(atom, 0);
    HWND owner = CreateWindowExW(0, u"X11SheetOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 640, 480,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    Settle();

    PROPSHEETPAGEW page {};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT;
    page.pResource = &kPage;
    page.pfnDlgProc = PageProc;
    PROPSHEETHEADERW header {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.pszCaption = u"Sheet";
    header.nPages = 1;
    header.ppsp = &page;

    // Both start at the failing value, so the checks at the end fail if the callback never gets to
    // set them.
    bool modal = false;
    bool ownerModal = true;
    // Queued before PropertySheetW, which returns only once the sheet is closed. The captured
    // locals stay alive for the whole of that call.
    Idle().Then([&] {
        testkit::WindowQuery query;
        query.className = u"#32770";
        query.text = u"Sheet";
        query.visibleOnly = true;
        HWND sheet = testkit::FindTopLevel(query);
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(IsWindowEnabled(owner));
        if (GetParam()) {
            // Framed by openbox: the state read below is the manager's.
            auto framed = [&] {
                // A framing manager reparents the window, so its parent is no longer the root.
                // XQueryTree allocates the child list, which the caller frees.
                Window root = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                if (!XOf(sheet) || !XQueryTree(m_driver, XOf(sheet), &root, &parent, &children, &count))
                    return false;
                if (children)
                    XFree(children);
                return parent != root;
            };
            // Expected, not asserted: a failure must still reach the cancel below, or the modal
            // loop would keep running.
            EXPECT_TRUE(WaitFor(framed)) << "openbox did not frame the sheet";
        }
        modal = WaitFor([&] { return SaysModal(sheet); });
        ownerModal = SaysModal(owner);
        WritePng(std::string("modal_sheet_") + (GetParam() ? "openbox" : "bare") + ".png", Capture(XOf(sheet)));
        // Posted, so this callback returns before the sheet's loop handles the cancel and
        // PropertySheetW gives 0.
        PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(PropertySheetW(&header), 0) << "not cancelled";
    EXPECT_TRUE(modal) << "the sheet does not tell the window manager it is modal";
    EXPECT_FALSE(ownerModal) << "the owner says it is modal";
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
    Settle();
}

} // namespace xvfb_test
