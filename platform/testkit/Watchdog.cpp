#include "platform/testkit/Watchdog.h"

#include "platform/testkit/Dump.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace testkit {

namespace {
// The sanitizers make every step several times as slow: the limit stays as generous there (a
// ribbon test took over a minute under them on a busy machine).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif
#else
constexpr int kSlowdown = 1;
#endif
}

Watchdog::Watchdog(int seconds)
{
    seconds *= kSlowdown;
    m_thread = std::thread([this, seconds] {
        std::unique_lock lock(m_mutex);
        if (m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stopped; }))
            return;
        std::fprintf(stderr, "watchdog: the test is still running after %d s\n%s", seconds, DumpDesktop().c_str());
        std::fflush(stderr);
        std::abort();
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_done.notify_all();
    m_thread.join();
}

}
