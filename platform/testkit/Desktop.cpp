/*
 * Gives each test a desktop of its own: a temporary folder, a fixed system time, a fake clock,
 * clean input state and a script of idle steps. SetUp builds these up, and TearDown reports and
 * destroys leftover windows before taking them down again.
 */
#include "platform/testkit/Desktop.h"

#include "platform/testkit/Dump.h"
#include "platform/testkit/MadeFolder.h"
#include "platform/user/Window.h"

#include "platform/base/Registry.h"
#include "platform/base/Time.h"

#include <algorithm>
#include <filesystem>

namespace testkit {

// Made first: when the folder cannot be made, gtest fails the test with what the constructor threw
// and runs neither SetUp nor TearDown (a derived fixture's TearDown would use what its SetUp never
// made).
DesktopTest::DesktopTest()
    : m_folder(MadeFolder((std::filesystem::temp_directory_path() / "vornalt-desktop-XXXXXX").string()))
{
}

DesktopTest::~DesktopTest()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void DesktopTest::SetUp()
{
    m_watchdog = std::make_unique<Watchdog>(60);
    m_model = std::make_unique<ScopedSystemModel>();
    m_clock = std::make_unique<FakeClock>();
    SetSystemTimeSourceForTesting([] { return ULONGLONG(134129448000000000ull); }); // 2026-01-15 10:00 UTC
    SetRegistryFolderForTesting(m_folder + "/registry");
    ResetInputForTesting();
    m_idle = std::make_unique<IdleScript>();
}

void DesktopTest::TearDown()
{
    m_idle.reset();
    std::vector<HWND> left;
    // Collected first, because destroying a window during the walk would break the chain of
    // siblings.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        left.push_back(w);
    std::vector<HWND> unexpected;
    for (HWND w : left)
        if (std::find(m_destroyAtEnd.begin(), m_destroyAtEnd.end(), w) == m_destroyAtEnd.end())
            unexpected.push_back(w);
    if (!unexpected.empty())
        ADD_FAILURE() << unexpected.size() << " window(s) left at the end of the test:\n" << DumpDesktop();
    for (HWND w : left)
        if (IsWindow(w))
            DestroyWindow(w);
    // Leftovers of the test's thread: queued messages, capture, focus.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ReleaseCapture();
    ResetInputForTesting();
    SetRegistryFolderForTesting("");
    SetSystemTimeSourceForTesting({});
    m_clock.reset();
    m_model.reset();
    m_watchdog.reset();
}

void DesktopTest::Pump()
{
    MSG msg;
    // The limit ends the loop even if a handler keeps posting new messages.
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            // Taken off the queue here, so it is posted again for whoever pumps next.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Exempts the window from the leftover failure; TearDown still destroys it.
void DesktopTest::DestroyAtEnd(HWND window) { m_destroyAtEnd.push_back(window); }

}
