#pragma once
// A few threads kept for a whole run, so that work handed over per target does not start a
// thread each time. Threads are started as work arrives, up to the limit, and wait for more
// until the pool is destroyed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    explicit WorkerPool(std::size_t maxThreads);
    // Drops the work not started yet and waits for the work running.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when no thread could be had for it (none running and none could be started); the
    // work is then not kept.
    bool Submit(std::function<void()> work);
    // Drops the work not started yet (destroying it unrun).
    void DropPending();
    std::size_t ThreadCount() const;

private:
    void serve();

    const std::size_t m_maxThreads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_pending;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};
