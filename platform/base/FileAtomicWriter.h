#pragma once
// Replaces a file only once its new contents are complete. The writer creates a hidden temporary
// file in the target's folder (so the final rename never crosses file systems); Commit flushes it
// to disk and renames it over the target in one step. Until then the old file stays as it was, and
// a writer destroyed without a successful Commit deletes its temporary file. A crash at any point
// leaves either the old file or the new one, never a mixture (at worst a stray temporary file).
//
// Not for several threads at once. The target's permission bits are kept (not its set-user-ID,
// set-group-ID or sticky bits), or, for a file that holds secrets, the new file is the writer's
// own, readable and writable by its owner alone (see Permissions); a target its owner may not
// write is read-only and is not replaced (ERROR_ACCESS_DENIED). A target that is a symbolic link
// has the file it points to replaced, not the link (see Link for one that leads to no file). A
// target that is, or leads to, a device, a named pipe or a socket is never replaced, as root too:
// no writer is made, and the last error names what is there (NotAFileErrno, D743).

#include "platform/base/FileHandle.h"
#include "platform/base/FileInstance.h"
#include "platform/base/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct stat;
class OverlappedCommitPool;

class FileAtomicWriter {
public:
    enum class Permissions {
        Kept,      // those of the file replaced; a new file's follow the process's umask
        OwnerOnly, // 0600 (the replaced file's, when stricter still), set on the temporary file
                   // before a byte is written; a file system that cannot keep them refuses with
                   // ERROR_NOT_SUPPORTED, unless it shows the file to its owner alone anyway
    };

    // A link at the target that leads to no file: the file is made where it leads, the link kept,
    // where that folder is there; otherwise:
    enum class Link {
        ReplacedWhereItLeadsNowhere, // an output's: the file takes the place of the link (D697)
        Kept,                        // a stored file's: no writer is made, the link left as it is
                                     // (ERROR_PATH_NOT_FOUND, or ERROR_CANT_RESOLVE_FILENAME for a
                                     // chain that loops) (D725)
    };

    // `targetPath` is UTF-8 or UTF-16, with '/' or '\'. Null (with the last error set, for instance
    // ERROR_PATH_NOT_FOUND when the folder is missing) when no temporary file can be made.
    static std::unique_ptr<FileAtomicWriter> Create(std::string_view targetPath, Permissions permissions = Permissions::Kept,
        Link link = Link::ReplacedWhereItLeadsNowhere);
    static std::unique_ptr<FileAtomicWriter> Create(std::u16string_view targetPath, Permissions permissions = Permissions::Kept,
        Link link = Link::ReplacedWhereItLeadsNowhere);

    ~FileAtomicWriter();
    FileAtomicWriter(const FileAtomicWriter&) = delete;
    FileAtomicWriter& operator=(const FileAtomicWriter&) = delete;

    // A handle on the temporary file for WriteFile, SetFilePointer and the like (writers that seek
    // back to patch a header). The writer owns it: never close it. A write through it that fails
    // must be followed by Discard, or by Commit, which then still cannot tell and would publish.
    HANDLE GetHandle() const { return m_handle; }

    // Appends bytes. A failure (last error set) is remembered, and Commit then refuses with its code.
    bool Write(const void* bytes, std::size_t count);

    // Puts the new contents in place. False (last error set) when a write failed or the data
    // cannot be made durable or renamed; the target is then untouched and the temporary gone.
    // After Commit, successful or not, the writer accepts nothing more. Inside an
    // OverlappedCommits scope the sync and the rename are handed over and true means only that.
    bool Commit();
    // After a Commit that put the file in place itself: the file written, looked at once it had
    // its name (a rename changes the file too). Unknown otherwise (a commit handed over).
    const FileInstance& GetCommitted() const { return m_committed; }
    // Drops the temporary file; the target stays as it was.
    void Discard();

    // Inside an OverlappedCommits scope, hands `size` bytes over as the whole new contents of
    // `targetPath`: the temporary file is made and written on the scope's threads too, so that
    // the caller pays no file creation (D173). The bytes are copied. False, with nothing done,
    // outside a scope or where making the file could fail at once (a folder that cannot be
    // written, something other than a file at the target): a writer made by Create then tells
    // why. A failure after it returned is told as any handed-over commit's.
    static bool HandOverWhole(std::string_view targetPath, const void* bytes, std::size_t size);

    // Where a save of `targetPath` writes: the file a link there leads to (one that leads to no
    // file yet, into a folder that is there, or anywhere for Link::Kept), else `targetPath` itself.
    // For words about a failure.
    static std::string WrittenPathOf(std::string_view targetPath, Link link = Link::ReplacedWhereItLeadsNowhere);

    const std::string& GetTargetPath() const { return m_targetPath; }
    const std::string& GetTemporaryPath() const { return m_temporaryPath; }
    // Whether the target was a folder when the writer was made (Commit would then fail).
    bool TargetIsFolder() const { return m_targetIsFolder; }

private:
    // The file a commit replaces, as it was when the writer was made.
    struct Replaced {
        bool exists = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    FileAtomicWriter(std::string targetPath, std::string temporaryPath, int fd, HANDLE handle, bool targetIsFolder,
        Replaced replaced);
    static std::unique_ptr<FileAtomicWriter> CreateForSystemPath(std::string targetPath, Permissions permissions, Link link);
    void Abandon();

    std::string m_targetPath;
    std::string m_temporaryPath;
    int m_fd;
    HANDLE m_handle;
    DWORD m_writeError = 0; // the code of the first failed Write, reported again by Commit
    bool m_finished = false;
    bool m_targetIsFolder = false;
    Replaced m_replaced;
    FileInstance m_committed;
};

// Removes from `folder` the temporary files that writers left there when their process ended
// before a commit or discard could (a crash, a kill): the files named as this program's writers
// name theirs (a mark no other program writes) that no open writer holds and that are this user's
// (or have the owner a file made there now gets, where the mount names one owner for all).
// Anything else is left alone, a file an older build left without the mark too. Returns how many
// were removed.
int SweepAbandonedTemporaries(std::u16string_view folder);
// The same for the temporary files of one target alone (beside what a link there leads to, where
// a writer of it makes them), and only those that begin with `startsWith` (or a beginning of it: a
// file cut before it ended).
int SweepAbandonedTemporariesOf(std::u16string_view targetPath, std::string_view startsWith);

// While one is alive on a thread, the writers committed on that thread leave the sync of their
// folder's entry to it: each folder is synced once, by Flush or at the end of the scope, instead
// of once per file. The file's own data is still synced before its rename, so a crash leaves the
// old file or the whole new one; only the rename may be lost until the flush. Scopes nest; the
// outermost one syncs.
class DeferredFolderSync {
public:
    DeferredFolderSync();
    ~DeferredFolderSync();
    DeferredFolderSync(const DeferredFolderSync&) = delete;
    DeferredFolderSync& operator=(const DeferredFolderSync&) = delete;

    // Syncs every folder noted so far (best effort, as the immediate sync is).
    void Flush();
    // The folders waiting for their sync.
    std::size_t PendingCount() const;

private:
    DeferredFolderSync* m_outer;
};

// While one is alive on a thread, the writers committed on that thread hand their commit (the
// sync of the file's data, then the rename over the target) to a few threads kept for the scope
// and return at once, so that one file's sync overlaps the work on the next (D172). The threads
// gather commits into batches made durable by one sync of their file system. A crash still
// leaves the old file or the whole new one. At most `maxPending` commits are in flight (each
// holds a descriptor); a Commit beyond that waits for room. A commit that fails removes its
// temporary file and is told by TakeFailures, with the tag it was handed over under.
//
// Until a commit is done, a new writer of the same file waits for it when made, and so does a
// reader that asks WaitForCommitReplacing. Scopes nest; the outermost one hands over. The
// destructor waits for every pending commit.
class OverlappedCommits {
public:
    struct Failure {
        const void* owner;
        const void* step;
        std::string targetPath;
        DWORD error;       // the code Commit would have set
        std::string text;  // its words, one line
    };

    explicit OverlappedCommits(std::size_t threads = 8, std::size_t maxPending = 64);
    ~OverlappedCommits();
    OverlappedCommits(const OverlappedCommits&) = delete;
    OverlappedCommits& operator=(const OverlappedCommits&) = delete;

    // The outermost scope of the calling thread; null outside any.
    static OverlappedCommits* Current();

    // The tag of the commits handed over from now on: whose file (`owner`) and which step made it.
    void SetOwner(const void* owner);
    void SetStep(const void* step);
    // Waits until every commit handed over has finished.
    void WaitAll();
    // The commits that failed since the last call, in the order they were handed over.
    std::vector<Failure> TakeFailures();
    // Commits handed over and not finished yet.
    std::size_t PendingCount() const;

private:
    friend class FileAtomicWriter;
    OverlappedCommits* m_outer;
    std::unique_ptr<OverlappedCommitPool> m_pool;
};

// While held, no handed-over commit starts, in any scope (tests only: they make a commit stay
// pending for as long as they need). Release before a scope ends.
void HoldOverlappedCommitsForTesting(bool hold);

// For readers of a file that a commit still pending may replace: given what stat said of `path`
// (null when it failed), waits for the pending commit that replaces that file, or, for a missing
// path, one that will create it. True when it waited (the caller looks at the path again).
// Returns at once when no commit is pending anywhere.
bool WaitForCommitReplacing(const std::string& path, const struct stat* info);
