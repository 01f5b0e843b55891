#include "engine/ImageFileWalk.h"

#include "platform/base/Directory.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "platform/base/Unicode.h"
#include "platform/imaging/ImagingResult.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {
bool isReadableImageFormat(int format)
{
    return format == IMAGE_FORMAT_GIF || format == IMAGE_FORMAT_BMP || format == IMAGE_FORMAT_JPEG
        || format == IMAGE_FORMAT_PNG;
}

struct Walk {
    int& rejectCount;
    ImageFileCallback callback;
    void* context;
    ImageFileRejectCallback rejected;
    ImageFileUnreadableCallback unreadable;
};

// What reading a file's header found: an image, no image, or no access to the file at all.
struct Header {
    bool readable = false;
    int code = IMAGING_SUCCESS;
    std::u16string detail;  // the imaging layer's words for a failure to open
};

// The header a file's verdict rests on.
Header readImageHeader(const std::u16string& path, ImageFileInfo& info)
{
    Header header;
    header.code = GetImageFileInfo(path, &info);
    header.readable = header.code == IMAGING_SUCCESS && isReadableImageFormat(info.format);
    if (header.code == IMAGING_ERROR_FILE_OPEN)
        header.detail = Utf8ToUtf16(GetImagingErrorDetail());
    return header;
}

int judgeFile(const std::u16string& path, const Header& header, const ImageFileInfo& info, const Walk& walk)
{
    if (header.code == IMAGING_ERROR_FILE_OPEN && walk.unreadable) {
        walk.unreadable(path, header.detail, walk.context);
        return 0;
    }
    if (!header.readable) {
        ++walk.rejectCount;
        if (walk.rejected)
            walk.rejected(path, walk.context);
        return 0;
    }
    ImageFileCallback callback = walk.callback;
    void* context = walk.context;
    if (!callback)
        return 1;
    return callback(path, info, context) != 0 ? 1 : 0;
}

int walkFile(const std::u16string& path, const Walk& walk)
{
    ImageFileInfo info;
    const Header header = readImageHeader(path, info);
    return judgeFile(path, header, info, walk);
}

struct FolderEntry {
    std::u16string path;
    bool folder = false;
    Header header;
    ImageFileInfo info;
};

// Reads the headers of a folder's files on a few threads: a folder of many small pictures
// otherwise spends most of its walk waiting on one file after another. The verdicts are still
// given in listing order, on the calling thread.
void readHeaders(std::vector<FolderEntry>& entries)
{
    constexpr std::size_t kFilesPerThread = 64;
    constexpr std::size_t kMaxThreads = 8;
    std::atomic<std::size_t> next { 0 };
    auto work = [&entries, &next] {
        for (std::size_t i; (i = next.fetch_add(1)) < entries.size();)
            if (!entries[i].folder)
                entries[i].header = readImageHeader(entries[i].path, entries[i].info);
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min(kMaxThreads, entries.size() / kFilesPerThread);
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the calling thread reads what is left
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

// An unreadable folder adds nothing (it is told when asked); the walk goes on with its siblings.
int walkFolder(std::u16string folder, const Walk& walk)
{
    const std::u16string named = folder;
    if (folder.back() != u'/' && folder.back() != u'\\')
        folder += u'/';
    std::u16string pattern = folder + u"*.*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (walk.unreadable && error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES)
            walk.unreadable(named, Utf8ToUtf16(SystemErrorLine(error)), walk.context);
        return 0;
    }
    std::vector<FolderEntry> entries;
    do {
        std::u16string name(found.cFileName);
        if (name == u"." || name == u"..")
            continue;
        FolderEntry entry;
        entry.path = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link to a folder is neither walked nor counted.
            if (!IsDirectoryToDescend(found.dwFileAttributes))
                continue;
            entry.folder = true;
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    readHeaders(entries);
    int accepted = 0;
    for (const FolderEntry& entry : entries)
        accepted += entry.folder ? walkFolder(entry.path, walk) : judgeFile(entry.path, entry.header, entry.info, walk);
    return accepted;
}
}

int WalkImageFiles(std::u16string_view path, int& rejectCount, ImageFileCallback callback, void* context,
    ImageFileRejectCallback rejected, ImageFileUnreadableCallback unreadable)
{
    Walk walk { rejectCount, callback, context, rejected, unreadable };
    std::u16string start(path);
    if (PathIsDirectoryW(start.c_str()))
        return walkFolder(start, walk);
    return walkFile(start, walk);
}
