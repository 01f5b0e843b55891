/*
 * Walks a folder, and its subfolders if asked, and collects the matching entries in a linked list
 * that a cursor steps through. Build settles the pattern, the extension filter and the base
 * folder, then Walk searches one queued folder at a time and passes each find to AddEntry, which
 * filters it and links it in. Build appends to whatever the list holds, so Clear must come first
 * for a fresh result. Names that cannot be used and folders that cannot be listed are set aside in
 * m_unreachable and m_unlisted, not signalled by the return value. ListOneFolder wraps the
 * sequence for a single folder and returns sorted paths.
 */
#include "components/foundation/FileList.h"

#include "components/foundation/ExtPtrArray.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/FindFile.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/WindowsFile.h"
#include "platform/base/Directory.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/TextCase.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

FileList::FileList() = default;

FileList::~FileList() { Clear(); }

void FileList::Clear()
{
    WindowsFile* entry = m_first;
    while (entry) {
        // The link is read before the entry that holds it is deleted.
        WindowsFile* next = entry->m_next;
        delete entry;
        entry = next;
    }
    m_first = m_last = m_cursor = nullptr;
    m_unreachable.clear();
    m_unlisted.clear();
}

void FileList::SetPattern(const XString& pattern) { m_pattern.SetFromUtf8(pattern.GetUtf8()); }

void FileList::SetBaseDir(const XString& directory)
{
    std::string text(directory.GetUtf8());
    // One separator style lets AddEntry strip the base from full paths by plain prefix comparison.
    std::replace(text.begin(), text.end(), '\\', '/');
    m_baseDir.SetFromUtf8(text.c_str());
    m_baseDirSet = true;
}

bool FileList::Next()
{
    // Past the last entry the cursor becomes null and stays null; the getters then answer null, 0
    // or false.
    if (m_cursor)
        m_cursor = m_cursor->m_next;
    return m_cursor != nullptr;
}

const char* FileList::GetName() const { return m_cursor ? m_cursor->m_name.GetUtf8() : nullptr; }

const char* FileList::GetRelativePath() const { return m_cursor ? m_cursor->m_relativePath.GetUtf8() : nullptr; }

const char* FileList::GetFullPath() const { return m_cursor ? m_cursor->m_fullPath.GetUtf8() : nullptr; }

bool FileList::IsDirectory() const { return m_cursor && (m_cursor->m_attributes & FILE_ATTRIBUTE_DIRECTORY); }

std::uint64_t FileList::GetSize() const { return m_cursor ? m_cursor->m_size : 0; }

DWORD FileList::GetAttributes() const { return m_cursor ? m_cursor->m_attributes : 0; }

bool FileList::Build()
{
    if (m_pattern.GetUtf8Size() == 0)
        m_pattern.SetFromUtf8("*.*");

    // A pattern with a fixed extension also keeps only names with exactly that extension.
    m_extensionFilter.clear();
    std::string pattern(m_pattern.GetAnsi());
    size_t dot = pattern.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = pattern.substr(dot);
        // "*.txt" gives the filter ".txt" and "a*.tar.gz" gives ".gz", while "*.*" gives none
        // because its extension is itself a wildcard.
        if (extension.find_first_of("*?") == std::string::npos)
            m_extensionFilter = extension;
    }

    // The flag stays false here, so AddEntry leaves relative paths equal to the full ones, and the
    // next Build asks for the current folder again.
    if (!m_baseDirSet)
        FileSys::GetCurrentDir(m_baseDir);
    Walk();
    // True even when folders could not be listed; m_unlisted tells whether the walk was complete.
    return true;
}

namespace {

bool EndsWithSeparator(const std::string& text) { return !text.empty() && (text.back() == '/' || text.back() == '\\'); }

} // namespace

void FileList::Walk()
{
    std::string pattern(m_pattern.GetUtf8());
    bool patternHasRoot = !pattern.empty() && (pattern[0] == '/' || pattern[0] == '\\');

    std::deque<std::string> queue;
    queue.emplace_back(m_baseDir.GetUtf8());
    while (!queue.empty()) {
        std::string directory = std::move(queue.front());
        queue.pop_front();

        XString searchPath;
        std::string text = directory;
        if (!EndsWithSeparator(directory) && !patternHasRoot)
            text += '/';
        text += pattern;
        searchPath.SetFromUtf8(text.c_str());
        // A folder that cannot be listed, or whose listing breaks off, is kept with why: its files
        // are not known, and no caller may take the walk for whole (D746). One that is not there
        // (a missing base folder) lists nothing, as before.
        auto unlisted = [&](DWORD error) {
            // Both searches of one folder can fail. They run back to back, so comparing with the
            // last record is enough to keep it from being noted twice.
            const bool kept = !m_unlisted.empty() && m_unlisted.back().path == directory;
            if (!IsNoSuchNameError(error) && !kept)
                m_unlisted.push_back({ directory, error });
        };
        {
            FindFile search;
            if (search.FindFirst(searchPath)) {
                do {
                    // Outside directories mode only files are taken here; folders then enter the
                    // list through the second search.
                    if (search.IsDirectory() == m_directoriesMode)
                        AddEntry(directory, search);
                } while (search.FindNext());
            } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
                unlisted(error);
            }
        }

        if (!m_recurse)
            continue;
        text = directory;
        if (!EndsWithSeparator(directory))
            text += '/';
        text += '*';
        searchPath.SetFromUtf8(text.c_str());
        FindFile search;
        // A subfolder that cannot be listed is kept as such; the folders still queued are walked
        // all the same.
        if (!search.FindFirst(searchPath)) {
            unlisted(GetLastError());
            continue;
        }
        do {
            if (!search.IsDirectory() || search.NameIsDots())
                continue;
            XString name;
            search.GetName(name);
            // An excluded folder is neither listed nor entered.
            if (IsExcludedDir(name.GetUtf8()))
                continue;
            // The filters in AddEntry decide only whether the folder is listed. One that is
            // hidden, or that lacks the wanted extension, is still walked for its contents.
            AddEntry(directory, search);
            // A link to a folder is listed but never entered: link cycles would never end.
            if (!IsDirectoryToDescend(search.GetAttributes()) || std::strchr(name.GetUtf8(), '\\'))
                continue;
            XString folder;
            folder.SetFromUtf8(directory.c_str());
            XString combined;
            FileSys::CombinePath(folder, name, combined);
            queue.emplace_back(combined.GetUtf8());
        } while (search.FindNext());
    }
}

void FileList::AddEntry(const std::string& directory, const FindFile& record)
{
    if (record.NameIsDots())
        return;
    auto entry = std::make_unique<WindowsFile>();
    record.GetName(entry->m_name);
    std::string name(entry->m_name.GetUtf8());
    // Path handling here treats a backslash as a separator, so such a name could not be told from
    // a nested path. It is recorded ahead of the filters, whatever the pattern or options say.
    if (name.find('\\') != std::string::npos) {
        m_unreachable.push_back(directory + (EndsWithSeparator(directory) ? "" : "/") + name);
        return;
    }

    if (!m_extensionFilter.empty()) {
        size_t dot = name.rfind('.');
        // Letter case is ignored: for ".txt", "A.TXT" passes, while "a.txt.bak" and a name without
        // a dot are dropped.
        if (dot == std::string::npos || _stricmp(name.c_str() + dot, m_extensionFilter.c_str()) != 0)
            return;
    }
    DWORD attributes = record.GetAttributes();
    if (!m_includeHidden && (attributes & FILE_ATTRIBUTE_HIDDEN))
        return;
    if (!m_includeSystem && (attributes & FILE_ATTRIBUTE_SYSTEM))
        return;
    if (m_archiveOnly && !(attributes & FILE_ATTRIBUTE_ARCHIVE))
        return;
    // Offline and sparse entries are left out whatever the include options say.
    if (attributes & (FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SPARSE_FILE))
        return;

    XString folder;
    folder.SetFromUtf8(directory.c_str());
    FileSys::JoinDirAndFileName(folder, entry->m_name, entry->m_fullPath);
    std::string fullPath(entry->m_fullPath.GetUtf8());
    std::string relative = fullPath;
    if (m_baseDirSet) {
        std::string base(m_baseDir.GetUtf8());
        // With base "/data", "/data/sub/a.txt" is cut to "/sub/a.txt" and then to "sub/a.txt". If
        // the base is not a prefix, the full path stands in.
        if (fullPath.compare(0, base.size(), base) == 0) {
            relative = fullPath.substr(base.size());
            if (!relative.empty() && relative[0] == '/')
                relative.erase(0, 1);
        }
    }
    entry->m_relativePath.SetFromUtf8(relative.c_str());
    entry->m_attributes = attributes;
    entry->m_creationTime = record.GetCreationTime();
    entry->m_lastWriteTime = record.GetLastWriteTime();
    entry->m_size = record.GetSize();
    entry->ShrinkStrings();

    // Up to here an early return frees the entry; from now on the list owns it and Clear deletes
    // it.
    WindowsFile* added = entry.release();
    if (m_last)
        m_last->m_next = added;
    else
        m_first = added;
    // Keeping the tail makes each append constant time and preserves the order of discovery.
    m_last = added;
}

bool FileList::IsExcludedDir(const char* name) const
{
    if (!m_excludedDirs || m_excludedDirs->GetCount() == 0 || !name)
        return false;
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    size_t slash = text.rfind('/');
    // Only the last path component is compared, so an excluded "build" applies at every depth and
    // in any letter case. Null entries in the exclusion list are skipped.
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    for (int i = 0; i < m_excludedDirs->GetCount(); ++i) {
        auto* excluded = m_excludedDirs->GetAtAs<XString>(i);
        if (excluded && _stricmp(text.c_str(), excluded->GetUtf8()) == 0)
            return true;
    }
    return false;
}

int FileList::ComparePathBuffers(const torvane::StringBuffer& a, const torvane::StringBuffer& b)
{
    // Byte order, not dictionary order: "B" sorts before "a".
    return std::strcmp(a.GetText(), b.GetText());
}

// Overwrites the object's base folder, pattern and options, and only the directories mode is put
// back at the end. A later Build on the same object therefore runs without recursion and with
// hidden and system entries included, unless these are set again.
bool FileList::ListOneFolder(const XString& directory, const XString& pattern, bool directories, ExtPtrArray& out)
{
    Clear();
    m_recurse = false;
    m_includeHidden = true;
    m_includeSystem = true;
    m_archiveOnly = false;
    SetBaseDir(directory);
    SetPattern(pattern);
    m_directoriesMode = directories;
    Build();

    std::vector<torvane::StringBuffer*> paths;
    for (WindowsFile* entry = m_first; entry; entry = entry->m_next) {
        bool isDirectory = (entry->m_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isDirectory != directories)
            continue;
        // Copies are handed out because the next Clear deletes the list entries. The array does
        // not delete them on its own, so the caller has to release them, for example with
        // DeleteAll.
        auto* path = new torvane::StringBuffer(entry->m_fullPath.GetUtf8());
        path->SetEncodingTag(torvane::StringBuffer::TagUtf8);
        paths.push_back(path);
    }
    // Searches promise no particular order, so sorting makes the result repeatable. Entries
    // already in out stay in front and are not sorted in.
    std::sort(paths.begin(), paths.end(),
        [](const torvane::StringBuffer* a, const torvane::StringBuffer* b) { return ComparePathBuffers(*a, *b) < 0; });
    for (torvane::StringBuffer* path : paths)
        out.Append(path);
    m_directoriesMode = false;
    return true;
}

bool FileList::GetFiles(const XString& directory, const XString& pattern, ExtPtrArray& out)
{
    return ListOneFolder(directory, pattern, false, out);
}

bool FileList::GetDirectories(const XString& directory, const XString& pattern, ExtPtrArray& out)
{
    return ListOneFolder(directory, pattern, true, out);
}

bool FileList::GetFilesUtf8(const char* directory, const char* pattern, ExtPtrArray& out)
{
    XString folder;
    folder.SetFromUtf8(directory);
    XString text;
    text.SetFromUtf8(pattern);
    return GetFiles(folder, text, out);
}

bool FileList::GetDirectoriesUtf8(const char* directory, const char* pattern, ExtPtrArray& out)
{
    XString folder;
    folder.SetFromUtf8(directory);
    XString text;
    text.SetFromUtf8(pattern);
    return GetDirectories(folder, text, out);
}
