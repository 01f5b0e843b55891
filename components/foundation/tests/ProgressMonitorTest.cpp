/*
 * Checks when ProgressMonitor calls its ProgressEvent and what it does with the answers. Consumed
 * units become percent notifications, elapsed time leads to abort checks and heartbeats, and a
 * stop from one of these is held by the monitor. FakeClock supplies the time, so no test waits,
 * and RecordingEvent counts the calls and gives the answers a test has chosen. Each test creates
 * its clock before its monitors, so the clock also outlives them.
 */
#include "components/foundation/ProgressMonitor.h"

#include "platform/base/Clock.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A clock the test moves by hand.
class FakeClock {
public:
    FakeClock()
    {
        // The lambda holds this object's address, so the object must stay in place while it is the
        // tick source. The destructor puts an empty source in its stead before that address goes
        // stale.
        SetTickSourceForTesting([this] { return m_now; });
    }
    ~FakeClock() { SetTickSourceForTesting({}); }
    void Advance(ULONGLONG ms) { m_now += ms; }

private:
    ULONGLONG m_now = 1000;
};

// Keeps what the monitor reported and answers from flags that a test may change between calls.
class RecordingEvent : public ProgressEvent {
public:
    void OnPercentDone(int percent, bool* abort) override
    {
        percents.push_back(percent);
        if (abort)
            *abort = abortOnPercent;
    }
    void OnAbortCheck(bool* abort) override
    {
        ++abortChecks;
        // Writes only a stop. A "go on" leaves the caller's flag as it was, unlike the percent and
        // heartbeat callbacks.
        if (abort && abortOnCheck)
            *abort = true;
    }
    void OnHeartbeat(int reserved, bool* abort) override
    {
        EXPECT_EQ(reserved, 0);
        ++heartbeats;
        if (abort)
            *abort = abortOnHeartbeat;
    }
    void OnNumericInfo(int code, int value) override { numeric = { code, value }; }

    std::vector<int> percents;
    int abortChecks = 0;
    int heartbeats = 0;
    bool abortOnPercent = false;
    bool abortOnCheck = false;
    bool abortOnHeartbeat = false;
    // Starts with a pair that the forwarding test doesn't send, so a call that never arrives shows
    // up.
    std::pair<int, int> numeric { -1, -1 };
};

} // namespace

TEST(ProgressMonitorTest, EachPercentIsReportedExactlyOnce)
{
    FakeClock clock;
    RecordingEvent event;
    ProgressMonitor monitor(&event, 1000);
    for (int i = 0; i < 1000; ++i) {
        // Starts as true to show that the monitor itself writes "go on" into it.
        bool abort = true;
        monitor.ConsumeProgress(1, &abort);
        EXPECT_FALSE(abort);
        clock.Advance(7); // 7 ms per unit: timed checks come at most once per 300 ms
    }
    std::vector<int> expected;
    // Starts at 1 because 0 percent is not reported. With 1000 units in total, each tenth unit
    // brings the next percent.
    for (int p = 1; p <= 100; ++p)
        expected.push_back(p);
    EXPECT_EQ(event.percents, expected);
    // The run takes 7000 ms, which leaves room for at most 23 checks.
    EXPECT_LE(event.abortChecks, 1000 * 7 / 300);
    monitor.Complete();
    // The last unit already reported 100, so completion must not report it again.
    EXPECT_EQ(event.percents.size(), 100u);
}

TEST(ProgressMonitorTest, TimedAbortChecksNeedAQuietPeriod)
{
    FakeClock clock;
    RecordingEvent event;
    // With a total of a million, the few units used here stay below one percent. Only the passing
    // of time can then lead to a call.
    ProgressMonitor monitor(&event, 1000000);
    bool abort = false;
    monitor.ConsumeProgress(1, &abort); // 0 percent: no notification
    EXPECT_EQ(event.abortChecks, 0);
    clock.Advance(300);
    monitor.ConsumeProgress(1, &abort);
    EXPECT_EQ(event.abortChecks, 0); // exactly 300 ms is not "more than"
    clock.Advance(1);
    event.abortOnCheck = true;
    monitor.ConsumeProgress(1, &abort);
    EXPECT_EQ(event.abortChecks, 1);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(monitor.IsAborted());
    // From here on the event would say "go on", so a stop seen below can come only from what the
    // monitor has kept.
    event.abortOnCheck = false;
    clock.Advance(301);
    monitor.ConsumeProgress(1, &abort); // the stop holds: nothing is asked again
    EXPECT_TRUE(abort);
    EXPECT_TRUE(monitor.IsAborted());
    EXPECT_EQ(event.abortChecks, 1);

    monitor.SetNoTimedChecks(true);
    clock.Advance(1000);
    monitor.ConsumeProgress(1, &abort);
    EXPECT_EQ(event.abortChecks, 1);
}

// A stop said once, at whichever question, is kept until the operation ends: the counts after it
// say stop without asking again, and neither a callback's later "go on", a new total nor the
// completion takes it back. A new operation's monitor starts anew.
TEST(ProgressMonitorTest, AStopSaidOnceIsKeptForTheWholeOperation)
{
    FakeClock clock;
    RecordingEvent event;
    event.abortOnPercent = true;
    ProgressMonitor monitor(&event, 100);
    bool abort = false;
    monitor.ConsumeProgress(1, &abort);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(monitor.IsAborted());

    monitor.SetSuppressed(true);
    monitor.ConsumeProgress(1, &abort);
    EXPECT_TRUE(monitor.IsAborted()); // a suppressed consume touches nothing
    monitor.SetSuppressed(false);

    event.abortOnPercent = false;
    monitor.ConsumeProgress(1, &abort);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(monitor.IsAborted());
    // Half the total would be a new percent to report, but after a stop the value is taken without
    // calling the event.
    monitor.SetDone(50, &abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(event.percents, std::vector<int> { 1 }) << "asked again after the stop";
    // A new total sets the done count back to 0 but doesn't clear the stop.
    monitor.ResetTotal(10);
    EXPECT_TRUE(monitor.IsAborted());
    EXPECT_EQ(monitor.GetDone(), 0);
    clock.Advance(1000);
    // Enough time has passed for a timed check, and the kept stop is the answer.
    EXPECT_TRUE(monitor.AbortCheck(0));
    monitor.Complete();
    EXPECT_TRUE(monitor.IsAborted());

    ProgressMonitor next(&event, 100);
    // The flag is still true from the first monitor, so the new one has to overwrite it.
    next.ConsumeProgress(1, &abort);
    EXPECT_FALSE(abort);
    EXPECT_FALSE(next.IsAborted());
}

// A heartbeat asks only once its interval has passed, and its "go on" takes back no stop heard
// before it.
TEST(ProgressMonitorTest, AHeartbeatAsksAtItsIntervalAndKeepsAStop)
{
    FakeClock clock;
    RecordingEvent event;
    event.abortOnPercent = true;
    ProgressMonitor monitor(&event, 100);
    bool abort = false;
    monitor.ConsumeProgress(5, &abort);
    ASSERT_TRUE(monitor.IsAborted());

    // An interval of 0 turns heartbeats off. The result tells whether a heartbeat was sent, not
    // whether the operation is stopped, so it is false here although a stop is held.
    EXPECT_FALSE(monitor.CheckHeartbeat(0));
    EXPECT_TRUE(monitor.CheckHeartbeat(100)); // the first heartbeat is due at once
    EXPECT_EQ(event.heartbeats, 1);
    EXPECT_TRUE(monitor.IsAborted()); // it answered "continue"
    clock.Advance(99);
    EXPECT_FALSE(monitor.CheckHeartbeat(100)); // not yet due
    EXPECT_EQ(event.heartbeats, 1);
    EXPECT_TRUE(monitor.IsAborted());

    RecordingEvent stopping;
    stopping.abortOnHeartbeat = true;
    ProgressMonitor other(&stopping, 100);
    // Given an interval, AbortCheck sends the heartbeat itself and, unlike CheckHeartbeat, returns
    // the stop.
    EXPECT_TRUE(other.AbortCheck(100));
    EXPECT_TRUE(other.IsAborted());
}

TEST(ProgressMonitorTest, AbortCheckWithoutIntervalOnlySets)
{
    FakeClock clock;
    RecordingEvent event;
    ProgressMonitor monitor(&event, 100);
    // No time has passed since the monitor was made, so the event isn't asked.
    monitor.AbortCheck(0);
    EXPECT_EQ(event.abortChecks, 0);
    clock.Advance(301);
    event.abortOnCheck = true;
    monitor.AbortCheck(0, "site");
    EXPECT_EQ(event.abortChecks, 1);
    EXPECT_TRUE(monitor.IsAborted());
    event.abortOnCheck = false;
    clock.Advance(301);
    EXPECT_TRUE(monitor.AbortCheck(0));
    EXPECT_EQ(event.abortChecks, 1); // the stop is kept: nothing is asked again
    EXPECT_TRUE(monitor.IsAborted());
}

TEST(ProgressMonitorTest, TotalsAndCompletion)
{
    FakeClock clock;
    // Both numbers are too large for 32 bits.
    EXPECT_EQ(ProgressMonitor::PercentOf(5000000000LL, 10000000000LL), 50u);
    // A total of 0 counts as finished. Even so, a monitor with that total reports no percent when
    // units are consumed, as the next case shows.
    EXPECT_EQ(ProgressMonitor::PercentOf(0, 0), 100u);

    RecordingEvent zero;
    ProgressMonitor empty(&zero, 0);
    bool abort = false;
    empty.ConsumeProgress(1, &abort);
    EXPECT_TRUE(zero.percents.empty());

    RecordingEvent capped;
    ProgressMonitor over(&capped, 10);
    // The count is cut to the total, 10. The jump from 0 to 100 gives one notification, with no
    // steps in between, and completion doesn't repeat it.
    over.ConsumeProgress(25, &abort);
    EXPECT_EQ(over.GetDone(), 10);
    over.Complete();
    EXPECT_EQ(capped.percents, (std::vector<int> { 100 }));

    RecordingEvent held;
    ProgressMonitor holding(&held, 10);
    // While 100 is held back, 9 of 10 units report 90 and the tenth reports nothing. Complete then
    // delivers the 100.
    holding.SetHold100(true);
    holding.ConsumeProgress(9, &abort);
    holding.ConsumeProgress(1, &abort);
    EXPECT_EQ(held.percents, (std::vector<int> { 90 }));
    holding.Complete();
    EXPECT_EQ(held.percents, (std::vector<int> { 90, 100 }));

    // The total arrives as a low and a high 32-bit half, so 0 and 3 make 3 * 2^32. There is no
    // event here, and the percent is read from the built-in callback.
    ProgressMonitor big = ProgressMonitor::ConstructWithTotal64(nullptr, 0, 3);
    EXPECT_EQ(big.GetTotal(), 3LL << 32);
    big.ConsumeProgress64(3LL << 31, &abort);
    EXPECT_EQ(big.DefaultCallback().m_lastPercent, 49); // scaling both sides down truncates

    RecordingEvent numbers;
    ProgressMonitor forward(&numbers, 1);
    forward.ForwardValues(0, 4567);
    EXPECT_EQ(numbers.numeric, std::make_pair(0, 4567));
}

TEST(ProgressMonitorTest, DefaultCallbackReportsItsOwnAbortFlag)
{
    FakeClock clock;
    // Made without an event or a total: 30 units give 30 percent, kept by the built-in callback.
    ProgressMonitor monitor;
    bool abort = true;
    monitor.ConsumeProgress(30, &abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(monitor.DefaultCallback().m_lastPercent, 30);
    monitor.DefaultCallback().m_abort = true;
    // Moves on to 40 percent. That new notification is what carries the callback's flag to the
    // caller and into the monitor.
    monitor.ConsumeProgress(10, &abort);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(monitor.IsAborted());
}
