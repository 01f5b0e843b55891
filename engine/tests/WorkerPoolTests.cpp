/*
 * Checks a pool that runs submitted callables on its own threads: how many threads it uses,
 * whether sleeping ones wake, and what becomes of work dropped unstarted. The tests wrap each
 * piece in a packaged_task held by shared_ptr, so the submitted lambda stays copyable while the
 * test keeps the matching future. Waiting on those futures also keeps the locals captured by
 * reference alive until the pieces are done.
 */
#include "engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <memory>
#include <set>
#include <vector>

TEST(WorkerPoolTest, ManyPiecesOfWorkShareTheThreadsOfThePool)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    WorkerPool pool(3);
    std::vector<std::future<void>> done;
    for (int i = 0; i < 60; ++i) {
        auto work = std::make_shared<std::packaged_task<void()>>([&] {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        done.push_back(work->get_future());
        ASSERT_TRUE(pool.Submit([work] { (*work)(); }));
    }
    // Once every get() has returned, all inserts are finished, so the set is read below without
    // the mutex.
    for (auto& each : done)
        each.get();
    EXPECT_LE(pool.ThreadCount(), 3u);
    // One quick thread may take all 60 pieces, so only a single id is certain.
    EXPECT_GE(threads.size(), 1u);
    EXPECT_LE(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Pieces handed over one after another to threads that sleep all run at once: the submitter
// wakes only the first, and each thread that takes a piece wakes the next.
TEST(WorkerPoolTest, PiecesHandedOverTogetherRunSideBySide)
{
    constexpr int kThreads = 4;
    WorkerPool pool(kThreads);
    for (int round = 0; round < 2; ++round) {  // the second round finds the threads asleep
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        std::vector<std::future<bool>> metAll;
        for (int i = 0; i < kThreads; ++i) {
            auto work = std::make_shared<std::packaged_task<bool()>>([&] {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                // Waiting releases the mutex, letting the others count themselves in. If only
                // three pieces ran together, started would stay at 3 and this would return false
                // after ten seconds instead of hanging.
                return changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == kThreads; });
            });
            metAll.push_back(work->get_future());
            ASSERT_TRUE(pool.Submit([work] { (*work)(); }));
        }
        for (auto& each : metAll)
            EXPECT_TRUE(each.get()) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(pool.ThreadCount(), std::size_t(kThreads));
}

TEST(WorkerPoolTest, WorkDroppedBeforeItStartsNeverRunsAndItsFutureSaysSo)
{
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> ran { 0 };
    WorkerPool pool(1);
    std::promise<void> started;
    auto blocker = std::make_shared<std::packaged_task<int()>>([opened, &started] {
        started.set_value();
        opened.wait();
        return 1;
    });
    std::future<int> first = blocker->get_future();
    ASSERT_TRUE(pool.Submit([blocker] { (*blocker)(); }));
    started.get_future().wait();  // the only thread is busy: what comes next waits
    auto queued = std::make_shared<std::packaged_task<int()>>([&ran] { return ++ran; });
    std::future<int> second = queued->get_future();
    ASSERT_TRUE(pool.Submit([queued] { (*queued)(); }));
    // Leaves the submitted lambda as the task's only owner; a reference kept here would keep the
    // task alive, and second.get() would block forever.
    queued.reset();

    // Must come before the gate opens, or the freed thread could take the queued piece first.
    pool.DropPending();
    gate.set_value();
    EXPECT_EQ(first.get(), 1);
    EXPECT_THROW(second.get(), std::future_error);
    EXPECT_EQ(ran.load(), 0);
}
