/*
 * Adds up the sizes and counts of the files and folders below a directory. The walk uses a work
 * list instead of recursion: each folder taken from it is listed for files, then for subfolders,
 * which join the list. Between these steps the event may stop the walk, and the totals reached so
 * far are still given out.
 */
#include "components/foundation/ClsFileAccess.h"

#include "components/foundation/ClsFileList.h"
#include "components/foundation/ClsStringArray.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/XString.h"
#include "components/foundation/ProgressEvent.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

ClsFileAccess::~ClsFileAccess() { CloseHandleIfValid(m_handle); }

namespace {

// Not trimmed: blanks at the ends belong to the folder's name (D190).
std::string NormalisedFolder(const char* text)
{
    std::string folder = text ? text : "";
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool IsLinkToFolder(const char* path)
{
    XString text;
    text.SetFromUtf8(path);
    DWORD attributes = 0;
    // A path whose attributes cannot be read does not count as a link, so the walk enters it.
    return FileSys::GetAttributes(text, &attributes, nullptr, nullptr) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

// The starting directory is neither tested for being a link nor counted in *directoryCount; only
// what lies below it is. Each out pointer may be null.
bool ClsFileAccess::GetDirTreeSize(const XString& directory, std::int64_t* totalSize, int* fileCount,
    int* directoryCount, ProgressEvent* event, DWORD heartbeatMs, bool* aborted)
{
    std::int64_t total = 0;
    int files = 0;
    int folders = 0;
    bool stop = false;
    auto publish = [&]() {
        if (totalSize)
            *totalSize = total;
        if (fileCount)
            *fileCount = files;
        if (directoryCount)
            *directoryCount = folders;
        if (aborted)
            *aborted = stop;
    };
    publish();

    std::vector<std::string> work { NormalisedFolder(directory.GetUtf8()) };
    DWORD lastTick = GetTickCount();
    // True when the event asked to stop.
    auto heartbeat = [&]() {
        if (!event || heartbeatMs == 0)
            return false;
        DWORD now = GetTickCount();
        // GetTickCount starts again from 0 after about 49.7 days; a lower reading restarts the
        // interval from there.
        if (now <= lastTick) {
            lastTick = now;
            return false;
        }
        // With heartbeatMs 100 and a last tick of 1000, 1100 is still too early and 1101 calls the
        // event.
        if (now - lastTick <= heartbeatMs)
            return false;
        event->OnHeartbeat(0, &stop);
        lastTick = now;
        return stop;
    };

    ClsFileList lister;
    while (!work.empty()) {
        if (heartbeat()) {
            publish();
            return false;
        }
        std::string folder = std::move(work.back());
        work.pop_back();
        lister.m_directory.SetFromUtf8(folder.c_str());

        std::unique_ptr<ClsStringArray> paths(lister.GetFiles("*"));
        files += paths->GetCount();
        for (int i = 0; i < paths->GetCount(); ++i) {
            bool ok = false;
            std::int64_t size = FileSys::GetFileSize64Utf8(paths->GetString(i), nullptr, &ok);
            // A file whose size cannot be read stays in the file count but adds no bytes.
            if (ok)
                total += size;
        }

        if (heartbeat()) {
            publish();
            return false;
        }
        std::unique_ptr<ClsStringArray> subfolders(lister.GetDirectories("*"));
        for (int i = 0; i < subfolders->GetCount(); ++i) {
            const char* path = subfolders->GetString(i);
            // Entering links to folders could walk a cycle for ever.
            if (IsLinkToFolder(path))
                continue;
            ++folders;
            work.push_back(NormalisedFolder(path));
        }
    }
    publish();
    return true;
}
