#include "engine/ActionTargetBatch.h"

#include "engine/Action.h"
#include "engine/ActionStack.h"
#include "engine/ActionTarget.h"
#include "engine/BatchMessages.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "engine/WorkerPool.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/Format.h"
#include "platform/base/Unicode.h"
#include "platform/imaging/ImageFile.h"
#include "platform/imaging/ImagingMemory.h"
#include "platform/user/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

CImageFileTarget::LoadSizeRule FirstLoadSizeRule(const CActionStack& stack)
{
    for (int i = 0; i < stack.GetActionCount(); ++i) {
        CAction* action = stack.GetAction(i);
        if (!action->IsPostProcess())
            return action->GetLoadSizeRule();
    }
    return {};
}

namespace {
std::atomic<bool> g_failNextThreadStart { false };

// Only in-process actions look at the pixels: a stack of post-process actions alone never
// decodes a target, so loading ahead would only waste time and memory.
bool decodesTargets(const CActionStack& stack)
{
    for (int i = 0; i < stack.GetActionCount(); ++i)
        if (!stack.GetAction(i)->IsPostProcess())
            return true;
    return false;
}

// Loads the bitmaps of the targets after the running one on other threads, so that decoding
// overlaps the work on the running target. A few targets ahead at most, and no more bytes than
// a share of the imaging memory budget, each target counted by what its load will take (a file
// whose size the header does not tell counts at the whole budget), so memory stays bounded
// whatever the batch holds.
class BitmapPrefetcher {
public:
    BitmapPrefetcher(const std::vector<CActionTarget*>& targets, const CActionStack& stack)
        : m_targets(targets), m_enabled(decodesTargets(stack)), m_rule(FirstLoadSizeRule(stack)), m_pool(kMaxTargetsAhead)
    {
    }

    // Called before target `running` (0-based) runs. The pictures ahead are topped up only
    // once half of them are taken, so that a run of small pictures hands the pool work in
    // groups, each group one wake of its threads rather than one per picture.
    void Before(std::size_t running)
    {
        if (!m_enabled)
            return;
        while (!m_ahead.empty() && m_ahead.front().index <= running) {
            m_bytesAhead -= m_ahead.front().bytes;
            m_ahead.erase(m_ahead.begin());
        }
        m_next = std::max(m_next, running + 1);
        if (m_next > running + kMaxTargetsAhead / 2)
            return;
        askForHeaders(running);
        const long long budget = GetImagingMemoryBudget() / kBudgetShare;
        while (m_next < m_targets.size() && m_next <= running + kMaxTargetsAhead) {
            auto* image = dynamic_cast<CImageFileTarget*>(m_targets[m_next]);
            const long long bytes = image ? bytesFor(m_next, *image) : 0;
            if (!m_ahead.empty() && m_bytesAhead + bytes > budget)
                return;
            if (image)
                image->Prefetch(m_rule, &m_pool);
            m_ahead.push_back({m_next, bytes});
            m_bytesAhead += bytes;
            ++m_next;
        }
    }

    // After the loop, ended or cancelled: a picture loaded ahead and never taken (its target
    // did not run, or ran without decoding) is dropped, so none outlives the loop.
    void DropUnused()
    {
        m_pool.DropPending();
        m_headers.clear();
        for (std::size_t i = 0; i < m_next; ++i)
            if (auto* image = dynamic_cast<CImageFileTarget*>(m_targets[i]))
                image->DropPrefetch();
        m_ahead.clear();
        m_bytesAhead = 0;
    }

private:
    static constexpr std::size_t kMaxTargetsAhead = 6;
    static constexpr std::size_t kHeadersAhead = 2 * kMaxTargetsAhead;
    static constexpr std::size_t kHeaderStretch = kMaxTargetsAhead;
    // The pictures held ahead share an eighth of the budget with one another.
    static constexpr long long kBudgetShare = 8;

    static long long bytesToLoad(const std::u16string& path, const CImageFileTarget::LoadSizeRule& rule)
    {
        ImageFileInfo info;
        if (GetImageFileInfo(path, &info) != IMAGING_SUCCESS)
            return 0;  // nothing will be loaded
        int width = 0, height = 0;
        if (rule && info.format == IMAGE_FORMAT_JPEG && info.width > 0 && info.height > 0 &&
            !(rule(info.width, info.height, width, height) && width > 0 && height > 0))
            width = height = 0;
        return MemoryForLoad(info, width, height);
    }

    // The headers of the targets a little beyond the loads are read on the pool too, so that
    // this thread does not open every file once more only to count what its load will take.
    // They are read a stretch at a time, one piece of work for each stretch.
    void askForHeaders(std::size_t running)
    {
        m_nextHeader = std::max(m_nextHeader, m_next);
        while (m_nextHeader < m_targets.size() && m_nextHeader <= running + kHeadersAhead) {
            const std::size_t first = m_nextHeader;
            const std::size_t end = std::min(m_targets.size(), first + kHeaderStretch);
            m_nextHeader = end;
            std::vector<std::u16string> paths;
            for (std::size_t i = first; i < end; ++i) {
                auto* image = dynamic_cast<CImageFileTarget*>(m_targets[i]);
                paths.push_back(image ? image->GetSourcePath() : std::u16string());
            }
            try {
                auto task = std::make_shared<std::packaged_task<std::vector<long long>()>>(
                    [paths = std::move(paths), rule = m_rule] {
                        std::vector<long long> bytes;
                        for (const std::u16string& path : paths)
                            bytes.push_back(path.empty() ? 0 : bytesToLoad(path, rule));
                        return bytes;
                    });
                std::shared_future<std::vector<long long>> bytes = task->get_future().share();
                if (m_pool.Submit([task] { (*task)(); }))
                    for (std::size_t i = first; i < end; ++i)
                        m_headers.emplace(i, Header { bytes, i - first });
            } catch (const std::system_error&) {
                // Read here when their turn comes.
            }
        }
    }

    // What target `index` will take: from its header read ahead, else read now.
    long long bytesFor(std::size_t index, CImageFileTarget& image)
    {
        auto found = m_headers.find(index);
        if (found != m_headers.end()) {
            Header header = std::move(found->second);
            m_headers.erase(found);
            try {
                return header.stretch.get().at(header.offset);
            } catch (const std::exception&) {
                // Dropped unrun or out of memory: read here instead.
            }
        }
        return bytesToLoad(image.GetSourcePath(), m_rule);
    }

    struct Header {
        std::shared_future<std::vector<long long>> stretch;
        std::size_t offset;
    };
    struct Ahead {
        std::size_t index;
        long long bytes;
    };
    const std::vector<CActionTarget*>& m_targets;
    const bool m_enabled;
    CImageFileTarget::LoadSizeRule m_rule;
    std::vector<Ahead> m_ahead;
    long long m_bytesAhead = 0;
    std::size_t m_next = 0;
    std::map<std::size_t, Header> m_headers;  // by target index
    std::size_t m_nextHeader = 0;
    // The loads ahead run on threads kept for the whole run, not one started per target (D160).
    WorkerPool m_pool;
};
}

void FailNextBatchThreadStartForTesting() { g_failNextThreadStart = true; }

// The worker thread, shared by the batch and the running thread itself: the batch may be
// destroyed on either thread, and whoever drops the last handle must not join itself.
struct BatchWorker {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::thread thread;

    ~BatchWorker()
    {
        if (!thread.joinable())
            return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }

    void markFinished()
    {
        std::lock_guard lock(mutex);
        finished = true;
        finishedChanged.notify_all();
    }

    void join()
    {
        std::unique_lock lock(mutex);
        if (!thread.joinable() || thread.get_id() == std::this_thread::get_id())
            return;
        while (!finished) {
            lock.unlock();
            // Serves what the worker sends to this thread's windows while we wait for it.
            MSG msg;
            PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
            lock.lock();
            finishedChanged.wait_for(lock, std::chrono::milliseconds(5));
        }
        if (!thread.joinable())
            return;
        std::thread ending = std::move(thread);
        lock.unlock();
        ending.join();
    }
};

CActionTargetBatch::~CActionTargetBatch()
{
    for (CActionTarget* target : m_targets)
        target->Release();
    if (m_pStack)
        m_pStack->Release();
}

int CActionTargetBatch::AddTarget(CActionTarget* target)
{
    if (!target || std::find(m_targets.begin(), m_targets.end(), target) != m_targets.end())
        return RESULT_TARGET_EXISTS;
    target->AddRef();
    m_targets.push_back(target);
    return RESULT_SUCCESS;
}

CActionTarget* CActionTargetBatch::GetTarget(int index) const
{
    if (index < 0 || index >= GetTargetCount())
        return nullptr;
    return m_targets[std::size_t(index)];
}

bool CActionTargetBatch::Start(CActionStack* stack, HWND notifyWindow)
{
    if (!stack) {
        LogError(u"Batch: Failed to start: no stack given");
        return false;
    }
    if (m_worker) {
        LogError(u"Batch: Failed to start: the batch was already started");
        return false;
    }
    stack->AddRef();
    if (m_pStack)
        m_pStack->Release();
    m_pStack = stack;
    m_notify = notifyWindow;
    m_successes = 0;
    m_failures.clear();

    // The worker's reference is taken here, so the starter may release its own at once.
    AddRef();
    auto worker = std::make_shared<BatchWorker>();
    try {
        if (g_failNextThreadStart.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::lock_guard lock(worker->mutex);
        worker->thread = std::thread([this, worker] {
            run();
            Release();
            worker->markFinished();
        });
    } catch (const std::system_error& error) {
        LogError(u"Batch: Failed to start the worker thread: %s", error.what());
        Release();
        return false;
    }
    m_worker = std::move(worker);
    return true;
}

void CActionTargetBatch::Join()
{
    std::shared_ptr<BatchWorker> worker = m_worker;
    if (worker)
        worker->join();
}

// Without a window every step goes on.
LRESULT CActionTargetBatch::notify(UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (!m_notify)
        return 1;
    return SendMessage(m_notify, message, wParam, lParam);
}

void CActionTargetBatch::run()
{
    m_failures.clear();
    m_successes = 0;
    notify(BATCH_MSG_BATCH_BEGINS, WPARAM(this), 0);
    m_pStack->PrepareForBatch();
    runTargets();
    m_pStack->RunPostProcess(m_notify);
    notify(BATCH_MSG_BATCH_ENDS, WPARAM(this), 0);
}

void CActionTargetBatch::runTargets()
{
    // Each output folder is synced once, when the targets are done, rather than after every
    // file; the files saved are on disk before anything delivers them or the run ends (D161).
    DeferredFolderSync folderSync;
    // Each file's sync and rename run on behind the loop; all are done, and their failures told,
    // before the folders are synced and post-processing starts (D172).
    OverlappedCommits commits;
    BitmapPrefetcher prefetcher(m_targets, *m_pStack);
    int index = 0;
    for (CActionTarget* target : m_targets) {
        prefetcher.Before(std::size_t(index));
        reportLateFailures(commits);
        if (notify(BATCH_MSG_TARGET_BEGINS, WPARAM(target), 0) == 0)
            break;
        target->SetIndex(++index);
        commits.SetOwner(target);
        int code = m_pStack->RunInProcess(false, m_notify, target);
        if (code != RESULT_SUCCESS)
            m_failures[target] = code;
        else
            ++m_successes;
        if (code == RESULT_USER_CANCELLED) {
            // The run ends after this target: its words, composed at its end, name as saved only
            // the files whose commits went through.
            commits.WaitAll();
            reportLateFailures(commits);
        }
        const LRESULT reply = notify(BATCH_MSG_TARGET_ENDS, WPARAM(target), LPARAM(code));
        if (auto* image = dynamic_cast<CImageFileTarget*>(target))
            image->ReleaseBitmap();
        if (reply == 0 || code == RESULT_USER_CANCELLED)
            break;
    }
    prefetcher.DropUnused();
    // A cancelled run lets the commits of the targets it finished end too.
    commits.WaitAll();
    reportLateFailures(commits);
}

void CActionTargetBatch::reportLateFailures(OverlappedCommits& commits)
{
    for (const OverlappedCommits::Failure& failure : commits.TakeFailures()) {
        auto* target = static_cast<CActionTarget*>(const_cast<void*>(failure.owner));
        if (!target)
            continue;
        BatchLateFailure record;
        record.action = static_cast<CAction*>(const_cast<void*>(failure.step));
        record.code = RESULT_FILE_SAVE_FAILED;
        record.reason = FormatText(u"cannot write %s: %s", failure.targetPath, failure.text);
        LogError(u"Failed to save image %s: %d (%s)", failure.targetPath, IMAGING_ERROR_FILE_WRITE, record.reason);
        auto [entry, added] = m_failures.emplace(target, record.code);
        record.newlyFailed = added;
        if (added)
            --m_successes;
        else if (entry->second != RESULT_USER_CANCELLED)
            record.code = entry->second;
        // A picture whose file did not arrive is not delivered, nor told to have it.
        m_pStack->ForgetTargetForPostProcess(target);
        m_pStack->ForgetStopLeftSave(failure.targetPath);
        notify(BATCH_MSG_TARGET_SAVE_FAILED, WPARAM(target), LPARAM(&record));
    }
}
