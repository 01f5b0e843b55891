#include "engine/WorkerPool.h"

#include <system_error>

WorkerPool::WorkerPool(std::size_t maxThreads) : m_maxThreads(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool()
{
    std::vector<std::thread> threads;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_pending);
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    dropped.clear();
    for (std::thread& thread : threads)
        thread.join();
}

bool WorkerPool::Submit(std::function<void()> work)
{
    std::unique_lock lock(m_mutex);
    m_pending.push_back(std::move(work));
    if (m_idle >= m_pending.size() || m_threads.size() >= m_maxThreads) {
        // Only the first of a row of pieces wakes a thread from here; the thread that takes a
        // piece wakes the next (serve), so the submitter pays one wake for the lot.
        const bool first = m_pending.size() == 1;
        lock.unlock();
        if (first)
            m_wake.notify_one();
        return true;
    }
    try {
        m_threads.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
        if (!m_threads.empty())
            return true;  // the threads there will come to it
        std::function<void()> unrun = std::move(m_pending.back());
        m_pending.pop_back();
        lock.unlock();
        return false;
    }
    return true;
}

void WorkerPool::DropPending()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_pending);
    }
}

std::size_t WorkerPool::ThreadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        --m_idle;
        if (m_pending.empty())
            return;  // stopping
        std::function<void()> work = std::move(m_pending.front());
        m_pending.pop_front();
        const bool more = !m_pending.empty() && m_idle > 0;
        lock.unlock();
        if (more)
            m_wake.notify_one();
        work();
        work = nullptr;  // what it holds goes before the next wait
        lock.lock();
    }
}
