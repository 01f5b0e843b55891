#include "platform/base/FileAtomicWriter.h"

#include "platform/base/ErrorText.h"
#include "platform/base/FileSystemInternal.h"
#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace file_internal;

namespace {

// What is at the target path, looked at once: through a symbolic link, writing replaces what it
// points to, as an in-place write would.
struct TargetEntry {
    std::string path;
    bool exists = false;
    bool linkLeadsNowhere = false; // a stored file's link whose chain loops or cannot be read
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// Where a link that leads to no file would have it: a new file is made there, and the link (a
// dotfiles set-up's) stays. A chain of links is followed. For an output, one that loops, or that
// leads into a folder that is not there, is left as it is and replaced by the file (D697); a stored
// file's link is never replaced (D725): the end of its chain however things stand there, or empty
// for a chain that loops or cannot be read.
std::string danglingLinkTarget(const std::string& link, FileAtomicWriter::Link rule)
{
    const bool kept = rule == FileAtomicWriter::Link::Kept;
    std::string path = link;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat own {};
        if (::lstat(path.c_str(), &own) != 0)
            return kept || ParentFolderExists(path) ? path : link;
        if (!S_ISLNK(own.st_mode))
            return kept ? path : link;
        std::string next(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), next.data(), next.size());
        if (length <= 0 || std::size_t(length) >= next.size())
            return kept ? std::string() : link;
        next.resize(std::size_t(length));
        path = next.front() == '/' ? next : ParentFolder(path) + "/" + next;
    }
    return kept ? std::string() : link;
}

TargetEntry lookAtTarget(const std::string& path, FileAtomicWriter::Link rule = FileAtomicWriter::Link::ReplacedWhereItLeadsNowhere)
{
    TargetEntry target { path };
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0)
        return target;
    if (S_ISLNK(own.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target.path = resolved;
            std::free(resolved);
        } else {
            target.path = danglingLinkTarget(path, rule);
            if (target.path.empty()) {
                target.path = path;
                target.linkLeadsNowhere = true;
                return target;
            }
        }
        if (::stat(target.path.c_str(), &own) != 0)
            return target;
    }
    target.exists = true;
    target.mode = own.st_mode;
    target.device = own.st_dev;
    target.inode = own.st_ino;
    return target;
}

// A new file takes the permissions of the one it replaces, never its set-user-ID, set-group-ID
// or sticky bits: a saved picture is no program (D180).
constexpr mode_t kPermissionBits = 0777;

// A file its owner may not write is read-only, and a save does not replace it (D180).
bool isReadOnlyFile(const TargetEntry& target) { return target.exists && S_ISREG(target.mode) && !(target.mode & S_IWUSR); }

void syncFolder(const std::string& folderPath)
{
    int folder = OpenDescriptor(folderPath, O_RDONLY | O_DIRECTORY, 0);
    if (folder < 0)
        return;
    // Best effort: the rename already happened; this only hastens its durability.
    SyncDescriptor(folder);
    ::close(folder);
}

struct FolderSyncState {
    DeferredFolderSync* scope = nullptr;
    std::set<std::string> folders;
};
thread_local FolderSyncState t_folderSync;

void syncFolderOf(const std::string& path)
{
    std::string folder = ParentFolder(path);
    if (t_folderSync.scope)
        t_folderSync.folders.insert(std::move(folder));
    else
        syncFolder(folder);
}

// Data first, then the name: a crash after the rename must not expose an empty file. 0, or the
// errno of the step that failed.
int syncAndRename(int fd, const std::string& temporaryPath, const std::string& targetPath)
{
    if (SyncDescriptor(fd) != 0 || RenameReplacing(temporaryPath, targetPath) != 0)
        return errno;
    return 0;
}

struct PendingCommit {
    std::uint64_t serial = 0;
    std::string targetPath;
    std::string temporaryPath;
    int fd = -1;
    HANDLE handle = nullptr;   // owns fd when set
    // A file handed over whole: its bytes, until its commit thread makes its temporary file,
    // which takes the permissions of the file it replaces.
    std::string contents;
    mode_t mode = 0;
    bool replacesFile = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool syncFolder = false; // no deferred folder sync took the folder: sync it after the rename
    const void* owner = nullptr;
    const void* step = nullptr;
    DWORD error = 0;
    std::string errorText;
};

// The commits pending on every thread, so that readers and writers anywhere wait for them.
// One lock serves the registry and every pool's queue: a handful of operations per file.
struct CommitRegistry {
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::shared_ptr<PendingCommit>> pending;
    std::atomic<std::size_t> count { 0 };
    std::size_t waiters = 0; // threads waiting on `finished`; nobody to wake when 0
    std::set<OverlappedCommitPool*> pools;
    bool held = false; // tests only
};

CommitRegistry& registry()
{
    static CommitRegistry* instance = new CommitRegistry; // commit threads may outlive static teardown
    return *instance;
}

thread_local OverlappedCommits* t_overlapped = nullptr;

// Someone waits for commits: the pools stop gathering and commit what they hold.
void wakePoolsLocked(CommitRegistry& commits);

// Waits while any pending commit matches; true when it waited.
template <typename Match> bool waitWhilePending(Match match)
{
    CommitRegistry& commits = registry();
    if (commits.count.load(std::memory_order_acquire) == 0)
        return false;
    std::unique_lock lock(commits.mutex);
    bool waited = false;
    while (std::any_of(commits.pending.begin(), commits.pending.end(), [&](const auto& c) { return match(*c); })) {
        waited = true;
        ++commits.waiters;
        wakePoolsLocked(commits);
        commits.finished.wait(lock);
        --commits.waiters;
    }
    return waited;
}

bool sameFolder(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat first {}, second {};
    // A folder that cannot be looked at may be the same one: waiting is the safe side.
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return true;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A pending commit to a name that does not exist yet, in the same folder however spelled.
bool waitForCommitCreating(const std::string& path)
{
    CommitRegistry& commits = registry();
    if (commits.count.load(std::memory_order_acquire) == 0)
        return false;
    const std::string_view name = LastPathComponent(path);
    std::vector<std::shared_ptr<PendingCommit>> sameName;
    {
        std::lock_guard lock(commits.mutex);
        for (const auto& c : commits.pending)
            if (LastPathComponent(c->targetPath) == name)
                sameName.push_back(c);
    }
    // Only a name met twice costs a look at the folders.
    std::set<const PendingCommit*> same;
    const std::string folder = ParentFolder(path);
    for (const auto& c : sameName)
        if (c->targetPath == path || sameFolder(ParentFolder(c->targetPath), folder))
            same.insert(c.get());
    if (same.empty())
        return false;
    return waitWhilePending([&](const PendingCommit& c) { return same.count(&c) != 0; });
}

bool waitForCommitReplacing(dev_t device, ino_t inode)
{
    return waitWhilePending([&](const PendingCommit& c) {
        return c.replacesFile && c.device == std::uint64_t(device) && c.inode == std::uint64_t(inode);
    });
}

// A writer of `target` waits for a commit still pending on the same file.
bool waitForCommitOn(const TargetEntry& target)
{
    if (target.exists)
        return waitForCommitReplacing(target.device, target.inode);
    return waitForCommitCreating(target.path);
}

}

// The threads and the queue of one OverlappedCommits scope; guarded by the registry's lock.
class OverlappedCommitPool {
public:
    OverlappedCommitPool(std::size_t threads, std::size_t maxPending)
        : m_maxThreads(std::max<std::size_t>(threads, 1)), m_maxPending(std::max<std::size_t>(maxPending, 1))
    {
        std::lock_guard lock(registry().mutex);
        registry().pools.insert(this);
    }

    ~OverlappedCommitPool()
    {
        WaitAll();
        {
            std::lock_guard lock(registry().mutex);
            registry().pools.erase(this);
            m_stopping = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    void HandOver(std::shared_ptr<PendingCommit> commit)
    {
        CommitRegistry& commits = registry();
        std::unique_lock lock(commits.mutex);
        while (m_inFlight >= m_maxPending) {
            ++commits.waiters;
            m_work.notify_all();
            commits.finished.wait(lock);
            --commits.waiters;
        }
        commit->serial = ++m_serial;
        commit->owner = m_owner;
        commit->step = m_step;
        commits.pending.push_back(commit);
        commits.count.fetch_add(1, std::memory_order_release);
        ++m_inFlight;
        if (m_idle == 0 && m_threads.size() < m_maxThreads) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                // No thread to be had: with none at all the commit is done here, as without a scope.
                if (m_threads.empty()) {
                    lock.unlock();
                    run(*commit);
                    lock.lock();
                    finishLocked(commit);
                    return;
                }
            }
        }
        if (m_queue.empty())
            m_oldest = std::chrono::steady_clock::now();
        m_queue.push_back(std::move(commit));
        // Waking a thread for each file would cost more than its share of the sync: only the
        // first of a batch (to start its clock) and a full batch wake one.
        if (m_idle > 0 && (m_queue.size() == 1 || m_queue.size() >= kBatch))
            m_work.notify_one();
    }

    void WaitAll()
    {
        CommitRegistry& commits = registry();
        std::unique_lock lock(commits.mutex);
        while (m_inFlight > 0) {
            ++commits.waiters;
            m_work.notify_all();
            commits.finished.wait(lock);
            --commits.waiters;
        }
    }

    std::vector<OverlappedCommits::Failure> TakeFailures()
    {
        std::vector<std::shared_ptr<PendingCommit>> failed;
        {
            std::lock_guard lock(registry().mutex);
            failed.swap(m_failed);
        }
        std::sort(failed.begin(), failed.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });
        std::vector<OverlappedCommits::Failure> failures;
        for (const auto& c : failed)
            failures.push_back({ c->owner, c->step, c->targetPath, c->error, c->errorText });
        return failures;
    }

    std::size_t PendingCount() const
    {
        std::lock_guard lock(registry().mutex);
        return m_inFlight;
    }

    void SetOwner(const void* owner)
    {
        std::lock_guard lock(registry().mutex);
        m_owner = owner;
    }

    void SetStep(const void* step)
    {
        std::lock_guard lock(registry().mutex);
        m_step = step;
    }

    // Wakes the threads after a hold is released; registry lock held.
    void WakeLocked() { m_work.notify_all(); }

private:
    static void fail(PendingCommit& commit, int error)
    {
        commit.error = SetLastErrorForPath(error, commit.targetPath);
        // Worded here, where the error is this thread's last one and its errno is known.
        commit.errorText = SystemErrorLine(commit.error);
    }

    static void closeFile(PendingCommit& commit)
    {
        if (commit.handle)
            CloseHandle(commit.handle);
        else if (commit.fd >= 0)
            ::close(commit.fd);
        commit.handle = nullptr;
        commit.fd = -1;
    }

    // A file handed over whole gets its temporary file and its bytes here. False when that
    // failed (told as the commit's failure).
    static bool make(PendingCommit& commit)
    {
        if (commit.fd >= 0 || commit.error != 0)
            return commit.error == 0;
        std::string temporaryPath;
        int fd = CreateTemporaryBeside(commit.targetPath, temporaryPath);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            if (commit.replacesFile)
                ::fchmod(fd, commit.mode & kPermissionBits);
            std::size_t written = 0;
            if (!WriteAll(fd, commit.contents.data(), commit.contents.size(), written)) {
                error = errno;
                ::close(fd);
                ::unlink(temporaryPath.c_str());
                fd = -1;
            }
        }
        std::string().swap(commit.contents);
        if (fd < 0) {
            fail(commit, error);
            return false;
        }
        commit.fd = fd;
        commit.temporaryPath = std::move(temporaryPath);
        return true;
    }

    static void run(PendingCommit& commit, bool dataSynced = false)
    {
        if (!make(commit))
            return;
        const int error = dataSynced ? (RenameReplacing(commit.temporaryPath, commit.targetPath) != 0 ? errno : 0)
                                     : syncAndRename(commit.fd, commit.temporaryPath, commit.targetPath);
        if (error) {
            fail(commit, error);
            closeFile(commit);
            ::unlink(commit.temporaryPath.c_str());
            return;
        }
        closeFile(commit);
        if (commit.syncFolder)
            syncFolder(ParentFolder(commit.targetPath));
    }

    void finishLocked(const std::shared_ptr<PendingCommit>& commit)
    {
        CommitRegistry& commits = registry();
        commits.pending.erase(std::find(commits.pending.begin(), commits.pending.end(), commit));
        commits.count.fetch_sub(1, std::memory_order_release);
        --m_inFlight;
        if (commit->error != 0)
            m_failed.push_back(commit);
        if (commits.waiters > 0)
            commits.finished.notify_all();
    }

    void serve()
    {
        CommitRegistry& commits = registry();
        std::unique_lock lock(commits.mutex);
        for (;;) {
            while (!m_stopping && (commits.held || !batchReady(commits))) {
                ++m_idle;
                if (m_queue.empty() || commits.held)
                    m_work.wait(lock);
                else
                    m_work.wait_until(lock, m_oldest + kGatherFor);
                --m_idle;
            }
            if (m_queue.empty()) {
                if (m_stopping)
                    return;
                continue;
            }
            // Everything queued goes as one batch: what queued up while the last sync ran.
            std::vector<std::shared_ptr<PendingCommit>> batch(
                std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
            m_queue.clear();
            lock.unlock();
            runBatch(batch);
            lock.lock();
            for (const auto& commit : batch)
                finishLocked(commit);
        }
    }

    // Commits are gathered into batches: a full one, one somebody waits for, or one whose
    // oldest commit has waited long enough goes.
    bool batchReady(const CommitRegistry& commits) const
    {
        return !m_queue.empty()
            && (m_queue.size() >= kBatch || commits.waiters > 0
                || std::chrono::steady_clock::now() >= m_oldest + kGatherFor);
    }

    // Several files' data is made durable by one sync of their file system, far cheaper than
    // one sync each; the renames follow it, so a crash still leaves the old file or the whole
    // new one. When that sync fails, each file is synced on its own to learn whose data failed.
    static void runBatch(const std::vector<std::shared_ptr<PendingCommit>>& batch)
    {
        if (batch.size() == 1) {
            run(*batch.front());
            return;
        }
        std::map<dev_t, int> fileSystems;
        for (const auto& commit : batch) {
            if (!make(*commit))
                continue;  // failed already: nothing of it to sync
            struct stat info {};
            if (::fstat(commit->fd, &info) != 0)
                fileSystems[dev_t(-1)] = -1;
            else
                fileSystems.emplace(info.st_dev, commit->fd);
        }
        bool synced = true;
        for (const auto& [device, fd] : fileSystems)
            synced = synced && fd >= 0 && ::syncfs(fd) == 0;
        for (const auto& commit : batch)
            run(*commit, synced);
    }

    static constexpr std::size_t kBatch = 32;
    static constexpr std::chrono::milliseconds kGatherFor { 50 };
    const std::size_t m_maxThreads;
    const std::size_t m_maxPending;
    std::chrono::steady_clock::time_point m_oldest; // when the oldest queued commit came
    std::condition_variable m_work;
    std::deque<std::shared_ptr<PendingCommit>> m_queue;
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<PendingCommit>> m_failed;
    std::size_t m_idle = 0;
    std::size_t m_inFlight = 0;
    std::uint64_t m_serial = 0;
    const void* m_owner = nullptr;
    const void* m_step = nullptr;
    bool m_stopping = false;
};

namespace {
void wakePoolsLocked(CommitRegistry& commits)
{
    for (OverlappedCommitPool* pool : commits.pools)
        pool->WakeLocked();
}
}

OverlappedCommits::OverlappedCommits(std::size_t threads, std::size_t maxPending) : m_outer(t_overlapped)
{
    if (m_outer)
        return;
    m_pool = std::make_unique<OverlappedCommitPool>(threads, maxPending);
    t_overlapped = this;
}

OverlappedCommits::~OverlappedCommits()
{
    if (m_outer)
        return;
    t_overlapped = nullptr;
    m_pool.reset();
}

OverlappedCommits* OverlappedCommits::Current() { return t_overlapped; }

void OverlappedCommits::SetOwner(const void* owner) { (m_outer ? m_outer : this)->m_pool->SetOwner(owner); }
void OverlappedCommits::SetStep(const void* step) { (m_outer ? m_outer : this)->m_pool->SetStep(step); }
void OverlappedCommits::WaitAll() { (m_outer ? m_outer : this)->m_pool->WaitAll(); }
std::vector<OverlappedCommits::Failure> OverlappedCommits::TakeFailures()
{
    return (m_outer ? m_outer : this)->m_pool->TakeFailures();
}
std::size_t OverlappedCommits::PendingCount() const { return (m_outer ? m_outer : this)->m_pool->PendingCount(); }

void HoldOverlappedCommitsForTesting(bool hold)
{
    CommitRegistry& commits = registry();
    std::lock_guard lock(commits.mutex);
    commits.held = hold;
    if (!hold)
        for (OverlappedCommitPool* pool : commits.pools)
            pool->WakeLocked();
}

bool WaitForCommitReplacing(const std::string& path, const struct stat* info)
{
    if (registry().count.load(std::memory_order_acquire) == 0)
        return false;
    if (info)
        return waitForCommitReplacing(info->st_dev, info->st_ino);
    // A missing path: a commit may be about to create it, under this name or behind a link.
    struct stat own {};
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode))
        return waitWhilePending([](const PendingCommit&) { return true; });
    return waitForCommitCreating(path);
}

DeferredFolderSync::DeferredFolderSync() : m_outer(t_folderSync.scope)
{
    if (!m_outer)
        t_folderSync.scope = this;
}

DeferredFolderSync::~DeferredFolderSync()
{
    if (m_outer)
        return;
    Flush();
    t_folderSync.scope = nullptr;
}

void DeferredFolderSync::Flush()
{
    if (m_outer)
        return;
    for (const std::string& folder : t_folderSync.folders)
        syncFolder(folder);
    t_folderSync.folders.clear();
}

std::size_t DeferredFolderSync::PendingCount() const { return t_folderSync.folders.size(); }

std::unique_ptr<FileAtomicWriter> FileAtomicWriter::Create(std::string_view targetPath, Permissions permissions, Link link)
{
    std::string path(targetPath);
    UseForwardSlashes(path);
    return CreateForSystemPath(std::move(path), permissions, link);
}

std::unique_ptr<FileAtomicWriter> FileAtomicWriter::Create(std::u16string_view targetPath, Permissions permissions, Link link)
{
    std::string path = Utf16ToUtf8(targetPath);
    UseForwardSlashes(path);
    return CreateForSystemPath(std::move(path), permissions, link);
}

namespace {
// The new file is the writer's own, whoever owned the one it replaces, so its mode is set on it
// and read back: a chmod of the old file fails when another user owns it, and a file system
// without modes would show the secrets to everyone (D461). A file system that takes no mode but
// shows the file to its owner alone (mounted so) keeps the secret as well (D503).
bool makeOwnerOnly(int fd, const TargetEntry& existing)
{
    const mode_t wanted = existing.exists && S_ISREG(existing.mode) ? (existing.mode & 0600) : 0600;
    const bool set = ::fchmod(fd, wanted) == 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    const mode_t mode = info.st_mode & kPermissionBits;
    return (set && mode == wanted) || (mode & 077) == 0;
}
}

std::unique_ptr<FileAtomicWriter> FileAtomicWriter::CreateForSystemPath(std::string targetPath, Permissions permissions,
    Link link)
{
    if (targetPath.empty() || targetPath.back() == '/') {
        SetLastError(targetPath.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return nullptr;
    }
    TargetEntry existing = lookAtTarget(targetPath, link);
    // A second writer of a file waits for the first one's commit still pending (D172).
    while (waitForCommitOn(existing))
        existing = lookAtTarget(targetPath, link);
    if (existing.linkLeadsNowhere) {
        SetLastErrorFromErrno(ELOOP);
        return nullptr;
    }
    targetPath = std::move(existing.path);
    // A device, a named pipe or a socket is never replaced, as root too (D743); the rename would
    // refuse it, but nothing is made beside it either.
    if (existing.exists && !S_ISREG(existing.mode) && !S_ISDIR(existing.mode)) {
        SetLastErrorFromErrno(NotAFileErrno(existing.mode));
        return nullptr;
    }
    if (isReadOnlyFile(existing)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::string temporaryPath;
    int fd = CreateTemporaryBeside(targetPath, temporaryPath);
    if (fd < 0) {
        SetLastErrorForPath(errno, targetPath);
        return nullptr;
    }
    if (permissions == Permissions::OwnerOnly) {
        if (!makeOwnerOnly(fd, existing)) {
            ::close(fd);
            ::unlink(temporaryPath.c_str());
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
    } else if (existing.exists && S_ISREG(existing.mode)) {
        ::fchmod(fd, existing.mode & kPermissionBits);
    }
    HANDLE handle = RegisterKernelObject(std::make_shared<FileObject>(fd, /*isDirectory=*/false));
    const Replaced replaced { existing.exists, std::uint64_t(existing.device), std::uint64_t(existing.inode) };
    return std::unique_ptr<FileAtomicWriter>(new FileAtomicWriter(std::move(targetPath), std::move(temporaryPath), fd,
        handle, existing.exists && S_ISDIR(existing.mode), replaced));
}

FileAtomicWriter::FileAtomicWriter(std::string targetPath, std::string temporaryPath, int fd, HANDLE handle,
    bool targetIsFolder, Replaced replaced)
    : m_targetPath(std::move(targetPath))
    , m_temporaryPath(std::move(temporaryPath))
    , m_fd(fd)
    , m_handle(handle)
    , m_targetIsFolder(targetIsFolder)
    , m_replaced(replaced)
{
}

FileAtomicWriter::~FileAtomicWriter()
{
    if (!m_finished)
        Abandon();
}

bool FileAtomicWriter::Write(const void* bytes, std::size_t count)
{
    if (m_finished) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (count > 0 && !bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    size_t written = 0;
    if (!WriteAll(m_fd, bytes, count, written)) {
        m_writeError = SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

namespace {
// The folder of a handed-over commit is noted now, on the committing thread, for its scope's one
// sync (D161); without such a scope the commit's thread syncs it.
void noteFolderOf(PendingCommit& commit)
{
    if (t_folderSync.scope)
        t_folderSync.folders.insert(ParentFolder(commit.targetPath));
    else
        commit.syncFolder = true;
}
}

namespace {
// The kernel's vfat and exFAT, which keep no owners at all (NTFS and SMB shares may show real
// ones, and are left to the probe).
bool keepsNoOwners(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    constexpr unsigned long kWithoutOwners[] = { 0x4d44 /* vfat */, 0x2011bab0 /* exFAT */ };
    const auto type = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
    return std::find(std::begin(kWithoutOwners), std::end(kWithoutOwners), type) != std::end(kWithoutOwners);
}

// A leftover may be this user's own though another owner is shown: a mount that keeps no owners
// gives every file the one it names. Known such file systems are told by their type; on others
// (NTFS, SMB shares, FUSE mounts) the owner a file made here now gets counts as this user's too,
// looked at (a file made and removed) only when needed. A full folder where the probe cannot be
// made keeps the leftover, as does one where it cannot be removed (which keeps the probe too).
class OwnersOfOurs {
public:
    explicit OwnersOfOurs(std::string probeTarget) : m_probeTarget(std::move(probeTarget)) { }

    bool Includes(int fd, uid_t owner)
    {
        if (owner == ::geteuid() || keepsNoOwners(fd))
            return true;
        if (!m_looked) {
            m_looked = true;
            std::string probe;
            const int made = CreateTemporaryBeside(m_probeTarget, probe);
            if (made >= 0) {
                struct stat info {};
                m_newFilesKnown = ::fstat(made, &info) == 0;
                m_newFiles = info.st_uid;
                ::unlink(probe.c_str());
                ::close(made);
            }
        }
        return m_newFilesKnown && owner == m_newFiles;
    }

private:
    std::string m_probeTarget;
    bool m_looked = false;
    bool m_newFilesKnown = false;
    uid_t m_newFiles = 0;
};

// Only names with this program's mark are looked at (a file another program or the user named alike
// is none of ours, whatever it holds); such a file must also be this user's, and hold what holdsOurs
// looks for.
template <typename IsOurs, typename HoldsOurs>
int sweepFolder(std::string path, const std::string& probeTarget, const IsOurs& isOurs, const HoldsOurs& holdsOurs)
{
    if (path.empty()) {
        // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        path = ".";
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
    }
    DIR* listing = ::opendir(path.c_str());
    if (!listing)
        return 0;
    OwnersOfOurs owners(probeTarget);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isOurs(std::string_view(entry->d_name)))
            continue;
        const std::string candidate = path + (path.back() == '/' ? "" : "/") + entry->d_name;
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // A writer's own file is locked while it is open; the lock held here keeps a writer that
        // just made this name from taking it (it tries another).
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && owners.Includes(fd, info.st_uid) && holdsOurs(fd)
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(candidate, fd) && ::unlink(candidate.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}
}

int SweepAbandonedTemporaries(std::u16string_view folder)
{
    std::string path = Utf16ToUtf8(folder);
    UseForwardSlashes(path);
    const std::string probeTarget = (path.empty() ? std::string(".") : path) + (path.ends_with('/') ? "" : "/") + "owner";
    return sweepFolder(std::move(path), probeTarget, [](std::string_view name) { return IsTemporaryName(name); },
        [](int) { return true; });
}

std::string FileAtomicWriter::WrittenPathOf(std::string_view targetPath, Link link)
{
    return lookAtTarget(std::string(targetPath), link).path;
}

int SweepAbandonedTemporariesOf(std::u16string_view targetPath, std::string_view startsWith)
{
    std::string path = Utf16ToUtf8(targetPath);
    UseForwardSlashes(path);
    if (path.empty() || path.back() == '/')
        return 0;
    const std::string target = lookAtTarget(path).path;
    // A file of the name must also begin as the writer's own bytes do (or be cut before they end).
    const auto holdsOurs = [startsWith](int fd) {
        char head[16] {};
        const std::size_t want = startsWith.size() < sizeof head ? startsWith.size() : sizeof head;
        const ssize_t got = ::pread(fd, head, want, 0);
        return got >= 0 && std::string_view(head, std::size_t(got)) == startsWith.substr(0, std::size_t(got));
    };
    return sweepFolder(ParentFolder(target), target,
        [&target](std::string_view name) { return IsTemporaryNameFor(name, target); }, holdsOurs);
}

bool FileAtomicWriter::HandOverWhole(std::string_view targetPath, const void* bytes, std::size_t size)
{
    OverlappedCommits* scope = t_overlapped;
    if (!scope || (size > 0 && !bytes))
        return false;
    std::string path(targetPath);
    UseForwardSlashes(path);
    if (path.empty() || path.back() == '/')
        return false;
    TargetEntry existing = lookAtTarget(path);
    while (waitForCommitOn(existing))
        existing = lookAtTarget(path);
    if ((existing.exists && !S_ISREG(existing.mode)) || isReadOnlyFile(existing))
        return false;
    // A missing or closed folder is told at once, by the writer the caller makes instead.
    if (::faccessat(AT_FDCWD, ParentFolder(existing.path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    auto commit = std::make_shared<PendingCommit>();
    commit->targetPath = std::move(existing.path);
    commit->contents.assign(static_cast<const char*>(bytes), size);
    commit->mode = existing.mode;
    commit->replacesFile = existing.exists;
    commit->device = std::uint64_t(existing.device);
    commit->inode = std::uint64_t(existing.inode);
    noteFolderOf(*commit);
    scope->m_pool->HandOver(std::move(commit));
    return true;
}

bool FileAtomicWriter::Commit()
{
    if (m_finished) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (m_writeError != ERROR_SUCCESS) {
        Abandon();
        SetLastError(m_writeError);
        return false;
    }
    if (OverlappedCommits* scope = t_overlapped) {
        auto commit = std::make_shared<PendingCommit>();
        commit->targetPath = m_targetPath;
        commit->temporaryPath = m_temporaryPath;
        commit->fd = m_fd;
        commit->handle = m_handle;
        commit->replacesFile = m_replaced.exists;
        commit->device = m_replaced.device;
        commit->inode = m_replaced.inode;
        noteFolderOf(*commit);
        m_finished = true;
        scope->m_pool->HandOver(std::move(commit));
        return true;
    }
    if (int error = syncAndRename(m_fd, m_temporaryPath, m_targetPath)) {
        Abandon();
        SetLastErrorForPath(error, m_targetPath);
        return false;
    }
    m_finished = true;
    m_committed = FileInstanceOf(m_fd);
    CloseHandle(m_handle);
    syncFolderOf(m_targetPath);
    return true;
}

void FileAtomicWriter::Discard()
{
    if (!m_finished)
        Abandon();
}

void FileAtomicWriter::Abandon()
{
    m_finished = true;
    DWORD preserved = GetLastError();
    CloseHandle(m_handle);
    ::unlink(m_temporaryPath.c_str());
    SetLastError(preserved);
}
