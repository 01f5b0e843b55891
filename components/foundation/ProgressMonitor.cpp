/*
 * Counts work done against a total and decides when the callback hears of it. Each count compares
 * the percent before and after; a rise is reported at once, and otherwise an abort check goes out
 * when enough time has passed since the last notification. The callback's answer sets a lasting
 * stop flag that later counts copy to their caller. Explicit heartbeats and abort checks share the
 * same ticks, so one kind of call postpones another.
 */
#include "components/foundation/ProgressMonitor.h"

#include "platform/base/Clock.h"

namespace {
// In milliseconds, like the GetTickCount values it is compared with.
constexpr DWORD kDefaultCheckInterval = 300;
}

ProgressMonitor::ProgressMonitor()
    : ProgressMonitor(nullptr, 100)
{
}

ProgressMonitor::ProgressMonitor(ProgressEvent* callback, std::int64_t total)
    : m_total(total)
    , m_callback(callback ? callback : &m_defaultCallback)
    , m_lastNotificationTick(GetTickCount())
{
}

std::uint32_t ProgressMonitor::PercentOf(std::int64_t done, std::int64_t total)
{
    // An empty total counts as finished, so before and after are both 100 and no percent is
    // reported.
    if (total <= 0)
        return 100;
    // Scaling keeps done * 100 within 64 bits for any size.
    while (total > 1000000) {
        // Both shrink together, so the ratio holds: 1,500,000,000 of 3,000,000,000 becomes 150,000
        // of 300,000, which is 50 percent.
        total /= 10;
        done /= 10;
    }
    return std::uint32_t(done * 100 / total);
}

void ProgressMonitor::ResetTotal64(std::int64_t total)
{
    m_total = total;
    m_done = 0;
    m_lastPercent = 0;
}

void ProgressMonitor::AddDone(std::int64_t count)
{
    if (count < 0)
        count = 0;
    // Compares with what is left instead of adding first, so a huge count cannot overflow.
    if (m_done >= m_total || count >= m_total - m_done)
        m_done = m_total > m_done ? m_total : m_done;
    else
        m_done += count;
    if (m_done > m_total)
        m_done = m_total;
}

void ProgressMonitor::ConsumeProgress(std::uint32_t count, bool* abort)
{
    if (m_suppressed)
        return;
    ConsumeProgress64(std::int64_t(count), abort);
}

void ProgressMonitor::ConsumeProgress64(std::int64_t count, bool* abort)
{
    // While suppressed, neither the amount nor the caller's flag is touched.
    if (m_suppressed)
        return;
    bool localFlag = false;
    bool* flag = abort ? abort : &localFlag;
    *flag = m_aborted;

    std::uint32_t before = PercentOf(m_done, m_total);
    AddDone(count);
    std::uint32_t after = PercentOf(m_done, m_total);
    // A stop heard once holds: nothing is asked again.
    if (m_aborted)
        return;
    DWORD now = GetTickCount();

    // The second test prevents repeats after SetDone64 has moved the amount back: percents already
    // reported stay quiet until passed.
    if (after > before && after > m_lastPercent) {
        m_lastNotificationTick = now;
        // The held 100 is not recorded as reported; Complete sends it.
        if (m_hold100 && after == 100)
            return;
        m_lastPercent = after;
        m_callback->OnPercentDone(int(after), flag);
        if (*flag)
            m_aborted = true;
        return;
    }
    if (m_noTimedChecks)
        return;
    DWORD interval = m_heartbeatInterval ? m_heartbeatInterval : kDefaultCheckInterval;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x20 is 48 ms.
    if (DWORD(now - m_lastNotificationTick) > interval) {
        m_lastNotificationTick = now;
        m_lastHeartbeatTick = now;
        m_callback->OnAbortCheck(flag);
        if (*flag)
            m_aborted = true;
    }
}

// Sets an absolute amount, clamped to the total, and may go backwards. It makes no timed check and
// ignores suppression.
void ProgressMonitor::SetDone64(std::int64_t amount, bool* abort)
{
    bool localFlag = false;
    bool* flag = abort ? abort : &localFlag;
    *flag = m_aborted;
    std::uint32_t before = PercentOf(m_done, m_total);
    m_done = amount < 0 ? 0 : (amount > m_total ? m_total : amount);
    std::uint32_t after = PercentOf(m_done, m_total);
    if (!m_aborted && after > before && after > m_lastPercent && !(m_hold100 && after == 100)) {
        m_lastPercent = after;
        m_callback->OnPercentDone(int(after), flag);
        if (*flag)
            m_aborted = true;
    }
}

void ProgressMonitor::Complete()
{
    if (m_done < m_total && !m_suppressed) {
        std::uint32_t before = PercentOf(m_done, m_total);
        m_done = m_total;
        std::uint32_t after = PercentOf(m_done, m_total);
        if (after > before && after > m_lastPercent && !(m_hold100 && after == 100)) {
            m_lastNotificationTick = GetTickCount();
            m_lastPercent = after;
            bool ignored = false;
            m_callback->OnPercentDone(int(after), &ignored);
        }
    }
    // Sent on every call with hold-100 set, even when suppressed or already at the total.
    if (m_hold100) {
        m_lastNotificationTick = GetTickCount();
        bool ignored = false;
        m_callback->OnPercentDone(100, &ignored);
    }
}

bool ProgressMonitor::CheckHeartbeat(DWORD intervalMs)
{
    // Also becomes the interval for the timed checks in ConsumeProgress64; zero brings back the
    // default there.
    m_heartbeatInterval = intervalMs;
    if (intervalMs == 0)
        return false;
    DWORD now = GetTickCount();
    // A last tick not below the current one means the counter wrapped or no time passed, so timing
    // restarts from now.
    if (m_lastHeartbeatTick >= now) {
        m_lastHeartbeatTick = now;
        return false;
    }
    if (now - m_lastHeartbeatTick < intervalMs)
        return false;
    m_lastHeartbeatTick = now;
    m_lastNotificationTick = now;
    // The callback's "go on" takes back no stop heard before.
    bool flag = false;
    m_callback->OnHeartbeat(0, &flag);
    if (flag)
        m_aborted = true;
    return m_aborted;
}

bool ProgressMonitor::AbortCheck(DWORD intervalMs, const char*)
{
    if (intervalMs != 0)
        return CheckHeartbeat(intervalMs);
    DWORD now = GetTickCount();
    // After a stop the callback is not asked again.
    if (m_aborted || DWORD(now - m_lastNotificationTick) <= kDefaultCheckInterval)
        return m_aborted;
    m_lastNotificationTick = now;
    m_lastHeartbeatTick = now;
    bool flag = false;
    m_callback->OnAbortCheck(&flag);
    if (flag)
        m_aborted = true;
    return m_aborted;
}

void ProgressMonitor::ForwardValues(int code, int value) { m_callback->OnNumericInfo(code, value); }
